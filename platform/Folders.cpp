/*
 * Works out where data, settings and presets live, as paths only: no folder is created here.
 * appDataFolder() and settingsFolder() build on dataHome() and configHome(), which outside macOS
 * take an absolute path from the environment first and otherwise go below homeFolder(). fileIn()
 * joins a folder and a plain name without letting the name lead elsewhere.
 */
#include "platform/Folders.h"

#include <cstdlib>

namespace lt::platform
{

namespace
{
// An environment folder variable, or an invalid file when unset, empty or relative.
juce::File absoluteFromEnv(const char* name)
{
    const char* v = std::getenv(name);
    // An empty value fails here too, since its first character is the terminating NUL.
    if (v == nullptr || v[0] != '/')
        return {};
    return juce::File(juce::String::fromUTF8(v));
}
} // namespace

juce::File homeFolder()
{
    const auto home = absoluteFromEnv("HOME");
    if (home != juce::File())
        return home;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File dataHome()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support");
#else
    const auto xdg = absoluteFromEnv("XDG_DATA_HOME");
    if (xdg != juce::File())
        return xdg;
    return homeFolder().getChildFile(".local").getChildFile("share");
#endif
}

juce::File configHome()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support");
#else
    const auto xdg = absoluteFromEnv("XDG_CONFIG_HOME");
    if (xdg != juce::File())
        return xdg;
    return homeFolder().getChildFile(".config");
#endif
}

juce::File appDataFolder()
{
    return dataHome().getChildFile("Vantomere").getChildFile("Lumentrace");
}

juce::File modulePresetRoot()
{
    return appDataFolder().getChildFile("Module Presets");
}

juce::File masterPresetFolder()
{
#if JUCE_MAC
    return homeFolder().getChildFile("Library/Audio/Presets/Vantomere/Lumentrace");
#else
    return appDataFolder().getChildFile("Presets");
#endif
}

juce::File fileIn(const juce::File& folder, const juce::String& name)
{
    const auto separator = juce::File::getSeparatorChar();
    const auto path = folder.getFullPathName();
#if JUCE_WINDOWS
    const bool rooted = juce::File::isAbsolutePath(path);
#else
    const bool rooted = path.startsWithChar('/');
#endif
    // A name such as "~x" passes: once joined, the path starts with the folder's own root, so the
    // tilde is an ordinary character.
    if (!rooted || name.isEmpty() || name == "." || name == ".." || name.containsChar(separator) || name.containsChar('/'))
        return {};
    // A root folder already ends in the separator: "/" and "x" give "/x", while "/a" and "x" give
    // "/a/x".
    return juce::File(path.endsWithChar(separator) ? path + name : path + juce::String::charToString(separator) + name);
}

juce::File settingsFolder()
{
    return configHome().getChildFile("Vantomere").getChildFile("Lumentrace");
}

} // namespace lt::platform
