/*
 * Takes the newest output samples from the ring, transforms their windowed mid and side, and
 * reduces the bin powers to the levels the pages draw. The spectrum is renewed on each valid tick,
 * while the side against mid, the long-term levels and the scope depend on the page and otherwise
 * keep their last values. The fall of the spectrum and both averages advance per call, so the tick
 * rate sets their speed. Working buffers are sized in the constructor and reused, so an object
 * serves one caller at a time.
 */
#include "ui/screen/LiveAnalyser.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwelfth = 1.0293022; // half a twelfth of an octave each side
constexpr int kPageGuide = -1, kPageEq = 1, kPageStereo = 5, kPageFull = 96;

bool showsSideMinusMid(int page)
{
    return page == kPageGuide || page == kPageStereo || page == kPageFull;
}

// On other pages the long-term average pauses, and it later resumes from where it stood.
bool showsLongTerm(int page)
{
    return page == kPageGuide || page == kPageEq || page == kPageFull;
}
} // namespace

LiveAnalyser::LiveAnalyser()
    : window(kN), blockL(kN), blockR(kN), fftMid(kN), fftSide(kN), specMid(kBins), specSide(kBins),
      powerMid(kBins), powerSide(kBins), power(kBins)
{
    // Dividing by kN rather than kN - 1 gives the periodic form of the Hann window, which suits a
    // transform of kN points.
    for (int n = 0; n < kN; ++n)
        window[static_cast<size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * n / kN));
    // The header gives these two arrays no initial values, so they must be filled before a page
    // reads them. Both start low and rise to the signal.
    std::fill(std::begin(spectrum), std::end(spectrum), -120.0f);
    std::fill(std::begin(sideMinusMid), std::end(sideMinusMid), -40.0f);
}

double LiveAnalyser::displayCentre(int j) noexcept
{
    // Band 0 is 20 Hz, band 53 is 200 Hz and band 159 is 20 kHz. The 159 is kDisplayBands - 1 and
    // must change with it.
    return 20.0 * std::pow(1000.0, j / 159.0);
}

// Bin k covers k - 0.5 to k + 0.5 and counts by its overlap with the band. From 2.3 to 4.1, bins
// 2, 3 and 4 weigh 0.2, 1 and 0.6, together the band's width of 1.8. Bin 0 is left out, and a band
// wholly above the last bin sums to 0.
double LiveAnalyser::bandSum(const float* p, double a, double b) noexcept
{
    const int k0 = std::max(static_cast<int>(std::floor(a + 0.5)), 1);
    const int k1 = std::min(static_cast<int>(std::ceil(b - 0.5)), kBins - 1);
    double s = 0.0;
    for (int k = k0; k <= k1; ++k)
    {
        const double w = std::min(1.0, std::min(b, k + 0.5) - std::max(a, k - 0.5));
        if (w > 0.0)
            s += w * p[k];
    }
    return s;
}

float LiveAnalyser::levelOf(double sum) noexcept
{
    // The factor 0.375 undoes the Hann window's power loss.
    const double N2 = static_cast<double>(kN) * kN;
    // Scaled so that a full-scale sine, equal in both channels, reads 0 dB. The floor of 1e-24
    // turns silence into -240 dB instead of the logarithm of zero.
    return static_cast<float>(10.0 * std::log10(std::max(2.0 * (2.0 * sum / N2) / 0.375, 1e-24)));
}

