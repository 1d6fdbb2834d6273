// Where a genre's figures come from, as the face says it: every text the face
// can show, for each genre, read for "released" and "measured". A genre's
// figure is called released only where the table holds it as measured on 25
// released tracks or more; everything else is named an estimate, the readout's
// cells included. "Measured" about the user's mix stays, and so do the general
// statements about released music that quote no genre's figure.
//
// The oracle is the table itself (its counts and sources), read here without
// the code that names them.

#include "ui/screen/GuideTexts.h"
#include "ui/screen/ReadoutCells.h"

#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "assistant/NewMix.h"
#include "explain/ProblemParts.h"
#include "presets/ModulePresets.h"
#include "ui/HelpTable.h"

#include "support/FaceWalk.h"
#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace
{
using lt::StandardMetric;

std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

// A genre's name in letters only ("BreaksElectro"), for test and file names.
juce::String plainName(int genre)
{
    return juce::String(lt::kGenreNames[genre]).retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

// The table's own word on a figure: measured on 25 released tracks or more.
bool tableMeasured(int genre, StandardMetric m)
{
    const auto& row = lt::kStandards[genre];
    const int i = static_cast<int>(m);
    return row.source[i] == lt::kMeasured && row.metricTracks[i] >= 25;
}

bool tableTonalMeasured(int genre)
{
    return lt::kStandards[genre].tonalTracks >= 25;
}

bool tableInsightMeasured(int genre)
{
    for (const auto& r : lt::kInsightStd[genre])
        if (r.source == lt::kMeasured && r.tracks >= 25)
            return true;
    return false;
}

// The genre a text names right after "released", or -1 (the longer names
// first: "Deep House" before "House").
int genreNamedAt(const juce::String& rest)
{
    int best = -1;
    for (int g = 0; g < lt::kNumGenres; ++g)
    {
        const juce::String name = lt::kGenreNames[g];
        if (rest.startsWith(name) && (best < 0 || name.length() > juce::String(lt::kGenreNames[best]).length()))
            best = g;
    }
    return best;
}

// Whether a sentence that says "released <genre>" speaks of a figure the
// table holds as measured for that genre: the figures it speaks of are read
// from its words and those of its context (the lead sentence of a hover).
bool speaksOfMeasured(const juce::String& sentence, const juce::String& context, int genre)
{
    const juce::String s = (sentence + " " + context).toLowerCase();
    const std::string raw = utf8(sentence + " " + context);
    struct Topic
    {
        bool spoken;
        bool measured;
    };
    const bool range = s.contains("loudness range") || std::regex_search(raw, std::regex(R"(\bLU\b|\bLRA\b)"));
    const Topic topics[] = {
        { s.contains("lufs") || (s.contains("loudness") && !s.contains("loudness range")),
          tableMeasured(genre, StandardMetric::integrated) },
        { range, tableMeasured(genre, StandardMetric::loudnessRange) },
        { s.contains("dbtp") || s.contains("true peak"), tableMeasured(genre, StandardMetric::truePeak) },
        { s.contains("rms"), tableMeasured(genre, StandardMetric::loudRms) },
        { s.contains("plr") || s.contains("peak to loudness") || s.contains("peak-to-loudness"),
          tableMeasured(genre, StandardMetric::plr) },
        { s.contains("mono"), tableMeasured(genre, StandardMetric::monoLoss) },
        { s.contains("side"), tableMeasured(genre, StandardMetric::bassSide) },
        { s.contains("ring"), tableMeasured(genre, StandardMetric::ringCount) },
        { s.contains("kick"), tableMeasured(genre, StandardMetric::kickValid) },
        { s.contains("balance") || s.contains("tonal") || s.contains("median") || s.contains("region")
              || std::regex_search(raw, std::regex(R"(\d (k?Hz)\b)")),
          tableTonalMeasured(genre) },
        { s.contains("sure"), tableInsightMeasured(genre) },
    };
    for (const Topic& t : topics)
        if (t.spoken && t.measured)
            return true;
    return false;
}

// General statements about released music, quoting no genre's figure.
bool generalStatement(const juce::String& sentence)
{
    for (const char* s : { "peak over", "peaking over", "usually have none", "in a DJ set" })
        if (sentence.contains(s))
            return true;
    return false;
}

// The sentences of a text. A paint's lines are read as the paragraphs they
// wrap: the labels among them (no lower-case word) left out, the rest joined.
juce::StringArray sentencesOf(const lt::test::FaceText& t)
{
    juce::String text = t.text;
    if (t.painted)
    {
        static const std::regex word(R"([a-z]{3,})");
        juce::StringArray prose;
        for (const auto& line : juce::StringArray::fromLines(t.text))
            if (std::regex_search(utf8(line), word))
                prose.add(line.trim());
        text = prose.joinIntoString(" ");
    }
    juce::StringArray out;
    juce::String rest = text;
    for (;;)
    {
        const int end = rest.indexOf(". ");
        if (end < 0)
            break;
        out.add(rest.substring(0, end + 1));
        rest = rest.substring(end + 2);
    }
    if (rest.trim().isNotEmpty())
        out.add(rest);
    return out;
}

// Why a sentence claims too much for a genre's figure ("" when it does not).
juce::String falseClaim(const juce::String& sentence, const juce::String& context, int shownGenre)
{
    const std::string s = utf8(sentence);
    // "released": a reference track (singular), a genre whose figure the
    // sentence speaks of is measured, the caption of a measured tonal balance,
    // or a general statement; nothing else.
    static const std::regex released(R"(\breleased\b)", std::regex::icase);
    for (std::sregex_iterator m(s.begin(), s.end(), released), end; m != end; ++m)
    {
        const juce::String after = juce::String(s.substr(static_cast<size_t>(m->position() + m->length()))).trimStart();
        if (after.startsWith("track ") || after.startsWith("track,") || after.startsWith("track.")
            || after.startsWithIgnoreCase("track you"))
            continue;
        if (after.startsWith(":") && sentence.containsIgnoreCase("tonal balance"))
        {
            if (!tableTonalMeasured(shownGenre))
                return "a tonal balance of estimates captioned released";
            continue;
        }
        const int g = genreNamedAt(after);
        if (g >= 0)
        {
            if (!speaksOfMeasured(sentence, context, g))
                return juce::String("released ") + lt::kGenreNames[g] + " for a figure the table holds as an estimate";
            continue;
        }
        if (!generalStatement(sentence))
            return "released music or tracks claimed for the genre's figures";
    }
    // "measured" of a genre's figures, not of the user's mix.
    static const std::regex measured(
        R"(measured genres?\b|(^|[^o] )measured tracks|genre's measured|plenty of released|estimate\)? (measures|is measured))",
        std::regex::icase);
    if (std::regex_search(s, measured))
        return "a genre's estimates called measured";
    return {};
}

struct Walked
{
    std::vector<lt::test::FaceText> texts;
    lt::ui::ReadoutCell cells[lt::ui::kReadoutCells];
    std::vector<lt::test::PaintedLine> readoutLines;
    float readoutWidth = 0.0f;
};

Walked walk(lt::test::PanelState state, int genre)
{
    lt::test::PanelFixture fx(state, genre);
    fx.tick(2);
    Walked w;
    w.texts = lt::test::walkFace(*fx.panel, [&fx] { fx.tick(); });
    // Screenshots: build/screens/figure-sources/.
    const juce::String name = plainName(genre) + "-" + lt::test::fixtureName(state);
    for (int page : { -1, 2, 96, 97 })
    {
        fx.panel->showPage(page);
        fx.tick();
        lt::test::paintScreen(*fx.panel, "figure-sources/" + name + "-page" + juce::String(page));
    }
    fx.panel->showPage(-1);
    fx.tick();
    for (int i = 0; i < lt::ui::kReadoutCells; ++i)
        w.cells[i] = fx.panel->readout.cells[i];
    w.readoutLines = lt::test::paintedLines(fx.panel->readout);
    w.readoutWidth = static_cast<float>(fx.panel->readout.getWidth());
    return w;
}

// The texts of the genre pick and of the genre line of a report, with the
// genre as the closest one, and HOW SURE of a problem the finder is sure of
// (no fixture's problem is).
std::vector<lt::test::FaceText> pickTexts(int genre)
{
    std::vector<lt::test::FaceText> out;
    const int other = (genre + 1) % lt::kNumGenres;
    out.push_back({ "the genre pick", lt::genrePickedText(genre, 0.51f, other, 0.3f) });
    out.push_back({ "an unclear pick", lt::genreUnclearText(genre) });
    lt::ProblemReport r;
    r.closestGenre = genre;
    r.secondGenre = other;
    r.closestMatch = 0.62f;
    r.secondMatch = 0.2f;
    r.genreMatch[genre] = 0.62f;
    r.genreMatch[other] = 0.2f;
    lt::finder::addGenreProblem(r, other);
    for (const auto& p : r.problems)
        out.push_back({ "the genre line", p.evidence });
    out.push_back({ "the report's summary", lt::finder::summaryText(r, other) });
    // HOW SURE of a problem the finder is sure of, judged on each measure.
    for (int m = 0; m < lt::kInsightStdRows; ++m)
        out.push_back({ "HOW SURE", "HOW SURE " + lt::ui::sureText(0.9f, lt::insightSource(genre, m)) });
    return out;
}
} // namespace

class FigureSources : public testing::TestWithParam<int>
{
};

// Every text of the face, with no mix and with a verified master of this
// genre: no estimate called released or measured.
TEST_P(FigureSources, NoEstimateIsCalledReleasedOrMeasured)
{
    const int genre = GetParam();
    std::vector<lt::test::FaceText> texts = pickTexts(genre);
    for (int i = 0; i < lt::ui::kNumHelpRows; ++i)
        texts.push_back({ "the help table", lt::ui::helpRows()[i].text });
    for (int m = 0; m < lt::kNumModules; ++m)
        for (const auto& preset : lt::modulePresets(m))
            texts.push_back({ "a module preset", preset.info });
    for (const auto state : { lt::test::PanelState::noMix, lt::test::PanelState::verifiedMaster })
    {
        const Walked w = walk(state, genre);
        texts.insert(texts.end(), w.texts.begin(), w.texts.end());
    }
    ASSERT_GT(texts.size(), 500u);

    std::set<std::string> reported;
    for (const auto& t : texts)
    {
        const juce::StringArray sentences = sentencesOf(t);
        // A hover names its subject first ("Peak to loudness (PLR, dB): ...").
        const juce::String lead = t.painted || sentences.isEmpty() ? juce::String() : sentences[0];
        for (const auto& sentence : sentences)
        {
            const juce::String why = falseClaim(sentence, lead, genre);
            if (why.isNotEmpty() && reported.insert(utf8(sentence)).second)
                ADD_FAILURE() << lt::kGenreNames[genre] << ", " << t.where << ": " << why << "\n  " << utf8(sentence);
        }
    }
}

// The readout marks every cell whose genre figures are estimates "(est.)",
// the LOUDEST PART included: its range is the loudness's shifted by the
// genre's loudest part over its average, an estimate in every genre.
TEST_P(FigureSources, EveryEstimatedReadoutCellSaysSo)
{
    const int genre = GetParam();
    const Walked w = walk(lt::test::PanelState::verifiedMaster, genre);
    const auto m = [genre](StandardMetric x) { return tableMeasured(genre, x); };
    const bool measured[lt::ui::kReadoutCells] = {
        m(StandardMetric::integrated),
        m(StandardMetric::integrated) && m(StandardMetric::loudestPart),
        m(StandardMetric::truePeak),
        m(StandardMetric::loudRms),
        m(StandardMetric::plr),
        m(StandardMetric::loudnessRange),
        true, // LIMITING has no genre figures
        m(StandardMetric::monoLoss),
    };
    const float cellW = (w.readoutWidth - 16.0f) / 8.0f;
    for (int i = 0; i < lt::ui::kReadoutCells; ++i)
    {
        const auto& c = w.cells[i];
        SCOPED_TRACE(utf8(c.title));
        EXPECT_EQ(c.estimate, !measured[i]);
        if (!c.hasValue)
            continue;
        // The verdict as painted in the cell's column.
        const float x0 = 8.0f + cellW * static_cast<float>(i);
        int found = 0;
        for (const auto& l : w.readoutLines)
            if (l.start.x >= x0 && l.start.x < x0 + cellW && l.text.startsWith(c.verdict))
            {
                ++found;
                EXPECT_EQ(l.text.endsWith("(est.)"), !measured[i]) << utf8(l.text);
            }
        EXPECT_EQ(found, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGenre, FigureSources, testing::Range(0, lt::kNumGenres),
                         [](const testing::TestParamInfo<int>& info) { return utf8(plainName(info.param)); });
