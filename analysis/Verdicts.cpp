#include "analysis/Verdicts.h"

#include "analysis/Standards.h"

#include <algorithm>
#include <cmath>

namespace lt
{
namespace
{

// How far a band must fall under the one below it to be empty: no music
// falls 25 dB within a third of an octave; a codec's cut or a sample rate's
// edge does.
constexpr float kCliffDb = 25.0f;

// How far a band may stand over the one below it and still be the edge of
// what the track carries, not a lone held tone.
constexpr float kLonePeakDb = 10.0f;

// How far under the loudest band of the low end a band holds next to nothing.
constexpr float kEmptyUnderDb = 24.0f;

// A low-pass's slope: every band up to 16 kHz under the one below it, by
// this much a band on average (18 dB an octave, steeper than any mix's own
// top falls over that span), and by kCliffDb or more in all.
constexpr float kRollOffPerBandDb = 6.0f;

} // namespace

int topBandHad(const Analysis& a)
{
    // A cut: the bands from b up all fall 25 dB or more under band b - 1,
    // which is no lone peak (a held tone) over the band below it.
    int top = kNumBands - 1;
    for (int b = 20; b < kNumBands; ++b)
    {
        const float edge = a.bandLevel[b - 1];
        const float above = *std::max_element(a.bandLevel + b, a.bandLevel + kNumBands);
        if (above < edge - kCliffDb && edge <= a.bandLevel[b - 2] + kLonePeakDb)
        {
            top = b - 2;
            break;
        }
    }
    // A low-pass's steady slope (a codec's at a low bit rate, or a filter on
    // the mix) empties the top as a cut does: the track is carried up to
    // where the slope starts. The 20 kHz band is left out, a file's own
    // anti-alias filter falling there.
    // Under a cut, the slope is looked for under it only.
    const int end = std::min(kNumBands - 2, top);
    for (int b = 20; b + 4 <= end; ++b)
    {
        const float edge = a.bandLevel[b - 1];
        bool falls = edge <= a.bandLevel[b - 2] + kLonePeakDb;
        for (int i = b; i <= end && falls; ++i)
            falls = a.bandLevel[i] < a.bandLevel[i - 1];
        const float fall = edge - a.bandLevel[end];
        if (falls && fall >= kCliffDb && fall >= kRollOffPerBandDb * static_cast<float>(end - b + 1))
        {
            top = b - 1;
            break;
        }
    }
    return a.lossy ? std::min(top, 28) : top;
}

int lowestBandHad(const Analysis& a)
{
    const float loudest = *std::max_element(a.bandLevel + 3, a.bandLevel + 10);
    for (int b = 3; b < 9; ++b)
        if (a.bandLevel[b] > loudest - kEmptyUnderDb)
            return b;
    return 9;
}

bool regionHad(int region, const Analysis& a)
{
    return region >= 0 && region < 6 && kRegionBands[region][1] <= topBandHad(a);
}

bool ringMayBeNote(float hz, float presence)
{
    if (!(hz > 0.0f && hz < 500.0f && presence >= 0.5f))
        return false;
    const double semis = 12.0 * std::log2(static_cast<double>(hz) / 440.0);
    return std::abs(semis - std::round(semis)) <= 0.15;
}


} // namespace lt
