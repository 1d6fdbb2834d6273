/*
 * Turns one GuideStage snapshot, with the Guide built for the mix, into the texts, colours and
 * states the guide page shows. Nothing here keeps state between calls, so what is shown follows
 * from the arguments alone. guideSteps and guideStatus read the same snapshot and work the same
 * way: conditions are tested from the most urgent down and the first match decides, so the order
 * of the branches carries meaning. The sentence builders above them supply the longer status
 * texts, and the small formatters at the end serve single lines, chips and columns.
 */
#include "ui/screen/GuideSteps.h"

#include "ui/Look.h"

#include "analysis/Standards.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
// Bounds a genre index before it reaches a table of kNumGenres entries: -1 gives the first row and
// a too large index the last, so a bad value shows a wrong genre rather than reading outside the
// array.
int clampGenre(int g) noexcept
{
    return std::clamp(g, 0, lt::kNumGenres - 1);
}

juce::String genreName(const GuideStage& s)
{
    return lt::kGenreNames[clampGenre(s.genre)];
}

juce::String percent(float progress)
{
    // Widened to double and rounded to nearest, not cut off: 0.256 gives "26 %".
    return juce::String(static_cast<int>(std::lround(100.0 * static_cast<double>(progress)))) + " %";
}

// "A", "A" and "B", "A", "B" and "C": each in double quotes.
juce::String quotedList(const juce::StringArray& items)
{
    juce::StringArray q;
    for (const auto& i : items)
        q.add("\"" + i + "\"");
    // An empty list gives an empty string and a single item stands alone; the line below needs a
    // last item to put after "and".
    if (q.size() <= 1)
        return q.joinIntoString({});
    // The third argument is a number of items, not an end index: of three, the first two are
    // joined by commas and the last follows "and".
    return q.joinIntoString(", ", 0, q.size() - 1) + " and " + q[q.size() - 1];
}
} // namespace

// Walks the chain by position and names the modules that are on. Three outcomes: the limiter alone
// at no gain, nothing on, or a list of what is on. Each ends with the same invitation to open a
// mix.
juce::String beforeAnyMixSentence(const GuideStage& s)
{
    const juce::String openIt = "Open your mix (or drop it here) and Lumentrace does the rest, explaining every step.";
    // The chain in force, in the order it plays.
    juce::StringArray on;
    bool limiter = false;
    for (int k = 0; k < lt::kNumModules; ++k)
    {
        const int m = chainModuleAt(s.order, k);
        // A position is four bits wide and can hold 0 to 15, so a value that is no module is
        // dropped here, before it indexes s.on or kModName.
        if (m < 0 || m >= lt::kNumModules || !s.on[m])
            continue;
        // Module 7 is the limiter. It is noted here because the list holds finished texts, from
        // which the test below could not tell it simply.
        limiter = limiter || m == 7;
        on.add(m == 7 ? "LIMITER (GAIN " + lt::signedDbText(s.limiterGain) + ")" : juce::String(lt::kModName[m]));
    }
    // A tolerance, since a gain in float may sit just off zero: 0.04 dB either way still counts as
    // zero, 0.1 dB does not and gets the limiter listed with its gain.
    const bool gainAtZero = std::abs(s.limiterGain) < 0.05f;
    if (on.size() == 1 && limiter && gainAtZero)
        return "Nothing has been changed yet: only the limiter is on, holding the peaks under the ceiling. " + openIt;
    // Set by hand, by a preset, or by a host that restored its own values.
    if (on.isEmpty())
        return "Lumentrace has changed nothing yet. Every module is off (set by you or your DAW): the track plays "
               "through unchanged. "
               + openIt;
    const juce::String list = on.size() == 1 ? on[0]
                                             : on.joinIntoString(", ", 0, on.size() - 1) + " and " + on[on.size() - 1];
    return "Lumentrace has changed nothing yet. On now, as set by you or your DAW: " + list + ". " + openIt;
}

