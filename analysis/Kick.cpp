// The low end at about 1 kHz: tempo, kick hits on the beat grid, the kick's
// pitch, decay, prominence and boxiness; and the subsonic peak.

#include "analysis/AnalyseParts.h"
#include "analysis/AnalysisDsp.h"
#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lt::analysis
{

namespace
{
struct Follower
{
    double aa, ar, env = 0.0;

    explicit Follower(double fe) : aa(std::exp(-1.0 / (fe * 0.002))), ar(std::exp(-1.0 / (fe * 0.03))) {}

    float next(double y) noexcept
    {
        const double m = std::abs(y);
        const double c = m > env ? aa : ar;
        env = c * env + (1.0 - c) * m;
        return static_cast<float>(dsp::gainToDb(env + 1e-9));
    }
};

// Envelope in dB of e through a high-pass (and a low-pass when lowHz > 0).
std::vector<float> envelope(const std::vector<double>& e, double fe, double highHz, double lowHz)
{
    Cascade hp, lp;
    hp.set(true, highHz, 2, fe);
    if (lowHz > 0.0)
        lp.set(false, lowHz, 2, fe);
    Follower fol(fe);
    std::vector<float> out(e.size());
    for (size_t i = 0; i < e.size(); ++i)
    {
        double y = hp.process(e[i]);
        if (lowHz > 0.0)
            y = lp.process(y);
        out[i] = fol.next(y);
    }
    return out;
}

struct Hit
{
    long long pos;
    float onset;
    bool marked = false;
};

} // namespace

void measureKick(const Capture& cap, const Blocks& bl, Analysis& a)
{
    const double fs = cap.sampleRate;
    const auto n = static_cast<long long>(cap.left.size());
    const int D = std::max(static_cast<int>(std::lround(fs / 1000.0)), 1);
    const long long E = n / D;
    const double fe = fs / D;
    if (E < 2)
        return;

    // Decimated low-passed mono.
    std::vector<double> e(static_cast<size_t>(E));
    {
        Cascade lp;
        lp.set(false, 200.0, 3, fs);
        const float* L = cap.left.data();
        const float* R = cap.right.data();
        for (long long i = 0, k = 0; i < n && k < E; ++i)
        {
            const double y = lp.process((static_cast<double>(L[i]) + R[i]) * 0.5);
            if (i % D == 0)
                e[static_cast<size_t>(k++)] = y;
        }
    }

    static constexpr double kBandEdges[4][2] = { { 35, 50 }, { 50, 70 }, { 70, 100 }, { 100, 140 } };
    std::vector<float> bands[4];
    for (int b = 0; b < 4; ++b)
        bands[b] = envelope(e, fe, kBandEdges[b][0], kBandEdges[b][1]);
    const auto kickEnv = envelope(e, fe, 35.0, 120.0);
    const auto lowEnv = envelope(e, fe, 35.0, 0.0);

    const int W20 = std::max(static_cast<int>(std::lround(0.02 * fe)), 1);
    std::vector<float> onset(static_cast<size_t>(E), 0.0f);
    for (long long i = W20; i < E; ++i)
    {
        float o = 0.0f;
        for (const auto& env : bands)
        {
            float lo = env[static_cast<size_t>(i - W20)];
            for (long long k = i - W20 + 1; k <= i; ++k)
                lo = std::min(lo, env[static_cast<size_t>(k)]);
            o = std::max(o, env[static_cast<size_t>(i)] - std::max(lo, -80.0f));
        }
        onset[static_cast<size_t>(i)] = o;
    }

    auto loudAt = [&](long long i) { return bl.loud(i * D / bl.N); };

    // Tempo from the autocorrelation of the onsets in the loud parts.
    if (!(cap.tempo > 0.0f))
    {
        double mean = 0.0;
        long long count = 0;
        for (long long i = 0; i < E; ++i)
            if (loudAt(i))
            {
                mean += std::min(onset[static_cast<size_t>(i)], 30.0f);
                ++count;
            }
        mean /= static_cast<double>(std::max<long long>(count, 1));
        std::vector<double> dv(static_cast<size_t>(E), 0.0);
        for (long long i = 0; i < E; ++i)
            if (loudAt(i))
                dv[static_cast<size_t>(i)] = std::min(onset[static_cast<size_t>(i)], 30.0f) - mean;

        const int Lhi = static_cast<int>(60.0 * fe / 80.0);
        const int Llo = static_cast<int>(60.0 * fe / 180.0);
        std::vector<double> r(static_cast<size_t>(Lhi + 3), 0.0);
        for (int L = Llo / 2; L <= Lhi + 2; ++L)
        {
            double s = 0.0;
            for (long long j = L; j < E; j += 2)
                s += dv[static_cast<size_t>(j)] * dv[static_cast<size_t>(j - L)];
            r[static_cast<size_t>(L)] = s;
        }
        int b = Llo;
        for (int L = Llo; L <= Lhi + 1; ++L)
            if (r[static_cast<size_t>(L)] > r[static_cast<size_t>(b)])
                b = L;
        double lag = b;
        if (Llo < b && b <= Lhi)
        {
            const double den = r[static_cast<size_t>(b - 1)] - 2.0 * r[static_cast<size_t>(b)] + r[static_cast<size_t>(b + 1)];
            if (std::abs(den) > 1e-12)
                lag += std::clamp((r[static_cast<size_t>(b - 1)] - r[static_cast<size_t>(b + 1)]) * 0.5 / den, -0.5, 0.5);
        }
        double tempo = 60.0 * fe / lag;
        const long long halfLag = std::llround(lag / 2.0);
        if (tempo < 100.0 && halfLag > 0 && halfLag < static_cast<long long>(r.size())
            && r[static_cast<size_t>(halfLag)] >= 0.6 * r[static_cast<size_t>(b)])
            tempo *= 2.0;
        a.tempo = static_cast<float>(tempo);
        a.tempoFound = true;
    }

    // Hits: onset peaks of 9 dB or more, at least 0.4 beat apart, each moved
    // back to the quietest point just before it.
    const double P = fe * 60.0 / a.tempo;
    const long long Pi = std::llround(P);
    const int W50 = std::max(static_cast<int>(0.05 * fe), 1);
    const long long S = std::max<long long>(static_cast<long long>(0.4 * static_cast<double>(Pi)), 1);
    std::vector<Hit> hits;
    for (long long i = W50; i < E - W50; ++i)
    {
        const float o = onset[static_cast<size_t>(i)];
        if (o < 9.0f)
            continue;
        bool peak = true;
        for (long long k = i - W50; k <= i + W50 && peak; ++k)
        {
            const float v = onset[static_cast<size_t>(k)];
            peak = k < i ? o > v : o >= v;
        }
        if (!peak)
            continue;
        long long pos = i;
        {
            const long long from = std::max<long long>(i - W20, 0);
            long long low = from;
            for (long long k = from; k <= i; ++k)
                if (lowEnv[static_cast<size_t>(k)] < lowEnv[static_cast<size_t>(low)])
                    low = k;
            if (lowEnv[static_cast<size_t>(low)] < lowEnv[static_cast<size_t>(i)])
                pos = low;
        }
        if (hits.empty() || i >= hits.back().pos + S)
            hits.push_back({ pos, o });
        else if (o > hits.back().onset)
            hits.back() = { pos, o };
    }

    // Beat grid: in windows of 8 beats, the hits on the best-scoring phase.
    const double T = 0.04 * fe;
    auto onGrid = [P, T](double x, double y) {
        const double dx = std::fmod(x, P) - std::fmod(y, P);
        return std::abs(dx - P * std::round(dx / P)) <= T;
    };
    // (A beat shorter than one envelope sample gives no grid.)
    size_t first = 0;
    for (double start = 0.0; P >= 1.0 && start + 8.0 * P <= static_cast<double>(E); start += 8.0 * P)
    {
        const double end = start + 8.0 * P;
        while (first < hits.size() && static_cast<double>(hits[first].pos) < start)
            ++first;
        std::vector<size_t> in;
        for (size_t k = first; k < hits.size() && static_cast<double>(hits[k].pos) < end; ++k)
            in.push_back(k);
        if (in.size() < 2)
            continue;
        double bestScore = -1.0;
        size_t ref = in.front();
        for (size_t h : in)
        {
            double score = 0.0;
            for (size_t j : in)
                if (onGrid(static_cast<double>(hits[j].pos), static_cast<double>(hits[h].pos)))
                    score += hits[j].onset;
            if (score > bestScore)
            {
                bestScore = score;
                ref = h;
            }
        }
        for (size_t j : in)
            if (onGrid(static_cast<double>(hits[j].pos), static_cast<double>(hits[ref].pos)))
                hits[j].marked = true;
    }

    // Kicks: marked hits in the loud parts with a marked neighbour 1 to 4
    // beats away.
    std::vector<long long> kicks;
    for (size_t k = 0; k < hits.size(); ++k)
    {
        if (!hits[k].marked || !loudAt(hits[k].pos))
            continue;
        bool paired = false;
        const size_t from = k >= 8 ? k - 8 : 0;
        const size_t to = std::min(hits.size() - 1, k + 8);
        for (size_t j = from; j <= to && !paired; ++j)
        {
            if (j == k || !hits[j].marked)
                continue;
            const double dx = std::abs(static_cast<double>(hits[j].pos - hits[k].pos));
            const double q = std::round(dx / P);
            paired = q >= 1.0 && q <= 4.0 && std::abs(dx - q * P) <= T;
        }
        if (paired)
            kicks.push_back(hits[k].pos);
    }
    const auto K = static_cast<int>(kicks.size());
    a.kickHits = K;
    a.kickValid = K >= 8 && K >= (bl.loudCount * 0.1 * 0.5) / (60.0 / a.tempo);
    if (!a.kickValid)
        return;

    // Kick measures on at most about 400 kicks.
    const int every = std::max(K / 400, 1);
    std::vector<float> pitches, decays, proms, boxes;
    const int Wk = std::max(static_cast<int>(std::lround(0.15 * fe)), 16);
    const auto win = hann(Wk);
    dsp::RealFft fft1024(1024);
    std::vector<double> pre(1024), post(1024);
    std::vector<std::complex<double>> specPre(513), specPost(513);
    const int lo = static_cast<int>(std::ceil(35840.0 / fe));
    const int hi = static_cast<int>(std::floor(122880.0 / fe));
    const long long Ls = std::llround(0.12 * fs);
    int Nb = 2;
    while (Nb < Ls)
        Nb *= 2;
    dsp::RealFft fftBox(Nb);
    const auto boxWin = hann(static_cast<int>(Ls));
    std::vector<float> boxBuf(static_cast<size_t>(Nb));
    std::vector<std::complex<float>> boxSpec(static_cast<size_t>(Nb / 2 + 1));
    int measured = 0;
    const int measuredTotal = (K + every - 1) / every;
    const int boxEvery = std::max(measuredTotal / 200, 1);
    const long long rise = static_cast<long long>(0.06 * fe);

    for (int idx = 0; idx < K; idx += every, ++measured)
    {
        const long long p = kicks[static_cast<size_t>(idx)];

        // Pitch: what the hit adds to the 35-120 Hz spectrum.
        if (p - Wk >= 0 && p + Wk < E && hi + 1 >= std::max(lo, 2) - 1 && lo < 513)
        {
            std::fill(pre.begin(), pre.end(), 0.0);
            std::fill(post.begin(), post.end(), 0.0);
            for (int i = 0; i < Wk && i < 1024; ++i)
            {
                pre[static_cast<size_t>(i)] = e[static_cast<size_t>(p - Wk + i)] * win[static_cast<size_t>(i)];
                post[static_cast<size_t>(i)] = e[static_cast<size_t>(p + i)] * win[static_cast<size_t>(i)];
            }
            fft1024.forward(pre.data(), specPre.data());
            fft1024.forward(post.data(), specPost.data());
            const int g0 = std::max(lo, 2) - 1, g1 = std::min(hi + 1, 511);
            std::vector<double> g(513, 0.0);
            for (int k = g0; k <= g1; ++k)
                g[static_cast<size_t>(k)] = std::max(std::norm(specPost[static_cast<size_t>(k)]) - std::norm(specPre[static_cast<size_t>(k)]), 0.0);
            int m = -1;
            for (int k = lo; k <= std::min(hi, g1); ++k)
                if (m < 0 || g[static_cast<size_t>(k)] > g[static_cast<size_t>(m)])
                    m = k;
            if (m >= 1 && g[static_cast<size_t>(m)] > 0.0)
            {
                const double gm = g[static_cast<size_t>(m - 1)], g0v = g[static_cast<size_t>(m)], gp = g[static_cast<size_t>(m + 1)];
                const double den = gm - 2.0 * g0v + gp;
                const double off = std::abs(den) > 1e-30 ? std::clamp((gm - gp) * 0.5 / den, -0.5, 0.5) : 0.0;
                pitches.push_back(static_cast<float>(fe * (m + off) / 1024.0));
            }
        }

        // Decay: time to fall 15 dB from the kick band's peak, in beats.
        {
            const long long end = std::min(p + rise, E - 1);
            long long gi = p;
            for (long long k = p; k <= end; ++k)
                if (kickEnv[static_cast<size_t>(k)] > kickEnv[static_cast<size_t>(gi)])
                    gi = k;
            const float target = kickEnv[static_cast<size_t>(gi)] - 15.0f;
            float decay = 1.0f;
            for (long long j = gi; j < std::min(p + Pi, E - 1); ++j)
                if (kickEnv[static_cast<size_t>(j)] <= target)
                {
                    decay = static_cast<float>(static_cast<double>(j - p) / static_cast<double>(Pi));
                    break;
                }
            decays.push_back(decay);
        }

        // Prominence: the kick's peak over the low end late in the beat.
        {
            const long long q85 = static_cast<long long>(0.85 * static_cast<double>(Pi));
            const long long q97 = static_cast<long long>(0.97 * static_cast<double>(Pi));
            if (p + q97 < E && q85 < q97)
            {
                const long long end = std::min(p + rise, E - 1);
                float top = lowEnv[static_cast<size_t>(p)];
                for (long long k = p; k <= end; ++k)
                    top = std::max(top, lowEnv[static_cast<size_t>(k)]);
                double sum = 0.0;
                for (long long k = p + q85; k < p + q97; ++k)
                    sum += lowEnv[static_cast<size_t>(k)];
                proms.push_back(static_cast<float>(top - sum / static_cast<double>(q97 - q85)));
            }
        }

        // Boxiness: 150-350 Hz against 40-100 Hz in the 120 ms after the hit.
        if (boxes.size() < 200 && measured % boxEvery == 0 && p * D + Ls < n)
        {
            std::fill(boxBuf.begin(), boxBuf.end(), 0.0f);
            const long long s0 = p * D;
            for (long long i = 0; i < Ls; ++i)
                boxBuf[static_cast<size_t>(i)] = (cap.left[static_cast<size_t>(s0 + i)] + cap.right[static_cast<size_t>(s0 + i)]) * 0.5f
                                                 * boxWin[static_cast<size_t>(i)];
            fftBox.forward(boxBuf.data(), boxSpec.data());
            double e40 = 0.0, e150 = 0.0;
            for (int k = 1; k <= std::max(Nb / 2, 2) - 1; ++k)
            {
                const double f = fs * k / Nb;
                const double pw = std::norm(boxSpec[static_cast<size_t>(k)]);
                if (f >= 40.0 && f <= 100.0)
                    e40 += pw;
                if (f >= 150.0 && f <= 350.0)
                    e150 += pw;
            }
            if (e40 > 0.0 && e150 > 0.0)
                boxes.push_back(static_cast<float>(dsp::powerToDb(e150) - dsp::powerToDb(e40)));
        }
    }
    a.kickHz = medianOf(std::move(pitches));
    a.kickDecay = medianOf(std::move(decays));
    a.kickProminence = medianOf(std::move(proms));
    a.kickBoxiness = medianOf(std::move(boxes));
}

void measureSubsonic(const Capture& cap, Analysis& a)
{
    const double fs = cap.sampleRate;
    const auto n = static_cast<long long>(cap.left.size());
    double raw = 0.0, filtered = 0.0;
    const float windows[2][2] = { { a.excerptStart, a.excerptLength }, { a.excerpt2Start, a.excerpt2Length } };
    for (const auto& w : windows)
    {
        if (!(w[1] > 0.0f))
            continue;
        Cascade hl, hr;
        hl.set(true, 28.0, 2, fs);
        hr.set(true, 28.0, 2, fs);
        const auto s = static_cast<long long>(fs * w[0]);
        const long long from = std::max(s - static_cast<long long>(fs), 0LL);
        const long long to = std::min(s + static_cast<long long>(fs * w[1]), n);
        for (long long i = from; i < to; ++i)
        {
            const double l = cap.left[static_cast<size_t>(i)], r = cap.right[static_cast<size_t>(i)];
            const double fl = hl.process(l), fr = hr.process(r);
            if (i >= s)
            {
                raw = std::max(raw, std::max(std::abs(l), std::abs(r)));
                filtered = std::max(filtered, std::max(std::abs(fl), std::abs(fr)));
            }
        }
    }
    a.subsonicPeak = (raw > 0.0 && filtered > 0.0)
                         ? static_cast<float>(std::max(dsp::gainToDb(raw) - dsp::gainToDb(filtered), 0.0))
                         : 0.0f;
}

} // namespace lt::analysis
