// The guide page's mouse on hit records set as a paint would leave them:
// selecting items, the AMOUNT slider and wheel, TAKE IT OUT / PUT IT BACK,
// HEAR, the keys of the empty list and the module rows.

#include "ui/screen/GuideTexts.h"
#include "ui/screen/Screen.h"

#include "support/PaintedText.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Puts a screen on the guide with its findings, items and hit rectangles filled in by hand, so a
// test can press and hover without painting first. The callbacks write what the screen asks for
// into the fields below, and the helpers call the mouse handlers directly with points in the
// screen's coordinates.
struct Rig : lt::test::ScreenRig
{
    // The last help the screen gave. Each onHelp call overwrites both, so a test has to move or
    // press before it reads them.
    juce::String title, text;
    // One pair of finding index and module per onSelectGuideItem call, in order. An item without a
    // finding gives -1 first, and a cleared selection gives { -1, -1 }.
    std::vector<std::pair<int, int>> selected;
    std::vector<int> pages, fixes;
    int openMix = 0, addRef = 0;

    Rig() : ScreenRig(Glass::on)
    {
        auto& s = *screen;
        // The callbacks capture this, so the rig must stay where it was built for as long as the
        // screen lives.
        s.onHelp = [this](const juce::String& t, const juce::String& x) {
            title = t;
            text = x;
        };
        s.onSelectGuideItem = [this](int f, int m) { selected.emplace_back(f, m); };
        s.onShowPage = [this](int p) { pages.push_back(p); };
        s.onFixProblem = [this](int p) { fixes.push_back(p); };
        s.onOpenMix = [this] { ++openMix; };
        s.onAddReference = [this] { ++addRef; };
        s.page = -1;

        // Three items: a finding of the EQ, a ring of the Repair, a problem
        // with an apply key; each item's row and keys at its own height.
        lt::Finding eq;
        eq.kind = lt::Kind::presence;
        // Neither 0 nor 1, so that PUT IT BACK setting 1 can be told from it restoring the earlier
        // amount.
        eq.amount = 0.3f;
        lt::Finding ring;
        ring.kind = lt::Kind::ring;
        ring.slot = 2;
        // An amount of 0 is what TAKE IT OUT leaves behind, so the ring starts as taken out; HEAR
        // still has to play it.
        ring.amount = 0.0f;
        s.findings = { eq, ring };
        lt::GuideItem a, b, c;
        a.title = "Presence";
        a.findingIndex = 0;
        a.module = 1;
        a.hz = 200.0f;
        a.hzHi = 800.0f;
        b.title = "Ring";
        b.findingIndex = 1;
        b.module = 0;
        b.hz = 440.0f;
        c.title = "Harsh lead";
        // 4 differs from the item's position and its module, both 2, so passing the wrong index to
        // onFixProblem would show in fixes.
        c.problemIndex = 4;
        c.module = 2;
        c.did = "SCULPTOR can hold it.";
        c.applyLabel = "HOLD IT";
        s.guide.items = { a, b, c };
        s.guideListArea = { 14.0f, 128.0f, 572.0f, 340.0f };
        for (int i = 0; i < 3; ++i)
        {
            lt::ui::Screen::GuideHit h;
            // Rows start at 130, 230 and 330 and are 90 high, so they don't overlap. The keys lie
            // inside their row, which means a press on a key has to be matched before the row
            // around it.
            const float y = 130.0f + 100.0f * static_cast<float>(i);
            h.row = { 20.0f, y, 560.0f, 90.0f };
            h.amount = { 70.0f, y + 60.0f, 94.0f, 17.0f };
            h.takeOut = { 220.0f, y + 65.0f, 80.0f, 15.0f };
            h.hear = { 310.0f, y + 65.0f, 40.0f, 15.0f };
            h.open = { 360.0f, y + 65.0f, 80.0f, 15.0f };
            // An empty rectangle contains no point, so items without an apply key can't be hit
            // there.
            h.apply = i == 2 ? juce::Rectangle<float>(450.0f, y + 65.0f, 70.0f, 15.0f) : juce::Rectangle<float>();
            h.item = i;
            s.guideHits.push_back(h);
        }
    }
    ~Rig()
    {
        // The rig's own members are destroyed before those of its base, which holds the screen.
        // Dropping the screen here keeps its callbacks from reaching strings and vectors that are
        // already gone.
        screen.reset();
        proc->releaseResources();
    }
    lt::ui::Screen& s() { return *screen; }
    // The reference points into guideHits, so it doesn't survive a clear() or a push_back there.
    const lt::ui::Screen::GuideHit& hit(int i) const { return screen->guideHits[static_cast<size_t>(i)]; }
    // Position and press point are the same, so this is no drag; drags are built with two
    // different points.
    juce::MouseEvent at(juce::Point<float> p, int clicks = 1) { return lt::test::mouseEvent(*screen, p, p, {}, clicks); }
    void press(juce::Point<float> p) { screen->mouseDown(at(p)); }
    void release(juce::Point<float> p) { screen->mouseUp(at(p)); }
    void move(juce::Point<float> p) { screen->mouseMove(at(p)); }
    // Calls the double-click handler without the presses that come with a real double-click, so a
    // test sees what that handler does by itself.
    void doubleClick(juce::Point<float> p) { screen->mouseDoubleClick(at(p, 2)); }
    // The amount the assistant holds, kept apart from the one in the screen's findings; a change
    // has to reach both.
    float amountOf(lt::Kind k) const { return proc->assistant.currentSettings().amounts[static_cast<int>(k)]; }
};
} // namespace