// Puts together what was done, how far the work is and why. workStage 4 means the changed master
// already exists and is being checked; any other stage reads as still building it.
juce::String selfChangeSentence(const GuideStage& s)
{
    if (s.selfHalved.isEmpty())
        return {};
    // Singular or plural follows the corrections changed, not the problems in selfWorse, as "it"
    // and "they" stand for the corrections.
    const bool one = s.selfHalved.size() == 1;
    const juce::String what = juce::String(s.selfTookOut ? "Lumentrace took out its " : "Lumentrace halved its ")
                              + quotedList(s.selfHalved) + (one ? " correction itself: " : " corrections itself: ");
    // The reason names the amount that failed: corrections taken out had still done harm at half,
    // while halved ones did it at 100 %.
    const juce::String why = s.selfTookOut
                                 ? "(at half " + juce::String(one ? "it" : "they") + " still made "
                                       + quotedList(s.selfWorse) + " worse on the master)"
                                 : "(at 100 % " + juce::String(one ? "it" : "they") + " made " + quotedList(s.selfWorse)
                                       + " worse on the master)";
    if (s.workStage == 4)
        return what + "checking again on the whole track " + why + ". The lines below update when it is done.";
    // selfTookOut is tested first because selfAtHalfAmount defaults to true and would otherwise
    // claim 50 % for corrections that are gone.
    const juce::String with = s.selfTookOut        ? juce::String("without ") + (one ? "it " : "them ")
                              : s.selfAtHalfAmount ? "with " + juce::String(one ? "it" : "them") + " at 50 % "
                                                   : juce::String(one ? "with it at half its size " : "with them at half their size ");
    return what + "building the master again " + with + why + ", then checking it on the whole track.";
}

const lt::StandardRow& genreStats(int genre, const lt::StandardRow* stats) noexcept
{
    // Returns a reference into the table chosen, so a caller's own table must outlive its use and
    // hold kNumGenres rows, as the index is clamped to that size.
    return (stats != nullptr ? stats : lt::kStandards)[clampGenre(genre)];
}

// Counts items that stand for a change to the sound: the state must be one of the four below, and
// the item must either point at a finding or be marked fixAuto. An item with neither is left out,
// whatever its state.
int guideChangeCount(const lt::Guide& guide)
{
    int n = 0;
    for (const auto& item : guide.items)
    {
        const bool counted = item.state == lt::GuideState::fixed || item.state == lt::GuideState::partly
                             || item.state == lt::GuideState::style || item.state == lt::GuideState::checking;
        if (counted && (item.findingIndex >= 0 || item.fixAuto))
            ++n;
    }
    return n;
}

