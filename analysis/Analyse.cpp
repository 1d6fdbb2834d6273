#include "analysis/Analyse.h"

#include "analysis/AnalyseParts.h"
#include "analysis/AnalysisDsp.h"
#include "analysis/Parallel.h"
#include "analysis/Standards.h"
#include "engine/dsp/Meters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lt
{

namespace
{
using analysis::Blocks;
using analysis::loudnessOf;

using dsp::gainToDb;
using dsp::powerToDb;

// Blocks, K-weighted energies, peaks, DC and clip runs.
// Runs task(0) .. task(count - 1): side by side, or one after another in
// that order when together is false.
template <typename Task>
void runPhases(bool together, int count, const Task& task)
{
    if (together)
        runConcurrently(count, task);
    else
        for (int i = 0; i < count; ++i)
            task(i);
}

void scanBlocks(const Capture& cap, Blocks& bl, Analysis& a, bool together)
{
    const double fs = cap.sampleRate;
    const float* L = cap.left.data();
    const float* R = cap.right.data();
    const auto n = static_cast<long long>(cap.left.size());
    const int N = bl.N;
    const int B = bl.B;
    for (auto* v : { &bl.kE, &bl.kM, &bl.sumL2, &bl.sumR2, &bl.sumLR })
        v->assign(static_cast<size_t>(B), 0.0);
    bl.truePeak.assign(static_cast<size_t>(B), 0.0f);

    dsp::KWeighting kw(fs);

    double sumL = 0.0, sumR = 0.0;
    float peak = 0.0f;
    long long peakIndex = 0;
    auto track = [&](long long i) {
        const float l = L[i], r = R[i];
        sumL += l;
        sumR += r;
        const float m = std::max(std::abs(l), std::abs(r));
        if (m > peak)
        {
            peak = m;
            peakIndex = i;
        }
    };

    // The true peak of each block runs beside the energies on a thread of its
    // own. It is measured from the first sample on (the interpolator starts on
    // zeroed history), so it is never below the sample peak.
    const long long tail = static_cast<long long>(B) * N;
    float topTp = 0.0f;
    const auto truePeaks = [&] {
        dsp::TruePeak tp;
        for (int b = 0; b < B; ++b)
        {
            tp.process(L + static_cast<long long>(b) * N, R + static_cast<long long>(b) * N, N);
            bl.truePeak[static_cast<size_t>(b)] = tp.peak.load(std::memory_order_relaxed);
            tp.peak.store(0.0f, std::memory_order_relaxed);
        }
        if (n > tail)
        {
            tp.process(L + tail, R + tail, static_cast<int>(n - tail));
            topTp = tp.peak.load(std::memory_order_relaxed);
        }
    };
    const auto energies = [&] {
        for (int b = 0; b < B; ++b)
        {
            double e = 0.0, em = 0.0, l2 = 0.0, r2 = 0.0, lr = 0.0;
            const long long start = static_cast<long long>(b) * N, end = start + N;
            for (long long i = start; i < end; ++i)
            {
                const double l = L[i], r = R[i];
                const double kl = kw.run(0, l), kr = kw.run(1, r);
                e += kl * kl + kr * kr;
                const double km = (kl + kr) * 0.5;
                em += 2.0 * km * km;
                l2 += l * l;
                r2 += r * r;
                lr += l * r;
                track(i);
            }
            bl.kE[static_cast<size_t>(b)] = e / N;
            bl.kM[static_cast<size_t>(b)] = em / N;
            bl.sumL2[static_cast<size_t>(b)] = l2;
            bl.sumR2[static_cast<size_t>(b)] = r2;
            bl.sumLR[static_cast<size_t>(b)] = lr;
        }
        for (long long i = tail; i < n; ++i)
            track(i);
    };
    runPhases(together, 2, [&](int part) { part == 0 ? energies() : truePeaks(); });
    for (float v : bl.truePeak)
        topTp = std::max(topTp, v);

    a.truePeak = static_cast<float>(gainToDb(topTp));
    a.samplePeak = static_cast<float>(gainToDb(peak));
    a.peakTime = static_cast<float>(static_cast<double>(peakIndex) / fs);
    a.dcLeft = static_cast<float>(gainToDb(std::abs(sumL / static_cast<double>(n))));
    a.dcRight = static_cast<float>(gainToDb(std::abs(sumR / static_cast<double>(n))));

    // Flat tops at the peak: runs of three or more samples within 2e-6 of
    // each other, 0.01 dB under the peak or closer.
    const double T = static_cast<double>(peak) * 0.9988493699365052;
    double earliest = -1.0;
    int runs = 0;
    for (const float* x : { L, R })
    {
        long long r = 0;
        auto endRun = [&](long long startIndex) {
            ++runs;
            const double t = static_cast<double>(startIndex) / fs;
            if (earliest < 0.0 || t < earliest)
                earliest = t;
        };
        for (long long j = 1; j < n; ++j)
        {
            const double cur = std::abs(static_cast<double>(x[j]));
            const double prev = std::abs(static_cast<double>(x[j - 1]));
            if (cur >= T && std::abs(cur - prev) <= 2e-6)
            {
                r = r < 2 ? 2 : r + 1;
            }
            else
            {
                if (r > 2)
                    endRun(j - r);
                r = 0;
            }
        }
        if (r > 2)
            endRun(n - r);
    }
    a.clipRuns = runs;
    a.firstClipTime = static_cast<float>(earliest);
}

// The largest loudness of the energies e[from..] and their relative gate:
// `below` LU under the loudness of the mean of those above -70 LUFS, never
// under -70 (any: some energy is above -70 LUFS).
struct Gate
{
    float top = -100.0f;
    bool any = false;
    float gate = -70.0f;
};

Gate gateOf(const std::vector<double>& e, int from, float below)
{
    Gate g;
    double sum = 0.0;
    int count = 0;
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < e.size(); ++i)
    {
        const float l = loudnessOf(e[i]);
        g.top = std::max(g.top, l);
        if (l > -70.0f)
        {
            sum += e[i];
            ++count;
        }
    }
    if (count > 0)
    {
        g.any = true;
        g.gate = std::max(loudnessOf(sum / count) - below, -70.0f);
    }
    return g;
}

// Loudness statistics, block classes, cells, loud-part figures, correlation,
// stray peaks, loud-section jumps and excerpt windows.
void measureBlocks(const Capture& cap, Blocks& bl, Analysis& a)
{
    const int B = bl.B;
    const int N = bl.N;
    const double fs = cap.sampleRate;
    const auto& kE = bl.kE;
    const int h = std::min(B - 1, 29); // first block with a full short-term window

    // Momentary (400 ms) and short-term (up to 3 s) energies.
    std::vector<double> M(static_cast<size_t>(B), 0.0), S(static_cast<size_t>(B), 0.0);
    for (int i = 0; i < B; ++i)
    {
        const int count = std::min(i + 1, 30);
        double sum = 0.0;
        for (int k = i - count + 1; k <= i; ++k)
            sum += kE[static_cast<size_t>(k)];
        S[static_cast<size_t>(i)] = sum / count;
        if (i >= 3)
            M[static_cast<size_t>(i)] = (kE[static_cast<size_t>(i - 3)] + kE[static_cast<size_t>(i - 2)]
                                         + kE[static_cast<size_t>(i - 1)] + kE[static_cast<size_t>(i)])
                                        / 4.0;
    }

    // Gated integrated loudness.
    const Gate momentary = gateOf(M, 3, 10.0f);
    a.maxMomentary = momentary.top;
    if (momentary.any)
    {
        double sum = 0.0;
        int count = 0;
        for (int i = 3; i < B; ++i)
            if (loudnessOf(M[static_cast<size_t>(i)]) > momentary.gate)
            {
                sum += M[static_cast<size_t>(i)];
                ++count;
            }
        a.integrated = count > 0 ? loudnessOf(sum / count) : -100.0f;
    }

    // Short-term maximum and distribution.
    const Gate shortTerm = gateOf(S, h, 20.0f);
    a.maxShortTerm = shortTerm.top;
    std::vector<float> gated;
    if (shortTerm.any)
        for (int i = h; i < B; ++i)
        {
            const float l = loudnessOf(S[static_cast<size_t>(i)]);
            if (l > shortTerm.gate)
                gated.push_back(l);
        }
    std::sort(gated.begin(), gated.end());
    a.loudLevel = percentileOfSorted(gated, 95.0f);
    a.loudnessRange = (B < 30 || gated.size() < 10) ? 0.0f : a.loudLevel - percentileOfSorted(gated, 10.0f);
    a.plr = a.truePeak - a.integrated;

    // Block classes from the 3 s window centred on each block.
    std::vector<float> lb(static_cast<size_t>(B));
    bl.cls.assign(static_cast<size_t>(B), 0);
    int counts[3] = { 0, 0, 0 };
    const float loudEdge = a.loudLevel - 4.0f;
    const float middleEdge = std::max(a.loudLevel - 10.0f, -70.0f);
    for (int i = 0; i < B; ++i)
    {
        const int c = std::clamp(i + 15, h, B - 1);
        lb[static_cast<size_t>(i)] = loudnessOf(S[static_cast<size_t>(c)]);
        const float v = lb[static_cast<size_t>(i)];
        const std::uint8_t k = v >= loudEdge ? 2 : (v >= middleEdge ? 1 : 0);
        bl.cls[static_cast<size_t>(i)] = k;
        ++counts[k];
    }
    bl.loudCount = counts[2];
    a.loudShare = static_cast<float>(counts[2]) / B;
    a.middleShare = static_cast<float>(counts[1]) / B;
    a.quietShare = static_cast<float>(counts[0]) / B;

    // Section map.
    a.cellSeconds = std::max(std::ceil(a.duration / 1024.0f), 1.0f);
    a.cellCount = static_cast<int>(std::min(std::ceil(a.duration / a.cellSeconds), 1024.0f));
    {
        const int P = std::max(static_cast<int>(std::lround(10.0f * a.cellSeconds)), 1);
        const int H = P / 2;
        for (int k = 0; k < a.cellCount; ++k)
        {
            const int s = static_cast<int>(std::min<long long>(static_cast<long long>(k) * P, B - 1));
            a.cellLoudness[k] = lb[static_cast<size_t>(std::min(s + H, B - 1))];
            int c[3] = { 0, 0, 0 };
            const int e = std::max(std::min(s + P, B), s + 1);
            for (int i = s; i < e; ++i)
                ++c[bl.cls[static_cast<size_t>(i)]];
            a.cellClass[k] = (c[2] >= c[1] && c[2] >= c[0]) ? 2 : (c[1] >= c[0] ? 1 : 0);
        }
    }

    // Loud-part figures.
    const int nL = counts[2];
    if (nL > 0)
    {
        double l2 = 0.0, r2 = 0.0, e = 0.0, em = 0.0;
        for (int i = 0; i < B; ++i)
            if (bl.cls[static_cast<size_t>(i)] == 2)
            {
                l2 += bl.sumL2[static_cast<size_t>(i)];
                r2 += bl.sumR2[static_cast<size_t>(i)];
                e += kE[static_cast<size_t>(i)];
                em += bl.kM[static_cast<size_t>(i)];
            }
        a.loudRms = static_cast<float>(powerToDb((l2 + r2) / (static_cast<double>(N) * 2.0 * nL)));
        a.balance = static_cast<float>(powerToDb(l2) - powerToDb(r2));
        a.monoLoss = static_cast<float>(powerToDb(e) - powerToDb(em));
        a.loudLoudness = loudnessOf(e / nL);
        a.crest = a.samplePeak - a.loudRms;

        std::vector<float> psr;
        for (int i = h; i < B; ++i)
        {
            if (bl.cls[static_cast<size_t>(i)] != 2)
                continue;
            float top = 0.0f;
            for (int k = std::max(0, i - 29); k <= i; ++k)
                top = std::max(top, bl.truePeak[static_cast<size_t>(k)]);
            psr.push_back(static_cast<float>(gainToDb(top)) - loudnessOf(S[static_cast<size_t>(i)]));
        }
        a.psrLow = percentileOf(std::move(psr), 5.0f);
    }

    // Lowest correlation of 3 s windows mostly in the loud parts.
    {
        bool counted = false;
        double lowest = 1.0;
        if (B >= 30)
        {
            for (int s = 0; s + 30 <= B; s += 10)
            {
                int loud = 0;
                double l2 = 0.0, r2 = 0.0, lr = 0.0;
                for (int i = s; i < s + 30; ++i)
                {
                    loud += bl.cls[static_cast<size_t>(i)] == 2 ? 1 : 0;
                    l2 += bl.sumL2[static_cast<size_t>(i)];
                    r2 += bl.sumR2[static_cast<size_t>(i)];
                    lr += bl.sumLR[static_cast<size_t>(i)];
                }
                if (loud >= 24 && l2 > 0.0 && r2 > 0.0)
                {
                    lowest = std::min(lowest, lr / std::sqrt(l2 * r2));
                    counted = true;
                }
            }
        }
        if (!counted)
        {
            double l2 = 0.0, r2 = 0.0, lr = 0.0;
            for (int i = 0; i < B; ++i)
                if (bl.cls[static_cast<size_t>(i)] == 2)
                {
                    l2 += bl.sumL2[static_cast<size_t>(i)];
                    r2 += bl.sumR2[static_cast<size_t>(i)];
                    lr += bl.sumLR[static_cast<size_t>(i)];
                }
            lowest = (l2 > 0.0 && r2 > 0.0) ? lr / std::sqrt(r2 * l2) : 1.0;
        }
        a.corrMin = static_cast<float>(lowest);
    }

    // Stray peaks: 50 ms blocks standing 4 dB or more over the 99th percentile.
    {
        const int M50 = std::max(static_cast<int>(std::lround(0.05 * fs)), 1);
        const auto n = static_cast<long long>(cap.left.size());
        const long long count = n / M50;
        std::vector<float> v(static_cast<size_t>(count));
        for (long long j = 0; j < count; ++j)
        {
            float top = 0.0f;
            for (long long i = j * M50; i < (j + 1) * M50; ++i)
                top = std::max(top, std::max(std::abs(cap.left[static_cast<size_t>(i)]), std::abs(cap.right[static_cast<size_t>(i)])));
            v[static_cast<size_t>(j)] = static_cast<float>(gainToDb(top));
        }
        const float p99 = percentileOf(v, 99.0f);
        std::vector<long long> cand;
        for (long long j = 0; j < count; ++j)
            if (v[static_cast<size_t>(j)] >= p99 + 4.0f)
                cand.push_back(j);
        std::stable_sort(cand.begin(), cand.end(),
                         [&v](long long x, long long y) { return v[static_cast<size_t>(x)] > v[static_cast<size_t>(y)]; });
        std::vector<long long> kept;
        for (long long j : cand)
        {
            if (kept.size() >= 5)
                break;
            // Distance between block centres, from whole block counts.
            const bool near = std::any_of(kept.begin(), kept.end(), [&](long long k) {
                return static_cast<double>(std::llabs(j - k)) * M50 / fs < 1.0;
            });
            if (near)
                continue;
            const size_t s = kept.size();
            a.strayPeaks[s].time = static_cast<float>((static_cast<double>(j) + 0.5) * M50 / fs);
            a.strayPeaks[s].db = v[static_cast<size_t>(j)] - p99;
            kept.push_back(j);
        }
        a.strayPeakCount = static_cast<int>(kept.size());
    }

    // Largest loudness step between consecutive loud sections of 2 s or more.
    {
        std::vector<float> runs;
        int i = 0;
        while (i < B)
        {
            if (bl.cls[static_cast<size_t>(i)] != 2)
            {
                ++i;
                continue;
            }
            int j = i;
            double e = 0.0;
            while (j < B && bl.cls[static_cast<size_t>(j)] == 2)
                e += kE[static_cast<size_t>(j++)];
            if (j - i >= 20)
                runs.push_back(loudnessOf(e / (j - i)));
            i = j;
        }
        float jump = 0.0f;
        for (size_t k = 1; k < runs.size(); ++k)
            jump = std::max(jump, std::abs(runs[k] - runs[k - 1]));
        a.loudJump = jump;
    }

    // Excerpt windows.
    {
        const double blockSec = static_cast<double>(N) / fs;
        int firstStart = 0, firstLen = B;
        if (B <= 300)
        {
            a.excerptStart = 0.0f;
            a.excerptLength = static_cast<float>(B * blockSec);
        }
        else
        {
            double run = 0.0;
            for (int i = 0; i < 300; ++i)
                run += kE[static_cast<size_t>(i)];
            double best = run;
            int bestStart = 0;
            for (int s = 1; s + 300 <= B; ++s)
            {
                run += kE[static_cast<size_t>(s + 299)] - kE[static_cast<size_t>(s - 1)];
                if (run > best)
                {
                    best = run;
                    bestStart = s;
                }
            }
            firstStart = bestStart;
            firstLen = 300;
            a.excerptStart = static_cast<float>(bestStart * blockSec);
            a.excerptLength = static_cast<float>(300 * blockSec);
        }
        if (a.duration > 180.0f && B >= 150)
        {
            double run = 0.0;
            int loud = 0;
            for (int i = 0; i < 150; ++i)
            {
                run += kE[static_cast<size_t>(i)];
                loud += bl.cls[static_cast<size_t>(i)] == 2;
            }
            double best = 0.0;
            int bestStart = -1;
            for (int s = 0; s + 150 <= B; ++s)
            {
                if (s > 0)
                {
                    run += kE[static_cast<size_t>(s + 149)] - kE[static_cast<size_t>(s - 1)];
                    loud += (bl.cls[static_cast<size_t>(s + 149)] == 2) - (bl.cls[static_cast<size_t>(s - 1)] == 2);
                }
                const bool clear = s + 150 <= firstStart - 600 || s >= firstStart + firstLen + 600;
                if (loud > 134 && clear && (bestStart < 0 || run > best))
                {
                    best = run;
                    bestStart = s;
                }
            }
            if (bestStart >= 0)
            {
                a.excerpt2Start = static_cast<float>(bestStart * blockSec);
                a.excerpt2Length = static_cast<float>(150 * blockSec);
            }
        }
    }
}

// The capture with every sample that is not sound at 0, copied only when needed.
const Capture& soundCapture(const Capture& cap, Capture& scratch)
{
    auto bad = [](float x) { return soundSample(x) != x; };
    if (std::none_of(cap.left.begin(), cap.left.end(), bad) && std::none_of(cap.right.begin(), cap.right.end(), bad))
        return cap;
    scratch = cap;
    for (auto* ch : { &scratch.left, &scratch.right })
        for (float& x : *ch)
            x = soundSample(x);
    return scratch;
}
// A measurement needs at least int(kMinMeasureSeconds * fs) samples.
constexpr double kMinMeasureSeconds = 3.0;

// Whether spanOf can say which parts of input are loud: a capture of the same
// length and rate (the one input was rendered from).
bool spanUsable(const Capture* spanOf, const Capture& input)
{
    return spanOf != nullptr && spanOf->sampleRate == input.sampleRate && spanOf->left.size() == input.left.size()
           && spanOf->right.size() == spanOf->left.size();
}

// spanOf's blocks, measured into span's blocks and classes (shaped as own's):
// which parts of it are loud. Reads neither input nor own's measurements, so
// it runs beside their scan.
void measureSpan(const Capture& spanOf, const Blocks& own, Blocks& blocks, Analysis& span, bool together)
{
    Capture sound;
    const Capture& cap = soundCapture(spanOf, sound);
    blocks.N = own.N;
    blocks.B = own.B;
    scanBlocks(cap, blocks, span, together);
    measureBlocks(cap, blocks, span);
}

} // namespace

