// A damaged saved state (cut short, garbled, or holding more than this program
// writes) never leaves the instance silently at what it was: each parameter
// that stands whole before the damage is restored, a note first among the
// notes says what is damaged and what was and was not restored, the host gets
// the state's bytes back as they came until anything changes, and a copy of
// them stays in the user's data folder.

#include "params/SafeXml.h"
#include "platform/Folders.h"
#include "state/DamagedState.h"
#include "support/GrownStates.h"
#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/Screens.h"
#include "support/StateKit.h"
#include "support/TempHome.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
using namespace lt::test;

// The first bytes of a block, its stated length left as it was (the block
// is cut short of what it says it holds).
juce::MemoryBlock cut(const juce::MemoryBlock& b, double share)
{
    return juce::MemoryBlock(b.getData(), static_cast<std::size_t>(static_cast<double>(b.getSize()) * share));
}

// The parameter elements of a block's text that end within its bytes, as
// written: <PARAM id="..." value="..."/>, the first of each id.
std::map<std::string, double> wholeParameters(const juce::MemoryBlock& block)
{
    const std::string all(static_cast<const char*>(block.getData()), block.getSize());
    const std::string text = all.size() > 8 ? all.substr(8) : std::string();
    std::map<std::string, double> out;
    const std::string open = "<PARAM id=\"";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
    {
        const auto idEnd = text.find('"', at + open.size());
        const auto valueAt = text.find(" value=\"", idEnd);
        if (idEnd == std::string::npos || valueAt != idEnd + 1)
            continue;
        const auto valueEnd = text.find('"', valueAt + 8);
        if (valueEnd == std::string::npos || text.compare(valueEnd, 3, "\"/>") != 0)
            continue;
        out.emplace(text.substr(at + open.size(), idEnd - at - open.size()),
                    std::strtod(text.substr(valueAt + 8, valueEnd - valueAt - 8).c_str(), nullptr));
    }
    return out;
}

// An instance with a master of its own: every parameter a quarter of the way
// along its range, and a note.
std::unique_ptr<LumentraceProcessor> instanceWithItsOwnMaster()
{
    auto p = makeProcessor();
    stopWorker(*p);
    for (auto* param : p->getParameters())
        param->setValueNotifyingHost(0.25f);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    p->assistant.notes.push_back({ -1, "Mine", false });
    return p;
}

std::map<std::string, float> parameterValues(LumentraceProcessor& p)
{
    std::map<std::string, float> out;
    for (const auto& row : lt::kSpecs)
        out[row.id] = p.apvts.getRawParameterValue(row.id)->load();
    return out;
}

juce::String firstNote(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.notes.empty() ? juce::String() : p.assistant.notes.front().text;
}

std::size_t noteCount(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.notes.size();
}

// The copies in the data folder.
juce::Array<juce::File> copies()
{
    return lt::damagedStateFolder().findChildFiles(juce::File::findFiles, false);
}
} // namespace

