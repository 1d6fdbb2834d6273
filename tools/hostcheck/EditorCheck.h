#pragma once

#include <juce_core/juce_core.h>

// Call before the framework opens the display.
void prepareEditorDisplay();
// Opens the bundle's editor, checks its size, saves the screen to picture and
// closes it; 0 when everything held.
int checkEditor(const juce::String& bundle, const juce::File& picture);
