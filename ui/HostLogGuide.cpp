// The host log's "guide" key: the guide as the face shows it. It lives with
// the face, which alone knows the screen's steps, status line and readout (as
// the processor's createEditor does); the shell below it only calls it.

#include "plugin/PluginProcessor.h"
#include "ui/screen/GuideSteps.h"
#include "ui/screen/ProcessorFeed.h"

namespace lt
{

void HostLog::printGuide(LumentraceProcessor& processor)
{
    const lt::Guide guide = processor.assistant.guide();
    auto stage = lt::ui::guideStageOf(processor);
    lt::VerifyResult v;
    stage.verified = processor.assistant.verified(v);
    stage.verifiedLufs = v.analysis.integrated;
    stage.verifiedPeak = v.analysis.truePeak;
    const auto steps = lt::ui::guideSteps(stage, guide);
    juce::String counts;
    for (int k = 0; k < lt::GuideCount::count; ++k)
        counts << (k > 0 ? " " : "") << guide.counts[k];
    line("guide: counts " + counts + "; " + guide.headline);
    for (const auto& step : steps)
        line("guide: step " + step.title + " [" + juce::String(step.state) + "] " + step.sub);
    for (const auto& item : guide.items)
        line("guide: " + juce::String(lt::kGuideStateNames[juce::jlimit(0, lt::GuideState::count - 1, item.state)])
             + "  " + item.title + (item.where.isNotEmpty() ? " | " + item.where : juce::String()));
    for (int m = 0; m < lt::kNumModules; ++m)
        line("guide: " + juce::String(lt::kModName[m]) + (guide.modules[m].on ? " on: " : " off: ")
             + guide.modules[m].line);
    line("guide: status " + lt::ui::guideStatus(stage, guide).text);
    line("guide: readout " + lt::ui::computeReadout(lt::ui::readoutInputs(processor)).sourceLine);
    line("guide end");
}

} // namespace lt
