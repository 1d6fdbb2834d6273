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

#include "params/Params.h"

namespace lt::dsp
{

// Hands each module its parameter record from p. Works on anything that holds
// the nine modules under their names (the processor, the offline renderer's
// chain). The Sculptor's target block travels separately, by its hand-over.
template <typename Chain>
void applyParams(Chain& c, const AllP& p) noexcept
{
    for (int b = 0; b < 6; ++b)
        c.repair.bands[b] = p.rp[b];
    c.eq.params = p.eq;
    c.sculptor.params = p.sc;
    c.multiband.params = p.mb;
    c.saturation.params = p.sa;
    c.stereo.params = p.st;
    c.clipper.params = p.cl;
    c.limiter.params = p.li;
    c.dither.params = p.di;
}

} // namespace lt::dsp
