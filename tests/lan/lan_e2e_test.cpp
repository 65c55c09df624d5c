// A whole class game from the command line: `quillmark host` and several `quillmark bot`
// processes on 127.0.0.1, one of them finding the game by its announcement on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lan/join_code.h"
#include "support/child_process.h"
#include "support/lan_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using testing::Child;

// Keeps overwriting found, so the last match wins over earlier ones. With no match the result is
// an empty string, which the tests below compare with "" to show that a line was never printed.
// rfind with position 0 can only match at the start, so a prefix in the middle of a line does not
// count.
std::string LastLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) found = l;
    return found;
}

// The order carries the test. The three bots fill the game, Dan is started while the host still
// counts down, and Eve only after the quiz scene has loaded and the others have left. So the two
// refusals come with different reasons, one for a full game and one for a started game.
TEST(LanEndToEnd, AHostAndThreeBotsPlayAFourthIsTurnedAwayAndALateOneToo) {
    // The process id in the name keeps two runs of the tests apart. remove_all clears what an
    // earlier run with the same id kept after a failure, since old output there could be mistaken
    // for this run's.
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-e2e-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = QM_QUILLMARK;
    // The hosts in this file are each given a different number here, so that no two tests ask for
    // the same lobby port.
    const std::string lobbyPort = std::to_string(testing::LoopbackLobbyPort(7));
    // One point in time shared by the waits below, so that they cannot add up to more than 60
    // seconds. It lies beyond the --timeout of 50 given to the host and 40 given to the bots,
    // which leaves them room to end by themselves and say why.
    const auto deadline = Clock::now() + std::chrono::seconds(60);

    // The teacher takes one of the four places, so --start-when 4 means three bots. --start-delay
    // 2 is the gap in which Dan must arrive to be told that the game is full, and --linger 5 keeps
    // the host up for Eve once the quiz has begun. Port 0 lets the system choose a free port.
    Child host({exe,
                "host",
                "--headless",
                "--game",
                "Class E2E",
                "--player",
                "Teacher",
                "--max-players",
                "4",
                "--start-when",
                "4",
                "--start-delay",
                "2",
                "--port",
                "0",
                "--bind",
                "127.0.0.1",
                "--players-per-address",  // the bots share one address
                "0",
                "--lobby-port",
                lobbyPort,
                "--broadcast",
                "127.255.255.255",
                "--linger",
                "5",
                "--timeout",
                "50",
                "--data-dir",
                (dir / "host").string(),
                "--seed",
                "1"},
               dir / "host.out");
    // No bot can be started before this line is out: with port 0, the real port is known only from
    // here, and so is the code.
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const std::string port = testing::LineField(*hosting, "port");
    const std::string address = "127.0.0.1:" + port;
    // The join code the host prints, for the address it is bound to.
    const std::string code = testing::LineField(*hosting, "code");
    // Sixteen characters and three hyphens, 16 + 3 = 19, is the form that carries a key. A code
    // without one has 11.
    ASSERT_EQ(code.size(), 19u) << *hosting;

    // The options in how go after the common ones and say which way this bot finds the game. The
    // name is also the name of the output file, so two bots in one test must not share it.
    auto bot = [&](const std::string& name, std::vector<std::string> how) {
        // Each stays a moment in the game, so that nobody's leaving reaches the others while
        // they are still on their way from the menu.
        std::vector<std::string> argv{exe,       "bot",      "--name", name,        "--lobby-port",
                                      lobbyPort, "--linger", "1.5",    "--timeout", "40"};
        argv.insert(argv.end(), how.begin(), how.end());
        return std::make_unique<Child>(argv, dir / (name + ".out"));
    };
    std::vector<std::unique_ptr<Child>> players;
    // The three bots take the three ways in: Ann by the announced game name, Ben by the printed
    // code and Cid by plain address and port. Only Ann needs the broadcast option.
    players.push_back(bot("Ann", {"--find", "Class E2E", "--broadcast", "127.255.255.255"}));
    players.push_back(bot("Ben", {"--join", code}));
    players.push_back(bot("Cid", {"--join", address}));

    // Dan is started only once the host has counted four players. Started with the others, he
    // could take one of their places, and one of them would be refused instead.
    ASSERT_TRUE(host.WaitLine("starting players=4", deadline)) << host.Output();
    auto fourth = bot("Dan", {"--join", address});
    // Status 3 is how a bot ends when the host turned it away, as against 0 for one that played
    // and 2 for one that could not start.
    EXPECT_EQ(fourth->Wait(deadline), 3) << fourth->Output();
    EXPECT_EQ(LastLineStarting(fourth->Lines(), "rejected"),
              "rejected reason=Players reached to the max count");
    EXPECT_TRUE(
        host.WaitLine("rejected id=5 name=Dan reason=Players reached to the max count", deadline))
        << host.Output();

    // The host must have left the menu before Eve is started further down, or her refusal could
    // give another reason.
    ASSERT_TRUE(host.WaitLine("loaded scene=QuizScene", deadline)) << host.Output();
    std::string shared;
    for (auto& p : players) {
        EXPECT_EQ(p->Wait(deadline), 0) << p->Output();
        auto lines = p->Lines();
        EXPECT_EQ(LastLineStarting(lines, "loaded"), "loaded scene=QuizScene") << p->Output();
        // The players list every student saw last, the same on all of them.
        std::string list = LastLineStarting(lines, "players ");
        // The first bot's list becomes the measure for the other two. Comparing whole lines checks
        // ids, names and order at once.
        if (shared.empty()) shared = list;
        EXPECT_EQ(list, shared);
    }
    // Only the teacher's place is fixed, as player 1. The three bots are separate processes that
    // race to join, so their ids may fall differently on each run and their names are looked for
    // anywhere in the list.
    EXPECT_EQ(shared.rfind("players 1:Teacher,", 0), 0u) << shared;
    for (const char* name : {":Ann", ":Ben", ":Cid"})
        EXPECT_NE(shared.find(name), std::string::npos) << shared;
    // Dan was given id 5 in the refusal, but a refused player must never show up in what the
    // others see.
    EXPECT_EQ(shared.find(":Dan"), std::string::npos) << shared;

    // With the others gone there is room, but the game has left the menu.
    auto late = bot("Eve", {"--join", address});
    EXPECT_EQ(late->Wait(deadline), 3) << late->Output();
    EXPECT_EQ(LastLineStarting(late->Lines(), "rejected"),
              "rejected reason=Sorry, The game has been started");
    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();
    // Counted after the host has ended, when its output is complete. Three means Ann, Ben and Cid:
    // the teacher has no such line, and neither refused bot may have one.
    int joined = 0;
    for (auto& l : host.Lines()) joined += l.rfind("joined ", 0) == 0;
    EXPECT_EQ(joined, 3) << host.Output();

    if (!HasFailure()) fs::remove_all(dir);  // kept for a look otherwise
}

