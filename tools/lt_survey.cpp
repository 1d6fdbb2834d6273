// lt_survey: runs the assistant's judgement over every audio file of a folder
// and says how often each verdict comes up. Per file: the whole-track
// analysis, the per-second insight, the closest genre (and the runner-up),
// the problem report, the solve's findings and the diagnosis, as the
// assistant makes them for a newly opened mix (its genre pick, the genre's
// own loudness target). One TSV line per file, then a summary of shares. A
// calibration and test harness; it is not installed.
//
//   lt_survey DIR [--out FILE.tsv] [--summary FILE] [--threads N] [--verify]
//             [--genre NAME] [--style NAME] [--target LUFS] [--limit N] [--seconds S]
//             [--measures FILE.tsv] [--lossy] [--timeout S] [--reports DIR]
//
// --verify runs each mix through the assistant itself, headless, as when it is
// dropped on the panel: measured, solved, verified on the whole track, its
// guide built and its own checks done. The line then holds that finished
// result, with the rendered master's problems, and the audit of its words
// (the findings, guide lines, module explanations and notes checked against
// their figures and the parameters in force): its verdicts are printed per
// file after the summary, and the line ends with the verified master's
// loudness and true peak and the identity of the chain in force (a hash of
// every parameter), to tell which masters a change moved. --threads sets how
// many mixes run at once there; --timeout how long one may take (default
// 600 s). --reports (with --verify) writes each mix's finished words into
// DIR, one text file per mix named after it: the notes, the findings, the
// diagnosis, both problem reports, the module explanations and the guide
// line by line, for reading the reports whole.
// --style and --target choose as the panel does (default: the genre's own
// loudness target and the Clean style).
//
// --lossy treats every file as a lossy one (as the assistant treats an Ogg
// or MP3 file it reads), for WAV files decoded from lossy sources.
// --measures writes, per file, the measures the closest-genre match and the
// tone checks compare with the genre statistics (region and band levels,
// stereo, sections, kick and the insight metrics), then each band's side
// against the mid and its left/right correlation, for working on the
// statistics and the stereo decisions.
// Files are taken in name order, folders below DIR included. --genre solves
// every file as that genre instead of the pick. --limit takes the first N
// files; --seconds reads at most S seconds of each (default 720, the
// assistant's own limit). Exit status: 0 when every file was judged, 1 when
// some could not be read, 2 on a usage error.

#include "analysis/Analyse.h"
#include "analysis/Decode.h"
#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "analysis/Standards.h"
#include "assistant/ChainIdentity.h"
#include "explain/Diagnose.h"
#include "explain/Problems.h"
#include "solver/Solve.h"
#include "tools/Headless.h"

#include "audit/WordsAudit.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* kUsage = "usage: lt_survey DIR [--out FILE.tsv] [--summary FILE] [--threads N] [--verify]\n"
                               "                 [--genre NAME] [--style NAME] [--target LUFS] [--limit N] [--seconds S]\n"
                               "                 [--measures FILE.tsv] [--lossy] [--timeout S] [--reports DIR]\n";

// Short names of the problem kinds, ProblemKind order.
constexpr const char* kProblemIds[lt::ProblemKind::count] = { "mud",      "bassBoom",        "kickBuried",
                                                              "leadMasked", "harsh",         "sharpHits",
                                                              "squashed", "loudPartsDiffer", "phase",
                                                              "sideHeld", "targetOutOfReach", "genre" };

// Short names of the diagnosis checks, IssueId order.
constexpr const char* kIssueIds[lt::kNumIssueIds] = {
    "mixClips",  "alreadyLimited", "tooMuchSub", "tooMuchBass",  "thinLowEnd", "muddyKick", "kickBassBlock",
    "lowMidBuildUp", "weakMid",    "harsh",      "dull",         "tooBright",  "resonance", "manyResonances",
    "stereoBass", "monoLoss",      "lopsided",   "dcOffset",     "strayPeaks", "loudnessHeldBack", "notWhole"
};

struct Options
{
    juce::File dir;
    juce::File out, summary, measures, reports;
    int threads = 4;
    bool verify = false;
    bool lossy = false;
    int genre = -1;
    int style = -1;
    bool hasTarget = false;
    float target = -9.0f;
    int limit = 0;
    double seconds = 720.0;
    double timeout = 600.0;
};

// A band some verdict says there is too much (+1) or too little (-1) of.
struct Claim
{
    float lo = 0.0f, hi = 0.0f;
    int sign = 0;
    juce::String who;
};

