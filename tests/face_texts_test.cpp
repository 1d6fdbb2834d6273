// What the face prints, read back from the glyphs it paints: one value in one
// form wherever it shows, lines that break at blanks and never between a
// number and its sign or unit, cut lines that end in an ellipsis, names that
// are the face's own. The screenshots go to build/screens/face-texts/.

#include "ui/screen/GuideSteps.h"
#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/HelpTable.h"
#include "ui/Layout.h"
#include "ui/Look.h"
#include "ui/Panel.h"
#include "ui/PanelParts.h"

#include "assistant/Targets.h"
#include "params/ParamIo.h"
#include "solver/Texts.h"
#include "text/Quantities.h"

#include "support/FaceWalk.h"
#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <tuple>

namespace
{
using lt::test::hoverEverywhere;
using lt::test::PaintedLine;
using lt::test::paintedLines;

struct Rig : lt::test::ScreenRig
{
    Rig() : ScreenRig(Glass::off) {}
    void show(int page)
    {
        screen->page = page;
        screen->refresh();
    }
    void set(const char* id, float v)
    {
        lt::test::setParam(*proc, id, v);
        screen->refresh();
    }
    void save(const juce::String& name) { lt::test::paintScreen(*screen, "face-texts/" + name, 2.0f); }
};

std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

// The last character of a line that is a sign with nothing after it
// (an ellipsis after it does not count as something).
bool endsInBareSign(const juce::String& line)
{
    juce::String t = line.trimEnd();
    if (t.endsWith(juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"))))
        t = t.dropLastCharacters(1).trimEnd();
    if (t.isEmpty())
        return false;
    const auto c = t.getLastCharacter();
    return c == '-' || c == '+' || c == 0x2212 || c == 0x00b1;
}

bool endsInEllipsis(const juce::String& line)
{
    return line.trimEnd().endsWith(juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")));
}

// Whether the painted lines hold the whole text, every character of it in
// order (blanks aside, since lines break there): nothing cut, nothing dropped.
bool readWhole(const std::vector<PaintedLine>& lines, const juce::String& text)
{
    auto solid = [](const juce::String& t) {
        juce::String out;
        for (auto p = t.getCharPointer(); !p.isEmpty(); ++p)
            if (!juce::CharacterFunctions::isWhitespace(*p) && *p != 0x00a0 && *p != 0x202f && *p != 0x2009)
                out += juce::String::charToString(*p);
        return out;
    };
    return solid(lt::test::paintedText(lines)).contains(solid(text));
}

int indexStarting(const std::vector<PaintedLine>& lines, const juce::String& start, int from = 0)
{
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<size_t>(i)].text.startsWith(start))
            return i;
    return -1;
}
} // namespace

//==============================================================================
// One value, one form: a figure prints the way its knob, its page and its
// explanation all print it, its unit one blank after it, a band's unit once,
// and a floor as a floor.
TEST(FaceTexts, OneValueReadsOneWayEverywhere)
{
    struct Case
    {
        const char* what;
        std::function<std::vector<PaintedLine>()> paint;
        std::vector<juce::String> wanted; // each painted at least once
        std::vector<juce::String> unwanted;
    };

    // The Limiter: its settings line and its WHY line quote the release the knob shows.
    auto limiter = [] {
        Rig rig;
        rig.set("li_rel", 97.6f);
        rig.show(7);
        lt::LiP li = rig.screen->params.li;
        lt::SolveSettings settings;
        rig.screen->guide.modules[7].line = "LIMITER: " + lt::limiterExplanation(li, -13.0f, false, -13.0f, settings);
        rig.save("limiter-release");
        return paintedLines(*rig.screen);
    };
    // The Sculptor: the range handles' frequencies as every other frequency.
    auto sculptor = [] {
        Rig rig;
        rig.set("sc_lo", 2810.0f);
        rig.set("sc_hi", 5080.0f);
        rig.show(2);
        rig.save("sculptor-edges");
        return paintedLines(*rig.screen);
    };
    // The Saturation at rest: harmonics under the bars' floor say so.
    auto saturation = [] {
        Rig rig;
        rig.show(4);
        rig.save("saturation-floor");
        return paintedLines(*rig.screen);
    };
    // A long guide: every band of a line, every figure of the readout.
    auto guide = [] {
        lt::test::PanelFixture fx(lt::test::PanelState::longGuide);
        fx.tick(2);
        return paintedLines(*fx.panel);
    };
    const Case cases[] = {
        { "limiter", limiter, { "release " + lt::formatValue(*lt::findSpec("li_rel"), 97.6f) }, { "97 ms" } },
        { "sculptor", sculptor, { "LOW 2.81 kHz", "HIGH 5.08 kHz" }, {} },
        { "saturation", saturation, { "<-90" }, {} },
        { "long guide", guide, {}, {} },
    };
    ASSERT_EQ(lt::formatValue(*lt::findSpec("li_rel"), 97.6f), "98 ms");

    // A figure glued to its unit, and a band that names one unit twice.
    const std::regex glued(R"(\d(Hz|kHz|dB|dBTP|LUFS|ms)\b)");
    const std::regex twice(R"(\d (k?Hz) - [\d.]+ \1\b)");
    const std::regex figure(R"((^|[^\w.])(-?\d+)(?![\w.]))");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto lines = c.paint();
        ASSERT_FALSE(lines.empty());
        const juce::String all = lt::test::paintedText(lines);
        for (const auto& w : c.wanted)
            EXPECT_TRUE(all.contains(w)) << "missing: " << w << "\n" << all;
        for (const auto& u : c.unwanted)
            EXPECT_FALSE(all.contains(u)) << "painted: " << u;
        for (const auto& l : lines)
        {
            const std::string s = utf8(l.text);
            EXPECT_FALSE(std::regex_search(s, glued)) << s;
            EXPECT_FALSE(std::regex_search(s, twice)) << s;
        }
        if (juce::String(c.what) == "limiter")
        {
            // Both lines that quote the release (the settings line and the
            // WHY line, wrapped or not) quote it alike.
            const juce::String flat = all.replaceCharacter('\n', ' ');
            int quoted = 0;
            for (int at = flat.indexOf("release 98 ms"); at >= 0; at = flat.indexOf(at + 1, "release 98 ms"))
                ++quoted;
            EXPECT_EQ(quoted, 2) << all;
        }
        if (juce::String(c.what) == "saturation")
            for (const auto& l : lines)
            {
                // No figure below the floor of the bars (-90 dB) is written out.
                const std::string s = utf8(l.text);
                for (std::sregex_iterator m(s.begin(), s.end(), figure), end; m != end; ++m)
                    EXPECT_GE(std::stoi((*m)[2].str()), -90) << s;
            }
    }
}

