// The panel's ways in for audio and presets: LISTEN and REFERENCE with their
// menus, YOUR MIX and opening a mix, the file choosers (through the panel's
// chooser seam, no dialog), drag and drop on the face, and the module
// presets menu with saving, loading and deleting user presets.

#include "support/AudioFiles.h"
#include "support/PaintedText.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/StateKit.h"
#include "support/SyntheticMix.h"
#include "support/TempHome.h"
#include "support/WorkerWait.h"
#include "ui/Panel.h"
#include "ui/PanelMenus.h"
#include "ui/screen/ProcessorFeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using lt::ui::MenuEntry;
using lt::ui::Panel;

namespace
{
// A panel over a processor whose worker and panel timer are both stopped. What the panel hands to
// the worker therefore stays in the assistant's pending fields for a test to read, and a panel
// tick happens when the test calls timerCallback() itself. The files it makes are not real audio,
// which does not matter because nothing here decodes them.
struct FileRig
{
    // Declared first so that the temporary home exists before the processor is made and outlives
    // it. dir is built from home.folder(), so it has to stay below this member.
    lt::test::TempHome home;
    lt::test::TempPresetFolder presets;
    juce::File dir = home.folder().getChildFile("mixes");
    std::unique_ptr<LumentraceProcessor> proc = lt::test::makeProcessor();
    // Held by pointer because the panel can only be made in the constructor body, once the
    // processor is prepared.
    std::unique_ptr<Panel> panel;
    // What the panel asked its file chooser for, and how to answer it.
    std::vector<Panel::ChooserRequest> asked;
    // Runs parallel to asked: one launch pushes to both, so answers[i] belongs to asked[i]. A test
    // plays the user by calling an answer with the files picked, or with an empty array for a
    // cancelled dialog.
    std::vector<Panel::ChooserDone> answers;

    FileRig()
    {
        // file() writes into this folder, so it must exist before a test makes its first file.
        dir.createDirectory();
        proc->prepareToPlay(48000.0, 512);
        lt::test::stopWorker(*proc);
        panel = std::make_unique<Panel>(*proc);
        panel->stopTimer();
        // The lambda keeps a pointer to this rig, so the rig must not be copied or moved while the
        // panel lives.
        panel->launchChooser = [this](const Panel::ChooserRequest& r, Panel::ChooserDone done) {
            asked.push_back(r);
            answers.push_back(std::move(done));
        };
    }
    ~FileRig()
    {
        // The panel goes first, by hand. Left to the member order, answers and asked would be
        // destroyed before the panel whose launchChooser writes to them, and releaseResources()
        // would run with the panel still attached to the processor.
        panel.reset();
        proc->releaseResources();
    }
    // With create false it only builds the path, which is how a test gets the name of a file that
    // is not there.
    juce::File file(const juce::String& name, bool create = true) const
    {
        auto f = dir.getChildFile(name);
        if (create)
            f.replaceWithText("x");
        return f;
    }
    juce::StringArray pendingRefs() const
    {
        // The worker's request fields are shared state guarded by resultsLock. The returned copy
        // is made before the lock is let go, so the caller can compare it at leisure; pendingMix()
        // works the same way.
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        return proc->assistant.pendingRefFiles;
    }
    juce::String pendingMix() const
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        return proc->assistant.pendingFile;
    }
};

// Flattens the top level of a menu so that a whole menu compares in one line. A separator becomes
// "---"; submenus are not entered.
std::vector<juce::String> texts(const std::vector<MenuEntry>& menu)
{
    std::vector<juce::String> out;
    for (const auto& e : menu)
        out.push_back(e.separator ? juce::String("---") : e.text);
    return out;
}

// Returns the first top-level entry with exactly this text, or nullptr, and does not look into
// submenus. The pointer goes into the caller's vector: once that menu is assigned again it dangles
// and has to be looked up anew.
const MenuEntry* titled(const std::vector<MenuEntry>& menu, const juce::String& text)
{
    for (const auto& e : menu)
        if (e.text == text)
            return &e;
    return nullptr;
}

// Fills only what the reference menu prints: the name, the loudness in values[0], and whether that
// loudness may be shown.
lt::Reference reference(const juce::String& name, float lufs, bool trusted)
{
    lt::Reference r;
    r.name = name;
    r.values[0] = lufs;
    r.levelTrusted = trusted;
    return r;
}
} // namespace

