// Credit by measurement: what each move and each module did to a figure of
// the loudest part, read from the solve's renders of the chain with and
// without each module, and the sentences that name them.

#include "explain/GuideCredit.h"

#include "engine/dsp/Eq.h"
#include "explain/GuideBuild.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "solver/Recheck.h"
#include "solver/TonePicture.h"
#include "text/Quantities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace lt::guide
{

namespace
{

// Whether a finding's band and the band [lo, hi] overlap.
bool bandsOverlap(const Finding& f, float lo, float hi)
{
    // A finding with no upper edge above its lower one counts as 20 % wide: hz 1000 with hzHi 0
    // spans 1000 to 1200.
    const float upper = f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f;
    // Strict comparisons: bands that only share an edge do not overlap, and a finding without a
    // frequency overlaps nothing.
    return f.hz > 0.0f && f.hz < hi && upper > lo;
}

// The modules whose measured change on the loudest part moved a figure
// weighed by w toward its range (toward: +1 where up is toward it) by the
// smallest audible step or more, and those that moved it away, each list
// largest first as "SCULPTOR -1.4 dB". Weights that sum to nothing weigh one
// band against another.
struct MeasuredCredit
{
    juce::StringArray from, against;
    int worstAgainst = -1; // the module first in against
};

// The weights w decide how large a module's change is; lo and hi only serve canBeNamed, which asks
// whether the module can act there. Without a credit the result stays empty, so callers see no
// names rather than an error.
MeasuredCredit measuredCredit(const Build& b, const std::array<float, kNumBands>& w, float toward, float lo, float hi)
{
    MeasuredCredit out;
    if (b.credit() == nullptr)
        return out;
    std::vector<std::pair<float, int>> from, against;
    // The last module index is left out here and in creditSentences, while culpritOnWholeTrack
    // goes through every index.
    for (int m = 0; m < kNumModules - 1; ++m)
    {
        const float e = moduleEffect(b, m, w);
        if (!canBeNamed(b, m, lo, hi, e))
            continue;
        // Multiplying by toward turns "nearer the range" into a positive number: with toward -1, a
        // change of -1.4 dB gives +1.4 and goes to from, while +0.7 dB gives -0.7 and goes to
        // against. Anything between -0.5 and 0.5 is named on neither side.
        if (e * toward >= 0.5f)
            from.emplace_back(e, m);
        else if (e * toward <= -0.5f)
            against.emplace_back(e, m);
    }
    // Sorted by size without the sign, since both lists may hold rises or falls; the stable sort
    // keeps modules of equal effect in module order.
    const auto byMost = [](const auto& p, const auto& q) { return std::abs(p.first) > std::abs(q.first); };
    std::stable_sort(from.begin(), from.end(), byMost);
    std::stable_sort(against.begin(), against.end(), byMost);
    for (const auto& [e, m] : from)
        out.from.add(juce::String(kModName[m]) + " " + creditDb(e));
    for (const auto& [e, m] : against)
        out.against.add(juce::String(kModName[m]) + " " + creditDb(e));
    // Read after the sort, so that the front is the module with the largest effect against.
    if (!against.empty())
        out.worstAgainst = against.front().second;
    return out;
}

// How the credit was measured, said once: the sentence that comes first
// carries it.
const char* const kSwitchedInAndOut = ", measured on the loudest part with each module switched in and out: ";

// Carries the shared phrase kSwitchedInAndOut, which the callers then look for in line.did to
// decide how the second sentence starts.
juce::String fromSentence(const MeasuredCredit& c)
{
    return c.from.isEmpty() ? juce::String()
                            : "What moved it" + juce::String(kSwitchedInAndOut) + c.from.joinIntoString(", ") + ".";
}

// afterFrom must be true only where the text before it already holds the measuring phrase;
// otherwise the reader would never learn how the figures were taken.
juce::String againstSentence(const MeasuredCredit& c, bool afterFrom)
{
    return c.against.isEmpty() ? juce::String()
                               : "What moved it the other way" + juce::String(afterFrom ? ": " : kSwitchedInAndOut)
                                     + c.against.joinIntoString(", ") + ".";
}

} // namespace

// The weights sum to 1 in both branches, so a weighted sum reads as a mean level in dB. lo and hi
// have to be above zero for the logarithm in the fallback.
std::array<float, kNumBands> bandWeights(float lo, float hi)
{
    std::array<float, kNumBands> w {};
    int n = 0;
    for (int i = 0; i < kNumBands; ++i)
        n += kBandHz[i] >= lo && kBandHz[i] <= hi ? 1 : 0;
    // No centre lies in a narrow band, so dividing by n would fail. The band nearest the geometric
    // centre, by distance in octaves, takes the whole weight instead.
    if (n == 0)
    {
        int best = 0;
        for (int i = 1; i < kNumBands; ++i)
            if (std::abs(std::log2(kBandHz[i] / std::sqrt(lo * hi))) < std::abs(std::log2(kBandHz[best] / std::sqrt(lo * hi))))
                best = i;
        w[static_cast<size_t>(best)] = 1.0f;
        return w;
    }
    // Both edges are included, by the same test as the count above; four bands inside get 0.25
    // each.
    for (int i = 0; i < kNumBands; ++i)
        if (kBandHz[i] >= lo && kBandHz[i] <= hi)
            w[static_cast<size_t>(i)] = 1.0f / static_cast<float>(n);
    return w;
}

// Outside the air kind this reads b.analysis without a test, so the caller makes sure it is there.
std::array<float, kNumBands> figureWeights(const Build& b, const Finding& f)
{
    std::array<float, kNumBands> w {};
    if (f.kind == Kind::air)
    {
        w[29] = 1.0f;
        return w;
    }
    const int band = toneBandOf(f, *b.analysis, b.in.settings);
    // Added rather than assigned because the clamped neighbour can be the band itself: at band 0
    // the weights come to 0.75 on band 0 and 0.25 on band 1, and the sum stays 1.
    w[static_cast<size_t>(std::max(band - 1, 0))] += 0.25f;
    w[static_cast<size_t>(band)] += 0.5f;
    w[static_cast<size_t>(std::min(band + 1, kNumBands - 1))] += 0.25f;
    return w;
}

// Needs a credit: b.credit() is dereferenced at once. An EQ move is computed from the parameters,
// so several EQ moves get separate shares; without parameters it falls through to the measured
// change of the whole module.
float moveEffect(const Build& b, const Finding& f, const std::array<float, kNumBands>& w, float lo, float hi)
{
    const ToneCredit& c = *b.credit();
    if (f.mod == 1 && b.in.params != nullptr)
    {
        // Starts at zero, so an EQ finding of a kind handled by neither branch has no effect.
        float r[kNumBands] = {};
        if (kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top }))
            rowResponse(b.in.params->eq, f.kind, r);
        else if (f.kind == Kind::air || f.kind == Kind::subsonic)
        {
            // A separate EqP with at most the one filter this finding is about switched on: the
            // low-pass for the air, the high-pass for the subsonic. The other EQ settings are not
            // copied, so their response is not credited to this move.
            EqP cut;
            cut.lp_on = f.kind == Kind::air && b.in.params->eq.lp_on;
            cut.lp_f = b.in.params->eq.lp_f;
            cut.lp_sl = b.in.params->eq.lp_sl;
            cut.hp_on = f.kind == Kind::subsonic && b.in.params->eq.hp_on;
            cut.hp_f = b.in.params->eq.hp_f;
            cut.hp_sl = b.in.params->eq.hp_sl;
            for (int i = 0; i < kNumBands; ++i)
                r[i] = static_cast<float>(dsp::Eq::responseDb(cut, kBandHz[i], 48000.0, 0));
        }
        // Its own bands' change: a move's share of the mean the figures are
        // levelled on is left out, as the solve judges it (a cut at 160 Hz
        // does not lift the hats).
        double sum = 0.0;
        // A plain weighted sum: a response of -2 dB on the band (weight 0.5) and -1 dB on both
        // neighbours (0.25 each) gives -1.5 dB.
        for (int i = 0; i < kNumBands; ++i)
            sum += static_cast<double>(w[static_cast<size_t>(i)]) * r[i];
        return static_cast<float>(sum);
    }
    // Guards the index into c.band below; a finding that belongs to no module has no measured
    // change to give.
    if (f.mod < 0 || f.mod >= kNumModules)
        return 0.0f;
    if ((f.mod == 0 || f.mod == 3) && !bandsOverlap(f, lo, hi))
        return 0.0f;
    return levelledChange(w.data(), c.band[f.mod]);
}

