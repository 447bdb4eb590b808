#pragma once

// The controller link's frame: "ZRCB", a 20-byte head, the payload, "ZRCE". All fields
// little-endian, no padding, no checksum. Shared by the library, the controller simulator
// and the fuzz targets. Pure functions; safe on any thread.

#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotProtocol/ZtRobotCommands.h>

#include <vector>

namespace ZtRobotProtocol {

// The controller's TCP port: the library's when a profile names none, the simulator's when
// it is given none, the installed profile's.
constexpr uint16 kDefaultControllerPort = 8088;

constexpr uint8 kBeginMark[4] = {'Z', 'R', 'C', 'B'};
constexpr uint8 kEndMark[4] = {'Z', 'R', 'C', 'E'};
constexpr uint32 kMarkLength = 4;
constexpr uint32 kHeadLength = 20;
constexpr uint32 kLengthOffset = 16;
constexpr uint32 kLengthSize = 4;
// Head and tail together: a frame is DataLen + this.
constexpr uint32 kFrameOverhead = kHeadLength + kMarkLength;
// No frame of this protocol comes near this; a larger announced length means a broken
// stream (or a hostile peer), never a frame to allocate for.
constexpr uint32 kMaxFrameLength = 16u * 1024u * 1024u;
constexpr uint32 kMaxPayloadLength = kMaxFrameLength - kFrameOverhead;
// A response payload starts with the controller's signed 32-bit result code.
constexpr uint32 kResultCodeLength = 4;
// The longest payload of a response or working frame: the largest reply the controller
// gives (a hand's preset of 65535 poses is about 1.2 MB) with room to spare. Only reports
// and debug data come longer.
constexpr uint32 kMaxReplyPayloadLength = 4u * 1024u * 1024u;
// Units are addressed by groups below this (the controller, hands, limbs).
constexpr uint32 kGroupLimit = 8;
// The longest reply data of a write or an update step: they answer their result code alone.
constexpr uint32 kMaxCommandReplyDataLength = 256;
// The longest reply data of a read of a fixed record (every read but a hand's preset): the
// largest record, the controller information, is 68 bytes.
constexpr uint32 kMaxRecordReplyDataLength = 64u * 1024u;

// The longest payload a response or working frame of this command can carry: its result code
// and the longest reply data the command has. A head announcing more is a false head.
uint32 MaxReplyPayloadLength(uint16 command, uint16 subCommand);

// Whether a received head (kHeadLength bytes, begin marker first) can start a frame the
// controller sends: a response or working frame of a request command (set, get, update)
// to an existing unit with a reply's length, or a one-way report or debug frame. A head
// that fails is a false begin marker (stray bytes that happen to read "ZRCB", or a stray
// marker in front of a real frame): its length is not to be trusted.
bool IsPlausibleControllerHead(const uint8* head);

} // namespace ZtRobotProtocol

// Operation kinds (Opera).
enum : uint16
{
    ZT_OPERA_REQUEST = 1,
    ZT_OPERA_RESPONSE = 2,
    ZT_OPERA_NOTIFY = 3,
    ZT_OPERA_WORKING = 4,
};

// A frame to be built. Data and Prefix may be null when their lengths are 0.
struct SZtRobotProtocolRequest
{
    uint16 eCmd;
    uint16 SubCmd;
    uint16 Opera;
    uint8 GroupId;
    uint8 MotorId;
    uint32 SeqID;
    const uint8* Data;
    uint32 DataLen;
    const uint8* Prefix;
    uint32 PrefixLen;
};

// The parsed view of one received frame; Data points into the received buffer and is
// valid only while that buffer (its memory block) lives.
struct SZtRobotProtocolFrame
{
    uint16 eCmd;
    uint16 SubCmd;
    uint16 Opera;
    uint8 GroupId;
    uint8 MotorId;
    uint32 SeqID;
    const uint8* Data;
    uint32 DataLen;
};

// A request record; a part whose pointer is null or whose length is 0 is left out.
SZtRobotProtocolRequest MakeProtocolRequest(uint16 eCmd, uint16 SubCmd, uint16 Opera, uint8 GroupId,
                                            uint8 MotorId, uint32 SeqID, const uint8* data = nullptr,
                                            uint32 dataLen = 0, const uint8* prefix = nullptr,
                                            uint32 prefixLen = 0);

// The whole frame as bytes, for the simulator, tests and tools.
std::vector<uint8> BuildFrameBytes(const SZtRobotProtocolRequest& request);

// Stores PrefixLen + DataLen + 24 in *frameLength. With out null nothing else is written;
// otherwise the whole frame is written to out, which must hold *frameLength bytes.
bool BuildFrame(const SZtRobotProtocolRequest& request, uint8* out, uint32* frameLength);

// Checks both markers of a whole received frame of `length` bytes and fills *out from
// its head. Rejects a buffer shorter than head plus tail, and one whose DataLen does not
// fit inside it, so Data..Data+DataLen is always readable.
bool ParseFrame(const uint8* buffer, uint32 length, SZtRobotProtocolFrame* out);

// The protocol features that depend on the controller's protocol level. Process-wide,
// all clear at load; only ever added. Atomic: set on the supervisor thread, read anywhere.
namespace ZtRobotProtocolFeatures {

enum EZtRobotProtocolFeature : uint32
{
    RawPidRecord = 1u << 0,
    RawMotorParamRecord = 1u << 1,
    SevenJointReports = 1u << 2,
};

// The features a controller of this protocol level supports.
uint32 FeaturesForLevel(uint32 level);

// Adds the features of this level to the process-wide set; the level is known from then on.
void ApplyProtocolLevel(uint32 level);

// Whether a controller's level has been applied: until then no record whose layout
// depends on it may be sent or read (level 0's layout would be a guess).
bool IsLevelKnown();
// The highest level applied (0 before any).
uint32 KnownLevel();

// A new session of the library starts with its controller's level unknown; the features
// already added stay (they are only ever added).
void ForgetKnownLevel();

bool Has(EZtRobotProtocolFeature feature);

} // namespace ZtRobotProtocolFeatures
