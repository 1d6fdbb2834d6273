#include "engine/dsp/Multiband.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
// Detector averaging time per band: low, mid, high.
constexpr double kDetectorSeconds[3] = { 0.015, 0.005, 0.002 };
constexpr double kLn10Over20 = 0.11512925464970229;

} // namespace

void Multiband::prepare(double sampleRate, int)
{
    rate = sampleRate;
    logLow.coef = logHigh.coef = smoothCoef(0.03, rate / kBlock);
    for (auto& m : makeup)
        m.coef = smoothCoef(0.02, rate);
    reset();
}

void Multiband::reset()
{
    for (auto& c : chan)
        c = ChannelState {};
    for (int b = 0; b < kBands; ++b)
    {
        env[b] = 0.0;
        grDb[b] = 0.0;
        grAvg[b].store(0.0f, std::memory_order_relaxed);
        pubSum[b] = 0.0;
        makeup[b].target = params.band[b].g;
        makeup[b].snap();
        lastAtt[b] = lastRel[b] = -1.0;
    }
    pubCount = 0;
    logLow.target = logHz(params.x1);
    logHigh.target = logHz(params.x2);
    logLow.snap();
    logHigh.snap();
    xLow = designSvf(std::exp(logLow.current), rate);
    xHigh = designSvf(std::exp(logHigh.current), rate);
}

void Multiband::startCall() noexcept
{
    for (int b = 0; b < kBands; ++b)
    {
        const auto& p = params.band[b];
        if (std::abs(p.att - lastAtt[b]) > 1e-9 || std::abs(p.rel - lastRel[b]) > 1e-9)
        {
            detCoef[b] = detectorCoef(kDetectorSeconds[b], rate);
            attCoef[b] = followerCoef(p.att, rate);
            relCoef[b] = followerCoef(p.rel, rate);
            lastAtt[b] = p.att;
            lastRel[b] = p.rel;
        }
        thresh[b] = p.thr;
        slope[b] = 1.0 - 1.0 / std::max(static_cast<double>(p.rat), 1.0);
        knee[b] = 6.0;
        makeup[b].target = p.g;
    }
    logLow.target = logHz(std::min(params.x1, params.x2 * 0.5f));
    logHigh.target = logHz(params.x2);
}

void Multiband::glideCrossovers() noexcept
{
    if (std::abs(logLow.current - logLow.target) >= 1e-5 || std::abs(logHigh.current - logHigh.target) >= 1e-5)
    {
        logLow.step();
        logHigh.step();
        xLow = designSvf(std::exp(logLow.current), rate);
        xHigh = designSvf(std::exp(logHigh.current), rate);
    }
}

inline double Multiband::reduce(int b, double e) noexcept
{
    env[b] += (e - env[b]) * detCoef[b];
    const double lev = powerToDb(2.0 * env[b]);
    const double over = lev - thresh[b];
    double t;
    if (std::abs(2.0 * over) < knee[b])
    {
        const double u = over + knee[b] * 0.5;
        t = u * u * slope[b] / (2.0 * knee[b]);
    }
    else
        t = over > 0.0 ? over * slope[b] : 0.0;
    const double k = grDb[b] < t ? attCoef[b] : relCoef[b];
    grDb[b] = k * grDb[b] + (1.0 - k) * t;
    return grDb[b];
}

void Multiband::process(float* left, float* right, int n)
{
    if (n < 1)
        return;

    startCall();
    for (int start = 0; start < n; start += kBlock)
    {
        const int m = std::min(kBlock, n - start);
        glideCrossovers();

        for (int i = start; i < start + m; ++i)
        {
            double band[kBands][2];
            const double in[2] = { left[i], right[i] };
            for (int c = 0; c < 2; ++c)
            {
                auto& s = chan[c];
                const double low = lr4Low(xLow, s.lowLo, in[c]);
                band[0][c] = runSvf(xHigh, s.lowAp, low).allpass;
                const double upper = lr4High(xLow, s.lowHi, in[c]);
                band[1][c] = lr4Low(xHigh, s.highLo, upper);
                band[2][c] = lr4High(xHigh, s.highHi, upper);
            }

            double outL = 0.0, outR = 0.0;
            for (int b = 0; b < kBands; ++b)
            {
                const double e = std::max(band[b][0] * band[b][0], band[b][1] * band[b][1]);
                reduce(b, e);
                const double mk = makeup[b].step();
                const double gain = std::exp((mk - grDb[b]) * kLn10Over20);
                outL += band[b][0] * gain;
                outR += band[b][1] * gain;

                grSum[b] += grDb[b];
                pubSum[b] += grDb[b];
                pubMaxGr[b] = std::max(pubMaxGr[b], static_cast<float>(grDb[b]));
                pubMaxSq[b] = std::max(pubMaxSq[b], static_cast<float>(e));
            }
            left[i] = static_cast<float>(outL);
            right[i] = static_cast<float>(outR);
        }
    }

    samples += n;
    pubCount += n;
    if (pubCount >= publishPeriod(rate, 0.03))
        publish();
}

void Multiband::measureBand(const float* left, const float* right, int n, int b) noexcept
{
    if (n < 1 || b < 0 || b >= kBands)
        return;

    startCall();
    for (int start = 0; start < n; start += kBlock)
    {
        const int m = std::min(kBlock, n - start);
        glideCrossovers();

        for (int i = start; i < start + m; ++i)
        {
            double band[2];
            const double in[2] = { left[i], right[i] };
            for (int c = 0; c < 2; ++c)
            {
                auto& s = chan[c];
                if (b == 0)
                {
                    band[c] = runSvf(xHigh, s.lowAp, lr4Low(xLow, s.lowLo, in[c])).allpass;
                }
                else
                {
                    const double upper = lr4High(xLow, s.lowHi, in[c]);
                    band[c] = b == 1 ? lr4Low(xHigh, s.highLo, upper) : lr4High(xHigh, s.highHi, upper);
                }
            }
            grSum[b] += reduce(b, std::max(band[0] * band[0], band[1] * band[1]));
        }
    }
    samples += n;
}

void Multiband::publish() noexcept
{
    float largest = 0.0f;
    for (int b = 0; b < kBands; ++b)
    {
        gr[b].store(pubMaxGr[b], std::memory_order_relaxed);
        level[b].store(static_cast<float>(powerToDb(pubMaxSq[b])), std::memory_order_relaxed);
        const float avg = grAvg[b].load(std::memory_order_relaxed);
        grAvg[b].store(avg + static_cast<float>((pubSum[b] / std::max(pubCount, 1) - avg) * 0.01),
                       std::memory_order_relaxed);
        largest = std::max(largest, pubMaxGr[b]);
        pubSum[b] = 0.0;
        pubMaxGr[b] = 0.0f;
        pubMaxSq[b] = 0.0f;
    }
    meter.store(-largest, std::memory_order_release);
    pubCount = 0;
}

} // namespace lt::dsp
