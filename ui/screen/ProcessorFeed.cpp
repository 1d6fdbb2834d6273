/*
 * Copies the processor's state into plain values the screen can draw from, and carries the
 * screen's changes back to the parameters, the engine and the assistant. Single figures are
 * atomics, while texts, lists and analyses are copied under the results lock or through the
 * assistant's accessors. guideStageOf and readoutInputs each gather a whole picture, then use
 * faceMomentOf to blank what belongs to a mix that is being replaced. The atomics of one picture
 * are loaded one after another, so they may come from slightly different moments. Parameter
 * changes go out through the host's notify calls, using ids looked up on each call.
 */
#include "ui/screen/ProcessorFeed.h"

#include "plugin/PluginProcessor.h"
#include "ui/PanelTexts.h"

#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lt::ui
{

void ProcessorFeed::readParams(lt::AllP& out)
{
    p.readParams(out);
}

// An acquire load, as in the three counters below: when the writer raises the count with release,
// a reader that sees the new count also sees what was written before it.
int ProcessorFeed::changeGen() const
{
    return p.assistant.changeGen.load(std::memory_order_acquire);
}

int ProcessorFeed::problemsGen() const
{
    return p.assistant.problemsGen.load(std::memory_order_acquire);
}

int ProcessorFeed::verifyGen() const
{
    return p.assistant.verifyGen.load(std::memory_order_acquire);
}

int ProcessorFeed::presetGen() const
{
    return p.assistant.presetGen.load(std::memory_order_acquire);
}

bool ProcessorFeed::verifyPending() const
{
    return p.assistant.verifyPending.load(std::memory_order_acquire);
}

void ProcessorFeed::copyHeadlineAndNotes(juce::String& headline, std::vector<lt::Note>& notes)
{
    // One lock spans both copies, so no change made under the lock can fall between the headline
    // and its notes.
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    headline = p.assistant.headline;
    notes = p.assistant.notes;
}

void ProcessorFeed::copyFindings(std::vector<lt::Finding>& out)
{
    p.assistant.copyFindings(out);
}

void ProcessorFeed::copyIssues(std::vector<lt::Issue>& out)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    out = p.assistant.issues;
}

void ProcessorFeed::copyReferences(std::vector<lt::Reference>& out)
{
    p.assistant.copyReferences(out);
}

void ProcessorFeed::copyAnalysis(lt::Analysis& out)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    out = p.assistant.analysis;
}

void ProcessorFeed::copyProblems(lt::ProblemReport& out)
{
    p.assistant.copyProblems(out);
}

bool ProcessorFeed::verified(lt::VerifyResult& out)
{
    return p.assistant.verified(out);
}

lt::Guide ProcessorFeed::guide()
{
    return p.assistant.guide();
}

void ProcessorFeed::copyPlanValues(lt::ParamMap& out)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    out = p.assistant.planValues;
}

// Goes through rawParam, so an unknown id reads as 0 here too.
float ProcessorFeed::rawValue(const char* id) const
{
    return rawParam(p, id);
}

FaceMoment ProcessorFeed::moment() const
{
    return faceMomentOf(p);
}

// An arriving mix outranks the other states: with mixArriving set, otherPlan is true as well,
// rebuilding is false and the self-change fields keep their defaults. Without one, rebuilding and
// the self-change fields can be set together. mixArriving therefore has to be read first, as the
// later lines test it.
FaceMoment faceMomentOf(const LumentraceProcessor& p)
{
    FaceMoment m;
    m.mixArriving = p.assistant.newMixOnItsWay();
    m.otherPlan = m.mixArriving || p.assistant.planOfOtherMix();
    m.rebuilding = !m.mixArriving && p.assistant.newMasterOnItsWay();
    const auto self = p.assistant.selfChangeOnItsWay();
    if (self.active && !m.mixArriving)
    {
        m.selfHalved = self.corrections;
        m.selfWorse = self.worse;
        m.selfTookOut = self.tookOut;
        m.selfAtHalfAmount = self.atHalfAmount;
    }
    return m;
}

