// The diagnosis through the real analysis and solver: one minute of synthetic
// electronic music, clean and with one fault at a time. Each fault raises its
// issue; the clean mix of the same material raises none of them.

#include "analysis/Analyse.h"
#include "explain/Diagnose.h"
#include "solver/Solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using lt::Issue;
using lt::IssueId;

enum class Fault
{
    none,
    clipped,   // a stretch of full-scale sine, clipped flat
    subsonic,  // 20 Hz energy under the whole track
    ring,      // a narrow steady tone
    sideBass,  // the bass line in the side
    leftUp,    // the left channel 2 dB up
    dc,        // a constant offset
    spike      // one hit 8 dB over the other peaks
};

constexpr double kRate = 48000.0;
constexpr double kSeconds = 64.0;

// Four-to-the-floor kick, an off-beat bass line, hats and a noise pad, with
// its peaks well under full scale.
lt::Capture material(Fault fault)
{
    constexpr double twoPi = 6.283185307179586;
    const auto n = static_cast<size_t>(kSeconds * kRate);
    lt::Capture c;
    c.sampleRate = kRate;
    c.tempo = 124.0f;
    c.whole = true;
    c.left.assign(n, 0.0f);
    c.right.assign(n, 0.0f);

    std::mt19937 rng(77);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const double beat = 60.0 / 124.0;
    const double noteHz[4] = { 55.0, 55.0, 65.41, 73.42 };
    double bassPhase = 0.0, ringPhase = 0.0, subPhase = 0.0;
    float padLp1 = 0.0f, padLp2 = 0.0f, padSide = 0.0f, hatLp = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double inBeat = std::fmod(t, beat);
        const double kickEnv = std::exp(-inBeat * 16.0);
        const double kick = 0.5 * kickEnv
                            * std::sin(twoPi * (50.0 * inBeat + 70.0 / 30.0 * (1.0 - std::exp(-inBeat * 30.0))));

        const int step = static_cast<int>(t / (beat * 0.5)) % 8;
        bassPhase += twoPi * noteHz[(step / 2) % 4] / kRate;
        const double inHalf = std::fmod(t, beat * 0.5);
        const bool offBeat = (step % 2) == 1;
        const double bassEnv = offBeat ? std::min(1.0, inHalf * 300.0) * std::exp(-inHalf * 4.0) : 0.0;
        const double bass = 0.22 * bassEnv * (std::sin(bassPhase) + 0.3 * std::sin(2.0 * bassPhase));

        // Pad: low-passed noise, mostly centred, gently swelling.
        padLp1 += 0.08f * (gauss(rng) - padLp1);
        padLp2 += 0.08f * (padLp1 - padLp2);
        padSide += 0.08f * (gauss(rng) - padSide);
        const double padEnv = 0.35 * (0.8 + 0.2 * std::sin(twoPi * t / 8.0));
        const double padMid = padEnv * padLp2;
        const double padS = padEnv * 0.3 * padSide * 0.5;

        // Hats: short bursts of high-passed noise on the off-beats.
        const double hatPos = std::fmod(t + beat * 0.5, beat);
        const float white = gauss(rng);
        hatLp += 0.6f * (white - hatLp);
        const double hat = 0.05 * std::exp(-hatPos * 60.0) * (white - hatLp);

        double mid = kick + hat + padMid;
        double side = padS;
        if (fault == Fault::sideBass)
        {
            // The same line a quarter turn apart in the mid and the side, so
            // both channels keep the same level.
            const double quad = 0.22 * bassEnv * (std::cos(bassPhase) + 0.3 * std::cos(2.0 * bassPhase));
            mid += 0.7 * bass;
            side += 0.7 * quad;
        }
        else
        {
            mid += bass;
        }

        if (fault == Fault::ring)
        {
            ringPhase += twoPi * 1200.0 / kRate;
            mid += 0.03 * std::sin(ringPhase);
        }
        if (fault == Fault::subsonic)
        {
            subPhase += twoPi * 20.0 / kRate;
            mid += 0.35 * std::sin(subPhase);
        }

        double l = mid + side, r = mid - side;
        if (fault == Fault::leftUp)
            l *= std::pow(10.0, 2.0 / 20.0);
        if (fault == Fault::dc)
            l += 0.01, r += 0.01;
        l *= 0.5;
        r *= 0.5;
        if (fault == Fault::clipped && t >= 30.0 && t < 30.25)
        {
            const double s = std::clamp(1.3 * std::sin(twoPi * 150.0 * t), -1.0, 1.0);
            l = s;
            r = s;
        }
        c.left[i] = static_cast<float>(l);
        c.right[i] = static_cast<float>(r);
    }

    if (fault == Fault::spike)
    {
        // One short hit, 8 dB over the track's peak, at 40 s.
        float peak = 0.0f;
        for (size_t i = 0; i < n; ++i)
            peak = std::max({ peak, std::abs(c.left[i]), std::abs(c.right[i]) });
        const auto at = static_cast<size_t>(40.0 * kRate);
        const float height = peak * std::pow(10.0f, 8.0f / 20.0f);
        // One whole cycle of 500 Hz, so the hit carries no offset.
        for (size_t k = 0; k < 96; ++k)
        {
            const float v = height * std::sin(static_cast<float>(twoPi) * static_cast<float>(k) / 96.0f);
            c.left[at + k] = v;
            c.right[at + k] = v;
        }
    }
    return c;
}

