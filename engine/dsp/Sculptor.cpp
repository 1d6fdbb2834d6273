#include "engine/dsp/Sculptor.h"
#include "engine/dsp/Wide.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
#if defined(LT_WIDE_PATHS)
const bool kWide = cpuHasAvx2();
#endif
constexpr double kAnalysisQ = 2.78;
constexpr double kBellQ = 2.2;
constexpr double kRefBellDb = 6.0;
constexpr double kRidge = 0.05;
constexpr int kCalSteps = 1200;
// What a 0 dB bell may still hold when it leaves the chain (-200 dBFS).
constexpr double kRungOut = 1e-10;
// A bell gain under this counts as 0 dB (about -120 dB of the band's sound).
constexpr double kNoGain = 1e-5;
// The gains the bells can reach, dB either way.
constexpr int kBellRangeDb = 36;
// The band levels over 100 Hz .. 6.3 kHz at which the followers start
// following (before, they sit on the level) and under which the Sculptor
// falls silent.
constexpr float kStartDb = -88.0f;
constexpr double kPrimeSeconds = 0.05;
// While the followers settle, over their first half second, their time
// constants are at most this share of the time they have followed the music.
constexpr double kSettle = 0.25;
constexpr double kSettleSeconds = 0.5;
constexpr float kSilentDb = -85.0f;
// Band levels stop at -90 dB: what lies under it is inaudible, and is where a
// file's last bits, a host's dither or noise of any kind set the level; held
// there, it cannot move the mean levels every band is judged against.
constexpr float kFloorDb = -90.0f;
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

inline float followLevel(float f, float x, float up, float down) noexcept
{
    const float c = x > f ? up : down;
    return c * f + (1.0f - c) * x;
}

