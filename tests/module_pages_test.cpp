// The module pages of the LCD: their numbers and texts against independent
// formulas, what a user sees of them painted (colours where they carry
// meaning), and every page painted for two fixtures while audio plays
// (build/screens/<fixture>/page-N.png).

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "analysis/Genres.h"
#include "text/Quantities.h"

#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using lt::ui::Screen;
constexpr double kPi = 3.14159265358979323846;

struct Rig : lt::test::ScreenRig
{
    juce::Image paint(int page)
    {
        screen->page = page;
        return ScreenRig::paint();
    }
};

using lt::test::brightPixels;
using lt::test::pixelsNear;

double wOf(double hz, double sr)
{
    return 2.0 * kPi * hz / sr;
}
} // namespace

//==============================================================================
// Repair

// A ring of -6 dB at 1 kHz, Q 4, 48 kHz: the published figures.
TEST(RepairPage, RingResponseFigures)
{
    struct Row
    {
        double hz, db, tol;
    };
    const Row rows[] = { { 1000, -6.0, 0.01 }, { 800, -1.46, 0.01 }, { 1250, -1.46, 0.01 },
                         { 500, -0.17, 0.01 }, { 2000, -0.17, 0.01 } };
    for (const Row& r : rows)
        EXPECT_NEAR(lt::ui::ringResponseDb(-6.0, 1000.0, 4.0, 48000.0, wOf(r.hz, 48000.0)), r.db, r.tol) << r.hz;
}

// The ring against the analog peaking prototype of the same cut, computed
// here from its textbook transfer function H(s) = (s^2 + s A/Q + 1) /
// (s^2 + s/(A Q) + 1), A = 10^(g/40), s = j f/fc. Measured deviation below
// 10 kHz at 48 kHz: 0.0013 dB for these rings; the test allows 0.01 dB.
TEST(RepairPage, RingFollowsTheAnalogPrototype)
{
    struct Ring
    {
        double g, fc, q;
    };
    const Ring rings[] = { { -6.0, 1000.0, 4.0 }, { -9.0, 150.0, 8.0 }, { -3.0, 3150.0, 12.0 }, { -12.0, 60.0, 2.0 } };
    double worst = 0.0;
    for (const Ring& ring : rings)
        for (double f = 20.0; f < 10000.0; f *= 1.02)
        {
            const double A = std::pow(10.0, ring.g / 40.0);
            const std::complex<double> s(0.0, f / ring.fc);
            const std::complex<double> h = (s * s + s * (A / ring.q) + 1.0) / (s * s + s / (A * ring.q) + 1.0);
            const double analog = 20.0 * std::log10(std::abs(h));
            const double digital = lt::ui::ringResponseDb(ring.g, ring.fc, ring.q, 48000.0, wOf(f, 48000.0));
            worst = std::max(worst, std::abs(analog - digital));
            ASSERT_NEAR(digital, analog, 0.01) << ring.fc << " Hz ring at " << f << " Hz";
        }
    std::printf("largest deviation from the analog prototype below 10 kHz: %.4f dB\n", worst);
}

// Centres above 0.49 x the rate are all designed at 0.98 pi.
TEST(RepairPage, HighCentresAreHeldAtTheTopOfTheBand)
{
    for (double w : { 0.3, 1.5, 2.9, 3.1 })
    {
        const double at = lt::ui::ringResponseDb(-6.0, 0.49 * 48000.0, 4.0, 48000.0, w);
        EXPECT_DOUBLE_EQ(lt::ui::ringResponseDb(-6.0, 0.495 * 48000.0, 4.0, 48000.0, w), at);
        EXPECT_DOUBLE_EQ(lt::ui::ringResponseDb(-6.0, 30000.0, 4.0, 48000.0, w), at);
        EXPECT_TRUE(std::isfinite(at));
    }
}

