// Loads the built VST3 bundle the way a DAW does and checks what a host sees:
// the parameters, processing at the common rates and block sizes, and a saved
// state restored, with the assistant's state. Exits non-zero on the first failed group.
//
// Usage: lt_hostcheck <path to Lumentrace.vst3> [<path to lt_assistant>]
//        lt_hostcheck --editor <path to Lumentrace.vst3> <picture.png>   (needs an X display)
//        lt_hostcheck --module-life <path to Lumentrace.vst3>   (under valgrind: what a load leaves behind)
// With the harness, a state saved after a real assistant run is restored in
// a hosted instance too.

#include "params/Params.h"
#include "tools/hostcheck/EditorCheck.h"
#include "tests/support/StateMutations.h"
#include "tests/support/SyntheticMix.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <ebur128.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>

namespace
{
int failures = 0;

void check(bool ok, const juce::String& what)
{
    if (!ok)
    {
        ++failures;
        std::cerr << "FAIL: " << what << "\n";
    }
}

bool near(double a, double b, double rel)
{
    return std::abs(a - b) <= rel * std::max({ 1.0, std::abs(a), std::abs(b) });
}

// Normalised position of a value on a row's range, as the plug-in maps it.
double normalised(const lt::ParamSpec& s, double v)
{
    if (s.unit == lt::Unit::toggle)
        return v > 0.5 ? 1.0 : 0.0;
    if (s.log)
        return std::log(v / s.min) / std::log(static_cast<double>(s.max) / s.min);
    return (v - s.min) / (static_cast<double>(s.max) - s.min);
}

const lt::ParamSpec& row(const char* id)
{
    for (const auto& s : lt::kSpecs)
        if (juce::String(s.id) == id)
            return s;
    std::abort();
}

int rowIndex(const char* id)
{
    return static_cast<int>(&row(id) - lt::kSpecs);
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                                double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* f : formats.getFormats())
        f->findAllTypesForFile(types, path);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = formats.createPluginInstance(*types[0], rate, block, error);
    if (instance == nullptr)
        std::cerr << "could not create instance: " << error << "\n";
    return instance;
}

void checkParameters(juce::AudioPluginInstance& p)
{
    const auto& params = p.getParameters();
    check(params.size() == lt::kNumParams + 1, "129 parameters plus the wrapper's Bypass, got " + juce::String(params.size()));
    if (params.size() < lt::kNumParams + 1)
        return;
    check(params[lt::kNumParams]->getName(64) == "Bypass", "last parameter is Bypass");

    int choices = 0, switches = 0, continuous = 0;
    for (int k = 0; k < lt::kNumParams; ++k)
    {
        const auto& s = lt::kSpecs[k];
        auto* hp = params[k];
        const juce::String where = juce::String(" (") + s.id + ")";
        check(hp->getName(128) == s.name, "name" + where + ": " + hp->getName(128));
        check(hp->isAutomatable() == s.automatable, "automatable flag" + where);
        check(near(hp->getDefaultValue(), normalised(s, s.def), 1e-6), "default" + where);
        if (s.unit == lt::Unit::choice)
        {
            ++choices;
            juce::StringArray list;
            list.addTokens(s.choices, "|", "");
            check(hp->getNumSteps() == list.size(), "choice step count" + where);
            for (int i = 0; i < list.size(); ++i)
            {
                const float v = list.size() > 1 ? static_cast<float>(i) / static_cast<float>(list.size() - 1) : 0.0f;
                check(hp->getText(v, 64) == list[i], "choice text " + juce::String(i) + where + ": " + hp->getText(v, 64));
            }
        }
        else if (s.unit == lt::Unit::toggle)
        {
            ++switches;
            check(hp->getNumSteps() == 2, "switch step count" + where);
        }
        else
        {
            ++continuous;
            check(hp->getNumSteps() > 1000, "continuous" + where);
        }
    }
    check(choices == 22 && switches == 17 && continuous == 90,
          "22 choices, 17 switches, 90 continuous: " + juce::String(choices) + ", " + juce::String(switches) + ", " +
              juce::String(continuous));

    // Value texts the host shows, and typed texts it sends back.
    struct Text
    {
        const char* id;
        double value;
        const char* text;
    };
    const Text texts[] = { { "in", 3, "+3.0 dB" },         { "in", -6, "-6.0 dB" },         { "eq_hp_f", 20, "20.0 Hz" },
                           { "eq_b1_f", 250, "250 Hz" },    { "eq_b2_f", 1200, "1.20 kHz" }, { "eq_lp_f", 19000, "19.0 kHz" },
                           { "sa_x", 20, "Full band" },     { "st_mono", 20, "Off" },        { "st_mono", 120, "120 Hz" },
                           { "mb_hi_att", 3, "3.0 ms" },    { "mb_lo_att", 30, "30 ms" },    { "li_look", 2, "2.0 ms" },
                           { "sa_mix", 100, "100 %" },      { "sa_tone", 25, "+25 %" },      { "st_bal", -40, "-40 %" },
                           { "mb_lo_rat", 4, "4.0 : 1" },   { "eq_b1_q", 0.7, "0.70" },      { "rp_1_q", 8, "8.00" },
                           { "tgt_lufs", -9, "-9.0 LUFS" }, { "li_ceil", -1, "-1.0 dBTP" } };
    for (const auto& t : texts)
    {
        auto* hp = params[rowIndex(t.id)];
        const auto got = hp->getText(static_cast<float>(normalised(row(t.id), t.value)), 64);
        check(got == t.text, juce::String("text of ") + t.id + ": " + got + ", expected " + t.text);
    }
    check(params[rowIndex("eq_b1_f")]->getText(0.5f, 64) == "632 Hz", "logarithmic range at 0.5");

    struct Typed
    {
        const char* id;
        const char* text;
        double value;
    };
    const Typed typed[] = { { "eq_b2_f", "1.2 kHz", 1200 }, { "eq_b2_f", "30k", 20000 }, { "st_mono", "OFF", 20 },
                            { "in", "+3.5 dB", 3.5 },        { "in", "-30", -24 },       { "in", "1e3", 13 },
                            { "li_rel", "1.5k", 5 },         { "eq_b1_q", "1,5", 8 } };
    for (const auto& t : typed)
    {
        auto* hp = params[rowIndex(t.id)];
        const float got = hp->getValueForText(t.text);
        check(near(got, normalised(row(t.id), t.value), 1e-5),
              juce::String("typed ") + t.text + " into " + t.id + " gives " + juce::String(got));
    }

    // The constructor sets the loudness target to -8.5 LUFS.
    check(near(params[rowIndex("tgt_lufs")]->getValue(), normalised(row("tgt_lufs"), -8.5), 1e-6),
          "fresh loudness target -8.5 LUFS");
}

