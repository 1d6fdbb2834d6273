#pragma once
// Filter designs and structures shared by the modules, the analysis and the
// monitoring filters: biquads, matched analog-prototype designs, Butterworth
// cut cascades, the state-variable filter and one-pole smoothing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lt::dsp
{

// One second-order section, a0 = 1.
struct BQ
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Transposed direct form II state of one section and channel.
struct BQState
{
    double s1 = 0.0, s2 = 0.0;
};

inline double runBQ(const BQ& c, BQState& s, double x) noexcept
{
    const double y = c.b0 * x + s.s1;
    s.s1 = s.s2 + c.b1 * x - c.a1 * y;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// Squared magnitude of a section at w radians per sample.
double magSquared(const BQ& c, double w) noexcept;
// The same from cos w, sin w, cos 2w and sin 2w, for many sections at one w.
double magSquared(const BQ& c, double cw, double sw, double c2w, double s2w) noexcept;
// Magnitude of a cascade in dB at frequency hz.
double cascadeDb(const BQ* sections, int count, double hz, double rate) noexcept;

// Numerator and denominator swapped, renormalised to a0 = 1.
BQ invert(const BQ& c) noexcept;

constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0, by its power series
// 1 + sum over k = 1..terms-1 of ((z / 2)^k / k!)^2 (the Kaiser windows).
inline double besselI0(double z, int terms) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < terms; ++k)
    {
        term *= (z / 2.0) / k;
        sum += term * term;
    }
    return sum;
}

// Matched second-order designs (magnitude matched at DC, Nyquist and one more
// point; poles by impulse invariance).
BQ designLowPass(double f, double q, double rate) noexcept;
BQ designHighPass(double f, double q, double rate) noexcept;
BQ designBandPass(double f, double q, double rate) noexcept; // 0 dB peak
BQ designBell(double f, double q, double gainDb, double rate) noexcept;
BQ designLowShelf(double f, double q, double gainDb, double rate) noexcept;
BQ designHighShelf(double f, double q, double gainDb, double rate) noexcept;

// Matched bells of one frequency and Q over a range of gains, for a bell whose
// gain moves every sample: one design per tenth of a dB, and between two the
// coefficients on the straight line from one to the next, so the response
// follows the gain continuously without a design per sample. 0 dB is the
// exact identity section.
class BellTable
{
public:
    static constexpr int kStepsPerDb = 10;

    // Sizes the table for gains from -cutDb to +boostDb (allocates).
    void size(int cutDb, int boostDb);
    // Designs every step of the range for f, q at rate (no allocation).
    void design(double f, double q, double rate) noexcept;
    // The section at gainDb, held within the range.
    BQ at(double gainDb) const noexcept
    {
        const double x = std::clamp(gainDb * kStepsPerDb + zero, 0.0, static_cast<double>(last));
        const int i = std::min(static_cast<int>(x), last - 1);
        const double w = x - i;
        const BQ& a = steps[static_cast<size_t>(i)];
        const BQ& b = steps[static_cast<size_t>(i + 1)];
        return { a.b0 + w * (b.b0 - a.b0), a.b1 + w * (b.b1 - a.b1), a.b2 + w * (b.b2 - a.b2),
                 a.a1 + w * (b.a1 - a.a1), a.a2 + w * (b.a2 - a.a2) };
    }

    double f = -1.0, q = -1.0; // what the steps were designed for

private:
    std::vector<BQ> steps;
    int zero = 0; // index of 0 dB
    int last = 1; // index of the last step
};

// 10 log10(|x| + 1e-24) to within about 1e-5 dB, for levels taken every
// sample: the exponent and a short series for the logarithm of the mantissa
// (a loop of it vectorises). The same input always gives the same output.
inline float fastPowerDb(float x) noexcept
{
    x = std::abs(x) + 1e-24f;
    const auto bits = std::bit_cast<std::int32_t>(x);
    const auto e = static_cast<float>((bits >> 23) - 127);
    const float m = std::bit_cast<float>((bits & 0x7FFFFF) | 0x3F800000); // 1 <= m < 2
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float ln = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (0.2f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));
    return 3.0102999566398120f * e + 4.3429448190325182f * ln;
}

// First-order matched sections (6 dB/oct).
BQ designLowPass1(double f, double rate) noexcept;
BQ designHighPass1(double f, double rate) noexcept;

// Butterworth cut cascade of slope index 0..3 (6/12/24/48 dB/oct); writes up
// to four sections and returns their count. Below 0 acts as 0; above 3 gives none.
int designCut(bool highPass, int slopeIndex, double f, double rate, BQ* out) noexcept;

// State-variable filter (topology preserving, Butterworth damping).
struct SvfCoef
{
    double g = 0.0, k = 1.414213562373095, c1 = 1.0, c2 = 0.0, c3 = 0.0;
};
struct SvfState
{
    double ic1 = 0.0, ic2 = 0.0;
};
struct SvfOut
{
    double low, band, high, allpass;
};

