// Plan memory, findings and AMOUNT: the planned values, putting a finding
// back, the AMOUNT store, and the change tolerance.

#include "assistant/PlanMemory.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using lt::test::ParamSpy;

namespace
{

// Reads the parameter's current value in its own units (Hz, dB, choice index), not normalised. The
// id must exist, because the pointer that comes back is dereferenced unchecked.
float now(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// The mark defaults to set, so a test can see whether restoreFinding cleared it. The amount is
// left alone here, which is why the AMOUNT tests expect 1 for findings that were not touched.
lt::Finding finding(lt::Kind kind, int slot, juce::StringArray ids, bool handSet = true)
{
    lt::Finding f;
    f.kind = kind;
    f.slot = slot;
    f.params = std::move(ids);
    f.handSet = handSet;
    return f;
}

// Swaps in a whole new list under resultsLock. The index later passed to restoreFinding is a
// position in this list.
void setFindings(LumentraceProcessor& p, std::vector<lt::Finding> list)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    p.assistant.findings = std::move(list);
}

// Returns a snapshot, so the checks can read it without holding the lock. Call it again after a
// change, since an earlier copy doesn't follow the list.
std::vector<lt::Finding> findingsOf(const LumentraceProcessor& p)
{
    std::vector<lt::Finding> out;
    p.assistant.copyFindings(out);
    return out;
}

} // namespace

//==============================================================================
TEST(ChangeTolerance, OneRuleOverTheRowRange)
{
    struct Case
    {
        const char* id;
        float tol;
    };
    // 0.0001 x max(max - min, 1) of the parameter table's range.
    const Case cases[] = {
        { "sc_lo", 0.0001f * 19980.0f },  // 20 .. 20000 Hz
        { "li_ceil", 0.0006f },           // -6 .. 0 dBTP
        { "in", 0.0048f },                // -24 .. 24 dB
        { "sc_on", 0.0001f },             // a switch
        { "no_such_id", 0.0001f },
    };
    // Worked out, sc_lo spans 19980 and gets 1.998, while li_ceil spans 6 and gets 0.0006. A
    // switch spans 1, the floor of the rule, and an unknown id gets that same 0.0001.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_FLOAT_EQ(lt::changeTolerance(c.id), c.tol);
        const float t = lt::changeTolerance(c.id);
        // Comparing against 0 keeps the difference exactly t with no rounding, so this tests the
        // strict comparison itself. The 1.01 factor below steps clearly past the limit in both
        // directions.
        EXPECT_FALSE(lt::changedFrom(c.id, t, 0.0f)) << "exactly at the tolerance is no change";
        EXPECT_TRUE(lt::changedFrom(c.id, t * 1.01f, 0.0f));
        EXPECT_TRUE(lt::changedFrom(c.id, -t * 1.01f, 0.0f));
    }
}

//==============================================================================
TEST(PlanMemory, PlanValuesHoldEveryIdAndAreReplacedWhole)
{
    auto p = lt::test::makeProcessor();
    {
        // The inner block releases the lock before the parameters are set and storePlanValues
        // runs.
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_TRUE(p->assistant.planValues.empty());
    }
    lt::test::setParam(*p, "eq_b2_f", 3150.0f);
    lt::test::setParam(*p, "sa_type", 2.0f);
    lt::test::setParam(*p, "sc_on", 1.0f);
    p->assistant.storePlanValues();

    lt::ParamMap copy;
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        copy = p->assistant.planValues;
        // One foreign entry goes in and one real entry comes out, so the size stays 129. If the
        // next store merged, it would end with 130 entries. If it did nothing, the size would
        // still match, and only the two count checks at the end would catch it.
        p->assistant.planValues["stale_entry"] = 1.0f;
        p->assistant.planValues.erase("eq_b2_f");
    }
    ASSERT_EQ(copy.size(), 129u);
    for (const auto& spec : lt::kSpecs)
        EXPECT_EQ(copy.count(spec.id), 1u) << spec.id;
    // The frequency passes through the normalised range and back, so it gets a small tolerance.
    // The choice and the switch must come back exactly.
    EXPECT_NEAR(copy["eq_b2_f"], 3150.0f, 0.01f);
    EXPECT_EQ(copy["sa_type"], 2.0f); // a choice as its index
    EXPECT_EQ(copy["sc_on"], 1.0f);   // a switch as 0 or 1

    p->assistant.storePlanValues();
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(p->assistant.planValues.size(), 129u);
    EXPECT_EQ(p->assistant.planValues.count("stale_entry"), 0u);
    EXPECT_EQ(p->assistant.planValues.count("eq_b2_f"), 1u);
}

