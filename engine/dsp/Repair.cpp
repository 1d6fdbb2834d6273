#include "engine/dsp/Repair.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
int channelMode(int ms) noexcept
{
    return ms == 1 || ms == 2 ? ms : 0;
}

void clearState(BQState (&s)[2]) noexcept
{
    s[0] = {};
    s[1] = {};
}

// Re-expresses the two channel states of a filter that runs the same section on
// both channels: left/right to mid/side or back. The section is linear, so the
// filter continues as if it had always run on the new representation.
void convertState(BQState (&s)[2], bool toMidSide) noexcept
{
    const double k = toMidSide ? 0.5 : 1.0;
    const BQState a = s[0], b = s[1];
    s[0] = { (a.s1 + b.s1) * k, (a.s2 + b.s2) * k };
    s[1] = { (a.s1 - b.s1) * k, (a.s2 - b.s2) * k };
}
} // namespace

void Repair::prepare(double sampleRate, int)
{
    rate = sampleRate;
    attack = smoothCoef(0.003, rate);
    release = smoothCoef(0.08, rate);
    gainCoef = smoothCoef(0.002, rate / kBlock);
    reset();
}

void Repair::reset()
{
    for (int b = 0; b < kBands; ++b)
    {
        auto& st = state[b];
        clearState(st.detState);
        clearState(st.cutState);
        st.env = 0.0;
        st.gainDb = 0.0;
        st.designedGain = 1e9;
        st.detF = st.detQ = st.cutF = st.cutQ = -1.0;
        st.active = false;
        cutNow[b].store(0.0f, std::memory_order_relaxed);
        cutAvg[b].store(0.0f, std::memory_order_relaxed);
        cutPeak[b].store(0.0f, std::memory_order_relaxed);
        pubSum[b] = 0.0;
        pubMax[b] = 0.0f;
    }
    pubCount = 0;
    midSide = false;
}

