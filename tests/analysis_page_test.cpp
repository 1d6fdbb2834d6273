// The analysis page: the map's cells, columns and time axis, the selected
// problem on the map, the option chips, the waiting text and its key, the
// problem list's detail and keys; and its mouse: the finder's options, HEAR,
// picking a problem on the map and scrolling it into view. Screenshots of
// the page on the fixtures under build/screens/.

#include "ui/screen/AnalysisPage.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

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
    explicit Rig(std::unique_ptr<LumentraceProcessor> p = nullptr) : ScreenRig(std::move(p))
    {
        screen->page = lt::ui::kPageAnalysis;
    }
    void press(juce::Point<float> at) { screen->analysisMouse(lt::test::mouseEvent(*screen, at, at), 1); }
};

// A report of `seconds` seconds, every value of every row `fill`.
lt::ProblemReport flatReport(int seconds, float fill = 0.0f)
{
    lt::ProblemReport r;
    r.valid = true;
    std::array<float, lt::MapRow::count> row {};
    row.fill(fill);
    r.timeline.assign(static_cast<size_t>(seconds), row);
    r.summary = "Two things to fix in the mix.";
    return r;
}

lt::Problem problem(int row, float score, float lo = 0.0f, float hi = 0.0f)
{
    lt::Problem p;
    p.row = row;
    p.score = score;
    p.severity = 2;
    p.sure = 0.8f;
    p.loHz = lo;
    p.hiHz = hi;
    p.title = "Mud in the low mids";
    p.where = "the drop (1:04-1:36)";
    p.evidence = "The held sound at 200 to 500 Hz sits 4.1 dB over released tracks.";
    p.why = "It clouds the kick and the bass on big systems.";
    p.fix = "Cut the pads a little at 300 Hz.";
    p.moduleLine = "The Sculptor can dip it while the pads hold.";
    return p;
}

float mapX(const Screen& s, float t, int seconds)
{
    return s.mapArea.getX() + s.mapArea.getWidth() * t / static_cast<float>(seconds);
}

float rowMid(const Screen& s, int row)
{
    return s.mapArea.getY() + (static_cast<float>(row) + 0.5f) * s.mapArea.getHeight() / 7.0f;
}

// The colour a fill of c makes over the screen's background.
juce::Colour over(juce::Colour c)
{
    return lt::ui::ink::screen.overlaidWith(c);
}

using lt::test::amberness;

const Screen::Chip* chip(const Screen& s, int group, int value)
{
    for (const auto& c : s.chips)
        if (c.group == group && c.value == value)
            return &c;
    return nullptr;
}
} // namespace

TEST(AnalysisMap, CellColours)
{
    struct Row
    {
        float v;
        int alpha;
        bool red;
    };
    // round(0.12 x 255), the floor; 0.35; round(0.65 x 255); 0.638; the 0.95 cap.
    const Row rows[] = { { 0.19f, 0, false },  { 0.2f, 31, false },  { 0.35f, 31, false }, { 0.5f, 89, false },
                         { 0.74f, 163, false }, { 0.75f, 166, true }, { 1.0f, 242, true } };
    for (const Row& r : rows)
    {
        const auto c = lt::ui::mapCellColour(r.v);
        EXPECT_EQ(c.getAlpha(), r.alpha) << r.v;
        if (r.alpha > 0)
        {
            EXPECT_EQ(c.withAlpha(1.0f), r.red ? lt::ui::ink::cut : lt::ui::ink::lcdAmber) << r.v;
        }
    }
    EXPECT_EQ(lt::ui::mapCellColour(std::nanf("")).getAlpha(), 0);

    // On the page: a row of 0.2 tints its cells at alpha 31, a row of 0.19 leaves the background.
    Rig rig;
    auto report = flatReport(300);
    for (auto& second : report.timeline)
    {
        second[1] = 0.2f;
        second[2] = 0.19f;
        second[5] = 0.75f;
    }
    rig.screen->problems = report;
    const auto img = rig.paint();
    const int x = static_cast<int>(mapX(*rig.screen, 100.0f, 300));
    auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 1 && std::abs(a.getGreen() - b.getGreen()) <= 1
               && std::abs(a.getBlue() - b.getBlue()) <= 1;
    };
    EXPECT_TRUE(near(img.getPixelAt(x, static_cast<int>(rowMid(*rig.screen, 1))),
                     over(lt::ui::ink::lcdAmber.withAlpha(static_cast<juce::uint8>(31)))));
    EXPECT_TRUE(near(img.getPixelAt(x, static_cast<int>(rowMid(*rig.screen, 2))), lt::ui::ink::screen));
    EXPECT_TRUE(near(img.getPixelAt(x, static_cast<int>(rowMid(*rig.screen, 5))),
                     over(lt::ui::ink::cut.withAlpha(static_cast<juce::uint8>(166)))));
}

