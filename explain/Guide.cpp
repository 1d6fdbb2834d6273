#include "explain/Guide.h"

#include "analysis/Genres.h"
#include "analysis/LowEnd.h"
#include "explain/Text.h"
#include "engine/dsp/Eq.h"
#include "solver/Gain.h"
#include "solver/Recheck.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "solver/TonePicture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt
{
namespace
{

// The two non-ASCII separators, built from UTF-8.
const juce::String& arrow()
{
    static const juce::String s = juce::String::fromUTF8(" \xE2\x86\x92 "); // " → "
    return s;
}

const juce::String& dot()
{
    static const juce::String s = juce::String::fromUTF8(" \xC2\xB7 "); // " · "
    return s;
}

juce::String lowerFirst(const juce::String& s)
{
    return s.isEmpty() ? s : juce::String::charToString(s[0]).toLowerCase() + s.substring(1);
}

juce::String upperFirst(const juce::String& s)
{
    return s.isEmpty() ? s : juce::String::charToString(s[0]).toUpperCase() + s.substring(1);
}

// A band as text: one frequency when the edges are within 5 %, empty without a band.
juce::String hzRange(float lo, float hi)
{
    if (!(lo > 0.0f))
        return {};
    if (static_cast<double>(hi) > 1.05 * static_cast<double>(lo))
        return hzRangeText(lo, hi);
    return formatHz(lo);
}

juce::String modName(int mod)
{
    return kModName[std::clamp(mod, 0, kNumModules - 1)];
}

bool isKind(const Finding& f, Kind k)
{
    return f.kind == k;
}

bool kindIn(Kind k, std::initializer_list<Kind> list)
{
    return std::find(list.begin(), list.end(), k) != list.end();
}

// The unit of a problem's metric.
juce::String metricUnit(int metric)
{
    return insightUnit(metric);
}

// The unit of a problem's figure (a region out of phase: a correlation).
juce::String problemUnit(const Problem& p)
{
    return regionOutOfPhase(p) ? juce::String() : metricUnit(p.metric);
}

bool metricOk(int metric)
{
    return metric >= 0 && metric <= InsightMetric::lowHitOverHeld;
}

// A finding works on a problem's band.
bool overlaps(const Finding& f, const Problem& p)
{
    if (!(p.loHz > 0.0f) || !(f.hz > 0.0f))
        return false;
    const float upper = f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f;
    return f.hz < p.hiHz && upper > p.loHz;
}

// The Stereo's widths in force reach a problem's band by a third of an octave
// or more: the mids' from the low crossover to the high one, the highs' above
// it (narrowing the highs above 3 kHz does nothing to 500 Hz - 2 kHz).
bool widthReaches(const AllP* params, const Problem& p)
{
    if (params == nullptr || !(p.loHz > 0.0f) || !(p.hiHz > p.loHz))
        return false;
    constexpr float third = 1.26f;
    const StP& st = params->st;
    const bool mids = std::abs(st.wm - 100.0f) >= 0.5f && st.x1 * third <= p.hiHz && st.x2 >= p.loHz * third;
    const bool highs = std::abs(st.wh - 100.0f) >= 0.5f && st.x2 * third <= p.hiHz;
    return mids || highs;
}

bool sameProblem(const Problem& a, const Problem& b)
{
    // A region out of phase is one region: the master's out of phase at
    // 250-500 Hz is not the mix's at 500 Hz - 2 kHz.
    const bool ra = regionOutOfPhase(a), rb = regionOutOfPhase(b);
    if (ra != rb || (ra && (std::abs(a.loHz - b.loHz) > 1.0f || std::abs(a.hiHz - b.hiHz) > 1.0f)))
        return false;
    return a.kind == b.kind && (a.kind != ProblemKind::sharpHits || a.row == b.row);
}

int sortRank(int state)
{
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

// Everything the steps share while one guide is built.
struct Build
{
    const GuideInput& in;
    const std::vector<Finding>& findings;
    const std::vector<Issue>& issues;
    const ProblemReport& mix;
    const ProblemReport& master;
    const Analysis* analysis; // null unless valid
    bool hasMaster;
    juce::String genreName;
    std::vector<int> findingLine;
    std::vector<int> problemLine;
    std::vector<GuideItem> lines;
    int loudness = -1; // index of the loudness finding
    // The chain in force: per finding whether its module plays, whether the
    // chain differs from the plan's, and whether the master was checked
    // again as it plays now (the findings then carry that check's figures).
    std::vector<bool> applied;
    std::vector<float> ringAfter; // a ring checked again: its excess on the master, -1 none found, NaN unchecked
    std::vector<float> ringBefore; // that ring's excess on the whole mix, measured as the master's
    bool offPlan = false;
    bool rechecked = false;
    // The diagnosis as it reads with the moves of switched-off modules taken
    // away (what the master takes of a fix is then nothing); empty when every
    // move plays.
    std::vector<Issue> withoutOff;
    // Per finding: its ring the check no longer picks out, at the least
    // height the cut playing on it leaves (ringAfter holds that height).
    std::vector<bool> ringLeast;

    // The applied plan's tonal credit, while the chain is the plan's.
    const ToneCredit* credit() const
    {
        return in.credit != nullptr && in.credit->valid && !offPlan ? in.credit : nullptr;
    }

    bool isApplied(const Finding& f) const
    {
        const auto i = static_cast<size_t>(&f - findings.data());
        return i >= applied.size() || applied[i];
    }

    bool isLoudnessLine(const GuideItem& line) const
    {
        return line.findingIndex >= 0 && line.findingIndex < static_cast<int>(findings.size())
               && findings[static_cast<size_t>(line.findingIndex)].kind == Kind::loudness;
    }
    bool isGenreLine(const GuideItem& line) const
    {
        return line.problemIndex >= 0 && line.problemIndex < static_cast<int>(mix.problems.size())
               && mix.problems[static_cast<size_t>(line.problemIndex)].kind == ProblemKind::genre;
    }
};

// One verdict on whether the mix has a kick and a lead, which every text
// reads: from the mix's analysis and insight, none when neither is there.
bool mixHasKick(const Build& b)
{
    static const Insight noInsight;
    static const Analysis noAnalysis;
    return kickFound(b.analysis != nullptr ? *b.analysis : noAnalysis,
                     b.in.mixInsight != nullptr ? *b.in.mixInsight : noInsight);
}

bool mixHasLead(const Build& b)
{
    return b.in.mixInsight != nullptr && leadFound(*b.in.mixInsight);
}

// The mix was measured and has no kick.
bool mixHasNoKick(const Build& b)
{
    const bool measured = b.analysis != nullptr || (b.in.mixInsight != nullptr && b.in.mixInsight->valid);
    return measured && !mixHasKick(b);
}

//==============================================================================
// Lines from findings.

// A high-pass under 30 Hz that a recipe asked for, with no fault measured:
// a move of the style, not a finding.
bool styleHighPass(const Finding& f)
{
    return f.kind == Kind::subsonic && !(f.rangeLo < f.rangeHi);
}

juce::String findingTitle(const Finding& f, bool tooMuch)
{
    switch (f.kind)
    {
    case Kind::subsonic:
        return isDcFinding(f) ? "DC offset" : styleHighPass(f) ? "Subsonic high-pass" : "Rumble under 30 Hz";
    case Kind::low: return tooMuch ? "Too much low end" : "Thin low end";
    case Kind::lowmid: return tooMuch ? "Muddy low mids" : "Thin low mids";
    case Kind::mid: return tooMuch ? "Mids too forward" : "Weak mids";
    case Kind::presence: return tooMuch ? "Presence too strong" : "Presence too weak";
    case Kind::top: return tooMuch ? "Top too bright" : "Dull top";
    case Kind::air: return "Too much above 16 kHz";
    case Kind::harsh: return "Spiky top (hats, cymbals)";
    case Kind::stereobass: return "Bass moving between the speakers";
    case Kind::width: return "Stereo width";
    case Kind::glue: return "Low-end glue";
    case Kind::colour: return "Colour (saturation)";
    case Kind::peaks: return "Drum peaks before the limiter";
    case Kind::loudness: return "Loudness";
    default: return f.title; // a ring, or a kind this table does not know
    }
}

// Whether a finding is about too much (the title of the tonal kinds says so):
// a move says it by its sign (a cut took out what was too much); without one,
// the figure its reason quotes (for the tonal kinds the whole mix's, which the
// reason names), else the mix's before value.
float direction(const Finding& f)
{
    const bool loud = f.kind == Kind::loudness;
    const bool tonal = kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top });
    return std::abs(f.applied) > 0.05f && !loud ? -f.applied
           : tonal || !f.hasBefore             ? f.measured
                                               : f.before;
}

bool tooMuch(const Finding& f)
{
    return direction(f) > 0.0f;
}

// A figure on the mix and on the master: "Mix +1.0 dB → master +0.4 dB". A
// figure without a unit is a correlation and says so. A span, when given,
// leads: "On the loudest part: mix ...".
juce::String mixToMaster(float mix, float master, const juce::String& unit, const juce::String& span = {})
{
    const juce::String name = unit.isEmpty() && !span.containsIgnoreCase("correlation") ? "correlation" : "";
    juce::String lead;
    if (span.isNotEmpty())
        lead = span + (name.isNotEmpty() ? ", " + name : juce::String()) + ": mix ";
    else
        lead = name.isNotEmpty() ? "Correlation: mix " : "Mix ";
    return lead + guideNumber(mix, unit) + arrow() + "master " + guideNumber(master, unit);
}

// Distance of a value from a range; 0 inside.
float distance(float x, float lo, float hi)
{
    if (x > hi)
        return x - hi;
    if (x < lo)
        return lo - x;
    return 0.0f;
}

// The landing the loudness line and the Limiter's line quote is of the chain
// before a change: a verification no longer in force, or the plan's estimate
// with the chain moved off the plan.
bool landingOfAnotherChain(const Build& b)
{
    return b.in.landingVerified ? b.in.verify != nullptr && !b.in.verifyInForce : b.offPlan;
}

// What a tonal finding's typical range lies around, by its source, named
// as the finding's own reason names it (with the style that shapes it).
juce::String medianWords(const Build& b)
{
    return toneRefOf(b.in.settings);
}

// What the whole mix is judged against, by the source of its figures.
juce::String typicalWords(const Build& b)
{
    const FigureSource source = matchSource(b.in.settings.genre);
    return source.released ? "what " + source.words() + " does" : "the typical ranges of " + source.words();
}

// A figure as its line prints it: to a tenth, a correlation (no unit) to a
// hundredth. A status is judged on what the reader sees: a master printed at
// -1.7 dB beside a range printed from -1.5 dB is outside it.
float asShown(float x, const juce::String& unit)
{
    const double scale = unit.isEmpty() ? 100.0 : 10.0;
    return static_cast<float>(std::round(static_cast<double>(x) * scale) / scale);
}

// Distance of a figure from a range, both as the line prints them; 0 inside.
float shownDistance(float x, float lo, float hi, const juce::String& unit)
{
    return distance(asShown(x, unit), asShown(lo, unit), asShown(hi, unit));
}

// The line's own measurement shows the master within its typical range.
bool masterInside(const GuideItem& line)
{
    return line.hasRange && line.hasValues
           && shownDistance(line.masterValue, line.rangeLo, line.rangeHi, line.unit) <= 0.0f;
}

// The smallest move of a figure a status stands on, in the figure's unit: the
// smallest change of level a listener hears on music for a level, a
// twentieth for a correlation (no unit).
float stepOf(const juce::String& unit)
{
    return unit.isEmpty() ? 0.05f : 0.5f;
}

// The figures' own verdict on a move: fixed when the master ends inside the
// range after moving toward it by the step (or all the way in from less
// than a step outside), partly for a step toward it that leaves it outside,
// no problem when the mix was inside already, else the mix's to do. A kind
// whose figure is better the lower it is (a ring) is judged on its high side
// only.
enum class Verdict
{
    fixed,
    partly,
    none,
    mix
};

Verdict verdictOf(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter)
{
    // Judged on the figures as printed.
    const auto outside = [&](float x) {
        return lowerIsBetter ? std::max(asShown(x, unit) - asShown(hi, unit), 0.0f) : shownDistance(x, lo, hi, unit);
    };
    const float mixOut = outside(mix), masterOut = outside(master);
    const float toward = mixOut - masterOut;
    const float step = stepOf(unit);
    constexpr float eps = 1e-3f;
    if (!(mixOut > eps))
        return Verdict::none;
    if (masterOut <= eps && toward >= std::min(step, mixOut) - eps)
        return Verdict::fixed;
    if (toward >= step - eps)
        return Verdict::partly;
    return Verdict::mix;
}

// The master's figure ended further outside the range than the mix's by the
// step, as printed.
bool madeWorse(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter)
{
    const auto outside = [&](float x) {
        return lowerIsBetter ? std::max(asShown(x, unit) - asShown(hi, unit), 0.0f) : shownDistance(x, lo, hi, unit);
    };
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

//==============================================================================
// Credit by measurement: what each move did to a figure of the loudest part.

// A clause after a text: joined with a semicolon, or as a sentence of its
// own after a text that ends with a full stop, so that one mark ends each part.
juce::String withClause(const juce::String& text, const juce::String& clause)
{
    if (clause.isEmpty())
        return text;
    if (text.isEmpty())
        return clause;
    return text.endsWithChar('.') ? text + " " + upperFirst(clause) : text + "; " + clause;
}

juce::String clauses(const juce::StringArray& parts)
{
    juce::String out;
    for (const auto& p : parts)
        out = withClause(out, p);
    return out;
}

// A sentence after a text that may or may not end with a full stop.
juce::String withSentence(const juce::String& text, const juce::String& sentence)
{
    if (sentence.isEmpty())
        return text;
    if (text.isEmpty())
        return sentence;
    return text + (text.endsWithChar('.') ? " " : ". ") + sentence;
}

// The weights of a band of frequencies: the mean of the bands whose centres
// lie in it (the nearest band when none does).
std::array<float, kNumBands> bandWeights(float lo, float hi)
{
    std::array<float, kNumBands> w {};
    int n = 0;
    for (int i = 0; i < kNumBands; ++i)
        n += kBandHz[i] >= lo && kBandHz[i] <= hi ? 1 : 0;
    if (n == 0)
    {
        int best = 0;
        for (int i = 1; i < kNumBands; ++i)
            if (std::abs(std::log2(kBandHz[i] / std::sqrt(lo * hi))) < std::abs(std::log2(kBandHz[best] / std::sqrt(lo * hi))))
                best = i;
        w[static_cast<size_t>(best)] = 1.0f;
        return w;
    }
    for (int i = 0; i < kNumBands; ++i)
        if (kBandHz[i] >= lo && kBandHz[i] <= hi)
            w[static_cast<size_t>(i)] = 1.0f / static_cast<float>(n);
    return w;
}

// The weights of a tonal finding's own figure: its band, smoothed with its
// neighbours; the 16 kHz band for the air.
std::array<float, kNumBands> figureWeights(const Build& b, const Finding& f)
{
    std::array<float, kNumBands> w {};
    if (f.kind == Kind::air)
    {
        w[29] = 1.0f;
        return w;
    }
    const int band = toneBandOf(f, *b.analysis, b.in.settings);
    w[static_cast<size_t>(std::max(band - 1, 0))] += 0.25f;
    w[static_cast<size_t>(band)] += 0.5f;
    w[static_cast<size_t>(std::min(band + 1, kNumBands - 1))] += 0.25f;
    return w;
}

// Whether a finding's band and the band [lo, hi] overlap.
bool bandsOverlap(const Finding& f, float lo, float hi)
{
    const float upper = f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f;
    return f.hz > 0.0f && f.hz < hi && upper > lo;
}

// What a finding's move does to a figure weighed by w on the loudest part:
// an EQ move by its response, any other by its module's measured change (a
// module with moves in several bands, the Multiband's or the Repair's, gives
// it to the move whose band the figure's lies in).
float moveEffect(const Build& b, const Finding& f, const std::array<float, kNumBands>& w, float lo, float hi)
{
    const ToneCredit& c = *b.credit();
    if (f.mod == 1 && b.in.params != nullptr)
    {
        float r[kNumBands] = {};
        if (kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top }))
            rowResponse(b.in.params->eq, f.kind, r);
        else if (f.kind == Kind::air || f.kind == Kind::subsonic)
        {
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
        for (int i = 0; i < kNumBands; ++i)
            sum += static_cast<double>(w[static_cast<size_t>(i)]) * r[i];
        return static_cast<float>(sum);
    }
    if (f.mod < 0 || f.mod >= kNumModules)
        return 0.0f;
    if ((f.mod == 0 || f.mod == 3) && !bandsOverlap(f, lo, hi))
        return 0.0f;
    return levelledChange(w.data(), c.band[f.mod]);
}

// What a module did to a figure weighed by w on the loudest part.
float moduleEffect(const Build& b, int module, const std::array<float, kNumBands>& w)
{
    return levelledChange(w.data(), b.credit()->band[module]);
}

// A problem heard as a band's level: its figure follows what the moves do
// to that band.
bool bandProblem(const Problem& p)
{
    return (p.kind == ProblemKind::mud || p.kind == ProblemKind::bassBoom || p.kind == ProblemKind::harsh
            || p.kind == ProblemKind::sharpHits || p.kind == ProblemKind::leadMasked)
           && p.loHz > 0.0f && p.hiHz > p.loHz;
}

// " +3.1 dB"-style figure of a credit.
juce::String creditDb(float x)
{
    return (x > 0.0f ? "+" : "") + fixed(x, 1) + " dB";
}

// Whether a module's measured change of the band lo..hi on the loudest part
// can be named as its doing. The Sculptor and the Multiband act only inside
// their bands: a cut there moves the rest only against the average the
// figures are levelled on. A module that only takes level down (the Limiter,
// the Sculptor cutting, the Multiband without a band's gain up) lowers
// bands: one it takes less from rises only against the others.
bool canBeNamed(const Build& b, int module, float lo, float hi, float e)
{
    const AllP* p = b.in.params;
    if (p == nullptr)
        return true;
    constexpr float third = 1.26f;
    const auto touches = [lo, hi](float from, float to) { return from < hi * third && to * third > lo; };
    switch (module)
    {
    case 2: return touches(p->sc.lo, p->sc.hi) && (p->sc.mode != 1 || e < 0.0f);
    case 3:
    {
        const float edges[4] = { 0.0f, p->mb.x1, p->mb.x2, 1.0e6f };
        bool acts = false, lifts = false;
        for (int k = 0; k < 3; ++k)
            if ((p->mb.band[k].rat > 1.001f || std::abs(p->mb.band[k].g) >= 0.05f) && touches(edges[k], edges[k + 1]))
            {
                acts = true;
                lifts = lifts || p->mb.band[k].g >= 0.05f;
            }
        return acts && (e < 0.0f || lifts);
    }
    case 7: return e < 0.0f;
    default: return true;
    }
}

// The colour's own doing on the loudest part, while the plan plays: the
// loudest peak over the average level going into the saturation and coming
// out of it (level-matched, it makes the track denser, not louder).
juce::String colourFigures(const Build& b, const Finding& f)
{
    const ToneCredit* c = b.credit();
    const int m = f.mod;
    if (c == nullptr || m < 0 || m >= kNumModules || f.dropped || !(c->crestIn[m] > 0.0f && c->crestOut[m] > 0.0f))
        return {};
    return "Loudest peak over the average level on the loudest part: " + guideNumber(c->crestIn[m], "dB")
           + " into the " + kModName[m] + arrow() + guideNumber(c->crestOut[m], "dB") + " out of it";
}

// For a tonal finding's line while the plan plays: which modules moved its
// figure on the loudest part toward the range, and which away from it, by
// the smallest audible step or more. The move's own share is named when
// another module's is; nothing is said when the move alone moved it.
juce::String creditSentences(const Build& b, const Finding& f, const GuideItem& line)
{
    if (b.credit() == nullptr || b.analysis == nullptr || !line.hasRange
        || !kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top, Kind::air }))
        return {};
    const float x = line.hasValues ? line.mixValue : f.measured;
    const float toward = x > f.rangeHi ? -1.0f : (x < f.rangeLo ? 1.0f : (f.measured > f.rangeHi ? -1.0f : 1.0f));
    const auto w = figureWeights(b, f);
    struct Part
    {
        juce::String name;
        float db;
    };
    std::vector<Part> from, against;
    bool others = false;
    for (int m = 0; m < kNumModules - 1; ++m)
    {
        float e = 0.0f;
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
            against.push_back({ kModName[m], e });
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
    if (others)
        out = "From (on the loudest part): " + list(from) + ".";
    if (!against.empty())
        out += juce::String(out.isEmpty() ? "" : " ") + "Works against it (on the loudest part): " + list(against) + ".";
    return out;
}