//==============================================================================
TEST(ListenKeys, StateTable)
{
    // One row is a state of the engine, one key press, and what must hold afterwards. Job 1 is a
    // capture, and listenRef tells whether it is of the mix or of a reference, so a key stops only
    // the capture of its own kind.
    struct Case
    {
        const char* what;
        int job;
        bool listenRef;
        bool pressListen; // else REFERENCE
        int jobAfter;
        // A stop is a raised flag and not a change of job: in both rows that stop a capture
        // jobState is still 1 afterwards.
        bool stopped;
    };
    const Case cases[] = {
        { "LISTEN during a mix capture stops it", 1, false, true, 1, true },
        { "LISTEN during a reference capture", 1, true, true, 1, false },
        { "REFERENCE during a reference capture stops it", 1, true, false, 1, true },
        { "REFERENCE during a mix capture", 1, false, false, 1, false },
        { "LISTEN while measuring", 2, false, true, 2, false },
        { "REFERENCE while solving", 3, false, false, 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each row, so that a flag raised by one press cannot carry over into the
        // next row.
        FileRig rig;
        auto& e = rig.proc->engine;
        e.jobState.store(c.job);
        e.listenRef.store(c.listenRef);
        // 336,000 samples, seven seconds at the rig's 48 kHz, count as captured by the time the
        // key is pressed.
        e.captureCount.store(48000 * 7);
        // A marker text: a write to the help title by the press would replace it. It is checked in
        // all six rows, so a press that stops a capture must leave the help title alone as well.
        rig.panel->help.title = "UNTOUCHED";
        if (c.pressListen)
            rig.panel->pressListen();
        else
            rig.panel->pressReference();
        EXPECT_EQ(e.jobState.load(), c.jobAfter);
        EXPECT_EQ(e.listenStopped.load(), c.stopped);
        EXPECT_EQ(rig.panel->help.title, "UNTOUCHED") << "presses that do not fit say nothing";
    }

    // A fresh instance: LISTEN starts a mix capture at once, no menu.
    FileRig rig;
    rig.panel->pressListen();
    EXPECT_EQ(rig.proc->engine.jobState.load(), 1);
    EXPECT_FALSE(rig.proc->engine.listenRef.load());
}

TEST(ListenKeys, ListenMenu)
{
    FileRig rig;
    // Marks a mix as measured, the state in which LISTEN has a choice to offer, unlike the fresh
    // instance at the end of StateTable.
    rig.proc->assistant.analysisValid.store(true);
    // The genre not chosen by hand: a fresh build takes the one the mix is
    // closest to, and the item says so rather than naming House.
    const auto menu = rig.panel->listenMenuData();
    const std::vector<juce::String> expected { "LISTEN", "Fit the current settings to what it hears",
                                               "Build fresh for the genre it hears / Clean", "---",
                                               "Open a mix file instead..." };
    EXPECT_EQ(texts(menu), expected);
    rig.proc->assistant.genreHand.store(true);
    // The menu is a temporary, so the entry found in it is read within this one statement and not
    // kept. menu above is still the snapshot from before genreHand was set, which is why the later
    // checks can go on using it.
    EXPECT_EQ(lt::ui::findEntry(rig.panel->listenMenuData(), 2)->text, "Build fresh for House / Clean");
    rig.proc->assistant.genreHand.store(false);
    EXPECT_TRUE(menu[0].header);
    EXPECT_EQ(lt::ui::findEntry(menu, 3)->text, "Open a mix file instead...");

    rig.panel->listenMenuResult(3);
    ASSERT_EQ(rig.asked.size(), 1u) << "the mix chooser";
    // The mix chooser from the line above is still unanswered. Choosing the fresh build starts a
    // capture all the same.
    rig.panel->listenMenuResult(2);
    EXPECT_EQ(rig.proc->engine.jobState.load(), 1);
}

// The result ids carry the choice. 1 and 2 open the chooser and the help page, a learn item is 10
// plus its source slot (11 gives slot 1, 12 gives slot 2), and a removal is 100 plus the index in
// the reference list (101 is the second one).
TEST(ReferenceKey, MenuRemovalAndLearning)
{
    FileRig rig;
    auto menu = rig.panel->referenceMenuData();
    EXPECT_EQ(menu[0].text, "REFERENCES  (0 of 8): measured, never processed");
    EXPECT_EQ(titled(menu, "Remove"), nullptr);
    const auto* play = titled(menu, "Play one through your DAW, from");
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play->submenu.size(), 3u);
    EXPECT_EQ(play->submenu[2].text, "YouTube or unknown stream");
    EXPECT_EQ(play->submenu[2].id, 12);
    EXPECT_EQ(lt::ui::findEntry(menu, 2)->text, "How to play Spotify or YouTube into your DAW...");

    {
        // The list is replaced under the lock, and the braces release it before the menu is built
        // from that list.
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.references = { reference("Club track", -8.26f, true), reference("Stream rip", -14.0f, false) };
    }
    menu = rig.panel->referenceMenuData();
    EXPECT_EQ(menu[0].text, "REFERENCES  (2 of 8): measured, never processed");
    const auto* remove = titled(menu, "Remove");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove->submenu.size(), 2u);
    // -8.26 is printed with one decimal, as -8.3. The second reference has levelTrusted false, so
    // its -14.0 is not printed and words take its place.
    EXPECT_EQ(remove->submenu[0].text, "Club track  (-8.3 LUFS)");
    EXPECT_EQ(remove->submenu[1].text, "Stream rip  (level not used)");
    EXPECT_EQ(remove->submenu[1].id, 101);

    // A removal past the end changes nothing; one in range removes and counts.
    const int gen = rig.proc->assistant.changeGen.load();
    // With two references the valid removal ids are 100 and 101, so 102 is index 2, the first one
    // past the end. changeGen must stay put, since nothing changed.
    rig.panel->referenceMenuResult(102);
    EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen);
    rig.panel->referenceMenuResult(100);
    EXPECT_EQ(rig.proc->assistant.changeGen.load(), gen + 1);
    std::vector<lt::Reference> left;
    rig.proc->assistant.copyReferences(left);
    // The remaining reference moves up to index 0, so ids from a menu built before a removal no
    // longer match the list.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Stream rip");

    // The learn items start a reference capture with their source; the
    // message only when the capture started.
    rig.proc->engine.jobState.store(2);
    rig.panel->help.title = "UNTOUCHED";
    rig.panel->referenceMenuResult(11);
    EXPECT_EQ(rig.panel->help.title, "UNTOUCHED") << "the assistant was busy: nothing started";
    rig.proc->engine.jobState.store(0);
    rig.panel->referenceMenuResult(11);
    EXPECT_EQ(rig.proc->engine.jobState.load(), 1);
    EXPECT_TRUE(rig.proc->engine.listenRef.load());
    EXPECT_EQ(rig.proc->engine.listenSlot.load(), 1);
    EXPECT_EQ(rig.panel->help.title, "REFERENCE");
    EXPECT_EQ(rig.panel->help.value, "Spotify, normalisation off");

    // The first rig is left capturing, so the other source is tried on a second rig that starts
    // idle.
    FileRig yt;
    yt.panel->referenceMenuResult(12);
    EXPECT_EQ(yt.proc->engine.listenSlot.load(), 2);
    EXPECT_EQ(yt.panel->help.value, "YouTube or a stream");

    // 1 opens the reference chooser, 2 the streaming help page.
    yt.proc->engine.jobState.store(0);
    yt.panel->referenceMenuResult(2);
    EXPECT_EQ(yt.panel->page, lt::ui::kPageLearnRef);
    yt.panel->referenceMenuResult(1);
    ASSERT_EQ(yt.asked.size(), 1u);
    EXPECT_TRUE(yt.asked[0].several);
}

//==============================================================================
TEST(MixMenu, RecentsTicksAndClearing)
{
    FileRig rig;
    // No recents, no mix: header, open, separator.
    auto menu = rig.panel->mixMenuData(lt::Assistant::recentMixes(), {});
    EXPECT_EQ(texts(menu), (std::vector<juce::String> { "YOUR MIX: the track to master",
                                                        "Open your mix (the exported premaster)...", "---" }));
    const auto held = rig.file("held.wav");
    menu = rig.panel->mixMenuData({}, held.getFullPathName());
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[3].text, "Show held.wav in the file manager");
    // The held path names a file that does not exist, so the "Show ... in the file manager" entry
    // is left out and the same three entries remain as with no mix at all.
    EXPECT_EQ(rig.panel->mixMenuData({}, rig.dir.getChildFile("gone.wav").getFullPathName()).size(), 3u);

    // Twelve files for a menu that shows ten: the two oldest must not get an entry.
    for (int i = 0; i < 12; ++i)
        lt::Assistant::addRecentMix(rig.file("Mix " + juce::String(i) + ".wav"));
    const auto recents = lt::Assistant::recentMixes();
    ASSERT_GE(recents.size(), 10);
    // The newest comes first, so recents[0] is the file added last.
    const auto newest = recents[0];
    menu = rig.panel->mixMenuData(recents, newest);
    ASSERT_NE(titled(menu, "RECENT"), nullptr);
    int items = 0;
    // The ids from 100 up are the recent mixes, each 100 plus its index in the list. items is both
    // the count and the index expected next, so a gap or a swap fails here. The entry that clears
    // the list has id 3 and is passed over.
    for (const auto& e : menu)
        if (e.id >= 100)
        {
            EXPECT_EQ(e.id, 100 + items);
            EXPECT_EQ(e.ticked, e.id == 100);
            ++items;
        }
    EXPECT_EQ(items, 10);
    // The file name, six spaces, then the name of the folder it lies in, which tells apart mixes
    // of the same name.
    EXPECT_EQ(lt::ui::findEntry(menu, 100)->text, juce::File(newest).getFileName() + "      mixes");
    // An entry differing only in case is not the mix.
    menu = rig.panel->mixMenuData(recents, newest.toLowerCase());
    EXPECT_FALSE(lt::ui::findEntry(menu, 100)->ticked);
    EXPECT_NE(titled(menu, "Clear the recent list"), nullptr);

    // The chooser starts beside the newest mix; after clearing, in the Music folder.
    rig.panel->mixMenuResult(1, recents, newest);
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_EQ(rig.asked[0].start, juce::File(newest).getParentDirectory());
    EXPECT_EQ(rig.asked[0].patterns, "*.wav;*.wave;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.aac;*.ogg");
    EXPECT_FALSE(rig.asked[0].several);
    rig.panel->mixMenuResult(3, recents, newest);
    EXPECT_TRUE(lt::Assistant::recentMixes().isEmpty());
    menu = rig.panel->mixMenuData(lt::Assistant::recentMixes(), newest);
    EXPECT_EQ(titled(menu, "RECENT"), nullptr);
    EXPECT_EQ(titled(menu, "Clear the recent list"), nullptr);
    // The recent list is empty by now, so there is no newest mix to start beside.
    rig.panel->openMixChooser();
    EXPECT_EQ(rig.asked.back().start, juce::File::getSpecialLocation(juce::File::userMusicDirectory));

    // A recent entry that vanished opens nothing.
    juce::File(recents[1]).deleteFile();
    rig.panel->mixMenuResult(101, recents, newest);
    EXPECT_FALSE(rig.proc->assistant.reqOpenMix.load());
    // The stored list was cleared above, yet 100 still opens the newest mix. The id is an index
    // into the list passed in, the one the menu was built from, so a change of the stored list
    // while a menu is open cannot make it open another file.
    rig.panel->mixMenuResult(100, recents, newest);
    EXPECT_TRUE(rig.proc->assistant.reqOpenMix.load());
    EXPECT_EQ(rig.pendingMix(), newest);
}

