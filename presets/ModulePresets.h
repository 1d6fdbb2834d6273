#pragma once
// Module presets. (Only the result record the processor holds so far.)

#include "params/Params.h"

namespace lt
{

struct PresetResult
{
    AllP params;
};

} // namespace lt