// A host whose students need the code lets in only the code it printed: not the address, not
// the older code without the key, not another game's key.
TEST(LanEndToEnd, AHostWhoseStudentsNeedTheCodeLetsInOnlyItsOwnCode) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-code-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = QM_QUILLMARK;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // --start-when 2 is the teacher and one student, so the game can start only when one of the
    // four bots below is let in. The host's own exit with status 0 at the end depends on that.
    Child host({exe,
                "host",
                "--headless",
                "--game",
                "Coded",
                "--player",
                "Teacher",
                "--need-code",
                "--start-when",
                "2",
                "--start-delay",
                "0.5",
                "--linger",
                "1",
                "--port",
                "0",
                "--bind",
                "127.0.0.1",
                "--lobby-port",
                std::to_string(testing::LoopbackLobbyPort(12)),
                "--broadcast",
                "127.255.255.255",
                "--timeout",
                "50",
                "--data-dir",
                (dir / "host").string(),
                "--seed",
                "1"},
               dir / "host.out");
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const std::string port = testing::LineField(*hosting, "port");
    const std::string code = testing::LineField(*hosting, "code");
    // The 5127 is only the port for input that names none. The code brings its own, which the
    // cases below reuse through target->port.
    auto target = ParseJoinTarget(code, 5127);
    ASSERT_TRUE(target && !target->key.empty()) << *hosting;
    // A well-formed key that is sure to differ from the host's. Should the random key happen to be
    // K7Q2MX, K7Q2MY is taken, so Cid's code is wrong in its key and in nothing else.
    const std::string otherKey = target->key == "K7Q2MX" ? "K7Q2MY" : "K7Q2MX";
    // Ann and Ben bring no key at all and are told that one is needed, while Cid brings a key that
    // does not match and is told so. Dan has the code just as printed.
    const struct {
        const char* name;
        std::string join;
        int exit;
        std::string said;
    } cases[] = {
        {"Ann", "127.0.0.1:" + port, 3, "rejected reason=This game needs its join code"},
        {"Ben", MakeJoinCode("127.0.0.1", target->port), 3,
         "rejected reason=This game needs its join code"},
        {"Cid", MakeJoinCode("127.0.0.1", target->port, otherKey), 3,
         "rejected reason=Wrong join code"},
        {"Dan", code, 0, "joined id="},
    };
    // One bot at a time, each waited for before the next. Dan must stay last: his joining starts
    // the game, and a bot after him could be refused for that instead of for its code.
    for (const auto& c : cases) {
        Child bot(
            {exe, "bot", "--name", c.name, "--join", c.join, "--linger", "0.5", "--timeout", "30"},
            dir / (std::string(c.name) + ".out"));
        EXPECT_EQ(bot.Wait(deadline), c.exit) << c.name << "\n" << bot.Output();
        // The text up to the "=" picks the line, and the whole text must then open it. For Dan,
        // "joined id" finds the line and "joined id=" is checked, which leaves the number open.
        // For the others the full reason is compared.
        EXPECT_EQ(
            LastLineStarting(bot.Lines(), c.said.substr(0, c.said.find('='))).rfind(c.said, 0), 0u)
            << c.name << "\n"
            << bot.Output();
    }
    // Id 2 comes right after the teacher's 1, so the three refused bots have used up no ids.
    EXPECT_TRUE(host.WaitLine("joined id=2 name=Dan", deadline)) << host.Output();
    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();
    // The host's log has why, never the key; its terminal has the code for the teacher only.
    std::ifstream log(dir / "host" / "quillmark.log");
    // Read only after the host has ended, so that the log is complete.
    std::stringstream text;
    text << log.rdbuf();
    // Looked for first, because it shows that the log was found and holds the refusal. An empty
    // text would pass the check for the key below without proving anything.
    EXPECT_NE(text.str().find("a wrong join code; refused"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find(target->key), std::string::npos) << text.str();
    std::ifstream err(dir / "host.out.err");
    std::stringstream errors;
    errors << err.rdbuf();
    EXPECT_EQ(errors.str().find(target->key), std::string::npos) << errors.str();
    if (!HasFailure()) fs::remove_all(dir);
}

