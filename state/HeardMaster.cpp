/*
 * Turns a per-second measurement and a whole-track check of a master into text and tree
 * properties, and back. Words writes 32-bit values in a fixed order and Reader takes them in that
 * order, so insightText and readInsightText must change together. Reading expects damage: decode
 * bounds the size before allocating, Reader remembers a failure until done() is asked, and the
 * sound checks judge the figures last. Both read functions fill a local value and hand it over
 * only when all has passed. A check contains its measurement's text, so a bad measurement refuses
 * the whole check.
 */
#include "state/HeardMaster.h"

#include "state/Figures.h"
#include "state/Stored.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lt
{
namespace
{
using namespace stored;

// The first word of each measurement record. A change in the order of the words needs a new value
// here, since the size check alone can't see two fields swapped.
constexpr std::int32_t kInsightFormat = 1;
// Takes lowHitOverHeld as the last metric. The measured flags are counted with it too, so both
// arrays must have this length or the written size no longer fits kInsightHeadWords.
constexpr int kMetrics = lowHitOverHeld + 1;
// 32-bit words: format and count, duration, the metrics and their flags,
// the four bands, the region shares and the kick frames.
constexpr int kInsightHeadWords = 2 + 1 + kMetrics + kMetrics + 4 + 6 * 4 + 1;
// Per second: time, class, cell loudness, level, the parts' bands, the band
// peaks, three values, the region shares, three values.
constexpr int kSecondWords = 4 + 4 * kNumBands + kNumBands + 3 + 6 + 3;
// The analysis is stored as the bytes of the struct itself, so a build where Analysis has another
// size refuses the record.
constexpr int kAnalysisBytes = static_cast<int>(sizeof(Analysis));

// A little-endian record of 32-bit words, written and read in order.
class Words
{
public:
    void put(float v)
    {
        std::uint32_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        putBits(u);
    }
    void put(std::int32_t v) { putBits(static_cast<std::uint32_t>(v)); }
    void put(const float* v, int n)
    {
        for (int i = 0; i < n; ++i)
            put(v[i]);
    }
    juce::MemoryBlock& block() { return bytes; }

private:
    void putBits(std::uint32_t u)
    {
        // Shifting the bytes out fixes their order whatever the machine's own: 1.0f, with the bits
        // 3F800000, is stored as 00 00 80 3F.
        const std::uint8_t b[4] = { static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                    static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24) };
        bytes.append(b, 4);
    }
    juce::MemoryBlock bytes;
};

// Only points into the block, which must outlive it and stay unchanged. A failed read leaves ok
// false for good but lets the reading go on, so a caller may read the whole record and ask done()
// once at the end.
class Reader
{
public:
    Reader(const juce::MemoryBlock& b) : data(static_cast<const std::uint8_t*>(b.getData())), size(b.getSize()) {}

    // A finite float; a non-finite one marks the record as damaged.
    float real()
    {
        const std::uint32_t u = bits();
        float v = 0.0f;
        std::memcpy(&v, &u, sizeof v);
        if (!std::isfinite(v))
        {
            ok = false;
            return 0.0f;
        }
        return v;
    }
    void real(float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = real();
    }
    std::int32_t whole() { return static_cast<std::int32_t>(bits()); }
    // 0 or 1; anything else marks the record as damaged.
    bool flag()
    {
        const std::int32_t v = whole();
        ok = ok && (v == 0 || v == 1);
        return v == 1;
    }
    // Leftover bytes count as damage too: the record has to end exactly where the reading does.
    bool done() const { return ok && at == size; }

    bool ok = true;

private:
    std::uint32_t bits()
    {
        if (at + 4 > size)
        {
            ok = false;
            at = size;
            return 0;
        }
        const std::uint8_t* b = data + at;
        at += 4;
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
               | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// The bytes of a base64 text that declares between 1 and `most` bytes: the
// count is read before anything is decoded, so a damaged one never sizes an
// allocation. False for an absent, damaged, cut or over-long text.
bool decode(const juce::String& text, int most, juce::MemoryBlock& out)
{
    const int dot = text.indexOfChar('.');
    // The framework's text is the byte count, a dot, then six bits per character, so one to ten
    // digits must come before the dot. An empty text has no dot (-1) and stops here.
    if (dot < 1 || dot > 10)
        return false;
    const int declared = leadingInt(text.substring(0, dot));
    if (declared < 1 || declared > most)
        return false;
    // The framework's decoder fills what a cut text leaves out with zeros: a
    // text needs all its characters.
    const int chars = static_cast<int>((static_cast<std::int64_t>(declared) * 8 + 5) / 6);
    if (text.length() < dot + 1 + chars)
        return false;
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text.substring(0, dot + 1 + chars)) || static_cast<int>(block.getSize()) != declared)
        return false;
    out = std::move(block);
    return true;
}
} // namespace

