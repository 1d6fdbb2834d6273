// A chain that starts hot: whatever is switched on when the host prepares the
// plug-in plays at full effect from the first output sample. The oracle is the
// same modules, fresh, run directly one after the other; the Limiter's ceiling
// is checked by the project's true-peak meter and by libebur128.

#include "support/Ebur128Oracle.h"
#include "support/MeterSignals.h"
#include "support/ProcessorHarness.h"

#include "engine/dsp/Meters.h"
#include "engine/dsp/Modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// The nine modules under the names the parameter hand-over expects.
struct DirectChain
{
    lt::dsp::Repair repair;
    lt::dsp::Eq eq;
    lt::dsp::Sculptor sculptor;
    lt::dsp::Multiband multiband;
    lt::dsp::Saturation saturation;
    lt::dsp::Stereo stereo;
    lt::dsp::Clipper clipper;
    lt::dsp::Limiter limiter;
    lt::dsp::Dither dither;

    lt::dsp::Module* at(int m)
    {
        lt::dsp::Module* all[] = { &repair, &eq, &sculptor, &multiband, &saturation, &stereo, &clipper, &limiter, &dither };
        return all[m];
    }
};

constexpr const char* kOnIds[9] = { "rp_on", "eq_on", "sc_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" };

// Lowpassed noise at full scale from its very first sample.
lt::test::Stereo hotStart(double rate, double seconds, unsigned seed)
{
    auto s = lt::sig::lowpass(lt::sig::noise(rate, seconds, 1.0, seed), rate, std::min(20000.0, 0.45 * rate));
    const double peak = lt::sig::samplePeak(s);
    s.scale(1.0 / peak);
    return { s.l, s.r };
}

lt::sig::Stereo out2(const lt::test::Stereo& s)
{
    lt::sig::Stereo o;
    o.l = s.l;
    o.r = s.r;
    return o;
}

double meterTruePeakDb(const std::vector<float>& l, const std::vector<float>& r)
{
    lt::dsp::TruePeak meter;
    meter.process(l.data(), r.data(), static_cast<int>(l.size()));
    return 20.0 * std::log10(std::max(static_cast<double>(meter.peak.load()), 1e-12));
}

} // namespace

