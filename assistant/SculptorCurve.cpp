/*
 * Turns the settings, the analysis and a lead band into one target block and hands it to the
 * engine's Sculptor. scCurveKey hashes the inputs that buildScCurve reads, so refreshSculptorCurve
 * can skip the build while the key stays the same; a new input to the block has to go into both.
 * The inputs are copied under resultsLock, the block is built with no lock held, and the
 * assistant's own copy is replaced under scCurveLock before the engine gets the block. Genre and
 * reference curves are each levelled to a zero mean, so they carry shape and not loudness.
 */
#include "assistant/SculptorCurve.h"

#include "analysis/Genres.h"
#include "assistant/Assistant.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lt
{
namespace
{
constexpr std::uint64_t kKeyStart = 0x14650fb0739d0383ull;
constexpr std::uint64_t kKeyPrime = 0x100000001b3ull;

// Bands 7..25 (100 Hz to 6.3 kHz): the span every curve is levelled over.
constexpr int kMeanFirst = 7, kMeanLast = 25;

// Hashes the bit pattern, not a rounded value, so even the smallest change of a float counts, and
// 0.0 differs from -0.0.
void mix(std::uint64_t& h, float v) noexcept
{
    h ^= static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v));
    h *= kKeyPrime;
}

// Used by both the key and the block, so they agree on how many peaks count.
int lowPeaksOf(const Analysis& a) noexcept
{
    return a.valid ? std::clamp(static_cast<int>(a.lowPeakCount), 0, Analysis::kMaxLowPeaks) : 0;
}

float meanOverLevelBands(const float* v) noexcept
{
    double sum = 0.0;
    for (int i = kMeanFirst; i <= kMeanLast; ++i)
        sum += v[i];
    return static_cast<float>(sum / (kMeanLast - kMeanFirst + 1));
}

// A tilt that is 0 at 4 kHz and falls by `slope` dB per octave above it.
float topTilt(float hz, float slope) noexcept
{
    // With a slope of 0.5, 8 kHz gives -0.5 dB. Below 4 kHz the result would be a lift, so callers
    // apply it only from band 24 up.
    return -slope * (std::log2(hz / 1000.0f) - 2.0f);
}
} // namespace

std::uint64_t scCurveKey(const SolveSettings& s, const Analysis& a, float leadLo, float leadHi) noexcept
{
    std::uint64_t h = kKeyStart;
    mix(h, static_cast<float>(s.genre));
    mix(h, static_cast<float>(s.style));
    mix(h, static_cast<float>(s.recipes));
    mix(h, s.hasRef ? 1.0f : 0.0f);
    // The tone is left out without references, since the block does not use it then.
    if (s.hasRef)
        for (float v : s.refTone)
            mix(h, v);
    mix(h, a.valid ? 1.0f : 0.0f);
    mix(h, a.valid && a.kickValid ? a.kickHz : 0.0f);
    const int peaks = lowPeaksOf(a);
    mix(h, static_cast<float>(peaks));
    for (int k = 0; k < peaks; ++k)
        mix(h, a.lowPeakHz[k]);
    mix(h, leadLo);
    mix(h, leadHi);
    return h;
}

ScCurve buildScCurve(const SolveSettings& s, const Analysis& a, float leadLo, float leadHi) noexcept
{
    ScCurve c;
    // Clears padding bytes as well, and leaves the reference curve and the hints at zero or false
    // where no branch below fills them.
    std::memset(static_cast<void*>(&c), 0, sizeof(c));
    c.hasGenre = true;

    const StandardRow& row = kStandards[clampGenre(s.genre)];
    const bool warmth = (s.recipes & Recipe::warmth) != 0;
    for (int i = 0; i < kNumBands; ++i)
    {
        const float* pct = row.band[i]; // P10, P25, P50, P75, P90
        const float hz = kBandHz[i];
        float lift = 0.0f;
        if (s.style == 3 && i <= 6)
            lift += 0.5f;
        else if (s.style == 2 && i >= 19 && i <= 24)
            lift += 0.5f;
        else if (s.style == 1 && i >= 24)
            lift += topTilt(hz, 0.5f);
        // Adds to the style's own lift: style 1 with warmth gives -0.9 dB at 8 kHz.
        if (warmth && i >= 24)
            lift += topTilt(hz, 0.4f);
        c.genre[i] = pct[2] + lift;
        // Half the P25 to P75 spread: -3 and 5 give 4 dB, while a spread of 2 would give 1 and is
        // raised to 1.5.
        c.tol[i] = std::clamp((pct[3] - pct[1]) / 2.0f, 1.5f, 4.5f);
    }
    // Taken after the lifts, so these move the whole curve a little: style 2 raises six of the 19
    // bands by 0.5, which lowers all bands by about 0.16 dB.
    const float genreMean = meanOverLevelBands(c.genre);
    for (float& v : c.genre)
        v -= genreMean;

    c.hasRef = s.hasRef;
    if (s.hasRef)
    {
        const float refMean = meanOverLevelBands(s.refTone);
        for (int i = 0; i < kNumBands; ++i)
            c.ref[i] = s.refTone[i] - refMean;
    }

    if (a.valid)
    {
        if (a.kickValid && a.kickHz > 30.0f)
        {
            // A kick at 50 Hz gives about 38.5 to 90 Hz.
            c.hint[0] = true;
            c.hintLo[0] = a.kickHz / 1.3f;
            c.hintHi[0] = a.kickHz * 1.8f;
        }
        const int peaks = lowPeaksOf(a);
        if (peaks > 0)
        {
            const float lowest = *std::min_element(a.lowPeakHz, a.lowPeakHz + peaks);
            c.hint[1] = true;
            c.hintLo[1] = lowest / 1.15f;
            // A lowest peak at 30 Hz would end at 96 and is raised to 120; one at 100 Hz would end
            // at 320 and is cut to 250.
            c.hintHi[1] = std::clamp(lowest * 3.2f, 120.0f, 250.0f);
        }
    }
    // A zero or reversed lead band gives no hint.
    if (leadLo > 0.0f && leadHi > leadLo)
    {
        c.hint[2] = true;
        c.hintLo[2] = leadLo;
        c.hintHi[2] = leadHi;
    }
    return c;
}

} // namespace lt

//==============================================================================
void lt::Assistant::refreshSculptorCurve(bool force)
{
    lt::SolveSettings s;
    lt::Analysis a;
    float lead[2];
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        s = settings;
        if (analysisValid.load())
            a = analysis;
        lead[0] = scLeadBand[0];
        lead[1] = scLeadBand[1];
    }

    const auto key = lt::scCurveKey(s, a, lead[0], lead[1]);
    if (!force && key == scCurveStamp)
        return;
    scCurveStamp = key;

    const lt::ScCurve block = lt::buildScCurve(s, a, lead[0], lead[1]);
    {
        const juce::SpinLock::ScopedLockType lock(scCurveLock);
        scCurve = block;
    }
    engine.sculptor.setCurve(block);
}
