#pragma once
// Per-second held/hit measurement of a track. (Only the valid flag so far.)

namespace lt
{

struct Insight
{
    bool valid = false;
};

} // namespace lt
