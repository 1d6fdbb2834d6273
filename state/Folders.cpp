#include "state/Folders.h"

#include "params/SafeXml.h"

namespace lt
{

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
