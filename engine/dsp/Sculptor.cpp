#include "engine/dsp/Sculptor.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
constexpr double kAnalysisQ = 2.78;
constexpr double kBellQ = 2.2;
constexpr double kRefBellDb = 6.0;
constexpr double kRidge = 0.05;
constexpr int kCalSteps = 1200;
// What a 0 dB bell may still hold when it leaves the chain (-200 dBFS).
constexpr double kRungOut = 1e-10;
// Under this magnitude a sample counts as digital silence (-120 dBFS), as a
// mix's own silence around the music counts when it is measured.
constexpr float kSilence = 0.000001f;

template <typename T>
T clamp01(T v) noexcept
{
    return std::clamp(v, T(0), T(1));
}

// Dead zone: the part of x beyond +-t.
inline float deadZone(float x, float t) noexcept
{
    if (x > t)
        return x - t;
    if (x < -t)
        return x + t;
    return 0.0f;
}

// Octaves by which f lies outside [lo, hi] (0 inside).
inline float octavesOutside(float f, float lo, float hi) noexcept
{
    if (f < lo)
        return std::log2(lo / std::max(f, 1.0f));
    if (f > hi)
        return std::log2(f / hi);
    return 0.0f;
}

inline float follow(float f, float x, double up, double down) noexcept
{
    const double c = x > f ? up : down;
    return static_cast<float>(c * f + (1.0 - c) * x);
}

// Inverts the n x n matrix a (row major) by Gauss-Jordan elimination with
// partial pivoting; the result replaces a.
void invertInPlace(std::vector<double>& a, int n)
{
    const int w = 2 * n;
    std::vector<double> m(static_cast<size_t>(n * w), 0.0);
    for (int r = 0; r < n; ++r)
    {
        for (int c = 0; c < n; ++c)
            m[static_cast<size_t>(r * w + c)] = a[static_cast<size_t>(r * n + c)];
        m[static_cast<size_t>(r * w + n + r)] = 1.0;
    }
    auto at = [&](int r, int c) -> double& { return m[static_cast<size_t>(r * w + c)]; };
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(at(r, col)) > std::abs(at(pivot, col)))
                pivot = r;
        if (pivot != col)
            for (int c = 0; c < w; ++c)
                std::swap(at(pivot, c), at(col, c));
        const double p = at(col, col);
        for (int c = 0; c < w; ++c)
            at(col, c) /= p;
        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            const double f = at(r, col);
            if (f == 0.0)
                continue;
            for (int c = 0; c < w; ++c)
                at(r, c) -= f * at(col, c);
        }
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a[static_cast<size_t>(r * n + c)] = at(r, n + c);
}
} // namespace

//==============================================================================
Sculptor::Sculptor()
{
    for (int b = 0; b < kMaxBands; ++b)
    {
        gainMid[b].store(0.0f, std::memory_order_relaxed);
        gainSide[b].store(0.0f, std::memory_order_relaxed);
        relOut[b].store(0.0f, std::memory_order_relaxed);
        targetOut[b].store(0.0f, std::memory_order_relaxed);
        tolOut[b].store(0.0f, std::memory_order_relaxed);
        shapeOut[b].store(0.0f, std::memory_order_relaxed);
    }
}

Sculptor::~Sculptor() = default;

