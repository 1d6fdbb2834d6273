#include "engine/dsp/Sculptor.h"
#include "support/SparseMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace
{
using lt::dsp::Sculptor;
constexpr double kTwoPi = 6.283185307179586;

// Response in dB of one channel's active bells at hz, measured from their
// impulse response (a direct DFT at that frequency), not from the design formula.
double measuredBellsDb(const Sculptor& s, int channel, double hz)
{
    constexpr int kLen = 1 << 16;
    std::vector<lt::dsp::BQState> st(static_cast<size_t>(s.activeCount[channel]));
    std::complex<double> acc = 0.0;
    const double w = kTwoPi * hz / s.sampleRate;
    for (int n = 0; n < kLen; ++n)
    {
        double x = n == 0 ? 1.0 : 0.0;
        for (int a = 0; a < s.activeCount[channel]; ++a)
            x = lt::dsp::runBQ(s.bells[channel][s.activeBells[channel][a]], st[static_cast<size_t>(a)], x);
        acc += x * std::polar(1.0, -w * n);
    }
    return 20.0 * std::log10(std::abs(acc));
}

int bandIndex(const Sculptor& s, float hz)
{
    for (int b = 0; b < s.bandCount; ++b)
        if (s.bandHz[b] == hz)
            return b;
    return -1;
}

// Steady test signal: one sine at every band centre (a comb) at -30 dBFS each,
// with chosen bands raised; mono (left = right) unless a side part is given.
struct Comb
{
    std::vector<std::pair<float, float>> raised; // {band Hz, dB above the rest}
    float sideDb = -200.0f;                       // level of an extra side-only sine at 1 kHz

    void render(double rate, int64_t start, int n, float* L, float* R) const
    {
        // Each sine as a rotating phasor: one complex multiply per band and sample.
        std::complex<double> ph[lt::kNumBands], step[lt::kNumBands];
        double amp[lt::kNumBands] = {};
        for (int b = 0; b < lt::kNumBands; ++b)
        {
            const double f = lt::kBandHz[b];
            double db = -30.0;
            for (const auto& r : raised)
                if (r.first == lt::kBandHz[b])
                    db += r.second;
            amp[b] = f < 0.45 * rate ? std::pow(10.0, db / 20.0) : 0.0;
            ph[b] = std::polar(1.0, kTwoPi * f * static_cast<double>(start) / rate + b * 0.7);
            step[b] = std::polar(1.0, kTwoPi * f / rate);
        }
        const double sideAmp = std::pow(10.0, sideDb / 20.0);
        std::complex<double> sidePh = std::polar(1.0, kTwoPi * 1000.0 * static_cast<double>(start) / rate);
        const std::complex<double> sideStep = std::polar(1.0, kTwoPi * 1000.0 / rate);
        for (int i = 0; i < n; ++i)
        {
            double m = 0.0;
            for (int b = 0; b < lt::kNumBands; ++b)
            {
                m += amp[b] * ph[b].imag();
                ph[b] *= step[b];
            }
            const double side = sideAmp * sidePh.imag();
            sidePh *= sideStep;
            L[i] = static_cast<float>(m + side);
            R[i] = static_cast<float>(m - side);
        }
    }
};

// Runs a signal through the Sculptor in 512-sample calls; returns the output.
std::vector<float> run(Sculptor& s, const Comb& c, double seconds, std::vector<float>* inL = nullptr,
                       std::vector<float>* outR = nullptr)
{
    const int total = static_cast<int>(seconds * s.sampleRate);
    std::vector<float> L(static_cast<size_t>(total)), R(static_cast<size_t>(total));
    c.render(s.sampleRate, 0, total, L.data(), R.data());
    if (inL != nullptr)
        *inL = L;
    for (int i = 0; i < total; i += 512)
        s.process(L.data() + i, R.data() + i, std::min(512, total - i));
    if (outR != nullptr)
        *outR = R;
    return L;
}

std::unique_ptr<Sculptor> makeSculptor(double rate = 48000.0)
{
    auto s = std::make_unique<Sculptor>();
    s->prepare(rate, 512);
    return s;
}

// Amplitude of the component at hz in x[from, from + n) by projection.
double amplitudeAt(const std::vector<float>& x, size_t from, size_t n, double hz, double rate)
{
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < n; ++i)
        acc += static_cast<double>(x[from + i]) * std::polar(1.0, -kTwoPi * hz * static_cast<double>(from + i) / rate);
    return 2.0 * std::abs(acc) / static_cast<double>(n);
}
} // namespace

