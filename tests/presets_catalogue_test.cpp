// The built-in module preset lists: accessors, what each preset writes, and
// the worked cases of applying them.

#include "presets/Catalogue.h"
#include "presets/ModulePresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

namespace
{

using Ids = std::set<std::string>;

// Every parameter as (id, value) in visit order.
std::map<std::string, float> valuesOf(lt::AllP p)
{
    // The set is taken by value because the visitor hands out mutable fields, so callers can pass
    // a const set. Switches, choices and floats all become floats and can be compared in one map.
    std::map<std::string, float> out;
    lt::visitParams(p, [&](const char* id, auto& field) { out[id] = lt::fieldToFloat(field); });
    return out;
}

// A parameter set in which every value is an unusual value inside its range:
// floats at a fraction of the range no preset uses, choices at one end,
// switches all on or all off.
lt::AllP sentinel(bool high)
{
    // Two sets are needed because a write shows only when it changes something: a preset that
    // switches its module on leaves no trace in the high set, where the switch is already on, but
    // does in the low one. For a float, cl_ceil runs from -24 to 0, so the low set holds about
    // -15.07 and the high set about -9.27.
    lt::AllP p;
    lt::visitParams(p, [&](const char* id, auto& field) {
        const auto* row = lt::findSpec(id);
        using T = std::decay_t<decltype(field)>;
        // The visitor passes bool, int and float fields through one generic lambda, so the branch
        // is picked at compile time from the field's type.
        if constexpr (std::is_same_v<T, bool>)
            field = high;
        else if constexpr (std::is_same_v<T, int>)
            field = static_cast<int>(high ? row->max : row->min);
        else
            field = row->min + (high ? 0.6137f : 0.3719f) * (row->max - row->min);
    });
    return p;
}

// The ids whose values differ between two sets.
Ids changed(const lt::AllP& before, const lt::AllP& after)
{
    // A value written but equal to the old one is not reported. A caller that wants all the ids a
    // preset writes has to join the results from both sentinel sets.
    const auto a = valuesOf(before), b = valuesOf(after);
    Ids out;
    for (const auto& [id, v] : a)
        if (!(b.at(id) == v))
            out.insert(id);
    return out;
}

// Expands a row of the tables: ids, or group words standing for the ids of
// one EQ section ("HP" = eq_hp_on eq_hp_f eq_hp_sl, "LS", "HS", "B1".."B3",
// "LP", "SC" = the fourteen Sculptor values, "MB", "SA", "ST", "RPB" = all
// six band switches).
Ids expand(const std::string& row)
{
    static const std::map<std::string, std::string> groups = {
        { "HP", "eq_hp_on eq_hp_f eq_hp_sl" },
        { "LP", "eq_lp_on eq_lp_f eq_lp_sl" },
        { "LS", "eq_ls_g eq_ls_f eq_ls_q eq_ls_ms" },
        { "HS", "eq_hs_g eq_hs_f eq_hs_q eq_hs_ms" },
        { "B1", "eq_b1_g eq_b1_f eq_b1_q eq_b1_ms" },
        { "B2", "eq_b2_g eq_b2_f eq_b2_q eq_b2_ms" },
        { "B3", "eq_b3_g eq_b3_f eq_b3_q eq_b3_ms" },
        { "SC", "sc_mode sc_target sc_focus sc_process sc_ms sc_amount sc_speed sc_tone sc_smooth sc_enhance "
                "sc_preeq sc_lo sc_hi sc_max" },
        { "MB", "mb_x1 mb_x2 mb_lo_thr mb_lo_rat mb_lo_att mb_lo_rel mb_lo_g mb_mi_thr mb_mi_rat mb_mi_att "
                "mb_mi_rel mb_mi_g mb_hi_thr mb_hi_rat mb_hi_att mb_hi_rel mb_hi_g" },
        { "SA", "sa_type sa_drive sa_tone sa_x sa_mix sa_trim" },
        { "ST", "st_mono st_x1 st_x2 st_wl st_wm st_wh st_bal" },
        { "RPB", "rp_1_on rp_2_on rp_3_on rp_4_on rp_5_on rp_6_on" },
    };
    Ids out;
    std::istringstream in(row);
    std::string w;
    while (in >> w)
    {
        // A word that is no group is taken as an id. A misspelt group therefore ends up as an id
        // no preset writes, and the comparison with the real writes fails. "eq_on HP" gives four
        // ids: eq_on, eq_hp_on, eq_hp_f and eq_hp_sl.
        const auto g = groups.find(w);
        if (g == groups.end())
        {
            out.insert(w);
            continue;
        }
        std::istringstream gi(g->second);
        std::string id;
        while (gi >> id)
            out.insert(id);
    }
    return out;
}

// What each preset writes, from the value tables of the catalogue.
const std::vector<std::vector<std::string>>& expectedWrites()
{
    // The outer index is the module and the inner one the position in lt::defs, so a preset added,
    // removed or moved needs the same change here. Nine of the ten repair rows name only the
    // switch, because those presets keep their settings in the bands list and not in apply.
    static const std::vector<std::vector<std::string>> rows = {
        // REPAIR
        { "rp_on RPB", "rp_on", "rp_on", "rp_on", "rp_on", "rp_on", "rp_on", "rp_on", "rp_on", "rp_on" },
        // EQ
        { "eq_on HP LS B1 B2 B3 HS LP", "eq_on HP LS B1", "eq_on HP", "eq_on LS", "eq_on B1", "eq_on B1",
          "eq_on HP LS", "eq_on B2", "eq_on B2", "eq_on B3", "eq_on B3", "eq_on HS", "eq_on HS", "eq_on HS",
          "eq_on LS HS", "eq_on LS HS", "eq_on HP LP", "eq_on HP LS HS LP" },
        // SCULPTOR: every entry writes the switch and all fourteen values
        std::vector<std::string>(22, "sc_on SC"),
        // MULTIBAND
        std::vector<std::string>(11, "mb_on MB"),
        // SATURATION
        std::vector<std::string>(8, "sa_on SA"),
        // STEREO
        std::vector<std::string>(8, "st_on ST"),
        // CLIPPER
        { "cl_on cl_ceil cl_soft cl_drive", "cl_on cl_soft cl_drive", "cl_on cl_soft cl_drive",
          "cl_on cl_soft cl_drive", "cl_on cl_soft cl_drive", "cl_on cl_soft cl_drive" },
        // LIMITER
        { "li_on li_rel li_adapt li_look li_link", "li_on li_rel li_adapt li_look li_link",
          "li_on li_rel li_adapt li_look li_link", "li_on li_rel li_adapt li_look li_link",
          "li_on li_rel li_adapt li_look li_link", "li_on li_rel li_adapt li_look li_link", "li_on li_ceil",
          "li_on li_ceil", "li_on li_ceil" },
        // DITHER
        { "di_on di_bits di_shape", "di_on di_bits di_shape", "di_on" },
    };
    return rows;
}

lt::AllP applied(int module, int position, lt::AllP p)
{
    // The parameter is a copy, so the caller's set stays as it was and can serve as the "before"
    // side of a comparison. The position is not checked and must lie within the module's list.
    lt::defs(module)[static_cast<size_t>(position)].apply(p);
    return p;
}

} // namespace

