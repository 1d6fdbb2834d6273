// Fitting built-in presets with the track's audio: thresholds and the clipper
// ceiling found by rendering synthetic 45 s excerpts, checked against fresh
// renders and simulations, and the worker threads of a fit.

#include "analysis/Analyse.h"
#include "presets/Fit.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "support/Signals.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>

namespace
{

using lt::PresetContext;

// The margin a fitted threshold may be off: one final bisection step (60 dB
// over 2^9) plus the rounding to 0.5 dB.
constexpr float kMargin = 60.0f / 512.0f + 0.25f + 1e-3f;

const lt::Capture& mix()
{
    static const lt::Capture c = [] {
        lt::test::MixOptions o;
        o.seconds = 45.0;
        o.sampleRate = 44100.0;
        return lt::test::syntheticMix(o);
    }();
    return c;
}

int indexOf(int module, const char* name)
{
    const auto& list = lt::defs(module);
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i].name, name) == 0)
            return static_cast<int>(i);
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

// The average cut of one Repair band alone in the chain at a threshold.
float repairCut(const lt::RpBand& band, int slot, float thr, const lt::Capture& c)
{
    lt::AllP p;
    p.on[0] = true;
    for (auto& b : p.rp)
        b.on = false;
    p.rp[slot] = band;
    p.rp[slot].on = true;
    p.rp[slot].thr = thr;
    std::vector<float> l, r;
    lt::RenderStats s;
    lt::render(p, c.left.data(), c.right.data(), static_cast<int>(c.left.size()), c.sampleRate, l, r, s, 0, 1);
    return s.repairAvg[slot];
}

int threadsOfThisProcess()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task"))
    {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

bool sameParams(lt::AllP a, lt::AllP b)
{
    std::vector<float> va, vb;
    lt::visitParams(a, [&](const char*, auto& f) { va.push_back(lt::fieldToFloat(f)); });
    lt::visitParams(b, [&](const char*, auto& f) { vb.push_back(lt::fieldToFloat(f)); });
    return va == vb;
}

} // namespace

TEST(PresetFitAudio, RepairThresholdsCutAsAimed)
{
    PresetContext c;
    c.capture = &mix();
    const auto r = lt::applyModulePreset(lt::AllP {}, 0, indexOf(0, "Mud and harshness"), c);
    EXPECT_TRUE(r.fitted);
    EXPECT_FALSE(r.estimated);
    EXPECT_EQ(r.bands.toStdString(), "band 1 at 250 Hz, band 2 at 3.20 kHz");
    for (int slot : { 0, 1 })
    {
        const auto& b = r.params.rp[slot];
        const float wanted = 0.35f * std::abs(b.d);
        EXPECT_EQ(std::fmod(b.thr * 2.0f, 1.0f), 0.0f) << b.thr; // on the 0.5 dB grid
        EXPECT_GT(b.thr, -60.0f);
        EXPECT_LT(b.thr, 0.0f);
        // Just under the fitted threshold the band cuts more than aimed, just over it no more.
        EXPECT_GT(repairCut(b, slot, b.thr - kMargin, mix()), wanted) << slot << " at " << b.thr;
        EXPECT_LE(repairCut(b, slot, b.thr + kMargin, mix()), wanted) << slot << " at " << b.thr;
    }
}

TEST(PresetFitAudio, MultibandThresholdsReachTheirTargets)
{
    PresetContext c;
    c.capture = &mix();
    lt::AllP current;
    current.on[1] = true; // an EQ in front of the Multiband: its output is what the bands see
    current.eq.ls_g = 3.0f;
    const auto r = lt::applyModulePreset(current, 3, indexOf(3, "Dense and even (loud masters)"), c);
    EXPECT_TRUE(r.fitted);
    EXPECT_FALSE(r.estimated);
    std::vector<float> l, rr;
    lt::RenderStats s;
    lt::render(current, mix().left.data(), mix().right.data(), static_cast<int>(mix().left.size()), mix().sampleRate,
               l, rr, s, 0, 3);
    for (int k = 0; k < 3; ++k)
    {
        const float t = r.mbTarget[k];
        ASSERT_GT(t, 0.0f);
        const float thr = r.params.mb.band[k].thr;
        EXPECT_GT(thr, -50.0f) << k;
        lt::MbP q = r.params.mb;
        q.band[k].thr = thr - kMargin;
        EXPECT_GT(lt::simulateMb(q, k, l, rr, mix().sampleRate), t) << k << " at " << thr;
        q.band[k].thr = thr + kMargin;
        EXPECT_LE(lt::simulateMb(q, k, l, rr, mix().sampleRate), t) << k << " at " << thr;
    }
}