//==============================================================================
// Long lines, painted: a number stays with its sign and unit (no line ends in
// a bare sign), a figure's label with its figure, and a text cut short ends in
// an ellipsis.
TEST(FaceTexts, LongLinesKeepFiguresWholeAndEndCutsInAnEllipsis)
{
    // The guide: module lines of every length around a signed figure, and an
    // item whose FOUND and DID lines run past their two and one lines.
    Rig rig;
    rig.proc->assistant.analysisValid.store(true);
    rig.show(-1);
    rig.screen->analysis.valid = true;
    lt::Guide guide;
    for (int m = 0; m < lt::kNumModules; ++m)
        guide.modules[m].line = juce::String(lt::kModName[m]) + ": " + juce::String::repeatedString("a", 2 * m + 1)
                                + " it sets the loudness: GAIN +3.9 dB into it lands the master at -13.0 LUFS with "
                                  "true peaks held at -1.0 dBTP, -2.5 dB of limiting and +0.5 LU to spare";
    lt::GuideItem item;
    item.state = lt::GuideState::partly;
    item.group = lt::GuideGroup::foundFixed;
    item.title = "Out of phase (2.00-5.00 kHz) in the drop and the breakdown";
    item.found = "Held sound at 200-500 Hz sits +5.7 dB against the mix's 100 Hz - 6.3 kHz average (released "
                 "Ambient: -6.0 to 7.1, typically 1.1), worst around 250 Hz at -13.0 LUFS. Most of it comes from "
                 "pads and chords, some from the bass at -2.5 dB and the kick at +1.5 dB. It stands out most in "
                 "the drop at -9.0 LUFS, where the master holds it at -0.5 dB.";
    item.did = "EQ: Broad bell -2.0 dB at 160 Hz, Q 0.8; low shelf -1.5 dB at 90 Hz; high shelf +1.0 dB at 12.0 kHz; "
               "GAIN +3.9 dB; CEILING -1.0 dBTP; the loudest part at -8.5 LUFS, +0.5 LU over the target";
    guide.items = { item };
    rig.screen->guide = guide;
    rig.save("long-lines-guide");
    const auto lines = paintedLines(*rig.screen);

    // The help window: a long title and a text past its three lines.
    lt::test::PanelFixture fx(lt::test::PanelState::noMix);
    fx.panel->setHelp("OUT OF PHASE (2.00 KHZ - 5.00 KHZ) IN THE DROP AND THE BREAKDOWN", "-13.0 LUFS",
                      juce::String::repeatedString("The master lands at -13.0 LUFS, -1.0 dBTP, with -2.5 dB of "
                                                   "limiting and +0.5 LU to spare. ",
                                                   6));
    lt::test::paintScreen(fx.panel->help, "face-texts/long-lines-help", 2.0f);
    const auto help = paintedLines(fx.panel->help);

    // The readout: a cell's second line too long for one line.
    auto& readout = fx.panel->readout;
    for (auto& c : readout.cells)
    {
        c.valueText = "-13.3";
        c.inputText = "in -13.3  crest 13.5  PSR -11.2  tgt -13.0";
    }
    readout.repaint();
    lt::test::paintScreen(readout, "face-texts/long-lines-readout", 2.0f);
    const auto cells = paintedLines(readout);

    for (const auto* set : { &lines, &help, &cells })
        for (const auto& l : *set)
            EXPECT_FALSE(endsInBareSign(l.text)) << utf8(l.text);

    // A label of the readout's figures never ends a line: its figure follows it.
    for (const auto& l : cells)
        for (const char* label : { "in", "crest", "PSR", "tgt" })
            EXPECT_FALSE(l.text.trimEnd().endsWith(juce::String(" ") + label) || l.text.trim() == label)
                << utf8(l.text);

    // Cut texts end in an ellipsis: FOUND after two lines, DID after one.
    const int found = indexStarting(lines, "FOUND Held sound");
    ASSERT_GE(found, 0) << lt::test::paintedText(lines);
    ASSERT_LT(found + 2, static_cast<int>(lines.size()));
    EXPECT_TRUE(endsInEllipsis(lines[static_cast<size_t>(found + 1)].text)) << utf8(lines[static_cast<size_t>(found + 1)].text);
    EXPECT_TRUE(lines[static_cast<size_t>(found + 2)].text.startsWith("DID"));
    EXPECT_TRUE(endsInEllipsis(lines[static_cast<size_t>(found + 2)].text)) << utf8(lines[static_cast<size_t>(found + 2)].text);
    // The module lines: two lines each, the second cut.
    int cutModules = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].text.startsWith("a") && lines[i].text.contains("it sets the loudness"))
            cutModules += endsInEllipsis(lines[i + 1].text) ? 1 : 0;
    EXPECT_EQ(cutModules, lt::kNumModules);
    // The help window's title and text end in an ellipsis where cut.
    ASSERT_GE(help.size(), 4u);
    EXPECT_TRUE(help[0].text.startsWith("OUT OF PHASE (2.00"));
    EXPECT_TRUE(help[0].text.contains("KHZ)") || endsInEllipsis(help[0].text)) << utf8(help[0].text);
    EXPECT_TRUE(endsInEllipsis(help.back().text)) << utf8(help.back().text);
}