void LiveAnalyser::run(const OutputRing& ring, double sr, int page)
{
    // A host may pass a rate of 0: then nothing changes.
    if (!(sr > 0.0) || !std::isfinite(sr) || ring.left == nullptr || ring.right == nullptr || ring.pos == nullptr)
        return;
    const double binsPerHz = kN / sr;
    const double binHz = sr / kN;
    constexpr std::uint32_t mask = OutputRing::kSize - 1;

    // 1. The 8192 most recent output samples, oldest first.
    {
        // The acquire pairs with the writer's release, so the samples stored before this count are
        // visible. The arithmetic is unsigned because the start may wrap: a count of 100 gives
        // index 24676 after the mask. That works since the ring's size is a power of two.
        const auto pos = static_cast<std::uint32_t>(ring.pos->load(std::memory_order_acquire));
        const std::uint32_t start = pos - static_cast<std::uint32_t>(kN);
        for (int i = 0; i < kN; ++i)
        {
            const std::uint32_t at = (start + static_cast<std::uint32_t>(i)) & mask;
            blockL[static_cast<size_t>(i)] = ring.left[at].load(std::memory_order_relaxed);
            blockR[static_cast<size_t>(i)] = ring.right[at].load(std::memory_order_relaxed);
        }
    }

    // 2. Mid and side, windowed; 3. their powers.
    for (int i = 0; i < kN; ++i)
    {
        const auto u = static_cast<size_t>(i);
        // A single NaN or infinity would spread through the transform to all the bins and from
        // there into the running averages, so it is replaced by silence.
        const float l = std::isfinite(blockL[u]) ? blockL[u] : 0.0f;
        const float r = std::isfinite(blockR[u]) ? blockR[u] : 0.0f;
        fftMid[u] = (l + r) * 0.5f * window[u];
        fftSide[u] = (l - r) * 0.5f * window[u];
    }
    fft.forward(fftMid.data(), specMid.data());
    fft.forward(fftSide.data(), specSide.data());
    for (int k = 0; k < kBins; ++k)
    {
        const auto u = static_cast<size_t>(k);
        powerMid[u] = std::norm(specMid[u]);
        powerSide[u] = std::norm(specSide[u]);
        // The sum equals half the power of left plus right, so wide material counts as fully as
        // mono. A tone in one channel alone reads 3 dB lower than the same tone in both.
        power[u] = powerMid[u] + powerSide[u];
    }

    // 5. The 160 display bands: rise at once, fall by at most 0.6 dB per tick.
    for (int j = 0; j < kDisplayBands; ++j)
    {
        const double f = displayCentre(j);
        // Low bands are narrower than a bin, so they are widened upwards to one full bin. At 48
        // kHz a bin is 5.86 Hz, and the 20 Hz band runs from 19.4 to 25.3 Hz. The lower limit
        // keeps the band clear of DC.
        const double lo = std::max(f / kTwelfth, 1.01 * binHz);
        const double hi = std::max(f * kTwelfth, lo + binHz);
        const float L = levelOf(bandSum(power.data(), lo * binsPerHz, hi * binsPerHz));
        const float old = spectrum[j];
        spectrum[j] = L > old ? L : std::max(L, old - 0.6f);
    }

    // 6. Side against mid, smoothed.
    if (showsSideMinusMid(page))
        for (int j = 0; j < kDisplayBands; ++j)
        {
            const double f = displayCentre(j);
            const double a = f / 1.26 * binsPerHz, b = f * 1.26 * binsPerHz;
            // A mono signal has no side power and lands on the -40 limit. With both silent the two
            // floors cancel and the target is 0.
            const float D = std::clamp(levelOf(bandSum(powerSide.data(), a, b)) - levelOf(bandSum(powerMid.data(), a, b)),
                                       -40.0f, 10.0f);
            sideMinusMid[j] += 0.15f * (D - sideMinusMid[j]);
        }

    // 7. Long-term third-octave levels.
    if (showsLongTerm(page))
    {
        const double N2 = static_cast<double>(kN) * kN;
        for (int b = 0; b < lt::kNumBands; ++b)
        {
            const double c = lt::kBandHz[b];
            const double S = bandSum(power.data(), 0.8909 * c * binsPerHz, 1.1225 * c * binsPerHz);
            double p = std::max(2.0 * (2.0 * S / N2) / 0.375, 1e-24);
            // The average is taken in power, so the stored dB value is converted back first. The
            // first tick takes its measurement as it is; blending it would start from the array's
            // initial 0 dB and take many ticks to come down.
            if (longTermStarted)
            {
                const double q = std::pow(10.0, longTerm[b] / 10.0);
                p = q + kLongTermCoef * (p - q);
            }
            longTerm[b] = static_cast<float>(10.0 * std::log10(std::max(p, 1e-12)));
        }
        // Set only after the loop, so that all the bands of the first tick skip the blend.
        longTermStarted = true;
    }

    // 8. The scope.
    if (page == kPageStereo)
    {
        // The count is read afresh, so the scope may show samples newer than the block analysed
        // above.
        const auto pos = static_cast<std::uint32_t>(ring.pos->load(std::memory_order_acquire));
        const std::uint32_t start = pos - static_cast<std::uint32_t>(kScope);
        for (int i = 0; i < kScope; ++i)
        {
            const std::uint32_t at = (start + static_cast<std::uint32_t>(i)) & mask;
            const float l = ring.left[at].load(std::memory_order_relaxed);
            const float r = ring.right[at].load(std::memory_order_relaxed);
            scopeL[i] = std::isfinite(l) ? l : 0.0f;
            scopeR[i] = std::isfinite(r) ? r : 0.0f;
        }
    }
}

} // namespace lt::ui
