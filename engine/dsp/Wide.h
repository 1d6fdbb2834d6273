#pragma once
// The wide paths of the DSP: loops that run their lanes side by side on
// AVX-512 (sixteen floats) or AVX2 registers, with the same results bit for
// bit as the plain loops. They are compiled where GCC targets x86-64
// (LT_WIDE_PATHS) and taken where the processor has the instructions: each
// file with such a path asks once, into a constant made while the library
// loads, so the audio thread never waits on a first use. No path is chosen by
// the loader (target_clones, ifunc): its resolvers run before a sanitizer's
// runtime starts, and an instrumented one crashes every program at start-up.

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

// The processor has AVX2.
inline bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The processor has AVX2 and fused multiply-add.
inline bool cpuHasAvx2Fma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

} // namespace lt::dsp
