/*
 * Appends time-stamped lines to a size-bounded log file, echoes text to stderr, and captures what
 * other code prints to descriptor 2. AppLog::Line and AppLog::Library both end in LogFile::Write,
 * which builds the stamped text before taking the mutex, then rotates if needed and writes while
 * holding it. Open has to succeed before text reaches the file; until then Write drops it without
 * an error. size_ starts from the file's length at Open or rotation and grows with this object's
 * writes, and it decides when RotateLocked runs.
 */
#include "platform/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

namespace qm {

namespace {

// A write may accept part of the bytes, so the loop drops what was taken and sends the rest; an
// interrupted call is simply repeated.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return text;
}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

}  // namespace

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> LogFile::Open(const std::string& folder) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    path_ = folder + "/" + kName;
    previous_ = folder + "/" + kPreviousName;
    fd_ = OpenForAppend(path_);
    if (fd_ < 0) return Error{"cannot open the log file " + path_ + ": " + std::strerror(errno)};
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return {};
}

void LogFile::RotateLocked() {
    // Another copy of the game on this data folder may have rotated first: then the file at
    // the path is already a new one, and renaming it would throw away that copy's lines.
    struct stat mine {
    }, atPath{};
    bool same = ::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &atPath) == 0 &&
                mine.st_dev == atPath.st_dev && mine.st_ino == atPath.st_ino;
    if (same) std::rename(path_.c_str(), previous_.c_str());
    int fd = OpenForAppend(path_);
    if (fd < 0) return;  // keep writing where we were: a long file beats lost lines
    ::close(fd_);
    fd_ = fd;
    struct stat st {};
    // The length is read again instead of set to 0, because the file now at the path may already
    // hold another copy's lines.
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void LogFile::Write(std::string_view text) {
    std::string stamp = Stamp(), out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.append(stamp).append(line).push_back('\n');
        // Without a final newline, find gives npos and the rest is consumed; "a\nb" and "a\nb\n"
        // both give two stamped lines.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    if (out.empty()) return;
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // An empty file is not rotated, so one text larger than the limit is still written whole. With
    // a limit of 100 and size_ 90, 11 more bytes rotate and 10 do not.
    if (size_ > 0 && size_ + out.size() > maxBytes_) RotateLocked();
    if (WriteAll(fd_, out)) size_ += out.size();
}

void AppLog::Line(std::string_view text) {
    std::cerr << text << std::endl;
    file_.Write(text);
}

void AppLog::Library(std::string_view text) {
    if (text.empty()) return;
    if (verbose) {
        std::cerr << text;
        if (text.back() != '\n') std::cerr << '\n';
        std::cerr.flush();
    }
    file_.Write(text);
}

AppLog& TheAppLog() {
    static AppLog log;
    return log;
}

std::string CatchStderr(const std::function<void()>& work) {
    std::cerr.flush();
    std::fflush(stderr);
    std::FILE* caught = std::tmpfile();
    int saved = caught ? ::dup(STDERR_FILENO) : -1;
    // If stderr cannot be redirected, the work still runs, with its output going where it normally
    // does.
    if (saved < 0 || ::dup2(::fileno(caught), STDERR_FILENO) < 0) {
        if (saved >= 0) ::close(saved);
        if (caught) std::fclose(caught);
        work();
        return "";
    }
    work();
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    // Descriptor 2 was a duplicate of this file's descriptor and shared its offset, which now
    // stands at the end of the output.
    std::rewind(caught);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, caught)) > 0;) text.append(buffer, n);
    std::fclose(caught);
    return text;
}

}  // namespace qm