// How far x is past edge, from 0 one dB under it to 1 one dB over it: the
// Sculptor's thresholds, each a 2 dB ramp, so that a level a hair to either
// side of one changes the outcome by a hair.
inline float past(float x, float edge) noexcept
{
    return clamp01((x - edge) * 0.5f + 0.5f);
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
    ctlPeriod = kStep / rate;

    int count = 0;
    for (int b = 0; b < kNumBands; ++b)
        if (static_cast<double>(kBandHz[b]) * 1.1225 < 0.49 * rate)
            bandHz[count++] = kBandHz[b];
    for (int b = count; b < kMaxBands; ++b)
        bandHz[b] = 0.0f;
    bandCount.store(count, std::memory_order_release);

    // Analysis filters and their level calibration against an ideal third-octave band.
    std::fill(std::begin(calDb), std::end(calDb), 0.0f);
    std::fill(std::begin(anB0), std::end(anB0), 0.0);
    std::fill(std::begin(anB1), std::end(anB1), 0.0);
    std::fill(std::begin(anB2), std::end(anB2), 0.0);
    std::fill(std::begin(anA1), std::end(anA1), 0.0);
    std::fill(std::begin(anA2), std::end(anA2), 0.0);
    for (int b = 0; b < bandCount; ++b)
    {
        octaves[b] = std::log2(bandHz[b] / 1000.0f);
        const BQ c = designBandPass(bandHz[b], kAnalysisQ, rate);
        anB0[b] = c.b0;
        anB1[b] = c.b1;
        anB2[b] = c.b2;
        anA1[b] = c.a1;
        anA2[b] = c.a2;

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

    // The same fit from the wanted gains themselves: the midpoints are the
    // means of their neighbours, so each point folds into the two bands.
    fitMatrix.assign(static_cast<size_t>(nb * nb), 0.0f);
    for (int r = 0; r < nb; ++r)
        for (int k = 0; k < nb; ++k)
        {
            const double* row = bellMatrix.data() + static_cast<size_t>(r * np);
            double m = row[2 * k];
            if (k > 0)
                m += 0.5 * row[2 * k - 1];
            if (k + 1 < nb)
                m += 0.5 * row[2 * k + 1];
            fitMatrix[static_cast<size_t>(k * nb + r)] = static_cast<float>(m);
        }
    bellTables.resize(static_cast<size_t>(nb));
    for (int b = 0; b < nb; ++b)
    {
        bellTables[static_cast<size_t>(b)].size(kBellRangeDb, kBellRangeDb);
        bellTables[static_cast<size_t>(b)].design(bandHz[b], kBellQ, rate);
    }

    // Every follower moves each sample.
    fastUp = std::exp(-1.0 / (rate * 0.0015));
    fastDown = std::exp(-1.0 / (rate * 0.04));
    slowUp = std::exp(-1.0 / (rate * 0.15));
    slowDown = std::exp(-1.0 / (rate * 0.6));
    holdCoef = 1.0 - std::exp(-1.0 / (rate * 0.001));
    settleEnd = static_cast<int>(std::ceil(kSettleSeconds * rate));
    holdFrom = static_cast<int>(rate);
    holdOver = static_cast<int>(rate);
    ctlSpeed = -1.0f;
    glideSample = 1.0 - std::exp(-1.0 / (rate * 0.004));
    // kStep samples of that glide toward a target moving in a straight line
    // from A to B end at glideKeep x (where it began) + glideFrom x A + glideBy x (B - A).
    glideKeep = std::pow(1.0 - glideSample, kStep);
    glideFrom = 1.0 - glideKeep;
    glideBy = 0.0;
    for (int j = 1; j <= kStep; ++j)
        glideBy += j * std::pow(1.0 - glideSample, kStep - j);
    glideBy *= glideSample / kStep;
    glideStep = 1.0 - std::exp(-kStep / (rate * 0.004));

    movesFocus = movesVersion = -1;
    rangeLo = rangeHi = smoothFor = -1.0f;

    listenL.assign(static_cast<size_t>(blockMax), 0.0f);
    listenR.assign(static_cast<size_t>(blockMax), 0.0f);
    blockFits.assign(static_cast<size_t>(blockMax / kStep + 1), Fit {});
    playMid.assign(static_cast<size_t>(blockMax), 0.0);
    playSide.assign(static_cast<size_t>(blockMax), 0.0);

    reset();
}

void Sculptor::reset()
{
    for (double* a : { midS1a, midS2a, midS1b, midS2b, sideS1a, sideS2a, sideS1b, sideS2b })
        std::fill(a, a + kLanes, 0.0);
    for (float* a : { energyMid, energySide, trackShape })
        std::fill(a, a + kLanes, 0.0f);
    for (auto* a : { squaresMid, squaresSide })
        for (int k = 0; k < kCtlBlock; ++k)
            std::fill(a[k], a[k] + kLanes, 0.0f);
    std::fill(std::begin(sumMid), std::end(sumMid), 0.0);
    std::fill(std::begin(sumSide), std::end(sumSide), 0.0);
    squaresAt = 0;
    squareRounds = 0;
    std::fill(std::begin(preEq), std::end(preEq), 0.0f);
    std::fill(std::begin(heldLevel), std::end(heldLevel), 0.0f);
    for (auto& ch : gainNow)
        std::fill(std::begin(ch), std::end(ch), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < kMaxBands; ++b)
        {
            bellGain[c][b] = bellFrom[c][b] = bellTo[c][b] = 0.0;
            bells[c][b] = BQ {};
            bellSteps[c][b] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
            bellState[c][b] = BQState {};
            bellOn[c][b] = false;
        }
    activeCount[0] = activeCount[1] = 0;
    for (float* a : { fastLevel, slowLevel, ctlLevel })
        std::fill(a, a + kLanes, kFloorDb);
    meanCtl = meanFast = meanSlow = kFloorDb;
    stepCount = 0;
    activeTime = 0.0;
    peakHold = -200.0;
    heard = false;
    primed = false;
    primeCount = 0;
    settleAge = 0;
    settleCoef = 1.0f;
    activeWeight = 0.0f;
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

//==============================================================================
[[gnu::always_inline]] inline void Sculptor::fitBells(const float* gains, double* into) const noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    float h[kLanes] = {};
    for (int k = 0; k < nb; ++k)
    {
        const float g = gains[k];
        if (g == 0.0f)
            continue;
        const float* column = fitMatrix.data() + static_cast<size_t>(k * nb);
        for (int i = 0; i < nb; ++i)
            h[i] += column[i] * g;
    }
    for (int i = 0; i < nb; ++i)
        into[i] = std::clamp(static_cast<double>(h[i]), -static_cast<double>(kBellRangeDb),
                             static_cast<double>(kBellRangeDb));
}

// The bells a channel runs: every one not at 0 dB, or still ringing. A bell
// set to 0 dB keeps its poles, its zeros moved onto them: it passes the sound
// unchanged while what it still holds of the moves before rings out, and
// leaves the chain once that is gone.
void Sculptor::refreshActive(int channel) noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    activeCount[channel] = 0;
    for (int i = 0; i < nb; ++i)
    {
        double& g = bellGain[channel][i];
        const bool still = bellFrom[channel][i] == 0.0 && bellTo[channel][i] == 0.0;
        if (still && std::abs(g) < kNoGain)
            g = 0.0;
        BQState& state = bellState[channel][i];
        if (still && g == 0.0 && std::abs(state.s1) + std::abs(state.s2) < kRungOut)
        {
            bells[channel][i] = BQ {};
            bellSteps[channel][i] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
            state = BQState {};
            bellOn[channel][i] = false;
            continue;
        }
        if (!bellOn[channel][i])
        {
            // Joining the chain as the table's 0 dB section, the identity the steps start from.
            bells[channel][i] = bellTables[static_cast<size_t>(i)].at(0.0);
            bellOn[channel][i] = true;
        }
        activeBells[channel][activeCount[channel]++] = i;
    }
}

void Sculptor::solveBells(int channel, const float* gains) noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    double h[kMaxBands] = {};
    fitBells(gains, h);
    for (int i = 0; i < nb; ++i)
    {
        const double g = std::abs(h[i]) < kNoGain ? 0.0 : h[i];
        bellGain[channel][i] = bellFrom[channel][i] = bellTo[channel][i] = g;
    }
    refreshActive(channel);
    for (int a = 0; a < activeCount[channel]; ++a)
    {
        const int b = activeBells[channel][a];
        bells[channel][b] = bellTables[static_cast<size_t>(b)].at(bellGain[channel][b]);
        bellSteps[channel][b] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
    }
}

