/*
 * Pins the byte layout and the acceptance rules of the stored Analysis record. A record is built,
 * copied out as raw bytes, altered at a literal byte offset and handed to lt::restoreAnalysis,
 * whose result and output record are then checked. The offsets are not derived from the struct, so
 * a member that is moved, added or resized in Analysis needs them worked out again here. Refusal
 * cases start from a valid record that restores, so the altered field is what the refusal answers
 * to.
 */
#include "analysis/Analyse.h"
#include "analysis/Analysis.h"
#include "support/Signals.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

using lt::Analysis;

namespace
{
// Copies the whole object, padding included, so two records compare equal here only if their
// unused bytes match too.
std::vector<unsigned char> bytesOf(const Analysis& a)
{
    std::vector<unsigned char> b(sizeof(Analysis));
    std::memcpy(b.data(), &a, sizeof(Analysis));
    return b;
}

// What the host state keeps: the bytes as base64 text, and back.
juce::String toText(const std::vector<unsigned char>& bytes)
{
    return juce::Base64::toBase64(bytes.data(), bytes.size());
}

// A failed decode is recorded as a test failure but does not stop the function, so callers still
// check the size. The result is a copy because the stream owns the memory behind p and frees it on
// return.
std::vector<unsigned char> fromText(const juce::String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(juce::Base64::convertFromBase64(out, text));
    const auto* p = static_cast<const unsigned char*>(out.getData());
    return { p, p + out.getDataSize() };
}

// Callers that need a valid record assert that flag themselves: once it is clear, out-of-range
// numbers are no longer refused and their cases would fail.
Analysis measured()
{
    lt::Capture c = lt::test::silence(48000.0, 4.0);
    lt::test::addNoise(c, 0.3, 21);
    lt::test::addSine(c, 1001.95, 0.2);
    return lt::analyse(c, true);
}

// T sets how many bytes are overwritten, so callers spell it out: put<double> at 16 replaces eight
// bytes, put<float> four. memcpy permits any alignment, but nothing checks the range: offset +
// sizeof(T) must stay within b.
template <typename T>
void put(std::vector<unsigned char>& b, size_t offset, T value)
{
    std::memcpy(b.data() + offset, &value, sizeof(T));
}
} // namespace

TEST(AnalysisRecord, Defaults)
{
    const Analysis a;
    EXPECT_EQ(a.version, 2);
    EXPECT_FALSE(a.valid);
    EXPECT_TRUE(a.levelTrusted);
    EXPECT_EQ(a.sampleRate, 48000.0);
    EXPECT_EQ(a.tempo, 120.0f);
    for (const auto& r : a.rings)
        EXPECT_EQ(r.q, 8.0f);
    EXPECT_EQ(a.corrMin, 1.0f);
    EXPECT_EQ(a.sideOverMidHigh, -60.0f);
    EXPECT_EQ(a.dcLeft, -120.0f);
    EXPECT_EQ(a.dcRight, -120.0f);
    EXPECT_EQ(a.firstClipTime, -1.0f);
    EXPECT_EQ(a.cellSeconds, 1.0f);
    for (float v : { a.integrated, a.maxShortTerm, a.loudLevel, a.maxMomentary, a.truePeak, a.samplePeak, a.loudRms,
                     a.loudLoudness })
        EXPECT_EQ(v, -100.0f);
    // The spelled-out padding is zero, so equal records store equal bytes.
    const auto b = bytesOf(a);
    // The gaps follow from alignment: 10 to 15 lie before the double at 16, and 6237 to 6239
    // follow the single kickValid byte at 6236, up to the next multiple of four.
    for (size_t off : { 10u, 11u, 12u, 13u, 14u, 15u, 6237u, 6238u, 6239u })
        EXPECT_EQ(b[off], 0) << off;
    EXPECT_TRUE(a.isSound());
}

TEST(AnalysisRecord, RoundTripsThroughTextByteForByte)
{
    // Covers both states of the valid flag: the default record has it clear, and a store like that
    // must still be accepted.
    for (const Analysis& a : { Analysis {}, measured() })
    {
        const auto stored = bytesOf(a);
        const auto back = fromText(toText(stored));
        ASSERT_EQ(back.size(), sizeof(Analysis));
        EXPECT_EQ(back, stored);
        Analysis restored;
        ASSERT_TRUE(lt::restoreAnalysis(back.data(), back.size(), restored));
        EXPECT_EQ(bytesOf(restored), stored);
        EXPECT_EQ(restored.valid, a.valid);
    }
}

