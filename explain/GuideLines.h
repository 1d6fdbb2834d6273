#pragma once
// The guide's line builders, one file a family: the findings' lines
// (GuideFindingLines.cpp), the loudness line's reasons and the held-back
// loudness (GuideLoudnessLines.cpp), the mix's problems (GuideProblemLines.cpp),
// the problems of the master alone (GuideMasterLines.cpp), the diagnosis's
// issues (GuideIssueLines.cpp), and the counts, headline and module rows
// (GuideSummary.cpp).

#include "explain/GuideBuild.h"

namespace lt::guide
{

// ---- GuideFindingLines.cpp

// A high-pass under 30 Hz that a recipe asked for, with no fault measured:
// a move of the style, not a finding.
bool styleHighPass(const Finding& f);

// A finding's line title: the kind's own words, which way for the tonal
// kinds ("Too much low end", "Thin low end").
juce::String findingTitle(const Finding& f, bool tooMuch);

// What the whole mix is judged against, by the source of its figures.
juce::String typicalWords(const Build& b);

// A move as another line names it: its own text, or for the loudness, the
// GAIN it drives the limiter with (its text is the whole verified sentence).
juce::String moveOf(const Build& b, const Finding& f);

// One line per finding (moves too small to make or not needed make none).
void findingLines(Build& b);

// ---- GuideLoudnessLines.cpp

// What the loudness line owes the producer beyond its figures: why a master
// held short by the GAIN's end stop is short and what to do, that a master
// quieter than its mix was turned down (and by how much) or, for a mix under
// its target, what held it there, where the master sits against released
// tracks of the genre where that is not among them, and why a master
// no louder than its mix still limits its loudest hit hard, with the fix on
// the side that adds most of that hit's excess.
void loudnessWhy(const Build& b, const Finding& f, GuideItem& line);

// The held-back loudness line's culprits, read once the guide is in order.
void headroomLine(Build& b);

// ---- GuideProblemLines.cpp

// A finding works on a problem's band.
bool overlaps(const Finding& f, const Problem& p);

// One line per problem heard in the mix, joined with the finding or line of
// the same band where one exists.
void mixProblemLines(Build& b);

// ---- GuideMasterLines.cpp

// What to do about a problem the master itself caused, naming only the moves
// that play: a module switched off or a move at 0 is no cause to lower. The
// advice is the master's (the mix did not have it), and asks to undo a
// change only where one was made by hand.
juce::String masterFix(int kind, const Build& b);

// Lines for the problems the master has that the mix has not.
void masterProblemLines(Build& b);

// ---- GuideIssueLines.cpp

// One line per judged issue of the diagnosis, or its figures given to the
// line of the same band; the checks not judged go to notJudged.
void issueLines(Build& b, juce::StringArray& notJudged);

// The width line and the lines on what cancels in mono speak of one stereo
// image: while any of them is left on the master, a correlation nudged over
// 0 in the width's own bands fixes nothing the producer hears in mono, so
// the width is at most partly fixed and its line points to what is left.
void widthFollowsPhase(Build& b);

// ---- GuideSummary.cpp

// The counts of the guide's sections.
void countLines(const Build& b, Guide& g);

// The headline over the guide.
juce::String headlineOf(const Build& b, const Guide& g);

// The checks the mix passed: those no line of the guide speaks of, in any
// state (a mono file passes no stereo check).
void fineList(const Build& b, Guide& g);

// One status line per module.
void moduleLines(const Build& b, Guide& g);

} // namespace lt::guide
