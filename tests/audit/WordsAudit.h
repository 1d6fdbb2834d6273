#pragma once
// The audit of the words: reads a finished result (the findings, the guide's
// lines, the module explanations, the notes, the diagnosis and the problem
// reports, with the parameters and settings in force) as data and checks the
// promises a reader relies on when the words sit beside their figures. It
// reads the records first; it takes a number out of a text only where that
// text is what the user reads (a printed amount, the FOUND figure, advice).
//
// The tests run it on hand-made fixtures and synthetic mixes; lt_survey
// --verify runs it on every mix of a folder and prints its verdicts per file.

#include "analysis/Analysis.h"
#include "analysis/Insight.h"
#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "explain/Problems.h"
#include "params/Params.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace lt
{
class Assistant;
}

namespace lt::audit
{

// The rules, in the order the verdicts list them.
enum class Rule : int
{
    titleDirection = 0, // the title's direction matches the sign of the FOUND figure
    moveDirection,      // a move brings its measurement toward the range (or its line says why not)
    fixedInside,        // FIXED only with the master inside the typical range, and not moved away
    partlyNearer,       // PARTLY only with the master nearer the range but still outside it
    adviceAgrees,       // no "more" advice on a FIXED line; "nothing more" only with the master inside
    audibleStep,        // no advice to change less than the smallest audible step
    amountInForce,      // every amount printed equals the parameter (and the AMOUNT) in force
    oneFigure,          // FOUND and Mix figures of one quantity agree, or name different spans
    bandOfAdvice,       // a frequency named in advice lies in the line's band
    elementFound,       // advice names the kick, a lead or the bass only when it was found
    fixedAndNeedsYou,   // one thing is not FIXED on one line and under NEEDS YOU on another
    pushesAnother,      // no EQ move pushes another line's figure 0.5 dB or more out of its range
    keptWithoutEffect,  // a move kept brings its own figure the smallest audible step nearer its range
    // Every line speaks from one measurement.
    statusStep,         // FIXED and PARTLY only for a move of the smallest step, "made it worse" likewise
    adviceDistance,     // an amount advised is the mix's distance to a range the line prints
    adviceInForce,      // advice names no module that is off and no move at 0
    namedFigure,        // every figure printed says what it measures
    oneMeasurement,     // two titles never quote one measurement
    // A status and its words from the figures the line prints.
    insideShown,        // "still shows it" or "made it worse" only with the master's printed figure outside its range
    worseUnderMix,      // a problem the master made worse stands under the master's status
    // What a line tells the producer to do.
    adviceLeft,         // a line left outside its range on the master says what to do, or why nothing
    adviceBand,         // a tonal line's advice names the band its FOUND measured
    // The words of the figures and of the loudness.
    onePunctuation,     // parts joined into one text end with one punctuation mark
    measureNamed,       // figures printed in a note or a with-and-without text say what they measure
    heldNotStyle,       // a master held short of its target by the step or more is not a style choice
    // Advice as sentences.
    adviceSentence,     // every advice text starts as a sentence, its first option kept
    // Credit only for what a module can do.
    creditActs,         // no status or credit for a change no module of the master can make
    // Texts read without the screen.
    readsWithoutScreen, // no on-screen wording, no panel short names of regions in a sentence
    // One region, one verdict.
    oneAmountPerRegion, // two lines never ask the mix to move one band the same way by different amounts
    // One move per region.
    oneMovePerRegion,   // two lines never ask the same move of bands one broad move covers
    // Advice that follows its own finding.
    adviceFollowsFound, // advice names what the line's FOUND and the mix's kick lines measured
    // Style moves judged with the tone.
    stylePushesAnother, // no style move pushes another line's figure further out by its measured change
    // Credit by measurement.
    creditMeasured, // a module named against a buried kick is one whose switching off gave the hits back
    // Advice a producer can act on.
    mixMoveSize,        // no level change asked of a band past what a mix move sets
    noLongerFlags,      // "no longer flags it" only beside a figure inside its range, or with what still holds
    // No move of the master leaves a line worse, and every line's words match its own figures.
    madeWorse,          // no line's master figure ends the step further from its range than the mix's (or across it)
    signWord,           // a comparison word agrees with the sign of the figure it describes
    statusActs,         // FIXED and PARTLY only with a module in force acting on the line, named in DID
    adviceParty,        // a line the master caused advises the master; "undo" only after a change by hand
    noteFigure,         // a note quotes its finding's figures as its guide line prints them, or names their span
    bandCarried,        // a reason names no band the file does not carry
};
inline constexpr int kNumRules = 41;

struct RuleInfo
{
    Rule rule;
    const char* id;   // short name in the verdicts
    const char* says; // the promise, in one sentence
};

// The table of the rules, in Rule order.
extern const RuleInfo kRules[kNumRules];

// The smallest change of level worth advising, dB: about the smallest level
// difference listeners pick out reliably on music (a broad band of it); a
// smaller change asked of the mix is no advice.
inline constexpr float kAudibleStepDb = 0.5f;

// The largest change of level a mix move sets on one band, dB: a fader or an
// EQ on the part sets that much in any genre; a line past it asks for the
// cause (a part missing or filtered, a file not the finished mix) instead.
inline constexpr float kMixMoveDb = 6.0f;

// A figure counts as inside its typical range when it is inside as the line
// prints both (to a tenth; a correlation to a hundredth), as the guide's own
// status judges it.

// One broken promise.
struct Violation
{
    Rule rule;
    juce::String where; // which text: "guide: Thin low mids", "note: Low mids", "EQ explanation"
    juce::String what;  // what disagrees with what, with the figures
};

// A finished result, as data. Everything is a copy; absent sources are
// marked by their own validity flags (an analysis or insight not valid, no
// verification shown).
struct Finished
{
    juce::String name; // the mix, for the verdicts
    std::vector<Finding> findings;
    std::vector<Issue> issues;
    ProblemReport mixProblems, masterProblems;
    Analysis analysis;   // the mix; used only when valid
    Insight mixInsight;  // used only when valid
    bool verified = false;
    VerifyResult verify; // the whole-track check shown (its analysis and insight are the master's)
    juce::String moduleWhy[kNumModules];
    std::vector<Note> notes;
    AllP params;           // the parameters in force
    SolveSettings settings; // the settings in force (AMOUNTs, genre, target)
    std::map<int, juce::String> selfNotes;
    ToneCredit credit; // the plan's tonal credit, when measured
    Guide guide;
};

// Builds the guide of a finished result from its own records, as the
// assistant does (no problem fix applied, the master's check not pending).
void buildGuideOf(Finished& f);

// Copies the assistant's finished result: its records under its results lock,
// the parameters and settings in force and the guide it shows.
Finished fromAssistant(const Assistant& a, const juce::String& name = {});

// Checks every rule; the violations in rule order, then text order.
std::vector<Violation> audit(const Finished& f);

// The violations found per rule (kNumRules counts).
std::vector<int> countByRule(const std::vector<Violation>& v);

// The verdicts as text: one line per violation, "rule-id | where | what",
// or "no violations".
juce::String verdictText(const std::vector<Violation>& v);

// A frequency written as "160 Hz", "2.50 kHz", "12.5 kHz"; hz 0 when none.
float parseHz(const juce::String& number, const juce::String& unit);

} // namespace lt::audit
