// Advice for what is left: the band each line measured, the move it asks of
// the mix and by how much, questioned where it goes past what the mix sets,
// one amount and one move per region, and the file's own top band.

#include "explain/GuideAdvice.h"

#include "analysis/Genres.h"
#include "analysis/Verdicts.h"
#include "explain/GuideBuild.h"
#include "explain/GuideKick.h"
#include "explain/GuideLines.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "explain/Words.h"
#include "solver/Recheck.h"
#include "solver/SolveStages.h"
#include "solver/TonePicture.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lt::guide
{

namespace
{

// What plays in a band, by its centre, in the words advice names it by: the
// kick and a lead only when the mix has them; the hats only to lower them
// (what is missing at 2-7 kHz is rarely the hats).
juce::String playsAt(float hz, bool kick, bool lead, bool lower)
{
    if (hz < 63.0f)
        return kick ? "the kick and the sub bass" : "the sub bass";
    if (hz < 160.0f)
        return kick ? "the kick or the bass" : "the bass";
    if (hz < 250.0f)
        return kick ? "the kick's body and the bass" : "the bass and the low of the pads";
    if (hz < 500.0f)
        return "the pads and chords";
    if (hz < 2000.0f)
        return lead ? "the leads and chords" : "the chords and synths";
    if (hz < 7000.0f)
        return lower ? (lead ? "the hats and leads" : "the hats and synths")
                     : (lead ? "the leads and synths" : "the synths and keys");
    if (hz < 16000.0f)
        return "the hats, cymbals and the top of the pads";
    return "the noise, hats and exciters";
}

// The region of the genre's statistics a tonal kind's band stands in.
int regionOfKind(Kind k, float hz)
{
    switch (k)
    {
    case Kind::low: return hz < 60.0f ? 0 : 1;
    case Kind::lowmid: return hz < 250.0f ? 1 : 2;
    case Kind::mid: return 3;
    case Kind::presence: return 4;
    case Kind::top:
    case Kind::air: return 5;
    default: return -1;
    }
}

// How far past its typical range a mix may lie before the comparison, not
// the mix, is the likelier fault: the spread from P10 to P90 of released
// tracks of the genre in the band the line measured (or its region). A mix
// that far outside the middle half of the genre lies where about one track in
// a thousand does (for a spread like a normal one's, more than three of its
// standard deviations from the median): the genre picked, figures that are
// an estimate, or a band-limited or unusual file are then more likely than a
// mix that far off. Never under 6 dB: a change up to that is a plain mix move
// in any genre.
constexpr float kFarFloorDb = 6.0f;

float farLimit(const Build& b, const GuideItem& line)
{
    const StandardRow& row = kStandards[clampGenre(b.in.settings.genre)];
    float spread = 0.0f;
    const int fi = line.findingIndex;
    if (fi >= 0 && fi < static_cast<int>(b.findings.size()))
    {
        const int band = measuredBand(b, b.findings[static_cast<size_t>(fi)]);
        if (band >= 0)
            spread = row.band[band][4] - row.band[band][0];
    }
    else if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size()))
    {
        const ToneIssue tone = toneIssueOf(b.issues[static_cast<size_t>(line.issueIndex)].id);
        if (tone.region >= 0)
            spread = row.region[tone.region][4] - row.region[tone.region][0];
    }
    return std::max(spread, kFarFloorDb);
}

// Where a band-limited file stops: under 16 kHz, or, where its sample rate
// carries 20 kHz, at 16 kHz (a codec's cut); a 44.1 kHz file's empty 20 kHz
// band is only its rate. 0 for a file that is not band-limited; byRate when
// the sample rate itself stops within a band of the cut.
float bandLimit(const Analysis& a, bool& byRate)
{
    Analysis asRead = a;
    asRead.lossy = false; // where the file itself stops, not where judging stops
    const int top = topBandHad(asRead);
    if (top + 1 >= kNumBands - 1)
        return 0.0f;
    const float rate = static_cast<float>(asRead.sampleRate);
    const float cutHz = kBandHz[top + 1];
    const bool carries20k = kBandHz[kNumBands - 1] * 1.1225f < 0.49f * rate;
    if (!(cutHz < 16000.0f || carries20k))
        return 0.0f;
    byRate = 0.5f * rate < cutHz * 1.26f * 1.1225f;
    return cutHz;
}

