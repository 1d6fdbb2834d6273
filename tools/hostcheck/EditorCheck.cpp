// Opens the built plug-in's editor the way a DAW does, in its own native
// window on the X display the check runs under (a virtual one in CI), saves
// the whole screen as a picture, clicks the YOUR MIX line through the X server
// (xdotool) and saves the screen with its menu open, and closes the editor.

#include "tools/hostcheck/EditorCheck.h"
#include "ui/Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <iostream>

namespace
{
// A bare X server lacks properties a desktop would offer; the framework's
// requests for them fail harmlessly, so errors are noted and let pass.
int tolerateXErrors(Display*, XErrorEvent* e)
{
    std::cerr << "note: X error " << static_cast<int>(e->error_code) << " on request "
              << static_cast<int>(e->request_code) << " ignored\n";
    return 0;
}

bool expect(bool ok, const juce::String& what)
{
    if (!ok)
        std::cerr << "FAIL: " << what << "\n";
    return ok;
}

// Mean luminance of an area of an image.
double meanLuminance(const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            sum += image.getPixelAt(x, y).getPerceivedBrightness() * 255.0;
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

// Saves the whole X screen to picture with ImageMagick's import and reads it back.
juce::Image grabScreen(const juce::File& picture)
{
    picture.getParentDirectory().createDirectory();
    picture.deleteFile();
    juce::ChildProcess grab;
    if (!grab.start(juce::StringArray { "/usr/bin/import", "-window", "root", picture.getFullPathName() })
        || !grab.waitForProcessToFinish(30000) || grab.getExitCode() != 0)
        return {};
    return juce::ImageFileFormat::loadFrom(picture);
}

// Runs xdotool with the given arguments (an argument list, no shell).
bool xdotool(const juce::StringArray& args)
{
    juce::StringArray cmd { "xdotool" };
    cmd.addArray(args);
    juce::ChildProcess tool;
    return tool.start(cmd) && tool.waitForProcessToFinish(10000) && tool.getExitCode() == 0;
}

// How many pixels of an area differ between two pictures of the screen by
// more than a small amount in any channel.
int changedPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection(a.getBounds()).getIntersection(b.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen())
                    + std::abs(p.getBlue() - q.getBlue())
                > 24)
                ++n;
        }
    return n;
}

// A click on the YOUR MIX line of the open editor, as a user's mouse makes
// it through the X server, opens the mix menu: a window appears round the
// line. The screen with the menu open is saved beside the editor's picture.
bool clickYourMix(juce::Component& editor, const juce::Image& before, const juce::File& picture)
{
    const double scale = editor.getWidth() / static_cast<double>(lt::layout::kPanelW);
    const auto origin = editor.getScreenPosition();
    const auto& r = lt::layout::kMixWindow;
    const juce::Rectangle<int> line { origin.x + juce::roundToInt(r.x * scale), origin.y + juce::roundToInt(r.y * scale),
                                      juce::roundToInt(r.w * scale), juce::roundToInt(r.h * scale) };
    const auto centre = line.getCentre();
    std::cout << "clicking the YOUR MIX line at " << centre.x << ", " << centre.y << "\n";
    bool ok = expect(xdotool({ "mousemove", "--sync", juce::String(centre.x), juce::String(centre.y) }),
                     "xdotool moves the pointer");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    ok = expect(xdotool({ "click", "1" }), "xdotool clicks") && ok;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1500);

    const auto shot = grabScreen(picture);
    ok = expect(shot.isValid(), "the screen with the menu reads back") && ok;
    if (!shot.isValid() || !before.isValid())
        return false;
    // The menu opens next to the line (above it, the line sitting low on the
    // face); the line itself and the help window, which the hover rewrites,
    // are left out of the count.
    const auto around = line.expanded(0, 420).withWidth(line.getWidth() + 320).translated(-40, 0);
    const int changed = changedPixels(before, shot, around) - changedPixels(before, shot, line.expanded(4));
    std::cout << "pixels changed round the YOUR MIX line after the click: " << changed << "\n";
    ok = expect(changed > 4000, "the click opens a menu by the YOUR MIX line") && ok;

    // Dismiss the menu before the editor closes.
    xdotool({ "key", "Escape" });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    return ok;
}
} // namespace

void prepareEditorDisplay()
{
    XInitThreads();
    XSetErrorHandler(tolerateXErrors);
}

int checkEditor(const juce::String& bundle, const juce::File& picture)
{
    XSetErrorHandler(tolerateXErrors);
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* f : formats.getFormats())
        f->findAllTypesForFile(types, bundle);
    if (types.isEmpty())
        return expect(false, "the bundle holds a plug-in: " + bundle) ? 0 : 1;
    juce::String error;
    auto instance = formats.createPluginInstance(*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        return expect(false, "an instance: " + error) ? 0 : 1;

    bool ok = expect(instance->hasEditor(), "the plug-in has an editor");
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ok = expect(editor != nullptr, "the editor opens") && ok;
    if (editor != nullptr)
    {
        editor->setTopLeftPosition(40, 30);
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2500);

        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        if (display != nullptr)
            std::cout << "display user area " << display->userArea.getWidth() << " x " << display->userArea.getHeight()
                      << "\n";
        std::cout << "editor " << editor->getWidth() << " x " << editor->getHeight() << "\n";
        ok = expect(editor->getWidth() == 1127 && editor->getHeight() == 810,
                    "the editor fits a 1440 x 900 display at 1127 x 810, not " + juce::String(editor->getWidth())
                        + " x " + juce::String(editor->getHeight()))
             && ok;

        const auto shot = grabScreen(picture);
        ok = expect(shot.isValid(), "ImageMagick's import saves the screen and it reads back") && ok;
        if (shot.isValid())
        {
            // The face is drawn where the editor sits; the bare root stays black.
            const auto inside = meanLuminance(shot, { 40 + 200, 30 + 40, 700, 500 });
            const auto outside = meanLuminance(shot, { 1200, 860, 200, 30 });
            std::cout << "screen " << shot.getWidth() << " x " << shot.getHeight() << ", luminance in the editor "
                      << inside << ", beside it " << outside << "\n";
            ok = expect(shot.getWidth() == 1440 && shot.getHeight() == 900, "the screen is 1440 x 900") && ok;
            ok = expect(inside > outside + 4.0, "the editor's face shows on the screen") && ok;
            ok = clickYourMix(*editor, shot, picture.getSiblingFile("editor-mix-menu.png")) && ok;
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    instance.reset();
    if (ok)
        std::cout << "editor check passed\n";
    return ok ? 0 : 1;
}
