// The presets page: the looks, recipes, fit keys, snapshot slots and preset
// rows as drawn and clicked on a real processor, the folder scan and its
// one-second cache, the trash, and saving a whole-master preset.

#include "ui/screen/PresetsPage.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"
#include "ui/Panel.h"
#include "ui/PresetSave.h"

#include "assistant/Looks.h"
#include "platform/Reveal.h"
#include "presets/ModulePresets.h"
#include "platform/SafeWrite.h"
#include "support/PanelFixtures.h"
#include "support/Screens.h"
#include "support/StateKit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace
{
using lt::test::PanelState;
using lt::ui::Screen;

// The fixture clock's starting value in milliseconds. It lies far above 1000, so a scan time of 0,
// which several tests set to force a new folder read, is well over a second old: 200000 - 0 >
// 1000.
constexpr juce::uint32 kStart = 200000;

// A processor and a screen without the panel around them. The tests set state directly, call
// paint(), then read the hit areas and pixels that paint left behind; state changed after a paint
// shows in neither until the next one.
struct Rig
{
    // Members are built in this order and destroyed in reverse, so the preset folder is in place
    // before the processor exists and outlives both the processor and the screen.
    lt::test::TempPresetFolder presets;
    std::unique_ptr<LumentraceProcessor> proc;
    std::unique_ptr<Screen> screen;
    juce::Image image;

    // The clock is set before anything is built, so no time is taken from the value an earlier
    // test left. The screen holds a reference to the processor and therefore comes second.
    Rig()
    {
        lt::test::setFixtureClock(kStart);
        proc = lt::test::fixtureProcessor(PanelState::noMix);
        screen = std::make_unique<Screen>(*proc);
        // The hit areas the tests compare with are in this size's coordinates. The right column,
        // for one, starts at 674 and is 216 wide, so it ends at 890, 14 short of the edge, and the
        // left one starts at 14.
        screen->setBounds(0, 0, 904, 476);
        screen->glass = {}; // pixels as the page drew them
        screen->page = lt::ui::kPagePresets;
    }
    // The screen refers to the processor, so it goes first. A test may have destroyed the screen
    // already; resetting an empty pointer does nothing.
    ~Rig()
    {
        screen.reset();
        proc->releaseResources();
    }

    // Besides filling the image for pixel(), a paint brings the screen's hit list up to date.
    // hits() and centreOf() read that list, so they need a paint after a change that adds, removes
    // or moves areas.
    void paint() { image = lt::test::paintToImage(*screen); }

    // Writes a bare root element straight to the folder. That is enough for the list, and unlike
    // savePreset it leaves the loaded preset's name alone, so a test can add files behind the
    // page's back.
    void addPreset(const juce::String& name)
    {
        presets.folder.getChildFile(name + ".lumentrace").replaceWithText("<LUMENTRACE_PRESET version=\"3\"/>");
    }

    // The hits of one kind, in drawing order.
    std::vector<Screen::Hit> hits(int kind) const
    {
        std::vector<Screen::Hit> out;
        for (const auto& h : screen->presetHits)
            if (h.kind == kind)
                out.push_back(h);
        return out;
    }
    // For user presets the index counts from the start of the whole list, not from the top of the
    // visible rows: scrolled down by three, the first row drawn has index 3. A missing area fails
    // the test without ending it, and the click then lands at 0, 0.
    juce::Point<float> centreOf(int kind, int index) const
    {
        for (const auto& h : screen->presetHits)
            if (h.kind == kind && h.index == index)
                return h.area.getCentre();
        ADD_FAILURE() << "no hit " << kind << "/" << index;
        return {};
    }

    // Rounds to the nearest pixel. The tests pick points a few pixels inside an edge, where a fill
    // shows and no text is expected.
    juce::Colour pixel(float x, float y) const { return image.getPixelAt(juce::roundToInt(x), juce::roundToInt(y)); }

    // The assistant's settings are shared with other threads, so even a read in a test goes
    // through the results lock.
    unsigned recipes() const
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        return proc->assistant.settings.recipes;
    }
    // Sets both fields under one lock, so nobody sees the new style with the old recipes. It goes
    // past the page's click handling: no help text is given and no solve is asked for.
    void setLook(int style, unsigned recipes)
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        proc->assistant.settings.style = style;
        proc->assistant.settings.recipes = recipes;
    }
    void setPresetName(const juce::String& name)
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        proc->assistant.presetName = name;
    }
    // The returned copy is made before the lock goes out of scope, so the string is not read
    // unlocked.
    juce::String presetName() const
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        return proc->assistant.presetName;
    }
};

// colour over the screen's background at alpha a (0..255), blended by hand.
juce::Colour over(juce::Colour c, int a)
{
    // Linear blend of one channel, from the bottom colour at a = 0 to the top one at a = 255. With
    // the 0x1f of a lit area, 31 / 255 or about 12 % of the way: a channel of 255 over 0 gives 31.
    const auto mix = [a](juce::uint8 top, juce::uint8 bottom) {
        return static_cast<float>(bottom) + (static_cast<float>(top) - static_cast<float>(bottom)) * a / 255.0f;
    };
    const auto bg = lt::ui::ink::screen;
    // The blend works in 0..255 and fromFloatRGBA in 0..1, hence the division. The result is
    // opaque, as the painted screen is.
    return juce::Colour::fromFloatRGBA(mix(c.getRed(), bg.getRed()) / 255.0f, mix(c.getGreen(), bg.getGreen()) / 255.0f,
                                       mix(c.getBlue(), bg.getBlue()) / 255.0f, 1.0f);
}

// Compares channel by channel and ignores alpha. The default of 2 leaves room for the painter's
// rounding differing from the hand-made blend in over(). The 8-bit channels widen to int before
// the subtraction, so a negative difference reaches abs() intact.
bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

