// A whole class game from the command line: `quillmark host` and several `quillmark bot`
// processes on 127.0.0.1, one of them finding the game by its announcement on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/lan_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One child process with its output in a file, read as it grows.
class Child {
  public:
    Child(std::vector<std::string> argv, const fs::path& out) : out_(out) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            int in = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open((out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0) _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::vector<std::string> Lines() const {
        std::ifstream in(out_);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The first line starting with prefix, waiting for it until the deadline.
    std::optional<std::string> WaitLine(const std::string& prefix, Clock::time_point deadline) {
        for (;;) {
            for (auto& l : Lines())
                if (l.rfind(prefix, 0) == 0) return l;
            if (Clock::now() >= deadline || Exited()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (auto& l : Lines())  // it may have written the line as it exited
            if (l.rfind(prefix, 0) == 0) return l;
        return std::nullopt;
    }
    // The exit status, or nullopt when it is still running at the deadline.
    std::optional<int> Wait(Clock::time_point deadline) {
        while (!Exited() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return status_;
    }
    std::string Output() const {
        std::ifstream o(out_), e(out_.string() + ".err");
        std::stringstream s;
        s << "stdout:\n" << o.rdbuf() << "stderr:\n" << e.rdbuf();
        return s.str();
    }

  private:
    bool Exited() {
        if (status_) return true;
        int w = 0;
        if (pid_ <= 0 || waitpid(pid_, &w, WNOHANG) != pid_) return pid_ <= 0;
        status_ = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        return true;
    }
    fs::path out_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string LastLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) found = l;
    return found;
}

TEST(LanEndToEnd, AHostAndThreeBotsPlayAFourthIsTurnedAwayAndALateOneToo) {
    const fs::path dir = fs::temp_directory_path() / ("qm-lan-e2e-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = QM_QUILLMARK;
    const std::string lobbyPort = std::to_string(testing::LoopbackLobbyPort(7));
    const auto deadline = Clock::now() + std::chrono::seconds(60);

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
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const std::string port =
        hosting->substr(hosting->find("port=") + 5,
                        hosting->find(' ', hosting->find("port=")) - hosting->find("port=") - 5);
    const std::string address = "127.0.0.1:" + port;

    auto bot = [&](const std::string& name, std::vector<std::string> how) {
        // Each stays a moment in the game, so that nobody's leaving reaches the others while
        // they are still on their way from the menu.
        std::vector<std::string> argv{exe,       "bot",      "--name", name,        "--lobby-port",
                                      lobbyPort, "--linger", "1.5",    "--timeout", "40"};
        argv.insert(argv.end(), how.begin(), how.end());
        return std::make_unique<Child>(argv, dir / (name + ".out"));
    };
    std::vector<std::unique_ptr<Child>> players;
    players.push_back(bot("Ann", {"--find", "Class E2E", "--broadcast", "127.255.255.255"}));
    players.push_back(bot("Ben", {"--join", address}));
    players.push_back(bot("Cid", {"--join", address}));

    ASSERT_TRUE(host.WaitLine("starting players=4", deadline)) << host.Output();
    auto fourth = bot("Dan", {"--join", address});
    EXPECT_EQ(fourth->Wait(deadline), 3) << fourth->Output();
    EXPECT_EQ(LastLineStarting(fourth->Lines(), "rejected"),
              "rejected reason=Players reached to the max count");
    EXPECT_TRUE(
        host.WaitLine("rejected id=5 name=Dan reason=Players reached to the max count", deadline))
        << host.Output();

    ASSERT_TRUE(host.WaitLine("loaded scene=QuizScene", deadline)) << host.Output();
    std::string shared;
    for (auto& p : players) {
        EXPECT_EQ(p->Wait(deadline), 0) << p->Output();
        auto lines = p->Lines();
        EXPECT_EQ(LastLineStarting(lines, "loaded"), "loaded scene=QuizScene") << p->Output();
        // The players list every student saw last, the same on all of them.
        std::string list = LastLineStarting(lines, "players ");
        if (shared.empty()) shared = list;
        EXPECT_EQ(list, shared);
    }
    EXPECT_EQ(shared.rfind("players 1:Teacher,", 0), 0u) << shared;
    for (const char* name : {":Ann", ":Ben", ":Cid"})
        EXPECT_NE(shared.find(name), std::string::npos) << shared;
    EXPECT_EQ(shared.find(":Dan"), std::string::npos) << shared;

    // With the others gone there is room, but the game has left the menu.
    auto late = bot("Eve", {"--join", address});
    EXPECT_EQ(late->Wait(deadline), 3) << late->Output();
    EXPECT_EQ(LastLineStarting(late->Lines(), "rejected"),
              "rejected reason=Sorry, The game has been started");
    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();
    int joined = 0;
    for (auto& l : host.Lines()) joined += l.rfind("joined ", 0) == 0;
    EXPECT_EQ(joined, 3) << host.Output();

    if (!HasFailure()) fs::remove_all(dir);  // kept for a look otherwise
}

}  // namespace
}  // namespace qm
