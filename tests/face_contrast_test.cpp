// Every text the face paints stands out from what is behind it by at least
// 4.5 : 1 (the WCAG contrast for small text), computed from the colours the
// code paints with: each page in each state a user meets, the panel around
// the screen and the readout included. A text kept dimmer on purpose is
// listed below with its reason, and still reaches 3 : 1.

#include "ui/Panel.h"

#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <regex>

namespace
{
constexpr double kSmallText = 4.5;
constexpr double kExempt = 3.0;

// Texts dimmer than 4.5 : 1 on purpose: the page (-2: any), the text, why.
struct Exemption
{
    int page;
    const char* text; // a regular expression the whole line matches
    const char* why;
};
const Exemption kExemptions[] = {
    { 99, "FIT TO THE LAST LISTEN", "a key that cannot act yet (nothing heard to fit to) is shown disabled" },
};

const Exemption* exemptionFor(int page, const juce::String& text)
{
    for (const Exemption& e : kExemptions)
        if ((e.page == -2 || e.page == page) && std::regex_match(text.toStdString(), std::regex(e.text)))
            return &e;
    return nullptr;
}

struct View
{
    const char* what;
    int page;
    std::function<void(lt::test::PanelFixture&)> set; // what the user did before looking
};

// The pages as the panel shows them: the guide, the full picture, the
// analysis, the learn-reference help, the presets and the nine modules.
const int kPages[] = { -1, 96, 97, 98, 99, 0, 1, 2, 3, 4, 5, 6, 7, 8 };

// The texts under 4.5 : 1, each once with the views it shows on.
struct Low
{
    double ratio = 21.0;
    int page = 0;
    juce::StringArray views;
    juce::Point<float> at;
};
using Lows = std::map<std::pair<std::string, juce::uint32>, Low>;

void check(lt::test::PanelFixture& fx, const juce::String& name, int page, int& lines, double& lowest, Lows& lows,
           juce::StringArray& covered)
{
    auto& panel = *fx.panel;
    lt::test::saveScreen(lt::test::paintToImage(panel), "contrast/" + name);
    for (const auto& lc : lt::test::lineContrasts(panel))
    {
        if (lc.pixels == 0)
            continue; // clipped away
        if (lc.shown < lc.pixels / 2)
        {
            // Mostly under something painted over it (a plot's node, a drop overlay).
            covered.addIfNotAlreadyThere(lc.line.text);
            continue;
        }
        EXPECT_GT(lc.visible, 0) << name << ": \"" << lc.line.text << "\" does not show at all";
        ++lines;
        lowest = std::min(lowest, lc.ratio);
        if (lc.ratio >= kSmallText)
            continue;
        Low& low = lows[{ lc.line.text.toStdString(), lc.line.colour.getARGB() }];
        if (lc.ratio < low.ratio)
        {
            low.ratio = lc.ratio;
            low.page = page;
            low.at = lc.line.start;
        }
        low.views.addIfNotAlreadyThere(name);
    }
}

void judge(const Lows& lows)
{
    for (const auto& [key, low] : lows)
    {
        const juce::String text(key.first);
        const Exemption* e = exemptionFor(low.page, text);
        std::printf("  %5.2f : 1  #%08x  \"%s\" at (%.0f, %.0f) on %s%s\n", low.ratio, key.second, key.first.c_str(),
                    low.at.x, low.at.y, low.views.joinIntoString(", ").substring(0, 120).toRawUTF8(),
                    e != nullptr ? "  (exempt)" : "");
        if (e != nullptr)
            EXPECT_GE(low.ratio, kExempt) << "\"" << text << "\", exempt because " << e->why;
        else
            ADD_FAILURE() << "\"" << text << "\" (colour " << juce::String::toHexString(static_cast<int>(key.second))
                          << ") stands out only " << low.ratio << " : 1 on " << low.views.joinIntoString(", ");
    }
}
} // namespace