::testing::AssertionResult colourIs(juce::Colour got, juce::Colour want)
{
    // Returns an assertion result rather than a bool so that a failing test prints both colours;
    // the false leaves alpha out of them, as near() does.
    if (near(got, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.toDisplayString(false) << " want "
                                         << want.toDisplayString(false);
}

// Whether any pixel of an area is (nearly) the colour.
bool anyPixel(const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 24)
{
    // The right and bottom edges are exclusive. Callers choose the tolerance by what they look
    // for: 3 for an outline in one flat colour, 12 for a tile's name, 30 for dim small text whose
    // pixels are mostly blended with the background.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near(image.getPixelAt(x, y), c, tolerance))
                return true;
    return false;
}

// Takes the strongest channel rather than an average, so a saturated ink counts as bright as a
// white of the same peak: (200, 100, 0) gives 200.
int brightnessOf(juce::Colour c)
{
    return std::max({ c.getRed(), c.getGreen(), c.getBlue() });
}

// The brightest pixel stands for a text's ink, since blended edge pixels are darker than the
// strokes on this dark screen. An empty area gives 0.
int brightest(const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max(most, brightnessOf(image.getPixelAt(x, y)));
    return most;
}

// A menu stand-in: remembers what was offered and the result routine.
struct MenuSpy
{
    // What the last menu offered; a later menu replaces both this and the result routine, while
    // the counter keeps running.
    lt::ui::MenuItems items;
    std::function<void(int)> result;
    int shown = 0;
    // The screen gets a function that records and returns at once, and the test later calls result
    // with an item's id, or with 0 for a dismissed menu. The function holds a pointer to this spy,
    // so the spy must stay where it is for as long as the screen may open a menu.
    lt::ui::MenuShow show()
    {
        return [this](const lt::ui::MenuItems& i, juce::Rectangle<int>, std::function<void(int)> r) {
            items = i;
            result = std::move(r);
            ++shown;
        };
    }
};

//==============================================================================
TEST(PresetsPage, TheCurrentLookIsTheExactStyleAndRecipes)
{
    EXPECT_EQ(lt::ui::currentLook(2, 0x09), 2);
    // Runs the whole table back through the lookup. Since one style and recipe pair can give one
    // answer only, this also fails if two looks are ever given the same pair.
    for (int j = 0; j < lt::kNumLooks; ++j)
        EXPECT_EQ(lt::ui::currentLook(lt::kLooks[j].style, static_cast<unsigned>(lt::kLooks[j].recipes)), j);
    // Club punch with any other recipe bit, or another style, is no look.
    for (int bit = 0; bit < 8; ++bit)
    {
        // 0x09 has bits 0 and 3 set. Setting those again would change nothing and still be the
        // look, so the loop tries the other six: bit 1, for example, gives 0x0b.
        if (((0x09u >> bit) & 1u) == 0)
        {
            EXPECT_EQ(lt::ui::currentLook(2, 0x09u | (1u << bit)), -1) << bit;
        }
    }
    EXPECT_EQ(lt::ui::currentLook(3, 0x09), -1);
    // A subset of the recipes is not enough either: 0x01 lacks bit 3.
    EXPECT_EQ(lt::ui::currentLook(2, 0x01), -1);
}

// A current tile differs from the rest in three ways, tested one by one: a solid bar at its left
// edge, a faint amber fill and an amber name.
TEST(PresetsPage, TheCurrentLookTileIsAmber)
{
    Rig rig;
    rig.setLook(2, 0x09);
    rig.paint();
    const auto tiles = rig.hits(lt::ui::kHitLook);
    // An assertion that ends the test here, because the lines below index into the list.
    ASSERT_EQ(tiles.size(), 8u);
    // Club punch: column 0, row 1.
    const auto club = tiles[2].area;
    EXPECT_EQ(club, juce::Rectangle<float>(14.0f, 104.0f, 301.0f, 50.0f));
    // One pixel in from the left lies on the bar. The fill is sampled at the opposite corner,
    // three pixels in, away from the bar and the text.
    EXPECT_TRUE(colourIs(rig.pixel(club.getX() + 1.0f, club.getY() + 20.0f), lt::ui::ink::lcdAmber)) << "bar";
    EXPECT_TRUE(colourIs(rig.pixel(club.getRight() - 3.0f, club.getBottom() - 3.0f),
                         over(lt::ui::ink::lcdAmber, 0x1f)))
        << "fill";
    // Searches the top 18 pixels, where the name is written. The left 10 are cut off so that the
    // amber bar cannot pass for an amber name; the same strip on the other tile has to come out
    // without amber.
    EXPECT_TRUE(anyPixel(rig.image, club.withHeight(18.0f).withTrimmedLeft(10.0f).toNearestInt(),
                         lt::ui::ink::lcdAmber, 12))
        << "name";
    // Another tile: no fill, no bar, its name not amber.
    const auto other = tiles[3].area;
    EXPECT_TRUE(colourIs(rig.pixel(other.getRight() - 3.0f, other.getBottom() - 3.0f), lt::ui::ink::screen));
    EXPECT_TRUE(colourIs(rig.pixel(other.getX() + 1.0f, other.getY() + 20.0f), lt::ui::ink::screen));
    EXPECT_FALSE(anyPixel(rig.image, other.withHeight(18.0f).withTrimmedLeft(10.0f).toNearestInt(),
                          lt::ui::ink::lcdAmber, 12));

    // One recipe more: no tile is current.
    rig.setLook(2, 0x09 | 0x40);
    // 0x09 with 0x40 added is 0x49, which no look holds together with style 2, so the former tile
    // has to lose its bar as well.
    rig.paint();
    for (const auto& t : rig.hits(lt::ui::kHitLook))
        EXPECT_TRUE(colourIs(rig.pixel(t.area.getX() + 1.0f, t.area.getY() + 20.0f), lt::ui::ink::screen));
}

TEST(PresetsPage, SnapshotTexts)
{
    struct Row
    {
        bool known;
        float loudness;
        const char* text;
    };
    // Without a known loudness the number is ignored, even 3.0. A known one is shown to one
    // decimal with its sign, and zero takes a plus whichever sign the float carries, so -0.0 does
    // not appear as "-0.0 dB".
    const Row rows[] = {
        { false, 0.0f, "level measured once it plays" }, { false, 3.0f, "level measured once it plays" },
        { true, 0.0f, "chain +0.0 dB" },                 { true, -0.0f, "chain +0.0 dB" },
        { true, 1.26f, "chain +1.3 dB" },                { true, -2.04f, "chain -2.0 dB" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(lt::ui::snapLevelText(r.known, r.loudness), r.text) << r.loudness;

    // The footer shown when there is no offset worth naming. An offset of 0.04 either way would
    // print as 0.0 dB, so it gets this text too, while -1.26 is named and rounded to -1.3.
    const juce::String general =
        "Snapshots play at the first one's loudness, so you compare sound, not level. Monitoring only.";
    EXPECT_EQ(lt::ui::snapFooterText(0.0f), general);
    EXPECT_EQ(lt::ui::snapFooterText(0.04f), general);
    EXPECT_EQ(lt::ui::snapFooterText(-0.04f), general);
    EXPECT_EQ(lt::ui::snapFooterText(-1.26f), "Playing at the first snapshot's loudness: -1.3 dB (monitoring only).");
    EXPECT_EQ(lt::ui::snapFooterText(0.5f), "Playing at the first snapshot's loudness: +0.5 dB (monitoring only).");
}

// The page reads the slots of the processor: what a stored slot and an empty
// one show, and which slot is lit.
TEST(PresetsPage, SnapshotSlotsComeFromTheProcessor)
{
    Rig rig;
    // No audio runs in this test, so nothing measures the stored sound. The loudness and its known
    // flag are written by hand for slot 1 and left alone for slot 2, which gives one slot of each
    // sort.
    rig.proc->assistant.storeSnap(1);
    rig.proc->engine.snaps[1].loudness.store(0.0f);
    rig.proc->engine.snaps[1].loudnessKnown.store(true);
    rig.proc->assistant.storeSnap(2);
    // Slot 2 is made the active one although its level is unknown: being lit and having a measured
    // level are independent.
    rig.proc->engine.activeSnap.store(2);
    const auto v = lt::ui::PresetsFeed { *rig.proc }.view();
    EXPECT_FALSE(v.slots[0].stored);
    EXPECT_TRUE(v.slots[1].stored);
    EXPECT_EQ(lt::ui::snapLevelText(v.slots[1].loudnessKnown, v.slots[1].loudness), "chain +0.0 dB");
    EXPECT_EQ(lt::ui::snapLevelText(v.slots[2].loudnessKnown, v.slots[2].loudness), "level measured once it plays");
    EXPECT_FALSE(v.slots[1].label.isEmpty());
    EXPECT_EQ(v.activeSnap, 2);

    rig.paint();
    const auto slots = rig.hits(lt::ui::kHitSnapshot);
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[3].area, juce::Rectangle<float>(674.0f, 158.0f, 216.0f, 32.0f));
    // Sampled two pixels inside the lower right corner. Slot 2 is active and has the amber fill;
    // slot 1 is stored but not active and shows the plain background, so storing alone does not
    // light a slot.
    EXPECT_TRUE(colourIs(rig.pixel(slots[2].area.getRight() - 2.0f, slots[2].area.getBottom() - 2.0f),
                         over(lt::ui::ink::lcdAmber, 0x1f)));
    EXPECT_TRUE(colourIs(rig.pixel(slots[1].area.getRight() - 2.0f, slots[1].area.getBottom() - 2.0f),
                         lt::ui::ink::screen));
}

// The page's copy is taken under the results lock: while another thread
// holds it (as a host's state restore does), the copy waits, and then sees
// everything that thread wrote.
TEST(PresetsPage, TheCopyWaitsForTheResultsLock)
{
    Rig rig;
    std::promise<void> locked, release;
    auto releaseFuture = release.get_future();
    // The writer stops halfway on purpose, with the name already changed and the style and recipes
    // not yet. A copy taken without the lock would finish early and could carry "half".
    std::thread writer([&] {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.presetName = "half";
        // Signalled with the lock already held, so the copy below cannot start first and get
        // through before the writer.
        locked.set_value();
        releaseFuture.wait();
        rig.proc->assistant.presetName = "Restored";
        rig.proc->assistant.settings.recipes = 0x09;
        rig.proc->assistant.settings.style = 2;
    });
    locked.get_future().wait();
    auto copy = std::async(std::launch::async, [&] { return lt::ui::PresetsFeed { *rig.proc }.view(); });
    // Still not ready after 100 ms means the copy is waiting for the lock. The release must come
    // after this check and before copy.get(), or the writer and this thread would wait for each
    // other.
    EXPECT_EQ(copy.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    const auto v = copy.get();
    writer.join();
    EXPECT_EQ(v.presetName, "Restored");
    EXPECT_EQ(v.recipes, 0x09u);
    EXPECT_EQ(v.style, 2);

    // The save dialog's starting text likewise.
    {
        // Here the test's own thread holds the lock while another thread asks for the name.
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        auto start = std::async(std::launch::async, [&] { return lt::ui::presetNameStart(*rig.proc); });
        EXPECT_EQ(start.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        rig.proc->assistant.presetName = "Late";
        // Gives the lock up for the rest of the block, after the new name is written, so that
        // start.get() can finish. At the closing brace the locals go in reverse order: this one
        // takes the lock back, then the outer one releases it.
        const lt::ResultsLock::ScopedUnlockType unlock(rig.proc->assistant.resultsLock);
        EXPECT_EQ(start.get(), "Late");
    }
}

TEST(PresetsPage, WithoutAMixFitIsGreyAndDead)
{
    Rig rig;
    rig.paint();
    EXPECT_TRUE(rig.hits(lt::ui::kHitFit).empty());
    // The key's place is written out because a dead key leaves no hit area to ask. Once a mix is
    // measured, the same rectangle is compared with the real area.
    const juce::Rectangle<float> fit(14.0f, 370.0f, 190.0f, 24.0f);
    // Drawn greyed: outlined in the inactive grey and its text clearly dimmer
    // than the enabled DEFAULT ORDER's below, whose outline and text are in the
    // LCD's ink (still readable: the face's contrast test holds it to 3 : 1).
    EXPECT_TRUE(anyPixel(rig.image, fit.toNearestInt(), lt::ui::ink::gridStrong, 3));
    // DEFAULT ORDER sits 42 pixels lower at the same size, which makes it the reference for an
    // enabled key. The next check makes sure its text was really found, at least 60 brighter than
    // the grey outline; without it the comparison after that could pass on two blank areas.
    const int enabledText = brightest(rig.image, fit.translated(0.0f, 42.0f).toNearestInt());
    EXPECT_GT(enabledText, brightnessOf(lt::ui::ink::gridStrong) + 60);
    EXPECT_LT(brightest(rig.image, fit.toNearestInt()) + 25, enabledText);
    EXPECT_EQ(rig.hits(lt::ui::kHitDefaultOrder).size(), 1u);

    juce::String title, text;
    rig.screen->onHelp = [&](const juce::String& a, const juce::String& b) {
        title = a;
        text = b;
    };
    // A dead key counts as no area: the pointer over it gives the page's general help and no
    // hover.
    rig.screen->presetsHover(fit.getCentre());
    EXPECT_EQ(title, "PRESETS");
    EXPECT_TRUE(text.startsWith("LOOKS and recipes steer how Lumentrace masters your track"));
    EXPECT_EQ(rig.screen->hoverHit, -1);

    // The change counter is read before the click, so the test shows that a dead key neither asks
    // for a solve nor marks the master as changed.
    const int gen = rig.proc->assistant.changeGen.load();
    EXPECT_FALSE(rig.screen->presetsClickAt(fit.getCentre(), false));
    EXPECT_FALSE(rig.proc->assistant.reqSolve.load());
    EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen);

    // With a mix measured the key is there.
    rig.proc->assistant.analysisValid.store(true);
    // The flag alone does not bring the key to life; this paint adds its hit area.
    rig.paint();
    ASSERT_EQ(rig.hits(lt::ui::kHitFit).size(), 1u);
    EXPECT_EQ(rig.hits(lt::ui::kHitFit)[0].area, fit);
    rig.screen->presetsHover(fit.getCentre());
    EXPECT_EQ(title, "FIT");
    EXPECT_TRUE(text.startsWith("Keeps the current settings (modules, order, character)"));
}

TEST(PresetsPage, PresetRowsCounterAndOrder)
{
    // The expected order ignores case and reads digits as numbers: "C" falls between "b" and "d",
    // and "d 3" stands before "d 20", which a plain character comparison would turn round.
    const juce::StringArray sorted = { "b", "C", "d 3", "d 20", "e", "Preset 1", "preset 2", "Preset 10", "z" };
    // Six rows fit. With nine presets the first shown is scroll + 1 and the last scroll + 6, so
    // scroll 3 reads 4-9. Six presets or fewer need no counter.
    EXPECT_EQ(lt::ui::presetCounterText(0, 9), "1-6 of 9, scroll for more");
    EXPECT_EQ(lt::ui::presetCounterText(3, 9), "4-9 of 9, scroll for more");
    EXPECT_EQ(lt::ui::presetCounterText(0, 6), "");
    EXPECT_EQ(lt::ui::presetCounterText(0, 0), "");
    // The last useful scroll is the count less the six visible rows: 9 - 6 = 3. A negative value
    // goes to 0, and so does any scroll when everything fits.
    EXPECT_EQ(lt::ui::clampPresetScroll(7, 9), 3);
    EXPECT_EQ(lt::ui::clampPresetScroll(-1, 9), 0);
    EXPECT_EQ(lt::ui::clampPresetScroll(2, 6), 0);

    Rig rig;
    for (const char* name : { "z", "Preset 10", "e", "preset 2", "C", "d 20", "Preset 1", "b", "d 3" })
        rig.addPreset(name);
    // Not presets: a folder with the extension, other files.
    rig.presets.folder.getChildFile("x.lumentrace").createDirectory();
    rig.presets.folder.getChildFile("notes.txt").replaceWithText("x");
    rig.presets.folder.getChildFile("sub").createDirectory();
    rig.presets.folder.getChildFile("sub/deep.lumentrace").replaceWithText("x");

    // Only plain files directly in the folder count, with the extension removed. Joined strings
    // are compared so that a failure prints both lists whole.
    EXPECT_EQ(lt::ui::scanPresetNames(rig.presets.folder).joinIntoString("|"), sorted.joinIntoString("|"));

    rig.setPresetName("d 20");
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.joinIntoString("|"), sorted.joinIntoString("|"));
    const auto rows = rig.hits(lt::ui::kHitUserPreset);
    ASSERT_EQ(rows.size(), 6u);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(rows[static_cast<size_t>(k)].index, k);
        // Rows are 20 high and start 22 apart from y = 282, so the sixth runs from 392 to 412 and
        // leaves the line at 416 for the counter.
        EXPECT_EQ(rows[static_cast<size_t>(k)].area, juce::Rectangle<float>(674.0f, 282.0f + 22.0f * k, 216.0f, 20.0f));
    }
    // Row 4 ("d 20") is the loaded preset: amber; the others are not.
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(colourIs(rig.pixel(887.0f, 282.0f + 22.0f * k + 18.0f),
                             k == 3 ? over(lt::ui::ink::lcdAmber, 0x1f) : lt::ui::ink::screen))
            << k;
    // The counter line is drawn.
    EXPECT_TRUE(anyPixel(rig.image, { 674, 416, 120, 12 }, lt::ui::ink::lcdDim, 30));

    // The scroll is kept in range by the scan.
    rig.screen->presetScroll = 8;
    // The clock has not moved since the last paint, so without this the page would go on using its
    // cached list and the scroll would not be checked against a new scan.
    rig.screen->presetsScannedAt = 0;
    rig.paint();
    EXPECT_EQ(rig.screen->presetScroll, 3);
    // Scrolled to 3, the six rows stand for presets 3 to 8 of the full list.
    EXPECT_EQ(rig.hits(lt::ui::kHitUserPreset).front().index, 3);
    EXPECT_EQ(rig.hits(lt::ui::kHitUserPreset).back().index, 8);

    // Six presets: no counter.
    for (const char* name : { "z", "e", "d 20" })
        rig.presets.folder.getChildFile(juce::String(name) + ".lumentrace").deleteFile();
    // Three of nine files are gone. Six remain, all of them fit, and the scroll of 3 must fall
    // back to 0.
    rig.screen->presetsScannedAt = 0;
    rig.paint();
    EXPECT_EQ(rig.screen->presetScroll, 0);
    EXPECT_EQ(rig.hits(lt::ui::kHitUserPreset).size(), 6u);
    // Absence is looked for across the full column width, wider than the strip searched for the
    // counter above.
    EXPECT_FALSE(anyPixel(rig.image, { 674, 416, 216, 12 }, lt::ui::ink::lcdDim, 30));
}

TEST(PresetsPage, TheFolderIsReadAgainAfterASecondOrAClick)
{
    Rig rig;
    rig.addPreset("one");
    rig.paint();
    ASSERT_EQ(rig.screen->userPresetNames.size(), 1);

    rig.addPreset("two");
    // The first paint scanned at kStart, so the cache is now exactly one second old. Only more
    // than 1000 ms makes it stale, as the next step, one millisecond on, shows.
    lt::test::setFixtureClock(kStart + 1000);
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.size(), 1) << "at exactly 1000 ms the cache holds";
    lt::test::setFixtureClock(kStart + 1001);
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.size(), 2);

    // A click anywhere on an area: read again at the next paint.
    rig.addPreset("three");
    lt::test::setFixtureClock(kStart + 1100);
    rig.paint();
    // The last scan was at kStart + 1001 and the clock stands at kStart + 1100, so 99 ms have
    // passed and the third file is not seen yet.
    EXPECT_EQ(rig.screen->userPresetNames.size(), 2);
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitDefaultOrder, 0), false));
    // A click that hits an area clears the scan time. The folder is read at the next paint, not
    // during the click.
    EXPECT_EQ(rig.screen->presetsScannedAt, 0u);
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.size(), 3);

    // A click on nothing changes nothing.
    rig.addPreset("four");
    lt::test::setFixtureClock(kStart + 1200);
    // The point lies on no hit area. The click is reported as not handled and leaves the scan time
    // alone, so the list from kStart + 1100 still serves 100 ms later.
    EXPECT_FALSE(rig.screen->presetsClickAt({ 660.0f, 5.0f }, false));
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.size(), 3);

    // The clock wraps round without freezing the cache.
    lt::test::setFixtureClock(kStart + 1100 + 2000);
    // The last scan was at kStart + 1100 and the clock is now 2000 ms beyond it, so this paint
    // reads the folder and finds the fourth file.
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.size(), 4);
}