// The damaged states of the state corpus and real states cut short: what
// the note says, which parameters come back, what a save hands the host and
// what the data folder keeps.
TEST(DamagedState, WhatIsSoundIsRestoredTheRestSaidAndTheBytesKept)
{
    struct Case
    {
        std::string what;
        juce::MemoryBlock block;
        const char* why;     // the note's reason
        int restored;        // parameters restored
        const char* copyAs;  // the copy's name begins so
    };
    const auto harness = corpusState("real-harness-run.bin");
    const auto listen = corpusState("real-listen-master.bin");
    ASSERT_GT(harness.getSize(), 1000u);
    ASSERT_GT(listen.getSize(), 1000u);
    const char* const markup = "a comment, CDATA or a DOCTYPE, which Lumentrace never writes";
    // A sign in an attribute name of the assistant's state, where the
    // framework's reader stops.
    const auto signed_ = [&]
    {
        auto text = stateText(harness);
        const auto at = text.find(" genre=\"", text.find("<LUMENTRACE"));
        return at == std::string::npos ? juce::MemoryBlock() : stateBlock(text.insert(at + 1, "`"));
    }();
    const Case cases[] = {
        { "damaged-cut.bin", corpusState("damaged-cut.bin"), "cut short", 60, "session " },
        { "damaged-length-past-end.bin", corpusState("damaged-length-past-end.bin"), "cut short", 129, "session " },
        { "damaged-utf8.bin", corpusState("damaged-utf8.bin"), "bytes that are no text", 0, "session " },
        { "damaged-cdata.bin", corpusState("damaged-cdata.bin"), markup, 0, "session " },
        { "damaged-doctype.bin", corpusState("damaged-doctype.bin"), markup, 0, "session " },
        { "damaged-instruction.bin", corpusState("damaged-instruction.bin"),
          "a processing instruction, which Lumentrace never writes", 1, "session " },
        { "damaged-deep.bin", corpusState("damaged-deep.bin"),
          "elements nested over 48 deep, which Lumentrace never writes", 0, "session " },
        { "damaged-references.bin", corpusState("damaged-references.bin"),
          "a character reference to no character", 0, "session " },
        { "damaged-attributes.bin", corpusState("damaged-attributes.bin"),
          "an element with over 256 attributes, which Lumentrace never writes", 129, "session " },
        { "damaged-attribute-names.bin", corpusState("damaged-attribute-names.bin"),
          "over 4096 attribute names, which Lumentrace never writes", 129, "session " },
        { "damaged-elements.bin", corpusState("damaged-elements.bin"),
          "over 16384 elements, which Lumentrace never writes", 129, "session " },
        { "damaged-texts.bin", corpusState("damaged-texts.bin"),
          "over 1024 texts between elements or over 1 MB of them, which Lumentrace never writes",
          129, "session " },
        // Cut inside the assistant state's opening tag: its mix is not known.
        { "the harness run's state cut at 60 %", cut(harness, 0.6), "cut short", 129, "session " },
        // Cut after it: the copy is named after the mix.
        { "the harness run's state cut at 80 %", cut(harness, 0.8), "cut short", 129, "mix.wav " },
        { "a LISTEN master's state cut at 60 %", cut(listen, 0.6), "cut short", 129, "session " },
        { "the harness run's state with a sign in a name", signed_, "a broken tag", 129, "session " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.block.getSize(), 8u);
        ASSERT_NE(lt::checkXmlBlock(c.block.getData(), c.block.getSize()), lt::XmlCheck::ok);
        TempHome home;
        auto p = instanceWithItsOwnMaster();
        const auto own = parameterValues(*p);
        const auto notesBefore = noteCount(*p);
        restoreState(*p, c.block);

        // The parameters: those standing whole before the damage as stored,
        // the others as they were.
        const auto whole = wholeParameters(c.block);
        int restored = 0;
        for (const auto& row : lt::kSpecs)
        {
            const float now = p->apvts.getRawParameterValue(row.id)->load();
            const auto stored = whole.find(row.id);
            const bool expectRestored = c.restored > 0 && stored != whole.end();
            if (expectRestored)
            {
                EXPECT_NEAR(now, lt::sanitiseStored(row.id, stored->second), 1e-3) << row.id;
                ++restored;
            }
            else
            {
                EXPECT_EQ(now, own.at(row.id)) << row.id << " is as it was";
            }
        }
        EXPECT_EQ(restored, c.restored);

        // The note, first among the notes, the instance's own kept after it.
        const auto note = firstNote(*p);
        const juce::String what = c.restored == 0 ? "nothing could be restored."
                                  : c.restored == lt::kNumParams
                                      ? "restored all 129 parameters, not the mix's measurements, the guide, "
                                        "references and snapshots."
                                      : "restored " + juce::String(c.restored) + " of 129 parameters, not the other "
                                            + juce::String(lt::kNumParams - c.restored)
                                            + " nor the mix's measurements, the guide, references and snapshots.";
        EXPECT_TRUE(note.startsWith("The saved state is damaged (" + juce::String(c.why) + "): " + what
                                    + " Saving keeps it as it was until you change something; a copy is in ~/"))
            << note;
        EXPECT_EQ(noteCount(*p), notesBefore + 1);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            EXPECT_EQ(p->assistant.notes.back().text, "Mine");
        }

        // The host gets the bytes back as they came.
        EXPECT_TRUE(saveState(*p) == c.block);
        EXPECT_TRUE(saveState(*p) == c.block) << "on every save";

        // A copy in the data folder, named after the mix, under the home folder.
        const auto kept = copies();
        ASSERT_EQ(kept.size(), 1);
        juce::MemoryBlock copied;
        ASSERT_TRUE(kept[0].loadFileAsData(copied));
        EXPECT_TRUE(copied == c.block);
        EXPECT_TRUE(kept[0].getFileName().startsWith(c.copyAs)) << kept[0].getFileName();
        EXPECT_TRUE(kept[0].isAChildOf(home.folder()));
        EXPECT_TRUE(note.contains(kept[0].getFileName())) << note;

        // Opened again: the note is not repeated, the copy not made twice.
        restoreState(*p, c.block);
        EXPECT_EQ(noteCount(*p), notesBefore + 1);
        EXPECT_EQ(copies().size(), 1);

        // A change, and the instance saves what it holds: a state the reader
        // accepts, without the note of this opening, that restores the same.
        setParam(*p, "st_bal", 10.0f);
        const auto changed = saveState(*p);
        ASSERT_EQ(lt::checkXmlBlock(changed.getData(), changed.getSize()), lt::XmlCheck::ok);
        EXPECT_FALSE(assistantText(*p).contains("is damaged")) << "the note belongs to this opening";
        auto q = makeProcessor();
        stopWorker(*q);
        restoreState(*q, changed);
        const auto there = parameterValues(*q), here = parameterValues(*p);
        for (const auto& [id, v] : here)
            EXPECT_NEAR(there.at(id), v, 1e-4f * std::max(1.0f, std::abs(v))) << id;
        EXPECT_TRUE(saveState(*p) == changed) << "the damaged bytes go back no more";
    }
}