// Fills the five steps independently, each by its own run of conditions where the first match
// wins. Steps can therefore be active or done side by side, and an earlier branch must stay the
// more specific one.
std::array<GuideStep, 5> guideSteps(const GuideStage& s, const lt::Guide& guide, const lt::StandardRow* stats)
{
    std::array<GuideStep, 5> steps;
    for (int j = 0; j < 5; ++j)
        steps[static_cast<size_t>(j)].title = kStepTitles[j];
    // The check shown is of a chain before a change: one changed since, or
    // one a new master on its way replaces.
    const bool pending = s.verifyPending || (s.rebuilding && s.verified);
    // Listening to a reference track is left out, so it does not make the user's own mix look as
    // if it were being captured.
    const bool listening = s.jobState == 1 && !s.listenRef;
    // Both ways need a valid analysis, as there is nothing to solve from without one. With
    // jobState 2 the stage must also be 0, so that reading, measuring or checking during that job
    // is not shown as choosing modules.
    const bool solving = (s.workStage == 3 || s.jobState == 3) ? s.analysisValid
                                                               : (s.jobState == 2 && s.workStage == 0 && s.analysisValid);
    // Writes a step's state, sub-text and progress together; a call that gives no progress leaves
    // -1, which means no bar.
    auto set = [&](int j, int state, const juce::String& sub, float progress = -1.0f) {
        auto& st = steps[static_cast<size_t>(j)];
        st.state = state;
        st.sub = sub;
        st.progress = progress;
    };

    // The count of samples over the rate gives seconds: 480000 at 48000 is 10 s. The rate is held
    // to at least 1 so that a zero does not divide.
    if (listening && s.captureStarted)
        set(0, 1, "hearing " + lt::timeText(static_cast<float>(s.captureCount / std::max(s.sampleRate, 1.0))));
    else if (listening)
        set(0, 1, "play it from the start");
    else if (s.workStage == 1)
        set(0, 1, "reading " + percent(s.progress), s.progress);
    else if (s.mixArriving)
        set(0, 2, s.arrivingName); // read (or heard), and being measured
    else if (s.analysisValid)
        set(0, 2, s.mixFileName.isNotEmpty() ? s.mixFileName
                  : s.heardWhole             ? "played: " + lt::timeText(s.heardSec)
                                             : juce::String(static_cast<int>(std::lround(s.heardSec))) + " s heard");
    else
        set(0, 0, "open it or drop it here");

    // The mix is measured against the genre's whole row, tone included: a
    // track count only when both its loudness and its tonal balance were
    // measured on released tracks.
    const lt::StandardRow& row = genreStats(s.genre, stats);
    if (s.workStage == 2)
        set(1, 1, "measuring " + percent(s.progress), s.progress);
    else if (s.analysisValid && row.isMeasured())
        set(1, 2, "vs " + juce::String(row.tracks) + " released " + genreName(s));
    else if (s.analysisValid)
        set(1, 2, "vs " + genreName(s) + " (estimate)");
    else
        set(1, 0, "tone, level, stereo, problems");

    if (solving)
        set(2, 1, "choosing the modules");
    else if (s.analysisValid)
    {
        // The two numbers are counted separately and need not agree: changes come from the guide's
        // items, modules from the switches now on, including any set by hand.
        const int n = guideChangeCount(guide);
        const int on = static_cast<int>(std::count(std::begin(s.on), std::end(s.on), true));
        set(2, 2, juce::String(n) + (n == 1 ? " change, " : " changes, ") + juce::String(on)
                      + (on == 1 ? " module on" : " modules on"));
    }
    else
        set(2, 0, "builds a chain for the track");

    // Progress times length gives the position: 0.25 of 200 s shows 50 s. After this branch, a
    // held capture without a current check waits; a current check shows its figures; and a valid
    // analysis with no audio to check asks for the mix again.
    if (s.workStage == 4)
        set(3, 1, "playing it through " + lt::timeText(s.progress * s.heardSec) + " / " + lt::timeText(s.heardSec),
            s.progress);
    else if (s.haveCapture && s.analysisValid && (pending || !s.verified))
        set(3, 1, !pending                  ? "waiting for the master"
                  : !s.selfHalved.isEmpty() ? "again after the halving"
                                            : "again after your change");
    else if (s.verified && !pending && s.verifiedHeld)
        // Checked, and held short of its target: in the hold's colour.
        set(3, 4, lt::lufsText(s.verifiedLufs) + ", held " + juce::String(s.heldLu, 1) + " LU under");
    else if (s.verified && !pending)
        set(3, 2, lt::lufsText(s.verifiedLufs) + ", " + lt::dbtpText(s.verifiedPeak));
    else if (s.analysisValid)
        // Reopened without the audio: a mix file is read again, a mix LISTEN
        // heard has to be played again (its audio is not saved).
        set(3, 3, s.mixFileName.isEmpty() ? "play it again with LISTEN" : "open the mix again to check");
    else
        set(3, 0, "the whole track, through it");

    // What is left to the user, from the mix and from the master together: one and two give "3 for
    // you, then A/B" and the attention state. It is shown only beside a current check, since the
    // counts describe that master.
    const int c = guide.counts[lt::GuideCount::yourMix] + guide.counts[lt::GuideCount::fromMaster];
    if (s.verified && !pending)
        set(4, c > 0 ? 3 : 2, c >= 1 ? juce::String(c) + " for you, then A/B" : juce::String("compare with A/B"));
    else
        set(4, 0, "listen, compare, adjust");
    return steps;
}