TEST(RepairPage, Curves)
{
    const juce::Rectangle<float> plot(46.0f, 34.0f, 600.0f, 296.0f);
    const float mid = plot.getCentreY();
    lt::AllP p;
    p.on[0] = true;
    auto flat = [&](const std::vector<juce::Point<float>>& c) {
        for (const auto& pt : c)
            if (std::abs(pt.y - mid) > 1e-3f)
                return false;
        return true;
    };
    // All rings off: both curves flat.
    for (auto& r : p.rp)
        r.on = false;
    const float cuts[6] = { 3, 3, 3, 3, 3, 3 };
    EXPECT_TRUE(flat(lt::ui::repairCurve(p, nullptr, 48000.0, plot)));
    EXPECT_TRUE(flat(lt::ui::repairCurve(p, cuts, 48000.0, plot)));
    // A ring on at 0 dB adds nothing to the deepest curve, yet keeps its row.
    p.rp[2] = { true, 1000.0f, 4.0f, 0.0f, -30.0f, 0 };
    EXPECT_TRUE(flat(lt::ui::repairCurve(p, nullptr, 48000.0, plot)));
    EXPECT_NE(lt::ui::repairRow(p.rp[2], 2, 0.0f, 0.0f), "3  off");
    // The module off: flat whatever the rings.
    p.rp[2].d = -6.0f;
    p.on[0] = false;
    EXPECT_TRUE(flat(lt::ui::repairCurve(p, nullptr, 48000.0, plot)));
    p.on[0] = true;
    // -12 dB at a ring centred on a curve point reaches the bottom edge; -13 dB
    // is held at 1.05 times the half height.
    const float x120 = plot.getX() + plot.getWidth() * 120.0f / 239.0f;
    p.rp[2].f = static_cast<float>(lt::ui::freqAt(plot, x120));
    for (const auto& [depth, y] : { std::pair { -12.0f, plot.getBottom() },
                                    std::pair { -13.0f, mid + 1.05f * plot.getHeight() / 2.0f } })
    {
        p.rp[2].d = depth;
        const auto c = lt::ui::repairCurve(p, nullptr, 48000.0, plot);
        EXPECT_NEAR(c[120].y, y, 0.05f) << depth;
    }
    // The cuts now draw the present curve: a cut of 6 dB on the same ring.
    const float now[6] = { 0, 0, 6, 0, 0, 0 };
    EXPECT_NEAR(lt::ui::repairCurve(p, now, 48000.0, plot)[120].y, mid + plot.getHeight() / 4.0f, 0.05f);
    // No rate known yet: the curves are those of 48 kHz.
    EXPECT_EQ(lt::ui::repairCurve(p, nullptr, 0.0, plot), lt::ui::repairCurve(p, nullptr, 48000.0, plot));
    EXPECT_EQ(lt::ui::repairCurve(p, nullptr, -44100.0, plot), lt::ui::repairCurve(p, nullptr, 48000.0, plot));
}

TEST(RepairPage, RowTexts)
{
    lt::RpBand ring { true, 1000.0f, 4.0f, -6.0f, -30.0f, 0 };
    const juce::String stereo = lt::ui::repairRow(ring, 0, 2.34f, 4.0f);
    EXPECT_EQ(stereo, "1  1.00 kHz B5   Q 4.00  depth -6.0  thr -30.0  cut -2.3 / -4.0");
    ring.ms = 1;
    EXPECT_TRUE(lt::ui::repairRow(ring, 0, 0, 0).endsWith(" mid"));
    ring.ms = 2;
    EXPECT_TRUE(lt::ui::repairRow(ring, 0, 0, 0).endsWith(" side"));
    ring.on = false;
    EXPECT_EQ(lt::ui::repairRow(ring, 4, 0, 0), "5  off");
}

// Painted: the empty plot's sentence, the selected row amber on or off, and
// the HEAR key of hearRing amber only while a band plays.
TEST(RepairPage, Painted)
{
    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    for (auto& r : s.params.rp)
        r.on = false;
    const juce::Rectangle<float> textBand(s.plot.getX(), s.plot.getY() + s.plot.getHeight() * 0.62f,
                                          s.plot.getWidth(), 20.0f);
    for (bool measured : { false, true })
    {
        s.readings.analysisValid = measured;
        const auto img = rig.paint(0);
        EXPECT_GT(brightPixels(img, textBand.reduced(150.0f, 4.0f), 60.0f), 100) << measured;
    }
    EXPECT_EQ(lt::ui::repairEmptyText(false),
              "REPAIR is set when the mix has been heard: drop it on the screen, or LISTEN.");
    EXPECT_EQ(lt::ui::repairEmptyText(true),
              "No ring needed a cut: nothing narrow stands out of the mix for long.");

    s.params.rp[1].on = true;
    auto rowArea = [&](int k) {
        return juce::Rectangle<float>(s.strip.getX(), s.strip.getY() + 15.0f * static_cast<float>(k), 200.0f, 14.0f);
    };
    for (int selected : { 1, 3 })
    {
        s.selectedBand = selected;
        const auto img = rig.paint(0);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(pixelsNear(img, lt::ui::ink::lcdAmber, rowArea(k)) > 5, k == selected) << selected << " " << k;
    }
    ASSERT_EQ(s.hearHits.size(), 6u);
    EXPECT_EQ(s.hearHits[4].ring, 4.0f);
    EXPECT_EQ(s.hearHits[4].area, juce::Rectangle<float>(606.0f, 418.0f, 40.0f, 13.0f));
    s.hearRing = 2;
    for (float hz : { 0.0f, 440.0f })
    {
        s.readings.auditionHz = hz;
        const auto img = rig.paint(0);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(pixelsNear(img, lt::ui::ink::lcdAmber, s.hearHits[static_cast<size_t>(k)].area) > 5,
                      k == 2 && hz > 0.0f)
                << hz << " " << k;
    }
}

