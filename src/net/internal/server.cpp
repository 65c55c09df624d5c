/*
 * Runs the game server on a thread of its own: an accept loop hands sockets to the sessions, whose
 * callbacks pass frames and departures to the room, while a repeating timer drives heartbeats and
 * deadlines. Start sets everything up on the caller's thread and launches the server thread last,
 * so the setup needs no locking against it. After that, other threads change the server's state by
 * posting to its context, and read values that are constant, atomic or behind a mutex. Destruction
 * posts the shutdown and then joins the thread.
 */
#include "net/internal/server.h"

#include <sys/resource.h>

#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "net/internal/discovery.h"
#include "net/internal/room.h"
#include "net/internal/session.h"
#include "net/internal/unpack.h"

namespace qm::net {

void LogQueue::Push(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
}

// Seconds on a monotonic clock, so that setting the device's time cannot stretch or shorten a
// peer's window.
double LogQueue::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LogQueue::PushFrom(std::string_view address, std::string_view kind, std::string line) {
    std::lock_guard lock(mu_);
    // peers_ shares mu_ with lines_ and is handed lines_ itself to write to. It must not call back
    // into Push, since the mutex is not recursive.
    const bool write = peers_.Admit(address, kind, Now(), lines_);
    if (write) lines_.push_back(std::move(line));
}

void LogQueue::PushHeld() {
    std::lock_guard lock(mu_);
    peers_.Ended(Now(), lines_);
}

std::vector<std::string> LogQueue::Take() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    // The swap empties the queue in constant time, so threads that push are held up only briefly.
    out.swap(lines_);
    return out;
}

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Four 32-bit draws of 8 hex digits each make 32 characters; the 33rd byte is the terminator.
std::string RandomKey() {
    std::random_device rd;
    char key[33];
    std::snprintf(key, sizeof key, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
    return key;
}

size_t SessionLimit() {
    // The soft limit goes up to the hard one first; then a reserve is kept for the device's
    // own files (banks, reports, settings) whatever a crowd of sockets does.
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 256;
    if (r.rlim_cur < r.rlim_max) {
        rlimit raised = r;
        raised.rlim_cur = r.rlim_max;
        // r takes the raised limit only when the system accepted it; otherwise the count below
        // rests on the old soft limit.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    constexpr rlim_t kReserve = 128;
    if (r.rlim_cur == RLIM_INFINITY) return 1 << 16;
    // A limit of 1024 leaves 896 sessions. At 256 or below the reserve would eat too much, so the
    // limit is halved: 256 gives 128, and 257 gives 129 by subtraction, so there is no jump
    // between the two rules.
    return r.rlim_cur > 2 * kReserve ? size_t(r.rlim_cur - kReserve) : size_t(r.rlim_cur / 2);
}

// Guards seatKeys, which is written and read on whichever threads start, destroy or look up
// servers.
std::mutex seatKeysMu;
std::map<uint16_t, std::string> seatKeys;  // by port, of the servers of this process

}  // namespace

std::string InProcessSeatKey(uint16_t port) {
    std::lock_guard lock(seatKeysMu);
    auto it = seatKeys.find(port);
    return it == seatKeys.end() ? std::string() : it->second;
}

// The server's thread and what it listens with; the room and the sessions do the rest.
struct GameServer::Impl {
    explicit Impl(Config c) : config(std::move(c)) {}

    asio::io_context ctx;  // first member: outlives every socket and timer below
    // Keeps run() from returning when no operation happens to be pending; Shutdown releases it.
    asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
    tcp::acceptor acceptor{ctx};
    asio::steady_timer sweep{ctx};
    asio::steady_timer acceptRetry{ctx};
    // Declared before the sessions and the room because both are built from it, and the room keeps
    // a reference to it.
    const Config config;
    // The handlers name room, which is constructed after this member. That works because they are
    // called from the running server, when the whole Impl exists.
    Sessions sessions{ctx, config.limits,
                      Sessions::Handlers{
                          [this](Session& s, std::string_view payload) { room.Handle(s, payload); },
                          [this](Session& s) { room.Left(s); },
                          [this](const std::string& from, std::string line) {
                              config.log->PushFrom(from, "connections", std::move(line));
                          }}};
    Room room{ctx, sessions, config, RandomKey(), RandomKey()};
    std::unique_ptr<LanAnnouncer> announcer;
    std::thread thread;

    // Server thread only.
    size_t maxSessions = SessionLimit();  // kept below the open-files limit
    Clock::time_point lastRefusedLog;     // "too many connections" at most once a second
    std::string name;
    int32_t capacity = 0;
    // The first draw is widened to 64 bits before the shift, so that its bits land in the upper
    // half.
    uint64_t instance = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();

    // Any thread.
    std::atomic<uint16_t> boundPort{0};

    void Log(std::string line) { config.log->Push(std::move(line)); }

    void Accept() {
        acceptor.async_accept([this](asio::error_code ec, tcp::socket s) {
            // An accept that had already succeeded can still be delivered after Shutdown closed
            // the acceptor, hence the second test.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors, most likely: try again shortly rather than spin.
                Log("Game server: accept failed: " + ec.message());
                acceptRetry.expires_after(std::chrono::milliseconds(100));
                acceptRetry.async_wait([this](asio::error_code e) {
                    if (!e) Accept();
                });
                return;
            }
            if (sessions.size() >= maxSessions) {
                // Descriptors are kept for the host's own files and its players.
                if (Clock::now() - lastRefusedLog >= std::chrono::seconds(1)) {
                    lastRefusedLog = Clock::now();
                    Log("Game server: too many connections; new ones are closed");
                }
                asio::error_code ignored;
                s.close(ignored);
            } else {
                sessions.Open(std::move(s));
            }
            // One accept is outstanding at a time; without this call no further connection would
            // be taken.
            Accept();
        });
    }

    // Heartbeat and deadlines.
    void Sweep() {
        const Timeouts& t = config.options.timeouts;
        // The shorter of the two times sets the period: a heartbeat of 2 s and a handshake of 5 s
        // sweep every 2 s, so a deadline is noticed about one period late at worst.
        sweep.expires_after(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::min(t.heartbeat, t.handshake))));
        sweep.async_wait([this](asio::error_code ec) {
            if (ec) return;
            sessions.Beat(config.options.timeouts);
            config.log->PushHeld();
            Sweep();
        });
    }

    // Reads name and capacity without a lock, so it must run on the server thread.
    Announcement Current() const {
        return {name, boundPort.load(), room.playerCount(), capacity, instance};
    }

    void Shutdown() {
        asio::error_code ignored;
        acceptor.close(ignored);
        sweep.cancel();
        acceptRetry.cancel();
        if (announcer) announcer->Close();
        sessions.CloseAll();
        work.reset();
        // Makes run() return without waiting for the handlers just cancelled, so the room is not
        // told of each departure.
        ctx.stop();
    }
};

