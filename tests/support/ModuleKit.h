#pragma once
// Signals and measurements shared by the processing-module tests.

#include "engine/dsp/Fft.h"
#include "engine/dsp/Module.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace lt::test
{

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine(int n, double hz, double rate, double amplitude, double phase = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / rate + phase));
    return x;
}

inline double dbOf(double linear)
{
    return 20.0 * std::log10(std::max(linear, 1e-30));
}

inline double rms(const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

// Amplitude of the component at hz over n samples (a whole number of cycles
// keeps the neighbours out).
inline double toneAmplitude(const float* x, int n, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * kPi * hz * i / rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / n;
}

// Magnitude in dB of the transfer function of an impulse response at hz
// (the DTFT evaluated at that frequency, not a bin).
inline double responseDbAt(const std::vector<float>& ir, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * kPi * hz / rate;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        re += ir[i] * std::cos(w * static_cast<double>(i));
        im -= ir[i] * std::sin(w * static_cast<double>(i));
    }
    return dbOf(std::sqrt(re * re + im * im));
}

// Runs a module over whole stereo signals in calls of `chunk` samples.
inline void runModule(dsp::Module& m, std::vector<float>& left, std::vector<float>& right, int chunk)
{
    const int total = static_cast<int>(left.size());
    for (int start = 0; start < total; start += chunk)
        m.process(left.data() + start, right.data() + start, std::min(chunk, total - start));
}

// Magnitude response (dB) of an impulse response, read at any frequency by
// its nearest bin.
struct Response
{
    std::vector<double> db;
    double rate = 48000.0;
    int size = 0;

    double at(double hz) const
    {
        const int bin = static_cast<int>(std::lround(hz * size / rate));
        return db[static_cast<size_t>(std::clamp(bin, 0, size / 2))];
    }
    // Largest deviation from 0 dB between lo and hi Hz.
    double worst(double lo, double hi) const
    {
        double w = 0.0;
        for (int b = 0; b <= size / 2; ++b)
        {
            const double f = b * rate / size;
            if (f >= lo && f <= hi)
                w = std::max(w, std::abs(db[static_cast<size_t>(b)]));
        }
        return w;
    }
};

inline Response responseOf(const std::vector<float>& impulseResponse, double rate)
{
    const int n = static_cast<int>(impulseResponse.size());
    dsp::RealFft fft(n);
    std::vector<double> x(impulseResponse.begin(), impulseResponse.end());
    std::vector<std::complex<double>> spec(static_cast<size_t>(n / 2 + 1));
    fft.forward(x.data(), spec.data());
    Response r;
    r.rate = rate;
    r.size = n;
    r.db.resize(spec.size());
    for (size_t b = 0; b < spec.size(); ++b)
        r.db[b] = dbOf(std::abs(spec[b]));
    return r;
}

// Feeds an impulse of size samples (impulseL on the left, impulseR on the
// right) through a freshly reset module and returns both output channels.
struct StereoIr
{
    std::vector<float> left, right;
};

inline StereoIr impulseThrough(dsp::Module& m, int size, float impulseL, float impulseR, int chunk = 512)
{
    StereoIr ir { std::vector<float>(static_cast<size_t>(size)), std::vector<float>(static_cast<size_t>(size)) };
    ir.left[0] = impulseL;
    ir.right[0] = impulseR;
    runModule(m, ir.left, ir.right, chunk);
    return ir;
}

} // namespace lt::test
