// The Eq: the shared matched designs against their analog prototypes, the
// section list and response, the minimum-phase path measured against the
// response, the linear-phase engine (latency, magnitude, mid/side cross
// terms, kernel exchange) and the processor's phase switch.

#include "engine/dsp/Eq.h"
#include "support/AllocCounter.h"
#include "support/ProcessorHarness.h"

#include "analysis/Standards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>

using lt::EqP;
using lt::dsp::BQ;
using lt::dsp::Eq;
using lt::dsp::LinearPhaseEq;
using cd = std::complex<double>;

namespace
{
constexpr double kPi = 3.14159265358979323846;

double db(double magSq) { return 10.0 * std::log10(magSq); }

//==============================================================================
// The designs whose pole placement is checked.
enum class Proto
{
    lowPass,
    highPass,
    bandPass,
    bell,
    lowShelf,
    highShelf
};

// Poles of 1 + a1 z^-1 + a2 z^-2.
std::pair<cd, cd> poles(const BQ& c)
{
    const cd d = std::sqrt(cd(c.a1 * c.a1 - 4.0 * c.a2, 0.0));
    return { (-c.a1 + d) / 2.0, (-c.a1 - d) / 2.0 };
}

//==============================================================================
// Steady-state measurement: 31 tones at the band centres, a few seconds to
// settle, then a Blackman-Harris weighted DFT of input and output per tone.
using Processor = std::function<void(float*, float*, int)>;

struct Measured
{
    std::vector<double> gainDb;  // output of the driven path over input, per band
    std::vector<double> crossDb; // the other path (side for a mid drive), per band, relative to input
};

Measured measureTones(const Processor& proc, bool side, double rate = 48000.0, double settleSec = 2.0)
{
    const int settle = static_cast<int>(settleSec * rate);
    const int window = static_cast<int>(rate);
    const int total = settle + window;
    std::vector<float> l(static_cast<size_t>(total)), r(static_cast<size_t>(total)), x(static_cast<size_t>(total));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    std::vector<double> ph(lt::kNumBands);
    for (auto& p : ph)
        p = phase(rng);
    for (int n = 0; n < total; ++n)
    {
        double v = 0.0;
        for (int k = 0; k < lt::kNumBands; ++k)
            v += 0.02 * std::sin(2.0 * kPi * lt::kBandHz[k] * n / rate + ph[static_cast<size_t>(k)]);
        x[static_cast<size_t>(n)] = static_cast<float>(v);
        l[static_cast<size_t>(n)] = static_cast<float>(v);
        r[static_cast<size_t>(n)] = static_cast<float>(side ? -v : v);
    }
    for (int start = 0; start < total; start += 512)
        proc(l.data() + start, r.data() + start, std::min(512, total - start));

    std::vector<double> bh(static_cast<size_t>(window));
    for (int i = 0; i < window; ++i)
    {
        const double t = 2.0 * kPi * i / (window - 1);
        bh[static_cast<size_t>(i)] = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    }
    Measured m;
    for (int k = 0; k < lt::kNumBands; ++k)
    {
        const double w = 2.0 * kPi * lt::kBandHz[k] / rate;
        const cd rot = std::polar(1.0, -w);
        cd e = std::polar(1.0, -w * settle);
        cd xin, driven, other;
        for (int i = 0; i < window; ++i, e *= rot)
        {
            const size_t n = static_cast<size_t>(settle + i);
            const double mid = 0.5 * (static_cast<double>(l[n]) + r[n]);
            const double sd = 0.5 * (static_cast<double>(l[n]) - r[n]);
            const cd we = e * bh[static_cast<size_t>(i)];
            xin += we * static_cast<double>(x[n]);
            driven += we * (side ? sd : mid);
            other += we * (side ? mid : sd);
        }
        m.gainDb.push_back(db(std::norm(driven) / std::norm(xin)));
        m.crossDb.push_back(db(std::max(std::norm(other), 1e-300) / std::norm(xin)));
    }
    return m;
}

// Random settings over the parameters' ranges; slopes cycle through all four.
EqP randomEq(unsigned seed, int k)
{
    std::mt19937 rng(seed);
    auto uni = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    auto logUni = [&](double lo, double hi) { return static_cast<float>(std::exp(uni(std::log(lo), std::log(hi)))); };
    auto ms = [&] { return static_cast<int>(std::uniform_int_distribution<int>(0, 2)(rng)); };
    EqP e;
    e.hp_on = k % 3 != 2;
    e.hp_f = logUni(10, 400);
    e.hp_sl = k % 4;
    e.ls_g = uni(-12, 12);
    e.ls_f = logUni(20, 600);
    e.ls_q = logUni(0.3, 1.5);
    e.ls_ms = ms();
    for (int i = 0; i < 3; ++i)
    {
        e.bg[i] = uni(-12, 12);
        e.bf[i] = logUni(20, 20000);
        e.bq[i] = logUni(0.2, 8);
        e.bm[i] = ms();
    }
    e.hs_g = uni(-12, 12);
    e.hs_f = logUni(1000, 20000);
    e.hs_q = logUni(0.3, 1.5);
    e.hs_ms = ms();
    e.lp_on = k % 3 != 1;
    e.lp_f = logUni(2000, 22000);
    e.lp_sl = (k + 1) % 4;
    return e;
}

Processor natural(Eq& eq) { return [&eq](float* l, float* r, int n) { eq.process(l, r, n); }; }

std::unique_ptr<Eq> preparedEq(const EqP& p, bool linear, double rate = 48000.0)
{
    auto eq = std::make_unique<Eq>();
    eq->params = p;
    eq->prepare(rate, 512);
    if (linear)
    {
        eq->linear = true;
        EXPECT_TRUE(eq->buildActiveKernel(p));
    }
    return eq;
}

} // namespace

