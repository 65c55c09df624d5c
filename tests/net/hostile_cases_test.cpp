// Attacks above the frame and message checks: who is the host, what one peer may make the
// server hold or pass on, and what a name may carry. After each case the honest pair must still
// talk, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "net/hostile_fixture.h"

namespace qm::testing {
namespace {

// Builds one framed call to Note whose single argument is a pair, "s" and the text. The text's
// MessagePack header depends on its length: under 32 bytes the length sits in the low bits of one
// byte, so "last" gets 0xa4; otherwise 0xdb is followed by four bytes, high byte first, so 4000
// bytes gives db 00 00 0f a0.
std::string NoteCall(const std::string& text, int kind = 1) {
    std::string body =
        text.size() < 32
            ? Bytes({0xa0 | int(text.size())})
            : Bytes({0xdb, int(text.size() >> 24) & 0xff, int(text.size() >> 16) & 0xff,
                     int(text.size() >> 8) & 0xff, int(text.size()) & 0xff});
    return Frame(CallPayload(kind, "Note", Bytes({0x91, 0x92, 0xa1}) + "s" + body + text));
}

// Text for failure messages. Each log line is cut to 200 bytes, so one huge line can't bury the
// rest.
std::string DumpLog(const Log& log) {
    std::string out;
    for (auto& l : log.lines()) out += l.text.substr(0, 200) + "\n";
    return out;
}

struct Case {
    // Becomes the last part of the gtest name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    std::function<void(Hostile&)> attack;  // asserts what the attack must leave
};

class HostileCases : public QuietPeers, public ::testing::WithParamInterface<Case> {};

TEST_P(HostileCases, TheGameGoesOn) {
    GetParam().attack(*this);
    // An ASSERT inside the attack returns from that lambda only, so without this check the test
    // would carry on after a fatal failure.
    if (HasFatalFailure()) return;
    EXPECT_TRUE(host.net().serverRunning());
    EXPECT_TRUE(host.net().inChannel());
    // The host must still be player 1 after whatever the raw peer claimed or sent.
    EXPECT_EQ(host.net().me().id, 1);
    ExpectHonestTraffic();
}

const Case kCases[] = {
    {"AForgedHostKeyIsRefused",
     [](Hostile& t) {
         RawPeer peer(t.port);
         peer.Send(wire::FrameHello("Mallory", wire::kVersion, "00000000000000000000000000000000"));
         auto m = peer.Read();
         // The refusal is read first; only then is the close expected, so the peer is told why
         // before it loses the link.
         ASSERT_TRUE(m);
         EXPECT_EQ(m->type, wire::Type::Refused);
         EXPECT_TRUE(peer.ClosedByServer());
         EXPECT_TRUE(t.HostLogged("claims to be the host; refused"));
     }},
    {"AMaximumSizeCallReachesEveryoneAndCutsNobody",
     [](Hostile& t) {
         // The whole frame limit, so that the relay's copy is larger by its own header.
         RawPeer peer(t.port);
         ASSERT_GT(peer.Hello("Big"), 0);
         peer.Send(wire::FrameJoin(0, true));
         // The two honest players hold ids 1 and 2, so the first raw peer is player 3. Waiting for
         // its join keeps the big call from depending on timing.
         ASSERT_TRUE(t.run.Until([&] { return t.host.listener->Saw("+3 Big"); }));
         // Builds the payload around an array of 17 strings: sixteen of 62000 bytes and one of the
         // given length. All use the three-byte 0xda header, even an empty one, so the total grows
         // by exactly one byte for each byte of the last string.
         auto call = [](size_t last) {
             std::string args = Bytes({0x91, 0x92, 0xa3}) + "s[]" + Bytes({0xdc, 0x00, 17});
             for (int i = 0; i < 17; ++i) {
                 size_t n = i < 16 ? 62000 : last;
                 args += Bytes({0xda, int(n >> 8), int(n & 0xff)}) + std::string(n, 'b');
             }
             return Bytes({0x96, 0x05, 0x01, 0x00, 0xa5}) + "Probe" + Bytes({0xa5}) + "Texts" +
                    args;
         };
         // call(0) measures everything but the last string's bytes, and the remainder fills the
         // frame to the limit exactly. That remainder has to fit the header's 16-bit length; the
         // size check below would not notice if it didn't.
         std::string payload = call(net::kMaxFrameBytes - call(0).size());
         ASSERT_EQ(payload.size(), net::kMaxFrameBytes);
         ASSERT_TRUE(peer.Send(Frame(payload)));
         // Exactly one arrival on each side: the host's own copy and the one relayed to the
         // student.
         ASSERT_TRUE(t.run.Until([&] {
             return CountOf(*t.host.probe, "texts") == 1 && CountOf(*t.student.probe, "texts") == 1;
         })) << DumpLog(t.host.device.log())
             << DumpLog(t.student.device.log());
         EXPECT_FALSE(LogHas(t.host.device.log(), "stopped reading"));
         EXPECT_TRUE(t.student.net().connected());
     }},
    {"AFloodOfCallsCutsTheSenderNotTheReaders",
     [](Hostile& t) {
         RawPeer peer(t.port);
         ASSERT_GT(peer.Hello("Flood"), 0);
         peer.Send(wire::FrameJoin(0, true));
         ASSERT_TRUE(t.run.Until([&] { return t.host.listener->Saw("+3 Flood"); }));
         // 20 MB of small calls at once, while nobody reads (a scene is loading).
         std::string burst;
         // 512 calls of about 4000 bytes make roughly 2 MB, and up to ten sends of it make the 20
         // MB.
         for (int i = 0; i < 512; ++i) burst += NoteCall(std::string(4000, 'f'));
         // The body is empty because Send does the work in the condition; a failed send ends the
         // loop early, which is fine once the server has cut the link.
         for (int i = 0; i < 10 && peer.Send(burst); ++i) {
         }
         EXPECT_TRUE(t.HostLogged("Player 3: sent more than the others can take; disconnected"));
         ASSERT_TRUE(t.run.Until([&] { return t.host.listener->Saw("-3 Flood"); }));
         // This log text would mean a reader had been blamed for the backlog instead of the
         // sender.
         EXPECT_FALSE(LogHas(t.host.device.log(), "stopped reading"));
         EXPECT_TRUE(t.student.net().connected());
     }},
    {"HellosThatNeverJoinHoldNoPlaceAndAreClosed",
     [](Hostile& t) {
         std::vector<std::unique_ptr<RawPeer>> quiet;
         for (int i = 0; i < 29; ++i) {
             quiet.push_back(std::make_unique<RawPeer>(t.port));
             ASSERT_GT(quiet.back()->Hello("Quiet"), 0);
         }
         // All 29 were given an id by their hello, yet the count stays at the host and the
         // student, since only joining takes a place.
         EXPECT_EQ(t.host.net().serverPlayerCount(), 2);
         EXPECT_TRUE(t.HostLogged("did not join within 0.4 s; connection closed"));
         for (auto& p : quiet) EXPECT_TRUE(p->ClosedByServer());
         EXPECT_EQ(t.host.net().serverPlayerCount(), 2);
     }},
    {"OnlyChannelZeroExists",
     [](Hostile& t) {
         RawPeer peer(t.port);
         ASSERT_GT(peer.Hello("Churn"), 0);
         for (int32_t ch = 1; ch <= 200; ++ch) peer.Send(wire::FrameJoin(ch, true));
         int refused = 0;
         // Other messages are skipped. The loop ends at the 200th refusal, or when nothing arrives
         // for half a second, and then the count below fails.
         while (auto m = peer.Read(0.5))
             if (m->type == wire::Type::JoinRefused && ++refused == 200) break;
         EXPECT_EQ(refused, 200);
     }},
    {"NamesLoseControlsAndOverrides",
     [](Hostile& t) {
         RawPeer forged(t.port), empty(t.port);
         // The literal is split after \x07 because a hex escape takes in all hex digits that
         // follow, and the E of "Eve" is one. Escape, bell, the U+202E override, newline and
         // delete are dropped; the printable rest stays and runs together.
         ASSERT_EQ(forged.Hello("\x1b]0;owned\x07"
                                "Eve\xe2\x80\xae\nstarting players=99\x7f"),
                   3);
         // Nothing printable is left of this name once the escape, the U+2066 isolate and the
         // blanks are gone, so it becomes "Player".
         ASSERT_EQ(empty.Hello("\x1b\xe2\x81\xa6 \t"), 4);
         forged.Send(wire::FrameJoin(0, true));
         empty.Send(wire::FrameJoin(0, true));
         EXPECT_TRUE(t.run.Until([&] {
             return t.host.listener->Saw("+3 ]0;ownedEvestarting players=99") &&
                    t.host.listener->Saw("+4 Player");
         }));
     }},
    {"RefusedCallsByTheThousandLeaveAFewLogLines",
     [](Hostile& t) {
         RawPeer peer(t.port);
         ASSERT_GT(peer.Hello("Noisy"), 0);
         peer.Send(wire::FrameJoin(0, true));
         ASSERT_TRUE(t.run.Until([&] { return t.student.listener->Saw("+3 Noisy"); }));
         std::string calls;
         for (int i = 0; i < 2000; ++i)
             calls += Frame(
                 CallPayload(1, "HostNote", Bytes({0x91, 0x92, 0xa1}) + "s" + Bytes({0xa1}) + "x"));
         peer.Send(calls);
         peer.Send(NoteCall("last"));
         ASSERT_TRUE(t.run.Until([&] { return CountOf(*t.student.probe, "last") == 1; }));
         int lines = 0;
         for (auto& l : t.student.device.log().lines())
             lines += l.text.find("from player 3") != std::string::npos;
         EXPECT_LE(lines, 21);
         EXPECT_TRUE(
             t.run.Until([&] { return LogHas(t.student.device.log(), " more from player 3"); }));
     }},
};

INSTANTIATE_TEST_SUITE_P(Net, HostileCases, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The host proves itself: a student that connects the instant the server listens waits for the
// host, and the host is player 1 whatever the timing.
TEST(HostIdentity, AStudentRacingTheHostNeverBecomesTheHost) {
    for (int round = 0; round < 50; ++round) {
        NetDevice host("Teacher");
        ASSERT_TRUE(host.net().StartServer(LoopbackServer()));
        RawPeer early(host.net().serverPort());
        ASSERT_TRUE(early.Send(wire::FrameHello("Early") + wire::FrameJoin(0, true)));
        host.Join();
        LanRun run{&host.device};
        ASSERT_TRUE(run.Until([&] { return host.net().inChannel(); })) << round;
        EXPECT_EQ(host.net().me().id, 1) << round;
        auto welcome = early.Read();
        ASSERT_TRUE(welcome) << round;
        ASSERT_EQ(welcome->type, wire::Type::WelcomeAs) << round;
        EXPECT_EQ(welcome->number, 2) << round;
        ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+2 Early"); })) << round;
        // What the host sends as the host still counts as the host's.
        host.net().Send("Probe", "HostNote", net::Target::Others, {std::string("from the host")});
        bool got = false;
        while (auto m = early.Read(0.5))
            if (m->type == wire::Type::Deliver && m->op == "HostNote") {
                EXPECT_EQ(m->number, 1) << round;
                got = true;
                break;
            }
        EXPECT_TRUE(got) << round;
    }
}

// A rejoin token brings a student back under its id, even while the server still holds its
// old link; a player the host removed is turned away with it.
TEST_F(QuietPeers, ARejoinTokenTakesBackTheIdUnlessTheHostRemovedThePlayer) {
    auto hello = [&](RawPeer& p, const std::string& token) {
        p.Send(wire::FrameHello("Back", wire::kVersion, "", token));
        return p.Read();
    };
    RawPeer first(port);
    auto welcome = hello(first, "");
    ASSERT_TRUE(welcome && welcome->type == wire::Type::WelcomeAs);
    const std::string token = welcome->text;
    EXPECT_EQ(token.size(), 32u);
    first.Send(wire::FrameJoin(0, true));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+3 Back"); }));

    RawPeer again(port);  // the old link has not noticed yet that it is dead
    auto back = hello(again, token);
    ASSERT_TRUE(back && back->type == wire::Type::WelcomeAs);
    EXPECT_EQ(back->number, 3);
    EXPECT_TRUE(first.ClosedByServer());
    again.Send(wire::FrameJoin(0, true));
    ASSERT_TRUE(run.Until([&] {
        return host.listener->Saw("-3 Back") && host.listener->events.back() == "+3 Back";
    }));

    host.net().RemovePlayer(3);
    auto told = again.Read();
    while (told && told->type != wire::Type::Refused) told = again.Read();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->type, wire::Type::Refused);
    EXPECT_EQ(told->text, net::kRemovedByHostReason);
    EXPECT_TRUE(again.ClosedByServer());
    RawPeer third(port);
    auto refused = hello(third, token);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->type, wire::Type::Refused);
    EXPECT_EQ(refused->text, net::kRemovedByHostReason);
    ExpectHonestTraffic();
}

// Hellos, joined or not, from crowds of connections on other addresses push out no honest
// player's token: it still brings its student back under its own id.
TEST_F(QuietPeers, AHelloFloodLeavesTheJoinedTheirSeats) {
    const std::string token = student.net().RejoinToken("127.0.0.1", port);
    const int32_t id = student.net().me().id;
    ASSERT_EQ(token.size(), 32u);
    const std::string joinAfterHello = wire::FrameHello("Flood") + wire::FrameJoin(0, true);
    int welcomed = 0;
    for (int batch = 0; batch < 400; ++batch) {  // 40,000 hellos, from eight addresses
        const std::string source = "127.0.0." + std::to_string(2 + batch % 8);
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (int i = 0; i < 100; ++i) {
            peers.push_back(std::make_unique<RawPeer>(port, 0, source.c_str()));
            // Half of them join too, so their tokens are kept.
            peers.back()->Send(i % 2 ? joinAfterHello : wire::FrameHello("Flood"));
        }
        for (auto& p : peers) {
            auto m = p->Read();
            welcomed += m && m->type == wire::Type::WelcomeAs;
        }
        host.device.Frame();
    }
    EXPECT_GT(welcomed, 39000);  // the flood reached the room

    RawPeer back(port);  // the honest student's Wi-Fi blinked
    back.Send(wire::FrameHello("Honest", wire::kVersion, "", token));
    auto welcome = back.Read();
    ASSERT_TRUE(welcome);
    ASSERT_EQ(welcome->type, wire::Type::WelcomeAs);
    EXPECT_EQ(welcome->number, id);
    EXPECT_EQ(welcome->text, token);
}

// One device seats a few players, not the class: of 29 sockets from one address four get in,
// and students from other addresses still do. The host's own seats (this process's, like the
// honest student here) share that address and are not counted.
TEST_F(QuietPeers, OneAddressSeatsAFewPlayersNotTheClass) {
    auto joins = [&](RawPeer& p, const std::string& name) {
        p.Send(wire::FrameHello(name) + wire::FrameJoin(0, true));
        auto m = p.Read();
        if (!m || m->type != wire::Type::WelcomeAs) return std::string("no welcome");
        m = p.Read();
        if (!m) return std::string("nothing");
        if (m->type == wire::Type::Refused) return m->text;
        return std::string(m->type == wire::Type::Joined ? "joined" : "other");
    };
    std::vector<std::unique_ptr<RawPeer>> idle;
    std::map<std::string, int> told;
    for (int i = 0; i < 29; ++i) {
        idle.push_back(std::make_unique<RawPeer>(port));
        ++told[joins(*idle.back(), "Idle")];
    }
    EXPECT_EQ(told["joined"], 4);
    EXPECT_EQ(told[net::kTooManyFromOneDevice], 25);
    EXPECT_TRUE(HostLogged("4 players from 127.0.0.1 already; refused"));
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        RawPeer honest(port, 0, from);
        EXPECT_EQ(joins(honest, "Honest"), "joined") << from;
        idle.push_back(std::make_unique<RawPeer>(port, 0, from));  // a second from each is fine
        EXPECT_EQ(joins(*idle.back(), "Second"), "joined") << from;
    }
    ExpectHonestTraffic();
}

