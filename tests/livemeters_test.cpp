// The processor's live meters: correlation and side level, overs, histories,
// loud-chunk statistics, and nothing metered while a reference is learned.

#include "support/ProcessorHarness.h"
#include "support/MeterSignals.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

using lt::sig::dbToGain;
using lt::sig::gainToDb;
using lt::sig::Stereo;

namespace
{
struct Plugin
{
    std::unique_ptr<LumentraceProcessor> p;

    explicit Plugin(double fs, bool limiterOn = true)
    {
        p = lt::test::makeProcessor();
        if (!limiterOn)
            lt::test::setParam(*p, "li_on", 0.0f);
        p->setPlayConfigDetails(2, 2, fs, 512);
        p->prepareToPlay(fs, 512);
    }

    // Plays the signal in host blocks; returns the output.
    Stereo play(Stereo s, int block = 512)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < s.size(); start += block)
        {
            const int n = std::min(block, s.size() - start);
            buffer.setSize(2, n, false, false, true);
            buffer.copyFrom(0, 0, s.l.data() + start, n);
            buffer.copyFrom(1, 0, s.r.data() + start, n);
            p->processBlock(buffer, midi);
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, s.l.data() + start);
            std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, s.r.data() + start);
        }
        return s;
    }
};

double meanSquare(const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += static_cast<double>(v) * v;
    return s / static_cast<double>(x.size());
}
} // namespace