TEST(PlanMemory, RestoreFindingOutOfRangeChangesNothing)
{
    auto p = lt::test::makeProcessor();
    p->assistant.storePlanValues();
    // The gain moves away from its planned value, so an index accepted by mistake would have
    // something to write back and the spy would see it.
    lt::test::setParam(*p, "eq_b1_g", 4.0f);
    setFindings(*p, { finding(lt::Kind::mid, 0, { "eq_b1_g" }) });
    ParamSpy spy(*p);
    // The list holds one finding, so only index 0 is valid. These are one below, the first past
    // the end, and one well past it.
    for (int index : { -1, 1, 7 })
    {
        const int gen = p->assistant.changeGen.load();
        p->assistant.restoreFinding(index);
        EXPECT_EQ(p->assistant.changeGen.load(), gen) << index;
    }
    EXPECT_TRUE(spy.events.empty());
    EXPECT_TRUE(findingsOf(*p)[0].handSet);
    EXPECT_FLOAT_EQ(now(*p, "eq_b1_g"), 4.0f);
}

TEST(PlanMemory, RestoreFindingBeforeAnyPlanOnlyClearsTheMark)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "eq_b1_g", 4.0f);
    setFindings(*p, { finding(lt::Kind::mid, 0, { "eq_b1_g", "eq_b1_f" }) });
    ParamSpy spy(*p);
    // No plan was stored, so there are no values to write back. The call still clears the mark and
    // counts as one change, unlike an index out of range, which leaves changeGen as it was.
    const int gen = p->assistant.changeGen.load();
    p->assistant.restoreFinding(0);
    EXPECT_TRUE(spy.events.empty());
    EXPECT_FALSE(findingsOf(*p)[0].handSet);
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 1);
    EXPECT_FLOAT_EQ(now(*p, "eq_b1_g"), 4.0f);
}

// Only the finding's own parameters go back, each that moved in one gesture;
// one that still holds its planned value (within 1e-7 normalised) gets none.
TEST(PlanMemory, RestoreFindingWritesMovedParametersOnly)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "eq_b1_g", -2.5f);
    lt::test::setParam(*p, "eq_b1_f", 400.0f);
    lt::test::setParam(*p, "eq_b1_q", 1.4f);
    lt::test::setParam(*p, "st_wh", 110.0f);
    p->assistant.storePlanValues();
    // Read back from the parameter instead of reusing 400, so the later check compares with what
    // the plan really stored.
    const float plannedF = now(*p, "eq_b1_f");

    lt::test::setParam(*p, "eq_b1_g", 3.0f);  // moved by hand
    lt::test::setParam(*p, "eq_b1_f", 900.0f); // moved by hand
    lt::test::setParam(*p, "st_wh", 130.0f);   // another finding's parameter
    // A move far below 1e-7 of the normalised range: no gesture for it.
    auto* q = p->apvts.getParameter("eq_b1_q");
    q->setValueNotifyingHost(q->getValue() + 2e-8f);

    // The target sits at index 1, behind a finding with a moved parameter of its own, so restoring
    // the wrong entry would show. The unknown id must be skipped without stopping the rest.
    setFindings(*p, { finding(lt::Kind::stereobass, 0, { "st_wh" }),
                      finding(lt::Kind::mid, 0, { "eq_b1_g", "eq_b1_f", "eq_b1_q", "not_a_param" }) });
    // The spy starts after the hand moves, so it records only what restoreFinding does.
    ParamSpy spy(*p);
    const int gen = p->assistant.changeGen.load();
    p->assistant.restoreFinding(1);

    EXPECT_TRUE(spy.wellFormed());
    // Two of the four ids are written, in the order the finding lists them.
    EXPECT_EQ(spy.changedIds(), juce::StringArray({ "eq_b1_g", "eq_b1_f" }));
    EXPECT_EQ(spy.gestures(), 2);
    EXPECT_EQ(spy.heldLock.load(), 0);
    EXPECT_NEAR(now(*p, "eq_b1_g"), -2.5f, 1e-4f);
    EXPECT_NEAR(now(*p, "eq_b1_f"), plannedF, 0.01f);
    // This one keeps the hand-set 130 and does not return to the planned 110.
    EXPECT_NEAR(now(*p, "st_wh"), 130.0f, 1e-3f);
    const auto list = findingsOf(*p);
    EXPECT_TRUE(list[0].handSet);
    EXPECT_FALSE(list[1].handSet);
    // One restore raises the counter by one, although two parameters were written.
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 1);
}

