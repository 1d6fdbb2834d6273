#include "analysis/Decode.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>

using lt::Capture;
using lt::DecodeResult;

namespace
{
constexpr double kPi = 3.14159265358979323846;

class Decode : public ::testing::Test
{
protected:
    juce::File dir;

    void SetUp() override
    {
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("lt_decode_test_" + juce::String(juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE(dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    // Writes channels of samples through one of the framework's writers.
    juce::File write(const juce::String& name, juce::AudioFormat& format, double rate, int bits,
                     const std::vector<std::vector<float>>& channels, int quality = 0)
    {
        const juce::File f = dir.getChildFile(name);
        auto stream = f.createOutputStream();
        EXPECT_NE(stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), rate, static_cast<unsigned int>(channels.size()), bits, {}, quality));
        EXPECT_NE(writer, nullptr) << name;
        if (writer == nullptr)
            return f;
        stream.release();
        std::vector<const float*> ptrs;
        for (const auto& c : channels)
            ptrs.push_back(c.data());
        if (!channels.empty() && !channels[0].empty())
        {
            EXPECT_TRUE(writer->writeFromFloatArrays(ptrs.data(), static_cast<int>(ptrs.size()),
                                                     static_cast<int>(channels[0].size())));
        }
        return f;
    }

    // A capture that a refusal must leave as it was.
    static Capture marked()
    {
        Capture c;
        c.left = { 0.5f };
        return c;
    }

    // The bytes written into a file of that name, then decoded into c; a
    // refusal (error not null) must name what it refuses and leave c as it
    // was.
    DecodeResult decodeBytes(const juce::MemoryBlock& bytes, const juce::String& name, Capture& c, const char* error)
    {
        const juce::File f = dir.getChildFile(name);
        EXPECT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
        const DecodeResult r = lt::decodeFile(f, c, 720.0, nullptr, nullptr);
        if (error != nullptr)
        {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, juce::String(error));
            EXPECT_EQ(c.left, std::vector<float> { 0.5f }) << "the capture is left as it was";
        }
        else
            EXPECT_TRUE(r.ok) << r.error;
        return r;
    }

    juce::File writeWav(const juce::String& name, double rate, int bits, const std::vector<std::vector<float>>& ch)
    {
        juce::WavAudioFormat wav;
        return write(name, wav, rate, bits, ch);
    }

    // An 8-bit mono WAV whose data is a sparse run of zero bytes.
    juce::File sparseWav(const juce::String& name, int rate, long long frames)
    {
        const juce::File f = dir.getChildFile(name);
        juce::MemoryOutputStream h;
        h.write("RIFF", 4);
        h.writeInt(static_cast<int>(36 + frames));
        h.write("WAVEfmt ", 8);
        h.writeInt(16);
        h.writeShort(1);
        h.writeShort(1);
        h.writeInt(rate);
        h.writeInt(rate);
        h.writeShort(1);
        h.writeShort(8);
        h.write("data", 4);
        h.writeInt(static_cast<int>(frames));
        EXPECT_TRUE(f.replaceWithData(h.getData(), h.getDataSize()));
        std::filesystem::resize_file(f.getFullPathName().toStdString(), 44 + static_cast<std::uintmax_t>(frames));
        return f;
    }
};

std::vector<float> sine(double f, double a, double rate, int n, double phase = 0.0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(a * std::sin(2.0 * kPi * f * i / rate + phase));
    return v;
}

double rms(const std::vector<float>& v)
{
    double s = 0.0;
    for (float x : v)
        s += static_cast<double>(x) * x;
    return std::sqrt(s / static_cast<double>(std::max<size_t>(v.size(), 1)));
}

DecodeResult decode(const juce::File& f, Capture& c, std::atomic<float>* progress = nullptr,
                    const std::atomic<bool>* cancel = nullptr)
{
    return lt::decodeFile(f, c, 720.0, cancel, progress);
}
} // namespace

TEST(IsAudioFile, ByExtensionOnly)
{
    struct Case
    {
        const char* name;
        bool audio;
    };
    for (const Case& k : { Case { "a.wav", true }, Case { "a.WAV", true }, Case { "a.wave", true }, Case { "a.aif", true },
                           Case { "a.AIFF", true }, Case { "a.flac", true }, Case { "a.mp3", true }, Case { "a.ogg", true },
                           Case { "a.m4a", true }, Case { "a.aac", true }, Case { "a.bwf", false }, Case { "a.mp4", false },
                           Case { "a.opus", false }, Case { "a.txt", false }, Case { "wav", false } })
        EXPECT_EQ(lt::isAudioFile(juce::File("/nowhere/" + juce::String(k.name))), k.audio) << k.name;
    // Every extension the panel offers has a reader here except the two that
    // only a system codec could read.
    const auto platform = lt::platformAudioExtensions();
    EXPECT_TRUE(platform.contains(".mp3"));
    EXPECT_TRUE(platform.contains(".wave"));
}

// Files that cannot be read say why and leave the capture as it was.
TEST_F(Decode, ErrorTable)
{
    const juce::File text = dir.getChildFile("notes.wav");
    ASSERT_TRUE(text.replaceWithText("these are not samples, just words in a file named like a wave file"));
    const juce::File m4a = dir.getChildFile("song.m4a");
    ASSERT_TRUE(m4a.replaceWithText("no reader here takes this"));
    const auto tone = sine(440.0, 0.5, 8000.0, 8000);
    const juce::File low = writeWav("low.wav", 7999.0, 16, { tone });
    const juce::File odd = dir.getChildFile("words.xyz");
    ASSERT_TRUE(odd.replaceWithText("neither a known name nor known content"));
    const juce::File empty = writeWav("empty.wav", 44100.0, 16, { std::vector<float> {} });
    struct Case
    {
        const char* name;
        juce::File file;
        const char* error;
    };
    for (const Case& k : { Case { "missing", dir.getChildFile("nothing.wav"), "file not found" },
                           Case { "directory", dir, "it is a folder, not a file" }, Case { "empty path", juce::File(), "file not found" },
                           Case { "text as wav", text, "not a readable audio file" },
                           Case { "m4a without a reader", m4a, "not a readable audio file" },
                           Case { "unknown extension", odd, "not a readable audio file" },
                           Case { "7999 Hz", low, "its sample rate, 7999 Hz, is not supported (8000 to 384000 Hz)" },
                           Case { "no samples", empty, "empty file" } })
    {
        Capture c;
        c.left = { 1.0f, 2.0f };
        c.right = { 3.0f, 4.0f };
        c.sampleRate = 12345.0;
        c.tempo = 99.0f;
        const DecodeResult r = decode(k.file, c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, juce::String(k.error)) << k.name;
        EXPECT_EQ(r.sampleRate, 0.0) << k.name;
        EXPECT_EQ(r.seconds, 0.0) << k.name;
        EXPECT_EQ(c.left, (std::vector<float> { 1.0f, 2.0f })) << k.name;
        EXPECT_EQ(c.sampleRate, 12345.0) << k.name;
    }
}

// Every reader decodes its format into float samples: lossless formats give
// the written samples back, lossy ones a sine of the written level.
TEST_F(Decode, Formats)
{
    const double rate = 44100.0;
    const int n = 30000;
    const auto left = sine(440.0, 0.5, rate, n), right = sine(660.0, 0.25, rate, n);
    auto hot = sine(440.0, 1.5, rate, n); // over full scale: a float file keeps it
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::String name;
        juce::File file;
        double tolerance; // < 0: lossy, compare levels only
        bool lossy;
        const std::vector<float>* l;
        const std::vector<float>* r;
    };
    const char* dataDir = std::getenv("LT_TEST_DATA");
    ASSERT_NE(dataDir, nullptr);
    const std::vector<float> mp3Tone = sine(440.0, 0.5, rate, n); // the stored file: 1.5 s of 440 Hz at 0.5
    const Case cases[] = {
        { "wav 16", write("a16.wav", wav, rate, 16, { left, right }), 1.0 / 32768.0, false, &left, &right },
        { "wav 24", write("a24.wav", wav, rate, 24, { left, right }), 1.0e-6, false, &left, &right },
        { "wav 32 float", write("a32.wav", wav, rate, 32, { hot, right }), 0.0, false, &hot, &right },
        { "wave (platform reader)", write("a.wave", wav, rate, 16, { left, right }), 1.0 / 32768.0, false, &left, &right },
        { "aiff 16", write("a.aiff", aiff, rate, 16, { left, right }), 1.0 / 32768.0, false, &left, &right },
        { "aif 24", write("a.aif", aiff, rate, 24, { left, right }), 1.0e-6, false, &left, &right },
        { "flac 24", write("a.flac", flac, rate, 24, { left, right }), 1.0e-6, false, &left, &right },
        { "ogg", write("a.ogg", ogg, rate, 16, { left, right }, 5), -1.0, true, &left, &right },
        { "mp3", juce::File(juce::String(dataDir)).getChildFile("tone440.mp3"), -1.0, true, &mp3Tone, &mp3Tone },
    };
    for (const Case& k : cases)
    {
        Capture c;
        c.tempo = 131.0f;
        c.levelTrusted = false;
        std::atomic<float> progress { 0.0f };
        const DecodeResult r = decode(k.file, c, &progress);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error;
        EXPECT_EQ(r.sampleRate, rate) << k.name;
        EXPECT_EQ(c.sampleRate, rate) << k.name;
        EXPECT_EQ(r.lossy, k.lossy) << k.name;
        EXPECT_EQ(c.lossy, k.lossy) << k.name;
        EXPECT_TRUE(c.whole) << k.name;
        EXPECT_FALSE(r.truncated) << k.name;
        EXPECT_EQ(c.tempo, 131.0f) << "the caller's tempo is kept";
        EXPECT_FALSE(c.levelTrusted) << "the caller's trust is kept";
        EXPECT_EQ(progress.load(), 1.0f) << k.name;
        ASSERT_EQ(c.left.size(), c.right.size());
        EXPECT_NEAR(r.seconds, static_cast<double>(c.left.size()) / rate, 1e-9);
        if (k.tolerance >= 0.0)
        {
            ASSERT_EQ(c.left.size(), static_cast<size_t>(n)) << k.name;
            for (size_t i = 0; i < c.left.size(); i += 37)
            {
                ASSERT_NEAR(c.left[i], (*k.l)[i], k.tolerance) << k.name << " " << i;
                ASSERT_NEAR(c.right[i], (*k.r)[i], k.tolerance) << k.name << " " << i;
            }
        }
        else
        {
            EXPECT_GE(c.left.size(), static_cast<size_t>(n) * 9 / 10) << k.name;
            EXPECT_NEAR(rms(c.left), rms(*k.l), 0.1 * rms(*k.l)) << k.name;
            EXPECT_NEAR(rms(c.right), rms(*k.r), 0.1 * rms(*k.r)) << k.name;
        }
    }
}

// Mono is copied into both channels; of six channels the first two are read.
TEST_F(Decode, ChannelLayouts)
{
    const int n = 70000; // two blocks
    std::vector<std::vector<float>> six;
    for (int ch = 0; ch < 6; ++ch)
        six.push_back(sine(100.0 * (ch + 1), 0.1 * (ch + 1), 48000.0, n));
    const juce::File mono = writeWav("mono.wav", 48000.0, 32, { six[3] });
    const juce::File many = writeWav("six.wav", 48000.0, 32, six);
    Capture c;
    ASSERT_TRUE(decode(mono, c).ok);
    EXPECT_EQ(c.left, six[3]);
    EXPECT_EQ(c.right, six[3]);
    Capture d;
    const DecodeResult r = decode(many, d);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(d.left, six[0]);
    EXPECT_EQ(d.right, six[1]);
    // The read note says that the other four were left out.
    EXPECT_EQ(lt::readNoteText("six.wav", r), "Read six.wav. Only the first 2 of its 6 channels were read.");
    EXPECT_EQ(lt::readNoteText("mono.wav", decode(mono, c)), "Read mono.wav.");
}

