// One quantity, one figure, one text on every page: the guide and the FULL
// PICTURE quote a finding from the same record; LIMITING says whether a
// figure is the average or the most wherever it shows; ranges and
// percentages print in one form; a time is the song's time on every page and
// in the live readout. Screenshots: build/screens/one-figure/.

#include "ui/screen/FullPicture.h"

#include "text/Quantities.h"

#include "support/FaceWalk.h"
#include "support/HostRig.h"
#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

const juce::String& arrow()
{
    static const juce::String s(juce::CharPointer_UTF8(" \xe2\x86\x92 "));
    return s;
}

// Every text the face shows, a paint's lines joined as the paragraphs they wrap.
std::vector<juce::String> textsOf(lt::test::PanelFixture& fx)
{
    std::vector<juce::String> out;
    for (const auto& t : lt::test::walkFace(*fx.panel, [&fx] { fx.tick(); }))
        out.push_back(t.text.replace("\n", " "));
    return out;
}

std::vector<juce::String> allTexts(lt::test::PanelState state)
{
    lt::test::PanelFixture fx(state);
    fx.tick(2);
    return textsOf(fx);
}
} // namespace

// The WHAT THE MASTER DID list quotes each finding's figures as the guide's
// line for it does (the master checked again on the whole track), in the
// same text, on the row and in its hover.
TEST(OneFigure, TheGuideAndTheFullPictureQuoteOneRecord)
{
    // A finding of every kind, with the solve's figures, and the master
    // checked on the whole track: its regions a little off the mix's, so the
    // figures checked again differ from the solve's.
    lt::test::PanelFixture fx(lt::test::PanelState::longGuide);
    auto& p = *fx.proc;
    lt::test::checkMasterOffTheSolve(p);
    auto& panel = *fx.panel;
    auto& screen = panel.screen;
    panel.showPage(96);
    fx.tick(2);
    screen.listShown = 0;
    screen.setSize(screen.getWidth(), 3000);
    const auto lines = lt::test::paintedLines(screen);
    lt::test::saveScreen(lt::test::paintToImage(screen, 1.0f), "one-figure/full-picture-list");

    int compared = 0, apart = 0;
    for (const auto& item : screen.guide.items)
    {
        if (item.findingIndex < 0 || !item.hasValues)
            continue;
        const auto& f = screen.findings[static_cast<size_t>(item.findingIndex)];
        SCOPED_TRACE(utf8(f.title));
        const juce::String figures = lt::valueText(item.mixValue, item.unit) + arrow()
                                     + lt::valueText(item.masterValue, item.unit);
        // The guide prints them so ...
        EXPECT_TRUE(item.compare.contains("mix " + lt::valueText(item.mixValue, item.unit) + arrow() + "master "
                                          + lt::valueText(item.masterValue, item.unit))
                    || item.compare.contains("Mix " + lt::valueText(item.mixValue, item.unit) + arrow() + "master "
                                             + lt::valueText(item.masterValue, item.unit)))
            << utf8(item.compare);
        // ... and so does the list's row.
        bool onRow = false;
        for (const auto& l : lines)
            onRow = onRow || l.text.startsWith(figures);
        EXPECT_TRUE(onRow) << utf8(figures) << "\n" << utf8(lt::test::paintedText(lines));
        // Its hover too.
        for (const auto& h : screen.rowHits)
            if (h.index == item.findingIndex)
            {
                screen.mouseMove(lt::test::mouseEvent(screen, h.row.getCentre(), h.row.getCentre()));
                EXPECT_TRUE(panel.help.text.contains(lt::figureLabel(f) + ": " + lt::valueText(item.mixValue, item.unit)
                                                     + " before, " + lt::valueText(item.masterValue, item.unit)
                                                     + " after."))
                    << utf8(panel.help.text);
            }
        ++compared;
        if (lt::oneDecimalText(f.after) != lt::oneDecimalText(item.masterValue))
            ++apart; // the solve's own figure differs: the list must not quote it
    }
    EXPECT_GE(compared, 2);
    EXPECT_GE(apart, 1) << "the fixture's master checked again differs from the solve's figures";
}

// LIMITING: every figure of it names the average or the most.
TEST(OneFigure, LimitingNamesTheAverageOrTheMost)
{
    lt::test::PanelFixture fx(lt::test::PanelState::verifiedMaster);
    fx.tick(2);
    const auto& cell = fx.panel->readout.cells[lt::ui::cellLimiting];
    EXPECT_TRUE(cell.inputText.startsWith("average  max ")) << utf8(cell.inputText);

    const std::vector<juce::String> texts = textsOf(fx);
    const std::regex figure(R"(\d+\.\d dB\b.*\blimiting|\blimiting\b.*\d+\.\d dB\b)");
    int found = 0;
    for (const auto& t : texts)
        for (const auto& sentence : juce::StringArray::fromTokens(t.replace(". ", "|").replace("; ", "|"), "|", ""))
        {
            if (!std::regex_search(utf8(sentence), figure))
                continue;
            ++found;
            EXPECT_TRUE(sentence.contains("average") || sentence.contains("most") || sentence.contains("max")
                        || sentence.contains("loudest"))
                << utf8(sentence);
        }
    EXPECT_GT(found, 0);
}

