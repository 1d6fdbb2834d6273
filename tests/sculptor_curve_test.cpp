// The Sculptor target block: what each input changes in it, the key that
// skips unchanged rebuilds, and the hand-over to the live Sculptor.

#include "assistant/SculptorCurve.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Returns a copy made while the spin lock is held, so a test can compare blocks taken at different
// moments without holding the lock through its checks.
lt::ScCurve curveOf(const LumentraceProcessor& p)
{
    const juce::SpinLock::ScopedLockType lock(p.assistant.scCurveLock);
    return p.assistant.scCurve;
}

// Changes the assistant's inputs under the results lock, lets that lock go at the end of the inner
// scope, then asks for a rebuild and returns the block. Passing false means the rebuild is skipped
// when the key is unchanged. Changes add up on one processor: whatever an earlier call set is
// still in force in the next.
template <typename F>
lt::ScCurve refreshWith(LumentraceProcessor& p, F&& change)
{
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        change();
    }
    p.assistant.refreshSculptorCurve(false);
    return curveOf(p);
}

// Validity is kept twice, in the analysis itself and in the atomic analysisValid. Both are set
// here before the refresh; the lead test later clears only the atomic to see the measured ranges
// go.
void setAnalysis(LumentraceProcessor& p, const lt::Analysis& a)
{
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.analysis = a;
    }
    p.assistant.analysisValid.store(a.valid);
    p.assistant.refreshSculptorCurve(false);
}

// Valid but otherwise default, so each test fills in just the kick or the peaks it is about.
lt::Analysis measured()
{
    lt::Analysis a;
    a.valid = true;
    return a;
}

} // namespace

TEST(SculptorCurve, ConstructorHandsOverAFirstBlock)
{
    auto p = lt::test::makeProcessor();
    const auto c = curveOf(*p);
    EXPECT_TRUE(c.hasGenre);
    EXPECT_FALSE(c.hasRef);
    // The version goes up by one with each block handed over, so 1 means the constructor did it
    // once. The assistant's copy, the engine's pending block and the one readParams fills in must
    // all agree.
    EXPECT_EQ(p->engine.sculptor.pendingVersion.load(), 1);
    EXPECT_TRUE(p->engine.sculptor.pending == c);
    lt::AllP read;
    p->readParams(read);
    EXPECT_TRUE(read.scCurve == c);
}

TEST(SculptorCurve, UnchangedInputsBuildNothing)
{
    auto p = lt::test::makeProcessor();
    p->assistant.refreshSculptorCurve(false);
    p->assistant.refreshSculptorCurve(false);
    EXPECT_EQ(p->engine.sculptor.pendingVersion.load(), 1);
    // The genre is an input of the block, so this counts as a change and brings the second
    // hand-over even though the refresh is not forced.
    refreshWith(*p, [&] { p->assistant.settings.genre = 3; });
    EXPECT_EQ(p->engine.sculptor.pendingVersion.load(), 2);
    p->assistant.refreshSculptorCurve(false);
    EXPECT_EQ(p->engine.sculptor.pendingVersion.load(), 2);
    // True forces a build although no input has moved since the last one.
    p->assistant.refreshSculptorCurve(true);
    EXPECT_EQ(p->engine.sculptor.pendingVersion.load(), 3);
    // Inputs the block does not use do not rebuild it.
    refreshWith(*p, [&] { p->assistant.settings.holdQuality = !p->assistant.settings.holdQuality; });
    EXPECT_EQ(p->engine.sculptor.pendingVersion.load(), 3);
}

TEST(SculptorCurve, StylesLiftTheirBands)
{
    auto p = lt::test::makeProcessor();
    // The genre is set only here and stays 2 for the two calls below, so the differences between
    // the three blocks come from the style alone.
    const auto clean = refreshWith(*p, [&] { p->assistant.settings.style = 0; p->assistant.settings.genre = 2; });
    const auto dense = refreshWith(*p, [&] { p->assistant.settings.style = 3; });
    const auto punchy = refreshWith(*p, [&] { p->assistant.settings.style = 2; });
    for (int b = 0; b < lt::kNumBands; ++b)
    {
        SCOPED_TRACE(b);
        // Dense lifts 20..80 Hz, outside the levelling bands: nothing else moves.
        EXPECT_NEAR(dense.genre[b] - clean.genre[b], b <= 6 ? 0.5f : 0.0f, 1e-5f);
        // Punchy lifts 1.6..5 kHz, inside them: the mean takes 6 x 0.5 / 19 off every band.
        EXPECT_NEAR(punchy.genre[b] - clean.genre[b], (b >= 19 && b <= 24 ? 0.5f : 0.0f) - 3.0f / 19.0f, 1e-5f);
        EXPECT_EQ(dense.tol[b], clean.tol[b]);
    }
    // The same law in plain numbers: a lifted band gains 0.5 - 3/19 = 0.342 dB, any other loses
    // 3/19 = 0.158 dB.
    EXPECT_NEAR(punchy.genre[20] - clean.genre[20], 0.342f, 0.0005f);
    EXPECT_NEAR(punchy.genre[3] - clean.genre[3], -0.158f, 0.0005f);
    // Every target is levelled over 100 Hz..6.3 kHz, and tolerances stay in 1.5..4.5 dB.
    for (const auto& c : { clean, dense, punchy })
    {
        double sum = 0.0;
        // Bands 7 to 25 are the 19 levelling bands, hence the division by 19 below.
        for (int b = 7; b <= 25; ++b)
            sum += c.genre[b];
        EXPECT_NEAR(sum / 19.0, 0.0, 1e-5);
        for (float t : c.tol)
        {
            EXPECT_GE(t, 1.5f);
            EXPECT_LE(t, 4.5f);
        }
    }
}

