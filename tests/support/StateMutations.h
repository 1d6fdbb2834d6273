#pragma once
// Damaged copies of host states and preset files, made deterministically from
// a seed: bit flips, truncation, and XML-level edits (numbers that are no
// numbers, indices out of range, declared sizes that lie, huge and empty
// lists, repeated and missing children, foreign roots). Used by the fuzzing
// program and the VST3 host check.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lt::test
{

class StateMutator
{
public:
    explicit StateMutator(unsigned seed) : rng(seed) {}

    int below(int n) { return n <= 1 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // The kinds of damage below, by number.
    static constexpr int kKinds = 12;

    // A damaged copy of a host-state block (binary wrapper around XML).
    juce::MemoryBlock mutateBlock(const juce::MemoryBlock& block, int kind)
    {
        switch (kind)
        {
        case 0: return flipBits(block);
        case 1: return truncate(block);
        case 2: return lengthField(block);
        default: break;
        }
        const auto* bytes = static_cast<const char*>(block.getData());
        if (block.getSize() < 9)
            return block;
        // The text is as long as the length field says (a host may keep more after it).
        juce::uint32 length = 0;
        std::memcpy(&length, bytes + 4, 4);
        length = std::min(length, static_cast<juce::uint32>(block.getSize() - 8));
        auto xml = juce::parseXML(juce::String::fromUTF8(bytes + 8, static_cast<int>(length)));
        if (xml == nullptr)
            return block;
        mutateXml(*xml, kind);
        return wrap(*xml);
    }

    // A damaged copy of an XML file's text.
    juce::String mutateText(const juce::String& text, int kind)
    {
        if (kind == 0 || kind == 1)
        {
            juce::MemoryBlock b(text.toRawUTF8(), text.getNumBytesAsUTF8());
            b = kind == 0 ? flipBits(b) : truncate(b);
            return juce::String::fromUTF8(static_cast<const char*>(b.getData()), static_cast<int>(b.getSize()));
        }
        auto xml = juce::parseXML(text);
        if (xml == nullptr)
            return text;
        mutateXml(*xml, kind);
        return xml->toString();
    }

    static juce::MemoryBlock wrap(const juce::XmlElement& xml)
    {
        juce::MemoryBlock out;
        {
            juce::MemoryOutputStream s(out, false);
            s.writeInt(0x21324356);
            s.writeInt(0);
            xml.writeTo(s, juce::XmlElement::TextFormat().singleLine());
            s.writeByte(0);
        }
        const auto length = static_cast<juce::uint32>(out.getSize() - 9);
        out.copyFrom(&length, 4, 4);
        return out;
    }

private:
    juce::MemoryBlock flipBits(const juce::MemoryBlock& in)
    {
        juce::MemoryBlock b(in);
        auto* d = static_cast<unsigned char*>(b.getData());
        const int flips = 1 + below(8);
        for (int i = 0; i < flips && b.getSize() > 0; ++i)
            d[below(static_cast<int>(b.getSize()))] ^= static_cast<unsigned char>(1u << below(8));
        return b;
    }

    juce::MemoryBlock truncate(const juce::MemoryBlock& in)
    {
        const int size = static_cast<int>(in.getSize());
        // Every kind of length: inside the header, at its end, inside the text, one short.
        const int lengths[] = { 0, 1, 4, 8, 9, 10, size / 2, size - 2, size - 1, below(size) };
        const int n = juce::jlimit(0, size, lengths[below(10)]);
        return juce::MemoryBlock(in.getData(), static_cast<size_t>(n));
    }

    juce::MemoryBlock lengthField(const juce::MemoryBlock& in)
    {
        juce::MemoryBlock b(in);
        if (b.getSize() < 8)
            return b;
        const juce::uint32 values[] = { 0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<juce::uint32>(b.getSize()),
                                        static_cast<juce::uint32>(b.getSize() - 10) };
        const auto v = values[below(6)];
        b.copyFrom(&v, 4, 4);
        return b;
    }

    // All elements of the tree, depth first.
    static void collect(juce::XmlElement& e, std::vector<juce::XmlElement*>& out)
    {
        out.push_back(&e);
        for (auto* c : e.getChildIterator())
            collect(*c, out);
    }

    juce::XmlElement* anyElement(juce::XmlElement& root)
    {
        std::vector<juce::XmlElement*> all;
        collect(root, all);
        return all[static_cast<size_t>(below(static_cast<int>(all.size())))];
    }

    juce::XmlElement* elementWithAttributes(juce::XmlElement& root)
    {
        std::vector<juce::XmlElement*> all, with;
        collect(root, all);
        for (auto* e : all)
            if (e->getNumAttributes() > 0)
                with.push_back(e);
        if (with.empty())
            return nullptr;
        return with[static_cast<size_t>(below(static_cast<int>(with.size())))];
    }

    void mutateXml(juce::XmlElement& root, int kind)
    {
        static const char* const noNumbers[] = { "nan", "NaN", "inf", "-inf", "1e38", "-1e38", "1e400", "", "x" };
        static const char* const indices[] = { "-1", "-2147483648", "9", "12", "99", "2147483647", "4294967296",
                                               "-0", "3.5" };
        static const char* const counts[] = { "-1", "0", "2147483648", "1099511627776", "6487", "6488", "100" };
        const int edits = 1 + below(4);
        for (int i = 0; i < edits; ++i)
        {
            switch (kind)
            {
            case 3: // a number that is no number
                if (auto* e = elementWithAttributes(root))
                    e->setAttribute(e->getAttributeName(below(e->getNumAttributes())), noNumbers[below(9)]);
                break;
            case 4: // an index out of range
                if (auto* e = elementWithAttributes(root))
                {
                    static const char* const keys[] = { "mod", "slot", "row", "kind", "severity", "id", "active",
                                                        "genre", "style", "target", "anaSens", "anaCtx", "v",
                                                        "stateVersion", "source", "key", "recipes" };
                    e->setAttribute(below(2) == 0 ? juce::String(keys[below(17)])
                                                  : e->getAttributeName(below(e->getNumAttributes())),
                                    indices[below(9)]);
                }
                break;
            case 5: // a declared size that lies
                if (auto* node = root.getChildByName("LUMENTRACE"))
                {
                    const auto text = node->getStringAttribute("analysis", "6488.AAAA");
                    node->setAttribute("analysis", juce::String(counts[below(7)]) + "."
                                                       + text.fromFirstOccurrenceOf(".", false, false));
                }
                break;
            case 6: // an empty or a huge list
                if (auto* e = elementWithAttributes(root))
                {
                    static const char* const lists[] = { "amounts", "amountsRes", "values", "region", "ltas",
                                                         "order", "ref", "params" };
                    const juce::String key = below(2) == 0 ? juce::String(lists[below(8)])
                                                           : e->getAttributeName(below(e->getNumAttributes()));
                    e->setAttribute(key, below(2) == 0 ? juce::String() : hugeList());
                }
                break;
            case 7: // a repeated child
                if (auto* e = anyElement(root); e != &root || root.getNumChildElements() > 0)
                {
                    if (auto* parent = e == &root ? &root : findParent(root, e))
                        parent->addChildElement(new juce::XmlElement(*e));
                }
                break;
            case 8: // a missing child
                if (auto* e = anyElement(root); e != &root)
                    if (auto* parent = findParent(root, e))
                        parent->removeChildElement(e, true);
                break;
            case 9: // a foreign root, or a root in other letters
            {
                static const char* const roots[] = { "params", "PARAMETERS", "LUMENTRACE", "lumentrace_preset",
                                                     "SNAP", "x" };
                root.setTagName(roots[below(6)]);
                break;
            }
            case 10: // a foreign or misplaced child
            {
                static const char* const types[] = { "SNAP", "BASIS", "SNAPS", "NOTE", "REFERENCE", "FINDING",
                                                     "SCFIX", "ISSUE", "SELFNOTE", "P", "LUMENTRACE", "PARAM" };
                anyElement(root)->createNewChildElement(types[below(12)])->setAttribute("slot", below(6) - 1);
                break;
            }
            default: // a missing attribute
                if (auto* e = elementWithAttributes(root))
                    e->removeAttribute(e->getAttributeName(below(e->getNumAttributes())));
                break;
            }
        }
    }

    static juce::XmlElement* findParent(juce::XmlElement& root, juce::XmlElement* child)
    {
        for (auto* c : root.getChildIterator())
        {
            if (c == child)
                return &root;
            if (auto* p = findParent(*c, child))
                return p;
        }
        return nullptr;
    }

    juce::String hugeList()
    {
        const int pieces = below(2) == 0 ? 100000 : 32;
        std::string s; // (appending to a juce::String looks for its end each time)
        s.reserve(static_cast<size_t>(pieces) * 4);
        for (int i = 0; i < pieces; ++i)
        {
            if (i > 0)
                s += ",";
            s += below(4) == 0 ? "nan" : "-1";
        }
        return juce::String(s);
    }

    std::mt19937 rng;
};

} // namespace lt::test
