// The twelve problem kinds on hand-made records: when each fires, its texts
// for every variant and context, its scores and the Sculptor values of its fix.

#include "explain/Problems.h"
#include "support/FinderRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lt;
using lt::test::FinderRig;

namespace
{
using KindFn = void (*)(finder::Finder&);

// The rig's seconds 12..19 (inside the drop): one part of the sound in the
// given bands 10 dB over the rest.
void raise(FinderRig& rig, int part, int loBand, int hiBand, int from = 12, int to = 20)
{
    // The end second is left out and the last band is included, so the defaults cover the eight
    // seconds 12 to 19. That matches FinderRig::fill(series, 12, 20, ...), and the cases that use
    // both rely on the raised sound and the run covering the same seconds. The value is written as
    // an absolute -30 dB, so two parts raised in the same band are equally loud there.
    for (int t = from; t < to; ++t)
        for (int b = loBand; b <= hiBand; ++b)
            rig.insight.seconds[static_cast<size_t>(t)].bandLevels[part][b] = -30.0f;
}

// Gives null for an empty report and also for one with several problems, so a caller that asserts
// non-null rejects a kind that reports twice as well as one that stays silent. The pointer leads
// into the vector of the report passed in: callers keep that report in a named local for as long
// as they read the problem.
const Problem* only(const ProblemReport& r)
{
    return r.problems.size() == 1 ? &r.problems[0] : nullptr;
}

// The range as quoted for the metrics that are a problem when they are too high. It has no space
// before it and no full stop after it: the text in front has to end in a space, and the text
// behind has to bring its own punctuation.
const char* const kHighAgainst = "(released Deep House (59 tracks): typical 0.0 to 3.0, median 1.0)";
// The counterpart for metrics that are a problem when they are too low, such as the kick over the
// bass or the peaks over the level. Cases with it use values under the 6.0 that opens the range,
// -1.0 or 5.0 for instance.
const char* const kLowAgainst = "(released Deep House (59 tracks): typical 6.0 to 12.0, median 9.0)";

// Puts an evidence sentence together from the text before the range, the range and the text after
// it. The first piece becomes a juce::String before anything is added, because two plain character
// pointers cannot be joined with a plus.
juce::String with(const char* a, const char* b = "", const char* c = "")
{
    // Evaluated from the left, so both additions have a juce::String on their left side. The empty
    // defaults add nothing, which lets a caller leave out the later pieces.
    return juce::String(a) + b + c;
}
} // namespace

//==============================================================================
// One fixture that fires and one just inside, for the tests that decide
// whether each kind is there.
TEST(ProblemKinds, FireAndJustInside)
{
    // The setup is a std::function because many cases use closures that carry a metric number, a
    // value or a length. A plain function pointer, which is enough for the finder itself, could
    // not hold those.
    struct Case
    {
        const char* name;
        KindFn kind;
        std::function<void(FinderRig&)> setup;
        bool fires;
    };
    // Sets one metric and leaves the per-second series alone, so a case built with it shows what
    // the whole-track figure does by itself. The closure copies m and v, as it is called long
    // after this call has returned.
    const auto metric = [](int m, float v) { return [m, v](FinderRig& r) { r.insight.metric[m] = v; }; };
    // Gives region 4 the same correlation for a number of seconds from 0:12 on. The seconds follow
    // each other without a gap, so the length passed in is also the length of the stretch: 10
    // gives seconds 12 to 21, a quarter of the 40 loud ones.
    const auto cancelling = [](int seconds, float correlation) {
        return [=](FinderRig& r) {
            for (int t = 12; t < 12 + seconds; ++t)
                r.insight.seconds[static_cast<size_t>(t)].centreShare[4] = correlation;
        };
    };
    // Sets a metric and flags a stretch of the matching series. The table passes metric values
    // inside the watch edge (2 for mud against an edge of 3, 1 for the kick against 0), so the
    // length of the stretch alone decides whether the kind fires. The series comes as a pointer to
    // member, which lets one helper serve the series of different kinds.
    const auto runs = [](std::vector<float> FinderRig::*series, int m, float v, int seconds) {
        return [=](FinderRig& r) {
            r.insight.metric[m] = v;
            FinderRig::fill(r.*series, 12, 12 + seconds, 1.0f);
        };
    };
    // Most limits are held from both sides. Mud fires at 6 s of runs and not at 5, the kick at 10
    // of 40 and not at 9, the lead at 12 and not at 11, harsh at 5 and not at 4, squashed at 8 and
    // not at 7. The watch edge itself still counts as inside: 3.0 is quiet where 3.01 fires. Bass
    // boom differs from these kinds, as 20 s of runs do not raise it while its metric is inside.
    const Case cases[] = {
        { "mud from its runs alone, 6 s", finder::findMud, runs(&FinderRig::mudSeries, InsightMetric::mud, 2, 6), true },
        { "mud runs of 5 s", finder::findMud, runs(&FinderRig::mudSeries, InsightMetric::mud, 2, 5), false },
        { "mud beyond its watch edge", finder::findMud, metric(InsightMetric::mud, 3.01f), true },
        { "mud at its watch edge", finder::findMud, metric(InsightMetric::mud, 3.0f), false },
        { "bass boom beyond", finder::findBassBoom, metric(InsightMetric::bassBoom, 4), true },
        { "bass boom runs, metric inside", finder::findBassBoom,
          runs(&FinderRig::boomSeries, InsightMetric::bassBoom, 2, 20), false },
        { "kick from runs of 0.25 H", finder::findKickBuried,
          runs(&FinderRig::kickSeries, InsightMetric::kickOverBass, 1, 10), true },
        { "kick runs of 9 s", finder::findKickBuried, runs(&FinderRig::kickSeries, InsightMetric::kickOverBass, 1, 9),
          false },
        { "kick below its watch edge", finder::findKickBuried, metric(InsightMetric::kickOverBass, -0.01f), true },
        { "lead from runs of 0.3 H", finder::findLeadMasked,
          runs(&FinderRig::leadSeries, InsightMetric::leadOverRest, 1, 12), true },
        { "lead runs of 11 s", finder::findLeadMasked, runs(&FinderRig::leadSeries, InsightMetric::leadOverRest, 1, 11),
          false },
        { "harsh from runs of 5 s", finder::findHarsh, runs(&FinderRig::presenceSeries, InsightMetric::presenceLoud, 2, 5),
          true },
        { "harsh runs of 4 s", finder::findHarsh, runs(&FinderRig::presenceSeries, InsightMetric::presenceLoud, 2, 4),
          false },
        { "sharp hits beyond", finder::findSharpHits, metric(InsightMetric::spikeMid, 3.01f), true },
        { "sharp hits at the edge", finder::findSharpHits, metric(InsightMetric::spikeHigh, 3.0f), false },
        { "squashed from runs of 8 s", finder::findSquashed,
          runs(&FinderRig::squashSeries, InsightMetric::peakOverLevel, 7, 8), true },
        { "squashed runs of 7 s", finder::findSquashed, runs(&FinderRig::squashSeries, InsightMetric::peakOverLevel, 7, 7),
          false },
        { "loud parts differ", finder::findLoudPartsDiffer, metric(InsightMetric::loudSpread, 4), true },
        { "loud parts differ, not measured", finder::findLoudPartsDiffer,
          [](FinderRig& r) {
              // 40 is ten times the value that fires in the case above, so nothing but the
              // measured flag can keep this one quiet. A value near the edge would not tell the
              // two reasons apart.
              r.insight.metric[InsightMetric::loudSpread] = 40;
              r.insight.measured[InsightMetric::loudSpread] = false;
          },
          false },
        { "target 0.5 LU away", finder::findTargetOutOfReach,
          [](FinderRig& r) {
              // Landing at -9.5 for a target of -9.0 leaves a gap of 0.5 LU, which is already
              // enough to be named. The next case keeps the landing and moves the target to leave
              // 0.3 LU, which is not.
              r.plan.heldBack = true;
              r.plan.landedLufs = -9.5f;
              r.plan.targetLufs = -9.0f;
          },
          true },
        { "target 0.3 LU away", finder::findTargetOutOfReach,
          [](FinderRig& r) {
              r.plan.heldBack = true;
              r.plan.landedLufs = -9.5f;
              r.plan.targetLufs = -9.2f;
          },
          false },
        { "target not held back", finder::findTargetOutOfReach,
          [](FinderRig& r) {
              // The gap is 4 LU here, far more than the 0.5 that is enough above, but heldBack is
              // not set. A master that ends under its target for another reason is not reported as
              // held back by quality.
              r.plan.landedLufs = -12.0f;
              r.plan.targetLufs = -8.0f;
          },
          false },
        { "no plan", finder::findTargetOutOfReach,
          [](FinderRig& r) {
              // The same wide gap with heldBack set, so the missing plan is the one thing left to
              // silence the kind. The plan's fields are filled in on purpose: they must not be
              // used when the rig runs without a plan.
              r.plan.heldBack = true;
              r.plan.landedLufs = -12.0f;
              r.plan.targetLufs = -8.0f;
              r.withPlan = false;
          },
          false },
        // A region out of phase: cancelling in a quarter of the loud parts
        // (10 of the rig's 40 loud seconds) is named, in 9 of them not.
        { "cancelling in 10 s of 40, correlation inside", finder::findPhase, cancelling(10, -0.4f), true },
        { "cancelling in 9 s of 40", finder::findPhase, cancelling(9, -0.4f), false },
        { "under zero but not cancelling, 20 s", finder::findPhase, cancelling(20, -0.29f), false },
        { "correlation beyond", finder::findPhase, metric(InsightMetric::correlationLow, 0.19f), true },
        { "side held", finder::findSideHeld, metric(InsightMetric::sideOverCentre, 4), true },
        { "side held, not measured", finder::findSideHeld,
          [](FinderRig& r) {
              // As with the loud parts, the value lies far outside (4 is enough to fire), which
              // leaves the measured flag as the reason for the empty report.
              r.insight.metric[InsightMetric::sideOverCentre] = 40;
              r.insight.measured[InsightMetric::sideOverCentre] = false;
          },
          false },
    };
    // Every case runs to its end even when an earlier one fails, because the check is an EXPECT
    // and the case name is printed with it.
    for (const auto& c : cases)
    {
        // A new rig for each case, so a metric, a series or a plan set by one case cannot leak
        // into the next one.
        FinderRig rig;
        rig.insight.metric[InsightMetric::peakOverLevel] = 9.0f; // inside the squash edge
        // 0.5 lies above the correlation edge, as 0.19 fires in the table. With it in place the
        // cancelling cases are decided by the seconds of region 4 and not by the whole-track
        // correlation.
        rig.insight.metric[InsightMetric::correlationLow] = 0.5f;
        // The setup has to come after the two defaults above: the case for a correlation of 0.19
        // and the squashed cases at 7 write the same metrics and must win over them.
        c.setup(rig);
        const ProblemReport r = rig.run(c.kind);
        // The exact number is compared, so a kind that reports the same trouble twice fails here
        // too.
        EXPECT_EQ(r.problems.size(), c.fires ? 1u : 0u) << c.name;
    }
}

