/*
 * Reduces the parameter values and the module order to 64-bit identities, and uses them to tell
 * whether the stored basis still describes the current settings. That match compares the parameter
 * hash alone; the order is folded in only for chain identities. Arming a fit copies the current
 * settings and order, and takes its multiband and clipper figures from the basis on a match,
 * otherwise from the live meters.
 */
#include "assistant/ChainIdentity.h"

#include "assistant/Assistant.h"

#include <algorithm>
#include <cstring>

namespace lt
{

juce::uint64 hashParams(AllP p)
{
    juce::uint64 h = 0x14650FB0739D0383ull;
    visitParams(p,
                [&h](const char*, auto& field)
                {
                    const float v = fieldToFloat(field);
                    std::uint32_t bits = 0;
                    // Hashes the exact bit pattern, so the smallest change of a value, even 0.0 to
                    // -0.0, changes the identity.
                    std::memcpy(&bits, &v, sizeof(bits));
                    h ^= static_cast<juce::uint64>(bits);
                    h *= 0x100000001B3ull;
                });
    return h;
}

juce::uint64 foldOrder(juce::uint64 paramsHash, juce::uint64 packedOrder) noexcept
{
    const juce::uint64 o = packedOrder & 0xFFFFFFFFFull;
    // The odd multiplier keeps different 36-bit orders distinct for the same parameters, and the
    // top bit makes even order 0 change the hash.
    return paramsHash ^ (o * 0x9E3779B97F4A7C15ull) ^ 0x8000000000000000ull;
}

juce::uint64 gainlessChain(AllP p, juce::uint64 packedOrder)
{
    // p is a copy, so the caller's gain stays.
    p.li.gain = 0.0f;
    const juce::uint64 h = foldOrder(hashParams(p), packedOrder);
    return h != 0 ? h : 1;
}

} // namespace lt

//==============================================================================
juce::uint64 lt::Assistant::chainHash() const
{
    lt::AllP p;
    readParams(p);
    return lt::foldOrder(lt::hashParams(p), engine.pendingOrder.load(std::memory_order_acquire));
}

void lt::Assistant::armFit()
{
    lt::AllP cur;
    readParams(cur);
    const juce::uint64 packed = engine.pendingOrder.load(std::memory_order_acquire);
    const juce::uint64 h = lt::hashParams(cur);

    bool known = false;
    float mb[3] = { 0.0f, 0.0f, 0.0f };
    float clip = 0.0f;
    juce::String name = "the current settings";
    bool fromBasis = false;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        fromBasis = basis.valid && basis.hash == h;
        if (fromBasis)
        {
            known = basis.amKnown;
            std::copy(basis.amMb, basis.amMb + 3, mb);
            clip = basis.amClip;
            name = basis.name;
        }
    }
    if (!fromBasis)
    {
        // Measured from the meters as the chain plays now.
        known = engine.inLoudness.shortTerm.load() > -50.0f;
        // A module that is off counts as 0, whatever its meter still holds.
        const bool mbOn = onRaw[3] != nullptr && onRaw[3]->load() > 0.5f;
        for (int k = 0; k < 3; ++k)
            mb[k] = mbOn ? engine.multiband.grAvg[k].load() : 0.0f;
        const bool clOn = onRaw[6] != nullptr && onRaw[6]->load() > 0.5f;
        if (clOn)
            for (const float v : engine.clipper.depthRing.read())
                clip = std::max(clip, v);
    }

    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    fitSettings.fitted = true;
    fitSettings.params = cur;
    fitSettings.amKnown = known;
    std::copy(mb, mb + 3, fitSettings.amMb);
    fitSettings.amClip = clip;
    fitSettings.basisName = name;
    // The lowest four bits are position 0: 0x210 unpacks to 0, 1, 2.
    for (int k = 0; k < lt::kNumModules; ++k)
        fitOrder[k] = static_cast<int>((packed >> (4 * k)) & 0xF);
    fitArmed = true;
}

juce::String lt::Assistant::basisName() const
{
    lt::AllP cur;
    readParams(cur);
    const juce::uint64 h = lt::hashParams(cur);
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    // Same test as in armFit, so this is the name a fit armed now would store.
    return basis.valid && basis.hash == h ? basis.name : juce::String("the current settings");
}
