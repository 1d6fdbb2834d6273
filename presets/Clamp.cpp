#include "presets/ModulePresets.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace lt
{

namespace
{
// The table row of every parameter in visit order, looked up once.
struct RowsInVisitOrder
{
    const ParamSpec* row[kNumParams] = {};
    RowsInVisitOrder()
    {
        AllP p;
        int k = 0;
        visitParams(p, [&](const char* id, auto&) {
            if (k < kNumParams)
                row[k] = findSpec(id);
            ++k;
        });
    }
};

const ParamSpec* const* rowsInVisitOrder()
{
    static const RowsInVisitOrder rows;
    return rows.row;
}
} // namespace

bool clampToKnobs(AllP& p)
{
    bool moved = false;
    const ParamSpec* const* rows = rowsInVisitOrder();
    int k = 0;
    visitParams(p, [&](const char* id, auto& field) {
        const ParamSpec* row = k < kNumParams ? rows[k] : nullptr;
        ++k;
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>)
        {
            return; // switches are always in range
        }
        else
        {
            if (row == nullptr || std::strcmp(row->id, id) != 0)
                row = findSpec(id);
            if (row == nullptr)
                return;
            if constexpr (std::is_same_v<T, float>)
            {
                float v = field;
                if (std::isnan(v))
                    v = row->def; // a value no knob can show: back to the default
                else if (v < row->min) // infinities go to the bound on their side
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
