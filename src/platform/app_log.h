// Where the program's lines go: its own to the terminal and to the log file in the data folder,
// the libraries' noise (SDL, ALSA, the display's libraries) to the log file only, unless the
// user asked for it with --verbose. A teacher sends the log file when something went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm {

// A log file of bounded size. Lines are appended with a time stamp; once the file passes its
// limit it becomes the previous file (replacing the one before) and a new file begins, so the
// two together never hold much more than twice the limit. Safe to write from any thread.
class LogFile {
  public:
    static constexpr const char* kName = "quillmark.log";
    static constexpr const char* kPreviousName = "quillmark.log.1";
    static constexpr uint64_t kMaxBytes = 1 << 20;

    explicit LogFile(uint64_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (or creates) kName in `folder`, appending to what an earlier run left.
    Result<void> Open(const std::string& folder);
    bool open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // One line per line of `text`, each with the local time in front.
    void Write(std::string_view text);

  private:
    void RotateLocked();
    uint64_t maxBytes_;
    std::mutex mutex_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string path_, previous_;
};

class AppLog {
  public:
    // The game's own lines: the terminal (stderr) and the log file.
    void Line(std::string_view text);
    // What a library wrote: the log file, and the terminal too when verbose.
    void Library(std::string_view text);
    LogFile& file() { return file_; }
    bool verbose = false;

  private:
    LogFile file_;
};

// The process's one AppLog: the terminal is the process's, and so is the library noise.
AppLog& TheAppLog();

// Runs `work` with the process's stderr (file descriptor 2) sent to a temporary file, then
// restores it and returns what was written meanwhile: libraries that print to stderr on their
// own (ALSA, libwayland) are caught this way.
std::string CatchStderr(const std::function<void()>& work);

}  // namespace qm
