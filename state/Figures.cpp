#include "state/Figures.h"

#include "params/Params.h"
#include "solver/Gain.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace lt
{
namespace
{
// The ranges an analysis gives (analysis/Analysis.cpp holds its own record
// to the same): levels from the -240 dB floor of a band's power to 180 dB
// over full scale, differences of two levels twice that, shares 0 to 1.
constexpr float kLevelLo = -300.0f, kLevelHi = 250.0f;
constexpr float kDiff = 600.0f;
constexpr float kShareSlack = 1.0e-3f;
constexpr float kLongest = 7200.0f;   // s: no track is measured longer
constexpr float kHighestHz = 192000.0f; // half the highest sample rate read

bool within(float v, float lo, float hi)
{
    return v >= lo && v <= hi; // false for NaN
}

bool allWithin(const float* v, int n, float lo, float hi)
{
    for (int i = 0; i < n; ++i)
        if (!within(v[i], lo, hi))
            return false;
    return true;
}

// A frequency of a record: 0 for none, else within the band a sample rate reaches.
bool frequency(float hz)
{
    return hz == 0.0f || within(hz, 1.0f, kHighestHz);
}

// A band's edges: each a frequency, the upper one above the lower when both are given.
bool band(float lo, float hi)
{
    return frequency(lo) && frequency(hi) && (lo == 0.0f || hi == 0.0f || hi >= lo);
}

// The span of every parameter's own values, for a value set on one of them.
const std::pair<float, float>& parameterSpan()
{
    static const std::pair<float, float> span = [] {
        float lo = 0.0f, hi = 0.0f;
        for (const auto& row : kSpecs)
        {
            lo = std::min(lo, row.min);
            hi = std::max(hi, row.max);
        }
        return std::make_pair(lo, hi);
    }();
    return span;
}
} // namespace

bool soundInsight(const Insight& in)
{
    if (!within(in.duration, 0.0f, kLongest) || in.frames < 0)
        return false;
    // One second per whole second of the duration (at least one).
    const auto whole = std::max(static_cast<long>(std::floor(in.duration)), 1L);
    if (std::abs(static_cast<long>(in.seconds.size()) - whole) > 1)
        return false;
    for (int m = 0; m <= lowHitOverHeld; ++m)
    {
        const float v = in.metric[m];
        if (m == correlationLow ? !within(v, -1.0f - kShareSlack, 1.0f + kShareSlack) : !within(v, -kDiff, kDiff))
            return false;
    }
    if (!frequency(in.boomHz) || !frequency(in.kickBandHz) || !band(in.leadBand[0], in.leadBand[1]))
        return false;
    for (const auto& region : in.regionShare)
        if (!allWithin(region, 4, 0.0f, 1.0f + kShareSlack))
            return false;
    for (size_t i = 0; i < in.seconds.size(); ++i)
    {
        const auto& s = in.seconds[i];
        if (s.time != static_cast<float>(i) || s.cellClass > 2 || !within(s.cellLoudness, kLevelLo, kLevelHi)
            || !within(s.level, kLevelLo, kLevelHi))
            return false;
        for (const auto& part : s.bandLevels)
            if (!allWithin(part, kNumBands, kLevelLo, kLevelHi))
                return false;
        if (!allWithin(s.bandPeak, kNumBands, -kDiff, kDiff)
            || !allWithin(s.centreShare, 6, -1.0f - kShareSlack, 1.0f + kShareSlack))
            return false;
        for (float v : { s.peakOverLevel, s.mud, s.presence, s.kickOverBass, s.bassBoom, s.leadOverRest })
            if (!within(v, -kDiff, kDiff))
                return false;
    }
    return true;
}

bool soundVerified(const VerifyResult& v)
{
    const auto* gain = findSpec("li_gain");
    if (gain == nullptr || !within(v.gain, gain->min, gain->max) || !within(v.trim, -6.0f, 0.0f))
        return false;
    if (v.heldBack ? !soundHoldStop(v.stopBy, v.stopValue, v.stopBound)
                   : !(v.stopBy == HoldStop::none && v.stopValue == 0.0f && v.stopBound == 0.0f))
        return false;
    for (float db : { v.limitAvg, v.limitP95, v.limitMax })
        if (!within(db, 0.0f, kMostLimitingDb))
            return false;
    if (v.limitAvg > v.limitMax || v.limitP95 > v.limitMax)
        return false;
    // The curve holds the most limiting of each second: its peak is the most,
    // in the second it names. Without a curve the Limiter did not play.
    if (v.limitCurve.empty())
        return v.limitMax == 0.0f && v.limitMaxAt == 0.0f;
    float peak = 0.0f;
    for (float db : v.limitCurve)
    {
        if (!within(db, 0.0f, kMostLimitingDb))
            return false;
        peak = std::max(peak, db);
    }
    return std::abs(peak - v.limitMax) <= 1.0e-4f
           && within(v.limitMaxAt, 0.0f, static_cast<float>(v.limitCurve.size()));
}

bool soundReference(const Reference& r)
{
    if (!soundSeconds(r.seconds))
        return false;
    // integrated, maxShortTerm, truePeak, loudRms: a level or -100 for none.
    for (int i = 0; i < 4; ++i)
        if (!within(r.values[i], kLevelLo, kLevelHi))
            return false;
    // plr, crest, loudnessRange, psrLow, monoLoss: differences of levels.
    for (int i = 4; i < 9; ++i)
        if (!within(r.values[i], -kDiff, kDiff))
            return false;
    // corrMin, then bass side, sideOverMidHigh and kickProminence, then kickHz.
    if (!within(r.values[9], -1.0f - kShareSlack, 1.0f + kShareSlack) || !allWithin(r.values + 10, 3, -kDiff, kDiff)
        || !within(r.values[13], 0.0f, 500.0f))
        return false;
    return allWithin(r.region, 6, -kDiff, kDiff) && allWithin(r.ltas, kNumBands, -kDiff, kDiff);
}

bool soundFinding(const Finding& f)
{
    if (!band(f.hz, f.hzHi))
        return false;
    for (float v : { f.measured, f.rangeLo, f.rangeHi, f.before, f.after, f.remaining })
        if (!within(v, -kDiff, kDiff))
            return false;
    const auto& span = parameterSpan();
    return f.rangeLo <= f.rangeHi && within(f.applied, span.first, span.second);
}

bool soundIssue(const Issue& i)
{
    return band(i.hz, i.hzHi) && (i.time == -1.0f || within(i.time, 0.0f, kLongest));
}

bool soundLoudness(float lufs)
{
    return within(lufs, kLevelLo, kLevelHi);
}

bool soundSeconds(float seconds)
{
    return within(seconds, 0.0f, kLongest);
}

bool soundPlayingFigure(float db)
{
    return within(db, -kMostLimitingDb, kMostLimitingDb);
}

bool RefusedFigures::any() const
{
    return landing || planLoudness || check || measurement || references > 0 || findings > 0 || issues > 0
           || snapshots > 0 || basis || playing;
}

RefusedFigures& RefusedFigures::operator+=(const RefusedFigures& o)
{
    landing = landing || o.landing;
    planLoudness = planLoudness || o.planLoudness;
    check = check || o.check;
    measurement = measurement || o.measurement;
    references += o.references;
    findings += o.findings;
    issues += o.issues;
    snapshots += o.snapshots;
    basis = basis || o.basis;
    playing = playing || o.playing;
    return *this;
}

juce::String refusedFiguresNote(const juce::String& whose, const RefusedFigures& r)
{
    juce::StringArray parts;
    const auto counted = [&parts](int n, const char* one, const char* many, const char* rest) {
        if (n == 1)
            parts.add(juce::String(one) + rest);
        else if (n > 1)
            parts.add(juce::String(n) + " " + many + rest);
    };
    if (r.landing)
        parts.add("a loudness landing with figures no master has");
    if (r.planLoudness)
        parts.add("the loudness its plan was solved from with a figure no mix has");
    if (r.check)
        parts.add("the check of its master with figures no master has");
    if (r.measurement)
        parts.add("the measurement of the heard mix with figures no measurement gives");
    counted(r.references, "a reference track", "reference tracks", " with figures no track has");
    counted(r.findings, "a finding", "findings", " with figures no plan has");
    counted(r.issues, "an issue", "issues", " with figures no mix has");
    counted(r.snapshots, "a snapshot", "snapshots", " with Multiband or Clipper figures no master has");
    if (r.basis)
        parts.add("the fit basis with Multiband or Clipper figures no master has");
    if (r.playing)
        parts.add("Multiband or Clipper figures no master has");
    if (parts.isEmpty())
        return {};
    auto list = parts[0];
    for (int i = 1; i < parts.size(); ++i)
        list << (i + 1 == parts.size() ? " and " : ", ") << parts[i];
    return "Part of " + whose + " was not restored: it holds " + list
           + ", which Lumentrace never writes. The rest was restored.";
}

} // namespace lt
