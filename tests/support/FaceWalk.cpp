#include "support/FaceWalk.h"

#include "support/PaintedText.h"

namespace lt::test
{

std::vector<FaceText> walkFace(lt::ui::Panel& panel, const std::function<void()>& tick)
{
    std::vector<FaceText> out;
    auto& screen = panel.screen;
    auto& readout = panel.readout;
    juce::String where;
    auto painted = [&](juce::Component& c) {
        out.push_back({ where, paintedText(paintedLines(c)), true });
    };
    auto hovered = [&] {
        for (const auto* s : { &panel.help.title, &panel.help.value, &panel.help.text })
            if (s->isNotEmpty())
                out.push_back({ where + ", hover " + panel.help.title, *s });
    };
    auto moveTo = [](juce::Component& c, juce::Point<float> p) { c.mouseMove(mouseEvent(c, p, p)); };

    for (int page : { -1, 96, 97, 98, 99, 0, 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        where = "page " + juce::String(page);
        panel.showPage(page);
        tick();
        painted(panel);
        hoverEverywhere(panel, screen, 16.0f, hovered);
        for (float x = 2.0f; x < static_cast<float>(readout.getWidth()); x += 8.0f)
        {
            moveTo(readout, { x, 30.0f });
            hovered();
        }
        moveTo(readout, { 4.0f, 70.0f });
        hovered();
    }

    // The lists whole: the screen as tall as they need, each line selected
    // (the guide's reasons show only then) and each of its areas hovered.
    const auto bounds = screen.getBounds();
    screen.setSize(screen.getWidth(), 6000);
    auto hoverAreas = [&](std::initializer_list<juce::Rectangle<float>> areas) {
        for (const auto& a : areas)
            if (!a.isEmpty())
            {
                moveTo(screen, a.getCentre());
                hovered();
            }
    };

    where = "the guide's list";
    panel.showPage(-1);
    tick();
    screen.guideScroll = 0.0f;
    painted(screen);
    const int items = static_cast<int>(screen.guide.items.size());
    for (int i = 0; i < items; ++i)
    {
        screen.selectGuideItem(i);
        painted(screen);
        for (const auto& h : screen.guideHits)
            hoverAreas({ h.row, h.amount, h.takeOut, h.setByHand, h.hear, h.open, h.apply, h.undoSculptor });
    }
    screen.selectGuideItem(-1);

    for (int shown : { 0, 1 })
    {
        where = "the full picture's list " + juce::String(shown);
        panel.showPage(96);
        tick();
        screen.listShown = shown;
        screen.listScroll[shown] = 0.0f;
        painted(screen);
        const auto hits = screen.rowHits;
        for (const auto& h : hits)
            hoverAreas({ h.row, h.amount, h.setByHand, h.hear });
    }
    screen.listShown = 0;

    where = "the analysis list";
    panel.showPage(97);
    tick();
    screen.analysisScroll = 0.0f;
    painted(screen);
    const auto problems = screen.probHits;
    for (const auto& h : problems)
        hoverAreas({ h.row, h.fix, h.hear });

    screen.setBounds(bounds);
    return out;
}

} // namespace lt::test
