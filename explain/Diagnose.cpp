// The whole-mix diagnosis: the 21 checks of a solved mix against the genre's
// released tracks, each leaving a judged issue with its evidence and a fix in
// the mix, or saying why it was not judged. Reads the mix's analysis and
// insight, the solve settings and the plan.

#include "explain/Diagnose.h"

#include "analysis/Genres.h"
#include "analysis/LowEnd.h"
#include "analysis/Verdicts.h"
#include "explain/Words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lt
{
namespace
{

// The smallest change of a region's level worth asking for: about the least
// step in level a listener hears on music. Advice never asks for less.
constexpr float kSmallestStepDb = 0.5f;

// A number with n decimals, a minus sign for negative values.
juce::String dec(double x, int n)
{
    return fixed(x, n);
}

// A whole number, halves to the even neighbour.
juce::String whole(double x)
{
    return juce::String(static_cast<long long>(std::nearbyint(x)));
}

// The shortest plain text with at most six significant digits.
juce::String general(double x)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.6g", x);
    juce::String s(buf);
    if (s.containsChar('e'))
    {
        s = juce::String(x, 12);
        if (s.containsChar('.'))
            s = s.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    }
    return s == "-0" ? juce::String("0") : s;
}

// A level in dB with one decimal, led by "+" above 0.049.
juce::String db1(float x)
{
    return (x > 0.049f ? "+" : "") + dec(x, 1) + " dB";
}

// A genre's peak-to-loudness figures, which are of masters (after limiting).
juce::String mastersPhrase(const FigureSource& source)
{
    return source.released ? source.words() + " masters" : source.words() + " for masters";
}

juce::String upperFirstOf(const juce::String& s)
{
    if (s.isEmpty())
        return s;
    return juce::String::charToString(s[0]).toUpperCase() + s.substring(1);
}

juce::String lowerFirst(const juce::String& s)
{
    if (s.isEmpty())
        return s;
    return juce::String::charToString(s[0]).toLowerCase() + s.substring(1);
}

// The collector of one diagnosis.
struct Diag
{
    const Analysis& a;
    const SolveSettings& s;
    const Plan& plan;
    const StandardRow* row;
    std::vector<Issue> items;
    bool partial = false;
    juce::String partialPhrase;
    // The elements advice may name: the kick by the tempo's steady kick or by
    // the kick hits the insight measured over the bass; a lead by the
    // insight's lead window.
    bool kick = false;
    bool lead = false;

    const Insight& insight;

    Diag(const Analysis& analysis, const Insight& in, const SolveSettings& settings, const Plan& p,
         const StandardRow& stats)
        : a(analysis), s(settings), plan(p), row(&stats), insight(in)
    {
        kick = kickFound(analysis, in);
        lead = leadFound(in);
        // A file read to its end is the whole track, however short; a capture
        // heard with LISTEN counts as whole from a minute on (set when heard).
        partial = !a.whole;
        if (partial)
            partialPhrase = " in the " + whole(a.duration) + " s heard";
    }

    Issue& add(IssueId id, int severity, const juce::String& title)
    {
        Issue i;
        i.id = id;
        i.severity = severity;
        i.title = title;
        items.push_back(std::move(i));
        return items.back();
    }

    void skip(IssueId id, const juce::String& title, const juce::String& reason)
    {
        Issue i;
        i.id = id;
        i.title = title;
        i.evidence = reason;
        i.skipped = true;
        items.push_back(std::move(i));
    }

    const float* pct(StandardMetric m) const { return row->pct(m); }
    // The figures' source decides the words; what is the genre's own figure
    // decides how strongly a mix outside it is judged.
    bool own(StandardMetric m) const { return row->ownFigure(m); }
    bool ownTonal() const { return row->hasOwnRow(); }

    juce::String genrePhrase(StandardMetric m) const { return metricSource(s.genre, m, row).words(); }
    juce::String tonalPhrase() const { return tonalSource(s.genre, row).words(); }
};

// The two endings of a region check's advice.
const char* const kByAbout = " by about ";
const char* const kALittle = " a little: it sits just past the typical range.";

// One tonal region against the genre's typical range on the side it watches; a
// region reaching over the track's top band is not judged (said once).
void toneCheck(Diag& d, int region, bool high, IssueId id, const juce::String& title, const juce::String& fixText)
{
    if (!regionHad(region, d.a))
    {
        const juce::String name = juce::String(kRegionNames[region]) + " balance";
        const bool said = std::any_of(d.items.begin(), d.items.end(),
                                      [&name](const Issue& i) { return i.skipped && i.title == name; });
        if (!said)
            d.skip(id, name,
                   "Not judged: the file carries nothing above about "
                       + formatHz(kBandHz[std::min(topBandHad(d.a) + 1, kNumBands - 1)])
                       + " (a codec's cut or a low-pass), so the top is not the mix's balance there.");
        return;
    }
    const float L = d.a.regionLevel[region];
    const float* p = d.row->region[region];
    // Past the edge as the evidence prints both: a mix that reads as the
    // genre's P90 is not called too loud.
    const float v = high ? L - p[4] : p[0] - L;
    if (!pastAsShown(L, high ? p[4] : p[0], high))
        return;
    const int severity = d.ownTonal() && v > 2.0f ? 2 : 1;
    // The mix's own distance to the range it is judged against (and the line
    // prints): what to change in the mix. What the master did is measured on
    // the master, not taken from the size of its EQ move, which moves a
    // region by less (or more) than its gain.
    const float amount = v;

    Issue& i = d.add(id, severity, title);
    i.hz = kRegionEdges[region][0];
    i.hzHi = kRegionEdges[region][1];
    // The balance chart prints the region against the genre's median: the
    // evidence names that figure too, so the two read as one.
    i.evidence = regionWords(region, true) + ": " + db1(L) + " against the 100 Hz - 6.3 kHz average ("
                 + db1(L - p[2]) + " against the median); " + d.tonalPhrase() + ": "
                 + typicalRangeText(p[0], p[4], "dB") + ".";
    // No advice asks for a change under the smallest step anyone hears.
    if (amount < kSmallestStepDb)
        i.fix = fixText + kALittle;
    else
        i.fix = fixText + kByAbout + dec(amount, 1) + " dB.";
}

void mixClips(Diag& d)
{
    const Analysis& a = d.a;
    if (a.lossy)
    {
        d.skip(IssueId::mixClips, "Mix clips", "Not judged on a lossy file: its peaks are not the mix's peaks.");
        return;
    }
    // Clipping leaves flat tops at the peak: a fixed-point export over full
    // scale, or a clipper in the mix. Peaks over full scale without them are
    // overs a floating-point file keeps (or inter-sample peaks between
    // samples under it): nothing is clipped, and a note says what to watch.
    if (a.clipRuns > 0)
    {
        Issue& i = d.add(IssueId::mixClips, 2, "Mix clips");
        i.time = a.firstClipTime;
        i.evidence = juce::String(a.clipRuns) + " flat-topped runs at the peak level, the first at "
                     + timeText(a.firstClipTime + d.s.songStart) + "; true peak " + dec(a.truePeak, 1) + " dBTP"
                     + d.partialPhrase + ".";
        i.fix = "Lower the track or the master fader so the mix peaks under 0 dBFS (-3 to -6 is comfortable) and "
                "export again; nothing after a clip can undo it.";
        return;
    }
    if (a.truePeak >= 0.0f)
    {
        const bool samplesOver = a.samplePeak > 0.0f;
        Issue& i = d.add(IssueId::mixClips, 0, samplesOver ? "Peaks over 0 dBFS, not clipped" : "True peak over 0 dBTP");
        i.time = a.peakTime;
        if (samplesOver)
        {
            i.evidence = "The file peaks at +" + dec(a.samplePeak, 1) + " dBFS (true peak +" + dec(a.truePeak, 1)
                         + " dBTP) with no flat-topped runs: floating-point samples keep the overs, so nothing is "
                           "clipped.";
            i.fix = "Nothing to undo here. Exported in 16 or 24 bit the same mix would clip there: lower the master "
                    "fader so it peaks under 0 dBFS before such an export.";
        }
        else
        {
            i.evidence = "Every sample stays under full scale (peak " + dec(a.samplePeak, 1) + " dBFS), but the true "
                         "peak between them reaches +" + dec(a.truePeak, 1) + " dBTP, with no flat-topped runs: "
                         "nothing is clipped.";
            i.fix = "Nothing to undo: the master sets its own true peak. Leave the mix some headroom next time "
                    "(peaks around -3 to -6 dBFS).";
        }
        return;
    }
    if (d.partial)
        d.skip(IssueId::mixClips, "Mix clips",
               "No clipping in the part heard; the whole track is needed to say there is none.");
}

// A mix bus limiter leaves the peaks no further over the loudness than a
// limited master's: the peak to loudness sits inside the genre's masters'
// range (or under 8 dB), and the mix either plays as loud as the loudest
// quarter of those masters or is dense second by second too. Peaks further
// over the loudness than any limited master's are a mix that kept them,
// whatever one dense part does.
void alreadyLimited(Diag& d)
{
    const Analysis& a = d.a;
    const float* p = d.pct(StandardMetric::plr);
    const float* level = d.pct(StandardMetric::integrated);
    const bool asLoud = a.integrated >= level[3];
    if (!(a.plr <= std::max(8.0f, p[4]) && (a.plr < 8.0f || a.psrLow < 6.0f || asLoud)))
        return;
    Issue& i = d.add(IssueId::alreadyLimited, 2, "Mix already limited");
    i.evidence = "Peak to loudness " + dec(a.plr, 1) + " dB ("
                 + mastersPhrase(metricSource(d.s.genre, StandardMetric::plr, d.row)) + ", after limiting: "
                 + typicalRangeText(p[0], p[4], "dB", false) + "); lowest peak to short-term " + dec(a.psrLow, 1) + " dB";
    i.evidence += asLoud ? "; the mix already plays at " + dec(a.integrated, 1) + " LUFS, as loud as the loudest "
                               "quarter of "
                               + mastersPhrase(metricSource(d.s.genre, StandardMetric::integrated, d.row)) + " ("
                               + dec(level[3], 1) + " LUFS or louder)."
                         : juce::String(".");
    i.fix = "Take the limiter or clipper off the mix bus and export again: the master needs the peaks to work with.";
}

void subsonic(Diag& d)
{
    const Analysis& a = d.a;
    if (!(a.subsonicPeak > 2.0f))
        return;
    Issue* found = nullptr;
    for (auto& i : d.items)
        if (i.id == IssueId::tooMuchSub)
        {
            found = &i;
            break;
        }
    Issue& i = found != nullptr ? *found : d.add(IssueId::tooMuchSub, 2, "Too much sub");
    i.severity = 2;
    i.hz = 20.0f;
    i.hzHi = 30.0f;
    if (i.evidence.isNotEmpty())
        i.evidence += " ";
    i.evidence += "Energy under 28 Hz takes " + dec(a.subsonicPeak, 1) + " dB of the peak level on the loudest part.";
    if (i.fix.isEmpty())
        i.fix = juce::String("High-pass the tracks that are not ") + (d.kick ? "kick or bass" : "bass")
                + " at 30 Hz, and check the bass for rumble under 30 Hz.";
}

void thinLowEnd(Diag& d)
{
    const Analysis& a = d.a;
    const float* sub = d.row->region[0];
    const float* bass = d.row->region[1];
    const float dSub = sub[0] - a.regionLevel[0];
    const float dBass = bass[0] - a.regionLevel[1];
    if (!(dSub > 0.0f && dBass > 0.0f))
        return;
    const float s = std::min(dSub, dBass);
    Issue& i = d.add(IssueId::thinLowEnd, s > 2.0f && d.ownTonal() ? 2 : 1, "Thin low end");
    i.hz = 20.0f;
    i.hzHi = 250.0f;
    i.evidence = regionWords(0, true) + ": " + db1(a.regionLevel[0]) + " and " + regionWords(1) + ": "
                 + db1(a.regionLevel[1]) + " against the 100 Hz - 6.3 kHz average; " + d.tonalPhrase()
                 + " bottoms out at " + db1(sub[0]) + " and " + db1(bass[0]) + " for nine tracks in ten.";
    i.fix = juce::String(d.kick ? "Raise the kick or the bass" : "Raise the bass") + " in the mix by about "
            + dec(s + (bass[1] - bass[0]), 1) + " dB; a shelf on the master would lift rumble with it.";
}

// The plan's low-mid finding when the whole mix's low mids sit under their
// typical range (too little there); null otherwise.
const Finding* thinLowMids(const Plan& plan)
{
    for (const auto& f : plan.findings)
        if (f.kind == Kind::lowmid && f.rangeLo < f.rangeHi
            && std::round(f.measured * 10.0f) < std::round(f.rangeLo * 10.0f))
            return &f;
    return nullptr;
}

void kickChecks(Diag& d)
{
    const Analysis& a = d.a;
    if (!a.kickValid)
    {
        // Both are measured on the steady kick's hits; a kick found only by
        // its hits over the bass is still a kick, and the texts say so.
        if (d.kick)
        {
            d.skip(IssueId::muddyKick, "Muddy kick region",
                   "The kick does not hit on a steady beat through the loud parts, so its body and tail are not "
                   "measured.");
            d.skip(IssueId::kickBassBlock, "Kick and bass as one block",
                   "The kick does not hit on a steady beat through the loud parts.");
            return;
        }
        d.skip(IssueId::muddyKick, "Muddy kick region",
               "No steady kick found in the loud parts, so the kick checks are not made.");
        d.skip(IssueId::kickBassBlock, "Kick and bass as one block", "No steady kick found in the loud parts.");
        return;
    }

    {
        const float* p = d.pct(StandardMetric::kickBoxiness);
        const float b = a.kickBoxiness;
        if (b > kNoKickBodyDb)
            d.skip(IssueId::muddyKick, "Muddy kick region",
                   "The hits on the beat carry almost nothing at 40-100 Hz (150-350 Hz stands " + dec(b, 1)
                       + " dB over it): no kick body to judge.");
        else if (b > p[4] && thinLowMids(d.plan) != nullptr)
        {
            // One verdict on the region: the mix's low mids sit under their
            // typical range, so 150-350 Hz is not too much; it stands over the
            // kick's 40-100 Hz because that is weak, and cutting it would
            // contradict the low mids' own advice.
            const Finding& thin = *thinLowMids(d.plan);
            d.skip(IssueId::muddyKick, "Muddy kick region",
                   "150-350 Hz stands " + dec(b, 1) + " dB against the kick's own 40-100 Hz, but the low mids sit "
                       + dec(thin.rangeLo - thin.measured, 1) + " dB under their typical range on the whole mix: the kick's low end is weak, not its 150-350 Hz too strong, so no cut "
                         "is asked there.");
        }
        else if (b > p[4])
        {
            const int severity = b > p[4] + 3.0f && d.own(StandardMetric::kickBoxiness) ? 2 : 1;
            Issue& i = d.add(IssueId::muddyKick, severity, "Muddy kick region");
            i.hz = 150.0f;
            i.hzHi = 350.0f;
            i.evidence = "In the 120 ms after each kick, 150-350 Hz sits at " + dec(b, 1)
                         + " dB against the kick's own 40-100 Hz; " + d.genrePhrase(StandardMetric::kickBoxiness)
                         + " has it at " + dec(p[2], 1) + " dB typically (median) and at most " + dec(p[4], 1)
                         + " dB in nine tracks out of ten.";
            i.fix = "Cut 200-300 Hz on the kick or the bass, whichever fills it (HEAR 150-350 Hz to find it), by about "
                    + dec(b - p[4], 1) + " dB.";
        }
    }

    {
        const float* p = d.pct(StandardMetric::kickProminence);
        const float limit = std::min(p[0], 6.0f);
        const float prom = a.kickProminence;
        if (prom < limit && a.kickDecay > 0.6f)
        {
            Issue& i = d.add(IssueId::kickBassBlock, prom < limit - 2.0f ? 2 : 1, "Kick and bass as one block");
            i.hz = 35.0f;
            i.hzHi = 200.0f;
            i.evidence = "The low end drops only " + dec(prom, 1) + " dB before the next kick ("
                         + d.genrePhrase(StandardMetric::kickProminence) + ": " + typicalRangeText(p[0], p[4], "dB", false)
                         + (a.kickDecay >= 0.995f
                                ? juce::String("), and each kick is still ringing (less than 15 dB down) when the next "
                                               "one lands.")
                                : "), and each kick takes " + whole(a.kickDecay * 100.0)
                                      + " % of the time to the next kick to fade by 15 dB.");
            i.fix = "Sidechain the bass to the kick, or shorten the bass notes or the kick's tail, so the low end "
                    "breathes between kicks.";
        }
    }
}

void resonances(Diag& d)
{
    const Analysis& a = d.a;
    const float threshold = std::max(
        12.0f, d.own(StandardMetric::ringExcess) ? d.pct(StandardMetric::ringExcess)[4] : thr::kRingFix);
    const int count = std::clamp(a.ringCount, 0, Analysis::kMaxRings);
    for (int k = 0; k < count; ++k)
    {
        const Resonance& r = a.rings[k];
        if (!(r.excess > threshold))
            continue;
        Issue& i = d.add(IssueId::resonance, 2, "Resonance at " + formatHz(r.hz));
        i.hz = r.hz;
        i.evidence = "Rings at " + formatHz(r.hz) + " (" + noteName(r.hz) + "), there "
                     + whole(r.presence * 100.0) + " % of the time, " + dec(r.excess, 1)
                     + " dB above its surroundings" + (r.side != 0 ? ", mostly in the side." : ".");
        i.fix = juce::String(ringMayBeNote(r.hz, r.presence) ? kListenFirst : "")
                + "Find the track with HEAR and notch it there, Q about " + whole(r.q) + ": "
                + ringNotchAdvice(r.excess) + ".";
    }
}

void manyResonances(Diag& d)
{
    const Analysis& a = d.a;
    if (a.ringsFound <= 6)
        return;
    Issue& i = d.add(IssueId::manyResonances, 1, "Many resonances");
    i.evidence = juce::String(a.ringsFound) + " narrow rings found (" + d.genrePhrase(StandardMetric::ringCount) + ": "
                 + general(d.pct(StandardMetric::ringCount)[4])
                 + " or fewer for nine in ten); REPAIR takes the six strongest.";
    i.fix = "Look for one source (a resonant synth, a reverb, a room) with HEAR on the strongest frequencies.";
}

// The share of the loud seconds in which the side of a band stands over the
// edge against its mid; negative when the insight has no loud seconds.
float shareOfLoudSeconds(const Insight& insight, int band, float edgeDb)
{
    if (band < 0 || band >= kNumBands)
        return -1.0f;
    int loud = 0, over = 0;
    for (const InsightSecond& s : insight.seconds)
    {
        if (s.cellClass != static_cast<std::uint8_t>(CellClass::loud) || !(s.level > -80.0f))
            continue;
        const double mid = std::pow(10.0, s.bandLevels[centreHeldPart][band] / 10.0)
                         + std::pow(10.0, s.bandLevels[centreHitPart][band] / 10.0);
        const double side = std::pow(10.0, s.bandLevels[sideHeldPart][band] / 10.0)
                          + std::pow(10.0, s.bandLevels[sideHitPart][band] / 10.0);
        ++loud;
        over += side > mid * std::pow(10.0, edgeDb / 10.0) ? 1 : 0;
    }
    return insight.valid && loud > 0 ? static_cast<float>(over) / static_cast<float>(loud) : -1.0f;
}

void stereoBass(Diag& d)
{
    const Analysis& a = d.a;
    // Judged where the kick and the bass live, as the mono filter is set:
    // side on a band far under the low end's level is not bass.
    float S = -60.0f, f = 0.0f, lo = 0.0f, hi = 0.0f;
    int band = -1;
    for (int b = 2; b <= 8; ++b)
        if (lowEndBand(a, b))
        {
            if (lo <= 0.0f)
                lo = kBandHz[b];
            hi = kBandHz[b];
            if (a.sideOverMid[b] > S)
            {
                S = a.sideOverMid[b];
                f = kBandHz[b];
                band = b;
            }
        }
    // Loud enough, over the loud parts, to move the bass between the
    // speakers (the genre's released tracks may carry more).
    const float* p = d.pct(StandardMetric::bassSide);
    const float T = bassSideEdge(*d.row);
    if (!(S > T))
        return;
    Issue& i = d.add(IssueId::stereoBass, S > T + 4.0f ? 2 : 1, "Stereo bass");
    i.hz = lo;
    i.hzHi = hi;
    // How long, where the insight measured the loud seconds.
    const float share = shareOfLoudSeconds(d.insight, band, T);
    const juce::String howLong
        = share >= 0.0f ? " (over " + dec(T, 1) + " dB in " + whole(share * 100.0) + " % of the loud seconds)"
                        : juce::String();
    const juce::String loss = dec(sideMonoLossDb(S), 1);
    const juce::String what = sideCancelsInMono(S) ? "more side than mid: the bass cancels in mono, " + loss
                                                         + " dB under its stereo level there"
                              : S > 0.0f ? "more side than mid: the bass moves between the speakers and loses " + loss
                                               + " dB in mono there"
                                         : "the bass moves between the speakers and loses " + loss + " dB in mono there";
    i.evidence = "Side " + dec(S, 1) + " dB against the mid at " + formatHz(f) + " over the loud parts" + howLong
                 + ": " + what + " (a steady bass keeps its side under " + dec(T, 1) + " dB; "
                 + d.genrePhrase(StandardMetric::bassSide) + ": " + typicalRangeText(p[1], p[3], "dB") + ").";
    i.fix = d.kick ? "Make the bass and kick mono in the mix (and the reverbs on them); the master's mono filter "
                     "changes their level."
                   : "Make the bass mono in the mix (and the reverbs on it); the master's mono filter changes its "
                     "level.";
}

void monoLoss(Diag& d)
{
    const Analysis& a = d.a;
    const float* p = d.pct(StandardMetric::monoLoss);
    const float T = monoLossLimit(*d.row);
    const bool over = a.monoLoss > T;
    float c = std::min(a.bandCorrelation[8], 1.0f);
    int band = a.bandCorrelation[8] < 1.0f ? 8 : -1;
    // Only the bands the track carries: an empty band over a codec's cut
    // correlates as noise does.
    const int top = topBandHad(a);
    for (int b = 9; b <= top; ++b)
        if (a.bandCorrelation[b] < c)
        {
            c = a.bandCorrelation[b];
            band = b;
        }
    // A band cancels in mono where its sides work against each other, not
    // where they are merely unrelated (a correlation about 0 loses 3 dB in
    // mono, as any wide part does): where it loses as much level in mono as
    // a region out of phase does.
    const bool phase = band >= 0 && sideCancelsInMono(a.sideOverMid[band]);
    if (!(over || phase))
        return;
    const float fc = band >= 0 ? kBandHz[band] : 0.0f;
    // Inside its own limit the loss is no problem: a band out of phase is,
    // and the line is about that band.
    Issue& i = d.add(IssueId::monoLoss, over ? 2 : 1,
                     over ? juce::String("Loses level in mono") : "Out of phase around " + formatHz(fc));
    if (phase)
    {
        i.hz = fc / 1.26f;
        i.hzHi = fc * 1.26f;
    }
    const juce::String loss = dec(a.monoLoss, 2) + " LU quieter in mono (" + d.genrePhrase(StandardMetric::monoLoss)
                              + ": up to " + dec(p[4], 1) + ")";
    const juce::String bandText = phase ? "out of phase around " + formatHz(fc) + " (correlation " + dec(c, 2)
                                              + " over the loud parts: that band loses "
                                              + dec(sideMonoLossDb(a.sideOverMid[band]), 1) + " dB in mono)"
                                        : juce::String();
    if (over)
        i.evidence = loss + (phase ? "; " + bandText + "." : juce::String("."));
    else
        i.evidence = upperFirstOf(bandText) + ": left and right work against each other there, where a merely wide "
                                              "part loses 3.0 dB at most.";
    i.fix = phase ? "Check the wideners and stereo effects around " + formatHz(fc) + "; flip or narrow the one that cancels."
                  : juce::String("Narrow the widest tracks or effects; listen with MONO.");
}

void lopsided(Diag& d)
{
    const float b = d.a.balance;
    if (!(std::abs(b) > 1.0f))
        return;
    Issue& i = d.add(IssueId::lopsided, std::abs(b) > 2.0f ? 2 : 1, "Lopsided");
    i.evidence = juce::String(b > 0.0f ? "Left" : "Right") + " is " + dec(std::abs(b), 1) + " dB louder over the loud parts.";
    i.fix = "Find the track panned or sent off-centre (a delay, a hat) and balance it.";
}

void dcOffset(Diag& d)
{
    const Analysis& a = d.a;
    const float D = std::max(a.dcLeft, a.dcRight);
    if (!(D > -50.0f))
        return;
    Issue& i = d.add(IssueId::dcOffset, 1, "DC offset");
    i.evidence = "Mean level " + oneDecimalText(D) + " dBFS on the " + (a.dcLeft > a.dcRight ? "left" : "right") + " channel.";
    i.fix = "Add a DC filter or a 10-20 Hz high-pass on the source that has it (often a distorted or resampled track).";
}

void strayPeaks(Diag& d)
{
    const Analysis& a = d.a;
    const int n = std::clamp(a.strayPeakCount, 0, Analysis::kMaxStrayPeaks);
    if (n >= 1)
    {
        Issue& i = d.add(IssueId::strayPeaks, a.strayPeaks[0].db >= 6.0f ? 2 : 1, n == 1 ? "Stray peak" : "Stray peaks");
        i.time = a.strayPeaks[0].time;
        // Each hit's peak over the level the loudest 1 % of the track's
        // 50 ms stretches reach: what "stands above the rest" measures.
        const juce::String rest = " the level the track's loudest moments reach (its top 1 % of peaks)";
        juce::StringArray list;
        for (int k = 0; k < n; ++k)
            list.add(timeText(a.strayPeaks[k].time + d.s.songStart) + " by " + dec(a.strayPeaks[k].db, 1) + " dB");
        i.evidence = n == 1 ? "A hit at " + timeText(a.strayPeaks[0].time + d.s.songStart) + " peaks "
                                  + dec(a.strayPeaks[0].db, 1) + " dB above" + rest + d.partialPhrase + "."
                            : juce::String(n) + " hits peak above" + rest + d.partialPhrase + ": "
                                  + list.joinIntoString(", ") + ".";
        i.fix = "Lower that one hit (or put a clip-gain dip on it): a single peak costs the whole track loudness at the "
                "limiter.";
        return;
    }
    if (d.partial)
        d.skip(IssueId::strayPeaks, "Stray peaks",
               "None in the part heard; the whole track is needed to say there are none.");
}

// The held-back line for a landing, its culprits taken from the issues
// judged before it (in check order within each id). Only what the mix can
// take out to leave the limiter less to do counts: clipping and a limited mix
// bus have already taken peaks off, and undoing them gives those peaks back.
// Without such a fault the measurements name the cause: the peaks over the
// loudness, through how much of the track. False when the landing was not
// held back.
bool heldBackIssue(const std::vector<Issue>& before, const Plan& plan, const Analysis& a, bool kick,
                   const StandardRow& row, int genre, Issue& i)
{
    if (!plan.heldBack)
        return false;
    juce::StringArray culprits;
    for (size_t k : headroomCulprits(before))
        culprits.add(before[k].title);

    i = Issue {};
    i.id = IssueId::loudnessHeldBack;
    i.severity = 1;
    i.title = "Loudness held back";
    i.evidence = "HOLD QUALITY stopped at " + dec(plan.landedLufs, 1) + " LUFS, "
                 + dec(plan.targetLufs - plan.landedLufs, 1) + " LU under the target (" + dec(plan.targetLufs, 1)
                 + "): more would take more limiting than the style allows.";
    if (culprits.isEmpty())
    {
        const float* p = row.pct(StandardMetric::plr);
        // A crest no higher than released masters keep after their limiting
        // is no fault of the mix: then how much of the track is loud is.
        const bool crestOver = nearestTenth(a.plr) > nearestTenth(p[4]);
        const juce::String masters = mastersPhrase(metricSource(genre, StandardMetric::plr, &row)) + ", after limiting: "
                                     + typicalRangeText(p[0], p[4], "dB", false);
        i.fix = (crestOver ? "No single fault costs the headroom; the peaks do: they stand " + dec(a.plr, 1)
                                 + " dB over the loudness (" + masters + ") and "
                           : "No single fault costs the headroom, and the peaks are no fault either: they stand "
                                 + dec(a.plr, 1) + " dB over the loudness, inside what masters keep (" + masters
                                 + "), but ")
                + whole(std::clamp(a.loudShare, 0.0f, 1.0f) * 100.0)
                + " % of the track is loud, so more loudness means limiting every " + (kick ? "hit" : "peak")
                + " there" + (crestOver ? "" : ", past what the style allows")
                + ". Softer transients or "
                  "fewer layers in the loud parts buy loudness"
                + (kick ? "; so does a little more space between kick and bass." : ".");
        return true;
    }
    // Only the first letter of each title is lowered, so units keep their case.
    for (auto& c : culprits)
        c = lowerFirst(c);
    i.fix = "What costs the headroom: " + culprits.joinIntoString(" and ") + " (above). Fixing "
            + (culprits.size() == 1 ? "it" : "them") + " in the mix buys that loudness back.";
    return true;
}

void loudnessHeldBack(Diag& d)
{
    Issue i;
    if (heldBackIssue(d.items, d.plan, d.a, d.kick, *d.row, d.s.genre, i))
        d.items.push_back(std::move(i));
}

// Judged issues first, then by severity, strongest first; ties keep check order.
void orderIssues(std::vector<Issue>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const Issue& x, const Issue& y) {
        if (x.skipped != y.skipped)
            return !x.skipped;
        return x.severity > y.severity;
    });
}