// The modules whose measured change on the loudest part moved a figure
// weighed by w toward its range (toward: +1 where up is toward it) by the
// smallest audible step or more, and those that moved it away, each list
// largest first as "SCULPTOR -1.4 dB". Weights that sum to nothing weigh one
// band against another.
struct MeasuredCredit
{
    juce::StringArray from, against;
};

MeasuredCredit measuredCredit(const Build& b, const std::array<float, kNumBands>& w, float toward, float lo, float hi)
{
    MeasuredCredit out;
    if (b.credit() == nullptr)
        return out;
    std::vector<std::pair<float, int>> from, against;
    for (int m = 0; m < kNumModules - 1; ++m)
    {
        const float e = moduleEffect(b, m, w);
        if (!canBeNamed(b, m, lo, hi, e))
            continue;
        if (e * toward >= 0.5f)
            from.emplace_back(e, m);
        else if (e * toward <= -0.5f)
            against.emplace_back(e, m);
    }
    const auto byMost = [](const auto& p, const auto& q) { return std::abs(p.first) > std::abs(q.first); };
    std::stable_sort(from.begin(), from.end(), byMost);
    std::stable_sort(against.begin(), against.end(), byMost);
    for (const auto& [e, m] : from)
        out.from.add(juce::String(kModName[m]) + " " + creditDb(e));
    for (const auto& [e, m] : against)
        out.against.add(juce::String(kModName[m]) + " " + creditDb(e));
    return out;
}

juce::String fromSentence(const MeasuredCredit& c)
{
    return c.from.isEmpty() ? juce::String() : "From (on the loudest part): " + c.from.joinIntoString(", ") + ".";
}

juce::String againstSentence(const MeasuredCredit& c)
{
    return c.against.isEmpty() ? juce::String()
                               : "Works against it (on the loudest part): " + c.against.joinIntoString(", ") + ".";
}

// The master's own boosts before the limiter that lift a hit's peak: the
// EQ's low shelf and its bells up to 1 kHz, where a hit's level sits, as
// "low shelf +2.0 dB at 90 Hz"; empty when the EQ plays none of them.
juce::StringArray hitLiftingBoosts(const GuideInput& in)
{
    juce::StringArray out;
    if (in.params == nullptr || !in.params->on[1])
        return out;
    const EqP& eq = in.params->eq;
    if (eq.ls_g >= 0.05f)
        out.add("low shelf " + signedDbText(eq.ls_g) + " at " + formatHz(eq.ls_f));
    for (int i = 0; i < 3; ++i)
        if (eq.bg[i] >= 0.05f && eq.bf[i] <= 1000.0f)
            out.add("bell " + signedDbText(eq.bg[i]) + " at " + formatHz(eq.bf[i]));
    return out;
}

// The guide lines the EQ's hit-lifting boosts answer (the finding each was
// solved for, still in the master), by their titles, as "Thin low end": a
// boost the loudness line asks to lower trades that line's fix for snap.
juce::StringArray boostsServe(const Build& b)
{
    juce::StringArray out;
    const AllP* p = b.in.params;
    if (p == nullptr || !p->on[1])
        return out;
    const auto serve = [&](Kind kind) {
        for (const Finding& f : b.findings)
            if (f.kind == kind && f.mod == 1 && !f.dropped && std::abs(f.applied) >= 0.05f)
                out.addIfNotAlreadyThere(findingTitle(f, tooMuch(f)));
    };
    if (p->eq.ls_g >= 0.05f)
        serve(Kind::low);
    const Kind bell[3] = { Kind::lowmid, Kind::mid, Kind::presence };
    for (int i = 0; i < 3; ++i)
        if (p->eq.bg[i] >= 0.05f && p->eq.bf[i] <= 1000.0f)
            serve(bell[i]);
    return out;
}

// How much the master's own moves before the limiter lift its loudest hit
// on a master no louder than its mix that limits that hit hard (3 dB or
// more): the hit's level into the limiter (the ceiling plus the deepest
// reduction) over the mix's own true peak after GAIN; 0 where the check
// has not measured it or the case does not hold.
float masterHitLift(const Build& b)
{
    const VerifyResult* v = b.in.verify;
    if (b.analysis == nullptr || v == nullptr || b.in.masterPending || !v->ok || !v->analysis.valid
        || v->limitMax < 3.0f || v->analysis.integrated > b.analysis->integrated + 0.5f)
        return 0.0f;
    return b.in.settings.ceiling + v->limitMax - (b.analysis->truePeak + v->gain);
}

// How much of a hit's snap a limiter's deepest reduction takes, in words
// that follow the printed figure.
juce::String snapLost(float limitMaxDb)
{
    const float db = nearestTenth(limitMaxDb);
    return db < 4.0f ? "a little of their snap" : db < 6.0f ? "much of their snap" : "most of their snap";
}

// What the loudness line owes the producer beyond its figures: why a master
// held short by the GAIN's end stop is short and what to do, that a master
// quieter than its mix was turned down (and by how much), and why a master
// no louder than its mix still limits its loudest hit hard, with the fix on
// the side that adds most of that hit's excess.
void loudnessWhy(const Build& b, const Finding& f, GuideItem& line)
{
    const SolveSettings& s = b.in.settings;
    const VerifyResult* v = b.in.verify;
    if (f.capped && f.hasAfter && gainAtEndStop(f.applied, s.targetLufs, f.after) && line.mixFix.isEmpty())
    {
        // Near the average limiting HOLD QUALITY allows, more INPUT meets
        // that stop soon after: the target is out of reach at this style.
        const float allowed = limitAllowance(s);
        if (s.holdQuality && v != nullptr && v->ok && v->limitAvg >= 0.8f * allowed)
            line.mixFix = "Raising INPUT buys little here: the limiter already takes " + fixed(v->limitAvg, 1)
                          + " dB on average on the loud parts, of the " + fixed(allowed, 1)
                          + " dB HOLD QUALITY allows at this style, so it stops the master soon after. The "
                          + fixed(s.targetLufs, 1) + " LUFS target is out of reach for this mix at this style: "
                          + "choose a quieter target, or switch HOLD QUALITY off to let the limiter work harder.";
        else
            line.mixFix = "The mix comes in too quiet for GAIN's +24 dB to reach the target: raise INPUT, or the "
                          "level going into this plugin.";
    }
    if (b.analysis == nullptr || v == nullptr || b.in.masterPending || !v->ok || !v->analysis.valid
        || !(f.hasBefore && f.hasAfter))
        return;
    const float mixLufs = b.analysis->integrated;
    const float masterLufs = v->analysis.integrated;
    const auto signedDb = [](float x) { return (x >= 0.05f ? "+" : "") + fixed(x, 1); };
    // A mix louder than the target comes out quieter: the producer hears
    // the master turned down, and is told so in those words.
    const bool turnedDown = mixLufs - masterLufs >= 0.5f;
    if (turnedDown)
    {
        line.found += " The master is turned DOWN by " + fixed(mixLufs - masterLufs, 1) + " LU, to "
                      + fixed(masterLufs, 1) + " LUFS: the mix is louder than the " + fixed(s.targetLufs, 1)
                      + " LUFS target.";
        // A mix limited on its own bus has one fix before any target: the
        // export without that limiter; a louder target keeps this file's loudness.
        const bool limitedMix = std::any_of(b.issues.begin(), b.issues.end(),
                                            [](const Issue& x) { return x.id == IssueId::alreadyLimited; });
        if (line.mixFix.isEmpty())
            line.mixFix = limitedMix
                              ? "First export the mix again without the limiter or clipper on its bus (the \"Mix "
                                "already limited\" line): this target then gets the peaks it needs. To keep this "
                                "file's loudness instead, choose a louder target: this one turns it down by "
                                    + fixed(mixLufs - masterLufs, 1) + " LU."
                              : "To keep the loudness your mix has, choose a louder target: this one turns it down by "
                                    + fixed(mixLufs - masterLufs, 1) + " LU.";
    }
    // The loudest hit limited hard (3 dB or more) on a master no louder
    // than the mix. The limiter's deepest reduction is how far that hit
    // comes in over the ceiling, after GAIN and the moves before the
    // limiter; what GAIN alone leaves of the mix's own true peak tells how
    // much of it the mix brings and how much the master's moves add.
    if (v->limitMax < 3.0f || masterLufs > mixLufs + 0.5f)
        return;
    const float hitIn = s.ceiling + v->limitMax;
    const float afterGain = b.analysis->truePeak + v->gain;
    const float lift = hitIn - afterGain;
    // How much louder the master is, as the line's own figures print it.
    const float louder = nearestTenth(masterLufs) - nearestTenth(mixLufs);
    const bool gainNamed = !turnedDown && v->gain >= 1.0f;
    if (turnedDown)
        line.found += " Even so";
    else
        line.found += (louder >= 0.05f ? " The master is only " + fixed(louder, 1) + " LU louder than the mix"
                                       : juce::String(" The master is no louder than the mix"))
                      + (gainNamed ? " for GAIN " + signedDb(v->gain) + " dB" : juce::String()) + ", yet";
    line.found += " the limiter's deepest gain reduction is " + fixed(v->limitMax, 1) + " dB, on the hit at "
                  + timeText(v->limitMaxAt + s.songStart) + ": "
                  + (gainNamed ? juce::String("that GAIN") : "GAIN " + signedDb(v->gain) + " dB")
                  + " leaves the mix's true peak of " + signedDb(b.analysis->truePeak) + " dBTP at "
                  + signedDb(afterGain) + " dBTP";
    if (lift >= 0.5f)
        line.found += ", and the master's moves before the limiter lift that hit by about " + fixed(lift, 1)
                      + " dB more, to " + signedDb(hitIn) + " dBTP";
    line.found += ", " + fixed(v->limitMax, 1) + " dB over the " + fixed(s.ceiling, 1) + " dBTP ceiling.";
    // From a dB of the hit's excess on, the master's own share has a fix of
    // its own: the boosts that lift it, named, or the moves as a whole.
    const bool masterShare = nearestTenth(lift) >= 1.0f;
    const juce::StringArray boosts = hitLiftingBoosts(b.in);
    const juce::StringArray served = boosts.isEmpty() ? juce::StringArray() : boostsServe(b);
    const juce::String masterFix = boosts.isEmpty()
                                       ? juce::String("lower the AMOUNT of the master's moves before the limiter")
                                       : "lower the AMOUNT of the EQ's " + boosts.joinIntoString(" and the ");
    // Those boosts answer other lines: lowering them is a trade, said so.
    const juce::String trade = served.isEmpty()
                                   ? juce::String()
                                   : juce::String(boosts.size() > 1 ? "they are" : "it is") + " the master's move"
                                         + (boosts.size() > 1 ? "s" : "") + " for the \""
                                         + served.joinIntoString("\" and \"") + "\" line"
                                         + (served.size() > 1 ? "s" : "") + ", so less of "
                                         + (boosts.size() > 1 ? "them" : "it") + " gives some of that back for the snap";
    const juce::String quieter = turnedDown ? "." : ", or choose a quieter target.";
    if (lift >= afterGain - s.ceiling)
        line.found += " Most of that reduction comes from the master's own moves, not from the mix's peaks: those "
                      "hits lose "
                      + snapLost(v->limitMax) + "; to keep it, " + masterFix
                      + (trade.isEmpty() ? juce::String() : " (" + trade + ")") + quieter;
    else if (masterShare)
        line.found += " Those hits lose " + snapLost(v->limitMax) + "; to keep it, " + masterFix
                      + (boosts.size() == 1 ? " (it lifts" : " (they lift") + " those hits " + fixed(lift, 1) + " dB"
                      + (trade.isEmpty() ? "" : "; " + trade)
                      + ") and lower the loudest hits in the mix (clip gain on them)" + quieter;
    else
        line.found += " Those hits lose " + snapLost(v->limitMax)
                      + "; to keep it, lower the loudest hits in the mix (clip gain on them)"
                      + (turnedDown ? "." : " or choose a quieter target.");
}

// What the low-end glue did, as the line's printed crest figures show it
// (the smallest step a listener hears, or less), and what it costs a low end
// the guide calls thin or a mix whose loud parts are already squashed.
juce::String glueWords(const Build& b, const Finding& f)
{
    // Left out by the solve: its own line says why, and nothing held them.
    if (f.dropped && f.did.startsWith("Left out: "))
        return {};
    const float fell = nearestTenth(f.before) - nearestTenth(f.after);
    juce::String out = fell >= stepOf(f.unit) - 1e-3f
                           ? " It holds them a little steadier: the crest under 150 Hz fell by " + fixed(fell, 1)
                                 + " dB."
                       : fell >= 0.05f
                           ? " The crest under 150 Hz fell by only " + fixed(fell, 1) + " dB, under the "
                                 + fixed(stepOf(f.unit), 1) + " dB a listener hears, so it holds them no steadier by "
                                 "that figure."
                           : juce::String(" The crest under 150 Hz did not fall with it, so it holds them no steadier "
                                          "by that figure.");
    if (f.dropped || f.applied < 0.05f)
        return out;
    // A low end under its range loses level under the glue.
    if (b.credit() != nullptr && b.analysis != nullptr)
        for (const Finding& low : b.findings)
            if (low.kind == Kind::low && low.hasBefore && low.rangeLo < low.rangeHi && low.before < low.rangeLo)
            {
                const float cost = moduleEffect(b, f.mod, figureWeights(b, low));
                if (cost <= -0.5f)
                    out += " It works against the thin low end: on the loudest part it takes " + fixed(-cost, 1)
                           + " dB off that region.";
                break;
            }
    if (b.in.mixProblems != nullptr)
        for (const Problem& p : b.in.mixProblems->problems)
            if (p.kind == ProblemKind::squashed)
            {
                out += " The mix's loud parts are already squashed: the glue flattens kick and bass further.";
                break;
            }
    return out;
}

// A kept move was judged on the loudest part, where it brought its figure
// the step nearer the range; where the whole track's figures show less, the
// line gives the figures the move was kept on.
void keptOnTheLoudestPart(const Build& b, size_t i, GuideItem& line)
{
    const Finding& f = b.findings[i];
    if (f.dropped || f.kind == Kind::loudness || !(f.amount >= 0.01f) || !line.hasRange || !line.hasValues
        || b.offPlan || !b.isApplied(f) || b.in.findings == nullptr || i >= b.in.findings->size())
        return;
    const Finding& s = (*b.in.findings)[i];
    const bool lower = lowerIsBetter(f.kind);
    const auto shows = [&](float from, float to, float lo, float hi) {
        const Verdict v = verdictOf(from, to, lo, hi, f.unit, lower);
        return v == Verdict::fixed || v == Verdict::partly;
    };
    // Kept as the check judged it: the step nearer the range, or into it
    // from less than a step outside.
    if (!s.hasWithout || !s.hasAfter || s.did.contains(" without it)")
        || verdictOf(line.mixValue, line.mixValue, line.rangeLo, line.rangeHi, f.unit, lower) == Verdict::none
        || shows(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi)
        || !earnsItsPlace(s, nearestTenth(s.after), nearestTenth(s.without)))
        return;
    line.did += " (kept: on the loudest part, where the move was judged, this line's figure reads "
                + guideNumber(s.after, f.unit) + " with it, " + guideNumber(s.without, f.unit)
                + " without it; over the whole track, where the figures beside come from, it moves less)";
}

// A move as another line names it: its own text, or for the loudness, the
// GAIN it drives the limiter with (its text is the whole verified sentence).
juce::String moveOf(const Build& b, const Finding& f)
{
    if (f.kind != Kind::loudness || b.in.params == nullptr)
        return f.did;
    return "GAIN " + signedDbText(b.in.params->li.gain);
}