//==============================================================================
// Names. Every name a text gives (a run of upper-case words: "HOLD QUALITY",
// "REFERENCE") is a control or section the face shows under that name: the
// texts are the help table, every hover of every page and control, the
// messages actions leave, the module presets' notes and every sentence the
// pages paint; the names are what the faceplate prints and what the pages
// and controls paint in capitals.
namespace
{
// Units, file formats and measures written in capitals that name nothing on the face.
const std::set<juce::String> kNotNames = {
    "LUFS", "LU", "RMS", "PLR", "PSR", "LRA", "DAW", "CD", "DJ", "MP3", "WAV", "AIFF", "AIFC", "FLAC", "RF64",
    "BWF", "TPDF", "BS.1770", "ITU", "OK", "VST3", "AAC", "M4A", "MP4", "EBU", "R128", "DC", "TP", "LUFS-I", "VU",
};

// A note name ("G7", "C#3"): a pitch, not a control.
bool isNote(const juce::String& s)
{
    static const std::regex note(R"(^[A-G][#b]?-?\d$)");
    return std::regex_match(utf8(s), note);
}

// A painted line that is a label, not a sentence: no lower-case word of three letters or more.
bool isLabel(const juce::String& line)
{
    static const std::regex word(R"([a-z]{3,})");
    return !std::regex_search(utf8(line), word);
}

std::vector<juce::String> namesIn(const juce::String& text)
{
    static const std::regex run(
        R"((?:^|[^A-Za-z0-9])([A-Z][A-Z0-9&/'.-]*[A-Z0-9](?:[ ]+[A-Z][A-Z0-9&/'.-]*[A-Z0-9])*)(?![A-Za-z0-9]))");
    std::vector<juce::String> out;
    const std::string s = utf8(text);
    for (std::sregex_iterator m(s.begin(), s.end(), run), end; m != end; ++m)
        out.push_back(juce::String((*m)[1].str()));
    return out;
}

struct FaceWords
{
    juce::StringArray names; // what the face shows: labels, keys, captions, choices, titles
    juce::StringArray texts; // what its texts say

