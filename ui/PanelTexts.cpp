/*
 * Words what the panel shows: chain rows, loudness choices, the mix line, the A/B buttons and the
 * messages for a file that was refused. Each function works from the plain readings it is given
 * and changes nothing, so equal readings give equal words. Most are chains of cases in which the
 * first match wins, and the order of the checks therefore decides what is shown when several
 * states hold at once. The local helpers keep the number formats alike across the texts.
 */
#include "ui/PanelTexts.h"

#include "analysis/Standards.h"
#include "assistant/Targets.h"
#include "engine/dsp/Sculptor.h"
#include "params/Params.h"
#include "text/Quantities.h"

#include <cmath>

namespace lt::ui
{
namespace
{
juce::String oneDp(float v)
{
    return lt::fixed(static_cast<double>(v), 1);
}

juce::String percentOf(float fraction)
{
    return juce::String(juce::roundToInt(fraction * 100.0f)) + " %";
}

// A module's meter as a cut or gain: "0.0 dB" within 0.05 dB of nothing.
juce::String meterDb(float meter)
{
    return std::abs(meter) < 0.05f ? juce::String("0.0 dB") : oneDp(meter) + " dB";
}

// A signed gain: "+2.0 dB", "-1.5 dB", "0.0 dB" within 0.05 dB of nothing.
juce::String signedDb(float v)
{
    // The threshold also keeps a signed zero out: 0.04 would otherwise round to "+0.0 dB".
    return std::abs(v) < 0.05f ? juce::String("0.0 dB") : (v > 0.0f ? "+" : "") + oneDp(v) + " dB";
}

juce::String counted(int n, const char* one, const char* many)
{
    return juce::String(n) + " " + (n == 1 ? one : many);
}

// What the EQ is set to: "flat" only when it holds no move at all; one move
// by itself, more as a count.
juce::String eqSetting(const ChainReading& r)
{
    const juce::String prefix = r.eqPhase > 0.5f ? "lin  " : "";
    int moves = 0;
    // Holds the latest move found and is used only when it is the sole one. A high-pass plus one
    // band at +2 dB reads "2 moves"; the band alone reads "+2.0 dB".
    juce::String one;
    if (r.eqHpOn > 0.5f)
    {
        ++moves;
        one = "HP " + lt::formatHz(r.eqHpF);
    }
    for (float g : r.eqGain)
        if (std::abs(g) >= 0.05f)
        {
            ++moves;
            one = signedDb(g);
        }
    if (r.eqLpOn > 0.5f)
    {
        ++moves;
        one = "LP " + lt::formatHz(r.eqLpF);
    }
    if (moves == 0)
        return prefix + "flat";
    return prefix + (moves == 1 ? one : counted(moves, "move", "moves"));
}

juce::String sculptorPrefix(const ChainReading& r)
{
    // The focus counts from 1, with 0 or anything out of range meaning no element. A focused
    // element takes precedence over the "cut" mark.
    const int f = juce::roundToInt(r.scFocus);
    if (f >= 1 && f <= lt::kNumElements)
        return juce::String(lt::kElements[f - 1].code).toLowerCase() + "  ";
    return r.scMode > 0.5f ? "cut  " : "";
}

// What a module is set to, for the rows whose meter speaks only while audio flows.
juce::String chainSetting(int module, const ChainReading& r)
{
    switch (module)
    {
    case 0:
        return r.rpBands > 0 ? counted(r.rpBands, "band", "bands") : juce::String("no bands");
    case 1:
        return eqSetting(r);
    case 2:
        return sculptorPrefix(r) + juce::String(juce::roundToInt(r.scAmount)) + " %";
    case 3:
    {
        int n = 0;
        // A ratio of 1 leaves the level alone, so a band counts only when it is above that by more
        // than 0.005.
        for (float ratio : r.mbRatio)
            n += ratio > 1.005f ? 1 : 0;
        return n > 0 ? counted(n, "band", "bands") : juce::String("no compression");
    }
    case 6:
        // The drive is shown once it would round to at least 0.1 dB; below that the ceiling says
        // more.
        return r.clDrive >= 0.05f ? oneDp(r.clDrive) + " dB drive" : "ceiling " + oneDp(r.clCeil) + " dB";
    case 7:
        return "gain " + signedDb(r.liGain);
    default:
        return {};
    }
}
} // namespace

bool audioFlows(juce::uint32 nowMs, juce::uint32 lastPlayedMs, float inputMomentary)
{
    // Unsigned subtraction stays right when the millisecond counter wraps: a last play at
    // 4294967196 and a now of 100 are 200 ms apart. A last play of 0 stands for none yet, and a
    // NaN level fails the final test.
    return lastPlayedMs != 0 && nowMs - lastPlayedMs <= 500u && inputMomentary > -70.0f;
}

juce::String amountText(float value, int)
{
    // In the default rounding mode a half goes to the even neighbour: 2.5 reads "2 %" and 3.5
    // reads "4 %".
    return juce::String(static_cast<int>(std::nearbyint(value))) + " %";
}

juce::String withUnit(const juce::String& valueText, const juce::String& unit)
{
    // Text that already ends in its unit is left alone, so "50 %" does not become "50 % %".
    if (unit.isEmpty() || valueText.endsWith(unit))
        return valueText;
    return valueText + " " + unit;
}

juce::String tapeText(int page, int selectedFinding, const juce::String& findingTitle, int guideModule)
{
    if (page == -1)
    {
        // On the guide page a selected finding goes before the module the guide points to.
        if (selectedFinding >= 0)
            return findingTitle.toUpperCase();
        if (guideModule >= 0 && guideModule < kNumModules)
            return kModName[guideModule];
        return "GUIDE";
    }
    // Must come before the lookup below, which would otherwise index the names with a negative
    // page.
    if (page < -1)
        return "GUIDE";
    if (page < kNumModules)
        return kModName[page];
    if (page == 96)
        return "FULL PICTURE";
    if (page == 97)
        return "ANALYSIS";
    if (page == 98)
        return "HELP";
    return "PRESETS";
}

// Both lists have the same order: the fixed targets, then reference, custom and genre level. One
// index thus picks the same choice in either, and an entry added to one has to be added to the
// other at the same place.
LoudNames loudNames(float refLufs, float targetLufs, int genre)
{
    // Written as a negated comparison so that a NaN counts as no reference, just like -70 and
    // below.
    const bool noRef = !(refLufs > -70.0f);
    const auto ref = oneDp(oneDecimal(refLufs));
    const float genreTarget = genreLevel(genre);

    LoudNames out;
    for (int i = 0; i < kNumTargets; ++i)
        out.names.add(juce::String(kTargets[i].label) + (i < 2 ? "  (services only)" : ""));
    out.names.add(noRef ? juce::String("Reference (add one first)") : "Reference  " + ref + " LUFS");
    out.names.add("Custom  " + oneDp(targetLufs) + " LUFS");
    out.names.add(juce::String(kGenreNames[clampGenre(genre)]) + " level  " + oneDp(genreTarget) + " LUFS");

    for (int i = 0; i < kNumTargets; ++i)
        out.shortNames.add(juce::String(kTargets[i].name) + " " + juce::String(juce::roundToInt(kTargets[i].lufs)));
    out.shortNames.add(noRef ? juce::String("Reference") : "Reference " + ref);
    out.shortNames.add("Custom " + oneDp(targetLufs));
    out.shortNames.add("Genre level " + oneDp(genreTarget));
    return out;
}

juce::String chainDetail(int module, const ChainReading& r)
{
    // With no audio a meter has nothing to say, so these modules show their setting. Modules 4, 5
    // and 8 show a setting either way and go straight to the switch below.
    if (!r.flowing && (module <= 3 || module == 6 || module == 7))
        return chainSetting(module, r);
    switch (module)
    {
    case 0:
    case 3:
    case 6:
        return meterDb(r.meter);
    case 1:
    {
        // A set EQ whose meter reads nothing says what it is set to, never "flat".
        if (std::abs(r.meter) <= 0.05f)
            return eqSetting(r);
        return (r.eqPhase > 0.5f ? "lin  " : "") + oneDp(r.meter) + " dB";
    }
    case 2:
        return sculptorPrefix(r) + signedDb(r.meter);
    case 4:
        return oneDp(r.saDrive) + " dB drive";
    case 5:
        return r.stMono > 20.5f ? "mono < " + lt::formatHz(r.stMono) : juce::String("full");
    case 7:
        // The reduction is held as a positive amount and shown with a minus: 1.5 reads "-1.5 dB".
        return r.grNow < 0.05f ? juce::String("0.0 dB") : "-" + oneDp(r.grNow) + " dB";
    case 8:
        return juce::String(r.diBits >= 0.5f ? "24-bit" : "16-bit") + (r.diShape > 0.5f ? " shaped" : " flat");
    default:
        return {};
    }
}

// A running capture goes before the work stages, and those before any earlier result, so an old
// file name is not shown while a new mix is being heard or measured.
LcdLine mixLine(const MixReading& r)
{
    if (r.jobState == 1)
    {
        // Captured time from the first block heard (the pre-roll counts
        // while the buffers are being sized).
        if (r.captureStarted)
            return { lt::timeText(static_cast<float>(r.captureCount / std::max(r.sampleRate, 1.0)))
                         + (r.listenRef ? " ref" : ""),
                     LcdInk::amber };
        return { "play the track", LcdInk::amber };
    }
    switch (r.workStage)
    {
    case 1:
        return { "reading " + percentOf(r.progress), LcdInk::amber };
    case 2:
        return { "measuring", LcdInk::amber };
    case 3:
        return { "solving", LcdInk::amber };
    case 4:
        return { "checking " + percentOf(r.progress), LcdInk::amber };
    default:
        break;
    }
    if (!r.analysisValid)
        return { "OPEN THE MIX", LcdInk::lcd };
    juce::String text;
    if (r.fileName.isNotEmpty())
        text = r.fileName;
    else if (r.heardWhole)
        text = "whole " + lt::timeText(r.heardSec);
    else
        text = juce::String(juce::roundToInt(r.heardSec)) + " s heard";
    // Dim when the measurement is there but no captured audio is held with it.
    return { text, r.haveCapture ? LcdInk::lcd : LcdInk::dim };
}

AbFace abFace(const AbReading& r)
{
    const bool on = r.abActive || r.abFlip;
    // Until the reveal, the legend gives only the button's letter; naming the version or its gain
    // would give the blind test away.
    const bool hidden = r.blindTest && !r.blindRevealed;
    const bool swapped = r.blindTest && r.blindSwap;
    // The swap exchanges which version each side plays, and it counts only in a blind test.
    // Without it the flip plays the premaster; with it the flip plays the master and the unflipped
    // side the premaster.
    const bool heardPremaster = swapped != r.abFlip;
    // The plan's gain is preferred; the measured one stands in when there is none and is marked
    // "~" in the line.
    const float gain = r.planGainKnown ? r.planGainDb : r.measuredGainDb;

    AbFace f;
    f.abLit = on;
    f.lamp = on ? 1.0f : 0.0f;
    f.compareLit = on && !r.abFlip;
    if (!on)
    {
        f.compareLegend = "COMPARE";
        f.line = { "A/B off", LcdInk::dim };
    }
    else if (hidden)
    {
        f.compareLegend = r.abFlip ? "Y" : "X";
        f.line = { f.compareLegend + "  reveal?", LcdInk::amber };
    }
    else
    {
        f.compareLegend = heardPremaster ? "PREMASTER" : "MASTER";
        if (heardPremaster)
            f.line = { "PRE", LcdInk::amber };
        else
        {
            // The gain the master is turned down by; a master turned up reads "+".
            const auto text = juce::String("MASTER ") + (gain < 0.0f ? "+" : "-") + oneDp(std::abs(gain)) + " dB"
                              + (r.planGainKnown ? "" : " ~");
            f.line = { text, LcdInk::amber };
        }
    }
    return f;
}

namespace
{
// Each sentence begins with a space because it is joined straight after a full stop. A refused
// reference is answered first, whatever mixKept says; with neither there is nothing to add.
juce::String refusalAfterward(const RefusalReading& r)
{
    if (r.reference)
        return " No reference was added.";
    if (r.mixKept)
        return " The mix measured before and its master stay as they were.";
    return {};
}
} // namespace

HelpWords refusalHelp(const RefusalReading& r)
{
    // The full stop is added here, so the reason has to come without one. The read flag separates
    // a file that opened but could not be measured from one that could not be read.
    const juce::String text = (r.read ? "Could not measure it: " : "Could not read it: ") + r.reason + "."
                              + refusalAfterward(r);
    return { r.reference ? "REFERENCE" : "THE MIX", r.name, text };
}

// The same message as refusalHelp for a place with a single line of text, so the name moves into
// the sentence.
juce::String refusalSentence(const RefusalReading& r)
{
    return (r.read ? "Could not measure " : "Could not read ") + r.name + ": " + r.reason + "." + refusalAfterward(r);
}

} // namespace lt::ui
