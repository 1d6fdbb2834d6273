/*
 * Draws the panel's controls and turns mouse input into parameter changes or panel callbacks. A
 * bound knob or choice window sends its changes to the attachment, whose callback writes the 0 to
 * 1 value back and repaints, so the picture follows host changes too. Without a parameter, the
 * choice is read from currentChoice and handed to onChoice. The dragging flag says whether a host
 * gesture is open, and an open gesture must be ended before its attachment is dropped. Needles
 * move by repeated calls to advance, while keys and lamps draw from their current state.
 */
#include "ui/Widgets.h"

#include <cmath>

namespace lt::ui
{

// ============================================================ ParamWidget
ParamWidget::~ParamWidget()
{
    // The attachment goes first, so no parameter callback reaches a widget
    // being destroyed.
    endOpenGesture();
    attachment.reset();
}

void ParamWidget::hover()
{
    if (onHover)
        onHover(*this);
}

void ParamWidget::mouseEnter(const juce::MouseEvent&)
{
    hover();
}

void ParamWidget::mouseExit(const juce::MouseEvent&)
{
    if (onLeave)
        onLeave();
}

void ParamWidget::endOpenGesture()
{
    // The flag is cleared below, so a second call sends no second end to the host.
    if (dragging && attachment != nullptr)
        attachment->endGesture();
    dragging = false;
}

void ParamWidget::setParam(juce::RangedAudioParameter* p)
{
    // This must come before the reset, as only the old attachment can end the gesture on the old
    // parameter.
    endOpenGesture();
    attachment.reset();
    param = p;
    if (p != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment>(
            *p,
            [this, p](float plain)
            {
                value = p->convertTo0to1(plain);
                repaint();
            },
            nullptr);
        // Fills value from the parameter at once; without it the widget would show the old value
        // until the next change.
        attachment->sendInitialUpdate();
    }
    repaint();
}

int ParamWidget::steps() const
{
    return param != nullptr ? param->getNumSteps() : 0;
}

bool ParamWidget::stepped() const
{
    const int n = steps();
    return n >= 2 && n <= 15;
}

int ParamWidget::currentIndex() const
{
    if (param != nullptr)
    {
        const int n = steps();
        // A parameter without a step size reports a huge count, for which an index means nothing,
        // so the answer is 0.
        if (n > 1000 || n < 1)
            return 0;
        // With 5 steps a value of 0.5 gives 0.5 * 4 = 2, the middle choice.
        const int i = static_cast<int>(std::round(value * static_cast<float>(n - 1)));
        return juce::jlimit(0, n - 1, i);
    }
    if (! currentChoice)
        return 0;
    return juce::jlimit(0, juce::jmax(choiceCount - 1, 0), currentChoice());
}

void ParamWidget::sendNormalised(float v)
{
    if (attachment == nullptr)
        return;
    // The attachment takes plain units, so the clamped value is converted first. The value field
    // is not set here; it changes through the attachment's callback.
    const float plain = param->convertFrom0to1(juce::jlimit(0.0f, 1.0f, v));
    // Inside a drag the value joins the open gesture, so the host sees the whole drag as one
    // change.
    if (dragging)
        attachment->setValueAsPartOfGesture(plain);
    else
        attachment->setValueAsCompleteGesture(plain);
}

void ParamWidget::setChoice(int index)
{
    if (param != nullptr)
    {
        const int n = steps();
        // At least two steps are needed, because the index is divided by n - 1 below.
        if (n < 2 || n > 1000 || attachment == nullptr)
            return;
        const int i = juce::jlimit(0, n - 1, index);
        // Index 3 of 5 steps is sent as 3 / 4 = 0.75, which currentIndex rounds back to 3.
        sendNormalised(juce::jmin(1.0f, static_cast<float>(i) / static_cast<float>(n - 1)));
        hover();
        return;
    }
    if (! onChoice)
        return;
    onChoice(juce::jlimit(0, juce::jmax(choiceCount, 2) - 1, index));
    // No attachment callback repaints an unbound widget, so it is done here.
    repaint();
    hover();
}

void ParamWidget::mouseDoubleClick(const juce::MouseEvent&)
{
    if (param == nullptr || attachment == nullptr)
        return;
    // A complete gesture begins and ends by itself, so one still open is ended first to keep the
    // two from nesting.
    endOpenGesture();
    const float def = juce::jlimit(0.0f, 1.0f, param->getDefaultValue());
    attachment->setValueAsCompleteGesture(param->convertFrom0to1(def));
    hover();
}

// ============================================================ FilmKnob
FilmKnob::~FilmKnob() = default;

int FilmKnob::frame() const
{
    // A knob without a parameter stands upright.
    const float v = param != nullptr ? value : 0.5f;
    // The range covers 300 degrees at 5 degrees a frame: a value of 0.25 is -75 degrees and frame
    // 15.
    const float angle = v * 300.0f - 150.0f;
    return juce::jlimit(0, 60, static_cast<int>(std::round((angle + 150.0f) / 5.0f)));
}

void FilmKnob::paint(juce::Graphics& g)
{
    if (! film.isValid())
        return;
    const int a = film.getWidth();
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The film is a column of square frames as wide as the image, so frame 15 starts 15 widths
    // down.
    g.drawImage(film, 0, 0, getWidth(), getHeight(), 0, frame() * a, a, a);
}

void FilmKnob::mouseDown(const juce::MouseEvent&)
{
    // A second button pressed during a drag must not open another gesture, as mouseUp ends just
    // one.
    if (attachment != nullptr && ! dragging)
    {
        attachment->beginGesture();
        dragging = true;
    }
    // The drag is always worked out from this starting point, so rounding does not add up from one
    // move to the next.
    dragStartValue = value;
    dragStartIndex = currentIndex();
    hover();
}

void FilmKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (param == nullptr)
        return;
    const float dx = static_cast<float>(e.getDistanceFromDragStartX());
    const float dy = static_cast<float>(e.getDistanceFromDragStartY());
    // Right and up both increase, with sideways movement counting half: 40 pixels right and 10 up
    // give 20 + 10 = 30.
    const float d = dx / 2.0f - dy;
    if (stepped())
    {
        // One step takes 22 units of travel, so 30 rounds to one step and 50 to two.
        setChoice(dragStartIndex + static_cast<int>(std::round(d / 22.0f)));
        return;
    }
    if (attachment == nullptr)
        return;
    // Shift makes the drag finer: 110 units move the value by 0.5, or by about 0.12 with Shift
    // held.
    const float scale = e.mods.isShiftDown() ? 900.0f : 220.0f;
    sendNormalised(juce::jlimit(0.0f, 1.0f, dragStartValue + d / scale));
    hover();
}

