#include "solver/Solve.h"

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "analysis/Probes.h"
#include "params/ParamIo.h"
#include "solver/Excerpt.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "solver/Sections.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"

#include <cstdio>
#include <cstdlib>

namespace lt
{

bool profOn = std::getenv("LT_PROFILE") != nullptr;

namespace
{
// Writes one timing line per stage when profiling is on. Each solve keeps its
// own clock, so two instances solving at once do not disturb each other.
struct StageClock
{
    double t0 = juce::Time::getMillisecondCounterHiRes();

    void mark(const char* stage)
    {
        if (!profOn)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        std::fprintf(stderr, "  [%6.0f ms] %s\n", now - t0, stage);
        std::fflush(stderr);
        t0 = now;
    }
};

} // namespace

juce::String findingLine(const Finding& f)
{
    juce::String text = f.title + ": " + f.did + "." + (f.why.isNotEmpty() ? " " + f.why : juce::String());
    // The figures say what they measure, and of which span when it is not
    // the one the reason quotes.
    const bool ringSpans = f.kind == Kind::ring && (!(f.after > 0.0f) || !figuresOfLoudestPart(f));
    if (f.hasBefore && f.hasAfter && ringSpans)
    {
        // A ring the detection does not pick out has no height to print, and
        // a first figure of the whole mix is not the loudest part's: the note
        // names the span of each figure.
        if (figuresOfLoudestPart(f))
            text << " " << figureLabel(f) << " on the loudest part: " << fmt1(f.before) << " " << f.unit
                 << " before the chain; after it the detection no longer picks the ring out there.";
        else if (f.after > 0.0f)
            text << " " << figureLabel(f) << ": " << fmt1(f.before) << " " << f.unit << " on the whole mix, "
                 << fmt1(f.after) << " " << f.unit << " on the loudest part after the chain.";
        else
            text << " " << figureLabel(f) << ": " << fmt1(f.before) << " " << f.unit
                 << " on the whole mix; the loudest part after the chain does not show the ring.";
    }
    else if (f.hasBefore && f.hasAfter)
        text << " " << figureLabel(f) << (figuresOfLoudestPart(f) ? " on the loudest part: " : ": ")
             << figureNumber(f, f.before) << " -> " << figureText(f, f.after) << ".";
    return text;
}

//==============================================================================
detail::SolverWork& detail::solverWork() noexcept
{
    static SolverWork work;
    return work;
}

juce::String toneRefOf(const SolveSettings& s)
{
    if (s.useRef && s.hasRef)
        return "the reference";
    const FigureSource tone = tonalSource(s.genre);
    juce::String ref = tone.released ? "the " + tone.name() + " median" : tone.words();
    // A style or recipe that tilts the tone target: the figures are read
    // against that shape, not the genre's alone, and say so (the same mix
    // reads differently under another style).
    if (s.style >= 1 && s.style < kNumStyles)
        ref << " as the " << kStyleNames[s.style] << " style shapes it";
    else if ((s.recipes & Recipe::warmth) != 0)
        ref << " as the warmth recipe shapes it";
    return ref;
}

Finding Ctx::make(Kind kind, int mod, const juce::String& title, int slot) const
{
    Finding f;
    f.kind = kind;
    f.mod = mod;
    f.title = title;
    f.slot = slot;
    f.amount = kind == Kind::ring ? settings->ringAmountOf(slot) : settings->amountOf(kind);
    f.params = paramsOf(kind, slot);
    return f;
}

juce::String Ctx::styleWhy() const
{
    juce::String s = "Style: " + juce::String(kStyleNames[std::clamp(settings->style, 0, kNumStyles - 1)]);
    if (settings->recipes != 0)
        s << "; recipes: " << recipeList(settings->recipes);
    return s + ".";
}

//==============================================================================
Plan solve(const Analysis& analysis, const Capture* source, const SolveSettings& settings,
           const std::atomic<bool>* cancel, int threads)
{
    if (!analysis.valid)
        return genericPlan(settings);

    const auto stopped = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };
    const auto stoppedPlan = [] {
        Plan p;
        p.cancelled = true;
        return p;
    };
    if (stopped())
        return stoppedPlan();

