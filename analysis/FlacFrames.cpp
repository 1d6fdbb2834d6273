#include "analysis/FlacFrames.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace lt
{

namespace
{
// The fields of a frame header that reading needs; 0 where the header
// leaves a value to the stream info.
struct FrameHeader
{
    int blockSize = 0;
    int rate = 0;
    int channels = 0;
    int bits = 0;
    bool variable = false;    // the header numbers its first sample, not its frame
    juce::uint64 number = 0;  // frame or sample number
    int length = 0;           // bytes, its checksum included
};

bool sameStream(const FrameHeader& a, const FrameHeader& b) noexcept
{
    return a.variable == b.variable && a.channels == b.channels && a.rate == b.rate && a.bits == b.bits;
}

juce::uint8 crc8(const juce::uint8* p, size_t n) noexcept
{
    juce::uint8 crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = static_cast<juce::uint8>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Reads a frame header at p (n bytes available): true when it is one, its
// checksum included.
bool parseFrameHeader(const juce::uint8* p, size_t n, FrameHeader& h) noexcept
{
    if (n < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return false;
    h = {};
    h.variable = (p[1] & 1) != 0;
    const int sizeCode = p[2] >> 4, rateCode = p[2] & 0x0f;
    const int channelCode = p[3] >> 4, bitsCode = (p[3] >> 1) & 7;
    if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3 || (p[3] & 1) != 0)
        return false;
    // The number, coded as UTF-8 is (up to 36 bits in 7 bytes).
    size_t at = 4;
    const juce::uint8 lead = p[at++];
    int more = 0;
    juce::uint64 value = 0;
    if (lead < 0x80)
        value = lead;
    else if ((lead & 0xe0) == 0xc0)
        value = lead & 0x1f, more = 1;
    else if ((lead & 0xf0) == 0xe0)
        value = lead & 0x0f, more = 2;
    else if ((lead & 0xf8) == 0xf0)
        value = lead & 0x07, more = 3;
    else if ((lead & 0xfc) == 0xf8)
        value = lead & 0x03, more = 4;
    else if ((lead & 0xfe) == 0xfc)
        value = lead & 0x01, more = 5;
    else if (lead == 0xfe)
        value = 0, more = 6;
    else
        return false;
    if (!h.variable && more > 5)
        return false;
    for (int k = 0; k < more; ++k)
    {
        if (at >= n || (p[at] & 0xc0) != 0x80)
            return false;
        value = (value << 6) | (p[at++] & 0x3f);
    }
    h.number = value;
    if (sizeCode == 1)
        h.blockSize = 192;
    else if (sizeCode <= 5)
        h.blockSize = 576 << (sizeCode - 2);
    else if (sizeCode == 6)
    {
        if (at >= n)
            return false;
        h.blockSize = p[at++] + 1;
    }
    else if (sizeCode == 7)
    {
        if (at + 1 >= n)
            return false;
        h.blockSize = ((p[at] << 8) | p[at + 1]) + 1;
        at += 2;
    }
    else
        h.blockSize = 256 << (sizeCode - 8);
    static const int kRates[12] = { 0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000 };
    if (rateCode < 12)
        h.rate = kRates[rateCode];
    else if (rateCode == 12)
    {
        if (at >= n)
            return false;
        h.rate = p[at++] * 1000;
    }
    else
    {
        if (at + 1 >= n)
            return false;
        h.rate = ((p[at] << 8) | p[at + 1]) * (rateCode == 14 ? 10 : 1);
        at += 2;
    }
    static const int kBits[8] = { 0, 8, 12, 0, 16, 20, 24, 32 };
    h.bits = kBits[bitsCode];
    h.channels = channelCode <= 7 ? channelCode + 1 : 2;
    h.length = static_cast<int>(at) + 1;
    return at < n && crc8(p, at) == p[at];
}

// The checksum every frame ends with (polynomial 0x8005), over all its bytes
// before it.
struct Crc16
{
    std::array<juce::uint16, 256> table {};
    Crc16()
    {
        for (int i = 0; i < 256; ++i)
        {
            auto c = static_cast<juce::uint16>(i << 8);
            for (int k = 0; k < 8; ++k)
                c = static_cast<juce::uint16>((c & 0x8000) != 0 ? (c << 1) ^ 0x8005 : c << 1);
            table[static_cast<size_t>(i)] = c;
        }
    }
    juce::uint16 add(juce::uint16 crc, juce::uint8 byte) const noexcept
    {
        return static_cast<juce::uint16>((crc << 8) ^ table[static_cast<size_t>((crc >> 8) ^ byte)]);
    }
};

// A window on the file, refilled as the reading moves on.
class Window
{
public:
    Window(juce::InputStream& s, juce::int64 end) : in(s), fileEnd(end) {}

    // Bytes from `at` on: at least `need` of them unless the file ends first;
    // *got says how many.
    const juce::uint8* at(juce::int64 pos, juce::int64 need, juce::int64& got)
    {
        if (pos < start || pos + need > start + static_cast<juce::int64>(size))
        {
            const juce::int64 n = std::min(std::max<juce::int64>(need, 1 << 22), fileEnd - pos);
            buf.resize(static_cast<size_t>(std::max<juce::int64>(n, 0)));
            start = pos;
            size = n > 0 && in.setPosition(pos) ? static_cast<size_t>(std::max(0, in.read(buf.data(), static_cast<int>(n)))) : 0;
        }
        got = start + static_cast<juce::int64>(size) - pos;
        return buf.data() + (pos - start);
    }

private:
    juce::InputStream& in;
    juce::int64 fileEnd;
    std::vector<juce::uint8> buf;
    juce::int64 start = 0;
    size_t size = 0;
};

// The stream info block's fields.
struct StreamInfo
{
    bool present = false; // the first block is one, and its fields make sense
    int minBlock = 0, maxBlock = 0, rate = 0, channels = 0, bits = 0;
    juce::uint64 total = 0;
    std::array<juce::uint8, 34> raw {};
};

StreamInfo parseStreamInfo(const juce::uint8* b) noexcept
{
    StreamInfo s;
    std::memcpy(s.raw.data(), b, 34);
    s.minBlock = (b[0] << 8) | b[1];
    s.maxBlock = (b[2] << 8) | b[3];
    s.rate = (b[10] << 12) | (b[11] << 4) | (b[12] >> 4);
    s.channels = ((b[12] >> 1) & 7) + 1;
    s.bits = (((b[12] & 1) << 4) | (b[13] >> 4)) + 1;
    s.total = (static_cast<juce::uint64>(b[13] & 0x0f) << 32) | (static_cast<juce::uint64>(b[14]) << 24)
              | (static_cast<juce::uint64>(b[15]) << 16) | (static_cast<juce::uint64>(b[16]) << 8) | b[17];
    s.present = s.minBlock >= 16 && s.maxBlock >= s.minBlock && s.rate > 0 && s.bits >= 4;
    return s;
}

// A stream info block with the given fields, its length and checksum
// unknown.
std::array<juce::uint8, 34> makeStreamInfo(int minBlock, int maxBlock, int rate, int channels, int bits)
{
    std::array<juce::uint8, 34> b {};
    b[0] = static_cast<juce::uint8>(minBlock >> 8);
    b[1] = static_cast<juce::uint8>(minBlock);
    b[2] = static_cast<juce::uint8>(maxBlock >> 8);
    b[3] = static_cast<juce::uint8>(maxBlock);
    b[10] = static_cast<juce::uint8>(rate >> 12);
    b[11] = static_cast<juce::uint8>(rate >> 4);
    b[12] = static_cast<juce::uint8>(((rate & 0x0f) << 4) | ((channels - 1) << 1) | ((bits - 1) >> 4));
    b[13] = static_cast<juce::uint8>(((bits - 1) & 0x0f) << 4);
    return b;
}

bool readAt(juce::InputStream& in, juce::int64 at, void* dest, int n)
{
    return in.setPosition(at) && in.read(dest, n) == n;
}

// Where the frame at `pos` ends, found by decoding it alone: for a frame
// whose end no following header marks (the bytes after it are damaged).
// -1 when it does not decode whole.
juce::int64 decodedEnd(juce::InputStream& input, const std::vector<juce::uint8>& header, juce::int64 pos, juce::int64 bound)
{
    struct Trial
    {
        juce::InputStream& in;
        const std::vector<juce::uint8>& header;
        juce::int64 pos, bound, at = 0;
        bool error = false, decoded = false;
        juce::int64 end = -1;
    } t { input, header, pos, bound };
    const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
        auto& trial = *static_cast<Trial*>(client);
        const auto headerSize = static_cast<juce::int64>(trial.header.size());
        const juce::int64 total = headerSize + trial.bound - trial.pos;
        const auto n = static_cast<size_t>(std::max<juce::int64>(0, std::min<juce::int64>(static_cast<juce::int64>(*bytes), total - trial.at)));
        for (size_t i = 0; i < n;)
        {
            if (trial.at < headerSize)
            {
                buffer[i++] = trial.header[static_cast<size_t>(trial.at++)];
                continue;
            }
            const int want = static_cast<int>(n - i);
            if (!trial.in.setPosition(trial.pos + trial.at - headerSize) || trial.in.read(buffer + i, want) != want)
            {
                *bytes = i;
                return i > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
            }
            i += static_cast<size_t>(want);
            trial.at += want;
        }
        *bytes = n;
        return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto write = [](const FLAC__StreamDecoder* d, const FLAC__Frame*, const FLAC__int32* const[], void* client) {
        auto& trial = *static_cast<Trial*>(client);
        FLAC__uint64 at = 0;
        if (!trial.error && FLAC__stream_decoder_get_decode_position(d, &at))
            trial.end = trial.pos + static_cast<juce::int64>(at) - static_cast<juce::int64>(trial.header.size());
        trial.decoded = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    };
    const auto tell = [](const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
        *offset = static_cast<FLAC__uint64>(static_cast<Trial*>(client)->at);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
        static_cast<Trial*>(client)->error = true;
    };
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                  FLAC__stream_decoder_delete);
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream(decoder.get(), read, nullptr, tell, nullptr, nullptr, write, nullptr, error, &t)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;
    for (int i = 0; i < 4 && !t.decoded && !t.error; ++i)
        if (!FLAC__stream_decoder_process_single(decoder.get()))
            break;
    FLAC__stream_decoder_finish(decoder.get());
    return t.end;
}

// Every frame from `from` on that passes its checksum, in file order.
std::vector<FlacFrames::Frame> findFrames(juce::InputStream& input, juce::int64 fileEnd, const FrameHeader& first,
                                          juce::int64 from, int bits, int fixedBlock, const std::vector<juce::uint8>& header)
{
    static const Crc16 crc16;
    std::vector<FlacFrames::Frame> frames;
    Window window(input, fileEnd);
    // A frame header of this stream at `at`.
    const auto headerAt = [&](juce::int64 at, FrameHeader& h) {
        juce::int64 got = 0;
        const juce::uint8* p = window.at(at, 16, got);
        return got >= 2 && p[0] == 0xff && parseFrameHeader(p, static_cast<size_t>(std::min<juce::int64>(got, 16)), h)
               && sameStream(h, first);
    };
    const auto nextHeader = [&](juce::int64 at, FrameHeader& h) {
        for (; at + 1 < fileEnd; ++at)
        {
            juce::int64 got = 0;
            const juce::uint8* p = window.at(at, 2, got);
            if (got >= 2 && p[0] == 0xff && (p[1] & 0xfe) == 0xf8 && headerAt(at, h))
                return at;
        }
        return fileEnd;
    };
    FrameHeader h;
    juce::int64 pos = headerAt(from, h) ? from : nextHeader(from + 1, h);
    juce::int64 lastEnd = -1; // the first sample after the last frame kept
    while (pos < fileEnd)
    {
        // The frame ends where the next header of the stream starts (or the
        // file ends) and the checksum of the bytes before matches: a header
        // pattern inside a frame's data never passes both.
        const juce::int64 verbatim = static_cast<juce::int64>(h.blockSize) * h.channels * ((bits + 8) / 8);
        const juce::int64 bound = std::min(fileEnd, pos + 2 * verbatim + 4096);
        juce::int64 end = -1, beforeSync = -1;
        juce::uint16 crc = 0;
        juce::int64 got = 0;
        const juce::uint8* p = window.at(pos, bound - pos, got);
        for (juce::int64 e = 0; pos + e + 2 <= bound && e + 2 <= got; ++e)
        {
            const juce::int64 q = pos + e + 2; // where the frame would end
            if (e > h.length && crc == ((p[e] << 8) | p[e + 1]))
            {
                FrameHeader next;
                if (q == fileEnd || (q < pos + got && p[e + 2] == 0xff && headerAt(q, next)))
                {
                    end = q;
                    break;
                }
                // The next header damaged past its sync code: the frame ends
                // there if no better end is found.
                if (beforeSync < 0 && q + 1 < pos + got && p[e + 2] == 0xff && (p[e + 3] & 0xfe) == 0xf8)
                    beforeSync = q;
                p = window.at(pos, bound - pos, got); // a header check may have moved the window
            }
            crc = crc16.add(crc, p[e]);
        }
        if (end < 0)
            end = beforeSync;
        if (end < 0)
        {
            // No header follows: the bytes after the frame are damaged too.
            // Decoded alone, the frame shows where it ends.
            end = decodedEnd(input, header, pos, bound);
            if (end <= pos || end > bound)
                end = -1;
            else
            {
                juce::int64 n = 0;
                const juce::uint8* q = window.at(pos, end - pos, n);
                juce::uint16 c = 0;
                for (juce::int64 i = 0; i + 2 < end - pos && n >= end - pos; ++i)
                    c = crc16.add(c, q[i]);
                if (n < end - pos || c != ((q[end - pos - 2] << 8) | q[end - pos - 1]))
                    end = -1;
            }
        }
        if (end < 0)
        {
            // Damaged: its audio is lost; the next header may start the next
            // good frame.
            pos = nextHeader(pos + 1, h);
            continue;
        }
        const juce::int64 start = h.variable ? static_cast<juce::int64>(h.number)
                                             : static_cast<juce::int64>(h.number) * fixedBlock;
        // A frame that starts before the last one ended repeats it (or its
        // number is damaged): it is not kept.
        if (start >= lastEnd)
        {
            frames.push_back({ pos, static_cast<int>(end - pos), start, h.blockSize });
            lastEnd = start + h.blockSize;
        }
        pos = end;
        if (pos < fileEnd && !headerAt(pos, h))
            pos = nextHeader(pos + 1, h);
    }
    return frames;
}
} // namespace

juce::int64 FlacFrames::Outcome::damagedSamples() const noexcept
{
    juce::int64 n = 0;
    for (const auto& s : damaged)
        n += s.length;
    return n;
}

FlacFrames::FlacFrames(std::unique_ptr<juce::InputStream> in) : input(std::move(in))
{
    why = "its audio could not be decoded";
    if (input == nullptr)
        return;
    const juce::int64 total = input->getTotalLength();
    fileEnd = total;
    juce::uint8 tag[3] = {};
    if (total >= 128 && readAt(*input, total - 128, tag, 3) && std::memcmp(tag, "TAG", 3) == 0)
        fileEnd = total - 128; // an ID3 tag at the end, as some taggers add

    // "fLaC", after an ID3 tag when one leads.
    juce::uint8 head[10] = {};
    if (!readAt(*input, 0, head, 10))
        return;
    juce::int64 marker = 0;
    if (std::memcmp(head, "ID3", 3) == 0)
        marker = 10 + ((static_cast<juce::int64>(head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f))
                 + ((head[5] & 0x10) != 0 ? 10 : 0);
    juce::uint8 magic[4] = {};
    if (!readAt(*input, marker, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0)
        return;

    // The metadata blocks: the stream info first, each within the file, the
    // last one marked so.
    StreamInfo info;
    juce::uint8 block[4 + 34] = {};
    if (readAt(*input, marker + 4, block, sizeof(block)) && (block[0] & 0x7f) == 0)
        info = parseStreamInfo(block + 4);
    bool walked = true;
    juce::int64 pos = marker + 4;
    for (int n = 0;; ++n)
    {
        juce::uint8 h[4] = {};
        if (n > 100000 || !readAt(*input, pos, h, 4))
        {
            walked = false;
            break;
        }
        const int type = h[0] & 0x7f;
        const juce::int64 length = (h[1] << 16) | (h[2] << 8) | h[3];
        if (type == 127 || (n == 0) != (type == 0) || (type == 0 && length != 34))
        {
            walked = false;
            break;
        }
        pos += 4 + length;
        if (pos > fileEnd)
        {
            walked = false;
            break;
        }
        if ((h[0] & 0x80) != 0)
            break;
    }

    // The first frame: where the walk ends when a frame starts there, else
    // the first frame header found after the marker.
    const auto frameAt = [this](juce::int64 at, FrameHeader& h) {
        juce::uint8 b[16] = {};
        const int n = static_cast<int>(std::min<juce::int64>(16, fileEnd - at));
        return n > 0 && readAt(*input, at, b, n) && parseFrameHeader(b, static_cast<size_t>(n), h);
    };
    FrameHeader first;
    bool found = false;
    if (walked && pos == fileEnd)
    {
        why = "empty file";
        return;
    }
    bool intact = false; // the header walked, and a frame starts where it ends
    if (walked && frameAt(pos, first))
    {
        framesStart = pos;
        found = intact = true;
    }
    else
    {
        // Scanned in blocks that overlap by a header's length.
        std::vector<juce::uint8> buf(1 << 16);
        for (juce::int64 at = marker + 4; at < fileEnd && !found; at += static_cast<juce::int64>(buf.size()) - 16)
        {
            const int n = static_cast<int>(std::min<juce::int64>(static_cast<juce::int64>(buf.size()), fileEnd - at));
            if (!readAt(*input, at, buf.data(), n))
                break;
            for (int i = 0; i + 1 < n && !found; ++i)
                if (buf[static_cast<size_t>(i)] == 0xff
                    && parseFrameHeader(buf.data() + i, static_cast<size_t>(std::min(16, n - i)), first)
                    && (!info.present
                        || ((first.rate == 0 || first.rate == info.rate) && (first.bits == 0 || first.bits == info.bits)
                            && first.channels == info.channels)))
                {
                    found = true;
                    framesStart = at + i;
                }
            if (n < static_cast<int>(buf.size()))
                break;
        }
        if (!found)
            return;
        // The header walked and the frames start after it, the first ones
        // damaged: the walk stands, and what was lost is read as silence.
        const bool fromTheStart = (first.variable ? first.number : first.number * static_cast<juce::uint64>(first.blockSize)) == 0;
        if (walked && framesStart > pos && !fromTheStart)
            framesStart = pos;
        else
            damagedHeader = true;
    }

    // What decoding needs: the frame's own fields, the stream info's where
    // the frame leaves them to it.
    const bool infoUsable = info.present && info.rate <= 655350 && info.bits <= 32;
    rate = first.rate > 0 ? first.rate : infoUsable ? info.rate : 0;
    const int bits = first.bits > 0 ? first.bits : infoUsable ? info.bits : 0;
    channelCount = first.channels;
    if (infoUsable && (first.rate != 0 && first.rate != info.rate))
        damagedHeader = true; // the stream info contradicts the frames
    if (bits == 0)
        return;
    // A stream of fixed-size blocks numbers its frames: the block size (every
    // frame's but the last's, so the first's) turns a frame's number into its
    // first sample's.
    const int fixedBlock = first.variable ? 0 : first.blockSize;
    const auto made = makeStreamInfo(fixedBlock > 0 ? std::max(16, fixedBlock) : 16, fixedBlock > 0 ? std::max(16, fixedBlock) : 65535,
                                     rate > 0 ? rate : 1, channelCount, bits);
    // Neither the length nor the checksum of the audio is claimed: the
    // frames say how much there is.
    streamHeader.assign({ 'f', 'L', 'a', 'C', 0x80, 0, 0, 34 });
    streamHeader.insert(streamHeader.end(), made.begin(), made.end());
    blockSize = fixedBlock;
    frames = findFrames(*input, fileEnd, first, framesStart, bits, fixedBlock, streamHeader);
    if (frames.empty())
        return;
    // Intact, the audio starts where its first frame says, usually at sample
    // 0 (a stream saved from its middle numbers on from there); otherwise at
    // 0, and what came before the first good frame was lost.
    if (intact && frames.front().offset == framesStart)
        firstSample = frames.front().start;
    // The length the header states, when the file could hold it (up to 8
    // samples a byte): a longer claim is a false header, not a promise.
    if (infoUsable && !damagedHeader && info.total > 0
        && info.total <= static_cast<juce::uint64>(std::max<juce::int64>(0, fileEnd - framesStart)) * 8)
        statedSamples = static_cast<juce::int64>(info.total);
    why.clear();
}


FlacFrames::~FlacFrames() = default;

// The state of one read, shared with the decoder's callbacks. The decoder
// is handed the stream header made above and then the frames that passed
// their checksums, back to back, one run of adjoining frames at a time (the
// decoder starts afresh for each: given a gap, it would put silence in place
// of the frame after it too); each frame it decodes is placed at its first
// sample, and what lies between the runs (lost to damage) reads as silence
// and is named.
struct FlacFrames::Decoding
{
    Decoding(FlacFrames& o, Capture& c, juce::int64 l, const std::atomic<bool>* stop, std::atomic<float>* done)
        : owner(o), capture(c), limit(l), cancel(stop), progress(done)
    {
    }

    FlacFrames& owner;
    Capture& capture;
    juce::int64 limit;
    const std::atomic<bool>* cancel;
    std::atomic<float>* progress;

    size_t handed = 0;        // frames handed to the decoder
    size_t runEnd = 0;        // the first frame of the next run
    juce::int64 handedBytes = 0; // of the current one (the header counts as frame -1)
    bool headerHanded = false;
    size_t placed = 0;        // frames looked for in what the decoder gives
    juce::int64 written = 0;  // samples in the capture
    juce::int64 nextProgress = 65536;
    bool errorSeen = false;   // since the last frame decoded
    bool stopped = false, cancelled = false, outOfMemory = false;
    Outcome outcome;

    void markDamaged(juce::int64 start, juce::int64 n)
    {
        if (n <= 0)
            return;
        auto& d = outcome.damaged;
        if (!d.empty() && d.back().start + d.back().length == start)
            d.back().length += n;
        else
            d.push_back({ start, n });
    }

    // Appends n samples (silence when src is null), held to the limit.
    void append(const FLAC__int32* const* src, int channels, int bits, juce::int64 n)
    {
        if (written + n > limit)
        {
            n = limit - written;
            outcome.truncated = true;
            stopped = true;
        }
        if (n <= 0)
            return;
        try
        {
            capture.left.resize(static_cast<size_t>(written + n));
            capture.right.resize(static_cast<size_t>(written + n));
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = stopped = true;
            return;
        }
        if (src != nullptr)
        {
            const float scale = 1.0f / static_cast<float>(juce::int64 { 1 } << (bits - 1));
            const FLAC__int32* l = src[0];
            const FLAC__int32* r = src[channels > 1 ? 1 : 0];
            float* outL = capture.left.data() + written;
            float* outR = capture.right.data() + written;
            for (juce::int64 i = 0; i < n; ++i)
            {
                outL[i] = static_cast<float>(l[i]) * scale;
                outR[i] = static_cast<float>(r[i]) * scale;
            }
        }
        written += n;
    }

    // Silence up to sample `to`, named as damage.
    void lose(juce::int64 to)
    {
        const juce::int64 from = written;
        if (to > from)
            append(nullptr, 0, 0, to - from);
        markDamaged(from, written - from);
    }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& d = *static_cast<Decoding*>(client);
        auto& o = d.owner;
        size_t done = 0;
        while (done < *bytes)
        {
            const juce::uint8* from = nullptr;
            juce::int64 left = 0, fileAt = -1;
            if (!d.headerHanded)
            {
                from = o.streamHeader.data() + d.handedBytes;
                left = static_cast<juce::int64>(o.streamHeader.size()) - d.handedBytes;
            }
            else if (d.handed < d.runEnd)
            {
                const Frame& f = o.frames[d.handed];
                fileAt = f.offset + d.handedBytes;
                left = f.size - d.handedBytes;
            }
            else
                break;
            const auto n = static_cast<size_t>(std::min<juce::int64>(left, static_cast<juce::int64>(*bytes - done)));
            if (from != nullptr)
                std::memcpy(buffer + done, from, n);
            else if (!o.input->setPosition(fileAt) || o.input->read(buffer + done, static_cast<int>(n)) != static_cast<int>(n))
                break;
            done += n;
            d.handedBytes += static_cast<juce::int64>(n);
            if (d.handedBytes == (d.headerHanded ? o.frames[d.handed].size : static_cast<juce::int64>(o.streamHeader.size())))
            {
                if (d.headerHanded)
                    ++d.handed;
                d.headerHanded = true;
                d.handedBytes = 0;
            }
        }
        *bytes = done;
        return done > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__bool eof(const FLAC__StreamDecoder*, void* client)
    {
        const auto& d = *static_cast<Decoding*>(client);
        return d.headerHanded && d.handed >= d.runEnd;
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        static_cast<Decoding*>(client)->errorSeen = true;
    }

    static bool silent(const FLAC__Frame* frame, const FLAC__int32* const buffer[]) noexcept
    {
        for (unsigned c = 0; c < frame->header.channels; ++c)
            for (unsigned i = 0; i < frame->header.blocksize; ++i)
                if (buffer[c][i] != 0)
                    return false;
        return true;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client)
    {
        auto& d = *static_cast<Decoding*>(client);
        try
        {
            return d.place(frame, buffer);
        }
        catch (...) // nothing may leave a callback of the C library
        {
            d.outOfMemory = d.stopped = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }

    FLAC__StreamDecoderWriteStatus place(const FLAC__Frame* frame, const FLAC__int32* const buffer[])
    {
        if (cancel != nullptr && cancel->load(std::memory_order_acquire))
        {
            cancelled = stopped = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const bool afterError = std::exchange(errorSeen, false);
        const auto& h = frame->header;
        const juce::int64 number = h.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                       ? static_cast<juce::int64>(h.number.sample_number)
                                       : static_cast<juce::int64>(h.number.frame_number) * h.blocksize;
        // Which of the frames handed over this is: the decoder also gives
        // silence of its own for the frames between two that are apart,
        // which is left out here (the gap is filled below).
        const auto& frames = owner.frames;
        size_t k = placed;
        while (k < frames.size() && frames[k].start < number)
            ++k;
        if (k == frames.size() || frames[k].start != number)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        placed = k + 1;
        const juce::int64 start = number - owner.firstSample;
        if (start < written)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        lose(start);
        if (!stopped)
        {
            // A frame the decoder could not decode after all comes as silence
            // right after its error.
            const bool failed = afterError && silent(frame, buffer);
            const juce::int64 from = written;
            append(failed ? nullptr : buffer, static_cast<int>(h.channels), static_cast<int>(h.bits_per_sample), h.blocksize);
            if (failed)
                markDamaged(from, written - from);
        }
        if (progress != nullptr && written >= nextProgress)
        {
            nextProgress = written + 65536;
            progress->store(static_cast<float>(static_cast<double>(placed) / static_cast<double>(std::max<size_t>(frames.size(), 1))),
                            std::memory_order_release);
        }
        return stopped ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
};

FlacFrames::Outcome FlacFrames::read(Capture& capture, juce::int64 limit, const std::atomic<bool>* cancel,
                                     std::atomic<float>* progress)
{
    Decoding d(*this, capture, limit, cancel, progress);
    if (why.isNotEmpty())
    {
        d.outcome.error = why;
        return d.outcome;
    }
    capture.left.clear();
    capture.right.clear();
    // Room for the stated length (a false claim was dropped), else for what
    // the frames found hold; more grows as it comes.
    const juce::int64 inFrames = frames.back().start + 65536 - firstSample;
    const juce::int64 room = std::max<juce::int64>(0, std::min(limit, std::max(statedSamples, inFrames)));
    try
    {
        capture.left.reserve(static_cast<size_t>(room));
        capture.right.reserve(static_cast<size_t>(room));
    }
    catch (const std::bad_alloc&)
    {
    }

    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                  FLAC__stream_decoder_delete);
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream(decoder.get(), Decoding::read, nullptr, nullptr, nullptr, Decoding::eof,
                                            Decoding::write, nullptr, Decoding::error, &d)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        d.outcome.error = "not enough memory to read it";
        return d.outcome;
    }
    while (!d.stopped && d.handed < frames.size())
    {
        // The next run: the frames that follow on from each other.
        d.runEnd = d.handed + 1;
        while (d.runEnd < frames.size()
               && frames[d.runEnd].start == frames[d.runEnd - 1].start + frames[d.runEnd - 1].samples)
            ++d.runEnd;
        if (d.handed > 0 && !FLAC__stream_decoder_reset(decoder.get()))
            break;
        d.headerHanded = false;
        d.handedBytes = 0;
        while (!d.stopped)
        {
            if (!FLAC__stream_decoder_process_single(decoder.get()))
                break;
            const auto state = FLAC__stream_decoder_get_state(decoder.get());
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                break;
        }
        d.handed = d.runEnd; // a frame the decoder did not take is lost with it
    }
    FLAC__stream_decoder_finish(decoder.get());

    auto& out = d.outcome;
    if (d.cancelled)
        out.error = "cancelled";
    else if (d.outOfMemory)
        out.error = "not enough memory to read it";
    if (out.error.isNotEmpty() || out.truncated || d.written == 0)
        return out;

    // The header states more than the frames hold. When the rest of the file
    // after the last good frame is about as long as that audio would take,
    // it is there but damaged: it reads as silence and is named. When it is
    // not, the file was cut short.
    if (statedSamples > d.written)
    {
        const Frame& last = frames.back();
        juce::int64 bytes = 0;
        for (const auto& f : frames)
            bytes += f.size;
        const juce::int64 rest = fileEnd - (last.offset + last.size);
        const double bytesPerSample = static_cast<double>(bytes) / static_cast<double>(d.written);
        const juce::int64 missing = std::min(statedSamples, limit) - d.written;
        if (static_cast<double>(rest) >= 0.5 * static_cast<double>(missing) * bytesPerSample)
        {
            d.lose(d.written + missing);
            if (d.outOfMemory)
                out.error = "not enough memory to read it";
            if (statedSamples > limit)
                out.truncated = true;
        }
        else if (rest == 0 && blockSize > 0 && last.samples < blockSize && frames.size() > 1)
            out.lengthWrong = true; // it ends with the short frame a stream ends with: the stated length is the damage
        else
            out.cutShort = true;
    }
    return out;
}

} // namespace lt
