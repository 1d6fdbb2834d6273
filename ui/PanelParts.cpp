/*
 * Draws the face's small components from their public fields and turns mouse events into calls to
 * whatever callbacks are set. Nothing here asks for a repaint, so code that changes a field has to
 * do that itself. The chain row has the only state that spans events: a press decides whether it
 * is a menu press, a drag may turn it into a reorder, and the release then reports a drop, a click
 * or nothing.
 */
#include "ui/PanelParts.h"

#include "params/Params.h"

#include <algorithm>

namespace lt::ui
{
namespace
{
juce::Rectangle<float> area(float x, float y, float w, float h)
{
    return { x, y, w, h };
}

// Room left between the help window's value and its text.
constexpr float kValueGap = 8.0f;
} // namespace

//==============================================================================
HelpWindow::HelpWindow()
{
    // The window lets the pointer through to whatever lies beneath it.
    setInterceptsMouseClicks(false, false);
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // Margins of 10 at each side and 4 above and below, held at zero so that a tiny window gives
    // no negative sizes.
    const float W = std::max(w - 20.0f, 0.0f), H = std::max(h - 8.0f, 0.0f);
    // The title's column widens for a long title, up to nearly half the
    // window; a title longer still takes the value's line too when there is
    // no value, and ends in an ellipsis past that.
    const juce::Font titleFont = helvetica("Bold", 11.6f).withExtraKerningFactor(0.06f);
    const float titleW = titleFont.getStringWidthFloat(title) + 8.0f;
    // The inner max keeps the clamp's upper bound from falling below its lower one, which
    // std::clamp requires. At W = 600 the column may run from 150 to 270; at W = 300, 0.45 * W is
    // 135, so it stays at 150. The outer min covers windows narrower than that.
    const float c = std::min(W, std::clamp(titleW, 150.0f, std::max(150.0f, 0.45f * W))), t = std::min(H, 17.0f);

    g.setColour(ink::lcd);
    g.setFont(titleFont);
    if (value.isEmpty() && titleW > c)
        drawLines(g, title, area(10, 4, c, H), juce::Justification::centredLeft, 2);
    else
        drawFitted(g, title, area(10, 4, c, t), juce::Justification::centredLeft);

    // The value (often a file name) keeps clear of the text beside it: one
    // too long for its column ends in an ellipsis.
    g.setColour(ink::lcdAmber);
    g.setFont(monoFont(10.6f));
    drawFitted(g, value, area(10, t + 4, std::max(c - kValueGap, 0.0f), std::min(H - t, 16.0f)),
               juce::Justification::centredLeft);

    // The text in the largest of three sizes it fits in whole, so a long
    // explanation is read to its end; past the smallest it ends in an ellipsis.
    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xdb)));
    const float textW = std::max(W - c, 0.0f);
    for (const float size : { 11.0f, 10.0f, 9.2f })
    {
        const juce::Font font = helvetica("Medium", size);
        // As many whole lines as the height holds, but at least one: a height of 40 with a font 12
        // high gives 3.
        const int lines = std::max(1, static_cast<int>(H / std::max(font.getHeight(), 1.0f)));
        // The size test is true just for the last size, 9.2, which is drawn whether it fits or
        // not. Without a size below 9.5 in the list, a very long text would not be drawn at all.
        if (size < 9.5f || fitsInLines(text, font, textW, lines))
        {
            g.setFont(font);
            drawLines(g, text, area(c + 10, 4, textW, H), juce::Justification::centredLeft, lines);
            break;
        }
    }
}

//==============================================================================
LcdText::LcdText() : colour(ink::lcd)
{
    // Starts transparent to the mouse, so an owner that sets onClick, onEnter or onExit must also
    // turn interception on for them to be called.
    setInterceptsMouseClicks(false, false);
}

LcdText::~LcdText() = default;

void LcdText::mouseEnter(const juce::MouseEvent&)
{
    // Chosen on each entry, so a change of onClick shows in the cursor the next time the pointer
    // comes in.
    setMouseCursor(onClick ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (onEnter)
        onEnter();
}

void LcdText::mouseExit(const juce::MouseEvent&)
{
    if (onExit)
        onExit();
}

// Acts on the press, not on the release.
void LcdText::mouseDown(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void LcdText::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.setFont(mono ? monoFont(fontSize) : helvetica("Medium", fontSize));
    drawFitted(g, text, juce::Rectangle<int>(7, 0, std::max(getWidth() - 14, 0), std::max(getHeight(), 0)).toFloat(),
               justification);
}

//==============================================================================
Scribble::Scribble()
{
    setInterceptsMouseClicks(false, false);
}

Scribble::~Scribble() = default;

void Scribble::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float inner = std::max(w - 6.0f, 0.0f);
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 8.8f));
    drawTracked(g, caption, area(3, 2, inner, 14), juce::Justification::centred, 0.06f);
    g.setColour(ink::lcd);
    g.setFont(monoFont(10.4f));
    // The height comes to h - 18, so the value ends 2 above the bottom edge: a component 34 high
    // leaves 16 for it. The outer max keeps it from going negative in a very low one.
    g.drawText(value, area(3, 16, inner, std::max(std::max(h - 4.0f, 0.0f) + 2.0f - 16.0f, 0.0f)),
               juce::Justification::centred, false);
}

