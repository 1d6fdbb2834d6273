// The level strip's texts and numbers, from one tick's readings.

#include "ui/screen/ReadoutCells.h"

#include "analysis/Genres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using lt::ui::ReadoutInputs;
using lt::ui::computeReadout;

const juce::String kChecking = juce::String(juce::CharPointer_UTF8("CHECKING\xe2\x80\xa6"));
const juce::String kDot = juce::String(juce::CharPointer_UTF8("  \xc2\xb7  "));

// A verified master with the given loudness and true peak, everything else plain.
ReadoutInputs verifiedMaster(float integrated, float truePeak)
{
    ReadoutInputs in;
    in.verified = true;
    in.master.valid = true;
    in.master.integrated = integrated;
    in.master.truePeak = truePeak;
    in.master.samplePeak = truePeak - 0.3f;
    in.master.maxShortTerm = integrated + 3.0f;
    in.master.maxMomentary = integrated + 4.0f;
    in.master.loudRms = integrated + 1.0f;
    in.master.plr = truePeak - integrated;
    in.master.loudnessRange = 5.0f;
    in.master.monoLoss = 0.5f;
    in.master.corrMin = 0.4f;
    in.mix.valid = true;
    in.mix.whole = true;
    in.mix.duration = 180.0f;
    in.mix.integrated = integrated - 4.0f;
    in.haveCapture = true;
    return in;
}
} // namespace

// What each streaming platform does to a master: turned down with the peaks
// following, raised only as far as the true peak stays under -1 dBTP.
TEST(Readout, StreamingLineByPlatform)
{
    struct Row
    {
        float I, TP;
        const char* at14;
        const char* at16;
    };
    const Row rows[] = {
        { -14.0f, -0.5f, "as it is (the peaks allow no more)", "2.0 dB quieter, peaks at -2.5 dBTP" },
        { -18.0f, -6.0f, "4.0 dB louder", "2.0 dB louder" },
        { -8.0f, -0.3f, "6.0 dB quieter, peaks at -6.3 dBTP", "8.0 dB quieter, peaks at -8.3 dBTP" },
    };
    for (const Row& r : rows)
    {
        const auto t = computeReadout(verifiedMaster(r.I, r.TP));
        const juce::String expected = "ON STREAMING   Spotify, YouTube, Tidal: " + juce::String(r.at14)
                                      + juce::String(juce::CharPointer_UTF8("   \xc2\xb7   Apple Music: ")) + r.at16
                                      + juce::String(juce::CharPointer_UTF8("   \xc2\xb7   Beatport, Bandcamp, clubs: as it is"));
        EXPECT_EQ(t.streamingLine, expected) << r.I;
    }
}

// The ceiling holds within 0.05 dB.
TEST(Readout, TruePeakOverTheCeiling)
{
    struct Row
    {
        float tp;
        bool bad;
        const char* verdict;
    };
    for (const Row& r : { Row { -0.95f, false, "under the ceiling" }, Row { -0.94f, true, "over the ceiling" } })
    {
        auto in = verifiedMaster(-9.0f, r.tp);
        in.ceiling = -1.0f;
        const auto& c = computeReadout(in).cells[lt::ui::cellTruePeak];
        EXPECT_EQ(c.bad, r.bad) << r.tp;
        EXPECT_EQ(c.verdict, r.verdict) << r.tp;
        EXPECT_FLOAT_EQ(c.target, -1.0f);
    }
}

