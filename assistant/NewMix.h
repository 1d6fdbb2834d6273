#pragma once
// Texts of the genre pick after a new mix was measured.

#include "explain/Problems.h"

#include <juce_core/juce_core.h>

namespace lt
{

// How the genre was picked: the closest genre with its match (0..1)
// and, when second >= 0, the runner-up with its match.
juce::String genrePickedText(int closest, float match, int second, float secondMatch);

// The mix sits close to no genre: it is judged as the current one.
juce::String genreUnclearText(int current);

// The genre a new mix is judged as, and the sentence saying how.
struct GenrePick
{
    int genre = 0;       // the current genre when nothing is picked
    bool changed = false; // a genre other than the current one was picked
    juce::String how;
};

// The pick for a report when the user has not chosen a genre: the closest
// measured genre from a match of 0.25 on, otherwise the current one.
GenrePick pickGenre(const ProblemReport& report, int current);

// The first problem, in score order, that the assistant fixes with the
// Sculptor by itself: a module fix, fix-in-the-mix severity, sure from 0.6,
// never the genre problem. -1 when none qualifies.
int autoFixIndex(const ProblemReport& report);

} // namespace lt