// Unlike measuredCredit, this tests neither the credit nor the module index; both must be valid on
// entry.
float moduleEffect(const Build& b, int module, const std::array<float, kNumBands>& w)
{
    return levelledChange(w.data(), b.credit()->band[module]);
}

bool bandProblem(const Problem& p)
{
    return (p.kind == ProblemKind::mud || p.kind == ProblemKind::bassBoom || p.kind == ProblemKind::harsh
            || p.kind == ProblemKind::sharpHits || p.kind == ProblemKind::leadMasked)
           && p.loHz > 0.0f && p.hiHz > p.loHz;
}

// Without parameters there is nothing to rule a module out by, so every module may be named.
bool canBeNamed(const Build& b, int module, float lo, float hi, float e)
{
    const AllP* p = b.in.params;
    if (p == nullptr)
        return true;
    // Both bands are stretched by about a third of an octave, as a filter's slope reaches past its
    // edge: a module band of 200 to 400 Hz still touches a figure band that starts at 500 Hz (400
    // x 1.26 = 504), but not one that starts at 510.
    constexpr float third = 1.26f;
    const auto touches = [lo, hi](float from, float to) { return from < hi * third && to * third > lo; };
    switch (module)
    {
    // In mode 1 only a fall can be named; in the other modes a change in either direction can, as
    // long as the bands touch.
    case 2: return touches(p->sc.lo, p->sc.hi) && (p->sc.mode != 1 || e < 0.0f);
    case 3:
    {
        // The two crossovers make three bands; 0 and 1 MHz leave the outer ones open.
        const float edges[4] = { 0.0f, p->mb.x1, p->mb.x2, 1.0e6f };
        bool acts = false, lifts = false;
        for (int k = 0; k < 3; ++k)
            if ((p->mb.band[k].rat > 1.001f || std::abs(p->mb.band[k].g) >= 0.05f) && touches(edges[k], edges[k + 1]))
            {
                acts = true;
                lifts = lifts || p->mb.band[k].g >= 0.05f;
            }
        // A rise is credited only if a band that touches the figure has its gain up by 0.05 dB or
        // more. Where the touching bands only compress, e = +0.6 is refused and e = -0.6 accepted.
        return acts && (e < 0.0f || lifts);
    }
    case 7: return e < 0.0f;
    default: return true;
    }
}

