// The assistant's choices: the genre (and the loudness target that follows
// it), HOLD QUALITY, the recipes, the looks, and fitting the measured mix to
// the current settings. All on the message thread.

#include "assistant/Looks.h"
#include "assistant/Targets.h"
#include "assistant/Assistant.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kChosenByYou = "Chosen by you.";
constexpr const char* kPickedLater =
    "Picked from the mix once it is heard (the genre it sits closest to), unless you choose one first.";
constexpr const char* kRecipesLater = "Recipes take effect when LISTEN builds the master.";

constexpr unsigned kKeepDynamics = 1u << 5, kLoudAndDense = 1u << 6;
} // namespace

void lt::Assistant::setGenreInternal(int genre, bool byHand, bool solve)
{
    // The knob follows the genre only while it sits on the old genre's level
    // with the genre target chosen; a custom level stays where the user put it.
    float knob = -100.0f;
    if (auto* raw = paramHost.rawValue("tgt_lufs"))
        knob = raw->load();
    const int g = std::clamp(genre, 0, lt::kNumGenres - 1);
    bool follows = false;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        follows = target == lt::kTargetGenre && std::abs(knob - lt::genreLevel(settings.genre)) < 0.05f;
        settings.genre = g;
        // A hand choice means the next solve is no longer fitted; the genre
        // picked from a newly heard mix keeps a fit the user asked for.
        if (byHand)
        {
            genreHow = kChosenByYou;
            fitArmed = false;
        }
        if (follows)
        {
            target = lt::kTargetGenre;
            // Taken as seen, so the timer does not read the move as a hand change.
            tgtLufsSeen = lt::genreLevel(g);
            tgtLufsChangedAt = 0;
        }
    }
    if (byHand)
        genreHand.store(true);
    if (follows)
        writeParamValue("tgt_lufs", lt::genreLevel(g));
    if (solve)
        requestSolve();
}

juce::String lt::Assistant::genreNote() const
{
    // While another mix is on its way the pick of the one before does not
    // speak for it.
    const bool arriving = !genreHand.load() && newMixOnItsWay();
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (genreHow.isNotEmpty() && !arriving)
        return genreHow;
    return genreHand.load() ? kChosenByYou : kPickedLater;
}

void lt::Assistant::setHoldQuality(bool on)
{
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        settings.holdQuality = on;
        fitArmed = false;
    }
    requestSolve();
}

void lt::Assistant::setRecipe(int recipe, bool on)
{
    if (recipe < 0 || recipe >= lt::kNumRecipes)
        return;
    const unsigned bit = 1u << recipe;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (on && bit == kKeepDynamics)
            settings.recipes &= ~kLoudAndDense;
        if (on && bit == kLoudAndDense)
            settings.recipes &= ~kKeepDynamics;
        if (on)
            settings.recipes |= bit;
        else
            settings.recipes &= ~bit;
        fitArmed = false;
    }
    if (analysisValid.load())
    {
        requestSolve();
        return;
    }
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        notes.erase(std::remove_if(notes.begin(), notes.end(),
                                   [](const lt::Note& n) { return n.mod == -1 && n.text.startsWith("Recipes"); }),
                    notes.end());
        if (settings.recipes != 0)
            notes.push_back({ -1, kRecipesLater, false });
    }
    changeGen.fetch_add(1);
}

void lt::Assistant::applyLook(int look)
{
    if (look < 0 || look >= lt::kNumLooks)
        return;
    const lt::Look& row = lt::kLooks[look];
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        settings.style = row.style;
        settings.recipes = static_cast<unsigned>(row.recipes);
        fitArmed = false;
    }
    if (analysisValid.load())
    {
        requestSolve();
        return;
    }
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        juce::String text;
        text << "Look \"" << row.name << "\" is set: it takes effect when the mix is heard.";
        notes.insert(notes.begin(), lt::Note { -1, text, false });
    }
    changeGen.fetch_add(1);
}

void lt::Assistant::fitToLastListen()
{
    if (!analysisValid.load())
        return;
    armFit();
    requestSolve();
}
