// States and preset files that would stall a load: an element with very many
// attributes, very many different attribute names, values made of character
// references, texts the program itself saves back as references, and a mix
// path no file system has. Each either restores whole or is refused by the
// XML gate as damaged (what stands before the excess restored, a note, the
// bytes handed back as they came), within a generous guard; and whatever the
// instance then holds saves back to bytes that save the same again.

#include "params/SafeXml.h"
#include "state/Bounds.h"
#include "support/GrownStates.h"
#include "support/StateEntry.h"
#include "support/StateKit.h"
#include "support/WorstStates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace
{
using namespace lt::test;

// Runs f on its own thread and waits for it; a call still running after the
// guard cannot be stopped, so the binary ends at once then.
void guarded(const std::function<void()>& f, const std::string& what, double seconds = 90.0)
{
    auto done = std::make_shared<std::promise<void>>();
    auto fut = done->get_future();
    std::thread([f, done] { f(); done->set_value(); }).detach();
    if (fut.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s: still running after %.0f s: giving up\n", what.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// The state text with `extra` inserted right after the name of the first tag
// that begins with `openTag` (its attributes follow).
juce::MemoryBlock withAttributes(const juce::MemoryBlock& base, const std::string& openTag, const std::string& extra)
{
    auto text = stateText(base);
    const auto at = text.find(openTag);
    if (at == std::string::npos)
        return {};
    text.insert(at + openTag.size(), extra);
    return stateBlock(text);
}

// The state text with `children` inserted right after the first tag that
// begins with `openTag` (it must have children: no "/>").
juce::MemoryBlock withChildren(const juce::MemoryBlock& base, const std::string& openTag, const std::string& children)
{
    auto text = stateText(base);
    const auto at = text.find(openTag);
    if (at == std::string::npos)
        return {};
    text.insert(text.find('>', at) + 1, children);
    return stateBlock(text);
}

// ` z0="1" z1="1" ...`: attributes no state holds.
std::string unknownAttributes(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " z" + std::to_string(i) + "=\"1\"";
    return out;
}

// A note child whose text attribute is `text` as it stands in the XML.
std::string noteWithText(const std::string& text)
{
    return "<NOTE mod=\"-1\" text=\"" + text + "\" loud=\"0\"/>";
}

juce::File dataFile(const char* name)
{
    const char* dir = std::getenv("LT_TEST_DATA");
    return juce::File(juce::String(dir != nullptr ? dir : "")).getChildFile(name);
}

float paramValue(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// Everything the assistant keeps, with a loudness target of -14 LUFS.
juce::MemoryBlock fullState()
{
    auto p = makeProcessor();
    fillFullState(*p);
    setParam(*p, "tgt_lufs", -14.0f);
    return saveState(*p);
}

// An instance with a state of its own (a loudness target of -10 LUFS and one
// note) to restore into.
std::unique_ptr<LumentraceProcessor> instanceWithItsOwnState()
{
    auto p = makeProcessor();
    setParam(*p, "tgt_lufs", -10.0f);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    p->assistant.notes.push_back({ -1, "Mine", false });
    return p;
}

const juce::String kRefusal = "The saved state is damaged (";

// What a refused state leaves: the parameters it holds before what the gate
// refused (all of them: the excess comes after), the instance's assistant
// state as it was with one note first that says why, and the state's bytes
// handed back by a save until anything changes. Restored again, the note is
// not repeated.
void expectRefusedWithANote(LumentraceProcessor& p, const juce::MemoryBlock& before, const juce::MemoryBlock& state,
                            const char* reason)
{
    EXPECT_NEAR(paramValue(p, "tgt_lufs"), -14.0f, 1e-3f);
    std::size_t notes = 0;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        notes = p.assistant.notes.size();
        ASSERT_GE(notes, 2u);
        EXPECT_TRUE(p.assistant.notes.front().text.startsWith(kRefusal)) << p.assistant.notes.front().text;
        EXPECT_TRUE(p.assistant.notes.front().text.contains(reason)) << p.assistant.notes.front().text;
        EXPECT_EQ(p.assistant.notes.back().text, "Mine");
    }
    EXPECT_TRUE(saveState(p) == state) << "the state goes back as it came";

    restoreState(p, state);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        EXPECT_EQ(p.assistant.notes.size(), notes) << "the note is not repeated";
    }
    // Once anything changes, the instance saves what it holds: its own
    // assistant state as it was.
    auto after = stateXml(ownState(p));
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->getChildByName("LUMENTRACE")->isEquivalentTo(stateXml(before)->getChildByName("LUMENTRACE"), false))
        << "nothing but the parameters and the note changed";
}

// A state saved now restores in a new instance to the same bytes.
void expectSavesBackTheSame(LumentraceProcessor& p)
{
    const auto saved = saveState(p);
    EXPECT_EQ(lt::checkXmlBlock(saved.getData(), saved.getSize()), lt::XmlCheck::ok);
    auto again = makeProcessor();
    restoreState(*again, saved);
    EXPECT_EQ(saveState(*again), saved);
}

struct Case
{
    std::string what;
    std::function<juce::MemoryBlock()> make;
    const char* refusedFor; // nullptr: restores whole
};

// Restores each case into an instance with its own state: a refused one
// leaves it with a note only; one that restores holds the state's own
// parameters and the assistant state `whole` would give. Either way the state
// saved afterwards saves the same again.
void runCases(const std::vector<Case>& cases, const juce::MemoryBlock& whole)
{
    auto reference = makeProcessor();
    restoreState(*reference, whole);
    const auto wholeAssistant = assistantText(*reference);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto state = c.make();
        ASSERT_GT(state.getSize(), 0u);
        auto p = instanceWithItsOwnState();
        const auto before = saveState(*p);
        guarded([&] { restoreState(*p, state); }, c.what);
        if (c.refusedFor != nullptr)
        {
            expectRefusedWithANote(*p, before, state, c.refusedFor);
        }
        else
        {
            EXPECT_NEAR(paramValue(*p, "tgt_lufs"), -14.0f, 1e-3f);
            EXPECT_EQ(assistantText(*p), wholeAssistant);
        }
        expectSavesBackTheSame(*p);
    }
}

} // namespace

