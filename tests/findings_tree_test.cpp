// The findings memory as stored in trees: what an empty memory writes, the
// lenient reader (lists, clamps, module numbering of older versions) and a
// whole round trip.

#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace lt::test;

// Saving to text and parsing it back leaves the properties as strings, so the reader has to
// convert them as it would from a saved file, instead of getting the typed numbers a test has set.
juce::ValueTree throughXml(const juce::ValueTree& t)
{
    return juce::ValueTree::fromXml(t.toXmlString());
}

// Reads a group into a fresh processor (under its lock, as the callers do).
std::unique_ptr<LumentraceProcessor> readGroup(const juce::ValueTree& t, int version)
{
    auto p = makeProcessor();
    // The lock is declared after the processor, so on return it is released while the processor it
    // belongs to is still alive.
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    // The helper itself expects true from the reader, so a group that the reader reports as partly
    // left out can't go through it; the damaged landings below call findingsFromTree directly for
    // that reason.
    EXPECT_TRUE(p->assistant.findingsFromTree(t, version)) << "nothing left out";
    return p;
}

// The title is built from the module number (4 gives "f4", -1 gives "f-1"), so findings made with
// different numbers also differ in their text.
lt::Finding findingWithMod(int mod)
{
    lt::Finding f;
    f.kind = lt::Kind::mid;
    f.mod = mod;
    f.title = "f" + juce::String(mod);
    return f;
}
} // namespace

TEST(FindingsTree, EmptyMemoryWritesOnlyTheAmountsHoldAndLoudness)
{
    auto p = makeProcessor();
    juce::ValueTree t("LUMENTRACE");
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.findingsToTree(t);
    }
    EXPECT_EQ(t.getNumChildren(), 0);
    // The count must hold before the names are asked for by position; the order of the four is
    // part of what is checked.
    ASSERT_EQ(t.getNumProperties(), 4);
    EXPECT_EQ(t.getPropertyName(0).toString(), "amounts");
    EXPECT_EQ(t.getPropertyName(1).toString(), "amountsRes");
    EXPECT_EQ(t.getPropertyName(2).toString(), "hold");
    EXPECT_EQ(t.getPropertyName(3).toString(), "planInLufs");
    // Fourteen pieces with a comma and one without make 15 values at three decimals, with no comma
    // at the end.
    EXPECT_EQ(t["amounts"].toString(), juce::String::repeatedString("1.000,", 14) + "1.000");
    EXPECT_EQ(t["amountsRes"].toString(), "1.000,1.000,1.000,1.000,1.000,1.000");
    // The level of an empty memory is written out as -100, the same value that a group without
    // this key reads as.
    EXPECT_EQ(static_cast<double>(t["planInLufs"]), -100.0);
}

