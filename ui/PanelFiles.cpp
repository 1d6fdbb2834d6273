// The panel's ways in for audio and presets: the LISTEN and REFERENCE keys
// with their menus, the YOUR MIX menu and opening a mix, the file choosers,
// drag and drop on the face, and each module's presets menu with its save
// dialog.

#include "ui/Panel.h"

#include "analysis/Decode.h"
#include "assistant/ModulePresetActions.h"
#include "analysis/Standards.h"
#include "platform/Reveal.h"
#include "plugin/PluginProcessor.h"
#include "ui/PanelMenus.h"

namespace lt::ui
{
namespace
{
constexpr int kPresetsMinWidth = 280;
constexpr int kMixMenuMinWidth = 260;

// The audio files among dragged paths, in order; paths that are not absolute are skipped.
juce::Array<juce::File> audioFilesOf(const juce::StringArray& paths)
{
    // juce::File expects an absolute path, so that test comes first and a relative path never
    // reaches its constructor. The order of the drag is kept because filesDropped opens the first
    // entry as the mix.
    juce::Array<juce::File> files;
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath(path) && lt::isAudioFile(juce::File(path)))
            files.add(juce::File(path));
    return files;
}

// Returns at once; result runs later on the message thread with the chosen id, or 0 when the menu
// is dismissed. Callers therefore capture a SafePointer and copies of whatever lists the ids
// index, not references to locals.
void showAsync(const std::vector<MenuEntry>& menu, const juce::PopupMenu::Options& options,
               std::function<void(int)> result)
{
    toPopupMenu(menu).showMenuAsync(options, std::move(result));
}
} // namespace

//==============================================================================
// File choosers.

void Panel::askForFiles(const ChooserRequest& request, std::function<void(Panel&, const juce::Array<juce::File>&)> use)
{
    // The number is taken before the launch, so a launcher that answers within the call still
    // matches. With request 1 open, a second request moves chooserGen to 2, and a late answer
    // carrying 1 is dropped.
    const int gen = ++chooserGen;
    juce::Component::SafePointer<Panel> safe(this);
    // The panel is passed to use as an argument, so the callers' lambdas capture nothing and
    // cannot hold a stale this pointer.
    launchChooser(request, [safe, gen, use](const juce::Array<juce::File>& files) {
        // A chooser replaced by a newer one, or outliving the panel, does nothing.
        if (safe != nullptr && safe->chooserGen == gen)
            use(*safe, files);
    });
}

void Panel::launchFrameworkChooser(const ChooserRequest& request, ChooserDone done)
{
    // The held chooser is replaced, and with it any dialog still open.
    chooser = std::make_unique<juce::FileChooser>(request.title, request.start, request.patterns);
    int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    if (request.several)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    // A cancelled dialog also ends here, with an empty result list, so each use function tests for
    // that first. The FileChooser has to stay alive while its dialog is open, which is why it is a
    // member and not a local.
    chooser->launchAsync(flags, [done](const juce::FileChooser& fc) { done(fc.getResults()); });
}

void Panel::openMixChooser()
{
    const auto recents = lt::Assistant::recentMixes();
    ChooserRequest request;
    request.title = "Open the mix: the premaster, with the master-bus effects off";
    // The dialog starts beside the first mix in the recent list, or in the user's music folder
    // when that list is empty.
    request.start = recents.isEmpty() ? juce::File::getSpecialLocation(juce::File::userMusicDirectory)
                                      : juce::File(recents[0]).getParentDirectory();
    request.patterns = kAudioFilePatterns;
    askForFiles(request, [](Panel& panel, const juce::Array<juce::File>& files) {
        if (!files.isEmpty() && files[0].existsAsFile())
            panel.openMix(files[0]);
    });
}

void Panel::openReferenceChooser()
{
    ChooserRequest request;
    request.title = "Add a reference: a released track to compare with (only measured, never processed)";
    request.patterns = kAudioFilePatterns;
    request.several = true;
    askForFiles(request, [](Panel& panel, const juce::Array<juce::File>& files) {
        if (files.isEmpty())
            return;
        // Every chosen file is handed over, but the help window names only the first.
        for (const auto& f : files)
            panel.processor.assistant.addReferenceFile(f);
        panel.setHelp("REFERENCE", lt::fileDisplayName(files[0]),
                      "Measuring it. It is only compared with, never processed: set TONE to References for the "
                      "master's balance to aim at it.");
    });
}