struct Result
{
    juce::String file;
    bool ok = false;
    juce::String error;
    double seconds = 0.0, rate = 0.0;
    lt::Analysis a;
    bool insightValid = false;
    float metric[lt::lowHitOverHeld + 1] = {};
    bool measured[lt::lowHitOverHeld + 1] = {};
    float pulse = 0.0f; // kicks on the grid per loud beat
    int closest = -1, second = -1, picked = 0;
    float closestMatch = 0.0f, secondMatch = 0.0f;
    std::vector<juce::String> problems, issues, findings, contradictions, gained;
    juce::String eqMoves;
    float landed = -100.0f, target = 0.0f;
    bool audited = false;
    std::vector<lt::audit::Violation> violations;
    // --verify: the verified master's loudness and true peak, and the identity
    // of the chain in force (which mixes' masters a change moved).
    float masterLufs = -100.0f, masterTruePeak = -100.0f;
    juce::String chain = "-";
};

// Whether two bands share at least half of the narrower one (in octaves).
bool overlaps(float lo1, float hi1, float lo2, float hi2)
{
    if (!(lo1 > 0.0f && lo2 > 0.0f && hi1 > lo1 && hi2 > lo2))
        return false;
    const float shared = std::log2(std::min(hi1, hi2) / std::max(lo1, lo2));
    const float narrower = std::min(std::log2(hi1 / lo1), std::log2(hi2 / lo2));
    return shared >= 0.5f * narrower;
}

// The tone findings that move a band against what the same report says of it.
std::vector<juce::String> contradictionsOf(const std::vector<Claim>& claims, const std::vector<lt::Finding>& findings)
{
    std::vector<juce::String> out;
    for (const auto& f : findings)
    {
        if (f.dropped || f.hzHi <= 0.0f || std::abs(f.applied) < 0.05f)
            continue;
        if (f.kind < lt::Kind::low || f.kind > lt::Kind::top)
            continue;
        const int move = f.applied > 0.0f ? 1 : -1;
        for (const auto& c : claims)
            if (c.sign == move && overlaps(f.hz, f.hzHi, c.lo, c.hi))
                out.push_back(juce::String(lt::kKindIds[static_cast<int>(f.kind)]) + (move > 0 ? "+" : "-") + " vs "
                              + c.who);
    }
    return out;
}

std::vector<Claim> claimsOf(const lt::ProblemReport& report, const std::vector<lt::Issue>& issues)
{
    std::vector<Claim> claims;
    for (const auto& p : report.problems)
    {
        int sign = 0;
        switch (p.kind)
        {
            case lt::ProblemKind::mud:
            case lt::ProblemKind::bassBoom:
            case lt::ProblemKind::harsh:
            case lt::ProblemKind::sharpHits: sign = 1; break;
            default: break;
        }
        if (sign != 0 && p.hiHz > 0.0f)
            claims.push_back({ p.loHz, p.hiHz, sign, juce::String("problem ") + kProblemIds[p.kind] });
    }
    for (const auto& i : issues)
    {
        if (i.skipped || i.hzHi <= 0.0f)
            continue;
        int sign = 0;
        switch (i.id)
        {
            case lt::IssueId::tooMuchSub:
            case lt::IssueId::tooMuchBass:
            case lt::IssueId::lowMidBuildUp:
            case lt::IssueId::harsh:
            case lt::IssueId::tooBright: sign = 1; break;
            case lt::IssueId::thinLowEnd:
            case lt::IssueId::weakMid:
            case lt::IssueId::dull: sign = -1; break;
            default: break;
        }
        if (sign != 0)
            claims.push_back({ i.hz, i.hzHi, sign, juce::String("issue ") + kIssueIds[static_cast<int>(i.id)] });
    }
    return claims;
}