TEST(MixMenu, OpenMixHandsOver)
{
    FileRig rig;
    const auto a = rig.file("a.wav");
    // Some other page first, so that the move to the guide page by openMix() shows.
    rig.panel->showPage(4);
    rig.proc->engine.jobState.store(1); // LISTEN was capturing
    rig.panel->openMix(a);
    EXPECT_TRUE(rig.proc->assistant.reqOpenMix.load());
    // The job goes from 1 to 2 inside openMix() itself, with no worker running. From that moment
    // the engine no longer counts as capturing.
    EXPECT_EQ(rig.proc->engine.jobState.load(), 2) << "measuring, not listening";
    EXPECT_TRUE(lt::Assistant::recentMixes().isEmpty()) << "a mix enters the list once it is read and measured";
    EXPECT_EQ(rig.pendingMix(), a.getFullPathName());
    EXPECT_EQ(rig.panel->page, lt::ui::kPageGuide);
    EXPECT_EQ(rig.panel->help.title, "THE MIX");
    EXPECT_EQ(rig.panel->help.value, "a.wav");

    // The same help again is not written again.
    const int before = rig.panel->repaintRequests();
    rig.panel->setHelp(rig.panel->help.title, rig.panel->help.value, rig.panel->help.text);
    EXPECT_EQ(rig.panel->repaintRequests(), before);

    // A file that is gone still goes to the worker, whose read says so.
    rig.panel->openMix(rig.file("gone.wav", false));
    EXPECT_TRUE(rig.pendingMix().endsWith("gone.wav"));
}

// From the first tick after a mix is handed over, YOUR MIX and the guide say
// it is being read, though the worker has not taken it yet (it may still be
// cancelling what it was doing).
TEST(MixMenu, AMixHandedOverReadsAsReadFromTheFirstTick)
{
    // A state of the assistant and the text YOUR MIX shows in it, before a new mix is handed over.
    // progress is a fraction: 0.5 at stage 4 reads "checking 50 %".
    struct Case
    {
        const char* what;
        bool measured;
        int stage; // the worker's stage when the mix is handed over
        float progress;
        const char* before;
    };
    const Case cases[] = {
        { "first mix", false, 0, 0.0f, "OPEN THE MIX" },
        { "while checking the last master", true, 4, 0.5f, "checking 50 %" },
    };
    for (const auto& c : cases)
    {
        FileRig rig;
        auto& a = rig.proc->assistant;
        a.analysisValid.store(c.measured);
        a.workStage.store(c.stage);
        a.progress.store(c.progress);
        // One tick brings the window up to date with the state set by hand. Without it the text
        // before the handover would not be known.
        rig.panel->timerCallback();
        EXPECT_EQ(rig.panel->mixWindow.text, c.before) << c.what;

        rig.panel->openMix(rig.file("next.wav"));
        // A single tick with the worker stopped. In the second row the check had reached 0.5, and
        // the window must say "reading 0 %" and neither "checking" nor "reading 50 %".
        rig.panel->timerCallback();
        EXPECT_EQ(rig.panel->mixWindow.text, "reading 0 %") << c.what;
        EXPECT_EQ(rig.panel->mixWindow.colour, lt::ui::ink::lcdAmber) << c.what;
        // The guide is worked out from the processor's state alone, with an empty Guide and no mix
        // measured passed in, so it has to agree with YOUR MIX through guideStageOf().
        const auto steps = lt::ui::guideSteps(lt::ui::guideStageOf(*rig.proc), lt::Guide {}, nullptr);
        EXPECT_EQ(steps[0].sub, "reading 0 %") << c.what;
        EXPECT_EQ(steps[0].state, 1) << c.what;
        EXPECT_EQ(lt::ui::guideStatus(lt::ui::guideStageOf(*rig.proc), lt::Guide {}).text,
                  "Reading next.wav into memory. Nothing is changed yet.")
            << c.what;
    }
}

// While a file is read the guide names that file, not the mix held before it.
TEST(MixMenu, TheGuideNamesTheFileBeingRead)
{
    FileRig rig;
    auto& a = rig.proc->assistant;
    const auto held = rig.file("held mix.wav");
    {
        // Puts a held mix in place directly, as if it had been measured. Its name is the one the
        // guide could wrongly show while another file is read.
        const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
        a.mixFile = held.getFullPathName();
    }
    a.analysisValid.store(true);
    // Works the stage out again on each call, so one lambda follows the state through all the
    // steps below.
    auto status = [&] { return lt::ui::guideStatus(lt::ui::guideStageOf(*rig.proc), lt::Guide {}).text; };

    // A reference read by the worker, then the held mix read again.
    a.startReading(rig.file("a reference.flac"));
    EXPECT_EQ(status(), "Reading a reference.flac into memory. Nothing is changed yet.");
    a.startReading(held);
    EXPECT_EQ(status(), "Reading held mix.wav into memory. Nothing is changed yet.");

    // A new mix handed over: named from the first tick, and while the worker reads it.
    const auto next = rig.file("next.wav");
    rig.panel->openMix(next);
    EXPECT_EQ(status(), "Reading next.wav into memory. Nothing is changed yet.");
    // Plays the worker taking the request. From here on the name has to come from what
    // startReading() noted and no longer from the waiting request, and the sentence must not
    // change in between.
    a.reqOpenMix.store(false);
    a.startReading(next);
    EXPECT_EQ(status(), "Reading next.wav into memory. Nothing is changed yet.");
}

//==============================================================================
namespace
{
// The face over a processor whose worker runs, as in a host: the test turns
// the processor's and the panel's timers while the worker works.
struct LiveRig
{
    lt::test::TempHome home;
    lt::test::TempPresetFolder presets;
    juce::File dir = home.folder().getChildFile("mixes");
    std::unique_ptr<LumentraceProcessor> proc = lt::test::makeProcessor();
    std::unique_ptr<Panel> panel;
    std::vector<Panel::ChooserDone> answers;

