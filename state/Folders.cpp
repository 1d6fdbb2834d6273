#include "state/Folders.h"

#include "params/SafeXml.h"

#include <cstdlib>

namespace lt
{
namespace
{
// A folder from an environment variable, or fallback when the variable is
// unset or holds no absolute path.
juce::File folderFromEnv(const char* name, const juce::File& fallback)
{
    if (const char* v = std::getenv(name))
    {
        const juce::String path = juce::String::fromUTF8(v);
        if (juce::File::isAbsolutePath(path) && path.startsWithChar('/'))
            return juce::File(path);
    }
    return fallback;
}

juce::File home()
{
    return folderFromEnv("HOME", juce::File::getSpecialLocation(juce::File::userHomeDirectory));
}
} // namespace

juce::File masterPresetFolder()
{
#if JUCE_MAC
    return home().getChildFile("Library/Audio/Presets/Vantomere/Lumentrace");
#else
    return folderFromEnv("XDG_DATA_HOME", home().getChildFile(".local/share"))
        .getChildFile("Vantomere/Lumentrace/Presets");
#endif
}

juce::File settingsHome()
{
#if JUCE_MAC
    return home().getChildFile("Library/Application Support/Vantomere/Lumentrace");
#else
    return folderFromEnv("XDG_CONFIG_HOME", home().getChildFile(".config")).getChildFile("Vantomere/Lumentrace");
#endif
}

juce::String readSmallTextFile(const juce::File& file, juce::int64 maxBytes)
{
    if (!isRegularFile(file) || file.getSize() > maxBytes)
        return {};
    return file.loadFileAsString();
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file)
{
    return parseXmlFile(file); // regular files only, through the XML gate
}

bool writeTextReplacing(const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        out.setPosition(0);
        out.truncate();
        out.writeText(text, false, false, nullptr);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace lt
