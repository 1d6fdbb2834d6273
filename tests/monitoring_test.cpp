#include "support/AllocCounter.h"
#include "support/HostRig.h"

#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>

using lt::test::Rig;
using lt::test::Signal;

//==============================================================================
namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;

// Sum of sines {Hz, dBFS} on the left channel, and on the right when stereo.
Signal sines(std::vector<std::pair<double, float>> parts, bool stereo = true)
{
    return [parts = std::move(parts), stereo](juce::int64 i, float& l, float& r)
    {
        double v = 0.0;
        for (const auto& p : parts)
            v += std::pow(10.0, p.second / 20.0) * std::sin(2.0 * kPi * p.first * static_cast<double>(i) / kRate);
        l = static_cast<float>(v);
        r = stereo ? l : 0.0f;
    };
}

// Amplitude of the component at hz in the last n samples of x.
double amplitudeAt(const std::vector<float>& x, size_t n, double hz)
{
    std::complex<double> acc = 0.0;
    const size_t from = x.size() - n;
    for (size_t i = from; i < x.size(); ++i)
        acc += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / kRate);
    return 2.0 * std::abs(acc) / static_cast<double>(n);
}

double db(double v)
{
    return 20.0 * std::log10(v);
}

// Magnitude in dB of a fourth-order Linkwitz-Riley section built from two
// bilinear state-variable stages (frequency warped by tan).
double lr4Db(double f, double fc, bool high)
{
    const double x = std::tan(kPi * f / kRate) / std::tan(kPi * fc / kRate);
    const double x4 = x * x * x * x;
    return db(high ? x4 / (1.0 + x4) : 1.0 / (1.0 + x4));
}

// Analog second-order prototypes in dB at f for a corner fc.
double analogBandPassDb(double f, double fc, double q)
{
    const double W = f / fc, re = 1.0 - W * W, im = W / q;
    return 10.0 * std::log10(im * im / (re * re + im * im));
}

double analogSmallSpeakerDb(double f)
{
    auto lowHigh = [](double W, double q, bool high)
    {
        const double re = 1.0 - W * W, im = W / q;
        return 10.0 * std::log10((high ? W * W * W * W : 1.0) / (re * re + im * im));
    };
    const double A = std::pow(10.0, 4.0 / 40.0), W = f / 1200.0, re = 1.0 - W * W;
    const double ni = W * A / 1.2, di = W / (A * 1.2);
    const double bell = 10.0 * std::log10((re * re + ni * ni) / (re * re + di * di));
    return lowHigh(f / 170.0, 0.7071, true) + lowHigh(f / 7000.0, 0.7071, false) + bell;
}

// Every monitoring control back to off.
void aidsOff(LumentraceProcessor& p)
{
    p.engine.abActive = false;
    p.engine.abFlip = false;
    p.engine.blindTest = false;
    p.engine.blindSwap = false;
    p.engine.monitorMono = false;
    p.engine.monitorSide = false;
    p.engine.monitorSmall = false;
    p.engine.monitorDelta = false;
    p.engine.auditionHz = 0.0f;
    p.engine.auditionQ = 4.0f;
    p.engine.soloBand = 0;
    p.engine.streamPreview = 0;
    p.engine.sculptorListen = 0;
    p.engine.snapMatchDb = 0.0f;
}

std::unique_ptr<Rig> plainRig()
{
    auto rig = std::make_unique<Rig>(kRate, 1000);
    rig->allModulesOff();
    return rig;
}

juce::int64 sec(double s)
{
    return static_cast<juce::int64>(s * kRate);
}
} // namespace