TEST(GuideMouse, SelectAndDeselect)
{
    Rig rig;
    rig.move(rig.hit(0).row.getCentre());
    EXPECT_EQ(rig.title, "PRESENCE");
    EXPECT_TRUE(rig.text.endsWith(" Click for the reasons and the controls."));

    // The top left corner belongs to the rectangle, so the very edge of a row selects it.
    rig.press(rig.hit(0).row.getTopLeft());
    EXPECT_TRUE(rig.s().isSelected(rig.s().guide.items[0]));
    rig.move(rig.hit(0).row.getCentre());
    EXPECT_EQ(rig.text, lt::ui::stateHelp(lt::GuideState::note));

    rig.press(rig.hit(2).row.getCentre());
    EXPECT_TRUE(rig.s().isSelected(rig.s().guide.items[2]));
    EXPECT_FALSE(rig.s().isSelected(rig.s().guide.items[0]));
    rig.press(rig.hit(2).row.getCentre());
    EXPECT_FALSE(rig.s().guideSelection.active);
    // Going from the first item straight to the third gives one call, with no clearing call
    // between them. Pressing the selected item again gives the last pair.
    const std::vector<std::pair<int, int>> expect = { { 0, 1 }, { -1, 2 }, { -1, -1 } };
    EXPECT_EQ(rig.selected, expect);

    // A rebuilt guide keeps the selection by the item's indices and title.
    rig.press(rig.hit(1).row.getCentre());
    auto items = rig.s().guide.items;
    // The ring moves from position 1 to 0, so a selection remembered by position would now mark
    // Presence instead.
    std::swap(items[0], items[1]);
    rig.s().guide.items = items;
    EXPECT_TRUE(rig.s().isSelected(rig.s().guide.items[0]));
    // The indices are unchanged here; the new title alone ends the match.
    rig.s().guide.items[0].title = "Ring at 450 Hz";
    EXPECT_FALSE(rig.s().isSelected(rig.s().guide.items[0]));

    // Outside the items: cleared, without a word.
    const auto calls = rig.selected.size();
    rig.s().selectGuideItem(3);
    EXPECT_FALSE(rig.s().guideSelection.active);
    EXPECT_EQ(rig.selected.size(), calls);
}