// A range prints as "lo to hi unit" (the unit once, never "..", never a
// decimal range without its unit); a percentage with one blank before "%".
TEST(OneFigure, RangesAndPercentagesInOneForm)
{
    const std::regex dots(R"(\d \.\. [-+]?\d)");
    const std::regex unitTwice(R"(\d (dB|LUFS|LU|dBTP) to [-+]?\d)");
    const std::regex noUnit(R"([-+]?\d+\.\d to [-+]?\d+\.\d(?![\d.])(?! ?(dB|LUFS|LU|dBTP|kHz|Hz|ms)\b))");
    const std::regex glued(R"(\d%)");
    int ranges = 0;
    for (const auto state : { lt::test::PanelState::verifiedMaster, lt::test::PanelState::longGuide })
        for (const auto& text : allTexts(state))
        {
            const std::string s = utf8(text);
            EXPECT_FALSE(std::regex_search(s, dots)) << s;
            EXPECT_FALSE(std::regex_search(s, unitTwice)) << s;
            EXPECT_FALSE(std::regex_search(s, noUnit)) << s;
            EXPECT_FALSE(std::regex_search(s, glued)) << s;
            ranges += text.contains(" to ") ? 1 : 0;
        }
    EXPECT_GT(ranges, 10);
    EXPECT_EQ(lt::rangeText(-2.24f, 2.24f, "dB"), "-2.2 to +2.2 dB");
    EXPECT_EQ(lt::rangeText(-13.44f, -10.86f, "LUFS"), "-13.4 to -10.9 LUFS");
    EXPECT_EQ(lt::rangeText(0.31f, 0.9f, ""), "0.31 to 0.90");
    EXPECT_EQ(lt::rangeText(8.0f, 11.04f, "dB", false), "8.0 to 11.0 dB");
    EXPECT_EQ(lt::percentText(0.514f), "51 %");
}

// A mix heard from 0:30 of the song: the most limiting at 21.5 s into the
// capture is at 0:52 on every page that names it.
TEST(OneFigure, TimesAreTheSongsOnEveryPage)
{
    lt::test::PanelFixture fx(lt::test::PanelState::verifiedMaster);
    auto& p = *fx.proc;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.heardFrom = 30.0;
    }
    // The master checked again with the song's start known.
    lt::test::handOverCheck(p, {});
    p.timerCallback();
    fx.tick(2);
    ASSERT_EQ(p.assistant.currentSettings().songStart, 30.0f);
    const juce::String when = lt::timeText(21.5f + 30.0f);
    ASSERT_EQ(when, "0:52");

    const auto& cell = fx.panel->readout.cells[lt::ui::cellLimiting];
    EXPECT_TRUE(cell.inputText.endsWith(" at " + when)) << utf8(cell.inputText);
    bool sentence = false;
    for (const auto& f : fx.panel->screen.findings)
        if (f.kind == lt::Kind::loudness)
        {
            sentence = true;
            EXPECT_TRUE(f.did.contains("at " + when)) << utf8(f.did);
        }
    EXPECT_TRUE(sentence);
    fx.panel->showPage(96);
    fx.tick();
    bool marked = false;
    for (const auto& l : lt::test::paintedLines(fx.panel->screen))
        marked = marked || l.text == lt::limitingMostText(3.1f, 21.5f + 30.0f);
    EXPECT_TRUE(marked) << utf8(lt::limitingMostText(3.1f, 51.5f));
}

// Played in a host from 1:00 of the song: the live readout's most limiting
// is placed in song time too, not in time since the meters started.
TEST(OneFigure, TheLiveMostLimitingIsInSongTime)
{
    lt::test::Rig rig;
    rig.allModulesOff();
    rig.set("li_on", 1.0f);
    rig.set("li_gain", 18.0f);
    const juce::int64 start = 60 * 48000;
    rig.head.time = start;
    rig.index = start;
    rig.play(4 * 48000, lt::test::noise(0.3f));
    const float at = rig.proc->engine.maxLoudGrSec.load();
    ASSERT_GT(rig.proc->engine.maxLoudGr.load(), 0.5f);
    EXPECT_GE(at, 59.9f);
    EXPECT_LE(at, 64.0f);
}
