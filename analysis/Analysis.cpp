#include "analysis/Analysis.h"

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