TEST(FindingsTree, AmountListsAreReadWholeOrNotAtAll)
{
    struct Case
    {
        const char* what;
        // Void and "" are separate cases: void leaves the property off the tree, "" stores it with
        // no text. Both must give the defaults of 1.
        juce::var amounts; // void: absent
        float first, second, last;
    };
    // 2 + 12 + 1 pieces make the required 15. 2.5 is cut to 1.5, -0.3 is raised to 0, and 0.25
    // lies in range and stays.
    const juce::String fifteen = "2.5,-0.3," + juce::String::repeatedString("0.700,", 12) + "0.25";
    // Fourteen and sixteen pieces are refused as a whole, so no 0.5 may show up in the result. The
    // last case has the right count and is therefore taken piece by piece: "x" and "nan" become 0,
    // while 1e38 is a number and is only clamped to 1.5.
    const Case cases[] = {
        { "absent", juce::var(), 1.0f, 1.0f, 1.0f },
        { "empty", "", 1.0f, 1.0f, 1.0f },
        { "14 pieces", juce::String::repeatedString("0.5,", 13) + "0.5", 1.0f, 1.0f, 1.0f },
        { "16 pieces", juce::String::repeatedString("0.5,", 15) + "0.5", 1.0f, 1.0f, 1.0f },
        { "15 pieces clamped", fifteen, 1.5f, 0.0f, 0.25f },
        { "no numbers", "x,nan," + juce::String::repeatedString("inf,", 12) + "1e38", 0.0f, 0.0f, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::ValueTree t("SNAP");
        if (!c.amounts.isVoid())
            t.setProperty("amounts", c.amounts, nullptr);
        // Set in every case, so the two lists are shown to be judged apart: with 15 good amounts
        // the first list is taken while this short one still falls back to 1.
        t.setProperty("amountsRes", "0.1,0.2,0.3", nullptr);
        auto p = readGroup(throughXml(t), 3);
        EXPECT_EQ(p->assistant.settings.amounts[0], c.first);
        EXPECT_EQ(p->assistant.settings.amounts[1], c.second);
        EXPECT_EQ(p->assistant.settings.amounts[14], c.last);
        for (float a : p->assistant.settings.ringAmounts)
            EXPECT_EQ(a, 1.0f) << "a list of 3 where 6 are stored";
    }
}

TEST(FindingsTree, ModulesAreRenumberedByTheWritersVersion)
{
    struct Case
    {
        int version, stored, expected;
    };
    // Version 1 numbers move up by one at 0 and by two at 5 and 6; 7 would become 9, past the
    // highest number 8, and turns into -1. Version 2 keeps 0 and 1 and moves 2 to 3 and 7 to 8.
    // Version 3 is taken as stored. -1 must stay -1 in each version; a plain shift would turn it
    // into a real module.
    const Case cases[] = { { 1, 0, 1 }, { 1, 5, 7 }, { 1, 6, 8 }, { 1, 7, -1 }, { 1, -1, -1 }, { 2, 0, 0 },
                           { 2, 1, 1 }, { 2, 2, 3 }, { 2, 7, 8 }, { 2, -1, -1 }, { 3, 2, 2 },  { 3, 8, 8 },
                           { 3, -1, -1 } };
    for (const auto& c : cases)
    {
        juce::ValueTree t("SNAP");
        // The current writer stores the number as it is; only the version handed to the reader
        // makes it an old one.
        t.appendChild(findingWithMod(c.stored).toTree(), nullptr);
        auto p = readGroup(t, c.version);
        // A module number that no longer fits must not cost the finding itself: it stays in the
        // list with -1.
        ASSERT_EQ(p->assistant.findings.size(), 1u);
        EXPECT_EQ(p->assistant.findings[0].mod, c.expected) << "version " << c.version << ", stored " << c.stored;
    }
}

TEST(FindingsTree, ChildrenAreReadWithDefaultsAndClamps)
{
    juce::ValueTree t("SNAP");
    auto issue = [&t](std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        juce::ValueTree i("ISSUE");
        for (const auto& [k, v] : props)
            i.setProperty(k, v, nullptr);
        t.appendChild(i, nullptr);
    };
    issue({ { "id", 35 }, { "severity", 7 }, { "time", 12.5 } });
    issue({ { "title", "no id" }, { "severity", -3 }, { "hz", "nan" } });
    // 1e38 doesn't fit an int, and converting it directly is undefined in C++, so the expected 20
    // needs the clamp to come before the conversion. 1e300 is beyond the range of a float and must
    // still end up finite.
    issue({ { "id", "1e38" }, { "hzHi", 1e300 } });
    // Two notes share the key 114; the reader keeps one entry, and the later text replaces the
    // earlier.
    for (const char* text : { "first", "second" })
    {
        juce::ValueTree n("SELFNOTE");
        n.setProperty("key", 7 * 16 + 2, nullptr);
        n.setProperty("text", text, nullptr);
        t.appendChild(n, nullptr);
    }
    // Only the kind is given: the child's presence alone makes the fix valid, 14 is clamped to 11,
    // and the rest must take defaults, with row -1 for none given.
    juce::ValueTree fix("SCFIX");
    fix.setProperty("kind", 14, nullptr);
    t.appendChild(fix, nullptr);

    auto p = readGroup(throughXml(t), 3);
    ASSERT_EQ(p->assistant.issues.size(), 3u);
    EXPECT_EQ(static_cast<int>(p->assistant.issues[0].id), 20);
    EXPECT_EQ(p->assistant.issues[0].severity, 2);
    EXPECT_EQ(p->assistant.issues[0].time, 12.5f);
    EXPECT_EQ(static_cast<int>(p->assistant.issues[1].id), 0);
    EXPECT_EQ(p->assistant.issues[1].severity, 0);
    EXPECT_EQ(p->assistant.issues[1].time, -1.0f);
    EXPECT_EQ(p->assistant.issues[1].hz, 0.0f);
    EXPECT_EQ(p->assistant.issues[1].title, "no id");
    EXPECT_EQ(static_cast<int>(p->assistant.issues[2].id), 20);
    EXPECT_TRUE(std::isfinite(p->assistant.issues[2].hzHi));

    ASSERT_EQ(p->assistant.selfNotes.size(), 1u);
    EXPECT_EQ(p->assistant.selfNotes.at(7 * 16 + 2), "second");

    const auto& f = p->assistant.scFix;
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.kind, 11);
    EXPECT_EQ(f.row, -1);
    EXPECT_FALSE(f.autoSet);
    EXPECT_TRUE(f.title.isEmpty());
    EXPECT_EQ(f.sculptor, lt::ScP {});

    // The Sculptor values of a fix: choices to the nearest whole number, all within their rows.
    juce::ValueTree t2("SNAP");
    juce::ValueTree fix2("SCFIX");
    fix2.setProperty("row", 99, nullptr);
    // The tie tells the rounding rules apart: 2.5 must give 3, where cutting off the fraction or
    // rounding ties to even would give 2.
    fix2.setProperty("sc_focus", 2.5, nullptr);
    // Infinity counts as no number and gives the default of its row, whereas the huge but finite
    // 1e38 below is clamped to the maximum of its row.
    fix2.setProperty("sc_amount", std::numeric_limits<double>::infinity(), nullptr);
    fix2.setProperty("sc_max", 1e38, nullptr);
    fix2.setProperty("sc_mode", -4, nullptr);
    t2.appendChild(fix2, nullptr);
    auto q = readGroup(throughXml(t2), 3);
    EXPECT_EQ(q->assistant.scFix.row, 6);
    EXPECT_EQ(q->assistant.scFix.sculptor.focus, 3);
    EXPECT_EQ(q->assistant.scFix.sculptor.amount, lt::findSpec("sc_amount")->def);
    EXPECT_EQ(q->assistant.scFix.sculptor.max, lt::findSpec("sc_max")->max);
    EXPECT_EQ(q->assistant.scFix.sculptor.mode, 0);
}

