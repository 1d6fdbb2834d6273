// The Limiter, the Dither and the meters never allocate on the audio thread.
// Each case runs in its own process under CTest, so the Limiter here is the
// first in its process to process anything.

#include "support/AllocCounter.h"
#include "engine/dsp/Dither.h"
#include "engine/dsp/Limiter.h"
#include "engine/dsp/Meters.h"
#include "support/MeterSignals.h"

#include <gtest/gtest.h>

namespace
{
// Counts the allocations made on this thread while it lives.
using AllocationCount = lt::test::AllocationScope;
} // namespace

// A fresh Limiter processes, switches modes, moves its look-ahead and
// release, and resets without allocating: its tables exist before audio runs.
TEST(AudioThread, LimiterNeverAllocates)
{
    ASSERT_EQ(lt::test::countersMissed(), "");
    lt::dsp::Limiter lim;
    lim.prepare(48000.0, 512);
    lt::sig::Stereo s = lt::sig::clippedDrums(48000.0, 0.5, 18.0);
    AllocationCount count;
    auto play = [&]
    {
        for (int start = 0; start + 512 <= s.size(); start += 512)
            lim.process(s.l.data() + start, s.r.data() + start, 512);
    };
    play();
    lim.params.look = 0.5f;
    lim.params.rel = 40.0f;
    lim.params.adapt = 0.0f;
    lim.delta = true;
    play();
    lim.fast = true;
    lim.delta = false;
    play();
    lim.reset();
    lim.process(s.l.data(), s.r.data(), 0);
    play();
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(count.locks(), 0u);
}

TEST(AudioThread, DitherAndMetersNeverAllocate)
{
    ASSERT_EQ(lt::test::countersMissed(), "");
    lt::dsp::Dither dither;
    dither.prepare(44100.0, 512);
    auto loud = std::make_unique<lt::dsp::Loudness>();
    loud->prepare(44100.0);
    lt::dsp::TruePeak tp;
    lt::sig::Stereo s = lt::sig::noise(44100.0, 0.5, 0.5, 1);
    s.append(lt::sig::Stereo(4410));
    AllocationCount count;
    for (int start = 0; start + 512 <= s.size(); start += 512)
    {
        loud->process(s.l.data() + start, s.r.data() + start, 512);
        tp.process(s.l.data() + start, s.r.data() + start, 512);
        dither.process(s.l.data() + start, s.r.data() + start, 512);
    }
    dither.reset();
    dither.params.shape = 0;
    dither.params.bits = 1;
    dither.process(s.l.data(), s.r.data(), 512);
    EXPECT_GE(loud->integrated(), -100.0f);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(count.locks(), 0u);
}
