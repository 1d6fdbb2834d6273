// The problem kinds of the finder, each judging one measure against its edge
// and its runs of seconds, and filling one problem with its texts and the
// Sculptor settings of its fix.

#include "analysis/Insight.h"
#include "analysis/Verdicts.h"
#include "explain/ProblemKindText.h"
#include "explain/ProblemParts.h"
#include "explain/Words.h"
#include "solver/Plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt::finder
{
using namespace kinds;

namespace
{
// A span's name without its time range.
juce::String bareName(const Analysis& analysis, const Span& span)
{
    // Cuts at the first " (" in the name, so any earlier bracket would end it too. A name without
    // one comes back whole.
    const juce::String name = spanName(analysis, span);
    const int cut = name.indexOf(" (");
    return cut >= 0 ? name.substring(0, cut) : name;
}

// Severity of the kinds judged on one edge with their runs.
int severityOf(const Finder& f, float m, const Edge& e, const Runs& runs)
{
    // The whole-track measure decides first: past the fix edge the severity is 2 however short the
    // runs are, even with no runs at all.
    if (beyond(m, e.fix, e.high))
        return 2;
    // With 200 heard seconds, runs under 60 s in total stay at severity 1. H is at least 1, so
    // empty runs also end here and their mean is not consulted.
    if (runs.seconds < 0.3f * f.H)
        return 1;
    // The mean covers bridged gaps as well, so only runs that stay bad nearly throughout reach
    // 0.8. On the grade scale 0.5 is the watch edge and 1 the fix edge, so 0.8 lies nearer the
    // fix.
    return runs.mean >= 0.8f ? 2 : 1;
}

// Keeps the corner frequencies given to the Sculptor within 20 Hz to 20 kHz.
float heldHz(float hz)
{
    // The finite test has to come before the clamp: a NaN compares false with both limits and
    // would pass through std::clamp unchanged. Infinity also ends at 20 Hz, not at the upper
    // limit.
    return std::isfinite(hz) ? std::clamp(hz, 20.0f, 20000.0f) : 20.0f;
}


// The shares of one tonal region: held centre, held side, and the hits.
struct Shares
{
    float centre = 0.0f, side = 0.0f, hits = 0.0f;
};

// Reads the four measured parts of a region and folds both hit parts, centre and side, into one
// share, since the texts speak of hits without saying where they sit.
Shares sharesOf(const Insight& in, int region)
{
    // findLeadMasked passes -1 when its band falls in no region. The three zero shares returned
    // then keep the array from being read out of range.
    if (region < 0 || region > 5)
        return {};
    const float* r = in.regionShare[region];
    return { r[centreHeldPart], r[sideHeldPart], r[centreHitPart] + r[sideHitPart] };
}

// Culprit for mud and harsh: the kind's runs, or its worst stretches when the
// runs cover most of the track; -1 when none is looked for or found.
int culpritOf(const Finder& f, const std::vector<float>& series, const Runs& runs, int loBand, int hiBand)
{
    // The culprit is the part that grows inside the spans, which needs enough of the track left
    // outside them. Runs covering 80% or more of the heard time are therefore searched again at
    // 0.85 instead of 0.5, with runs from 3 s and gaps up to 2 s.
    const Runs narrow = runs.seconds < 0.8f * f.H ? runs : runsOf(series, f.insight, 3, 2, 0.85f);
    // The second search can still come back empty or too wide. With 100 heard seconds, 90 s of
    // runs trigger it, and if 85 s remain the answer is -1 and the callers fall back on the
    // region's shares.
    if (narrow.seconds > 0.0f && narrow.seconds < 0.8f * f.H)
        return culprit(f.insight, narrow.spans, loBand, hiBand);
    return -1;
}


// How a source is brought in, by the share its figure quotes: "most of it"
// only for more than half, "the largest part" for the largest of the three
// shares, else it is named as what rises where the problem is heard.
juce::String sourceLead(float share, const Shares& sh, const char* most, const char* largest, const char* rises)
{
    // Compares the rounded percentage, not the raw share: 0.504 becomes 50 and is not called most,
    // while 0.506 becomes 51 and is.
    if (juce::roundToInt(static_cast<double>(share) * 100.0) > 50)
        return most;
    // The caller's share is one of the three, so this asks whether it is the maximum. The small
    // tolerance lets equal shares count as largest. A culprit with a small share gets the third
    // wording, which claims no size.
    return share >= std::max({ sh.centre, sh.side, sh.hits }) - 1e-6f ? largest : rises;
}

// Scales a score by how much the kind matters where the track will be played. Context 1 takes the
// club factor, 2 the headphone factor, and other values leave the score as it is.
float contextScore(const Finder& f, float club, float headphones)
{
    return f.options.context == 1 ? club : f.options.context == 2 ? headphones : 1.0f;
}
} // namespace

//==============================================================================
void findMud(Finder& f)
{
    const Insight& in = f.insight;
    const Edge& e = f.mudEdge;
    const float m = in.metric[InsightMetric::mud];
    // These runs, graded with the style's shift, decide whether there is a problem, how severe it
    // is and where. The source and the worst band below read mudMixSeries instead, so that a
    // change of style does not change what is blamed.
    const Runs runs = runsOf(f.mudSeries, in, 4, 3, 0.5f);
    // Six seconds of muddy runs are enough even if the whole-track figure is within its edge, so
    // one muddy section is not averaged away. Written as a negated comparison, the test also
    // treats a NaN as too short.
    if (!beyond(m, e.watch, e.high) && !(runs.seconds >= 6.0f))
        return;

    const Shares sh = sharesOf(in, 2);
    // The culprit is sought in bands 11 to 14, the same bands the worst-band search below goes
    // through.
    const int cul = culpritOf(f, f.mudMixSeries, runsOf(f.mudMixSeries, in, 4, 3, 0.5f), 11, 14);
    enum { heldCentre, heldSide, hits } from;
    // What grows in the muddy seconds outranks what is large overall. Only when no culprit was
    // found (-1) do the shares decide, and then a tie goes to the side first and to the centre
    // before the hits: 0.35 side, 0.35 centre and 0.30 hits gives the side.
    if (cul == 0)
        from = heldCentre;
    else if (cul == 2)
        from = heldSide;
    else if (cul == 1 || cul == 3)
        from = hits;
    else if (sh.side >= sh.centre && sh.side >= sh.hits)
        from = heldSide;
    else if (sh.centre < sh.hits)
        from = hits;
    else
        from = heldCentre;

    Problem p = fresh(ProblemKind::mud, MapRow::lowMids);
    juce::String sourceText;
    bool sideFlag = false;
    // Must hold the same share that the source text prints, because sourceLead chooses its wording
    // from it. It starts at the hits, and the two held branches replace it.
    float quoted = sh.hits;
    if (from == heldSide)
    {
        quoted = sh.side;
        // This branch is reached with a culprit only when that culprit is the held side, so any
        // value from 0 up justifies saying that it grows there.
        sourceText = "pads, chords and reverbs in the side (" + percentText(sh.side) + " of the low mids is held side"
                   + (cul >= 0 ? ", and that is what grows where it gets muddy)" : ")");
        p.source = 3;
        // Being the source is not enough to treat the side alone: the side must hold more than
        // half of the region. At 0.45 the text still names the side, but the Sculptor setting
        // further down stays at ms 0.
        sideFlag = sh.side > 0.5f;
    }
    else if (from == heldCentre)
    {
        quoted = sh.centre;
        sourceText = "the bass's harmonics, keys or a low synth in the centre (" + percentText(sh.centre)
                   + " is held centre" + (cul >= 0 ? ", growing where it gets muddy)" : ")");
        p.source = 1;
    }
    else
    {
        sourceText = juce::String(kickFound(f.analysis, f.insight) ? "the kick and snare bodies" : "the drum bodies") + " ("
                   + percentText(sh.hits) + " comes with the hits)";
        p.source = 0;
    }

    // The worst band: where held sound stands out most of its neighbours in
    // the muddy seconds.
    int best = 12;
    // Low enough that the first band, 11, normally takes the lead at once. Later bands must be
    // strictly greater, so a tie keeps the lower band.
    float bestValue = -100.0f;
    if (in.seconds.empty())
        best = 11;
    else
    {
        std::vector<float> values;
        for (int b = 11; b <= 14; ++b)
        {
            values.clear();
            // Stops at the shorter of the two lists, as nothing here guarantees that the series
            // has one value per second.
            for (size_t t = 0; t < in.seconds.size() && t < f.mudMixSeries.size(); ++t)
            {
                // Only seconds at or past the watch grade count, so clean passages do not dilute
                // the search. The negated form also skips a NaN.
                if (!(f.mudMixSeries[t] >= 0.5f))
                    continue;
                const auto& L = in.seconds[t].bandLevels;
                values.push_back(L[centreHeldPart][b] + L[sideHeldPart][b] - L[centreHeldPart][b - 2]
                                 - L[sideHeldPart][b + 2]);
            }
            // The median keeps a few odd seconds from choosing the band. With no muddy second
            // every band scores 0, and band 11 wins by coming first.
            const float v = values.empty() ? 0.0f : medianOf(values);
            if (v > bestValue)
            {
                bestValue = v;
                best = b;
            }
        }
    }
    const float fHz = kBandHz[best];

    p.severity = severityOf(f, m, e, runs);
    p.loHz = 200.0f;
    p.hiHz = 500.0f;
    // The empty test comes first because the other branch reads spans[0]. Runs over more than 60%
    // of the heard time get the general title, since naming one section would mislead.
    p.title = runs.spans.empty() || runs.seconds > 0.6f * f.H ? juce::String("Muddy low mids")
                                                               : "Mud in " + bareName(f.analysis, runs.spans[0]);
    p.where = whereOf(f, runs);
    p.evidence = "Held sound at 200-500 Hz sits " + db1(m) + " against the mix's 100 Hz - 6.3 kHz average "
               + against(e) + ", worst around " + formatHz(fHz) + ". "
               + sourceLead(quoted, sh, "Most of it comes from ", "The largest part of it comes from ",
                            "What grows where it gets muddy comes from ")
               + sourceText + ".";
    if (f.contextWord == "club")
        p.why = "On a big system low mids pile up in the room and blur the kick and bass.";
    else if (f.contextWord == "headphones")
        p.why = "On headphones and small speakers it reads as boxy and closed, and it hides the leads.";
    else
        p.why = "It blurs the kick and bass on a big system and sounds boxy on headphones.";
    // The advice cuts where it is worst: the band measured and its two
    // neighbours.
    p.worstHz = fHz;
    // best lies between 11 and 14, so the neighbours read here are within bands 10 to 15.
    const juce::String worstBand = hzRangeText(kBandHz[best - 1], kBandHz[best + 1]);
    if (p.source == 1)
        p.fix = "Dip " + worstBand + " on the bass or the keys (a broad 2 dB), or move one of them up an octave in the "
                "busy parts.";
    else if (p.source == 3)
        p.fix = "Cut " + worstBand + " by 2-3 dB on the pads and the reverb returns, or high-pass them at 150-200 Hz.";
    else
        p.fix = juce::String("Take 2-3 dB out of ") + (kickFound(f.analysis, f.insight) ? "the kick and snare" : "the drums")
                + " around " + formatHz(fHz) + " (their boxy body), not out of the whole mix.";
    p.moduleLine = "SCULPTOR can hold " + hzRangeText(fHz / 2.0f, 2.0f * fHz) + " at " + f.genreName
                 + "'s balance only while it piles up, the drum hits untouched.";
    p.canFix = true;
    p.action = "SCULPT THE MUD";

    // A reference into p, so the settings must be written before p is moved into the report at the
    // end.
    ScP& sc = p.sculptor;
    sc.mode = 0;
    sc.target = 0;
    sc.focus = 0;
    sc.process = 1;
    sc.ms = from == heldSide && sideFlag ? 2 : 0;
    // Grows by 10 for each dB past the watch edge: 2 dB over gives 70, and 5 dB or more gives the
    // full 100. When only the runs raised the problem, the excess is clamped to 0 and the amount
    // is 50.
    sc.amount = std::min(50.0f + 10.0f * std::max(m - e.watch, 0.0f), 100.0f);
    sc.speed = 35.0f;
    sc.tone = 0.0f;
    sc.smooth = 50.0f;
    sc.enhance = 2.0f;
    sc.preeq = 0.0f;
    // One octave either side of the worst band, the same range the module line names: a worst band
    // at 300 Hz would be held from 150 to 600 Hz.
    sc.lo = heldHz(fHz / 2.0f);
    sc.hi = heldHz(2.0f * fHz);
    sc.max = 5.0f;

    // Severity sets the base and the runs add to it. rankProblems later weights this score by
    // p.sure, so the certainty must not be multiplied in here as well.
    p.score = p.severity + runWeight(f, runs);
    // Without any run the problem rests on the whole-track figure alone, which costs 15% of the
    // certainty. With confidence 0.9 and trust 0.5 that is 0.45 with runs and about 0.38 without.
    p.sure = f.confidence * e.trust * (runs.seconds > 0.0f ? 1.0f : 0.85f);
    f.report.problems.push_back(std::move(p));
}

// Judges one bass note that is louder than its neighbours. Unlike mud, it is raised by the
// whole-track figure only: the runs shape severity, place and score but cannot raise it by
// themselves.
void findBassBoom(Finder& f)
{
    const Insight& in = f.insight;
    if (!in.measured[InsightMetric::bassBoom])
        return;
    const Edge& e = f.boomEdge;
    const float m = in.metric[InsightMetric::bassBoom];
    if (!beyond(m, e.watch, e.high))
        return;
    const Runs runs = runsOf(f.boomSeries, in, 2, 4, 0.5f);
    const float hz = in.boomHz;

    Problem p = fresh(ProblemKind::bassBoom, MapRow::kickBass);
    p.severity = severityOf(f, m, e, runs);
    // A factor of 1.12 is about two semitones, so the marked range spans roughly a third of an
    // octave around the note: 100 Hz gives about 89 to 112 Hz.
    p.loHz = hz / 1.12f;
    p.hiHz = hz * 1.12f;
    p.source = 1;
    p.title = "Bass note booms (" + formatHz(hz) + ", around " + noteName(hz) + ")";
    p.where = whereOf(f, runs);
    p.evidence = "Notes around " + formatHz(hz) + " sit " + one(m)
               + " dB over the typical bass note, judged by how loud they sound, not by level " + against(e) + ".";
    p.why = f.contextWord == "headphones"
              ? "On earbuds it is mostly lost; on a car or club system that note jumps out and eats the limiter's "
                "headroom."
              : "On a club system that note jumps out of the line, and every time it plays the limiter works harder.";
    p.fix = "Lower that note in the bass (velocity or a narrow 2-4 dB dynamic cut at " + formatHz(hz)
          + " on the bass track), or check the room you mixed in: untreated rooms hide it.";
    p.moduleLine = "SCULPTOR can hold the centre around " + formatHz(hz)
                 + " to the track's own typical level: the loud note comes down, the others stay.";
    p.canFix = true;
    p.action = "EVEN OUT THE BASS";

    ScP& sc = p.sculptor;
    sc.mode = 0;
    sc.target = 2;
    sc.focus = 0;
    sc.process = 1;
    // Pairs with the module line, which promises to hold the centre. Likewise target 2 goes with
    // the track's own typical level, where the mud fix uses target 0 for the genre's balance. Text
    // and settings have to change together.
    sc.ms = 1;
    sc.amount = 70.0f;
    sc.speed = 45.0f;
    sc.smooth = 40.0f;
    sc.enhance = 2.0f;
    // Much wider than the range marked on the problem: a 60 Hz note is held from about 35 to 102
    // Hz. For notes under 34 Hz the lower corner falls below 20 Hz and is clamped there.
    sc.lo = heldHz(hz / 1.7f);
    sc.hi = heldHz(hz * 1.7f);
    sc.max = 6.0f;

    // Club playback raises the rank by a quarter and headphones lower it by a fifth, matching the
    // reasons given in the text above.
    p.score = contextScore(f, 1.25f, 0.8f) * (p.severity + runWeight(f, runs));
    p.sure = 0.9f * f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

void findKickBuried(Finder& f)
{
    const Insight& in = f.insight;
    const Analysis& a = f.analysis;
    // A missing kick is reported as a note, not as a problem, so the reader learns why nothing was
    // judged. This has to come before the metric is read.
    if (!in.measured[InsightMetric::kickOverBass])
    {
        f.report.notes.add("Kick against bass: no steady kick hits were found in the loud parts.");
        return;
    }
    if (!kickFound(a, in))
    {
        // The hits on the beat carry no low body: what the kick band counts
        // as hits are the bass's own notes.
        f.report.notes.add("Kick against bass: the hits on the beat carry no kick body, so it is not judged.");
        return;
    }
    const Edge& e = f.kickEdge;
    const float m = in.metric[InsightMetric::kickOverBass];
    const Runs runs = runsOf(f.kickSeries, in, 4, 3, 0.5f);
    // Runs covering a quarter of the heard seconds raise the problem even when the overall figure
    // passes. The limit scales with the track, where mud uses a fixed 6 s.
    if (!beyond(m, e.watch, e.high) && !(runs.seconds >= 0.25f * f.H))
        return;

    // Prefers the kick's own pitch where it is valid and falls back on its band. The floor of 1 Hz
    // keeps a zero from becoming the divisor in the logarithm below.
    const float kick = std::max(a.kickValid ? a.kickHz : in.kickBandHz, 1.0f);
    bool onKick = false;
    // The clamp keeps the loop inside lowPeakHz even if the stored count is negative or too large.
    for (int i = 0; i < std::clamp(static_cast<int>(a.lowPeakCount), 0, Analysis::kMaxLowPeaks); ++i)
    {
        const float peak = a.lowPeakHz[i];
        // 0.17 octave is about two semitones. With the kick at 50 Hz, a peak at 55 Hz is 0.14
        // octave away and counts, while one at 58 Hz is 0.21 away and does not. The test for a
        // positive peak must come first, as the logarithm needs it.
        if (peak > 0.0f && std::abs(std::log2(peak / kick)) < 0.17f)
            onKick = true;
    }
    const float band = in.kickBandHz;

    Problem p = fresh(ProblemKind::kickBuried, MapRow::kickBass);
    p.severity = severityOf(f, m, e, runs);
    p.loHz = band / 1.26f;
    p.hiHz = band * 1.26f;
    p.source = 0;
    p.title = "Kick buried under the bass";
    p.where = whereOf(f, runs);
    // The sign chooses the words, so a negative figure is printed as a positive distance under the
    // bass: -1.2 reads "1.2 dB under". The limit is -0.05 because one decimal is shown, and
    // anything nearer zero would round to 0.0.
    p.evidence = "On its hits the kick stands " + (m < -0.05f ? fixed(-m, 1) + " dB under" : "only " + db1(m) + " over")
               + " the held bass in its own band around "
               + formatHz(band) + " " + against(e) + "."
               + (onKick ? " A bass note sits right on the kick's fundamental." : "");
    p.why = "The kick is what a club system and the dancers lock to; when the bass fills its band the groove goes "
            "soft and the limiter cannot tell them apart.";
    // Each option a clause of one list, the first written as the sentence's start.
    juce::StringArray options;
    if (onKick)
        options.add("move the bass note or the kick's tuning so their fundamentals differ");
    options.add("sidechain the bass to the kick (2-4 dB, short release)");
    options.add("cut the bass 1-2 dB at " + formatHz(band));
    // The capital is set after joining because the first clause varies with onKick. Two options
    // are added unconditionally, so the list has a first letter to raise.
    const juce::String list = options.joinIntoString(", or ");
    p.fix = list.substring(0, 1).toUpperCase() + list.substring(1) + ".";
    p.moduleLine = "SCULPTOR's KICK focus lifts the kick's band on each hit and dips the build-up just after it.";
    p.canFix = true;
    p.action = "BRING THE KICK OUT";

    ScP& sc = p.sculptor;
    sc.mode = 0;
    sc.target = 0;
    // Focus 1 goes with the KICK focus named in the module line, as 3 goes with LEAD in
    // findLeadMasked.
    sc.focus = 1;
    sc.process = 0;
    sc.ms = 0;
    sc.amount = 20.0f;
    sc.speed = 50.0f;
    sc.smooth = 50.0f;
    // Here the problem lies below the edge, hence watch minus m. A kick 3 dB under it gets 2.9,
    // and the cap of 4 is reached at about 6.7 dB. If only the runs raised the problem, m may be
    // above the edge, and the lower limit of 2 applies.
    sc.enhance = std::clamp(2.0f + 0.3f * (e.watch - m), 2.0f, 4.0f);
    sc.lo = 25.0f;
    sc.hi = 16000.0f;
    sc.max = 4.0f;

    p.score = contextScore(f, 1.25f, 1.0f) * (p.severity + runWeight(f, runs));
    p.sure = 0.85f * f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

// The hits that live in a band, by its centre: what masks a lead there
// with its hits is not the hats below 2 kHz.
juce::String hitsAt(float lo, float hi)
{
    // The geometric mean is the middle of a band by pitch: 1000 to 3000 Hz centres on about 1732
    // Hz and gives claps and snare, while 2000 to 5000 Hz centres on about 3162 Hz and gives hats
    // or claps.
    const float c = std::sqrt(lo * hi);
    if (c < 2000.0f)
        return "claps and snare";
    if (c < 6000.0f)
        return "hats or claps";
    return "hats and cymbals";
}

// Judges the lead against everything else in its own band. It turns that band into a tonal region
// to learn whether the side or the hits cover the lead, and lets the larger share steer both
// evidence and advice.
void findLeadMasked(Finder& f)
{
    const Insight& in = f.insight;
    // Having no lead is normal for some music, so it leaves a note and ends here, before the
    // metric and the lead band are used.
    if (!in.measured[InsightMetric::leadOverRest])
    {
        f.report.notes.add("Lead masking: no centred lead or vocal stands out from the rest, so there is nothing to "
                           "judge (normal for pad-led and dub tracks).");
        return;
    }
    const Edge& e = f.leadEdge;
    const float m = in.metric[InsightMetric::leadOverRest];
    const Runs runs = runsOf(f.leadSeries, in, 4, 3, 0.5f);
    if (!beyond(m, e.watch, e.high) && !(runs.seconds >= 0.3f * f.H))
        return;

    const float lo = in.leadBand[0], hi = in.leadBand[1];
    // The band of the lead window's centre, and its tonal region.
    const double fc = std::sqrt(static_cast<double>(lo) * static_cast<double>(hi));
    int band = 0;
    // Three bands to the octave with 1 kHz at index 17: a centre of 2000 Hz gives band 20, and
    // 3162 Hz gives 22. The clamp keeps the index within 0 to 30, and the test above it leaves
    // band 0 for a centre that has no usable logarithm.
    if (fc > 0.0 && std::isfinite(fc))
        band = static_cast<int>(std::clamp(std::round(3.0 * std::log2(fc / 1000.0)) + 17.0, 0.0, 30.0));
    // Stays -1 if no region contains the band, and sharesOf then returns zeros. The region limits
    // are inclusive at both ends.
    int region = -1;
    for (int r = 0; r < 6; ++r)
        if (band >= kRegionBands[r][0] && band <= kRegionBands[r][1])
            region = r;
    const Shares sh = sharesOf(in, region);

    Problem p = fresh(ProblemKind::leadMasked, MapRow::mids);
    p.severity = severityOf(f, m, e, runs);
    p.loHz = lo;
    p.hiHz = hi;
    p.source = 2;
    p.title = "Lead masked (" + hzRangeText(lo, hi) + ")";
    p.where = whereOf(f, runs);
    // Its word follows its sign: a part under the rest is not "-1.0 dB over" it.
    p.evidence = "The centred, held part in its band stands "
               + (m < -0.05f ? fixed(-m, 1) + " dB under" : db1(m) + " over") + " everything else there " + against(e)
               + "; "
               + (sh.side >= sh.hits ? "pads and reverbs in the side cover " + percentText(sh.side)
                                     : "hits (" + hitsAt(lo, hi).replace(" and ", ", ").replace(" or ", ", ")
                                           + ") cover " + percentText(sh.hits))
               + " of that region.";
    p.why = "The lead or vocal carries the track; when it is masked listeners turn the whole track up to hear it, "
            "and on streaming that only makes it quieter.";
    // Hats and claps cover a lead in the presence with their 2-4 kHz; a lead
    // lower or higher meets them in its own band, so that is where they dip.
    const bool presenceLead = hi >= 2000.0f && lo <= 4000.0f;
    // The condition is the exact opposite of the one in the evidence, so both name the same
    // masker, and a tie goes to the side in both. A lead at 500 to 1200 Hz under hits is told to
    // lower claps and snare in that range, as a 2-4 kHz dip would miss it.
    p.fix = sh.side < sh.hits ? (presenceLead ? juce::String("Lower the hats or claps a little, or dip their 2-4 kHz "
                                                             "while the lead plays.")
                                              : "Lower the " + hitsAt(lo, hi) + " a little, or dip their "
                                                    + hzRangeText(lo, hi) + " while the lead plays.")
                              : "Dip " + hzRangeText(lo, hi)
                                    + " by 2 dB on the pads and the reverb returns, or sidechain them gently to the "
                                      "lead.";
    p.moduleLine = "SCULPTOR's LEAD focus lifts the centre in that band while the lead plays and dips the side under "
                   "it.";
    p.canFix = true;
    p.action = "LIFT THE LEAD";

    ScP& sc = p.sculptor;
    sc.mode = 0;
    sc.target = 0;
    sc.focus = 3;
    sc.process = 0;
    sc.ms = 0;
    sc.amount = 20.0f;
    sc.speed = 40.0f;
    sc.smooth = 50.0f;
    // Same rule as for the kick: 2 at the watch edge, 0.3 more for each dB under it, at most 4.
    sc.enhance = std::clamp(2.0f + 0.3f * (e.watch - m), 2.0f, 4.0f);
    sc.lo = 25.0f;
    sc.hi = 16000.0f;
    sc.max = 4.0f;

    p.score = p.severity + runWeight(f, runs);
    p.sure = 0.8f * f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

void findHarsh(Finder& f)
{
    const Insight& in = f.insight;
    const Edge& e = f.presenceEdge;
    const float m = in.metric[InsightMetric::presenceLoud];
    const Runs runs = runsOf(f.presenceSeries, in, 3, 3, 0.5f);
    // Five seconds of harsh runs suffice without the overall figure, slightly fewer than the six
    // for mud.
    if (!beyond(m, e.watch, e.high) && !(runs.seconds >= 5.0f))
        return;

    const Shares sh = sharesOf(in, 4);
    const int cul = culpritOf(f, f.presenceMixSeries, runsOf(f.presenceMixSeries, in, 3, 3, 0.5f), 20, 24);
    // Chosen as for mud, culprit first, but the fallback differs: the hits win only from a share
    // of 0.5, and a tie between centre and side goes to the centre.
    enum { centre, side, hitsPart } from;
    float hitsWeight = sh.hits;
    if (cul == 1 || cul == 3)
    {
        from = hitsPart;
        // Hits found as the culprit must also win the process choice below, which asks for 0.5.
        // With a share of 0.3 the weight is raised to 0.5 for that choice alone, and the evidence
        // still quotes 30%.
        hitsWeight = std::max(sh.hits, 0.5f);
    }
    else if (cul == 0)
        from = centre;
    else if (cul == 2)
        from = side;
    else if (sh.hits >= 0.5f)
        from = hitsPart;
    else if (sh.centre >= sh.side)
        from = centre;
    else
        from = side;

    Problem p = fresh(ProblemKind::harsh, MapRow::presence);
    juce::String sourceText;
    const float quoted = from == hitsPart ? sh.hits : from == side ? sh.side : sh.centre;
    if (from == hitsPart)
    {
        sourceText = "hats, claps and snares (" + percentText(sh.hits) + " of it comes with the hits)";
        p.source = 5;
    }
    else if (from == side)
    {
        sourceText = "wide synths, pads or reverbs in the side (" + percentText(sh.side) + ")";
        p.source = 3;
    }
    else
    {
        sourceText = "a lead, a vocal or a synth in the centre (" + percentText(sh.centre) + ")";
        p.source = 2;
    }
    // Decides between a general problem and a local one for the title, the module line and the
    // Sculptor target. When it is false there is at least one span, which makes the spans[0] in
    // the title valid.
    const bool spread = runs.spans.empty() || runs.seconds >= 0.6f * f.H;

    p.severity = severityOf(f, m, e, runs);
    p.loHz = 2000.0f;
    p.hiHz = 5000.0f;
    p.title = spread ? juce::String("Harsh 2-5 kHz") : "Harsh in " + bareName(f.analysis, runs.spans[0]);
    p.where = whereOf(f, runs);
    p.evidence = "At its loudest moments 2-5 kHz sits " + db1(m) + " against the 100 Hz - 6.3 kHz average "
               + against(e) + ". "
               + sourceLead(quoted, sh, "Most of it is ", "The largest part of it is ",
                            "What rises in those moments is ")
               + sourceText + ".";
    p.why = f.contextWord == "club"
              ? "Loud club playback makes 2-5 kHz painful fastest; people leave the floor before they know why."
              : "2-5 kHz is where hearing is most sensitive: on headphones and phones it is the first thing that "
                "tires the ear.";
    // A lead is named only where one stands out of the mix; otherwise the
    // centre part is called what the evidence calls it.
    if (p.source == 2)
        p.fix = juce::String("Dip 2.5-4 kHz on ")
                + (leadFound(in) ? "the lead or vocal" : "the vocal or synth in the centre")
                + " by 2 dB, or use a dynamic EQ there that only acts when it gets loud.";
    else if (p.source == 5)
        p.fix = "Lower the hats and claps 1-2 dB, or soften their 3-4 kHz (a transient shaper or a de-esser on the "
                "drum bus).";
    else
        p.fix = "Dip 2.5-5 kHz on the wide synths and reverb returns, or darken the reverbs.";
    p.moduleLine = spread ? "SCULPTOR in CUT mode holds 2-6.5 kHz under " + f.genreName
                                + "'s balance whenever it rises past it."
                          : juce::String("SCULPTOR in CUT mode takes 2-6.5 kHz down only in the moments it jumps over "
                                         "the track's own average.");
    p.canFix = true;
    p.action = "TAME IT";

    ScP& sc = p.sculptor;
    sc.mode = 1;
    // Spread harshness is held to the genre's balance (0). A local one is held to the track's own
    // average (2), so that only the moments that jump over it are cut. The module line states the
    // same choice.
    sc.target = spread ? 0 : 2;
    sc.focus = 0;
    sc.process = hitsWeight >= 0.5f ? 2 : 0;
    sc.ms = 0;
    // 60 at the watch edge and 8 more per dB: 2 dB over gives 76, and the cap of 85 is reached
    // just past 3 dB.
    sc.amount = std::min(60.0f + 8.0f * std::max(m - e.watch, 0.0f), 85.0f);
    sc.speed = 70.0f;
    sc.smooth = 50.0f;
    sc.enhance = 2.0f;
    sc.lo = 2000.0f;
    sc.hi = 6500.0f;
    sc.max = 6.0f;

    p.score = contextScore(f, 1.0f, 1.25f) * (p.severity + runWeight(f, runs));
    p.sure = f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

//==============================================================================
void findSharpHits(Finder& f)
{
    const Insight& in = f.insight;
    const float midValue = in.metric[InsightMetric::spikeMid];
    const float highValue = in.metric[InsightMetric::spikeHigh];
    // Only a band the file carries (from its lower half up) is judged: over
    // a codec's cut or a low-pass, the frames of an empty band jump as noise
    // does, and no hats or claps play there.
    const int top = topBandHad(f.analysis);
    // Each range needs the file to reach its own band, 22 for the mids and 26 for the highs, so a
    // file that stops between them can still be judged on its mids.
    const bool midOut = top >= 22 && beyond(midValue, f.spikeMidEdge.watch, f.spikeMidEdge.high);
    const bool highOut = top >= 26 && beyond(highValue, f.spikeHighEdge.watch, f.spikeHighEdge.high);
    if (!midOut && !highOut)
        return;
    // The two figures have different edges, so they are compared by grade, not in dB. Grade stops
    // at 1 from the fix edge on, so two ranges both past it tie, and a tie goes to the hats.
    const bool hats = highOut && (!midOut || grade(highValue, f.spikeHighEdge) >= grade(midValue, f.spikeMidEdge));
    const float value = hats ? highValue : midValue;
    const Edge& e = hats ? f.spikeHighEdge : f.spikeMidEdge;
    // Series, value and edge must come from the same range, because severityOf weighs the value
    // and the runs together.
    const Runs runs = runsOf(hats ? f.spikeHighSeries : f.spikeMidSeries, in, 3, 3, 0.5f);

    Problem p = fresh(ProblemKind::sharpHits, hats ? MapRow::top : MapRow::presence);
    p.source = 5;
    p.loHz = hats ? 6300.0f : 2000.0f;
    p.hiHz = hats ? 12500.0f : 5000.0f;
    p.severity = severityOf(f, value, e, runs);
    p.title = hats ? "Sharp hats and esses (6-12 kHz)" : "Sharp hits at 2-5 kHz";
    p.where = whereOf(f, runs);
    p.evidence = "The loudest frames at " + juce::String(hats ? "6-12 kHz" : "2-5 kHz") + " jump " + one(value)
               + " dB more than the rest of the spectrum does " + against(e) + ".";
    p.why = "Sharp, short hits read as harsh and brittle long before the average balance looks bright, and they cost "
            "the limiter peaks.";
    p.fix = hats ? "Soften the hats, shakers and esses: a de-esser on the vocal, a transient shaper or lower "
                   "velocities on the hats."
                 : "Soften the attack of the claps and snares (a transient shaper, or 1-2 dB at 3 kHz on their bus).";
    p.moduleLine = "SCULPTOR in CUT mode, on hits only, softens just those frames; the air between them stays.";
    p.canFix = true;
    p.action = "SOFTEN THE HITS";

    ScP& sc = p.sculptor;
    sc.mode = 1;
    sc.target = 2;
    sc.focus = 0;
    // Process 2 is the setting for hits only that the module line promises. findHarsh uses it too
    // when hits are the source.
    sc.process = 2;
    sc.ms = 0;
    sc.amount = hats ? 70.0f : 65.0f;
    sc.speed = 85.0f;
    sc.smooth = 50.0f;
    sc.enhance = 2.0f;
    sc.lo = hats ? 5000.0f : 2000.0f;
    sc.hi = hats ? 14000.0f : 6000.0f;
    sc.max = hats ? 6.0f : 5.0f;

    // contextScore does not fit here, as it leaves the neutral context at 1. This kind ranks
    // slightly lower, at 0.95, everywhere but on headphones.
    p.score = (f.options.context == 2 ? 1.2f : 0.95f) * (p.severity + runWeight(f, runs));
    // Lossy coding lowers the certainty for the hats only; the 2-5 kHz judgement keeps its full
    // value.
    p.sure = f.confidence * e.trust * (hats && f.analysis.lossy ? 0.8f : 1.0f);
    f.report.problems.push_back(std::move(p));
}

void findSquashed(Finder& f)
{
    const Insight& in = f.insight;
    const Edge& e = f.squashEdge;
    const float value = in.metric[InsightMetric::peakOverLevel];
    const Runs runs = runsOf(f.squashSeries, in, 4, 2, 0.5f);
    // Kept apart from the run test because the evidence needs to know which of the two raised the
    // problem. Without it, 8 s of squashed runs are required.
    const bool whole = beyond(value, e.watch, e.high);
    if (!whole && !(runs.seconds >= 8.0f))
        return;

    Problem p = fresh(ProblemKind::squashed, MapRow::dynamics);
    p.severity = severityOf(f, value, e, runs);
    // Covers both needs of the title: the runs are short of 60% of the heard time, and there is a
    // first span to name.
    const bool inPart = runs.seconds < 0.6f * f.H && !runs.spans.empty();
    p.title = inPart ? "Squashed in " + bareName(f.analysis, runs.spans[0])
                     : juce::String("Loud parts already squashed");
    p.where = whereOf(f, runs);
    // Found on one part while the whole track keeps its peaks: the figure
    // quoted is that part's, and the whole track's stands beside it.
    const float part = inPart ? squashedPartFigure(in, runs.spans) : std::numeric_limits<float>::quiet_NaN();
    // The spans are stored only when the whole track passes and the part has a usable figure. The
    // NaN given for a problem that is not confined to a part fails this test.
    if (!whole && std::isfinite(part))
        p.spans = runs.spans;
    // Filled spans act as the flag for the two-figure wording. They are set above only when inPart
    // held, so runs.spans[0] exists here.
    if (!p.spans.empty())
        p.evidence = "In " + bareName(f.analysis, runs.spans[0]) + " the peaks stand only " + one(part) + " dB over the level, second by second " + against(e)
                   + ", before the master has done anything; over the whole track they stand " + one(value)
                   + " dB over it.";
    else
        p.evidence = "In the loud parts the peaks stand only " + one(value) + " dB over the level, second by second "
                   + against(e) + ", before the master has done anything.";
    p.why = "A master gets its loudness by taking peaks down; a mix that arrives without them can only get denser and "
            "flatter, and the drums lose their snap.";
    p.fix = "Take the limiter or clipper off the mix bus (or the drum group) and ease the compression in those parts, "
            "then export again.";
    p.moduleLine = "Nothing in the master gives peaks back. Keep HOLD QUALITY on so the loudness stops where this mix "
                   "allows.";
    // No Sculptor settings are filled for this kind: the advice is to export again, since the
    // master cannot give peaks back.
    p.score = p.severity + runWeight(f, runs);
    p.sure = f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

// Compares the loud sections with each other. The spread figure alone raises the problem; the
// seconds are then searched only to show where the extremes are.
void findLoudPartsDiffer(Finder& f)
{
    const Insight& in = f.insight;
    const Edge& e = f.spreadEdge;
    if (!in.measured[InsightMetric::loudSpread])
        return;
    const float value = in.metric[InsightMetric::loudSpread];
    if (!beyond(value, e.watch, e.high))
        return;

    int loudest = -1, quietest = -1;
    for (size_t t = 0; t < in.seconds.size(); ++t)
    {
        const InsightSecond& s = in.seconds[t];
        // Seconds outside loud cells are skipped, as are those whose cell is below -70. The
        // negated comparison drops a NaN as well, which would otherwise upset the comparisons
        // below.
        if (s.cellClass != static_cast<std::uint8_t>(CellClass::loud) || !(s.cellLoudness >= -70.0f))
            continue;
        // A strict comparison, so the first of several equally loud seconds is kept. Both indexes
        // are set by the first second that passes the filter, so loudest at 0 or more means
        // quietest is valid too.
        if (loudest < 0 || s.cellLoudness > in.seconds[static_cast<size_t>(loudest)].cellLoudness)
            loudest = static_cast<int>(t);
        if (quietest < 0 || s.cellLoudness < in.seconds[static_cast<size_t>(quietest)].cellLoudness)
            quietest = static_cast<int>(t);
    }

    Problem p = fresh(ProblemKind::loudPartsDiffer, MapRow::dynamics);
    // There are no runs for this kind, so the fix edge alone separates 2 from 1 and severityOf is
    // not used.
    p.severity = beyond(value, e.fix, e.high) ? 2 : 1;
    p.title = "Loud parts at different levels";
    p.evidence = "The loud parts spread " + one(value) + " LU " + against(e);
    if (loudest >= 0)
    {
        // The indexes count seconds from the start of the measured audio. The song start is added
        // only in the texts, and the spans below keep the unshifted seconds.
        const float song = f.settings.songStart;
        p.evidence += "; loudest at " + timeText(static_cast<float>(loudest) + song) + ", quietest at "
                    + timeText(static_cast<float>(quietest) + song) + ".";
        // One-second spans with an exclusive end, the loudest first and so not necessarily in time
        // order. If only one second qualified, both spans are the same.
        p.spans.push_back({ static_cast<float>(loudest), static_cast<float>(loudest + 1) });
        p.spans.push_back({ static_cast<float>(quietest), static_cast<float>(quietest + 1) });
        p.where = spansText(f.analysis, p.spans, song);
    }
    else
        p.evidence += ".";
    p.why = "The limiter is set for the loudest part: a quieter drop then sounds weaker than the first, and a louder "
            "one gets squashed.";
    p.fix = "Level the drops against each other before export (the group faders or a gain automation), unless the "
            "difference is on purpose.";
    p.moduleLine = "The master treats the whole track with one setting, so it keeps this difference.";
    p.score = 0.8f * p.severity;
    p.sure = f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

void findTargetOutOfReach(Finder& f)
{
    // Without a plan the target counts as reached.
    if (f.plan == nullptr || !f.plan->heldBack || !(f.plan->targetLufs > f.plan->landedLufs + 0.3f))
        return;
    // Reached only when quality held the master back by more than 0.3 LU: landing at -8.2 for a
    // target of -8.0 raises nothing, while -9.0 is reported as 1.0 LU under.
    const float landed = f.plan->landedLufs, target = f.plan->targetLufs;
    Problem p = fresh(ProblemKind::targetOutOfReach, MapRow::dynamics);
    p.severity = 1;
    p.title = "Target needs more than this mix gives";
    // The style comes from the settings and is clamped before it indexes the name table, so a
    // value out of range names the nearest valid style.
    p.evidence = "HOLD QUALITY stopped at " + one(landed) + " LUFS, " + one(target - landed)
               + " LU under the target: more would take more limiting than the "
               + kStyleNames[std::clamp(f.settings.style, 0, kNumStyles - 1)] + " style allows.";
    p.why = "Past that point the master gets louder only by getting flatter; on streaming it is turned down again "
            "anyway.";
    p.fix = "Fix what costs the headroom (the problems above marked KICK + BASS and DYNAMICS), or choose a quieter "
            "target.";
    p.moduleLine = "Leave HOLD QUALITY on; the master sits where the mix allows.";
    // Score and certainty are fixed, as the plan states the shortfall directly and there are no
    // runs or genre edges to weigh.
    p.score = 0.9f;
    p.sure = 0.9f;
    f.report.problems.push_back(std::move(p));
}

} // namespace lt::finder