// A broad change of level past this asked of one band of a mix is more than
// a level to set: a fader or an EQ on the part sets up to about 6 dB in any
// genre; past it, a part missing, muted or filtered, a file that is not the
// finished mix, or a comparison that does not fit is the likelier cause, and
// that is what the producer looks for first.
constexpr float kMixMoveDb = 6.0f;

// A fall of the mix's level past this from the band above into a low band, in
// a third of an octave (18 dB per octave), is steeper than a low end played
// that way and reads as a high-pass filter's slope.
constexpr float kFilterSlopeDb = 6.0f;

// On a file cut off well below the top, advice about the band it does not
// carry waits for the file that does: lines about that band alone that only
// ask the mix go, and the rest hold their advice.
void holdAdviceAboveCut(Build& b, float cutHz)
{
    // No frequency of its own: the cut-off line names where the file stops,
    // and advice names only the band of its line.
    const juce::String held = "Held until the mix is exported again: this file does not carry this band, so it "
                              "cannot be judged from it (see the cut-off line).";
    std::vector<GuideItem> kept;
    for (auto& line : b.lines)
    {
        const float lo = line.hz, hi = line.hzHi > line.hz ? line.hzHi : line.hz;
        // A finding's line is about the band its figure was measured in,
        // which the solve takes from the bands the file carries: held only
        // when its whole row lies above the cut.
        const bool above = lo > 0.0f && (line.findingIndex >= 0 ? lo * 1.1225f : std::sqrt(lo * hi) * 1.1225f) >= cutHz;
        if (above && line.did.isEmpty() && (line.state == GuideState::yourMix || line.state == GuideState::available))
            continue;
        if (above && line.mixFix.isNotEmpty())
            line.mixFix = held;
        kept.push_back(std::move(line));
    }
    b.lines = std::move(kept);
}

// One region, one amount. Two lines that ask the mix to move one region the
// same way by different amounts give the producer two answers; the region's
// verdict is one of them:
// - a level so far past the genre's spread that the comparison itself is in
//   doubt hands out no amount beside a line that measures the same band
//   another way: that line's amount is the one to act on;
// - of two level lines on one band, the larger move is asked for and takes
//   the smaller with it: the smaller line points to it.
struct RegionAsk
{
    float lo = 0.0f, hi = 0.0f; // the band the advice moves, Hz
    int way = 0;                // +1 raise, -1 lower, 0 neither
    float amount = -1.0f;       // the largest dB asked, -1 for none
    bool level = false;         // a level line (a tonal finding or a region check)
    bool far = false;           // its comparison is questioned first
};

// Where the first span of decibels ("1-2 dB") of an advice text starts, at
// its first digit; -1 when it has none.
int dbSpanAt(const juce::String& fix)
{
    const int dB = fix.indexOf(" dB");
    const int dash = dB > 0 ? fix.substring(0, dB).lastIndexOfChar('-') : -1;
    if (dash <= 0 || !juce::CharacterFunctions::isDigit(fix[dash - 1])
        || !juce::CharacterFunctions::isDigit(fix[dash + 1]))
        return -1;
    int from = dash - 1;
    while (from > 0 && (juce::CharacterFunctions::isDigit(fix[from - 1]) || fix[from - 1] == '.'))
        --from;
    return from;
}

