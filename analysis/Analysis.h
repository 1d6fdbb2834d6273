#pragma once
// The whole-mix measurement record. (Only the valid flag so far: the
// measurement fills in the rest of the record.)

namespace lt
{

struct Analysis
{
    bool valid = false;
};

} // namespace lt
