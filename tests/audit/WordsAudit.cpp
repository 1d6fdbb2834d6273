#include "audit/WordsAudit.h"

#include "analysis/Insight.h"
#include "analysis/Verdicts.h"
#include "explain/Words.h"
#include "solver/TonePicture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <string>

namespace lt::audit
{

const RuleInfo kRules[kNumRules] = {
    { Rule::titleDirection, "title-direction",
      "A line's title says too much or too little as its FOUND figure stands above or below the median." },
    { Rule::moveDirection, "move-direction",
      "A move brings its measurement toward the typical range: a cut for a region above it, a boost for one "
      "below it, none for one inside it." },
    { Rule::fixedInside, "fixed-inside",
      "FIXED only when the master's figure lies inside the typical range as both are printed and has not moved "
      "away from it." },
    { Rule::partlyNearer, "partly-nearer",
      "PARTLY only when the master's figure is nearer the range than the mix's and still outside it (or the line "
      "says what is left over time)." },
    { Rule::adviceAgrees, "advice-agrees",
      "No advice for more on a FIXED line; \"nothing more to change\" only where the master sits inside the range." },
    { Rule::audibleStep, "audible-step", "No advice to change a level by less than the smallest audible step." },
    { Rule::amountInForce, "amount-in-force",
      "Every amount printed (a gain, a frequency, a Q, a depth, a width, a drive, the GAIN, AMOUNT) equals the "
      "parameter in force, and no move is quoted for a module that is off." },
    { Rule::oneFigure, "one-figure",
      "FOUND and the Mix figure of one quantity agree within 0.1, or the texts name the different spans they were "
      "measured on." },
    { Rule::bandOfAdvice, "band-of-advice", "A frequency named in advice lies in the line's band." },
    { Rule::elementFound, "element-found",
      "Advice names the kick, a lead or the bass only when the analysis found that element." },
    { Rule::fixedAndNeedsYou, "fixed-and-needs-you",
      "One thing is never FIXED on one line and under NEEDS YOU on another (nor both on one line)." },
    { Rule::pushesAnother, "pushes-another",
      "No EQ move pushes the figure of another line 0.5 dB or more further from its range, nor across it, by what "
      "it does to that figure's own bands." },
    { Rule::keptWithoutEffect, "kept-without-effect",
      "A move kept brings its own figure at least the smallest audible step nearer its range (or into it), or its "
      "line gives the figure without it, at least that step further out." },
    { Rule::statusStep, "status-step",
      "FIXED only when the master's figure moved into the range by the smallest audible step (or all the way from "
      "less than a step outside), PARTLY only for a step toward it, \"the master made it worse\" only for a step "
      "the wrong way; a figure inside its range is no problem to list, and words claim no change the figures do "
      "not show." },
    { Rule::adviceDistance, "advice-distance",
      "An amount the mix is asked to change is the mix's distance to a range the line prints." },
    { Rule::adviceInForce, "advice-in-force",
      "Advice names no module that is off and no move that is at 0." },
    { Rule::namedFigure, "named-figure",
      "Every figure a line prints says what it measures: a figure without a unit is named (a correlation)." },
    { Rule::oneMeasurement, "one-measurement",
      "Two lines of different titles never quote one measurement (the same band of the same spectrum)." },
    { Rule::insideShown, "inside-shown",
      "A line says the master \"still shows it\" or \"made it worse\" only where the master's figure it prints "
      "lies outside the range it prints (FOUND's, for a problem over time), as printed." },
    { Rule::worseUnderMix, "worse-under-mix",
      "A problem of the mix the master made worse stays the mix's to do, its line saying the master made it worse: "
      "never FIXED or PARTLY, and never under the master's own status (FROM MASTER), which is for problems the mix "
      "did not have." },
    { Rule::adviceLeft, "advice-left",
      "A PARTLY or YOUR MIX line whose master figure lies outside the range it prints says what to do in the mix, "
      "or why there is nothing to do." },
    { Rule::adviceBand, "advice-band",
      "A tonal line's advice names a band its FOUND measured (\"around 630 Hz\", or a span it quotes over time), "
      "not another." },
    // The words of the figures and of the loudness.
    { Rule::onePunctuation, "one-punctuation",
      "Sentences and clauses joined into one text end with one punctuation mark (no \".;\", \"..\", \":.\")." },
    { Rule::measureNamed, "measure-named",
      "Figures a note or a with-and-without text prints say what they measure, not just \"Measured\" or \"the "
      "measurement\"." },
    { Rule::heldNotStyle, "held-not-style",
      "A master landing 0.5 LU or more under its target is held back, not a style choice: its line says by how much "
      "and why." },
    // Advice as sentences.
    { Rule::adviceSentence, "advice-sentence",
      "Every advice text (what to do in the mix, what a module could do) starts as a sentence, with a capital: no "
      "option list that lost its first option." },
    // Credit only for what a module can do.
    { Rule::creditActs, "credit-acts",
      "A change no module of the master can make is not FIXED or PARTLY (a squashed part, loud parts at different "
      "levels, the stereo of a region with no stereo move), and no lift of a band is credited to the LIMITER nor a "
      "band's change to its GAIN." },
    // Texts read without the screen.
    { Rule::readsWithoutScreen, "reads-without-screen",
      "A written text reads without the screen: no on-screen wording (\"open this line\") and no region by the "
      "panel's short name (\"in MID\", \"LOW MID +8.2 dB\"), which reads as the mid channel of mid/side." },
    // One region, one verdict.
    { Rule::oneAmountPerRegion, "one-amount-per-region",
      "Two lines still open never ask the mix to move one band the same way by amounts more than the smallest "
      "audible step apart: the region has one verdict and one amount to act on." },
    // One move per region.
    { Rule::oneMovePerRegion, "one-move-per-region",
      "Two tonal lines never ask the mix for the same move (both a cut, or both a boost) by an amount on bands one "
      "broad move covers (closer than an octave and a half, or one inside the other's region): applied one after "
      "the other they stack." },
    // Advice that follows its own finding.
    { Rule::adviceFollowsFound, "advice-follows-found",
      "Advice names what the line's own FOUND measured carrying the region (not the hats where the rise is in the "
      "side or the centre, not the pads or a lead where it comes with the hits), and raises no bass where the mix's "
      "kick is buried under it or plays as one block with it." },
    // Style moves judged with the tone.
    { Rule::stylePushesAnother, "style-pushes-another",
      "No style move (the low-end glue, the saturation's colour) pushes the figure of another line 0.5 dB or more "
      "further from its range, nor across it, by what its module measurably did to that figure's bands on the "
      "loudest part." },
    // Credit by measurement.
    { Rule::creditMeasured, "credit-measured",
      "A module named as working against a buried kick, or as where it most likely came from, is one whose "
      "switching off the check measured giving the kick's hits back against the bass by the smallest audible step." },
    // Advice a producer can act on.
    { Rule::mixMoveSize, "mix-move-size",
      "No level change asked of one band of the mix is larger than a mix move sets (6 dB): past that, the line "
      "states the distance and asks for the cause." },
    { Rule::noLongerFlags, "no-longer-flags",
      "A line says the master's check no longer flags a problem only where the master's figure lies inside the range "
      "it prints, or goes on (\"but\", \"though\") to say what still holds." },
    // No move of the master leaves a line worse, and every line's words match its own figures.
    { Rule::madeWorse, "made-worse",
      "No line's master figure ends 0.5 dB (a correlation 0.05) or more further from the range it prints than the "
      "mix's figure, nor across it, as printed, unless its words name that as the price of the target: the "
      "LIMITER's GAIN, and the loudness it bought." },
    { Rule::signWord, "sign-word",
      "A comparison word agrees with the sign of the figure it describes: \"under\" or \"below\" for a figure "
      "under 0, \"over\" or \"above\" for one over it." },
    { Rule::statusActs, "status-acts",
      "FIXED and PARTLY only where a module in force acts on the line: DID names what did it, a module it names is "
      "on, a stereo figure has a stereo move in force, and \"nothing aimed at it\" moved it by a step a listener "
      "hears." },
    { Rule::adviceParty, "advice-party",
      "A line the master caused (FROM MASTER) advises the master, not the mix; \"undo the last change\" only where "
      "a change was made by hand." },
    { Rule::noteFigure, "note-figure",
      "A note quotes its finding's figures as the finding's guide line prints them, or names the span they were "
      "measured on." },
    { Rule::bandCarried, "band-carried",
      "A reason, a finding or advice names no band the file does not carry (a band over the top the analysis finds "
      "it carries)." },
};

namespace
{

// ----------------------------------------------------------------------------
// Text helpers.

// The text as the patterns read it: a typographic minus as "-", narrow and
// no-break spaces as plain ones.
std::string str(const juce::String& s)
{
    return s.replace(juce::String::fromUTF8("\xE2\x88\x92"), "-")
        .replace(juce::String::fromUTF8("\xE2\x80\x89"), " ")
        .replace(juce::String::fromUTF8("\xE2\x80\xAF"), " ")
        .replace(juce::String::fromUTF8("\xC2\xA0"), " ")
        .toStdString();
}

juce::String jstr(const std::string& s)
{
    return juce::String::fromUTF8(s.c_str());
}

float num(const std::string& s)
{
    try
    {
        return std::stof(s);
    }
    catch (...)
    {
        return 0.0f;
    }
}

// Every match of a pattern (case-insensitive) in a text.
std::vector<std::smatch> matches(const std::string& text, const std::regex& re)
{
    std::vector<std::smatch> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(*it);
    return out;
}

std::regex rx(const char* pattern)
{
    return std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
}

juce::String shortText(const juce::String& s, int n = 60)
{
    return s.length() <= n ? s : s.substring(0, n - 3) + "...";
}

juce::String one(float x)
{
    return juce::String(x, 2);
}

float distance(float x, float lo, float hi)
{
    return x > hi ? x - hi : (x < lo ? lo - x : 0.0f);
}

bool isTone(Kind k)
{
    return k == Kind::low || k == Kind::lowmid || k == Kind::mid || k == Kind::presence || k == Kind::top;
}

bool noMove(const Finding& f)
{
    return f.dropped || std::abs(f.applied) < 0.05f || f.did.startsWith("Left alone") || f.did.startsWith("No change")
           || f.did.startsWith("Too small");
}

// ----------------------------------------------------------------------------
// The records behind a guide line.

struct Line
{
    const GuideItem& item;
    int index;
    const Finding* finding = nullptr;
    const Problem* problem = nullptr;
    const Issue* issue = nullptr;