void findingLines(Build& b)
{
    const auto& findings = b.findings;
    for (size_t i = 0; i < findings.size(); ++i)
    {
        const Finding& f = findings[i];
        const bool loud = f.kind == Kind::loudness;
        if (loud)
            b.loudness = static_cast<int>(i);
        if (f.did.startsWith("Too small") || f.did.startsWith("No change"))
            continue;

        GuideItem line;
        line.module = f.mod;
        line.findingIndex = static_cast<int>(i);
        line.hz = f.hz;
        line.hzHi = f.hzHi;
        line.handSet = f.handSet;
        line.hasAmount = !loud;
        line.amount = f.amount;

        line.title = findingTitle(f, tooMuch(f));
        line.where = loud ? fixed(b.in.settings.targetLufs, 1) + " LUFS target" : hzRange(f.hz, f.hzHi);
        line.found = f.why;
        line.did = (f.mod >= 0 && f.mod < kNumModules ? juce::String(kModName[f.mod]) : juce::String("MASTER")) + ": "
                   + f.did;

        const int k = static_cast<int>(f.kind);
        const juce::String kindWhy = isDcFinding(f) ? juce::String(kDcWhy)
                                     : k >= 0 && k < kNumKinds ? juce::String(kKindWhy[k])
                                                               : juce::String();
        line.why = kindWhy;
        if (b.in.selfNotes != nullptr && std::abs(f.amount - 0.5f) <= 0.01f)
        {
            const auto it = b.in.selfNotes->find(k * 16 + f.slot);
            if (it != b.in.selfNotes->end())
                line.why = it->second + " " + kindWhy;
        }
        const bool leftAlone = !loud && f.amount < 0.01f;
        line.canTakeOut = !loud && !leftAlone && !f.dropped;

        if (f.hasBefore && f.hasAfter)
        {
            line.hasRange = f.rangeLo < f.rangeHi
                            && kindIn(f.kind, { Kind::subsonic, Kind::low, Kind::lowmid, Kind::mid, Kind::presence,
                                                Kind::top, Kind::air, Kind::ring, Kind::harsh, Kind::stereobass,
                                                Kind::width, Kind::loudness });
            line.rangeLo = f.rangeLo;
            line.rangeHi = f.rangeHi;
            line.mixValue = f.before;
            line.masterValue = f.after;
            line.hasValues = true;
            line.unit = f.unit;
            // Figures of the loudest part, beside a reason that quotes the whole mix, say so.
            const juce::String span = figuresOfLoudestPart(f) ? "On the loudest part" : juce::String();
            // A figure no range beside it explains leads with its name.
            const bool named = kindIn(f.kind, { Kind::glue, Kind::peaks, Kind::stereobass, Kind::harsh })
                               || (f.kind == Kind::width && f.hzHi > f.hz && f.hz > 0.0f);
            const juce::String label = figureLabel(f);
            line.compare = named ? mixToMaster(f.before, f.after, f.unit,
                                               span.isEmpty() ? label
                                                              : span + ", " + label.substring(0, 1).toLowerCase()
                                                                    + label.substring(1))
                                 : mixToMaster(f.before, f.after, f.unit, span);
            // Low-end glue says whether it held kick and bass steadier as its
            // figure, the crest of the low end, shows it, and what it costs.
            if (f.kind == Kind::glue)
                line.found += glueWords(b, f);
            const juce::String ringText = " over its surroundings (a ring starts at 7 dB)";
            if (f.rangeLo < f.rangeHi)
            {
                if (k >= static_cast<int>(Kind::low) && k <= static_cast<int>(Kind::air))
                    line.compare += " (typical " + rangeText(f.rangeLo, f.rangeHi, f.unit) + " around "
                                    + medianWords(b) + ")";
                else if (f.kind == Kind::ring)
                {
                    line.rangeLo = 0.0f;
                    line.rangeHi = kRingRangeHiDb;
                    line.compare += ringText;
                }
                else if (f.kind == Kind::width)
                    // Narrowed from 0 down: a part about 0 is very wide, not
                    // yet out of phase (that starts at kCancelsCorrelation).
                    line.compare += " (too wide under " + guideNumber(f.rangeLo, f.unit) + ")";
                else if (loud)
                    line.compare += " (" + metricSource(b.in.settings.genre, StandardMetric::integrated).words() + ": "
                                    + rangeText(f.rangeLo, f.rangeHi, "LUFS") + ")";
                else if (f.kind == Kind::subsonic)
                    line.compare += isDcFinding(f)
                                        ? " of DC (taken out above " + guideNumber(f.rangeHi, f.unit) + ")"
                                        : (isLowRiseFinding(f) ? juce::String(" under 30 Hz against 50-63 Hz")
                                                               : juce::String(" of the peak level under 28 Hz"))
                                              + " (above " + guideNumber(f.rangeHi, f.unit) + " it costs headroom)";
            }
            else if (f.kind == Kind::ring)
            {
                line.rangeLo = 0.0f;
                line.rangeHi = kRingRangeHiDb;
                line.compare += ringText;
            }
        }

        if (f.kind == Kind::colour && !line.hasValues)
            line.compare = colourFigures(b, f);

        if (kindIn(f.kind, { Kind::glue, Kind::colour, Kind::peaks }) || styleHighPass(f))
            line.state = GuideState::style;
        else if (loud)
        {
            // Held short of the target: PARTLY only where the master came
            // a step nearer it, by the printed figures; a master that
            // stands where the mix did leaves the rest to the mix.
            const float toward = f.hasBefore && f.hasAfter
                                     ? (nearestTenth(f.after) - nearestTenth(f.before))
                                           * (b.in.settings.targetLufs >= f.before ? 1.0f : -1.0f)
                                     : 1.0f;
            line.state = !f.capped ? GuideState::style
                         : toward >= stepOf(f.unit) - 1e-3f ? GuideState::partly
                                                           : GuideState::yourMix;
        }
        else if (f.dropped)
        {
            line.state = GuideState::yourMix;
            // What the halving check measured with and without the move, when it says.
            line.did = modName(f.mod) + ": tried, then "
                       + (f.did.startsWith("Taken out: ") ? "t" + f.did.substring(1)
                                                          : "taken out: it moved " + figureName(f)
                                                                + " further from the range");
        }
        else if (leftAlone)
        {
            line.state = GuideState::yourMix;
            line.did = modName(f.mod) + ": left alone, you set its AMOUNT to 0 %";
        }
        else if (line.hasRange && line.hasValues)
        {
            // The measurement decides against the finding's own range, a
            // capped move included; a ring's figure is how far it stands out.
            line.state = stateOf(verdictOf(f.before, f.after, f.rangeLo, f.rangeHi, f.unit, lowerIsBetter(f.kind)));
            // A master that left the figure further out by the step says so.
            if (line.state == GuideState::yourMix && madeWorse(f.before, f.after, f.rangeLo, f.rangeHi, f.unit,
                                                               lowerIsBetter(f.kind)))
                line.compare += "; the master made it worse.";
        }
        else if (f.capped)
            line.state = GuideState::partly;
        else
            line.state = GuideState::fixed;
        // A move taken out or left at 0 leaves the master's figure as the
        // rest of the chain made it: further out by the step, it says so.
        if ((f.dropped || leftAlone) && line.hasRange && line.hasValues
            && madeWorse(f.before, f.after, f.rangeLo, f.rangeHi, f.unit, lowerIsBetter(f.kind)))
            line.compare += "; the master made it worse.";

        keptOnTheLoudestPart(b, i, line);

        if (f.capped && !loud && line.state != GuideState::fixed)
            line.why += " It stopped at its limit (a master should not do the mix's job in one move); the rest is listed "
                        "for the mix.";
        line.did = withSentence(line.did, creditSentences(b, f, line));

        if (loud)
        {
            line.group = GuideGroup::styleAndLoudness;
            line.found = b.analysis != nullptr
                             ? "The mix plays at " + fixed(b.analysis->integrated, 1) + " LUFS. " + f.why
                             : f.why;
            loudnessWhy(b, f, line);
        }
        else if (f.kind == Kind::peaks && !f.dropped && f.did != kClipperIdle)
        {
            // The clipper's reason quotes the loudest part; the loudness
            // line quotes the whole track: both named, so neither reads
            // as the other's figure.
            const VerifyResult* v = b.in.verify;
            if (v != nullptr && v->ok && !b.in.masterPending && b.in.verifyInForce)
                line.found += " Over the whole track the verified master's limiter takes " + fixed(v->limitMax, 1)
                              + " dB at most"
                              + (v->limitMax >= 0.05f ? ", at " + timeText(v->limitMaxAt + b.in.settings.songStart)
                                                      : juce::String())
                              + ".";
        }

        b.findingLine[i] = static_cast<int>(b.lines.size());
        b.lines.push_back(std::move(line));
    }
}

//==============================================================================
// The chain in force. The findings describe the plan as solved; once a module
// is switched or a knob moved, what plays is another chain. A move whose
// module is off is not applied; a move set by hand is described as it stands;
// and the figures come from the master checked again as it plays now, or the
// lines wait for that check.

bool isModuleParam(const juce::String& id)
{
    if (id == "li_gain")
        return false; // the assistant's own: it follows every GAIN it writes
    for (const char* code : kModCode)
        if (id.startsWith(juce::String(code) + "_"))
            return true;
    return false;
}

// "Low Gain +2.0 dB → +1.0 dB" for each of f's parameters set away from the plan.
juce::StringArray handChanges(const Finding& f, const ParamMap& plan, const ParamMap& now)
{
    juce::StringArray out;
    for (const auto& id : f.params)
    {
        const ParamSpec* spec = findSpec(id.toRawUTF8());
        const auto planned = plan.find(id);
        const auto current = now.find(id);
        if (spec == nullptr || planned == plan.end() || current == now.end()
            || !changedFrom(spec->id, current->second, planned->second))
            continue;
        juce::String name = spec->name;
        const int space = name.indexOfChar(' ');
        if (space > 0 && f.mod >= 0 && f.mod < kNumModules && name.substring(0, space).equalsIgnoreCase(kModName[f.mod]))
            name = name.substring(space + 1);
        out.add(name + " " + formatValue(*spec, planned->second) + arrow() + formatValue(*spec, current->second));
    }
    return out;
}

struct InForce
{
    std::vector<Finding> findings; // as the chain in force has them
    std::vector<bool> applied;     // the finding's module is switched on
    std::vector<float> ringAfter;  // as Build::ringAfter
    std::vector<float> ringBefore; // as Build::ringBefore
    std::vector<bool> ringLeast;   // as Build::ringLeast
    bool offPlan = false;
    bool rechecked = false;
    // The diagnosis as it reads with the moves of switched-off modules taken
    // away (what the master takes of a fix is then nothing); empty when every
    // move plays.
    std::vector<Issue> withoutOff;
};

// A finding's figures as checked again on the whole mix and the whole master:
// the mix's is what a reason measures, so no line calls them the loudest part's.
void takeWholeTrack(Finding& f, const Recheck& r)
{
    f.before = r.before;
    f.measured = r.before;
    f.after = r.after;
    f.rangeLo = r.rangeLo;
    f.rangeHi = r.rangeHi;
}

InForce chainInForce(const GuideInput& in, const std::vector<Finding>& findings, const Analysis* analysis)
{
    InForce c;
    c.findings = findings;
    c.applied.assign(findings.size(), true);
    c.ringAfter.assign(findings.size(), std::numeric_limits<float>::quiet_NaN());
    c.ringBefore.assign(findings.size(), std::numeric_limits<float>::quiet_NaN());
    c.ringLeast.assign(findings.size(), false);
    if (in.params == nullptr)
        return c;
    for (size_t i = 0; i < findings.size(); ++i)
    {
        const int mod = findings[i].mod;
        c.applied[i] = mod < 0 || mod >= kNumModules || in.params->on[mod];
    }

    // The whole master checked as it plays: a finding is then measured on the
    // whole track, mix and master, as its reason measures the mix, so its
    // line quotes one span throughout and its status follows that span. A
    // ring is told in words, the check's detector measuring otherwise than
    // the solve did.
    const bool wholeMaster = in.verify != nullptr && in.verifyInForce && !in.masterPending && analysis != nullptr
                             && in.verify->analysis.valid;
    const auto wholeTrack = [&](size_t i) {
        Finding& f = c.findings[i];
        if (!wholeMaster || f.kind == Kind::loudness || !(f.hasBefore && f.hasAfter))
            return;
        const Recheck r = recheckFinding(f, *analysis, in.verify->analysis, in.settings);
        if (!r.ok)
            return;
        if (f.kind != Kind::ring)
            takeWholeTrack(f, r);
        else
        {
            c.ringAfter[i] = r.ringGone ? -1.0f : r.after;
            c.ringBefore[i] = r.before;
            c.ringLeast[i] = r.ringLeast;
        }
    };
    const bool havePlan = in.planValues != nullptr && !in.planValues->empty();
    if (!havePlan)
    {
        for (size_t i = 0; i < c.findings.size(); ++i)
            wholeTrack(i);
        return c;
    }
    const ParamMap now = captureParams(*in.params);
    for (const auto& [id, planned] : *in.planValues)
    {
        const auto current = now.find(id);
        if (current != now.end() && isModuleParam(id) && changedFrom(id.toRawUTF8(), current->second, planned))
        {
            c.offPlan = true;
            break;
        }
    }
    c.rechecked = c.offPlan && in.verify != nullptr && in.verifyInForce && !in.masterPending && analysis != nullptr
                  && in.verify->analysis.valid;

    for (size_t i = 0; i < c.findings.size(); ++i)
    {
        Finding& f = c.findings[i];
        if (f.handSet)
        {
            const juce::StringArray changes = handChanges(f, *in.planValues, now);
            if (!changes.isEmpty())
                f.did = "set by you: " + changes.joinIntoString("; ");
        }
        if (f.kind == Kind::loudness || !(f.hasBefore && f.hasAfter))
            continue;
        if (!c.offPlan)
        {
            wholeTrack(i);
            continue;
        }
        const Recheck r = c.rechecked ? recheckFinding(f, *analysis, in.verify->analysis, in.settings) : Recheck {};
        if (!r.ok || f.kind == Kind::ring)
        {
            // No figure of the chain that plays yet; a ring's check is told in
            // words, its detector measuring otherwise than the solve did.
            f.hasAfter = false;
            if (r.ok)
            {
                c.ringAfter[i] = r.ringGone ? -1.0f : r.after;
                c.ringBefore[i] = r.before;
                c.ringLeast[i] = r.ringLeast;
            }
            continue;
        }
        takeWholeTrack(f, r);
    }
    return c;
}

// The finding lines as the chain in force makes them; runs before problems
// and issues join them.
void followChain(Build& b, const std::vector<Finding>& solved)
{
    const juce::String checking = "Being checked again on the whole track, as it plays now.";
    const juce::String unchecked =
        "Not measured since the chain changed: open the mix again to check it on the whole track.";
    for (auto& line : b.lines)
    {
        const int i = line.findingIndex;
        if (i < 0 || i >= static_cast<int>(b.findings.size()))
            continue;
        const Finding& f = b.findings[static_cast<size_t>(i)];
        const bool loud = f.kind == Kind::loudness;
        const bool styleMove = loud || kindIn(f.kind, { Kind::glue, Kind::colour, Kind::peaks }) || styleHighPass(f);
        const bool leftAlone = !loud && f.amount < 0.01f;
        const juce::String mod = f.mod >= 0 && f.mod < kNumModules ? juce::String(kModName[f.mod]) : "MASTER";
        const float ring = b.ringAfter[static_cast<size_t>(i)];
        if (!std::isnan(ring))
        {
            line.hasValues = false;
            const bool least = b.ringLeast[static_cast<size_t>(i)];
            // One verdict: a ring the check no longer picks out that the cut
            // playing on it is too shallow to take under the line is still
            // there, its height what the cut's full depth leaves of the mix's.
            const float mixRing = b.ringBefore[static_cast<size_t>(i)];
            line.compare = ring < 0.0f ? juce::String("Checked again on the whole track: the master shows no ring here.")
                           : least
                               ? "Checked again on the whole track: the ring is still there, though the master's check "
                                 "no longer picks it out: "
                                     + (f.applied < -0.05f
                                            ? "a cut of at most " + fixed(-f.applied, 1) + " dB takes its "
                                                  + guideNumber(mixRing, "dB") + " on the mix no lower than "
                                                  + guideNumber(ring, "dB") + " over its surroundings"
                                            : "nothing in the master cuts it, so it stands " + guideNumber(ring, "dB")
                                                  + " over its surroundings, as on the mix")
                                     + " (a ring starts at 7 dB)."
                               : "Checked again on the whole track: the master still rings here, "
                                     + guideNumber(ring, "dB") + " over its surroundings (a ring starts at 7 dB).";
        }

        // A ring left alone as a possible note is judged by the check as
        // every ring, whether the Repair plays or not.
        const bool noteRingChecked = f.kind == Kind::ring && f.did.startsWith("Left alone") && !leftAlone
                                     && !f.dropped && !std::isnan(ring);
        if (!b.applied[static_cast<size_t>(i)] && !noteRingChecked)
        {
            // Not applied either way: the line already says why (a clipper
            // the solve left out for a mix it turns down says it itself; a
            // ring left alone as a possible note has no cut to apply).
            if (f.dropped || leftAlone || f.did == kClipperIdle || (f.kind == Kind::ring && f.did.startsWith("Left alone")))
                continue;
            line.state = styleMove ? GuideState::note : GuideState::available;
            line.did = loud ? mod + ": switched off, so nothing sets the loudness or holds the true peaks"
                            : mod + ": switched off, so this is not applied";
            line.toDo = loud ? juce::String() : mod + ": " + solved[static_cast<size_t>(i)].did;
            line.canTakeOut = false;
            line.hasAmount = false; // its AMOUNT acts on nothing that plays
            if (!f.hasAfter && !loud && std::isnan(ring))
                line.compare = b.in.masterPending ? checking : juce::String();
            continue;
        }
        if (loud && landingOfAnotherChain(b))
        {
            // Its figures are the landing of the chain before a change:
            // marked so, and none shown as the master's until the check.
            line.hasValues = false;
            line.state = b.in.masterPending ? GuideState::checking : GuideState::note;
            line.did = mod + ": before your change, " + lowerFirst(f.did);
            line.compare = b.in.masterPending ? checking : unchecked;
            continue;
        }
        // A ring's cut taken out is judged by the check as well: a master
        // that shows no ring there is no ring left for the mix.
        if (styleMove || (f.dropped && std::isnan(ring)) || leftAlone)
            continue;
        if (!std::isnan(ring))
        {
            // Judged by the step as every line, both figures from the same
            // detector on the whole track; a ring the master's check no
            // longer finds stands under the 6 dB the detection starts at.
            const float mixRing = b.ringBefore[static_cast<size_t>(i)];
            const float masterRing = ring < 0.0f ? 6.0f : ring;
            line.state = std::isnan(mixRing)
                             ? (asShown(masterRing, "dB") <= kRingRangeHiDb ? GuideState::fixed : GuideState::yourMix)
                             : stateOf(verdictOf(mixRing, masterRing, 0.0f, kRingRangeHiDb, "dB", true));
            continue;
        }
        if (!b.offPlan)
            continue;
        if (!f.hasAfter && (f.hasBefore || solved[static_cast<size_t>(i)].hasAfter))
        {
            // Solved with figures that describe another chain: none shown until the check.
            line.hasValues = false;
            line.state = b.in.masterPending ? GuideState::checking : GuideState::note;
            line.compare = b.in.masterPending ? checking : unchecked;
        }
    }
}