//==============================================================================
void Sculptor::process(float* left, float* right, int n)
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    if (nb <= 0)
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

    // What this call's settings make of the followers.
    const int ms = params.ms < 1 ? 0 : (params.ms > 1 ? 2 : 1);
    const bool hasData = curve.hasTargetFor(params.target);
    if (params.speed != ctlSpeed)
    {
        const double T = 0.2 * std::pow(10.0, -1.3 * clamp01(static_cast<double>(params.speed) / 100.0));
        ctlUp = std::exp(-1.0 / (sampleRate * T));
        ctlDown = std::exp(-1.0 / (sampleRate * (4.0 * T + 0.04)));
        ctlSpeed = params.speed;
    }
    const int focus = std::clamp(params.focus, 0, kNumElements);
    if (focus != focusInUse)
    {
        focusInUse = focus;
        elemPrimed = false;
        elemTime = 0.0;
        heldActivity = 0.0f;
    }

    for (int start = 0; start < n; start += blockMax)
    {
        const int len = std::min(blockMax, n - start);
        float* L = left + start;
        float* R = right + start;
        int i = 0;
        // Until the first sound the Sculptor waits: digital silence before it
        // (a host's pre-roll, a transport started ahead of the song, a file
        // that starts silent, with or without a few samples of noise under
        // -120 dBFS) leaves it exactly as it is.
        if (!heard)
        {
            while (i < len && std::abs(L[i]) < kSilence && std::abs(R[i]) < kSilence)
                ++i;
            heard = i < len;
        }
        // The followers and the decisions over the whole stretch first (they
        // hear the input, not the bells), then the bells over it, each
        // gliding to every decision's fit on the decision's own sample.
        const int from = i, count = len - i, steps = stepCount;
        if (count <= 0)
            continue;
        const int decisions = (steps + count) / kStep;
        if (part != Part::plays)
        {
            int d = 0;
            while (i < len)
            {
                const int seg = std::min(len - i, kStep - stepCount);
                float xm[kStep], xs[kStep];
                for (int k = 0; k < seg; ++k)
                {
                    xm[k] = (L[i + k] + R[i + k]) * 0.5f;
                    xs[k] = (L[i + k] - R[i + k]) * 0.5f;
                }
#if defined(LT_WIDE_PATHS)
                if (kWide)
                    followWide(xm, xs, seg, hasData, ms);
                else
#endif
                    followPlain(xm, xs, seg, hasData, ms);
                stepCount += seg;
                if (stepCount >= kStep)
                {
                    Fit* fit = nullptr;
                    if (part == Part::decides)
                    {
                        fit = &fitsOut[fitsUsed++];
                        *fit = Fit {};
                    }
                    else
                    {
                        fit = &blockFits[static_cast<size_t>(d++)];
                    }
#if defined(LT_WIDE_PATHS)
                    if (kWide)
                        decideWide(*fit);
                    else
#endif
                        decidePlain(*fit);
                    stepCount = 0;
                }
                i += seg;
            }
        }
        if (part != Part::decides)
        {
            const Fit* fits = part == Part::plays ? fitsIn + fitsUsed : blockFits.data();
#if defined(LT_WIDE_PATHS)
            if (kWide)
                playWide(L + from, R + from, count, steps, fits);
            else
#endif
                playPlain(L + from, R + from, count, steps, fits);
            if (part == Part::plays)
                fitsUsed += decisions;
        }
        stepCount = (steps + count) % kStep;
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

// The bells over a stretch of samples, gliding to each decision's fit on the
// decision's own sample. The bells are a cascade per channel, and each bell's
// part of a decision looks at nothing but its own fit and state: so each bell
// takes the whole stretch, decisions and all, before the next band's takes
// its output, and the mid's and the side's bell of a band go side by side.
// Every bell sees the same samples in the same order as when every sample
// goes through all the bells at a time, so the output is the same bit for bit.
namespace
{
// One bell while it plays a stretch: its section, its step per sample, its
// state, its glide and whether it is in the chain.
struct BellRun
{
    BQ c;
    BQ step;
    BQState s;
    double gain, from, to;
    bool on;
};

// A bell's section one sample's step further on.
[[gnu::always_inline]] inline void stepOn(BQ& c, const BQ& step) noexcept
{
    c.b0 += step.b0;
    c.b1 += step.b1;
    c.b2 += step.b2;
    c.a1 += step.a1;
    c.a2 += step.a2;
}

[[gnu::always_inline]] inline void runBell(BellRun& r, double* v, int count) noexcept
{
    BQ c = r.c;
    BQState s = r.s;
    for (int i = 0; i < count; ++i)
    {
        stepOn(c, r.step);
        v[i] = runBQ(c, s, v[i]);
    }
    r.c = c;
    r.s = s;
}

// The mid's and the side's bell of a band over the same samples, side by side
// (they are independent: this only keeps two filters busy at once).
[[gnu::always_inline]] inline void runPair(BellRun& rm, BellRun& rs, double* vm, double* vs, int count) noexcept
{
    if (rm.on && rs.on)
    {
        BQ cm = rm.c, cs = rs.c;
        BQState sm = rm.s, ss = rs.s;
        for (int i = 0; i < count; ++i)
        {
            stepOn(cm, rm.step);
            stepOn(cs, rs.step);
            vm[i] = runBQ(cm, sm, vm[i]);
            vs[i] = runBQ(cs, ss, vs[i]);
        }
        rm.c = cm;
        rs.c = cs;
        rm.s = sm;
        rs.s = ss;
    }
    else if (rm.on)
    {
        runBell(rm, vm, count);
    }
    else if (rs.on)
    {
        runBell(rs, vs, count);
    }
}

// A bell's part of a decision. It runs while it is not at 0 dB or still
// rings: a bell set to 0 dB keeps its poles, its zeros moved onto them, so it
// passes the sound unchanged while what it still holds of the moves before
// rings out, and leaves the chain once that is gone. While it runs, its gain
// glides every sample toward a target moving in a straight line from the fit
// before to the latest one; where that leads by the next decision sets the
// steps its section takes there.
[[gnu::always_inline]] inline void decideBell(BellRun& r, double h, const BellTable& table, double keep,
                                              double fromShare, double by) noexcept
{
    r.from = r.to;
    r.to = std::abs(h) < kNoGain && r.from == 0.0 ? 0.0 : h;
    const bool still = r.from == 0.0 && r.to == 0.0;
    if (still && std::abs(r.gain) < kNoGain)
        r.gain = 0.0;
    if (still && r.gain == 0.0 && std::abs(r.s.s1) + std::abs(r.s.s2) < kRungOut)
    {
        r.c = BQ {};
        r.step = { 0.0, 0.0, 0.0, 0.0, 0.0 };
        r.s = BQState {};
        r.on = false;
        return;
    }
    if (!r.on)
    {
        // Joining the chain as the table's 0 dB section, the identity the steps start from.
        r.c = table.at(0.0);
        r.on = true;
    }
    const double g = keep * r.gain + fromShare * r.from + by * (r.to - r.from);
    r.gain = g;
    const BQ end = table.at(g);
    constexpr double k = 1.0 / Sculptor::kStep;
    r.step = { (end.b0 - r.c.b0) * k, (end.b1 - r.c.b1) * k, (end.b2 - r.c.b2) * k, (end.a1 - r.c.a1) * k,
               (end.a2 - r.c.a2) * k };
}
} // namespace

// count samples from where stepCount was steps; fits holds the fit of each
// decision among them, in order.
[[gnu::always_inline]] inline void Sculptor::playBells(float* left, float* right, int count, int steps,
                                                       const Fit* fits) noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    double* m = playMid.data();
    double* sd = playSide.data();
    for (int i = 0; i < count; ++i)
    {
        m[i] = (left[i] + right[i]) * 0.5f;
        sd[i] = (left[i] - right[i]) * 0.5f;
    }
    const int first = kStep - 1 - steps; // the first decision's own sample
    for (int b = 0; b < nb; ++b)
    {
        BellRun r[2];
        for (int c = 0; c < 2; ++c)
            r[c] = { bells[c][b], bellSteps[c][b], bellState[c][b], bellGain[c][b], bellFrom[c][b], bellTo[c][b],
                     bellOn[c][b] };
        const BellTable& table = bellTables[static_cast<size_t>(b)];
        int t = 0;
        for (int p = first, k = 0;; p += kStep, ++k)
        {
            const int end = std::min(p, count);
            runPair(r[0], r[1], m + t, sd + t, end - t);
            t = end;
            if (p >= count)
                break;
            decideBell(r[0], fits[k].h[0][b], table, glideKeep, glideFrom, glideBy);
            decideBell(r[1], fits[k].h[1][b], table, glideKeep, glideFrom, glideBy);
        }
        for (int c = 0; c < 2; ++c)
        {
            bells[c][b] = r[c].c;
            bellSteps[c][b] = r[c].step;
            bellState[c][b] = r[c].s;
            bellGain[c][b] = r[c].gain;
            bellFrom[c][b] = r[c].from;
            bellTo[c][b] = r[c].to;
            bellOn[c][b] = r[c].on;
        }
    }
    for (int i = 0; i < count; ++i)
    {
        left[i] = static_cast<float>(m[i] + sd[i]);
        right[i] = static_cast<float>(m[i] - sd[i]);
    }
    // The bells in the chain now, by band.
    for (int c = 0; c < 2; ++c)
    {
        activeCount[c] = 0;
        for (int b = 0; b < nb; ++b)
            if (bellOn[c][b])
                activeBells[c][activeCount[c]++] = b;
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

// The mean of a level over the bands from 100 Hz to 6.3 kHz (0 with fewer than 8 bands).
[[gnu::always_inline]] inline float Sculptor::meanOver(const float* levels) const noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    if (nb < 8)
        return 0.0f;
    const int hiBand = std::min(nb, 26);
    float sum = 0.0f;
    for (int b = 7; b < hiBand; ++b)
        sum += levels[b];
    return sum / static_cast<float>(hiBand - 7);
}

//==============================================================================
// One sample of the band analysis and of everything that follows it: the
// band energies, the level followers, the activity and the learned shape, the
// element's detector. All of it moves every sample, so none of it depends on
// where a block of samples starts.
[[gnu::always_inline]] inline void Sculptor::follow(float xm, float xs, bool hasData, int ms) noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    // The squares' row is indexed in place rather than through a pointer, so
    // the compiler sees that it overlaps none of the filter states and runs
    // the lanes side by side.
    const int at = squaresAt;
    const double dm = xm, ds = xs;
    for (int b = 0; b < kLanes; ++b)
    {
        const double b0 = anB0[b], b1 = anB1[b], b2 = anB2[b], a1 = anA1[b], a2 = anA2[b];
        const double ym = b0 * dm + midS1a[b];
        midS1a[b] = midS2a[b] + b1 * dm - a1 * ym;
        midS2a[b] = b2 * dm - a2 * ym;
        const double zm = b0 * ym + midS1b[b];
        midS1b[b] = midS2b[b] + b1 * ym - a1 * zm;
        midS2b[b] = b2 * ym - a2 * zm;
        const double ys = b0 * ds + sideS1a[b];
        sideS1a[b] = sideS2a[b] + b1 * ds - a1 * ys;
        sideS2a[b] = b2 * ds - a2 * ys;
        const double zs = b0 * ys + sideS1b[b];
        sideS1b[b] = sideS2b[b] + b1 * ys - a1 * zs;
        sideS2b[b] = b2 * ys - a2 * zs;
        // The running sums of the last kCtlBlock squares.
        const auto sm = static_cast<float>(zm * zm), ss = static_cast<float>(zs * zs);
        sumMid[b] += static_cast<double>(sm) - squaresMid[at][b];
        sumSide[b] += static_cast<double>(ss) - squaresSide[at][b];
        squaresMid[at][b] = sm;
        squaresSide[at][b] = ss;
    }
    if (++squaresAt == kCtlBlock && ++squareRounds == 1024)
    {
        // Summed afresh now and then, so no rounding of the running sums builds up.
        squareRounds = 0;
        for (int b = 0; b < kLanes; ++b)
        {
            double m = 0.0, sd = 0.0;
            for (int k = 0; k < kCtlBlock; ++k)
            {
                m += squaresMid[k][b];
                sd += squaresSide[k][b];
            }
            sumMid[b] = m;
            sumSide[b] = sd;
        }
    }
    if (squaresAt == kCtlBlock)
        squaresAt = 0;
    constexpr double kMean = 1.0 / kCtlBlock;
    for (int b = 0; b < kLanes; ++b)
    {
        energyMid[b] = static_cast<float>(sumMid[b] * kMean);
        energySide[b] = static_cast<float>(sumSide[b] * kMean);
    }

    // The controlled level of each band, and its followers (all lanes: those
    // past the bands hold no signal and stay at the floor).
    const float wm = hasData || ms != 2 ? 1.0f : 0.0f;
    const float ws = hasData || ms != 1 ? 1.0f : 0.0f;
    alignas(32) float level[kLanes];
    for (int b = 0; b < kLanes; ++b)
    {
        const float l = fastPowerDb(2.0f * (wm * energyMid[b] + ws * energySide[b])) + calDb[b];
        level[b] = l > kFloorDb ? l : kFloorDb;
    }
    if (primed)
    {
        // Settling: for the first seconds each follower's time constant is
        // at most a quarter of the time it has followed, so what it heard
        // first weighs less and less, as the fourth power of the ratio of
        // then to now, and then its own (see settleCoef).
        if (settleAge < settleEnd)
            settleCoef = static_cast<float>(std::exp(-1.0 / (kSettle * ++settleAge)));
        else
            settleCoef = 1.0f;
        const auto cu = std::min(static_cast<float>(ctlUp), settleCoef);
        const auto cd = std::min(static_cast<float>(ctlDown), settleCoef);
        const auto fu = std::min(static_cast<float>(fastUp), settleCoef);
        const auto fd = std::min(static_cast<float>(fastDown), settleCoef);
        const auto su = std::min(static_cast<float>(slowUp), settleCoef);
        const auto sdn = std::min(static_cast<float>(slowDown), settleCoef);
        for (int b = 0; b < kLanes; ++b)
        {
            ctlLevel[b] = followLevel(ctlLevel[b], level[b], cu, cd);
            fastLevel[b] = followLevel(fastLevel[b], level[b], fu, fd);
            slowLevel[b] = followLevel(slowLevel[b], level[b], su, sdn);
        }
    }
    else
    {
        std::copy(level, level + kLanes, ctlLevel);
        std::copy(level, level + kLanes, fastLevel);
        std::copy(level, level + kLanes, slowLevel);
    }

    // The mean slow level over 100 Hz .. 6.3 kHz (the other means are taken at decisions).
    meanSlow = meanOver(slowLevel);

    // What Sustain judges a band by: its slow level over the mean, held while
    // the band's fast level stands 4 dB over its slow one (a hit), easing into
    // the hold from 2 dB; otherwise it follows within a millisecond. The hold
    // eases in over the second second after the music came up: before, the
    // followers are still finding the levels, and a hold would keep their
    // first guesses.
    if (primed && primeCount < holdFrom + holdOver)
        ++primeCount;
    const auto holdIn = static_cast<float>(primed ? clamp01(static_cast<double>(primeCount - holdFrom) / holdOver) : 0.0);
    const auto hk = static_cast<float>(holdCoef);
    for (int b = 0; b < kLanes; ++b)
    {
        const float rel = slowLevel[b] - meanSlow;
        const float d = fastLevel[b] - slowLevel[b] - 2.0f;
        const float hit = d < 0.0f ? 0.0f : (d > 2.0f ? 1.0f : 0.5f * d);
        heldLevel[b] += (1.0f - hit * holdIn) * hk * (rel - heldLevel[b]);
    }
    // The followers start from the music's level, 50 ms after it has come up
    // to where the Sculptor acts: by then the band filters have rung up and
    // what a fade or a late start did to the first samples has died away.
    if (!primed && (primeCount > 0 || meanSlow >= kStartDb))
        primed = ++primeCount >= static_cast<int>(kPrimeSeconds * sampleRate);

    // Activity: how far the music is from the quiet passages of the track,
    // judged once the followers follow (the level itself, before, is too
    // jumpy to set the peak the rest of the track is measured against).
    const double dt = 1.0 / sampleRate;
    if (primed)
    {
        peakHold = std::max(peakHold - 0.5 * dt, static_cast<double>(meanSlow));
        activeWeight = past(meanSlow, static_cast<float>(peakHold) - 10.0f) * past(meanSlow, kSilentDb);
    }

    // The track's learned shape: a running mean over the active signal, each
    // moment weighted by the active time before it (up to 40 s, then a
    // 20 s average), so the first moments of the music, where the filters
    // ring up and a fade or a late start changes the most, weigh next to nothing.
    if (activeWeight > 0.0f)
    {
        activeTime += activeWeight * dt;
        const auto k = static_cast<float>(std::min(activeWeight * dt / std::min(0.5 * activeTime, 20.0), 1.0));
        for (int b = 0; b < nb; ++b)
            trackShape[b] += k * ((ctlLevel[b] - meanSlow) - trackShape[b]);
    }

    if (focusInUse > 0)
        elementLevels(activeWeight > 0.0f);
}