//==============================================================================
// The mix.

void Panel::openMix(const juce::File& file)
{
    // It enters the recent list once it is read and measured: a file refused never does.
    processor.assistant.openMixFile(file, true);
    showPage(kPageGuide);
    // Written after the page change, so this message stands over any help that showPage leaves
    // behind.
    setHelp("THE MIX", lt::fileDisplayName(file),
            "Reading the whole track, measuring it, building the master, then checking it on the whole track.");
}

juce::String Panel::heldMixFile() const
{
    // The returned copy is made before the lock's destructor runs, so callers get a string of
    // their own and can use it without holding resultsLock.
    const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
    return processor.assistant.mixFile;
}

std::vector<MenuEntry> Panel::mixMenuData(const juce::StringArray& recents, const juce::String& mixFile) const
{
    // The tests run left to right: a juce::File is made only from a non-empty absolute path, and
    // the disk is asked last.
    const bool exists = mixFile.isNotEmpty() && juce::File::isAbsolutePath(mixFile) && juce::File(mixFile).existsAsFile();
    return mixMenu(recents, mixFile, exists);
}

void Panel::showMixMenu()
{
    const auto recents = lt::Assistant::recentMixes();
    const auto mixFile = heldMixFile();
    juce::Component::SafePointer<Panel> safe(this);
    // The callback owns copies of both values, so a chosen row still means what the menu showed
    // even if the recent list or the held mix changes while it is open.
    showAsync(mixMenuData(recents, mixFile),
              juce::PopupMenu::Options().withTargetComponent(&mixWindow).withMinimumWidth(kMixMenuMinWidth),
              [safe, recents, mixFile](int id) {
                  if (safe != nullptr)
                      safe->mixMenuResult(id, recents, mixFile);
              });
}

void Panel::mixMenuResult(int id, const juce::StringArray& recents, const juce::String& mixFile)
{
    // JUCE reports a menu closed without a choice as 0.
    if (id <= 0)
        return;
    if (id == 3)
        lt::Assistant::clearRecentMixes();
    else if (id == 2)
    {
        if (juce::File::isAbsolutePath(mixFile))
            lt::platform::reveal(juce::File(mixFile));
    }
    else if (id == 1)
        openMixChooser();
    else if (id >= 100)
    {
        // Recent rows count from 100, so id 102 is recents[2]. The file is looked up again because
        // it may have vanished while the menu was open; in that case nothing happens.
        const int k = id - 100;
        if (k < recents.size() && juce::File::isAbsolutePath(recents[k]) && juce::File(recents[k]).existsAsFile())
            openMix(juce::File(recents[k]));
    }
}

//==============================================================================
// LISTEN and REFERENCE.

void Panel::pressListen()
{
    auto& e = processor.engine;
    const int job = e.jobState.load();
    // The job is read once, so both tests below judge the same state. LISTEN stops a running
    // capture only if it is not a reference capture; that one belongs to the REFERENCE key. During
    // any other job the key does nothing.
    if (job == lt::Engine::jobListening)
    {
        if (!e.listenRef.load())
            processor.assistant.stopListenByHand();
        return;
    }
    if (job != lt::Engine::jobIdle)
        return;
    // The flag carries the answer out of the block, so the lock is released before a capture
    // starts or the menu is built.
    bool basisStored = false;
    {
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        basisStored = processor.assistant.basis.valid;
    }
    // With neither a valid analysis nor a stored basis the key skips its menu and starts a capture
    // directly.
    if (!processor.assistant.analysisValid.load() && !basisStored)
    {
        processor.assistant.startListen(false, false, 0);
        return;
    }
    juce::Component::SafePointer<Panel> safe(this);
    showAsync(listenMenuData(), juce::PopupMenu::Options().withTargetComponent(&listenKey), [safe](int id) {
        if (safe != nullptr)
            safe->listenMenuResult(id);
    });
}