    juce::String name() const
    {
        return "guide: " + item.title + " (" + kGuideStateNames[std::clamp(item.state, 0, GuideState::count - 1)]
               + ")";
    }
};

std::vector<Line> linesOf(const Finished& f)
{
    std::vector<Line> out;
    const auto& items = f.guide.items;
    for (size_t i = 0; i < items.size(); ++i)
    {
        Line l { items[i], static_cast<int>(i) };
        const GuideItem& it = items[i];
        if (it.findingIndex >= 0 && it.findingIndex < static_cast<int>(f.findings.size()))
            l.finding = &f.findings[static_cast<size_t>(it.findingIndex)];
        // A master-only line carries no index into the mix's report.
        if (it.state != GuideState::fromMaster && it.problemIndex >= 0
            && it.problemIndex < static_cast<int>(f.mixProblems.problems.size()))
            l.problem = &f.mixProblems.problems[static_cast<size_t>(it.problemIndex)];
        if (it.issueIndex >= 0 && it.issueIndex < static_cast<int>(f.issues.size()))
            l.issue = &f.issues[static_cast<size_t>(it.issueIndex)];
        out.push_back(l);
    }
    return out;
}

struct Out
{
    std::vector<Violation> v;
    void add(Rule r, const juce::String& where, const juce::String& what) { v.push_back({ r, where, what }); }
};

// ----------------------------------------------------------------------------
// Title direction.

// +1 a title that says too much, -1 too little, 0 neither.
int titleSign(const juce::String& title)
{
    const juce::String t = title.toLowerCase();
    for (const char* w : { "too much", "muddy", "too forward", "too strong", "too bright", "build-up", "harsh" })
        if (t.contains(w))
            return 1;
    for (const char* w : { "thin", "weak", "dull" })
        if (t.contains(w))
            return -1;
    return 0;
}

void titleDirection(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    static const std::regex aboveBelow = rx(R"((\d+(?:\.\d+)?) dB (above|below) )");
    static const std::regex regionEvidence
        = rx(R"(^The [a-z ]+, [^:]+: ([+-]?\d+(?:\.\d+)?) dB against .*? typical ([+-]?\d+(?:\.\d+)?)(?: dB)? to ([+-]?\d+(?:\.\d+)?) dB)");
    for (const auto& l : lines)
    {
        const int sign = titleSign(l.item.title);
        if (sign == 0)
            continue;
        if (l.finding != nullptr && isTone(l.finding->kind))
        {
            const std::string found = str(l.item.found);
            std::smatch m;
            if (!std::regex_search(found, m, aboveBelow))
                continue;
            const bool above = juce::String(m[2].str()).equalsIgnoreCase("above");
            if ((sign > 0) != above)
                out.add(Rule::titleDirection, l.name(),
                        "titled " + juce::String(sign > 0 ? "too much" : "too little") + " while FOUND reads \""
                            + jstr(m[0].str()).trim() + "\"");
        }
        else if (l.finding == nullptr && l.problem == nullptr && l.issue != nullptr)
        {
            const std::string evidence = str(l.issue->evidence);
            std::smatch m;
            if (!std::regex_search(evidence, m, regionEvidence))
                continue;
            const float level = num(m[1].str()), p10 = num(m[2].str()), p90 = num(m[3].str());
            if ((sign > 0 && !(level > p90)) || (sign < 0 && !(level < p10)))
                out.add(Rule::titleDirection, l.name(),
                        "titled " + juce::String(sign > 0 ? "too much" : "too little") + " while FOUND puts it at "
                            + jstr(m[1].str()) + " dB against " + jstr(m[2].str()) + " to " + jstr(m[3].str())
                            + " dB");
        }
    }
}

// ----------------------------------------------------------------------------
// Move direction.

void moveDirection(const Finished& f, Out& out)
{
    for (const auto& fi : f.findings)
    {
        if (!isTone(fi.kind) || noMove(fi))
            continue;
        // The figure the reason quotes, which the move is made for; a
        // measurement of the loudest part beside it is labelled as such.
        const float m = fi.measured;
        const int need = m > fi.rangeHi ? -1 : (m < fi.rangeLo ? 1 : 0);
        const int move = fi.applied > 0.0f ? 1 : -1;
        if (need == move)
            continue;
        const juce::String what
            = juce::String(move > 0 ? "a boost" : "a cut") + " (" + one(fi.applied) + " dB) for a measurement at "
              + one(m) + " against " + one(fi.rangeLo) + " to " + one(fi.rangeHi)
              + (need == 0 ? ", already inside the range" : (need > 0 ? ", below the range" : ", above the range"));
        out.add(Rule::moveDirection, "finding: " + fi.title, what);
    }
}

// ----------------------------------------------------------------------------
// Status against figures.

// Kinds whose figure is better the lower it is (a ring's excess, side in the
// bass, the top's spikes, the subsonic share); the others are best at the
// middle of their range.
bool lowerIsBetter(Kind k)
{
    return k == Kind::ring || k == Kind::stereobass || k == Kind::harsh || k == Kind::subsonic;
}

// How far the master's figure moved away from where the line wants it; > 0 worse.
float movedAway(const Line& l)
{
    const GuideItem& it = l.item;
    if (l.finding != nullptr)
    {
        if (lowerIsBetter(l.finding->kind))
            return it.masterValue - it.mixValue;
        const float centre = 0.5f * (it.rangeLo + it.rangeHi);
        return std::abs(it.masterValue - centre) - std::abs(it.mixValue - centre);
    }
    return it.high ? it.masterValue - it.mixValue : it.mixValue - it.masterValue;
}

// A figure's distance from the line's range on the side the line is about
// (a finding's both ways, or its high side for a figure better the lower).
float outsideOf(const Line& l, float x)
{
    const GuideItem& it = l.item;
    if (l.finding != nullptr)
        return lowerIsBetter(l.finding->kind) ? std::max(x - it.rangeHi, 0.0f) : distance(x, it.rangeLo, it.rangeHi);
    return it.high ? std::max(x - it.rangeHi, 0.0f) : std::max(it.rangeLo - x, 0.0f);
}

// The master's distance from the range on the side the line is about.
float masterOutside(const Line& l)
{
    return outsideOf(l, l.item.masterValue);
}

float mixOutside(const Line& l)
{
    return outsideOf(l, l.item.mixValue);
}

// A figure as a line prints it: to a tenth, a correlation (no unit) to a hundredth.
float printed(float x, const juce::String& unit)
{
    const double scale = unit.isEmpty() ? 100.0 : 10.0;
    return static_cast<float>(std::round(static_cast<double>(x) * scale) / scale);
}

// The master's distance from the range as the line prints both: a master
// printed at -1.7 dB beside a range printed from -1.5 dB is outside it.
float printedOutside(const Line& l)
{
    const GuideItem& it = l.item;
    const float x = printed(it.masterValue, it.unit), lo = printed(it.rangeLo, it.unit),
                hi = printed(it.rangeHi, it.unit);
    if (l.finding != nullptr)
        return lowerIsBetter(l.finding->kind) ? std::max(x - hi, 0.0f) : distance(x, lo, hi);
    return it.high ? std::max(x - hi, 0.0f) : std::max(lo - x, 0.0f);
}

bool measuredLine(const Line& l)
{
    const GuideItem& it = l.item;
    if (!(it.hasRange && it.hasValues && it.rangeLo < it.rangeHi))
        return false;
    // The loudness line's range is where released tracks sit, its status the target's.
    return !(l.finding != nullptr && l.finding->kind == Kind::loudness);
}

juce::String figures(const GuideItem& it)
{
    return "mix " + one(it.mixValue) + " -> master " + one(it.masterValue) + " against " + one(it.rangeLo) + " to "
           + one(it.rangeHi) + " " + it.unit;
}

// The tonal region a region check of the diagnosis judges, and whether too
// much of it is the fault (false: too little); false for the other checks.
bool regionOfIssue(IssueId id, int& region, bool& high)
{
    high = id != IssueId::weakMid && id != IssueId::dull;
    switch (id)
    {
        case IssueId::tooMuchSub: region = 0; return true;
        case IssueId::tooMuchBass: region = 1; return true;
        case IssueId::lowMidBuildUp: region = 2; return true;
        case IssueId::weakMid: region = 3; return true;
        case IssueId::harsh: region = 4; return true;
        case IssueId::dull:
        case IssueId::tooBright: region = 5; return true;
        default: return false;
    }
}

// A region check of the diagnosis joined to the line and still past the
// genre's P10 or P90 on the verified master, read from the two analyses.
bool regionStillOut(const Finished& f, const Line& l, juce::String& figuresOut)
{
    if (l.issue == nullptr || !f.verified || !f.verify.analysis.valid)
        return false;
    int region = -1;
    bool high = true;
    if (!regionOfIssue(l.issue->id, region, high))
        return false;
    const float* edges = kStandards[clampGenre(f.settings.genre)].region[region];
    const float m = f.verify.analysis.regionLevel[region];
    figuresOut = "the region at " + one(m) + " dB on the master against " + one(edges[0]) + " to " + one(edges[4])
                 + " dB";
    // Past as printed: a figure that reads as the edge is not past it, one
    // that reads past it is (the guide and its reader go by the same digits).
    return pastAsShown(m, high ? edges[4] : edges[0], high);
}

void statusRules(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (!measuredLine(l))
            continue;
        const float outside = masterOutside(l);
        juce::String region;
        const bool regionOut = regionStillOut(f, l, region);
        if (it.state == GuideState::fixed)
        {
            if (printedOutside(l) > 0.0f)
                out.add(Rule::fixedInside, l.name(), "FIXED with the master outside the range: " + figures(it));
            else if (movedAway(l) > 0.1f)
                out.add(Rule::fixedInside, l.name(), "FIXED with the master's figure moved away: " + figures(it));
            else if (regionOut)
                out.add(Rule::fixedInside, l.name(), "FIXED with its region check still outside: " + region);
        }
        else if (it.state == GuideState::partly)
        {
            // What a problem joined to the line says is left over time.
            const bool overTime = it.problemIndex >= 0 && it.compare.contains("still shows it");
            // A width line is PARTLY while a line on what cancels in mono is left.
            const bool monoLeft = it.compare.contains("; the track still cancels in mono: see ");
            if (movedAway(l) > 0.1f && (l.finding != nullptr || !overTime || mixOutside(l) > 0.0f))
                out.add(Rule::partlyNearer, l.name(), "PARTLY with the master's figure moved away: " + figures(it));
            // A line whose own figure is inside is PARTLY for a region check
            // joined to it that the master leaves outside.
            else if (l.finding != nullptr && printedOutside(l) <= 0.0f && !overTime && !regionOut && !monoLeft)
                out.add(Rule::partlyNearer, l.name(), "PARTLY with the master inside the range: " + figures(it));
            else if (l.finding != nullptr && outside >= mixOutside(l) && printedOutside(l) > 0.0f)
                out.add(Rule::partlyNearer, l.name(), "PARTLY with the master no nearer the range: " + figures(it));
        }
    }
}

// Advice that asks for more of a change, and advice that says none is needed.
bool asksMore(const juce::String& text)
{
    static const std::regex more = rx(R"(\bmore\b)");
    static const std::regex notAsking = rx(R"(\b(nothing|no) more\b|\bmore than\b)");
    const std::string s = std::regex_replace(str(text), notAsking, "");
    return std::regex_search(s, more);
}

bool saysNothingMore(const juce::String& text)
{
    return text.containsIgnoreCase("nothing more to change") || text.containsIgnoreCase("as much as this needs");
}

void adviceAgrees(const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (it.state == GuideState::fixed && asksMore(it.mixFix))
            out.add(Rule::adviceAgrees, l.name(), "FIXED, and the mix is asked for more: \"" + shortText(it.mixFix, 90) + "\"");
        if (saysNothingMore(it.mixFix) && measuredLine(l) && printedOutside(l) > 0.0f)
            out.add(Rule::adviceAgrees, l.name(),
                    "says nothing more is needed with the master outside the range: " + figures(it));
    }
}

// Level changes asked of the mix: "by about 0.3 dB", "0.2 dB more", "a cut of 0.4 dB".
void audibleStep(const std::vector<Line>& lines, Out& out)
{
    static const std::regex asked
        = rx(R"((?:by about|by|cut of|boost of|dip of) (\d+(?:\.\d+)?) dB|(\d+(?:\.\d+)?) dB (?:more|less)\b)");
    for (const auto& l : lines)
        for (const juce::String* text : { &l.item.mixFix, &l.item.toDo })
        {
            const std::string s = str(*text);
            for (const auto& m : matches(s, asked))
            {
                const float x = num(m[1].matched ? m[1].str() : m[2].str());
                if (x < kAudibleStepDb - 1e-4f)
                    out.add(Rule::audibleStep, l.name(),
                            "asks for " + jstr(m[0].str()) + ", under the " + juce::String(kAudibleStepDb, 1)
                                + " dB step that can be heard");
            }
        }
}

// ----------------------------------------------------------------------------
// Amounts in force.

float hzOf(const std::string& number, const std::string& unit)
{
    return parseHz(jstr(number), jstr(unit));
}

bool sameHz(float printed, float inForce)
{
    return std::abs(printed - inForce) <= std::max(0.6f, 0.006f * std::abs(inForce));
}

bool sameTenth(float printed, float inForce)
{
    return std::abs(printed - inForce) <= 0.051f;
}

bool sameWhole(float printed, float inForce)
{
    return std::abs(printed - inForce) <= 0.51f;
}

struct AmountCheck
{
    const Finished& f;
    Out& out;
    juce::String where;

    void bad(const juce::String& what) { out.add(Rule::amountInForce, where, what); }

    void moduleOn(int m, const juce::String& fragment)
    {
        if (!f.params.on[m])
            bad("quotes \"" + fragment + "\" while " + juce::String(kModName[m]) + " is off");
    }

    void check(const juce::String& text)
    {
        const AllP& p = f.params;
        const std::string s = str(text);
        static const std::regex shelf = rx(R"((low|high) shelf ([+-]?\d+(?:\.\d+)?) dB at (\d+(?:\.\d+)?) (k?Hz))");
        static const std::regex bell
            = rx(R"(broad bell ([+-]?\d+(?:\.\d+)?) dB at (\d+(?:\.\d+)?) (k?Hz), Q (\d+(?:\.\d+)?))");
        static const std::regex lowPass = rx(R"(low-pass at (\d+(?:\.\d+)?) (k?Hz))");
        static const std::regex highPass = rx(R"(^high-pass at (\d+(?:\.\d+)?) (k?Hz)|[^a-z]high-pass at (\d+(?:\.\d+)?) (k?Hz))");
        static const std::regex cut
            = rx(R"(dynamic cut up to ([+-]?\d+(?:\.\d+)?) dB at (\d+(?:\.\d+)?) (k?Hz), Q (\d+(?:\.\d+)?))");
        static const std::regex mono = rx(R"(mono below (\d+(?:\.\d+)?) (k?Hz))");
        static const std::regex width = rx(R"(\bwidth ((?:mids|highs) \d+ %(?:, (?:mids|highs) \d+ %)?))");
        static const std::regex widthPart = rx(R"((mids|highs) (\d+) %)");
        static const std::regex lowBand
            = rx(R"(low band below (\d+(?:\.\d+)?) (k?Hz) at (\d+(?:\.\d+)?):1, (\d+) / (\d+) ms)");
        static const std::regex drive
            = rx(R"((tape|tube|transformer) at (\d+(?:\.\d+)?) dB drive(?:, level-matched)?(?:, (\d+) % parallel)?(?:, clean below (\d+(?:\.\d+)?) (k?Hz))?)");
        static const std::regex gain = rx(R"(\bGAIN ([+-]?\d+(?:\.\d+)?) dB)");
        static const std::regex ceiling
            = rx(R"((?:true peaks held at|into a|hold the) ([+-]?\d+(?:\.\d+)?) dBTP)");
        static const std::regex limiter
            = rx(R"(release (\d+) ms, adaptive (\d+) %, look-ahead (\d+(?:\.\d+)?) ms(?:, link (\d+) %)?)");

        for (const auto& m : matches(s, shelf))
        {
            const bool low = juce::String(m[1].str()).equalsIgnoreCase("low");
            const float g = low ? p.eq.ls_g : p.eq.hs_g, hz = low ? p.eq.ls_f : p.eq.hs_f;
            const juce::String frag = jstr(m[0].str());
            moduleOn(1, frag);
            if (!sameTenth(num(m[2].str()), g) || !sameHz(hzOf(m[3].str(), m[4].str()), hz))
                bad("\"" + frag + "\" while the " + (low ? "low" : "high") + " shelf is " + one(g) + " dB at "
                    + one(hz) + " Hz");
        }
        for (const auto& m : matches(s, bell))
        {
            const float hzPrinted = hzOf(m[2].str(), m[3].str());
            // The three bells work in separate regions: the low mids (to 630 Hz),
            // the mids (800 Hz to 2.5 kHz) and the presence (from 3.15 kHz).
            const int b = hzPrinted < 700.0f ? 0 : (hzPrinted < 2800.0f ? 1 : 2);
            const juce::String frag = jstr(m[0].str());
            moduleOn(1, frag);
            if (!sameTenth(num(m[1].str()), p.eq.bg[b]) || !sameHz(hzPrinted, p.eq.bf[b])
                || !sameTenth(num(m[4].str()), p.eq.bq[b]))
                bad("\"" + frag + "\" while bell " + juce::String(b + 1) + " is " + one(p.eq.bg[b]) + " dB at "
                    + one(p.eq.bf[b]) + " Hz, Q " + one(p.eq.bq[b]));
        }
        for (const auto& m : matches(s, lowPass))
        {
            const juce::String frag = jstr(m[0].str());
            moduleOn(1, frag);
            if (!p.eq.lp_on || !sameHz(hzOf(m[1].str(), m[2].str()), p.eq.lp_f))
                bad("\"" + frag + "\" while the low-pass is " + (p.eq.lp_on ? "at " + one(p.eq.lp_f) + " Hz" : "off"));
        }
        for (const auto& m : matches(s, highPass))
        {
            const bool first = m[1].matched;
            const juce::String frag = jstr(m[0].str()).trim();
            moduleOn(1, frag);
            const float hz = first ? hzOf(m[1].str(), m[2].str()) : hzOf(m[3].str(), m[4].str());
            if (!p.eq.hp_on || !sameHz(hz, p.eq.hp_f))
                bad("\"" + frag + "\" while the high-pass is " + (p.eq.hp_on ? "at " + one(p.eq.hp_f) + " Hz" : "off"));
        }
        for (const auto& m : matches(s, cut))
        {
            const float hz = hzOf(m[2].str(), m[3].str());
            const juce::String frag = jstr(m[0].str());
            moduleOn(0, frag);
            int band = -1;
            for (int b = 0; b < 6; ++b)
                if (p.rp[b].on && sameHz(hz, p.rp[b].f) && (band < 0 || std::abs(p.rp[b].f - hz) < std::abs(p.rp[band].f - hz)))
                    band = b;
            if (band < 0)
                bad("\"" + frag + "\" while no Repair band is on at that frequency");
            else if (!sameTenth(num(m[1].str()), p.rp[band].d) || !sameTenth(num(m[4].str()), p.rp[band].q))
                bad("\"" + frag + "\" while Repair band " + juce::String(band + 1) + " is " + one(p.rp[band].d)
                    + " dB, Q " + one(p.rp[band].q));
        }
        for (const auto& m : matches(s, mono))
        {
            const juce::String frag = jstr(m[0].str());
            moduleOn(5, frag);
            if (!sameHz(hzOf(m[1].str(), m[2].str()), p.st.mono) || p.st.mono <= 20.5f)
                bad("\"" + frag + "\" while mono is below " + one(p.st.mono) + " Hz");
        }
        for (const auto& m : matches(s, width))
        {
            const juce::String frag = jstr(m[0].str());
            moduleOn(5, frag);
            const std::string parts = m[1].str();
            for (const auto& w : matches(parts, widthPart))
            {
                const bool mids = juce::String(w[1].str()).equalsIgnoreCase("mids");
                const float v = mids ? p.st.wm : p.st.wh;
                if (!sameWhole(num(w[2].str()), v))
                    bad("\"" + frag + "\" while the " + (mids ? "mids'" : "highs'") + " width is " + one(v) + " %");
            }
        }
        for (const auto& m : matches(s, lowBand))
        {
            const juce::String frag = jstr(m[0].str());
            moduleOn(3, frag);
            const MbBand& lo = p.mb.band[0];
            if (!sameHz(hzOf(m[1].str(), m[2].str()), p.mb.x1) || !sameTenth(num(m[3].str()), lo.rat)
                || !sameWhole(num(m[4].str()), lo.att) || !sameWhole(num(m[5].str()), lo.rel))
                bad("\"" + frag + "\" while the low band is below " + one(p.mb.x1) + " Hz at " + one(lo.rat) + ":1, "
                    + one(lo.att) + " / " + one(lo.rel) + " ms");
        }
        for (const auto& m : matches(s, drive))
        {
            const juce::String frag = jstr(m[0].str());
            moduleOn(4, frag);
            static constexpr const char* kTypes[3] = { "tape", "tube", "transformer" };
            const int type = juce::String(m[1].str()).equalsIgnoreCase("tape") ? 0
                             : juce::String(m[1].str()).equalsIgnoreCase("tube") ? 1
                                                                                  : 2;
            bool ok = type == p.sa.type && sameTenth(num(m[2].str()), p.sa.drive);
            if (m[3].matched)
                ok = ok && sameWhole(num(m[3].str()), p.sa.mix);
            if (m[4].matched)
                ok = ok && sameHz(hzOf(m[4].str(), m[5].str()), p.sa.x);
            if (!ok)
                bad("\"" + frag + "\" while the saturation is " + kTypes[std::clamp(p.sa.type, 0, 2)] + " at "
                    + one(p.sa.drive) + " dB drive, " + one(p.sa.mix) + " % mix, clean below " + one(p.sa.x) + " Hz");
        }
        for (const auto& m : matches(s, gain))
        {
            const juce::String frag = jstr(m[0].str());
            if (!sameTenth(num(m[1].str()), p.li.gain))
                bad("\"" + frag + "\" while the Limiter's GAIN is " + one(p.li.gain) + " dB");
        }
        for (const auto& m : matches(s, ceiling))
        {
            const juce::String frag = jstr(m[0].str());
            if (!sameTenth(num(m[1].str()), p.li.ceil))
                bad("\"" + frag + "\" while the Limiter's ceiling is " + one(p.li.ceil) + " dBTP");
        }
        for (const auto& m : matches(s, limiter))
        {
            const juce::String frag = jstr(m[0].str());
            bool ok = sameWhole(num(m[1].str()), p.li.rel) && sameWhole(num(m[2].str()), p.li.adapt)
                      && sameTenth(num(m[3].str()), p.li.look);
            ok = ok && (m[4].matched ? sameWhole(num(m[4].str()), p.li.link) : p.li.link >= 99.5f);
            if (!ok)
                bad("\"" + frag + "\" while the Limiter is at release " + one(p.li.rel) + " ms, adaptive "
                    + one(p.li.adapt) + " %, look-ahead " + one(p.li.look) + " ms, link " + one(p.li.link) + " %");
        }
    }
};