//==============================================================================
// Eq

TEST(EqPage, LatencyText)
{
    EXPECT_EQ(lt::ui::eqRightText(0, 8192, 512, 48000.0), "natural phase, magnitude-matched, no latency");
    EXPECT_EQ(lt::ui::eqRightText(1, 8192, 512, 48000.0), "linear phase, 96 ms latency");
    EXPECT_EQ(lt::ui::eqRightText(1, 8192, 512, 44100.0), "linear phase, 104.49 ms latency");
    EXPECT_EQ(lt::ui::eqRightText(1, 8192, 512, 0.0), "linear phase, -- ms latency");
    EXPECT_EQ(lt::ui::eqRightText(0, 8192, 512, 0.0), "natural phase, magnitude-matched, no latency");
}

TEST(EqPage, BandLines)
{
    lt::EqP eq;
    eq.hp_on = false;
    EXPECT_EQ(lt::ui::eqBandLine(eq, 0), "HP  off");
    eq.hp_on = true;
    eq.hp_f = 30.0f;
    eq.hp_sl = 2;
    EXPECT_EQ(lt::ui::eqBandLine(eq, 0), "HP  " + lt::formatHz(30.0f) + "  24 dB/oct");
    eq.bg[0] = 0.0f;
    eq.bq[0] = 0.707f;
    EXPECT_TRUE(lt::ui::eqBandLine(eq, 2).endsWith("0.0 dB  Q 0.71")) << lt::ui::eqBandLine(eq, 2);
    eq.bg[1] = 0.05f;
    EXPECT_TRUE(lt::ui::eqBandLine(eq, 3).contains("+0.1 dB")) << lt::ui::eqBandLine(eq, 3);
    EXPECT_EQ(lt::signedDbText(-1.26f), "-1.3 dB");
    EXPECT_EQ(lt::signedDbText(3.04f), "+3.0 dB");
}

TEST(EqPage, SideCurveAndSelection)
{
    lt::EqP eq;
    eq.ls_ms = 2;
    eq.ls_g = -3.0f;
    EXPECT_TRUE(lt::ui::eqSideCurveShown(eq));
    eq.ls_g = 0.005f;
    EXPECT_FALSE(lt::ui::eqSideCurveShown(eq));

    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    s.selectedBand = 3;
    const auto img = rig.paint(1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pixelsNear(img, lt::ui::ink::lcdAmber,
                             { s.strip.getX(), s.strip.getY() + 13.0f * static_cast<float>(i), 300.0f, 13.0f })
                      > 5,
                  i == 3)
            << i;
}

TEST(EqPage, TargetAndOutput)
{
    lt::ui::PageReadings r;
    r.genre = 2;
    float clean[31], warm[31], dense[31];
    lt::ui::eqTargets(r, clean);
    r.style = 1;
    r.recipes = 0x10u;
    lt::ui::eqTargets(r, warm);
    r.style = 3;
    r.recipes = 0;
    lt::ui::eqTargets(r, dense);
    const int b16k = 29, b100 = 7;
    ASSERT_EQ(lt::kBandHz[b16k], 16000.0f);
    EXPECT_NEAR(clean[b16k] - warm[b16k], 1.8f, 1e-3f);
    for (int i = 0; i <= 6; ++i)
        EXPECT_NEAR(dense[i] - clean[i], 0.5f, 1e-5f) << i;
    EXPECT_EQ(dense[b100], clean[b100]);
    EXPECT_EQ(clean[b100], lt::kStandards[2].band[b100][2]);

    // The references when chosen and known.
    r.useRef = r.hasRef = true;
    for (int i = 0; i < 31; ++i)
        r.refTone[i] = static_cast<float>(i) * 0.1f;
    float ref[31];
    lt::ui::eqTargets(r, ref);
    EXPECT_EQ(ref[12], 1.2f);

    // A long-term spectrum equal to the target plus a constant: flat on zero.
    float longTerm[31], d[31];
    for (int i = 0; i < 31; ++i)
        longTerm[i] = clean[i] + 7.5f;
    lt::ui::eqOutputAgainstTarget(longTerm, clean, d);
    for (float v : d)
        EXPECT_NEAR(v, 0.0f, 1e-4f);
}

