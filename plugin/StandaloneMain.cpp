// The Standalone app's entry point. The framework draws its windows through
// X11 (under Wayland too, through XWayland); started without a display it
// would crash inside its window code, so the app first checks that a display
// opens, and without one says what it needs and exits with an error status.
// Only the Standalone app has this entry point.

#include <juce_events/juce_events.h>

#include <cstdio>
#include <dlfcn.h>

// The framework's Standalone application (its wrapper defines it).
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// Opens and closes the default X display through the same library the
// framework loads; false when the library or the display is missing.
bool displayOpens()
{
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*)(void*);
    auto* open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto* close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    bool opens = false;
    if (open != nullptr && close != nullptr)
        if (void* display = open(nullptr))
        {
            close(display);
            opens = true;
        }
    dlclose(x11);
    return opens;
}
} // namespace

extern "C" int main(int argc, char* argv[])
{
    if (!displayOpens())
    {
        std::fputs("Lumentrace needs a desktop session: no X display could be opened (DISPLAY is not set, or "
                   "nothing answers there). Start it from a graphical desktop, or load the VST3 plug-in in your "
                   "DAW.\n",
                   stderr);
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
