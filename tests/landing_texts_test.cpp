// Every text that quotes the GAIN, where the master lands or how far under the
// target it was held quotes the values in force: after a whole-track
// verification corrected the GAIN, after a look solved the plan again, after
// the session was saved and reopened. Figures are read from the parameters
// and from the verification, never from the sentence builders.

#include "analysis/Decode.h"
#include "assistant/Looks.h"
#include "solver/Solve.h"

#include "support/AudioFiles.h"
#include "support/MeasuredMix.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/StateKit.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"
#include "state/StoredLanding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using lt::test::PanelState;

namespace
{
juce::uint32 gNow = 500000;

juce::uint32 testClock()
{
    return gNow;
}

void tick(LumentraceProcessor& p, int n = 1)
{
    for (int i = 0; i < n; ++i)
    {
        gNow += 70;
        p.timerCallback();
    }
}

float gainNow(LumentraceProcessor& p)
{
    lt::AllP cur;
    p.readParams(cur);
    return cur.li.gain;
}

// A level as the face writes it: one decimal, a plus sign above zero.
juce::String signedDb(float x)
{
    const double r = std::round(static_cast<double>(x) * 10.0) / 10.0;
    return (r > 0.0 ? "+" : "") + juce::String(r, 1) + " dB";
}

juce::String one(float x)
{
    return juce::String(std::round(static_cast<double>(x) * 10.0) / 10.0, 1);
}

// The whole-track check as the worker hands it over: the measured mix's
// records standing in for the master, with the landing and GAIN given.
void verifyAs(LumentraceProcessor& p, float gain, float landed, bool corrected, bool heldBack = false)
{
    const auto& mm = lt::test::measuredMix();
    lt::VerifyResult v;
    v.ok = true;
    v.corrected = corrected;
    v.heldBack = heldBack;
    if (heldBack)
    {
        v.stopBy = lt::HoldStop::loudest;
        v.stopValue = 6.1f;
        v.stopBound = 5.0f;
    }
    v.gain = gain;
    v.analysis = mm.analysis;
    v.analysis.integrated = landed;
    v.analysis.truePeak = -1.04f;
    v.insight = mm.insight;
    v.limitAvg = 1.6f;
    v.limitP95 = 3.0f;
    v.limitMax = 4.2f;
    v.limitMaxAt = 12.0f;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.verifyResult = v;
    }
    p.assistant.verifyDone.store(true);
    tick(p, 2); // adopted, then the problem reports follow it
}

// The solve a choice asked for, answered in place of the stopped worker.
void answerSolve(LumentraceProcessor& p)
{
    ASSERT_TRUE(p.assistant.reqSolve.exchange(false));
    lt::Analysis a;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        a = p.assistant.analysis;
    }
    const auto plan = lt::solve(a, nullptr, p.assistant.currentSettings());
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.plan = plan;
    }
    p.assistant.solveDone.store(true);
    tick(p);
}

juce::String loudnessDid(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    for (const auto& f : p.assistant.findings)
        if (f.kind == lt::Kind::loudness)
            return f.did;
    return {};
}

int lookIndex(const char* name)
{
    for (int k = 0; k < lt::kNumLooks; ++k)
        if (juce::String(lt::kLooks[k].name) == name)
            return k;
    return -1;
}
} // namespace

// The Limiter page's WHY line, as the screen copies and draws it, quotes the
// GAIN on the knob and where the whole track lands with it: after the
// verification corrected the excerpt's GAIN, and again after choosing a look
// solved the plan anew and its verification corrected that GAIN too. The
// loudness finding quotes the same GAIN.
TEST(LandingTexts, LimiterPageQuotesTheValuesInForce)
{
    lt::test::setFixtureClock(gNow);
    lt::test::PanelFixture fx(PanelState::measuredMix);
    auto& p = *fx.proc;
    p.assistant.clockMs = &testClock;
    auto& screen = fx.panel->screen;
    fx.panel->showPage(7);

    struct Step
    {
        const char* what;
        float gainUp;   // dB the verification adds to the plan's GAIN
        float landed;   // LUFS it measured on the whole track
    };
    const Step steps[] = { { "the first plan, corrected", 1.3f, -9.4f },
                           { "after the Club punch look, corrected again", -0.7f, -8.6f } };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        if (s.gainUp < 0.0f)
        {
            p.assistant.applyLook(lookIndex("Club punch"));
            answerSolve(p);
            ASSERT_FALSE(HasFailure());
            // The new plan in force: its own GAIN on the knob.
            fx.tick(14);
            const juce::String planLine = screen.guide.modules[7].line;
            EXPECT_TRUE(planLine.contains("GAIN " + signedDb(gainNow(p)) + " into it")) << planLine;
        }
        const float gain = std::round((gainNow(p) + s.gainUp) * 10.0f) / 10.0f;
        verifyAs(p, gain, s.landed, true);
        fx.tick(14);
        ASSERT_NEAR(gainNow(p), gain, 1e-4) << "the corrected GAIN is on the knob";

        const juce::String line = screen.guide.modules[7].line;
        EXPECT_TRUE(line.startsWith("Always on: it sets the loudness. GAIN " + signedDb(gainNow(p))
                                    + " into it lands the master at " + one(s.landed) + " LUFS"))
            << line;
        EXPECT_TRUE(loudnessDid(p).contains("GAIN " + signedDb(gainNow(p)))) << loudnessDid(p);
        EXPECT_TRUE(loudnessDid(p).contains(one(s.landed) + " LUFS")) << loudnessDid(p);
    }
    lt::test::saveScreen(lt::test::paintToImage(screen), "landing/limiter-after-look-corrected");
}

