// Damaged and hostile host states and preset files: declared sizes that
// would allocate without bound, numbers that are no numbers, and values far
// outside their ranges. Every case leaves the plug-in usable.

#include "support/AllocCounter.h"
#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
using namespace lt::test;

// Every host parameter finite and inside its row.
void expectParametersSound(LumentraceProcessor& p, const char* what)
{
    for (const auto& row : lt::kSpecs)
    {
        const float v = p.apvts.getRawParameterValue(row.id)->load();
        EXPECT_TRUE(std::isfinite(v)) << what << ": " << row.id;
        EXPECT_GE(v, row.min) << what << ": " << row.id;
        EXPECT_LE(v, row.max) << what << ": " << row.id;
    }
}

// Each text tests a different way out of range. "1e38" still fits a float, whose largest value is
// about 3.4e38, so it stays finite and only a range check stops it. "1e400" is beyond even a
// double, which ends near 1.8e308, and "x" holds no digits.
const char* const kBadNumbers[] = { "nan", "inf", "-inf", "1e38", "-1e38", "1e400", "x" };
} // namespace

// The attribute carries a declared byte count, a dot and then the data, the form in which JUCE
// writes a memory block as text. Eight characters of data follow each count, so a reader that
// reserved memory by the count alone would show up as one huge allocation.
TEST(HostileState, DeclaredAnalysisSizesNeverSizeAnAllocation)
{
    auto fresh = makeProcessor();
    // The counts sit at the edges of integer types: 2147483647 is the largest 32-bit int, while
    // 4294967296 (2^32) and 1099511627776 (2^40) both become 0 when cut to 32 bits. -1 becomes a
    // huge size if it is read as unsigned.
    for (const char* count : { "-1", "0", "2147483647", "1099511627776", "4294967296", "6487", "6489" })
    {
        const auto state = editedState(*fresh,
                                       [count](juce::XmlElement& n)
                                       {
                                           n.removeAttribute("stateVersion");
                                           n.setAttribute("analysis", juce::String(count) + ".ABCDEFGH");
                                       });
        auto p = makeProcessor();
        // Reset after the processor is built, so that its construction does not count and the
        // figure read below covers the restore alone.
        resetLargestMalloc();
        restoreState(*p, state);
        // The state's own text is copied once (with a string's small header); nothing larger.
        // (The framework's memory blocks take their bytes from malloc directly.)
        EXPECT_LE(largestMallocOnThisThread(), state.getSize() + 64) << count;
        // The upper bound above would also hold if the counter saw nothing, so where malloc is
        // counted a lower bound shows that the restore was measured.
        if (countsMallocFamily())
        {
            EXPECT_GT(largestMallocOnThisThread(), 1000u) << "the copy of the text itself is seen";
        }
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_FALSE(p->assistant.analysisValid.load()) << count;
        // A declared size of 0 is the one case that must leave no note; every other count must be
        // reported in the first note.
        const bool declared = juce::String(count) != "0";
        EXPECT_EQ(!p->assistant.notes.empty() && p->assistant.notes.front().text.startsWith("This session was saved by an earlier"),
                  declared)
            << count;
    }
}

