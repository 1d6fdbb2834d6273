// Replays the state fuzzer's corpus and the damaged states found so far
// through the fuzzer's own entry point: each input returns promptly, and
// none traps (among the checks: what restores saves the same bytes at once,
// also restored where the knobs stood elsewhere).

#include "params/ParamIo.h"
#include "params/SafeXml.h"
#include "support/StateEntry.h"
#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace
{
juce::File dataDir()
{
    const char* dir = std::getenv("LT_TEST_DATA");
    return juce::File(juce::String(dir != nullptr ? dir : ""));
}
} // namespace

TEST(StateCorpus, EveryInputReadsPromptly)
{
    auto corpus = dataDir().getChildFile("state-corpus").findChildFiles(juce::File::findFiles, false);
    for (const char* name : { "state-juce-xml-hang-min.bin", "state-juce-xml-heap-overflow.bin" })
        corpus.add(dataDir().getChildFile(name));
    corpus.sort();
    ASSERT_GE(corpus.size(), 8);

    // Made here, on the message thread, not on the threads below.
    lt::test::stateReader();
    lt::test::secondReader();
    lt::test::defaultState();
    for (const auto& f : corpus)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes)) << f.getFileName();
        auto done = std::make_shared<std::promise<void>>();
        auto fut = done->get_future();
        std::thread([bytes, done] {
            lt::test::readHostState(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
            done->set_value();
        }).detach();
        if (fut.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        {
            std::fprintf(stderr, "%s still reading after 20 s: giving up\n", f.getFileName().toRawUTF8());
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
}

// Real saved states, the seeds of the corpus: their values come back.
TEST(StateCorpus, RealStatesRestore)
{
    auto& p = lt::test::stateReader();
    const auto seeds = dataDir().getChildFile("state-corpus").findChildFiles(juce::File::findFiles, false, "real-*");
    ASSERT_GE(seeds.size(), 4);
    for (const auto& f : seeds)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        ASSERT_EQ(lt::checkXmlBlock(bytes.getData(), bytes.getSize()), lt::XmlCheck::ok) << f.getFileName();
        p.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        const auto xml = lt::parseXmlBlock(bytes.getData(), bytes.getSize());
        ASSERT_NE(xml, nullptr);
        int checked = 0;
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute("id");
            if (id.isEmpty() || !child->hasAttribute("value"))
                continue;
            auto* raw = p.apvts.getRawParameterValue(id);
            ASSERT_NE(raw, nullptr) << id;
            EXPECT_NEAR(raw->load(), lt::sanitiseStored(id.toRawUTF8(), child->getDoubleAttribute("value")), 1e-3)
                << f.getFileName() << " " << id;
            ++checked;
        }
        EXPECT_EQ(checked, lt::kNumParams) << f.getFileName();
    }
}

// Whatever restores saves back as a state the reader accepts, within its size
// limit, and that state restores to the same values in a new instance; a
// damaged state (or one with values no knob takes) goes back as it came
// until anything changes, and what the instance holds of it then saves so. The same state with one attribute given
// twice is refused as damaged and goes back as it came.
TEST(StateCorpus, WhateverRestoresSavesBackAndReopensTheSame)
{
    auto corpus = dataDir().getChildFile("state-corpus").findChildFiles(juce::File::findFiles, false);
    corpus.sort();
    ASSERT_GE(corpus.size(), 8);
    for (const auto& f : corpus)
    {
        SCOPED_TRACE(f.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        auto p = std::make_unique<LumentraceProcessor>();
        p->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        juce::MemoryBlock saved;
        p->getStateInformation(saved);
        if (lt::test::damagedState(bytes.getData(), bytes.getSize()) || lt::test::keptAsItCame(*p))
        {
            EXPECT_EQ(saved, bytes) << "a damaged state, or one with values no knob takes, goes back as it came";
            saved = lt::test::ownState(*p);
        }
        EXPECT_LE(saved.getSize(), lt::kMaxXmlBytes);
        ASSERT_EQ(lt::checkXmlBlock(saved.getData(), saved.getSize()), lt::XmlCheck::ok);

        auto q = std::make_unique<LumentraceProcessor>();
        q->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        juce::MemoryBlock again;
        q->getStateInformation(again);
        EXPECT_EQ(again, saved);
        for (const auto& row : lt::kSpecs)
            EXPECT_EQ(q->apvts.getRawParameterValue(row.id)->load(), p->apvts.getRawParameterValue(row.id)->load())
                << row.id;

        // The saved state with its first parameter's value given twice.
        auto text = juce::String::fromUTF8(static_cast<const char*>(saved.getData()) + 8,
                                           static_cast<int>(saved.getSize()) - 9);
        const int at = text.indexOf(" value=\"");
        ASSERT_GT(at, 0);
        text = text.substring(0, at) + " value=\"-1\"" + text.substring(at);
        juce::MemoryBlock twice;
        {
            juce::MemoryOutputStream out(twice, false);
            out.writeInt(0x21324356);
            out.writeInt(static_cast<int>(text.getNumBytesAsUTF8() + 1));
            out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.writeByte(0);
        }
        EXPECT_EQ(lt::checkXmlBlock(twice.getData(), twice.getSize()), lt::XmlCheck::repeatedAttribute);
        q->setStateInformation(twice.getData(), static_cast<int>(twice.getSize()));
        for (const auto& row : lt::kSpecs)
            EXPECT_EQ(q->apvts.getRawParameterValue(row.id)->load(), p->apvts.getRawParameterValue(row.id)->load())
                << "the first parameter stood before the repeat: nothing changed " << row.id;
        EXPECT_EQ(lt::test::saveState(*q), twice) << "it goes back as it came";
        EXPECT_EQ(lt::test::ownState(*q), saved);
    }
}