TEST(PresetFitAudio, ClipperCeilingUnderTheRenderedPeak)
{
    PresetContext c;
    c.capture = &mix();
    lt::AllP current;
    current.on[5] = true; // Stereo is inside the rendered range, the Clipper and Limiter are not
    current.st.wh = 140.0f;
    current.on[6] = true;
    current.cl.ceil = -9.0f;
    const auto r = lt::applyModulePreset(current, 6, indexOf(6, "Loud club (2 dB)"), c);
    EXPECT_TRUE(r.fitted);
    EXPECT_FALSE(r.estimated);
    std::vector<float> l, rr;
    lt::RenderStats s;
    lt::render(current, mix().left.data(), mix().right.data(), static_cast<int>(mix().left.size()), mix().sampleRate,
               l, rr, s, 0, 6);
    const float want = std::round((s.truePeak - 2.0f) * 10.0f) / 10.0f;
    EXPECT_NEAR(r.params.cl.ceil, want, 1e-4f);
    EXPECT_GT(r.params.cl.ceil, -24.0f);
    EXPECT_TRUE(r.bands.startsWith("ceiling ")) << r.bands;
}

TEST(PresetFitAudio, RingInTheTrackMovesTheBand)
{
    lt::Capture c = mix();
    lt::test::addSine(c, 300.0, 0.25);
    const lt::Analysis a = lt::analyse(c, false);
    ASSERT_TRUE(a.valid);
    bool ringNear300 = false;
    for (int i = 0; i < a.ringCount; ++i)
        ringNear300 = ringNear300 || std::abs(a.rings[i].hz - 300.0f) < 15.0f;
    PresetContext ctx;
    ctx.analysis = &a;
    ctx.capture = &c;
    const auto r = lt::applyModulePreset(lt::AllP {}, 0, indexOf(0, "Mud when it piles up (250 Hz)"), ctx);
    EXPECT_TRUE(r.fitted);
    // Onto the ring when the analysis found one, else onto the loudest third-octave peak there.
    EXPECT_NEAR(r.params.rp[0].f, 300.0f, ringNear300 ? 15.0f : 16.0f) << r.notes;
    EXPECT_TRUE(r.notes.contains("300 Hz") || r.notes.contains("315 Hz")) << r.notes;
}

TEST(PresetFitAudio, WorkerThreadsAreBoundedAndJoined)
{
    // A short excerpt keeps the 54 renders of six bands quick.
    lt::test::MixOptions o;
    o.seconds = 8.0;
    o.sampleRate = 44100.0;
    const lt::Capture shortMix = lt::test::syntheticMix(o);
    PresetContext c;
    c.capture = &shortMix;

    lt::Def six = lt::defs(0)[1];
    six.bands.clear();
    for (float hz : { 100.0f, 250.0f, 500.0f, 1000.0f, 3200.0f, 8000.0f })
        six.bands.push_back({ hz, 2.0f, -3.0f, 0 });
    const int before = threadsOfThisProcess();
    auto& work = lt::fitting::work();
    work.reset();
    const auto r = lt::applyDef(lt::AllP {}, 0, six, c);
    EXPECT_TRUE(r.fitted);
    EXPECT_LE(work.peakRepair.load(), 6);
    EXPECT_GE(work.peakRepair.load(), 2); // the bands were searched side by side
    EXPECT_EQ(work.live.load(), 0);
    EXPECT_EQ(threadsOfThisProcess(), before);
    for (int b = 0; b < 6; ++b)
        EXPECT_TRUE(r.params.rp[b].on) << b;

    work.reset();
    const auto m = lt::applyModulePreset(lt::AllP {}, 3, indexOf(3, "Gentle glue (all bands)"), c);
    EXPECT_TRUE(m.fitted);
    EXPECT_LE(work.peakMultiband.load(), 3);
    EXPECT_GE(work.peakMultiband.load(), 2);
    EXPECT_EQ(work.peakRepair.load(), 0);
    EXPECT_EQ(work.live.load(), 0);
    EXPECT_EQ(threadsOfThisProcess(), before);

    // The same fits again give the same values.
    const auto again = lt::applyDef(lt::AllP {}, 0, six, c);
    EXPECT_TRUE(sameParams(r.params, again.params));
    const auto mAgain = lt::applyModulePreset(lt::AllP {}, 3, indexOf(3, "Gentle glue (all bands)"), c);
    EXPECT_TRUE(sameParams(m.params, mAgain.params));
    EXPECT_EQ(m.bands, mAgain.bands);
}
