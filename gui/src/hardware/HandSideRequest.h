// HandSideRequest: the requests that run beside the operator's (reading the fingers for the
// plot, the steps of a replay) and their results.
#pragma once

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <QMetaType>
#include <QString>

#include <cstdint>

// Plain values that cross threads by queued signals, like the operator's requests, but they
// do not take the operator's turn: the worker runs them between the operator's requests and
// the window is never busy for them.
struct SZtHandSideRequest
{
    enum class Kind
    {
        Sample, // read the hand's finger positions and the link's round trip
        Move,   // send one position; the controller's answer is waited for, not the motion
        Hold,   // read where the hand is and send that as its target: it stops there
    };
    Kind kind = Kind::Sample;
    bool rightHand = true;
    SZtRobotHandPose pose{}; // Move: the seven joint values
    long row = -1;           // Move: the recording's row it comes from (-1: a soft-start step)
};

struct SZtHandSideResult
{
    SZtHandSideRequest::Kind kind = SZtHandSideRequest::Kind::Sample;
    bool rightHand = true;
    long row = -1;
    bool ok = false;
    QString error;           // what went wrong, in the operator's words
    SZtRobotHandPose pose{}; // Sample, Hold: the seven joint values read (degrees x 10)
    // Sample: when the answer arrived, on the steady clock (std::chrono::steady_clock).
    std::int64_t steadyNs = 0;
    // Sample: the link's median round trip from the library's statistics; -1 when unknown.
    double roundTripMs = -1;
};

Q_DECLARE_METATYPE(SZtHandSideRequest)
Q_DECLARE_METATYPE(SZtHandSideResult)
