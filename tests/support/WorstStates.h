#pragma once
// The largest states the XML gate lets through, made from a saved state by
// editing its text: as many attributes and different attribute names as it
// allows. For the tests and the benchmarks of restoring them.

#include "params/SafeXml.h"
#include "support/GrownStates.h"
#include "support/StateKit.h"

#include <functional>
#include <set>
#include <string>

namespace lt::test
{

inline std::string repeatedText(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The different attribute names of an element and its children.
inline void collectAttributeNames(const juce::XmlElement& e, std::set<juce::String>& names)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.insert(e.getAttributeName(i));
    for (auto* c : e.getChildIterator())
        collectAttributeNames(*c, names);
}

// The state with every element holding kMaxXmlAttributes attributes (the
// ones it has and unknown ones), then grown towards `bytes` with unknown
// children of the assistant state, each holding kMaxXmlAttributes, whose
// names bring the document to kMaxXmlAttributeNames different ones.
inline juce::MemoryBlock attributesAtTheLimit(const juce::MemoryBlock& base, std::size_t bytes)
{
    auto xml = stateXml(base);
    std::function<void(juce::XmlElement&)> fill = [&](juce::XmlElement& e) {
        for (int i = e.getNumAttributes(); i < kMaxXmlAttributes; ++i)
            e.setAttribute("f" + juce::String(i), 1);
        for (auto* c : e.getChildIterator())
            fill(*c);
    };
    fill(*xml);
    std::set<juce::String> names;
    collectAttributeNames(*xml, names);
    const int fresh = kMaxXmlAttributeNames - static_cast<int>(names.size());
    const auto filled = stateText(blockOf(*xml));
    // Children of new names first, then children of names already used.
    std::string children;
    int next = 0;
    while (filled.size() + children.size() < bytes)
    {
        std::string child = "<X";
        for (int i = 0; i < kMaxXmlAttributes; ++i, ++next)
            child += " n" + std::to_string(next % fresh) + "=\"1\"";
        child += "/>";
        if (filled.size() + children.size() + child.size() > bytes)
            break;
        children += child;
    }
    auto text = filled;
    const auto at = text.find("<LUMENTRACE");
    text.insert(text.find('>', at) + 1, children);
    return stateBlock(text);
}

} // namespace lt::test