std::vector<MenuEntry> Panel::listenMenuData() const
{
    const auto s = processor.assistant.currentSettings();
    return listenMenu(processor.assistant.basisName(), s.genre, s.style,
                      processor.assistant.genreHand.load(std::memory_order_acquire));
}

void Panel::listenMenuResult(int id)
{
    // Id 2 makes the same call as a first press with nothing measured; id 1 differs only in the
    // second argument.
    if (id == 3)
        openMixChooser();
    else if (id == 1 || id == 2)
        processor.assistant.startListen(false, id == 1, 0);
}

void Panel::pressReference()
{
    auto& e = processor.engine;
    const int job = e.jobState.load();
    // The mirror of pressListen: this key ends a capture only when listenRef is set, so a press
    // while the mix is being captured changes nothing. When idle it opens its menu whether or not
    // anything has been measured.
    if (job == lt::Engine::jobListening)
    {
        if (e.listenRef.load())
            processor.assistant.stopListenByHand();
        return;
    }
    if (job != lt::Engine::jobIdle)
        return;
    juce::Component::SafePointer<Panel> safe(this);
    showAsync(referenceMenuData(), juce::PopupMenu::Options().withTargetComponent(&referenceKey), [safe](int id) {
        if (safe != nullptr)
            safe->referenceMenuResult(id);
    });
}

std::vector<MenuEntry> Panel::referenceMenuData() const
{
    std::vector<lt::Reference> refs;
    processor.assistant.copyReferences(refs);
    return referenceMenu(refs);
}

void Panel::referenceMenuResult(int id)
{
    // Ids 10 to 12 are the three capture sources, passed on as 0 to 2: id 11 starts source 1 and
    // shows kRefSourceNames[1], while id 12 has wording of its own. Ids from 100 up remove a
    // reference.
    if (id == 1)
        openReferenceChooser();
    else if (id == 2)
        showPage(kPageLearnRef);
    else if (id >= 10 && id <= 12)
    {
        // Only a capture that started has anything to say.
        if (!processor.assistant.startListen(true, false, id - 10))
            return;
        // The REFERENCE key's own hover, when the pointer comes back from the
        // menu, leaves the instructions in place.
        if (id == 12)
            keepMessage("REFERENCE", "YouTube or a stream",
                        "Its level is the service's, not the release's: only tone, dynamics and stereo are kept. Play "
                        "the track from the start.",
                        referenceKey);
        else
            keepMessage("REFERENCE", lt::kRefSourceNames[id - 10],
                        "Play the reference from the start. You hear it clean while it is learned; the master's "
                        "meters are left alone.",
                        referenceKey);
    }
    else if (id >= 100)
    {
        // Id 101 means index 1. The bound is checked under the same lock as the erase, so the list
        // cannot shrink between the two.
        const size_t index = static_cast<size_t>(id - 100);
        bool removed = false;
        {
            const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
            if (index < processor.assistant.references.size())
            {
                processor.assistant.references.erase(processor.assistant.references.begin() + static_cast<std::ptrdiff_t>(index));
                removed = true;
            }
        }
        // Runs after the lock is released, and only if an entry really went. The refresh call
        // comes before the counter moves, so code that reacts to the new count runs after it.
        if (removed)
        {
            processor.assistant.refreshReferenceTarget();
            processor.assistant.changeGen.fetch_add(1);
        }
    }
}

//==============================================================================
// Drag and drop.

int Panel::dropModeAt(int x, int y) const
{
    // The zone grows by 8 px on each side: a key 100 px wide and 30 px high would take drops over
    // 116 by 46 px.
    const auto zone = referenceKey.getBounds().expanded(8);
    const bool inZone = zone.getWidth() > 0 && zone.getHeight() > 0 && zone.contains(x, y);
    // The conditional binds more loosely than the or, so this reads as (inZone or Alt) ? 2 : 1.
    // Alt is read live, so pressing it in mid-drag changes the mode at the next move.
    return inZone || juce::ModifierKeys::currentModifiers.isAltDown() ? 2 : 1;
}

