// Games announced on the local network: the datagram, the list's expiry on a fake clock, and
// hosts and listeners on loopback's broadcast address.
#include "net/internal/discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>

#include "net/internal/interfaces.h"
#include "net/net_devices.h"

namespace qm::testing {
namespace {

using namespace qm::net;

TEST(Datagrams, AnAnnouncementRoundTripsAndItsNameIsCut) {
    Announcement a{"Class 5B", 5127, 3, 30, 0x0123456789abcdefULL};
    auto d = ParseDatagram(EncodeAnnouncement(a));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->kind, Datagram::Kind::Announcement);
    EXPECT_EQ(d->announcement, a);

    Announcement longName{std::string(70, 'n'), 1, 0, 0, 1};
    auto cut = ParseDatagram(EncodeAnnouncement(longName));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->announcement.name, std::string(64, 'n'));
    // The longest possible one still fits in a datagram.
    std::string widest;
    for (int i = 0; i < 80; ++i) widest += "\xf0\x9f\x98\x80";
    EXPECT_LE(EncodeAnnouncement({widest, 1, 0, 0, 1}).size(), kMaxDatagramBytes);

    auto q = ParseDatagram(EncodeQuery());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->kind, Datagram::Kind::Query);
}

TEST(Datagrams, AnythingElseIsIgnored) {
    std::string good = EncodeAnnouncement({"Game", 5127, 1, 4, 9});
    auto with = [&](size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"another magic", with(0, 'X')},
        {"another version", with(4, 2)},
        {"an unknown kind", with(5, 9)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a byte too many", good + "x"},
        {"cut inside the fixed part", good.substr(0, 20)},
        {"port 0", with(14, 0).replace(15, 1, 1, '\0')},
        {"negative players", with(19, '\x80')},
        {"invalid UTF-8 name", with(good.size() - 1, '\xff')},
        {"a query with extra bytes", EncodeQuery() + "x"},
        {"over 512 bytes", good + std::string(600, 'x')},
    };
    for (auto& [name, bytes] : cases) EXPECT_FALSE(ParseDatagram(bytes)) << name;
}

TEST(GameList, OneEntryPerHostAndExpiryAfterFiveSeconds) {
    GameList list(5);
    Announcement a{"Maths", 5127, 2, 10, 111};
    Announcement b{"Physics", 5127, 1, 10, 222};
    list.Heard(a, "10.0.0.5", 100);
    list.Heard(b, "10.0.0.6", 100.5);
    a.players = 3;
    list.Heard(a, "192.168.1.5", 101);  // the same host on a second interface
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].name, "Maths");
    EXPECT_EQ(list.entries()[0].address, "10.0.0.5");  // the address shown stays
    EXPECT_EQ(list.entries()[0].players, 3);
    EXPECT_EQ(list.entries()[0].lastHeardSeconds, 101);

    list.Expire(105.4);  // b last heard 4.9 s ago, a 4.4 s ago
    EXPECT_EQ(list.entries().size(), 2u);
    list.Expire(105.5);  // b: 5 s
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].name, "Maths");

    // Heard only on the second interface for a whole expiry time: that address is shown.
    for (double t = 102; t <= 107; t += 1) list.Heard(a, "192.168.1.5", t);
    EXPECT_EQ(list.entries()[0].address, "192.168.1.5");
    list.Expire(112);
    EXPECT_TRUE(list.entries().empty());
}

TEST(GameList, AFloodOfFakeGamesKeepsThe256HeardLastAndTheRealOneThatGoesOnAnnouncing) {
    GameList list(5);
    Announcement real{"Maths", 5127, 2, 10, 1};
    const uint64_t fakes = 20000;
    for (uint64_t i = 0; i < fakes; ++i) {
        // Each from an address of its own: one address keeps only a few places.
        const std::string from = "10." + std::to_string(i >> 16 & 255) + "." +
                                 std::to_string(i >> 8 & 255) + "." + std::to_string(i & 255);
        list.Heard({"Fake", 5127, 1, 10, 1000 + i}, from, 100 + double(i) * 1e-6);
        if (i % 100 == 0) list.Heard(real, "10.0.0.5", 100 + double(i) * 1e-6);
    }
    ASSERT_EQ(list.entries().size(), GameList::kMaxGames);
    std::set<uint64_t> kept;
    for (const GameEntry& e : list.entries()) kept.insert(e.instance);
    EXPECT_EQ(kept.size(), GameList::kMaxGames);
    EXPECT_TRUE(kept.count(1));
    EXPECT_TRUE(kept.count(1000 + fakes - 1));
    EXPECT_FALSE(kept.count(1000 + fakes - 300));
}