//==============================================================================
// Lines from problems.

// Why a kick stands lower against the bass on the master, where no one move
// is measured to have done it.
constexpr const char* kKickHeldDownText =
    "No single move of the master is measured to have done it: its level moves as a whole held the kick's hits down "
    "against the held bass";

// The modules whose switching off on the loudest part gives the kick's hits
// back against the held bass by the smallest audible step or more (as
// printed, to a tenth), as the solve measured them with the chain that
// plays; none where no module alone does, or where nothing was measured.
std::vector<int> kickHolders(const Build& b)
{
    std::vector<int> out;
    const ToneCredit* c = b.credit();
    if (c == nullptr || !c->kickKnown || b.in.params == nullptr)
        return out;
    const auto shown = [](float x) { return std::round(x * 10.0f) / 10.0f; };
    for (int m = 0; m < kNumModules - 1; ++m)
        if (c->kickOffKnown[m] && b.in.params->on[m] && shown(c->kickOff[m]) - shown(c->kickWith) >= 0.5f - 1e-3f)
            out.push_back(m);
    return out;
}

// The moves of a module that holds the kick down, as the solve wrote them:
// all of them, as the module was switched off whole.
std::vector<const Finding*> holderMoves(const Build& b, int module)
{
    std::vector<const Finding*> out;
    for (const auto& f : b.findings)
        if (f.mod == module && !f.dropped && b.isApplied(f) && f.kind != Kind::loudness
            && std::abs(f.applied) >= 0.05f && !f.did.startsWith("Left alone"))
            out.push_back(&f);
    return out;
}

// What a module that holds the kick down is set to, as "Works against it"
// and "Most likely from" name it: "MULTIBAND: Low band below 120 Hz at
// 2.0:1, 30 / 270 ms, about 0.8 dB", "LIMITER: its limiting".
juce::String holderSetting(const Build& b, int module)
{
    if (module == 7)
        return "LIMITER: its limiting";
    juce::StringArray dids;
    for (const Finding* f : holderMoves(b, module))
        dids.add(f->did.upToFirstOccurrenceOf(" (", false, false)); // the move, without its notes
    if (dids.isEmpty())
        return modName(module) + (module == 2 && b.in.params != nullptr
                                      ? ": AMOUNT " + fixed(b.in.params->sc.amount, 0) + " %"
                                      : juce::String(": as it is set"));
    return modName(module) + ": " + dids.joinIntoString("; ");
}

// A move a producer would turn down, in words without its frequency (the
// line's advice names no band but the kick's): "its low shelf +2.0 dB".
juce::String holderMoveWords(const AllP& p, const Finding& f)
{
    switch (f.kind)
    {
    case Kind::low: return "its low shelf " + signedDbText(p.eq.ls_g);
    case Kind::lowmid: return "its low-mid bell " + signedDbText(p.eq.bg[0]);
    case Kind::mid: return "its mid bell " + signedDbText(p.eq.bg[1]);
    case Kind::presence: return "its presence bell " + signedDbText(p.eq.bg[2]);
    case Kind::top: return "its high shelf " + signedDbText(p.eq.hs_g);
    case Kind::subsonic: return "its high-pass";
    case Kind::air: return "its low-pass";
    case Kind::ring: return "its ring cut " + signedDbText(f.applied);
    case Kind::glue: return "its low band at " + fixed(p.mb.band[0].rat, 1) + ":1, about " + fixed(f.applied, 1) + " dB";
    case Kind::harsh: return "its high band";
    case Kind::colour: return "its drive of " + fixed(p.sa.drive, 1) + " dB";
    case Kind::peaks: return "its clipping, about " + fixed(f.applied, 1) + " dB off the loudest peaks";
    case Kind::stereobass: return "its mono bass";
    case Kind::width: return "its width";
    default: return "its move";
    }
}

// The measured holders with their settings, each with the figure its
// switching off gave, and the span and figures they are measured against:
// "Works against it on the loudest part, where the kick's hits stand -7.3 dB
// over the held bass through the master (-5.3 dB on the mix): LIMITER: its
// limiting (-5.6 dB with LIMITER off)."
juce::String kickHoldersText(const Build& b, const std::vector<int>& holders, bool fromMaster)
{
    const ToneCredit& c = *b.credit();
    juce::StringArray parts;
    for (int m : holders)
        parts.add(holderSetting(b, m) + " (" + guideNumber(c.kickOff[m], "dB") + " with " + modName(m) + " off)");
    const juce::String span = "on the loudest part, where the kick's hits stand " + guideNumber(c.kickWith, "dB")
                              + " over the held bass through the master (" + guideNumber(c.kickMix, "dB")
                              + " on the mix)";
    return fromMaster ? "Most likely from " + parts.joinIntoString("; ") + ", measured " + span + "."
                      : "Works against it " + span + ": " + parts.joinIntoString("; ") + ".";
}

// What to turn down in the master for a kick its modules hold down: each
// module's moves by their setting and AMOUNT, the Limiter by its transients.
juce::String kickHoldersAdvice(const Build& b, const std::vector<int>& holders, bool inTheMaster)
{
    juce::StringArray modules;
    bool limiter = false;
    int moves = 0;
    for (int m : holders)
    {
        if (m == 7)
        {
            limiter = true;
            continue;
        }
        juce::StringArray words;
        for (const Finding* f : holderMoves(b, m))
            words.add(holderMoveWords(*b.in.params, *f));
        moves += words.size();
        modules.add(modName(m) + (words.isEmpty() ? juce::String() : " (" + words.joinIntoString("; ") + ")"));
    }
    juce::String out;
    if (!modules.isEmpty())
        out = juce::String(inTheMaster ? "In the master, " : "") + modules.joinIntoString(" and ")
              + (modules.size() == 1 ? " holds" : " hold") + " the kick's hits down: "
              + (moves == 0 ? juce::String("turn ") + (modules.size() == 1 ? "it" : "them") + " down"
                            : juce::String("lower the AMOUNT of ") + (moves == 1 ? "that move" : "those moves"))
              + ", or leave " + (modules.size() == 1 && moves <= 1 ? "it" : "them") + " if you prefer how it sounds.";
    if (limiter)
        out = withSentence(out, juce::String(out.isEmpty() && inTheMaster ? "In the master, the" : "The")
                                    + " LIMITER's limiting holds the kick's hits down: try LIMITER PRESETS > Keep the "
                                      "transients.");
    if (out.isNotEmpty() && !inTheMaster)
        out = out.substring(0, 1).toUpperCase() + out.substring(1);
    return out;
}

// The band of a problem added to its where.
juce::String problemWhere(const Problem& p)
{
    if (!(p.loHz > 0.0f))
        return p.where;
    const juce::String range = hzRange(p.loHz, p.hiHz);
    return p.where.isEmpty() ? range : p.where + dot() + range;
}


// A problem whose figure on the mix sits inside the genre's typical range
// on its side: flagged for moments released tracks of the genre have as
// well, so no fault of the mix. Where the master raised it, the master's
// own line names it.
bool insideOnMix(const Problem& p)
{
    if (!metricOk(p.metric) || !(p.typicalLo < p.typicalHi))
        return false;
    const juce::String unit = problemUnit(p);
    return p.high ? asShown(p.measured, unit) <= asShown(p.typicalHi, unit)
                  : asShown(p.measured, unit) >= asShown(p.typicalLo, unit);
}

// Why no move of this master can ease a problem, empty when one can: the
// kinds whose figure only the mix sets, and the stereo of a region no
// stereo move reaches (a stereo move that does is a move aimed at it).
juce::String cannotEase(const Problem& p, const AllP* params)
{
    switch (p.kind)
    {
    case ProblemKind::squashed:
        return "nothing in the master gives peaks back: the reading moved, the squashing did not";
    case ProblemKind::loudPartsDiffer:
        return "the master levels no part against another: its limiter only holds the louder part down harder";
    case ProblemKind::phase:
    case ProblemKind::sideHeld:
    {
        // The mono filter and the low band's width act under their own
        // frequencies.
        constexpr float third = 1.26f;
        // A figure of the whole image (a wide, weak centre): any width the
        // STEREO narrows reaches it.
        if (params != nullptr && params->on[5] && !(p.hiHz > p.loHz)
            && (params->st.wl < 99.5f || params->st.wm < 99.5f || params->st.wh < 99.5f))
            return {};
        if (params != nullptr && params->on[5] && p.hiHz > p.loHz
            && (widthReaches(params, p) || (params->st.mono > 20.5f && params->st.mono >= p.loHz * third)
                || (std::abs(params->st.wl - 100.0f) >= 0.5f && params->st.x1 >= p.loHz * third)))
            return {};
        return "no move of the master changes the stereo there: the change is a by-product, not a fix";
    }
    default: return {};
    }
}

