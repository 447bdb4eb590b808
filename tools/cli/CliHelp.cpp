/*
 * Keeps the command-line program's help texts in constant tables and looks them up. Usage() hands
 * out the whole summary; CommandHelp() walks the per-command table for one command's text;
 * IsHelpOption() recognises the two spellings of the help flag that the program checks before it
 * runs any command. The table is searched in order by exact name. An entry with a null text
 * borrows the text of the nearest entry above it that has one, so several command words can share
 * one block. Nothing here contacts the controller or allocates memory.
 */
#include "CliHelp.h"

#include <cstring>

namespace ZtRobotCli {

namespace {

// One command word and its help text. A null text means the word shares the text of the entry
// before it (see CommandHelp).
struct SCommandHelp
{
    // The exact word typed on the command line, compared case-sensitively.
    const char* name;
    // Usage lines and description with a trailing newline, or null to borrow the previous entry's
    // text.
    const char* text;
};

// One entry per command word; "disable" shares the text of "enable".
const SCommandHelp kCommands[] = {
    {"status", "usage: ZtRobotMovementCli [OPTIONS] status\n"
               "  The profile read, the controller (version, protocol level, state), both hands\n"
               "  (enabled, finger positions) and the link statistics, once.\n"},
    {"enable", "usage: ZtRobotMovementCli [OPTIONS] enable HAND\n"
               "       ZtRobotMovementCli [OPTIONS] disable HAND\n"
               "  Switches a hand's motors on or off. HAND: right (or 1), left (or 2).\n"},
    {"disable", nullptr},
    {"pose", "usage: ZtRobotMovementCli [OPTIONS] pose HAND A1 A2 A3 A4 A5 A6 A7\n"
             "  Moves a hand to seven angles, whole degrees from 0 to 180, in joint order:\n"
             "  thumb_bend index middle ring little thumb_side thumb_spread.\n"
             "  example: ZtRobotMovementCli pose right 90 90 90 90 90 45 30\n"},
    {"preset", "usage: ZtRobotMovementCli [OPTIONS] preset send HAND FILE NAME\n"
               "       ZtRobotMovementCli [OPTIONS] preset get HAND\n"
               "       ZtRobotMovementCli [OPTIONS] preset clear HAND\n"
               "  send: the dataset NAME of a pose file (the operator's window's\n"
               "  finger_config.json) becomes the hand's stored preset: any number of poses,\n"
               "  angles 0..180 degrees, delays 0..65535 ms; the file is checked whole before\n"
               "  anything is sent. get: prints the stored preset, a pose a line. clear: empties it.\n"},
    {"firmware", "usage: ZtRobotMovementCli [OPTIONS] firmware UNIT FILE [MODE]\n"
                 "  Sends FILE to UNIT as its new firmware, with a progress bar, and prints the\n"
                 "  version the unit reports afterwards. UNIT: controller, right, left or\n"
                 "  joint:GROUP:MOTOR. MODE 2 goes through the boot loader (default 1).\n"},
    {"monitor", "usage: ZtRobotMovementCli [OPTIONS] monitor [SECONDS]\n"
                "  Prints every limb's joint value changes and debug texts as they arrive, and the\n"
                "  link statistics once a second, for SECONDS (1..86400, default 10) or until\n"
                "  Ctrl+C.\n"},
    {"record", "usage: ZtRobotMovementCli [OPTIONS] record [--hand HAND]... [--limbs] [--rate HZ]\n"
               "                          [--seconds S] --out FILE\n"
               "  Samples the hands' finger positions HZ times a second (0.1..1000, default 50) into\n"
               "  FILE as CSV: time_ms, then seven angles in degrees per hand. --limbs also writes\n"
               "  every joint report into FILE_joints.csv. Runs for S seconds or until Ctrl+C; the\n"
               "  file is complete either way.\n"
               "  example: ZtRobotMovementCli record --hand right --rate 50 --seconds 10 --out run.csv\n"},
    {"replay", "usage: ZtRobotMovementCli [OPTIONS] replay FILE --hand HAND [--speed F]\n"
               "                          [--soft-speed DEG] [--dry-run]\n"
               "  Plays a recording on a hand: first a soft start from where the hand is to the\n"
               "  first row (no joint faster than DEG degrees per second, default 60), then each\n"
               "  row at its time divided by F (0.5..2, default 1). A file with wrong columns,\n"
               "  units or time order is refused, naming the line, before anything is sent.\n"
               "  --dry-run checks the file and sends nothing. Ctrl+C stops it (exit 5).\n"},
    {"help", "usage: ZtRobotMovementCli help [COMMAND]\n"
             "  The summary of every command, or COMMAND's own help (as COMMAND --help).\n"},
};

// Adjacent string literals join into one array with static storage, so the pointer Usage() returns
// stays valid for the whole run.
const char kUsage[] =
    "Usage: ZtRobotMovementCli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "  or:  ZtRobotMovementCli COMMAND --help\n"
    "  or:  ZtRobotMovementCli --help | --version\n"
    "Drives the robot's hands, limbs and firmware from the command line, through the\n"
    "ZtRobotMovement library, for people and scripts.\n"
    "\n"
    "Options:\n"
    "  --ready-ms N            wait up to N ms (1..600000, default 12000) for the controller\n"
    "  --log-dir DIR           keep the log file in DIR (made if missing); otherwise\n"
    "                          $ZTROBOT_LOG_DIR, logs/ beside the program where it is the\n"
    "                          program's own, or the user's state folder\n"
    "  -h, --help              this text; COMMAND --help: the command's own\n"
    "  --version               the program's and the library's version\n"
    "\n"
    "Commands:\n"
    "  status                  controller, protocol level, both hands, link statistics\n"
    "  enable HAND | disable HAND\n"
    "                          HAND: right (1) or left (2)\n"
    "  pose HAND A1 .. A7      seven angles in degrees (0..180), thumb bend first\n"
    "  preset send HAND FILE NAME\n"
    "                          the dataset NAME of a pose file (finger_config.json):\n"
    "                          angles 0..180, delays 0..65535 ms, any number of poses\n"
    "  preset get HAND | preset clear HAND\n"
    "                          print or empty the hand's stored preset\n"
    "  firmware UNIT FILE [MODE]\n"
    "                          UNIT: controller, right, left or joint:GROUP:MOTOR;\n"
    "                          MODE 2 goes through the boot loader (default 1)\n"
    "  monitor [SECONDS]       live joint reports of every limb and link statistics\n"
    "                          once a second (default 10 s)\n"
    "  record [--hand HAND]... [--limbs] [--rate HZ] [--seconds S] --out FILE\n"
    "                          the hands' finger positions at HZ (default 50, at most\n"
    "                          1000) into FILE (CSV: time_ms, then degrees); --limbs\n"
    "                          also every joint report into FILE_joints.csv; until S\n"
    "                          seconds have passed or Ctrl+C\n"
    "  replay FILE --hand HAND [--speed F] [--soft-speed DEG] [--dry-run]\n"
    "                          a recorded hand motion at its times divided by F\n"
    "                          (0.5..2, default 1), after a soft start from where the\n"
    "                          hand is (no joint faster than DEG per second, default\n"
    "                          60); --dry-run checks the file and sends nothing\n"
    "  help [COMMAND]          this text, or COMMAND's own\n"
    "\n"
    "Exit status:\n"
    "  0 done; 1 the robot refused or failed the operation; 2 wrong usage; 3 the\n"
    "  controller did not become ready in time; 4 an input or output file could not be\n"
    "  used; 5 stopped by the user (Ctrl+C) before the end of a replay.\n"
    "\n"
    "Files:\n"
    "  The controller's address is read from the first Profile.ini found: beside the\n"
    "  program, ~/.config/ZentorRobot/Profile.ini ($XDG_CONFIG_HOME), then\n"
    "  /etc/ztrobot/Profile.ini ([NetWork] Server=, Port=). The installed profile names\n"
    "  127.0.0.1:8088, where ZtRobotControllerSim listens by default. \"status\" names the\n"
    "  file read.\n";

} // namespace

// The caller gets a pointer to static text and must neither free nor change it.
const char* Usage()
{
    return kUsage;
}

const char* CommandHelp(const std::string& command)
{
    // Carries forward the last non-null text seen. This is how an alias entry with a null text
    // resolves to the block above it.
    const char* text = nullptr;
    // Trace for "disable": at "enable" text becomes enable's block; at "disable" the entry's text
    // is null, so text stays unchanged and the name matches, and enable's block is returned. An
    // unknown word runs off the end.
    for (const SCommandHelp& one : kCommands) {
        // The first entry has a text, so a match is never answered with null.
        if (one.text != nullptr)
            text = one.text;
        if (command == one.name)
            return text;
    }
    // No entry matched, and that includes an empty command string.
    return nullptr;
}

bool IsHelpOption(const char* argument)
{
    // Only exact matches count: "--help=x", "-hx" or "-H" are not help requests.
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

} // namespace ZtRobotCli
