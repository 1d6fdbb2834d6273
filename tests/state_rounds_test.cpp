// A saved state restored and saved again is the state: notes beyond what a
// restore keeps are held the same way on every round, parameters the state
// lacks are saved with the values they kept, and a state this program wrote
// comes back byte for byte.

#include "params/SafeXml.h"
#include "support/GrownStates.h"
#include "support/StateEntry.h"
#include "support/StateKit.h"
#include "support/StateMutations.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace
{
using namespace lt::test;

// Restored in a fresh instance, then saved.
juce::MemoryBlock round(const juce::MemoryBlock& state)
{
    auto p = makeProcessor();
    stopWorker(*p);
    restoreState(*p, state);
    return saveState(*p);
}

int notesIn(const juce::MemoryBlock& state)
{
    auto xml = stateXml(state);
    auto* node = xml != nullptr ? xml->getChildByName("LUMENTRACE") : nullptr;
    if (node == nullptr)
        return -1;
    int notes = 0;
    for (auto* c : node->getChildWithTagNameIterator("NOTE"))
        notes += c != nullptr ? 1 : 0;
    return notes;
}
} // namespace

// A state whose notes are one note a hundred times: a restore keeps as many
// notes as it reads, the one it puts first (the mix file has moved) among
// them, so each round saves the same notes. (It saved 65, then 64.)
TEST(StateRounds, DuplicatedNotesSaveTheSameOnEveryRound)
{
    const auto harness = corpusState("real-harness-run.bin");
    auto xml = stateXml(harness);
    ASSERT_NE(xml, nullptr);
    auto* node = xml->getChildByName("LUMENTRACE");
    auto* note = node->getChildByName("NOTE");
    ASSERT_NE(note, nullptr);
    int at = 0;
    while (node->getChildElement(at) != note)
        ++at;
    for (int i = 0; i < 100; ++i)
        node->insertChildElement(new juce::XmlElement(*note), at);
    const auto state = blockOf(*xml);
    ASSERT_EQ(notesIn(state), 100 + notesIn(harness));

    const auto first = round(state);
    EXPECT_EQ(notesIn(first), 64);
    const auto second = round(first);
    EXPECT_EQ(notesIn(second), 64);
    EXPECT_TRUE(second == first) << "the second round saves what the first saved";
    EXPECT_TRUE(round(second) == first);
}

// A state that lacks some parameters (a host that keeps only some, a state
// edited by hand): they keep the values they had, and a save writes them with
// those values, as every other.
TEST(StateRounds, MissingParametersAreSavedWithTheirValues)
{
    auto source = makeProcessor();
    fillFullState(*source);
    auto xml = stateXml(saveState(*source));
    const juce::StringArray missing { "in", "sa_drive", "li_ceil", "eq_hp_f", "di_bits" };
    for (int i = xml->getNumChildElements(); --i >= 0;)
        if (missing.contains(xml->getChildElement(i)->getStringAttribute("id")))
            xml->removeChildElement(xml->getChildElement(i), true);
    const auto state = blockOf(*xml);

    auto p = makeProcessor();
    stopWorker(*p);
    setParam(*p, "in", 3.5f);
    setParam(*p, "sa_drive", 7.0f);
    setParam(*p, "li_ceil", -2.0f);
    setParam(*p, "eq_hp_f", 40.0f);
    setParam(*p, "di_bits", 1.0f);
    restoreState(*p, state);
    const auto saved = saveState(*p);
    auto back = stateXml(saved);
    ASSERT_NE(back, nullptr);
    int params = 0;
    for (auto* c : back->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = c->getStringAttribute("id");
        ASSERT_TRUE(c->hasAttribute("value")) << id;
        EXPECT_EQ(static_cast<float>(c->getDoubleAttribute("value")), p->apvts.getRawParameterValue(id)->load()) << id;
        ++params;
    }
    EXPECT_EQ(params, lt::kNumParams);
    EXPECT_NEAR(p->apvts.getRawParameterValue("sa_drive")->load(), 7.0f, 1e-4f);
    EXPECT_TRUE(round(saved) == saved);
}

// States this program wrote, restored in a fresh instance and saved again:
// the same bytes.
TEST(StateRounds, OurOwnStatesComeBackByteForByte)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
    };
    std::vector<Case> cases;
    cases.push_back({ "a fresh instance's", saveState(*makeProcessor()) });
    {
        auto p = makeProcessor();
        fillFullState(*p);
        {
            // No mix: its file has gone (a restore says so), and the kit's
            // analysis is no measurement's.
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.mixFile.clear();
            p->assistant.analysisValid = false;
        }
        cases.push_back({ "everything the assistant keeps", saveState(*p) });
    }
    {
        auto p = makeProcessor();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto* param : p->getParameters())
            param->setValueNotifyingHost(unit(rng));
        p->assistant.storeSnap(2);
        cases.push_back({ "knobs anywhere, a snapshot", saveState(*p) });
    }
    for (const char* file : { "real-default.bin", "real-all-max.bin", "real-all-min.bin", "real-random.bin",
                              "real-listen-master.bin" })
        cases.push_back({ file, corpusState(file) });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(lt::checkXmlBlock(c.state.getData(), c.state.getSize()), lt::XmlCheck::ok);
        const auto again = round(c.state);
        EXPECT_TRUE(again == c.state) << stateText(again).substr(0, 200);
    }
}

// Any state, damaged or not, restored and saved once is a state this program
// wrote: restored again in a fresh instance it saves the same bytes. Over the
// real states of the corpus and seeded damage of each (a damaged one that
// goes back as it came is saved as the instance holds it after a change).
TEST(StateRounds, WhatASaveWritesComesBackByteForByte)
{
    std::vector<juce::MemoryBlock> seeds;
    for (const char* file : { "real-harness-run.bin", "real-listen-master.bin", "real-with-trees.bin",
                              "real-random.bin", "real-unsettled-values.bin" })
        seeds.push_back(corpusState(file));
    TempHome home; // where the copies of the damaged ones go
    lt::test::StateMutator mutator(432);
    int cases = 0, differing = 0;
    for (int c = 0; c < 432; ++c)
    {
        const auto& seed = seeds[static_cast<std::size_t>(c) % seeds.size()];
        ASSERT_GT(seed.getSize(), 100u);
        const auto block = mutator.mutateBlock(seed, c % lt::test::StateMutator::kKinds);
        auto p = makeProcessor();
        stopWorker(*p);
        restoreState(*p, block);
        const auto written = ownState(*p);
        if (lt::checkXmlBlock(written.getData(), written.getSize()) != lt::XmlCheck::ok)
        {
            ADD_FAILURE() << "case " << c << ": the save is refused by the reader";
            continue;
        }
        ++cases;
        const auto again = round(written);
        if (!(again == written))
        {
            ++differing;
            const auto a = stateText(written), b = stateText(again);
            std::size_t i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i])
                ++i;
            ADD_FAILURE() << "case " << c << " differs at byte " << i << ": ..." << a.substr(i > 60 ? i - 60 : 0, 140)
                          << "\n   again: ..." << b.substr(i > 60 ? i - 60 : 0, 140);
        }
    }
    EXPECT_EQ(cases, 432);
    EXPECT_EQ(differing, 0);
}