    // A paint: its labels are names, and so is the run of capitals a sentence
    // starts with ("WHY ON FOR THIS TRACK  set by you"); its sentences are texts.
    void painted(const std::vector<PaintedLine>& lines)
    {
        juce::StringArray sentences;
        for (const auto& l : lines)
        {
            const juce::String t = l.text.trim();
            if (t.isEmpty())
                continue;
            if (isLabel(t))
            {
                names.add(t);
                continue;
            }
            sentences.add(t);
            const auto leading = namesIn(t);
            if (!leading.empty() && t.startsWith(leading.front()))
                names.add(leading.front());
        }
        texts.add(sentences.joinIntoString(" "));
    }
    bool shown(const juce::String& name) const
    {
        for (const auto& n : names)
            if ((" " + n + " ").containsIgnoreCase(" " + name + " ") || n.equalsIgnoreCase(name))
                return true;
        return false;
    }
};
} // namespace

TEST(FaceTexts, EveryNameInATextIsOnTheFace)
{
    FaceWords w;
    for (const auto& s : lt::layout::kSections)
        w.names.add(s.caption);
    for (const auto& k : lt::layout::kWidgets)
        w.names.add(k.label);
    for (const auto& k : lt::layout::kKeys)
        w.names.add(k.label);
    for (const auto& c : lt::layout::kPrintCaptions)
        w.names.add(c.text);
    for (const auto& spec : lt::kSpecs)
    {
        w.names.add(spec.label); // the scribbles under the knobs, and their choices
        if (spec.choices != nullptr)
            w.names.addTokens(spec.choices, "|", "");
    }
    for (const char* m : lt::kModName)
        w.names.add(m);
    for (const char* r : lt::kRecipeNames)
        w.names.add(r);

    for (int i = 0; i < lt::ui::kNumHelpRows; ++i)
        w.texts.add(lt::ui::helpRows()[i].text);
    for (int m = 0; m < lt::kNumModules; ++m)
        for (const auto& preset : lt::modulePresets(m))
            w.texts.add(preset.info);

    lt::test::PanelFixture fx(lt::test::PanelState::verifiedMaster);
    auto& panel = *fx.panel;
    auto& screen = panel.screen;
    fx.tick(2);
    // A hover's title names what is under the pointer; its text is checked.
    auto hovered = [&] {
        w.names.add(panel.help.title);
        w.texts.add(panel.help.text);
    };
    for (auto* window : { &panel.genreWindow, &panel.styleWindow, &panel.loudWindow, &panel.toneWindow,
                          &panel.soloWindow, &panel.streamWindow })
    {
        w.names.addArray(window->choices);
        w.names.addArray(window->shortNames);
    }
    for (int page : { -1, 96, 97, 98, 99, 0, 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        panel.showPage(page);
        fx.tick();
        w.painted(paintedLines(panel));
        hoverEverywhere(panel, screen, 12.0f, hovered);
        // The readout's own help, between its cells.
        panel.readout.mouseMove(lt::test::mouseEvent(panel.readout, { 4.0f, 70.0f }, { 4.0f, 70.0f }));
        hovered();
    }
    // The messages actions leave: their titles are not names the face shows.
    auto message = [&] { w.texts.add(panel.help.text); };
    for (int id : { 10, 11, 12 })
    {
        fx.proc->engine.jobState.store(0);
        panel.referenceMenuResult(id);
        message();
    }
    fx.proc->engine.jobState.store(0);
    panel.chooseLoudness(lt::kTargetReferences);
    message();
    panel.chooseTone(1);
    message();

    std::set<juce::String> missing;
    for (const auto& text : w.texts)
        for (const auto& name : namesIn(text))
            if (kNotNames.count(name) == 0 && !isNote(name) && !w.shown(name))
                missing.insert(name);
    for (const auto& name : missing)
        ADD_FAILURE() << "named in a text, not shown on the face: " << name;
}

//==============================================================================
// The guide's hovers describe what is under the pointer: its title and bare
// areas the guide, a step that step; the gap between the list and the glance
// is no key (no pointing hand, no promise of a click).
namespace
{
// The guide of a verified master, painted once for the hit areas of its
// lines; move() points at a place of the screen and reads the help it shows.
struct GuideHover
{
    lt::test::PanelFixture fx { lt::test::PanelState::verifiedMaster };
    lt::ui::Panel& panel = *fx.panel;
    decltype(panel.screen)& screen = panel.screen;

    GuideHover()
    {
        panel.showPage(-1);
        fx.tick(2);
        lt::test::paintedLines(panel);
    }

    std::pair<juce::String, juce::String> move(float x, float y)
    {
        screen.mouseMove(lt::test::mouseEvent(screen, { x, y }, { x, y }));
        return { panel.help.title, panel.help.text };
    }
};
} // namespace

TEST(FaceTexts, GuideHoversDescribeWhatIsUnderThePointer)
{
    GuideHover h;
    auto& screen = h.screen;
    auto move = [&h](float x, float y) { return h.move(x, y); };

    const auto title = move(40.0f, 14.0f);
    EXPECT_EQ(title.first, "GUIDE");
    for (const char* wrong : { "last minute", "chain line", "delivery checks" })
        EXPECT_FALSE(title.second.contains(wrong)) << utf8(title.second);

    for (float x : { 588.0f, 592.0f, 596.0f, 600.0f, 604.0f })
        for (float y : { 300.0f, 380.0f, 440.0f })
        {
            const auto gap = move(x, y);
            EXPECT_NE(gap.first, "METERS") << x << "," << y;
            EXPECT_FALSE(gap.second.contains("Click to reset")) << x << "," << y;
            EXPECT_FALSE(screen.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor))
                << x << "," << y;
        }
}

