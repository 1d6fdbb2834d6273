// Every record a restore brings back is checked before it is taken, as the
// loudness landing is: the check of a LISTEN master, the measurement of the
// heard mix, references, findings, issues, snapshots and the fit basis. One
// with figures no measurement gives (not finite, outside what the program
// measures, or at odds with each other) is left out, and one note first
// among the notes says what was left out; sound records come back as saved.

#include "state/Figures.h"
#include "state/HeardMaster.h"
#include "support/StateKit.h"
#include "ui/screen/ProcessorFeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using namespace lt::test;

const juce::String kLeftOut = "Part of the saved state of this session was not restored: it holds ";

std::unique_ptr<LumentraceProcessor> restored(const juce::XmlElement& xml)
{
    auto p = makeProcessor();
    stopWorker(*p);
    restoreState(*p, blockOf(xml));
    return p;
}

juce::String firstNote(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.notes.empty() ? juce::String() : p.assistant.notes.front().text;
}

// The largest number a text quotes.
double largestNumberIn(const juce::String& text)
{
    double most = 0.0;
    for (int i = 0; i < text.length();)
    {
        if (juce::CharacterFunctions::isDigit(text[i]))
        {
            int j = i;
            while (j < text.length() && (juce::CharacterFunctions::isDigit(text[j]) || text[j] == '.'))
                ++j;
            most = std::max(most, text.substring(i, j).getDoubleValue());
            i = j;
        }
        else
            ++i;
    }
    return most;
}
} // namespace