// HOLD QUALITY's limit by style and recipe, and the band the LIMITING cell draws.
TEST(Readout, LimitingLimitByStyleAndRecipes)
{
    struct Row
    {
        int style;
        unsigned recipes;
        float limit, bandEnd;
        const char* styleName;
    };
    const Row rows[] = {
        { 3, lt::Recipe::keepDynamics, 2.625f, 4.125f, "Dense" },
        { 0, lt::Recipe::loudAndDense, 3.0f, 4.5f, "Clean" },
        { 0, 0, 2.0f, 3.5f, "Clean" },
        { 1, 0, 2.5f, 4.0f, "Warm" },
        { 2, 0, 2.5f, 4.0f, "Punchy" },
        { 3, 0, 3.5f, 5.0f, "Dense" },
    };
    for (const Row& r : rows)
    {
        auto in = verifiedMaster(-9.0f, -1.0f);
        in.style = r.style;
        in.recipes = r.recipes;
        in.limitAvg = r.limit + 0.06f;
        in.limitMax = 6.0f;
        in.limitMaxAt = 75.0f;
        const auto& c = computeReadout(in).cells[lt::ui::cellLimiting];
        EXPECT_FLOAT_EQ(c.target, r.limit) << r.style;
        EXPECT_FLOAT_EQ(c.zoneHi, r.limit);
        EXPECT_FLOAT_EQ(c.scaleHi, r.bandEnd);
        EXPECT_EQ(c.scaleLo, 0.0f);
        EXPECT_EQ(c.zoneLo, 0.0f);
        EXPECT_FALSE(c.estimate);
        EXPECT_EQ(c.verdict, "past the limit");
        EXPECT_EQ(c.inputText, "average  max 6.0 at 1:15");
        EXPECT_TRUE(c.help.contains(juce::String("for the ") + r.styleName + " style")) << c.help;
    }
}

TEST(Readout, SourceLine)
{
    {
        auto in = verifiedMaster(-9.0f, -1.0f);
        in.mix.whole = false;
        in.mix.duration = 45.2f;
        EXPECT_EQ(computeReadout(in).sourceLine, "45 s HEARD" + kDot + "VERIFIED");
    }
    {
        auto in = verifiedMaster(-9.0f, -1.0f);
        EXPECT_EQ(computeReadout(in).sourceLine, "WHOLE TRACK" + kDot + "VERIFIED");
    }
    {
        // A whole track shorter than a minute (a file read to its end) is the whole track.
        auto in = verifiedMaster(-9.0f, -1.0f);
        in.mix.duration = 50.0f;
        EXPECT_EQ(computeReadout(in).sourceLine, "WHOLE TRACK" + kDot + "VERIFIED");
    }
    {
        // A verification of an older chain: its figures stay, marked as the
        // previous chain's, whatever the live meters read meanwhile (their
        // statistics since the last reset mix both chains).
        auto in = verifiedMaster(-9.0f, -1.0f);
        in.pending = true;
        in.live.integrated = -20.0f;
        in.live.truePeak = std::pow(10.0f, -3.0f / 20.0f);
        const auto t = computeReadout(in);
        EXPECT_EQ(t.sourceLine, "CHANGED" + kDot + kChecking);
        EXPECT_EQ(t.cells[lt::ui::cellLoudness].valueText, "-9.0");
        EXPECT_EQ(t.cells[lt::ui::cellTruePeak].valueText, "-1.0");
        for (const auto& c : t.cells)
            if (c.hasValue)
            {
                EXPECT_TRUE(c.previous) << c.title;
                EXPECT_EQ(c.verdict, "before your change") << c.title;
            }
        EXPECT_TRUE(t.streamingLine.startsWith("ON STREAMING   before your change: Spotify")) << t.streamingLine;
    }
    {
        // The worker verifying before any verification is held.
        ReadoutInputs in;
        in.workStage = 4;
        in.mix.valid = true;
        in.mix.whole = true;
        in.mix.duration = 200.0f;
        EXPECT_EQ(computeReadout(in).sourceLine, "WHOLE TRACK" + kDot + kChecking);
    }
    {
        // A restored analysis without its audio.
        ReadoutInputs in;
        in.mix.valid = true;
        in.mix.whole = true;
        in.mix.duration = 200.0f;
        EXPECT_EQ(computeReadout(in).sourceLine, "SAVED ANALYSIS" + kDot + "LIVE");
        in.haveCapture = true;
        EXPECT_EQ(computeReadout(in).sourceLine, "LIVE");
    }
    {
        // A master restored with its check but not its audio (one LISTEN
        // made): verified as saved, and once changed, not checked.
        ReadoutInputs in;
        in.mix.valid = true;
        in.mix.whole = true;
        in.mix.duration = 200.0f;
        in.verified = true;
        EXPECT_EQ(computeReadout(in).sourceLine, "WHOLE TRACK" + kDot + "VERIFIED");
        in.pending = true;
        EXPECT_EQ(computeReadout(in).sourceLine, "CHANGED" + kDot + "NOT CHECKED");
    }
}

