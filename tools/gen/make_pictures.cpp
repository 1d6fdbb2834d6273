// Draws the panel's 43 pictures into a folder as PNG files: the faceplate, the
// glass layers, the two knob film strips, the lamp and the key families.
//
//   lt_make_pictures <output folder>
//
// Runs at build time without a display, with the framework's software
// renderer only; every random texture is seeded, so each build writes the same
// bytes. The face takes its windows, wells and seats from ui/Layout.h, the
// table the panel places its widgets by.

#include "ui/Layout.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{

using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Rectangle;
namespace layout = lt::layout;

constexpr float kScale = 2.0f; // pictures hold twice the drawn size

Image blank(int w, int h)
{
    return Image(Image::ARGB, w, h, true, juce::SoftwareImageType());
}

Rectangle<float> toF(const layout::Rect& r)
{
    return { static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h) };
}

float clamp01(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}

juce::uint8 byte(float v)
{
    return static_cast<juce::uint8>(juce::jlimit(0, 255, static_cast<int>(std::lround(v))));
}

// ------------------------------------------------------------ key families
// Drawn key size comes from the table of the family; the cap sits centred in
// it, leaving room for the shadow and the glow (neighbouring keys overlap their
// boxes, never their caps).
struct Family
{
    const char* name;
    int w, h;       // drawn size of the key's box
    int capW, capH; // drawn size of the cap
    bool darkCap;   // a dark cap for a cream label, and no lit picture
};

constexpr Family kFamilies[] = {
    { "abkey", 122, 38, 110, 26, false },  { "bandkey", 68, 40, 54, 26, false },
    { "bigkey", 116, 58, 104, 44, false }, { "cmpkey", 120, 58, 108, 42, false },
    { "holdkey", 66, 38, 54, 26, false },  { "modkey", 46, 34, 34, 20, false },
    { "monkey", 74, 40, 62, 28, false },   { "refkey", 116, 42, 104, 30, false },
    { "snapkey", 42, 38, 26, 22, false },  { "storekey", 62, 38, 50, 26, false },
    { "trimkey", 122, 38, 110, 26, true }, { "widekey", 98, 40, 86, 28, false },
};

const Family& family(const char* name)
{
    for (const auto& f : kFamilies)
        if (juce::String(f.name) == name)
            return f;
    return kFamilies[0];
}

// The cap of a key placed at `bounds` on the face.
Rectangle<float> capOn(const layout::Rect& bounds, const Family& f)
{
    return toF(bounds).withSizeKeepingCentre(static_cast<float>(f.capW), static_cast<float>(f.capH));
}

// ------------------------------------------------------------ shading helpers
void softShadow(Graphics& g, const Path& p, float alpha, int radius, juce::Point<int> offset)
{
    juce::DropShadow(juce::Colours::black.withAlpha(alpha), radius, offset).drawForPath(g, p);
}

// A window set into the plate: dark glass with its shadow inside the top edge
// and a thin light lip under the bottom edge.
void darkWindow(Graphics& g, Rectangle<float> r, float corner)
{
    Path outer;
    outer.addRoundedRectangle(r.expanded(1.5f), corner + 1.5f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.fillPath(outer);
    // the lip: light catching the lower edge of the cut
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    g.drawLine(r.getX() + corner, r.getBottom() + 1.6f, r.getRight() - corner, r.getBottom() + 1.6f, 0.8f);

    Path glass;
    glass.addRoundedRectangle(r, corner);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF090B0A), r.getX(), r.getY(), Colour(0xFF111413), r.getX(),
                                           r.getBottom(), false));
    g.fillPath(glass);

    g.saveState();
    g.reduceClipRegion(glass);
    const float shade = juce::jmin(6.0f, r.getHeight() * 0.3f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.7f), r.getX(), r.getY(),
                                           juce::Colours::transparentBlack, r.getX(), r.getY() + shade, false));
    g.fillRect(r);
    // a faint reflection across the upper half of the glass
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.035f), r.getX(), r.getY() + shade,
                                           juce::Colours::transparentWhite, r.getX(), r.getCentreY(), false));
    g.fillRect(r.withTrimmedTop(shade).withHeight(r.getHeight() * 0.5f));
    g.restoreState();
}