bool Panel::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One audio file is enough to accept a mixed drag; the others are left out by the same test in
    // audioFilesOf when they are dropped.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath(path) && lt::isAudioFile(juce::File(path)))
            return true;
    return false;
}

void Panel::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    fileDragMove(files, x, y);
}

void Panel::fileDragMove(const juce::StringArray&, int x, int y)
{
    const int mode = dropModeAt(x, y);
    // Moves arrive in quick succession, so the screen is repainted only when the mode differs from
    // the one it shows. Here dropMode 0 means no drag, 1 the mix and 2 references.
    if (screen.dropMode != mode)
    {
        screen.dropMode = mode;
        touch(screen);
    }
    // A drag aimed at the mix brings up the guide page. Moving on to the REFERENCE key, or leaving
    // the face, does not switch back.
    if (mode == 1 && page != kPageGuide)
        showPage(kPageGuide);
    setLit(referenceKey, mode == 2);
}

void Panel::fileDragExit(const juce::StringArray&)
{
    if (screen.dropMode != 0)
    {
        screen.dropMode = 0;
        touch(screen);
    }
    setLit(referenceKey, false);
}

void Panel::filesDropped(const juce::StringArray& paths, int x, int y)
{
    // Worked out afresh from the release position and the Alt key at that moment, not taken from
    // the last move.
    const int mode = dropModeAt(x, y);
    // Clears the drop mark and the key's light before the empty check, so a drop without audio
    // files leaves no highlight behind.
    fileDragExit(paths);
    const auto files = audioFilesOf(paths);
    if (files.isEmpty())
        return;
    if (mode == 2)
    {
        for (const auto& f : files)
            processor.assistant.addReferenceFile(f);
        setHelp("REFERENCE", lt::fileDisplayName(files[0]),
                "Measuring the reference; it shows as diamonds on the READOUT and the tonal balance.");
        return;
    }
    openMix(files[0]);
}

//==============================================================================
// Module presets.

PresetMenuInputs Panel::presetMenuInputs(int module) const
{
    PresetMenuInputs in;
    in.module = module;
    // An unknown module returns the defaults with just its number filled in, before anything is
    // indexed by it.
    if (module < 0 || module >= lt::kNumModules)
        return in;
    const auto& catalogue = lt::modulePresets(module);
    in.busy = processor.assistant.presetFitting.load();
    in.analysed = processor.assistant.analysisValid.load();
    {
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        const auto& mark = processor.assistant.presetMarks[module];
        in.current = mark.index;
        // Undo is offered only while the mark holds the values from before the preset;
        // saveModulePreset clears them, so a fresh save has nothing to undo. User and fix presets
        // carry their name in the mark, whereas a catalogue preset is looked up by index, with the
        // bound checked.
        if (mark.index >= 0 && !mark.before.empty())
        {
            if (mark.index == lt::kUserPresetIndex || mark.index == lt::kFixPresetIndex)
                in.undoName = mark.name;
            else if (mark.index < static_cast<int>(catalogue.size()))
                in.undoName = catalogue[static_cast<size_t>(mark.index)].name;
        }
    }
    // need and notes get one entry per catalogue preset, so index i means the same preset in all
    // three. Without an analysis they stay at 0 and empty, as they do for the Start group.
    in.need.assign(catalogue.size(), 0.0f);
    for (size_t i = 0; i < catalogue.size(); ++i)
        in.notes.add({});
    if (in.analysed)
        for (size_t i = 0; i < catalogue.size(); ++i)
        {
            if (juce::String(catalogue[i].group) == "Start")
                continue;
            // The previews run after the block above has released resultsLock.
            const auto r = processor.assistant.previewModulePreset(module, static_cast<int>(i));
            in.need[i] = r.need;
            in.notes.set(static_cast<int>(i), suggestionNote(r.notes));
        }
    in.userNames = lt::listUserPresets(module);
    // The label's edit mark is cut off so that it can match a listed name: "Warm (edited)" becomes
    // "Warm", and a label without the mark stays whole.
    if (in.current == lt::kUserPresetIndex)
        in.currentUserName = processor.assistant.modulePresetLabel(module).upToFirstOccurrenceOf(" (edited)", false, false);
    return in;
}