//==============================================================================
// The shared matched designs place their poles by impulse invariance from the
// prototype's natural frequency and damping, at most at 0.97 pi (the
// magnitude matches are covered with the designs' own tests).
TEST(Designs, PolesSitWhereImpulseInvariancePutsThem)
{
    struct Case
    {
        Proto proto;
        double f, q, gainDb;
    };
    const Case cases[] = {
        { Proto::bell, 1000, 1.0, 6 },       { Proto::bell, 60, 0.3, 12 },       { Proto::bell, 15000, 4.0, 9 },
        { Proto::bell, 23000, 0.7, 3 },      { Proto::lowShelf, 90, 0.6, 9 },    { Proto::lowShelf, 500, 1.5, 4 },
        { Proto::highShelf, 8000, 0.6, -9 }, { Proto::highShelf, 2000, 1.2, -4 }, { Proto::lowPass, 5000, 0.54, 0 },
        { Proto::lowPass, 30000, 0.71, 0 },  { Proto::highPass, 30, 0.51, 0 },   { Proto::highPass, 300, 2.56, 0 },
        { Proto::bandPass, 700, 8, 0 },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "proto " << static_cast<int>(c.proto) << " f " << c.f << " q " << c.q);
        BQ s;
        double wpRel = 1.0, z = 1.0 / (2.0 * c.q);
        const double A = std::pow(10.0, c.gainDb / 40.0);
        switch (c.proto)
        {
        case Proto::bell:
            s = lt::dsp::designBell(c.f, c.q, c.gainDb, rate);
            z = 1.0 / (2.0 * A * c.q);
            break;
        case Proto::lowShelf:
            s = lt::dsp::designLowShelf(c.f, c.q, c.gainDb, rate);
            wpRel = 1.0 / std::sqrt(A);
            break;
        case Proto::highShelf:
            s = lt::dsp::designHighShelf(c.f, c.q, c.gainDb, rate);
            wpRel = std::sqrt(A);
            break;
        case Proto::lowPass: s = lt::dsp::designLowPass(c.f, c.q, rate); break;
        case Proto::highPass: s = lt::dsp::designHighPass(c.f, c.q, rate); break;
        case Proto::bandPass: s = lt::dsp::designBandPass(c.f, c.q, rate); break;
        }
        const double w0 = std::min(2.0 * kPi * c.f / rate, 0.98 * kPi);
        const double wp = std::min(w0 * wpRel, 0.97 * kPi);
        const auto [p1, p2] = poles(s);
        const cd sp = wp * cd(-z, std::sqrt(std::max(1.0 - z * z, 0.0)));
        EXPECT_NEAR(std::abs(p1), std::exp(sp.real()), 1e-9);
        EXPECT_NEAR(std::abs(std::arg(p1)), std::abs(sp.imag()), 1e-7);
        EXPECT_LE(std::abs(std::arg(p1)), 0.97 * kPi + 1e-9);
        EXPECT_LT(std::max(std::abs(p1), std::abs(p2)), 1.0);
    }
}

