#pragma once

// Every command and sub-command of the controller link, named once. The library's devices,
// the controller simulator, the fuzz targets and the benchmarks take their numbers from
// here; a number written anywhere else is a second copy of the protocol. Constants only;
// safe on any thread.

#include <ZtRobotKernel/ZtRobotTypes.h>

// Commands (eCmd).
enum : uint16
{
    ZT_CMD_SET = 1,
    ZT_CMD_GET = 2,
    ZT_CMD_UPDATE = 3,
    ZT_CMD_REPORT = 4,
    ZT_CMD_DEBUG = 255,
};

// Sub-commands the link itself knows about.
enum : uint16
{
    ZT_SUBCMD_CONTROLLER_INFO = 1001,
    ZT_SUBCMD_END_PVT = 205,
};

// A joint's or the hand's own sub-commands (a unit addressed by group and motor).
struct SZtRobotMotorCommands
{
    uint16 enable;
    uint16 position;
    uint16 value3;
    uint16 value4;
    uint16 command6;
    uint16 state;
    uint16 version;
    uint16 command9;
    uint16 value10;
    uint16 value11;
    uint16 command19;
    uint16 switch20;
    uint16 float21;
    uint16 switch22;
};

// The debug records of a joint or a finger.
struct SZtRobotMotorDebugCommands
{
    uint16 limits;
    uint16 pid;
    uint16 param13;
    uint16 param14;
    uint16 resetLimits;
    uint16 limitFromPosition16;
    uint16 limitFromPosition17;
    uint16 position;
};

namespace ZtRobotCommands {

// The controller itself (group 0, motor 0); eCmd GET or SET.
namespace Controller {
constexpr uint16 kSystemCommand = 0;
constexpr uint16 kInfo = ZT_SUBCMD_CONTROLLER_INFO;
constexpr uint16 kControlValue = 1002;
constexpr uint16 kState = 1003;
constexpr uint16 kRunMode = 1004;
} // namespace Controller

constexpr SZtRobotMotorCommands kJointCommands = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 19, 20, 21, 22};
constexpr SZtRobotMotorDebugCommands kJointDebugCommands = {5, 12, 13, 14, 15, 16, 17, 2};

// A finger is addressed through its hand (motor kHandMotorId) with the finger id as the
// first payload byte; these sub-commands, and only these, carry it.
constexpr SZtRobotMotorCommands kFingerCommands = {2018, 2017, 2016, 2019, 2018, 2015, 2016,
                                                   2019, 2008, 2009, 2014, 2013, 2020, 2021};
constexpr SZtRobotMotorDebugCommands kFingerDebugCommands = {2006, 2007, 2010, 2011, 2012, 2014, 2015, 2017};
constexpr uint16 kFirstFingerSubCmd = 2006;
constexpr uint16 kLastFingerSubCmd = 2021;

// Any unit that can be updated (the controller has its own, see Controller).
namespace Unit {
constexpr uint16 kState = kJointCommands.state;
constexpr uint16 kRunMode = 18;
} // namespace Unit

// The hand (motor kHandMotorId of groups 1 and 2): a unit like a joint, plus its own.
namespace Hand {
constexpr uint16 kEnable = kJointCommands.enable;
constexpr uint16 kState = kJointCommands.state;
constexpr uint16 kVersion = kJointCommands.version;
constexpr uint16 kCommand9 = kJointCommands.command9;
constexpr uint16 kCommand19 = kJointCommands.command19;
constexpr uint16 kSwitch20 = kJointCommands.switch20;
constexpr uint16 kFloat21 = kJointCommands.float21;
constexpr uint16 kFingerPosition = 2002;
constexpr uint16 kFingerValues2003 = 2003;
constexpr uint16 kCommand2004 = 2004;
constexpr uint16 kSwitch2005 = 2005;
constexpr uint16 kPreset = 2100;
} // namespace Hand

// The limbs object of a group (motor kLimbsMotorId): PVT trajectories.
namespace Limbs {
constexpr uint16 kPvtPoints = 201;
constexpr uint16 kPvtPointsMode0 = 202;
constexpr uint16 kPvt203 = 203;
constexpr uint16 kPvt204 = 204;
constexpr uint16 kPvtEnd = ZT_SUBCMD_END_PVT;
} // namespace Limbs

// Firmware update (eCmd UPDATE), to any unit or the controller.
namespace Update {
constexpr uint16 kStartTransfer = 1;
constexpr uint16 kBlock = 2;
constexpr uint16 kEndTransfer = 3;
constexpr uint16 kEnterUpgrade = 4;
} // namespace Update

// One-way reports from the controller (eCmd REPORT).
namespace Report {
constexpr uint16 kValue = 1;
constexpr uint16 kRecords8 = 3;
constexpr uint16 kJointStates = 4;
constexpr uint16 kDebugText = 1000;
} // namespace Report

// Raw debug data (eCmd DEBUG), one-way either way.
namespace Debug {
constexpr uint16 kRawData = 0;
} // namespace Debug

} // namespace ZtRobotCommands