// The EQ gain a tone issue's "The master took X dB" quotes: the move toward
// the issue's fix, in force.
bool issueMove(const Finished& f, IssueId id, float& took)
{
    const EqP& eq = f.params.eq;
    switch (id)
    {
    case IssueId::tooMuchSub:
    case IssueId::tooMuchBass: took = std::max(-eq.ls_g, 0.0f); return true;
    case IssueId::lowMidBuildUp: took = std::max(-eq.bg[0], 0.0f); return true;
    case IssueId::weakMid: took = std::max(eq.bg[1], 0.0f); return true;
    case IssueId::harsh: took = std::max(-eq.bg[2], 0.0f); return true;
    case IssueId::dull: took = std::max(eq.hs_g, 0.0f); return true;
    case IssueId::tooBright: took = std::max(-eq.hs_g, 0.0f); return true;
    default: return false;
    }
}

void amountInForce(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        AmountCheck c { f, out, l.name() };
        c.check(l.item.did);
        if (l.issue != nullptr && l.item.mixFix == l.issue->fix)
        {
            static const std::regex took = rx(R"(The master took (\d+(?:\.\d+)?) dB)");
            std::smatch m;
            const std::string s = str(l.item.mixFix);
            float inForce = 0.0f;
            if (std::regex_search(s, m, took) && issueMove(f, l.issue->id, inForce)
                && !(f.params.on[1] && sameTenth(num(m[1].str()), inForce)))
                c.bad("\"" + jstr(m[0].str()) + "\" while the EQ's move toward it is " + one(f.params.on[1] ? inForce : 0.0f)
                      + " dB");
        }
        // The AMOUNT the line carries is the one in force.
        if (l.item.hasAmount && l.finding != nullptr)
        {
            const Finding& fi = *l.finding;
            const float a = fi.kind == Kind::ring ? f.settings.ringAmountOf(fi.slot) : f.settings.amountOf(fi.kind);
            if (std::abs(l.item.amount - a) > 0.005f)
                c.bad("AMOUNT " + juce::String(juce::roundToInt(l.item.amount * 100.0f)) + " % while "
                      + juce::String(juce::roundToInt(a * 100.0f)) + " % is in force");
        }
    }
    // The module lines as the guide shows them (a module switched off by hand
    // no longer quotes the plan's moves).
    for (int m = 0; m < kNumModules; ++m)
    {
        AmountCheck c { f, out, juce::String(kModName[m]) + " line" };
        c.check(f.guide.modules[m].line);
    }
    for (const auto& n : f.notes)
    {
        AmountCheck c { f, out, "note: " + shortText(n.text, 40) };
        c.check(n.text);
    }
}

// ----------------------------------------------------------------------------
// One figure for one quantity.

// The span a text says its figure was measured on: 1 the whole track, 2 the
// loud part the solver works on, 0 none named.
int spanNamed(const juce::String& text)
{
    const juce::String t = text.toLowerCase();
    for (const char* w : { "on the whole track", "over the whole track", "(whole track)", "whole-track" })
        if (t.contains(w))
            return 1;
    for (const char* w : { "on the loud part", "on the loudest part", "(loud part)", "(loudest part)", "in the excerpt",
                           "(excerpt)", "on the excerpt" })
        if (t.contains(w))
            return 2;
    return 0;
}

// Two figures named as measured on different spans: at least one of the two
// texts names its span, and they do not name the same one (a figure of the
// loudest part beside a reason that names none quotes the whole mix).
bool differentSpans(const juce::String& found, const juce::String& measured)
{
    const int a = spanNamed(found), b = spanNamed(measured);
    return (a != 0 || b != 0) && a != b;
}

// The FOUND figure of a finding's reason, signed as the Mix figure is; false
// when the reason quotes no figure of the quantity its line measures.
bool foundFigure(const Finding& fi, const juce::String& text, float& x, juce::String& quoted)
{
    const std::string s = str(text);
    std::smatch m;
    if (isTone(fi.kind))
    {
        static const std::regex re = rx(R"((\d+(?:\.\d+)?) dB (above|below) )");
        if (!std::regex_search(s, m, re))
            return false;
        x = num(m[1].str()) * (juce::String(m[2].str()).equalsIgnoreCase("above") ? 1.0f : -1.0f);
    }
    else
    {
        static const std::regex air = rx(R"((\d+(?:\.\d+)?) dB more energy above 16 kHz)");
        static const std::regex ring = rx(R"(Stands (\d+(?:\.\d+)?) dB above its surroundings)");
        static const std::regex harsh = rx(R"(spikes (\d+(?:\.\d+)?) dB)");
        static const std::regex sub = rx(R"(Energy under 28 Hz takes (\d+(?:\.\d+)?) dB)");
        static const std::regex side = rx(R"(Side ([+-]?\d+(?:\.\d+)?) dB against the mid)");
        static const std::regex loud = rx(R"(The mix plays at ([+-]?\d+(?:\.\d+)?) LUFS)");
        const std::regex* re = fi.kind == Kind::air          ? &air
                               : fi.kind == Kind::ring       ? &ring
                               : fi.kind == Kind::harsh      ? &harsh
                               : fi.kind == Kind::subsonic   ? &sub
                               : fi.kind == Kind::stereobass ? &side
                               : fi.kind == Kind::loudness   ? &loud
                                                             : nullptr;
        if (re == nullptr || !std::regex_search(s, m, *re))
            return false;
        x = num(m[1].str());
    }
    quoted = jstr(m[0].str()).trim();
    return true;
}

void oneFigure(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    static const std::regex mixRe = rx(R"(\bmix ([+-]?\d+(?:\.\d+)?) )");
    // A note's figures lead with their name, and the span when it is not
    // the reason's: "Peaks over the average level under 150 Hz on the
    // loudest part: 5.3 -> 4.2 dB".
    static const std::regex measuredRe = rx(
        R"([A-Za-z][A-Za-z' 0-9-]*?(?: (?:on|over) the [a-z ]+?)?: ([+-]?\d+(?:\.\d+)?) -> ([+-]?\d+(?:\.\d+)?))");
    for (const auto& l : lines)
    {
        if (l.finding == nullptr)
            continue;
        float x = 0.0f;
        juce::String quoted;
        if (!foundFigure(*l.finding, l.item.found, x, quoted))
            continue;
        const std::string cmp = str(l.item.compare);
        std::smatch m;
        if (!std::regex_search(cmp, m, mixRe))
            continue;
        const float y = num(m[1].str());
        if (std::abs(x - y) > 0.1f + 1e-4f && !differentSpans(l.item.found, l.item.compare))
            out.add(Rule::oneFigure, l.name(),
                    "FOUND \"" + quoted + "\" against \"Mix " + jstr(m[1].str()) + "\"");
    }
    // The notes print the reason and the measurement side by side too.
    for (const auto& n : f.notes)
    {
        const std::string s = str(n.text);
        std::smatch m;
        if (!std::regex_search(s, m, measuredRe))
            continue;
        for (const auto& fi : f.findings)
        {
            if (!n.text.startsWith(fi.title + ": "))
                continue;
            float x = 0.0f;
            juce::String quoted;
            if (!foundFigure(fi, n.text, x, quoted))
                break;
            const float y = num(m[1].str());
            if (std::abs(x - y) > 0.1f + 1e-4f && !differentSpans(fi.why, jstr(m[0].str())))
                out.add(Rule::oneFigure, "note: " + shortText(n.text, 40),
                        "\"" + quoted + "\" against \"" + jstr(m[0].str()) + "\"");
            break;
        }
    }
}

// ----------------------------------------------------------------------------
// Frequencies named in advice.

