// The full picture: the title line's work text, the tonal balance (caption,
// scale, marks, texts), THE TRACK (views, title, curves with gaps, target,
// limiter strip and marker), the two lists (tabs, findings, checks, HEAR,
// the OPEN THE MIX FILE key, scrolling) and the page's mouse (AMOUNT drags
// and double-clicks, tabs, rows). Screenshots of both tabs on the fixtures.

#include "ui/screen/AnalysisPage.h"
#include "ui/screen/FullPicture.h"
#include "ui/screen/GuideTexts.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "analysis/Genres.h"

#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using lt::ui::Screen;

struct Rig : lt::test::ScreenRig
{
    Rig() { screen->page = lt::ui::kPageFull; }
    bool mouse(juce::Point<float> at, int type, int clicks = 1)
    {
        return screen->overviewMouse(lt::test::mouseEvent(*screen, at, at, {}, clicks), type);
    }
};

juce::Colour over(juce::Colour base, juce::Colour c)
{
    return base.overlaidWith(c);
}

bool near(juce::Colour a, juce::Colour b, int tol = 1)
{
    return std::abs(a.getRed() - b.getRed()) <= tol && std::abs(a.getGreen() - b.getGreen()) <= tol
           && std::abs(a.getBlue() - b.getBlue()) <= tol;
}

using lt::test::amberness;

// Pixels of an area that differ from the screen's background.
int inked(const juce::Image& img, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!near(img.getPixelAt(x, y), lt::ui::ink::screen, 2))
                ++n;
    return n;
}

lt::Finding finding(lt::Kind kind, const char* title)
{
    lt::Finding f;
    f.kind = kind;
    f.title = title;
    f.why = "The low mids sat over released tracks";
    f.did = "Lowered 250 Hz by 1.5 dB";
    f.hz = 250.0f;
    f.hzHi = 500.0f;
    f.hasBefore = f.hasAfter = true;
    f.before = 2.4f;
    f.after = 0.3f;
    f.unit = "dB";
    return f;
}

lt::Issue issue(int severity, const char* title, float hz = 0.0f, float hzHi = 0.0f)
{
    lt::Issue i;
    i.severity = severity;
    i.title = title;
    i.hz = hz;
    i.hzHi = hzHi;
    i.evidence = "The bass side reaches -9 dB against the mid below 120 Hz.";
    i.fix = "Put the bass and the kick in mono below 120 Hz.";
    return i;
}
} // namespace

