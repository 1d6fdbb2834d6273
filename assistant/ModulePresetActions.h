#pragma once
// Preset marks: what a module's last preset was.

#include "presets/ModulePresets.h"

namespace lt
{

// The preset index that stands for a problem's Sculptor fix.
inline constexpr int kFixPresetIndex = 0x100001;

} // namespace lt
