// Previewing a built-in module preset: what the processor hands the fit (the
// analysis only while it is valid, the mix's problem report, the busiest
// limiting of the verification shown, never the captured audio), and that a
// preview changes nothing.

#include "assistant/ChainIdentity.h"
#include "explain/Problems.h"
#include "presets/Catalogue.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using lt::test::ParamSpy;

namespace
{

// Positions in the catalogue's module order, as lt::defs, previewModulePreset and
// modulePresetIndex take them. If the modules were reordered, these cases would fit presets of
// another module.
constexpr int kClipper = 6, kLimiter = 7;

std::unique_ptr<LumentraceProcessor> quietProcessor()
{
    // Stopping the timer and the worker leaves the test's own thread to plant results and read
    // them back, so nothing running beside it replaces them between setup and preview.
    auto p = lt::test::makeProcessor();
    p->stopTimer();
    lt::test::stopWorker(*p);
    return p;
}

// The first preset of module whose name begins with prefix, or the first with
// a clipper target when prefix is null.
int findPreset(int module, const char* prefix)
{
    const auto& list = lt::defs(module);
    for (size_t i = 0; i < list.size(); ++i)
        if (prefix != nullptr ? std::strncmp(list[i].name, prefix, std::strlen(prefix)) == 0
                              : list[i].clipTarget > 0.0f)
            return static_cast<int>(i);
    // Callers assert the result is at least 0 before using it, because -1 cast to size_t would
    // index far past the end of the list.
    return -1;
}

// The clipper preset that takes the most off the peaks.
int mostClipping()
{
    const auto& list = lt::defs(kClipper);
    int best = -1;
    // The best < 0 test comes first so that -1 is never used as an index. The strict comparison
    // keeps the earlier of two equal targets, and an empty list gives -1.
    for (size_t i = 0; i < list.size(); ++i)
        if (best < 0 || list[i].clipTarget > list[static_cast<size_t>(best)].clipTarget)
            best = static_cast<int>(i);
    return best;
}

lt::Analysis track(float truePeak)
{
    // Every band gets the same levels, so the true peak is the one thing that varies between
    // callers. The valid member set here is separate from the analysisValid flag, which each case
    // stores itself.
    lt::Analysis a;
    a.valid = true;
    a.truePeak = truePeak;
    a.tempo = 124.0f;
    for (int b = 0; b < 31; ++b)
    {
        a.bandLevel[b] = -30.0f;
        a.bandP90[b] = -20.0f;
        a.sideOverMid[b] = -40.0f;
        a.bandCorrelation[b] = 0.8f;
    }
    return a;
}

float tenth(float v)
{
    // The ceiling is expected on a 0.1 dB grid: a peak of -0.7 under a 3 dB target gives -3.7.
    // std::round takes halves away from zero, so -2.25 becomes -2.3.
    return std::round(v * 10.0f) / 10.0f;
}

} // namespace

