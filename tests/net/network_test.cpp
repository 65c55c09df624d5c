// The layer as the game uses it: devices in one process over loopback, a real server thread.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "net/net_devices.h"

namespace qm::testing {
namespace {

using net::Net;
using net::Target;

std::vector<std::string> Texts(const Probe& p) {
    std::vector<std::string> out;
    for (auto& r : p.received) out.push_back(r.what);
    return out;
}

// Compares the whole text and ignores the position, so it cannot show order. To show that a text
// did not come, a test first waits for something sent later, or lets the run go on for a while.
bool Got(const Probe& p, const std::string& what) {
    for (auto& r : p.received)
        if (r.what == what) return true;
    return false;
}

// A host and students, each connected and in channel 0.
class Game : public ::testing::Test {
  protected:
    // Host() is the argument of Join, so the server is up before the host starts to join. The join
    // is still under way when SetUp returns, which is why the tests call SettleHost before adding
    // students: the host must be in first for the student ids to start at 2.
    void SetUp() override { host.Join(Host()); }

    uint16_t Host() {
        // EXPECT and not ASSERT, because gtest's fatal checks can only be used in a function
        // returning void.
        EXPECT_TRUE(host.net().StartServer(LoopbackServer()));
        return 0;
    }

    // Waits until the student is in the channel, or with join false merely connected, so students
    // added one after another get ids in that order. The reference stays good when more are added:
    // the vector holds pointers, and growing it does not move the devices.
    NetDevice& AddStudent(const std::string& name, bool join = true) {
        students.push_back(std::make_unique<NetDevice>(name));
        NetDevice& s = *students.back();
        // The run has to know the device before the waits below, or nothing would drive its side
        // of the connection.
        run.Add(&s.device);
        if (join) {
            s.Join(host.net().serverPort());
            EXPECT_TRUE(run.Until([&] { return s.net().inChannel(); })) << name;
        } else {
            s.net().Connect("127.0.0.1", host.net().serverPort());
            EXPECT_TRUE(run.Until([&] { return s.net().connected(); })) << name;
        }
        return s;
    }

    void SettleHost() {
        ASSERT_TRUE(run.Until([&] { return host.net().inChannel(); }));
    }

    NetDevice host{"Teacher"};
    std::vector<std::unique_ptr<NetDevice>> students;
    // Declared last because it points at the devices above: it is built after the host and
    // destroyed before any of them.
    LanRun run{&host.device};
};

TEST_F(Game, PlayersGetIdsInConnectionOrderAndSeeEachOtherJoin) {
    SettleHost();
    NetDevice& ann = AddStudent("Ann");
    NetDevice& bob = AddStudent("Bob");
    // AddStudent waits for Bob's own join, not for the notice at Ann, and the comparison of her
    // whole event list below needs that notice to be in.
    ASSERT_TRUE(run.Until([&] { return ann.listener->Saw("+3 Bob"); }));

    EXPECT_EQ(host.net().me(), (net::Player{1, "Teacher"}));
    EXPECT_EQ(ann.net().me().id, 2);
    EXPECT_EQ(bob.net().me().id, 3);
    EXPECT_EQ(host.listener->events,
              (std::vector<std::string>{"connected", "joined 0", "+2 Ann", "+3 Bob"}));
    EXPECT_EQ(ann.listener->events, (std::vector<std::string>{"connected", "joined 0", "+3 Bob"}));
    // A joiner learns who is there from its join, not from join events.
    EXPECT_EQ(bob.listener->events, (std::vector<std::string>{"connected", "joined 0"}));
    EXPECT_EQ(bob.net().otherPlayers(), (std::vector<net::Player>{{1, "Teacher"}, {2, "Ann"}}));
    EXPECT_EQ(host.net().serverPlayerCount(), 3);
    // Players 1, 2 and 3 are in, so the answer for 2 leaves out Bob.
    EXPECT_EQ(host.net().serverPlayersUpTo(2), 2);
    EXPECT_EQ(ann.net().serverPlayerCount(), 0);  // no server there

    bob.net().Disconnect();
    ASSERT_TRUE(
        run.Until([&] { return host.listener->Saw("-3 Bob") && ann.listener->Saw("-3 Bob"); }));
    EXPECT_EQ(bob.listener->events.back(), "disconnected");
    EXPECT_EQ(host.net().otherPlayers(), (std::vector<net::Player>{{2, "Ann"}}));
    // Polled and not read once, since the notices seen above come by another way than the server's
    // own count.
    ASSERT_TRUE(run.Until([&] { return host.net().serverPlayerCount() == 2; }));
}

TEST_F(Game, NamesAreCutAt64CharactersAndReachTheServerBeforeTheJoin) {
    SettleHost();
    std::string longName(60, 'x');
    longName += "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9";  // 5 Arabic letters: 65 characters
    NetDevice& s = AddStudent(longName);
    // The limit counts characters, not bytes: 60 x's and 4 two-byte letters are 64 characters in
    // 68 bytes. A cut at 64 bytes would have left just 2 of the letters.
    std::string cut = std::string(60, 'x') + "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a";
    EXPECT_EQ(s.net().me().name, cut);
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("+2 " + cut); }));

    // A name set after connecting, before the join, is the one the others see.
    students.push_back(std::make_unique<NetDevice>("Before"));
    NetDevice& late = *students.back();
    run.Add(&late.device);
    // AddStudent cannot be used here, as the new name has to be set between the connection and the
    // join. The callback is in place before Connect, so it cannot miss the event.
    late.listener->onConnected = [&] {
        late.net().SetPlayerName("After");
        late.net().JoinChannel(0);
    };
    late.net().Connect("127.0.0.1", host.net().serverPort());
    EXPECT_TRUE(run.Until([&] { return host.listener->Saw("+3 After"); }));
}