// A raised dark bezel round a window that fills its own background.
void bezel(Graphics& g, Rectangle<float> window, float width, float corner)
{
    const auto outer = window.expanded(width);
    Path ring;
    ring.addRoundedRectangle(outer, corner);
    softShadow(g, ring, 0.65f, 7, { 0, 3 });
    g.setGradientFill(juce::ColourGradient(Colour(0xFF3A3E3D), outer.getX(), outer.getY(), Colour(0xFF161918),
                                           outer.getX(), outer.getBottom(), false));
    g.fillPath(ring);
    // chamfer: light on the top edge, dark at the bottom
    g.setColour(juce::Colours::white.withAlpha(0.16f));
    g.drawRoundedRectangle(outer.reduced(0.5f), corner, 1.0f);
    Path inner;
    inner.addRoundedRectangle(outer.reduced(width * 0.45f), corner * 0.6f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF111312), outer.getX(), outer.getY(), Colour(0xFF262A29),
                                           outer.getX(), outer.getBottom(), false));
    g.fillPath(inner);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(window.expanded(1.0f), 2.5f);
    g.setColour(Colour(0xFF0E1110));
    g.fillRect(window);
}

// A light meter face under a needle, in a dark bezel.
void meterFace(Graphics& g, Rectangle<float> r)
{
    bezel(g, r, 3.5f, 5.0f);
    g.setGradientFill(
        juce::ColourGradient(Colour(0xFFF1EBD8), r.getX(), r.getY(), Colour(0xFFDCD3BA), r.getX(), r.getBottom(), false));
    g.fillRect(r);
    // a warm light from below the scale, as in a back-lit meter
    g.setGradientFill(juce::ColourGradient(Colour(0x30FFE6B0), r.getCentreX(), r.getBottom() - 10.0f,
                                           Colour(0x00FFE6B0), r.getCentreX(), r.getY(), true));
    g.fillRect(r);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.35f), r.getX(), r.getY(),
                                           juce::Colours::transparentBlack, r.getX(), r.getY() + 5.0f, false));
    g.fillRect(r.withHeight(5.0f));
}

// A recessed ring the knob sits in.
void knobSeat(Graphics& g, float cx, float cy, float radius)
{
    const auto r = Rectangle<float>(cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF0C0E0D), cx, r.getY(), Colour(0xFF2C302F), cx, r.getBottom(), false));
    g.fillEllipse(r);
    g.setColour(juce::Colours::white.withAlpha(0.09f));
    g.drawEllipse(r.expanded(0.6f), 0.8f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawEllipse(r.reduced(1.0f), 1.2f);
}

// A well in the plate round a key's cap.
void keyWell(Graphics& g, Rectangle<float> cap)
{
    const auto r = cap.expanded(2.5f);
    Path p;
    p.addRoundedRectangle(r, 4.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF0B0C0C), r.getX(), r.getY(), Colour(0xFF1F2221), r.getX(),
                                           r.getBottom(), false));
    g.fillPath(p);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawLine(r.getX() + 3.0f, r.getBottom() + 0.5f, r.getRight() - 3.0f, r.getBottom() + 0.5f, 0.8f);
}

void lampSeat(Graphics& g, layout::Point c)
{
    const float cx = static_cast<float>(c.x), cy = static_cast<float>(c.y);
    const float radius = 10.5f;
    g.setGradientFill(juce::ColourGradient(Colour(0xFF0A0B0B), cx, cy - radius, Colour(0xFF2A2E2D), cx, cy + radius, false));
    g.fillEllipse(cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawEllipse(cx - radius - 0.5f, cy - radius - 0.5f, radius * 2.0f + 1.0f, radius * 2.0f + 1.0f, 0.7f);
}

void screw(Graphics& g, float cx, float cy, float angleDeg)
{
    const float r = 5.0f;
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(cx - r - 0.5f, cy - r + 0.5f, 2.0f * r + 1.0f, 2.0f * r + 1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF8E9393), cx - r, cy - r, Colour(0xFF3A3E3E), cx + r, cy + r, false));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
    const float a = juce::degreesToRadians(angleDeg);
    const float dx = std::cos(a) * (r - 1.2f), dy = std::sin(a) * (r - 1.2f);
    g.setColour(Colour(0xFF1A1C1C));
    g.drawLine(cx - dx, cy - dy, cx + dx, cy + dy, 1.4f);
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.drawLine(cx - dx, cy - dy + 0.8f, cx + dx, cy + dy + 0.8f, 0.5f);
}