// 8000 Hz is the lowest rate read; the 720 s limit cuts longer files and marks
// them truncated, not whole.
TEST_F(Decode, RateFloorAndLengthCap)
{
    {
        Capture c;
        const DecodeResult r = decode(writeWav("floor.wav", 8000.0, 16, { sine(440.0, 0.5, 8000.0, 8000) }), c);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.sampleRate, 8000.0);
    }
    struct Case
    {
        int rate;
        long long frames;
        bool truncated;
        size_t expected;
    };
    for (const Case& k : { Case { 44100, 750LL * 44100, true, 31752000 }, Case { 8000, 720LL * 8000, false, 5760000 } })
    {
        Capture c;
        std::atomic<float> progress { 0.0f };
        const DecodeResult r = decode(sparseWav("long.wav", k.rate, k.frames), c, &progress);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.truncated, k.truncated);
        EXPECT_EQ(c.whole, !k.truncated);
        EXPECT_EQ(c.left.size(), k.expected);
        EXPECT_EQ(c.right.size(), k.expected);
        EXPECT_DOUBLE_EQ(r.seconds, 720.0);
        EXPECT_EQ(progress.load(), 1.0f);
        EXPECT_EQ(lt::readNoteText("long.wav", r),
                  k.truncated ? "Read long.wav, the first 12 minutes (the limit)." : "Read long.wav.");
    }
}

// NaN and infinite samples of a float file read as silence, and the read
// note says how many there were.
TEST_F(Decode, DamagedSamplesAreCountedInTheReadNote)
{
    struct Case
    {
        std::vector<std::pair<int, int>> bad; // {channel, index}
        const char* note;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { {}, "Read damaged.wav." },
        { { { 0, 100 } }, "Read damaged.wav. 1 damaged sample was read as silence." },
        { { { 0, 100 }, { 1, 200 }, { 0, 300 }, { 1, 300 }, { 1, 47999 } },
          "Read damaged.wav. 5 damaged samples were read as silence." },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.note);
        auto left = sine(440.0, 0.5, 48000.0, 48000);
        auto right = sine(440.0, 0.5, 48000.0, 48000, 1.0);
        int n = 0;
        for (const auto& b : k.bad)
            (b.first == 0 ? left : right)[static_cast<size_t>(b.second)] = (n++ % 2 == 0) ? nan : (n % 4 == 0 ? -inf : inf);
        const auto f = writeWav("damaged.wav", 48000.0, 32, { left, right });
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.damaged, static_cast<juce::int64>(k.bad.size()));
        for (const auto& b : k.bad)
            EXPECT_EQ((b.first == 0 ? c.left : c.right)[static_cast<size_t>(b.second)], 0.0f);
        EXPECT_EQ(c.left[50], left[50]);
        EXPECT_EQ(lt::readNoteText("damaged.wav", r), k.note);
        f.deleteFile();
    }
}

// A raised cancel flag stops the read between blocks and empties the capture.
TEST_F(Decode, CancelStopsTheRead)
{
    const juce::File f = writeWav("c.wav", 48000.0, 16, { sine(100.0, 0.5, 48000.0, 200000) });
    Capture c;
    std::atomic<bool> cancel { true };
    const DecodeResult r = decode(f, c, nullptr, &cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, juce::String("cancelled"));
    EXPECT_TRUE(c.left.empty());
    EXPECT_TRUE(c.right.empty());
}

// Damaged files (cut short, bytes changed, a header claiming far more audio
// than there is) never crash: they decode to finite samples or report an error.
TEST_F(Decode, DamagedFilesNeverCrash)
{
    const double rate = 44100.0;
    const auto tone = sine(440.0, 0.7, rate, 40000);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    std::vector<juce::File> sources = {
        write("s16.wav", wav, rate, 16, { tone, tone }), write("s32.wav", wav, rate, 32, { tone, tone }),
        write("s.aiff", aiff, rate, 24, { tone, tone }), write("s.flac", flac, rate, 16, { tone, tone }),
        write("s.ogg", ogg, rate, 16, { tone, tone }, 4),
        juce::File(juce::String(std::getenv("LT_TEST_DATA"))).getChildFile("tone440.mp3"),
    };
    std::mt19937 rng(1234);
    int readable = 0, refused = 0;
    for (const auto& src : sources)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(src.loadFileAsData(bytes)) << src.getFileName();
        std::vector<juce::MemoryBlock> variants;
        for (double cut : { 0.001, 0.01, 0.1, 0.5, 0.9 })
            variants.emplace_back(bytes.getData(), static_cast<size_t>(bytes.getSize() * cut));
        for (int v = 0; v < 12; ++v)
        {
            juce::MemoryBlock b(bytes);
            std::uniform_int_distribution<size_t> pos(0, b.getSize() - 1);
            const int flips = v < 6 ? 4 : 64;
            for (int i = 0; i < flips; ++i)
                static_cast<unsigned char*>(b.getData())[pos(rng)] = static_cast<unsigned char>(rng());
            variants.push_back(b);
        }
        for (size_t v = 0; v < variants.size(); ++v)
        {
            const juce::File f = dir.getChildFile("damaged" + juce::String(static_cast<int>(v)) + src.getFileExtension());
            ASSERT_TRUE(f.replaceWithData(variants[v].getData(), variants[v].getSize()));
            Capture c;
            const DecodeResult r = decode(f, c);
            if (r.ok)
            {
                ++readable;
                ASSERT_EQ(c.left.size(), c.right.size());
                for (size_t i = 0; i < c.left.size(); ++i)
                    ASSERT_TRUE(std::isfinite(c.left[i]) && std::isfinite(c.right[i])) << f.getFileName();
            }
            else
            {
                ++refused;
                EXPECT_TRUE(r.error.isNotEmpty());
            }
        }
    }
    EXPECT_GT(readable, 0);
    EXPECT_GT(refused, 0);

    // A header claiming four gigabytes of 16-bit stereo in a small file.
    juce::MemoryBlock big;
    ASSERT_TRUE(sources[0].loadFileAsData(big));
    auto* p = static_cast<unsigned char*>(big.getData());
    for (size_t i = 12; i + 8 <= big.getSize(); ++i)
        if (std::memcmp(p + i, "data", 4) == 0)
        {
            std::memset(p + i + 4, 0xff, 4);
            break;
        }
    const juce::File liar = dir.getChildFile("liar.wav");
    ASSERT_TRUE(liar.replaceWithData(big.getData(), big.getSize()));
    Capture c;
    const DecodeResult r = decode(liar, c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LE(c.left.size(), big.getSize() / 4);
    EXPECT_GE(c.left.size(), tone.size());
}

namespace
{
// Runs f on its own thread; false when it has not returned within the time.
// A call that hangs cannot be stopped, so the binary ends at once then.
template <typename F>
bool returnsWithin(F f, double seconds)
{
    auto done = std::make_shared<std::promise<void>>();
    auto fut = done->get_future();
    std::thread([f, done]() mutable { f(); done->set_value(); }).detach();
    if (fut.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready)
        return true;
    std::fprintf(stderr, "decode still running after %.0f s: giving up\n", seconds);
    std::fflush(stderr);
    std::_Exit(1);
}

juce::File dataFile(const char* name)
{
    const char* dir = std::getenv("LT_TEST_DATA");
    return juce::File(juce::String(dir != nullptr ? dir : "")).getChildFile(name);
}
} // namespace

// Sample rates outside 8 to 384 kHz are refused before a sample is read, and
// the refusal names the rate the header states (a FLAC's: see
// AFlacWithADamagedHeaderIsReadFromItsFrames).
TEST_F(Decode, SampleRatesAboveTheHighestAreRefused)
{
    struct Case
    {
        const char* name;
        juce::File file;
        const char* refusal; // null: read
    };
    const Case cases[] = {
        { "384 kHz", sparseWav("r384000.wav", 384000, 38400), nullptr },
        { "384001 Hz", sparseWav("r384001.wav", 384001, 38400),
          "its sample rate, 384001 Hz, is not supported (8000 to 384000 Hz)" },
        { "768 kHz", sparseWav("r768000.wav", 768000, 38400),
          "its sample rate, 768000 Hz, is not supported (8000 to 384000 Hz)" },
        { "2e9 Hz", sparseWav("r2e9.wav", 2000000000, 100000),
          "its sample rate, 2000000000 Hz, is not supported (8000 to 384000 Hz)" },
        // Beyond a signed 32-bit number: the header's unsigned rate is named.
        { "3e9 Hz", sparseWav("r3e9.wav", static_cast<int>(3000000000u), 100000),
          "its sample rate, 3000000000 Hz, is not supported (8000 to 384000 Hz)" },
        { "1 kHz", sparseWav("r1000.wav", 1000, 38400), "its sample rate, 1000 Hz, is not supported (8000 to 384000 Hz)" },
        { "0 Hz", sparseWav("r0.wav", 0, 38400), "its header gives no usable sample rate" },
    };
    for (const auto& k : cases)
    {
        ASSERT_TRUE(k.file.existsAsFile()) << k.name;
        Capture c;
        const DecodeResult r = decode(k.file, c);
        EXPECT_EQ(r.ok, k.refusal == nullptr) << k.name << ": " << r.error;
        if (k.refusal != nullptr)
        {
            EXPECT_EQ(r.error, juce::String(k.refusal)) << k.name;
            EXPECT_TRUE(c.left.empty()) << k.name;
        }
        else
        {
            EXPECT_EQ(c.left.size(), 38400u) << k.name;
        }
    }
}

// A compressed file whose header claims far more samples than it holds reads
// what it holds: the capture is sized from the decoded audio.
TEST_F(Decode, FalseLengthCostsNothing)
{
    const auto tone = sine(440.0, 0.5, 48000.0, 48000, 0.3);
    juce::FlacAudioFormat flac;
    const juce::File f = write("claims.flac", flac, 48000.0, 16, { tone, tone });
    juce::MemoryBlock bytes;
    ASSERT_TRUE(f.loadFileAsData(bytes));
    auto* b = static_cast<unsigned char*>(bytes.getData());
    ASSERT_EQ(std::memcmp(b, "fLaC", 4), 0);
    // The 36-bit total sample count of the stream info: all ones.
    b[21] |= 0x0f;
    for (int i = 22; i < 26; ++i)
        b[i] = 0xff;
    ASSERT_TRUE(f.replaceWithData(b, bytes.getSize()));

    Capture c;
    const DecodeResult r = decode(f, c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.truncated);
    EXPECT_TRUE(c.whole);
    EXPECT_EQ(c.left.size(), tone.size());
    EXPECT_LT(c.left.capacity(), 2 * tone.size());
    EXPECT_NEAR(r.seconds, 1.0, 1e-9);
    for (size_t i = 0; i < tone.size(); i += 997)
        ASSERT_NEAR(c.left[i], tone[i], 1.0e-4) << i;

    // The same file with its true length reads the same samples.
    const juce::File honest = write("honest.flac", flac, 48000.0, 16, { tone, tone });
    Capture h;
    ASSERT_TRUE(decode(honest, h).ok);
    EXPECT_EQ(h.left, c.left);
}

// An AIFF whose comment chunk claims 65,535 comments is read without looking
// at its metadata; metadata chunks never change the samples read.
TEST_F(Decode, AiffMetadataIsSkipped)
{
    const juce::File bad = dataFile("aiff-hang-comt-min.aiff");
    ASSERT_TRUE(bad.existsAsFile());
    Capture c;
    DecodeResult r;
    ASSERT_TRUE(returnsWithin([&] { r = decode(bad, c); }, 60.0));

    const auto tone = sine(1000.0, 0.4, 44100.0, 4410);
    juce::AiffAudioFormat aiff;
    const juce::File plain = write("plain.aiff", aiff, 44100.0, 16, { tone });
    juce::MemoryBlock bytes;
    ASSERT_TRUE(plain.loadFileAsData(bytes));
    auto chunk = [](juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body)
    {
        out.write(id, 4);
        out.writeIntBigEndian(static_cast<int>(body.getSize()));
        out.write(body.getData(), body.getSize());
        if (body.getSize() % 2 != 0)
            out.writeByte(0);
    };
    // The chunks inserted right after the FORM header, its size fixed.
    auto withChunks = [&](const juce::String& name, const juce::MemoryOutputStream& extra)
    {
        juce::MemoryBlock out;
        out.append(bytes.getData(), 12);
        out.append(extra.getData(), extra.getDataSize());
        out.append(static_cast<const char*>(bytes.getData()) + 12, bytes.getSize() - 12);
        const auto formSize = static_cast<juce::uint32>(out.getSize() - 8);
        auto* w = static_cast<unsigned char*>(out.getData());
        for (int i = 0; i < 4; ++i)
            w[4 + i] = static_cast<unsigned char>(formSize >> (24 - 8 * i));
        const juce::File f = dir.getChildFile(name);
        EXPECT_TRUE(f.replaceWithData(out.getData(), out.getSize()));
        return f;
    };

    // 20,000 two-byte comment chunks that each claim 65,535 comments: a
    // reader that walks their comments spends about a tenth of a second on
    // each, half an hour in all, far beyond the guard's minute; one that skips
    // them reads the 200 KB file at once.
    juce::MemoryOutputStream claims;
    juce::MemoryOutputStream claim;
    claim.writeShortBigEndian(-1);
    for (int i = 0; i < 20000; ++i)
        chunk(claims, "COMT", claim.getMemoryBlock());
    const juce::File many = withChunks("many-comments.aiff", claims);
    Capture a, k;
    ASSERT_TRUE(decode(plain, a).ok);
    DecodeResult rk;
    ASSERT_TRUE(returnsWithin([&] { rk = decode(many, k); }, 60.0));
    ASSERT_TRUE(rk.ok) << rk.error;
    EXPECT_EQ(k.left, a.left);

    // A well-formed AIFF with marker and comment chunks before its sound.
    juce::MemoryOutputStream extra;
    juce::MemoryOutputStream comt;
    comt.writeShortBigEndian(1);
    comt.writeIntBigEndian(0);
    comt.writeShortBigEndian(0);
    comt.writeShortBigEndian(4);
    comt.write("note", 4);
    chunk(extra, "COMT", comt.getMemoryBlock());
    juce::MemoryOutputStream mark;
    mark.writeShortBigEndian(1);
    mark.writeShortBigEndian(1);
    mark.writeIntBigEndian(100);
    mark.writeByte(3);
    mark.write("cue", 3);
    chunk(extra, "MARK", mark.getMemoryBlock());
    const juce::File meta = withChunks("meta.aiff", extra);

    Capture m;
    const DecodeResult rm = decode(meta, m);
    ASSERT_TRUE(rm.ok) << rm.error;
    EXPECT_EQ(m.left, a.left);
    EXPECT_EQ(m.left.size(), tone.size());
}