// Each pixel column shows the worst second under it: a long track loses no
// peak, a short one spreads each second over several columns.
TEST(AnalysisMap, ColumnsKeepTheWorstSecond)
{
    for (const int seconds : { 1000, 720, 470, 100, 1 })
    {
        for (const int spike : { 0, 1, seconds / 3, seconds - 1 })
        {
            if (spike >= seconds)
                continue;
            auto report = flatReport(seconds, 0.1f);
            report.timeline[static_cast<size_t>(spike)][3] = 0.9f;
            const auto cols = lt::ui::mapColumns(report.timeline, 3, 470);
            ASSERT_EQ(cols.size(), 470u);
            int hits = 0, first = -1;
            for (int j = 0; j < 470; ++j)
                if (cols[static_cast<size_t>(j)] == 0.9f)
                {
                    ++hits;
                    if (first < 0)
                        first = j;
                }
                else
                {
                    EXPECT_EQ(cols[static_cast<size_t>(j)], 0.1f) << seconds << " " << j;
                }
            // The spike lies where its time maps to, over about 470 / seconds columns.
            const float at = 470.0f * static_cast<float>(spike) / static_cast<float>(seconds);
            EXPECT_NEAR(static_cast<float>(first), at, 1.0f) << seconds << " " << spike;
            EXPECT_GE(hits, 1) << seconds;
            EXPECT_LE(hits, static_cast<int>(std::ceil(470.0f / static_cast<float>(seconds))) + 1) << seconds;
        }
    }
    // Another row's values never leak in, and no timeline gives an empty row.
    auto report = flatReport(1000);
    report.timeline[10][4] = 1.0f;
    for (float v : lt::ui::mapColumns(report.timeline, 3, 470))
        EXPECT_EQ(v, 0.0f);
    for (float v : lt::ui::mapColumns({}, 3, 470))
        EXPECT_EQ(v, 0.0f);
}

TEST(AnalysisMap, TimeAxis)
{
    struct Row
    {
        int seconds;
        std::vector<int> marks;
    };
    const Row rows[] = {
        { 300, { 0, 60, 120, 180, 240, 300 } },
        { 240, { 0, 30, 60, 90, 120, 150, 180, 210, 240 } },
        { 241, { 0, 60, 120, 180, 240 } },
        { 601, { 0, 120, 240, 360, 480, 600 } },
        { 45, { 0, 30 } },
    };
    for (const Row& r : rows)
        EXPECT_EQ(lt::ui::mapTimeMarks(r.seconds), r.marks) << r.seconds;
}

