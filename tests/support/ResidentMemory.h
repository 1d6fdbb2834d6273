#pragma once
// Resident memory of this process (Linux /proc; -1 elsewhere), for benchmark
// figures of peak memory.

#include <malloc.h>

#include <fstream>
#include <string>

namespace lt::test
{

// A field of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak).
inline long residentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key(field);
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Hands freed heap back to the system and resets the peak to what is
// resident now, so a following peak counts live memory only. Returns the
// resident kB at that point.
inline long startPeakMeasure()
{
    malloc_trim(0);
    const long now = residentKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    return now;
}

} // namespace lt::test