// Gives the value in the parameter's own unit, not its 0 to 1 position. An id without a parameter
// reads as 0, which a caller can't tell from a real 0; a switch read this way counts as off.
float rawParam(const LumentraceProcessor& p, const char* id)
{
    if (auto* raw = p.apvts.getRawParameterValue(id))
        return raw->load(std::memory_order_relaxed);
    return 0.0f;
}

void readPage(LumentraceProcessor& p, int page, PageReadings& out)
{
    const lt::Engine& e = p.engine;
    constexpr auto acq = std::memory_order_acquire;
    out.sampleRate = e.sampleRate.load(acq);
    // The way a case ends matters: those that break go on to the copy of the assistant's settings
    // below the switch, those that return skip it. A page that starts to need the genre, style or
    // reference must end with break. Fields the page does not fill keep what the caller's object
    // held before.
    switch (page)
    {
        case 0:
            for (int k = 0; k < 6; ++k)
            {
                out.cutNow[k] = e.repair.cutNow[k].load(acq);
                out.cutAvg[k] = e.repair.cutAvg[k].load(acq);
                out.cutPeak[k] = e.repair.cutPeak[k].load(acq);
            }
            out.analysisValid = p.assistant.analysisValid.load(acq);
            out.auditionHz = e.auditionHz.load(acq);
            return;
        case 1:
            out.lpFftSize = e.eq.linearPhase.fftSize;
            out.lpBlock = e.eq.linearPhase.block;
            out.outShortTerm = e.outLoudness.shortTerm.load(acq);
            break;
        case 2:
            for (int i = 0; i < lt::kNumBands; ++i)
            {
                out.gainMid[i] = e.sculptor.gainMid[i].load(acq);
                out.gainSide[i] = e.sculptor.gainSide[i].load(acq);
                out.balance[i] = e.sculptor.relOut[i].load(acq);
                out.target[i] = e.sculptor.targetOut[i].load(acq);
                out.width[i] = e.sculptor.tolOut[i].load(acq);
                out.longTermBalance[i] = e.sculptor.shapeOut[i].load(acq);
            }
            out.activity = e.sculptor.activity.load(acq);
            out.learning = e.sculptor.learning.load(acq);
            out.noCurve = e.sculptor.targetMissing.load(acq);
            out.bandCount = e.sculptor.bandCount;
            out.sculptorListen = e.sculptorListen.load(acq);
            break;
        case 3:
            for (int k = 0; k < 3; ++k)
                out.mbGr[k] = e.multiband.gr[k].load(acq);
            return;
        case 4: out.saturationDb = e.saturation.outDb.load(acq); return;
        case 5: out.correlation = e.correlation.load(acq); return;
        // The ring is handed over by address, not copied, as on the limiter page below. The
        // pointer is good only as long as the engine lives, and its contents can change while the
        // page reads them.
        case 6: out.clipDepth = &e.clipper.depthRing; return;
        case 7:
            out.limIn = &e.limiter.inRing;
            out.limOut = &e.limiter.outRing;
            out.limGr = &e.limiter.grRing;
            out.grNow = e.limiter.grNow.load(acq);
            out.releaseNow = e.limiter.releaseNow.load(acq);
            out.lookSamples = e.limiter.lookSamples;
            out.ispDelay = e.limiter.ispDelay;
            out.fast = e.limiter.fast;
            out.monitorDelta = e.monitorDelta.load(acq);
            break;
        default: return;
    }
    // One call fetches the settings together, so the fields below come from the same copy.
    const lt::SolveSettings s = p.assistant.currentSettings();
    out.genre = s.genre;
    out.style = s.style;
    out.recipes = s.recipes;
    out.useRef = s.useRef;
    out.hasRef = s.hasRef;
    // The length comes from the source array, so out.refTone must have room for at least as many
    // values.
    std::copy(std::begin(s.refTone), std::end(s.refTone), std::begin(out.refTone));
    out.holdQuality = s.holdQuality;
}