void Repair::process(float* left, float* right, int n)
{
    // Band preparation: switch-on, mode of this call, detector designs.
    bool any = false, ms = false;
    for (int b = 0; b < kBands; ++b)
    {
        auto& st = state[b];
        const auto& p = bands[b];
        if (p.on && !st.active && n > 0)
        {
            st.active = true;
            clearState(st.detState);
            clearState(st.cutState);
            st.env = 0.0;
            st.gainDb = 0.0;
            st.designedGain = 1e9;
        }
        if (!(p.on || st.active))
            continue;
        any = true;
        if (channelMode(p.ms) != 0)
            ms = true;
        if (std::abs(p.f - st.detF) > 1e-9 || std::abs(p.q - st.detQ) > 1e-9)
        {
            st.detector = designBandPass(p.f, p.q, rate);
            st.detF = p.f;
            st.detQ = p.q;
        }
    }
    if (!any)
    {
        meter.store(0.0f, std::memory_order_relaxed);
        samples += std::max(n, 0);
        return;
    }
    if (n < 1)
        return;

    // A stereo band's bell keeps running when the call changes representation.
    if (ms != midSide)
    {
        for (int b = 0; b < kBands; ++b)
            if (state[b].active && channelMode(bands[b].ms) == 0)
                convertState(state[b].cutState, ms);
        midSide = ms;
    }

    double a[kBlock], c[kBlock];
    for (int start = 0; start < n; start += kBlock)
    {
        const int m = std::min(kBlock, n - start);
        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < m; ++i)
        {
            a[i] = l[i];
            c[i] = r[i];
        }
        if (ms)
            for (int i = 0; i < m; ++i)
            {
                const double x = a[i], y = c[i];
                a[i] = (x + y) * 0.5;
                c[i] = (x - y) * 0.5;
            }

        for (int b = 0; b < kBands; ++b)
        {
            auto& st = state[b];
            if (!st.active)
                continue;
            const auto& p = bands[b];
            const int chan = channelMode(p.ms);

            // Detector and envelope; the detector listens before the band's own bell.
            double env = st.env;
            for (int i = 0; i < m; ++i)
            {
                double d;
                if (chan == 2)
                    d = std::abs(runBQ(st.detector, st.detState[0], c[i]));
                else if (chan == 1)
                    d = std::abs(runBQ(st.detector, st.detState[0], a[i]));
                else
                {
                    const double x = ms ? a[i] + c[i] : a[i];
                    const double y = ms ? a[i] - c[i] : c[i];
                    d = std::max(std::abs(runBQ(st.detector, st.detState[0], x)),
                                 std::abs(runBQ(st.detector, st.detState[1], y)));
                }
                const double k = d > env ? attack : release;
                env = d * (1.0 - k) + env * k;
            }
            st.env = env;

            if (!p.on)
            {
                // Fading out after the switch went off.
                st.gainDb *= gainCoef;
                if (std::abs(st.gainDb) < 0.001)
                {
                    st.active = false;
                    st.gainDb = 0.0;
                    continue;
                }
            }
            else
            {
                const double level = gainToDb(env + 1e-12);
                const double over = level - p.thr;
                double t;
                if (std::abs(2.0 * over) < 4.0)
                    t = (over + 2.0) * (over + 2.0) * 0.5 / 8.0;
                else
                    t = over > 0.0 ? over * 0.5 : 0.0;
                const double largest = p.d < 0.0f ? -static_cast<double>(p.d) : 0.0;
                t = std::min(t, largest);
                st.gainDb = -t + (st.gainDb + t) * gainCoef;
            }

            if (std::abs(st.gainDb - st.designedGain) > 0.005 || std::abs(p.f - st.cutF) > 1e-9
                || std::abs(p.q - st.cutQ) > 1e-9)
            {
                st.cut = designBell(p.f, p.q, std::min(st.gainDb, 0.0), rate);
                st.designedGain = st.gainDb;
                st.cutF = p.f;
                st.cutQ = p.q;
            }

            if (st.designedGain < -0.001)
            {
                if (chan == 2)
                    for (int i = 0; i < m; ++i)
                        c[i] = runBQ(st.cut, st.cutState[0], c[i]);
                else if (chan == 1)
                    for (int i = 0; i < m; ++i)
                        a[i] = runBQ(st.cut, st.cutState[0], a[i]);
                else
                    for (int i = 0; i < m; ++i)
                    {
                        a[i] = runBQ(st.cut, st.cutState[0], a[i]);
                        c[i] = runBQ(st.cut, st.cutState[1], c[i]);
                    }
            }

            const double cut = -st.gainDb;
            cutSum[b] += m * cut;
            cutMax[b] = std::max(cutMax[b], cut);
            pubSum[b] += m * cut;
            pubMax[b] = std::max(pubMax[b], static_cast<float>(cut));
        }

        if (ms)
            for (int i = 0; i < m; ++i)
            {
                l[i] = static_cast<float>(a[i] + c[i]);
                r[i] = static_cast<float>(a[i] - c[i]);
            }
        else
            for (int i = 0; i < m; ++i)
            {
                l[i] = static_cast<float>(a[i]);
                r[i] = static_cast<float>(c[i]);
            }
    }

    samples += n;
    pubCount += n;
    if (pubCount >= publishPeriod(rate, 0.03))
        publish();
}

void Repair::publish() noexcept
{
    float largest = 0.0f;
    for (int b = 0; b < kBands; ++b)
    {
        const float now = state[b].active ? static_cast<float>(-state[b].gainDb) : 0.0f;
        cutNow[b].store(now, std::memory_order_relaxed);
        const float avg = cutAvg[b].load(std::memory_order_relaxed);
        cutAvg[b].store(avg + static_cast<float>((pubSum[b] / pubCount - avg) * 0.01), std::memory_order_relaxed);
        cutPeak[b].store(std::max(cutPeak[b].load(std::memory_order_relaxed) - 0.15f, pubMax[b]),
                         std::memory_order_relaxed);
        pubSum[b] = 0.0;
        pubMax[b] = 0.0f;
        largest = std::max(largest, now);
    }
    meter.store(-largest, std::memory_order_release);
    pubCount = 0;
}

} // namespace lt::dsp