// A genre whose loudness figures stand on fewer than 25 tracks is an estimate.
TEST(Readout, EstimatedGenre)
{
    std::vector<lt::StandardRow> rows(lt::kStandards, lt::kStandards + lt::kNumGenres);
    auto in = verifiedMaster(-9.0f, -1.0f);
    in.genre = 2;
    in.standards = rows.data();
    const int loud = static_cast<int>(lt::StandardMetric::integrated);
    rows[2].tracks = 120;
    rows[2].metricTracks[loud] = 25;
    rows[2].source[loud] = lt::kMeasured;
    auto t = computeReadout(in);
    // Its other cells are still estimates: the count is the loudness's.
    EXPECT_EQ(t.genreLine, juce::String("Techno") + kDot + "loudness from 120 tracks");
    EXPECT_TRUE(t.cells[0].help.contains("Released Techno: typical ")) << t.cells[0].help;
    EXPECT_FALSE(t.cells[0].estimate);
    for (auto m : { lt::StandardMetric::truePeak, lt::StandardMetric::loudRms, lt::StandardMetric::plr,
                    lt::StandardMetric::loudnessRange, lt::StandardMetric::monoLoss })
    {
        rows[2].metricTracks[static_cast<int>(m)] = 120;
        rows[2].source[static_cast<int>(m)] = lt::kMeasured;
    }
    t = computeReadout(in);
    EXPECT_EQ(t.genreLine, juce::String("Techno") + kDot + "from 120 tracks");

    rows[2].metricTracks[loud] = 24;
    t = computeReadout(in);
    EXPECT_EQ(t.genreLine, juce::String("Techno") + kDot + "estimate");
    EXPECT_TRUE(t.cells[0].help.contains("The Techno estimate: typical ")) << t.cells[0].help;
    EXPECT_FALSE(t.cells[0].help.contains("measures")) << t.cells[0].help;
    EXPECT_TRUE(t.cells[lt::ui::cellLoudness].estimate);
    EXPECT_TRUE(t.cells[lt::ui::cellLoudestPart].estimate);
    // Each cell by its own source: the PLR set measured above stays released.
    EXPECT_TRUE(t.cells[4].help.contains("Released Techno: typical ")) << t.cells[4].help;
    // The figures printed beside it are named in plain words too.
    EXPECT_TRUE(t.cells[lt::ui::cellDynamics].help.contains("crest, the highest peak over the average level (RMS)"))
        << t.cells[lt::ui::cellDynamics].help;
    EXPECT_TRUE(t.cells[lt::ui::cellDynamics].help.contains("PSR, the peaks over the short-term loudness"))
        << t.cells[lt::ui::cellDynamics].help;

    // The source flag alone also makes an estimate.
    rows[2].metricTracks[loud] = 25;
    rows[2].metricTracks[static_cast<int>(lt::StandardMetric::plr)] = 40;
    rows[2].source[static_cast<int>(lt::StandardMetric::plr)] = lt::kMeasured;
    EXPECT_FALSE(computeReadout(in).cells[lt::ui::cellDynamics].estimate);
    rows[2].source[static_cast<int>(lt::StandardMetric::plr)] = lt::kEstimate;
    t = computeReadout(in);
    EXPECT_TRUE(t.cells[lt::ui::cellDynamics].estimate);
    EXPECT_FALSE(t.cells[lt::ui::cellLoudness].estimate);
}

// The loudness cells against the genre's bands.
TEST(Readout, LoudnessVerdictsAndBands)
{
    const lt::StandardRow& row = lt::kStandards[0];
    const float* p = row.pct(lt::StandardMetric::integrated);
    const float shift = row.pct(lt::StandardMetric::loudestPart)[2];
    struct Row
    {
        float I;
        const char* verdict;
    };
    const Row rows[] = { { p[0] - 0.5f, "much quieter than most" }, { (p[0] + p[1]) / 2, "quieter than most" },
                         { (p[1] + p[3]) / 2, "typical" },          { (p[3] + p[4]) / 2, "louder than most" },
                         { p[4] + 0.5f, "much louder than most" } };
    for (const Row& r : rows)
    {
        auto in = verifiedMaster(r.I, -1.0f);
        in.genre = 0;
        in.tgtLufs = -14.0f;
        const auto t = computeReadout(in);
        const auto& c = t.cells[lt::ui::cellLoudness];
        EXPECT_EQ(c.verdict, r.verdict) << r.I;
        EXPECT_FLOAT_EQ(c.zoneLo, p[1]);
        EXPECT_FLOAT_EQ(c.scaleHi, p[4]);
        EXPECT_FLOAT_EQ(c.target, -14.0f);
        EXPECT_FLOAT_EQ(c.mark, -14.0f);
        EXPECT_EQ(c.inputText, "in " + juce::String(r.I - 4.0f, 1) + "  tgt -14.0");
        const auto& s = t.cells[lt::ui::cellLoudestPart];
        EXPECT_FLOAT_EQ(s.zoneHi, p[3] + shift);
        EXPECT_FLOAT_EQ(s.scaleLo, p[0] + shift);
    }
}