// A step's sub-text, cut to its box, is read whole on its hover.
TEST(FaceTexts, AGuideStepsHoverReadsItWhole)
{
    GuideHover h;
    auto& screen = h.screen;
    auto move = [&h](float x, float y) { return h.move(x, y); };
    // Each step: its name, and its sub-text whole (drawn in one line, it may be cut).
    for (int j = 0; j < 5; ++j)
    {
        const auto& step = screen.shownSteps[static_cast<size_t>(j)];
        const float c = (screen.stepsArea.getWidth() - 24.0f) / 5.0f;
        const auto said = move(screen.stepsArea.getX() + static_cast<float>(j) * (c + 6.0f) + c / 2.0f,
                               screen.stepsArea.getCentreY());
        EXPECT_TRUE(said.first.contains(step.title)) << utf8(said.first);
        EXPECT_TRUE(said.second.contains(step.sub)) << utf8(said.second);
    }
}

//==============================================================================
// Contrast. The small dim texts (the Sculptor's element labels, the glance
// legend, the analysis time lines, the guide's group notes) stand out from
// what is behind them by at least 4.5 : 1, measured by the WCAG relative
// luminance on the pixels painted at the face's full size, glass included:
// the text's brightest pixels (the 95th percentile in its box) against the
// box's median.
namespace
{
double luminance(juce::Colour c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.getRed()) + 0.7152 * lin(c.getGreen()) + 0.0722 * lin(c.getBlue());
}

double paintedContrast(const juce::Image& image, juce::Rectangle<float> box)
{
    const auto r = box.getSmallestIntegerContainer().getIntersection(image.getBounds());
    std::vector<double> l;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            l.push_back(luminance(image.getPixelAt(x, y)));
    if (l.size() < 4)
        return 0.0;
    std::sort(l.begin(), l.end());
    const double text = l[static_cast<size_t>(0.95 * static_cast<double>(l.size() - 1))];
    const double back = l[l.size() / 2];
    return (std::max(text, back) + 0.05) / (std::min(text, back) + 0.05);
}
} // namespace