// The legend names the comparison; the typical spread stays the genre's.
TEST(EqPage, LegendFollowsTheChoiceOfTarget)
{
    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    const juce::Rectangle<float> words(s.plot.getX() + 76.0f, s.plot.getY() + 6.0f, 250.0f, 16.0f);
    s.readings.useRef = false;
    const int genreInk = brightPixels(rig.paint(1), words, 100.0f);
    s.readings.useRef = true;
    const int refInk = brightPixels(rig.paint(1), words, 100.0f);
    EXPECT_GT(refInk, 100);
    EXPECT_GT(genreInk, refInk + 20); // "GENRE TARGET" is longer than "REFERENCE"
    for (int b = 0; b < 31; ++b)
        EXPECT_EQ(lt::ui::eqSpread(4, b),
                  std::clamp((lt::kStandards[4].band[b][3] - lt::kStandards[4].band[b][1]) / 2.0f, 1.5f, 4.5f));
}

//==============================================================================
// Multiband

TEST(MultibandPage, Texts)
{
    EXPECT_EQ(lt::ui::mbFigure(1.0f, 5.0f), "1.0 : 1");
    EXPECT_EQ(lt::ui::mbFigure(1.001f, 5.0f), "1.0 : 1");
    EXPECT_EQ(lt::ui::mbFigure(2.5f, 3.24f), "2.5 : 1  -3.2 dB");
    EXPECT_EQ(lt::ui::mbFigure(2.5f, 0.01f), "2.5 : 1  0.0 dB");
    // The values as their knobs write them: 99.9 ms is 100 ms there too.
    const lt::MbBand b { -18.0f, 2.0f, 0.5f, 99.9f, 1.5f };
    EXPECT_EQ(lt::ui::mbRow(1, b), "MID   thr -18.0 dB  2.0 : 1  att 0.5 ms  rel 100 ms  gain +1.5 dB");
    EXPECT_FLOAT_EQ(lt::ui::mbBarHeight(12.0f, 296.0f), 148.0f);
    EXPECT_FLOAT_EQ(lt::ui::mbBarHeight(30.0f, 296.0f), 148.0f);
    EXPECT_FLOAT_EQ(lt::ui::mbBarHeight(-2.0f, 296.0f), 0.0f);
    const juce::Rectangle<float> plot(46.0f, 34.0f, 600.0f, 296.0f);
    EXPECT_EQ(lt::ui::freqX(plot, 20.0), plot.getX());
    EXPECT_EQ(lt::ui::freqX(plot, 12.0), plot.getX());
    EXPECT_EQ(lt::ui::freqX(plot, 20000.0), plot.getRight());
    EXPECT_EQ(lt::ui::freqX(plot, 30000.0), plot.getRight());
}

// A bar from the meter even at 1:1; the selected band amber; 3 or more selects none.
TEST(MultibandPage, Painted)
{
    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    s.params.mb.band[0].rat = 1.0f;
    s.readings.mbGr[0] = 12.0f;
    s.readings.mbGr[1] = -3.0f;
    s.readings.mbGr[2] = 0.0f;
    s.selectedBand = 3;
    auto img = rig.paint(3);
    const float e1 = lt::ui::freqX(s.plot, s.params.mb.x1);
    // The bar of band 0 reaches half the plot's height, band 1 has none.
    const auto cutInk = lt::ui::ink::cut.withAlpha(static_cast<juce::uint8>(0x66));
    juce::Image bg(juce::Image::RGB, 1, 1, true);
    {
        juce::Graphics g(bg);
        g.fillAll(lt::ui::ink::screen);
        g.setColour(cutInk);
        g.fillRect(0, 0, 1, 1);
    }
    const juce::Colour barColour = bg.getPixelAt(0, 0);
    const float half = s.plot.getY() + s.plot.getHeight() * 0.5f;
    EXPECT_GT(pixelsNear(img, barColour, { s.plot.getX() + 4.0f, half - 6.0f, 10.0f, 4.0f }, 20), 20);
    EXPECT_EQ(pixelsNear(img, barColour, { s.plot.getX() + 4.0f, half + 3.0f, 10.0f, 4.0f }, 20), 0);
    EXPECT_EQ(pixelsNear(img, barColour, { e1 + 10.0f, s.plot.getY() + 2.0f, 10.0f, 4.0f }, 20), 0);
    // No band selected: nothing amber in the rows.
    EXPECT_EQ(pixelsNear(img, lt::ui::ink::lcdAmber, { s.strip.getX(), s.strip.getY(), 400.0f, 48.0f }), 0);
    s.selectedBand = 2;
    img = rig.paint(3);
    EXPECT_GT(pixelsNear(img, lt::ui::ink::lcdAmber, { s.strip.getX(), s.strip.getY() + 32.0f, 400.0f, 14.0f }), 5);
}