void bandOfAdvice(const std::vector<Line>& lines, Out& out)
{
    static const std::regex range
        = rx(R"((\d+(?:\.\d+)?)\s*(k?Hz)?\s*-\s*(\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    static const std::regex single = rx(R"((\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    // A third of an octave beyond either edge still names the band.
    const float slack = std::pow(2.0f, 1.0f / 3.0f);
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (!(it.hz > 0.0f))
            continue;
        const float lo = it.hz, hi = it.hzHi > 1.05f * it.hz ? it.hzHi : it.hz;
        for (const juce::String* text : { &it.mixFix, &it.toDo })
        {
            std::string s = str(*text);
            for (const auto& m : matches(s, range))
            {
                const std::string unitHi = m[4].str();
                const std::string unitLo = m[2].matched ? m[2].str() : unitHi;
                const float a = hzOf(m[1].str(), unitLo), b = hzOf(m[3].str(), unitHi);
                if (!(a > 0.0f && b > 0.0f))
                    continue;
                if (std::max(a, b) < lo / slack || std::min(a, b) > hi * slack)
                    out.add(Rule::bandOfAdvice, l.name(),
                            "advice names " + jstr(m[0].str()) + " on a line about " + one(lo) + " - " + one(hi) + " Hz");
            }
            s = std::regex_replace(s, range, " ");
            for (const auto& m : matches(s, single))
            {
                const float a = hzOf(m[1].str(), m[2].str());
                if (a > 0.0f && (a < lo / slack || a > hi * slack))
                    out.add(Rule::bandOfAdvice, l.name(),
                            "advice names " + jstr(m[0].str()) + " on a line about " + one(lo) + " - " + one(hi) + " Hz");
            }
        }
    }
}

// ----------------------------------------------------------------------------
// Elements named in advice.

void elementFound(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    const bool insight = f.mixInsight.valid;
    // The kick is found by the tempo's steady kick, or, where no steady beat
    // was found, by the kick hits the problem finder measures against the
    // bass in the loud parts. A steady beat whose hits carry nothing at
    // 40-100 Hz (150-350 Hz 20 dB or more over it) is a clap or a snare: no
    // kick, whatever the kick band's bumps read as.
    const bool bodiless = f.analysis.valid && f.analysis.kickValid && f.analysis.kickBoxiness > 20.0f;
    const bool kick = !bodiless
                      && ((f.analysis.valid && f.analysis.kickValid)
                          || (insight && f.mixInsight.measured[InsightMetric::kickOverBass]));
    const bool lead = insight && f.mixInsight.measured[InsightMetric::leadOverRest];
    const bool bass = (f.analysis.valid && f.analysis.lowPeakCount > 0)
                      || (insight
                          && (f.mixInsight.measured[InsightMetric::bassBoom]
                              || f.mixInsight.measured[InsightMetric::kickOverBass]));
    static const std::regex kickRe = rx(R"(\bkicks?\b)");
    static const std::regex leadRe = rx(R"(\bleads?\b(?! to))");
    static const std::regex bassRe = rx(R"(\bbass\b)");
    struct Element
    {
        const std::regex& re;
        bool found;
        const char* name;
    };
    const Element elements[] = { { kickRe, kick, "the kick" }, { leadRe, lead, "a lead" }, { bassRe, bass, "the bass" } };
    for (const auto& l : lines)
        for (const juce::String* text : { &l.item.mixFix, &l.item.toDo })
        {
            const std::string s = str(*text);
            for (const auto& e : elements)
                if (!e.found && std::regex_search(s, e.re))
                    out.add(Rule::elementFound, l.name(),
                            "advice names " + juce::String(e.name) + ", which the analysis did not find: \""
                                + shortText(*text, 90) + "\"");
        }
    // Advice FOUND gives along the way ("so does a little more space between
    // kick and bass"): a sentence that says what buys or helps, not one that
    // says the element is missing.
    static const std::regex advises = rx(R"(\b(?:so does|buys?|buy back|try|helps?)\b)");
    static const std::regex absent = rx(R"(\bno (?:steady )?kick\b|\bkick does not\b|\bnot (?:judged|measured)\b)");
    if (!kick)
        for (const auto& l : lines)
        {
            juce::StringArray sentences;
            sentences.addTokens(l.item.found, ".;", "");
            for (const auto& sentence : sentences)
            {
                const std::string s = str(sentence);
                if (std::regex_search(s, kickRe) && std::regex_search(s, advises) && !std::regex_search(s, absent))
                    out.add(Rule::elementFound, l.name(),
                            "FOUND's advice names the kick, which the analysis did not find: \""
                                + shortText(sentence.trim(), 90) + "\"");
            }
        }
}

// ----------------------------------------------------------------------------
// One thing FIXED and under NEEDS YOU.

std::set<juce::String> topicsOf(const Finished& f, const Line& l)
{
    std::set<juce::String> t;
    const auto kind = [&t](Kind k) { t.insert(juce::String("kind:") + kKindIds[static_cast<int>(k)]); };
    const auto problem = [&t](int k) { t.insert("problem:" + juce::String(k)); };
    if (l.finding != nullptr)
    {
        // A move that a master-only line blames is a cause, not the thing fixed.
        // Each ring is a thing of its own.
        if (l.item.state != GuideState::fromMaster)
        {
            if (l.finding->kind == Kind::ring)
                t.insert("ring:" + juce::String(juce::roundToInt(l.finding->hz)));
            else
                kind(l.finding->kind);
        }
        if (l.item.found.containsIgnoreCase("DC offset"))
            t.insert("dc");
    }
    if (l.problem != nullptr)
    {
        problem(l.problem->kind);
        if (l.problem->kind == ProblemKind::mud)
            kind(Kind::lowmid);
        if (l.problem->kind == ProblemKind::bassBoom)
            kind(Kind::low);
        if (l.problem->kind == ProblemKind::harsh)
            kind(Kind::presence);
    }
    if (l.item.state == GuideState::fromMaster && l.item.problemIndex < 0)
        t.insert("master:" + l.item.title);
    if (l.issue != nullptr)
    {
        switch (l.issue->id)
        {
        case IssueId::tooMuchSub:
        case IssueId::thinLowEnd:
        case IssueId::tooMuchBass: kind(Kind::low); break;
        case IssueId::lowMidBuildUp: kind(Kind::lowmid); break;
        case IssueId::weakMid: kind(Kind::mid); break;
        case IssueId::harsh: kind(Kind::presence); break;
        case IssueId::dull:
        case IssueId::tooBright: kind(Kind::top); break;
        case IssueId::resonance: t.insert("ring:" + juce::String(juce::roundToInt(l.issue->hz))); break;
        case IssueId::stereoBass: kind(Kind::stereobass); break;
        case IssueId::monoLoss:
            kind(Kind::width);
            problem(ProblemKind::phase);
            break;
        case IssueId::loudnessHeldBack: kind(Kind::loudness); break;
        case IssueId::muddyKick:
        case IssueId::kickBassBlock: problem(ProblemKind::kickBuried); break;
        case IssueId::dcOffset: t.insert("dc"); break;
        default: t.insert("issue:" + juce::String(static_cast<int>(l.issue->id))); break;
        }
    }
    return t;
}

// Two lines about one place: their bands overlap by a sixth of an octave or
// more (a single frequency is a semitone around it), or either has no band.
// A topic found at two places apart is two things.
bool samePlace(const GuideItem& a, const GuideItem& b)
{
    if (!(a.hz > 0.0f) || !(b.hz > 0.0f))
        return true;
    const auto lo = [](const GuideItem& x) { return x.hzHi > x.hz ? x.hz : x.hz / 1.0595f; };
    const auto hi = [](const GuideItem& x) { return x.hzHi > x.hz ? x.hzHi : x.hz * 1.0595f; };
    return std::log2(std::min(hi(a), hi(b)) / std::max(lo(a), lo(b))) >= 1.0f / 6.0f - 1e-4f;
}

void fixedAndNeedsYou(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    std::vector<std::set<juce::String>> topics;
    for (const auto& l : lines)
    {
        topics.push_back(topicsOf(f, l));
        if (l.item.state == GuideState::fixed && l.item.group == GuideGroup::needsYou)
            out.add(Rule::fixedAndNeedsYou, l.name(), "FIXED, and listed under NEEDS YOU");
    }
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].item.state != GuideState::fixed)
            continue;
        for (size_t j = 0; j < lines.size(); ++j)
        {
            if (i == j || lines[j].item.group != GuideGroup::needsYou || !samePlace(lines[i].item, lines[j].item))
                continue;
            for (const auto& t : topics[i])
                if (topics[j].count(t) > 0)
                {
                    out.add(Rule::fixedAndNeedsYou, lines[i].name(),
                            "FIXED, while \"" + lines[j].item.title + "\" about the same (" + t
                                + ") stands under NEEDS YOU");
                    break;
                }
        }
    }
}

// ----------------------------------------------------------------------------
// A move pushing another line's figure out.

// What one tonal row of the EQ in force does to each band (dB at the band
// centres), its four other rows and its cuts left out.
std::vector<float> rowEffect(const EqP& inForce, Kind k)
{
    std::vector<float> r(kNumBands);
    rowResponse(inForce, k, r.data());
    return r;
}

// The mean of an effect over the bands whose centres lie in [lo, hi].
float meanOver(const std::vector<float>& r, float lo, float hi)
{
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < kNumBands; ++i)
        if (kBandHz[i] >= lo && kBandHz[i] <= hi)
        {
            sum += r[static_cast<size_t>(i)];
            ++n;
        }
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

// A figure of a line, with its range and what a move does to it.
struct LineFigure
{
    juce::String what;
    float value = 0.0f;
    float lo = -std::numeric_limits<float>::infinity();
    float hi = std::numeric_limits<float>::infinity();
    std::function<float(const std::vector<float>&)> change;
    float own = 0.0f; // what the line's own move does to it (a row's figure)
};

// How far a change takes a figure out of its range: the growth of its
// distance, or its whole distance when it ends on another side than it began.
float pushedOut(const LineFigure& g, float delta)
{
    const auto side = [&g](float x) { return x > g.hi ? 1 : (x < g.lo ? -1 : 0); };
    const float x = g.value + delta;
    if (side(x) == 0)
        return 0.0f;
    if (side(x) != side(g.value))
        return distance(x, g.lo, g.hi);
    return distance(x, g.lo, g.hi) - distance(g.value, g.lo, g.hi);
}

// The figures a line stands on that a tonal move can push: a region check, the
// kick's box, a row's band (not that of the finding the move is made for),
// a band too loud at times.
std::vector<LineFigure> lineFigures(const Finished& f, const Line& l, const Finding& move)
{
    std::vector<LineFigure> out;
    const StandardRow& row = kStandards[clampGenre(f.settings.genre)];
    if (l.issue != nullptr)
    {
        // The figures as the issue's evidence prints them.
        static const std::regex regionEvidence = rx(
            R"(^(The [a-z ]+, [^:]+): ([+-]?\d+(?:\.\d+)?) dB against .*? typical ([+-]?\d+(?:\.\d+)?)(?: dB)? to ([+-]?\d+(?:\.\d+)?) dB)");
        static const std::regex thinEvidence
            = rx(R"(^The sub, [^:]+: ([+-]?\d+(?:\.\d+)?) dB and the bass, [^:]+: ([+-]?\d+(?:\.\d+)?) dB)");
        static const std::regex boxEvidence = rx(
            R"(sits at ([+-]?\d+(?:\.\d+)?) dB against the kick's own 40-100 Hz;.*? ([+-]?\d+(?:\.\d+)?) dB at most \(P90\))");
        const std::string evidence = str(l.issue->evidence);
        const auto region = [&](int r, float value, float lo, float hi) {
            LineFigure g;
            g.what = juce::String(kRegionNames[r]) + " region";
            g.value = value;
            g.lo = lo;
            g.hi = hi;
            g.change = [r](const std::vector<float>& e) {
                return meanOver(e, kBandHz[kRegionBands[r][0]], kBandHz[kRegionBands[r][1]]);
            };
            out.push_back(g);
        };
        std::smatch m;
        if (std::regex_search(evidence, m, regionEvidence))
        {
            for (int r = 0; r < 6; ++r)
                if (juce::String(m[1].str()).trim().equalsIgnoreCase(regionWords(r)))
                    region(r, num(m[2].str()), num(m[3].str()), num(m[4].str()));
        }
        else if (l.issue->id == IssueId::thinLowEnd && std::regex_search(evidence, m, thinEvidence))
        {
            region(0, num(m[1].str()), row.region[0][0], row.region[0][4]);
            region(1, num(m[2].str()), row.region[1][0], row.region[1][4]);
        }
        else if (l.issue->id == IssueId::muddyKick && std::regex_search(evidence, m, boxEvidence))
        {
            LineFigure g;
            g.what = "the kick's 150-350 Hz";
            g.value = num(m[1].str());
            g.hi = num(m[2].str());
            g.change = [](const std::vector<float>& e) {
                return meanOver(e, 150.0f, 350.0f) - meanOver(e, 40.0f, 100.0f);
            };
            out.push_back(g);
        }
    }
    if (l.finding != nullptr && l.finding != &move && isTone(l.finding->kind) && l.item.hasValues
        && l.item.hasRange)
    {
        // The band the reason names, smoothed with its neighbours as the row's figure is.
        static const std::regex around = rx(R"(around (\d+(?:\.\d+)?) (k?Hz))");
        std::smatch m;
        const std::string why = str(l.finding->why);
        if (std::regex_search(why, m, around))
        {
            const float hz = hzOf(m[1].str(), m[2].str());
            int b = 0;
            for (int i = 1; i < kNumBands; ++i)
                if (std::abs(std::log2(kBandHz[i] / hz)) < std::abs(std::log2(kBandHz[b] / hz)))
                    b = i;
            LineFigure g;
            g.what = l.item.title + " around " + jstr(m[1].str()) + " " + jstr(m[2].str());
            g.value = l.item.mixValue;
            g.lo = l.item.rangeLo;
            g.hi = l.item.rangeHi;
            g.change = [b](const std::vector<float>& e) {
                return 0.25f * e[static_cast<size_t>(std::max(b - 1, 0))] + 0.5f * e[static_cast<size_t>(b)]
                       + 0.25f * e[static_cast<size_t>(std::min(b + 1, kNumBands - 1))];
            };
            // Judged beside the row's own move, which may lift what another pushes down.
            if (!noMove(*l.finding) && f.params.on[1])
                g.own = g.change(rowEffect(f.params.eq, l.finding->kind));
            out.push_back(g);
        }
    }
    if (l.problem != nullptr && l.problem->high && l.problem->loHz > 0.0f
        && (l.problem->kind == ProblemKind::mud || l.problem->kind == ProblemKind::bassBoom
            || l.problem->kind == ProblemKind::harsh || l.problem->kind == ProblemKind::sharpHits))
    {
        // Too loud at times: any lift of its band makes it worse.
        LineFigure g;
        g.what = l.problem->title;
        g.value = 0.0f;
        g.hi = 0.0f;
        const float lo = l.problem->loHz, hi = l.problem->hiHz;
        g.change = [lo, hi](const std::vector<float>& e) { return meanOver(e, lo, hi); };
        out.push_back(g);
    }
    return out;
}

void pushesAnother(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    if (!f.params.on[1])
        return;
    for (size_t i = 0; i < f.findings.size(); ++i)
    {
        const Finding& move = f.findings[i];
        if (!isTone(move.kind) || noMove(move))
            continue;
        const std::vector<float> effect = rowEffect(f.params.eq, move.kind);
        for (const auto& l : lines)
        {
            for (const auto& g : lineFigures(f, l, move))
            {
                const float d = g.change(effect);
                if (pushedOut(g, g.own + d) - std::max(pushedOut(g, g.own), 0.0f) >= kAudibleStepDb)
                    out.add(Rule::pushesAnother, l.name(),
                            "EQ: " + move.did + " moves " + g.what + " by " + one(d) + " dB, from " + one(g.value)
                                + " against " + one(g.lo) + " to " + one(g.hi));
            }
        }
    }
}

// ----------------------------------------------------------------------------
// A move kept without effect.

bool judgedKind(Kind k)
{
    return isTone(k) || k == Kind::air || k == Kind::ring || k == Kind::stereobass;
}

// Nearer by the step, or into the range when it was less than that outside.
bool nearerByStep(float from, float to, float lo, float hi)
{
    // As printed, to a tenth of a dB.
    from = printed(from, "dB");
    to = printed(to, "dB");
    lo = printed(lo, "dB");
    hi = printed(hi, "dB");
    const float d0 = distance(from, lo, hi);
    return d0 > 0.0f && d0 - distance(to, lo, hi) >= std::min(kAudibleStepDb, d0) - 0.05f;
}

// A ring's excess and the moving bass's side are only ever too much: under
// their range counts as inside it.
float lowerBound(const Finding& f, float lo)
{
    return f.kind == Kind::ring || f.kind == Kind::stereobass ? -std::numeric_limits<float>::infinity() : lo;
}

void keptWithoutEffect(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    static const std::regex withWithout
        = rx(R"(([+-]?\d+(?:\.\d+)?)(?: dB)? with it, ([+-]?\d+(?:\.\d+)?)(?: dB)? without it)");
    for (const auto& l : lines)
    {
        if (l.finding == nullptr || l.item.state == GuideState::fromMaster)
            continue;
        const Finding& fi = *l.finding;
        const GuideItem& it = l.item;
        if (!judgedKind(fi.kind) || noMove(fi) || fi.mod < 0 || fi.mod >= kNumModules || !f.params.on[fi.mod]
            || !(it.hasRange && it.hasValues && it.rangeLo < it.rangeHi))
            continue;
        // A move its figure asked for: the whole mix's figure outside the
        // range, and the line's mix figure too.
        const float lo = lowerBound(fi, it.rangeLo);
        if (distance(fi.measured, lowerBound(fi, fi.rangeLo), fi.rangeHi) <= 0.0f
            || distance(it.mixValue, lo, it.rangeHi) <= 0.0f)
            continue;
        if (nearerByStep(it.mixValue, it.masterValue, lo, it.rangeHi))
            continue;
        std::smatch m;
        const std::string did = str(it.did);
        if (std::regex_search(did, m, withWithout)
            && nearerByStep(num(m[2].str()), num(m[1].str()), lowerBound(fi, fi.rangeLo), fi.rangeHi))
            continue;
        out.add(Rule::keptWithoutEffect, l.name(),
                "kept, " + figures(it) + ", and nothing says what it measured without the move");
    }
}

