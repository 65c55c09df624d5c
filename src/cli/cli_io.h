// Reading inputs and writing outputs for the subcommands. Each step gives the reason a person
// reads when it fails; the command prints it once (Fail) and turns it into an exit status.
#pragma once

#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qm::cli {

// "-" names standard input for a command's input and standard output for its output.
inline constexpr const char* kStandardStream = "-";
inline constexpr size_t kMaxStandardInput = size_t{1} << 30;

// The file's bytes (or standard input's), or "File not found! PATH", what else sits at the path
// (a folder, a device), or the read error.
Result<std::vector<uint8_t>> LoadInput(const std::string& path);

// Writes through WriteFileAtomic, or to standard output.
Result<void> SaveOutput(const std::string& path, std::span<const uint8_t> bytes);
Result<void> SaveOutput(const std::string& path, const std::string& text);

// --quiet: nothing but errors on the terminal. Warn and Say print unless it is set.
void SetQuiet(bool quiet);
void Warn(const std::string& text);  // "warning: TEXT" on standard error
void Say(const std::string& text);   // a line of what was done, on standard output

// Fails when the output would land on the input (the same path, or a link or another name of the
// same file): the input would be lost if anything went wrong.
Result<void> DistinctOutput(const std::string& input, const std::string& output);

// "PATH: REASON" for a file whose contents were refused.
Error Refused(const std::string& path, const std::string& reason);

// Prints why the step failed; the exit status for it.
template <typename T>
int Fail(const Result<T>& failed, int status) {
    std::cerr << failed.error() << "\n";
    return status;
}

}  // namespace qm::cli