TEST(PresetCatalogue, ListSizesAndOutOfRangeModules)
{
    // The counts add up to the 95 expected below. If the number of modules grew without a new
    // count here, the missing entry would be 0 and the new module's list would fail the
    // comparison.
    const int sizes[lt::kNumModules] = { 10, 18, 22, 11, 8, 8, 6, 9, 3 };
    int total = 0;
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        EXPECT_EQ(static_cast<int>(lt::modulePresets(m).size()), sizes[m]) << m;
        EXPECT_EQ(static_cast<int>(lt::defs(m).size()), sizes[m]) << m;
        total += sizes[m];
    }
    EXPECT_EQ(total, 95);
    // -1 and 9 sit just outside the valid range of 0 to 8; the larger values check that distance
    // makes no difference.
    for (int m : { -1, 9, 1000, -1000 })
    {
        EXPECT_TRUE(lt::modulePresets(m).empty()) << m;
        EXPECT_TRUE(lt::defs(m).empty()) << m;
    }
}

TEST(PresetCatalogue, SameListObjectAndSharedTexts)
{
    // The loop goes one step past each end on purpose: the empty list given for an unknown module
    // must also be a lasting object, since callers hold it by reference.
    for (int m = -1; m <= lt::kNumModules; ++m)
    {
        EXPECT_EQ(&lt::modulePresets(m), &lt::modulePresets(m));
        EXPECT_EQ(&lt::defs(m), &lt::defs(m));
        const auto& view = lt::modulePresets(m);
        const auto& full = lt::defs(m);
        ASSERT_EQ(view.size(), full.size());
        for (size_t i = 0; i < view.size(); ++i)
        {
            // The group and name are character pointers, so these comparisons are of addresses,
            // not of letters. They hold only when both lists point at the same text.
            EXPECT_EQ(view[i].group, full[i].group);
            EXPECT_EQ(view[i].name, full[i].name);
            EXPECT_EQ(view[i].info, full[i].info);
            EXPECT_TRUE(static_cast<bool>(full[i].apply)) << m << "/" << i;
        }
    }
}

