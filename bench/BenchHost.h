#pragma once

// What the measuring programs print about the machine they ran on.

#include <fstream>

// The one-minute load average (/proc/loadavg), -1 when unknown: a figure taken while other
// work shared the processors is printed with it, so a reader can tell.
inline double LoadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = -1;
    loadavg >> load;
    return load;
}
