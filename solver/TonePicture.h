#pragma once
// The mix's tonal picture: every figure a check judges the tonal balance by
// (the EQ's five rows, the diagnosis' six regions, the kick's boxiness, the
// energy above 16 kHz, the bands the mix is too loud in at times), each as a
// value on the mix, the range it should sit in and the bands it is made of.
// A tonal move is judged against the whole picture: what it does to the
// bands of another figure may not push that figure 0.5 dB or more further
// from its range, nor across it. (The figures are levelled on the mean of
// 100 Hz to 6.3 kHz; a move's share of that mean is left out: a cut at 250 Hz
// does not push the air.)

#include "analysis/Analysis.h"
#include "analysis/Standards.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt
{

// One figure of the picture.
struct ToneFigure
{
    juce::String name;       // plain words: "the sub", "the low mids around 160 Hz"
    float value = 0.0f;      // on the mix, as its check measures it
    float lo = 0.0f;         // the range it should sit in
    float hi = 0.0f;
    float w[kNumBands] = {}; // its change per dB of level change of each of its own bands
    int row = -1;            // the EQ row (kTone order) whose own figure it is; -1 none
    bool loudAtTimes = false; // a band the mix is too loud in at times: any lift is out
};

// How much a change of level of its own bands (dB per band) moves a figure.
float figureChange(const ToneFigure& f, const float change[kNumBands]);

// How much a figure made of the bands w weighs moves for a level change of
// every band (dB), once levelled on the mean of 100 Hz to 6.3 kHz as the
// tonal figures are: its own bands' change less their weight's share of the
// mean's.
float levelledChange(const float w[kNumBands], const float change[kNumBands]);

// How far a change of delta dB takes the figure out of its range: the growth
// of its distance from the range, or, where it ends on the other side of the
// range than it started (or started inside), its whole distance there. 0 or
// less: no push.
float pushOut(const ToneFigure& f, float delta);

// The smallest push a listener hears, and the one no move may make.
inline constexpr float kTonePushDb = 0.5f;

// What a change of delta dB does to the figure, in words, after "would":
// "push the sub further above its typical range", "lift 200-500 Hz, where
// the mix is already too loud at times (mud in the intro)".
juce::String pushWords(const ToneFigure& f, float delta);

// The picture of a mix. spotBand gives, per EQ row (kTone order), the band
// its finding is about (the worst band of the row); loudBands are the bands
// the mix is too loud in at times.
std::vector<ToneFigure> tonePicture(const SolveSettings& settings, const Analysis& mix, const int spotBand[5]);

// The side the genre's region checks put the EQ row of a tonal kind (low to
// top) on: +1 a region of it past the genre's P90, -1 past its P10 (for the
// low end, SUB and BASS both), 0 none or both; 0 for the other kinds and when
// the solve follows reference tracks. The row is then judged only at a band
// on that side.
int regionSide(Kind kind, const Analysis& analysis, const SolveSettings& settings);

// The level change of every band (dB, at the band centres) that one tonal row
// of an EQ record makes on its own, at its gain, frequency and Q; all 0 for a
// kind that is no tonal row.
void rowResponse(const EqP& eq, Kind kind, float out[kNumBands]);

} // namespace lt