// Prepares the way a DAW does: the plug-in announces a latency change through
// the controller's restart call, which arrives on the message thread.
void prepare(juce::AudioPluginInstance& p, double rate, int block)
{
    p.prepareToPlay(rate, block);
    // The notice is already queued; keep dispatching until the latency has held
    // still for a while, so a busy machine cannot make the check read a stale value.
    auto* mm = juce::MessageManager::getInstance();
    int last = p.getLatencySamples(), still = 0;
    // The chain always has some latency: a zero is a notice still on its way.
    for (int round = 0; round < 300 && (still < 5 || last == 0); ++round)
    {
        mm->runDispatchLoopUntil(10);
        const int now = p.getLatencySamples();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

bool isSubnormal(float x)
{
    return x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL;
}

// Every module switched off: the output is the input delayed by the reported latency.
void checkProcessing(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blocks[] = { 1, 64, 512, 1000, 4096 };
    for (double rate : rates)
        for (int block : blocks)
        {
            auto p = load(formats, path, rate, block);
            if (p == nullptr)
            {
                check(false, "load at " + juce::String(rate));
                return;
            }
            p->setPlayConfigDetails(2, 2, rate, block);
            prepare(*p, rate, block);
            const int latency = p->getLatencySamples();
            check(latency > 0, "the chain's latency reaches the host (" + juce::String(latency) + ")");

            // Run once with the default chain (the limiter on) and check the output is sane.
            std::mt19937 rng(7);
            std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
            const int total = static_cast<int>(rate * 0.5);
            std::vector<float> inL(static_cast<size_t>(total)), inR(static_cast<size_t>(total));
            for (int i = 0; i < total; ++i)
            {
                // Noise with a decaying tail that would breed subnormals in careless filters.
                const float env = i < total / 2 ? 1.0f : std::pow(1e-30f, static_cast<float>(i - total / 2) / total);
                inL[static_cast<size_t>(i)] = noise(rng) * env;
                inR[static_cast<size_t>(i)] = noise(rng) * env;
            }

            auto runThrough = [&](std::vector<float>& outL, std::vector<float>& outR)
            {
                outL.assign(static_cast<size_t>(total), 0.0f);
                outR.assign(static_cast<size_t>(total), 0.0f);
                juce::AudioBuffer<float> buffer(2, block);
                juce::MidiBuffer midi;
                for (int start = 0; start < total; start += block)
                {
                    const int n = std::min(block, total - start);
                    buffer.setSize(2, n, false, false, true);
                    buffer.copyFrom(0, 0, inL.data() + start, n);
                    buffer.copyFrom(1, 0, inR.data() + start, n);
                    p->processBlock(buffer, midi);
                    std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, outL.data() + start);
                    std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, outR.data() + start);
                }
            };

            std::vector<float> outL, outR;
            runThrough(outL, outR);
            bool sane = true;
            for (int i = 0; i < total; ++i)
                for (float x : { outL[static_cast<size_t>(i)], outR[static_cast<size_t>(i)] })
                    sane = sane && std::isfinite(x) && !isSubnormal(x);
            const juce::String where = " at " + juce::String(rate) + " Hz, block " + juce::String(block);
            check(sane, "finite output without subnormals" + where);

            // The fresh chain (the Limiter alone) holds a signal 12 dB too hot under its -1 dBTP ceiling.
            {
                const std::vector<float> keepL = inL, keepR = inR;
                for (int i = 0; i < total; ++i)
                {
                    inL[static_cast<size_t>(i)] *= 4.0f;
                    inR[static_cast<size_t>(i)] *= 4.0f;
                }
                runThrough(outL, outR);
                float peak = 0.0f;
                for (int i = 0; i < total; ++i)
                    peak = std::max({ peak, std::abs(outL[static_cast<size_t>(i)]), std::abs(outR[static_cast<size_t>(i)]) });
                check(peak <= static_cast<float>(std::pow(10.0, -1.0 / 20.0)) && peak > 0.5f,
                      "a +12 dB signal stays under the -1 dB ceiling (peak " + juce::String(peak) + ")" + where);
                inL = keepL;
                inR = keepR;
            }

            // All modules off: the Limiter is the only one on in a fresh instance.
            const int limiterSwitch = rowIndex("li_on");
            p->getParameters()[limiterSwitch]->setValue(0.0f);
            p->releaseResources(); // a new start: the delay lines forget the first run
            prepare(*p, rate, block);
            runThrough(outL, outR);
            check(p->getLatencySamples() == latency, "latency unchanged" + where);
            bool exact = true;
            for (int i = 0; i < total; ++i)
            {
                const float eL = i >= latency ? inL[static_cast<size_t>(i - latency)] : 0.0f;
                const float eR = i >= latency ? inR[static_cast<size_t>(i - latency)] : 0.0f;
                exact = exact && outL[static_cast<size_t>(i)] == eL && outR[static_cast<size_t>(i)] == eR;
            }
            check(exact, "all modules off passes the input delayed by the latency (" + juce::String(latency) + ")" + where);
            p->releaseResources();
        }
}

// The nine modules' switches, in chain order.
constexpr const char* kModuleSwitches[] = { "rp_on", "eq_on", "sc_on", "mb_on", "sa_on",
                                            "st_on", "cl_on", "li_on", "di_on" };

