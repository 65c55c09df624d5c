#include "cli/cli_io.h"

#include <filesystem>
#include <optional>

#include "engine/files.h"

namespace qm::cli {

Result<std::vector<uint8_t>> LoadInput(const std::string& path) {
    if (!FileExists(path)) return Error{"File not found! " + path};
    return ReadFileBytes(path);
}

namespace {

// A data folder that a copy of the game uses: the game reads, merges and writes its files under
// the folder's lock, so a write from here must wait for it too or one of the two is lost.
std::optional<FolderLock> LockIfDataFolder(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (!PathTaken(folder + "/" + kRunningLockFile) && !PathTaken(folder + "/" + kFolderLockFile))
        return std::nullopt;
    return std::optional<FolderLock>(std::in_place, folder);
}

}  // namespace

Result<void> SaveOutput(const std::string& path, std::span<const uint8_t> bytes) {
    auto lock = LockIfDataFolder(path);
    return WriteFileAtomic(path, bytes);
}

Result<void> SaveOutput(const std::string& path, const std::string& text) {
    auto lock = LockIfDataFolder(path);
    return WriteFileAtomic(path, text);
}

Result<void> DistinctOutput(const std::string& input, const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool same = fs::equivalent(input, output, ec);
    if (ec) same = fs::weakly_canonical(input, ec) == fs::weakly_canonical(output, ec);
    if (same) return Error{"refusing to write " + output + " over its own input " + input};
    return {};
}

Error Refused(const std::string& path, const std::string& reason) {
    return Error{path + ": " + reason};
}

}  // namespace qm::cli