// A LISTEN master's check with limiting no limiter gives (the 3.4e38 and
// -1e30 of a damaged project, figures that are not numbers, figures at odds
// with each other or with the curve) reopens without the check, with a note, and the face's LIMITING
// quotes no such figure; a sound check reopens as it was saved.
TEST(RestoredFigures, ACheckWithImpossibleLimitingIsLeftOutWithANote)
{
    const auto listen = corpusState("real-listen-master.bin");
    auto base = stateXml(listen);
    ASSERT_NE(base, nullptr);
    const auto* verified = base->getChildByName("LUMENTRACE")->getChildByName("VERIFIED");
    ASSERT_NE(verified, nullptr) << "a LISTEN master's state keeps the check of its master";
    const double most = verified->getDoubleAttribute("limitMax");
    ASSERT_GT(most, 0.1);

    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> edit;
        bool sound;
    };
    const auto set = [](const char* key, const juce::String& v) {
        return [key, v](juce::XmlElement& e) { e.setAttribute(key, v); };
    };
    const Case cases[] = {
        { "as saved", [](juce::XmlElement&) {}, true },
        { "average limiting of 3.4e38", set("limitAvg", "3.4e38"), false },
        { "the most limiting 3.4e38", set("limitMax", "3.4e38"), false },
        { "average limiting of -1e30", set("limitAvg", "-1e30"), false },
        { "the loudest moments' limiting over the most", set("limitP95", juce::String(most + 1.0)), false },
        { "the most limiting not the curve's peak", set("limitMax", juce::String(most * 0.5)), false },
        { "the most limiting past the track's end", set("limitMaxAt", "1e9"), false },
        { "a GAIN the knob cannot hold", set("gain", "80"), false },
        { "a trim above 0 dB", set("trim", "3"), false },
        { "a stop without holding back", set("stopBy", "2"), false },
        // Not numbers, and numbers past any float: read as 0 before, so the
        // check reopened quoting a GAIN it then saved as 0.
        { "a GAIN that is not a number", set("gain", "nan"), false },
        { "a GAIN past any float", set("gain", "1e39"), false },
        { "average limiting that is not a number", set("limitAvg", "NaN"), false },
        { "the loudest moments' limiting infinite", set("limitP95", "-inf"), false },
        { "a trim that is not a number", set("trim", "nan"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto xml = std::make_unique<juce::XmlElement>(*base);
        c.edit(*xml->getChildByName("LUMENTRACE")->getChildByName("VERIFIED"));
        auto p = restored(*xml);
        lt::VerifyResult check;
        const bool kept = p->assistant.verified(check);
        EXPECT_EQ(kept, c.sound);
        EXPECT_EQ(firstNote(*p).startsWith(kLeftOut + "the check of its master with figures no master has"), !c.sound)
            << firstNote(*p);
        const auto texts = lt::ui::computeReadout(lt::ui::readoutInputs(*p));
        const auto& limiting = texts.cells[lt::ui::cellLimiting];
        EXPECT_LE(largestNumberIn(limiting.valueText + " " + limiting.inputText), lt::kMostLimitingDb)
            << limiting.valueText << " / " << limiting.inputText;
        if (c.sound)
        {
            EXPECT_FLOAT_EQ(check.limitMax, static_cast<float>(most));
            EXPECT_TRUE(saveState(*p) == listen) << "as saved";
        }
        else
        {
            auto saved = stateXml(saveState(*p));
            EXPECT_EQ(saved->getChildByName("LUMENTRACE")->getChildByName("VERIFIED"), nullptr);
        }
    }
}

// The other records: each with one impossible figure is left out, the rest
// of its kind kept, and the note names what was left out.
TEST(RestoredFigures, RecordsWithImpossibleFiguresAreLeftOutAndNamed)
{
    auto source = makeProcessor();
    fillFullState(*source);
    {
        const lt::ResultsLock::ScopedLockType lock(source->assistant.resultsLock);
        source->assistant.mixFile.clear();
    }
    auto base = stateXml(saveState(*source));
    auto listenBase = stateXml(corpusState("real-listen-master.bin"));
    ASSERT_NE(listenBase, nullptr);

    struct Counts
    {
        size_t references, findings, issues, snapFindings;
    };
    const Counts whole { 8, 6, 4, 6 };
    struct Case
    {
        const char* what;
        bool listen; // edits the LISTEN master's state
        std::function<void(juce::XmlElement&)> edit;
        Counts left;
        const char* named; // nullptr: nothing left out
    };
    const auto first = [](juce::XmlElement& n, const char* tag) { return n.getChildByName(tag); };
    const Case cases[] = {
        { "as saved", false, [](juce::XmlElement&) {}, whole, nullptr },
        { "a reference louder than anything", false,
          [&](juce::XmlElement& n) {
              first(n, "REFERENCE")->setAttribute("values", "340000000000000000000000000000000000000.000,-7.000");
          },
          { 7, 6, 4, 6 }, "a reference track with figures no track has" },
        { "a reference spectrum of 1e30", false,
          [&](juce::XmlElement& n) { first(n, "REFERENCE")->setAttribute("ltas", "1e30,0,0"); }, { 7, 6, 4, 6 },
          "a reference track with figures no track has" },
        { "a finding measured at 1e30 dB", false,
          [&](juce::XmlElement& n) { first(n, "FINDING")->setAttribute("measured", "1e30"); }, { 8, 5, 4, 6 },
          "a finding with figures no plan has" },
        { "a finding's range upside down", false,
          [&](juce::XmlElement& n) {
              first(n, "FINDING")->setAttribute("rangeLo", "3");
              first(n, "FINDING")->setAttribute("rangeHi", "-3");
          },
          { 8, 5, 4, 6 }, "a finding with figures no plan has" },
        { "an issue at a time past any track", false,
          [&](juce::XmlElement& n) { first(n, "ISSUE")->setAttribute("time", "1e30"); }, { 8, 6, 3, 6 },
          "an issue with figures no mix has" },
        { "an issue below 0 Hz", false, [&](juce::XmlElement& n) { first(n, "ISSUE")->setAttribute("hz", "-5"); },
          { 8, 6, 3, 6 }, "an issue with figures no mix has" },
        { "a snapshot's finding of 1e30", false,
          [&](juce::XmlElement& n) {
              first(*first(*first(n, "SNAPS"), "SNAP"), "FINDING")->setAttribute("before", "-1e30");
          },
          { 8, 6, 4, 5 }, "a finding with figures no plan has" },
        { "a fit basis's multiband figure of 3.4e38", false,
          [&](juce::XmlElement& n) { first(*first(n, "SNAPS"), "BASIS")->setAttribute("amMb1", "3.4e38"); }, whole,
          "the fit basis with Multiband or Clipper figures no master has" },
        { "a plan solved from 1e30 LUFS", false, [](juce::XmlElement& n) { n.setAttribute("planInLufs", "1e30"); },
          whole, "the loudness its plan was solved from with a figure no mix has" },
        { "a heard mix measured as 1e30 seconds", true,
          [](juce::XmlElement& n) {
              lt::Insight in;
              ASSERT_TRUE(lt::readInsightText(n.getStringAttribute("insight"), in));
              in.duration = 1e30f;
              n.setAttribute("insight", lt::insightText(in));
          },
          { 0, 0, 0, 0 }, "the measurement of the heard mix with figures no measurement gives" },
        { "a heard second louder than anything", true,
          [](juce::XmlElement& n) {
              lt::Insight in;
              ASSERT_TRUE(lt::readInsightText(n.getStringAttribute("insight"), in));
              in.seconds[3].bandLevels[1][7] = 3.4e38f;
              n.setAttribute("insight", lt::insightText(in));
          },
          { 0, 0, 0, 0 }, "the measurement of the heard mix with figures no measurement gives" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto xml = std::make_unique<juce::XmlElement>(c.listen ? *listenBase : *base);
        c.edit(*xml->getChildByName("LUMENTRACE"));
        auto p = restored(*xml);
        const auto note = firstNote(*p);
        if (c.named == nullptr)
            EXPECT_FALSE(note.startsWith(kLeftOut)) << note;
        else
            EXPECT_TRUE(note.startsWith(kLeftOut + c.named + ", which Lumentrace never writes. The rest was restored."))
                << note;
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        auto& a = p->assistant;
        if (c.listen)
        {
            EXPECT_FALSE(a.insightValid.load());
            continue;
        }
        EXPECT_EQ(a.references.size(), c.left.references);
        EXPECT_EQ(a.findings.size(), c.left.findings);
        EXPECT_EQ(a.issues.size(), c.left.issues);
        int snapFindings = 0;
        for (const auto& f : a.engine.snaps[0].tree)
            snapFindings += f.hasType("FINDING") ? 1 : 0;
        EXPECT_EQ(static_cast<size_t>(snapFindings), c.left.snapFindings);
        for (const auto& f : a.findings)
            EXPECT_TRUE(lt::soundFinding(f));
        EXPECT_TRUE(std::abs(a.planInLufs) <= 300.0f);
        for (float v : a.basis.amMb)
            EXPECT_TRUE(std::abs(v) <= lt::kMostLimitingDb);
    }
}

// A preset's snapshot is checked as it is applied, as a restored one is.
TEST(RestoredFigures, APresetsImpossibleFindingIsLeftOutWithANote)
{
    TempPresetFolder temp;
    auto p = makeProcessor();
    stopWorker(*p);
    fillFullState(*p);
    ASSERT_TRUE(p->assistant.savePreset("Night"));
    auto xml = juce::parseXML(temp.folder.getChildFile("Night.lumentrace"));
    ASSERT_NE(xml, nullptr);
    xml->getChildByName("SNAP")->getChildByName("FINDING")->setAttribute("hz", "1e12");
    ASSERT_TRUE(xml->writeTo(temp.folder.getChildFile("Night.lumentrace")));
    p->assistant.loadPreset("Night");
    EXPECT_TRUE(firstNote(*p).startsWith("Part of preset 'Night' was not restored: it holds a finding with figures no "
                                         "plan has, which Lumentrace never writes."))
        << firstNote(*p);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(p->assistant.findings.size(), 5u);
}