// A damaged or foreign store gives a default record (not valid), never a
// record with counts past its arrays or numbers that are not numbers.
TEST(AnalysisRecord, DamagedBytesAreRefused)
{
    const Analysis sample = measured();
    ASSERT_TRUE(sample.valid);
    const auto good = bytesOf(sample);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // Takes the vector itself, not a pointer into it, so a case can change the length as well
        // as the contents.
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    // The counts sit just past their arrays' capacity, which the offsets show: class bytes run
    // from 4220 to 5244, so 1024 cells; rings take 20 bytes each from 6040 to 6200, so 8; stray
    // peaks take 8 bytes each from 6272 to 6312, so 5.
    const Case cases[] = {
        { "short", [](auto& b) { b.pop_back(); } },
        { "long", [](auto& b) { b.push_back(0); } },
        { "empty", [](auto& b) { b.clear(); } },
        { "version 1", [](auto& b) { put<std::int32_t>(b, 0, 1); } },
        { "valid byte 7", [](auto& b) { b[4] = 7; } },
        { "kickValid byte 2", [](auto& b) { b[6236] = 2; } },
        { "sample rate 0", [](auto& b) { put<double>(b, 16, 0.0); } },
        { "cell seconds 0", [](auto& b) { put<float>(b, 120, 0.0f); } },
        { "integrated NaN", [nan](auto& b) { put<float>(b, 32, nan); } },
        { "band level inf", [inf](auto& b) { put<float>(b, 5260 + 4 * 5, inf); } },
        { "last detector NaN", [nan](auto& b) { put<float>(b, 6484, nan); } },
        { "cell count 1025", [](auto& b) { put<std::int32_t>(b, 116, 1025); } },
        { "cell count -1", [](auto& b) { put<std::int32_t>(b, 116, -1); } },
        { "cell class 3", [](auto& b) { b[4220 + 17] = 3; } },
        { "ring count 9", [](auto& b) { put<std::int32_t>(b, 6200, 9); } },
        { "rings found under count", [](auto& b) { put<std::int32_t>(b, 6200, 2); put<std::int32_t>(b, 6204, 1); } },
        { "ring side 2", [](auto& b) { put<std::int32_t>(b, 6040 + 16, 2); } },
        { "low peaks 4", [](auto& b) { put<std::int32_t>(b, 6232, 4); } },
        { "stray peaks 6", [](auto& b) { put<std::int32_t>(b, 6312, 6); } },
        { "stray peak time NaN", [nan](auto& b) { put<float>(b, 6272, nan); } },
    };
    for (const Case& k : cases)
    {
        auto b = good;
        k.damage(b);
        // Starts as a valid record, so a refusal that merely left the output untouched would fail
        // the comparison with a default one.
        Analysis out = sample;
        EXPECT_FALSE(lt::restoreAnalysis(b.data(), b.size(), out)) << k.name;
        EXPECT_EQ(bytesOf(out), bytesOf(Analysis {})) << k.name;
    }
    Analysis out;
    // The size is right here, so the null pointer alone has to cause the refusal.
    EXPECT_FALSE(lt::restoreAnalysis(nullptr, sizeof(Analysis), out));
    // Padding carries nothing: a store with junk there restores with zeros.
    auto junk = good;
    junk[12] = 0xab;
    ASSERT_TRUE(lt::restoreAnalysis(junk.data(), junk.size(), out));
    EXPECT_EQ(bytesOf(out), good);
}

