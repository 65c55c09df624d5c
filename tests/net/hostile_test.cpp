// Peers that misbehave, on real loopback sockets: each fault closes that peer's connection with
// a log line, and the server and the honest players go on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "net/hostile_fixture.h"
#include "net/internal/server.h"

namespace qm::testing {
namespace {

TEST_F(Hostile, EachFaultClosesThatConnectionWithALogLine) {
    struct Case {
        const char* name;
        bool hello;          // says a proper hello first
        std::string bytes;   // then sends these
        const char* logged;  // part of the host's log line
    };
    const std::vector<Case> cases = {
        {"garbage", false, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "over the limit"},
        {"an oversize frame", true,
         net::MakeFrame("").substr(0, 0) + Bytes({0x01, 0x00, 0x10, 0x00}),
         "frame of 1048577 bytes is over the limit"},
        {"an empty frame", true, Bytes({0, 0, 0, 0}), "empty frame"},
        {"a payload that does not decode", true, Frame("\xc1\xc1\xc1"), "not allowed"},
        {"an unknown message", true, Frame(Bytes({0x91, 0x63})), "unknown message type 99"},
        {"a server's message", true, Frame(Bytes({0x92, 0x14, 0x05})), "unknown message type 20"},
        {"an argument of the wrong type", true,
         Frame(CallPayload(1, "Note", Bytes({0x91, 0x92, 0xa1}) + "i" + Bytes({0xa2}) + "no")),
         "argument 1: a value that is not of type i"},
        {"a second hello", true, wire::FrameHello("again"), "a second hello"},
        {"a call before its hello", false, Frame(CallPayload(1, "Note", Bytes({0x90}))),
         "spoke before its hello"},
    };
    // Each from an address of its own: one address's lines are a few a second.
    int source = 10;
    for (const Case& c : cases) {
        const std::string from = "127.0.0." + std::to_string(source++);
        RawPeer peer(port, 0, from.c_str());
        ASSERT_TRUE(peer.connected()) << c.name;
        if (c.hello) {
            ASSERT_GT(peer.Hello(), 0) << c.name;
        }
        ASSERT_TRUE(peer.Send(c.bytes)) << c.name;
        EXPECT_TRUE(peer.ClosedByServer()) << c.name;
        EXPECT_TRUE(HostLogged(c.logged)) << c.name << ": " << c.logged;
    }
    // A frame cut short by the peer's own close.
    {
        RawPeer peer(port, 0, "127.0.0.2");
        ASSERT_GT(peer.Hello(), 0);
        peer.Send(Frame(Bytes({0x91, 0x07})).substr(0, 5));
        peer.Close();
        EXPECT_TRUE(HostLogged("connection ended inside a frame"));
    }
    // Another version is told so, and the connection closes at once (long before the 0.4 s
    // handshake deadline would close it).
    {
        RawPeer peer(port);
        peer.Send(wire::FrameHello("old", 99));
        auto m = peer.Read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, wire::Type::Refused);
        EXPECT_TRUE(peer.ClosedByServer(0.15));
    }
    ExpectHonestTraffic();
    EXPECT_EQ(host.net().otherPlayers(), (std::vector<net::Player>{{2, "Honest"}}));
}

TEST_F(Hostile, TheHandshakeDeadlineAndSilenceCloseQuietPeersButNotLiveOnes) {
    RawPeer mute(port);      // connects and never says hello
    RawPeer vanished(port);  // says hello, joins, then nothing more, as a device that died
    ASSERT_GT(vanished.Hello("Vanished"), 0);
    vanished.Send(wire::FrameJoin(0, true));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+3 Vanished"); }));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(HostLogged("no handshake within 0.4 s; connection closed"));
    EXPECT_TRUE(mute.ClosedByServer(0.1));
    EXPECT_TRUE(HostLogged("Player 3: silent for 0.6 s; connection closed"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("-3 Vanished"); }));
    // The honest devices ping each other and stay, well past the silence limit.
    run.For(0.8);
    EXPECT_TRUE(student.net().connected());
    EXPECT_EQ(student.listener->events.back(), "-3 Vanished");
}

