/*
 * Equalises a stereo stream with a long symmetric FIR kernel, so every frequency is delayed
 * equally. Building samples the magnitude response of the EQ sections, turns it into a windowed
 * kernel and stores the spectra of its 16 partitions in one of two sets. Processing collects
 * samples into blocks and, at each full block, runs a partitioned overlap-save convolution against
 * the active set. A new kernel goes into the spare set and is flagged as pending; the next full
 * block crossfades to it and swaps the two. The object must be prepared before audio is processed,
 * and the builders share a lock that the processing path never takes.
 */
#include "engine/dsp/LinearPhaseEq.h"

#include "engine/dsp/Eq.h"
#include "engine/dsp/Filters.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
constexpr int kBesselTerms = 40; // the series through m = 39

// A gain within 0.001 dB of zero counts as none, so an idle band with a non-zero ms does not cost
// a second kernel.
bool crossBand(float gainDb, int ms) noexcept
{
    return std::abs(gainDb) > 0.001f && ms != 0;
}
} // namespace

// Size grows with the rate to keep the bin spacing similar: 48000 / 8192, 96000 / 16384 and 192000
// / 32768 all give about 5.9 Hz.
int LinearPhaseEq::fftSizeFor(double sampleRate) noexcept
{
    if (sampleRate <= 50000.0)
        return 8192;
    if (sampleRate <= 100000.0)
        return 16384;
    return 32768;
}

// Reallocates everything process works on, so the two must not overlap. At 48 kHz the kernel has
// 8192 taps, cut into 16 partitions of 512, each transformed at 1024 points into 513 bins.
void LinearPhaseEq::prepare(double sampleRate)
{
    const juce::ScopedLock sl(lock);
    rate = sampleRate;
    const int newSize = fftSizeFor(sampleRate);
    const int newBlock = newSize / 16;
    fftSize.store(newSize, std::memory_order_release);
    block.store(newBlock, std::memory_order_release);
    partSize = 2 * newBlock;
    partitions = 16;
    bins = block + 1;

    fftBlock = std::make_unique<RealFft>(partSize);
    fftKernel = std::make_unique<RealFft>(fftSize);
    fftBuild = std::make_unique<RealFft>(partSize);

    const auto B = static_cast<size_t>(block);
    const auto spectra = static_cast<size_t>(partitions * bins);
    // The first half holds the previous block, the second half the one being collected.
    inL.assign(2 * B, 0.0f);
    inR.assign(2 * B, 0.0f);
    historyL.assign(spectra, {});
    historyR.assign(spectra, {});
    outL.assign(B, 0.0f);
    outR.assign(B, 0.0f);
    fadeL.assign(B, 0.0f);
    fadeR.assign(B, 0.0f);
    spectrum.assign(2 * B, 0.0f);
    accL.assign(static_cast<size_t>(bins), {});
    accR.assign(static_cast<size_t>(bins), {});
    for (auto& s : set)
    {
        s.direct.assign(spectra, {});
        s.cross.assign(spectra, {});
        s.hasCross = false;
    }
    const auto N = static_cast<size_t>(fftSize);
    kernelScratch.assign(N / 2 + 1, {});
    kernelTime.assign(N, 0.0);
    partScratch.assign(2 * B, 0.0);
    partSpectrum.assign(static_cast<size_t>(bins), {});

    window.assign(N, 0.0);
    const double half = fftSize / 2.0;
    const double norm = besselI0(6.0, kBesselTerms);
    for (size_t n = 0; n < N; ++n)
    {
        // t runs from -1 at n = 0 to 0 at the centre tap, where the window reaches 1. The max
        // keeps rounding from handing sqrt a negative number.
        const double t = (static_cast<double>(n) - half) / half;
        window[n] = besselI0(6.0 * std::sqrt(std::max(1.0 - t * t, 0.0)), kBesselTerms) / norm;
    }

    active.store(0);
    pending.store(0);
    // Comes last because build uses the transforms, scratch buffers and window set up above. It
    // takes the same lock again, which a JUCE critical section allows on one thread.
    build(EqP {}, set[0]);
    ring = 0;
    pos = 0;
}

// Drops the audio state only: the kernels stay, and a pending set still fades in at the next full
// block.
void LinearPhaseEq::clear() noexcept
{
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
    std::fill(historyL.begin(), historyL.end(), std::complex<float> {});
    std::fill(historyR.begin(), historyR.end(), std::complex<float> {});
    std::fill(outL.begin(), outL.end(), 0.0f);
    std::fill(outR.begin(), outR.end(), 0.0f);
    std::fill(fadeL.begin(), fadeL.end(), 0.0f);
    std::fill(fadeR.begin(), fadeR.end(), 0.0f);
    ring = 0;
    pos = 0;
}