// Each module alone and all nine together, at three rates: a fresh instance
// fed a signal at full level (+12 dB input gain) from sample 0 plays exactly
// what the modules themselves make of it, from the first sample on, and does
// again after a second prepareToPlay.
TEST(ChainStart, ModulesOnAtPrepareAreSteadyFromTheFirstSample)
{
    struct Row
    {
        const char* name;
        std::vector<int> on;
    };
    std::vector<Row> rows;
    const char* names[9] = { "Repair", "Eq", "Sculptor", "Multiband", "Saturation", "Stereo", "Clipper", "Limiter", "Dither" };
    for (int m = 0; m < 9; ++m)
        rows.push_back({ names[m], { m } });
    rows.push_back({ "all nine", { 0, 1, 2, 3, 4, 5, 6, 7, 8 } });

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto in = hotStart(rate, 0.25, 5);
        const int total = static_cast<int>(in.l.size());
        for (const auto& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.name << " at " << rate << " Hz");
            auto p = lt::test::makeProcessor();
            bool on[9] = {};
            for (int m : row.on)
                on[m] = true;
            for (int m = 0; m < 9; ++m)
                lt::test::setParam(*p, kOnIds[m], on[m] ? 1.0f : 0.0f);
            lt::test::setParam(*p, "in", 12.0f);
            for (const char* w : { "st_wl", "st_wm", "st_wh" })
                lt::test::setParam(*p, w, 0.0f);
            // Repair and Multiband with work to do on a hot signal.
            lt::test::setParam(*p, "rp_1_on", 1.0f);
            lt::test::setParam(*p, "mb_lo_rat", 4.0f);
            lt::test::setParam(*p, "mb_hi_rat", 4.0f);

            lt::AllP settings;
            p->readParams(settings);
            DirectChain direct;
            lt::dsp::applyParams(direct, settings);
            direct.sculptor.setCurve(settings.scCurve);

            for (int pass = 0; pass < 2; ++pass)
            {
                SCOPED_TRACE(pass == 0 ? "first prepareToPlay" : "second prepareToPlay");
                p->prepareToPlay(rate, 512);
                const auto out = lt::test::runBlocks(*p, in, 512);

                // The direct run: input gain, then the modules that are on, in order.
                std::vector<float> l(in.l), r(in.r);
                const auto g = static_cast<float>(std::pow(10.0, 12.0 / 20.0));
                for (int i = 0; i < total; ++i)
                {
                    l[static_cast<size_t>(i)] *= g;
                    r[static_cast<size_t>(i)] *= g;
                }
                // A switched-off module keeps its latency on the chain's dry path.
                for (int m = 0; m < 9; ++m)
                {
                    auto* mod = direct.at(m);
                    mod->prepare(rate, 512);
                    if (!on[m])
                    {
                        const auto lat = static_cast<size_t>(std::max(p->engine.latencies[m], 0));
                        for (auto* ch : { &l, &r })
                        {
                            ch->insert(ch->begin(), lat, 0.0f);
                            ch->resize(static_cast<size_t>(total));
                        }
                        continue;
                    }
                    for (int start = 0; start < total; start += 512)
                        mod->process(l.data() + start, r.data() + start, std::min(512, total - start));
                }
                // The chain's pad, which holds its latency at the same count at every rate.
                const int shift = p->engine.latencyPad;
                int firstDiff = -1;
                for (int i = 0; i < total && firstDiff < 0; ++i)
                {
                    const float eL = i >= shift ? l[static_cast<size_t>(i - shift)] : 0.0f;
                    const float eR = i >= shift ? r[static_cast<size_t>(i - shift)] : 0.0f;
                    if (out.l[static_cast<size_t>(i)] != eL || out.r[static_cast<size_t>(i)] != eR)
                        firstDiff = i;
                }
                EXPECT_EQ(firstDiff, -1) << "the chain differs from the modules' own output at sample " << firstDiff;

                if (on[7])
                {
                    // The ceiling holds from the first sample: sample peak, our
                    // meter and libebur128 (whose filter may read a hair higher).
                    const double ceiling = std::pow(10.0, -1.0 / 20.0);
                    // (the Dither after it may add its last bit)
                    EXPECT_LE(lt::sig::samplePeak(out2(out)), ceiling + (on[8] ? 1e-4 : 0.0));
                    const int head = std::min(total, p->getLatencySamples() + static_cast<int>(0.02 * rate));
                    const std::vector<float> headL(out.l.begin(), out.l.begin() + head),
                        headR(out.r.begin(), out.r.begin() + head);
                    EXPECT_LE(meterTruePeakDb(out.l, out.r), -1.0 + 0.05);
                    EXPECT_LE(meterTruePeakDb(headL, headR), -1.0 + 0.05) << "the first 20 ms";
                    EXPECT_LE(lt::test::ebuTruePeakDb(out.l.data(), out.r.data(), out.l.size(), static_cast<unsigned>(rate)),
                              -1.0 + 0.1);
                    EXPECT_LE(lt::test::ebuTruePeakDb(headL.data(), headR.data(), headL.size(), static_cast<unsigned>(rate)),
                              -1.0 + 0.1)
                        << "the first 20 ms";
                    std::printf("%-10s %6.0f Hz pass %d: true peak %+.2f dBTP (first 20 ms %+.2f)\n", row.name, rate, pass,
                                meterTruePeakDb(out.l, out.r), meterTruePeakDb(headL, headR));
                }
                if (row.on.size() == 1 && on[5])
                {
                    int firstWide = -1;
                    for (int i = 0; i < total && firstWide < 0; ++i)
                        if (out.l[static_cast<size_t>(i)] != out.r[static_cast<size_t>(i)])
                            firstWide = i;
                    EXPECT_EQ(firstWide, -1) << "widths 0 leave the output mono from sample 0; first difference at "
                                             << firstWide;
                }
            }
        }
    }
}

// A module switched on while audio runs still settles and fades in: only the
// start of the chain is steady at once.
TEST(ChainStart, SwitchingOnWhilePlayingStillFadesIn)
{
    auto p = lt::test::makeProcessor();
    p->prepareToPlay(48000.0, 512);
    EXPECT_TRUE(p->engine.slots[7].active);
    EXPECT_EQ(p->engine.slots[7].settle, 0);
    EXPECT_EQ(p->engine.slots[7].fade, 1.0f);
    EXPECT_FALSE(p->engine.slots[5].active);
    ASSERT_EQ(p->engine.latencies[5], 0);
    lt::test::setParam(*p, "st_on", 1.0f);
    lt::test::runBlocks(*p, lt::test::noise(512, 0.5f, 2), 512);
    EXPECT_TRUE(p->engine.slots[5].active);
    EXPECT_NEAR(p->engine.slots[5].fade, 512.0f / 720.0f, 1e-4f) << "a 15 ms fade is under way after one chunk";
}
