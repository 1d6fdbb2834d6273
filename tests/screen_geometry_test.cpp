// The LCD plots' shared geometry, the preset chip and WHY line texts, and the
// help page's paragraph table.

#include "ui/screen/LearnRefHelp.h"
#include "ui/screen/ScreenGeometry.h"

#include "engine/dsp/Eq.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The plot spans x 46 to 646 and y 34 to 330, so the centre line is y = 182 with 148 px on either
// side. The pixel figures expected below follow from these four numbers; changing the rectangle
// means recomputing the literal x values in FrequencyLaw.
const juce::Rectangle<float> kPlot { 46.0f, 34.0f, 600.0f, 296.0f };
}

TEST(ScreenGeometry, FrequencyLaw)
{
    struct Row
    {
        double hz;
        float x;
    };
    // Three decades, 20 Hz to 20 kHz, share 600 px on a log scale, so a decade is 200 px: 200 Hz
    // lands at 46 + 200 = 246, and 632.46 Hz, the geometric middle, at 346. Frequencies outside
    // the range stick to the nearer edge, and so do 0 and negative values, for which a logarithm
    // has no usable result.
    const Row rows[] = { { 0.0, 46.0f },        { 19.0, 46.0f },  { 20.0, 46.0f },   { 632.46, 346.0f },
                         { 200.0, 246.0f },     { 2000.0, 446.0f }, { 20000.0, 646.0f }, { 25000.0, 646.0f },
                         { -5.0, 46.0f } };
    for (const Row& r : rows)
        EXPECT_NEAR(lt::ui::freqX(kPlot, r.hz), r.x, 0.01f) << r.hz;
}

// Eq bells: the +18 dB one at the 1.05 clamp, the +0.04 dB one dimmed;
// Repair band 3 off at -9 dB sits 0.375 x plot.h under the centre line.
TEST(ScreenGeometry, NodesOfTheEqAndRepairPages)
{
    lt::AllP p;
    p.eq.bg[0] = 18.0f;
    p.eq.bg[1] = 0.04f;
    p.eq.bg[2] = -3.0f;
    p.eq.bm[2] = 2;
    p.eq.hp_on = true;
    p.eq.hp_f = 30.0f;
    const auto eq = lt::ui::pageNodes(1, p, kPlot);
    ASSERT_EQ(eq.size(), 7u);
    const float centre = kPlot.getY() + kPlot.getHeight() / 2;
    const char* labels[7] = { "HP", "LS", "1", "2", "3", "HS", "LP" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(eq[static_cast<size_t>(i)].id, i);
        EXPECT_EQ(eq[static_cast<size_t>(i)].label, labels[i]);
    }
    // Bell b is node b + 2, after HP and LS. The scale is 15 dB per half height, so +18 dB would
    // be 1.2 and is held at 1.05: 155.4 px above the centre, y = 26.6, slightly over the plot's
    // top edge.
    EXPECT_NEAR(eq[2].pos.y, centre - 1.05f * kPlot.getHeight() / 2, 1e-3f);
    EXPECT_EQ(eq[2].tone, lt::ui::NodeTone::curve);
    EXPECT_EQ(eq[3].tone, lt::ui::NodeTone::dim);
    EXPECT_EQ(eq[4].tone, lt::ui::NodeTone::side);
    // -3 dB / 15 dB = -0.2 of the half height, 29.6 px below the centre line.
    EXPECT_NEAR(eq[4].pos.y, centre + 0.2f * kPlot.getHeight() / 2, 1e-3f);
    EXPECT_EQ(eq[0].tone, lt::ui::NodeTone::curve); // HP on
    EXPECT_EQ(eq[6].tone, lt::ui::NodeTone::dim);   // LP off
    // A pass filter has no gain to plot, so its node stays on the centre line and moves only in
    // frequency.
    EXPECT_EQ(eq[0].pos.y, centre);
    EXPECT_NEAR(eq[0].pos.x, lt::ui::freqX(kPlot, 30.0), 1e-4f);

    p.rp[2].on = false;
    p.rp[2].d = -9.0f;
    p.rp[2].f = 700.0f;
    p.rp[4].on = true;
    p.rp[4].ms = 2;
    const auto rp = lt::ui::pageNodes(0, p, kPlot);
    ASSERT_EQ(rp.size(), 6u);
    EXPECT_EQ(rp[2].label, "3");
    EXPECT_EQ(rp[2].id, 2);
    EXPECT_EQ(rp[2].tone, lt::ui::NodeTone::dim);
    // A band that is off keeps the position of its stored depth and only changes tone. Here the
    // offset is 0.375 x 296 = 111 px, or 0.75 of the half height, which puts 12 dB at the plot's
    // edge instead of the EQ's 15.
    EXPECT_NEAR(rp[2].pos.y - centre, 0.375f * kPlot.getHeight(), 1e-3f);
    EXPECT_EQ(rp[4].tone, lt::ui::NodeTone::side);

    const auto mb = lt::ui::pageNodes(3, p, kPlot);
    ASSERT_EQ(mb.size(), 2u);
    EXPECT_EQ(mb[0].id, 10);
    EXPECT_EQ(mb[1].label, "X2");
    EXPECT_EQ(mb[0].pos.y, kPlot.getBottom() - 10.0f);
    // p still holds the EQ and Repair settings from above, so the empty list comes from the page
    // number and not from neutral parameters.
    for (int page : { -1, 2, 4, 5, 6, 7, 8, 96, 97, 98, 99 })
        EXPECT_TRUE(lt::ui::pageNodes(page, p, kPlot).empty()) << page;
}

