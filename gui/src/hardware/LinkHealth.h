// LinkHealth: what the window shows of the controller link.
#pragma once

#include <cstdint>

// What the window shows of the controller link: its state from the library's system
// states and the figures from the library's link statistics. Plain value.
struct LinkHealth
{
    enum class State
    {
        Starting, // no connection made yet
        Up,
        Lost,
    };

    State state = State::Starting;
    bool haveStatistics = false; // the figures below were read from the library
    double roundTripMedianMs = 0.0;
    double roundTripP99Ms = 0.0;
    double roundTripMaxMs = 0.0;
    uint64_t requestsSent = 0;
    uint64_t requestsCompleted = 0;
    uint64_t timeouts = 0;
    uint64_t linkFailures = 0; // requests failed because the link broke
    uint64_t reconnects = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};