void notWhole(Diag& d)
{
    if (!d.partial)
        return;
    juce::StringArray skipped;
    for (const auto& it : d.items)
        if (it.skipped)
            skipped.add(lowerFirst(it.title));
    Issue& i = d.add(IssueId::notWhole, 0, "Whole track not heard");
    i.evidence = "Heard " + whole(d.a.duration) + " s.";
    if (!skipped.isEmpty())
        i.evidence += " Not checked: " + skipped.joinIntoString(", ") + ".";
    i.fix = "Drop the exported mix on the screen, or play the track through with LISTEN armed, for every check.";
}

} // namespace

float monoLossLimit(const StandardRow& row)
{
    return std::max(row.ownFigure(StandardMetric::monoLoss) ? row.pct(StandardMetric::monoLoss)[4] : 1.5f, 1.5f);
}

juce::String withAmount(const juce::String& fix, float amount)
{
    // Judged as printed, to a tenth of a dB.
    const bool small = amount < kSmallestStepDb - 0.01f;
    const juce::String asked = small ? juce::String(" a little") : kByAbout + dec(amount, 1) + " dB";
    const int at = fix.indexOf(kByAbout);
    if (at >= 0)
    {
        const int unit = fix.indexOf(at + static_cast<int>(std::strlen(kByAbout)), " dB");
        if (unit < 0)
            return fix;
        return fix.substring(0, at) + asked + fix.substring(unit + 3);
    }
    const int little = fix.indexOf(kALittle);
    if (little >= 0 && !small)
        return fix.substring(0, little) + asked + "." + fix.substring(little + static_cast<int>(std::strlen(kALittle)));
    return fix;
}