void Sculptor::prepare(double rate, int maxBlock)
{
    sampleRate = rate;
    blockMax = std::max(maxBlock, 1);
    ctlPeriod = kCtlBlock / rate;

    int count = 0;
    for (int b = 0; b < kNumBands; ++b)
        if (static_cast<double>(kBandHz[b]) * 1.1225 < 0.49 * rate)
            bandHz[count++] = kBandHz[b];
    for (int b = count; b < kMaxBands; ++b)
        bandHz[b] = 0.0f;
    bandCount.store(count, std::memory_order_release);

    // Analysis filters and their level calibration against an ideal third-octave band.
    std::fill(std::begin(anB0), std::end(anB0), 0.0f);
    std::fill(std::begin(anB1), std::end(anB1), 0.0f);
    std::fill(std::begin(anB2), std::end(anB2), 0.0f);
    std::fill(std::begin(anA1), std::end(anA1), 0.0f);
    std::fill(std::begin(anA2), std::end(anA2), 0.0f);
    for (int b = 0; b < bandCount; ++b)
    {
        const BQ c = designBandPass(bandHz[b], kAnalysisQ, rate);
        anB0[b] = static_cast<float>(c.b0);
        anB1[b] = static_cast<float>(c.b1);
        anB2[b] = static_cast<float>(c.b2);
        anA1[b] = static_cast<float>(c.a1);
        anA2[b] = static_cast<float>(c.a2);

        const double centre = std::log2(static_cast<double>(bandHz[b]));
        const double lo = centre - 3.0;
        const double hi = std::min(centre + 3.0, std::log2(0.499 * rate));
        const double step = (hi - lo) / kCalSteps;
        double sum = 0.0;
        for (int k = 0; k < kCalSteps; ++k)
        {
            const double f = std::exp2(lo + (k + 0.5) * step);
            const double h2 = magSquared(c, 2.0 * kPi * f / rate);
            sum += h2 * h2 * step;
        }
        calDb[b] = static_cast<float>(10.0 * std::log10((1.0 / 3.0) / std::max(sum, 1e-12)));
    }

    // Bell fit: response of a reference bell per band at the band centres and
    // the midpoints between them, solved by ridge-damped least squares.
    const int nb = bandCount;
    const int np = std::max(2 * nb - 1, 0);
    std::vector<double> points(static_cast<size_t>(np));
    for (int i = 0; i < nb; ++i)
    {
        points[static_cast<size_t>(2 * i)] = bandHz[i];
        if (i + 1 < nb)
            points[static_cast<size_t>(2 * i + 1)] = std::sqrt(static_cast<double>(bandHz[i]) * bandHz[i + 1]);
    }
    std::vector<double> A(static_cast<size_t>(np * nb));
    for (int i = 0; i < nb; ++i)
    {
        const BQ ref = designBell(bandHz[i], kBellQ, kRefBellDb, rate);
        for (int j = 0; j < np; ++j)
        {
            const double h2 = magSquared(ref, 2.0 * kPi * points[static_cast<size_t>(j)] / rate);
            A[static_cast<size_t>(j * nb + i)] = powerToDb(h2) / kRefBellDb;
        }
    }
    std::vector<double> N(static_cast<size_t>(nb * nb), 0.0);
    for (int r = 0; r < nb; ++r)
        for (int c = 0; c < nb; ++c)
        {
            double s = r == c ? kRidge : 0.0;
            for (int j = 0; j < np; ++j)
                s += A[static_cast<size_t>(j * nb + r)] * A[static_cast<size_t>(j * nb + c)];
            N[static_cast<size_t>(r * nb + c)] = s;
        }
    if (nb > 0)
        invertInPlace(N, nb);
    bellMatrix.assign(static_cast<size_t>(nb * np), 0.0);
    for (int r = 0; r < nb; ++r)
        for (int j = 0; j < np; ++j)
        {
            double s = 0.0;
            for (int k = 0; k < nb; ++k)
                s += N[static_cast<size_t>(r * nb + k)] * A[static_cast<size_t>(j * nb + k)];
            bellMatrix[static_cast<size_t>(r * np + j)] = s;
        }

    fastUp = std::exp(-ctlPeriod / 0.0015);
    fastDown = std::exp(-ctlPeriod / 0.04);
    slowUp = std::exp(-ctlPeriod / 0.15);
    slowDown = std::exp(-ctlPeriod / 0.6);
    glide = 1.0 - std::exp(-ctlPeriod / 0.004);

    listenL.assign(static_cast<size_t>(blockMax), 0.0f);
    listenR.assign(static_cast<size_t>(blockMax), 0.0f);
    midBuf.assign(static_cast<size_t>(blockMax), 0.0);
    sideBuf.assign(static_cast<size_t>(blockMax), 0.0);

    reset();
}