// Whom each call reaches: target x sender in or out of the channel x target present or gone.
TEST_F(Game, RoutingReachesExactlyTheRecipientsOfItsTarget) {
    SettleHost();
    NetDevice& a = AddStudent("A");               // 2
    NetDevice& b = AddStudent("B");               // 3
    NetDevice& outside = AddStudent("C", false);  // 4: connected, never joined
    NetDevice& gone = AddStudent("D");            // 5: joins, then leaves the server
    gone.net().Disconnect();
    // The leave must be known at the host, A and B before the cases run, or "to one gone" would
    // test a player who is still there.
    ASSERT_TRUE(run.Until([&] { return host.listener->Saw("-5 D"); }));
    ASSERT_TRUE(run.Until([&] { return a.listener->Saw("-5 D") && b.listener->Saw("-5 D"); }));

    std::map<std::string, NetDevice*> dev = {
        {"host", &host}, {"A", &a}, {"B", &b}, {"C", &outside}};
    // The name is also the text sent, so it has to be unique: that is how a case is recognized in
    // any device's list. The player counts only for Target::Player. The set is the complete list
    // of receivers, and a device missing from it must not get the text.
    struct Case {
        std::string name, from;
        Target target;
        int32_t player;
        std::set<std::string> to;
    };
    const std::vector<Case> cases = {
        {"all", "host", Target::All, 0, {"host", "A", "B"}},
        {"others", "A", Target::Others, 0, {"host", "B"}},
        {"saved", "host", Target::OthersSaved, 0, {"A", "B"}},
        {"to B", "A", Target::Player, 3, {"B"}},
        {"to self", "A", Target::Player, 2, {"A"}},
        {"to the host", "B", Target::Player, 1, {"host"}},
        {"to one outside", "A", Target::Player, 4, {}},
        {"to one gone", "A", Target::Player, 5, {}},
        {"to one never seen", "A", Target::Player, 99, {}},
        {"all from outside", "C", Target::All, 0, {"C"}},  // runs locally only
        {"others from outside", "C", Target::Others, 0, {}},
        {"to the host from outside", "C", Target::Player, 1, {}},
    };
    // The cases go out back to back with no run in between; their distinct texts keep them apart.
    for (const Case& c : cases) {
        net::Network& n = dev[c.from]->net();
        if (c.target == Target::Player)
            n.SendToPlayer(c.player, "Probe", "Note", {c.name});
        else
            n.Send("Probe", "Note", c.target, {c.name});
    }
    // Waits for the expected arrivals alone. A case with an empty set adds nothing to wait for, so
    // calls that should reach nobody need the extra time below.
    auto allArrived = [&] {
        for (const Case& c : cases)
            for (const std::string& to : c.to)
                if (!Got(*dev[to]->probe, c.name)) return false;
        return true;
    };
    ASSERT_TRUE(run.Until(allArrived));
    run.For(0.2);  // anything misrouted would have arrived by now
    // Checks both directions, 12 cases at 4 devices: who should have the text has it, and who
    // should not does not. C, for example, must have "all from outside" and nothing else.
    for (const Case& c : cases)
        for (auto& [name, d] : dev)
            EXPECT_EQ(Got(*d->probe, c.name), c.to.count(name) > 0) << c.name << " at " << name;
    // The sender as the receivers see it is the server's id for the connection.
    for (auto& r : b.probe->received)
        if (r.what == "others" || r.what == "to B") {
            EXPECT_EQ(r.sender, 2) << r.what;
        }
    for (auto& r : host.probe->received)
        if (r.what == "all") {
            EXPECT_EQ(r.sender, 1);  // the local run
        }
}