//==============================================================================
// Saturation and Stereo

TEST(SaturationPage, LevelAndDrive)
{
    const double a = lt::ui::saturationLevelA(-100.0f);
    const double k = lt::ui::saturationDriveK(3.0f);
    // bx + 140 + 140 min(a / k, 1) - 1: one pixel left of the centre.
    EXPECT_NEAR(140.0 * std::min(a / k, 1.0) - 1.0, -1.0, 0.01);
    double h[8];
    for (int type : { 0, 1, 2 })
    {
        lt::ui::saturationHarmonics(type, a, h);
        for (int n = 2; n <= 7; ++n)
            EXPECT_LT(h[n], -90.0) << type << " H" << n;
    }
    EXPECT_EQ(lt::ui::saturationLevelA(12.5f), 4.0);
    EXPECT_EQ(lt::ui::saturationLevelA(30.0f), 4.0);
    lt::SaP sa;
    sa.x = 20.5f;
    EXPECT_TRUE(lt::ui::saturationLine(sa).contains("   full band   "));
    sa.x = 21.0f;
    EXPECT_TRUE(lt::ui::saturationLine(sa).contains("   clean below " + lt::formatHz(21.0f) + "   "));
}

// The shapers' harmonics as the page's own bars show them: TUBE an even
// second harmonic, TRANSFORMER odd ones only.
TEST(SaturationPage, HarmonicBars)
{
    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    s.readings.saturationDb = 0.0f;
    s.params.sa.drive = 12.0f;
    const float bx = s.plot.getX() + 10.0f, by = s.plot.getY() + 6.0f;
    const float c = (s.plot.getRight() - (bx + 280.0f) - 50.0f) / 7.0f;
    auto barInk = [&](const juce::Image& img, int h) {
        const float x = bx + 320.0f + c * static_cast<float>(h - 2);
        return pixelsNear(img, h % 2 ? lt::ui::ink::side : lt::ui::ink::curve, { x + 1.0f, by + 200.0f, 0.6f * c - 2.0f, 60.0f }, 20);
    };
    s.params.sa.type = 1;
    auto img = rig.paint(4);
    EXPECT_GT(barInk(img, 2), 100);
    EXPECT_GT(barInk(img, 3), 100);
    s.params.sa.type = 2;
    img = rig.paint(4);
    EXPECT_EQ(barInk(img, 2), 0);
    EXPECT_EQ(barInk(img, 4), 0);
    EXPECT_EQ(barInk(img, 6), 0);
    EXPECT_GT(barInk(img, 3), 100);
    EXPECT_GT(barInk(img, 5), 100);
}

TEST(StereoPage, ScopeAndTexts)
{
    const float S = 296.0f;
    float zl[2048] = {}, zr[2048] = {};
    const float quiet = lt::ui::scopeScale(zl, zr, 2048, S);
    EXPECT_FLOAT_EQ(quiet, 0.3f * S / 1e-4f);
    EXPECT_EQ(lt::ui::scopeDot(0.0f, 0.0f, quiet, S), juce::Point<float>(0.0f, 0.0f));
    float l[2048], r[2048], nr[2048];
    for (int i = 0; i < 2048; ++i)
    {
        l[i] = 0.4f * std::sin(0.05f * static_cast<float>(i));
        r[i] = l[i];
        nr[i] = -l[i];
    }
    const float scale = lt::ui::scopeScale(l, r, 2048, S);
    float spanX = 0.0f, spanY = 0.0f;
    for (int i = 0; i < 2048; i += 2)
    {
        const auto mono = lt::ui::scopeDot(l[i], r[i], scale, S);
        EXPECT_EQ(mono.x, 0.0f);
        spanY = std::max(spanY, std::abs(mono.y));
        const auto flip = lt::ui::scopeDot(l[i], nr[i], lt::ui::scopeScale(l, nr, 2048, S), S);
        EXPECT_EQ(flip.y, 0.0f);
        spanX = std::max(spanX, std::abs(flip.x));
    }
    EXPECT_GT(spanY, 0.3f);
    EXPECT_GT(spanX, 0.3f);
    EXPECT_EQ(lt::ui::stereoRightText(20.5f), "mono below off");
    EXPECT_EQ(lt::ui::stereoRightText(120.0f), "mono below " + lt::formatHz(120.0f));
    lt::StP st;
    st.wl = 99.9f;
    EXPECT_EQ(lt::ui::stereoLine(-0.123f, st), "correlation -0.12   width low 100 %  mid 100 %  high 100 %");
}

