#pragma once
// The panel's hover help: one plain-English explanation per control key and
// per parameter id, with the per-band ids folded into one row per kind.

#include <juce_core/juce_core.h>

namespace lt::ui
{

struct HelpRow
{
    const char* key;
    const char* text; // Latin-1
};

inline constexpr int kNumHelpRows = 103;

// The rows in table order.
const HelpRow* helpRows() noexcept;

// The id a widget, control or parameter id is looked up under: a multiband
// band's, an Eq bell's or a Repair band's parameter is reduced to the row all
// bands share ("mb_lo_thr" -> "mb_thr", "eq_b2_q" -> "eq_b_q", "rp_4_thr" ->
// "rp_thr", "rp_4_on" -> "rp_on_band"); anything else is returned as it is.
juce::String helpKey(const juce::String& id);

// The help text of an id (after helpKey), empty when the table has none.
juce::String helpFor(const juce::String& id);

} // namespace lt::ui
