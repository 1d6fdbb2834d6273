#include "support/PanelFixtures.h"

#include "../bench/support/AssistantWithMix.h"
#include "../bench/support/FullPlan.h"
#include "solver/Solve.h"
#include "support/MeasuredMix.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

namespace lt::test
{
namespace
{
std::atomic<juce::uint32> gFixtureNow { 100000 };

juce::uint32 fixtureClock()
{
    return gFixtureNow.load();
}

// A few seconds of programme through the chain.
void play(LumentraceProcessor& p, double seconds)
{
    MixOptions o;
    o.seconds = seconds;
    o.seed = 77;
    const auto cap = syntheticMix(o);
    Stereo in;
    in.l = cap.left;
    in.r = cap.right;
    runBlocks(p, in, 512);
}

void prepare(LumentraceProcessor& p)
{
    p.assistant.clockMs = &fixtureClock;
    stopWorker(p);
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
}

// The measured mix as the worker stores it, then its problems and one real solve.
void measure(LumentraceProcessor& p)
{
    const auto& mm = measuredMix();
    MixOptions o;
    o.seconds = 40.0;
    auto insight = mm.insight;
    p.assistant.storeMixResult(syntheticMix(o), mm.analysis, std::move(insight), "/home/user/Music/mixes/night drive mix.wav");
    p.timerCallback(); // the new-mix follow-up: genre pick and problems
    p.assistant.refreshProblems(true);

    // The solve the follow-up asked for, answered here in place of the worker.
    p.assistant.reqSolve.store(false);
    const auto plan = lt::solve(mm.analysis, nullptr, p.assistant.currentSettings());
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.plan = plan;
    }
    p.assistant.solveDone.store(true);
    gFixtureNow += 100;
    p.timerCallback();
}

// The whole-track check of the master as the worker hands it over.
void verify(LumentraceProcessor& p)
{
    handOverCheck(p, {});
    gFixtureNow += 100;
    p.timerCallback();
    p.assistant.refreshProblems(true);
}

// A 12-minute mix with a finding of every kind and six Repair rings on.
std::unique_ptr<LumentraceProcessor> longGuide()
{
    auto p = lt::bench::assistantWithMix(lt::bench::kTwelveMinutes, true);
    prepare(*p);
    const auto plan = lt::bench::fullPlan();
    setParam(*p, "rp_on", 1.0f);
    for (int k = 1; k <= 6; ++k)
        setParam(*p, ("rp_" + juce::String(k) + "_on").toRawUTF8(), 1.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.analysis = lt::bench::faultyAnalysis(lt::bench::kTwelveMinutes);
        p->assistant.plan = plan;
        p->assistant.findings = plan.findings;
        p->assistant.showPlanTexts(plan);
        p->assistant.mixFile = "/home/user/Music/mixes/twelve minute journey (final).wav";
    }
    p->assistant.heardSec.store(static_cast<float>(lt::bench::kTwelveMinutes));
    p->assistant.heardWhole.store(true);
    p->assistant.storePlanValues();
    p->assistant.refreshProblems(true);

    // A long report: the problems found, then more of the same kinds at other
    // places of the track, thirty in all.
    lt::ProblemReport report;
    p->assistant.copyProblems(report);
    const auto found = report.problems;
    for (size_t i = 0; !found.empty() && report.problems.size() < 30; ++i)
    {
        auto more = found[i % found.size()];
        const float shift = 40.0f * static_cast<float>(1 + i / found.size());
        for (auto& span : more.spans)
        {
            span.start = std::min(span.start + shift, 719.0f);
            span.end = std::min(span.end + shift, 720.0f);
        }
        more.score *= 0.9f;
        more.title << " (" << juce::String(1 + static_cast<int>(i / found.size()) + 1) << ")";
        report.problems.push_back(more);
    }
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.problems = report;
    }
    p->assistant.problemsGen.fetch_add(1);
    p->assistant.changeGen.fetch_add(1);
    return p;
}
} // namespace

void checkMasterOffTheSolve(LumentraceProcessor& p)
{
    lt::Analysis master;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        master = p.assistant.analysis;
    }
    for (int r = 0; r < 6; ++r)
        master.regionLevel[r] -= 0.7f * static_cast<float>(r - 2);
    for (auto& band : master.bandLevel)
        band -= 0.3f;
    MasterFigures figures;
    figures.analysis = &master;
    handOverCheck(p, figures);
    p.timerCallback();
}

void handOverCheck(LumentraceProcessor& p, const MasterFigures& m)
{
    const auto& mm = measuredMix();
    lt::AllP chain;
    p.readParams(chain);
    lt::VerifyResult v;
    v.ok = true;
    v.gain = chain.li.gain; // verified at the GAIN playing, not corrected
    v.analysis = m.analysis != nullptr ? *m.analysis : mm.analysis;
    if (m.analysis == nullptr)
        v.insight = mm.insight;
    if (m.lufs > -100.0f)
        v.analysis.integrated = m.lufs;
    if (m.peak > -100.0f)
        v.analysis.truePeak = m.peak;
    v.limitAvg = m.average;
    v.limitP95 = m.p95;
    v.limitMax = m.most;
    v.limitMaxAt = m.at;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.verifyResult = v;
        p.assistant.verifyHash = p.assistant.chainHash();
    }
    p.assistant.verifyDone.store(true);
}

const char* fixtureName(PanelState s)
{
    switch (s)
    {
    case PanelState::noMix:
        return "no-mix";
    case PanelState::measuredMix:
        return "measured-mix";
    case PanelState::verifiedMaster:
        return "verified-master";
    case PanelState::longGuide:
        return "long-guide";
    }
    return "unknown";
}

void setFixtureClock(juce::uint32 ms)
{
    gFixtureNow.store(ms);
}

std::unique_ptr<LumentraceProcessor> fixtureProcessor(PanelState s, int genre)
{
    std::unique_ptr<LumentraceProcessor> p;
    if (s == PanelState::longGuide)
        p = longGuide();
    else
    {
        p = makeProcessor();
        prepare(*p);
        if (genre >= 0)
            p->assistant.setGenreInternal(genre, true, false);
        if (s != PanelState::noMix)
            measure(*p);
        if (s == PanelState::verifiedMaster)
            verify(*p);
    }
    play(*p, 4.0);
    return p;
}

PanelFixture::PanelFixture(PanelState s, int genre) : proc(fixtureProcessor(s, genre))
{
    panel = std::make_unique<lt::ui::Panel>(*proc);
}

PanelFixture::~PanelFixture()
{
    panel.reset();
    proc->releaseResources();
}

void PanelFixture::tick(int n)
{
    for (int i = 0; i < n; ++i)
    {
        gFixtureNow += 33;
        panel->timerCallback();
    }
}

} // namespace lt::test
