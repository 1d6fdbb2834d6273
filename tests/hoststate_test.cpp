// The host state: its binary wrapper and XML layout, and restoring it (older
// versions, lenient reading, the analysis, the mix file and the notes).

#include "assistant/ChainIdentity.h"
#include "assistant/Targets.h"
#include "state/HeardMaster.h"
#include "state/HostState.h"
#include "state/Stored.h"
#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>

#include <sys/stat.h>

namespace
{
using namespace lt::test;

// Gives the names in the order the element holds them, so a joined list compared with an expected
// string pins the order of the keys as well as their presence. A key added, dropped or moved makes
// such a comparison fail.
juce::StringArray attributeNames(const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add(e.getAttributeName(i));
    return names;
}

// Reads the value in the parameter's own units, not the host's 0 to 1. The id must name an
// existing parameter: getRawParameterValue gives a null pointer for an unknown one, and it is
// dereferenced here without a check.
float paramValue(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// A record that passes every check, with its valid flag set.
lt::Analysis soundAnalysis()
{
    // Fields not set here keep the type's defaults. The -11.5 serves as a marker: the restore
    // tests look for it to tell a record that came from the saved state from the one the instance
    // held before.
    lt::Analysis a;
    a.valid = true;
    a.integrated = -11.5f;
    a.duration = 180.0f;
    return a;
}

// Encodes the raw bytes of the record, so the text depends on its memory layout. JUCE writes the
// number of bytes, a dot, then six bits per character; a change to the size of lt::Analysis
// changes the number in front of the dot.
juce::String analysisText(const lt::Analysis& a)
{
    return juce::MemoryBlock(&a, sizeof(a)).toBase64Encoding();
}

const char* const kMovedNoteStart = "The mix file ";
const char* const kEarlierVersionNote =
    "This session was saved by an earlier version of Lumentrace: its analysis cannot be used. Drop the mix "
    "again or press LISTEN for the findings and the readout.";

} // namespace

//==============================================================================
TEST(HostStateFormat, WrapperHasMagicLengthAndTerminator)
{
    auto p = makeProcessor();
    const auto b = saveState(*p);
    // Eight bytes of header and one terminator make 9, so anything longer holds some text. It has
    // to be an ASSERT, because the reads below index straight into the block.
    ASSERT_GT(b.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*>(b.getData());
    // The four bytes spell "VC2!", the same start that the damaged-state test writes as a string
    // literal.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The length counts the text alone: the block less 4 bytes of magic, 4 of length and 1
    // terminator. A text of 5 bytes makes a block of 14 and a length field of 5, and the
    // terminator then sits at index 8 + 5 = 13.
    const juce::uint32 length = juce::ByteOrder::littleEndianInt(bytes + 4);
    EXPECT_EQ(length, b.getSize() - 9);
    EXPECT_EQ(bytes[8 + length], 0);
    const juce::String text = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8), static_cast<int>(length));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS")) << text.substring(0, 80);
    EXPECT_FALSE(text.containsChar('\n'));
}

// Pins the whole shape of a state with nothing in it: which keys are present, their order, and
// where the child elements stand. A new key in the writer has to be added to the expected list
// here.
TEST(HostStateFormat, FreshInstanceWritesOnlyWhatItHas)
{
    auto p = makeProcessor();
    const auto xml = stateXml(saveState(*p));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    auto* node = xml->getChildByName("LUMENTRACE");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1), node) << "LUMENTRACE is the last child";
    // One PARAM child for each parameter, plus LUMENTRACE. ParameterTreeKeepsOnlyItsParameters
    // relies on the same count to show that foreign children are dropped.
    EXPECT_EQ(xml->getNumChildElements(), lt::kNumParams + 1);

    // Keys in the order they are written; a fresh instance has no mix, analysis or explanations.
    EXPECT_EQ(attributeNames(*node).joinIntoString(","),
              "stateVersion,order,genre,style,target,recipes,useRef,genreHand,genreHow,anaSens,anaCtx,heardWhole,"
              "heardSec,amounts,amountsRes,hold,planInLufs,headline");
    EXPECT_EQ(node->getStringAttribute("stateVersion"), "3");
    EXPECT_EQ(node->getStringAttribute("order"), "0,1,2,3,4,5,6,7,8");
    // Fifteen amounts with three decimals, all at 1 in a new instance.
    EXPECT_EQ(node->getStringAttribute("amounts"),
              "1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000,1.000");
    EXPECT_EQ(node->getChildByName("REFERENCE"), nullptr);

    auto* snaps = node->getChildByName("SNAPS");
    ASSERT_NE(snaps, nullptr);
    EXPECT_EQ(node->getChildElement(node->getNumChildElements() - 1), snaps) << "SNAPS is the last child";
    EXPECT_EQ(attributeNames(*snaps).joinIntoString(","), "active,preset");
    // -1 stands for no active slot. The empty preset below would also be read if the key were
    // missing, so it is the list of names above that proves the key is written.
    EXPECT_EQ(snaps->getStringAttribute("active"), "-1");
    EXPECT_EQ(snaps->getStringAttribute("preset"), "");
    EXPECT_EQ(snaps->getNumChildElements(), 0);

    // The first-run note is the only NOTE.
    int notes = 0;
    for (auto* c : node->getChildWithTagNameIterator("NOTE"))
    {
        ++notes;
        EXPECT_EQ(attributeNames(*c).joinIntoString(","), "mod,text,loud");
    }
    EXPECT_EQ(notes, 1);
}

// Sets a few values that need rounding and leaves the others at the defaults of lt::Reference,
// then checks the text of the three lists. The values have three decimals, region and ltas two.
TEST(HostStateFormat, ReferenceListsHaveFixedDecimals)
{
    auto p = makeProcessor();
    lt::Reference r;
    r.name = "Ref & <one>";
    // Each number shows one rounding: -14.2049 becomes -14.205, -0.0004 becomes -0.000, -3.14159
    // becomes -3.14 and 12.345678 becomes 12.35.
    r.values[0] = -14.2049f;
    r.values[1] = -0.0004f;
    r.region[0] = -3.14159f;
    r.region[5] = 2.0f;
    r.ltas[30] = 12.345678f;
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.references = { r };
    }
    const auto xml = stateXml(saveState(*p));
    auto* ref = xml->getChildByName("LUMENTRACE")->getChildByName("REFERENCE");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(attributeNames(*ref).joinIntoString(","),
              "name,source,lossy,levelTrusted,whole,warning,seconds,values,kickValid,region,ltas");
    EXPECT_EQ(ref->getStringAttribute("name"), "Ref & <one>");
    const auto values = juce::StringArray::fromTokens(ref->getStringAttribute("values"), ",", "");
    ASSERT_EQ(values.size(), 14);
    EXPECT_EQ(values[0], "-14.205");
    EXPECT_EQ(values[1], "-0.000") << "a value rounding to zero keeps its sign";
    // Not set by this test: 1 at index 9 and -60 at index 10 are the defaults of a new Reference.
    // The "list rules" case below expects the same defaults for pieces missing from a saved list.
    EXPECT_EQ(values[9], "1.000");
    EXPECT_EQ(values[10], "-60.000");
    const auto region = juce::StringArray::fromTokens(ref->getStringAttribute("region"), ",", "");
    ASSERT_EQ(region.size(), 6);
    EXPECT_EQ(region[0], "-3.14");
    EXPECT_EQ(region[5], "2.00");
    const auto ltas = juce::StringArray::fromTokens(ref->getStringAttribute("ltas"), ",", "");
    ASSERT_EQ(ltas.size(), 31);
    EXPECT_EQ(ltas[0], "0.00");
    EXPECT_EQ(ltas[30], "12.35");
}

