// What cancels in mono, judged as an engineer judges it, through the real
// analysis, insight, problem finder, solve and diagnosis on small stereo
// mixes made here: a region is out of phase when it cancels over a good part
// of the loud parts, not when a second dips under zero; a bass is stereo when
// its side is loud enough to move it between the speakers, not for a touch of
// width. The losses the words quote are checked against the mixes' own
// spectra, measured here with one FFT over the stretch they speak of.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "analysis/LowEnd.h"
#include "engine/dsp/Fft.h"
#include "explain/Diagnose.h"
#include "explain/Problems.h"
#include "solver/Solve.h"
#include "support/ProblemFixtures.h"
#include "support/ShapedNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace lt;

namespace
{
constexpr double kRate = 44100.0;
constexpr double kSeconds = 48.0;
constexpr int kGenre = 1; // Deep House

// Noise whose third-octave bands from..to (kBandHz indices) sit at 0 dB and
// every other band at `outsideDb`, one channel.
std::vector<float> bandNoise(int from, int to, float outsideDb, unsigned seed, float rmsDb)
{
    float levels[kNumBands];
    for (int b = 0; b < kNumBands; ++b)
        levels[b] = b >= from && b <= to ? 0.0f : outsideDb;
    return test::shapedNoise(levels, kSeconds, kRate, seed, rmsDb).left;
}

// How the channels take a band part in one second: the left channel the part
// a plus leftY times an unrelated part b of the same band, the right channel
// x times a plus y times b.
struct Mixing
{
    float x = 1.0f, y = 0.0f, leftY = 0.0f;
};

// A part of one band at a correlation rho between its channels.
Mixing correlated(float rho)
{
    return { rho, std::sqrt(std::max(1.0f - rho * rho, 0.0f)), 0.0f };
}

// A steady mix: a body of noise over the whole spectrum with the part's bands
// (kBandHz indices from..to) taken 40 dB down, and the part itself at partDb
// RMS, its channels mixed second by second.
Capture stereoMix(int from, int to, float partDb, const std::function<Mixing(int)>& mixing)
{
    float levels[kNumBands];
    for (int b = 0; b < kNumBands; ++b)
        levels[b] = b >= from && b <= to ? -40.0f : 0.0f;
    const std::vector<float> body = test::shapedNoise(levels, kSeconds, kRate, 11, -20.0f).left;
    const std::vector<float> a = bandNoise(from, to, -80.0f, 12, partDb);
    const std::vector<float> b = bandNoise(from, to, -80.0f, 13, partDb);
    Capture c;
    c.sampleRate = kRate;
    c.whole = true;
    c.left.resize(body.size());
    c.right.resize(body.size());
    for (size_t i = 0; i < body.size(); ++i)
    {
        const Mixing m = mixing(static_cast<int>(static_cast<double>(i) / kRate));
        c.left[i] = body[i] + a[i] + m.leftY * b[i];
        c.right[i] = body[i] + m.x * a[i] + m.y * b[i];
    }
    return c;
}

// The level a band of the mix loses in mono over a stretch, measured on its
// spectrum: the power of (L + R) / 2 against the mean power of L and R at
// loHz..hiHz, dB.
float monoLossOver(const Capture& c, double fromSecond, double toSecond, double loHz, double hiHz)
{
    const auto first = static_cast<size_t>(fromSecond * kRate);
    const size_t count = static_cast<size_t>(toSecond * kRate) - first;
    int N = 2;
    while (static_cast<size_t>(N) < count)
        N *= 2;
    std::vector<float> l(static_cast<size_t>(N), 0.0f), r(static_cast<size_t>(N), 0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        l[i] = c.left[first + i];
        r[i] = c.right[first + i];
    }
    std::vector<std::complex<float>> L(static_cast<size_t>(N / 2 + 1)), R(L.size());
    dsp::RealFft fft(N);
    fft.forward(l.data(), L.data());
    fft.forward(r.data(), R.data());
    double stereo = 0.0, mono = 0.0;
    for (size_t k = 1; k < L.size(); ++k)
    {
        const double hz = static_cast<double>(k) * kRate / N;
        if (hz < loHz || hz >= hiHz)
            continue;
        stereo += 0.5 * (std::norm(L[k]) + std::norm(R[k]));
        mono += std::norm(0.5f * (L[k] + R[k]));
    }
    return static_cast<float>(10.0 * std::log10(stereo / mono));
}

// The number a text quotes just before `unit`, e.g. "loses 7.1 dB in mono".
bool quoted(const juce::String& text, const std::string& before, const std::string& after, float& out)
{
    const std::regex re(before + R"(([+-]?\d+(?:\.\d+)?))" + after);
    std::smatch m;
    const std::string s = text.toStdString();
    if (!std::regex_search(s, m, re))
        return false;
    out = std::stof(m[1].str());
    return true;
}

struct Heard
{
    Capture mix;
    Analysis analysis;
    Insight insight;
    ProblemReport report;
    Plan plan;
    std::vector<Issue> issues;
};

juce::String listOf(const Heard& h)
{
    juce::String s;
    for (const Problem& p : h.report.problems)
        s << "\n  problem " << p.title << " | " << p.evidence;
    for (const Issue& i : h.issues)
        s << "\n  issue " << i.title << " | " << i.evidence;
    for (const Finding& f : h.plan.findings)
        s << "\n  finding " << f.title << " | " << f.why;
    return s;
}

Heard hear(Capture mix)
{
    Heard h;
    h.mix = std::move(mix);
    h.analysis = analyse(h.mix, false);
    h.insight = measureInsight(h.mix, h.analysis, {}, 2);
    SolveSettings s = test::settingsFor(kGenre);
    s.targetLufs = -9.0f;
    h.plan = solve(h.analysis, nullptr, s);
    h.report = findProblems(h.insight, h.analysis, s, {}, &h.plan);
    h.issues = diagnose(h.analysis, h.insight, s, h.plan);
    if (std::getenv("LT_PRINT_REPORTS") != nullptr)
        std::cout << "----" << listOf(h) << "\n";
    return h;
}

const Problem* outOfPhase(const ProblemReport& r)
{
    for (const Problem& p : r.problems)
        if (regionOutOfPhase(p))
            return &p;
    return nullptr;
}

const Issue* issueOf(const std::vector<Issue>& issues, IssueId id)
{
    for (const Issue& i : issues)
        if (i.id == id && !i.skipped)
            return &i;
    return nullptr;
}

// The low mids, 250-500 Hz: the bands of that tonal region and their edges.
constexpr int kLowMidFrom = 11, kLowMidTo = 13;
const double kLowMidLo = 250.0 / std::pow(2.0, 1.0 / 6.0), kLowMidHi = 400.0 * std::pow(2.0, 1.0 / 6.0);
} // namespace