// ------------------------------------------------------------ the faceplate
Image makeFace()
{
    const int w = layout::kPanelW * 2, h = layout::kPanelH * 2;
    Image img = blank(w, h);

    // Brushed metal: horizontal grain (noise smeared along each row), a slow
    // wave across the rows and light falling from above.
    {
        juce::Random rnd(0x5eed01);
        std::vector<float> row(static_cast<size_t>(w)), grain(static_cast<size_t>(w));
        juce::Image::BitmapData bd(img, juce::Image::BitmapData::writeOnly);
        float rowWave = 0.0f;
        for (int y = 0; y < h; ++y)
        {
            for (auto& v : row)
                v = rnd.nextFloat() - 0.5f;
            // running average over 48 pixels: long thin streaks
            float acc = 0.0f;
            const int span = 48;
            for (int x = 0; x < w + span; ++x)
            {
                acc += row[static_cast<size_t>(x % w)];
                if (x >= span)
                    acc -= row[static_cast<size_t>((x - span) % w)];
                if (x >= span / 2 && x - span / 2 < w)
                    grain[static_cast<size_t>(x - span / 2)] = acc / static_cast<float>(span);
            }
            rowWave = rowWave * 0.92f + (rnd.nextFloat() - 0.5f) * 0.9f;
            const float fy = static_cast<float>(y) / static_cast<float>(h);
            const float light = 10.0f * (1.0f - fy) - 4.0f;
            for (int x = 0; x < w; ++x)
            {
                const float fx = static_cast<float>(x) / static_cast<float>(w);
                const float edge = 1.0f - 0.18f * std::pow(std::abs(fx - 0.5f) * 2.0f, 4.0f);
                const float fine = (rnd.nextFloat() - 0.5f) * 3.0f;
                const float v = (40.0f + light + grain[static_cast<size_t>(x)] * 70.0f + rowWave * 2.2f + fine) * edge;
                bd.setPixelColour(x, y, Colour(byte(v), byte(v + 1.5f), byte(v + 2.0f)));
            }
        }
    }

    Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(kScale));
    const auto panel = Rectangle<float>(0, 0, static_cast<float>(layout::kPanelW), static_cast<float>(layout::kPanelH));

    // The plate's edge: a chamfer catching the light at the top and left.
    g.setColour(juce::Colours::white.withAlpha(0.14f));
    g.drawLine(0.0f, 0.75f, panel.getRight(), 0.75f, 1.5f);
    g.drawLine(0.75f, 0.0f, 0.75f, panel.getBottom(), 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawLine(0.0f, panel.getBottom() - 0.75f, panel.getRight(), panel.getBottom() - 0.75f, 1.5f);
    g.drawLine(panel.getRight() - 0.75f, 0.0f, panel.getRight() - 0.75f, panel.getBottom(), 1.0f);

    // The section zones, a shade darker than the plate round them.
    for (const auto& s : layout::kSections)
    {
        const auto r = Rectangle<float>(static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.w),
                                        static_cast<float>(s.h));
        g.setColour(juce::Colours::black.withAlpha(0.10f));
        g.fillRoundedRectangle(r.reduced(1.0f), 5.0f);
    }

    // The LCD and the readout: bezels round windows that fill their own background.
    bezel(g, toF(layout::kScreen), 9.0f, 8.0f);
    bezel(g, toF(layout::kReadout), 6.0f, 6.0f);

    // Light meter faces under the needles.
    meterFace(g, toF(layout::kGrMeter));
    meterFace(g, toF(layout::kLuMeter));

    // Dark glass wherever a widget draws text without a background.
    darkWindow(g, toF(layout::kHelp), 4.0f);
    for (const auto& c : layout::kChoices)
        darkWindow(g, toF(c.bounds), 3.0f);
    darkWindow(g, toF(layout::kMixWindow), 3.0f);
    darkWindow(g, toF(layout::kCompareText), 3.0f);
    for (int i = 0; i < layout::kScribbleCount; ++i)
        darkWindow(g, toF(layout::scribble(i)), 3.0f);
    for (int i = 0; i < layout::kChainRows; ++i)
        darkWindow(g, toF(layout::chainStrip(i)), 3.0f);

    // Wells for the keys.
    for (const auto& k : layout::kKeys)
        keyWell(g, capOn(k.bounds, family(k.family)));
    for (int i = 0; i < layout::kSnapKeyCount; ++i)
        keyWell(g, capOn(layout::snapKey(i), family("snapkey")));
    for (int i = 0; i < layout::kBandKeyCount; ++i)
        keyWell(g, capOn(layout::bandKey(i), family("bandkey")));
    for (int i = 0; i < layout::kChainRows; ++i)
        keyWell(g, capOn(layout::moduleKey(i), family("modkey")));

    // Seats for the knobs and the lamps.
    for (const auto& k : layout::kWidgets)
        knobSeat(g, static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(layout::knobSize(k.kind)) * 0.5f + 2.5f);
    for (const auto& c : layout::kLamps)
        lampSeat(g, c);

    // Corner screws.
    screw(g, 11.0f, 11.0f, 20.0f);
    screw(g, panel.getRight() - 11.0f, 11.0f, 75.0f);
    screw(g, 11.0f, panel.getBottom() - 11.0f, 130.0f);
    screw(g, panel.getRight() - 11.0f, panel.getBottom() - 11.0f, 45.0f);
    return img;
}

