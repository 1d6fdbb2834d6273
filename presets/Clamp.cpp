#include "presets/ModulePresets.h"

#include <cmath>
#include <type_traits>

namespace lt
{

bool clampToKnobs(AllP& p)
{
    bool moved = false;
    visitParams(p, [&moved](const char* id, auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>)
        {
            return; // switches are always in range
        }
        else
        {
            const ParamSpec* row = findSpec(id);
            if (row == nullptr)
                return;
            if constexpr (std::is_same_v<T, float>)
            {
                float v = field;
                if (!std::isfinite(v))
                    v = row->def; // a value no knob can show: back to the default
                else if (v < row->min)
                    v = row->min;
                else if (v > row->max)
                    v = row->max;
                if (!(v == field)) // NaN compares unequal, so it counts as moved
                {
                    field = v;
                    moved = true;
                }
            }
            else
            {
                float v = static_cast<float>(field);
                if (v < row->min)
                    v = row->min;
                else if (v > row->max)
                    v = row->max;
                const int c = static_cast<int>(v);
                if (c != field)
                {
                    field = c;
                    moved = true;
                }
            }
        }
    });
    return moved;
}

} // namespace lt