    LiveRig()
    {
        dir.createDirectory();
        // A host sets these before it prepares a plugin. Calling prepareToPlay() directly does not
        // by itself set what getSampleRate() and getBlockSize() return. The worker is left running
        // here, unlike in FileRig.
        proc->setRateAndBufferSizeDetails(48000.0, 512);
        proc->prepareToPlay(48000.0, 512);
        panel = std::make_unique<Panel>(*proc);
        // settle() turns the panel's tick itself, on the test's thread, so the timer must not run
        // beside it.
        panel->stopTimer();
        panel->launchChooser = [this](const Panel::ChooserRequest&, Panel::ChooserDone done) {
            answers.push_back(std::move(done));
        };
    }
    ~LiveRig()
    {
        // As in FileRig, the panel must be gone before answers, which its chooser callback writes
        // to, and before the processor is released.
        panel.reset();
        proc->releaseResources();
    }
    // Both timers turn until nothing runs, waits or is scheduled.
    bool settle(double seconds = 180.0)
    {
        auto& a = proc->assistant;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Counts the passes in a row that found everything at rest.
        int quiet = 0;
        while (std::chrono::steady_clock::now() < until)
        {
            proc->timerCallback();
            panel->timerCallback();
            // An idle worker is not enough. Its results wait in the done flags until a timer takes
            // them up, and a non-zero stamp is a change that a later tick will still act on.
            const bool rests = a.workerIdle() && proc->engine.jobState.load() == lt::Engine::jobIdle
                               && !a.solveDone.load() && !a.gainDone.load() && !a.verifyDone.load() && !a.genreDirty.load()
                               && !a.guidePending && a.amountStamp == 0 && a.tgtLufsChangedAt == 0 && a.verifyStamp == 0;
            // One busy pass starts the count again. 21 restful passes in a row are needed, with 5
            // ms of sleep between them, so at least 100 ms of rest: a short gap between two stages
            // of the work is not taken for the end.
            quiet = rests ? quiet + 1 : 0;
            if (quiet > 20)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Out of time. The callers assert on the result, as checks on half-finished work would
        // only mislead.
        return false;
    }
    // Opens a file through YOUR MIX > Open..., as the user picks it in the chooser.
    void openThroughTheMenu(const juce::File& f)
    {
        // 1 is the Open entry. The recents and the held mix can be empty because that entry does
        // not need them here.
        panel->mixMenuResult(1, {}, {});
        // A failed ASSERT leaves this helper only, and the calling test goes on to its own next
        // check.
        ASSERT_FALSE(answers.empty());
        // back() is the chooser launched just now. Answers already used by earlier calls stay in
        // the vector.
        answers.back()({ f });
    }
    // The point is the middle of the face, away from the REFERENCE key, so the file is taken as a
    // mix.
    void drop(const juce::File& f) { panel->filesDropped({ f.getFullPathName() }, 640, 460); }
};

// The guide's status sentence as the screen paints it, its lines joined.
juce::String guideStatusText(lt::ui::Panel& panel)
{
    juce::StringArray status;
    // Finds the sentence by where it is painted: the lines between y 84 and 118, right of x 20.
    // These limits belong to the guide page's layout and have to move with it. The lines are
    // joined with spaces so that a search still matches text that was wrapped.
    for (const auto& line : lt::test::paintedLines(panel.screen))
        if (line.start.y > 84.0f && line.start.y < 118.0f && line.start.x > 20.0f)
            status.add(line.text);
    return status.joinIntoString(" ");
}

// What of the mix held a refusal must leave alone.
struct Held
{
    juce::String mixFile;
    float integrated = 0.0f, duration = 0.0f;
    lt::ParamMap params;
    bool verified = false;

    // Copies everything out, so that two snapshots taken at different times compare by value. The
    // parameters are read before the lock is taken, since only the assistant's fields need it.
    static Held of(LumentraceProcessor& p)
    {
        Held h;
        lt::AllP now;
        p.readParams(now);
        h.params = lt::captureParams(now);
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        h.mixFile = p.assistant.mixFile;
        h.integrated = p.assistant.analysis.integrated;
        h.duration = p.assistant.analysis.duration;
        h.verified = p.assistant.verifyShownValid;
        return h;
    }
    // Compares the floats exactly. That holds because a refusal must leave the stored numbers
    // untouched, not arrive at similar ones.
    bool operator==(const Held&) const = default;
};

// One string per finding, title and both sentences, so that a test can search for a word wherever
// it occurs.
std::vector<juce::String> findingTexts(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    std::vector<juce::String> out;
    for (const auto& f : p.assistant.findings)
        out.push_back(f.title + ": " + f.did + " " + f.why);
    return out;
}
} // namespace

// A file of exactly 3 seconds (144,000 frames at 48 kHz) whose first and
// last samples are 0, as a tone that starts at phase 0 has them: long enough
// to measure, and measured ("it lasts 3.0 seconds, and a measurement needs
// at least 3 seconds" before, its sound from first to last being 4 samples
// short of 3 seconds).
TEST(RefusedMix, AFileOfExactlyTheLeastLengthIsMeasured)
{
    LiveRig rig;
    lt::test::MixOptions o;
    o.seconds = 3.0;
    o.sampleRate = 48000.0;
    auto mix = lt::test::syntheticMix(o);
    ASSERT_EQ(mix.left.size(), 144000u);
    // Two samples at each end of both channels become 0. From the first to the last sound there
    // are then at most 143,996 samples, 4 short of the 144,000 in the file, so the least length
    // has to be judged by the file's frames.
    for (auto* channel : { &mix.left, &mix.right })
        for (size_t i : { size_t { 0 }, size_t { 1 }, channel->size() - 2, channel->size() - 1 })
            (*channel)[i] = 0.0f;
    const juce::File file = rig.dir.getChildFile("three seconds.wav");
    ASSERT_TRUE(lt::test::writeWav(file, mix));
    rig.drop(file);
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.panel->help.text.contains("Could not measure")) << rig.panel->help.text;
    ASSERT_TRUE(rig.proc->assistant.analysisValid.load());
    // Declared after the rig, so it is let go before the rig's destructor closes the panel and
    // releases the processor.
    const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
    EXPECT_EQ(rig.proc->assistant.mixFile, file.getFullPathName());
    EXPECT_NEAR(rig.proc->assistant.analysis.duration, 3.0f, 1e-4f);
}

