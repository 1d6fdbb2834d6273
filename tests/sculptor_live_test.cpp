// The live Sculptor inside the processor, with the target block the assistant
// builds and hands over: what its target, modes and timing do to the audio,
// measured on the processor's output.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <future>
#include <thread>

namespace
{

constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kBlock = 512;
// The top bands the tests raise: 8, 10 and 12.5 kHz, outside the 100 Hz to
// 6.3 kHz span every target is levelled over, so raising them does not move
// the other bands' targets.
constexpr int kRaisedFirst = 26, kRaisedLast = 28, kProbe = 27;

// A comb of one sine per band centre at -36 dB plus each band's level (dB),
// mono. `burst` adds dB to one band between two times.
struct Comb
{
    float level[lt::kNumBands] = {};
    int burstBand = -1;
    double burstFrom = 0.0, burstTo = 0.0;
    float burstDb = 0.0f;

    lt::test::Stereo render(double seconds) const
    {
        const int total = static_cast<int>(seconds * kRate);
        lt::test::Stereo s;
        // A tail past the last measured window covers the chain's latency.
        s.l.assign(static_cast<size_t>(total + kRate / 4), 0.0f);
        std::complex<double> ph[lt::kNumBands], step[lt::kNumBands];
        double amp[lt::kNumBands], burstAmp = 0.0;
        for (int b = 0; b < lt::kNumBands; ++b)
        {
            amp[b] = std::pow(10.0, (-36.0 + level[b]) / 20.0);
            ph[b] = std::polar(1.0, 0.9 * b);
            step[b] = std::polar(1.0, kTwoPi * lt::kBandHz[b] / kRate);
        }
        if (burstBand >= 0)
            burstAmp = amp[burstBand] * (std::pow(10.0, burstDb / 20.0) - 1.0);
        for (int i = 0; i < static_cast<int>(s.l.size()); ++i)
        {
            const double t = i / kRate;
            double x = 0.0;
            for (int b = 0; b < lt::kNumBands; ++b)
            {
                x += amp[b] * ph[b].imag();
                if (b == burstBand && t >= burstFrom && t < burstTo)
                    x += burstAmp * ph[b].imag();
                ph[b] *= step[b];
            }
            s.l[static_cast<size_t>(i)] = static_cast<float>(x);
        }
        s.r = s.l;
        return s;
    }
};

// Amplitude of the component at hz in x[from, from + n) (n whole periods or long).
double amplitude(const std::vector<float>& x, int from, int n, double hz)
{
    std::complex<double> acc = 0.0;
    for (int i = 0; i < n; ++i)
        acc += static_cast<double>(x[static_cast<size_t>(from + i)]) * std::polar(1.0, -kTwoPi * hz * (from + i) / kRate);
    return 2.0 * std::abs(acc) / n;
}

struct Live
{
    std::unique_ptr<LumentraceProcessor> p = lt::test::makeProcessor();
    int latency = 0;

    explicit Live(int genre = 2)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.settings.genre = genre;
        }
        p->assistant.refreshSculptorCurve(false);
        p->prepareToPlay(kRate, kBlock);
        latency = p->engine.reportedLatency.load();
        lt::test::setParam(*p, "li_on", 0.0f);
        lt::test::setParam(*p, "sc_on", 1.0f);
        lt::test::setParam(*p, "sc_amount", 100.0f);
        lt::test::setParam(*p, "sc_smooth", 0.0f);
    }

    lt::ScCurve curve() const
    {
        const juce::SpinLock::ScopedLockType lock(p->assistant.scCurveLock);
        return p->assistant.scCurve;
    }

    // The comb shaped like the genre target, with the top bands raised.
    Comb onTarget(float raise) const
    {
        const auto c = curve();
        Comb comb;
        for (int b = 0; b < lt::kNumBands; ++b)
            comb.level[b] = c.genre[b] + (b >= kRaisedFirst && b <= kRaisedLast ? raise : 0.0f);
        return comb;
    }

    // Output over input at band b in dB, over [t0, t1) seconds of input time.
    double gainDb(const lt::test::Stereo& in, const lt::test::Stereo& out, int b, double t0, double t1) const
    {
        const int from = static_cast<int>(t0 * kRate), n = static_cast<int>((t1 - t0) * kRate);
        const double hz = lt::kBandHz[b];
        return 20.0 * std::log10(amplitude(out.l, from + latency, n, hz) / amplitude(in.l, from, n, hz));
    }
};

// A cut measured at the middle of the three raised bands against the one the
// rule asks for: the bell fit realises 80 to 100 % of a notch that narrow.
void expectCut(double measured, double wanted)
{
    EXPECT_LE(measured, 0.8 * wanted) << "wanted " << wanted;
    EXPECT_GE(measured, 1.02 * wanted) << "wanted " << wanted;
}

} // namespace