TEST(PresetPreview, TheClipperCeilingComesFromTheAnalysisOnlyWhileItIsValid)
{
    const int index = findPreset(kClipper, nullptr);
    ASSERT_GE(index, 0);
    const float c = lt::defs(kClipper)[static_cast<size_t>(index)].clipTarget;

    struct Case
    {
        const char* what;
        bool stored, valid;
        float peak; // the peak the ceiling is placed under
    };
    // The last case stores the same -0.7 dB analysis as the second but clears the flag, and the
    // ceiling must fall back to the -1.5 of the first. For a 3 dB target that is -4.5 instead of
    // -3.7, so the flag decides and not the stored data.
    const Case cases[] = {
        { "nothing measured", false, false, -1.5f },
        { "a measured mix", true, true, -0.7f },
        { "an analysis no longer valid", true, false, -1.5f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        auto p = quietProcessor();
        if (k.stored)
        {
            // The lock covers the write alone and is released at the end of this block, before the
            // preview is asked for.
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.analysis = track(-0.7f);
        }
        p->assistant.analysisValid.store(k.valid);
        const lt::PresetResult r = p->assistant.previewModulePreset(kClipper, index);
        EXPECT_TRUE(r.estimated);
        EXPECT_FALSE(r.fitted);
        EXPECT_FLOAT_EQ(r.clipTarget, c);
        EXPECT_NEAR(r.params.cl.ceil, tenth(k.peak - c), 1e-4f);
    }
}

TEST(PresetPreview, TheBusiestLimitingIsThatOfTheVerificationShown)
{
    const int index = mostClipping();
    ASSERT_GE(index, 0);
    const float c = lt::defs(kClipper)[static_cast<size_t>(index)].clipTarget;
    // The second case expects a target lowered to 0.5 dB. With a target of 0.5 or less, that could
    // not be told from one left alone.
    ASSERT_GT(c, 0.5f) << "the case needs a target above the busiest limiting";

    struct Case
    {
        const char* what;
        bool shown;
        float busiest;
    };
    // The first two cases carry the same 0.4 dB and differ only in the shown flag, so a change of
    // target can come from nothing else.
    const Case cases[] = {
        { "no verification shown", false, 0.4f },
        { "less limiting than the clipper would take", true, 0.4f },
        { "more limiting than the clipper takes", true, c + 2.0f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        auto p = quietProcessor();
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.verifyShown.limitP95 = k.busiest;
            p->assistant.verifyShownValid = k.shown;
        }
        const lt::PresetResult r = p->assistant.previewModulePreset(kClipper, index);
        if (!k.shown)
        {
            EXPECT_FLOAT_EQ(r.clipTarget, c);
            EXPECT_FALSE(r.notes.contains("busiest")) << r.notes;
        }
        else if (k.busiest < c)
        {
            // It clips no more than the limiter takes, rounded to half a dB (0.5 at least).
            EXPECT_FLOAT_EQ(r.clipTarget, 0.5f);
            EXPECT_TRUE(r.notes.contains("0.4 dB at its busiest")) << r.notes;
        }
        else
        {
            EXPECT_FLOAT_EQ(r.clipTarget, c);
            // With a 3 dB target the busiest limiting is 5 dB, so the target stays at 3 and the
            // need is 4.
            EXPECT_FLOAT_EQ(r.need, k.busiest - 1.0f);
            EXPECT_TRUE(r.notes.contains("first eases it")) << r.notes;
        }
    }
}

TEST(PresetPreview, TheMixsProblemReportReachesTheFit)
{
    const int index = findPreset(kLimiter, "Bass-heavy");
    ASSERT_GE(index, 0);
    for (const bool booms : { false, true })
    {
        SCOPED_TRACE(booms);
        auto p = quietProcessor();
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            // Both rounds store the same analysis and a valid report. The bassBoom entry is the
            // only difference, so it alone can raise the need to 1.
            p->assistant.analysis = track(-1.0f);
            p->assistant.problems = {};
            p->assistant.problems.valid = true;
            if (booms)
            {
                lt::Problem pr;
                pr.kind = lt::ProblemKind::bassBoom;
                p->assistant.problems.problems.push_back(pr);
            }
        }
        p->assistant.analysisValid.store(true);
        const lt::PresetResult r = p->assistant.previewModulePreset(kLimiter, index);
        if (booms)
            EXPECT_FLOAT_EQ(r.need, 1.0f);
        else
            EXPECT_LT(r.need, 1.0f);
    }
}

TEST(PresetPreview, ChangesNothingAndNeverRendersTheCapture)
{
    auto p = quietProcessor();
    const int index = findPreset(kClipper, nullptr);
    ASSERT_GE(index, 0);
    // The clipper presets write cl_drive too, so a preview that applied itself to the live
    // parameters would show in the hash.
    lt::test::setParam(*p, "cl_drive", 1.5f);
    {
        auto cap = std::make_shared<lt::Capture>();
        cap->sampleRate = 48000.0;
        cap->left.assign(48000, 0.25f);
        cap->right.assign(48000, 0.25f);
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.heardCapture = cap;
        p->assistant.analysis = track(-0.7f);
    }
    // With a capture and a valid analysis both on offer, fitted staying false means the preview
    // passed the audio over, not that it had none.
    p->assistant.haveCapture.store(true);
    p->assistant.analysisValid.store(true);

    lt::AllP before;
    p->readParams(before);
    const int presetGen = p->assistant.presetGen.load(), changeGen = p->assistant.changeGen.load();
    // The spy and the generation counts are taken after the setup, so the drive change above is
    // not counted against the preview.
    ParamSpy spy(*p);

    const lt::PresetResult r = p->assistant.previewModulePreset(kClipper, index);
    EXPECT_FALSE(r.fitted) << "a preview does not render the track";
    EXPECT_TRUE(r.estimated);

    lt::AllP after;
    p->readParams(after);
    EXPECT_EQ(lt::hashParams(after), lt::hashParams(before));
    // Equal hashes alone would miss a parameter that was changed and then put back; the spy's list
    // would hold those events.
    EXPECT_TRUE(spy.events.empty());
    EXPECT_EQ(p->assistant.presetGen.load(), presetGen);
    EXPECT_EQ(p->assistant.changeGen.load(), changeGen);
    EXPECT_EQ(p->assistant.modulePresetIndex(kClipper), -1);

    // Outside the catalogue: the current parameters as they are.
    for (const auto& [module, i] : { std::pair { kClipper, -1 }, { kClipper, 10000 }, { 9, 0 }, { -1, 0 } })
    {
        // The pairs cover a position below and beyond the list, then a module just past the last
        // (they run from 0 to 8) and one below the first.
        const lt::PresetResult none = p->assistant.previewModulePreset(module, i);
        EXPECT_EQ(lt::hashParams(none.params), lt::hashParams(before));
        EXPECT_FALSE(none.fitted || none.estimated);
    }
}