// Every module on, with the first-run settings and with every parameter at
// the end of its range: the output stays finite and free of subnormals.
void checkAllModulesOn(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    std::vector<const char*> switches(std::begin(kModuleSwitches), std::end(kModuleSwitches));
    for (const char* ring : { "rp_1_on", "rp_2_on", "rp_3_on", "rp_4_on", "rp_5_on", "rp_6_on" })
        switches.push_back(ring);
    const char* settingNames[] = { "first-run settings", "every parameter at its minimum", "every parameter at its maximum" };
    for (double rate : { 44100.0, 96000.0 })
        for (int block : { 512, 1000 })
            for (int setting = 0; setting < 3; ++setting)
            {
                auto p = load(formats, path, rate, block);
                if (p == nullptr)
                {
                    check(false, "load at " + juce::String(rate));
                    return;
                }
                const auto& params = p->getParameters();
                if (setting > 0)
                    for (int k = 0; k < lt::kNumParams; ++k)
                        params[k]->setValue(setting == 1 ? 0.0f : 1.0f);
                for (const char* id : switches)
                    if (setting > 0 || juce::String(id).length() == 5)
                        params[rowIndex(id)]->setValue(1.0f);
                p->setPlayConfigDetails(2, 2, rate, block);
                prepare(*p, rate, block);

                std::mt19937 rng(5);
                std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
                const int total = static_cast<int>(rate * 0.5);
                juce::AudioBuffer<float> buffer(2, block);
                juce::MidiBuffer midi;
                bool sane = true;
                for (int start = 0; start < total; start += block)
                {
                    const int n = std::min(block, total - start);
                    buffer.setSize(2, n, false, false, true);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            // Loud noise, then a tail decaying towards the subnormal range.
                            const int at = start + i;
                            const float env = at < total / 2 ? 1.0f
                                                             : std::pow(1e-30f, static_cast<float>(at - total / 2) / total);
                            buffer.setSample(c, i, noise(rng) * env);
                        }
                    p->processBlock(buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            const float x = buffer.getSample(c, i);
                            sane = sane && std::isfinite(x) && !isSubnormal(x);
                        }
                }
                check(sane, juce::String("all modules on with ") + settingNames[setting] + ": finite output without subnormals at "
                                + juce::String(rate) + " Hz, block " + juce::String(block));
                p->releaseResources();
            }
}

// True peak of a stereo signal by libebur128, an implementation independent
// of the plug-in's own meters, in dBTP.
double truePeakDb(const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    if (st == nullptr)
        return 100.0;
    std::vector<float> frames;
    frames.reserve(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i)
    {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    ebur128_add_frames_float(st, frames.data(), left.size());
    double l = 0.0, r = 0.0;
    ebur128_true_peak(st, 0, &l);
    ebur128_true_peak(st, 1, &r);
    ebur128_destroy(&st);
    return 20.0 * std::log10(std::max({ l, r, 1e-12 }));
}

void setValue(juce::AudioPluginInstance& p, const char* id, double value)
{
    p.getParameters()[rowIndex(id)]->setValue(static_cast<float>(normalised(row(id), value)));
}

// Runs a stereo signal through in host blocks; bypass(start) chooses the
// host's Bypass for the block that starts there.
void runSignal(juce::AudioPluginInstance& p, const std::vector<float>& inL, const std::vector<float>& inR, int block,
               std::vector<float>& outL, std::vector<float>& outR, const std::function<bool(int)>& bypass = {})
{
    const int total = static_cast<int>(inL.size());
    outL.assign(static_cast<size_t>(total), 0.0f);
    outR.assign(static_cast<size_t>(total), 0.0f);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min(block, total - start);
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, inL.data() + start, n);
        buffer.copyFrom(1, 0, inR.data() + start, n);
        if (bypass && bypass(start))
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, outL.data() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, outR.data() + start);
    }
}

// Uniform noise in -amplitude..amplitude on both channels.
void stereoNoise(int samples, float amplitude, unsigned seed, std::vector<float>& left, std::vector<float>& right)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-amplitude, amplitude);
    left.resize(static_cast<size_t>(samples));
    right.resize(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
    {
        left[static_cast<size_t>(i)] = noise(rng);
        right[static_cast<size_t>(i)] = noise(rng);
    }
}

// A host built on the framework's VST3 hosting reads the latency right after
// it sets up processing for a new rate, before it activates the plug-in, and
// aligns the first block by what it read: that must be the real latency.
// Fresh instances (made at 44.1 kHz) are set up at other rates; nothing on
// the message thread runs in between, so no later latency notice can help.
void checkLatencyBeforeActivation(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    for (double rate : { 48000.0, 96000.0, 22050.0, 192000.0 })
    {
        auto p = load(formats, path, 44100.0, 512);
        if (p == nullptr)
        {
            check(false, "load for the latency check");
            return;
        }
        const juce::String where = " set up at " + juce::String(rate) + " Hz";
        p->getParameters()[rowIndex("li_on")]->setValue(0.0f); // every module off: the output is a pure delay
        p->setPlayConfigDetails(2, 2, rate, 512);
        p->prepareToPlay(rate, 512);
        const int read = p->getLatencySamples();
        const int total = static_cast<int>(rate * 0.2);
        std::vector<float> inL, inR;
        stereoNoise(total, 0.5f, 9, inL, inR);
        std::vector<float> outL, outR;
        runSignal(*p, inL, inR, 512, outL, outR);
        int lag = -1;
        for (int candidate = 0; candidate < total / 2 && lag < 0; ++candidate)
        {
            bool same = true;
            for (int i = total / 2; i < total && same; ++i)
                same = outL[static_cast<size_t>(i)] == inL[static_cast<size_t>(i - candidate)]
                       && outR[static_cast<size_t>(i)] == inR[static_cast<size_t>(i - candidate)];
            if (same)
                lag = candidate;
        }
        std::cout << "latency read before activation" << where << ": " << read << ", measured delay " << lag << "\n";
        check(lag == read, "the latency a host reads before activating is the real one" + where + ": read "
                               + juce::String(read) + ", the first block is delayed by " + juce::String(lag));
        p->releaseResources();
    }
}

void pump(int ms);