int sculptorListenNow(const LumentraceProcessor& p)
{
    return p.engine.sculptorListen.load(std::memory_order_acquire);
}

void setSculptorListen(LumentraceProcessor& p, int mode)
{
    p.engine.sculptorListen.store(mode, std::memory_order_release);
}

// Gives addresses inside the engine, with the position as a pointer too: the caller loads the
// position itself when it reads the samples, and must not keep the result beyond the processor's
// life.
OutputRing outputRing(const LumentraceProcessor& p)
{
    return { p.engine.outRingL.data(), p.engine.outRingR.data(), &p.engine.outRingPos };
}

double sampleRateOf(const LumentraceProcessor& p)
{
    return p.engine.sampleRate.load(std::memory_order_relaxed);
}

juce::uint32 clockNow(const LumentraceProcessor& p)
{
    return p.assistant.clockMs();
}

bool presetFitting(const LumentraceProcessor& p)
{
    return p.assistant.presetFitting.load(std::memory_order_acquire);
}

juce::String presetLabel(const LumentraceProcessor& p, int module)
{
    return p.assistant.modulePresetLabel(module);
}

int presetIndex(const LumentraceProcessor& p, int module)
{
    return p.assistant.modulePresetIndex(module);
}

lt::SolveSettings settingsOf(const LumentraceProcessor& p)
{
    return p.assistant.currentSettings();
}

bool moduleOn(const LumentraceProcessor& p, int module)
{
    // The range test has to come before the array is indexed. A module number out of range and a
    // module without a switch pointer both read as off.
    if (module < 0 || module >= lt::kNumModules || p.assistant.onRaw[module] == nullptr)
        return false;
    return p.assistant.onRaw[module]->load(std::memory_order_relaxed) > 0.5f;
}

// The caller must pair each begin with an end for the same id. setPlain opens no gesture of its
// own, so during a drag it can be called many times between the two.
void gesture(LumentraceProcessor& p, const juce::String& id, bool begin)
{
    if (auto* param = p.apvts.getParameter(id))
    {
        if (begin)
            param->beginChangeGesture();
        else
            param->endChangeGesture();
    }
}

void setPlain(LumentraceProcessor& p, const juce::String& id, float value)
{
    // The host takes a position from 0 to 1, so the value is converted first: in a linear range of
    // -10 to 10, a value of 5 goes out as 0.75. The limit keeps the result within what the host
    // accepts.
    if (auto* param = p.apvts.getParameter(id))
        param->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, param->convertTo0to1(value)));
}

bool flipSwitch(LumentraceProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter(id);
    if (param == nullptr)
        return false;
    param->beginChangeGesture();
    // getValue gives the normalised position, so the switch goes fully to one end whatever it
    // held: 0.7 goes to 0, and exactly 0.5 counts as off and goes to 1.
    param->setValueNotifyingHost(param->getValue() > 0.5f ? 0.0f : 1.0f);
    param->endChangeGesture();
    return true;
}

void setAsGesture(LumentraceProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.apvts.getParameter(id))
    {
        // The gesture is opened and closed here, for a change made in one step. It should not be
        // called between gesture's begin and end for the same id, because change gestures of one
        // parameter do not nest.
        param->beginChangeGesture();
        param->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, param->convertTo0to1(value)));
        param->endChangeGesture();
    }
}

void setAmountOf(LumentraceProcessor& p, lt::Kind kind, int slot, float amount)
{
    p.assistant.setAmount(kind, slot, amount);
}

void restoreFindingOf(LumentraceProcessor& p, int index)
{
    p.assistant.restoreFinding(index);
}

void putBackModuleOf(LumentraceProcessor& p, int module)
{
    p.assistant.putBackModule(module);
}

void undoProblemFixOf(LumentraceProcessor& p)
{
    p.assistant.undoProblemFix();
}

bool holdQualityOf(const LumentraceProcessor& p)
{
    return p.assistant.currentSettings().holdQuality;
}

void setHoldQualityOf(LumentraceProcessor& p, bool on)
{
    p.assistant.setHoldQuality(on);
}

