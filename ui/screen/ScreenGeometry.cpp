/*
 * Maps frequencies and levels to points on a plot and back, and prepares the nodes, curves, grid
 * values and short texts drawn around it. The frequency axis is logarithmic, 20 Hz at the left
 * edge and 20 kHz at the right; levels are placed about the plot's middle. Nodes and the EQ curve
 * share this scaling, so a change to one mapping must be made in its inverse and in the curve too.
 * Everything is computed from the arguments, with no state kept between calls.
 */
#include "ui/screen/ScreenGeometry.h"

#include "engine/dsp/Eq.h"
#include "params/ParamIo.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lt::ui
{

float freqX(juce::Rectangle<float> plot, double hz) noexcept
{
    // Three decades span the width: 1 kHz gives log10(50) / 3, about 0.57 of the way across. The
    // floor of 1 Hz keeps the logarithm finite for zero or negative input.
    const double t = std::log10(std::max(hz, 1.0) / 20.0) / 3.0;
    return plot.getX() + plot.getWidth() * static_cast<float>(std::clamp(t, 0.0, 1.0));
}

juce::String valueText(const char* id, float value)
{
    if (const lt::ParamSpec* spec = lt::findSpec(id))
        return lt::formatValue(*spec, value);
    // An id without a spec still gets a text, with one decimal and no formatting of its own.
    return lt::oneDecimalText(value);
}

// The inverse of freqX: halfway across gives 20 * sqrt(1000), about 632 Hz.
float dragFrequency(juce::Rectangle<float> plot, float x) noexcept
{
    const float fx = plot.getWidth() > 0.0f ? (x - plot.getX()) / plot.getWidth() : 0.0f;
    // Written as a negation so that NaN also lands on 20 Hz.
    if (!(fx >= 0.0f))
        return 20.0f;
    return 20.0f * std::pow(1000.0f, std::min(fx, 1.0f));
}

// 1 at the top edge, 0 in the middle, -1 at the bottom. It is not clamped, so a pointer outside
// the plot gives values beyond those.
float dragLift(juce::Rectangle<float> plot, float y) noexcept
{
    const float half = plot.getHeight() / 2.0f;
    return half > 0.0f ? (plot.getY() + half - y) / half : 0.0f;
}

float roundTenth(float v) noexcept
{
    return std::round(v * 10.0f) / 10.0f;
}

float levelY(juce::Rectangle<float> plot, float v, float range) noexcept
{
    const float half = plot.getHeight() / 2.0f;
    // A level past the range may overshoot the plot by 5% of its half height, then stops there.
    // The range must not be zero.
    return plot.getY() + half - half * std::clamp(v / range, -1.05f, 1.05f);
}

float spectrumY(juce::Rectangle<float> plot, float db) noexcept
{
    // 0 dB is the top edge and -90 dB the bottom, so -45 dB sits halfway.
    return plot.getY() + plot.getHeight() * std::clamp(db / -90.0f, 0.0f, 1.0f);
}

std::vector<float> gridLevels(float range)
{
    std::vector<float> out;
    // A zero range would make the step zero and the loop below endless.
    if (!(range > 0.0f))
        return out;
    const float step = (range >= 14.0f && range <= 16.0f) ? 5.0f : range / 2.0f;
    // The 0.01 margin keeps the top line when the repeated additions round slightly upward.
    for (float d = -range; d <= range + 0.01f; d += step)
        out.push_back(d);
    return out;
}

juce::String gridLabel(float d)
{
    // The cast drops decimals toward zero: 7.5 reads "+7".
    return (d > 0.0f ? "+" : "") + juce::String(static_cast<int>(d));
}

juce::String freqLabel(int hz)
{
    return hz >= 1000 ? juce::String(hz / 1000) + "k" : juce::String(hz);
}

std::vector<ScreenNode> pageNodes(int page, const lt::AllP& p, juce::Rectangle<float> plot)
{
    std::vector<ScreenNode> nodes;
    const float centre = plot.getY() + plot.getHeight() / 2.0f;
    auto tone = [](bool active, int channel) {
        return !active ? NodeTone::dim : (channel == 2 ? NodeTone::side : NodeTone::curve);
    };
    if (page == 3)
    {
        const float y = plot.getBottom() - 10.0f;
        nodes.push_back({ { freqX(plot, p.mb.x1), y }, 10, "X1", NodeTone::curve, {} });
        nodes.push_back({ { freqX(plot, p.mb.x2), y }, 11, "X2", NodeTone::curve, {} });
    }
    else if (page == 1)
    {
        const lt::EqP& e = p.eq;
        struct Row
        {
            float f, g;
            int ms;
            bool cut, on;
        };
        // In order of node id, 0 to 6, matching kEqNodeNames.
        const Row rows[7] = { { e.hp_f, 0.0f, 0, true, e.hp_on },    { e.ls_f, e.ls_g, e.ls_ms, false, false },
                              { e.bf[0], e.bg[0], e.bm[0], false, false }, { e.bf[1], e.bg[1], e.bm[1], false, false },
                              { e.bf[2], e.bg[2], e.bm[2], false, false }, { e.hs_f, e.hs_g, e.hs_ms, false, false },
                              { e.lp_f, 0.0f, 0, true, e.lp_on } };
        for (int i = 0; i < 7; ++i)
        {
            const Row& r = rows[i];
            // Cut filters have no gain, so their switch decides; the other bands count as active
            // beyond 0.05 either way.
            const bool active = r.cut ? r.on : std::abs(r.g) > 0.05f;
            // The range of 15 must equal the one in eqCurve, or the nodes leave the curve's scale.
            const float y = r.cut ? centre : levelY(plot, r.g, 15.0f);
            nodes.push_back({ { freqX(plot, r.f), y }, i, kEqNodeNames[i], tone(active, r.cut ? 0 : r.ms), {} });
        }
    }
    else if (page == 0)
    {
        for (int i = 0; i < 6; ++i)
        {
            const lt::RpBand& b = p.rp[i];
            nodes.push_back({ { freqX(plot, b.f), levelY(plot, b.d, 12.0f) }, i, juce::String(i + 1),
                              tone(b.on, b.ms), {} });
        }
    }
    return nodes;
}

juce::Path pathThrough(const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            path.startNewSubPath(points[i]);
        else
            path.lineTo(points[i]);
    }
    return path;
}

