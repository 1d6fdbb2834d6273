// What the host plays after the assistant has put a new master in place:
// the next playback starts the chain afresh, so it is what a freshly loaded
// instance with the same settings plays (which is how the master is rendered
// when it is verified); an offline render plays one master from its first
// block to its last, whether the new master arrives before it starts or
// while it runs. The worker runs for real; the timer ticks on the test's
// clock; every wait is on a condition, with a time-out.

#include "support/KeptMasters.h"
#include "support/TimedRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using lt::test::kRate;
using lt::test::settled;
using lt::test::Stereo;
using lt::test::TimedRig;
using lt::test::waitFor;

lt::Capture mixAt48k(double seconds)
{
    lt::test::MixOptions o;
    o.seconds = seconds;
    o.sampleRate = kRate;
    return lt::test::syntheticMix(o);
}

lt::test::Signal from(const lt::Capture& c)
{
    return [&c](juce::int64 i, float& l, float& r)
    {
        const bool in = i >= 0 && i < static_cast<juce::int64>(c.left.size());
        l = in ? c.left[static_cast<size_t>(i)] : 0.0f;
        r = in ? c.right[static_cast<size_t>(i)] : 0.0f;
    };
}

// The host plays the mix from its start (after a stopped block), in real
// time or as an offline render, and the output is returned. A render is
// played in two halves, with between(): a pause a test can use.
Stereo playFromStart(TimedRig& rig, const lt::Capture& mix, bool offline, const std::function<void()>& between = {})
{
    rig.proc->setNonRealtime(offline);
    rig.head.playing = false;
    rig.play(rig.block, lt::test::silence());
    rig.head.playing = true;
    rig.head.time = 0;
    rig.index = 0;
    const juce::int64 total = static_cast<juce::int64>(mix.left.size()) + rig.proc->getLatencySamples();
    Stereo out;
    const juce::int64 half = (total / 2 / rig.block) * rig.block;
    rig.play(half, from(mix), &out.l, &out.r);
    if (between)
        between();
    rig.play(total - half, from(mix), &out.l, &out.r);
    return out;
}

// The host stops its transport and plays in real time again.
void backToRealTime(TimedRig& rig)
{
    rig.proc->setNonRealtime(false);
    rig.head.playing = false;
    rig.play(rig.block, lt::test::silence());
}

// The largest difference of two outputs in dBFS (-inf when they are the same bits).
double worstDifferenceDb(const Stereo& a, const Stereo& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.l.size() && i < b.l.size(); ++i)
        worst = std::max({ worst, std::abs(static_cast<double>(a.l[i]) - b.l[i]), std::abs(static_cast<double>(a.r[i]) - b.r[i]) });
    return 20.0 * std::log10(worst);
}

bool same(const Stereo& a, const Stereo& b)
{
    return a.l == b.l && a.r == b.r;
}

bool hasNote(lt::Assistant& a, const juce::String& start)
{
    const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
    for (const auto& n : a.notes)
        if (n.text.startsWith(start))
            return true;
    return false;
}

const juce::String kHeld = "A new master came while your DAW rendered offline";
const juce::String kEnded = "The offline render has ended";
const juce::String kWaited = "The offline render waited for the new master";
const juce::String kUnchecked = "The offline render waited 30 seconds for the new master, the longest it waits";

// A mix file opened as the panel does, its plan applied and verified, and
// an offline render of a track with that master.
struct Rendered
{
    lt::test::TempFolder tmp;
    TimedRig rig;
    lt::Capture mix = mixAt48k(6.0);
    Stereo before;

    bool settle()
    {
        const juce::File file = lt::test::writeMix(tmp, "mix.wav", 20.0);
        if (file == juce::File())
            return false;
        rig.a().openMixFile(file);
        if (!rig.tickUntil([this] { return settled(rig); }))
            return false;
        before = playFromStart(rig, mix, true);
        backToRealTime(rig);
        return true;
    }
};
} // namespace

// A track heard with LISTEN under the first run's chain, its master solved,
// applied and verified; then the host plays the track again from its start.
// What the LISTEN pass left in the modules (played under the settings before)
// must not reach that playback: it is, bit for bit, what a freshly loaded
// instance with the same settings plays.
TEST(NewMaster, NextPlaybackAfterListenStartsAfresh)
{
    TimedRig rig;
    auto& p = *rig.proc;
    auto& a = rig.a();
    const lt::Capture mix = mixAt48k(20.0);

    ASSERT_TRUE(a.startListen(false, false, 0));
    ASSERT_TRUE(lt::test::listenReady(p));
    playFromStart(rig, mix, false);
    rig.head.playing = false; // the host stops: LISTEN ends there
    rig.play(4 * rig.block, lt::test::silence());
    ASSERT_TRUE(p.engine.listenStopped.load());
    ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); })) << "heard, solved, applied and verified";

    lt::AllP master;
    p.readParams(master);
    int modulesOn = 0;
    for (bool on : master.on)
        modulesOn += on ? 1 : 0;
    ASSERT_GT(modulesOn, 1) << "the plan switched on more than the first run's Limiter";

    const Stereo next = playFromStart(rig, mix, false);

    auto fresh = lt::test::makeProcessor();
    fresh->writeParams(master);
    fresh->engine.limiterTrim.store(p.engine.limiterTrim.load());
    fresh->engine.pendingOrder.store(p.engine.pendingOrder.load());
    fresh->prepareToPlay(kRate, rig.block);
    lt::test::Stereo in { mix.left, mix.right };
    in.l.resize(next.l.size(), 0.0f);
    in.r.resize(next.r.size(), 0.0f);
    const Stereo freshOut = lt::test::runBlocks(*fresh, in, rig.block);

    EXPECT_TRUE(same(next, freshOut)) << "the playback after LISTEN differs from a fresh instance's by up to "
                                      << worstDifferenceDb(next, freshOut) << " dBFS";
}