//==============================================================================
// Butterworth cuts: -3 dB at the corner, the analog slope one octave beyond
// it, and the section list in Q order.
TEST(EqSections, CutSlopesCornersAndOrder)
{
    struct Case
    {
        bool high;
        double f;
    };
    const Case cases[] = { { true, 20 }, { true, 120 }, { true, 400 }, { false, 2000 }, { false, 6000 }, { false, 12000 } };
    const double qs[4][4] = { { 0 }, { 0.70710678 }, { 0.5411961, 1.30656296 }, { 0.50979558, 0.60134489, 0.89997622, 2.56291545 } };
    const int order[4] = { 1, 2, 4, 8 };
    for (const auto& c : cases)
        for (int sl = 0; sl < 4; ++sl)
        {
            SCOPED_TRACE(testing::Message() << (c.high ? "high cut " : "low cut ") << c.f << " Hz, slope " << sl);
            EqP e;
            (c.high ? e.hp_on : e.lp_on) = true;
            (c.high ? e.hp_f : e.lp_f) = static_cast<float>(c.f);
            (c.high ? e.hp_sl : e.lp_sl) = sl;
            // The second-order sections are matched at the corner; the first-order
            // one only at DC and Nyquist, so it drifts from -3 dB as the corner
            // rises (-3.18 dB at 6 kHz, -3.56 dB at 12 kHz).
            const double corner = Eq::responseDb(e, c.f, 48000.0, 0);
            if (sl > 0)
                EXPECT_NEAR(corner, -3.0103, 1e-6);
            else
                EXPECT_NEAR(corner, -3.0103, c.f <= 2000 ? 0.03 : 0.6);
            // Well below Nyquist the slope is the analog Butterworth one.
            const double beyond = c.high ? c.f / 2.0 : c.f * 2.0;
            if (beyond <= 4000.0)
            {
                EXPECT_NEAR(Eq::responseDb(e, beyond, 48000.0, 0), -db(1.0 + std::pow(4.0, order[sl])), 0.1);
            }
            std::vector<BQ> list;
            Eq::sections(e, 48000.0, 1, list);
            ASSERT_EQ(static_cast<int>(list.size()), sl == 0 ? 1 : order[sl] / 2);
            for (int k = 0; sl > 0 && k < order[sl] / 2; ++k)
            {
                const BQ want = c.high ? lt::dsp::designHighPass(c.f, qs[sl][k], 48000.0)
                                       : lt::dsp::designLowPass(c.f, qs[sl][k], 48000.0);
                EXPECT_EQ(list[static_cast<size_t>(k)].b0, want.b0);
                EXPECT_EQ(list[static_cast<size_t>(k)].a1, want.a1);
                EXPECT_EQ(list[static_cast<size_t>(k)].a2, want.a2);
            }
        }
    EqP e;
    e.hp_on = true;
    e.hp_sl = 4;
    std::vector<BQ> list;
    Eq::sections(e, 48000.0, 0, list);
    EXPECT_TRUE(list.empty()) << "a slope index above 3 makes no section";
}

// Which bands a channel's list and the response hold.
TEST(EqSections, ChannelsAndThresholds)
{
    EqP e;
    e.bg[0] = 6.0f;
    e.bm[0] = 1; // mid
    e.bg[1] = -4.0f;
    e.bm[1] = 2; // side
    e.ls_g = 0.0005f; // below the list's threshold, but not zero for the response
    e.hs_g = 3.0f;
    std::vector<BQ> l0, l1;
    Eq::sections(e, 48000.0, 0, l0);
    Eq::sections(e, 48000.0, 1, l1);
    EXPECT_EQ(l0.size(), 2u); // mid bell, high shelf
    EXPECT_EQ(l1.size(), 2u); // side bell, high shelf
    EqP noSide = e;
    noSide.bg[1] = 0.0f;
    EXPECT_EQ(Eq::responseDb(e, 1200.0, 48000.0, 0), Eq::responseDb(noSide, 1200.0, 48000.0, 0))
        << "the response ignores side bands";
    EXPECT_NEAR(Eq::responseDb(e, 1200.0, 48000.0, 1) - Eq::responseDb(noSide, 1200.0, 48000.0, 1), -4.0, 1e-9)
        << "channel 1 holds them";
    EqP noLow = e;
    noLow.ls_g = 0.0f;
    EXPECT_NEAR(Eq::responseDb(e, 20.0, 48000.0, 0) - Eq::responseDb(noLow, 20.0, 48000.0, 0), 0.0005, 5e-5)
        << "the response keeps a gain the list drops";
    EXPECT_DOUBLE_EQ(Eq::responseDb(e, 30000.0, 48000.0, 0), Eq::responseDb(e, 23952.0, 48000.0, 0));
    EXPECT_EQ(Eq::responseDb(EqP {}, 1000.0, 48000.0, 0), 0.0);
    // A bell is exact at its corner, and a cut mirrors the boost everywhere.
    EqP up, down;
    up.bg[1] = 3.0f;
    up.bf[1] = 1000.0f;
    up.bq[1] = 1.0f;
    down = up;
    down.bg[1] = -3.0f;
    EXPECT_NEAR(Eq::responseDb(up, 1000.0, 48000.0, 0), 3.0, 1e-9);
    for (float hz : lt::kBandHz)
        EXPECT_NEAR(Eq::responseDb(up, hz, 48000.0, 0), -Eq::responseDb(down, hz, 48000.0, 0), 1e-12);
    std::vector<BQ> none;
    Eq::sections(EqP {}, 48000.0, 0, none);
    EXPECT_TRUE(none.empty());
}