// A stretch of samples through the analysis and the followers: plain, and
// compiled for AVX2 where the processor has it (the same arithmetic, more
// lanes of a register at once: the same results bit for bit). The choice is
// a constant made while the library loads.
[[gnu::always_inline]] inline void Sculptor::followRun(const float* xm, const float* xs, int count, bool hasData,
                                                       int ms) noexcept
{
    for (int k = 0; k < count; ++k)
        follow(xm[k], xs[k], hasData, ms);
}

void Sculptor::followPlain(const float* xm, const float* xs, int count, bool hasData, int ms) noexcept
{
    followRun(xm, xs, count, hasData, ms);
}

#if defined(LT_WIDE_PATHS)
__attribute__((target("avx2"))) void Sculptor::followWide(const float* xm, const float* xs, int count, bool hasData,
                                                          int ms) noexcept
{
    followRun(xm, xs, count, hasData, ms);
}
#else
void Sculptor::followWide(const float* xm, const float* xs, int count, bool hasData, int ms) noexcept
{
    followRun(xm, xs, count, hasData, ms);
}
#endif

// The focused element's detector, every sample: its level in its first ranges
// against its own history, and the activity held for the element's own time
// after the detector drops.
void Sculptor::elementLevels(bool active) noexcept
{
    const double dt = 1.0 / sampleRate;
    const int row = focusInUse - 1;
    const Element& el = kElements[row];
    elementRanges();
    const auto fu = std::min(static_cast<float>(fastUp), settleCoef);
    const auto fd = std::min(static_cast<float>(fastDown), settleCoef);
    const auto su = std::min(static_cast<float>(slowUp), settleCoef);
    const auto sdn = std::min(static_cast<float>(slowDown), settleCoef);
    float x = el.detectCount > 0 ? 1.0f : 0.0f;
    for (int k = 0; k < el.detectCount && k < 3; ++k)
    {
        const int ch = el.moves[k].channel;
        float e = 0.0f;
        for (int b = detectFrom[k]; b < detectTo[k]; ++b)
            e += ch == 1 ? energyMid[b] : (ch == 2 ? energySide[b] : energyMid[b] + energySide[b]);
        const float lv = std::max(fastPowerDb(2.0f * e), kFloorDb);
        if (!elemPrimed || !primed)
            elemFast[k] = elemSlow[k] = elemLong[k] = lv;
        elemFast[k] = followLevel(elemFast[k], lv, fu, fd);
        elemSlow[k] = followLevel(elemSlow[k], lv, su, sdn);
        if (active)
            elemLong[k] += static_cast<float>(std::min(activeWeight * dt / std::min(0.5 * (elemTime + dt), 10.0), 1.0))
                           * (elemSlow[k] - elemLong[k]);
        const float presence = el.detect == 1 ? clamp01((elemFast[k] - elemSlow[k] - 2.0f) / 6.0f)
                                              : clamp01((elemSlow[k] - elemLong[k] + 9.0f) / 9.0f);
        x = std::min(x, presence);
    }
    elemPrimed = primed;
    if (active)
        elemTime += activeWeight * dt;

    x *= past(meanSlow, kSilentDb);
    if (heldActivity >= x)
    {
        heldActivity -= static_cast<float>(dt / std::max(static_cast<double>(el.seconds), 0.01));
        x = std::max(x, heldActivity);
    }
    heldActivity = x;
}