void Sculptor::reset()
{
    for (float* a : { midS1a, midS2a, midS1b, midS2b, sideS1a, sideS2a, sideS1b, sideS2b, accMid, accSide })
        std::fill(a, a + kLanes, 0.0f);
    for (auto& ch : lastGains)
        std::fill(std::begin(ch), std::end(ch), 0.0f);
    for (float* a : { trackShape, prevGain, preEq })
        std::fill(a, a + kMaxBands, 0.0f);
    for (auto& ch : gainNow)
        std::fill(std::begin(ch), std::end(ch), 0.0f);
    for (auto& ch : bellGain)
        std::fill(std::begin(ch), std::end(ch), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < kMaxBands; ++b)
        {
            bells[c][b] = BQ {};
            bellState[c][b] = BQState {};
        }
    activeCount[0] = activeCount[1] = 0;
    for (float* a : { fastLevel, slowLevel, ctlLevel })
        std::fill(a, a + kMaxBands, -150.0f);
    ctlCount = 0;
    activeTime = 0.0;
    peakHold = -200.0;
    primed = false;
    heldActivity = 0.0f;
    elemTime = 0.0;
    elemPrimed = false;
    focusInUse = -1;
    statAbs.store(0.0, std::memory_order_relaxed);
    statCut.store(0.0, std::memory_order_relaxed);
    statBlocks.store(0, std::memory_order_relaxed);
    gainMin.store(0.0f, std::memory_order_relaxed);
    gainMax.store(0.0f, std::memory_order_relaxed);
    for (auto& edge : listenState)
        for (auto& ch : edge)
            for (auto& st : ch)
                st = {};
    for (int b = 0; b < kMaxBands; ++b)
    {
        gainMid[b].store(0.0f, std::memory_order_relaxed);
        gainSide[b].store(0.0f, std::memory_order_relaxed);
    }
    activity.store(0.0f, std::memory_order_relaxed);
    meter.store(0.0f, std::memory_order_relaxed);
}

void Sculptor::setCurve(const ScCurve& block) noexcept
{
    const juce::SpinLock::ScopedLockType lock(curveLock);
    pending = block;
    pendingVersion.fetch_add(1, std::memory_order_release);
}

float Sculptor::bandLevel(int b, double e) const noexcept
{
    return std::max(static_cast<float>(powerToDb(2.0 * e)) + calDb[b], -150.0f);
}

//==============================================================================
void Sculptor::solveBells(int channel, const float* gains) noexcept
{
    const int nb = bandCount;
    bool moved = false, any = false;
    for (int b = 0; b < nb; ++b)
    {
        moved = moved || std::abs(gains[b] - lastGains[channel][b]) > 0.01f;
        any = any || std::abs(gains[b]) > 0.005f;
    }
    if (!moved)
        return;

    std::copy(gains, gains + nb, lastGains[channel]);
    activeCount[channel] = 0;

    double x[2 * kMaxBands] = {};
    const int np = 2 * nb - 1;
    if (any)
        for (int i = 0; i < nb; ++i)
        {
            x[2 * i] = gains[i];
            if (i + 1 < nb)
                x[2 * i + 1] = 0.5 * (static_cast<double>(gains[i]) + gains[i + 1]);
        }

    for (int i = 0; i < nb; ++i)
    {
        double h = 0.0;
        if (any)
        {
            const double* row = bellMatrix.data() + static_cast<size_t>(i * np);
            for (int j = 0; j < np; ++j)
                h += row[j] * x[j];
        }
        const float g = std::abs(h) < 0.005 ? 0.0f : static_cast<float>(h);
        float& now = bellGain[channel][i];
        BQState& state = bellState[channel][i];
        if (std::abs(g - now) > 0.02f || (g == 0.0f && now != 0.0f))
        {
            // A bell set to 0 dB keeps its poles, its zeros moved onto them:
            // it passes the sound unchanged while what it still holds of the
            // moves before rings out. Dropping it and its state at once put
            // that into the output as a step (of up to -30 dBFS at 30 Hz on a
            // loud sub), and whether a bell ends on a given step turns on the
            // last bits of the band levels.
            now = g;
            bells[channel][i] = designBell(bandHz[i], kBellQ, g, sampleRate);
        }
        // A 0 dB bell leaves the chain once it has rung out.
        if (now == 0.0f && std::abs(state.s1) + std::abs(state.s2) < kRungOut)
        {
            bells[channel][i] = BQ {};
            state = BQState {};
        }
        else
        {
            activeBells[channel][activeCount[channel]++] = i;
        }
    }
}