// A problem of half a second on a five-minute map still has a 2 px outline;
// a problem on no row (the genre line) opens its detail and marks nothing.
TEST(AnalysisMap, SelectedProblemOnTheMap)
{
    Rig rig;
    auto report = flatReport(300);
    auto brief = problem(lt::MapRow::mids, 3.0f);
    brief.spans = { { 10.0f, 10.5f } };
    auto genreLine = problem(lt::MapRow::none, 2.0f);
    genreLine.title = "Sounds closer to Minimal";
    report.problems = { brief, genreLine };
    rig.screen->problems = report;
    const auto plain = rig.paint();

    rig.screen->selectedProblem = 0;
    const auto marked = rig.paint();
    const int y = static_cast<int>(rowMid(*rig.screen, lt::MapRow::mids));
    std::vector<int> changed;
    for (int x = 98; x < 568; ++x)
        if (plain.getPixelAt(x, y) != marked.getPixelAt(x, y))
            changed.push_back(x);
    ASSERT_GE(changed.size(), 2u);
    const float x0 = mapX(*rig.screen, 10.0f, 300);
    EXPECT_GE(static_cast<float>(changed.front()), std::floor(x0) - 1.0f);
    EXPECT_LE(static_cast<float>(changed.back()), x0 + 3.0f);

    rig.screen->selectedProblem = 1;
    const auto genreOpen = rig.paint();
    for (int yy = 34; yy < 225; yy += 3)
        for (int x = 98; x < 568; x += 2)
            ASSERT_EQ(plain.getPixelAt(x, yy), genreOpen.getPixelAt(x, yy)) << x << "," << yy;
    ASSERT_EQ(rig.screen->probHits.size(), 2u);
    EXPECT_GT(rig.screen->probHits[1].row.getHeight(), 60.0f); // the detail is open
    EXPECT_EQ(rig.screen->probHits[0].row.getHeight(), 30.0f);
}

// The chips light the options in use; the legend's rows are drawn with or
// without a report.
TEST(AnalysisPage, OptionChips)
{
    Rig rig;
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.anaSens = 1;
        rig.proc->assistant.anaCtx = 2;
    }
    for (const bool withReport : { false, true })
    {
        rig.screen->problems = withReport ? flatReport(120) : lt::ProblemReport {};
        const auto img = rig.paint();
        ASSERT_EQ(rig.screen->chips.size(), 6u);
        for (int group : { 5, 6 })
            for (int value = 0; value < 3; ++value)
            {
                const auto* c = chip(*rig.screen, group, value);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->area.getHeight(), 15.0f);
                EXPECT_EQ(c->area.getY(), group == 5 ? 404.0f : 426.0f);
                const bool lit = (group == 5 && value == 1) || (group == 6 && value == 2);
                const float amber = amberness(img, c->area.toNearestInt());
                if (lit)
                    EXPECT_GT(amber, 40.0f) << group << " " << value;
                else
                    EXPECT_LT(amber, 15.0f) << group << " " << value;
            }
        // Four pixels apart, after the 84 px caption.
        EXPECT_EQ(chip(*rig.screen, 5, 0)->area.getX(), 98.0f);
        EXPECT_NEAR(chip(*rig.screen, 5, 1)->area.getX(), chip(*rig.screen, 5, 0)->area.getRight() + 4.0f, 1e-4f);
    }
}

// Before a report: the waiting text, with the key under it only while the
// worker is idle and nothing was measured.
TEST(AnalysisPage, WaitingTextAndKey)
{
    Rig rig;
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.settings.genre = 2;
    }
    rig.paint();
    const juce::String text =
        "Open the exported mix (the window under LISTEN), drop it on the screen, or LISTEN and play the track. The "
        "analysis then splits it into what is held and what hits, in the centre and in the side, every second, and "
        "judges each part against released Techno: mud, masking, harshness, dynamics, stereo.";
    const float h = lt::ui::layoutText(text, lt::ui::helvetica("Medium", 11.4f), lt::ui::ink::lcd, 540.0f).getHeight();
    EXPECT_EQ(rig.screen->openMixFileArea, juce::Rectangle<float>(14.0f, 60.0f + h + 14.0f, 220.0f, 26.0f));
    EXPECT_TRUE(rig.screen->probHits.empty());
    EXPECT_EQ(rig.screen->analysisContentHeight, 0.0f);

    int opened = 0;
    rig.screen->onOpenMix = [&] { ++opened; };
    rig.press(rig.screen->openMixFileArea.getCentre());
    EXPECT_EQ(opened, 1);

    // Reading or analysing: no key, and a press there opens nothing.
    const auto keyAt = rig.screen->openMixFileArea.getCentre();
    for (const int stage : { 1, 2 })
    {
        rig.proc->assistant.workStage.store(stage);
        rig.proc->assistant.progress.store(0.456f);
        rig.paint();
        EXPECT_TRUE(rig.screen->openMixFileArea.isEmpty()) << stage;
        rig.press(keyAt);
        EXPECT_EQ(opened, 1);
    }
    // Measured before, but no report: no key either.
    rig.proc->assistant.workStage.store(0);
    rig.proc->assistant.analysisValid.store(true);
    rig.paint();
    EXPECT_TRUE(rig.screen->openMixFileArea.isEmpty());
}