// A host that renders offline right after it moved the loudness target (the
// plug-in's timer, on its own message thread, puts the new limiter plan in
// place 0.6 s after the knob stood still): the render plays one master from
// its first block to its last. Halfway it pauses until the plug-in has moved
// its GAIN, so a plan that arrived inside the render would show. The render
// must equal the master rendered again once everything settled (or, should
// the plug-in's wait for the plan ever give up, the master before).
void checkOfflineRenderPlaysOneMaster(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    const double rate = 48000.0;
    const int block = 512;
    auto p = load(formats, path, rate, block);
    if (p == nullptr)
    {
        check(false, "load for the offline render check");
        return;
    }
    p->setPlayConfigDetails(2, 2, rate, block);
    p->setNonRealtime(true);
    prepare(*p, rate, block);
    const int total = static_cast<int>(rate * 4.0);
    std::vector<float> inL, inR;
    stereoNoise(total, 0.7f, 21, inL, inR);
    auto* gain = p->getParameters()[rowIndex("li_gain")];
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // One render of the noise, then a block in real time: the render is over.
    auto render = [&](std::vector<float>& outL, std::vector<float>& outR, const std::function<void()>& halfway)
    {
        p->setNonRealtime(true);
        outL.assign(static_cast<size_t>(total), 0.0f);
        outR.assign(static_cast<size_t>(total), 0.0f);
        for (int start = 0; start < total; start += block)
        {
            if (halfway && start == (total / 2 / block) * block)
                halfway();
            const int n = std::min(block, total - start);
            buffer.setSize(2, n, false, false, true);
            buffer.copyFrom(0, 0, inL.data() + start, n);
            buffer.copyFrom(1, 0, inR.data() + start, n);
            p->processBlock(buffer, midi);
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, outL.data() + start);
            std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, outR.data() + start);
        }
        p->setNonRealtime(false);
        buffer.setSize(2, block, false, false, true);
        buffer.clear();
        p->processBlock(buffer, midi);
    };
    std::vector<float> beforeL, beforeR, duringL, duringR, afterL, afterR;
    render(beforeL, beforeR, {});
    const float gainBefore = gain->getValue();

    setValue(*p, "tgt_lufs", -12.0);
    render(duringL, duringR,
           [&]
           {
               const auto until = juce::Time::getMillisecondCounterHiRes() + 20000.0;
               while (gain->getValue() == gainBefore && juce::Time::getMillisecondCounterHiRes() < until)
                   pump(10);
           });
    check(gain->getValue() != gainBefore, "the new target moved the Limiter's GAIN");
    pump(1000); // nothing more is on its way
    render(afterL, afterR, {});

    const bool asNew = duringL == afterL && duringR == afterR;
    const bool asOld = duringL == beforeL && duringR == beforeR;
    std::cout << "offline render right after a target change: " << (asNew ? "the new master" : asOld ? "the master before" : "two masters")
              << "\n";
    check(!(afterL == beforeL && afterR == beforeR), "the new target changes the rendered master");
    check(asNew || asOld, "an offline render started right after a target change plays one master");
    p->releaseResources();
}

// A fresh instance (the Limiter on at -1 dBTP) with Input at +12 dB, fed a
// track that is loud from its very first sample: the ceiling holds from the
// first output sample, in sample peak and in true peak.
void checkHotStart(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    constexpr double kPi = 3.14159265358979323846;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = load(formats, path, rate, 512);
        if (p == nullptr)
        {
            check(false, "load at " + juce::String(rate));
            return;
        }
        setValue(*p, "in", 12.0);
        p->setPlayConfigDetails(2, 2, rate, 512);
        prepare(*p, rate, 512);
        const int total = static_cast<int>(rate * 0.1);
        std::vector<float> inL(static_cast<size_t>(total)), inR(static_cast<size_t>(total));
        for (int i = 0; i < total; ++i)
        {
            const double t = i / rate;
            inL[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::cos(2.0 * kPi * 110.0 * t) + 0.45 * std::cos(2.0 * kPi * 3170.0 * t));
            inR[static_cast<size_t>(i)] = static_cast<float>(0.6 * std::cos(2.0 * kPi * 55.0 * t) + 0.35 * std::sin(2.0 * kPi * 7010.0 * t + 1.0));
        }
        std::vector<float> outL, outR;
        runSignal(*p, inL, inR, 512, outL, outR);
        const int head = std::min(total, p->getLatencySamples() + static_cast<int>(0.02 * rate));
        float samplePeak = 0.0f;
        for (int i = 0; i < head; ++i)
            samplePeak = std::max({ samplePeak, std::abs(outL[static_cast<size_t>(i)]), std::abs(outR[static_cast<size_t>(i)]) });
        const double ceiling = std::pow(10.0, -1.0 / 20.0);
        const double tp = truePeakDb(outL, outR, rate);
        const juce::String where = " at " + juce::String(rate) + " Hz";
        check(samplePeak <= ceiling && samplePeak > 0.5f,
              "a track loud from its first sample is limited from the first output sample (peak of the first 20 ms "
                  + juce::String(20.0 * std::log10(std::max(static_cast<double>(samplePeak), 1e-12)), 2) + " dBFS)" + where);
        std::cout << "hot start" << where << ": first 20 ms sample peak "
                  << 20.0 * std::log10(std::max(static_cast<double>(samplePeak), 1e-12)) << " dBFS, true peak " << tp
                  << " dBTP\n";
        check(tp <= -1.0 + 0.1, "true peak of a hot start under the -1 dBTP ceiling (" + juce::String(tp, 2) + " dBTP)" + where);
        p->releaseResources();
    }
}

