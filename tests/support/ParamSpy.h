#pragma once
// Watches a processor the way a host does: every change gesture and value
// change the processor sends, by parameter id, and whether the writing thread
// held the results lock at that moment. Optionally takes a host-side lock in
// every callback, as some hosts do.

#include "plugin/PluginProcessor.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace lt::test
{

class ParamSpy : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum Type
        {
            begin,
            value,
            end
        } type;
        juce::String id;
        float normalised = 0.0f;
    };

    explicit ParamSpy(LumentraceProcessor& proc, std::mutex* hostLock = nullptr) : p(proc), host(hostLock)
    {
        static_cast<juce::AudioProcessor&>(p).addListener(this);
    }
    ~ParamSpy() override { static_cast<juce::AudioProcessor&>(p).removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        note(Event::value, index, v);
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        note(Event::begin, index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        note(Event::end, index, 0.0f);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Ids that received a value change, in order of first change.
    juce::StringArray changedIds() const
    {
        juce::StringArray ids;
        for (const auto& e : events)
            if (e.type == Event::value)
                ids.addIfNotAlreadyThere(e.id);
        return ids;
    }
    int gestures() const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.type == Event::begin ? 1 : 0;
        return n;
    }
    // Every value change sits inside one begin/end pair of the same
    // parameter, one gesture open at a time.
    bool wellFormed() const
    {
        juce::String open;
        for (const auto& e : events)
        {
            if (e.type == Event::begin)
            {
                if (open.isNotEmpty())
                    return false;
                open = e.id;
            }
            else if (e.type == Event::value)
            {
                if (open != e.id)
                    return false;
            }
            else
            {
                if (open != e.id)
                    return false;
                open.clear();
            }
        }
        return open.isEmpty();
    }
    // The same with a count of open gestures per parameter: gestures of
    // different parameters may be open together (a node drag holds its
    // frequency's and its gain's), one parameter's never twice, every value
    // change sits inside its own parameter's gesture and every gesture ends.
    bool wellFormedPerParameter() const
    {
        std::map<juce::String, int> open;
        for (const auto& e : events)
        {
            int& n = open[e.id];
            if (e.type == Event::begin)
            {
                if (n > 0)
                    return false;
                ++n;
            }
            else if (e.type == Event::value)
            {
                if (n != 1)
                    return false;
            }
            else
            {
                if (n != 1)
                    return false;
                --n;
            }
        }
        for (const auto& [id, n] : open)
            if (n != 0)
                return false;
        return true;
    }
    // Gestures of one parameter begun and ended.
    int begins(const juce::String& id) const { return count(Event::begin, id); }
    int ends(const juce::String& id) const { return count(Event::end, id); }
    // Ids whose gesture began, in order.
    juce::StringArray begun() const
    {
        juce::StringArray ids;
        for (const auto& e : events)
            if (e.type == Event::begin)
                ids.add(e.id);
        return ids;
    }
    // Ids whose gesture ended, in order.
    juce::StringArray ended() const
    {
        juce::StringArray ids;
        for (const auto& e : events)
            if (e.type == Event::end)
                ids.add(e.id);
        return ids;
    }
    void clear()
    {
        events.clear();
        heldLock.store(0);
    }

    std::vector<Event> events;
    std::atomic<int> heldLock { 0 }; // callbacks that ran while the writer held resultsLock

private:
    int count(Event::Type t, const juce::String& id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.type == t && e.id == id) ? 1 : 0;
        return n;
    }

    void note(Event::Type t, int index, float v)
    {
        if (p.assistant.resultsLock.isHeldByCurrentThread())
            heldLock.fetch_add(1);
        std::unique_lock<std::mutex> hostSide;
        if (host != nullptr)
            hostSide = std::unique_lock<std::mutex>(*host);
        const auto& params = p.getParameters();
        juce::String id;
        if (index >= 0 && index < params.size())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[index]))
                id = withId->paramID;
        events.push_back({ t, id, v });
    }

    LumentraceProcessor& p;
    std::mutex* host;
};

} // namespace lt::test