// Shape mode pulls a band that sits 6 dB over the genre target back to the
// edge of its tolerance; with the reference target built from that same
// shape nothing is over, so nothing moves.
TEST(SculptorLive, ShapeFollowsTheChosenTarget)
{
    Live g;
    const auto curve = g.curve();
    ASSERT_TRUE(curve.hasGenre);
    const auto in = g.onTarget(6.0f).render(3.0);
    const auto out = lt::test::runBlocks(*g.p, in, kBlock);
    const double wanted = -(6.0 - curve.tol[kProbe]);
    ASSERT_LT(wanted, -1.0) << "the genre's tolerance leaves too little to measure";
    expectCut(g.gainDb(in, out, kProbe, 2.0, 3.0), wanted);
    for (int b : { 8, 15, 20 })
        EXPECT_NEAR(g.gainDb(in, out, b, 2.0, 3.0), 0.0, 0.25) << "band " << b;

    Live r;
    {
        const lt::ResultsLock::ScopedLockType lock(r.p->assistant.resultsLock);
        r.p->assistant.settings.hasRef = true;
        for (int b = 0; b < lt::kNumBands; ++b)
            r.p->assistant.settings.refTone[b] = -12.0f + curve.genre[b] + (b >= kRaisedFirst && b <= kRaisedLast ? 6.0f : 0.0f);
    }
    r.p->assistant.refreshSculptorCurve(false);
    ASSERT_TRUE(r.curve().hasRef);
    lt::test::setParam(*r.p, "sc_target", 1.0f);
    const auto outRef = lt::test::runBlocks(*r.p, in, kBlock);
    for (int b : { kProbe, 15 })
        EXPECT_NEAR(r.gainDb(in, outRef, b, 2.0, 3.0), 0.0, 0.25) << "band " << b;
}

// With AMOUNT at 0 only the pre-EQ can act: it corrects the learned shape
// toward a target with data, and does nothing when off or on the track target.
TEST(SculptorLive, PreEqActsOnlyWhenOn)
{
    struct Case
    {
        float preeq;
        int target;
        bool acts;
    };
    const Case cases[] = { { 0.0f, 0, false }, { 100.0f, 0, true }, { 100.0f, 2, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preeq);
        SCOPED_TRACE(c.target);
        Live s;
        lt::test::setParam(*s.p, "sc_amount", 0.0f);
        lt::test::setParam(*s.p, "sc_preeq", c.preeq);
        lt::test::setParam(*s.p, "sc_target", static_cast<float>(c.target));
        // The learned shape is a running mean from the first second on: let it settle.
        const auto in = s.onTarget(6.0f).render(8.0);
        const auto out = lt::test::runBlocks(*s.p, in, kBlock);
        const double got = s.gainDb(in, out, kProbe, 7.0, 8.0);
        if (c.acts)
            expectCut(got, -(6.0 - s.curve().tol[kProbe]));
        else
            EXPECT_NEAR(got, 0.0, 0.05);
        EXPECT_NEAR(s.gainDb(in, out, 15, 7.0, 8.0), 0.0, 0.25);
    }
}

// A 100 ms burst of +10 dB on one band: in Sustain the band keeps the gain it
// had, in All it is cut harder while the burst lasts.
TEST(SculptorLive, SustainFreezesTheGainOverABurst)
{
    double change[2] = {};
    for (int process : { 0, 1 })
    {
        Live s;
        lt::test::setParam(*s.p, "sc_process", static_cast<float>(process));
        auto comb = s.onTarget(6.0f);
        comb.burstBand = kProbe;
        comb.burstFrom = 2.0;
        comb.burstTo = 2.1;
        comb.burstDb = 10.0f;
        const auto in = comb.render(2.5);
        const auto out = lt::test::runBlocks(*s.p, in, kBlock);
        const double before = s.gainDb(in, out, kProbe, 1.5, 2.0);
        EXPECT_LT(before, -1.0);
        change[process] = s.gainDb(in, out, kProbe, 2.03, 2.1) - before;
    }
    EXPECT_LT(change[0], -1.5) << "All follows the burst";
    EXPECT_NEAR(change[1], 0.0, 0.3) << "Sustain holds its gain";
}

// Transients: a band steadily over its target is left alone; on a hit it is cut.
TEST(SculptorLive, TransientsActOnHitsOnly)
{
    Live s;
    lt::test::setParam(*s.p, "sc_process", 2.0f);
    auto comb = s.onTarget(6.0f);
    comb.burstBand = kProbe;
    comb.burstFrom = 2.0;
    comb.burstTo = 2.1;
    comb.burstDb = 10.0f;
    const auto in = comb.render(2.5);
    const auto out = lt::test::runBlocks(*s.p, in, kBlock);
    EXPECT_NEAR(s.gainDb(in, out, kProbe, 1.5, 2.0), 0.0, 0.1);
    EXPECT_LT(s.gainDb(in, out, kProbe, 2.005, 2.05), -2.0);
}