TEST(FaceTexts, SmallDimTextStandsOutFromItsBackground)
{
    lt::test::PanelFixture fx(lt::test::PanelState::verifiedMaster);
    auto& panel = *fx.panel;
    struct Look
    {
        const char* what;
        int page;
        std::function<bool(const PaintedLine&)> pick;
    };
    const std::regex time(R"(^\d+:\d\d$)");
    const Look looks[] = {
        { "the Sculptor's element label", 2,
          [](const PaintedLine& l) {
              return l.text == "KICK" && lt::layout::kScreen.y < l.start.y && l.start.y < lt::layout::kScreen.bottom();
          } },
        { "the glance legend", -1, [](const PaintedLine& l) { return l.text.startsWith("hollow: your mix"); } },
        { "the guide's group note", -1, [](const PaintedLine& l) { return l.text.startsWith("Already applied"); } },
        { "an analysis time line", 97, [&](const PaintedLine& l) { return std::regex_match(utf8(l.text), time); } },
    };
    for (const Look& look : looks)
    {
        SCOPED_TRACE(look.what);
        panel.showPage(look.page);
        if (look.page == 2)
            lt::test::setParam(*fx.proc, "sc_focus", 1.0f);
        fx.tick(2);
        const auto image = lt::test::paintToImage(panel, 1.0f);
        lt::test::saveScreen(image, juce::String("face-texts/contrast-page") + juce::String(look.page));
        int measured = 0;
        for (const auto& l : paintedLines(panel))
            if (look.pick(l))
            {
                const double ratio = paintedContrast(image, lt::test::lineBox(l));
                std::printf("  %s \"%s\": %.2f : 1\n", look.what, l.text.toRawUTF8(), ratio);
                EXPECT_GE(ratio, 4.5) << utf8(l.text);
                ++measured;
            }
        EXPECT_GT(measured, 0);
    }
}

// Every explanation of the help table is read whole in the help window: at
// worst in its smallest size, never cut.
TEST(FaceTexts, EveryHelpTextFitsTheHelpWindow)
{
    lt::test::ensureJuce();
    lt::ui::HelpWindow help;
    help.setBounds(0, 0, lt::layout::kHelp.w, lt::layout::kHelp.h);
    for (int i = 0; i < lt::ui::kNumHelpRows; ++i)
    {
        const auto& row = lt::ui::helpRows()[i];
        help.title = juce::String(row.key).toUpperCase();
        help.value = {};
        help.text = lt::ui::helpFor(row.key);
        const auto lines = paintedLines(help);
        ASSERT_FALSE(lines.empty()) << row.key;
        EXPECT_TRUE(readWhole(lines, help.text)) << row.key << ": " << utf8(lt::test::paintedText(lines));
    }
}

// Whatever a hover writes in the help window is read there whole: the
// explanations of every page's areas and of every control, and the whole
// lines the guide cuts short (a module line, read on its hover), on a plain
// master and on the longest guide.
TEST(FaceTexts, EveryHoverIsReadWholeInTheHelpWindow)
{
    std::set<std::tuple<juce::String, juce::String, juce::String>> said;
    for (const auto state : { lt::test::PanelState::verifiedMaster, lt::test::PanelState::longGuide })
    {
        lt::test::PanelFixture fx(state);
        auto& panel = *fx.panel;
        auto& screen = panel.screen;
        fx.tick(2);
        auto hovered = [&] { said.insert({ panel.help.title, panel.help.value, panel.help.text }); };
        for (int page : { -1, 96, 97, 98, 99, 0, 1, 2, 3, 4, 5, 6, 7, 8 })
        {
            panel.showPage(page);
            fx.tick();
            lt::test::paintedLines(panel); // the hit areas of a paint
            hoverEverywhere(panel, screen, 8.0f, hovered);
            for (float y = 2.0f; y < static_cast<float>(panel.readout.getHeight()); y += 8.0f)
                for (float x = 2.0f; x < static_cast<float>(panel.readout.getWidth()); x += 8.0f)
                {
                    panel.readout.mouseMove(lt::test::mouseEvent(panel.readout, { x, y }, { x, y }));
                    hovered();
                }
        }
    }
    ASSERT_GT(said.size(), 40u);

    lt::ui::HelpWindow help;
    help.setBounds(0, 0, lt::layout::kHelp.w, lt::layout::kHelp.h);
    size_t longest = 0;
    for (const auto& [title, value, text] : said)
    {
        longest = std::max(longest, static_cast<size_t>(text.length()));
        help.title = title;
        help.value = value;
        help.text = text;
        // The value may be cut (a long file name, a long verdict); the
        // explanation never is.
        const auto lines = paintedLines(help);
        EXPECT_TRUE(readWhole(lines, text)) << utf8(title) << " (" << text.length() << " characters): " << utf8(text)
                                            << "\npainted:\n" << utf8(lt::test::paintedText(lines));
    }
    std::printf("  %zu hover texts, the longest %zu characters\n", said.size(), longest);
}