GameServer::GameServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<GameServer>> GameServer::Start(Config config) {
    QM_ASSERT(config.ids && config.log, "a game server needs the id counter and a log");
    auto impl = std::make_unique<Impl>(std::move(config));
    const ServerOptions& o = impl->config.options;
    impl->name = CleanText(o.name, kMaxPlayerNameChars);
    impl->capacity = o.capacity;

    asio::error_code ec;
    auto address = asio::ip::make_address(o.bindAddress, ec);
    if (ec) return Error{"bad bind address " + o.bindAddress};
    tcp::endpoint at(address, o.tcpPort);
    tcp::acceptor& a = impl->acceptor;
    a.open(at.protocol(), ec);
    // Each step runs only if those before it succeeded, so ec still holds the first failure at the
    // end.
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);  // restart over TIME_WAIT
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return Error{"cannot listen on TCP port " + std::to_string(o.tcpPort) + ": " +
                     ec.message()};
    // Asked of the socket rather than taken from the options, because a requested port 0 lets the
    // system choose one.
    impl->boundPort = a.local_endpoint().port();
    {
        std::lock_guard lock(seatKeysMu);
        seatKeys[impl->boundPort] = impl->room.seatKey();
    }

    if (o.lobby) {
        if (o.lobbyKind != 1)
            return Error{"lobby kind " + std::to_string(o.lobbyKind) + " is not offered"};
        Impl* p = impl.get();
        impl->announcer = std::make_unique<LanAnnouncer>(
            impl->ctx,
            LanAnnouncer::Config{o.lobbyPort, impl->config.broadcastOverride, o.timeouts.announce},
            [p] { return p->Current(); }, [p](std::string line) { p->Log(std::move(line)); });
        QM_TRY(impl->announcer->Open());
    }
    // These two only start asynchronous operations; their handlers wait until the thread below
    // runs the context.
    impl->Accept();
    impl->Sweep();
    // The raw pointer stays good when impl is moved, since the move passes on ownership and leaves
    // the Impl where it is.
    Impl* p = impl.get();
    impl->thread = std::thread([p] { p->ctx.run(); });
    return std::unique_ptr<GameServer>(new GameServer(std::move(impl)));
}

GameServer::~GameServer() {
    Impl* p = impl_.get();
    {
        std::lock_guard lock(seatKeysMu);
        // The key is compared as well as the port, so an entry that another server wrote for the
        // same port is left alone.
        if (auto it = seatKeys.find(p->boundPort);
            it != seatKeys.end() && it->second == p->room.seatKey())
            seatKeys.erase(it);
    }
    // The sockets and timers belong to the server thread, so they are closed there. The join must
    // finish before impl_ is destroyed, and this destructor must not run on the server thread,
    // which would then wait for itself.
    asio::post(p->ctx, [p] { p->Shutdown(); });
    p->thread.join();
}

uint16_t GameServer::port() const {
    return impl_->boundPort;
}
const std::string& GameServer::hostKey() const {
    return impl_->room.hostKey();
}
int32_t GameServer::playerCount() const {
    return impl_->room.playerCount();
}
int32_t GameServer::playersUpTo(int32_t id) const {
    return impl_->room.playersUpTo(id);
}

void GameServer::SetName(std::string name) {
    Impl* p = impl_.get();
    // The text is cleaned on the caller's thread; the new name shows from the next announcement
    // built after the post runs.
    asio::post(p->ctx,
               [p, n = CleanText(name, kMaxPlayerNameChars)]() mutable { p->name = std::move(n); });
}

void GameServer::SetCapacity(int32_t capacity) {
    Impl* p = impl_.get();
    // Changes the number that is announced; connections already open are not touched.
    asio::post(p->ctx, [p, capacity] { p->capacity = capacity; });
}

}  // namespace qm::net