// Finite is not enough: a stored number the analysis could never produce
// (a ring at 0 Hz, a band level of 1e30 dB) marks a damaged store too.
TEST(AnalysisRecord, ImpossibleValuesAreRefused)
{
    Analysis sample = measured();
    ASSERT_TRUE(sample.valid);
    // One ring, one low-end peak and one stray peak in use, with plausible values.
    sample.ringCount = sample.ringsFound = 1;
    // Values follow the byte order the cases below rely on: frequency at +0, presence at +8, q at
    // +12 and side at +16.
    sample.rings[0] = { 2500.0f, 9.0f, 0.6f, 8.0f, 0 };
    sample.lowPeakCount = 1;
    sample.lowPeakHz[0] = 55.0f;
    sample.lowPeakDb[0] = 4.0f;
    sample.strayPeakCount = 1;
    sample.strayPeaks[0] = { 1.5f, 6.0f };
    const auto good = bytesOf(sample);
    Analysis check;
    // The unaltered record must be accepted first, or the refusals below would prove nothing.
    ASSERT_TRUE(lt::restoreAnalysis(good.data(), good.size(), check));

    struct Case
    {
        const char* name;
        size_t offset;
        float value;
    };
    // Every field here is a four-byte float and every value is finite. Some limits depend on other
    // fields: 30000 Hz is refused because half of the 48000 Hz rate is 24000. A first clip time of
    // -7 is refused although -1, the default, is legal.
    const Case cases[] = {
        { "ring at 0 Hz", 6040, 0.0f },
        { "ring at -50 Hz", 6040, -50.0f },
        { "ring at 1e9 Hz", 6040, 1.0e9f },
        { "ring above Nyquist", 6040, 30000.0f },
        { "ring q 0", 6040 + 12, 0.0f },
        { "ring presence 7", 6040 + 8, 7.0f },
        { "bandP90 1e30", 5532 + 4 * 20, 1.0e30f },
        { "bandP50 -1e6", 5408, -1.0e6f },
        { "band level 1e20", 5260 + 4 * 3, 1.0e20f },
        { "integrated +1e9", 32, 1.0e9f },
        { "true peak -1e9", 52, -1.0e9f },
        { "loud share 3", 104, 3.0f },
        { "quiet share -0.5", 112, -0.5f },
        { "correlation 4", 5904 + 4 * 2, 4.0f },
        { "lowest correlation -9", 6032, -9.0f },
        { "low peak at 0 Hz", 6208, 0.0f },
        { "low peak at 5 kHz", 6208, 5000.0f },
        { "stray peak after the end", 6272, 1.0e6f },
        { "excerpt start negative", 5244, -30.0f },
        { "excerpt length 1e7 s", 5252, 1.0e7f },
        { "duration negative", 24, -1.0f },
        { "kick decay 50 beats", 6248, 50.0f },
        { "kick at 1e6 Hz", 6244, 1.0e6f },
        { "subsonic peak negative", 6260, -3.0f },
        { "cell seconds 1e9", 120, 1.0e9f },
        { "detector level 1e30", 6320, 1.0e30f },
        { "loudness range negative", 36, -5.0f },
        { "first clip time -7", 96, -7.0f },
    };
    for (const Case& k : cases)
    {
        auto b = good;
        put<float>(b, k.offset, k.value);
        Analysis out;
        EXPECT_FALSE(lt::restoreAnalysis(b.data(), b.size(), out)) << k.name;
        EXPECT_FALSE(out.valid) << k.name;
        // A record that is not valid is read for nothing but that flag.
        b[4] = 0;
        // The impossible value is still in the bytes; only the flag at offset 4 has changed, so
        // acceptance now shows that the flag decides whether the numbers are checked.
        EXPECT_TRUE(lt::restoreAnalysis(b.data(), b.size(), out)) << k.name;
        EXPECT_FALSE(out.valid) << k.name;
    }
    // At the two low rates the 2500 Hz ring also lies above half the rate; at 1.0e7 it lies far
    // below, so that case rests on the rate itself.
    for (double rate : { 0.5, 4000.0, 1.0e7 })
    {
        auto b = good;
        put<double>(b, 16, rate);
        Analysis out;
        EXPECT_FALSE(lt::restoreAnalysis(b.data(), b.size(), out)) << rate;
    }
    // An unused ring entry keeps whatever it holds; only the rings in use are read.
    {
        auto b = good;
        // 6040 + 20 * 3 = 6100 is the frequency of the fourth ring, while ringCount is 1. The same
        // 0 Hz in the first ring is refused above.
        put<float>(b, 6040 + 20 * 3, 0.0f);
        Analysis out;
        EXPECT_TRUE(lt::restoreAnalysis(b.data(), b.size(), out));
    }
}

// Records found by fuzzing the host state: each was accepted and steered the
// solver out of its parameter table.
TEST(AnalysisRecord, FuzzedRecordsAreRefused)
{
    const char* dir = std::getenv("LT_TEST_DATA");
    // Must stop the test here, since dir is used to build a path next.
    ASSERT_NE(dir, nullptr);
    for (const char* name : { "analysis-ring-hz-0-plan-out-of-range.bin", "analysis-ring-hz-nonpositive-float-cast-ub.bin",
                              "analysis-bandP90-thr-out-of-range.bin" })
    {
        juce::MemoryBlock b;
        ASSERT_TRUE(juce::File(juce::String(dir)).getChildFile(name).loadFileAsData(b)) << name;
        // A file of another length would be refused for its size alone, so this keeps the refusal
        // below tied to the contents.
        ASSERT_EQ(b.getSize(), sizeof(Analysis)) << name;
        Analysis out;
        EXPECT_FALSE(lt::restoreAnalysis(b.getData(), b.getSize(), out)) << name;
    }
}