void LinearPhaseEq::build(const EqP& eq, Set& target)
{
    const juce::ScopedLock sl(lock);
    if (!prepared())
        return;

    bool hasCross = crossBand(eq.ls_g, eq.ls_ms) || crossBand(eq.hs_g, eq.hs_ms);
    for (int i = 0; i < 3; ++i)
        hasCross = hasCross || crossBand(eq.bg[i], eq.bm[i]);

    const int N = fftSize;
    const int half = N / 2;
    std::vector<double> kernel[2];
    std::vector<BQ> sections;
    for (int c = 0; c < (hasCross ? 2 : 1); ++c)
    {
        Eq::sections(eq, rate, c, sections);
        for (int j = 0; j <= half; ++j)
        {
            // The topmost bins take the response at 0.4999 of the rate instead of at Nyquist
            // itself; with N = 8192 that is bin 4096 alone.
            const double f = std::min(rate * j / N, 0.4999 * rate);
            const double w = 2.0 * kPi * f / rate;
            const double cw = std::cos(w), sw = std::sin(w), c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
            double product = 1.0;
            for (const auto& s : sections)
                product *= magSquared(s, cw, sw, c2w, s2w);
            // The product is of squared magnitudes, hence the root. The floor of 1e-20 limits the
            // response to -200 dB, and the zero imaginary part is what makes the kernel symmetric.
            kernelScratch[static_cast<size_t>(j)] = { std::sqrt(std::max(product, 1e-20)), 0.0 };
        }
        // A zero-phase response centred at index 0 (the inverse is scaled by 1 / N) ...
        fftKernel->inverse(kernelScratch.data(), kernelTime.data());
        // ... moved to the centre and windowed.
        kernel[c].resize(static_cast<size_t>(N));
        // With N = 8192, tap 4096 reads index 0, the peak, and tap 0 reads index 4096. The kernel
        // therefore delays by N / 2 samples.
        for (int n = 0; n < N; ++n)
            kernel[c][static_cast<size_t>(n)] =
                kernelTime[static_cast<size_t>((n + half) % N)] * window[static_cast<size_t>(n)];
    }

    if (hasCross)
    {
        // Channel 0 filters the mid, channel 1 the side: split into the part
        // each channel keeps and the part that crosses to the other.
        for (size_t n = 0; n < static_cast<size_t>(N); ++n)
        {
            const double k0 = kernel[0][n], k1 = kernel[1][n];
            kernel[0][n] = (k0 + k1) / 2.0;
            kernel[1][n] = (k0 - k1) / 2.0;
        }
    }

    auto partition = [&](const std::vector<double>& k, std::vector<std::complex<float>>& out)
    {
        for (int p = 0; p < partitions; ++p)
        {
            // B taps are followed by B zeros, so the circular wrap of the 2B-point product stays
            // in the half that convolve discards. With B = 512, partition 3 holds taps 1536 to
            // 2047.
            std::fill(partScratch.begin(), partScratch.end(), 0.0);
            const int B = block.load(std::memory_order_relaxed);
            std::copy_n(k.begin() + p * B, B, partScratch.begin());
            fftBuild->forward(partScratch.data(), partSpectrum.data());
            for (int j = 0; j < bins; ++j)
                out[static_cast<size_t>(p * bins + j)] = std::complex<float>(partSpectrum[static_cast<size_t>(j)]);
        }
    };
    partition(kernel[0], target.direct);
    if (hasCross)
        partition(kernel[1], target.cross);
    // Without a cross part the old cross spectra stay in place; this flag is what keeps convolve
    // from reading them.
    target.hasCross = hasCross;
}

// Overwrites the set in use, without a crossfade, and cancels any pending one. Since blockStep
// reads that set without the lock, process must not run meanwhile.
bool LinearPhaseEq::buildActive(const EqP& eq)
{
    const juce::ScopedLock sl(lock);
    if (!prepared())
        return false;
    build(eq, set[active.load(std::memory_order_acquire)]);
    pending.store(0, std::memory_order_release);
    return true;
}

// Refuses while an earlier set is still pending, because blockStep may be reading it; the caller
// has to try again after the swap. The release store comes after the build, so a block that sees
// the flag also sees the finished spectra.
bool LinearPhaseEq::buildSpare(const EqP& eq)
{
    const juce::ScopedLock sl(lock);
    if (!prepared() || pending.load(std::memory_order_acquire) != 0)
        return false;
    build(eq, set[1 - active.load(std::memory_order_acquire)]);
    pending.store(1, std::memory_order_release);
    return true;
}

// Makes the same swap as blockStep, but at once and without a fade.
void LinearPhaseEq::adoptPending() noexcept
{
    if (pending.load(std::memory_order_acquire) == 1)
    {
        active.store(1 - active.load(std::memory_order_relaxed));
        pending.store(0);
    }
}