// Saves a known record and decodes single characters of its text by hand, so the encoding is
// checked against the bytes in memory and not against the encoder itself. A mix path is set too,
// which makes the optional mixFile key appear in its place among the others.
TEST(HostStateFormat, AnalysisTextIsTheFrameworksBase64OfTheWholeRecord)
{
    auto p = makeProcessor();
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.analysis = soundAnalysis();
        p->assistant.analysisValid = true;
        p->assistant.mixFile = "/nowhere/mix.wav";
    }
    const auto xml = stateXml(saveState(*p));
    auto* node = xml->getChildByName("LUMENTRACE");
    const auto text = node->getStringAttribute("analysis");
    EXPECT_TRUE(text.startsWith("6488."));
    // 6488 bytes are 51904 bits. At six bits a character that takes 8651 characters, the last one
    // only partly filled, and the 5 characters of "6488." bring it to 8656.
    EXPECT_EQ(text.length(), 8656);
    // Keys 12 and 15 sit in their places.
    EXPECT_EQ(attributeNames(*node).joinIntoString(",").upToFirstOccurrenceOf(",amounts", false, false),
              "stateVersion,order,genre,style,target,recipes,useRef,genreHand,genreHow,anaSens,anaCtx,mixFile,"
              "heardWhole,heardSec,analysis");

    // Bit j of the data is bit j mod 8 of byte j / 8, six bits per character.
    const juce::String alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p->assistant.analysis);
    // Character 0 lies inside byte 0. Character 1 takes bits 6 to 11, so it crosses from byte 0
    // into byte 1. Character 8650 is the last one.
    for (int i : { 0, 1, 5, 100, 8650 })
    {
        int v = 0;
        for (int b = 0; b < 6; ++b)
        {
            const int j = 6 * i + b;
            // The last character covers bits 51900 to 51905, but the record ends at bit 51903. The
            // first condition keeps the loop from reading past the record and leaves those two
            // bits at 0.
            if (j < 6488 * 8 && ((bytes[j / 8] >> (j % 8)) & 1) != 0)
                v |= 1 << b;
        }
        // The data starts at index 5, after the four digits and the dot.
        EXPECT_EQ(text[5 + i], alphabet[v]) << "character " << i;
    }
}

// Storing slot 2 also makes it the active one. The slot number is added to what is written and not
// to the slot's tree, which is why it comes last and why the tree must still lack it after the
// save.
TEST(HostStateFormat, OnlyUsedSlotsAreWrittenWithTheirSlotNumberLast)
{
    auto p = makeProcessor();
    p->assistant.storeSnap(2);
    const auto xml = stateXml(saveState(*p));
    auto* snaps = xml->getChildByName("LUMENTRACE")->getChildByName("SNAPS");
    ASSERT_EQ(snaps->getNumChildElements(), 1);
    auto* snap = snaps->getChildElement(0);
    EXPECT_EQ(snap->getTagName(), "SNAP");
    EXPECT_EQ(snap->getAttributeName(snap->getNumAttributes() - 1), "slot");
    EXPECT_EQ(snap->getIntAttribute("slot"), 2);
    EXPECT_EQ(snaps->getStringAttribute("active"), "2");
    EXPECT_FALSE(p->engine.snaps[2].tree.hasProperty("slot")) << "the slot's own tree is not changed";
}

// The basis is written inside SNAPS even when no slot is used, so SNAPS then has BASIS as its
// single child. Its parameters are attributes named by their ids, whatever type the field has in
// the struct.
TEST(HostStateFormat, BasisIsWrittenWithoutSnapshots)
{
    auto p = makeProcessor();
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.basis.valid = true;
        p->assistant.basis.name = "preset 'Warm'";
        p->assistant.basis.params.eq.hp_on = true;
        p->assistant.basis.params.eq.hp_sl = 2;
        // 3.25 and the -2.5 below are exact in binary, so the checks can compare the numbers read
        // back for equality.
        p->assistant.basis.params.sa.drive = 3.25f;
        p->assistant.basis.amMb[1] = -2.5f;
    }
    const auto xml = stateXml(saveState(*p));
    auto* snaps = xml->getChildByName("LUMENTRACE")->getChildByName("SNAPS");
    ASSERT_EQ(snaps->getNumChildElements(), 1);
    auto* b = snaps->getChildByName("BASIS");
    ASSERT_NE(b, nullptr);
    const auto names = attributeNames(*b);
    // The name comes first, then one attribute for each parameter, then six more: order, amKnown,
    // three amMb values and amClip.
    ASSERT_EQ(names.size(), 1 + lt::kNumParams + 6);
    EXPECT_EQ(names[0], "name");
    EXPECT_EQ(names[1], "in");
    EXPECT_EQ(names[2], "tgt_lufs");
    EXPECT_EQ(names.joinIntoString(",").fromFirstOccurrenceOf("di_shape,", false, false),
              "order,amKnown,amMb0,amMb1,amMb2,amClip");
    // A bool is written as 1 or 0 and an int as a plain number, so one numeric reader serves all
    // of the parameters.
    EXPECT_EQ(b->getDoubleAttribute("eq_hp_on"), 1.0);
    EXPECT_EQ(b->getDoubleAttribute("eq_lp_on"), 0.0);
    EXPECT_EQ(b->getDoubleAttribute("eq_hp_sl"), 2.0);
    EXPECT_EQ(b->getDoubleAttribute("sa_drive"), 3.25);
    EXPECT_EQ(b->getDoubleAttribute("amMb1"), -2.5);
    EXPECT_EQ(b->getStringAttribute("order"), "0,1,2,3,4,5,6,7,8");
}

//==============================================================================
TEST(HostStateRestore, DamagedBlocksChangeNothing)
{
    auto p = makeProcessor();
    setParam(*p, "sa_drive", 4.0f);
    const auto before = saveState(*p);
    const auto beforeText = assistantText(*p);

    auto other = makeProcessor();
    setParam(*other, "sa_drive", 9.0f);
    const auto good = saveState(*other);

    // Copies the good block and overwrites the four bytes after the magic, leaving the text itself
    // whole, so only the length field can be the reason for turning it down.
    auto withLength = [&good](juce::uint32 length)
    {
        juce::MemoryBlock b(good);
        std::memcpy(static_cast<char*>(b.getData()) + 4, &length, 4);
        return b;
    };
    // Renames only the root. The same helper makes the block that is accepted further down, with
    // "params" in small letters.
    auto withRoot = [&good](const char* root)
    {
        auto xml = stateXml(good);
        xml->setTagName(root);
        return blockOf(*xml);
    };
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // Eight bytes are a full header with no text and no terminator behind it.
    const Case cases[] = {
        { "8 bytes", juce::MemoryBlock(good.getData(), 8) },
        { "a length field of 0", withLength(0) },
        { "another root", withRoot("PARAMETERS") },
    };
    for (const auto& c : cases)
    {
        restoreState(*p, c.block);
        EXPECT_EQ(paramValue(*p, "sa_drive"), 4.0f) << c.what;
        EXPECT_EQ(assistantText(*p), beforeText) << c.what;
    }
    // After all three cases the save is still byte for byte what it was before the first.
    EXPECT_EQ(saveState(*p), before);

    // Text that is no XML in the host binary form is a damaged state: it
    // changes no parameter and nothing of the assistant, says so, and goes
    // back to the host as it came.
    const juce::MemoryBlock noXml("VC2!\x05\0\0\0hello", 14);
    restoreState(*p, noXml);
    EXPECT_EQ(paramValue(*p, "sa_drive"), 4.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        ASSERT_FALSE(p->assistant.notes.empty());
        EXPECT_TRUE(p->assistant.notes.front().text.startsWith("The saved state is damaged (text outside its root "
                                                               "element): nothing could be restored."))
            << p->assistant.notes.front().text;
    }
    // The instance hands the unreadable block back in place of a state of its own. The good
    // restore that follows ends this: the next save is a normal PARAMS state again.
    EXPECT_EQ(saveState(*p), noXml);

    restoreState(*p, withRoot("params"));
    EXPECT_EQ(paramValue(*p, "sa_drive"), 9.0f) << "the root's name is compared ignoring case";
    // A root read as "params" is written back in capitals, so the spelling of the incoming root is
    // not carried over.
    EXPECT_EQ(stateXml(saveState(*p))->getTagName(), "PARAMS");
}

