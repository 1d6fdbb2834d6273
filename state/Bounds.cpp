#include "state/Bounds.h"

#include "params/Params.h"
#include "platform/SafeWrite.h"
#include "solver/Plan.h"
#include "state/HeardMaster.h"
#include "state/Stored.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace lt
{

namespace
{
// The written length of one character in an attribute value.
int writtenLength(juce::juce_wchar c)
{
    const auto ch = static_cast<juce::uint32>(c);
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
        || (ch != 0 && ch < 128 && std::strchr(" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int>(ch)) != nullptr))
        return 1;
    switch (ch)
    {
        case '&': return 5;  // &amp;
        case '"': return 6;  // &quot;
        case '<': return 4;  // &lt;
        case '>': return 4;  // &gt;
        default: break;
    }
    int digits = 1;
    for (auto v = ch; v >= 10; v /= 10)
        ++digits;
    return 3 + digits; // &#N;
}
} // namespace

int writtenLength(const juce::String& text)
{
    int n = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty();)
        n += writtenLength(c.getAndAdvance());
    return n;
}

juce::String TextBudget::take(const juce::String& text)
{
    lengths.push_back(writtenLength(text));
    return text;
}

int TextBudget::longestKept() const
{
    juce::int64 total = 0;
    int longest = 0;
    for (const int n : lengths)
    {
        total += n;
        longest = std::max(longest, n);
    }
    if (total <= kStoredTextBudget)
        return longest > kMaxStoredTextLength ? kMaxStoredTextLength : -1;
    // Over the budget: every text is cut to one length, the largest that
    // brings the total to nine tenths of the budget. The room left keeps
    // what was kept within the budget when it is read back with the notes a
    // restore adds, so the state restores to itself.
    auto sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    const juce::int64 goal = kStoredTextBudget / 10 * 9;
    juce::int64 below = 0;
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        const auto rest = static_cast<juce::int64>(sorted.size() - i);
        if (below + rest * sorted[i] > goal)
            return static_cast<int>(
                std::clamp<juce::int64>((goal - below) / rest, 0, kMaxStoredTextLength));
        below += sorted[i];
    }
    return -1;
}

namespace
{
using Names = std::set<juce::String>;

const Names& paramIds()
{
    static const Names ids = [] {
        Names n;
        for (const auto& row : kSpecs)
            n.insert(row.id);
        return n;
    }();
    return ids;
}

const Names& snapNames()
{
    static const Names names = [] {
        Names n { "v",     "order", "amKnown", "amMb0",   "amMb1",      "amMb2", "amClip",    "genre",
                  "style", "recipes", "useRef", "target", "headline",   "label", "slot",      "amounts",
                  "amountsRes", "hold", "planInLufs", "landing" };
        for (const char* code : kModCode)
            n.insert(juce::String("why_") + code);
        return n;
    }();
    return names;
}

const Names& findingNames()
{
    static const Names names = [] {
        Names n;
        Finding all; // with every optional property written
        all.hasWithout = true;
        const auto t = all.toTree();
        for (int i = 0; i < t.getNumProperties(); ++i)
            n.insert(t.getPropertyName(i).toString());
        return n;
    }();
    return names;
}

const Names& scFixNames()
{
    static const Names names = [] {
        Names n { "kind", "row", "auto", "title" };
        for (const auto& row : kSpecs)
            if (juce::String(row.id).startsWith("sc_"))
                n.insert(row.id);
        return n;
    }();
    return names;
}

const Names kNoteNames { "mod", "text", "loud" };
const Names kIssueNames { "id", "severity", "hz", "hzHi", "time", "title", "evidence", "fix", "skipped" };
const Names kSelfNoteNames { "key", "text" };

// Self-note keys: a finding kind times 16 plus its slot.
constexpr int kSelfNoteKeys = kNumKinds * 16;

// Properties holding free text (the rest are numbers, flags and short lists).
bool isText(const juce::String& name)
{
    static const Names texts { "text",    "title",   "why",      "did",   "unit",     "evidence", "fix",    "name",
                               "warning", "headline", "label",   "genreHow", "mixFile", "preset",  "params",
                               "heardStop" };
    return texts.count(name) != 0 || name.startsWith("why_");
}

// How the values of an element are kept: trees the reader parses into its own
// records (written back from those) keep every value; trees kept as stored
// (snapshots) keep short values only.
enum class Values
{
    parsed,
    asStored
};

// A path no file system has is cut to the longest one has, on a character
// boundary.
juce::String heldToPathLength(const juce::String& path)
{
    return lt::platform::cutToUtf8Bytes(path, kMaxStoredPathBytes);
}

// An element's attributes as properties, in their order: all of them (names
// == nullptr) or the named ones; free texts through the budget. The
// attributes are taken out of e: the framework walks its list of them from
// the start for every index, and a first one is found at once.
juce::ValueTree copied(juce::XmlElement& e, const Names* names, TextBudget& budget, Values values)
{
    juce::ValueTree t(e.getTagName());
    for (;;)
    {
        const juce::String name = e.getAttributeName(0);
        if (name.isEmpty())
            break;
        juce::String value = e.getAttributeValue(0);
        e.removeAttribute(juce::Identifier(name));
        if (names != nullptr && names->count(name) == 0)
            continue;
        if (name == "mixFile")
            value = heldToPathLength(value);
        if (isText(name))
            t.setProperty(name, budget.take(value), nullptr);
        else if (values == Values::parsed || value.length() <= kMaxStoredValueChars)
            t.setProperty(name, value, nullptr);
    }
    return t;
}

int slotOf(const juce::XmlElement& e, const char* key, int lo, int hi)
{
    if (!e.hasAttribute(key))
        return -1;
    const int v = stored::toInt(juce::var(e.getStringAttribute(key)));
    return v >= lo && v <= hi ? v : -1;
}

// The children a tree of findings keeps (an assistant node or a snapshot):
// notes, findings and issues first-come within their counts, the last
// self-note of each key and the first Sculptor fix. Others go to `rest`.
struct FindingsChildren
{
    std::vector<juce::XmlElement*> notes, findings, issues;
    std::map<int, juce::XmlElement*> selfNotes;
    juce::XmlElement* scFix = nullptr;

    // True when the child was one of these kinds (kept or not).
    bool take(juce::XmlElement& c)
    {
        if (c.hasTagName("NOTE"))
        {
            if (static_cast<int>(notes.size()) < kMaxStoredNotes)
                notes.push_back(&c);
            return true;
        }
        if (c.hasTagName("FINDING"))
        {
            if (static_cast<int>(findings.size()) < kMaxStoredFindings)
                findings.push_back(&c);
            return true;
        }
        if (c.hasTagName("ISSUE"))
        {
            if (static_cast<int>(issues.size()) < kMaxStoredIssues)
                issues.push_back(&c);
            return true;
        }
        if (c.hasTagName("SELFNOTE"))
        {
            const int key = slotOf(c, "key", 0, kSelfNoteKeys - 1);
            if (key >= 0)
                selfNotes[key] = &c;
            return true;
        }
        if (c.hasTagName("SCFIX"))
        {
            if (scFix == nullptr)
                scFix = &c;
            return true;
        }
        return false;
    }

    // The kept children, in the order the writer writes them (a snapshot
    // holds its notes first).
    void addTo(juce::ValueTree& t, TextBudget& budget, Values values) const
    {
        const auto addNotes = [&] {
            for (auto* c : notes)
                t.appendChild(copied(*c, &kNoteNames, budget, values), nullptr);
        };
        if (values == Values::asStored)
            addNotes();
        for (auto* c : findings)
            t.appendChild(copied(*c, &findingNames(), budget, values), nullptr);
        for (const auto& [key, c] : selfNotes)
            t.appendChild(copied(*c, &kSelfNoteNames, budget, values), nullptr);
        if (scFix != nullptr)
            t.appendChild(copied(*scFix, &scFixNames(), budget, values), nullptr);
        for (auto* c : issues)
            t.appendChild(copied(*c, &kIssueNames, budget, values), nullptr);
        if (values == Values::parsed)
            addNotes();
    }
};

juce::ValueTree boundedSnaps(juce::XmlElement& snaps, TextBudget& budget)
{
    auto t = copied(snaps, nullptr, budget, Values::parsed);
    std::array<juce::XmlElement*, kMaxStoredSnapshots> slots {};
    juce::XmlElement* basis = nullptr;
    for (auto* c : snaps.getChildIterator())
    {
        if (c->hasTagName("SNAP"))
        {
            const int slot = slotOf(*c, "slot", 0, kMaxStoredSnapshots - 1);
            if (slot >= 0)
                slots[static_cast<size_t>(slot)] = c;
        }
        else if (c->hasTagName("BASIS"))
        {
            basis = c;
        }
    }
    for (auto* c : slots)
        if (c != nullptr)
            t.appendChild(boundedSnap(*c, budget), nullptr);
    if (basis != nullptr)
        t.appendChild(copied(*basis, nullptr, budget, Values::parsed), nullptr);
    return t;
}

juce::ValueTree boundedAssistant(juce::XmlElement& node, TextBudget& budget)
{
    auto t = copied(node, nullptr, budget, Values::parsed);
    std::vector<juce::XmlElement*> references;
    FindingsChildren kept;
    juce::XmlElement* snaps = nullptr;
    juce::XmlElement* verified = nullptr;
    std::size_t referenceCount = 0;
    for (auto* c : node.getChildIterator())
    {
        if (kept.take(*c))
            continue;
        if (c->hasTagName("REFERENCE"))
        {
            // The last eight, in file order: a ring of the latest.
            if (references.size() < kMaxStoredReferences)
                references.push_back(c);
            else
                references[referenceCount % kMaxStoredReferences] = c;
            ++referenceCount;
        }
        else if (c->hasTagName("SNAPS") && snaps == nullptr)
        {
            snaps = c;
        }
        else if (c->hasTagName("VERIFIED") && verified == nullptr)
        {
            verified = c;
        }
    }
    if (referenceCount > kMaxStoredReferences)
        std::rotate(references.begin(), references.begin() + static_cast<long>(referenceCount % kMaxStoredReferences),
                    references.end());
    for (auto* c : references)
        t.appendChild(copied(*c, nullptr, budget, Values::parsed), nullptr);
    kept.addTo(t, budget, Values::parsed);
    if (verified != nullptr)
    {
        static const Names names = []
        {
            Names n;
            for (const auto& name : lt::verifiedTreeNames())
                n.insert(name);
            return n;
        }();
        t.appendChild(copied(*verified, &names, budget, Values::parsed), nullptr);
    }
    if (snaps != nullptr)
        t.appendChild(boundedSnaps(*snaps, budget), nullptr);
    return t;
}
} // namespace

juce::ValueTree boundedSnap(juce::XmlElement& snap, TextBudget& budget)
{
    auto t = copied(snap, &snapNames(), budget, Values::asStored);
    juce::XmlElement* values = nullptr;
    FindingsChildren kept;
    for (auto* c : snap.getChildIterator())
    {
        if (kept.take(*c))
            continue;
        if (c->hasTagName("P") && values == nullptr)
            values = c;
    }
    if (values != nullptr)
        t.appendChild(copied(*values, &paramIds(), budget, Values::asStored), nullptr);
    kept.addTo(t, budget, Values::asStored);
    return t;
}

namespace
{
// How many characters of text begin it within `longest` of written length.
int charsWithin(const juce::String& text, int longest)
{
    int written = 0, chars = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++chars)
    {
        written += writtenLength(c.getAndAdvance());
        if (written > longest)
            break;
    }
    return chars;
}
} // namespace