// ----------------------------------------------------------------------------
// Statuses from the figures.

// The smallest move a status may stand on, in the line's unit: the smallest
// audible level step for levels; a twentieth for a correlation (no unit).
float stepOf(const juce::String& unit)
{
    return unit.isEmpty() ? 0.05f : kAudibleStepDb;
}

// The figures a line prints and the range it is judged against; false for a
// line without both figures and a range (and for the loudness line, whose
// range is where released tracks sit and whose status is the target's).
struct Figures
{
    float mix = 0.0f, master = 0.0f, lo = 0.0f, hi = 0.0f;
    bool twoSided = true; // a finding's figure is judged against both edges
    bool high = true;     // otherwise: values above the range are the problem
    juce::String unit;

    float outside(float x) const
    {
        return twoSided ? distance(x, lo, hi) : (high ? std::max(x - hi, 0.0f) : std::max(lo - x, 0.0f));
    }
    // How far the master's figure moved away from the line's problem side; > 0 worse.
    float away() const
    {
        if (twoSided)
            return outside(master) - outside(mix);
        return high ? master - mix : mix - master;
    }
};

bool figuresOf(const Line& l, Figures& out)
{
    const GuideItem& it = l.item;
    if (!it.hasValues)
        return false;
    out.mix = it.mixValue;
    out.master = it.masterValue;
    out.unit = it.unit;
    if (l.finding != nullptr && it.state != GuideState::fromMaster)
    {
        const Finding& fi = *l.finding;
        if (fi.kind == Kind::loudness || !fi.hasBefore)
            return false;
        // A ring's line is drawn against its 0 to 7 dB; a line without a
        // drawn range (the rumble's) is judged against the finding's own.
        out.lo = it.hasRange || fi.kind == Kind::ring ? it.rangeLo : fi.rangeLo;
        out.hi = it.hasRange || fi.kind == Kind::ring ? it.rangeHi : fi.rangeHi;
        // Kinds whose figure is better the lower it is are judged on their high side.
        out.twoSided = !lowerIsBetter(fi.kind);
        out.high = true;
    }
    else
    {
        if (!it.hasRange)
            return false;
        out.lo = it.rangeLo;
        out.hi = it.rangeHi;
        out.twoSided = false;
        out.high = it.high;
    }
    return out.lo < out.hi;
}

juce::String figuresText(const Figures& x)
{
    return "mix " + one(x.mix) + " -> master " + one(x.master) + " against " + one(x.lo) + " to " + one(x.hi)
           + (x.unit.isNotEmpty() ? " " + x.unit : juce::String());
}

// The region a region check of the diagnosis joined to the line judges, on
// the mix and on the verified master, against the genre's P10 to P90 on the
// side it watches; false without both analyses or a region check.
bool regionFiguresOf(const Finished& f, const Line& l, Figures& out)
{
    if (l.issue == nullptr || !f.verified || !f.verify.analysis.valid || !f.analysis.valid)
        return false;
    int region = -1;
    bool high = true;
    if (!regionOfIssue(l.issue->id, region, high))
        return false;
    const float* edges = kStandards[clampGenre(f.settings.genre)].region[region];
    out.mix = f.analysis.regionLevel[region];
    out.master = f.verify.analysis.regionLevel[region];
    out.lo = edges[0];
    out.hi = edges[4];
    out.twoSided = false;
    out.high = high;
    out.unit = "dB";
    return true;
}

// A tenth of a dB: the figures print with one decimal.
constexpr float kPrinted = 0.05f;

void statusStep(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        // Words that claim a change: a low end held steadier has a lower crest.
        static const std::regex steadier = rx(R"(\b(?:held|holds? (?:them|kick and bass)) a little steadier)");
        // Judged as printed: "+4.0 dB -> +3.5 dB" is a step.
        if (std::regex_search(str(it.found + " " + it.did), steadier) && it.hasValues
            && printed(it.masterValue, "dB") > printed(it.mixValue, "dB") - kAudibleStepDb + 1e-3f)
            out.add(Rule::statusStep, l.name(),
                    "says the low end is held steadier while its figure went " + one(it.mixValue) + " -> "
                        + one(it.masterValue));
        Figures x;
        if (!figuresOf(l, x))
            continue;
        // Judged as printed, as the guide judges its statuses: "+3.0 dB ->
        // +2.5 dB" is a step toward a range printed to +1.5 dB.
        for (float* v : { &x.mix, &x.master, &x.lo, &x.hi })
            *v = printed(*v, x.unit);
        const float step = stepOf(x.unit);
        float mixOut = x.outside(x.mix);
        float toward = mixOut - x.outside(x.master);
        // A problem's line is judged as the finder judged the problem: by how
        // far its figure moved on its side, against the edge it was flagged
        // at (a problem flagged for its moments alone, its figure not past
        // the edge, needs no more than no move the wrong way).
        if (l.problem != nullptr && l.finding == nullptr)
        {
            const Problem& p = *l.problem;
            toward = p.high ? x.mix - x.master : x.master - x.mix;
            mixOut = std::max(p.high ? x.mix - p.edge : p.edge - x.mix, 0.0f);
        }
        // A FIXED line outside the range or moved away, and a PARTLY line no
        // nearer, are the status rules' own; this rule takes the moves toward
        // the range that are too small to stand on.
        const bool away = x.away() > 0.1f;
        if (it.state == GuideState::fixed && !away && x.outside(x.master) <= kPrinted)
        {
            if (l.problem != nullptr && l.finding == nullptr)
            {
                if (toward < std::min(step, mixOut) - kPrinted)
                    out.add(Rule::statusStep, l.name(),
                            "FIXED after its figure moved " + one(toward) + " past the edge it was flagged at, under the "
                            "step: " + figuresText(x));
            }
            else if (mixOut <= 0.0f)
                out.add(Rule::statusStep, l.name(), "FIXED while the mix's figure is inside its range: " + figuresText(x));
            else if (toward < std::min(step, mixOut) - kPrinted)
                out.add(Rule::statusStep, l.name(),
                        "FIXED after a move of " + one(toward) + " toward the range, under the step of "
                            + juce::String(step, 2) + ": " + figuresText(x));
        }
        else if (it.state == GuideState::partly)
        {
            Figures region;
            const bool regionMoved = regionFiguresOf(f, l, region)
                                     && region.outside(region.mix) - region.outside(region.master)
                                            >= stepOf(region.unit) - kPrinted;
            if (toward > 0.0f && toward < step - kPrinted && !regionMoved)
                out.add(Rule::statusStep, l.name(),
                        "PARTLY after a move of " + one(toward) + " toward the range, under the step of "
                            + juce::String(step, 2) + ": " + figuresText(x));
        }
        else if ((it.state == GuideState::yourMix || it.state == GuideState::available) && mixOut <= 0.0f
                 && x.outside(x.master) <= 0.0f && l.problem == nullptr)
            out.add(Rule::statusStep, l.name(),
                    "listed for the mix while its figures sit inside the range: " + figuresText(x));
        // "Made it worse" is judged on the figures of its own clause (a
        // problem joined to a finding's line prints its own after "over time").
        if (it.compare.containsIgnoreCase("made it worse"))
        {
            static const std::regex pair = rx(R"(\bmix ([+-]?\d+(?:\.\d+)?)[^;]*?master ([+-]?\d+(?:\.\d+)?))");
            std::string cmp = str(it.compare);
            cmp = cmp.substr(0, cmp.find("made it worse"));
            const auto pairs = matches(cmp, pair);
            float wrongWay = x.away();
            if (pairs.size() > 1)
            {
                const bool high = l.problem != nullptr ? l.problem->high : it.high;
                const float a = num(pairs.back()[1].str()), b = num(pairs.back()[2].str());
                wrongWay = high ? b - a : a - b;
            }
            if (wrongWay < step - kPrinted)
                out.add(Rule::statusStep, l.name(),
                        "\"the master made it worse\" for a move of " + one(wrongWay) + " the wrong way, under the step: "
                            + figuresText(x));
        }
    }
}

// ----------------------------------------------------------------------------
// Advice amounts against the printed distance.

void adviceDistance(const std::vector<Line>& lines, Out& out)
{
    static const std::regex byAbout = rx(R"(by about (\d+(?:\.\d+)?) dB)");
    for (const auto& l : lines)
    {
        Figures x;
        if (!figuresOf(l, x))
            continue;
        const std::string fix = str(l.item.mixFix);
        // An amount asked, or the distance stated where the line asks for the
        // cause instead: "The mix sits 15.6 dB under the typical range".
        static const std::regex sits = rx(R"(sits (\d+(?:\.\d+)?) dB (?:over|under|past) the typical range)");
        auto asked = matches(fix, byAbout);
        for (const auto& m : matches(fix, sits))
            asked.push_back(m);
        if (asked.empty())
            continue;
        // The distances the figure column prints: to the line's range, and
        // to a region's typical range its measurement quotes beside its own. A
        // narrower range quoted only in FOUND is not the one the line is
        // judged against, so no amount is measured to it.
        std::vector<float> printed { x.outside(x.mix) };
        static const std::regex region = rx(
            R"(whole track, the [a-z ]+, [^:]+: mix ([+-]?\d+(?:\.\d+)?) dB [^(;]*\(typical ([+-]?\d+(?:\.\d+)?)(?: dB)? to ([+-]?\d+(?:\.\d+)?) dB\))");
        const std::string cmp = str(l.item.compare);
        for (const auto& m : matches(cmp, region))
            printed.push_back(distance(num(m[1].str()), num(m[2].str()), num(m[3].str())));
        for (const auto& m : asked)
        {
            const float a = num(m[1].str());
            const bool agrees = std::any_of(printed.begin(), printed.end(),
                                            [a](float d) { return std::abs(a - d) <= 0.1f + 1e-4f; });
            if (!agrees)
                out.add(Rule::adviceDistance, l.name(),
                        "asks for " + jstr(m[0].str()) + " while the mix sits " + one(printed.front())
                            + " outside the range the line prints: " + figuresText(x));
        }
    }
}

// ----------------------------------------------------------------------------
// What a line tells the producer to do.

void adviceLeft(const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        Figures x;
        if ((it.state != GuideState::partly && it.state != GuideState::yourMix) || !figuresOf(l, x)
            || it.mixFix.trim().isNotEmpty())
            continue;
        if (printedOutside(l) > 0.0f)
            out.add(Rule::adviceLeft, l.name(),
                    "says nothing to do while the master sits " + one(x.outside(x.master))
                        + " outside the range it prints: " + figuresText(x));
    }
}

