/*
 * Tells the user what became of a saved state that came back damaged or with values no knob takes,
 * and keeps a copy of its bytes on disk. The copy comes first: its name is built from the cleaned
 * mix name and a hash of the content, and the result holds either the file or the reason there is
 * none. The two note builders then take that result, so they run after the copy has been tried.
 * They only put together text from what the caller reports and restore nothing themselves.
 */
#include "state/DamagedState.h"

#include "analysis/Decode.h"
#include "params/Params.h"
#include "platform/Folders.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lt
{
namespace
{
std::uint64_t hashOf(const void* data, std::size_t size)
{
    // FNV-1a: enough to tell two damaged states apart in one folder.
    std::uint64_t h = 14695981039346656037ull;
    // Read as unsigned: a signed byte of 0x80 or more would be sign-extended in the XOR and change
    // the upper bits of the hash too.
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// The mix's file name as a name of a file of our own: no folder, no
// character a file manager or another system refuses, not hidden.
juce::String cleanName(const juce::String& mixPath)
{
    // Cuts at both kinds of separator, since the path may come from another system:
    // "C:\mixes\a.wav" gives "a.wav". A text with no separator passes whole.
    const auto name = mixPath.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
    juce::String kept;
    for (auto c = name.getCharPointer(); !c.isEmpty();)
    {
        const auto ch = c.getAndAdvance();
        // Refused characters are dropped, not replaced: "a:b?.wav" becomes "ab.wav".
        if (ch >= 0x20 && ch != 0x7f && juce::String("/\\:*?\"<>|").indexOfChar(ch) < 0)
            kept += juce::String::charToString(ch);
    }
    // Trimmed before the loop below, or a leading space would hide a dot from it.
    kept = shownName(kept).trim(); // no bidirectional control either
    // Trims after each dot, so ". .mix" ends as "mix" and a name of dots alone ends empty, which
    // gives "session".
    while (kept.startsWithChar('.'))
        kept = kept.substring(1).trimStart();
    // Trimmed once more because the cut can fall just after a space. The limit leaves room for the
    // 19 characters the caller adds: a space, 12 digits and ".state".
    kept = platform::cutToUtf8Bytes(kept, 100).trim();
    return kept.isEmpty() ? juce::String("session") : kept;
}

// A path as the user reads it: the home folder as "~".
juce::String shownPath(const juce::File& file)
{
    const auto home = platform::homeFolder().getFullPathName();
    const auto path = file.getFullPathName();
    // The slash keeps a sibling folder from matching: with the home "/home/me", "/home/me/x"
    // becomes "~/x" and "/home/me2/x" stays whole. The length check rules out an empty home and a
    // home of "/".
    if (home.length() > 1 && path.startsWith(home + "/"))
        return "~" + path.substring(home.length());
    return path;
}

// Why a block was refused, in words for the note.
// A size in MB with one decimal, rounded up: a state over a limit never
// reads as the limit.
juce::String megabytes(std::size_t bytes)
{
    // One byte over 16 MB is 160.00001 tenths, rounded up to 161, so it reads "16.1".
    return juce::String(std::ceil(static_cast<double>(bytes) / (1 << 20) * 10.0) / 10.0, 1);
}

// The first reason that applies wins: a cut, then the failed check, then the flaw in the shape.
// The result is a phrase without a full stop, because the note puts it in brackets.
juce::String whyDamaged(const XmlSalvage& s, std::size_t bytes)
{
    const juce::String never = ", which Lumentrace never writes";
    const auto over = [&never](int n, const char* what) { return "over " + juce::String(n) + " " + what + never; };
    if (s.cut)
        return "cut short";
    switch (s.check)
    {
        case XmlCheck::tooLarge:
            return megabytes(bytes) + " MB, over the " + juce::String(static_cast<int>(kMaxXmlBytes >> 20))
                   + " MB Lumentrace reads";
        case XmlCheck::badUtf8: return "bytes that are no text";
        case XmlCheck::repeatedAttribute: return "an attribute given twice" + never;
        case XmlCheck::tooManyAttributes:
            return "an element with " + over(kMaxXmlAttributes, "attributes");
        case XmlCheck::tooManyNames: return over(kMaxXmlAttributeNames, "attribute names");
        case XmlCheck::tooManyReferences: return "texts with too many escaped characters" + never;
        case XmlCheck::tooManyElements: return over(kMaxXmlElements, "elements");
        case XmlCheck::tooManyTexts:
            return "over " + juce::String(kMaxXmlTexts) + " texts between elements or over "
                   + juce::String(static_cast<int>(kMaxXmlTextBytes >> 20)) + " MB of them" + never;
        case XmlCheck::tooManyAttributesInAll: return over(kMaxXmlAttributesInAll, "attributes");
        case XmlCheck::longName: return "a name over " + juce::String(kMaxXmlNameBytes) + " bytes" + never;
        case XmlCheck::tooManyTags: return over(kMaxXmlTagNames, "element names");
        // The one case that leaves this switch without returning; the flaw below says what is
        // wrong with the shape.
        case XmlCheck::badShape: break;
        default: return "no XML Lumentrace reads";
    }
    switch (s.flaw)
    {
        case XmlFlaw::instruction: return "a processing instruction" + never;
        case XmlFlaw::markup: return "a comment, CDATA or a DOCTYPE" + never;
        case XmlFlaw::tooDeep: return "elements nested over " + juce::String(kMaxXmlDepth) + " deep" + never;
        case XmlFlaw::badReference: return "a character reference to no character";
        case XmlFlaw::outsideRoot: return "text outside its root element";
        default: return "a broken tag";
    }
}
} // namespace

juce::File damagedStateFolder()
{
    return platform::appDataFolder().getChildFile("Damaged states");
}

juce::String damagedStateFileName(const juce::String& mixPath, const void* data, std::size_t size)
{
    // Padded to all 16 digits first, so the 12 kept are always the top 48 bits, even when the hash
    // starts with zeros.
    const auto hash = juce::String::toHexString(static_cast<juce::int64>(hashOf(data, size))).paddedLeft('0', 16);
    return cleanName(mixPath) + " " + hash.substring(0, 12) + ".state";
}

// On return either the file is set or whyNot says why it is not. Size is checked before anything
// touches the disk.
KeptCopy keepDamagedCopy(const void* data, std::size_t size, const juce::String& mixPath)
{
    KeptCopy out;
    if (size > kMaxKeptStateBytes)
    {
        out.whyNot = "it is too large to keep";
        return out;
    }
    const auto folder = damagedStateFolder();
    if (const auto why = platform::makeFolder(folder); why.isNotEmpty())
    {
        out.whyNot = why;
        return out;
    }
    const auto file = platform::fileIn(folder, damagedStateFileName(mixPath, data, size));
    if (file == juce::File())
    {
        out.whyNot = "the data folder has no usable path";
        return out;
    }
    // The same state opened again is kept already.
    juce::MemoryBlock there;
    // The sizes are compared first, so a file of another length is never loaded. The bytes are
    // compared in full because the name holds only part of the hash; a file that differs goes on
    // to the write.
    if (file.existsAsFile() && file.getSize() == static_cast<juce::int64>(size) && file.loadFileAsData(there)
        && there.matches(data, size))
    {
        out.file = file;
        return out;
    }
    const auto written = platform::writeFileSafely(file, data, size);
    if (written.ok)
        out.file = file;
    else
        out.whyNot = written.reason;
    return out;
}

juce::String damagedStateNote(const XmlSalvage& salvage, const DamagedRestore& r, const KeptCopy& copy)
{
    // Short enough for the guide's status line.
    juce::String note = "The saved state is damaged (" + whyDamaged(salvage, r.bytes) + "): ";
    const juce::String all(kNumParams);
    // What the state keeps beside the knobs, in the words of what it shows.
    const juce::String rest = "the mix's measurements, the guide, references and snapshots";
    // The assistant flag decides before the count is looked at. Below it, a count at or over the
    // table's size reads as all, so the subtraction in the partial case stays above zero.
    if (r.assistant)
        note << "restored its parameters and " << rest << ". ";
    else if (r.parameters >= kNumParams)
        note << "restored all " << all << " parameters, not " << rest << ". ";
    else if (r.parameters > 0)
        note << "restored " << r.parameters << " of " << all << " parameters, not the other "
             << (kNumParams - r.parameters) << " nor " << rest << ". ";
    else
        note << "nothing could be restored. ";

    if (r.kept)
        note << "Saving keeps it as it was until you change something";
    else
        note << "It is too large to keep (" << megabytes(r.bytes) << " MB): the next save replaces it";
    // The copy on disk and the bytes handed back on saving are separate, so each is reported by
    // itself. With neither, the sentence above has already given the size as the reason, and
    // whyNot is not repeated.
    if (copy.file != juce::File())
        note << "; a copy is in " << shownPath(copy.file) << ".";
    else if (r.kept)
        note << "; no copy could be kept (" << copy.whyNot.trimCharactersAtEnd(".") << ").";
    else
        note << ".";
    return note;
}

juce::String outOfRangeStateNote(const ValuesOutOfRange& values, const KeptCopy& copy)
{
    // Short enough for the guide's status line: three names at most.
    const bool one = values.count == 1;
    constexpr int kNamed = 3;
    const int named = std::min(values.names.size(), kNamed);
    // Counted from the total, not from the list, so values without a name are included too.
    const int more = values.count - named;
    juce::String names;
    for (int i = 0; i < named; ++i)
    {
        // "and" joins the last name only when nothing follows it: two values read "A and B", five
        // read "A, B, C and 2 more".
        if (i > 0)
            names << (i + 1 == named && more <= 0 ? " and " : ", ");
        names << values.names[i];
    }
    // Without any names this stays empty, and the brackets are left out below.
    if (named > 0 && more > 0)
        names << " and " << more << " more";

    juce::String note = "The saved state holds ";
    note << (one ? juce::String("a value") : juce::String(values.count) + " values") << " no knob can take";
    if (names.isNotEmpty())
        note << " (" << names << ")";
    note << (one ? ": it opens at the nearest value the knob takes"
                 : ": they open at the nearest value each knob takes")
         << ", or at its default for a value that is not a number. "
            "Saving keeps it as it was until you change something";
    if (copy.file != juce::File())
        note << "; a copy is in " << shownPath(copy.file) << ".";
    else
        note << "; no copy could be kept (" << copy.whyNot.trimCharactersAtEnd(".") << ").";
    // The reason loses its own full stop above, so the note does not end in ".).".
    return note;
}

} // namespace lt