// The host moves the loudness target and starts an offline render at once,
// on a thread of its own. The render's first block waits until the new
// master is in place, and the whole render plays it: the render equals a
// render made after everything settled. (Should the wait ever end before
// the master arrives, the render plays the master as it was, all through.)
// Halfway through the render pauses until the assistant has nothing left to
// do, so a master that arrived inside the render would show.
TEST(NewMaster, OfflineRenderWaitsForTheMasterOnItsWay)
{
    Rendered r;
    ASSERT_TRUE(r.settle());
    auto& rig = r.rig;
    auto& a = rig.a();

    rig.set("tgt_lufs", -12.0f);
    std::atomic<bool> halfway { false }, goOn { false }, done { false };
    Stereo during;
    std::thread host(
        [&]
        {
            during = playFromStart(rig, r.mix, true,
                                   [&]
                                   {
                                       halfway = true;
                                       waitFor([&] { return goOn.load(); }, 120.0);
                                   });
            done = true;
        });
    // The message thread: the timer ticks while the host renders.
    waitFor(
        [&]
        {
            rig.tick();
            if (halfway && (settled(rig) || hasNote(a, kHeld)))
                goOn = true;
            return done.load();
        },
        240.0);
    goOn = true;
    host.join();
    backToRealTime(rig);
    ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
    const Stereo after = playFromStart(rig, r.mix, true);
    backToRealTime(rig);

    ASSERT_FALSE(same(r.before, after)) << "the new target changes the master";
    const bool newMaster = same(during, after), oldMaster = same(during, r.before);
    EXPECT_TRUE(newMaster || oldMaster) << "the render plays two masters: it differs from the new one by up to "
                                        << worstDifferenceDb(during, after) << " dBFS and from the old one by up to "
                                        << worstDifferenceDb(during, r.before) << " dBFS";
    std::printf("the render played the %s master\n", newMaster ? "new" : oldMaster ? "old" : "mixed");
    if (newMaster)
    {
        EXPECT_TRUE(hasNote(a, kWaited));
    }
}

// A render whose wait for the new master reaches its cap after part of the
// master is in place (the GAIN for a moved target, its check still to come)
// plays that part, not the master as it was: its note says so, and the
// render is not the one of the master before. The cap is reached on the
// test's word (the wait is shortened to nothing), not by waiting 30 s.
TEST(NewMaster, ARenderWhoseWaitReachesItsCapSaysWhatItPlays)
{
    Rendered r;
    ASSERT_TRUE(r.settle());
    auto& rig = r.rig;
    auto& a = rig.a();
    auto& p = *rig.proc;

    rig.set("tgt_lufs", -12.0f);
    std::atomic<bool> done { false };
    Stereo during;
    std::thread host(
        [&]
        {
            during = playFromStart(rig, r.mix, true);
            done = true;
        });
    // The message thread: ticks until a result is in place for the starting
    // render while more is on its way, then the wait ends at its cap.
    const bool partway = waitFor(
        [&]
        {
            rig.tick();
            return a.appliedForRender && p.engine.renderPhase.load() == lt::Engine::renderStarting
                   && p.engine.renderGo.load() != p.engine.renderCount.load();
        },
        240.0);
    p.renderWaitMs.store(0.0);
    waitFor(
        [&]
        {
            rig.tick();
            return done.load();
        },
        240.0);
    host.join();
    p.renderWaitMs.store(LumentraceProcessor::kRenderWaitMs);
    ASSERT_TRUE(partway) << "no result was put in place while more was on its way";

    EXPECT_FALSE(same(during, r.before)) << "the render plays a GAIN for the new target";
    EXPECT_TRUE(hasNote(a, kUnchecked));
    EXPECT_FALSE(hasNote(a, kHeld)) << "no note says the render plays the master as it was";

    backToRealTime(rig);
    ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
    EXPECT_TRUE(hasNote(a, kEnded));
}

