#include "solver/Excerpt.h"

#include <algorithm>

namespace lt
{

Capture excerptOf(const Capture& c, const Analysis& a)
{
    const float start = a.excerptStart, length = a.excerptLength;
    const float start2 = a.excerpt2Start, length2 = a.excerpt2Length;
    if (!(length > 0.0f))
        return c;

    const double sr = c.sampleRate;
    const long long N = static_cast<long long>(c.left.size());
    // Seconds to samples, truncated. A time far outside the capture (a
    // damaged stored analysis) is held just outside it, at -1 or N + 1, so it
    // stays outside instead of overflowing the conversion.
    const auto samples = [sr, N](float seconds) {
        const double x = sr * static_cast<double>(seconds);
        const double outside = static_cast<double>(N + 1);
        return static_cast<long long>(x < outside ? (x > -1.0 ? x : -1.0) : outside);
    };
    const long long d = samples(length);
    const long long e = samples(length2);
    const long long s1 = samples(start);
    if (!(d + static_cast<long long>(sr) + std::max(e, 0LL) < N) || s1 < 0 || s1 + d > N
        || c.right.size() != c.left.size())
        return c;

    Capture out;
    out.sampleRate = c.sampleRate;
    out.tempo = c.tempo;
    out.lossy = c.lossy;
    out.levelTrusted = c.levelTrusted;
    out.whole = false;
    out.left.assign(c.left.begin() + s1, c.left.begin() + s1 + d);
    out.right.assign(c.right.begin() + s1, c.right.begin() + s1 + d);

    const long long s2 = samples(start2);
    if (e < 1 || s2 < 0 || s2 + e > N)
        return out;

    const long long m = std::min(std::min(e, d) / 2, static_cast<long long>(sr * 0.01));
    for (long long i = 0; i < m; ++i)
    {
        const float f = static_cast<float>(i + 1) / static_cast<float>(m + 1);
        const auto k = static_cast<size_t>(d - m + i);
        const auto j = static_cast<size_t>(s2 + i);
        out.left[k] = out.left[k] * (1.0f - f) + f * c.left[j];
        out.right[k] = out.right[k] * (1.0f - f) + f * c.right[j];
    }
    out.left.insert(out.left.end(), c.left.begin() + s2 + m, c.left.begin() + s2 + e);
    out.right.insert(out.right.end(), c.right.begin() + s2 + m, c.right.begin() + s2 + e);
    return out;
}

} // namespace lt