TEST(SculptorCurve, ReferenceCurveIsLevelledOrEmpty)
{
    auto p = lt::test::makeProcessor();
    const auto none = curveOf(*p);
    EXPECT_FALSE(none.hasRef);
    for (float v : none.ref)
        EXPECT_EQ(v, 0.0f);

    const auto with = refreshWith(*p,
                                  [&]
                                  {
                                      p->assistant.settings.hasRef = true;
                                      // A curve with a different step between each pair of bands.
                                      // Levelling takes one constant off all of them, so the steps
                                      // must survive: from b - 1 to b the step is 0.7 - 0.03 * (2b
                                      // - 1), for example 0.67 dB from band 0 to band 1.
                                      for (int b = 0; b < lt::kNumBands; ++b)
                                          p->assistant.settings.refTone[b] = -20.0f + 0.7f * b - 0.03f * b * b;
                                  });
    EXPECT_TRUE(with.hasRef);
    double sum = 0.0;
    for (int b = 7; b <= 25; ++b)
        sum += with.ref[b];
    EXPECT_NEAR(sum / 19.0, 0.0, 1e-5);
    for (int b = 1; b < lt::kNumBands; ++b)
        EXPECT_NEAR(with.ref[b] - with.ref[b - 1], 0.7f - 0.03f * (2 * b - 1), 1e-4f);
    // The genre target does not move with the references.
    for (int b = 0; b < lt::kNumBands; ++b)
        EXPECT_EQ(with.genre[b], none.genre[b]);
}

TEST(SculptorCurve, KickRange)
{
    struct Case
    {
        bool kick;
        float hz;
        bool on;
        float lo, hi;
    };
    // The range runs from the kick's frequency divided by 1.3 to 1.8 times it: 55 Hz gives 42.3 to
    // 99 Hz. The kick must lie above 30 Hz; exactly 30 gives no range.
    const Case cases[] = {
        { true, 55.0f, true, 42.3f, 99.0f },
        { true, 30.0f, false, 0, 0 },
        { true, 30.5f, true, 23.46f, 54.9f },
        { false, 55.0f, false, 0, 0 },
    };
    // One processor serves all the cases, so a case without a range also shows that the range of
    // the case before is cleared to zero.
    auto p = lt::test::makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hz);
        auto a = measured();
        a.kickValid = c.kick;
        a.kickHz = c.hz;
        setAnalysis(*p, a);
        const auto cv = curveOf(*p);
        EXPECT_EQ(cv.hint[0], c.on);
        EXPECT_NEAR(cv.hintLo[0], c.lo, 0.05f);
        EXPECT_NEAR(cv.hintHi[0], c.hi, 0.05f);
    }
}

TEST(SculptorCurve, BassRange)
{
    struct Case
    {
        // Only this many peaks are read. The zeros stored after them must not be taken for the
        // lowest peak, and the last case has a peak stored but a count of 0, so it gives no range.
        int count;
        float peaks[3];
        bool on;
        float lo, hi;
    };
    // The range runs from the lowest peak divided by 1.15 to 3.2 times it: 48 Hz gives 41.7 to
    // 153.6 Hz. For 30 Hz the upper edge would be 96 and becomes 120; for 90 Hz it would be 288
    // and becomes 250.
    const Case cases[] = {
        { 2, { 48, 62, 0 }, true, 41.7f, 153.6f },
        { 2, { 62, 48, 0 }, true, 41.7f, 153.6f }, // the lowest, wherever it is stored
        { 1, { 30, 0, 0 }, true, 26.1f, 120.0f },  // the upper edge held up to 120 Hz
        { 1, { 90, 0, 0 }, true, 78.3f, 250.0f },  // and down to 250 Hz
        { 0, { 48, 0, 0 }, false, 0, 0 },
    };
    auto p = lt::test::makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.peaks[0]);
        auto a = measured();
        a.lowPeakCount = c.count;
        for (int k = 0; k < 3; ++k)
            a.lowPeakHz[k] = c.peaks[k];
        setAnalysis(*p, a);
        const auto cv = curveOf(*p);
        EXPECT_EQ(cv.hint[1], c.on);
        EXPECT_NEAR(cv.hintLo[1], c.lo, 0.05f);
        EXPECT_NEAR(cv.hintHi[1], c.hi, 0.05f);
    }
}

