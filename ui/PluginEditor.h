#pragma once
// The plug-in's editor as the host sees it: the hardware face, scaled once to
// fit the main display when the editor opens, on an opaque dark ground.

#include "ui/Panel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class LumentraceProcessor;

class LumentraceEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumentraceEditor(LumentraceProcessor& p);
    // The face goes first, so its timer stops and the monitoring aids go off
    // before anything else of the editor is taken down.
    ~LumentraceEditor() override;

    void paint(juce::Graphics& g) override;

    // Scales the face to the main display's user area and sizes the editor.
    void fit();

    std::unique_ptr<lt::ui::Panel> panel;
};
