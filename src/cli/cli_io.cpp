/*
 * Moves whole inputs and outputs between the subcommands and files or the standard streams, where
 * the path "-" picks the stream. Loading checks what sits at a path before reading it, and saving
 * takes the folder's lock, where one applies, before the atomic write. Failures come back as a
 * Result and are not printed here. Warnings and notes share one quiet flag, so it takes effect
 * only for messages after it is set.
 */
#include "cli/cli_io.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "engine/files.h"

namespace qm::cli {

namespace {

bool gQuiet = false;

Result<std::vector<uint8_t>> ReadStandardInput() {
    std::vector<uint8_t> bytes;
    char buf[1 << 16];
    // A short last read sets the fail state yet still delivers bytes, so gcount decides too: 70000
    // bytes arrive as 65536, then 4464, and the next read gives 0 and ends the loop.
    while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + std::cin.gcount());
        // Checked after each chunk, so memory use stops within one buffer of the limit; exactly 1
        // GiB passes.
        if (bytes.size() > kMaxStandardInput) return Error{"standard input is over 1 GiB"};
    }
    if (std::cin.bad()) return Error{"standard input could not be read"};
    return bytes;
}

// What sits at a path that is not a regular file, for a message a person understands.
std::string KindOf(const std::filesystem::file_status& st) {
    namespace fs = std::filesystem;
    switch (st.type()) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::character:
            return "a character device";
        case fs::file_type::block:
            return "a block device";
        case fs::file_type::fifo:
            return "a pipe";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

}  // namespace

Result<std::vector<uint8_t>> LoadInput(const std::string& path) {
    if (path == kStandardStream) return ReadStandardInput();
    std::error_code ec;
    // Follows links, so a link to a regular file is accepted. With an error code nothing is
    // thrown, and any failure to query the path reads as not found.
    const auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) return Error{"File not found! " + path};
    if (!std::filesystem::is_regular_file(st))
        return Error{path + " is " + KindOf(st) + ", not a file to read"};
    return ReadFileBytes(path);
}

void SetQuiet(bool quiet) {
    gQuiet = quiet;
}

void Warn(const std::string& text) {
    if (!gQuiet) std::cerr << "warning: " << text << "\n";
}

void Say(const std::string& text) {
    if (!gQuiet) std::cout << text << "\n";
}

namespace {

// A data folder that a copy of the game uses: the game reads, merges and writes its files under
// the folder's lock, so a write from here must wait for it too or one of the two is lost.
std::optional<FolderLock> LockIfDataFolder(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    // A bare name such as "out.bin" has no parent, so its folder is the current one.
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (!PathTaken(folder + "/" + kRunningLockFile) && !PathTaken(folder + "/" + kFolderLockFile))
        return std::nullopt;
    return std::optional<FolderLock>(std::in_place, folder);
}

Result<void> WriteStandardOutput(std::span<const uint8_t> bytes) {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only when flushed, so the stream is tested after that.
    if (!std::cout.flush()) return Error{"standard output could not be written"};
    return {};
}

}  // namespace

Result<void> SaveOutput(const std::string& path, std::span<const uint8_t> bytes) {
    if (path == kStandardStream) return WriteStandardOutput(bytes);
    // Held in a named variable so that it outlives the write below.
    auto lock = LockIfDataFolder(path);
    return WriteFileAtomic(path, bytes);
}

Result<void> SaveOutput(const std::string& path, const std::string& text) {
    if (path == kStandardStream)
        return WriteStandardOutput(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    auto lock = LockIfDataFolder(path);
    return WriteFileAtomic(path, text);
}

Result<void> DistinctOutput(const std::string& input, const std::string& output) {
    namespace fs = std::filesystem;
    if (input == kStandardStream || output == kStandardStream) return {};
    std::error_code ec;
    bool same = fs::equivalent(input, output, ec);
    // An output that does not exist yet makes equivalent fail, so the resolved paths are compared
    // instead.
    if (ec) same = fs::weakly_canonical(input, ec) == fs::weakly_canonical(output, ec);
    if (same) return Error{"refusing to write " + output + " over its own input " + input};
    return {};
}

Error Refused(const std::string& path, const std::string& reason) {
    return Error{path + ": " + reason};
}

}  // namespace qm::cli
