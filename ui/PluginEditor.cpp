#include "engine/PluginProcessor.h"

// Until the front panel exists the host shows the generic parameter editor.
juce::AudioProcessorEditor* LumentraceProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}
