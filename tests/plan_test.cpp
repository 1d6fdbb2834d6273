// Solver records and texts: the stored finding, the kind table, halving,
// settings and profiles, the limiter character, the no-audio gain estimate,
// the loudness finding and notes, the generic plan and reference averages.

#include "analysis/Genres.h"
#include "solver/Gain.h"
#include "solver/Plan.h"
#include "solver/Texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{

// One finding with a recognisable value in nearly every field, so that a field lost or swapped on
// the way through a tree changes the comparison. Tests copy it and change single fields, which is
// why a new value here must also be followed up in the property checks below.
lt::Finding sampleFinding()
{
    lt::Finding f;
    f.kind = lt::Kind::ring;
    f.slot = 3;
    f.mod = 0;
    f.hz = 1234.5f;
    f.hzHi = 0.1f;
    f.measured = 9.75f;
    // One third has no short decimal form, so the round trip through XML text passes only if
    // enough digits are written to get the very same float back.
    f.rangeLo = -1.0f / 3.0f;
    f.rangeHi = 7.0f;
    f.applied = -4.5f;
    f.before = 12.25f;
    f.after = 3.1f;
    f.hasBefore = true;
    f.hasAfter = true;
    f.amount = 0.7f;
    f.capped = true;
    f.remaining = 1.2f;
    f.handSet = true;
    f.dropped = false;
    f.unit = "dB";
    f.title = "Ring at 1.23 kHz";
    // The commas are deliberate ballast: params is stored as a comma-separated string, and this
    // sentence has to come back whole while that list is split.
    f.why = "It rings, loudly, in the chorus, and, again, in the drop.";
    f.did = "Cut 4.5 dB";
    // Slots count from 0 and parameter ids from 1, so slot 3 gives the ids that start with rp_4.
    f.params = lt::paramsOf(lt::Kind::ring, 3);
    f.without = 8.4f;
    f.hasWithout = true;
    return f;
}