// Adds a second LUMENTRACE and an unknown element to a good state. The first assistant element is
// the one read, and the next save has neither of the extras, so foreign children do not pile up in
// a project.
TEST(HostStateRestore, ParameterTreeKeepsOnlyItsParameters)
{
    auto source = makeProcessor();
    auto xml = stateXml(saveState(*source));
    auto* first = xml->getChildByName("LUMENTRACE");
    first->setAttribute("genre", 5);
    // A copy that differs in genre alone, 2 against 5, so the genre restored tells which of the
    // two was read. The element it is added to takes ownership of it, which is why it is a plain
    // new.
    auto* second = new juce::XmlElement(*first);
    second->setAttribute("genre", 2);
    xml->addChildElement(second);
    xml->createNewChildElement("FOREIGN")->setAttribute("x", 1);

    auto p = makeProcessor();
    restoreState(*p, blockOf(*xml));
    EXPECT_EQ(p->assistant.settings.genre, 5) << "the first LUMENTRACE is read";
    const auto saved = stateXml(saveState(*p));
    EXPECT_EQ(saved->getNumChildElements(), lt::kNumParams + 1);
    int assistants = 0;
    for (auto* c : saved->getChildIterator())
        if (!c->hasTagName("PARAM"))
        {
            EXPECT_TRUE(c->hasTagName("LUMENTRACE"));
            ++assistants;
        }
    EXPECT_EQ(assistants, 1);
}

// Gives the instance notes, two references and a stored slot, so it has something to lose, then
// restores a state that holds parameters only. The parameters must change while the assistant's
// text stays the same, character for character.
TEST(HostStateRestore, StateWithoutAssistantRestoresOnlyParameters)
{
    auto p = makeProcessor();
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.notes = { { 3, "kept", false } };
        p->assistant.references.resize(2);
    }
    p->assistant.storeSnap(1);
    const auto before = assistantText(*p);

    auto other = makeProcessor();
    setParam(*other, "li_gain", 6.5f);
    auto xml = stateXml(saveState(*other));
    // True deletes the child as well as detaching it.
    xml->removeChildElement(xml->getChildByName("LUMENTRACE"), true);
    restoreState(*p, blockOf(*xml));
    EXPECT_EQ(paramValue(*p, "li_gain"), 6.5f);
    EXPECT_EQ(assistantText(*p), before);
}

