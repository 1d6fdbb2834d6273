#include "support/ScreenRig.h"

#include "support/ProcessorHarness.h"
#include "support/Screens.h"

#include "explain/Diagnose.h"

namespace lt::test
{

ScreenRig::ScreenRig(Glass glass) : ScreenRig(nullptr, glass) {}

ScreenRig::ScreenRig(std::unique_ptr<LumentraceProcessor> given, Glass glass)
{
    ensureJuce();
    if (given != nullptr)
        proc = std::move(given);
    else
    {
        proc = makeProcessor();
        proc->prepareToPlay(48000.0, 512);
    }
    screen = std::make_unique<lt::ui::Screen>(*proc);
    screen->setBounds(0, 0, 904, 476);
    if (glass == Glass::off)
        screen->glass = juce::Image();
}

juce::Image ScreenRig::paint()
{
    return paintToImage(*screen);
}

void addMixChecks(LumentraceProcessor& proc)
{
    auto& a = proc.assistant;
    {
        const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
        if (a.analysis.valid)
            a.issues = lt::diagnose(a.analysis, a.settings, a.plan);
    }
    a.changeGen.fetch_add(1);
}

} // namespace lt::test