void FilmKnob::mouseUp(const juce::MouseEvent&)
{
    endOpenGesture();
}

void FilmKnob::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (param == nullptr)
        return;
    if (stepped())
    {
        // Small wheel movements add up until they make a step: two of 0.1 reach 1.2 and move one
        // choice. The remainder is dropped, so one event never moves more than one.
        wheelAccumulator += wheel.deltaY * 6.0f;
        if (std::abs(wheelAccumulator) >= 1.0f)
        {
            setChoice(currentIndex() + (wheelAccumulator > 0.0f ? 1 : -1));
            wheelAccumulator = 0.0f;
        }
        return;
    }
    if (attachment == nullptr)
        return;
    sendNormalised(juce::jlimit(0.0f, 1.0f, value + wheel.deltaY * 0.25f));
    hover();
}

// ============================================================ ChoiceWindow
ChoiceWindow::~ChoiceWindow() = default;

juce::String ChoiceWindow::faceText() const
{
    juce::String text;
    if (param != nullptr)
        text = param->getCurrentValueAsText();
    else
    {
        const int i = currentIndex();
        // The short names may be fewer than the choices; an entry without one shows its full name.
        text = i < shortNames.size() ? shortNames[i] : choices[i];
    }
    return caption.isNotEmpty() ? caption + ": " + text : text;
}

void ChoiceWindow::paint(juce::Graphics& g)
{
    g.setColour(ink::lcd);
    g.setFont(helvetica("Medium", 11.6f));
    // Leaves 7 pixels on the left and 16 on the right for the arrow, and never goes below zero in
    // a narrow window.
    const int w = juce::jmax(juce::jmax(getWidth() - 7, 0) - 16, 0);
    g.drawText(faceText(), juce::Rectangle<int>(7, 0, w, getHeight()), juce::Justification::centredLeft, false);

    g.setColour(ink::lcdDim);
    const float c = static_cast<float>(getWidth()) - 9.5f;
    const float m = static_cast<float>(getHeight()) * 0.5f + 0.5f;
    juce::Path arrow;
    arrow.addTriangle(c - 3.2f, m - 1.8f, c + 3.2f, m - 1.8f, c, m + 2.4f);
    g.fillPath(arrow);
}

