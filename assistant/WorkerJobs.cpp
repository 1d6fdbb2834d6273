// The worker's jobs besides measuring a mix: reference files, solve, gain,
// module-preset fit and whole-track verification.

#include "analysis/Analyse.h"
#include "analysis/Decode.h"
#include "assistant/Assistant.h"
#include "assistant/GuideInputs.h"
#include "assistant/WholeTrackCredit.h"
#include "explain/Diagnose.h"
#include "explain/GuideVerdicts.h"
#include "explain/Problems.h"
#include "solver/Excerpt.h"
#include "solver/Gain.h"
#include "solver/Recheck.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"

#include <cstdio>

namespace
{
// What a solve and a gain search work on: the measured mix, the settings
// requested and the capture when there is one. The caller holds resultsLock.
void copySolveInputs(const lt::Assistant& proc, lt::Analysis& a, lt::SolveSettings& s,
                     std::shared_ptr<const lt::Capture>& cap)
{
    a = proc.analysis;
    s = proc.solveSettings;
    cap = proc.haveCapture.load() ? proc.heardCapture : nullptr;
}

// Whether the master left a problem's figure the smallest audible step or
// more further toward the problem than the mix has it: a problem the master
// still shows, or one it brought in.
bool masterMadeAFigureWorse(const lt::ProblemReport& master, const lt::Insight& mix)
{
    for (const auto& p : master.problems)
    {
        float before = 0.0f;
        if (!lt::problemFigure(p, mix, before) || !std::isfinite(p.measured))
            continue;
        // As a line prints the two figures.
        const juce::String unit = lt::guide::problemUnit(p);
        const float onMaster = lt::guide::asShown(p.measured, unit), onMix = lt::guide::asShown(before, unit);
        const float worse = p.high ? onMaster - onMix : onMix - onMaster;
        if (worse >= lt::guide::stepOf(unit) - 1e-3f)
            return true;
    }
    return false;
}

// Whether the master left a tonal finding's band the smallest audible step
// or more further from the typical balance than the mix has it, both read
// on the whole track.
bool masterMadeAToneWorse(const std::vector<lt::Finding>& findings, const lt::Analysis& mix,
                          const lt::Analysis& master, const lt::SolveSettings& settings)
{
    for (const auto& f : findings)
    {
        if (lt::toneRowOf(f.kind) == nullptr)
            continue;
        const lt::Recheck r = lt::recheckFinding(f, mix, master, settings);
        if (r.ok && lt::guide::madeWorse(r.before, r.after, r.rangeLo, r.rangeHi, "dB", false))
            return true;
    }
    return false;
}
} // namespace

void lt::Assistant::jobReferences()
{
    juce::StringArray files;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        files.swapWith(pendingRefFiles);
    }
    for (const auto& path : files)
    {
        if (threadShouldExit())
            return;
        const juce::File file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
        startReading(file);
        lt::Capture cap;
        const lt::DecodeResult read = lt::decodeFile(file, cap, 720.0, &workerExit, &progress);
        if (threadShouldExit())
            return;
        const juce::String name = file == juce::File() ? path : lt::fileDisplayName(file);
        if (!read.ok)
        {
            {
                const lt::ResultsLock::ScopedLockType lock(resultsLock);
                refuseReference(name, read.error, false);
            }
            ++changeGen;
            continue;
        }
        cap.whole = true;
        setStage(workAnalysing);
        const lt::Analysis a = lt::analyse(cap, true, makeProgress(0.0f, 1.0f));
        if (threadShouldExit())
            return;
        // A file read with nothing in it to measure: said as for a file that
        // cannot be read (a played reference's words are for what is heard).
        if (!a.valid)
        {
            {
                const lt::ResultsLock::ScopedLockType lock(resultsLock);
                refuseReference(name, lt::whyNotMeasured(cap, a), true);
            }
            ++changeGen;
            continue;
        }
        // Its name as shown, without the extension.
        learnReference(a, name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name, 0);
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        forgetReadFailure(name);
    }
}

void lt::Assistant::refuseReference(const juce::String& name, const juce::String& reason, bool read)
{
    jassert(resultsLock.isHeldByCurrentThread());
    const lt::Note note { -1, (read ? "Could not measure " : "Could not read ") + name + ": " + reason + ".", false };
    notes.insert(notes.begin(), note);
    forgetReadFailure(name);
    referenceReadNotes.insert(referenceReadNotes.begin(), note);
    if (referenceReadNotes.size() > kMaxReferenceReadNotes)
        referenceReadNotes.resize(kMaxReferenceReadNotes);
    refusal = { true, read, name, reason, analysisValid.load() };
    refusalGen.fetch_add(1);
}