// A pad at 250-500 Hz over a body that leaves that region to it: with one
// channel's polarity flipped for most of the track it is out of phase, and
// its line quotes the level it loses in mono there; a wide pad that flips for
// a few seconds, and a decorrelated one around correlation 0 (it loses 3 dB
// in mono, as any wide part does) are no phase problem, and no line says they
// cancel in mono.
TEST(StereoJudgement, ARegionIsOutOfPhaseWhenMostOfItsLoudPartsCancelInMono)
{
    struct Case
    {
        const char* name;
        std::function<Mixing(int)> right;
        bool named;
    };
    const Case cases[] = {
        { "one side's polarity flipped for most of the track",
          [](int t) { return correlated(t >= 4 && t < 44 ? -0.8f : 0.8f); }, true },
        { "a wide pad that flips for two short moments",
          [](int t) { return correlated((t >= 10 && t < 14) || (t >= 30 && t < 34) ? -0.8f : 0.6f); }, false },
        { "a decorrelated pad around correlation 0", [](int) { return correlated(-0.05f); }, false },
    };
    // Each case on its own: one that fails stops only itself.
    for (const auto& c : cases)
        [&c] {
        SCOPED_TRACE(c.name);
        const Heard h = hear(stereoMix(kLowMidFrom, kLowMidTo, -26.0f, c.right));
        ASSERT_TRUE(h.report.valid);
        const Problem* p = outOfPhase(h.report);
        EXPECT_EQ(p != nullptr, c.named) << listOf(h);
        // Nothing says a region or a band that does not cancel does.
        if (!c.named)
            for (const Issue& i : h.issues)
            {
                EXPECT_FALSE(i.evidence.contains("cancels in mono")) << i.title << ": " << i.evidence;
                EXPECT_FALSE(i.title.startsWith("Out of phase")) << i.title << ": " << i.evidence;
            }
        if (p == nullptr || !c.named)
            return;

        EXPECT_EQ(p->title, juce::String("Out of phase (250-500 Hz)"));
        EXPECT_EQ(p->severity, 2);
        EXPECT_LT(p->measured, kAntiPhase);
        ASSERT_FALSE(p->spans.empty());
        // The loss it quotes is the region's over the stretches it names,
        // within a dB of the mix's own spectrum there.
        float loss = 0.0f, share = 0.0f;
        ASSERT_TRUE(quoted(p->evidence, "loses ", " dB in mono", loss)) << p->evidence;
        ASSERT_TRUE(quoted(p->evidence, "for ", " % of the loud parts", share)) << p->evidence;
        const float oracle
            = monoLossOver(h.mix, p->spans.front().start, p->spans.back().end, kLowMidLo, kLowMidHi);
        EXPECT_NEAR(loss, oracle, 1.0f) << p->evidence;
        EXPECT_GT(loss, 6.0f);
        EXPECT_GE(share, 75.0f) << p->evidence;
        // The figure its line quotes on the mix is the one it was found on.
        float figure = 0.0f;
        ASSERT_TRUE(problemFigure(*p, h.insight, figure));
        EXPECT_FLOAT_EQ(figure, p->measured);
        EXPECT_NEAR(monoLossDb(figure), loss, 0.05f);
        }();
}