// A name another player has already is told apart by a number, and the student is told it.
TEST_F(QuietPeers, ATakenNameGetsANumberThatItsStudentIsTold) {
    struct Step {
        const char* name;
        const char* given;
    } steps[] = {{"Ali", "Ali"},     {"Ali", "Ali 2"},       {"Ali", "Ali 3"},
                 {"Host", "Host 2"}, {"Honest", "Honest 2"}, {"Ali 2", "Ali 2 2"}};
    std::vector<std::unique_ptr<RawPeer>> peers;
    int n = 0;
    for (const Step& s : steps) {
        const std::string from = "127.0.0." + std::to_string(2 + n++);
        peers.push_back(std::make_unique<RawPeer>(port, 0, from.c_str()));
        peers.back()->Send(wire::FrameHello(s.name) + wire::FrameJoin(0, true));
        auto welcome = peers.back()->Read();
        ASSERT_TRUE(welcome && welcome->type == wire::Type::WelcomeAs) << s.name;
        EXPECT_EQ(welcome->player.name, s.given) << s.name;
        ASSERT_TRUE(run.Until([&] {
            return host.listener->Saw("+" + std::to_string(welcome->number) + " " + s.given);
        })) << s.given;
    }
    // Renamed to a name in use, it is numbered too.
    peers[0]->Send(wire::FrameName("Ali 3"));
    peers[0]->Send(wire::FrameLeave() + wire::FrameJoin(0, true));
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+3 Ali 3 2"); }));
}

