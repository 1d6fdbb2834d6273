#pragma once
// Where this system keeps its files on each platform.

#include <juce_core/juce_core.h>

namespace lt::platform
{

// The user's home folder: $HOME when it holds an absolute path, else the
// framework's idea of it.
juce::File homeFolder();

// The per-user data folder: on Linux ${XDG_DATA_HOME:-~/.local/share} (the
// variable counts only when it holds an absolute path); on macOS
// ~/Library/Application Support.
juce::File dataHome();

// The per-user settings folder: on Linux ${XDG_CONFIG_HOME:-~/.config} (the
// variable counts only when it holds an absolute path); on macOS
// ~/Library/Application Support.
juce::File configHome();

// This product's own data folder: <data home>/Vantomere/Lumentrace.
juce::File appDataFolder();

// The root of the user module presets: <app data>/Module Presets.
juce::File modulePresetRoot();

// The whole-master preset folder: on Linux <data home>/Vantomere/Lumentrace/Presets;
// on macOS ~/Library/Audio/Presets/Vantomere/Lumentrace.
juce::File masterPresetFolder();

// This product's settings folder (it holds the recent-mixes list): on Linux
// <settings home>/Vantomere/Lumentrace; on macOS
// ~/Library/Application Support/Vantomere/Lumentrace.
juce::File settingsFolder();

// The file of that exact name directly in folder, or no file (an empty
// path) for a name that is empty, "." or "..", or holds a separator. The
// name is never read as a path: the framework's child lookup takes "~x" for
// a user's home folder and leaves a relative path.
juce::File fileIn(const juce::File& folder, const juce::String& name);

} // namespace lt::platform