// Each case edits the saved state of a new instance, restores it into another new instance and
// looks at the result. What an edit leaves alone therefore keeps the values of a new instance, and
// a case can check just the keys it touched.
TEST(HostStateRestore, KeysAreReadWithDefaultsClampsAndVersions)
{
    auto fresh = makeProcessor();
    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> edit;
        std::function<void(LumentraceProcessor&)> check;
    };
    // Writes the note without a loud key. The text is there so that the note is not empty, while
    // the checks look at mod alone.
    auto note = [](juce::XmlElement& n, const char* mod)
    {
        auto* c = n.createNewChildElement("NOTE");
        c->setAttribute("mod", mod);
        c->setAttribute("text", juce::String("note ") + mod);
    };
    auto noteMods = [](LumentraceProcessor& p)
    {
        juce::StringArray mods;
        for (const auto& n : p.assistant.notes)
            mods.add(juce::String(n.mod));
        return mods.joinIntoString(",");
    };
    // Leaves out v, the snapshot's own version, so that the reader has to derive it from the
    // version of the whole state.
    auto snapV = [](juce::XmlElement& n, int slot)
    {
        auto* s = n.getChildByName("SNAPS")->createNewChildElement("SNAP");
        s->setAttribute("slot", slot);
    };
    // The order is read as the packed value waiting for the engine and turned back into text. A
    // saved order of eight is widened to nine: numbers from 3 up rise by one and a new 3 goes in
    // after 2. So 3,0,1,2,4,5,6,7 becomes 4,0,1,2,3,5,6,7,8. An order that is not accepted falls
    // back to 0 to 8.
    auto order = [](LumentraceProcessor& p)
    {
        int o[9];
        lt::Engine::unpackOrder(p.engine.pendingOrder.load(), o);
        return lt::stored::orderText(o);
    };
    const Case cases[] = {
        { "version 1 notes",
          [&](juce::XmlElement& n)
          {
              // A state with no version counts as version 1, whose notes numbered the modules
              // differently: 0 becomes 1 and 3 becomes 5. The -1 stays, and 7, which has no
              // counterpart, becomes -1 too, so the note is kept without a module.
              n.removeAttribute("stateVersion");
              n.deleteAllChildElementsWithTagName("NOTE");
              note(n, "0");
              note(n, "3");
              note(n, "-1");
              note(n, "7");
          },
          [&](LumentraceProcessor& p) { EXPECT_EQ(noteMods(p), "1,5,-1,-1"); } },
        { "version 2 notes",
          [&](juce::XmlElement& n)
          {
              // Version 2 has its own numbering: 1 stays 1 and 2 becomes 3, while 99 is out of
              // range and becomes -1. The same number in a note can thus mean different modules in
              // versions 1 and 2, and the version must be known before notes are read.
              n.setAttribute("stateVersion", 2);
              n.deleteAllChildElementsWithTagName("NOTE");
              note(n, "1");
              note(n, "2");
              note(n, "99");
          },
          [&](LumentraceProcessor& p) { EXPECT_EQ(noteMods(p), "1,3,-1"); } },
        { "SNAP without v in version 1",
          [&](juce::XmlElement& n)
          {
              // Without v, a snapshot in a version 1 state is taken as 1. In version 2 and in
              // version 3 it is taken as 2, not 3, as the two cases after this one show.
              n.removeAttribute("stateVersion");
              snapV(n, 0);
          },
          [](LumentraceProcessor& p) { EXPECT_EQ(static_cast<int>(p.engine.snaps[0].tree.getProperty("v")), 1); } },
        { "SNAP without v in version 2",
          [&](juce::XmlElement& n)
          {
              n.setAttribute("stateVersion", 2);
              snapV(n, 0);
          },
          [](LumentraceProcessor& p) { EXPECT_EQ(static_cast<int>(p.engine.snaps[0].tree.getProperty("v")), 2); } },
        { "SNAP without v in version 3", [&](juce::XmlElement& n) { snapV(n, 3); },
          [](LumentraceProcessor& p) { EXPECT_EQ(static_cast<int>(p.engine.snaps[3].tree.getProperty("v")), 2); } },
        { "eight-piece order", [](juce::XmlElement& n) { n.setAttribute("order", "0,1,2,3,4,5,6,7"); },
          [&](LumentraceProcessor& p) { EXPECT_EQ(order(p), "0,1,2,3,4,5,6,7,8"); } },
        { "eight-piece order moved", [](juce::XmlElement& n) { n.setAttribute("order", "3,0,1,2,4,5,6,7"); },
          [&](LumentraceProcessor& p) { EXPECT_EQ(order(p), "4,0,1,2,3,5,6,7,8"); } },
        { "invalid order", [](juce::XmlElement& n) { n.setAttribute("order", "8,1,2,3,4,5,6,7,0"); },
          [&](LumentraceProcessor& p) { EXPECT_EQ(order(p), "0,1,2,3,4,5,6,7,8"); } },
        { "out-of-range choices",
          [](juce::XmlElement& n)
          {
              // Numbers out of range go to the nearest end: genre 12 to 8, style -2 to 0, anaSens
              // 5 to 2. Text that is no number is read as 0. Of the nine bits set in 511 the lower
              // eight remain, which is 255. A missing target gives 3 and a missing genreHand gives
              // true.
              n.setAttribute("genre", 12);
              n.setAttribute("style", -2);
              n.setAttribute("anaSens", 5);
              n.setAttribute("anaCtx", "x");
              n.setAttribute("recipes", 511);
              n.removeAttribute("target");
              n.removeAttribute("genreHand");
          },
          [](LumentraceProcessor& p)
          {
              EXPECT_EQ(p.assistant.settings.genre, 8);
              EXPECT_EQ(p.assistant.settings.style, 0);
              EXPECT_EQ(p.assistant.anaSens, 2);
              EXPECT_EQ(p.assistant.anaCtx, 0);
              EXPECT_EQ(p.assistant.settings.recipes, 255u);
              EXPECT_EQ(p.assistant.target, 3);
              EXPECT_TRUE(p.assistant.genreHand.load());
          } },
        { "useRef without references", [](juce::XmlElement& n) { n.setAttribute("useRef", 1); },
          [](LumentraceProcessor& p)
          {
              // useRef is switched off when there is nothing to refer to, even though the state
              // asks for it.
              EXPECT_FALSE(p.assistant.settings.useRef);
              EXPECT_TRUE(p.assistant.references.empty());
          } },
        { "legacy reference",
          [](juce::XmlElement& n)
          {
              // The old form is one list of exactly 31 numbers in a single attribute. The next
              // case has 30 and is ignored as a whole.
              juce::StringArray pieces;
              for (int i = 0; i < 31; ++i)
                  pieces.add("-20");
              n.setAttribute("ref", pieces.joinIntoString(","));
              n.setAttribute("refLufs", -9.5);
              n.setAttribute("useRef", 1);
          },
          [](LumentraceProcessor& p)
          {
              ASSERT_EQ(p.assistant.references.size(), 1u);
              const auto& r = p.assistant.references[0];
              EXPECT_EQ(r.name, "Reference (learned by an earlier version)");
              // Only the level of the old reference is taken over, from refLufs. The 31 values of
              // -20 do not reach ltas, which stays at 0, as does region.
              EXPECT_EQ(r.values[0], -9.5f);
              EXPECT_TRUE(r.levelTrusted);
              EXPECT_FALSE(r.whole);
              EXPECT_FALSE(r.lossy);
              for (float v : r.ltas)
                  EXPECT_EQ(v, 0.0f);
              for (float v : r.region)
                  EXPECT_EQ(v, 0.0f);
              EXPECT_TRUE(p.assistant.settings.useRef);
          } },
        { "legacy reference of 30 pieces",
          [](juce::XmlElement& n) { n.setAttribute("ref", juce::String::repeatedString("-20,", 29) + "-20"); },
          [](LumentraceProcessor& p) { EXPECT_TRUE(p.assistant.references.empty()); } },
        { "legacy reference beside a REFERENCE",
          [](juce::XmlElement& n)
          {
              // Thirty repeats and one more piece make 31, a valid old list. It is the REFERENCE
              // element beside it that makes the reader pass it over, so a state holding both
              // forms does not give two references.
              n.setAttribute("ref", juce::String::repeatedString("-20,", 30) + "-20");
              n.createNewChildElement("REFERENCE")->setAttribute("name", "new");
          },
          [](LumentraceProcessor& p)
          {
              ASSERT_EQ(p.assistant.references.size(), 1u);
              EXPECT_EQ(p.assistant.references[0].name, "new");
          } },
        { "list rules",
          [](juce::XmlElement& n)
          {
              auto* r = n.createNewChildElement("REFERENCE");
              // A piece that is no number becomes 0 and still takes its place, so -1.25 stays at
              // index 2. The pieces missing after it keep their defaults.
              r->setAttribute("values", "-7.5,x,-1.25");
              juce::StringArray ltas;
              // Forty pieces for 31 places: the first 31 are used and the rest are dropped, so a
              // long list cannot write beyond the array.
              for (int i = 0; i < 40; ++i)
                  ltas.add(juce::String(i));
              r->setAttribute("ltas", ltas.joinIntoString(","));
          },
          [](LumentraceProcessor& p)
          {
              ASSERT_EQ(p.assistant.references.size(), 1u);
              const auto& r = p.assistant.references[0];
              const float expected[14] = { -7.5f, 0, -1.25f, -100, 0, 0, 0, 0, 0, 1, -60, -60, 0, 0 };
              for (int i = 0; i < 14; ++i)
                  EXPECT_EQ(r.values[i], expected[i]) << i;
              for (int i = 0; i < 31; ++i)
                  EXPECT_EQ(r.ltas[i], static_cast<float>(i));
              EXPECT_TRUE(r.levelTrusted);
          } },
        { "nine references keep the last eight",
          [](juce::XmlElement& n)
          {
              // With one more than the limit of eight, the oldest goes: "0" is dropped and "1" to
              // "8" keep their order.
              for (int i = 0; i < 9; ++i)
                  n.createNewChildElement("REFERENCE")->setAttribute("name", juce::String(i));
          },
          [](LumentraceProcessor& p)
          {
              ASSERT_EQ(p.assistant.references.size(), 8u);
              EXPECT_EQ(p.assistant.references.front().name, "1");
              EXPECT_EQ(p.assistant.references.back().name, "8");
          } },
        { "snapshot slots",
          [](juce::XmlElement& n)
          {
              auto* s = n.getChildByName("SNAPS");
              // Slot 2 is named active but gets no SNAP below, so the active slot comes back as
              // -1. Otherwise the instance would point at a slot with nothing in it.
              s->setAttribute("active", 2);
              s->setAttribute("preset", "House");
              auto add = [s](int slot, const char* label)
              {
                  auto* c = s->createNewChildElement("SNAP");
                  c->setAttribute("v", 3);
                  c->setAttribute("label", label);
                  c->setAttribute("slot", slot);
              };
              // Two entries for slot 1: the later one wins. Slot 4 is beyond the slots 0 to 3 and
              // is skipped.
              add(1, "first");
              add(1, "second");
              add(4, "ignored");
          },
          [](LumentraceProcessor& p)
          {
              EXPECT_TRUE(p.engine.snaps[1].stored.load());
              EXPECT_EQ(p.engine.snaps[1].label, "second");
              EXPECT_FALSE(p.engine.snaps[1].tree.hasProperty("slot"));
              EXPECT_FALSE(p.engine.snaps[0].stored.load() || p.engine.snaps[2].stored.load() || p.engine.snaps[3].stored.load());
              EXPECT_EQ(p.engine.activeSnap.load(), -1) << "active names an empty slot";
              EXPECT_EQ(p.assistant.presetName, "House");
          } },
        { "basis without keys",
          [](juce::XmlElement& n) { n.getChildByName("SNAPS")->createNewChildElement("BASIS"); },
          [](LumentraceProcessor& p)
          {
              // A BASIS with no attributes still counts as a basis. Each key missing from it takes
              // its default, one by one.
              ASSERT_TRUE(p.assistant.basis.valid);
              for (const auto& [id, v] : lt::captureParams(p.assistant.basis.params))
                  EXPECT_EQ(v, lt::findSpec(id.toRawUTF8())->def) << id;
              for (int k = 0; k < 9; ++k)
                  EXPECT_EQ(p.assistant.basis.order[k], k);
              EXPECT_FALSE(p.assistant.basis.amKnown);
              EXPECT_EQ(p.assistant.basis.amMb[0], 0.0f);
              EXPECT_EQ(p.assistant.basis.amClip, 0.0f);
              // Every default is what a fresh instance's knobs hold: a basis of
              // defaults was the knobs, and stands for them as restored.
              lt::AllP knobs;
              p.readParams(knobs);
              EXPECT_EQ(p.assistant.basis.hash, lt::hashParams(knobs));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new instance for each case, so nothing restored by one case can make the next one
        // pass.
        auto p = makeProcessor();
        restoreState(*p, editedState(*fresh, c.edit));
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        c.check(*p);
    }
}

// Three outcomes are told apart: a text with no usable byte count leaves the instance's own
// analysis alone, a sound record replaces it, and a record with a count but the wrong size or
// contents empties it. The earlier-version note goes with the last outcome alone, and only if the
// state has no version.
TEST(HostStateRestore, AnalysisIsAcceptedOnlyWhole)
{
    const auto good = analysisText(soundAnalysis());
    // Both records have the right size and their valid flag set, so they can be refused only by
    // looking at the values inside.
    auto broken = soundAnalysis();
    broken.ringCount = 9; // more than the array holds
    auto withNaN = soundAnalysis();
    withNaN.bandLevel[4] = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        const char* version; // nullptr: absent
        juce::String text;   // empty: absent
        bool kept;           // the running instance's analysis stays
        bool valid;
        bool earlierNote;
    };
    // "6488" has no dot and "0.ABC" promises no bytes, so both are treated like a missing key.
    // "100.ABCDEF" names a count that is not the record's 6488 and is therefore refused, in each
    // of the versions tried.
    const Case cases[] = {
        { "absent", "3", {}, true, true, false },
        { "no dot", "3", "6488", true, true, false },
        { "count 0", "3", "0.ABC", true, true, false },
        { "valid", "3", good, false, true, false },
        { "100 bytes, version 3", "3", "100.ABCDEF", false, false, false },
        { "100 bytes, version absent", nullptr, "100.ABCDEF", false, false, true },
        { "100 bytes, version 2", "2", "100.ABCDEF", false, false, false },
        { "counts beyond their arrays", "3", analysisText(broken), false, false, false },
        { "NaN inside", nullptr, analysisText(withNaN), false, false, true },
    };
    auto fresh = makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makeProcessor();
        lt::Analysis own = soundAnalysis();
        // -6.25 marks the analysis the instance already has, against -11.5 in the saved one, so
        // the number alone tells which of them is held after the restore.
        own.integrated = -6.25f;
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.analysis = own;
            p->assistant.analysisValid = true;
            p->assistant.haveCapture = true;
        }
        restoreState(*p, editedState(*fresh,
                                     [&c](juce::XmlElement& n)
                                     {
                                         if (c.version == nullptr)
                                             n.removeAttribute("stateVersion");
                                         else
                                             n.setAttribute("stateVersion", c.version);
                                         if (c.text.isNotEmpty())
                                             n.setAttribute("analysis", c.text);
                                         // The state of a new instance carries the first-run note.
                                         // With it gone, a note at the front can only be one that
                                         // the restore added.
                                         n.deleteAllChildElementsWithTagName("NOTE");
                                     }));
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.analysisValid.load(), c.valid);
        // A state naming no mix keeps the analysis held and the capture it belongs to.
        EXPECT_EQ(p->assistant.haveCapture.load(), c.kept);
        if (c.kept)
            EXPECT_EQ(p->assistant.analysis.integrated, -6.25f);
        else if (c.valid)
            EXPECT_EQ(p->assistant.analysis.integrated, -11.5f);
        else
            EXPECT_EQ(std::memcmp(&p->assistant.analysis, &fresh->assistant.analysis, sizeof(lt::Analysis)), 0) << "the empty record";
        // Compares both ways: the note must be at the front when it is due and must be absent in
        // the other cases.
        EXPECT_EQ(!p->assistant.notes.empty() && p->assistant.notes.front().text == kEarlierVersionNote, c.earlierNote);
        if (c.earlierNote)
        {
            EXPECT_EQ(p->assistant.notes.front().mod, -1);
            EXPECT_FALSE(p->assistant.notes.front().loud);
        }
    }
}

