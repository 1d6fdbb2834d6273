/*
 * Builds the plug-in's editor around one panel: createEditor adds the panel first and then calls
 * fit, which scales it to the main display and gives the editor the fitted size.
 */
#include "ui/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/Fit.h"

LumentraceEditor::LumentraceEditor(LumentraceProcessor& p) : juce::AudioProcessorEditor(p) {}

LumentraceEditor::~LumentraceEditor()
{
    panel.reset();
}

void LumentraceEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1a1a1a));
}

void LumentraceEditor::fit()
{
    if (panel == nullptr)
        return;
    const int w = panel->getWidth(), h = panel->getHeight();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto user = display != nullptr ? display->userArea.toFloat() : juce::Rectangle<float>();
    const auto f = lt::ui::fitToDisplay(display != nullptr, user.getWidth(), user.getHeight(), w, h);
    panel->setTransform(juce::AffineTransform::scale(f.scale));
    // The bounds stay in the panel's own unscaled units, because the transform above does the
    // scaling; only the editor takes the fitted width and height.
    panel->setBounds(0, 0, w, h);
    setSize(f.width, f.height);
}

juce::AudioProcessorEditor* LumentraceProcessor::createEditor()
{
    auto* editor = new LumentraceEditor(*this);
    editor->setOpaque(true);
    editor->panel = std::make_unique<lt::ui::Panel>(*this);
    editor->addAndMakeVisible(*editor->panel);
    editor->fit();
    return editor;
}