std::vector<juce::String> problemNames(const lt::ProblemReport& report)
{
    std::vector<juce::String> out;
    for (const auto& p : report.problems)
        if (p.kind >= 0 && p.kind < lt::ProblemKind::count)
            out.push_back(kProblemIds[p.kind]);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// A finding fires when the solver moved something: tone and ring findings by
// the sign of their move, the others whenever they are in the plan.
juce::String findingName(const lt::Finding& f)
{
    juce::String name = lt::kKindIds[static_cast<int>(f.kind)];
    if (f.kind >= lt::Kind::low && f.kind <= lt::Kind::top)
    {
        if (std::abs(f.applied) < 0.05f)
            return {};
        name << (f.applied > 0.0f ? "+" : "-");
    }
    return name;
}

// The genre pick, the kick's pulse and the per-file figures every line holds,
// from one mix's analysis and insight.
void measuresInto(Result& r, const lt::Analysis& a, const lt::Insight& ins)
{
    r.a = a;
    r.insightValid = ins.valid;
    std::copy(std::begin(ins.metric), std::end(ins.metric), std::begin(r.metric));
    std::copy(std::begin(ins.measured), std::end(ins.measured), std::begin(r.measured));
    if (a.kickValid && a.tempo > 0.0f && a.loudShare > 0.0f)
        r.pulse = static_cast<float>(a.kickHits) / (a.loudShare * a.duration * a.tempo / 60.0f);
}

// The verdicts of one finished result: problems, issues, findings, the EQ's
// moves and the contradictions within the report.
void verdictsInto(Result& r, const lt::ProblemReport& report, const std::vector<lt::Issue>& issues,
                  const std::vector<lt::Finding>& findings)
{
    r.problems = problemNames(report);
    for (const auto& i : issues)
        if (!i.skipped)
            r.issues.push_back(kIssueIds[static_cast<int>(i.id)]);
    for (const auto& f : findings)
    {
        if (f.dropped)
            continue;
        const juce::String n = findingName(f);
        if (n.isNotEmpty() && std::find(r.findings.begin(), r.findings.end(), n) == r.findings.end())
            r.findings.push_back(n);
        if (f.kind >= lt::Kind::low && f.kind <= lt::Kind::top && std::abs(f.applied) >= 0.05f)
            r.eqMoves << (r.eqMoves.isEmpty() ? "" : ",") << lt::kKindIds[static_cast<int>(f.kind)]
                      << juce::String(f.applied, 1);
    }
    r.contradictions = contradictionsOf(claimsOf(report, issues), findings);
}

// Problems the master shows and the mix does not.
void gainedInto(Result& r, const lt::ProblemReport& master)
{
    for (const auto& k : problemNames(master))
        if (k != "genre" && k != "targetOutOfReach" && std::find(r.problems.begin(), r.problems.end(), k) == r.problems.end())
        {
            r.gained.push_back(k);
            r.contradictions.push_back("master gained " + k);
        }
}

Result surveyOne(const juce::File& file, const Options& o)
{
    Result r;
    r.file = file.getRelativePathFrom(o.dir);
    lt::Capture cap;
    const lt::DecodeResult read = lt::decodeFile(file, cap, o.seconds, nullptr, nullptr);
    r.seconds = read.seconds;
    r.rate = read.sampleRate;
    if (!read.ok)
    {
        r.error = read.error;
        return r;
    }
    cap.tempo = 0.0f; // no host tempo: the analysis estimates it
    if (o.lossy)
        cap.lossy = true;
    const lt::Analysis a = lt::analyse(cap, false);
    if (!a.valid)
    {
        r.error = "the analysis refused the file";
        return r;
    }
    const lt::Insight ins = lt::measureInsight(cap, a, {}, 1);
    measuresInto(r, a, ins);

    // The assistant's first look: the report against the default genre, whose
    // closest-genre match picks the genre when it is clear enough.
    lt::SolveSettings s;
    s.genre = 0;
    const lt::InsightOptions options;
    const lt::ProblemReport first = lt::findProblems(ins, a, s, options, nullptr);
    r.closest = first.closestGenre;
    r.second = first.secondGenre;
    r.closestMatch = first.closestMatch;
    r.secondMatch = first.secondMatch;
    r.picked = o.genre >= 0 ? o.genre : (first.closestGenre >= 0 && first.closestMatch >= 0.25f ? first.closestGenre : 0);

    s.genre = r.picked;
    s.targetLufs = o.hasTarget ? o.target : lt::kStandards[r.picked].targetLufs;
    s.genreTarget = !o.hasTarget;
    if (o.style >= 0)
        s.style = o.style;
    r.target = s.targetLufs;
    const lt::Plan plan = lt::solve(a, &cap, s);
    r.landed = plan.landedLufs;
    const std::vector<lt::Issue> issues = lt::diagnose(a, ins, s, plan);
    const lt::ProblemReport report = lt::findProblems(ins, a, s, options, &plan);
    verdictsInto(r, report, issues, plan.findings);
    r.ok = true;
    return r;
}

//==============================================================================
// --verify: each mix through the assistant itself, headless.

// One mix the assistant works on.
struct AssistantRun
{
    size_t index = 0;
    std::unique_ptr<LumentraceProcessor> proc;
    double start = 0.0, idleSince = -1.0;
};

std::unique_ptr<LumentraceProcessor> openInAssistant(const juce::File& file, const Options& o)
{
    const double rate = lt::tools::mixRate(file);
    auto proc = std::make_unique<LumentraceProcessor>();
    proc->setRateAndBufferSizeDetails(rate, 512);
    proc->prepareToPlay(rate, 512);
    // The choices, as the panel makes them; the target as a turn of its knob.
    auto& as = proc->assistant;
    if (o.genre >= 0)
        as.setGenreInternal(o.genre, true, true);
    if (o.style >= 0)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(as.resultsLock);
            as.settings.style = juce::jlimit(0, lt::kNumStyles - 1, o.style);
            as.fitArmed = false;
        }
        as.requestSolve();
    }
    if (o.hasTarget)
        as.writeParamValue("tgt_lufs", o.target);
    as.openMixFile(file);
    return proc;
}