TEST(PresetCatalogue, GroupsAreConsecutiveAndStartComesFirst)
{
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        // Holds the groups that have already ended. In a list running A, A, B, A the last entry
        // finds A in here and fails, so a group cannot be picked up again after another one.
        std::set<std::string> closed;
        std::string current;
        const auto& list = lt::modulePresets(m);
        for (size_t i = 0; i < list.size(); ++i)
        {
            const std::string g = list[i].group;
            if (g != current)
            {
                EXPECT_EQ(closed.count(g), 0u) << "group " << g << " of module " << m << " split";
                if (!current.empty())
                    closed.insert(current);
                current = g;
            }
            if (g == "Start")
            {
                EXPECT_EQ(i, 0u);
            }
        }
        // Modules 0 to 6 open with a start-over entry, while the limiter (7) and the dither (8)
        // have none. With the check inside the loop, "Start" can appear at position 0 and nowhere
        // else.
        const bool hasStart = std::strcmp(list[0].group, "Start") == 0;
        EXPECT_EQ(hasStart, m < 7) << m;
    }
}

// The keys the fit chooses rules by, spelled as the fitting rules look for them.
TEST(PresetCatalogue, KeyTextsAreExact)
{
    // Position, group and the beginning of the name are pinned together, so reordering a list
    // fails here even when no text has changed.
    struct Key
    {
        int module, position;
        const char* group;
        const char* nameBegins;
    };
    const Key keys[] = {
        { 2, 1, "Balance", "Gentle" },         { 2, 5, "Balance", "Darker" },
        { 2, 6, "Balance", "Brighter" },       { 2, 7, "Focus", "Kick forward" },
        { 2, 9, "Focus", "Lead and vocal" },   { 2, 10, "Focus", "Chords and pads" },
        { 2, 14, "Tame", "Tame harsh" },       { 2, 15, "Tame", "De-mud" },
        { 2, 16, "Tame", "Even out boomy" },   { 2, 17, "Tame", "Soft de-ess" },
        { 2, 18, "Tame", "Resonance smoother" }, { 2, 19, "Tame", "Harsh side" },
        { 2, 20, "Delivery", "Club low end" }, { 2, 21, "Delivery", "Headphone" },
        { 3, 2, "Low end", "Steady sub" },     { 3, 9, "Whole mix", "Dense and even (loud masters)" },
        { 7, 0, "Character", "Transparent" },  { 7, 4, "Character", "Bass-heavy" },
        { 7, 6, "Ceiling", "-1 dBTP" },        { 6, 5, "Loud", "Hard and punchy (3 dB)" },
        { 0, 0, "Start", "All bands off (start over)" }, { 1, 0, "Start", "Flat (start over)" },
        { 1, 11, "Top", "Air lift" },          { 1, 2, "Low end", "Subsonic rumble only" },
    };
    for (const auto& k : keys)
    {
        const auto& d = lt::defs(k.module)[static_cast<size_t>(k.position)];
        EXPECT_STREQ(d.group, k.group) << k.module << "/" << k.position;
        // Only as many characters as the key has are compared, so "Gentle" accepts a longer name,
        // while the group above must match as a whole.
        EXPECT_EQ(std::strncmp(d.name, k.nameBegins, std::strlen(k.nameBegins)), 0) << d.name;
    }
}