void lt::Assistant::forgetReadFailure(const juce::String& name)
{
    jassert(resultsLock.isHeldByCurrentThread());
    const juce::String read = "Could not read " + name + ": ", measured = "Could not measure " + name + ": ";
    std::erase_if(referenceReadNotes,
                  [&](const lt::Note& n) { return n.text.startsWith(read) || n.text.startsWith(measured); });
}

void lt::Assistant::jobSolve()
{
    setStage(workSolving);
    lt::Analysis a;
    lt::Insight found; // which elements the diagnosis may name
    lt::SolveSettings s;
    std::shared_ptr<const lt::Capture> cap;
    juce::uint32 epoch = 0, forMix = 0;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        epoch = stateEpoch;
        forMix = mixGen;
        copySolveInputs(*this, a, s, cap);
        found.valid = insight.valid;
        std::copy(std::begin(insight.measured), std::end(insight.measured), std::begin(found.measured));
        // The assistant's own choices as they are now; the rest as requested.
        const auto& now = settings;
        s.genre = now.genre;
        s.style = now.style;
        s.useRef = now.useRef;
        std::copy(std::begin(now.refTone), std::end(now.refTone), std::begin(s.refTone));
        s.hasRef = now.hasRef;
        s.refLufs = now.refLufs;
        s.recipes = now.recipes;
        s.holdQuality = now.holdQuality;
        std::copy(std::begin(now.amounts), std::end(now.amounts), std::begin(s.amounts));
        std::copy(std::begin(now.ringAmounts), std::end(now.ringAmounts), std::begin(s.ringAmounts));
        // The mix's own figures over the whole track, and whether the
        // Sculptor in force is the assistant's own fix (the solve may turn it
        // down then, and take it out where it turned it down before).
        s.mixFigures = insight.valid ? lt::figuresOf(insight) : lt::FigureSet {};
        s.sculptorMine = 0;
        if (scFix.valid && scFix.autoSet && lt::sculptorFixInForce(s.sculptorOn, s.sculptor, scFix.sculptor))
            s.sculptorMine = scFix.turned.isEmpty() ? 1 : 2;
        // The bands the mix is too loud in at times: no tonal move lifts them.
        s.loudBands.clear();
        if (problems.valid)
            for (const auto& p : problems.problems)
                if ((p.kind == lt::ProblemKind::mud || p.kind == lt::ProblemKind::bassBoom
                     || p.kind == lt::ProblemKind::harsh || p.kind == lt::ProblemKind::sharpHits)
                    && p.high && p.loHz > 0.0f && p.hiHz > p.loHz)
                    s.loudBands.push_back({ p.loHz, p.hiHz, p.title });
    }

    lt::Plan result = lt::solve(a, cap.get(), s, &solveCancel);
    lt::handBackFreedMemory();
    if (result.cancelled)
    {
        // Stopped for a newer request, which the next pass serves; a stop
        // that meets no newer request solves again, unless a restored state
        // replaced the one it was solving for.
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (!threadShouldExit() && epoch == stateEpoch && !reqSolve.load() && !reqOpenMix.load() && !reqAnalyse.load())
            reqSolve.store(true);
        // Stopped for a mix file: solved again if that file is refused.
        else if (!threadShouldExit() && epoch == stateEpoch && reqOpenMix.load())
            solveStoppedForMix = true;
        return;
    }
    std::vector<lt::Issue> issues = lt::diagnose(a, found, s, result);
    // Stored and flagged under the lock, so that a restore either drops it
    // here or finds the flag to drop.
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (epoch != stateEpoch)
        return;
    plan = std::move(result);
    pendingIssues = std::move(issues);
    solvedMixGen = forMix;
    solvedMixKnown = true;
    solveDone.store(true);
}

void lt::Assistant::jobGain()
{
    setStage(workSolving);
    lt::Analysis a;
    lt::SolveSettings s;
    std::shared_ptr<const lt::Capture> cap;
    juce::uint32 epoch = 0;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        epoch = stateEpoch;
        copySolveInputs(*this, a, s, cap);
        s.holdQuality = settings.holdQuality;
    }
    lt::AllP p;
    readParams(p);
    lt::Capture excerpt;
    if (cap != nullptr)
        excerpt = lt::excerptOf(*cap, a);
    const lt::GainResult r = lt::solveGain(p, cap != nullptr ? &excerpt : nullptr, s, s.holdQuality, a.integrated,
                                           a.truePeak, p.li.gain, &workerExit);
    if (threadShouldExit())
        return;
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (epoch != stateEpoch)
        return;
    gainResult = r;
    solveSettings = s;
    gainDone.store(true);
}

