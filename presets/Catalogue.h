#pragma once
// The built-in module presets: the full records behind the preset menus,
// with each preset's apply function and the targets the fit measures on
// the track.

#include "params/Params.h"

#include <functional>
#include <vector>

namespace lt
{

// One Repair band a preset wants placed.
struct RpWant
{
    float hz = 1000.0f; // centre wanted; the fit searches around it
    float q = 2.0f;
    float depth = -3.0f; // largest cut, dB, negative
    int channel = 0;     // 0 stereo, 1 mid, 2 side
};

// One Sculptor setting, laid out like ScP.
struct ScDef
{
    int mode;
    int target;
    int focus;
    int process;
    int ms;
    float amount;
    float speed;
    float tone;
    float smooth;
    float enhance;
    float preeq;
    float lo;
    float hi;
    float max;
};

// The full record of one built-in preset. The group and name texts also
// select fitting rules, so they are keys as well as labels.
struct Def
{
    const char* group = "";
    const char* name = "";
    const char* info = "";
    std::function<void(AllP&)> apply; // writes exactly the preset's values
    float mbTarget[3] = {};           // multiband gain reduction to reach per band, dB
    float clipTarget = 0.0f;          // dB the clipper is to take off the peaks
    std::vector<RpWant> bands;        // Repair bands to place

    // The fit needs the track's audio for this preset.
    bool needsAudio() const noexcept
    {
        return !bands.empty() || clipTarget > 0.0f || mbTarget[0] > 0.0f || mbTarget[1] > 0.0f
               || mbTarget[2] > 0.0f;
    }
};

// A multiband band that does nothing; presets put it into the bands they leave alone.
inline constexpr MbBand kFlat { -20.0f, 1.0f, 10.0f, 150.0f, 0.0f };

// The full records of a module's presets, in list order; empty outside 0..8.
// Built once on first use, safe against concurrent first calls.
const std::vector<Def>& defs(int module);

// The builders of the nine lists, in table order.
std::vector<Def> makeRp();
std::vector<Def> makeEq();
std::vector<Def> makeSc();
std::vector<Def> makeMb();
std::vector<Def> makeSa();
std::vector<Def> makeSt();
std::vector<Def> makeCl();
std::vector<Def> makeLi();
std::vector<Def> makeDi();

// Apply function of a Sculptor preset: the fourteen values, and the module on.
std::function<void(AllP&)> scPut(ScDef d);

} // namespace lt