// Covers what can stand at the saved path. Only a regular file named by a full path raises the
// request to read the mix again. For the others the saved analysis is used and a note says so,
// provided there is such an analysis.
TEST(HostStateRestore, MixFileIsReadAgainOnlyWhenItIsStillThere)
{
    // The unique name keeps runs at the same time out of each other's folder.
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("lt-mix-" + juce::Uuid().toString());
    dir.createDirectory();
    const auto mix = dir.getChildFile("My Mix.wav");
    // The contents do not matter: the test looks only at whether the request is raised, and with
    // the worker stopped nothing acts on it.
    mix.replaceWithText("not really audio");
    // A named pipe would block whoever opens it for reading until a writer comes.
    const auto fifo = dir.getChildFile("Pipe Mix.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto good = analysisText(soundAnalysis());

    struct Case
    {
        const char* what;
        juce::String path;
        bool withAnalysis;
        bool reread;
        bool movedNote;
    };
    // The folder and the pipe do exist, so a plain test for existence would not be enough to tell
    // them from a file. The last case has a missing file but no analysis, so the note, which says
    // the saved analysis is used, would not be true and must not appear.
    const Case cases[] = {
        { "existing file", mix.getFullPathName(), true, true, false },
        { "missing file", dir.getChildFile("Gone Mix.wav").getFullPathName(), true, false, true },
        { "a folder", dir.getFullPathName(), true, false, true },
        { "a named pipe", fifo.getFullPathName(), true, false, true },
        { "a relative path", "Relative Mix.wav", true, false, true },
        { "no valid analysis", dir.getChildFile("Gone Mix.wav").getFullPathName(), false, false, false },
    };
    auto fresh = makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makeProcessor();
        stopWorker(*p); // the request stays raised for the test to see
        restoreState(*p, editedState(*fresh,
                                     [&c, &good](juce::XmlElement& n)
                                     {
                                         n.setAttribute("mixFile", c.path);
                                         if (c.withAnalysis)
                                             n.setAttribute("analysis", good);
                                         n.deleteAllChildElementsWithTagName("NOTE");
                                         // One note of the state's own, so the count shows what
                                         // the restore added: 1 stays 1 without the moved note and
                                         // becomes 2 with it.
                                         n.createNewChildElement("NOTE")->setAttribute("text", "saved");
                                     }));
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.reqRereadMix.load(), c.reread);
        ASSERT_FALSE(p->assistant.notes.empty());
        EXPECT_EQ(p->assistant.notes.front().text.startsWith(kMovedNoteStart), c.movedNote) << p->assistant.notes.front().text;
        EXPECT_EQ(p->assistant.notes.size(), c.movedNote ? 2u : 1u);
        if (c.movedNote)
        {
            // The note shows the last part of the path only. For the relative path there is no
            // slash, and JUCE then returns the whole string, which is the name already.
            const auto name = c.path.fromLastOccurrenceOf("/", false, false);
            EXPECT_EQ(p->assistant.notes.front().text,
                      "The mix file " + name
                          + " is not where it was: the saved analysis is used, so changes are estimated. Drop the mix "
                            "again for exact values.");
            EXPECT_EQ(p->assistant.notes.front().mod, -1);

            // Saved and opened again, the project keeps one such note.
            const auto saved = saveState(*p);
            restoreState(*p, saved);
            EXPECT_EQ(p->assistant.notes.size(), 2u);
            EXPECT_EQ(saveState(*p), saved);
        }
    }
    dir.deleteRecursively();
}

