// The game's key that a join code carries: what a student's hello presents, against a game whose
// students need the code and one whose students do not.
#include <gtest/gtest.h>

#include <string>

#include "net/hostile_fixture.h"

namespace qm::testing {
namespace {

constexpr char kKey[] = "K7Q2MX";

// The host alone, its game's key set; the students are raw peers, as a device of another
// process (a seat of this one would be let in as the host's own).
class JoinKey : public ::testing::TestWithParam<bool> {
  public:
    void SetUp() override {
        net::ServerOptions o = LoopbackServer();
        o.joinKey = kKey;
        o.needJoinKey = GetParam();
        ASSERT_TRUE(host.net().StartServer(o));
        port = host.net().serverPort();
        host.Join();
        ASSERT_TRUE(run.Until([&] { return host.net().inChannel(); }));
    }

    // The host's answer to a hello: "welcome" or the reason it was refused.
    std::string Answer(RawPeer& peer, const std::string& hello) {
        if (!peer.Send(hello)) return "not sent";
        auto m = peer.Read();
        if (!m) return "no answer";
        if (m->type == wire::Type::WelcomeAs || m->type == wire::Type::Welcome) {
            token = m->text;
            return "welcome";
        }
        return m->type == wire::Type::Refused ? m->text : "something else";
    }

    NetDevice host{"Host"};
    LanRun run{&host.device};
    uint16_t port = 0;
    std::string token;
};

TEST_P(JoinKey, AHelloIsLetInOrToldWhy) {
    const bool need = GetParam();
    const std::string welcome = "welcome";
    struct Row {
        const char* name;
        std::string hello;
        std::string whenNeeded, whenNot;
    };
    const std::vector<Row> rows = {
        {"the right key", wire::FrameHello("A", wire::kVersion, "", "", kKey), welcome, welcome},
        {"another key", wire::FrameHello("B", wire::kVersion, "", "", "K7Q2MY"),
         net::kWrongJoinCodeReason, net::kWrongJoinCodeReason},
        {"the key cut short", wire::FrameHello("C", wire::kVersion, "", "", "K7Q2M"),
         net::kWrongJoinCodeReason, net::kWrongJoinCodeReason},
        // From the list, by address, or with a code of the older form, which carries no key.
        {"no key", wire::FrameHello("D"), net::kNeedsJoinCodeReason, welcome},
        {"no key from a client that cannot present one", wire::FrameHello("E", 3),
         net::kNeedsNewerClientReason, welcome},
        {"a token of another game", wire::FrameHello("F", wire::kVersion, "", "0123abcd"),
         net::kNeedsJoinCodeReason, welcome},
    };
    for (const Row& r : rows) {
        RawPeer peer(port);
        ASSERT_TRUE(peer.connected());
        const std::string& expected = need ? r.whenNeeded : r.whenNot;
        EXPECT_EQ(Answer(peer, r.hello), expected) << r.name;
        if (expected != welcome) {
            EXPECT_TRUE(peer.ClosedByServer()) << r.name;
        }
    }
    EXPECT_TRUE(run.Until([&] { return LogHas(host.device.log(), "a wrong join code; refused"); }));
    if (need) {
        EXPECT_TRUE(run.Until([&] { return LogHas(host.device.log(), "no join code"); }));
    }
    run.For(0.1);
    for (const auto& line : host.device.log().lines())
        EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
}

// A student let in with the code who lost its link comes back with its token alone, as a seat
// restarted elsewhere would; a wrong key with that token is still wrong.
TEST_P(JoinKey, ARejoinTokenOfThisGameStandsForTheCode) {
    std::string given;
    {
        RawPeer first(port);
        ASSERT_EQ(Answer(first, wire::FrameHello("Ali", wire::kVersion, "", "", kKey)), "welcome");
        given = token;
        first.Send(wire::FrameJoin(0, true));
        ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+2 Ali"); }));
    }
    RawPeer back(port);
    EXPECT_EQ(Answer(back, wire::FrameHello("Ali", wire::kVersion, "", given)), "welcome");
    RawPeer wrong(port);
    EXPECT_EQ(Answer(wrong, wire::FrameHello("Ali", wire::kVersion, "", given, "K7Q2MY")),
              net::kWrongJoinCodeReason);
}

// Guessing the key by trying: past ten wrong codes in a minute an address's codes are refused
// unread, the right one too; another device is not held back by them.
TEST_P(JoinKey, AnAddressThatGuessesIsStoppedAndNoOtherIs) {
    for (int i = 0; i < 10; ++i) {
        RawPeer guess(port);
        const std::string wrong = "K7Q2M" + std::string(1, "0123456789"[i]);
        ASSERT_EQ(Answer(guess, wire::FrameHello("G", wire::kVersion, "", "", wrong)),
                  net::kWrongJoinCodeReason)
            << i;
    }
    RawPeer stopped(port);
    EXPECT_EQ(Answer(stopped, wire::FrameHello("G", wire::kVersion, "", "", kKey)),
              net::kTooManyWrongCodesReason);
    RawPeer other(port, 0, "127.0.0.2");
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(Answer(other, wire::FrameHello("Ali", wire::kVersion, "", "", kKey)), "welcome");
}

INSTANTIATE_TEST_SUITE_P(StudentsNeedTheCode, JoinKey, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Ticked" : "NotTicked";
                         });

}  // namespace
}  // namespace qm::testing
