#include "analysis/Decode.h"

#include "analysis/FlacFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#if !JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace lt
{

namespace
{
constexpr int kBlock = 65536;

// The file as it was opened: every reader reads from this one opening, never
// from the path again, so what was checked is what is read. The file is
// opened without waiting (a named pipe put in its place would block the open
// out of reach of the cancel flag), then judged by what was opened: a folder,
// a pipe or a device is refused before a byte is read.
class OpenedFile
{
public:
    enum class Kind
    {
        regular,
        missing,
        folder,
        other,     // a pipe, a device or a socket
        unreadable // exists, but cannot be opened or examined
    };

    explicit OpenedFile(const juce::File& file)
    {
#if JUCE_WINDOWS
        if (file.isDirectory())
            kind = Kind::folder;
        else if (!file.existsAsFile())
            kind = Kind::missing;
        else
        {
            kind = Kind::regular;
            path = file;
            size = file.getSize();
        }
#else
        const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
        {
            kind = errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::unreadable;
            return;
        }
        handle = std::make_shared<Descriptor>(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            kind = Kind::unreadable;
        else if (S_ISDIR(info.st_mode))
            kind = Kind::folder;
        else if (!S_ISREG(info.st_mode))
            kind = Kind::other;
        else
        {
            kind = Kind::regular;
            size = static_cast<juce::int64>(info.st_size);
        }
        if (kind != Kind::regular)
            handle.reset();
#endif
    }

    Kind kind = Kind::unreadable;
    juce::int64 size = 0; // bytes, as examined when it was opened

    // A stream of its own (its own position) over the opened file.
    std::unique_ptr<juce::InputStream> stream() const
    {
        if (kind != Kind::regular)
            return nullptr;
#if JUCE_WINDOWS
        auto in = path.createInputStream();
        return in != nullptr && !in->failedToOpen() ? std::unique_ptr<juce::InputStream>(std::move(in)) : nullptr;
#else
        return std::make_unique<DescriptorStream>(handle, size);
#endif
    }

private:
#if JUCE_WINDOWS
    juce::File path;
#else
    struct Descriptor
    {
        explicit Descriptor(int d) : fd(d) {}
        ~Descriptor() { ::close(fd); }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        const int fd;
    };

    // Reads at its own position with pread, so several streams share the one
    // opening; the length is the one examined at the opening.
    class DescriptorStream : public juce::InputStream
    {
    public:
        DescriptorStream(std::shared_ptr<const Descriptor> d, juce::int64 length) : file(std::move(d)), total(length) {}

        juce::int64 getTotalLength() override { return total; }
        bool isExhausted() override { return position >= total; }
        juce::int64 getPosition() override { return position; }
        bool setPosition(juce::int64 pos) override
        {
            position = juce::jlimit<juce::int64>(0, total, pos);
            return true;
        }
        int read(void* dest, int bytes) override
        {
            if (bytes <= 0 || position >= total)
                return 0;
            auto want = static_cast<size_t>(std::min<juce::int64>(bytes, total - position));
            size_t got = 0;
            while (got < want)
            {
                const auto n = ::pread(file->fd, static_cast<char*>(dest) + got, want - got,
                                       static_cast<off_t>(position + static_cast<juce::int64>(got)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            position += static_cast<juce::int64>(got);
            return static_cast<int>(got);
        }

    private:
        std::shared_ptr<const Descriptor> file;
        juce::int64 total;
        juce::int64 position = 0;
    };

    std::shared_ptr<const Descriptor> handle;
#endif
};

struct PlatformReader
{
    std::unique_ptr<juce::AudioFormat> format;
    juce::StringArray extensions; // as the service reports them
};

// The platform's audio-file service, the last reader tried. On macOS it is
// Core Audio with every extension it reports. Elsewhere it is made of the
// framework's readers for the files that service would take and the first
// four readers do not: MP3, and WAV files named .wave (which the front
// panel offers).
std::vector<PlatformReader> makePlatformReaders()
{
    std::vector<PlatformReader> list;
#if JUCE_MAC || JUCE_IOS
    auto coreAudio = std::make_unique<juce::CoreAudioFormat>();
    auto ext = coreAudio->getFileExtensions();
    list.push_back({ std::move(coreAudio), ext });
#else
    list.push_back({ std::make_unique<juce::MP3AudioFormat>(), { ".mp3" } });
    list.push_back({ std::make_unique<juce::WavAudioFormat>(), { ".wave" } });
#endif
    return list;
}

juce::StringArray normalisedExtensions(const juce::StringArray& raw)
{
    juce::StringArray out;
    for (auto e : raw)
    {
        e = e.trim().toLowerCase();
        if (e.isEmpty())
            continue;
        if (!e.startsWithChar('.'))
            e = "." + e;
        out.addIfNotAlreadyThere(e);
    }
    return out;
}

// The file as a reader sees it. It notes when the reader asks for bytes past
// the end or asks whether the end is reached and it is, which tells where the
// audio of a FLAC or Ogg Vorbis stream really ends when its header claims more;
// and it can show chosen four-byte chunk names as "JUNK", so the reader skips
// those chunks.
class SourceStream : public juce::InputStream
{
public:
    explicit SourceStream(std::unique_ptr<juce::InputStream> source) : in(std::move(source)) {}

    std::vector<juce::int64> hidden; // file offsets of chunk names to show as "JUNK", ascending
    bool askedPastEnd = false;

    juce::int64 getTotalLength() override { return in->getTotalLength(); }
    bool isExhausted() override
    {
        // The FLAC decoder asks this before it reads, and stops when it is true.
        const bool exhausted = in->isExhausted();
        askedPastEnd = askedPastEnd || exhausted;
        return exhausted;
    }
    juce::int64 getPosition() override { return in->getPosition(); }
    bool setPosition(juce::int64 pos) override { return in->setPosition(pos); }

    int read(void* dest, int bytes) override
    {
        const juce::int64 at = in->getPosition();
        const int got = in->read(dest, bytes);
        if (bytes > 0 && got <= 0)
            askedPastEnd = true;
        // hidden is in file order: start at the first name that can overlap.
        for (auto h = std::lower_bound(hidden.begin(), hidden.end(), at - 3); h != hidden.end() && *h < at + got; ++h)
            for (int k = 0; k < 4; ++k)
            {
                const juce::int64 i = *h + k - at;
                if (i >= 0 && i < got)
                    static_cast<char*>(dest)[i] = "JUNK"[k];
            }
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> in;
};

// Offsets of the names of every chunk of an AIFF file but the sound and its
// description, walked as the framework's reader walks them. Metadata chunks
// carry nothing the analysis reads, and a damaged one (a comment chunk that
// claims 65,535 comments) keeps the reader busy for seconds.
std::vector<juce::int64> aiffMetadataChunks(juce::InputStream& in)
{
    std::vector<juce::int64> out;
    const juce::int64 total = in.getTotalLength();
    if (!in.setPosition(0) || in.readIntBigEndian() != 0x464f524d) // "FORM"
        return out;
    const juce::int64 end = std::min<juce::int64>(total, static_cast<juce::int64>(static_cast<juce::uint32>(in.readIntBigEndian())) + 8);
    in.readIntBigEndian(); // AIFF or AIFC
    juce::int64 pos = in.getPosition();
    for (int chunks = 0; pos + 8 <= end && chunks < 100000; ++chunks)
    {
        if (!in.setPosition(pos))
            break;
        const int type = in.readIntBigEndian();
        const auto length = static_cast<juce::uint32>(in.readIntBigEndian());
        if (type != 0x434f4d4d && type != 0x53534e44 && type != 0x46564552) // COMM, SSND, FVER
            out.push_back(pos);
        const juce::int64 chunkEnd = pos + 8 + length;
        pos = chunkEnd + (chunkEnd & 1);
    }
    in.setPosition(0);
    return out;
}

// Whether the file's path is not valid UTF-8 (a name written by another system
// in another encoding): the framework's text functions then misread it.
bool nameUnreadable(const juce::File& file)
{
    const char* raw = file.getFullPathName().toRawUTF8();
    return !juce::CharPointer_UTF8::isValidString(raw, static_cast<int>(std::strlen(raw)));
}

// The extension (lower case, with its dot), cut from the path's bytes: the
// framework's text functions misread a name that is not valid UTF-8.
juce::String extensionOf(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    const char* full = path.toRawUTF8();
    const char* slash = std::strrchr(full, juce::File::getSeparatorChar());
    const char* name = slash != nullptr ? slash + 1 : full;
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? juce::String() : juce::String::fromUTF8(dot).toLowerCase();
}

// Where the audio of a WAV or an AIFF file is and how its samples are laid
// out, found by walking the file's chunks the way the format allows. For a
// WAV these are the files the framework's reader misreads: a chunk of zero
// length (the framework stops its walk there), a chunk that claims more bytes
// than the file holds before the audio (a LIST of 4 GB), a format chunk after
// the data, more than 32,767 channels (the framework reads the count as a
// signed number), or fewer valid bits than each sample's container holds (20
// bits in 24, 12 in 16: the framework sizes a sample from the valid bits and
// reads silence). An AIFF is always read from its walk: the framework's
// reader reads every sample size that is not a whole number of bytes as
// silence.
struct PcmLayout
{
    bool formatFound = false;
    int format = 0;             // 1 integer samples, 3 float samples; 0 anything else
    juce::uint32 channels = 0;
    double rate = 0.0;          // as the header gives it
    int bytesPerSample = 0;     // per channel: the container, valid bits or not
    bool bigEndian = false;
    bool offsetBinary = false;  // unsigned samples, silence at half scale (a WAV's 8-bit samples)
    juce::String refusal;       // why the header cannot be read as it stands (empty when it can)
    juce::int64 dataStart = -1; // the first byte of audio, -1 when no audio chunk was found
    juce::int64 dataBytes = 0;  // bytes of audio the file holds
    juce::int64 statedBytes = 0; // bytes of audio the header promises (else dataBytes)
    bool lengthUnstated = false; // the header gives the audio no length: it runs to the end of the file
    bool statedShorter = false;  // the header's count of frames is shorter than the audio chunk: it was read whole
    std::vector<juce::int64> overclaiming; // offsets of chunks before the audio that claim past the file's end

    juce::int64 frameBytes() const noexcept { return static_cast<juce::int64>(channels) * bytesPerSample; }
    juce::int64 frames() const noexcept { return frameBytes() > 0 ? dataBytes / frameBytes() : 0; }
    // The file breaks off at least a frame before the audio its header states.
    bool cutShort() const noexcept { return frameBytes() > 0 && statedBytes - dataBytes >= frameBytes(); }
    // Whole frames of audio this reader can decode.
    bool readable() const noexcept
    {
        const bool pcm = format == 1 && bytesPerSample >= 1 && bytesPerSample <= 4;
        const bool flt = format == 3 && bytesPerSample == 4;
        return formatFound && refusal.isEmpty() && (pcm || flt) && channels > 0 && dataStart >= 0 && frames() > 0;
    }
};

// The size of each sample's container, from the format chunk's fields, and
// why the header cannot be read when its fields disagree. The block align
// (bytes per frame) is the container's measure: the bits field may give only
// the valid bits (20 in a 24-bit container), and so may an extensible
// header's valid bits. A frame of many channels can need more bytes than the
// 16-bit block align field can state, and some writers leave it 0: the bits
// then size the container when they are whole bytes.
void settleSampleSize(PcmLayout& w, int blockAlign, int bits, int validBits)
{
    w.bytesPerSample = 0;
    if (w.channels == 0)
    {
        w.refusal = "its header gives no channels";
        return;
    }
    if (w.format != 1 && w.format != 3)
        return; // not read here; nothing to say about its sizes
    const int valid = validBits > 0 ? validBits : bits;
    if (bits <= 0 || valid <= 0)
    {
        w.refusal = "its header gives no sample size";
        return;
    }
    const juce::int64 needed = static_cast<juce::int64>(w.channels) * ((bits + 7) / 8);
    int container = (bits + 7) / 8;
    if (needed <= 0xffff)
    {
        if (blockAlign == 0 && bits % 8 != 0)
        {
            w.refusal = "its header gives no frame size";
            return;
        }
        if (blockAlign == 0)
            blockAlign = static_cast<int>(needed);
        if (static_cast<juce::uint32>(blockAlign) % w.channels != 0)
        {
            w.refusal = "its header's frame size, " + juce::String(blockAlign) + " bytes, does not divide among its "
                        + juce::String(w.channels) + " channels";
            return;
        }
        container = static_cast<int>(static_cast<juce::uint32>(blockAlign) / w.channels);
    }
    const bool widthRead = w.format == 1 ? container >= 1 && container <= 4 : container == 4;
    if (!widthRead)
    {
        // Named as the header names them: a sample size this reader reads in
        // a frame too wide for it is the header disagreeing with itself.
        const int said = std::max(bits, valid);
        const bool sizeRead = w.format == 1 ? said <= 32 : said == 32;
        if (sizeRead)
            w.refusal = "its header gives " + juce::String(said) + "-bit" + (w.format == 3 ? " float" : "")
                        + " samples but a frame size of " + juce::String(blockAlign) + " bytes"
                        + (w.channels == 1 ? juce::String(" for its one channel")
                                           : ", " + juce::String(container) + " for each of its "
                                                 + juce::String(w.channels) + " channels");
        else
            w.refusal = w.format == 1 ? "its " + juce::String(said) + "-bit samples are not supported (8 to 32 bits)"
                                      : "its " + juce::String(said)
                                            + "-bit float samples are not supported (32-bit float is)";
        return;
    }
    if (std::max(bits, valid) > container * 8)
    {
        w.refusal = "its header gives " + juce::String(std::max(bits, valid)) + "-bit samples but room for "
                    + juce::String(container * 8) + " bits each";
        return;
    }
    w.bytesPerSample = container;
    w.offsetBinary = w.format == 1 && container == 1;
}

bool isChunkName(const char* id) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    return true;
}

// The name and size of the chunk at `pos` (a RIFF's sizes are little-endian,
// an AIFF's big-endian); false past the end of the file.
bool chunkHeader(juce::InputStream& in, juce::int64 pos, bool bigEndian, char (&id)[4], juce::uint32& size)
{
    if (!in.setPosition(pos) || in.read(id, 4) != 4)
        return false;
    const auto raw = static_cast<juce::uint32>(in.readInt());
    size = bigEndian ? juce::ByteOrder::swap(raw) : raw;
    return true;
}

// The refusal of a file whose header describes its audio twice, differently.
const char* const kTwoFormats = "its header describes its audio twice, and the two descriptions disagree";

// Whether two descriptions of a file's audio read it alike: the same samples
// at the same rate (they may still differ in what does not change a sample,
// such as the valid bits of one container).
bool sameReading(const PcmLayout& a, const PcmLayout& b)
{
    const bool sameRate = a.rate == b.rate || (std::isnan(a.rate) && std::isnan(b.rate));
    return a.format == b.format && a.channels == b.channels && sameRate && a.bytesPerSample == b.bytesPerSample
           && a.bigEndian == b.bigEndian && a.offsetBinary == b.offsetBinary && a.refusal.isEmpty() == b.refusal.isEmpty();
}

// Whether the bytes from `from` to the end of the file are whole chunks, each
// with a chunk's name: what follows an empty audio chunk in a finished file.
bool chunksFollow(juce::InputStream& in, juce::int64 from, juce::int64 total, bool bigEndian)
{
    juce::int64 pos = from;
    for (int n = 0; pos + 8 <= total && n < 10000; ++n)
    {
        char id[4] = {};
        juce::uint32 size = 0;
        if (!chunkHeader(in, pos, bigEndian, id, size) || !isChunkName(id))
            return false;
        pos += 8 + static_cast<juce::int64>(size) + (size & 1);
    }
    return pos == total || pos == total + 1; // the last pad byte may be missing
}

PcmLayout walkWav(juce::InputStream& source)
{
    PcmLayout w;
    const juce::int64 total = source.getTotalLength();
    juce::BufferedInputStream in(&source, 1 << 16, false);
    char head[12] = {};
    if (total < 20 || in.read(head, 12) != 12 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return w;
    const bool rf64 = std::memcmp(head, "RIFF", 4) != 0;
    juce::int64 rf64Data = -1;
    const auto u32 = [&in] { return static_cast<juce::uint32>(in.readInt()); };

    // The offset where top-level chunks go on after a chunk that claims past
    // the end: its sub-chunks are walked while they look like chunks, and a
    // format or data chunk among them is where the file really goes on.
    const auto resumeAfter = [&](juce::int64 body, bool list) -> juce::int64 {
        juce::int64 pos = body + (list ? 4 : 0);
        while (pos + 8 <= total && in.setPosition(pos))
        {
            char id[4] = {};
            if (in.read(id, 4) != 4 || !isChunkName(id))
                break;
            if (std::memcmp(id, "fmt ", 4) == 0 || std::memcmp(id, "data", 4) == 0)
                return pos;
            const juce::uint32 size = u32();
            pos += 8 + static_cast<juce::int64>(size) + (size & 1);
        }
        // No structure to follow: the next data chunk at an even offset whose
        // size fits the file (the word may be text inside the chunk), else
        // the first one at all (the file may be cut short).
        char buf[4096 + 7];
        juce::int64 first = total;
        for (juce::int64 at = body; at + 8 <= total; at += 4096)
        {
            if (!in.setPosition(at))
                break;
            const int got = in.read(buf, sizeof(buf));
            for (int i = (at & 1) ? 1 : 0; i + 8 <= got; i += 2)
                if (std::memcmp(buf + i, "data", 4) == 0)
                {
                    juce::uint32 size = 0;
                    std::memcpy(&size, buf + i + 4, 4);
                    size = juce::ByteOrder::swapIfBigEndian(size);
                    if (size == 0xffffffffu || static_cast<juce::int64>(size) <= total - (at + i + 8))
                        return at + i;
                    first = std::min(first, at + i);
                }
        }
        return first;
    };

    juce::int64 pos = 12;
    char id[4] = {};
    juce::uint32 size = 0;
    while (pos + 8 <= total && chunkHeader(in, pos, false, id, size))
    {
        if (w.dataStart < 0 && !isChunkName(id))
        {
            // Bytes that are no chunk before the audio (the walk was sent
            // astray): the audio is where its chunk's name is found.
            const juce::int64 found = resumeAfter(pos, false);
            if (found <= pos)
                break;
            pos = found;
            continue;
        }
        const juce::int64 body = pos + 8;
        juce::int64 next = body + static_cast<juce::int64>(size) + (size & 1);
        if (std::memcmp(id, "ds64", 4) == 0 && size >= 28)
        {
            in.readInt64(); // the RIFF size
            rf64Data = in.readInt64();
        }
        else if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16)
        {
            int tag = static_cast<juce::uint16>(in.readShort());
            const juce::uint32 channels = static_cast<juce::uint16>(in.readShort());
            const double rate = static_cast<double>(u32());
            in.readInt(); // bytes per second
            const int blockAlign = static_cast<juce::uint16>(in.readShort());
            const int bits = static_cast<juce::uint16>(in.readShort());
            int validBits = 0;
            if (tag == 0xfffe && size >= 40)
            {
                in.readShort(); // extension size
                validBits = static_cast<juce::uint16>(in.readShort());
                in.readInt();   // channel mask
                static const juce::uint8 kGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                           0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                const juce::uint32 sub = u32();
                juce::uint8 tail[12] = {};
                tag = in.read(tail, 12) == 12 && std::memcmp(tail, kGuidTail, 12) == 0 ? static_cast<int>(sub) : 0x10000;
            }
            PcmLayout described;
            described.format = tag == 1 || tag == 3 ? tag : 0;
            described.channels = channels;
            described.rate = rate;
            settleSampleSize(described, blockAlign, bits, validBits);
            if (!w.formatFound)
            {
                w.format = described.format;
                w.channels = channels;
                w.rate = rate;
                settleSampleSize(w, blockAlign, bits, validBits);
                w.formatFound = true;
            }
            else if (!sameReading(w, described))
            {
                // Two descriptions of one audio that read it differently: no
                // reader can know which is the true one, and reading by the
                // wrong one gives noise or silence.
                w.refusal = kTwoFormats;
                break;
            }
        }
        else if (std::memcmp(id, "data", 4) == 0 && w.dataStart < 0)
        {
            juce::int64 bytes = size;
            if (rf64 && rf64Data >= 0)
                bytes = rf64Data;
            else if (size == 0xffffffffu || (rf64 && size == 0))
                bytes = total - body; // never filled in: to the end of the file
            else if (size == 0 && body < total && !chunksFollow(in, body, total, false))
            {
                // Left at 0 by a writer that streamed the file and never came
                // back to fill it in: what follows is audio, not chunks.
                bytes = total - body;
                w.lengthUnstated = true;
            }
            w.dataStart = body;
            w.dataBytes = std::max<juce::int64>(0, std::min(bytes, total - body));
            // Only a plain RIFF size that was filled in states a length: an RF64
            // writer may state its length ahead, a streamed file none.
            const bool stated = !rf64 && size != 0xffffffffu && size != 0;
            w.statedBytes = stated ? bytes : w.dataBytes;
            next = body + bytes + (bytes & 1);
        }
        else if (w.dataStart >= 0 && !isChunkName(id))
        {
            break; // past the audio, bytes that are no chunk: nothing more to find
        }
        if (next > total && w.dataStart < 0)
        {
            w.overclaiming.push_back(pos);
            next = resumeAfter(body, std::memcmp(id, "LIST", 4) == 0);
        }
        pos = next;
    }
    return w;
}

// An IEEE 754 80-bit extended number (an AIFF's sample rate) as a double:
// NaN for an infinity, a NaN or a negative number.
double extended80(const juce::uint8* b) noexcept
{
    const int exponent = ((b[0] & 0x7f) << 8) | b[1];
    juce::uint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | b[2 + i];
    if ((b[0] & 0x80) != 0 || exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

// The sample layout an AIFC compression type names: PCM in either byte
// order, offset-binary bytes, or 32-bit float. Anything else is refused by
// its name.
void settleAiffSamples(PcmLayout& w, int bits, const char* type)
{
    struct Kind
    {
        const char* type;
        int format, container; // container 0: the bits in whole bytes
        bool bigEndian, offsetBinary;
    };
    static const Kind kKinds[] = {
        { "NONE", 1, 0, true, false },  { "twos", 1, 0, true, false },  { "sowt", 1, 0, false, false },
        { "in24", 1, 3, true, false },  { "in32", 1, 4, true, false },  { "23ni", 1, 3, false, false },
        { "42ni", 1, 4, false, false }, { "raw ", 1, 1, true, true },   { "fl32", 3, 4, true, false },
        { "FL32", 3, 4, true, false },
    };
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (std::memcmp(type, k.type, 4) == 0)
            kind = &k;
    if (kind == nullptr)
    {
        if (std::memcmp(type, "fl64", 4) == 0 || std::memcmp(type, "FL64", 4) == 0)
            w.refusal = "its 64-bit float samples are not supported (32-bit float is)";
        else
        {
            char shown[5] = {};
            std::memcpy(shown, type, 4);
            w.refusal = isChunkName(type) ? "its audio is compressed as \"" + juce::String(shown).trimEnd()
                                                + "\", which is not supported"
                                          : juce::String("its audio is compressed in a way that is not supported");
        }
        return;
    }
    w.format = kind->format;
    w.bigEndian = kind->bigEndian;
    w.offsetBinary = kind->offsetBinary;
    if (w.channels == 0)
    {
        w.refusal = "its header gives no channels";
        return;
    }
    if (kind->format == 3)
    {
        w.bytesPerSample = 4;
        return;
    }
    if (bits <= 0)
    {
        w.refusal = "its header gives no sample size";
        return;
    }
    const int container = kind->container > 0 ? kind->container : (bits + 7) / 8;
    if (container > 4)
    {
        w.refusal = "its " + juce::String(container * 8) + "-bit samples are not supported (8 to 32 bits)";
        return;
    }
    if (bits > container * 8)
    {
        w.refusal = "its header gives " + juce::String(bits) + "-bit samples but room for "
                    + juce::String(container * 8) + " bits each";
        return;
    }
    w.bytesPerSample = container;
}

// The first even offset from `from` on where a chunk of that name starts:
// where a file goes on after a chunk that claims more bytes than it holds.
// The end of the file when there is none.
juce::int64 nextChunkNamed(juce::InputStream& in, juce::int64 from, juce::int64 total, const char* name)
{
    char buf[4096 + 3];
    for (juce::int64 at = from + (from & 1); at + 8 <= total; at += 4096)
    {
        if (!in.setPosition(at))
            break;
        const int got = in.read(buf, static_cast<int>(sizeof(buf)));
        for (int i = 0; i + 4 <= got; i += 2)
            if (std::memcmp(buf + i, name, 4) == 0)
                return at + i;
    }
    return total;
}

// An AIFF or AIFC file's audio, found by walking its chunks. Every sample
// size from 1 to 32 bits is read: the valid bits sit at the top of a
// container of whole bytes, as they do in a WAV. The sound chunk may come
// before or after the description; the description gives the length, and a
// sound chunk that claims past the end (or 0, as a writer that streamed the
// file leaves it) runs to the end of the file.
PcmLayout walkAiff(juce::InputStream& source)
{
    PcmLayout w;
    const juce::int64 total = source.getTotalLength();
    juce::BufferedInputStream in(&source, 1 << 16, false);
    char head[12] = {};
    if (total < 20 || in.read(head, 12) != 12 || std::memcmp(head, "FORM", 4) != 0)
        return w;
    const bool aifc = std::memcmp(head + 8, "AIFC", 4) == 0;
    if (!aifc && std::memcmp(head + 8, "AIFF", 4) != 0)
        return w;
    const auto u32 = [&in] { return static_cast<juce::uint32>(in.readIntBigEndian()); };

    bool described = false;
    juce::int64 statedFrames = 0;
    juce::int64 soundBytes = -1; // -1: runs to the end of the file
    juce::int64 pos = 12;
    char id[4] = {};
    juce::uint32 size = 0;
    while (pos + 8 <= total && chunkHeader(in, pos, true, id, size))
    {
        const juce::int64 body = pos + 8;
        juce::int64 next = body + static_cast<juce::int64>(size) + (size & 1);
        if (std::memcmp(id, "COMM", 4) == 0 && size < 18)
        {
            // A description too short to hold the channels, the length, the
            // sample size and the rate: no reader can know what the sound is.
            w.formatFound = true;
            w.refusal = "its header's description of its audio is cut short (" + juce::String(size)
                        + (size == 1 ? " byte" : " bytes") + " of the 18 it needs)";
            break;
        }
        if (std::memcmp(id, "COMM", 4) == 0)
        {
            std::array<juce::uint8, 22> d {};
            const int got = in.read(d.data(), static_cast<int>(std::min<juce::uint32>(size, 22)));
            if (got < 18)
                break;
            // A plain AIFF, and an AIFC description too short to name its
            // compression, holds big-endian PCM.
            if (!aifc || got < 22)
                std::memcpy(d.data() + 18, "NONE", 4);
            // What it says: the layout of the samples and their count.
            PcmLayout said;
            const auto channels = static_cast<juce::int16>((d[0] << 8) | d[1]);
            said.channels = channels > 0 ? static_cast<juce::uint32>(channels) : 0;
            const juce::int64 frames = (static_cast<juce::int64>(d[2]) << 24) | (d[3] << 16) | (d[4] << 8) | d[5];
            said.rate = extended80(d.data() + 8);
            settleAiffSamples(said, static_cast<juce::int16>((d[6] << 8) | d[7]), reinterpret_cast<const char*>(d.data() + 18));
            said.formatFound = true;
            if (!described)
            {
                described = true;
                w.formatFound = true;
                w.format = said.format;
                w.channels = said.channels;
                w.rate = said.rate;
                w.bytesPerSample = said.bytesPerSample;
                w.bigEndian = said.bigEndian;
                w.offsetBinary = said.offsetBinary;
                w.refusal = said.refusal;
                statedFrames = frames;
            }
            else if (!sameReading(w, said) || frames != statedFrames)
            {
                w.refusal = kTwoFormats;
                break;
            }
        }
        else if (std::memcmp(id, "SSND", 4) == 0 && w.dataStart < 0)
        {
            const juce::uint32 offset = u32();
            u32(); // block size
            w.dataStart = body + 8 + offset;
            // A size never filled in (0 or all ones, as a writer that streamed
            // the file leaves it) or past the end: the sound runs to the end.
            if (size >= 8 && size != 0xffffffffu && static_cast<juce::int64>(size) <= total - body)
                soundBytes = std::max<juce::int64>(0, static_cast<juce::int64>(size) - 8 - offset);
            next = soundBytes < 0 ? total : next;
        }
        else if (!isChunkName(id))
        {
            if (described && w.dataStart >= 0)
                break; // past what is read, bytes that are no chunk
            // Sent astray (a chunk whose size is off): the walk goes on where
            // the next chunk it needs is named.
            next = nextChunkNamed(in, pos + 2, total, described ? "SSND" : "COMM");
        }
        if (next > total && w.dataStart < 0)
            next = nextChunkNamed(in, body, total, described ? "SSND" : "COMM");
        pos = next;
    }
    if (!described && w.dataStart >= 0 && w.dataStart < total)
        w.dataBytes = soundBytes >= 0 ? std::min(soundBytes, total - w.dataStart) : total - w.dataStart;
    if (!described || w.refusal.isNotEmpty() || w.dataStart < 0)
        return w;
    if (w.dataStart > total)
    {
        w.refusal = "its audio starts past the end of the file";
        return w;
    }
    const juce::int64 inFile = total - w.dataStart;
    const juce::int64 declared = soundBytes >= 0 ? std::min(soundBytes, inFile) : inFile;
    if (statedFrames > 0 && w.frameBytes() > 0)
    {
        // The description states the length. The sound chunk may hold less
        // (then it holds what there is), or the file may end first: it was
        // cut short.
        const juce::int64 stated = statedFrames * w.frameBytes();
        juce::int64 promised = soundBytes >= 0 ? std::min(stated, soundBytes) : stated;
        // A sound chunk that holds more whole frames than the description
        // counts, and ends where the file or its next chunk does: the count
        // is the damage, and the sound is read whole.
        if (soundBytes >= 0 && soundBytes - stated >= w.frameBytes() && soundBytes <= inFile
            && chunksFollow(in, w.dataStart + soundBytes + (soundBytes & 1), total, true))
        {
            promised = soundBytes;
            w.statedShorter = true;
        }
        w.dataBytes = std::min(promised, inFile);
        w.statedBytes = promised;
    }
    else
    {
        // No length stated: what the sound chunk holds, or up to the end of
        // the file when its size was never filled in either.
        w.dataBytes = declared;
        w.statedBytes = declared;
        w.lengthUnstated = soundBytes < 0 && declared > 0;
    }
    return w;
}

// Reads the audio a walk found: the first two channels of each frame, as
// float samples.
class PcmReader : public juce::AudioFormatReader
{
public:
    PcmReader(juce::InputStream* in, const PcmLayout& l, const juce::String& name)
        : juce::AudioFormatReader(in, name), layout(l)
    {
        sampleRate = l.rate;
        numChannels = std::min<juce::uint32>(l.channels, 2);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = l.frames();
    }

    bool readSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, int count) override
    {
        clearSamplesBeyondAvailableLength(dest, numDest, destOffset, start, count, lengthInSamples);
        if (count <= 0)
            return true;
        const int bps = layout.bytesPerSample;
        const juce::int64 frame = layout.frameBytes();
        const int used = static_cast<int>(numChannels) * bps; // bytes of each frame that are read
        // Frames are read together when they are small, else only their first channels.
        const int together = frame <= 4096 ? static_cast<int>(std::max<juce::int64>(1, 65536 / frame)) : 1;
        buffer.resize(static_cast<size_t>(together == 1 ? used : together * frame));
        for (int done = 0; done < count;)
        {
            const int n = std::min(together, count - done);
            const juce::int64 at = layout.dataStart + (start + done) * frame;
            const int want = together == 1 ? used : static_cast<int>(n * frame);
            if (!input->setPosition(at) || input->read(buffer.data(), want) != want)
            {
                for (int c = 0; c < numDest; ++c)
                    if (dest[c] != nullptr)
                        std::fill(dest[c] + destOffset + done, dest[c] + destOffset + count, 0);
                return false;
            }
            for (int f = 0; f < n; ++f)
                for (int c = 0; c < numDest && c < static_cast<int>(numChannels); ++c)
                    if (dest[c] != nullptr)
                    {
                        const float v = sampleAt(buffer.data() + (together == 1 ? 0 : f * frame) + c * bps);
                        std::memcpy(dest[c] + destOffset + done + f, &v, sizeof(float));
                    }
            done += n;
        }
        return true;
    }

private:
    // One sample: its container's bytes as a number with the first byte at
    // the top (big-endian) or at the bottom, full scale 1.0. Valid bits sit at
    // the top of the container, so the bits below them need no shifting out.
    float sampleAt(const char* p) const noexcept
    {
        const auto* b = reinterpret_cast<const juce::uint8*>(p);
        const int n = layout.bytesPerSample;
        juce::uint32 word = 0;
        for (int k = 0; k < n; ++k)
            word |= static_cast<juce::uint32>(b[layout.bigEndian ? k : n - 1 - k]) << (8 * (3 - k));
        if (layout.format == 3)
        {
            float f;
            std::memcpy(&f, &word, sizeof(f));
            return f;
        }
        if (layout.offsetBinary)
            word ^= 0x80000000u;
        return static_cast<float>(static_cast<double>(static_cast<juce::int32>(word)) / 2147483648.0);
    }

    PcmLayout layout;
    std::vector<char> buffer;
};

// What a file's first bytes say it is.
enum class Content
{
    unknown,
    wav,
    aiff,
    flac,
    oggVorbis,
    mp3,
    opus, // recognised, not read
    aac   // recognised, not read (ADTS, ADIF or an MP4 container)
};

bool isMp3FrameHeader(const juce::uint8* b) noexcept
{
    // Sync, a known version and layer, a bitrate index that is not the
    // forbidden one and a known sample rate.
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0
           && (b[2] >> 4) != 15 && ((b[2] >> 2) & 3) != 3;
}

bool isAdtsHeader(const juce::uint8* b) noexcept
{
    // Sync and layer 0: AAC in ADTS frames.
    return b[0] == 0xFF && (b[1] & 0xF6) == 0xF0;
}

Content sniff(const OpenedFile& file)
{
    auto in = file.stream();
    if (in == nullptr)
        return Content::unknown;
    juce::uint8 head[512] = {};
    const int got = in->read(head, static_cast<int>(sizeof(head)));
    if (got < 12)
        return Content::unknown;
    const auto at = [&head, got](int offset, const char* tag) {
        const int n = static_cast<int>(std::strlen(tag));
        return offset >= 0 && offset + n <= got && std::memcmp(head + offset, tag, static_cast<size_t>(n)) == 0;
    };

    if ((at(0, "RIFF") || at(0, "RF64") || at(0, "BW64")) && at(8, "WAVE"))
        return Content::wav;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        return Content::aiff;
    if (at(0, "fLaC"))
        return Content::flac;
    if (at(0, "OggS") && got >= 27)
    {
        // The first packet of the first page names the codec.
        const int packet = 27 + head[26];
        if (at(packet, "\x01vorbis"))
            return Content::oggVorbis;
        if (at(packet, "OpusHead"))
            return Content::opus;
        return Content::unknown;
    }
    if (at(4, "ftyp"))
        return Content::aac;
    if (at(0, "ADIF"))
        return Content::aac;

    // An ID3 tag leads many MP3 files (and some FLAC files): look past it.
    juce::int64 start = 0;
    if (at(0, "ID3") && got >= 10)
    {
        const juce::int64 size = (static_cast<juce::int64>(head[6] & 0x7F) << 21) | ((head[7] & 0x7F) << 14)
                                 | ((head[8] & 0x7F) << 7) | (head[9] & 0x7F);
        start = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
    }
    juce::uint8 frame[4] = {};
    if (start == 0)
    {
        std::memcpy(frame, head, 4);
    }
    else if (!in->setPosition(start) || in->read(frame, 4) != 4)
    {
        return Content::unknown;
    }
    if (std::memcmp(frame, "fLaC", 4) == 0)
        return Content::flac;
    if (isAdtsHeader(frame))
        return Content::aac;
    if (isMp3FrameHeader(frame))
        return Content::mp3;
    return Content::unknown;
}

// Why a sample rate outside the range read is refused, naming the rate.
juce::String sampleRateRefusal(double rate)
{
    if (!std::isfinite(rate) || rate <= 0.0)
        return "its header gives no usable sample rate";
    const auto whole = [](double hz) { return juce::String(static_cast<juce::int64>(std::llround(hz))); };
    // A rate that rounds to a limit is shown with the decimals that tell it apart.
    const juce::String shown = std::abs(rate - std::round(rate)) > 1e-9 && rate < 1.0e12 ? juce::String(rate, 3) : whole(rate);
    return "its sample rate, " + shown + " Hz, is not supported (" + whole(kLowestSampleRate) + " to "
           + whole(kHighestSampleRate) + " Hz)";
}

// A capture emptied after a failed read, its memory given back.
void release(Capture& capture)
{
    capture.left.clear();
    capture.left.shrink_to_fit();
    capture.right.clear();
    capture.right.shrink_to_fit();
}

// Seconds as text with one decimal.
juce::String secondsText(double s)
{
    return juce::String(s, 1);
}

// A FLAC file, read frame by frame: a damaged frame reads as silence and is
// named, a damaged header is read past.
DecodeResult decodeFlac(const OpenedFile& opened, Capture& capture, double maxSeconds, const std::atomic<bool>* cancel,
                        std::atomic<float>* progress)
{
    DecodeResult result;
    FlacFrames flac(opened.stream());
    if (flac.error().isNotEmpty())
    {
        result.error = flac.error();
        return result;
    }
    const double rate = flac.sampleRate();
    if (!(rate >= kLowestSampleRate) || !(rate <= kHighestSampleRate))
    {
        result.error = sampleRateRefusal(rate);
        return result;
    }
    const double capD = maxSeconds > 0.0 ? rate * maxSeconds : 0.0;
    const auto cap = capD >= 9.0e18 ? std::numeric_limits<juce::int64>::max() : static_cast<juce::int64>(capD);
    if (cap <= 0)
    {
        result.error = "empty file";
        return result;
    }
    const auto fail = [&](const juce::String& why) {
        result = {};
        result.error = why;
        release(capture);
        return result;
    };
    const FlacFrames::Outcome read = flac.read(capture, cap, cancel, progress);
    if (read.error.isNotEmpty())
        return fail(read.error);
    const auto len = static_cast<juce::int64>(capture.left.size());
    const juce::int64 lost = read.damagedSamples();
    if (len == 0 || lost >= len)
        return fail("its audio could not be decoded");
    // Mostly damage: there is no mix to measure, and the user is told why.
    if (lost * 2 > len)
        return fail(secondsText(static_cast<double>(lost) / rate) + " of its " + secondsText(static_cast<double>(len) / rate)
                    + " seconds are damaged and could not be decoded");
    capture.left.shrink_to_fit();
    capture.right.shrink_to_fit();
    capture.sampleRate = rate;
    capture.lossy = false;
    result.truncated = read.truncated;
    result.cutShort = read.cutShort && !read.truncated;
    capture.whole = !result.truncated && !result.cutShort;
    result.headerDamaged = flac.headerDamaged() || read.lengthWrong;
    for (const auto& s : read.damaged)
        result.damagedStretches.push_back({ static_cast<double>(s.start) / rate, static_cast<double>(s.length) / rate });
    result.channels = flac.channels();
    result.ok = true;
    result.lossy = false;
    result.sampleRate = rate;
    result.seconds = static_cast<double>(len) / rate;
    if (progress != nullptr)
        progress->store(1.0f, std::memory_order_release);
    return result;
}

// The name a refusal gives a format that is recognised but not read.
const char* unreadName(Content c) noexcept
{
    switch (c)
    {
        case Content::opus: return "Opus";
        case Content::aac: return "AAC";
        default: return nullptr;
    }
}

struct Candidate
{
    std::unique_ptr<juce::AudioFormat> format;
    juce::StringArray extensions;
    bool uncompressed;
};

std::vector<Candidate> makeCandidates()
{
    std::vector<Candidate> list;
    auto add = [&list](std::unique_ptr<juce::AudioFormat> f, juce::StringArray ext, bool uncompressed) {
        list.push_back({ std::move(f), normalisedExtensions(ext), uncompressed });
    };
    add(std::make_unique<juce::WavAudioFormat>(), { ".wav", ".bwf" }, true);
    add(std::make_unique<juce::AiffAudioFormat>(), { ".aiff", ".aif" }, true);
    add(std::make_unique<juce::FlacAudioFormat>(), { ".flac" }, false);
    add(std::make_unique<juce::OggVorbisAudioFormat>(), { ".ogg" }, false);
    for (auto& p : makePlatformReaders())
    {
        const bool pcm = dynamic_cast<juce::WavAudioFormat*>(p.format.get()) != nullptr;
        add(std::move(p.format), p.extensions, pcm);
    }
    return list;
}
// Whether the candidate's reader is the one for the content.
bool readsContent(const Candidate& c, Content content)
{
    const juce::AudioFormat* f = c.format.get();
    switch (content)
    {
        case Content::wav: return dynamic_cast<const juce::WavAudioFormat*>(f) != nullptr;
        case Content::aiff: return dynamic_cast<const juce::AiffAudioFormat*>(f) != nullptr;
        case Content::flac: return dynamic_cast<const juce::FlacAudioFormat*>(f) != nullptr;
        case Content::oggVorbis: return dynamic_cast<const juce::OggVorbisAudioFormat*>(f) != nullptr;
#if JUCE_USE_MP3AUDIOFORMAT
        case Content::mp3: return dynamic_cast<const juce::MP3AudioFormat*>(f) != nullptr;
#endif
        default: return false;
    }
}
} // namespace

juce::StringArray platformAudioExtensions()
{
    juce::StringArray all;
    for (const auto& p : makePlatformReaders())
        all.addArray(normalisedExtensions(p.extensions));
    all.removeDuplicates(false);
    return all;
}

bool isAudioFile(const juce::File& file)
{
    static const char* const kExtensions[] = { ".m4a", ".aac", ".wav", ".wave", ".aif",
                                               ".aiff", ".flac", ".mp3", ".ogg" };
    const auto ext = file.getFileExtension().toLowerCase();
    for (const char* e : kExtensions)
        if (ext == e)
            return true;
    return false;
}

DecodeResult decodeFile(const juce::File& file, Capture& capture, double maxSeconds,
                        const std::atomic<bool>* cancel, std::atomic<float>* progress)
{
    DecodeResult result;
    if (file.getFullPathName().isEmpty())
    {
        result.error = "file not found";
        return result;
    }
    // Opened once; every reader below reads this opening.
    const OpenedFile opened(file);
    switch (opened.kind)
    {
        case OpenedFile::Kind::regular: break;
        case OpenedFile::Kind::folder: result.error = "it is a folder, not a file"; return result;
        case OpenedFile::Kind::missing:
            result.error = nameUnreadable(file) ? "file not found (its name is not valid UTF-8)" : "file not found";
            return result;
        case OpenedFile::Kind::other:
        case OpenedFile::Kind::unreadable: result.error = "not a readable audio file"; return result;
    }

    const juce::String ext = extensionOf(file);
    auto candidates = makeCandidates();
    const Content content = sniff(opened);
    // A WAV or AIFF file's chunks as they are: where its audio is when the
    // framework's WAV reader misses it, and always for an AIFF.
    PcmLayout layout;
    if (content == Content::wav || content == Content::aiff)
        if (auto in = opened.stream())
            layout = content == Content::wav ? walkWav(*in) : walkAiff(*in);
    // A header whose sizes contradict each other is refused with what it
    // says: no reader can know which field is the wrong one.
    if (layout.formatFound && layout.refusal.isNotEmpty())
    {
        result.error = layout.refusal;
        return result;
    }
    // Audio that no description goes with: no reader can know what it is.
    if ((content == Content::wav || content == Content::aiff) && !layout.formatFound && layout.dataBytes > 0)
    {
        result.error = "its header does not describe its audio";
        return result;
    }
    if (content == Content::flac)
        return decodeFlac(opened, capture, maxSeconds, cancel, progress);
    // An AIFF that describes its audio but holds none of it.
    if (content == Content::aiff && layout.formatFound && !layout.readable())
    {
        result.error = "empty file";
        return result;
    }
    std::unique_ptr<juce::AudioFormatReader> reader;
    SourceStream* source = nullptr; // owned by the reader
    bool uncompressed = false, streamed = false, lossyCodec = false, byContent = false, aiffReader = false,
         flacReader = false;
    const auto tryReader = [&](Candidate& c) {
        auto stream = opened.stream();
        if (stream == nullptr)
            return false;
        auto watched = std::make_unique<SourceStream>(std::move(stream));
        if (dynamic_cast<juce::AiffAudioFormat*>(c.format.get()) != nullptr)
            watched->hidden = aiffMetadataChunks(*watched);
        else if (dynamic_cast<juce::WavAudioFormat*>(c.format.get()) != nullptr)
            watched->hidden = layout.overclaiming; // never followed into a claim past the end
        source = watched.get();
        reader.reset(c.format->createReaderFor(watched.release(), true));
        if (reader == nullptr)
        {
            source = nullptr;
            return false;
        }
        uncompressed = c.uncompressed;
        aiffReader = dynamic_cast<juce::AiffAudioFormat*>(c.format.get()) != nullptr;
        flacReader = dynamic_cast<juce::FlacAudioFormat*>(c.format.get()) != nullptr;
        // Readers that pad a stream's end with silence when its header claims more.
        streamed = flacReader
                   || dynamic_cast<juce::OggVorbisAudioFormat*>(c.format.get()) != nullptr;
        lossyCodec = dynamic_cast<juce::OggVorbisAudioFormat*>(c.format.get()) != nullptr
#if JUCE_USE_MP3AUDIOFORMAT
                     || dynamic_cast<juce::MP3AudioFormat*>(c.format.get()) != nullptr
#endif
            ;
        return true;
    };

    // First the reader for what the file is, whatever its name; then the
    // readers its extension names, in their order. An AIFF is read from its
    // walk.
    Candidate* tried = nullptr;
    const bool aiffWalked = content == Content::aiff && layout.readable();
    for (auto& c : candidates)
        if (!aiffWalked && readsContent(c, content))
        {
            tried = &c;
            byContent = tryReader(c);
            break;
        }
    if (reader == nullptr && !aiffWalked)
        for (auto& c : candidates)
            if (&c != tried && c.extensions.contains(ext) && tryReader(c))
                break;
    // A WAV file's frames, held to what its bytes can hold.
    const auto framesHeld = [&opened](const juce::AudioFormatReader& r) {
        const juce::int64 frameBytes = static_cast<juce::int64>(r.numChannels) * std::max<juce::int64>(r.bitsPerSample / 8, 1);
        return std::min(r.lengthInSamples, opened.size / std::max<juce::int64>(frameBytes, 1));
    };
    int fileChannels = reader != nullptr ? static_cast<int>(std::min<unsigned int>(reader->numChannels, 65535)) : 0;
    // The framework's WAV reader found no audio, misread the channels or
    // sized the samples other than their containers (it reads 20 valid bits
    // in 24 as silence), where the file's own chunks show the audio: that is
    // read instead.
    const auto sizedAsContainers = [&layout](const juce::AudioFormatReader& r) {
        return static_cast<int>(r.bitsPerSample) == layout.bytesPerSample * 8
               && r.usesFloatingPointData == (layout.format == 3);
    };
    bool walked = false; // read from the walk of its chunks
    if (aiffWalked
        || (content == Content::wav && layout.readable()
            && (reader == nullptr || !byContent || framesHeld(*reader) <= 0 || reader->numChannels != layout.channels
                || !sizedAsContainers(*reader))))
        if (auto in = opened.stream())
        {
            reader = std::make_unique<PcmReader>(in.release(), layout, aiffWalked ? "AIFF file" : "WAV file");
            source = nullptr;
            byContent = walked = true;
            uncompressed = streamed = lossyCodec = aiffReader = flacReader = false;
            fileChannels = static_cast<int>(std::min<juce::uint32>(layout.channels, 65535));
        }
    if (reader == nullptr)
    {
        const char* name = unreadName(content);
        result.error = name != nullptr            ? juce::String(name) + " audio is not supported"
                       : nameUnreadable(file) ? "not a readable audio file (and its name is not valid UTF-8)"
                                              : "not a readable audio file";
        return result;
    }

    const double rate = reader->sampleRate;
    if (reader->numChannels == 0)
    {
        result.error = "its header gives no channels";
        return result;
    }
    if (!(rate >= kLowestSampleRate) || !(rate <= kHighestSampleRate))
    {
        // The rate as the header states it: a WAV header's is an unsigned
        // number, which the framework's reader takes for a signed one.
        const bool misread = content == Content::wav && layout.formatFound
                             && static_cast<juce::int32>(static_cast<juce::uint32>(layout.rate)) == rate;
        const double stated = walked || misread ? layout.rate : rate;
        result.error = sampleRateRefusal(stated);
        return result;
    }

    juce::int64 len = reader->lengthInSamples;
    bool aiffCut = false;
    // A damaged header (or an RF64 or streamed WAV whose size field was never
    // filled in) may claim more audio than the file holds: an uncompressed
    // file cannot hold more frames than its bytes allow. This comes before the
    // limit, so a short file that claims to be long is read whole.
    if (uncompressed && reader->bitsPerSample > 0)
    {
        const juce::int64 frameBytes = static_cast<juce::int64>(reader->numChannels)
                                       * std::max<juce::int64>(reader->bitsPerSample / 8, 1);
        // An AIFF always states its length: one longer than the file holds
        // was cut short. (A WAV's length is judged from its chunks below.)
        const juce::int64 held = opened.size / frameBytes;
        if (len > held && aiffReader)
            aiffCut = true;
        len = std::min(len, held);
    }
    const double capD = maxSeconds > 0.0 ? rate * maxSeconds : 0.0;
    const auto cap = capD >= 9.0e18 ? std::numeric_limits<juce::int64>::max() : static_cast<juce::int64>(capD);
    if (len > cap)
    {
        result.truncated = true;
        len = cap;
    }
    if (len <= 0)
    {
        result.error = "empty file";
        return result;
    }

    // The capture grows block by block with the audio actually decoded: a
    // header may claim far more than the file holds.
    capture.left.clear();
    capture.right.clear();
    capture.sampleRate = rate;
    // Lossy by what the file is when its reader knows; by its name for the
    // platform's own service.
    static const char* const kLossy[] = { ".mp3", ".m4a", ".aac", ".mp4", ".ogg", ".opus" };
    const bool knownReader = byContent || lossyCodec || uncompressed
                             || aiffReader || streamed;
    capture.lossy = knownReader ? lossyCodec
                                : std::any_of(std::begin(kLossy), std::end(kLossy),
                                              [&ext](const char* e) { return ext == e; });
    result.channels = fileChannels;

    const int ch = static_cast<int>(std::min<unsigned int>(reader->numChannels, 2));
    auto fail = [&](const char* text) {
        result.error = text;
        result.truncated = false;
        release(capture);
        return result;
    };
    if (source != nullptr)
        source->askedPastEnd = false; // readers look at the end of the file while they open it
    // Room for the length the file states (held to the limit, and for an
    // uncompressed file to its size): the capture then grows in place and is
    // never copied. A compressed file's claim is believed up to 8 frames per
    // byte of file (a 48 kbit/s stream at 48 kHz), so a false header costs
    // little; a file that holds more grows as it reads, one that holds less
    // is trimmed at the end.
    const juce::int64 room = uncompressed ? len : std::min(len, opened.size * 8);
    try
    {
        capture.left.reserve(static_cast<size_t>(room));
        capture.right.reserve(static_cast<size_t>(room));
    }
    catch (const std::bad_alloc&)
    {
    }
    juce::int64 read = 0;
    while (read < len)
    {
        if (cancel != nullptr && cancel->load(std::memory_order_acquire))
            return fail("cancelled");
        const int n = static_cast<int>(std::min<juce::int64>(len - read, kBlock));
        try
        {
            capture.left.resize(static_cast<size_t>(read + n));
            capture.right.resize(static_cast<size_t>(read + n));
        }
        catch (const std::bad_alloc&)
        {
            return fail("not enough memory to read it");
        }
        float* dest[2] = { capture.left.data() + read, capture.right.data() + read };
        const bool brokeOff = !reader->read(dest, ch, read, n);
        if (brokeOff && uncompressed)
            return fail("read error");
        // A damaged float file may hold NaN, infinite or absurdly large
        // samples: they carry no sound and would poison every measurement, so
        // they read as silence.
        if (reader->usesFloatingPointData)
            for (int c = 0; c < ch; ++c)
                for (int i = 0; i < n; ++i)
                    if (!(std::abs(dest[c][i]) <= kFarBeyondFullScale))
                    {
                        dest[c][i] = 0.0f;
                        ++result.damaged;
                    }
        if (ch == 1)
            std::copy(dest[0], dest[0] + n, dest[1]);
        read += n;

        // The file ended inside this block: a compressed stream that breaks
        // off (a file cut short), or a streamed one the reader ran out of
        // although its header claims more. Either reader fills the rest of
        // the block with silence, which is not the file's; what came before
        // is kept.
        const bool ranOut = streamed && source != nullptr && source->askedPastEnd && read < len;
        if (brokeOff || ranOut)
        {
            int kept = n;
            while (kept > 0 && dest[0][kept - 1] == 0.0f && dest[1][kept - 1] == 0.0f)
                --kept;
            read -= n - kept;
            if (brokeOff && read == 0)
                return fail("its audio could not be decoded");
            capture.left.resize(static_cast<size_t>(read));
            capture.right.resize(static_cast<size_t>(read));
            // A FLAC whose stated length the file could hold (up to 8 frames a
            // byte) was cut short; a claim beyond that is a false header.
            if (brokeOff || (flacReader && reader->lengthInSamples <= opened.size * 8))
                result.cutShort = true;
            len = read;
            result.truncated = false; // everything the file holds was read
        }
        if (progress != nullptr)
            progress->store(static_cast<float>(static_cast<double>(read) / static_cast<double>(std::max<juce::int64>(len, 1))),
                            std::memory_order_release);
    }
    if (len <= 0)
        return fail("empty file");
    // Mostly damage: there is no mix to measure, and the user is told why.
    if (result.damaged > 0 && result.damaged * 2 > len * ch)
    {
        const juce::String why = juce::String(result.damaged) + " of its " + juce::String(len * ch)
                                 + " samples are far beyond full scale or not numbers";
        const juce::int64 damaged = result.damaged;
        fail("");
        result.error = why;
        result.damaged = damaged;
        return result;
    }
    capture.left.shrink_to_fit();
    capture.right.shrink_to_fit();
    // A WAV cut short (a copy or a download that stopped): what it holds was
    // read, and the read note says where it breaks off.
    if ((((content == Content::wav || walked) && layout.cutShort()) || aiffCut) && !result.truncated)
        result.cutShort = true;
    result.lengthUnstated = walked && layout.lengthUnstated;
    result.statedShorter = walked && layout.statedShorter;
    capture.whole = !result.truncated && !result.cutShort;

    result.ok = true;
    result.lossy = capture.lossy;
    result.sampleRate = rate;
    result.seconds = static_cast<double>(len) / rate;
    return result;
}

namespace
{
// Whether a character would break or change the line a name is shown in: a
// control character (a line break, a tab, an escape), or a bidirectional
// control (a right-to-left override shows the rest of a name reversed, a
// "gpj.wav" as "vaw.jpg").
bool unsafeToShow(juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Bytes of a name as text that can be shown: each byte that is not part of a
// valid UTF-8 sequence, and each character unsafe to show, becomes U+FFFD.
// The bytes are read here, not by the framework's text functions, which step
// over a stray lead byte's neighbours.
juce::String shownBytes(const char* raw, size_t n)
{
    const auto* b = reinterpret_cast<const juce::uint8*>(raw);
    juce::String out;
    for (size_t i = 0; i < n;)
    {
        const juce::uint8 c = b[i];
        const size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        bool whole = len > 0 && i + len <= n;
        for (size_t k = 1; whole && k < len; ++k)
            whole = (b[i + k] & 0xC0) == 0x80;
        // Overlong forms, surrogates and code points past U+10FFFF are no characters either.
        if (whole && len == 3)
            whole = !(c == 0xE0 && b[i + 1] < 0xA0) && !(c == 0xED && b[i + 1] >= 0xA0);
        if (whole && len == 4)
            whole = !(c == 0xF0 && b[i + 1] < 0x90) && !(c == 0xF4 && b[i + 1] >= 0x90);
        if (!whole)
        {
            out += static_cast<juce::juce_wchar>(0xFFFD);
            ++i;
            continue;
        }
        const auto ch = juce::CharPointer_UTF8(raw + i).getAndAdvance();
        out += unsafeToShow(ch) ? static_cast<juce::juce_wchar>(0xFFFD) : ch;
        i += len;
    }
    return out;
}
} // namespace

juce::String typedNameText(const juce::String& typed)
{
    juce::String out;
    for (auto c = typed.getCharPointer(); !c.isEmpty();)
    {
        const auto ch = c.getAndAdvance();
        // Line and paragraph separators break a line as a newline does.
        const bool breaks = ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x0b || ch == 0x0c || ch == 0x85
                            || ch == 0x2028 || ch == 0x2029;
        if (breaks)
            out += ' ';
        else if (!unsafeToShow(ch))
            out += ch;
    }
    return out;
}

juce::String shownName(const juce::String& name)
{
    const char* raw = name.toRawUTF8();
    return shownBytes(raw, std::strlen(raw));
}

juce::String fileDisplayName(const juce::File& file)
{
    // The name is cut from the path's bytes (the framework's text functions
    // step over a stray lead byte's neighbours, separators included).
    const juce::String path = file.getFullPathName();
    const char* full = path.toRawUTF8();
    const char* slash = std::strrchr(full, juce::File::getSeparatorChar());
    const char* raw = slash != nullptr ? slash + 1 : full;
    return shownBytes(raw, std::strlen(raw));
}

namespace
{
// A time in the track as minutes, seconds and tenths: 0:02.1, 3:05.3.
juce::String timeInTrack(double seconds)
{
    const auto tenths = static_cast<juce::int64>(std::llround(std::max(0.0, seconds) * 10.0));
    const juce::int64 minutes = tenths / 600, rest = tenths % 600;
    return juce::String(minutes) + ":" + juce::String(rest / 10).paddedLeft('0', 2) + "." + juce::String(rest % 10);
}

// A stretch's length: hundredths under a second, tenths above.
juce::String stretchLength(double seconds)
{
    if (seconds < 0.005)
        return "under 0.01 s";
    return juce::String(seconds, seconds < 0.995 ? 2 : 1) + " s";
}
} // namespace

juce::String readNoteText(const juce::String& fileName, const DecodeResult& result)
{
    juce::String note = "Read " + fileName;
    if (result.truncated)
    {
        // Whole minutes, halves to even (720 s gives 12).
        const double minutes = result.seconds / 60.0;
        note << ", the first " << static_cast<juce::int64>(std::nearbyint(minutes)) << " minutes (the limit)";
    }
    note << ".";
    if (result.cutShort)
        note << " The file breaks off after " << juce::String(result.seconds, 1) << " seconds: only those were read.";
    if (result.headerDamaged)
        note << " Its header is damaged: the audio was read without it.";
    if (result.lengthUnstated)
        note << " Its header gives no length for its audio: it was read to the end of the file.";
    if (result.statedShorter)
        note << " Its header gives a shorter length than its audio holds: all of it was read.";
    if (result.channels > 2)
        note << " Only the first 2 of its " << result.channels << " channels were read.";
    const auto& stretches = result.damagedStretches;
    if (stretches.size() == 1)
        note << " " << stretchLength(stretches[0].seconds) << " of damaged audio at " << timeInTrack(stretches[0].start)
             << " was read as silence.";
    else if (!stretches.empty())
    {
        double all = 0.0;
        for (const auto& s : stretches)
            all += s.seconds;
        constexpr size_t kNamed = 4;
        note << " " << static_cast<int>(stretches.size()) << " damaged stretches of audio, " << stretchLength(all)
             << " in all, were read as silence: at ";
        const size_t named = std::min(stretches.size(), kNamed);
        for (size_t i = 0; i < named; ++i)
        {
            if (i > 0)
                note << (i + 1 == named && stretches.size() <= kNamed ? " and " : ", ");
            note << timeInTrack(stretches[i].start) << " (" << stretchLength(stretches[i].seconds) << ")";
        }
        if (stretches.size() > kNamed)
            note << " and " << static_cast<int>(stretches.size() - kNamed) << " more";
        note << ".";
    }
    if (result.damaged > 0)
        note << " " << result.damaged << (result.damaged == 1 ? " damaged sample was" : " damaged samples were")
             << " read as silence.";
    return note;
}

} // namespace lt