float auditionHzOf(const LumentraceProcessor& p)
{
    return p.engine.auditionHz.load(std::memory_order_acquire);
}

void setAudition(LumentraceProcessor& p, float q, float hz)
{
    p.engine.auditionQ.store(q, std::memory_order_release);
    // The frequency goes last with release: a reader that loads the new frequency with acquire
    // also sees the Q stored before it, and so does not run the new band with the old Q.
    p.engine.auditionHz.store(hz, std::memory_order_release);
}

// Fills the stage first as if the mix held were the current one, then overwrites the fields tied
// to that mix when another is arriving. The overwriting block has to stay last, or a later read
// would bring the old mix's figures back.
GuideStage guideStageOf(const LumentraceProcessor& p)
{
    GuideStage s;
    const FaceMoment moment = faceMomentOf(p);
    s.jobState = p.engine.jobState.load(std::memory_order_acquire);
    // Taken through workStageOf rather than from the assistant's field, so a file just handed over
    // already shows as being read; progressOf follows the same rule and gives 0 for it.
    s.workStage = workStageOf(p);
    s.progress = progressOf(p);
    s.listenRef = p.engine.listenRef.load(std::memory_order_acquire);
    s.captureStarted = p.engine.captureStarted.load(std::memory_order_acquire);
    s.captureCount = p.engine.captureCount.load(std::memory_order_relaxed);
    s.sampleRate = p.engine.sampleRate.load(std::memory_order_relaxed);
    s.heardSec = p.assistant.heardSec.load(std::memory_order_relaxed);
    s.heardWhole = p.assistant.heardWhole.load(std::memory_order_relaxed);
    s.measuringPartSec = p.assistant.measuringPartSec.load(std::memory_order_relaxed);
    s.verifyPending = p.assistant.verifyPending.load(std::memory_order_acquire);
    s.analysisValid = p.assistant.analysisValid.load(std::memory_order_acquire);
    s.haveCapture = p.assistant.haveCapture.load(std::memory_order_acquire);
    s.genreHand = p.assistant.genreHand.load(std::memory_order_acquire);
    const lt::SolveSettings settings = p.assistant.currentSettings();
    s.genre = settings.genre;
    s.style = settings.style;
    s.tgtLufs = rawParam(p, "tgt_lufs");
    for (int m = 0; m < lt::kNumModules; ++m)
        s.on[m] = moduleOn(p, m);
    s.order = p.engine.pendingOrder.load(std::memory_order_acquire);
    s.limiterGain = rawParam(p, "li_gain");
    s.mixFileName = p.assistant.mixFileName();
    // Tests the stage stored above instead of loading it again, so the name and the stage shown
    // agree within one picture.
    if (s.workStage == lt::Assistant::workReading)
        s.readingFileName = p.assistant.readingFileName();
    s.genreNote = p.assistant.genreNote();
    s.listenEnd = p.assistant.listenEndText();
    s.heardStop = p.assistant.heardStopText();
    s.damagedState = p.assistant.damagedStateText();
    // A new master on its way: a check shown is of the chain before it.
    s.rebuilding = moment.rebuilding;
    // These four are already at their defaults when a mix is arriving, as faceMomentOf leaves them
    // out then, so the block below need not clear them.
    s.selfHalved = moment.selfHalved;
    s.selfWorse = moment.selfWorse;
    s.selfTookOut = moment.selfTookOut;
    s.selfAtHalfAmount = moment.selfAtHalfAmount;
    if (moment.mixArriving)
    {
        // Nothing of the mix held is this one's: the page reads as before any
        // mix, with the name of the one on its way.
        s.mixArriving = true;
        s.arrivingName = p.assistant.readingFileName();
        // With no file name, the arriving mix is taken to be what was captured. 480000 samples at
        // a rate of 48000 make 10 seconds, and the name becomes "heard: " with that time. The
        // lower limit of 1 on the rate prevents a division by zero before a rate is set, and a
        // count of 0 falls through to the fixed wording.
        if (s.arrivingName.isEmpty())
        {
            const double heard = s.captureCount / std::max(s.sampleRate, 1.0);
            s.arrivingName = heard > 0.0 ? "heard: " + lt::timeText(static_cast<float>(heard))
                                         : juce::String("what LISTEN heard");
        }
        s.analysisValid = false;
        s.haveCapture = false;
        s.verifyPending = false;
        s.mixFileName = {};
        s.heardStop = {};
        s.heardSec = 0.0f;
        s.heardWhole = false;
    }
    return s;
}