TEST_F(Game, CallsFromOneSenderArriveInTheOrderSent) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    // A is the only student, so Others means just the host, and its list holds these calls and no
    // more. That lets the check below use the index as the expected number.
    for (int32_t i = 0; i < 300; ++i) a.net().Send("Probe", "Count", Target::Others, {i});
    ASSERT_TRUE(run.Until([&] { return host.probe->received.size() == 300; }));
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(host.probe->received[i].what, "count " + std::to_string(i));
}

// In a crowd a join's notices wait a moment to share a write; they still come by themselves, and
// never after anything the newcomer sends.
TEST_F(Game, InACrowdAJoinIsToldAloneAndBeforeTheNewcomersFirstCall) {
    SettleHost();
    std::vector<NetDevice*> crowd;
    for (int i = 0; i < 33; ++i) crowd.push_back(&AddStudent("S" + std::to_string(i)));
    // Set when the notice of Talker comes in: 1 if "hello" was already there, else 0. It also
    // stays 0 if the notice never comes, so the end of the test checks for the notice itself too.
    std::vector<int> callBeforeNotice(crowd.size(), 0);
    for (size_t i = 0; i < crowd.size(); ++i) {
        NetDevice& d = *crowd[i];
        // The callback runs long after this loop has moved on, so i is captured by value; by
        // reference it would be dangling.
        d.listener->onJoin = [&, i](const net::Player& p) {
            if (p.name == "Talker") callBeforeNotice[i] = Got(*d.probe, "hello") ? 1 : 0;
        };
    }
    // Quiet sends nothing after its join, so no later call can push its notice out: it has to
    // arrive on its own.
    NetDevice& quiet = AddStudent("Quiet");
    const std::string quietJoined = "+" + std::to_string(quiet.net().me().id) + " Quiet";
    EXPECT_TRUE(run.Until([&] {
        return std::all_of(crowd.begin(), crowd.end(),
                           [&](NetDevice* d) { return d->listener->Saw(quietJoined); });
    }));

    NetDevice& talker = AddStudent("Talker");
    // Sent right after the join, while the notice of it may still be waiting to share a write.
    // This is the case where the call could overtake the notice.
    talker.net().Send("Probe", "Note", Target::Others, {std::string("hello")});
    ASSERT_TRUE(run.Until([&] {
        return std::all_of(crowd.begin(), crowd.end(),
                           [](NetDevice* d) { return Got(*d->probe, "hello"); });
    }));
    for (size_t i = 0; i < crowd.size(); ++i) {
        const std::string joined = "+" + std::to_string(talker.net().me().id) + " Talker";
        EXPECT_TRUE(crowd[i]->listener->Saw(joined)) << i;
        EXPECT_EQ(callBeforeNotice[i], 0) << i;
    }
}

// In a crowd, where joins' notices wait to share writes, a student's call and the host's answer to
// it still come in that order everywhere.
TEST_F(Game, InACrowdAStudentsCallComesBeforeTheHostsReplyToIt) {
    SettleHost();
    std::vector<NetDevice*> crowd;
    for (int i = 0; i < 33; ++i) crowd.push_back(&AddStudent("S" + std::to_string(i)));
    crowd.front()->net().Send("Probe", "Note", Target::All, {std::string("answer")});
    bool replied = false;
    ASSERT_TRUE(run.Until([&] {
        if (!replied && Got(*host.probe, "answer")) {
            host.net().Send("Probe", "Note", Target::Others, {std::string("reveal")});
            replied = true;
        }
        return std::all_of(crowd.begin(), crowd.end(),
                           [](NetDevice* d) { return Got(*d->probe, "reveal"); });
    }));
    for (size_t i = 0; i < crowd.size(); ++i)
        EXPECT_EQ(Texts(*crowd[i]->probe), (std::vector<std::string>{"answer", "reveal"})) << i;
}

