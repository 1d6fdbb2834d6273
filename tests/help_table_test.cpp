// The hover help table and its look-up.

#include "params/Params.h"
#include "ui/HelpTable.h"

#include <gtest/gtest.h>

#include <set>

using lt::ui::helpFor;

// Checks the hover help from two sides: the table read row by row, and the look-up that turns a
// control's id into a text. Rows are walked directly for unique keys, length and wording, then ids
// in the per-band form and the ids in lt::kSpecs go through helpFor. An id without a text yields
// an empty string, so emptiness is itself an expected result here. The tests share no state and
// can run in any order.
TEST(HelpTable, EveryKeyHasATextAndKeysAreUnique)
{
    std::set<std::string> keys;
    for (int i = 0; i < lt::ui::kNumHelpRows; ++i)
    {
        const auto& row = lt::ui::helpRows()[i];
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        const juce::String text(row.text);
        EXPECT_TRUE(text.isNotEmpty()) << row.key;
        // Every row is reached by its own key, the Repair bands' switch row
        // through the bands' ids.
        EXPECT_EQ(helpFor(juce::String(row.key) == "rp_on_band" ? "rp_3_on" : row.key), text) << row.key;
        EXPECT_LE(text.length(), 350) << row.key;
        // One to four sentences, each ending in a full stop.
        EXPECT_TRUE(text.endsWith(".")) << row.key;
    }
    // A duplicate key would not grow the set, so this pins the number of distinct keys: adding or
    // removing a row means changing it too.
    EXPECT_EQ(keys.size(), 103u);
}

TEST(HelpTable, NormalisesPerBandIds)
{
    struct Case
    {
        const char* id;
        // When set, the expected text is looked up under this id, so rewording that row needs no
        // change here.
        const char* sameAs; // null: the expected text follows
        const char* text;
    };
    const Case cases[] = {
        { "mb_hi_rel", "mb_rel", nullptr },
        { "mb_lo_thr", "mb_thr", nullptr },
        { "mb_mi_g", "mb_g", nullptr },
        { "mb_x1", nullptr, "Crossover between the low and mid bands of the compressor, typically 100 to 200 Hz." },
        { "mb_on", nullptr, "" },
        { "eq_b3_f", "eq_b_f", nullptr },
        { "eq_b1_ms", "eq_b_ms", nullptr },
        { "eq_b2_g", nullptr, "Bell gain. On a master keep it small and broad." },
        { "eq_hs_q", nullptr, "Shape of the high shelf: low values give a gentle slope, high values a steeper step with "
                              "a small bump at its corner." },
        { "rp_6_on", nullptr, "Switches this band on or off." },
        { "rp_4_thr", nullptr, "Above this level (the band's own, measured at its frequency) the cut starts: 1 dB of cut "
                               "for every 2 dB over." },
        { "rp_2_f", "rp_f", nullptr },
        { "nothing_here", nullptr, "" },
        { "", nullptr, "" },
    };
    for (const auto& c : cases)
    {
        const auto expected = c.sameAs != nullptr ? helpFor(c.sameAs) : juce::String(c.text);
        EXPECT_EQ(helpFor(c.id), expected) << c.id;
        // Two failed look-ups would compare equal: if mb_lo_thr and mb_thr both gave an empty
        // string, the check above would pass.
        if (c.sameAs != nullptr)
        {
            EXPECT_TRUE(expected.isNotEmpty()) << c.sameAs;
        }
    }
    EXPECT_TRUE(helpFor("rp_on").startsWith("REPAIR: six dynamic cuts"));
    EXPECT_NE(helpFor("rp_on"), helpFor("rp_1_on"));
}

TEST(HelpTable, EveryHostParameterFindsItsRowExceptTheModuleSwitches)
{
    // The module switches are explained by the chain keys; every other
    // parameter a knob or window can show has a text.
    for (const auto& spec : lt::kSpecs)
    {
        const juce::String id(spec.id);
        // Length 5 means two characters before "_on": mb_on counts as a module switch, while
        // rp_3_on, at 7, must have a text.
        const bool moduleSwitch = id.endsWith("_on") && id.length() == 5 && id != "rp_on" && id != "sc_on";
        // Checked both ways: a missing text fails, and so does a text turning up for a module
        // switch.
        EXPECT_EQ(helpFor(id).isEmpty(), moduleSwitch) << spec.id;
    }
}

TEST(HelpTable, TextsNameNoMacOnlyTool)
{
    for (int i = 0; i < lt::ui::kNumHelpRows; ++i)
    {
        const auto text = helpFor(lt::ui::helpRows()[i].key);
        // The match is case-sensitive, and "Live." and "in Live" are narrow enough to let an
        // ordinary "live" through.
        for (const char* word : { "Finder", "Live.", "in Live", "Logic", "Ableton", "macOS" })
            EXPECT_FALSE(text.contains(word)) << lt::ui::helpRows()[i].key << ": " << word;
    }
    EXPECT_EQ(helpFor("heard"),
              "YOUR MIX: the track Lumentrace masters (the exported mixdown, master-bus effects off). Click to open a "
              "file, pick a recent one, or show it in the file manager. Opening it starts everything: measure, master, "
              "check.");
    EXPECT_TRUE(helpFor("listen").contains("play the track from the start in your DAW."));
}
