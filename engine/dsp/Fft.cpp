#include "engine/dsp/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lt::dsp
{

namespace
{
// FFTW's planner is not thread-safe; execution with new-array calls is.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}
// Transforms alive, counted under the planner's mutex.
int liveTransforms = 0;
} // namespace

bool releaseFftPlanners()
{
    const std::lock_guard<std::mutex> lock(plannerMutex());
    if (liveTransforms != 0)
        return false;
    fftwf_cleanup();
    fftw_cleanup();
    return true;
}

struct RealFft::Impl
{
    fftwf_plan fwdF = nullptr, invF = nullptr;
    fftw_plan fwdD = nullptr, invD = nullptr;
    float* bufF = nullptr;
    fftwf_complex* specF = nullptr;
    double* bufD = nullptr;
    fftw_complex* specD = nullptr;
};

RealFft::RealFft(int size) : n(std::max(2, size)), impl(std::make_unique<Impl>())
{
    const std::lock_guard<std::mutex> lock(plannerMutex());
    impl->bufF = fftwf_alloc_real(static_cast<size_t>(n));
    impl->specF = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    impl->bufD = fftw_alloc_real(static_cast<size_t>(n));
    impl->specD = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // FFTW_ESTIMATE: deterministic plans, no timing runs.
    const unsigned flags = FFTW_ESTIMATE;
    impl->fwdF = fftwf_plan_dft_r2c_1d(n, impl->bufF, impl->specF, flags);
    impl->invF = fftwf_plan_dft_c2r_1d(n, impl->specF, impl->bufF, flags | FFTW_DESTROY_INPUT);
    impl->fwdD = fftw_plan_dft_r2c_1d(n, impl->bufD, impl->specD, flags);
    impl->invD = fftw_plan_dft_c2r_1d(n, impl->specD, impl->bufD, flags | FFTW_DESTROY_INPUT);
    ++liveTransforms;
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock(plannerMutex());
    fftwf_destroy_plan(impl->fwdF);
    fftwf_destroy_plan(impl->invF);
    fftw_destroy_plan(impl->fwdD);
    fftw_destroy_plan(impl->invD);
    fftwf_free(impl->bufF);
    fftwf_free(impl->specF);
    fftw_free(impl->bufD);
    fftw_free(impl->specD);
    --liveTransforms;
}

void RealFft::forward(const float* in, std::complex<float>* out) noexcept
{
    std::memcpy(impl->bufF, in, sizeof(float) * static_cast<size_t>(n));
    fftwf_execute(impl->fwdF);
    std::memcpy(static_cast<void*>(out), impl->specF, sizeof(fftwf_complex) * static_cast<size_t>(n / 2 + 1));
}

void RealFft::inverse(const std::complex<float>* in, float* out) noexcept
{
    std::memcpy(impl->specF, in, sizeof(fftwf_complex) * static_cast<size_t>(n / 2 + 1));
    fftwf_execute(impl->invF);
    const float scale = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
        out[i] = impl->bufF[i] * scale;
}

void RealFft::forward(const double* in, std::complex<double>* out) noexcept
{
    std::memcpy(impl->bufD, in, sizeof(double) * static_cast<size_t>(n));
    fftw_execute(impl->fwdD);
    std::memcpy(static_cast<void*>(out), impl->specD, sizeof(fftw_complex) * static_cast<size_t>(n / 2 + 1));
}

void RealFft::inverse(const std::complex<double>* in, double* out) noexcept
{
    std::memcpy(impl->specD, in, sizeof(fftw_complex) * static_cast<size_t>(n / 2 + 1));
    fftw_execute(impl->invD);
    const double scale = 1.0 / static_cast<double>(n);
    for (int i = 0; i < n; ++i)
        out[i] = impl->bufD[i] * scale;
}

} // namespace lt::dsp