juce::String insightText(const Insight& in)
{
    // The empty text is one readInsightText refuses, so a check saved with such a measurement is
    // not taken back by readVerifiedTree.
    if (!in.valid || in.seconds.size() > static_cast<size_t>(kMaxStoredInsightSeconds))
        return {};
    Words w;
    w.put(kInsightFormat);
    w.put(static_cast<std::int32_t>(in.seconds.size()));
    w.put(in.duration);
    w.put(in.metric, kMetrics);
    for (bool m : in.measured)
        w.put(static_cast<std::int32_t>(m ? 1 : 0));
    w.put(in.boomHz);
    w.put(in.kickBandHz);
    w.put(in.leadBand, 2);
    for (const auto& region : in.regionShare)
        w.put(region, 4);
    w.put(static_cast<std::int32_t>(in.frames));
    for (const auto& s : in.seconds)
    {
        w.put(s.time);
        w.put(static_cast<std::int32_t>(s.cellClass));
        w.put(s.cellLoudness);
        w.put(s.level);
        for (const auto& part : s.bandLevels)
            w.put(part, kNumBands);
        w.put(s.bandPeak, kNumBands);
        w.put(s.peakOverLevel);
        w.put(s.mud);
        w.put(s.presence);
        w.put(s.centreShare, 6);
        w.put(s.kickOverBass);
        w.put(s.bassBoom);
        w.put(s.leadOverRest);
    }
    return w.block().toBase64Encoding();
}

bool readInsightText(const juce::String& text, Insight& out)
{
    constexpr int most = (kInsightHeadWords + kMaxStoredInsightSeconds * kSecondWords) * 4;
    juce::MemoryBlock block;
    if (!decode(text, most, block))
        return false;
    Reader r(block);
    if (r.whole() != kInsightFormat)
        return false;
    const std::int32_t count = r.whole();
    // The count is bounded before it is multiplied, and the block must have exactly the size it
    // calls for, so a made-up count never reaches the resize below. A count of 0 is a record of
    // kInsightHeadWords words alone.
    if (count < 0 || count > kMaxStoredInsightSeconds
        || block.getSize() != static_cast<size_t>(kInsightHeadWords + count * kSecondWords) * 4)
        return false;

    Insight in;
    in.duration = r.real();
    r.real(in.metric, kMetrics);
    for (bool& m : in.measured)
        m = r.flag();
    in.boomHz = r.real();
    in.kickBandHz = r.real();
    r.real(in.leadBand, 2);
    for (auto& region : in.regionShare)
        r.real(region, 4);
    in.frames = r.whole();
    in.seconds.resize(static_cast<size_t>(count));
    for (auto& s : in.seconds)
    {
        s.time = r.real();
        const std::int32_t cls = r.whole();
        // Checked at full width: cut to eight bits, 256 would become 0 and pass as a class.
        if (cls < 0 || cls > 2)
            return false;
        s.cellClass = static_cast<std::uint8_t>(cls);
        s.cellLoudness = r.real();
        s.level = r.real();
        for (auto& part : s.bandLevels)
            r.real(part, kNumBands);
        r.real(s.bandPeak, kNumBands);
        s.peakOverLevel = r.real();
        s.mud = r.real();
        s.presence = r.real();
        r.real(s.centreShare, 6);
        s.kickOverBass = r.real();
        s.bassBoom = r.real();
        s.leadOverRest = r.real();
    }
    // The reads above may have put zeros in place of damaged values, so nothing in the record
    // counts until done() agrees.
    if (!r.done() || !soundInsight(in))
        return false;
    in.valid = true;
    out = std::move(in);
    return true;
}

const juce::StringArray& verifiedTreeNames()
{
    // Has to list each property verifiedTree sets, including curve, which is not always there.
    static const juce::StringArray names { "gain",     "heldBack", "corrected", "stopBy",   "stopValue",
                                           "stopBound", "limitAvg", "limitP95",  "limitMax", "limitMaxAt",
                                           "trim",      "pending",  "analysis",  "curve",    "insight" };
    return names;
}