TEST(PresetCatalogue, TargetsAndBandsOnlyWhereTheTablesPutThem)
{
    for (int m = 0; m < lt::kNumModules; ++m)
        for (size_t i = 0; i < lt::defs(m).size(); ++i)
        {
            const auto& d = lt::defs(m)[i];
            const bool anyMb = d.mbTarget[0] > 0 || d.mbTarget[1] > 0 || d.mbTarget[2] > 0;
            // Comparing two booleans checks both directions: a multiband preset without a target
            // fails, and so does a target on an entry of another module.
            EXPECT_EQ(anyMb, m == 3 && i > 0) << m << "/" << i;
            EXPECT_EQ(d.clipTarget > 0, m == 6 && i > 0) << m << "/" << i;
            EXPECT_EQ(!d.bands.empty(), m == 0 && i > 0) << m << "/" << i;
            // The modules that need audio are the three whose entries carry bands or targets.
            // Their first entry carries neither, so starting over works without a capture.
            EXPECT_EQ(d.needsAudio(), (m == 0 || m == 3 || m == 6) && i > 0) << m << "/" << i;
        }
    const auto& mb9 = lt::defs(3)[9];
    EXPECT_FLOAT_EQ(mb9.mbTarget[0], 2.0f);
    EXPECT_FLOAT_EQ(mb9.mbTarget[1], 1.5f);
    EXPECT_FLOAT_EQ(mb9.mbTarget[2], 1.5f);
    EXPECT_FLOAT_EQ(lt::defs(6)[5].clipTarget, 3.0f);
    // Spot checks on single entries, since the loop above proves only that targets and bands are
    // present and not what they hold.
    const auto& rp8 = lt::defs(0)[8].bands;
    ASSERT_EQ(rp8.size(), 2u);
    EXPECT_FLOAT_EQ(rp8[1].hz, 8000.0f);
    EXPECT_FLOAT_EQ(rp8[1].depth, -3.0f);
    const auto& rp7 = lt::defs(0)[7].bands;
    ASSERT_EQ(rp7.size(), 1u);
    EXPECT_EQ(rp7[0].channel, 2);
    EXPECT_FLOAT_EQ(rp7[0].q, 1.5f);
}

