/*
 * Splits each channel at a crossover, saturates the upper part at the oversampled rate and adds it
 * back to the delayed lower part, in place. prepare sizes the buffers and sets the smoothing
 * rates, then calls reset, so it has to run before process. process reads the parameters once per
 * call, redesigns the emphasis filters when the curve or tone has changed, and works through the
 * input in chunks of at most blockMax samples. Filter states, delays and smoothers carry over from
 * chunk to chunk and call to call.
 */
#include "engine/dsp/Saturation.h"
#include "engine/dsp/Oversampler.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
int curveOf(int type) noexcept
{
    return type == 1 || type == 2 ? type : 0;
}

// The 20 Hz floor also keeps the logarithm taken of this value finite when x is zero or negative.
double crossoverHz(float x) noexcept
{
    return std::max(static_cast<double>(x), 20.0);
}

BQ firstOrder(double b0, double b1, double a1) noexcept
{
    BQ c;
    c.b0 = b0;
    c.b1 = b1;
    c.b2 = 0.0;
    c.a1 = a1;
    c.a2 = 0.0;
    return c;
}

// Subtracted in the default curve so that its offset of 0.12 still maps silence to 0.
const double kTanh012 = std::tanh(0.12);

// Each curve passes through 0 with slope 1, so after process divides by the drive again, quiet
// signals come out at their own level.
inline double curve(int type, double z) noexcept
{
    switch (type)
    {
        case 1:
        {
            const double t = std::tanh(z);
            // The squared term has the same sign for both halves of the wave: large inputs end
            // near 1.18 and -0.82. That asymmetry creates DC, which the DC blocker removes later.
            return t + 0.18 * t * t;
        }
        case 2:
            // The root holds 1 + |z|^3, so the curve is odd and stays within -1 and 1; z = 1 gives
            // about 0.794.
            return z / std::cbrt(1.0 + std::abs(z) * z * z);
        default:
            return (std::tanh(z + 0.12) - kTanh012) / (1.0 - kTanh012 * kTanh012);
    }
}
} // namespace

Saturation::Saturation() = default;
Saturation::~Saturation() = default;

void Saturation::prepare(double newRate, int maxBlock)
{
    sampleRate = newRate;
    blockMax = std::max(maxBlock, 16);
    oversampler.prepare(sampleRate, blockMax);
    factor = oversampler.factor();
    latencySamples = oversampler.latency();

    hiBuf.assign(static_cast<size_t>(2 * blockMax), 0.0f);
    loBuf.assign(static_cast<size_t>(2 * blockMax), 0.0f);
    trimBuf.assign(static_cast<size_t>(blockMax), 1.0f);
    loDelayL.init(latencySamples);
    loDelayR.init(latencySamples);

    const double os = sampleRate * factor;
    drive.coef = smoothCoef(0.03, os);
    mix.coef = smoothCoef(0.02, os);
    trim.coef = smoothCoef(0.02, sampleRate);
    // The crossover glides once per chunk, not per sample, hence the divided rate: 48000 Hz with
    // chunks of 480 makes 100 steps a second.
    crossover.coef = smoothCoef(0.03, sampleRate / blockMax);
    // The sections depend on the sample rate, so the next process call must design them again.
    designed = false;
    reset();
}

void Saturation::reset()
{
    oversampler.reset();
    for (int c = 0; c < 2; ++c)
    {
        lowState[c][0] = lowState[c][1] = SvfState {};
        highState[c][0] = highState[c][1] = SvfState {};
    }
    for (auto& s : sectionState)
        s[0] = s[1] = BQState {};
    loDelayL.clear();
    loDelayR.clear();

    drive.target = dbToGain(params.drive);
    mix.target = params.mix / 100.0;
    trim.target = dbToGain(params.trim);
    crossover.target = std::log(crossoverHz(params.x));
    drive.snap();
    mix.snap();
    trim.snap();
    crossover.snap();
    // Designed directly because the smoother was just snapped to its target and has no glide left
    // to trigger a design.
    xover = designSvf(crossoverHz(params.x), sampleRate);
}