//==============================================================================
void Sculptor::process(float* left, float* right, int n)
{
    if (bandCount <= 0)
        return;

    // Take a new target block if one is waiting and the lock is free.
    if (pendingVersion.load(std::memory_order_acquire) != curveVersion && curveLock.tryEnter())
    {
        curve = pending;
        curveVersion = pendingVersion.load(std::memory_order_relaxed);
        curveLock.exit();
    }

    if (n < 1)
        return;

    const bool listening = (listenMode == 1 || listenMode == 2) && listenL.size() >= static_cast<size_t>(n);
    if (listening)
    {
        std::copy(left, left + n, listenL.data());
        std::copy(right, right + n, listenR.data());
    }

    for (int start = 0; start < n; start += blockMax)
    {
        const int len = std::min(blockMax, n - start);
        float* L = left + start;
        float* R = right + start;
        for (int i = 0; i < len; ++i)
        {
            midBuf[static_cast<size_t>(i)] = (L[i] + R[i]) * 0.5f;
            sideBuf[static_cast<size_t>(i)] = (L[i] - R[i]) * 0.5f;
        }

        int i = 0, bellFrom = 0;
        // Until its first control step the Sculptor waits for the first
        // sound: digital silence before it (a host's pre-roll, a transport
        // started ahead of the song, a file that starts silent, with or
        // without a few samples of noise under -120 dBFS) leaves its
        // filters as they are and starts no control step, so its steps fall on
        // the music as they do in a render from the first sound, and its level
        // followers start from the music, not from silence.
        if (!primed && ctlCount == 0)
            while (i < len && std::abs(L[i]) < kSilence && std::abs(R[i]) < kSilence)
                ++i;
        while (i < len)
        {
            const int seg = std::min(len - i, kCtlBlock - ctlCount);

            // Band analysis of this stretch, lanes in parallel.
            float ms1a[kLanes], ms2a[kLanes], ms1b[kLanes], ms2b[kLanes];
            float ss1a[kLanes], ss2a[kLanes], ss1b[kLanes], ss2b[kLanes], am[kLanes], as[kLanes];
            std::copy(std::begin(midS1a), std::end(midS1a), ms1a);
            std::copy(std::begin(midS2a), std::end(midS2a), ms2a);
            std::copy(std::begin(midS1b), std::end(midS1b), ms1b);
            std::copy(std::begin(midS2b), std::end(midS2b), ms2b);
            std::copy(std::begin(sideS1a), std::end(sideS1a), ss1a);
            std::copy(std::begin(sideS2a), std::end(sideS2a), ss2a);
            std::copy(std::begin(sideS1b), std::end(sideS1b), ss1b);
            std::copy(std::begin(sideS2b), std::end(sideS2b), ss2b);
            std::copy(std::begin(accMid), std::end(accMid), am);
            std::copy(std::begin(accSide), std::end(accSide), as);
            for (int k = i; k < i + seg; ++k)
            {
                const auto xm = static_cast<float>(midBuf[static_cast<size_t>(k)]);
                const auto xs = static_cast<float>(sideBuf[static_cast<size_t>(k)]);
                for (int b = 0; b < kLanes; ++b)
                {
                    const float b0 = anB0[b], b1 = anB1[b], b2 = anB2[b], a1 = anA1[b], a2 = anA2[b];
                    const float ym = b0 * xm + ms1a[b];
                    ms1a[b] = ms2a[b] + b1 * xm - a1 * ym;
                    ms2a[b] = b2 * xm - a2 * ym;
                    const float zm = b0 * ym + ms1b[b];
                    ms1b[b] = ms2b[b] + b1 * ym - a1 * zm;
                    ms2b[b] = b2 * ym - a2 * zm;
                    am[b] += zm * zm;
                    const float ys = b0 * xs + ss1a[b];
                    ss1a[b] = ss2a[b] + b1 * xs - a1 * ys;
                    ss2a[b] = b2 * xs - a2 * ys;
                    const float zs = b0 * ys + ss1b[b];
                    ss1b[b] = ss2b[b] + b1 * ys - a1 * zs;
                    ss2b[b] = b2 * ys - a2 * zs;
                    as[b] += zs * zs;
                }
            }
            std::copy(ms1a, ms1a + kLanes, midS1a);
            std::copy(ms2a, ms2a + kLanes, midS2a);
            std::copy(ms1b, ms1b + kLanes, midS1b);
            std::copy(ms2b, ms2b + kLanes, midS2b);
            std::copy(ss1a, ss1a + kLanes, sideS1a);
            std::copy(ss2a, ss2a + kLanes, sideS2a);
            std::copy(ss1b, ss1b + kLanes, sideS1b);
            std::copy(ss2b, ss2b + kLanes, sideS2b);
            std::copy(am, am + kLanes, accMid);
            std::copy(as, as + kLanes, accSide);

            i += seg;
            ctlCount += seg;
            if (ctlCount >= kCtlBlock)
            {
                // The samples before the step's own sample still play the old bells.
                runBells(bellFrom, i - 1);
                bellFrom = i - 1;
                controlStep();
                ctlCount = 0;
            }
        }
        runBells(bellFrom, len);

        for (int k = 0; k < len; ++k)
        {
            const double m = midBuf[static_cast<size_t>(k)], s = sideBuf[static_cast<size_t>(k)];
            L[k] = static_cast<float>(m + s);
            R[k] = static_cast<float>(m - s);
        }
    }

    if (listening)
    {
        if (listenMode == 1)
        {
            for (int k = 0; k < n; ++k)
            {
                listenL[static_cast<size_t>(k)] = left[k] - listenL[static_cast<size_t>(k)];
                listenR[static_cast<size_t>(k)] = right[k] - listenR[static_cast<size_t>(k)];
            }
        }
        else
        {
            std::copy(left, left + n, listenL.data());
            std::copy(right, right + n, listenR.data());
            runListenRegion(n);
        }
    }
}

