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

bool validUtf8(const unsigned char* s, std::size_t n) noexcept
{
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned c = s[i];
        if (c == 0)
            return false;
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
            return false;
        }
        if (n - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned d = s[i + static_cast<std::size_t>(k)];
            if ((d & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool isSpace(unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

private:
    std::unordered_set<std::string_view> seen;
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

// The shape the framework's reader handles: an optional leading declaration,
// then elements, attributes in quotes (each name once per element: the
// reader would keep the first and a save would write the last), text and the
// references above; no other "<?", no "<!", tags closed, nesting bounded.
XmlCheck shapeOf(const unsigned char* s, std::size_t n)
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
    const auto bad = XmlCheck::badShape;
    std::size_t i = 0;
    while (i < n && isSpace(s[i]))
        ++i;
    if (startsWith(s, n, i, "<?xml"))
    {
        std::size_t j = i + 5;
        while (j + 1 < n && !(s[j] == '?' && s[j + 1] == '>'))
        {
            if (s[j] == '<' || s[j] == '>')
                return bad;
            ++j;
        }
        if (j + 1 >= n)
            return bad;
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
                return bad;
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
                return bad;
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
            return bad;
        const unsigned char t = s[i + 1];
        if (t == '?' || t == '!')
            return bad;
        if (t == '/')
        {
            std::size_t j = i + 2;
            while (j < n && s[j] != '>')
            {
                if (s[j] == '<' || s[j] == '"' || s[j] == '\'' || s[j] == '&')
                    return bad;
                ++j;
            }
            if (j >= n || depth == 0)
                return bad;
            --depth;
            i = j + 1;
            continue;
        }
        if (depth == 0 && sawElement)
            return bad; // a second root
        if (++elements > kMaxXmlElements)
            return XmlCheck::tooManyElements;
        // An opening tag: the name, then attributes with quoted values.
        std::size_t j = i + 1;
        if (isSpace(s[j]) || s[j] == '>' || s[j] == '/' || s[j] == '=' || s[j] == '"' || s[j] == '\'')
            return bad;
        bool closed = false, empty = false;
        names.clear();
        std::size_t tokenStart = 0, tokenEnd = 0;
        bool inToken = false, haveToken = false;
        while (j < n)
        {
            const unsigned char d = s[j];
            if (d == '"' || d == '\'')
            {
                inToken = haveToken = false;
                // The reader's passes over the value read so far (see
                // kMaxXmlReferenceWork): one at each reference and one at
                // each run of plain text after a reference.
                std::uint64_t decoded = 0;
                bool afterReference = false;
                std::size_t k = j + 1;
                while (k < n && s[k] != d)
                {
                    if (s[k] == '<')
                        return bad;
                    if (s[k] == '&')
                    {
                        int bytes = 0;
                        const std::size_t next = skipReference(s, n, k, bytes);
                        if (next == 0)
                            return bad;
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
                    return bad;
                if (referenceWork > kMaxXmlReferenceWork)
                    return XmlCheck::tooManyReferences;
                j = k + 1;
                continue;
            }
            if (d == '<' || d == '&')
                return bad;
            if (d == '=')
            {
                // The last word before '=' names an attribute.
                if (haveToken)
                    names.emplace_back(reinterpret_cast<const char*>(s + tokenStart), tokenEnd - tokenStart);
                inToken = haveToken = false;
                ++j;
                continue;
            }
            if (isSpace(d))
            {
                inToken = false;
                ++j;
                continue;
            }
            if (d == '/' && j + 1 < n && s[j + 1] == '>')
            {
                closed = empty = true;
                j += 2;
                break;
            }
            if (d == '>')
            {
                closed = true;
                ++j;
                break;
            }
            if (!inToken)
            {
                tokenStart = j;
                inToken = haveToken = true;
            }
            tokenEnd = j + 1;
            ++j;
        }
        if (!closed)
            return bad;
        if (hasRepeat(names))
            return XmlCheck::repeatedAttribute;
        if (names.size() > static_cast<std::size_t>(kMaxXmlAttributes))
            return XmlCheck::tooManyAttributes;
        attributesInAll += names.size();
        if (attributesInAll > static_cast<std::size_t>(kMaxXmlAttributesInAll))
            return XmlCheck::tooManyAttributesInAll;
        if (!nameCount.add(names))
            return XmlCheck::tooManyNames;
        sawElement = true;
        if (!empty)
        {
            if (++depth > kMaxXmlDepth)
                return bad;
        }
        i = j;
    }
    return sawElement && depth == 0 ? XmlCheck::ok : bad;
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
    if (!validUtf8(s, size))
        return XmlCheck::badUtf8;
    try
    {
        return shapeOf(s, size);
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
