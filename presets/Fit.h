#pragma once
// Fitting a built-in preset to the track: the working state of one call and
// the per-module rules. Internal to the presets; the entry point is
// applyModulePreset in ModulePresets.h.

#include "presets/Catalogue.h"
#include "presets/ModulePresets.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace lt
{

// The working state of one fit.
struct TrackFit
{
    std::vector<juce::String> notes; // sentence fragments, in the order the rules add them
    float need = 0.0f;
    std::vector<RpWant> bands; // the preset's wanted Repair bands, moved by the rules
    float mbScale = 1.0f;      // scales all three multiband targets
    float clipTarget = 0.0f;   // dB

    void raiseNeed(float x) noexcept
    {
        if (x > need)
            need = x;
    }
};

// Applies a preset record (of the given module) and fits it: the steps of
// applyModulePreset after the record has been looked up.
PresetResult applyDef(const AllP& current, int module, const Def& def, const PresetContext& context);

// How far each third-octave band of the track lies from the target balance
// (dev) and how far released tracks typically stray there (spread), dB.
// False, with both untouched, without a valid analysis.
bool deviation(const PresetContext& context, float dev[31], float spread[31]);

// The per-module rules, run on the result's parameters after the preset's values.
void fitRepair(const Def& def, AllP& params, const AllP& current, const PresetContext& context, TrackFit& fit);
void fitEq(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);
void fitSculptor(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);
void fitMultiband(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);
void fitSaturation(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);
void fitStereo(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);
void fitClipper(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);
void fitLimiter(const Def& def, AllP& params, const AllP& current, const PresetContext& context, TrackFit& fit);
void fitDither(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit);

// A gain as text with one decimal and " dB", "+" when above 0, "0.0 dB" below 0.05 in size.
juce::String sdb(float v);
// The size of a gain with one decimal and " dB".
juce::String adb(float v);

namespace fitting
{
// The fit has a valid analysis / audio longer than two seconds.
bool hasAnalysis(const PresetContext& c) noexcept;
bool hasAudio(const PresetContext& c) noexcept;
// The fit's genre (0..8) and its name.
int genreOf(const PresetContext& c) noexcept;
const char* genreName(const PresetContext& c) noexcept;
// The third-octave band nearest a frequency.
int nearestBand(float hz) noexcept;
// A number with one decimal, never "-0.0".
juce::String num1(float v);
// A whole number, halves to even.
juce::String num0(float v);
// The report is given and valid, and holds a problem of the kind.
bool reportHas(const PresetContext& c, int kind) noexcept;

// Worker threads of fits, for tests and benchmarks: how many run at once at
// most in the Repair and the multiband step, and how many are running now.
struct Work
{
    std::atomic<int> live { 0 };
    std::atomic<int> peakRepair { 0 };
    std::atomic<int> peakMultiband { 0 };
    void reset() noexcept
    {
        live = 0;
        peakRepair = 0;
        peakMultiband = 0;
    }
};
Work& work() noexcept;
} // namespace fitting

} // namespace lt
