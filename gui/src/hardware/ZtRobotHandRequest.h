// ZtRobotHandRequest: the requests the worker thread runs and the results it returns.
#pragma once

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <QMetaType>
#include <QString>

#include <list>

// The requests the hand worker runs, one at a time, off the GUI thread, and the results
// it sends back. Plain values: they cross threads by queued signals.

enum class EZtHandRequestKind
{
    CreateDevices, // the factory and both hands, then both enable states
    ReadHands,     // both hands' enable states (after a reconnect or a change of hand)
    ReadPosition,  // one hand's finger positions now
    ReadPreset,    // one hand's stored preset sequence
    Connect,       // enable one hand, letting go of the other one first when asked
    Disconnect,    // disable one hand
    TestPosition,  // move one hand to one pose
    Send,          // store a pose sequence as one hand's preset
    ClearPreset,   // clear one hand's preset
    Shutdown,      // release everything and stop the library
};

// One hand as the window last learnt it from the controller.
enum class EZtHandState
{
    Unavailable, // the library has no device for it
    Unknown,     // not read yet, the read failed, or the link is down
    Disabled,
    Enabled,
};

struct SZtHandRequest
{
    EZtHandRequestKind kind = EZtHandRequestKind::ReadHands;
    bool rightHand = true;
    bool releaseOther = false;           // Connect: the other hand is enabled and is let go first
    bool afterReconnect = false;         // ReadHands: the link just came back
    bool waitForReply = true;            // TestPosition
    SZtRobotHandPose pose{};             // TestPosition: the seven joint values
    std::list<SZtRobotHandPose> records; // Send
};

struct SZtHandResult
{
    EZtHandRequestKind kind = EZtHandRequestKind::ReadHands;
    bool rightHand = true;
    bool afterReconnect = false;
    bool ok = false;
    QString error;                       // what went wrong, in the operator's words
    bool unknown = false;                // timed out: the controller may still have carried it out
    bool released = false;               // Connect: the other hand was let go first
    SZtRobotHandPose pose{};             // ReadPosition: the seven joint values read
    std::list<SZtRobotHandPose> records; // ReadPreset: the sequence read
    EZtHandState right = EZtHandState::Unavailable;
    EZtHandState left = EZtHandState::Unavailable;
};

Q_DECLARE_METATYPE(SZtHandRequest)
Q_DECLARE_METATYPE(SZtHandResult)
