#include "plugin/PluginProcessor.h"

// The framework's entry point: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumentraceProcessor();
}