// A whole-track verification that HOLD QUALITY held back is a held landing for
// the problem report and the diagnosis, with the verified figures, whatever
// the excerpt's plan said; one that reached the target takes both out.
TEST(LandingTexts, HeldVerificationIsReportedAsHeld)
{
    lt::test::setFixtureClock(gNow);
    auto p = lt::test::fixtureProcessor(PanelState::measuredMix);
    p->assistant.clockMs = &testClock;
    lt::AllP cur;
    p->readParams(cur);
    const float target = cur.tgt_lufs;

    struct Case
    {
        const char* what;
        bool held;
        float under; // LU under the target
    };
    const Case cases[] = { { "held 1.9 LU under", true, 1.9f },
                           { "reached the target", false, 0.0f },
                           { "held 0.6 LU under", true, 0.6f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const float landed = target - c.under;
        verifyAs(*p, std::round((gainNow(*p) + 0.5f) * 10.0f) / 10.0f, landed, true, c.held);

        lt::ProblemReport report;
        p->assistant.copyProblems(report);
        const auto problem = std::find_if(report.problems.begin(), report.problems.end(), [](const lt::Problem& x) {
            return x.kind == lt::ProblemKind::targetOutOfReach;
        });
        std::vector<lt::Issue> issues;
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            issues = p->assistant.issues;
        }
        const auto issue = std::find_if(issues.begin(), issues.end(),
                                        [](const lt::Issue& i) { return i.id == lt::IssueId::loudnessHeldBack; });
        const juce::String stopped = "HOLD QUALITY stopped at " + one(landed) + " LUFS, " + one(c.under)
                                     + " LU under the target";
        if (!c.held)
        {
            EXPECT_EQ(problem, report.problems.end()) << problem->evidence;
            EXPECT_EQ(issue, issues.end()) << issue->evidence;
            continue;
        }
        ASSERT_NE(problem, report.problems.end()) << "the problems name the held landing";
        EXPECT_EQ(problem->title, juce::String("Target needs more than this mix gives"));
        EXPECT_TRUE(problem->evidence.startsWith(stopped)) << problem->evidence;
        ASSERT_NE(issue, issues.end()) << "the diagnosis names the held landing";
        EXPECT_EQ(issue->title, juce::String("Loudness held back"));
        EXPECT_TRUE(issue->evidence.startsWith(stopped)) << issue->evidence;
        EXPECT_EQ(std::count_if(issues.begin(), issues.end(),
                                [](const lt::Issue& i) { return i.id == lt::IssueId::loudnessHeldBack; }),
                  1);

        // The guide's loudness line is PARTLY and carries the issue's advice.
        const lt::Guide g = p->assistant.guide();
        const auto line = std::find_if(g.items.begin(), g.items.end(), [](const lt::GuideItem& i) {
            return i.title == "Loudness";
        });
        ASSERT_NE(line, g.items.end());
        EXPECT_EQ(line->state, lt::GuideState::partly);
        EXPECT_EQ(line->mixFix, issue->fix);
    }
}

