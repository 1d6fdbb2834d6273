#include "presets/ModulePresets.h"
#include "analysis/Decode.h"
#include "params/SafeXml.h"
#include "platform/Folders.h"
#include "platform/SafeWrite.h"
#include "platform/Trash.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

namespace lt
{

namespace
{
const char* const kRootTag = "LUMENTRACE_MODULE_PRESET";
constexpr int kMaxNameChars = 80;

bool validModule(int module) noexcept { return module >= 0 && module < kNumModules; }

juce::File presetFile(int module, const juce::String& name)
{
    const auto safe = safeName(name);
    return safe.isEmpty() ? juce::File() : platform::fileIn(userPresetFolder(module), safe + ".xml");
}
} // namespace

juce::File userPresetFolder(int module)
{
    const int m = std::clamp(module, 0, kNumModules - 1);
    return platform::modulePresetRoot().getChildFile(juce::String(kModName[m]).toLowerCase());
}

juce::String safeName(const juce::String& name)
{
    // Trimmed after each step that can leave a blank at an end, so that the
    // name the menu lists (the file name) maps back to the same file.
    auto s = juce::File::createLegalFileName(name.trim()).trim();
    if (s.length() > kMaxNameChars)
        s = s.substring(0, kMaxNameChars).trim();
    return s;
}

juce::StringArray moduleParamIds(int module)
{
    juce::StringArray ids;
    if (!validModule(module))
        return ids;
    const juce::String prefix = juce::String(kModCode[module]) + "_";
    AllP p;
    visitParams(p, [&](const char* id, auto&) {
        if (juce::String(id).startsWith(prefix))
            ids.add(id);
    });
    return ids;
}

juce::StringArray listUserPresets(int module)
{
    juce::StringArray names;
    if (!validModule(module))
        return names;
    const auto folder = userPresetFolder(module);
    if (!folder.isDirectory())
        return names;
    // The framework matches wildcards without regard to case here; a file
    // such as "X.XML" would be listed yet never reached by load or delete.
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
        if (f.getFileName().endsWith(".xml"))
            names.add(f.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

bool saveUserPreset(const AllP& p, int module, const juce::String& name, juce::String* whyNot)
{
    const auto fail = [whyNot](const juce::String& reason) {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };
    // No control character nor bidirectional control in a name saved (a tab
    // or a line break stands as a space): the menu shows it, and a file
    // manager lists it. A name listed from the folder is loaded as it is.
    const auto typed = typedNameText(name).trim();
    const auto safe = safeName(typed);
    if (!validModule(module))
        return fail("No such module.");
    if (safe.isEmpty())
        return fail("The name holds no character a file name can keep.");
    // "." and ".." would be saved as "..xml" and "...xml", ".x" as ".x.xml":
    // hidden files, out of sight in the file manager.
    if (safe.containsOnly("."))
        return fail("A name of dots alone would be saved as a hidden file: give it a letter or a digit.");
    if (safe.startsWithChar('.'))
        return fail("A name that begins with a dot would be saved as a hidden file: begin it with a letter or a "
                    "digit.");

    juce::XmlElement root(kRootTag);
    root.setAttribute("module", kModCode[module]);
    root.setAttribute("name", typed);
    const auto ids = moduleParamIds(module);
    AllP copy = p;
    visitParams(copy, [&](const char* id, auto& field) {
        if (ids.contains(id, false))
            root.setAttribute(juce::Identifier(id), static_cast<double>(fieldToFloat(field)));
    });

    const auto folder = userPresetFolder(module);
    if (const auto why = platform::makeFolder(folder); why.isNotEmpty())
        return fail(why);
    const auto written = platform::writeXmlSafely(platform::fileIn(folder, safe + ".xml"), root);
    return written.ok || fail(written.reason);
}

bool loadUserPreset(AllP& p, int module, const juce::String& name)
{
    if (!validModule(module))
        return false;
    const auto file = presetFile(module, name);
    // Files can be placed or damaged by hand: they pass the XML gate first.
    const auto root = parseXmlFile(file);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(kRootTag))
        return false;
    if (root->getStringAttribute("module") != kModCode[module])
        return false;

    const auto ids = moduleParamIds(module);
    visitParams(p, [&](const char* id, auto& field) {
        if (!ids.contains(id, false) || !root->hasAttribute(id))
            return;
        const double d = root->getDoubleAttribute(id);
        // A value that is not a finite number ("nan", "inf") counts as missing.
        if (!std::isfinite(d))
            return;
        const auto v = static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
        floatToField(v, field);
    });
    clampToKnobs(p);
    return true;
}

DeleteOutcome deleteUserPreset(int module, const juce::String& name)
{
    if (!validModule(module))
        return DeleteOutcome::nothingToDelete;
    const auto file = presetFile(module, name);
    if (!file.existsAsFile())
        return DeleteOutcome::nothingToDelete;
    if (platform::moveToTrash(file))
        return DeleteOutcome::movedToTrash;
    if (file.deleteFile())
        return DeleteOutcome::deleted;
    return DeleteOutcome::failed;
}

} // namespace lt