// The keys line of an open problem: HEAR for a band, the fix key when a
// module can act; neither, and no 20 px line, for a problem with neither.
TEST(AnalysisPage, ProblemKeys)
{
    Rig rig;
    auto report = flatReport(200);
    auto withBand = problem(1, 3.0f, 200.0f, 500.0f);
    withBand.canFix = true;
    withBand.action = "DIP THE LOW MIDS";
    auto bare = withBand;
    bare.loHz = 0.0f;
    bare.hiHz = 0.0f;
    bare.canFix = false;
    report.problems = { withBand, bare };
    rig.screen->problems = report;

    rig.screen->selectedProblem = 0;
    rig.paint();
    const auto keyed = rig.screen->probHits[0];
    EXPECT_EQ(keyed.hear.getWidth(), 44.0f);
    EXPECT_EQ(keyed.hear.getX(), rig.screen->analysisListArea.getX() + 4.0f);
    EXPECT_EQ(keyed.fix.getX(), keyed.hear.getX() + 50.0f);
    EXPECT_GT(keyed.fix.getWidth(), 18.0f);

    rig.screen->selectedProblem = 1;
    rig.paint();
    const auto bareHit = rig.screen->probHits[1];
    EXPECT_TRUE(bareHit.hear.isEmpty());
    EXPECT_TRUE(bareHit.fix.isEmpty());
    EXPECT_FLOAT_EQ(keyed.row.getHeight() - bareHit.row.getHeight(), 20.0f);

    // HEAR is lit while the band at its centre plays: 316.2 Hz for 200 to 500 Hz.
    rig.screen->selectedProblem = 0;
    rig.proc->engine.auditionHz.store(316.2f);
    auto img = rig.paint();
    const float lit = amberness(img, rig.screen->probHits[0].hear.toNearestInt());
    rig.proc->engine.auditionHz.store(300.0f);
    img = rig.paint();
    const float unlit = amberness(img, rig.screen->probHits[0].hear.toNearestInt());
    EXPECT_GT(lit, 40.0f);
    EXPECT_LT(unlit, 15.0f);
}

TEST(AnalysisMouse, HearBands)
{
    struct Row
    {
        float lo, hi, centre, q;
    };
    const Row rows[] = {
        { 200.0f, 500.0f, 316.23f, 1.054f }, // sqrt(200 x 500), 316.2 / 300
        { 100.0f, 100.0f, 100.0f, 6.0f },    // a single frequency
        { 100.0f, 105.0f, 100.0f, 6.0f },    // within 5 %: still one frequency
        { 20.0f, 20000.0f, 632.46f, 0.7f },  // wide: Q held at 0.7
        { 1000.0f, 1100.0f, 1048.81f, 8.0f },// narrow: Q held at 8
    };
    for (const Row& r : rows)
    {
        const auto b = lt::ui::hearBand(r.lo, r.hi);
        EXPECT_NEAR(b.hz, r.centre, 0.01f) << r.lo << "-" << r.hi;
        EXPECT_NEAR(b.q, r.q, 0.001f) << r.lo << "-" << r.hi;
    }

    // A press plays the band (Q first), a second press stops it and keeps the Q.
    Rig rig;
    auto report = flatReport(200);
    report.problems = { problem(1, 3.0f, 200.0f, 500.0f), problem(2, 2.0f, 20.0f, 20000.0f) };
    rig.screen->problems = report;
    rig.screen->selectedProblem = 0;
    rig.paint();
    const auto hear = rig.screen->probHits[0].hear.getCentre();
    rig.press(hear);
    EXPECT_NEAR(rig.proc->engine.auditionQ.load(), 1.054f, 0.001f);
    EXPECT_NEAR(rig.proc->engine.auditionHz.load(), 316.23f, 0.01f);
    rig.press(hear);
    EXPECT_EQ(rig.proc->engine.auditionHz.load(), 0.0f);
    EXPECT_NEAR(rig.proc->engine.auditionQ.load(), 1.054f, 0.001f);
    EXPECT_EQ(rig.screen->selectedProblem, 0); // HEAR is not a row press

    // Another problem's HEAR moves the band there.
    rig.press(hear);
    rig.screen->selectedProblem = 1;
    rig.paint();
    rig.press(rig.screen->probHits[1].hear.getCentre());
    EXPECT_NEAR(rig.proc->engine.auditionHz.load(), 632.46f, 0.01f);
    EXPECT_NEAR(rig.proc->engine.auditionQ.load(), 0.7f, 1e-6f);
}