//==============================================================================
// Switched off again (after their glides), every aid leaves the chain output
// exactly as it was; with the modules off that is the input itself.
TEST(Monitoring, AllAidsOffIsAnIdentity)
{
    struct Case
    {
        const char* name;
        std::function<void(LumentraceProcessor&)> on;
        double offSeconds;
    };
    const Case cases[] = {
        { "A/B at a plan gain",
          [](auto& p)
          {
              p.engine.abPlanGainDb = 6.0f;
              p.engine.abPlanGainKnown = true;
              p.engine.abActive = true;
          },
          1.0 },
        { "A/B flipped, blind", [](auto& p) { p.engine.abFlip = p.engine.blindTest = p.engine.blindSwap = true; }, 1.0 },
        { "mono, side, small speaker", [](auto& p) { p.engine.monitorMono = p.engine.monitorSide = p.engine.monitorSmall = true; }, 0.2 },
        { "solo and HEAR",
          [](auto& p)
          {
              p.engine.soloBand = 3;
              p.engine.auditionHz = 900.0f;
              p.engine.auditionQ = 2.0f;
          },
          0.2 },
        { "streaming preview", [](auto& p) { p.engine.streamPreview = 1; }, 4.0 },
        { "snapshot match", [](auto& p) { p.engine.snapMatchDb = -6.0f; }, 4.0 },
        { "Limiter delta and Sculptor listen (modules off)", [](auto& p) { p.engine.monitorDelta = p.engine.sculptorListen = 1; },
          0.2 },
    };
    const Signal music = lt::test::noise(0.1f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto aided = plainRig();
        auto plain = plainRig();
        c.on(*aided->proc);
        std::vector<float> aL, pL, pR;
        aided->play(sec(1), music, &aL);
        aidsOff(*aided->proc);
        aided->play(sec(c.offSeconds + 0.2), music, &aL);
        plain->play(sec(1 + c.offSeconds + 0.2), music, &pL, &pR);

        EXPECT_EQ(aided->proc->engine.outGainNow, 1.0);
        EXPECT_EQ(aided->proc->engine.abGainNow, 1.0);
        int differ = 0, notInput = 0;
        for (juce::int64 i = sec(1 + c.offSeconds); i < static_cast<juce::int64>(aL.size()); ++i)
            differ += aL[static_cast<size_t>(i)] != pL[static_cast<size_t>(i)];
        // Switched-off modules keep their latency: the chain is an exact delay.
        const int lat = plain->proc->engine.totalLatency;
        for (juce::int64 i = lat; i < static_cast<juce::int64>(pL.size()); ++i)
        {
            float l = 0.0f, r = 0.0f;
            music(i - lat, l, r);
            notInput += pL[static_cast<size_t>(i)] != l || pR[static_cast<size_t>(i)] != r;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(notInput, 0);
    }
}

// The streaming preview plays the master at the service's normalised level:
// turned down in full, turned up only as far as 1 dB of true-peak headroom
// allows; the snapshot match adds to it unless A/B is on.
TEST(Monitoring, StreamingPreviewGain)
{
    struct Case
    {
        float sineDb;  // 997 Hz stereo sine: its level in dBFS is its loudness in LUFS
        float spikeDb; // a single-sample spike every half second sets the true peak (0: none)
        int preview;
        float snapDb;
        bool abOn;
        float previewDb, outputDb;
    };
    const Case cases[] = {
        { -9.0f, 0.0f, 1, 0.0f, false, -5.0f, -5.0f },  // louder than -14 LUFS: down in full
        { -9.0f, 0.0f, 2, 0.0f, false, -7.0f, -7.0f },  // -16 LUFS reference
        { -20.0f, -3.0f, 1, 0.0f, false, 2.0f, 2.0f },  // +6 wanted, 3 dB of headroom allows +2
        { -20.0f, -0.5f, 1, 0.0f, false, 0.0f, 0.0f },  // under 1 dB of headroom: no lift
        { -20.0f, 0.0f, 2, 0.0f, false, 4.0f, 4.0f },   // plenty of headroom
        { -20.0f, 0.0f, 0, 3.0f, false, 0.0f, 3.0f },   // snapshot match alone
        { -20.0f, 0.0f, 1, -2.0f, false, 6.0f, 4.0f },  // both add
        { -20.0f, 0.0f, 0, 3.0f, true, 0.0f, 0.0f },    // A/B on: no snapshot match (plan gain 0)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sineDb << " LUFS, spike " << c.spikeDb << ", preview " << c.preview
                                        << ", snap " << c.snapDb << ", A/B " << c.abOn);
        auto rig = plainRig();
        auto& p = *rig->proc;
        p.engine.streamPreview = c.preview;
        p.engine.snapMatchDb = c.snapDb;
        p.engine.abActive = c.abOn;
        p.engine.abPlanGainKnown = true;
        const Signal base = sines({ { 997.0, c.sineDb } });
        const Signal sig = [&](juce::int64 i, float& l, float& r)
        {
            base(i, l, r);
            if (c.spikeDb != 0.0f && i % 24000 == 0)
                l = r = std::pow(10.0f, c.spikeDb / 20.0f);
        };
        std::vector<float> out;
        rig->play(sec(4), sig, &out);
        // The integrated loudness is read from 0.1 dB histogram bins.
        EXPECT_NEAR(p.engine.previewGainDb.load(), c.previewDb, 0.06);
        std::vector<float> in;
        for (juce::int64 i = 0; i < sec(4); ++i)
        {
            float l = 0.0f, r = 0.0f;
            sig(i, l, r);
            in.push_back(l);
        }
        EXPECT_NEAR(db(amplitudeAt(out, 4800, 997.0) / amplitudeAt(in, 4800, 997.0)), c.outputDb, 0.06);
    }
}

