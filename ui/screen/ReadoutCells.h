#pragma once
// The level strip's texts and numbers: eight cells measured against released
// tracks of the chosen genre, the source and genre lines, and the bottom line
// (streaming normalisation or the equal-loudness comparison). Pure: built
// from one tick's readings, with no component and no processor.

#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lt::ui
{

// One cell of the strip.
struct ReadoutCell
{
    juce::String title;
    juce::String valueText;  // the master value as shown; "--" when none
    juce::String inputText;  // the second line
    juce::String verdict;
    juce::String help;
    float value = 0.0f;
    float scaleLo = 0.0f;    // outer band (10th percentile of released tracks)
    float zoneLo = 0.0f;     // typical zone (25th percentile)
    float zoneHi = 0.0f;     // (75th percentile)
    float scaleHi = 0.0f;    // (90th percentile)
    float target = 0.0f;     // NaN for none
    float mark = 0.0f;       // NaN for none
    float reference = 0.0f;  // mean of the learned references; NaN for none
    bool hasValue = false;
    bool bad = false;        // over the ceiling, out of phase
    bool estimate = false;   // the genre figures are an estimate
    bool upperOnly = false;  // only the zone's upper edge counts
    // The figure is the chain's before a change, shown (dim) until the chain
    // playing is checked again; its verdict says so.
    bool previous = false;
};

inline constexpr int kReadoutCells = 8;
enum ReadoutCellIndex : int
{
    cellLoudness = 0,
    cellLoudestPart,
    cellTruePeak,
    cellRms,
    cellDynamics,
    cellRange,
    cellLimiting,
    cellStereo
};

// The output meters and running statistics as read this tick.
struct ReadoutLive
{
    float integrated = -100.0f;      // output loudness meter
    float loudnessRange = 0.0f;      // from its short-term histogram (liveLoudnessRange)
    float maxShortTerm = -100.0f;
    float maxMomentary = -100.0f;
    float truePeak = 0.0f;           // linear peak of the output true-peak meter
    float maxSamplePeak = 0.0f;      // linear
    float loudRmsDb = -100.0f;
    float monoIntegrated = -100.0f;  // mono loudness meter
    float minCorrelation = 1.0f;
    float meanLoudGr = 0.0f, maxLoudGr = 0.0f, maxLoudGrSec = 0.0f;
    float inIntegrated = -100.0f;    // input loudness meter
    float inTruePeak = 0.0f;         // linear peak of the input true-peak meter
    float rmsDb = -100.0f;           // last 300 ms
    int overCount = 0;
};

// Everything one refresh reads.
struct ReadoutInputs
{
    bool verified = false;  // a verification is held
    bool pending = false;   // ... but the chain changed since (verifyPending): its figures are the chain's before
    bool rebuilding = false;  // a new master for the mix held is on its way (pending then too)
    bool byLumentrace = false; // the change on its way is the self-check's halving, not the user's
    int workStage = 0;      // the worker's stage; 4 verifying
    lt::Analysis master;    // the verification's analysis (read when verified)
    float limitAvg = 0.0f, limitMax = 0.0f, limitMaxAt = 0.0f;
    float songStart = 0.0f; // where the measured audio begins in the song, s (times are written in song time)
    lt::Analysis mix;       // the mix's analysis
    bool haveCapture = false;
    std::vector<lt::Reference> references;
    ReadoutLive live;
    float tgtLufs = -8.5f;  // raw values of tgt_lufs and li_ceil
    float ceiling = -1.0f;
    bool limiterOn = true;
    int genre = 0;          // assistant settings
    int style = 0;
    unsigned recipes = 0;
    bool abOn = false;      // A/B compare on (abActive or abFlip)
    // The genre statistics (kNumGenres rows); null for lt::kStandards.
    const lt::StandardRow* standards = nullptr;
};

struct ReadoutTexts
{
    ReadoutCell cells[kReadoutCells];
    juce::String sourceLine, genreLine, streamingLine, equalLine;
};

ReadoutTexts computeReadout(const ReadoutInputs& in);

// What one streaming platform normalising to `level` LUFS does to a master
// of integrated loudness I and true peak TP.
juce::String streamingPlatformText(float integrated, float truePeak, float level);

// The average limiting HOLD QUALITY allows for a style and recipe bits.
float holdQualityLimit(int style, unsigned recipes);

// Loudness range from a short-term histogram of the output meter (900 bins
// of 0.1 LU from -80 LUFS); 0 with fewer than 10 gated values.
float liveLoudnessRange(const std::uint32_t* counts, int bins);

// One decimal (or `decimals`) in the framework's fixed-decimal text.
juce::String fixed(float v, int decimals = 1);

} // namespace lt::ui
