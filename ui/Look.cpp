/*
 * Looks up embedded pictures, chooses the fonts, and breaks and draws text that may mix fonts.
 * Font choice is settled once: the installed families and the environment flag are read on first
 * use and kept in function statics, so later changes do not show until the program restarts. Text
 * takes one path: runs are flattened into a Flow, breakFlow cuts it into lines, and the result is
 * either drawn, returned as strings or handed to a JUCE layout. Because the fit tests and the
 * drawing share breakFlow, they agree on where a line ends.
 */
#include "ui/Look.h"

#include "BinaryData.h"

#include <cstdlib>

namespace lt::ui
{

// ------------------------------------------------------------ pictures
namespace
{
// A stem such as "knobM" becomes "knobM_png", the identifier under which JUCE's BinaryData holds
// knobM.png. The size is zeroed first so that an empty stem also leaves it defined.
const char* resourceFor(const juce::String& stem, int& size)
{
    size = 0;
    if (stem.isEmpty())
        return nullptr;
    return BinaryData::getNamedResource((stem + "_png").toRawUTF8(), size);
}
} // namespace

// A lookup only; nothing is decoded, so it costs little to ask before drawing.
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

// The order of the wanted list decides, not the order of the installed families. The comparison
// ignores case and the result has the wanted list's spelling; it is empty when none is present.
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

// Any non-empty value turns the fallbacks on, even "0"; an unset or empty variable leaves them
// off.
bool fallbackForced(const char* flagValue)
{
    return flagValue != nullptr && flagValue[0] != 0;
}

// Helvetica Neue gets the asked style name unchanged. A fallback family knows just two weights
// here: a style containing "Bold" or "Black" becomes "Bold", anything else, such as "Light", the
// regular face. Fallback heights are scaled by 0.934, so a height of 10 is drawn at 9.34.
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
    // With none of the three present the name is returned anyway, and JUCE substitutes a face of
    // its own.
    if (family.isEmpty())
        family = "Consolas";
    return { family, regularFace(family), 1.0f };
}

// Answers no for each family while the fallbacks are forced, which is how the flag reaches both
// helvetica and monoFont.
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
    // An empty style means the caller named none, so the plain-flag constructor is used instead of
    // asking for a face with an empty name.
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
    // Both picks pass true because this point is reached only when Helvetica Neue is absent or
    // ruled out. The weight test below must stay the same as the one in pickProportional, or the
    // two would disagree on what counts as bold.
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
    // The context's font is put back afterwards, so the tracking does not leak into later drawing.
    const juce::Font saved = g.getCurrentFont();
    g.setFont(saved.withExtraKerningFactor(tracking));
    g.drawText(text, area, justification, false);
    g.setFont(saved);
}