TEST(Readout, StereoOutOfPhaseWhateverTheMonoLoss)
{
    for (float loss : { 0.0f, 0.4f, 6.0f })
    {
        auto in = verifiedMaster(-9.0f, -1.0f);
        in.master.corrMin = -0.1f;
        in.master.monoLoss = loss;
        const auto& c = computeReadout(in).cells[lt::ui::cellStereo];
        EXPECT_TRUE(c.bad);
        EXPECT_EQ(c.verdict, "out of phase") << loss;
        EXPECT_TRUE(c.upperOnly);
        EXPECT_TRUE(c.inputText.startsWith("corr -0.10")) << c.inputText;
    }
    auto in = verifiedMaster(-9.0f, -1.0f);
    in.master.monoLoss = 0.25f;
    EXPECT_EQ(computeReadout(in).cells[lt::ui::cellStereo].valueText, "0.25");
}

TEST(Readout, LimiterOff)
{
    auto in = verifiedMaster(-9.0f, -1.0f);
    in.limiterOn = false;
    in.limitAvg = 3.0f;
    in.limitMax = 5.0f;
    const auto& c = computeReadout(in).cells[lt::ui::cellLimiting];
    EXPECT_FALSE(c.hasValue);
    EXPECT_EQ(c.valueText, "off");
    EXPECT_EQ(c.verdict, "");
    EXPECT_EQ(c.inputText, "");
}

TEST(Readout, NothingMeasured)
{
    ReadoutInputs in;
    const auto t = computeReadout(in);
    for (int i = 0; i < lt::ui::kReadoutCells; ++i)
    {
        const auto& c = t.cells[i];
        EXPECT_FALSE(c.hasValue) << i;
        EXPECT_EQ(c.valueText, "--") << i;
        EXPECT_EQ(c.verdict, i == lt::ui::cellLoudness ? "play or listen" : "") << i;
        EXPECT_TRUE(std::isnan(c.reference)) << i;
    }
    EXPECT_EQ(t.cells[lt::ui::cellLoudness].inputText, "in --  tgt -8.5");
    EXPECT_EQ(t.cells[lt::ui::cellStereo].inputText, "corr --");
    EXPECT_EQ(t.sourceLine, "LIVE");
    EXPECT_EQ(t.streamingLine, "ON STREAMING   open the mix (under LISTEN), drop it on the screen, or play the track");
    EXPECT_EQ(t.equalLine, "");
}

// References put their mean on the cells; A/B shows the equal-loudness line.
TEST(Readout, ReferencesAndEqualLoudness)
{
    auto in = verifiedMaster(-9.0f, -1.0f);
    lt::Reference r;
    r.name = "ref";
    r.values[0] = -8.0f;
    in.references = { r };
    in.abOn = true;
    in.mix.plr = 12.0f;
    in.master.plr = 8.0f;
    for (int k = 0; k < 6; ++k)
    {
        in.mix.regionLevel[k] = -20.0f;
        in.master.regionLevel[k] = -20.0f + 0.5f * static_cast<float>(k - 2);
    }
    in.mix.sideOverMidHigh = -10.0f;
    in.master.sideOverMidHigh = -9.0f;
    std::fill(std::begin(in.mix.sideOverMid), std::end(in.mix.sideOverMid), -70.0f);
    std::fill(std::begin(in.master.sideOverMid), std::end(in.master.sideOverMid), -70.0f);
    in.mix.sideOverMid[5] = -12.4f;
    const auto t = computeReadout(in);
    EXPECT_FLOAT_EQ(t.cells[lt::ui::cellLoudness].reference, -8.0f);
    EXPECT_EQ(t.equalLine,
              juce::String(juce::CharPointer_UTF8(
                  "AT EQUAL LOUDNESS the master differs by:  tone SUB -1.0  BASS -0.5  LOW MID 0.0  MID +0.5  "
                  "PRESENCE +1.0  AIR +1.5   \xc2\xb7   dynamics PLR 12.0 \xe2\x86\x92 8.0   \xc2\xb7   width +1.0 dB"
                  "   \xc2\xb7   bass side -12 \xe2\x86\x92 -60 dB")));
    in.pending = true;
    EXPECT_TRUE(computeReadout(in).equalLine.startsWith("AT EQUAL LOUDNESS: listen for tone"));
}