// The finished words of one mix, as the user reads them, for --reports.
juce::String reportOf(const lt::audit::Finished& f)
{
    juce::String s;
    s << "mix " << f.name << "\n";
    s << "target " << juce::String(f.settings.targetLufs, 1) << " LUFS, style "
      << lt::kStyleNames[juce::jlimit(0, lt::kNumStyles - 1, f.settings.style)] << ", genre "
      << lt::kGenreNames[lt::clampGenre(f.settings.genre)] << "\n";
    if (f.verified)
        s << "master " << juce::String(f.verify.analysis.integrated, 2) << " LUFS, "
          << juce::String(f.verify.analysis.truePeak, 2) << " dBTP\n";
    s << "\n[notes]\n";
    for (const auto& n : f.notes)
        s << "note " << n.text << "\n";
    s << "\n[findings]\n";
    for (const auto& fi : f.findings)
        s << "finding " << lt::kKindIds[static_cast<int>(fi.kind)] << " | " << fi.title << " | " << fi.did << " | "
          << fi.why << " | applied " << juce::String(fi.applied, 2) << " before "
          << (fi.hasBefore ? juce::String(fi.before, 2) : juce::String("-")) << " after "
          << (fi.hasAfter ? juce::String(fi.after, 2) : juce::String("-")) << " range "
          << juce::String(fi.rangeLo, 2) << " " << juce::String(fi.rangeHi, 2) << (fi.dropped ? " dropped" : "")
          << "\n";
    s << "\n[issues]\n";
    for (const auto& i : f.issues)
        s << "issue " << i.title << (i.skipped ? " (skipped)" : "") << " | " << i.evidence << " | " << i.fix << "\n";
    for (const auto* r : { &f.mixProblems, &f.masterProblems })
    {
        s << "\n[" << (r == &f.mixProblems ? "mix" : "master") << " problems]\n";
        for (const auto& p : r->problems)
            s << "problem " << p.title << " | " << p.where << " | " << p.evidence << " | " << p.fix << " | "
              << p.moduleLine << "\n";
    }
    s << "\n[modules]\n";
    for (int m = 0; m < lt::kNumModules; ++m)
        if (f.moduleWhy[m].isNotEmpty())
            s << lt::kModName[m] << " " << f.moduleWhy[m] << "\n";
    const lt::Guide& g = f.guide;
    s << "\n[guide]\n" << g.headline << "\n";
    for (const auto& it : g.items)
    {
        s << "\n" << lt::kGuideStateNames[juce::jlimit(0, lt::GuideState::count - 1, it.state)] << " ("
          << lt::kGuideGroupNames[juce::jlimit(0, lt::GuideGroup::count - 1, it.group)] << ") " << it.title << "\n";
        const std::pair<const char*, const juce::String*> parts[] = {
            { "where", &it.where },   { "found", &it.found },    { "did", &it.did },   { "compare", &it.compare },
            { "mix fix", &it.mixFix }, { "could", &it.toDo },    { "why", &it.why },
        };
        for (const auto& [name, text] : parts)
            if (text->isNotEmpty())
                s << "  " << name << ": " << *text << "\n";
    }
    s << "\nfine: " << g.fine.joinIntoString(", ") << "\n";
    s << "not judged: " << g.notJudged.joinIntoString(" / ") << "\n";
    return s;
}