// ------------------------------------------------------------ glass layers
// Faint: an inner shadow under the bezel's edge and a broad diagonal reflection.
Image makeGlass(int w, int h, float shadowPx, float sheen)
{
    Image img = blank(w, h);
    Graphics g(img);
    const auto r = Rectangle<float>(0, 0, static_cast<float>(w), static_cast<float>(h));
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.45f), 0, 0, juce::Colours::transparentBlack, 0,
                                           shadowPx, false));
    g.fillRect(r.withHeight(shadowPx));
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.25f), 0, 0, juce::Colours::transparentBlack,
                                           shadowPx * 0.6f, 0, false));
    g.fillRect(r.withWidth(shadowPx * 0.6f));
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.25f), r.getRight(), 0,
                                           juce::Colours::transparentBlack, r.getRight() - shadowPx * 0.6f, 0, false));
    g.fillRect(r.withLeft(r.getRight() - shadowPx * 0.6f));

    // the reflection: a wide soft band from the upper left
    Path band;
    band.startNewSubPath(0, 0);
    band.lineTo(r.getWidth() * 0.55f, 0);
    band.lineTo(r.getWidth() * 0.30f, r.getHeight());
    band.lineTo(0, r.getHeight());
    band.closeSubPath();
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(sheen), 0, 0, juce::Colours::transparentWhite,
                                           r.getWidth() * 0.45f, r.getHeight() * 0.6f, false));
    g.fillPath(band);
    // a thin bright edge along the top, where the glass meets the bezel
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    g.fillRect(r.withHeight(1.5f).translated(0, 1.0f));
    return img;
}

Image makeMeterGlass()
{
    Image img = makeGlass(256, 208, 14.0f, 0.10f);
    Graphics g(img);
    // The pivot housing over the needle's root.
    const float cx = 128.0f, cy = 208.0f - 26.0f, r = 15.0f;
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillEllipse(cx - r + 1.0f, cy - r + 3.0f, 2.0f * r, 2.0f * r);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF4A4E4E), cx, cy - r, Colour(0xFF141616), cx, cy + r, false));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    g.drawEllipse(cx - r + 1.0f, cy - r + 1.0f, 2.0f * r - 2.0f, 2.0f * r - 2.0f, 1.2f);
    g.setColour(Colour(0xFF0A0B0B));
    g.fillEllipse(cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
    return img;
}

