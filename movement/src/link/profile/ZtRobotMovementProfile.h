#pragma once

// The library's settings from Profile.ini: the controller's address and port, and the
// optional motor filter. The file is the first found of Profile.ini beside the host's
// executable, the user's and the system's (see ProfileSearchPaths).
//
// Process-wide. Written by Read/ReadFrom on the host's thread before any link thread
// starts, only read afterwards; no lock (a reader racing a re-read is a host error).

#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <string>
#include <utility>
#include <vector>

namespace ZtRobotMovementProfile {

constexpr uint32 kServerSize = 16; // 15 characters and the terminating zero
constexpr uint32 kDefaultPort = ZtRobotProtocol::kDefaultControllerPort;
// There are only this many distinct (group, motor) pairs; a larger MotorCount is a
// broken file, not a reason to loop for billions of sections.
constexpr int kMaxMotorCount = 256 * 256;

// The built-in controller address, used when the profile names none.
extern const char kDefaultServer[kServerSize];

struct SZtRobotMovementSettings
{
    char Server[kServerSize]; // "" when the profile's value was refused
    uint32 Port;              // 0 when the profile's value was refused
    // Why the profile's address cannot be used (a Server that is not one host's dotted
    // IPv4 address, a Port outside 1..65535); "" when it can. Nothing is contacted then.
    std::string Refusal;
    int EnableMotorInfo;
    std::vector<std::pair<int32, int32>> Motors; // (group id, motor id), in file order
    std::string Path;                            // the file last read, for messages
    bool FileFound;                              // whether Path was a file (else defaults)
};

// Profile.ini in the executable's folder; "" when that folder cannot be determined.
std::string DefaultProfilePath();

// Where a program's profile is looked for, in this order: DefaultProfilePath(); the user's
// configuration folder ($XDG_CONFIG_HOME or ~/.config; Windows: the local application data,
// %LOCALAPPDATA%) + /ZentorRobot/Profile.ini; the system's /etc/ztrobot/Profile.ini (Windows:
// none). An installed program in /usr/bin has none beside it and finds the others. Empty when
// the executable's folder cannot be determined.
std::vector<std::string> ProfileSearchPaths();

// The template an installed program's installation keeps: share/ZtRobot/Profile.ini beside
// the programs' folder (the Windows installer puts it there); "" when the executable's
// folder is unknown.
std::string InstalledTemplatePath();

// The first of ProfileSearchPaths() that is there (a file, or anything else, which is then
// refused as unreadable). When none is and the installation has its template, the user's
// profile is made from it (for the user alone) and returned: the user of an installed
// program gets an editable profile on the first start. Otherwise DefaultProfilePath()
// (which then reads as the defaults; "" when the program's folder is unknown, which ReadFrom
// refuses).
std::string FindProfile();

// Reads FindProfile().
void Read();

// Reads the given file: server, port and switch are overwritten, the motor pairs of the
// file are appended to those read before. A missing file or key gives the defaults. A file
// that is there but cannot be read or decoded, or an empty path, is refused (Refusal says
// why, nothing is contacted). A file the caller named (named true: a host's own profile
// path, not one found by the search) must be there and name Server and Port under
// [NetWork]: without them it is refused rather than taken for the built-in address, since
// the caller meant that file to say where the controller is.
void ReadFrom(const char* path, bool named = false);

const SZtRobotMovementSettings& Settings();

// Whether text is a dotted IPv4 address (four decimal numbers 0 to 255, no leading zeros,
// nothing else). A Server text that is not one must not connect anywhere: the platform's
// fallback address 0.0.0.0 would reach the local machine.
bool IsIpv4Address(const char* text);

// Whether text is the dotted IPv4 address of a single host: not 0.x.x.x ("this" network,
// which reaches the local machine), not multicast, reserved or the broadcast address.
bool IsHostAddress(const char* text);

// Whether text is a port number: decimal digits only, 1 to 65535.
bool IsPortNumber(const char* text);

// A profile value without a trailing comment: what comes before blanks and a ';' or '#'
// (as "5000 ; the lab's controller"; "" when the value is only a comment), blanks at its end
// dropped. Anything else is kept as it
// is, to be checked whole.
std::string WithoutTrailingComment(const std::string& value);

// The motor filter: true when the filter is off, the group is 0 (the controller), or the
// pair is listed.
bool IsSupported(int32 group, int32 motor);

} // namespace ZtRobotMovementProfile