struct Result
{
    lt::Analysis analysis;
    std::vector<Issue> issues;
};

Result diagnoseMix(Fault fault)
{
    const lt::Capture mix = material(fault);
    Result out;
    out.analysis = lt::analyse(mix, false);
    lt::SolveSettings s;
    s.genre = 1;
    s.targetLufs = -9.0f;
    const lt::Plan plan = lt::solve(out.analysis, nullptr, s);
    out.issues = lt::diagnose(out.analysis, lt::Insight {}, s, plan);
    return out;
}

const Issue* byId(const std::vector<Issue>& list, IssueId id)
{
    for (const auto& i : list)
        if (i.id == id && !i.skipped)
            return &i;
    return nullptr;
}

juce::String listOf(const std::vector<Issue>& list)
{
    juce::String s;
    for (const auto& i : list)
        s << "\n  [" << static_cast<int>(i.id) << "] " << i.severity << (i.skipped ? " skipped " : " ") << i.title
          << " | " << i.evidence << " | " << i.fix;
    return s;
}

const IssueId kFaultIssues[] = { IssueId::mixClips,   IssueId::tooMuchSub, IssueId::resonance, IssueId::stereoBass,
                                 IssueId::lopsided,   IssueId::dcOffset,   IssueId::strayPeaks };

} // namespace

TEST(DiagnoseMixes, CleanMixRaisesNoneOfTheFaults)
{
    const Result r = diagnoseMix(Fault::none);
    ASSERT_TRUE(r.analysis.valid);
    ASSERT_TRUE(r.analysis.whole);
    for (IssueId id : kFaultIssues)
        EXPECT_EQ(byId(r.issues, id), nullptr) << static_cast<int>(id) << listOf(r.issues);
}

TEST(DiagnoseMixes, EachFaultRaisesItsIssue)
{
    struct Case
    {
        Fault fault;
        IssueId id;
        const char* title;
        IssueId alsoAllowed = IssueId::notWhole; // another of the seven the fault may raise
    };
    const Case cases[] = {
        // A clipped stretch is also the track's loudest hit.
        { Fault::clipped, IssueId::mixClips, "Mix clips", IssueId::strayPeaks },
        { Fault::subsonic, IssueId::tooMuchSub, "Too much sub" },
        { Fault::ring, IssueId::resonance, "Resonance at " },
        { Fault::sideBass, IssueId::stereoBass, "Stereo bass" },
        { Fault::leftUp, IssueId::lopsided, "Lopsided" },
        { Fault::dc, IssueId::dcOffset, "DC offset" },
        { Fault::spike, IssueId::strayPeaks, "Stray peak" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const Result r = diagnoseMix(c.fault);
        ASSERT_TRUE(r.analysis.valid);
        const Issue* i = byId(r.issues, c.id);
        ASSERT_NE(i, nullptr) << listOf(r.issues);
        EXPECT_TRUE(i->title.startsWith(c.title)) << i->title;
        EXPECT_GE(i->severity, 1);
        // Only its own fault among the seven.
        for (IssueId other : kFaultIssues)
        {
            if (other == c.id || other == c.alsoAllowed)
                continue;
            EXPECT_EQ(byId(r.issues, other), nullptr) << static_cast<int>(other) << listOf(r.issues);
        }

        switch (c.fault)
        {
        case Fault::clipped:
            EXPECT_NEAR(i->time, 30.0f, 0.1f);
            EXPECT_TRUE(i->evidence.contains(" flat-topped runs at the peak level, the first at 0:30; true peak "))
                << i->evidence;
            break;
        case Fault::subsonic:
            EXPECT_FLOAT_EQ(i->hz, 20.0f);
            EXPECT_FLOAT_EQ(i->hzHi, 30.0f);
            EXPECT_TRUE(i->evidence.contains("Energy under 28 Hz takes ")) << i->evidence;
            break;
        case Fault::ring:
            EXPECT_NEAR(i->hz, 1200.0f, 60.0f);
            break;
        case Fault::leftUp:
            EXPECT_TRUE(i->evidence.startsWith("Left is ")) << i->evidence;
            break;
        case Fault::dc:
            EXPECT_TRUE(i->evidence.startsWith("Mean level -")) << i->evidence;
            break;
        case Fault::spike:
            EXPECT_NEAR(i->time, 40.0f, 0.1f);
            EXPECT_EQ(i->title, "Stray peak");
            break;
        default:
            break;
        }
    }
}