    StageClock clock;
    Plan plan;
    const int g = clampGenre(settings.genre);
    Analysis work = analysis;

    Capture excerpt;
    // Channels of different lengths cannot be rendered; such a source counts
    // as none rather than being read past its end.
    const bool hasAudio = source != nullptr && !source->left.empty() && source->left.size() == source->right.size();
    if (hasAudio)
    {
        excerpt = excerptOf(*source, analysis);
        if (excerpt.left.size() < source->left.size())
        {
            excerpt.tempo = analysis.tempo;
            work = analyse(excerpt, false, [&stopped](float) { return !stopped(); });
            if (!work.valid)
                work = analysis;
        }
    }

    Ctx ctx;
    ctx.full = &analysis;
    ctx.work = &work;
    ctx.excerpt = hasAudio ? &excerpt : nullptr;
    // Figures measured on a part of the track say so wherever they are
    // printed, whatever the whole mix's figure beside them reads.
    ctx.excerptIsPart = hasAudio && excerpt.left.size() < source->left.size();
    ctx.settings = &settings;
    ctx.profile = &kProfiles[g];
    ctx.plan = &plan;
    ctx.toneRef = toneRefOf(settings);
    ctx.cancel = cancel;
    ctx.threads = threads > 0 ? threads : usableThreads();
    ctx.renders.cancel = cancel;
    ctx.renders.threads = ctx.threads;

    plan.listened = true;
    plan.fitted = settings.fitted;
    plan.hadAudio = hasAudio;
    plan.targetLine = juce::String(kGenreNames[g]) + " / "
                      + kStyleNames[std::clamp(settings.style, 0, kNumStyles - 1)] + " / "
                      + fmt1(settings.targetLufs) + " LUFS";
    plan.planInLufs = work.integrated;

    AllP& p = plan.params;
    p.on[2] = settings.fitted ? settings.params.on[2] : settings.sculptorOn;
    p.sc = settings.fitted ? settings.params.sc : settings.sculptor;
    p.scCurve = settings.sculptorTail;

    if (settings.fitted)
        plan.notes.push_back({ -1,
                               "Fitted " + settings.basisName
                                   + " to this track: its modules, order and character are kept; EQ corrections, "
                                     "thresholds and gain are solved here"
                                   + (settings.amKnown ? ", aiming for the amounts it was working at." : "."),
                               false });
    else if ((settings.recipes & 0xFFu) != 0)
        plan.notes.push_back({ -1, "Recipes: " + recipeList(settings.recipes) + ".", false });
    clock.mark("excerpt");
    if (stopped())
        return stoppedPlan();

    repairStage(ctx);
    clampToRows(p);
    clock.mark("repair");
    if (stopped())
        return stoppedPlan();

    measureRepairDelta(ctx);
    solveEq(ctx);
    clampToRows(p);
    clock.mark("eq");
    if (stopped())
        return stoppedPlan();

    stereoStage(ctx);
    clampToRows(p);
    clock.mark("stereo");
    if (stopped())
        return stoppedPlan();

    SolveLocals locals;
    const ChainAudio none;
    locals.pre = ctx.excerpt != nullptr ? &ctx.renders.through(excerpt, p, 3, analysis.sampleRate) : &none;
    clock.mark("render to mb");
    if (stopped())
        return stoppedPlan();

    solveMultiband(ctx, locals.pre->left, locals.pre->right);
    clampToRows(p);
    clock.mark("multiband");
    if (stopped())
        return stoppedPlan();

    colourStage(ctx);
    clampToRows(p);
    locals.clipBase = clipperBase(ctx);
    locals.clipAmount = locals.clipBase * settings.amountOf(Kind::peaks);
    solveClipper(ctx, *locals.pre, locals.clipAmount, {});
    clampToRows(p);
    clock.mark("clipper");
    if (stopped())
        return stoppedPlan();

    limiterCharacter(p.li, *ctx.profile, settings);
    p.on[7] = settings.fitted ? settings.params.on[7] : true;
    clampToRows(p);

