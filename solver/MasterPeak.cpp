#include "solver/MasterPeak.h"

#include "analysis/Parallel.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Limiter.h"
#include "engine/dsp/Meters.h"
#include "solver/Sections.h"

#include <algorithm>
#include <cmath>

namespace lt
{

namespace
{
// The reading's margin under the ceiling: a thousandth of a dB covers the
// last-bit differences between meters that read the same points.
constexpr float kMarginDb = 0.001f;
// Stretches of at least this many samples are read side by side.
constexpr long long kStretch = 1 << 18;
} // namespace

float strictTruePeakDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                       int threads)
{
    const auto n = static_cast<long long>(std::min(left.size(), right.size()));
    if (n < 1)
        return -100.0f;
    const int usable = threads > 0 ? threads : usableThreads();
    const long long perChannel = std::clamp<long long>((n + kStretch - 1) / kStretch, 1, std::max(usable / 2, 1));
    const long long length = (n + perChannel - 1) / perChannel;
    const int count = static_cast<int>(2 * perChannel);
    std::vector<double> peaks(static_cast<size_t>(count), 0.0);
    runOnThreads(usable, count, [&](int task) {
        const float* x = (task % 2 == 0 ? left : right).data();
        const long long from = (task / 2) * length;
        peaks[static_cast<size_t>(task)] = dsp::strictTruePeak(x, n, from, std::min(n, from + length), sampleRate);
    });
    return static_cast<float>(dsp::gainToDb(*std::max_element(peaks.begin(), peaks.end())));
}

float ceilingTrim(float peakDb, float ceilingDb) noexcept
{
    const float top = ceilingDb - kMarginDb;
    return peakDb > top ? top - peakDb : 0.0f;
}

void applyTrim(std::vector<float>& left, std::vector<float>& right, float trimDb) noexcept
{
    if (!(trimDb < 0.0f))
        return;
    const auto g = static_cast<float>(dsp::trimGain(trimDb));
    for (auto* channel : { &left, &right })
        for (float& v : *channel)
            v *= g;
}

} // namespace lt