TEST(FaceContrast, EveryTextOnEveryPage)
{
    int lines = 0;
    double lowest = 21.0;
    Lows lows;
    juce::StringArray covered;
    for (const auto state : lt::test::kPanelStates)
    {
        lt::test::PanelFixture fx(state);
        const juce::String fixture = lt::test::fixtureName(state);
        for (int page : kPages)
        {
            fx.panel->showPage(page);
            fx.tick(2);
            check(fx, fixture + "/page" + juce::String(page), page, lines, lowest, lows, covered);
        }
    }

    // What the pages show once the user has done something, or while the
    // assistant works: a line selected, a drop on the way, an element in
    // focus, LISTEN running (both phases of its blink), each stage of the work.
    auto selectFirst = [](lt::test::PanelFixture& fx) {
        fx.panel->screen.selectGuideItem(0);
        fx.panel->screen.selectedFinding = 0;
        fx.panel->screen.selectedProblem = 0;
    };
    auto stage = [](int job, int work, float progress) {
        return [job, work, progress](lt::test::PanelFixture& fx) {
            fx.proc->engine.jobState.store(job);
            fx.proc->engine.captureStarted.store(job == 1);
            fx.proc->engine.captureCount.store(job == 1 ? 48000 * 20 : 0);
            fx.proc->assistant.workStage.store(work);
            fx.proc->assistant.progress.store(progress);
        };
    };
    const struct
    {
        lt::test::PanelState state;
        View view;
    } views[] = {
        { lt::test::PanelState::verifiedMaster, { "selected", -1, selectFirst } },
        { lt::test::PanelState::verifiedMaster, { "selected", 96, selectFirst } },
        { lt::test::PanelState::verifiedMaster, { "selected", 97, selectFirst } },
        { lt::test::PanelState::longGuide, { "selected", -1, selectFirst } },
        { lt::test::PanelState::verifiedMaster, { "drop-mix", -1, [](auto& fx) { fx.panel->screen.dropMode = 1; } } },
        { lt::test::PanelState::verifiedMaster, { "drop-ref", -1, [](auto& fx) { fx.panel->screen.dropMode = 2; } } },
        { lt::test::PanelState::verifiedMaster,
          { "focus-kick", 2,
            [](auto& fx) {
                lt::test::setParam(*fx.proc, "sc_focus", 1.0f);
                fx.proc->engine.sculptorListen.store(1);
            } } },
        { lt::test::PanelState::verifiedMaster,
          { "focus-snare", 2, [](auto& fx) { lt::test::setParam(*fx.proc, "sc_focus", 4.0f); } } },
        // The clock two ticks on: the guide's active step is lit at 100416 and
        // dark at 100866, the LISTEN key the other way round.
        { lt::test::PanelState::noMix,
          { "listening-a", -1,
            [stage](auto& fx) {
                stage(1, 0, 0.0f)(fx);
                lt::test::setFixtureClock(100350);
            } } },
        { lt::test::PanelState::noMix,
          { "listening-b", -1,
            [stage](auto& fx) {
                stage(1, 0, 0.0f)(fx);
                lt::test::setFixtureClock(100800);
            } } },
        { lt::test::PanelState::noMix, { "reading", -1, stage(0, 1, 0.4f) } },
        { lt::test::PanelState::noMix, { "measuring", -1, stage(2, 2, 0.6f) } },
        { lt::test::PanelState::measuredMix, { "solving", -1, stage(3, 3, 0.3f) } },
        { lt::test::PanelState::measuredMix, { "checking", -1, stage(0, 4, 0.5f) } },
    };
    for (const auto& v : views)
    {
        lt::test::PanelFixture fx(v.state);
        fx.panel->showPage(v.view.page);
        fx.tick(2);
        v.view.set(fx);
        fx.tick(2);
        check(fx, lt::test::fixtureName(v.state) + juce::String("/") + v.view.what + juce::String(v.view.page),
              v.view.page, lines, lowest, lows, covered);
        lt::test::setFixtureClock(100000);
    }

    judge(lows);
    std::printf("  covered by what is painted over them: %s\n", covered.joinIntoString(" | ").toRawUTF8());
    std::printf("  %d lines measured, the lowest at %.2f : 1\n", lines, lowest);
    EXPECT_GT(lines, 1000);
}
