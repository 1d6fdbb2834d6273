#include "analysis/Analysis.h"
#include "analysis/LowEnd.h"

#include "analysis/Genres.h"
#include "analysis/Standards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace lt
{

namespace
{
bool finite(float v) noexcept
{
    return std::isfinite(v);
}

template <size_t N>
bool allFinite(const float (&values)[N]) noexcept
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Reads the byte of a bool without interpreting it, so a damaged store
// (a byte other than 0 or 1) is seen as such.
bool flagByteSound(const Analysis& a, size_t offset) noexcept
{
    unsigned char b = 0;
    std::memcpy(&b, reinterpret_cast<const unsigned char*>(&a) + offset, 1);
    return b <= 1;
}
bool within(float v, float lo, float hi) noexcept
{
    return v >= lo && v <= hi; // false for NaN
}

template <size_t N>
bool allWithin(const float (&values)[N], float lo, float hi, int used = static_cast<int>(N)) noexcept
{
    for (int i = 0; i < used; ++i)
        if (!within(values[i], lo, hi))
            return false;
    return true;
}

// Ranges a measurement can produce. Levels reach from the -240 dB floor of the
// band powers to the 180 dB over full scale that the analysis still takes as
// sound; differences of two levels span twice that.
constexpr float kLevelLo = -300.0f, kLevelHi = 250.0f;
constexpr float kDiff = 600.0f;
constexpr float kShareSlack = 1.0e-3f;

bool rangesSound(const Analysis& a) noexcept
{
    if (!(a.sampleRate >= 8000.0 && a.sampleRate <= 768000.0))
        return false;
    const float end = a.duration + 1.0f; // times may round up to the end of the last block
    if (!within(a.duration, 0.0f, 7200.0f) || !within(a.tempo, 0.0f, 1000.0f))
        return false;
    for (float v : { a.integrated, a.maxShortTerm, a.loudLevel, a.maxMomentary, a.truePeak, a.samplePeak, a.loudRms,
                     a.loudLoudness, a.dcLeft, a.dcRight })
        if (!within(v, kLevelLo, kLevelHi))
            return false;
    for (float v : { a.crest, a.plr, a.psrLow, a.balance, a.monoLoss, a.sideOverMidHigh, a.kickProminence,
                     a.kickBoxiness, a.crestLow, a.crestHigh })
        if (!within(v, -kDiff, kDiff))
            return false;
    if (!within(a.loudnessRange, 0.0f, kDiff) || !within(a.loudJump, 0.0f, kDiff) || !within(a.subsonicPeak, 0.0f, kDiff))
        return false;
    if (!(a.firstClipTime == -1.0f || within(a.firstClipTime, 0.0f, end)) || !within(a.peakTime, 0.0f, end))
        return false;
    for (float v : { a.loudShare, a.middleShare, a.quietShare })
        if (!within(v, 0.0f, 1.0f + kShareSlack))
            return false;
    if (!within(a.cellSeconds, 1.0f, 7200.0f))
        return false;
    for (float v : { a.excerptStart, a.excerpt2Start, a.excerptLength, a.excerpt2Length })
        if (!within(v, 0.0f, end))
            return false;
    if (!allWithin(a.cellLoudness, kLevelLo, kLevelHi) || !allWithin(a.bandLevel, kLevelLo, kLevelHi)
        || !allWithin(a.bandP50, kLevelLo, kLevelHi) || !allWithin(a.bandP90, kLevelLo, kLevelHi)
        || !allWithin(a.bandP98, kLevelLo, kLevelHi) || !allWithin(a.detectorLevels, kLevelLo, kLevelHi)
        || !allWithin(a.detectorLevelsHigh, kLevelLo, kLevelHi) || !allWithin(a.regionLevel, -kDiff, kDiff)
        || !allWithin(a.sideOverMid, -kDiff, kDiff) || !allWithin(a.bandCorrelation, -1.001f, 1.001f)
        || !within(a.corrMin, -1.001f, 1.001f))
        return false;

    // Rings, low-end peaks and stray peaks in use.
    const auto nyquist = static_cast<float>(a.sampleRate * 0.5);
    if (a.ringsFound > 1000000)
        return false;
    for (int i = 0; i < a.ringCount; ++i)
    {
        const auto& r = a.rings[i];
        if (!within(r.hz, 20.0f, nyquist) || !within(r.excess, -kDiff, kDiff) || !within(r.presence, 0.0f, 1.0f + kShareSlack)
            || !within(r.q, 4.0f, 16.0f))
            return false;
    }
    if (!allWithin(a.lowPeakHz, 20.0f, 200.0f, a.lowPeakCount) || !allWithin(a.lowPeakDb, -kDiff, kDiff, a.lowPeakCount))
        return false;
    for (int i = 0; i < a.strayPeakCount; ++i)
        if (!within(a.strayPeaks[i].time, 0.0f, end) || !within(a.strayPeaks[i].db, -kDiff, kDiff))
            return false;
    return within(a.kickHz, 0.0f, 500.0f) && within(a.kickDecay, 0.0f, 1.0f);
}
} // namespace

bool Analysis::isSound() const noexcept
{
    if (version != kVersion)
        return false;
    for (size_t off : { offsetof(Analysis, valid), offsetof(Analysis, callerFlag), offsetof(Analysis, lossy),
                        offsetof(Analysis, levelTrusted), offsetof(Analysis, whole), offsetof(Analysis, tempoFound),
                        offsetof(Analysis, kickValid) })
        if (!flagByteSound(*this, off))
            return false;

    if (!std::isfinite(sampleRate) || sampleRate <= 0.0)
        return false;
    if (!(cellSeconds >= 1.0f) || !finite(cellSeconds))
        return false;
    if (cellCount < 0 || cellCount > kMaxCells || ringCount < 0 || ringCount > kMaxRings || ringsFound < ringCount
        || lowPeakCount < 0 || lowPeakCount > kMaxLowPeaks || strayPeakCount < 0 || strayPeakCount > kMaxStrayPeaks
        || clipRuns < 0 || kickHits < 0)
        return false;
    for (auto c : cellClass)
        if (c > static_cast<std::uint8_t>(CellClass::loud))
            return false;
    for (const auto& r : rings)
        if (!finite(r.hz) || !finite(r.excess) || !finite(r.presence) || !finite(r.q) || (r.side != 0 && r.side != 1))
            return false;
    for (const auto& p : strayPeaks)
        if (!finite(p.time) || !finite(p.db))
            return false;

    // Readers look at nothing but `valid` of a record that is not valid, so
    // only a valid record is held to the ranges of a measurement.
    if (valid && !rangesSound(*this))
        return false;

    const float scalars[] = { duration,      tempo,         integrated,   loudnessRange, maxShortTerm,  loudLevel,
                              maxMomentary,  truePeak,      samplePeak,   loudRms,       loudLoudness,  crest,
                              plr,           psrLow,        dcLeft,       dcRight,       balance,       firstClipTime,
                              peakTime,      loudShare,     middleShare,  quietShare,    excerptStart,  excerpt2Start,
                              excerptLength, excerpt2Length, monoLoss,    corrMin,       sideOverMidHigh, kickHz,
                              kickDecay,     kickProminence, kickBoxiness, subsonicPeak, crestLow,      crestHigh,
                              loudJump };
    for (float v : scalars)
        if (!finite(v))
            return false;
    return allFinite(cellLoudness) && allFinite(bandLevel) && allFinite(regionLevel) && allFinite(bandP50)
           && allFinite(bandP90) && allFinite(bandP98) && allFinite(sideOverMid) && allFinite(bandCorrelation)
           && allFinite(lowPeakHz) && allFinite(lowPeakDb) && allFinite(detectorLevels)
           && allFinite(detectorLevelsHigh);
}

void fillRegionLevels(Analysis& a) noexcept
{
    double ref = 0.0;
    for (int j = 7; j <= 25; ++j)
        ref += a.bandLevel[j];
    ref /= 19.0;
    for (int r = 0; r < 6; ++r)
    {
        double sum = 0.0;
        for (int j = kRegionBands[r][0]; j <= kRegionBands[r][1]; ++j)
            sum += a.bandLevel[j];
        a.regionLevel[r] = static_cast<float>(sum / (kRegionBands[r][1] - kRegionBands[r][0] + 1) - ref);
    }
}

bool lowEndBand(const Analysis& a, int band) noexcept
{
    if (band < 2 || band > 8)
        return false;
    float loudest = a.bandLevel[2];
    for (int i = 3; i <= 8; ++i)
        loudest = std::max(loudest, a.bandLevel[i]);
    return a.bandLevel[band] >= loudest - 6.0f;
}

float bassSideEdge(const StandardRow& row) noexcept
{
    const float* p = row.pct(StandardMetric::bassSide);
    return row.ownFigure(StandardMetric::bassSide) && p[4] > kBassSideMovesDb ? p[4] : kBassSideMovesDb;
}

float sideMonoLossDb(float sideDb) noexcept
{
    // Mid and side powers Pm and Ps: the stereo level is Pm + Ps, the mono sum Pm.
    const double side = std::isfinite(sideDb) ? std::clamp(static_cast<double>(sideDb), -120.0, 120.0) : 0.0;
    return static_cast<float>(10.0 * std::log10(1.0 + std::pow(10.0, side / 10.0)));
}

bool sideCancelsInMono(float sideDb) noexcept
{
    // The side over the mid of a part at that correlation: (1 - c) / (1 + c).
    const double edge = 10.0 * std::log10((1.0 - kCancelsCorrelation) / (1.0 + kCancelsCorrelation));
    return std::isfinite(sideDb) && static_cast<double>(sideDb) >= edge;
}

bool restoreAnalysis(const void* bytes, std::size_t size, Analysis& out) noexcept
{
    out = Analysis {};
    if (bytes == nullptr || size != sizeof(Analysis))
        return false;
    Analysis candidate;
    std::memcpy(static_cast<void*>(&candidate), bytes, sizeof(Analysis));
    if (!candidate.isSound())
        return false;
    // Padding carries nothing: keep it zero so a stored record stores the same.
    std::memset(candidate.pad0, 0, sizeof(candidate.pad0));
    std::memset(candidate.pad1, 0, sizeof(candidate.pad1));
    out = candidate;
    return true;
}

} // namespace lt