//==============================================================================
// The band layout and the fitting system follow the rate.
TEST(SculptorBells, BandsAndFitSizeFollowTheRate)
{
    struct Case
    {
        double rate;
        int bands;
    };
    for (const Case c : { Case { 48000.0, 31 }, Case { 44100.0, 30 }, Case { 96000.0, 31 } })
    {
        auto s = makeSculptor(c.rate);
        EXPECT_EQ(s->bandCount.load(), c.bands) << c.rate;
        EXPECT_EQ(s->bellMatrix.size(), static_cast<size_t>(c.bands * (2 * c.bands - 1))) << c.rate;
    }
}

// The worked examples of the bell fit, checked against the bells' measured response.
TEST(SculptorBells, FitReproducesWantedGains)
{
    auto s = makeSculptor();
    const int k1k = bandIndex(*s, 1000.0f);

    // +2 dB everywhere: small bells that add up to a flat +2 dB in the working band.
    float flat[31];
    std::fill(std::begin(flat), std::end(flat), 2.0f);
    s->solveBells(0, flat);
    EXPECT_EQ(s->activeCount[0], 31);
    for (int b = bandIndex(*s, 100.0f); b <= bandIndex(*s, 10000.0f); ++b)
        EXPECT_NEAR(s->bellGain[0][b], 0.7, 0.1) << s->bandHz[b];
    for (double hz : { 100.0, 180.0, 333.0, 1000.0, 1111.0, 2900.0, 6000.0, 10000.0, 15000.0 })
        EXPECT_NEAR(measuredBellsDb(*s, 0, hz), 2.0, 0.05) << hz;
    EXPECT_EQ(s->activeCount[1], 0) << "the side is untouched";

    // +3 dB at 1 kHz alone: a bigger bell flanked by dips, +2.5 dB in total.
    float one[31] = {};
    one[k1k] = 3.0f;
    s->solveBells(1, one);
    EXPECT_NEAR(s->bellGain[1][k1k], 3.9, 0.15);
    EXPECT_NEAR(s->bellGain[1][k1k - 1], -1.4, 0.15);
    EXPECT_NEAR(s->bellGain[1][k1k + 1], -1.4, 0.15);
    EXPECT_NEAR(measuredBellsDb(*s, 1, 1000.0), 2.5, 0.15);
    EXPECT_NEAR(measuredBellsDb(*s, 1, 100.0), 0.0, 0.05);
}

// The fit has no memory and no gate: the bells for a set of wanted gains are
// the same whatever was fitted before, the smallest change of a wanted gain
// moves its bell, and wanted gains of 0 dB make every bell an exact identity.
TEST(SculptorBells, FitHasNoMemoryAndZeroIsIdentity)
{
    float g[31] = {};
    g[10] = 4.0f;
    g[20] = -3.0f;
    float nudged[31];
    std::copy(std::begin(g), std::end(g), nudged);
    nudged[10] += 0.009f;

    auto direct = makeSculptor();
    direct->solveBells(0, g);
    auto after = makeSculptor();
    after->solveBells(0, nudged);
    const double moved = after->bellGain[0][10] - direct->bellGain[0][10];
    EXPECT_GT(moved, 0.005) << "a change of 0.009 dB moves the bell";
    EXPECT_LT(moved, 0.02);
    after->solveBells(0, g);
    for (int b = 0; b < after->bandCount; ++b)
    {
        EXPECT_EQ(after->bellGain[0][b], direct->bellGain[0][b]) << b;
        EXPECT_EQ(after->bells[0][b].b0, direct->bells[0][b].b0) << b;
        EXPECT_EQ(after->bells[0][b].a1, direct->bells[0][b].a1) << b;
    }

    float zero[31] = {};
    after->solveBells(0, zero);
    for (int b = 0; b < after->bandCount; ++b)
    {
        EXPECT_EQ(after->bellGain[0][b], 0.0) << b;
        const auto& c = after->bells[0][b];
        EXPECT_TRUE(c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2) << b;
    }
    for (double hz : { 40.0, 1000.0, 12000.0 })
        EXPECT_NEAR(measuredBellsDb(*after, 0, hz), 0.0, 1e-9) << hz;
}