// ------------------------------------------------------------ knobs
// One strip of 61 frames: a dark knurled skirt that turns with the knob, a
// spun-metal cap whose reflections stay put, and a warm pointer line.
Image makeKnobStrip(int side, float diameter)
{
    Image strip = blank(side, side * 61);
    const float c = static_cast<float>(side) * 0.5f;
    const float R = diameter * 0.5f;
    const float capR = R * 0.74f;

    // The spun cap's texture, drawn once: concentric fine rings and two broad
    // reflections from a light above.
    Image cap = blank(side, side);
    {
        juce::Random rnd(0x6b6e6f);
        std::vector<float> ringNoise(static_cast<size_t>(side * 4));
        for (auto& v : ringNoise)
            v = rnd.nextFloat() - 0.5f;
        juce::Image::BitmapData bd(cap, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > capR + 1.0f)
                    continue;
                const float phi = std::atan2(dx, -dy);
                const float spec = std::pow(std::abs(std::cos(phi)), 6.0f); // reflections at top and bottom
                const float ring = ringNoise[static_cast<size_t>(juce::jlimit(0, side * 4 - 1, static_cast<int>(d * 4.0f)))];
                const float v = 62.0f + 58.0f * spec * (dy < 0 ? 1.0f : 0.55f) + ring * 14.0f - d / capR * 10.0f;
                const float cover = clamp01(capR + 0.5f - d);
                const auto px = Colour(byte(v), byte(v + 1.0f), byte(v + 2.5f)).withAlpha(cover);
                bd.setPixelColour(x, y, px);
            }
    }

    for (int k = 0; k < 61; ++k)
    {
        Image frame = blank(side, side);
        {
            Graphics g(frame);
            const float angle = juce::degreesToRadians(-150.0f + 5.0f * static_cast<float>(k));
            const auto body = Rectangle<float>(c - R, c - R, 2.0f * R, 2.0f * R);

            // shadow on the plate, offset downwards
            Path disc;
            disc.addEllipse(body);
            softShadow(g, disc, 0.75f, static_cast<int>(side * 0.05f), { 0, static_cast<int>(side * 0.03f) });

            // skirt
            g.setGradientFill(juce::ColourGradient(Colour(0xFF2E3131), c, c - R, Colour(0xFF0D0E0E), c, c + R, false));
            g.fillEllipse(body);
            // knurl ridges turning with the knob
            const int ridges = side > 110 ? 48 : 40;
            for (int i = 0; i < ridges; ++i)
            {
                const float a = angle + juce::MathConstants<float>::twoPi * static_cast<float>(i) / static_cast<float>(ridges);
                const float sx = std::sin(a), sy = -std::cos(a);
                const float lightness = 0.5f + 0.5f * (-sy); // ridges facing up catch more light
                g.setColour(Colour(0xFF5A5F5F).withAlpha(0.18f + 0.30f * lightness));
                g.drawLine(c + sx * (capR + 1.5f), c + sy * (capR + 1.5f), c + sx * (R - 0.8f), c + sy * (R - 0.8f),
                           side * 0.012f);
            }
            // rim light on the skirt's top edge
            g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.28f), c, c - R,
                                                   juce::Colours::transparentWhite, c, c - R * 0.2f, false));
            g.drawEllipse(body.reduced(0.6f), 1.2f);

            // the cap, its bevel and its shadow on the skirt
            const auto capBox = Rectangle<float>(c - capR, c - capR, 2.0f * capR, 2.0f * capR);
            g.setColour(juce::Colours::black.withAlpha(0.55f));
            g.drawEllipse(capBox.expanded(0.9f).translated(0, 0.8f), 1.6f);
            g.drawImageAt(cap, 0, 0);
            g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.35f), c, c - capR,
                                                   juce::Colours::black.withAlpha(0.35f), c, c + capR, false));
            g.drawEllipse(capBox.reduced(0.5f), 1.0f);

            // pointer: a warm line from near the centre through the skirt
            const float sx = std::sin(angle), sy = -std::cos(angle);
            const float width = R * 0.085f;
            juce::Line<float> line(c + sx * R * 0.22f, c + sy * R * 0.22f, c + sx * (R - 1.5f), c + sy * (R - 1.5f));
            g.setColour(juce::Colours::black.withAlpha(0.45f));
            g.drawLine(line.withShortenedStart(0).withShortenedEnd(0), width + 1.6f);
            g.setColour(Colour(0xFFF2C078));
            g.drawLine(line, width);
        }
        Graphics sg(strip);
        sg.drawImageAt(frame, 0, side * k);
    }
    return strip;
}