// In a crowd the first of several students' calls goes at once and the ones close behind it wait
// to share a write; each still reaches everyone, in the order the server took them, before the
// host's reply to the last.
TEST_F(Game, InACrowdCallsCloseBehindAnotherComeInOrderBeforeTheHostsReply) {
    SettleHost();
    std::vector<NetDevice*> crowd;
    for (int i = 0; i < 33; ++i) crowd.push_back(&AddStudent("S" + std::to_string(i)));
    const std::vector<std::string> calls{"first", "second", "third"};
    // Each sent once the host has the one before, so that the server takes them in this order.
    size_t sent = 0;
    bool replied = false;
    ASSERT_TRUE(run.Until([&] {
        if (sent < calls.size() && (sent == 0 || Got(*host.probe, calls[sent - 1]))) {
            crowd[sent]->net().Send("Probe", "Note", Target::All, {calls[sent]});
            ++sent;
        }
        if (!replied && Got(*host.probe, calls.back())) {
            host.net().Send("Probe", "Note", Target::Others, {std::string("reveal")});
            replied = true;
        }
        return std::all_of(crowd.begin(), crowd.end(),
                           [](NetDevice* d) { return Got(*d->probe, "reveal"); });
    }));
    const std::vector<std::string> all{"first", "second", "third", "reveal"};
    for (size_t i = 0; i < crowd.size(); ++i) {
        std::vector<std::string> got = Texts(*crowd[i]->probe);
        // A sender ran its own call when it sent it, perhaps before another's reached it.
        if (i < calls.size()) {
            ASSERT_EQ(got.size(), all.size()) << i;
            EXPECT_EQ(got.back(), "reveal") << i;
            std::sort(got.begin(), got.end() - 1);
            EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "third", "reveal"})) << i;
        } else {
            EXPECT_EQ(got, all) << i;
        }
    }
}

TEST_F(Game, SavedCallsReplayToLateJoinersInArrivalOrderBeforeLiveTraffic) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    host.net().Send("Probe", "Note", Target::OthersSaved, {std::string("first")});
    host.net().Send("Probe", "Count", Target::OthersSaved, {int32_t{7}});
    // Same identity and operation as "first", so it takes that call's place among the saved ones,
    // but at the end and not in the old position: a late joiner gets "count 7" and then "second".
    host.net().Send("Probe", "Note", Target::OthersSaved, {std::string("second")});  // replaces
    a.net().Send("Probe", "Note", Target::OthersSaved, {std::string("from a student")});
    ASSERT_TRUE(run.Until([&] { return Got(*a.probe, "second"); }));
    // The refusal must have happened before Late joins; otherwise the missing student text below
    // would prove nothing about the replay.
    ASSERT_TRUE(
        run.Until([&] { return LogHas(host.device.log(), "only the host may send saved calls"); }));

    // The host speaks live the moment it hears of the newcomer.
    host.listener->onJoin = [&](const net::Player&) {
        host.net().Send("Probe", "Note", Target::Others, {std::string("live")});
    };
    NetDevice& late = AddStudent("Late");
    ASSERT_TRUE(run.Until([&] { return Got(*late.probe, "live"); }));
    EXPECT_EQ(Texts(*late.probe), (std::vector<std::string>{"count 7", "second", "live"}));
    for (auto& r : late.probe->received) EXPECT_EQ(r.sender, 1);  // replayed as the host's
    EXPECT_FALSE(Got(*host.probe, "from a student"));
}

TEST_F(Game, OnlyRemoteOperationsRunAndHostOnlyOnesOnlyFromTheHost) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    NetDevice& b = AddStudent("B");
    struct Case {
        NetDevice* from;
        std::string op, text;
        bool runs;
    };
    const std::vector<Case> cases = {
        {&a, "Note", "remote from a student", true},
        {&a, "LocalNote", "not remote", false},
        {&a, "HostNote", "host-only from a student", false},
        {&host, "HostNote", "host-only from the host", true},
        {&host, "LocalNote", "not remote from the host", false},
        {&a, "NoSuchOperation", "unknown", false},
    };
    for (const Case& c : cases) c.from->net().Send("Probe", c.op, Target::Others, {c.text});
    // Count takes an int32, so this one gets through to B and fails there on its argument.
    a.net().Send("Probe", "Count", Target::Others, {std::string("a text for an int32")});
    // One end mark from each sender, because order holds per sender and not between two. When both
    // marks are in at B, whatever either of them sent before has been dealt with.
    host.net().Send("Probe", "Note", Target::Others, {std::string("end")});
    a.net().Send("Probe", "Note", Target::Others, {std::string("end")});
    ASSERT_TRUE(run.Until([&] { return Got(*b.probe, "end") && b.probe->received.size() >= 3; }));
    ASSERT_TRUE(run.Until([&] {
        int ends = 0;
        for (auto& r : b.probe->received) ends += r.what == "end";
        return ends == 2;
    }));
    for (const Case& c : cases) EXPECT_EQ(Got(*b.probe, c.text), c.runs) << c.text;
    Log& log = b.device.log();
    // The refusals are looked for in B's log, not the sender's: the calls travel to the receiver
    // and are turned down there, with the sender's id in the message.
    EXPECT_TRUE(
        log.Contains("Remote call Probe.LocalNote from player 2: not a remote operation; refused"));
    EXPECT_TRUE(log.Contains(
        "Remote call Probe.HostNote from player 2: only the host may call it; refused"));
    EXPECT_TRUE(log.Contains(
        "Remote call Probe.Count from player 2: Count: argument 1 has the wrong type; dropped"));
    EXPECT_TRUE(LogHas(log, "Remote call Probe.NoSuchOperation from player 2: no such operation"));
}