//==============================================================================
// Neutral settings pass the signal bit for bit in natural phase, also after
// a band has been used and returned to 0 dB.
TEST(EqNatural, NeutralIsBitExact)
{
    const auto in = lt::test::noise(48000, 0.9f, 3);
    EqP moved; // every gain at 0 with moved frequencies, mid/side channels and slopes
    moved.ls_f = 300.0f;
    moved.ls_ms = 2;
    moved.bf[0] = 40.0f;
    moved.bm[1] = 1;
    moved.bq[2] = 8.0f;
    moved.hs_ms = 2;
    moved.hp_sl = 3;
    moved.lp_sl = 0;
    for (const EqP& p : { EqP {}, moved })
    {
        auto eq = preparedEq(p, false);
        auto out = in;
        eq->process(out.l.data(), out.r.data(), 48000);
        EXPECT_EQ(out.l, in.l);
        EXPECT_EQ(out.r, in.r);
    }
    // A bell and a cut used, then returned to neutral: once the glide has
    // decayed the bands switch themselves off and the signal is untouched.
    EqP used;
    used.bg[1] = 6.0f;
    used.bm[1] = 2;
    used.hp_on = true;
    auto eq = preparedEq(used, false);
    auto warm = in;
    eq->process(warm.l.data(), warm.r.data(), 4800);
    eq->params = EqP {};
    for (int i = 0; i < 20; ++i) // 1 s
        eq->process(warm.l.data(), warm.r.data(), 2400);
    auto out = in;
    eq->process(out.l.data(), out.r.data(), 48000);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

// The measured steady-state response of the natural-phase Eq at the 31 band
// centres equals responseDb within 0.01 dB, for mid and side.
TEST(EqNatural, MeasuredResponseEqualsResponseDb)
{
    for (int k = 0; k < 6; ++k)
    {
        const EqP p = randomEq(100u + static_cast<unsigned>(k), k);
        for (bool side : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "setting " << k << (side ? " side" : " mid"));
            auto eq = preparedEq(p, false);
            const auto m = measureTones(natural(*eq), side);
            for (int b = 0; b < lt::kNumBands; ++b)
            {
                const double want = Eq::responseDb(p, lt::kBandHz[b], 48000.0, side ? 1 : 0);
                if (want > -50.0)
                    EXPECT_NEAR(m.gainDb[static_cast<size_t>(b)], want, 0.01) << lt::kBandHz[b] << " Hz";
                else
                    EXPECT_LT(m.gainDb[static_cast<size_t>(b)], -45.0) << lt::kBandHz[b] << " Hz";
                EXPECT_LT(m.crossDb[static_cast<size_t>(b)], -100.0) << "mid and side stay apart";
            }
        }
    }
}

// A mid band leaves a side-only signal untouched and a side band a mid-only
// signal, bit for bit; cuts then filter mid and side alike.
TEST(EqNatural, MidSideBandsLeaveTheOtherChannel)
{
    struct Case
    {
        const char* name;
        int ms;       // channel of the bell and the low shelf
        bool sideIn;  // the signal is side only (else mid only)
    };
    const Case cases[] = { { "mid bands, side signal", 1, true }, { "side bands, mid signal", 2, false } };
    const auto noise = lt::test::noise(24000, 0.5f, 11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EqP p;
        p.bg[0] = 9.0f;
        p.bm[0] = c.ms;
        p.ls_g = -6.0f;
        p.ls_ms = c.ms;
        auto eq = preparedEq(p, false);
        auto in = noise;
        for (size_t i = 0; i < in.l.size(); ++i)
            in.r[i] = c.sideIn ? -in.l[i] : in.l[i];
        auto out = in;
        eq->process(out.l.data(), out.r.data(), static_cast<int>(in.l.size()));
        EXPECT_EQ(out.l, in.l);
        EXPECT_EQ(out.r, in.r);
    }
}

// Gains glide over about 30 ms; a cut switched on fades in over about 20 ms
// at its own frequency; after a reset the settings apply at once.
TEST(EqNatural, GlidesAndSwitchOns)
{
    const double rate = 48000.0;
    // Level of a tone in each 32-sample control block, as dB of gain.
    auto track = [&](Eq& eq, int blocks, double hz = 1000.0)
    {
        std::vector<double> out;
        std::vector<float> l(32), r(32);
        long n = 0;
        for (int b = 0; b < blocks; ++b)
        {
            double inSq = 0.0, outSq = 0.0;
            for (int i = 0; i < 32; ++i, ++n)
                l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * kPi * hz * n / rate));
            for (float v : l)
                inSq += v * v;
            eq.process(l.data(), r.data(), 32);
            for (float v : l)
                outSq += v * v;
            out.push_back(db(outSq / inSq));
        }
        return out;
    };
    // Bell at 1 kHz, 0 -> +6 dB: 63 % of the change after about 30 ms.
    EqP p;
    p.bf[1] = 1000.0f;
    p.bq[1] = 0.5f; // broad, so the tone follows the gain closely
    auto eq = preparedEq(p, false);
    track(*eq, 10);
    eq->params.bg[1] = 6.0f;
    auto g = track(*eq, 60);
    int reach = 0;
    while (reach < 60 && g[static_cast<size_t>(reach)] < 6.0 * (1.0 - std::exp(-1.0)))
        ++reach;
    EXPECT_NEAR(reach * 32 / rate, 0.03, 0.004);
    EXPECT_GT(g[0], 0.0) << "the band is active from the first block";

    // A 48 dB/oct low cut at 1 kHz switched on fades in over about 20 ms:
    // at 8 kHz the cut passes nothing, so the tone's level is 1 - amount.
    EqP cutOff;
    cutOff.lp_f = 1000.0f;
    cutOff.lp_sl = 3;
    auto eq2 = preparedEq(cutOff, false);
    track(*eq2, 10, 8000.0);
    eq2->params.lp_on = true;
    auto c = track(*eq2, 60, 8000.0);
    reach = 0;
    while (reach < 60 && c[static_cast<size_t>(reach)] > 20.0 * std::log10(std::exp(-1.0)))
        ++reach;
    EXPECT_NEAR(reach * 32 / rate, 0.02, 0.004);
    EXPECT_NEAR(c[59], 20.0 * std::log10(std::exp(-2.0)), 0.05) << "two time constants after 40 ms";

    // After a reset the first block is already at the setting.
    eq2->reset();
    eq2->params.lp_on = false;
    eq2->params.bg[1] = 6.0f;
    eq2->params.bf[1] = 1000.0f;
    eq2->params.bq[1] = 0.5f;
    auto s = track(*eq2, 20);
    EXPECT_NEAR(s[19], Eq::responseDb(eq2->params, 1000.0, rate, 0), 0.05);
    EXPECT_NEAR(eq2->meter.load(), 6.0f, 1e-4f);
}

