#include "support/PaintedText.h"

#include <algorithm>
#include <cmath>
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
    juce::Rectangle<int> core; // where its strokes stand, in the image's pixels, inside the clip
};

// What the recorder does with each glyph: draws it (and reads it back), leaves
// it out, or fills the box its strokes stand in with its fill instead.
enum class GlyphMode
{
    draw,
    skip,
    box,
    white, // the box in opaque white, whatever the glyph's fill
    black  // the box in opaque black
};

class Recorder : public juce::LowLevelGraphicsContext
{
public:
    explicit Recorder(const juce::Image& image, GlyphMode m = GlyphMode::draw) : inner(image), mode(m) {}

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
        if (mode == GlyphMode::draw)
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
        // Reading the text back needs the character; the contrast walk takes
        // every glyph (one it cannot name reads as '?').
        if (found == table->second.glyphs.end() && mode == GlyphMode::draw)
            return;
        const juce::juce_wchar c = found != table->second.glyphs.end() ? found->second.first : '?';
        const float unit = found != table->second.glyphs.end() ? found->second.second : 0.5f;
        const float advance = unit * h * font.getHorizontalScale() + font.getExtraKerningFactor() * h;
        // The strokes' box: from the baseline up seven tenths of the ascent
        // (lower case and most of the capitals), as wide as the letter's advance.
        const juce::Rectangle<int> core(juce::roundToInt(local.x), juce::roundToInt(local.y - 0.7f * font.getAscent()),
                                        std::max(juce::roundToInt(unit * h * font.getHorizontalScale()), 1),
                                        std::max(juce::roundToInt(0.7f * font.getAscent()), 1));
        if (mode == GlyphMode::box)
            inner.fillRect(core, false);
        if (mode == GlyphMode::white || mode == GlyphMode::black)
        {
            // Opaque, at full opacity: what shows of it is what is painted over it.
            inner.saveState();
            inner.setOpacity(1.0f);
            inner.setFill(mode == GlyphMode::white ? juce::Colours::white : juce::Colours::black);
            inner.fillRect(core, false);
            inner.restoreState();
        }
        const auto at = local.transformedBy(transform);
        const auto device = core.toFloat().transformedBy(transform).getSmallestIntegerContainer().getIntersection(
            inner.getClipBounds().toFloat().transformedBy(transform).getSmallestIntegerContainer());
        glyphs.push_back({ c, at.x, at.y, advance, h, font.getAscent(), fill.isColour() ? fill.colour : juce::Colour(),
                           device });
    }

private:
    juce::LowLevelGraphicsSoftwareRenderer inner;
    GlyphMode mode;
    juce::AffineTransform transform;
    juce::FillType fill;
    std::vector<std::pair<juce::AffineTransform, juce::FillType>> saved;
    juce::Font font;
    std::map<juce::Typeface*, GlyphTable> tables;
};

// The component painted once into an image of its size, its glyphs as the mode says.
std::vector<Glyph> paintGlyphs(juce::Component& c, juce::Image& image, GlyphMode mode)
{
    image = juce::Image(juce::Image::ARGB, std::max(c.getWidth(), 1), std::max(c.getHeight(), 1), true);
    Recorder recorder(image, mode);
    {
        juce::Graphics g(recorder);
        c.paintEntireComponent(g, true);
    }
    return std::move(recorder.glyphs);
}

// The glyphs gathered into lines; first[i] is the index of line i's first glyph.
std::vector<PaintedLine> linesOf(const std::vector<Glyph>& glyphs, std::vector<size_t>* first = nullptr)
{
    std::vector<PaintedLine> lines;
    const Glyph* prev = nullptr;
    for (const Glyph& glyph : glyphs)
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
        {
            lines.push_back({ {}, { glyph.x, glyph.y }, glyph.x, glyph.height, glyph.ascent, glyph.colour });
            if (first != nullptr)
                first->push_back(static_cast<size_t>(&glyph - glyphs.data()));
        }
        lines.back().text += glyph.c;
        lines.back().right = glyph.x + glyph.advance;
        prev = &glyph;
    }
    return lines;
}

double relativeLuminance(juce::Colour c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.getRed()) + 0.7152 * lin(c.getGreen()) + 0.0722 * lin(c.getBlue());
}
} // namespace

std::vector<PaintedLine> paintedLines(juce::Component& c)
{
    juce::Image image;
    return linesOf(paintGlyphs(c, image, GlyphMode::draw));
}

double contrastRatio(juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<LineContrast> lineContrasts(juce::Component& c)
{
    juce::Image behind, boxed, white, black;
    paintGlyphs(c, behind, GlyphMode::skip);
    const std::vector<Glyph> glyphs = paintGlyphs(c, boxed, GlyphMode::box);
    paintGlyphs(c, white, GlyphMode::white);
    paintGlyphs(c, black, GlyphMode::black);

    // Which glyph's box each pixel shows last: where boxes overlap, the later one.
    const auto bounds = boxed.getBounds();
    std::vector<int> owner(static_cast<size_t>(bounds.getWidth() * bounds.getHeight()), -1);
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const auto r = glyphs[i].core.getIntersection(bounds);
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                owner[static_cast<size_t>(y * bounds.getWidth() + x)] = static_cast<int>(i);
    }

    std::vector<size_t> first;
    const std::vector<PaintedLine> lines = linesOf(glyphs, &first);
    std::vector<LineContrast> out;
    for (size_t l = 0; l < lines.size(); ++l)
    {
        const size_t end = l + 1 < lines.size() ? first[l + 1] : glyphs.size();
        std::vector<double> ratios;
        LineContrast lc { lines[l], 1.0, 0, 0 };
        for (size_t i = first[l]; i < end; ++i)
        {
            const auto r = glyphs[i].core.getIntersection(bounds);
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    if (owner[static_cast<size_t>(y * bounds.getWidth() + x)] != static_cast<int>(i))
                        continue;
                    ++lc.pixels;
                    // How much of what stands at the text's place shows through
                    // what is painted over it (1: nothing over it; 0: covered).
                    const auto w = white.getPixelAt(x, y), k = black.getPixelAt(x, y);
                    const int through = std::max({ w.getRed() - k.getRed(), w.getGreen() - k.getGreen(),
                                                   w.getBlue() - k.getBlue() });
                    if (through < 64)
                        continue;
                    const auto text = boxed.getPixelAt(x, y), back = behind.getPixelAt(x, y);
                    ratios.push_back(contrastRatio(text, back));
                    lc.visible += text.getARGB() != back.getARGB() ? 1 : 0;
                }
        }
        lc.shown = static_cast<int>(ratios.size());
        if (!ratios.empty())
        {
            std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(ratios.size() / 2), ratios.end());
            lc.ratio = ratios[ratios.size() / 2];
        }
        out.push_back(lc);
    }
    return out;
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