    loudnessStage(ctx, locals);
    clampToRows(p);
    clock.mark("loudness");
    // The stages' renders run on several threads and are freed there: what
    // the allocator keeps of them is handed back before the next stage takes
    // its own, so that a solve after the self-check's change peaks no higher
    // than the first.
    handBackFreedMemory();
    if (stopped())
        return stoppedPlan();

    // The output's figures with other work beside them on the solve's
    // threads (on one thread, one after the other: what the other measures,
    // the credit the glue is judged by, is read next on any number).
    const auto measureOutputBeside = [&](const std::function<void()>& other) {
        runOnThreads(ctx.threads, 2, [&](int task) {
            if (task == 0)
                measureOutput(ctx, locals);
            else
                other();
        });
    };
    if (ctx.excerpt != nullptr)
    {
        // The output's figures, beside the renders the check of each move
        // reads (neither needs the other).
        measureOutputBeside([&] { renderWithout(ctx, locals); });
        clock.mark("render + analyse out");
        handBackFreedMemory();
        if (stopped())
            return stoppedPlan();
        // The style's glue and colour, judged by what the credit just measured
        // them doing to the tone: eased or left out, the plan is measured again.
        const bool glueMoved = glueAgainstTheTone(ctx);
        if (colourAgainstTheTone(ctx) || glueMoved)
        {
            clampToRows(p);
            letGoOfMeasures(locals);
            if (p.on[7])
                loudnessStage(ctx, locals, true);
            measureOutputBeside([&] { renderWithout(ctx, locals); });
            if (stopped())
                return stoppedPlan();
        }
        halvingCheck(
            ctx,
            [&] {
                if (stopped())
                    return;
                letGoOfMeasures(locals);
                if (p.on[7])
                    loudnessStage(ctx, locals, true);
                // The credit of the plan as it now stands beside its
                // measurement (neither needs the other): kept below when the
                // check changes nothing more.
                measureOutputBeside([&] { measureCredit(ctx, locals); });
            },
            [&](std::vector<float>& without) {
                if (!stopped())
                    measureWithout(ctx, locals, without);
            });
        // The credit of the plan as it stands, measured again when the check changed it.
        AllP q = p;
        q.on[8] = false;
        if (!locals.creditLevelsKnown || !sameModules(q, locals.creditParams, 0, 8))
            measureCredit(ctx, locals);
    }
    clampToRows(p);
    clock.mark("halving");
    handBackFreedMemory();
    if (stopped())
        return stoppedPlan();
    if (ctx.excerpt != nullptr)
    {
        std::vector<float> afterJudged;
        for (const auto& f : plan.findings)
            afterJudged.push_back(f.after);
        measureFigureCredit(ctx, locals);
        clock.mark("figure credit");
        handBackFreedMemory();
        if (stopped())
            return stoppedPlan();
        // Every module earns its place on every figure; a change measures
        // the plan again, its credits with it.
        modulesEarnTheirPlace(ctx, locals, [&] {
            if (stopped())
                return;
            clampToRows(p);
            letGoOfMeasures(locals);
            if (p.on[7])
                loudnessStage(ctx, locals, true);
            measureOutputBeside([&] { measureCredit(ctx, locals); });
            if (!stopped())
                measureFigureCredit(ctx, locals);
        });
        clampToRows(p);
        keptMovesSayWhy(plan, afterJudged);
        clock.mark("modules");
        if (stopped())
            return stoppedPlan();
    }

    auto& notes = plan.notes;
    notes.push_back({ 8,
                      "Export 24-bit with DITHER off. For a 16-bit file, switch DITHER on here (16-bit) and leave "
                      "your DAW's export dither off, so the file is dithered once.",
                      false });
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [](const Note& n) { return n.mod >= 0 && n.mod <= 7 && !n.loud; }),
                notes.end());
    std::vector<Note> lines;
    for (const auto& f : plan.findings)
        if (f.kind != Kind::loudness)
            lines.push_back({ f.mod, findingLine(f), false });
    notes.insert(notes.begin(), lines.begin(), lines.end());
    if (p.on[7])
        loudnessNotes(notes, p.li, locals.gain, settings, work.integrated);

    explainModules(ctx);
    return plan;
}

} // namespace lt
