#pragma once
// Credit by measurement: what each move and each module did to a figure of
// the loudest part, from the solve's render of the chain with and without
// each module (the tonal credit), and the "What moved it" and "What moved it
// the other way" sentences built on it. Reads the guide's inputs and the tonal credit.

#include "explain/GuideBuild.h"
#include "explain/GuideVerdicts.h"

#include <array>

namespace lt::guide
{

// The weights of a band of frequencies: the mean of the bands whose centres
// lie in it (the nearest band when none does).
std::array<float, kNumBands> bandWeights(float lo, float hi);

// The weights of a tonal finding's own figure: its band, smoothed with its
// neighbours; the 16 kHz band for the air.
std::array<float, kNumBands> figureWeights(const Build& b, const Finding& f);

// What a finding's move does to a figure weighed by w on the loudest part:
// an EQ move by its response, any other by its module's measured change (a
// module with moves in several bands, the Multiband's or the Repair's, gives
// it to the move whose band the figure's lies in).
float moveEffect(const Build& b, const Finding& f, const std::array<float, kNumBands>& w, float lo, float hi);

// What a module did to a figure weighed by w on the loudest part.
float moduleEffect(const Build& b, int module, const std::array<float, kNumBands>& w);

// A problem heard as a band's level: its figure follows what the moves do
// to that band.
bool bandProblem(const Problem& p);

// Whether a module's measured change of the band lo..hi on the loudest part
// can be named as its doing. The Sculptor and the Multiband act only inside
// their bands: a cut there moves the rest only against the average the
// figures are levelled on. A module that only takes level down (the Limiter,
// the Sculptor cutting, the Multiband without a band's gain up) lowers
// bands: one it takes less from rises only against the others.
bool canBeNamed(const Build& b, int module, float lo, float hi, float e);

// The colour's own doing on the loudest part, while the plan plays: the
// loudest peak over the average level going into the saturation and coming
// out of it (level-matched, it makes the track denser, not louder).
juce::String colourFigures(const Build& b, const Finding& f);

// For a tonal finding's line while the plan plays: which modules moved its
// figure on the loudest part toward the range, and which away from it, by
// the smallest audible step or more. The move's own share is named when
// another module's is; nothing is said when the move alone moved it.
juce::String creditSentences(const Build& b, const Finding& f, const GuideItem& line, int* worstAgainst = nullptr);

// What moved an issue's own figure: the muddy kick region's 150-350 Hz
// against the kick's 40-100 Hz by each module's measured change on the
// loudest part, a band's correlation by the Stereo's width where it reaches
// that band. A fix or a step nearer names what did it; where the modules were
// measured and none did, the change is not the master's and the line stays
// the mix's.
void issueFigureCredit(const Build& b, const Issue& issue, GuideItem& line);

// What moved a region's figure, measured with each module switched off on
// the loudest part: a fix names the modules that moved it in, a region
// brought nearer by the step is partly the master's only where a module
// measurably did it, and a region left further out by the step says the
// master made it worse, with what worked against it.
void regionCredit(const Build& b, const ToneIssue& tone, float mixLevel, float masterLevel, const float* edges,
                  GuideItem& line);

// Credit on the whole track, where the check rendered the verified chain
// with each module off in turn: the module whose switching off moves a
// problem's figure (masterValue, on the master) back by the smallest audible
// step or more, the most (the Limiter's GAIN being the target's price, it is
// named only where no module the solve can turn down moves it as far). -1
// where none does or nothing was rendered; without gets the figure with that
// module off. others, when given, gets a bit (1 << m) for every other module
// whose switching off moves the figure back by the step or more as well.
int wholeTrackCulprit(const Build& b, const Problem& p, float masterValue, const juce::String& unit, float& without,
                      unsigned* others = nullptr);

// The same for a tonal finding's band: the module whose switching off brings
// the band's level against the typical balance (masterValue on the master)
// back toward its range lo..hi by the step or more, the most.
int wholeTrackToneCulprit(const Build& b, int band, float masterValue, float lo, float hi, float& without,
                          unsigned* others = nullptr);

// What the whole track showed with the culprit off: "Works against it on the
// whole track: EQ (+2.9 dB with EQ off)." or, on a line the master brought
// in, "From EQ, measured on the whole track (…)."
juce::String wholeTrackCreditText(int module, float without, const juce::String& unit, bool fromMaster);

// What to do about a line a module made worse on the whole track.
juce::String wholeTrackAdvice(const Build& b, int module);

// A line the Limiter's GAIN measurably made worse is the price of the target,
// not a move to take back: its words name the trade and what the GAIN bought.
void priceOfTheTarget(Build& b);

} // namespace lt::guide