// A device trying again and again writes a few lines on the host, then how many it held back.
TEST_F(QuietPeers, ARefusedDeviceTryingAgainWritesAFewLines) {
    std::vector<std::unique_ptr<RawPeer>> seated;
    for (int i = 0; i < 4; ++i) {
        seated.push_back(std::make_unique<RawPeer>(port, 0, "127.0.0.2"));
        seated.back()->Send(wire::FrameHello("Seated") + wire::FrameJoin(0, true));
        ASSERT_TRUE(seated.back()->Read());
    }
    for (int i = 0; i < 100; ++i) {
        RawPeer again(port, 0, "127.0.0.2");
        again.Send(wire::FrameHello("Again") + wire::FrameJoin(0, true));
        EXPECT_TRUE(again.ClosedByServer()) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next second's line
    RawPeer last(port, 0, "127.0.0.2");
    last.Send(wire::FrameHello("Last") + wire::FrameJoin(0, true));
    EXPECT_TRUE(last.ClosedByServer());
    ASSERT_TRUE(HostLogged(" more from 127.0.0.2"));
    int lines = 0;
    for (auto& l : host.device.log().lines())
        lines += l.text.find("players from 127.0.0.2 already") != std::string::npos;
    EXPECT_LE(lines, 10);
    EXPECT_GE(lines, 1);
}

}  // namespace
}  // namespace qm::testing
