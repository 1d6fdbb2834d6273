/*
 * Turns a module page and a band into the ten parameter ids that its knobs and windows drive, plus
 * the names for the band keys. The ids come from a constant table, with the band's part put in for
 * '#'; the Eq page then overwrites three slots from a second table. Nothing is stored between
 * calls.
 */
#include "ui/Binding.h"

namespace lt::ui
{
namespace
{
// One row per module. '#' in an id stands for the band's part: the Repair
// band's number or the Multiband band's short name.
struct Row
{
    const char* bands[7];
    const char* parts[7];
    const char* ids[10];
};

constexpr Row kRows[9] = {
    { { "1", "2", "3", "4", "5", "6" }, { "1", "2", "3", "4", "5", "6" },
      { "rp_#_f", "rp_#_q", "rp_#_d", "rp_#_thr", "", "", "", "", "rp_#_on", "rp_#_ms" } },
    { { "HP", "LOW", "1", "2", "3", "HIGH", "LP" }, {},
      { "eq_ls_g", "eq_b1_g", "eq_b2_g", "eq_b3_g", "eq_hs_g", "", "", "", "", "eq_phase" } },
    { { "KICK", "BASS", "LEAD", "PADS", "SNARE", "HATS", "AIR" }, {},
      { "sc_amount", "sc_speed", "sc_tone", "sc_smooth", "sc_enhance", "sc_preeq", "sc_lo", "sc_hi", "sc_mode",
        "sc_target" } },
    { { "LOW", "MID", "HIGH" }, { "lo", "mi", "hi" },
      { "mb_#_thr", "mb_#_rat", "mb_#_att", "mb_#_rel", "mb_#_g", "mb_x1", "mb_x2", "", "", "" } },
    { {}, {}, { "sa_drive", "sa_tone", "sa_x", "sa_mix", "sa_trim", "", "", "", "sa_type", "" } },
    { {}, {}, { "st_mono", "st_wl", "st_wm", "st_wh", "st_x1", "st_x2", "st_bal", "", "", "" } },
    { {}, {}, { "cl_ceil", "cl_soft", "cl_drive", "", "", "", "", "", "", "" } },
    { {}, {}, { "li_rel", "li_adapt", "li_look", "li_link", "tgt_lufs", "", "", "", "", "" } },
    { {}, {}, { "", "", "", "", "", "", "", "", "di_bits", "di_shape" } },
};

// The Eq band's own slots: frequency (a5), Q or slope (a6), on or channel (winA).
constexpr const char* kEqBand[7][3] = {
    { "eq_hp_f", "eq_hp_sl", "eq_hp_on" }, { "eq_ls_f", "eq_ls_q", "eq_ls_ms" }, { "eq_b1_f", "eq_b1_q", "eq_b1_ms" },
    { "eq_b2_f", "eq_b2_q", "eq_b2_ms" },  { "eq_b3_f", "eq_b3_q", "eq_b3_ms" }, { "eq_hs_f", "eq_hs_q", "eq_hs_ms" },
    { "eq_lp_f", "eq_lp_sl", "eq_lp_on" },
};
} // namespace

Binding bindingFor(int module, int band)
{
    Binding b;
    if (module < 0 || module > 8)
        return b;
    const auto& row = kRows[module];
    for (auto* name : row.bands)
        if (name != nullptr)
            b.bands.add(name);
    // Pages without bands have a size of 0, so the maximum keeps the upper limit at 0 instead of
    // -1. Band 9 on the Multiband page (three bands) becomes 2.
    const int last = std::max(0, b.bands.size() - 1);
    band = juce::jlimit(0, last, std::max(0, band));
    const juce::String part = row.parts[band] != nullptr ? juce::String(row.parts[band]) : juce::String();
    // Ids without '#' pass unchanged: Multiband band 1 gives "mb_mi_thr" in slot 0, but "mb_x1" in
    // slot 5 whatever the band.
    for (size_t i = 0; i < b.ids.size(); ++i)
        b.ids[i] = juce::String(row.ids[i]).replace("#", part);
    if (module == 1)
    {
        // The band indexes kEqBand directly, so its rows must keep the order and number of the Eq
        // row's band names. Slots 0 to 4 stay the same gains on every band.
        b.ids[5] = kEqBand[band][0];
        b.ids[6] = kEqBand[band][1];
        b.ids[8] = kEqBand[band][2];
    }
    return b;
}

juce::String capitalised(const juce::String& label)
{
    // Only the first character is raised, so a second word stays in lower case; an empty label
    // stays empty.
    const auto lower = label.toLowerCase();
    return lower.substring(0, 1).toUpperCase() + lower.substring(1);
}

} // namespace lt::ui
