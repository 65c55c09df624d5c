// Files and folders as the game uses them. Every write replaces its target atomically:
// a temporary file in the same folder, flushed, then renamed over the target.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/result.h"

namespace qm {

bool FileExists(const std::string& path);
Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path);
Result<std::string> ReadFileText(const std::string& path);
Result<void> WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes);
Result<void> WriteFileAtomic(const std::string& path, const std::string& text);

}  // namespace qm