RegionAsk regionAskOf(const Build& b, const GuideItem& line)
{
    RegionAsk r;
    juce::String fix = line.mixFix;
    r.far = fix.startsWith("The mix sits ") && fix.contains("check the comparison first");
    if (r.far)
        fix = fix.fromFirstOccurrenceOf("If it holds: ", false, false);
    const juce::String lower = fix.toLowerCase();
    const auto starts = [&lower](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&lower](const char* w) { return lower.startsWith(w); });
    };
    r.way = starts({ "raise ", "brighten ", "lift " }) ? 1 : starts({ "lower ", "tame ", "soften ", "thin ", "cut " }) ? -1 : 0;
    const int at = fix.indexOf(" by about ");
    if (at >= 0)
        r.amount = firstNumber(fix.substring(at + 10));
    else
    {
        // "1-2 dB": the larger end is what is asked at most.
        const int span = dbSpanAt(fix);
        if (span >= 0)
            r.amount = firstNumber(fix.substring(fix.indexOf(span, "-") + 1, fix.indexOf(span, " dB")));
    }
    const int fi = line.findingIndex;
    const bool finding = fi >= 0 && fi < static_cast<int>(b.findings.size());
    const bool regionIssue = line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size())
                             && toneIssueOf(b.issues[static_cast<size_t>(line.issueIndex)].id).region >= 0;
    r.level = (finding && toneKind(b.findings[static_cast<size_t>(fi)].kind)) || (!finding && regionIssue);
    // The band the advice names: around a band, above an edge, else the line's own.
    const int band = finding ? measuredBand(b, b.findings[static_cast<size_t>(fi)]) : -1;
    if (finding && b.findings[static_cast<size_t>(fi)].kind == Kind::air)
    {
        r.lo = 16000.0f;
        r.hi = 20000.0f;
    }
    else if (band >= 0)
    {
        r.lo = kBandHz[band] / 1.12f;
        r.hi = kBandHz[band] * 1.12f;
    }
    else if (line.hz > 0.0f && line.hzHi > line.hz)
    {
        r.lo = line.hz;
        r.hi = line.hzHi;
    }
    return r;
}

} // namespace

int measuredBand(const Build& b, const Finding& f)
{
    if (f.kind == Kind::air)
        return kNumBands - 2; // 16 kHz, the band its figure stands on
    if (b.analysis == nullptr || toneRowOf(f.kind) == nullptr || b.in.settings.useRef)
        return -1;
    // The band whose figure on the mix is the one the line quotes; none when
    // no band of the mix reads it (figures of another mix).
    static constexpr float kNoDelta[kNumBands] = {};
    const int band = toneBandOf(f, *b.analysis, b.in.settings);
    return std::abs(eqShape(b.in.settings, *b.analysis, kNoDelta).s[band] - f.measured) < 0.05f ? band : -1;
}

juce::String carriedBy(const Build& b, const GuideItem& line, float hz, bool lower)
{
    const int pi = line.problemIndex;
    if (!lower || pi < 0 || pi >= static_cast<int>(b.mix.problems.size()))
        return {};
    const Problem& p = b.mix.problems[static_cast<size_t>(pi)];
    if (!(p.loHz > 0.0f && hz >= p.loHz / 1.27f && hz <= p.hiHz * 1.27f))
        return {};
    if (p.kind == ProblemKind::harsh)
        switch (p.source)
        {
        case 2: return mixHasLead(b) ? "the lead or the vocal in the centre" : "the vocal or the synth in the centre";
        case 3: return "the wide synths, pads and reverb returns";
        case 5: return "the hats, claps and snares";
        default: return {};
        }
    if (p.kind == ProblemKind::mud)
        switch (p.source)
        {
        case 0: return mixHasKick(b) ? "the kick and snare bodies" : "the drum bodies";
        case 1: return "the bass's harmonics, keys or the low synth in the centre";
        case 3: return "the pads, chords and reverbs in the side";
        default: return {};
        }
    return {};
}

juce::String toneAdvice(const Build& b, const Finding& f, bool lower, bool orRowSpan, const juce::String& who)
{
    // Without the mix's bands to tell which one it measured, the row's span
    // when asked for.
    const int band = measuredBand(b, f);
    if (band < 0 && !(orRowSpan && f.hz > 0.0f && f.hzHi > f.hz))
        return {};
    const float hz = band >= 0 ? kBandHz[band] : std::sqrt(f.hz * f.hzHi);
    const juce::String where = f.kind == Kind::air ? juce::String(" above 16 kHz")
                               : band >= 0         ? " around " + formatHz(hz)
                                                   : " at " + hzRange(f.hz, f.hzHi);
    // Hits the mix already has too sharp near this band are not what to
    // raise: the held parts are, and the hits stay as the other line asks.
    if (!lower)
        for (const auto& p : b.mix.problems)
            if (p.kind == ProblemKind::sharpHits && p.loHz > 0.0f && hz >= p.loHz / 1.26f && hz <= p.hiHz * 1.26f)
                return "Raise the held parts (pads, chords, the top of the synths)" + where
                       + " in the mix by about 0.0 dB, not the hits: the line on sharp hits asks to soften those.";
    // A kick buried under the bass is raised on its own, and never lowered
    // with the bass: what comes down is the bass alone.
    const bool buried = hz < 250.0f && mixHasKick(b) && kickUnderBass(b);
    juce::String parts = who.isNotEmpty() ? who : playsAt(hz, mixHasKick(b) && !(buried && lower), mixHasLead(b), lower);
    if (who.isEmpty() && !lower && buried)
        parts = hz < 160.0f ? "the kick" : "the kick's body";
    return juce::String(lower ? "Lower " : "Raise ") + parts + where + " in the mix by about 0.0 dB.";
}