//==============================================================================
// Every text of each kind and variant.
TEST(ProblemKinds, GoldenTexts)
{
    struct Texts
    {
        // The cases fill these by position, and as all seven have the same type the compiler does
        // not notice two texts that changed places. Keep the order title, where, evidence, why,
        // fix, module line, action. An empty action stands for a problem without a button text.
        juce::String title, where, evidence, why, fix, moduleLine, action;
    };
    struct Case
    {
        const char* name;
        KindFn kind;
        std::function<void(FinderRig&)> setup;
        Texts texts;
    };
    // The reason given for mud in context 0. Contexts 1 and 2 have sentences of their own, written
    // out in their cases, so a change to this text should leave those two alone.
    const juce::String mudWhyBoth = "It blurs the kick and bass on a big system and sounds boxy on headphones.";
    const juce::String kickWhy = "The kick is what a club system and the dancers lock to; when the bass fills its band "
                                 "the groove goes soft and the limiter cannot tell them apart.";
    const juce::String kickModule =
        "SCULPTOR's KICK focus lifts the kick's band on each hit and dips the build-up just after it.";
    const juce::String leadWhy = "The lead or vocal carries the track; when it is masked listeners turn the whole "
                                 "track up to hear it, and on streaming that only makes it quieter.";
    const juce::String leadModule =
        "SCULPTOR's LEAD focus lifts the centre in that band while the lead plays and dips the side under it.";
    // Expected in context 2 and also in context 0, in spite of the name. For harsh sound the club
    // case is the one with a different reason.
    const juce::String harshPhones = "2-5 kHz is where hearing is most sensitive: on headphones and phones it is the "
                                     "first thing that tires the ear.";
    const juce::String sharpWhy = "Sharp, short hits read as harsh and brittle long before the average balance looks "
                                  "bright, and they cost the limiter peaks.";
    const juce::String sharpModule =
        "SCULPTOR in CUT mode, on hits only, softens just those frames; the air between them stays.";
    const juce::String squashWhy = "A master gets its loudness by taking peaks down; a mix that arrives without them "
                                   "can only get denser and flatter, and the drums lose their snap.";
    // The squashed cases share the reason, this fix and the module line below, whether the drop or
    // the whole track is dense. Between those cases the title, the place and the evidence change.
    const juce::String squashFix = "Take the limiter or clipper off the mix bus (or the drum group) and ease the "
                                   "compression in those parts, then export again.";
    const juce::String squashModule = "Nothing in the master gives peaks back. Keep HOLD QUALITY on so the loudness "
                                      "stops where this mix allows.";
    const juce::String spreadWhy = "The limiter is set for the loudest part: a quieter drop then sounds weaker than "
                                   "the first, and a louder one gets squashed.";
    const juce::String spreadFix = "Level the drops against each other before export (the group faders or a gain "
                                   "automation), unless the difference is on purpose.";
    const juce::String spreadModule = "The master treats the whole track with one setting, so it keeps this difference.";
    // Both forms of the phase problem, a region that cancels and a low correlation overall, give
    // the same advice and the same module line. What sets them apart is the title, the place, the
    // evidence and the reason.
    const juce::String phaseFix = "Find the widener, chorus, Haas delay or stereo reverb active in those moments and "
                                  "narrow it or flip one side's phase; check with MONO.";
    const juce::String phaseModule =
        "STEREO can narrow that region, but it narrows everything in it; the mix is the place for this.";
    const juce::String sideWhy = "In mono (club PAs, phones, many speakers) the side vanishes: the pads and chords drop "
                                 "away and the mix sounds empty.";
    const juce::String sideFix = "Put some of the pads and chords back in the centre (less widening, a mono layer "
                                 "underneath), and keep reverbs a little narrower.";
    const juce::String sideModule = "SCULPTOR's PADS focus is the opposite move; STEREO's MID WIDTH under 100 % brings "
                                    "the side down evenly.";

    // Texts are compared in full, so a changed word, space or digit in a finder fails here and
    // both sides have to be changed together. The order of the three numbers passed to shares()
    // can be read from the expected percentages: held centre, held side, hits.
    const Case cases[] = {
        { "mud in the drop from the held side", finder::findMud,
          [](FinderRig& r) {
              // The side is raised in bands 11 to 14 and the centre in band 13 alone, so band 13
              // has two raised parts and comes out worst: 400 Hz. The ranges in the texts follow
              // from it: the cut of 315-500 Hz lies around it, and the module's 200-800 Hz is an
              // octave to each side. The side grows in four bands against one for the centre, so
              // the evidence adds what grows where it gets muddy.
              r.insight.metric[InsightMetric::mud] = 4.0f;
              FinderRig::fill(r.mudSeries, 12, 20, 1.0f);
              raise(r, sideHeldPart, 11, 14);
              raise(r, centreHeldPart, 13, 13);
              r.shares(0.3f, 0.6f, 0.1f);
          },
          { "Mud in the drop", "the drop (0:12-0:20)",
            with("Held sound at 200-500 Hz sits +4.0 dB against the mix's 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ", worst around 400 Hz. Most of it comes from pads, chords and reverbs in the side (60 % of the low "
                 "mids is held side, and that is what grows where it gets muddy)."),
            mudWhyBoth,
            "Cut 315-500 Hz by 2-3 dB on the pads and the reverb returns, or high-pass them at 150-200 Hz.",
            "SCULPTOR can hold 200-800 Hz at Deep House's balance only while it piles up, the drum hits untouched.",
            "SCULPT THE MUD" } },
        { "muddy low mids from the held centre, club", finder::findMud,
          [](FinderRig& r) {
              // No seconds are flagged, so the place falls back to "most of the track" and the
              // worst band is 250 Hz, which gives 125-500 Hz for the module. A share of 50 % is
              // worded as "the largest part"; the cases with 60 and 70 % say "most of it".
              r.insight.metric[InsightMetric::mud] = 7.0f;
              r.shares(0.5f, 0.3f, 0.2f);
              r.options.context = 1;
          },
          { "Muddy low mids", "most of the track",
            with("Held sound at 200-500 Hz sits +7.0 dB against the mix's 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ", worst around 250 Hz. The largest part of it comes from the bass's harmonics, keys or a low synth in the centre "
                 "(50 % is held centre)."),
            "On a big system low mids pile up in the room and blur the kick and bass.",
            "Dip 200-315 Hz on the bass or the keys (a broad 2 dB), or move one of them up an octave in the busy parts.",
            "SCULPTOR can hold 125-500 Hz at Deep House's balance only while it piles up, the drum hits untouched.",
            "SCULPT THE MUD" } },
        { "mud from the hits, headphones", finder::findMud,
          [](FinderRig& r) {
              // With 70 % from the hits the advice turns to the kick and snare and away from the
              // pads or the bass. Context 2 changes the reason and nothing else in the texts.
              r.insight.metric[InsightMetric::mud] = 4.0f;
              r.shares(0.2f, 0.1f, 0.7f);
              r.options.context = 2;
          },
          { "Muddy low mids", "most of the track",
            with("Held sound at 200-500 Hz sits +4.0 dB against the mix's 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ", worst around 250 Hz. Most of it comes from the kick and snare bodies (70 % comes with the hits)."),
            "On headphones and small speakers it reads as boxy and closed, and it hides the leads.",
            "Take 2-3 dB out of the kick and snare around 250 Hz (their boxy body), not out of the whole mix.",
            "SCULPTOR can hold 125-500 Hz at Deep House's balance only while it piles up, the drum hits untouched.",
            "SCULPT THE MUD" } },
        { "mud from the hits where no kick was found", finder::findMud,
          [](FinderRig& r) {
              // The same sound and context as the case before, but without a kick. The evidence
              // and the fix must then speak of drums in general, since a text naming the kick
              // would contradict an analysis that found none.
              r.insight.metric[InsightMetric::mud] = 4.0f;
              r.shares(0.2f, 0.1f, 0.7f);
              r.options.context = 2;
              r.analysis.kickValid = false;
              r.insight.measured[InsightMetric::kickOverBass] = false;
          },
          { "Muddy low mids", "most of the track",
            with("Held sound at 200-500 Hz sits +4.0 dB against the mix's 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ", worst around 250 Hz. Most of it comes from the drum bodies (70 % comes with the hits)."),
            "On headphones and small speakers it reads as boxy and closed, and it hides the leads.",
            "Take 2-3 dB out of the drums around 250 Hz (their boxy body), not out of the whole mix.",
            "SCULPTOR can hold 125-500 Hz at Deep House's balance only while it piles up, the drum hits untouched.",
            "SCULPT THE MUD" } },
        { "mud from the held side without a culprit", finder::findMud,
          [](FinderRig& r) {
              // The held side leads with 50 %, but no seconds are flagged, so nothing can be said
              // about what grows in them. The sentence ends after the share, and the fix names
              // 200-315 Hz around 250 Hz where the first case has 315-500 Hz around 400 Hz.
              r.insight.metric[InsightMetric::mud] = 4.0f;
              r.shares(0.3f, 0.5f, 0.2f);
          },
          { "Muddy low mids", "most of the track",
            with("Held sound at 200-500 Hz sits +4.0 dB against the mix's 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ", worst around 250 Hz. The largest part of it comes from pads, chords and reverbs in the side (50 % "
                 "of the low mids is held side)."),
            mudWhyBoth,
            "Cut 200-315 Hz by 2-3 dB on the pads and the reverb returns, or high-pass them at 150-200 Hz.",
            "SCULPTOR can hold 125-500 Hz at Deep House's balance only while it piles up, the drum hits untouched.",
            "SCULPT THE MUD" } },
        { "bass boom", finder::findBassBoom,
          [](FinderRig& r) {
              // The run from 12 to 16 appears as 0:12-0:16, the end being the first second after
              // it. 63 Hz is named B1 because that note, at about 61.7 Hz, is the nearest one.
              r.insight.metric[InsightMetric::bassBoom] = 4.0f;
              FinderRig::fill(r.boomSeries, 12, 16, 1.0f);
          },
          { "Bass note booms (63 Hz, around B1)", "the drop (0:12-0:16)",
            with("Notes around 63 Hz sit 4.0 dB over the typical bass note, judged by how loud they sound, not by level ",
                 kHighAgainst, "."),
            "On a club system that note jumps out of the line, and every time it plays the limiter works harder.",
            "Lower that note in the bass (velocity or a narrow 2-4 dB dynamic cut at 63 Hz on the bass track), or check "
            "the room you mixed in: untreated rooms hide it.",
            "SCULPTOR can hold the centre around 63 Hz to the track's own typical level: the loud note comes down, the "
            "others stay.",
            "EVEN OUT THE BASS" } },
        { "bass boom, headphones", finder::findBassBoom,
          [](FinderRig& r) {
              // Context 2 replaces the reason; evidence, fix, module line and action are those of
              // the case above. The place differs because no run is flagged here.
              r.insight.metric[InsightMetric::bassBoom] = 4.0f;
              r.options.context = 2;
          },
          { "Bass note booms (63 Hz, around B1)", "most of the track",
            with("Notes around 63 Hz sit 4.0 dB over the typical bass note, judged by how loud they sound, not by level ",
                 kHighAgainst, "."),
            "On earbuds it is mostly lost; on a car or club system that note jumps out and eats the limiter's headroom.",
            "Lower that note in the bass (velocity or a narrow 2-4 dB dynamic cut at 63 Hz on the bass track), or check "
            "the room you mixed in: untreated rooms hide it.",
            "SCULPTOR can hold the centre around 63 Hz to the track's own typical level: the loud note comes down, the "
            "others stay.",
            "EVEN OUT THE BASS" } },
        { "kick buried, a bass note on the kick", finder::findKickBuried,
          [](FinderRig& r) {
              // The bass peak at 51 Hz is about 0.03 octave from the kick at 52 Hz, so the
              // evidence gets its last sentence and the fix begins with moving the note or the
              // tuning. The frequency quoted in both texts stays 50 Hz, the kick's band, and not
              // the 52 Hz of the analysis.
              r.insight.metric[InsightMetric::kickOverBass] = -1.0f;
              r.analysis.kickValid = true;
              r.analysis.kickHz = 52.0f;
              r.analysis.lowPeakHz[0] = 51.0f;
              r.analysis.lowPeakCount = 1;
          },
          { "Kick buried under the bass", "most of the track",
            with("On its hits the kick stands 1.0 dB under the held bass in its own band around 50 Hz ", kLowAgainst,
                 ". A bass note sits right on the kick's fundamental."),
            kickWhy,
            "Move the bass note or the kick's tuning so their fundamentals differ, or sidechain the bass to the kick "
            "(2-4 dB, short release), or cut the bass 1-2 dB at 50 Hz.",
            kickModule, "BRING THE KICK OUT" } },
        { "kick buried, bass elsewhere", finder::findKickBuried,
          [](FinderRig& r) {
              // 80 Hz is about 0.68 octave above the 50 Hz band, too far to count as sitting on
              // the kick. The evidence ends after the range, and the fix starts with the
              // sidechain.
              r.insight.metric[InsightMetric::kickOverBass] = -1.0f;
              r.analysis.lowPeakHz[0] = 80.0f;
              r.analysis.lowPeakCount = 1;
          },
          { "Kick buried under the bass", "most of the track",
            with("On its hits the kick stands 1.0 dB under the held bass in its own band around 50 Hz ", kLowAgainst,
                 "."),
            kickWhy, "Sidechain the bass to the kick (2-4 dB, short release), or cut the bass 1-2 dB at 50 Hz.",
            kickModule, "BRING THE KICK OUT" } },
        { "lead masked by pads", finder::findLeadMasked,
          [](FinderRig& r) {
              // The side has 40 % and the hits 30 %, so the pads are named as what covers the
              // lead. The centre's 30 % is not offered as a cause: the lead itself is the centred,
              // held part.
              r.insight.metric[InsightMetric::leadOverRest] = -1.0f;
              r.shares(0.3f, 0.4f, 0.3f);
          },
          { "Lead masked (891 Hz - 1.12 kHz)", "most of the track",
            with("The centred, held part in its band stands 1.0 dB under everything else there ", kLowAgainst,
                 "; pads and reverbs in the side cover 40 % of that region."),
            leadWhy,
            "Dip 891 Hz - 1.12 kHz by 2 dB on the pads and the reverb returns, or sidechain them gently to the lead.",
            leadModule, "LIFT THE LEAD" } },
        { "lead masked by hits", finder::findLeadMasked,
          [](FinderRig& r) {
              // Now the hits lead the side by 50 to 20 %. Around 1 kHz they are called claps and
              // snare, and the dip in the fix repeats the lead's own band.
              r.insight.metric[InsightMetric::leadOverRest] = -1.0f;
              r.shares(0.3f, 0.2f, 0.5f);
          },
          { "Lead masked (891 Hz - 1.12 kHz)", "most of the track",
            with("The centred, held part in its band stands 1.0 dB under everything else there ", kLowAgainst,
                 "; hits (claps, snare) cover 50 % of that region."),
            leadWhy, "Lower the claps and snare a little, or dip their 891 Hz - 1.12 kHz while the lead plays.",
            leadModule, "LIFT THE LEAD" } },
        { "lead in the presence masked by hits", finder::findLeadMasked,
          [](FinderRig& r) {
              // The same shares with the lead moved up to 2.5-3.5 kHz: the hits are now called
              // hats and claps, and the fix names 2-4 kHz in place of the lead's band. The title
              // also shows the number format, one unit for both ends when both are in kHz.
              r.insight.metric[InsightMetric::leadOverRest] = -1.0f;
              r.insight.leadBand[0] = 2500.0f;
              r.insight.leadBand[1] = 3500.0f;
              r.shares(0.3f, 0.2f, 0.5f);
          },
          { "Lead masked (2.50-3.50 kHz)", "most of the track",
            with("The centred, held part in its band stands 1.0 dB under everything else there ", kLowAgainst,
                 "; hits (hats, claps) cover 50 % of that region."),
            leadWhy, "Lower the hats or claps a little, or dip their 2-4 kHz while the lead plays.", leadModule,
            "LIFT THE LEAD" } },
        { "lead band above every region", finder::findLeadMasked,
          [](FinderRig& r) {
              // A band from 14 to 16 kHz belongs to no region, so there are no shares to look up.
              // The 50 % of hits set below must not be used: the text falls back to the pads with
              // 0 %, and a problem is still reported.
              r.insight.metric[InsightMetric::leadOverRest] = -1.0f;
              r.insight.leadBand[0] = 14000.0f;
              r.insight.leadBand[1] = 16000.0f;
              r.shares(0.3f, 0.2f, 0.5f);
          },
          { "Lead masked (14.0-16.0 kHz)", "most of the track",
            with("The centred, held part in its band stands 1.0 dB under everything else there ", kLowAgainst,
                 "; pads and reverbs in the side cover 0 % of that region."),
            leadWhy,
            "Dip 14.0-16.0 kHz by 2 dB on the pads and the reverb returns, or sidechain them gently to the lead.",
            leadModule, "LIFT THE LEAD" } },
        { "harsh throughout from the centre", finder::findHarsh,
          [](FinderRig& r) {
              // The centre has half the band and nothing is flagged second by second, so the title
              // names the range and not a part of the track. The module line is the one for a
              // steady hold under the genre's balance.
              r.insight.metric[InsightMetric::presenceLoud] = 4.0f;
              r.shares(0.5f, 0.2f, 0.3f);
          },
          { "Harsh 2-5 kHz", "most of the track",
            with("At its loudest moments 2-5 kHz sits +4.0 dB against the 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ". The largest part of it is a lead, a vocal or a synth in the centre (50 %)."),
            harshPhones,
            "Dip 2.5-4 kHz on the lead or vocal by 2 dB, or use a dynamic EQ there that only acts when it gets loud.",
            "SCULPTOR in CUT mode holds 2-6.5 kHz under Deep House's balance whenever it rises past it.", "TAME IT" } },
        { "harsh from the centre where no lead stands out", finder::findHarsh,
          [](FinderRig& r) {
              // Without a measured lead the fix speaks of "the vocal or synth in the centre". The
              // evidence stays word for word as in the case before, because it describes the share
              // and not a lead that was found.
              r.insight.metric[InsightMetric::presenceLoud] = 4.0f;
              r.insight.measured[InsightMetric::leadOverRest] = false;
              r.shares(0.5f, 0.2f, 0.3f);
          },
          { "Harsh 2-5 kHz", "most of the track",
            with("At its loudest moments 2-5 kHz sits +4.0 dB against the 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ". The largest part of it is a lead, a vocal or a synth in the centre (50 %)."),
            harshPhones,
            "Dip 2.5-4 kHz on the vocal or synth in the centre by 2 dB, or use a dynamic EQ there that only acts when "
            "it gets loud.",
            "SCULPTOR in CUT mode holds 2-6.5 kHz under Deep House's balance whenever it rises past it.", "TAME IT" } },
        // The hits are what rises in the drop, but only 20 % of the band:
        // not "most of it" (half is the centre's).
        { "harsh in the drop from the hits, club", finder::findHarsh,
          [](FinderRig& r) {
              // Flagged seconds and a culprit that grows in them change three texts at once: the
              // title names the drop, the evidence says what rises, and the module line goes over
              // to acting in the moments that jump over the track's own average.
              r.insight.metric[InsightMetric::presenceLoud] = 4.0f;
              FinderRig::fill(r.presenceSeries, 12, 20, 1.0f);
              raise(r, centreHitPart, 20, 24);
              r.shares(0.5f, 0.3f, 0.2f);
              r.options.context = 1;
          },
          { "Harsh in the drop", "the drop (0:12-0:20)",
            with("At its loudest moments 2-5 kHz sits +4.0 dB against the 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ". What rises in those moments is hats, claps and snares (20 % of it comes with the hits)."),
            "Loud club playback makes 2-5 kHz painful fastest; people leave the floor before they know why.",
            "Lower the hats and claps 1-2 dB, or soften their 3-4 kHz (a transient shaper or a de-esser on the drum "
            "bus).",
            "SCULPTOR in CUT mode takes 2-6.5 kHz down only in the moments it jumps over the track's own average.",
            "TAME IT" } },
        { "harsh from the side, headphones", finder::findHarsh,
          [](FinderRig& r) {
              // The side has 50 %, so the wide synths and reverbs are named and the fix is aimed
              // at them. The reason is the same as in context 0.
              r.insight.metric[InsightMetric::presenceLoud] = 4.0f;
              r.shares(0.2f, 0.5f, 0.3f);
              r.options.context = 2;
          },
          { "Harsh 2-5 kHz", "most of the track",
            with("At its loudest moments 2-5 kHz sits +4.0 dB against the 100 Hz - 6.3 kHz average ", kHighAgainst,
                 ". The largest part of it is wide synths, pads or reverbs in the side (50 %)."),
            harshPhones, "Dip 2.5-5 kHz on the wide synths and reverb returns, or darken the reverbs.",
            "SCULPTOR in CUT mode holds 2-6.5 kHz under Deep House's balance whenever it rises past it.", "TAME IT" } },
        { "sharp hits", finder::findSharpHits,
          [](FinderRig& r) { r.insight.metric[InsightMetric::spikeMid] = 4.0f; },
          { "Sharp hits at 2-5 kHz", "most of the track",
            with("The loudest frames at 2-5 kHz jump 4.0 dB more than the rest of the spectrum does ", kHighAgainst, "."),
            sharpWhy,
            "Soften the attack of the claps and snares (a transient shaper, or 1-2 dB at 3 kHz on their bus).",
            sharpModule, "SOFTEN THE HITS" } },
        { "sharp hats", finder::findSharpHits,
          [](FinderRig& r) {
              // With the high spikes out and the middle ones left as they are, the variant for
              // hats and esses is chosen: other title, other range and another fix, but the same
              // reason, module line and action as for the hits at 2-5 kHz.
              r.insight.metric[InsightMetric::spikeHigh] = 4.5f;
              FinderRig::fill(r.spikeHighSeries, 12, 15, 1.0f);
          },
          { "Sharp hats and esses (6-12 kHz)", "the drop (0:12-0:15)",
            with("The loudest frames at 6-12 kHz jump 4.5 dB more than the rest of the spectrum does ", kHighAgainst,
                 "."),
            sharpWhy,
            "Soften the hats, shakers and esses: a de-esser on the vocal, a transient shaper or lower velocities on "
            "the hats.",
            sharpModule, "SOFTEN THE HITS" } },
        { "squashed in the drop", finder::findSquashed,
          [](FinderRig& r) {
              // The whole-track figure is itself too low here, so it is the one quoted, although
              // the place and the title name the drop. The action is empty because the master has
              // no move that gives peaks back.
              r.insight.metric[InsightMetric::peakOverLevel] = 5.0f;
              FinderRig::fill(r.squashSeries, 12, 20, 1.0f);
          },
          { "Squashed in the drop", "the drop (0:12-0:20)",
            with("In the loud parts the peaks stand only 5.0 dB over the level, second by second ", kLowAgainst,
                 ", before the master has done anything."),
            squashWhy, squashFix, squashModule, "" } },
        // Dense in the drop only, the whole track keeping its peaks (more of
        // them than the genre's typical): the figure quoted is the drop's own.
        { "squashed in the drop, its peaks kept elsewhere", finder::findSquashed,
          [](FinderRig& r) {
              // 11.7 would not be a problem by itself, being close to the top of the typical 6.0
              // to 12.0. The eight flagged seconds raise the kind alone, and the evidence then has
              // to show both figures, or it would quote a healthy number as proof.
              r.insight.metric[InsightMetric::peakOverLevel] = 11.7f;
              FinderRig::fill(r.squashSeries, 12, 20, 1.0f);
              // Seconds 12 to 19 climb from 6.7 to 7.4 dB, with their middle at 7.05, and the text
              // is expected to give 7.1. The seconds around them are at 12, so a figure taken over
              // more than the drop would come out clearly higher.
              for (int t = 0; t < 30; ++t)
                  r.insight.seconds[static_cast<size_t>(t)].peakOverLevel = t >= 12 && t < 20 ? 5.5f + 0.1f * t : 12.0f;
          },
          { "Squashed in the drop", "the drop (0:12-0:20)",
            with("In the drop the peaks stand only 7.1 dB over the level, second by second ", kLowAgainst,
                 ", before the master has done anything; over the whole track they stand 11.7 dB over it."),
            squashWhy, squashFix, squashModule, "" } },
        { "squashed throughout", finder::findSquashed,
          [](FinderRig& r) {
              // 30 flagged seconds out of 40 are more than 0.6 of the loud time, so the title
              // speaks of the loud parts as a whole. The place still quotes the run as it lies,
              // 0:00-0:30.
              r.insight.metric[InsightMetric::peakOverLevel] = 7.0f;
              FinderRig::fill(r.squashSeries, 0, 30, 1.0f);
          },
          { "Loud parts already squashed", "the drop (0:00-0:30)",
            with("In the loud parts the peaks stand only 7.0 dB over the level, second by second ", kLowAgainst,
                 ", before the master has done anything."),
            squashWhy, squashFix, squashModule, "" } },
        { "loud parts at different levels", finder::findLoudPartsDiffer,
          [](FinderRig& r) {
              // The spread in the evidence comes from this metric, while the two times come from
              // the loudness of the single seconds. Both have to be set for the full sentence.
              r.insight.metric[InsightMetric::loudSpread] = 4.0f;
              r.insight.seconds[15].cellLoudness = -8.0f;
              // Seconds 25 and 26 are equally quiet, and the earlier one is expected in the text,
              // so a tie goes to the first second found.
              r.insight.seconds[25].cellLoudness = -12.0f;
              r.insight.seconds[26].cellLoudness = -12.0f;
              // At -30 this second would be the quietest by far, but it is classed as middle and
              // not as a loud part. If the class were ignored, the text would name 0:05.
              r.insight.seconds[5].cellClass = static_cast<std::uint8_t>(CellClass::middle);
              r.insight.seconds[5].cellLoudness = -30.0f;
          },
          { "Loud parts at different levels", "the drop (0:15-0:16), the drop (0:25-0:26)",
            with("The loud parts spread 4.0 LU ", kHighAgainst, "; loudest at 0:15, quietest at 0:25."), spreadWhy,
            spreadFix, spreadModule, "" } },
        { "loud parts differ, none loud enough to name", finder::findLoudPartsDiffer,
          [](FinderRig& r) {
              // With all seconds at -70.5 none can be named as loudest or quietest. The problem is
              // still reported from the metric, but the place is empty and the sentence stops
              // after the range.
              r.insight.metric[InsightMetric::loudSpread] = 4.0f;
              for (auto& s : r.insight.seconds)
                  s.cellLoudness = -70.5f;
          },
          { "Loud parts at different levels", "", with("The loud parts spread 4.0 LU ", kHighAgainst, "."), spreadWhy,
            spreadFix, spreadModule, "" } },
        { "target out of reach", finder::findTargetOutOfReach,
          [](FinderRig& r) {
              // The distance of 1.5 LU in the text is the target of -8.0 less the landing at -9.5.
              // Style 2 is the one the sentence calls Punchy.
              r.plan.heldBack = true;
              r.plan.landedLufs = -9.5f;
              r.plan.targetLufs = -8.0f;
              r.settings.style = 2;
          },
          { "Target needs more than this mix gives", "",
            "HOLD QUALITY stopped at -9.5 LUFS, 1.5 LU under the target: more would take more limiting than the Punchy "
            "style allows.",
            "Past that point the master gets louder only by getting flatter; on streaming it is turned down again "
            "anyway.",
            "Fix what costs the headroom (the problems above marked KICK + BASS and DYNAMICS), or choose a quieter "
            "target.",
            "Leave HOLD QUALITY on; the master sits where the mix allows.", "" } },
        // Cancelling in 16 of the 40 loud seconds: a correlation of -0.40
        // keeps (1 - 0.40) / 2 of the region's level in mono, 5.2 dB under.
        { "out of phase", finder::findPhase,
          [](FinderRig& r) {
              // The 3.0 dB in the text is the same sum at a correlation of zero: (1 + 0) / 2 keeps
              // half the power, which is 3 dB less. Keeping the overall correlation at 0.5 makes
              // sure the region is what gets reported, not the wide, weak centre.
              r.insight.metric[InsightMetric::correlationLow] = 0.5f;
              // 16 seconds in a row give both figures in the evidence, "40 % of the loud parts"
              // and "(16 s)", and the place 0:12-0:28. The two odd seconds written below have
              // stronger values, so choosing by the lowest correlation alone would name the wrong
              // region.
              for (int t = 12; t < 28; ++t)
                  r.insight.seconds[static_cast<size_t>(t)].centreShare[4] = -0.4f;
              r.insight.seconds[13].centreShare[1] = -0.9f; // BASS is never chosen
              r.insight.seconds[34].centreShare[3] = -0.9f; // one second alone is no stretch
          },
          { "Out of phase (2.00-6.00 kHz)", "the drop (0:12-0:28)",
            "Left and right work against each other in the presence range, 2.00-6.00 kHz, for 40 % of the loud parts "
            "(16 s): there it loses 5.2 dB in mono (correlation -0.40), where a wide part that does not cancel loses "
            "3.0 dB at most.",
            "Club systems and phones are often mono: what is out of phase cancels and disappears there.", phaseFix,
            phaseModule, "" } },
        { "wide, weak centre, headphones", finder::findPhase,
          [](FinderRig& r) {
              // No region cancels here, the low correlation overall is enough. The evidence quotes
              // it with two decimals and with its own range, since a correlation is not a number
              // of decibels.
              r.insight.metric[InsightMetric::correlationLow] = 0.1f;
              r.options.context = 2;
          },
          { "Wide, weak centre", "most of the track",
            "In 5 % of the loud seconds the correlation falls to 0.10 or lower (released Deep House (59 tracks): "
            "typical 0.20 to 0.90, median 0.50).",
            "On headphones it sounds wide and vague; on a phone speaker or in mono that part thins out or disappears.",
            phaseFix, phaseModule, "" } },
        { "held side", finder::findSideHeld,
          [](FinderRig& r) { r.insight.metric[InsightMetric::sideOverCentre] = 4.0f; },
          { "Held parts live in the side", "",
            with("Between 300 Hz and 3 kHz the held side sits +4.0 dB against the held centre ", kHighAgainst, "."),
            sideWhy, sideFix, sideModule, "" } },
        { "held side just over a negative edge", finder::findSideHeld,
          [](FinderRig& r) {
              // With the edge moved down to -1 a value close to zero counts as a problem. 0.049
              // rounds to 0.0 and is expected without a plus sign, where 4.0 and 12.0 are written
              // with one.
              r.sideEdge.watch = -1.0f;
              r.insight.metric[InsightMetric::sideOverCentre] = 0.049f;
          },
          { "Held parts live in the side", "",
            with("Between 300 Hz and 3 kHz the held side sits 0.0 dB against the held centre ", kHighAgainst, "."),
            sideWhy, sideFix, sideModule, "" } },
        { "held side far out", finder::findSideHeld,
          [](FinderRig& r) { r.insight.metric[InsightMetric::sideOverCentre] = 12.0f; },
          { "Held parts live in the side", "",
            with("Between 300 Hz and 3 kHz the held side sits +12.0 dB against the held centre ", kHighAgainst, "."),
            sideWhy, sideFix, sideModule, "" } },
    };
    // The rig starts from the same two defaults as in the first test, inside the edges for
    // squashed and phase, and the case's setup may overwrite them.
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[InsightMetric::peakOverLevel] = 9.0f;
        rig.insight.metric[InsightMetric::correlationLow] = 0.5f;
        c.setup(rig);
        const ProblemReport r = rig.run(c.kind);
        const Problem* p = only(r);
        // An ASSERT and not an EXPECT, as the lines after it read through the pointer. It ends the
        // whole test, so the cases after a missing problem are not looked at in that run.
        ASSERT_NE(p, nullptr) << c.name;
        // The seven texts are checked with EXPECT, so one run shows every text of a case that
        // differs and not just the first.
        EXPECT_EQ(p->title, c.texts.title) << c.name;
        EXPECT_EQ(p->where, c.texts.where) << c.name;
        EXPECT_EQ(p->evidence, c.texts.evidence) << c.name;
        EXPECT_EQ(p->why, c.texts.why) << c.name;
        EXPECT_EQ(p->fix, c.texts.fix) << c.name;
        EXPECT_EQ(p->moduleLine, c.texts.moduleLine) << c.name;
        EXPECT_EQ(p->action, c.texts.action) << c.name;
    }
}

//==============================================================================
// The score of one watch-level problem without runs in each listening context.
TEST(ProblemKinds, ContextFactors)
{
    // The last three numbers are expected scores. At severity 1 and without runs nothing is added
    // to the score, so each number is also the weight of the kind in that context: 1.25 for bass
    // boom in the club, 0.8 on headphones.
    struct Case
    {
        const char* name;
        KindFn kind;
        int metric;
        float value;
        float both, club, phones;
    };
    // Values lie beyond the watch edge but short of the fix edge, because a severity of 2 would
    // raise the score and hide the weight. Loud parts that differ keep 0.8 throughout, mud, lead
    // and squashed keep 1.0; the others move with the context.
    const Case cases[] = {
        { "mud", finder::findMud, InsightMetric::mud, 4.0f, 1.0f, 1.0f, 1.0f },
        { "bass boom", finder::findBassBoom, InsightMetric::bassBoom, 4.0f, 1.0f, 1.25f, 0.8f },
        { "kick", finder::findKickBuried, InsightMetric::kickOverBass, -1.0f, 1.0f, 1.25f, 1.0f },
        { "lead", finder::findLeadMasked, InsightMetric::leadOverRest, -1.0f, 1.0f, 1.0f, 1.0f },
        { "harsh", finder::findHarsh, InsightMetric::presenceLoud, 4.0f, 1.0f, 1.0f, 1.25f },
        { "sharp hits", finder::findSharpHits, InsightMetric::spikeMid, 4.0f, 0.95f, 0.95f, 1.2f },
        { "squashed", finder::findSquashed, InsightMetric::peakOverLevel, 5.0f, 1.0f, 1.0f, 1.0f },
        { "loud parts differ", finder::findLoudPartsDiffer, InsightMetric::loudSpread, 4.0f, 0.8f, 0.8f, 0.8f },
        { "phase", finder::findPhase, InsightMetric::correlationLow, 0.1f, 1.2f, 1.2f, 0.9f },
        { "side held", finder::findSideHeld, InsightMetric::sideOverCentre, 4.0f, 0.9f, 1.2f, 0.9f },
    };
    for (const auto& c : cases)
        for (int context = 0; context <= 3; ++context)
        {
            FinderRig rig;
            rig.insight.metric[InsightMetric::peakOverLevel] = 9.0f;
            rig.insight.metric[InsightMetric::correlationLow] = 0.5f;
            // Written after the two defaults on purpose: the rows for squashed and phase use the
            // same metrics and replace them.
            rig.insight.metric[c.metric] = c.value;
            rig.options.context = context;
            const ProblemReport r = rig.run(c.kind);
            const Problem* p = only(r);
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_EQ(p->severity, 1) << c.name;
            // Context 0 and the out-of-range value 3 share one expected score, so an unknown
            // context must neither fail nor take the club or headphone weight.
            const float expected = context == 1 ? c.club : context == 2 ? c.phones : c.both; // 3 acts as both
            EXPECT_FLOAT_EQ(p->score, expected) << c.name << " context " << context;
        }
}

// Severity, the weight of the runs in the score, and the certainty.
TEST(ProblemKinds, SeverityScoreAndCertainty)
{
    // The rig is changed step by step and not rebuilt: the metric stays at 4.0 through the three
    // mud checks, and what moves the severity is the run in the series.
    FinderRig rig;
    rig.insight.metric[InsightMetric::mud] = 4.0f;
    FinderRig::fill(rig.mudSeries, 12, 20, 1.0f); // 8 s < 0.3 H: a watch
    const Problem mud = rig.run(finder::findMud).problems.at(0);
    EXPECT_EQ(mud.severity, 1);
    // The score is the severity plus 0.6 times the mean of the runs times a factor for their
    // length. Eight seconds at 1.0 already have the full length factor, so the sum is 1 + 0.6 =
    // 1.6.
    EXPECT_FLOAT_EQ(mud.score, 1.0f + 0.6f * 1.0f * 1.0f);
    EXPECT_FLOAT_EQ(mud.sure, 0.85f);

    // The new run covers the old one from 12 to 20, so no second keeps its 1.0 and the mean is
    // 0.8. 12 of 40 seconds are 0.3 of the loud time, and with both limits just met the severity
    // goes to 2, for a score of 2 + 0.6 * 0.8 = 2.48.
    FinderRig::fill(rig.mudSeries, 12, 24, 0.8f); // 12 s at 0.8: to fix
    // The rig's confidence multiplies the certainty: 0.75 * 0.85 gives about 0.64. Severity and
    // score are not touched by it.
    rig.confidence = 0.75f;
    const Problem wide = rig.run(finder::findMud).problems.at(0);
    EXPECT_EQ(wide.severity, 2);
    EXPECT_NEAR(wide.score, 2.0f + 0.6f * 0.8f * 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(wide.sure, 0.75f * 0.85f);

    // The length is the same 12 s as before, so the mean of 0.79 is what takes the severity back
    // to 1. Length and strength both have to reach their limit.
    FinderRig::fill(rig.mudSeries, 12, 24, 0.79f); // mean under 0.8: a watch
    EXPECT_EQ(rig.run(finder::findMud).problems.at(0).severity, 1);

    // Without runs: a quarter less certain; beyond the fix edge: to fix.
    FinderRig bare;
    // No run is set, so the value alone brings the severity to 2: 6.5 is beyond the fix edge,
    // where the 4.0 used above is a watch.
    bare.insight.metric[InsightMetric::mud] = 6.5f;
    const Problem far = bare.run(finder::findMud).problems.at(0);
    EXPECT_EQ(far.severity, 2);
    EXPECT_FLOAT_EQ(far.sure, 0.85f * 0.85f);

    // A short boom run weighs in by its length: 2 s of 40 give min(0.2 + 0.2, 1).
    FinderRig boom;
    // Numbers chosen so that both factors of the run show: a mean of 0.5 and a length factor of
    // 0.4 add 0.6 * 0.5 * 0.4 = 0.12 to the severity of 1. With a full length factor it would be
    // 0.30.
    boom.insight.metric[InsightMetric::bassBoom] = 4.0f;
    FinderRig::fill(boom.boomSeries, 12, 14, 0.5f);
    const Problem b = boom.run(finder::findBassBoom).problems.at(0);
    EXPECT_NEAR(b.score, 1.0f + 0.6f * 0.5f * 0.4f, 1e-6f);
    // Bass boom starts from 0.9 where mud starts from 0.85, and here the certainty is 0.9 * 0.85 =
    // 0.765 in spite of the run.
    EXPECT_FLOAT_EQ(b.sure, 0.9f * 0.85f);

    // Phase: a region cancelling in half the loud parts, or losing 6 dB or
    // more in mono where it cancels (a correlation of -0.5 or under), is to
    // fix; a quarter at 5.2 dB is a watch.
    struct Phase
    {
        int seconds;
        float correlation;
        int severity;
    };
    // 19 of 40 seconds are 0.475 and stay a watch, 20 are exactly half and count as to fix. In the
    // last case the time is a quarter again, but a correlation of -0.5 keeps (1 - 0.5) / 2 = 0.25
    // of the power, 6.0 dB less, and that alone raises the severity.
    for (const Phase c : { Phase { 10, -0.4f, 1 }, Phase { 19, -0.4f, 1 }, Phase { 20, -0.4f, 2 },
                           Phase { 10, -0.5f, 2 } })
    {
        FinderRig ph;
        ph.insight.metric[InsightMetric::correlationLow] = 0.5f;
        for (int t = 12; t < 12 + c.seconds; ++t)
            ph.insight.seconds[static_cast<size_t>(t)].centreShare[4] = c.correlation;
        const ProblemReport r = ph.run(finder::findPhase);
        // Has to stop the test when the report is empty, because the next lines read element 0.
        ASSERT_EQ(r.problems.size(), 1u) << c.seconds << " s at " << c.correlation;
        EXPECT_EQ(r.problems[0].severity, c.severity) << c.seconds << " s at " << c.correlation;
        EXPECT_FLOAT_EQ(r.problems[0].sure, 0.8f);
    }
}

// Kinds whose metric is not measured: some say so in the notes, some are silent.
TEST(ProblemKinds, UnmeasuredMetricsAndTheirNotes)
{
    // A null note means the kind is expected to say nothing at all when its metric was not
    // measured.
    struct Case
    {
        KindFn kind;
        int metric;
        float value;
        const char* note;
    };
    // The values are far beyond the edges, so a finder that forgets the measured flag reports a
    // problem at once. The kick and the lead explain their silence, since a reader would otherwise
    // take it as a good result; the other three leave no note.
    const Case cases[] = {
        { finder::findBassBoom, InsightMetric::bassBoom, 10.0f, nullptr },
        { finder::findKickBuried, InsightMetric::kickOverBass, -10.0f,
          "Kick against bass: no steady kick hits were found in the loud parts." },
        { finder::findLeadMasked, InsightMetric::leadOverRest, -10.0f,
          "Lead masking: no centred lead or vocal stands out from the rest, so there is nothing to judge (normal for "
          "pad-led and dub tracks)." },
        { finder::findSideHeld, InsightMetric::sideOverCentre, 10.0f, nullptr },
        { finder::findLoudPartsDiffer, InsightMetric::loudSpread, 10.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[c.metric] = c.value;
        rig.insight.measured[c.metric] = false;
        const ProblemReport r = rig.run(c.kind);
        EXPECT_TRUE(r.problems.empty()) << c.metric;
        // The whole list is compared, so a second note, or a note from a kind that should be
        // silent, fails as well as a wrong text.
        EXPECT_EQ(r.notes, c.note != nullptr ? juce::StringArray(c.note) : juce::StringArray()) << c.metric;
    }
    // Mud and harsh judge the value whether or not it is marked measured.
    FinderRig rig;
    rig.insight.metric[InsightMetric::mud] = 4.0f;
    rig.insight.measured[InsightMetric::mud] = false;
    EXPECT_EQ(rig.run(finder::findMud).problems.size(), 1u);
}

//==============================================================================
// The Sculptor settings each kind gives its fix.
TEST(ProblemKinds, SculptorValuesOfTheFix)
{
    // The expected settings are a complete ScP, so fields a kind does not care about are pinned
    // too and cannot drift unseen.
    struct Case
    {
        const char* name;
        KindFn kind;
        std::function<void(FinderRig&)> setup;
        ScP sculptor;
    };
    const auto metric = [](int m, float v) { return [m, v](FinderRig& r) { r.insight.metric[m] = v; }; };
    // The numbers in an ScP stand in the order in which the loop below compares them: mode,
    // target, focus, process, ms, amount, speed, tone, smooth, enhance, preeq, lo, hi, max. In the
    // first row ms is 2, the amount 60 and the band 125 to 500 Hz.
    const Case cases[] = {
        { "mud, side share 0.55", finder::findMud,
          [](FinderRig& r) {
              // A side share of 0.55 gives ms 2, while 0.5 in the next case gives 0 with
              // everything else the same. Half of the sound in the side is therefore not yet
              // enough to work on the side alone.
              r.insight.metric[InsightMetric::mud] = 4.0f;
              r.shares(0.3f, 0.55f, 0.15f);
          },
          { 0, 0, 0, 1, 2, 60, 35, 0, 50, 2, 0, 125, 500, 5 } },
        { "mud, side share 0.5", finder::findMud,
          [](FinderRig& r) {
              r.insight.metric[InsightMetric::mud] = 4.0f;
              r.shares(0.3f, 0.5f, 0.2f);
          },
          { 0, 0, 0, 1, 0, 60, 35, 0, 50, 2, 0, 125, 500, 5 } },
        { "mud far out, worst at 400 Hz", finder::findMud,
          [](FinderRig& r) {
              // 12 dB takes the amount to 100, against 60 at 4 dB. Raising band 13 in the flagged
              // seconds moves the worst frequency to 400 Hz, and the band with it to 200-800 Hz,
              // an octave to each side.
              r.insight.metric[InsightMetric::mud] = 12.0f;
              FinderRig::fill(r.mudSeries, 12, 20, 1.0f);
              raise(r, centreHeldPart, 13, 13);
          },
          { 0, 0, 0, 1, 0, 100, 35, 0, 50, 2, 0, 200, 800, 5 } },
        { "bass boom", finder::findBassBoom, metric(InsightMetric::bassBoom, 4.0f),
          { 0, 2, 0, 1, 1, 70, 45, 0, 40, 2, 0, 63.0f / 1.7f, 63.0f * 1.7f, 6 } },
        { "bass boom near 20 kHz", finder::findBassBoom,
          [](FinderRig& r) {
              // The band runs from the note divided by 1.7 to the note times 1.7. At 15 kHz the
              // upper end would be 25500 Hz, so it is held at 20000, while the lower end stays at
              // about 8824.
              r.insight.metric[InsightMetric::bassBoom] = 4.0f;
              r.insight.boomHz = 15000.0f;
          },
          { 0, 2, 0, 1, 1, 70, 45, 0, 40, 2, 0, 15000.0f / 1.7f, 20000, 6 } },
        { "kick 1 dB under", finder::findKickBuried, metric(InsightMetric::kickOverBass, -1.0f),
          { 0, 0, 1, 0, 0, 20, 50, 0, 50, 2.3f, 0, 25, 16000, 4 } },
        { "kick far under", finder::findKickBuried, metric(InsightMetric::kickOverBass, -10.0f),
          { 0, 0, 1, 0, 0, 20, 50, 0, 50, 4, 0, 25, 16000, 4 } },
        { "lead 1 dB under", finder::findLeadMasked, metric(InsightMetric::leadOverRest, -1.0f),
          { 0, 0, 3, 0, 0, 20, 40, 0, 50, 2.3f, 0, 25, 16000, 4 } },
        { "harsh throughout", finder::findHarsh,
          [](FinderRig& r) {
              // No seconds are flagged, so process and target stay 0. The case after this one has
              // the same band and speed but sets both to 2, because its cause is the hits.
              r.insight.metric[InsightMetric::presenceLoud] = 4.0f;
              r.shares(0.5f, 0.2f, 0.3f);
          },
          { 1, 0, 0, 0, 0, 68, 70, 0, 50, 2, 0, 2000, 6500, 6 } },
        { "harsh from hits of 0.2 named by the culprit", finder::findHarsh,
          [](FinderRig& r) {
              // The hits hold just 0.2 of the band, less than the centre and the side, yet they
              // are what rises in the flagged seconds, and that decides target and process. 20 dB
              // gives an amount of 85, against 68 at 4 dB.
              r.insight.metric[InsightMetric::presenceLoud] = 20.0f;
              FinderRig::fill(r.presenceSeries, 12, 20, 1.0f);
              raise(r, centreHitPart, 20, 24);
              r.shares(0.5f, 0.3f, 0.2f);
          },
          { 1, 2, 0, 2, 0, 85, 70, 0, 50, 2, 0, 2000, 6500, 6 } },
        { "sharp hits", finder::findSharpHits, metric(InsightMetric::spikeMid, 4.0f),
          { 1, 2, 0, 2, 0, 65, 85, 0, 50, 2, 0, 2000, 6000, 5 } },
        { "sharp hats", finder::findSharpHits, metric(InsightMetric::spikeHigh, 4.0f),
          { 1, 2, 0, 2, 0, 70, 85, 0, 50, 2, 0, 5000, 14000, 6 } },
        { "squashed keeps the defaults", finder::findSquashed, metric(InsightMetric::peakOverLevel, 5.0f), ScP {} },
        { "phase keeps the defaults", finder::findPhase, metric(InsightMetric::correlationLow, 0.1f), ScP {} },
    };
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[InsightMetric::peakOverLevel] = 9.0f;
        rig.insight.metric[InsightMetric::correlationLow] = 0.5f;
        // Runs after the defaults, so the squashed case can set its 5.0 over the 9.0 and the phase
        // case its 0.1 over the 0.5.
        c.setup(rig);
        const ProblemReport r = rig.run(c.kind);
        const Problem* p = only(r);
        ASSERT_NE(p, nullptr) << c.name;
        const ScP& s = p->sculptor;
        const ScP& e = c.sculptor;
        // The five choices are whole numbers and must match exactly. Amount, enhance and the band
        // ends are compared with a tolerance, as they are worked out from the measured values; 63
        // / 1.7 for instance is not a round number.
        EXPECT_EQ(s.mode, e.mode) << c.name;
        EXPECT_EQ(s.target, e.target) << c.name;
        EXPECT_EQ(s.focus, e.focus) << c.name;
        EXPECT_EQ(s.process, e.process) << c.name;
        EXPECT_EQ(s.ms, e.ms) << c.name;
        EXPECT_NEAR(s.amount, e.amount, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(s.speed, e.speed) << c.name;
        EXPECT_FLOAT_EQ(s.tone, e.tone) << c.name;
        EXPECT_FLOAT_EQ(s.smooth, e.smooth) << c.name;
        EXPECT_NEAR(s.enhance, e.enhance, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(s.preeq, e.preeq) << c.name;
        EXPECT_NEAR(s.lo, e.lo, 1e-3f) << c.name;
        EXPECT_NEAR(s.hi, e.hi, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ(s.max, e.max) << c.name;
    }
}

// Bands, rows, sources, spans and the fix switch of each kind.
TEST(ProblemKinds, BandsRowsSourcesAndSpans)
{
    // A source of -1 means that no part of the sound is named, and a band of 0 to 0 that the
    // problem has no frequency range.
    struct Case
    {
        const char* name;
        KindFn kind;
        std::function<void(FinderRig&)> setup;
        int row, source;
        float loHz, hiHz;
        bool canFix;
    };
    const auto metric = [](int m, float v) { return [m, v](FinderRig& r) { r.insight.metric[m] = v; }; };
    // The ranges follow the frequency that was found where there is one: bass boom covers 63 /
    // 1.12 to 63 * 1.12, about 56 to 71 Hz, the kick 50 / 1.26 to 50 * 1.26, about 40 to 63 Hz,
    // and the lead its own band. Mud, harsh and the sharp hits have fixed ones. The fix switch is
    // off for the dynamics and stereo rows, the same kinds whose action text is empty.
    const Case cases[] = {
        { "mud", finder::findMud, metric(InsightMetric::mud, 4), MapRow::lowMids, 1, 200, 500, true },
        { "bass boom", finder::findBassBoom, metric(InsightMetric::bassBoom, 4), MapRow::kickBass, 1, 63.0f / 1.12f,
          63.0f * 1.12f, true },
        { "kick", finder::findKickBuried, metric(InsightMetric::kickOverBass, -1), MapRow::kickBass, 0, 50.0f / 1.26f,
          50.0f * 1.26f, true },
        { "lead", finder::findLeadMasked, metric(InsightMetric::leadOverRest, -1), MapRow::mids, 2, 891, 1122, true },
        { "harsh", finder::findHarsh, metric(InsightMetric::presenceLoud, 4), MapRow::presence, 2, 2000, 5000, true },
        { "sharp hits", finder::findSharpHits, metric(InsightMetric::spikeMid, 4), MapRow::presence, 5, 2000, 5000,
          true },
        { "sharp hats", finder::findSharpHits, metric(InsightMetric::spikeHigh, 4), MapRow::top, 5, 6300, 12500, true },
        { "squashed", finder::findSquashed, metric(InsightMetric::peakOverLevel, 5), MapRow::dynamics, -1, 0, 0, false },
        { "spread", finder::findLoudPartsDiffer, metric(InsightMetric::loudSpread, 4), MapRow::dynamics, -1, 0, 0,
          false },
        { "wide", finder::findPhase, metric(InsightMetric::correlationLow, 0.1f), MapRow::stereo, -1, 500, 2000, false },
        { "side", finder::findSideHeld, metric(InsightMetric::sideOverCentre, 4), MapRow::stereo, 3, 300, 3000, false },
    };
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[InsightMetric::peakOverLevel] = 9.0f;
        rig.insight.metric[InsightMetric::correlationLow] = 0.5f;
        // Filled for all cases and not just for mud, which shows that flagged seconds of one kind
        // do not reach the report of another either. The place text is where runs are told, as in
        // "the drop (0:12-0:20)".
        FinderRig::fill(rig.mudSeries, 12, 20, 1.0f); // runs never go into the spans
        c.setup(rig);
        const ProblemReport r = rig.run(c.kind);
        const Problem* p = only(r);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->row, c.row) << c.name;
        EXPECT_EQ(p->source, c.source) << c.name;
        EXPECT_NEAR(p->loHz, c.loHz, 1e-3f) << c.name;
        EXPECT_NEAR(p->hiHz, c.hiHz, 1e-3f) << c.name;
        EXPECT_EQ(p->canFix, c.canFix) << c.name;
        EXPECT_EQ(p->genre, -1) << c.name;
        EXPECT_EQ(p->metric, -1) << c.name; // set later by the metric pass
        // Loud parts that differ are the exception: this problem points at two places, the loudest
        // and the quietest second.
        if (p->kind == ProblemKind::loudPartsDiffer)
            EXPECT_EQ(p->spans.size(), 2u);
        else
            EXPECT_TRUE(p->spans.empty()) << c.name;
    }
}

TEST(ProblemKinds, SharpHitsVariantAndLossyTop)
{
    // Which of the two ranges is named can be read from the row: presence for the spikes at 2-5
    // kHz, top for those at 6-12 kHz.
    struct Case
    {
        float mid, high;
        bool lossy;
        int row;
        float sure;
    };
    // No runs are set, so 0.85 is the starting certainty. It is multiplied by 0.8 to 0.68 when the
    // file is lossy and the top is what is named, because such a file may have lost or changed its
    // highest range. The same flag leaves the presence row at 0.85.
    const Case cases[] = {
        { 4.0f, 4.0f, false, MapRow::top, 0.85f },         // equal grades: the hats
        { 4.5f, 4.0f, false, MapRow::presence, 0.85f },    // the mid spikes grade higher
        { 4.0f, 0.0f, true, MapRow::presence, 0.85f },     // hits are never lowered for a lossy file
        { 0.0f, 4.0f, true, MapRow::top, 0.85f * 0.8f },
    };
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[InsightMetric::spikeMid] = c.mid;
        rig.insight.metric[InsightMetric::spikeHigh] = c.high;
        rig.analysis.lossy = c.lossy;
        // Copied out as a value, because the report returned by run() is gone at the end of the
        // statement. at(0) throws on an empty report, which fails the test and does not read past
        // the end.
        const Problem p = rig.run(finder::findSharpHits).problems.at(0);
        EXPECT_EQ(p.row, c.row) << c.mid << " " << c.high;
        EXPECT_FLOAT_EQ(p.sure, c.sure) << c.mid << " " << c.high;
    }
}

TEST(ProblemKinds, MudCulpritFromTheWorstStretches)
{
    // Runs over the whole track: the culprit is looked for in the stretches at
    // 0.85 and above, where the held side grows.
    FinderRig rig;
    rig.insight.metric[InsightMetric::mud] = 4.0f;
    // The order of the two fills matters: the second overwrites seconds 12 to 19, leaving 0.6
    // around them. The whole track is one run of 40 s, but just eight seconds of it reach the 0.85
    // that marks the worst stretches.
    FinderRig::fill(rig.mudSeries, 0, 40, 0.6f);
    FinderRig::fill(rig.mudSeries, 12, 20, 0.9f);
    raise(rig, sideHeldPart, 11, 14);
    rig.shares(0.5f, 0.3f, 0.2f); // the shares alone would name the held centre
    const Problem p = rig.run(finder::findMud).problems.at(0);
    // Source 3 is the held side, although the shares give the centre 0.5 and the side 0.3. What
    // grows in the worst stretches goes before what is there on average.
    EXPECT_EQ(p.source, 3);
    EXPECT_TRUE(p.evidence.contains("that is what grows where it gets muddy")) << p.evidence;
    EXPECT_EQ(p.title, juce::String("Muddy low mids")); // runs over 0.6 H
    EXPECT_EQ(p.where, juce::String("the drop (0:00-0:40)"));

    // The worst stretches cover most of the track too: the shares decide.
    FinderRig::fill(rig.mudSeries, 0, 40, 0.9f);
    const Problem q = rig.run(finder::findMud).problems.at(0);
    EXPECT_EQ(q.source, 1);
}

// What a problem's FOUND says of the mix (where the mud is worst, what plays
// in it) reads the same at the default target and at -9 LUFS Punchy: a style
// moves the edge a problem is flagged at, not the mix it describes.
TEST(ProblemKinds, MixTextsReadTheSameForEveryStyleAndTarget)
{
    // Both start from the same settings and then differ in style and target alone, so a text that
    // differs between the two reports must come from one of those.
    SolveSettings clean = lt::test::settingsFor(1), punchy = lt::test::settingsFor(1);
    clean.style = 0;
    clean.targetLufs = -14.0f;
    punchy.style = 2;
    punchy.targetLufs = -9.0f;
    // The edges each style flags a second at (Clean lowers the mud's by
    // 0.5 dB, Punchy raises the presence's by 0.5 dB): a second between the
    // two is flagged under one style only.
    FinderRig rig;
    // Asks the finders' own edge function for the level at which a second is flagged, with the
    // offset and context class handed in by hand. These arguments have to agree with what the mud
    // and harsh finders use: if an offset changes there, it has to change in the four calls below.
    const auto watch = [&](int metric, const SolveSettings& s, float offset, finder::Ctx cls) {
        return finder::edgeFor(metric, true, s, rig.options, offset, cls, 1.5f).watch;
    };
    const float mudClean = watch(InsightMetric::mud, clean, -0.5f, finder::Ctx::neutral);
    const float mudPunchy = watch(InsightMetric::mud, punchy, 0.0f, finder::Ctx::neutral);
    const float presClean = watch(InsightMetric::presenceLoud, clean, 0.0f, finder::Ctx::phonesCritical);
    const float presPunchy = watch(InsightMetric::presenceLoud, punchy, 0.5f, finder::Ctx::phonesCritical);
    // The two checks guard the setup. If the edges of the two styles were equal, no second could
    // lie between them and the comparison at the end would pass without showing anything.
    ASSERT_NE(mudClean, mudPunchy);
    ASSERT_NE(presClean, presPunchy);
    // 4 dB over the higher of the two edges, so the kind is reported under both styles and there
    // are two texts to compare.
    rig.insight.metric[InsightMetric::mud] = std::max(mudClean, mudPunchy) + 4.0f;
    rig.insight.metric[InsightMetric::presenceLoud] = std::max(presClean, presPunchy) + 4.0f;
    for (int t = 0; t < FinderRig::kSeconds; ++t)
    {
        InsightSecond& s = rig.insight.seconds[static_cast<size_t>(t)];
        // 16 seconds are meant to count under one style and 10 under both. The group between the
        // edges is the larger one, so a finder that took its worst band or its culprit from the
        // seconds its style flags would give a different answer for each style.
        const bool edgeOnly = t >= 4 && t < 20, over = t >= 24 && t < 34;
        // Halfway between the edges is over the lower one and under the higher one, whichever
        // style has which. The remaining seconds are put at -20, out of reach for both.
        s.mud = edgeOnly ? 0.5f * (mudClean + mudPunchy) : over ? std::max(mudClean, mudPunchy) + 5.0f : -20.0f;
        s.presence = edgeOnly ? 0.5f * (presClean + presPunchy) : over ? std::max(presClean, presPunchy) + 5.0f : -20.0f;
        // Held side at 250 Hz and 2-5 kHz where only one style flags it, held
        // centre at 400 Hz and 2-5 kHz where both do.
        if (edgeOnly)
            for (int b : { 11, 20, 21, 22, 23, 24 })
                s.bandLevels[sideHeldPart][b] = -28.0f;
        if (over)
            for (int b : { 13, 20, 21, 22, 23, 24 })
                s.bandLevels[centreHeldPart][b] = -28.0f;
    }
    // The centre leads the side by just 0.4 to 0.35, so the shares name the centre while most of
    // the raised seconds belong to the side. A culprit taken from other seconds would show up as
    // another source.
    rig.shares(0.4f, 0.35f, 0.25f);
    // Goes through the full search and not through a single finder, since the settings have to
    // take the way they take in use: the edges, the flagged seconds and the texts all depend on
    // them.
    const ProblemReport a = findProblems(rig.insight, rig.analysis, clean, rig.options, nullptr);
    const ProblemReport b = findProblems(rig.insight, rig.analysis, punchy, rig.options, nullptr);
    int compared = 0;
    for (int kind : { ProblemKind::mud, ProblemKind::harsh })
    {
        // Finds a kind in the report by its number, as the full search can return several problems
        // in an order that may differ between styles. The pointer stays good because both reports
        // live to the end of the test.
        const auto of = [kind](const ProblemReport& r) -> const Problem* {
            for (const auto& p : r.problems)
                if (p.kind == kind)
                    return &p;
            return nullptr;
        };
        ASSERT_NE(of(a), nullptr) << kind;
        ASSERT_NE(of(b), nullptr) << kind;
        // The figure quoted against the genre is the mix's own; the range it
        // is set against may move with the style, so compare from the
        // first full stop on (where it is worst, what plays there).
        const juce::String ea = of(a)->evidence, eb = of(b)->evidence;
        // Both cuts give an empty string when their marker is missing, so harsh, whose evidence
        // has no "worst around", is compared by the part after the first full stop alone. The
        // marker is a full stop with a space, which keeps the decimal points in figures such as
        // 4.0 or 6.3 from ending the search too early.
        EXPECT_EQ(ea.fromFirstOccurrenceOf("worst around", true, false) + ea.fromFirstOccurrenceOf(". ", false, false),
                  eb.fromFirstOccurrenceOf("worst around", true, false) + eb.fromFirstOccurrenceOf(". ", false, false))
            << ea << "\n" << eb;
        EXPECT_EQ(of(a)->source, of(b)->source) << kind;
        ++compared;
    }
    // Makes sure that both kinds went through the comparison and the loop did not pass on one of
    // them.
    EXPECT_EQ(compared, 2);
}

TEST(ProblemKinds, BassOnTheKick)
{
    // The count of peaks is separate from the peak's frequency, so a case can leave a frequency in
    // the array that must not be read.
    struct Case
    {
        bool kickValid;
        float kickHz, peak;
        int peaks;
        bool onKick;
    };
    // The limit lies between 0.163 and 0.176 octave, measured as the base-2 logarithm of the
    // ratio: 56 / 50 is inside, 56.5 / 50 outside. In the third case the 200 Hz would be almost
    // two octaves away, so the match shows that the frequency of an invalid kick is not used. The
    // last one keeps a kick of 0 Hz from making the ratio meaningless.
    const Case cases[] = {
        { true, 52.0f, 51.0f, 1, true },
        { true, 52.0f, 51.0f, 0, false },   // the peak is not counted
        { false, 200.0f, 51.0f, 1, true },  // no steady kick: the kick band (50 Hz)
        { true, 50.0f, 56.0f, 1, true },    // 0.163 octave
        { true, 50.0f, 56.5f, 1, false },   // 0.176 octave
        { true, 0.0f, 1.0f, 1, true },      // the kick counts as at least 1 Hz
    };
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[InsightMetric::kickOverBass] = -1.0f;
        rig.analysis.kickValid = c.kickValid;
        rig.analysis.kickHz = c.kickHz;
        rig.analysis.lowPeakHz[0] = c.peak;
        rig.analysis.lowPeakCount = c.peaks;
        const Problem p = rig.run(finder::findKickBuried).problems.at(0);
        // Compared with the expected flag and not just asserted, so the sentence must be missing
        // when the note is elsewhere. The fix is checked the same way below, because the two texts
        // have to agree.
        EXPECT_EQ(p.evidence.endsWith(" A bass note sits right on the kick's fundamental."), c.onKick)
            << c.kickHz << " " << c.peak;
        EXPECT_EQ(p.fix.startsWith("Move the bass note"), c.onKick);
    }
}

//==============================================================================
TEST(GenreProblem, RaisedOnlyWhenAnotherGenreClearlyFits)
{
    // Works on a bare report without the rig, since the genre problem needs the match figures and
    // the chosen genre and no measured sound.
    struct Case
    {
        const char* name;
        int chosen, closest, second;
        float closestMatch, secondMatch, chosenMatch;
        bool raised;
    };
    // Three conditions show: the closest genre is another one than the chosen, it matches by 0.45
    // or more, and the chosen one matches by less than 0.15. 0.45 counts as enough and 0.15 as too
    // much. A genre without figures has a match of 0, so it passes the last condition. The -1 of
    // the final case stands for no closest genre and must not be used as an index.
    const Case cases[] = {
        { "measured genre, own match under 0.15", 1, 4, 3, 0.6f, 0.2f, 0.1f, true },
        { "measured genre, own match 0.15", 1, 4, 3, 0.6f, 0.2f, 0.15f, false },
        { "closest match exactly 0.45", 1, 4, 3, 0.45f, 0.2f, 0.1f, true },
        { "closest match under 0.45", 1, 4, 3, 0.4499f, 0.2f, 0.1f, false },
        { "unmeasured chosen genre", 0, 4, 3, 0.45f, 0.2f, 0.0f, true },
        { "the chosen genre is the closest", 4, 4, 3, 0.9f, 0.05f, 0.9f, false },
        { "no closest genre", 0, -1, -1, 0.0f, 0.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        ProblemReport r;
        r.closestGenre = c.closest;
        r.secondGenre = c.second;
        r.closestMatch = c.closestMatch;
        r.secondMatch = c.secondMatch;
        // The checks keep the -1 of the last case out of the array. The chosen genre is written
        // just when it is not the closest, so one entry is not given two values.
        if (c.closest >= 0)
            r.genreMatch[c.closest] = c.closestMatch;
        if (c.second >= 0)
            r.genreMatch[c.second] = c.secondMatch;
        if (c.chosen != c.closest)
            r.genreMatch[c.chosen] = c.chosenMatch;
        // Adds to the problems already in the report and returns nothing, so the result is read
        // from the same report.
        finder::addGenreProblem(r, c.chosen);
        EXPECT_EQ(r.problems.size(), c.raised ? 1u : 0u) << c.name;
    }
}

TEST(GenreProblem, Texts)
{
    // No second genre is set, so the sentence goes straight from the closest match to the chosen
    // genre, without the "then" part. Genre 1 has no match entered and is quoted with 0 %.
    ProblemReport one;
    one.closestGenre = 4;
    one.closestMatch = 1.0f;
    one.genreMatch[4] = 1.0f;
    finder::addGenreProblem(one, 1);
    ASSERT_EQ(one.problems.size(), 1u);
    const Problem& p = one.problems[0];
    EXPECT_EQ(p.kind, ProblemKind::genre);
    EXPECT_EQ(p.row, MapRow::none);
    // Severity 0 with a score of 0.5 puts this below the watch level of the other kinds: it is a
    // hint about the settings and not a fault in the mix. That is also why the fix is empty.
    EXPECT_EQ(p.severity, 0);
    EXPECT_EQ(p.title, juce::String("Measures closest to Minimal"));
    EXPECT_EQ(p.evidence, juce::String("Against each genre's figures this mix sits closest to the Minimal estimate "
                                       "(100 %). It is judged as Deep House (0 %)."));
    EXPECT_EQ(p.why, juce::String("The genre sets every range the master and this page judge by: the tonal balance, "
                                  "the loudness, how much low end is normal."));
    EXPECT_TRUE(p.fix.isEmpty());
    EXPECT_EQ(p.moduleLine,
              juce::String("If that is what the track is, switch the genre: LISTEN rebuilds the master from the same "
                           "listen."));
    EXPECT_EQ(p.action, juce::String("USE MINIMAL"));
    // Carries the genre the button switches to, where the problems found in the sound keep -1. The
    // action text is the name of that genre in capitals.
    EXPECT_EQ(p.genre, 4);
    EXPECT_TRUE(p.canFix);
    EXPECT_FLOAT_EQ(p.score, 0.5f);
    EXPECT_FLOAT_EQ(p.sure, 1.0f);
    EXPECT_TRUE(p.spans.empty());
    EXPECT_EQ(p.metric, -1);

    // 0.625 and 0.125 are exact in binary and give 62.5 and 12.5 %, so the expected 62 and 12 show
    // that both halves go down. The chosen genre 2 has estimates alone, and the sentence then says
    // so in place of a percentage.
    ProblemReport two;
    two.closestGenre = 8;
    two.secondGenre = 1;
    two.closestMatch = 0.625f;
    two.secondMatch = 0.125f;
    two.genreMatch[8] = 0.625f;
    two.genreMatch[1] = 0.125f;
    finder::addGenreProblem(two, 2);
    ASSERT_EQ(two.problems.size(), 1u);
    EXPECT_EQ(two.problems[0].evidence,
              juce::String("Against each genre's figures this mix sits closest to the Breaks / Electro estimate "
                           "(62 %), then Deep House (12 %). It is judged as Techno, whose figures are all "
                           "estimates."));
    EXPECT_EQ(two.problems[0].action, juce::String("USE BREAKS / ELECTRO"));
}

// Runs over more than 0.6 H (mud), at least 0.6 H (harsh, squashed) make the
// title speak of the whole track instead of naming the first run.
TEST(ProblemKinds, TitlesAtSixTenthsOfTheTrack)
{
    // The series is held as a pointer to member, so that one loop can fill the right one for three
    // different kinds.
    struct Case
    {
        KindFn kind;
        std::vector<float> FinderRig::*series;
        int metric;
        float value;
        int seconds;
        const char* title;
    };
    // 0.6 of the 40 loud seconds is 24. Mud with exactly 24 s still names the drop and changes at
    // 25, while harsh and squashed change at 24. The metric values are beyond the watch edge in
    // all rows, so the length of the run decides about the title and not about whether the kind
    // fires.
    const Case cases[] = {
        { finder::findMud, &FinderRig::mudSeries, InsightMetric::mud, 4.0f, 24, "Mud in the drop" },
        { finder::findMud, &FinderRig::mudSeries, InsightMetric::mud, 4.0f, 25, "Muddy low mids" },
        { finder::findHarsh, &FinderRig::presenceSeries, InsightMetric::presenceLoud, 4.0f, 23, "Harsh in the drop" },
        { finder::findHarsh, &FinderRig::presenceSeries, InsightMetric::presenceLoud, 4.0f, 24, "Harsh 2-5 kHz" },
        { finder::findSquashed, &FinderRig::squashSeries, InsightMetric::peakOverLevel, 5.0f, 23,
          "Squashed in the drop" },
        { finder::findSquashed, &FinderRig::squashSeries, InsightMetric::peakOverLevel, 5.0f, 24,
          "Loud parts already squashed" },
    };
    for (const auto& c : cases)
    {
        FinderRig rig;
        rig.insight.metric[c.metric] = c.value;
        // The member access in c.series binds tighter than the pointer-to-member operator, so no
        // brackets are needed. The longest run ends at second 37, inside the rig's 40.
        FinderRig::fill(rig.*c.series, 12, 12 + c.seconds, 1.0f);
        const ProblemReport r = rig.run(c.kind);
        ASSERT_EQ(r.problems.size(), 1u) << c.title;
        EXPECT_EQ(r.problems[0].title, juce::String(c.title)) << c.seconds;
    }
}

// Hats and claps are judged only where the file carries them: over a codec's
// cut or a low-pass at 5 kHz, the 6-12 kHz frames jump as an empty band's
// noise does, and no "sharp hats" problem is named there (nor held against
// a move in the presence); a full-band file with the same jumps has one.
TEST(ProblemKinds, SharpHatsOnlyWhereTheFileCarriesThem)
{
    // Both passes have the same spikes and the same 20 s of runs; the band levels alone differ.
    // The full-band pass is needed to show that the jumps would be reported, since an empty report
    // could have other reasons.
    for (const bool cut : { false, true })
    {
        SCOPED_TRACE(cut ? "cut at 5 kHz" : "full band");
        FinderRig rig;
        rig.insight.metric[InsightMetric::spikeHigh] = 5.4f;
        FinderRig::fill(rig.spikeHighSeries, 10, 30, 1.0f);
        // Levels are written for every band in both passes, so the result does not rest on what
        // the rig starts with. With the cut, bands from 5 kHz up are at -90 against -20 below it,
        // 70 dB down, which covers the whole range the hats are judged in.
        for (int b = 0; b < kNumBands; ++b)
            rig.analysis.bandLevel[b] = cut && kBandHz[b] >= 5000.0f ? -90.0f : -20.0f;
        const auto report = rig.run(finder::findSharpHits);
        EXPECT_EQ(report.problems.size(), cut ? 0u : 1u);
        // Does nothing for the cut file, whose report is empty. For the full-band one it shows
        // that the problem is the one about the hats and not the variant at 2-5 kHz.
        for (const auto& p : report.problems)
            EXPECT_EQ(p.row, MapRow::top);
    }
}