// One sentence for the whole page, picked by the first condition that holds. Later tests rely on
// earlier returns, so moving one changes what the others may assume: from the analysisValid test
// down, for instance, the measurements are known to exist.
GuideStatus guideStatus(const GuideStage& s, const lt::Guide& guide)
{
    const juce::String genre = genreName(s);
    // The same test as in guideSteps; the two must stay alike, or the sentence and the CHECK step
    // would disagree on whether the check is current.
    const bool pending = s.verifyPending || (s.rebuilding && s.verified);
    if (s.jobState == 1 && !s.listenRef && s.captureStarted)
        return { ink::lcdAmber, "Listening to your DAW's playback. It stops by itself at the end of the song (or press "
                                "LISTEN). Nothing is changed until it has heard the track." };
    if (s.jobState == 1 && !s.listenRef)
        return { ink::lcdAmber, "LISTEN is waiting: play the track from the start in your DAW. Nothing is changed "
                                "until it has heard it." };
    // Depends on jobState alone, so this note also stands while workStage is busy; the two notes
    // after it give way to running work.
    if (s.jobState == 0 && s.listenEnd.isNotEmpty())
        return { ink::lcdAmber, s.listenEnd };
    if (s.jobState == 0 && s.workStage == 0 && s.refusal.isNotEmpty())
        return { ink::cut, s.refusal };
    if (s.jobState == 0 && s.workStage == 0 && s.damagedState.isNotEmpty())
        return { ink::cut, s.damagedState };
    if (s.workStage == 2)
    {
        // Under a second in tenths, so that a capture cut at once does not read as none;
        // under a twentieth it would still read 0.0 s.
        const float part = s.measuringPartSec;
        // Four cases by length: 0 is the whole track, 0.03 names no figure, 0.4 gives "0.4 s" and
        // 12.6 gives "13 s". The bound of 0.95 hands over to whole seconds where tenths would
        // round to 1.0.
        const juce::String what = part <= 0.0f ? juce::String("the whole track")
                                  : part < 0.05f ? juce::String("what LISTEN heard")
                                  : part < 0.95f
                                      ? "the " + juce::String(part, 1) + " s heard"
                                      : "the " + juce::String(static_cast<int>(std::lround(part))) + " s heard";
        // What the mix is compared with, by where the genre's figures come
        // from: released tracks, or an estimate.
        return { ink::lcdAmber, "Measuring " + what
                                    + ": loudness, the balance in 31 bands, stereo, rings and the kick, then every "
                                      "second split into held and hit sound, to compare with "
                                    + lt::matchSource(clampGenre(s.genre)).words() + "." };
    }
    if (s.workStage == 1)
        return { ink::lcdAmber, "Reading " + (s.readingFileName.isNotEmpty() ? s.readingFileName : s.mixFileName)
                                    + " into memory. Nothing is changed yet." };
    if (!s.analysisValid)
        return { ink::lcdDim, beforeAnyMixSentence(s) };
    // The self-check's own change on its way: it says so, not the user.
    if (!s.selfHalved.isEmpty() && s.haveCapture)
        return { ink::lcdAmber, selfChangeSentence(s) };
    if (s.workStage == 3 || s.jobState == 2 || s.jobState == 3)
    {
        juce::String note = s.genreNote;
        // The 12 added below is the length of this search text, so the note is kept up to and
        // including the question mark. Changing the text means changing the number.
        const int cut = note.indexOf(". Not right?");
        if (cut >= 0)
            note = note.substring(0, cut + 12);
        return { ink::lcdAmber, "Building the master for " + genre
                                    + ": each module is tried on the loudest part of the track and kept only where "
                                      "its own measurement gets better. "
                                    + note };
    }
    // A master built from part of the track says how much of it was heard and
    // why LISTEN stopped there.
    const bool partial = s.heardStop.isNotEmpty() && !s.heardWhole && s.mixFileName.isEmpty();
    const juce::String heard = juce::String(static_cast<int>(std::lround(s.heardSec))) + " s";
    // A first check only. A repeated one, with an earlier result still shown, falls through to the
    // sentence about a change.
    if (s.workStage == 4 && !s.verified)
        return { ink::lcdAmber, "The master is built and playing now. Checking it on "
                                    + (partial ? "the " + heard + " heard" : "the whole " + lt::timeText(s.heardSec) + " track")
                                    + ": it is rendered through the finished chain and measured exactly like "
                                      "the mix, problems included." };
    // A mix heard through LISTEN, reopened with the project: what it heard is
    // not saved with it, so a new check needs the track played again.
    const bool reopenedHeard = !s.haveCapture && s.mixFileName.isEmpty() && s.workStage != 4;
    if (reopenedHeard && s.verified && pending)
        return { ink::lcdAmber, "You changed something: the master no longer matches the check saved with this "
                                "session. What LISTEN heard is not saved with the session: play the track again with "
                                "LISTEN to check it again." };
    if (reopenedHeard && !s.verified)
        return { ink::lcdDim, "Built from the saved measurements (what LISTEN heard is not saved with the session). "
                              "Play the track again with LISTEN to check the master on it. "
                                  + guide.headline };
    if (pending || s.workStage == 4)
        return { ink::lcdAmber, "You changed something: the master no longer matches the last check. Checking it "
                                "again on the whole track; the lines below update when it is done." };
    // Reached with no capture only for a mix that has a file name, since stage 4 has returned by
    // now; that is why it can ask for the file.
    if (!s.haveCapture && !reopenedHeard)
        return { ink::lcdDim, "Built from the saved measurements (the mix file is not in memory). Open the mix again "
                              "to check the master on the whole track. "
                                  + guide.headline };
    // The worst outcome sets the colour: problems from the master outrank those of the mix, and
    // good needs both counts at zero or below.
    const juce::Colour c = guide.counts[lt::GuideCount::fromMaster] > 0 ? ink::cut
                           : guide.counts[lt::GuideCount::yourMix] > 0  ? ink::lcdAmber
                                                                        : ink::good;
    if (partial)
        return { c, s.heardStop + " The master is built from those " + heard + " only. " + guide.headline
                        + " Play the whole track with LISTEN for a master of all of it." };
    return { c, guide.headline
                    + " Everything marked FIXED or STYLE is applied and is what you hear now. Compare with A/B, then "
                      "change anything: click a line for its controls."
                    + (reopenedHeard ? " This is the check saved with the session: to check a change, play the track "
                                       "again with LISTEN."
                                     : "") };
}