bool toneKind(Kind k)
{
    return kindIn(k, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top, Kind::air });
}

void questionFarAdvice(Build& b)
{
    const SolveSettings& s = b.in.settings;
    const bool ref = s.useRef && s.hasRef; // a reference track is what the producer chose to compare with
    const FigureSource tone = tonalSource(s.genre);
    bool byRate = false;
    const float cutHz = unusableCut(b.analysis, byRate);
    for (auto& line : b.lines)
    {
        float out = 0.0f;
        if (line.mixFix.isEmpty() || !line.mixFix.contains(" by about ") || line.mixFix.startsWith("The master took"))
            continue;
        // The band over the kick's body: a cut past a mix move asks for its cause.
        if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size())
            && b.issues[static_cast<size_t>(line.issueIndex)].id == IssueId::muddyKick)
        {
            const float asked = line.mixFix.fromFirstOccurrenceOf(" by about ", false, false).getFloatValue();
            if (asked > kMixMoveDb + 0.05f)
                line.mixFix = "150-350 Hz stands " + fixed(asked, 1)
                              + " dB past the line where the kick turns muddy, more than a level to set in the mix (a "
                                "mix move sets up to about "
                              + fixed(kMixMoveDb, 0)
                              + " dB): find the cause first. With HEAR on 150-350 Hz, find the part that fills it "
                                "(often a bass, a pad or a boost left on) and take that part down there.";
            continue;
        }
        if (!mixDistance(b, line, out))
            continue;
        // The amount the line asks is the distance it prints.
        const float asked = line.mixFix.fromFirstOccurrenceOf(" by about ", false, false).getFloatValue();
        if (!(asked > kMixMoveDb + 0.05f))
            continue;
        const bool tooMuch = line.hasValues && line.mixValue > line.rangeHi;
        // What the advice would have moved: "the kick and the sub bass around 50 Hz".
        juce::String what = line.mixFix.upToFirstOccurrenceOf(" by about ", false, false);
        what = what.endsWith(" in the mix")
                   ? what.dropLastCharacters(11).fromFirstOccurrenceOf(" ", false, false)
                   : juce::String("this band");
        juce::String text = "The mix sits " + fixed(asked, 1) + " dB " + (tooMuch ? "over" : "under")
                            + " the typical range here, more than a level to set in the mix (a mix move sets up to "
                              "about "
                            + fixed(kMixMoveDb, 0) + " dB): find the cause first. ";
        const int fi = line.findingIndex;
        const Finding* f = fi >= 0 && fi < static_cast<int>(b.findings.size()) ? &b.findings[static_cast<size_t>(fi)]
                                                                                 : nullptr;
        const int band = f != nullptr ? measuredBand(b, *f) : -1;
        const float fall = band >= 0 && band + 1 < kNumBands && b.analysis != nullptr
                               ? b.analysis->bandLevel[band + 1] - b.analysis->bandLevel[band]
                               : 0.0f;
        // (Only the line's own band is named: the advice speaks of it alone.)
        if (cutHz > 0.0f)
            text += "This file is cut off at the top (see the cut-off line): export the mix again (the whole mix, at "
                    "CD quality or better, without a low-pass), then measure again before changing "
                    + what + ".";
        else if (!tooMuch && f != nullptr && f->kind == Kind::low && fall > kFilterSlopeDb)
            text += "The level falls " + fixed(fall, 1) + " dB into this band from the third of an octave above it, as "
                    "under a high-pass filter: check for one on the bass, "
                    + juce::String(mixHasKick(b) ? "the kick " : "") + "or the mix bus, then compare " + what
                    + " with a reference track of the genre.";
        else
            text += "Compare " + what + " with " + (ref ? "your reference track" : "a reference track of the genre")
                    + ": a gap this size is seldom a level to set, more often "
                    + (tooMuch ? "one part far too loud, or a boost or an exciter left on."
                               : "a part missing, muted or filtered.");
        const float limit = farLimit(b, line);
        if (!ref && out > limit)
            text += " It is also more than " + (tone.released ? "released " + tone.name() + " tracks spread" : tone.words() + " spreads")
                    + " in this band (its typical range is " + fixed(limit, 1) + " dB wide): check the genre picked"
                    + (tone.released ? juce::String() : "; " + tone.words() + " is worked out, not measured on released tracks")
                    + ".";
        line.mixFix = text;
    }
}