TEST_F(Hostile, AServerThatFallsSilentIsNoticedByItsClients) {
    // A listening socket that accepts, welcomes, and then says nothing.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    NetDevice d("Lonely");
    d.net().SetTimeouts(clocks);
    d.net().Connect("127.0.0.1", ntohs(a.sin_port));
    LanRun solo{&d.device};
    int conn = -1;
    ASSERT_TRUE(solo.Until([&] {
        if (conn < 0) conn = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
        return conn >= 0;
    }));
    std::string welcome = wire::FrameWelcome(7);
    ASSERT_EQ(::send(conn, welcome.data(), welcome.size(), 0), ssize_t(welcome.size()));
    ASSERT_TRUE(solo.Until([&] { return d.net().connected(); }));
    EXPECT_EQ(d.net().me().id, 7);
    ASSERT_TRUE(solo.Until([&] { return d.listener->Saw("disconnected"); }, 3));
    EXPECT_TRUE(LogHas(d.device.log(), "the server was silent"));
    ::close(conn);
    ::close(fd);
}

TEST_F(QuietPeers, TheServerStampsTheSenderAndCutsTheName) {
    RawPeer peer(port);
    int32_t id = peer.Hello(std::string(100, 'n'));
    ASSERT_EQ(id, 3);
    peer.Send(wire::FrameJoin(0, true));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+3 " + std::string(64, 'n')); }));
    // There is no sender field to forge: what the receivers see is the server's id for it.
    auto text = [](const std::string& t) {
        return Bytes({0x91, 0x92, 0xa1}) + "s" + Bytes({0xa0 | int(t.size())}) + t;
    };
    peer.Send(Frame(CallPayload(1, "HostNote", text("as the host"))));
    peer.Send(Frame(CallPayload(1, "Note", text("plain"))));
    peer.Send(Frame(CallPayload(2, "Note", text("saved"))));
    peer.Send(Frame(CallPayload(2, "No\x1b[2Jte\n", text("saved"))));  // a terminal's escape
    peer.Send(wire::FrameKick(1));
    ASSERT_TRUE(run.Until([&] { return CountOf(*student.probe, "plain") == 1; }));
    EXPECT_EQ(student.probe->received.back(), (Probe::Received{3, "plain"}));
    EXPECT_TRUE(
        LogHas(student.device.log(), "Probe.HostNote from player 3: only the host may call it"));
    EXPECT_TRUE(HostLogged("Player 3: only the host may send saved calls"));
    EXPECT_TRUE(HostLogged("Probe.No\\u{1b}[2Jte\\u{a} refused"));
    EXPECT_TRUE(HostLogged("Player 3: only the host may remove a player"));
    EXPECT_EQ(CountOf(*student.probe, "saved"), 0);
    EXPECT_TRUE(host.net().inChannel());
}