TEST(FindingsTree, MissingKeysEmptyTheLinesAndTheFix)
{
    auto p = makeProcessor();
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    // The members are first set to values other than their defaults, so the test shows that the
    // reader resets them when the keys are missing, and does not merely leave them alone.
    for (auto& w : p->assistant.moduleWhy)
        w = "old";
    p->assistant.scFix.valid = true;
    p->assistant.scFix.kind = 4;
    p->assistant.selfNotes[3] = "old";
    p->assistant.settings.holdQuality = false;
    EXPECT_TRUE(p->assistant.findingsFromTree(juce::ValueTree("SNAP"), 3));
    for (const auto& w : p->assistant.moduleWhy)
        EXPECT_TRUE(w.isEmpty());
    EXPECT_FALSE(p->assistant.scFix.valid);
    // The kind goes back to 0 along with the valid flag, so nothing of the old fix lingers behind
    // it.
    EXPECT_EQ(p->assistant.scFix.kind, 0);
    EXPECT_TRUE(p->assistant.selfNotes.empty());
    EXPECT_TRUE(p->assistant.settings.holdQuality);
    EXPECT_EQ(p->assistant.planInLufs, -100.0f);
}

TEST(FindingsTree, VersionThreeRoundTripGivesBackEveryMember)
{
    auto p = makeProcessor();
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        lt::Finding f = findingWithMod(4);
        f.kind = lt::Kind::ring;
        f.slot = 2;
        f.hz = 1234.5f;
        // A third has no finite decimal form, and the findings are compared for equality below, so
        // three decimals as used for the amounts would not be enough here.
        f.measured = 1.0f / 3.0f;
        f.amount = 0.7f;
        f.handSet = true;
        f.params = { "rp_3_d", "rp_3_f" };
        p->assistant.findings = { f, findingWithMod(-1) };
        // The values climb from 0 to 1.4 and stay below the clamp at 1.5, so a difference after
        // reading can only come from the rounding in the text.
        for (int k = 0; k < lt::kNumKinds; ++k)
            p->assistant.settings.amounts[k] = 0.1f * static_cast<float>(k);
        p->assistant.settings.ringAmounts[5] = 1.25f;
        p->assistant.settings.holdQuality = false;
        p->assistant.planInLufs = -12.34f;
        p->assistant.moduleWhy[0] = "Repair: two rings";
        // The characters <, > , & and the quotes have a meaning in XML; the line comes back
        // unchanged only if they are escaped on writing and restored on reading.
        p->assistant.moduleWhy[8] = "Dither <16 bit> & \"shaped\"";
        // Given with 114 before 48, so the check of the child order below can tell ascending keys
        // from the order of entry.
        p->assistant.selfNotes = { { 7 * 16 + 2, "halved" }, { 3 * 16, "dropped" } };
        p->assistant.scFix = { true, true, 5, 3, "Harsh hits", lt::ScP {} };
        p->assistant.scFix.sculptor.focus = 2;
        p->assistant.scFix.sculptor.amount = 37.5f;
        p->assistant.scFix.sculptor.hi = 12000.0f;
        p->assistant.issues = { lt::Issue { static_cast<lt::IssueId>(3), 1, 80.0f, 160.0f, -1.0f, "Boomy", "6 dB", "Cut", false },
                      lt::Issue { static_cast<lt::IssueId>(20), 2, 0.0f, 0.0f, 95.25f, "Late", "", "", true } };
    }
    juce::ValueTree t("SNAP");
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.findingsToTree(t);
    }
    // Children come in groups: findings at 0 and 1, notes at 2 and 3, the fix at 4, issues from 5.
    // The fixed positions below rest on these counts.
    EXPECT_EQ(t.getChild(0).getType().toString(), "FINDING");
    EXPECT_EQ(t.getChild(2).getType().toString(), "SELFNOTE");
    EXPECT_EQ(static_cast<int>(t.getChild(2)["key"]), 3 * 16) << "ascending key order";
    EXPECT_EQ(t.getChild(4).getType().toString(), "SCFIX");
    EXPECT_EQ(t.getChild(5).getType().toString(), "ISSUE");
    const auto fixTree = t.getChild(4);
    // Four properties of the fix itself come first, then 14 Sculptor values, so index 4 is the
    // first of those; the on switch is not stored.
    EXPECT_EQ(fixTree.getNumProperties(), 4 + 14);
    EXPECT_EQ(fixTree.getPropertyName(4).toString(), "sc_mode");
    EXPECT_FALSE(fixTree.hasProperty("sc_on"));

    auto q = readGroup(throughXml(t), 3);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(q->assistant.findings, p->assistant.findings);
    // Amounts are written to three decimals, so half a thousandth is the largest rounding error;
    // 1.25 below fits exactly and is compared without tolerance.
    for (int k = 0; k < lt::kNumKinds; ++k)
        EXPECT_NEAR(q->assistant.settings.amounts[k], p->assistant.settings.amounts[k], 0.0005f) << k;
    EXPECT_EQ(q->assistant.settings.ringAmounts[5], 1.25f);
    EXPECT_FALSE(q->assistant.settings.holdQuality);
    EXPECT_EQ(q->assistant.planInLufs, -12.34f);
    for (int m = 0; m < lt::kNumModules; ++m)
        EXPECT_EQ(q->assistant.moduleWhy[m], p->assistant.moduleWhy[m]);
    EXPECT_EQ(q->assistant.selfNotes, p->assistant.selfNotes);
    EXPECT_TRUE(q->assistant.scFix.valid);
    EXPECT_TRUE(q->assistant.scFix.autoSet);
    EXPECT_EQ(q->assistant.scFix.kind, 5);
    EXPECT_EQ(q->assistant.scFix.row, 3);
    EXPECT_EQ(q->assistant.scFix.title, "Harsh hits");
    EXPECT_EQ(q->assistant.scFix.sculptor, p->assistant.scFix.sculptor);
    EXPECT_EQ(q->assistant.issues, p->assistant.issues);
}