// Every preset writes exactly the ids of its row, with fixed values, and
// never another module's parameters, the input gain or the loudness target.
TEST(PresetCatalogue, EveryPresetWritesExactlyItsRow)
{
    const auto& rows = expectedWrites();
    ASSERT_EQ(rows.size(), 9u);
    int checked = 0;
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        ASSERT_EQ(rows[static_cast<size_t>(m)].size(), lt::defs(m).size()) << m;
        for (int i = 0; i < static_cast<int>(lt::defs(m).size()); ++i)
        {
            const Ids want = expand(rows[static_cast<size_t>(m)][static_cast<size_t>(i)]);
            // Collects the changes seen from both sentinel sets, so that a write hidden in one
            // because the value was already there is caught in the other.
            Ids got;
            std::map<std::string, float> firstValues;
            for (bool high : { false, true })
            {
                const lt::AllP before = sentinel(high);
                const lt::AllP after = applied(m, i, before);
                const auto c = changed(before, after);
                got.insert(c.begin(), c.end());
                // The curve is compared on its own because the id comparison sees only what
                // visitParams visits.
                EXPECT_TRUE(after.scCurve == before.scCurve);
                // The written values do not depend on what was there before.
                const auto v = valuesOf(after);
                // The low round stores what the preset wrote and the high round compares with it.
                // A preset that scaled or offset the old value would give two different results.
                for (const auto& id : want)
                {
                    if (!high)
                        firstValues[id] = v.at(id);
                    else
                        EXPECT_EQ(firstValues[id], v.at(id)) << lt::kModName[m] << " " << i << " " << id;
                }
            }
            EXPECT_EQ(got, want) << lt::kModName[m] << " entry " << i << " (" << lt::defs(m)[i].name << ")";
            // rfind from position 0 is a test for the beginning of the string. Every id must start
            // with the module's own code and an underscore, which shuts out "in" and "tgt_lufs" as
            // well as the other modules.
            for (const auto& id : got)
                EXPECT_TRUE(id.rfind(std::string(lt::kModCode[m]) + "_", 0) == 0) << id;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 95);
}

TEST(PresetCatalogue, RepairStartOverKeepsEveryBandsValues)
{
    // Two bands get settings of their own and the other four keep the defaults, so both edited and
    // untouched bands are covered.
    lt::AllP p;
    p.on[0] = true;
    p.rp[1] = { true, 330.0f, 5.5f, -4.5f, -22.0f, 1 };
    p.rp[4] = { true, 4100.0f, 12.0f, -7.0f, -41.5f, 2 };
    const auto r = applied(0, 0, p);
    EXPECT_FALSE(r.on[0]);
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_FALSE(r.rp[b].on) << b;
        // Clearing the switch in a copy of the old band and comparing whole structs catches a
        // change to any other field, without naming the fields here.
        auto expect = p.rp[b];
        expect.on = false;
        EXPECT_TRUE(r.rp[b] == expect) << b;
    }
}

TEST(PresetCatalogue, EqWorkedCases)
{
    lt::AllP p = sentinel(false);
    const auto side = applied(1, 3, p);
    // The low set is enough by itself here: eq_on starts off and none of the four low-shelf values
    // matches the preset's, so each write shows.
    EXPECT_EQ(changed(p, side), expand("eq_on LS"));
    EXPECT_TRUE(side.on[1]);
    EXPECT_FLOAT_EQ(side.eq.ls_g, -6.0f);
    EXPECT_FLOAT_EQ(side.eq.ls_f, 120.0f);
    EXPECT_FLOAT_EQ(side.eq.ls_q, 0.6f);
    EXPECT_EQ(side.eq.ls_ms, 2);

    lt::AllP q = sentinel(false);
    // The phase mode is not in the flat preset's row, so it has to survive. The expected set is
    // therefore a default EqP with only the phase changed.
    q.eq.phase = 1;
    q.on[1] = true;
    const auto flat = applied(1, 0, q);
    EXPECT_EQ(flat.eq.phase, 1);
    // Starting over leaves the EQ switched on, unlike the first entries of repair, Sculptor,
    // multiband, saturation and stereo, which switch their module off.
    EXPECT_TRUE(flat.on[1]);
    lt::EqP expect;
    expect.phase = 1;
    EXPECT_TRUE(flat.eq == expect);
}