// A map click picks the best problem of that row near the time.
TEST(AnalysisMouse, MapPicksAProblem)
{
    Rig rig;
    auto report = flatReport(300);
    auto spanned = problem(lt::MapRow::lowMids, 3.0f);
    spanned.spans = { { 60.0f, 80.0f } };
    const auto unspanned = problem(lt::MapRow::lowMids, 2.0f);
    const auto elsewhere = problem(lt::MapRow::top, 5.0f);
    auto other = problem(lt::MapRow::dynamics, 4.0f);
    other.spans = { { 200.0f, 210.0f } };
    report.problems = { elsewhere, other, spanned, unspanned };
    rig.screen->problems = report;
    rig.paint();

    struct Row
    {
        int row;
        float t;
        int expect;
    };
    const Row rows[] = {
        { lt::MapRow::lowMids, 90.0f, 3 }, // 10 s past the span: only the unspanned one
        { lt::MapRow::lowMids, 81.0f, 2 }, // within 2 s: the higher score
        { lt::MapRow::lowMids, 58.5f, 2 },
        { lt::MapRow::dynamics, 100.0f, 2 }, // none qualifies: the selection stays
        { lt::MapRow::dynamics, 211.5f, 1 },
        { lt::MapRow::top, 5.0f, 0 },
    };
    for (const Row& r : rows)
    {
        rig.press({ mapX(*rig.screen, r.t, 300), rowMid(*rig.screen, r.row) });
        EXPECT_EQ(rig.screen->selectedProblem, r.expect) << r.row << " " << r.t;
        rig.paint();
    }
    EXPECT_EQ(lt::ui::mapPick(report, lt::MapRow::stereo, 10.0f), -1);
}

// Picking a problem far down the list scrolls its block to 10 px under the
// list's top, and never past the end of the list.
TEST(AnalysisMouse, MapClickScrollsTheList)
{
    Rig rig;
    auto report = flatReport(300);
    for (int k = 0; k < 30; ++k)
    {
        auto p = problem(lt::MapRow::kickBass, 30.0f - static_cast<float>(k));
        p.spans = { { 10.0f * static_cast<float>(k), 10.0f * static_cast<float>(k) + 1.0f } };
        report.problems.push_back(p);
    }
    rig.screen->problems = report;
    rig.paint();
    // Closed blocks are 30 px plus 6 between them: the block starting 400 px
    // down is not one of them; find the one that does by its hit.
    const float listTop = rig.screen->analysisListArea.getY();
    int target = -1;
    for (const auto& h : rig.screen->probHits)
        if (target < 0 && h.row.getY() - listTop >= 396.0f)
            target = h.index;
    ASSERT_GE(target, 0);
    const float offset = rig.screen->probHits[static_cast<size_t>(target)].row.getY() - listTop;
    rig.press({ mapX(*rig.screen, 10.0f * static_cast<float>(target) + 0.5f, 300), rowMid(*rig.screen, 0) });
    EXPECT_EQ(rig.screen->selectedProblem, target);
    EXPECT_FLOAT_EQ(rig.screen->analysisScroll, offset - 10.0f);

    // After the repaint the block sits 10 px under the top.
    rig.paint();
    EXPECT_FLOAT_EQ(rig.screen->probHits[static_cast<size_t>(target)].row.getY(), listTop + 10.0f);

    // The last one: held at the end.
    rig.press({ mapX(*rig.screen, 290.5f, 300), rowMid(*rig.screen, 0) });
    EXPECT_EQ(rig.screen->selectedProblem, 29);
    const float end = rig.screen->analysisContentHeight - rig.screen->analysisListArea.getHeight();
    EXPECT_FLOAT_EQ(rig.screen->analysisScroll, end);

    EXPECT_EQ(lt::ui::scrollToShow(5.0f, 900.0f, 436.0f), 0.0f);
    EXPECT_EQ(lt::ui::scrollToShow(400.0f, 900.0f, 436.0f), 390.0f);
    EXPECT_EQ(lt::ui::scrollToShow(800.0f, 900.0f, 436.0f), 464.0f);
    EXPECT_EQ(lt::ui::scrollToShow(400.0f, 300.0f, 436.0f), 0.0f);
}