Analysis analyse(const Capture& input, bool callerFlag, const std::function<bool(float)>& progress, int threads,
                 const Capture* spanOf)
{
    Analysis a;
    a.sampleRate = input.sampleRate;
    a.callerFlag = callerFlag;
    a.lossy = input.lossy;
    a.whole = input.whole;
    a.levelTrusted = input.levelTrusted;
    a.tempo = input.tempo > 0.0f && std::isfinite(input.tempo) ? input.tempo : 120.0f;
    const double fs = input.sampleRate;
    const auto n = static_cast<long long>(input.left.size());
    if (!(fs > 0.0) || !std::isfinite(fs))
        return a;
    a.duration = static_cast<float>(static_cast<double>(n) / fs);
    // Below the lowest file rate nothing here has a meaning.
    if (input.right.size() != input.left.size() || !longEnoughToMeasure(input.left.size(), fs)
        || fs < kLowestSampleRate)
        return a;

    auto cancelled = [&progress](float at) { return progress && !progress(at); };

    Capture scratch;
    const Capture& cap = soundCapture(input, scratch);

    Blocks bl;
    bl.N = std::max(static_cast<int>(std::lround(0.1 * fs)), 1);
    bl.B = static_cast<int>(n / bl.N);
    // The phases run side by side where one does not read what another
    // writes: the crest and detector figures read the capture only and run
    // beside the block scan; the spectrum, band percentiles, kick and
    // subsonic phases read the blocks and run side by side once they are
    // measured. Each phase fills fields of its own, so the record is the same
    // as when they run one after another.
    const int count = static_cast<int>(n);
    bool stopped = false, spectrum = true;
    std::array<float, 21> full {}, high {};
    const bool together = threads != 1;
    runPhases(together, 4, [&](int phase) {
        switch (phase)
        {
            case 0:
            {
                // The loud parts the spectral phases read: this capture's
                // own, or those of the capture it was made from (measured
                // beside this one's blocks, which it does not read); the
                // sections then take that capture's classes too.
                const bool ofSpan = spanUsable(spanOf, input);
                Blocks spanBlocks;
                Analysis spanA;
                runPhases(together && ofSpan, 2, [&](int part) {
                    if (part == 1)
                    {
                        if (ofSpan)
                            measureSpan(*spanOf, bl, spanBlocks, spanA, together);
                        return;
                    }
                    scanBlocks(cap, bl, a, together);
                    if (cancelled(0.15f))
                    {
                        stopped = true;
                        return;
                    }
                    measureBlocks(cap, bl, a);
                });
                if (stopped || cancelled(0.3f))
                {
                    stopped = true;
                    return;
                }
                if (ofSpan && spanA.cellCount == a.cellCount)
                    std::copy(std::begin(spanA.cellClass), std::end(spanA.cellClass), std::begin(a.cellClass));
                const Blocks& span = ofSpan ? spanBlocks : bl;
                runPhases(together, 4, [&](int part) {
                    if (part == 0)
                        spectrum = analysis::measureSpectrum(cap, span, a);
                    else if (part == 1)
                        analysis::measureBandPercentiles(cap, span, a);
                    else if (part == 2)
                        analysis::measureKick(cap, span, a);
                    else
                        analysis::measureSubsonic(cap, a);
                });
                break;
            }
            case 1: crests(cap.left.data(), cap.right.data(), count, fs, a.crestLow, a.crestHigh); break;
            case 2: full = detectorDist(cap.left.data(), cap.right.data(), count, fs, 0.0f); break;
            default: high = detectorDist(cap.left.data(), cap.right.data(), count, fs, 100.0f); break;
        }
    });
    if (stopped || cancelled(0.55f) || cancelled(0.65f) || cancelled(0.8f))
        return Analysis {};
    // No frame fits in the capture (never for one of three seconds or more).
    if (!spectrum)
        return a;
    std::copy(full.begin(), full.end(), a.detectorLevels);
    std::copy(high.begin(), high.end(), a.detectorLevelsHigh);
    // A capture whose loudness stays under the absolute gate (-70 LUFS) holds
    // nothing to measure or master: the record is kept but not valid.
    a.valid = a.integrated > -70.0f;
    if (progress)
        progress(1.0f);
    return a;
}