// A student's join window, turned away for want of the code, asks for it; a wrong one is told
// and asked again, and the host's code takes the student in.
TEST(LanEndToEnd, AJoinWindowTurnedAwayForTheCodeAsksForItAndJoinsWithIt) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-ask-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = QM_QUILLMARK;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // There is no --start-when here, and the test does not wait for this host to end: the student
    // only has to get as far as the wait window.
    Child host({exe,
                "host",
                "--headless",
                "--game",
                "Coded",
                "--player",
                "Teacher",
                "--need-code",
                "--port",
                "0",
                "--bind",
                "127.0.0.1",
                "--lobby-port",
                std::to_string(testing::LoopbackLobbyPort(13)),
                "--broadcast",
                "127.255.255.255",
                "--timeout",
                "50",
                "--data-dir",
                (dir / "host").string(),
                "--seed",
                "1"},
               dir / "host.out");
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const std::string code = testing::LineField(*hosting, "code");
    auto target = ParseJoinTarget(code, 5127);
    ASSERT_TRUE(target && !target->key.empty()) << *hosting;
    // The right address and port with another key, chosen as in the test above, so that the host
    // itself answers and refuses the code.
    const std::string wrong =
        MakeJoinCode("127.0.0.1", target->port, target->key == "K7Q2MX" ? "K7Q2MY" : "K7Q2MX");
    const std::string ask = "Canvas/CodeWindow/Card/";
    const fs::path script = dir / "student.txt";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the student process reads it. The script joins by bare address, then with
    // the wrong code, then with the right one. After the wrong code it waits for the new text
    // rather than only for the window, because the window had already been open once with the
    // first text.
    std::ofstream(script)
        << "wait 0.1\n"
        << "type Canvas/PlayerName Student\n"
        << "click Canvas/JoinButton\n"
        << "type Canvas/JoinWindow/Card/Address 127.0.0.1:" << target->port << "\n"
        << "click Canvas/JoinWindow/Card/Join\n"
        << "wait-until Canvas/CodeWindow active true 10\n"
        << "expect " << ask
        << "Ask text This game needs its join code. Type the code that the teacher's screen "
           "shows.\n"
        << "type " << ask << "Code " << wrong << "\n"
        << "click " << ask << "Join\n"
        << "wait-until " << ask
        << "Ask text Wrong join code. Type the code that the teacher's screen shows. 10\n"
        << "wait-until Canvas/CodeWindow active true 10\n"
        << "type " << ask << "Code " << code << "\n"
        << "click " << ask << "Join\n"
        << "wait-until Canvas/WaitWindow active true 10\n"
        << "expect Canvas/CodeWindow active false\n";
    // This is the program itself driven by a script, not the bot command, so the real windows are
    // gone through. The exit status is what tells the test whether the script ran to its end.
    Child student(
        {exe, "--headless", "--script", script.string(), "--data-dir", (dir / "student").string()},
        dir / "student.out");
    EXPECT_EQ(student.Wait(deadline), 0) << student.Output();
    // Id 2 again, although this student was refused twice before: the earlier tries left nobody
    // behind in the game.
    EXPECT_TRUE(host.WaitLine("joined id=2 name=Student", deadline)) << host.Output();
    if (!HasFailure()) fs::remove_all(dir);
}