//==============================================================================
// With nothing to do the module is transparent: zero gains, and amount 0 in
// every mode and signal part (a null against the input).
TEST(SculptorProcess, ZeroGainsAndAmountZeroAreNulls)
{
    struct Case
    {
        int mode, process, target, ms;
        float amount, tone;
        bool genre;
    };
    const Case cases[] = {
        { 0, 0, 2, 0, 0.0f, 0.0f, false },   { 0, 0, 2, 0, 0.0f, 100.0f, false }, { 1, 0, 2, 0, 0.0f, 0.0f, false },
        { 0, 1, 0, 1, 0.0f, -50.0f, true },   { 1, 2, 0, 2, 0.0f, 0.0f, true },    { 0, 2, 1, 0, 0.0f, 30.0f, false },
    };
    Comb comb;
    comb.raised = { { 1000.0f, 8.0f }, { 80.0f, 6.0f } };
    comb.sideDb = -35.0f;
    for (const Case& c : cases)
    {
        auto s = makeSculptor();
        s->params.mode = c.mode;
        s->params.process = c.process;
        s->params.target = c.target;
        s->params.ms = c.ms;
        s->params.amount = c.amount;
        s->params.tone = c.tone;
        if (c.genre)
        {
            lt::ScCurve block;
            block.hasGenre = true;
            for (int b = 0; b < 31; ++b)
            {
                block.genre[b] = (b % 3) - 1.0f;
                block.tol[b] = 1.5f;
            }
            s->setCurve(block);
        }
        const Comb& used = comb;
        std::vector<float> inL, outR;
        const auto outL = run(*s, used, 1.5, &inL, &outR);
        std::vector<float> inR(inL.size());
        used.render(48000.0, 0, static_cast<int>(inR.size()), inL.data(), inR.data());
        double worst = 0.0;
        for (size_t i = 0; i < inL.size(); ++i)
            worst = std::max({ worst, std::abs(static_cast<double>(outL[i]) - inL[i]),
                               std::abs(static_cast<double>(outR[i]) - inR[i]) });
        EXPECT_LT(worst, 1e-6) << "mode " << c.mode << " process " << c.process << " amount " << c.amount;
        EXPECT_EQ(s->activeCount[0] + s->activeCount[1], 0);
    }
}

// Genre or Reference without data in the block behave exactly as Track and say so.
TEST(SculptorProcess, EmptyTargetBlockFallsBackToTrack)
{
    Comb comb;
    comb.raised = { { 500.0f, 9.0f }, { 5000.0f, -8.0f } };
    auto trackRun = makeSculptor();
    trackRun->params.target = 2;
    trackRun->params.amount = 100.0f;
    trackRun->params.tone = 60.0f;
    const auto reference = run(*trackRun, comb, 2.5);
    EXPECT_FALSE(trackRun->targetMissing.load());

    struct Case
    {
        int target;
        bool hasGenre, hasRef, missing;
    };
    for (const Case c : { Case { 0, false, false, true }, Case { 1, true, false, true }, Case { 0, true, false, false },
                          Case { 1, false, true, false } })
    {
        auto s = makeSculptor();
        s->params.target = c.target;
        s->params.amount = 100.0f;
        s->params.tone = 60.0f;
        lt::ScCurve block;
        block.hasGenre = c.hasGenre;
        block.hasRef = c.hasRef;
        for (int b = 0; b < 31; ++b)
        {
            block.genre[b] = block.ref[b] = 3.0f * std::sin(b * 0.9f);
            block.tol[b] = 1.5f;
        }
        s->setCurve(block);
        const auto out = run(*s, comb, 2.5);
        EXPECT_EQ(s->targetMissing.load(), c.missing) << c.target << c.hasGenre << c.hasRef;
        bool same = true;
        for (size_t i = 0; i < out.size(); ++i)
            same = same && out[i] == reference[i];
        EXPECT_EQ(same, c.missing) << "target " << c.target << " genre " << c.hasGenre << " ref " << c.hasRef;
    }
}

// Cut mode cuts a band by how far it sticks out above its neighbours, beyond
// a threshold of 9 dB (smooth 0) down to 2 dB (smooth 100); the bells then
// lower that band's sine by the cascade's response there.
TEST(SculptorProcess, CutFollowsProminenceThreshold)
{
    struct Case
    {
        float raisedDb, smooth;
        bool cuts;
    };
    const Case cases[] = {
        { 6.0f, 0.0f, false }, { 6.0f, 100.0f, true }, { 16.0f, 0.0f, true }, { 12.0f, 50.0f, true }, { 3.0f, 50.0f, false },
    };
    for (const Case& c : cases)
    {
        auto s = makeSculptor();
        s->params.mode = 1;
        s->params.target = 2;
        s->params.amount = 100.0f;
        s->params.smooth = c.smooth;
        s->params.max = 12.0f;
        Comb comb;
        comb.raised = { { 1000.0f, c.raisedDb } };
        std::vector<float> inL;
        const auto out = run(*s, comb, 3.0, &inL);

        const int k = bandIndex(*s, 1000.0f);
        float rel[31];
        for (int b = 0; b < s->bandCount; ++b)
            rel[b] = s->relOut[b].load();
        const float neighbours = (rel[k - 2] + rel[k - 1] + rel[k + 1] + rel[k + 2]) / 4.0f;
        const float threshold = 9.0f - 7.0f * c.smooth / 100.0f;
        const float expected = -std::max(rel[k] - neighbours - threshold, 0.0f);
        const float got = s->gainMid[k].load();
        EXPECT_NEAR(got, expected, 0.3f) << c.raisedDb << " dB, smooth " << c.smooth;
        EXPECT_EQ(got < -0.5f, c.cuts) << c.raisedDb << " dB, smooth " << c.smooth << " gain " << got;
        EXPECT_NEAR(s->gainSide[k].load(), got, 1e-4f) << "stereo: the side follows the mid";

        // The sine in the cut band drops by the bells' response at its frequency.
        const size_t n = 9600, from = out.size() - n;
        const double dropDb = 20.0 * std::log10(amplitudeAt(out, from, n, 1000.0, 48000.0) /
                                                amplitudeAt(inL, from, n, 1000.0, 48000.0));
        EXPECT_NEAR(dropDb, measuredBellsDb(*s, 0, 1000.0), 0.1) << c.raisedDb << " dB, smooth " << c.smooth;
        if (c.cuts)
        {
            EXPECT_LT(dropDb, -0.4);
        }
    }
}

