// The VST3 module's exit, called by the host before it unloads the shared
// object. The framework's own ModuleExit is compiled under the name
// juceModuleExit (CMakeLists.txt) and runs first; then what our libraries
// keep for the life of the process is freed, since nothing could reach it
// once the module is gone. Only the VST3 module has this entry point.

#include "engine/dsp/Fft.h"

extern "C" bool juceModuleExit();

extern "C" __attribute__((visibility("default"))) bool ModuleExit()
{
    const bool done = juceModuleExit();
    // Skipped while a transform is alive (the module entered twice and still in use).
    lt::dsp::releaseFftPlanners();
    return done;
}