bool mayBeNote(const Build& b, float hz)
{
    const Resonance* mixRing = nullptr;
    for (int k = 0; b.analysis != nullptr && k < std::clamp(b.analysis->ringCount, 0, Analysis::kMaxRings); ++k)
        if (hz > 0.0f && std::abs(std::log2(b.analysis->rings[k].hz / hz)) <= 1.0f / 6.0f)
            mixRing = &b.analysis->rings[k];
    return mixRing != nullptr && ringMayBeNote(mixRing->hz, mixRing->presence);
}

void adviceForWhatIsLeft(Build& b)
{
    const bool kick = mixHasKick(b);
    for (auto& line : b.lines)
    {
        const int fi = line.findingIndex;
        if (line.mixFix.isNotEmpty() || (line.state != GuideState::partly && line.state != GuideState::yourMix)
            || fi < 0 || fi >= static_cast<int>(b.findings.size()))
            continue;
        const Finding& f = b.findings[static_cast<size_t>(fi)];
        if (f.kind == Kind::ring)
        {
            const float ring = b.ringAfter[static_cast<size_t>(fi)];
            const float masterRing = !std::isnan(ring) ? ring : line.hasValues ? line.masterValue : -1.0f;
            if (asShown(masterRing, "dB") <= kRingRangeHiDb)
            {
                line.mixFix = std::isnan(ring) && !line.hasValues
                                  ? juce::String()
                                  : "Nothing to do in the mix: on the master it stands no higher than the 7 dB line "
                                    "where a ring starts.";
                continue;
            }
            // The notch goes into the mix, and the master's own cut follows
            // what the mix leaves: sized on the higher of the mix's height and
            // the master's, level with its surroundings, so it clears either way.
            const float mixHeight = !std::isnan(b.ringBefore[static_cast<size_t>(fi)])
                                        ? b.ringBefore[static_cast<size_t>(fi)]
                                        : line.hasValues ? line.mixValue : masterRing;
            line.mixFix = juce::String(mayBeNote(b, f.hz) ? kListenFirst : "")
                          + "Find the track with HEAR and notch it at " + formatHz(f.hz) + ": "
                          + ringNotchAdvice(std::max(mixHeight, masterRing)) + ".";
            continue;
        }
        if (f.kind == Kind::stereobass && line.hasValues && line.masterValue > f.rangeHi)
        {
            const juce::String below = f.applied > 20.5f ? " below " + formatHz(f.applied) : juce::String();
            line.mixFix = kick ? "Make the bass and kick mono in the mix" + below + " (and the reverbs on them)."
                               : "Make the bass mono in the mix" + below + " (and the reverbs on it).";
            continue;
        }
        // Highs the master left too wide (their mean correlation under 0):
        // the width comes from the tracks' wideners, which the mix narrows
        // best, checked in mono.
        if (f.kind == Kind::width && f.hzHi > f.hz && f.hz > 0.0f && line.hasRange && line.hasValues
            && shownDistance(line.masterValue, line.rangeLo, std::numeric_limits<float>::infinity(), line.unit) > 0.0f)
        {
            line.mixFix = "Check the wideners and stereo effects at " + hzRange(f.hz, f.hzHi)
                          + " (on the hats, pads and reverbs) in mono, and narrow the widest in the mix.";
            continue;
        }
        // Rumble the master's high-pass left over its limit: it comes from
        // the tracks, and is taken out best there.
        if (f.kind == Kind::subsonic && !isDcFinding(f) && !styleHighPass(f) && line.hasRange && line.hasValues
            && shownDistance(line.masterValue, -std::numeric_limits<float>::infinity(), line.rangeHi, line.unit) > 0.0f)
        {
            line.mixFix = "Find the tracks that carry energy under 30 Hz (a sub bass, a kick's long tail, a noisy "
                          "recording) and high-pass them at about 30 Hz in the mix.";
            continue;
        }
        if (!toneKind(f.kind) || !line.hasRange || !line.hasValues)
            continue;
        const float masterOut = shownDistance(line.masterValue, line.rangeLo, line.rangeHi, line.unit);
        const float mixOut = shownDistance(line.mixValue, line.rangeLo, line.rangeHi, line.unit);
        if (masterOut <= 0.0f)
        {
            line.mixFix = "Nothing more to change in the mix: the master sits inside the typical range here.";
            continue;
        }
        if (!(mixOut > 0.0f))
        {
            line.mixFix = "Nothing to change in the mix: it sits inside the typical range here; the master moved it "
                          "out, so lower this move's AMOUNT.";
            continue;
        }
        const bool lower = line.mixValue > line.rangeHi;
        // One verdict per region: a band that reads the other way from its
        // region as a whole is not moved against the region's advice.
        const int side = b.analysis != nullptr ? regionSide(f.kind, *b.analysis, b.in.settings) : 0;
        if (side != 0 && (side > 0) != lower)
        {
            const int band = measuredBand(b, f);
            int region = regionOfKind(f.kind, band >= 0 ? kBandHz[band] : f.hz);
            // The low end's verdict is its SUB's or its BASS's, whichever is past.
            if (f.kind == Kind::low)
            {
                const StandardRow& row = kStandards[clampGenre(b.in.settings.genre)];
                region = side > 0 && pastAsShown(b.analysis->regionLevel[0], row.region[0][4], true) ? 0 : 1;
            }
            line.mixFix = "Nothing to change here on its own: the region as a whole ("
                          + regionName(std::max(region, 0)) + ") is "
                          + (side > 0 ? "too loud" : "too quiet") + " for the genre, so "
                          + (lower ? "lowering" : "raising") + " this band would push the region further out; "
                          + "follow that region's advice first.";
            continue;
        }
        const int band = measuredBand(b, f);
        const juce::String who = band >= 0 ? carriedBy(b, line, kBandHz[band], lower) : juce::String();
        const juce::String advice = toneAdvice(b, f, lower, true, who);
        if (advice.isNotEmpty())
            line.mixFix = withAmount(advice, mixOut);
    }
}