void Panel::showModulePresets(int module, juce::Rectangle<int> screenArea, juce::Component* target)
{
    if (module < 0 || module >= lt::kNumModules)
        return;
    const auto in = presetMenuInputs(module);
    auto options = juce::PopupMenu::Options().withMinimumWidth(kPresetsMinWidth);
    // The component wins when there is one; screenArea is then ignored.
    options = target != nullptr ? options.withTargetComponent(target) : options.withTargetScreenArea(screenArea);
    juce::Component::SafePointer<Panel> safe(this);
    // Ids from 2000 and 4000 index this list, so the callback keeps the names as the menu showed
    // them, even if the folder changes meanwhile.
    const auto names = in.userNames;
    showAsync(modulePresetMenu(in), options, [safe, module, names](int id) {
        if (safe != nullptr)
            safe->modulePresetResult(module, id, names);
    });
}

// The ids fall into ranges: 1 up to the catalogue's size applies a preset, 1000 undoes, 2000 and
// up loads a user preset, 3000 saves, 3001 shows the folder, 4000 and up deletes. They stay
// distinct while the catalogue and the user list each have fewer than 1000 entries.
void Panel::modulePresetResult(int module, int id, const juce::StringArray& userNames)
{
    if (id <= 0 || module < 0 || module >= lt::kNumModules)
        return;
    // Any real choice first brings up the module's page, so the result is seen on its own
    // controls.
    if (page != module)
        showPage(module);
    const auto& catalogue = lt::modulePresets(module);
    const juce::String moduleName = lt::kModName[module];
    // While a fit is running, applying, undoing, loading and saving are all ignored; showing the
    // folder and deleting are still allowed.
    const bool busy = processor.assistant.presetFitting.load();

    if (id >= 1 && id <= static_cast<int>(catalogue.size()))
    {
        if (busy)
            return;
        // Ids start at 1 because 0 means dismissed, so id 3 is catalogue[2].
        const auto& preset = catalogue[static_cast<size_t>(id - 1)];
        processor.assistant.chooseModulePreset(module, id - 1);
        pinnedNote = module;
        // presetFitting is read again here: busy was taken before chooseModulePreset, which may
        // have begun a fit.
        setHelp(juce::String(preset.name).toUpperCase(),
                processor.assistant.presetFitting.load() ? "fitting to the track" : "applied", preset.info);
        return;
    }
    if (id == 1000)
    {
        if (busy)
            return;
        processor.assistant.undoModulePreset(module);
        setHelp(moduleName + " PRESET", "undone", "The values this module had before the preset are back.");
        return;
    }
    if (id >= 2000 && id < 2000 + userNames.size())
    {
        if (busy)
            return;
        const auto name = userNames[id - 2000];
        const auto shown = lt::shownName(name); // the file's name as the menu showed it
        lt::AllP before;
        // The preset is loaded into a local copy of the current values, so a failed load returns
        // without having touched the plug-in. The untouched copy in before goes to
        // finishModulePreset along with the result.
        processor.readParams(before);
        lt::PresetResult result;
        result.params = before;
        if (!lt::loadUserPreset(result.params, module, name))
        {
            setHelp(shown.toUpperCase(), "not loaded",
                    "The file is gone, damaged or not a " + moduleName + " preset, so nothing was changed.");
            return;
        }
        processor.assistant.finishModulePreset(module, lt::kUserPresetIndex, before, result, shown);
        pinnedNote = module;
        setHelp(shown.toUpperCase(), "your preset", "Loaded into " + moduleName + ". Undo is in the same menu.");
        return;
    }
    if (id == 3000)
    {
        if (!busy)
            askModulePresetName(module);
        return;
    }
    if (id == 3001)
    {
        const auto folder = lt::userPresetFolder(module);
        // Makes the folder if no preset has been saved yet, so there is something to show; an
        // existing one is left as it is.
        folder.createDirectory();
        lt::platform::reveal(folder);
        return;
    }
    if (id >= 4000 && id < 4000 + userNames.size())
    {
        const auto name = userNames[id - 4000];
        // The delete runs inside this call, and its outcome picks the words. Anything but three
        // strings leaves the help window alone.
        const auto words = deleteOutcomeHelp(name, lt::deleteUserPreset(module, name));
        if (words.size() == 3)
            setHelp(words[0], words[1], words[2]);
    }
}