void mixProblemLines(Build& b)
{
    const GuideInput& in = b.in;
    const auto& problems = b.mix.problems;
    const bool loudCapped = b.loudness >= 0 && b.findings[static_cast<size_t>(b.loudness)].capped;

    for (size_t n = 0; n < problems.size(); ++n)
    {
        const Problem& p = problems[n];
        if (p.kind == ProblemKind::targetOutOfReach && loudCapped)
            continue;
        if (insideOnMix(p))
            continue;

        GuideItem line;
        line.problemIndex = static_cast<int>(n);
        line.hz = p.loHz;
        line.hzHi = p.hiHz;
        if (!p.spans.empty())
            line.time = p.spans.front().start;
        line.sure = p.sure;
        line.title = p.title;
        line.where = problemWhere(p);
        line.found = p.evidence;
        line.why = p.why;
        line.mixFix = p.fix;

        if (p.kind == ProblemKind::genre)
        {
            line.state = GuideState::available;
            line.mixFix = {};
            line.canApply = p.canFix;
            line.applyLabel = p.action;
            line.compare = p.moduleLine;
            b.problemLine[n] = static_cast<int>(b.lines.size());
            b.lines.push_back(std::move(line));
            continue;
        }

        const bool fixHere = in.fixApplied && p.kind == in.fixKind
                             && (p.kind != ProblemKind::sharpHits || p.row == in.fixRow);

        // The master's moves on the problem's band. For a band that is too
        // loud (mud, booms, harshness, sharp hits) an EQ boost there works
        // against the problem: it is named apart, never as a fix.
        const bool tooLoud = p.kind == ProblemKind::mud || p.kind == ProblemKind::bassBoom
                             || p.kind == ProblemKind::harsh || p.kind == ProblemKind::sharpHits;
        juce::StringArray moves, against;
        int movesModule = -1;
        // With the plan's credit measured, a problem heard in a band is
        // credited to the moves that moved that band's level by the smallest
        // audible step on the loudest part: toward easing it, or against it.
        const bool byCredit = b.credit() != nullptr && bandProblem(p);
        if (byCredit)
        {
            const auto w = bandWeights(p.loHz, p.hiHz);
            const float ease = p.high ? -1.0f : 1.0f;
            for (const auto& f : b.findings)
            {
                if (f.dropped || !b.isApplied(f) || !(std::abs(f.applied) >= 0.05f) || f.did.startsWith("Left alone"))
                    continue;
                const float e = moveEffect(b, f, w, p.loHz, p.hiHz);
                if (!canBeNamed(b, f.mod, p.loHz, p.hiHz, e))
                    continue;
                // The Limiter's change of a band is its limiting's, whatever
                // its GAIN: a gain moves every band alike.
                if (e * ease <= -0.5f)
                    against.add(modName(f.mod) + ": "
                                + (f.kind == Kind::loudness ? juce::String("its limiting") : moveOf(b, f)) + " ("
                                + (e > 0.0f ? "lifts" : "lowers") + " this band by "
                                + fixed(std::abs(e), 1) + " dB on the loudest part)");
                else if (e * ease >= 0.5f && !kindIn(f.kind, { Kind::colour, Kind::peaks, Kind::loudness }))
                {
                    if (moves.isEmpty())
                        movesModule = f.mod;
                    moves.add(modName(f.mod) + ": " + f.did);
                }
            }
        }
        // The Sculptor cutting a band for another problem's fix cuts this
        // one's there too: its work on the hits it holds down is aimed at them,
        // though the band's average level hardly shows it. A masked lead's
        // band is the same: the cut holds down the moments the rest piles up
        // over the lead.
        const bool leadOverRest = p.kind == ProblemKind::leadMasked;
        if (!fixHere && in.fixApplied && (tooLoud || leadOverRest) && in.params != nullptr && in.params->on[2]
            && in.params->sc.mode == 1
            && in.params->sc.lo < p.hiHz && in.params->sc.hi > p.loHz && p.hiHz > p.loHz)
            for (const auto& other : problems)
                if (other.kind == in.fixKind && (other.kind != ProblemKind::sharpHits || other.row == in.fixRow)
                    && &other != &p)
                {
                    if (moves.isEmpty())
                        movesModule = 2;
                    moves.add("SCULPTOR: its cut at " + hzRangeText(in.params->sc.lo, in.params->sc.hi)
                              + ", set for " + other.title + ", reaches this band");
                    break;
                }
        // A buried kick is no band's level: with the credit measured, only the
        // glue, which holds kick and bass against each other, is aimed at it.
        const bool kickByCredit = b.credit() != nullptr && p.kind == ProblemKind::kickBuried;
        for (const auto& f : b.findings)
        {
            if (byCredit)
                break;
            if (kickByCredit && f.kind != Kind::glue)
                continue;
            if (f.dropped || !b.isApplied(f) || !(std::abs(f.applied) >= 0.05f) || f.did.startsWith("Left alone")
                || kindIn(f.kind, { Kind::colour, Kind::peaks, Kind::loudness }))
                continue;
            bool take = false;
            if (p.kind >= ProblemKind::mud && p.kind <= ProblemKind::sharpHits)
                take = (kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top, Kind::ring,
                                         Kind::harsh })
                        && overlaps(f, p))
                       || (p.kind == ProblemKind::kickBuried && f.kind == Kind::glue);
            else
                take = f.kind == Kind::width && (p.kind == ProblemKind::phase || p.kind == ProblemKind::sideHeld)
                       && widthReaches(b.in.params, p);
            if (!take)
                continue;
            if (tooLoud && f.applied > 0.05f
                && kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top }))
            {
                against.add(modName(f.mod) + ": " + f.did);
                continue;
            }
            if (moves.isEmpty())
                movesModule = f.mod;
            moves.add(modName(f.mod) + ": " + f.did);
        }

        // The finding's line the problem joins: the last cut of the linked kind
        // that has a line and no problem yet.
        int link = -1;
        const Kind linkKind = p.kind == ProblemKind::mud        ? Kind::lowmid
                              : p.kind == ProblemKind::bassBoom ? Kind::low
                              : p.kind == ProblemKind::harsh    ? Kind::presence
                                                                : Kind::loudness;
        if (linkKind != Kind::loudness)
            for (size_t i = 0; i < b.findings.size(); ++i)
            {
                const Finding& f = b.findings[i];
                const int l = b.findingLine[i];
                if (f.kind == linkKind && l >= 0 && f.applied < -0.05f && b.isApplied(f)
                    && b.lines[static_cast<size_t>(l)].problemIndex == -1)
                    link = l;
            }
        // A region out of phase where the master narrowed the stereo is the
        // width line's: narrowing lowers the side, not what cancels in mono,
        // so the width is not fixed while the master still shows it.
        const bool phaseOfWidth = regionOutOfPhase(p);
        if (phaseOfWidth)
            for (size_t i = 0; i < b.findings.size(); ++i)
            {
                const Finding& f = b.findings[i];
                const int l = b.findingLine[i];
                if (f.kind == Kind::width && l >= 0 && f.applied < 99.5f && b.isApplied(f) && f.hzHi > f.hz
                    && p.hiHz > p.loHz && std::min(f.hzHi, p.hiHz) > std::max(f.hz, p.loHz)
                    && b.lines[static_cast<size_t>(l)].problemIndex == -1)
                    link = l;
            }

        // The Sculptor does one job at a time: while it holds another
        // problem's fix, it is not offered for this one.
        const bool sculptorBusy = in.fixApplied && !fixHere;
        const juce::String sculptorDid =
            juce::String("SCULPTOR") + (in.fixAuto ? " (set by Lumentrace)" : "") + ": " + p.moduleLine;
        if (fixHere)
        {
            line.did = sculptorDid;
            line.module = 2;
            line.fixAuto = in.fixAuto;
            line.canTakeOut = true;
        }
        else if (!moves.isEmpty())
        {
            line.did = clauses(moves);
            line.module = movesModule;
        }
        else
            line.module = p.canFix && !sculptorBusy ? 2 : -1;

        line.canApply = !fixHere && p.canFix && !sculptorBusy;
        line.applyLabel = p.action;
        line.toDo = line.canApply ? p.moduleLine : juce::String();

        if (metricOk(p.metric) || regionOutOfPhase(p))
        {
            line.hasRange = true;
            line.rangeLo = p.typicalLo;
            line.rangeHi = p.typicalHi;
            line.mixValue = p.measured;
            line.high = p.high;
            line.unit = problemUnit(p);
            if (b.hasMaster && problemFigure(p, *b.in.masterInsight, line.masterValue))
                line.hasValues = true;
        }

        const bool aimed = fixHere || !moves.isEmpty();
        // Figures no move of this master can ease: a squashed part (nothing
        // gives peaks back), loud parts at different levels (one setting for
        // the whole track; the limiter only holds the louder part down
        // harder), and the stereo of a region no stereo move reaches (side
        // against centre and correlation stay as the mix has them). Such a
        // figure that moved toward the range moved as a by-product: no credit,
        // and the line stays the mix's.
        const juce::String noEase = aimed ? juce::String() : cannotEase(p, in.params);
        bool madeWorseHere = false; // the master moved its figure the wrong way by the step, left outside
        if (b.hasMaster)
        {
            const Problem* match = nullptr;
            for (const auto& m : b.master.problems)
                if (sameProblem(m, p))
                {
                    match = &m;
                    break;
                }
            // The figures decide as they do on every line: a move of the
            // smallest step toward the range is one, the same the wrong way
            // made it worse, and a problem the master no longer flags is
            // fixed only when its figure came in by the step, or all the way
            // from less than a step past its edge (one flagged for its
            // moments alone, its figure not past the edge, by no move the
            // wrong way).
            const float step = stepOf(line.unit);
            const float gain = !line.hasValues ? 0.0f
                               : line.high     ? p.measured - line.masterValue
                                               : line.masterValue - p.measured;
            const float pastEdge = std::max(line.high ? p.measured - p.edge : p.edge - p.measured, 0.0f);
            // The master's figure inside the range the line prints (FOUND
            // quotes it) on the side the problem is about: then the figure
            // shows nothing made worse, and a problem the master still flags
            // is flagged for its moments, which the words say.
            const bool masterIn = line.hasValues && line.hasRange && line.rangeLo < line.rangeHi
                                  && (line.high ? asShown(line.masterValue, line.unit) <= asShown(line.rangeHi, line.unit)
                                                : asShown(line.masterValue, line.unit) >= asShown(line.rangeLo, line.unit));
            const bool better = line.hasValues && gain >= step - 1e-3f && noEase.isEmpty();
            const bool worse = line.hasValues && gain <= -(step - 1e-3f) && !masterIn;
            const bool cleared =
                noEase.isEmpty() && (!line.hasValues || gain >= std::min(step, pastEdge) - 1e-3f);
            // Gone from the master's report with its figure still outside the
            // range the line prints: nearer at best, never fixed.
            const bool stillOutside = line.hasValues && line.hasRange && line.rangeLo < line.rangeHi && !masterIn;
            // Eased: shown less often or less strongly on the master.
            const bool eased = match != nullptr && match->severity < p.severity && noEase.isEmpty();
            const int mixState = line.canApply ? GuideState::available : GuideState::yourMix;
            if (worse)
            {
                // Moved the wrong way by the step and left outside: the mix
                // had it, and the master made it worse. It stays the mix's to
                // do; the words say what the master did to it.
                line.state = mixState;
                madeWorseHere = true;
            }
            else if (match != nullptr)
            {
                // Without figures on both, a problem shown less often or less
                // strongly has nothing to say otherwise.
                const bool eases = eased && (better || !line.hasValues);
                line.state = eases || (aimed && better) ? GuideState::partly : mixState;
                if (eases && !aimed)
                    line.did = "Nothing aimed at it directly: the master's overall balance and level eased it.";
            }
            else if (!cleared)
                line.state = mixState; // gone from the master's report, but its figure does not show it gone
            else if (stillOutside)
                line.state = better ? GuideState::partly : mixState; // nearer, not inside
            else
            {
                line.state = GuideState::fixed;
                if (!aimed)
                    line.did = "Nothing aimed at it directly: the master's overall balance and level brought it inside "
                               "the line.";
            }
            // A kick buried further: no one move is measured against it (the
            // glue the table would name does not show in the figure), so none
            // is named as the cause or as aimed at it.
            if (madeWorseHere && p.kind == ProblemKind::kickBuried)
            {
                // Named by measurement: a module whose switching off gives
                // the hits back by the step works against it.
                const std::vector<int> holders = kickHolders(b);
                const juce::String held =
                    holders.empty() ? juce::String() : kickHoldersText(b, holders, false);
                line.did = fixHere ? withSentence(sculptorDid,
                                                  held.isNotEmpty()
                                                      ? held
                                                      : kKickHeldDownText + juce::String(" more than the KICK "
                                                                                         "focus lifts them."))
                           : held.isNotEmpty() ? held
                                               : juce::String(kKickHeldDownText) + ".";
                if (!fixHere)
                    line.module = p.canFix && !sculptorBusy ? 2 : -1;
                if (!holders.empty())
                    line.mixFix = withSentence(line.mixFix, kickHoldersAdvice(b, holders, true));
            }
            juce::String cmp;
            if (line.hasValues)
                cmp = mixToMaster(p.measured, line.masterValue, line.unit) + "; ";
            const bool wrongWay = line.hasValues && gain <= -(step - 1e-3f);
            // Where the figure stands against the limit the line prints: a
            // check that no longer flags the problem is no sign it is gone.
            const juce::String limit = line.hasValues && line.hasRange && line.rangeLo < line.rangeHi
                                           ? guideNumber(line.high ? line.rangeHi : line.rangeLo, line.unit)
                                           : juce::String();
            const juce::String stillPast = limit.isEmpty() ? juce::String()
                                           : masterIn      ? " (to just inside its limit of " + limit + ")"
                                                           : " and stays past its limit of " + limit;
            const bool movedByItself = noEase.isNotEmpty() && (!line.hasValues || gain >= step - 1e-3f);
            cmp += movedByItself
                       ? (match == nullptr ? "the master no longer flags it, but " + noEase + "; the mix still has it."
                                           : juce::String(masterIn ? "its figure sits inside the range, but the "
                                                                     "master still flags it at times; "
                                                                   : "the master still shows it; ")
                                                 + noEase + ".")
                   : match == nullptr ? (worse      ? "the master no longer flags it, but the master made it worse."
                                       : !cleared && wrongWay
                                           ? "the master no longer flags it, though its figure moved further toward "
                                             "the problem (it stays inside the range)."
                                       : !cleared && line.hasValues && gain < 0.0f
                                           ? "its figure moved a little further out" + stillPast
                                                 + ", so the mix still has it."
                                       : !cleared ? "its figure barely moved" + stillPast + ", so the mix still has it."
                                       : stillOutside
                                           ? "the master no longer flags it, but its figure is still outside the range."
                                           : "the master no longer shows it.")
                   : worse    ? "the master still shows it, and the master made it worse."
                   : masterIn ? (eased ? "its figure sits inside the range, but the master still flags it at times, "
                                         "less often or less strongly."
                                       : "its figure sits inside the range, but the master still flags it at times.")
                   : eased    ? "the master still shows it, less often or less strongly."
                              : "the master still shows it.";
            line.compare = cmp;
        }
        else if (in.masterPending)
            line.state = GuideState::checking;
        else if (!fixHere)
            line.state = line.canApply ? GuideState::available : GuideState::yourMix;
        else
        {
            line.state = GuideState::fixed;
            line.compare = in.heardMix
                               ? "Not measured on the master yet: play the track again with LISTEN to check it."
                               : "Not measured on the master yet: open the mix again to check it on the whole track.";
        }

        const juce::String againstText =
            against.isEmpty() ? juce::String()
            : byCredit        ? "Works against it: " + against.joinIntoString("; ") + "."
                              : "Works against it: " + against.joinIntoString("; ")
                                    + (against.size() == 1 ? " (a boost in this band" : " (boosts in this band")
                                    + ", set for the track's long-term balance).";
        // A line its own figures show fixed takes no problem the master still
        // shows: it would be marked PARTLY beside a master inside its range.
        // The problem keeps a line of its own.
        if (link >= 0 && b.lines[static_cast<size_t>(link)].state == GuideState::fixed
            && masterInside(b.lines[static_cast<size_t>(link)]) && line.state != GuideState::fixed
            && line.state != GuideState::checking && !phaseOfWidth)
            link = -1;
        if (link < 0)
        {
            line.did = withSentence(line.did, againstText);
            b.problemLine[n] = static_cast<int>(b.lines.size());
            b.lines.push_back(std::move(line));
            continue;
        }

        GuideItem& L = b.lines[static_cast<size_t>(link)];
        L.problemIndex = static_cast<int>(n);
        L.found += " Over time: " + p.evidence;
        // The EQ's cut at another band than the one the mud is worst in over
        // time: the line says why, and whether the bell reaches it.
        if (p.kind == ProblemKind::mud && p.worstHz > 0.0f && in.params != nullptr && in.params->on[1]
            && in.params->eq.bg[0] < -0.05f && in.params->eq.bf[0] > 0.0f)
        {
            const float cutHz = in.params->eq.bf[0];
            const float octaves = std::abs(std::log2(cutHz / p.worstHz));
            if (octaves > 1.0f / 6.0f + 1e-3f)
                L.found += " The EQ's cut sits at " + formatHz(cutHz)
                           + ", where the whole track stands furthest above the typical balance; "
                           + (octaves <= 1.0f ? "its broad bell reaches " + formatHz(p.worstHz)
                                                    + ", where the mud is worst over time, as well."
                                              : "the mud over time is worst around " + formatHz(p.worstHz)
                                                    + ", beyond that bell's reach: cut there in the mix.");
        }
        if (p.where.isNotEmpty())
            L.where = L.where.isEmpty() ? p.where : p.where + dot() + L.where;
        if (fixHere)
        {
            L.did = withClause(L.did, sculptorDid);
            L.fixAuto = in.fixAuto;
            L.undoSculptor = true;
        }
        L.did = withSentence(L.did, againstText);
        L.canApply = line.canApply;
        L.applyLabel = line.applyLabel;
        L.toDo = line.toDo;
        if (L.mixFix.isEmpty())
            L.mixFix = p.fix;
        L.sure = p.sure;
        if (line.compare.isNotEmpty())
            L.compare = L.compare.isNotEmpty() ? withClause(L.compare, "over time: " + line.compare) : line.compare;
        if (L.time < 0.0f)
            L.time = line.time;
        int s = line.state;
        if (s == GuideState::yourMix || s == GuideState::available)
            s = GuideState::partly;
        // Worse over time: the line's words say the master made it worse; the
        // line keeps its finding, whose status is never the master's own.
        if (madeWorseHere)
            s = GuideState::yourMix;
        if (L.state != GuideState::yourMix && mergeRank(s) > mergeRank(L.state))
            L.state = s;
        b.problemLine[n] = link;
    }
}

// A cause the master-only table names without any band: the drum peaks or
// the loudness for a squashed master, a widening for a phase problem.
bool causedNotByBand(const Finding& f, const Problem& m)
{
    switch (m.kind)
    {
    case ProblemKind::squashed: return f.kind == Kind::peaks || f.kind == Kind::loudness;
    case ProblemKind::phase:
    case ProblemKind::sideHeld: return f.kind == Kind::width && f.applied > 100.5f;
    default: return false;
    }
}

// A master move that most likely caused a problem only the master shows.
bool causes(const Finding& f, const Problem& m)
{
    const bool boost = kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top })
                       && f.applied > 0.05f && overlaps(f, m);
    switch (m.kind)
    {
    case ProblemKind::mud:
    case ProblemKind::bassBoom: return boost || (f.kind == Kind::colour && f.applied > 0.4f);
    case ProblemKind::squashed: return boost || f.kind == Kind::peaks || f.kind == Kind::loudness;
    case ProblemKind::phase:
    case ProblemKind::sideHeld: return (f.kind == Kind::width && f.applied > 100.5f) || boost;
    default: return boost;
    }
}

// What to do about a problem the master itself caused, naming only the moves
// that play: a module switched off or a move at 0 is no cause to lower.
juce::String masterFix(int kind, const GuideInput& in)
{
    static const AllP none = [] {
        AllP p;
        std::fill(std::begin(p.on), std::end(p.on), false);
        return p;
    }();
    const AllP& p = in.params != nullptr ? *in.params : none;
    const EqP& eq = p.eq;
    const bool eqOn = p.on[1], satOn = p.on[4] && p.sa.drive > 0.05f;
    const juce::String undo = "Undo the last change you made, or lower the AMOUNT of the moves in that region.";
    switch (kind)
    {
    case ProblemKind::mud:
    case ProblemKind::bassBoom:
    {
        juce::StringArray moves;
        if (eqOn && (eq.ls_g > 0.05f || (eq.bg[0] > 0.05f && eq.bf[0] < 700.0f)))
            moves.add("the EQ's low move");
        if (satOn)
            moves.add("the saturation's drive");
        if (moves.isEmpty())
            return "No move of the master lifts the low end by itself. " + undo;
        return "Something in the master added low end: lower the AMOUNT of " + moves.joinIntoString(" or ") + ".";
    }
    case ProblemKind::kickBuried:
    {
        // The limiter is offered only where the check measured it at work.
        const bool limiting = p.on[7] && (in.verify == nullptr || !in.verify->ok || in.verify->limitMax >= 1.0f);
        if (!limiting)
            return undo;
        return juce::String("The kick is being flattened: try LIMITER PRESETS > Keep the transients")
               + (p.on[3] && p.mb.band[0].rat > 1.001f ? ", or less low-end glue in MULTIBAND." : ".");
    }
    case ProblemKind::harsh:
    case ProblemKind::sharpHits:
    {
        const bool presence = eqOn && eq.bg[2] > 0.05f, top = eqOn && eq.hs_g > 0.05f;
        juce::StringArray moves;
        if (presence || top)
            moves.add(juce::String("lower the AMOUNT of the EQ's ")
                      + (presence && top ? "presence or top" : presence ? "presence" : "top") + " move");
        if (p.on[4] && p.sa.tone > 0.05f)
            moves.add("turn the saturation's TONE down");
        if (moves.isEmpty())
            return "No move of the master brightens the top by itself: soften it in the mix.";
        if (moves.size() == 1)
            return "Something in the master brightened the top: " + moves[0] + ".";
        const juce::String last = moves[moves.size() - 1];
        moves.remove(moves.size() - 1);
        return "Something in the master brightened the top: " + moves.joinIntoString(", ") + ", or " + last + ".";
    }
    case ProblemKind::squashed:
        return juce::String("The limiter is taking the peaks this music needs: choose a quieter LOUDNESS (1-2 dB)")
               + (in.settings.holdQuality ? "." : " or switch HOLD QUALITY on.");
    case ProblemKind::phase:
    case ProblemKind::sideHeld:
        if (p.on[5] && (std::abs(p.st.wm - 100.0f) > 0.5f || std::abs(p.st.wh - 100.0f) > 0.5f))
            return "Bring STEREO's widths back toward 100 %.";
        return undo;
    case ProblemKind::loudPartsDiffer:
        // No region to lower moves in: the limiting holds the loud parts unequally.
        return "The master's limiting holds the loud parts unequally: choose a quieter LOUDNESS (1-2 dB), or level "
               "the drops against each other in the mix.";
    default: return undo;
    }
}

void masterProblemLines(Build& b)
{
    if (!b.hasMaster)
        return;
    const Insight* mixInsight = b.in.mixInsight;
    for (const auto& m : b.master.problems)
    {
        if (m.kind == ProblemKind::targetOutOfReach || m.kind == ProblemKind::genre || m.severity < 1)
            continue;
        // The mix's own line speaks for a problem the mix has; one the mix
        // held inside its range is the master's where the master raised it.
        const auto mixHas = std::find_if(b.mix.problems.begin(), b.mix.problems.end(),
                                         [&m](const Problem& p) { return sameProblem(p, m); });
        const bool mixHadInside = mixHas != b.mix.problems.end() && insideOnMix(*mixHas);
        if (mixHas != b.mix.problems.end() && !mixHadInside)
            continue;
        // A mix without a kick has no kick problem, whatever the master's
        // hits read as.
        if (m.kind == ProblemKind::kickBuried && mixHasNoKick(b))
            continue;

        GuideItem line;
        line.state = GuideState::fromMaster;
        line.hz = m.loHz;
        line.hzHi = m.hiHz;
        line.sure = m.sure;
        line.title = m.title;
        line.where = problemWhere(m);
        line.found = (mixHadInside ? "On the master (the mix's figure sat inside the typical range): "
                                   : "On the master (not in the mix): ")
                     + m.evidence;
        line.why = m.why;
        line.mixFix = masterFix(m.kind, b.in);
        if (m.kind == ProblemKind::kickBuried)
        {
            // Named by measurement: the modules whose switching off gives
            // the hits back by the step.
            const std::vector<int> holders = kickHolders(b);
            line.did = holders.empty() ? juce::String(kKickHeldDownText) + "."
                                       : kickHoldersText(b, holders, true);
            if (!holders.empty())
            {
                line.module = holders.front();
                line.mixFix = kickHoldersAdvice(b, holders, false);
            }
        }

        // With the plan's credit measured, the cause is the move that moved
        // the band the problem is heard in most the wrong way, by the
        // smallest audible step or more on the loudest part; a boost the
        // table would blame is one only when it did move the band.
        int byCredit = -1;
        const bool measured = b.credit() != nullptr && m.loHz > 0.0f && m.hiHz > m.loHz;
        if (measured)
        {
            const auto w = bandWeights(m.loHz, m.hiHz);
            const float worse = m.high ? 1.0f : -1.0f;
            float most = 0.5f;
            for (size_t i = 0; i < b.findings.size(); ++i)
            {
                const Finding& f = b.findings[i];
                if (f.dropped || f.handSet || !b.isApplied(f) || std::abs(f.applied) < 0.05f)
                    continue;
                const float e = moveEffect(b, f, w, m.loHz, m.hiHz) * worse;
                const bool candidate = bandProblem(m) || causes(f, m);
                if (candidate && e >= most)
                {
                    most = e;
                    byCredit = static_cast<int>(i);
                }
            }
        }
        // A kick's hits against the bass are no band's level: no move's
        // measured effect on the bands speaks for or against them.
        for (size_t i = 0; i < b.findings.size() && m.kind != ProblemKind::kickBuried; ++i)
        {
            const Finding& f = b.findings[i];
            if (measured ? static_cast<int>(i) != byCredit && !causedNotByBand(f, m)
                         : (f.dropped || f.handSet || !b.isApplied(f) || !causes(f, m)))
                continue;
            if (f.dropped || f.handSet || !b.isApplied(f))
                continue;
            const bool loud = f.kind == Kind::loudness;
            line.findingIndex = static_cast<int>(i);
            line.module = f.mod;
            line.hasAmount = !loud;
            line.amount = f.amount;
            line.did = "Most likely from " + modName(f.mod) + ": " + f.did + ".";
            if (!loud)
                line.mixFix = "Lower that move's AMOUNT, or leave it if you prefer how it sounds. "
                              + line.mixFix;
            break;
        }

        if (metricOk(m.metric) || regionOutOfPhase(m))
        {
            line.hasRange = true;
            line.hasValues = true;
            line.rangeLo = m.typicalLo;
            line.rangeHi = m.typicalHi;
            line.masterValue = m.measured;
            line.high = m.high;
            line.unit = problemUnit(m);
            if (mixInsight != nullptr && problemFigure(m, *mixInsight, line.mixValue))
            {
                // Flagged on the master only, its figure no more than a step
                // further out than the mix's: the mix sat at the edge, and the
                // master did not cause it.
                if (!masterProblemStands(m, b.mix, mixInsight))
                    continue;
                line.compare = mixToMaster(line.mixValue, line.masterValue, line.unit) + ": the master made it worse.";
            }
            else
                line.mixValue = line.masterValue;
            // Its figure still inside the range FOUND prints: flagged for
            // moments released tracks of the genre have as well, so nothing
            // the master made worse.
            const bool inside = line.rangeLo < line.rangeHi
                                && (m.high ? asShown(line.masterValue, line.unit) <= asShown(line.rangeHi, line.unit)
                                           : asShown(line.masterValue, line.unit) >= asShown(line.rangeLo, line.unit));
            if (inside)
                continue;
        }
        b.lines.push_back(std::move(line));
    }
}

