#include "analysis/AnalysisDsp.h"

#include "analysis/Standards.h"

#include <algorithm>
#include <cmath>

namespace lt
{

void Cascade::set(bool highPass, double fc, int orderCode, double fs) noexcept
{
    // The shared Butterworth cut cascades: 24 dB/oct is two sections, 48 dB/oct four.
    count = dsp::designCut(highPass, orderCode == 3 ? 3 : 2, fc, fs, section);
    reset();
}

BandEdges bandEdges(int band, int frameSize, double fs) noexcept
{
    BandEdges e;
    e.lo = frameSize * static_cast<double>(kBandHz[band] * 0.8909f) / fs;
    e.hi = frameSize * static_cast<double>(kBandHz[band] * 1.1225f) / fs;
    e.first = std::max(static_cast<int>(std::floor(e.lo + 0.5)), 1);
    e.last = std::min(static_cast<int>(std::ceil(e.hi - 0.5)), frameSize / 2);
    return e;
}

std::vector<float> hann(int n)
{
    std::vector<float> w(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * dsp::kPi * i / n));
    return w;
}

namespace
{
float medianCrest(const std::vector<std::pair<float, double>>& pairs)
{
    if (pairs.empty())
        return 0.0f;
    double top = 0.0;
    for (const auto& p : pairs)
        top = std::max(top, p.second);
    std::vector<float> kept;
    kept.reserve(pairs.size());
    for (const auto& p : pairs)
        if (p.second > 0.001 * top)
            kept.push_back(p.first);
    return percentileOf(std::move(kept), 50.0f);
}
} // namespace

double offsetOf(const float* x, size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += soundSample(x[i]);
    const double mean = sum / static_cast<double>(n);
    return std::abs(mean) >= 1e-3 ? mean : 0.0;
}

void crests(const float* left, const float* right, int n, double fs, float& low, float& high)
{
    // Read on the music, its offset taken out (a DC offset passes the low
    // half whole and would read as a squashed low end).
    const double offset[2] = { offsetOf(left, static_cast<size_t>(std::max(n, 0))),
                               offsetOf(right, static_cast<size_t>(std::max(n, 0))) };
    // Fourth-order Linkwitz-Riley halves split at min(150 Hz, 0.49 fs).
    const dsp::SvfCoef split = dsp::designSvf(150.0, fs);
    dsp::SvfState lowState[2][2], highState[2][2]; // channel, stage

    const int block = std::max(static_cast<int>(0.05 * fs), 64);
    std::vector<std::pair<float, double>> pairs[2];
    const float* in[2] = { left, right };
    for (int start = 0; start + block <= n; start += block)
    {
        double peak[2] = { 0.0, 0.0 }, sum[2] = { 0.0, 0.0 };
        for (int i = start; i < start + block; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const double x = in[c][i] - offset[c];
                const double lo = dsp::lr4Low(split, lowState[c], x);
                const double hi = dsp::lr4High(split, highState[c], x);
                peak[0] = std::max(peak[0], std::abs(lo));
                peak[1] = std::max(peak[1], std::abs(hi));
                sum[0] += lo * lo;
                sum[1] += hi * hi;
            }
        }
        for (int p = 0; p < 2; ++p)
        {
            const double ms = sum[p] / (2.0 * block);
            if (ms > 1e-10)
            {
                const double crest = dsp::gainToDb(peak[p]) - dsp::powerToDb(2.0 * ms);
                pairs[p].emplace_back(static_cast<float>(crest), ms);
            }
        }
    }
    low = medianCrest(pairs[0]);
    high = medianCrest(pairs[1]);
}

std::array<float, 21> detectorDist(const float* left, const float* right, int n, double fs, float highPassHz)
{
    std::array<float, 21> out {};
    dsp::BQ hp;
    const bool filter = highPassHz > 0.0f;
    if (filter)
        hp = dsp::designHighPass(highPassHz, 0.7071, fs);
    dsp::BQState sl, sr;
    const double coef = 1.0 - std::exp(-1.0 / (fs * 0.002));
    const int step = std::max(static_cast<int>(0.01 * fs), 1);
    std::vector<float> values;
    values.reserve(static_cast<size_t>(n / step + 1));
    double m = 0.0, top = 0.0;
    int fill = 0;
    for (int i = 0; i < n; ++i)
    {
        double l = left[i], r = right[i];
        if (filter)
        {
            l = dsp::runBQ(hp, sl, l);
            r = dsp::runBQ(hp, sr, r);
        }
        m += (std::max(l * l, r * r) - m) * coef;
        top = std::max(top, m);
        if (++fill == step)
        {
            values.push_back(static_cast<float>(dsp::powerToDb(2.0 * top)));
            fill = 0;
            top = 0.0;
        }
    }
    if (values.empty())
    {
        out.fill(-100.0f);
        return out;
    }
    std::sort(values.begin(), values.end());
    for (int i = 0; i <= 20; ++i)
    {
        const auto idx = static_cast<size_t>(std::lround((values.size() - 1) * 0.05 * i));
        out[static_cast<size_t>(i)] = values[std::min(idx, values.size() - 1)];
    }
    return out;
}

} // namespace lt