// Fills many parts of the assistant with values unlike the defaults and restores the same state
// twice. The lists must be replaced and not added to, so the text after the second restore equals
// the text after the first.
TEST(HostStateRestore, RestoringTwiceGivesTheSameStateAndCountsEachTime)
{
    auto source = makeProcessor();
    setParam(*source, "eq_b1_g", -2.5f);
    lt::Reference r;
    r.name = "Track";
    r.values[0] = -8.75f;
    {
        const lt::ResultsLock::ScopedLockType lock(source->assistant.resultsLock);
        // The same reference twice: both must come back, since the text is compared with the
        // source's, so equal entries are not merged.
        source->assistant.references = { r, r };
        source->assistant.settings.useRef = true;
        source->assistant.settings.genre = 4;
        source->assistant.settings.amounts[3] = 0.5f;
        source->assistant.genreHow = "Picked";
        source->assistant.moduleWhy[1] = "EQ because";
        source->assistant.issues = { lt::Issue { static_cast<lt::IssueId>(7), 2, 120.0f, 240.0f, 31.5f, "Title", "Evidence", "Fix", true } };
        source->assistant.analysis = soundAnalysis();
        source->assistant.analysisValid = true;
    }
    // Slots 0 and 3 leave a gap between them, which shows that a slot comes back under its number
    // and not by its position in the list.
    source->assistant.storeSnap(0);
    source->assistant.storeSnap(3);
    const auto state = saveState(*source);

    auto p = makeProcessor();
    const int gen0 = p->assistant.changeGen.load();
    restoreState(*p, state);
    const auto once = assistantText(*p);
    // One restore counts as one change, however many fields it sets. The second one counts too,
    // though it brings nothing new.
    EXPECT_EQ(p->assistant.changeGen.load(), gen0 + 1);
    restoreState(*p, state);
    EXPECT_EQ(p->assistant.changeGen.load(), gen0 + 2);
    EXPECT_EQ(assistantText(*p), once);
    EXPECT_EQ(once, assistantText(*source)) << "what was saved comes back";
    EXPECT_EQ(saveState(*p), state);
}

// A reference named in a state an older version saved, with a
// right-to-left override in the name, comes back with U+FFFD in its place:
// the REFERENCE menu never shows a name reversed.
TEST(HostStateRestore, ReferenceNamesComeBackShowable)
{
    auto source = makeProcessor();
    lt::Reference r;
    // U+202E makes the text after it run from right to left, so the name would be shown with its
    // ending reversed. It is replaced by one character and not removed, and the characters around
    // it stay as they are.
    r.name = "evil" + juce::String::charToString(static_cast<juce::juce_wchar>(0x202E)) + "gpj.wav";
    r.values[0] = -8.75f;
    {
        const lt::ResultsLock::ScopedLockType lock(source->assistant.resultsLock);
        source->assistant.references = { r };
    }
    auto p = makeProcessor();
    restoreState(*p, saveState(*source));
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    ASSERT_EQ(p->assistant.references.size(), 1u);
    EXPECT_EQ(p->assistant.references[0].name,
              "evil" + juce::String::charToString(static_cast<juce::juce_wchar>(0xFFFD)) + "gpj.wav");
    EXPECT_FLOAT_EQ(p->assistant.references[0].values[0], -8.75f);
}

// A saved state comes back as it was saved. Knobs set as the assistant and
// the host set them, saved and reopened in a new instance, hold the same
// values and save the same bytes; a state holding values as an earlier build
// wrote them (off the knobs' own values, so each reopen moved them a little
// further: mb_lo_rel 250.02585, 250.02573, 250.02562...) settles on the first
// restore, and saved again gives the same bytes at once.
TEST(HostStateRestore, SavedStatesComeBackAsTheyWereSaved)
{
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    juce::Random rng(58);
    // Reads the raw values in the order of the table, so two instances can be compared with one
    // equality check. The comparison is exact, with no tolerance.
    const auto knobs = [](LumentraceProcessor& p) {
        std::vector<float> v;
        for (const auto& row : lt::kSpecs)
            v.push_back(paramValue(p, row.id));
        return v;
    };
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        auto source = makeProcessor();
        for (const auto& row : lt::kSpecs)
            if (auto* param = source->apvts.getParameter(row.id))
                param->setValueNotifyingHost(param->convertTo0to1(row.min + (row.max - row.min) * rng.nextFloat()));
        const auto saved = saveState(*source);
        auto reopened = makeProcessor();
        restoreState(*reopened, saved);
        EXPECT_EQ(knobs(*reopened), knobs(*source));
        EXPECT_EQ(saveState(*reopened), saved);

        // The same state with every continuous value off the knobs' own.
        auto xml = stateXml(saved);
        // Choices and toggles are left out, since their values are whole positions and a fraction
        // between them is not the case meant here.
        for (auto* c : xml->getChildWithTagNameIterator("PARAM"))
            if (const auto* row = lt::findSpec(c->getStringAttribute("id").toRawUTF8());
                row != nullptr && row->unit != lt::Unit::choice && row->unit != lt::Unit::toggle)
            {
                // One parameter gets the number from the comment above, so that known drift is
                // tried in each round. The others get a random double, which as a rule is not a
                // value the knob can hold.
                const double v = std::strcmp(row->id, "mb_lo_rel") == 0 ? 250.02585
                                                                         : row->min + (row->max - row->min) * rng.nextDouble();
                c->setAttribute("value", v);
            }
        // The first restore may move the values, so they are not compared with the XML. What
        // counts is the next step: the state saved by this instance must restore to the same knobs
        // and save to the same bytes.
        auto older = makeProcessor();
        restoreState(*older, blockOf(*xml));
        const auto once = saveState(*older);
        auto again = makeProcessor();
        restoreState(*again, once);
        EXPECT_EQ(knobs(*again), knobs(*older));
        EXPECT_EQ(saveState(*again), once) << "saved again, the same bytes at once";
    }
}

