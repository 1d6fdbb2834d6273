#pragma once
// The wide paths of the DSP: loops that run sixteen lanes side by side on
// AVX-512 registers, with the same results bit for bit as the plain loops.
// They are compiled where GCC targets x86-64 (LT_WIDE_PATHS) and taken where
// the processor has the instructions: each file with such a path asks once,
// into a constant made while the library loads, so the audio thread never
// waits on a first use.

namespace lt::dsp
{

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LT_WIDE_PATHS 1
// The processor has AVX-512 with its doubleword and quadword instructions.
inline bool cpuHasAvx512() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}
#endif

} // namespace lt::dsp
