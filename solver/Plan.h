#pragma once
// Solver records: notes, findings, plans, settings and results. (Only the
// parts the processor needs so far; the solver fills in the rest.)

#include "params/Params.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt
{

// One message line: module index or -1 for a general line, text, warning flag.
struct Note
{
    int mod = -1;
    juce::String text;
    bool loud = false;
};

struct Finding
{
    int kind = 0;
};

struct Plan
{
    AllP params;
    std::vector<Finding> findings;
    std::vector<Note> notes;
};

struct SolveSettings
{
    int genre = 0;
    int style = 0;
};

struct GainResult
{
    bool valid = false;
};

struct VerifyResult
{
    bool valid = false;
};

struct Reference
{
    juce::String name;
};

} // namespace lt