// The source sets only the list and useRef. The flag, the level and the tone target found after
// the restore have to be worked out from the references, and they must go back to the genre's
// values once a state without references is restored.
TEST(HostStateRestore, RestoredReferencesGiveTheirToneAndLoudnessTargets)
{
    auto source = makeProcessor();
    const float lufs[] = { -9.0f, -11.0f, -20.0f };
    std::vector<lt::Reference> refs;
    for (int i = 0; i < 3; ++i)
    {
        lt::Reference r;
        r.name = "Track " + juce::String(i);
        r.values[0] = lufs[i];
        // Each reference takes part only where it can be relied on: the third counts for the tone
        // but not for the level, the second for the level and for the lower bands.
        r.levelTrusted = i < 2; // the third one's level is not used
        r.lossy = i == 1;       // nor its top bands
        // The three curves have the same slope and the second lies 3 higher, so the mean shows
        // which of them were counted.
        for (int b = 0; b < lt::kNumBands; ++b)
            r.ltas[b] = static_cast<float>(b - 15) * 0.5f + (i == 1 ? 3.0f : 0.0f);
        refs.push_back(r);
    }
    {
        const lt::ResultsLock::ScopedLockType lock(source->assistant.resultsLock);
        source->assistant.references = refs;
        source->assistant.settings.useRef = true;
    }
    const auto state = saveState(*source);

    auto p = makeProcessor();
    restoreState(*p, state);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_TRUE(p->assistant.settings.hasRef);
    EXPECT_TRUE(p->assistant.settings.useRef);
    // (-9 - 11) / 2 is -10. With the third level counted it would be -13.3.
    EXPECT_NEAR(p->assistant.settings.refLufs, -10.0f, 1e-4f) << "the mean of the two trusted levels";
    for (int b = 0; b < lt::kNumBands; ++b)
    {
        const float base = static_cast<float>(b - 15) * 0.5f;
        // The lossy reference counts below 16 kHz only.
        const float expected = b >= 29 ? base : base + 1.0f;
        EXPECT_NEAR(p->assistant.settings.refTone[b], expected, 1e-4f) << "band " << b;
    }

    // A state without references takes the genre's own tone target back.
    auto empty = makeProcessor();
    const auto& row = lt::kStandards[lt::clampGenre(empty->assistant.settings.genre)];
    const auto none = saveState(*empty);
    {
        // The lock taken further up is let go for the restore and taken again at the closing
        // brace, so the checks after it read under the lock once more.
        const lt::ResultsLock::ScopedUnlockType unlock(p->assistant.resultsLock);
        restoreState(*p, none);
    }
    EXPECT_FALSE(p->assistant.settings.hasRef);
    EXPECT_FALSE(p->assistant.settings.useRef);
    // -100 stands for no reference level.
    EXPECT_EQ(p->assistant.settings.refLufs, -100.0f);
    for (int b = 0; b < lt::kNumBands; ++b)
        EXPECT_EQ(p->assistant.settings.refTone[b], row.band[b][2]) << "band " << b;
}

TEST(HostStateRestore, StoredBasisIsRecognisedByTheChainIdentity)
{
    // Knob values anywhere on their ranges, as a host's automation leaves
    // them: the basis stored with a project must match the restored knobs
    // exactly, or a fit after reopening would forget the snapshot it starts from.
    juce::Random random(23);
    for (int trial = 0; trial < 12; ++trial)
    {
        auto source = makeProcessor();
        for (const auto& row : lt::kSpecs)
            if (auto* param = source->apvts.getParameter(row.id))
                param->setValueNotifyingHost(random.nextFloat());
        source->assistant.storeSnap(1);
        // The recall is what makes the stored slot the basis. Slot 1 is called "snapshot B", slot
        // 0 "snapshot A".
        source->assistant.recallSnap(1);
        {
            const lt::ResultsLock::ScopedLockType lock(source->assistant.resultsLock);
            // Amounts set by hand, unlike anything an instance that has played nothing would
            // measure. Found again in the fit settings at the end, they prove that they travelled
            // with the basis through all the reopenings.
            source->assistant.basis.amKnown = true;
            source->assistant.basis.amMb[2] = -3.5f;
            source->assistant.basis.amClip = 1.25f;
        }
        ASSERT_EQ(source->assistant.basisName(), "snapshot B");
        const auto state = saveState(*source);

        // Reopened again and again, each time saved by the instance before.
        auto p = makeProcessor();
        restoreState(*p, state);
        // Each pass saves the current instance and puts a new one in its place, so a rounding
        // error would add up from pass to pass and sooner or later break the match. The state has
        // to be taken before the assignment, which destroys the old instance.
        for (int reopen = 0; reopen < 4; ++reopen)
        {
            EXPECT_EQ(p->assistant.basisName(), "snapshot B") << "trial " << trial << ", reopened " << reopen;
            const auto again = saveState(*p);
            p = makeProcessor();
            restoreState(*p, again);
            // Compares the assistant's part as one line of XML without a header, the form in which
            // assistantText has to give it for the two to be equal.
            EXPECT_EQ(assistantText(*p), stateXml(again)->getChildByName("LUMENTRACE")->toString(
                                             juce::XmlElement::TextFormat().singleLine().withoutHeader()))
                << "the basis saves back the same";
        }
        EXPECT_EQ(p->assistant.basisName(), "snapshot B") << "trial " << trial;
        // Arming a fit takes over the basis, its name and its amounts, if the knobs still match
        // it. The hash check at the end ties the parameters of the fit to those of the basis.
        p->assistant.armFit();
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_TRUE(p->assistant.fitArmed);
        EXPECT_EQ(p->assistant.fitSettings.basisName, "snapshot B") << "trial " << trial;
        EXPECT_TRUE(p->assistant.fitSettings.amKnown) << "the basis' amounts, not the silent meters";
        EXPECT_EQ(p->assistant.fitSettings.amMb[2], -3.5f);
        EXPECT_EQ(p->assistant.fitSettings.amClip, 1.25f);
        EXPECT_EQ(p->assistant.basis.hash, lt::hashParams(p->assistant.fitSettings.params));
    }

    // Knobs moved before saving: the basis is not theirs after reopening either.
    auto source = makeProcessor();
    setParam(*source, "eq_b2_g", 3.0f);
    source->assistant.storeSnap(0);
    source->assistant.recallSnap(0);
    // A quarter of a dB away is enough to break the match, and the name falls back to "the current
    // settings". The basis itself is kept and saved, so it is recognised again once the knob is
    // back at 3.0.
    setParam(*source, "eq_b2_g", 3.25f);
    ASSERT_EQ(source->assistant.basisName(), "the current settings");
    auto p = makeProcessor();
    restoreState(*p, saveState(*source));
    EXPECT_EQ(p->assistant.basisName(), "the current settings");
    setParam(*p, "eq_b2_g", 3.0f);
    EXPECT_EQ(p->assistant.basisName(), "snapshot A") << "until they are back where the basis has them";
}

