#pragma once

// The command-line program's help: the summary of every command (--help, -h, help) and each
// command's own text (COMMAND --help, help COMMAND). The build makes the manual page from the
// summary, so what it says is what the page says.

#include <string>

namespace ZtRobotCli {

// The summary: how the program is called, every command in one or two lines, the exit codes
// and where the controller's address is read.
const char* Usage();

// COMMAND's own help, or nullptr when there is no such command.
const char* CommandHelp(const std::string& command);

// Whether an argument asks for help: "--help" or "-h".
bool IsHelpOption(const char* argument);

} // namespace ZtRobotCli
