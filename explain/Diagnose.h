#pragma once
// The whole-mix diagnosis: after every solve, 21 checks of the mix against
// released tracks of the chosen genre, each passing silently, leaving a
// judged issue with a fix in the mix, or saying why it could not be judged.

#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt
{

// Which check made an issue. The values are stored with the host project.
enum class IssueId : int
{
    mixClips = 0,
    alreadyLimited = 1,
    tooMuchSub = 2,
    tooMuchBass = 3,
    thinLowEnd = 4,
    muddyKick = 5,
    kickBassBlock = 6,
    lowMidBuildUp = 7,
    weakMid = 8,
    harsh = 9,
    dull = 10,
    tooBright = 11,
    resonance = 12,
    manyResonances = 13,
    stereoBass = 14,
    monoLoss = 15,
    lopsided = 16,
    dcOffset = 17,
    strayPeaks = 18,
    loudnessHeldBack = 19,
    notWhole = 20
};

inline constexpr int kNumIssueIds = 21;

// One line of the diagnosis.
struct Issue
{
    IssueId id = IssueId::mixClips;
    int severity = 0;    // 2 strongest, 1 milder, 0 the whole-track notice and skipped checks
    float hz = 0.0f;     // low edge of the range concerned, or a ring's frequency; 0 none
    float hzHi = 0.0f;   // high edge of that range; 0 none
    float time = -1.0f;  // where in the track, seconds; -1 nowhere in particular
    juce::String title;
    juce::String evidence; // the measured detail; for a skipped check, why it was skipped
    juce::String fix;      // what to do in the mix
    bool skipped = false;  // the check was not made

    bool operator==(const Issue&) const = default;
};

// Fallback thresholds of the diagnosis where the genre gives no measured figure.
namespace thr
{
constexpr float kRingFix = 12.0f;   // dB a ring stands over its surroundings to count as one to fix
constexpr float kBassSide = -15.0f; // dB side against mid of the bass that counts as stereo bass
} // namespace thr

// How much quieter in mono a mix may play before it loses level there (LU):
// the genre's P90 where it is the genre's own figure, never under 1.5 LU.
float monoLossLimit(const StandardRow& row);

// An issue's advice with its amount taken from another measurement of the
// same thing: "... by about N dB" gets the amount, or "a little" under the
// smallest step anyone hears (and the reverse). Advice without an amount is
// returned as it is.
juce::String withAmount(const juce::String& fix, float amount);

// Judges a solved mix: the issues found, judged ones first, then by severity
// (strongest first), ties in check order. An analysis that is not valid
// gives no issues. The insight of the same mix says which elements were
// found (a lead, the kick against the bass): advice names only those, so an
// insight not measured yet names none of them. Pure: reads only its
// arguments and the constant tables.
std::vector<Issue> diagnose(const Analysis& analysis, const Insight& insight, const SolveSettings& settings,
                            const Plan& plan);

// What a held-back landing blames for the headroom, in the order its line
// names them: the indices of at most two judged issues of the kinds the mix
// can take out to leave the limiter less to do (stray peaks, too much sub or
// bass, kick and bass as one block, a resonance), two titles never the same.
std::vector<size_t> headroomCulprits(const std::vector<Issue>& issues);

// Brings the "Loudness held back" line of a diagnosis in line with a landing
// known after it was made (a gain job, a whole-track verification): the
// plan's heldBack, landedLufs and targetLufs are read, and the mix's analysis
// and insight (whether it has a kick) and the genre of the settings for what
// held it back. The line is written as the diagnosis would write it for that
// landing, in its place, or taken out.
void restateLoudnessHeldBack(std::vector<Issue>& issues, const Plan& landing, const Analysis& analysis,
                             const Insight& insight, const SolveSettings& settings);

// The same judgement against a given row of genre statistics instead of the
// settings' genre row (the genre's name still comes from the settings).
std::vector<Issue> diagnoseAgainst(const Analysis& analysis, const Insight& insight, const SolveSettings& settings,
                                   const Plan& plan, const StandardRow& row);

} // namespace lt