TEST(StereoPage, Painted)
{
    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    const float ax = s.plot.getX() + s.plot.getHeight() + 24.0f;
    const juce::Rectangle<float> line(s.strip.getX(), s.strip.getY(), 400.0f, 14.0f);
    const juce::Rectangle<float> lowEnd(ax + 2.0f, s.plot.getY() + 20.0f, 20.0f, 100.0f);
    s.params.st.mono = 20.5f;
    s.readings.correlation = 0.5f;
    auto img = rig.paint(5);
    EXPECT_EQ(pixelsNear(img, lt::ui::ink::cut, line), 0);
    const int unshaded = pixelsNear(img, lt::ui::ink::screen, lowEnd, 0);
    s.params.st.mono = 150.0f;
    s.readings.correlation = -0.2f;
    img = rig.paint(5);
    EXPECT_GT(pixelsNear(img, lt::ui::ink::cut, line), 30);
    EXPECT_LT(pixelsNear(img, lt::ui::ink::screen, lowEnd, 0), unshaded / 4);
}

//==============================================================================
// Clipper and Dither

TEST(DitherPage, NoiseCurves)
{
    EXPECT_NEAR(lt::ui::ditherFlatDb(20.0, 48000.0, 0), -133.4, 0.1);
    EXPECT_NEAR(lt::ui::ditherFlatDb(20000.0, 48000.0, 0), -103.4, 0.1);
    EXPECT_NEAR(lt::ui::ditherFlatDb(1000.0, 48000.0, 0) - lt::ui::ditherFlatDb(1000.0, 48000.0, 1), 48.16, 0.01);
    const juce::Rectangle<float> plot(46.0f, 34.0f, 600.0f, 296.0f);
    EXPECT_EQ(lt::ui::ditherY(plot, lt::ui::ditherFlatDb(28.0, 48000.0, 1)), plot.getBottom());
    EXPECT_LT(lt::ui::ditherY(plot, lt::ui::ditherFlatDb(30.0, 48000.0, 1)), plot.getBottom());
    EXPECT_EQ(lt::ui::ditherTotalLine(0, true), "total noise -96.3 dBFS RMS (flat)");
    EXPECT_EQ(lt::ui::ditherTotalLine(1, false), "total noise -144.5 dBFS RMS (flat)   - DITHER is off");
    // No rate yet: the curves of 48 kHz.
    EXPECT_EQ(lt::ui::ditherFlatDb(1000.0, 0.0, 0), lt::ui::ditherFlatDb(1000.0, 48000.0, 0));
    EXPECT_EQ(lt::ui::ditherShapingDb(1000.0, 0.0), lt::ui::ditherShapingDb(1000.0, 48000.0));
}

// The shaped curve lies the shaping filter's magnitude, computed here from
// its polynomial 1 - 1.623 z^-1 + 0.982 z^-2 - 0.109 z^-3, off the flat one.
TEST(DitherPage, ShapingFilterMagnitude)
{
    auto oracle = [](double hz, double sr) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / sr);
        const std::complex<double> h = 1.0 - 1.623 * z1 + 0.982 * z1 * z1 - 0.109 * z1 * z1 * z1;
        return 20.0 * std::log10(std::abs(h));
    };
    for (double f = 20.0; f <= 20000.0; f *= 1.1)
        EXPECT_NEAR(lt::ui::ditherShapingDb(f, 48000.0), oracle(f, 48000.0), 1e-9) << f;
    EXPECT_NEAR(oracle(50.0, 48000.0), -12.0, 0.3);
    EXPECT_NEAR(oracle(4000.0, 48000.0), -19.0, 1.0);
    EXPECT_NEAR(oracle(10000.0, 48000.0), 0.0, 1.5);
    EXPECT_NEAR(oracle(20000.0, 48000.0), 10.6, 0.2);
}