juce::String guideHeader(const GuideStage& s)
{
    juce::String h = juce::String(lt::kGenreNames[clampGenre(s.genre)]).toUpperCase() + " / "
                     + juce::String(lt::kStyleNames[std::clamp(s.style, 0, lt::kNumStyles - 1)]).toUpperCase() + " / "
                     + lt::lufsText(s.tgtLufs);
    // Added when the genre was not set by hand. The bytes are UTF-8 for a middle dot, wrapped
    // because a juce::String made from a plain char pointer expects ASCII.
    if (!s.genreHand)
        h << juce::String(juce::CharPointer_UTF8("  \xc2\xb7  GENRE FROM THE MIX"));
    return h;
}

float glanceY(const float pc[5], float level) noexcept
{
    // With P10 at -12 and P90 at -6, half the spread plus 3 is 6 dB. A narrower genre also gets 6,
    // so small differences are not blown up.
    const float scale = std::max((pc[4] - pc[0]) / 2.0f + 3.0f, 6.0f);
    // NaN is caught first because clamp would let it through; an unknown level then sits on the
    // median line.
    const float t = std::isnan(level) ? 0.0f : std::clamp((level - pc[2]) / scale, -1.0f, 1.0f);
    // Subtracted because y grows downwards: with the 6 dB above, a level 3 dB over the median
    // gives t = 0.5 and y = 162.
    return 176.0f - 28.0f * t;
}

// The index is checked against the list before use, as an item may have no finding; such an item
// shows its plain state name.
juce::String stateChipText(const lt::GuideItem& item, const std::vector<lt::Finding>& findings)
{
    const int i = item.findingIndex;
    if (item.state == lt::GuideState::partly && i >= 0 && i < static_cast<int>(findings.size())
        && findings[static_cast<size_t>(i)].kind == lt::Kind::loudness)
        return "HELD";
    return lt::kGuideStateNames[std::clamp(item.state, 0, lt::GuideState::count - 1)];
}

// Shortens the name from both ends, then adds the values. "EQ On" of module "EQ", from On to Off,
// loses "EQ", then "On", and leaves just the two values with an arrow.
juce::String handChangeEntry(const juce::String& name, const juce::String& planned, const juce::String& now,
                             const juce::String& moduleName)
{
    juce::String shown = name;
    const int space = name.indexOfChar(' ');
    if (space >= 0 && space + 1 < name.length() && name.startsWithIgnoreCase(moduleName))
        shown = name.substring(space + 1);
    // A switch's name ends in the word its value prints ("EQ On": On -> Off):
    // the values alone say it.
    const juce::String last = shown.fromLastOccurrenceOf(" ", false, false);
    // When no space is left, fromLastOccurrenceOf returns the whole text, so a name that is just
    // "On" is matched too and dropped entirely.
    if (last.equalsIgnoreCase(planned) || last.equalsIgnoreCase(now))
        shown = shown.dropLastCharacters(last.length()).trimEnd();
    // The separating space goes in only when some name is left, so an entry of values alone does
    // not start with a blank.
    return (shown.isNotEmpty() ? shown + " " : juce::String()) + planned
           + juce::String(juce::CharPointer_UTF8(" \xe2\x86\x92 ")) + now;
}

// Returns either nothing or exactly a title and a sub-text, in that order. Any mode other than 0
// and 1 gives the reference texts.
juce::StringArray guideDropTexts(int dropMode)
{
    if (dropMode == 0)
        return {};
    if (dropMode == 1)
        return { "DROP YOUR MIX", "the premaster: the mixdown with the master-bus effects off. Lumentrace measures "
                                  "it, masters it and checks it." };
    return { "DROP A REFERENCE TRACK", "a released track to compare with: only measured, never processed" };
}

juce::String glanceFigures(const lt::VerifyResult& verify, const juce::String& before)
{
    const juce::String levels = lt::lufsText(verify.analysis.integrated) + "  " + lt::dbtpText(verify.analysis.truePeak);
    // Marked, the line has no room for the limiting: the readout holds it.
    return before.isNotEmpty() ? before + ": " + levels : levels + "  " + lt::averageLimitingText(verify.limitAvg);
}

juce::String moduleLineText(const juce::String& line)
{
    // Cuts at the first ": " only, so "EQ: low: -2 dB" keeps "low: -2 dB".
    const int at = line.indexOf(": ");
    // A line ending right after the separator is returned whole, so the page does not get an empty
    // text.
    if (at < 0 || at + 2 >= line.length())
        return line;
    return line.substring(at + 2);
}

} // namespace lt::ui