juce::String colourFigures(const Build& b, const Finding& f)
{
    const ToneCredit* c = b.credit();
    const int m = f.mod;
    // Written as a negated "both above zero", so a figure that is not a number is turned away as
    // well as an unmeasured one.
    if (c == nullptr || m < 0 || m >= kNumModules || f.dropped || !(c->crestIn[m] > 0.0f && c->crestOut[m] > 0.0f))
        return {};
    return "Loudest peak over the average level on the loudest part: " + guideNumber(c->crestIn[m], "dB")
           + " into the " + kModName[m] + arrow() + guideNumber(c->crestOut[m], "dB") + " out of it";
}

// worstAgainst is written only when a module works against the figure, so the caller sets it to -1
// beforehand and can read that as "none".
juce::String creditSentences(const Build& b, const Finding& f, const GuideItem& line, int* worstAgainst)
{
    if (b.credit() == nullptr || b.analysis == nullptr || !line.hasRange
        || !kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top, Kind::air }))
        return {};
    const float x = line.hasValues ? line.mixValue : f.measured;
    // The side of the range the mix stands on sets the direction: with a range of -2 to 2, a mix
    // at 3.5 gives -1. When that value is inside, the solve's own measurement decides instead, and
    // up is the default.
    const float toward = x > f.rangeHi ? -1.0f : (x < f.rangeLo ? 1.0f : (f.measured > f.rangeHi ? -1.0f : 1.0f));
    const auto w = figureWeights(b, f);
    struct Part
    {
        juce::String name;
        float db;
    };
    std::vector<Part> from, against;
    float worstEffect = 0.0f;
    bool others = false;
    for (int m = 0; m < kNumModules - 1; ++m)
    {
        float e = 0.0f;
        // The finding's own module is judged by this one move, not by all the module does, and it
        // skips canBeNamed. A move that was dropped or barely applied counts as zero, so it is not
        // named.
        if (m == f.mod)
            e = f.dropped || std::abs(f.applied) < 0.05f ? 0.0f : moveEffect(b, f, w, f.hz, f.hzHi);
        else
        {
            e = moduleEffect(b, m, w);
            if (!canBeNamed(b, m, f.hz, f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f, e))
                continue;
        }
        if (e * toward >= 0.5f)
        {
            from.push_back({ kModName[m], e });
            others = others || m != f.mod;
        }
        else if (e * toward <= -0.5f)
        {
            against.push_back({ kModName[m], e });
            // The first hit replaces the caller's -1; later ones need a strictly larger effect, so
            // a tie keeps the lower module index.
            if (worstAgainst != nullptr && (*worstAgainst < 0 || std::abs(e) > std::abs(worstEffect)))
            {
                *worstAgainst = m;
                worstEffect = e;
            }
        }
    }
    const auto byMost = [](const Part& p, const Part& q) { return std::abs(p.db) > std::abs(q.db); };
    std::stable_sort(from.begin(), from.end(), byMost);
    std::stable_sort(against.begin(), against.end(), byMost);
    const auto list = [](const std::vector<Part>& parts) {
        juce::StringArray s;
        for (const auto& p : parts)
            s.add(p.name + " " + creditDb(p.db));
        return s.joinIntoString(", ");
    };
    juce::String out;
    // from may hold the finding's own move alone; then others is false and the sentence is left
    // out, since the line already says what the move did.
    if (others)
        out = "What moved it" + juce::String(kSwitchedInAndOut) + list(from) + ".";
    if (!against.empty())
        out += out.isEmpty() ? "What moved it the other way" + juce::String(kSwitchedInAndOut) + list(against) + "."
                             : " What moved it the other way: " + list(against) + ".";
    return out;
}