// Calls for an identity that has not registered here yet (a scene still loading) wait for it.
class Held : public Game {
  protected:
    void SetUp() override {
        Game::SetUp();
        SettleHost();
        a = &AddStudent("A");
        b = &AddStudent("B");
    }
    // Whatever a sent before this has reached b.
    void Flush() {
        // Counts on across calls, so a new mark cannot be mistaken for one that has already
        // arrived.
        static int n = 0;
        const std::string mark = "mark " + std::to_string(++n);
        a->net().Send("Probe", "Note", Target::Others, {mark});
        ASSERT_TRUE(run.Until([&] { return Got(*b->probe, mark); }));
    }
    // A second endpoint on b, registered under "Late" now.
    Probe& RegisterLate() {
        Probe& late = b->device.CreateObject("Late").AddComponent<Probe>();
        b->net().Register("Late", late);
        return late;
    }
    NetDevice* a = nullptr;
    NetDevice* b = nullptr;
};

TEST_F(Held, ACallWaitsForItsIdentityAndRunsWithItsSenderAndChecks) {
    a->net().Send("Late", "Note", Target::Others, {std::string("early")});
    a->net().Send("Late", "HostNote", Target::Others, {std::string("host-only from a student")});
    Flush();  // so the host's call comes after them
    host.net().Send("Late", "HostNote", Target::Others, {std::string("host-only from the host")});
    host.net().Send("Probe", "Note", Target::Others, {std::string("host mark")});
    ASSERT_TRUE(run.Until([&] { return Got(*b->probe, "host mark"); }));
    // Nothing is logged about the calls while they wait: the host-only check is made when a call
    // runs, not when it is taken in.
    EXPECT_FALSE(LogHas(b->device.log(), "Remote call Late."));

    Probe& late = RegisterLate();  // runs them before it returns
    EXPECT_EQ(late.received,
              (std::vector<Probe::Received>{{2, "early"}, {1, "host-only from the host"}}));
    EXPECT_TRUE(b->device.log().Contains(
        "Remote call Late.HostNote from player 2: only the host may call it; refused"));

    // From now on calls run as they come; nothing is held twice.
    a->net().Send("Late", "Note", Target::Others, {std::string("later")});
    ASSERT_TRUE(run.Until([&] { return Got(late, "later"); }));
    // "early", the host's call and "later". A held call run a second time would make it more.
    EXPECT_EQ(late.received.size(), 3u);
}

TEST_F(Held, TheOldestGiveWayToTheBoundsInCountAndBytes) {
    // Each call is "Deal" with one card numbered by the call; a big call's card carries seven
    // texts of 60 KiB (a text may be 64 KiB at most), so two of them fit in the bytes held and
    // three do not.
    struct Case {
        const char* what;
        // How many calls are sent, how many 60 KiB texts each card carries, and how many of the
        // newest calls must survive. Four calls with 7 texts are 420 KiB each: two make 840 KiB
        // and fit, three make 1260 KiB and do not.
        size_t calls, tags, kept;
    };
    const std::vector<Case> cases = {
        {"count", net::kMaxHeldCalls + 3, 0, net::kMaxHeldCalls},
        {"bytes", 4, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case has an identity of its own, as the one before it is registered by then and
        // would run calls at once.
        const std::string late = std::string("Late") + c.what;
        for (size_t i = 0; i < c.calls; ++i) {
            Card card{static_cast<int32_t>(i), std::nullopt,
                      std::vector<std::string>(c.tags, std::string(60 * 1024, '.'))};
            a->net().Send(late, "Deal", Target::Others, {std::vector<Card>{card}});
            if (c.tags > 0) Flush();  // big ones one at a time, within the send queues
        }
        Flush();
        Probe& p = b->device.CreateObject(late).AddComponent<Probe>();
        std::vector<int32_t> numbers;
        // Must be set before Register, which runs the held calls on the spot; set later, it would
        // see none of them.
        p.onDeal = [&](const std::vector<Card>& cards) { numbers.push_back(cards.at(0).number); };
        b->net().Register(late, p);
        // The newest ones, in the order sent.
        std::vector<int32_t> newest;
        // For "bytes" this gives 2 and 3 out of 0 to 3; for "count" the numbers 0, 1 and 2 are the
        // ones given up.
        for (size_t k = c.calls - c.kept; k < c.calls; ++k)
            newest.push_back(static_cast<int32_t>(k));
        EXPECT_EQ(numbers, newest);
        EXPECT_TRUE(LogHas(b->device.log(), "Remote call " + late +
                                                ".Deal from player 2: no object with this "
                                                "identity here; dropped to hold newer calls"));
    }
}

TEST_F(Held, AHeldCallExpiresAndTheHeldCallsEndWithTheConnection) {
    a->net().Send("Late", "Note", Target::Others, {std::string("stale")});
    Flush();
    // Just past the time a call is held. The drop is logged although nobody registers the
    // identity.
    b->device.Run(net::kHeldCallSeconds + 0.1);
    EXPECT_TRUE(b->device.log().Contains(
        "Remote call Late.Note from player 2: no object with this identity here; dropped"));

    a->net().Send("Late", "Note", Target::Others, {std::string("cut off")});
    Flush();
    b->net().Disconnect();
    b->device.Frame();
    // The first registration of "Late" in this test, so a call still held from before the
    // disconnect would run here and show up.
    EXPECT_TRUE(RegisterLate().received.empty());
}

TEST_F(Game, RecordsTravelWithTheirLists) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    // The values that are easily mixed up on the way: no text against an empty one, an empty list
    // against a list with one empty text, and the lowest int32.
    std::vector<Card> cards = {
        {1, "one", {"x", "y"}}, {-5, std::nullopt, {}}, {INT32_MIN, "", {""}}};
    host.net().Send("Probe", "Deal", Target::Others, {cards});
    ASSERT_TRUE(run.Until([&] { return Got(*a.probe, "deal 3"); }));
    EXPECT_EQ(a.probe->last, cards);
}

