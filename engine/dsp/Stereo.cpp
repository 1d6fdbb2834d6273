#include "engine/dsp/Stereo.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
constexpr double kGlideThreshold = 1e-5; // in ln Hz
} // namespace

void Stereo::prepare(double sampleRate, int)
{
    rate = sampleRate;
    logMono.coef = logLow.coef = logHigh.coef = smoothCoef(0.03, rate / kBlock);
    wLow.coef = wMid.coef = wHigh.coef = balance.coef = smoothCoef(0.02, rate);
    reset();
}

void Stereo::reset()
{
    for (auto* s : { sideMono, sideLowLo, sideLowHi, sideHighLo, sideHighHi })
        s[0] = s[1] = SvfState {};
    sideLowAp = midMonoAp = midLowAp = midHighAp = SvfState {};

    logMono.target = logHz(std::max(params.mono, 20.0f));
    logLow.target = logHz(params.x1);
    logHigh.target = logHz(params.x2);
    wLow.target = params.wl * 0.01;
    wMid.target = params.wm * 0.01;
    wHigh.target = params.wh * 0.01;
    balance.target = params.bal * 0.01;
    for (auto* s : { &logMono, &logLow, &logHigh, &wLow, &wMid, &wHigh, &balance })
        s->snap();
    xMono = designSvf(std::exp(logMono.current), rate);
    xLow = designSvf(std::exp(logLow.current), rate);
    xHigh = designSvf(std::exp(logHigh.current), rate);
}

void Stereo::process(float* left, float* right, int n)
{
    if (n < 1)
        return;

    logMono.target = logHz(std::max(params.mono, 20.0f));
    logLow.target = logHz(std::min(0.6f * params.x2, params.x1));
    logHigh.target = logHz(params.x2);
    wLow.target = params.wl * 0.01;
    wMid.target = params.wm * 0.01;
    wHigh.target = params.wh * 0.01;
    balance.target = params.bal * 0.01;

    for (int start = 0; start < n; start += kBlock)
    {
        const int m = std::min(kBlock, n - start);
        if (logMono.glide(kGlideThreshold))
            xMono = designSvf(std::exp(logMono.current), rate);
        if (logLow.glide(kGlideThreshold))
            xLow = designSvf(std::exp(logLow.current), rate);
        if (logHigh.glide(kGlideThreshold))
            xHigh = designSvf(std::exp(logHigh.current), rate);

        for (int i = start; i < start + m; ++i)
        {
            const double wl = wLow.step(), wm = wMid.step(), wh = wHigh.step(), bal = balance.step();
            const double l = left[i], r = right[i];

            const double side = lr4High(xMono, sideMono, (l - r) * 0.5);
            const double low = runSvf(xHigh, sideLowAp, lr4Low(xLow, sideLowLo, side)).allpass;
            const double upper = lr4High(xLow, sideLowHi, side);
            const double mid = lr4Low(xHigh, sideHighLo, upper);
            const double high = lr4High(xHigh, sideHighHi, upper);
            const double s = wl * low + wm * mid + wh * high;

            double mm = runSvf(xMono, midMonoAp, (l + r) * 0.5).allpass;
            mm = runSvf(xLow, midLowAp, mm).allpass;
            mm = runSvf(xHigh, midHighAp, mm).allpass;

            left[i] = static_cast<float>((mm + s) * std::min(1.0 - bal, 1.0));
            right[i] = static_cast<float>((mm - s) * std::min(1.0 + bal, 1.0));
        }
    }
}

} // namespace lt::dsp