//==============================================================================
// A neutral linear-phase Eq delays an impulse by exactly fftSize / 2 + block
// and leaves nothing else above 1e-6, at every rate.
TEST(EqLinear, NeutralImpulseComesOutAtTheLatency)
{
    struct Case
    {
        double rate;
        int fftSize, latency;
    };
    const Case cases[] = { { 44100, 8192, 4608 },   { 48000, 8192, 4608 },    { 88200, 16384, 9216 },
                           { 96000, 16384, 9216 },  { 176400, 32768, 18432 }, { 192000, 32768, 18432 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        auto eq = preparedEq(EqP {}, true, c.rate);
        EXPECT_EQ(eq->linearPhase.fftSize.load(), c.fftSize);
        EXPECT_EQ(eq->latency(), c.latency);
        const int at = 777; // not on a block boundary
        const int total = at + c.latency + 2 * c.fftSize;
        std::vector<float> l(static_cast<size_t>(total), 0.0f), r(static_cast<size_t>(total), 0.0f);
        l[at] = 1.0f;
        r[at] = -0.5f;
        for (int start = 0; start < total; start += 300) // chunks that straddle blocks
            eq->process(l.data() + start, r.data() + start, std::min(300, total - start));
        const size_t peak = static_cast<size_t>(at + c.latency);
        EXPECT_NEAR(l[peak], 1.0f, 1e-6f);
        EXPECT_NEAR(r[peak], -0.5f, 1e-6f);
        float restL = 0.0f, restR = 0.0f;
        for (size_t i = 0; i < l.size(); ++i)
            if (i != peak)
            {
                restL = std::max(restL, std::abs(l[i]));
                restR = std::max(restR, std::abs(r[i]));
            }
        EXPECT_LT(restL, 1e-6f);
        EXPECT_LT(restR, 1e-6f);
    }
}

// The linear-phase magnitude follows the natural-phase one to within the
// kernel's resolution: 8192 taps at 48 kHz under a Kaiser window smooth the
// response over about +-2 bins of 5.86 Hz. Where the natural response varies
// by at most 0.5 dB within +-18 Hz of a band centre the two agree within
// 0.01 dB (measured worst 0.0064 dB); narrower features (steep cuts and
// narrow bells in the lowest octaves) come out smoothed, by less than a
// quarter of their local variation (measured worst 0.20 of it). Mid and side
// drive their own kernels and never leak into each other.
TEST(EqLinear, MagnitudeMatchesNaturalPhase)
{
    double worstSmooth = 0.0, worstRatio = 0.0;
    for (int k = 0; k < 6; ++k)
    {
        const EqP p = randomEq(100u + static_cast<unsigned>(k), k);
        for (bool side : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "setting " << k << (side ? " side" : " mid"));
            const int ch = side ? 1 : 0;
            auto lin = preparedEq(p, true);
            const auto m = measureTones(natural(*lin), side, 48000.0, 0.3);
            for (int b = 0; b < lt::kNumBands; ++b)
            {
                const double want = Eq::responseDb(p, lt::kBandHz[b], 48000.0, ch);
                if (want < -30.0)
                    continue;
                double lo = want, hi = want;
                for (double f = lt::kBandHz[b] - 18.0; f <= lt::kBandHz[b] + 18.0; f += 0.5)
                {
                    const double v = Eq::responseDb(p, std::max(f, 1.0), 48000.0, ch);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                const double dev = std::abs(m.gainDb[static_cast<size_t>(b)] - want);
                if (hi - lo <= 0.5)
                {
                    EXPECT_LT(dev, 0.01) << lt::kBandHz[b] << " Hz";
                    worstSmooth = std::max(worstSmooth, dev);
                }
                else
                {
                    EXPECT_LT(dev, 0.25 * (hi - lo)) << lt::kBandHz[b] << " Hz";
                    worstRatio = std::max(worstRatio, dev / (hi - lo));
                }
                EXPECT_LT(m.crossDb[static_cast<size_t>(b)], -90.0) << lt::kBandHz[b] << " Hz";
            }
        }
    }
    std::printf("linear vs natural: %.4f dB where smooth, %.3f of the local variation elsewhere\n", worstSmooth,
                worstRatio);
}

// The engine's impulse response is the windowed kernel, computed here
// independently (direct inverse transform, Kaiser window from the library's
// Bessel function): for mid/side settings the mid impulse gives channel 0's
// kernel, the side impulse channel 1's, and nothing crosses between them.
TEST(EqLinear, ImpulseResponseIsTheWindowedKernel)
{
    EqP p = randomEq(300, 1);
    p.bg[0] = 7.0f;
    p.bm[0] = 1;
    p.bg[1] = -5.0f;
    p.bm[1] = 2;
    const double rate = 48000.0;
    const int N = 8192, B = 512, half = N / 2;
    std::vector<double> cosTable(static_cast<size_t>(N));
    for (int m = 0; m < N; ++m)
        cosTable[static_cast<size_t>(m)] = std::cos(2.0 * kPi * m / N);
    auto kernel = [&](int channel)
    {
        std::vector<BQ> list;
        Eq::sections(p, rate, channel, list);
        std::vector<double> mag(static_cast<size_t>(half + 1));
        for (int j = 0; j <= half; ++j)
        {
            const double w = 2.0 * kPi * std::min(rate * j / N, 0.4999 * rate) / rate;
            double prod = 1.0;
            for (const auto& s : list)
                prod *= lt::dsp::magSquared(s, w);
            mag[static_cast<size_t>(j)] = std::sqrt(std::max(prod, 1e-20));
        }
        std::vector<double> k(static_cast<size_t>(N));
        for (int n = 0; n < N; ++n)
        {
            const int d = n - half;
            double v = mag[0] + mag[static_cast<size_t>(half)] * ((d & 1) ? -1.0 : 1.0);
            for (int j = 1; j < half; ++j)
                v += 2.0 * mag[static_cast<size_t>(j)] * cosTable[static_cast<size_t>(((j * d) % N + N) % N)];
            const double t = static_cast<double>(d) / half;
            const double win = std::cyl_bessel_i(0.0, 6.0 * std::sqrt(std::max(1.0 - t * t, 0.0))) / std::cyl_bessel_i(0.0, 6.0);
            k[static_cast<size_t>(n)] = v / N * win;
        }
        return k;
    };
    auto eq = preparedEq(p, true, rate);
    EXPECT_TRUE(eq->linearPhase.set[eq->linearPhase.active.load()].hasCross);
    for (int channel : { 0, 1 })
    {
        SCOPED_TRACE(channel == 0 ? "mid impulse" : "side impulse");
        const auto want = kernel(channel);
        eq->reset();
        const int at = 100, total = at + B + N + B;
        std::vector<float> l(static_cast<size_t>(total), 0.0f), r(static_cast<size_t>(total), 0.0f);
        l[at] = 1.0f;
        r[at] = channel == 0 ? 1.0f : -1.0f;
        eq->process(l.data(), r.data(), total);
        double worst = 0.0, leak = 0.0, peak = 0.0;
        for (int n = 0; n < N; ++n)
        {
            const size_t i = static_cast<size_t>(at + B + n);
            const double driven = channel == 0 ? 0.5 * (l[i] + r[i]) : 0.5 * (l[i] - r[i]);
            const double other = channel == 0 ? 0.5 * (l[i] - r[i]) : 0.5 * (l[i] + r[i]);
            worst = std::max(worst, std::abs(driven - want[static_cast<size_t>(n)]));
            leak = std::max(leak, std::abs(other));
            peak = std::max(peak, std::abs(want[static_cast<size_t>(n)]));
        }
        EXPECT_LT(worst, 2e-6 * peak);
        EXPECT_LT(leak, 2e-6 * peak);
    }
}

// Cross kernels exist exactly while a shelf or bell works on mid or side only.
TEST(EqLinear, CrossKernelsFollowTheSettings)
{
    LinearPhaseEq e;
    e.prepare(48000.0);
    EXPECT_FALSE(e.set[0].hasCross) << "neutral kernel";
    struct Case
    {
        const char* name;
        float gain;
        int ms;
        bool cross;
    };
    const Case cases[] = { { "mid bell +6", 6.0f, 1, true },
                           { "side bell -3", -3.0f, 2, true },
                           { "stereo bell +6", 6.0f, 0, false },
                           { "mid bell at 0 dB", 0.0f, 1, false },
                           { "mid bell within 0.001 dB", 0.0009f, 1, false } };
    for (const auto& c : cases)
    {
        EqP p;
        p.bg[2] = c.gain;
        p.bm[2] = c.ms;
        LinearPhaseEq::Set s;
        s.direct.resize(e.set[0].direct.size());
        s.cross.resize(e.set[0].cross.size());
        e.build(p, s);
        EXPECT_EQ(s.hasCross, c.cross) << c.name;
    }
}

// A new kernel takes over at the next block boundary with a one-block linear
// crossfade: before it the output is the old kernel's, during it
// old + (new - old) (j + 1) / B, after it the new kernel's. A build while an
// exchange is pending is refused.
TEST(EqLinear, KernelExchangeCrossfadesOverOneBlock)
{
    EqP a, b;
    a.bg[1] = 9.0f;
    a.bf[1] = 900.0f;
    b.bg[1] = -9.0f;
    b.bf[1] = 900.0f;
    b.hp_on = true;
    b.hp_f = 200.0f;
    LinearPhaseEq oldOnly, newOnly, sw;
    for (auto* e : { &oldOnly, &newOnly, &sw })
        e->prepare(48000.0);
    ASSERT_TRUE(oldOnly.buildActive(a));
    ASSERT_TRUE(newOnly.buildActive(b));
    ASSERT_TRUE(sw.buildActive(a));
    // The exchange is asked for once the kernels' centres (4608 samples in)
    // carry the signal.
    const int B = sw.block, total = 24 * B, at = 16;
    const auto in = lt::test::noise(total, 0.5f, 21);
    auto run = [&](LinearPhaseEq& e, int from, int to, lt::test::Stereo& io)
    {
        for (int s = from; s < to; s += 128)
            e.process(io.l.data() + s, io.r.data() + s, std::min(128, to - s));
    };
    auto o = in, nw = in, x = in;
    run(oldOnly, 0, total, o);
    run(newOnly, 0, total, nw);
    run(sw, 0, at * B, x);
    ASSERT_TRUE(sw.buildSpare(b));
    EXPECT_FALSE(sw.buildSpare(a)) << "an exchange is still pending";
    run(sw, at * B, total, x);
    EXPECT_EQ(sw.pending.load(), 0);
    EXPECT_EQ(sw.active.load(), 1);
    double differ = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const size_t k = static_cast<size_t>(i);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float vo = ch == 0 ? o.l[k] : o.r[k];
            const float vn = ch == 0 ? nw.l[k] : nw.r[k];
            float want = vo;
            if (i >= (at + 2) * B)
                want = vn;
            else if (i >= (at + 1) * B)
                want = vo + (vn - vo) * (static_cast<float>(i - (at + 1) * B + 1) * (1.0f / static_cast<float>(B)));
            ASSERT_NEAR(ch == 0 ? x.l[k] : x.r[k], want, 1e-6f) << "sample " << i << " channel " << ch;
            if (i >= (at + 1) * B && i < (at + 2) * B)
                differ = std::max(differ, static_cast<double>(std::abs(vn - vo)));
        }
    }
    ASSERT_GT(differ, 0.1) << "the two kernels' outputs differ where the crossfade is checked";
    EXPECT_TRUE(sw.buildSpare(a)) << "the next build is accepted once the exchange is done";
}