SvfCoef designSvf(double f, double rate) noexcept;

inline SvfOut runSvf(const SvfCoef& c, SvfState& s, double x) noexcept
{
    const double t3 = x - s.ic2;
    const double t1 = c.c1 * s.ic1 + c.c2 * t3;
    const double t2 = s.ic2 + c.c2 * s.ic1 + c.c3 * t3;
    s.ic1 = 2.0 * t1 - s.ic1;
    s.ic2 = 2.0 * t2 - s.ic2;
    return { t2, t1, x - c.k * t1 - t2, x - 2.0 * c.k * t1 };
}

// Fourth-order Linkwitz-Riley low or high pass: two stages with one coefficient
// set; s points at the two stages' states.
inline double lr4Low(const SvfCoef& c, SvfState* s, double x) noexcept
{
    return runSvf(c, s[1], runSvf(c, s[0], x).low).low;
}
inline double lr4High(const SvfCoef& c, SvfState* s, double x) noexcept
{
    return runSvf(c, s[1], runSvf(c, s[0], x).high).high;
}

// Limits a stereo pair to a band in place: the LR4 high-pass of coef[0] when
// high is set, then the LR4 low-pass of coef[1] when low is set; state holds
// [edge][channel][stage].
void bandLimit(const SvfCoef coef[2], SvfState state[2][2][2], float* left, float* right, int n, bool high,
               bool low) noexcept;

// A float ring with a fixed delay: each sample comes out `delay` calls after it
// went in; a delay of 0 passes it through. Sized outside the audio thread.
struct DelayLine
{
    std::vector<float> buf;
    int size = 1;
    int write = 0; // next write index
    int delay = 0; // 0..size-1

    // Sizes the line for delays up to length - 1 (one slot at least): zeroed, delay 0.
    void setSize(int length);
    // Sizes the line for exactly this delay (0 for a negative one), zeroed.
    void init(int samples);
    // Sets the delay (clamped to the line), fills every slot with v and restarts.
    void setDelayAndFill(int samples, float v) noexcept;
    void setDelayAndClear(int samples) noexcept { setDelayAndFill(samples, 0.0f); }
    // Zeroes the line and restarts it at the same delay.
    void clear() noexcept { setDelayAndClear(delay); }

    inline float process(float x) noexcept
    {
        if (delay == 0)
            return x;
        buf[static_cast<size_t>(write)] = x;
        int r = write - delay;
        if (r < 0)
            r += size;
        const float y = buf[static_cast<size_t>(r)];
        if (++write == size)
            write = 0;
        return y;
    }
};

// Natural logarithm of a frequency for smoothing; filters run at 1 Hz at the least.
inline double logHz(double hz) noexcept
{
    return std::log(std::max(hz, 1.0));
}

// One-pole smoother: current moves toward target by current = target + (current - target) c.
struct Smoothed
{
    double current = 0.0, target = 0.0, coef = 0.0;

    void snap() noexcept { current = target; }
    double step() noexcept
    {
        current = target + (current - target) * coef;
        return current;
    }
    // Steps only while current is threshold or more from target (a frequency
    // still gliding); true when it stepped and the filter needs a new design.
    bool glide(double threshold) noexcept
    {
        if (std::abs(current - target) < threshold)
            return false;
        step();
        return true;
    }
};

// Coefficient of a one-pole with time constant seconds at update rate perSecond.
inline double smoothCoef(double seconds, double perSecond) noexcept
{
    if (seconds <= 0.0 || perSecond <= 0.0)
        return 0.0;
    return std::exp(-1.0 / (perSecond * seconds));
}

// Level detector coefficient a = 1 - exp(-1 / (rate T)).
inline double detectorCoef(double seconds, double rate) noexcept
{
    if (seconds <= 0.0)
        return 1.0;
    return 1.0 - std::exp(-1.0 / (rate * seconds));
}

// Attack/release follower coefficient for a time in ms; 0 or less is instant.
inline double followerCoef(double ms, double rate) noexcept
{
    if (ms <= 0.0)
        return 0.0;
    return std::exp(-1.0 / (rate * ms * 0.001));
}

inline double dbToGain(double db) noexcept { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double g) noexcept { return 20.0 * std::log10(std::max(g, 1e-12)); }
inline double powerToDb(double p) noexcept { return 10.0 * std::log10(std::max(p, 1e-24)); }

// Meter period in samples (the product truncated, one sample at the least):
// Repair and Multiband publish every 30 ms, Limiter and Clipper tick every 10 ms.
inline int publishPeriod(double rate, double seconds) noexcept
{
    return std::max(static_cast<int>(rate * seconds), 1);
}

} // namespace lt::dsp