// A mix that is refused (not audio, a folder, a format not read, too short,
// silent), opened through YOUR MIX > Open... or dropped on the face: the
// reason shows where the reading message was, the mix held before and its
// master stay as they were, and the file never enters RECENT.
TEST(RefusedMix, TheReasonShowsAndNothingElseChanges)
{
    LiveRig rig;
    lt::test::MixOptions o;
    o.seconds = 12.0;
    o.sampleRate = 48000.0;
    const juce::File good = rig.dir.getChildFile("night drive.wav");
    ASSERT_TRUE(lt::test::writeWav(good, lt::test::syntheticMix(o)));
    rig.openThroughTheMenu(good);
    // The good mix has to be read, measured, solved and checked to the end before the snapshot
    // below. Otherwise its own unfinished work would look like a change made by a refusal.
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.proc->assistant.analysisValid.load());
    const juce::StringArray recent { good.getFullPathName() };
    ASSERT_EQ(lt::Assistant::recentMixes(), recent) << "a mix read and measured enters the list";
    const Held before = Held::of(*rig.proc);
    ASSERT_EQ(before.mixFile, good.getFullPathName());

    const juce::File text = rig.dir.getChildFile("singularity-music_007-2_all-stems-premaster.wav");
    ASSERT_TRUE(text.replaceWithText("Package: lumentrace\nVersion: 2.0.0\n"));
    const juce::File folder = rig.dir.getChildFile("Folder mix.wav");
    // A directory whose name ends in .wav, so the name alone cannot give the reason.
    ASSERT_TRUE(folder.createDirectory());
    const juce::File opus = rig.dir.getChildFile("opus mix.ogg");
    // The sample lies in the folder named by the environment variable LT_TEST_DATA, which must be
    // set for this test. It gets the ending .ogg, one the mix chooser offers, so the refusal has
    // to come from what is in the file.
    ASSERT_TRUE(juce::File(juce::String(std::getenv("LT_TEST_DATA"))).getChildFile("tone440.opus").copyFileTo(opus));
    lt::test::MixOptions shortMix = o;
    shortMix.seconds = 2.0;
    const juce::File tooShort = rig.dir.getChildFile("intro.wav");
    ASSERT_TRUE(lt::test::writeWav(tooShort, lt::test::syntheticMix(shortMix)));
    lt::Capture quiet;
    quiet.sampleRate = 48000.0;
    // 960,000 samples of zero, twenty seconds, well over the least length: silence is then the
    // only reason left.
    quiet.left.assign(48000 * 20, 0.0f);
    quiet.right = quiet.left;
    const juce::File silent = rig.dir.getChildFile("silence.wav");
    ASSERT_TRUE(lt::test::writeWav(silent, quiet));

    // The closing sentence when a mix is held. It opens with a space because it is added straight
    // after each reason.
    const juce::String kept = " The mix measured before and its master stay as they were.";
    struct Case
    {
        const char* how;
        juce::File file;
        bool dropped;
        juce::String text;
    };
    const Case cases[] = {
        { "a text file named like audio", text, false, "Could not read it: not a readable audio file." + kept },
        { "a folder named like audio", folder, true, "Could not read it: it is a folder, not a file." + kept },
        { "an Opus file", opus, false, "Could not read it: Opus audio is not supported." + kept },
        { "two seconds", tooShort, true,
          "Could not measure it: it lasts 2.0 seconds, and a measurement needs at least 3 seconds." + kept },
        { "twenty seconds of silence", silent, true, "Could not measure it: it is silent from start to end." + kept },
    };
    // All five refusals run on the same rig, one after the other, against the one snapshot, so a
    // small change by any of them would fail there and in the rows that follow.
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.how);
        if (k.dropped)
            rig.drop(k.file);
        else
            rig.openThroughTheMenu(k.file);
        // Looked at before settle() turns a timer, so this is the message written by the handover
        // itself. The refusal must later replace it.
        EXPECT_EQ(rig.panel->help.text,
                  "Reading the whole track, measuring it, building the master, then checking it on the whole track.");
        if (k.file == text)
            lt::test::paintScreen(*rig.panel, "refused-mix/reading");
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.panel->help.title, "THE MIX");
        EXPECT_EQ(rig.panel->help.value, k.file.getFileName());
        EXPECT_EQ(rig.panel->help.text, k.text);
        EXPECT_TRUE(Held::of(*rig.proc) == before) << "the mix held and its master are as they were";
        EXPECT_EQ(lt::Assistant::recentMixes(), recent) << "a refused file never enters RECENT";
        EXPECT_EQ(rig.proc->engine.jobState.load(), lt::Engine::jobIdle);
        // The next hover takes the help window; the guide's status line keeps
        // the refusal, the file named.
        rig.panel->mixWindow.onEnter();
        EXPECT_EQ(rig.panel->help.title, "THE MIX");
        EXPECT_NE(rig.panel->help.text, k.text);
        rig.panel->timerCallback();
        // The help window names the file in its value, so its text says "it"; the guide names it
        // in the sentence. " it: " becomes the file name: "Could not read it: it is a folder"
        // turns into "Could not read Folder mix.wav: it is a folder", the second "it" staying.
        EXPECT_TRUE(guideStatusText(*rig.panel).contains(
            k.text.replaceFirstOccurrenceOf(" it: ", " " + k.file.getFileName() + ": ")))
            << guideStatusText(*rig.panel);
        if (k.file == text)
            lt::test::paintScreen(*rig.panel, "refused-mix/not-audio");
    }
    lt::test::paintScreen(*rig.panel, "refused-mix/silent");

    // A refused reference, dropped on the REFERENCE key: its reason, and no reference.
    const auto key = rig.panel->referenceKey.getBounds().getCentre();
    rig.panel->filesDropped({ text.getFullPathName() }, key.x, key.y);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.panel->help.title, "REFERENCE");
    EXPECT_EQ(rig.panel->help.value, text.getFileName());
    EXPECT_EQ(rig.panel->help.text, "Could not read it: not a readable audio file. No reference was added.");
    std::vector<lt::Reference> refs;
    rig.proc->assistant.copyReferences(refs);
    EXPECT_TRUE(refs.empty());
    EXPECT_TRUE(Held::of(*rig.proc) == before);
    lt::test::paintScreen(*rig.panel, "refused-mix/reference");

    // The next good mix still enters the list, at the top.
    const juce::File next = rig.dir.getChildFile("next.wav");
    ASSERT_TRUE(lt::test::writeWav(next, lt::test::syntheticMix(o)));
    rig.drop(next);
    ASSERT_TRUE(rig.settle());
    // The newest comes first and the first good mix is second. None of the refused files lies
    // between them.
    EXPECT_EQ(lt::Assistant::recentMixes(), (juce::StringArray { next.getFullPathName(), good.getFullPathName() }));
    EXPECT_FALSE(guideStatusText(*rig.panel).contains("Could not")) << "the new mix's status replaces the refusal";
}

// A solve of the mix held, stopped because a file was handed over, is made
// again when that file is refused: the master ends solved for the genre the
// user chose, not left with the plan from before.
TEST(RefusedMix, WorkStoppedForTheFileGoesOn)
{
    LiveRig rig;
    lt::test::MixOptions o;
    o.seconds = 40.0;
    o.sampleRate = 48000.0;
    const juce::File good = rig.dir.getChildFile("held.wav");
    ASSERT_TRUE(lt::test::writeWav(good, lt::test::syntheticMix(o)));
    rig.openThroughTheMenu(good);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.proc->assistant.analysisValid.load());

    // Four further on, wrapped to stay within the table: with 10 genres, 8 would become 2. This is
    // a genre other than the current one unless the number of genres divides 4.
    const int genre = (rig.proc->assistant.currentSettings().genre + 4) % lt::kNumGenres;
    const juce::String genreName = lt::kGenreNames[genre];
    rig.proc->assistant.setGenreInternal(genre, true, true);
    // The drop has to land while a solve is under way, since without one there would be no stopped
    // work to make again.
    ASSERT_TRUE(lt::test::waitFor([&] { return rig.proc->assistant.workStage.load() == lt::Assistant::workSolving; }, 30.0));
    const juce::File text = rig.dir.getChildFile("readme.wav");
    ASSERT_TRUE(text.replaceWithText("words"));
    rig.drop(text);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.panel->help.text.upToFirstOccurrenceOf(":", false, false), "Could not read it");
    const auto texts = findingTexts(*rig.proc);
    // The genre's name appears in the findings only if a solve for it was carried through, so it
    // proves that the work was made again after the refusal.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const juce::String& t) { return t.contains(genreName); }))
        << "the findings are those of a solve for " << genreName;
    bool verified = false;
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        verified = rig.proc->assistant.verifyShownValid;
    }
    EXPECT_TRUE(verified);
    // The hash noted by the check must equal that of the chain as it stands now. A check of the
    // plan from before the genre change would differ.
    EXPECT_EQ(rig.proc->assistant.verifiedHash, rig.proc->assistant.chainHash()) << "the master playing is the one checked";
}