TEST_F(Game, ARejectedPlayerThatStaysIsRemovedFromTheChannelByTheServer) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    host.listener->onJoin = [&](const net::Player& p) {
        // The host is 1 and A is 2, so the next to join is 3.
        if (p.id != 3) return;
        // The message goes first, while the player is still in the channel; after the removal it
        // would no longer be delivered.
        host.net().SendToPlayer(p.id, "Probe", "Note",
                                {std::string("Players reached to the max count")});
        host.net().RemoveFromChannel(p.id);
    };
    // The modified client: it ignores the rejection and stays.
    students.push_back(std::make_unique<NetDevice>("Stubborn"));
    // Not added by AddStudent, which waits for inChannel(): the host may have the player out again
    // before the run looks.
    NetDevice& s = *students.back();
    run.Add(&s.device);
    s.Join(host.net().serverPort());
    ASSERT_TRUE(run.Until([&] { return s.listener->Saw("left 0"); }));
    EXPECT_TRUE(Got(*s.probe, "Players reached to the max count"));
    EXPECT_FALSE(s.net().inChannel());
    EXPECT_TRUE(s.net().connected());  // the connection stays, but only players count
    ASSERT_TRUE(run.Until(
        [&] { return a.listener->Saw("-3 Stubborn") && host.listener->Saw("-3 Stubborn"); }));
    EXPECT_EQ(host.net().serverPlayerCount(), 2);

    host.net().Send("Probe", "Note", Target::Others, {std::string("after")});
    s.net().Send("Probe", "Note", Target::Others, {std::string("from outside")});
    ASSERT_TRUE(run.Until([&] { return Got(*a.probe, "after"); }));
    // "after" is from another sender than "from outside", so its arrival says nothing about the
    // latter; the extra time does.
    run.For(0.1);
    EXPECT_FALSE(Got(*s.probe, "after"));
    EXPECT_FALSE(Got(*host.probe, "from outside"));

    // A student cannot remove anybody.
    a.net().RemoveFromChannel(1);
    ASSERT_TRUE(
        run.Until([&] { return LogHas(host.device.log(), "only the host may remove a player"); }));
    EXPECT_TRUE(host.net().inChannel());
}

TEST_F(Game, LeavingTheChannelStopsDeliveryAtOnce) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    a.net().LeaveAllChannels();
    // Sent directly after the leave, before the run that brings the host the news, so the host
    // still takes A for a member.
    host.net().Send("Probe", "Note", Target::Others, {std::string("while leaving")});
    ASSERT_TRUE(run.Until([&] { return a.listener->Saw("left 0") && host.listener->Saw("-2 A"); }));
    run.For(0.05);
    EXPECT_FALSE(Got(*a.probe, "while leaving"));
    EXPECT_TRUE(a.net().otherPlayers().empty());
}

