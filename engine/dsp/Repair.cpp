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
    gainCoef = smoothCoef(0.002, rate);
    for (auto& st : state)
        st.cuts.size(kDeepestCut, 0);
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
        st.detF = st.detQ = -1.0;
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

// Every sample: the detector's envelope, the cut it asks for, the cut's 2 ms
// glide and the bell at that depth. Nothing waits for a block to fill, so
// what the band does to a sample never depends on where the host's blocks
// begin or on how long they are.
void Repair::process(float* left, float* right, int n)
{
    // Band preparation: switch-on, mode of this call, detector and bell designs.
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
        if (std::abs(p.f - st.cuts.f) > 1e-9 || std::abs(p.q - st.cuts.q) > 1e-9)
            st.cuts.design(p.f, p.q, rate);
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

    // A stretch at a time, each band over the whole stretch before the next
    // one takes it: every sample goes through the same operations, band after
    // band, as one sample through all the bands at a time, and each band's
    // filters keep working on the next samples while the band before finishes.
    constexpr int kStretch = 64;
    double chanA[kStretch], chanC[kStretch];
    for (int from = 0; from < n; from += kStretch)
    {
        const int len = std::min(kStretch, n - from);
        for (int i = 0; i < len; ++i)
        {
            double a = left[from + i], c = right[from + i];
            if (ms)
            {
                const double x = a, y = c;
                a = (x + y) * 0.5;
                c = (x - y) * 0.5;
            }
            chanA[i] = a;
            chanC[i] = c;
        }

        for (int b = 0; b < kBands; ++b)
        {
            auto& st = state[b];
            const auto& p = bands[b];
            const int chan = channelMode(p.ms);
            for (int i = 0; i < len && st.active; ++i)
            {
                double& a = chanA[i];
                double& c = chanC[i];

                // Detector and envelope; the detector listens before the band's own bell.
                double d;
                if (chan == 2)
                    d = std::abs(runBQ(st.detector, st.detState[0], c));
                else if (chan == 1)
                    d = std::abs(runBQ(st.detector, st.detState[0], a));
                else
                {
                    const double x = ms ? a + c : a;
                    const double y = ms ? a - c : c;
                    d = std::max(std::abs(runBQ(st.detector, st.detState[0], x)),
                                 std::abs(runBQ(st.detector, st.detState[1], y)));
                }
                const double k = d > st.env ? attack : release;
                st.env = d * (1.0 - k) + st.env * k;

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
                    const double e = st.env + 1e-12;
                    const double over = fastPowerDb(static_cast<float>(e * e)) - p.thr;
                    double t;
                    if (std::abs(2.0 * over) < 4.0)
                        t = (over + 2.0) * (over + 2.0) * 0.5 / 8.0;
                    else
                        t = over > 0.0 ? over * 0.5 : 0.0;
                    const double largest = p.d < 0.0f ? -static_cast<double>(p.d) : 0.0;
                    t = std::min(t, largest);
                    st.gainDb = -t + (st.gainDb + t) * gainCoef;
                }

                const BQ cut = st.cuts.at(std::min(st.gainDb, 0.0));
                if (chan == 2)
                    c = runBQ(cut, st.cutState[0], c);
                else if (chan == 1)
                    a = runBQ(cut, st.cutState[0], a);
                else
                {
                    a = runBQ(cut, st.cutState[0], a);
                    c = runBQ(cut, st.cutState[1], c);
                }

                const double depth = -st.gainDb;
                cutSum[b] += depth;
                cutMax[b] = std::max(cutMax[b], depth);
                pubSum[b] += depth;
                pubMax[b] = std::max(pubMax[b], static_cast<float>(depth));
            }
        }

        for (int i = 0; i < len; ++i)
        {
            const double a = chanA[i], c = chanC[i];
            if (ms)
            {
                left[from + i] = static_cast<float>(a + c);
                right[from + i] = static_cast<float>(a - c);
            }
            else
            {
                left[from + i] = static_cast<float>(a);
                right[from + i] = static_cast<float>(c);
            }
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
