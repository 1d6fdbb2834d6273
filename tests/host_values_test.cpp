// What a host hands the parameters and what it reads of them: a value that
// is not a number, or an infinite one, stands for the row's default, as it
// does in a saved state;
// the loudness target's declared default is where a fresh instance stands;
// continuous parameters carry their unit for the host.

#include "support/ProcessorHarness.h"
#include "support/StateKit.h"

#include "params/ParamIo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
const lt::ParamSpec& row(const char* id)
{
    for (const auto& s : lt::kSpecs)
        if (juce::String(s.id) == id)
            return s;
    std::abort();
}

// Writes a normalised value the way the VST3 wrapper does for a host's
// change: the value, then the listeners with the same number.
void hostWrites(juce::RangedAudioParameter& p, float normalised)
{
    p.setValue(normalised);
    p.sendValueChangedMessageToListeners(normalised);
}

// A host's side of the parameters: the last value each change gesture sent.
struct HostSide : juce::AudioProcessorListener
{
    std::map<int, float> sent;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override { sent[index] = value; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

double rmsDb(const lt::test::Stereo& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.l.size(); ++i)
        sum += static_cast<double>(s.l[i]) * s.l[i] + static_cast<double>(s.r[i]) * s.r[i];
    return 10.0 * std::log10(std::max(sum / (2.0 * static_cast<double>(s.l.size() - from)), 1e-30));
}
} // namespace

// One parameter of each kind gets a value that is not a number from the
// host, or an infinite one: it reads its default everywhere (the parameter,
// the value the audio path and the assistant read, the text of the value and
// of the value written, the saved state), and the host hears the default
// back on the next tick, once. (An infinity showed and saved the range's end,
// "+24.0 dB" for Input, while it played the default.)
TEST(HostValues, NotANumberFromTheHostIsTheDefault)
{
    const char* ids[] = { "in", "eq_b1_f", "tgt_lufs", "li_ceil", "eq_hp_sl", "di_shape", "li_on", "eq_on" };
    const float written[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (const float value : written)
    for (const char* id : ids)
    {
        SCOPED_TRACE(juce::String(id) + " written " + juce::String(value));
        const auto& spec = row(id);
        auto p = lt::test::makeProcessor();
        auto* param = p->apvts.getParameter(id);
        ASSERT_NE(param, nullptr);
        // First a value away from the default, so a kept value would show.
        const float away = spec.def == spec.max ? spec.min : spec.max;
        lt::test::setParam(*p, id, away);
        HostSide host;
        p->addListener(&host);
        hostWrites(*param, value);

        EXPECT_FLOAT_EQ(param->getValue(), param->getDefaultValue());
        EXPECT_FLOAT_EQ(p->apvts.getRawParameterValue(id)->load(), spec.def);
        lt::AllP read;
        p->readParams(read);
        lt::ParamMap values = lt::captureParams(read);
        EXPECT_FLOAT_EQ(values[id], spec.def);
        const auto defaultText = param->getText(param->getDefaultValue(), 64);
        EXPECT_EQ(param->getCurrentValueAsText(), defaultText);
        EXPECT_EQ(param->getText(value, 64), defaultText) << "the text of the value written";
        EXPECT_FALSE(param->getText(value, 64).containsIgnoreCase("nan"));
        const auto saved = lt::test::stateXml(lt::test::saveState(*p));
        ASSERT_NE(saved, nullptr);
        const auto* stored = saved->getChildByAttribute("id", id);
        ASSERT_NE(stored, nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(stored->getDoubleAttribute("value")), spec.def) << "the state saves it";

        p->timerCallback();
        ASSERT_EQ(host.sent.count(param->getParameterIndex()), 1u) << "the host hears the value in force";
        EXPECT_FLOAT_EQ(host.sent[param->getParameterIndex()], param->getDefaultValue());
        host.sent.clear();
        p->timerCallback();
        EXPECT_EQ(host.sent.count(param->getParameterIndex()), 0u) << "once";
        p->removeListener(&host);
    }
    EXPECT_EQ(lt::formatValue(row("in"), std::numeric_limits<float>::quiet_NaN()), "0.0 dB");
    EXPECT_EQ(lt::formatValue(row("tgt_lufs"), std::numeric_limits<float>::infinity()), "-8.5 LUFS");
}

// An Input level that is not a number, or an infinite one, plays the track
// at 0 dB, as the default does, not at an end of the range: measured on the
// output.
TEST(HostValues, NotANumberInputPlaysAtTheDefaultLevel)
{
    const auto in = lt::test::noise(48000, 0.05f, 3);
    auto level = [&](bool written, float value)
    {
        auto p = lt::test::makeProcessor();
        lt::test::setParam(*p, "li_on", 0.0f);
        lt::test::setParam(*p, "in", -12.0f);
        if (written)
            hostWrites(*p->apvts.getParameter("in"), value);
        else
            lt::test::setParam(*p, "in", 0.0f);
        p->prepareToPlay(48000.0, 512);
        return rmsDb(lt::test::runBlocks(*p, in, 512), static_cast<size_t>(p->getLatencySamples()) + 4800);
    };
    const double atDefault = level(false, 0.0f);
    for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() })
        EXPECT_NEAR(level(true, value), atDefault, 0.01) << value;
    EXPECT_NEAR(atDefault, 20.0 * std::log10(0.05 / std::sqrt(3.0)), 0.2) << "0 dB passes the noise's own level";
}