// The finished result of one mix as the assistant holds it, and its audit.
Result fromAssistant(const juce::File& file, const Options& o, LumentraceProcessor& proc, bool verified, bool timedOut)
{
    Result r;
    r.file = file.getRelativePathFrom(o.dir);
    auto& as = proc.assistant;
    // The problem reports follow a verification on the timer's next tick.
    as.refreshProblems(false);
    const lt::audit::Finished f = lt::audit::fromAssistant(as, r.file);
    if (!f.analysis.valid)
    {
        const lt::ResultsLock::ScopedLockType lock(as.resultsLock);
        r.error = as.refusal.reason.isNotEmpty() ? as.refusal.reason : juce::String("the analysis refused the file");
        return r;
    }
    r.seconds = f.analysis.duration;
    r.rate = proc.getSampleRate();
    measuresInto(r, f.analysis, f.mixInsight);
    r.closest = f.mixProblems.closestGenre;
    r.second = f.mixProblems.secondGenre;
    r.closestMatch = f.mixProblems.closestMatch;
    r.secondMatch = f.mixProblems.secondMatch;
    r.picked = lt::clampGenre(f.settings.genre);
    r.target = f.settings.targetLufs;
    r.landed = f.verified ? f.verify.analysis.integrated : -100.0f;
    if (f.verified)
    {
        r.masterLufs = f.verify.analysis.integrated;
        r.masterTruePeak = f.verify.analysis.truePeak;
    }
    r.chain = juce::String::toHexString(static_cast<juce::int64>(lt::hashParams(f.params)));
    verdictsInto(r, f.mixProblems, f.issues, f.findings);
    if (f.masterProblems.valid)
        gainedInto(r, f.masterProblems);
    r.violations = lt::audit::audit(f);
    r.audited = true;
    if (o.reports != juce::File())
    {
        // Named after the mix, inside the folder asked for.
        const juce::String name = r.file.replaceCharacters("/\\", "__").retainCharacters(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._- ");
        const juce::File out = o.reports.getChildFile(name.trimCharactersAtStart(".") + ".txt");
        if (!out.replaceWithText(reportOf(f)))
            std::fprintf(stderr, "lt_survey: could not write %s\n", out.getFullPathName().toRawUTF8());
    }
    if (!verified)
        r.error = timedOut ? "no verified master within the time-out" : "the assistant did not verify a master";
    r.ok = verified;
    return r;
}

// Runs the files through up to o.threads assistants at once, on this (the
// message) thread.
void surveyInAssistant(const std::vector<juce::File>& files, const Options& o, std::vector<Result>& results)
{
    auto* mm = juce::MessageManager::getInstance();
    std::vector<AssistantRun> running;
    size_t next = 0;
    const int at = std::max(o.threads, 1);
    while (next < files.size() || !running.empty())
    {
        while (next < files.size() && static_cast<int>(running.size()) < at)
        {
            AssistantRun run;
            run.index = next;
            run.proc = openInAssistant(files[next], o);
            run.start = juce::Time::getMillisecondCounterHiRes();
            running.push_back(std::move(run));
            ++next;
        }
        mm->runDispatchLoopUntil(5);
        const double now = juce::Time::getMillisecondCounterHiRes();
        for (auto it = running.begin(); it != running.end();)
        {
            const lt::tools::Settled settled = lt::tools::settledState(*it->proc);
            if (!settled.idle)
                it->idleSince = -1.0;
            else if (it->idleSince < 0.0)
                it->idleSince = now;
            const bool timedOut = (now - it->start) / 1000.0 > o.timeout;
            // Idle and staying so without a verification: refused, or not verifiable.
            const bool stuck = settled.idle && !settled.verified && now - it->idleSince > 2000.0;
            if (!(settled.verified || stuck || timedOut))
            {
                ++it;
                continue;
            }
            results[it->index] = fromAssistant(files[it->index], o, *it->proc, settled.verified, timedOut);
            std::fprintf(stderr, "%s %s\n", results[it->index].ok ? "judged" : "failed",
                         results[it->index].file.toRawUTF8());
            it->proc->releaseResources();
            it = running.erase(it);
        }
    }
}

juce::String joined(const std::vector<juce::String>& v)
{
    juce::StringArray a;
    for (const auto& s : v)
        a.add(s);
    return a.isEmpty() ? juce::String("-") : a.joinIntoString(",");
}

juce::String genreName(int g)
{
    return g >= 0 && g < lt::kNumGenres ? juce::String(lt::kGenreNames[g]) : juce::String("-");
}

// The audit's violations per rule ("move-direction:2,one-figure:1"), "0" for
// none, "-" when the words were not audited.
juce::String auditCell(const Result& r)
{
    if (!r.audited)
        return "-";
    const auto n = lt::audit::countByRule(r.violations);
    juce::StringArray parts;
    for (int k = 0; k < lt::audit::kNumRules; ++k)
        if (n[static_cast<size_t>(k)] > 0)
            parts.add(juce::String(lt::audit::kRules[k].id) + ":" + juce::String(n[static_cast<size_t>(k)]));
    return parts.isEmpty() ? juce::String("0") : parts.joinIntoString(",");
}

juce::String line(const Result& r)
{
    juce::StringArray c;
    c.add(r.file);
    if (!r.ok)
    {
        c.add("error");
        c.add(r.error.replaceCharacters("\t\n", "  "));
        return c.joinIntoString("\t");
    }
    const lt::Analysis& a = r.a;
    c.add("ok");
    c.add(juce::String(r.seconds, 1));
    c.add(juce::String(r.rate, 0));
    c.add(juce::String(a.integrated, 1));
    c.add(juce::String(a.loudnessRange, 1));
    c.add(juce::String(a.truePeak, 1));
    c.add(juce::String(a.tempo, 1));
    c.add(a.kickValid ? "1" : "0");
    c.add(juce::String(r.pulse, 2));
    c.add(genreName(r.closest));
    c.add(juce::String(r.closestMatch, 3));
    c.add(genreName(r.second));
    c.add(juce::String(r.secondMatch, 3));
    c.add(genreName(r.picked));
    c.add(juce::String(r.target, 1));
    c.add(juce::String(r.landed, 1));
    c.add(joined(r.problems));
    c.add(joined(r.issues));
    c.add(joined(r.findings));
    c.add(r.eqMoves.isEmpty() ? juce::String("-") : r.eqMoves);
    c.add(joined(r.contradictions));
    c.add(auditCell(r));
    c.add(juce::String(r.masterLufs, 3));
    c.add(juce::String(r.masterTruePeak, 3));
    c.add(r.chain);
    return c.joinIntoString("\t");
}

// The measures behind the genre match and the tone checks, one line per file.
juce::String measuresOf(const std::vector<Result>& results)
{
    juce::StringArray head { "file", "lufs", "lra", "true_peak", "tempo", "kick_valid", "kick_hits", "kick_hz",
                             "kick_decay", "kick_prominence", "kick_boxiness", "loud_share", "side_over_mid_high",
                             "mono_loss", "corr_min", "plr", "insight_valid" };
    for (int r = 0; r < 6; ++r)
        head.add("region" + juce::String(r));
    for (int b = 0; b < lt::kNumBands; ++b)
        head.add("band" + juce::String(b));
    for (int m = 0; m <= lt::lowHitOverHeld; ++m)
        head.add("insight" + juce::String(m));
    for (int b = 0; b < lt::kNumBands; ++b)
        head.add("side" + juce::String(b));
    for (int b = 0; b < lt::kNumBands; ++b)
        head.add("corr" + juce::String(b));
    juce::String text = head.joinIntoString("\t") + "\n";
    const auto num = [](float v) { return juce::String(v, 3); };
    for (const auto& r : results)
    {
        if (!r.ok)
            continue;
        const lt::Analysis& a = r.a;
        juce::StringArray c { r.file, num(a.integrated), num(a.loudnessRange), num(a.truePeak), num(a.tempo),
                              a.kickValid ? "1" : "0", juce::String(a.kickHits), num(a.kickHz), num(a.kickDecay),
                              num(a.kickProminence), num(a.kickBoxiness), num(a.loudShare),
                              num(a.sideOverMidHigh), num(a.monoLoss), num(a.corrMin), num(a.plr),
                              r.insightValid ? "1" : "0" };
        for (float v : a.regionLevel)
            c.add(num(v));
        for (float v : a.bandLevel)
            c.add(num(v));
        for (int m = 0; m <= lt::lowHitOverHeld; ++m)
            c.add(r.measured[m] ? num(r.metric[m]) : juce::String("nan"));
        for (float v : a.sideOverMid)
            c.add(num(v));
        for (float v : a.bandCorrelation)
            c.add(num(v));
        text << c.joinIntoString("\t") << "\n";
    }
    return text;
}

constexpr const char* kHeader = "file\tstatus\tseconds\trate\tlufs\tlra\ttrue_peak\ttempo\tpulsed\tpulse\tclosest"
                                "\tclosest_match\tsecond\tsecond_match\tpicked\ttarget\tlanded\tproblems\tissues"
                                "\tfindings\teq_moves\tcontradictions\taudit\tmaster_lufs"
                                "\tmaster_true_peak\tchain";

juce::String percentText(int n, int of)
{
    return juce::String(of > 0 ? juce::roundToInt(100.0 * n / of) : 0) + " %";
}

// The audit of the words: violations per rule over the files audited, then
// every file's verdicts.
juce::String auditSummary(const std::vector<Result>& results)
{
    std::vector<int> total(lt::audit::kNumRules, 0), files(lt::audit::kNumRules, 0);
    int audited = 0, clean = 0;
    for (const auto& r : results)
    {
        if (!r.audited)
            continue;
        ++audited;
        clean += r.violations.empty() ? 1 : 0;
        const auto n = lt::audit::countByRule(r.violations);
        for (int k = 0; k < lt::audit::kNumRules; ++k)
        {
            total[static_cast<size_t>(k)] += n[static_cast<size_t>(k)];
            files[static_cast<size_t>(k)] += n[static_cast<size_t>(k)] > 0 ? 1 : 0;
        }
    }
    juce::String s;
    s << "audit of the words\tfiles\t" << audited << "\twithout violations\t" << clean << "\n";
    s << "  rule\tviolations\tfiles\n";
    for (int k = 0; k < lt::audit::kNumRules; ++k)
        s << "  " << lt::audit::kRules[k].id << "\t" << total[static_cast<size_t>(k)] << "\t"
          << files[static_cast<size_t>(k)] << "\n";
    s << "verdicts per file\n";
    for (const auto& r : results)
    {
        if (!r.audited)
            continue;
        s << "audit " << r.file << ": " << static_cast<int>(r.violations.size()) << "\n";
        for (const auto& v : r.violations)
            s << "  " << lt::audit::kRules[static_cast<int>(v.rule)].id << " | " << v.where << " | " << v.what << "\n";
    }
    return s;
}

juce::String summaryOf(const std::vector<Result>& results, const Options& o)
{
    int judged = 0, pulsed = 0, contradicting = 0, contradictions = 0, gainedFiles = 0;
    std::map<juce::String, int> problems, issues, findings, kinds, gained;
    std::map<int, int> closest, picked;
    std::vector<float> tempos, pulses;
    for (const auto& r : results)
    {
        if (!r.ok)
            continue;
        ++judged;
        for (const auto& k : r.problems)
            ++problems[k];
        for (const auto& k : r.issues)
            ++issues[k];
        for (const auto& k : r.findings)
            ++findings[k];
        ++closest[r.closest];
        ++picked[r.picked];
        if (r.a.kickValid)
        {
            ++pulsed;
            tempos.push_back(r.a.tempo);
            pulses.push_back(r.pulse);
        }
        if (!r.contradictions.empty())
            ++contradicting;
        contradictions += static_cast<int>(r.contradictions.size());
        std::set<juce::String> seen;
        for (const auto& c : r.contradictions)
        {
            if (c.startsWith("master gained "))
                continue;
            if (seen.insert(c).second)
                ++kinds[c];
        }
        if (!r.gained.empty())
            ++gainedFiles;
        for (const auto& g : r.gained)
            ++gained[g];
    }

    juce::String s;
    s << "files\t" << static_cast<int>(results.size()) << "\tjudged\t" << judged << "\n";
    const auto shares = [&](const char* title, const std::map<juce::String, int>& m)
    {
        std::vector<std::pair<int, juce::String>> v;
        for (const auto& [k, n] : m)
            v.push_back({ n, k });
        std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.first > y.first || (x.first == y.first && x.second < y.second); });
        s << title << "\n";
        for (const auto& [n, k] : v)
            s << "  " << k << "\t" << n << "\t" << percentText(n, judged) << (n * 2 > judged ? "\tOVER HALF" : "")
              << "\n";
    };
    shares("problems (share of files)", problems);
    shares("issues", issues);
    shares("findings", findings);
    s << "closest genre\n";
    for (const auto& [g, n] : closest)
        s << "  " << genreName(g) << "\t" << n << "\t" << percentText(n, judged) << "\n";
    s << "picked genre\n";
    for (const auto& [g, n] : picked)
        s << "  " << genreName(g) << "\t" << n << "\t" << percentText(n, judged) << (n * 2 > judged ? "\tOVER HALF" : "")
          << "\n";
    s << "pulsed (steady kick found)\t" << pulsed << "\t" << percentText(pulsed, judged) << "\n";
    if (!tempos.empty())
    {
        std::sort(tempos.begin(), tempos.end());
        std::sort(pulses.begin(), pulses.end());
        const auto at = [](const std::vector<float>& v, double p) { return v[static_cast<size_t>(p * (v.size() - 1))]; };
        s << "tempo of the pulsed (P10 P50 P90)\t" << juce::String(at(tempos, 0.1), 1) << "\t"
          << juce::String(at(tempos, 0.5), 1) << "\t" << juce::String(at(tempos, 0.9), 1) << "\n";
        s << "pulse strength, kicks per loud beat (P10 P50 P90)\t" << juce::String(at(pulses, 0.1), 2) << "\t"
          << juce::String(at(pulses, 0.5), 2) << "\t" << juce::String(at(pulses, 0.9), 2) << "\n";
    }
    s << "contradictions\t" << contradictions << "\ton files\t" << contradicting << "\n";
    shares("contradictions in one report (files)", kinds);
    if (o.verify)
    {
        s << "masters that gained a problem\t" << gainedFiles << "\n";
        shares("problems gained by the master", gained);
        s << auditSummary(results);
    }
    return s;
}

