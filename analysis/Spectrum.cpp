// Long-term spectrum of the loud parts: third-octave bands, tonal regions,
// stereo per band, low-end peaks, and the short-frame band distribution.

#include "analysis/AnalyseParts.h"
#include "analysis/AnalysisDsp.h"
#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lt::analysis
{

namespace
{
// The bins of one third-octave band for a frame of Z points and the weight
// of each bin first..last.
struct BandBins
{
    BandEdges e;
    std::vector<float> w;
};

// Precomputes the weights once per band so that the sums below need no call to share. A band
// without bins has last below first, so its weight list stays empty.
BandBins bandBins(int j, int Z, double fs)
{
    BandBins b { bandEdges(j, Z, fs), {} };
    for (int k = b.e.first; k <= b.e.last; ++k)
        b.w.push_back(static_cast<float>(b.e.share(k)));
    return b;
}

// The array x is indexed by absolute bin, the weights from the band's first bin. A band without
// bins sums to 0.
template <typename T>
double weightedSum(const BandBins& b, const T* x)
{
    double sum = 0.0;
    for (int k = b.e.first; k <= b.e.last; ++k)
        sum += static_cast<double>(b.w[static_cast<size_t>(k - b.e.first)]) * static_cast<double>(x[k]);
    return sum;
}

// Level of a one-sided mid+side power sum of Hann-windowed frames of Z points.
double levelOf(double E, int Z)
{
    // 0.375 is the mean square of a Hann window. With an unscaled transform, a full-scale sine in
    // both channels sums to 0.375 x Z x Z / 4, so the factor 4 brings it to a power of 1.
    return dsp::powerToDb(4.0 * E / (0.375 * static_cast<double>(Z) * Z));
}

double db10(double x)
{
    // The added 1e-20 makes zero power read -200 dB instead of minus infinity.
    return 10.0 * std::log10(std::max(x + 1e-20, 1e-24));
}
} // namespace

// Returns frame starts in ascending order, a quarter frame apart, keeping those whose centre lies
// in a loud block. The list is empty only when the capture is shorter than one frame.
std::vector<long long> chooseFrames(long long n, int Z, const Blocks& bl)
{
    std::vector<long long> frames;
    const int hop = Z / 4;
    // Too little loud material to fill one frame turns the filter off. With blocks of 4800 samples
    // and Z = 16384, three loud blocks (14400) take every frame, four (19200) filter.
    const bool all = static_cast<long long>(bl.loudCount) * bl.N < Z;
    for (long long p = 0; p + Z <= n; p += hop)
        if (all || bl.loud((p + Z / 2) / bl.N))
            frames.push_back(p);
    // There are loud blocks, but no frame centre fell in one: use every frame rather than none.
    if (frames.empty() && !all)
        for (long long p = 0; p + Z <= n; p += hop)
            frames.push_back(p);
    return frames;
}

// Returns false, with the results untouched, when the capture is shorter than one frame.
bool measureSpectrum(const Capture& cap, const Blocks& bl, Analysis& a)
{
    const double fs = cap.sampleRate;
    // Doubling the frame at high rates holds the bin width: 5.86 Hz both at 48 kHz with 8192
    // points and at 96 kHz with 16384.
    const int Z = fs > 60000.0 ? 16384 : 8192;
    const int half = Z / 2;
    const auto frames = chooseFrames(static_cast<long long>(cap.left.size()), Z, bl);
    if (frames.empty())
        return false;

    const auto bins = static_cast<size_t>(half + 1);
    dsp::RealFft fft(Z);
    const auto window = hann(Z);
    std::vector<float> bufL(static_cast<size_t>(Z)), bufR(static_cast<size_t>(Z));
    std::vector<std::complex<float>> specL(bins), specR(bins);
    std::vector<double> Pm(bins, 0.0), Ps(bins, 0.0), PL(bins, 0.0), PR(bins, 0.0), X(bins, 0.0);
    std::vector<float> frameSpec(bins), midP(bins), sideP(bins);
    const double df = fs / Z;
    RingDetector rings(Z, df);

    for (long long pos : frames)
    {
        const float* l = cap.left.data() + pos;
        const float* r = cap.right.data() + pos;
        for (int i = 0; i < Z; ++i)
        {
            bufL[static_cast<size_t>(i)] = l[i] * window[static_cast<size_t>(i)];
            bufR[static_cast<size_t>(i)] = r[i] * window[static_cast<size_t>(i)];
        }
        fft.forward(bufL.data(), specL.data());
        fft.forward(bufR.data(), specR.data());
        for (size_t k = 0; k < bins; ++k)
        {
            const std::complex<float> L = specL[k], R = specR[k];
            // The transform is linear, so mid and side come from the two channel spectra without
            // further transforms.
            const std::complex<float> mid = (L + R) * 0.5f, side = (L - R) * 0.5f;
            const float pm = std::norm(mid), ps = std::norm(side);
            Pm[k] += pm;
            Ps[k] += ps;
            PL[k] += std::norm(L);
            PR[k] += std::norm(R);
            // Real part of L times the conjugate of R: the in-phase cross power that the band
            // correlation divides by the channel powers.
            X[k] += static_cast<double>(L.real()) * R.real() + static_cast<double>(L.imag()) * R.imag();
            midP[k] = pm;
            sideP[k] = ps;
            frameSpec[k] = pm + ps;
        }
        rings.addFrame(pos, frameSpec.data(), midP.data(), sideP.data());
    }

    const double F = static_cast<double>(frames.size());
    std::vector<float> m(bins), s(bins), t(bins);
    for (size_t k = 0; k < bins; ++k)
    {
        m[k] = static_cast<float>(Pm[k] / F);
        s[k] = static_cast<float>(Ps[k] / F);
        t[k] = m[k] + s[k];
    }

    for (int j = 0; j < kNumBands; ++j)
    {
        const auto b = bandBins(j, Z, fs);
        if (b.e.last < b.e.first)
        {
            a.bandLevel[j] = -240.0f;
            a.sideOverMid[j] = 0.0f;
        }
        else
        {
            a.bandLevel[j] = static_cast<float>(levelOf(weightedSum(b, t.data()), Z));
            a.sideOverMid[j] = static_cast<float>(levelOf(weightedSum(b, s.data()), Z) - levelOf(weightedSum(b, m.data()), Z));
        }
        // Correlation takes whole bins from lo up to but not including hi, leaving out DC. Edges
        // of 10.2 and 12.0 take bin 11 alone; bin 12 falls to a band starting at 12.0.
        const int c0 = std::max(static_cast<int>(std::ceil(b.e.lo)), 1);
        const int c1 = std::min(static_cast<int>(std::ceil(b.e.hi)) - 1, half);
        double x = 0.0, pl = 0.0, pr = 0.0;
        for (int k = c0; k <= c1; ++k)
        {
            x += X[static_cast<size_t>(k)];
            pl += PL[static_cast<size_t>(k)];
            pr += PR[static_cast<size_t>(k)];
        }
        // A band with a silent channel has no defined correlation and counts as fully correlated.
        a.bandCorrelation[j] = (pl > 0.0 && pr > 0.0) ? static_cast<float>(x / std::sqrt(pr * pl)) : 1.0f;
    }

    fillRegionLevels(a);

    {
        const int b0 = static_cast<int>(std::ceil(250.0 / df));
        a.sideOverMidHigh = -60.0f;
        if (half >= b0)
        {
            double Es = 0.0, Em = 0.0;
            for (int k = b0; k <= half; ++k)
            {
                Es += s[static_cast<size_t>(k)];
                Em += m[static_cast<size_t>(k)];
            }
            // The floor on Es keeps the logarithm finite for a mono mix, which can therefore read
            // far below the -60 default.
            if (Em > 0.0)
                a.sideOverMidHigh = static_cast<float>(10.0 * std::log10(std::max(Es, 1e-20)) - 10.0 * std::log10(std::max(Em, 1e-24)));
        }
    }

    // Low-end peaks of the mid spectrum, 28 to 150 Hz.
    {
        struct Peak
        {
            float hz, db;
        };
        std::vector<Peak> found;
        // The limits keep k - 1 off DC and k + 1 within the spectrum.
        const int k0 = std::max(static_cast<int>(28.0 / df), 2);
        const int k1 = std::min(half - 1, static_cast<int>(150.0 / df));
        for (int k = k0; k < k1; ++k)
        {
            const double mk = m[static_cast<size_t>(k)];
            // Strict on the left only, so two equal neighbouring bins give one peak, not two.
            if (!(m[static_cast<size_t>(k - 1)] < mk && mk >= m[static_cast<size_t>(k + 1)]))
                continue;
            // About a quarter octave each way: k = 10 averages bins 8 to 12. The peak is part of
            // its own mean, so here it can stand out by at most 7 dB.
            const int lo = std::max(static_cast<int>(k / 1.19), 1);
            const int hi = std::min(static_cast<int>(k * 1.19) + 1, half);
            double sum = 0.0;
            for (int i = lo; i <= hi; ++i)
                sum += m[static_cast<size_t>(i)];
            const double mean = sum / (hi - lo + 1);
            const double e = db10(mk) - db10(mean);
            if (e < 3.0)
                continue;
            const double ym = db10(m[static_cast<size_t>(k - 1)]), y0 = db10(mk), yp = db10(m[static_cast<size_t>(k + 1)]);
            const double d = ym - 2.0 * y0 + yp;
            // Vertex of a parabola through the three dB values. With -6, 0 and -2, d is -8 and the
            // offset 0.25 bin, towards the louder neighbour. A flat top keeps the bin centre.
            const double offset = std::abs(d) > 1e-9 ? std::clamp((ym - yp) * 0.5 / d, -0.5, 0.5) : 0.0;
            found.push_back({ static_cast<float>(df * (k + offset)), static_cast<float>(e) });
        }
        // Strongest first by height over the surroundings, not by level; ties keep the lower
        // frequency first.
        std::stable_sort(found.begin(), found.end(), [](const Peak& x, const Peak& y) { return x.db > y.db; });
        int count = 0;
        for (const Peak& p : found)
        {
            if (count >= 3)
                break;
            bool near = false;
            // Peaks within a sixth of an octave of a stronger kept one are dropped: 55 Hz beside
            // 50 Hz is 0.14 octave away and goes, 57 Hz at 0.19 stays.
            for (int i = 0; i < count; ++i)
                near = near || std::abs(std::log2(p.hz / a.lowPeakHz[i])) < 0.16666666666666666;
            if (near)
                continue;
            a.lowPeakHz[count] = p.hz;
            a.lowPeakDb[count] = p.db;
            ++count;
        }
        a.lowPeakCount = count;
    }

    rings.finish(t, a);
    return true;
}

// Keeps one level per frame and band instead of averaging power, so the percentiles show how each
// band's level is spread over time.
void measureBandPercentiles(const Capture& cap, const Blocks& bl, Analysis& a)
{
    const double fs = cap.sampleRate;
    const int Z = fs > 60000.0 ? 8192 : 4096;
    const auto frames = chooseFrames(static_cast<long long>(cap.left.size()), Z, bl);
    const auto bins = static_cast<size_t>(Z / 2 + 1);
    dsp::RealFft fft(Z);
    const auto window = hann(Z);
    std::vector<BandBins> bands;
    for (int j = 0; j < kNumBands; ++j)
        bands.push_back(bandBins(j, Z, fs));
    std::vector<float> mid(static_cast<size_t>(Z)), side(static_cast<size_t>(Z)), p(bins);
    std::vector<std::complex<float>> specM(bins), specS(bins);
    std::vector<std::vector<float>> levels(kNumBands);
    for (auto& v : levels)
        v.reserve(frames.size());

    for (long long pos : frames)
    {
        const float* l = cap.left.data() + pos;
        const float* r = cap.right.data() + pos;
        for (int i = 0; i < Z; ++i)
        {
            const float w = window[static_cast<size_t>(i)];
            mid[static_cast<size_t>(i)] = (l[i] + r[i]) * 0.5f * w;
            side[static_cast<size_t>(i)] = (l[i] - r[i]) * 0.5f * w;
        }
        fft.forward(mid.data(), specM.data());
        fft.forward(side.data(), specS.data());
        for (size_t k = 0; k < bins; ++k)
            p[k] = std::norm(specM[k]) + std::norm(specS[k]);
        for (int j = 0; j < kNumBands; ++j)
        {
            const auto& b = bands[static_cast<size_t>(j)];
            // A band without bins still gets a level for each frame, that of zero power.
            const double E = b.e.last < b.e.first ? 0.0 : weightedSum(b, p.data());
            levels[static_cast<size_t>(j)].push_back(static_cast<float>(levelOf(E, Z)));
        }
    }
    for (int j = 0; j < kNumBands; ++j)
    {
        auto& v = levels[static_cast<size_t>(j)];
        // Reached when the capture is shorter than one frame.
        if (v.empty())
        {
            a.bandP50[j] = a.bandP90[j] = a.bandP98[j] = -100.0f;
            continue;
        }
        std::sort(v.begin(), v.end());
        // One sort serves all three reads. With five frames, the 90th percentile sits at position
        // 3.6, six tenths of the way from v[3] to v[4].
        a.bandP50[j] = percentileOfSorted(v, 50.0f);
        a.bandP90[j] = percentileOfSorted(v, 90.0f);
        a.bandP98[j] = percentileOfSorted(v, 98.0f);
    }
}

} // namespace lt::analysis
