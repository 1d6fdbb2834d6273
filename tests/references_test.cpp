// Reference tracks: what is learned, the notes and warnings, and the tone and
// loudness targets all references give together.

#include "analysis/Genres.h"
#include "solver/Texts.h"
#include "support/AudioFiles.h"
#include "support/Ebur128Oracle.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

namespace
{
// An analysed reference: valid, whole, loud in parts, with a tilted spectrum.
lt::Analysis measured(float lufs, float seconds = 180.0f)
{
    lt::Analysis a;
    a.valid = true;
    a.whole = true;
    a.duration = seconds;
    // A reference can be called partial whatever its duration: the 180 s case with loudShare 0
    // gets "under a minute" in its note. The share of 0.5 set here keeps the other three-minute
    // cases out of that branch.
    a.loudShare = 0.5f;
    a.integrated = lufs;
    // Levels fall 0.5 dB per band, so the mean of bands 7 to 25 equals band 16, at -28 dB.
    // Relative to it, band k stands at 0.5 * (16 - k) dB: +8 for band 0, -6.5 for band 29. The
    // figures in the tone test rest on this slope.
    for (int b = 0; b < lt::kNumBands; ++b)
        a.bandLevel[b] = -20.0f - 0.5f * static_cast<float>(b);
    return a;
}

juce::String firstNote(LumentraceProcessor& p)
{
    // With no notes the result is an empty string, so a note that was not posted fails the
    // caller's comparison; front() on an empty list would be undefined.
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.notes.empty() ? juce::String() : p.assistant.notes.front().text;
}

std::vector<lt::Reference> refs(LumentraceProcessor& p)
{
    std::vector<lt::Reference> out;
    p.assistant.copyReferences(out);
    return out;
}
} // namespace

TEST(References, NotesAndTrust)
{
    const juce::String spotify14 = "This reads -14.3 LUFS, Spotify's -14 LUFS setting: it looks normalised. Check "
                                   "Spotify's Normalize volume setting; its level is not used.";
    const juce::String stream =
        "Stream: its level is the service's, not the release's. Only tone, dynamics and stereo are used.";
    struct Case
    {
        const char* name;
        float lufs;
        float seconds;
        float loudShare;
        // 0 counts as lossless, 1 and 2 as lossy. For 1 the level is judged by its distance from
        // Spotify's settings, while the row with 2 is distrusted at -8 LUFS, near none of them.
        int source;
        bool trusted;
        juce::String note;
    };
    // The Spotify rows bracket the tolerance: 0.3 from -14, 0.6 from -11 and 0.6 from -19 are
    // taken as normalised, while -12.5 lies 1.5 from both -14 and -11 and is trusted. Notes that
    // print an accepted level end in a space, which the exact comparison includes.
    const Case cases[] = {
        { "whole file", -9.26f, 183.275f, 0.5f, 0, true, "Reference 'x' learned from 183.275 s. -9.3 LUFS. " },
        { "45 s", -10.3f, 45.0f, 0.5f, 0, true,
          "Reference 'x' learned from 45 s (partial: under a minute). -10.3 LUFS. " },
        { "three minutes, no loud part", -20.0f, 180.0f, 0.0f, 0, true,
          "Reference 'x' learned from 180 s (partial: under a minute). -20.0 LUFS. " },
        { "Spotify normalised", -14.3f, 180.0f, 0.5f, 1, false, "Reference 'x' learned from 180 s. " + spotify14 },
        { "Spotify loud", -12.5f, 180.0f, 0.5f, 1, true, "Reference 'x' learned from 180 s. -12.5 LUFS. " },
        { "Spotify at -11", -11.6f, 180.0f, 0.5f, 1, false,
          "Reference 'x' learned from 180 s. This reads -11.6 LUFS, Spotify's -11 LUFS setting: it looks "
          "normalised. Check Spotify's Normalize volume setting; its level is not used." },
        { "Spotify quiet", -18.4f, 180.0f, 0.5f, 1, false,
          "Reference 'x' learned from 180 s. This reads -18.4 LUFS, Spotify's -19 LUFS setting: it looks "
          "normalised. Check Spotify's Normalize volume setting; its level is not used." },
        { "stream", -8.0f, 180.0f, 0.5f, 2, false, "Reference 'x' learned from 180 s. " + stream },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new processor per case: a reference left from the row before would break the list size
        // of 1 and shift the averaged refLufs.
        auto proc = lt::test::makeProcessor();
        auto& p = *proc;
        lt::Analysis a = measured(c.lufs, c.seconds);
        a.loudShare = c.loudShare;
        p.assistant.learnReference(a, "x", c.source);
        EXPECT_EQ(firstNote(p), c.note);
        const auto list = refs(p);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].levelTrusted, c.trusted);
        EXPECT_EQ(list[0].lossy, c.source != 0);
        const lt::SolveSettings s = p.assistant.currentSettings();
        EXPECT_TRUE(s.hasRef);
        EXPECT_TRUE(s.useRef);
        EXPECT_FLOAT_EQ(s.refLufs, c.trusted ? c.lufs : -100.0f) << "only trusted levels count";
    }
}