FinderOptions finderOptions(LumentraceProcessor& p)
{
    // Both options are read under one lock, so the pair returned is never half of an older choice
    // and half of a newer one written by setFinderOptions.
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return { p.assistant.anaSens, p.assistant.anaCtx };
}

void setFinderOptions(LumentraceProcessor& p, FinderOptions o)
{
    {
        // The inner braces end the lock before refreshProblems runs. Values out of range are
        // pulled in, not refused: a sensitivity of 5 is stored as 2, and -1 as 0.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.anaSens = std::clamp(o.sensitivity, 0, 2);
        p.assistant.anaCtx = std::clamp(o.context, 0, 2);
    }
    p.assistant.refreshProblems(false);
}

bool assistantBusy(const LumentraceProcessor& p)
{
    // Either source is enough: the engine's job state covers work the worker's stage does not
    // show, and workStageOf counts a file from the moment it is handed over.
    return p.engine.jobState.load(std::memory_order_acquire) != 0 || workStageOf(p) != 0;
}

int refusalCountOf(const LumentraceProcessor& p)
{
    return p.assistant.refusalGen.load(std::memory_order_acquire);
}

// Only the copy of the refusal is made under the lock. The sentence is put together from that copy
// afterwards, which keeps the time the lock is held short.
juce::String lastRefusalSentence(LumentraceProcessor& p)
{
    RefusalReading r;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        const auto& last = p.assistant.refusal;
        r = { last.reference, last.read, last.mixKept, last.name, last.reason };
    }
    return refusalSentence(r);
}

int workStageOf(const LumentraceProcessor& p)
{
    // A mix handed over is being read from then on, though the worker may
    // still be finishing (or cancelling) what it was doing.
    if (p.assistant.reqOpenMix.load(std::memory_order_acquire))
        return lt::Assistant::workReading;
    return p.assistant.workStage.load(std::memory_order_acquire);
}

float progressOf(const LumentraceProcessor& p)
{
    // While a file waits to be picked up, the stored progress may still be that of the earlier
    // job, so the bar starts from 0 instead.
    if (p.assistant.reqOpenMix.load(std::memory_order_acquire))
        return 0.0f;
    return p.assistant.progress.load(std::memory_order_acquire);
}

float heardSecondsOf(const LumentraceProcessor& p)
{
    return p.assistant.heardSec.load(std::memory_order_acquire);
}

// Speaks of the mix held, even when another is on its way; that case is masked in guideStageOf,
// not here.
bool mixMeasured(const LumentraceProcessor& p)
{
    return p.assistant.analysisValid.load(std::memory_order_acquire);
}

float outputShortTerm(const LumentraceProcessor& p)
{
    return p.engine.outLoudness.shortTerm.load(std::memory_order_relaxed);
}

LiveHistories liveHistories(const LumentraceProcessor& p)
{
    LiveHistories h;
    // The position is loaded before the arrays are handed out, so entries stored before it was
    // published are visible to the caller. The arrays are the engine's own, not copies. As the
    // position marks the oldest value, a position of 3 puts the newest at index 2, and a position
    // of 0 puts it at size - 1.
    h.pos = p.engine.histPos.load(std::memory_order_acquire);
    h.inShort = p.engine.histInShort;
    h.outShort = p.engine.histOutShort;
    h.limiterGr = p.engine.histLimiterGr;
    h.size = lt::Engine::kHistSize;
    return h;
}