// One element with tens of thousands of attributes: the reader's work grew
// with the square of their number (40,000 took most of a minute). More than
// this program ever writes on one element is refused, with a note; up to the
// limit on every element, and up to the limit of different names, the state
// restores whole.
TEST(StateLimits, AttributesRestoreWholeOrAreRefused)
{
    const auto base = fullState();
    const auto many = unknownAttributes(40'000);
    const std::vector<Case> cases = {
        { "40,000 attributes on the assistant state", [&] { return withAttributes(base, "<LUMENTRACE", many); },
          "over 256 attributes" },
        { "40,000 attributes on a snapshot", [&] { return withAttributes(base, "<SNAP ", many); },
          "over 256 attributes" },
        { "40,000 attributes on a snapshot's values", [&] { return withAttributes(base, "<P ", many); },
          "over 256 attributes" },
        { "100,000 attributes on a note", [&] { return withAttributes(base, "<NOTE ", unknownAttributes(100'000)); },
          "over 256 attributes" },
        { "one attribute over the limit on the basis",
          [&] {
              auto xml = stateXml(base);
              auto* basis = xml->getChildByName("LUMENTRACE")->getChildByName("SNAPS")->getChildByName("BASIS");
              for (int i = basis->getNumAttributes(); i <= lt::kMaxXmlAttributes; ++i)
                  basis->setAttribute("f" + juce::String(i), 1);
              return blockOf(*xml);
          },
          "over 256 attributes" },
        { "400,000 different names, one per element",
          [&] {
              std::string children;
              for (int i = 0; i < 400'000; ++i)
                  children += "<X n" + std::to_string(i) + "=\"\"/>";
              return withChildren(base, "<LUMENTRACE", children);
          },
          "over 4096 attribute names" },
        { "as many attributes in all, and as many different names, as allowed",
          [&] { return attributesAtTheLimit(base, 4'000'000); }, nullptr },
    };
    runCases(cases, base);
}

// 16 MB of small empty elements with text between them ("<a/>b" over and
// over) took 3.2 s and 625 MB to restore: the reader makes an object for
// every element and every text between tags, and one for every attribute.
// More of each than the gate lets through is refused with a note; up to each
// count the state restores whole.
TEST(StateLimits, ElementsTextsAndAttributesInAllAreCounted)
{
    const auto base = fullState();
    int elements = 0, attributes = 0;
    countElements(*stateXml(base), elements, attributes);
    const auto elementRoom = static_cast<std::size_t>(lt::kMaxXmlElements - elements);
    // Unknown children of 256 attributes each, `count` attributes in all.
    const auto attributeChildren = [](int count) {
        std::string out;
        for (int k = 0; k < count; ++k)
        {
            if (k % lt::kMaxXmlAttributes == 0)
                out += k == 0 ? "<X" : "/><X";
            out += " a";
            out += std::to_string(k % lt::kMaxXmlAttributes);
            out += "=\"1\"";
        }
        out += "/>";
        return out;
    };
    const std::vector<Case> cases = {
        { "16 MB of \"<a/>b\"",
          [&] { return withChildren(base, "<LUMENTRACE", repeatedText("<a/>b", (lt::kMaxXmlBytes - base.getSize()) / 5 - 20)); },
          "over 1024 texts between elements or over 1 MB of them" },
        { "empty elements, one over the count",
          [&] { return withChildren(base, "<LUMENTRACE", repeatedText("<a/>", elementRoom + 1)); },
          "over 16384 elements" },
        { "empty elements up to the count", [&] { return withChildren(base, "<LUMENTRACE", repeatedText("<a/>", elementRoom)); },
          nullptr },
        { "texts between tags, one over the count",
          [&] { return withChildren(base, "<LUMENTRACE", repeatedText("<a>b</a>", lt::kMaxXmlTexts + 1)); },
          "over 1024 texts between elements or over 1 MB of them" },
        { "texts between tags up to the count",
          [&] { return withChildren(base, "<LUMENTRACE", repeatedText("<a>b</a>", lt::kMaxXmlTexts)); }, nullptr },
        { "a text of 15 MB between tags",
          [&] { return withChildren(base, "<LUMENTRACE", "<a>" + std::string(15'000'000, 'b') + "</a>"); },
          "or over 1 MB of them" },
        { "a text of 1 MiB between tags",
          [&] { return withChildren(base, "<LUMENTRACE", "<a>" + std::string(lt::kMaxXmlTextBytes, 'b') + "</a>"); },
          nullptr },
        { "attributes in all, one over the count",
          [&] { return withChildren(base, "<LUMENTRACE", attributeChildren(lt::kMaxXmlAttributesInAll - attributes + 1)); },
          "over 65536 attributes" },
        { "attributes in all up to the count",
          [&] { return withChildren(base, "<LUMENTRACE", attributeChildren(lt::kMaxXmlAttributesInAll - attributes)); },
          nullptr },
    };
    runCases(cases, base);
}

// A whole-master preset with 40,000 attributes on its snapshot took most of a
// minute to load on the message thread: it is not loaded, and nothing
// changes. One at the limit loads.
TEST(StateLimits, PresetsWithTooManyAttributesAreNotLoaded)
{
    TempPresetFolder temp;
    auto p = makeProcessor();
    setParam(*p, "tgt_lufs", -14.0f);
    ASSERT_TRUE(p->assistant.savePreset("Base"));
    const auto file = temp.folder.getChildFile("Base.lumentrace");
    const auto text = file.loadFileAsString().toStdString();
    const auto at = text.find("<SNAP ");
    ASSERT_NE(at, std::string::npos);
    struct Grown
    {
        int count; // unknown attributes added to the snapshot's own (about 20)
        bool loads;
    };
    for (const auto& g : { Grown { 40'000, false }, Grown { lt::kMaxXmlAttributes - 30, true } })
    {
        SCOPED_TRACE(g.count);
        auto grown = text;
        grown.insert(at + 5, unknownAttributes(g.count));
        ASSERT_TRUE(temp.folder.getChildFile("Grown.lumentrace").replaceWithText(grown));
        setParam(*p, "tgt_lufs", -10.0f);
        guarded([&] { p->assistant.loadPreset("Grown"); }, "loading the preset");
        const bool loads = g.loads;
        EXPECT_NEAR(paramValue(*p, "tgt_lufs"), loads ? -14.0f : -10.0f, 1e-3f);
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.presetName, loads ? "Grown" : "Base");
    }
}

// Values made of character references: the reader decoded each one into the
// value read so far, passing over all of it each time (400,000 took seconds,
// 3,000,000 minutes; 131,072 a second in a fresh process, and a megabyte of
// text followed by 8,192 of them 2.6 s). Beyond the bound they are refused
// with a note; up to it, in one value or after 64 KiB of plain text, they
// restore (the note then held to the budget of written text).
TEST(StateLimits, ReferencesRestoreOrAreRefused)
{
    const auto base = fullState();
    // `&gt;` n times in one value: n (n - 1) / 2 bytes of passes.
    const auto inOneValue = referencesWithin(lt::kMaxXmlReferenceWork, 0);
    struct Refs
    {
        const char* what;
        std::function<juce::MemoryBlock()> make;
        const char* refusedFor;   // nullptr: restores
        juce::String noteBegins;  // restored: a note begins so
    };
    const Refs cases[] = {
        { "a note of 400,000 newlines as references",
          [&] { return grownState(base, "<LUMENTRACE", noteWithText(repeatedText("&#10;", 400'000)), base.getSize() + 2'000'100); },
          "too many escaped characters", {} },
        { "a note of 3,000,000 ampersands (15 MB)",
          [&] { return grownState(base, "<LUMENTRACE", noteWithText(repeatedText("&amp;", 3'000'000)), lt::kMaxXmlBytes - 64); },
          "too many escaped characters", {} },
        { "15 MB of plain text, then 600 references",
          [&] {
              return grownState(base, "<LUMENTRACE", noteWithText(std::string(15'000'000, 'a') + repeatedText("&lt;", 600)),
                                lt::kMaxXmlBytes - 64);
          },
          "too many escaped characters", {} },
        { "references over the bound spread over 70 notes",
          [&] {
              const auto piece = noteWithText(repeatedText("&gt;", inOneValue / 8));
              return grownState(base, "<LUMENTRACE", repeatedText(piece, 70), base.getSize() + 70 * piece.size() + 100);
          },
          "too many escaped characters", {} },
        { "references just within the bound in one note", [&] { return referencesAtTheBound(base, 0); }, nullptr, "<<<<" },
        { "almost 64 KiB of plain text, then 8,192 references (just within the bound)",
          [&] { return referencesAtTheBound(base, lt::kMaxXmlReferenceReach - 8'192); }, nullptr, "aaaa" },
        { "a megabyte of plain text, then 8,192 references",
          [&] {
              return grownState(base, "<LUMENTRACE", noteWithText(std::string(1'000'000, 'a') + repeatedText("&#10;", 8'192)),
                                base.getSize() + 1'050'000);
          },
          "too many escaped characters", {} },
        { "a note of 131,072 newlines as references",
          [&] { return grownState(base, "<LUMENTRACE", noteWithText(repeatedText("&#10;", 131'072)), base.getSize() + 700'000); },
          "too many escaped characters", {} },
        { "a reference after 64 KiB of plain text",
          [&] {
              return grownState(base, "<LUMENTRACE", noteWithText(std::string(lt::kMaxXmlReferenceReach + 1, 'a') + "&lt;"),
                                base.getSize() + lt::kMaxXmlReferenceReach + 100);
          },
          "too many escaped characters", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto state = c.make();
        ASSERT_GT(state.getSize(), 0u);
        auto p = instanceWithItsOwnState();
        const auto before = saveState(*p);
        guarded([&] { restoreState(*p, state); }, c.what);
        if (c.refusedFor != nullptr)
        {
            expectRefusedWithANote(*p, before, state, c.refusedFor);
        }
        else
        {
            EXPECT_NEAR(paramValue(*p, "tgt_lufs"), -14.0f, 1e-3f);
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            bool found = false;
            for (const auto& n : p->assistant.notes)
                found = found || (n.text.length() > 1000 && n.text.startsWith(c.noteBegins));
            EXPECT_TRUE(found) << "the note of references restored";
        }
        expectSavesBackTheSame(*p);
    }
}

// Texts the program saves back as references: a note of 200,000 newlines
// (read as they stand, cheaply) was kept whole and saved as 200,000 "&#10;",
// which the reader then took seconds over on every load. A restore holds the
// texts to their budget counted as written, so what it saves back holds at
// most that much text, passes the gate and saves the same again.
TEST(StateLimits, TextsSaveBackWithinTheirWrittenBudget)
{
    const auto base = fullState();
    struct Text
    {
        const char* what;
        std::string raw;             // as it stands in the state
        juce::String firstCharacter; // of the text read
    };
    const Text texts[] = {
        { "200,000 newlines", std::string(200'000, '\n'), "\n" },
        { "200,000 tabs", std::string(200'000, '\t'), "\t" },
        { "100,000 apostrophes", std::string(100'000, '\''), "'" }, // written as they are: no reference
        { "60,000 euro signs", repeatedText("\xe2\x82\xac", 60'000), juce::String::fromUTF8("\xe2\x82\xac") },
        { "a mix of signs", repeatedText("a>b\"c", 60'000), "a" },
        { "40,000 ampersands", repeatedText("&amp;", 40'000), "&" },
        // Two plain letters to each escaped one: the costliest text to read
        // back for its written length.
        { "\"xx>\" over and over", repeatedText("xx>", 100'000), "x" },
    };
    for (const auto& t : texts)
    {
        SCOPED_TRACE(t.what);
        const char quote = t.raw.find('"') == std::string::npos ? '"' : '\'';
        const auto state = grownState(base, "<LUMENTRACE", "<NOTE mod=\"-1\" text=" + (quote + t.raw + quote) + "/>",
                                      base.getSize() + t.raw.size() + 40);
        auto p = makeProcessor();
        guarded([&] { restoreState(*p, state); }, t.what);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            bool kept = false;
            for (const auto& n : p->assistant.notes)
                kept = kept || (n.text.startsWith(t.firstCharacter) && n.text.length() > 1000);
            EXPECT_TRUE(kept) << "the beginning of the note is kept";
        }
        const auto saved = saveState(*p);
        EXPECT_LE(saved.getSize(), base.getSize() + static_cast<std::size_t>(lt::kStoredTextBudget))
            << "saved back as " << saved.getSize() << " bytes";
        expectSavesBackTheSame(*p);
    }
}

// A mix path of megabytes: the note that the mix file is not where it was
// quoted it, the budget cut it differently on every load, and no two saves
// were the same. A path longer than any file system's is cut once to the
// longest one; a real length is kept whole. Saved twice, the state is the
// same bytes.
TEST(StateLimits, AMixPathLongerThanAnyRealOneIsCutOnceAndSettles)
{
    struct Path
    {
        const char* what;
        juce::String path;
        int keptBytes;
    };
    const auto longest = juce::String("/nowhere/") + juce::String::repeatedString("p", lt::kMaxStoredPathBytes - 17)
                         + "/mix.wav";
    const Path paths[] = {
        { "the longest real path", longest, lt::kMaxStoredPathBytes },
        { "one byte longer", longest + "x", lt::kMaxStoredPathBytes },
        { "2 MB", "/nowhere/" + juce::String::repeatedString("p", 2'000'000) + "/mix.wav", lt::kMaxStoredPathBytes },
        // Cut on a letter's boundary: 9 bytes of "/nowhere/" and 2,043 letters.
        { "2 MB of two-byte letters",
          "/nowhere/" + juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 1'000'000) + "/mix.wav",
          lt::kMaxStoredPathBytes - 1 },
        { "a short path", "/nowhere/mix.wav", 16 },
    };
    // A state saved after a real run: a measured mix whose file is gone.
    juce::MemoryBlock measured;
    ASSERT_TRUE(dataFile("state-corpus/real-harness-run.bin").loadFileAsData(measured));
    auto text = stateText(measured);
    const auto at = text.find(" mixFile=\"");
    ASSERT_NE(at, std::string::npos);
    const auto end = text.find('"', at + 10);
    for (const auto& c : paths)
    {
        SCOPED_TRACE(c.what);
        // The path as it stands in the XML (the writer would escape the
        // letters: a megabyte of references, over the gate's bound).
        const auto state = stateBlock(text.substr(0, at + 10) + c.path.toStdString() + text.substr(end));

        auto p = makeProcessor();
        guarded([&] { restoreState(*p, state); }, c.what);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            EXPECT_EQ(static_cast<int>(p->assistant.mixFile.getNumBytesAsUTF8()), c.keptBytes);
            EXPECT_TRUE(c.path.startsWith(p->assistant.mixFile));
            ASSERT_FALSE(p->assistant.notes.empty());
            EXPECT_TRUE(p->assistant.notes.front().text.startsWith("The mix file "));
        }
        const auto once = saveState(*p);
        auto q = makeProcessor();
        restoreState(*q, once);
        const auto twice = saveState(*q);
        EXPECT_EQ(twice, once) << "saved twice, the same bytes";
        auto r = makeProcessor();
        restoreState(*r, twice);
        EXPECT_EQ(saveState(*r), twice);
    }
}
