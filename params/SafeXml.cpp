#include "params/SafeXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lt
{
namespace
{
constexpr std::uint32_t kBinaryMagic = 0x21324356; // "VC2!" little endian

// The length of the valid UTF-8 that begins s (n when all of it is);
// `cut` is set when what follows is the start of a character the text ends
// inside.
std::size_t validUtf8(const unsigned char* s, std::size_t n, bool* cut = nullptr) noexcept
{
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned c = s[i];
        if (c == 0)
            return i;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        if (c >= 0xc2 && c <= 0xdf)
        {
            extra = 1;
            cp = c & 0x1f;
            least = 0x80;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            cp = c & 0x0f;
            least = 0x800;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            cp = c & 0x07;
            least = 0x10000;
        }
        else
        {
            return i;
        }
        if (n - i <= static_cast<std::size_t>(extra))
        {
            bool continuing = true;
            for (std::size_t k = i + 1; k < n; ++k)
                continuing = continuing && (s[k] & 0xc0) == 0x80;
            if (cut != nullptr)
                *cut = continuing;
            return i;
        }
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned d = s[i + static_cast<std::size_t>(k)];
            if ((d & 0xc0) != 0x80)
                return i;
            cp = (cp << 6) | (d & 0x3f);
        }
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return i;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return n;
}

bool isSpace(unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of an element or attribute name the reader reads (of
// those beyond ASCII, none: this program writes none).
bool isNameChar(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWith(const unsigned char* s, std::size_t n, std::size_t at, const char* word) noexcept
{
    const std::size_t len = std::strlen(word);
    return n - at >= len && std::memcmp(s + at, word, len) == 0;
}

// Bytes of the UTF-8 form of a Unicode scalar value.
int utf8Bytes(std::uint32_t cp) noexcept
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// A reference after '&' at s[at]: one of the five named ones, or a decimal or
// hexadecimal character number of a real, non-zero Unicode scalar value.
// Returns the index after the ';', or 0 when the reference is not one of these;
// `bytes` is set to the length of the character it stands for in UTF-8.
std::size_t skipReference(const unsigned char* s, std::size_t n, std::size_t at, int& bytes) noexcept
{
    bytes = 1;
    static const char* const named[] = { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" };
    for (const char* w : named)
        if (startsWith(s, n, at, w))
            return at + std::strlen(w);
    if (!startsWith(s, n, at, "&#"))
        return 0;
    std::size_t i = at + 2;
    std::uint32_t cp = 0;
    int digits = 0;
    if (i < n && (s[i] == 'x' || s[i] == 'X'))
    {
        ++i;
        while (i < n && hexValue(s[i]) >= 0 && digits < 7)
        {
            cp = cp * 16 + static_cast<std::uint32_t>(hexValue(s[i]));
            ++i;
            ++digits;
        }
    }
    else
    {
        while (i < n && isDigit(s[i]) && digits < 8)
        {
            cp = cp * 10 + static_cast<std::uint32_t>(s[i] - '0');
            ++i;
            ++digits;
        }
    }
    if (digits == 0 || i >= n || s[i] != ';')
        return 0;
    if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    bytes = utf8Bytes(cp);
    return i + 1;
}

// The different attribute names of a document, counted once each.
class NameCount
{
public:
    // False once there are more than kMaxXmlAttributeNames.
    bool add(const std::vector<std::string_view>& names)
    {
        seen.insert(names.begin(), names.end());
        return seen.size() <= static_cast<std::size_t>(kMaxXmlAttributeNames);
    }
    // False once there are more than kMaxXmlTagNames different element names.
    bool addTag(std::string_view tag)
    {
        tags.insert(tag);
        return tags.size() <= static_cast<std::size_t>(kMaxXmlTagNames);
    }

private:
    std::unordered_set<std::string_view> seen, tags;
};

// True when a name appears twice among an element's attribute names.
bool hasRepeat(std::vector<std::string_view>& names)
{
    if (names.size() <= 8)
    {
        for (std::size_t a = 0; a < names.size(); ++a)
            for (std::size_t b = a + 1; b < names.size(); ++b)
                if (names[a] == names[b])
                    return true;
        return false;
    }
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// How far a text stands whole, for restoring what a refused text holds
// before its damage: the root's opening tag, the last of the root's children
// that ended, and the opening tag of the child the damage falls in. Offsets
// count from the text's first byte.
struct Reach
{
    XmlFlaw flaw = XmlFlaw::none;
    std::size_t rootNameStart = 0, rootNameEnd = 0;
    std::size_t rootTagEnd = 0;     // 0: the root's opening tag is not whole
    bool rootEmpty = false;         // the root ends with its opening tag ("/>")
    std::size_t lastChildEnd = 0;   // 0: no child of the root ended
    std::size_t openChildStart = 0; // the child of the root still open: its
    std::size_t openChildTagEnd = 0; // opening tag (0: none, or not whole)
};

// True when a reference that skipReference refused is only cut off by the
// end of the text: nothing but the characters of one follow the '&'.
bool referenceRunsOut(const unsigned char* s, std::size_t n, std::size_t at) noexcept
{
    if (n - at > 12)
        return false;
    for (std::size_t k = at + 1; k < n; ++k)
        if (!(s[k] == '#' || s[k] == 'x' || s[k] == 'X' || hexValue(s[k]) >= 0 || (s[k] >= 'a' && s[k] <= 'z')))
            return false;
    return true;
}

// The shape the framework's reader handles: an optional leading declaration,
// then elements, attributes in quotes (each name once per element: the
// reader would keep the first and a save would write the last), text and the
// references above; no other "<?", no "<!", tags closed, nesting bounded.
// `reach` records how far the text stands whole (see Reach).
XmlCheck shapeOf(const unsigned char* s, std::size_t n, Reach& reach)
{
    std::vector<std::string_view> names;
    NameCount nameCount;
    std::uint64_t referenceWork = 0;
    int elements = 0, texts = 0;
    std::size_t textBytes = 0;
    std::size_t attributesInAll = 0;
    // A text between tags: a run holding more than blanks (the reader keeps
    // those as elements of their own).
    bool inText = false;
    const auto bad = [&reach](XmlFlaw flaw) {
        reach.flaw = flaw;
        return XmlCheck::badShape;
    };
    std::size_t i = 0;
    while (i < n && isSpace(s[i]))
        ++i;
    if (startsWith(s, n, i, "<?xml"))
    {
        std::size_t j = i + 5;
        while (j + 1 < n && !(s[j] == '?' && s[j + 1] == '>'))
        {
            if (s[j] == '<' || s[j] == '>')
                return bad(XmlFlaw::brokenTag);
            ++j;
        }
        if (j + 1 >= n)
            return bad(XmlFlaw::cutShort);
        i = j + 2;
    }

    int depth = 0;
    bool sawElement = false;
    while (i < n)
    {
        const unsigned char c = s[i];
        if (c == '&')
        {
            int bytes = 0;
            const std::size_t next = skipReference(s, n, i, bytes);
            if (next == 0)
                return bad(referenceRunsOut(s, n, i) ? XmlFlaw::cutShort : XmlFlaw::badReference);
            if (!inText && ++texts > kMaxXmlTexts)
                return XmlCheck::tooManyTexts;
            inText = true;
            textBytes += next - i;
            if (textBytes > kMaxXmlTextBytes)
                return XmlCheck::tooManyTexts;
            i = next;
            continue;
        }
        if (c != '<')
        {
            // Text is only allowed inside an element (whitespace may surround the root).
            if (depth == 0 && !isSpace(c))
                return bad(XmlFlaw::outsideRoot);
            if (!isSpace(c) && !inText)
            {
                if (++texts > kMaxXmlTexts)
                    return XmlCheck::tooManyTexts;
                inText = true;
            }
            if (inText && ++textBytes > kMaxXmlTextBytes)
                return XmlCheck::tooManyTexts;
            ++i;
            continue;
        }
        inText = false;
        // A tag.
        if (i + 1 >= n)
            return bad(XmlFlaw::cutShort);
        const unsigned char t = s[i + 1];
        if (t == '?')
            return bad(XmlFlaw::instruction);
        if (t == '!')
            return bad(XmlFlaw::markup);
        if (t == '/')
        {
            std::size_t j = i + 2;
            while (j < n && s[j] != '>')
            {
                if (s[j] == '<' || s[j] == '"' || s[j] == '\'' || s[j] == '&')
                    return bad(XmlFlaw::brokenTag);
                ++j;
            }
            if (j >= n)
                return bad(XmlFlaw::cutShort);
            if (depth == 0)
                return bad(XmlFlaw::brokenTag);
            if (--depth == 1)
            {
                reach.lastChildEnd = j + 1;
                reach.openChildStart = reach.openChildTagEnd = 0;
            }
            i = j + 1;
            continue;
        }
        if (depth == 0 && sawElement)
            return bad(XmlFlaw::outsideRoot); // a second root
        if (++elements > kMaxXmlElements)
            return XmlCheck::tooManyElements;
        if (depth == 1)
        {
            reach.openChildStart = i;
            reach.openChildTagEnd = 0;
        }
        // An opening tag: the name, then attributes, each a name, '=' and a
        // quoted value, as the reader reads them; anything else in a tag is
        // broken (the reader would stop there, or read a different document).
        std::size_t j = i + 1;
        while (j < n && isNameChar(s[j]))
            ++j;
        if (j == i + 1)
            return bad(XmlFlaw::brokenTag);
        const std::size_t nameEnd = j;
        bool closed = false, empty = false;
        names.clear();
        while (j < n)
        {
            while (j < n && isSpace(s[j]))
                ++j;
            if (j >= n)
                break;
            if (s[j] == '/')
            {
                if (j + 1 >= n)
                    break;
                if (s[j + 1] != '>')
                    return bad(XmlFlaw::brokenTag);
                closed = empty = true;
                j += 2;
                break;
            }
            if (s[j] == '>')
            {
                closed = true;
                ++j;
                break;
            }
            const std::size_t nameStart = j;
            while (j < n && isNameChar(s[j]))
                ++j;
            if (j == nameStart)
                return bad(XmlFlaw::brokenTag);
            if (j - nameStart > static_cast<std::size_t>(kMaxXmlNameBytes))
                return XmlCheck::longName;
            names.emplace_back(reinterpret_cast<const char*>(s + nameStart), j - nameStart);
            while (j < n && isSpace(s[j]))
                ++j;
            if (j < n && s[j] != '=')
                return bad(XmlFlaw::brokenTag);
            ++j;
            while (j < n && isSpace(s[j]))
                ++j;
            if (j >= n)
                break;
            const unsigned char d = s[j];
            if (d != '"' && d != '\'')
                return bad(XmlFlaw::brokenTag);
            // The reader's passes over the value read so far (see
            // kMaxXmlReferenceWork): one at each reference and one at each
            // run of plain text after a reference.
            std::uint64_t decoded = 0;
            bool afterReference = false;
            std::size_t k = j + 1;
            while (k < n && s[k] != d)
            {
                if (s[k] == '<')
                    return bad(XmlFlaw::brokenTag);
                if (s[k] == '&')
                {
                    int bytes = 0;
                    const std::size_t next = skipReference(s, n, k, bytes);
                    if (next == 0)
                        return bad(referenceRunsOut(s, n, k) ? XmlFlaw::cutShort : XmlFlaw::badReference);
                    if (decoded > kMaxXmlReferenceReach)
                        return XmlCheck::tooManyReferences;
                    referenceWork += decoded;
                    decoded += static_cast<std::uint64_t>(bytes);
                    afterReference = true;
                    k = next;
                    continue;
                }
                if (afterReference)
                {
                    referenceWork += decoded;
                    afterReference = false;
                }
                ++decoded;
                ++k;
            }
            if (k >= n)
                break;
            if (referenceWork > kMaxXmlReferenceWork)
                return XmlCheck::tooManyReferences;
            j = k + 1;
        }
        if (!closed)
            return bad(XmlFlaw::cutShort);
        if (hasRepeat(names))
            return XmlCheck::repeatedAttribute;
        if (names.size() > static_cast<std::size_t>(kMaxXmlAttributes))
            return XmlCheck::tooManyAttributes;
        attributesInAll += names.size();
        if (attributesInAll > static_cast<std::size_t>(kMaxXmlAttributesInAll))
            return XmlCheck::tooManyAttributesInAll;
        if (!nameCount.add(names))
            return XmlCheck::tooManyNames;
        if (nameEnd - (i + 1) > static_cast<std::size_t>(kMaxXmlNameBytes))
            return XmlCheck::longName;
        if (!nameCount.addTag(std::string_view(reinterpret_cast<const char*>(s + i + 1), nameEnd - (i + 1))))
            return XmlCheck::tooManyTags;
        if (!empty && depth + 1 > kMaxXmlDepth)
            return bad(XmlFlaw::tooDeep);
        if (depth == 0)
        {
            reach.rootNameStart = i + 1;
            reach.rootNameEnd = nameEnd;
            reach.rootTagEnd = j;
            reach.rootEmpty = empty;
        }
        else if (depth == 1)
        {
            if (empty)
            {
                reach.lastChildEnd = j;
                reach.openChildStart = 0;
            }
            else
            {
                reach.openChildTagEnd = j;
            }
        }
        sawElement = true;
        if (!empty)
            ++depth;
        i = j;
    }
    if (sawElement && depth == 0)
        return XmlCheck::ok;
    return bad(XmlFlaw::cutShort);
}

// Pointer and size of the text after an optional UTF-8 byte-order mark.
void skipBom(const unsigned char*& s, std::size_t& n) noexcept
{
    if (n >= 3 && s[0] == 0xef && s[1] == 0xbb && s[2] == 0xbf)
    {
        s += 3;
        n -= 3;
    }
}

std::unique_ptr<juce::XmlElement> parseChecked(const unsigned char* s, std::size_t n)
{
    // The reader needs a terminated string; String::fromUTF8 makes one from valid UTF-8.
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(s), static_cast<int>(n));
    return juce::XmlDocument(text).getDocumentElement();
}
} // namespace

XmlCheck checkXmlText(const void* text, std::size_t size) noexcept
{
    if (text == nullptr || size == 0)
        return XmlCheck::empty;
    if (size > kMaxXmlBytes)
        return XmlCheck::tooLarge;
    auto* s = static_cast<const unsigned char*>(text);
    skipBom(s, size);
    if (size == 0)
        return XmlCheck::empty;
    if (validUtf8(s, size) != size)
        return XmlCheck::badUtf8;
    try
    {
        Reach reach;
        return shapeOf(s, size, reach);
    }
    catch (...) // no memory for the attribute names
    {
        return XmlCheck::tooLarge;
    }
}

namespace
{
// The text inside a host block, or a refusal.
XmlCheck blockText(const void* data, std::size_t size, const unsigned char*& text, std::size_t& length) noexcept
{
    if (data == nullptr || size == 0)
        return XmlCheck::empty;
    auto* b = static_cast<const unsigned char*>(data);
    if (size < 9)
        return XmlCheck::badHeader;
    const std::uint32_t magic = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
                                | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    if (magic != kBinaryMagic)
        return XmlCheck::badHeader;
    const std::uint32_t stated = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8
                                 | static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
    if (stated == 0)
        return XmlCheck::empty;
    if (stated > kMaxXmlBytes)
        return XmlCheck::tooLarge;
    if (static_cast<std::size_t>(stated) > size - 8)
        return XmlCheck::badLength;
    text = b + 8;
    length = stated;
    // The writer ends the text with one NUL; tolerate its absence at the very end of the block.
    if (length > 0 && text[length - 1] == 0)
        --length;
    return XmlCheck::ok;
}
} // namespace

XmlCheck checkXmlBlock(const void* data, std::size_t size) noexcept
{
    const unsigned char* text = nullptr;
    std::size_t length = 0;
    const auto head = blockText(data, size, text, length);
    if (head != XmlCheck::ok)
        return head;
    return checkXmlText(text, length);
}

namespace
{
// Checks a text as checkXmlText does, recording in reach how far it stands
// whole; a text over the size limit is looked at as far as the limit.
XmlCheck scanText(const unsigned char* s, std::size_t n, Reach& reach)
{
    const bool tooLarge = n > kMaxXmlBytes;
    if (tooLarge)
        n = kMaxXmlBytes;
    bool cutInCharacter = false;
    const std::size_t valid = validUtf8(s, n, &cutInCharacter);
    XmlCheck verdict = XmlCheck::ok;
    try
    {
        verdict = shapeOf(s, valid, reach);
    }
    catch (...) // no memory for the attribute names
    {
        reach = {};
        return XmlCheck::tooLarge;
    }
    if (tooLarge)
    {
        reach.flaw = XmlFlaw::none;
        return XmlCheck::tooLarge;
    }
    if (valid != n)
    {
        reach.flaw = cutInCharacter ? XmlFlaw::cutShort : XmlFlaw::none;
        return XmlCheck::badUtf8;
    }
    return verdict;
}

std::unique_ptr<juce::XmlElement> parseBytes(const std::string& text)
{
    return parseXmlText(text.data(), text.size());
}
} // namespace

XmlSalvage salvageXmlBlock(const void* data, std::size_t size)
{
    XmlSalvage out;
    const unsigned char* text = nullptr;
    std::size_t length = 0;
    out.check = blockText(data, size, text, length);
    if (out.check == XmlCheck::empty || out.check == XmlCheck::badHeader)
        return out;
    const auto* b = static_cast<const unsigned char*>(data);
    out.statedBytes = static_cast<std::size_t>(b[4]) | static_cast<std::size_t>(b[5]) << 8
                      | static_cast<std::size_t>(b[6]) << 16 | static_cast<std::size_t>(b[7]) << 24;
    if (out.check != XmlCheck::ok)
    {
        // Too large, or cut: what the block holds of the text.
        text = b + 8;
        length = std::min(out.statedBytes, size - 8);
        if (length == size - 8 && length > 0 && text[length - 1] == 0)
            --length;
        out.cut = out.check == XmlCheck::badLength;
    }
    skipBom(text, length);
    Reach reach;
    const auto verdict = scanText(text, length, reach);
    if (out.check == XmlCheck::ok || (out.check == XmlCheck::badLength && verdict != XmlCheck::ok
                                      && reach.flaw != XmlFlaw::cutShort))
        out.check = verdict; // damage inside what the block holds comes first
    out.flaw = reach.flaw;
    out.cut = out.cut || reach.flaw == XmlFlaw::cutShort;
    if (out.check == XmlCheck::ok || reach.rootTagEnd == 0)
        return out;

    const auto bytes = [text](std::size_t from, std::size_t to) {
        return std::string(reinterpret_cast<const char*>(text) + from, to - from);
    };
    const auto name = bytes(reach.rootNameStart, reach.rootNameEnd);
    out.rootTag = juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
    const auto close = "</" + name + ">";
    if (reach.rootEmpty)
    {
        out.whole = parseBytes(bytes(0, reach.rootTagEnd));
        return out;
    }
    out.whole = parseBytes(bytes(0, std::max(reach.lastChildEnd, reach.rootTagEnd)) + close);
    if (reach.openChildStart > 0 && reach.openChildTagEnd > reach.openChildStart
        && text[reach.openChildTagEnd - 1] == '>')
    {
        auto doc = parseBytes(bytes(0, reach.rootTagEnd) + bytes(reach.openChildStart, reach.openChildTagEnd - 1)
                              + "/>" + close);
        if (doc != nullptr && doc->getNumChildElements() == 1)
        {
            auto* child = doc->getChildElement(0);
            doc->removeChildElement(child, false);
            out.open.reset(child);
        }
    }
    return out;
}

const char* describe(XmlCheck c) noexcept
{
    switch (c)
    {
        case XmlCheck::ok: return "ok";
        case XmlCheck::empty: return "empty";
        case XmlCheck::tooLarge: return "too large";
        case XmlCheck::badHeader: return "not a saved state";
        case XmlCheck::badLength: return "truncated";
        case XmlCheck::badUtf8: return "not valid text";
        case XmlCheck::badShape: return "damaged XML";
        case XmlCheck::repeatedAttribute: return "an attribute given twice";
        case XmlCheck::tooManyAttributes: return "an element with too many attributes";
        case XmlCheck::tooManyNames: return "too many different attribute names";
        case XmlCheck::tooManyReferences: return "too many character references";
        case XmlCheck::tooManyElements: return "too many elements";
        case XmlCheck::tooManyTexts: return "too many texts between tags";
        case XmlCheck::tooManyAttributesInAll: return "too many attributes";
        case XmlCheck::longName: return "a name too long";
        case XmlCheck::tooManyTags: return "too many different element names";
    }
    return "damaged";
}

std::unique_ptr<juce::XmlElement> parseXmlBlock(const void* data, std::size_t size, XmlCheck* why)
{
    const unsigned char* text = nullptr;
    std::size_t length = 0;
    auto check = blockText(data, size, text, length);
    if (check == XmlCheck::ok)
        check = checkXmlText(text, length);
    if (why != nullptr)
        *why = check;
    if (check != XmlCheck::ok)
        return nullptr;
    return parseChecked(text, length);
}

std::unique_ptr<juce::XmlElement> parseXmlText(const void* text, std::size_t size)
{
    if (checkXmlText(text, size) != XmlCheck::ok)
        return nullptr;
    auto* s = static_cast<const unsigned char*>(text);
    skipBom(s, size);
    return parseChecked(s, size);
}

std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return parseXmlText(utf8, std::strlen(utf8));
}

bool readRegularFile(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
#if JUCE_WINDOWS
    if (!file.existsAsFile() || static_cast<std::uint64_t>(file.getSize()) > maxBytes)
        return false;
    return file.loadFileAsData(bytes);
#else
    // Open first, without waiting (a named pipe put in the file's place would
    // block the open for ever), then judge what was opened, not the path: it
    // may have been swapped in between.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool ok = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0
        && static_cast<std::uint64_t>(info.st_size) <= maxBytes)
    {
        // One byte more than the cap shows a file that grew meanwhile.
        const auto room = static_cast<std::size_t>(info.st_size) + 1;
        bytes.setSize(room, false);
        std::size_t got = 0;
        ok = true;
        while (got < room)
        {
            const auto n = ::read(fd, static_cast<char*>(bytes.getData()) + got, room - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got > maxBytes)
            ok = false;
        bytes.setSize(ok ? got : 0);
    }
    ::close(fd);
    return ok;
#endif
}

std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file)
{
    // Only regular files: a named pipe or a device would block or never end.
    juce::MemoryBlock bytes;
    if (!readRegularFile(file, kMaxXmlBytes, bytes))
        return nullptr;
    return parseXmlText(bytes.getData(), bytes.getSize());
}

bool isRegularFile(const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info {};
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

} // namespace lt