void adviceBand(const std::vector<Line>& lines, Out& out)
{
    static const std::regex around = rx(R"(around (\d+(?:\.\d+)?) (k?Hz))");
    static const std::regex range = rx(R"((\d+(?:\.\d+)?)\s*(k?Hz)?\s*-\s*(\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    static const std::regex edge = rx(R"((above|under|below) (\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    static const std::regex single = rx(R"((\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    // A sixth of an octave either way still names the band.
    const float slack = std::pow(2.0f, 1.0f / 6.0f);
    // The spans a text names: ranges, "above"/"below" edges and single frequencies (as a point).
    const auto spansOf = [&](std::string s) {
        std::vector<std::pair<float, float>> spans;
        for (const auto& r : matches(s, range))
        {
            const std::string unitHi = r[4].str();
            const float a = hzOf(r[1].str(), r[2].matched ? r[2].str() : unitHi), b = hzOf(r[3].str(), unitHi);
            if (a > 0.0f && b > 0.0f)
                spans.emplace_back(std::min(a, b), std::max(a, b));
        }
        s = std::regex_replace(s, range, " ");
        for (const auto& r : matches(s, edge))
        {
            const float a = hzOf(r[2].str(), r[3].str());
            if (a > 0.0f)
                spans.push_back(str(jstr(r[1].str()).toLowerCase()) == "above" ? std::make_pair(a, 20000.0f)
                                                                              : std::make_pair(20.0f, a));
        }
        s = std::regex_replace(s, edge, " ");
        for (const auto& r : matches(s, single))
            if (const float a = hzOf(r[1].str(), r[2].str()); a > 0.0f)
                spans.emplace_back(a, a);
        return spans;
    };
    for (const auto& l : lines)
    {
        // A line that prints its region's figures beside its own advises on
        // the region, whose edges its advice names.
        if (l.finding == nullptr || !isTone(l.finding->kind) || l.item.compare.contains("on the whole track, "))
            continue;
        const std::string found = str(l.item.found);
        std::smatch m;
        if (!std::regex_search(found, m, around))
            continue;
        // What the line measured and prints: its FOUND's band, and any span
        // its FOUND quotes over time.
        const auto printed = spansOf(found);
        for (const auto& [a, b] : spansOf(str(l.item.mixFix)))
        {
            const bool named = std::any_of(printed.begin(), printed.end(), [&](const std::pair<float, float>& p) {
                return a <= p.second * slack && b >= p.first / slack;
            });
            if (!named)
                out.add(Rule::adviceBand, l.name(),
                        "advice names " + (a == b ? one(a) : one(a) + " - " + one(b)) + " Hz on a line measured "
                            + jstr(m[0].str()));
        }
    }
}

// ----------------------------------------------------------------------------
// Advice about what is there.

void adviceInForce(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    const AllP& p = f.params;
    const EqP& eq = p.eq;
    struct Named
    {
        const char* pattern;
        bool there;
        const char* what;
    };
    const bool eqOn = p.on[1];
    const Named named[] = {
        { R"(EQ's low move)", eqOn && (eq.ls_g > 0.05f || (eq.bg[0] > 0.05f && eq.bf[0] < 700.0f)),
          "the EQ has no low boost in force" },
        { R"(EQ's presence or top move)", eqOn && (eq.bg[2] > 0.05f || eq.hs_g > 0.05f),
          "the EQ has no presence or top boost in force" },
        { R"(EQ's presence move)", eqOn && eq.bg[2] > 0.05f, "the EQ has no presence boost in force" },
        { R"(EQ's top move)", eqOn && eq.hs_g > 0.05f, "the EQ has no top boost in force" },
        { R"(saturation's drive)", p.on[4] && p.sa.drive > 0.05f, "the Saturation is off or at no drive" },
        { R"(saturation's TONE)", p.on[4] && p.sa.tone > 0.05f, "the Saturation is off or its TONE is not up" },
        { R"(low-end glue in MULTIBAND)", p.on[3] && p.mb.band[0].rat > 1.001f,
          "the Multiband holds no low-end glue" },
        { R"(STEREO's widths)", p.on[5] && (std::abs(p.st.wm - 100.0f) > 0.5f || std::abs(p.st.wh - 100.0f) > 0.5f),
          "the Stereo's widths are at 100 % or it is off" },
        { R"(switch HOLD QUALITY on)", !f.settings.holdQuality, "HOLD QUALITY is on already" },
    };
    for (const auto& l : lines)
    {
        const std::string s = str(l.item.mixFix);
        for (const auto& n : named)
            if (!n.there && std::regex_search(s, rx(n.pattern)))
                out.add(Rule::adviceInForce, l.name(),
                        "advice names \"" + juce::String(n.pattern) + "\" while " + n.what + ": \""
                            + shortText(l.item.mixFix, 90) + "\"");
    }
}

// ----------------------------------------------------------------------------
// Every figure named.

void namedFigure(const std::vector<Line>& lines, Out& out)
{
    // A figure after "mix" or "master" with no unit after it.
    static const std::regex bare = rx(R"(\b(?:mix|master) ([+-]?\d+(?:\.\d+)?)(?![\d.]| ?(?:dB|LU|LUFS|dBTP|dBFS|Hz|kHz|%)))");
    for (const auto& l : lines)
    {
        const std::string s = str(l.item.compare);
        if (l.item.compare.containsIgnoreCase("correlation"))
            continue;
        std::smatch m;
        if (std::regex_search(s, m, bare))
            out.add(Rule::namedFigure, l.name(),
                    "prints \"" + jstr(m[0].str()) + "\" without saying what it measures: \""
                        + shortText(l.item.compare, 90) + "\"");
    }
}

// ----------------------------------------------------------------------------
// One measurement under one title.

void oneMeasurement(const std::vector<Line>& lines, Out& out)
{
    // A tonal finding's reason quotes the deviation at one band ("around 160 Hz").
    static const std::regex around = rx(R"(dB (?:above|below) .*? around (\d+(?:\.\d+)?) (k?Hz))");
    std::map<int, const Line*> byBand; // band (Hz, whole) -> first line quoting it
    for (const auto& l : lines)
    {
        if (l.finding == nullptr || !isTone(l.finding->kind) || l.item.state == GuideState::fromMaster)
            continue;
        std::smatch m;
        const std::string found = str(l.item.found);
        if (!std::regex_search(found, m, around))
            continue;
        const int hz = juce::roundToInt(hzOf(m[1].str(), m[2].str()));
        const auto [it, fresh] = byBand.emplace(hz, &l);
        if (!fresh && it->second->finding->kind != l.finding->kind)
            out.add(Rule::oneMeasurement, l.name(),
                    "quotes the measurement around " + formatHz(static_cast<float>(hz)) + " that \""
                        + it->second->item.title + "\" quotes too");
    }
}

// ----------------------------------------------------------------------------
// A status and its words from the figures the line prints.

// Words that say the master still shows a problem or made it worse.
bool saysShown(const std::string& words)
{
    return words.find("still shows it") != std::string::npos || words.find("made it worse") != std::string::npos;
}

// A problem's line (or the part over time of a finding's line) that says the
// master still shows it, or made it worse, while the master's figure it
// prints sits inside the range it prints: the figure shows no problem there.
void insideShown(const std::vector<Line>& lines, Out& out)
{
    static const std::regex pair = rx(R"(\bmix ([+-]?\d+(?:\.\d+)?)[^;:]*?master ([+-]?\d+(?:\.\d+)?)[^;:]*[;:](.*))");
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        std::string cmp = str(it.compare);
        float lo = 0.0f, hi = 0.0f;
        bool high = true;
        if (l.finding == nullptr)
        {
            if (!(it.hasRange && it.hasValues && it.rangeLo < it.rangeHi))
                continue;
            lo = it.rangeLo;
            hi = it.rangeHi;
            high = it.high;
        }
        else
        {
            // A problem joined to a finding's line prints its own figures
            // after "over time", against the range its FOUND quotes.
            const auto at = cmp.find("over time: ");
            if (l.problem == nullptr || at == std::string::npos || !(l.problem->typicalLo < l.problem->typicalHi))
                continue;
            cmp = cmp.substr(at);
            lo = l.problem->typicalLo;
            hi = l.problem->typicalHi;
            high = l.problem->high;
        }
        std::smatch m;
        if (!std::regex_search(cmp, m, pair) || !saysShown(m[3].str()))
            continue;
        const float master = num(m[2].str());
        const juce::String unit = it.unit;
        const bool inside = high ? master <= printed(hi, unit) : master >= printed(lo, unit);
        if (inside)
            out.add(Rule::insideShown, l.name(),
                    "says \"" + jstr(m[3].str()).trim() + "\" with the master at " + one(master) + " inside "
                        + one(lo) + " to " + one(hi) + (unit.isNotEmpty() ? " " + unit : juce::String()));
    }
}

// A problem of the mix the master made worse (its line says so) filed as
// fixed or improved; a problem of the mix's own report filed as the master's
// (FROM MASTER), as if the mix had not had it.
void worseUnderMix(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (l.finding != nullptr)
            continue;
        if (it.state == GuideState::fromMaster)
        {
            if (it.problemIndex >= 0 && it.problemIndex < static_cast<int>(f.mixProblems.problems.size()))
                out.add(Rule::worseUnderMix, l.name(),
                        "a problem of the mix's own report filed as the master's: the master made it worse, it did "
                        "not cause it");
            continue;
        }
        if (l.problem == nullptr || !it.compare.contains("the master made it worse")
            || (it.state != GuideState::fixed && it.state != GuideState::partly))
            continue;
        out.add(Rule::worseUnderMix, l.name(), "says the master made it worse, filed as "
                                                   + juce::String(kGuideStateNames[std::clamp(it.state, 0, GuideState::count - 1)]));
    }
}

// The words of the figures and of the loudness.

// Two punctuation marks where parts were joined: ".;", ". .", ":.", ",,". An
// ellipsis ("...") is one mark.
void onePunctuation(const Finished& f, Out& out)
{
    static const std::regex twice = rx(R"([.;:,] *[.;:,])");
    auto check = [&out](const juce::String& where, const juce::String& text) {
        const std::string s = str(text.replace("...", juce::String::fromUTF8("\xE2\x80\xA6")));
        std::smatch m;
        if (std::regex_search(s, m, twice))
            out.add(Rule::onePunctuation, where,
                    "joins with \"" + jstr(m[0].str()) + "\": \"..."
                        + jstr(s.substr(static_cast<size_t>(std::max<std::ptrdiff_t>(m.position(0) - 40, 0)), 60))
                        + "...\"");
    };
    const Guide& g = f.guide;
    check("guide headline", g.headline);
    for (const auto& it : g.items)
    {
        const juce::String where = "guide: " + it.title;
        for (const juce::String* t : { &it.title, &it.found, &it.did, &it.compare, &it.mixFix, &it.toDo, &it.why })
            check(where, *t);
    }
    for (const auto& n : f.notes)
        check("note: " + shortText(n.text, 40), n.text);
    for (int m = 0; m < kNumModules; ++m)
        check(juce::String(kModName[m]) + " explanation", f.moduleWhy[m]);
    for (const auto& i : f.issues)
    {
        check("issue: " + i.title, i.evidence);
        check("issue: " + i.title, i.fix);
    }
}

// "Measured 17.5 -> 15.2 dB", "the measurement went ...": a figure whose
// quantity the text leaves unsaid.
void measureNamed(const Finished& f, Out& out)
{
    static const std::regex bare = rx(R"(\bMeasured(?: (?:on|over) the [a-z ]+?)? [+-]?\d)");
    static const std::regex unnamed = rx(R"(\bthe measurement\b)");
    // A level in brackets after a time ("a hit at 0:44 (4.5 dB)"), a figure
    // and a percentile with no name ("(-2.0 dB; P90 -3.6)"), a share of "the
    // beat", a time for a limiter that took nothing.
    static const std::regex afterTime = rx(R"(\d:\d\d \([+-]?\d+(?:\.\d+)? dB\))");
    static const std::regex bareP90 = rx(R"(\([+-]?\d+(?:\.\d+)? dB; P90 )");
    static const std::regex ofBeat = rx(R"(\d+ % of the beat\b)");
    static const std::regex noneAt = rx(R"(\b0\.0 dB at most, at \d)");
    auto check = [&out](const juce::String& where, const juce::String& text) {
        const std::string s = str(text);
        std::smatch m;
        if (std::regex_search(s, m, bare) || std::regex_search(s, m, unnamed) || std::regex_search(s, m, afterTime)
            || std::regex_search(s, m, bareP90) || std::regex_search(s, m, ofBeat) || std::regex_search(s, m, noneAt))
            out.add(Rule::measureNamed, where,
                    "prints \"" + jstr(m[0].str()) + "\" without naming what is measured: \"" + shortText(text, 90)
                        + "\"");
    };
    for (const auto& n : f.notes)
        check("note: " + shortText(n.text, 40), n.text);
    for (const auto& fi : f.findings)
        check("finding: " + fi.title, fi.did);
    for (const auto& it : f.guide.items)
    {
        check("guide: " + it.title, it.did);
        check("guide: " + it.title, it.compare);
        check("guide: " + it.title, it.found);
    }
    for (const auto& i : f.issues)
        check("issue: " + i.title, i.evidence);
}

// A loudness line whose master lands the step or more under the target,
// marked STYLE, or not saying how far it was held back.
void heldNotStyle(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    for (const auto& l : lines)
    {
        if (l.finding == nullptr || l.finding->kind != Kind::loudness || !l.item.hasValues)
            continue;
        const float shortBy = f.settings.targetLufs - l.item.masterValue;
        if (shortBy < kAudibleStepDb)
            continue;
        static const std::regex saysShort = rx(R"((\d+(?:\.\d+)?) LU under the target)");
        bool says = false;
        const std::string text = str(l.item.did + " " + l.item.found);
        for (const auto& m : matches(text, saysShort))
            says = says || std::abs(num(m[1].str()) - shortBy) <= 0.05f + 1e-3f;
        if (l.item.state == GuideState::style)
            out.add(Rule::heldNotStyle, l.name(),
                    "lands " + one(shortBy) + " LU under the " + juce::String(f.settings.targetLufs, 1)
                        + " LUFS target, marked STYLE");
        else if (!says)
            out.add(Rule::heldNotStyle, l.name(),
                    "lands " + one(shortBy) + " LU under the target and never says how far");
    }
}

// Advice that starts in the middle of a sentence: "sidechain the bass ...,
// or cut ..." where the first option of a list was dropped.
void adviceSentence(const Finished& f, Out& out)
{
    auto check = [&out](const juce::String& where, const juce::String& what, const juce::String& text) {
        const juce::String t = text.trimStart();
        if (t.isNotEmpty() && juce::CharacterFunctions::isLowerCase(t[0]))
            out.add(Rule::adviceSentence, where, what + " starts mid-sentence: \"" + shortText(t, 60) + "\"");
    };
    for (const auto& it : f.guide.items)
    {
        const juce::String where = "guide: " + it.title;
        check(where, "the advice", it.mixFix);
        check(where, "what a module could do", it.toDo);
    }
    for (const auto& i : f.issues)
        check("issue: " + i.title, "the advice", i.fix);
    for (const auto* report : { &f.mixProblems, &f.masterProblems })
        for (const auto& p : report->problems)
        {
            check("problem: " + p.title, "the advice", p.fix);
            check("problem: " + p.title, "what a module could do", p.moduleLine);
        }
}

// Credit for what no module of the master can do: a squashed part given its
// peaks back, loud parts levelled against each other, the stereo of a region
// moved with no stereo move in force; the Limiter lifting a band (it only
// takes level down), or a band moved by its GAIN (a gain moves every band).
void creditActs(const Finished& f, Out& out)
{
    const AllP& p = f.params;
    const bool stereoActs = p.on[5]
                            && (std::abs(p.st.wl - 100.0f) >= 0.5f || std::abs(p.st.wm - 100.0f) >= 0.5f
                                || std::abs(p.st.wh - 100.0f) >= 0.5f || p.st.mono > 20.5f);
    const auto& problems = f.mixProblems.problems;
    for (const auto& it : f.guide.items)
    {
        const juce::String where = "guide: " + it.title;
        if (it.findingIndex < 0 && it.problemIndex >= 0 && static_cast<size_t>(it.problemIndex) < problems.size()
            && (it.state == GuideState::fixed || it.state == GuideState::partly))
        {
            const int kind = problems[static_cast<size_t>(it.problemIndex)].kind;
            const bool never = kind == ProblemKind::squashed || kind == ProblemKind::loudPartsDiffer;
            const bool stereo = kind == ProblemKind::phase || kind == ProblemKind::sideHeld;
            if (never || (stereo && !stereoActs))
                out.add(Rule::creditActs, where,
                        juce::String(it.state == GuideState::fixed ? "FIXED" : "PARTLY") + " though "
                            + (never ? "no module of the master can ease it" : "no stereo move is in force"));
        }
        if (it.did.contains("LIMITER +"))
            out.add(Rule::creditActs, where, "credits the LIMITER with lifting a band: \"" + shortText(it.did, 80) + "\"");
        if (it.did.contains("LIMITER: GAIN") && it.did.contains("this band"))
            out.add(Rule::creditActs, where, "names the GAIN for a band's change: \"" + shortText(it.did, 80) + "\"");
    }
}

// A buried kick's culprit named without its measurement: the kick's hits
// against the bass are no band's level, so a module named against them (or
// as where they most likely went) must be one the check switched off and
// found giving the hits back by the step, as the figures are printed.
void creditMeasured(const Finished& f, Out& out)
{
    std::set<juce::String> kickTitles;
    for (const ProblemReport* r : { &f.mixProblems, &f.masterProblems })
        for (const auto& p : r->problems)
            if (p.kind == ProblemKind::kickBuried)
                kickTitles.insert(p.title);
    const ToneCredit& c = f.credit;
    const auto shown = [](float x) { return std::round(x * 10.0f) / 10.0f; };
    for (const auto& it : f.guide.items)
    {
        if (kickTitles.count(it.title) == 0)
            continue;
        for (const char* mark : { "Works against it", "Most likely from " })
        {
            if (!it.did.contains(mark))
                continue;
            const juce::String named = it.did.fromFirstOccurrenceOf(mark, false, false);
            for (int m = 0; m < kNumModules; ++m)
            {
                if (!named.contains(juce::String(kModName[m]) + ":"))
                    continue;
                const bool measured = c.kickKnown && c.kickOffKnown[m]
                                      && shown(c.kickOff[m]) - shown(c.kickWith) >= kAudibleStepDb - 1e-3f;
                if (!measured)
                    out.add(Rule::creditMeasured, "guide: " + it.title,
                            juce::String(kModName[m]) + " named (\"" + juce::String(mark).trim()
                                + "\") though no switching off measured it giving the kick's hits back by the step");
            }
        }
    }
}

// On-screen wording in a written text, and the panel's short region names
// used in a sentence ("work against each other in MID", "LOW MID +8.2 dB
// against ...", "BASS: mix ..."), where they read as mid/side.
void readsWithoutScreen(const Finished& f, Out& out)
{
    static const std::regex screen = rx(R"(\(open this line\))");
    static const std::regex shortName
        = rx(R"(\bin (?:SUB|BASS|LOW MID|MID|PRESENCE|AIR)\b|(?:^|[.;] )(?:SUB|BASS|LOW MID|MID|PRESENCE|AIR)(?::| [+-]?\d))");
    auto check = [&out](const juce::String& where, const juce::String& text) {
        const std::string s = str(text);
        std::smatch m;
        if (std::regex_search(s, m, screen) || std::regex_search(s, m, shortName))
            out.add(Rule::readsWithoutScreen, where,
                    "prints \"" + jstr(m[0].str()).trim() + "\", which needs the screen to read: \""
                        + shortText(text, 90) + "\"");
    };
    for (const auto& it : f.guide.items)
        for (const juce::String* t : { &it.did, &it.found, &it.compare, &it.mixFix, &it.toDo })
            check("guide: " + it.title, *t);
    for (const auto& i : f.issues)
    {
        check("issue: " + i.title, i.evidence);
        check("issue: " + i.title, i.fix);
    }
    for (const auto* report : { &f.mixProblems, &f.masterProblems })
        for (const auto& p : report->problems)
            check("problem: " + p.title, p.evidence);
}

// ----------------------------------------------------------------------------
// One move per region.

void oneMovePerRegion(const std::vector<Line>& lines, Out& out)
{
    static const std::regex byAbout = rx(R"(by about (\d+(?:\.\d+)?) dB)");
    static const std::regex verb = rx(R"(\b(lower|cut|thin|darken|tame|raise|brighten|lift|boost)\b)");
    static const std::regex around = rx(R"(around (\d+(?:\.\d+)?) (k?Hz))");
    static const std::regex above = rx(R"(above (\d+(?:\.\d+)?) (k?Hz))");
    static const std::regex span = rx(R"(at (\d+(?:\.\d+)?)\s*(k?Hz)?\s*-\s*(\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    // A broad move reaches about three quarters of an octave either side of
    // the band it names.
    const float reach = std::pow(2.0f, 0.75f);
    struct Ask
    {
        const Line* line;
        int dir;
        float lo, hi, amount;
    };
    std::vector<Ask> asks;
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        const bool tonal = (l.finding != nullptr && (isTone(l.finding->kind) || l.finding->kind == Kind::air))
                           || (l.issue != nullptr && [&] {
                                  int region = -1;
                                  bool high = true;
                                  return regionOfIssue(l.issue->id, region, high);
                              }());
        if (!tonal
            || !(it.state == GuideState::fixed || it.state == GuideState::partly || it.state == GuideState::yourMix))
            continue;
        // The move the advice asks: the part after a question of the comparison.
        std::string s = str(it.mixFix);
        if (const auto at = s.find("If it holds: "); at != std::string::npos)
            s = s.substr(at);
        std::smatch a, v, m;
        if (!std::regex_search(s, a, byAbout) || !std::regex_search(s, v, verb))
            continue;
        const std::string w = str(jstr(v[1].str()).toLowerCase());
        const int dir = (w == "raise" || w == "brighten" || w == "lift" || w == "boost") ? -1 : 1;
        float lo = 0.0f, hi = 0.0f;
        if (std::regex_search(s, m, span))
        {
            lo = hzOf(m[1].str(), m[2].matched ? m[2].str() : m[4].str());
            hi = hzOf(m[3].str(), m[4].str());
        }
        else if (std::regex_search(s, m, around))
        {
            const float hz = hzOf(m[1].str(), m[2].str());
            lo = hz / reach;
            hi = hz * reach;
        }
        else if (std::regex_search(s, m, above))
        {
            lo = hzOf(m[1].str(), m[2].str());
            hi = 20000.0f;
        }
        else if (it.hz > 0.0f)
        {
            lo = it.hzHi > it.hz ? it.hz : it.hz / reach;
            hi = it.hzHi > it.hz ? it.hzHi : it.hz * reach;
        }
        if (lo > 0.0f && hi > lo)
            asks.push_back({ &l, dir, lo, hi, num(a[1].str()) });
    }
    for (size_t i = 0; i < asks.size(); ++i)
        for (size_t k = 0; k < i; ++k)
        {
            const Ask& x = asks[i];
            const Ask& y = asks[k];
            if (x.dir == y.dir && x.lo < y.hi && y.lo < x.hi && x.line->item.title != y.line->item.title)
                out.add(Rule::oneMovePerRegion, x.line->name(),
                        juce::String(x.dir > 0 ? "a cut" : "a boost") + " of about " + one(x.amount) + " dB at "
                            + one(x.lo) + " - " + one(x.hi) + " Hz, while \"" + y.line->item.title + "\" asks "
                            + (y.dir > 0 ? "a cut" : "a boost") + " of about " + one(y.amount) + " dB at " + one(y.lo)
                            + " - " + one(y.hi) + " Hz: the two stack");
        }
}

// ----------------------------------------------------------------------------
// Advice that follows its own finding.

void adviceFollowsFound(const std::vector<Line>& lines, Out& out)
{
    // What FOUND measured carrying the region, and the words of the others.
    static const std::regex carried
        = rx(R"((?:What rises in those moments is|Most of it is|The largest part of it is) ([^.(]*))");
    static const std::regex hitsWords = rx(R"(\b(?:hats|cymbals|claps|snares?)\b)");
    static const std::regex sideWords = rx(R"(\b(?:pads|reverbs?|reverb returns)\b)");
    static const std::regex centreWords = rx(R"(\b(?:leads?|vocals?)\b)");
    static const std::regex lowerVerb = rx(R"((?:^|: )lower\b)");
    // A raise of the bass below 250 Hz.
    static const std::regex raiseBass = rx(R"(\braise\b[^.]*\bbass\b)");
    bool kickUnder = false;
    for (const auto& l : lines)
        if (l.item.state != GuideState::fromMaster
            && ((l.problem != nullptr && l.problem->kind == ProblemKind::kickBuried)
                || (l.issue != nullptr && l.issue->id == IssueId::kickBassBlock && !l.issue->skipped)))
            kickUnder = true;
    for (const auto& l : lines)
    {
        const bool tonalFinding = l.finding != nullptr && isTone(l.finding->kind);
        const bool lowIssue = l.issue != nullptr
                              && (l.issue->id == IssueId::thinLowEnd || l.issue->id == IssueId::tooMuchBass);
        if (!tonalFinding && !lowIssue)
            continue;
        const std::string fix = str(l.item.mixFix);
        std::smatch m;
        const std::string found = str(l.item.found);
        if (tonalFinding && std::regex_search(fix, lowerVerb) && std::regex_search(found, m, carried))
        {
            const std::string src = m[1].str();
            const bool side = src.find("in the side") != std::string::npos;
            const bool centre = src.find("in the centre") != std::string::npos;
            const bool hits = src.find("with the hits") != std::string::npos || std::regex_search(src, hitsWords);
            const char* against = nullptr;
            if ((side || centre) && !hits && std::regex_search(fix, hitsWords))
                against = "the hats";
            else if ((hits || centre) && !side && std::regex_search(fix, sideWords))
                against = "the pads or reverbs";
            else if ((hits || side) && !centre && std::regex_search(fix, centreWords))
                against = "a lead or vocal";
            if (against != nullptr)
                out.add(Rule::adviceFollowsFound, l.name(),
                        "advice names " + juce::String(against) + " while FOUND measured the rise in "
                            + jstr(src).trim() + ": \"" + shortText(l.item.mixFix, 90) + "\"");
        }
        if (kickUnder && std::regex_search(fix, raiseBass) && (l.item.hz <= 0.0f || l.item.hz < 250.0f))
            out.add(Rule::adviceFollowsFound, l.name(),
                    "advice raises the bass while the mix's kick is buried under it or plays as one block with it: \""
                        + shortText(l.item.mixFix, 90) + "\"");
    }
}

// ----------------------------------------------------------------------------
// A style move pushing another line's figure out.

void stylePushesAnother(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    if (!f.credit.valid)
        return;
    for (const Finding& move : f.findings)
    {
        if ((move.kind != Kind::glue && move.kind != Kind::colour) || move.dropped || move.applied < 0.05f
            || move.mod < 0 || move.mod >= kNumModules || !f.params.on[move.mod])
            continue;
        // Its module's measured change, levelled on the mean of 100 Hz to
        // 6.3 kHz as the figures are; of the Multiband's, only what its low
        // band reaches (up to an octave over the crossover) is the glue's.
        std::vector<float> effect(f.credit.band[move.mod], f.credit.band[move.mod] + kNumBands);
        if (move.kind == Kind::glue)
            for (int i = 0; i < kNumBands; ++i)
                if (kBandHz[i] >= 2.0f * f.params.mb.x1)
                    effect[static_cast<size_t>(i)] = 0.0f;
        double mean = 0.0;
        for (int i = 7; i <= 25; ++i)
            mean += effect[static_cast<size_t>(i)];
        for (float& e : effect)
            e -= static_cast<float>(mean / 19.0);
        const juce::String module = kModName[move.mod];
        for (const auto& l : lines)
            for (const auto& g : lineFigures(f, l, move))
            {
                // Judged from where the line's own move leaves the figure.
                LineFigure from = g;
                from.value = g.value + g.own;
                const float d = g.change(effect);
                if (pushedOut(from, d) >= kAudibleStepDb)
                    out.add(Rule::stylePushesAnother, l.name(),
                            module + ": " + move.did + " moves " + g.what + " by " + one(d) + " dB, from "
                                + one(from.value) + " against " + one(g.lo) + " to " + one(g.hi));
            }
    }
}

// ----------------------------------------------------------------------------
// Advice a producer can act on.

void mixMoveSize(const std::vector<Line>& lines, Out& out)
{
    static const std::regex byAbout = rx(R"(by about (\d+(?:\.\d+)?) dB)");
    for (const auto& l : lines)
    {
        // The matches point into the text: it lives as long as they do.
        const std::string fix = str(l.item.mixFix);
        for (const auto& m : matches(fix, byAbout))
            if (num(m[1].str()) > kMixMoveDb + 1e-4f)
                out.add(Rule::mixMoveSize, l.name(),
                        "asks the mix for " + jstr(m[0].str()) + ", more than a mix move sets ("
                            + juce::String(kMixMoveDb, 1) + " dB): " + l.item.mixFix);
    }
}

void noLongerFlags(const std::vector<Line>& lines, Out& out)
{
    static const std::regex claim = rx(R"(no longer flags it(?!, (?:but|though)))");
    for (const auto& l : lines)
    {
        Figures x;
        if (!figuresOf(l, x) || !(x.lo < x.hi))
            continue;
        const std::string cmp = str(l.item.compare);
        std::smatch m;
        if (std::regex_search(cmp, m, claim) && x.outside(x.master) > 0.0f)
            out.add(Rule::noLongerFlags, l.name(),
                    "says the master's check no longer flags it while its figure stays outside the range it prints: "
                        + figuresText(x));
    }
}

// ----------------------------------------------------------------------------
// No move of the master leaves a line worse.

// Words that name a worse figure as the price of the target: the Limiter's
// GAIN (or its limiting) and the loudness it bought.
bool namesPrice(const GuideItem& it)
{
    const std::string s = str(it.did + " " + it.compare + " " + it.found);
    static const std::regex price = rx(R"(\bprice\b|\btrade\b|\bbought\b|\bin exchange\b)");
    static const std::regex limiter = std::regex(R"(\bLIMITER\b|\bGAIN\b)");
    static const std::regex bought = rx(R"([+-]?\d+(?:\.\d+)? (?:LUFS|LU)\b)");
    return std::regex_search(s, price) && std::regex_search(s, limiter) && std::regex_search(s, bought);
}

// How far a master figure ends further from the range than the mix's, as
// printed: the growth of its distance, or its whole distance where it ends
// on the other side of the range than it began.
float pushedBy(const Figures& x)
{
    const float mixOut = x.outside(x.mix), masterOut = x.outside(x.master);
    if (x.twoSided)
    {
        const int from = x.mix > x.hi ? 1 : (x.mix < x.lo ? -1 : 0);
        const int to = x.master > x.hi ? 1 : (x.master < x.lo ? -1 : 0);
        if (to != 0 && to != from)
            return masterOut;
    }
    return masterOut - mixOut;
}

void madeWorse(const std::vector<Line>& lines, Out& out)
{
    static const std::regex pair = rx(R"(\bmix ([+-]?\d+(?:\.\d+)?)[^;:]*?master ([+-]?\d+(?:\.\d+)?))");
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (namesPrice(it))
            continue;
        std::vector<Figures> all;
        Figures x;
        if (figuresOf(l, x))
            all.push_back(x);
        // A problem joined to a finding's line prints its own figures over
        // time, against the range its FOUND quotes.
        const std::string cmp = str(it.compare);
        const auto at = cmp.find("over time");
        if (l.finding != nullptr && l.problem != nullptr && at != std::string::npos
            && l.problem->typicalLo < l.problem->typicalHi)
        {
            std::smatch m;
            const std::string part = cmp.substr(at);
            if (std::regex_search(part, m, pair))
            {
                Figures p;
                p.mix = num(m[1].str());
                p.master = num(m[2].str());
                p.lo = l.problem->typicalLo;
                p.hi = l.problem->typicalHi;
                p.twoSided = false;
                p.high = l.problem->high;
                p.unit = l.problem->metric == InsightMetric::correlationLow ? juce::String() : juce::String("dB");
                all.push_back(p);
            }
        }
        for (Figures y : all)
        {
            for (float* v : { &y.mix, &y.master, &y.lo, &y.hi })
                *v = printed(*v, y.unit);
            const float push = pushedBy(y);
            if (push >= stepOf(y.unit) - 1e-3f)
                out.add(Rule::madeWorse, l.name(),
                        "the master's figure ends " + one(push) + " further from its range than the mix's: "
                            + figuresText(y));
        }
    }
}

// ----------------------------------------------------------------------------
// Comparison words against the sign of their figure.

void signWord(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    // "6.4 dB under 50-63 Hz": a size and the side it lies on.
    static const std::regex word = rx(R"((?:^|[^\d.+-])(\d+(?:\.\d+)?) (?:dB|LU) (under|below|over|above)\b)");
    const auto check = [&out](const juce::String& where, const juce::String& text, float figure) {
        const float p = printed(figure, "dB");
        if (std::abs(p) < 0.05f)
            return;
        const std::string s = str(text); // the matches point into it
        for (const auto& m : matches(s, word))
        {
            if (std::abs(num(m[1].str()) - std::abs(p)) > 0.05f + 1e-3f)
                continue;
            const std::string w = str(jstr(m[2].str()).toLowerCase());
            const bool down = w == "under" || w == "below";
            if (down != (p < 0.0f))
                out.add(Rule::signWord, where,
                        "says \"" + jstr(m[0].str()).trim() + "\" of a figure at " + one(p) + ": \"" + shortText(text, 90)
                            + "\"");
        }
    };
    // A finding's reason (its note repeats it) against the figure it quotes.
    for (const auto& fi : f.findings)
        if (fi.kind != Kind::loudness)
            check("finding: " + fi.title, fi.why, fi.measured);
    // A problem's or an issue's line against the mix's figure it prints.
    for (const auto& l : lines)
        if (l.finding == nullptr && l.item.hasValues)
            check(l.name(), l.item.found, l.item.mixValue);
}

// ----------------------------------------------------------------------------
// A status with a module acting.

bool stereoActs(const AllP& p)
{
    return p.on[5]
           && (std::abs(p.st.wl - 100.0f) >= 0.5f || std::abs(p.st.wm - 100.0f) >= 0.5f
               || std::abs(p.st.wh - 100.0f) >= 0.5f || p.st.mono > 20.5f);
}

void statusActs(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    static const std::regex module = std::regex(R"(\b(REPAIR|EQ|SCULPTOR|MULTIBAND|SATURATION|STEREO|CLIPPER|LIMITER|DITHER)\b)");
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (it.state != GuideState::fixed && it.state != GuideState::partly)
            continue;
        const juce::String status = it.state == GuideState::fixed ? "FIXED" : "PARTLY";
        if (it.did.trim().isEmpty())
        {
            out.add(Rule::statusActs, l.name(), status + " with nothing in DID: no move of the master is named");
            continue;
        }
        // The modules DID names: at least one of them plays.
        bool named = false, playing = false;
        const std::string did = str(it.did);
        for (const auto& m : matches(did, module))
            for (int k = 0; k < kNumModules; ++k)
                if (m[1].str() == kModName[k])
                {
                    named = true;
                    playing = playing || f.params.on[k];
                }
        if (named && !playing)
        {
            out.add(Rule::statusActs, l.name(), status + " on a move of a module that is off: \"" + shortText(it.did, 80) + "\"");
            continue;
        }
        // A stereo figure of the diagnosis moves only with a stereo move in force.
        if (l.finding == nullptr && l.problem == nullptr && l.issue != nullptr
            && (l.issue->id == IssueId::monoLoss || l.issue->id == IssueId::lopsided) && !stereoActs(f.params))
        {
            out.add(Rule::statusActs, l.name(), status + " though no stereo move is in force");
            continue;
        }
        // Nothing aimed at it, and the figures moved less than a listener hears.
        Figures x;
        if (it.did.startsWith("Nothing aimed at it directly") && figuresOf(l, x))
        {
            for (float* v : { &x.mix, &x.master, &x.lo, &x.hi })
                *v = printed(*v, x.unit);
            const float toward = x.high ? x.mix - x.master : x.master - x.mix;
            const float moved = x.twoSided ? x.outside(x.mix) - x.outside(x.master) : toward;
            if (moved < stepOf(x.unit) - 1e-3f)
                out.add(Rule::statusActs, l.name(),
                        status + " with nothing aimed at it for a move of " + one(moved) + ", under the step: "
                            + figuresText(x));
        }
    }
}