void drawSprite(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float alpha)
{
    // Written as a negated comparison so that a NaN alpha is rejected along with zero and negative
    // values.
    if (! (alpha > 0.0f) || ! image.isValid())
        return;
    g.setOpacity(alpha);
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    // Pictures are drawn at half their pixel size: a 70-pixel picture covers 35 units and starts
    // 17.5 before the centre.
    g.drawImage(image, { centre.x - w / 4.0f, centre.y - h / 4.0f, w / 2.0f, h / 2.0f });
    // The opacity is left at 1 whatever it was before the call.
    g.setOpacity(1.0f);
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // The -1 takes in all glyphs and the true counts whitespace, so trailing blanks add to the
    // width.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

// ------------------------------------------------------------ text in lines
namespace
{
// breakFlow does not split at this character, so it holds words together; it is swapped for an
// ordinary blank whenever text is measured or output.
constexpr juce::juce_wchar kNoBreak = 0x00a0;
constexpr juce::juce_wchar kEllipsis = 0x2026;

bool isSignChar(juce::juce_wchar c)
{
    return c == '-' || c == '+' || c == 0x2212 || c == 0x00b1 || c == 0x2013 || c == '~' || c == '<' || c == '>';
}

// The units a number carries; a trailing mark (",", ".", ")", ":", ";") is not part of them.
bool isUnit(juce::String w)
{
    // The list is matched case-sensitively after trimming: "dB," counts as a unit, "db" does not.
    w = w.trimCharactersAtEnd(".,;:)!?\"'");
    static const char* const units[] = { "dB", "dBFS", "dBTP", "dBr", "LUFS", "LU", "Hz", "kHz", "ms", "s",
                                         "%", "dB/oct" };
    for (const char* u : units)
        if (w == u)
            return true;
    return false;
}

bool endsWithFigure(const juce::String& w)
{
    const juce::String t = w.trimCharactersAtEnd(")");
    // "(6-12", "-13.0", "--"
    return t.isNotEmpty() && (juce::CharacterFunctions::isDigit(t.getLastCharacter()) || t.endsWith("--"));
}

// The text of all runs as one sequence of characters, each with its run.
struct Flow
{
    // Parallel to run: entry i of each describes the same character, so both must grow together.
    std::vector<juce::juce_wchar> chars;
    std::vector<int> run;
    // Not owned; the caller's vector has to outlive the Flow.
    const std::vector<TextRun>* runs = nullptr;

    juce::String text(size_t from, size_t to) const
    {
        juce::String s;
        for (size_t i = from; i < to; ++i)
            s += chars[i];
        return s;
    }
    // Width of [from, to) measured piece by piece in each run's font, the way
    // a text layout measures its tokens.
    float width(size_t from, size_t to) const
    {
        float w = 0.0f;
        size_t i = from;
        while (i < to)
        {
            size_t j = i;
            const bool blank = chars[i] == ' ';
            // A piece ends where the run changes or where blanks and text meet, so "-6 dB" in one
            // font is measured as "-6", " " and "dB".
            while (j < to && run[j] == run[i] && (chars[j] == ' ') == blank)
                ++j;
            juce::String piece = text(i, j).replaceCharacter(kNoBreak, ' ');
            w += (*runs)[static_cast<size_t>(run[i])].font.getStringWidthFloat(piece);
            i = j;
        }
        return w;
    }
};

struct Word
{
    // Half-open range of character indices into the Flow.
    size_t from = 0, to = 0;
    bool afterNewline = false;
};

// Lines as ranges of chunks (words that stay together), with the cut.
struct Broken
{
    std::vector<std::pair<size_t, size_t>> lines; // character ranges
    bool cut = false;
    bool ellipsis = false;
};

// Works in four passes: words, chunks, greedy lines, then the cut to maxLines, where 0 or less
// means no limit. Line breaks in a row count as one, so blank lines vanish.
Broken breakFlow(const Flow& f, float width, int maxLines)
{
    // Words: runs of characters between blanks and line breaks.
    std::vector<Word> words;
    bool newline = false;
    for (size_t i = 0; i < f.chars.size();)
    {
        const auto c = f.chars[i];
        if (c == ' ' || c == '\n' || c == '\r')
        {
            // Only "\n" forces a new line; "\r" merely separates words, so "\r\n" gives a single
            // break.
            newline = newline || c == '\n';
            ++i;
            continue;
        }
        Word w;
        w.from = i;
        while (i < f.chars.size() && f.chars[i] != ' ' && f.chars[i] != '\n' && f.chars[i] != '\r')
            ++i;
        w.to = i;
        w.afterNewline = newline;
        newline = false;
        words.push_back(w);
    }

    // Chunks: a bare sign joins the word after it, a unit the figure before it,
    // a ":" both its neighbours.
    std::vector<std::pair<size_t, size_t>> chunks; // word index ranges
    for (size_t k = 0; k < words.size(); ++k)
    {
        bool glue = false;
        // Words are never glued across a line break; the line pass relies on this, as it checks
        // only a chunk's first word for one.
        if (k > 0 && !words[k].afterNewline)
        {
            const juce::String prev = f.text(words[k - 1].from, words[k - 1].to);
            const juce::String cur = f.text(words[k].from, words[k].to);
            const bool bareSign = prev.length() <= 2 && prev.isNotEmpty() && isSignChar(prev[0])
                                  && (prev.length() == 1 || isSignChar(prev[1]));
            // Gluing chains from word to word: in "< -14 LUFS" the sign takes the figure and the
            // figure takes its unit, giving one chunk.
            glue = bareSign || prev == ":" || cur == ":" || (isUnit(cur) && endsWithFigure(prev));
        }
        if (glue && !chunks.empty())
            chunks.back().second = k;
        else
            chunks.push_back({ k, k });
    }

    Broken out;
    struct Line
    {
        size_t first, last; // chunk indices
    };
    std::vector<Line> lines;
    float x = 0.0f;
    for (size_t c = 0; c < chunks.size(); ++c)
    {
        const Word& a = words[chunks[c].first];
        const Word& b = words[chunks[c].second];
        const float w = f.width(a.from, b.to);
        if (!lines.empty() && !a.afterNewline)
        {
            const Word& prevEnd = words[chunks[lines.back().last].second];
            const float gap = f.width(prevEnd.to, a.from);
            // With a width of 100, 40 used, a gap of 5 and a chunk of 50, the line grows to 95; a
            // further gap of 5 and chunk of 10 would make 110 and starts a new line.
            if (x + gap + w <= width)
            {
                lines.back().last = c;
                x += gap + w;
                continue;
            }
        }
        // A chunk wider than the whole width still gets a line of its own and overruns it; only
        // the last line of a cut text is shortened.
        lines.push_back({ c, c });
        x = w;
    }

    const size_t keep = maxLines > 0 ? std::min(lines.size(), static_cast<size_t>(maxLines)) : lines.size();
    out.cut = keep < lines.size();
    for (size_t l = 0; l < keep; ++l)
        out.lines.push_back({ words[chunks[lines[l].first].first].from, words[chunks[lines[l].last].second].to });
    if (out.cut && keep > 0)
    {
        // The last line shown gives way to the ellipsis, a whole chunk at a time.
        auto& line = lines[keep - 1];
        const auto ellipsisRun = static_cast<size_t>(f.run[words[chunks[line.first].first].from]);
        const float e = (*f.runs)[ellipsisRun].font.getStringWidthFloat(juce::String::charToString(kEllipsis));
        // Reads line.last afresh on each call, so it follows the loop below as chunks are dropped.
        auto end = [&] { return words[chunks[line.last].second].to; };
        const size_t from = words[chunks[line.first].first].from;
        while (line.last > line.first && f.width(from, end()) + e > width)
            --line.last;
        size_t to = end();
        // One chunk still too wide: shortened a character at a time, never
        // leaving a bare sign or a blank before the ellipsis.
        while (to > from + 1 && f.width(from, to) + e > width)
            --to;
        // May empty the range: if only "-" is left of "-13.0", the ellipsis stands alone.
        while (to > from && (f.chars[to - 1] == ' ' || f.chars[to - 1] == kNoBreak || isSignChar(f.chars[to - 1])))
            --to;
        out.lines.back() = { from, to };
        out.ellipsis = true;
    }
    return out;
}

Flow flowOf(const std::vector<TextRun>& runs)
{
    Flow f;
    f.runs = &runs;
    // Steps by whole characters, not bytes, so every index into the Flow is one code point. An
    // empty run adds nothing.
    for (size_t r = 0; r < runs.size(); ++r)
        for (auto p = runs[r].text.getCharPointer(); !p.isEmpty();)
        {
            f.chars.push_back(p.getAndAdvance());
            f.run.push_back(static_cast<int>(r));
        }
    return f;
}

juce::StringArray linesOf(const Flow& f, const Broken& b)
{
    juce::StringArray lines;
    for (const auto& [from, to] : b.lines)
        lines.add(f.text(from, to).replaceCharacter(kNoBreak, ' '));
    if (b.ellipsis && !lines.isEmpty())
        lines.getReference(lines.size() - 1) += juce::String::charToString(kEllipsis);
    return lines;
}
} // namespace

juce::TextLayout layoutRuns(const std::vector<TextRun>& runs, float width, int maxLines, bool* cut)
{
    const Flow f = flowOf(runs);
    const Broken b = breakFlow(f, width, maxLines);
    if (cut != nullptr)
        *cut = b.cut;

    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    // The lines are already decided, so JUCE's own wrapping is off and the breaks are passed as
    // "\n".
    s.setWordWrap(juce::AttributedString::none);
    auto append = [&](const juce::String& text, int run) {
        if (text.isNotEmpty())
            s.append(text, runs[static_cast<size_t>(run)].font, runs[static_cast<size_t>(run)].colour);
    };
    for (size_t l = 0; l < b.lines.size(); ++l)
    {
        const auto [from, to] = b.lines[l];
        size_t i = from;
        while (i < to)
        {
            size_t j = i;
            while (j < to && f.run[j] == f.run[i])
                ++j;
            append(f.text(i, j).replaceCharacter(kNoBreak, ' '), f.run[i]);
            i = j;
        }
        // The ellipsis and the line break take the font and colour of the last character kept; a
        // range emptied by the cut falls back to the run at its start.
        const int lastRun = to > from ? f.run[to - 1] : (from < f.run.size() ? f.run[from] : 0);
        if (b.ellipsis && l + 1 == b.lines.size())
            append(juce::String::charToString(kEllipsis), lastRun);
        if (l + 1 < b.lines.size())
            append("\n", lastRun);
    }
    juce::TextLayout layout;
    layout.createLayout(s, std::max(width, 1.0f));
    return layout;
}

juce::String fitLine(const juce::String& text, const juce::Font& font, float width)
{
    // Breaks become blanks so that the text is treated as one line; text that fits is returned
    // untouched, which lets drawFitted compare for equality.
    const std::vector<TextRun> runs { { text.replaceCharacters("\r\n", "  "), font, {} } };
    const Flow f = flowOf(runs);
    if (f.width(0, f.chars.size()) <= width)
        return text;
    const juce::StringArray lines = linesOf(f, breakFlow(f, width, 1));
    return lines.isEmpty() ? juce::String() : lines[0];
}

bool drawFitted(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification)
{
    const juce::String line = fitLine(text, g.getCurrentFont(), area.getWidth());
    g.drawText(line, area, justification, false);
    return line == text;
}

// Judges by line count alone: a single chunk wider than the width still passes, and with maxLines
// of 0 or less the answer is always true.
bool fitsInLines(const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    const std::vector<TextRun> runs { { text, font, {} } };
    return !breakFlow(flowOf(runs), width, maxLines).cut;
}

bool drawLines(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, int maxLines)
{
    const juce::Font font = g.getCurrentFont();
    const std::vector<TextRun> runs { { text, font, {} } };
    const Flow f = flowOf(runs);
    const Broken b = breakFlow(f, area.getWidth(), maxLines);
    const juce::StringArray lines = linesOf(f, b);
    const float h = font.getHeight();
    const float block = h * static_cast<float>(lines.size());
    float y = area.getY();
    // Two lines of height 12 in an area of 40 start 8 below its top. A block taller than the area
    // starts above it.
    if (justification.testFlags(juce::Justification::verticallyCentred))
        y += (area.getHeight() - block) / 2.0f;
    else if (justification.testFlags(juce::Justification::bottom))
        y += area.getHeight() - block;
    // The vertical placement is already in y, so only the horizontal flags are passed on.
    const auto across = juce::Justification(justification.getOnlyHorizontalFlags() | juce::Justification::top);
    for (const auto& line : lines)
    {
        g.drawText(line, juce::Rectangle<float>(area.getX(), y, area.getWidth(), h), across, false);
        y += h;
    }
    return !b.cut;
}

} // namespace lt::ui