void cutTexts(juce::ValueTree& t, int longest)
{
    for (int i = 0; i < t.getNumProperties(); ++i)
    {
        const auto name = t.getPropertyName(i);
        if (!isText(name.toString()))
            continue;
        const auto v = t.getProperty(name).toString();
        if (writtenLength(v) > longest)
            t.setProperty(name, v.substring(0, charsWithin(v, longest)), nullptr);
    }
    for (auto c : t)
        cutTexts(c, longest);
}

juce::ValueTree boundedHostState(juce::XmlElement& root, const juce::Identifier& paramsType)
{
    TextBudget budget;
    juce::ValueTree params(paramsType);
    std::set<juce::String> seen;
    juce::XmlElement* assistant = nullptr;
    static const Names kParamNames { "id", "value" };
    for (auto* c : root.getChildIterator())
    {
        if (c->hasTagName("PARAM"))
        {
            const auto id = c->getStringAttribute("id");
            if (paramIds().count(id) == 0 || !seen.insert(id).second)
                continue;
            params.appendChild(copied(*c, &kParamNames, budget, Values::parsed), nullptr);
        }
        else if (c->hasTagName("LUMENTRACE") && assistant == nullptr)
        {
            assistant = c;
        }
    }
    if (assistant != nullptr)
        params.appendChild(boundedAssistant(*assistant, budget), nullptr);
    if (const int longest = budget.longestKept(); longest >= 0)
        cutTexts(params, longest);
    return params;
}

} // namespace lt