TEST(ScreenGeometry, GridSteps)
{
    struct Row
    {
        float range;
        std::vector<const char*> labels;
    };
    // Levels start at -range and climb by a fixed step while they stay within +range: 3 for 6, 6
    // for 12, 5 for 14 to 16. The zero line therefore appears only when the step divides the
    // range; from -14 in fives the levels run through -4 and +1 and stop at +11, as 16 would be
    // outside.
    const Row rows[] = {
        { 14.0f, { "-14", "-9", "-4", "+1", "+6", "+11" } },
        { 15.0f, { "-15", "-10", "-5", "0", "+5", "+10", "+15" } },
        { 16.0f, { "-16", "-11", "-6", "-1", "+4", "+9", "+14" } },
        { 6.0f, { "-6", "-3", "0", "+3", "+6" } },
        { 12.0f, { "-12", "-6", "0", "+6", "+12" } },
    };
    for (const Row& r : rows)
    {
        const auto levels = lt::ui::gridLevels(r.range);
        ASSERT_EQ(levels.size(), r.labels.size()) << r.range;
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_EQ(lt::ui::gridLabel(levels[i]), r.labels[i]) << r.range;
    }
    EXPECT_EQ(lt::ui::freqLabel(500), "500");
    EXPECT_EQ(lt::ui::freqLabel(1000), "1k");
    EXPECT_EQ(lt::ui::freqLabel(20000), "20k");
}

// Flat settings draw a flat line on the centre; a bell's peak sits where its
// response (measured by the EQ's own formula) says; no rate draws at 48 kHz.
TEST(ScreenGeometry, EqCurve)
{
    lt::EqP flat;
    const float centre = kPlot.getY() + kPlot.getHeight() / 2;
    for (int channel : { 0, 1 })
    {
        const auto pts = lt::ui::eqCurve(flat, 48000.0, channel, kPlot);
        ASSERT_EQ(pts.size(), 240u);
        EXPECT_EQ(pts.front().x, kPlot.getX());
        EXPECT_EQ(pts.back().x, kPlot.getRight());
        for (const auto& pt : pts)
            ASSERT_NEAR(pt.y, centre, 1e-4f);
    }

    lt::EqP bell;
    bell.bg[1] = 6.0f;
    bell.bf[1] = 1000.0f;
    bell.hp_on = true;
    bell.hp_f = 80.0f;
    const auto pts = lt::ui::eqCurve(bell, 44100.0, 0, kPlot);
    for (int i : { 0, 60, 119, 180, 239 })
    {
        // Point i of 240 has the frequency 20 x 1000^(i / 239). Dividing by 239 puts the last
        // point exactly on 20 kHz and the right edge; i = 119 is about 623 Hz, just left of the
        // middle.
        const double f = 20.0 * std::pow(1000.0, i / 239.0);
        const double db = lt::dsp::Eq::responseDb(bell, f, 44100.0, 0);
        // The response must be taken at the same 44100 Hz rate the curve was given, since the
        // expected height is compared to within 0.05 px.
        EXPECT_NEAR(pts[static_cast<size_t>(i)].y, lt::ui::levelY(kPlot, static_cast<float>(db), 15.0f), 0.05f) << i;
    }
    // Side-only bell: absent from channel 0.
    lt::EqP side = flat;
    side.bg[0] = 9.0f;
    side.bm[0] = 2;
    for (const auto& pt : lt::ui::eqCurve(side, 48000.0, 0, kPlot))
        ASSERT_NEAR(pt.y, centre, 1e-4f);

    // NaN needs its own case because it compares false with everything, so a plain "rate <= 0"
    // test would let it through. The fallback must match the 48 kHz curve exactly, not just
    // closely.
    for (double rate : { 0.0, std::nan(""), -1.0 })
    {
        const auto a = lt::ui::eqCurve(bell, rate, 0, kPlot);
        const auto b = lt::ui::eqCurve(bell, 48000.0, 0, kPlot);
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(a[i].y));
            ASSERT_EQ(a[i].y, b[i].y);
        }
    }
}

