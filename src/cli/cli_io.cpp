/*
 * Reads and writes files for commands, printing each failure on stderr so that a caller only has
 * to check the result.
 */
#include "cli/cli_io.h"

#include <filesystem>
#include <iostream>

#include "engine/files.h"

namespace qm::cli {

std::optional<std::vector<uint8_t>> LoadInput(const std::string& path) {
    if (!FileExists(path)) {
        std::cerr << "File not found! " << path << "\n";
        return std::nullopt;
    }
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        std::cerr << bytes.error() << "\n";
        return std::nullopt;
    }
    return std::move(*bytes);
}

bool SaveOutput(const std::string& path, std::span<const uint8_t> bytes) {
    auto done = WriteFileAtomic(path, bytes);
    if (!done) std::cerr << done.error() << "\n";
    return done.ok();
}

bool SaveOutput(const std::string& path, const std::string& text) {
    auto done = WriteFileAtomic(path, text);
    if (!done) std::cerr << done.error() << "\n";
    return done.ok();
}

// True means the caller must not write. Call it before saving, since a save would already have
// replaced the input.
bool OutputIsInput(const std::string& input, const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool same = fs::equivalent(input, output, ec);
    // equivalent can fail when a file is missing, as an output not yet written may be; the
    // resolved paths are compared instead.
    if (ec) same = fs::weakly_canonical(input, ec) == fs::weakly_canonical(output, ec);
    if (same)
        std::cerr << "refusing to write " << output << " over its own input " << input << "\n";
    return same;
}

void PrintRefused(const std::string& path, const std::string& reason) {
    std::cerr << path << ": " << reason << "\n";
}

}  // namespace qm::cli