// A line's measuring terms are explained in plain words on hover, on its
// row and on a module line: each term once, and only the terms it uses
// ("PSR" not inside another word).
TEST(GuideMouse, MeasuringTermsInPlainWords)
{
    Rig rig;
    auto& item = rig.s().guide.items[0];
    // The terms are spread over compare, did and why, so the help has to gather them from all
    // three. "crest" is in lower case here and must still be found.
    item.compare = "Mix -3.1 dB, master -2.0 dB (P10 to P90 -4.0 to +1.0 dB); PSR 8.2, crest 11.0.";
    item.did = "EQ: raised 2 to 5 kHz by 1.1 dB. From (on the loudest part): EQ +1.1 dB.";
    item.why = "HOLD QUALITY stopped at -9.6 LUFS.";
    rig.move(rig.hit(0).row.getCentre());
    EXPECT_EQ(rig.title, "PRESENCE");
    // First and last position agree when a term occurs once, but also when it is missing, as both
    // are then -1. The next loop rules that out.
    for (const char* term : { "P10 to P90: the span the middle 80 % of released tracks", "PSR: how far the peaks",
                              "Crest: how far the peaks", "HOLD QUALITY: the LOUDNESS switch",
                              "From (on the loudest part): which modules moved this figure" })
        EXPECT_EQ(rig.text.indexOf(term), rig.text.lastIndexOf(term)) << term << ": " << rig.text;
    for (const char* term : { "P10 to P90: ", "PSR: ", "Crest: ", "HOLD QUALITY: ", "From (on the loudest part): which" })
        EXPECT_TRUE(rig.text.contains(term)) << term << ": " << rig.text;
    EXPECT_TRUE(rig.text.endsWith(" Click for the reasons and the controls."));

    // None used: the state's help alone.
    EXPECT_EQ(lt::ui::wordsHelp("Presence raised by 1.1 dB; the PSRs of the CRESTED mix"), "");
    rig.move(rig.hit(1).row.getCentre());
    EXPECT_FALSE(rig.text.contains("PSR:")) << rig.text;

    auto& s = rig.s();
    s.guideHits.clear();
    s.guideModuleAreas[7] = { 606.0f, 272.0f, 284.0f, 19.0f };
    s.guide.modules[7].line = "LIMITER: on. HOLD QUALITY stopped at -9.6 LUFS.";
    rig.move({ 700.0f, 280.0f });
    EXPECT_TRUE(rig.text.startsWith("LIMITER: on. HOLD QUALITY stopped at -9.6 LUFS. HOLD QUALITY: the LOUDNESS switch"))
        << rig.text;
    EXPECT_TRUE(rig.text.endsWith(" Click to open it."));
}

