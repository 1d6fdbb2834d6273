#include "params/Params.h"

#include <cmath>
#include <cstring>

namespace lt
{

const ParamSpec* findSpec(const char* id) noexcept
{
    const int i = specIndex(id);
    return i < 0 ? nullptr : &kSpecs[i];
}

int specIndex(const char* id) noexcept
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < kNumParams; ++i)
        if (std::strcmp(kSpecs[i].id, id) == 0)
            return i;
    return -1;
}

int roundHalfAway(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    const float r = std::round(v); // halves away from zero
    if (r >= 2147483520.0f)
        return 2147483647;
    if (r <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(r);
}

} // namespace lt