// ----------------------------------------------------------------------------
// Advice to the party that can act.

void adviceParty(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    static const std::regex inMix = rx(R"(\b(?:in|on|from) the mix\b|\byour mix\b|\bbefore export\b|\bexport again\b)");
    static const std::regex undo = rx(R"(\bundo the last change\b)");
    const bool byHand = std::any_of(f.findings.begin(), f.findings.end(), [](const Finding& x) { return x.handSet; });
    for (const auto& l : lines)
    {
        const std::string fix = str(l.item.mixFix);
        std::smatch m;
        if (l.item.state == GuideState::fromMaster && std::regex_search(fix, m, inMix))
            out.add(Rule::adviceParty, l.name(),
                    "the master caused it, and the advice is for the mix (\"" + jstr(m[0].str()) + "\"): \""
                        + shortText(l.item.mixFix, 90) + "\"");
        if (!byHand && std::regex_search(fix, undo))
            out.add(Rule::adviceParty, l.name(),
                    "asks to undo the last change while nothing was changed by hand: \"" + shortText(l.item.mixFix, 90)
                        + "\"");
    }
}

// ----------------------------------------------------------------------------
// A note's figures and its line's.

void noteFigure(const Finished& f, const std::vector<Line>& lines, Out& out)
{
    // The figures a finding's note ends on: "<what>( on the loudest part): X -> Y dB."
    static const std::regex pair
        = rx(R"((on the loudest part)?: ([+-]?\d+(?:\.\d+)?) -> ([+-]?\d+(?:\.\d+)?)(?: ?(?:dB|dBFS|LU|%))?\.?\s*$)");
    for (const auto& l : lines)
    {
        const GuideItem& it = l.item;
        if (l.finding == nullptr || l.finding->kind == Kind::loudness || !it.hasValues
            || it.state == GuideState::fromMaster)
            continue;
        const juce::String head = l.finding->title + ": ";
        for (const auto& n : f.notes)
        {
            if (!n.text.startsWith(head))
                continue;
            std::smatch m;
            const std::string text = str(n.text);
            if (!std::regex_search(text, m, pair) || m[1].matched)
                continue;
            const float x = num(m[2].str()), y = num(m[3].str());
            const float mix = printed(it.mixValue, it.unit), master = printed(it.masterValue, it.unit);
            // Alike as printed: to a tenth, a correlation to a hundredth.
            const float slack = (it.unit.isEmpty() ? 0.005f : 0.05f) + 1e-3f;
            if (std::abs(x - mix) > slack || std::abs(y - master) > slack)
                out.add(Rule::noteFigure, "note: " + shortText(n.text, 40),
                        "quotes " + jstr(m[2].str()) + " -> " + jstr(m[3].str()) + " without naming its span, beside \""
                            + it.title + "\"'s mix " + one(mix) + " -> master " + one(master));
        }
    }
}