//==============================================================================
HoverMeter::HoverMeter()
{
    // The meter itself takes the pointer, its children do not, so moving across a child causes no
    // exit and new entry.
    setInterceptsMouseClicks(true, false);
}

HoverMeter::~HoverMeter() = default;

void HoverMeter::mouseEnter(const juce::MouseEvent&)
{
    if (onEnter)
        onEnter();
}

void HoverMeter::mouseExit(const juce::MouseEvent&)
{
    if (onExit)
        onExit();
}

//==============================================================================
ChainStrip::ChainStrip() = default;
ChainStrip::~ChainStrip() = default;

void ChainStrip::mouseEnter(const juce::MouseEvent&)
{
    if (onEnter)
        onEnter();
}

void ChainStrip::mouseExit(const juce::MouseEvent&)
{
    if (onExit)
        onExit();
}

void ChainStrip::mouseDown(const juce::MouseEvent& e)
{
    dragging = false;
    // Remembered for the whole gesture: the menu opens on the press, and the drag and release that
    // follow must not also reorder or open the module.
    menuPress = e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    if (menuPress && onMenu)
        onMenu(position);
}

// Vertical travel since the press in whole pixels, down being positive. Rounding comes before the
// threshold in mouseDrag, so 4.5 already counts as 5 and starts a drag, while 4.4 does not.
float ChainStrip::dragDistance(const juce::MouseEvent& e) const
{
    return std::round(e.position.y - e.mouseDownPosition.y);
}

void ChainStrip::mouseDrag(const juce::MouseEvent& e)
{
    // The limiter and the dither stay last.
    if (menuPress || position > 6)
        return;
    const float dy = dragDistance(e);
    // Once set, it stays set for the gesture: moving back to the start reports a small distance
    // and ends in a drop, not in a click.
    if (std::abs(dy) >= 5.0f)
        dragging = true;
    if (dragging && onDrag)
        onDrag(position, dy);
}

void ChainStrip::mouseUp(const juce::MouseEvent& e)
{
    if (menuPress)
        return;
    // The flag is left as it is here; the next press clears it.
    if (dragging)
    {
        if (onDrop)
            onDrop(position, dragDistance(e));
    }
    else if (onClick)
        onClick(position);
}

void ChainStrip::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // Selection wins over on and off, so the name of a selected module that is off is still amber;
    // its "off" at the right is dim.
    const auto c = selected ? ink::lcdAmber : (on ? ink::lcd : ink::lcdDim);
    if (selected)
    {
        // The cast picks JUCE's 0 to 255 overload, where 0x1f is 31, about 12 percent. A float
        // argument would be read as a fraction from 0 to 1.
        g.setColour(ink::lcdAmber.withAlpha(static_cast<juce::uint8>(0x1f)));
        g.fillRoundedRectangle(area(2, 2, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f)), 2.0f);
        g.setColour(ink::lcdAmber);
        g.fillRect(area(3, 6, 2, h - 12));
    }
    g.setColour(ink::lcdDim);
    g.setFont(monoFont(9.6f));
    g.drawText(juce::String(position + 1), area(8, 0, 14, h), juce::Justification::centredLeft, false);

    g.setColour(c);
    g.setFont(helvetica("Bold", 11.2f));
    const int m = juce::jlimit(0, lt::kNumModules - 1, module);
    drawTracked(g, lt::kModName[m], area(24, 0, std::max(w - 24.0f, 0.0f), h), juce::Justification::centredLeft, 0.06f);

    g.setFont(monoFont(10.4f));
    g.setColour(on ? c : ink::lcdDim);
    g.drawText(on ? detail : juce::String("off"), area(0, 0, std::max(w - 8.0f, 0.0f), h),
               juce::Justification::centredRight, false);

    g.setColour(ink::lcdAmber);
    // The marks come last, so they lie over the row's highlight and text.
    if (markAbove)
        g.fillRect(area(0, 0, w, 2));
    if (markBelow)
        g.fillRect(area(0, h - 2, w, 2));
}

} // namespace lt::ui