std::vector<Issue> diagnose(const Analysis& analysis, const Insight& insight, const SolveSettings& settings,
                            const Plan& plan)
{
    return diagnoseAgainst(analysis, insight, settings, plan, kStandards[clampGenre(settings.genre)]);
}

std::vector<Issue> diagnoseAgainst(const Analysis& analysis, const Insight& insight, const SolveSettings& settings,
                                   const Plan& plan, const StandardRow& row)
{
    if (!analysis.valid)
        return {};

    Diag d(analysis, insight, settings, plan, row);
    mixClips(d);
    alreadyLimited(d);
    toneCheck(d, 0, true, IssueId::tooMuchSub, "Too much sub",
              "Lower the sub (or high-pass the tracks that are not bass at 30 Hz)");
    subsonic(d);
    toneCheck(d, 1, true, IssueId::tooMuchBass, "Too much bass",
              d.kick ? "Lower the kick or the bass" : "Lower the bass");
    thinLowEnd(d);
    kickChecks(d);
    toneCheck(d, 2, true, IssueId::lowMidBuildUp, "Low-mid build-up",
              "Thin the pads and chords at 250-500 Hz");
    toneCheck(d, 3, false, IssueId::weakMid, "Weak mids",
              d.lead ? "Raise the leads and chords (500 Hz - 2 kHz)" : "Raise the chords and synths (500 Hz - 2 kHz)");
    toneCheck(d, 4, true, IssueId::harsh, "Harsh",
              d.lead ? "Tame the hats and leads at 2-6 kHz" : "Tame the hats and synths at 2-6 kHz");
    toneCheck(d, 5, false, IssueId::dull, "Dull", "Brighten the hats and the top of the pads above 6 kHz");
    toneCheck(d, 5, true, IssueId::tooBright, "Too bright", "Lower the hats, cymbals and noise above 6 kHz");
    resonances(d);
    manyResonances(d);
    stereoBass(d);
    monoLoss(d);
    lopsided(d);
    dcOffset(d);
    strayPeaks(d);
    loudnessHeldBack(d);
    notWhole(d);

    orderIssues(d.items);
    return std::move(d.items);
}