// A named pipe or a device is refused before it is opened: opening a pipe
// would wait for a writer that never comes.
TEST_F(Decode, OnlyRegularFilesAreOpened)
{
    const juce::File fifo = dir.getChildFile("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File device = dir.getChildFile("zero.wav");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(device, true));
    for (const juce::File& f : { fifo, device })
    {
        Capture c;
        c.left = { 1.0f };
        DecodeResult r;
        ASSERT_TRUE(returnsWithin([&] { r = decode(f, c); }, 20.0)) << f.getFileName();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, juce::String("not a readable audio file")) << f.getFileName();
        EXPECT_EQ(c.left, std::vector<float> { 1.0f });
    }
}

// The path is swapped between a WAV, a named pipe and a folder (each swap
// atomic), first between reads and then while the decoder works. The decoder
// opens the path once (the kernel counts the openings) and reads what it
// opened: every read is the whole WAV or a clear refusal, and none waits on
// the pipe (one that waited would never return). The reads are a fixed
// number and each is judged alone: how the machine schedules the swapper
// decides only which path each read meets.
TEST_F(Decode, APathSwappedWhileReadingNeverBlocks)
{
    const auto tone = sine(441.0, 0.5, 44100.0, 4410);
    const juce::File path = writeWav("swapped.wav", 44100.0, 16, { tone });
    const std::string here = path.getFullPathName().toStdString();
    const std::string pipe = dir.getChildFile("pipe").getFullPathName().toStdString();
    const std::string folder = dir.getChildFile("folder").getFullPathName().toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_TRUE(dir.getChildFile("folder").createDirectory());
    const auto swap = [&here](const std::string& other) {
        return ::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
    };
    // What a read ended as: the whole WAV, a refusal of what is not a file,
    // or anything else (a failure).
    const auto read = [&] {
        Capture c;
        const DecodeResult r = decode(path, c);
        if (r.ok && c.left == c.right && c.left.size() == tone.size()
            && std::equal(tone.begin(), tone.end(), c.left.begin(),
                          [](float a, float b) { return std::abs(a - b) < 1.0e-4f; }))
            return std::string("whole");
        if (!r.ok && (r.error == "not a readable audio file" || r.error == "it is a folder, not a file"))
            return std::string("refused");
        return (r.ok ? "ok but not the file, " : "") + r.error.toStdString();
    };

    // Between reads: the path names the WAV, then the pipe, then the folder.
    // The WAV is opened once: a second opening of the path could meet
    // whatever was swapped in meanwhile.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closings are watched too: the kernel merges an event into the one before
    // it when the two are alike, and a closing between two openings keeps
    // them apart.
    ASSERT_GE(::inotify_add_watch(watch, here.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    EXPECT_EQ(read(), "whole");
    int openings = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof(events))) > 0;)
        for (ssize_t at = 0; at < n;)
        {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            openings += (e->mask & IN_OPEN) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    ::close(watch);
    ASSERT_EQ(openings, 1) << "the path is opened again: a swap in between would be read";
    for (const std::string* other : { &pipe, &folder })
    {
        ASSERT_TRUE(swap(*other));
        EXPECT_EQ(read(), "refused") << *other;
        ASSERT_TRUE(swap(*other)); // back
    }

    // While reading.
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread swapper([&] {
        while (!stop.load())
            for (const std::string* other : { &pipe, &pipe, &folder, &folder })
                if (swap(*other))
                    ++swaps;
    });
    std::map<std::string, int> ended;
    for (int i = 0; i < 300; ++i)
        ++ended[read()];
    stop.store(true);
    swapper.join();
    RecordProperty("swaps", swaps.load());
    for (const auto& [what, n] : ended)
        if (what != "whole" && what != "refused")
            ADD_FAILURE() << n << " reads ended: " << what;
}

namespace
{
juce::File copyAs(const juce::File& from, const juce::File& to)
{
    EXPECT_TRUE(from.copyFileTo(to)) << to.getFullPathName();
    return to;
}

// Little-endian writers for hand-made headers.
void le32(juce::MemoryOutputStream& o, juce::uint32 v) { o.writeInt(static_cast<int>(v)); }
void le64(juce::MemoryOutputStream& o, juce::uint64 v) { o.writeInt64(static_cast<juce::int64>(v)); }

// A 16-bit stereo PCM WAV or RF64 of the given frames whose size fields are
// whatever the caller says.
juce::MemoryBlock pcmFile(bool rf64, juce::uint32 riffSize, juce::uint32 dataSize, juce::uint64 ds64Data,
                          juce::uint64 ds64Frames, const std::vector<float>& samples)
{
    juce::MemoryOutputStream o;
    o.write(rf64 ? "RF64" : "RIFF", 4);
    le32(o, riffSize);
    o.write("WAVE", 4);
    if (rf64)
    {
        o.write("ds64", 4);
        le32(o, 28);
        le64(o, 0xFFFFFFFFull);
        le64(o, ds64Data);
        le64(o, ds64Frames);
        le32(o, 0);
    }
    o.write("fmt ", 4);
    le32(o, 16);
    o.writeShort(1);
    o.writeShort(2);
    le32(o, 48000);
    le32(o, 48000 * 4);
    o.writeShort(4);
    o.writeShort(16);
    o.write("data", 4);
    le32(o, dataSize);
    for (float x : samples)
    {
        const auto v = static_cast<short>(std::lround(x * 32767.0f));
        o.writeShort(v);
        o.writeShort(v);
    }
    return o.getMemoryBlock();
}
} // namespace

// The reader is chosen by what the file is: every format decodes when it has
// no extension or the extension of another format, and lossy follows the
// content, not the name.
TEST_F(Decode, ReaderChosenByContent)
{
    const double rate = 44100.0;
    const int n = 30000;
    const auto left = sine(440.0, 0.5, rate, n), right = sine(660.0, 0.25, rate, n);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const char* dataDir = std::getenv("LT_TEST_DATA");
    ASSERT_NE(dataDir, nullptr);
    struct Case
    {
        const char* name;
        juce::File source;
        bool lossy;
    };
    const Case cases[] = {
        { "wav", write("src.wav", wav, rate, 16, { left, right }), false },
        { "aiff", write("src.aiff", aiff, rate, 16, { left, right }), false },
        { "flac", write("src.flac", flac, rate, 16, { left, right }), false },
        { "ogg", write("src.ogg", ogg, rate, 16, { left, right }, 5), true },
        { "mp3", juce::File(juce::String(dataDir)).getChildFile("tone440.mp3"), true },
    };
    for (const Case& k : cases)
    {
        // No extension, and every other format's extension.
        for (const char* name : { "noext", "named.wav", "named.aiff", "named.flac", "named.ogg", "named.mp3", "named.txt" })
        {
            SCOPED_TRACE(juce::String(k.name) + " as " + name);
            const juce::File f = copyAs(k.source, dir.getChildFile(juce::String(k.name) + "-" + name));
            Capture c;
            const DecodeResult r = decode(f, c);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.sampleRate, rate);
            EXPECT_EQ(c.lossy, k.lossy);
            EXPECT_TRUE(c.whole);
            EXPECT_GT(rms(c.left), 0.2);
            if (!k.lossy)
            {
                ASSERT_EQ(c.left.size(), static_cast<size_t>(n));
                EXPECT_NEAR(c.left[1000], left[1000], 1.0 / 16384.0);
                EXPECT_NEAR(c.right[1000], right[1000], 1.0 / 16384.0);
            }
            f.deleteFile();
        }
    }
}

// Formats recognised but not read are refused by name, whatever the file is
// called; a file of no known kind keeps the general refusal.
TEST_F(Decode, UnreadFormatsAreNamed)
{
    // The first page of an Ogg Opus stream: its header packet names the codec.
    juce::MemoryOutputStream opus;
    opus.write("OggS", 4);
    opus.writeByte(0);
    opus.writeByte(2);
    le64(opus, 0);
    le32(opus, 1234);
    le32(opus, 0);
    le32(opus, 0);
    opus.writeByte(1);
    opus.writeByte(19);
    opus.write("OpusHead", 8);
    opus.writeByte(1);
    opus.writeByte(2);
    opus.writeShort(312);
    le32(opus, 48000);
    opus.writeShort(0);
    opus.writeByte(0);
    for (int i = 0; i < 200; ++i)
        opus.writeByte(static_cast<char>(i));
    // AAC: ADTS frames, and an MP4 container.
    juce::MemoryOutputStream adts;
    for (int i = 0; i < 20; ++i)
    {
        const unsigned char frame[] = { 0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0x21, 0x00, 0x49 };
        adts.write(frame, sizeof(frame));
    }
    juce::MemoryOutputStream m4a;
    m4a.writeIntBigEndian(24);
    m4a.write("ftypM4A ", 8);
    m4a.writeIntBigEndian(0);
    m4a.write("M4A isom", 8);
    for (int i = 0; i < 100; ++i)
        m4a.writeByte(0);
    struct Case
    {
        const char* name;
        const juce::MemoryOutputStream* bytes;
        const char* error;
    };
    for (const Case& k : { Case { "song.opus", &opus, "Opus audio is not supported" },
                           Case { "song.ogg", &opus, "Opus audio is not supported" },
                           Case { "opus-noext", &opus, "Opus audio is not supported" },
                           Case { "song.aac", &adts, "AAC audio is not supported" },
                           Case { "aac-noext", &adts, "AAC audio is not supported" },
                           Case { "song.m4a", &m4a, "AAC audio is not supported" },
                           Case { "m4a-as.wav", &m4a, "AAC audio is not supported" } })
    {
        const juce::File f = dir.getChildFile(k.name);
        ASSERT_TRUE(f.replaceWithData(k.bytes->getData(), k.bytes->getDataSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, juce::String(k.error)) << k.name;
        EXPECT_TRUE(c.left.empty()) << k.name;
    }
}

// A WAV whose size fields were never filled in (0xFFFFFFFF) and an RF64 that
// claims 2^32 frames, over 10 s of real audio: the stated length is cut to
// what the file holds, and then the file is read whole, not "the first 0
// minutes".
TEST_F(Decode, LengthClaimedPastTheEndIsReadWhole)
{
    const auto tone = sine(440.0, 0.5, 48000.0, 480000);
    const juce::uint64 huge = 1ull << 32;
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "unsized.wav", pcmFile(false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, tone) },
        { "long.rf64.wav", pcmFile(true, 0xFFFFFFFFu, 0xFFFFFFFFu, huge * 4, huge, tone) },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        const juce::File f = dir.getChildFile(k.name);
        ASSERT_TRUE(f.replaceWithData(k.bytes.getData(), k.bytes.getSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.truncated);
        EXPECT_TRUE(c.whole);
        EXPECT_NEAR(r.seconds, 10.0, 0.01);
        EXPECT_NEAR(c.left[24000], tone[24000], 1.0 / 16384.0);
        EXPECT_EQ(lt::readNoteText(k.name, r), juce::String("Read ") + k.name + ".");
    }
}