std::vector<MenuEntry> ChoiceWindow::listEntries() const
{
    std::vector<MenuEntry> entries;
    const int current = currentIndex();
    if (param != nullptr)
    {
        const int n = steps();
        // These are the limits setChoice uses, so no list opens whose entries it would refuse.
        if (n < 2 || n > 1000)
            return entries;
        // Ids start at 1 because a dismissed menu returns 0; index 3 gets id 4, and listResult
        // takes the 1 off again.
        for (int i = 0; i < n; ++i)
            entries.push_back({ .id = i + 1,
                                .text = param->getText(static_cast<float>(i) / static_cast<float>(n - 1), 0),
                                .ticked = i == current });
        return entries;
    }
    for (int i = 0; i < choices.size(); ++i)
        entries.push_back({ .id = i + 1, .text = choices[i], .ticked = i == current });
    return entries;
}

void ChoiceWindow::listResult(int result)
{
    if (result > 0)
        setChoice(result - 1);
}

void ChoiceWindow::mouseDown(const juce::MouseEvent&)
{
    if (param == nullptr && choices.isEmpty())
        return;
    hover();
    const auto entries = listEntries();
    if (entries.empty())
        return;
    // The menu is answered later, when this window may already be deleted.
    juce::Component::SafePointer<ChoiceWindow> self(this);
    toPopupMenu(entries).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()),
                                       [self](int result)
                                       {
                                           if (auto* w = self.getComponent())
                                               w->listResult(result);
                                       });
}

void ChoiceWindow::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelAccumulator += wheel.deltaY * 6.0f;
    if (std::abs(wheelAccumulator) >= 1.0f)
    {
        setChoice(currentIndex() + (wheelAccumulator > 0.0f ? 1 : -1));
        wheelAccumulator = 0.0f;
    }
}

juce::PopupMenu toPopupMenu(const std::vector<MenuEntry>& entries)
{
    juce::PopupMenu menu;
    for (const auto& e : entries)
    {
        // The first match wins, so a header's other fields are ignored; submenus are built by
        // recursion.
        if (e.header)
            menu.addSectionHeader(e.text);
        else if (e.separator)
            menu.addSeparator();
        else if (!e.submenu.empty())
            menu.addSubMenu(e.text, toPopupMenu(e.submenu), e.enabled);
        else
            menu.addItem(e.id, e.text, e.enabled, e.ticked);
    }
    return menu;
}

// ============================================================ Key
Key::Key(const juce::String& image, const juce::String& text, juce::Colour colour)
    : label(text), labelColour(colour)
{
    if (image.isNotEmpty())
    {
        imageName = image;
        upImage = asset(image + "_up");
        downImage = asset(image + "_down");
        // The lit picture is optional; without it a lit key is painted with its up picture.
        if (hasAsset(image + "_lit"))
            litImage = asset(image + "_lit");
        repaint();
    }
}

Key::~Key() = default;

juce::Colour Key::labelInk() const
{
    return labelColour.withAlpha(labelColour.getFloatAlpha() * (static_cast<float>(0xE6) / 255.0f));
}

