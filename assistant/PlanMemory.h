#pragma once
// The one rule by which the assistant decides that a value was changed
// against a recorded one (a planned value, a preset's value): changeTolerance
// and changedFrom, kept with the parameter maps.

#include "params/ParamIo.h"