TEST(References, TooLittleSignalLearnsNothing)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    // Read after construction, so the check below counts just the refused reference: it moves the
    // counter by one even though the list stays empty.
    const int gen = p.assistant.changeGen.load();
    p.assistant.learnReference(lt::Analysis {}, "x", 0);
    EXPECT_EQ(firstNote(p), "Not enough signal to learn a reference. Play at least 6 seconds.");
    EXPECT_TRUE(refs(p).empty());
    EXPECT_FALSE(p.assistant.currentSettings().hasRef);
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 1);
}

TEST(References, AtMostEightTheOldestGoesFirst)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    // Levels run from -10 (r1) to -18 (r9). The ninth pushes out r1; had r1 stayed in the mean,
    // refLufs would be -14.0 instead of -14.5. The mean is taken over the LUFS figures themselves,
    // not over power.
    for (int k = 1; k <= 9; ++k)
        p.assistant.learnReference(measured(-9.0f - static_cast<float>(k)), "r" + juce::String(k), 0);
    const auto list = refs(p);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front().name, "r2");
    EXPECT_EQ(list.back().name, "r9");
    // The mean loudness of r2..r9: -11 .. -18.
    EXPECT_NEAR(p.assistant.currentSettings().refLufs, -14.5f, 1e-4f);
}

TEST(References, ToneTargetAndItsTopBands)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.settings.genre = 2;
    }
    const auto& row = lt::kStandards[2];

    // Two lossy references (streams): everything but 16 and 20 kHz from them.
    lt::Analysis a = measured(-8.0f);
    lt::Analysis b = measured(-8.0f);
    // Band 5 stands 5.5 dB above the mid in a and 11.5 dB in b, which averages to the 8.5 expected
    // below.
    for (int k = 0; k < lt::kNumBands; ++k)
        b.bandLevel[k] += k == 5 ? 6.0f : 0.0f; // one band 6 dB up (the mid moves by nothing: band 5 is outside 7..25)
    p.assistant.learnReference(a, "a", 2);
    p.assistant.learnReference(b, "b", 2);
    lt::SolveSettings s = p.assistant.currentSettings();
    // Levels relative to the mean of bands 7..25: the tilt gives -0.5 dB per band from band 16.
    EXPECT_NEAR(s.refTone[16], 0.0f, 1e-4f);
    EXPECT_NEAR(s.refTone[0], 8.0f, 1e-4f);
    EXPECT_NEAR(s.refTone[5], 5.5f + 3.0f, 1e-4f) << "the mean of the two";
    EXPECT_FLOAT_EQ(s.refTone[29], row.band[29][2]) << "lossy references cannot tell";
    EXPECT_FLOAT_EQ(s.refTone[30], row.band[30][2]);
    EXPECT_FLOAT_EQ(s.refLufs, -100.0f) << "streams give no level";

    // A lossless one sets the top bands alone.
    p.assistant.learnReference(measured(-9.0f), "c", 0);
    // Band 29 now comes from c, 0.5 * (16 - 29) = -6.5, and refLufs is c's -9, since the two
    // streams at -8 do not enter the mean.
    s = p.assistant.currentSettings();
    EXPECT_NEAR(s.refTone[29], -6.5f, 1e-4f);
    EXPECT_FLOAT_EQ(s.refLufs, -9.0f);

    // Removing every reference brings back the genre's medians.
    {
        // Clearing the list by hand does not recompute the target, so refreshReferenceTarget has
        // to follow, here after the lock's scope has ended.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.references.clear();
    }
    p.assistant.refreshReferenceTarget();
    s = p.assistant.currentSettings();
    EXPECT_FALSE(s.hasRef);
    EXPECT_FALSE(s.useRef);
    EXPECT_FLOAT_EQ(s.refLufs, -100.0f);
    for (int k = 0; k < lt::kNumBands; ++k)
        EXPECT_FLOAT_EQ(s.refTone[k], row.band[k][2]) << k;
}

// A reference file through the decoder and the analysis: its name, length and
// loudness (checked against an independent BS.1770 meter).
TEST(References, FileOfFortyFiveSeconds)
{
    // Declared before the processor and so destroyed after it: the folder outlives the worker that
    // reads from it.
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 45.0;
    o.sampleRate = 44100.0;
    const lt::Capture mix = lt::test::syntheticMix(o);
    const juce::File file = tmp.file("Club Edit.wav");
    ASSERT_TRUE(lt::test::writeWav(file, mix, 2, 24));
    const double oracle = lt::test::ebuIntegrated(mix.left.data(), mix.right.data(), mix.left.size(), 44100);

    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    p.assistant.addReferenceFile(file);
    // The file is decoded and analysed on the worker, so the list and the note can be relied on
    // once it is idle.
    ASSERT_TRUE(lt::test::workerIdle(p));
    const auto list = refs(p);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Club Edit");
    EXPECT_FALSE(list[0].whole);
    EXPECT_NEAR(list[0].values[0], oracle, 0.1);
    const juce::String note = firstNote(p);
    EXPECT_TRUE(note.startsWith("Reference 'Club Edit' learned from 45 s (partial: under a minute). ")) << note;
    EXPECT_TRUE(note.endsWith(" LUFS. ")) << note;
    EXPECT_TRUE(note.contains(lt::fmt1(list[0].values[0]) + " LUFS")) << note;
}
