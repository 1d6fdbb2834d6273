#pragma once
// Saved host states grown with many small children, as a damaged or hostile
// project could hold them: made by a few lines of text editing, so a state of
// 16 MB takes milliseconds to build.

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace lt::test
{

// The XML text inside a host-state block.
inline std::string stateText(const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};
    juce::uint32 length = 0;
    std::memcpy(&length, static_cast<const char*>(block.getData()) + 4, 4);
    length = std::min(length, static_cast<juce::uint32>(block.getSize() - 8));
    std::string text(static_cast<const char*>(block.getData()) + 8, length);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// A host-state block around XML text, as the framework writes it.
inline juce::MemoryBlock stateBlock(const std::string& text)
{
    juce::MemoryBlock out;
    juce::MemoryOutputStream s(out, false);
    s.writeInt(0x21324356);
    s.writeInt(static_cast<int>(text.size() + 1));
    s.write(text.data(), text.size());
    s.writeByte(0);
    return out;
}

// The state with `piece` repeated inside the first element whose opening tag
// starts with `openTag` (right after that tag), until the text is about
// `bytes` long. The element must have children (no "/>" tag). Empty when it
// is not found.
inline juce::MemoryBlock grownState(const juce::MemoryBlock& base, const std::string& openTag,
                                    const std::string& piece, std::size_t bytes)
{
    const auto text = stateText(base);
    const auto at = text.find(openTag);
    if (at == std::string::npos)
        return {};
    const auto end = text.find('>', at);
    if (end == std::string::npos || text[end - 1] == '/')
        return {};
    std::string grown;
    const std::size_t room = bytes > text.size() ? bytes - text.size() : 0;
    grown.reserve(text.size() + room + piece.size());
    grown.append(text, 0, end + 1);
    for (std::size_t n = 0; n + piece.size() <= room; n += piece.size())
        grown += piece;
    grown.append(text, end + 1, std::string::npos);
    return stateBlock(grown);
}

} // namespace lt::test