//==============================================================================
// Lines from issues.

struct IssueLink
{
    Kind kind;       // Kind::loudness with none = false below means no finding
    bool byFinding;
    int problemKind; // -1 none
};

IssueLink linkOf(IssueId id)
{
    switch (id)
    {
    case IssueId::tooMuchSub:
    case IssueId::thinLowEnd: return { Kind::low, true, -1 };
    case IssueId::tooMuchBass: return { Kind::low, true, ProblemKind::bassBoom };
    case IssueId::muddyKick:
    case IssueId::kickBassBlock: return { Kind::low, false, ProblemKind::kickBuried };
    case IssueId::lowMidBuildUp: return { Kind::lowmid, true, ProblemKind::mud };
    case IssueId::weakMid: return { Kind::mid, true, -1 };
    case IssueId::harsh: return { Kind::presence, true, ProblemKind::harsh };
    case IssueId::dull:
    case IssueId::tooBright: return { Kind::top, true, -1 };
    case IssueId::resonance:
    case IssueId::manyResonances: return { Kind::ring, true, -1 };
    case IssueId::stereoBass: return { Kind::stereobass, true, -1 };
    case IssueId::monoLoss: return { Kind::width, true, ProblemKind::phase };
    case IssueId::loudnessHeldBack: return { Kind::loudness, true, -1 };
    // The high-pass takes a DC offset out: the issue joins its line.
    case IssueId::dcOffset: return { Kind::subsonic, true, -1 };
    default: return { Kind::loudness, false, -1 };
    }
}

// The direction of a region issue: +1 the region is too loud (a cut acts on
// it), -1 too quiet (a boost acts on it), 0 no direction.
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

// A finding points the other way from the issue: its move goes against what
// the issue asks (a boost of a region that is too loud, a cut of one that is
// too quiet), or, with no move left, its measurement says the opposite (the
// same direction that titles its line).
bool pointsAgainst(const Finding& f, IssueId id)
{
    const int dir = issueDirection(id);
    const float v = direction(f);
    return (dir > 0 && v < 0.0f) || (dir < 0 && v > 0.0f);
}

// An issue joins a line only where its band and the line's meet: they
// overlap by at least a third of the narrower of the two (in octaves), so an
// issue about one band never joins a line about another, whose advice would
// then name the wrong place, while a region whose nominal edges differ from
// the line's by a few hertz still joins it. A single frequency counts as a
// semitone around it. An issue or a line without a band meets any.
bool bandsMeet(const Issue& issue, const GuideItem& line)
{
    if (!(issue.hz > 0.0f) || !(line.hz > 0.0f))
        return true;
    constexpr float semitone = 1.0595f;
    const auto edges = [semitone](float hz, float hzHi) {
        return hzHi > hz ? std::make_pair(hz, hzHi) : std::make_pair(hz / semitone, hz * semitone);
    };
    const auto [a0, a1] = edges(issue.hz, issue.hzHi);
    const auto [b0, b1] = edges(line.hz, line.hzHi);
    const float overlap = std::log2(std::min(a1, b1) / std::max(a0, b0));
    const float narrower = std::min(std::log2(a1 / a0), std::log2(b1 / b0));
    return overlap >= narrower / 3.0f - 1e-4f;
}

// The tonal region a region check of the diagnosis judges, and its side
// (high: too loud past the genre's P90; else too quiet under its P10).
struct ToneIssue
{
    int region = -1;
    bool high = true;
};

ToneIssue toneIssueOf(IssueId id)
{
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

// How far the mix's figure on a line lies outside the range the line prints
// (a finding's both ways, or on its high side for a figure better the
// lower; a problem's on its side); false for a line without both.
bool mixDistance(const Build& b, const GuideItem& line, float& out)
{
    if (!line.hasRange || !(line.rangeLo < line.rangeHi))
        return false;
    const int fi = line.findingIndex;
    if (fi >= 0 && fi < static_cast<int>(b.findings.size()) && line.state != GuideState::fromMaster)
    {
        if (!line.hasValues)
            return false;
        const bool high = lowerIsBetter(b.findings[static_cast<size_t>(fi)].kind);
        out = high ? std::max(line.mixValue - line.rangeHi, 0.0f) : distance(line.mixValue, line.rangeLo, line.rangeHi);
        return true;
    }
    out = line.high ? std::max(line.mixValue - line.rangeHi, 0.0f) : std::max(line.rangeLo - line.mixValue, 0.0f);
    return true;
}

// The whole master as verified for the chain in force, when the guide has it.
const Analysis* masterInForce(const Build& b)
{
    const VerifyResult* v = b.in.verify;
    if (b.analysis == nullptr || v == nullptr || b.in.masterPending || !v->ok || !v->analysis.valid)
        return nullptr;
    return &v->analysis;
}

// A region of the diagnosis on the mix and on the master against the genre's P10 to P90.
juce::String regionCompare(int region, float mixLevel, float masterLevel, const float* edges, bool leading = true)
{
    return regionWords(region, leading) + ": mix " + guideNumber(mixLevel, "dB") + arrow() + "master "
           + guideNumber(masterLevel, "dB") + " (P10 to P90 " + rangeText(edges[0], edges[4], "dB") + ")";
}

//==============================================================================
// What each line tells the producer to do: the band it measured, by the
// distance it prints, or plainly why there is nothing to do.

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

// The band of the spectrum a tonal line measured and prints ("around
// 630 Hz"); -1 when the guide cannot tell (no analysis of the mix).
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

// Whether the mix's kick is measured buried under the bass, or kick and bass
// as one block: raising the low end then means raising the kick, since more
// of the bass (or of the sub under it) buries it further.
bool kickUnderBass(const Build& b)
{
    for (const auto& p : b.mix.problems)
        if (p.kind == ProblemKind::kickBuried && !insideOnMix(p))
            return true;
    for (const auto& i : b.issues)
        if (i.id == IssueId::kickBassBlock && !i.skipped)
            return true;
    return false;
}

// What the over-time measurement joined to a tonal line found carrying the
// region (the sound that rises when it is too loud there), as advice names
// it; empty where none was measured, or where the line asks the other way.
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

// Advice to move a tonal line's own band in the mix, its amount left for
// withAmount: the band named is the band measured. who names what to move
// where the line measured what carries the band; else the band's usual parts.
juce::String toneAdvice(const Build& b, const Finding& f, bool lower, bool orRowSpan, const juce::String& who = {})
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
    juce::String parts = who.isNotEmpty() ? who : playsAt(hz, mixHasKick(b), mixHasLead(b), lower);
    // A kick buried under the bass is raised on its own.
    if (who.isEmpty() && !lower && hz < 250.0f && mixHasKick(b) && kickUnderBass(b))
        parts = hz < 160.0f ? "the kick" : "the kick's body";
    return juce::String(lower ? "Lower " : "Raise ") + parts + where + " in the mix by about 0.0 dB.";
}

bool toneKind(Kind k)
{
    return kindIn(k, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top, Kind::air });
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

float unusableCut(const Analysis* a, bool& byRate);

// An amount past what a mix move sets states the distance the line prints
// and asks for the cause instead of the move; one far past what the genre's
// tracks spread over questions the comparison too.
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
                    + " in this band (" + fixed(limit, 1) + " dB from P10 to P90): check the genre picked"
                    + (tone.released ? juce::String() : "; " + tone.words() + " is worked out, not measured on released tracks")
                    + ".";
        line.mixFix = text;
    }
}

// The mix's ring near hz may be a note of the music, as its line says.
bool mayBeNote(const Build& b, float hz)
{
    const Resonance* mixRing = nullptr;
    for (int k = 0; b.analysis != nullptr && k < std::clamp(b.analysis->ringCount, 0, Analysis::kMaxRings); ++k)
        if (hz > 0.0f && std::abs(std::log2(b.analysis->rings[k].hz / hz)) <= 1.0f / 6.0f)
            mixRing = &b.analysis->rings[k];
    return mixRing != nullptr && ringMayBeNote(mixRing->hz, mixRing->presence);
}

// A line whose figure is still outside its range on the master and says
// nothing to do gets what to do in the mix, in its measured band and by its
// printed distance, or plainly why there is nothing to do.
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

// The hats are not raised on one line and softened on another: where the mix
// has hits too sharp above 6 kHz, brightening names the held parts.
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

// A band-limited file: what it means for the master and what to do.
// A file whose band ends well below the top of a release (under 16 kHz, or
// a sample rate under 44.1 kHz) is no file to master from: the cut is then
// the first thing to fix. Returns the cut, 0 for a file fit to master.
float unusableCut(const Analysis* a, bool& byRate)
{
    const float cutHz = a != nullptr ? bandLimit(*a, byRate) : 0.0f;
    return cutHz > 0.0f && (cutHz < 16000.0f || a->sampleRate < 44100.0) ? cutHz : 0.0f;
}

const juce::String kCutTitle = "Cut off above ";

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
    line.found = "The file carries nothing above about " + formatHz(cutHz) + ": "
                 + (byRate ? "its sample rate of " + rate + " holds nothing higher."
                           : juce::String("a lossy codec (an MP3 or AAC export) or a low-pass cut it there."));
    line.why = "The master cannot put back what the file no longer has: the top is judged only up to the cut, and a "
               "master made from this file stays cut there.";
    line.mixFix = byRate ? "Export the mix at 44.1 kHz or higher, uncompressed (WAV or AIFF, 24-bit or 32-bit float), "
                           "and master that file."
                         : "Export the mix uncompressed (WAV or AIFF, 24-bit or 32-bit float) and master that file.";
    b.lines.push_back(std::move(line));
}

// What moved an issue's own figure: the muddy kick region's 150-350 Hz
// against the kick's 40-100 Hz by each module's measured change on the
// loudest part, a band's correlation by the Stereo's width where it reaches
// that band. A fix or a step nearer names what did it; where the modules were
// measured and none did, the change is not the master's and the line stays
// the mix's.
void issueFigureCredit(const Build& b, const Issue& issue, GuideItem& line)
{
    const bool moved = line.state == GuideState::fixed || line.state == GuideState::partly;
    if (issue.id == IssueId::muddyKick && b.credit() != nullptr)
    {
        const auto body = bandWeights(150.0f, 350.0f), kick = bandWeights(40.0f, 100.0f);
        std::array<float, kNumBands> w {};
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = body[k] - kick[k];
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
        line.did = withSentence(line.did, againstSentence(credit));
        return;
    }
    if (issue.id != IssueId::monoLoss || !moved)
        return;
    if (b.in.params != nullptr && b.in.params->on[5])
    {
        // The band the figure reads: the Stereo's mids run from x1 to x2, its highs from x2 up.
        const StP& st = b.in.params->st;
        const float fc = std::sqrt(issue.hz * issue.hzHi);
        const bool highs = fc >= st.x2 && std::abs(st.wh - 100.0f) >= 0.5f;
        const bool mids = fc >= st.x1 && fc < st.x2 && std::abs(st.wm - 100.0f) >= 0.5f;
        if (highs || mids)
            line.did = modName(5) + ": Width " + (highs ? "highs " : "mids ")
                       + juce::String(static_cast<int>(std::lround(highs ? st.wh : st.wm))) + " %";
    }
    // Nearer with no width reaching that band: a by-product of the chain,
    // not the master's doing; the band is still the mix's to mend.
    if (line.state == GuideState::partly && line.did.isEmpty())
    {
        line.state = GuideState::yourMix;
        line.mixFix = issue.fix;
        line.compare += "; no move of the master narrows the stereo there, so the mix still has it.";
    }
}

// What an issue line without a figure of its own measured, on the mix and on
// the master checked as it plays, with its status from those figures: the
// 150-350 Hz after the kick against the kick's own 40-100 Hz, or the
// correlation of the band that is out of phase. False when the issue has no
// such figure or the master none to compare (its FOUND then holds the mix's).
bool issueFigures(const Build& b, const Issue& issue, const Analysis& master, const StandardRow& stats,
                  GuideItem& line)
{
    const Analysis& mix = *b.analysis;
    if (issue.id == IssueId::muddyKick)
    {
        if (!master.kickValid)
            return false;
        const float* p = stats.pct(StandardMetric::kickBoxiness);
        line.rangeLo = p[0];
        line.rangeHi = p[4];
        line.mixValue = mix.kickBoxiness;
        line.masterValue = master.kickBoxiness;
        line.unit = "dB";
        line.compare = mixToMaster(line.mixValue, line.masterValue, "dB", "150-350 Hz against the kick's 40-100 Hz")
                       + " (muddy above " + guideNumber(p[4], "dB") + ")";
    }
    else if (issue.id == IssueId::monoLoss && issue.hz > 0.0f && issue.hzHi > issue.hz)
    {
        const float fc = std::sqrt(issue.hz * issue.hzHi);
        int band = 0;
        for (int i = 1; i < kNumBands; ++i)
            if (std::abs(std::log2(kBandHz[i] / fc)) < std::abs(std::log2(kBandHz[band] / fc)))
                band = i;
        // A band about 0 is merely wide (it loses 3 dB in mono, as any wide
        // part does); it cancels where its sides work against each other.
        line.rangeLo = kCancelsCorrelation;
        line.rangeHi = 1.0f;
        line.mixValue = mix.bandCorrelation[band];
        line.masterValue = master.bandCorrelation[band];
        line.unit = "";
        line.compare = mixToMaster(line.mixValue, line.masterValue, "", "Around " + formatHz(kBandHz[band]))
                       + " (under " + guideNumber(kCancelsCorrelation, "") + " it cancels in mono)";
    }
    else if (issue.id == IssueId::lopsided)
    {
        // How far one side stands over the other on the loud parts, whichever side.
        line.rangeLo = 0.0f;
        line.rangeHi = 1.0f;
        line.mixValue = std::abs(mix.balance);
        line.masterValue = std::abs(master.balance);
        line.unit = "dB";
        // A distance, so unsigned: "+1.5 dB" would read as one side's level.
        line.compare = "One side louder than the other: mix " + fixed(line.mixValue, 1) + " dB" + arrow() + "master "
                       + fixed(line.masterValue, 1) + " dB (lopsided over 1.0 dB)";
    }
    else
        return false;
    const bool lower = issue.id == IssueId::muddyKick || issue.id == IssueId::lopsided;
    line.hasRange = line.hasValues = true;
    line.high = lower;
    line.state = stateOf(verdictOf(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi, line.unit, lower));
    // The mix's own problem made worse: still the mix's to do, the words say
    // what the master did to it.
    if (line.state == GuideState::yourMix
        && madeWorse(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi, line.unit, lower))
        line.compare += "; the master made it worse.";
    if (line.state == GuideState::fixed)
    {
        line.did = "The master brought it inside its range.";
        line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(issue.fix);
    }
    issueFigureCredit(b, issue, line);
    return true;
}

// The loss in mono on the mix and on the master against its limit, with its
// status from those figures.
void monoLossFigures(const Build& b, const Issue& issue, const Analysis& master, const StandardRow& stats,
                     GuideItem& line)
{
    const float limit = monoLossLimit(stats);
    line.hasRange = line.hasValues = true;
    line.high = true;
    line.rangeLo = 0.0f;
    line.rangeHi = limit;
    line.mixValue = b.analysis->monoLoss;
    line.masterValue = master.monoLoss;
    line.unit = "LU";
    line.compare = mixToMaster(line.mixValue, line.masterValue, "LU", "Quieter in mono") + " (up to "
                   + guideNumber(limit, "LU") + ")";
    line.state = stateOf(verdictOf(line.mixValue, line.masterValue, 0.0f, limit, "LU", true));
    if (line.state == GuideState::fixed)
    {
        line.did = "The master brought it inside its limit.";
        line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(issue.fix);
    }
    // Brought nearer: by what narrows the image where the Stereo is on (its
    // mono bass, a width under 100 %); with none in force the change is a
    // by-product of the chain, and the loss stays the mix's.
    if (line.state == GuideState::partly && line.did.isEmpty())
    {
        juce::StringArray moves;
        if (b.in.params != nullptr && b.in.params->on[5])
        {
            const StP& st = b.in.params->st;
            if (st.mono > 20.5f)
                moves.add("Mono below " + formatHz(st.mono));
            const std::pair<const char*, float> widths[] = { { "lows", st.wl }, { "mids", st.wm }, { "highs", st.wh } };
            for (const auto& [part, w] : widths)
                if (w < 99.5f)
                    moves.add(juce::String("Width ") + part + " " + juce::String(static_cast<int>(std::lround(w)))
                              + " %");
        }
        if (!moves.isEmpty())
            line.did = modName(5) + ": " + moves.joinIntoString("; ");
        else
        {
            line.state = GuideState::yourMix;
            line.compare += "; no move of the master narrows the stereo, so the mix still has it";
        }
    }
}