// A session saved after the verification corrected the GAIN, reopened in a
// new instance: the mix is read again and verified at the GAIN in force, and
// the face says what it said before: the loudness finding (with "corrected
// from the excerpt"), the loudness notes, the Limiter's line and the issues.
TEST(LandingTexts, ReopenedSessionShowsWhatItShowed)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 40.0;
    const lt::Capture mix = lt::test::syntheticMix(o);
    const juce::File file = tmp.file("night drive mix.wav");
    ASSERT_TRUE(lt::test::writeWav(file, mix, 2, 24));

    // Measured, solved and applied as a dropped mix is (the worker's part done here).
    auto p = lt::test::makeProcessor();
    p->assistant.clockMs = &testClock;
    ASSERT_TRUE(lt::test::stopWorker(*p));
    p->setRateAndBufferSizeDetails(48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    lt::Capture read;
    ASSERT_TRUE(lt::decodeFile(file, read, 720.0, nullptr, nullptr).ok);
    const lt::Analysis analysis = lt::analyse(read, false);
    ASSERT_TRUE(analysis.valid);
    read.tempo = analysis.tempo;
    p->assistant.storeMixResult(lt::Capture(read), analysis, lt::measureInsight(read, analysis),
                                file.getFullPathName());
    tick(*p);
    answerSolve(*p);
    ASSERT_FALSE(HasFailure());

    // Its whole-track verification, made as the worker makes it.
    lt::AllP chain;
    p->readParams(chain);
    lt::VerifyResult v = lt::verifyWhole(chain, read, analysis, p->assistant.currentSettings(), true, nullptr,
                                         nullptr, true, lt::kDefaultOrder);
    ASSERT_TRUE(v.ok);
    ASSERT_TRUE(v.corrected) << "the whole track lands away from the excerpt: its GAIN is corrected";
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.verifyResult = v;
    }
    p->assistant.verifyDone.store(true);
    tick(*p, 2);

    struct Face
    {
        juce::String did, limiter;
        std::vector<lt::Note> loudNotes;
        std::vector<lt::Issue> issues;
        float gain;
    };
    auto faceOf = [](LumentraceProcessor& q)
    {
        Face f;
        f.did = loudnessDid(q);
        f.gain = gainNow(q);
        const lt::ResultsLock::ScopedLockType lock(q.assistant.resultsLock);
        f.limiter = q.assistant.moduleWhy[7];
        for (const auto& n : q.assistant.notes)
            if (n.loud)
                f.loudNotes.push_back(n);
        f.issues = q.assistant.issues;
        return f;
    };
    const Face before = faceOf(*p);
    ASSERT_TRUE(before.did.endsWith("once the whole track was measured)")) << before.did;
    ASSERT_NEAR(before.gain, v.gain, 1e-4);
    const auto saved = lt::test::saveState(*p);

    // Reopened: a new instance, its worker running, restored from the session.
    auto q = lt::test::makeProcessor();
    q->assistant.clockMs = &testClock;
    q->setRateAndBufferSizeDetails(48000.0, 512);
    q->prepareToPlay(48000.0, 512);
    const int verifyGen = q->assistant.verifyGen.load();
    lt::test::restoreState(*q, saved);
    ASSERT_TRUE(lt::test::waitFor(
        [&]
        {
            tick(*q);
            return q->assistant.verifyGen.load() != verifyGen && q->assistant.workerIdle();
        },
        120.0))
        << "the mix is read again and verified";
    tick(*q, 2);

    const Face after = faceOf(*q);
    EXPECT_NEAR(after.gain, before.gain, 1e-4);
    EXPECT_EQ(after.did, before.did);
    EXPECT_EQ(after.limiter, before.limiter);
    ASSERT_EQ(after.loudNotes.size(), before.loudNotes.size());
    for (size_t k = 0; k < before.loudNotes.size(); ++k)
        EXPECT_EQ(after.loudNotes[k].text, before.loudNotes[k].text);
    EXPECT_EQ(after.issues, before.issues);
}

namespace
{
// The held-back figures a processor reports now: the problem report's
// "Target needs more" evidence and the diagnosis's held-back line (empty when
// there is none).
struct HeldLines
{
    juce::String problem, issue;
};

HeldLines heldLines(LumentraceProcessor& p)
{
    HeldLines h;
    lt::ProblemReport report;
    p.assistant.copyProblems(report);
    for (const auto& x : report.problems)
        if (x.kind == lt::ProblemKind::targetOutOfReach)
            h.problem = x.title + ": " + x.evidence;
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    for (const auto& i : p.assistant.issues)
        if (i.id == lt::IssueId::loudnessHeldBack)
            h.issue = i.title + ": " + i.evidence;
    return h;
}

// The "landing" of each snapshot slot in a saved state, by slot.
std::map<int, juce::String> snapLandings(const juce::MemoryBlock& state)
{
    std::map<int, juce::String> out;
    auto xml = lt::test::stateXml(state);
    if (auto* snaps = xml->getChildByName("LUMENTRACE")->getChildByName("SNAPS"))
        for (auto* s : snaps->getChildWithTagNameIterator("SNAP"))
            out[s->getIntAttribute("slot")] = s->getStringAttribute("landing");
    return out;
}
} // namespace

