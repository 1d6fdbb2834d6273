// Whole-master presets, the settings folder and the recent-mixes list.

#include "assistant/Assistant.h"
#include "analysis/Decode.h"
#include "platform/Folders.h"
#include "platform/SafeWrite.h"
#include "state/Bounds.h"
#include "state/Folders.h"

namespace
{
constexpr const char* kPresetRoot = "LUMENTRACE_PRESET";
constexpr const char* kPresetExtension = ".lumentrace";
constexpr const char* kRecentFile = "recent-mixes.txt";
constexpr int kMaxRecent = 12;
constexpr const char* kDotsOnly = "A name of dots alone would be saved as a hidden file: give it a letter or a digit.";
constexpr const char* kLeadingDot
    = "A name that begins with a dot would be saved as a hidden file: begin it with a letter or a digit.";

// The lines of the recent-mixes file, as stored (a missing file has none).
juce::StringArray recentLines()
{
    juce::StringArray lines;
    const auto text = lt::readSmallTextFile(lt::Assistant::settingsFolder().getChildFile(kRecentFile));
    lines.addLines(text);
    return lines;
}
} // namespace

juce::File& lt::Assistant::presetFolderOverride()
{
    static juce::File folder;
    return folder;
}

juce::File lt::Assistant::presetFolder()
{
    const auto& o = presetFolderOverride();
    if (o.getFullPathName().isNotEmpty())
        return o;
    return lt::platform::masterPresetFolder();
}

juce::File lt::Assistant::settingsFolder()
{
    const auto& o = presetFolderOverride();
    if (o.getFullPathName().isNotEmpty())
        return o.getChildFile("_settings");
    return lt::platform::settingsFolder();
}

juce::String lt::Assistant::presetFileName(const juce::String& typedName)
{
    return lt::typedNameText(typedName).trim().removeCharacters("/\\:*?\"<>|").trim();
}

bool lt::Assistant::savePreset(const juce::String& typedName, juce::String* whyNot)
{
    const auto fail = [whyNot](const juce::String& reason) {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };
    // Tabs and line breaks as spaces, no other control character nor
    // bidirectional control, in the file's name and in the name it holds.
    const auto name = lt::typedNameText(typedName).trim();
    const auto fileName = presetFileName(name);
    if (name.isEmpty() || fileName.isEmpty())
        return fail("The name holds no character a file name can keep.");
    // "." and ".." would be saved as "..lumentrace" and "...lumentrace",
    // ".x" as ".x.lumentrace": hidden files, out of sight in the file manager.
    if (fileName.containsOnly("."))
        return fail(kDotsOnly);
    if (fileName.startsWithChar('.'))
        return fail(kLeadingDot);
    const auto folder = presetFolder();
    if (const auto why = lt::platform::makeFolder(folder); why.isNotEmpty())
        return fail(why);

    juce::ValueTree preset(kPresetRoot);
    preset.setProperty("version", 3, nullptr);
    preset.setProperty("name", name, nullptr);
    preset.appendChild(makeSnapTree(), nullptr);
    const auto xml = preset.createXml();
    if (xml == nullptr)
        return fail("Nothing to write.");
    // A failed write leaves an existing preset of that name untouched.
    const auto written = lt::platform::writeXmlSafely(lt::platform::fileIn(folder, fileName + kPresetExtension), *xml);
    if (!written.ok)
        return fail(written.reason);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        presetName = fileName;
    }
    ++changeGen;
    return true;
}

void lt::Assistant::loadPreset(const juce::String& name)
{
    // Any name the folder lists (a file another program wrote included);
    // never one that reaches out of the folder.
    const auto file = name.isEmpty() ? juce::File() : lt::platform::fileIn(presetFolder(), name + kPresetExtension);
    if (file == juce::File())
        return;
    const auto xml = lt::readXmlFile(file);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(kPresetRoot))
        return;
    auto* snapXml = xml->getChildByName("SNAP");
    if (snapXml == nullptr)
        return;
    // Preset files come from anywhere: only what a snapshot holds, within its counts.
    lt::TextBudget budget;
    auto snap = lt::boundedSnap(*snapXml, budget);
    if (const int longest = budget.longestKept(); longest >= 0)
        lt::cutTexts(snap, longest);

    applySnapTree(snap, "preset '" + lt::shownName(name) + "'");
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        presetName = name;
        engine.activeSnap.store(-1);
    }
    // Over a measured mix the preset becomes the fit (named by its basis) and
    // the mix is solved again toward it.
    if (analysisValid.load())
    {
        armFit();
        requestSolve();
    }
}

juce::StringArray lt::Assistant::recentMixes()
{
    juce::StringArray out;
    for (auto line : recentLines())
    {
        line = line.trim();
        if (line.isEmpty() || !(line.startsWithChar('/') || line.startsWithChar('~')))
            continue;
        if (!juce::File(line).existsAsFile() || out.contains(line))
            continue;
        out.add(line);
    }
    return out;
}

void lt::Assistant::addRecentMix(const juce::File& mix)
{
    if (!mix.existsAsFile())
        return;
    const auto path = mix.getFullPathName();
    auto lines = recentLines();
    lines.removeString(path);
    lines.insert(0, path);
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove(i);
    lines.removeRange(kMaxRecent, lines.size());

    const auto folder = settingsFolder();
    if (!folder.createDirectory())
        return;
    lt::writeTextReplacing(folder.getChildFile(kRecentFile), lines.joinIntoString("\r\n"));
}

void lt::Assistant::rememberRecentMix()
{
    juce::String path;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        path.swapWith(recentToAdd);
    }
    if (path.isNotEmpty() && juce::File::isAbsolutePath(path))
        addRecentMix(juce::File(path));
}

void lt::Assistant::clearRecentMixes()
{
    settingsFolder().getChildFile(kRecentFile).deleteFile();
}
