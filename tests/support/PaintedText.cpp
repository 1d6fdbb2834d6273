#include "support/PaintedText.h"

#include <map>

namespace lt::test
{
namespace
{
// Glyph numbers of a typeface back to the characters they draw, with their
// advance at a height of 1.
struct GlyphTable
{
    std::map<int, std::pair<juce::juce_wchar, float>> glyphs;

    explicit GlyphTable(juce::Typeface& face)
    {
        juce::String chars;
        for (juce::juce_wchar c = 33; c < 127; ++c)
            chars += c;
        // The marks the face's texts use beyond ASCII.
        chars += juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6\xc2\xb7\xc2\xb1\xe2\x86\x92\xe2\x80\xba\xe2\x88\x92"
                                                     "\xe2\x80\x93\xe2\x80\x94\xc2\xb0\xc3\x97\xe2\x86\x93\xe2\x86\x91"));
        for (auto p = chars.getCharPointer(); !p.isEmpty();)
        {
            const juce::juce_wchar c = p.getAndAdvance();
            juce::Array<int> g;
            juce::Array<float> x;
            face.getGlyphPositions(juce::String::charToString(c), g, x);
            if (g.size() == 1 && x.size() >= 2 && glyphs.find(g[0]) == glyphs.end())
                glyphs[g[0]] = { c, x[1] - x[0] };
        }
    }
};

struct Glyph
{
    juce::juce_wchar c;
    float x, y, advance, height, ascent;
    juce::Colour colour;
};

class Recorder : public juce::LowLevelGraphicsContext
{
public:
    explicit Recorder(const juce::Image& image) : inner(image) {}

    std::vector<Glyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int> o) override
    {
        transform = juce::AffineTransform::translation(o.toFloat()).followedBy(transform);
        inner.setOrigin(o);
    }
    void addTransform(const juce::AffineTransform& t) override
    {
        transform = t.followedBy(transform);
        inner.addTransform(t);
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle(const juce::Rectangle<int>& r) override { return inner.clipToRectangle(r); }
    bool clipToRectangleList(const juce::RectangleList<int>& r) override { return inner.clipToRectangleList(r); }
    void excludeClipRectangle(const juce::Rectangle<int>& r) override { inner.excludeClipRectangle(r); }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath(p, t); }
    void clipToImageAlpha(const juce::Image& i, const juce::AffineTransform& t) override
    {
        inner.clipToImageAlpha(i, t);
    }
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects(r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override
    {
        saved.push_back({ transform, fill });
        inner.saveState();
    }
    void restoreState() override
    {
        if (!saved.empty())
        {
            transform = saved.back().first;
            fill = saved.back().second;
            saved.pop_back();
        }
        inner.restoreState();
    }
    void beginTransparencyLayer(float opacity) override
    {
        saved.push_back({ transform, fill });
        inner.beginTransparencyLayer(opacity);
    }
    void endTransparencyLayer() override
    {
        if (!saved.empty())
        {
            transform = saved.back().first;
            fill = saved.back().second;
            saved.pop_back();
        }
        inner.endTransparencyLayer();
    }
    void setFill(const juce::FillType& f) override
    {
        fill = f;
        inner.setFill(f);
    }
    void setOpacity(float o) override { inner.setOpacity(o); }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality(q); }
    void fillRect(const juce::Rectangle<int>& r, bool replace) override { inner.fillRect(r, replace); }
    void fillRect(const juce::Rectangle<float>& r) override { inner.fillRect(r); }
    void fillRectList(const juce::RectangleList<float>& r) override { inner.fillRectList(r); }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath(p, t); }
    void drawImage(const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage(i, t); }
    void drawLine(const juce::Line<float>& l) override { inner.drawLine(l); }
    void setFont(const juce::Font& f) override
    {
        font = f;
        inner.setFont(f);
    }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        inner.drawGlyph(glyphNumber, t);
        const juce::Point<float> local(t.getTranslationX(), t.getTranslationY());
        const float h = font.getHeight();
        const auto box = juce::Rectangle<float>(local.x, local.y - font.getAscent(), std::max(h * 0.3f, 1.0f), h)
                             .getSmallestIntegerContainer();
        if (!inner.clipRegionIntersects(box))
            return;
        auto* face = font.getTypefacePtr().get();
        if (face == nullptr)
            return;
        auto table = tables.find(face);
        if (table == tables.end())
            table = tables.emplace(face, GlyphTable(*face)).first;
        const auto found = table->second.glyphs.find(glyphNumber);
        if (found == table->second.glyphs.end())
            return;
        const auto at = local.transformedBy(transform);
        const float advance = found->second.second * h * font.getHorizontalScale() + font.getExtraKerningFactor() * h;
        glyphs.push_back({ found->second.first, at.x, at.y, advance, h, font.getAscent(),
                           fill.isColour() ? fill.colour : juce::Colour() });
    }

private:
    juce::LowLevelGraphicsSoftwareRenderer inner;
    juce::AffineTransform transform;
    juce::FillType fill;
    std::vector<std::pair<juce::AffineTransform, juce::FillType>> saved;
    juce::Font font;
    std::map<juce::Typeface*, GlyphTable> tables;
};
} // namespace

std::vector<PaintedLine> paintedLines(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, std::max(c.getWidth(), 1), std::max(c.getHeight(), 1), true);
    Recorder recorder(image);
    {
        juce::Graphics g(recorder);
        c.paintEntireComponent(g, true);
    }

    std::vector<PaintedLine> lines;
    const Glyph* prev = nullptr;
    for (const Glyph& glyph : recorder.glyphs)
    {
        // Runs of two fonts on one line may sit a pixel apart: a line apart is
        // most of a line's height.
        bool fresh = prev == nullptr || std::abs(glyph.y - prev->y) > 0.4f * std::min(glyph.height, prev->height);
        if (!fresh)
        {
            const float gap = glyph.x - (prev->x + prev->advance);
            fresh = gap < -0.5f * glyph.height || gap > 1.5f * glyph.height;
            if (!fresh && gap > 0.12f * glyph.height)
                lines.back().text += ' ';
        }
        if (fresh)
            lines.push_back({ {}, { glyph.x, glyph.y }, glyph.x, glyph.height, glyph.ascent, glyph.colour });
        lines.back().text += glyph.c;
        lines.back().right = glyph.x + glyph.advance;
        prev = &glyph;
    }
    return lines;
}

juce::Rectangle<float> lineBox(const PaintedLine& line)
{
    return { line.start.x, line.start.y - line.ascent, std::max(line.right - line.start.x, 1.0f), line.height };
}

juce::String paintedText(const std::vector<PaintedLine>& lines)
{
    juce::StringArray all;
    for (const auto& l : lines)
        all.add(l.text);
    return all.joinIntoString("\n");
}

} // namespace lt::test