void LinearPhaseEq::convolve(const Set& s, float* outLeft, float* outRight) noexcept
{
    const int nb = bins;
    // Interleaved re/im views for plain, vectorisable complex multiply-adds.
    float* aL = reinterpret_cast<float*>(accL.data());
    float* aR = reinterpret_cast<float*>(accR.data());
    std::fill(aL, aL + 2 * nb, 0.0f);
    std::fill(aR, aR + 2 * nb, 0.0f);

    auto mac = [nb](float* __restrict acc, const float* __restrict x, const float* __restrict h)
    {
        for (int j = 0; j < nb; ++j)
        {
            const float xr = x[2 * j], xi = x[2 * j + 1];
            const float hr = h[2 * j], hi = h[2 * j + 1];
            acc[2 * j] += xr * hr - xi * hi;
            acc[2 * j + 1] += xr * hi + xi * hr;
        }
    };

    const auto* hL = reinterpret_cast<const float*>(historyL.data());
    const auto* hR = reinterpret_cast<const float*>(historyR.data());
    const auto* direct = reinterpret_cast<const float*>(s.direct.data());
    const auto* cross = reinterpret_cast<const float*>(s.cross.data());
    for (int p = 0; p < partitions; ++p)
    {
        // Partition p starts p blocks into the kernel, so it meets the input spectrum p blocks
        // old. With ring = 2 and p = 5 that is slot 13; adding partitions keeps the dividend
        // positive.
        const int slot = (partitions + ring - p) % partitions;
        const size_t xo = static_cast<size_t>(2 * slot * nb);
        const size_t ko = static_cast<size_t>(2 * p * nb);
        mac(aL, hL + xo, direct + ko);
        mac(aR, hR + xo, direct + ko);
        if (s.hasCross)
        {
            // Each output also takes the opposite input through the cross kernel: left = L * (k0 +
            // k1) / 2 + R * (k0 - k1) / 2, which equals filtering mid with k0 and side with k1.
            mac(aL, hR + xo, cross + ko);
            mac(aR, hL + xo, cross + ko);
        }
    }

    // Overlap-save: the second half of each inverse transform is the output.
    const int B = block;
    fftBlock->inverse(accL.data(), spectrum.data());
    std::copy_n(spectrum.data() + B, B, outLeft);
    fftBlock->inverse(accR.data(), spectrum.data());
    std::copy_n(spectrum.data() + B, B, outRight);
}

// Works in place for any n. Each sample is exchanged for one computed at the last full block,
// which adds B samples to the kernel's delay: 512 + 4096 = 4608 at 48 kHz.
void LinearPhaseEq::process(float* left, float* right, int n) noexcept
{
    const int B = block;
    int i = 0;
    while (i < n)
    {
        // Stops at the block edge: with B = 512, pos = 500 and n = 100, 12 samples go first,
        // blockStep runs, then the other 88 follow.
        const int k = std::min(n - i, B - pos);
        // The input must be saved before the output overwrites the same buffer.
        std::copy_n(left + i, k, inL.data() + B + pos);
        std::copy_n(right + i, k, inR.data() + B + pos);
        std::copy_n(outL.data() + pos, k, left + i);
        std::copy_n(outR.data() + pos, k, right + i);
        pos += k;
        i += k;
        if (pos == B)
            blockStep();
    }
}

void LinearPhaseEq::blockStep() noexcept
{
    const int B = block;
    const size_t slot = static_cast<size_t>(ring * bins);
    fftBlock->forward(inL.data(), historyL.data() + slot);
    fftBlock->forward(inR.data(), historyR.data() + slot);
    // Only after the transform may the new block move down to become the next one's past; process
    // then refills the upper half.
    std::copy_n(inL.data() + B, B, inL.data());
    std::copy_n(inR.data() + B, B, inR.data());

    const int a = active.load(std::memory_order_relaxed);
    convolve(set[a], outL.data(), outR.data());
    if (pending.load(std::memory_order_acquire) == 1)
    {
        // Both kernels see the same history, so the new one is complete at
        // once: one block of linear crossfade, ending fully on the new set.
        convolve(set[1 - a], fadeL.data(), fadeR.data());
        const float inv = 1.0f / static_cast<float>(B);
        for (int j = 0; j < B; ++j)
        {
            // Runs from 1 / B to exactly 1, so the next block continues on the new set without a
            // step.
            const float t = static_cast<float>(j + 1) * inv;
            outL[static_cast<size_t>(j)] += (fadeL[static_cast<size_t>(j)] - outL[static_cast<size_t>(j)]) * t;
            outR[static_cast<size_t>(j)] += (fadeR[static_cast<size_t>(j)] - outR[static_cast<size_t>(j)]) * t;
        }
        // active changes before pending clears: in the other order buildSpare could see no pending
        // set, read the old index and overwrite the set just faded in.
        active.store(1 - a);
        pending.store(0);
    }
    // Advances only after convolve, which takes ring as the newest slot; the next block then
    // replaces the oldest spectrum.
    ring = (ring + 1) % partitions;
    pos = 0;
}

} // namespace lt::dsp