//==============================================================================
TEST(Amount, StoresClampsAndMarksTheRightFindings)
{
    auto p = lt::test::makeProcessor();
    // Ring slot 2 appears twice, at indexes 0 and 3, to show that every finding of that slot is
    // marked. The findingAmount columns below follow this order.
    setFindings(*p, { finding(lt::Kind::ring, 2, {}), finding(lt::Kind::ring, 3, {}),
                      finding(lt::Kind::mid, 0, {}), finding(lt::Kind::ring, 2, {}),
                      finding(lt::Kind::loudness, 0, { "li_gain" }) });
    struct Case
    {
        lt::Kind kind;
        int slot;
        float amount;
        float ring[6];
        float mid;
        float findingAmount[5];
    };
    // The rows run in order on one processor, so each expects the results of those before it.
    // Amounts clamp to 0 to 1.5: 2.0 becomes 1.5 and -1.0 becomes 0. Slots clamp to 0 to 5, so -4
    // lands on band 0.
    const Case cases[] = {
        // Rings: one band, and only the findings of that slot.
        { lt::Kind::ring, 2, 2.0f, { 1, 1, 1.5f, 1, 1, 1 }, 1, { 1.5f, 1, 1, 1.5f, 1 } },
        // A band past the end is stored on band 5 and marks no finding.
        { lt::Kind::ring, 9, 0.5f, { 1, 1, 1.5f, 1, 1, 0.5f }, 1, { 1.5f, 1, 1, 1.5f, 1 } },
        { lt::Kind::ring, -4, -1.0f, { 0, 1, 1.5f, 1, 1, 0.5f }, 1, { 1.5f, 1, 1, 1.5f, 1 } },
        // Any other kind: every finding of that kind.
        { lt::Kind::mid, 0, 0.25f, { 0, 1, 1.5f, 1, 1, 0.5f }, 0.25f, { 1.5f, 1, 0.25f, 1.5f, 1 } },
    };
    int gen = p->assistant.changeGen.load();
    for (const auto& c : cases)
    {
        p->assistant.setAmount(c.kind, c.slot, c.amount);
        // Each accepted call counts once, even when its value was clamped or no finding matched.
        EXPECT_EQ(p->assistant.changeGen.load(), ++gen);
        EXPECT_NE(p->assistant.amountStamp, 0u);
        // Taken after setAmount returns and released at the end of each pass, so the test never
        // holds it during the next call.
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        for (int b = 0; b < 6; ++b)
            EXPECT_FLOAT_EQ(p->assistant.settings.ringAmounts[b], c.ring[b]) << "band " << b;
        EXPECT_FLOAT_EQ(p->assistant.settings.amounts[static_cast<int>(lt::Kind::mid)], c.mid);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(p->assistant.findings[k].amount, c.findingAmount[k]) << "finding " << k;
    }
}

TEST(Amount, LoudnessAndUnusableValuesChangeNothing)
{
    auto p = lt::test::makeProcessor();
    setFindings(*p, { finding(lt::Kind::loudness, 0, { "li_gain" }) });
    lt::SolveSettings before;
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        before = p->assistant.settings;
    }
    const int gen = p->assistant.changeGen.load();
    // Three separate reasons to refuse: a kind that takes no amount, though 0.3 is in range; a
    // value that is not a number, though the kind is valid; and a kind made by a cast from 15.
    p->assistant.setAmount(lt::Kind::loudness, 0, 0.3f);
    p->assistant.setAmount(lt::Kind::mid, 0, std::numeric_limits<float>::quiet_NaN());
    p->assistant.setAmount(static_cast<lt::Kind>(15), 0, 0.5f);
    EXPECT_EQ(p->assistant.changeGen.load(), gen);
    // The stamp stays at its initial 0, whereas an accepted amount makes it nonzero.
    EXPECT_EQ(p->assistant.amountStamp, 0u);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    // Exact comparison fits here, because a refused call must not write at all.
    for (int k = 0; k < lt::kNumKinds; ++k)
        EXPECT_EQ(p->assistant.settings.amounts[k], before.amounts[k]);
    EXPECT_EQ(p->assistant.findings[0].amount, 1.0f);
}