void Saturation::design() noexcept
{
    const double fs = sampleRate;
    const int type = curveOf(params.type);

    // Tilt around 800 Hz: 1 / e at DC, e at the Nyquist frequency.
    const double e = std::sqrt(std::pow(10.0, (params.tone / 100.0) * 6.0 / 20.0));
    // The cap at 0.45 fs keeps the tangent clear of its pole at half the sample rate. At tone 100,
    // e is about 1.41, so the tilt runs from -3 dB to +3 dB; at tone 0 it is 1 and the section
    // changes nothing.
    const double h = std::tan(kPi * std::min(0.45 * fs, 800.0) / fs);
    section[tiltEmphasis] = firstOrder((h / e + e) / (h + 1.0), (h / e - e) / (h + 1.0), (h - 1.0) / (h + 1.0));

    if (type == 0)
    {
        // High shelf of +5 dB above 3 kHz.
        constexpr double g = 1.7782794100389228;
        const double u = std::tan(kPi * std::min(0.45 * fs, 3000.0) / fs);
        section[typeEmphasis] = firstOrder((u + g) / (u + 1.0), (u - g) / (u + 1.0), (u - 1.0) / (u + 1.0));
    }
    else if (type == 2)
    {
        // Low shelf of +4 dB below 120 Hz.
        constexpr double g = 1.5848931924611134;
        const double u = std::tan(kPi * std::min(0.45 * fs, 120.0) / fs);
        section[typeEmphasis] = firstOrder((g * u + 1.0) / (u + 1.0), (g * u - 1.0) / (u + 1.0), (u - 1.0) / (u + 1.0));
    }
    else
        section[typeEmphasis] = BQ {};

    // Undoing the emphasis after the curve leaves the linear response flat, so only the distortion
    // is coloured. The inverses are stable because h, e, u and g are positive, which keeps every
    // zero inside the unit circle.
    section[tiltDeemphasis] = invert(section[tiltEmphasis]);
    section[typeDeemphasis] = invert(section[typeEmphasis]);
    section[headBump] = type == 0 ? designBell(55.0, 0.9, 0.8, fs) : BQ {};
    section[dcBlocker] = type != 2 ? designHighPass1(7.0, fs) : BQ {};

    designedFor = params;
    designed = true;
}

void Saturation::process(float* left, float* right, int n)
{
    if (n < 1)
        return;

    if (!designed || curveOf(params.type) != curveOf(designedFor.type) || std::abs(params.tone - designedFor.tone) > 1e-9)
        design();
    const int type = curveOf(params.type);
    const bool blockDc = type != 2;
    drive.target = dbToGain(params.drive);
    mix.target = params.mix / 100.0;
    trim.target = dbToGain(params.trim);
    crossover.target = std::log(crossoverHz(params.x));

    float* hi[2] = { hiBuf.data(), hiBuf.data() + blockMax };
    float* lo[2] = { loBuf.data(), loBuf.data() + blockMax };
    float* io[2] = { left, right };
    DelayLine* delay[2] = { &loDelayL, &loDelayR };
    double peak = 0.0;

    for (int start = 0; start < n; start += blockMax)
    {
        const int m = std::min(blockMax, n - start);

        if (crossover.glide(1e-5))
            xover = designSvf(std::exp(crossover.current), sampleRate);
        // Stepped once per sample ahead of the channel loops, so both channels get the same trim.
        for (int i = 0; i < m; ++i)
            trimBuf[static_cast<size_t>(i)] = static_cast<float>(trim.step());

        // Split, then tilt and type emphasis on the band to saturate.
        for (int c = 0; c < 2; ++c)
        {
            const float* x = io[c] + start;
            for (int i = 0; i < m; ++i)
            {
                const double v = x[i];
                lo[c][i] = static_cast<float>(lr4Low(xover, lowState[c], v));
                double h = lr4High(xover, highState[c], v);
                h = runBQ(section[tiltEmphasis], sectionState[tiltEmphasis][c], h);
                h = runBQ(section[typeEmphasis], sectionState[typeEmphasis][c], h);
                hi[c][i] = static_cast<float>(h);
            }
        }

        // The curve at the oversampled rate.
        const int count = oversampler.up(hi[0], hi[1], m);
        float* u[2] = { oversampler.oversampled(0), oversampler.oversampled(1) };
        for (int j = 0; j < count; ++j)
        {
            // Drive and mix advance once per oversampled sample, outside the channel loop, which
            // keeps left and right on identical gains.
            const double d = drive.step() * 0.5;
            const double w = mix.step();
            for (int c = 0; c < 2; ++c)
            {
                const double v = u[c][j];
                const double z = d * v;
                peak = std::max(peak, std::abs(z));
                const double y = curve(type, z);
                // The dry copy is taken at the oversampled rate, so it shares the wet signal's
                // delay and the two blend without combing. With d = 1, v = 1 and type 2, y is
                // 0.794 and a mix of 0.5 gives 0.897.
                u[c][j] = static_cast<float>(v + w * (y / d - v));
            }
        }
        oversampler.down(hi[0], hi[1], m);

        // De-emphasis, trim, and the clean band delayed to match.
        for (int c = 0; c < 2; ++c)
        {
            float* out = io[c] + start;
            for (int i = 0; i < m; ++i)
            {
                double h = hi[c][i];
                if (blockDc)
                    h = runBQ(section[dcBlocker], sectionState[dcBlocker][c], h);
                h = runBQ(section[typeDeemphasis], sectionState[typeDeemphasis][c], h);
                h = runBQ(section[tiltDeemphasis], sectionState[tiltDeemphasis][c], h);
                h = runBQ(section[headBump], sectionState[headBump][c], h);

                const float clean = delay[c]->process(lo[c][i]);
                // Trim scales only the saturated band. Writing over the input is fine here because
                // the split has already read the whole chunk.
                out[i] = static_cast<float>(h * trimBuf[static_cast<size_t>(i)] + clean);
            }
        }
    }

    outDb.store(static_cast<float>(gainToDb(peak)), std::memory_order_relaxed);
    meter.store(params.drive, std::memory_order_release);
}

} // namespace lt::dsp