// The results are compared from both ends: what each of the five students received must equal the
// table that the host prints, down to the last field.
TEST(LanEndToEnd, FiveStudentsInOneBotProcessPlayAGameToTheHostsTable) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-count-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = QM_QUILLMARK;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Six places are the teacher and the five students of the one bot process, and --start-when 6
    // holds the game back until all of them are in. Without the 0 for --players-per-address, five
    // students from one address would depend on the host's own limit.
    Child host({exe,
                "host",
                "--headless",
                "--game",
                "Count",
                "--player",
                "Teacher",
                "--max-players",
                "6",
                "--start-when",
                "6",
                "--start-delay",
                "0.5",
                "--port",
                "0",
                "--bind",
                "127.0.0.1",
                "--players-per-address",  // the bots share one address
                "0",
                "--lobby-port",
                std::to_string(testing::LoopbackLobbyPort(8)),
                "--broadcast",
                "127.255.255.255",
                "--play",
                "--speed",
                "40",
                "--linger",
                "5",
                "--timeout",
                "50",
                "--data-dir",
                (dir / "host").string(),
                "--seed",
                "1"},
               dir / "host.out");
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const std::string port = testing::LineField(*hosting, "port");
    // One process plays five students. --count 5 with the name S gives S1 to S5, which is what the
    // names are checked against at the end.
    Child bots(
        {exe, "bot", "--count", "5", "--name", "S", "--join", "127.0.0.1:" + port, "--answer",
         "random", "--think-spread", "2", "--speed", "40", "--timeout", "45", "--seed", "3"},
        dir / "bots.out");
    EXPECT_EQ(bots.Wait(deadline), 0) << bots.Output();
    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();

    // The last two arguments make the parser return a discarded value instead of throwing. If the
    // host printed no table, the empty string ends up there too, and the next check fails with the
    // host's output in the message.
    auto table =
        nlohmann::json::parse(LastLineStarting(host.Lines(), "{\"results\":"), nullptr, false);
    ASSERT_FALSE(table.is_discarded()) << host.Output();
    // The teacher has a row as well: 1 + 5 = 6.
    ASSERT_EQ(table["results"].size(), 6u);
    std::vector<std::string> names;
    // With --count, each line of output must be one JSON object for one student, so a stray line
    // of plain text fails the test.
    for (const std::string& line : bots.Lines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        names.push_back(j["name"]);
        EXPECT_EQ(j["exit"], 0) << line;
        EXPECT_EQ(j["results"], table["results"]) << line;
        EXPECT_EQ(j["questions"].size(), 25u) << line;
        EXPECT_TRUE(j["answers"].is_array()) << line;
    }
    // Compared as a list, so this also requires one line for each student and in the order of
    // their numbers, whoever finished first.
    EXPECT_EQ(names, (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
    if (!HasFailure()) fs::remove_all(dir);
}

// A host that takes the connection but says nothing: the join window's wait ends, and the bot
// presses Join again, less and less often, until a host answers on that port.
TEST(LanEndToEnd, ABotWhoseJoinWindowGaveUpOnASilentHostJoinsAgainOnceOneAnswers) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-silent-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = QM_QUILLMARK;
    const auto deadline = Clock::now() + std::chrono::seconds(40);

    // Listening and never accepting: the connection is made, the hello is never answered.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // not the children's
    ASSERT_GE(silent, 0);
    // Zeroed, so the port is 0 and bind picks a free one. getsockname then writes the chosen port
    // back into the same struct, in network byte order, hence the ntohs.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes connections for a listening socket by itself and queues them until they
    // are accepted. The backlog of 8 leaves room for the bot's repeated tries.
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));

    Child bot({exe, "bot", "--name", "Late", "--join", "127.0.0.1:" + port, "--speed", "10",
               "--linger", "0.5", "--timeout", "30"},
              dir / "bot.out");
    // This line shows that the first try was given up. The socket is closed before the result is
    // asserted, since a failed ASSERT returns at once and would leave it open, and the host below
    // needs the same port.
    auto retrying = bot.WaitLine("retrying ", deadline);
    ::close(silent);
    ASSERT_TRUE(retrying) << bot.Output();

    // This host takes the fixed port instead of 0, because the bot goes on trying the address it
    // was started with. Two places, for the teacher and the late student, are enough to start the
    // game.
    Child host({exe,
                "host",
                "--headless",
                "--game",
                "Silent",
                "--player",
                "Teacher",
                "--max-players",
                "2",
                "--start-when",
                "2",
                "--start-delay",
                "0.5",
                "--port",
                port,
                "--bind",
                "127.0.0.1",
                "--players-per-address",  // the bots share one address
                "0",
                "--lobby-port",
                std::to_string(testing::LoopbackLobbyPort(9)),
                "--broadcast",
                "127.255.255.255",
                "--speed",
                "10",
                "--linger",
                "1",
                "--timeout",
                "30",
                "--data-dir",
                (dir / "host").string()},
               dir / "host.out");
    EXPECT_EQ(bot.Wait(deadline), 0) << bot.Output();
    EXPECT_EQ(LastLineStarting(bot.Lines(), "loaded"), "loaded scene=QuizScene") << bot.Output();
    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();
    // The host has already ended here, so the line is found among those it printed earlier.
    EXPECT_TRUE(host.WaitLine("joined id=2 name=Late", deadline)) << host.Output();
    if (!HasFailure()) fs::remove_all(dir);
}