// moved is taken from the state on entry, so the state change further down does not alter which
// branch applies.
void issueFigureCredit(const Build& b, const Issue& issue, GuideItem& line)
{
    const bool moved = line.state == GuideState::fixed || line.state == GuideState::partly;
    if (issue.id == IssueId::muddyKick && b.credit() != nullptr)
    {
        // Body minus kick sums to zero: a change equal in all bands cancels out. If a module
        // lowers the body by 1 dB and lifts the kick by 0.5 dB, the effect is -1.5 dB, which is
        // toward the goal here.
        const auto body = bandWeights(150.0f, 350.0f), kick = bandWeights(40.0f, 100.0f);
        std::array<float, kNumBands> w {};
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = body[k] - kick[k];
        // The range handed over spans both bands, because a module can move the difference from
        // either end.
        const MeasuredCredit credit = measuredCredit(b, w, -1.0f, 40.0f, 350.0f);
        if (moved && !credit.from.isEmpty())
            line.did = fromSentence(credit);
        else if (moved)
        {
            line.state = GuideState::yourMix;
            line.did = {};
            line.mixFix = issue.fix;
            line.compare += "; no move of the master is measured to have moved it: the mix still has it.";
        }
        // Added whether or not the line moved; after the mix's branch did is empty, so the
        // sentence then explains the measuring itself.
        line.did = withSentence(line.did, againstSentence(credit, line.did.contains(kSwitchedInAndOut)));
        return;
    }
    if (issue.id != IssueId::monoLoss || !moved || b.in.params == nullptr || !b.in.params->on[5])
        return;
    // The band the figure reads: the Stereo's mids run from x1 to x2, its highs from x2 up.
    const StP& st = b.in.params->st;
    // The geometric centre picks the one width control to name: an issue from 1000 to 4000 Hz
    // centres on 2000 Hz, which is the mids with x1 at 200 and x2 at 4000. A width within 0.5 of
    // 100 % counts as unchanged, and below x1 the line keeps its words.
    const float fc = std::sqrt(issue.hz * issue.hzHi);
    const bool highs = fc >= st.x2 && std::abs(st.wh - 100.0f) >= 0.5f;
    const bool mids = fc >= st.x1 && fc < st.x2 && std::abs(st.wm - 100.0f) >= 0.5f;
    if (highs || mids)
        line.did = modName(5) + ": Width " + (highs ? "highs " : "mids ")
                   + juce::String(static_cast<int>(std::lround(highs ? st.wh : st.wm))) + " %";
}