// Float samples far beyond full scale are damage: a few read as silence and
// are counted; a file made of them is refused with what is wrong.
TEST_F(Decode, SamplesFarBeyondFullScale)
{
    const int n = 480000; // 10 s
    for (float v : { 1e30f, 3.4e38f })
    {
        SCOPED_TRACE(v);
        const std::vector<float> wild(static_cast<size_t>(n), v);
        Capture c;
        const DecodeResult r = decode(writeWav("wild.wav", 48000.0, 32, { wild, wild }), c);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, juce::String("960000 of its 960000 samples are far beyond full scale or not numbers"));
        EXPECT_TRUE(c.left.empty());
    }
    auto left = sine(440.0, 0.5, 48000.0, n);
    auto right = left;
    left[10] = 1e30f;
    right[20] = -5000.0f;
    left[30] = 900.0f; // loud, but within what a float mix may hold
    Capture c;
    const DecodeResult r = decode(writeWav("some.wav", 48000.0, 32, { left, right }), c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.damaged, 2);
    EXPECT_EQ(c.left[10], 0.0f);
    EXPECT_EQ(c.right[20], 0.0f);
    EXPECT_EQ(c.left[30], 900.0f);
    EXPECT_EQ(lt::readNoteText("some.wav", r), "Read some.wav. 2 damaged samples were read as silence.");
}

// A name that is not UTF-8: the file is still found by what it is, and its
// name is shown with the stray bytes replaced; one that cannot be found says
// why.
TEST_F(Decode, NamesThatAreNotUtf8)
{
    const auto tone = sine(440.0, 0.5, 48000.0, 48000);
    const juce::File plain = writeWav("plain.wav", 48000.0, 16, { tone, tone });
    const std::string base = dir.getFullPathName().toStdString() + "/";
    for (const char* name : { "caf\xe9.wav", "\xe9\xa9x.wav", "\xff\xfe.wav", "mix\xe9" })
    {
        const std::string path = base + name;
        ASSERT_EQ(std::rename(plain.getFullPathName().toRawUTF8(), path.c_str()), 0);
        const juce::File f(juce::String::fromUTF8(path.c_str()));
        Capture c;
        const DecodeResult r = decode(f, c);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(c.left.size(), tone.size());
        const juce::String shown = lt::fileDisplayName(f);
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(shown.toRawUTF8(), static_cast<int>(std::strlen(shown.toRawUTF8()))));
        EXPECT_TRUE(shown.containsChar(static_cast<juce::juce_wchar>(0xFFFD))) << shown;
        ASSERT_EQ(std::rename(path.c_str(), plain.getFullPathName().toRawUTF8()), 0);
    }
    EXPECT_EQ(lt::fileDisplayName(dir.getChildFile("caf\xc3\xa9.wav")), juce::String::fromUTF8("caf\xc3\xa9.wav"));
    EXPECT_EQ(lt::fileDisplayName(juce::File(juce::String::fromUTF8((base + "caf\xe9.wav").c_str()))),
              juce::String::fromUTF8("caf\xef\xbf\xbd.wav"));

    Capture c;
    const DecodeResult gone = decode(juce::File(juce::String::fromUTF8((base + "gone\xe9.wav").c_str())), c);
    EXPECT_EQ(gone.error, juce::String("file not found (its name is not valid UTF-8)"));

    // A folder named like a file.
    const juce::File folder = dir.getChildFile("x.wav");
    ASSERT_TRUE(folder.createDirectory());
    EXPECT_EQ(decode(folder, c).error, juce::String("it is a folder, not a file"));
}

namespace
{
// A WAV file put together chunk by chunk, for headers no writer makes.
struct WavBytes
{
    juce::MemoryOutputStream o;

    WavBytes() { o.write("RIFF\0\0\0\0WAVE", 12); }
    WavBytes& chunk(const char* id, juce::uint32 size, const void* body = nullptr, size_t bodyBytes = 0)
    {
        o.write(id, 4);
        le32(o, size);
        if (body != nullptr)
            o.write(body, bodyBytes);
        if (bodyBytes & 1)
            o.writeByte(0);
        return *this;
    }
    WavBytes& fmt(juce::uint32 channels, juce::uint32 rate, int bits = 16)
    {
        juce::MemoryOutputStream f;
        f.writeShort(1);
        f.writeShort(static_cast<short>(channels)); // the unsigned 16-bit field
        le32(f, rate);
        le32(f, static_cast<juce::uint32>(rate * channels * static_cast<juce::uint32>(bits / 8)));
        f.writeShort(static_cast<short>(channels * static_cast<juce::uint32>(bits / 8)));
        f.writeShort(static_cast<short>(bits));
        return chunk("fmt ", 16, f.getData(), f.getDataSize());
    }
    // 16-bit frames: channel 0 holds a, channel 1 holds b, every further channel -a.
    WavBytes& data(juce::uint32 channels, const std::vector<float>& a, const std::vector<float>& b)
    {
        juce::MemoryOutputStream d;
        for (size_t i = 0; i < a.size(); ++i)
            for (juce::uint32 c = 0; c < channels; ++c)
                d.writeShort(static_cast<short>(std::lround((c == 0 ? a[i] : c == 1 ? b[i] : -a[i]) * 32767.0f)));
        return chunk("data", static_cast<juce::uint32>(d.getDataSize()), d.getData(), d.getDataSize());
    }
    juce::MemoryBlock bytes()
    {
        auto m = o.getMemoryBlock();
        const auto riff = static_cast<juce::uint32>(m.getSize() - 8);
        std::memcpy(static_cast<char*>(m.getData()) + 4, &riff, 4);
        return m;
    }
};
} // namespace

// WAV files whose audio the framework's reader misses ("empty file" before):
// every one is read, its first two channels sample for sample.
TEST_F(Decode, AudioBehindUnusualChunksIsRead)
{
    const auto a = sine(440.0, 0.5, 48000.0, 4800), b = sine(660.0, 0.25, 48000.0, 4800);
    const auto few = std::vector<float>(a.begin(), a.begin() + 40), fewB = std::vector<float>(b.begin(), b.begin() + 40);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t frames;
        int channels;
    };
    std::vector<Case> cases;
    {
        WavBytes w;
        cases.push_back({ "65535 channels", w.fmt(65535, 48000).data(65535, few, fewB).bytes(), few.size(), 65535 });
    }
    {
        WavBytes w;
        w.fmt(40000, 48000).data(40000, few, fewB);
        cases.push_back({ "40000 channels", w.bytes(), few.size(), 40000 });
    }
    {
        WavBytes w;
        w.fmt(2, 48000);
        for (int i = 0; i < 200000; ++i)
            w.chunk("zzzz", 0);
        cases.push_back({ "200,000 empty unknown chunks", w.data(2, a, b).bytes(), a.size(), 2 });
    }
    {
        WavBytes w;
        w.fmt(2, 48000);
        const char info[] = "INFOINAM\x04\0\0\0abc";
        w.chunk("LIST", 0xFFFFFFF0u, info, sizeof(info) - 1);
        cases.push_back({ "a LIST claiming 4 GB", w.data(2, a, b).bytes(), a.size(), 2 });
    }
    {
        WavBytes w;
        w.fmt(2, 48000);
        w.chunk("junk", 0xFFFFFF00u, "metadata, then", 14);
        cases.push_back({ "an unknown chunk claiming 4 GB", w.data(2, a, b).bytes(), a.size(), 2 });
    }
    {
        WavBytes w;
        w.data(2, a, b).fmt(2, 48000);
        cases.push_back({ "the format after the data", w.bytes(), a.size(), 2 });
    }
    {
        // An empty list chunk, then bytes that are no chunk, then the data.
        WavBytes w;
        w.fmt(2, 48000).chunk("LIST", 0);
        const char zeros[12] = {};
        w.chunk("\0\0\0\0", 0, zeros, 4);
        cases.push_back({ "bytes that are no chunk before the data", w.data(2, a, b).bytes(), a.size(), 2 });
    }
    for (auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        const juce::File f = dir.getChildFile("odd.wav");
        ASSERT_TRUE(f.replaceWithData(k.bytes.getData(), k.bytes.getSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.channels, k.channels);
        EXPECT_EQ(r.sampleRate, 48000.0);
        ASSERT_EQ(c.left.size(), k.frames);
        ASSERT_EQ(c.right.size(), k.frames);
        for (size_t i = 0; i < k.frames; ++i)
        {
            ASSERT_NEAR(c.left[i], a[i], 1.0 / 16384.0) << i;
            ASSERT_NEAR(c.right[i], b[i], 1.0 / 16384.0) << i;
        }
        if (k.channels > 2)
        {
            EXPECT_EQ(lt::readNoteText("odd.wav", r),
                      "Read odd.wav. Only the first 2 of its " + juce::String(k.channels) + " channels were read.");
        }
    }
}

// An MP3 cut short is read up to where it breaks off, and the read note says
// so; the whole file reads as before.
TEST_F(Decode, AnMp3CutShortIsReadUpToTheCut)
{
    const juce::File whole = dataFile("tone440.mp3");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));
    Capture full;
    const DecodeResult all = decode(whole, full);
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_FALSE(all.cutShort);
    EXPECT_TRUE(full.whole);

    const juce::File cut = dir.getChildFile("cut.mp3");
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize() * 6 / 10));
    Capture c;
    const DecodeResult r = decode(cut, c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.cutShort);
    EXPECT_FALSE(c.whole) << "a file cut short is not the whole track";
    EXPECT_GT(r.seconds, 0.4 * all.seconds);
    EXPECT_LT(r.seconds, 0.8 * all.seconds);
    EXPECT_EQ(static_cast<double>(c.left.size()), r.seconds * r.sampleRate);
    // What was read is the file's audio: the tone, not silence.
    EXPECT_GT(rms(std::vector<float>(c.left.end() - 4800, c.left.end())), 0.1);
    EXPECT_EQ(lt::readNoteText("cut.mp3", r),
              "Read cut.mp3. The file breaks off after " + juce::String(r.seconds, 1) + " seconds: only those were read.");
}

// A WAV, an AIFF or a FLAC cut short (the file ends before the length its
// header states) is read up to the cut and the read note says so; the whole
// file, and a WAV cut inside its last frame, read as before.
TEST_F(Decode, AFileCutShortSaysWhereItBreaksOff)
{
    const double rate = 48000.0;
    const auto tone = sine(440.0, 0.5, rate, 480000); // 10 s
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    struct Case
    {
        const char* name;
        juce::File source;
        double kept;     // the part of the file kept
        int lessBytes;   // then this many bytes fewer
        bool cut;        // read as cut short
        double seconds;  // what is read, within a tenth
    };
    const Case cases[] = {
        { "whole.wav", write("w1.wav", wav, rate, 16, { tone, tone }), 1.0, 0, false, 10.0 },
        { "last frame.wav", write("w2.wav", wav, rate, 16, { tone, tone }), 1.0, 2, false, 10.0 },
        { "cut.wav", write("w3.wav", wav, rate, 16, { tone, tone }), 0.4, 0, true, 4.0 },
        { "whole.aiff", write("a1.aiff", aiff, rate, 16, { tone, tone }), 1.0, 0, false, 10.0 },
        { "cut.aiff", write("a2.aiff", aiff, rate, 16, { tone, tone }), 0.4, 0, true, 4.0 },
        { "whole.flac", write("f1.flac", flac, rate, 16, { tone, tone }), 1.0, 0, false, 10.0 },
        { "cut.flac", write("f2.flac", flac, rate, 16, { tone, tone }), 0.4, 0, true, 4.0 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(k.source.loadFileAsData(bytes));
        const juce::File f = dir.getChildFile(k.name);
        const auto size = static_cast<size_t>(static_cast<double>(bytes.getSize()) * k.kept) - static_cast<size_t>(k.lessBytes);
        ASSERT_TRUE(f.replaceWithData(bytes.getData(), size));
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.cutShort, k.cut);
        EXPECT_EQ(c.whole, !k.cut);
        EXPECT_NEAR(r.seconds, k.seconds, 0.1);
        EXPECT_NEAR(c.left[100000], tone[100000], 1.0 / 16384.0);
        EXPECT_EQ(lt::readNoteText(k.name, r),
                  juce::String("Read ") + k.name + "."
                      + (k.cut ? " The file breaks off after " + juce::String(r.seconds, 1)
                                     + " seconds: only those were read."
                               : juce::String()));
    }
}

