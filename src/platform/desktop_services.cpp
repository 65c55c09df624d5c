/*
 * Answers permission requests at once and receives push messages over a Unix socket.
 * CheckAndFixDependencies starts a worker thread that runs Check to open the socket and a wake
 * pipe, reports the status, obtains the token and then starts the listener thread. Listen collects
 * bytes per connection and hands them to Finish, which decodes, replies, and raises or logs.
 * Shutdown sets stopping_, writes to the wake pipe, joins both threads and then closes the
 * descriptors. The continuation and the events run on these background threads, so handlers must
 * not assume the caller's thread.
 */
#include "platform/desktop_services.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/local_push.h"
#include "net/network.h"

namespace qm {

namespace fs = std::filesystem;

// ---- permissions

void DesktopPermissions::Request(const std::string&, std::function<void()> onGranted,
                                 std::function<void()>) {
    // The grant goes through the poster and not straight to the callback, so the caller's code
    // finishes first. Before Attach has supplied a poster, the request is dropped.
    if (poster_ && onGranted) poster_->Post(std::move(onGranted));
}

bool DesktopPermissions::DirectoryExists(const std::string& path) {
    // Joining a path that starts with a slash would replace the root altogether. With root
    // "/tmp/r", "/sdcard" becomes "sdcard" and the lookup goes to "/tmp/r/sdcard".
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    // With the error code overload, a path that cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    return fs::is_directory(fs::path(root_) / relative, ec);
}

// ---- push messages

DesktopMessaging::DesktopMessaging(std::string dataDir, std::string runtimeDir)
    : dataDir_(std::move(dataDir)), runtimeDir_(std::move(runtimeDir)) {}

DesktopMessaging::~DesktopMessaging() {
    Shutdown();
}

// Repeated calls are harmless: joined threads are no longer joinable and closed descriptors are
// set to -1. This matters because the destructor calls it again.
void DesktopMessaging::Shutdown() {
    std::lock_guard lock(mu_);
    stopping_ = true;
    if (wakeWrite_ >= 0) {
        char c = 0;
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &c, 1);
    }
    // The worker is joined first because it is the thread that assigns listener_; after that,
    // listener_ can no longer change.
    if (worker_.joinable()) worker_.join();
    if (listener_.joinable()) listener_.join();
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
        listenFd_ = -1;
    }
    // The pipe is closed after the joins, since the listener polls its read end until it exits.
    for (int* fd : {&wakeRead_, &wakeWrite_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

namespace {

struct Folder {
    std::string path;
    struct stat st;
};

Result<Folder> RuntimeFolder(const std::string& configured) {
    Folder f{configured, {}};
    if (f.path.empty()) f.path = QM_TRY(push::RuntimeDir());
    if (stat(f.path.c_str(), &f.st) != 0 || !S_ISDIR(f.st.st_mode))
        return Error{"the runtime folder " + f.path + " does not exist"};
    return f;
}

// Whoever can reach the socket can write lines into this game's log: the owner only.
Result<void> OwnerOnly(const Folder& f) {
    // The mask 077 covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (f.st.st_uid != geteuid() || (f.st.st_mode & 077) != 0)
        return Error{"the runtime folder " + f.path + " is open to other users"};
    if (access(f.path.c_str(), W_OK | X_OK) != 0)
        return Error{"the runtime folder " + f.path + " is not writable"};
    return {};
}

Result<sockaddr_un> SocketAddress(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison keeps room for the terminating zero: with Linux's 108-byte field, 107
    // characters fit and 108 are refused.
    if (path.size() >= sizeof addr.sun_path)
        return Error{"the socket path " + path + " is too long"};
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// A socket that answers belongs to a running copy.
Result<bool> AnotherCopyListens(const sockaddr_un& addr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{std::strerror(errno)};
    // A socket file whose owner has died refuses the connection, and a missing file fails too, so
    // both count as no running copy.
    bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return answered;
}

// Takes over a socket left by a copy that died.
Result<int> ListenAt(const sockaddr_un& addr, const std::string& path) {
    // bind fails on a path that exists, so the old file must go first. Check calls this after
    // AnotherCopyListens has said no; otherwise a running copy would lose its socket.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // bind creates the socket file with permissions cut by the umask, so 0177 leaves at most 0600
    // from the start. The mask belongs to the whole process and is put back right after.
    mode_t old = umask(0177);
    int bound = fd >= 0 ? bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) : -1;
    umask(old);
    if (bound != 0 || listen(fd, 16) != 0) {
        Error e{"cannot listen at " + path + ": " + std::strerror(errno)};
        if (fd >= 0) close(fd);
        return e;
    }
    return fd;
}

}  // namespace

Result<void> DesktopMessaging::Check(DependencyStatus& status) {
    // Each step's failure stands for the status set before it.
    status = DependencyStatus::UnavailableMissing;
    Folder folder = QM_TRY(RuntimeFolder(runtimeDir_));
    status = DependencyStatus::UnavailablePermission;
    QM_TRY(OwnerOnly(folder));
    status = DependencyStatus::UnavailableInvalid;
    std::string path = push::SocketPath(folder.path);
    sockaddr_un addr = QM_TRY(SocketAddress(path));
    if (QM_TRY(AnotherCopyListens(addr))) {
        status = DependencyStatus::UnavailableOther;
        return Error{"another copy of the game takes the push messages at " + path};
    }
    int fd = QM_TRY(ListenAt(addr, path));
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        Error e{std::strerror(errno)};
        close(fd);
        unlink(path.c_str());
        return e;
    }
    // The members are set once every step has succeeded, so Shutdown unlinks a path only if this
    // object bound it.
    listenFd_ = fd;
    socketPath_ = path;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    status = DependencyStatus::Available;
    return {};
}

// Reuses the stored token if the file is a regular one, owned by this user, and holds 32 lowercase
// hex digits; otherwise makes and stores a new one. A token that cannot be stored is an error, not
// a temporary value.
Result<std::string> DesktopMessaging::Token() {
    auto make = [] {
        std::random_device rd;  // the kernel's random source
        std::string hex;
        // Four draws of 32 bits give eight digits each, 32 in total; the ninth byte of part is the
        // terminating zero.
        for (int i = 0; i < 4; ++i) {
            char part[9];
            std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(rd()));
            hex += part;
        }
        return hex;  // 128 bits
    };
    auto valid = [](const std::string& t) {
        return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    if (dataDir_.empty()) return make();
    std::string path = dataDir_ + "/" + kTokenFile;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        struct stat st {};
        bool ours = fstat(fd, &st) == 0 && st.st_uid == geteuid() && S_ISREG(st.st_mode);
        // A token file that others could read is kept but narrowed to its owner.
        if (ours && (st.st_mode & 077) != 0) fchmod(fd, 0600);
        close(fd);
        std::string t = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        if (ours && valid(t)) return t;
    }
    std::string token = make();
    std::string tmp = path + ".tmp";
    // O_EXCL refuses an existing file, so a temporary left by an interrupted run has to be removed
    // first.
    unlink(tmp.c_str());
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{"cannot write " + tmp + ": " + std::strerror(errno)};
    std::string line = token + "\n";
    // The data is synced before the rename, so the final name does not come to stand for a
    // half-written token.
    bool ok =
        write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return Error{"cannot write " + path + ": " + std::strerror(errno)};
    }
    return token;
}

