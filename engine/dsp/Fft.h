#pragma once
// The project's real-input FFT (FFTW underneath). Plans are made outside the
// audio thread (construction); execution allocates nothing and takes no lock,
// and separate instances may run on separate threads at once.

#include <complex>
#include <memory>

namespace lt::dsp
{

class RealFft
{
public:
    // size must be a power of two, at least 2.
    explicit RealFft(int size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const noexcept { return n; }

    // in: size floats; out: size / 2 + 1 complex bins (unscaled).
    void forward(const float* in, std::complex<float>* out) noexcept;
    // in: size / 2 + 1 bins; out: size floats, scaled by 1 / size so that
    // inverse(forward(x)) == x.
    void inverse(const std::complex<float>* in, float* out) noexcept;

    // Double-precision variants (their own plans, made with the float ones).
    void forward(const double* in, std::complex<double>* out) noexcept;
    void inverse(const std::complex<double>* in, double* out) noexcept;

private:
    struct Impl;
    int n;
    std::unique_ptr<Impl> impl;
};

// FFTW keeps its planner (plan cache and twiddle tables, about 119 KB per
// precision) for the life of the process, so a module that is unloaded
// leaves it behind unless it is freed first. Frees both precisions' planners
// when no transform is alive and says whether it did; the next transform made
// builds a planner again. Called when the plug-in's module is left.
bool releaseFftPlanners();

} // namespace lt::dsp
