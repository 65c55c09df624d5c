// quillmark-bench fanout: one remote call from the host to N connected clients on loopback, and
// in the same run a bare TCP fan-out of the same bytes (one send() per client, the floor). The
// clients are plain sockets read by one epoll thread that notes when each frame is complete; the
// same thread reads both kinds, so what it costs lands on both sides alike. Prints, per N:
//   fanout clients=N p50_us=... p99_us=... floor_p99_us=... ratio=... kib_per_client=...
// kib_per_client is the heap the layer spends per connected client (the server's session, the
// host's player entry, the bench's own small reader), kernel socket buffers not included.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/modes.h"
#include "engine/engine.h"
#include "net/internal/frame.h"
#include "net/internal/wire.h"
#include "net/network.h"

namespace qm::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Each client count gets a fresh host and server inside this process, with two sets of plain
// client sockets: one joined to the server, one wired to bare accepted sockets. After a warm-up,
// every round times one remote call to the first set and then one send() per socket to the second.
// Reader threads stamp each arrival and raise a counter that the timing thread polls. Connections
// must all be added before a reader starts, and the counter must be reset before each send. The
// figures are then held against the goals below, which affect only the printed verdict, not the
// exit status.
constexpr double kP99GoalUs100 = 2000, kP99GoalUs500 = 10000, kRatioGoal = 1.5, kKibGoal = 32;

// The endpoint the call is addressed to on the host; the clients only time its arrival.
class Target : public Component {
    QM_COMPONENT(Target, Component)
  public:
    static void BindMethods(MethodTable& t) {
        // The name must be the one RunOne passes to Send and to FrameCall.
        t.Bind("Client_Receive_Question", &Target::Question, kMethodRemote);
    }
    // The parameters follow QuestionArgs in order and type: five strings, then two int32_t.
    void Question(std::string, std::string, std::string, std::string, std::string, int32_t,
                  int32_t) {}
};

// Takes the host into channel 0 as soon as its own connection is up. The other callbacks stay
// empty because RunOne polls inChannel() and otherPlayers() instead of waiting for events.
class Joiner : public Component, public net::ConnectionListener {
    QM_COMPONENT(Joiner, Component)
  public:
    static void BindMethods(MethodTable&) {}
    void OnConnect(bool ok, const std::string&) override {
        if (ok) net::Net(device()).JoinChannel(0);
    }
    void OnDisconnect() override {}
    void OnJoinChannel(int32_t, bool, const std::string&) override {}
    void OnLeaveChannel(int32_t) override {}
    void OnPlayerJoin(int32_t, const net::Player&) override {}
    void OnPlayerLeave(int32_t, const net::Player&) override {}
};

// A question as the host sends it at every turn.
Args QuestionArgs() {
    return {std::string("Which planet is known as the red planet?"),
            std::string("Mars"),
            std::string("Venus"),
            std::string("Jupiter"),
            std::string("Mercury"),
            int32_t{20},
            int32_t{7}};
}