// A click on an option chip writes the pair, asks for the problems again and
// shows the rebuilt report in the same call.
TEST(AnalysisMouse, OptionChipsRebuildTheReport)
{
    Rig rig(lt::test::fixtureProcessor(lt::test::PanelState::measuredMix));
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.anaSens = 1;
        rig.proc->assistant.anaCtx = 2;
    }
    rig.proc->assistant.refreshProblems(true);
    rig.screen->refresh();
    rig.paint();
    const int gen = rig.proc->assistant.problemsGen.load();

    rig.press(chip(*rig.screen, 5, 2)->area.getCentre()); // PICKY
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        EXPECT_EQ(rig.proc->assistant.anaSens, 2);
        EXPECT_EQ(rig.proc->assistant.anaCtx, 2);
    }
    EXPECT_GT(rig.proc->assistant.problemsGen.load(), gen);
    EXPECT_EQ(rig.screen->problemsSeen, rig.proc->assistant.problemsGen.load());
    lt::ProblemReport now;
    rig.proc->assistant.copyProblems(now);
    ASSERT_EQ(rig.screen->problems.problems.size(), now.problems.size());
    for (size_t k = 0; k < now.problems.size(); ++k)
        EXPECT_EQ(rig.screen->problems.problems[k].title, now.problems[k].title);

    // CLUB SYSTEM keeps the sensitivity.
    rig.paint();
    rig.press(chip(*rig.screen, 6, 1)->area.getCentre());
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        EXPECT_EQ(rig.proc->assistant.anaSens, 2);
        EXPECT_EQ(rig.proc->assistant.anaCtx, 1);
    }

    // The lit chip again still asks for the problems: a genre changed behind
    // the finder's back is picked up.
    rig.paint();
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.settings.genre = (rig.proc->assistant.settings.genre + 3) % lt::kNumGenres;
    }
    const int before = rig.proc->assistant.problemsGen.load();
    rig.press(chip(*rig.screen, 6, 1)->area.getCentre());
    EXPECT_GT(rig.proc->assistant.problemsGen.load(), before);
}

// Hover help: chips, the problem rows and the map's cells.
TEST(AnalysisMouse, HoverHelp)
{
    Rig rig;
    auto report = flatReport(300);
    report.timeline[84][1] = 0.6f;
    report.timeline[85][1] = 0.8f;
    report.problems = { problem(1, 3.0f) };
    rig.screen->problems = report;
    rig.paint();
    juce::String title, text;
    rig.screen->onHelp = [&](const juce::String& a, const juce::String& b) {
        title = a;
        text = b;
    };
    auto move = [&](juce::Point<float> at) { return rig.screen->analysisMouse(lt::test::mouseEvent(*rig.screen, at, at), 0); };

    EXPECT_TRUE(move(chip(*rig.screen, 5, 2)->area.getCentre()));
    EXPECT_EQ(title, "SENSITIVITY");
    EXPECT_TRUE(move(chip(*rig.screen, 6, 0)->area.getCentre()));
    EXPECT_EQ(title, "PLAYED ON");
    EXPECT_TRUE(move(rig.screen->probHits[0].row.getCentre()));
    EXPECT_EQ(title, "PROBLEM");
    EXPECT_TRUE(move({ mapX(*rig.screen, 84.5f, 300), rowMid(*rig.screen, 1) }));
    EXPECT_EQ(title, "LOW MIDS  1:24");
    EXPECT_EQ(text, "Past the genre's typical range here.");
    EXPECT_TRUE(move({ mapX(*rig.screen, 85.5f, 300), rowMid(*rig.screen, 1) }));
    EXPECT_EQ(text, "Well past the genre's typical range here.");
    EXPECT_TRUE(move({ mapX(*rig.screen, 200.0f, 300), rowMid(*rig.screen, 1) }));
    EXPECT_EQ(text, "Inside the genre's typical range.");
    EXPECT_FALSE(move({ 20.0f, 300.0f }));
    rig.screen->onHelp = nullptr;
    EXPECT_FALSE(move({ mapX(*rig.screen, 84.5f, 300), rowMid(*rig.screen, 1) }));
}