TEST(PresetCatalogue, SculptorWorkedCases)
{
    lt::AllP p = sentinel(false);
    const auto tone = applied(2, 4, p);
    EXPECT_TRUE(tone.on[2]);
    EXPECT_FLOAT_EQ(tone.sc.amount, 0.0f);
    EXPECT_FLOAT_EQ(tone.sc.preeq, 70.0f);
    // The numbers follow the order of the struct's fields, so a field inserted in the middle would
    // shift them. The sixth is the amount, 0, and the eleventh the preeq, 70, the same two values
    // checked by name above.
    const lt::ScP want { 0, 0, 0, 0, 0, 0, 30, 0, 70, 2, 70, 30, 16000, 4 };
    EXPECT_TRUE(tone.sc == want);

    lt::AllP cut;
    cut.on[2] = true;
    cut.sc.mode = 1;
    cut.sc.amount = 90.0f;
    cut.sc.lo = 3000.0f;
    const auto off = applied(2, 0, cut);
    EXPECT_FALSE(off.on[2]);
    EXPECT_EQ(off.sc.mode, 0);
    // The row of "Off" holds the parameter table's defaults.
    lt::visitParams(const_cast<lt::AllP&>(off), [](const char* id, auto& field) {
        // The prefix takes in sc_on too, so the switch is compared with its default along with the
        // fourteen values.
        if (std::strncmp(id, "sc_", 3) == 0)
        {
            EXPECT_FLOAT_EQ(lt::fieldToFloat(field), lt::findSpec(id)->def) << id;
        }
    });
}

TEST(PresetCatalogue, MultibandWorkedCases)
{
    lt::AllP p;
    // The first band starts with five settings that all differ from those expected below. The
    // preset works on another band, yet it has to flatten this one: a ratio of 1 compresses
    // nothing, and the gain goes back to 0.
    p.mb.band[0] = { -12.0f, 3.0f, 45.0f, 300.0f, 2.0f };
    const auto lowMid = applied(3, 4, p);
    EXPECT_FLOAT_EQ(lowMid.mb.band[0].rat, 1.0f);
    EXPECT_FLOAT_EQ(lowMid.mb.band[0].att, 10.0f);
    EXPECT_FLOAT_EQ(lowMid.mb.band[0].rel, 150.0f);
    EXPECT_FLOAT_EQ(lowMid.mb.band[0].thr, -20.0f);
    EXPECT_FLOAT_EQ(lowMid.mb.band[0].g, 0.0f);
    EXPECT_FLOAT_EQ(lowMid.mb.x1, 150.0f);
    EXPECT_FLOAT_EQ(lowMid.mb.x2, 1000.0f);

    const auto off = applied(3, 0, sentinel(true));
    EXPECT_FALSE(off.on[3]);
    // The parameter table's defaults, whose times differ from the flat band's.
    const float times[3][2] = { { 30, 200 }, { 15, 150 }, { 3, 80 } };
    // The first band is the telling case: 30 and 200 here against the 10 and 150 the previous
    // preset gave its flat band. "Off" must restore the defaults and not reuse the flat band.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(off.mb.band[k].att, times[k][0]) << k;
        EXPECT_FLOAT_EQ(off.mb.band[k].rel, times[k][1]) << k;
        EXPECT_FLOAT_EQ(off.mb.band[k].rat, 1.0f) << k;
        EXPECT_FLOAT_EQ(off.mb.band[k].thr, -20.0f) << k;
    }
    // The const_cast is there because visitParams wants a mutable set; the lambda only reads, so
    // the const object is never written. mb_on is skipped since the switch is checked on its own
    // above.
    lt::visitParams(const_cast<lt::AllP&>(off), [](const char* id, auto& field) {
        if (std::strncmp(id, "mb_", 3) == 0 && std::strcmp(id, "mb_on") != 0)
        {
            EXPECT_FLOAT_EQ(lt::fieldToFloat(field), lt::findSpec(id)->def) << id;
        }
    });
    EXPECT_FALSE(lt::defs(3)[0].needsAudio());
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(lt::defs(3)[static_cast<size_t>(i)].needsAudio()) << i;
}

