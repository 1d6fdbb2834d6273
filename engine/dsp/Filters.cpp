#include "engine/dsp/Filters.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

double magSquared(const BQ& c, double w) noexcept
{
    return magSquared(c, std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w));
}

double magSquared(const BQ& c, double cw, double sw, double c2w, double s2w) noexcept
{
    const double nr = c.b0 + c.b1 * cw + c.b2 * c2w;
    const double ni = c.b1 * sw + c.b2 * s2w;
    const double dr = 1.0 + c.a1 * cw + c.a2 * c2w;
    const double di = c.a1 * sw + c.a2 * s2w;
    return (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-300);
}

double cascadeDb(const BQ* sections, int count, double hz, double rate) noexcept
{
    const double w = 2.0 * kPi * hz / rate;
    const double cw = std::cos(w), sw = std::sin(w), c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
    double p = 1.0;
    for (int i = 0; i < count; ++i)
        p *= magSquared(sections[i], cw, sw, c2w, s2w);
    return 10.0 * std::log10(std::max(p, 1e-300));
}

BQ invert(const BQ& c) noexcept
{
    return { 1.0 / c.b0, c.a1 / c.b0, c.a2 / c.b0, c.b1 / c.b0, c.b2 / c.b0 };
}

namespace
{
constexpr double kMaxCorner = 3.078760800517997; // 0.98 pi
constexpr double kMaxPole = 3.0473448739820994;  // 0.97 pi
constexpr double kMaxMatch = 2.670353755551324;  // 0.85 pi

double corner(double f, double rate) noexcept
{
    const double w0 = 2.0 * kPi * f / rate;
    if (!(w0 >= 1e-7))
        return 1e-7;
    return std::min(w0, kMaxCorner);
}

void poles(double w0, double wpRel, double z, BQ& c) noexcept
{
    const double wp = std::min(w0 * wpRel, kMaxPole);
    const double r = std::exp(-z * wp);
    if (z <= 1.0)
        c.a1 = -2.0 * r * std::cos(wp * std::sqrt(1.0 - z * z));
    else
        c.a1 = -2.0 * r * std::cosh(wp * std::sqrt(z * z - 1.0));
    c.a2 = r * r;
}

// Squared magnitude of an analog prototype at normalised frequency W.
using Proto = double (*)(double W, double Q, double A);

double protoLowPass(double W, double Q, double)
{
    const double re = 1.0 - W * W, im = W / Q;
    return 1.0 / std::max(re * re + im * im, 1e-300);
}

double protoBandPass(double W, double Q, double)
{
    const double re = 1.0 - W * W, im = W / Q;
    return (im * im) / std::max(re * re + im * im, 1e-300);
}

double protoBell(double W, double Q, double A)
{
    const double re = 1.0 - W * W;
    const double ni = W * A / Q, di = W / (A * Q);
    return (re * re + ni * ni) / std::max(re * re + di * di, 1e-300);
}

double protoLowShelf(double W, double Q, double A)
{
    const double sa = std::sqrt(A);
    const double nr = A - W * W, ni = W * sa / Q;
    const double dr = 1.0 - A * W * W, di = W * sa / Q;
    return A * A * (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-300);
}

double protoHighShelf(double W, double Q, double A)
{
    const double sa = std::sqrt(A);
    const double nr = 1.0 - A * W * W, ni = W * sa / Q;
    const double dr = A - W * W, di = W * sa / Q;
    return A * A * (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-300);
}

BQ matched(double f, double q, double A, double wpRel, double z, Proto proto, double rate) noexcept
{
    BQ c;
    const double w0 = corner(f, rate);
    poles(w0, wpRel, z, c);
    const double wm = std::min(w0, kMaxMatch);
    const double s = std::sin(wm / 2.0);
    const double p1 = s * s, p0 = 1.0 - p1, p2 = 4.0 * p0 * p1;
    const double A0 = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
    const double A1 = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
    const double A2 = -4.0 * c.a2;
    const double G0 = proto(0.0, q, A);
    const double Gn = proto(kPi / w0, q, A);
    const double Gm = proto(wm / w0, q, A);
    const double B0 = A0 * G0;
    const double B1 = A1 * Gn;
    const double B2 = ((A0 * p0 + A1 * p1 + A2 * p2) * Gm - B0 * p0 - B1 * p1) / p2;
    const double r0 = std::sqrt(std::max(B0, 0.0)), r1 = std::sqrt(std::max(B1, 0.0));
    const double W = (r0 + r1) / 2.0;
    c.b0 = (W + std::sqrt(std::max(W * W + B2, 0.0))) / 2.0;
    c.b1 = (r0 - r1) / 2.0;
    c.b2 = c.b0 > 1e-30 ? -B2 / (4.0 * c.b0) : 0.0;
    return c;
}

// A section whose numerator equals its denominator: an exact identity.
BQ identityAt(double f, double q, double rate) noexcept
{
    BQ c;
    poles(corner(f, rate), 1.0, 1.0 / (2.0 * q), c);
    c.b0 = 1.0;
    c.b1 = c.a1;
    c.b2 = c.a2;
    return c;
}
} // namespace

BQ designLowPass(double f, double q, double rate) noexcept
{
    return matched(f, q, 1.0, 1.0, 1.0 / (2.0 * q), protoLowPass, rate);
}

BQ designBandPass(double f, double q, double rate) noexcept
{
    return matched(f, q, 1.0, 1.0, 1.0 / (2.0 * q), protoBandPass, rate);
}