// lo/hi limit the gains to the working range, fading over a third of an octave.
TEST(SculptorProcess, WorkingRangeFadesAtItsEdges)
{
    Comb comb;
    comb.raised = { { 100.0f, 10.0f }, { 160.0f, 10.0f }, { 630.0f, 10.0f }, { 2500.0f, 10.0f }, { 5000.0f, 10.0f } };
    auto full = makeSculptor();
    auto ranged = makeSculptor();
    for (Sculptor* s : { full.get(), ranged.get() })
    {
        s->params.mode = 1;
        s->params.target = 2;
        s->params.amount = 100.0f;
        s->params.smooth = 100.0f;
    }
    ranged->params.lo = 2000.0f; // swapped edges work the same way
    ranged->params.hi = 200.0f;
    run(*full, comb, 2.0);
    run(*ranged, comb, 2.0);

    struct Case
    {
        float hz, share;
    };
    const Case cases[] = {
        { 100.0f, 0.0f }, { 160.0f, 1.0f - 3.0f * std::log2(200.0f / 160.0f) }, { 630.0f, 1.0f },
        { 2500.0f, 1.0f - 3.0f * std::log2(2500.0f / 2000.0f) }, { 5000.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        const int k = bandIndex(*full, c.hz);
        const float g = full->gainMid[k].load();
        ASSERT_LT(g, -1.0f) << c.hz << ": the full-range run cuts this band";
        EXPECT_NEAR(ranged->gainMid[k].load(), c.share * g, 1e-3f + 1e-4f * std::abs(g)) << c.hz;
    }
    EXPECT_NEAR(cases[1].share, 0.034f, 0.001f);
}

// A target block waiting behind a busy lock is not taken; the old block stays
// until the lock is free at a later call.
TEST(SculptorProcess, BusyLockKeepsTheOldBlock)
{
    auto s = makeSculptor();
    float L[64] = {}, R[64] = {};
    lt::ScCurve first;
    first.hasGenre = true;
    first.genre[3] = 1.0f;
    s->setCurve(first);
    s->process(L, R, 64);
    EXPECT_TRUE(s->curve.hasGenre);
    EXPECT_EQ(s->curve.genre[3], 1.0f);
    EXPECT_EQ(s->curveVersion, 1);

    // A writer holds the lock while it fills in a new block.
    s->curveLock.enter();
    s->pending.genre[3] = 2.0f;
    s->pendingVersion.fetch_add(1);
    s->process(L, R, 64);
    EXPECT_EQ(s->curve.genre[3], 1.0f);
    EXPECT_EQ(s->curveVersion, 1);
    s->curveLock.exit();

    s->process(L, R, 64);
    EXPECT_EQ(s->curve.genre[3], 2.0f);
    EXPECT_EQ(s->curveVersion, 2);
}

// Mid-only shaping leaves the side to the element moves; enhance 0 stops the moves.
TEST(SculptorProcess, ChannelsAndElementMoves)
{
    struct Case
    {
        int ms, focus;
        float enhance;
        bool sideMoves;
    };
    for (const Case c : { Case { 1, 0, 2.0f, false }, Case { 1, 7, 6.0f, true }, Case { 1, 7, 0.0f, false } })
    {
        auto s = makeSculptor();
        s->params.mode = 1;
        s->params.target = 2;
        s->params.amount = 100.0f;
        s->params.ms = c.ms;
        s->params.focus = c.focus;
        s->params.enhance = c.enhance;
        Comb comb;
        comb.raised = { { 1000.0f, 14.0f } };
        comb.sideDb = -30.0f;
        run(*s, comb, 2.0);
        float sideMax = 0.0f;
        for (int b = 0; b < s->bandCount; ++b)
            sideMax = std::max(sideMax, std::abs(s->gainSide[b].load()));
        EXPECT_LT(s->gainMid[bandIndex(*s, 1000.0f)].load(), -1.0f);
        EXPECT_EQ(sideMax > 0.05f, c.sideMoves) << "focus " << c.focus << " enhance " << c.enhance << " " << sideMax;
        if (c.focus > 0)
        {
            EXPECT_GT(s->activity.load(), 0.5f) << "a steady air band counts as playing";
        }
    }
}

// Kick focus: the detector follows the hits (held briefly after each), the
// moves lift the kick band while it plays, and a measured hint range replaces
// the first move's range.
TEST(SculptorProcess, KickFocusFollowsHitsAndHint)
{
    struct Case
    {
        bool hint;
        float ratio40; // gain at 40 Hz over gain at 63 Hz while the kick plays
    };
    for (const Case c : { Case { false, 1.0f }, Case { true, 1.0f - 2.0f * std::log2(42.3f / 40.0f) } })
    {
        auto s = makeSculptor();
        s->params.focus = 1;
        s->params.amount = 0.0f; // only the element moves act
        s->params.enhance = 4.0f;
        lt::ScCurve block;
        if (c.hint)
        {
            block.hint[0] = true;
            block.hintLo[0] = 42.3f;
            block.hintHi[0] = 99.0f;
        }
        s->setCurve(block);

        const int total = 48000 * 3, hitEvery = 24000, hitLength = 1920;
        std::vector<float> L(static_cast<size_t>(total)), R(static_cast<size_t>(total));
        Comb {}.render(48000.0, 0, total, L.data(), R.data());
        for (int i = 0; i < total; ++i)
            if (i % hitEvery < hitLength)
            {
                const float kick = 0.3f * static_cast<float>(std::sin(kTwoPi * 60.0 * i / 48000.0));
                L[static_cast<size_t>(i)] += kick;
                R[static_cast<size_t>(i)] += kick;
            }

        const int k40 = bandIndex(*s, 40.0f), k63 = bandIndex(*s, 63.0f), k250 = bandIndex(*s, 250.0f);
        float peakActivity = 0.0f, lateActivity = 1.0f, peak63 = 0.0f, ratioAtPeak = 0.0f, dip250 = 0.0f;
        for (int i = 0; i < total; i += 512)
        {
            s->process(L.data() + i, R.data() + i, std::min(512, total - i));
            if (i < hitEvery)
                continue; // first hit primes the followers
            const float a = s->activity.load();
            const int phase = i % hitEvery;
            if (phase < hitLength + 512)
                peakActivity = std::max(peakActivity, a);
            if (phase > 14400 && phase < 15000) // 300 ms after the hit
                lateActivity = std::min(lateActivity, a);
            const float g63 = s->gainMid[k63].load();
            if (g63 > peak63)
            {
                peak63 = g63;
                ratioAtPeak = s->gainMid[k40].load() / g63;
                dip250 = s->gainMid[k250].load();
            }
        }
        EXPECT_GT(peakActivity, 0.9f) << c.hint;
        EXPECT_LT(lateActivity, 0.05f) << c.hint;
        EXPECT_GT(peak63, 3.0f) << "the fundamental rises by up to the enhance amount";
        EXPECT_LE(peak63, 4.0f + 1e-4f);
        EXPECT_NEAR(ratioAtPeak, c.ratio40, 0.01f) << c.hint;
        EXPECT_LT(dip250, -1.5f) << "the build-up range dips at 0.6 of the lift";
    }
}

// Choices outside their lists follow the rules of the parameters: mode below
// 1 is Shape and 1 or more Cut; process and ms below 1 act as the first
// entry (All, Stereo) and above 1 as the last (Transients, Side). Each case
// plays exactly like its in-range equivalent and unlike another setting.
TEST(SculptorProcess, OutOfRangeChoicesFollowTheirRules)
{
    struct Case
    {
        const char* field;
        int value, same, other;
    };
    const Case cases[] = {
        { "mode", -3, 0, 1 },    { "mode", 2, 1, 0 },       { "mode", 7, 1, 0 },
        { "process", -1, 0, 1 }, { "process", 3, 2, 1 },    { "process", 9, 2, 0 },
        { "ms", -2, 0, 1 },      { "ms", 3, 2, 1 },         { "ms", 5, 2, 0 },
    };
    Comb c;
    c.raised = { { 1000.0f, 9.0f }, { 125.0f, -8.0f }, { 4000.0f, 6.0f } };
    c.sideDb = -24.0f;
    auto play = [&c](const char* field, int v)
    {
        auto s = makeSculptor();
        s->params.amount = 100.0f;
        s->params.speed = 80.0f;
        int* f = std::strcmp(field, "mode") == 0      ? &s->params.mode
                 : std::strcmp(field, "process") == 0 ? &s->params.process
                                                      : &s->params.ms;
        *f = v;
        std::vector<float> r;
        auto l = run(*s, c, 2.0, nullptr, &r);
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.field << " " << k.value);
        const auto out = play(k.field, k.value);
        const auto same = play(k.field, k.same);
        const auto other = play(k.field, k.other);
        ASSERT_EQ(out.size(), same.size());
        size_t firstDiff = out.size();
        double differs = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (firstDiff == out.size() && out[i] != same[i])
                firstDiff = i;
            differs = std::max(differs, static_cast<double>(std::abs(out[i] - other[i])));
        }
        EXPECT_EQ(firstDiff, out.size()) << "plays like " << k.same;
        EXPECT_GT(differs, 1e-4) << "and not like " << k.other;
    }
}