// Pins both the names and the order of the stored properties. Renaming a property makes fromTree
// miss it in findings already saved, and a reordered write fails here even though reading goes by
// name.
TEST(FindingTree, WritesTheTwentyFivePropertiesInOrder)
{
    const auto t = sampleFinding().toTree();
    EXPECT_EQ(t.getType().toString(), "FINDING");
    const char* names[] = { "kind",     "slot",      "mod",      "hz",     "hzHi",      "measured", "rangeLo", "rangeHi",
                            "applied",  "before",    "after",    "hasBefore", "hasAfter", "amount", "capped",  "remaining",
                            "handSet",  "dropped",   "unit",     "title",  "why",       "did",      "params",
                            "without",  "hasWithout" };
    // Stops the test on a wrong count, because the loop below indexes all 25 positions and would
    // otherwise report a string of follow-up failures.
    ASSERT_EQ(t.getNumProperties(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(t.getPropertyName(i).toString(), names[i]) << i;
    EXPECT_EQ(t.getProperty("kind").toString(), "ring");
    // The id list goes into one property as text, joined by commas without spaces.
    EXPECT_EQ(t.getProperty("params").toString(), "rp_4_on,rp_4_f,rp_4_q,rp_4_d,rp_4_thr,rp_4_ms");

    // A finding no check measured without its move is written as one stored
    // before that figure existed: the 23 properties alone.
    auto before = sampleFinding();
    // Clearing hasWithout leaves out both without and hasWithout, so 25 properties become 23. The
    // flag is not written as false: its absence carries that meaning.
    before.hasWithout = false;
    before.without = 0.0f;
    EXPECT_EQ(before.toTree().getNumProperties(), 23);
}

// Figures of a part of the track are marked so in a property of their own,
// written only when set: a finding stored before the mark existed, or with
// figures of the whole track, has none and reads as the whole track's.
TEST(FindingTree, TheLoudestPartMarkIsStoredOnlyWhenSet)
{
    auto part = sampleFinding();
    part.loudestPart = true;
    const auto t = part.toTree();
    // The 25 properties of the sample plus the mark. The mark comes last, at index 25, so the
    // positions of the others do not shift.
    ASSERT_EQ(t.getNumProperties(), 26);
    EXPECT_EQ(t.getPropertyName(25).toString(), "loudestPart");
    EXPECT_EQ(lt::Finding::fromTree(t), part);
    // Goes through text as well, since the flag then returns as a string and still has to read as
    // true.
    const auto back = juce::ValueTree::fromXml(t.toXmlString());
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(lt::Finding::fromTree(back), part);

    EXPECT_FALSE(sampleFinding().toTree().hasProperty("loudestPart"));
    // Takes the mark out of a copy to imitate a finding stored without it. The copy matters
    // because a ValueTree is a handle to shared data: removing the property through a second
    // handle would change t as well.
    auto stored = t.createCopy();
    stored.removeProperty("loudestPart", nullptr);
    EXPECT_FALSE(lt::Finding::fromTree(stored).loudestPart);
    // With the mark gone the finding equals the plain sample, so the mark is the one difference
    // between the two trees.
    EXPECT_EQ(lt::Finding::fromTree(stored), sampleFinding());
}

// Compares whole findings with operator== on two paths: straight from the tree, where values keep
// their types, and through XML, where they have become text.
TEST(FindingTree, RoundTripsDirectlyAndThroughXmlText)
{
    // The second pass covers an empty id list. It must come back with no entries, not with one
    // empty string from splitting an empty text.
    for (bool emptyParams : { false, true })
    {
        auto f = sampleFinding();
        if (emptyParams)
            f.params.clear();
        EXPECT_EQ(lt::Finding::fromTree(f.toTree()), f);

        // Restored from a project file every value comes back as text.
        const auto xml = f.toTree().toXmlString();
        const auto back = juce::ValueTree::fromXml(xml);
        ASSERT_TRUE(back.isValid());
        // Proves that the XML path really delivers text, so the comparison after it exercises the
        // conversion from string to number and not just a typed copy.
        EXPECT_TRUE(back.getProperty("amount").isString());
        EXPECT_EQ(lt::Finding::fromTree(back), f);
    }
}

// A tree of another type without a single property still gives a usable finding. Missing values
// fall back field by field, and two of those defaults are not zero: mod is -1 and amount is 1.
TEST(FindingTree, EmptyTreeGivesDefaults)
{
    const auto f = lt::Finding::fromTree(juce::ValueTree("SOMETHING"));
    EXPECT_EQ(f, lt::Finding {});
    EXPECT_EQ(f.kind, lt::Kind::loudness);
    EXPECT_EQ(f.slot, 0);
    EXPECT_EQ(f.mod, -1);
    EXPECT_EQ(f.amount, 1.0f);
    EXPECT_TRUE(f.params.isEmpty());
}

// Each case puts one property into an otherwise empty tree, so the outcome can come from that
// value alone. Out-of-range numbers are clamped, and values that cannot be understood turn into a
// defined fallback.
TEST(FindingTree, DamagedValuesAreReadSafely)
{
    struct Case
    {
        const char* prop;
        juce::var value;
        // A function per case, because the cases check fields of different types.
        std::function<void(const lt::Finding&)> check;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Kind names match by exact case, so "Ring" falls back to loudness. Slot is held to 0 to 5,
    // mod to -1 to 8 and amount to 0 to 1.5. NaN gives amount its default of 1, but the text
    // "loud" converts to 0, a valid amount, and stays 0.
    const Case cases[] = {
        { "kind", "Ring", [](auto& f) { EXPECT_EQ(f.kind, lt::Kind::loudness); } },
        { "kind", "", [](auto& f) { EXPECT_EQ(f.kind, lt::Kind::loudness); } },
        { "kind", "stereobass", [](auto& f) { EXPECT_EQ(f.kind, lt::Kind::stereobass); } },
        { "slot", 9, [](auto& f) { EXPECT_EQ(f.slot, 5); } },
        { "slot", -3, [](auto& f) { EXPECT_EQ(f.slot, 0); } },
        { "mod", 42, [](auto& f) { EXPECT_EQ(f.mod, 8); } },
        { "mod", -7, [](auto& f) { EXPECT_EQ(f.mod, -1); } },
        { "mod", "6", [](auto& f) { EXPECT_EQ(f.mod, 6); } },
        { "amount", 7.0, [](auto& f) { EXPECT_EQ(f.amount, 1.5f); } },
        { "amount", -0.2, [](auto& f) { EXPECT_EQ(f.amount, 0.0f); } },
        { "amount", nan, [](auto& f) { EXPECT_EQ(f.amount, 1.0f); } },
        { "amount", "1.25", [](auto& f) { EXPECT_EQ(f.amount, 1.25f); } },
        { "amount", "loud", [](auto& f) { EXPECT_EQ(f.amount, 0.0f); } },
        { "hz", "not a number", [](auto& f) { EXPECT_EQ(f.hz, 0.0f); } },
        { "hasAfter", "1", [](auto& f) { EXPECT_TRUE(f.hasAfter); } },
        { "params", "eq_ls_g,  ,eq_ls_f,", [](auto& f) {
             // Entries that are empty or only blanks are dropped, so three commas leave two ids
             // here. The next case shows that an entry with content keeps its surrounding spaces.
             EXPECT_EQ(f.params, juce::StringArray({ "eq_ls_g", "eq_ls_f" }));
         } },
        { "params", " a ,b", [](auto& f) { EXPECT_EQ(f.params, juce::StringArray({ " a ", "b" })); } },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree t("FINDING");
        t.setProperty(c.prop, c.value, nullptr);
        // Names the property and value in a failure message, since the checks run inside lambdas
        // that know neither.
        SCOPED_TRACE(juce::String(c.prop) + " = " + c.value.toString());
        c.check(lt::Finding::fromTree(t));
    }
}

// The slot matters for ring alone among these cases. It is clamped to the six bands and then
// counted from 1: slot 9 gives the rp_6 ids and slot -3 the rp_1 ids. The values 15 and -1, which
// name no kind, give an empty list.
TEST(Kinds, ParamsOfFollowTheTable)
{
    struct Case
    {
        lt::Kind kind;
        int slot;
        juce::StringArray ids;
    };
    const Case cases[] = {
        { lt::Kind::subsonic, 0, { "eq_hp_on", "eq_hp_f", "eq_hp_sl" } },
        { lt::Kind::presence, 0, { "eq_b3_g", "eq_b3_f", "eq_b3_q" } },
        { lt::Kind::air, 0, { "eq_lp_on", "eq_lp_f", "eq_lp_sl" } },
        { lt::Kind::ring, 0, { "rp_1_on", "rp_1_f", "rp_1_q", "rp_1_d", "rp_1_thr", "rp_1_ms" } },
        { lt::Kind::ring, 9, { "rp_6_on", "rp_6_f", "rp_6_q", "rp_6_d", "rp_6_thr", "rp_6_ms" } },
        { lt::Kind::ring, -3, { "rp_1_on", "rp_1_f", "rp_1_q", "rp_1_d", "rp_1_thr", "rp_1_ms" } },
        { lt::Kind::harsh, 0, { "mb_hi_thr", "mb_hi_rat", "mb_hi_att", "mb_hi_rel", "mb_x2" } },
        { lt::Kind::width, 0, { "st_wm", "st_wh" } },
        { lt::Kind::glue, 0, { "mb_lo_thr", "mb_lo_rat", "mb_lo_att", "mb_lo_rel", "mb_lo_g", "mb_x1" } },
        { lt::Kind::colour, 0, { "sa_type", "sa_drive", "sa_tone", "sa_x", "sa_mix" } },
        { lt::Kind::peaks, 0, { "cl_ceil", "cl_soft" } },
        { lt::Kind::loudness, 0, { "li_gain" } },
        { static_cast<lt::Kind>(15), 0, {} },
        { static_cast<lt::Kind>(-1), 0, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::paramsOf(c.kind, c.slot), c.ids) << static_cast<int>(c.kind) << " slot " << c.slot;

    // Every id the table names is a host parameter.
    for (int k = 0; k < lt::kNumKinds; ++k)
        for (const auto& id : lt::paramsOf(static_cast<lt::Kind>(k), 2))
            EXPECT_NE(lt::findSpec(id.toRawUTF8()), nullptr) << id;
}

// scaleFinding changes the plan and the finding together: the setting in the plan, then applied,
// dropped and did in the finding. The table checks that they agree after halving and after taking
// the move out.
TEST(Halving, ScalesTheCorrectionInsideThePlan)
{
    // The text names the move as it stands after halving, never the full
    // amount it replaced.
    struct Case
    {
        lt::Kind kind;
        bool drop;
        // Writes the full move into a fresh plan, while get reads the same setting back. The pair
        // lets one loop serve gains, a frequency and a ring depth.
        std::function<void(lt::Plan&)> set;
        std::function<float(const lt::Plan&)> get;
        float before, after;
        const char* did;
    };
    const auto hs = [](const lt::Plan& p) { return p.params.eq.hs_g; };
    const auto mono = [](const lt::Plan& p) { return p.params.st.mono; };
    // Index 2 has to match the slot given to the finding in the loop, because the slot selects the
    // ring band that gets scaled.
    const auto depth = [](const lt::Plan& p) { return p.params.rp[2].d; };
    // Builds a setter for one depth. The inner lambda captures d by value because it is stored in
    // the table and called long after this call has returned.
    const auto ring = [](float d) {
        return [d](lt::Plan& p) {
            p.params.rp[2].on = true;
            p.params.rp[2].d = d;
            p.params.rp[2].f = 1200.0f;
            p.params.rp[2].q = 8.0f;
        };
    };
    const char* out = "Taken out";
    // Halved gains are rounded to 0.1 dB with halves away from zero: 2.5 gives 1.25 and then 1.3,
    // and -4.5 gives -2.25 and then -2.3. The mono frequency moves halfway towards 20 Hz instead
    // of towards 0: 20 + 125 / 2 = 82.5, rounded to 83. Taken out, it rests at 20.
    const Case cases[] = {
        { lt::Kind::top, false, [](auto& p) { p.params.eq.hs_g = -3.0f; p.params.eq.hs_f = 12000.0f; }, hs, -3.0f, -1.5f,
          "High shelf -1.5 dB at 12.0 kHz" },
        { lt::Kind::top, false, [](auto& p) { p.params.eq.hs_g = -0.3f; p.params.eq.hs_f = 10000.0f; }, hs, -0.3f, -0.2f,
          "High shelf -0.2 dB at 10.0 kHz" },
        { lt::Kind::top, true, [](auto& p) { p.params.eq.hs_g = -2.0f; }, hs, -2.0f, 0.0f, out },
        { lt::Kind::low, false, [](auto& p) { p.params.eq.ls_g = 2.5f; p.params.eq.ls_f = 90.0f; },
          [](auto& p) { return p.params.eq.ls_g; }, 2.5f, 1.3f, "Low shelf +1.3 dB at 90 Hz" },
        { lt::Kind::lowmid, false,
          [](auto& p) { p.params.eq.bg[0] = 2.0f; p.params.eq.bf[0] = 160.0f; p.params.eq.bq[0] = 0.8f; },
          [](auto& p) { return p.params.eq.bg[0]; }, 2.0f, 1.0f, "Broad bell +1.0 dB at 160 Hz, Q 0.8" },
        { lt::Kind::mid, false,
          [](auto& p) { p.params.eq.bg[1] = -4.2f; p.params.eq.bf[1] = 1250.0f; p.params.eq.bq[1] = 0.7f; },
          [](auto& p) { return p.params.eq.bg[1]; }, -4.2f, -2.1f, "Broad bell -2.1 dB at 1.25 kHz, Q 0.7" },
        { lt::Kind::stereobass, false, [](auto& p) { p.params.st.mono = 145.0f; }, mono, 145.0f, 83.0f,
          "Mono below 83 Hz" },
        { lt::Kind::stereobass, true, [](auto& p) { p.params.st.mono = 145.0f; }, mono, 145.0f, 20.0f, out },
        { lt::Kind::ring, false, ring(-5.0f), depth, -5.0f, -2.5f, "Dynamic cut up to -2.5 dB at 1.20 kHz, Q 8.0" },
        { lt::Kind::ring, false, ring(-4.5f), depth, -4.5f, -2.3f, "Dynamic cut up to -2.3 dB at 1.20 kHz, Q 8.0" },
    };
    for (const auto& c : cases)
    {
        // A new plan per case, so that no setting of an earlier case is left in it.
        lt::Plan plan;
        c.set(plan);
        lt::Finding f;
        f.kind = c.kind;
        f.slot = 2;
        // A text no case expects, so a did that was left alone cannot pass.
        f.did = "Set it at the full amount";
        // Confirms that set and get reach the same setting before anything is scaled. Without it a
        // mismatched pair would show up as a wrong halving.
        ASSERT_EQ(c.get(plan), c.before);
        lt::scaleFinding(plan, f, c.drop);
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_FLOAT_EQ(c.get(plan), c.after);
        // applied repeats the value now in the plan, in the setting's own terms. A mono frequency
        // that was taken out therefore gives 20 here and not 0.
        EXPECT_FLOAT_EQ(f.applied, c.after);
        EXPECT_EQ(f.dropped, c.drop);
        // The texts name what the kind's figure measures.
        EXPECT_EQ(f.did, c.drop ? "Taken out: it moved " + lt::figureName(f) + " further from the range"
                                : juce::String(c.did) + " (halved: the full amount moved " + lt::figureName(f)
                                      + " the wrong way)");
    }

    // With its figures: the halved gain, then what the full amount did.
    lt::Plan plan;
    plan.params.eq.bg[0] = 2.0f;
    plan.params.eq.bf[0] = 160.0f;
    plan.params.eq.bq[0] = 0.8f;
    lt::Finding f;
    f.kind = lt::Kind::lowmid;
    f.did = "Broad bell +2.0 dB at 160 Hz, Q 0.8";
    f.unit = "dB";
    f.hasBefore = f.hasAfter = true;
    // Equal measured and before figures mean that the reason and the comparison come from the same
    // stretch of audio, so the text mentions no part.
    f.measured = f.before = 2.6f;
    f.after = 2.8f;
    lt::Finding part = f; // measured on the loudest part, its reason on the whole mix
    // A measured value of 2.0 against a before of 2.6 is what brings the words "on the loudest
    // part" into the text. The loudestPart flag is not set here.
    part.measured = 2.0f;
    // Copied before the first scaling. Taken afterwards, the gain would already be 1.0, the second
    // call would halve it to 0.5, and the expected +1.0 dB would not appear.
    lt::Plan partPlan = plan;
    lt::scaleFinding(plan, f, false);
    EXPECT_EQ(plan.params.eq.bg[0], 1.0f);
    EXPECT_EQ(f.did, "Broad bell +1.0 dB at 160 Hz, Q 0.8 (halved: the full amount moved the level against the typical "
                     "balance the wrong way, 2.6 -> 2.8 dB)");
    lt::scaleFinding(partPlan, part, false);
    EXPECT_EQ(part.did, "Broad bell +1.0 dB at 160 Hz, Q 0.8 (halved: on the loudest part the full amount moved the "
                        "level against the typical balance the wrong way, 2.6 -> 2.8 dB)");
}

// Covers moves that are switched and not scaled, and kinds whose settings scaleFinding leaves
// alone. The first three steps share one plan and depend on their order.
TEST(Halving, RingAirAndUntouchedKinds)
{
    lt::Plan plan;
    plan.params.rp[5].on = true;
    plan.params.rp[5].d = -6.0f;
    lt::Finding ring;
    ring.kind = lt::Kind::ring;
    ring.slot = 11; // held to band 6
    // Taking out a ring clears the band's on switch and leaves its depth at -6. Whoever reads the
    // plan must look at the switch, not at the depth alone.
    lt::scaleFinding(plan, ring, true);
    EXPECT_FALSE(plan.params.rp[5].on);
    EXPECT_EQ(plan.params.rp[5].d, -6.0f);
    EXPECT_EQ(ring.applied, 0.0f);

    lt::Finding off;
    off.kind = lt::Kind::ring;
    off.slot = 5;
    // Set to a value other than zero so that the reset to 0 can be seen. The band was switched off
    // by the step before, which this step relies on.
    off.applied = -6.0f;
    lt::scaleFinding(plan, off, false); // the band is off: nothing to halve
    EXPECT_EQ(plan.params.rp[5].d, -6.0f);
    EXPECT_EQ(off.applied, 0.0f);

    plan.params.eq.lp_on = true;
    lt::Finding air;
    air.kind = lt::Kind::air;
    air.did = "Low-pass at 18 kHz";
    air.applied = 18000.0f;
    // The low-pass has no gain to halve, so even a halving, with drop false, switches it off. The
    // text therefore says "switched off" and not "halved".
    lt::scaleFinding(plan, air, false);
    EXPECT_FALSE(plan.params.eq.lp_on);
    EXPECT_EQ(air.applied, 0.0f);
    EXPECT_EQ(air.did, "Low-pass off (switched off: the full amount moved the level at 16 kHz against the typical "
                       "balance the wrong way)");

    // For these kinds even a drop leaves the plan and applied as they were and only sets the
    // dropped flag. Code that acts on the flag cannot assume that the setting has been undone.
    for (auto kind : { lt::Kind::colour, lt::Kind::glue, lt::Kind::peaks, lt::Kind::width, lt::Kind::loudness })
    {
        lt::Plan p;
        p.params.sa.drive = 4.0f;
        p.params.st.wm = 130.0f;
        lt::Finding f;
        f.kind = kind;
        f.applied = 4.0f;
        lt::scaleFinding(p, f, true);
        EXPECT_EQ(p.params.sa.drive, 4.0f);
        EXPECT_EQ(p.params.st.wm, 130.0f);
        EXPECT_EQ(f.applied, 4.0f);
        EXPECT_TRUE(f.dropped);
    }
}

// Checks the values a fresh settings object starts from, the range applied when amounts are read,
// and the lookup of a genre's profile.
TEST(Settings, DefaultsAmountsAndProfiles)
{
    const lt::SolveSettings s;
    EXPECT_EQ(s.genre, 0);
    EXPECT_EQ(s.style, 0);
    EXPECT_EQ(s.targetLufs, -9.0f);
    EXPECT_EQ(s.ceiling, -1.0f);
    EXPECT_TRUE(s.holdQuality);
    EXPECT_EQ(s.refLufs, -100.0f);
    // -100 stands for no known level: genericPlan, tested further down, keeps the current gain
    // when the playing level is this low.
    EXPECT_EQ(s.playingLufs, -100.0f);
    for (int k = 0; k < lt::kNumKinds; ++k)
        EXPECT_EQ(s.amountOf(static_cast<lt::Kind>(k)), 1.0f);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(s.ringAmountOf(b), 1.0f);

    lt::SolveSettings t;
    // The accessors clamp on reading to 0 to 1.5, so -0.2 reads as 0 and 1.7 as 1.5, while 0.6
    // passes through. Code that reads the arrays directly gets the unclamped values.
    t.amounts[static_cast<int>(lt::Kind::width)] = -0.2f;
    t.amounts[static_cast<int>(lt::Kind::glue)] = 1.7f;
    t.amounts[static_cast<int>(lt::Kind::top)] = 0.6f;
    t.ringAmounts[4] = 3.0f;
    EXPECT_EQ(t.amountOf(lt::Kind::width), 0.0f);
    EXPECT_EQ(t.amountOf(lt::Kind::glue), 1.5f);
    EXPECT_EQ(t.amountOf(lt::Kind::top), 0.6f);
    EXPECT_EQ(t.ringAmountOf(4), 1.5f);
    EXPECT_EQ(t.amounts[static_cast<int>(lt::Kind::glue)], 1.7f); // stored value unchanged

    // Compares addresses, because profileOf returns a reference into the table. Genre indexes are
    // clamped to its ends: 12 gives entry 8 and -1 gives entry 0.
    EXPECT_EQ(&lt::profileOf(12), &lt::kProfiles[8]);
    EXPECT_EQ(&lt::profileOf(-1), &lt::kProfiles[0]);
    // Spot checks of single entries, so a shifted row or column in the table is noticed.
    EXPECT_EQ(lt::kProfiles[2].satType, 2);
    EXPECT_EQ(lt::kProfiles[7].limRelease, 300.0f);
    EXPECT_EQ(lt::kProfiles[4].satCleanHz, 100.0f);
    EXPECT_EQ(lt::kProfiles[8].limAdapt, 60.0f);
}

// Ties each recipe bit to its place in kRecipeNames. The list is built by bit position, so moving
// a name without moving its bit would label a recipe wrongly.
TEST(Recipes, BitsNamesAndList)
{
    const unsigned masks[] = { lt::Recipe::cleanerLowEnd, lt::Recipe::stereoClarity, lt::Recipe::tameHarshness,
                               lt::Recipe::morePunch,     lt::Recipe::warmth,        lt::Recipe::keepDynamics,
                               lt::Recipe::loudAndDense,  lt::Recipe::vinylPrep };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(masks[i], 1u << i);
        EXPECT_EQ(lt::recipeList(masks[i]), juce::String(lt::kRecipeNames[i]).toLowerCase());
    }
    EXPECT_EQ(lt::recipeList(0), "");
    // 0x18 is 8 + 16, bits 3 and 4. The names come out in bit order, in lower case and separated
    // by commas.
    EXPECT_EQ(lt::recipeList(0x18), "more punch, warmth");
    EXPECT_EQ(lt::recipeList(0xFF), "cleaner low end, stereo clarity, tame harshness, more punch, warmth, keep "
                                    "dynamics, loud and dense, vinyl prep");
}

// limiterCharacter starts from the genre's profile and lets style and recipes shift release,
// adaptive share, look-ahead and link within limits. For Ambient, whose profile release is 300 ms,
// Dense gives 210 ms, a factor of 0.7.
TEST(LimiterCharacter, StyleRecipesFitAndLimits)
{
    struct Case
    {
        int genre, style;
        unsigned recipes;
        bool vinylTarget;
        float rel, adapt, look, link;
    };
    // Keep dynamics takes the IDM release from 168 to 252 ms, a factor of 1.5, and adds 10 points
    // of adaptive share and 1 ms of look-ahead. In these cases link is 100 % for styles 0 and 1
    // and 85 % for styles 2 and 3.
    const Case cases[] = {
        { 6, 0, 0, false, 168, 80, 3.0f, 100 },                                  // IDM Clean
        { 6, 0, lt::Recipe::keepDynamics, false, 252, 90, 4.0f, 100 },          // + Keep dynamics
        { 0, 1, 0, false, 125, 70, 2.5f, 100 },                                  // House Warm
        { 2, 2, 0, false, 70, 55, 1.2f, 85 },                                    // Techno Punchy
        { 7, 3, 0, false, 210, 95, 4.0f, 85 },                                   // Ambient Dense
        { 8, 2, lt::Recipe::morePunch, false, 70, 40, 1.0f, 85 },                // look-ahead floor 1 ms
        { 3, 0, lt::Recipe::vinylPrep, true, 420, 90, 4.0f, 100 },               // vinyl once, not twice
        { 7, 1, lt::Recipe::keepDynamics | lt::Recipe::warmth, true, 1000, 95, 5.0f, 100 }, // release capped
        { 1, 3, lt::Recipe::loudAndDense, false, 84, 95, 3.0f, 85 },
    };
    for (const auto& c : cases)
    {
        lt::SolveSettings s;
        s.genre = c.genre;
        s.style = c.style;
        s.recipes = c.recipes;
        s.vinylTarget = c.vinylTarget;
        // Differs from the default of -1, so the check below proves that the ceiling is copied
        // from the settings.
        s.ceiling = -0.7f;
        lt::LiP li;
        // limiterCharacter must leave the gain alone. The 5.5 put in here has to be there
        // afterwards.
        li.gain = 5.5f;
        lt::limiterCharacter(li, lt::profileOf(c.genre), s);
        SCOPED_TRACE(testing::Message() << "genre " << c.genre << " style " << c.style << " recipes " << c.recipes);
        EXPECT_FLOAT_EQ(li.rel, c.rel);
        EXPECT_FLOAT_EQ(li.adapt, c.adapt);
        EXPECT_FLOAT_EQ(li.look, c.look);
        EXPECT_FLOAT_EQ(li.link, c.link);
        EXPECT_EQ(li.ceil, -0.7f);
        EXPECT_EQ(li.gain, 5.5f);
    }

    lt::SolveSettings fit;
    // With fitted set, the character comes from the limiter values in the settings' params and not
    // from the genre profile, though it still passes through the limits.
    fit.fitted = true;
    // The order is gain, ceiling, release, adaptive, look-ahead, link. Release, adaptive and
    // look-ahead lie outside their ranges on purpose, and 42 % link is an allowed value that must
    // come through unchanged.
    fit.params.li = { 3.0f, -2.0f, 2.2f, 140.0f, 0.31f, 42.0f };
    lt::LiP li;
    lt::limiterCharacter(li, lt::profileOf(0), fit);
    EXPECT_EQ(li.rel, 5.0f);    // below 5 ms
    EXPECT_EQ(li.adapt, 100.0f); // clamped
    EXPECT_EQ(li.look, 0.5f);   // below 0.5 ms
    EXPECT_EQ(li.link, 42.0f);
    EXPECT_EQ(li.ceil, -1.0f);  // the settings' ceiling, not the basis'
}

// Two limits derived from style and recipes: how much average limiting is allowed, and how far
// peaks must stay above the short-term loudness.
TEST(GainSearch, AllowanceAndFloor)
{
    struct Case
    {
        int style;
        unsigned recipes;
        float allowance, floor;
    };
    // Keep dynamics (0x20) multiplies the allowance by 0.75 and loud and dense (0x40) then adds 1
    // dB. The last case fixes that order: 3.5 x 0.75 + 1 = 3.625, where adding first would give
    // 3.375. The floor drops from 5.5 to 5.0 for Dense or for loud and dense.
    const Case cases[] = {
        { 0, 0, 2.0f, 5.5f },    { 1, 0, 2.5f, 5.5f },      { 2, 0, 2.5f, 5.5f },
        { 3, 0, 3.5f, 5.0f },    { 0, 0x20, 1.5f, 5.5f },   { 0, 0x40, 3.0f, 5.0f },
        { 3, 0x60, 3.625f, 5.0f },
    };
    for (const auto& c : cases)
    {
        lt::SolveSettings s;
        s.style = c.style;
        s.recipes = c.recipes;
        EXPECT_FLOAT_EQ(lt::limitAllowance(s), c.allowance);
        EXPECT_FLOAT_EQ(lt::psrFloor(s), c.floor);
    }
}

// Without audio the gain is worked out from loudness and true peak alone. Gain up to the ceiling
// counts fully, and beyond it each further dB of loudness is taken to cost 1.25 dB of gain.
TEST(GainSearch, EstimatesWithoutAudio)
{
    lt::SolveSettings s; // target -9, ceiling -1
    lt::AllP p;
    struct Case
    {
        float lufs, tp, gain;
    };
    // First case: 5 dB are wanted and the headroom is -1 - (-3) = 2 dB, so 2 + 3 x 1.25 = 5.75,
    // rounded to 5.8. In the second, the 3 dB wanted fit within 5 dB of headroom and are used as
    // they are.
    const Case cases[] = {
        { -14.0f, -3.0f, 5.8f },   // headroom 2 dB, then 1.25 dB of gain per dB
        { -12.0f, -6.0f, 3.0f },   // within the headroom
        { -3.0f, -0.5f, -6.0f },   // already louder
        { -40.0f, -30.0f, 24.0f }, // capped at +24
        { 10.0f, 12.0f, -12.0f },  // floored at -12
    };
    lt::Capture empty;
    for (const auto& c : cases)
    {
        // No capture and a capture without audio must take the same path, so each case runs with
        // both.
        for (const lt::Capture* cap : std::initializer_list<const lt::Capture*> { nullptr, &empty })
        {
            // The NaN in the last place must not leak into the estimate. The call after the loop
            // passes 1.0 there and gets the same limiting figures.
            const auto r = lt::solveGain(p, cap, s, true, c.lufs, c.tp, std::numeric_limits<float>::quiet_NaN());
            SCOPED_TRACE(c.lufs);
            EXPECT_FLOAT_EQ(r.gain, c.gain);
            EXPECT_EQ(r.landedLufs, -9.0f);
            EXPECT_FLOAT_EQ(r.landedTruePeak, std::min(c.tp + c.gain, -1.0f));
            // Whatever gain exceeds the headroom has to be limited: 5.8 - 2 = 3.8 dB at most in
            // the first case. The average is taken as 0.6 of that, 2.28 dB. Gain within the
            // headroom gives 0 and not a negative amount.
            const float over = std::max(c.gain - (-1.0f - c.tp), 0.0f);
            EXPECT_FLOAT_EQ(r.limitMax, over);
            EXPECT_FLOAT_EQ(r.limitAvg, 0.6f * over);
            // The flag tells an estimate from a rendered result, and the loudness text adds its
            // note about estimated values accordingly.
            EXPECT_FALSE(r.measured);
            EXPECT_FALSE(r.overAllowance);
            EXPECT_FALSE(r.heldBack);
            EXPECT_EQ(r.targetLufs, -9.0f);
        }
    }
    const auto r = lt::solveGain(p, nullptr, s, true, -14.0f, -3.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.limitMax, 3.8f);
    EXPECT_FLOAT_EQ(r.limitAvg, 2.28f);
}

//==============================================================================
TEST(Texts, SignedDbAndLimiterLine)
{
    // Values that round to zero lose their sign, so -0.04 reads "0.0 dB" and never "-0.0 dB".
    // Other positive values get a plus sign.
    const std::pair<float, const char*> dbCases[] = { { 6.3f, "+6.3 dB" }, { -0.04f, "0.0 dB" }, { 0.04f, "0.0 dB" },
                                                     { -2.0f, "-2.0 dB" }, { 0.05f, "+0.1 dB" }, { 24.0f, "+24.0 dB" },
                                                     { -12.0f, "-12.0 dB" } };
    for (const auto& [v, text] : dbCases)
        EXPECT_EQ(lt::dbs(v), text) << v;
    // fmt1 shares the rounding and the handling of zero but adds neither unit nor plus sign.
    EXPECT_EQ(lt::fmt1(-0.04f), "0.0");
    EXPECT_EQ(lt::fmt1(-9.0f), "-9.0");
    EXPECT_EQ(lt::fmt1(12.34f), "12.3");

    lt::LiP li;
    li.rel = 168.0f;
    li.adapt = 80.0f;
    li.look = 3.0f;
    li.link = 100.0f;
    EXPECT_EQ(lt::limiterLine(li), "release 168 ms, adaptive 80 %, look-ahead 3.0 ms");
    // Link is named only when it rounds to less than 100: 99.4 prints as 99 %, while 99.5 rounds
    // to 100 and is left out.
    li.link = 99.4f;
    EXPECT_EQ(lt::limiterLine(li), "release 168 ms, adaptive 80 %, look-ahead 3.0 ms, link 99 %");
    li.link = 99.5f;
    EXPECT_EQ(lt::limiterLine(li), "release 168 ms, adaptive 80 %, look-ahead 3.0 ms");
    li.rel = 82.5f; // halves go to the even neighbour
    li.adapt = 63.5f;
    li.link = 85.0f;
    // 1.25 is exact in binary, so it is a true half and prints as 1.2. Halved gains are rounded
    // the other way, to 1.3, before they reach any text.
    li.look = 1.25f;
    EXPECT_EQ(lt::limiterLine(li), "release 82 ms, adaptive 64 %, look-ahead 1.2 ms, link 85 %");
}

// One expected pair of sentences: why explains the target, did tells what the limiter was given
// and where that led. The name only labels failures.
struct LoudCase
{
    const char* name;
    int genre;
    bool genreTarget;
    lt::GainResult result;
    const char* why;
    const char* did;
};

// Builds a result directly, without running the solver, so the texts can be tested against chosen
// numbers. The target is fixed at -9, and the stop fields keep their defaults unless held() fills
// them.
lt::GainResult gainResult(float gain, float landed, bool measured, bool held, float avg, float max, float atTarget)
{
    lt::GainResult r;
    r.gain = gain;
    r.landedLufs = landed;
    r.measured = measured;
    r.heldBack = held;
    r.limitAvg = avg;
    r.limitMax = max;
    r.limitAtTarget = atTarget;
    r.targetLufs = -9.0f;
    return r;
}

// Adds the measure that stopped the search, its value and its limit. It works on its own copy, and
// the result passed in needs heldBack set for these to show in the text.
lt::GainResult held(lt::GainResult r, lt::HoldStop by, float value, float bound)
{
    r.stopBy = by;
    r.stopValue = value;
    r.stopBound = bound;
    return r;
}

TEST(Texts, LoudnessFindingSentences)
{
    // The wording depends on the result. A held result names the stop and the distance to the
    // target, -9 - (-10.5) = 1.5 LU. A negative gain says the mix is already louder, unless it
    // rounds to zero as -0.04 does. At +24 dB the end stop is named from 0.5 LU under the target:
    // landing at -9.5 names it, at -9.45 does not.
    const LoudCase cases[] = {
        { "ceiling", 1, false, gainResult(6.25f, -9.02f, true, false, 1.44f, 4.06f, 1.44f),
          "Target -9.0 LUFS; released Deep House: typical -13.7 to -11.4 LUFS.",
          "GAIN +6.2 dB into a -1.0 dBTP ceiling: 1.4 dB average limiting on the loud parts, 4.1 dB at most" },
        { "held by the average", 0, false, held(gainResult(4.0f, -10.5f, true, true, 2.0f, 5.0f, 3.26f), lt::HoldStop::average, 3.26f, 2.0f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "Landed at -10.5 LUFS, 1.5 LU under the target: going further would take 3.3 dB of average limiting on "
          "the loud parts, over the 2.0 dB the style allows. GAIN +4.0 dB" },
        { "held by the loudest moments", 0, false, held(gainResult(4.0f, -10.5f, true, true, 1.6f, 9.0f, 0.0f), lt::HoldStop::loudest, 6.04f, 5.0f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "Landed at -10.5 LUFS, 1.5 LU under the target: going further would take 6.0 dB of limiting on the "
          "most limited 5 % of the loud parts, over the 5.0 dB the style allows. GAIN +4.0 dB" },
        { "held by the peaks", 0, false, held(gainResult(4.0f, -10.5f, true, true, 1.6f, 4.0f, 0.0f), lt::HoldStop::peaks, 4.71f, 5.5f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "Landed at -10.5 LUFS, 1.5 LU under the target: going further would squeeze the peaks to 4.7 dB over the "
          "short-term loudness, under the 5.5 dB the style keeps. GAIN +4.0 dB" },
        { "held, measure unknown", 0, false, gainResult(4.0f, -10.5f, true, true, 2.0f, 5.0f, 3.26f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "Landed at -10.5 LUFS, 1.5 LU under the target: going further would take more limiting than the style "
          "allows. GAIN +4.0 dB" },
        { "louder", 8, false, gainResult(-3.0f, -9.0f, true, false, 0.0f, 0.0f, 0.0f),
          "Target -9.0 LUFS; released Breaks / Electro: typical -10.4 to -8.3 LUFS.",
          "The mix is already louder than the target: GAIN -3.0 dB; the limiter only holds the ceiling" },
        { "louder, still limiting", 8, false, gainResult(-3.0f, -9.0f, true, false, 1.02f, 5.6f, 0.0f),
          "Target -9.0 LUFS; released Breaks / Electro: typical -10.4 to -8.3 LUFS.",
          "The mix is already louder than the target: GAIN -3.0 dB; the limiter still takes 1.0 dB on average on "
          "the loud parts, 5.6 dB at most, to hold the -1.0 dBTP ceiling" },
        { "nearly zero", 2, false, gainResult(-0.04f, -9.0f, true, false, 0.0f, 0.0f, 0.0f),
          "Target -9.0 LUFS; the Techno estimate: typical -8.5 to -6.5 LUFS.",
          "GAIN 0.0 dB into a -1.0 dBTP ceiling: 0.0 dB average limiting on the loud parts, 0.0 dB at most" },
        { "end stop, far under", 0, false, gainResult(24.0f, -39.04f, true, false, 0.0f, 0.0f, 0.0f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "Landed at -39.0 LUFS, 30.0 LU under the target: GAIN is at its end stop. GAIN +24.0 dB" },
        { "end stop, 0.5 LU under", 0, false, gainResult(24.0f, -9.5f, true, false, 0.3f, 1.0f, 0.0f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "Landed at -9.5 LUFS, 0.5 LU under the target: GAIN is at its end stop. GAIN +24.0 dB" },
        { "end stop, close enough", 0, false, gainResult(24.0f, -9.45f, true, false, 0.3f, 1.0f, 0.0f),
          "Target -9.0 LUFS; the House estimate: typical -9.0 to -7.0 LUFS.",
          "GAIN +24.0 dB into a -1.0 dBTP ceiling: 0.3 dB average limiting on the loud parts, 1.0 dB at most" },
        // The genre's level under the median of its table (Dub Techno's -11.79
        // LUFS, House's -8.0), as far as it is; at the median, no distance.
        { "estimate", 3, true, gainResult(5.8f, -9.0f, false, false, 2.28f, 3.8f, 0.0f),
          "Target -13.0 LUFS, the Dub Techno level (released Dub Techno: typical -13.4 to -10.2 LUFS). It sits 1.2 LU "
          "under the median so the ceiling can stay at -1.0 dBTP (released tracks get the rest by peaking over "
          "0 dBTP).",
          "GAIN +5.8 dB into a -1.0 dBTP ceiling: 2.3 dB average limiting on the loud parts, 3.8 dB at most "
          "(estimated from the saved analysis: listen again for exact values)" },
        { "half an LU under the median", 0, true, gainResult(2.0f, -8.5f, true, false, 0.5f, 2.0f, 0.0f),
          "Target -8.5 LUFS, the House level (the House estimate: typical -9.0 to -7.0 LUFS). It sits 0.5 LU under the "
          "median so the ceiling can stay at -1.0 dBTP (released tracks get the rest by peaking over 0 dBTP).",
          "GAIN +2.0 dB into a -1.0 dBTP ceiling: 0.5 dB average limiting on the loud parts, 2.0 dB at most" },
        { "at the median", 5, true, gainResult(2.0f, -10.0f, true, false, 0.5f, 2.0f, 0.0f),
          "Target -10.0 LUFS, the Electronica level (the Electronica estimate: typical -11.5 to -8.5 LUFS).",
          "GAIN +2.0 dB into a -1.0 dBTP ceiling: 0.5 dB average limiting on the loud parts, 2.0 dB at most" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::SolveSettings s;
        s.genre = c.genre;
        s.genreTarget = c.genreTarget;
        // Takes the target from the standards table, so changing a genre's level there changes the
        // expected sentences too.
        if (c.genreTarget)
            s.targetLufs = lt::kStandards[c.genre].targetLufs;
        lt::LiP li; // ceiling -1
        // -14.5 is the loudness of the mix before the gain. It ends up in both measured and
        // before, as the checks below confirm.
        const auto f = lt::loudnessFinding(li, c.result, s, -14.5f);
        EXPECT_EQ(f.why, c.why);
        EXPECT_EQ(f.did, c.did);
        EXPECT_EQ(f.kind, lt::Kind::loudness);
        EXPECT_EQ(f.mod, 7);
        EXPECT_EQ(f.slot, 0);
        EXPECT_EQ(f.title, "Loudness");
        EXPECT_EQ(f.unit, "LUFS");
        EXPECT_EQ(f.params, juce::StringArray("li_gain"));
        EXPECT_EQ(f.measured, -14.5f);
        EXPECT_EQ(f.before, -14.5f);
        EXPECT_TRUE(f.hasBefore);
        EXPECT_EQ(f.applied, c.result.gain);
        // after is filled in for an estimate too, while hasAfter follows measured. A reader has to
        // check the flag before treating the figure as heard.
        EXPECT_EQ(f.after, c.result.landedLufs);
        EXPECT_EQ(f.hasAfter, c.result.measured);
        // Held short: by HOLD QUALITY, or by the GAIN at its end stop.
        const bool held = c.result.heldBack || juce::String(c.did).contains("end stop");
        EXPECT_EQ(f.capped, held);
        // The distance still missing to the target: 1.5 for a result landed at -10.5. It stays 0
        // when nothing held the gain back, even if the landing is slightly off, as at -9.02.
        EXPECT_FLOAT_EQ(f.remaining, held ? -9.0f - c.result.landedLufs : 0.0f);
        EXPECT_EQ(f.amount, 1.0f);
    }

    lt::SolveSettings s;
    s.genre = 4;
    // A level of -95 counts as no measurement, so hasBefore stays false. The typical range is
    // filled in regardless, since it comes from the genre.
    const auto f = lt::loudnessFinding({}, gainResult(0, -9, true, false, 0, 0, 0), s, -95.0f);
    EXPECT_FALSE(f.hasBefore);
    EXPECT_FLOAT_EQ(f.rangeLo, -13.57f);
    EXPECT_FLOAT_EQ(f.rangeHi, -10.54f);
}

// loudnessNotes may run again on the same list, so it must first remove what it wrote before.
// Otherwise each run would add another pair of lines.
TEST(Texts, LoudnessNotesReplaceTheirOwnLines)
{
    lt::SolveSettings s;
    s.genre = 1;
    lt::LiP li;
    li.rel = 210.0f;
    li.adapt = 85.0f;
    li.look = 4.0f;
    li.link = 85.0f;
    const auto r = gainResult(6.25f, -9.02f, true, false, 1.44f, 4.06f, 1.44f);

    // The true flag marks a line as belonging to loudness, and that is what gets it removed. The
    // old line has module -1, so the module number cannot be the criterion.
    std::vector<lt::Note> notes = { { 1, "EQ line", false }, { -1, "Old loudness line", true }, { 5, "Width", false } };
    lt::loudnessNotes(notes, li, r, s, -14.5f);
    // A second run with the same inputs has to leave the list exactly as it was.
    const auto once = notes;
    lt::loudnessNotes(notes, li, r, s, -14.5f);
    EXPECT_EQ(notes, once);

    // Two foreign notes keep their order at the front and two loudness lines follow. The first of
    // these joins the finding's did and why, and the second is the limiter line with a capital
    // letter.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].text, "EQ line");
    EXPECT_EQ(notes[1].text, "Width");
    EXPECT_EQ(notes[2], (lt::Note { 7,
                                    "Loudness: GAIN +6.2 dB into a -1.0 dBTP ceiling: 1.4 dB average limiting on the "
                                    "loud parts, 4.1 dB at most. Target -9.0 LUFS; released Deep House: typical -13.7 "
                                    "to -11.4 LUFS.",
                                    true }));
    EXPECT_EQ(notes[3], (lt::Note { 7, "Release 210 ms, adaptive 85 %, look-ahead 4.0 ms, link 85 %, 8x true-peak detection.", true }));
}

// The warnings come after the two fixed loudness lines, in the order heavy, quiet, vinyl.
TEST(Texts, LoudnessWarnings)
{
    const char* heavy = "That is heavy limiting for this mix (3.1 dB average): it will sound denser and lose punch. "
                        "HOLD QUALITY would stop at what the mix can carry.";
    const char* quiet = "Even +24 dB of gain does not reach the target: the input is very quiet. Raise INPUT, or the "
                        "level going into this plugin.";
    const char* vinyl = "Vinyl: many cutting engineers prefer a master with no limiting and some headroom. Ask yours, "
                        "and if so switch the LIMITER off and use GAIN for level only.";
    struct Case
    {
        bool hold;
        int style;
        unsigned recipes;
        bool vinylTarget;
        float gain, avg;
        std::vector<const char*> extra;
    };
    // The heavy note needs HOLD QUALITY off and an average above the allowance: 3.1 exceeds 3.5 x
    // 0.75 = 2.625 but not 3.5. The quiet note appears at 23.9 dB and not at 23.8. The vinyl note
    // follows from the recipe bit 0x80 or from the vinyl target.
    const Case cases[] = {
        { true, 0, 0, false, 6.0f, 3.1f, {} },                 // HOLD QUALITY: never the heavy note
        { false, 0, 0, false, 6.0f, 3.1f, { heavy } },         // Clean allows 2 dB
        { false, 3, 0, false, 6.0f, 3.1f, {} },                // Dense allows 3.5 dB
        { false, 3, 0x20, false, 6.0f, 3.1f, { heavy } },      // 3.5 x 0.75
        { true, 0, 0, false, 23.9f, 0.5f, { quiet } },
        { true, 0, 0, false, 23.8f, 0.5f, {} },
        { true, 0, 0x80, false, 2.0f, 0.0f, { vinyl } },
        { false, 0, 0, true, 24.0f, 3.1f, { heavy, quiet, vinyl } },
    };
    for (const auto& c : cases)
    {
        lt::SolveSettings s;
        s.holdQuality = c.hold;
        s.style = c.style;
        s.recipes = c.recipes;
        s.vinylTarget = c.vinylTarget;
        std::vector<lt::Note> notes;
        lt::loudnessNotes(notes, {}, gainResult(c.gain, -9.0f, true, false, c.avg, 4.0f, c.avg), s, -12.0f);
        // Must hold before the loop, which reads past the two fixed lines at index 2 + i.
        ASSERT_EQ(notes.size(), 2 + c.extra.size());
        for (size_t i = 0; i < c.extra.size(); ++i)
        {
            EXPECT_EQ(notes[2 + i].text, c.extra[i]);
            EXPECT_TRUE(notes[2 + i].loud);
            // Compares pointers, which works because the table stores the very pointer named
            // vinyl. That note belongs to no module and has -1, the other two belong to the
            // limiter, module 7.
            EXPECT_EQ(notes[2 + i].mod, c.extra[i] == vinyl ? -1 : 7);
        }
    }
}

//==============================================================================
TEST(GenericPlan, GainFromThePlayingLevel)
{
    struct Case
    {
        float target, playing, current;
        float gain;
        const char* did;
    };
    // For -9 and -40 the difference is 31, cut to 24. A playing level of -60 or -100 counts as
    // nothing playing: the current gain then stays as it is, and 3.3 is not rounded to a half
    // step.
    const Case cases[] = {
        { -9, -20, 0, 11.0f, "GAIN +11.0 dB, set roughly from the level playing now (-20.0 LUFS). LISTEN measures it properly" },
        { -9, -40, 0, 24.0f, "GAIN +24.0 dB, set roughly from the level playing now (-40.0 LUFS). LISTEN measures it properly" },
        { -20, -5, 0, -12.0f, "GAIN -12.0 dB, set roughly from the level playing now (-5.0 LUFS). LISTEN measures it properly" },
        { -9.7f, -20, 0, 10.5f, nullptr }, // 10.3 dB rounds to 10.5
        { -9, -17.25f, 0, 8.5f, nullptr }, // 8.25 rounds half away to 8.5
        { -9, -60, 3.3f, 3.3f, "GAIN +3.3 dB: nothing measured yet. Drop the exported mix on the screen, or press LISTEN and play the track" },
        { -9, -100, -2.0f, -2.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        lt::SolveSettings s;
        s.targetLufs = c.target;
        s.playingLufs = c.playing;
        s.gain = c.current;
        const auto plan = lt::genericPlan(s);
        SCOPED_TRACE(c.playing);
        EXPECT_FLOAT_EQ(plan.params.li.gain, c.gain);
        ASSERT_EQ(plan.findings.size(), 1u);
        const auto& f = plan.findings[0];
        EXPECT_EQ(f.kind, lt::Kind::loudness);
        EXPECT_FLOAT_EQ(f.applied, c.gain);
        // The gain is only a guess from the meter, so the finding must not claim a result.
        EXPECT_FALSE(f.hasAfter);
        // A null text marks the cases that are about the number alone.
        if (c.did != nullptr)
        {
            EXPECT_EQ(f.did, c.did);
        }
    }
}

// The generic plan decides nothing about the sound beyond the limiter. What the user has set on
// the sculptor is carried over.
TEST(GenericPlan, OnlyTheLimiterAndTheNotes)
{
    lt::SolveSettings s;
    s.genre = 6;
    s.targetLufs = -10.0f;
    s.ceiling = -0.5f;
    s.playingLufs = -18.0f;
    s.sculptorOn = true;
    s.sculptor.amount = 77.0f;
    // The tail ends up in params.scCurve, apart from the sculptor's own values in params.sc. Both
    // are checked, since either could be forgotten when copying.
    s.sculptorTail.hasGenre = true;
    s.sculptorTail.genre[4] = 2.5f;

    auto plan = lt::genericPlan(s);
    // Module 7 is the limiter. Module 2 is on here only because the settings have the sculptor
    // switched on.
    for (int m = 0; m < lt::kNumModules; ++m)
        EXPECT_EQ(plan.params.on[m], m == 7 || m == 2) << m;
    EXPECT_EQ(plan.params.sc.amount, 77.0f);
    EXPECT_EQ(plan.params.scCurve.genre[4], 2.5f);
    // The same 168 ms that limiterCharacter gives for IDM with the Clean style.
    EXPECT_EQ(plan.params.li.rel, 168.0f);
    EXPECT_EQ(plan.params.li.ceil, -0.5f);
    EXPECT_EQ(plan.params.eq.bf[1], 1200.0f);
    EXPECT_FALSE(plan.listened);
    EXPECT_EQ(plan.targetLine, "Limiter only, not listened yet");
    // No landing is known yet, which is written with the same -100 as an unknown level in the
    // settings.
    EXPECT_EQ(plan.landedLufs, -100.0f);
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_EQ(plan.notes[0], (lt::Note { -1,
                                         "Target -10.0 LUFS, ceiling -0.5 dBTP. Drop the exported mix on the screen, "
                                         "or press LISTEN and play the track from the start.",
                                         false }));
    const char* off = "Off: nothing has been measured yet, so nothing is decided. Open the mix and every module is "
                      "chosen for it.";
    for (int m = 0; m < lt::kNumModules; ++m)
        EXPECT_EQ(plan.moduleWhy[static_cast<size_t>(m)],
                  m == 7 ? "On: only the limiter runs until a mix has been heard, at a gain set roughly from what is "
                           "playing."
                         : off);

    // With recipes chosen a second note appears, saying that they wait for LISTEN. Without any,
    // the plan above has just the one note.
    s.recipes = 0x18;
    plan = lt::genericPlan(s);
    ASSERT_EQ(plan.notes.size(), 2u);
    EXPECT_EQ(plan.notes[1].text, "Recipes (more punch, warmth) take effect when LISTEN builds the master.");
    EXPECT_EQ(plan.findings[0].why, "Target -10.0 LUFS; the IDM estimate: typical -12.0 to -9.0 LUFS.");
}

//==============================================================================
TEST(References, MeanHonoursTrust)
{
    // Value i is base + i and region i is base x 10 + i, so a mean reveals which references went
    // into it and which index was read.
    const auto ref = [](bool lossy, bool trusted, float base) {
        lt::Reference r;
        r.lossy = lossy;
        r.levelTrusted = trusted;
        for (int i = 0; i < lt::Reference::kNumValues; ++i)
            r.values[i] = base + static_cast<float>(i);
        for (int i = 0; i < 6; ++i)
            r.region[i] = base * 10.0f + static_cast<float>(i);
        return r;
    };
    // A: a lossless release; B: a lossy file at release level; C: a stream.
    const std::vector<lt::Reference> refs = { ref(false, true, 1.0f), ref(true, true, 2.0f), ref(true, false, 4.0f) };

    struct Case
    {
        const char* name;
        bool found;
        float mean;
    };
    // lufsI averages A and B: (1 + 2) / 2 = 1.5. truePeak uses A alone, 1 + 2 = 3, as do plr,
    // crest and psrMin, because lossy coding alters peaks. lra uses all three: 7 / 3 + 6. Region
    // names take their number from the end and hold it to 5, so region9 reads region 5.
    const Case cases[] = {
        { "lufsI", true, 1.5f },       { "lufsSMax", true, 2.5f },   { "truePeak", true, 3.0f },
        { "rms", true, 4.5f },         { "plr", true, 5.0f },        { "crest", true, 6.0f },
        { "lra", true, 6.0f + 7.0f / 3.0f }, { "psrMin", true, 8.0f },  { "monoLoss", true, 8.0f + 7.0f / 3.0f },
        { "corrMin", true, 9.0f + 7.0f / 3.0f }, { "bassSide", true, 10.0f + 7.0f / 3.0f },
        { "region", true, 70.0f / 3.0f },        { "region3", true, 70.0f / 3.0f + 3.0f },
        { "region9", true, 70.0f / 3.0f + 5.0f }, { "regionX2", true, 70.0f / 3.0f + 2.0f },
        { "LUFSI", false, 0.0f },      { "lufsi", false, 0.0f },     { "kickHz", false, 0.0f },
        { "", false, 0.0f },
    };
    for (const auto& c : cases)
    {
        // A value no mean can produce here, to show that an unknown name leaves out untouched.
        float out = -123.0f;
        EXPECT_EQ(lt::referenceMean(refs, c.name, out), c.found) << c.name;
        EXPECT_FLOAT_EQ(out, c.found ? c.mean : -123.0f) << c.name;
    }

    float out = 7.0f;
    EXPECT_FALSE(lt::referenceMean({}, "lufsI", out));
    // Neither reference has a trusted level, so there is nothing to average. Being lossless does
    // not help the second one.
    EXPECT_FALSE(lt::referenceMean({ ref(true, false, 1.0f), ref(false, false, 1.0f) }, "lufsI", out));
    EXPECT_FALSE(lt::referenceMean(refs, nullptr, out));
    // All three refusals, an empty list, no trusted reference and a null name, must leave the
    // caller's value in place.
    EXPECT_EQ(out, 7.0f);
}

} // namespace

// Numbers that are not numbers, infinite or beyond a float read as the
// field's default, as the parameter readers do; and they are never written.
TEST(FindingTree, NonFiniteNumbersTakeTheirDefaults)
{
    using Field = float lt::Finding::*;
    // A pointer to member lets one loop test every numeric field by property name, each against
    // its own default. Only amount has a default other than 0.
    struct Num
    {
        const char* prop;
        Field field;
        float def;
    };
    const Num nums[] = { { "hz", &lt::Finding::hz, 0.0f },           { "hzHi", &lt::Finding::hzHi, 0.0f },
                         { "measured", &lt::Finding::measured, 0.0f }, { "rangeLo", &lt::Finding::rangeLo, 0.0f },
                         { "rangeHi", &lt::Finding::rangeHi, 0.0f },   { "applied", &lt::Finding::applied, 0.0f },
                         { "before", &lt::Finding::before, 0.0f },     { "after", &lt::Finding::after, 0.0f },
                         { "amount", &lt::Finding::amount, 1.0f },     { "remaining", &lt::Finding::remaining, 0.0f } };
    const double inf = std::numeric_limits<double>::infinity();
    // 1.0e300 is a finite double but too large for a float, so a check made before the conversion
    // would miss it. The texts cover what a project file can hold, and "1e999" is too large even
    // for a double.
    const juce::var bad[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0e300, "nan", "inf", "-inf",
                              "1e999", "-1e400" };
    for (const auto& n : nums)
        for (const auto& v : bad)
        {
            juce::ValueTree t("FINDING");
            // A good neighbour value that one bad property must not affect. It is written first,
            // so that the case testing measured itself overwrites it with the bad value.
            t.setProperty("measured", 2.5, nullptr);
            t.setProperty(n.prop, v, nullptr);
            const auto f = lt::Finding::fromTree(t);
            EXPECT_EQ(f.*(n.field), n.def) << n.prop << " = " << v.toString();
            EXPECT_TRUE(std::isfinite(f.*(n.field))) << n.prop;
            // Compared as std::string, because comparing two const char pointers would compare
            // addresses and not the names.
            if (std::string(n.prop) != "measured")
            {
                EXPECT_EQ(f.measured, 2.5f) << n.prop;
            }
        }

    // A finding holding such numbers saves them as its defaults.
    lt::Finding f;
    for (const auto& n : nums)
        f.*(n.field) = std::numeric_limits<float>::quiet_NaN();
    // Comes after the loop so that one field holds infinity and the rest hold NaN, covering both
    // in a single save.
    f.hz = std::numeric_limits<float>::infinity();
    const auto text = f.toTree().toXmlString();
    // Searches the whole XML text, names included. A new property whose name contains "nan" or
    // "inf" would fail here without any bad number.
    EXPECT_FALSE(text.containsIgnoreCase("nan")) << text;
    EXPECT_FALSE(text.containsIgnoreCase("inf")) << text;
    // Reading the text back gives each field its own default, amount 1 and the others 0, so a bad
    // number is replaced and not merely blanked out.
    const auto back = lt::Finding::fromTree(juce::ValueTree::fromXml(text));
    for (const auto& n : nums)
        EXPECT_EQ(back.*(n.field), n.def) << n.prop;
}
