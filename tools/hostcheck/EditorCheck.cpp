// Opens the built plug-in's editor the way a DAW does, in its own native
// window on the X display the check runs under (a virtual one in CI), saves
// the whole screen as a picture and closes the editor again.

#include "tools/hostcheck/EditorCheck.h"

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

        picture.getParentDirectory().createDirectory();
        picture.deleteFile();
        juce::ChildProcess grab;
        const bool started = grab.start(juce::StringArray { "/usr/bin/import", "-window", "root",
                                                            picture.getFullPathName() });
        ok = expect(started && grab.waitForProcessToFinish(30000) && grab.getExitCode() == 0,
                    "ImageMagick's import saves the screen")
             && ok;
        const auto shot = juce::ImageFileFormat::loadFrom(picture);
        ok = expect(shot.isValid(), "the screen picture reads back") && ok;
        if (shot.isValid())
        {
            // The face is drawn where the editor sits; the bare root stays black.
            const auto inside = meanLuminance(shot, { 40 + 200, 30 + 40, 700, 500 });
            const auto outside = meanLuminance(shot, { 1200, 860, 200, 30 });
            std::cout << "screen " << shot.getWidth() << " x " << shot.getHeight() << ", luminance in the editor "
                      << inside << ", beside it " << outside << "\n";
            ok = expect(shot.getWidth() == 1440 && shot.getHeight() == 900, "the screen is 1440 x 900") && ok;
            ok = expect(inside > outside + 4.0, "the editor's face shows on the screen") && ok;
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    instance.reset();
    if (ok)
        std::cout << "editor check passed\n";
    return ok ? 0 : 1;
}
