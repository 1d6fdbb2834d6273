// The look kit: the compiled-in pictures measured from their pixels, the font
// choice with its Linux fallbacks, and the drawing helpers.

#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "ui/Layout.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using lt::test::meanAlpha;
using lt::test::meanLuminance;
namespace layout = lt::layout;

// The stem does double duty: lt::ui::asset takes it as it is, and the generator test adds ".png"
// to get the file name on disk.
struct PictureSize
{
    juce::String stem;
    int w, h;
};

// Pixel sizes: twice the drawn size.
const PictureSize kPictures[] = {
    { "face", 2560, 1840 },     { "screen_glass", 1808, 952 }, { "readout_glass", 2440, 170 },
    { "meter_glass", 256, 208 }, { "knobM", 128, 7808 },       { "knobS", 100, 6100 },
    { "lamp_on", 70, 70 },      { "lamp_off", 70, 70 },
};

// A family stands for two or three pictures of one size: allPictures() joins the name to "_up" and
// "_down", and to "_lit" as well when hasLit is set.
struct FamilySize
{
    const char* family;
    int w, h;
    bool hasLit;
};

// Twelve families, of which trimkey alone has no lit picture, give 12 * 2 + 11 = 35 key pictures.
const FamilySize kFamilies[] = {
    { "abkey", 244, 76, true },    { "bandkey", 136, 80, true },  { "bigkey", 232, 116, true },
    { "cmpkey", 240, 116, true },  { "holdkey", 132, 76, true },  { "modkey", 92, 68, true },
    { "monkey", 148, 80, true },   { "refkey", 232, 84, true },   { "snapkey", 84, 76, true },
    { "storekey", 124, 76, true }, { "trimkey", 244, 76, false }, { "widekey", 196, 80, true },
};

// Builds the full list that the size test and the generator test both walk, so a picture added to
// either table is covered by both. The key sizes are repeated for each state because the states of
// a family must match in size.
std::vector<PictureSize> allPictures()
{
    std::vector<PictureSize> all(std::begin(kPictures), std::end(kPictures));
    for (const auto& f : kFamilies)
    {
        for (const char* state : { "_up", "_down", "_lit" })
        {
            // Listing a lit picture for such a family would make the validity check in the size
            // test fail.
            if (juce::String(state) == "_lit" && ! f.hasLit)
                continue;
            all.push_back({ juce::String(f.family) + state, f.w, f.h });
        }
    }
    return all;
}

class Look : public ::testing::Test
{
protected:
    void SetUp() override { lt::test::ensureJuce(); }
};

TEST_F(Look, AllPicturesExistWithTheirSizes)
{
    const auto all = allPictures();
    // 8 single pictures plus 35 key pictures. The fixed number makes a row dropped from a table
    // show up, which the loop below could not notice.
    ASSERT_EQ(all.size(), 43u);
    for (const auto& p : all)
    {
        SCOPED_TRACE(p.stem);
        const auto img = lt::ui::asset(p.stem);
        ASSERT_TRUE(img.isValid());
        EXPECT_EQ(img.getWidth(), p.w);
        EXPECT_EQ(img.getHeight(), p.h);
        // kept for review, as generated
        lt::test::saveScreen(img, "pictures/" + p.stem);
    }
    // Unknown names, a missing state and an empty stem must all come back as an invalid image, so
    // a caller can test isValid() before drawing.
    EXPECT_FALSE(lt::ui::asset("trimkey_lit").isValid());
    EXPECT_FALSE(lt::ui::hasAsset("trimkey_lit"));
    EXPECT_FALSE(lt::ui::asset("nosuchpicture").isValid());
    EXPECT_FALSE(lt::ui::asset("").isValid());

    const auto a = lt::ui::asset("face");
    const auto b = lt::ui::asset("face");
    // This compares the identity of the pixel storage, not the colours. Both images are still held
    // here, so equal values mean they share one block.
    EXPECT_EQ(a.getPixelData(), b.getPixelData()); // one shared picture, not decoded twice
}

