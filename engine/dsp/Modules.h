#pragma once
// The nine processing modules of the chain, in module index order.

#include "engine/dsp/Repair.h"
#include "engine/dsp/Eq.h"
#include "engine/dsp/Sculptor.h"
#include "engine/dsp/Multiband.h"
#include "engine/dsp/Saturation.h"
#include "engine/dsp/Stereo.h"
#include "engine/dsp/Clipper.h"
#include "engine/dsp/Limiter.h"
#include "engine/dsp/Dither.h"
