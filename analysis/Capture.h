#pragma once
// The capture record lives with the engine that records it.

#include "engine/Capture.h"