// Control characters in a file name never reach a note or a help line as
// they are: each shows as U+FFFD.
TEST_F(Decode, ControlCharactersInNamesAreShownSafely)
{
    const juce::String replacement = juce::String::charToString(static_cast<juce::juce_wchar>(0xFFFD));
    for (const char* raw : { "new\nline.wav", "tab\there.wav", "esc\x1b[31m.wav", "bell\x07.wav" })
    {
        const juce::File f = dir.getChildFile(raw);
        ASSERT_TRUE(f.replaceWithText("not audio"));
        const juce::String shown = lt::fileDisplayName(f);
        for (auto p = shown.getCharPointer(); !p.isEmpty(); ++p)
            EXPECT_FALSE(*p < 0x20 || *p == 0x7f) << raw;
        EXPECT_TRUE(shown.contains(replacement)) << raw;
    }
    EXPECT_EQ(lt::fileDisplayName(dir.getChildFile("new\nline.wav")), "new" + replacement + "line.wav");
    // With invalid UTF-8 too.
    const std::string both = dir.getFullPathName().toStdString() + "/a\n\xe9.wav";
    EXPECT_EQ(lt::fileDisplayName(juce::File(juce::String::fromUTF8(both.c_str()))),
              "a" + replacement + replacement + ".wav");
}

namespace
{
// A PCM or float WAV, AIFF or AIFC file of known samples in the container the
// caller names, written byte by byte: `valid` bits of each sample in a
// container of `container` bytes, the valid bits at the top of the container
// and the bits below them zero, as both formats lay them out. A plain WAV
// header states the valid bits in its bits field and the container only in
// its block align; an extensible header states both; an AIFF states the valid
// bits, its container being the whole bytes that hold them, and an AIFC names
// its byte order and container in its compression type. The samples are a
// 440 Hz tone at -10.5 dBFS in the first channel and a 660 Hz one at -16 dBFS
// in the others, each channel at its own phase.
struct ContainerFile
{
    enum class Header
    {
        wav,
        wavExtensible,
        aiff,
        aifc // with `compression`
    };
    int valid, container, channels;
    Header header;
    bool floating = false;
    const char* compression = "NONE";

    static constexpr int kFrames = 4800;

    bool isWav() const { return header == Header::wav || header == Header::wavExtensible; }
    // Little-endian samples: every WAV, and an AIFC's "sowt", "23ni" and "42ni".
    bool littleEndian() const
    {
        return isWav() || (header == Header::aifc && juce::StringArray { "sowt", "23ni", "42ni" }.contains(compression));
    }
    // Unsigned samples, silence at half scale: a WAV's 8-bit samples and an AIFC's "raw ".
    bool offsetBinary() const
    {
        return (isWav() && container == 1) || (header == Header::aifc && juce::String(compression) == "raw ");
    }

    // The sample of frame i, channel c, as an integer of the valid bits (a
    // float sample: its value).
    double sample(int i, int c) const
    {
        const double x = c == 0 ? std::pow(10.0, -10.5 / 20.0) * std::sin(2.0 * kPi * 440.0 * i / 48000.0)
                                : std::pow(10.0, -16.0 / 20.0) * std::sin(2.0 * kPi * 660.0 * i / 48000.0 + c);
        if (floating)
            return static_cast<float>(x);
        const double top = std::ldexp(1.0, valid - 1);
        return std::clamp(std::round(x * top), -top, top - 1.0);
    }
    // What a faithful decoder gives for it, full scale 1.0.
    float expected(int i, int c) const
    {
        return floating ? static_cast<float>(sample(i, c)) : static_cast<float>(std::ldexp(sample(i, c), 1 - valid));
    }

    juce::MemoryBlock samples() const
    {
        juce::MemoryOutputStream o;
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                juce::uint32 word = 0;
                if (floating)
                {
                    const float f = static_cast<float>(sample(i, c));
                    std::memcpy(&word, &f, 4);
                }
                else
                {
                    const auto q = static_cast<juce::int64>(sample(i, c));
                    word = static_cast<juce::uint32>(q * (juce::int64 { 1 } << (container * 8 - valid)));
                    if (offsetBinary())
                        word ^= 1u << (container * 8 - 1);
                }
                for (int k = 0; k < container; ++k)
                {
                    const int shift = littleEndian() ? 8 * k : 8 * (container - 1 - k);
                    o.writeByte(static_cast<char>((word >> shift) & 0xffu));
                }
            }
        return o.getMemoryBlock();
    }

    juce::MemoryBlock bytes() const { return isWav() ? wavBytes() : aiffBytes(); }

    juce::MemoryBlock wavBytes() const
    {
        const bool extensible = header == Header::wavExtensible;
        juce::MemoryOutputStream o;
        const int blockAlign = channels * container;
        o.write("RIFF\0\0\0\0WAVEfmt ", 16);
        le32(o, extensible ? 40 : 16);
        o.writeShort(static_cast<short>(extensible ? 0xfffe : floating ? 3 : 1));
        o.writeShort(static_cast<short>(channels));
        le32(o, 48000);
        le32(o, static_cast<juce::uint32>(48000 * blockAlign));
        o.writeShort(static_cast<short>(blockAlign));
        o.writeShort(static_cast<short>(extensible ? container * 8 : valid));
        if (extensible)
        {
            o.writeShort(22);
            o.writeShort(static_cast<short>(valid));
            le32(o, channels == 1 ? 0x4u : 0x3u);
            const juce::uint8 guid[16] = { static_cast<juce::uint8>(floating ? 3 : 1), 0, 0, 0, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            o.write(guid, 16);
        }
        const auto audio = samples();
        o.write("data", 4);
        le32(o, static_cast<juce::uint32>(audio.getSize()));
        o << audio;
        auto m = o.getMemoryBlock();
        const auto riff = static_cast<juce::uint32>(m.getSize() - 8);
        std::memcpy(static_cast<char*>(m.getData()) + 4, &riff, 4);
        return m;
    }

    juce::MemoryBlock aiffBytes() const
    {
        juce::MemoryOutputStream o;
        o.write("FORM\0\0\0\0", 8);
        const bool aifc = header == Header::aifc;
        o.write(aifc ? "AIFC" : "AIFF", 4);
        if (aifc)
        {
            o.write("FVER", 4);
            o.writeIntBigEndian(4);
            o.writeIntBigEndian(static_cast<int>(0xa2805140u));
        }
        o.write("COMM", 4);
        o.writeIntBigEndian(aifc ? 24 : 18);
        o.writeShortBigEndian(static_cast<short>(channels));
        o.writeIntBigEndian(kFrames);
        o.writeShortBigEndian(static_cast<short>(valid));
        // 48000 as an 80-bit extended number: 1.46484375 x 2^15.
        const juce::uint8 rate[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        o.write(rate, 10);
        if (aifc)
        {
            o.write(compression, 4);
            o.writeShort(0); // an empty name, padded to an even length
        }
        const auto audio = samples();
        o.write("SSND", 4);
        o.writeIntBigEndian(static_cast<int>(audio.getSize() + 8));
        o.writeIntBigEndian(0); // offset
        o.writeIntBigEndian(0); // block size
        o << audio;
        auto m = o.getMemoryBlock();
        const auto form = juce::ByteOrder::swapIfLittleEndian(static_cast<juce::uint32>(m.getSize() - 8));
        std::memcpy(static_cast<char*>(m.getData()) + 4, &form, 4);
        return m;
    }
};

const char* headerName(ContainerFile::Header h)
{
    switch (h)
    {
        case ContainerFile::Header::wav: return "plain WAV header";
        case ContainerFile::Header::wavExtensible: return "extensible WAV header";
        case ContainerFile::Header::aiff: return "AIFF";
        case ContainerFile::Header::aifc: return "AIFC";
    }
    return "";
}
} // namespace

// Every container width the decoder reads, with as many valid bits as the
// container holds or fewer, under a plain and an extensible WAV header, in an
// AIFF and in an AIFC of each byte order and container it names: the samples
// come back as written (a plain WAV header's 20 bits in 24, and an AIFF's,
// read as silence before).
TEST_F(Decode, EveryPcmContainerReadsItsSamples)
{
    struct Case
    {
        const char* name;
        ContainerFile file;
    };
    using H = ContainerFile::Header;
    std::vector<Case> cases;
    for (const H header : { H::wav, H::wavExtensible, H::aiff, H::aifc })
    {
        const auto add = [&](const char* name, int valid, int container) {
            cases.push_back({ name, { valid, container, 2, header } });
        };
        add("8 in 8", 8, 1);
        add("7 in 8", 7, 1);
        add("12 in 16", 12, 2);
        add("16 in 16", 16, 2);
        add("20 in 24", 20, 3);
        add("24 in 24", 24, 3);
        add("18 in 24", 18, 3);
        add("32 in 32", 32, 4);
        if (header == H::wav || header == H::wavExtensible)
        {
            // Wider containers than the valid bits need: a WAV's block align can say so.
            add("7 in 16", 7, 2);
            add("20 in 32", 20, 4);
            add("24 in 32", 24, 4);
        }
        else
        {
            add("4 in 8", 4, 1);
            add("1 in 8", 1, 1);
            add("25 in 32", 25, 4);
        }
        if (header != H::aiff) // a plain AIFF holds integers only
            cases.push_back({ "32-bit float", { 32, 4, 2, header, true, "fl32" } });
        cases.push_back({ "20 in 24, mono", { 20, 3, 1, header } });
        cases.push_back({ "12 in 16, six channels", { 12, 2, 6, header } });
    }
    // The byte orders and fixed containers an AIFC names.
    cases.push_back({ "16 in 16, twos", { 16, 2, 2, H::aifc, false, "twos" } });
    cases.push_back({ "16 in 16, sowt (little-endian)", { 16, 2, 2, H::aifc, false, "sowt" } });
    cases.push_back({ "20 in 24, sowt", { 20, 3, 2, H::aifc, false, "sowt" } });
    cases.push_back({ "24 in 24, in24", { 24, 3, 2, H::aifc, false, "in24" } });
    cases.push_back({ "20 in 24, in24", { 20, 3, 2, H::aifc, false, "in24" } });
    cases.push_back({ "32 in 32, in32", { 32, 4, 2, H::aifc, false, "in32" } });
    cases.push_back({ "24 in 24, 23ni (little-endian)", { 24, 3, 2, H::aifc, false, "23ni" } });
    cases.push_back({ "32 in 32, 42ni (little-endian)", { 32, 4, 2, H::aifc, false, "42ni" } });
    cases.push_back({ "8 in 8, raw (unsigned)", { 8, 1, 2, H::aifc, false, "raw " } });
    cases.push_back({ "32-bit float, FL32", { 32, 4, 2, H::aifc, true, "FL32" } });
    for (const Case& k : cases)
    {
        SCOPED_TRACE(juce::String(k.name) + ", " + headerName(k.file.header));
        const auto bytes = k.file.bytes();
        const juce::File f = dir.getChildFile(k.file.isWav() ? "container.wav" : "container.aiff");
        ASSERT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.channels, k.file.channels);
        EXPECT_EQ(r.sampleRate, 48000.0);
        EXPECT_EQ(lt::readNoteText("f", r), k.file.channels > 2 ? "Read f. Only the first 2 of its 6 channels were read."
                                                                : "Read f.");
        ASSERT_EQ(c.left.size(), static_cast<size_t>(ContainerFile::kFrames));
        ASSERT_EQ(c.right.size(), static_cast<size_t>(ContainerFile::kFrames));
        // Within a quarter of the step of the valid bits (never closer than a
        // float holds): one step off anywhere fails.
        const double tolerance = k.file.floating ? 0.0 : std::max(std::ldexp(1.0, 1 - k.file.valid) / 4.0, 6.0e-8);
        const int second = k.file.channels > 1 ? 1 : 0;
        int wrong = 0;
        for (int i = 0; i < ContainerFile::kFrames && wrong < 5; ++i)
        {
            const bool left = std::abs(c.left[static_cast<size_t>(i)] - k.file.expected(i, 0)) <= tolerance;
            const bool right = std::abs(c.right[static_cast<size_t>(i)] - k.file.expected(i, second)) <= tolerance;
            EXPECT_TRUE(left) << "frame " << i << ": " << c.left[static_cast<size_t>(i)] << " for " << k.file.expected(i, 0);
            EXPECT_TRUE(right) << "frame " << i << ": " << c.right[static_cast<size_t>(i)] << " for "
                               << k.file.expected(i, second);
            wrong += (left ? 0 : 1) + (right ? 0 : 1);
        }
    }
}