// The source processor is only saved from, so each round damages a clean copy of the same state.
// The restored values are checked first, then those of the recalled snapshot, and last the state
// saved after both.
TEST(HostileState, NumbersThatAreNoNumbersLeaveEveryParameterInRange)
{
    auto source = makeProcessor();
    // The snapshot, the two valid flags and the reference put the SNAPS, BASIS, SCFIX and
    // REFERENCE elements into the saved state. The edits below use those elements without a null
    // check.
    source->assistant.storeSnap(0);
    {
        const lt::ResultsLock::ScopedLockType lock(source->assistant.resultsLock);
        source->assistant.basis.valid = true;
        source->assistant.scFix.valid = true;
        source->assistant.references.resize(1);
    }
    for (const char* bad : kBadNumbers)
    {
        SCOPED_TRACE(bad);
        auto xml = stateXml(saveState(*source));
        for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
            param->setAttribute("value", bad);
        auto* node = xml->getChildByName("LUMENTRACE");
        // Fourteen copies with a comma and one without make 15 entries; the lists below are built
        // the same way, with 6, 14 and 31.
        node->setAttribute("amounts", juce::String::repeatedString(juce::String(bad) + ",", 14) + bad);
        node->setAttribute("amountsRes", juce::String::repeatedString(juce::String(bad) + ",", 5) + bad);
        node->setAttribute("heardSec", bad);
        node->setAttribute("planInLufs", bad);
        node->setAttribute("genre", bad);
        auto* ref = node->getChildByName("REFERENCE");
        ref->setAttribute("values", juce::String::repeatedString(juce::String(bad) + ",", 13) + bad);
        ref->setAttribute("ltas", juce::String::repeatedString(juce::String(bad) + ",", 30) + bad);
        ref->setAttribute("seconds", bad);
        auto* fix = node->getChildByName("SCFIX");
        for (const char* id : { "sc_amount", "sc_focus", "sc_lo", "row" })
            fix->setAttribute(id, bad);
        auto* snaps = node->getChildByName("SNAPS");
        auto* values = snaps->getChildByName("SNAP")->getChildByName("P");
        for (int i = 0; i < values->getNumAttributes(); ++i)
            values->setAttribute(values->getAttributeName(i), bad);
        auto* basis = snaps->getChildByName("BASIS");
        // Starts at 1, so the first attribute of the basis keeps its saved value.
        for (int i = 1; i < basis->getNumAttributes(); ++i)
            basis->setAttribute(basis->getAttributeName(i), bad);

        auto p = makeProcessor();
        restoreState(*p, blockOf(*xml));
        expectParametersSound(*p, "restored");
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            // A NaN fails here too, because every comparison with it is false.
            for (float a : p->assistant.settings.amounts)
                EXPECT_TRUE(a >= 0.0f && a <= lt::kAmountMax);
            for (float a : p->assistant.settings.ringAmounts)
                EXPECT_TRUE(a >= 0.0f && a <= lt::kAmountMax);
            EXPECT_TRUE(std::isfinite(p->assistant.heardSec.load()));
            EXPECT_TRUE(std::isfinite(p->assistant.planInLufs));
            EXPECT_TRUE(p->assistant.settings.genre >= 0 && p->assistant.settings.genre <= 8);
            // A text that is no number reads as 0; a number no track has
            // leaves the reference out, with a note.
            const bool noTrackHas = juce::String(bad).endsWith("e38");
            ASSERT_EQ(p->assistant.references.size(), noTrackHas ? 0u : 1u);
            for (const auto& r : p->assistant.references)
            {
                for (float v : r.values)
                    EXPECT_TRUE(std::isfinite(v));
                for (float v : r.ltas)
                    EXPECT_TRUE(std::isfinite(v));
                EXPECT_TRUE(std::isfinite(r.seconds));
            }
            // Parameter values no knob takes are said first; the records
            // left out are said after.
            const auto& notes = p->assistant.notes;
            ASSERT_FALSE(notes.empty());
            // Every value for a number that is none ("x" reads as 0, which
            // some knobs take).
            const juce::String all = juce::String(bad) == "x" ? juce::String() : juce::String(lt::kNumParams) + " ";
            EXPECT_TRUE(notes.front().text.startsWith("The saved state holds " + all)
                        && notes.front().text.contains(" values no knob can take"))
                << notes.front().text;
            // Compared both ways: the note must appear when the reference is dropped and must be
            // absent when it is kept.
            EXPECT_EQ(std::any_of(notes.begin(), notes.end(),
                                  [](const lt::Note& n) {
                                      return n.text.startsWith("Part of the saved state of this session was not "
                                                               "restored")
                                             && n.text.contains("a reference track with figures no track has");
                                  }),
                      noTrackHas);
            EXPECT_TRUE(p->assistant.scFix.row >= -1 && p->assistant.scFix.row <= 6);
            const auto& sc = p->assistant.scFix.sculptor;
            EXPECT_TRUE(std::isfinite(sc.amount) && std::isfinite(sc.lo));
            EXPECT_TRUE(sc.focus >= 0 && sc.focus <= static_cast<int>(lt::findSpec("sc_focus")->max));
            for (const auto& [id, v] : lt::captureParams(p->assistant.basis.params))
            {
                const auto* row = lt::findSpec(id.toRawUTF8());
                EXPECT_TRUE(std::isfinite(v) && v >= row->min && v <= row->max) << id;
            }
        }
        // The snapshot's values were damaged too, but they reach the parameters only through a
        // recall, so the ranges are checked again after it.
        p->assistant.recallSnap(0);
        expectParametersSound(*p, "recalled");

        // The state saved now restores to itself.
        const auto again = saveState(*p);
        // A new instance, so that nothing p already holds can make the two saves agree.
        auto q = makeProcessor();
        restoreState(*q, again);
        EXPECT_EQ(saveState(*q), again);
    }
}

TEST(HostileState, PresetFilesWithNoNumbersApplyWithinRange)
{
    // Declared before the processor, so it is destroyed after it. The preset saved below lands in
    // this folder, where its text is read back.
    TempPresetFolder temp;
    auto p = makeProcessor();
    ASSERT_TRUE(p->assistant.savePreset("Base"));
    const auto text = temp.folder.getChildFile("Base.lumentrace").loadFileAsString();
    for (const char* bad : kBadNumbers)
    {
        // Parsed anew from the intact text each round, so damage does not add up. The processor is
        // shared by all rounds, and each one replaces the same "Bad" file.
        auto xml = juce::parseXML(text);
        auto* values = xml->getChildByName("SNAP")->getChildByName("P");
        for (int i = 0; i < values->getNumAttributes(); ++i)
            values->setAttribute(values->getAttributeName(i), bad);
        xml->getChildByName("SNAP")->setAttribute("order", bad);
        xml->writeTo(temp.folder.getChildFile("Bad.lumentrace"));
        p->assistant.loadPreset("Bad");
        expectParametersSound(*p, bad);
        int o[9];
        // The order is held packed in one atomic value. Whatever the damaged attribute held, the
        // order left pending must unpack to nine entries that the engine accepts.
        lt::Engine::unpackOrder(p->engine.pendingOrder.load(), o);
        EXPECT_TRUE(lt::Engine::validOrder(o)) << bad;
    }
}