// The bands the focused element is detected in and its moves per band, for
// the element and target block in use.
void Sculptor::elementRanges() noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    const int row = focusInUse - 1;
    if (movesFocus != focusInUse || movesVersion != curveVersion)
    {
        const Element& el = kElements[row];
        for (int k = 0; k < 3; ++k)
        {
            float lo = el.moves[k].loHz, hi = el.moves[k].hiHz;
            if (k == 0 && curve.hint[row])
            {
                lo = curve.hintLo[row];
                hi = curve.hintHi[row];
            }
            detectFrom[k] = detectTo[k] = 0;
            for (int b = 0; b < nb; ++b)
                if (bandHz[b] >= lo / 1.12f && bandHz[b] <= hi * 1.12f)
                {
                    if (detectTo[k] == 0)
                        detectFrom[k] = b;
                    detectTo[k] = b + 1;
                }
        }
        std::fill(std::begin(moveMid), std::end(moveMid), 0.0f);
        std::fill(std::begin(moveSide), std::end(moveSide), 0.0f);
        for (int k = 0; k < el.moveCount && k < 3; ++k)
        {
            float lo = el.moves[k].loHz, hi = el.moves[k].hiHz;
            if (k == 0 && curve.hint[row])
            {
                lo = curve.hintLo[row];
                hi = curve.hintHi[row];
            }
            const int ch = el.moves[k].channel;
            for (int b = 0; b < nb; ++b)
            {
                const float q = clamp01(1.0f - 2.0f * octavesOutside(bandHz[b], lo, hi));
                if (ch != 2)
                    moveMid[b] += q * el.moves[k].weight;
                if (ch != 1)
                    moveSide[b] += q * el.moves[k].weight;
            }
        }
        movesFocus = focusInUse;
        movesVersion = curveVersion;
    }
}