TEST(PresetsPage, NoPresetsAndAMissingFolder)
{
    Rig rig;
    rig.paint();
    EXPECT_TRUE(rig.screen->userPresetNames.isEmpty());
    EXPECT_TRUE(rig.hits(lt::ui::kHitUserPreset).empty());
    // The none-yet text is drawn where the rows would be.
    EXPECT_TRUE(anyPixel(rig.image, { 674, 282, 216, 40 }, lt::ui::ink::lcdDim, 30));

    // With the folder itself gone the scan gives an empty list, the same as for an empty folder.
    rig.presets.folder.deleteRecursively();
    rig.screen->presetsScannedAt = 0;
    rig.paint();
    EXPECT_TRUE(rig.screen->userPresetNames.isEmpty());

    // FOLDER makes the folder, then shows it.
    std::vector<juce::StringArray> calls;
    // For as long as this object lives, launches come here instead of starting a program. The
    // recorder returns true, which tells the caller that the launch worked.
    const lt::platform::ScopedLauncher fake([&](const juce::StringArray& argv) {
        calls.push_back(argv);
        return true;
    });
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitFolder, 0), false));
    EXPECT_TRUE(rig.presets.folder.isDirectory());
    ASSERT_EQ(calls.size(), 1u);
    // The path travels as an argument of its own, not as part of a command line, so spaces in it
    // need no quoting.
    EXPECT_EQ(calls[0].joinIntoString("|"), "xdg-open|" + rig.presets.folder.getFullPathName());

    juce::String title, text;
    rig.screen->onHelp = [&](const juce::String& a, const juce::String& b) {
        title = a;
        text = b;
    };
    rig.paint();
    rig.screen->presetsHover(rig.centreOf(lt::ui::kHitFolder, 0));
    EXPECT_EQ(title, "FOLDER");
    EXPECT_EQ(text, "Opens the preset folder in the file manager: " + rig.presets.folder.getFullPathName());
}

//==============================================================================
TEST(PresetsPage, RecipeClicksToggleTheirBit)
{
    Rig rig;
    rig.setLook(0, 0);
    rig.paint();
    // Both kinds of click are run through the same steps, since a recipe has no menu and a right
    // click has to toggle it as well.
    for (const bool popup : { false, true })
    {
        SCOPED_TRACE(popup);
        // Each round starts from no recipes. Clicking 3, 1 and 3 again gives 0x08, then 0x0a, then
        // 0x02: one bit flips at a time and the others stay.
        rig.setLook(0, 0);
        ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitRecipe, 3), popup));
        EXPECT_EQ(rig.recipes(), 0x08u) << "an empty box turns on";
        ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitRecipe, 1), popup));
        EXPECT_EQ(rig.recipes(), 0x0au);
        ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitRecipe, 3), popup));
        EXPECT_EQ(rig.recipes(), 0x02u) << "a filled box turns off";
    }
    // The box is drawn filled for a bit that is on.
    rig.setLook(0, 0x80);
    rig.paint();
    // 0x80 is bit 7, so the last of the eight boxes is filled and the one before it is empty. The
    // sampled point, 9 right and 10 down, lies inside the box.
    const auto chip = rig.hits(lt::ui::kHitRecipe)[7].area;
    EXPECT_TRUE(colourIs(rig.pixel(chip.getX() + 9.0f, chip.getY() + 10.0f), lt::ui::ink::lcdAmber));
    const auto off = rig.hits(lt::ui::kHitRecipe)[6].area;
    EXPECT_TRUE(colourIs(rig.pixel(off.getX() + 9.0f, off.getY() + 10.0f), lt::ui::ink::screen));
}