// ------------------------------------------------------------ lamps
Image makeLamp(bool on)
{
    Image img = blank(70, 70);
    Graphics g(img);
    const float c = 35.0f;
    if (on)
    {
        // halo on the plate round the lit lens
        g.setGradientFill(juce::ColourGradient(Colour(0x90FFB040), c, c, Colour(0x00FF9020), c, c + 34.0f, true));
        g.fillEllipse(c - 34.0f, c - 34.0f, 68.0f, 68.0f);
    }
    // chrome bezel
    const float br = 19.0f;
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(c - br - 1.0f, c - br + 1.5f, 2.0f * br + 2.0f, 2.0f * br + 2.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFFC9CDCD), c, c - br, Colour(0xFF3C4040), c, c + br, false));
    g.fillEllipse(c - br, c - br, 2.0f * br, 2.0f * br);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF2E3232), c, c - br, Colour(0xFFB0B4B4), c, c + br, false));
    g.fillEllipse(c - br + 3.0f, c - br + 3.0f, 2.0f * br - 6.0f, 2.0f * br - 6.0f);
    // lens
    const float lr = 12.5f;
    if (on)
        g.setGradientFill(juce::ColourGradient(Colour(0xFFFFF6D8), c - 2.0f, c - 3.0f, Colour(0xFFE07A14), c, c + lr, true));
    else
        g.setGradientFill(juce::ColourGradient(Colour(0xFF4A2C12), c - 2.0f, c - 3.0f, Colour(0xFF1A0F06), c, c + lr, true));
    g.fillEllipse(c - lr, c - lr, 2.0f * lr, 2.0f * lr);
    // specular highlight
    g.setColour(juce::Colours::white.withAlpha(on ? 0.55f : 0.28f));
    g.fillEllipse(c - 7.5f, c - 9.0f, 8.0f, 5.0f);
    return img;
}

// ------------------------------------------------------------ keys
enum class KeyState
{
    up,
    down,
    lit
};