// Headers whose sizes cannot all be true, or that name a sample the decoder
// does not read, are refused with what they say; none is read as silence or
// noise. A header that leaves the frame size at 0 is read when its bits are
// whole bytes, as other readers read it.
TEST_F(Decode, ContradictoryWavHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        int tag, channels, blockAlign, bits, validBits; // validBits only for an extensible header
        const char* error; // none: read, its first sample this
        double first = 0.0;
    };
    const Case cases[] = {
        { "no channels", 1, 0, 4, 16, 0, "its header gives no channels" },
        { "no channels, extensible", 0xfffe, 0, 4, 16, 16, "its header gives no channels" },
        { "no channels, float", 3, 0, 8, 32, 0, "its header gives no channels" },
        { "no frame size, 20 bits", 1, 2, 0, 20, 0, "its header gives no frame size" },
        { "no frame size, 16 bits", 1, 2, 0, 16, 0, nullptr, 0x7070 / 32768.0 },
        { "a frame of 5 bytes for 2 channels", 1, 2, 5, 16, 0,
          "its header's frame size, 5 bytes, does not divide among its 2 channels" },
        { "24 bits in 16-bit containers", 1, 2, 4, 24, 0, "its header gives 24-bit samples but room for 16 bits each" },
        { "20 valid bits in 16-bit containers", 0xfffe, 2, 4, 16, 20,
          "its header gives 20-bit samples but room for 16 bits each" },
        { "32-bit containers said to be 24 bits wide", 0xfffe, 2, 8, 24, 24, nullptr, 0x70707070 / 2147483648.0 },
        { "40-bit containers", 1, 2, 10, 40, 0, "its 40-bit samples are not supported (8 to 32 bits)" },
        { "64-bit integers", 1, 2, 16, 64, 0, "its 64-bit samples are not supported (8 to 32 bits)" },
        { "64-bit float", 3, 2, 16, 64, 0, "its 64-bit float samples are not supported (32-bit float is)" },
        { "16-bit float", 3, 2, 4, 16, 0, "its 16-bit float samples are not supported (32-bit float is)" },
        { "no bits", 1, 2, 4, 0, 0, "its header gives no sample size" },
        // Sample sizes read here, in frames too wide for them: named as the
        // header gives them ("its 96-bit samples" before).
        { "16-bit samples in frames of 24 bytes", 1, 2, 24, 16, 0,
          "its header gives 16-bit samples but a frame size of 24 bytes, 12 for each of its 2 channels" },
        { "16-bit mono in frames of 6 bytes", 1, 1, 6, 16, 0,
          "its header gives 16-bit samples but a frame size of 6 bytes for its one channel" },
        { "32-bit float in frames of 16 bytes", 3, 2, 16, 32, 0,
          "its header gives 32-bit float samples but a frame size of 16 bytes, 8 for each of its 2 channels" },
        { "24 valid bits of 32 in frames of 16 bytes", 0xfffe, 2, 16, 32, 24,
          "its header gives 32-bit samples but a frame size of 16 bytes, 8 for each of its 2 channels" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        juce::MemoryOutputStream o;
        o.write("RIFF\0\0\0\0WAVEfmt ", 16);
        le32(o, k.tag == 0xfffe ? 40 : 16);
        o.writeShort(static_cast<short>(k.tag));
        o.writeShort(static_cast<short>(k.channels));
        le32(o, 48000);
        le32(o, static_cast<juce::uint32>(48000 * k.blockAlign));
        o.writeShort(static_cast<short>(k.blockAlign));
        o.writeShort(static_cast<short>(k.bits));
        if (k.tag == 0xfffe)
        {
            o.writeShort(22);
            o.writeShort(static_cast<short>(k.validBits));
            le32(o, 3);
            const juce::uint8 guid[16] = { 1, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            o.write(guid, 16);
        }
        // A second of a loud square wave, whatever the frame: a misread is never silent.
        o.write("data", 4);
        le32(o, 48000 * 8);
        for (int i = 0; i < 48000 * 8; ++i)
            o.writeByte(static_cast<char>((i / 400) % 2 == 0 ? 0x70 : 0x90));
        auto m = o.getMemoryBlock();
        const auto riff = static_cast<juce::uint32>(m.getSize() - 8);
        std::memcpy(static_cast<char*>(m.getData()) + 4, &riff, 4);
        const juce::File f = dir.getChildFile("hostile.wav");
        ASSERT_TRUE(f.replaceWithData(m.getData(), m.getSize()));
        Capture c;
        c.left = { 0.5f };
        c.right = { 0.5f };
        const DecodeResult r = decode(f, c);
        if (k.error == nullptr)
        {
            // Nothing to contradict after all: the bits size a frame the
            // header leaves at 0 bytes, and an extensible header's bits field
            // may give the valid bits where the block align gives the container.
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_NEAR(c.left[0], k.first, 1e-7);
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, juce::String(k.error));
        EXPECT_EQ(c.left, std::vector<float> { 0.5f }) << "the capture is left as it was";
    }
}

// A bidirectional control in a file name (a right-to-left override shows
// "evil\u202Egpj.wav" as "evilvaw.jpg") shows as U+FFFD, as a control
// character does; other characters, however far from ASCII, show as they are.
TEST_F(Decode, BidirectionalControlsInNamesAreShownSafely)
{
    const juce::String fffd = juce::String::charToString(static_cast<juce::juce_wchar>(0xFFFD));
    const auto withChar = [](juce::juce_wchar c) {
        return "evil" + juce::String::charToString(c) + "gpj.wav";
    };
    for (const juce::juce_wchar c : { 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069, 0x200e,
                                      0x200f, 0x061c })
    {
        SCOPED_TRACE(juce::String::toHexString(static_cast<int>(c)));
        const juce::File f = dir.getChildFile(withChar(c));
        ASSERT_TRUE(f.replaceWithText("not audio"));
        EXPECT_EQ(lt::fileDisplayName(f), "evil" + fffd + "gpj.wav");
        EXPECT_EQ(lt::shownName(withChar(c)), "evil" + fffd + "gpj.wav");
    }
    // Kept: accents, other scripts, a joiner inside an emoji, a right-to-left script itself.
    for (const char* kept : { "caf\xc3\xa9 mix.wav", "\xe9\x9f\xb3\xe6\xa5\xbd.wav", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4.wav",
                              "\xd7\xa9\xd7\x99\xd7\xa8.wav" })
    {
        const juce::String name = juce::String::fromUTF8(kept);
        EXPECT_EQ(lt::shownName(name), name);
        EXPECT_EQ(lt::fileDisplayName(dir.getChildFile(name)), name);
    }
    // A name from a folder listing that is not valid UTF-8 and holds a
    // control shows each stray byte and the control as U+FFFD.
    EXPECT_EQ(lt::shownName(juce::String(juce::CharPointer_UTF8("caf\xe9\x1b.wav"))), "caf" + fffd + fffd + ".wav");
}

namespace
{
// Where a four-character chunk name first occurs in a file's bytes.
size_t chunkAt(const juce::MemoryBlock& m, const char* id)
{
    const auto* b = static_cast<const char*>(m.getData());
    for (size_t i = 0; i + 4 <= m.getSize(); ++i)
        if (std::memcmp(b + i, id, 4) == 0)
            return i;
    ADD_FAILURE() << "no " << id << " chunk";
    return 0;
}

void put32be(juce::MemoryBlock& m, size_t at, juce::uint32 v)
{
    for (int k = 0; k < 4; ++k)
        static_cast<juce::uint8*>(m.getData())[at + static_cast<size_t>(k)] = static_cast<juce::uint8>(v >> (24 - 8 * k));
}

void put32le(juce::MemoryBlock& m, size_t at, juce::uint32 v)
{
    for (int k = 0; k < 4; ++k)
        static_cast<juce::uint8*>(m.getData())[at + static_cast<size_t>(k)] = static_cast<juce::uint8>(v >> (8 * k));
}

// A sample rate as an AIFF stores it: an 80-bit extended number.
void putExtended(juce::MemoryBlock& m, size_t at, double rate)
{
    int e = 0;
    const double f = std::frexp(rate, &e); // rate = f x 2^e, f in [0.5, 1)
    const auto mantissa = static_cast<juce::uint64>(std::ldexp(f, 64));
    auto* b = static_cast<juce::uint8*>(m.getData()) + at;
    const int exponent = e - 1 + 16383;
    b[0] = static_cast<juce::uint8>(exponent >> 8);
    b[1] = static_cast<juce::uint8>(exponent);
    for (int k = 0; k < 8; ++k)
        b[2 + k] = static_cast<juce::uint8>(mantissa >> (56 - 8 * k));
}
} // namespace

// An AIFF or AIFC is read as its description says or refused with what it
// says: never read as silence or noise, and a rate refused is the rate it
// states. A sound chunk whose length was never filled in runs to the end of
// the file.
TEST_F(Decode, AiffHeadersAreReadOrRefusedAsTheySay)
{
    using H = ContainerFile::Header;
    const ContainerFile aiff20 { 20, 3, 2, H::aiff };
    const ContainerFile aifc16 { 16, 2, 2, H::aifc };
    struct Case
    {
        const char* name;
        ContainerFile file;
        std::function<void(juce::MemoryBlock&)> damage;
        const char* error; // null: read, with this note
        const char* note = nullptr;
        int frames = ContainerFile::kFrames;
    };
    const auto comm = [](juce::MemoryBlock& m) { return chunkAt(m, "COMM") + 8; };
    const auto setShort = [](juce::MemoryBlock& m, size_t at, int v) {
        static_cast<juce::uint8*>(m.getData())[at] = static_cast<juce::uint8>(v >> 8);
        static_cast<juce::uint8*>(m.getData())[at + 1] = static_cast<juce::uint8>(v);
    };
    const Case cases[] = {
        { "no channels", aiff20, [&](juce::MemoryBlock& m) { setShort(m, comm(m), 0); }, "its header gives no channels" },
        { "no sample size", aiff20, [&](juce::MemoryBlock& m) { setShort(m, comm(m) + 6, 0); },
          "its header gives no sample size" },
        { "40-bit samples", aiff20, [&](juce::MemoryBlock& m) { setShort(m, comm(m) + 6, 40); },
          "its 40-bit samples are not supported (8 to 32 bits)" },
        { "a rate under the lowest", aiff20, [&](juce::MemoryBlock& m) { putExtended(m, comm(m) + 8, 7999.5); },
          "its sample rate, 7999.500 Hz, is not supported (8000 to 384000 Hz)" },
        { "32 Hz", aiff20, [&](juce::MemoryBlock& m) { putExtended(m, comm(m) + 8, 32.0); },
          "its sample rate, 32 Hz, is not supported (8000 to 384000 Hz)" },
        { "a negative rate", aiff20, [&](juce::MemoryBlock& m) { static_cast<juce::uint8*>(m.getData())[comm(m) + 8] |= 0x80; },
          "its header gives no usable sample rate" },
        { "64-bit float", aifc16, [&](juce::MemoryBlock& m) { std::memcpy(static_cast<char*>(m.getData()) + comm(m) + 18, "fl64", 4); },
          "its 64-bit float samples are not supported (32-bit float is)" },
        { "mu-law", aifc16, [&](juce::MemoryBlock& m) { std::memcpy(static_cast<char*>(m.getData()) + comm(m) + 18, "ulaw", 4); },
          "its audio is compressed as \"ulaw\", which is not supported" },
        { "a second description that disagrees", aiff20,
          [&](juce::MemoryBlock& m) {
              // The description once more after the sound, with 16-bit samples.
              juce::MemoryBlock second(static_cast<const char*>(m.getData()) + comm(m) - 8, 26);
              setShort(second, 8 + 6, 16);
              m.append(second.getData(), second.getSize());
              put32be(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
          },
          "its header describes its audio twice, and the two descriptions disagree" },
        { "a second description that reads it alike", aiff20,
          [&](juce::MemoryBlock& m) {
              // 24 valid bits in the same 3-byte containers.
              juce::MemoryBlock second(static_cast<const char*>(m.getData()) + comm(m) - 8, 26);
              setShort(second, 8 + 6, 24);
              m.append(second.getData(), second.getSize());
              put32be(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
          },
          nullptr, "Read f." },
        { "the same description twice", aiff20,
          [&](juce::MemoryBlock& m) {
              juce::MemoryBlock second(static_cast<const char*>(m.getData()) + comm(m) - 8, 26);
              m.append(second.getData(), second.getSize());
              put32be(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
          },
          nullptr, "Read f." },
        { "audio that starts past the end", aiff20, [&](juce::MemoryBlock& m) { put32be(m, chunkAt(m, "SSND") + 8, 0x7fffffff); },
          "its audio starts past the end of the file" },
        { "no length anywhere (a streamed file)", aiff20,
          [&](juce::MemoryBlock& m) {
              put32be(m, comm(m) + 2, 0);
              put32be(m, chunkAt(m, "SSND") + 4, 0);
          },
          nullptr, "Read f. Its header gives no length for its audio: it was read to the end of the file." },
        { "a sound chunk claiming past the end", aiff20,
          [&](juce::MemoryBlock& m) { put32be(m, chunkAt(m, "SSND") + 4, 0x7ffffff0); }, nullptr, "Read f." },
        { "cut short", aiff20, [&](juce::MemoryBlock& m) { m.setSize(m.getSize() - 2400 * 6); }, nullptr,
          "Read f. The file breaks off after 0.1 seconds: only those were read.", 2400 },
        { "a description counting fewer frames than the sound holds", aiff20,
          [&](juce::MemoryBlock& m) { put32be(m, comm(m) + 2, 1); }, nullptr,
          "Read f. Its header gives a shorter length than its audio holds: all of it was read." },
        { "no description", aiff20,
          [&](juce::MemoryBlock& m) { std::memcpy(static_cast<char*>(m.getData()) + comm(m) - 8, "COMX", 4); },
          "its header does not describe its audio" },
        { "a chunk before the description whose size is off", aifc16,
          [&](juce::MemoryBlock& m) { put32be(m, chunkAt(m, "FVER") + 4, 0); }, nullptr, "Read f." },
        { "a description claiming past the end", aiff20,
          [&](juce::MemoryBlock& m) { put32be(m, comm(m) - 4, 0xfffffff0); }, nullptr, "Read f." },
        // A description said to be 1 byte long, its bytes still there or cut
        // out: refused by what the header says ("silent from start to end"
        // before, the sound chunk holding a tone).
        { "a description said to be 1 byte", aiff20, [&](juce::MemoryBlock& m) { put32be(m, comm(m) - 4, 1); },
          "its header's description of its audio is cut short (1 byte of the 18 it needs)" },
        { "a description cut to 1 byte", aiff20,
          [&](juce::MemoryBlock& m) {
              put32be(m, comm(m) - 4, 1);
              m.removeSection(comm(m) + 1, 17);
              put32be(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
          },
          "its header's description of its audio is cut short (1 byte of the 18 it needs)" },
        { "a description cut to 1 byte and its pad byte", aiff20,
          [&](juce::MemoryBlock& m) {
              put32be(m, comm(m) - 4, 1);
              static_cast<juce::uint8*>(m.getData())[comm(m) + 1] = 0;
              m.removeSection(comm(m) + 2, 16);
              put32be(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
          },
          "its header's description of its audio is cut short (1 byte of the 18 it needs)" },
        { "a description of 10 bytes", aiff20,
          [&](juce::MemoryBlock& m) {
              put32be(m, comm(m) - 4, 10);
              m.removeSection(comm(m) + 10, 8);
              put32be(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
          },
          "its header's description of its audio is cut short (10 bytes of the 18 it needs)" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        auto bytes = k.file.bytes();
        k.damage(bytes);
        Capture c = marked();
        const DecodeResult r = decodeBytes(bytes, "f.aiff", c, k.error);
        if (k.error != nullptr || !r.ok)
            continue;
        EXPECT_EQ(lt::readNoteText("f", r), juce::String(k.note));
        ASSERT_EQ(c.left.size(), static_cast<size_t>(k.frames));
        for (int i = 0; i < k.frames; i += 7)
            ASSERT_NEAR(c.left[static_cast<size_t>(i)], k.file.expected(i, 0), 1.0e-6) << i;
    }
}

// A WAV whose header describes its audio twice, differently, is refused: no
// reader can know which description is true (one with an unknown tag and then
// 12-bit samples read as silence, one at 48 kHz and then at 32 Hz was refused
// for a rate it did not read). Two descriptions that read the samples alike
// are read; audio described nowhere is refused as such (it was "an empty
// file").
TEST_F(Decode, WavFormatChunksThatCannotBeTrueAreRefused)
{
    const ContainerFile wav16 { 16, 2, 2, ContainerFile::Header::wav };
    const auto fmt = [](const juce::MemoryBlock& m) { return chunkAt(m, "fmt "); };
    // The file with a copy of its format chunk, changed by `change`, put in
    // before the first, after it, or after the audio.
    enum class Where
    {
        before,
        after,
        afterAudio
    };
    const auto twice = [&](Where where, const std::function<void(juce::MemoryBlock&)>& change) {
        auto m = wav16.bytes();
        juce::MemoryBlock second(static_cast<const char*>(m.getData()) + fmt(m), 24);
        change(second);
        const size_t at = where == Where::before ? fmt(m) : where == Where::after ? fmt(m) + 24 : m.getSize();
        m.insert(second.getData(), second.getSize(), at);
        put32le(m, 4, static_cast<juce::uint32>(m.getSize() - 8));
        return m;
    };
    const auto tag = [](int t) { return [t](juce::MemoryBlock& b) { static_cast<juce::uint8*>(b.getData())[8] = static_cast<juce::uint8>(t); }; };
    const auto rate = [](juce::uint32 hz) { return [hz](juce::MemoryBlock& b) { put32le(b, 12, hz); }; };
    const auto bits = [](int n) {
        return [n](juce::MemoryBlock& b) {
            static_cast<juce::uint8*>(b.getData())[22] = static_cast<juce::uint8>(n);
        };
    };
    const char* const refusal = "its header describes its audio twice, and the two descriptions disagree";
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* error; // null: read
    };
    const Case cases[] = {
        { "an unknown tag, then 12-bit samples", twice(Where::before, [&](juce::MemoryBlock& b) { tag(0x55)(b); }),
          refusal },
        { "two channels, then one", twice(Where::after, [](juce::MemoryBlock& b) { static_cast<juce::uint8*>(b.getData())[10] = 1; }),
          refusal },
        // Read alike: 12 valid bits in the same 16-bit containers.
        { "16-bit samples, then 12-bit ones", twice(Where::after, bits(12)), nullptr },
        { "48 kHz, then 32 Hz", twice(Where::after, rate(32)), refusal },
        { "32 Hz, then 48 kHz", twice(Where::before, rate(32)), refusal },
        { "a second description after the audio", twice(Where::afterAudio, rate(44100)), refusal },
        { "the same description twice", twice(Where::after, [](juce::MemoryBlock&) {}), nullptr },
        { "a format chunk of no size (the audio described nowhere)",
          [&] {
              auto m = wav16.bytes();
              put32le(m, fmt(m) + 4, 0);
              return m;
          }(),
          "its header does not describe its audio" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Capture c = marked();
        const DecodeResult r = decodeBytes(k.bytes, "twice.wav", c, k.error);
        if (k.error != nullptr || !r.ok)
            continue;
        ASSERT_EQ(c.left.size(), static_cast<size_t>(ContainerFile::kFrames));
        EXPECT_NEAR(c.left[100], wav16.expected(100, 0), 1.0e-6);
    }
}

// A WAV whose data chunk size was left at 0 (as a writer that streams the
// file leaves it) is read to the end of the file, and the read note says its
// header gives no length; an empty data chunk followed by other chunks is
// still empty.
TEST_F(Decode, AnAudioChunkWithoutALengthIsReadToTheEnd)
{
    const ContainerFile wav24 { 24, 3, 2, ContainerFile::Header::wav };
    auto streamed = wav24.bytes();
    put32le(streamed, chunkAt(streamed, "data") + 4, 0);
    put32le(streamed, 4, 0);
    // An empty data chunk, then a list chunk of text.
    juce::MemoryOutputStream empty;
    empty.write("RIFF\0\0\0\0WAVE", 12);
    {
        const auto whole = wav24.bytes();
        empty.write(static_cast<const char*>(whole.getData()) + 12, 24); // the format chunk
    }
    empty.write("data", 4);
    le32(empty, 0);
    empty.write("LIST", 4);
    le32(empty, 12);
    empty.write("INFOISFT\0\0\0\0", 12);
    auto emptyBytes = empty.getMemoryBlock();
    put32le(emptyBytes, 4, static_cast<juce::uint32>(emptyBytes.getSize() - 8));

    const juce::File f = dir.getChildFile("streamed.wav");
    ASSERT_TRUE(f.replaceWithData(streamed.getData(), streamed.getSize()));
    Capture c;
    const DecodeResult r = decode(f, c);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(c.left.size(), static_cast<size_t>(ContainerFile::kFrames));
    for (int i = 0; i < ContainerFile::kFrames; i += 7)
        ASSERT_NEAR(c.left[static_cast<size_t>(i)], wav24.expected(i, 0), 1.0e-6) << i;
    EXPECT_TRUE(c.whole);
    EXPECT_EQ(lt::readNoteText("streamed.wav", r),
              "Read streamed.wav. Its header gives no length for its audio: it was read to the end of the file.");

    const juce::File e = dir.getChildFile("empty.wav");
    ASSERT_TRUE(e.replaceWithData(emptyBytes.getData(), emptyBytes.getSize()));
    Capture ce;
    const DecodeResult re = decode(e, ce);
    EXPECT_FALSE(re.ok);
    EXPECT_EQ(re.error, juce::String("empty file"));
}

namespace
{
// A FLAC file written byte by byte: stereo 16-bit samples in frames of
// `block` samples, each channel stored verbatim, so every frame's place and
// size is known. The frames give their rate by `rateCode` (10: 48 kHz; 0:
// left to the stream info, which states `infoRate`).
struct PlainFlac
{
    std::vector<float> left, right;
    int block = 4096;
    int rateCode = 10;
    int infoRate = 48000;

    static juce::uint8 crc8(const juce::uint8* p, size_t n)
    {
        juce::uint8 c = 0;
        for (size_t i = 0; i < n; ++i)
        {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = static_cast<juce::uint8>((c & 0x80) != 0 ? (c << 1) ^ 0x07 : c << 1);
        }
        return c;
    }
    static juce::uint16 crc16(const juce::uint8* p, size_t n)
    {
        juce::uint16 c = 0;
        for (size_t i = 0; i < n; ++i)
        {
            c = static_cast<juce::uint16>(c ^ (p[i] << 8));
            for (int k = 0; k < 8; ++k)
                c = static_cast<juce::uint16>((c & 0x8000) != 0 ? (c << 1) ^ 0x8005 : c << 1);
        }
        return c;
    }
    static short q(float x) { return static_cast<short>(std::clamp(std::lround(x * 32768.0f), -32768L, 32767L)); }
    // What a faithful decoder gives for frame i's sample.
    float expected(size_t i, bool second = false) const { return q(second ? right[i] : left[i]) / 32768.0f; }

    size_t frames() const { return (left.size() + static_cast<size_t>(block) - 1) / static_cast<size_t>(block); }

    // The bytes, and where each frame starts in them.
    juce::MemoryBlock bytes(std::vector<size_t>* starts = nullptr) const
    {
        juce::MemoryOutputStream o;
        o.write("fLaC", 4);
        o.writeByte(static_cast<char>(0x80)); // the last metadata block: the stream info
        o.writeByte(0);
        o.writeByte(0);
        o.writeByte(34);
        o.writeShortBigEndian(static_cast<short>(block));
        o.writeShortBigEndian(static_cast<short>(block));
        for (int i = 0; i < 6; ++i)
            o.writeByte(0); // frame sizes unknown
        const auto total = static_cast<juce::uint64>(left.size());
        const juce::uint64 packed = (static_cast<juce::uint64>(infoRate) << 44) | (juce::uint64 { 1 } << 41)
                                    | (juce::uint64 { 15 } << 36) | total;
        o.writeInt64BigEndian(static_cast<juce::int64>(packed));
        for (int i = 0; i < 16; ++i)
            o.writeByte(0); // no checksum of the audio
        for (size_t f = 0; f < frames(); ++f)
        {
            if (starts != nullptr)
                starts->push_back(o.getDataSize());
            const size_t from = f * static_cast<size_t>(block);
            const size_t n = std::min(left.size() - from, static_cast<size_t>(block));
            juce::MemoryOutputStream fr;
            fr.writeByte(static_cast<char>(0xff));
            fr.writeByte(static_cast<char>(0xf8));
            fr.writeByte(static_cast<char>((7 << 4) | rateCode)); // a 16-bit block size follows
            fr.writeByte(static_cast<char>((1 << 4) | (4 << 1))); // two channels, 16 bits
            // The frame number, coded as UTF-8 is.
            if (f < 0x80)
                fr.writeByte(static_cast<char>(f));
            else
            {
                fr.writeByte(static_cast<char>(0xc0 | (f >> 6)));
                fr.writeByte(static_cast<char>(0x80 | (f & 0x3f)));
            }
            fr.writeShortBigEndian(static_cast<short>(n - 1));
            fr.writeByte(static_cast<char>(crc8(static_cast<const juce::uint8*>(fr.getData()), fr.getDataSize())));
            for (const auto* ch : { &left, &right })
            {
                fr.writeByte(0x02); // a verbatim subframe
                for (size_t i = from; i < from + n; ++i)
                    fr.writeShortBigEndian(q((*ch)[i]));
            }
            fr.writeShortBigEndian(static_cast<short>(crc16(static_cast<const juce::uint8*>(fr.getData()), fr.getDataSize())));
            o << fr.getMemoryBlock();
        }
        return o.getMemoryBlock();
    }
};
} // namespace

// A FLAC with damaged frames reads on past them: each damaged stretch reads
// as silence of its length, named with its time and length; every other
// sample is the file's, and the file's length is kept (a flipped bit in one
// frame cut everything after it before, and a complete file "broke off").
TEST_F(Decode, DamagedFlacFramesReadAsSilenceAndAreNamed)
{
    PlainFlac flac;
    flac.left = sine(440.0, 0.5, 48000.0, 40960 + 1000);
    flac.right = sine(660.0, 0.3, 48000.0, 40960 + 1000);
    std::vector<size_t> at;
    const auto clean = flac.bytes(&at);
    ASSERT_EQ(at.size(), 11u);
    const auto length = flac.left.size();
    struct Case
    {
        const char* name;
        std::function<void(juce::MemoryBlock&)> damage;
        std::vector<std::pair<size_t, size_t>> silent; // the stretches read as silence: first sample, samples
        const char* note;
        size_t samples;
    };
    const auto b = [](juce::MemoryBlock& m) { return static_cast<juce::uint8*>(m.getData()); };
    const Case cases[] = {
        { "a flipped bit in frame 3", [&](juce::MemoryBlock& m) { b(m)[at[3] + 2000] ^= 0x10; }, { { 3 * 4096, 4096 } },
          "Read f.flac. 0.09 s of damaged audio at 0:00.3 was read as silence.", length },
        { "frames 5 and 6 zeroed, headers and all",
          [&](juce::MemoryBlock& m) { std::memset(b(m) + at[5], 0, at[7] - at[5]); }, { { 5 * 4096, 2 * 4096 } },
          "Read f.flac. 0.17 s of damaged audio at 0:00.4 was read as silence.", length },
        { "frame 0's header damaged",
          [&](juce::MemoryBlock& m) { b(m)[at[0] + 3] ^= 0x02; }, { { 0, 4096 } },
          "Read f.flac. 0.09 s of damaged audio at 0:00.0 was read as silence.", length },
        { "three frames apart",
          [&](juce::MemoryBlock& m) {
              for (int f : { 1, 4, 8 })
                  b(m)[at[static_cast<size_t>(f)] + 100] ^= 0xff;
          },
          { { 4096, 4096 }, { 4 * 4096, 4096 }, { 8 * 4096, 4096 } },
          "Read f.flac. 3 damaged stretches of audio, 0.26 s in all, were read as silence: at 0:00.1 (0.09 s), 0:00.3 "
          "(0.09 s) and 0:00.7 (0.09 s).",
          length },
        { "the last frames damaged", [&](juce::MemoryBlock& m) { std::memset(b(m) + at[9] + 20, 0x55, m.getSize() - at[9] - 20); },
          { { 9 * 4096, length - 9 * 4096 } }, "Read f.flac. 0.11 s of damaged audio at 0:00.8 was read as silence.",
          length },
        { "bytes put in between two frames",
          [&](juce::MemoryBlock& m) {
              static const char junk[] = "\xff\xf8\x12\x34 not a frame";
              m.insert(junk, sizeof(junk) - 1, at[6]);
          },
          {}, "Read f.flac.", length },
        { "cut inside frame 7", [&](juce::MemoryBlock& m) { m.setSize(at[7] + 5000); }, {},
          "Read f.flac. The file breaks off after 0.6 seconds: only those were read.", 7 * 4096 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        auto bytes = clean;
        k.damage(bytes);
        Capture c;
        const DecodeResult r = decodeBytes(bytes, "f.flac", c, nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(lt::readNoteText("f.flac", r), juce::String(k.note));
        ASSERT_EQ(c.left.size(), k.samples);
        ASSERT_EQ(r.damagedStretches.size(), k.silent.size());
        for (size_t s = 0; s < k.silent.size(); ++s)
        {
            EXPECT_DOUBLE_EQ(r.damagedStretches[s].start, static_cast<double>(k.silent[s].first) / 48000.0);
            EXPECT_DOUBLE_EQ(r.damagedStretches[s].seconds, static_cast<double>(k.silent[s].second) / 48000.0);
        }
        int wrong = 0;
        for (size_t i = 0; i < k.samples && wrong < 5; ++i)
        {
            const bool lost = std::any_of(k.silent.begin(), k.silent.end(),
                                          [i](const auto& s) { return i >= s.first && i < s.first + s.second; });
            const float l = lost ? 0.0f : flac.expected(i), rr = lost ? 0.0f : flac.expected(i, true);
            if (c.left[i] != l || c.right[i] != rr)
            {
                ADD_FAILURE() << "sample " << i << ": " << c.left[i] << ", " << c.right[i] << " for " << l << ", " << rr;
                ++wrong;
            }
        }
    }

    // Mostly damaged: refused with how much could not be decoded.
    auto bytes = clean;
    std::memset(b(bytes) + at[1], 0, at[10] - at[1]);
    const juce::File f = dir.getChildFile("f.flac");
    ASSERT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
    Capture c;
    c.left = { 0.5f };
    const DecodeResult r = decode(f, c);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, juce::String("0.8 of its 0.9 seconds are damaged and could not be decoded"));
}

// Bits flipped in the frames of a FLAC as an encoder writes it (predicted,
// not verbatim): the read keeps the file's length, every sample outside the
// named stretches is the clean file's, and the stretches are whole frames.
TEST_F(Decode, FlippedBitsInEncodedFlacFrames)
{
    const auto tone = sine(440.0, 0.5, 48000.0, 48000 * 3);
    const auto other = sine(550.0, 0.4, 48000.0, 48000 * 3);
    juce::FlacAudioFormat format;
    const juce::File source = write("encoded.flac", format, 48000.0, 16, { tone, other });
    Capture clean;
    ASSERT_TRUE(decode(source, clean).ok);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(source.loadFileAsData(bytes));
    std::mt19937 rng(67);
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        juce::MemoryBlock damaged(bytes);
        std::uniform_int_distribution<size_t> pos(bytes.getSize() / 10, bytes.getSize() - 1);
        for (int i = 0; i <= round % 3; ++i)
            static_cast<juce::uint8*>(damaged.getData())[pos(rng)] ^= static_cast<juce::uint8>(1 << (rng() % 8));
        const juce::File f = dir.getChildFile("flipped.flac");
        ASSERT_TRUE(f.replaceWithData(damaged.getData(), damaged.getSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(c.left.size(), clean.left.size());
        EXPECT_FALSE(r.cutShort);
        EXPECT_GE(r.damagedStretches.size(), 1u);
        const int block = 4096;
        std::vector<bool> lost(c.left.size(), false);
        for (const auto& s : r.damagedStretches)
        {
            const auto first = static_cast<size_t>(std::llround(s.start * 48000.0));
            const auto n = static_cast<size_t>(std::llround(s.seconds * 48000.0));
            EXPECT_EQ(first % block, 0u) << "a stretch starts where a frame does";
            EXPECT_TRUE(n % block == 0 || first + n == c.left.size()) << "and is whole frames";
            for (size_t i = first; i < first + n && i < lost.size(); ++i)
                lost[i] = true;
        }
        for (size_t i = 0; i < c.left.size(); ++i)
        {
            const bool same = lost[i] ? c.left[i] == 0.0f && c.right[i] == 0.0f
                                      : c.left[i] == clean.left[i] && c.right[i] == clean.right[i];
            ASSERT_TRUE(same) << "sample " << i << (lost[i] ? " (in a damaged stretch)" : "");
        }
    }
}

// A FLAC whose header is damaged (a block length off, the last-block mark
// gone, the stream info's rate contradicting every frame, a length the whole
// stream falls short of) is read from its
// frames, and the read note says its header was read past; it was read as
// 6.5 s of silence before. A rate the frames leave to a stream info that
// states one outside the range read is refused by that rate.
TEST_F(Decode, AFlacWithADamagedHeaderIsReadFromItsFrames)
{
    PlainFlac flac;
    flac.left = sine(440.0, 0.5, 48000.0, 20000);
    flac.right = sine(660.0, 0.3, 48000.0, 20000);
    // A padding block after the stream info, so lengths can be off.
    auto withPadding = [&flac] {
        auto m = flac.bytes();
        auto* b = static_cast<juce::uint8*>(m.getData());
        b[4] = 0x00; // the stream info is no longer the last block
        const juce::uint8 padding[4 + 100] = { 0x81, 0, 0, 100 };
        m.insert(padding, sizeof(padding), 42);
        return m;
    };
    struct Case
    {
        const char* name;
        std::function<void(juce::MemoryBlock&)> damage;
    };
    const Case cases[] = {
        { "the stream info's length", [](juce::MemoryBlock& m) { static_cast<juce::uint8*>(m.getData())[7] = 0x40; } },
        { "the padding's length past the end", [](juce::MemoryBlock& m) { static_cast<juce::uint8*>(m.getData())[43] = 0x7f; } },
        { "the padding's length short", [](juce::MemoryBlock& m) { static_cast<juce::uint8*>(m.getData())[45] = 60; } },
        { "no block marked last", [](juce::MemoryBlock& m) { static_cast<juce::uint8*>(m.getData())[42] = 0x01; } },
        { "the stream info's rate", [](juce::MemoryBlock& m) { static_cast<juce::uint8*>(m.getData())[18] = 0x01; } },
        // The stream ends with its short last frame, whole, before the length
        // stated: the length is the damage, not the file cut short.
        { "the stream info's length", [](juce::MemoryBlock& m) { put32be(m, 22, 30000); } },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        auto bytes = withPadding();
        k.damage(bytes);
        Capture c;
        const DecodeResult r = decodeBytes(bytes, "f.flac", c, nullptr);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.sampleRate, 48000.0);
        EXPECT_EQ(lt::readNoteText("f.flac", r), "Read f.flac. Its header is damaged: the audio was read without it.");
        ASSERT_EQ(c.left.size(), flac.left.size());
        for (size_t i = 0; i < c.left.size(); ++i)
            ASSERT_TRUE(c.left[i] == flac.expected(i) && c.right[i] == flac.expected(i, true)) << i;
    }

    // Its header intact, it reads without a note.
    {
        auto bytes = withPadding();
        const juce::File f = dir.getChildFile("f.flac");
        ASSERT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(lt::readNoteText("f.flac", r), "Read f.flac.");
    }

    // Frames at 8 kHz under a stream info claiming 655,350 Hz: read at the
    // frames' rate, as they decode.
    {
        Capture c;
        const DecodeResult r = decode(dataFile("known-limit-flac-655k-len4G.flac"), c);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.sampleRate, 8000.0);
        EXPECT_TRUE(r.headerDamaged);
    }

    // Frames that leave their rate to the stream info: its rate is the
    // stream's, and one outside the range read is refused by its value.
    for (const int rate : { 655350, 7000, 48000 })
    {
        PlainFlac deferred = flac;
        deferred.rateCode = 0;
        deferred.infoRate = rate;
        const auto bytes = deferred.bytes();
        const juce::File f = dir.getChildFile("deferred.flac");
        ASSERT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
        Capture c;
        const DecodeResult r = decode(f, c);
        if (rate == 48000)
        {
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(c.left.size(), flac.left.size());
        }
        else
            EXPECT_EQ(r.error, "its sample rate, " + juce::String(rate) + " Hz, is not supported (8000 to 384000 Hz)");
    }
}