void Sculptor::runBells(int from, int to) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const int count = activeCount[c];
        if (count == 0)
            continue;
        double* buf = c == 0 ? midBuf.data() : sideBuf.data();
        for (int k = from; k < to; ++k)
        {
            double x = buf[k];
            for (int a = 0; a < count; ++a)
            {
                const int b = activeBells[c][a];
                x = runBQ(bells[c][b], bellState[c][b], x);
            }
            buf[k] = x;
        }
    }
}

void Sculptor::runListenRegion(int n) noexcept
{
    const float l = std::min(params.lo, params.hi);
    const float h = std::max(params.lo, params.hi);
    if (std::abs(l - listenLo) > 0.001f)
    {
        listenCoef[0] = designSvf(std::max(static_cast<double>(l), 20.0), sampleRate);
        listenLo = l;
    }
    if (std::abs(h - listenHi) > 0.001f)
    {
        listenCoef[1] = designSvf(std::min(static_cast<double>(h), 0.45 * sampleRate), sampleRate);
        listenHi = h;
    }
    bandLimit(listenCoef, listenState, listenL.data(), listenR.data(), n, l > 22.0f, h < 19000.0f);
}

//==============================================================================
void Sculptor::controlStep() noexcept
{
    const int nb = bandCount;
    const double P = ctlPeriod;
    // Choices outside their lists act as the nearest end: mode below 1 is
    // Shape and 1 or more Cut; process and ms below 1 are the first entry and
    // above 1 the last.
    ScP p = params;
    p.mode = p.mode >= 1 ? 1 : 0;
    p.process = p.process < 1 ? 0 : (p.process > 1 ? 2 : 1);
    p.ms = p.ms < 1 ? 0 : (p.ms > 1 ? 2 : 1);

    // 1. Mean squares and the controlled level.
    float eM[kMaxBands], eS[kMaxBands], level[kMaxBands];
    const bool hasData = curve.hasTargetFor(p.target);
    for (int b = 0; b < nb; ++b)
    {
        eM[b] = accMid[b] / kCtlBlock;
        eS[b] = accSide[b] / kCtlBlock;
        double e = static_cast<double>(eM[b]) + eS[b];
        if (!hasData && p.ms == 1)
            e = eM[b];
        else if (!hasData && p.ms == 2)
            e = eS[b];
        level[b] = bandLevel(b, e);
    }
    std::fill(std::begin(accMid), std::end(accMid), 0.0f);
    std::fill(std::begin(accSide), std::end(accSide), 0.0f);

    // 2. Level followers.
    const double T = 0.2 * std::pow(10.0, -1.3 * clamp01(static_cast<double>(p.speed) / 100.0));
    const double ctlUp = std::exp(-P / T), ctlDown = std::exp(-P / (4.0 * T + 0.04));
    if (!primed)
    {
        std::copy(level, level + nb, ctlLevel);
        std::copy(level, level + nb, fastLevel);
        std::copy(level, level + nb, slowLevel);
        primed = true;
    }
    for (int b = 0; b < nb; ++b)
    {
        ctlLevel[b] = follow(ctlLevel[b], level[b], ctlUp, ctlDown);
        fastLevel[b] = follow(fastLevel[b], level[b], fastUp, fastDown);
        slowLevel[b] = follow(slowLevel[b], level[b], slowUp, slowDown);
    }

    // 3. Means over 100 Hz .. 6.3 kHz.
    float meanCtl = 0.0f, meanFast = 0.0f, meanSlow = 0.0f;
    if (nb >= 8)
    {
        const int hiBand = std::min(nb, 26);
        for (int b = 7; b < hiBand; ++b)
        {
            meanCtl += ctlLevel[b];
            meanFast += fastLevel[b];
            meanSlow += slowLevel[b];
        }
        const float count = static_cast<float>(hiBand - 7);
        meanCtl /= count;
        meanFast /= count;
        meanSlow /= count;
    }

    // 4. Activity gate.
    peakHold = std::max(peakHold - 0.5 * P, static_cast<double>(meanSlow));
    const bool active = meanSlow > peakHold - 10.0 && meanSlow >= -85.0f;

    // 5. The track's learned shape.
    if (active)
    {
        activeTime += P;
        const auto k = static_cast<float>(P / std::min(activeTime, 20.0));
        for (int b = 0; b < nb; ++b)
            trackShape[b] += k * ((ctlLevel[b] - meanSlow) - trackShape[b]);
    }
    learning.store(activeTime < 2.0, std::memory_order_relaxed);
    targetMissing.store(!hasData && (p.target == 0 || p.target == 1), std::memory_order_relaxed);

    // 6. Target and tolerance per band.
    float target[kMaxBands], tol[kMaxBands];
    const float tone = std::clamp(p.tone / 100.0f, -1.0f, 1.0f);
    for (int b = 0; b < nb; ++b)
    {
        const float tilt = std::clamp(0.6f * tone * std::log2(bandHz[b] / 1000.0f), -4.0f, 4.0f);
        if (hasData)
        {
            target[b] = (p.target == 1 ? curve.ref[b] : curve.genre[b]) + tilt;
            tol[b] = std::max(curve.tol[b], 0.75f);
        }
        else
        {
            target[b] = trackShape[b] + tilt;
            tol[b] = 1.0f;
        }
    }

    // 7. Factors.
    const float a = clamp01(p.amount / 100.0f);
    const float R = std::clamp(p.max, 1.0f, 12.0f);
    const float pe = hasData ? clamp01(p.preeq / 100.0f) : 0.0f;
    const float fadeIn = hasData ? 1.0f : static_cast<float>(clamp01(0.5 * activeTime));
    const float smooth = clamp01(p.smooth / 100.0f);

    // 8. Relative level by signal part.
    float rel[kMaxBands];
    for (int b = 0; b < nb; ++b)
    {
        if (p.process == 1)
            rel[b] = slowLevel[b] - meanSlow;
        else if (p.process == 2)
            rel[b] = fastLevel[b] - meanFast;
        else
            rel[b] = ctlLevel[b] - meanCtl;
    }

    // 9. Gain per band.
    float gain[kMaxBands];
    const bool cutMode = p.mode == 1;
    for (int b = 0; b < nb; ++b)
    {
        preEq[b] = pe > 0.0f ? std::clamp(-pe * deadZone(trackShape[b] - target[b], tol[b]), -R, R / 2.0f) : 0.0f;
        const float dev = preEq[b] + rel[b] - target[b];
        const float w = clamp01((fastLevel[b] - slowLevel[b] - 2.0f) / 6.0f);
        float g = 0.0f;
        if (!cutMode)
        {
            const float e = deadZone(dev, tol[b]);
            if (p.process == 2)
            {
                g = -a * w * std::max(e, 0.0f);
            }
            else
            {
                g = -a * e;
                if (g > 0.0f && (dev < -(tol[b] + 12.0f) || ctlLevel[b] < meanCtl - 45.0f))
                    g = 0.0f;
            }
        }
        else
        {
            float sum = 0.0f;
            int count = 0;
            for (int d : { -2, -1, 1, 2 })
                if (b + d >= 0 && b + d < nb)
                {
                    sum += rel[b + d];
                    ++count;
                }
            const float prominence = count > 0 ? rel[b] - sum / count - (9.0f - 7.0f * smooth) : 0.0f;
            const float c = std::max({ prominence, dev - tol[b], 0.0f });
            g = p.process == 2 ? -a * w * c : -a * c;
        }
        if (p.process == 1 && fastLevel[b] - slowLevel[b] > 4.0f)
            g = prevGain[b];
        prevGain[b] = g;
        gain[b] = meanSlow < -85.0f ? 0.0f : fadeIn * g;
    }

    // 10. Smoothing across bands (Shape), then the range limits.
    float finalGain[kMaxBands];
    const float s = 3.0f * smooth;
    if (!cutMode && s > 0.05f)
    {
        float smoothed[kMaxBands];
        for (int b = 0; b < nb; ++b)
        {
            double num = 0.0, den = 0.0;
            for (int d = -3; d <= 3; ++d)
                if (b + d >= 0 && b + d < nb)
                {
                    const double wgt = std::exp(-(d * d) / (2.0 * s * s));
                    num += wgt * gain[b + d];
                    den += wgt;
                }
            smoothed[b] = static_cast<float>(num / den);
        }
        for (int b = 0; b < nb; ++b)
            gain[b] = smoothed[b];
    }
    for (int b = 0; b < nb; ++b)
        finalGain[b] = std::min(std::max(gain[b] + preEq[b], -R), R / 2.0f);

    // 11. Element focus.
    float em[kMaxBands] = {}, es[kMaxBands] = {};
    elementFocus(eM, eS, active, meanSlow, em, es);

    // 12. Working range and channels.
    const float lo = std::min(p.lo, p.hi), hi = std::max(p.lo, p.hi);
    const float E = std::clamp(p.enhance, 0.0f, 6.0f);
    const bool toMid = p.ms == 0 || p.ms == 1;
    const bool toSide = p.ms == 0 || p.ms == 2;
    for (int b = 0; b < nb; ++b)
    {
        const float r = clamp01(1.0f - 3.0f * octavesOutside(bandHz[b], lo, hi));
        const float midT = std::clamp(r * ((toMid ? finalGain[b] : 0.0f) + em[b]), -(R + E), R / 2.0f + E);
        const float sideT = std::clamp(r * ((toSide ? finalGain[b] : 0.0f) + es[b]), -(R + E), R / 2.0f + E);
        gainNow[0][b] += static_cast<float>(glide * (midT - gainNow[0][b]));
        gainNow[1][b] += static_cast<float>(glide * (sideT - gainNow[1][b]));
    }

    // 13. Publish.
    float gMin = gainMin.load(std::memory_order_relaxed), gMax = gainMax.load(std::memory_order_relaxed);
    double sumAbs = 0.0, sumCut = 0.0;
    float loudest = 0.0f;
    for (int b = 0; b < nb; ++b)
    {
        const float gm = gainNow[0][b], gs = gainNow[1][b];
        gainMid[b].store(gm, std::memory_order_relaxed);
        gainSide[b].store(gs, std::memory_order_relaxed);
        relOut[b].store(ctlLevel[b] - meanCtl, std::memory_order_relaxed);
        targetOut[b].store(target[b], std::memory_order_relaxed);
        tolOut[b].store(tol[b], std::memory_order_relaxed);
        shapeOut[b].store(trackShape[b], std::memory_order_relaxed);
        gMin = std::min({ gMin, gm, gs });
        gMax = std::max({ gMax, gm, gs });
        const double v = 0.5 * (static_cast<double>(gm) + gs);
        sumAbs += std::abs(v);
        sumCut += std::min(v, 0.0);
        if (std::abs(gm) > std::abs(loudest))
            loudest = gm;
        if (std::abs(gs) > std::abs(loudest))
            loudest = gs;
    }
    gainMin.store(gMin, std::memory_order_relaxed);
    gainMax.store(gMax, std::memory_order_relaxed);
    if (nb > 0)
    {
        statAbs.store(statAbs.load(std::memory_order_relaxed) + sumAbs / nb, std::memory_order_relaxed);
        statCut.store(statCut.load(std::memory_order_relaxed) + sumCut / nb, std::memory_order_relaxed);
    }
    statBlocks.store(statBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    meter.store(loudest, std::memory_order_relaxed);

    // 14. Fit the bells.
    solveBells(0, gainNow[0]);
    solveBells(1, gainNow[1]);
}

void Sculptor::elementFocus(const float* eM, const float* eS, bool active, float meanSlow, float* em,
                            float* es) noexcept
{
    const int nb = bandCount;
    const double P = ctlPeriod;
    const int focus = std::clamp(params.focus, 0, kNumElements);
    if (focus != focusInUse)
    {
        focusInUse = focus;
        elemPrimed = false;
        elemTime = 0.0;
        heldActivity = 0.0f;
    }
    if (focus == 0)
    {
        activity.store(heldActivity, std::memory_order_relaxed);
        return;
    }

    const int row = focus - 1;
    const Element& el = kElements[row];
    const bool hinted = curve.hint[row];
    auto rangeOf = [&](int k, float& lo, float& hi)
    {
        lo = el.moves[k].loHz;
        hi = el.moves[k].hiHz;
        if (k == 0 && hinted)
        {
            lo = curve.hintLo[row];
            hi = curve.hintHi[row];
        }
    };

    // Detection: the element's level in its first ranges against its own history.
    float x = el.detectCount > 0 ? 1.0f : 0.0f;
    for (int k = 0; k < el.detectCount && k < 3; ++k)
    {
        float lo = 0.0f, hi = 0.0f;
        rangeOf(k, lo, hi);
        const int ch = el.moves[k].channel;
        double e = 0.0;
        for (int b = 0; b < nb; ++b)
            if (bandHz[b] >= lo / 1.12f && bandHz[b] <= hi * 1.12f)
                e += ch == 1 ? eM[b] : (ch == 2 ? eS[b] : static_cast<double>(eM[b]) + eS[b]);
        const float lv = std::max(static_cast<float>(powerToDb(2.0 * e)), -150.0f);
        if (!elemPrimed)
            elemFast[k] = elemSlow[k] = elemLong[k] = lv;
        elemFast[k] = follow(elemFast[k], lv, fastUp, fastDown);
        elemSlow[k] = follow(elemSlow[k], lv, slowUp, slowDown);
        if (active)
            elemLong[k] += static_cast<float>(P / std::min(elemTime + P, 10.0)) * (elemSlow[k] - elemLong[k]);
        const float presence = el.detect == 1 ? clamp01((elemFast[k] - elemSlow[k] - 2.0f) / 6.0f)
                                              : clamp01((elemSlow[k] - elemLong[k] + 9.0f) / 9.0f);
        x = std::min(x, presence);
    }
    elemPrimed = true;
    if (active)
        elemTime += P;

    // Hold the activity for the element's own time after the detector drops.
    if (meanSlow < -85.0f)
        x = 0.0f;
    if (heldActivity >= x)
    {
        heldActivity -= static_cast<float>(P / std::max(static_cast<double>(el.seconds), 0.01));
        x = std::max(x, heldActivity);
    }
    heldActivity = x;
    activity.store(x, std::memory_order_relaxed);

    // Moves while the element plays.
    const float m = x * std::clamp(params.enhance, 0.0f, 6.0f);
    for (int k = 0; k < el.moveCount && k < 3; ++k)
    {
        float lo = 0.0f, hi = 0.0f;
        rangeOf(k, lo, hi);
        const int ch = el.moves[k].channel;
        for (int b = 0; b < nb; ++b)
        {
            const float q = clamp01(1.0f - 2.0f * octavesOutside(bandHz[b], lo, hi));
            if (q <= 0.0f)
                continue;
            const float v = q * m * el.moves[k].weight;
            if (ch != 2)
                em[b] += v;
            if (ch != 1)
                es[b] += v;
        }
    }
}

} // namespace lt::dsp