// The page as a user sees it on each fixture, with a problem selected and the
// list scrolled to it.
TEST(AnalysisPage, Screenshots)
{
    for (const auto state : lt::test::kPanelStates)
    {
        lt::test::PanelFixture fx(state);
        auto& s = fx.panel->screen;
        fx.panel->showPage(lt::ui::kPageAnalysis);
        fx.tick(2);
        const juce::String dir = lt::test::fixtureName(state);
        lt::test::saveScreen(lt::test::paintToImage(s), dir + "/analysis");
        if (s.problems.problems.size() > 2)
        {
            const int k = static_cast<int>(s.problems.problems.size()) - 2;
            s.selectedProblem = k;
            lt::test::paintToImage(s);
            s.analysisScroll = lt::ui::scrollToShow(s.probHits[static_cast<size_t>(k)].row.getY() - 30.0f,
                                                    s.analysisContentHeight, 436.0f);
            lt::test::saveScreen(lt::test::paintToImage(s), dir + "/analysis-selected");
        }
    }
}

// Through the screen's own mouse: a press on a chip and on the map.
TEST(AnalysisMouse, ThroughTheScreensMouse)
{
    Rig rig;
    auto report = flatReport(300);
    auto p = problem(lt::MapRow::mids, 2.0f);
    report.problems = { problem(lt::MapRow::top, 3.0f), p };
    rig.screen->problems = report;
    rig.paint();
    const auto at = chip(*rig.screen, 6, 1)->area.getCentre();
    rig.screen->mouseDown(lt::test::mouseEvent(*rig.screen, at, at));
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        EXPECT_EQ(rig.proc->assistant.anaCtx, 1);
    }
    rig.screen->problems = report; // the refresh emptied the copy: nothing was measured
    rig.paint();
    const juce::Point<float> cell(mapX(*rig.screen, 100.0f, 300), rowMid(*rig.screen, lt::MapRow::mids));
    rig.screen->mouseDown(lt::test::mouseEvent(*rig.screen, cell, cell));
    EXPECT_EQ(rig.screen->selectedProblem, 1);
}

// The analysis page's summary and the guide's headline count different
// things: the summary the problems heard over time (the page's list, by their
// FIX and WATCH chips), the guide every line of its to-do list, the whole-mix
// checks among them. The summary says which count it is, and its figures are
// the page's own list.
TEST(AnalysisPage, SummarySaysWhatItCounts)
{
    for (const auto state : { lt::test::PanelState::measuredMix, lt::test::PanelState::verifiedMaster })
    {
        SCOPED_TRACE(lt::test::fixtureName(state));
        lt::test::PanelFixture fx(state);
        auto& s = fx.panel->screen;
        fx.panel->showPage(lt::ui::kPageAnalysis);
        fx.tick(2);
        int toFix = 0, toWatch = 0;
        for (const auto& p : s.problems.problems)
            if (p.kind != lt::ProblemKind::genre)
                (p.severity >= 2 ? toFix : toWatch) += p.severity >= 1 ? 1 : 0;
        ASSERT_GT(toFix + toWatch, 0);
        EXPECT_TRUE(s.problems.summary.startsWith("Over time: " + juce::String(toFix) + " to fix in the mix, "
                                                  + juce::String(toWatch) + " to watch"))
            << s.problems.summary;
        // The guide's own count stands beside it, under its own words.
        const int yourMix = s.guide.counts[lt::GuideCount::yourMix];
        if (yourMix == 0)
            continue;
        EXPECT_TRUE(s.guide.headline.contains(juce::String(yourMix) + (yourMix == 1 ? " needs" : " need") + " the mix"))
            << s.guide.headline;
    }
}