std::vector<size_t> headroomCulprits(const std::vector<Issue>& issues)
{
    std::vector<size_t> out;
    for (IssueId id : { IssueId::strayPeaks, IssueId::tooMuchSub, IssueId::tooMuchBass, IssueId::kickBassBlock,
                        IssueId::resonance })
        for (size_t k = 0; k < issues.size(); ++k)
        {
            const Issue& it = issues[k];
            if (it.id == id && !it.skipped && out.size() < 2 && (out.empty() || it.title != issues[out[0]].title))
                out.push_back(k);
        }
    return out;
}

void restateLoudnessHeldBack(std::vector<Issue>& issues, const Plan& landing, const Analysis& analysis,
                             const Insight& insight, const SolveSettings& settings)
{
    issues.erase(std::remove_if(issues.begin(), issues.end(),
                                [](const Issue& i) { return i.id == IssueId::loudnessHeldBack; }),
                 issues.end());
    // The culprits are judged before this line (the whole-track notice, judged
    // after it, is none of them); the order of the list keeps check order
    // within each id.
    Issue held;
    const int g = clampGenre(settings.genre);
    if (!heldBackIssue(issues, landing, analysis, kickFound(analysis, insight), kStandards[g], g, held))
        return;
    issues.push_back(std::move(held));
    orderIssues(issues);
}

} // namespace lt
