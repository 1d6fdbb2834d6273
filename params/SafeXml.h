#pragma once
// The one gate for XML that comes from outside the program: host state blocks,
// stored trees and preset files. The framework's XML reader trusts its input:
// invalid UTF-8 makes it read past its buffer, a processing instruction inside
// an element makes it loop for ever, and deep nesting recurses without bound.
// Everything read from outside passes these checks before any parser sees it;
// a refused block is damaged input and must change nothing.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lt
{

// Why a block was refused (ok: it may be parsed).
enum class XmlCheck
{
    ok,
    empty,      // no bytes, or no text
    tooLarge,   // over kMaxXmlBytes
    badHeader,  // not the host binary form (magic word and length)
    badLength,  // the stated length runs past the block
    badUtf8,    // not valid UTF-8, or a NUL inside the text
    badShape,   // processing instruction, declaration other than a leading one,
                // "<!" (comment, CDATA, DOCTYPE), bad character reference,
                // unterminated tag or nesting too deep
    repeatedAttribute, // an element names one attribute twice (XML forbids it; the
                       // reader would keep the first, a save the last)
    // Work the framework's reader does not bound, over what this program ever
    // writes (its states and presets are far within each limit):
    tooManyAttributes, // an element with more than kMaxXmlAttributes attributes
    tooManyNames,      // more than kMaxXmlAttributeNames different attribute names
    tooManyReferences, // character references costing the reader more than
                       // kMaxXmlReferenceWork (see there)
    tooManyElements,   // more than kMaxXmlElements elements
    tooManyTexts,      // more than kMaxXmlTexts texts between tags, or more
                       // than kMaxXmlTextBytes of them
    tooManyAttributesInAll, // more than kMaxXmlAttributesInAll attributes
    longName,          // an element or attribute name longer than kMaxXmlNameBytes
    tooManyTags        // more than kMaxXmlTagNames different element names
};

// What a text refused as badShape holds where it stops being sound.
enum class XmlFlaw
{
    none,
    cutShort,     // it ends inside the document
    instruction,  // a processing instruction ("<?" after the declaration)
    markup,       // "<!": a comment, a CDATA section or a DOCTYPE
    tooDeep,      // elements nested deeper than kMaxXmlDepth
    badReference, // a character reference that stands for no character
    brokenTag,    // a tag that is no tag (a stray "<", ">" or quote)
    outsideRoot   // text or a second element outside the root element
};

// Largest XML text accepted from outside (states hold a few hundred kB at most).
constexpr std::size_t kMaxXmlBytes = 16u << 20;
// Deepest element nesting accepted.
constexpr int kMaxXmlDepth = 48;
// Most attributes of one element. The reader keeps them in a list that every
// look-up walks from its start; the most this program writes on one element
// is 136 (a fitting basis: its name, 129 parameters and six more).
constexpr int kMaxXmlAttributes = 256;
// Most different attribute names in one document. The reader files every
// name in the framework's shared pool of names, a sorted array that grows by
// insertion: a document of 400,000 different names takes it half a minute.
// This program's states and presets use about 250.
constexpr int kMaxXmlAttributeNames = 4096;
// Longest element or attribute name, in bytes. The reader files every name in
// that pool, and each look-up compares names a character at a time over what
// they share: 65,000 attributes over 4,096 names of 250 bytes alike in all
// but their ends took 0.8 s of a first restore. This program's longest name
// has 12 bytes.
constexpr int kMaxXmlNameBytes = 64;
// Most different element names in one document (into the same pool; this
// program writes about 15).
constexpr int kMaxXmlTagNames = 256;
// Elements in one document. The reader makes an object for each, with its
// tag name, and one more for each text between tags: 16 MB of "<a/>b" took
// seconds and 625 MB to restore. This program writes at most about 2,300
// elements (four snapshots and the state itself, each with its findings,
// issues, notes and self-notes at their counts) and never a text between tags
// (a run of blanks between tags is no text: the reader skips it), which the
// reader also gathers a character at a time: a few texts, and short ones.
constexpr int kMaxXmlElements = 16384;
constexpr int kMaxXmlTexts = 1024;
constexpr std::size_t kMaxXmlTextBytes = 1u << 20;
// Attributes in one document. The reader makes an object and a text for each
// (about 64 bytes for the smallest): 16 MB of them took 175 MB. This program
// writes at most about 17,000.
constexpr int kMaxXmlAttributesInAll = 65536;
// Character references ("&amp;", "&#10;") in attribute values: the reader
// appends the character of each one, and each run of plain text after one, to
// the value read so far, copying all of that value into a new block of exactly
// the new size each time. The sum of those copies, in bytes, over a whole
// document may be at most kMaxXmlReferenceWork, and no reference may come after
// more than kMaxXmlReferenceReach bytes of its value. The reach keeps every
// value that still grows that way under the size from which the allocator
// maps each block from the system afresh (128 KiB at first): there, in a
// process that has not yet restored a large state, every one of those copies
// also faulted its pages in, and a note of 131,072 "&#10;" took a second.
// The texts of a restored state are held to a written length of at most
// kMaxStoredTextLength each and kStoredTextBudget in all (state/Bounds.h),
// which keeps what this program writes within two thirds of the sum and half
// of the reach; references in text between tags cost no such copies and are
// not counted.
constexpr std::uint64_t kMaxXmlReferenceWork = std::uint64_t { 1 } << 30;
constexpr std::uint64_t kMaxXmlReferenceReach = std::uint64_t { 1 } << 16;

// Text form: size bytes of UTF-8 (no terminator needed; a leading byte-order
// mark is allowed).
XmlCheck checkXmlText(const void* text, std::size_t size) noexcept;

// Host binary form, as written by AudioProcessor::copyXmlToBinary: the magic
// word, the text length (little endian), the text and a terminating NUL.
XmlCheck checkXmlBlock(const void* data, std::size_t size) noexcept;

// Short English description of a refusal, for notes and logs.
const char* describe(XmlCheck c) noexcept;

// What of a host block the checks refuse stands whole before the damage, for
// a restore that keeps what is sound: the root element with each of its
// children that ended before the damage, and the child the damage falls in
// with its attributes alone when its opening tag stands whole. Each is a
// document of its own made from the block's bytes before the damage and
// passes every check above before it is parsed, so nothing a check refuses
// reaches the parser. A too large block is looked at as far as the size
// limit. Blocks that are not the host binary form (no magic word, or an
// empty text) give nothing.
struct XmlSalvage
{
    XmlCheck check = XmlCheck::ok; // the block's verdict
    XmlFlaw flaw = XmlFlaw::none;  // for badShape: what was found
    bool cut = false;              // the text ends inside the document, or
                                   // the stated length runs past the block
    std::size_t statedBytes = 0;   // the text's length as the block states it
    juce::String rootTag;          // empty when the root's opening tag is not whole
    std::unique_ptr<juce::XmlElement> whole; // null when nothing stands whole
    std::unique_ptr<juce::XmlElement> open;  // the child open at the damage, attributes only
};
XmlSalvage salvageXmlBlock(const void* data, std::size_t size);

// Parses after the checks; nullptr when refused or when the reader finds no
// element. `why`, when given, is set to the checks' verdict.
std::unique_ptr<juce::XmlElement> parseXmlBlock(const void* data, std::size_t size, XmlCheck* why = nullptr);
std::unique_ptr<juce::XmlElement> parseXmlText(const void* text, std::size_t size);
std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text);
// True for an existing regular file (after links); false for folders, named
// pipes, devices and sockets, which must never be opened as data.
bool isRegularFile(const juce::File& file);

// Reads a whole regular file of at most maxBytes into bytes. The file is
// opened without blocking and what was opened is checked (not the path), so a
// named pipe or device swapped in at the last moment is refused, never read.
bool readRegularFile(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes);

// Reads a regular file of at most kMaxXmlBytes and parses it after the checks.
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file);

} // namespace lt
