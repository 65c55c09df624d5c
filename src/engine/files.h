// Files and folders as the game uses them. Every write replaces its target atomically: a
// temporary file in the same folder, flushed, renamed over the target, then the folder flushed,
// so an interrupted write leaves the earlier file whole. Failures come back as the system's
// reason; nothing here throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qm {

bool FileExists(const std::string& path);
// Something (a file, a folder, a dangling link) sits at the path.
bool PathTaken(const std::string& path);

// A folder or anything else in place of a file, and a file over maxBytes, are errors.
inline constexpr size_t kNoSizeLimit = SIZE_MAX;
Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes = kNoSizeLimit);
Result<std::string> ReadFileText(const std::string& path, size_t maxBytes = kNoSizeLimit);

// Keeps the target's permission bits; a target that is a symbolic link is replaced at the file
// it points to, so the link stays a link. A target without any write permission bit is refused.
Result<void> WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes);
Result<void> WriteFileAtomic(const std::string& path, const std::string& text);

// Moves a file that cannot be read (or whatever sits in its place) aside as
// "NAME.corrupt-YYYYMMDD-HHMMSS" in its folder, so nothing overwrites it; only the newest
// kKeptCorruptCopies of one name are kept. Returns the new path.
inline constexpr size_t kKeptCorruptCopies = 5;
Result<std::string> MoveAside(const std::string& path);

// Removes the temporary files of interrupted writes in a folder and its subfolders (links not
// followed) whose writer is no longer running or that are older than maxAge (younger ones may
// belong to a write in progress). Returns how many went.
inline constexpr int kMaxDepthCleaned = 8;
inline constexpr size_t kMaxEntriesCleaned = 100000;
size_t RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds maxAge);
// The same for the temporaries of one file, beside it: every write does this first, so a folder
// outside the data folder does not fill up with the leftovers of killed writes.
size_t RemoveStaleTemporariesOf(const std::string& path);
// SIGINT, SIGTERM and SIGHUP remove the temporaries of the writes under way, then end the
// process as the signal would have. For programs without a window (the window quits on them).
void RemoveTemporariesOnSignals();

// Creates a folder (and its parents) and makes it readable by its owner only (0700) when it is
// the user's own. Files the game creates are 0600.
Result<void> MakePrivateFolder(const std::string& path);

// An advisory lock on a folder for one read-modify-write of its files, shared by every copy of
// the application that uses the folder. Blocks until held; a folder that cannot hold the lock
// file leaves the writer unlocked (the write itself then reports why).
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Held by a running copy for its whole life: tells whether another copy uses the same folder.
class RunningCopyLock {
  public:
    explicit RunningCopyLock(const std::string& folder);
    ~RunningCopyLock();
    RunningCopyLock(const RunningCopyLock&) = delete;
    RunningCopyLock& operator=(const RunningCopyLock&) = delete;
    bool othersRunning() const { return others_; }

  private:
    int fd_ = -1;
    bool others_ = false;
};

// The lock files' names in a data folder.
inline constexpr const char* kFolderLockFile = ".quillmark.lock";
inline constexpr const char* kRunningLockFile = ".quillmark.running";

}  // namespace qm