TEST(ScreenGeometry, PresetChip)
{
    EXPECT_EQ(lt::ui::presetChipText(false, ""), "PRESETS");
    // While a fit is running its message takes the label's place, even though a label is set.
    EXPECT_EQ(lt::ui::presetChipText(true, "Gentle glue"), "FITTING TO THE TRACK...");
    EXPECT_EQ(lt::ui::presetChipText(false, "Gentle glue"), "PRESET   Gentle glue");
    EXPECT_TRUE(lt::ui::presetChipShowsLabel(false, "Gentle glue"));
    EXPECT_FALSE(lt::ui::presetChipShowsLabel(true, "Gentle glue"));

    const juce::Rectangle<float> title { 14.0f, 6.0f, 876.0f, 18.0f };
    // "LIMITER", 7 characters, 50 px wide; "PRESETS" 40 px, tracked.
    const auto a = lt::ui::presetChipArea(title, 50.0f, 7, 40.0f, 7, false);
    // Title start, title width, 0.696 px of tracking for each of the 7 characters, then a 16 px
    // gap: 14 + 50 + 4.872 + 16 = 84.872.
    EXPECT_NEAR(a.getX(), 14.0f + 50.0f + 0.696f * 7 + 16.0f, 1e-4f);
    EXPECT_NEAR(a.getWidth(), 40.0f + 0.784f * 7 + 30.0f, 1e-4f);
    EXPECT_EQ(a.getY(), 6.0f);
    EXPECT_EQ(a.getHeight(), 18.0f);
    // A long label: never wider than 340 px.
    EXPECT_EQ(lt::ui::presetChipArea(title, 50.0f, 7, 900.0f, 120, true).getWidth(), 340.0f);
    // With the last argument true the text is not tracked: 100 + 30 = 130 px, whereas tracking 20
    // characters would add another 15.68.
    EXPECT_NEAR(lt::ui::presetChipArea(title, 50.0f, 7, 100.0f, 20, true).getWidth(), 130.0f, 1e-4f);
}

TEST(ScreenGeometry, WhyLine)
{
    // The text up to the first colon is replaced by the WHY lead. Without a colon only the lead
    // remains, with its two trailing spaces, and later colons are kept as part of the reason.
    EXPECT_EQ(lt::ui::whyLine("EQ: a gentle tilt toward the genre", true),
              "WHY ON FOR THIS TRACK  a gentle tilt toward the genre");
    EXPECT_EQ(lt::ui::whyLine("no colon here", true), "WHY ON FOR THIS TRACK  ");
    EXPECT_EQ(lt::ui::whyLine("A: b: c", false), "WHY OFF FOR THIS TRACK  b: c");
}

// The help page: eight paragraphs, dimmed by their first word only.
TEST(LearnRefHelp, TableAndDimming)
{
    const auto& h = lt::ui::learnRefHelp();
    EXPECT_EQ(juce::String(h.right), "for REFERENCE only, never your own mix");
    int dim = 0;
    for (int i = 0; i < lt::ui::LearnRefHelp::kParagraphs; ++i)
    {
        const juce::String p = h.paragraphs[i];
        // Paragraph 0 is the unnumbered opening and 1 to 5 carry their own index as a step number,
        // so reordering the table breaks both this check and the prefix check below.
        EXPECT_EQ(lt::ui::isDimParagraph(p), i == 6 || i == 7) << i;
        dim += lt::ui::isDimParagraph(p) ? 1 : 0;
        if (i >= 1 && i <= 5)
        {
            EXPECT_TRUE(p.startsWith(juce::String(i) + "   ")) << i;
        }
        // Nothing that exists only on another system.
        for (const char* word : { "BlackHole", "Audio MIDI Setup", "Aggregate", "Live" })
            EXPECT_FALSE(p.contains(word)) << i << " " << word;
    }
    EXPECT_EQ(dim, 2);
    EXPECT_TRUE(juce::String(h.paragraphs[4]).startsWith("4   Spotify: Settings > Normalize volume OFF"));
    EXPECT_TRUE(juce::String(h.paragraphs[6]).startsWith("What is kept: a stream is lossy"));
    // The first word has to match whole and at the very start: "Whatever" merely begins with
    // "What", and in "1   While" the step number comes first.
    EXPECT_FALSE(lt::ui::isDimParagraph("Whatever comes"));
    EXPECT_FALSE(lt::ui::isDimParagraph("1   While"));
    EXPECT_TRUE(lt::ui::isDimParagraph("While x"));
}