TEST(PresetsPage, SnapshotSlotClicksAndMenu)
{
    Rig rig;
    MenuSpy spy;
    rig.screen->showMenu = spy.show();
    rig.paint();
    // Taken once and used throughout: storing or clearing a slot does not move it.
    const auto slotB = rig.centreOf(lt::ui::kHitSnapshot, 1);

    // A right click on an empty slot offers storing, and a disabled Clear.
    ASSERT_TRUE(rig.screen->presetsClickAt(slotB, true));
    EXPECT_EQ(spy.shown, 1);
    // Clear is offered in both cases but enabled only when the slot holds something. The ids 1 and
    // 2 are what the result routine gets back.
    EXPECT_EQ(spy.items, lt::ui::MenuItems({ { 1, "Store the current settings here", true }, { 2, "Clear", false } }));
    EXPECT_FALSE(rig.proc->engine.snaps[1].stored.load()) << "the menu itself changes nothing";
    // 0 is the result of a dismissed menu and must leave the slot as it was.
    spy.result(0);
    EXPECT_FALSE(rig.proc->engine.snaps[1].stored.load());
    spy.result(1);
    EXPECT_TRUE(rig.proc->engine.snaps[1].stored.load());
    ASSERT_TRUE(rig.screen->presetsClickAt(slotB, true));
    EXPECT_TRUE(spy.items[1].enabled);
    spy.result(2);
    EXPECT_FALSE(rig.proc->engine.snaps[1].stored.load());

    // A plain click stores an empty slot and recalls a stored one.
    ASSERT_TRUE(rig.screen->presetsClickAt(slotB, false));
    EXPECT_TRUE(rig.proc->engine.snaps[1].stored.load());
    // Storing also makes the slot the active one, since its contents are then what is playing.
    EXPECT_EQ(rig.proc->engine.activeSnap.load(), 1);
    // No slot is active and a preset name is set, so that the next click shows by both that it
    // recalled the slot: the slot becomes active and the name is cleared.
    rig.proc->engine.activeSnap.store(-1);
    rig.setPresetName("Loaded");
    ASSERT_TRUE(rig.screen->presetsClickAt(slotB, false));
    EXPECT_EQ(rig.proc->engine.activeSnap.load(), 1) << "recalled";
    EXPECT_TRUE(rig.presetName().isEmpty()) << "a recall leaves no preset loaded";
    // Still the two menus from the right clicks; plain clicks open none.
    EXPECT_EQ(spy.shown, 2);

    // A menu result after the screen has gone does nothing.
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitSnapshot, 3), true));
    // The routine is copied out and outlives the screen, as it would when a menu is still open
    // while the editor closes. It must notice that the screen is gone before it touches it.
    auto late = spy.result;
    rig.screen.reset();
    late(1);
    EXPECT_FALSE(rig.proc->engine.snaps[3].stored.load());
}

TEST(PresetsPage, DefaultOrderAndLooks)
{
    Rig rig;
    // Any order other than the default will do; the last two modules keep their places.
    const int shuffled[lt::kNumModules] = { 2, 0, 1, 3, 4, 6, 5, 7, 8 };
    ASSERT_TRUE(rig.proc->engine.setOrder(shuffled));
    rig.paint();
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitDefaultOrder, 0), false));
    // The order is packed four bits to a module, the lowest first, so 0 to 8 in sequence reads as
    // 876543210 in hex. The top bit of the 64 is set as well.
    EXPECT_EQ(rig.proc->engine.pendingOrder.load(), 0x8000000876543210ull);

    juce::String title, text;
    rig.screen->onHelp = [&](const juce::String& a, const juce::String& b) {
        title = a;
        text = b;
    };
    // No mix has been heard yet, so the look is stored and the help says it is waiting. After
    // analysisValid is set, the same click asks for a solve.
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitLook, 6), false));
    EXPECT_EQ(title, "SMOOTH TOP (HEADPHONES)");
    EXPECT_EQ(text, "Set: it applies when your mix is heard.");
    {
        // Locked in a block of its own, so that the lock is free again before the next click works
        // on these settings.
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        EXPECT_EQ(rig.proc->assistant.settings.style, 1);
        EXPECT_EQ(rig.proc->assistant.settings.recipes, 0x04u);
    }
    rig.proc->assistant.analysisValid.store(true);
    // A right click this time: it applies the look just as a plain one does.
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitLook, 6), true));
    EXPECT_EQ(title, "SMOOTH TOP (HEADPHONES)");
    EXPECT_EQ(text, "Re-solving every module for your track; the GUIDE lists what changed and why.");
    EXPECT_TRUE(rig.proc->assistant.reqSolve.load());

    // The next paint shows it as the current look.
    rig.paint();
    const auto tile = rig.hits(lt::ui::kHitLook)[6].area;
    EXPECT_TRUE(colourIs(rig.pixel(tile.getX() + 1.0f, tile.getY() + 20.0f), lt::ui::ink::lcdAmber));
}

TEST(PresetsPage, HoverTexts)
{
    // The help texts depend only on this copy, the area and the folder's path, so a view filled by
    // hand is enough and no processor or screen is built.
    lt::ui::PresetsView v;
    v.basisName = "snapshot B";
    v.slots[2].stored = true;
    const juce::String folder = "/home/u/.local/share/Vantomere/Lumentrace/Presets";
    struct Row
    {
        int kind, index;
        const char* title;
        const char* text;
    };
    // The first number is the kind of area, with 0 for none, and the second its index. Slot 0 is
    // empty and slot 2 stored, which brings out both snapshot texts, and the basis name "snapshot
    // B" must turn up inside the text for FIT.
    const Row rows[] = {
        { 0, 0, "PRESETS",
          "LOOKS and recipes steer how Lumentrace masters your track; snapshots and your presets recall a whole master "
          "(fitted to the track when one was heard)." },
        { 1, 2, "TAME HARSHNESS",
          "Tighter EQ on loud 2.5-8 kHz, a fast high band on spiky tops, saturation tilted down, a softer clipper." },
        { 2, 0, "SNAPSHOT A", "Empty: click to store the current settings here." },
        { 2, 2, "SNAPSHOT C", "Click to recall it. Right-click to store the current settings here, or to clear it." },
        { 3, 0, "FIT",
          "Keeps snapshot B (modules, order, character) and solves its EQ corrections, thresholds and gain for the "
          "recording LISTEN already heard." },
        { 4, 0, "SAVE AS",
          "Saves the whole master as a preset file: settings, order, genre, style, recipes and target." },
        { 5, 0, "FOLDER",
          "Opens the preset folder in the file manager: /home/u/.local/share/Vantomere/Lumentrace/Presets" },
        { 6, 4, "PRESET",
          "Click to load it as saved; open your mix and it fits itself to it. Right-click to move it to the Trash." },
        { 7, 0, "DEFAULT ORDER",
          "Puts the modules back in the default order. The limiter and dither always come last." },
        { 8, 2, "CLUB PUNCH",
          "Mono bass, kick and bass held steady, drum peaks shaved and a limiter that keeps the snap: for big systems. "
          "Style Punchy. It holds no fixed values: every module is solved for the track you opened, so each track gets "
          "its own master." },
    };
    for (const auto& r : rows)
    {
        const auto h = lt::ui::presetsHoverHelp(r.kind, r.index, v, folder);
        EXPECT_EQ(h.title, r.title) << r.kind;
        EXPECT_EQ(h.text, r.text) << r.kind;
    }
    // With a mix measured, a preset is fitted as it loads, so its text changes.
    v.analysisValid = true;
    EXPECT_TRUE(lt::ui::presetsHoverHelp(6, 0, v, folder).text.startsWith("Click to load it, fitted to your track"));
}

// Hovering lights the area under the pointer, on the screen and in the help.
TEST(PresetsPage, HoverFollowsThePointer)
{
    Rig rig;
    rig.addPreset("Night");
    juce::String title;
    rig.screen->onHelp = [&](const juce::String& a, const juce::String&) { title = a; };
    rig.paint();
    const auto row = rig.hits(lt::ui::kHitUserPreset)[0].area;
    rig.screen->presetsHover(row.getCentre());
    EXPECT_EQ(title, "PRESET");
    EXPECT_GE(rig.screen->hoverHit, 0);
    // Hovering only records the area; a new paint is needed before the highlight can be seen.
    rig.paint();
    // The hover fill is weaker than that of a loaded row: alpha 0x12, about 7 %, against 0x1f,
    // about 12 %. The two can therefore be told apart.
    EXPECT_TRUE(colourIs(rig.pixel(row.getRight() - 2.0f, row.getBottom() - 2.0f), over(lt::ui::ink::lcdAmber, 0x12)));
    rig.screen->presetsHover({ 660.0f, 460.0f });
    EXPECT_EQ(rig.screen->hoverHit, -1);
    EXPECT_EQ(title, "PRESETS");
}

TEST(PresetsPage, ClickingARowLoadsThePreset)
{
    Rig rig;
    ASSERT_TRUE(rig.proc->assistant.savePreset("Warm night"));
    // Saving has already made this the loaded preset. Clearing the name makes sure that the one
    // checked after the click comes from loading.
    rig.setPresetName({});
    rig.paint();
    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitUserPreset, 0), false));
    EXPECT_EQ(rig.presetName(), "Warm night");
    rig.paint();
    const auto row = rig.hits(lt::ui::kHitUserPreset)[0].area;
    EXPECT_TRUE(colourIs(rig.pixel(row.getRight() - 2.0f, row.getBottom() - 2.0f), over(lt::ui::ink::lcdAmber, 0x1f)));
}

