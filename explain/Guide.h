#pragma once
// The guide: one to-do list for a mix and its master, merging the solver's
// findings, the whole-mix diagnosis and the problem reports of the mix and of
// the rendered master, with a status line per module, counts, the checks that
// passed, the checks not judged and a headline.

#include "analysis/Analysis.h"
#include "analysis/Insight.h"
#include "explain/Diagnose.h"
#include "explain/Problems.h"
#include "params/ParamIo.h"
#include "params/Params.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace lt
{

// The state of a guide line; the screen shows it as a chip.
namespace GuideState
{
enum : int
{
    fixed = 0,      // found in the mix, the master fixed it
    partly = 1,     // the master improved it, some is left
    yourMix = 2,    // the mix has to change
    available = 3,  // a module can act on it with one click; not applied
    fromMaster = 4, // the master itself caused it
    style = 5,      // a move of the style rather than a fault
    checking = 6,   // the master's whole-track check is still running
    note = 7        // for information
};
inline constexpr int count = 8;
} // namespace GuideState

inline constexpr const char* kGuideStateNames[GuideState::count] = { "FIXED",       "PARTLY", "YOUR MIX", "AVAILABLE",
                                                                     "FROM MASTER", "STYLE",  "CHECKING", "NOTE" };

// The section of the list a line stands in.
namespace GuideGroup
{
enum : int
{
    foundFixed = 0,
    styleAndLoudness = 1,
    needsYou = 2,
    available = 3,
    notes = 4
};
inline constexpr int count = 5;
} // namespace GuideGroup

inline constexpr const char* kGuideGroupNames[GuideGroup::count] = {
    "FOUND IN THE MIX, FIXED BY THE MASTER", "STYLE AND LOUDNESS", "NEEDS YOU", "AVAILABLE, NOT APPLIED", "NOTES"
};

// Index of Guide::counts.
namespace GuideCount
{
enum : int
{
    found = 0,
    fixed = 1,
    partly = 2,
    yourMix = 3,
    available = 4,
    fromMaster = 5,
    style = 6,
    checking = 7
};
inline constexpr int count = 8;
} // namespace GuideCount

// What makes the solver use each module, in module order; the status lines
// show it when the mix has not been measured.
inline constexpr const char* kModuleRule[kNumModules] = {
    "Used when a narrow ring stands 7 dB over its surroundings through the loud parts: one dynamic cut per ring, "
    "working only while it sounds.",
    "Used when a region of the balance leaves the typical zone of the genre's balance: broad moves, 2 dB at "
    "most.",
    "Used for the worst problem that comes and goes (mud in a breakdown, a harsh lead) when Lumentrace is sure of it; "
    "others are offered.",
    "Used for PUNCHY and DENSE masters (low-end glue) and for spiky tops in DENSE or with TAME HARSHNESS.",
    "Colour from the style: WARM, PUNCHY and DENSE add some, level-matched; CLEAN adds none.",
    "Used when the bass has stereo content (mono below a point) or the mids and highs are out of phase.",
    "Used for loud targets (-11.5 LUFS and louder) in WARM, PUNCHY and DENSE: it shaves the drum peaks first.",
    "Always on: it sets the loudness and holds the true peaks under the ceiling.",
    "Yours: switch it on for a 16-bit export.",
};

// Why each kind of solver decision matters, in Kind order.
inline constexpr const char* kKindWhy[kNumKinds] = {
    "Energy under 30 Hz is not heard on most systems but still takes the limiter's headroom.",
    "The low end decides how the track hits on a big system and how much headroom the limiter has left.",
    "Low mids are where mud lives: too much blurs the kick and bass, too little sounds thin and cold.",
    "The mids carry leads and chords: they decide how present the track sounds at low volume.",
    "2.8-7 kHz is where hearing is most sensitive: a little too much tires the ear fast, too little sounds distant.",
    "The top sets air and brightness: too much reads as harsh on headphones, too little as dull next to other tracks.",
    "Energy above 16 kHz that nobody hears costs headroom and can alias in streaming encoders.",
    "A ring that stays through the track makes one frequency stick out on every system. A dynamic cut acts only while "
    "it sounds.",
    "Sharp hat and cymbal peaks get louder with every dB of limiting; a fast high band catches only the peaks.",
    "Bass that moves between the speakers loses power in mono (club PAs, phones) and is hard to cut to vinyl.",
    "Out-of-phase parts cancel in mono and disappear on club systems and phones.",
    "Holding kick and bass a little steadier means the limiter reacts less to the sub, so it pumps less.",
    "Gentle saturation adds density and harmonics, so the track reads fuller at the same loudness. It is "
    "level-matched.",
    "Shaving the loudest drum peaks before the limiter lets the limiter work less, so it pumps and distorts less.",
    "Loud enough to sit next to released tracks in a DJ set; streaming services turn it down to their own level "
    "anyway.",
};

// Why a high-pass there only for a DC offset matters.
inline constexpr const char* kDcWhy =
    "A DC offset moves the whole waveform off centre: the larger it is, the more headroom it costs and the louder "
    "a cut or a start from silence clicks.";

// Everything the guide is built from: pointers to copies the caller holds
// (null where a source is absent), and values.
struct GuideInput
{
    const std::vector<Finding>* findings = nullptr;
    const std::vector<Issue>* issues = nullptr;
    const ProblemReport* mixProblems = nullptr;
    const ProblemReport* masterProblems = nullptr;
    const Insight* masterInsight = nullptr;
    const Insight* mixInsight = nullptr;
    const Analysis* analysis = nullptr;        // used only when valid
    const VerifyResult* verify = nullptr;      // the master's check, whole track
    const juce::String* moduleWhy = nullptr;   // nine lines, module order
    const AllP* params = nullptr;              // the chain in force
    SolveSettings settings;
    bool fixApplied = false;  // the Sculptor holds the values of a problem's fix
    bool fixAuto = false;     // that fix was applied automatically
    int fixKind = -1;         // ProblemKind of the fixed problem
    int fixRow = -1;          // MapRow of that problem
    juce::String fixTitle;    // its title
    juce::String fixTurned;   // what a solve did to that fix where it worked against a figure ("AMOUNT halved
                              // to 25 %: ...", "switched off: ..."); empty when it plays as set
    bool masterPending = false; // the master's whole-track check is still to come
    // A new master for this mix is on its way (a re-solve, a gain search): the
    // plan in place and its check are the master's before that change.
    bool masterOnItsWay = false;
    // The change on its way is the self-check's halving (else the user's).
    bool selfChange = false;
    // A new mix is on its way: the Sculptor fix in force was set for the mix
    // before it.
    bool mixArriving = false;
    bool heardMix = false;      // the mix came through LISTEN: a new check needs it played again
    const std::map<int, juce::String>* selfNotes = nullptr; // keyed Kind x 16 + repair slot
    // The values the applied plan set (null or empty: no plan). A chain in
    // force that differs from them is no longer what the findings' figures
    // were measured on.
    const ParamMap* planValues = nullptr;
    // verify is the check of the chain in force (not of an earlier one).
    bool verifyInForce = false;
    // The loudness line and the Limiter's line quote the landing a
    // verification measured (else the plan's, on the excerpt): with the
    // verification no longer in force, they quote the chain before a change.
    bool landingVerified = false;
    // What each module of the applied plan did to the tonal balance of the
    // loudest part, measured (null: not measured, as for a plan solved
    // without audio or a session reopened).
    const ToneCredit* credit = nullptr;
};

// One line of the guide.
struct GuideItem
{
    int state = GuideState::note;
    int group = GuideGroup::notes;
    juce::String title;
    juce::String where;   // band, place in the track or loudness target
    juce::String found;   // what was found in the mix
    juce::String did;     // what the master did
    juce::String why;     // why it matters
    juce::String compare; // the measurement: mix against master against the typical range
    juce::String mixFix;  // what to do in the mix
    juce::String toDo;    // what a module could do
    int module = -1;      // module index whose page the line opens; outside 0..8: none
    bool hasRange = false;
    bool hasValues = false;
    bool high = true;     // values above the range are the problem
    float rangeLo = 0.0f;
    float rangeHi = 0.0f;
    float mixValue = 0.0f;
    float masterValue = 0.0f;
    juce::String unit;
    int findingIndex = -1;
    int problemIndex = -1; // index in the mix report's problems
    int issueIndex = -1;
    float hz = 0.0f;
    float hzHi = 0.0f;
    float time = -1.0f;
    bool handSet = false;
    bool fixAuto = false;      // the Sculptor fix on this line was set automatically
    bool canTakeOut = false;   // TAKE IT OUT / PUT IT BACK, or UNDO of an automatic fix
    bool undoSculptor = false; // a finding's line that also carries the applied Sculptor fix
    bool canApply = false;
    juce::String applyLabel;
    bool hasAmount = false;
    float amount = 1.0f;
    float sure = -1.0f;        // how sure the problem finder is, -1 without a problem
    // The master left this line's figure the smallest audible step or more
    // further from its range than the mix had it (its words say so).
    bool madeWorse = false;
    // The module measured working against this line's figure the most, by the
    // step or more (its words name it: "Works against it", "What moved it the
    // other way", "Most likely from"); -1 none measured. The self-check turns down what the solve set
    // there; the Limiter's is the price of the target.
    int againstModule = -1;
    // againstModule was measured with the module switched off as a whole (on
    // the whole track, or the kick's hits on the loudest part): what it did is
    // not pinned to one of its moves.
    bool creditWhole = false;
    // Other modules measured on the whole track, switched off one at a time,
    // to push this line's figure by the step or more as well (1 << module):
    // the self-check turns down the style's among them (glue, colour, drum
    // peaks) too.
    unsigned alsoAgainst = 0;

    bool operator==(const GuideItem&) const = default;
};

// One module's status.
struct GuideModule
{
    bool on = false;
    juce::String line;

    bool operator==(const GuideModule&) const = default;
};

struct Guide
{
    std::vector<GuideItem> items;           // display order
    GuideModule modules[kNumModules];       // module order
    int counts[GuideCount::count] = {};
    juce::StringArray fine;                 // checks that passed
    juce::StringArray notJudged;            // checks not judged
    juce::String headline;
};

// Builds the guide. Pure: reads only its input, never fails.
Guide buildGuide(const GuideInput& input);

// Whether a problem of the master's report stands as one in the guide: false
// for one the mix did not have as a fault (or held inside its range) whose
// figure the master moved by less than the smallest step from the mix's.
bool masterProblemStands(const Problem& master, const ProblemReport& mix, const Insight* mixInsight);

// Whether a problem's figure over the whole track sits inside the typical
// range its report prints: flagged for some moments only, such as released
// tracks of the genre have too, it is not listed as a fault.
bool problemInsideItsRange(const Problem& p);

// A value written by its unit: "dB" with a sign and one decimal ("+0.1 dB",
// "0.0 dB"), "LUFS", "LU" and "dBTP" with one decimal, "Hz" as a frequency,
// no unit with two decimals, any other unit with one decimal.
juce::String guideNumber(float x, const juce::String& unit);

} // namespace lt