std::vector<juce::Point<float>> eqCurve(const lt::EqP& eq, double sr, int channel, juce::Rectangle<float> plot)
{
    if (!(sr > 0.0) || !std::isfinite(sr))
        sr = 48000.0;
    std::vector<lt::dsp::BQ> sections;
    lt::dsp::Eq::sections(eq, sr, channel, sections);
    std::vector<juce::Point<float>> points;
    points.reserve(240);
    constexpr double kPi = 3.141592653589793;
    for (int i = 0; i < 240; ++i)
    {
        // Dividing by 239 puts the first and last of the 240 points exactly on the plot's edges.
        const float x = plot.getX() + plot.getWidth() * static_cast<float>(i) / 239.0f;
        const double t = plot.getWidth() > 0.0f ? (x - plot.getX()) / plot.getWidth() : 0.0;
        double f = t < 0.0 ? 20.0 : 20.0 * std::pow(1000.0, std::min(t, 1.0));
        // Stays below half the sample rate: at 32 kHz the curve holds its 15968 Hz value from
        // there to the right edge.
        f = std::min(f, 0.499 * sr);
        const double w = 2.0 * kPi * f / sr;
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
        double db = 0.0;
        for (const auto& s : sections)
        {
            const std::complex<double> N = s.b0 + s.b1 * z1 + s.b2 * z2;
            const std::complex<double> D = 1.0 + s.a1 * z1 + s.a2 * z2;
            // Sections run in series, so their decibels add. std::norm is the squared magnitude,
            // hence 10 rather than 20; the floors prevent a division by zero and a logarithm of
            // zero.
            db += 10.0 * std::log10(std::max(std::norm(N) / std::max(std::norm(D), 1e-300), 1e-30));
        }
        points.push_back({ x, levelY(plot, static_cast<float>(db), 15.0f) });
    }
    return points;
}

bool presetChipShowsLabel(bool fitting, const juce::String& label)
{
    // Fitting takes precedence over a label, in the same order as presetChipText.
    return !fitting && label.isNotEmpty();
}

juce::String presetChipText(bool fitting, const juce::String& label)
{
    if (fitting)
        return "FITTING TO THE TRACK...";
    if (label.isNotEmpty())
        return "PRESET   " + label;
    return "PRESETS";
}

juce::Rectangle<float> presetChipArea(juce::Rectangle<float> titleArea, float titleWidth, int titleLength,
                                      float textWidth, int textLength, bool showsLabel)
{
    // 0.696 px per character is the title's tracking (0.06 at 11.6 px), 0.784
    // the chip text's (0.08 at 9.8 px) when it is drawn tracked.
    const float extra = showsLabel ? 0.0f : 0.784f * static_cast<float>(textLength);
    return { titleArea.getX() + titleWidth + 0.696f * static_cast<float>(titleLength) + 16.0f, titleArea.getY(),
             std::min(textWidth + extra + 30.0f, 340.0f), titleArea.getHeight() };
}

juce::String whyLine(const juce::String& guideLine, bool moduleOn)
{
    // "EQ: less mud" yields "less mud" after the heading; without a ": " only the heading remains.
    const int colon = guideLine.indexOf(": ");
    return juce::String("WHY ") + (moduleOn ? "ON" : "OFF") + " FOR THIS TRACK  "
           + (colon >= 0 ? guideLine.substring(colon + 2) : juce::String());
}

} // namespace lt::ui
