#pragma once
// The largest states the XML gate lets through, made from a saved state by
// editing its text: as many attributes and different attribute names as it
// allows, and values of character references that cost the reader as much as
// it allows. For the tests and the benchmarks of restoring them.

#include "params/SafeXml.h"
#include "support/GrownStates.h"
#include "support/StateKit.h"

#include <algorithm>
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

// `&lt;` n times after `plain` bytes of plain text in one value costs the
// reader n passes over the value read so far: n * plain + n * (n - 1) / 2.
inline std::size_t referencesWithin(std::uint64_t work, std::size_t plain)
{
    std::size_t n = 0;
    const auto cost = [plain](std::uint64_t k) { return k * plain + k * (k - 1) / 2; };
    std::size_t step = std::size_t { 1 } << 30;
    for (; step > 0; step /= 2)
        if (cost(n + step) <= work)
            n += step;
    return n;
}

// The state with one note more: `plain` bytes of plain text, then as many
// references as the gate allows: their passes within its bound less `margin`
// (left for the references the state holds already), the last one within its
// reach into the value.
inline juce::MemoryBlock referencesAtTheBound(const juce::MemoryBlock& base, std::size_t plain,
                                              std::uint64_t margin = 10'000'000)
{
    const auto reach = static_cast<std::size_t>(kMaxXmlReferenceReach);
    const auto n = std::min(referencesWithin(kMaxXmlReferenceWork - margin, plain),
                            plain <= reach ? reach - plain + 1 : 0);
    const auto note = "<NOTE mod=\"-1\" text=\"" + std::string(plain, 'a') + repeatedText("&lt;", n) + "\"/>";
    return grownState(base, "<LUMENTRACE", note, stateText(base).size() + note.size());
}

} // namespace lt::test
