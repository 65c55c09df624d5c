#include "cli/cli_io.h"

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

void PrintRefused(const std::string& path, const std::string& reason) {
    std::cerr << path << ": " << reason << "\n";
}

}  // namespace qm::cli