TEST(DitherPage, RightTextAndCurvesByRate)
{
    EXPECT_EQ(lt::ui::ditherRightText(0, 1, 48000.0), "16-bit TPDF, noise-shaped");
    EXPECT_EQ(lt::ui::ditherRightText(1, 1, 96000.0), "24-bit TPDF, shaping only at 44.1 / 48 kHz");
    EXPECT_EQ(lt::ui::ditherRightText(0, 0, 44100.0), "16-bit TPDF");
    EXPECT_EQ(lt::ui::clipperRightText(-0.25f), "oversampled soft clip, ceiling -0.2 dB, before the limiter");

    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    // The plot under the legend: the shaped curve's ink.
    const juce::Rectangle<float> below(s.plot.getX(), s.plot.getY() + 30.0f, s.plot.getWidth(), s.plot.getHeight() - 30.0f);
    auto shapedInk = [&](double sr, int shape) {
        s.readings.sampleRate = sr;
        s.params.di.shape = shape;
        return pixelsNear(rig.paint(8), lt::ui::ink::curve, below, 40);
    };
    const int bright = shapedInk(48000.0, 1);
    EXPECT_GT(bright, 300);
    EXPECT_EQ(shapedInk(96000.0, 1), 0);
    EXPECT_LT(shapedInk(48000.0, 0), bright / 10); // faint: blended into the background
}

//==============================================================================
// Limiter

TEST(LimiterPage, Texts)
{
    EXPECT_EQ(lt::ui::limiterRightText(true, 240, 48, false, 48000.0), "DELTA: playing only what the limiter takes away");
    EXPECT_EQ(lt::ui::limiterRightText(false, 240, 48, false, 48000.0), "true peak, 8x detection, 6.0 ms latency");
    EXPECT_EQ(lt::ui::limiterRightText(false, 240, 48, true, 48000.0), "true peak, 8x detection, 5.0 ms latency");
    EXPECT_EQ(lt::ui::limiterRightText(false, 240, 48, false, 0.0), "true peak, 8x detection, -- ms latency");
    lt::LiP li;
    li.rel = 119.9f;
    li.link = 100.0f;
    // 119.9 ms is 120 ms on the knob and in the WHY line: the settings line says so too.
    EXPECT_TRUE(lt::ui::limiterSettings(li).contains("release 120 ms")) << lt::ui::limiterSettings(li);
    EXPECT_TRUE(lt::ui::limiterSettings(li).endsWith("link 100 %"));
    const juce::Rectangle<float> plot(46.0f, 34.0f, 600.0f, 296.0f);
    const float h1 = 0.58f * 296.0f, y0 = 34.0f + h1;
    EXPECT_FLOAT_EQ(lt::ui::limiterCeilingY(plot, -1.0f), y0 - h1 * 23.0f / 36.0f);
    EXPECT_FLOAT_EQ(lt::ui::limiterCeilingY(plot, -30.0f), y0);
}

TEST(LimiterPage, Statistics)
{
    lt::dsp::MeterRing idle;
    EXPECT_EQ(lt::ui::limiterStats(0.0f, &idle, 0.0f),
              "now 0.0 dB   average 0.0 dB   max 0.0 dB   held 0.0 dB  (last 4 s)");
    lt::dsp::MeterRing negative;
    negative.fill(-2.0f);
    EXPECT_TRUE(lt::ui::limiterStats(0.0f, &negative, 0.0f).contains("max 0.0 dB"));
    lt::dsp::MeterRing busy;
    for (int i = 0; i < 400; ++i)
        busy.push(i < 100 ? 4.0f : 0.0f);
    EXPECT_TRUE(lt::ui::limiterStats(1.0f, &busy, 0.5f).contains("average 1.0 dB   max 4.0 dB   held 0.5 dB"));

    // Four idle seconds: the reduction history on the top edge of its area.
    Rig rig;
    auto& s = *rig.screen;
    s.refresh();
    s.readings.limGr = &idle;
    const auto img = rig.paint(7);
    const float top = s.plot.getY() + 0.58f * s.plot.getHeight() + 18.0f;
    EXPECT_GT(pixelsNear(img, lt::ui::ink::cut, { s.plot.getX() + 100.0f, top - 1.0f, 300.0f, 3.0f }, 60), 200);
    EXPECT_EQ(pixelsNear(img, lt::ui::ink::cut, { s.plot.getX() + 100.0f, top + 4.0f, 300.0f, 90.0f }, 60), 0);
}