// Runs the generator twice into separate folders and compares the files byte by byte, first with
// each other and then with the build's own set. Anything that varies between runs, such as a time
// stamp or unseeded noise, would break the first comparison.
TEST_F(Look, TheGeneratorWritesTheSameBytesEveryTime)
{
    // The temporary file lends its unique name to the two sibling folders, so they do not collide
    // with those of another run.
    const juce::File tmp = juce::File::createTempFile("pictures");
    const juce::File one = tmp.getSiblingFile(tmp.getFileNameWithoutExtension() + "_1");
    const juce::File two = tmp.getSiblingFile(tmp.getFileNameWithoutExtension() + "_2");
    for (const auto& dir : { one, two })
    {
        juce::ChildProcess run;
        ASSERT_TRUE(run.start(juce::StringArray { LT_MAKE_PICTURES, dir.getFullPathName() }));
        // This blocks until the generator has finished and drains its output. Without it the exit
        // code could be asked for while the process is still running.
        run.readAllProcessOutput();
        ASSERT_EQ(run.getExitCode(), 0u);
    }
    for (const auto& p : allPictures())
    {
        SCOPED_TRACE(p.stem);
        juce::MemoryBlock first, second, built;
        // Each load is asserted, because two files that both failed to load would leave two empty
        // blocks that compare equal.
        ASSERT_TRUE(one.getChildFile(p.stem + ".png").loadFileAsData(first));
        ASSERT_TRUE(two.getChildFile(p.stem + ".png").loadFileAsData(second));
        EXPECT_TRUE(first == second);
        // and the same bytes as the pictures compiled into this build
        ASSERT_TRUE(juce::File(LT_PICTURE_DIR).getChildFile(p.stem + ".png").loadFileAsData(built));
        EXPECT_TRUE(first == built);
    }
    one.deleteRecursively();
    two.deleteRecursively();
    tmp.deleteFile();
}

// The pointer's direction measured from the picture: the centroid of its warm
// colour about the frame's centre.
TEST_F(Look, KnobFramesPointWhereTheirNumberSays)
{
    for (const char* stem : { "knobM", "knobS" })
    {
        SCOPED_TRACE(stem);
        const auto strip = lt::ui::asset(stem);
        ASSERT_TRUE(strip.isValid());
        const int a = strip.getWidth();
        // A strip holds 61 square frames stacked downwards, so 128 pixels wide means 7808 high and
        // 100 wide means 6100. Frame k starts at row k * a.
        ASSERT_EQ(strip.getHeight(), 61 * a);
        const juce::Image::BitmapData bd(strip, juce::Image::BitmapData::readOnly);
        for (int k = 0; k < 61; ++k)
        {
            SCOPED_TRACE(k);
            double sx = 0, sy = 0, n = 0;
            for (int y = 0; y < a; ++y)
                for (int x = 0; x < a; ++x)
                {
                    const auto c = bd.getPixelColour(x, k * a + y);
                    // The alpha limit drops soft edges, and the gap between red and blue keeps
                    // warm pixels while rejecting greys and whites, whose channels are nearly
                    // equal.
                    if (c.getAlpha() > 200 && c.getRed() > 170 && c.getRed() - c.getBlue() > 70)
                    {
                        // The half pixel measures from pixel centres. With a = 128 the columns 63
                        // and 64 give -0.5 and +0.5, so a pointer straight up has no sideways
                        // bias.
                        sx += x + 0.5 - a * 0.5;
                        sy += y + 0.5 - a * 0.5;
                        n += 1;
                    }
                }
            // Guards the division below and rejects a frame where a few stray pixels would pass
            // for a pointer.
            ASSERT_GT(n, 20.0);
            // Image rows grow downwards, so y is negated, and x goes first to make 0 degrees point
            // up with clockwise positive. A centroid directly to the right of the centre gives 90.
            const double measured = std::atan2(sx / n, -sy / n) * 180.0 / juce::MathConstants<double>::pi;
            // Frame 0 points to -150 degrees, frame 30 straight up and frame 60 to +150. The
            // tolerance is under half of the 5 degree step, so a strip shifted by one frame fails.
            EXPECT_NEAR(measured, -150.0 + 5.0 * k, 1.5);
            // transparent corners
            for (const auto& corner : { juce::Point<int> { 0, 0 }, { a - 1, 0 }, { 0, a - 1 }, { a - 1, a - 1 } })
                for (int d = 0; d < 4; ++d)
                {
                    // The four probes walk diagonally inwards from each corner. From the top right
                    // corner of a 128 pixel frame they run from (127, 0) to (124, 3).
                    const int x = corner.x == 0 ? corner.x + d : corner.x - d;
                    const int y = corner.y == 0 ? corner.y + d : corner.y - d;
                    EXPECT_EQ(bd.getPixelColour(x, k * a + y).getAlpha(), 0);
                }
        }
    }
}