TEST_F(QuietPeers, AHundredBadConnectionsAtOnceWhileHonestPlayersCarryOn) {
    // The host turns away every newcomer, as a full game does; the newcomers ignore it.
    host.listener->onJoin = [&](const net::Player& p) {
        host.net().SendToPlayer(p.id, "Probe", "Note", {std::string("rejected")});
        host.net().RemoveFromChannel(p.id);
    };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 100; ++i) {
        // A hundred devices: one address seats only a few players.
        const std::string from = "127.0.0." + std::to_string(10 + i);
        auto p = std::make_unique<RawPeer>(port, 0, from.c_str());
        ASSERT_TRUE(p->connected());
        switch (i % 5) {
            case 0:
                p->Send("\xff\xff\xff\xff garbage");
                break;
            case 1:
                p->Send(Bytes({0x01, 0x00, 0x10, 0x00}));
                break;  // 1 MiB + 1
            case 2:
                p->Send(Frame(Bytes({0x91, 0x07})).substr(0, 5));
                break;
            case 3:
                break;  // silent: the handshake deadline ends it
            case 4:
                p->Send(wire::FrameHello("Crowd") + wire::FrameJoin(0, true));
                break;
        }
        peers.push_back(std::move(p));
    }
    for (size_t i = 2; i < peers.size(); i += 5) peers[i]->Close();  // truncated, then gone
    ExpectHonestTraffic(200);

    for (size_t i = 0; i < peers.size(); ++i) {
        if (i % 5 == 0 || i % 5 == 1 || i % 5 == 3) {
            ASSERT_TRUE(run.Until([&] { return peers[i]->ClosedByServer(0.001); })) << i;
        }
    }
    // The rejected ones got the text, were taken out of the channel, and stay connected.
    for (size_t i = 4; i < peers.size(); i += 5) {
        bool rejected = false, left = false;
        while (auto m = peers[i]->Read(1)) {
            rejected |= m->type == wire::Type::Deliver && m->op == "Note";
            left |= m->type == wire::Type::Left;
            if (rejected && left) break;
        }
        EXPECT_TRUE(rejected && left) << i;
    }
    ASSERT_TRUE(run.Until([&] { return host.net().otherPlayers().size() == 1; }));
    EXPECT_EQ(host.net().otherPlayers(), (std::vector<net::Player>{{2, "Honest"}}));
    EXPECT_EQ(host.net().serverPlayerCount(), 2);  // the rejected ones hold no place
    EXPECT_TRUE(student.net().connected());
}

TEST_F(QuietPeers, AClientThatStopsReadingIsDisconnectedPastItsQueueLimit) {
    RawPeer stalled(port, 4096);
    ASSERT_GT(stalled.Hello("Stalled"), 0);
    stalled.Send(wire::FrameJoin(0, true));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+3 Stalled"); }));
    // Calls of 32 KiB until the server gives up on it: the kernel buffers (4 MiB at most here)
    // and the 4 MiB queue are full well before 16 MiB.
    const char* kicked = "Player 3: stopped reading, over 4 MiB waiting to be sent; disconnected";
    std::string chunk(32 * 1024, 'c');
    int sent = 0;
    while (sent < 512 && !LogHas(host.device.log(), kicked)) {
        host.net().Send("Probe", "Note", Target::Others, {chunk});
        if (++sent % 16 == 0) run.Step();  // the honest student keeps reading as it goes
    }
    EXPECT_TRUE(HostLogged(kicked)) << sent << " calls sent";
    ASSERT_TRUE(run.Until([&] { return CountOf(*student.probe, "ccc") == sent; }));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("-3 Stalled"); }));
    ExpectHonestTraffic();
}

// A reply that waits for Nagle and a delayed acknowledgement takes 40 ms or more on loopback.
class Echo : public Component {
    QM_COMPONENT(Echo, Component)
  public:
    static void BindMethods(MethodTable& t) {
        t.Bind("Ping", &Echo::Ping, kMethodRemote);
        t.Bind("Pong", &Echo::Pong, kMethodRemote);
    }
    void Ping(int32_t n) {
        net::Net(device()).SendToPlayer(net::Net(device()).sender(), "Echo", "Pong", {n});
    }
    void Pong(int32_t n) { last = n; }
    int32_t last = -1;
};