// edges must hold at least five values; the first and the last are used as the limits of the
// typical range.
void regionCredit(const Build& b, const ToneIssue& tone, float mixLevel, float masterLevel, const float* edges,
                  GuideItem& line)
{
    // Both band indices are included, hence the +1 in the weight: bands 3 to 5 get a third each.
    const int r0 = kRegionBands[tone.region][0], r1 = kRegionBands[tone.region][1];
    std::array<float, kNumBands> w {};
    for (int k = r0; k <= r1; ++k)
        w[static_cast<size_t>(k)] = 1.0f / static_cast<float>(r1 - r0 + 1);
    const MeasuredCredit credit = measuredCredit(b, w, tone.high ? -1.0f : 1.0f, kBandHz[r0], kBandHz[r1]);
    const Verdict v = verdictOf(mixLevel, masterLevel, edges[0], edges[4], "dB", tone.high);
    if (line.state == GuideState::fixed && !credit.from.isEmpty())
        line.did = fromSentence(credit);
    else if (line.state == GuideState::fixed && b.credit() != nullptr)
        line.did = "Nothing aimed at it directly: the master's overall balance and level brought it inside the "
                   "typical range.";
    else if (line.state == GuideState::yourMix && v == Verdict::partly && !credit.from.isEmpty())
    {
        line.state = GuideState::partly;
        line.did = fromSentence(credit);
    }
    // Tested after the step above, so a region just raised to partly is not also called worse.
    if (line.state == GuideState::yourMix && madeWorse(mixLevel, masterLevel, edges[0], edges[4], "dB", tone.high))
    {
        // priceOfTheTarget searches for the words "the master made it worse" in this text;
        // changing them here alone would leave its replacement without effect.
        line.compare += "; the master made it worse.";
        line.madeWorse = true;
        line.againstModule = credit.worstAgainst;
        line.did = withSentence(line.did, againstSentence(credit, line.did.contains(kSwitchedInAndOut)));
    }
}

namespace
{
// The rendered module whose switching off moves a figure back by the step or
// more, the most; on a tie one the solve can turn down before the Limiter.
// back(m, off) gives how far module m's render moves it back, and its figure;
// others gets every other module that moves it back by the step too.
template <typename Back>
int culpritOnWholeTrack(const Build& b, const juce::String& unit, Back back, float& without, unsigned* others)
{
    // Cleared before the early returns, so a caller never reads old bits when nothing was
    // rendered.
    if (others != nullptr)
        *others = 0;
    const VerifyResult* v = b.in.verify;
    if (!b.hasMaster || v == nullptr || v->wholeCredit == nullptr)
        return -1;
    const WholeCredit& w = *v->wholeCredit;
    const float step = stepOf(unit);
    int best = -1;
    float bestBack = 0.0f, bestValue = 0.0f;
    unsigned all = 0;
    for (int m = 0; m < kNumModules; ++m)
    {
        float off = 0.0f;
        if (!w.known[m])
            continue;
        const float moved = back(w, m, off);
        // The small tolerance keeps a difference that equals the step on paper but comes out a
        // hair lower in floating point. Values that are not finite mark a figure that could not be
        // read, and the module is passed over.
        if (!std::isfinite(moved) || !std::isfinite(off) || moved < step - 1e-3f)
            continue;
        all |= 1u << m;
        // On a tie the module found first stays, except index 7, which gives way to a later one.
        // Differences under 0.001 count as ties.
        const bool tie = best >= 0 && std::abs(moved - bestBack) < 1e-3f;
        if (best < 0 || moved > bestBack + 1e-3f || (tie && best == 7))
        {
            best = m;
            bestBack = moved;
            bestValue = off;
        }
    }
    // without is written only when a culprit is found; otherwise it keeps the caller's value.
    if (best >= 0)
        without = bestValue;
    // If modules 1, 3 and 7 qualify and 1 is the culprit, the bits for 3 and 7 remain.
    if (others != nullptr && best >= 0)
        *others = all & ~(1u << best);
    return best;
}
} // namespace

int wholeTrackCulprit(const Build& b, const Problem& p, float masterValue, const juce::String& unit, float& without,
                      unsigned* others)
{
    // This return comes before others is cleared, so callers start it at 0 themselves.
    if (!std::isfinite(masterValue))
        return -1;
    return culpritOnWholeTrack(
        b, unit,
        [&](const WholeCredit& w, int m, float& off) {
            if (!problemFigure(p, w.without[m], off))
                return std::numeric_limits<float>::quiet_NaN();
            // Both figures are rounded as printed before subtracting, so the result agrees with
            // what the reader can work out. For a high problem, 3.0 on the master and 1.8 with the
            // module off gives 1.2 moved back; for a low one the signs swap.
            return p.high ? asShown(masterValue, unit) - asShown(off, unit)
                          : asShown(off, unit) - asShown(masterValue, unit);
        },
        without, others);
}