//==============================================================================
namespace
{
// A measurement of three seconds with a distinct value in every field.
lt::Insight soundInsight()
{
    lt::Insight in;
    in.valid = true;
    in.duration = 3.0f;
    // A running value that grows with each use, so two fields swapped or shifted on the way
    // through the text would not compare equal. Some are negated to give both signs.
    float v = 0.25f;
    for (int s = 0; s < 3; ++s)
    {
        lt::InsightSecond sec;
        sec.time = static_cast<float>(s);
        sec.cellClass = static_cast<std::uint8_t>(s % 3);
        sec.cellLoudness = -12.0f - static_cast<float>(s);
        sec.level = (v += 0.37f);
        for (auto& part : sec.bandLevels)
            for (float& b : part)
                b = -(v += 0.11f);
        for (float& b : sec.bandPeak)
            b = (v += 0.07f);
        sec.peakOverLevel = (v += 0.5f);
        sec.mud = -(v += 0.2f);
        sec.presence = (v += 0.3f);
        for (float& c : sec.centreShare)
            c = 0.5f / (v += 1.0f);
        sec.kickOverBass = (v += 0.1f);
        sec.bassBoom = (v += 0.1f);
        sec.leadOverRest = -(v += 0.1f);
        in.seconds.push_back(sec);
    }
    // The bound is included: lowHitOverHeld is itself an index that gets a value.
    for (int m = 0; m <= lt::lowHitOverHeld; ++m)
    {
        in.metric[m] = static_cast<float>(m) * 1.5f - 4.0f;
        // Clears one flag in four, at 1, 5, 9 and so on, so that both states of the flag have to
        // survive.
        in.measured[m] = m % 4 != 1;
    }
    // Set after the loop, which gives values by index alone and could leave a number here that no
    // correlation between -1 and 1 can have.
    in.metric[lt::correlationLow] = 0.35f; // a correlation
    in.boomHz = 63.0f;
    in.kickBandHz = 50.0f;
    in.leadBand[0] = 800.0f;
    in.leadBand[1] = 3150.0f;
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 4; ++k)
            in.regionShare[r][k] = 0.1f * static_cast<float>(r + k);
    in.frames = 37;
    return in;
}

// The text of a measurement with one 32-bit word replaced.
juce::String withWord(const lt::Insight& in, int word, juce::uint32 value)
{
    juce::MemoryBlock b;
    b.fromBase64Encoding(lt::insightText(in));
    std::memcpy(static_cast<char*>(b.getData()) + 4 * word, &value, 4);
    return b.toBase64Encoding();
}
} // namespace

// A master LISTEN made is saved with what was measured of the mix and the
// check of the master (its audio is not); each is restored only whole and
// sound, and a state without them (an older one, or a mix file's) restores as
// before: the analysis alone.
TEST(HostStateRestore, HeardMeasurementsAreReadOnlyWhole)
{
    const lt::Insight measured = soundInsight();
    auto heard = makeProcessor();
    {
        auto& a = heard->assistant;
        const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
        a.analysis = soundAnalysis();
        a.analysisValid = true;
        a.insight = measured;
        a.insightValid = true;
        a.heardFrom = 20.0;
        a.mixReadNote = "Cut at 0:30: the transport jumped away from there (a loop or a locate). LISTEN heard 0:20 to 0:30.";
        a.verifyShown.ok = true;
        a.verifyShown.analysis = soundAnalysis();
        // Makes the check's analysis differ from that of the mix, -9 against -11.5. The metric
        // below does the same for the measurement, so neither can be restored in place of the
        // other unnoticed.
        a.verifyShown.analysis.integrated = -9.0f;
        a.verifyShown.insight = measured;
        a.verifyShown.insight.metric[0] = 2.5f;
        a.verifyShown.gain = 3.4f;
        a.verifyShown.limitAvg = 0.5f;
        a.verifyShown.limitP95 = 1.25f;
        a.verifyShown.limitMax = 1.5f;
        a.verifyShown.limitMaxAt = 4.25f;
        a.verifyShown.limitCurve = { 0.0f, 0.75f, 0.5f, 0.25f, 1.5f };
        a.verifyShown.trim = -0.02f;
        a.verifyShownValid = true;
    }
    const auto saved = saveState(*heard);
    // The bits of a quiet NaN as a 32-bit float, written as a word because withWord replaces bits
    // and not numbers.
    const juce::uint32 nan = 0x7fc00000u;

    // The two flags say which of the two parts must survive. heardFrom is 20 unless a case says
    // otherwise, since damage to the measurement leaves that key as it is.
    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> edit;
        bool insight, check;
        double heardFrom = 20.0;
    };
    // The check goes whenever the measurement goes, but not the other way round: with only the
    // check damaged, the measurement stays. Word 0 is set to another format, and word 1, the
    // number of seconds, to 4 where the text holds 3. With a mixFile key neither part is restored.
    const Case cases[] = {
        { "as saved", [](juce::XmlElement&) {}, true, true },
        { "saved before they were kept",
          [](juce::XmlElement& n)
          {
              // With its key gone, heardFrom comes back as -1, the value for not known.
              for (const char* key : { "insight", "heardFrom", "heardStop" })
                  n.removeAttribute(key);
              n.deleteAllChildElementsWithTagName("VERIFIED");
          },
          false, false, -1.0 },
        { "a number that is none", [&](juce::XmlElement& n) { n.setAttribute("insight", withWord(measured, 70, nan)); },
          false, false },
        { "more seconds than it holds", [&](juce::XmlElement& n) { n.setAttribute("insight", withWord(measured, 1, 4)); },
          false, false },
        { "another format", [&](juce::XmlElement& n) { n.setAttribute("insight", withWord(measured, 0, 2)); }, false,
          false },
        { "a count no measurement has", [](juce::XmlElement& n) { n.setAttribute("insight", "2000000000.ABCDEF"); },
          false, false },
        { "cut short",
          [](juce::XmlElement& n)
          {
              // The half that is kept starts with the count, so the text still promises the full
              // number of bytes and has too few characters for them.
              const auto t = n.getStringAttribute("insight");
              n.setAttribute("insight", t.substring(0, t.length() / 2));
          },
          false, false },
        { "the check without its analysis",
          [](juce::XmlElement& n) { n.getChildByName("VERIFIED")->setAttribute("analysis", "100.ABCDEF"); }, true,
          false },
        { "a mix file's state", [](juce::XmlElement& n) { n.setAttribute("mixFile", "/nowhere/mix.wav"); }, false,
          false, -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto xml = stateXml(saved);
        c.edit(*xml->getChildByName("LUMENTRACE"));
        auto p = makeProcessor();
        restoreState(*p, blockOf(*xml));
        auto& a = p->assistant;
        const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
        // Checked in each case: damage to the measurement or to the check must not cost the
        // analysis of the mix.
        EXPECT_TRUE(a.analysisValid.load());
        EXPECT_EQ(a.analysis.integrated, -11.5f);
        // The flag beside the measurement and the one inside it must agree, so code that looks at
        // either gets the same answer.
        EXPECT_EQ(a.insightValid.load(), c.insight);
        EXPECT_EQ(a.insight.valid, c.insight);
        EXPECT_EQ(a.verifyShownValid, c.check);
        if (c.insight)
        {
            EXPECT_EQ(lt::insightText(a.insight), lt::insightText(measured)) << "every value as it was";
        }
        if (c.check)
        {
            EXPECT_EQ(std::memcmp(&a.verifyShown.analysis, &heard->assistant.verifyShown.analysis, sizeof(lt::Analysis)),
                      0);
            EXPECT_EQ(lt::insightText(a.verifyShown.insight), lt::insightText(heard->assistant.verifyShown.insight));
            EXPECT_EQ(a.verifyShown.limitCurve, heard->assistant.verifyShown.limitCurve);
            EXPECT_EQ(a.verifyShown.gain, 3.4f);
            EXPECT_EQ(a.verifyShown.limitMaxAt, 4.25f);
            EXPECT_EQ(a.verifyShown.trim, -0.02f);
            // A restored check is a finished one, so nothing may be left waiting for its result.
            EXPECT_FALSE(a.verifyPending.load());
        }
        EXPECT_EQ(a.heardFrom, c.heardFrom);
    }
}