// SPEED sets the level follower: after a step of +6 dB the cut reaches half
// its final value after T ln(12 / (6 - tol)), T = 200 ms x 10^(-1.3 speed / 100).
TEST(SculptorLive, SpeedSetsTheResponseTime)
{
    for (float speed : { 0.0f, 100.0f })
    {
        SCOPED_TRACE(speed);
        Live s;
        lt::test::setParam(*s.p, "sc_speed", speed);
        // The probe band steps up by 6 dB at 1.5 s and stays there.
        auto comb = s.onTarget(0.0f);
        comb.burstBand = kProbe;
        comb.burstFrom = 1.5;
        comb.burstTo = 10.0;
        comb.burstDb = 6.0f;
        const auto in = comb.render(3.5);
        const auto out = lt::test::runBlocks(*s.p, in, kBlock);

        const double final = s.gainDb(in, out, kProbe, 3.0, 3.5);
        ASSERT_LT(final, -0.8);
        // Gain in 2 ms windows (20 periods of 10 kHz) from the step on.
        double half = -1.0;
        for (double t = 1.5; t < 3.0; t += 0.001)
            if (s.gainDb(in, out, kProbe, t, t + 0.002) < final / 2.0)
            {
                half = t + 0.001 - 1.5;
                break;
            }
        const double T = 0.2 * std::pow(10.0, -1.3 * speed / 100.0);
        const double expected = T * std::log(12.0 / (6.0 - s.curve().tol[kProbe]));
        EXPECT_NEAR(half, expected + 0.004, 0.2 * expected + 0.004);
    }
}

// On the track's own target the Sculptor needs 2 s of signal to reach full
// effect: a band standing out of its neighbours is cut in proportion to the time.
TEST(SculptorLive, TrackTargetFadesInOverTwoSeconds)
{
    Live s;
    lt::test::setParam(*s.p, "sc_mode", 1.0f);   // Cut
    lt::test::setParam(*s.p, "sc_target", 2.0f); // Track
    lt::test::setParam(*s.p, "sc_smooth", 100.0f);
    Comb comb;
    comb.level[kProbe] = 6.0f;
    const auto in = comb.render(3.5);
    const auto out = lt::test::runBlocks(*s.p, in, kBlock);
    const double full = s.gainDb(in, out, kProbe, 2.5, 3.5);
    ASSERT_LT(full, -1.0);
    for (double t : { 0.5, 1.0, 1.5 })
        EXPECT_NEAR(s.gainDb(in, out, kProbe, t - 0.01, t + 0.01) / full, t / 2.0, 0.06) << t;
}

//==============================================================================
// A block handed over while the audio thread holds the Sculptor's lock is
// taken at a later call; the audio thread never waits for it.
TEST(SculptorLive, HandOverNeverBlocksTheAudioThread)
{
    Live s;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    s.p->processBlock(buffer, midi);
    ASSERT_TRUE(s.p->engine.sculptor.curve == s.curve());

    // The lock is busy (as while the audio thread copies): a new block waits.
    s.p->engine.sculptor.curveLock.enter();
    std::atomic<bool> handedOver { false };
    std::thread writer(
        [&]
        {
            {
                const lt::ResultsLock::ScopedLockType lock(s.p->assistant.resultsLock);
                s.p->assistant.settings.genre = 7;
            }
            s.p->assistant.refreshSculptorCurve(false);
            handedOver.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(handedOver.load()) << "the writer waits for the lock";
    auto call = std::async(std::launch::async, [&] { s.p->processBlock(buffer, midi); });
    ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the audio thread waited";
    s.p->engine.sculptor.curveLock.exit();
    writer.join();
    EXPECT_FALSE(s.p->engine.sculptor.curve == s.curve());
    s.p->processBlock(buffer, midi);
    EXPECT_TRUE(s.p->engine.sculptor.curve == s.curve());

    // Blocks handed over while the audio thread runs: the last one is in use
    // after the next call, whatever the interleaving.
    std::atomic<bool> stop { false };
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> b(2, kBlock);
            juce::MidiBuffer m;
            while (!stop.load())
            {
                b.clear();
                s.p->processBlock(b, m);
            }
        });
    for (int k = 0; k < 200; ++k)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(s.p->assistant.resultsLock);
            s.p->assistant.settings.genre = k % lt::kNumGenres;
            s.p->assistant.settings.style = k % lt::kNumStyles;
        }
        s.p->assistant.refreshSculptorCurve(false);
    }
    stop.store(true);
    audio.join();
    s.p->processBlock(buffer, midi);
    EXPECT_TRUE(s.p->engine.sculptor.curve == s.curve());
}