// Digital silence before the first sound (a host's pre-roll, a transport
// started ahead of the song, a file that starts silent) changes nothing of
// what the Sculptor does to the music: after any lead of silence it plays the
// music exactly as it does from the music's first sample, bit for bit, its
// level followers started from the music.
TEST(SculptorProcess, SilenceBeforeTheFirstSoundChangesNothing)
{
    lt::test::SparseOptions o;
    o.seconds = 6.0;
    o.bpm = 122.0f;
    const lt::Capture music = lt::test::sparseMix(o);
    const auto n = static_cast<int>(music.left.size());
    struct Setting
    {
        const char* name;
        int mode, process;
    };
    const Setting settings[] = { { "cut on hits", 1, 2 }, { "shape on hits", 0, 2 }, { "shape on the level", 0, 0 } };
    // The lead: digital silence, or noise under -120 dBFS (the last bits of a
    // file's silence).
    const auto play = [&](const Setting& set, int lead, std::vector<float>& L, std::vector<float>& R,
                          bool dust = false)
    {
        auto s = makeSculptor(o.sampleRate);
        s->params.mode = set.mode;
        s->params.process = set.process;
        s->params.amount = 70.0f;
        s->params.lo = 20.0f;
        s->params.hi = 150.0f;
        L.assign(static_cast<size_t>(lead + n), 0.0f);
        R.assign(static_cast<size_t>(lead + n), 0.0f);
        std::copy(music.left.begin(), music.left.end(), L.begin() + lead);
        std::copy(music.right.begin(), music.right.end(), R.begin() + lead);
        for (int i = 0; i < lead && dust; ++i)
        {
            L[static_cast<size_t>(i)] = (i % 3 == 0 ? 9e-7f : -4e-7f);
            R[static_cast<size_t>(i)] = (i % 5 == 0 ? -9e-7f : 2e-7f);
        }
        for (int i = 0; i < lead + n; i += 512)
            s->process(L.data() + i, R.data() + i, std::min(512, lead + n - i));
    };
    for (const Setting& set : settings)
    {
        std::vector<float> refL, refR;
        play(set, 0, refL, refR);
        double moved = 0.0;
        for (int i = 0; i < n; ++i)
            moved = std::max(moved, static_cast<double>(std::abs(refL[static_cast<size_t>(i)] - music.left[static_cast<size_t>(i)])));
        ASSERT_GT(moved, 0.01) << set.name << ": the Sculptor must act on the fixture";
        for (const bool dust : { false, true })
            for (const int lead : { 1, 63, 64, 333, 9702 })
            {
                std::vector<float> L, R;
                play(set, lead, L, R, dust);
                EXPECT_TRUE(std::all_of(L.begin(), L.begin() + lead, [](float x) { return std::abs(x) < 1e-6f; }))
                    << set.name;
                EXPECT_TRUE(std::equal(refL.begin(), refL.end(), L.begin() + lead))
                    << set.name << ", lead " << lead << (dust ? " of noise" : " of silence");
                EXPECT_TRUE(std::equal(refR.begin(), refR.end(), R.begin() + lead))
                    << set.name << ", lead " << lead << (dust ? " of noise" : " of silence");
            }
    }
}

