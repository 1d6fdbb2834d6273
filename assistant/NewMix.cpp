// The follow-up of a newly measured mix: the problem report, the genre pick,
// the automatic Sculptor fix, fresh AMOUNTs, the guide's turn and a solve.

#include "assistant/NewMix.h"

#include "analysis/Genres.h"
#include "assistant/Assistant.h"
#include "text/Quantities.h"

#include <algorithm>

namespace lt
{
namespace
{
juce::String genreName(int genre)
{
    // An index out of range gives the nearest genre's name instead of reading past the table: -1
    // gives the first.
    return kGenreNames[std::clamp(genre, 0, kNumGenres - 1)];
}

} // namespace

juce::String genrePickedText(int closest, float match, int second, float secondMatch)
{
    juce::String text = "Picked from the mix: it measures closest to " + matchSource(closest).words() + " ("
                        + percentText(match);
    // A negative second means there is no runner-up, and the sentence then names the closest genre
    // alone.
    if (second >= 0)
        text << ", then " << genreName(second) << " " << percentText(secondMatch);
    return text + "). Not right? Choose the GENRE: everything re-solves from the same listen.";
}

juce::String genreUnclearText(int current)
{
    return "The mix does not sit clearly closer to one genre's figures: judged as " + genreName(current)
           + ". Choose the GENRE if that is wrong.";
}

GenrePick pickGenre(const ProblemReport& report, int current)
{
    GenrePick pick;
    pick.genre = current;
    // The limit itself counts as a pick: a match of 0.25 is taken, 0.24 keeps the current genre
    // and leaves changed false.
    if (report.closestGenre < 0 || report.closestMatch < 0.25f)
    {
        pick.how = genreUnclearText(current);
        return pick;
    }
    pick.genre = std::clamp(report.closestGenre, 0, kNumGenres - 1);
    // A pick that confirms the current genre is no change, but it still gets the sentence with its
    // match.
    pick.changed = pick.genre != current;
    pick.how = genrePickedText(report.closestGenre, report.closestMatch, report.secondGenre, report.secondMatch);
    return pick;
}

// Takes the first that passes, not the most severe, so the report's order decides. A problem of
// severity 1 with sure at 0.9 is passed over for a later one of severity 2 with sure at 0.6. The
// result indexes report.problems and holds only for that same report.
int autoFixIndex(const ProblemReport& report)
{
    for (size_t i = 0; i < report.problems.size(); ++i)
    {
        const auto& p = report.problems[i];
        if (p.canFix && p.kind != ProblemKind::genre && p.severity >= 2 && p.sure >= 0.6f)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace lt

// The order matters: the genre is settled before a fix is chosen, because the problems are judged
// against it, and the solve is requested last, once the fix and the amounts are in place.
void lt::Assistant::followNewMix()
{
    refreshProblems(true);
    lt::ProblemReport report;
    copyProblems(report);

    // A genre chosen by hand stays, and genreHow is left untouched.
    if (!genreHand.load(std::memory_order_acquire))
    {
        int current = 0;
        {
            const lt::ResultsLock::ScopedLockType sl(resultsLock);
            current = settings.genre;
        }
        const lt::GenrePick pick = lt::pickGenre(report, current);
        if (pick.changed)
            setGenreInternal(pick.genre, false, false);
        {
            const lt::ResultsLock::ScopedLockType sl(resultsLock);
            genreHow = pick.how;
        }
        if (pick.changed)
        {
            // The curve and the problems were worked out under the previous genre. The local
            // report is a copy, so it is fetched again too, or the fix below would be chosen from
            // outdated problems.
            refreshSculptorCurve(true);
            refreshProblems(true);
            copyProblems(report);
        }
    }

    if (autoFollow && !fitArmed)
    {
        ScFix f;
        {
            const lt::ResultsLock::ScopedLockType sl(resultsLock);
            f = scFix;
        }
        lt::AllP cur;
        readParams(cur);
        const bool scOn = cur.on[2];
        // The Sculptor is touched only when it is off or when its present setting came from an
        // automatic fix. One the user switched on stays as it is.
        if (!scOn || (f.valid && f.autoSet))
        {
            const int first = lt::autoFixIndex(report);
            if (first >= 0)
            {
                applyFixSetting(report.problems[static_cast<size_t>(first)], true);
            }
            else if (f.valid && f.autoSet && scOn)
            {
                // The last automatic fix has no counterpart in this mix, so the module is switched
                // off and its mark removed. The write precedes the lock because writeParamValue
                // must not be called with it held.
                writeParamValue("sc_on", 0.0f);
                const lt::ResultsLock::ScopedLockType sl(resultsLock);
                scFix = ScFix {};
                presetMarks[2] = PresetMark {};
            }
            else
            {
                // Reached only with the Sculptor off: there is nothing to switch off, just the
                // record of an earlier fix to forget.
                const lt::ResultsLock::ScopedLockType sl(resultsLock);
                scFix = ScFix {};
            }
        }
    }

    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        selfNotes.clear();
        selfCheckRounds = 0;
        selfChange = SelfChange {};
        guideEpoch = stateEpoch;
        // At 1 a correction is applied unscaled, so amounts set for the last mix do not carry
        // over. An armed fit keeps them.
        if (!fitArmed)
        {
            std::fill(std::begin(settings.amounts), std::end(settings.amounts), 1.0f);
            std::fill(std::begin(settings.ringAmounts), std::end(settings.ringAmounts), 1.0f);
        }
    }
    // Both are set before the solve is requested, so its result cannot meet the values of the
    // previous mix.
    guidePending = autoFollow && !fitArmed;
    lookAwaitsPlan = guidePending;
    requestSolve();
}