Image makeKey(const Family& f, KeyState state)
{
    const int w = f.w * 2, h = f.h * 2;
    Image img = blank(w, h);
    Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(kScale));
    const auto box = Rectangle<float>(0, 0, static_cast<float>(f.w), static_cast<float>(f.h));
    auto cap = box.withSizeKeepingCentre(static_cast<float>(f.capW), static_cast<float>(f.capH));
    const bool down = state == KeyState::down;
    const bool lit = state == KeyState::lit;
    if (down)
        cap = cap.translated(0, 1.0f);
    const float corner = 3.0f;
    const float skirt = down ? 1.0f : 2.2f; // the visible side of the cap below its face

    if (lit)
    {
        // light spilling out round the cap
        Path glow;
        glow.addRoundedRectangle(cap, corner);
        juce::DropShadow(Colour(0xFFFFB040).withAlpha(0.65f), 6, { 0, 0 }).drawForPath(g, glow);
    }

    Path body;
    body.addRoundedRectangle(cap, corner);
    softShadow(g, body, down ? 0.45f : 0.7f, down ? 2 : 4, { 0, down ? 1 : 2 });

    Colour sideTop, sideBottom, faceTop, faceBottom;
    if (f.darkCap)
    {
        sideTop = Colour(0xFF1F2221);
        sideBottom = Colour(0xFF141615);
        faceTop = down ? Colour(0xFF333736) : Colour(0xFF434746);
        faceBottom = down ? Colour(0xFF252827) : Colour(0xFF2D302F);
    }
    else if (lit)
    {
        sideTop = Colour(0xFFC98A3A);
        sideBottom = Colour(0xFFA06A28);
        faceTop = Colour(0xFFFFF4D6);
        faceBottom = Colour(0xFFFFD997);
    }
    else
    {
        sideTop = Colour(0xFF8F8B80);
        sideBottom = Colour(0xFF6E6A61);
        faceTop = down ? Colour(0xFFB9B5A9) : Colour(0xFFD9D5C9);
        faceBottom = down ? Colour(0xFFA8A497) : Colour(0xFFBDB8AB);
    }
    // the cap's side
    g.setGradientFill(juce::ColourGradient(sideTop, cap.getX(), cap.getY(), sideBottom, cap.getX(), cap.getBottom(), false));
    g.fillPath(body);
    // the cap's face
    const auto face = cap.withTrimmedBottom(skirt).reduced(0.6f, 0.0f).withTrimmedTop(0.4f);
    Path top;
    top.addRoundedRectangle(face, corner - 0.5f);
    g.setGradientFill(juce::ColourGradient(faceTop, face.getX(), face.getY(), faceBottom, face.getX(), face.getBottom(), false));
    g.fillPath(top);
    // a faint dish in the face, lighter towards the edges
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(down ? 0.10f : 0.05f), face.getCentreX(),
                                           face.getCentreY(), juce::Colours::transparentBlack, face.getX(), face.getY(), true));
    g.fillPath(top);
    // highlight on the top edge, none when the key is pressed in
    g.setColour(juce::Colours::white.withAlpha(f.darkCap ? 0.22f : (down ? 0.25f : 0.6f)));
    g.drawLine(face.getX() + corner, face.getY() + 0.5f, face.getRight() - corner, face.getY() + 0.5f, 0.8f);
    if (down)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.25f), face.getX(), face.getY(),
                                               juce::Colours::transparentBlack, face.getX(), face.getY() + 4.0f, false));
        g.fillPath(top);
    }
    // outline
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(cap.reduced(0.25f), corner, 0.5f);
    return img;
}

bool writePng(const Image& img, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(img, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: lt_make_pictures <output folder>\n");
        return 2;
    }
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    if (! dir.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    std::vector<std::pair<juce::String, std::function<Image()>>> jobs;
    jobs.push_back({ "face", makeFace });
    jobs.push_back({ "screen_glass", [] { return makeGlass(1808, 952, 28.0f, 0.05f); } });
    jobs.push_back({ "readout_glass", [] { return makeGlass(2440, 170, 12.0f, 0.05f); } });
    jobs.push_back({ "meter_glass", makeMeterGlass });
    jobs.push_back({ "knobM", [] { return makeKnobStrip(128, 120.0f); } });
    jobs.push_back({ "knobS", [] { return makeKnobStrip(100, 92.0f); } });
    jobs.push_back({ "lamp_on", [] { return makeLamp(true); } });
    jobs.push_back({ "lamp_off", [] { return makeLamp(false); } });
    for (const auto& f : kFamilies)
    {
        const juce::String stem(f.name);
        jobs.push_back({ stem + "_up", [&f] { return makeKey(f, KeyState::up); } });
        jobs.push_back({ stem + "_down", [&f] { return makeKey(f, KeyState::down); } });
        if (! f.darkCap)
            jobs.push_back({ stem + "_lit", [&f] { return makeKey(f, KeyState::lit); } });
    }

    int written = 0;
    for (const auto& [stem, make] : jobs)
    {
        if (! writePng(make(), dir.getChildFile(stem + ".png")))
        {
            std::fprintf(stderr, "cannot write %s.png\n", stem.toRawUTF8());
            return 1;
        }
        ++written;
    }
    std::printf("%d pictures in %s\n", written, dir.getFullPathName().toRawUTF8());
    return written == 43 ? 0 : 1;
}