// Level-matched A/B: the processed side is brought to the premaster's
// loudness; the premaster itself plays untouched; a blind swap exchanges them;
// a measured snapshot's loudness replaces the plan's.
TEST(Monitoring, CompareMatchesTheLevel)
{
    struct Case
    {
        bool active, flip, blind, swap;
        int snap; // active snapshot with a known loudness of 3 dB, -1 none
        float gainDb;
    };
    const Case cases[] = {
        { true, false, false, false, -1, -6.0f }, // master, 6 dB louder by plan: played 6 dB lower
        { true, true, false, false, -1, 0.0f },   // premaster
        { false, true, false, false, -1, 0.0f },  // flip alone turns A/B on
        { true, false, true, true, -1, 0.0f },    // blind, swapped: the premaster
        { true, false, false, true, -1, -6.0f },  // a swap outside a blind test changes nothing
        { true, true, true, true, -1, -6.0f },    // blind, swapped and flipped: the master
        { true, false, false, false, 0, -3.0f },  // the snapshot's measured loudness wins
        { false, false, false, false, -1, 0.0f }, // off
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.active << c.flip << c.blind << c.swap << " snap " << c.snap);
        auto rig = plainRig();
        auto& p = *rig->proc;
        rig->set("in", 6.0f); // the processed side is 6 dB up on the premaster
        p.engine.abPlanGainDb = 6.0f;
        p.engine.abPlanGainKnown = true;
        p.engine.abActive = c.active;
        p.engine.abFlip = c.flip;
        p.engine.blindTest = c.blind;
        p.engine.blindSwap = c.swap;
        if (c.snap >= 0)
        {
            p.engine.snaps[c.snap].stored = true;
            p.engine.snaps[c.snap].loudness = 3.0f;
            p.engine.snaps[c.snap].loudnessKnown = true;
            p.engine.activeSnap = c.snap;
        }
        std::vector<float> out;
        const Signal sig = sines({ { 440.0, -20.0f } });
        rig->play(sec(1), sig, &out);
        const double processedDb = c.flip != (c.blind && c.swap) && (c.active || c.flip) ? 0.0 : 6.0;
        EXPECT_NEAR(db(amplitudeAt(out, 4800, 440.0) / 0.1), processedDb + c.gainDb, 0.01);
    }
}

