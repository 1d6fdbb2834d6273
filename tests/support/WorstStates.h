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

// Elements and attributes of an element and its children.
inline void countElements(const juce::XmlElement& e, int& elements, int& attributes)
{
    ++elements;
    attributes += e.getNumAttributes();
    for (auto* c : e.getChildIterator())
        countElements(*c, elements, attributes);
}

// The state grown with unknown children of the assistant state, each holding
// kMaxXmlAttributes attributes whose names bring the document to
// kMaxXmlAttributeNames different ones, until it holds
// kMaxXmlAttributesInAll attributes; their values of plain text share what is
// left of `bytes`. The names are "n" and a number, or, given `nameBytes`, that
// long, all of them one long prefix and a number (the framework's reader files
// every name in a sorted pool, whose look-ups then compare the whole prefix).
inline juce::MemoryBlock attributesAtTheLimit(const juce::MemoryBlock& base, std::size_t bytes,
                                              std::size_t nameBytes = 0)
{
    auto xml = stateXml(base);
    std::set<juce::String> names;
    collectAttributeNames(*xml, names);
    int elements = 0, held = 0;
    countElements(*xml, elements, held);
    const int fresh = kMaxXmlAttributeNames - static_cast<int>(names.size());
    const int toAdd = kMaxXmlAttributesInAll - held;
    const auto text = stateText(base);
    const auto nameOf = [fresh, nameBytes](int k) {
        const auto number = std::to_string(k % fresh);
        std::string name(nameBytes > number.size() + 1 ? nameBytes - number.size() : 1, 'n');
        name += number;
        return name;
    };
    std::size_t fixed = 0;
    for (int k = 0; k < toAdd; ++k)
        fixed += nameOf(k).size() + 4 + (k % kMaxXmlAttributes == 0 ? 4 : 0);
    const std::size_t used = text.size() + fixed;
    const std::string value(bytes > used ? (bytes - used) / static_cast<std::size_t>(toAdd) : 0, 'v');
    std::string children;
    children.reserve(bytes - text.size());
    for (int k = 0; k < toAdd; ++k)
    {
        if (k % kMaxXmlAttributes == 0)
            children += k == 0 ? "<X" : "/><X";
        children += ' ';
        children += nameOf(k);
        children += "=\"";
        children += value;
        children += '"';
    }
    if (toAdd > 0)
        children += "/>";
    auto grown = text;
    const auto at = grown.find("<LUMENTRACE");
    grown.insert(grown.find('>', at) + 1, children);
    return stateBlock(grown);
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
