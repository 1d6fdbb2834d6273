// The figures' verdicts: statuses from a line's mix and master figures and
// their range, as printed and by the step a listener hears; distances to
// ranges; which problems are the mix's and which the master's; the ranks of
// the statuses.

#include "explain/GuideVerdicts.h"

#include "explain/GuideBuild.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::guide
{

namespace
{

// The unit of a problem's metric.
juce::String metricUnit(int metric)
{
    return insightUnit(metric);
}

} // namespace

juce::String problemUnit(const Problem& p)
{
    // An empty unit is more than a label: asShown and stepOf read it as a correlation and switch
    // to hundredths and a step of 0.05.
    return regionOutOfPhase(p) ? juce::String() : metricUnit(p.metric);
}

bool metricOk(int metric)
{
    // lowHitOverHeld is the last index accepted, so a measure numbered after it is refused until
    // this bound moves.
    return metric >= 0 && metric <= InsightMetric::lowHitOverHeld;
}

bool sameProblem(const Problem& a, const Problem& b)
{
    // A region out of phase is one region: the master's out of phase at
    // 250-500 Hz is not the mix's at 500 Hz - 2 kHz.
    const bool ra = regionOutOfPhase(a), rb = regionOutOfPhase(b);
    // One region out of phase and one that is not never match, and two that are must agree within
    // 1 Hz at both edges.
    if (ra != rb || (ra && (std::abs(a.loHz - b.loHz) > 1.0f || std::abs(a.hiHz - b.hiHz) > 1.0f)))
        return false;
    // The row counts for sharp hits only; other kinds match whatever their rows.
    return a.kind == b.kind && (a.kind != ProblemKind::sharpHits || a.row == b.row);
}

int sortRank(int state)
{
    // The master's own problems come first. Statuses not named here share the last rank, so their
    // order among themselves is left to the caller.
    switch (state)
    {
    case GuideState::fromMaster: return 0;
    case GuideState::checking: return 1;
    case GuideState::partly: return 2;
    case GuideState::yourMix: return 3;
    case GuideState::fixed: return 4;
    default: return 5;
    }
}

int mergeRank(int state)
{
    switch (state)
    {
    case GuideState::fixed: return 0;
    case GuideState::checking: return 1;
    case GuideState::partly: return 2;
    default: return 3;
    }
}

int groupOf(int state)
{
    switch (state)
    {
    case GuideState::fixed:
    case GuideState::partly:
    case GuideState::checking: return GuideGroup::foundFixed;
    case GuideState::yourMix:
    case GuideState::fromMaster: return GuideGroup::needsYou;
    case GuideState::available: return GuideGroup::available;
    case GuideState::style: return GuideGroup::styleAndLoudness;
    default: return GuideGroup::notes;
    }
}

float direction(const Finding& f)
{
    const bool loud = f.kind == Kind::loudness;
    const bool tonal = kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top });
    // A cut of 2 dB (applied -2) gives +2, which means too much. Moves of 0.05 or less count as
    // none, and loudness skips its move altogether, going by its before value or, lacking one, by
    // the measured figure.
    return std::abs(f.applied) > 0.05f && !loud ? -f.applied
           : tonal || !f.hasBefore             ? f.measured
                                               : f.before;
}

bool tooMuch(const Finding& f)
{
    return direction(f) > 0.0f;
}

float distance(float x, float lo, float hi)
{
    if (x > hi)
        return x - hi;
    if (x < lo)
        return lo - x;
    return 0.0f;
}

float asShown(float x, const juce::String& unit)
{
    // Tenths for a figure with a unit, hundredths without: -1.74 dB becomes -1.7.
    const double scale = unit.isEmpty() ? 100.0 : 10.0;
    return static_cast<float>(std::round(static_cast<double>(x) * scale) / scale);
}

float shownDistance(float x, float lo, float hi, const juce::String& unit)
{
    // The edges are rounded along with the value: -1.52 dB under an edge of -1.48 dB both print as
    // -1.5, so the distance is 0.
    return distance(asShown(x, unit), asShown(lo, unit), asShown(hi, unit));
}

bool masterInside(const GuideItem& line)
{
    return line.hasRange && line.hasValues
           && shownDistance(line.masterValue, line.rangeLo, line.rangeHi, line.unit) <= 0.0f;
}

float stepOf(const juce::String& unit)
{
    return unit.isEmpty() ? 0.05f : 0.5f;
}

Verdict verdictOf(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter)
{
    // Judged on the figures as printed.
    const auto outside = [&](float x) {
        // Where lower is better the low edge is not read at all, and a value under it counts as
        // inside.
        return lowerIsBetter ? std::max(asShown(x, unit) - asShown(hi, unit), 0.0f) : shownDistance(x, lo, hi, unit);
    };
    const float mixOut = outside(mix), masterOut = outside(master);
    const float toward = mixOut - masterOut;
    const float step = stepOf(unit);
    // Differences of rounded figures carry small float errors; the margin keeps a move of exactly
    // one step from falling just short.
    constexpr float eps = 1e-3f;
    // This comes before the master is judged, so a mix already inside gives none even when the
    // master left the range; madeWorse tells that case.
    if (!(mixOut > eps))
        return Verdict::none;
    // With a range up to 2.0 dB, a mix at 2.3 and a master at 1.9 is fixed: the mix was only 0.3
    // out, so 0.3 is enough. From 4.0 to 3.0 is partly, and from 2.3 to 2.1 stays with the mix.
    if (masterOut <= eps && toward >= std::min(step, mixOut) - eps)
        return Verdict::fixed;
    if (toward >= step - eps)
        return Verdict::partly;
    return Verdict::mix;
}