BQ designHighPass(double f, double q, double rate) noexcept
{
    BQ c;
    const double w0 = corner(f, rate);
    poles(w0, 1.0, 1.0 / (2.0 * q), c);
    const double s = std::sin(w0 / 2.0);
    const double p1 = s * s, p0 = 1.0 - p1, p2 = 4.0 * p0 * p1;
    const double A0 = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
    const double A1 = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
    const double A2 = -4.0 * c.a2;
    c.b0 = q * std::sqrt(std::max(A0 * p0 + A1 * p1 + A2 * p2, 0.0)) / (4.0 * p1);
    c.b1 = -2.0 * c.b0;
    c.b2 = c.b0;
    return c;
}

BQ designBell(double f, double q, double gainDb, double rate) noexcept
{
    if (gainDb == 0.0)
        return identityAt(f, q, rate);
    const double A = std::pow(10.0, std::abs(gainDb) / 40.0);
    const BQ c = matched(f, q, A, 1.0, 1.0 / (2.0 * A * q), protoBell, rate);
    return gainDb < 0.0 ? invert(c) : c;
}

BQ designLowShelf(double f, double q, double gainDb, double rate) noexcept
{
    if (gainDb == 0.0)
        return identityAt(f, q, rate);
    const double A = std::pow(10.0, std::abs(gainDb) / 40.0);
    const BQ c = matched(f, q, A, 1.0 / std::sqrt(A), 1.0 / (2.0 * q), protoLowShelf, rate);
    return gainDb < 0.0 ? invert(c) : c;
}

BQ designHighShelf(double f, double q, double gainDb, double rate) noexcept
{
    if (gainDb == 0.0)
        return identityAt(f, q, rate);
    const double A = std::pow(10.0, -std::abs(gainDb) / 40.0);
    const BQ c = matched(f, q, A, std::sqrt(A), 1.0 / (2.0 * q), protoHighShelf, rate);
    return gainDb > 0.0 ? invert(c) : c;
}

void BellTable::size(int cutDb, int boostDb)
{
    zero = std::max(cutDb, 0) * kStepsPerDb;
    last = std::max(zero + std::max(boostDb, 0) * kStepsPerDb, 1);
    steps.assign(static_cast<size_t>(last + 1), BQ {});
    f = q = -1.0;
}

void BellTable::design(double freq, double quality, double rate) noexcept
{
    for (int i = 0; i <= last; ++i)
        steps[static_cast<size_t>(i)] =
            designBell(freq, quality, static_cast<double>(i - zero) / kStepsPerDb, rate);
    f = freq;
    q = quality;
}

BQ designLowPass1(double f, double rate) noexcept
{
    const double w0 = corner(f, rate);
    const double p = std::exp(-w0);
    const double Wn = kPi / w0;
    const double h = std::sqrt(Wn * Wn + 1.0);
    BQ c;
    c.b0 = (1.0 - p + (1.0 + p) / h) / 2.0;
    c.b1 = (1.0 - p - (1.0 + p) / h) / 2.0;
    c.b2 = 0.0;
    c.a1 = -p;
    c.a2 = 0.0;
    return c;
}

BQ designHighPass1(double f, double rate) noexcept
{
    const double w0 = corner(f, rate);
    const double p = std::exp(-w0);
    const double Wn = kPi / w0;
    const double h = std::sqrt(Wn * Wn + 1.0);
    BQ c;
    c.b0 = (1.0 + p) / 2.0 * Wn / h;
    c.b1 = -c.b0;
    c.b2 = 0.0;
    c.a1 = -p;
    c.a2 = 0.0;
    return c;
}

int designCut(bool highPass, int slopeIndex, double f, double rate, BQ* out) noexcept
{
    static constexpr double q12[] = { 0.70710678 };
    static constexpr double q24[] = { 0.5411961, 1.30656296 };
    static constexpr double q48[] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };
    if (slopeIndex > 3)
        return 0;
    if (slopeIndex <= 0)
    {
        out[0] = highPass ? designHighPass1(f, rate) : designLowPass1(f, rate);
        return 1;
    }
    const double* qs = slopeIndex == 1 ? q12 : (slopeIndex == 2 ? q24 : q48);
    const int count = slopeIndex == 1 ? 1 : (slopeIndex == 2 ? 2 : 4);
    for (int i = 0; i < count; ++i)
        out[i] = highPass ? designHighPass(f, qs[i], rate) : designLowPass(f, qs[i], rate);
    return count;
}

SvfCoef designSvf(double f, double rate) noexcept
{
    double fc = f;
    if (!(fc >= 1.0))
        fc = 1.0;
    fc = std::min(fc, 0.49 * rate);
    SvfCoef c;
    c.g = std::tan(kPi * fc / rate);
    c.k = 1.414213562373095;
    c.c1 = 1.0 / (1.0 + c.g * (c.g + c.k));
    c.c2 = c.g * c.c1;
    c.c3 = c.g * c.c2;
    return c;
}

void DelayLine::setSize(int length)
{
    size = std::max(1, length);
    buf.assign(static_cast<size_t>(size), 0.0f);
    write = 0;
    delay = 0;
}

void DelayLine::init(int samples)
{
    setSize(std::max(0, samples) + 1);
    setDelayAndClear(samples);
}

void DelayLine::setDelayAndFill(int samples, float v) noexcept
{
    delay = std::clamp(samples, 0, size - 1);
    std::fill(buf.begin(), buf.end(), v);
    write = 0;
}

void bandLimit(const SvfCoef coef[2], SvfState state[2][2][2], float* left, float* right, int n, bool high,
               bool low) noexcept
{
    if (!high && !low)
        return;
    float* ch[2] = { left, right };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            double x = ch[c][i];
            if (high)
                x = lr4High(coef[0], state[0][c], x);
            if (low)
                x = lr4Low(coef[1], state[1][c], x);
            ch[c][i] = static_cast<float>(x);
        }
}

} // namespace lt::dsp