// The landing in force travels with the findings: a whole list comes back as
// written (to three decimals); a group without one (written before it was
// kept) reads as no landing. A damaged one, or one with figures no landing
// has, reads as no landing too, and the reader says it left it out (its
// callers note it): it was read leniently, numbers that are no numbers as 0.
TEST(FindingsTree, LandingIsReadWholeOrNotAtAll)
{
    // Each figure has at most three decimals, so the text loses nothing and the landing can be
    // compared for equality.
    lt::Landing held;
    held.gain = 6.9f;
    held.landedLufs = -15.9f;
    held.targetLufs = -14.0f;
    held.heldBack = true;
    held.stopBy = lt::HoldStop::loudest;
    held.stopValue = 6.25f;
    held.stopBound = 5.0f;
    held.corrected = true;
    held.verified = true;
    {
        auto p = makeProcessor();
        juce::ValueTree t("SNAP");
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.landing = held;
            p->assistant.findingsToTree(t);
        }
        // Flags and the stop reason are written as numbers in the same list: held back is the
        // fourth piece, the reason (2 for loudest) the fifth, corrected and verified the last two.
        EXPECT_EQ(t["landing"].toString(), "6.900,-15.900,-14.000,1.000,2.000,6.250,5.000,1.000,1.000");
        auto q = readGroup(throughXml(t), 3);
        EXPECT_EQ(q->assistant.landing, held);
    }
    struct Case
    {
        const char* what;
        juce::var text; // void: absent
        bool kept;      // what the reader answers: nothing left out
    };
    // An empty text counts as no landing and is not reported. The last two cases have the right
    // nine pieces, counting the empty ones, so they must be refused for their content and not for
    // their length.
    const Case cases[] = {
        { "absent", juce::var(), true },
        { "empty", "", true },
        { "eight pieces", "6.9,-15.9,-14,1,2,6.25,5,1", false },
        { "ten pieces", "6.9,-15.9,-14,1,2,6.25,5,1,1,1", false },
        { "numbers that are no numbers", "nan,inf,x,1e38,-7,,,2,0.4", false },
        { "a flag that is neither 0 nor 1", "6.9,-15.9,-14,0.4,2,6.25,5,1,1", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::ValueTree t("SNAP");
        if (!c.text.isVoid())
            t.setProperty("landing", c.text, nullptr);
        auto p = makeProcessor();
        // Starting from a landing in force shows that the reader clears it in each case, also when
        // the key is absent.
        p->assistant.landing = held;
        EXPECT_EQ(p->assistant.findingsFromTree(throughXml(t), 3), c.kept);
        EXPECT_EQ(p->assistant.landing, lt::Landing {});
    }
}