// With the host's Bypass on the plug-in passes its input delayed by exactly
// the latency it reports, in natural and in linear phase; toggling Bypass on a
// sine makes no step larger than a 15 ms crossfade allows.
void checkBypass(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    constexpr double kPi = 3.14159265358979323846;
    const double rate = 48000.0;
    const int block = 480;
    for (int phase : { 0, 1 })
    {
        const juce::String where = phase == 1 ? " (linear phase)" : " (natural phase)";
        auto p = load(formats, path, rate, block);
        if (p == nullptr)
        {
            check(false, "load for the bypass check");
            return;
        }
        if (p->getBypassParameter() == nullptr)
        {
            check(false, "the host sees a Bypass parameter");
            return;
        }
        setValue(*p, "eq_phase", phase);
        setValue(*p, "in", -6.0);
        p->setPlayConfigDetails(2, 2, rate, block);
        prepare(*p, rate, block);
        const int latency = p->getLatencySamples();
        check(phase == 0 || latency > 4000, "linear phase reports the longer latency (" + juce::String(latency) + ")" + where);

        // Delay with Bypass on: the lag at which the output matches a noise input.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        const int total = latency + static_cast<int>(rate * 0.3);
        std::vector<float> inL(static_cast<size_t>(total)), inR(static_cast<size_t>(total));
        for (int i = 0; i < total; ++i)
        {
            inL[static_cast<size_t>(i)] = noise(rng);
            inR[static_cast<size_t>(i)] = noise(rng);
        }
        std::vector<float> outL, outR;
        runSignal(*p, inL, inR, block, outL, outR, [](int) { return true; });
        int bestLag = -1;
        double best = 0.0;
        const int window = static_cast<int>(rate * 0.1);
        for (int lag = 0; lag <= 8000 && lag + window < total; ++lag)
        {
            double c = 0.0;
            for (int i = total - window; i < total; ++i)
                c += static_cast<double>(outL[static_cast<size_t>(i)]) * inL[static_cast<size_t>(i - lag)];
            if (c > best)
            {
                best = c;
                bestLag = lag;
            }
        }
        check(bestLag == latency, "delay with Bypass on " + juce::String(bestLag) + " samples equals the reported latency "
                                      + juce::String(latency) + where);
        bool exact = true;
        for (int i = total - window; i < total; ++i)
            exact = exact && outL[static_cast<size_t>(i)] == inL[static_cast<size_t>(i - latency)]
                    && outR[static_cast<size_t>(i)] == inR[static_cast<size_t>(i - latency)];
        check(exact, "Bypass passes the input unchanged, only delayed" + where);

        // Toggling on a sine: the chain plays it 6 dB down, the bypassed path at full level.
        const int length = latency + static_cast<int>(rate * 0.6);
        const double a = 0.5, hz = 997.0;
        std::vector<float> sL(static_cast<size_t>(length)), sR(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            sL[static_cast<size_t>(i)] = sR[static_cast<size_t>(i)] = static_cast<float>(a * std::sin(2.0 * kPi * hz * i / rate));
        const int on = latency + block * 20, off = on + block * 20;
        runSignal(*p, sL, sR, block, outL, outR, [&](int start) { return start >= on && start < off; });
        double largest = 0.0;
        for (int i = latency + 64; i < length; ++i)
            largest = std::max(largest, static_cast<double>(std::abs(outL[static_cast<size_t>(i)] - outL[static_cast<size_t>(i - 1)])));
        const double chainGain = std::pow(10.0, -6.0 / 20.0);
        const double allowed = 2.0 * kPi * hz / rate * a + a * (1.0 - chainGain) / (0.015 * rate) + 1e-4;
        check(largest <= allowed, "toggling Bypass steps by at most " + juce::String(allowed, 5) + " (largest "
                                      + juce::String(largest, 5) + ")" + where);
        std::cout << "bypass" << where << ": latency " << latency << ", measured delay " << bestLag << ", largest step "
                  << largest << " (allowed " << allowed << ")\n";
        p->releaseResources();
    }
}

void checkState(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    auto p = load(formats, path, 48000.0, 512);
    if (p == nullptr)
        return;
    const auto& params = p->getParameters();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Random legal values: discrete parameters on one of their steps.
    for (int k = 0; k < lt::kNumParams; ++k)
    {
        float v = unit(rng);
        const int steps = params[k]->getNumSteps();
        if (steps > 1 && steps < 1000)
            v = std::round(v * static_cast<float>(steps - 1)) / static_cast<float>(steps - 1);
        params[k]->setValue(v);
    }

    std::vector<float> saved;
    for (int k = 0; k < lt::kNumParams; ++k)
        saved.push_back(params[k]->getValue());
    juce::MemoryBlock state;
    p->getStateInformation(state);

    for (int k = 0; k < lt::kNumParams; ++k)
        params[k]->setValue(1.0f - saved[static_cast<size_t>(k)]);
    p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    for (int k = 0; k < lt::kNumParams; ++k)
        check(near(params[k]->getValue(), saved[static_cast<size_t>(k)], 1e-6),
              juce::String("state restores ") + lt::kSpecs[k].id + ": " + juce::String(params[k]->getValue()) + " vs " +
                  juce::String(saved[static_cast<size_t>(k)]));

    // A damaged state is refused without harm.
    const char junk[] = "not a state";
    p->setStateInformation(junk, sizeof(junk));
    check(near(params[0]->getValue(), saved[0], 1e-6), "a damaged state leaves the parameters alone");
}
// The plug-in's own block inside the host's state: the wrapper keeps it as
// base64 text in "IComponent", followed by the framework's private data.
juce::MemoryBlock stateOf(juce::AudioPluginInstance& p)
{
    juce::MemoryBlock host, plugin;
    p.getStateInformation(host);
    if (auto head = juce::AudioProcessor::getXmlFromBinary(host.getData(), static_cast<int>(host.getSize())))
        if (auto* component = head->getChildByName("IComponent"))
            plugin.fromBase64Encoding(component->getAllSubText());
    return plugin;
}

// Hands the plug-in a block of its own through the wrapper.
void setStateOf(juce::AudioPluginInstance& p, const juce::MemoryBlock& plugin)
{
    juce::XmlElement head("VST3PluginState");
    head.createNewChildElement("IComponent")->addTextElement(plugin.toBase64Encoding());
    juce::MemoryBlock host;
    juce::AudioProcessor::copyXmlToBinary(head, host);
    p.setStateInformation(host.getData(), static_cast<int>(host.getSize()));
}

std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()));
}

juce::String assistantOf(const juce::MemoryBlock& b)
{
    auto xml = xmlOf(b);
    auto* node = xml != nullptr ? xml->getChildByName("LUMENTRACE") : nullptr;
    return node != nullptr ? node->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

// Lets the plug-in's message-thread tick run (it tells the host about switch
// values it rounded).
void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Switches through the host, as a strict validator drives them: any value in
// 0..1 written, the state saved, other values written, the state restored.
// The host must read exactly 0 or 1 (what the switch does) after writing,
// and after the restore the 0 or 1 the state holds, in a fresh instance and
// in random order.
void checkSwitches(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    std::vector<int> switches;
    for (int k = 0; k < lt::kNumParams; ++k)
        if (lt::kSpecs[k].unit == lt::Unit::toggle)
            switches.push_back(k);
    const float between[] = { 0.12f, 0.49f, 0.5f, 0.642863f, 0.99f, 0.0001f, 0.5001f };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    for (int round = 0; round < 4; ++round)
    {
        auto p = load(formats, path, 48000.0, 512);
        if (p == nullptr)
            return;
        const auto& params = p->getParameters();
        auto order = switches;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<float> written(static_cast<size_t>(lt::kNumParams), -1.0f);
        for (size_t i = 0; i < order.size(); ++i)
        {
            const float v = round == 0 ? between[i % std::size(between)] : unit(rng);
            written[static_cast<size_t>(order[i])] = v;
            params[order[i]]->setValue(v);
        }
        // The plug-in's tick rounds them; a loaded machine may take a while to run it.
        const auto settled = [&]
        {
            for (const int k : switches)
                if (const float v = params[k]->getValue(); v != 0.0f && v != 1.0f)
                    return false;
            return true;
        };
        pump(300);
        for (int waited = 0; waited < 10000 && !settled(); waited += 50)
            pump(50);
        for (const int k : switches)
        {
            const float want = written[static_cast<size_t>(k)] >= 0.5f ? 1.0f : 0.0f;
            check(params[k]->getValue() == want, juce::String("switch ") + lt::kSpecs[k].id + " written "
                                                     + juce::String(written[static_cast<size_t>(k)], 6) + " reads "
                                                     + juce::String(params[k]->getValue(), 6) + " in the host");
        }

        std::vector<float> saved;
        for (int k = 0; k < lt::kNumParams; ++k)
            saved.push_back(params[k]->getValue());
        juce::MemoryBlock state;
        p->getStateInformation(state);
        if (auto xml = xmlOf(stateOf(*p)))
            for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
                for (const int k : switches)
                    if (param->getStringAttribute("id") == lt::kSpecs[k].id)
                        check(param->getDoubleAttribute("value") == static_cast<double>(saved[static_cast<size_t>(k)]),
                              juce::String("the state holds switch ") + lt::kSpecs[k].id + " as "
                                  + param->getStringAttribute("value"));

        for (const int k : switches)
            params[k]->setValue(unit(rng));
        pump(100);
        p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const int k : switches)
                check(params[k]->getValue() == saved[static_cast<size_t>(k)],
                      juce::String("switch ") + lt::kSpecs[k].id + " restored as "
                          + juce::String(params[k]->getValue(), 6) + ", saved "
                          + juce::String(saved[static_cast<size_t>(k)]) + (pass == 0 ? "" : " (after the tick)"));
            pump(200);
        }
    }
}