TEST_F(Hostile, ALoopbackRoundTripTakesFarLessThanTheNagleDelay) {
    Echo& here = student.device.Find("Net")->AddComponent<Echo>();
    Echo& there = host.device.Find("Net")->AddComponent<Echo>();
    student.net().Register("Echo", here);
    host.net().Register("Echo", there);
    std::vector<double> ms;
    for (int32_t i = 0; i < 30; ++i) {
        auto start = std::chrono::steady_clock::now();
        student.net().SendToPlayer(1, "Echo", "Ping", {i});
        // Stepped without sleeping, so the figure is the sockets' and the threads' alone.
        while (here.last != i &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
            host.device.Frame();
            student.device.Frame();
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // The fastest: a wait for Nagle delays every round trip, a busy machine (sanitizers, suites
    // in parallel) only some.
    std::sort(ms.begin(), ms.end());
    EXPECT_LT(ms.front(), 40.0) << "fastest round trip " << ms.front() << " ms, median "
                                << ms[ms.size() / 2] << " ms";
}

// Handshakes long enough that a crowd's unfinished connections stay while the test counts them.
class SlowHandshakes : public Hostile {
  public:
    SlowHandshakes() {
        clocks.handshake = 30;
        clocks.silence = 60;
    }
};

TEST_F(SlowHandshakes, UnfinishedConnectionsFromOneAddressAreLimitedAndTheJoinedCarryOn) {
    const size_t limit = net::ServerLimits{}.maxUnjoinedPerAddress;
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (size_t i = 0; i < limit; ++i) {
        crowd.push_back(std::make_unique<RawPeer>(port));
        ASSERT_TRUE(crowd.back()->connected()) << i;
    }
    // A hello does not finish a connection: only joining the channel does.
    ASSERT_GT(crowd.front()->Hello("half"), 0);
    RawPeer extra(port);
    ASSERT_TRUE(extra.connected());
    EXPECT_TRUE(extra.ClosedByServer(10)) << "one past the limit is closed";
    EXPECT_TRUE(HostLogged("too many unfinished connections from 127.0.0.1; closed"));
    ExpectHonestTraffic();
    // Once the crowd is gone the address gets in again.
    crowd.clear();
    int32_t id = 0;
    for (int tries = 0; tries < 50 && id == 0; ++tries) {
        RawPeer late(port);
        id = late.Hello("late");
        if (id == 0) run.For(0.1);
    }
    EXPECT_GT(id, 0);
}

// 1,100 raw sockets against a host limited to 1024 descriptors (ulimit -n 1024): the host still
// opens its own files. The host runs in a child with the lowered limit, the crowd comes from here.
TEST(OpenFiles, ACrowdOfSocketsLeavesTheHostDescriptorsForItsOwnFiles) {
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const std::string dir = ::testing::TempDir();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child reports by its exit code.
        rlimit r{1024, 1024};
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(10);
        NetDevice host{"Host"};
        if (!host.net().StartServer(LoopbackServer())) ::_exit(11);
        const uint16_t port = host.net().serverPort();
        if (::write(toParent[1], &port, sizeof port) != sizeof port) ::_exit(12);
        char go = 0;
        if (::read(toChild[0], &go, 1) != 1) ::_exit(13);
        // What a host opens at once when a game starts: banks, levels, settings, a report.
        std::vector<FILE*> files;
        int code = 0;
        for (int i = 0; i < 64 && code == 0; ++i) {
            const std::string path =
                dir + "/qm_open_files_" + std::to_string(::getpid()) + "_" + std::to_string(i);
            FILE* f = std::fopen(path.c_str(), "w+");
            if (!f) code = 20;
            if (f) files.push_back(f);
            std::remove(path.c_str());
        }
        for (FILE* f : files) std::fclose(f);
        ::_exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    uint16_t port = 0;
    const bool started = ::read(toParent[0], &port, sizeof port) == sizeof port;
    std::vector<std::unique_ptr<RawPeer>> crowd;
    size_t connected = 0;
    if (started) {
        for (int i = 0; i < 1100; ++i) {
            crowd.push_back(std::make_unique<RawPeer>(port));
            connected += crowd.back()->connected();
        }
        // Time for the host to take in what it will of them.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const char go = 1;
    EXPECT_EQ(::write(toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(toChild[1]);
    ::close(toParent[0]);
    ASSERT_TRUE(started) << "the host did not start";
    EXPECT_GT(connected, 896u) << "the crowd reached the host";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "20: the host could not open its own files";
}

}  // namespace
}  // namespace qm::testing