// A loss in mono the master leaves over its limit, and the part the mix's
// report found out of phase over time: what is out of phase is what cancels
// in mono, so the two are one thing, on one line. The part's line becomes the
// loss's: the loss's title, figures and status, and the part's correlation as
// where it comes from. A correlation that crept over the line with no move
// aimed at it fixes nothing while the track still loses its level in mono.
void lossInMonoTakesPhaseLine(const Build& b, const Issue& issue, int issueIndex, const Analysis& master,
                              const StandardRow& stats, GuideItem& line)
{
    const Problem& p = b.mix.problems[static_cast<size_t>(line.problemIndex)];
    const bool regionFigures = line.hasValues;
    const float regionMix = line.mixValue, regionMaster = line.masterValue;
    // The part's line says when the master moved its figure the wrong way by
    // the step (a part the mix had stays the mix's, its line says so).
    const bool regionWorse = line.state == GuideState::fromMaster || line.compare.contains("the master made it worse");
    const bool regionFromMaster = line.state == GuideState::fromMaster;
    // The part's own line credits the chain's balance where nothing was
    // aimed at it; a move aimed at it keeps its words.
    const bool aimed = line.did.isNotEmpty() && !line.did.startsWith("Nothing aimed at it directly");

    line.issueIndex = issueIndex;
    line.title = issue.title;
    line.found = issue.evidence + " Over time: " + p.evidence;
    if (!aimed)
        line.did = {};
    // The issue's advice names its own band where it found one; the part's
    // names the moments its line shows.
    const bool ownBand = issue.hz > 0.0f && issue.hzHi > issue.hz;
    line.mixFix = !ownBand ? p.fix : bandsMeet(issue, line) ? issue.fix : issue.fix + " " + p.fix;
    if (ownBand && line.hz > 0.0f)
    {
        line.hzHi = std::max(std::max(line.hzHi, line.hz), issue.hzHi);
        line.hz = std::min(line.hz, issue.hz);
    }
    else if (ownBand)
    {
        line.hz = issue.hz;
        line.hzHi = issue.hzHi;
    }

    // No module takes back what cancels in mono: the line is the mix's.
    line.canApply = false;
    line.applyLabel = {};
    line.toDo = {};
    if (!aimed)
        line.module = -1;
    monoLossFigures(b, issue, master, stats, line);
    if (!regionFigures)
        return;
    // The part's correlation, with what its figure shows.
    juce::String part = "over time, " + mixToMaster(regionMix, regionMaster, "", hzRange(p.loHz, p.hiHz))
                        + " (out of phase under " + guideNumber(p.edge, "") + ")";
    if (regionWorse)
    {
        part += ": the master made it worse.";
        if (regionFromMaster)
            line.state = GuideState::fromMaster;
    }
    else if (!aimed && asShown(regionMaster, "") >= asShown(p.edge, ""))
        part += ", with no move aimed at it: that figure moved with the chain's balance and by-products, while the "
                "loss in mono stands.";
    else if (!aimed)
        part += ", with no move aimed at it.";
    else
        part += ".";
    line.compare += "; " + part;
}

// What moved a region's figure, measured with each module switched off on
// the loudest part: a fix names the modules that moved it in, a region
// brought nearer by the step is partly the master's only where a module
// measurably did it, and a region left further out by the step says the
// master made it worse, with what worked against it.
void regionCredit(const Build& b, const ToneIssue& tone, float mixLevel, float masterLevel, const float* edges,
                  GuideItem& line)
{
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
    if (line.state == GuideState::yourMix && madeWorse(mixLevel, masterLevel, edges[0], edges[4], "dB", tone.high))
    {
        line.compare += "; the master made it worse.";
        line.did = withSentence(line.did, againstSentence(credit));
    }
}

void issueLines(Build& b, juce::StringArray& notJudged)
{
    const Analysis* master = masterInForce(b);
    const StandardRow& stats = kStandards[clampGenre(b.in.settings.genre)];
    for (size_t j = 0; j < b.issues.size(); ++j)
    {
        const Issue& issue = b.issues[j];
        if (issue.skipped)
        {
            notJudged.add(issue.title + ": " + issue.evidence);
            continue;
        }

        // A region check is judged on the verified master too, where there is
        // one: still past the genre's edge there, it is not what a line the
        // master fixed is about.
        const ToneIssue tone = toneIssueOf(issue.id);
        const bool regionFigures = tone.region >= 0 && master != nullptr;
        const float* edges = tone.region >= 0 ? stats.region[tone.region] : nullptr;
        const float mixLevel = regionFigures ? b.analysis->regionLevel[tone.region] : 0.0f;
        const float masterLevel = regionFigures ? master->regionLevel[tone.region] : 0.0f;
        const bool stillOut = regionFigures && pastAsShown(masterLevel, tone.high ? edges[4] : edges[0], tone.high);
        const auto takes = [&](const GuideItem& line) { return bandsMeet(issue, line); };

        // A loss in mono over its limit that the master leaves over it is a
        // line of its own, with its figure on the mix and the master, not a
        // note on a band's phase. Before the master is checked, the master's
        // width move, where there is one, is the line about it; once the
        // checked master still loses that level, the width move (which may
        // act on another band than the one that cancels) did not take care
        // of it, and the loss keeps its own figure.
        const bool widthLine = std::any_of(b.findings.begin(), b.findings.end(), [&b](const Finding& f) {
            return f.kind == Kind::width && b.findingLine[static_cast<size_t>(&f - b.findings.data())] >= 0;
        });
        const bool monoLost = issue.id == IssueId::monoLoss && b.analysis != nullptr && (!widthLine || master != nullptr)
                              && b.analysis->monoLoss > monoLossLimit(stats)
                              && (master == nullptr || asShown(master->monoLoss, "LU") > asShown(monoLossLimit(stats), "LU"));
        const IssueLink link = linkOf(issue.id);
        int L = -1;
        if (link.byFinding && !monoLost)
            for (size_t i = 0; i < b.findings.size() && L < 0; ++i)
                if (b.findings[i].kind == link.kind && b.findingLine[i] >= 0 && !pointsAgainst(b.findings[i], issue.id)
                    && takes(b.lines[static_cast<size_t>(b.findingLine[i])]))
                    L = b.findingLine[i];
        // A loss in mono the master leaves over its limit is the whole
        // track's: a part out of phase anywhere is where it comes from.
        const bool phaseJoinsLoss = monoLost && master != nullptr;
        if (L < 0 && link.problemKind >= 0 && (!monoLost || phaseJoinsLoss))
            for (size_t n = 0; n < b.mix.problems.size() && L < 0; ++n)
                if (b.mix.problems[n].kind == link.problemKind && b.problemLine[n] >= 0
                    && (phaseJoinsLoss ? regionOutOfPhase(b.mix.problems[n])
                                             && b.lines[static_cast<size_t>(b.problemLine[n])].findingIndex < 0
                                       : takes(b.lines[static_cast<size_t>(b.problemLine[n])])))
                    L = b.problemLine[n];

        if (L >= 0 && phaseJoinsLoss)
        {
            lossInMonoTakesPhaseLine(b, issue, static_cast<int>(j), *master, stats, b.lines[static_cast<size_t>(L)]);
            continue;
        }
        if (L >= 0)
        {
            GuideItem& line = b.lines[static_cast<size_t>(L)];
            line.issueIndex = static_cast<int>(j);
            line.mixFix = issue.fix;
            // A fix that counts on a move no longer played says what is left without it.
            const int fi = line.findingIndex;
            if (fi >= 0 && fi < static_cast<int>(b.applied.size()) && !b.applied[static_cast<size_t>(fi)])
                for (const auto& again : b.withoutOff)
                    if (again.id == issue.id && !again.skipped)
                        line.mixFix = again.fix;
            // The region still past the genre's edge on the master leaves part
            // for the mix, though the line's own figure is inside: the line
            // shows the region's figures beside its own.
            const bool regionShown = stillOut && line.state == GuideState::fixed;
            if (regionShown)
            {
                line.state = GuideState::partly;
                if (line.compare.endsWithChar('.'))
                    line.compare = line.compare.dropLastCharacters(1);
                line.compare += (line.compare.isEmpty() ? "" : "; ") + juce::String("on the whole track, ")
                                + regionCompare(tone.region, mixLevel, masterLevel, edges, false);
            }
            // A line that prints its own band's figure names that band in its
            // advice, not the region the issue judged.
            if (!regionShown && fi >= 0 && fi < static_cast<int>(b.findings.size())
                && toneKind(b.findings[static_cast<size_t>(fi)].kind) && issueDirection(issue.id) != 0)
            {
                const Finding& f = b.findings[static_cast<size_t>(fi)];
                const bool lower = issueDirection(issue.id) > 0;
                const int band = measuredBand(b, f);
                const juce::String who = band >= 0 ? carriedBy(b, line, kBandHz[band], lower) : juce::String();
                const juce::String own = toneAdvice(b, f, lower, false, who);
                if (own.isNotEmpty())
                    line.mixFix = own;
            }
            // The amount asked of the mix is its distance to the range the
            // line prints: the region's where its figures stand on the line,
            // else the line's own figure's.
            float distanceOut = 0.0f;
            if (regionShown)
                line.mixFix = withAmount(line.mixFix, std::max(tone.high ? mixLevel - edges[4] : edges[0] - mixLevel, 0.0f));
            else if (mixDistance(b, line, distanceOut))
                line.mixFix = withAmount(line.mixFix, distanceOut);
            // A strong issue leaves part for the mix, unless the line's own
            // measurement shows the master within the typical range (a ring's:
            // the whole track's check finds it under the 7 dB a ring starts at).
            const int fi2 = line.findingIndex;
            const float ringAfter = fi2 >= 0 && fi2 < static_cast<int>(b.ringAfter.size())
                                        ? b.ringAfter[static_cast<size_t>(fi2)]
                                        : std::numeric_limits<float>::quiet_NaN();
            const bool shownInside = masterInside(line)
                                     || (!std::isnan(ringAfter) && (ringAfter < 0.0f || asShown(ringAfter, "dB") <= kRingRangeHiDb));
            if (line.state == GuideState::fixed && issue.severity >= 2 && !shownInside)
                line.state = GuideState::partly;
            // On a line the master fixed, the issue's advice is how to fix it
            // at the source instead, not something still to do.
            if (line.state == GuideState::fixed && shownInside && line.mixFix.isNotEmpty())
                line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(line.mixFix);
            if (line.found.isEmpty())
                line.found = issue.evidence;
            // A loss in mono over its limit on the mix that the checked
            // master took inside it: the line that took it still names its
            // figure, on the mix and on the master.
            else if (issue.id == IssueId::monoLoss && !monoLost && master != nullptr && b.analysis != nullptr
                     && b.analysis->monoLoss > monoLossLimit(stats) && !line.found.contains(issue.evidence))
                line.found += " Loses level in mono: " + issue.evidence.trimEnd().trimCharactersAtEnd(".")
                              + "; the master loses " + guideNumber(master->monoLoss, "LU") + " (its limit "
                              + guideNumber(monoLossLimit(stats), "LU") + ").";
            if (line.time < 0.0f)
                line.time = issue.time;
            continue;
        }

        GuideItem line;
        line.state = issue.severity > 0 ? GuideState::yourMix : GuideState::note;
        line.issueIndex = static_cast<int>(j);
        line.title = issue.title;
        line.where = hzRange(issue.hz, issue.hzHi);
        if (issue.time >= 0.0f)
        {
            const juce::String at = "at " + timeText(issue.time + b.in.settings.songStart);
            line.where = line.where.isEmpty() ? at : line.where + dot() + at;
        }
        line.found = issue.evidence;
        line.mixFix = issue.fix;
        line.hz = issue.hz;
        line.hzHi = issue.hzHi;
        line.time = issue.time;
        if (monoLost && master != nullptr)
            monoLossFigures(b, issue, *master, stats, line);
        if (!line.hasValues && master != nullptr && b.analysis != nullptr)
            issueFigures(b, issue, *master, stats, line);
        if (regionFigures)
        {
            // The region on the mix and on the master against the genre's P10 to P90.
            line.hasRange = line.hasValues = true;
            line.rangeLo = edges[0];
            line.rangeHi = edges[4];
            line.mixValue = mixLevel;
            line.masterValue = masterLevel;
            line.high = tone.high;
            line.unit = "dB";
            line.compare = regionCompare(tone.region, mixLevel, masterLevel, edges);
            // The region's own figures decide, by the step as every line.
            const float edge = tone.high ? edges[4] : edges[0];
            const float toward = tone.high ? mixLevel - masterLevel : masterLevel - mixLevel;
            const float mixPast = std::max(tone.high ? mixLevel - edge : edge - mixLevel, 0.0f);
            if (line.state == GuideState::yourMix && !stillOut && toward >= std::min(0.5f, mixPast) - 1e-3f)
            {
                line.state = GuideState::fixed;
                line.did = "The master brought it inside the typical range.";
                line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(issue.fix);
            }
            regionCredit(b, tone, mixLevel, masterLevel, edges, line);
            // What is left for the mix is its distance to the range the line prints.
            if (line.state != GuideState::fixed)
                line.mixFix = withAmount(line.mixFix, mixPast);

        }
        b.lines.push_back(std::move(line));
    }
}

// The width line and the lines on what cancels in mono speak of one stereo
// image: while any of them is left on the master, a correlation nudged over
// 0 in the width's own bands fixes nothing the producer hears in mono, so
// the width is at most partly fixed and its line points to what is left.
void widthFollowsPhase(Build& b)
{
    juce::StringArray left;
    for (const auto& line : b.lines)
    {
        const bool phaseLine = (line.problemIndex >= 0 && line.problemIndex < static_cast<int>(b.mix.problems.size())
                                && regionOutOfPhase(b.mix.problems[static_cast<size_t>(line.problemIndex)]))
                               || (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size())
                                   && b.issues[static_cast<size_t>(line.issueIndex)].id == IssueId::monoLoss);
        if (phaseLine && line.findingIndex < 0 && line.state != GuideState::fixed && line.state != GuideState::note)
            left.addIfNotAlreadyThere("\"" + line.title + "\"");
    }
    if (left.isEmpty())
        return;
    for (size_t i = 0; i < b.findings.size(); ++i)
    {
        const int L = b.findingLine[i];
        if (b.findings[i].kind != Kind::width || L < 0)
            continue;
        GuideItem& width = b.lines[static_cast<size_t>(L)];
        if (width.state != GuideState::fixed)
            continue;
        width.state = GuideState::partly;
        width.compare += "; the track still cancels in mono: see " + left.joinIntoString(" and ") + ".";
    }
}

//==============================================================================
// What the held-back loudness line blames for the headroom, read once the
// guide is in order: only what still costs it in the master as it stands. A
// culprit whose line the master fixed costs nothing now, a culprit with no
// line of its own is not named, and a ring costs headroom only where its band
// carries the track's level (within 10 dB of its loudest third-octave band).
// Each one named is pointed to where its line stands, above or below.
bool costsHeadroom(const Build& b, const Issue& issue, const GuideItem& line)
{
    if (line.state == GuideState::fixed)
        return false;
    if (issue.id != IssueId::resonance || b.analysis == nullptr)
        return true;
    const auto bandAt = [](float hz) {
        return std::clamp(static_cast<int>(std::lround(3.0 * std::log2(std::max(hz, 1.0f) / 1000.0))) + 17, 0,
                          Analysis::kBands - 1);
    };
    const float* level = b.analysis->bandLevel;
    const float loudest = *std::max_element(level, level + Analysis::kBands);
    return level[bandAt(issue.hz)] >= loudest - 10.0f;
}

void headroomLine(Build& b)
{
    auto& lines = b.lines;
    const auto loud = std::find_if(lines.begin(), lines.end(), [&b](const GuideItem& l) {
        return l.issueIndex >= 0 && l.issueIndex < static_cast<int>(b.issues.size())
               && b.issues[static_cast<size_t>(l.issueIndex)].id == IssueId::loudnessHeldBack;
    });
    if (loud == lines.end() || b.analysis == nullptr)
        return;
    const auto L = static_cast<size_t>(loud - lines.begin());
    const auto lineOf = [&lines](size_t issue) {
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k].issueIndex == static_cast<int>(issue))
                return static_cast<int>(k);
        return -1;
    };
    // The issues as the master leaves them: a culprit that costs nothing now
    // counts as not judged.
    std::vector<Issue> left = b.issues;
    for (size_t j = 0; j < left.size(); ++j)
    {
        const int k = lineOf(j);
        if (left[j].id != IssueId::loudnessHeldBack
            && (k < 0 || !costsHeadroom(b, left[j], lines[static_cast<size_t>(k)])))
            left[j].skipped = true;
    }
    const std::vector<size_t> culprits = headroomCulprits(left);
    if (culprits.empty())
    {
        // Nothing the mix can take out: the line says what the measurements do.
        Plan landing;
        landing.heldBack = true;
        static const Insight none;
        restateLoudnessHeldBack(left, landing, *b.analysis, b.in.mixInsight != nullptr ? *b.in.mixInsight : none,
                                b.in.settings);
        for (const auto& i : left)
            if (i.id == IssueId::loudnessHeldBack)
                loud->mixFix = i.fix;
        // Where the master's own boosts add a dB or more to the loudest hit,
        // those come first: no fault of the mix is all of it.
        const float lift = masterHitLift(b);
        if (nearestTenth(lift) >= 1.0f && !hitLiftingBoosts(b.in).isEmpty()
            && loud->mixFix.startsWith("No single fault costs the headroom"))
            loud->mixFix = "The master's own boosts lift its loudest hits " + fixed(lift, 1)
                           + " dB into the limiter (what was found names them). In the mix, n"
                           + loud->mixFix.substring(1);
        return;
    }
    juce::StringArray named;
    bool allAbove = true, allBelow = true;
    std::vector<bool> above;
    for (size_t c : culprits)
    {
        above.push_back(static_cast<size_t>(lineOf(c)) < L);
        allAbove = allAbove && above.back();
        allBelow = allBelow && !above.back();
    }
    for (size_t n = 0; n < culprits.size(); ++n)
        named.add(lowerFirst(left[culprits[n]].title)
                  + (allAbove || allBelow ? juce::String() : above[n] ? " (above)" : " (below)"));
    // A ring its own line calls a possible note is not asked to be fixed
    // outright: the ear decides first, as on its line.
    juce::StringArray notes;
    for (size_t c : culprits)
        if (left[c].id == IssueId::resonance && mayBeNote(b, left[c].hz))
            notes.add(lowerFirst(left[c].title));
    const juce::String fixing = juce::String(culprits.size() == 1 ? "it" : "them") + " in the mix buys that loudness back";
    const juce::String leave = "it may be a note of the music (the bass or a drone); if it is, leave it, and the "
                               "loudness with it";
    loud->mixFix = "What costs the headroom: " + named.joinIntoString(" and ")
                   + (allAbove ? " (above)" : allBelow ? " (below)" : "") + ". "
                   + (notes.isEmpty()                               ? "Fixing " + fixing + "."
                      : notes.size() == static_cast<int>(culprits.size()) ? "Listen first: " + leave + "; if not, fixing "
                                                                                + fixing + "."
                                                                          : "Fixing " + fixing + "; listen to the "
                                                                                + notes.joinIntoString(" and the ")
                                                                                + " first: " + leave + ".");
}