// The answers are used by number: 0 adds three files, 1 is cancelled, 2 belongs to the mix
// chooser, and 3 to the reference chooser that replaced it.
TEST(Choosers, ReferencesInOrderCancelAndReplacement)
{
    FileRig rig;
    rig.panel->openReferenceChooser();
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.asked[0].several);
    EXPECT_EQ(rig.asked[0].title,
              "Add a reference: a released track to compare with (only measured, never processed)");
    const juce::Array<juce::File> three { rig.file("one.wav"), rig.file("two.flac"), rig.file("three.m4a") };
    rig.answers[0](three);
    // The files queue in the order they were picked, while the help window names the first one
    // only.
    EXPECT_EQ(rig.pendingRefs(),
              (juce::StringArray { three[0].getFullPathName(), three[1].getFullPathName(), three[2].getFullPathName() }));
    EXPECT_EQ(rig.panel->help.title, "REFERENCE");
    EXPECT_EQ(rig.panel->help.value, "one.wav");

    // Cancelled: nothing.
    rig.panel->openReferenceChooser();
    rig.panel->help.value = "UNTOUCHED";
    // An empty array is how the chooser reports a cancelled dialog. The queue keeps its three
    // files and the help is not written.
    rig.answers[1]({});
    EXPECT_EQ(rig.pendingRefs().size(), 3);
    EXPECT_EQ(rig.panel->help.value, "UNTOUCHED");

    // The reference chooser replaces a mix chooser still open: the mix chooser's answer is dropped.
    rig.panel->openMixChooser();
    rig.panel->openReferenceChooser();
    // The test calls the replaced chooser's answer by hand, as if it came late. It must be ignored
    // even though it carries a file that exists.
    rig.answers[2]({ rig.file("mix.wav") });
    EXPECT_FALSE(rig.proc->assistant.reqOpenMix.load());
    rig.answers[3]({ rig.file("four.wav") });
    // The fourth file joins the three still waiting; a new choice adds to the queue and does not
    // replace it.
    EXPECT_EQ(rig.pendingRefs().size(), 4);
}

//==============================================================================
TEST(DragAndDrop, FeedbackAndDrops)
{
    FileRig rig;
    auto& f = *rig.panel;
    const auto wav = rig.file("mix.wav");
    const juce::StringArray one { wav.getFullPathName() };
    const auto key = f.referenceKey.getBounds();
    const juce::Point<int> middle(640, 460);

    // Only audio is offered.
    EXPECT_TRUE(f.isInterestedInFileDrag(one));
    // A folder and a text file both exist but neither is audio, so the drag is not taken.
    EXPECT_FALSE(f.isInterestedInFileDrag({ rig.dir.getFullPathName(), rig.file("notes.txt").getFullPathName() }));
    EXPECT_FALSE(f.isInterestedInFileDrag({ "mix.wav" })) << "not an absolute path";

    // Mix mode from a module page: the guide page, REFERENCE dark.
    f.showPage(3);
    f.fileDragEnter(one, middle.x, middle.y);
    EXPECT_EQ(f.screen.dropMode, 1);
    EXPECT_EQ(f.page, lt::ui::kPageGuide);
    EXPECT_FALSE(f.referenceKey.lit);

    // Within 8 px of the key: reference mode, lit across ticks, the page stays.
    f.showPage(5);
    // A point on or around the REFERENCE key and the drop mode expected there: 1 is the mix, 2 is
    // a reference.
    struct Spot
    {
        int x, y, mode;
    };
    // The key's area grown by 8 on each side, with the left and top edges inside and the right and
    // bottom edges outside, as JUCE rectangles count. For a key from x 100 to 150 that is 92 to
    // 157: 91 and 158 are mix mode.
    const Spot spots[] = {
        { key.getX() - 8, key.getY() - 8, 2 },          { key.getRight() + 7, key.getBottom() + 7, 2 },
        { key.getX() - 9, key.getCentreY(), 1 },        { key.getRight() + 8, key.getCentreY(), 1 },
        { key.getCentreX(), key.getCentreY(), 2 },
    };
    for (const auto& s : spots)
    {
        // Mix mode moves to the guide page, so page 5 is shown again for each spot. Without this a
        // reference spot after a mix spot would start from the guide.
        f.showPage(5);
        f.fileDragMove(one, s.x, s.y);
        EXPECT_EQ(f.screen.dropMode, s.mode) << s.x << "," << s.y;
        EXPECT_EQ(f.referenceKey.lit, s.mode == 2);
        EXPECT_EQ(f.page, s.mode == 2 ? 5 : lt::ui::kPageGuide);
    }
    // A tick sets the key lights afresh from the processor's state, which knows nothing of a drag,
    // so the light has to be kept up on purpose. Two ticks show that it lasts.
    f.timerCallback();
    f.timerCallback();
    EXPECT_TRUE(f.referenceKey.lit) << "the tick keeps the drop light";
    f.stopTimer();

    // Alt anywhere.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    f.fileDragMove(one, middle.x, middle.y);
    EXPECT_EQ(f.screen.dropMode, 2);
    // currentModifiers is one static value for the whole process. Left at Alt it would turn the
    // drops below, and those of later tests, into references.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    // Leaving clears both.
    f.fileDragExit(one);
    EXPECT_EQ(f.screen.dropMode, 0);
    EXPECT_FALSE(f.referenceKey.lit);
    // One more tick, to see that the light does not come back once the drag has left.
    f.timerCallback();
    f.stopTimer();
    EXPECT_FALSE(f.referenceKey.lit);

    // A text file and two WAVs in mix mode: the first WAV only.
    const auto second = rig.file("second.wav");
    // The text file comes first and is skipped, so the mix is the first audio file and not the
    // first file. The second WAV is dropped silently: it is not queued as a reference either.
    f.filesDropped({ rig.file("readme.txt").getFullPathName(), wav.getFullPathName(), second.getFullPathName() },
                   middle.x, middle.y);
    EXPECT_TRUE(rig.proc->assistant.reqOpenMix.load());
    EXPECT_EQ(rig.pendingMix(), wav.getFullPathName());
    EXPECT_TRUE(rig.pendingRefs().isEmpty());
    EXPECT_EQ(f.screen.dropMode, 0);

    // Three audio files on the key: queued in drop order, the first one named.
    const juce::StringArray refs { rig.file("r1.wav").getFullPathName(), rig.file("r2.aiff").getFullPathName(),
                                   rig.file("r3.mp3").getFullPathName() };
    // Moving over the key lights it first, so the check that it is dark after the drop has
    // something to show.
    f.fileDragMove(refs, key.getCentreX(), key.getCentreY());
    f.filesDropped(refs, key.getCentreX(), key.getCentreY());
    EXPECT_EQ(rig.pendingRefs(), refs);
    EXPECT_EQ(f.help.title, "REFERENCE");
    EXPECT_EQ(f.help.value, "r1.wav");
    EXPECT_FALSE(f.referenceKey.lit);

    // The same reference again: the help window is not written again.
    const int before = f.repaintRequests();
    f.filesDropped(refs, key.getCentreX(), key.getCentreY());
    EXPECT_EQ(f.repaintRequests(), before);
}

