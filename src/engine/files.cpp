/*
 * Reads whole files, replaces files through a temporary and a rename, clears away leftover
 * temporaries and holds advisory locks on a folder, all over POSIX calls and std::filesystem. A
 * write resolves links, sweeps old temporaries of the same target, then creates, fills, flushes
 * and renames its own. The temporary's name carries the process id, which a later sweep parses to
 * tell a dead writer from a live one. Meanwhile the path sits in a global slot table, the only
 * state shared between threads and the signal handler. The handler takes effect only after
 * RemoveTemporariesOnSignals has installed it.
 */
#include "engine/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string Why(int err) {
    return std::strerror(err);
}

Error Failed(const char* what, const std::string& path, int err) {
    return Error{std::string(what) + " " + path + ": " + Why(err)};
}

// The file a path names once its symbolic links are followed; the path itself when it is none.
fs::path LinkTarget(const fs::path& path) {
    // A relative link is resolved against the folder that holds the link, not the working
    // directory: /a/l pointing to b/f gives /a/b/f. A dangling link yields the missing file's
    // path, so a write creates it there. The hop limit ends a loop of links.
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) return p;
        fs::path next = fs::read_symlink(p, ec);
        if (ec) return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

// Empty input is refused, so a name with nothing before or after its dash does not count as a
// temporary.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".NAME.tmpPID-RANDOM" (".NAME.tmpRANDOM" from earlier versions): the writer's process id, or 0
// when the name does not say it.
struct TemporaryName {
    std::string target;  // NAME
    long pid = 0;
};

std::optional<TemporaryName> ParseTemporaryName(const std::string& name) {
    if (name.size() < 6 || name[0] != '.') return std::nullopt;
    // The last ".tmp" is the one that counts, so a target whose own name contains ".tmp" still
    // parses. For ".a.txt.tmp123-456" this is index 6, which gives the target "a.txt", the tail
    // "123-456" and pid 123.
    size_t at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0 || at + 4 == name.size()) return std::nullopt;
    std::string_view tail = std::string_view(name).substr(at + 4);
    TemporaryName t{name.substr(1, at - 1), 0};
    if (size_t dash = tail.find('-'); dash != std::string_view::npos) {
        if (!AllDigits(tail.substr(0, dash)) || !AllDigits(tail.substr(dash + 1)))
            return std::nullopt;
        t.pid = std::atol(std::string(tail.substr(0, dash)).c_str());
        return t;
    }
    if (!AllDigits(tail)) return std::nullopt;
    return t;
}

// A temporary whose writer is gone, or that is older than any write takes.
bool IsStaleTemporary(const fs::directory_entry& e, const TemporaryName& t,
                      fs::file_time_type cutoff) {
    std::error_code ec;
    // is_regular_file follows links, so a link to a file would pass it; the second test keeps
    // links from being removed.
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) return false;
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone proves it
    // gone; EPERM means it runs under another user. This process's own files and names without a
    // pid are judged by age below.
    if (t.pid > 0 && t.pid != ::getpid() && ::kill(static_cast<pid_t>(t.pid), 0) != 0 &&
        errno == ESRCH)
        return true;
    auto written = e.last_write_time(ec);
    return !ec && written < cutoff;
}

// The temporaries this process is writing, for a signal to remove before the process ends: fixed
// slots, since a handler may neither allocate nor lock.
struct InFlightSlot {
    // Goes 0, 1, 2 and back to 0. The path is complete before 2 is stored, so the handler, which
    // looks only at slots in state 2, never reads a half-copied path.
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
    char path[4096];
};
InFlightSlot gInFlight[16];

