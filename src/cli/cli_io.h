// Reading inputs and writing outputs for the subcommands, with the messages the user sees.
// Failures are printed here once; callers only turn them into an exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::cli {

// The file's bytes, or nullopt after printing "File not found! PATH" or the read error.
std::optional<std::vector<uint8_t>> LoadInput(const std::string& path);

// Writes through WriteFileAtomic; false after printing why it failed.
bool SaveOutput(const std::string& path, std::span<const uint8_t> bytes);
bool SaveOutput(const std::string& path, const std::string& text);

// True after printing why, when the output would land on the input (the same path, or a link
// or another name of the same file): the input would be lost if anything went wrong.
bool OutputIsInput(const std::string& input, const std::string& output);

// Prints "PATH: REASON" for a file whose contents were refused.
void PrintRefused(const std::string& path, const std::string& reason);

}  // namespace qm::cli
