// Renders of the excerpt kept during a solve, so that no step renders what
// an earlier one already has.

#include "solver/SolveStages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt
{

namespace
{
bool sameRecord(const AllP& a, const AllP& b, int m)
{
    switch (m)
    {
        case 0: return std::equal(std::begin(a.rp), std::end(a.rp), std::begin(b.rp));
        case 1: return a.eq == b.eq;
        case 2: return a.sc == b.sc && a.scCurve == b.scCurve;
        case 3: return a.mb == b.mb;
        case 4: return a.sa == b.sa;
        case 5: return a.st == b.st;
        case 6: return a.cl == b.cl;
        case 7: return a.li == b.li;
        case 8: return a.di == b.di;
        default: return false;
    }
}

void copyRecord(AllP& dst, const AllP& src, int m)
{
    switch (m)
    {
        case 0: std::copy(std::begin(src.rp), std::end(src.rp), std::begin(dst.rp)); break;
        case 1: dst.eq = src.eq; break;
        case 2:
            dst.sc = src.sc;
            dst.scCurve = src.scCurve;
            break;
        case 3: dst.mb = src.mb; break;
        case 4: dst.sa = src.sa; break;
        case 5: dst.st = src.st; break;
        case 6: dst.cl = src.cl; break;
        case 7: dst.li = src.li; break;
        case 8: dst.di = src.di; break;
        default: break;
    }
}

// Renders n samples through modules [from, out.to) with out.params into out:
// the audio alone (its true peak is measured by the step that reads it).
void renderInto(ChainAudio& out, const float* left, const float* right, int n, int from,
                const std::atomic<bool>* cancel, int threads)
{
    RenderStats stats;
    stats.audioOnly = true;
    stats.cancel = cancel;
    stats.threads = threads;
    renderCounted(out.params, left, right, n, out.sampleRate, out.left, out.right, stats, from, out.to);
    out.truePeak = std::numeric_limits<float>::quiet_NaN();
}
} // namespace

bool sameModules(const AllP& a, const AllP& b, int from, int to)
{
    for (int m = std::max(from, 0); m < std::min(to, kNumModules); ++m)
        if (a.on[m] != b.on[m] || (a.on[m] && !sameRecord(a, b, m)))
            return false;
    return true;
}

void copyModules(AllP& dst, const AllP& src, int from, int to)
{
    for (int m = std::max(from, 0); m < std::min(to, kNumModules); ++m)
    {
        dst.on[m] = src.on[m];
        copyRecord(dst, src, m);
    }
}

float truePeakOf(const ChainAudio& audio)
{
    if (!std::isnan(audio.truePeak))
        return audio.truePeak;
    detail::solverWork().renders.fetch_add(1, std::memory_order_relaxed);
    const int n = static_cast<int>(std::min(audio.left.size(), audio.right.size()));
    return outputTruePeak(audio.left.data(), audio.right.data(), n, audio.sampleRate);
}

//==============================================================================
const ChainAudio* ChainRenders::find(const AllP& p, int to, double sampleRate) const
{
    if (to < 1 || to > kNumModules)
        return nullptr;
    const ChainAudio& k = kept[static_cast<size_t>(to)];
    return k.to == to && k.sampleRate == sampleRate && sameModules(k.params, p, 0, to) ? &k : nullptr;
}

const ChainAudio& ChainRenders::carry(const ChainAudio& from, const AllP& p, int to)
{
    ChainAudio next;
    next.to = to;
    next.params = from.params;
    copyModules(next.params, p, from.to, to);
    next.sampleRate = from.sampleRate;
    if (const ChainAudio* hit = find(next.params, to, next.sampleRate))
        return *hit;
    const int n = static_cast<int>(std::min(from.left.size(), from.right.size()));
    renderInto(next, from.left.data(), from.right.data(), n, from.to, cancel, threads);
    keep(std::move(next));
    return kept[static_cast<size_t>(to)];
}

const ChainAudio& ChainRenders::through(const Capture& excerpt, const AllP& p, int to, double sampleRate)
{
    if (const ChainAudio* hit = find(p, to, sampleRate))
        return *hit;
    for (int k = to - 1; k >= 1; --k)
        if (const ChainAudio* part = find(p, k, sampleRate))
            return carry(*part, p, to);

    ChainAudio next;
    next.to = to;
    next.params = p;
    next.sampleRate = sampleRate;
    const int n = static_cast<int>(std::min(excerpt.left.size(), excerpt.right.size()));
    renderInto(next, excerpt.left.data(), excerpt.right.data(), n, 0, cancel, threads);
    keep(std::move(next));
    return kept[static_cast<size_t>(to)];
}

ChainAudio ChainRenders::take(int to)
{
    if (to < 1 || to > kNumModules)
        return {};
    ChainAudio out = std::move(kept[static_cast<size_t>(to)]);
    kept[static_cast<size_t>(to)] = ChainAudio {};
    return out;
}

void ChainRenders::keep(ChainAudio audio)
{
    if (audio.to >= 1 && audio.to <= kNumModules)
        kept[static_cast<size_t>(audio.to)] = std::move(audio);
}

} // namespace lt
