// The README's picture of the face and the figures in the paragraph under it
// are what the recipe paints today: the synthetic mix written by
// synthetic_mix, measured, mastered, verified and painted by lt_assistant with
// a fresh user's settings, as the readme_face target does. When the face
// changes, `cmake --build build --target readme_face` paints both again.
// What this run painted, and where it differs from the picture, go to
// build/screens/readme-face/.

#include "support/AudioFiles.h"
#include "support/Screens.h"
#include "support/SiblingTool.h"
#include "support/TempHome.h"

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
const char* const kRegenerate = "paint both again with `cmake --build build --target readme_face` (see README.md)";

juce::File sourceRoot()
{
    const char* data = std::getenv("LT_TEST_DATA");
    return data != nullptr ? juce::File(data).getParentDirectory().getParentDirectory() : juce::File();
}

std::map<juce::String, juce::String> reportOf(const juce::File& file)
{
    std::map<juce::String, juce::String> out;
    for (const auto& line : juce::StringArray::fromLines(file.loadFileAsString()))
        out[line.upToFirstOccurrenceOf(" ", false, false)] = line.fromFirstOccurrenceOf(" ", false, false);
    return out;
}

// The one-decimal forms a figure the report gives to three decimals can take
// on the face: one, or two where the third decimal leaves it on a tie.
juce::StringArray oneDecimal(const juce::String& value)
{
    const double v = value.getDoubleValue();
    juce::StringArray forms { juce::String(v, 1) };
    if (value.endsWith("50"))
    {
        forms.addIfNotAlreadyThere(juce::String(v - 0.001, 1));
        forms.addIfNotAlreadyThere(juce::String(v + 0.001, 1));
    }
    return forms;
}

// The README with its line breaks and runs of blanks as single blanks.
juce::String flowing(const juce::String& text)
{
    juce::String out;
    bool blank = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space && blank)
            continue;
        out += space ? juce::juce_wchar(' ') : c;
        blank = space;
    }
    return out;
}
} // namespace

TEST(ReadmeFace, PictureAndFiguresAreWhatTheRecipePaints)
{
    // The picture is painted in the fonts the project's setup installs.
    EXPECT_EQ(lt::ui::helvetica("Bold", 12.0f).getTypefaceName(), "Liberation Sans")
        << "the README's picture is painted in Liberation Sans (fonts-liberation2, installed by ./lumentrace)";
    EXPECT_EQ(lt::ui::monoFont(12.0f).getTypefaceName(), "DejaVu Sans Mono")
        << "the README's picture is painted in DejaVu Sans Mono (fonts-dejavu-core, installed by ./lumentrace)";

    const juce::File root = sourceRoot();
    const juce::File picture = root.getChildFile("docs/face.png"), readme = root.getChildFile("README.md");
    ASSERT_TRUE(picture.existsAsFile()) << picture.getFullPathName();
    ASSERT_TRUE(readme.existsAsFile()) << readme.getFullPathName();

    // The recipe of the readme_face target.
    lt::test::TempFolder tmp;
    const lt::test::TempHome home;
    const juce::File mix = tmp.file("mix.wav"), report = tmp.file("report.txt"), face = tmp.file("face.png");
    const auto written = lt::test::runSiblingTool("synthetic_mix", { mix.getFullPathName(), "90" });
    ASSERT_EQ(written.status, 0) << written.output;
    const auto run = lt::test::runSiblingTool("lt_assistant", { mix.getFullPathName(), "--report", report.getFullPathName(),
                                                                "--face", face.getFullPathName(), "--timeout", "1800" });
    ASSERT_EQ(run.status, 0) << run.output;

    // The picture, pixel for pixel: the rasteriser's rounding aside (a
    // channel 8 of 255 off), no pixel may differ.
    const juce::Image now = juce::ImageFileFormat::loadFrom(face), shown = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(now.isValid()) << face.getFullPathName();
    ASSERT_TRUE(shown.isValid()) << picture.getFullPathName();
    lt::test::saveScreen(now, "readme-face/face");
    ASSERT_EQ(now.getBounds(), shown.getBounds())
        << "docs/face.png is " << shown.getWidth() << " x " << shown.getHeight() << ", the face painted now "
        << now.getWidth() << " x " << now.getHeight() << ": " << kRegenerate;
    juce::Image diff(juce::Image::RGB, now.getWidth(), now.getHeight(), true);
    int differ = 0;
    juce::Rectangle<int> where;
    for (int y = 0; y < now.getHeight(); ++y)
        for (int x = 0; x < now.getWidth(); ++x)
        {
            const auto a = now.getPixelAt(x, y), b = shown.getPixelAt(x, y);
            const int d = std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                     std::abs(a.getBlue() - b.getBlue()) });
            diff.setPixelAt(x, y, d > 8 ? juce::Colours::white : a.withMultipliedBrightness(0.25f));
            if (d > 8)
            {
                where = differ == 0 ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
                ++differ;
            }
        }
    lt::test::saveScreen(diff, "readme-face/diff");
    EXPECT_EQ(differ, 0) << differ << " pixels of docs/face.png differ from the face the recipe paints now, within ("
                         << where.toString() << "); build/screens/readme-face/ holds the new face and the difference; "
                         << kRegenerate;

    // The figures the paragraph under the picture quotes are the run's.
    const auto r = reportOf(report);
    const juce::String text = flowing(readme.loadFileAsString());
    struct Figure
    {
        const char* key;
        const char* what;
        juce::StringArray forms;
        const char* before;
        const char* after;
    };
    const Figure figures[] = {
        { "duration_s", "the mix's length", { juce::String(std::lround(r.at("duration_s").getDoubleValue())) }, "(",
          " seconds of a four-to-the-floor kick" },
        { "integrated_lufs", "the mix's loudness", oneDecimal(r.at("integrated_lufs")), "at ",
          " LUFS) opened in the headless assistant" },
        { "genre", "the genre picked", { r.at("genre") }, "picked the genre it measures closest to (", ")" },
        { "target_lufs", "the target", oneDecimal(r.at("target_lufs")), "mastered it to that genre's level (", " LUFS)" },
        { "verified_lufs", "the verified loudness", oneDecimal(r.at("verified_lufs")),
          "verified it on the whole track (", " LUFS, true peak" },
        { "verified_true_peak_dbtp", "the verified true peak", oneDecimal(r.at("verified_true_peak_dbtp")),
          "LUFS, true peak ", " dBTP); then six seconds" },
    };
    for (const Figure& f : figures)
    {
        bool found = false;
        for (const auto& form : f.forms)
            found = found || text.contains(f.before + form + f.after);
        EXPECT_TRUE(found) << "the README does not quote " << f.what << " as the run measured it (" << f.key << " "
                           << r.at(f.key) << ": \"" << f.before << f.forms[0] << f.after << "\"); " << kRegenerate;
    }
}