// Returns a connected blocking socket that the caller must close, or -1. TCP_NODELAY keeps small
// writes from being held back to be merged with later ones.
int ConnectLoopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from the offset.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the bench.
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Reads many sockets on one thread and notes when each one's delivery frame is complete.
class Receivers {
  public:
    // All the vectors get their full size here, so they never move while the reader thread uses
    // them.
    explicit Receivers(size_t n) : fds_(n, -1), decoders_(n), arrived_(n) {
        epoll_ = ::epoll_create1(0);
    }
    ~Receivers() {
        // The thread must be joined before the descriptors it polls are closed.
        Stop();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
        ::close(epoll_);
    }
    // Takes over fd, which the destructor closes. Call it before Start(), since the loop reads
    // fds_ without a lock.
    void Add(size_t i, int fd) {
        fds_[i] = fd;
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The event carries the index rather than the descriptor, so the loop finds socket,
        // decoder and arrival time directly.
        ev.data.u64 = i;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
    // Layer clients ping once a second, as the game's clients do, so the server keeps them.
    void Start(bool ping) {
        thread_ = std::thread([this, ping] { Loop(ping); });
    }
    // The loop sees the flag after at most one 20 ms epoll wait. A second call does nothing, so
    // the destructor can follow an explicit Stop().
    void Stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // Call only when the previous round's deliveries have all been counted; a late one would count
    // towards the new round.
    void Arm() { count_ = 0; }
    // The acquire pairs with the release in Loop(): whoever sees the count also sees the arrival
    // times written before it.
    size_t count() const { return count_.load(std::memory_order_acquire); }
    Clock::time_point arrived(size_t i) const { return arrived_[i]; }

  private:
    void Loop(bool ping) {
        std::vector<epoll_event> events(256);
        std::vector<char> buf(64 * 1024);
        std::string payload, pingFrame = net::wire::FramePing();
        auto lastPing = Clock::now();
        while (running_) {
            int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 20);
            for (int e = 0; e < n; ++e) {
                size_t i = events[e].data.u64;
                // One read per event is enough: epoll is level-triggered here, so bytes left over
                // are reported again by the next wait.
                ssize_t got = ::recv(fds_[i], buf.data(), buf.size(), MSG_DONTWAIT);
                if (got <= 0) continue;
                decoders_[i].Feed(buf.data(), static_cast<size_t>(got));
                // One read can end in the middle of a frame or hold several, so the decoder keeps
                // the rest and is drained until it has no whole frame.
                while (decoders_[i].Next(payload) == net::FrameDecoder::Status::Frame) {
                    // [type, ...]: the delivery's type is 26, a positive fixint.
                    if (payload.size() > 1 && payload[1] == 26) {
                        arrived_[i] = Clock::now();
                        count_.fetch_add(1, std::memory_order_release);
                    }
                }
            }
            if (ping && Clock::now() - lastPing > std::chrono::milliseconds(500)) {
                lastPing = Clock::now();
                for (int fd : fds_)
                    if (fd >= 0)
                        ::send(fd, pingFrame.data(), pingFrame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        }
    }
    int epoll_;
    std::vector<int> fds_;
    std::vector<net::FrameDecoder> decoders_;
    std::vector<Clock::time_point> arrived_;
    std::atomic<size_t> count_{0};
    std::atomic<bool> running_{true};
    std::thread thread_;
};

double Percentile(std::vector<double>& v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

// Waits by short sleeps, so that the waiting thread takes no core from the ones being timed.
bool WaitAll(const Receivers& r, size_t n) {
    // A lost delivery fails the run after two seconds instead of hanging it.
    auto end = Clock::now() + std::chrono::seconds(2);
    while (r.count() < n) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

struct Figures {
    double p50, p99, floorP50, floorP99, kibPerClient;
};

bool RunOne(size_t n, int rounds, Figures& out) {
    Device host;
    net::Network& net = net::Net(host);
    GameObject& o = host.CreateObject("Bench");
    net.Register("Network_GameManager", o.AddComponent<Target>());
    net.SetListener(o.AddComponent<Joiner>());
    net.SetPlayerName("Host");
    net::ServerOptions so;
    // Port 0 lets the system pick a free one; the clients read it back through serverPort().
    so.tcpPort = 0;
    so.bindAddress = "127.0.0.1";
    if (!net.StartServer(so)) return false;
    net.ConnectToOwnServer();
    // Runs host frames until the condition holds, or gives up after 20 seconds.
    auto frames = [&](const std::function<bool()>& done) {
        auto end = Clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (Clock::now() > end) return false;
            host.Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    };
    if (!frames([&] { return net.inChannel(); })) return false;

    Receivers layer(n);
    // Taken after the reader's vectors exist, so they are not counted. What the reader thread
    // allocates later is: its 64 KiB buffer alone comes to 6.4 KiB per client at 10 clients, but
    // about 0.13 at 500.
    size_t before = HeapLiveBytes();
    std::string hello = net::wire::FrameHello("Student") + net::wire::FrameJoin(0, true);
    for (size_t i = 0; i < n; ++i) {
        int fd = ConnectLoopback(net.serverPort());
        if (fd < 0 || !SendAll(fd, hello)) return false;
        layer.Add(i, fd);
    }
    layer.Start(true);
    // Everyone must be in the channel before the heap is read and the first call goes out, or
    // WaitAll would wait for deliveries to clients not yet there.
    if (!frames([&] { return net.otherPlayers().size() == n; })) return false;
    out.kibPerClient =
        static_cast<double>(HeapLiveBytes() - before) / 1024.0 / static_cast<double>(n);

    // The floor: the very frame the server sends, written to N sockets one send() each.
    net::ArgTypes types;
    auto args = types.Encode(QuestionArgs());
    // The call is encoded as a client would send it, stripped of its frame header and decoded,
    // then wrapped again as a delivery, so the floor's bytes come from the same wire code.
    auto call = net::wire::DecodeClientMessage(
        net::wire::FrameCall(net::wire::TargetKind::Others, 0, "Network_GameManager",
                             "Client_Receive_Question", *args)
            .substr(net::kFrameHeaderBytes));
    std::string deliver = net::wire::FrameDeliver(1, call->identity, call->op, *call->args);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 4096);
    // The bind left the port at 0, so getsockname() fills in the one the system chose, which the
    // clients connect to below.
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Receivers floor(n);
    std::vector<int> senders;
    for (size_t i = 0; i < n; ++i) {
        int fd = ConnectLoopback(ntohs(a.sin_port));
        if (fd < 0) return false;
        floor.Add(i, fd);
        // Connecting before accepting works on one thread because the kernel completes the
        // handshake from the listen queue.
        int s = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        senders.push_back(s);
    }
    floor.Start(false);

    std::vector<double> ours, bare;
    ours.reserve(n * rounds);
    bare.reserve(n * rounds);
    bool ok = true;
    constexpr int kWarmUp = 20;  // first touches of buffers and caches, left out of the figures
    // Rounds -20 to -1 warm up and store nothing. Both kinds are timed in every round, so a change
    // in the machine's speed touches both.
    for (int r = -kWarmUp; r < rounds && ok; ++r) {
        layer.Arm();
        auto t0 = Clock::now();
        // No host frame runs between this call and the end of the wait, so the time covers
        // delivery without one.
        net.Send("Network_GameManager", "Client_Receive_Question", net::Target::Others,
                 QuestionArgs());
        ok = WaitAll(layer, n);
        for (size_t i = 0; ok && r >= 0 && i < n; ++i)
            ours.push_back(
                std::chrono::duration<double, std::micro>(layer.arrived(i) - t0).count());

        floor.Arm();
        t0 = Clock::now();
        for (int s : senders) ::send(s, deliver.data(), deliver.size(), MSG_NOSIGNAL);
        ok = ok && WaitAll(floor, n);
        for (size_t i = 0; ok && r >= 0 && i < n; ++i)
            bare.push_back(
                std::chrono::duration<double, std::micro>(floor.arrived(i) - t0).count());
        // Frames run outside both timed stretches.
        host.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The readers stop before the senders close; otherwise the hang-ups would keep waking the
    // floor's loop.
    layer.Stop();
    floor.Stop();
    for (int s : senders) ::close(s);
    ::close(listener);
    if (!ok) return false;
    out.p50 = Percentile(ours, 0.50);
    out.p99 = Percentile(ours, 0.99);
    out.floorP50 = Percentile(bare, 0.50);
    out.floorP99 = Percentile(bare, 0.99);
    return true;
}

// Both ends of each connection live in this process, about four descriptors per client: 500
// clients need some 2000, more than a common soft limit of 1024.
void RaiseFileLimit() {
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
}

}  // namespace

// Returns 2 for bad arguments and 1 if a run failed, though the remaining counts still run. A
// missed goal leaves the status at 0. Client counts below 1 become 1.
int RunFanout(int argc, char** argv) {
    std::vector<size_t> counts = {10, 100, 500};
    int rounds = 200;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--clients") == 0 && i + 1 < argc) {
            counts.clear();
            for (char* p = std::strtok(argv[++i], ","); p; p = std::strtok(nullptr, ","))
                counts.push_back(static_cast<size_t>(std::max(1, std::atoi(p))));
        } else {
            std::fprintf(stderr,
                         "usage: quillmark-bench fanout [--clients 10,100,500] [--rounds N]\n");
            return 2;
        }
    }
    RaiseFileLimit();
    int status = 0;
    for (size_t n : counts) {
        Figures f{};
        if (!RunOne(n, rounds, f)) {
            std::fprintf(stderr, "fanout clients=%zu: the run failed (connections or deliveries)\n",
                         n);
            status = 1;
            continue;
        }
        double ratio = f.p99 / f.floorP99;
        std::printf(
            "fanout clients=%zu p50_us=%.0f p99_us=%.0f floor_p99_us=%.0f ratio=%.2f "
            "kib_per_client=%.1f\n",
            n, f.p50, f.p99, f.floorP99, ratio, f.kibPerClient);
        std::fflush(stdout);
        // 10 clients have no p99 goal, 300 are held to 2000 us and 500 to 10000 us. The ratio and
        // memory goals apply at every count.
        double goal = n >= 500 ? kP99GoalUs500 : n >= 100 ? kP99GoalUs100 : 0;
        bool met =
            (goal == 0 || f.p99 <= goal) && ratio <= kRatioGoal && f.kibPerClient <= kKibGoal;
        std::fprintf(
            stderr,
            "  floor p50 %.0f us; goals (p99%s, ratio <= %.1f, <= %.0f KiB per client): %s\n",
            f.floorP50,
            goal == 0               ? " not set"
            : goal == kP99GoalUs100 ? " <= 2 ms"
                                    : " <= 10 ms",
            kRatioGoal, kKibGoal, met ? "met" : "MISSED");
    }
    return status;
}

}  // namespace qm::bench