// A host that renders on the message thread (the assistant's timer runs
// there, between its blocks): the new master cannot be waited for, so it is
// held until the render ends, and the face says so; once the render has
// ended the new master is put in place.
TEST(NewMaster, OfflineRenderOnTheMessageThreadHoldsTheMasterUntilItEnds)
{
    Rendered r;
    ASSERT_TRUE(r.settle());
    auto& rig = r.rig;
    auto& a = rig.a();

    rig.set("tgt_lufs", -12.0f);
    const Stereo during = playFromStart(rig, r.mix, true,
                                        [&] { rig.tickUntil([&] { return settled(rig) || hasNote(a, kHeld); }); });
    EXPECT_TRUE(same(during, r.before)) << "the render plays two masters: it differs from the one it began with by up to "
                                      << worstDifferenceDb(during, r.before) << " dBFS";
    EXPECT_TRUE(hasNote(a, kHeld));

    backToRealTime(rig);
    ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
    EXPECT_TRUE(hasNote(a, kEnded));
    const Stereo after = playFromStart(rig, r.mix, true);
    backToRealTime(rig);
    EXPECT_FALSE(same(r.before, after)) << "the new master is in place after the render";
}

// The host plays song from a stopped block on: its transport starts
// `preroll` samples ahead of the song's first sample (silence until then),
// and its play head gives the song position of each block's input, or, like
// Ardour's, of its output (the reported latency behind), never before the
// song's start. The output from the song's first sample on is returned.
Stereo playAsHost(TimedRig& rig, const lt::Capture& song, int preroll, bool headAtOutput)
{
    auto& p = *rig.proc;
    p.playHeadAtOutput = headAtOutput;
    rig.head.playing = false;
    rig.play(rig.block, lt::test::silence());
    rig.head.playing = true;
    const juce::int64 latency = p.getLatencySamples();
    const auto n = static_cast<juce::int64>(song.left.size());
    Stereo out;
    for (juce::int64 pos = -preroll; pos < n + latency; pos += rig.block)
    {
        rig.head.time = std::max<juce::int64>(0, headAtOutput ? pos - latency : pos);
        rig.index = pos;
        rig.play(rig.block, from(song), &out.l, &out.r);
    }
    const auto skip = static_cast<std::ptrdiff_t>(preroll + latency);
    out.l.erase(out.l.begin(), out.l.begin() + skip);
    out.r.erase(out.r.begin(), out.r.begin() + skip);
    return out;
}

// A song heard with LISTEN from its first sample, mastered and verified,
// then played again by the same host. The song starts with a quarter second
// of digital silence and a DAW's region fade-in whose first samples lie
// under -120 dBFS (the level under which a capture counts as silent); the
// hosts start the song at once, after a pre-roll that reports the song's
// start, or report the position of their output, as Ardour does. The
// verified master starts where the song starts: it is, sample for sample,
// what the host plays from the song's first sample on, and the first sound
// is placed where the song has it.
TEST(NewMaster, ListenMasterStartsWhereTheSongStarts)
{
    const lt::test::KeptVerifiedMasters keeping;
    const lt::Capture mix = mixAt48k(20.0);
    constexpr int kLead = 12000, kFade = 64;
    lt::Capture song = mix;
    for (auto* channel : { &song.left, &song.right })
    {
        for (size_t i = 0; i < static_cast<size_t>(kFade); ++i)
            (*channel)[i] *= std::pow(static_cast<float>(i) / kFade, 4.0f);
        channel->insert(channel->begin(), kLead, 0.0f);
    }
    size_t firstSound = 0;
    while (std::abs(song.left[firstSound]) < 1e-6f && std::abs(song.right[firstSound]) < 1e-6f)
        ++firstSound;
    ASSERT_GT(firstSound, static_cast<size_t>(kLead + 1)) << "the fade starts under -120 dBFS";
    ASSERT_NE(song.left[kLead + 1], 0.0f) << "and not at zero";

    struct Host
    {
        const char* name;
        int preroll;
        bool headAtOutput;
    };
    for (const Host& host : { Host { "from the song's start", 0, false }, Host { "after a pre-roll", 1440, false },
                              Host { "with its play head at the output", 3072, true } })
    {
        SCOPED_TRACE(host.name);
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        ASSERT_TRUE(a.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        playAsHost(rig, song, host.preroll, host.headAtOutput);
        rig.head.playing = false;
        rig.play(4 * rig.block, lt::test::silence());
        ASSERT_TRUE(p.engine.listenStopped.load());
        ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); })) << "heard, solved, applied and verified";
        const auto master = a.verifiedMasterPlaying();
        ASSERT_NE(master, nullptr);
        double from = -1.0;
        {
            const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
            from = a.heardFrom;
        }
        EXPECT_EQ(std::llround(from * kRate), static_cast<long long>(firstSound)) << "where the first sound was heard";

        const Stereo next = playAsHost(rig, song, host.preroll, host.headAtOutput);
        ASSERT_GE(next.l.size(), master->left.size());
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < master->left.size(); ++i)
        {
            const double d = std::max(std::abs(static_cast<double>(next.l[i]) - master->left[i]),
                                      std::abs(static_cast<double>(next.r[i]) - master->right[i]));
            if (d > worst)
            {
                worst = d;
                worstAt = i;
            }
        }
        EXPECT_EQ(worst, 0.0) << "the master differs from what the host plays from the song's start by up to "
                              << 20.0 * std::log10(worst) << " dBFS, at song sample " << worstAt;
    }
}