TEST_F(Game, StoppingTheServerEndsEveryConnectionAndTheCounterRestartsOnlyAfterAReset) {
    SettleHost();
    NetDevice& a = AddStudent("A");
    ASSERT_NE(host.device.Find("_Server"), nullptr);
    host.net().StopServer();
    ASSERT_TRUE(run.Until(
        [&] { return a.listener->Saw("disconnected") && host.listener->Saw("disconnected"); }));
    EXPECT_FALSE(host.net().serverRunning());
    EXPECT_EQ(host.device.Find("_Server"), nullptr);
    EXPECT_EQ(host.net().me().id, 0);

    // Without a reset the next server goes on counting for its students; the host is 1.
    host.Join(Host());
    ASSERT_TRUE(run.Until([&] { return host.net().inChannel(); }));
    EXPECT_EQ(host.net().me().id, 1);
    // The first server gave out 2 to A, so B gets 3 although it is the first student of the new
    // server.
    EXPECT_EQ(AddStudent("B").net().me().id, 3);

    // Destroying "_Server" stops the server; after a reset the host is 1 again.
    host.device.Find("_Server")->Destroy();
    ASSERT_TRUE(run.Until([&] { return !host.net().serverRunning(); }));
    // Looks at the last event and not with Saw, which would be satisfied by the "disconnected" of
    // the first stop.
    ASSERT_TRUE(run.Until([&] { return host.listener->events.back() == "disconnected"; }));
    host.net().ResetPlayerIdCounter();
    host.Join(Host());
    ASSERT_TRUE(run.Until([&] { return host.net().inChannel(); }));
    EXPECT_EQ(host.net().me().id, 1);
}

TEST(Network, WithoutAConnectionAllRunsLocallyAndTheRestIsDropped) {
    NetDevice d("Solo");
    d.net().Send("Probe", "Note", Target::All, {std::string("here")});
    d.net().Send("Probe", "Note", Target::Others, {std::string("nowhere")});
    d.net().SendToPlayer(1, "Probe", "Note", {std::string("nobody")});
    // No run has been made: with Target::All the local call happens inside Send. The sender is 0,
    // as there is no player id without a connection.
    EXPECT_EQ(d.probe->received, (std::vector<Probe::Received>{{0, "here"}}));  // at once
    EXPECT_EQ(d.net().sender(), 0);
}

TEST(Network, AFailedConnectionSaysSo) {
    NetDevice d("Nobody");
    LanRun run{&d.device};
    // A port that was just free: nothing listens there.
    uint16_t port;
    {
        // The server goes with its device at the end of this block, which frees the port.
        // Net(probe) is made anew for each call and still finds the same server, so the state is
        // kept with the device and not in the Net object.
        Device probe;
        ASSERT_TRUE(Net(probe).StartServer(LoopbackServer()));
        port = Net(probe).serverPort();
    }
    d.net().Connect("127.0.0.1", port);
    // Connect does not report the failure by itself; it comes as an event while the device runs.
    ASSERT_TRUE(run.Until([&] { return !d.listener->events.empty(); }));
    EXPECT_EQ(d.listener->events, (std::vector<std::string>{"connect failed"}));
    EXPECT_TRUE(LogHas(d.device.log(), "Connection failed: "));

    d.net().ConnectToOwnServer();  // there is none
    run.For(0.02);
    EXPECT_EQ(d.listener->events.back(), "connect failed");
    d.net().JoinChannel(0);
    run.For(0.02);
    EXPECT_EQ(d.listener->events.back(), "join failed 0");
}

TEST(Network, ASecondServerOnThePortFailsToStart) {
    Device one, two;
    ASSERT_TRUE(Net(one).StartServer(LoopbackServer()));
    net::ServerOptions o = LoopbackServer();
    o.tcpPort = Net(one).serverPort();
    auto taken = Net(two).StartServer(o);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(LogHas(two.log(), "Game server could not start: cannot listen on TCP port"));
    EXPECT_EQ(taken.error(), "cannot listen on TCP port " + std::to_string(o.tcpPort) +
                                 ": Address already in use");
    EXPECT_EQ(two.Find("_Server"), nullptr);
    auto second = Net(one).StartServer(LoopbackServer());
    EXPECT_FALSE(second);  // one per device
    EXPECT_EQ(second.error(), "a game server already runs on this device");
}