TEST(FullPicture, TitleLineAndNumbers)
{
    struct Row
    {
        int stage;
        float progress, heard;
        const char* text;
    };
    const Row rows[] = {
        { 1, 0.5f, 0.0f, "reading the file 50 %" },
        { 2, 0.456f, 0.0f, "measuring 46 %" },
        { 3, 0.2f, 0.0f, "solving the master" },
        { 4, 0.5f, 240.0f, "checking the whole track 2:00 / 4:00" },
        { 0, 0.9f, 0.0f, "READY TO MASTER" },
        { 7, 0.0f, 0.0f, "READY TO MASTER" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(lt::ui::workStageText(r.stage, r.progress, r.heard, "Ready to master"), r.text) << r.stage;

    struct Num
    {
        float v;
        const char* text;
    };
    const Num nums[] = { { 0.04f, "0.0" }, { -0.04f, "0.0" }, { 0.3f, "+0.3" }, { -0.3f, "-0.3" },
                         { 1.23f, "+1.2" }, { -3.4f, "-3.4" }, { 12.0f, "+12.0" } };
    for (const Num& n : nums)
        EXPECT_EQ(lt::ui::sg(n.v), n.text) << n.v;
}

TEST(FullPictureBalance, CaptionAndScale)
{
    const juce::String dot(juce::CharPointer_UTF8("  \xc2\xb7  "));
    for (int g = -2; g < lt::kNumGenres + 3; ++g)
    {
        const auto b = lt::ui::balanceGenre(g);
        const int index = std::clamp(g, 0, lt::kNumGenres - 1);
        EXPECT_EQ(b.index, index) << g;
        const int n = lt::kStandards[index].tonalTracks;
        EXPECT_EQ(b.estimated, n < 25);
        EXPECT_TRUE(b.caption.startsWith("TONAL BALANCE" + dot + juce::String(lt::kGenreNames[index]).toUpperCase()));
        EXPECT_TRUE(b.caption.endsWith(n < 25 ? dot + "ESTIMATE" : dot + "RELEASED: " + juce::String(n) + " TRACKS"))
            << b.caption;
    }

    // The chart of the page: top 64, height 114, middle 121.
    const float pct[5] = { -10.0f, -6.0f, -4.0f, -2.0f, 2.0f }; // scale (12 / 2 + 3) = 9 dB
    EXPECT_FLOAT_EQ(lt::ui::balanceY(-4.0f, pct, 64.0f, 114.0f), 121.0f);
    EXPECT_FLOAT_EQ(lt::ui::balanceY(0.5f, pct, 64.0f, 114.0f), 121.0f - 57.0f * 0.5f);
    EXPECT_FLOAT_EQ(lt::ui::balanceY(30.0f, pct, 64.0f, 114.0f), 64.0f);
    EXPECT_FLOAT_EQ(lt::ui::balanceY(-80.0f, pct, 64.0f, 114.0f), 178.0f);
    const float tight[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // at least 6 dB each way
    EXPECT_FLOAT_EQ(lt::ui::balanceY(3.0f, tight, 64.0f, 114.0f), 121.0f - 28.5f);

    struct Mark
    {
        float v;
        bool amber;
    };
    for (const Mark m : { Mark { -4.0f, false }, Mark { -2.0f, false }, Mark { -6.0f, false }, Mark { -1.9f, true },
                          Mark { -6.1f, true } })
        EXPECT_EQ(lt::ui::masterMarkColour(m.v, pct), m.amber ? lt::ui::ink::lcdAmber : lt::ui::ink::lcd) << m.v;

    // The live balance against the mean of 100 Hz to 6.3 kHz.
    float bands[lt::kNumBands] {};
    for (int i = 0; i < lt::kNumBands; ++i)
        bands[i] = -20.0f;
    for (int i = 0; i <= 4; ++i)
        bands[i] = -14.0f;
    for (int i = 25; i <= 28; ++i)
        bands[i] = -30.0f; // band 25 is in the mean too: m = -20.5
    float out[6];
    lt::ui::liveBalance(bands, out);
    const float m = (18.0f * -20.0f - 30.0f) / 19.0f;
    const float expect[6] = { -14.0f - m, -20.0f - m, -20.0f - m, -20.0f - m, -20.0f - m, -30.0f - m };
    for (int r = 0; r < 6; ++r)
        EXPECT_NEAR(out[r], expect[r], 1e-4f) << r;
}

// What the panel draws in each state: only the genre before anything was
// heard; hollow mix marks, solid live master marks and two-line texts while
// an unverified mix plays.
TEST(FullPictureBalance, MarksByState)
{
    Rig rig;
    auto& s = *rig.screen;
    const juce::Rectangle<int> texts(14, 184, 500, 26);
    const juce::Rectangle<int> chart(14, 64, 500, 114);
    auto img = rig.paint();
    EXPECT_EQ(inked(img, texts), 0);
    EXPECT_LT(amberness(img, chart), 1.0f);

    // An estimated genre's boxes are fainter.
    int estimated = -1, measured = -1, checked = 0;
    for (int g = 0; g < lt::kNumGenres; ++g)
        (lt::kStandards[g].tonalTracks < 25 ? estimated : measured) = g;
    for (const int g : { estimated, measured })
    {
        if (g < 0)
            continue;
        {
            const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
            rig.proc->assistant.settings.genre = g;
        }
        img = rig.paint();
        const float* pct = lt::kStandards[g].region[1];
        const float y75 = lt::ui::balanceY(pct[3], pct, 64.0f, 114.0f),
                    y50 = lt::ui::balanceY(pct[2], pct, 64.0f, 114.0f);
        if (y50 - y75 < 3.0f)
            continue;
        ++checked;
        const int x = static_cast<int>(14.0f + 83.333f * 1.5f) - 6;
        const auto box = img.getPixelAt(x, static_cast<int>((y75 + y50) / 2.0f));
        EXPECT_TRUE(near(box, over(lt::ui::ink::screen, lt::ui::ink::lcd.withAlpha(static_cast<juce::uint8>(
                                                             g == estimated ? 0x26 : 0x47)))))
            << g << " " << box.toString();
    }
    EXPECT_GT(checked, 0);

    // A measured, unverified mix and the output playing at -20 LUFS.
    s.analysis.valid = true;
    for (int r = 0; r < 6; ++r)
        s.analysis.regionLevel[r] = lt::kStandards[0].region[r][2] + 8.0f; // above P75: an amber master
    for (int b = 0; b < lt::kNumBands; ++b)
        s.longTerm[b] = -20.0f;
    for (int b = 0; b <= 4; ++b)
        s.longTerm[b] = 20.0f; // a sub 40 dB up: held on the chart's top edge, amber
    s.longTermStarted = true;
    rig.proc->engine.outLoudness.shortTerm.store(-20.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.settings.genre = 0;
    }
    img = rig.paint();
    // Two lines of text under each column: ink in the top and the bottom half.
    for (int r = 0; r < 6; ++r)
    {
        const int x0 = static_cast<int>(std::lround(14.0f + 83.333f * static_cast<float>(r)));
        EXPECT_GT(inked(img, { x0, 184, 83, 12 }), 20) << r;
        EXPECT_GT(inked(img, { x0, 197, 83, 13 }), 20) << r;
    }
    // The sub's master mark sits on the top edge, amber; the mix's hollow mark in trace.
    EXPECT_GT(amberness(img, { 40, 63, 8, 2 }), 60.0f);

    // Output silent, no verification: the master marks go, one line remains.
    rig.proc->engine.outLoudness.shortTerm.store(-70.0f);
    img = rig.paint();
    EXPECT_GT(inked(img, { 14, 184, 83, 12 }), 20);
    EXPECT_EQ(inked(img, { 14, 197, 83, 13 }), 0);
}

TEST(FullPictureTrack, ViewAndTitle)
{
    struct Row
    {
        bool valid, whole;
        float duration;
        int cells;
        bool verified;
        bool analysed;
        const char* title;
    };
    const Row rows[] = {
        { true, false, 45.0f, 10, false, true, "WHAT WAS HEARD  \xc2\xb7  0:45" },
        { true, true, 360.0f, 90, false, true, "WHOLE TRACK  \xc2\xb7  6:00" },
        { true, true, 50.0f, 12, false, true, "WHOLE TRACK  \xc2\xb7  0:50" },
        { true, true, 200.0f, 0, true, true, "WHOLE TRACK  \xc2\xb7  3:20" },
        { true, true, 200.0f, 0, false, false, nullptr },
        { false, true, 200.0f, 40, true, false, nullptr },
    };
    for (const Row& r : rows)
    {
        lt::Analysis a;
        a.valid = r.valid;
        a.whole = r.whole;
        a.duration = r.duration;
        a.cellCount = r.cells;
        EXPECT_EQ(lt::ui::analysedView(a, r.verified), r.analysed) << r.duration;
        if (r.title != nullptr)
        {
            EXPECT_EQ(lt::ui::trackTitle(a),
                      "THE TRACK  " + juce::String(juce::CharPointer_UTF8("\xc2\xb7  ")) + juce::String(juce::CharPointer_UTF8(r.title)));
        }
    }
}

TEST(FullPictureTrack, CurvesScaleAndStrip)
{
    const juce::Rectangle<float> graph(44.0f, 250.0f, 470.0f, 120.0f);
    EXPECT_FLOAT_EQ(lt::ui::loudnessY(graph, -9.0f), 250.0f + 30.0f); // three quarters up
    EXPECT_FLOAT_EQ(lt::ui::loudnessY(graph, 3.0f), 250.0f);
    EXPECT_FLOAT_EQ(lt::ui::loudnessY(graph, -40.0f), 370.0f);

    // Below -42 LUFS is a gap; -42 to -36 lies on the bottom edge.
    const float values[] = { -20.0f, -50.0f, -20.0f, -38.0f, -42.0f, -43.0f, -100.0f, -12.0f };
    const auto path = lt::ui::gappedCurve(
        8, [](int i) { return 44.0f + 10.0f * static_cast<float>(i); }, [&](int i) { return values[i]; }, graph);
    int pieces = 0;
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++pieces;
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back({ it.x1, it.y1 });
    }
    EXPECT_EQ(pieces, 3);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_FLOAT_EQ(points[2].y, 370.0f);
    EXPECT_FLOAT_EQ(points[3].y, 370.0f);
    EXPECT_FLOAT_EQ(points[4].x, 44.0f + 70.0f);

    // The strips: 8 dB analysed, 12 dB live; nothing above the top.
    EXPECT_FLOAT_EQ(lt::ui::stripY(400.0f, 40.0f, 10.0f, 8.0f), 440.0f);
    EXPECT_FLOAT_EQ(lt::ui::stripY(400.0f, 40.0f, 10.0f, 12.0f), 400.0f + 40.0f * 10.0f / 12.0f);
    EXPECT_FLOAT_EQ(lt::ui::stripY(400.0f, 40.0f, 20.0f, 12.0f), 440.0f);
    EXPECT_FLOAT_EQ(lt::ui::stripY(400.0f, 40.0f, -3.0f, 8.0f), 400.0f);
    EXPECT_FLOAT_EQ(lt::ui::stripY(400.0f, 40.0f, std::nanf(""), 8.0f), 400.0f);

    // The marker's label stays inside the graph.
    for (const float xm : { 50.0f, 300.0f, 480.0f, 513.0f })
    {
        const float lx = lt::ui::markerLabelX(graph, xm);
        EXPECT_LE(lx + 90.0f, graph.getRight()) << xm;
        EXPECT_TRUE(lx == xm + 3.0f || xm + 3.0f + 90.0f > graph.getRight()) << xm;
    }
}

// On the page: no marker for a master that limits at most 0.05 dB; the live
// view's strip is flat while nothing limits.
TEST(FullPictureTrack, LimiterOnThePage)
{
    Rig rig;
    auto& s = *rig.screen;
    s.analysis.valid = true;
    s.analysis.whole = true;
    s.analysis.duration = 200.0f;
    s.analysis.cellCount = 50;
    s.analysis.cellSeconds = 4.0f;
    for (int i = 0; i < 50; ++i)
        s.analysis.cellLoudness[i] = -14.0f;
    s.verifyValid = true;
    s.verify.analysis = s.analysis;
    s.verify.limitMaxAt = 100.0f;
    const juce::Rectangle<int> strip(44, 396, 470, 44); // under the strip's top line, above the labels
    s.verify.limitMax = 0.05f;
    const auto none = rig.paint();
    s.verify.limitMax = 0.06f;
    const auto marked = rig.paint();
    EXPECT_EQ(inked(none, strip), 0);
    EXPECT_GT(inked(marked, strip), 20);

    // Live: the limiter off leaves the strip flat.
    s.analysis.valid = false;
    const int n = lt::Engine::kHistSize;
    for (int i = 0; i < n; ++i)
    {
        rig.proc->engine.histLimiterGr[i].store(0.0f);
        rig.proc->engine.histOutShort[i].store(-14.0f);
        rig.proc->engine.histInShort[i].store(-20.0f);
    }
    auto live = rig.paint();
    const juce::Rectangle<int> liveStrip(44, 403, 470, 44);
    EXPECT_EQ(inked(live, liveStrip), 0);
    rig.proc->engine.histLimiterGr[300].store(20.0f);
    live = rig.paint();
    EXPECT_GT(inked(live, liveStrip), 5);
}

TEST(FullPictureLists, AmountFromTheSlider)
{
    const juce::Rectangle<float> area(100.0f, 0.0f, 88.0f, 15.0f); // track from 102, 84 px
    struct Row
    {
        float x, amount;
    };
    const Row rows[] = {
        { 102.0f, 0.0f },  { 95.0f, 0.0f },     { 188.0f, 1.5f },  { 186.0f, 1.5f }, { 158.0f, 1.0f },
        { 160.2f, 1.0f },  { 155.8f, 1.0f },    { 130.0f, 0.5f },  { 131.0f, 0.5f }, { 131.7f, 0.55f },
        { 160.8f, 1.05f }, { 155.2f, 0.95f },
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(lt::ui::sliderAmount(area, r.x), r.amount) << r.x;
}

TEST(FullPictureLists, FindingRows)
{
    Rig rig;
    auto& s = *rig.screen;
    lt::test::setParam(*rig.proc, "tgt_lufs", -9.0f);
    auto plain = finding(lt::Kind::lowmid, "Low mids");
    plain.rangeLo = -1.0f;
    plain.rangeHi = 1.5f;
    auto loud = finding(lt::Kind::loudness, "Loudness");
    auto capped = finding(lt::Kind::presence, "Presence");
    capped.capped = true;
    auto hand = finding(lt::Kind::top, "Top");
    hand.handSet = true;
    auto dropped = hand;
    dropped.dropped = true;
    dropped.title = "Air";
    s.findings = { plain, loud, capped, hand, dropped };

    EXPECT_EQ(lt::ui::findingWhere(loud, -9.0f), "-9.0 LUFS target");
    EXPECT_EQ(lt::ui::findingWhere(plain, -9.0f), "250-500 Hz");
    auto one = plain;
    one.hzHi = 260.0f;
    EXPECT_EQ(lt::ui::findingWhere(one, -9.0f), "250 Hz");
    const juce::String arrow(juce::CharPointer_UTF8(" \xe2\x86\x92 "));
    EXPECT_EQ(lt::ui::findingValues(plain, nullptr), "+2.4 dB" + arrow + "+0.3 dB  (typical -1.0 to +1.5 dB)");
    EXPECT_EQ(lt::ui::findingValues(loud, nullptr), "+2.4 dB" + arrow + "+0.3 dB");
    one.hasAfter = false;
    EXPECT_EQ(lt::ui::findingValues(one, nullptr), "");
    // With the guide's line for it, the line's figures: the record both pages read.
    lt::GuideItem line;
    line.hasValues = line.hasRange = true;
    line.mixValue = 2.44f;
    line.masterValue = 0.26f;
    line.rangeLo = -1.26f;
    line.rangeHi = 1.26f;
    EXPECT_EQ(lt::ui::findingValues(plain, &line), "+2.4 dB" + arrow + "+0.3 dB  (typical -1.3 to +1.3 dB)");
    line.hasValues = false;
    line.compare = "Being checked again on the whole track, as it plays now.";
    EXPECT_EQ(lt::ui::findingValues(plain, &line), line.compare);

    const auto img = rig.paint();
    ASSERT_EQ(s.rowHits.size(), 5u);
    EXPECT_FALSE(s.rowHits[0].amount.isEmpty());
    EXPECT_EQ(s.rowHits[0].amount.getWidth(), 88.0f);
    EXPECT_TRUE(s.rowHits[1].amount.isEmpty()); // loudness: never a slider
    EXPECT_TRUE(s.rowHits[3].amount.isEmpty());
    EXPECT_EQ(s.rowHits[3].setByHand.getWidth(), 118.0f);
    EXPECT_TRUE(s.rowHits[4].setByHand.isEmpty()); // dropped wins over hand-set
    EXPECT_TRUE(s.rowHits[4].amount.isEmpty());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(s.rowHits[i].row.getY(), s.listsArea.getY() + 48.0f * static_cast<float>(i));

    // The capped finding: its values line amber, the limit note at the right of line two.
    auto lineTwo = [&](size_t i) {
        const auto r = s.rowHits[i].row;
        return juce::Rectangle<int>(static_cast<int>(r.getRight()) - 115, static_cast<int>(r.getY()) + 14, 110, 13);
    };
    auto values = [&](size_t i) {
        const auto r = s.rowHits[i].row;
        return juce::Rectangle<int>(static_cast<int>(r.getX()) + 4, static_cast<int>(r.getY()) + 28, 120, 13);
    };
    EXPECT_GT(amberness(img, lineTwo(2)), 8.0f);
    EXPECT_LT(amberness(img, lineTwo(0)), 3.0f);
    EXPECT_GT(amberness(img, values(2)), 8.0f);
    EXPECT_LT(amberness(img, values(0)), 3.0f);
}

// Press and drag an AMOUNT slider, release; double-click for 100 %.
TEST(FullPictureMouse, AmountSlider)
{
    Rig rig;
    auto& s = *rig.screen;
    s.findings = { finding(lt::Kind::lowmid, "Low mids"), finding(lt::Kind::air, "Air") };
    rig.paint();
    juce::String helpTitle, helpText;
    s.onHelp = [&](const juce::String& a, const juce::String& b) {
        helpTitle = a;
        helpText = b;
    };
    const auto area = s.rowHits[1].amount;
    const float y = area.getCentreY();
    auto amountOf = [&](lt::Kind k) { return rig.proc->assistant.currentSettings().amounts[static_cast<int>(k)]; };

    EXPECT_TRUE(rig.mouse({ area.getX() + 2.0f, y }, 1));
    EXPECT_EQ(s.amountDrag, 1);
    EXPECT_EQ(s.findings[1].amount, 0.0f);
    EXPECT_EQ(amountOf(lt::Kind::air), 0.0f);
    EXPECT_EQ(helpTitle, "AMOUNT  AIR");
    EXPECT_TRUE(helpText.startsWith("0 %: 100 is the solver's own choice"));

    EXPECT_TRUE(rig.mouse({ area.getRight(), y }, 2));
    EXPECT_EQ(s.findings[1].amount, 1.5f);
    EXPECT_EQ(amountOf(lt::Kind::air), 1.5f);
    EXPECT_TRUE(rig.mouse({ area.getX() + 2.0f + 84.0f / 1.5f + 1.5f, y }, 2));
    EXPECT_EQ(s.findings[1].amount, 1.0f);
    EXPECT_FALSE(rig.mouse({ area.getRight(), y }, 3));
    EXPECT_EQ(s.amountDrag, -1);
    EXPECT_FALSE(rig.mouse({ area.getX(), y }, 2)); // no drag after the release
    EXPECT_EQ(s.findings[1].amount, 1.0f);

    // Double-click: 100 % on the slider; nothing on a row or a tab.
    s.findings[0].amount = 0.35f;
    EXPECT_TRUE(rig.mouse(s.rowHits[0].amount.getCentre(), 4, 2));
    EXPECT_EQ(s.findings[0].amount, 1.0f);
    EXPECT_EQ(amountOf(lt::Kind::lowmid), 1.0f);
    const int selected = s.selectedFinding;
    EXPECT_TRUE(rig.mouse(s.rowHits[0].row.getTopLeft() + juce::Point<float>(20.0f, 5.0f), 4, 2));
    EXPECT_EQ(s.selectedFinding, selected);
    EXPECT_TRUE(rig.mouse(s.mixTab.getCentre(), 4, 2));
    EXPECT_EQ(s.listShown, 0);

    // A press on a row selects it and tells the panel; again clears it.
    int told = -2;
    s.onSelectFinding = [&](int i) { told = i; };
    const auto row = s.rowHits[1].row.getTopLeft() + juce::Point<float>(20.0f, 5.0f);
    EXPECT_TRUE(rig.mouse(row, 1));
    EXPECT_EQ(s.selectedFinding, 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(helpTitle, "AIR");
    // The figures say what they measure.
    EXPECT_TRUE(helpText.endsWith("Level at 16 kHz against the typical balance: +2.4 dB before, +0.3 dB after."))
        << helpText;
    EXPECT_TRUE(rig.mouse(row, 1));
    EXPECT_EQ(told, -1);
}

TEST(FullPictureLists, ChecksAndHear)
{
    Rig rig;
    auto& s = *rig.screen;
    auto skipped = issue(2, "Kick tuning");
    skipped.skipped = true;
    auto skipped2 = issue(0, "Reverb tail");
    skipped2.skipped = true;
    s.issues = { issue(2, "Stereo bass", 100.0f, 400.0f), issue(1, "Harsh hats", 3000.0f, 3000.0f), issue(0, "Long intro"),
                 skipped, skipped2 };
    s.listShown = 1;
    rig.paint();

    // The tab counts the judged checks above a note: two.
    EXPECT_EQ(lt::ui::judgedIssues(s.issues), 2);
    EXPECT_FLOAT_EQ(s.mixTab.getWidth(), lt::ui::textWidth(lt::ui::helvetica("Bold", 10.4f), "FOR YOUR MIX (2)") + 22.0f);
    // Skipped checks get no rows.
    ASSERT_EQ(s.rowHits.size(), 3u);
    const float afterRows = s.rowHits.back().row.getBottom();
    const float skippedY = afterRows + 30.0f;
    juce::String helpTitle = "none";
    s.onHelp = [&](const juce::String& a, const juce::String&) { helpTitle = a; };
    EXPECT_TRUE(rig.mouse({ 600.0f, skippedY }, 1));
    EXPECT_EQ(helpTitle, "none");

    // HEAR on 100 to 400 Hz: 200 Hz at Q 0.7 (0.67 held); again stops it.
    const auto hear = s.rowHits[0].hear.getCentre();
    EXPECT_TRUE(s.rowHits[2].hear.isEmpty());
    EXPECT_TRUE(rig.mouse(hear, 1));
    EXPECT_FLOAT_EQ(rig.proc->engine.auditionHz.load(), 200.0f);
    EXPECT_FLOAT_EQ(rig.proc->engine.auditionQ.load(), 0.7f);
    EXPECT_TRUE(rig.mouse(hear, 1));
    EXPECT_EQ(rig.proc->engine.auditionHz.load(), 0.0f);
    EXPECT_TRUE(rig.mouse(s.rowHits[1].hear.getCentre(), 1));
    EXPECT_FLOAT_EQ(rig.proc->engine.auditionHz.load(), 3000.0f);
    EXPECT_FLOAT_EQ(rig.proc->engine.auditionQ.load(), 6.0f);

    // Lit while any HEAR plays within 0.5 Hz of its centre.
    for (const float playing : { 200.3f, 199.6f, 201.0f })
    {
        rig.proc->engine.auditionHz.store(playing);
        const auto img = rig.paint();
        const float a = amberness(img, s.rowHits[0].hear.toNearestInt());
        if (std::abs(playing - 200.0f) < 0.5f)
            EXPECT_GT(a, 30.0f) << playing;
        else
            EXPECT_LT(a, 10.0f) << playing;
    }
}

// Empty lists: the message and the key 18 px under it while nothing was
// measured and the worker is idle; no key while a file is read.
TEST(FullPictureLists, EmptyListsAndTheKey)
{
    Rig rig;
    auto& s = *rig.screen;
    int opened = 0;
    s.onOpenMix = [&] { ++opened; };
    const char* messages[2] = {
        "Open the exported mix (master effects off) with the button below, drop it on this screen, or press LISTEN "
        "and play the track from the start.\n\nUntil then the READOUT runs LIVE: the meters since the last reset.",
        "The mix is checked once it has been heard: open the exported mix, drop it on the screen, or LISTEN to the "
        "track."
    };
    for (int list : { 0, 1 })
    {
        s.listShown = list;
        rig.proc->assistant.workStage.store(0);
        rig.paint();
        const float h =
            lt::ui::layoutText(messages[list], lt::ui::helvetica("Medium", 11.0f), lt::ui::ink::lcd, s.listsArea.getWidth() - 8.0f)
                .getHeight();
        EXPECT_EQ(s.openMixFileArea, juce::Rectangle<float>(s.listsArea.getX(), s.listsArea.getY() + h + 18.0f, 220.0f, 26.0f))
            << list;
        const auto key = s.openMixFileArea.getCentre();
        EXPECT_TRUE(rig.mouse(key, 1));
        EXPECT_EQ(opened, list + 1);

        rig.proc->assistant.workStage.store(1);
        rig.paint();
        EXPECT_TRUE(s.openMixFileArea.isEmpty());
        rig.mouse(key, 1);
        EXPECT_EQ(opened, list + 1);
    }
}

// A long list scrolls; its bar is 3 px wide and as long as the visible share.
TEST(FullPictureLists, ScrollBar)
{
    Rig rig;
    auto& s = *rig.screen;
    for (int i = 0; i < 20; ++i)
        s.findings.push_back(finding(lt::Kind::mid, "Mids"));
    rig.paint();
    const float content = s.listContentHeight[0];
    EXPECT_FLOAT_EQ(content, 20.0f * 48.0f);
    const float h = s.listsArea.getHeight();
    s.listScroll[0] = 300.0f;
    const auto img = rig.paint();
    const int x = static_cast<int>(s.listsArea.getRight()) - 2;
    const float top = s.listsArea.getY() + h * 300.0f / content, len = h * h / content;
    EXPECT_TRUE(near(img.getPixelAt(x, static_cast<int>(top + len / 2.0f)), lt::ui::ink::gridStrong, 2));
    EXPECT_TRUE(near(img.getPixelAt(x, static_cast<int>(top + len + 3.0f)), lt::ui::ink::screen, 2));
    EXPECT_TRUE(near(img.getPixelAt(x, static_cast<int>(top - 3.0f)), lt::ui::ink::screen, 2));
    EXPECT_FLOAT_EQ(s.rowHits[0].row.getY(), s.listsArea.getY() - 300.0f);
}

// Tabs, the balance and the track answer the pointer.
TEST(FullPictureMouse, Areas)
{
    Rig rig;
    auto& s = *rig.screen;
    rig.paint();
    juce::String helpTitle;
    s.onHelp = [&](const juce::String& a, const juce::String&) { helpTitle = a; };
    int shown = -1;
    s.onShowPage = [&](int p) { shown = p; };
    EXPECT_TRUE(rig.mouse(s.mixTab.getCentre(), 1));
    EXPECT_EQ(s.listShown, 1);
    EXPECT_TRUE(rig.mouse(s.masterTab.getCentre(), 0));
    EXPECT_EQ(helpTitle, "WHAT THE MASTER DID");
    EXPECT_EQ(s.listShown, 1);
    EXPECT_TRUE(rig.mouse({ 100.0f, 100.0f }, 1));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(rig.mouse({ 100.0f, 100.0f }, 0));
    EXPECT_EQ(helpTitle, "TONAL BALANCE");
    EXPECT_TRUE(rig.mouse({ 100.0f, 300.0f }, 0));
    EXPECT_EQ(helpTitle, "THE TRACK");
    EXPECT_FALSE(rig.mouse({ 520.0f, 10.0f }, 0));
    EXPECT_TRUE(rig.mouse({ 700.0f, 400.0f }, 1)); // an empty part of the list
}

// A reference drag covers the page; the glass lies over the overlay.
TEST(FullPicture, DropOverlay)
{
    Rig rig;
    auto& s = *rig.screen;
    const auto before = rig.paint();
    s.dropMode = 2;
    const auto covered = rig.paint();
    const juce::Point<int> inBalance(14 + 41, 121);
    EXPECT_NE(before.getPixelAt(inBalance.x, inBalance.y), covered.getPixelAt(inBalance.x, inBalance.y));
    s.glass = lt::ui::asset("screen_glass");
    const auto glazed = rig.paint();
    if (s.glass.isValid())
    {
        EXPECT_NE(glazed.getPixelAt(inBalance.x, inBalance.y), covered.getPixelAt(inBalance.x, inBalance.y));
    }
}

// The page as a user sees it, both tabs, on each fixture.
TEST(FullPicture, Screenshots)
{
    for (const auto state : lt::test::kPanelStates)
    {
        lt::test::PanelFixture fx(state);
        auto& s = fx.panel->screen;
        lt::test::addMixChecks(*fx.proc);
        fx.panel->showPage(lt::ui::kPageFull);
        fx.tick(2);
        const juce::String dir = lt::test::fixtureName(state);
        for (int list : { 0, 1 })
        {
            s.listShown = list;
            lt::test::saveScreen(lt::test::paintToImage(s), dir + (list == 0 ? "/full-picture-master" : "/full-picture-mix"));
        }
        s.listShown = 0;
    }
}

// Through the screen's own mouse: an AMOUNT drag from press to release.
TEST(FullPictureMouse, ThroughTheScreensMouse)
{
    Rig rig;
    auto& s = *rig.screen;
    s.findings = { finding(lt::Kind::lowmid, "Low mids") };
    rig.paint();
    const auto area = s.rowHits[0].amount;
    const juce::Point<float> down(area.getX() + 2.0f, area.getCentreY()), end(area.getRight(), area.getCentreY());
    s.mouseDown(lt::test::mouseEvent(s, down, down));
    EXPECT_EQ(s.amountDrag, 0);
    EXPECT_EQ(s.findings[0].amount, 0.0f);
    s.mouseDrag(lt::test::mouseEvent(s, end, down));
    EXPECT_EQ(s.findings[0].amount, 1.5f);
    s.mouseUp(lt::test::mouseEvent(s, end, down));
    EXPECT_EQ(s.amountDrag, -1);
    EXPECT_EQ(rig.proc->assistant.currentSettings().amounts[static_cast<int>(lt::Kind::lowmid)], 1.5f);
}
