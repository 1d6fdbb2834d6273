#pragma once
// Where the assistant stands, as the guide page tells it: the five steps
// (YOUR MIX, MEASURE, MASTER, CHECK, YOUR EARS) with their states and
// sub-texts, the status sentence with its colour, and the header line. Plain
// functions of one record of what the page reads of the assistant, so every
// stage can be tried without a worker.

#include "analysis/Genres.h"
#include "explain/Guide.h"
#include "solver/Plan.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace lt::ui
{

// What the guide page reads of the assistant in one paint.
struct GuideStage
{
    int jobState = 0;        // 1 listening
    int workStage = 0;       // 1 reading, 2 analysing, 3 solving, 4 verifying
    float progress = 0.0f;   // 0..1
    bool listenRef = false;
    bool captureStarted = false;
    int captureCount = 0;
    double sampleRate = 48000.0;
    float heardSec = 0.0f;
    bool heardWhole = false;
    // While a LISTEN capture of under a minute is measured: its length (0 otherwise).
    float measuringPartSec = 0.0f;
    bool verifyPending = false;
    bool analysisValid = false;
    bool haveCapture = false;
    bool genreHand = false;
    int genre = 0;
    int style = 0;
    float tgtLufs = -9.0f;
    bool on[lt::kNumModules] = {};
    std::uint64_t order = 0x876543210ull; // chain position k holds the module in bits 4k..4k+3
    float limiterGain = 0.0f;             // the LIMITER's GAIN in force, dB
    juce::String mixFileName;
    juce::String readingFileName; // the file being read, while the stage is reading
    juce::String genreNote;
    // Why the last LISTEN ended without a master ("" when it did not).
    juce::String listenEnd;
    // For a mix heard through LISTEN: the sentence on where and why it stopped.
    juce::String heardStop;
    // The last file refused, until the assistant takes up other work ("" none).
    juce::String refusal;
    // What the restore of a damaged saved state kept and lost, while its note
    // stands first ("" none).
    juce::String damagedState;
    bool verified = false;   // a verification is shown
    float verifiedLufs = 0.0f, verifiedPeak = 0.0f;
    // The master verified was held short of its target (HOLD QUALITY, or
    // GAIN at its end stop), by this many LU.
    bool verifiedHeld = false;
    float heldLu = 0.0f;
    // A new master for the mix held is on its way (a re-solve, a gain
    // search): the check shown is of the chain before it.
    bool rebuilding = false;
    // The change on its way is the self-check's: the corrections it halved
    // and the problems of the master they made worse (empty: the user's).
    juce::StringArray selfHalved, selfWorse;
    bool selfTookOut = false;   // the self-check took them out (at half they still made those worse)
    bool selfAtHalfAmount = true; // halved at an AMOUNT of 50 %
    // A mix on its way replaces the one held (nothing of which is shown
    // then): its file name, or what LISTEN heard of it.
    bool mixArriving = false;
    juce::String arrivingName;
};

// A step's state: 0 waiting, 1 active, 2 done, 3 attention, 4 done but held
// (a master checked short of its target).
struct GuideStep
{
    juce::String title;
    int state = 0;
    juce::String sub;
    float progress = -1.0f; // below 0: no bar
};

inline constexpr const char* kStepTitles[5] = { "YOUR MIX", "MEASURE", "MASTER", "CHECK", "YOUR EARS" };

// The genre's statistics row (stats: kNumGenres rows; null for lt::kStandards).
const lt::StandardRow& genreStats(int genre, const lt::StandardRow* stats = nullptr) noexcept;

std::array<GuideStep, 5> guideSteps(const GuideStage& s, const lt::Guide& guide,
                                    const lt::StandardRow* stats = nullptr);

// The number of changes the master made that the MASTER step counts.
int guideChangeCount(const lt::Guide& guide);

struct GuideStatus
{
    juce::Colour colour;
    juce::String text;
};
GuideStatus guideStatus(const GuideStage& s, const lt::Guide& guide);

// The status sentence before any mix is measured: what Lumentrace has done
// (nothing yet) and the chain in force as it plays, read from the modules
// switched on and the LIMITER's GAIN (a host may have restored a chain of
// its own without the session's state).
juce::String beforeAnyMixSentence(const GuideStage& s);

// The status sentence while the self-check's change is on its way: what
// Lumentrace halved itself and why, and whether it builds or checks the
// master again ("" when the change on its way is not its own).
juce::String selfChangeSentence(const GuideStage& s);

// The header: genre / style / target, and where the genre came from.
juce::String guideHeader(const GuideStage& s);

// A module line without its module's name: everything after the first ": "
// (the whole line when there is none or nothing after it).
juce::String moduleLineText(const juce::String& line);

// The glance's figures of a verified master: loudness, true peak and the
// average limiting ("-13.0 LUFS  -1.0 dBTP  1.3 dB average limiting"); for a
// chain before a change, its levels marked with whose change (before: "before
// your change" gives "before your change: -13.0 LUFS  -1.0 dBTP"; empty for
// the chain in place).
juce::String glanceFigures(const lt::VerifyResult& verify, const juce::String& before);

// y of a level in a glance column: the genre's median at 176, the column
// 148 (top) to 204 (bottom) spanning half the P10..P90 spread plus 3 dB (at
// least 6 dB) each way; levels outside are held at the ends.
float glanceY(const float percentiles[5], float level) noexcept;

// The state chip's text: the state's name, or HELD for a loudness finding
// the master held back.
juce::String stateChipText(const lt::GuideItem& item, const std::vector<lt::Finding>& findings);

// One hand change as its module's entry: the parameter's name without the
// module's name (when it starts with it and has more after a space) and
// without a last word that one of its values prints (a switch's "On"), its
// planned value, an arrow and its value now.
juce::String handChangeEntry(const juce::String& name, const juce::String& planned, const juce::String& now,
                             const juce::String& moduleName);

// The guide's drop overlay: title and sub-text for a drop mode (empty for 0).
juce::StringArray guideDropTexts(int dropMode);

// The module at chain position k of an order word.
inline int chainModuleAt(std::uint64_t order, int k) noexcept
{
    return static_cast<int>((order >> (4 * k)) & 0xFu);
}

} // namespace lt::ui
