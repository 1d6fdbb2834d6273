#pragma once
// The figures' verdicts: a line's status from its mix and master figures and
// their range, judged as printed and by the smallest step a listener hears;
// distances to ranges, the direction a finding is about, whether a problem
// is the mix's or the master's, and how the statuses rank. Reads the lines'
// and problems' own figures.

#include "explain/GuideBuild.h"

namespace lt::guide
{

// The unit of a problem's figure (a region out of phase: a correlation).
juce::String problemUnit(const Problem& p);

// A problem's metric is one of the insight's measures.
bool metricOk(int metric);

// Two problems of two reports are the same problem.
bool sameProblem(const Problem& a, const Problem& b);

// The order of the statuses within a section of the guide.
int sortRank(int state);

// Which status wins where two lines merge into one.
int mergeRank(int state);

// The section a status belongs to.
int groupOf(int state);

// Whether a finding is about too much (the title of the tonal kinds says so):
// a move says it by its sign (a cut took out what was too much); without one,
// the figure its reason quotes (for the tonal kinds the whole mix's, which the
// reason names), else the mix's before value.
float direction(const Finding& f);

// The finding is about too much (of a band, a ring, ...).
bool tooMuch(const Finding& f);

// Distance of a value from a range; 0 inside.
float distance(float x, float lo, float hi);

// A figure as its line prints it: to a tenth, a correlation (no unit) to a
// hundredth. A status is judged on what the reader sees: a master printed at
// -1.7 dB beside a range printed from -1.5 dB is outside it.
float asShown(float x, const juce::String& unit);

// Distance of a figure from a range, both as the line prints them; 0 inside.
float shownDistance(float x, float lo, float hi, const juce::String& unit);

// The line's own measurement shows the master within its typical range.
bool masterInside(const GuideItem& line);

// The smallest move of a figure a status stands on, in the figure's unit: the
// smallest change of level a listener hears on music for a level, a
// twentieth for a correlation (no unit).
float stepOf(const juce::String& unit);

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

// The verdict of a move from its mix and master figures and their range.
Verdict verdictOf(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter);

// A fix the figures show from a mix that stood less than the step outside
// its range: the mix was never out by what a listener hears, and the master
// moved it by less than that. No fix of the master's to credit.
bool fixedWithinStep(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter);

// The master's figure ended further outside the range than the mix's by the
// step, as printed.
bool madeWorse(float mix, float master, float lo, float hi, const juce::String& unit, bool lowerIsBetter);

// The guide status a verdict gives.
int stateOf(Verdict v);

// The kinds whose figure is better the lower it is, judged on their high
// side only.
bool lowerIsBetter(Kind k);

// A problem whose figure on the mix sits inside the genre's typical range
// on its side: flagged for moments released tracks of the genre have as
// well, so no fault of the mix. Where the master raised it, the master's
// own line names it.
bool insideOnMix(const Problem& p);
// A figure of the problem's at or inside its typical range as printed, on
// the side the problem is about (false without a range).
bool insideAsShown(const Problem& p, float value);

// The direction of a region issue: +1 the region is too loud (a cut acts on
// it), -1 too quiet (a boost acts on it), 0 no direction.
int issueDirection(IssueId id);

// The tonal region a region check of the diagnosis judges, and its side
// (high: too loud past the genre's P90; else too quiet under its P10).
struct ToneIssue
{
    int region = -1;
    bool high = true;
};

// The region and side of a region check; region -1 for other checks.
ToneIssue toneIssueOf(IssueId id);

// How far the mix's figure on a line lies outside the range the line prints
// (a finding's both ways, or on its high side for a figure better the
// lower; a problem's on its side); false for a line without both.
bool mixDistance(const Build& b, const GuideItem& line, float& out);

} // namespace lt::guide