// Returns the slot taken, or -1 when the path does not fit or no slot is free. The write goes
// ahead either way; it just is not cleaned up by the handler.
int RegisterInFlight(const std::string& path) {
    if (path.size() >= sizeof gInFlight[0].path) return -1;
    for (int i = 0; i < 16; ++i) {
        int expected = 0;
        // The exchange claims the slot in one step, so two threads writing at once cannot fill the
        // same one.
        if (!gInFlight[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gInFlight[i].path, path.c_str(), path.size() + 1);
        gInFlight[i].state.store(2);
        return i;
    }
    return -1;  // more writes at once than slots: that write is cleaned at the next start
}

void ReleaseInFlight(int slot) {
    if (slot >= 0) gInFlight[slot].state.store(0);
}

extern "C" void RemoveInFlightAndDie(int sig) {
    for (InFlightSlot& s : gInFlight)
        if (s.state.load() == 2) ::unlink(s.path);
    // With the default action back in place, raising the signal again ends the process by that
    // signal, so its parent sees the true cause rather than a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Local time in exactly 15 characters, such as 20240131-120000. MoveAside cuts names at that
// length and relies on text order being time order.
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

int OpenLockFile(const std::string& folder, const char* name) {
    std::string path = (fs::path(folder) / name).string();
    // Close-on-exec matters here: a flock belongs to the open file, so a program started from this
    // one would otherwise inherit the descriptor and keep the lock held after we close ours.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

int Flock(int fd, int op) {
    int rc;
    do rc = ::flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// symlink_status looks at the link itself, so a dangling link counts as taken where FileExists
// would say no.
bool PathTaken(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes) {
    // Non-blocking, so a pipe in place of the file cannot hang the reader; files ignore it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Failed("cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The error is saved first because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return Failed("cannot read", path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return Failed("cannot read", path, EISDIR);
        return Error{"cannot read " + path + ": not a regular file"};
    }
    auto size = static_cast<size_t>(st.st_size);
    if (size > maxBytes) {
        ::close(fd);
        return Error{"cannot read " + path + ": larger than " + std::to_string(maxBytes) +
                     " bytes"};
    }
    std::vector<uint8_t> bytes(size);
    size_t done = 0;
    for (;;) {
        // The buffer is full, which happens at once for a file measured as empty. Say 100 bytes
        // were measured and 10 more appeared: the probe reads 10, done becomes 110 and the buffer
        // grows to 4096 for the reads that follow. Growth then doubles, capped at maxBytes.
        if (done == bytes.size()) {
            // The file may have grown since it was measured. A small probe tells first, so a
            // file of the measured size is held once and not in a buffer twice its size.
            if (bytes.size() >= maxBytes) break;
            uint8_t probe[4096];
            ssize_t n = ::read(fd, probe, std::min(sizeof probe, maxBytes - bytes.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int err = errno;
                ::close(fd);
                return Failed("cannot read", path, err);
            }
            if (n == 0) break;
            bytes.insert(bytes.end(), probe, probe + n);
            done += static_cast<size_t>(n);
            bytes.resize(std::min(maxBytes, std::max<size_t>(bytes.size() * 2, 4096)));
            continue;
        }
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return Failed("cannot read", path, err);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Drops the unused tail, left when the buffer was enlarged or the file shrank after it was
    // measured.
    bytes.resize(done);
    return bytes;
}

Result<std::string> ReadFileText(const std::string& path, size_t maxBytes) {
    auto bytes = ReadFileBytes(path, maxBytes);
    if (!bytes) return Error{bytes.error()};
    return std::string(bytes->begin(), bytes->end());
}

Result<void> WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
    // Renaming over a link would replace the link itself, so everything below works on the file it
    // leads to, while errors still name the path the caller gave.
    const fs::path target = LinkTarget(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    mode_t mode = 0600;  // a new file is its owner's alone: reports hold pupils' names
    bool existed = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Failed("cannot save", path, EISDIR);
        // Someone made it read-only on purpose; the rename would otherwise get past that.
        if ((st.st_mode & 0222) == 0) return Failed("cannot save", path, EACCES);
        mode = st.st_mode & 07777;
        existed = true;
    }
    RemoveStaleTemporariesOf(target.string());
    std::random_device rd;
    // The temporary lies beside the target because rename cannot cross file systems. The random
    // part keeps writes by the same process apart, and O_EXCL below fails rather than reuse an
    // existing name.
    const std::string tmp = (dir / ("." + target.filename().string() + ".tmp" +
                                    std::to_string(::getpid()) + "-" + std::to_string(rd())))
                                .string();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Failed("cannot save", path, errno);
    const int slot = RegisterInFlight(tmp);
    // Frees the slot on every return path. After a successful rename the temporary's name no
    // longer exists, so a signal arriving before the release finds nothing to unlink.
    struct Release {
        int slot;
        ~Release() { ReleaseInFlight(slot); }
    } release{slot};
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return Failed("cannot save", path, err);
    };
    // Set through the descriptor after opening, since the file was created 0600. The old
    // permissions are thus in place before the rename makes the file visible under the target's
    // name.
    if (existed && ::fchmod(fd, mode) != 0) return fail(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename, or a power cut could leave the new name
    // on an incomplete file.
    if (::fsync(fd) != 0) return fail(errno);
    // Does not go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return Failed("cannot save", path, err);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return Failed("cannot save", path, err);
    }
    // The rename lives in the folder: flush that too, or a power cut may undo it.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new contents are already in place here, so an error means only that the rename may not
    // survive a power cut. A folder that cannot be opened is let pass, as is EINVAL, which a file
    // system gives when it cannot flush a folder.
    if (dfd >= 0) {
        int rc = ::fsync(dfd);
        int err = errno;
        ::close(dfd);
        if (rc != 0 && err != EINVAL) return Failed("cannot flush the folder of", path, err);
    }
    return {};
}

Result<void> WriteFileAtomic(const std::string& path, const std::string& text) {
    return WriteFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Result<std::string> MoveAside(const std::string& path) {
    const fs::path from(path);
    const fs::path dir = from.has_parent_path() ? from.parent_path() : fs::path(".");
    const std::string prefix = from.filename().string() + ".corrupt-";
    // Earlier copies by (time stamp, number); within one second they are numbered -2, -3...
    std::vector<std::pair<std::string, long>> copies;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string stamp = name.substr(prefix.size(), 15);
        // Position 15 after the prefix is the dash and 16 starts the number. A name that ends at
        // the stamp is copy 1.
        long n =
            name.size() > prefix.size() + 16 ? std::atol(name.c_str() + prefix.size() + 16) : 1;
        copies.push_back({stamp, n});
    }
    const std::string stamp = TimeStamp();
    long n = 0;
    for (const auto& c : copies)
        if (c.first == stamp) n = std::max(n, c.second);
    // With an unnumbered copy of the same second present, n is 1 and the new one ends in -2; with
    // -2 present it ends in -3.
    std::string suffix = n == 0 ? stamp : stamp + "-" + std::to_string(n + 1);
    const std::string aside = path + ".corrupt-" + suffix;
    // rename would silently replace a file already at that name.
    if (PathTaken(aside)) return Failed("cannot move aside", path, EEXIST);
    if (::rename(path.c_str(), aside.c_str()) != 0) return Failed("cannot move aside", path, errno);
    copies.push_back({stamp, n + 1});

    // The number is compared as a number, so -10 sorts after -9. With seven copies and five kept,
    // the loop removes indexes 0 and 1.
    std::sort(copies.begin(), copies.end());  // the oldest first
    for (size_t i = 0; i + kKeptCorruptCopies < copies.size(); ++i) {
        const auto& [s, k] = copies[i];
        // remove_all, because what was moved aside may have been a folder. A failed removal does
        // not undo the move, so its error is ignored.
        fs::remove_all(dir / (prefix + (k == 1 ? s : s + "-" + std::to_string(k))), ec);
    }
    return aside;
}

size_t RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds maxAge) {
    size_t removed = 0;
    const auto cutoff = fs::file_time_type::clock::now() - maxAge;
    std::error_code ec;
    // Links are not followed: only what lies below the folder itself is cleaned.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    size_t seen = 0;
    for (fs::recursive_directory_iterator end; !ec && it != end && seen < kMaxEntriesCleaned;
         it.increment(ec), ++seen) {
        // Entries directly in the folder have depth 0, so those at depth 8 are still examined but
        // folders there are not entered.
        if (it.depth() >= kMaxDepthCleaned) it.disable_recursion_pending();
        auto t = ParseTemporaryName(it->path().filename().string());
        // Kept apart from ec, which ends the loop: one file that cannot be removed does not stop
        // the sweep.
        std::error_code e;
        if (t && IsStaleTemporary(*it, *t, cutoff) && fs::remove(it->path(), e)) ++removed;
    }
    return removed;
}

size_t RemoveStaleTemporariesOf(const std::string& path) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    // The one-minute limit matters only when the writer is not known to be dead; a dead writer's
    // temporary goes whatever its age.
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        auto t = ParseTemporaryName(it->path().filename().string());
        std::error_code e;
        if (t && t->target == name && IsStaleTemporary(*it, *t, cutoff) &&
            fs::remove(it->path(), e))
            ++removed;
    }
    return removed;
}

void RemoveTemporariesOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = RemoveInFlightAndDie;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

Result<void> MakePrivateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return Error{"cannot create the folder " + path + ": " + ec.message()};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Failed("cannot create the folder", path, errno);
    // Tightened only when it is ours: a folder someone else shares with us stays as they made it.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return Failed("cannot make private the folder", path, errno);
    return {};
}

FolderLock::FolderLock(const std::string& folder) : fd_(OpenLockFile(folder, kFolderLockFile)) {
    if (fd_ >= 0 && Flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        // Back to -1, so held() answers false and the destructor does not close the descriptor
        // again.
        fd_ = -1;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

RunningCopyLock::RunningCopyLock(const std::string& folder)
    : fd_(OpenLockFile(folder, kRunningLockFile)) {
    if (fd_ < 0) return;
    // Every copy holds the lock shared; one that cannot have it alone for a moment is not alone.
    if (Flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another copy holds the lock; other errors say nothing about other
        // copies. The answer is fixed here: a copy that started alone keeps reporting false after
        // a second one starts.
        others_ = errno == EWOULDBLOCK;
        Flock(fd_, LOCK_SH | LOCK_NB);
        return;
    }
    // Alone, so the exclusive lock is turned into a shared one. Holding it makes the exclusive
    // attempt of a later copy fail, which is how that copy notices this one.
    Flock(fd_, LOCK_SH);
}

RunningCopyLock::~RunningCopyLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qm
