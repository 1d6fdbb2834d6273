#include "ui/Look.h"

#include "BinaryData.h"

#include <cstdlib>

namespace lt::ui
{

// ------------------------------------------------------------ pictures
namespace
{
const char* resourceFor(const juce::String& stem, int& size)
{
    size = 0;
    if (stem.isEmpty())
        return nullptr;
    return BinaryData::getNamedResource((stem + "_png").toRawUTF8(), size);
}
} // namespace

bool hasAsset(const juce::String& stem)
{
    int size = 0;
    return resourceFor(stem, size) != nullptr && size > 0;
}

juce::Image asset(const juce::String& stem)
{
    int size = 0;
    const char* data = resourceFor(stem, size);
    if (data == nullptr || size < 5)
        return {};
    // The cache keys the picture by the address of its bytes, so every caller
    // shares one decoded image.
    return juce::ImageCache::getFromMemory(data, size);
}

// ------------------------------------------------------------ type families
namespace
{
// The regular face of a family: DejaVu calls it "Book".
juce::String regularFace(const juce::String& family)
{
    return family.startsWith("DejaVu") ? "Book" : "Regular";
}

juce::String firstPresent(const juce::StringArray& families, std::initializer_list<const char*> wanted)
{
    for (const char* name : wanted)
        if (families.contains(name, false))
            return name;
    return {};
}

const juce::StringArray& systemFamilies()
{
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families;
}

bool fallbackFlag()
{
    static const bool forced = fallbackForced(std::getenv("LUMENTRACE_FONT_FALLBACK"));
    return forced;
}
} // namespace

bool fallbackForced(const char* flagValue)
{
    return flagValue != nullptr && flagValue[0] != 0;
}

FontPick pickProportional(const juce::StringArray& families, bool forceFallback, const char* style)
{
    if (! forceFallback && families.contains("Helvetica Neue", false))
        return { "Helvetica Neue", style != nullptr ? juce::String(style) : juce::String(), 1.0f };

    juce::String family = firstPresent(families, { "Arial", "Liberation Sans", "DejaVu Sans" });
    if (family.isEmpty())
        family = "Arial"; // the framework's default face stands in
    const juce::String asked = style != nullptr ? juce::String(style) : juce::String();
    const bool bold = asked.containsIgnoreCase("Bold") || asked.containsIgnoreCase("Black");
    return { family, bold ? juce::String("Bold") : regularFace(family), 0.934f };
}

FontPick pickMono(const juce::StringArray& families, bool forceFallback)
{
    if (! forceFallback && families.contains("Menlo", false))
        return { "Menlo", "Regular", 1.0f };
    juce::String family = firstPresent(families, { "Consolas", "DejaVu Sans Mono", "Liberation Mono" });
    if (family.isEmpty())
        family = "Consolas";
    return { family, regularFace(family), 1.0f };
}

bool installed(const juce::String& family)
{
    const bool forced = fallbackFlag();
    const auto& families = systemFamilies(); // fetched even when the fallbacks are forced
    if (forced)
        return false;
    return families.contains(family, false);
}

namespace
{
juce::Font makeFont(const FontPick& pick, float height)
{
    if (pick.style.isEmpty())
        return juce::Font(pick.family, height * pick.heightScale, juce::Font::plain);
    return juce::Font(pick.family, pick.style, height * pick.heightScale);
}
} // namespace

juce::Font helvetica(const char* style, float height)
{
    static const bool neue = installed("Helvetica Neue");
    if (neue)
        return makeFont({ "Helvetica Neue", style != nullptr ? juce::String(style) : juce::String(), 1.0f }, height);
    // The fallback family is chosen once; only the bold question depends on the call.
    static const FontPick regular = pickProportional(systemFamilies(), true, nullptr);
    static const FontPick bold = pickProportional(systemFamilies(), true, "Bold");
    const juce::String asked = style != nullptr ? juce::String(style) : juce::String();
    const bool wantsBold = asked.containsIgnoreCase("Bold") || asked.containsIgnoreCase("Black");
    return makeFont(wantsBold ? bold : regular, height);
}

juce::Font monoFont(float height)
{
    static const FontPick pick = pickMono(systemFamilies(), ! installed("Menlo"));
    return makeFont(pick, height);
}

// ------------------------------------------------------------ drawing helpers
void drawTracked(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification, float tracking)
{
    const juce::Font saved = g.getCurrentFont();
    g.setFont(saved.withExtraKerningFactor(tracking));
    g.drawText(text, area, justification, false);
    g.setFont(saved);
}

void drawSprite(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float alpha)
{
    if (! (alpha > 0.0f) || ! image.isValid())
        return;
    g.setOpacity(alpha);
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    g.drawImage(image, { centre.x - w / 4.0f, centre.y - h / 4.0f, w / 2.0f, h / 2.0f });
    g.setOpacity(1.0f);
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

} // namespace lt::ui