juce::String Panel::proposedPresetName(int module) const
{
    // A module showing "Warm (edited)" proposes "Warm (mine)". Without a label the name is "My "
    // and the module's name in lower case; the clamp keeps the table index in range for any module
    // number.
    const auto label = processor.assistant.modulePresetLabel(module).upToFirstOccurrenceOf(" (edited)", false, false);
    if (label.isNotEmpty())
        return label + " (mine)";
    return "My " + juce::String(lt::kModName[juce::jlimit(0, lt::kNumModules - 1, module)]).toLowerCase();
}

void Panel::askModulePresetName(int module)
{
    if (module < 0 || module >= lt::kNumModules)
        return;
    const juce::String moduleName = lt::kModName[module];
    // Nothing here deletes the window: the last argument of enterModalState hands that to JUCE,
    // which does it after the callback has run. The text field can therefore still be read there.
    auto* window = new juce::AlertWindow("Save " + moduleName + " preset",
                                         "This module's settings only, kept for every Lumentrace.",
                                         juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor("name", proposedPresetName(module), "Name:");
    // Return gives 1 and Escape gives 0; the callback saves only on 1.
    window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<Panel> safe(this);
    juce::Component::SafePointer<juce::AlertWindow> self(window);
    window->enterModalState(true, juce::ModalCallbackFunction::create([safe, self, module](int result) {
                                if (safe == nullptr || self == nullptr || result != 1)
                                    return;
                                safe->saveModulePreset(module, self->getTextEditorContents("name"));
                            }),
                            true);
}

void Panel::saveModulePreset(int module, const juce::String& typed)
{
    // Blank input ends quietly, without a message or a write.
    if (typed.trim().isEmpty())
        return;
    // As the preset keeps it: no control character, no bidirectional control
    // (a name of nothing else is refused as one of slashes is).
    const auto name = lt::typedNameText(typed).trim();
    const auto folder = lt::userPresetFolder(module);
    lt::AllP current;
    processor.readParams(current);
    juce::String whyNot;
    // The module test comes first, so a bad number never reaches saveUserPreset. whyNot is then
    // still empty, and the message falls back to the folder's path.
    if (module < 0 || module >= lt::kNumModules || !lt::saveUserPreset(current, module, name, &whyNot))
    {
        setHelp("PRESET", "not saved", whyNot.isNotEmpty() ? whyNot : "Could not write to " + folder.getFullPathName() + ".");
        return;
    }
    const juce::String moduleName = lt::kModName[module];
    lt::ParamMap after;
    // Gathered before the lock is taken, to keep the locked block short. An id without a parameter
    // is skipped.
    for (const auto& id : lt::moduleParamIds(module))
        if (auto* raw = processor.apvts.getRawParameterValue(id))
            after[id] = raw->load();
    {
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        auto& mark = processor.assistant.presetMarks[module];
        // The module now counts as showing this user preset. Clearing before withdraws the undo,
        // since saving changed no value.
        mark.index = lt::kUserPresetIndex;
        mark.name = name;
        mark.before.clear();
        mark.after = std::move(after);
        processor.assistant.presetNoteTitle = "Saved " + moduleName + " as \"" + name
                                    + "\". It is in the PRESETS menu of every Lumentrace from now on.";
        processor.assistant.presetNoteText = "saved";
    }
    // Raised after the locked block, so whoever sees the new count finds the mark and the note
    // already complete.
    processor.assistant.presetGen.fetch_add(1);
    setHelp(name.toUpperCase(), "saved",
            "In " + moduleName + "'s PRESETS menu, under YOUR PRESETS, in every Lumentrace.");
}

} // namespace lt::ui
