#pragma once
// The numbers and texts of the nine module pages, apart from their drawing:
// each page's file defines its part, the screen draws from them and the tests
// check them against independent formulas.

#include "ui/screen/PageReadings.h"
#include "ui/screen/ScreenGeometry.h"

#include "params/Bands.h"
#include "params/Params.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace lt::ui
{

// The rate curves are computed at: the engine's rate when positive and
// finite, else 48 kHz.
double curveRate(double sampleRate) noexcept;
// Whether a latency can be given at this rate.
inline bool rateKnown(double sampleRate) noexcept
{
    return sampleRate > 0.0 && sampleRate < 1.0e7;
}

// A text padded on the right with blanks to n characters (never shortened).
juce::String padRight(const juce::String& s, int n);

// The frequency at x on a plot: 20 Hz left of it, 20 kHz right of it.
double freqAt(juce::Rectangle<float> plot, float x) noexcept;

//------------------------------------------------------------------ Repair
// One ring's response in dB at angle w (radians per sample): the matched
// second-order inverse of a peaking boost of -g dB at fc with quality q.
double ringResponseDb(double g, double fc, double q, double sampleRate, double w) noexcept;
// The summed response of the switched-on rings at 240 points across the plot:
// with the deepest cuts (cutNow null) or with the cuts now (positive dB).
std::vector<juce::Point<float>> repairCurve(const lt::AllP& p, const float* cutNow, double sampleRate,
                                            juce::Rectangle<float> plot);
// y of a depth on the Repair plot (+-12 dB, held at 1.05 x the half height).
float repairY(juce::Rectangle<float> plot, double db) noexcept;
// A ring's row of the table (k 0..5).
juce::String repairRow(const lt::RpBand& ring, int k, float cutAvg, float cutPeak);
// The text shown when no ring is on.
juce::String repairEmptyText(bool analysisValid);

//------------------------------------------------------------------ Eq
juce::String eqRightText(int phase, int fftSize, int block, double sampleRate);
juce::String eqBandLine(const lt::EqP& eq, int i);
// Whether a band with a gain works on the side.
bool eqSideCurveShown(const lt::EqP& eq);
// The target level of each third-octave band: the references' tone when
// chosen and known, else the genre's median with the style's and the
// Warmth recipe's tilts.
void eqTargets(const PageReadings& r, float out[lt::kNumBands]);
// The output's long-term levels against the targets, less their mean over
// 100 Hz .. 6.3 kHz.
void eqOutputAgainstTarget(const float* longTerm, const float* targets, float out[lt::kNumBands]);
// Half the genre's typical spread per band, held to 1.5 .. 4.5 dB.
float eqSpread(int genre, int band) noexcept;

//------------------------------------------------------------------ Multiband
juce::String mbFigure(float ratio, float gr);
juce::String mbRow(int band, const lt::MbBand& b);
float mbBarHeight(float gr, float plotHeight) noexcept;

//------------------------------------------------------------------ Saturation and Stereo
double saturationShape(int type, double u) noexcept;
// The drive factor k of a drive in dB, and the level a of a meter in dB (held at 4).
double saturationDriveK(float driveDb) noexcept;
double saturationLevelA(float levelDb) noexcept;
// Harmonic h (1..7) of a sine of amplitude a through the shaper, in dB
// against the fundamental (out[0] unused).
void saturationHarmonics(int type, double a, double out[8]);
// The harmonics' bars start at this level: what lies under it is below the
// page's floor, and its label says so ("<-90") instead of a figure like -222.
inline constexpr double kHarmonicFloorDb = -90.0;
juce::String saturationHarmonicLabel(double db);
juce::String saturationLine(const lt::SaP& sa);
juce::String stereoRightText(float mono);
juce::String stereoLine(float correlation, const lt::StP& st);
// A scope dot (sx across, sy up, each -1..1) of one sample pair.
juce::Point<float> scopeDot(float l, float r, float scale, float side) noexcept;
// The scope's scale for its samples (follows the level).
float scopeScale(const float* l, const float* r, int n, float side) noexcept;

//------------------------------------------------------------------ Clipper and Dither
juce::String clipperRightText(float ceil);
double ditherBaseDb(int bits) noexcept;
double ditherFlatDb(double hz, double sampleRate, int bits) noexcept;
// 10 log10 |H|^2 of the noise-shaping filter at hz.
double ditherShapingDb(double hz, double sampleRate) noexcept;
float ditherY(juce::Rectangle<float> plot, double db) noexcept;
juce::String ditherRightText(int bits, int shape, double sampleRate);
juce::String ditherTotalLine(int bits, bool on);

//------------------------------------------------------------------ Limiter
juce::String limiterRightText(bool delta, int lookSamples, int ispDelay, bool fast, double sampleRate);
juce::String limiterStats(float grNow, const lt::dsp::MeterRing* gr, float held);
juce::String limiterSettings(const lt::LiP& li);
float limiterCeilingY(juce::Rectangle<float> plot, float ceil) noexcept;

//------------------------------------------------------------------ Sculptor
// Its lower graph's scale: the range plus the enhance, each clamped.
float sculptorScale(float maxDb, float enhance) noexcept;
juce::String sculptorLevelLabel(float v);
juce::String sculptorStatusOne(const lt::ScP& sc, bool on, int genre, bool noCurve, bool learning);
juce::String sculptorStatusTwo(const lt::ScP& sc, bool on, const PageReadings& r);
// The third status line: how to drag the edges, or, with LOW set above HIGH,
// where SCULPTOR acts.
juce::String sculptorStatusThree(const lt::ScP& sc);
// The labels of the action region's handles, the lower edge's first: each
// names the knob that holds its edge ("LOW 250 Hz", "HIGH 8.00 kHz").
std::array<juce::String, 2> sculptorHandleLabels(const lt::ScP& sc);
float sculptorHandleWidth(const juce::Font& font, const juce::String& label);
// HEARD IN THIS MIX: the kick, bass notes and lead found in the measured mix;
// with none found, that the mix (measured or not) holds none yet.
juce::String sculptorHeard(const lt::ScCurve& c, bool mixMeasured);
// The focused element's bands (focus 1..7; none otherwise), its own first
// (where it was found in the mix, when it was), with their labels.
struct SculptorBand
{
    float lo = 0.0f, hi = 0.0f;
    juce::String label;
    bool lift = true;
};
std::vector<SculptorBand> sculptorBands(int focus, const lt::ScCurve& c);
// The third-octave band nearest to hz (the lower one on a tie).
int sculptorBandAt(double hz) noexcept;
juce::String sculptorBandHelp(const PageReadings& r, int band);

} // namespace lt::ui