//==============================================================================
// Solo bands: Linkwitz-Riley edges from the band table; SUB has no high-pass
// and AIR no low-pass.
TEST(Monitoring, SoloBandResponses)
{
    struct Case
    {
        int band;
        double lo, hi; // edges in use, 0 none
        std::vector<double> probes;
    };
    const Case cases[] = {
        { 1, 0, 60, { 20, 30, 60, 120 } },         { 2, 60, 250, { 60, 125, 250, 1000 } },
        { 3, 250, 2000, { 100, 250, 700, 2000 } }, { 4, 2000, 6000, { 1000, 2000, 3500, 6000 } },
        { 5, 6000, 0, { 3000, 6000, 12000, 20000 } },
    };
    for (const Case& c : cases)
    {
        auto rig = plainRig();
        rig->proc->engine.soloBand = c.band;
        std::vector<std::pair<double, float>> parts;
        for (double f : c.probes)
            parts.push_back({ f, -20.0f });
        std::vector<float> out;
        rig->play(sec(2), sines(parts), &out);
        for (double f : c.probes)
        {
            double expected = 0.0;
            if (c.lo > 0)
                expected += lr4Db(f, c.lo, true);
            if (c.hi > 0)
                expected += lr4Db(f, c.hi, false);
            EXPECT_NEAR(db(amplitudeAt(out, sec(1), f) / 0.1), expected, expected < -20.0 ? 0.2 : 0.02)
                << "band " << c.band << " at " << f << " Hz";
        }
    }
}

// HEAR: a 0 dB band-pass at the chosen centre; Q kept within 0.5..20 and the
// centre below 0.45 of the rate.
TEST(Monitoring, HearBand)
{
    const Signal music = lt::test::noise(0.1f);
    struct Same
    {
        float hz, q, asHz, asQ;
    };
    for (const Same s : { Same { 1000.0f, 0.3f, 1000.0f, 0.5f }, Same { 1000.0f, 40.0f, 1000.0f, 20.0f },
                          Same { 30000.0f, 4.0f, 21600.0f, 4.0f } })
    {
        auto a = plainRig();
        auto b = plainRig();
        a->proc->engine.auditionHz = s.hz;
        a->proc->engine.auditionQ = s.q;
        b->proc->engine.auditionHz = s.asHz;
        b->proc->engine.auditionQ = s.asQ;
        std::vector<float> outA, outB, dry;
        a->play(sec(0.3), music, &outA);
        b->play(sec(0.3), music, &outB);
        EXPECT_EQ(outA, outB) << s.hz << " Hz, Q " << s.q;
        auto c = plainRig();
        c->play(sec(0.3), music, &dry);
        EXPECT_NE(outA, dry);
    }

    struct Case
    {
        float q;
        std::vector<double> probes;
    };
    for (const Case& c : { Case { 4.0f, { 500, 900, 1000, 1200, 2000 } }, Case { 0.5f, { 250, 1000, 4000 } } })
    {
        auto rig = plainRig();
        rig->proc->engine.auditionHz = 1000.0f;
        rig->proc->engine.auditionQ = c.q;
        std::vector<std::pair<double, float>> parts;
        for (double f : c.probes)
            parts.push_back({ f, -20.0f });
        std::vector<float> out;
        rig->play(sec(1.5), sines(parts), &out);
        for (double f : c.probes)
            EXPECT_NEAR(db(amplitudeAt(out, sec(1), f) / 0.1), analogBandPassDb(f, 1000.0, c.q), 0.1)
                << "Q " << c.q << " at " << f;
    }
}