// The screen's own mouse handlers reach the page: a move gives the help, a
// press (a right click or a Ctrl-click too) acts, the wheel steps the rows.
TEST(PresetsPage, TheScreenMouseReachesThePage)
{
    Rig rig;
    // Nine presets, three more than fit, so that the wheel has something to scroll.
    for (int i = 0; i < 9; ++i)
        rig.addPreset("Master " + juce::String(i));
    juce::String title;
    rig.screen->onHelp = [&](const juce::String& a, const juce::String&) { title = a; };
    rig.setLook(0, 0);
    rig.paint();
    auto& s = *rig.screen;

    const auto recipe = rig.centreOf(lt::ui::kHitRecipe, 4);
    s.mouseMove(lt::test::mouseEvent(s, recipe, recipe));
    EXPECT_EQ(title, "WARMTH");
    // Recipe 4 is bit 4, or 0x10. The three presses flip it on, off and on again, so a press that
    // did not reach the page would show in the value that follows it.
    s.mouseDown(lt::test::mouseEvent(s, recipe, recipe, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ(rig.recipes(), 0x10u);
    // The left button with Ctrl held counts as a popup click, which toggles a recipe like any
    // other.
    s.mouseDown(lt::test::mouseEvent(s, recipe, recipe,
                                     juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                                        | juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ(rig.recipes(), 0x00u);
    s.mouseDown(lt::test::mouseEvent(s, recipe, recipe, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(rig.recipes(), 0x10u);

    MenuSpy spy;
    s.showMenu = spy.show();
    const auto slot = rig.centreOf(lt::ui::kHitSnapshot, 0);
    // On a snapshot slot the popup click does differ from a plain one: it opens the menu, which
    // shows that the screen passes the kind of press on.
    s.mouseDown(lt::test::mouseEvent(s, slot, slot, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(spy.shown, 1);

    rig.paint();
    const auto wheelAt = juce::Point<float>(700.0f, 300.0f);
    // Five steps down with only three to go: the scroll stops at 9 - 6 = 3. The wheel keeps the
    // range by itself, before any paint or scan.
    for (int i = 0; i < 5; ++i)
        s.mouseWheelMove(lt::test::mouseEvent(s, wheelAt, wheelAt), lt::test::wheel(-1.0f));
    EXPECT_EQ(s.presetScroll, 3);
    rig.paint();
    EXPECT_EQ(rig.hits(lt::ui::kHitUserPreset).front().index, 3);
}

//==============================================================================
TEST(PresetsPage, TrashingTheLoadedPreset)
{
    // Declared before the rig so that the temporary home is in place for all that follows. The
    // Trash checked below lies under it, not in the home of whoever runs the tests.
    lt::test::TempHome home;
    Rig rig;
    MenuSpy spy;
    rig.screen->showMenu = spy.show();
    // A real save, which makes this the loaded preset. The other one is a file only.
    ASSERT_TRUE(rig.proc->assistant.savePreset("Loaded one"));
    rig.addPreset("Other");
    rig.paint();
    ASSERT_EQ(rig.screen->userPresetNames.joinIntoString("|"), "Loaded one|Other");

    ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitUserPreset, 0), true));
    EXPECT_EQ(spy.items, lt::ui::MenuItems({ { 1, "Move \"Loaded one\" to the Trash", true } }));
    // The page is painted again between opening the menu and answering it, as a timer would do.
    // The answer must still apply to the preset the menu named.
    rig.paint();
    spy.result(0);
    EXPECT_TRUE(rig.presets.folder.getChildFile("Loaded one.lumentrace").existsAsFile()) << "dismissed";

    const int gen = rig.proc->assistant.changeGen.load();
    spy.result(1);
    // The desktop Trash keeps the file under files and a note of its old place under info, with
    // .trashinfo added to the name. The path in the note is percent-encoded, so the space in
    // "Loaded one" is written %20.
    const auto trash = home.folder().getChildFile(".local/share/Trash");
    EXPECT_FALSE(rig.presets.folder.getChildFile("Loaded one.lumentrace").exists());
    EXPECT_TRUE(trash.getChildFile("files/Loaded one.lumentrace").existsAsFile());
    const auto info = trash.getChildFile("info/Loaded one.lumentrace.trashinfo").loadFileAsString();
    EXPECT_TRUE(info.contains("Path=" + rig.presets.folder.getFullPathName() + "/Loaded%20one.lumentrace\n")) << info;
    EXPECT_TRUE(rig.presetName().isEmpty());
    // One step on the change counter covers the whole action, the move and the cleared name
    // together.
    EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen + 1);
    EXPECT_EQ(rig.screen->presetsScannedAt, 0u);
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames.joinIntoString("|"), "Other");
    for (const auto& h : rig.hits(lt::ui::kHitUserPreset))
        EXPECT_TRUE(colourIs(rig.pixel(h.area.getRight() - 2.0f, h.area.getBottom() - 2.0f), lt::ui::ink::screen));

    // Trashing a preset that is not loaded keeps the loaded name.
    rig.setPresetName("Something");
    // Calls the menu's result routine directly with the preset's name and item 1. Trashing any
    // preset counts as a change, hence gen + 2, but the loaded name goes only with its own file.
    rig.screen->trashMenuResult("Other", 1);
    EXPECT_EQ(rig.presetName(), "Something");
    EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen + 2);
}

TEST(PresetsPage, ARefusedTrashChangesNothing)
{
    lt::test::TempHome home;
    Rig rig;
    ASSERT_TRUE(rig.proc->assistant.savePreset("Kept"));
    // A plain file where the Trash folder would be: the trash cannot take it.
    const auto share = home.folder().getChildFile(".local/share");
    ASSERT_TRUE(share.createDirectory());
    // A folder cannot be made where a file of that name stands, so the move to the Trash has to
    // fail.
    ASSERT_TRUE(share.getChildFile("Trash").replaceWithText("in the way"));

    rig.paint();
    // Any value but 0 would do. It makes the reset to 0 after the refused move visible.
    rig.screen->presetsScannedAt = 5;
    const int gen = rig.proc->assistant.changeGen.load();
    rig.screen->trashMenuResult("Kept", 1);
    EXPECT_TRUE(rig.presets.folder.getChildFile("Kept.lumentrace").existsAsFile());
    EXPECT_EQ(rig.presetName(), "Kept");
    EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen);
    EXPECT_EQ(rig.screen->presetsScannedAt, 0u) << "the list is read again all the same";

    // Nothing there, or a folder of that name: nothing changes either.
    ASSERT_TRUE(rig.presets.folder.getChildFile("Dir.lumentrace").createDirectory());
    // A file that is not there, a folder with the right extension, and a name that climbs out of
    // the preset folder.
    for (const char* name : { "Gone", "Dir", "../Kept" })
    {
        rig.screen->trashMenuResult(name, 1);
        EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen) << name;
    }
    EXPECT_TRUE(rig.presets.folder.getChildFile("Dir.lumentrace").isDirectory());
}

// Whatever the folder lists can be moved to the Trash from the page: files
// another program or an older version wrote, with hidden names, names the
// framework would read as paths, controls and bytes that are not UTF-8. Each
// row shows its name with U+FFFD for what cannot be shown.
TEST(PresetsPage, EveryListedPresetCanBeTrashed)
{
    lt::test::TempHome home;
    Rig rig;
    MenuSpy spy;
    rig.screen->showMenu = spy.show();
    // Made from its code point; it is the character shown in place of one that cannot be
    // displayed.
    const juce::String fffd = juce::String::charToString(static_cast<juce::juce_wchar>(0xFFFD));
    struct Case
    {
        // Raw bytes in a std::string, since a juce::String holds text and could not carry a lone
        // 0xe9, which is not valid UTF-8.
        std::string file; // the name's bytes, the extension included
        juce::String shown; // the name in the trash menu
    };
    // The extension itself starts with a dot, so "..lumentrace" is the name "." and
    // "...lumentrace" is "..". The bytes e2 80 ae are one character, the right-to-left override
    // U+202E, and give one U+FFFD. When adding cases, mind that a hex escape runs on through any
    // hex digit after it; here a "g" and a "." end them.
    const Case cases[] = {
        { "..lumentrace", "." },
        { "...lumentrace", ".." },
        { ".hidden.lumentrace", ".hidden" },
        { "~.lumentrace", "~" },
        { "~mine.lumentrace", "~mine" },
        { "back\\slash.lumentrace", "back\\slash" },
        { "evil\xe2\x80\xaegpj.lumentrace", "evil" + fffd + "gpj" },
        { "new\nline.lumentrace", "new" + fffd + "line" },
        { "caf\xe9.lumentrace", "caf" + fffd },
    };
    // Bystanders: the folder's parent and a sibling preset stay as they were.
    const juce::File parentMark = rig.presets.folder.getParentDirectory().getChildFile(
        rig.presets.folder.getFileName() + " beside.lumentrace");
    // The mark stands beside the preset folder. Were the name ".." taken as a path, the parent
    // would be the thing moved, and this file with it.
    ASSERT_TRUE(parentMark.replaceWithText("<LUMENTRACE_PRESET version=\"3\"/>"));
    rig.addPreset("Kept");
    for (const Case& k : cases)
    {
        // The path is put together as bytes and opened with the standard library, because
        // juce::File would give "~", ".." and the like a meaning of their own.
        const std::string path = rig.presets.folder.getFullPathName().toStdString() + "/" + k.file;
        std::ofstream(path) << "<LUMENTRACE_PRESET version=\"3\"/>";
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << k.file;
    }

    rig.paint();
    ASSERT_EQ(rig.screen->userPresetNames.size(), static_cast<int>(std::size(cases)) + 1);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.shown);
        const std::string path = rig.presets.folder.getFullPathName().toStdString() + "/" + k.file;
        // Earlier rounds have removed rows, so the list is read again before the preset is looked
        // up.
        rig.screen->presetsScannedAt = 0;
        rig.paint();
        int row = -1;
        // The listed name may hold the raw form, so the row is found through the text its trash
        // menu would show rather than by comparing names.
        for (int i = 0; i < rig.screen->userPresetNames.size(); ++i)
            if (lt::ui::trashMenu(rig.screen->userPresetNames[i]).front().text == "Move \"" + k.shown + "\" to the Trash")
                row = i;
        ASSERT_GE(row, 0) << "listed";
        // Brings the row into view, as centreOf() finds drawn rows only. With ten presets, row 9
        // is held to a scroll of 4, which shows rows 4 to 9 and so still includes it.
        rig.screen->presetScroll = lt::ui::clampPresetScroll(row, rig.screen->userPresetNames.size());
        rig.paint();
        ASSERT_TRUE(rig.screen->presetsClickAt(rig.centreOf(lt::ui::kHitUserPreset, row), true));
        EXPECT_EQ(spy.items, lt::ui::MenuItems({ { 1, "Move \"" + k.shown + "\" to the Trash", true } }));
        spy.result(1);
        EXPECT_FALSE(std::filesystem::exists(path)) << "moved";
        // In the Trash the file keeps its exact bytes as a name, not the form with U+FFFD that was
        // shown.
        EXPECT_TRUE(std::filesystem::is_regular_file(home.folder().getFullPathName().toStdString()
                                                     + "/.local/share/Trash/files/" + k.file))
            << "in the Trash";
    }
    rig.paint();
    EXPECT_EQ(rig.screen->userPresetNames, juce::StringArray { "Kept" });
    EXPECT_TRUE(rig.presets.folder.isDirectory());
    EXPECT_TRUE(parentMark.existsAsFile());
    // This file lies outside the temporary folder, so the test removes it itself.
    parentMark.deleteFile();
}

