#pragma once
// Advice: what each line tells the producer to do in the mix, by the band it
// measured and the distance it prints, or plainly why there is nothing to do;
// advice past what the mix sets questioned first, one amount and one move
// per region, and the file's own top band. Reads the lines made, the mix's
// analysis and the findings.

#include "explain/GuideBuild.h"

namespace lt::guide
{

// The band of the spectrum a tonal line measured and prints ("around
// 630 Hz"); -1 when the guide cannot tell (no analysis of the mix).
int measuredBand(const Build& b, const Finding& f);

// What the over-time measurement joined to a tonal line found carrying the
// region (the sound that rises when it is too loud there), as advice names
// it; empty where none was measured, or where the line asks the other way.
juce::String carriedBy(const Build& b, const GuideItem& line, float hz, bool lower);

// Advice to move a tonal line's own band in the mix, its amount left for
// withAmount: the band named is the band measured. who names what to move
// where the line measured what carries the band; else the band's usual parts.
juce::String toneAdvice(const Build& b, const Finding& f, bool lower, bool orRowSpan, const juce::String& who = {});

// The tonal kinds whose lines move a band of the mix (low end to top).
bool toneKind(Kind k);

// An amount past what a mix move sets states the distance the line prints
// and asks for the cause instead of the move; one far past what the genre's
// tracks spread over questions the comparison too.
void questionFarAdvice(Build& b);

// The mix's ring near hz may be a note of the music, as its line says.
bool mayBeNote(const Build& b, float hz);

// A line whose figure is still outside its range on the master and says
// nothing to do gets what to do in the mix, in its measured band and by its
// printed distance, or plainly why there is nothing to do.
void adviceForWhatIsLeft(Build& b);

// The hats are not raised on one line and softened on another: where the mix
// has hits too sharp above 6 kHz, brightening names the held parts.
void noHatsBothWays(Build& b);

// A band-limited file: what it means for the master and what to do.
// A file whose band ends well below the top of a release (under 16 kHz, or
// a sample rate under 44.1 kHz) is no file to master from: the cut is then
// the first thing to fix. Returns the cut, 0 for a file fit to master.
float unusableCut(const Analysis* a, bool& byRate);

inline const juce::String kCutTitle = "Cut off above ";

// The line for a file whose band ends under the top of a release, and the
// advice above its cut held back.
void bandLimitedLine(Build& b);

// One region, one amount: of two lines asking the mix to move one band the
// same way, the larger move is asked for and the smaller points to it; a
// comparison in doubt hands out no amount beside a line that measures the
// band another way.
void oneAmountPerRegion(Build& b);

// One move per region: two lines asking the mix for the same move (both a
// cut, or both a boost) on bands that overlap would be applied one on top of
// the other, and the region would get the sum. A broad move spreads about
// three quarters of an octave either side of the band it names, so lines
// whose bands lie within an octave and a half of each other, or whose region
// holds the other's band, ask one move: the line asking the most keeps its advice (a line still
// outside its range before one the master fixed) and names the others; they
// point to it instead of asking a second move of their own.
void oneMovePerRegion(Build& b);

} // namespace lt::guide
