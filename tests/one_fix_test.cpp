// One fix, one set of numbers: what the guide asks of the mix for a check is
// what FOR YOUR MIX asks (the same band, the same amount), and every typical
// range reads in one form on every page. Screenshots:
// build/screens/one-fix/.

#include "ui/screen/FullPicture.h"

#include "explain/Diagnose.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include "support/FaceWalk.h"
#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

// A page's painted lines as one paragraph: wrapped lines joined with a blank.
juce::String paragraphOf(const std::vector<lt::test::PaintedLine>& lines)
{
    juce::StringArray parts;
    for (const auto& l : lines)
        parts.add(l.text.trim());
    return parts.joinIntoString(" ");
}

// Every amount an advice asks for ("by about 3.5 dB"), in order.
std::vector<juce::String> amountsIn(const juce::String& text)
{
    std::vector<juce::String> out;
    const std::string s = utf8(text);
    static const std::regex amount(R"(by about (\d+\.\d) dB)");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), amount); it != std::sregex_iterator(); ++it)
        out.push_back(juce::String((*it)[1].str()));
    return out;
}

// The whole-mix checks of the fixture's mix, as the worker hands them over
// with its plan.
void diagnoseTheMix(lt::test::PanelFixture& fx)
{
    auto& p = *fx.proc;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.issues =
            lt::diagnose(p.assistant.analysis, lt::Insight {}, p.assistant.currentSettings(), p.assistant.plan);
    }
    p.assistant.changeGen.fetch_add(1);
    p.timerCallback();
    fx.tick(2);
}

// The master checked on the whole track, its regions and bands a little off
// the mix's, so the figures checked again differ from the solve's own.
void checkMasterOffTheSolve(lt::test::PanelFixture& fx)
{
    lt::test::checkMasterOffTheSolve(*fx.proc);
    fx.tick(2);
}
} // namespace

// Each check the guide judges asks the same of the mix on the guide and on
// FOR YOUR MIX: the same advice, so the same band and the same amount; a
// region's figure in its evidence is the one the balance chart prints.
TEST(OneFix, TheGuideAndForYourMixAskOneAmount)
{
    for (const auto state : { lt::test::PanelState::verifiedMaster, lt::test::PanelState::longGuide })
    {
        SCOPED_TRACE(lt::test::fixtureName(state));
        lt::test::PanelFixture fx(state);
        fx.tick(2);
        diagnoseTheMix(fx);
        if (state == lt::test::PanelState::longGuide)
            checkMasterOffTheSolve(fx);
        ASSERT_FALSE(fx.panel->screen.issues.empty());
        auto& panel = *fx.panel;
        auto& screen = panel.screen;
        panel.showPage(96);
        fx.tick(2);
        screen.listShown = 1;
        screen.setSize(screen.getWidth(), 4000);
        const auto lines = lt::test::paintedLines(screen);
        const juce::String mixList = paragraphOf(lines);
        lt::test::saveScreen(lt::test::paintToImage(screen, 1.0f),
                             juce::String("one-fix/for-your-mix-") + lt::test::fixtureName(state));

        int compared = 0;
        for (const auto& item : screen.guide.items)
        {
            if (item.issueIndex < 0 || item.issueIndex >= static_cast<int>(screen.issues.size())
                || item.mixFix.isEmpty())
                continue;
            const lt::Issue& issue = screen.issues[static_cast<size_t>(item.issueIndex)];
            if (issue.skipped)
                continue;
            SCOPED_TRACE(utf8(item.title));
            // An advice asks for a move, never for none.
            EXPECT_FALSE(item.mixFix.contains("by about 0.0 dB")) << utf8(item.mixFix);
            // The row's own text on the list, as painted.
            EXPECT_TRUE(mixList.contains(item.mixFix.trim()))
                << "guide: " << utf8(item.mixFix) << "\nFOR YOUR MIX:\n" << utf8(lt::test::paintedText(lines));
            // No amount on the list the guide does not ask.
            for (const auto& a : amountsIn(mixList.fromFirstOccurrenceOf(issue.title, false, false)
                                               .upToFirstOccurrenceOf(" " + item.mixFix.trim(), true, false)))
                EXPECT_TRUE(item.mixFix.contains("by about " + a + " dB")) << utf8(a) << " | " << utf8(item.mixFix);
            ++compared;
        }
        EXPECT_GE(compared, 1);

        // A region's evidence names its figure against the genre's median,
        // the one the balance chart over the list prints for that region.
        screen.listShown = 0;
        const juce::String chart = lt::test::paintedText(lt::test::paintedLines(screen));
        static const std::regex median(R"(\(([+-]?\d+\.\d) dB against the median\))");
        int regions = 0;
        for (const auto& issue : screen.issues)
        {
            const std::string evidence = utf8(issue.evidence);
            std::smatch m;
            if (!std::regex_search(evidence, m, median))
                continue;
            ++regions;
            EXPECT_TRUE(chart.contains("in " + juce::String(m[1].str()))) << evidence << "\n" << utf8(chart);
        }
        EXPECT_GE(regions, 1);
    }
}