void DesktopMessaging::CheckAndFixDependencies(std::function<void(DependencyStatus)> continuation) {
    std::lock_guard lock(mu_);
    // A finished thread stays joinable until Shutdown joins it, so a later call returns here and
    // its continuation is not run.
    if (worker_.joinable() || stopping_) return;  // one check per client
    worker_ = std::thread([this, continuation = std::move(continuation)] {
        DependencyStatus status{};
        Result<void> ready = Check(status);
        if (!ready && log_) log_->Info("Push messages are off: " + ready.error());
        if (continuation) continuation(status);
        if (!ready) return;
        auto token = Token();
        if (!token) {
            if (log_) log_->Error("Push messages: " + token.error());
        } else {
            TokenReceived.RaiseLatched(this, TokenReceivedEventArgs{*token});
        }
        // The listener starts even when the token failed: messages can arrive without one.
        listener_ = std::thread([this] { Listen(); });
    });
}

void DesktopMessaging::Listen() {
    // Connections are served side by side, each within its own short limit, so senders that
    // stall never keep a real one waiting; when too many are open the oldest gives way.
    struct Open {
        int fd;
        std::string bytes;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Open> open;
    const auto limit = std::chrono::milliseconds(static_cast<int>(push::kServeSeconds * 1000));
    // An empty refusal lets Finish decode the collected bytes; any other text becomes the reason
    // sent back.
    auto drop = [&](size_t i, std::string refusal) {
        Finish(open[i].fd, open[i].bytes, std::move(refusal));
        close(open[i].fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    };
    while (!stopping_) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        auto now = std::chrono::steady_clock::now();
        // With no connections, -1 makes poll wait without a limit. Otherwise the nearest deadline
        // counts: 300 ms and 120 ms left give 120. Rounding up turns 0.4 ms into 1, which avoids
        // spinning on a zero timeout just before a deadline.
        int wait = -1;
        for (const Open& c : open) {
            fds.push_back({c.fd, POLLIN, 0});
            auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            wait = wait < 0 ? static_cast<int>(std::max<int64_t>(left, 0))
                            : std::min(wait, static_cast<int>(std::max<int64_t>(left, 0)));
        }
        int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN) || stopping_) break;
        // Read what came, newest index first so a finished connection's removal keeps the rest.
        for (size_t i = open.size(); i-- > 0;) {
            // Two fixed descriptors come first in fds, so connection i is at i + 2. New clients
            // are accepted after this loop, which keeps the two lists in step.
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[1024];
            ssize_t n = recv(open[i].fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // The sender closing its side ends the message, and so does a receive error; Finish
            // then judges whatever arrived.
            if (n <= 0) {
                drop(i, "");
                continue;
            }
            open[i].bytes.append(buf, static_cast<size_t>(n));
            if (open[i].bytes.size() > push::kMaxMessageBytes)
                drop(i, "over " + std::to_string(push::kMaxMessageBytes) + " bytes");
        }
        now = std::chrono::steady_clock::now();
        for (size_t i = open.size(); i-- > 0;)
            if (open[i].deadline <= now)
                drop(i, "no complete message within " +
                            std::to_string(static_cast<int>(push::kServeSeconds)) + " s");
        if (fds[0].revents & POLLIN) {
            int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) continue;
            // Connections are appended as they arrive, so index 0 is the oldest.
            if (open.size() >= push::kMaxOpenConnections) drop(0, "too many connections at once");
            open.push_back({client, {}, now + limit});
        }
    }
    for (const Open& c : open) close(c.fd);
}

void DesktopMessaging::Finish(int client, const std::string& bytes, std::string refusal) {
    Result<push::Message> m =
        refusal.empty() ? push::Decode(bytes) : Result<push::Message>(Error{refusal});
    // The sender is a name like a player's: cleaned where it enters, as the game cleans those.
    if (m) m->from = net::CleanPlayerName(m->from);
    std::string reply = m ? "ok\n" : "refused: " + m.error() + "\n";
    // Without MSG_NOSIGNAL, replying to a sender that has already gone would raise SIGPIPE, which
    // by default ends the process.
    [[maybe_unused]] ssize_t sent = send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (!m) {
        if (log_) log_->Warning("Push message refused: " + m.error());
        return;
    }
    MessageReceived.Raise(this, MessageReceivedEventArgs{{m->from, m->text}});
}

}  // namespace qm
