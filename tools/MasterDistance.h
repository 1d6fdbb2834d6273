#pragma once
// How far a master a host exported lies from the verified master: the
// largest difference of any sample, and the smallest margin of any second
// between the master and the difference, both outside the song's first and
// last second (where a host's fade changes the input itself), the seconds
// judged being those whose master is above -60 dBFS RMS. The export and the
// master may start at different places in the song (a LISTEN capture starts
// where the music does, after its silence is cut): the master is found in
// the export by the smallest difference around where it should start.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace lt::tools
{

struct StereoAudio
{
    std::vector<float> left, right;
    std::int64_t size() const { return static_cast<std::int64_t>(std::min(left.size(), right.size())); }
};

// The bound a played master must keep to count as the verified one.
inline constexpr double kWorstSampleBoundDb = -60.0; // no sample differs by more
inline constexpr double kSecondMarginBoundDb = 60.0;  // each judged second's difference this far under it
inline constexpr double kJudgedSecondDbfs = -60.0;    // a second is judged above this RMS level

struct MasterDistance
{
    double sample = -240.0; // largest difference of any sample, dBFS
    double sampleAt = 0.0;  // its time in the export, s
    double margin = 300.0;  // smallest margin of a judged second, dB
    double marginAt = 0.0;  // that second's start in the export, s
    int seconds = 0;        // seconds judged
    bool compared = false;  // the master and the export overlap beyond their first and last second

    bool withinBound() const
    {
        return compared && sample <= kWorstSampleBoundDb && (seconds == 0 || margin >= kSecondMarginBoundDb);
    }
};

namespace detail
{
// Sum of the squared difference between the export from `at` on and the
// master from `from` on, over n samples of both channels (whatever lies
// outside the export counts as silence there).
inline double squaredDifference(const StereoAudio& exported, const StereoAudio& master, std::int64_t at,
                                std::int64_t from, std::int64_t n)
{
    double sum = 0.0;
    const std::int64_t size = exported.size();
    for (std::int64_t i = from; i < from + n; ++i)
    {
        const std::int64_t j = at + i;
        const bool in = j >= 0 && j < size;
        const auto k = static_cast<size_t>(i);
        const double dl = (in ? exported.left[static_cast<size_t>(j)] : 0.0f) - master.left[k];
        const double dr = (in ? exported.right[static_cast<size_t>(j)] : 0.0f) - master.right[k];
        sum += dl * dl + dr * dr;
    }
    return sum;
}
} // namespace detail

// Where the master's first sample lies in the export: the place within
// `radius` samples of `expected` where the two differ least over the
// master's loudest stretch of `window` samples.
inline std::int64_t findMaster(const StereoAudio& exported, const StereoAudio& master, std::int64_t expected,
                               std::int64_t radius, std::int64_t window)
{
    const std::int64_t n = master.size();
    window = std::clamp<std::int64_t>(window, 1, std::max<std::int64_t>(n, 1));
    if (n == 0)
        return expected;
    // The loudest stretch, in steps of a window.
    std::int64_t from = 0;
    double loudest = -1.0;
    for (std::int64_t s = 0; s + window <= n; s += window)
    {
        double e = 0.0;
        for (std::int64_t i = s; i < s + window; ++i)
        {
            const auto k = static_cast<size_t>(i);
            e += static_cast<double>(master.left[k]) * master.left[k] + static_cast<double>(master.right[k]) * master.right[k];
        }
        if (e > loudest)
        {
            loudest = e;
            from = s;
        }
    }
    std::int64_t best = expected;
    double least = std::numeric_limits<double>::infinity();
    // Nearest places first, so that a tie keeps the one nearest to where it should be.
    for (std::int64_t k = 0; k <= 2 * radius; ++k)
    {
        const std::int64_t at = expected + ((k & 1) != 0 ? (k + 1) / 2 : -(k / 2));
        const double d = detail::squaredDifference(exported, master, at, from, window);
        if (d < least)
        {
            least = d;
            best = at;
        }
    }
    return best;
}

// The distance of the export from the master whose first sample lies at
// export sample `at`, over the export's samples from its second second to
// the start of its last that the master covers.
inline MasterDistance measureDistance(const StereoAudio& exported, const StereoAudio& master, std::int64_t at,
                                      double rate)
{
    MasterDistance d;
    const auto second = static_cast<std::int64_t>(std::llround(rate));
    const std::int64_t from = std::max<std::int64_t>(second, at);
    const std::int64_t to = std::min(exported.size() - second, at + master.size());
    if (second <= 0 || to <= from)
        return d;
    d.compared = true;
    const double judged = std::pow(10.0, kJudgedSecondDbfs / 10.0); // mean square per channel
    double largest = 0.0;
    double x2 = 0.0, d2 = 0.0;
    std::int64_t inSecond = 0;
    for (std::int64_t i = from; i < to; ++i)
    {
        const auto e = static_cast<size_t>(i);
        const auto m = static_cast<size_t>(i - at);
        const double xl = master.left[m], xr = master.right[m];
        const double dl = exported.left[e] - xl, dr = exported.right[e] - xr;
        const double worst = std::max(std::abs(dl), std::abs(dr));
        if (worst > largest)
        {
            largest = worst;
            d.sampleAt = static_cast<double>(i) / rate;
        }
        // Whole seconds of the export, counted from its start.
        x2 += xl * xl + xr * xr;
        d2 += dl * dl + dr * dr;
        ++inSecond;
        if ((i + 1) % second == 0)
        {
            if (inSecond == second && x2 / (2.0 * static_cast<double>(second)) > judged)
            {
                ++d.seconds;
                const double margin = 10.0 * std::log10(x2 / std::max(d2, 1e-30));
                if (margin < d.margin)
                {
                    d.margin = margin;
                    d.marginAt = static_cast<double>(i + 1 - second) / rate;
                }
            }
            x2 = d2 = 0.0;
            inSecond = 0;
        }
    }
    d.sample = 20.0 * std::log10(std::max(largest, 1e-12));
    return d;
}

} // namespace lt::tools