// Students whose networks share one loop: the loop's wait is the only one, and each student
// frames only when its network has something for it.
class OnOneLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.net().StartServer(LoopbackServer()));
        host.Join();
        ASSERT_TRUE(Until([&] { return host.net().inChannel(); }));
    }

    NetDevice& AddStudent(const std::string& name) {
        students.push_back(std::make_unique<NetDevice>(name, &loop));
        students.back()->Join(host.net().serverPort());
        return *students.back();
    }

    // The host frames every step; a student only when its network has work.
    bool Until(const std::function<bool()>& cond, double seconds = 5) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds));
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            host.device.Frame();
            loop.RunFor(0.001);
            for (auto& s : students)
                if (s->net().HasEvents()) s->device.Frame();
        }
        return true;
    }

    net::SharedLoop loop;
    NetDevice host{"Teacher"};
    std::vector<std::unique_ptr<NetDevice>> students;
};

TEST_F(OnOneLoop, StudentsJoinAndTakeCallsAsOnNetworksOfTheirOwn) {
    NetDevice& ann = AddStudent("Ann");
    NetDevice& bob = AddStudent("Bob");
    ASSERT_TRUE(Until([&] { return ann.net().inChannel() && bob.net().inChannel(); }));
    EXPECT_NE(ann.net().me().id, bob.net().me().id);

    host.net().Send("Probe", "Note", Target::Others, {std::string("hello")});
    ASSERT_TRUE(Until([&] { return Got(*ann.probe, "hello") && Got(*bob.probe, "hello"); }));
    ann.net().Send("Probe", "Note", Target::Others, {std::string("from Ann")});
    ASSERT_TRUE(Until([&] { return Got(*bob.probe, "from Ann") && Got(*host.probe, "from Ann"); }));
    EXPECT_EQ(bob.probe->received.back().sender, ann.net().me().id);
    EXPECT_FALSE(Got(*ann.probe, "from Ann"));  // Others: not the sender
}

TEST_F(OnOneLoop, TheWaitEndsForArrivalsAndForAWakeAndOtherwiseRunsNothing) {
    NetDevice& ann = AddStudent("Ann");
    ASSERT_TRUE(Until([&] { return ann.net().inChannel(); }));
    ASSERT_TRUE(Until([&] { return !ann.net().HasEvents() && !loop.RunFor(0); }, 2));

    EXPECT_FALSE(loop.RunFor(0.02));  // nothing arrives, nothing runs
    host.net().Send("Probe", "Note", Target::Others, {std::string("news")});
    host.device.Frame();
    bool arrived = false;
    for (int i = 0; i < 500 && !arrived; ++i) arrived = loop.RunFor(0.01) && ann.net().HasEvents();
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(Got(*ann.probe, "news"));  // raised by the student's own frame
    ann.device.Frame();
    EXPECT_TRUE(Got(*ann.probe, "news"));

    std::thread waker([&] { loop.Wake(); });
    EXPECT_TRUE(loop.RunFor(30));
    waker.join();
}

// A caller with work always due waits for nothing, and still runs what is ready: a wake, and
// what arrives on its connections.
TEST_F(OnOneLoop, AWaitOfNothingStillRunsWhatIsReady) {
    NetDevice& ann = AddStudent("Ann");
    ASSERT_TRUE(Until([&] { return ann.net().inChannel(); }));
    ASSERT_TRUE(Until([&] { return !ann.net().HasEvents() && !loop.RunFor(0); }, 2));
    loop.Wake();
    EXPECT_TRUE(loop.RunFor(0));

    host.net().Send("Probe", "Note", Target::Others, {std::string("news")});
    host.device.Frame();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ann.net().HasEvents() && std::chrono::steady_clock::now() < end) loop.RunFor(0);
    ASSERT_TRUE(ann.net().HasEvents());
    ann.device.Frame();
    EXPECT_TRUE(Got(*ann.probe, "news"));
}

TEST_F(OnOneLoop, ATokenGivenToAnotherDeviceTakesBackThePlayersId) {
    NetDevice& ann = AddStudent("Ann");
    ASSERT_TRUE(Until([&] { return ann.net().inChannel(); }));
    const uint16_t port = host.net().serverPort();
    const std::string token = ann.net().RejoinToken("127.0.0.1", port);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(ann.net().RejoinToken("127.0.0.2", port), "");
    const int32_t id = ann.net().me().id;

    NetDevice& again = AddStudent("Ann");  // a fresh device, as a reloaded page's seat
    ASSERT_TRUE(Until([&] { return again.net().inChannel(); }));
    EXPECT_NE(again.net().me().id, id);  // without the token a newcomer

    students.push_back(std::make_unique<NetDevice>("Ann", &loop));
    NetDevice& back = *students.back();
    back.net().SetRejoinToken("127.0.0.1", port, token);
    back.Join(port);
    ASSERT_TRUE(Until([&] { return back.net().inChannel(); }));
    EXPECT_EQ(back.net().me().id, id);
}

}  // namespace
}  // namespace qm::testing