// Differences far under the music (a 64-sample fade at both ends of a mix
// that starts at once, noise of -100 dBFS on every sample of one that starts
// with silence, the song starting 341 samples into that noise, calls of 7
// samples) stay far under the music in what the Sculptor plays from a second
// in to a second before the end: no sample more than -60 dBFS apart, every
// second 60 dB under its signal. Its decisions follow the band levels
// continuously and every sample, so no threshold, step or grid turns such a
// difference into another cut for the rest of the track. The fixture is a
// sparse, sub-heavy, nearly mono mix, the Sculptor cutting or shaping on its
// hits and levels, or following its kick.
TEST(SculptorProcess, SmallInputDifferencesStaySmall)
{
    lt::test::SparseOptions o;
    o.seconds = 12.0;
    o.bpm = 122.0f;
    o.leadSilence = 0.22;
    const lt::Capture padded = lt::test::sparseMix(o);
    o.leadSilence = 0.0;
    const lt::Capture prompt = lt::test::sparseMix(o);
    struct Setting
    {
        const char* name;
        int mode, process, focus;
        float lo, hi;
    };
    const Setting settings[] = {
        { "cut on hits", 1, 2, 0, 20.0f, 150.0f },   { "shape on hits", 0, 2, 0, 20.0f, 150.0f },
        { "shape on the level", 0, 0, 0, 20.0f, 150.0f }, { "sustain", 0, 1, 0, 20.0f, 20000.0f },
        { "cut on hits, full range", 1, 2, 0, 20.0f, 20000.0f }, { "kick focus", 0, 0, 1, 20.0f, 20000.0f },
    };
    struct Case
    {
        const char* name;
        const lt::Capture& music;
        int fade, lead, call;
        bool noise;
    };
    const Case cases[] = { { "fade", prompt, 64, 0, 512, false }, { "noise", padded, 0, 0, 512, true },
                           { "late in noise", padded, 0, 341, 512, true }, { "calls of 7", padded, 0, 0, 7, false } };
    std::vector<float> noise(padded.left.size() + 341);
    std::mt19937 rng(65);
    std::uniform_real_distribution<float> u(-0.5e-5f, 0.5e-5f);
    for (auto& v : noise)
        v = u(rng) + u(rng);

    // The case's input (or the music itself, as the reference) through a fresh
    // Sculptor; the output from the music's first sample on.
    const auto play = [&](const Setting& set, const Case& c, bool asCase, std::vector<float>& L, std::vector<float>& R)
    {
        auto s = makeSculptor(o.sampleRate);
        s->params.mode = set.mode;
        s->params.process = set.process;
        s->params.focus = set.focus;
        s->params.enhance = 4.0f;
        s->params.amount = 70.0f;
        s->params.lo = set.lo;
        s->params.hi = set.hi;
        const auto n = static_cast<int>(c.music.left.size());
        const int lead = asCase ? c.lead : 0;
        L.assign(static_cast<size_t>(lead + n), 0.0f);
        R.assign(static_cast<size_t>(lead + n), 0.0f);
        for (int i = 0; i < lead + n; ++i)
        {
            const int k = i - lead;
            float l = k >= 0 ? c.music.left[static_cast<size_t>(k)] : 0.0f;
            float r = k >= 0 ? c.music.right[static_cast<size_t>(k)] : 0.0f;
            if (asCase && c.fade > 0 && k >= 0)
            {
                const float g = std::min({ 1.0f, static_cast<float>(k) / c.fade, static_cast<float>(n - 1 - k) / c.fade });
                l *= g;
                r *= g;
            }
            if (asCase && c.noise)
            {
                l += noise[static_cast<size_t>(i)];
                r -= noise[static_cast<size_t>(i)];
            }
            L[static_cast<size_t>(i)] = l;
            R[static_cast<size_t>(i)] = r;
        }
        const int call = asCase ? c.call : 512;
        for (int i = 0; i < lead + n; i += call)
            s->process(L.data() + i, R.data() + i, std::min(call, lead + n - i));
        L.erase(L.begin(), L.begin() + lead);
        R.erase(R.begin(), R.begin() + lead);
    };
    const auto second = static_cast<int>(o.sampleRate);
    for (const Setting& set : settings)
        for (const Case& c : cases)
        {
            std::vector<float> refL, refR, L, R;
            play(set, c, false, refL, refR);
            play(set, c, true, L, R);
            const auto n = static_cast<int>(c.music.left.size());
            double moved = 0.0, largest = 0.0, margin = 300.0;
            for (int i = 0; i < n; ++i)
                moved = std::max(moved, static_cast<double>(std::abs(refL[static_cast<size_t>(i)] - c.music.left[static_cast<size_t>(i)])));
            ASSERT_GT(moved, 0.01) << set.name << ": the Sculptor must act on the fixture";
            for (int from = second; from + second <= n - second; from += second)
            {
                double d2 = 0.0, x2 = 0.0;
                for (int i = from; i < from + second; ++i)
                    for (const auto& [out, ref] : { std::pair { &L, &refL }, std::pair { &R, &refR } })
                    {
                        const double x = (*ref)[static_cast<size_t>(i)];
                        const double d = (*out)[static_cast<size_t>(i)] - x;
                        d2 += d * d;
                        x2 += x * x;
                        largest = std::max(largest, std::abs(d));
                    }
                if (x2 > 2.0 * second * 1e-6)
                    margin = std::min(margin, 10.0 * std::log10(x2 / std::max(d2, 1e-30)));
            }
            const double worst = 20.0 * std::log10(std::max(largest, 1e-12));
            EXPECT_LT(worst, -60.0) << set.name << ", " << c.name;
            EXPECT_GT(margin, 60.0) << set.name << ", " << c.name;
            std::printf("%-24s %-14s largest difference %6.1f dBFS, worst second %5.1f dB under\n", set.name, c.name,
                        worst, margin);
        }
}