// The assistant solves for -8.5 LUFS until a genre is measured: that is the
// target's declared default, so a fresh instance stands at it, a host's
// "reset to default" keeps the first run's target, and the constructor sends
// the host no change of it.
TEST(HostValues, FreshLoudnessTargetIsItsDeclaredDefault)
{
    auto p = lt::test::makeProcessor();
    auto* target = p->apvts.getParameter("tgt_lufs");
    EXPECT_FLOAT_EQ(target->convertFrom0to1(target->getDefaultValue()), -8.5f);
    EXPECT_FLOAT_EQ(target->getValue(), target->getDefaultValue());
    EXPECT_FLOAT_EQ(p->apvts.getRawParameterValue("tgt_lufs")->load(), -8.5f);
    EXPECT_FLOAT_EQ(lt::AllP {}.tgt_lufs, -8.5f);
}

// Continuous parameters tell the host their unit; counts, choices and
// switches have none.
TEST(HostValues, UnitLabels)
{
    struct Case
    {
        const char* id;
        const char* label;
    };
    const Case cases[] = { { "in", "dB" },        { "eq_b1_f", "Hz" },    { "st_mono", "Hz" },   { "mb_lo_att", "ms" },
                           { "sa_mix", "%" },      { "sa_tone", "%" },     { "tgt_lufs", "LUFS" }, { "li_ceil", "dBTP" },
                           { "mb_lo_rat", "" },    { "eq_b1_q", "" },      { "eq_hp_sl", "" },    { "li_on", "" } };
    auto p = lt::test::makeProcessor();
    for (const auto& c : cases)
        EXPECT_EQ(p->apvts.getParameter(c.id)->getLabel(), c.label) << c.id;
    // Every row of a unit gets its unit's label.
    const std::map<lt::Unit, juce::String> byUnit { { lt::Unit::db, "dB" },      { lt::Unit::hz, "Hz" },
                                                    { lt::Unit::hzOff, "Hz" },   { lt::Unit::ms, "ms" },
                                                    { lt::Unit::percent, "%" },  { lt::Unit::bipolar, "%" },
                                                    { lt::Unit::lufs, "LUFS" },  { lt::Unit::dbtp, "dBTP" } };
    for (const auto& s : lt::kSpecs)
    {
        const auto it = byUnit.find(s.unit);
        EXPECT_EQ(p->apvts.getParameter(s.id)->getLabel(), it != byUnit.end() ? it->second : juce::String()) << s.id;
    }
}