TEST(SculptorCurve, LeadRangeWithOrWithoutAMeasuredMix)
{
    struct Case
    {
        float a, b;
        bool on;
    };
    // Both edges must be above zero and the first strictly below the second. The one good band has
    // to stay last, because the second half of the test relies on it still being set.
    const Case cases[] = { { 0, 2000, false }, { 800, 0, false }, { 900, 900, false },
                           { 1200, 900, false }, { -5, 900, false }, { 700, 3500, true } };
    auto p = lt::test::makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.a);
        const auto cv = refreshWith(*p, [&] { p->assistant.scLeadBand[0] = c.a; p->assistant.scLeadBand[1] = c.b; });
        EXPECT_EQ(cv.hint[2], c.on);
        EXPECT_EQ(cv.hintLo[2], c.on ? c.a : 0.0f);
        EXPECT_EQ(cv.hintHi[2], c.on ? c.b : 0.0f);
    }

    // A measured mix's kick and bass go when the analysis is no longer valid;
    // the lead band kept from an earlier insight stays.
    auto a = measured();
    a.kickValid = true;
    a.kickHz = 55.0f;
    a.lowPeakCount = 1;
    a.lowPeakHz[0] = 48.0f;
    setAnalysis(*p, a);
    EXPECT_TRUE(curveOf(*p).hint[0]);
    // Only the flag is cleared; the stored analysis still holds its 55 Hz kick and 48 Hz peak, and
    // they must no longer count.
    p->assistant.analysisValid.store(false);
    p->assistant.refreshSculptorCurve(false);
    const auto cv = curveOf(*p);
    EXPECT_FALSE(cv.hint[0]);
    EXPECT_FALSE(cv.hint[1]);
    EXPECT_TRUE(cv.hint[2]);
    for (int e = 3; e < 7; ++e)
        EXPECT_FALSE(cv.hint[e]);
}

TEST(SculptorCurve, KeyFollowsEveryInputInItsOrder)
{
    // The key is computed directly from its inputs here, so no processor is needed.
    lt::SolveSettings s;
    lt::Analysis a = measured();
    a.lowPeakCount = 2;
    a.lowPeakHz[0] = 48.0f;
    a.lowPeakHz[1] = 62.0f;
    const auto base = lt::scCurveKey(s, a, 500.0f, 3000.0f);
    EXPECT_EQ(base, lt::scCurveKey(s, a, 500.0f, 3000.0f));
    auto swapped = a;
    // The same two peaks in the other order give another key, although the bass range depends only
    // on the lowest. That costs at most a rebuild with an equal result.
    std::swap(swapped.lowPeakHz[0], swapped.lowPeakHz[1]);
    EXPECT_NE(base, lt::scCurveKey(s, swapped, 500.0f, 3000.0f));
    EXPECT_NE(base, lt::scCurveKey(s, a, 3000.0f, 500.0f));
    // A reference tone only counts while references are held.
    auto t = s;
    // The tone is changed before hasRef is set, so a leftover tone without references is tried
    // first and must leave the key as it was.
    t.refTone[4] = 3.0f;
    EXPECT_EQ(base, lt::scCurveKey(t, a, 500.0f, 3000.0f));
    t.hasRef = true;
    const auto withRef = lt::scCurveKey(t, a, 500.0f, 3000.0f);
    EXPECT_NE(base, withRef);
    t.refTone[4] = 3.5f;
    EXPECT_NE(withRef, lt::scCurveKey(t, a, 500.0f, 3000.0f));
    // The peaks of an analysis that is not valid do not count.
    auto invalid = a;
    invalid.valid = false;
    auto invalid2 = invalid;
    // The two analyses differ in this one peak, and neither is valid, so their keys must match.
    invalid2.lowPeakHz[0] = 70.0f;
    EXPECT_EQ(lt::scCurveKey(s, invalid, 0, 0), lt::scCurveKey(s, invalid2, 0, 0));
}
