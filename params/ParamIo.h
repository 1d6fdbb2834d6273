#pragma once
// Host form of the parameters: value texts, the typed-value parser, the host
// layout, parameter maps, copying by id and parameter properties of trees.

#include "params/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace lt
{

// Display text of a value in the row's unit.
juce::String formatValue(const ParamSpec& spec, float value);

// Value of a typed text, always inside the row's range.
float parseValue(const ParamSpec& spec, const juce::String& text);

// Normalised range of a continuous row (linear, or logarithmic remapped).
juce::NormalisableRange<float> rangeFor(const ParamSpec& spec);

// The 129 host parameters in table order.
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

// Ordered map from parameter id to value (switch 1/0, choice index as float).
using ParamMap = std::map<juce::String, float>;

// Writes every parameter of p into map, overwriting entries of the same id.
void captureParams(const AllP& p, ParamMap& map);
ParamMap captureParams(const AllP& p);

// Copies the listed parameters of from into to; nothing else of to changes.
void copyParams(AllP& to, const AllP& from, const juce::StringArray& ids);

// One double property per parameter, named by its id.
void writeParamProps(juce::ValueTree& tree, const AllP& p);

// Sets each field whose id the tree holds as a property; fields without a
// property keep their value. Stored trees come from host projects and files,
// so every value is clamped to its row's range and a value that is not finite
// takes the row's default.
void readParamProps(const juce::ValueTree& tree, AllP& p);

// As readParamProps, but a missing property takes the row's default.
void readParamPropsOrDefault(const juce::ValueTree& tree, AllP& p);

// Holds every field to its row: numbers clamped into the row's range (the
// row's default when not finite), choices to their list. Whatever writes a
// plan uses it, so a plan is never outside the table.
void clampToRows(AllP& p);

// A stored value made safe for its row: clamped into range, the default when
// it is not finite. Rows are found by id; an unknown id leaves the value.
float sanitiseStored(const char* id, double value);

// True when a stored value is none its row holds, so sanitiseStored changes
// more than a rounding step of it: not a finite number, or outside the row's
// range by more than its change tolerance. False for an unknown id.
bool storedOutsideRow(const char* id, double value);

// The value a number row's host parameter holds once value is written to it:
// the row's range takes the value to a normalised one and back, which need
// not give the same float (5.8 dB of the -12..24 dB GAIN is held as
// 5.80000114). A value the chain will play is rendered as held. Switches,
// choices and unknown ids keep the value.
float heldByHost(const char* id, float value);

// The one rule by which a value counts as changed against a recorded one (a
// planned value, a preset's value): 0.0001 x max(max - min, 1) of the
// parameter's range; 0.0001 for an unknown id.
float changeTolerance(const char* id) noexcept;

// True when now and recorded differ by more than the parameter's tolerance
// (a difference exactly at the tolerance is no change).
bool changedFrom(const char* id, float now, float recorded) noexcept;

} // namespace lt