void lt::Assistant::jobPresetFit()
{
    int module = 0, index = 0;
    lt::AllP params;
    lt::Analysis a;
    std::shared_ptr<const lt::Capture> cap;
    juce::uint32 epoch = 0;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        epoch = stateEpoch;
        module = presetFitModule;
        index = presetFitIndex;
        params = presetFitParams;
        a = analysis;
        if (haveCapture.load())
            cap = heardCapture;
    }
    lt::Capture excerpt;
    if (cap != nullptr)
        excerpt = lt::excerptOf(*cap, a);
    lt::ProblemReport report;
    float busiest = -1.0f;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        report = problems;
        if (verifyShownValid)
            busiest = verifyShown.limitP95;
    }
    const lt::SolveSettings s = currentSettings();

    lt::PresetContext context;
    context.analysis = a.valid ? &a : nullptr;
    context.capture = cap != nullptr ? &excerpt : nullptr;
    context.settings = &s;
    context.problems = &report;
    context.limiterBusiestGr = busiest;
    const lt::PresetResult result = lt::applyModulePreset(params, module, index, context);

    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (epoch != stateEpoch)
        return;
    presetFitResult = result;
    presetFitDone.store(true);
}

void lt::Assistant::jobVerify()
{
    // The stage before the request is taken: the message thread never sees a
    // verification neither asked for nor running while this one starts.
    setStage(workVerifying);
    reqVerify.store(false);
    lt::SolveSettings s = currentSettings();
    lt::Analysis a;
    std::shared_ptr<const lt::Capture> cap;
    lt::SilentEdges edges;
    juce::uint32 epoch = 0;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        epoch = stateEpoch;
        a = analysis;
        if (haveCapture.load())
        {
            cap = heardCapture;
            edges = heardEdges;
        }
        s.holdQuality = settings.holdQuality;
    }
    if (cap == nullptr || !a.valid)
        return;

    lt::AllP p;
    readParams(p);
    const juce::uint64 packed = engine.pendingOrder.load(std::memory_order_acquire);
    int chain[lt::kNumModules];
    engine.unpackOrder(packed, chain);
    // The mix file or the song heard is rendered as the plug-in plays it:
    // with the silence the measurement left out around it, the file's own
    // samples there, or what the host played from the song's first sample
    // up to a LISTEN capture's first sound.
    lt::VerifyResult r = lt::verifyWhole(p, *cap, a, s, verifyWholeTrack.load(), &cancel, &progress,
                                         insightValid.load(), chain, 0, lt::silenceAround(edges));
    if (r.ok && r.insight.valid && !cancel.load())
    {
        // Where the master made a problem worse, the whole track is rendered
        // again with each module off in turn, so that its line names the
        // module whose removal moves the figure back (and the self-check
        // turns down what the solve set there).
        lt::Insight mix;
        lt::ProblemReport mixProblems;
        lt::InsightOptions options;
        lt::Plan plan;
        std::vector<lt::Finding> moves; // the plan's findings as they play
        {
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            mix = insight;
            mixProblems = problems;
            options.sensitivity = anaSens;
            options.context = anaCtx;
            plan = landing.asPlan();
            moves = findings;
        }
        const lt::ProblemReport master = lt::findProblems(r.insight, r.analysis, s, options, &plan);
        // Rendered only where a line can read it: one made worse whose
        // figure the master left outside the range the line prints, or a
        // tonal finding's band left a step further from its range.
        const bool figureWorse = mix.valid && masterMadeAFigureWorse(master, mix)
                                 && lt::wholeCreditCanBeAsked(master, mixProblems, mix, r.insight);
        const bool toneWorse = !figureWorse && masterMadeAToneWorse(moves, a, r.analysis, s);
        if (lt::profOn)
            std::fprintf(stderr, "  whole-track credit: %s\n",
                         figureWorse ? "a figure made worse" : toneWorse ? "a tone made worse" : "not asked");
        if (figureWorse || toneWorse)
        {
            lt::AllP verified = p;
            verified.li.gain = r.gain;
            bool every[lt::kNumModules];
            std::fill(std::begin(every), std::end(every), true);
            auto credit = std::make_shared<lt::WholeCredit>(lt::creditOnWholeTrack(
                verified, *cap, a, s, every, &cancel, chain, 0, lt::silenceAround(edges)));
            if (!cancel.load())
                r.wholeCredit = std::move(credit);
        }
    }
    if (!r.ok || cancel.load())
    {
        // Stopped for other work: the chain still wants its check once that
        // work is done, unless the worker exits or another mix is on its way.
        // A track too short to verify is not tried again.
        if ((r.cancelled || cancel.load()) && !threadShouldExit() && !reqAnalyse.load())
        {
            // Stopped for a mix file: verified again if that file is refused.
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            if (reqOpenMix.load())
                verifyStoppedForMix = epoch == stateEpoch;
            else
                verifyAgain = epoch == stateEpoch;
        }
        return;
    }
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (epoch != stateEpoch)
        return;
    verifyResult = std::move(r);
    // The result belongs to the chain rendered, which the knobs may have left meanwhile.
    verifyRendered = p;
    verifyRenderedOrder = packed;
    verifyRenderedKnown = true;
    verifyDone.store(true);
}