// The key shows the setting on the next paint, and its area is there from the
// first paint of the page.
TEST(LimiterPage, HoldQualityKey)
{
    Rig rig;
    auto& s = *rig.screen;
    EXPECT_TRUE(s.holdQualityArea.isEmpty());
    for (bool hold : { true, false, true })
    {
        rig.proc->assistant.setHoldQuality(hold);
        s.page = 7;
        s.refresh();
        const auto img = lt::test::paintToImage(s);
        EXPECT_EQ(s.holdQualityArea, juce::Rectangle<float>(508.0f, 400.0f, 140.0f, 22.0f));
        EXPECT_EQ(pixelsNear(img, lt::ui::ink::lcdAmber, s.holdQualityArea) > 20, hold) << hold;
    }
}

//==============================================================================
// Every page while audio plays, for two fixtures.

TEST(ModulePages, Screenshots)
{
    lt::test::MixOptions o;
    o.seconds = 0.5;
    o.seed = 9;
    const auto mix = lt::test::syntheticMix(o);
    lt::test::Stereo in;
    in.l = mix.left;
    in.r = mix.right;
    for (auto state : { lt::test::PanelState::measuredMix, lt::test::PanelState::verifiedMaster })
    {
        lt::test::PanelFixture fx(state);
        auto& screen = fx.panel->screen;
        for (int page = 0; page <= 8; ++page)
        {
            fx.panel->showPage(page);
            for (int t = 0; t < 20; ++t)
            {
                lt::test::runBlocks(*fx.proc, in, 512);
                fx.tick();
            }
            EXPECT_EQ(screen.page, page);
            const auto img = lt::test::paintToImage(screen);
            EXPECT_EQ(screen.drawnPage, page);
            lt::test::saveScreen(img, juce::String(lt::test::fixtureName(state)) + "/page-" + juce::String(page));
        }
    }
}

//==============================================================================
// Clipper

// The explanation under the history is wrapped onto lines of the type the
// other pages explain in, not squeezed onto one line.
TEST(ClipperPage, ExplanationIsWrapped)
{
    Rig rig;
    const auto img = rig.paint(6);
    // Text rows between the history's box (it ends at y 212) and the foot.
    struct Line
    {
        int top, bottom;
    };
    std::vector<Line> lines;
    for (int y = 214; y < 300; ++y)
    {
        if (brightPixels(img, juce::Rectangle<float>(46.0f, static_cast<float>(y), 600.0f, 1.0f), 70.0f) == 0)
            continue;
        if (!lines.empty() && lines.back().bottom == y - 1)
            lines.back().bottom = y;
        else
            lines.push_back({ y, y });
    }
    ASSERT_GE(lines.size(), 2u);
    for (const auto& l : lines)
    {
        // Capitals to descenders of 10.4 px type.
        const int ink = l.bottom - l.top + 1;
        EXPECT_GE(ink, 8) << l.top;
        EXPECT_LE(ink, 12) << l.top;
    }
}

//==============================================================================
// Every module page refreshed and painted on this thread while another thread
// plays audio through the processor, the Eq switches between natural and
// linear phase (its kernel built here, as the processor's timer does) and the
// Limiter's look-ahead and DELTA monitoring change. In a ThreadSanitizer build
// (LT_SANITIZE=thread) this is the check that the pages read the audio
// thread's values only through atomics.
TEST(ModulePages, PaintWhileAudioPlays)
{
    Rig rig;
    auto& proc = *rig.proc;
    auto& s = *rig.screen;
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        unsigned seed = 7;
        while (!stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    buffer.setSample(c, i, 0.4f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f));
                }
            proc.processBlock(buffer, midi);
        }
    });
    int painted = 0;
    for (int round = 0; round < 4; ++round)
        for (int page = 0; page <= 8; ++page)
        {
            lt::test::setParam(proc, "eq_phase", static_cast<float>((round + page) % 2));
            proc.assistant.updatePhaseKernel();
            lt::test::setParam(proc, "li_look", page % 2 == 0 ? 1.0f : 4.0f);
            proc.engine.monitorDelta.store(round % 2 == 1, std::memory_order_release);
            s.page = page;
            s.refresh();
            const auto img = lt::test::paintToImage(s);
            painted += s.drawnPage == page ? 1 : 0;
        }
    stop.store(true);
    audio.join();
    proc.engine.monitorDelta.store(false);
    EXPECT_EQ(painted, 36);
}
