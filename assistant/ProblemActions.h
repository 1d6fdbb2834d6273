#pragma once
// What decides when the problem reports are computed again.

#include <cstdint>

namespace lt
{

// The keyed inputs of the problem reports. The landed loudness and its target
// count to the nearest tenth of a LU; the insight and the verification count by generation.
struct ProblemsInputs
{
    int genre = 0;
    int style = 0;
    int sensitivity = 1;
    int context = 0;
    int insightGen = 0;
    bool heldBack = false;
    float landedLufs = -100.0f;
    float targetLufs = -100.0f;
    int verifyGen = 0;
    bool verified = false;
};

std::uint64_t problemsKey(const ProblemsInputs& inputs) noexcept;

} // namespace lt