//==============================================================================
// Counts, headline, passed checks and module status lines.

void countLines(const Build& b, Guide& g)
{
    int* c = g.counts;
    for (const auto& line : g.items)
    {
        switch (line.state)
        {
        case GuideState::fixed:
            ++c[GuideCount::found];
            ++c[GuideCount::fixed];
            break;
        case GuideState::partly:
            if (!b.isLoudnessLine(line))
            {
                ++c[GuideCount::found];
                ++c[GuideCount::partly];
            }
            break;
        case GuideState::yourMix:
            ++c[GuideCount::found];
            ++c[GuideCount::yourMix];
            break;
        case GuideState::available:
            if (!b.isGenreLine(line))
            {
                ++c[GuideCount::found];
                ++c[GuideCount::available];
            }
            break;
        case GuideState::fromMaster:
            // A line the loudness caused stands under STYLE AND LOUDNESS, not
            // under NEEDS YOU, where the headline sends the reader.
            if (!b.isLoudnessLine(line))
                ++c[GuideCount::fromMaster];
            break;
        case GuideState::style: ++c[GuideCount::style]; break;
        case GuideState::checking:
            if (!b.isLoudnessLine(line))
            {
                ++c[GuideCount::found];
                ++c[GuideCount::checking];
            }
            break;
        default: break;
        }
    }
}

juce::String headlineOf(const Build& b, const Guide& g)
{
    const int* c = g.counts;
    juce::String h;
    if (c[GuideCount::found] > 0)
    {
        juce::StringArray parts;
        if (c[GuideCount::fixed] > 0)
            parts.add("the master fixed " + juce::String(c[GuideCount::fixed]));
        if (c[GuideCount::partly] > 0)
            parts.add("improved " + juce::String(c[GuideCount::partly]));
        if (c[GuideCount::checking] > 0)
            parts.add(juce::String(c[GuideCount::checking]) + " being checked");
        if (c[GuideCount::yourMix] > 0)
            parts.add(juce::String(c[GuideCount::yourMix]) + (c[GuideCount::yourMix] == 1 ? " needs" : " need")
                      + " the mix");
        if (c[GuideCount::available] > 0)
            parts.add(juce::String(c[GuideCount::available]) + " more can be applied with one click");
        h = "Found " + juce::String(c[GuideCount::found]) + (c[GuideCount::found] == 1 ? " issue" : " issues")
            + " in the mix. " + upperFirst(parts.joinIntoString(", ")) + ".";
    }
    else
        h = "Nothing in this mix stands outside " + typicalWords(b) + ".";
    // A file cut off well below the top is the headline: what the master
    // makes of it stays cut.
    bool byRate = false;
    if (const float cutHz = unusableCut(b.analysis, byRate); cutHz > 0.0f)
        h = "Export the mix again before mastering: this file carries nothing above " + formatHz(cutHz)
            + (byRate ? " (its sample rate is under 44.1 kHz)" : "") + ", and a master made from it stays cut there. "
            + h;
    // Sent to the lines by the mark and the section they carry on the face
    // and in the report.
    if (c[GuideCount::fromMaster] > 0)
        h += " The master itself caused " + juce::String(c[GuideCount::fromMaster]) + ": see the "
             + kGuideStateNames[GuideState::fromMaster] + (c[GuideCount::fromMaster] == 1 ? " line" : " lines")
             + " under " + kGuideGroupNames[GuideGroup::needsYou] + ".";
    return h;
}

void fineList(const Build& b, juce::StringArray& fine)
{
    if (b.analysis == nullptr)
        return;
    auto anyFinding = [&b](Kind k) {
        return std::any_of(b.findings.begin(), b.findings.end(), [k](const Finding& f) { return isKind(f, k); });
    };
    auto anyProblem = [&b](std::initializer_list<int> kinds) {
        return std::any_of(b.mix.problems.begin(), b.mix.problems.end(), [kinds](const Problem& p) {
            return std::find(kinds.begin(), kinds.end(), p.kind) != kinds.end();
        });
    };

    const StandardRow& row = kStandards[clampGenre(b.in.settings.genre)];
    const Kind regionKind[6] = { Kind::loudness, Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top };
    for (int r = 0; r < 6; ++r)
    {
        if (r > 0 && anyFinding(regionKind[r]))
            continue;
        const float level = b.analysis->regionLevel[r];
        if (level >= row.region[r][0] && level <= row.region[r][4])
            fine.add(juce::String(kRegionNames[r]).toLowerCase() + " balance");
    }
    if (!anyFinding(Kind::ring))
        fine.add("no rings");
    if (!anyFinding(Kind::stereobass))
        fine.add("bass centred");
    if (!anyFinding(Kind::width) && !anyProblem({ ProblemKind::phase, ProblemKind::sideHeld }) && b.mix.valid)
        fine.add("stereo and phase");
    if (!anyProblem({ ProblemKind::kickBuried }) && b.mix.valid)
        fine.add("kick against bass");
    if (!anyProblem({ ProblemKind::harsh, ProblemKind::sharpHits }) && b.mix.valid)
        fine.add("no harsh moments");
    if (!anyProblem({ ProblemKind::mud, ProblemKind::bassBoom }) && b.mix.valid)
        fine.add("no muddy or booming passages");
}

void moduleLines(const Build& b, Guide& g)
{
    const GuideInput& in = b.in;
    const juce::String quote = "\"";
    const juce::String fixText =
        in.fixAuto ? "On: set by Lumentrace for " + quote + in.fixTitle + quote
                         + ", the problem over time it was surest it could ease. Undo it from its line or SCULPTOR's "
                           "PRESETS."
                   : "On: the fix for " + quote + in.fixTitle + quote + ", applied from its line.";
    const juce::String sculptorYours =
        "On: set by you (or a preset). Lumentrace keeps SCULPTOR as you set it and renders through it.";

    for (int k = 0; k < kNumModules; ++k)
    {
        GuideModule& m = g.modules[k];
        m.on = in.params != nullptr && in.params->on[k];
        juce::String line = in.moduleWhy != nullptr ? in.moduleWhy[k] : juce::String();

        if (b.analysis == nullptr)
        {
            if (k == 2 && m.on)
                line = in.fixApplied ? fixText : sculptorYours;
            else
                line = juce::String(m.on ? "On. " : "Off. ") + kModuleRule[k];
        }
        else if (k == 8)
            line = m.on ? "On: for a 16-bit export, dithered once here (leave your DAW's export dither off)."
                        : "Off: export 24-bit or 32-bit float. For a 16-bit file, switch it on (PRESETS > 16-bit WAV "
                          "on the DITHER page).";
        else if (k == 2)
        {
            if (m.on)
                line = in.fixApplied ? fixText : sculptorYours;
            else
            {
                const auto n = std::count_if(b.mix.problems.begin(), b.mix.problems.end(), [](const Problem& p) {
                    return p.canFix && p.kind != ProblemKind::genre;
                });
                line = n > 0 ? "Off: no problem over time was clear enough to apply without you; "
                                   + juce::String(static_cast<int>(n))
                                   + " can be applied with one click (AVAILABLE)."
                             : juce::String("Off: no problem over time needs it. It eases problems that come and go "
                                            "(mud in a breakdown, a harsh lead) that one EQ setting cannot.");
            }
        }
        else if (line.isEmpty())
            line = m.on ? "On." : "Off.";
        else
        {
            const bool saysOn = line.startsWith("On") || line.startsWith("Always on");
            if (saysOn && !m.on)
                line = "Off: switched off by you. Lumentrace had it on for this track.";
            else if (!saysOn && m.on)
            {
                const int colon = line.indexOf(": ");
                line = "On: switched on by you. Lumentrace had it off: "
                       + (colon >= 0 ? line.substring(colon + 2) : juce::String());
            }
        }
        if (k == 7 && m.on && landingOfAnotherChain(b))
            line = line.replace(" lands the master at ", " landed the master, before your change, at ");
        m.line = line;
    }
}

} // namespace

juce::String guideNumber(float x, const juce::String& unit)
{
    return valueText(x, unit);
}

bool problemInsideItsRange(const Problem& p)
{
    return insideOnMix(p);
}

bool masterProblemStands(const Problem& m, const ProblemReport& mix, const Insight* mixInsight)
{
    const auto mixHas = std::find_if(mix.problems.begin(), mix.problems.end(),
                                     [&m](const Problem& p) { return sameProblem(p, m); });
    if (mixHas != mix.problems.end() && !insideOnMix(*mixHas))
        return true;
    float mixValue = 0.0f;
    if (!(metricOk(m.metric) || regionOutOfPhase(m)) || mixInsight == nullptr
        || !problemFigure(m, *mixInsight, mixValue))
        return true;
    // No more than a step further out than the mix's: the mix sat at the
    // edge, and the master did not cause it.
    const float away = m.high ? m.measured - mixValue : mixValue - m.measured;
    return away >= stepOf(problemUnit(m)) - 1e-3f;
}

// The kick line's own cut of the bass, as the kick's check words it.
constexpr const char* kKickCutClause = ", or cut the bass 1-2 dB at ";

// One verdict on the low end: the kick line cuts the bass in its band only
// where no tonal line of the guide judges that band. Beside a line that asks
// a raise there, the cut would contradict it; beside one that asks a cut,
// that line's amount (from the range it prints) is the one amount given.
void oneLowEndVerdict(Build& b)
{
    for (auto& kickLine : b.lines)
    {
        if (kickLine.problemIndex < 0 || kickLine.problemIndex >= static_cast<int>(b.mix.problems.size())
            || kickLine.state == GuideState::fromMaster)
            continue;
        const Problem& kick = b.mix.problems[static_cast<size_t>(kickLine.problemIndex)];
        const int at = kickLine.mixFix.indexOf(kKickCutClause);
        if (kick.kind != ProblemKind::kickBuried || at < 0 || !(kick.loHz > 0.0f && kick.hiHz > kick.loHz))
            continue;
        const float band = std::sqrt(kick.loHz * kick.hiHz);
        const GuideItem* raise = nullptr;
        const GuideItem* cut = nullptr;
        for (const auto& line : b.lines)
        {
            if (&line == &kickLine || line.mixFix.isEmpty())
                continue;
            float lo = 0.0f, hi = 0.0f;
            if (line.findingIndex >= 0 && line.findingIndex < static_cast<int>(b.findings.size()))
            {
                const ToneRow* row = toneRowOf(b.findings[static_cast<size_t>(line.findingIndex)].kind);
                if (row != nullptr)
                {
                    lo = row->lowHz;
                    hi = row->highHz;
                }
            }
            else if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size()))
            {
                const Issue& issue = b.issues[static_cast<size_t>(line.issueIndex)];
                if (issue.id == IssueId::tooMuchSub || issue.id == IssueId::tooMuchBass
                    || issue.id == IssueId::thinLowEnd || issue.id == IssueId::lowMidBuildUp)
                {
                    lo = issue.hz;
                    hi = issue.hzHi;
                }
            }
            if (!(band >= lo && band <= hi))
                continue;
            const juce::String& fix = line.mixFix;
            if (fix.containsIgnoreCase("raise "))
                raise = raise != nullptr ? raise : &line;
            else if (fix.containsIgnoreCase("lower ") || fix.containsIgnoreCase("cut ")
                     || fix.containsIgnoreCase("high-pass "))
                cut = cut != nullptr ? cut : &line;
        }
        if (raise == nullptr && cut == nullptr)
            continue;
        const int end = kickLine.mixFix.indexOfChar(at + 1, '.');
        const juce::String rest = end >= 0 ? kickLine.mixFix.substring(end) : juce::String(".");
        const juce::String clause =
            raise != nullptr ? juce::String()
                             : ", or cut the bass at " + formatHz(band) + " by what the \"" + cut->title + "\" line asks";
        kickLine.mixFix = kickLine.mixFix.substring(0, at) + clause + rest;
    }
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

float firstNumber(const juce::String& s)
{
    return s.trimStart().getFloatValue();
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
        const int dB = fix.indexOf(" dB");
        const int dash = dB > 0 ? fix.substring(0, dB).lastIndexOfChar('-') : -1;
        if (dash > 0 && juce::CharacterFunctions::isDigit(fix[dash - 1]) && juce::CharacterFunctions::isDigit(fix[dash + 1]))
            r.amount = firstNumber(fix.substring(dash + 1, dB));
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
            if ((a.level || o.level) && !a.far && !o.far
                && (a.amount < o.amount - 0.05f || (std::abs(a.amount - o.amount) <= 0.05f && j < i))
                && line.mixFix.contains(" by about "))
            {
                // The larger move the other line asks takes this one with it.
                const int at = line.mixFix.indexOf(" by about ");
                const int end = line.mixFix.indexOf(at, " dB");
                if (end < 0)
                    break;
                line.mixFix = line.mixFix.substring(0, at).trimCharactersAtEnd(",") + ": the move the " + other
                              + " line asks there is the larger and takes this one with it"
                              + line.mixFix.substring(end + 3);
                break;
            }
        }
    }
}

// The low end's own advice where the kick is buried under the bass (or kick
// and bass play as one block): raise the kick, not the bass that buries it.
void kickFirst(Build& b)
{
    if (!mixHasKick(b) || !kickUnderBass(b))
        return;
    for (auto& line : b.lines)
        if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size())
            && b.issues[static_cast<size_t>(line.issueIndex)].id == IssueId::thinLowEnd)
            line.mixFix = line.mixFix.replace("Raise the kick or the bass", "Raise the kick")
                              .replace("raise the kick or the bass", "raise the kick");
}

// One move per region: two lines asking the mix for the same move (both a
// cut, or both a boost) on bands that overlap would be applied one on top of
// the other, and the region would get the sum. A broad move spreads about
// three quarters of an octave either side of the band it names, so lines
// whose bands lie within an octave and a half of each other, or whose region
// holds the other's band, ask one move: the line asking the most keeps its advice (a line still
// outside its range before one the master fixed) and names the others; they
// point to it instead of asking a second move of their own.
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
            asks.push_back({ i, dir, hz / kReach, f.kind == Kind::air ? 20000.0f : hz * kReach, amount,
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
    // Moves the same way whose reaches overlap ask one move, and so do the
    // moves those overlap in turn.
    int groups = 0;
    for (size_t a = 0; a < asks.size(); ++a)
    {
        if (asks[a].group >= 0)
            continue;
        asks[a].group = groups;
        for (bool grew = true; grew;)
        {
            grew = false;
            for (auto& x : asks)
                if (x.group < 0)
                    for (const auto& y : asks)
                        if (y.group == groups && y.dir == x.dir && x.lo < y.hi && y.lo < x.hi)
                        {
                            x.group = groups;
                            grew = true;
                            break;
                        }
        }
        ++groups;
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

Guide buildGuide(const GuideInput& in)
{
    static const std::vector<Finding> noF;
    static const std::vector<Issue> noI;
    static const ProblemReport noP;

    Guide g;
    const auto& findings = in.findings != nullptr ? *in.findings : noF;
    const auto& issues = in.issues != nullptr ? *in.issues : noI;
    const auto& mix = in.mixProblems != nullptr ? *in.mixProblems : noP;
    const auto& master = in.masterProblems != nullptr ? *in.masterProblems : noP;
    const Analysis* analysis = in.analysis != nullptr && in.analysis->valid ? in.analysis : nullptr;
    // A master report of the chain before a change is no measure of the
    // chain playing: the lines wait for its check.
    const bool hasMaster = master.valid && in.masterInsight != nullptr && in.masterInsight->valid && !in.masterPending;

    InForce chain = chainInForce(in, findings, analysis);
    Build b { in,
              chain.findings,
              issues,
              mix,
              master,
              analysis,
              hasMaster,
              kGenreNames[clampGenre(in.settings.genre)],
              std::vector<int>(chain.findings.size(), -1),
              std::vector<int>(mix.problems.size(), -1),
              {},
              -1,
              std::move(chain.applied),
              std::move(chain.ringAfter),
              std::move(chain.ringBefore),
              chain.offPlan,
              chain.rechecked,
              {} };
    b.ringLeast = std::move(chain.ringLeast);
    if (analysis != nullptr && std::find(b.applied.begin(), b.applied.end(), false) != b.applied.end())
    {
        Plan playing;
        playing.findings = b.findings;
        for (size_t i = 0; i < playing.findings.size(); ++i)
            if (!b.applied[i])
                playing.findings[i].applied = 0.0f;
        const Insight none;
        b.withoutOff = diagnose(*analysis, in.mixInsight != nullptr ? *in.mixInsight : none, in.settings, playing);
    }

    findingLines(b);
    followChain(b, findings);
    mixProblemLines(b);
    masterProblemLines(b);
    issueLines(b, g.notJudged);
    widthFollowsPhase(b);
    g.notJudged.addArray(mix.notes);
    adviceForWhatIsLeft(b);
    kickFirst(b);
    noHatsBothWays(b);
    oneLowEndVerdict(b);
    // A move past what the mix sets asks for its cause first, so it is no
    // move for another line to point to.
    questionFarAdvice(b);
    oneMovePerRegion(b);
    oneAmountPerRegion(b);
    bandLimitedLine(b);

    for (auto& line : b.lines)
        line.group = b.isLoudnessLine(line) ? GuideGroup::styleAndLoudness : groupOf(line.state);
    std::stable_sort(b.lines.begin(), b.lines.end(), [](const GuideItem& x, const GuideItem& y) {
        if (x.group != y.group)
            return x.group < y.group;
        return sortRank(x.state) < sortRank(y.state);
    });

    // A file to export again leads its section.
    bool byRate = false;
    if (unusableCut(analysis, byRate) > 0.0f)
    {
        const auto cut = std::find_if(b.lines.begin(), b.lines.end(), [](const GuideItem& l) {
            return l.title.startsWith(kCutTitle) && l.state == GuideState::yourMix;
        });
        if (cut != b.lines.end())
        {
            const auto first = std::find_if(b.lines.begin(), cut, [&cut](const GuideItem& l) { return l.group == cut->group; });
            std::rotate(first, cut, cut + 1);
        }
    }

    // Said once the lines stand where they are shown: it points above or below.
    headroomLine(b);
    g.items = std::move(b.lines);
    countLines(b, g);
    g.headline = headlineOf(b, g);
    fineList(b, g.fine);
    moduleLines(b, g);
    return g;
}

} // namespace lt