TEST(PresetCatalogue, StereoSaturationClipperLimiterDitherWorkedCases)
{
    // In the high set the stereo switch is on, so finding it off afterwards shows that the preset
    // wrote it.
    lt::AllP wide = sentinel(true);
    const auto reset = applied(5, 0, wide);
    EXPECT_FALSE(reset.on[5]);
    EXPECT_FLOAT_EQ(reset.st.wl, 100.0f);
    EXPECT_FLOAT_EQ(reset.st.wm, 100.0f);
    EXPECT_FLOAT_EQ(reset.st.wh, 100.0f);
    EXPECT_FLOAT_EQ(reset.st.mono, 20.0f);
    EXPECT_FLOAT_EQ(reset.st.bal, 0.0f);

    // The two presets start from opposite sets. Their saturation values can be equal only if both
    // write all six of them with the same numbers, which leaves the switch as the difference.
    const auto saOff = applied(4, 0, sentinel(true));
    const auto saOn = applied(4, 1, sentinel(false));
    EXPECT_FALSE(saOff.on[4]);
    EXPECT_TRUE(saOn.on[4]);
    EXPECT_TRUE(saOff.sa == saOn.sa);

    // Entries 1 to 5 leave the ceiling to the fit, which places it under the measured peak, so a
    // ceiling set beforehand has to pass through apply unchanged. Only entry 0 writes one, -1.
    for (int i = 1; i <= 5; ++i)
    {
        lt::AllP c = sentinel(false);
        c.cl.ceil = -7.3f;
        EXPECT_FLOAT_EQ(applied(6, i, c).cl.ceil, -7.3f) << i;
    }
    lt::AllP c0 = sentinel(false);
    EXPECT_FLOAT_EQ(applied(6, 0, c0).cl.ceil, -1.0f);

    // A ceiling preset is laid over a character preset and must keep its release, adapt, look and
    // link values. The row of entry 7 also names li_on, but the first preset has already switched
    // it on, so li_ceil is the only difference.
    const auto dense = applied(7, 3, lt::AllP {});
    const auto spotify = applied(7, 7, dense);
    EXPECT_FLOAT_EQ(spotify.li.rel, 40.0f);
    EXPECT_FLOAT_EQ(spotify.li.adapt, 75.0f);
    EXPECT_FLOAT_EQ(spotify.li.look, 1.5f);
    EXPECT_FLOAT_EQ(spotify.li.link, 90.0f);
    EXPECT_FLOAT_EQ(spotify.li.ceil, -2.0f);
    EXPECT_EQ(changed(dense, spotify), expand("li_ceil"));

    // Switching the dither off must leave the bit depth and shape as chosen, so both are set
    // beforehand and looked for afterwards.
    lt::AllP d;
    d.di.bits = 1;
    d.di.shape = 0;
    d.on[8] = true;
    const auto noDither = applied(8, 2, d);
    EXPECT_FALSE(noDither.on[8]);
    EXPECT_EQ(noDither.di.bits, 1);
    EXPECT_EQ(noDither.di.shape, 0);
}

//==============================================================================
// Clamping to the knob ranges.

