// Ring detection: narrow steady peaks of the long-term frames, filed into
// quarter-tone slots from 120 Hz, that are present in much of the loud part,
// narrow, steady in pitch, not part of a musical note and not the edge of a
// band-limited file's spectrum.

#include "analysis/AnalyseParts.h"
#include "analysis/Standards.h"
#include "engine/dsp/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lt::analysis
{

namespace
{
constexpr int kSlots = 160;

int slotOf(double f)
{
    if (!(f > 0.0))
        return -1;
    const double s = std::floor(std::log2(f / 120.0) * 24.0);
    return s < 0.0 || s >= kSlots ? (s < 0.0 ? -1 : kSlots) : static_cast<int>(s);
}

bool slotValid(int s)
{
    return s >= 0 && s < kSlots;
}

double slotCentreHz(int s)
{
    return 120.0 * std::pow(2.0, (s + 0.5) / 24.0);
}

// Debug lines on standard error, switched on by LT_RES_DEBUG; read once.
bool debugOn()
{
    static const bool on = std::getenv("LT_RES_DEBUG") != nullptr;
    return on;
}

struct Det
{
    int frame;
    float log2f;
    float excess;
    float mid;
    float side;
};

// How far (dB) the long-term level over the whole tone above f lies under
// the level over the whole tone below it; the ring's own bins (a quarter
// tone either side) are left out.
double bandEdgeDrop(const std::vector<float>& t, double df, double f)
{
    const int last = static_cast<int>(t.size()) - 1;
    const auto meanDb = [&](double loHz, double hiHz) {
        const int a = std::clamp(static_cast<int>(std::ceil(loHz / df)), 1, last);
        const int b = std::clamp(static_cast<int>(std::floor(hiHz / df)), a, last);
        double sum = 0.0;
        for (int k = a; k <= b; ++k)
            sum += std::log10(std::max(static_cast<double>(t[static_cast<size_t>(k)]), 1e-30));
        return 10.0 * sum / (b - a + 1);
    };
    constexpr double tone = 1.122462048309373, quarter = 1.029302236643492;
    if (last < 2 || f * tone >= df * last)
        return 200.0; // the tone above lies past the spectrum's end
    return meanDb(f / tone, f / quarter) - meanDb(f * quarter, f * tone);
}

// A drop over two whole tones no mix's slope reaches: a cut band's edge.
constexpr double kBandEdgeDropDb = 20.0;

struct Cand
{
    int slot;
    float presence;
    float excess;
};
} // namespace

struct RingDetector::Impl
{
    int Z, half;
    double df;
    std::vector<float> history[4];
    std::vector<double> sum, avg, cum;
    int held = 0, next = 0;
    long long prevPos = -1;
    int frames = 0;
    std::vector<Det> dets[kSlots];

    // One detection per frame from the slots a..b: the largest excess in each
    // frame (the lower slot on a tie), in frame order.
    std::vector<Det> neighbourhood(int a, int b) const
    {
        a = std::max(a, 0);
        b = std::min(b, kSlots - 1);
        std::vector<Det> out;
        if (a > b)
            return out;
        size_t head[kSlots] {};
        for (;;)
        {
            int frame = -1;
            for (int s = a; s <= b; ++s)
                if (head[s] < dets[s].size() && (frame < 0 || dets[s][head[s]].frame < frame))
                    frame = dets[s][head[s]].frame;
            if (frame < 0)
                return out;
            const Det* best = nullptr;
            for (int s = a; s <= b; ++s)
                if (head[s] < dets[s].size() && dets[s][head[s]].frame == frame)
                {
                    const Det& d = dets[s][head[s]++];
                    if (best == nullptr || d.excess > best->excess)
                        best = &d;
                }
            out.push_back(*best);
        }
    }

    // Whether frequency g (log2) shows in the frame: a detection of the slots
    // around it within a quarter semitone.
    bool present(double log2g, int slot, int frame) const
    {
        for (int s = std::max(slot - 1, 0); s <= std::min(slot + 1, kSlots - 1); ++s)
        {
            const auto& list = dets[s];
            auto it = std::lower_bound(list.begin(), list.end(), frame, [](const Det& d, int f) { return d.frame < f; });
            if (it != list.end() && it->frame == frame && std::abs(12.0 * (it->log2f - log2g)) <= 0.25)
                return true;
        }
        return false;
    }

    // Frames of the ring in which every given frequency is present.
    int framesWithAll(const std::vector<Det>& ringFrames, const double* freqs, int count) const
    {
        int slots[3];
        double logs[3];
        for (int i = 0; i < count; ++i)
        {
            slots[i] = slotOf(freqs[i]);
            logs[i] = std::log2(freqs[i]);
        }
        int hits = 0;
        for (const Det& d : ringFrames)
        {
            bool all = true;
            for (int i = 0; i < count && all; ++i)
                all = present(logs[i], slots[i], d.frame);
            hits += all ? 1 : 0;
        }
        return hits;
    }

    bool partOfNote(double f, const std::vector<Det>& ringFrames) const
    {
        const double half = 0.5 * std::max<double>(static_cast<double>(ringFrames.size()), 1.0);
        for (double g : { 2.0 * f, 0.5 * f })
            if (slotValid(slotOf(g)) && framesWithAll(ringFrames, &g, 1) >= half)
                return true;
        for (int k = 2; k <= 8; ++k)
        {
            const double partners[3] = { f * (k - 1) / k, f * (k + 1) / k, f * (k + 2) / k };
            double taken[2];
            int count = 0;
            bool failed = false;
            for (int i = 0; i < 3 && count < 2; ++i)
            {
                const double g = partners[i];
                if (g < 120.0)
                    continue;
                if (!slotValid(slotOf(g)))
                {
                    if (i == 2)
                        failed = true;
                    continue;
                }
                taken[count++] = g;
            }
            if (failed || count < 2)
                continue;
            if (framesWithAll(ringFrames, taken, 2) >= half)
                return true;
        }
        return false;
    }
};

RingDetector::RingDetector(int frameSize, double binHz) : impl(new Impl)
{
    impl->Z = frameSize;
    impl->half = frameSize / 2;
    impl->df = binHz;
    const auto bins = static_cast<size_t>(impl->half + 1);
    for (auto& h : impl->history)
        h.assign(bins, 0.0f);
    impl->sum.assign(bins, 0.0);
    impl->avg.assign(bins, 0.0);
    impl->cum.assign(bins + 1, 0.0);
}

RingDetector::~RingDetector()
{
    delete impl;
}

void RingDetector::addFrame(long long pos, const float* spectrum, const float* midPower, const float* sidePower)
{
    Impl& d = *impl;
    const int half = d.half;
    const double df = d.df;
    if (d.frames == 0 || pos != d.prevPos + d.Z / 4)
    {
        std::fill(d.sum.begin(), d.sum.end(), 0.0);
        d.held = 0;
        d.next = 0;
    }
    const double divisor = std::min(d.held + 1, 4);
    auto& slotValues = d.history[d.next];
    double mx = 0.0;
    for (int k = 0; k <= half; ++k)
    {
        if (d.held == 4)
            d.sum[static_cast<size_t>(k)] -= slotValues[static_cast<size_t>(k)];
        slotValues[static_cast<size_t>(k)] = spectrum[k];
        d.sum[static_cast<size_t>(k)] += spectrum[k];
        const double v = std::max(d.sum[static_cast<size_t>(k)] / divisor, 0.0);
        d.avg[static_cast<size_t>(k)] = v;
        mx = std::max(mx, v);
    }
    d.held = std::min(d.held + 1, 4);
    d.next = (d.next + 1) % 4;

    const double floor = std::max(mx * 1e-12, 1e-30);
    d.cum[0] = 0.0;
    for (int k = 0; k <= half; ++k)
        d.cum[static_cast<size_t>(k + 1)] = d.cum[static_cast<size_t>(k)] + std::log10(floor + d.avg[static_cast<size_t>(k)]);

    struct Best
    {
        double excess = -1.0;
        int bin = -1;
        double f = 0.0;
    } best[kSlots];
    const auto& avg = d.avg;
    const int k0 = std::max(static_cast<int>(120.0 / df), 2);
    const int k1 = std::min(static_cast<int>(12000.0 / df) + 1, half - 1);
    for (int k = k0; k < k1; ++k)
    {
        const double a0 = avg[static_cast<size_t>(k)];
        if (!(avg[static_cast<size_t>(k - 1)] < a0 && a0 >= avg[static_cast<size_t>(k + 1)] && a0 >= mx * 1e-7))
            continue;
        const int lo = std::max(static_cast<int>(k / 1.122462048309373), 1);
        const int hi = std::min(static_cast<int>(k * 1.122462048309373) + 1, half);
        const double meanLevel = 10.0 * (d.cum[static_cast<size_t>(hi + 1)] - d.cum[static_cast<size_t>(lo)]) / (hi - lo + 1);
        const double excess = dsp::powerToDb(a0) - meanLevel;
        if (!(excess > 6.0))
            continue;
        const double ym = dsp::powerToDb(avg[static_cast<size_t>(k - 1)]), y0 = dsp::powerToDb(a0),
                     yp = dsp::powerToDb(avg[static_cast<size_t>(k + 1)]);
        const double den = ym - 2.0 * y0 + yp;
        const double offset = std::abs(den) > 1e-9 ? std::clamp((ym - yp) * 0.5 / den, -0.5, 0.5) : 0.0;
        const double f = df * (k + offset);
        const int s = slotOf(f);
        if (!slotValid(s))
            continue;
        if (excess > best[s].excess)
            best[s] = { excess, k, f };
    }
    for (int s = 0; s < kSlots; ++s)
        if (best[s].bin >= 0)
            d.dets[s].push_back({ d.frames, static_cast<float>(std::log2(best[s].f)), static_cast<float>(best[s].excess),
                                  midPower[best[s].bin], sidePower[best[s].bin] });
    d.prevPos = pos;
    ++d.frames;
}

void RingDetector::finish(const std::vector<float>& t, Analysis& a)
{
    const Impl& d = *impl;
    const double F = std::max(d.frames, 1);
    const int half = d.half;
    const double df = d.df;

    float presence[kSlots];
    for (int s = 0; s < kSlots; ++s)
        presence[s] = static_cast<float>(static_cast<double>(d.neighbourhood(s - 1, s + 1).size()) / F);

    std::vector<Cand> cands;
    for (int s = 0; s < kSlots; ++s)
    {
        if (presence[s] < 0.4f)
            continue;
        if ((s > 0 && presence[s] < presence[s - 1]) || (s < kSlots - 1 && presence[s] < presence[s + 1]))
            continue;
        std::vector<float> ex;
        for (const Det& det : d.neighbourhood(s - 1, s + 1))
            ex.push_back(det.excess);
        const float med = medianOf(std::move(ex));
        if (med >= kRingStartsDb)
            cands.push_back({ s, presence[s], med });
    }
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Cand& x, const Cand& y) { return x.presence * x.excess > y.presence * y.excess; });

    const bool debug = debugOn();
    if (debug)
        for (int s = 0; s < kSlots; ++s)
            if (presence[s] >= 0.3f)
                std::fprintf(stderr, "slot %d (%.0f Hz) presence %.2f\n", s, slotCentreHz(s), static_cast<double>(presence[s]));

    std::vector<int> accepted;
    std::vector<Resonance> found;
    const auto T = [&t](int i) { return static_cast<double>(t[static_cast<size_t>(i)]); };
    for (const Cand& c : cands)
    {
        const bool near = std::any_of(accepted.begin(), accepted.end(), [&c](int s) { return std::abs(s - c.slot) <= 2; });
        if (debug)
            std::fprintf(stderr, "cand slot %d presence %.2f excess %.1f near %d\n", c.slot, static_cast<double>(c.presence),
                         static_cast<double>(c.excess), near ? 1 : 0);
        if (near)
            continue;

        const auto ringFrames = d.neighbourhood(c.slot - 1, c.slot + 1);
        std::vector<float> logs;
        double midSum = 0.0, sideSum = 0.0;
        for (const Det& det : ringFrames)
        {
            logs.push_back(det.log2f);
            midSum += det.mid;
            sideSum += det.side;
        }
        const double f = logs.empty() ? std::pow(2.0, -100.0) : std::pow(2.0, static_cast<double>(medianOf(std::move(logs))));

        // Peak bin of the long-term spectrum near f.
        int best = static_cast<int>(std::lround(f / df));
        best = std::clamp(best, 0, half);
        for (int i = std::max(best, 3) - 2; i <= std::min(best + 2, half - 1); ++i)
            if (T(i) > T(best))
                best = i;

        // Half-power width.
        const double hp = T(best) * 0.5;
        int u = best;
        for (int steps = 0; steps < 400 && u + 1 <= std::max(best, half) && T(u + 1) > hp; ++steps)
            ++u;
        const int un = std::min(u + 1, half);
        double fu = T(u) > T(un) ? (T(u) - hp) / (T(u) - T(un)) : 0.5;
        int dn = best;
        for (int steps = 0; steps < 399 && dn - 1 >= 1 && T(dn - 1) > hp; ++steps)
            --dn;
        const int dp = std::max(dn - 1, 0);
        double fd = T(dn) > T(dp) ? (T(dn) - hp) / (T(dn) - T(dp)) : 0.5;
        fu = std::clamp(fu, 0.0, 1.0);
        fd = std::clamp(fd, 0.0, 1.0);
        const double w = std::max(((u + fu) - (dn - fd)) * df, df);
        const double Q = f / w;
        if (Q < 5.0)
        {
            if (debug)
                std::fprintf(stderr, "   %.0f Hz: broad (Q %.1f), tone not a ring\n", f, Q);
            continue;
        }
        const double q = std::clamp(Q, 4.0, 16.0);

        // Steady pitch: the spread of the detections around the slot stays
        // within the ring's own width.
        std::vector<float> semis;
        for (const Det& det : d.neighbourhood(c.slot - 4, c.slot + 4))
            semis.push_back(12.0f * det.log2f);
        const double spread = semis.empty() ? 0.0 : static_cast<double>(percentileOf(semis, 90.0f) - percentileOf(semis, 10.0f));
        const double W = 12.0 * std::log2((f + w / 2.0) / std::max(f - w / 2.0, 1.0));
        if (debug)
            std::fprintf(stderr, "   %.0f Hz: spread %.2f st, width %.2f st, q %.1f\n", f, spread, W, q);
        if (spread > std::max(1.5 * W, 0.75))
            continue;

        // A peak where the file's band ends (a low sample rate's or a
        // codec's cut) stands over surroundings that are half empty: the
        // long-term level a whole tone above it falls far under the level a
        // whole tone below it. That is the edge of the band, not a ring.
        const double drop = bandEdgeDrop(t, df, f);
        if (debug)
            std::fprintf(stderr, "   %.0f Hz: level a tone above %.1f dB under a tone below\n", f, drop);
        if (drop > kBandEdgeDropDb)
            continue;

        if (d.partOfNote(f, ringFrames))
        {
            if (debug)
                std::fprintf(stderr, "   %.0f Hz: part of a note\n", f);
            continue;
        }

        accepted.push_back(c.slot);
        Resonance r;
        r.hz = static_cast<float>(f);
        r.excess = c.excess;
        r.presence = c.presence;
        r.q = static_cast<float>(q);
        r.side = sideSum > midSum ? 1 : 0;
        found.push_back(r);
    }

    std::stable_sort(found.begin(), found.end(), [](const Resonance& x, const Resonance& y) { return x.excess > y.excess; });
    a.ringsFound = static_cast<int>(found.size());
    a.ringCount = std::min(a.ringsFound, Analysis::kMaxRings);
    for (int i = 0; i < a.ringCount; ++i)
        a.rings[i] = found[static_cast<size_t>(i)];
}

} // namespace lt::analysis
