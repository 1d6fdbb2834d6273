#pragma once
// Per-second held/hit measurement of a track: what is held (pads, bass lines,
// reverbs) and what is hit (kicks, snares, hats), in the centre and the side,
// per third-octave band and per second, summed up in fourteen track metrics.

#include "analysis/Analysis.h"
#include "analysis/Capture.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lt
{

// Index of Insight::metric and Insight::measured (and the metric rows of the
// genre statistics).
enum InsightMetric : int
{
    mud = 0,            // dB, median over the used seconds of the second's mud
    bassBoom = 1,       // dB, boomiest low band's notes over the typical bass note
    kickOverBass = 2,   // dB, kick-band hit level over held level on the kick hits
    leadOverRest = 3,   // dB, held centre over everything else in the lead window
    leadStandOut = 4,   // dB, how much more centred the best window is than the typical band
    presenceLoud = 5,   // dB, 95th percentile of the seconds' presence
    spikeMid = 6,       // dB, band-range spike at 2 to 5 kHz
    spikeHigh = 7,      // dB, band-range spike at 6.3 to 12.5 kHz
    sideOverCentre = 8, // dB, held side over held centre, 315 Hz to 3.15 kHz
    correlationLow = 9, // -1..1, 5th percentile of the per-second correlation
    peakOverLevel = 10, // dB, median sample peak over RMS
    loudSpread = 11,    // LU, 90th minus 10th percentile of the cell loudness
    loudOverMiddle = 12,// LU, loud seconds' mean loudness over the middle seconds'
    lowHitOverHeld = 13 // dB, centre hit over centre held at 40 to 125 Hz
};

// The four parts every held/hit array is ordered by.
enum InsightPart : int
{
    centreHeldPart = 0,
    centreHitPart = 1,
    sideHeldPart = 2,
    sideHitPart = 3
};

// One second of audio.
struct InsightSecond
{
    float time = 0.0f;              // the second's index, s
    std::uint8_t cellClass = 2;     // section class of the cell holding the middle of the second
    float cellLoudness = -100.0f;   // LUFS, that cell's loudness
    float level = -100.0f;          // dB, mean total level of bands 7..25 (100 Hz to 6.3 kHz)
    float bandLevels[4][31] = {};   // dB per part (InsightPart order) and band
    float bandPeak[31] = {};        // dB, 95th minus 50th percentile of the band's frame levels
    float peakOverLevel = 0.0f;     // dB, sample peak over RMS
    float mud = 0.0f;               // dB, held level at 250 to 500 Hz over level
    float presence = 0.0f;          // dB, total level at 2 to 5 kHz over level
    float centreShare[6] = {};      // per tonal region (Pc - Ps) / (Pc + Ps); 1 for silence
    float kickOverBass = 0.0f;      // dB, median kick hit over held bass in this second
    float bassBoom = 0.0f;          // dB, 75th percentile of this second's notes over the typical note
    float leadOverRest = 0.0f;      // dB, lead window's held centre over the rest
};

// The measurement of one track; a record that is not valid is ignored.
struct Insight
{
    bool valid = false;
    float duration = 0.0f;                   // s, written only when the measurement completes
    std::vector<InsightSecond> seconds;      // one per whole second
    float metric[lowHitOverHeld + 1] = {};   // the 14 metrics in InsightMetric order; 0 when not measured
    bool measured[lowHitOverHeld + 1] = {};
    float boomHz = 0.0f;                     // centre of the band where bass notes boom
    float kickBandHz = 0.0f;                 // centre of the band nearest the kick's fundamental
    float leadBand[2] = {};                  // lower and upper edge of the lead window, Hz
    float regionShare[6][4] = {};            // per tonal region, shares of the four parts
    int frames = 0;                          // frames detected as kick hits
};

// A kick whose 150-350 Hz stands this far over its own 40-100 Hz has no low
// body: what hits on the beat is no kick drum.
inline constexpr float kNoKickBodyDb = 20.0f;

// Whether the mix has a kick, the one verdict every text reads: the steady
// kick on the beat of the loud parts (with a body), or, where no steady beat
// was found, kick hits over the bass measured in most of them (an insight not
// valid adds nothing). A steady beat without a body rules the kick out.
bool kickFound(const Analysis& analysis, const Insight& insight);

// Whether the mix has a lead: a centred, held part standing out of its band
// in the loud parts.
bool leadFound(const Insight& insight);

// Called with the fraction done (0.7, 0.85, 1.0); returning false cancels.
using InsightProgress = std::function<bool(float)>;

// Measures a capture whose whole-track analysis is `analysis`. Returns the
// default (not valid) record when the capture is too short, its channels
// differ in length, its rate is below kLowestSampleRate, the analysis is not
// valid, or the progress function cancels. `threads` 0 picks the worker count from the machine
// (insightThreadCount); a positive value forces that many workers. Results
// do not depend on the worker count.
Insight measureInsight(const Capture& capture, const Analysis& analysis, const InsightProgress& progress = {},
                       int threads = 0);

// Workers for a machine with `hardwareThreads` hardware threads (0 = unknown):
// half of them, at most 4, and one on a single core.
int insightThreadCount(unsigned hardwareThreads);

} // namespace lt