//==============================================================================
TEST(PresetSave, TheDialogStartsWithThePresetOrGenreAndStyle)
{
    // A loaded preset's name wins; without one, the genre and the style are put together. Numbers
    // outside the tables are held to the nearest end: genre 42 becomes the last one, 8, and style
    // -1 becomes 0.
    EXPECT_EQ(lt::ui::presetNameStart({}, 2, 2), "Techno Punchy");
    EXPECT_EQ(lt::ui::presetNameStart("My master", 2, 2), "My master");
    EXPECT_EQ(lt::ui::presetNameStart({}, 8, 3), "Breaks / Electro Dense");
    EXPECT_EQ(lt::ui::presetNameStart({}, 42, -1), "Breaks / Electro Clean") << "held to the tables";

    Rig rig;
    {
        // Put in a block so that the lock is released before the processor's version of
        // presetNameStart, which takes it too, is called.
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.settings.genre = 2;
        rig.proc->assistant.settings.style = 2;
        rig.proc->assistant.presetName.clear();
    }
    EXPECT_EQ(lt::ui::presetNameStart(*rig.proc), "Techno Punchy");
}

TEST(PresetSave, WhatATypedNameDoes)
{
    lt::test::PanelFixture fx(PanelState::noMix);
    lt::test::TempPresetFolder presets;
    auto& panel = *fx.panel;
    const juce::String folder = presets.folder.getFullPathName();

    // The first argument is the dialog's button, 1 for save and 0 for cancel. The typed name is
    // trimmed, and two forms of it are kept: the file and the loaded preset drop ":" and "?",
    // while the help text and the name stored in the file keep them.
    panel.presetNameChosen(1, "  Techno: loud? ");
    EXPECT_TRUE(presets.folder.getChildFile("Techno loud.lumentrace").existsAsFile());
    EXPECT_EQ(panel.help.title, "PRESET");
    EXPECT_EQ(panel.help.value, "saved");
    EXPECT_EQ(panel.help.text, "\"Techno: loud?\" is in " + folder + ".");
    {
        const lt::ResultsLock::ScopedLockType lock(fx.proc->assistant.resultsLock);
        EXPECT_EQ(fx.proc->assistant.presetName, "Techno loud");
    }
    // The parser returns null for a file it cannot read, so this is checked before the attribute
    // is.
    const auto xml = juce::XmlDocument::parse(presets.folder.getChildFile("Techno loud.lumentrace"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("name"), "Techno: loud?");

    // A second save under the name overwrites the first, without a question.
    fx.proc->assistant.writeParamValue("in", 3.5f);
    // The gain of 3.5 was changed since the first save, which lets the two states be told apart in
    // the file. The file count must stay at one.
    panel.presetNameChosen(1, "Techno loud");
    EXPECT_EQ(panel.help.value, "saved");
    EXPECT_EQ(presets.folder.findChildFiles(juce::File::findFiles, false, "*.lumentrace").size(), 1);
    const auto again = juce::XmlDocument::parse(presets.folder.getChildFile("Techno loud.lumentrace"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->toString().contains("3.5")) << "the second state was written";

    // Slashes only: not saved, nothing written, the name kept.
    panel.presetNameChosen(1, "///");
    EXPECT_EQ(panel.help.title, "PRESET");
    EXPECT_EQ(panel.help.value, "not saved");
    EXPECT_EQ(panel.help.text, "The name holds no character a file name can keep.");
    // Counts files of any name, so a temporary file left behind by the refused save would show
    // too.
    EXPECT_EQ(presets.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1);
    {
        const lt::ResultsLock::ScopedLockType lock(fx.proc->assistant.resultsLock);
        EXPECT_EQ(fx.proc->assistant.presetName, "Techno loud");
    }

    // Blank, or Cancel: nothing, not even a message.
    panel.setHelp("BEFORE", "x", "y");
    const int gen = fx.proc->assistant.changeGen.load();
    panel.presetNameChosen(1, "   ");
    panel.presetNameChosen(1, "");
    // Cancel wins over the name, even though this one could be saved.
    panel.presetNameChosen(0, "Cancelled name");
    EXPECT_EQ(panel.help.title, "BEFORE");
    EXPECT_EQ(fx.proc->assistant.changeGen.load(), gen);
    EXPECT_FALSE(presets.folder.getChildFile("Cancelled name.lumentrace").exists());
}

// A name of dots alone would be a hidden file ("..lumentrace"), and so would
// one that begins with a dot (".x.lumentrace"): each is refused with that
// reason, the whole master's and a module's alike. A name the framework
// would read as a path ("~mine") is saved in the folder, under that name, and
// loads from there.
TEST(PresetSave, NamesOfDotsAreRefusedAndEveryOtherNameStaysInItsFolder)
{
    lt::test::PanelFixture fx(PanelState::noMix);
    // The modules' presets and the Trash live under the home folder, so it is replaced before
    // userPresetFolder is asked for a path.
    lt::test::TempHome home;
    lt::test::TempPresetFolder presets;
    auto& panel = *fx.panel;
    // The working folder, where a name read as a relative path would land.
    const juce::File work = home.folder().getChildFile("work");
    ASSERT_TRUE(work.createDirectory());
    // The working folder belongs to the whole process, so the old one is kept to be put back at
    // the end.
    const juce::File before = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(work.setAsCurrentWorkingDirectory());
    const juce::File moduleFolder = lt::userPresetFolder(7);
    // Counts files and folders at any depth, hidden ones included by the pattern, and does not
    // follow links out of the folder.
    const auto everything = [](const juce::File& folder) {
        return folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size();
    };

    const juce::String dotsAlone = "A name of dots alone would be saved as a hidden file: give it a letter or a digit.";
    const juce::String leadingDot
        = "A name that begins with a dot would be saved as a hidden file: begin it with a letter or a digit.";
    // The check applies to what is left after cleaning, not to what was typed: ":.?" loses two
    // characters and is ".", "./." becomes "..", and " ... " is trimmed first.
    const std::pair<const char*, juce::String> refused[] = {
        { ".", dotsAlone },     { "..", dotsAlone },     { " ... ", dotsAlone },       { ":.?", dotsAlone },
        { "./.", dotsAlone },   { ".x", leadingDot },    { " .x", leadingDot },        { ".hidden", leadingDot },
        { ":.hidden", leadingDot },
    };
    for (const auto& [name, reason] : refused)
    {
        SCOPED_TRACE(name);
        panel.presetNameChosen(1, name);
        EXPECT_EQ(panel.help.value, "not saved");
        EXPECT_EQ(panel.help.text, reason);
        panel.saveModulePreset(7, name);
        EXPECT_EQ(panel.help.value, "not saved");
        EXPECT_EQ(panel.help.text, reason);
    }
    EXPECT_EQ(everything(presets.folder), 0);
    // Refused saves need not have created the modules' folder at all, so a missing one passes as
    // well as an empty one.
    EXPECT_FALSE(moduleFolder.exists() && everything(moduleFolder) > 0);

    // "~" would mean the home folder if read as a path, and a dot at the end hides nothing, so all
    // three must be saved as typed.
    for (const char* name : { "~mine", "~", "x." })
    {
        SCOPED_TRACE(name);
        panel.presetNameChosen(1, name);
        EXPECT_EQ(panel.help.value, "saved") << panel.help.text;
        EXPECT_TRUE(presets.folder.getFullPathName().isNotEmpty());
        // Checked through std::filesystem with a path joined by hand, since juce::File might
        // resolve "~mine" to some other place and look there.
        EXPECT_TRUE(std::filesystem::is_regular_file(presets.folder.getFullPathName().toStdString() + "/" + name
                                                     + ".lumentrace"));
        panel.saveModulePreset(7, name);
        EXPECT_EQ(panel.help.value, "saved") << panel.help.text;
        EXPECT_TRUE(std::filesystem::is_regular_file(moduleFolder.getFullPathName().toStdString() + "/" + name + ".xml"));
    }
    EXPECT_EQ(everything(work), 0) << "nothing written to the working folder";
    EXPECT_EQ(everything(presets.folder), 3);
    EXPECT_EQ(everything(moduleFolder), 3);
    // Nothing hidden in either folder.
    for (const auto& folder : { presets.folder, moduleFolder })
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_FALSE(f.getFileName().startsWithChar('.')) << f.getFullPathName();

    // "~mine" loads from the preset folder.
    ASSERT_TRUE(fx.proc->assistant.writeParamValue("in", 2.5f));
    // Saves the gain of 2.5 over the earlier "~mine". The gain is then set to 0, so the 2.5 found
    // after loading can only have come from the file.
    panel.presetNameChosen(1, "~mine");
    ASSERT_TRUE(fx.proc->assistant.writeParamValue("in", 0.0f));
    fx.proc->assistant.loadPreset("~mine");
    lt::AllP now;
    fx.proc->readParams(now);
    EXPECT_NEAR(now.in, 2.5f, 1e-4f);
    lt::AllP loaded;
    EXPECT_TRUE(lt::loadUserPreset(loaded, 7, "~mine"));
    // The deletion must find the file by the same odd name. The Trash it moves to is the one in
    // the temporary home.
    EXPECT_EQ(lt::deleteUserPreset(7, "~mine"), lt::DeleteOutcome::movedToTrash);
    EXPECT_FALSE(std::filesystem::exists(moduleFolder.getFullPathName().toStdString() + "/~mine.xml"));
    EXPECT_EQ(everything(work), 0);
    // The current working folder is inside the temporary home, so the process leaves it before
    // that home is taken away.
    ASSERT_TRUE(before.setAsCurrentWorkingDirectory());
}

// Control characters and bidirectional controls never reach a preset's file
// name, nor the name it holds and the help window shows: a tab or a line
// break stands as a space, an escape or a right-to-left override (which
// shows "evil\u202Egpj" as "evil jpg" reversed) is left out, as "/" is. A name
// of nothing else is refused like one of slashes. The whole master's presets
// and a module's alike.
TEST(PresetSave, ControlCharactersStayOutOfPresetNames)
{
    lt::test::PanelFixture fx(PanelState::noMix);
    lt::test::TempHome home;
    lt::test::TempPresetFolder presets;
    auto& panel = *fx.panel;
    const juce::File moduleFolder = lt::userPresetFolder(7);
    // The two characters are built from their code points, so nothing invisible stands in the
    // source.
    const auto rlo = juce::String::charToString(static_cast<juce::juce_wchar>(0x202e));
    const auto esc = juce::String::charToString(static_cast<juce::juce_wchar>(0x1b));
    struct Case
    {
        juce::String typed, saved; // saved empty: refused
    };
    // A tab and a line break turn into one space each, so "\r\n" leaves two. An escape is dropped
    // by itself and the printable "[31m" after it stays. The last case comes down to two spaces,
    // which trimming removes, so nothing is left to save.
    const Case cases[] = {
        { "Night\nDrive", "Night Drive" },
        { "Tab\tSeparated", "Tab Separated" },
        { "Red" + esc + "[31m Alert", "Red[31m Alert" },
        { "evil" + rlo + "gpj", "evilgpj" },
        { "Line\r\nEnd", "Line  End" },
        { "\n\t" + esc + rlo, {} },
    };
    // Every name as the file system lists it: none holds a character below
    // a space, DEL, a C1 control or a bidirectional control.
    const auto clean = [](const juce::String& name) {
        // Walks code points, not bytes, so that the ranges can be compared directly. Besides the
        // embedding and isolate controls it looks for the three single direction marks, U+200E,
        // U+200F and U+061C.
        for (auto c = name.getCharPointer(); !c.isEmpty();)
        {
            const auto ch = c.getAndAdvance();
            if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0) || (ch >= 0x202a && ch <= 0x202e) || (ch >= 0x2066 && ch <= 0x2069)
                || ch == 0x200e || ch == 0x200f || ch == 0x061c)
                return false;
        }
        return true;
    };
    for (const auto& k : cases)
    {
        // The trace is printed on failure, so its line breaks and tabs are written out as escapes.
        SCOPED_TRACE(k.typed.replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r"));
        panel.presetNameChosen(1, k.typed);
        if (k.saved.isEmpty())
        {
            EXPECT_EQ(panel.help.value, "not saved");
            EXPECT_EQ(panel.help.text, "The name holds no character a file name can keep.");
        }
        else
        {
            ASSERT_EQ(panel.help.value, "saved") << panel.help.text;
            EXPECT_EQ(panel.help.text, "\"" + k.saved + "\" is in " + presets.folder.getFullPathName() + ".");
            const auto file = presets.folder.getChildFile(k.saved + ".lumentrace");
            ASSERT_TRUE(file.existsAsFile());
            const auto xml = juce::XmlDocument::parse(file);
            ASSERT_NE(xml, nullptr);
            EXPECT_EQ(xml->getStringAttribute("name"), k.saved);
            // Held to the end of this branch only, and so released before the module's save below.
            const lt::ResultsLock::ScopedLockType lock(fx.proc->assistant.resultsLock);
            EXPECT_EQ(fx.proc->assistant.presetName, k.saved);
        }

        panel.saveModulePreset(7, k.typed);
        if (k.saved.isEmpty())
        {
            EXPECT_EQ(panel.help.value, "not saved");
            EXPECT_EQ(panel.help.text, "The name holds no character a file name can keep.");
        }
        else
        {
            ASSERT_EQ(panel.help.value, "saved") << panel.help.text;
            // A module's save puts the name itself in the help title, in capitals, where the whole
            // master's shows "PRESET".
            EXPECT_EQ(panel.help.title, k.saved.toUpperCase());
            const auto file = moduleFolder.getChildFile(k.saved + ".xml");
            ASSERT_TRUE(file.existsAsFile());
            const auto xml = juce::XmlDocument::parse(file);
            ASSERT_NE(xml, nullptr);
            EXPECT_EQ(xml->getStringAttribute("name"), k.saved);
            EXPECT_TRUE(lt::listUserPresets(7).contains(k.saved));
        }
    }
    for (const auto& folder : { presets.folder, moduleFolder })
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_TRUE(clean(f.getFileName())) << f.getFullPathName();
    // Six names were typed and one refused, and no two of the rest clean to the same name, which
    // leaves five files in each folder.
    EXPECT_EQ(presets.folder.findChildFiles(juce::File::findFiles, false, "*.lumentrace").size(), 5);
    EXPECT_EQ(lt::listUserPresets(7).size(), 5);

    // A module preset another program named with a tab is listed and loads
    // under the name the folder lists.
    const juce::String elsewhere = "Old\tName";
    // Copied in directly, past the cleaning a save does. The list must give the name with its tab
    // unchanged, because loading uses it to find the file.
    ASSERT_TRUE(moduleFolder.getChildFile("Night Drive.xml").copyFileTo(moduleFolder.getChildFile(elsewhere + ".xml")));
    EXPECT_TRUE(lt::listUserPresets(7).contains(elsewhere));
    lt::AllP loaded;
    EXPECT_TRUE(lt::loadUserPreset(loaded, 7, elsewhere));
}

// A preset that cannot be saved says why, in the help window: the whole
// master's and a module's alike. The preset saved before stays as it was.
TEST(PresetSave, AFailedSaveSaysWhy)
{
    lt::test::PanelFixture fx(PanelState::noMix);
    lt::test::TempHome home;
    lt::test::TempPresetFolder presets;
    auto& panel = *fx.panel;
    const juce::String folder = presets.folder.getFullPathName();
    panel.presetNameChosen(1, "Keep");
    const juce::File kept = presets.folder.getChildFile("Keep.lumentrace");
    ASSERT_TRUE(kept.existsAsFile());
    // The contents are kept to be compared after each failure: a save that fails must not have
    // damaged the file already there.
    const juce::String old = kept.loadFileAsString();
    const juce::File moduleFolder = lt::userPresetFolder(7);
    const juce::File asFile = home.folder().getChildFile("not a folder");
    ASSERT_TRUE(asFile.replaceWithText("x"));

    struct Case
    {
        const char* what;
        // arrange brings the failure about and undo takes it back, so one case does not carry over
        // into the next.
        std::function<void()> arrange, undo;
        juce::String master, module; // the texts for "Keep" and for the Limiter's "Mine"
    };
    // Declared before the table because the cases' lambdas refer to it. The fault lasts while the
    // object exists: arrange creates it, undo destroys it, and no disk has to be full or read-only
    // for real.
    std::unique_ptr<lt::platform::ScopedWriteFault> fault;
    const Case cases[] = {
        { "a full disk", [&] { fault = std::make_unique<lt::platform::ScopedWriteFault>(100, ENOSPC); },
          [&] { fault.reset(); }, "Not enough space on the disk for Keep.lumentrace.",
          "Not enough space on the disk for Mine.xml." },
        { "a read-only disk", [&] { fault = std::make_unique<lt::platform::ScopedWriteFault>(0, EROFS); },
          [&] { fault.reset(); }, "The disk holding " + folder + " is read-only.",
          "The disk holding " + moduleFolder.getFullPathName() + " is read-only." },
        { "a folder in the file's place",
          [&] {
              // The good preset is moved aside and a folder takes its name; undo removes the
              // folder before moving the file back. An ASSERT in here leaves only the lambda, not
              // the test.
              ASSERT_TRUE(kept.moveFileTo(presets.folder.getChildFile("Keep.moved")));
              ASSERT_TRUE(kept.createDirectory());
              ASSERT_TRUE(moduleFolder.getChildFile("Mine.xml").createDirectory());
          },
          [&] {
              ASSERT_TRUE(kept.deleteRecursively());
              ASSERT_TRUE(presets.folder.getChildFile("Keep.moved").moveFileTo(kept));
              ASSERT_TRUE(moduleFolder.getChildFile("Mine.xml").deleteRecursively());
          },
          "There is a folder named Keep.lumentrace in " + folder + " where the file would go.",
          "There is a folder named Mine.xml in " + moduleFolder.getFullPathName() + " where the file would go." },
        { "the preset folder is a file",
          [&] {
              // The two sorts of preset find their folders in different ways, so both are
              // redirected: the whole master's by the override, a module's by the data folder in
              // the environment. Each then leads to or through a plain file, and the second text
              // names both the file and the folder it prevents.
              lt::Assistant::presetFolderOverride() = asFile;
              lt::test::TempHome::set("XDG_DATA_HOME", asFile.getChildFile("data").getFullPathName());
          },
          [&] {
              lt::Assistant::presetFolderOverride() = presets.folder;
              lt::test::TempHome::clear("XDG_DATA_HOME");
          },
          asFile.getFullPathName() + " is a file, not a folder.",
          asFile.getFullPathName() + " is a file, not a folder, so " + asFile.getFullPathName()
              + "/data/Vantomere/Lumentrace/Module Presets/limiter cannot be made." },
    };
    ASSERT_TRUE(moduleFolder.createDirectory());
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        k.arrange();
        panel.presetNameChosen(1, "Keep");
        EXPECT_EQ(panel.help.value, "not saved");
        EXPECT_EQ(panel.help.text, k.master);
        panel.saveModulePreset(7, "Mine");
        EXPECT_EQ(panel.help.value, "not saved");
        EXPECT_EQ(panel.help.text, k.module);
        // Undone before the comparison, since in one case the saved file is out of its place until
        // then.
        k.undo();
        EXPECT_EQ(kept.loadFileAsString(), old) << "the preset saved before is as it was";
    }
}

