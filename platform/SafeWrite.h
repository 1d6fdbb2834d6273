#pragma once
// The one way this product writes a file it keeps: the new bytes go to a
// temporary file beside the target, are flushed to the disk and checked for
// their full length, and only then take the target's name in one rename. Any
// failure (a full disk, a read-only folder, a short write) removes the
// temporary file and leaves the old file exactly as it was.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace lt::platform
{

struct WriteOutcome
{
    bool ok = false;
    juce::String reason; // why nothing was replaced (empty when ok)
};

WriteOutcome writeFileSafely(const juce::File& target, const void* data, std::size_t size);
// UTF-8, no byte-order mark.
WriteOutcome writeFileSafely(const juce::File& target, const juce::String& text);
// The framework's XML text form (declaration, indented).
WriteOutcome writeXmlSafely(const juce::File& target, const juce::XmlElement& xml);

// Makes the folder (and its parents) when it is missing: empty when it is
// there, else why it is not ("/x/y is a file, not a folder.").
juce::String makeFolder(const juce::File& folder);

// For tests on machines where no small file system can be mounted: while one
// of these lives, every safe write in this process behaves as if the disk
// failed with errorNumber (ENOSPC, EROFS, EIO...) once afterBytes bytes of
// the temporary file are written. A fault of EROFS, EACCES or EPERM at 0
// bytes stops the temporary file from being made, as a read-only folder does.
class ScopedWriteFault
{
public:
    ScopedWriteFault(std::int64_t afterBytes, int errorNumber);
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

// The text cut to at most maxBytes of UTF-8, on a character's boundary.
juce::String cutToUtf8Bytes(const juce::String& text, int maxBytes);

} // namespace lt::platform
