#pragma once

// What the measuring programs print about the machine they ran on.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// The one-minute load average (/proc/loadavg), -1 when unknown: a figure taken while other
// work shared the processors is printed with it, so a reader can tell.
inline double LoadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = -1;
    loadavg >> load;
    return load;
}

// User and system time of another process in seconds (/proc/<pid>/stat), -1 when it is gone:
// the share of a core a program under measurement took.
inline double OtherProcessCpuSeconds(std::uint32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields counted here follow its ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}