int wholeTrackToneCulprit(const Build& b, int band, float masterValue, float lo, float hi, float& without,
                          unsigned* others)
{
    if (band < 0 || band >= kNumBands || !std::isfinite(masterValue))
        return -1;
    return culpritOnWholeTrack(
        b, "dB",
        [&](const WholeCredit& w, int m, float& off) {
            // Compares distances from the range, not levels: with a range of -2 to 2, a master at
            // 5.0 is 3.0 out, and 2.9 with the module off is 0.9 out, so 2.1 is gained back.
            // Overshooting the other side of the range reduces the gain.
            off = w.tone[m][band];
            return shownDistance(masterValue, lo, hi, "dB") - shownDistance(off, lo, hi, "dB");
        },
        without, others);
}

juce::String wholeTrackCreditText(int module, float without, const juce::String& unit, bool fromMaster)
{
    const juce::String figure = guideNumber(without, unit) + " with " + modName(module) + " off";
    return fromMaster ? "From " + modName(module) + ", measured on the whole track (" + figure + ")."
                      : "Works against it on the whole track: " + modName(module) + " (" + figure + ").";
}

juce::String wholeTrackAdvice(const Build& b, int module)
{
    if (module == 7)
        return "Leave it as the price of the loudness, or lower the target.";
    // A module whose one move is the high-pass: what it takes out is worth
    // more than the figure, and the self-check leaves it.
    bool highPass = false, other = false;
    for (const Finding& f : b.findings)
    {
        // Only moves that really play count; a dropped one, one whose module is off or one under
        // 0.05 must not decide the advice.
        if (f.mod != module || f.dropped || !b.isApplied(f) || !(std::abs(f.applied) >= 0.05f))
            continue;
        (f.kind == Kind::subsonic ? highPass : other) = true;
    }
    // With any other playing move in the same module the general advice applies, as there is then
    // an AMOUNT worth lowering.
    if (highPass && !other)
        return "The master keeps its " + modName(module)
               + " high-pass all the same: what it takes out (a DC offset, rumble under the music) costs more.";
    return "In the master, " + modName(module) + " pushes it: lower "
           + (module == 2 ? "its AMOUNT" : "the AMOUNT of its moves") + ", or leave it if you prefer how it sounds.";
}

// Works on finished lines: madeWorse, againstModule and the compare text have to be set before it
// runs.
void priceOfTheTarget(Build& b)
{
    // The GAIN of the chain in force.
    const float gain = b.in.params != nullptr && b.in.params->on[7] ? b.in.params->li.gain
                                                                      : std::numeric_limits<float>::quiet_NaN();
    const juce::String worse = "the master made it worse";
    // A master held short of its target bought the loudness it landed at.
    const float target = b.in.settings.targetLufs;
    const VerifyResult* v = b.in.verify;
    const float landed = v != nullptr && v->ok && v->analysis.valid ? v->analysis.integrated
                                                                   : std::numeric_limits<float>::quiet_NaN();
    // Compared as printed to one decimal: with a target of -9.0, a landing of -9.6 counts as held,
    // while -9.04 prints as -9.0 and does not. Without a valid verification landed is not a
    // number, and the words speak of reaching the target.
    const bool held = std::isfinite(landed) && fixed(landed, 1) != fixed(target, 1) && landed < target;
    const juce::String price = "the LIMITER's GAIN made it worse: the price of "
                               + (held ? "the " + fixed(landed, 1) + " LUFS it reached (held under the "
                                             + fixed(target, 1) + " LUFS target)"
                                       : "reaching " + fixed(target, 1) + " LUFS")
                               + (std::isfinite(gain) ? " (GAIN " + signedDbText(gain) + ")" : juce::String())
                               + "; a lower target keeps more of it";
    // Only the matching phrase is swapped, so the figures and the rest of the compare text stay.
    for (auto& line : b.lines)
        if (line.madeWorse && line.againstModule == 7)
            line.compare = line.compare.replace(worse, price);
}

} // namespace lt::guide
