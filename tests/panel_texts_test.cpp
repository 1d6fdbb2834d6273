// The face's pure rules: how large the editor opens and the texts the tick
// and the print show.

#include "ui/Fit.h"
#include "ui/MeterScale.h"
#include "ui/PanelTexts.h"
#include "ui/Widgets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lt::ui;

// fitToDisplay reduces a display size and the full 1280 x 920 face to one scale shared by both
// sides. Three outcomes are covered: the display limits the size, the full size fits, or the
// display is so small that the scale stops at 0.6. With the flag false the display size is
// ignored: 640 x 480 then opens at full size, while the same numbers with the flag true give 768 x
// 552.
TEST(PanelFit, ScalesToTheMainDisplaysUserArea)
{
    struct Case
    {
        bool display;
        float w, h;
        float scale; // < 0: not checked
        int width, height;
    };
    // Between the two limits the expected height is the display height less 90: 900 - 90 = 810,
    // the scale is 810 / 920 = 0.8804, and the width follows as 1280 * 0.8804 = 1127. At 1055 the
    // same sum gives 965, above 920, so the scale is held at 1. At 575 it gives 485 / 920 = 0.527,
    // which is lifted to 0.6.
    const Case cases[] = {
        { true, 1440, 900, 0.8804f, 1127, 810 },  { true, 1440, 875, 0.8533f, 1092, 785 },
        { true, 1280, 775, 0.7446f, 953, 685 },   { true, 1024, 743, 0.7098f, 909, 653 },
        { true, 1920, 1055, 1.0f, 1280, 920 },    { true, 3840, 2160, 1.0f, 1280, 920 },
        { true, 800, 575, 0.6f, 768, 552 },       { true, 640, 480, 0.6f, 768, 552 },
        { false, 0, 0, 1.0f, 1280, 920 },         { false, 640, 480, 1.0f, 1280, 920 },
    };
    for (const auto& c : cases)
    {
        const auto f = fitToDisplay(c.display, c.w, c.h, 1280, 920);
        // The table carries four decimals, so the tolerance is half a unit of the last one. The
        // sizes are whole numbers and must match exactly.
        EXPECT_NEAR(f.scale, c.scale, 0.00005f) << c.w << " x " << c.h;
        EXPECT_EQ(f.width, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(f.height, c.height) << c.w << " x " << c.h;
    }
}

TEST(PanelTexts, AmountText)
{
    // Halves go to the even number: 2.5 shows 2 and 3.5 shows 4. A value that rounds to zero drops
    // its minus sign (-0.4), a real negative keeps it (-3), and 150 is shown as it stands rather
    // than held to 100.
    const std::pair<float, const char*> cases[] = { { 100.0f, "100 %" }, { 0.0f, "0 %" },   { 150.0f, "150 %" },
                                                    { 2.5f, "2 %" },     { 3.5f, "4 %" },   { 99.6f, "100 %" },
                                                    { -0.4f, "0 %" },    { -3.0f, "-3 %" } };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(amountText(v, 3), text) << v;
}

TEST(PanelTexts, ValueTextGetsItsUnitOnce)
{
    // The unit is joined with one space. A text that already ends in it comes back unchanged, and
    // an empty unit leaves the text without a trailing space.
    EXPECT_EQ(withUnit("-3.0", "dB"), "-3.0 dB");
    EXPECT_EQ(withUnit("-3.0 dB", "dB"), "-3.0 dB");
    EXPECT_EQ(withUnit("Linear", ""), "Linear");
}

TEST(PanelTexts, TapeTextForEveryPage)
{
    struct Case
    {
        int page, finding;
        const char* title;
        int guideModule;
        const char* text;
    };
    // Page -1 picks by precedence: a finding shows its title in capitals, otherwise a guide module
    // shows its name, otherwise the tape reads GUIDE, which also covers module 9, past the last
    // name. Page -5 ignores both arguments. From page 0 up the page number decides alone, so
    // finding 4 on page 2 still reads SCULPTOR. Numbers without a text of their own, such as 9 and
    // 1234, fall through to PRESETS.
    const Case cases[] = {
        { -1, 3, "Low end", -1, "LOW END" }, { -1, -1, "Low end", 4, "SATURATION" }, { -1, -1, "", -1, "GUIDE" },
        { -1, -1, "", 9, "GUIDE" },          { -5, 2, "Low end", 1, "GUIDE" },       { 0, -1, "", -1, "REPAIR" },
        { 2, 4, "Low end", -1, "SCULPTOR" }, { 8, -1, "", -1, "DITHER" },           { 96, -1, "", -1, "FULL PICTURE" },
        { 97, -1, "", -1, "ANALYSIS" },      { 98, -1, "", -1, "HELP" },             { 99, -1, "", -1, "PRESETS" },
        { 9, -1, "", -1, "PRESETS" },        { 1234, -1, "", -1, "PRESETS" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tapeText(c.page, c.finding, c.title, c.guideModule), c.text) << c.page;
}

TEST(PanelTexts, LoudnessNames)
{
    // A reference of -100 stands for no reference, so entry 6 asks for one instead of printing a
    // number. The target -9 feeds entry 7, and genre index 0 feeds entry 8.
    const auto none = loudNames(-100.0f, -9.0f, 0);
    // Both counts are asserted first because the loop below reads nine entries by index from each
    // list.
    ASSERT_EQ(none.names.size(), 9);
    ASSERT_EQ(none.shortNames.size(), 9);
    const char* names[] = { "Streaming  -14 LUFS  (services only)", "Apple Music  -16 LUFS  (services only)",
                            "Balanced  -11 LUFS", "Club  -9 LUFS", "Loud club  -7 LUFS", "Vinyl  -12 LUFS",
                            "Reference (add one first)", "Custom  -9.0 LUFS", "House level  -8.5 LUFS" };
    // The short list runs parallel to the long one, so one index must mean the same choice in
    // both. Entry 8 also changes its wording: the long text names the genre, the short text says
    // Genre level.
    const char* shorts[] = { "Streaming -14", "Apple Music -16", "Balanced -11", "Club -9", "Loud club -7",
                             "Vinyl -12", "Reference", "Custom -9.0", "Genre level -8.5" };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(none.names[i], names[i]);
        EXPECT_EQ(none.shortNames[i], shorts[i]);
    }

    struct Case
    {
        float ref, target;
        // Entries 6 and 7 are the two that follow the reference and target arguments.
        const char* entry6, *short6, *entry7, *short7;
    };
    // The limit for a usable reference lies just above -70: at -70.0 the entry still asks for one,
    // at -69.9 it prints the level. Levels are rounded to one decimal, so -13.47 shows -13.5 and
    // -9.04 shows -9.0.
    const Case cases[] = {
        { -13.47f, -8.3f, "Reference  -13.5 LUFS", "Reference -13.5", "Custom  -8.3 LUFS", "Custom -8.3" },
        { -9.04f, -14.0f, "Reference  -9.0 LUFS", "Reference -9.0", "Custom  -14.0 LUFS", "Custom -14.0" },
        { -70.0f, -24.0f, "Reference (add one first)", "Reference", "Custom  -24.0 LUFS", "Custom -24.0" },
        { -69.9f, -5.0f, "Reference  -69.9 LUFS", "Reference -69.9", "Custom  -5.0 LUFS", "Custom -5.0" },
    };
    for (const auto& c : cases)
    {
        const auto n = loudNames(c.ref, c.target, 0);
        EXPECT_EQ(n.names[6], c.entry6) << c.ref;
        EXPECT_EQ(n.shortNames[6], c.short6) << c.ref;
        EXPECT_EQ(n.names[7], c.entry7) << c.target;
        EXPECT_EQ(n.shortNames[7], c.short7) << c.target;
    }
    // The genre index is held to the table.
    EXPECT_EQ(loudNames(-100.0f, -9.0f, 42).names[8], loudNames(-100.0f, -9.0f, 8).names[8]);
    // Pins down which genre the held index lands on. The comparison above alone would also pass if
    // both calls gave the same wrong name.
    EXPECT_TRUE(loudNames(-100.0f, -9.0f, 8).names[8].startsWith("Breaks / Electro level  "));
}

TEST(PanelTexts, ChainDetails)
{
    struct Case
    {
        int module;
        ChainReading r;
        const char* text;
    };
    // Starts from a default reading and lets the case change a few fields, so a row states just
    // what matters to its text.
    auto with = [](auto edit) {
        ChainReading r;
        edit(r);
        return r;
    };
    // Signs differ by module: module 2 marks a rise with a plus, module 1 does not, and module 7
    // turns the positive reduction 2.34 into -2.3 dB. Amounts that round to zero lose their sign,
    // so -0.04 shows 0.0 dB. For module 2 a focus wins over the mode (focus 7 with mode 1 reads
    // air) and is rounded first, so 2.6 reads lead. A mono split of 20.5 still counts as none and
    // reads full.
    const Case cases[] = {
        { 0, with([](auto& r) { r.meter = -0.04f; }), "0.0 dB" },
        { 0, with([](auto& r) { r.meter = -2.26f; }), "-2.3 dB" },
        { 3, with([](auto& r) { r.meter = -1.0f; }), "-1.0 dB" },
        { 6, with([](auto& r) { r.meter = 0.0f; }), "0.0 dB" },
        { 1, with([](auto& r) { r.eqPhase = 1; r.eqHpOn = 1; r.eqHpF = 30; }), "lin  HP 30 Hz" },
        { 1, with([](auto& r) { r.eqHpOn = 1; r.eqHpF = 25; }), "HP 25.0 Hz" },
        { 1, with([](auto&) {}), "flat" },
        { 1, with([](auto& r) { r.eqPhase = 1; r.meter = 1.24f; }), "lin  1.2 dB" },
        { 2, with([](auto& r) { r.scFocus = 1; r.meter = 1.5f; }), "kick  +1.5 dB" },
        { 2, with([](auto& r) { r.scFocus = 2.6f; r.meter = -0.5f; }), "lead  -0.5 dB" },
        { 2, with([](auto& r) { r.scMode = 1; r.meter = 0.01f; }), "cut  0.0 dB" },
        { 2, with([](auto& r) { r.scFocus = 7; r.scMode = 1; }), "air  0.0 dB" },
        { 2, with([](auto& r) { r.meter = 0.3f; }), "+0.3 dB" },
        { 4, with([](auto& r) { r.saDrive = 3; }), "3.0 dB drive" },
        { 5, with([](auto& r) { r.stMono = 120; }), "mono < 120 Hz" },
        { 5, with([](auto& r) { r.stMono = 20.5f; }), "full" },
        { 7, with([](auto& r) { r.grNow = 2.34f; }), "-2.3 dB" },
        // No limiting reads as none, never "-0.0".
        { 7, with([](auto& r) { r.grNow = 0.0f; }), "0.0 dB" },
        { 7, with([](auto& r) { r.grNow = 0.04f; }), "0.0 dB" },
        // A set EQ whose meter reads nothing says what it holds.
        { 1, with([](auto& r) { r.eqGain[0] = 2.0f; r.eqHpOn = 1; r.eqHpF = 30; }), "2 moves" },
        { 8, with([](auto& r) { r.diBits = 1; r.diShape = 1; }), "24-bit shaped" },
        { 8, with([](auto& r) { r.diBits = 0; r.diShape = 0; }), "16-bit flat" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chainDetail(c.module, c.r), c.text) << c.module << " " << c.text;
}

// With no audio flowing the rows whose meters would read nothing say what
// their modules are set to: never "flat" for a set EQ, never "-0.0".
TEST(PanelTexts, ChainDetailsWithNoAudio)
{
    struct Case
    {
        int module;
        ChainReading r;
        const char* text;
    };
    // The meter fields are cleared before the case's edit runs, so a text in this table has to
    // come from the settings the edit makes.
    auto stopped = [](auto edit) {
        ChainReading r;
        r.flowing = false;
        r.meter = 0.0f; // what the meters hold while nothing plays
        r.grNow = 0.0f;
        edit(r);
        return r;
    };
    // One EQ setting in use is shown by itself and several are counted. A gain of 0.04 rounds to
    // 0.0 dB and does not count as a setting. Modules 4 and 8 give the same kind of text as with
    // audio flowing, since it is built from settings in both states. For module 6 a drive is named
    // when set, otherwise the ceiling.
    const Case cases[] = {
        { 0, stopped([](auto& r) { r.rpBands = 3; }), "3 bands" },
        { 0, stopped([](auto& r) { r.rpBands = 1; }), "1 band" },
        { 0, stopped([](auto&) {}), "no bands" },
        // The filed case: five moves, not "flat".
        { 1, stopped([](auto& r) { r.eqHpOn = 1; r.eqGain[0] = 2.0f; r.eqGain[1] = -1.5f; r.eqGain[3] = 1.0f;
                                   // The high-pass counts as a move beside the four gains: 1 + 4 =
                                   // 5.
                                   r.eqGain[4] = -0.5f; }), "5 moves" },
        { 1, stopped([](auto& r) { r.eqPhase = 1; r.eqGain[2] = -1.5f; }), "lin  -1.5 dB" },
        { 1, stopped([](auto& r) { r.eqHpOn = 1; r.eqHpF = 30; }), "HP 30 Hz" },
        { 1, stopped([](auto& r) { r.eqLpOn = 1; r.eqLpF = 18000; }), "LP 18.0 kHz" },
        { 1, stopped([](auto& r) { r.eqGain[1] = 0.04f; }), "flat" },
        { 2, stopped([](auto& r) { r.scMode = 1; r.scAmount = 40; }), "cut  40 %" },
        { 2, stopped([](auto& r) { r.scFocus = 1; r.scAmount = 65; }), "kick  65 %" },
        { 3, stopped([](auto& r) { r.mbRatio[0] = 2.0f; r.mbRatio[2] = 1.5f; }), "2 bands" },
        { 3, stopped([](auto&) {}), "no compression" },
        { 4, stopped([](auto& r) { r.saDrive = 3; }), "3.0 dB drive" },
        { 6, stopped([](auto& r) { r.clDrive = 2.0f; }), "2.0 dB drive" },
        { 6, stopped([](auto& r) { r.clCeil = -1.0f; }), "ceiling -1.0 dB" },
        // The filed case: "-0.0 dB" for a stopped Limiter.
        { 7, stopped([](auto& r) { r.liGain = 6.4f; }), "gain +6.4 dB" },
        { 7, stopped([](auto& r) { r.liGain = -0.02f; }), "gain 0.0 dB" },
        { 8, stopped([](auto& r) { r.diBits = 1; r.diShape = 1; }), "24-bit shaped" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chainDetail(c.module, c.r), c.text) << c.module << " " << c.text;
}

// Audio flows while the host played samples within the last half second and
// the input is not silent.
TEST(PanelTexts, AudioFlows)
{
    // The arguments are the present time, the time of the last played samples and the input level.
    // The half second is inclusive: 10000 - 9500 = 500 still flows, 10000 - 9499 = 501 does not. A
    // recent time is not enough either, as -70 already counts as silence.
    EXPECT_TRUE(audioFlows(10000, 9700, -18.0f));
    EXPECT_TRUE(audioFlows(10000, 9500, -18.0f));
    EXPECT_FALSE(audioFlows(10000, 9499, -18.0f)) << "the transport stopped";
    EXPECT_FALSE(audioFlows(10000, 9900, -70.0f)) << "a stopped transport's silence";
    EXPECT_FALSE(audioFlows(10000, 0, -18.0f)) << "nothing ever played";
}

TEST(PanelTexts, YourMixLine)
{
    struct Case
    {
        const char* what;
        MixReading r;
        const char* text;
        LcdInk ink;
    };
    // The capture length is counted in samples, so a rate is needed to turn it into time: 48000 *
    // 65 samples at 48000 is 65 seconds, shown as 1:05.
    auto with = [](auto edit) {
        MixReading r;
        r.sampleRate = 48000.0;
        edit(r);
        return r;
    };
    // Running work comes before results: the solving row has a valid analysis and still shows its
    // stage. Among results a file name comes first, then a whole listen, then the seconds heard,
    // with 41.6 rounded to 42. The dim ink marks a result that has no capture behind it; the same
    // file name turns to the lcd ink once there is one.
    const Case cases[] = {
        { "armed, nothing heard", with([](auto& r) { r.jobState = 1; }), "play the track", LcdInk::amber },
        { "capturing", with([](auto& r) { r.jobState = 1; r.captureStarted = true; r.captureCount = 48000 * 65; }), "1:05",
          LcdInk::amber },
        { "capturing a reference",
          with([](auto& r) { r.jobState = 1; r.listenRef = true; r.captureStarted = true; r.captureCount = 48000 * 12; }),
          "0:12 ref", LcdInk::amber },
        { "reading", with([](auto& r) { r.workStage = 1; r.progress = 0.42f; }), "reading 42 %", LcdInk::amber },
        { "measuring", with([](auto& r) { r.workStage = 2; }), "measuring", LcdInk::amber },
        { "solving", with([](auto& r) { r.workStage = 3; r.analysisValid = true; }), "solving", LcdInk::amber },
        { "checking", with([](auto& r) { r.workStage = 4; r.progress = 0.07f; }), "checking 7 %", LcdInk::amber },
        { "file, no capture", with([](auto& r) { r.analysisValid = true; r.fileName = "mix.wav"; }), "mix.wav", LcdInk::dim },
        { "file with capture",
          with([](auto& r) { r.analysisValid = true; r.haveCapture = true; r.fileName = "mix.wav"; }), "mix.wav",
          LcdInk::lcd },
        { "whole listen",
          with([](auto& r) { r.analysisValid = true; r.haveCapture = true; r.heardWhole = true; r.heardSec = 200; }),
          "whole 3:20", LcdInk::lcd },
        { "partial listen", with([](auto& r) { r.analysisValid = true; r.heardSec = 41.6f; }), "42 s heard", LcdInk::dim },
        { "no mix", with([](auto&) {}), "OPEN THE MIX", LcdInk::lcd },
    };
    for (const auto& c : cases)
    {
        const auto line = mixLine(c.r);
        EXPECT_EQ(line.text, c.text) << c.what;
        EXPECT_EQ(line.ink, c.ink) << c.what;
    }
}

TEST(PanelTexts, CompareKeyAndLine)
{
    struct Case
    {
        const char* what;
        AbReading r;
        bool abLit, compareLit;
        const char* legend, *line;
        LcdInk ink;
    };
    auto with = [](auto edit) {
        AbReading r;
        edit(r);
        return r;
    };
    // The lit COMPARE key follows the flip alone, while the legend names what is heard. A hidden
    // blind test shows X or Y, so the gain and the real name stay out of sight. Gains are shown
    // negated: a plan gain of 3.04 means the master is turned down, so the line reads -3.0 dB.
    // When the plan gain is unknown the measured one is used and marked with ~, and the 9 in that
    // row must not appear.
    const Case cases[] = {
        { "off", with([](auto&) {}), false, false, "COMPARE", "A/B off", LcdInk::dim },
        { "master, plan gain", with([](auto& r) { r.abActive = true; r.planGainKnown = true; r.planGainDb = 3.04f; }), true,
          true, "MASTER", "MASTER -3.0 dB", LcdInk::amber },
        { "master, measured gain", with([](auto& r) { r.abActive = true; r.measuredGainDb = 2.5f; r.planGainDb = 9; }), true,
          true, "MASTER", "MASTER -2.5 dB ~", LcdInk::amber },
        { "master turned up", with([](auto& r) { r.abActive = true; r.planGainKnown = true; r.planGainDb = -1.0f; }), true,
          true, "MASTER", "MASTER +1.0 dB", LcdInk::amber },
        { "premaster", with([](auto& r) { r.abActive = true; r.abFlip = true; }), true, false, "PREMASTER", "PRE",
          LcdInk::amber },
        { "blind, hidden", with([](auto& r) { r.abActive = true; r.blindTest = true; }), true, true, "X", "X  reveal?",
          LcdInk::amber },
        { "blind, hidden, flipped", with([](auto& r) { r.abActive = true; r.abFlip = true; r.blindTest = true; }), true,
          false, "Y", "Y  reveal?", LcdInk::amber },
        { "blind, revealed, swapped",
          with([](auto& r) { r.abActive = true; r.blindTest = true; r.blindRevealed = true; r.blindSwap = true; }), true,
          true, "PREMASTER", "PRE", LcdInk::amber },
        { "blind, revealed, swapped, flipped",
          with([](auto& r) {
              // Swap and flip cancel each other out, so the master is heard although the COMPARE
              // key is dark.
              r.abActive = true; r.abFlip = true; r.blindTest = true; r.blindRevealed = true; r.blindSwap = true;
              r.planGainKnown = true; r.planGainDb = 1.0f;
          }),
          true, false, "MASTER", "MASTER -1.0 dB", LcdInk::amber },
        { "swap without a blind test", with([](auto& r) { r.abActive = true; r.blindSwap = true; r.planGainKnown = true; }),
          true, true, "MASTER", "MASTER -0.0 dB", LcdInk::amber },
    };
    for (const auto& c : cases)
    {
        const auto f = abFace(c.r);
        EXPECT_EQ(f.abLit, c.abLit) << c.what;
        // The lamp has no column of its own because it must agree with the lit key: fully on or
        // fully off.
        EXPECT_EQ(f.lamp, c.abLit ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(f.compareLit, c.compareLit) << c.what;
        EXPECT_EQ(f.compareLegend, c.legend) << c.what;
        EXPECT_EQ(f.line.text, c.line) << c.what;
        EXPECT_EQ(f.line.ink, c.ink) << c.what;
    }
}

TEST(MeterScale, TicksSitAtTheirPrintedAngles)
{
    // The angles printed beside the ticks, to two decimals.
    const float gr[kNumGrTicks] = { 42.00f, 23.22f, 15.44f, 9.47f, 4.43f, -4.01f, -11.13f, -17.40f, -30.75f, -42.00f };
    // These lists are matched to the tick tables by position. The GR angles fall along their list
    // while the LU angles rise. A tick added to a table leaves a zero here and is compared with 0
    // until its angle is entered.
    const float lu[kNumLuTicks] = { -42.00f, -28.16f, -19.81f, -12.41f, -3.09f, 2.44f,
                                    8.64f,   15.60f,  23.41f,  32.17f,  42.00f };
    for (int i = 0; i < kNumGrTicks; ++i)
        EXPECT_NEAR(grAngle(kGrTicks[i].value), gr[i], 0.005f) << kGrTicks[i].value << " dB";
    for (int i = 0; i < kNumLuTicks; ++i)
        EXPECT_NEAR(luAngle(kLuTicks[i].value), lu[i], 0.005f) << kLuTicks[i].value << " LU";

    // Red from the 20 dB end to the 6 dB tick, and from the 0 LU tick to the +3 end.
    EXPECT_NEAR(grAngle(kGrRedZone.from), -42.0f, 0.005f);
    // The inner edge of each red zone is held ten times tighter than the ticks, because the zone
    // has to meet its tick without a visible gap.
    EXPECT_NEAR(grAngle(kGrRedZone.to), -4.0087f, 0.0005f);
    EXPECT_NEAR(luAngle(kLuRedZone.from), 15.598f, 0.0005f);
    EXPECT_NEAR(luAngle(kLuRedZone.to), 42.0f, 0.005f);
    // The count runs over both scales together, so moving a missing label from one scale to the
    // other would still give 3.
    int unlabelled = 0;
    for (const auto& t : kGrTicks)
        unlabelled += t.label == nullptr ? 1 : 0;
    for (const auto& t : kLuTicks)
        unlabelled += t.label == nullptr ? 1 : 0;
    EXPECT_EQ(unlabelled, 3);
}
