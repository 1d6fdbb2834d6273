#pragma once
// Two floats the same to the bit (NaNs of one pattern and signed zeros told
// apart), for results that must not change by a last bit.

#include <cstring>

namespace lt::test
{

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace lt::test