void noHatsBothWays(Build& b)
{
    const juce::String brighten = "Brighten the hats and the top of the pads above 6 kHz";
    for (const auto& p : b.mix.problems)
    {
        if (!((p.kind == ProblemKind::harsh || p.kind == ProblemKind::sharpHits) && p.hiHz > 6000.0f))
            continue;
        const juce::String held = "Brighten the pads and the top of the synths above 6 kHz";
        for (auto& line : b.lines)
            if (line.mixFix.contains(brighten) || line.mixFix.contains(lowerFirst(brighten)))
                line.mixFix = line.mixFix.replace(brighten, held).replace(lowerFirst(brighten), lowerFirst(held))
                              + " Leave the hats' hits as they are: \"" + p.title + "\" asks to soften those.";
        return;
    }
}

float unusableCut(const Analysis* a, bool& byRate)
{
    const float cutHz = a != nullptr ? bandLimit(*a, byRate) : 0.0f;
    return cutHz > 0.0f && (cutHz < 16000.0f || a->sampleRate < 44100.0) ? cutHz : 0.0f;
}

void bandLimitedLine(Build& b)
{
    bool byRate = false;
    const float cutHz = b.analysis != nullptr ? bandLimit(*b.analysis, byRate) : 0.0f;
    if (!(cutHz > 0.0f))
        return;
    const bool unusable = unusableCut(b.analysis, byRate) > 0.0f;
    if (unusable)
        holdAdviceAboveCut(b, cutHz);
    juce::String rate(b.analysis->sampleRate / 1000.0, 3);
    rate = rate.trimCharactersAtEnd("0").trimCharactersAtEnd(".") + " kHz";
    GuideItem line;
    // Cut well below the top, the file is the mix's first thing to change.
    line.state = unusable ? GuideState::yourMix : GuideState::note;
    line.title = kCutTitle + formatHz(cutHz);
    line.where = "above " + formatHz(cutHz);
    // A low rate's own top is half of it; a cut well under that is a codec's
    // or a low-pass's within what the rate holds.
    const float rateTop = static_cast<float>(b.analysis->sampleRate / 2.0);
    const bool underRateTop = byRate && cutHz * 1.25f < rateTop;
    line.found = "The file carries nothing above about " + formatHz(cutHz) + ": "
                 + (underRateTop ? "its sample rate of " + rate + " holds up to " + formatHz(rateTop)
                                       + ", and a lossy codec (an MP3 or AAC export) or a low-pass cut it lower."
                    : byRate     ? "its sample rate of " + rate + " holds nothing higher."
                                 : juce::String("a lossy codec (an MP3 or AAC export) or a low-pass cut it there."));
    line.why = "The master cannot put back what the file no longer has: the top is judged only up to the cut, and a "
               "master made from this file stays cut there.";
    line.mixFix = byRate ? "Export the mix at 44.1 kHz or higher, uncompressed (WAV or AIFF, 24-bit or 32-bit float), "
                           "and master that file."
                         : "Export the mix uncompressed (WAV or AIFF, 24-bit or 32-bit float) and master that file.";
    b.lines.push_back(std::move(line));
}