// Gathers the check, the mix, the live meters, the parameters and the settings in turn. No lock
// spans the whole, so each part agrees within itself but may be a moment older than the next.
ReadoutInputs readoutInputs(LumentraceProcessor& p)
{
    ReadoutInputs in;
    {
        lt::VerifyResult v;
        in.verified = p.assistant.verified(v);
        // Without a verification the master and limiter figures stay at their defaults, and
        // in.verified tells the two cases apart.
        if (in.verified)
        {
            in.master = v.analysis;
            in.limitAvg = v.limitAvg;
            in.limitMax = v.limitMax;
            in.limitMaxAt = v.limitMaxAt;
        }
    }
    const FaceMoment moment = faceMomentOf(p);
    // A master being rebuilt counts as pending even while verifyPending is still false, because
    // the check held was made on the chain before it.
    in.pending = p.assistant.verifyPending.load(std::memory_order_acquire) || moment.rebuilding;
    in.rebuilding = moment.rebuilding;
    in.byLumentrace = moment.byLumentrace();
    in.workStage = workStageOf(p);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        in.mix = p.assistant.analysis;
    }
    if (moment.mixArriving)
    {
        // A mix on its way: nothing measured of the one held, nor its check.
        in.verified = false;
        in.mix = lt::Analysis {};
    }
    p.assistant.copyReferences(in.references);
    in.haveCapture = p.assistant.haveCapture.load(std::memory_order_acquire);

    ReadoutLive& l = in.live;
    l.integrated = p.engine.outLoudness.integrated();
    {
        // The bins are copied one by one into a plain array for liveLoudnessRange. The counts may
        // move on during the loop, so the copy can be a few entries apart from any single moment.
        std::uint32_t counts[lt::dsp::Loudness::kBins];
        for (int i = 0; i < lt::dsp::Loudness::kBins; ++i)
            counts[i] = p.engine.outLoudness.shortTermHist[i].load(std::memory_order_relaxed);
        l.loudnessRange = liveLoudnessRange(counts, lt::dsp::Loudness::kBins);
    }
    l.maxShortTerm = p.engine.maxShortTerm.load(std::memory_order_relaxed);
    l.maxMomentary = p.engine.maxMomentary.load(std::memory_order_relaxed);
    l.truePeak = p.engine.outTruePeak.peak.load(std::memory_order_relaxed);
    l.maxSamplePeak = p.engine.maxSamplePeak.load(std::memory_order_relaxed);
    l.loudRmsDb = p.engine.loudRmsDb.load(std::memory_order_relaxed);
    l.monoIntegrated = p.engine.monoLoudness.integrated();
    l.minCorrelation = p.engine.minCorrelation.load(std::memory_order_relaxed);
    l.meanLoudGr = p.engine.meanLoudGr.load(std::memory_order_relaxed);
    l.maxLoudGr = p.engine.maxLoudGr.load(std::memory_order_relaxed);
    l.maxLoudGrSec = p.engine.maxLoudGrSec.load(std::memory_order_relaxed);
    l.inIntegrated = p.engine.inLoudness.integrated();
    l.inTruePeak = p.engine.inTruePeak.peak.load(std::memory_order_relaxed);
    l.rmsDb = p.engine.rmsDb.load(std::memory_order_relaxed);
    l.overCount = p.engine.overCount.load(std::memory_order_relaxed);

    in.tgtLufs = rawParam(p, "tgt_lufs");
    in.ceiling = rawParam(p, "li_ceil");
    // A switch is read as a number, so anything above 0.5 is on; a missing parameter gives 0 and
    // reads as off.
    in.limiterOn = rawParam(p, "li_on") > 0.5f;

    const lt::SolveSettings s = p.assistant.currentSettings();
    in.genre = s.genre;
    in.style = s.style;
    in.recipes = s.recipes;
    in.songStart = s.songStart;
    // Either flag is enough, so abOn already holds when abFlip is set and abActive is not.
    in.abOn = p.engine.abActive.load(std::memory_order_acquire) || p.engine.abFlip.load(std::memory_order_acquire);
    return in;
}

} // namespace lt::ui
