#include "support/HostRig.h"

#include "support/AllocCounter.h"

namespace lt::test
{

juce::Optional<juce::AudioPlayHead::PositionInfo> FakeHead::getPosition() const
{
    if (!hasPosition)
        return {};
    PositionInfo info;
    info.setIsPlaying(playing);
    info.setBpm(bpm);
    if (hasTime)
        info.setTimeInSamples(time);
    return info;
}

Signal noise(float amplitude, unsigned seed)
{
    return [amplitude, seed](juce::int64 i, float& l, float& r)
    {
        auto hash = [](juce::uint64 x)
        {
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdull;
            x ^= x >> 33;
            x *= 0xc4ceb9fe1a85ec53ull;
            x ^= x >> 33;
            return static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 2.0 - 1.0);
        };
        const auto k = static_cast<juce::uint64>(i) * 2u + static_cast<juce::uint64>(seed) * 0x9E3779B97F4A7C15ull;
        l = amplitude * hash(k);
        r = amplitude * hash(k + 1u);
    };
}

Signal silence()
{
    return [](juce::int64, float& l, float& r) { l = r = 0.0f; };
}

Rig::Rig(double sampleRate, int blockLength, bool prepare) : rate(sampleRate), block(blockLength)
{
    ensureJuce();
    proc = std::make_unique<LumentraceProcessor>();
    proc->setPlayHead(&head);
    buffer.setSize(2, block);
    if (prepare)
        proc->prepareToPlay(rate, block);
}

void Rig::set(const char* id, float value)
{
    auto* p = proc->apvts.getParameter(id);
    jassert(p != nullptr);
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

void Rig::allModulesOff()
{
    for (const char* id : lt::VisitIds::onIds)
        set(id, 0.0f);
}

juce::int64 Rig::play(juce::int64 n, const Signal& s, std::vector<float>* outL, std::vector<float>* outR,
                      const std::function<bool()>& until, std::size_t* allocations)
{
    juce::int64 done = 0;
    while (done < n)
    {
        const int len = static_cast<int>(std::min<juce::int64>(block, n - done));
        buffer.setSize(2, len, false, false, true);
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        for (int i = 0; i < len; ++i)
            s(index + i, l[i], r[i]);
        {
            const AllocationScope scope;
            proc->processBlock(buffer, midi);
            if (allocations != nullptr)
                *allocations += scope.count();
        }
        if (outL != nullptr)
            outL->insert(outL->end(), l, l + len);
        if (outR != nullptr)
            outR->insert(outR->end(), r, r + len);
        index += len;
        done += len;
        if (head.playing)
            head.time += len;
        if (until && until())
            break;
    }
    return done;
}

} // namespace lt::test