void oneAmountPerRegion(Build& b)
{
    std::vector<RegionAsk> asks;
    asks.reserve(b.lines.size());
    for (const auto& line : b.lines)
        asks.push_back(regionAskOf(b, line));
    const auto open = [&b](size_t k) {
        const GuideItem& l = b.lines[k];
        return (l.state == GuideState::partly || l.state == GuideState::yourMix) && l.mixFix.isNotEmpty()
               && !l.mixFix.startsWith("The master took");
    };
    for (size_t i = 0; i < b.lines.size(); ++i)
    {
        const RegionAsk& a = asks[i];
        if (!open(i) || a.amount < 0.0f || a.way == 0 || !(a.hi > a.lo))
            continue;
        for (size_t j = 0; j < b.lines.size(); ++j)
        {
            const RegionAsk& o = asks[j];
            if (j == i || !open(j) || o.amount < 0.0f || o.way != a.way || !(o.hi > o.lo)
                || std::max(a.lo, o.lo) > std::min(a.hi, o.hi) || b.lines[j].title == b.lines[i].title)
                continue;
            GuideItem& line = b.lines[i];
            const juce::String other = "\"" + b.lines[j].title + "\"";
            if (a.far && !o.far)
            {
                // The comparison is in doubt: no amount of its own.
                line.mixFix = line.mixFix.upToFirstOccurrenceOf("If it holds: ", true, false)
                              + "start with what the " + other + " line asks for this band, and listen again.";
                break;
            }
            const bool smaller = (a.level || o.level) && !a.far && !o.far
                                 && (a.amount < o.amount - 0.05f || (std::abs(a.amount - o.amount) <= 0.05f && j < i));
            const juce::String pointer = ": the move the " + other + " line asks there is the larger and takes this "
                                                                         "one with it";
            if (smaller && line.mixFix.contains(" by about "))
            {
                // The larger move the other line asks takes this one with it.
                const int at = line.mixFix.indexOf(" by about ");
                const int end = line.mixFix.indexOf(at, " dB");
                if (end < 0)
                    break;
                line.mixFix = line.mixFix.substring(0, at).trimCharactersAtEnd(",") + pointer
                              + line.mixFix.substring(end + 3);
                break;
            }
            const int span = smaller ? dbSpanAt(line.mixFix) : -1;
            if (span >= 0)
            {
                // A span of its own ("1-2 dB") gives way the same: its
                // sentence keeps its other choices and ends on the pointer.
                const int end = line.mixFix.indexOf(span, " dB") + 3;
                const int from = span > 0 && line.mixFix[span - 1] == ' ' ? span - 1 : span;
                juce::String fix = line.mixFix.substring(0, from) + line.mixFix.substring(end);
                fix = fix.trimEnd();
                const bool stop = fix.endsWithChar('.');
                line.mixFix = (stop ? fix.dropLastCharacters(1) : fix) + pointer + ".";
                break;
            }
        }
    }
}

