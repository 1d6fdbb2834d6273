#pragma once
// BS.1770 loudness meter, 4x oversampled true-peak meter and the 400-point meter ring.

#include <array>
#include <atomic>
#include <cstdint>

namespace lt::dsp
{

// BS.1770 K-weighting for any rate: a high shelf, then a high pass, per channel.
struct KWeighting
{
    KWeighting() { design(48000.0); }
    explicit KWeighting(double fs) { design(fs); }

    // Designs both stages for fs and clears the state.
    void design(double fs) noexcept;
    void clear() noexcept
    {
        for (auto& c : state)
            for (auto& v : c)
                v = 0.0;
    }
    // One sample of channel ch (0 left, 1 right).
    double run(int ch, double x) noexcept
    {
        return section(highPass, state[ch] + 2, section(shelf, state[ch], x));
    }

    double shelf[5] {};    // b0 b1 b2 a1 a2
    double highPass[5] {}; // b0 b1 b2 a1 a2
    double state[2][4] {}; // per channel: shelf s1 s2, high pass s1 s2

private:
    static double section(const double* c, double* s, double x) noexcept
    {
        const double y = c[0] * x + s[0];
        s[0] = s[1] + c[1] * x - c[3] * y;
        s[1] = c[2] * x - c[4] * y;
        return y;
    }
};

class Loudness
{
public:
    Loudness();
    Loudness(const Loudness&) = delete;
    Loudness& operator=(const Loudness&) = delete;

    void prepare(double sampleRate);
    void process(const float* left, const float* right, int n) noexcept;
    // Gated integrated loudness in LUFS, -100 when nothing passes the absolute gate.
    float integrated() const noexcept;
    // Zeroes both histograms while the meter keeps running.
    void clearHistograms() noexcept;
    // Counts one momentary value, the mean square m of four 100 ms blocks
    // of the weighted channels, as process() does; returns it in LUFS
    // (-100 when m is too small to measure).
    float countMomentary(double m) noexcept;
    // Starts the meter again from the next sample: the 100 ms blocks, the
    // momentary and short-term windows and both histograms (the K-weighting
    // keeps running). Only the thread that calls process may call it.
    void restart() noexcept;

    static constexpr int kBins = 900;

    std::atomic<float> momentary { -100.0f };
    std::atomic<float> shortTerm { -100.0f };

    KWeighting weighting;
    double blockSum = 0.0;
    int blockFill = 0;
    int blockLen = 4800;
    int blocksKept = 0;
    int ringPos = 0;
    double ring[30] {};
    std::atomic<std::uint32_t> momentaryHist[kBins];
    std::atomic<std::uint32_t> shortTermHist[kBins];

private:
    static int bin(float value) noexcept;
};

// Largest true peak (linear) since the last reset. The sample instants are
// measured along with the interpolated points, so it never reads below the
// sample peak.
class TruePeak
{
public:
    TruePeak();
    TruePeak(const TruePeak& other);
    TruePeak& operator=(const TruePeak& other);

    void process(const float* left, const float* right, int n) noexcept;
    // Clears the peak, the history and the position.
    void clear() noexcept;

    std::atomic<float> peak { 0.0f };
    double coef[4][16] {};
    double history[2][32] {};
    int position = 0;
};

// The true peak of a finished master as strictly as the common meters read
// it: the largest of the samples, TruePeak's four points between samples, and
// the points of a 4x polyphase interpolator (2x from 96 kHz, none from
// 192 kHz) built from a 49-point Hann-windowed sinc, the interpolator of
// libebur128 and of the tools built on it. That short filter lets some of
// the image above half the sample rate through, so near the top of the band
// it reads higher than the band-limited peak; a master held under its
// ceiling by this reading is under it on those meters too.
//
// Linear, for one channel: the points that belong to the samples from..to-1
// of x[0..n-1] (the signal is silent before 0 and after n - 1, and the
// points that follow the last sample belong to the last one). A reading
// depends on the samples alone, so a long track can be read in stretches
// side by side and the largest of their readings taken.
double strictTruePeak(const float* x, long long n, long long from, long long to, double sampleRate) noexcept;

// 400-point history of one meter value; one writer, any number of readers.
struct MeterRing
{
    static constexpr int kSize = 400;

    MeterRing()
    {
        for (auto& v : values)
            v.store(0.0f, std::memory_order_relaxed);
    }

    void push(float v) noexcept
    {
        const int p = pos.load(std::memory_order_relaxed);
        values[p].store(v, std::memory_order_relaxed);
        pos.store((p + 1) % kSize, std::memory_order_release);
    }

    // Sets every slot to v; the write position stays where it is.
    void fill(float v) noexcept
    {
        for (auto& x : values)
            x.store(v, std::memory_order_relaxed);
    }

    // Copies the ring oldest first.
    std::array<float, kSize> read() const noexcept
    {
        std::array<float, kSize> out {};
        const int p = pos.load(std::memory_order_acquire);
        for (int i = 0; i < kSize; ++i)
            out[static_cast<size_t>(i)] = values[(p + i) % kSize].load(std::memory_order_relaxed);
        return out;
    }

    std::atomic<float> values[kSize];
    std::atomic<int> pos { 0 };
};

} // namespace lt::dsp