void Key::paint(juce::Graphics& g)
{
    const juce::Image* picture = &upImage;
    // Pressed comes before lit, so a lit key still shows that it is held down.
    if (pressed)
        picture = &downImage;
    else if (lit && litImage.isValid())
        picture = &litImage;
    if (picture->isValid())
        g.drawImage(*picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    if (label.isNotEmpty())
    {
        g.setFont(helvetica("Bold", fontSize));
        g.setColour(labelInk());
        const float y = pressed ? 0.5f : -0.5f;
        drawTracked(g, label, { 0.0f, y, static_cast<float>(getWidth()), static_cast<float>(getHeight()) },
                    juce::Justification::centred, 0.08f);
    }
}

void Key::mouseDown(const juce::MouseEvent& e)
{
    pressed = true;
    repaint();
    if (onDown)
        onDown(e);
}

void Key::mouseUp(const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    if (onUp)
        onUp(e);
}

void Key::mouseEnter(const juce::MouseEvent&)
{
    if (onEnter)
        onEnter();
}

void Key::mouseExit(const juce::MouseEvent&)
{
    if (onExit)
        onExit();
}

// ============================================================ needles
float grAngle(float v)
{
    if (! std::isfinite(v) || v < 0.0f)
        return 42.0f;
    // The scale follows a square root, which spreads out small reductions: 5 dB gives 42 - 84 *
    // 0.5 = 0, upright. Above 20 dB the angle stays at -42.
    return 42.0f - 84.0f * std::sqrt(std::min(v, 20.0f) / 20.0f);
}

float luAngle(float v)
{
    // The formula below gives this same angle at -26, so the needle does not jump there; silence
    // as minus infinity rests here too.
    if (! std::isfinite(v) || v < -26.0f)
        return -45.19231f;
    constexpr double k = 0.07079458;
    constexpr double oneMinusK = 0.9292054;
    // The scale is linear in amplitude: at +3 the ratio is 1 and the angle 42, at -20 the ratio
    // equals k and the angle is -42.
    const double a = std::pow(10.0, (std::min(static_cast<double>(v), 3.5) - 3.0) / 20.0);
    return static_cast<float>(84.0 * (a - k) / oneMinusK - 42.0);
}

float clampNeedle(float degrees)
{
    // jlimit would let a NaN through, and it would then stay in the needle's motion.
    if (! std::isfinite(degrees))
        return 0.0f;
    return juce::jlimit(-45.0f, 45.0f, degrees);
}

NeedleMeter::NeedleMeter()
{
    glass = asset("meter_glass");
    setInterceptsMouseClicks(false, false);
}

NeedleMeter::~NeedleMeter() = default;

bool NeedleMeter::advance()
{
    // Sixteen steps of 1/480 s make one tick of about 33 ms; short steps keep the spring stable.
    constexpr float dt = 1.0f / 480.0f;
    const float goal = clampNeedle(target);
    for (int i = 0; i < 16; ++i)
    {
        velocity += (174.09981f * (goal - angle) - 19.000353f * velocity) * dt;
        angle += velocity * dt;
    }
    // At an end stop the speed is cleared too, so the needle does not keep pushing against it.
    if (angle < -45.0f || angle > 45.0f || ! std::isfinite(angle))
    {
        angle = clampNeedle(angle);
        velocity = 0.0f;
    }
    // Compared with the last drawn angle, not the last tick, so a slow creep is drawn once it adds
    // up.
    if (std::abs(angle - drawnAngle) > 0.05f)
    {
        drawnAngle = angle;
        repaint();
        return true;
    }
    return false;
}

void NeedleMeter::paint(juce::Graphics& g)
{
    const float x0 = static_cast<float>(getWidth() / 2);
    const float y0 = static_cast<float>(getHeight() - 13);
    const float rad = juce::degreesToRadians(angle);
    const float s = std::sin(rad), c = std::cos(rad);
    const juce::Point<float> inner { x0 + 10.0f * s, y0 - 10.0f * c };
    const juce::Point<float> tip { x0 + 71.0f * s, y0 - 71.0f * c };

    const juce::Point<float> shift { 1.6f, 2.2f };
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x29)));
    g.drawLine({ inner + shift, tip + shift }, 1.8f);

    const juce::Point<float> u { s, -c };
    // The normal to the needle's direction gives it width, tapering from 1.7 pixels at the inner
    // end to 0.7 at the tip.
    const juce::Point<float> n { -u.y, u.x };
    juce::Path needle;
    needle.startNewSubPath(inner + n * 0.85f);
    needle.lineTo(tip + n * 0.35f);
    needle.lineTo(tip - n * 0.35f);
    needle.lineTo(inner - n * 0.85f);
    needle.closeSubPath();
    g.setColour(ink::meterInk);
    g.fillPath(needle);

    // Drawn last, so the glass lies over the needle and its shadow.
    if (glass.isValid())
        g.drawImage(glass, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// ============================================================ Lamp
Lamp::Lamp()
{
    onImage = asset("lamp_on");
    offImage = asset("lamp_off");
    setInterceptsMouseClicks(false, false);
}

Lamp::~Lamp() = default;

void Lamp::paint(juce::Graphics& g)
{
    const juce::Point<float> centre { static_cast<float>(getWidth()) * 0.5f, static_cast<float>(getHeight()) * 0.5f };
    // The unlit picture goes down first at a fixed 1.0, and level applies to the lit one over it.
    drawSprite(g, offImage, centre, 1.0f);
    drawSprite(g, onImage, centre, level);
}

} // namespace lt::ui