// SIDE beats MONO; the small-speaker check folds to mono (or takes the side)
// and plays it through its speaker response on both channels.
TEST(Monitoring, MonoSideAndSmallSpeaker)
{
    // Left and right carry different tones, so the folds are told apart.
    const Signal sig = [](juce::int64 i, float& l, float& r)
    {
        const double t = static_cast<double>(i) / kRate;
        l = static_cast<float>(0.1 * std::sin(2.0 * kPi * 100.0 * t) + 0.1 * std::sin(2.0 * kPi * 1200.0 * t));
        r = static_cast<float>(0.1 * std::sin(2.0 * kPi * 3000.0 * t) + 0.1 * std::sin(2.0 * kPi * 1200.0 * t));
    };
    struct Case
    {
        bool mono, side, small;
        double sign;       // of the right input in the fold: +1 mid, -1 side
        bool speaker;      // through the small-speaker response
    };
    const Case cases[] = {
        { true, false, false, 1.0, false }, { false, true, false, -1.0, false }, { true, true, false, -1.0, false },
        { false, false, true, 1.0, true },  { false, true, true, -1.0, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mono " << c.mono << " side " << c.side << " small " << c.small);
        auto rig = plainRig();
        auto& p = *rig->proc;
        p.engine.monitorMono = c.mono;
        p.engine.monitorSide = c.side;
        p.engine.monitorSmall = c.small;
        std::vector<float> outL, outR;
        rig->play(sec(1.5), sig, &outL, &outR);
        EXPECT_EQ(outL, outR);
        // The shared 1200 Hz tone survives the mid and cancels in the side.
        struct Tone
        {
            double hz, amp;
        };
        for (const Tone t : { Tone { 100.0, 0.05 }, Tone { 3000.0, 0.05 }, Tone { 1200.0, c.sign > 0 ? 0.1 : 0.0 } })
        {
            double expected = t.amp * (c.speaker ? std::pow(10.0, analogSmallSpeakerDb(t.hz) / 20.0) : 1.0);
            EXPECT_NEAR(amplitudeAt(outL, sec(1), t.hz), expected, 1e-4 + expected * 0.012) << t.hz;
        }
        const int lat = p.engine.totalLatency;
        if (!c.speaker)
            for (juce::int64 i = lat; i < sec(1.5); i += 1234)
            {
                float l = 0.0f, r = 0.0f;
                sig(i - lat, l, r);
                EXPECT_EQ(outL[static_cast<size_t>(i)], (l + static_cast<float>(c.sign) * r) * 0.5f);
            }
    }
}

// The small speaker's response against its analog model, on a left-only input.
TEST(Monitoring, SmallSpeakerResponse)
{
    const std::vector<double> probes = { 60, 170, 400, 1200, 3000, 7000, 10000 };
    auto rig = plainRig();
    rig->proc->engine.monitorSmall = true;
    std::vector<std::pair<double, float>> parts;
    for (double f : probes)
        parts.push_back({ f, -20.0f });
    std::vector<float> outL, outR;
    rig->play(sec(1.5), sines(parts, false), &outL, &outR);
    EXPECT_EQ(outL, outR);
    for (double f : probes)
        EXPECT_NEAR(db(amplitudeAt(outL, sec(1), f) / 0.05), analogSmallSpeakerDb(f), 0.1) << f;
    EXPECT_NEAR(analogSmallSpeakerDb(1200.0), 4.0, 0.3);
}

// The Sculptor's listen outputs replace the output: the change it makes
// (delta), or its working range through Linkwitz-Riley edges.
TEST(Monitoring, SculptorListen)
{
    const Signal music = lt::test::noise(0.1f);
    auto delta = plainRig();
    delta->set("sc_on", 1.0f);
    delta->set("sc_amount", 100.0f);
    delta->set("sc_tone", 80.0f);
    delta->proc->engine.sculptorListen = 1;
    std::vector<float> outL, outR;
    delta->play(sec(1), music, &outL, &outR);

    // The same Sculptor on its own, fed what reaches its slot (the input,
    // delayed by the latency of the modules before it in the chain).
    auto& p = *delta->proc;
    int before = 0;
    for (int pos = 0; pos < lt::kNumModules && p.engine.currentOrder()[pos] != 2; ++pos)
        before += p.engine.latencies[p.engine.currentOrder()[pos]];
    lt::dsp::Sculptor alone;
    alone.params = p.engine.live.sc;
    alone.prepare(kRate, 512);
    alone.setCurve(p.engine.sculptor.curve); // the target block the live one follows
    std::vector<float> inL(static_cast<size_t>(sec(1))), inR(inL.size());
    for (juce::int64 i = before; i < sec(1); ++i)
        music(i - before, inL[static_cast<size_t>(i)], inR[static_cast<size_t>(i)]);
    std::vector<float> wetL = inL, wetR = inR;
    for (juce::int64 i = 0; i < sec(1); i += 1000) // the host's blocks, cut into the same chunks
        for (juce::int64 c = i; c < std::min(i + 1000, sec(1)); c += 512)
        {
            const int n = static_cast<int>(std::min({ c + 512, i + 1000, sec(1) }) - c);
            alone.process(wetL.data() + c, wetR.data() + c, n);
        }
    int wrong = 0;
    double changed = 0.0;
    for (juce::int64 i = 0; i < sec(1); ++i)
    {
        const auto k = static_cast<size_t>(i);
        wrong += outL[k] != wetL[k] - inL[k] || outR[k] != wetR[k] - inR[k];
        changed = std::max(changed, std::abs(static_cast<double>(outL[k])));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(changed, 1e-3) << "the Sculptor did change the sound";

    auto region = plainRig();
    region->set("sc_on", 1.0f);
    region->set("sc_amount", 0.0f);
    region->set("sc_lo", 200.0f);
    region->set("sc_hi", 2000.0f);
    region->proc->engine.sculptorListen = 2;
    const std::vector<double> probes = { 50, 200, 630, 2000, 8000 };
    std::vector<std::pair<double, float>> parts;
    for (double f : probes)
        parts.push_back({ f, -20.0f });
    std::vector<float> out;
    region->play(sec(1.5), sines(parts), &out);
    for (double f : probes)
    {
        const double expected = lr4Db(f, 200.0, true) + lr4Db(f, 2000.0, false);
        EXPECT_NEAR(db(amplitudeAt(out, sec(1), f) / 0.1), expected, expected < -20.0 ? 0.3 : 0.05) << f;
    }
}

// An offline render is the master whatever the monitoring settings.
TEST(Monitoring, OfflineRendersTheMaster)
{
    const Signal music = lt::test::noise(0.2f);
    auto aided = plainRig();
    auto plain = plainRig();
    for (Rig* r : { aided.get(), plain.get() })
    {
        r->proc->setNonRealtime(true);
        r->set("sc_on", 1.0f);
        r->set("li_on", 1.0f);
    }
    auto& p = *aided->proc;
    p.engine.abActive = p.engine.abFlip = true;
    p.engine.abPlanGainKnown = true;
    p.engine.abPlanGainDb = 5.0f;
    p.engine.monitorMono = p.engine.monitorSide = p.engine.monitorSmall = p.engine.monitorDelta = true;
    p.engine.auditionHz = 700.0f;
    p.engine.soloBand = 2;
    p.engine.streamPreview = 2;
    p.engine.sculptorListen = 2;
    p.engine.snapMatchDb = 4.0f;
    std::vector<float> aL, aR, pL, pR;
    aided->play(sec(1), music, &aL, &aR);
    plain->play(sec(1), music, &pL, &pR);
    EXPECT_EQ(aL, pL);
    EXPECT_EQ(aR, pR);
    EXPECT_FALSE(p.engine.limiter.delta);
    EXPECT_EQ(p.engine.sculptor.listenMode, 0);
}

//==============================================================================
// The audio thread allocates nothing: a LISTEN capture, the Sculptor
// with its listen output, every monitoring aid and their redesigns, and a new
// Sculptor target block, in host blocks that are cut into chunks.
TEST(AudioThread, NoAllocation)
{
    Rig rig(kRate, 1000);
    auto& p = *rig.proc;
    rig.set("sc_on", 1.0f);
    rig.set("sc_focus", 2.0f);
    rig.set("li_on", 1.0f);
    p.engine.monitorSmall = true;
    p.engine.abActive = true;
    p.engine.streamPreview = 1;
    ASSERT_TRUE(p.assistant.startListen(false, false, 0));
    ASSERT_TRUE(lt::test::listenReady(p));
    const Signal music = lt::test::noise(0.2f);

    std::size_t allocations = 0;
    for (int step = 0; step < 12; ++step)
    {
        p.engine.soloBand = step % 6;
        p.engine.auditionHz = step % 4 == 0 ? 0.0f : 300.0f * step;
        p.engine.sculptorListen = step % 3;
        p.engine.monitorSide = step % 2 == 0;
        if (step == 6)
        {
            lt::ScCurve block;
            block.hasGenre = true;
            p.engine.sculptor.setCurve(block);
        }
        rig.play(sec(0.25), music, nullptr, nullptr, {}, &allocations);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(p.engine.captureCount.load(), sec(2.9));
    EXPECT_TRUE(p.engine.sculptor.curve.hasGenre);
}