TEST(ClampToKnobs, Table)
{
    struct Case
    {
        const char* id;
        float in;
        float out;
        bool moved;
    };
    const float nan = std::nanf("");
    // Infinities and NaN take different paths: li_rel goes to 1000 or 5 depending on the sign of
    // the infinity, while a NaN has no side and eq_hp_f takes its default of 20, not its bound of
    // 10.
    const Case cases[] = {
        { "eq_hp_f", 5.0f, 10.0f, true },
        { "eq_hp_f", 10.0f, 10.0f, false }, // exactly at a bound
        { "eq_hp_f", 400.0f, 400.0f, false },
        { "li_ceil", 1.0f, 0.0f, true },
        { "li_ceil", -6.0f, -6.0f, false },
        { "sc_focus", 9.0f, 7.0f, true },
        { "sc_focus", -1.0f, 0.0f, true },
        { "sc_focus", 7.0f, 7.0f, false },
        { "eq_hp_sl", 4.0f, 3.0f, true },
        { "tgt_lufs", -30.0f, -24.0f, true },
        { "in", 30.0f, 24.0f, true },
        { "mb_hi_rat", 0.5f, 1.0f, true },
        { "rp_3_thr", -61.0f, -60.0f, true },
        // Not a number: the row's default; an infinity: the bound on its side.
        { "eq_hp_f", nan, 20.0f, true },
        { "li_rel", std::numeric_limits<float>::infinity(), 1000.0f, true },
        { "cl_ceil", -std::numeric_limits<float>::infinity(), -24.0f, true },
        { "li_rel", -std::numeric_limits<float>::infinity(), 5.0f, true },
        { "cl_ceil", std::numeric_limits<float>::infinity(), 0.0f, true },
    };
    for (const auto& c : cases)
    {
        lt::AllP p;
        bool found = false;
        lt::visitParams(p, [&](const char* id, auto& field) {
            if (std::strcmp(id, c.id) == 0)
            {
                // The value is converted to the field's own type, so one table of floats can serve
                // the choices, such as sc_focus, as well as the continuous knobs.
                lt::floatToField(c.in, field);
                found = true;
            }
        });
        // Without this check a misspelt id would leave the set at its defaults, and the case would
        // be testing nothing.
        ASSERT_TRUE(found) << c.id;
        // Copied after the odd value is in place, so the later comparison shows just what the
        // clamp did.
        const lt::AllP before = p;
        EXPECT_EQ(lt::clampToKnobs(p), c.moved) << c.id << " " << c.in;
        const auto v = valuesOf(p);
        // Compared exactly, without a tolerance: a clamped value must be the bound or default
        // itself, and a value in range must come back untouched.
        EXPECT_EQ(v.at(c.id), c.out) << c.id << " " << c.in;
        // Nothing else moves.
        auto others = changed(before, p);
        others.erase(c.id);
        EXPECT_TRUE(others.empty()) << c.id;
    }
}

TEST(ClampToKnobs, InRangeSetsAndSwitchesNeverMove)
{
    for (bool high : { false, true })
    {
        // Neither set touches a float's bound, but the choices sit exactly at their minimum or
        // maximum, so this also checks that a value on a bound is not counted as moved.
        lt::AllP p = sentinel(high);
        const lt::AllP before = p;
        EXPECT_FALSE(lt::clampToKnobs(p));
        EXPECT_TRUE(changed(before, p).empty());
    }
    // Only switches differ from the defaults.
    lt::AllP s;
    for (auto& on : s.on)
        on = !on;
    for (auto& b : s.rp)
        b.on = true;
    s.eq.hp_on = s.eq.lp_on = true;
    // The clamp works on the copy, which keeps the flipped set as the reference for the
    // comparison.
    lt::AllP copy = s;
    EXPECT_FALSE(lt::clampToKnobs(copy));
    EXPECT_TRUE(changed(s, copy).empty());

    // Switches stay while everything else is pulled in.
    lt::AllP wild;
    // One million lies above the maximum of every knob, so each number has to be pulled down to
    // its upper bound, while the switches are set apart because clamping must not touch them.
    lt::visitParams(wild, [](const char*, auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>)
            field = true;
        else
            lt::floatToField(1.0e6f, field);
    });
    EXPECT_TRUE(lt::clampToKnobs(wild));
    lt::visitParams(wild, [](const char* id, auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>)
        {
            EXPECT_TRUE(field) << id;
        }
        else
        {
            // The bound is looked up by id for every field visited, so a parameter added to the
            // table is covered here without a new case.
            EXPECT_EQ(lt::fieldToFloat(field), lt::findSpec(id)->max) << id;
        }
    });
}
