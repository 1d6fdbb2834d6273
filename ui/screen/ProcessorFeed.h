#pragma once
// Everything the screen and the readout read of the processor, in one place:
// the copies under the results lock or through the accessors that take it,
// the meters, rings and switches as atomics, the clock and the sample rate.

#include "ui/screen/GuideSteps.h"
#include "ui/screen/LiveAnalyser.h"
#include "ui/screen/PageReadings.h"
#include "ui/screen/ReadoutCells.h"
#include "ui/screen/ScreenCopies.h"

#include <juce_core/juce_core.h>

class LumentraceProcessor;

namespace lt::ui
{

// The feed ScreenCopies takes its copies from (see ScreenCopies.h).
struct ProcessorFeed
{
    LumentraceProcessor& p;

    void readParams(lt::AllP& out);
    int changeGen() const;
    int problemsGen() const;
    int verifyGen() const;
    int presetGen() const;
    bool verifyPending() const;
    void copyHeadlineAndNotes(juce::String& headline, std::vector<lt::Note>& notes);
    void copyFindings(std::vector<lt::Finding>& out);
    void copyIssues(std::vector<lt::Issue>& out);
    void copyReferences(std::vector<lt::Reference>& out);
    void copyAnalysis(lt::Analysis& out);
    void copyProblems(lt::ProblemReport& out);
    bool verified(lt::VerifyResult& out);
    lt::Guide guide();
    void copyPlanValues(lt::ParamMap& out);
    float rawValue(const char* id) const;
    FaceMoment moment() const;
};

// What the face may show as current now (see FaceMoment).
FaceMoment faceMomentOf(const LumentraceProcessor& p);

// What the guide page reads of the assistant (the verification is the
// screen's own copy and is not filled in here).
GuideStage guideStageOf(const LumentraceProcessor& p);

// The readings of one readout refresh. The assistant settings come through
// currentSettings() (a copy under the results lock).
ReadoutInputs readoutInputs(LumentraceProcessor& p);

// The module pages' readings for the page shown (module pages 0..8; other
// pages get the rate only). The assistant settings are copied through
// currentSettings() for the Eq, Sculptor and Limiter pages only.
void readPage(LumentraceProcessor& p, int page, PageReadings& out);

// The Sculptor's LISTEN mode (0 off, 1 delta, 2 the action region).
int sculptorListenNow(const LumentraceProcessor& p);
void setSculptorListen(LumentraceProcessor& p, int mode);

OutputRing outputRing(const LumentraceProcessor& p);
double sampleRateOf(const LumentraceProcessor& p);
juce::uint32 clockNow(const LumentraceProcessor& p);
float rawParam(const LumentraceProcessor& p, const char* id);
bool presetFitting(const LumentraceProcessor& p);
juce::String presetLabel(const LumentraceProcessor& p, int module);
int presetIndex(const LumentraceProcessor& p, int module);
// The assistant's settings as they stand (a copy under the results lock).
lt::SolveSettings settingsOf(const LumentraceProcessor& p);
// Whether module m's on-switch is on.
bool moduleOn(const LumentraceProcessor& p, int module);

// Host parameter changes as a host expects them. gesture begins (or ends) the
// change gesture of the parameter with that id; setPlain sets it to a value in
// its own unit (limited by its range, no minimum change) and notifies the host
// and the listeners. An id without a parameter does nothing.
void gesture(LumentraceProcessor& p, const juce::String& id, bool begin);
void setPlain(LumentraceProcessor& p, const juce::String& id, float value);
// A switch parameter flipped as one gesture (on above 0.5 goes off); false
// when there is no parameter with that id.
bool flipSwitch(LumentraceProcessor& p, const juce::String& id);
// A parameter set to the normalised position of a value in its own unit as one gesture.
void setAsGesture(LumentraceProcessor& p, const juce::String& id, float value);

// The assistant's operations the screen uses.
void setAmountOf(LumentraceProcessor& p, lt::Kind kind, int slot, float amount);
void restoreFindingOf(LumentraceProcessor& p, int index);
void putBackModuleOf(LumentraceProcessor& p, int module);
void undoProblemFixOf(LumentraceProcessor& p);
bool holdQualityOf(const LumentraceProcessor& p);
void setHoldQualityOf(LumentraceProcessor& p, bool on);

// The audition band of the HEAR keys: its centre (0 when off) and setting it,
// the Q stored before the frequency.
float auditionHzOf(const LumentraceProcessor& p);
void setAudition(LumentraceProcessor& p, float q, float hz);

// What the analysis and full-picture pages read and write of the processor.
// The problem finder's options (sensitivity 0 gentle, 1 normal, 2 picky;
// context 0 club and streaming, 1 club, 2 headphones), read and written
// under the results lock; a write then asks for the problems again, after
// the lock is released.
struct FinderOptions
{
    int sensitivity = 1;
    int context = 0;
};
FinderOptions finderOptions(LumentraceProcessor& p);
void setFinderOptions(LumentraceProcessor& p, FinderOptions o);
// The worker: 0 idle, 1 reading a file, 2 analysing, 3 solving, 4 verifying.
int workStageOf(const LumentraceProcessor& p);
// Whether the assistant listens, measures, solves or reads anything now.
bool assistantBusy(const LumentraceProcessor& p);
// The count of files refused so far, and the last one's sentence for the
// guide's status line (read under the results lock).
int refusalCountOf(const LumentraceProcessor& p);
juce::String lastRefusalSentence(LumentraceProcessor& p);
float progressOf(const LumentraceProcessor& p);
float heardSecondsOf(const LumentraceProcessor& p);
bool mixMeasured(const LumentraceProcessor& p);
// The output's short-term loudness, LUFS.
float outputShortTerm(const LumentraceProcessor& p);
// The live 60-second histories (ten values a second) and their write index
// (the oldest value), read with acquire order.
struct LiveHistories
{
    const std::atomic<float>* inShort = nullptr;
    const std::atomic<float>* outShort = nullptr;
    const std::atomic<float>* limiterGr = nullptr;
    int size = 0;
    int pos = 0;
};
LiveHistories liveHistories(const LumentraceProcessor& p);

} // namespace lt::ui