// A teacher who starts a game on a port that another program holds is told why, and the command
// fails with the LAN error status rather than waiting for students.
TEST(LanEndToEnd, AHostOnATakenPortSaysWhyAndExitsWithStatusTwo) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-taken-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Longer than the host's --timeout of 15, so a host that wrongly went on waiting would end by
    // itself and show up as a wrong status.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // not the child's
    ASSERT_GE(holder, 0);
    // As in the test above, port 0 has the system pick a free port, which this test then holds for
    // as long as the host runs.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));

    Child host({QM_QUILLMARK, "host", "--headless", "--game", "Taken", "--player", "Teacher",
                "--port", port, "--bind", "127.0.0.1", "--lobby-port",
                std::to_string(testing::LoopbackLobbyPort(10)), "--broadcast", "127.255.255.255",
                "--timeout", "15", "--data-dir", (dir / "host").string()},
               dir / "host.out");
    // The holder is closed only after the host has ended. Closed sooner, it could free the port in
    // time for the host to start after all.
    EXPECT_EQ(host.Wait(deadline), 2) << host.Output();
    ::close(holder);
    // The end of the message is the system's own text for EADDRINUSE, so the test expects the
    // cause to be passed on along with the port.
    EXPECT_EQ(LastLineStarting(host.Lines(), "error: "),
              "error: the game server did not start: cannot listen on TCP port " + port +
                  ": Address already in use")
        << host.Output();
    // An empty result means that the host never announced a game.
    EXPECT_EQ(LastLineStarting(host.Lines(), "hosting "), "") << host.Output();
    if (!HasFailure()) fs::remove_all(dir);
}