// Four snapshots, each stored with its own held landing: saved and reopened,
// every slot keeps its landing, and recalling one brings back its held-back
// line and "Target needs more" as they were when it was stored. The reader
// left the snapshots' landings out, so a recall after a reopen lost both.
TEST(LandingTexts, SnapshotsKeepTheirLandingThroughSaveAndReopen)
{
    lt::test::setFixtureClock(gNow);
    auto p = lt::test::fixtureProcessor(PanelState::measuredMix);
    p->assistant.clockMs = &testClock;
    lt::AllP cur;
    p->readParams(cur);
    const float target = cur.tgt_lufs;

    HeldLines stored[4];
    for (int k = 0; k < 4; ++k)
    {
        verifyAs(*p, std::round((gainNow(*p) + 0.3f) * 10.0f) / 10.0f, target - 0.6f - 0.4f * static_cast<float>(k),
                 true, true);
        stored[k] = heldLines(*p);
        ASSERT_TRUE(stored[k].problem.startsWith("Target needs more")) << k;
        ASSERT_FALSE(stored[k].issue.isEmpty()) << k;
        p->assistant.storeSnap(k);
    }
    verifyAs(*p, gainNow(*p), target, false); // the landing in force reaches the target
    const auto saved = lt::test::saveState(*p);
    const auto landings = snapLandings(saved);
    ASSERT_EQ(landings.size(), 4u);
    for (const auto& [slot, text] : landings)
        ASSERT_TRUE(text.isNotEmpty()) << slot;

    // Reopened in a new instance: saved again, the same landings.
    auto q = lt::test::makeProcessor();
    ASSERT_TRUE(lt::test::stopWorker(*q));
    lt::test::restoreState(*q, saved);
    EXPECT_EQ(snapLandings(lt::test::saveState(*q)), landings);

    // Restored where the mix is held (the problem report needs its
    // measurements), each recall says what it said when it was stored.
    lt::test::restoreState(*p, saved);
    EXPECT_EQ(snapLandings(lt::test::saveState(*p)), landings);
    for (int k : { 2, 0, 3, 1 })
    {
        SCOPED_TRACE(k);
        p->assistant.recallSnap(k);
        tick(*p, 2);
        const auto now = heldLines(*p);
        EXPECT_EQ(now.problem, stored[k].problem);
        EXPECT_EQ(now.issue, stored[k].issue);
    }
}

