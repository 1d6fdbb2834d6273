#pragma once
// The figures a restored record may hold. A host state or a preset file can
// come from a damaged or hostile project, and a record read back is shown on
// the face and used by the solver as it stands: every one is checked before
// it is taken, as a landing is (state/StoredLanding.h), and one whose numbers
// no measurement gives (not finite, outside what the program can measure,
// or at odds with each other) is left out with a note.

#include "analysis/Insight.h"
#include "explain/Diagnose.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace lt
{

// Gain reduction no limiter gives: GAIN's 24 dB on a mix itself far over
// full scale stays under it.
inline constexpr float kMostLimitingDb = 60.0f;

// A per-second measurement: counts, times, levels, shares and bands within
// what the measurement gives, one second per whole second of its duration.
bool soundInsight(const Insight& insight);

// A whole-track check of a master, figures beyond its analysis and
// measurement (which their own readers check): the GAIN within its knob, a
// stop only when held back and then one a search reports, the trim within
// its range, limiting within what a limiter gives, the average and the loud
// moments' limiting under the most, and the curve's peak that most, at the
// time it names.
bool soundVerified(const VerifyResult& check);

// A learned reference track: its levels, ratios, correlation, kick and
// spectrum within what an analysis gives.
bool soundReference(const Reference& reference);

// A finding of a plan: frequencies within the audible band's reach (an
// upper edge above the lower one), levels and differences within what an
// analysis gives, the value set within the reach of some parameter, its
// typical range in order.
bool soundFinding(const Finding& finding);

// An issue of the diagnosis: frequencies as a finding's, a time in the track
// (or none).
bool soundIssue(const Issue& issue);

// The fit basis's or a snapshot's playing figures (amMb, amClip): gain
// changes a module gives, within the most a limiter takes either way.
bool soundPlayingFigure(float db);
// Those of a "SNAP" or "BASIS" tree (a missing one reads as 0).
bool playingFiguresSound(const juce::ValueTree& tree);

// A stored "FINDING" (every number finite, the module in today's numbering
// for a writer of `version`) and a stored "ISSUE", read leniently; whether
// their figures are sound is for the checks above.
Finding readFinding(const juce::ValueTree& tree, int version);
Issue readIssue(const juce::ValueTree& tree);

// A loudness: -100 for none, or a level an analysis gives.
bool soundLoudness(float lufs);
// A time or length in a track, seconds.
bool soundSeconds(float seconds);

// What a restore left out for figures no measurement gives.
struct RefusedFigures
{
    bool landing = false;      // the loudness landing in force
    bool planLoudness = false; // the loudness the plan was solved from
    bool check = false;        // the check of a heard master
    bool measurement = false;  // the per-second measurement of a heard mix
    int references = 0;
    int findings = 0;
    int issues = 0;
    int snapshots = 0;         // snapshots whose playing figures were left out
    bool basis = false;        // the fit basis's playing figures were left out
    bool playing = false;      // the playing figures of the tree itself (a snapshot applied)

    bool any() const;
    RefusedFigures& operator+=(const RefusedFigures& other);
};

// The note for what was left out; whose: "the saved state of this session",
// "snapshot A", "preset 'Night'". A landing alone: "Part of <whose> was not
// restored: it holds a loudness landing with figures no master has, which
// Lumentrace never writes. The rest was restored."
juce::String refusedFiguresNote(const juce::String& whose, const RefusedFigures& refused);

} // namespace lt
