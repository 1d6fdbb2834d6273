// What the face may show as current: whether a new master or a new mix is
// on its way (so that no figure of the chain or the mix it replaces reads as
// the one in place), and who made the change on its way (the self-check's
// halving, or the user).

#include "assistant/Assistant.h"

#include <cmath>

bool lt::Assistant::newMasterOnItsWay() const
{
    if (!analysisValid.load(std::memory_order_acquire))
        return false;
    if (amountStamp != 0 || tgtLufsChangedAt != 0)
        return true;
    if (engine.jobState.load(std::memory_order_acquire) == lt::Engine::jobSolving)
        return true;
    return reqSolve.load(std::memory_order_acquire) || reqGain.load(std::memory_order_acquire)
           || solveDone.load(std::memory_order_acquire) || gainDone.load(std::memory_order_acquire)
           || solveAfterListen.load(std::memory_order_acquire);
}

bool lt::Assistant::newMixOnItsWay() const
{
    if (reqOpenMix.load(std::memory_order_acquire) || heardMixMeasuring.load(std::memory_order_acquire))
        return true;
    if (reqAnalyse.load(std::memory_order_acquire) && !engine.listenRef.load(std::memory_order_acquire))
        return true;
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    return mixRead.isNotEmpty();
}

bool lt::Assistant::planOfOtherMix() const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    return planMixGen != mixGen;
}

lt::Assistant::SelfChange lt::Assistant::selfChangeOnItsWay() const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    return selfChange.active ? selfChange : SelfChange {};
}

juce::uint64 lt::Assistant::settingsKey(const lt::SolveSettings& s)
{
    // FNV-1a over what a solve of the same mix reads of the choices.
    juce::uint64 h = 1469598103934665603ull;
    const auto mix = [&h](const void* data, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    const int ints[] = { s.genre, s.style, static_cast<int>(s.recipes), s.holdQuality ? 1 : 0, s.useRef ? 1 : 0,
                         static_cast<int>(std::lround(s.targetLufs * 100.0f)) };
    mix(ints, sizeof(ints));
    mix(s.amounts, sizeof(s.amounts));
    mix(s.ringAmounts, sizeof(s.ringAmounts));
    return h;
}

void lt::Assistant::followSelfChange()
{
    SelfChange change;
    juce::uint64 verified = 0;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (!selfChange.active)
            return;
        change = selfChange;
        verified = verifiedHash;
    }
    // Until its plan is in place the chain stays the one verified (with the
    // check's own writes, where it wrote any); then it is the one that plan
    // set. Anything else moved it, or the choices it was
    // made with: the change on its way is the user's from then on.
    const juce::uint64 expected = change.placed ? change.chain : change.written != 0 ? change.written : verified;
    if (chainHash() == expected && settingsKey(currentSettings()) == change.settingsKey)
        return;
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    selfChange = SelfChange {};
}