void oneMovePerRegion(Build& b)
{
    struct Ask
    {
        size_t line;
        int dir;  // +1 a cut, -1 a boost
        float lo; // Hz the move reaches, low and high
        float hi;
        float amount;
        bool fixed;
        int group = -1;
    };
    constexpr float kReach = 1.6818f; // three quarters of an octave
    std::vector<Ask> asks;
    for (size_t i = 0; i < b.lines.size(); ++i)
    {
        const GuideItem& line = b.lines[i];
        if (!(line.state == GuideState::fixed || line.state == GuideState::partly || line.state == GuideState::yourMix)
            || !line.mixFix.contains(" by about "))
            continue;
        const float amount = line.mixFix.fromLastOccurrenceOf(" by about ", false, false).getFloatValue();
        if (!(amount > 0.0f))
            continue;
        const int fi = line.findingIndex;
        if (fi >= 0 && fi < static_cast<int>(b.findings.size()))
        {
            const Finding& f = b.findings[static_cast<size_t>(fi)];
            const int band = toneKind(f.kind) ? measuredBand(b, f) : -1;
            if (band < 0 || !line.hasValues || !line.hasRange)
                continue;
            const int dir = line.mixValue > line.rangeHi ? 1 : line.mixValue < line.rangeLo ? -1 : 0;
            if (dir == 0)
                continue;
            const float hz = kBandHz[band];
            // The air's advice names the band above 16 kHz only: its move is
            // no broad one reaching down into the presence.
            const bool air = f.kind == Kind::air;
            asks.push_back({ i, dir, air ? 16000.0f / 1.1225f : hz / kReach, air ? 20000.0f : hz * kReach, amount,
                             line.state == GuideState::fixed });
        }
        else if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size()))
        {
            const Issue& issue = b.issues[static_cast<size_t>(line.issueIndex)];
            const int dir = issueDirection(issue.id);
            if (dir == 0 || toneIssueOf(issue.id).region < 0 || !(issue.hz > 0.0f && issue.hzHi > issue.hz))
                continue;
            asks.push_back({ i, dir, issue.hz, issue.hzHi, amount, line.state == GuideState::fixed });
        }
    }
    // Moves the same way whose reaches overlap the one move that leads them
    // ask that one move: the lead is the move still open before one the
    // master fixed, then the larger. A move that reaches only another member,
    // not the lead, is no part of it (one broad move does not stretch from
    // the presence to the air through the top between them).
    std::vector<size_t> order(asks.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&asks](size_t x, size_t y) {
        const Ask& a = asks[x];
        const Ask& o = asks[y];
        return a.fixed != o.fixed ? !a.fixed : a.amount > o.amount + 1e-4f;
    });
    int groups = 0;
    std::vector<size_t> leads;
    for (size_t k : order)
    {
        Ask& x = asks[k];
        for (size_t l : leads)
            if (asks[l].dir == x.dir && x.lo < asks[l].hi && asks[l].lo < x.hi)
            {
                x.group = asks[l].group;
                break;
            }
        if (x.group < 0)
        {
            x.group = groups++;
            leads.push_back(k);
        }
    }
    for (int g = 0; g < groups; ++g)
    {
        const Ask* lead = nullptr;
        int members = 0;
        for (const auto& x : asks)
            if (x.group == g)
            {
                ++members;
                if (lead == nullptr || (lead->fixed && !x.fixed)
                    || (lead->fixed == x.fixed && x.amount > lead->amount + 1e-4f))
                    lead = &x;
            }
        if (members < 2)
            continue;
        const juce::String move = lead->dir > 0 ? "cut" : "boost";
        // A line is named by its title, unless the title names a frequency
        // (the air's): advice names only the band its own line measured.
        const auto nameOf = [](const GuideItem& l) {
            return l.title.containsAnyOf("0123456789") ? juce::String("the line on the air above the top")
                                                        : "\"" + l.title + "\"";
        };
        const juce::String leadName = nameOf(b.lines[lead->line]);
        juce::StringArray others;
        for (const auto& x : asks)
        {
            if (x.group != g || &x == lead)
                continue;
            GuideItem& line = b.lines[x.line];
            others.add(nameOf(line));
            const juce::String instead = "One broad " + move + " serves this band and " + leadName
                                         + " at once: make the one that line asks, not a second " + move + " here.";
            line.mixFix = x.fixed ? "The master took care of it. " + instead : instead;
        }
        GuideItem& first = b.lines[lead->line];
        first.mixFix = withSentence(first.mixFix, "Make it one broad " + move + ": it serves "
                                                      + others.joinIntoString(" and ") + " too, so add no second "
                                                      + move + " there.");
    }
}

} // namespace lt::guide