// A host writes a value that is not a number, or an infinite one, to Input
// (at +6 dB before) and plays: the plug-in plays the default, 0 dB, and once
// its tick has run the host reads the default and its text, and the state it
// saves holds it. The framework's edit controller takes an infinity for the
// range's end on its own; the value the plug-in acts on is what the host must
// hear back, and the text of the value written is the default's ("+24.0 dB"
// for an infinity before).
void checkNonFiniteValues(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    const double rate = 48000.0;
    const int block = 512;
    for (const float written : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
    {
        const juce::String where = " (Input written " + juce::String(written) + ")";
        auto p = load(formats, path, rate, block);
        if (p == nullptr)
        {
            check(false, "load for the non-finite value check");
            return;
        }
        auto* input = p->getParameters()[rowIndex("in")];
        for (const char* on : lt::VisitIds::onIds)
            setValue(*p, on, 0.0); // every module off: the output is the input at the Input gain
        setValue(*p, "in", 6.0);
        p->setPlayConfigDetails(2, 2, rate, block);
        prepare(*p, rate, block);
        pump(200);

        input->setValue(written);
        const int total = static_cast<int>(rate * 0.5);
        std::vector<float> inL, inR, outL, outR;
        stereoNoise(total, 0.1f, 5, inL, inR);
        runSignal(*p, inL, inR, block, outL, outR);
        // The plug-in's tick tells the host; a loaded machine may take a while to run it.
        const auto settled = [&] { return near(input->getValue(), input->getDefaultValue(), 1e-6); };
        pump(300);
        for (int waited = 0; waited < 10000 && !settled(); waited += 50)
            pump(50);
        runSignal(*p, inL, inR, block, outL, outR);

        check(settled(), "the host reads Input's default" + where + ": " + juce::String(input->getValue(), 6));
        check(input->getCurrentValueAsText() == "0.0 dB",
              "the host shows Input's default" + where + ": " + input->getCurrentValueAsText());
        // A host asks the plug-in for the text of the value in its automation lane.
        check(input->getText(written, 64) == "0.0 dB",
              "the text of the value written is the default's" + where + ": " + input->getText(written, 64));
        if (auto xml = xmlOf(stateOf(*p)))
            if (auto* stored = xml->getChildByAttribute("id", "in"))
                check(stored->getDoubleAttribute("value") == 0.0,
                      "the state saves Input's default" + where + ": " + stored->getStringAttribute("value"));
        const int latency = p->getLatencySamples();
        double in = 0.0, out = 0.0;
        for (int i = total / 2; i < total; ++i)
        {
            in += static_cast<double>(inL[static_cast<size_t>(i - latency)]) * inL[static_cast<size_t>(i - latency)];
            out += static_cast<double>(outL[static_cast<size_t>(i)]) * outL[static_cast<size_t>(i)];
        }
        const double gainDb = 10.0 * std::log10(std::max(out, 1e-30) / std::max(in, 1e-30));
        check(std::abs(gainDb) < 0.05, "Input plays at 0 dB" + where + ": " + juce::String(gainDb, 2) + " dB");
        std::cout << "Input written " << written << ": the host reads " << input->getCurrentValueAsText()
                  << ", the plug-in plays " << juce::String(gainDb, 2) << " dB\n";
        p->releaseResources();
    }
}

bool parametersSound(juce::AudioPluginInstance& p)
{
    const auto& params = p.getParameters();
    for (int k = 0; k < lt::kNumParams && k < params.size(); ++k)
    {
        const float v = params[k]->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return false;
    }
    return true;
}

// The assistant's part of the state through the wrapper: a fresh instance's
// state, a full state saved and restored in a fresh instance, and damaged
// states.
void checkAssistantState(juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    auto fresh = load(formats, path, 48000.0, 512);
    if (fresh == nullptr)
        return;
    const auto freshState = stateOf(*fresh);
    auto xml = xmlOf(freshState);
    check(xml != nullptr && xml->hasTagName("PARAMS"), "a fresh state is the parameter tree");
    if (xml == nullptr)
        return;
    auto* node = xml->getChildByName("LUMENTRACE");
    check(node != nullptr && xml->getChildElement(xml->getNumChildElements() - 1) == node,
          "a fresh state ends with the assistant's state");
    if (node == nullptr)
        return;
    check(node->getIntAttribute("stateVersion") == 3, "state version 3");
    check(node->getStringAttribute("order") == "0,1,2,3,4,5,6,7,8", "default chain order");
    check(!node->hasAttribute("mixFile") && !node->hasAttribute("analysis") && node->getChildByName("REFERENCE") == nullptr,
          "a fresh state has no mix, analysis or reference");
    auto* snaps = node->getChildByName("SNAPS");
    check(snaps != nullptr && snaps->getIntAttribute("active", 0) == -1 && snaps->getStringAttribute("preset").isEmpty()
              && snaps->getNumChildElements() == 0,
          "a fresh state has no snapshot, preset or basis");
    if (snaps == nullptr)
        return;

    // A full state: references, four snapshots, a basis, notes and issues.
    for (int i = 0; i < 8; ++i)
    {
        auto* r = new juce::XmlElement("REFERENCE");
        r->setAttribute("name", "Reference " + juce::String(i));
        r->setAttribute("values", "-9.5,-7.0,-0.8,-12.0,8.0,9.0,6.0,7.0,1.0,0.6,-20.0,-15.0,4.0,55.0");
        node->prependChildElement(r);
    }
    node->setAttribute("useRef", 1);
    for (int k = 0; k < 4; ++k)
    {
        auto* snap = snaps->createNewChildElement("SNAP");
        snap->setAttribute("v", 3);
        snap->setAttribute("order", k == 2 ? "1,0,2,3,4,5,6,7,8" : "0,1,2,3,4,5,6,7,8");
        snap->setAttribute("label", "12:0" + juce::String(k) + "  Lumentrace");
        snap->createNewChildElement("P")->setAttribute("sa_drive", 1.5 * k);
        auto* note = snap->createNewChildElement("NOTE");
        note->setAttribute("mod", k);
        note->setAttribute("text", "Snapshot note");
        snap->setAttribute("slot", k);
    }
    snaps->setAttribute("active", 2);
    snaps->createNewChildElement("BASIS")->setAttribute("name", "snapshot C");
    auto* issue = node->createNewChildElement("ISSUE");
    issue->setAttribute("id", 4);
    issue->setAttribute("title", "Boomy");
    const auto full = lt::test::StateMutator::wrap(*xml);

    setStateOf(*fresh, full);
    const auto saved = stateOf(*fresh);
    auto second = load(formats, path, 48000.0, 512);
    if (second == nullptr)
        return;
    setStateOf(*second, saved);
    const auto again = stateOf(*second);
    check(assistantOf(again) == assistantOf(saved) && assistantOf(saved).contains("snapshot C"),
          "a full state restores in a fresh instance and saves back the same assistant state");
    const auto& a = fresh->getParameters();
    const auto& b = second->getParameters();
    for (int k = 0; k < lt::kNumParams; ++k)
        check(near(a[k]->getValue(), b[k]->getValue(), 1e-6),
              juce::String("full state restores ") + lt::kSpecs[k].id);

    // Damaged states: the instance stays usable.
    check(xmlOf(lt::test::StateMutator(1).mutateBlock(saved, 3)) != nullptr, "damaged states are still XML");
    lt::test::StateMutator mutator(5);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    second->prepareToPlay(48000.0, 512);
    for (int c = 0; c < 48; ++c)
    {
        const auto damaged = mutator.mutateBlock(saved, c % lt::test::StateMutator::kKinds);
        setStateOf(*second, damaged);
        const juce::String where = " after damaged state " + juce::String(c);
        check(parametersSound(*second), "parameters in range" + where);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, 0.25f * std::sin(0.05f * static_cast<float>(i + ch)));
        second->processBlock(buffer, midi);
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                finite = finite && std::isfinite(buffer.getSample(ch, i));
        check(finite, "finite output" + where);
        const auto after = stateOf(*second);
        setStateOf(*fresh, after);
        check(parametersSound(*fresh), "its saved state restores within range" + where);
    }
    second->releaseResources();

    // A state cut short: the parameters before the cut are restored (the
    // instance's own knobs stood elsewhere), the host gets the bytes back as
    // they came until anything changes, and a copy stays in the data folder.
    auto whole = load(formats, path, 48000.0, 512);
    auto cut = load(formats, path, 48000.0, 512);
    if (whole == nullptr || cut == nullptr)
        return;
    setStateOf(*whole, saved);
    for (auto* knob : cut->getParameters())
        knob->setValue(std::abs(knob->getValue() - 0.37f) < 0.01f ? 0.61f : 0.37f);
    const juce::MemoryBlock shortened(saved.getData(), saved.getSize() * 7 / 10);
    setStateOf(*cut, shortened);
    for (int k = 0; k < lt::kNumParams; ++k)
        check(near(cut->getParameters()[k]->getValue(), whole->getParameters()[k]->getValue(), 1e-6),
              juce::String("a state cut short restores ") + lt::kSpecs[k].id);
    // The wrapper appends its own private data to the plug-in's block.
    const auto back = stateOf(*cut);
    check(back.getSize() >= shortened.getSize()
              && std::memcmp(back.getData(), shortened.getData(), shortened.getSize()) == 0,
          "a state cut short goes back to the host as it came");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const auto copies = (dataHome != nullptr && dataHome[0] == '/'
                             ? juce::File(dataHome)
                             : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share"))
                            .getChildFile("Vantomere/Lumentrace/Damaged states");
    bool copied = false;
    for (const auto& f : copies.findChildFiles(juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        copied = copied || (f.loadFileAsData(bytes) && bytes == shortened);
    }
    check(copied, "a copy of the state cut short is in " + copies.getFullPathName());
    cut->getParameters()[0]->setValue(0.123f);
    const auto own = stateOf(*cut);
    check(xmlOf(own) != nullptr, "after a change the host gets the plug-in's own state");
}

// A state saved by the headless harness after measuring, solving and
// verifying a mix restores in a fresh hosted instance and saves back the same
// state: the parameters within the normalised round trip, the assistant's part
// identical. The state is saved before any tick of the restored instance, so
// nothing the worker does after the restore reaches it.
void checkHarnessState(juce::AudioPluginFormatManager& formats, const juce::String& path, const juce::File& harness)
{
    const auto dir = juce::File::createTempFile("lt_hostcheck");
    check(dir.createDirectory().wasOk(), "a temporary folder for the harness run");
    const auto mix = dir.getChildFile("mix.wav"), saved = dir.getChildFile("after-run.state");
    {
        lt::test::MixOptions o;
        o.seconds = 30.0;
        o.sampleRate = 48000.0;
        const auto cap = lt::test::syntheticMix(o);
        juce::AudioBuffer<float> buffer(2, static_cast<int>(cap.left.size()));
        buffer.copyFrom(0, 0, cap.left.data(), buffer.getNumSamples());
        buffer.copyFrom(1, 0, cap.right.data(), buffer.getNumSamples());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(mix), 48000.0, 2, 24, {}, 0));
        check(writer != nullptr && writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()),
              "the harness's mix is written");
    }
    juce::ChildProcess run;
    const juce::StringArray args { harness.getFullPathName(), mix.getFullPathName(), "--target", "-10",
                                   "--state-out", saved.getFullPathName(), "--timeout", "400" };
    check(run.start(args), "the harness starts");
    const auto output = run.readAllProcessOutput();
    run.waitForProcessToFinish(10000);
    check(run.getExitCode() == 0, "the harness run ends as asked: " + output.getLastCharacters(400));
    juce::MemoryBlock state;
    check(saved.loadFileAsData(state) && state.getSize() > 9, "the harness saved a state");

    auto first = load(formats, path, 48000.0, 512);
    auto second = load(formats, path, 48000.0, 512);
    if (first != nullptr && second != nullptr && state.getSize() > 9)
    {
        setStateOf(*first, state);
        const auto again = stateOf(*first);
        check(assistantOf(again) == assistantOf(state) && assistantOf(state).contains("analysis=\"6488."),
              "a state saved after a harness run restores and saves back the same assistant state");
        setStateOf(*second, again);
        const auto& a = first->getParameters();
        const auto& b = second->getParameters();
        auto xml = xmlOf(state);
        for (int k = 0; k < lt::kNumParams; ++k)
        {
            check(near(a[k]->getValue(), b[k]->getValue(), 1e-6),
                  juce::String("a harness run's state restores ") + lt::kSpecs[k].id);
            if (auto* param = xml != nullptr ? xml->getChildByAttribute("id", lt::kSpecs[k].id) : nullptr)
                check(near(a[k]->getValue(), normalised(lt::kSpecs[k], param->getDoubleAttribute("value")), 1e-6),
                      juce::String("the hosted instance holds the saved ") + lt::kSpecs[k].id);
        }
    }
    first.reset();
    second.reset();
    dir.deleteRecursively();
}
} // namespace