// A whole-master preset named with 240 characters is saved under that name:
// the temporary file beside it stays within the file-name limit. A name too
// long for any file says so.
TEST(PresetSave, LongNamesSaveOrSayTheyAreTooLong)
{
    lt::test::PanelFixture fx(PanelState::noMix);
    lt::test::TempPresetFolder presets;
    auto& panel = *fx.panel;
    // The final space is trimmed, leaving 239 characters. With the 11 of ".lumentrace" the file
    // name takes 250 bytes of the 255 allowed, so a temporary name made by adding more than five
    // would be too long.
    const juce::String name = juce::String::repeatedString("Deep ", 48); // 240 characters
    panel.presetNameChosen(1, name);
    EXPECT_EQ(panel.help.value, "saved") << panel.help.text;
    EXPECT_TRUE(presets.folder.getChildFile(name.trim() + ".lumentrace").existsAsFile());
    // Multi-byte characters: 80 of them make 240 bytes.
    const juce::String wide = juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 80);
    // The limit counts bytes, not characters: 80 characters of three bytes are 240, and the
    // extension makes 251.
    panel.presetNameChosen(1, wide);
    EXPECT_EQ(panel.help.value, "saved") << panel.help.text;
    EXPECT_TRUE(presets.folder.getChildFile(wide + ".lumentrace").existsAsFile());

    // 250 + 11 = 261 bytes, over the limit although the typed name alone would fit.
    panel.presetNameChosen(1, juce::String::repeatedString("x", 250));
    EXPECT_EQ(panel.help.value, "not saved");
    EXPECT_EQ(panel.help.text, "The name is too long for a file name (at most 255 bytes).");
    // Nothing is left behind but the two presets.
    EXPECT_EQ(presets.folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 2);
}

