#pragma once
// Problem reports over time and whole-mix diagnosis lines. (Only the parts
// the processor holds so far.)

namespace lt
{

struct ProblemReport
{
    bool valid = false;
};

struct Issue
{
    int id = 0;
};

} // namespace lt