// A module page's note on a finding quotes the figures the guide's line
// prints once the master is checked again on the whole track, not the
// solve's own estimate of them.
TEST(OneFix, ModulePagesQuoteTheGuidesFigures)
{
    lt::test::PanelFixture fx(lt::test::PanelState::longGuide);
    fx.tick(2);
    auto& p = *fx.proc;
    // The solve's notes on its findings, as it writes them, on modules
    // switched on.
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        for (const auto& f : p.assistant.findings)
            if (f.mod >= 0 && f.kind != lt::Kind::loudness && f.hasBefore && f.hasAfter)
                p.assistant.notes.push_back({ f.mod, lt::findingLine(f), false });
    }
    for (const char* on : { "eq_on", "mb_on", "sa_on", "st_on", "rp_on" })
        if (p.apvts.getParameter(on) != nullptr)
            lt::test::setParam(p, on, 1.0f);
    p.assistant.changeGen.fetch_add(1);
    p.timerCallback();
    fx.tick(2);
    checkMasterOffTheSolve(fx);
    auto& panel = *fx.panel;
    auto& screen = panel.screen;

    // Copies: showing a page ticks the face, which may build the guide again.
    const auto items = screen.guide.items;
    const auto findings = screen.findings;
    int compared = 0, apart = 0;
    for (const auto& item : items)
    {
        if (item.findingIndex < 0 || item.findingIndex >= static_cast<int>(findings.size()) || !item.hasValues)
            continue;
        const auto f = findings[static_cast<size_t>(item.findingIndex)];
        if (f.mod < 0 || f.kind == lt::Kind::loudness || !f.hasBefore || !f.hasAfter)
            continue;
        SCOPED_TRACE(utf8(f.title));
        panel.showPage(f.mod);
        fx.tick(2);
        const juce::String page = paragraphOf(lt::test::paintedLines(screen));
        if (!page.contains(f.title + ":"))
            continue; // the page has no room left for this finding's note
        if (compared == 0)
            lt::test::saveScreen(lt::test::paintToImage(screen, 1.0f), "one-fix/module-page");
        const juce::String guideFigures = "mix " + lt::valueText(item.mixValue, item.unit)
                                          + juce::String(juce::CharPointer_UTF8(" \xe2\x86\x92 ")) + "master "
                                          + lt::valueText(item.masterValue, item.unit);
        EXPECT_TRUE(page.containsIgnoreCase(guideFigures))
            << utf8(guideFigures) << "\n" << utf8(page);
        ++compared;
        if (lt::oneDecimalText(f.after) != lt::oneDecimalText(item.masterValue))
        {
            ++apart;
            // The solve's own estimate is not quoted beside it.
            EXPECT_FALSE(page.contains(" -> " + lt::figureText(f, f.after))) << utf8(page);
        }
    }
    EXPECT_GE(compared, 2);
    EXPECT_GE(apart, 1) << "the fixture's master checked again differs from the solve's figures";
}

// Every typical range the face, the notes and the reasons print reads
// "typical <lo> to <hi> <unit>": none of the other forms shows anywhere.
TEST(OneFix, EveryTypicalRangeInOneForm)
{
    struct Form
    {
        const char* name;
        const char* pattern;
    };
    const Form other[] = {
        { "a tolerance", R"(typical within [-+]?\d)" },
        { "percentiles named", R"(P10 to P90)" },
        { "the word after", R"(\d (dB|LUFS|LU) typical\b)" },
        { "a middle added", R"(, typically [-+]?\d+\.\d (dB|LUFS|LU)\b)" },
        { "sits at a range", R"(sits at [-+]?\d+(\.\d+)? to [-+]?\d)" },
        { "measures a range", R"(measures [-+]?\d+(\.\d+)? to [-+]?\d)" },
        { "a bare range in brackets", R"(\((released [^:()]+|the [^:()]+ estimate): [-+]?\d+\.\d to )" },
    };
    const std::regex form(R"(typical [-+]?\d+(\.\d+)? to [-+]?\d+(\.\d+)? (dB|LUFS|LU)\b)");

    std::vector<juce::String> texts;
    for (const auto state : { lt::test::PanelState::verifiedMaster, lt::test::PanelState::longGuide })
    {
        lt::test::PanelFixture fx(state);
        fx.tick(2);
        for (const auto& t : lt::test::walkFace(*fx.panel, [&fx] { fx.tick(); }))
            texts.push_back(t.text.replace("\n", " "));
        for (const auto& f : fx.panel->screen.findings)
            texts.push_back(f.why);
        for (const auto& n : fx.proc->assistant.notes)
            texts.push_back(n.text);
        for (const auto& i : fx.panel->screen.issues)
            texts.push_back(i.evidence + " " + i.fix);
    }
    int typical = 0;
    for (const auto& text : texts)
    {
        const std::string s = utf8(text);
        for (const auto& o : other)
            EXPECT_FALSE(std::regex_search(s, std::regex(o.pattern))) << o.name << ": " << s;
        typical += std::regex_search(s, form) ? 1 : 0;
    }
    EXPECT_GE(typical, 5);
    EXPECT_EQ(lt::typicalRangeText(-1.54f, 1.54f, "dB"), "typical -1.5 to +1.5 dB");
    EXPECT_EQ(lt::typicalRangeText(-13.44f, -10.86f, "LUFS"), "typical -13.4 to -10.9 LUFS");
    EXPECT_EQ(lt::typicalRangeText(8.0f, 11.04f, "dB", false), "typical 8.0 to 11.0 dB");
}
