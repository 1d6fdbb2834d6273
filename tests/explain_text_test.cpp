#include "explain/Words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>

namespace
{
struct HzCase
{
    float hz;
    const char* text;
};

struct TimeCase
{
    float seconds;
    const char* text;
};
} // namespace

// Each branch of the frequency text and the thresholds where one form rolls
// over into the next: "1000 Hz", "10.00 kHz" and "30.0 Hz" never occur.
TEST(Texts, FrequencyTextAtEveryThreshold)
{
    const HzCase cases[] = {
        { 29.94f, "29.9 Hz" },  { 29.95f, "30 Hz" },     { 999.4f, "999 Hz" },    { 999.5f, "1.00 kHz" },
        { 9994.9f, "9.99 kHz" }, { 9995.0f, "10.0 kHz" }, { 100.5f, "100 Hz" },    { 101.5f, "102 Hz" },
        { 0.0f, "0.0 Hz" },     { -5.0f, "-5.0 Hz" },    { 20000.0f, "20.0 kHz" }, { 440.0f, "440 Hz" },
        { 20.0f, "20.0 Hz" },   { 30.0f, "30 Hz" },      { 30.5f, "30 Hz" },      { 31.5f, "32 Hz" },
        { 2500.0f, "2.50 kHz" }, { 12000.0f, "12.0 kHz" }, { 9994.0f, "9.99 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::formatHz(c.hz), juce::String(c.text)) << c.hz;
}

// Minutes and two-digit seconds, halves away from zero, no hours field; a
// negative time (-1 marks a missing one) has no text.
TEST(Texts, TimeTextMinutesAndSeconds)
{
    const TimeCase cases[] = {
        { 0.0f, "0:00" },   { 59.4f, "0:59" },   { 59.5f, "1:00" },  { 61.0f, "1:01" },   { 600.0f, "10:00" },
        { 3600.0f, "60:00" }, { 5000.0f, "83:20" }, { -0.0f, "0:00" }, { -0.5f, "" },       { -1.0f, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::timeText(c.seconds), juce::String(c.text)) << c.seconds;
}

// A restored issue can carry any float as its time. Exact to the second as
// far as the integer types reach (oracle: exact integer arithmetic on the
// float's value); beyond that the minutes keep their leading digits and the
// seconds stay exact; infinity and NaN have no text, like a missing time.
TEST(Texts, TimeTextOfHugeAndInfiniteTimes)
{
    const TimeCase exact[] = {
        { 1e15f, "16666666449851:44" },
        { 5e17f, "8333333202556245:20" },
        { std::numeric_limits<float>::infinity(), "" },
        { -std::numeric_limits<float>::infinity(), "" },
        { std::numeric_limits<float>::quiet_NaN(), "" },
    };
    for (const auto& c : exact)
        EXPECT_EQ(lt::timeText(c.seconds), juce::String(c.text)) << c.seconds;

    struct Huge
    {
        float seconds;
        const char* minutes; // exact
        const char* rest;
    };
    const Huge huge[] = {
        { 1e30f, "16666666917457770331278147584", "00" },
        { 3.4e38f, "5666666586907273748462206896656071611", "44" },
        { std::numeric_limits<float>::max(), "5671372443975480996861736391408615424", "00" },
    };
    for (const auto& h : huge)
    {
        const juce::String t = lt::timeText(h.seconds);
        const juce::String minutes = t.upToFirstOccurrenceOf(":", false, false);
        EXPECT_EQ(t.fromFirstOccurrenceOf(":", false, false), juce::String(h.rest)) << t;
        EXPECT_TRUE(minutes.containsOnly("0123456789")) << t;
        EXPECT_EQ(minutes.length(), static_cast<int>(std::strlen(h.minutes))) << t;
        EXPECT_EQ(minutes.substring(0, 15), juce::String(h.minutes).substring(0, 15)) << t;
    }
}

TEST(Texts, RegionNamesInRegionOrder)
{
    ASSERT_EQ(std::size(lt::kRegionNames), 6u);
    const char* expected[6] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR" };
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(lt::kRegionNames[i], expected[i]) << i;
    EXPECT_EQ(std::strlen(lt::kRegionNames[2]), 7u); // one blank in "LOW MID"
}

// One text form per kind of quantity: a band shares its ends' unit and form,
// a short time reads as its knob does, a level change is signed and never
// -0.0, loudness and true peak carry one decimal and their unit.
TEST(Texts, OneFormPerQuantity)
{
    struct Case
    {
        juce::String text;
        const char* expected;
    };
    const Case cases[] = {
        { lt::hzRangeText(20.0f, 30.0f), "20-30 Hz" },          // never "20.0 Hz - 30 Hz"
        { lt::hzRangeText(20.0f, 25.0f), "20.0-25.0 Hz" },
        { lt::hzRangeText(200.0f, 500.0f), "200-500 Hz" },
        { lt::hzRangeText(500.0f, 2000.0f), "500 Hz - 2.00 kHz" }, // two units, each its own
        { lt::hzRangeText(2500.0f, 4000.0f), "2.50-4.00 kHz" },
        { lt::hzRangeText(5000.0f, 16000.0f), "5.0-16.0 kHz" },
        { lt::msText(97.6f), "98 ms" },                         // the knob's "98 ms", not 97
        { lt::msText(9.94f), "9.9 ms" },
        { lt::msText(9.95f), "10 ms" },
        { lt::msText(10.5f), "10 ms" },
        { lt::msText(11.5f), "12 ms" },
        { lt::signedDbText(2.04f), "+2.0 dB" },
        { lt::signedDbText(-0.04f), "0.0 dB" },
        { lt::signedDbText(-3.06f), "-3.1 dB" },
        { lt::dbText(-0.04f), "0.0 dB" },
        { lt::dbText(-18.0f), "-18.0 dB" },
        { lt::lufsText(-13.04f), "-13.0 LUFS" },
        { lt::lufsText(-0.04f), "0.0 LUFS" },
        { lt::dbtpText(-1.0f), "-1.0 dBTP" },
        { lt::oneDecimalText(-0.04f), "0.0" },
        { lt::wholeText(-0.4f), "0" },
        { lt::wholeText(2.5f), "2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, juce::String(c.expected));
}
