#pragma once
// Moving a file to the user's Trash, where it can be put back from.

#include <juce_core/juce_core.h>

namespace lt::platform
{

// The user's Trash folder (on Linux <data home>/Trash, the freedesktop.org
// home trash; on macOS the framework's Trash).
juce::File trashFolder();

// Moves a plain file into the Trash. On Linux this follows the freedesktop.org
// Trash layout: the file goes into Trash/files under a free name, and
// Trash/info/<name>.trashinfo records where it came from and when; missing
// Trash folders are created (owner only). False when the file is missing or
// the Trash cannot take it; the file is then left where it was.
bool moveToTrash(const juce::File& file);

// The text a .trashinfo holds for a file deleted at the given local time.
juce::String trashInfoText(const juce::File& original, const juce::Time& deletedAt);

} // namespace lt::platform
