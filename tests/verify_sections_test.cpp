// Whole-track renders in sections against one render of the whole track: the
// joined audio (rendered apart and in place), and the verification's figures (loudness, true peak, loudness
// range, limiting) on mixes with heavy limiting, long quiet passages, a
// dynamic programme and the harness's end-to-end minute (44.1 kHz), each with
// the plan the solver makes for it, the programme with the Sculptor
// following the bass or shaping toward the track's own learned shape, and a
// sparse, sub-heavy mix with the Sculptor cutting its low end on the hits.

#include "analysis/Analyse.h"
#include "assistant/ListenHandover.h"
#include "assistant/SculptorCurve.h"
#include "solver/Render.h"
#include "solver/Sections.h"
#include "solver/Solve.h"
#include "solver/VerifiedMaster.h"
#include "support/KeptMasters.h"
#include "support/HostRig.h"
#include "support/Programme.h"
#include "support/SparseMix.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace lt
{
namespace
{

struct Mix
{
    const char* name;
    Capture capture;
    float target;
    int genre = 0;
    int style = 0;
};

// Loud mix pushed to a loud target: the Limiter works hard.
Mix heavy()
{
    test::MixOptions o;
    o.seconds = 60.0;
    o.gainDb = -4.0f;
    return { "heavy limiting", test::syntheticMix(o), -6.0f };
}

// Music with two long near-silent stretches (a 20 s breakdown at -45 dB and
// 15 s of room tone at -70 dB).
Mix quiet()
{
    test::MixOptions o;
    o.seconds = 80.0;
    o.gainDb = -10.0f;
    Capture c = test::syntheticMix(o);
    const double sr = c.sampleRate;
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        const double t = static_cast<double>(i) / sr;
        float g = 1.0f;
        if (t > 20.0 && t < 40.0)
            g = 0.0056f;
        else if (t > 60.0 && t < 75.0)
            g = 0.0003f;
        c.left[i] *= g;
        c.right[i] *= g;
    }
    c.whole = true;
    return { "long quiet passages", std::move(c), -10.0f };
}

// A dance programme with a quieter break, band-limited like a finished mix.
Mix dynamic()
{
    Capture c = test::programme(70.0, 48000.0, 0.3f, 11, true);
    c.whole = true;
    c.tempo = 124.0f;
    return { "dynamic programme", std::move(c), -9.0f };
}

// The minute the harness's end-to-end tests drop: Techno, Punchy, -12 LUFS.
Mix endToEnd()
{
    test::MixOptions o;
    o.sampleRate = 44100.0;
    return { "end-to-end minute", test::syntheticMix(o), -12.0f, 2, 2 };
}

struct Solved
{
    Mix mix;
    Analysis analysis;
    SolveSettings settings;
    AllP params;
};

const std::vector<Solved>& solvedMixes()
{
    static const std::vector<Solved> all = [] {
        std::vector<Solved> out;
        for (auto make : { heavy, quiet, dynamic, endToEnd })
        {
            Solved s { make(), {}, {}, {} };
            s.analysis = analyse(s.mix.capture, false);
            s.settings.targetLufs = s.mix.target;
            s.settings.genre = s.mix.genre;
            s.settings.style = s.mix.style;
            const Plan plan = solve(s.analysis, &s.mix.capture, s.settings);
            s.params = plan.params;
            out.push_back(std::move(s));
        }
        // The dynamic programme once more with the Sculptor following the
        // bass: its element detector keeps a long average of the track.
        Solved bass = out[2];
        bass.mix.name = "dynamic programme, Sculptor on the bass";
        bass.params.on[2] = true;
        bass.params.sc.focus = 2;
        bass.params.sc.enhance = 4.0f;
        out.push_back(std::move(bass));
        // And with the Sculptor shaping toward the track's own learned shape
        // (no genre target handed to it), as the automatic fix sets it on
        // the mid, in the bass, for held sounds.
        Solved shape = out[2];
        shape.mix.name = "dynamic programme, Sculptor on the track's own shape";
        shape.params.on[2] = true;
        shape.params.sc = ScP {};
        shape.params.sc.target = 2;
        shape.params.sc.process = 1;
        shape.params.sc.ms = 1;
        shape.params.sc.amount = 70.0f;
        shape.params.sc.lo = 73.5f;
        shape.params.sc.hi = 212.5f;
        out.push_back(std::move(shape));
        // A sparse, sub-heavy, nearly mono mix of two and a half minutes
        // with the Sculptor cutting its low end on the hits toward the
        // genre's shape: its band levels at 20 to 40 Hz, measured by a
        // section from its warm-up on, are not those of the track heard
        // from its start.
        {
            test::SparseOptions o;
            o.seconds = 150.0;
            o.bpm = 122.0f;
            Solved sparse { { "sparse sub-heavy mix, Sculptor cutting its low end on hits", test::sparseMix(o), -9.0f, 1, 2 },
                            {}, {}, {} };
            sparse.mix.capture.whole = true;
            sparse.analysis = analyse(sparse.mix.capture, false);
            sparse.settings.targetLufs = sparse.mix.target;
            sparse.settings.genre = sparse.mix.genre;
            sparse.settings.style = sparse.mix.style;
            sparse.params = solve(sparse.analysis, &sparse.mix.capture, sparse.settings).params;
            sparse.params.on[2] = true;
            sparse.params.sc = ScP {};
            sparse.params.sc.target = 0;
            sparse.params.sc.mode = 1;
            sparse.params.sc.process = 2;
            sparse.params.sc.amount = 70.0f;
            sparse.params.sc.lo = 20.0f;
            sparse.params.sc.hi = 150.0f;
            sparse.params.scCurve = buildScCurve(sparse.settings, sparse.analysis, 0.0f, 0.0f);
            out.push_back(std::move(sparse));
        }
        return out;
    }();
    return all;
}

TEST(Sections, JoinedAudioMatchesOneRender)
{
    for (const auto& s : solvedMixes())
    {
        ASSERT_TRUE(s.analysis.valid) << s.mix.name;
        const auto& c = s.mix.capture;
        const int n = static_cast<int>(c.left.size());
        for (auto [from, to] : { std::pair { 0, 7 }, std::pair { 7, 8 } })
        {
            AllP p = s.params;
            p.on[8] = false;
            std::vector<float> wholeL, wholeR;
            RenderStats stats;
            render(p, c.left.data(), c.right.data(), n, c.sampleRate, wholeL, wholeR, stats, from, to);

            std::vector<float> L(static_cast<size_t>(n)), R(static_cast<size_t>(n));
            SectionedRender r;
            r.from = from;
            r.to = to;
            r.threads = 6;
            r.wantLoudness = true;
            renderInSections(p, c.left.data(), c.right.data(), n, c.sampleRate, L.data(), R.data(), r);
            ASSERT_FALSE(r.cancelled);
            const bool whole = from == 0 && remembersTheTrack(p, 2);
            EXPECT_EQ(r.sections > 1, !whole) << s.mix.name << ", modules " << from << ".." << to;

            double worst = 0.0;
            for (int i = 0; i < n; ++i)
                worst = std::max({ worst, std::abs(static_cast<double>(L[i]) - wholeL[i]),
                                   std::abs(static_cast<double>(R[i]) - wholeR[i]) });
            EXPECT_LT(worst, 1e-4) << s.mix.name << ", modules " << from << ".." << to;
            std::printf("%s, modules %d..%d: focus %d, warm-up %.1f s, worst %.3g, lufs %.5f vs %.5f\n", s.mix.name, from, to,
                        p.sc.focus * (p.on[2] ? 1 : 0), sectionWarmUp(p, from, to, c.sampleRate) / c.sampleRate, worst,
                        r.lufs, stats.lufs);
            EXPECT_NEAR(r.lufs, stats.lufs, 0.01) << s.mix.name << ", modules " << from << ".." << to;

            // In place, over a copy of the input: the same samples bit for
            // bit, though each section's warm-up lies in another's output.
            std::vector<float> inL(c.left.begin(), c.left.begin() + n), inR(c.right.begin(), c.right.begin() + n);
            SectionedRender again;
            again.from = from;
            again.to = to;
            again.threads = 6;
            renderInSections(p, inL.data(), inR.data(), n, c.sampleRate, inL.data(), inR.data(), again);
            ASSERT_FALSE(again.cancelled);
            EXPECT_EQ(again.sections, r.sections);
            EXPECT_TRUE(inL == L && inR == R) << s.mix.name << ", modules " << from << ".." << to;

            // Laid out side by side within the output vectors (new ones, or
            // the input's own): the same samples and loudness, bit for bit,
            // the vectors never growing past the room asked for.
            SectionedRender into;
            into.from = from;
            into.to = to;
            into.threads = 6;
            into.wantLoudness = true;
            const size_t room = sectionedRoom(p, n, c.sampleRate, into);
            std::vector<float> intoL, intoR;
            renderInSectionsInto(p, c.left.data(), c.right.data(), n, c.sampleRate, intoL, intoR, into);
            ASSERT_FALSE(into.cancelled);
            EXPECT_EQ(into.sections, r.sections);
            EXPECT_TRUE(intoL == L && intoR == R) << s.mix.name << ", modules " << from << ".." << to;
            EXPECT_EQ(into.lufs, r.lufs);
            EXPECT_LE(intoL.capacity(), room);
            std::vector<float> selfL(c.left.begin(), c.left.begin() + n), selfR(c.right.begin(), c.right.begin() + n);
            selfL.reserve(room);
            selfR.reserve(room);
            const float* const kept = selfL.data();
            SectionedRender self = into;
            renderInSectionsInPlace(p, selfL, selfR, n, c.sampleRate, self);
            EXPECT_TRUE(selfL == L && selfR == R) << s.mix.name << ", modules " << from << ".." << to;
            EXPECT_EQ(selfL.data(), kept) << "the track stays where it is";

            // The Limiter's figures alone, streamed: as from the sections'
            // own buffers, bit for bit.
            if (from == 7)
                for (const bool fast : { false, true })
                {
                    SectionedRender streamed;
                    streamed.from = 7;
                    streamed.to = 8;
                    streamed.threads = 6;
                    streamed.fastLimiter = fast;
                    streamed.wantLoudness = true;
                    streamed.wantTrace = true;
                    SectionedRender buffered = streamed;
                    std::vector<float> bl(static_cast<size_t>(n)), br(static_cast<size_t>(n));
                    renderInSections(p, c.left.data(), c.right.data(), n, c.sampleRate, nullptr, nullptr, streamed);
                    renderInSections(p, c.left.data(), c.right.data(), n, c.sampleRate, bl.data(), br.data(), buffered);
                    EXPECT_TRUE(streamed.bufL.empty()) << "no buffers of the sections' own";
                    EXPECT_EQ(streamed.lufs, buffered.lufs) << s.mix.name << ", fast " << fast;
                    EXPECT_EQ(streamed.trace, buffered.trace) << s.mix.name << ", fast " << fast;
                }
        }
    }
}

// A section renders its warm-up again before its own samples: with a long
// Limiter release (a warm-up of up to a minute) a track splits into fewer
// sections, so that the warm-ups add at most half the track to the work, and
// a track long enough still splits.
TEST(Sections, LongReleasesSplitTheTrackLess)
{
    struct Case
    {
        float release; // ms
        double seconds;
    };
    for (const Case c : { Case { 100.0f, 60.0 }, Case { 1000.0f, 60.0 }, Case { 1000.0f, 300.0 }, Case { 400.0f, 40.0 } })
    {
        test::MixOptions o;
        o.seconds = c.seconds;
        const Capture mix = test::syntheticMix(o);
        const int n = static_cast<int>(mix.left.size());
        AllP p;
        p.on[7] = true;
        p.li.gain = 6.0f;
        p.li.rel = c.release;
        p.li.adapt = 70.0f;
        SectionedRender r;
        r.from = 7;
        r.to = 8;
        r.threads = 8;
        r.wantLoudness = true;
        renderInSections(p, mix.left.data(), mix.right.data(), n, mix.sampleRate, nullptr, nullptr, r);
        ASSERT_FALSE(r.cancelled);
        const double warm = sectionWarmUp(p, 7, 8, mix.sampleRate);
        const double rendered = n + (r.sections - 1) * warm; // samples rendered, warm-ups included
        EXPECT_LE(rendered, 1.5 * n) << c.release << " ms over " << c.seconds << " s: " << r.sections << " sections";
        EXPECT_EQ(r.sections > 1, n >= 4.0 * warm) << c.release << " ms over " << c.seconds << " s";
    }
}

TEST(Sections, ParallelVerificationAgreesWithSerial)
{
    for (const auto& s : solvedMixes())
    {
        const auto& c = s.mix.capture;
        const VerifyResult serial = verifyWhole(s.params, c, s.analysis, s.settings, true, nullptr, nullptr, false,
                                                nullptr, 1);
        const VerifyResult parallel = verifyWhole(s.params, c, s.analysis, s.settings, true, nullptr, nullptr, false,
                                                  nullptr, 8);
        ASSERT_TRUE(serial.ok) << s.mix.name;
        ASSERT_TRUE(parallel.ok) << s.mix.name;
        EXPECT_FLOAT_EQ(parallel.gain, serial.gain) << s.mix.name;
        EXPECT_EQ(parallel.heldBack, serial.heldBack) << s.mix.name;
        EXPECT_NEAR(parallel.analysis.integrated, serial.analysis.integrated, 0.01) << s.mix.name;
        EXPECT_NEAR(parallel.analysis.truePeak, serial.analysis.truePeak, 0.01) << s.mix.name;
        EXPECT_NEAR(parallel.analysis.loudnessRange, serial.analysis.loudnessRange, 0.1) << s.mix.name;
        EXPECT_NEAR(parallel.limitAvg, serial.limitAvg, 0.01) << s.mix.name;
        EXPECT_NEAR(parallel.limitP95, serial.limitP95, 0.01) << s.mix.name;
        EXPECT_NEAR(parallel.limitMax, serial.limitMax, 0.01) << s.mix.name;
        EXPECT_NEAR(parallel.limitMaxAt, serial.limitMaxAt, 0.011) << s.mix.name;
        EXPECT_EQ(parallel.limitCurve.size(), serial.limitCurve.size()) << s.mix.name;
        std::printf("%s: gain %+.1f dB, %.3f LUFS, differences %.4f LU, %.4f dB TP, %.4f LU LRA, limiting avg %.4f, "
                    "p95 %.4f, max %.4f dB\n",
                    s.mix.name, serial.gain, serial.analysis.integrated,
                    parallel.analysis.integrated - serial.analysis.integrated,
                    parallel.analysis.truePeak - serial.analysis.truePeak,
                    parallel.analysis.loudnessRange - serial.analysis.loudnessRange, parallel.limitAvg - serial.limitAvg,
                    parallel.limitP95 - serial.limitP95, parallel.limitMax - serial.limitMax);
    }
}

// The master does not depend on how many cores render it: verified on 1, 2,
// 4 and 8 threads, every mix's master is the same, sample for sample. Filters
// in the chain carry rounding from wherever a render began, so sections that
// started elsewhere would leave a few samples a rounding step apart: the
// sections are laid out by the track alone, the same on any count of threads.
TEST(Sections, TheMasterIsTheSameOnAnyNumberOfThreads)
{
    const lt::test::KeptVerifiedMasters keeping;
    for (const auto& s : solvedMixes())
    {
        SCOPED_TRACE(s.mix.name);
        AllP p = s.params;
        p.on[8] = false;
        std::shared_ptr<const Capture> first;
        int firstSections = -1;
        for (const int threads : { 1, 2, 4, 8 })
        {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const VerifyResult v = verifyWhole(p, s.mix.capture, s.analysis, s.settings, true, nullptr, nullptr, false,
                                               nullptr, threads);
            ASSERT_TRUE(v.ok);
            const VerifiedMaster kept = lastVerifiedMaster();
            ASSERT_NE(kept.audio, nullptr);
            SectionedRender layout;
            layout.from = 0;
            layout.to = 7;
            layout.threads = threads;
            renderInSections(p, s.mix.capture.left.data(), s.mix.capture.right.data(),
                             static_cast<int>(s.mix.capture.left.size()), s.mix.capture.sampleRate, nullptr, nullptr,
                             layout);
            if (first == nullptr)
            {
                first = kept.audio;
                firstSections = layout.sections;
                continue;
            }
            EXPECT_EQ(layout.sections, firstSections);
            ASSERT_EQ(kept.audio->left.size(), first->left.size());
            size_t differ = 0, at = 0;
            for (size_t i = 0; i < first->left.size(); ++i)
                if (kept.audio->left[i] != first->left[i] || kept.audio->right[i] != first->right[i])
                    at = differ++ == 0 ? i : at;
            EXPECT_EQ(differ, 0u) << "the first at sample " << at;
        }
    }
}

// How a host plays the mix: its block length, samples of silence before the
// song, a linear fade over the song's first and last samples, noise of
// -100 dBFS peak (TPDF) on every sample it hands over.
struct Host
{
    const char* name = "from the file's first sample";
    int block = 512;
    int lead = 0;
    int fade = 0;
    bool dither = false;
};

// The cases a DAW brings: a 64-sample fade at both ends of every region, the
// song a third of a 1024-sample block late, host blocks of 1, 7, 1000 and
// 8192 samples, input dither at -100 dBFS.
const Host kHosts[] = {
    { "a 64-sample fade", 512, 0, 64, false },     { "341 samples late in blocks of 1024", 1024, 341, 0, false },
    { "blocks of 1", 1, 0, 0, false },             { "blocks of 7", 7, 0, 0, false },
    { "blocks of 1000", 1000, 0, 0, false },       { "blocks of 8192", 8192, 0, 0, false },
    { "dither at -100 dBFS", 512, 0, 0, true },
};

// The master the verification kept against what the processor plays from the
// same settings and the verification's output trim (offline, from a fresh
// prepare, as the host plays it): the worst second's difference against its
// signal (dB) and the largest difference of any sample (dBFS). Played as
// verified, the whole mix is judged but its last tenth of a second, every
// second with any signal; played otherwise, from a second in to a second
// before the end (where a fade changes the mix itself), the seconds whose
// master is above -60 dBFS RMS (and, with dither, 60 dB above it).
struct Played
{
    double worstSecond = -300.0;
    double largest = -240.0;
};

Played playedAgainstVerified(const AllP& p, const Capture& c, const VerifyResult& v, const Capture& M, const Host& h = {})
{
    test::Rig rig(c.sampleRate, h.block, false);
    AllP q = p;
    visitParams(q, [&](const char* id, auto& field) { rig.set(id, fieldToFloat(field)); });
    rig.proc->engine.sculptor.setCurve(p.scCurve);
    rig.proc->engine.limiterTrim.store(v.trim);
    rig.proc->setNonRealtime(true);
    rig.proc->prepareToPlay(c.sampleRate, h.block);
    const auto n = static_cast<juce::int64>(c.left.size());
    const juce::int64 latency = rig.proc->getLatencySamples();
    const auto dither = test::noise(0.5e-5f, 65);
    std::vector<float> L, R;
    rig.play(n + h.lead + latency, [&](juce::int64 j, float& l, float& r) {
        const juce::int64 i = j - h.lead;
        l = i >= 0 && i < n ? c.left[static_cast<size_t>(i)] : 0.0f;
        r = i >= 0 && i < n ? c.right[static_cast<size_t>(i)] : 0.0f;
        if (h.fade > 0 && i >= 0 && i < n)
        {
            const auto g = static_cast<float>(std::min<juce::int64>({ h.fade, i, n - 1 - i })) / static_cast<float>(h.fade);
            l *= g;
            r *= g;
        }
        if (h.dither)
        {
            float a = 0.0f, b = 0.0f, e = 0.0f, f = 0.0f;
            dither(2 * j, a, b);
            dither(2 * j + 1, e, f);
            l += a + e;
            r += b + f;
        }
    }, &L, &R);

    const bool asVerified = h.block == 512 && h.lead == 0 && h.fade == 0 && !h.dither;
    // The dither's power per channel (two uniform parts of +-0.5e-5 each)
    // raised by the Limiter's gain and 6 dB more that the chain before it may add.
    const double ditherPower = 2.0 * 0.25e-10 / 3.0 * std::pow(10.0, (p.li.gain + 6.0) / 10.0);
    const auto second = static_cast<size_t>(c.sampleRate);
    const size_t from = asVerified ? 0 : second;
    const size_t body = asVerified ? static_cast<size_t>(n - static_cast<juce::int64>(0.1 * c.sampleRate))
                                   : static_cast<size_t>(n) - second;
    const auto lat = static_cast<size_t>(latency + h.lead);
    double largest = 0.0, worst = -300.0;
    for (size_t at = from; at < body; at += second)
    {
        double d2 = 0.0, x2 = 0.0;
        const size_t end = std::min(body, at + second);
        for (size_t i = at; i < end; ++i)
        {
            const double dl = static_cast<double>(L[i + lat]) - M.left[i];
            const double dr = static_cast<double>(R[i + lat]) - M.right[i];
            d2 += dl * dl + dr * dr;
            x2 += static_cast<double>(M.left[i]) * M.left[i] + static_cast<double>(M.right[i]) * M.right[i];
            largest = std::max({ largest, std::abs(dl), std::abs(dr) });
        }
        // Dither added to the input comes out at the master's gain: a second
        // too quiet to lie 60 dB over it is judged by its samples alone.
        const double floor2 = h.dither ? 2.0 * static_cast<double>(end - at) * ditherPower * 1e6 : 0.0;
        const bool judged = asVerified ? x2 > 0.0 : x2 > std::max(2.0 * static_cast<double>(end - at) * 1e-6, floor2);
        if (judged)
            worst = std::max(worst, 10.0 * std::log10(std::max(d2, 1e-30) / x2));
    }
    return { worst, 20.0 * std::log10(std::max(largest, 1e-12)) };
}

// Verifies p on c (on threads) and plays c through the processor against the
// master the verification kept, as each host given plays it (as verified
// when none is).
struct Heard
{
    VerifyResult v;
    bool kept = false; // the verification kept its master
    std::vector<Played> d;
};

Heard verifyAndPlay(const AllP& p, const Capture& c, const Analysis& a, const SolveSettings& s, int threads,
                    const std::vector<Host>& hosts = { Host {} })
{
    Heard h;
    h.v = verifyWhole(p, c, a, s, false, nullptr, nullptr, false, nullptr, threads);
    const VerifiedMaster kept = lastVerifiedMaster();
    h.kept = kept.audio != nullptr;
    if (h.v.ok && h.kept)
        for (const Host& host : hosts)
            h.d.push_back(playedAgainstVerified(p, c, h.v, *kept.audio, host));
    return h;
}

// What the plug-in plays is the verified master: each mix played through the
// processor against the master the verification rendered in sections, every
// second 60 dB under its signal and no sample more than -60 dBFS apart. The
// chain's decisions follow the music continuously, so what differs in the
// last bits of what reaches a module (the sections' joins, the order of
// additions) stays in the last bits, also where the Sculptor cuts the low end
// of a sparse mix on its hits. The last tenth of a second is left out: there
// the chain playing rings on past the mix's end into the Limiter's
// look-ahead, while the offline render cuts each module's tail.
TEST(Sections, PlayedMasterIsTheVerifiedOne)
{
    const lt::test::KeptVerifiedMasters keeping;
    for (const auto& s : solvedMixes())
    {
        SCOPED_TRACE(s.mix.name);
        const auto& c = s.mix.capture;
        AllP p = s.params;
        p.on[8] = false;
        const Heard h = verifyAndPlay(p, c, s.analysis, s.settings, 8);
        ASSERT_TRUE(h.v.ok);
        ASSERT_TRUE(h.kept);
        ASSERT_EQ(h.d.size(), 1u);
        EXPECT_LT(h.d[0].worstSecond, -60.0);
        EXPECT_LT(h.d[0].largest, -60.0);
        std::printf("%s: played against verified, worst second %.1f dB under the signal, largest difference %.1f dBFS, "
                    "trim %.3f dB\n",
                    s.mix.name, -h.d[0].worstSecond, h.d[0].largest, h.v.trim);
    }
}

// Played as a DAW plays it, the master is still the verified one: a fade at
// both ends, a late start, any host block and dither on the input each leave
// every second a second in from either end 60 dB under its signal and no
// sample more than -60 dBFS apart, on each mix the solver mastered, the
// Sculptor on the programme's bass or its own shape and cutting the low end
// of a sparse, sub-heavy mix on its hits. A fade changes what the Sculptor
// hears at the song's start: what it learns there must be gone a second in.
TEST(Sections, HostsPlayTheVerifiedMaster)
{
    const lt::test::KeptVerifiedMasters keeping;
    const std::vector<Host> hosts(std::begin(kHosts), std::end(kHosts));
    for (const auto& s : solvedMixes())
    {
        SCOPED_TRACE(s.mix.name);
        AllP p = s.params;
        p.on[8] = false;
        const Heard h = verifyAndPlay(p, s.mix.capture, s.analysis, s.settings, 8, hosts);
        ASSERT_TRUE(h.v.ok);
        ASSERT_TRUE(h.kept);
        ASSERT_EQ(h.d.size(), hosts.size());
        for (size_t k = 0; k < hosts.size(); ++k)
        {
            EXPECT_LT(h.d[k].worstSecond, -60.0) << hosts[k].name;
            EXPECT_LT(h.d[k].largest, -60.0) << hosts[k].name;
            std::printf("%s, %s: worst second %.1f dB under the signal, largest difference %.1f dBFS\n", s.mix.name,
                        hosts[k].name, -h.d[k].worstSecond, h.d[k].largest);
        }
    }
}

// A mix file with digital silence before and after the music is measured
// without it, and verified as the plug-in plays the file: the silence rendered
// too, the master the file's length (a lead of 9702 samples, off any grid of
// 64 samples, the Sculptor cutting the low end on the hits). The master
// verified from the cut capture with the silence around it is, sample for
// sample, the one verified from the whole file, on one thread or in
// sections, and the plug-in playing the file plays it. Silence is what lies
// under -120 dBFS: a file whose silence holds dither or noise under that
// plays it through every filter of the chain, and so must the verification.
TEST(Sections, SilenceAroundTheMusicIsRenderedAsTheFileIsPlayed)
{
    struct Lead
    {
        const char* name;
        float noise; // peak of the noise in the silence around the music
    };
    const Lead leads[] = { { "digital zeros", 0.0f }, { "noise under -120 dBFS", 0.9e-6f } };
    for (const Lead& lead : leads)
    {
        SCOPED_TRACE(lead.name);
        test::SparseOptions o;
        o.seconds = 20.0;
        o.bpm = 122.0f;
        o.leadSilence = 0.22;
        o.tailSilence = 1.5;
        Capture file = test::sparseMix(o);
        const auto leadSamples = static_cast<size_t>(0.22 * o.sampleRate);
        const auto tailSamples = static_cast<size_t>(1.5 * o.sampleRate);
        if (lead.noise > 0.0f)
        {
            const auto noise = test::noise(lead.noise, 91);
            const size_t n = file.left.size();
            for (size_t i = 0; i < n; ++i)
                if (i < leadSamples || i >= n - tailSamples)
                    noise(static_cast<juce::int64>(i), file.left[i], file.right[i]);
        }
        Capture cut = file;
        const SilentEdges edges = trimSilentEdges(cut);
        ASSERT_GE(edges.lead, leadSamples);
        ASSERT_NE(edges.lead % 64, 0u) << "the music off any grid of 64 samples";
        ASSERT_GE(edges.tail, tailSamples);
        const Analysis a = analyse(cut, false), whole = analyse(file, false);
        ASSERT_TRUE(a.valid);
        ASSERT_TRUE(whole.valid);

        SolveSettings s;
        s.targetLufs = -9.0f;
        s.genre = 1;
        s.style = 2;
        AllP p;
        p.on[2] = true;
        p.sc.target = 0;
        p.sc.mode = 1;
        p.sc.process = 2;
        p.sc.amount = 70.0f;
        p.sc.lo = 20.0f;
        p.sc.hi = 150.0f;
        p.scCurve = buildScCurve(s, a, 0.0f, 0.0f);
        p.on[7] = true;
        p.li.gain = 8.0f;
        if (lead.noise > 0.0f)
        {
            // A low shelf ahead of the Sculptor: the noise rings in it into the music.
            p.on[1] = true;
            p.eq.ls_g = 6.0f;
            p.eq.ls_f = 40.0f;
        }

        const lt::test::KeptVerifiedMasters keeping;
        for (const int threads : { 1, 8 })
        {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const VerifyResult fromFile = verifyWhole(p, file, whole, s, false, nullptr, nullptr, false, nullptr, threads);
            const VerifiedMaster fileMaster = lastVerifiedMaster();
            const VerifyResult fromCut = verifyWhole(p, cut, a, s, false, nullptr, nullptr, false, nullptr, threads,
                                                     silenceAround(edges));
            const VerifiedMaster cutMaster = lastVerifiedMaster();
            ASSERT_TRUE(fromFile.ok);
            ASSERT_TRUE(fromCut.ok);
            ASSERT_NE(fileMaster.audio, nullptr);
            ASSERT_NE(cutMaster.audio, nullptr);
            ASSERT_EQ(cutMaster.audio->left.size(), file.left.size()) << "the master is the file's length";
            EXPECT_TRUE(cutMaster.audio->left == fileMaster.audio->left);
            EXPECT_TRUE(cutMaster.audio->right == fileMaster.audio->right);
            // Measured over the music: the mix's own time line.
            EXPECT_NEAR(fromCut.analysis.duration, a.duration, 0.01f);
            EXPECT_EQ(fromCut.limitMax, fromFile.limitMax);

            const Played d = playedAgainstVerified(p, file, fromCut, *cutMaster.audio);
            EXPECT_LT(d.worstSecond, -60.0);
            EXPECT_LT(d.largest, -60.0);
            std::printf("%s, threads %d: played against verified, worst second %.1f dB under the signal, largest "
                        "difference %.1f dBFS\n",
                        lead.name, threads, -d.worstSecond, d.largest);
        }
    }
}

// A mix cut without a lead-in starts on a loud peak. The Saturation's and the
// Clipper's oversampling filters answer it before their latency has passed,
// and in the plug-in the modules after them play that answer (the Stereo's
// crossovers ring on, the Clipper and the Limiter act on it); the verified
// master plays it too, on one thread or in sections.
TEST(Sections, PlayedMasterOfAMixThatStartsLoud)
{
    test::MixOptions o;
    o.seconds = 9.0;
    o.gainDb = -3.0f;
    Capture c = test::syntheticMix(o);
    // Cut at the loudest sample of the first bar.
    size_t cut = 0;
    for (size_t i = 0; i < static_cast<size_t>(2.0 * c.sampleRate); ++i)
        if (std::abs(c.left[i]) > std::abs(c.left[cut]))
            cut = i;
    c.left.erase(c.left.begin(), c.left.begin() + static_cast<std::ptrdiff_t>(cut));
    c.right.erase(c.right.begin(), c.right.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_GT(std::abs(c.left[0]), 0.5f) << "the fixture starts loud";
    const Analysis a = analyse(c, false);
    ASSERT_TRUE(a.valid);
    SolveSettings settings;
    settings.targetLufs = -9.0f;

    struct Case
    {
        const char* name;
        std::vector<int> modules;
    };
    const Case cases[] = {
        { "Saturation into the Stereo", { 4, 5 } },
        { "Saturation into the Clipper", { 4, 6 } },
        { "Saturation and Clipper into the Limiter", { 4, 6, 7 } },
    };
    const lt::test::KeptVerifiedMasters keeping;
    for (const auto& k : cases)
        for (const int threads : { 1, 8 })
        {
            SCOPED_TRACE(std::string(k.name) + ", threads " + std::to_string(threads));
            AllP p;
            for (const int m : k.modules)
                p.on[m] = true;
            p.sa.type = 2;
            p.sa.drive = 6.0f;
            p.st.mono = 250.0f;
            p.st.wh = 85.0f;
            p.cl.ceil = -3.0f;
            p.li.gain = 6.0f;
            const Heard h = verifyAndPlay(p, c, a, settings, threads);
            ASSERT_TRUE(h.v.ok);
            ASSERT_TRUE(h.kept);
            ASSERT_EQ(h.d.size(), 1u);
            EXPECT_LT(h.d[0].worstSecond, -60.0);
            EXPECT_LT(h.d[0].largest, -60.0);
            std::printf("%s, threads %d: worst second %.1f dB under the signal, largest difference %.1f dBFS\n", k.name,
                        threads, -h.d[0].worstSecond, h.d[0].largest);
        }
}

TEST(Sections, HeavyMixIsLimitedHard)
{
    // The fixture must do what its name says, or the comparison above proves little.
    const auto& s = solvedMixes()[0];
    const VerifyResult v = verifyWhole(s.params, s.mix.capture, s.analysis, s.settings, true, nullptr, nullptr,
                                       false, nullptr, 8);
    ASSERT_TRUE(v.ok);
    EXPECT_GT(v.limitMax, 3.0f);
}

} // namespace
} // namespace lt
