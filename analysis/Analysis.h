#pragma once
// The whole-mix measurement record. It is plain data, copied byte for byte
// wherever it travels, and stored in the host project as its 6,488 bytes: the
// layout below is a stored format. Padding is spelled out as zeroed fields so
// the stored bytes of equal records are equal.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lt
{

// Class of a 100 ms block and of a section-map cell.
enum class CellClass : std::uint8_t
{
    quiet = 0,
    middle = 1,
    loud = 2
};

// A peak rings once it stands this far over its surroundings: the detection
// keeps nothing lower, so every height it reports prints as 7.0 dB or more.
// Every judgement of a ring's height (the solve's, the master's check, a
// guide line's status, the notch advised) draws this one line: a height
// that prints at 7.0 dB stands at the line, not over it, so it is no ring
// to cut or to list, and a notch that takes a ring to 7.0 dB clears it.
constexpr float kRingStartsDb = 7.0f;
// The top of a ring's range: the highest height, to the printed tenth, that is no ring.
constexpr float kRingRangeHiDb = kRingStartsDb;

// One ring inside the record (20 bytes).
struct Resonance
{
    float hz = 0.0f;       // centre frequency
    float excess = 0.0f;   // dB over its surroundings (the sort key)
    float presence = 0.0f; // share of the analysed frames in which it rings
    float q = 8.0f;        // measured quality factor, 4..16
    std::int32_t side = 0; // 1 when it lives mostly in the side signal
};

// An isolated peak: time of the 50 ms block centre and its height over the
// 99th percentile of the block peaks.
struct StrayPeak
{
    float time = 0.0f;
    float db = 0.0f;
};

// A stretch of the track, seconds; end exclusive.
struct Span
{
    float start = 0.0f;
    float end = 0.0f;
};

struct Analysis
{
    static constexpr std::int32_t kVersion = 2;
    static constexpr int kMaxCells = 1024;
    static constexpr int kMaxRings = 8;
    static constexpr int kMaxLowPeaks = 3;
    static constexpr int kMaxStrayPeaks = 5;
    static constexpr int kBands = 31;

    std::int32_t version = kVersion;
    bool valid = false;
    bool callerFlag = false;
    bool lossy = false;
    bool levelTrusted = true;
    bool whole = false;
    bool tempoFound = false;
    std::uint8_t pad0[6] {};

    double sampleRate = 48000.0;
    float duration = 0.0f;
    float tempo = 120.0f;

    float integrated = -100.0f;
    float loudnessRange = 0.0f;
    float maxShortTerm = -100.0f;
    float loudLevel = -100.0f;
    float maxMomentary = -100.0f;
    float truePeak = -100.0f;
    float samplePeak = -100.0f;
    float loudRms = -100.0f;
    float loudLoudness = -100.0f;
    float crest = 0.0f;
    float plr = 0.0f;
    float psrLow = 0.0f;
    float dcLeft = -120.0f;
    float dcRight = -120.0f;
    float balance = 0.0f;
    std::int32_t clipRuns = 0;
    float firstClipTime = -1.0f;
    float peakTime = 0.0f;

    float loudShare = 0.0f;
    float middleShare = 0.0f;
    float quietShare = 0.0f;
    std::int32_t cellCount = 0;
    float cellSeconds = 1.0f;
    float cellLoudness[kMaxCells] {};
    std::uint8_t cellClass[kMaxCells] {};

    float excerptStart = 0.0f;
    float excerpt2Start = 0.0f;
    float excerptLength = 0.0f;
    float excerpt2Length = 0.0f;

    float bandLevel[kBands] {};
    float regionLevel[6] {};
    float bandP50[kBands] {};
    float bandP90[kBands] {};
    float bandP98[kBands] {};
    float sideOverMid[kBands] {};
    float bandCorrelation[kBands] {};
    float monoLoss = 0.0f;
    float corrMin = 1.0f;
    float sideOverMidHigh = -60.0f;

    Resonance rings[kMaxRings] {};
    std::int32_t ringCount = 0;
    std::int32_t ringsFound = 0;
    float lowPeakHz[kMaxLowPeaks] {};
    float lowPeakDb[kMaxLowPeaks] {};
    std::int32_t lowPeakCount = 0;

    bool kickValid = false;
    std::uint8_t pad1[3] {};
    std::int32_t kickHits = 0;
    float kickHz = 0.0f;
    float kickDecay = 0.0f;
    float kickProminence = 0.0f;
    float kickBoxiness = 0.0f;
    float subsonicPeak = 0.0f;
    float crestLow = 0.0f;
    float crestHigh = 0.0f;
    StrayPeak strayPeaks[kMaxStrayPeaks] {};
    std::int32_t strayPeakCount = 0;
    float loudJump = 0.0f;
    float detectorLevels[21] {};
    float detectorLevelsHigh[21] {};

    // True when every field is one a measurement can hold: the current
    // version, every count within its array, every number finite, every
    // flag 0 or 1, every cell class a CellClass and the divisors positive;
    // and, in a valid record, every number within the range the analysis
    // produces (sample rate 8 to 768 kHz, levels, shares, times within the
    // track, the rings, low-end and stray peaks in use).
    bool isSound() const noexcept;
};

static_assert(std::is_trivially_copyable_v<Analysis>);
static_assert(std::is_standard_layout_v<Analysis>);
static_assert(sizeof(Resonance) == 20);
static_assert(sizeof(Analysis) == 6488);
static_assert(offsetof(Analysis, valid) == 4 && offsetof(Analysis, tempoFound) == 9);
static_assert(offsetof(Analysis, sampleRate) == 16 && offsetof(Analysis, duration) == 24);
static_assert(offsetof(Analysis, integrated) == 32 && offsetof(Analysis, loudLevel) == 44);
static_assert(offsetof(Analysis, truePeak) == 52 && offsetof(Analysis, psrLow) == 76);
static_assert(offsetof(Analysis, clipRuns) == 92 && offsetof(Analysis, peakTime) == 100);
static_assert(offsetof(Analysis, cellCount) == 116 && offsetof(Analysis, cellLoudness) == 124);
static_assert(offsetof(Analysis, cellClass) == 4220 && offsetof(Analysis, excerptStart) == 5244);
static_assert(offsetof(Analysis, excerpt2Length) == 5256 && offsetof(Analysis, bandLevel) == 5260);
static_assert(offsetof(Analysis, regionLevel) == 5384 && offsetof(Analysis, bandP50) == 5408);
static_assert(offsetof(Analysis, bandP90) == 5532 && offsetof(Analysis, bandP98) == 5656);
static_assert(offsetof(Analysis, sideOverMid) == 5780 && offsetof(Analysis, bandCorrelation) == 5904);
static_assert(offsetof(Analysis, monoLoss) == 6028 && offsetof(Analysis, sideOverMidHigh) == 6036);
static_assert(offsetof(Analysis, rings) == 6040 && offsetof(Analysis, ringCount) == 6200);
static_assert(offsetof(Analysis, lowPeakHz) == 6208 && offsetof(Analysis, lowPeakDb) == 6220);
static_assert(offsetof(Analysis, lowPeakCount) == 6232 && offsetof(Analysis, kickValid) == 6236);
static_assert(offsetof(Analysis, kickHits) == 6240 && offsetof(Analysis, subsonicPeak) == 6260);
static_assert(offsetof(Analysis, crestHigh) == 6268 && offsetof(Analysis, strayPeaks) == 6272);
static_assert(offsetof(Analysis, strayPeakCount) == 6312 && offsetof(Analysis, loudJump) == 6316);
static_assert(offsetof(Analysis, detectorLevels) == 6320 && offsetof(Analysis, detectorLevelsHigh) == 6404);

// The tonal regions' levels from the band levels: each region's mean band
// level against the mean of the 100 Hz to 6.3 kHz bands (regionLevel).
void fillRegionLevels(Analysis& a) noexcept;

// Restores a stored record from its bytes. Bytes of the wrong size, or a
// record that is not sound (a damaged or foreign store), give a default
// record (not valid) and false; a sound record is taken as stored.
bool restoreAnalysis(const void* bytes, std::size_t size, Analysis& out) noexcept;

} // namespace lt