// A restored landing is checked, never believed as it stands. A state whose
// landing holds figures no master has (3.4e38, a negative limiting, a bound
// no style allows, a held landing over its target, pieces that are no
// numbers) restores without it and says so first among the notes; the texts
// built from it afterwards quote no impossible figure. Sound landings,
// with every kind of stop, come back as they were.
TEST(LandingTexts, RestoredLandingsAreCheckedAndImpossibleOnesLeftOut)
{
    lt::test::setFixtureClock(gNow);
    auto p = lt::test::fixtureProcessor(PanelState::measuredMix);
    p->assistant.clockMs = &testClock;
    lt::AllP cur;
    p->readParams(cur);
    const float target = cur.tgt_lufs;
    verifyAs(*p, std::round((gainNow(*p) + 0.3f) * 10.0f) / 10.0f, target - 1.2f, true, true);
    p->assistant.storeSnap(1);
    const auto saved = lt::test::saveState(*p);
    juce::String held;
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        held = lt::landingText(p->assistant.landing);
    }

    // Figures of the saved session: its GAIN, target and held landing.
    const juce::String g = juce::String(gainNow(*p), 3), t = juce::String(target, 3),
                       under = juce::String(target - 1.2f, 3);
    struct Case
    {
        const char* what;
        juce::String landing; // GAIN, landed, target, held, stop, value, bound, corrected, verified
        bool sound;
    };
    const Case cases[] = {
        { "the verified held landing", held, true },
        { "held by the average limiting", g + "," + under + "," + t + ",1.000,1.000,3.200,2.500,1.000,1.000", true },
        { "held by the peaks", g + "," + under + "," + t + ",1.000,3.000,4.700,5.500,0.000,1.000", true },
        { "reached its target", g + "," + t + "," + t + ",0.000,0.000,0.000,0.000,0.000,1.000", true },
        { "the issue's 3.4e38", g + "," + under + "," + t + ",1,2,340000000000000000000000000000000000000.000,"
                                "-3400000000000000000000000000000000000000.000,1,1", false },
        { "a negative limiting over a bound no style allows", g + "," + under + "," + t + ",1,2,-5.000,10.000,1,1",
          false },
        { "limiting under the bound it went past", g + "," + under + "," + t + ",1,1,1.200,2.500,1,1", false },
        { "held above its target", g + ",-4.000," + t + ",1,2,6.100,5.500,1,1", false },
        { "a GAIN the knob cannot hold", "80.000," + under + "," + t + ",1,2,6.100,5.500,1,1", false },
        { "a master louder than any", g + ",12.000," + t + ",0,0,0.000,0.000,0,1", false },
        { "a stop without holding back", g + "," + t + "," + t + ",0,2,6.100,5.500,0,1", false },
        { "corrected without a verification", g + "," + t + "," + t + ",0,0,0.000,0.000,1,0", false },
        { "a stop that is no kind", g + "," + under + "," + t + ",1,7,6.100,5.500,1,1", false },
        { "a piece that is no number", g + "," + under + "," + t + ",1,2,inf,5.500,1,1", false },
        { "eight pieces", g + "," + under + "," + t + ",1,2,6.100,5.500,1", false },
    };
    const juce::String note = "Part of the saved state of this session was not restored: it holds a loudness "
                              "landing with figures no master has, which Lumentrace never writes. The rest was "
                              "restored.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The landing in force and the snapshot's, both from the case.
        auto xml = lt::test::stateXml(saved);
        auto* node = xml->getChildByName("LUMENTRACE");
        node->setAttribute("landing", c.landing);
        node->getChildByName("SNAPS")->getChildByName("SNAP")->setAttribute("landing", c.landing);

        auto q = lt::test::makeProcessor();
        ASSERT_TRUE(lt::test::stopWorker(*q));
        q->assistant.clockMs = &testClock;
        lt::test::restoreState(*q, lt::test::blockOf(*xml));
        lt::Landing restored;
        int noted = 0;
        {
            const lt::ResultsLock::ScopedLockType lock(q->assistant.resultsLock);
            restored = q->assistant.landing;
            // Among the first notes (after the one that the mix file is gone).
            for (size_t k = 0; k < q->assistant.notes.size() && k < 2; ++k)
                noted += q->assistant.notes[k].text == note ? 1 : 0;
        }
        const auto again = lt::test::saveState(*q);
        const auto snapLanding = snapLandings(again)[1];
        if (c.sound)
        {
            EXPECT_EQ(lt::landingText(restored), c.landing);
            EXPECT_EQ(snapLanding, c.landing);
            EXPECT_EQ(noted, 0);
        }
        else
        {
            EXPECT_EQ(restored, lt::Landing {});
            EXPECT_EQ(snapLanding, juce::String());
            EXPECT_EQ(noted, 1);
        }
        // Whatever was restored, no text built from a landing quotes an
        // impossible figure once the mix is verified again at the GAIN in
        // force (which keeps what held the landing back): with the restored
        // landing in force, and after a recall of the snapshot.
        const auto quotesOnlyPossibleFigures = [&] {
            verifyAs(*q, gainNow(*q), target - 1.2f, false);
            const auto lines = heldLines(*q);
            juce::StringArray texts { loudnessDid(*q), lines.problem, lines.issue };
            {
                const lt::ResultsLock::ScopedLockType lock(q->assistant.resultsLock);
                for (const auto& n : q->assistant.notes)
                    if (n.loud)
                        texts.add(n.text);
                texts.add(q->assistant.moduleWhy[7]);
            }
            for (const auto& text : texts)
            {
                int run = 0, longest = 0;
                for (auto ch = text.getCharPointer(); !ch.isEmpty(); ++ch)
                    longest = std::max(longest, run = juce::CharacterFunctions::isDigit(*ch) ? run + 1 : 0);
                EXPECT_LT(longest, 4) << text;
                EXPECT_FALSE(text.contains("take -") || text.contains("over the -") || text.contains("under the -"))
                    << text;
            }
        };
        {
            SCOPED_TRACE("the restored landing in force");
            quotesOnlyPossibleFigures();
        }
        q->assistant.recallSnap(1);
        {
            SCOPED_TRACE("the snapshot recalled");
            quotesOnlyPossibleFigures();
        }
    }
}
