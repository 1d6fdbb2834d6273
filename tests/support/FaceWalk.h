#pragma once
// Walks the face of a panel for what it can show: every page painted, the
// pointer moved over the screen and into every control, the readout's cells
// hovered, and the lists of the guide, the full picture and the analysis
// painted whole (the screen made tall enough to hold them) with every line
// selected and hovered in turn. What it collects is the user's text: painted
// lines and the help window's titles and texts.

#include "ui/Panel.h"

#include "support/Screens.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lt::test
{

// Moves the pointer over the screen on a grid of step pixels, then into and
// out of every control of the panel, calling hovered() at each stop.
template <typename Panel, typename Screen, typename Hovered>
void hoverEverywhere(Panel& panel, Screen& screen, float step, Hovered&& hovered)
{
    for (float y = 2.0f; y < static_cast<float>(screen.getHeight()); y += step)
        for (float x = 2.0f; x < static_cast<float>(screen.getWidth()); x += step)
        {
            screen.mouseMove(lt::test::mouseEvent(screen, { x, y }, { x, y }));
            hovered();
        }
    for (auto* child : panel.getChildren())
    {
        const juce::Point<float> centre(child->getWidth() / 2.0f, child->getHeight() / 2.0f);
        child->mouseEnter(lt::test::mouseEvent(*child, centre, centre));
        hovered();
        child->mouseExit(lt::test::mouseEvent(*child, { -5.0f, -5.0f }, { -5.0f, -5.0f }));
    }
}

// One text the face showed, and where (the page and what showed it): a
// hover's title, value or text, or the lines one paint drew, joined by line
// breaks in the order drawn (painted true).
struct FaceText
{
    juce::String where;
    juce::String text;
    bool painted = false;
};

// Every text a panel shows on its pages and hovers, as described above. tick
// runs the panel's timer once (the fixture's clock).
std::vector<FaceText> walkFace(lt::ui::Panel& panel, const std::function<void()>& tick);

} // namespace lt::test