//==============================================================================
// The processor's phase switch with the Eq on: the timer builds the kernel
// and asks for linear phase, the chain fades out, holds silence for the new
// latency, and comes back with the linear-phase Eq; the latency reported to
// the host grows by the Eq's; a later kernel change crossfades without a
// click. The audio thread allocates nothing throughout.
TEST(EqProcessor, NaturalToLinearSwitchAndKernelChange)
{
    ASSERT_EQ(lt::test::countersMissed(), "");
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "li_on", 0.0f);
    lt::test::setParam(*p, "eq_on", 1.0f);
    lt::test::setParam(*p, "eq_b1_g", 6.0f);
    lt::test::setParam(*p, "eq_b1_f", 200.0f);
    lt::test::setParam(*p, "eq_b1_q", 1.0f);
    p->prepareToPlay(48000.0, 512);
    const int before = p->engine.reportedLatency.load();
    const double hz = 200.0;
    long t = 0;
    std::size_t allocations = 0, locks = 0;
    auto play = [&](int samples)
    {
        lt::test::Stereo s;
        for (int i = 0; i < samples; ++i, ++t)
        {
            const float v = 0.5f * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(t) / 48000.0));
            s.l.push_back(v);
            s.r.push_back(v);
        }
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < samples; start += 512)
        {
            const int n = std::min(512, samples - start);
            buffer.setSize(2, n, false, false, true);
            buffer.copyFrom(0, 0, s.l.data() + start, n);
            buffer.copyFrom(1, 0, s.r.data() + start, n);
            lt::test::AllocationScope scope;
            p->processBlock(buffer, midi);
            allocations += scope.count();
            locks += scope.locks();
            std::copy_n(buffer.getReadPointer(0), n, s.l.data() + start);
        }
        return s.l;
    };
    play(24000);
    EXPECT_FALSE(p->engine.eq.linear);

    lt::test::setParam(*p, "eq_phase", 1.0f);
    p->timerCallback();
    p->timerCallback();
    ASSERT_EQ(p->engine.phaseMode.load(), 1);
    const long switchedFrom = t;
    const auto out = play(48000);
    EXPECT_TRUE(p->engine.eq.linear);
    const int eqLat = p->engine.eq.linearLatency();
    EXPECT_EQ(eqLat, 4608);
    EXPECT_EQ(p->engine.reportedLatency.load(), before + eqLat);
    p->timerCallback();
    EXPECT_EQ(p->getLatencySamples(), before + eqLat);
    // Silence: the hold plus the emptied delay lines.
    int run = 0, longest = 0;
    for (float v : out)
    {
        run = v == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, eqLat + 128);
    // Settled: the bell's +6 dB at its centre with a pure delay of the latency.
    const int lat = p->engine.reportedLatency.load();
    double worst = 0.0;
    for (size_t i = out.size() - 4800; i < out.size(); ++i)
    {
        const double x = 0.5 * std::sin(2.0 * kPi * hz * static_cast<double>(switchedFrom + static_cast<long>(i) - lat) / 48000.0);
        worst = std::max(worst, std::abs(out[i] - std::pow(10.0, 6.0 / 20.0) * x));
    }
    EXPECT_LT(worst, 0.005);

    // A kernel change while linear: +6 dB -> -6 dB, handed over by the timer.
    auto maxStep = [](const std::vector<float>& v, size_t from, size_t to)
    {
        double m = 0.0;
        for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
            m = std::max(m, static_cast<double>(std::abs(v[i] - v[i - 1])));
        return m;
    };
    const double steady = maxStep(out, out.size() - 4800, out.size());
    lt::test::setParam(*p, "eq_b1_g", -6.0f);
    p->timerCallback();
    EXPECT_EQ(p->engine.eq.linearPhase.pending.load(), 1);
    const auto change = play(4096);
    EXPECT_EQ(p->engine.eq.linearPhase.pending.load(), 0);
    const double step = maxStep(change, 0, change.size());
    std::printf("kernel change: largest step %.5f, steady %.5f\n", step, steady);
    EXPECT_LT(step, 1.1 * steady);
    float tail = 0.0f;
    for (size_t i = change.size() - 960; i < change.size(); ++i)
        tail = std::max(tail, std::abs(change[i]));
    EXPECT_NEAR(tail, 0.5 * std::pow(10.0, -6.0 / 20.0), 0.003) << "the new kernel's -6 dB";
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
}

