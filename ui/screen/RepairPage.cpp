// The Repair page: the six rings' curves over the live spectrum (dashed the
// deepest each may cut, solid what they cut now), their labels, the ring
// table with a HEAR key per ring, the hint and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "analysis/Genres.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lt::ui
{

// Gives the gain in dB of one ring's bell at w radians per sample for a cut of g dB. It designs
// the matching boost as a digital biquad whose gain equals the analogue bell's at DC, at Nyquist
// and at one point at or near the centre, then swaps numerator and denominator, so g = -6 yields
// -6 dB at the centre.
double ringResponseDb(double g, double fc, double q, double sr, double w) noexcept
{
    const double pi = juce::MathConstants<double>::pi;
    q = std::max(q, 1e-3);
    // g is negative for a cut, so a is above 1: g = -6 gives a = 1.41, and its fourth power, 3.98,
    // is the squared centre gain of a 6 dB boost.
    const double a = std::pow(10.0, -g / 40.0);
    const double zeta = 1.0 / (2.0 * a * q);
    // The lower bound keeps pi / w0 finite; the upper one holds the centre below Nyquist even when
    // fc is above half the sample rate.
    const double w0 = std::clamp(2.0 * pi * fc / sr, 1e-7, 0.98 * pi);
    const double wp = std::min(w0, 0.97 * pi);
    const double r = std::exp(-zeta * wp);
    // Above a damping of 1 the poles are real and the term under the root changes sign, so cosh
    // takes over from cos; without this branch a low q would give NaN.
    const double c = zeta <= 1.0 ? std::cos(wp * std::sqrt(1.0 - zeta * zeta))
                                 : std::cosh(wp * std::sqrt(zeta * zeta - 1.0));
    const double a1 = -2.0 * r * c, a2 = r * r;
    // A0 and A1 are the denominator's squared magnitudes at DC and at Nyquist; N / D below is the
    // analogue bell's squared gain at Nyquist.
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double n = pi / w0, k = 1.0 - n * n;
    const double N = k * k + (n * a / q) * (n * a / q);
    const double D = std::max(k * k + (n / (a * q)) * (n / (a * q)), 1e-300);
    const double B0 = A0, B1 = A1 * N / D;
    const double P = std::sqrt(std::max(B0, 0.0)), O = std::sqrt(std::max(B1, 0.0));
    // The third matching point is the centre, or 0.85 pi when the centre lies above that: S falls
    // to zero towards Nyquist, and B2 is divided by it.
    const double wm = std::min(w0, 0.85 * pi);
    const double p1 = std::sin(wm / 2.0) * std::sin(wm / 2.0), p0 = 1.0 - p1, S = 4.0 * p0 * p1;
    const double m = wm / w0, e = 1.0 - m * m;
    const double Hm = (e * e + (m * a / q) * (m * a / q)) / std::max(e * e + (m / (a * q)) * (m / (a * q)), 1e-300);
    const double B2 = (Hm * (A0 * p0 + A1 * p1 - 4.0 * a2 * S) - p0 * B0 - p1 * B1) / S;
    const double V = (P + O) / 2.0;
    const double b0 = (V + std::sqrt(std::max(V * V + B2, 0.0))) / 2.0;
    const double b1 = (P - O) / 2.0;
    const double b2 = b0 > 1e-30 ? -B2 / (4.0 * b0) : 0.0;
    // The cut is the boost inverted: its poles become the zeros.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const double bb0 = b0 > 1e-30 ? b0 : 1e-30;
    const std::complex<double> num = (1.0 + a1 * z1 + a2 * z2) / bb0;
    const std::complex<double> den = 1.0 + (b1 / bb0) * z1 + (b2 / bb0) * z2;
    // std::norm is a squared magnitude, hence the factor 10 and not 20. The floors keep the
    // logarithm finite.
    return 10.0 * std::log10(std::max(std::norm(num) / std::max(std::norm(den), 1e-300), 1e-30));
}

// Puts 0 dB at mid-height and 12 dB at the edges. In a plot 296 high with its top at 34, -6 dB
// lands at 34 + 148 + 74 = 256; the clamp lets a deeper cut run only 5% of the half-height past
// the edge.
float repairY(juce::Rectangle<float> plot, double db) noexcept
{
    const double h2 = plot.getHeight() / 2.0;
    return static_cast<float>(plot.getY() + h2 - h2 * std::clamp(db / 12.0, -1.05, 1.05));
}

// Samples the summed response at 240 x positions, both plot edges included. A null cutNow takes
// each ring's set depth d; otherwise cutNow must hold six cuts as positive dB, which are negated
// here. With the module off the result is still 240 points, all on the 0 dB line.
std::vector<juce::Point<float>> repairCurve(const lt::AllP& p, const float* cutNow, double sampleRate,
                                            juce::Rectangle<float> plot)
{
    const double sr = curveRate(sampleRate);
    const double pi = juce::MathConstants<double>::pi;
    std::vector<juce::Point<float>> points;
    points.reserve(240);
    for (int i = 0; i < 240; ++i)
    {
        const float x = plot.getX() + plot.getWidth() * static_cast<float>(i) / 239.0f;
        const double f = freqAt(plot, x);
        // The frequency stops just short of Nyquist, so at low sample rates the right end of the
        // curve repeats the last valid value.
        const double w = 2.0 * pi * std::min(0.499 * sr, f) / sr;
        double s = 0.0;
        if (p.on[0])
            for (int k = 0; k < 6; ++k)
            {
                const lt::RpBand& ring = p.rp[k];
                if (!ring.on)
                    continue;
                const double g = cutNow != nullptr ? -static_cast<double>(cutNow[k]) : static_cast<double>(ring.d);
                // Adding dB multiplies the gains, as for rings in series. Cuts smaller than 0.01
                // dB, and positive values, add nothing.
                if (g < -0.01)
                    s += ringResponseDb(g, ring.f, ring.q, sr, w);
            }
        points.push_back({ x, repairY(plot, s) });
    }
    return points;
}

juce::String repairRow(const lt::RpBand& ring, int k, float cutAvg, float cutPeak)
{
    juce::String t = juce::String(k + 1) + "  ";
    if (!ring.on)
        return t + "off";
    static const char* const ch[3] = { "", " mid", " side" };
    // Padding each field to a fixed width lines the columns up in the monospaced font. The cuts
    // arrive positive and are negated, so 2.1 is shown as a negative gain.
    t << padRight(lt::formatHz(ring.f), 9) << padRight(lt::noteName(ring.f), 4) << " Q "
      << padRight(valueText("rp_1_q", ring.q), 5) << " depth " << padRight(lt::oneDecimalText(ring.d), 5) << " thr "
      << padRight(lt::oneDecimalText(ring.thr), 6) << " cut " << lt::oneDecimalText(-cutAvg) << " / "
      << lt::oneDecimalText(-cutPeak) << ch[std::clamp(ring.ms, 0, 2)];
    return t;
}

juce::String repairEmptyText(bool analysisValid)
{
    return analysisValid ? "No ring needed a cut: nothing narrow stands out of the mix for long."
                         : "REPAIR is set when the mix has been heard: drop it on the screen, or LISTEN.";
}

// Strokes the spectrum in the colour already set on g, or, when line is given, hands the path over
// there and draws nothing.
void Screen::drawSpectrumLine(juce::Graphics& g, juce::Path* line) const
{
    juce::Path path;
    for (int i = 0; i < kDisplayBands; ++i)
    {
        const float x = freqX(plot, displayCentre(i));
        const float y = spectrumY(plot, spectrum[i]);
        if (i == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    if (line != nullptr)
        *line = path;
    else
        g.strokePath(path, juce::PathStrokeType(1.0f));
}

void Screen::pageRepair(juce::Graphics& g)
{
    drawFrame(g, "REPAIR",
              juce::String(juce::CharPointer_UTF8(
                  "six dynamic cuts at the frequencies LISTEN found  \xc2\xb7  minimum phase, no latency")));
    drawFreqGrid(g, true, 12.0f);
    g.setColour(ink::trace.withAlpha(static_cast<juce::uint8>(0x2e)));
    drawSpectrumLine(g);

    const double sr = readings.sampleRate;
    {
        juce::Path dashed;
        const float dashes[2] = { 4.0f, 3.0f };
        // createDashedStroke returns the outline of the dashes, 4 px on and 3 px off, so the
        // result is filled and not stroked.
        juce::PathStrokeType(1.2f).createDashedStroke(dashed, pathThrough(repairCurve(params, nullptr, sr, plot)), dashes,
                                                      2);
        g.setColour(ink::curve.withAlpha(static_cast<juce::uint8>(0x99)));
        g.fillPath(dashed);
    }
    g.setColour(params.on[0] ? ink::curve : ink::lcdDim);
    g.strokePath(pathThrough(repairCurve(params, readings.cutNow, sr, plot)), juce::PathStrokeType(2.2f));

    bool anyOn = false;
    g.setFont(monoFont(8.8f));
    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    for (const lt::RpBand& ring : params.rp)
    {
        if (!ring.on)
            continue;
        anyOn = true;
        // The label hangs 9 px below the ring's full depth, centred on its frequency, so it stays
        // put while the live cut moves.
        g.drawText(lt::formatHz(ring.f) + " " + lt::noteName(ring.f),
                   juce::Rectangle<float>(freqX(plot, ring.f) - 40.0f, repairY(plot, ring.d) + 9.0f, 80.0f, 11.0f),
                   juce::Justification::centred, false);
    }
    if (!anyOn)
    {
        g.setColour(ink::lcdDim);
        g.setFont(helvetica("Medium", 11.0f));
        g.drawText(repairEmptyText(readings.analysisValid),
                   juce::Rectangle<float>(plot.getX(), plot.getY() + plot.getHeight() * 0.62f, plot.getWidth(), 20.0f),
                   juce::Justification::centred, false);
    }

    // The key areas are rebuilt with each drawing of the table, so a click is tested against the
    // rows as last drawn.
    hearHits.clear();
    const float hx = strip.getX() + strip.getWidth() - 42.0f;
    for (int k = 0; k < 6; ++k)
    {
        const lt::RpBand& ring = params.rp[k];
        const float y = strip.getY() + 15.0f * static_cast<float>(k);
        g.setColour(k == selectedBand ? ink::lcdAmber
                                      : (ring.on ? ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)) : ink::lcdDim));
        g.setFont(monoFont(9.8f));
        g.drawText(repairRow(ring, k, readings.cutAvg[k], readings.cutPeak[k]),
                   juce::Rectangle<float>(strip.getX(), y, std::max(strip.getWidth() - 48.0f, 0.0f), 14.0f),
                   juce::Justification::centredLeft, false);
        // A key lights only while a tone is really being auditioned: hearRing alone may still name
        // a ring when auditionHz is zero.
        const bool lit = k == hearRing && readings.auditionHz > 0.0f;
        g.setColour(lit ? ink::lcdAmber : ink::gridStrong);
        g.drawRoundedRectangle(hx + 1.0f, y + 1.0f, 38.0f, 11.0f, 3.0f, 1.0f);
        g.setColour(lit ? ink::lcdAmber : ink::lcd.withAlpha(static_cast<juce::uint8>(0xb2)));
        g.setFont(helvetica("Bold", 8.4f));
        g.drawText("HEAR", juce::Rectangle<float>(hx, y, 40.0f, 13.0f), juce::Justification::centred, false);
        // The hit area is the whole 40 by 13 slot, a pixel larger on each side than the drawn
        // outline, and carries the ring's index.
        hearHits.push_back({ { hx, y, 40.0f, 13.0f }, static_cast<float>(k) });
    }

    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 9.6f));
    g.drawText("Drag a node: across for frequency, up and down for depth. Dashed: the deepest it may cut; solid: what "
               "it cuts now.",
               juce::Rectangle<float>(strip.getX(), strip.getBottom() - 11.0f, strip.getWidth(), 11.0f),
               juce::Justification::centredLeft, false);
    drawNotes(g, column, 0);
}

} // namespace lt::ui