bool parse(int argc, char** argv, Options& o)
{
    bool haveDir = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        const bool hasValue = i + 1 < argc;
        const auto file = [&](const juce::String& s) { return juce::File::getCurrentWorkingDirectory().getChildFile(s); };
        if (arg == "--verify")
            o.verify = true;
        else if (arg == "--lossy")
            o.lossy = true;
        else if (arg == "--out" && hasValue)
            o.out = file(juce::String::fromUTF8(argv[++i]));
        else if (arg == "--reports" && hasValue)
            o.reports = file(juce::String::fromUTF8(argv[++i]));
        else if (arg == "--measures" && hasValue)
            o.measures = file(juce::String::fromUTF8(argv[++i]));
        else if (arg == "--summary" && hasValue)
            o.summary = file(juce::String::fromUTF8(argv[++i]));
        else if (arg == "--threads" && hasValue)
            o.threads = std::clamp(juce::String(argv[++i]).getIntValue(), 1, 64);
        else if (arg == "--limit" && hasValue)
            o.limit = std::max(juce::String(argv[++i]).getIntValue(), 0);
        else if (arg == "--seconds" && hasValue)
            o.seconds = std::clamp(juce::String(argv[++i]).getDoubleValue(), 3.0, 3600.0);
        else if (arg == "--timeout" && hasValue)
            o.timeout = std::clamp(juce::String(argv[++i]).getDoubleValue(), 10.0, 86400.0);
        else if (arg == "--target" && hasValue)
        {
            o.hasTarget = true;
            o.target = std::clamp(juce::String(argv[++i]).getFloatValue(), -24.0f, -5.0f);
        }
        else if (arg == "--style" && hasValue)
        {
            const juce::String name = juce::String::fromUTF8(argv[++i]);
            o.style = -1;
            for (int k = 0; k < lt::kNumStyles; ++k)
                if (name.equalsIgnoreCase(lt::kStyleNames[k]))
                    o.style = k;
            if (o.style < 0)
            {
                std::fprintf(stderr, "lt_survey: unknown style %s\n", name.toRawUTF8());
                return false;
            }
        }
        else if (arg == "--genre" && hasValue)
        {
            const juce::String name = juce::String::fromUTF8(argv[++i]);
            o.genre = -1;
            for (int g = 0; g < lt::kNumGenres; ++g)
                if (name.equalsIgnoreCase(lt::kGenreNames[g]))
                    o.genre = g;
            if (o.genre < 0)
            {
                std::fprintf(stderr, "lt_survey: unknown genre %s\n", name.toRawUTF8());
                return false;
            }
        }
        else if (!arg.startsWith("--") && !haveDir)
        {
            o.dir = file(arg);
            haveDir = true;
        }
        else
            return false;
    }
    return haveDir;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!o.dir.isDirectory())
    {
        std::fprintf(stderr, "lt_survey: %s is not a folder\n", o.dir.getFullPathName().toRawUTF8());
        return 2;
    }

    if (o.reports != juce::File() && !o.reports.createDirectory())
    {
        std::fprintf(stderr, "lt_survey: could not make %s\n", o.reports.getFullPathName().toRawUTF8());
        return 2;
    }

    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator(o.dir, true, "*", juce::File::findFiles))
        if (lt::isAudioFile(entry.getFile()))
            files.push_back(entry.getFile());
    std::sort(files.begin(), files.end(),
              [](const juce::File& x, const juce::File& y) { return x.getFullPathName() < y.getFullPathName(); });
    if (o.limit > 0 && static_cast<int>(files.size()) > o.limit)
        files.resize(static_cast<size_t>(o.limit));

    std::vector<Result> results(files.size());
    if (o.verify)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        surveyInAssistant(files, o, results);
    }
    else
    {
        std::atomic<size_t> next { 0 };
        std::mutex printLock;
        const auto work = [&]
        {
            for (size_t i = next++; i < files.size(); i = next++)
            {
                results[i] = surveyOne(files[i], o);
                const std::lock_guard<std::mutex> lock(printLock);
                std::fprintf(stderr, "%s %s\n", results[i].ok ? "judged" : "failed", results[i].file.toRawUTF8());
            }
        };
        std::vector<std::thread> pool;
        const int n = std::min(o.threads, std::max(static_cast<int>(files.size()), 1));
        for (int t = 0; t < n; ++t)
            pool.emplace_back(work);
        for (auto& t : pool)
            t.join();
    }

    juce::String table = juce::String(kHeader) + "\n";
    for (const auto& r : results)
        table << line(r) << "\n";
    const juce::String summary = summaryOf(results, o);
    if (o.out != juce::File())
    {
        if (!o.out.replaceWithText(table))
            std::fprintf(stderr, "lt_survey: could not write %s\n", o.out.getFullPathName().toRawUTF8());
    }
    else
        std::fputs(table.toRawUTF8(), stdout);
    if (o.measures != juce::File() && !o.measures.replaceWithText(measuresOf(results)))
        std::fprintf(stderr, "lt_survey: could not write %s\n", o.measures.getFullPathName().toRawUTF8());
    if (o.summary != juce::File())
    {
        if (!o.summary.replaceWithText(summary))
            std::fprintf(stderr, "lt_survey: could not write %s\n", o.summary.getFullPathName().toRawUTF8());
    }
    else
        std::fputs(summary.toRawUTF8(), o.out != juce::File() ? stdout : stderr);

    const bool allRead = std::all_of(results.begin(), results.end(), [](const Result& r) { return r.ok; });
    return allRead ? 0 : 1;
}
