#pragma once
// One component showing every widget of the face: each key family up, down and
// lit with a label, both knobs at 0, 0.5 and 1, a choice window with a caption,
// lamps at 0, 0.5 and 1 and needle meters at -42, 0 and +42 under their glass.
// Painted by the UI tests into build/screens/ and by the paint benchmarks.

#include "ui/Widgets.h"

#include <memory>
#include <vector>

namespace lt::test
{

class WidgetSheet : public juce::Component
{
public:
    WidgetSheet()
    {
        struct Sample
        {
            const char* family;
            const char* label;
        };
        const Sample samples[] = {
            { "abkey", "A/B" },     { "bandkey", "LOW" },    { "bigkey", "LISTEN" }, { "cmpkey", "COMPARE" },
            { "holdkey", "HOLD" },  { "modkey", "" },        { "monkey", "MONO" },   { "refkey", "REFERENCE" },
            { "snapkey", "A" },     { "storekey", "STORE" }, { "trimkey", "TO TARGET" }, { "widekey", "GUIDE" },
        };
        int row = 0, column = 0;
        for (const auto& s : samples)
        {
            const bool dark = juce::String(s.family) == "trimkey";
            for (int state = 0; state < 3; ++state)
            {
                auto key = std::make_unique<lt::ui::Key>(s.family, s.label, dark ? lt::ui::ink::print : lt::ui::ink::dark);
                const int w = key->upImage.isValid() ? key->upImage.getWidth() / 2 : 60;
                const int h = key->upImage.isValid() ? key->upImage.getHeight() / 2 : 30;
                key->setBounds(20 + column * 410 + state * 130, 20 + row * 66, w, h);
                key->pressed = state == 1;
                key->lit = state == 2;
                addAndMakeVisible(*key);
                keys.push_back(std::move(key));
            }
            if (++row == 6)
            {
                row = 0;
                ++column;
            }
        }

        const float values[] = { 0.0f, 0.5f, 1.0f };
        for (int kind = 0; kind < 2; ++kind)
            for (int i = 0; i < 3; ++i)
            {
                auto p = std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "k" + juce::String(kind * 3 + i), 1 },
                                                                     "Knob", 0.0f, 1.0f, 0.5f);
                static_cast<juce::AudioProcessorParameter&>(*p).setValue(values[i]);
                auto knob = std::make_unique<lt::ui::FilmKnob>();
                knob->size = kind == 0 ? 60 : 46;
                knob->film = lt::ui::asset(kind == 0 ? "knobM" : "knobS");
                const int side = knob->size + 4;
                const int cx = 50 + (kind * 3 + i) * 76, cy = 440;
                knob->setBounds(cx - side / 2, cy - side / 2, side, side);
                knob->setParam(p.get());
                addAndMakeVisible(*knob);
                params.push_back(std::move(p));
                knobs.push_back(std::move(knob));
            }

        window.caption = "Solo";
        window.choices = juce::StringArray { "OFF", "SUB", "LOW", "MID", "HIGH", "AIR" };
        window.choiceCount = window.choices.size();
        window.currentChoice = [] { return 3; };
        window.setBounds(20, 500, 112, 22);
        addAndMakeVisible(window);

        for (int i = 0; i < 3; ++i)
        {
            auto lamp = std::make_unique<lt::ui::Lamp>();
            lamp->level = values[i];
            lamp->setBounds(160 + i * 44, 493, 36, 36);
            addAndMakeVisible(*lamp);
            lamps.push_back(std::move(lamp));
        }

        const float angles[] = { -42.0f, 0.0f, 42.0f };
        for (int i = 0; i < 3; ++i)
        {
            auto meter = std::make_unique<lt::ui::NeedleMeter>();
            meter->angle = meter->target = angles[i];
            meter->setBounds(470 + i * 140, 400, 128, 104);
            addAndMakeVisible(*meter);
            meters.push_back(std::move(meter));
        }
        setSize(900, 540);
    }

    ~WidgetSheet() override
    {
        for (auto& k : knobs)
            k->setParam(nullptr);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xFF2B2E2E));
        // what the face puts under the widgets: dark glass under the window,
        // a light face under each needle
        g.setColour(juce::Colour(0xFF0C0F0E));
        g.fillRoundedRectangle(window.getBounds().toFloat(), 3.0f);
        for (auto& m : meters)
        {
            g.setColour(juce::Colour(0xFFE9E2CC));
            g.fillRect(m->getBounds());
        }
    }

    std::vector<std::unique_ptr<lt::ui::Key>> keys;
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> params;
    std::vector<std::unique_ptr<lt::ui::FilmKnob>> knobs;
    lt::ui::ChoiceWindow window;
    std::vector<std::unique_ptr<lt::ui::Lamp>> lamps;
    std::vector<std::unique_ptr<lt::ui::NeedleMeter>> meters;
};

} // namespace lt::test