// What a saved preset gives back when it is loaded (no mix measured, so
// nothing is solved again): parameters, order, genre, style, recipes, target.
TEST(PresetSave, ASavedPresetLoadsBackTheWholeMaster)
{
    lt::test::PanelFixture fx(PanelState::noMix);
    lt::test::TempPresetFolder presets;
    auto& p = *fx.proc;
    ASSERT_TRUE(p.assistant.writeParamValue("eq_on", 1.0f));
    ASSERT_TRUE(p.assistant.writeParamValue("in", -2.5f));
    ASSERT_TRUE(p.assistant.writeParamValue("tgt_lufs", -11.0f));
    ASSERT_TRUE(p.assistant.writeParamValue("li_ceil", -0.5f));
    // Differs from the default order in the first seven places and leaves the last two modules
    // where they are.
    const int order[lt::kNumModules] = { 3, 1, 0, 2, 6, 5, 4, 7, 8 };
    ASSERT_TRUE(p.engine.setOrder(order));
    p.assistant.setGenreInternal(2, true, false);
    // The look sets the style and the recipes, here 2 and 0x09, which are the values expected back
    // at the end.
    p.assistant.applyLook(2);
    lt::AllP saved;
    // Read once everything is set and just before the save, so this copy is what the file has to
    // give back.
    p.readParams(saved);
    const auto settingsSaved = p.assistant.currentSettings();
    fx.panel->presetNameChosen(1, "Round trip");
    ASSERT_EQ(fx.panel->help.value, "saved");

    // Move everything away.
    ASSERT_TRUE(p.assistant.writeParamValue("eq_on", 0.0f));
    // Every value set above gets a different one, so a field the preset failed to restore would
    // keep this value and show up below.
    ASSERT_TRUE(p.assistant.writeParamValue("in", 4.0f));
    ASSERT_TRUE(p.assistant.writeParamValue("tgt_lufs", -7.0f));
    ASSERT_TRUE(p.assistant.writeParamValue("li_ceil", -1.5f));
    ASSERT_TRUE(p.engine.setOrder(lt::kDefaultOrder));
    p.assistant.setGenreInternal(5, true, false);
    p.assistant.applyLook(4);

    p.assistant.loadPreset("Round trip");
    lt::AllP loaded;
    p.readParams(loaded);
    juce::StringArray differ;
    // Pairs the two sets by parameter id and collects the ids that differ, so a failure names
    // them. The tolerance is 1e-4 for values up to 1 and grows with larger ones: a value of 1000
    // may be off by 0.1, which allows for rounding in the text of the file.
    lt::visitParams(saved, [&](const char* id, auto& field) {
        const float a = lt::fieldToFloat(field);
        lt::visitParams(loaded, [&](const char* id2, auto& field2) {
            if (std::strcmp(id, id2) == 0 && std::abs(lt::fieldToFloat(field2) - a) > 1e-4f * std::max(1.0f, std::abs(a)))
                differ.add(id);
        });
    });
    EXPECT_TRUE(differ.isEmpty()) << differ.joinIntoString(" ");
    // Loading hands the order over as a pending one, and no audio runs here to take it up, so it
    // is read in its packed form.
    EXPECT_EQ(p.engine.pendingOrder.load(), lt::Engine::packOrder(order));
    const auto s = p.assistant.currentSettings();
    EXPECT_EQ(s.genre, settingsSaved.genre);
    EXPECT_EQ(s.style, 2);
    EXPECT_EQ(s.recipes, 0x09u);
    // The target in the settings has to agree with the loaded parameter, -11, and not with the -7
    // set in between.
    EXPECT_FLOAT_EQ(s.targetLufs, saved.tgt_lufs);
    EXPECT_FALSE(p.assistant.reqSolve.load()) << "no mix: nothing solved again";
}

//==============================================================================
// The page as a user sees it, on every fixture, with nine presets and one of
// them loaded.
TEST(PresetsPage, Screenshots)
{
    for (auto state : lt::test::kPanelStates)
    {
        // Each state gets a new panel and preset folder, so nothing stored or loaded for one
        // picture appears in the next.
        lt::test::PanelFixture fx(state);
        lt::test::TempPresetFolder presets;
        for (const char* name : { "Club master", "Deep dub 2", "Deep dub 10", "Festival", "Headphones mix",
                                  "Late night", "Radio edit", "Vinyl cut (side A)", "Warm tape" })
            presets.folder.getChildFile(juce::String(name) + ".lumentrace").replaceWithText("x");
        {
            const lt::ResultsLock::ScopedLockType lock(fx.proc->assistant.resultsLock);
            fx.proc->assistant.presetName = "Festival";
        }
        fx.proc->assistant.storeSnap(0);
        // One slot with a level and one without, so both texts of a stored slot are in the picture
        // beside two empty slots.
        fx.proc->engine.snaps[0].loudness.store(-1.2f);
        fx.proc->engine.snaps[0].loudnessKnown.store(true);
        fx.proc->assistant.storeSnap(2);
        fx.panel->showPage(lt::ui::kPagePresets);
        // The page is shown through the panel here, unlike in the rig, so the panel gets two ticks
        // before the screen is painted.
        fx.tick(2);
        auto& s = fx.panel->screen;
        const auto image = lt::test::paintToImage(s);
        EXPECT_EQ(s.drawnPage, lt::ui::kPagePresets);
        EXPECT_EQ(s.userPresetNames.size(), 9);
        int rows = 0, looks = 0, recipes = 0, slots = 0;
        for (const auto& h : s.presetHits)
        {
            // A comparison adds 1 or 0. Nine presets are listed but six rows are drawn, while the
            // looks, recipes and slots are always there in full.
            rows += h.kind == lt::ui::kHitUserPreset;
            looks += h.kind == lt::ui::kHitLook;
            recipes += h.kind == lt::ui::kHitRecipe;
            slots += h.kind == lt::ui::kHitSnapshot;
        }
        EXPECT_EQ(rows, 6);
        EXPECT_EQ(looks, 8);
        EXPECT_EQ(recipes, 8);
        EXPECT_EQ(slots, 4);
        lt::test::saveScreen(image, juce::String(lt::test::fixtureName(state)) + "/presets-page");
        // The second picture is the whole panel, scaled down, with the page in its place.
        lt::test::saveScreen(lt::test::paintToImage(*fx.panel, 0.8804f),
                             juce::String(lt::test::fixtureName(state)) + "/panel-presets");
    }
}

} // namespace