// ----------------------------------------------------------------------------
// Bands the file carries.

void bandCarried(const Finished& f, Out& out)
{
    if (!f.analysis.valid)
        return;
    Analysis asRead = f.analysis;
    asRead.lossy = false; // where the file itself stops
    const int top = topBandHad(asRead);
    if (top >= kNumBands - 1)
        return;
    // The upper edge of the highest band it carries.
    const float topHz = kBandHz[top] * std::pow(2.0f, 1.0f / 6.0f);
    static const std::regex range = rx(R"((\d+(?:\.\d+)?)\s*(k?Hz)?\s*-\s*(\d+(?:\.\d+)?)\s*(k?Hz)\b)");
    const auto check = [&](const juce::String& where, const juce::String& text) {
        const std::string s = str(text); // the matches point into it
        for (const auto& m : matches(s, range))
        {
            const std::string unitHi = m[4].str();
            const float lo = hzOf(m[1].str(), m[2].matched ? m[2].str() : unitHi);
            if (lo >= topHz)
                out.add(Rule::bandCarried, where,
                        "names " + jstr(m[0].str()) + ", over the " + formatHz(topHz) + " the file carries: \""
                            + shortText(text, 90) + "\"");
        }
    };
    for (const auto& fi : f.findings)
    {
        check("finding: " + fi.title, fi.did);
        check("finding: " + fi.title, fi.why);
    }
    for (const auto& n : f.notes)
        check("note: " + shortText(n.text, 40), n.text);
    for (int m = 0; m < kNumModules; ++m)
        check(juce::String(kModName[m]) + " explanation", f.moduleWhy[m]);
    for (const auto& it : f.guide.items)
        for (const juce::String* t : { &it.title, &it.found, &it.did, &it.mixFix, &it.toDo })
            check("guide: " + it.title, *t);
}

} // namespace

float parseHz(const juce::String& number, const juce::String& unit)
{
    const float v = number.getFloatValue();
    return unit.equalsIgnoreCase("kHz") ? v * 1000.0f : v;
}

void buildGuideOf(Finished& f)
{
    GuideInput in;
    in.findings = &f.findings;
    in.issues = &f.issues;
    in.mixProblems = &f.mixProblems;
    in.masterProblems = &f.masterProblems;
    in.masterInsight = f.verified && f.verify.insight.valid ? &f.verify.insight : nullptr;
    in.mixInsight = f.mixInsight.valid ? &f.mixInsight : nullptr;
    in.analysis = f.analysis.valid ? &f.analysis : nullptr;
    in.verify = f.verified ? &f.verify : nullptr;
    in.moduleWhy = f.moduleWhy;
    in.params = &f.params;
    in.settings = f.settings;
    in.selfNotes = &f.selfNotes;
    in.credit = f.credit.valid ? &f.credit : nullptr;
    f.guide = buildGuide(in);
}

// ----------------------------------------------------------------------------
// One region, one verdict.

// What a line's advice asks of the mix: the band (Hz), the way (+1 up, -1
// down) and the largest amount in dB; the part after "If it holds: " when
// the line questions its comparison first.
struct Ask
{
    float lo = 0.0f, hi = 0.0f;
    int way = 0;
    float amount = -1.0f;
};

Ask askOf(const GuideItem& it)
{
    Ask a;
    std::string fix = str(it.mixFix);
    const auto holds = fix.find("If it holds: ");
    if (holds != std::string::npos)
        fix = fix.substr(holds + 13);
    std::string low = fix;
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto starts = [&low](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&low](const char* w) { return low.rfind(w, 0) == 0; });
    };
    a.way = starts({ "raise ", "brighten ", "lift " }) ? 1 : starts({ "lower ", "tame ", "soften ", "thin ", "cut " }) ? -1 : 0;
    static const std::regex byAbout = rx(R"(by about (\d+(?:\.\d+)?) dB)");
    static const std::regex span = rx(R"((\d+(?:\.\d+)?)-(\d+(?:\.\d+)?) dB)");
    for (const auto& m : matches(fix, byAbout))
        a.amount = std::max(a.amount, num(m[1].str()));
    for (const auto& m : matches(fix, span))
        a.amount = std::max(a.amount, num(m[2].str()));
    static const std::regex around = rx(R"(around (\d+(?:\.\d+)?) (k?Hz))");
    static const std::regex above = rx(R"(above (\d+(?:\.\d+)?) (k?Hz))");
    std::smatch m;
    if (std::regex_search(fix, m, around))
    {
        const float hz = hzOf(m[1].str(), m[2].str());
        a.lo = hz / 1.12f;
        a.hi = hz * 1.12f;
    }
    else if (std::regex_search(fix, m, above))
    {
        a.lo = hzOf(m[1].str(), m[2].str());
        a.hi = 20000.0f;
    }
    else if (it.hz > 0.0f && it.hzHi > it.hz)
    {
        a.lo = it.hz;
        a.hi = it.hzHi;
    }
    return a;
}

void oneAmountPerRegion(const std::vector<Line>& lines, Out& out)
{
    std::vector<Ask> asks;
    for (const auto& l : lines)
        asks.push_back(askOf(l.item));
    const auto open = [](const GuideItem& it) {
        return it.state == GuideState::partly || it.state == GuideState::yourMix;
    };
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j)
        {
            const Ask &a = asks[i], &o = asks[j];
            const GuideItem &x = lines[i].item, &y = lines[j].item;
            if (!open(x) || !open(y) || x.title == y.title || a.way == 0 || a.way != o.way || a.amount < 0.0f
                || o.amount < 0.0f || !(a.hi > a.lo) || !(o.hi > o.lo) || std::max(a.lo, o.lo) > std::min(a.hi, o.hi))
                continue;
            if (std::abs(a.amount - o.amount) > kAudibleStepDb + 1e-3f)
                out.add(Rule::oneAmountPerRegion, lines[i].name(),
                        "asks " + one(a.amount) + " where \"" + y.title + "\" asks " + one(o.amount)
                            + " the same way on the same band: \"" + shortText(x.mixFix, 80) + "\" / \""
                            + shortText(y.mixFix, 80) + "\"");
        }
}

std::vector<Violation> audit(const Finished& f)
{
    const std::vector<Line> lines = linesOf(f);
    Out out;
    titleDirection(f, lines, out);
    moveDirection(f, out);
    statusRules(f, lines, out);
    adviceAgrees(lines, out);
    audibleStep(lines, out);
    amountInForce(f, lines, out);
    oneFigure(f, lines, out);
    bandOfAdvice(lines, out);
    elementFound(f, lines, out);
    fixedAndNeedsYou(f, lines, out);
    pushesAnother(f, lines, out);
    keptWithoutEffect(f, lines, out);
    statusStep(f, lines, out);
    adviceDistance(lines, out);
    adviceInForce(f, lines, out);
    namedFigure(lines, out);
    oneMeasurement(lines, out);
    insideShown(lines, out);
    worseUnderMix(f, lines, out);
    adviceLeft(lines, out);
    adviceBand(lines, out);
    onePunctuation(f, out);
    measureNamed(f, out);
    heldNotStyle(f, lines, out);
    adviceSentence(f, out);
    creditActs(f, out);
    readsWithoutScreen(f, out);
    oneAmountPerRegion(lines, out);
    oneMovePerRegion(lines, out);
    adviceFollowsFound(lines, out);
    stylePushesAnother(f, lines, out);
    creditMeasured(f, out);
    mixMoveSize(lines, out);
    noLongerFlags(lines, out);
    madeWorse(lines, out);
    signWord(f, lines, out);
    statusActs(f, lines, out);
    adviceParty(f, lines, out);
    noteFigure(f, lines, out);
    bandCarried(f, out);
    std::stable_sort(out.v.begin(), out.v.end(),
                     [](const Violation& a, const Violation& b) { return a.rule < b.rule; });
    return std::move(out.v);
}

std::vector<int> countByRule(const std::vector<Violation>& v)
{
    std::vector<int> n(kNumRules, 0);
    for (const auto& x : v)
        ++n[static_cast<size_t>(x.rule)];
    return n;
}

juce::String verdictText(const std::vector<Violation>& v)
{
    if (v.empty())
        return "no violations\n";
    juce::String s;
    for (const auto& x : v)
        s << kRules[static_cast<int>(x.rule)].id << " | " << x.where << " | " << x.what << "\n";
    return s;
}

} // namespace lt::audit