// Thresholds: text without a background of its own needs glass darker than
// 30 of 255 (the LCD ink is about 220); the meter scales print in dark ink on
// faces lighter than 190; glass over text stays under 12 % mean coverage.
constexpr float kDarkWindow = 30.0f;
constexpr float kLightFace = 190.0f;
constexpr float kGlassAlpha = 0.12f;

// Layout rectangles are in drawn units and the face picture has twice that resolution, so { 10,
// 20, 30, 40 } becomes { 20, 40, 60, 80 }. Position and size must both be doubled, or the
// measurement lands on another part of the plate.
juce::Rectangle<int> onFace(const layout::Rect& r)
{
    return { r.x * 2, r.y * 2, r.w * 2, r.h * 2 };
}

TEST_F(Look, TheFaceHasDarkWindowsAndLightMeterFaces)
{
    const auto face = lt::ui::asset("face");
    ASSERT_TRUE(face.isValid());
    std::vector<std::pair<juce::String, layout::Rect>> windows = { { "help", layout::kHelp },
                                                                    { "mix", layout::kMixWindow },
                                                                    { "compare", layout::kCompareText } };
    for (const auto& c : layout::kChoices)
        windows.push_back({ c.id, c.bounds });
    for (int i = 0; i < layout::kScribbleCount; ++i)
        windows.push_back({ "scribble " + juce::String(i), layout::scribble(i) });
    for (int i = 0; i < layout::kChainRows; ++i)
        windows.push_back({ "chain " + juce::String(i), layout::chainStrip(i) });
    // Three fixed windows, eight choices, eight scribble strips and nine chain rows. If a layout
    // table changes length this stops the test, so the new window gets considered.
    ASSERT_EQ(windows.size(), 3u + 8u + 8u + 9u);
    for (const auto& [name, r] : windows)
    {
        SCOPED_TRACE(name);
        EXPECT_LT(meanLuminance(face, onFace(r)), kDarkWindow);
    }
    for (const auto& m : { layout::kGrMeter, layout::kLuMeter })
        EXPECT_GT(meanLuminance(face, onFace(m)), kLightFace);
    // the plate itself is dark metal, lighter than the windows
    const float plate = meanLuminance(face, { 0, 0, 2560, 40 });
    // The sample is the top 40 rows across the whole picture. Its mean must lie between 30 and 90,
    // which separates the plate from both the windows and the meter faces.
    EXPECT_GT(plate, kDarkWindow);
    EXPECT_LT(plate, 90.0f);
}

TEST_F(Look, KeysLampsAndGlassReadAsTheyShould)
{
    for (const auto& f : kFamilies)
    {
        SCOPED_TRACE(f.family);
        const juce::String fam(f.family);
        const auto up = lt::ui::asset(fam + "_up");
        const auto down = lt::ui::asset(fam + "_down");
        ASSERT_TRUE(up.isValid() && down.isValid());
        double diff = 0;
        for (int y = 0; y < up.getHeight(); ++y)
            for (int x = 0; x < up.getWidth(); ++x)
            {
                const auto a = up.getPixelAt(x, y), b = down.getPixelAt(x, y);
                // Brightness and alpha each run from 0 to 1, so a pixel adds at most 2. Counting
                // alpha as well catches a pressed key whose outline moves while its colours stay
                // alike.
                diff += std::abs(a.getBrightness() - b.getBrightness()) + std::abs(a.getFloatAlpha() - b.getFloatAlpha());
            }
        EXPECT_GT(diff / (up.getWidth() * up.getHeight()), 0.01); // the down picture looks different
        // Measures the middle third in each direction, 81 x 25 pixels for the 244 x 76 abkey, so
        // that edges and transparent margins do not pull the mean down.
        const auto cap = up.getBounds().withSizeKeepingCentre(up.getWidth() / 3, up.getHeight() / 3);
        if (f.hasLit)
        {
            const auto lit = lt::ui::asset(fam + "_lit");
            ASSERT_TRUE(lit.isValid());
            EXPECT_GT(meanLuminance(lit, cap), meanLuminance(up, cap) + 10.0f);
            EXPECT_GT(meanLuminance(up, cap), 150.0f); // a light cap for a dark label
        }
        else
        {
            EXPECT_LT(meanLuminance(up, cap), 90.0f); // the dark cap for a cream label
        }
    }
    EXPECT_GT(meanLuminance(lt::ui::asset("lamp_on")), meanLuminance(lt::ui::asset("lamp_off")) + 40.0f);
    for (const char* glass : { "screen_glass", "readout_glass", "meter_glass" })
    {
        SCOPED_TRACE(glass);
        EXPECT_LT(meanAlpha(lt::ui::asset(glass)), kGlassAlpha);
    }
}