juce::ValueTree verifiedTree(const VerifyResult& v, bool pending)
{
    juce::ValueTree t("VERIFIED");
    t.setProperty("gain", static_cast<double>(v.gain), nullptr);
    t.setProperty("heldBack", v.heldBack, nullptr);
    t.setProperty("corrected", v.corrected, nullptr);
    t.setProperty("stopBy", static_cast<int>(v.stopBy), nullptr);
    t.setProperty("stopValue", static_cast<double>(v.stopValue), nullptr);
    t.setProperty("stopBound", static_cast<double>(v.stopBound), nullptr);
    t.setProperty("limitAvg", static_cast<double>(v.limitAvg), nullptr);
    t.setProperty("limitP95", static_cast<double>(v.limitP95), nullptr);
    t.setProperty("limitMax", static_cast<double>(v.limitMax), nullptr);
    t.setProperty("limitMaxAt", static_cast<double>(v.limitMaxAt), nullptr);
    t.setProperty("trim", static_cast<double>(v.trim), nullptr);
    t.setProperty("pending", pending, nullptr);
    t.setProperty("analysis", juce::MemoryBlock(&v.analysis, sizeof(v.analysis)).toBase64Encoding(), nullptr);
    // An empty or over-long curve is left out rather than cut; the reader takes a missing one as
    // empty.
    if (!v.limitCurve.empty() && v.limitCurve.size() <= static_cast<size_t>(kMaxStoredCurvePoints))
    {
        Words w;
        w.put(v.limitCurve.data(), static_cast<int>(v.limitCurve.size()));
        t.setProperty("curve", w.block().toBase64Encoding(), nullptr);
    }
    t.setProperty("insight", insightText(v.insight), nullptr);
    return t;
}

namespace
{
// A figure of a stored check as a float: 0 when absent; not a number when it
// is none a float holds (a "nan", an "inf", a 1e39), which no check writes,
// so that the record is refused as damaged rather than read as 0.
float checkFigure(const juce::ValueTree& t, const juce::Identifier& key)
{
    if (!t.hasProperty(key))
        return 0.0f;
    const auto f = static_cast<float>(rawNumber(t.getProperty(key)));
    return std::isfinite(f) ? f : std::numeric_limits<float>::quiet_NaN();
}
} // namespace

bool readVerifiedTree(const juce::ValueTree& t, VerifyResult& out, bool& pending)
{
    VerifyResult v;
    juce::MemoryBlock block;
    // decode only caps the size, so a shorter block still gets through it; the exact size is
    // required before the bytes are restored as an Analysis.
    if (!decode(readText(t, "analysis"), kAnalysisBytes, block) || static_cast<int>(block.getSize()) != kAnalysisBytes
        || !restoreAnalysis(block.getData(), block.getSize(), v.analysis) || !v.analysis.valid)
        return false;
    if (!readInsightText(readText(t, "insight"), v.insight))
        return false;
    const juce::String curve = readText(t, "curve");
    if (curve.isNotEmpty())
    {
        // Four bytes make a point, so a block of 6 bytes holds no whole number of them and is
        // refused.
        if (!decode(curve, kMaxStoredCurvePoints * 4, block) || block.getSize() % 4 != 0)
            return false;
        Reader r(block);
        v.limitCurve.resize(block.getSize() / 4);
        r.real(v.limitCurve.data(), static_cast<int>(v.limitCurve.size()));
        if (!r.done())
            return false;
    }
    v.ok = true;
    v.gain = checkFigure(t, "gain");
    v.heldBack = readBool(t, "heldBack", false);
    v.corrected = readBool(t, "corrected", false);
    v.stopBy = static_cast<HoldStop>(readInt(t, "stopBy", 0, 0, 3));
    v.stopValue = checkFigure(t, "stopValue");
    v.stopBound = checkFigure(t, "stopBound");
    v.limitAvg = checkFigure(t, "limitAvg");
    v.limitP95 = checkFigure(t, "limitP95");
    v.limitMax = checkFigure(t, "limitMax");
    v.limitMaxAt = checkFigure(t, "limitMaxAt");
    v.trim = checkFigure(t, "trim");
    if (!soundVerified(v))
        return false;
    pending = readBool(t, "pending", false);
    out = std::move(v);
    return true;
}

} // namespace lt
