/*
 * Thin wrappers over the platform's file routines, which report failure by an empty string, null
 * or false.
 */
#include "state/Folders.h"

#include "params/SafeXml.h"
#include "platform/SafeWrite.h"

namespace lt
{

juce::String readSmallTextFile(const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    // A negative limit is refused before the cast, which would turn -1 into a huge unsigned size.
    if (maxBytes < 0 || !readRegularFile(file, static_cast<std::size_t>(maxBytes), bytes))
        return {};
    return juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file)
{
    return parseXmlFile(file); // regular files only, through the XML gate
}

bool writeTextReplacing(const juce::File& target, const juce::String& text)
{
    return platform::writeFileSafely(target, text).ok;
}

} // namespace lt
