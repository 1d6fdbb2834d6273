#pragma once
// The texts the face shows, as functions of plain readings: the AMOUNT value,
// the tape label, the LOUDNESS names, the chain rows' details, the YOUR MIX
// line and the A/B compare key and line. The panel gathers the readings on
// its tick; these decide what is shown.

#include <juce_core/juce_core.h>

namespace lt::ui
{

// The three LCD text colours of the face.
enum class LcdInk
{
    lcd,
    dim,
    amber
};

struct LcdLine
{
    juce::String text;
    LcdInk ink = LcdInk::lcd;
    bool operator==(const LcdLine&) const = default;
};

// The AMOUNT in percent as a whole number (halves to the even neighbour) and
// " %"; the maximum length is not used.
juce::String amountText(float value, int maximumLength);

// A parameter's value text with its unit appended after a blank, unless the
// text already ends with it or there is none.
juce::String withUnit(const juce::String& valueText, const juce::String& unit);

// The tape label above the assignable knobs.
juce::String tapeText(int page, int selectedFinding, const juce::String& findingTitle, int guideModule);

// The LOUDNESS window's menu entries and the shorter texts it shows.
struct LoudNames
{
    juce::StringArray names, shortNames;
};
LoudNames loudNames(float refLufs, float targetLufs, int genre);

// What one chain row shows of its module: the module's meter and the raw
// parameter values some details name. While audio flows a row shows what its
// module does now (its meter); when none flows (the transport stopped, the
// input silent) it shows what the module is set to, as the meters have
// nothing to say.
struct ChainReading
{
    bool flowing = true;
    float meter = 0.0f;
    float eqPhase = 0.0f, eqHpOn = 0.0f, eqHpF = 20.0f;
    float eqLpOn = 0.0f, eqLpF = 19000.0f;
    float eqGain[5] = {}; // low shelf, the three bells, high shelf
    float scFocus = 0.0f, scMode = 0.0f, scAmount = 50.0f;
    float saDrive = 0.0f, stMono = 20.0f;
    int rpBands = 0;                   // Repair bands switched on
    float mbRatio[3] = { 1.0f, 1.0f, 1.0f };
    float clDrive = 0.0f, clCeil = -1.0f;
    float liGain = 0.0f;
    float diBits = 0.0f, diShape = 0.0f;
    float grNow = 0.0f;
};
juce::String chainDetail(int module, const ChainReading& r);

// Whether audio flows through the chain: the host played samples within the
// last half second and the input is not silent (its momentary loudness above
// -70 LUFS).
bool audioFlows(juce::uint32 nowMs, juce::uint32 lastPlayedMs, float inputMomentary);

// The YOUR MIX line.
struct MixReading
{
    int jobState = 0;     // 0 idle, 1 listening, 2 measuring, 3 solving
    bool listenRef = false, captureStarted = false;
    int captureCount = 0;
    double sampleRate = 0.0;
    int workStage = 0;    // 1 reading, 2 measuring, 3 solving, 4 checking
    float progress = 0.0f;
    bool analysisValid = false, haveCapture = false, heardWhole = false;
    float heardSec = 0.0f;
    juce::String fileName;
};
LcdLine mixLine(const MixReading& r);

// The A/B compare: its key, legend, lamp and match line.
struct AbReading
{
    bool abActive = false, abFlip = false, blindTest = false, blindRevealed = false, blindSwap = false;
    bool planGainKnown = false;
    float planGainDb = 0.0f, measuredGainDb = 0.0f;
};
struct AbFace
{
    bool abLit = false, compareLit = false;
    float lamp = 0.0f;
    juce::String compareLegend;
    LcdLine line;
};
AbFace abFace(const AbReading& r);

// A file the assistant refused, and what the help window says of it.
struct RefusalReading
{
    bool reference = false; // a reference file, else the mix
    bool read = false;      // it was read, and found not measurable
    bool mixKept = false;   // a mix measured before is still held
    juce::String name, reason;
};
struct HelpWords
{
    juce::String title, value, text;
};
HelpWords refusalHelp(const RefusalReading& r);
// The refusal as the guide's status line keeps it: the file named.
juce::String refusalSentence(const RefusalReading& r);

} // namespace lt::ui