// Compared in double so no rate overflows a conversion.
bool longEnoughToMeasure(size_t samples, double fs)
{
    return static_cast<double>(samples) >= std::trunc(kMinMeasureSeconds * fs);
}

juce::String whyNotMeasured(const Capture& capture, const Analysis& a)
{
    const double fs = capture.sampleRate;
    const double seconds = fs > 0.0 ? static_cast<double>(capture.left.size()) / fs : 0.0;
    if (!(fs > 0.0) || !longEnoughToMeasure(capture.left.size(), fs))
    {
        // A length a few samples short of the least reads as the least in
        // tenths ("3.0 seconds"): it is said to be under it instead.
        const juce::String tenths(seconds, 1);
        const juce::String length = seconds < 0.05 ? juce::String("under a tenth of a second")
                                    : tenths.getDoubleValue() >= kMinMeasureSeconds
                                        ? "just under " + juce::String(juce::roundToInt(kMinMeasureSeconds)) + " seconds"
                                        : tenths + " seconds";
        return "it lasts " + length + ", and a measurement needs at least "
               + juce::String(juce::roundToInt(kMinMeasureSeconds)) + " seconds";
    }
    const auto silent = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
    };
    if (silent(capture.left) && silent(capture.right))
        return "it is silent from start to end";
    if (!a.valid)
        return "it stays under -70 LUFS, too quiet to measure";
    return {};
}

} // namespace lt