// ------------------------------------------------------------ fonts
const juce::StringArray kMac { "Helvetica Neue", "Arial", "Menlo", "Consolas", "Courier" };
// Has neither Helvetica Neue nor Menlo, but does have both Liberation Sans and DejaVu Sans, so the
// cases below show that Liberation Sans is preferred.
const juce::StringArray kDebian { "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Mono",
                                  "Liberation Sans", "Liberation Serif" };
// Without Liberation Sans the choice drops to DejaVu Sans, whose regular style is called "Book".
const juce::StringArray kBare { "DejaVu Sans", "DejaVu Sans Mono" };
const juce::StringArray kNothing {};

// The pick functions take the family list as an argument, so these cases give the same answer
// whatever fonts the test machine has.
TEST_F(Look, FontChoiceFollowsTheFamilyListAndTheFlag)
{
    struct Case
    {
        const char* name;
        const juce::StringArray* list;
        bool forced;
        const char* style;
        const char* family;
        const char* resolvedStyle;
        float height10; // what a 10-pixel request becomes
    };
    // Helvetica Neue keeps the requested style and height. The other families map the style to
    // their own bold or regular name and shrink by 0.934, so a 10 pixel request becomes 9.34. With
    // an empty list a family name is still returned.
    const Case cases[] = {
        { "neue passes style through", &kMac, false, "Condensed Black", "Helvetica Neue", "Condensed Black", 10.0f },
        { "neue null style", &kMac, false, nullptr, "Helvetica Neue", "", 10.0f },
        { "neue medium", &kMac, false, "Medium", "Helvetica Neue", "Medium", 10.0f },
        { "flag forces the fallback", &kMac, true, "Condensed Black", "Arial", "Bold", 9.34f },
        { "debian black is bold", &kDebian, false, "Condensed Black", "Liberation Sans", "Bold", 9.34f },
        { "debian medium is regular", &kDebian, false, "Medium", "Liberation Sans", "Regular", 9.34f },
        { "debian null is regular", &kDebian, false, nullptr, "Liberation Sans", "Regular", 9.34f },
        { "debian bold", &kDebian, false, "bold", "Liberation Sans", "Bold", 9.34f },
        { "dejavu only", &kBare, false, "Medium", "DejaVu Sans", "Book", 9.34f },
        { "dejavu bold", &kBare, false, "Bold", "DejaVu Sans", "Bold", 9.34f },
        { "nothing installed", &kNothing, false, "Bold", "Arial", "Bold", 9.34f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto pick = lt::ui::pickProportional(*c.list, c.forced, c.style);
        EXPECT_EQ(pick.family, juce::String(c.family));
        EXPECT_EQ(pick.style, juce::String(c.resolvedStyle));
        EXPECT_NEAR(10.0f * pick.heightScale, c.height10, 1e-5f);
    }

    struct MonoCase
    {
        const juce::StringArray* list;
        bool forced;
        const char* family;
    };
    // The flag skips Menlo even where it is listed, which leads to Consolas on the first list. The
    // second list has neither, so the flag changes nothing there.
    const MonoCase monos[] = {
        { &kMac, false, "Menlo" },
        { &kMac, true, "Consolas" },
        { &kDebian, false, "DejaVu Sans Mono" },
        { &kDebian, true, "DejaVu Sans Mono" },
        { &kNothing, false, "Consolas" },
    };
    for (const auto& m : monos)
    {
        const auto pick = lt::ui::pickMono(*m.list, m.forced);
        EXPECT_EQ(pick.family, juce::String(m.family));
        EXPECT_EQ(pick.heightScale, 1.0f);
    }
    EXPECT_EQ(lt::ui::pickMono(juce::StringArray { "Liberation Mono" }, false).style, "Regular");

    // The flag's text is not read as a number or a yes/no word: "0" forces the fallback just as
    // "yes" does, while an empty or null value leaves it off.
    EXPECT_TRUE(lt::ui::fallbackForced("0"));
    EXPECT_TRUE(lt::ui::fallbackForced("yes"));
    EXPECT_FALSE(lt::ui::fallbackForced(""));
    EXPECT_FALSE(lt::ui::fallbackForced(nullptr));
}

float inkWidth(const juce::Font& font, const juce::String& text)
{
    return lt::ui::textWidth(font, text);
}

TEST_F(Look, FontsOnThisMachineKeepBoldAndFixedWidth)
{
    const auto bold = lt::ui::helvetica("Bold", 20.0f);
    const auto plain = lt::ui::helvetica(nullptr, 20.0f);
    ASSERT_NE(bold.getTypefacePtr(), nullptr);
    EXPECT_TRUE(bold.getTypefacePtr()->getName().isNotEmpty());
    // If the bold request quietly resolved to the regular face, both widths would be equal. The
    // one pixel margin keeps rounding from passing as a difference.
    EXPECT_GT(inkWidth(bold, "iii"), inkWidth(plain, "iii") + 1.0f);
    const auto mono = lt::ui::monoFont(20.0f);
    EXPECT_GT(inkWidth(mono, "iii"), 10.0f);
    // Equal advances for the narrowest and widest letters show that a truly fixed-width face was
    // found, not a proportional substitute.
    EXPECT_FLOAT_EQ(mono.getStringWidthFloat("iii"), mono.getStringWidthFloat("MMM"));
}

// ------------------------------------------------------------ drawing helpers
TEST_F(Look, TextWidthAndTrackedTextKeepTheirPromises)
{
    const auto font = lt::ui::helvetica("Medium", 12.0f);
    EXPECT_EQ(lt::ui::textWidth(font, ""), 0.0f);
    // Trailing spaces must count towards the width, so text laid out by this measure keeps its
    // padding.
    EXPECT_GT(lt::ui::textWidth(font, "LEVEL  "), lt::ui::textWidth(font, "LEVEL") + 2.0f);

    juce::Image img(juce::Image::ARGB, 200, 40, true);
    juce::Graphics g(img);
    const auto before = lt::ui::helvetica("Bold", 9.4f);
    g.setFont(before);
    g.setColour(juce::Colours::white);
    lt::ui::drawTracked(g, "TRACKED", { 0, 0, 200, 40 }, juce::Justification::centred, 0.3f);
    // drawTracked has to hand the context back with the caller's font, since code that draws more
    // text afterwards relies on it.
    EXPECT_TRUE(g.getCurrentFont() == before);
    EXPECT_GT(meanAlpha(img), 0.0f);
}

TEST_F(Look, SpritesDrawAtHalfSizeCentredOnThePoint)
{
    // Returns how many pixels have any alpha at all and sets box to the smallest rectangle around
    // them. The box is reset on each call, so one variable can serve several images in turn.
    const auto countCovered = [](const juce::Image& img, juce::Rectangle<int>& box)
    {
        int n = 0;
        box = {};
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt(x, y).getAlpha() > 0)
                {
                    ++n;
                    box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({ x, y, 1, 1 });
                }
        return n;
    };
    // An opaque stand-in of the lamp's 70 x 70 pixels covers exactly 35 x 35.
    juce::Image solid(juce::Image::ARGB, 70, 70, true);
    solid.clear(solid.getBounds(), juce::Colours::orange);
    juce::Image canvas(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(canvas);
        // Half of 70 is 35, and 50.5 - 17.5 = 33, so the sprite's edges fall on whole pixels from
        // 33 up to 68. A centre of 50 would start at 32.5 and spread partial coverage into a 36th
        // column and row.
        lt::ui::drawSprite(g, solid, { 50.5f, 50.5f }, 1.0f);
    }
    juce::Rectangle<int> box;
    EXPECT_EQ(countCovered(canvas, box), 35 * 35);
    EXPECT_EQ(box, juce::Rectangle<int>(33, 33, 35, 35));

    // The lamp itself stays inside those pixels, and draws nothing at alpha 0.
    const auto lamp = lt::ui::asset("lamp_on");
    ASSERT_TRUE(lamp.isValid());
    juce::Image lit(juce::Image::ARGB, 100, 100, true), none(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(lit);
        lt::ui::drawSprite(g, lamp, { 50.5f, 50.5f }, 1.0f);
        juce::Graphics g0(none);
        lt::ui::drawSprite(g0, lamp, { 50.5f, 50.5f }, 0.0f);
    }
    // This call also fills box for the containment check on the next line, so the two must stay in
    // this order.
    EXPECT_GT(countCovered(lit, box), 0);
    EXPECT_TRUE(juce::Rectangle<int>(33, 33, 35, 35).contains(box));
    EXPECT_EQ(countCovered(none, box), 0);
}

} // namespace
