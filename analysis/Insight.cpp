// measureInsight: preconditions and the held/hit separation, then frame
// levels, kick hits, the per-second records, bass notes and the track
// metrics built from the frames' band powers.

#include "analysis/Insight.h"
#include "analysis/InsightStages.h"
#include "analysis/AnalysisDsp.h"
#include "analysis/Genres.h"
#include "analysis/Standards.h"
#include "engine/dsp/Filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <thread>

namespace lt
{

static_assert(std::size(Insight {}.metric) == kInsightStdRows, "one genre statistic per insight metric");

namespace
{

constexpr auto kClassMiddle = static_cast<std::uint8_t>(CellClass::middle);
constexpr auto kClassLoud = static_cast<std::uint8_t>(CellClass::loud);
constexpr int kParts = 4;

float powerDb(double p)
{
    return static_cast<float>(dsp::powerToDb(p));
}

double dbPower(float db)
{
    return std::pow(10.0, static_cast<double>(db) / 10.0);
}

template <typename T, typename Get>
std::vector<float> collect(const std::vector<T>& items, const std::vector<int>& which, Get get)
{
    std::vector<float> v;
    v.reserve(which.size());
    for (int i : which)
        v.push_back(get(items[static_cast<size_t>(i)]));
    return v;
}

const float* partOf(const FrameBands& fb, int part)
{
    switch (part)
    {
        case centreHeldPart: return fb.centreHeld;
        case centreHitPart: return fb.centreHit;
        case sideHeldPart: return fb.sideHeld;
        default: return fb.sideHit;
    }
}

// Mean of 10 log10 of a band quantity over bands lo .. hi.
template <typename Power>
float meanDb(int lo, int hi, Power power)
{
    double sum = 0.0;
    for (int b = lo; b <= hi; ++b)
        sum += powerDb(power(b));
    return static_cast<float>(sum / (hi - lo + 1));
}

} // namespace

Insight insightFromFrames(const Capture& capture, const Analysis& analysis, const InsightGeometry& geo,
                          const std::vector<FrameBands>& frames, const InsightProgress& progress)
{
    const int F = static_cast<int>(frames.size());
    const double sr = capture.sampleRate;
    const size_t n = capture.left.size();
    const int cellCount = std::clamp(analysis.cellCount, 0, static_cast<int>(std::size(analysis.cellClass)));

    // Section cell holding time t (s), clamped to the cells in use; a
    // damaged cell length reads as cell 0.
    const auto cellAt = [&](double t) {
        const double c = analysis.cellSeconds > 0.0f ? std::floor(t / analysis.cellSeconds) : 0.0;
        return c >= 0.0 ? static_cast<int>(std::min(c, static_cast<double>(cellCount - 1))) : 0;
    };

    // ---- frame levels and loud frames
    std::vector<std::array<float, kNumBands>> frameBandDb(static_cast<size_t>(F));
    std::vector<float> frameLevel(static_cast<size_t>(F)), frameTime(static_cast<size_t>(F));
    std::vector<char> loudFrame(static_cast<size_t>(F));
    for (int f = 0; f < F; ++f)
    {
        const FrameBands& fb = frames[static_cast<size_t>(f)];
        auto& row = frameBandDb[static_cast<size_t>(f)];
        for (int b = 0; b < kNumBands; ++b)
            row[static_cast<size_t>(b)] = powerDb(static_cast<double>(fb.centreHeld[b]) + fb.centreHit[b]
                                                  + fb.sideHeld[b] + fb.sideHit[b]);
        double sum = 0.0;
        for (int b = 7; b <= 25; ++b)
            sum += row[static_cast<size_t>(b)];
        const float level = static_cast<float>(sum / 19.0);
        const float time = static_cast<float>((static_cast<double>(f) * geo.hop + geo.N / 2) / sr);
        frameLevel[static_cast<size_t>(f)] = level;
        frameTime[static_cast<size_t>(f)] = time;
        loudFrame[static_cast<size_t>(f)] =
            level > -90.0f && (cellCount == 0 || analysis.cellClass[cellAt(time)] == kClassLoud);
    }

    Insight out;

    // ---- kick band, kick levels and kick hits
    const float kickFreq = analysis.kickValid && analysis.kickHz > 30.0f ? analysis.kickHz : 55.0f;
    int kb = 0;
    {
        double best = std::abs(std::log2(static_cast<double>(kBandHz[0]) / kickFreq));
        for (int b = 1; b < kNumBands; ++b)
        {
            const double d = std::abs(std::log2(static_cast<double>(kBandHz[b]) / kickFreq));
            if (d < best)
            {
                best = d;
                kb = b;
            }
        }
    }
    out.kickBandHz = kBandHz[kb];
    const int kickLo = std::max(kb, 2) - 1, kickHi = std::min(kb, 8) + 1;

    std::vector<float> kickHitDb(static_cast<size_t>(F)), kickHeldDb(static_cast<size_t>(F));
    std::vector<float> loudKick;
    for (int f = 0; f < F; ++f)
    {
        const FrameBands& fb = frames[static_cast<size_t>(f)];
        double hit = 0.0, held = 0.0;
        for (int b = kickLo; b <= kickHi; ++b)
        {
            hit += fb.centreHit[b];
            held += fb.centreHeld[b];
        }
        kickHitDb[static_cast<size_t>(f)] = powerDb(hit);
        kickHeldDb[static_cast<size_t>(f)] = powerDb(held);
        if (loudFrame[static_cast<size_t>(f)])
            loudKick.push_back(kickHitDb[static_cast<size_t>(f)]);
    }
    // A hit stands 6 dB over the typical frame of the kick band and is the
    // kick's: no more than 15 dB under the loudest hits (the 99th percentile).
    // Where the kick band is almost empty between the kicks, the first rule
    // alone would take the bumps there (a bass note's attack, the end of a
    // kick's tail) for hits, and a clean kick would read as buried.
    float kickThr = 0.0f;
    if (!loudKick.empty())
    {
        std::sort(loudKick.begin(), loudKick.end());
        kickThr = std::max(percentileOfSorted(loudKick, 50.0f) + 6.0f, percentileOfSorted(loudKick, 99.0f) - 15.0f);
    }
    const int minGap = std::max(static_cast<int>(sr * 0.25 / geo.hop), 2);
    std::vector<int> hits;
    for (int f = 1; f <= F - 2; ++f)
    {
        const float v = kickHitDb[static_cast<size_t>(f)];
        if (!loudFrame[static_cast<size_t>(f)] || !(v >= kickThr))
            continue;
        bool peak = true;
        for (int k = std::max(f - 3, 0); k <= std::min(f + 3, F - 1) && peak; ++k)
            peak = k == f || kickHitDb[static_cast<size_t>(k)] < v;
        if (!peak || (!hits.empty() && f - hits.back() < minGap))
            continue;
        hits.push_back(f);
    }
    out.frames = static_cast<int>(hits.size());

    // ---- loud time
    int loudCount = 0;
    for (char l : loudFrame)
        loudCount += l ? 1 : 0;
    const double loudTime = loudCount * (geo.hop / sr);

    // ---- seconds: accumulation
    const int S = std::max(static_cast<int>(std::floor(static_cast<double>(n) / sr)), 1);
    const auto secondOf = [S](float time) { return std::clamp(static_cast<int>(time), 0, S - 1); };
    std::vector<int> frameCount(static_cast<size_t>(S), 0);
    std::vector<std::array<double, kParts * kNumBands>> sums(static_cast<size_t>(S));
    std::vector<std::vector<int>> secondFrames(static_cast<size_t>(S));
    for (auto& s : sums)
        s.fill(0.0);
    for (int f = 0; f < F; ++f)
    {
        const int s = secondOf(frameTime[static_cast<size_t>(f)]);
        ++frameCount[static_cast<size_t>(s)];
        auto& acc = sums[static_cast<size_t>(s)];
        for (int k = 0; k < kParts; ++k)
        {
            const float* P = partOf(frames[static_cast<size_t>(f)], k);
            for (int b = 0; b < kNumBands; ++b)
                acc[static_cast<size_t>(k * kNumBands + b)] += P[b];
        }
        secondFrames[static_cast<size_t>(s)].push_back(f);
    }

    // ---- seconds: per-second fields
    std::vector<InsightSecond> seconds(static_cast<size_t>(S));
    std::vector<std::array<double, kParts * kNumBands>> meanPower(static_cast<size_t>(S));
    std::vector<float> centreOverSide[kNumBands];  // per band, over the loud seconds
    const auto rate = static_cast<std::int64_t>(sr);
    std::vector<float> scratch;
    // The peaks over the level are the music's, its offset taken out.
    const double offsetL = offsetOf(capture.left.data(), n), offsetR = offsetOf(capture.right.data(), n);
    for (int s = 0; s < S; ++s)
    {
        InsightSecond& sec = seconds[static_cast<size_t>(s)];
        auto& mp = meanPower[static_cast<size_t>(s)];
        const double cnt = std::max(frameCount[static_cast<size_t>(s)], 1);
        for (size_t j = 0; j < mp.size(); ++j)
            mp[j] = sums[static_cast<size_t>(s)][j] / cnt;
        const auto P = [&mp](int part, int b) { return mp[static_cast<size_t>(part * kNumBands + b)]; };
        const auto total = [&P](int b) { return P(0, b) + P(1, b) + P(2, b) + P(3, b); };

        sec.time = static_cast<float>(s);
        if (cellCount > 0)
        {
            const int cell = cellAt(s + 0.5);
            sec.cellClass = analysis.cellClass[cell];
            sec.cellLoudness = analysis.cellLoudness[cell];
        }
        for (int k = 0; k < kParts; ++k)
            for (int b = 0; b < kNumBands; ++b)
                sec.bandLevels[k][b] = powerDb(P(k, b));
        sec.level = meanDb(7, 25, total);

        const auto& fl = secondFrames[static_cast<size_t>(s)];
        if (fl.size() >= 8)
        {
            for (int b = 0; b < kNumBands; ++b)
            {
                scratch.clear();
                for (int f : fl)
                    scratch.push_back(frameBandDb[static_cast<size_t>(f)][static_cast<size_t>(b)]);
                std::sort(scratch.begin(), scratch.end());
                sec.bandPeak[b] = percentileOfSorted(scratch, 95.0f) - percentileOfSorted(scratch, 50.0f);
            }
        }

        {
            const auto from = std::min(static_cast<std::int64_t>(s) * rate, static_cast<std::int64_t>(n));
            const auto to = std::min(static_cast<std::int64_t>(s + 1) * rate, static_cast<std::int64_t>(n));
            float pk = 0.0f;
            double ms = 0.0;
            for (auto i = from; i < to; ++i)
            {
                const auto l = static_cast<float>(soundSample(capture.left[static_cast<size_t>(i)]) - offsetL);
                const auto r = static_cast<float>(soundSample(capture.right[static_cast<size_t>(i)]) - offsetR);
                pk = std::max({ pk, std::abs(l), std::abs(r) });
                ms += 0.5 * (static_cast<double>(l) * l + static_cast<double>(r) * r);
            }
            ms /= static_cast<double>(std::max<std::int64_t>(to - from, 1));
            sec.peakOverLevel = ms > 1e-12 ? static_cast<float>(dsp::gainToDb(pk) - dsp::powerToDb(ms)) : 0.0f;
        }

        sec.mud = meanDb(11, 14, [&P](int b) { return P(0, b) + P(2, b); }) - sec.level;
        sec.presence = meanDb(20, 24, total) - sec.level;
        for (int r = 0; r < 6; ++r)
        {
            double pc = 0.0, ps = 0.0;
            for (int b = kRegionBands[r][0]; b <= kRegionBands[r][1]; ++b)
            {
                pc += P(0, b) + P(1, b);
                ps += P(2, b) + P(3, b);
            }
            sec.centreShare[r] = pc + ps > 1e-20 ? static_cast<float>((pc - ps) / (pc + ps)) : 1.0f;
        }
        if (sec.cellClass == kClassLoud && sec.level > -90.0f)
            for (int b = 0; b < kNumBands; ++b)
                centreOverSide[b].push_back(sec.bandLevels[centreHeldPart][b] - sec.bandLevels[sideHeldPart][b]);
    }

    if (progress && !progress(0.85f))
        return {};

    // ---- kick over bass
    {
        std::vector<float> track;
        std::vector<std::vector<float>> perSecond(static_cast<size_t>(S));
        for (int f : hits)
        {
            const float d = kickHitDb[static_cast<size_t>(f)] - kickHeldDb[static_cast<size_t>(f)];
            track.push_back(d);
            perSecond[static_cast<size_t>(secondOf(frameTime[static_cast<size_t>(f)]))].push_back(d);
        }
        for (int s = 0; s < S; ++s)
            if (!perSecond[static_cast<size_t>(s)].empty())
                seconds[static_cast<size_t>(s)].kickOverBass = medianOf(std::move(perSecond[static_cast<size_t>(s)]));
        if (hits.size() > 15)
        {
            out.measured[kickOverBass] = 0.3 * loudTime <= static_cast<double>(hits.size());
            if (out.measured[kickOverBass])
                out.metric[kickOverBass] = medianOf(track);
        }
    }

    // ---- the seconds the track metrics use
    std::vector<int> L;
    for (int s = 0; s < S; ++s)
        if (seconds[static_cast<size_t>(s)].cellClass == kClassLoud && seconds[static_cast<size_t>(s)].level > -90.0f)
            L.push_back(s);
    if (L.size() < 3)
    {
        L.clear();
        for (int s = 0; s < S; ++s)
            if (seconds[static_cast<size_t>(s)].level > -90.0f)
                L.push_back(s);
    }
    if (L.empty())
    {
        out.seconds = std::move(seconds);
        return out;  // nothing above -90 dB: not valid, seconds filled
    }

    const auto field = [&](auto get) { return collect(seconds, L, get); };
    const auto bandPowerOf = [&](int s, int part, int b) {
        return dbPower(seconds[static_cast<size_t>(s)].bandLevels[part][b]);
    };

    // ---- metrics 0, 5, 6, 7
    out.metric[mud] = medianOf(field([](const InsightSecond& x) { return x.mud; }));
    out.measured[mud] = true;
    out.metric[presenceLoud] = percentileOf(field([](const InsightSecond& x) { return x.presence; }), 95.0f);
    out.measured[presenceLoud] = true;
    const auto spike = [&](int lo, int hi) {
        return medianOf(field([lo, hi](const InsightSecond& x) {
            double sum = 0.0;
            for (int b = lo; b <= hi; ++b)
                sum += x.bandPeak[b];
            const std::vector<float> typical(x.bandPeak + 7, x.bandPeak + 26);
            return static_cast<float>(sum / (hi - lo + 1)) - medianOf(typical);
        }));
    };
    out.metric[spikeMid] = spike(20, 24);
    out.measured[spikeMid] = true;
    out.metric[spikeHigh] = spike(25, 28);
    out.measured[spikeHigh] = true;

    // ---- bass notes
    {
        static constexpr float kNoteWeight[10] = { 0, 0, -14.0f, -11.0f, -8.5f, -6.5f, -4.5f, -3.5f, -2.5f, -1.5f };
        const auto noteLevel = [&](int f, int b) {
            return powerDb(frames[static_cast<size_t>(f)].centreHeld[b]) + kNoteWeight[b];
        };
        std::vector<float> vmax;
        for (int f = 0; f < F; ++f)
        {
            if (!loudFrame[static_cast<size_t>(f)])
                continue;
            float m = -200.0f;
            for (int b = 2; b <= 9; ++b)
                m = std::max(m, noteLevel(f, b));
            vmax.push_back(m);
        }
        const float noteThr = vmax.empty() ? 0.0f : percentileOf(std::move(vmax), 50.0f) - 6.0f;

        std::vector<float> track;
        std::vector<float> perBand[10];
        std::vector<std::pair<int, float>> notes;  // frame, note value
        for (int f = 0; f < F; ++f)
        {
            if (!loudFrame[static_cast<size_t>(f)])
                continue;
            int band = -1;
            float best = -200.0f;
            for (int b = 2; b <= 9; ++b)
            {
                const float v = noteLevel(f, b);
                if (v > best)
                {
                    best = v;
                    band = b;
                }
            }
            if (band < 0 || best < noteThr)
                continue;
            const float d = best - frameLevel[static_cast<size_t>(f)];
            track.push_back(d);
            perBand[band].push_back(d);
            notes.emplace_back(f, d);
        }

        out.boomHz = kBandHz[5];
        if (track.size() >= 40)
        {
            const float typical = medianOf(track);
            const size_t need = std::max<size_t>(track.size() / 20, 10);
            float bestExcess = 0.0f;
            int bestBand = 5;
            for (int b = 2; b <= 9; ++b)
            {
                if (perBand[b].size() < need)
                    continue;
                const float excess = medianOf(perBand[b]) - typical;
                if (excess > bestExcess)
                {
                    bestExcess = excess;
                    bestBand = b;
                }
            }
            out.metric[bassBoom] = bestExcess;
            out.measured[bassBoom] = true;
            out.boomHz = kBandHz[bestBand];

            std::vector<std::vector<float>> perSecond(static_cast<size_t>(S));
            for (const auto& [f, d] : notes)
                perSecond[static_cast<size_t>(secondOf(frameTime[static_cast<size_t>(f)]))].push_back(d - typical);
            for (int s = 0; s < S; ++s)
                if (!perSecond[static_cast<size_t>(s)].empty())
                    seconds[static_cast<size_t>(s)].bassBoom = percentileOf(std::move(perSecond[static_cast<size_t>(s)]), 75.0f);
        }
    }

    // ---- lead: metrics 4 and 3
    {
        float adv[kNumBands];
        for (int b = 0; b < kNumBands; ++b)
            adv[b] = centreOverSide[b].empty() ? 0.0f : medianOf(centreOverSide[b]);
        const float typical = medianOf(std::vector<float>(adv + 12, adv + 27));
        float bestAvg = -100.0f;
        int start = -1;
        for (int s = 14; s <= 22; ++s)
        {
            const float avg = (adv[s] + adv[s + 1] + adv[s + 2] + adv[s + 3]) * 0.25f;
            if (avg > bestAvg)
            {
                bestAvg = avg;
                start = s;
            }
        }
        if (start >= 0)
        {
            out.metric[leadStandOut] = bestAvg - typical;
            out.measured[leadStandOut] = true;
            if (out.metric[leadStandOut] >= 2.5f)
            {
                // The window's own four bands, lower edge of the first to upper edge of the last.
                out.leadBand[0] = kBandHz[start] * 0.8909f;
                out.leadBand[1] = kBandHz[start + 3] * 1.1225f;
                std::vector<float> values;
                for (int s : L)
                {
                    double lead = 0.0, rest = 0.0;
                    for (int b = start; b <= start + 3; ++b)
                    {
                        lead += bandPowerOf(s, centreHeldPart, b);
                        rest += bandPowerOf(s, centreHitPart, b) + bandPowerOf(s, sideHeldPart, b)
                                + bandPowerOf(s, sideHitPart, b);
                    }
                    const float v = powerDb(lead) - powerDb(rest);
                    seconds[static_cast<size_t>(s)].leadOverRest = v;
                    values.push_back(v);
                }
                out.metric[leadOverRest] = medianOf(std::move(values));
                out.measured[leadOverRest] = true;
            }
        }
    }

    // ---- region shares, metrics 8 and 13
    {
        double region[6][kParts] = {};
        double sideHeld = 0.0, centreHeld = 0.0, lowHit = 0.0, lowHeld = 0.0;
        for (int s : L)
        {
            for (int r = 0; r < 6; ++r)
                for (int b = kRegionBands[r][0]; b <= kRegionBands[r][1]; ++b)
                    for (int k = 0; k < kParts; ++k)
                        region[r][k] += bandPowerOf(s, k, b);
            for (int b = 12; b <= 22; ++b)
            {
                sideHeld += bandPowerOf(s, sideHeldPart, b);
                centreHeld += bandPowerOf(s, centreHeldPart, b);
            }
            for (int b = 3; b <= 8; ++b)
            {
                lowHit += bandPowerOf(s, centreHitPart, b);
                lowHeld += bandPowerOf(s, centreHeldPart, b);
            }
        }
        for (int r = 0; r < 6; ++r)
        {
            const double sum = region[r][0] + region[r][1] + region[r][2] + region[r][3];
            for (int k = 0; k < kParts; ++k)
                out.regionShare[r][k] = static_cast<float>(region[r][k] / sum);
        }
        out.metric[sideOverCentre] = powerDb(sideHeld) - powerDb(centreHeld);
        out.measured[sideOverCentre] = true;
        out.metric[lowHitOverHeld] = powerDb(lowHit) - powerDb(lowHeld);
        out.measured[lowHitOverHeld] = true;
    }

    // ---- metrics 9, 10, 11, 12
    {
        std::vector<float> corr;
        for (int s : L)
        {
            double pc = 0.0, ps = 0.0;
            for (int b = 9; b <= 26; ++b)
            {
                pc += bandPowerOf(s, centreHeldPart, b) + bandPowerOf(s, centreHitPart, b);
                ps += bandPowerOf(s, sideHeldPart, b) + bandPowerOf(s, sideHitPart, b);
            }
            corr.push_back(static_cast<float>((pc - ps) / (pc + ps)));
        }
        out.metric[correlationLow] = percentileOf(std::move(corr), 5.0f);
        out.measured[correlationLow] = true;

        out.metric[peakOverLevel] = medianOf(field([](const InsightSecond& x) { return x.peakOverLevel; }));
        out.measured[peakOverLevel] = true;

        const auto loudness = field([](const InsightSecond& x) { return x.cellLoudness; });
        if (L.size() >= 10)
        {
            std::vector<float> sorted = loudness;
            std::sort(sorted.begin(), sorted.end());
            out.metric[loudSpread] = percentileOfSorted(sorted, 90.0f) - percentileOfSorted(sorted, 10.0f);
            out.measured[loudSpread] = true;
        }

        double middleSum = 0.0;
        int middleCount = 0;
        for (const auto& sec : seconds)
            if (sec.cellClass == kClassMiddle && sec.cellLoudness > -70.0f)
            {
                middleSum += sec.cellLoudness;
                ++middleCount;
            }
        if (middleCount >= 8)
        {
            double loudSum = 0.0;
            for (float v : loudness)
                loudSum += v;
            out.metric[loudOverMiddle] =
                static_cast<float>(loudSum / static_cast<double>(loudness.size()) - middleSum / middleCount);
            out.measured[loudOverMiddle] = true;
        }
    }

    out.seconds = std::move(seconds);
    out.duration = static_cast<float>(static_cast<double>(n) / sr);
    out.valid = true;
    if (progress)
        progress(1.0f);
    return out;
}

Insight measureInsight(const Capture& capture, const Analysis& analysis, const InsightProgress& progress, int threads)
{
    const double sr = capture.sampleRate;
    const auto n = static_cast<std::int64_t>(capture.left.size());
    if (!analysis.valid || !(sr >= kLowestSampleRate) || !std::isfinite(sr))
        return {};
    if (static_cast<double>(n) < std::trunc(4.0 * sr) || static_cast<std::int64_t>(capture.right.size()) != n)
        return {};
    const InsightGeometry geo = insightGeometry(static_cast<size_t>(n), sr);
    if ((n - geo.N) / geo.hop <= 38)
        return {};

    const BandBins bins = makeBandBins(geo.N, sr);
    const int T = threads > 0 ? threads : insightThreadCount(std::thread::hardware_concurrency());
    const std::vector<FrameBands> frames = separateFrames(capture, geo, bins, T);
    if (static_cast<int>(frames.size()) != geo.F)
        return {};
    if (progress && !progress(0.7f))
        return {};
    return insightFromFrames(capture, analysis, geo, frames, progress);
}

bool kickFound(const Analysis& analysis, const Insight& insight)
{
    // Hits on the beat with no body at 40-100 Hz are a clap or a snare on the
    // beat, no kick drum; the hits the insight then counts in the band around
    // that beat's low end are the bass's own notes, no kick's either.
    if (analysis.valid && analysis.kickValid)
        return !(analysis.kickBoxiness > kNoKickBodyDb);
    return insight.valid && insight.measured[InsightMetric::kickOverBass];
}

bool leadFound(const Insight& insight)
{
    return insight.valid && insight.measured[InsightMetric::leadOverRest];
}

} // namespace lt