// Correlation and side-to-mid level: +1 for L = R, with the side power at its
// floor; -1 for R = -L, with the silent-mid rule; silence gives 1 and -60;
// independent channels sit near 0 correlation and 0 dB.
TEST(LiveMeters, CorrelationAndSideRules)
{
    const double fs = 48000.0;
    const Stereo noise = lt::sig::noise(fs, 1.0, 0.3, 2);
    Stereo same = noise, opposite = noise, silent(noise.l.size());
    same.r = same.l;
    for (auto& x : opposite.r)
        x = 0.0f;
    for (size_t i = 0; i < opposite.l.size(); ++i)
        opposite.r[i] = -opposite.l[i];
    const double P = meanSquare(noise.l);

    struct Case
    {
        const char* name;
        const Stereo* s;
        double corr, corrTol, side, sideTol;
        float minCorr;
    };
    const Case cases[] = {
        { "L = R", &same, 1.0, 1e-6, 10.0 * std::log10(1e-14 / P), 0.5, 1.0f },
        { "R = -L", &opposite, -1.0, 1e-6, -60.0, 0.0, -1.0f },
        { "silence", &silent, 1.0, 0.0, -60.0, 0.0, 1.0f },
        { "independent", &noise, 0.0, 0.1, 0.0, 0.5, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Plugin plug(fs, false);
        plug.play(*c.s);
        EXPECT_NEAR(plug.p->engine.correlation.load(), c.corr, c.corrTol);
        EXPECT_NEAR(plug.p->engine.sideToMidDb.load(), c.side, c.sideTol);
        if (c.minCorr < 0.0f && c.corr > -0.5)
            EXPECT_LT(plug.p->engine.minCorrelation.load(), 0.3f); // the lowest correlation seen while loud
        else
            EXPECT_NEAR(plug.p->engine.minCorrelation.load(), c.minCorr, 1e-6);
    }
}

// Overs: a sample of magnitude 1.0 counts, 0.99999 does not; the largest
// sample is kept.
TEST(LiveMeters, OversCountFullScaleSamples)
{
    struct Case
    {
        float value;
        int overs;
    };
    for (const Case c : { Case { 1.0f, 1 }, Case { 0.99999f, 0 }, Case { -1.0f, 1 }, Case { 1.5f, 1 } })
    {
        SCOPED_TRACE(c.value);
        Plugin plug(48000.0, false);
        Stereo s(4096);
        s.l[100] = c.value;
        plug.play(s);
        EXPECT_EQ(plug.p->engine.overCount.load(), c.overs);
        EXPECT_EQ(plug.p->engine.maxSamplePeak.load(), std::abs(c.value));
    }
    // Both channels over in the same sample count once.
    Plugin plug(48000.0, false);
    Stereo s(4096);
    s.l[100] = 1.0f;
    s.r[100] = -1.0f;
    s.r[200] = 1.0f;
    plug.play(s);
    EXPECT_EQ(plug.p->engine.overCount.load(), 2);
}

// Histories take a point once 0.1 s has passed at the end of a chunk: with
// 512-sample blocks every 10 chunks at 48 kHz and every 9 at 44.1 kHz.
TEST(LiveMeters, HistoryCadence)
{
    struct Case
    {
        double fs;
        int chunksPerPoint;
    };
    for (const Case c : { Case { 48000.0, 10 }, Case { 44100.0, 9 } })
    {
        SCOPED_TRACE(c.fs);
        Plugin plug(c.fs);
        const Stereo tone = lt::sig::sine(c.fs, 1000.0, 0.5, 512.0 * 100 / c.fs);
        for (int chunk = 1; chunk <= 100; ++chunk)
        {
            Stereo one(512);
            std::copy(tone.l.begin() + (chunk - 1) * 512, tone.l.begin() + chunk * 512, one.l.begin());
            one.r = one.l;
            plug.play(one);
            ASSERT_EQ(plug.p->engine.histPos.load(), chunk / c.chunksPerPoint) << chunk;
        }
        const int last = plug.p->engine.histPos.load() - 1;
        EXPECT_EQ(plug.p->engine.histOutShort[last].load(), plug.p->engine.outLoudness.shortTerm.load());
        EXPECT_EQ(plug.p->engine.histInShort[last].load(), plug.p->engine.inLoudness.shortTerm.load());
        EXPECT_EQ(plug.p->engine.histOutMomentary[last].load(), plug.p->engine.outLoudness.momentary.load());
        EXPECT_EQ(plug.p->engine.histOutShort[last + 1].load(), -100.0f); // not yet written
    }
}

// Loud-chunk statistics: the RMS of the loud body of the music, and the
// Limiter's reduction over it, with the time of the largest counted from the
// last reset.
TEST(LiveMeters, LoudChunkStatistics)
{
    const double fs = 48000.0;
    const double c = dbToGain(-1.0);
    Plugin plug(fs);
    // A sine 6 dB over the ceiling: about 6 dB of reduction throughout.
    plug.play(lt::sig::sine(fs, 1000.0, 2.0 * c, 2.0));
    EXPECT_NEAR(plug.p->engine.meanLoudGr.load(), 6.02, 0.05);
    EXPECT_NEAR(plug.p->engine.maxLoudGr.load(), 6.02, 0.05);
    EXPECT_NEAR(plug.p->engine.loudRmsDb.load(), gainToDb(c) - 0.02 + 10.0 * std::log10(0.5), 0.05); // the limited sine
    EXPECT_GE(plug.p->engine.maxShortTerm.load(), plug.p->engine.outLoudness.shortTerm.load());

    // The controller's reset, then 1 s at the same level and a 0.5 s burst 12 dB over:
    // the largest reduction is placed from the reset, not from construction.
    plug.p->engine.maxLoudGr.store(0.0f);
    plug.p->engine.maxLoudGrSec.store(0.0f);
    plug.p->engine.meanLoudGr.store(0.0f);
    plug.p->engine.resetMeters.store(true);
    Stereo s = lt::sig::sine(fs, 1000.0, 2.0 * c, 1.0);
    s.append(lt::sig::sine(fs, 1000.0, 4.0 * c, 0.5));
    plug.play(s);
    EXPECT_NEAR(plug.p->engine.maxLoudGr.load(), 12.04, 0.1);
    EXPECT_NEAR(plug.p->engine.maxLoudGrSec.load(), 1.0, 0.05);

    // A quiet passage well under the track's loudness stops adding to the statistics.
    Plugin quiet(fs, false);
    quiet.play(lt::sig::sine(fs, 1000.0, 0.5, 4.0));
    const float loudRms = quiet.p->engine.loudRmsDb.load();
    EXPECT_NEAR(loudRms, gainToDb(0.5) + 10.0 * std::log10(0.5), 0.02);
    quiet.play(lt::sig::sine(fs, 1000.0, 0.01, 5.0));
    const float afterTail = quiet.p->engine.loudRmsDb.load();
    quiet.play(lt::sig::sine(fs, 1000.0, 0.01, 2.0));
    EXPECT_EQ(quiet.p->engine.loudRmsDb.load(), afterTail); // nothing more counted
    EXPECT_GT(afterTail, loudRms - 3.0f);            // only the fading loud window was counted
}

// While a reference is learned nothing is metered: no meter, ring, history or
// statistic moves, and the reference is heard as it arrives.
TEST(LiveMeters, NothingMeteredDuringReferenceListening)
{
    const double fs = 48000.0;
    Plugin plug(fs);
    plug.play(lt::sig::sine(fs, 1000.0, 0.3, 1.0));
    auto* p = plug.p.get();
    p->engine.captureL.assign(static_cast<size_t>(fs * 10), 0.0f);
    p->engine.captureR.assign(static_cast<size_t>(fs * 10), 0.0f);
    p->engine.captureCapacity.store(static_cast<int>(fs * 10));
    p->engine.listenRef.store(true);
    p->engine.jobState.store(lt::Engine::jobListening);

    struct Snapshot
    {
        std::vector<float> values;
        std::vector<int> positions;
    };
    auto snap = [p]
    {
        Snapshot s;
        s.values = { p->engine.inLoudness.momentary.load(), p->engine.inLoudness.shortTerm.load(), p->engine.inLoudness.integrated(),
                     p->engine.outLoudness.momentary.load(), p->engine.outLoudness.shortTerm.load(), p->engine.outLoudness.integrated(),
                     p->engine.monoLoudness.momentary.load(), p->engine.inTruePeak.peak.load(), p->engine.outTruePeak.peak.load(),
                     p->engine.correlation.load(), p->engine.sideToMidDb.load(), p->engine.rmsDb.load(), p->engine.loudRmsDb.load(),
                     p->engine.maxSamplePeak.load(), p->engine.maxShortTerm.load(), p->engine.maxMomentary.load(), p->engine.minCorrelation.load(),
                     p->engine.meanLoudGr.load(), p->engine.maxLoudGr.load(), p->engine.histOutShort[0].load() };
        s.positions = { p->engine.inRingPos.load(), p->engine.outRingPos.load(), p->engine.histPos.load(), p->engine.overCount.load() };
        return s;
    };
    const Snapshot before = snap();
    Stereo loud = lt::sig::noise(fs, 1.0, 1.0, 6);
    loud.l[1000] = 1.0f;
    const Stereo out = plug.play(loud);
    const Snapshot after = snap();
    EXPECT_EQ(before.values, after.values);
    EXPECT_EQ(before.positions, after.positions);

    const int lat = p->engine.totalLatency;
    for (int i = lat; i < out.size(); ++i)
        ASSERT_EQ(out.l[static_cast<size_t>(i)], loud.l[static_cast<size_t>(i - lat)]) << i;
}

// The ring positions count samples for as long as the host plays (2^31
// samples are 12 hours at 48 kHz): past the largest int they wrap, and the
// samples still land at position AND 0x7fff, so a reader that goes back from
// the position it loads finds the newest samples.
TEST(LiveMeters, RingPositionsWrapPastTheLargestInt)
{
    const double fs = 48000.0;
    Plugin plug(fs, false);
    auto* p = plug.p.get();
    const int start = std::numeric_limits<int>::max() - 99;
    p->engine.inRingPos.store(start);
    p->engine.outRingPos.store(start);

    Stereo in = lt::sig::noise(fs, 1024.0 / fs, 0.5, 11);
    const Stereo out = plug.play(in);

    const std::uint32_t expected = static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(in.size());
    for (const auto* pos : { &p->engine.inRingPos, &p->engine.outRingPos })
        EXPECT_EQ(static_cast<std::uint32_t>(pos->load()), expected);
    for (int back = 1; back <= in.size(); ++back)
    {
        const auto slot = static_cast<size_t>((expected - static_cast<std::uint32_t>(back)) & 0x7fffu);
        const auto i = static_cast<size_t>(in.size() - back);
        ASSERT_EQ(p->engine.inRingL[slot].load(), in.l[i]) << back;
        ASSERT_EQ(p->engine.inRingR[slot].load(), in.r[i]) << back;
        ASSERT_EQ(p->engine.outRingL[slot].load(), out.l[i]) << back;
        ASSERT_EQ(p->engine.outRingR[slot].load(), out.r[i]) << back;
    }
}

// The rings are read by the screen while the audio thread writes them: a
// reader on another thread that loads the position (acquire) finds the
// newest sample in place, or, if the writer has since gone round the ring,
// a later sample of the same slot.
TEST(LiveMeters, RingReaderOnAnotherThreadSeesPublishedSamples)
{
    const double fs = 48000.0;
    Plugin plug(fs, false);
    auto* p = plug.p.get();
    const int total = 48000 * 2;
    Stereo ramp(static_cast<size_t>(total));
    for (int k = 0; k < total; ++k)
        ramp.l[static_cast<size_t>(k)] = ramp.r[static_cast<size_t>(k)] = static_cast<float>(k) * 0x1p-20f;

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, wrong { 0 };
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                const auto pos = static_cast<std::uint32_t>(p->engine.inRingPos.load(std::memory_order_acquire));
                if (pos == 0)
                    continue;
                const float v = p->engine.inRingL[(pos - 1u) & 0x7fffu].load(std::memory_order_relaxed);
                const auto k = static_cast<std::uint32_t>(v * 0x1p20f);
                if (k < pos - 1u || (k - (pos - 1u)) % 32768u != 0)
                    wrong.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    // The host blocks go in one at a time, and each waits until the reader has
    // read again, so reads fall all through the run (and across the ring's
    // wrap) however the threads are scheduled.
    const int block = 512;
    bool readerRan = true;
    for (int start = 0; start < total && readerRan; start += block)
    {
        const int n = std::min(block, total - start);
        Stereo part(static_cast<size_t>(n));
        std::copy_n(ramp.l.begin() + start, n, part.l.begin());
        std::copy_n(ramp.r.begin() + start, n, part.r.begin());
        const int before = reads.load();
        plug.play(part, block);
        readerRan = lt::test::waitFor([&] { return reads.load() > before; }, 60.0);
    }
    done.store(true);
    reader.join();
    EXPECT_TRUE(readerRan) << "the reader made no read for a minute";
    EXPECT_GE(reads.load(), (total + block - 1) / block);
    EXPECT_EQ(wrong.load(), 0);
}