// The live loudness range from the output meter's short-term histogram
// matches sorting the gated values and taking their 10th and 95th percentiles.
TEST(Readout, LiveLoudnessRangeAgainstSortedValues)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 6; ++trial)
    {
        std::normal_distribution<float> loud(-12.0f - 2.0f * trial, 1.5f + trial);
        std::uniform_real_distribution<float> quiet(-69.0f, -60.0f);
        std::vector<float> values;
        for (int i = 0; i < 900 + 200 * trial; ++i)
            values.push_back(std::clamp(loud(rng), -45.0f, 0.0f));
        for (int i = 0; i < 50; ++i)
            values.push_back(quiet(rng)); // under the relative gate
        for (int i = 0; i < 20; ++i)
            values.push_back(-75.0f);     // under the absolute gate

        std::vector<std::uint32_t> counts(900, 0);
        for (float v : values)
            ++counts[static_cast<size_t>(std::clamp(std::floor((v + 80.0f) * 10.0f), 0.0f, 899.0f))];

        // Independent: gate the values themselves, sort, take the percentiles.
        std::vector<double> gated;
        double energy = 0.0;
        int n = 0;
        for (float v : values)
            if (v > -70.0f)
            {
                energy += std::pow(10.0, (v + 0.691) / 10.0);
                ++n;
            }
        const double gate = 10.0 * std::log10(energy / n) - 0.691 - 20.0;
        for (float v : values)
            if (v > gate)
                gated.push_back(v);
        std::sort(gated.begin(), gated.end());
        auto rank = [&](double p) { return gated[static_cast<size_t>(std::ceil(p * gated.size())) - 1]; };
        const double expected = rank(0.95) - rank(0.10);

        EXPECT_NEAR(lt::ui::liveLoudnessRange(counts.data(), 900), expected, 0.1 + 1e-6) << trial;
    }
    // Too few values: no range.
    std::vector<std::uint32_t> few(900, 0);
    few[600] = 9;
    EXPECT_EQ(lt::ui::liveLoudnessRange(few.data(), 900), 0.0f);
}

// The genres with rows of their own: their loudness figures were published,
// most others are estimates made for them. Those cells say "(est.)" and the
// genre line names whose track count it gives.
TEST(Readout, EstimatesOfGenresWithPublishedLoudness)
{
    struct Case
    {
        int genre;
        const char* line;
        bool dynamicsEstimate; // Deep House's PLR was published
    };
    const Case cases[] = {
        { 1, "Deep House", false }, { 3, "Dub Techno", true }, { 4, "Minimal", true },
        { 7, "Ambient", true },     { 8, "Breaks / Electro", true },
    };
    for (const auto& c : cases)
    {
        auto in = verifiedMaster(-11.0f, -1.0f);
        in.genre = c.genre;
        const auto t = computeReadout(in);
        const int tracks = lt::kStandards[c.genre].tracks;
        EXPECT_EQ(t.genreLine, juce::String(c.line) + kDot + "loudness from " + juce::String(tracks) + " tracks");
        EXPECT_FALSE(t.cells[lt::ui::cellLoudness].estimate) << c.line;
        // The loudest part's range leans on an estimate in every genre.
        EXPECT_TRUE(t.cells[lt::ui::cellLoudestPart].estimate) << c.line;
        EXPECT_FALSE(t.cells[lt::ui::cellRange].estimate) << c.line;
        EXPECT_TRUE(t.cells[lt::ui::cellRms].estimate) << c.line;
        EXPECT_TRUE(t.cells[lt::ui::cellStereo].estimate) << c.line;
        EXPECT_EQ(t.cells[lt::ui::cellDynamics].estimate, c.dynamicsEstimate) << c.line;
        EXPECT_TRUE(t.cells[lt::ui::cellRms].hasValue) << c.line;
    }
}
