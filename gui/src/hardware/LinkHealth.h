// LinkHealth: what the window shows of the controller link.
#pragma once

#include <cstdint>

// What the window shows of the controller link: its state from the library's system
// states and the figures from the library's link statistics, with the window's judgement of
// them (silent, slow). Plain value.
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
    uint32_t silentMs = 0;    // since the controller's last byte, while the link stands
    uint32_t awaitedMs = 0;   // age of the oldest answer the library waits for (0: none)
    uint64_t lateAnswers = 0; // answers that came after their request had timed out

    // The controller has been silent longer than its own round trip explains: whole seconds
    // of silence (at least 1); 0 while it answers.
    int unansweredSeconds = 0;
    // It answers, but slowly (median round trip at least kSlowRoundTripMs).
    bool slow = false;
    static constexpr double kSlowRoundTripMs = 200.0;
};