bool fixedWithinStep(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter)
{
    const float mixOut = lowerIsBetter ? std::max(asShown(mix, unit) - asShown(hi, unit), 0.0f)
                                       : shownDistance(mix, lo, hi, unit);
    // In the same range, a mix at 2.3 dB brought inside returns true; one at 2.5 dB stood a full
    // step out and returns false.
    return verdictOf(mix, master, lo, hi, unit, lowerIsBetter) == Verdict::fixed && mixOut < stepOf(unit) - 1e-3f;
}

bool madeWorse(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter)
{
    const auto outside = [&](float x) {
        return lowerIsBetter ? std::max(asShown(x, unit) - asShown(hi, unit), 0.0f) : shownDistance(x, lo, hi, unit);
    };
    // With an upper edge of 2.0 dB, going from 2.1 to 2.7 grows the distance from 0.1 to 0.6 and
    // counts. A mix that was inside starts from 0.
    return outside(master) - outside(mix) >= stepOf(unit) - 1e-3f;
}

int stateOf(Verdict v)
{
    switch (v)
    {
    case Verdict::fixed: return GuideState::fixed;
    case Verdict::partly: return GuideState::partly;
    case Verdict::none: return GuideState::note;
    default: return GuideState::yourMix;
    }
}

bool lowerIsBetter(Kind k)
{
    return k == Kind::ring || k == Kind::stereobass || k == Kind::subsonic || k == Kind::harsh;
}

bool insideOnMix(const Problem& p)
{
    // The metric is checked first: a problem whose metric is not one of the measures is never
    // called inside, whatever its figure.
    return metricOk(p.metric) && insideAsShown(p, p.measured);
}

bool insideAsShown(const Problem& p, float value)
{
    // Equal, reversed or NaN edges count as no range.
    if (!(p.typicalLo < p.typicalHi))
        return false;
    const juce::String unit = problemUnit(p);
    // Only the edge on the problem's side is compared, so a too-high problem whose value lies
    // under the low edge is still inside.
    return p.high ? asShown(value, unit) <= asShown(p.typicalHi, unit)
                  : asShown(value, unit) >= asShown(p.typicalLo, unit);
}

int issueDirection(IssueId id)
{
    switch (id)
    {
    case IssueId::tooMuchSub:
    case IssueId::tooMuchBass:
    case IssueId::lowMidBuildUp:
    case IssueId::harsh:
    case IssueId::tooBright: return 1;
    case IssueId::thinLowEnd:
    case IssueId::weakMid:
    case IssueId::dull: return -1;
    default: return 0;
    }
}

ToneIssue toneIssueOf(IssueId id)
{
    // The sides agree with issueDirection: high goes with +1, low with -1. thinLowEnd has a
    // direction there but no region here, so it gets -1. The dull and tooBright checks share
    // region 5 and differ only in side.
    switch (id)
    {
    case IssueId::tooMuchSub: return { 0, true };
    case IssueId::tooMuchBass: return { 1, true };
    case IssueId::lowMidBuildUp: return { 2, true };
    case IssueId::weakMid: return { 3, false };
    case IssueId::harsh: return { 4, true };
    case IssueId::dull: return { 5, false };
    case IssueId::tooBright: return { 5, true };
    default: return {};
    }
}

bool mixDistance(const Build& b, const GuideItem& line, float& out)
{
    if (!line.hasRange || !(line.rangeLo < line.rangeHi))
        return false;
    const int fi = line.findingIndex;
    // A line the master caused is measured as a problem, on one side, even when it carries a
    // finding's index.
    if (fi >= 0 && fi < static_cast<int>(b.findings.size()) && line.state != GuideState::fromMaster)
    {
        if (!line.hasValues)
            return false;
        const bool high = lowerIsBetter(b.findings[static_cast<size_t>(fi)].kind);
        // These distances use the raw figures, not the printed ones verdictOf judges, so they can
        // be slightly above 0 where the verdict sees the value inside.
        out = high ? std::max(line.mixValue - line.rangeHi, 0.0f) : distance(line.mixValue, line.rangeLo, line.rangeHi);
        return true;
    }
    out = line.high ? std::max(line.mixValue - line.rangeHi, 0.0f) : std::max(line.rangeLo - line.mixValue, 0.0f);
    return true;
}

} // namespace lt::guide

namespace lt
{

bool problemInsideItsRange(const Problem& p)
{
    return guide::insideOnMix(p);
}

bool masterProblemStands(const Problem& m, const ProblemReport& mix, const Insight* mixInsight)
{
    const auto mixHas = std::find_if(mix.problems.begin(), mix.problems.end(),
                                     [&m](const Problem& p) { return guide::sameProblem(p, m); });
    // The mix had the same problem and its figure lay outside the range, so the problem stands
    // without comparing amounts.
    if (mixHas != mix.problems.end() && !guide::insideOnMix(*mixHas))
        return true;
    float mixValue = 0.0f;
    // With no figure of the mix to compare, the problem stands. The null test must stay ahead of
    // problemFigure, which is handed the dereferenced insight.
    if (!(guide::metricOk(m.metric) || regionOutOfPhase(m)) || mixInsight == nullptr
        || !problemFigure(m, *mixInsight, mixValue))
        return true;
    // No more than a step further out than the mix's: the mix sat at the
    // edge, and the master did not cause it.
    const float away = m.high ? m.measured - mixValue : mixValue - m.measured;
    // Positive means the master lies further out on the problem's side. For a high problem in dB,
    // 3.4 against the mix's 3.0 is 0.4, under the 0.5 step, so it is dropped; 3.6 would stand.
    return away >= guide::stepOf(guide::problemUnit(m)) - 1e-3f;
}

} // namespace lt