TEST(DragAndDrop, Screenshots)
{
    FileRig rig;
    auto& f = *rig.panel;
    const juce::StringArray one { rig.file("mix.wav").getFullPathName() };
    f.showPage(1);
    // One drag painted in its two looks: over the middle of the face, then on the key.
    f.fileDragEnter(one, 640, 460);
    lt::test::paintScreen(f, "drop-mix");
    const auto key = f.referenceKey.getBounds();
    f.fileDragMove(one, key.getCentreX(), key.getCentreY());
    lt::test::paintScreen(f, "drop-reference");
    EXPECT_TRUE(f.referenceKey.lit);
}

//==============================================================================
TEST(ModulePresetMenu, HeaderSuggestionsAndBusy)
{
    const auto& eq = lt::modulePresets(1);
    ASSERT_GE(eq.size(), 6u);
    lt::ui::PresetMenuInputs in;
    in.module = 1;
    // need and notes run parallel to the module's presets, one element for each, so both are
    // filled to the catalogue's size before single elements are set.
    in.need.assign(eq.size(), 0.0f);
    for (size_t i = 0; i < eq.size(); ++i)
        in.notes.add({});

    auto menu = lt::ui::modulePresetMenu(in);
    EXPECT_EQ(menu[0].text, "EQ PRESETS: open your mix and they fit themselves to it");
    EXPECT_EQ(titled(menu, "SUGGESTED FOR THIS TRACK"), nullptr);

    // Five over 0.75 and one exactly 0.75: the four highest, highest first.
    const float needs[] = { 0.8f, 0.95f, 0.75f, 0.9f, 0.76f, 0.85f };
    for (size_t i = 0; i < 6; ++i)
        in.need[i] = needs[i];
    in.analysed = true;
    // The limit for a note: 90 characters are shown whole, and 91 are cut to the first 88 with
    // three dots after them.
    in.notes.set(1, juce::String::repeatedString("n", 90));
    in.notes.set(3, juce::String::repeatedString("m", 91));
    menu = lt::ui::modulePresetMenu(in);
    EXPECT_EQ(menu[0].text, "EQ PRESETS: each one is fitted to your mix when applied");
    size_t at = 0;
    while (at < menu.size() && menu[at].text != "SUGGESTED FOR THIS TRACK")
        ++at;
    ASSERT_LT(at + 4, menu.size());
    // The ids are preset indices plus 1. Sorted by need, 0.95, 0.9, 0.85 and 0.8 lie at indices 1,
    // 3, 5 and 0, which gives 2, 4, 6, 1. The fifth, 0.76, is over the mark but falls to the limit
    // of four.
    const int order[] = { 2, 4, 6, 1 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(menu[at + 1 + static_cast<size_t>(k)].id, order[k]);
    EXPECT_TRUE(menu[at + 5].header) << "the catalogue follows four suggestions";
    EXPECT_EQ(menu[at + 1].text, juce::String(eq[1].name) + "   -   " + juce::String::repeatedString("n", 90));
    EXPECT_EQ(menu[at + 2].text, juce::String(eq[3].name) + "   -   " + juce::String::repeatedString("m", 88) + "...");

    // While a fit runs: presets, user presets, undo and save off; trash and folder on.
    in.busy = true;
    in.undoName = "Warm";
    in.userNames = { "Mine" };
    menu = lt::ui::modulePresetMenu(in);
    // 1 and 2 are presets of the catalogue, 1000 is the undo, 2000 the first user preset and 3000
    // the save. Below, 3001 shows the folder and 4000 deletes the first user preset.
    for (const int id : { 1, 2, 1000, 2000, 3000 })
        EXPECT_FALSE(lt::ui::findEntry(menu, id)->enabled) << id;
    for (const int id : { 3001, 4000 })
        EXPECT_TRUE(lt::ui::findEntry(menu, id)->enabled) << id;
    EXPECT_EQ(lt::ui::findEntry(menu, 1000)->text, "Undo \"Warm\"");
    EXPECT_EQ(lt::ui::findEntry(menu, 3001)->text, "Show the folder in the file manager");
}

TEST(ModulePresetMenu, SaveLoadUndoAndDelete)
{
    FileRig rig;
    auto& f = *rig.panel;
    const int module = 7;
    f.showPage(1);

    // Names list in natural order.
    for (const char* name : { "Preset 10", "preset 2", "Preset 1" })
        f.saveModulePreset(module, name);
    auto in = f.presetMenuInputs(module);
    EXPECT_EQ(in.userNames, (juce::StringArray { "Preset 1", "preset 2", "Preset 10" }));
    auto menu = lt::ui::modulePresetMenu(in);
    // "Preset 1" was saved last but sorts first, so the tick is on index 0, id 2000, and not on
    // the last entry.
    EXPECT_TRUE(lt::ui::findEntry(menu, 2000)->ticked) << "the last one saved";
    EXPECT_FALSE(lt::ui::findEntry(menu, 2002)->ticked);
    EXPECT_EQ(lt::ui::findEntry(menu, 1000), nullptr) << "a save offers no undo";
    EXPECT_EQ(f.help.title, "PRESET 1");
    EXPECT_EQ(f.help.value, "saved");

    // A name of forbidden characters only.
    f.saveModulePreset(module, "///");
    EXPECT_EQ(f.help.title, "PRESET");
    EXPECT_EQ(f.help.value, "not saved");
    f.help.value = "UNTOUCHED";
    f.saveModulePreset(module, "   ");
    EXPECT_EQ(f.help.value, "UNTOUCHED") << "a blank name does nothing";

    // Choosing for module 7 while the screen shows module 1 shows module 7 first.
    lt::test::setParam(*rig.proc, "li_ceil", -3.0f);
    // 2000 is index 0 of the names passed in, here "Preset 1". The names must be those the menu
    // was built from, or the id would pick another preset.
    f.modulePresetResult(module, 2000, in.userNames);
    EXPECT_NE(rig.proc->apvts.getRawParameterValue("li_ceil")->load(), -3.0f) << "the preset's ceiling is back";
    EXPECT_EQ(f.page, module);
    EXPECT_EQ(f.help.value, "your preset");
    EXPECT_EQ(f.help.text, "Loaded into LIMITER. Undo is in the same menu.");
    menu = lt::ui::modulePresetMenu(f.presetMenuInputs(module));
    ASSERT_NE(lt::ui::findEntry(menu, 1000), nullptr);
    // The undo is spent by one use, so the menu built next no longer offers it.
    f.modulePresetResult(module, 1000, in.userNames);
    EXPECT_EQ(f.help.value, "undone");
    menu = lt::ui::modulePresetMenu(f.presetMenuInputs(module));
    EXPECT_EQ(lt::ui::findEntry(menu, 1000), nullptr) << "the undo is used up";

    // A damaged file loads nothing and says so.
    lt::userPresetFolder(module).getChildFile("preset 2.xml").replaceWithText("<not a preset");
    lt::AllP before;
    rig.proc->readParams(before);
    f.modulePresetResult(module, 2001, in.userNames);
    EXPECT_EQ(f.help.value, "not loaded");
    lt::AllP after;
    rig.proc->readParams(after);
    // All parameters are compared, so a load that fails halfway and has already set some of them
    // would show.
    EXPECT_EQ(lt::captureParams(before), lt::captureParams(after));

    // Deleting goes to the Trash, and the words say what happened.
    f.modulePresetResult(module, 4000, in.userNames);
    EXPECT_EQ(f.help.value, "moved to the Trash");
    EXPECT_FALSE(lt::userPresetFolder(module).getChildFile("Preset 1.xml").exists());
    f.help.value = "UNTOUCHED";
    // The list of names is the old one and still has "Preset 1" at index 0, as when a menu is open
    // while the file goes away. Nothing is left to delete, so nothing is said.
    f.modulePresetResult(module, 4000, in.userNames);
    EXPECT_EQ(f.help.value, "UNTOUCHED") << "already gone: nothing to say";
}

TEST(ModulePresetMenu, DeleteWords)
{
    struct Row
    {
        lt::DeleteOutcome outcome;
        const char* value;
    };
    const Row rows[] = { { lt::DeleteOutcome::movedToTrash, "moved to the Trash" },
                         { lt::DeleteOutcome::deleted, "deleted" },
                         { lt::DeleteOutcome::failed, "not deleted" },
                         { lt::DeleteOutcome::nothingToDelete, "" } };
    for (const auto& r : rows)
    {
        // Gives either three texts (the name in capitals, the value, a sentence) or none. A JUCE
        // StringArray returns an empty string for an index out of range, so words[1] can be
        // compared with "" when the array is empty.
        const auto words = lt::ui::deleteOutcomeHelp("Mine", r.outcome);
        EXPECT_EQ(words[1], r.value);
        if (words.size() == 3)
        {
            EXPECT_EQ(words[0], "MINE");
            EXPECT_FALSE(words[2].isEmpty());
            // The sentence may speak of the Trash only when the file really went there, not when
            // it was deleted for good or could not be deleted.
            EXPECT_EQ(words[2].contains("in the Trash"), r.outcome == lt::DeleteOutcome::movedToTrash);
        }
        else
            EXPECT_TRUE(words.isEmpty());
    }
}

//==============================================================================
TEST(PanelWiring, EveryCallbackIsSet)
{
    FileRig rig;
    auto& f = *rig.panel;
    // A callback's name for the failure message, and whether it is set. An empty std::function
    // throws when it is called, so an unset one would show only when a user reaches that control.
    struct Field
    {
        const char* name;
        bool set;
    };
    std::vector<Field> fields {
        { "genre get", bool(f.genreWindow.currentChoice) },  { "genre set", bool(f.genreWindow.onChoice) },
        { "style get", bool(f.styleWindow.currentChoice) },  { "style set", bool(f.styleWindow.onChoice) },
        { "loud get", bool(f.loudWindow.currentChoice) },    { "loud set", bool(f.loudWindow.onChoice) },
        { "tone get", bool(f.toneWindow.currentChoice) },    { "tone set", bool(f.toneWindow.onChoice) },
        { "solo get", bool(f.soloWindow.currentChoice) },    { "solo set", bool(f.soloWindow.onChoice) },
        { "stream get", bool(f.streamWindow.currentChoice) }, { "stream set", bool(f.streamWindow.onChoice) },
        { "mix click", bool(f.mixWindow.onClick) },          { "mix enter", bool(f.mixWindow.onEnter) },
        { "mix exit", bool(f.mixWindow.onExit) },            { "compare click", bool(f.compareText.onClick) },
        { "compare enter", bool(f.compareText.onEnter) },    { "readout help", bool(f.readout.onHelp) },
        { "readout end", bool(f.readout.onHelpEnd) },        { "screen help", bool(f.screen.onHelp) },
        { "screen end", bool(f.screen.onHelpEnd) },          { "screen band", bool(f.screen.onSelectBand) },
        { "screen page", bool(f.screen.onShowPage) },        { "screen finding", bool(f.screen.onSelectFinding) },
        { "screen presets", bool(f.screen.onModulePresets) }, { "screen open mix", bool(f.screen.onOpenMix) },
        { "screen fix", bool(f.screen.onFixProblem) },       { "screen add ref", bool(f.screen.onAddReference) },
        { "screen guide item", bool(f.screen.onSelectGuideItem) },
        { "gr enter", bool(f.grMeter.onEnter) },             { "gr exit", bool(f.grMeter.onExit) },
        { "lu enter", bool(f.luMeter.onEnter) },             { "lu exit", bool(f.luMeter.onExit) },
    };
    // Pointers, since the windows are to be looked at in place and not copied. A control added to
    // the panel has to be added to these lists by hand to be covered.
    for (auto* w : { &f.genreWindow, &f.styleWindow, &f.loudWindow, &f.toneWindow, &f.soloWindow, &f.streamWindow,
                     &f.winA, &f.winB })
        fields.push_back({ "window hover", bool(w->onHover) && bool(w->onLeave) });
    for (auto* k : { &f.listenKey, &f.referenceKey, &f.compareKey, &f.abKey, &f.holdKey, &f.toTargetKey, &f.guideKey,
                     &f.analysisKey, &f.presetsKey, &f.storeKey, &f.monoKey, &f.sideKey, &f.smallKey, &f.deltaKey })
        fields.push_back({ "key", bool(k->onDown) && bool(k->onEnter) && bool(k->onExit) });
    for (auto& k : f.snapKeys)
        fields.push_back({ "snap key", bool(k->onDown) && bool(k->onEnter) && bool(k->onExit) });
    for (auto& k : f.bandKeys)
        fields.push_back({ "band key", bool(k->onDown) && bool(k->onEnter) && bool(k->onExit) });
    for (auto& k : f.moduleKeys)
        fields.push_back({ "module key", bool(k->onDown) && bool(k->onEnter) && bool(k->onExit) });
    for (auto& s : f.chainStrips)
        fields.push_back({ "chain strip", bool(s.onClick) && bool(s.onDrag) && bool(s.onDrop) && bool(s.onMenu)
                                              && bool(s.onEnter) && bool(s.onExit) });
    for (const auto& field : fields)
        EXPECT_TRUE(field.set) << field.name;

    // Through the real wiring.
    f.soloWindow.onChoice(5);
    EXPECT_EQ(rig.proc->engine.soloBand.load(), 5);
    EXPECT_EQ(f.soloWindow.currentChoice(), 5);
    // A window's choice number need not be the setting's own number: choice 7 here sets style 3,
    // while choice 2 of the genre window is genre 2.
    f.styleWindow.onChoice(7);
    EXPECT_EQ(rig.proc->assistant.currentSettings().style, 3);
    f.genreWindow.onChoice(2);
    EXPECT_EQ(rig.proc->assistant.currentSettings().genre, 2);
    // A genre picked in the window counts as chosen by hand, which is what makes the LISTEN menu
    // name that genre.
    EXPECT_TRUE(rig.proc->assistant.genreHand.load());
    f.streamWindow.onChoice(2);
    EXPECT_EQ(rig.proc->engine.streamPreview.load(), 2);
    const juce::MouseEvent click = lt::test::mouseEvent(f.compareKey, { 5.0f, 5.0f }, { 5.0f, 5.0f });
    // The first press turns the comparison on and flips it at once. The second press flips it
    // back.
    f.compareKey.onDown(click);
    EXPECT_TRUE(rig.proc->engine.abActive.load());
    EXPECT_TRUE(rig.proc->engine.abFlip.load());
    f.compareKey.onDown(click);
    EXPECT_FALSE(rig.proc->engine.abFlip.load());
    const auto order = rig.proc->engine.pendingOrder.load();
    // Neither 12.9 nor -12.9 is enough to move the strip, so the pending order must be the one
    // read just before.
    f.chainStrips[2].onDrop(2, 12.9f);
    f.chainStrips[2].onDrop(2, -12.9f);
    EXPECT_EQ(rig.proc->engine.pendingOrder.load(), order);
}