// However the samples come (calls of any size, under or over the longest
// block prepared for) and whether one Sculptor does the work or a pair shares
// it (one follows and decides, its audio untouched, the other plays the bells
// from its fits), the output is the same bit for bit. The fixture cuts on a
// sparse mix's hits, so bells join the chain on each hit and leave it once
// they have rung out, within the blocks.
TEST(SculptorProcess, CallSizesAndTheSharedWorkPlayAlike)
{
    lt::test::SparseOptions o;
    o.seconds = 5.0;
    o.bpm = 122.0f;
    const lt::Capture music = lt::test::sparseMix(o);
    const auto n = static_cast<int>(music.left.size());
    const auto setUp = [&](Sculptor& s, Sculptor::Part part)
    {
        s.params.mode = 1;
        s.params.process = 2;
        s.params.amount = 70.0f;
        s.params.lo = 20.0f;
        s.params.hi = 150.0f;
        s.part = part;
    };
    struct Case
    {
        const char* name;
        int call;
        bool shared;
    };
    // Output, and how often the number of bells in the chain rose and fell between calls.
    const auto play = [&](const Case& c, std::vector<float>& L, std::vector<float>& R, int& rises, int& falls)
    {
        auto s = makeSculptor(o.sampleRate);
        auto d = makeSculptor(o.sampleRate);
        setUp(*s, c.shared ? Sculptor::Part::plays : Sculptor::Part::whole);
        setUp(*d, Sculptor::Part::decides);
        L = music.left;
        R = music.right;
        std::vector<Sculptor::Fit> fits(static_cast<size_t>(c.call / Sculptor::kStep + 1));
        bool untouched = true;
        int last = 0;
        rises = falls = 0;
        for (int i = 0; i < n; i += c.call)
        {
            const int len = std::min(c.call, n - i);
            if (c.shared)
            {
                std::vector<float> dl(L.begin() + i, L.begin() + i + len), dr(R.begin() + i, R.begin() + i + len);
                d->fitsOut = fits.data();
                d->fitsUsed = 0;
                d->process(dl.data(), dr.data(), len);
                untouched = untouched && std::equal(dl.begin(), dl.end(), L.begin() + i)
                            && std::equal(dr.begin(), dr.end(), R.begin() + i);
                s->fitsIn = fits.data();
                s->fitsUsed = 0;
            }
            s->process(L.data() + i, R.data() + i, len);
            if (c.shared)
            {
                ASSERT_EQ(s->fitsUsed, d->fitsUsed) << c.name << " at " << i;
            }
            const int active = s->activeCount[0] + s->activeCount[1];
            rises += active > last ? 1 : 0;
            falls += active < last ? 1 : 0;
            last = active;
        }
        EXPECT_TRUE(untouched) << c.name << ": the deciding half passes its audio unchanged";
    };

    std::vector<float> refL, refR;
    int rises = 0, falls = 0;
    play({ "whole, calls of 512", 512, false }, refL, refR, rises, falls);
    double moved = 0.0;
    for (int i = 0; i < n; ++i)
        moved = std::max(moved, static_cast<double>(std::abs(refL[static_cast<size_t>(i)] - music.left[static_cast<size_t>(i)])));
    ASSERT_GT(moved, 0.01) << "the Sculptor must act on the fixture";

    const Case cases[] = { { "whole, calls of 1", 1, false },      { "whole, calls of 3", 3, false },
                           { "whole, calls of 509", 509, false },  { "whole, calls of 1500", 1500, false },
                           { "shared, calls of 512", 512, true },  { "shared, calls of 7", 7, true },
                           { "shared, calls of 1300", 1300, true } };
    for (const Case& c : cases)
    {
        std::vector<float> L, R;
        play(c, L, R, rises, falls);
        EXPECT_TRUE(std::equal(refL.begin(), refL.end(), L.begin())) << c.name;
        EXPECT_TRUE(std::equal(refR.begin(), refR.end(), R.begin())) << c.name;
        if (c.call == 1)
        {
            EXPECT_GT(rises, 2) << "bells must join the chain in the fixture";
            EXPECT_GT(falls, 2) << "bells must leave the chain in the fixture";
        }
    }
}