// The moves of the focused element at its activity now, per band.
void Sculptor::elementMoves(float* em, float* es) noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    if (focusInUse <= 0)
        return;
    elementRanges();
    const float m = heldActivity * std::clamp(params.enhance, 0.0f, 6.0f);
    for (int b = 0; b < nb; ++b)
    {
        em[b] = m * moveMid[b];
        es[b] = m * moveSide[b];
    }
}

//==============================================================================
// A decision: from the followers as they stand, the gain each band wants on
// the mid and the side, and the bells' fit of it. Every rule is continuous in
// the levels (its thresholds are 2 dB ramps), so a level a hair apart gives
// gains a hair apart, and the bells glide from one decision to the next.
[[gnu::always_inline]] inline void Sculptor::decide(Fit& fit) noexcept
{
    const int nb = bandCount.load(std::memory_order_relaxed);
    // Choices outside their lists act as the nearest end: mode below 1 is
    // Shape and 1 or more Cut; process and ms below 1 are the first entry and
    // above 1 the last.
    ScP p = params;
    p.mode = p.mode >= 1 ? 1 : 0;
    p.process = p.process < 1 ? 0 : (p.process > 1 ? 2 : 1);
    p.ms = p.ms < 1 ? 0 : (p.ms > 1 ? 2 : 1);
    const bool hasData = curve.hasTargetFor(p.target);
    meanCtl = meanOver(ctlLevel);
    meanFast = meanOver(fastLevel);
    learning.store(activeTime < 2.0, std::memory_order_relaxed);
    targetMissing.store(!hasData && (p.target == 0 || p.target == 1), std::memory_order_relaxed);

    // Target and tolerance per band.
    float target[kMaxBands], tol[kMaxBands];
    const float tone = std::clamp(p.tone / 100.0f, -1.0f, 1.0f);
    for (int b = 0; b < nb; ++b)
    {
        const float tilt = std::clamp(0.6f * tone * octaves[b], -4.0f, 4.0f);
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

    // Factors.
    const float a = clamp01(p.amount / 100.0f);
    const float R = std::clamp(p.max, 1.0f, 12.0f);
    const float pe = hasData ? clamp01(p.preeq / 100.0f) : 0.0f;
    const float fadeIn = hasData ? 1.0f : static_cast<float>(clamp01(0.5 * activeTime));
    const float smooth = clamp01(p.smooth / 100.0f);
    const float sounding = past(meanSlow, kSilentDb);

    // Relative level by signal part.
    float rel[kMaxBands];
    for (int b = 0; b < nb; ++b)
    {
        if (p.process == 1)
            rel[b] = heldLevel[b];
        else if (p.process == 2)
            rel[b] = fastLevel[b] - meanFast;
        else
            rel[b] = ctlLevel[b] - meanCtl;
    }

    // Gain per band.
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
                // No lift for a band far under its target or far under the rest.
                if (g > 0.0f)
                    g *= past(dev, -(tol[b] + 12.0f)) * past(ctlLevel[b], meanCtl - 45.0f);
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
        gain[b] = sounding * fadeIn * g;
    }

    // Smoothing across bands (Shape), then the range limits.
    const float s = 3.0f * smooth;
    if (!cutMode && s > 0.05f)
    {
        if (s != smoothFor)
        {
            for (int d = -3; d <= 3; ++d)
                smoothWeights[d + 3] = static_cast<float>(std::exp(-(d * d) / (2.0 * s * s)));
            smoothFor = s;
        }
        float smoothed[kMaxBands];
        for (int b = 0; b < nb; ++b)
        {
            float num = 0.0f, den = 0.0f;
            for (int d = -3; d <= 3; ++d)
                if (b + d >= 0 && b + d < nb)
                {
                    num += smoothWeights[d + 3] * gain[b + d];
                    den += smoothWeights[d + 3];
                }
            smoothed[b] = num / den;
        }
        std::copy(smoothed, smoothed + nb, gain);
    }
    float finalGain[kMaxBands];
    for (int b = 0; b < nb; ++b)
        finalGain[b] = std::min(std::max(gain[b] + preEq[b], -R), R / 2.0f);

    // Element focus.
    float em[kMaxBands] = {}, es[kMaxBands] = {};
    elementMoves(em, es);
    activity.store(focusInUse > 0 ? heldActivity : 0.0f, std::memory_order_relaxed);

    // Working range and channels.
    const float lo = std::min(p.lo, p.hi), hi = std::max(p.lo, p.hi);
    if (lo != rangeLo || hi != rangeHi)
    {
        for (int b = 0; b < nb; ++b)
            rangeShare[b] = clamp01(1.0f - 3.0f * octavesOutside(bandHz[b], lo, hi));
        rangeLo = lo;
        rangeHi = hi;
    }
    const float E = std::clamp(p.enhance, 0.0f, 6.0f);
    const bool toMid = p.ms == 0 || p.ms == 1;
    const bool toSide = p.ms == 0 || p.ms == 2;
    float wanted[2][kMaxBands];
    for (int b = 0; b < nb; ++b)
    {
        const float r = rangeShare[b];
        wanted[0][b] = std::clamp(r * ((toMid ? finalGain[b] : 0.0f) + em[b]), -(R + E), R / 2.0f + E);
        wanted[1][b] = std::clamp(r * ((toSide ? finalGain[b] : 0.0f) + es[b]), -(R + E), R / 2.0f + E);
        gainNow[0][b] += static_cast<float>(glideStep * (wanted[0][b] - gainNow[0][b]));
        gainNow[1][b] += static_cast<float>(glideStep * (wanted[1][b] - gainNow[1][b]));
    }

    // Publish.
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

    // The bells' new fit: the glide heads for it from where the last one led.
    // (On both channels alike the side's fit is the mid's.)
    auto& h = fit.h;
    fitBells(wanted[0], h[0]);
    if (std::equal(wanted[0], wanted[0] + nb, wanted[1]))
        std::copy(h[0], h[0] + nb, h[1]);
    else
        fitBells(wanted[1], h[1]);
}

// A decision and the bells over a stretch, like the followers: plain, and
// compiled for AVX2 where the processor has it (no fused multiply-add: every
// lane does the plain loop's operations, so the results are the same bit for bit).
void Sculptor::decidePlain(Fit& fit) noexcept
{
    decide(fit);
}

void Sculptor::playPlain(float* left, float* right, int count, int steps, const Fit* fits) noexcept
{
    playBells(left, right, count, steps, fits);
}

#if defined(LT_WIDE_PATHS)
__attribute__((target("avx2"))) void Sculptor::decideWide(Fit& fit) noexcept
{
    decide(fit);
}

__attribute__((target("avx2"))) void Sculptor::playWide(float* left, float* right, int count, int steps,
                                                        const Fit* fits) noexcept
{
    playBells(left, right, count, steps, fits);
}
#else
void Sculptor::decideWide(Fit& fit) noexcept
{
    decide(fit);
}

void Sculptor::playWide(float* left, float* right, int count, int steps, const Fit* fits) noexcept
{
    playBells(left, right, count, steps, fits);
}
#endif

} // namespace lt::dsp
