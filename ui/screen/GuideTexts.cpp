/*
 * Turns guide records and pointer positions into what the guide page shows: sentences, hover help,
 * a slider amount and a filter band. The functions are independent of one another and keep no
 * state between calls, so they can be called in any order. The text functions build a new string
 * per call, and the numeric ones clamp or snap their results so that the drawing and the mouse can
 * share the same values.
 */
#include "ui/screen/GuideTexts.h"

#include "analysis/Genres.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

juce::String listSentence(const juce::StringArray& entries, const juce::String& separator)
{
    // Entries that are blank or hold only full stops are dropped, so no empty slot appears between
    // separators. With nothing left the result is empty rather than a lone full stop.
    juce::StringArray parts;
    for (const auto& e : entries)
    {
        const juce::String part = e.trim().trimCharactersAtEnd(". ");
        if (part.isNotEmpty())
            parts.add(part);
    }
    return parts.isEmpty() ? juce::String() : parts.joinIntoString(separator) + ".";
}

juce::String sureText(float sure, const lt::FigureSource& against)
{
    // The source is named only from 0.8 up; the two lower tiers ignore it. For example, 0.7 gives
    // "a fair judgement" whatever the figure came from.
    const juce::String verdict = sure >= 0.8f ? (against.released
                                                     ? "measured against " + juce::String(against.tracks)
                                                           + " released tracks"
                                                     : "a clear case against " + against.words())
                                 : sure >= 0.6f ? juce::String("a fair judgement")
                                                : juce::String("a rough judgement: trust your ears more");
    return lt::percentText(sure) + ": " + verdict;
}

juce::String wordsHelp(const juce::String& text)
{
    struct Term
    {
        const char* word;
        bool wholeWord; // matched only between non-letters
        const char* meaning;
    };
    static constexpr Term kTerms[] = {
        { "P10 to P90", false,
          "P10 to P90: the span the middle 80 % of released tracks of the genre sit in (one in ten lies below it, one "
          "in ten above)." },
        { "PSR", true,
          "PSR: how far the peaks stand above the short-term loudness, in dB. Low means squashed, high means punchy." },
        { "crest", true,
          "Crest: how far the peaks stand above the average level, in dB. Low means squashed, high means open." },
        { "HOLD QUALITY", false,
          "HOLD QUALITY: the LOUDNESS switch that stops the GAIN where the limiting would pass what the style allows, "
          "even short of the target." },
        { "From (on the loudest part)", false,
          "From (on the loudest part): which modules moved this figure, and by how much, measured on the loudest part "
          "of the track." },
    };
    const auto isLetter = [](juce::juce_wchar c) { return juce::CharacterFunctions::isLetter(c); };
    juce::StringArray out;
    for (const Term& t : kTerms)
    {
        const juce::String word(t.word);
        bool found = false;
        // A hit inside a longer word does not end the search. In "Crested, crest 9 dB" the hit at
        // 0 fails because a letter follows it, and the one at 9 counts. Digits, blanks and
        // punctuation serve as word edges, as do both ends of the text.
        for (int at = text.indexOfIgnoreCase(word); at >= 0 && !found; at = text.indexOfIgnoreCase(at + 1, word))
        {
            const int end = at + word.length();
            found = !t.wholeWord
                    || ((at == 0 || !isLetter(text[at - 1])) && (end >= text.length() || !isLetter(text[end])));
        }
        if (found)
            out.add(t.meaning);
    }
    return out.joinIntoString(" ");
}

juce::String stateHelp(int state)
{
    // A state without a case of its own falls to the neutral "A note.", so a new state needs its
    // text added here.
    switch (state)
    {
        case lt::GuideState::fixed:
            return "FIXED: the master brought it back into the genre's typical range. Already applied: it "
                   "is what you hear.";
        case lt::GuideState::partly:
            return "PARTLY: the master moved it the right way but not all the way (a master should not do the mix's "
                   "job in one move). The rest is for the mix.";
        case lt::GuideState::yourMix:
            return "YOUR MIX: the master cannot fix this (or should not). Change it in the mixdown and open the new "
                   "export.";
        case lt::GuideState::available:
            return "AVAILABLE: the master could ease this too. Not applied: click the button on its line; undo it "
                   "from the same place.";
        case lt::GuideState::fromMaster:
            return "FROM MASTER: the master itself made this worse. Its line says what to change.";
        case lt::GuideState::style:
            return "STYLE: not a problem, a choice for the genre and style (loudness, colour, glue).";
        case lt::GuideState::checking:
            return "CHECKING: applied; the master is being measured on the whole track to see whether it worked.";
        default: return "A note.";
    }
}

float sliderAmount(juce::Rectangle<float> slider, float x) noexcept
{
    // A slider 4 px wide or less has no travel; it gives 0 instead of dividing by zero.
    const float span = std::max(slider.getWidth() - 4.0f, 0.0f);
    float a = span > 0.0f ? (x - (slider.getX() + 2.0f)) / span * 1.5f : 0.0f;
    a = std::clamp(a, 0.0f, 1.5f);
    // Rounding alone would give 1 only from 0.975 to 1.025. This test comes first to widen that
    // catch: 1.03 becomes 1 here, where the rounding below would make it 1.05.
    if (std::abs(a - 1.0f) < 0.04f)
        return 1.0f;
    return std::round(a * 20.0f) / 20.0f;
}

int amountPercent(float amount) noexcept
{
    // 0.35f is stored slightly below 0.35, so plain truncation would show 34.
    return static_cast<int>(std::lround(100.0 * static_cast<double>(amount)));
}

HearBand hearBand(float hz, float hzHi) noexcept
{
    // In double: 1.05f x 100 is a hair under 105, which would make 100 to
    // 105 Hz a band.
    if (static_cast<double>(hzHi) > 1.05 * static_cast<double>(hz))
    {
        // 200 to 400 Hz gives a centre of about 283 Hz and Q 1.41. The limits act at the extremes:
        // 50 to 200 Hz works out at 0.67 and is raised to 0.7, while 100 to 110 Hz works out at
        // 10.5 and is lowered to 8.
        const float c = std::sqrt(hz * hzHi);
        return { c, std::clamp(c / (hzHi - hz), 0.7f, 8.0f) };
    }
    return { hz, 6.0f };
}

} // namespace lt::ui
