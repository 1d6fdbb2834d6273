#include "analysis/AnalysisDsp.h"

#include "analysis/Standards.h"

#include <algorithm>
#include <cmath>

namespace lt
{

dsp::BQ matchedSection(bool highPass, double fc, double Q, double fs) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double w = std::clamp(2.0 * pi * fc / fs, 1e-7, 3.078760800517997);
    const double wp = std::min(w, 3.0473448739820994);
    const double z = 1.0 / (2.0 * Q);
    const double r = std::exp(-z * wp);
    dsp::BQ c;
    c.a1 = z <= 1.0 ? -2.0 * r * std::cos(wp * std::sqrt(1.0 - z * z)) : -2.0 * r * std::cosh(wp * std::sqrt(z * z - 1.0));
    c.a2 = r * r;
    const double A0 = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
    const double A1 = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
    if (highPass)
    {
        const double s = std::sin(w / 2.0);
        const double p1 = s * s, p0 = 1.0 - p1;
        c.b0 = Q * std::sqrt(std::max(A0 * p0 + A1 * p1 - 16.0 * c.a2 * p0 * p1, 0.0)) / (4.0 * p1);
        c.b1 = -2.0 * c.b0;
        c.b2 = c.b0;
        return c;
    }
    const double wm = std::min(w, 2.670353755551324);
    const double s = std::sin(wm / 2.0);
    const double p1 = s * s, p0 = 1.0 - p1, p2 = 4.0 * p0 * p1;
    auto G = [w, Q](double x) {
        const double u = 1.0 - (x / w) * (x / w);
        const double v = x / (Q * w);
        return 1.0 / std::max(u * u + v * v, 1e-300);
    };
    const double B0 = A0, B1 = A1 * G(pi);
    const double B2 = ((A0 * p0 + A1 * p1 - 4.0 * c.a2 * p2) * G(wm) - B0 * p0 - B1 * p1) / p2;
    const double V = (std::sqrt(B0) + std::sqrt(B1)) / 2.0;
    c.b0 = (V + std::sqrt(std::max(V * V + B2, 0.0))) / 2.0;
    c.b1 = (std::sqrt(B0) - std::sqrt(B1)) / 2.0;
    c.b2 = c.b0 > 1e-30 ? -B2 / (4.0 * c.b0) : 0.0;
    return c;
}

void Cascade::set(bool highPass, double fc, int orderCode, double fs) noexcept
{
    static constexpr double kQ8[4] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };
    static constexpr double kQ4[2] = { 0.5411961, 1.30656296 };
    const double* qs = orderCode == 3 ? kQ8 : kQ4;
    count = orderCode == 3 ? 4 : 2;
    for (int i = 0; i < count; ++i)
        section[i] = matchedSection(highPass, fc, qs[i], fs);
    reset();
}

std::vector<float> hann(int n)
{
    std::vector<float> w(static_cast<size_t>(std::max(n, 0)));
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / n));
    return w;
}

namespace
{
// Trapezoidal state-variable filter with Butterworth damping.
struct Svf
{
    double g = 0.0, h = 0.0, s1 = 0.0, s2 = 0.0;
    static constexpr double k = 1.4142135623730951;

    // Returns the low-pass output; high receives the high-pass output.
    double run(double x, double& high) noexcept
    {
        const double band = h * s1 + g * h * (x - s2);
        const double low = s2 + g * band;
        high = x - k * band - low;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        return low;
    }
};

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

void crests(const float* left, const float* right, int n, double fs, float& low, float& high)
{
    constexpr double pi = 3.14159265358979323846;
    const double fc = std::min(0.49 * fs, 150.0);
    Svf f[2][2][2]; // path (0 low, 1 high), channel, stage
    for (auto& path : f)
        for (auto& chan : path)
            for (auto& s : chan)
            {
                s.g = std::tan(pi * fc / fs);
                s.h = 1.0 / (1.0 + s.g * (s.g + Svf::k));
            }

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
                const double x = in[c][i];
                double hi1 = 0.0, hi2 = 0.0, unused = 0.0;
                const double lo = f[0][c][1].run(f[0][c][0].run(x, unused), unused);
                f[1][c][0].run(x, hi1);
                f[1][c][1].run(hi1, hi2);
                peak[0] = std::max(peak[0], std::abs(lo));
                peak[1] = std::max(peak[1], std::abs(hi2));
                sum[0] += lo * lo;
                sum[1] += hi2 * hi2;
            }
        }
        for (int p = 0; p < 2; ++p)
        {
            const double ms = sum[p] / (2.0 * block);
            if (ms > 1e-10)
            {
                const double crest = 20.0 * std::log10(std::max(peak[p], 1e-12)) - 10.0 * std::log10(std::max(2.0 * ms, 1e-24));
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
        hp = matchedSection(true, highPassHz, 0.7071, fs);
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
            values.push_back(static_cast<float>(10.0 * std::log10(std::max(2.0 * top, 1e-24))));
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
