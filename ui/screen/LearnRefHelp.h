#pragma once
// The help page on playing a streaming reference into the DAW for REFERENCE:
// its title, right-hand text and eight paragraphs, kept in one table so the
// wording can change without touching the drawing.

#include <juce_core/juce_core.h>

namespace lt::ui
{

struct LearnRefHelp
{
    static constexpr int kParagraphs = 8;
    const char* title;
    const char* right;
    const char* paragraphs[kParagraphs];
};

const LearnRefHelp& learnRefHelp();

// Paragraphs that say what is kept and what happens meanwhile ("What ...",
// "While ...") are drawn dimmer than the steps.
bool isDimParagraph(const juce::String& paragraph);

} // namespace lt::ui