// The status sentence keeps to its three lines: one longer ends in an
// ellipsis there, and the pointer on it gives it whole. Screenshot:
// build/screens/small-texts/guide-long-status.png.
TEST(GuideMouse, ALongStatusIsGivenWholeOnHover)
{
    Rig rig;
    auto& s = rig.s();
    juce::String longLine;
    for (int i = 1; i <= 12; ++i)
        longLine << "Sentence " << i << " of a refusal that goes on about the file and what was kept. ";
    longLine = longLine.trimEnd();
    s.refusalLine = longLine;
    // The rig sets no guideStatusArea, and the hover below needs it, so the painting comes first.
    const auto lines = lt::test::paintedLines(s);
    lt::test::saveScreen(lt::test::paintToImage(s), "small-texts/guide-long-status");
    juce::StringArray statusLines;
    // Picks out the status sentence by where its lines start. If the layout moves, this window has
    // to move with it.
    for (const auto& l : lines)
        if (l.start.y > 82.0f && l.start.y < 122.0f && l.start.x > 20.0f && l.start.x < 40.0f)
            statusLines.add(l.text);
    // Stops the test here, because the index size() - 1 below needs at least one line.
    ASSERT_FALSE(statusLines.isEmpty());
    EXPECT_LE(statusLines.size(), 3) << statusLines.joinIntoString("|");
    EXPECT_TRUE(statusLines[statusLines.size() - 1].endsWith(juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"))))
        << statusLines.joinIntoString("|");

    rig.move(s.guideStatusArea.getCentre());
    EXPECT_EQ(rig.title, "WHERE IT STANDS");
    EXPECT_EQ(rig.text, longLine);
}

// The slider: 0 to 1.5 across its track, exactly 1 within 0.04 of it,
// elsewhere the nearest 0.05; the drag follows until the release.
TEST(GuideMouse, AmountSlider)
{
    const juce::Rectangle<float> slider { 100.0f, 50.0f, 94.0f, 17.0f };
    // The track is the slider less 2 pixels at each side: 90 pixels for 1.5, so 60 per 1.0 and 3
    // per step of 0.05. An amount of 0.75 lies at 147.
    auto xOf = [&](float a) { return 102.0f + a / 1.5f * 90.0f; };
    struct Row
    {
        float pointer, amount;
    };
    // 0.97 is nearer to the step 0.95 than to 1, yet gives 1 because it is within 0.04. 0.961 is
    // 0.039 away and snaps too; 0.959 is 0.041 away and goes to 0.95. Pointers beyond the track
    // are held to 0 and 1.5.
    const Row rows[] = { { 0.97f, 1.0f },  { 1.039f, 1.0f }, { 0.961f, 1.0f }, { 0.959f, 0.95f }, { 1.045f, 1.05f }, { 0.955f, 0.95f },
                         { 0.33f, 0.35f }, { 0.31f, 0.3f },  { -0.5f, 0.0f },  { 2.0f, 1.5f },    { 1.49f, 1.5f } };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(lt::ui::sliderAmount(slider, xOf(r.pointer)), r.amount) << r.pointer;
    // 3 pixels are less than the two margins, so no track is left to divide by; the result is 0.
    EXPECT_EQ(lt::ui::sliderAmount({ 0.0f, 0.0f, 3.0f, 10.0f }, 5.0f), 0.0f);
    EXPECT_EQ(lt::ui::amountPercent(0.35f), 35);
    // The percentage isn't rounded to the slider's steps.
    EXPECT_EQ(lt::ui::amountPercent(1.02f), 102);

    Rig rig;
    const auto h = rig.hit(0).amount;
    auto at = [&](float a) { return juce::Point<float>(h.getX() + 2.0f + a / 1.5f * 90.0f, h.getCentreY()); };
    rig.press(at(0.62f));
    // The index of the item being dragged, or -1 when there is none.
    EXPECT_EQ(rig.s().guideAmountDrag, 0);
    EXPECT_FLOAT_EQ(rig.s().findings[0].amount, 0.6f);
    EXPECT_FLOAT_EQ(rig.amountOf(lt::Kind::presence), 0.6f);
    EXPECT_EQ(rig.title, "AMOUNT");
    EXPECT_TRUE(rig.text.startsWith("60 %: 100 is Lumentrace's own choice")) << rig.text;
    rig.s().mouseDrag(lt::test::mouseEvent(rig.s(), at(1.03f), at(0.62f)));
    EXPECT_EQ(rig.s().findings[0].amount, 1.0f);
    // The drag goes on outside the slider's own rectangle.
    rig.s().mouseDrag(lt::test::mouseEvent(rig.s(), { at(1.4f).x, 20.0f }, at(0.62f)));
    EXPECT_FLOAT_EQ(rig.s().findings[0].amount, 1.4f);
    rig.release(at(1.4f));
    EXPECT_EQ(rig.s().guideAmountDrag, -1);
    // After the release a drag event must change nothing, even over the slider.
    rig.s().mouseDrag(lt::test::mouseEvent(rig.s(), at(0.2f), at(0.2f)));
    EXPECT_FLOAT_EQ(rig.s().findings[0].amount, 1.4f);

    // A double-click sets 100 %.
    rig.doubleClick(at(0.3f));
    EXPECT_EQ(rig.s().findings[0].amount, 1.0f);
    EXPECT_EQ(rig.amountOf(lt::Kind::presence), 1.0f);
}

TEST(GuideMouse, TakeOutPutBackAndUndo)
{
    Rig rig;
    rig.move(rig.hit(0).takeOut.getCentre());
    EXPECT_EQ(rig.title, "TAKE IT OUT");
    rig.press(rig.hit(0).takeOut.getCentre());
    EXPECT_EQ(rig.s().findings[0].amount, 0.0f);
    EXPECT_EQ(rig.amountOf(lt::Kind::presence), 0.0f);
    rig.move(rig.hit(0).takeOut.getCentre());
    EXPECT_EQ(rig.title, "PUT IT BACK");
    rig.press(rig.hit(0).takeOut.getCentre());
    EXPECT_EQ(rig.s().findings[0].amount, 1.0f); // not the former 0.3
    EXPECT_EQ(rig.amountOf(lt::Kind::presence), 1.0f);

    // A double-click on a key does only what its presses did.
    rig.doubleClick(rig.hit(0).takeOut.getCentre());
    // The amount was already 1, so a double-click that toggled once more would show as 0.
    EXPECT_EQ(rig.s().findings[0].amount, 1.0f);
    rig.doubleClick(rig.hit(2).apply.getCentre());
    rig.doubleClick(rig.hit(2).row.getCentre());
    EXPECT_TRUE(rig.fixes.empty());
    // Also shows that the two presses on the key above didn't select the row it lies in.
    EXPECT_TRUE(rig.selected.empty());

    // Without a finding the key is the problem fix's UNDO.
    rig.move(rig.hit(2).takeOut.getCentre());
    EXPECT_EQ(rig.title, "UNDO");
    rig.move(rig.hit(2).apply.getCentre());
    EXPECT_EQ(rig.title, "HOLD IT");
    EXPECT_EQ(rig.text, "SCULPTOR can hold it.");
    rig.press(rig.hit(2).apply.getCentre());
    EXPECT_EQ(rig.fixes, std::vector<int>({ 4 }));
    rig.press(rig.hit(2).open.getCentre());
    EXPECT_EQ(rig.pages, std::vector<int>({ 2 }));
}

// HEAR on a band from 200 to 800 Hz plays its centre, 400 Hz, with the Q of
// the band's width held to 0.7; the next click stops it.
TEST(GuideMouse, Hear)
{
    // The Q is the centre over the width: sqrt(200 x 800) / 600 = 0.67, raised to the lower limit
    // of 0.7.
    const auto band = lt::ui::hearBand(200.0f, 800.0f);
    EXPECT_NEAR(band.hz, 400.0f, 1e-3f);
    EXPECT_NEAR(band.q, 0.7f, 1e-6f);
    EXPECT_EQ(lt::ui::hearBand(1000.0f, 1100.0f).q, 8.0f); // 10.5 held to 8
    // 1095.4 / 200 = 5.48 lies between the limits and passes unchanged.
    EXPECT_NEAR(lt::ui::hearBand(1000.0f, 1200.0f).q, std::sqrt(1.2e6f) / 200.0f, 1e-3f);
    EXPECT_EQ(lt::ui::hearBand(440.0f, 0.0f).hz, 440.0f);
    // The formula would give about 22.5, held to 8. A band this narrow gets the Q of 6 that the
    // ring has below, not the upper limit.
    EXPECT_EQ(lt::ui::hearBand(440.0f, 460.0f).q, 6.0f);

    Rig rig;
    rig.move(rig.hit(0).hear.getCentre());
    EXPECT_TRUE(rig.text.startsWith("Plays only 200-800 Hz of the master")) << rig.text;
    auto& hz = rig.proc->engine.auditionHz;
    auto& q = rig.proc->engine.auditionQ;
    rig.press(rig.hit(0).hear.getCentre());
    EXPECT_NEAR(hz.load(), 400.0f, 1e-3f);
    EXPECT_NEAR(q.load(), 0.7f, 1e-6f);
    // Another item's HEAR takes over at once, without a click to stop the first. 0 Hz means
    // nothing is being auditioned.
    rig.press(rig.hit(1).hear.getCentre());
    EXPECT_EQ(hz.load(), 440.0f);
    EXPECT_EQ(q.load(), 6.0f);
    rig.press(rig.hit(1).hear.getCentre());
    EXPECT_EQ(hz.load(), 0.0f);
}

TEST(GuideMouse, PageAreas)
{
    Rig rig;
    auto& s = rig.s();
    s.guideHits.clear();
    s.openMixArea = { 14.0f, 200.0f, 210.0f, 28.0f };
    s.addReferenceArea = { 236.0f, 200.0f, 230.0f, 28.0f };
    s.glanceArea = { 606.0f, 128.0f, 284.0f, 118.0f };
    // Lines are 21 apart and 19 high, so module 3 starts at 272 + 63 = 335; the pointer below is 1
    // pixel inside it.
    for (int m = 0; m < 9; ++m)
        s.guideModuleAreas[m] = { 606.0f, 272.0f + 21.0f * static_cast<float>(m), 284.0f, 19.0f };
    s.guide.modules[3].line = "MULTIBAND: off, nothing to glue.";
    s.putBackHits.push_back({ { 480.0f, 300.0f, 84.0f, 15.0f }, 4 });

    rig.press({ 20.0f, 210.0f });
    rig.press({ 240.0f, 210.0f });
    rig.press({ 700.0f, 140.0f });
    rig.move({ 700.0f, 140.0f });
    EXPECT_EQ(rig.title, "THE MASTER AT A GLANCE");
    rig.move({ 700.0f, 272.0f + 63.0f + 1.0f });
    EXPECT_EQ(rig.title, "MULTIBAND  OFF");
    EXPECT_EQ(rig.text, "MULTIBAND: off, nothing to glue. Click to open it.");
    rig.press({ 700.0f, 272.0f + 63.0f + 1.0f });
    EXPECT_EQ(rig.openMix, 1);
    EXPECT_EQ(rig.addRef, 1);
    // 96 is the page the glance area opens; 3 is the module whose line was pressed.
    EXPECT_EQ(rig.pages, std::vector<int>({ 96, 3 }));

    rig.move({ 490.0f, 305.0f });
    EXPECT_EQ(rig.title, "PUT BACK");
    EXPECT_TRUE(rig.text.startsWith("SATURATION returns to what Lumentrace set"));

    // The list's empty space is used (no help); outside everything is not.
    EXPECT_TRUE(s.guideMouse(rig.at({ 100.0f, 400.0f }), 0));
    EXPECT_FALSE(s.guideMouse(rig.at({ 600.0f, 20.0f }), 0));
    // With the area emptied, the same press that opened the mix before must do nothing, so the
    // count stays at 1.
    s.openMixArea = {};
    rig.press({ 20.0f, 210.0f });
    EXPECT_EQ(rig.openMix, 1);
}