// What a student cannot start with ends the run at once with status 2 and the reason, before
// any connection: with a device of its own as on a seat, and for a crowd of seats.
TEST(LanEndToEnd, ABotThatCannotStartSaysWhyAndExitsWithStatusTwo) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-badbot-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string notQuestions = (dir / "notes.txt").string();
    // Closed at the end of the statement, so the text is in the file before any bot opens it.
    std::ofstream(notQuestions) << "not a question file\n";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // In the first case the port is above 65535, so the target is no address at all. In the second
    // the target is well formed and only the question file is bad. Nothing has to listen on port
    // 1, since the run must end before it connects.
    const std::vector<Case> cases{
        {{"--join", "127.0.0.1:99999"},
         "error: not an address, ADDRESS:PORT or join code: 127.0.0.1:99999"},
        {{"--join", "127.0.0.1:1", "--questions", notQuestions},
         "error: byte 0: stream does not start with a header record"},
    };
    int run = 0;
    // Two cases in three ways make six runs. way is a std::string and not a bare literal, so the
    // comparisons below compare text and not pointers.
    for (const Case& c : cases)
        for (const std::string way : {"on a seat", "with a device of its own", "as a crowd"}) {
            std::vector<std::string> argv{QM_QUILLMARK, "bot", "--name", "Ann", "--timeout", "10"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            if (way == "with a device of its own")
                argv.insert(argv.end(), {"--data-dir", (dir / "bot").string()});
            if (way == "as a crowd") argv.insert(argv.end(), {"--count", "3"});
            // The counter gives bot1.out to bot6.out, so no run overwrites the output of another.
            Child bot(argv, dir / ("bot" + std::to_string(++run) + ".out"));
            // Each run gets a deadline of its own, beyond the bot's --timeout of 10, so a slow run
            // takes no time from the next.
            const auto deadline = Clock::now() + std::chrono::seconds(15);
            // Adds the bad argument and the way to each failure message in this pass, as the
            // checks are the same for all six runs.
            SCOPED_TRACE(c.args.back() + " " + way);
            EXPECT_EQ(bot.Wait(deadline), 2) << bot.Output();
            const std::string error = LastLineStarting(bot.Lines(), "error: ");
            EXPECT_EQ(error, c.error) << bot.Output();
            EXPECT_EQ(LastLineStarting(bot.Lines(), "joined "), "") << bot.Output();
        }
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