// A state over the reader's 16 MB is damaged as well: its parameters (at its
// start) are restored and its bytes go back as they came; one too large to
// keep says its loss, and the next save is the instance's own.
TEST(DamagedState, TooLargeStatesAreKeptOrTheirLossIsSaid)
{
    auto source = makeProcessor();
    fillFullState(*source);
    setParam(*source, "tgt_lufs", -14.0f);
    const auto base = saveState(*source);
    const std::string note = "<NOTE mod=\"-1\" text=\"" + std::string(1 << 19, 'a') + "\" loud=\"0\"/>";
    struct Case
    {
        std::size_t bytes;
        bool kept;
        const char* says;
    };
    // Grown by half a megabyte at a time to at most 17.7 and 65.7 MB.
    const Case cases[] = {
        { (177u << 20) / 10, true, "The saved state is damaged (17." },
        { (657u << 20) / 10, false, "It is too large to keep (65." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        TempHome home;
        const auto block = grownState(base, "<LUMENTRACE", note, c.bytes);
        ASSERT_GT(block.getSize(), c.bytes - (2u << 20));
        ASSERT_EQ(lt::checkXmlBlock(block.getData(), block.getSize()), lt::XmlCheck::tooLarge);
        auto p = instanceWithItsOwnMaster();
        restoreState(*p, block);
        EXPECT_NEAR(p->apvts.getRawParameterValue("tgt_lufs")->load(), -14.0f, 1e-3f);
        EXPECT_TRUE(firstNote(*p).contains(c.says)) << firstNote(*p);
        EXPECT_TRUE(firstNote(*p).contains(" MB, over the 16 MB Lumentrace reads): restored all 129 parameters, not "
                                           "the mix's measurements, the guide, references and snapshots."))
            << firstNote(*p);
        EXPECT_EQ(firstNote(*p).contains("MB): the next save replaces it."), !c.kept);
        const auto saved = saveState(*p);
        if (c.kept)
        {
            EXPECT_TRUE(saved == block);
            ASSERT_EQ(copies().size(), 1);
            EXPECT_EQ(copies()[0].getSize(), static_cast<juce::int64>(block.getSize()));
        }
        else
        {
            EXPECT_EQ(lt::checkXmlBlock(saved.getData(), saved.getSize()), lt::XmlCheck::ok);
            EXPECT_EQ(copies().size(), 0);
        }
    }
}

// The copy's name comes from the state's mix path as a name only: no folder
// the path names, no hidden file, nothing a file manager refuses.
TEST(DamagedState, TheCopysNameIsOnlyANameFromTheMix)
{
    const char bytes[] = "VC2!damaged";
    struct Case
    {
        const char* mix;
        const char* begins;
    };
    const Case cases[] = {
        { "/music/Night Drive.wav", "Night Drive.wav " },
        { "../../../.bashrc", "bashrc " },
        { "C:\\mixes\\..\\evil:name?.wav", "evilname.wav " },
        { "/x/..", "session " },
        { "", "session " },
        { "/x/\n\t. .", "session " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mix);
        const auto name = lt::damagedStateFileName(c.mix, bytes, sizeof(bytes));
        EXPECT_TRUE(name.startsWith(c.begins)) << name;
        EXPECT_TRUE(name.endsWith(".state"));
        EXPECT_FALSE(name.containsAnyOf("/\\:*?\"<>|\n\t"));
        EXPECT_EQ(lt::platform::fileIn(lt::damagedStateFolder(), name).getParentDirectory(), lt::damagedStateFolder());
    }
    EXPECT_NE(lt::damagedStateFileName("/a/mix.wav", bytes, 4), lt::damagedStateFileName("/a/mix.wav", bytes, 5))
        << "two damaged states of one mix are kept apart";
}

// The face says it: the guide's status line, under the steps, reads the note
// whole (its box holds two and a half lines) while the note stands first; the
// panel is painted to build/screens/damaged-state/.
TEST(DamagedState, TheGuideSaysWhatWasRestored)
{
    TempHome home;
    lt::test::PanelFixture fx(lt::test::PanelState::noMix);
    stopWorker(*fx.proc);
    const auto state = cut(corpusState("real-listen-master.bin"), 0.6);
    restoreState(*fx.proc, state);
    fx.tick(3);
    fx.panel->showPage(-1);
    fx.tick(3);
    juce::StringArray status;
    for (const auto& line : lt::test::paintedLines(fx.panel->screen))
        if (line.start.y > 84.0f && line.start.y < 118.0f && line.start.x > 20.0f)
            status.add(line.text);
    const auto note = firstNote(*fx.proc);
    ASSERT_TRUE(note.startsWith("The saved state is damaged (cut short): restored all 129 parameters")) << note;
    EXPECT_EQ(status.joinIntoString(" "), note) << "the whole note, nothing cut";
    lt::test::paintScreen(*fx.panel, "damaged-state/guide");

    // A change leaves the line: the note still tells what the opening kept.
    setParam(*fx.proc, "st_bal", 10.0f);
    fx.tick(3);
    EXPECT_EQ(fx.proc->assistant.damagedStateText(), note);
}

// A state the reader takes whole whose parameter values no knob can take
// (the corpus's: Input "nan", Limiter Ceiling "1e999", EQ B1 Freq "-1e30",
// Saturation Type "77") opens at the nearest value each knob takes, or its
// default where the value is not a number, and says so as a damaged state
// does: a note first among the notes, the bytes back to the host as they came
// until anything changes, a copy in the data folder. A value at its knob's
// end, or past it by a rounding step, is a value the knob takes: nothing is
// said of it. The guide's status line reads the note whole, painted to
// build/screens/damaged-state/values-guide.png.
TEST(DamagedState, ValuesNoKnobTakesAreSaidAndTheStateKept)
{
    const auto values = corpusState("damaged-values.bin");
    ASSERT_GT(values.getSize(), 8u);
    ASSERT_EQ(lt::checkXmlBlock(values.getData(), values.getSize()), lt::XmlCheck::ok);
    const auto withValue = [](const char* id, const char* value) {
        return stateBlock("<PARAMS><PARAM id=\"" + std::string(id) + "\" value=\"" + value + "\"/></PARAMS>");
    };
    const juce::String keeps = " Saving keeps it as it was until you change something; a copy is in ~/";
    struct Case
    {
        std::string what;
        juce::MemoryBlock block;
        std::map<std::string, float> opens; // parameters and the values they open at
        juce::String says;                  // the note's start; empty: no note, the instance saves its own
    };
    const Case cases[] = {
        { "the corpus's values", values,
          { { "in", 0.0f }, { "li_ceil", -1.0f }, { "eq_b1_f", 20.0f }, { "sa_type", 2.0f } },
          "The saved state holds 4 values no knob can take (Input, Limiter Ceiling, EQ B1 Freq and 1 more): they open "
          "at the nearest value each knob takes, or at its default for a value that is not a number." + keeps },
        { "Input at +30 dB", withValue("in", "30"), { { "in", 24.0f } },
          "The saved state holds a value no knob can take (Input): it opens at the nearest value the knob takes, or "
          "at its default for a value that is not a number." + keeps },
        { "a switch at 2", withValue("li_on", "2"), { { "li_on", 1.0f } },
          "The saved state holds a value no knob can take (Limiter On): it opens at the nearest value the knob "
          "takes, or at its default for a value that is not a number." + keeps },
        { "Input at its top", withValue("in", "24"), { { "in", 24.0f } }, {} },
        { "Input past its top by a rounding step", withValue("in", "24.0000019"), { { "in", 24.0f } }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempHome home;
        auto p = instanceWithItsOwnMaster();
        const auto notesBefore = noteCount(*p);
        restoreState(*p, c.block);
        for (const auto& [id, v] : c.opens)
            EXPECT_NEAR(p->apvts.getRawParameterValue(id)->load(), v, 1e-4f) << id;
        const auto note = firstNote(*p);
        if (c.says.isEmpty())
        {
            EXPECT_EQ(noteCount(*p), notesBefore);
            EXPECT_FALSE(saveState(*p) == c.block) << "the instance saves what it holds";
            EXPECT_EQ(copies().size(), 0);
            continue;
        }
        EXPECT_TRUE(note.startsWith(c.says)) << note;
        EXPECT_EQ(noteCount(*p), notesBefore + 1);
        EXPECT_EQ(p->assistant.damagedStateText(), note) << "the face shows it as it shows a damaged state";
        EXPECT_TRUE(saveState(*p) == c.block);
        EXPECT_TRUE(saveState(*p) == c.block) << "on every save";
        const auto kept = copies();
        ASSERT_EQ(kept.size(), 1);
        juce::MemoryBlock copied;
        ASSERT_TRUE(kept[0].loadFileAsData(copied));
        EXPECT_TRUE(copied == c.block);
        EXPECT_TRUE(note.endsWith(kept[0].getFileName() + ".")) << note;

        // Opened again: the note is not repeated, the copy not made twice.
        restoreState(*p, c.block);
        EXPECT_EQ(noteCount(*p), notesBefore + 1);
        EXPECT_EQ(copies().size(), 1);

        // A change: the instance saves what it holds, without the note.
        setParam(*p, "st_bal", 10.0f);
        const auto changed = saveState(*p);
        EXPECT_FALSE(changed == c.block);
        EXPECT_FALSE(assistantText(*p).contains("no knob can take")) << "the note belongs to this opening";
    }

    TempHome home;
    lt::test::PanelFixture fx(lt::test::PanelState::noMix);
    stopWorker(*fx.proc);
    restoreState(*fx.proc, values);
    fx.tick(3);
    fx.panel->showPage(-1);
    fx.tick(3);
    juce::StringArray status;
    for (const auto& line : lt::test::paintedLines(fx.panel->screen))
        if (line.start.y > 84.0f && line.start.y < 118.0f && line.start.x > 20.0f)
            status.add(line.text);
    EXPECT_EQ(status.joinIntoString(" "), firstNote(*fx.proc)) << "the whole note, nothing cut";
    lt::test::paintScreen(*fx.panel, "damaged-state/values-guide");
}