// A kernel left pending while the Eq runs in natural phase (built just before
// a switch back to natural) is taken by the audio thread, so a later switch
// to linear phase with changed settings still happens.
TEST(EqProcessor, LeftoverKernelDoesNotBlockTheSwitch)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "eq_on", 1.0f);
    p->prepareToPlay(48000.0, 512);
    EqP stale;
    stale.bg[0] = 3.0f;
    ASSERT_TRUE(p->engine.eq.buildSpareKernel(stale));
    lt::test::setParam(*p, "eq_b2_g", -4.0f);
    lt::test::setParam(*p, "eq_phase", 1.0f);
    const auto in = lt::test::noise(512, 0.1f, 5);
    for (int tick = 0; tick < 20 && !p->engine.eq.linear; ++tick)
    {
        p->timerCallback();
        lt::test::runBlocks(*p, in, 512);
    }
    EXPECT_TRUE(p->engine.eq.linear);
    EXPECT_EQ(p->engine.lpEqParams.bg[1], -4.0f) << "the kernel in use is the current setting's";
}

// Prepared with linear phase selected: the kernel for the current settings
// is built straight into the active set, no exchange is pending, and the
// latency is reported at once, at every rate.
TEST(EqProcessor, PrepareBuildsTheLinearKernel)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        auto p = lt::test::makeProcessor();
        lt::test::setParam(*p, "li_on", 0.0f);
        lt::test::setParam(*p, "eq_on", 1.0f);
        lt::test::setParam(*p, "eq_phase", 1.0f);
        lt::test::setParam(*p, "eq_b2_g", 6.0f);
        lt::test::setParam(*p, "eq_b2_f", 1000.0f);
        p->prepareToPlay(rate, 512);
        EXPECT_TRUE(p->engine.eq.linear);
        EXPECT_EQ(p->engine.eq.linearPhase.pending.load(), 0);
        EXPECT_EQ(p->engine.phaseMode.load(), 1);
        EXPECT_TRUE(p->engine.phasePending.load());
        const int lat = p->engine.reportedLatency.load();
        EXPECT_EQ(p->engine.eq.latency(), rate > 50000 ? 9216 : 4608);
        EXPECT_EQ(p->getLatencySamples(), lat);
        const int total = lat + 2 * static_cast<int>(rate / 10);
        lt::test::Stereo s;
        for (int i = 0; i < total; ++i)
        {
            const float v = 0.25f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / rate));
            s.l.push_back(v);
            s.r.push_back(v);
        }
        const auto out = lt::test::runBlocks(*p, s, 512);
        double worst = 0.0;
        for (int i = total - 2000; i < total; ++i)
            worst = std::max(worst, std::abs(out.l[static_cast<size_t>(i)] - std::pow(10.0, 6.0 / 20.0) * s.l[static_cast<size_t>(i - lat)]));
        EXPECT_LT(worst, 0.01) << "the current bell, not the neutral kernel";
    }
}