// The plug-in's shared object exports its VST3 entry points and nothing else:
// a second plug-in built on the same framework in the same host must never
// bind to this one's copy of it.
void checkExports(const juce::String& bundle)
{
    const auto so = juce::File(bundle).getChildFile("Contents/x86_64-linux/Lumentrace.so");
    juce::ChildProcess nm;
    juce::StringArray command { "nm", "-D", "--defined-only", so.getFullPathName() };
    if (!nm.start(command))
    {
        check(false, "nm could not be run to list the exported symbols");
        return;
    }
    const auto out = nm.readAllProcessOutput();
    nm.waitForProcessToFinish(10000);
    juce::StringArray names;
    for (const auto& line : juce::StringArray::fromLines(out))
    {
        juce::StringArray fields;
        fields.addTokens(line, " ", "");
        fields.removeEmptyStrings();
        if (fields.size() >= 2)
            names.add(fields[fields.size() - 1]);
    }
    const juce::StringArray allowed { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    check(names.contains("GetPluginFactory"), "the plug-in exports GetPluginFactory: " + names.joinIntoString(" "));
    juce::StringArray others;
    for (const auto& n : names)
        if (!allowed.contains(n))
            others.add(n);
    check(others.isEmpty(), "the plug-in exports " + juce::String(others.size()) + " symbols beyond its entry points, e.g. "
                                + others.joinIntoString(" ").substring(0, 300));
    std::cout << "exported symbols: " << names.size() << " (" << names.joinIntoString(" ") << ")\n";
}

// One life of the module in a host: loaded, an instance made, prepared, fed a
// few seconds of noise with every module on, its state saved and restored,
// then the instance deleted; the module is left (ModuleExit) and unloaded when
// the framework shuts down at the end of main. Run under valgrind, whatever
// the plug-in left on the heap shows as lost once its module is gone.
int moduleLife(const juce::String& path)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    auto p = load(formats, path, 48000.0, 512);
    if (p == nullptr)
    {
        std::cerr << "FAIL: the bundle did not load: " << path << "\n";
        return 1;
    }
    for (const char* on : kModuleSwitches)
    {
        const int k = rowIndex(on);
        p->getParameters()[k]->setValueNotifyingHost(1.0f);
    }
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(7);
    for (int b = 0; b < 48000 * 3 / 512; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
        p->processBlock(buffer, midi);
    }
    juce::MemoryBlock state;
    p->getStateInformation(state);
    p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    pump(300);
    p->releaseResources();
    p.reset();
    std::cout << "module life done\n";
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: lt_hostcheck <bundle.vst3>\n";
        return 2;
    }
    if (juce::String(argv[1]) == "--editor")
    {
        if (argc < 4)
        {
            std::cerr << "usage: lt_hostcheck --editor <bundle.vst3> <picture.png>\n";
            return 2;
        }
        prepareEditorDisplay();
        juce::ScopedJuceInitialiser_GUI gui;
        return checkEditor(juce::File(juce::String(argv[2])).getFullPathName(), juce::File(juce::String(argv[3])));
    }
    if (juce::String(argv[1]) == "--module-life")
    {
        if (argc < 3)
        {
            std::cerr << "usage: lt_hostcheck --module-life <bundle.vst3>\n";
            return 2;
        }
        juce::ScopedJuceInitialiser_GUI gui;
        return moduleLife(juce::File(juce::String(argv[2])).getFullPathName());
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const auto path = juce::File(juce::String(argv[1])).getFullPathName();
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());

    auto p = load(formats, path, 48000.0, 512);
    if (p == nullptr)
    {
        std::cerr << "FAIL: the bundle did not load: " << path << "\n";
        return 1;
    }
    check(p->getName() == "Lumentrace", "plug-in name");
    check(p->getPluginDescription().manufacturerName == "Vantomere", "vendor");
    checkExports(path);
    checkParameters(*p);
    p.reset();
    checkProcessing(formats, path);
    checkAllModulesOn(formats, path);
    checkHotStart(formats, path);
    checkLatencyBeforeActivation(formats, path);
    checkOfflineRenderPlaysOneMaster(formats, path);
    checkBypass(formats, path);
    checkState(formats, path);
    checkSwitches(formats, path);
    checkNonFiniteValues(formats, path);
    checkAssistantState(formats, path);
    if (argc > 2)
        checkHarnessState(formats, path, juce::File(juce::String(argv[2])));

    if (failures == 0)
        std::cout << "host check passed\n";
    return failures == 0 ? 0 : 1;
}