// A bass at 40-100 Hz over a body that leaves the low end to it: a touch of
// width (side 20 dB under the mid) and a wide bass of a normal stereo mix
// (12 dB under) are no stereo bass, for the diagnosis or the solve; a bass
// whose right channel is flipped and lower has more side than mid: it is
// stereo bass that cancels in mono, and the loss it quotes is the band's.
TEST(StereoJudgement, StereoBassIsJudgedOnHowLoudItsSideIs)
{
    struct Case
    {
        const char* name;
        Mixing right;
        bool named;
    };
    // Left a + k b, right a - k b: side over mid 20 log10(k); left a, right
    // -0.4 a: side over mid 20 log10(0.7 / 0.3), +7.4 dB.
    const Case cases[] = {
        { "a centred bass with a touch of width", { 1.0f, -0.1f, 0.1f }, false },
        { "a wide bass, side 12 dB under the mid", { 1.0f, -0.25f, 0.25f }, false },
        { "a bass whose right channel is flipped and lower", { -0.4f, 0.0f, 0.0f }, true },
    };
    // Each case on its own: one that fails stops only itself.
    for (const auto& c : cases)
        [&c] {
        SCOPED_TRACE(c.name);
        const Mixing m = c.right;
        const Heard h = hear(stereoMix(3, 7, -14.0f, [m](int) { return m; }));
        ASSERT_TRUE(h.analysis.valid);
        const Issue* bass = issueOf(h.issues, IssueId::stereoBass);
        const Finding* moves = nullptr;
        for (const Finding& f : h.plan.findings)
            if (f.kind == Kind::stereobass)
                moves = &f;
        EXPECT_EQ(bass != nullptr, c.named) << listOf(h);
        EXPECT_EQ(moves != nullptr, c.named) << listOf(h);
        if (!c.named || bass == nullptr || moves == nullptr)
            return;
        EXPECT_EQ(bass->severity, 2);
        EXPECT_TRUE(bass->evidence.contains("the bass cancels in mono")) << bass->evidence;
        float side = 0.0f, loss = 0.0f;
        ASSERT_TRUE(quoted(bass->evidence, "Side ", " dB against the mid", side)) << bass->evidence;
        ASSERT_TRUE(quoted(bass->evidence, ", ", " dB under its stereo level", loss)) << bass->evidence;
        EXPECT_GT(side, 0.0f);
        EXPECT_NEAR(loss, sideMonoLossDb(side), 0.051f);
        // The band the figure names, measured on the mix's spectrum.
        float hz = 0.0f;
        ASSERT_TRUE(quoted(bass->evidence, "against the mid at ", " Hz", hz)) << bass->evidence;
        const double third = std::pow(2.0, 1.0 / 6.0);
        EXPECT_NEAR(loss, monoLossOver(h.mix, 0.0, kSeconds, hz / third, hz * third), 1.0f) << bass->evidence;
        EXPECT_TRUE(moves->why.startsWith("Side ")) << moves->why;
        EXPECT_GT(h.plan.params.st.mono, 20.5f);
        EXPECT_FLOAT_EQ(moves->rangeHi, bassSideEdge(kStandards[kGenre]));
        }();
}