// Places per address, and a game that answered a query over games that only announced.
TEST(GameList, AFloodHeardOnceNeverPushesOutTheRealGame) {
    struct Case {
        const char* name;
        uint32_t sources;    // addresses the fakes come from
        bool realAnswered;   // the real game answered a query (else it announced once)
        bool fakesAnswered;  // so did every fake (a flood sent at the query's port)
    };
    const Case cases[] = {
        {"one address", 1, false, false},
        {"one address answering", 1, false, true},
        {"a thousand addresses", 1000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameList list(5);
        const Announcement real{"Maths", 5127, 2, 10, 1};
        list.Heard(real, "192.168.1.5", 100, c.realAnswered);
        for (uint64_t i = 0; i < 20000; ++i)
            list.Heard({"Fake", 5127, 1, 10, 1000 + i}, "10.0.0." + std::to_string(i % c.sources),
                       100 + double(i + 1) * 1e-6, c.fakesAnswered);
        std::map<std::string, size_t> perAddress;
        bool listed = false, lastFakeListed = false;
        for (const GameEntry& e : list.entries()) {
            perAddress[e.address] += 1;
            listed |= e.instance == real.instance;
            lastFakeListed |= e.instance == 1000u + 19999u;
        }
        EXPECT_TRUE(listed);
        EXPECT_TRUE(lastFakeListed) << "the fakes kept are those heard last";
        EXPECT_LE(list.entries().size(), GameList::kMaxGames);
        for (const auto& [address, n] : perAddress)
            EXPECT_LE(n, GameList::kMaxGamesPerAddress) << address;
        if (c.realAnswered) {
            EXPECT_EQ(list.entries().front().instance, real.instance) << "answered ones first";
            EXPECT_EQ(list.entries().size(), GameList::kMaxGames);
        }
    }
}

TEST(Addresses, TheShownAddressIsOneOfThisMachinesAndNeverLoopback) {
    std::string shown = InternalIPv4();
    auto mine = InterfaceIPv4Addresses();
    if (mine.empty()) {
        EXPECT_EQ(shown, "");
    } else {
        EXPECT_NE(std::find(mine.begin(), mine.end(), shown), mine.end()) << shown;
    }
    for (const std::string& b : BroadcastAddresses()) EXPECT_NE(b.rfind("127.", 0), 0u) << b;
}

// Hosts and listeners of this process on loopback's broadcast address and a port of its own.
class Lobby : public ::testing::Test {
  protected:
    NetDevice& Device(const std::string& name) {
        devices.push_back(std::make_unique<NetDevice>(name));
        NetDevice& d = *devices.back();
        UseLoopbackLobby(d.device);
        run.Add(&d.device);
        return d;
    }
    bool StartHost(NetDevice& d, const std::string& game, double announceEvery = 1) {
        ServerOptions o = LoopbackServer();
        o.lobby = true;
        o.lobbyPort = port;
        o.capacity = 8;
        o.timeouts.announce = announceEvery;
        d.net().SetServerName(game);
        return d.net().StartServer(o).ok();
    }
    static bool Lists(NetDevice& d, const std::string& game) {
        for (auto& e : d.net().games())
            if (e.name == game) return true;
        return false;
    }

    uint16_t port = LoopbackLobbyPort(1);
    std::vector<std::unique_ptr<NetDevice>> devices;
    LanRun run{};
};

TEST_F(Lobby, SeveralListenersOnOneMachineAllHearTheHost) {
    NetDevice& host = Device("Teacher");
    NetDevice& one = Device("One");
    NetDevice& two = Device("Two");
    ASSERT_TRUE(one.net().StartListening(port));
    ASSERT_TRUE(two.net().StartListening(port));
    ASSERT_TRUE(StartHost(host, "Room 12", 0.1));
    ASSERT_TRUE(run.Until([&] { return Lists(one, "Room 12") && Lists(two, "Room 12"); }));
    const GameEntry& e = one.net().games().front();
    EXPECT_EQ(e.address, "127.0.0.1");
    EXPECT_EQ(e.port, host.net().serverPort());
    EXPECT_EQ(e.capacity, 8);
    EXPECT_EQ(e.players, 0);

    // The count follows the players; a student joins from the entry it heard.
    host.Join();
    one.Join(e.port);
    ASSERT_TRUE(run.Until([&] { return one.net().inChannel(); }));
    ASSERT_TRUE(run.Until([&] { return two.net().games().front().players == 2; }, 3));
    EXPECT_EQ(two.net().games().size(), 1u);
}

TEST_F(Lobby, ARefreshIsAnsweredDirectlyWithoutWaitingForTheNextAnnouncement) {
    NetDevice& host = Device("Teacher");
    NetDevice& late = Device("Late");
    ASSERT_TRUE(StartHost(host, "Quiet room", 60));  // announces once, then not for a minute
    run.For(0.1);
    ASSERT_TRUE(late.net().StartListening(port));
    run.For(0.1);
    EXPECT_FALSE(Lists(late, "Quiet room"));
    late.net().RefreshGames();
    ASSERT_TRUE(run.Until([&] { return Lists(late, "Quiet room"); }, 1));
    EXPECT_EQ(late.net().games().size(), 1u);
}

TEST_F(Lobby, AGameThatStopsIsDroppedAfterTheExpiryTime) {
    NetDevice& host = Device("Teacher");
    NetDevice& listener = Device("Listener");
    // The list's clock is the test's: only the announcements heard decide what it keeps.
    double now = 100;
    listener.net().SetGameListClock([&] { return now; });
    Timeouts quick;
    quick.gameExpiry = 0.3;
    listener.net().SetTimeouts(quick);
    ASSERT_TRUE(listener.net().StartListening(port));
    ASSERT_TRUE(StartHost(host, "Short game", 0.05));
    ASSERT_TRUE(run.Until([&] { return Lists(listener, "Short game"); }));
    // Heard again within the expiry time, the game stays past it.
    now = 100.25;
    ASSERT_TRUE(run.Until([&] {
        return !listener.net().games().empty() &&
               listener.net().games().front().lastHeardSeconds == 100.25;
    }));
    now = 100.5;
    run.For(0.05);
    EXPECT_TRUE(Lists(listener, "Short game"));
    host.net().StopServer();
    run.For(0.2);  // an announcement still on its way is heard before the clock moves on
    now = 101;
    ASSERT_TRUE(run.Until([&] { return listener.net().games().empty(); }, 2));
}

// A raw UDP socket on 127.0.0.0/8, sending to loopback's broadcast address like any sender on a
// network; `from` is its source address (every 127.x address is this machine's).
class RawUdp {
  public:
    explicit RawUdp(const std::string& from) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawUdp() { close(fd_); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;
    bool bound() const { return bound_; }
    void SendTo(uint16_t port, const std::string& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.255.255.255", &to.sin_addr);
        [[maybe_unused]] ssize_t n =
            sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Datagrams waiting to be read, read and counted.
    size_t Drain() {
        size_t n = 0;
        char buf[1024];
        while (recv(fd_, buf, sizeof buf, 0) >= 0) ++n;
        return n;
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST_F(Lobby, AFloodOfFakeGamesFromManyAddressesLeavesTheRealGameListed) {
    NetDevice& host = Device("Teacher");
    NetDevice& listener = Device("Listener");
    double now = 100;  // nothing expires while the flood runs
    listener.net().SetGameListClock([&] { return now; });
    ASSERT_TRUE(listener.net().StartListening(port));
    ASSERT_TRUE(StartHost(host, "Room 12", 60));  // announces once, then answers queries
    listener.net().RefreshGames();
    ASSERT_TRUE(run.Until([&] { return Lists(listener, "Room 12"); }, 2));

    // 127.0.0.1 and a hundred more loopback sources, each with games of its own.
    std::vector<std::unique_ptr<RawUdp>> sources;
    sources.push_back(std::make_unique<RawUdp>("127.0.0.1"));
    for (int k = 2; k <= 101; ++k)
        sources.push_back(std::make_unique<RawUdp>("127.0.0." + std::to_string(k)));
    for (auto& s : sources) ASSERT_TRUE(s->bound());
    uint64_t instance = 1000;
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 400; ++i, ++instance)
            sources[instance % sources.size()]->SendTo(
                port, EncodeAnnouncement({"Room 12", 5127, 0, 30, instance}));
        run.For(0.01);
    }
    run.For(0.1);
    const auto& games = listener.net().games();
    std::map<std::string, size_t> perAddress;
    size_t real = 0;
    for (const GameEntry& e : games) {
        perAddress[e.address] += 1;
        real += e.instance != 0 && e.port == host.net().serverPort();
    }
    EXPECT_EQ(real, 1u) << "the real game is still listed";
    EXPECT_GT(perAddress.size(), 50u) << "the flood reached the list";
    for (const auto& [address, n] : perAddress)
        EXPECT_LE(n, GameList::kMaxGamesPerAddress) << address;
}

TEST_F(Lobby, AFloodOfQueriesFromOneAddressGetsAFewAnswers) {
    NetDevice& host = Device("Teacher");
    ASSERT_TRUE(StartHost(host, "Room 12", 60));
    run.For(0.1);
    RawUdp asker("127.0.0.1");
    ASSERT_TRUE(asker.bound());
    asker.Drain();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) asker.SendTo(port, EncodeQuery());
    run.For(0.3);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t answers = asker.Drain();
    EXPECT_GE(answers, 1u) << "a query is still answered";
    EXPECT_LE(double(answers), kAnswerBurst + kAnswersPerSecond * seconds + 1);
}

}  // namespace
}  // namespace qm::testing
