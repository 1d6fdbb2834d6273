#pragma once
// The assistant: the worker thread and its exchange, the results under
// resultsLock, the settings and choices, plan memory and AMOUNT, the A/B
// snapshots and fit basis, the timer's stages (one tick), module-preset and
// problem actions. The plug-in shell owns it; it reaches the host parameters
// through lt::ParamHost and the audio engine through lt::Engine's public face.
//
// Threads (see each group below):
//   message   the message thread: the shell's timer (tick) and the user's actions
//   worker    the worker thread (run, workerPass and the jobs)
//   audio     never touches the assistant
// "resultsLock" means every reader and writer holds it; "atomic" means any
// thread reads it with a load; "message only" means no other thread reads it.

#include "analysis/Analysis.h"
#include "analysis/Capture.h"
#include "analysis/Insight.h"
#include "assistant/GuideInputs.h"
#include "assistant/ListenHandover.h"
#include "assistant/Verification.h"
#include "assistant/ResultsLock.h"
#include "assistant/WorkerThread.h"
#include "engine/Engine.h"
#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "explain/Problems.h"
#include "params/ParamHost.h"
#include "params/ParamIo.h"
#include "params/Params.h"
#include "presets/ModulePresets.h"
#include "solver/Plan.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace lt
{

// The note a fresh instance opens with: what to do first, and what plays
// until then, from the modules switched on (in the order word's chain order)
// and the LIMITER's GAIN.
juce::String firstRunNoteOf(const bool on[kNumModules], juce::uint64 order, float limiterGain);

class Assistant
{
public:
    //==========================================================================
    // Nested types.

    struct Basis
    {
        bool valid = false;
        lt::AllP params;
        int order[lt::kNumModules] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
        bool amKnown = false;
        float amMb[3] = { 1.0f, 1.0f, 1.0f };
        float amClip = 1.0f;
        juce::String name;
        juce::uint64 hash = 0;
    };

    struct ScFix
    {
        bool valid = false;
        bool autoSet = false;
        int kind = 0;
        int row = -1;
        juce::String title;
        lt::ScP sculptor;
        // What a solve did to it where it worked against a figure, in words
        // after "SCULPTOR: " ("AMOUNT halved to 25 %: ..."); empty: as set.
        juce::String turned;
    };

    struct PresetMark
    {
        int index = -1;
        juce::String name;
        lt::ParamMap before, after;
    };

    enum WorkStage : int
    {
        workIdle = 0,
        workReading = 1,
        workAnalysing = 2,
        workSolving = 3,
        workVerifying = 4
    };


    //==========================================================================
    // host: the parameters as the shell hands them; engine: the audio engine.
    Assistant(lt::ParamHost& host, lt::Engine& engine);
    ~Assistant();

    // Starts the assistant once the parameters are bound: the loudness target,
    // the first-run note, the Sculptor target block and the worker thread.
    void start();
    // Stops the worker thread (waits for it); the destructor calls it too.
    void stop();

    // The timer's stages, in order (message thread; the shell's 66 ms timer
    // calls it while it holds the engine's prepare lock).
    void tick();

    // The worker thread's loop.
    void run();
    // True once the worker thread was asked to exit.
    bool threadShouldExit() const { return workerThread.threadShouldExit(); }

    // The parameters through the host (forwarded to lt::ParamHost).
    void readParams(lt::AllP& out) const { paramHost.readParams(out); }
    void writeParams(const lt::AllP& p) { paramHost.writeParams(p); }

    // LISTEN: arms a capture (only while idle); the worker sizes the buffers
    // and hands them to the audio thread. False when busy.
    bool startListen(bool reference, bool fit, int slot);
    // The LISTEN key (REFERENCE for a reference) while a capture runs: one of
    // kListenMinSeconds or more ends and is handed over (true); a shorter one
    // is dropped, and the sentence that says so goes on the face and among
    // the notes.
    bool stopListenByHand();
    // Why the last LISTEN ended without a master or a reference learned ("" once
    // the next LISTEN or mix job starts).
    juce::String listenEndText() const;
    // For the mix held when LISTEN heard it: why and where the capture
    // stopped ("" for a mix read from a file or restored with the project).
    juce::String heardStopText() const;
    // What the last restore of a damaged saved state said, for the face while
    // that note stands first among the notes ("" otherwise).
    juce::String damagedStateText() const;

    // The parameters and the engine this assistant works on.
    lt::ParamHost& paramHost;
    lt::Engine& engine;

    //==========================================================================
    // Data members, in declaration order.

    // Snapshots and fit basis. message writes them; the saved state (any
    // thread) reads basis and presetName under resultsLock; the rest is
    // message only.
    bool autoFollow = true;
    juce::uint64 snapSamples = 0;
    juce::uint64 lastSamplesSeen = 0;
    Basis basis;
    bool fitArmed = false;
    lt::SolveSettings fitSettings;
    int fitOrder[lt::kNumModules] = {};
    juce::String presetName;

    // Host parameters' raw on-switches (set once by start, before the worker
    // and the timer run; the values are atomic).
    std::atomic<float>* onRaw[lt::kNumModules] = {};

    // Worker exchange between message and worker. Flags, stages and progress
    // are atomic (any thread reads them); files, captures, the analysis, the
    // settings, the plan and the results are read and written under
    // resultsLock; wakeEvent wakes the worker.
    lt::ResultsLock resultsLock;
    std::shared_ptr<const lt::Capture> heardCapture;
    // The digital silence cut around the mix heard: where heardCapture starts
    // and ends within the mix file, or, for a LISTEN capture, how much of the
    // song the host played before its first sound, with those samples
    // (heardFrom is the first sound's place in the song). The master is
    // rendered with it, as the plug-in plays the file or the song.
    lt::SilentEdges heardEdges;
    lt::Capture pendingCapture;
    lt::HeardLead pendingLead; // what the song played before pendingCapture's first sound
    juce::String mixFile;
    juce::String readingFile; // the file the worker reads now (its name shown while reading)
    juce::String readNote;
    // The read note's posting (resultsLock): readNoteGen advances with every
    // new readNote, readNotePosted is the one the timer has handled;
    // postedReadNote is the text it put among the notes, mixReadNote the one
    // of the mix held, which stays above the notes of its plans.
    int readNoteGen = 0, readNotePosted = 0;
    juce::String postedReadNote, mixReadNote;
    // Why the last LISTEN ended without a master or a reference learned
    // (shorter than LISTEN needs, or what it heard could not be measured),
    // shown on the face and first among the notes until the next LISTEN or
    // mix job starts (resultsLock).
    juce::String listenEnd;
    // When the timer first saw a capture the host's stop ended (message only, 0: none).
    juce::uint32 listenStopSeenAt = 0;
    std::atomic<float> heardSec { 0.0f };
    std::atomic<bool> heardWhole { false };
    // Where the mix held begins in the host's song, s: a LISTEN capture's
    // start when the host said (below 0: unknown, or a mix file) (resultsLock).
    double heardFrom = -1.0;
    // While the worker measures a LISTEN capture of under a minute: its length
    // in seconds (0 for anything else: a whole capture, a file, a reference).
    std::atomic<float> measuringPartSec { 0.0f };
    std::vector<lt::Reference> references;
    std::atomic<int> workStage { workIdle };
    std::atomic<bool> workerBusy { false }, workerSolving { false };
    std::atomic<float> progress { 0.0f };
    juce::String pendingFile;
    // The mix file the worker reads now, until it is stored or dropped (resultsLock).
    juce::String mixRead;
    int pendingRefSlot = 0;
    std::atomic<bool> reqOpenMix { false }, reqRereadMix { false }, reqReference { false }, reqVerify { false };
    std::atomic<bool> verifyWholeTrack { false };
    std::atomic<bool> cancel { false };
    std::atomic<bool> verifyDone { false };
    std::atomic<bool> verifyPending { false };
    lt::VerifyResult verifyShown;
    lt::VerifyResult verifyResult;
    bool verifyShownValid = false;
    juce::uint64 verifiedHash = 0, verifyHash = 0;
    // The check of a heard master a host restore brought back (resultsLock):
    // the timer takes it as the check of `chain`, the chain restored, when
    // `current` (the knobs had not moved since the check when it was saved).
    struct RestoredCheck
    {
        bool valid = false;
        bool current = false;
        juce::uint64 chain = 0;
    };
    RestoredCheck restoredCheck;
    // A saved state a host restore could not read whole (resultsLock): the
    // bytes as the host gave them, handed back by every save for as long as
    // the state saved is the one that restore left (`restoredAs`), and the
    // note that told the user, which belongs to this opening and is not saved.
    struct KeptState
    {
        std::shared_ptr<const juce::MemoryBlock> original;
        juce::MemoryBlock restoredAs;
        juce::String note;
    };
    KeptState keptState;
    juce::uint32 verifyStamp = 0;
    // The chain verifyResult was rendered with: its knobs and packed order,
    // stored by the worker with the result (resultsLock); known until adopted.
    lt::AllP verifyRendered;
    juce::uint64 verifyRenderedOrder = 0;
    bool verifyRenderedKnown = false;
    // A verification stopped for other work (a reference to read, a preset to
    // fit) of the state in place: asked again once that work is done
    // (resultsLock; dropped by a restore that replaces the state or a new mix).
    bool verifyAgain = false;
    // A solve or a verification of the mix held, stopped for a mix file handed
    // over (resultsLock): made again when that file is refused, dropped when it
    // is stored or a restore replaces the state.
    bool solveStoppedForMix = false, verifyStoppedForMix = false;
    // The last file the worker refused, a mix or a reference (resultsLock);
    // refusalGen counts refusals, so that the face shows each once.
    struct Refusal
    {
        bool reference = false;
        bool read = false;     // it was read, and then found not measurable
        juce::String name;     // the file's name as shown
        juce::String reason;   // the end of a sentence: "it is a folder, not a file"
        bool mixKept = false;  // a mix measured before is still the one held
    };
    Refusal refusal;
    std::atomic<int> refusalGen { 0 };
    // Whether the mix file handed over (pendingFile) and the one being read
    // (mixRead) go to the recent list once measured, and a measured one the
    // timer still has to add (resultsLock).
    bool pendingRecent = false, readRecent = false;
    juce::String recentToAdd;
    lt::Analysis analysis;
    std::atomic<bool> analysisValid { false }, haveCapture { false };
    lt::SolveSettings settings;
    int target = 8;
    float tgtLufsSeen = -8.5f;
    juce::uint32 tgtLufsChangedAt = 0;
    juce::WaitableEvent wakeEvent { false };
    std::atomic<bool> reqAnalyse { false }, reqSolve { false }, reqGain { false };
    std::atomic<bool> solveDone { false }, gainDone { false };
    lt::Plan plan;
    lt::GainResult gainResult;
    lt::SolveSettings solveSettings;
    // The loudness target of the solve or gain search asked for last, while
    // the chain in place is its result or it is on its way; NaN once a
    // restored state, a recalled snapshot or a new mix replaced that work
    // (resultsLock).
    float targetAsked = std::numeric_limits<float>::quiet_NaN();
    // Advanced by a host restore that replaces the state (resultsLock): work
    // begun for an earlier one is dropped when it ends.
    juce::uint32 stateEpoch = 0;
    // A solve asked for while LISTEN captured, made once LISTEN is over.
    std::atomic<bool> solveAfterListen { false };

    // Offline renders (see Engine::renderPhase). While one runs nothing here
    // changes the chain: results wait for its end. Message only, but
    // renderNote (the sentence among the notes that says which master the
    // render plays), under resultsLock.
    bool heldForRender = false;     // a result waits for the render that runs
    bool appliedForRender = false;  // a result was put in place before a render's first block
    bool renderPlaysUnchecked = false; // the render that runs began, at the wait's cap, with such a result
    juce::uint32 renderClaimed = 0;    // the render (Engine::renderCount) the last claimed tick was for
    juce::uint32 renderEndsSeen = 0;
    juce::String renderNote;

    // Assistant results and interface state. worker and message write them
    // under resultsLock and others copy them under it (copyFindings,
    // copyProblems, verified, guide...); scCurve under scCurveLock (readParams
    // copies it from any thread); the generation counters and flags are
    // atomic; loudTick, meterResetAt and guidePending are message only.
    juce::String headline { "Lumentrace" };
    std::vector<lt::Note> notes;
    // The reference files that could not be read, newest first, one note per
    // file until it is read: their notes stay first when a plan's notes
    // replace the others, whichever batch of references each came in.
    std::vector<lt::Note> referenceReadNotes;
    static constexpr size_t kMaxReferenceReadNotes = 8;
    void forgetReadFailure(const juce::String& fileName); // under resultsLock
    std::vector<lt::Finding> findings;
    std::vector<lt::Issue> issues, pendingIssues;
    lt::ParamMap planValues;
    float planInLufs = -100.0f;
    juce::uint32 amountStamp = 0;
    juce::uint32 amountEpoch = 0, guideEpoch = 0; // stateEpoch when amountStamp, guidePending were set (message only)
    juce::uint32 loudTick = 0;
    lt::ScCurve scCurve;
    juce::SpinLock scCurveLock;
    juce::uint64 scCurveStamp = 0;
    float scLeadBand[2] = { 0.0f, 0.0f }; // lead band of the last insight, Hz (resultsLock)
    double scCurveSeconds = 0.0;
    lt::Insight insight;
    std::atomic<bool> insightValid { false };
    std::atomic<int> insightGen { 0 }, problemsGen { 0 };
    int anaSens = 1;
    int anaCtx = 0;
    lt::ProblemReport problems;
    juce::uint64 problemsHash = 0;
    // Where the master lands with the GAIN in force: the applied plan's or gain
    // job's landing, then each adopted verification's (resultsLock).
    lt::Landing landing;
    // The last landing whose GAIN was aimed (by a plan, a gain job or a check
    // that corrected or held it) and the chain it was aimed for
    // (gainlessChain; 0 unknown, as after a restore): a check of another
    // chain quotes no reason of that one (resultsLock).
    lt::Landing aimedLanding;
    juce::uint64 aimedChain = 0;
    std::atomic<int> changeGen { 0 };
    juce::String moduleWhy[lt::kNumModules];
    lt::ToneCredit toneCredit; // the applied plan's tonal credit (not kept with the host project)
    lt::ProblemReport masterProblems;
    std::atomic<int> verifyGen { 0 };
    ScFix scFix;
    std::atomic<bool> genreHand { false };
    std::atomic<bool> genreDirty { false };
    juce::String genreHow;
    std::map<int, juce::String> selfNotes;
    // The change the self-check made, while it is the change on its way
    // (resultsLock): the corrections it halved and the problems of the master
    // they made worse; once the plan solved with them is in place, the chain
    // that plan set. Any other change (an AMOUNT, a knob, a choice, a new mix)
    // ends it: what is on its way is then the user's.
    struct SelfChange
    {
        bool active = false;
        juce::StringArray corrections; // the findings' titles
        juce::StringArray worse;       // the master problems' titles
        bool tookOut = false;          // taken out (at half they still made those worse), not halved
        bool atHalfAmount = true;      // halved through an AMOUNT of 50 % (a move held at its limit takes less)
        bool placed = false;           // the plan solved with them is in place
        juce::uint64 chain = 0;        // the chain that plan set
        juce::uint64 written = 0;      // the chain after the check's own writes (the Sculptor's), before that plan; 0 none
        juce::uint64 settingsKey = 0;  // the choices and AMOUNTs it was made with
    };
    SelfChange selfChange;
    bool guidePending = false;
    // The look follows a mix just measured (or followed again after a
    // restore): its plan's master is the one to look at, even while the
    // master of the chain before it is still shown (message thread).
    bool lookAwaitsPlan = false;
    // How many times the self-check acted on this mix (at most three times:
    // a move it halved that still makes a line worse is taken out on a later
    // look, and a module measured against a line only once another was
    // turned down gets its own half and, if need be, its taking out).
    int selfCheckRounds = 0;
    // The mixes stored so far, and the one the findings, issues, notes and
    // module lines in place were made for; a solve's mix is kept with its
    // plan until the timer applies it (resultsLock).
    juce::uint32 mixGen = 0, planMixGen = 0, solvedMixGen = 0;
    bool solvedMixKnown = false;
    // The worker measures a mix LISTEN heard (not a reference).
    std::atomic<bool> heardMixMeasuring { false };
    juce::uint32 meterResetAt = 0;
    PresetMark presetMarks[lt::kNumModules];
    std::atomic<bool> reqPresetFit { false }, presetFitDone { false }, presetFitting { false };
    std::atomic<int> presetGen { 0 };
    int presetFitModule = 0, presetFitIndex = 0;
    lt::AllP presetFitParams;
    lt::PresetResult presetFitResult;
    juce::String presetNoteTitle, presetNoteText;
    lt::PresetResult presetPreview;

    //==========================================================================
    // Assistant: the Sculptor target block, plan memory and AMOUNT.

    // Builds the Sculptor target block and hands it to the live Sculptor;
    // returns at once when its inputs are unchanged (unless forced).
    void refreshSculptorCurve(bool force);

    // Remembers every parameter's current value as the applied plan.
    void storePlanValues();
    // Shows a plan's headline, notes, findings and module lines; the caller
    // holds resultsLock.
    void showPlanTexts(const lt::Plan& p);
    // Puts one finding's parameters back to their planned values.
    void restoreFinding(int index);
    void copyFindings(std::vector<lt::Finding>& out) const;
    // AMOUNT of one kind (or, for rings, one Repair band); re-solved later by the timer.
    void setAmount(lt::Kind kind, int slot, float amount);
    // Puts a whole module (its on-switch included) back to the plan's values.
    void putBackModule(int module);

    // The assistant's choices (assistant/Choices.cpp). Each clears fitArmed.
    // The genre (held to 0..8); the loudness knob follows it while it sits on
    // the old genre's level with the genre target chosen.
    void setGenreInternal(int genre, bool byHand, bool solve);
    // How the genre was chosen, as the screen says it.
    juce::String genreNote() const;
    void setHoldQuality(bool on);
    // Recipe bit 0..7 on or off; Keep dynamics and Loud and dense exclude each other.
    void setRecipe(int recipe, bool on);
    // Look 0..7 of lt::kLooks: its style and recipes replace the current ones.
    void applyLook(int look);
    // Re-solves the measured mix fitted to the current settings (nothing when none).
    void fitToLastListen();

    // Built-in preset index of module applied to the current parameters and
    // fitted to what is measured, without changing anything (no rendering).
    lt::PresetResult previewModulePreset(int module, int index) const;
    // Module presets: applying a computed result to one module and recording
    // it (index: a catalogue position, lt::kUserPresetIndex or
    // lt::kFixPresetIndex; before: the values the result was computed from).
    void finishModulePreset(int module, int index, const lt::AllP& before, const lt::PresetResult& result,
                            const juce::String& name);
    int modulePresetIndex(int module) const;
    // The module's last preset by name, with " (edited)" once its values were moved.
    juce::String modulePresetLabel(int module) const;
    void undoModulePreset(int module);
    // A built-in preset chosen by the user: fitted by the worker when it
    // needs the audio and a capture is held (the job idle), otherwise applied
    // at once. Nothing while a fit runs. True when it went to the worker.
    bool chooseModulePreset(int module, int index);

    // Whether a preset leaves a parameter as it is (see finishModulePreset).
    bool sameForHost(const juce::String& id, float a, float b) const;

    // A problem's Sculptor fix, and taking the last one back.
    void applyFixSetting(const lt::Problem& problem, bool autoSet);
    void undoProblemFix();

    // Computes the mix's and the master's problem reports again when their
    // keyed inputs changed (or when forced).
    void refreshProblems(bool force);
    void copyProblems(lt::ProblemReport& out) const;

    // Writes one parameter (by id, in its own unit) through a host change
    // gesture, unless its normalised value is already within 1e-7. Never
    // called while resultsLock is held. False for an unknown id.
    bool writeParamValue(const juce::String& id, float value);

    //==========================================================================
    // Timer stages (message thread), in the order the tick runs them.

    // The tick's clock: a monotonic millisecond count (tests may replace it).
    juce::uint32 (*clockMs)() = &juce::Time::getMillisecondCounter;

    void runDelayedReset(juce::uint32 now);
    void measureSnapshotLoudness();
    void matchSnapshotLevels();
    // Builds the linear-phase kernel the EQ needs and switches the phase mode.
    void updatePhaseKernel();
    void reportLatency();
    // A moved loudness target asks for a gain solve once the knob stood still.
    void followTargetKnob(juce::uint32 now);
    // AMOUNT changes ask for one solve once they stopped and the worker is idle.
    void resolveAfterAmount(juce::uint32 now);
    // Marks findings whose parameters were moved away from the plan by hand.
    void checkHandSet(juce::uint32 now);
    // Hands an ended LISTEN capture to the worker, then frees unused buffers.
    void handOverListen();
    // Puts a new read note (a file read, a LISTEN's stop) first among the notes.
    void postReadNote();
    // Adds a mix file read and measured to the recent-mixes list.
    void rememberRecentMix();
    // Replaces the sentence on why the last LISTEN ended (empty: none) on the
    // face and among the notes.
    void postListenEnd(const juce::String& sentence);
    // The solve asked for while LISTEN captured, once LISTEN is over.
    void solveAfterListenEnds();
    void takePresetFit();
    // A newly measured mix: its problems, the genre pick, the automatic
    // Sculptor fix, fresh AMOUNTs and a solve.
    void followNewMix();
    // Adopts a finished whole-track verification.
    void adoptVerification();
    // Under resultsLock: the Limiter's explanation and the diagnosis's
    // held-back line say the landing in force, with the Limiter settings li.
    void restateLanding(const lt::LiP& li, const lt::SolveSettings& settings);
    // Verifies the chain again once it has stood still after a change.
    void reverifyWhenStill(juce::uint32 now);
    // Ends the self-check's change once something else changed the chain or
    // the choices it was made with.
    void followSelfChange();
    // After the first verified plan of a new mix: halves corrections that
    // made the master worse, each once.
    void guideAndSelfCheck();
    // Writes the worker's plan (or its new limiter gain) to the host
    // parameters, keeping hand-set values, and asks for a verification.
    void applyPlanResult(juce::uint32 now);
    void applyGainResult(juce::uint32 now);
    // Asks the worker to verify the playing chain on the whole track (when a
    // capture is held); the verification may correct the GAIN.
    void requestWholeTrackVerify();
    void settleBusyState();
    // True while something on its way will change the chain: a request, a
    // job, a result not yet taken, a wait of the timer's (LISTEN capturing
    // does not count: it changes nothing until it stops).
    bool chainWillChange() const;
    // Replaces the render sentence among the notes (empty: none).
    void postRenderNote(const juce::String& sentence);
    // The note a fresh instance opens with, from the chain in force (message
    // thread), and the tick's stage that keeps it so until a mix is measured.
    juce::String firstRunNote() const;
    void followFirstRunNote();

    // What the face may show as current (message thread unless said).
    // A new master for the mix held is on its way: a solve or a gain search
    // asked for, running or not yet taken, or an AMOUNT or the loudness target
    // waiting out its pause before one.
    bool newMasterOnItsWay() const;
    // A mix on its way to replace the one held: a file handed over, being
    // read or measured, or a mix LISTEN heard being measured (any thread).
    bool newMixOnItsWay() const;
    // The findings, issues, notes and module lines in place were made for a
    // mix no longer held (any thread).
    bool planOfOtherMix() const;
    // The self-check's change while it is the one on its way (any thread;
    // inactive when none).
    SelfChange selfChangeOnItsWay() const;
    // The key of the choices and AMOUNTs a solve reads.
    static juce::uint64 settingsKey(const lt::SolveSettings& s);
    // The guide built from copies of the assistant state (no lock held while building).
    lt::Guide guide() const;
    // The guide's input, gathered from copies taken under the results lock.
    void gatherGuideSources(lt::GuideSources& out) const;

    //==========================================================================
    // Persistence (state/): findings memory, A/B snapshots, whole-master
    // presets and the recent-mixes list. Message thread unless said otherwise.

    // Adds the findings group to tree; replaces the findings memory with the
    // group tree holds (version: the format of whoever wrote it). The caller
    // holds resultsLock. Reading returns false when it left out a part the
    // tree holds damaged (a landing, findings or issues, the plan's loudness,
    // with figures no master has), counted in leftOut when given: the caller
    // says so in a note.
    struct FindingsLeftOut
    {
        bool landing = false;
        bool planLoudness = false; // planInLufs: none (-100) taken instead
        int findings = 0;
        int issues = 0;
    };
    void findingsToTree(juce::ValueTree& tree) const;
    [[nodiscard]] bool findingsFromTree(const juce::ValueTree& tree, int version, FindingsLeftOut* leftOut = nullptr);
    // The "SNAP" tree of the current state, and applying one under a basis name.
    juce::ValueTree makeSnapTree() const;
    void applySnapTree(const juce::ValueTree& tree, const juce::String& name);
    // Snapshot slots 0..3 (A..D); other slots do nothing.
    void storeSnap(int slot);
    void recallSnap(int slot);
    void clearSnap(int slot);
    static juce::File presetFolder();
    static juce::File settingsFolder();
    // Set by tests only: the preset folder, with settings in its "_settings".
    static juce::File& presetFolderOverride();
    // The preset file name (without extension) of a typed name; empty when none is left.
    static juce::String presetFileName(const juce::String& typedName);
    // Saves the whole master under a typed name; false when nothing was written
    // (an existing preset of that name is then left as it was; whyNot, when
    // given, receives the reason).
    bool savePreset(const juce::String& typedName, juce::String* whyNot = nullptr);
    void loadPreset(const juce::String& name);
    static juce::StringArray recentMixes();
    static void addRecentMix(const juce::File& mix);
    static void clearRecentMixes();

    //==========================================================================
    // Assistant: settings, chain identity, requests, references and the
    // worker's jobs (assistant/). Message thread unless said otherwise.

    // The solve settings as they stand now (any thread).
    lt::SolveSettings currentSettings() const;
    // The loudness-target row the current target matches (7 = custom).
    int targetIndex() const;
    // Identity of the chain playing now: every parameter value and the order.
    juce::uint64 chainHash() const;
    // Remembers the current settings so that the next solve is fitted to them.
    void armFit();
    // The name of the basis a fit would use now.
    juce::String basisName() const;

    void requestSolve();
    // A host restore replaced the state (mixReplaced: the mix held too):
    // requests and results made for the old one are dropped and work running
    // for it stops. The caller holds resultsLock.
    void dropReplacedWork(bool mixReplaced);
    // A host restore replaced the mix: a mix file asked for or being read
    // that the restored state does not name (mixFile) is not stored. The
    // caller holds resultsLock.
    void dropMixRead();
    void addReferenceFile(const juce::File& file);
    void requestVerify();
    // The limiter-only plan, written straight to the parameters.
    void applyGeneric();
    // Hands a mix file to the worker: cancels what runs, stores the file and
    // the settings, and wakes the worker (the job counts as measuring).
    // remember: once the file is read and measured, the timer puts it at the
    // top of the recent-mixes list (a file refused never enters it).
    void openMixFile(const juce::File& file, bool remember = false);
    // Wakes the worker; the timer calls it after it has taken a result.
    void wakeWorker();
    // True when the worker sleeps with nothing to do but a verification that
    // waits for an untaken result.
    bool workerIdle() const noexcept;

    // Worker: turns an analysed reference into a learned one.
    void learnReference(const lt::Analysis& a, const juce::String& name, int source);
    // Tone target and loudness of the references (after any change to them).
    void refreshReferenceTarget();
    void copyReferences(std::vector<lt::Reference>& out) const;
    // The verification shown, when there is one.
    bool verified(lt::VerifyResult& out) const;
    // The audio of the last verification's master (kept only while
    // lt::keepVerifiedMasters is on) when it is what the chain now plays over
    // the mix held: rendered from that mix (with the silence cut around a
    // file), with the same modules and settings (the GAIN as its parameter
    // holds it, within a ten-thousandth of a dB), the same order, the Eq in
    // natural phase, no input gain, DITHER off and the Limiter's output trim
    // it found. Null otherwise.
    std::shared_ptr<const lt::Capture> verifiedMasterPlaying() const;
    // The mix file's name without its folder ("" when none).
    juce::String mixFileName() const;
    // The name of the file being read: a mix handed over and not yet taken,
    // else the one the worker reads ("" when none).
    juce::String readingFileName() const;
    // Worker: the stage is reading, and this is the file.
    void startReading(const juce::File& file);
    // Progress callback of one measuring stage, mapped to from..to.
    std::function<bool(float)> makeProgress(float from, float to);
    // Worker: stores a measured mix (or the not-enough-signal note). read: the
    // mix file the worker read (mixRead); nothing is stored, and false is
    // returned, when a host restore dropped that read meanwhile.
    // edges: the silence cut around the capture within the mix file, or
    // before a LISTEN capture within the song (lead: its samples).
    bool storeMixResult(lt::Capture&& capture, const lt::Analysis& a, lt::Insight&& ins, const juce::String& name,
                        bool read = false, lt::SilentEdges edges = {});

    // Worker exchange (assistant/)
    juce::StringArray pendingRefFiles;          // reference files waiting, oldest first (results lock)
    std::atomic<int> workerPasses { 0 };        // passes the worker has made
    std::atomic<bool> wakePending { false };    // woken, the pass not begun yet
    std::atomic<bool> workerExit { false };     // raised once, by stop
    std::atomic<bool> solveCancel { false };    // stops a running solve (a newer request, or exit)
    std::atomic<bool> takingResult { false };   // the timer is bringing a worker result to the parameters

    // The worker thread (its loop is run()).
    lt::WorkerThread workerThread { "Lumentrace listen", [this] { run(); } };

private:
    // The worker's pass and jobs (assistant/).
    void workerPass();
    // A result the timer has not brought to the parameters yet, or is bringing now.
    bool resultUntaken() const noexcept;
    void setStage(int stage, float at = 0.0f);
    void jobHeard();
    void jobOpenMix();
    void jobRereadMix();
    void jobReferences();
    // A mix file read by jobOpenMix was refused (read: it was read, but not
    // measurable): the note, the refusal for the face, and the mix held
    // before goes on as it was. False when a host restore dropped the read.
    bool refuseMix(const juce::String& path, const juce::String& name, const juce::String& reason, bool read);
    // The same for a reference file (the caller holds resultsLock).
    void refuseReference(const juce::String& name, const juce::String& reason, bool read);
    void jobSolve();
    void jobGain();
    void jobPresetFit();
    void jobVerify();


    JUCE_DECLARE_NON_COPYABLE(Assistant)
};

} // namespace lt
