// The subcommands of quillmark-cli. Each group registers itself on the application and reports
// its outcome through CommandStatus; main() owns parsing and exit codes. A new group (such as
// `lan`) adds one Add...Commands function here and one call in main.cpp.
// Commands work on stored files, except `lan`, which listens on the local network through the
// LAN layer; nothing here knows scenes.
#pragma once

#include <CLI/CLI.hpp>

namespace qm::cli {

// Exit statuses: 0 done, 1 a file (or the lobby port) could not be read or written, 2 a usage
// error.
enum ExitStatus { kExitOk = 0, kExitFileError = 1, kExitUsage = 2 };

// Set by the callback of the subcommand that ran.
struct CommandStatus {
    int exit = kExitOk;
};

void AddQuestionCommands(CLI::App& app, CommandStatus& status);
void AddReportCommands(CLI::App& app, CommandStatus& status);
void AddLanCommands(CLI::App& app, CommandStatus& status);
void AddPushCommands(CLI::App& app, CommandStatus& status);

}  // namespace qm::cli
