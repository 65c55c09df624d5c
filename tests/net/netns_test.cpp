// Discovery between two machines, made of network namespaces: a host in one, the command-line
// listing in the other, joined by two bridges (two subnets), so the host is heard on both of its
// interfaces and must be listed once. Needs root; skipped with a message where namespaces cannot
// be made. Everything it makes lives in namespaces of its own and goes with them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Two "machines" (A and B) and a switch namespace holding the two bridges.
class Namespaces {
  public:
    Namespaces() {
        std::string id = std::to_string(::getpid());
        a_ = "qmA" + id;
        b_ = "qmB" + id;
        sw_ = "qmS" + id;
    }
    ~Namespaces() {
        for (const std::string& ns : made_) Shell("ip netns del " + ns);
    }

    // The empty string when all was made, else what went wrong.
    std::string Make() {
        if (::geteuid() != 0) return "needs root";
        for (const std::string& ns : {a_, b_, sw_}) {
            int rc = 0;
            std::string out = Shell("ip netns add " + ns, &rc);
            if (rc != 0) return "ip netns add: " + out;
            made_.push_back(ns);
        }
        std::vector<std::string> steps;
        for (const std::string& ns : {a_, b_, sw_})
            steps.push_back("ip -n " + ns + " link set lo up");
        for (int net = 1; net <= 2; ++net) {
            std::string br = "br" + std::to_string(net);
            steps.push_back("ip -n " + sw_ + " link add " + br + " type bridge");
            steps.push_back("ip -n " + sw_ + " link set " + br + " up");
            for (auto [ns, host] : {std::pair{a_, 1}, std::pair{b_, 2}}) {
                std::string dev = std::string(ns == a_ ? "a" : "b") + std::to_string(net);
                std::string port = "p" + dev;
                steps.push_back("ip -n " + sw_ + " link add " + port + " type veth peer name " +
                                dev + " netns " + ns);
                steps.push_back("ip -n " + sw_ + " link set " + port + " master " + br + " up");
                steps.push_back("ip -n " + ns + " addr add 10.77." + std::to_string(net) + "." +
                                std::to_string(host) + "/24 dev " + dev);
                steps.push_back("ip -n " + ns + " link set " + dev + " up");
            }
        }
        for (const std::string& s : steps) {
            int rc = 0;
            std::string out = Shell(s, &rc);
            if (rc != 0) return s + ": " + out;
        }
        return "";
    }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

  private:
    std::string a_, b_, sw_;
    std::vector<std::string> made_;
};

// A process started inside a namespace, stopped when the test ends.
class Spawned {
  public:
    Spawned(const std::string& ns, std::vector<std::string> args) {
        args.insert(args.begin(), {"ip", "netns", "exec", ns});
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("ip", argv.data());
            ::_exit(127);
        }
    }
    ~Spawned() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

TEST(Netns, AHostInOneNamespaceIsListedOnceInAnother) {
    Namespaces ns;
    if (std::string why = ns.Make(); !why.empty())
        GTEST_SKIP() << "network namespaces cannot be made here (" << why << ")";

    Spawned host(ns.a(), {QM_LAN_HOST_EXE, "Class 7B", "5128", "10"});
    int rc = 0;
    std::string out = Shell(
        "ip netns exec " + ns.b() + " " + QM_CLI_EXE + " lan list --seconds 1.5 --lobby-port 5128",
        &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        if (out.compare(at, 9, "Class 7B\t") == 0) lines.push_back(out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 1u) << out;
    // Heard on both subnets, listed with one of the host's two addresses.
    EXPECT_TRUE(lines[0].find("\t10.77.1.1:") != std::string::npos ||
                lines[0].find("\t10.77.2.1:") != std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("\t1/30 players"), std::string::npos) << lines[0];

    // The address a host shows for typing is one of its own.
    std::string address = Shell("ip netns exec " + ns.a() + " " + QM_LAN_HOST_EXE + " --address");
    EXPECT_TRUE(address == "10.77.1.1\n" || address == "10.77.2.1\n") << address;

    // The listing came from the lobby port: a listener on another port hears nothing.
    std::string quiet = Shell("ip netns exec " + ns.b() + " " + QM_CLI_EXE +
                              " lan list --seconds 0.3 --lobby-port 5129");
    EXPECT_EQ(quiet.find("Class 7B"), std::string::npos) << quiet;
}

TEST(Netns, AStudentInAnotherNamespaceFindsTheGameByNameAndJoins) {
    Namespaces ns;
    if (std::string why = ns.Make(); !why.empty())
        GTEST_SKIP() << "network namespaces cannot be made here (" << why << ")";

    Spawned host(ns.a(), {QM_QUILLMARK_EXE, "host", "--headless", "--game", "Class 7C", "--player",
                          "Teacher", "--start-when", "2", "--timeout", "30"});
    int rc = 0;
    std::string out = Shell("ip netns exec " + ns.b() + " " + QM_QUILLMARK_EXE +
                                " bot --name Ana --find 'Class 7C' --timeout 20",
                            &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("joined"), std::string::npos) << out;
    EXPECT_NE(out.find("1:Teacher,2:Ana"), std::string::npos) << out;
    EXPECT_NE(out.find("loaded"), std::string::npos) << out;
}

// A classroom on bad links: a host and students, each in a namespace of its own, on one bridge
// of a switch namespace. Each student's link runs through a hub and a wire filter that delay and
// lose its packets both ways (this kernel has no netem); the daemons live in the switch
// namespace and are stopped with it.
class Classroom {
  public:
    explicit Classroom(int students) {
        const std::string id = std::to_string(::getpid());
        sw_ = "qmW" + id;
        host_ = "qmH" + id;
        for (int i = 1; i <= students; ++i)
            students_.push_back("qm" + std::to_string(i) + "s" + id);
    }
    ~Classroom() {
        for (const std::string& ns : made_) {
            std::string pids = Shell("ip netns pids " + ns);
            for (size_t at = 0, nl; (nl = pids.find('\n', at)) != std::string::npos; at = nl + 1)
                if (pid_t pid = std::atoi(pids.c_str() + at); pid > 0) ::kill(pid, SIGKILL);
        }
        for (const std::string& ns : made_) Shell("ip netns del " + ns);
        if (!dir_.empty() && !::testing::Test::HasFailure())
            fs::remove_all(dir_);  // kept for a look otherwise
    }
    Classroom(const Classroom&) = delete;
    Classroom& operator=(const Classroom&) = delete;

    // The empty string when all was made, else what went wrong.
    std::string Make(int delayMs, int lossPercent) {
        if (::geteuid() != 0) return "needs root";
        for (const char* tool : {"nft", "vde_switch", "wirefilter"})
            if (Shell(std::string("command -v ") + tool).empty())
                return std::string(tool) + " is not installed";
        char dir[] = "/tmp/qm-badlinks-XXXXXX";
        if (!::mkdtemp(dir)) return "mkdtemp failed";
        dir_ = dir;
        std::vector<std::string> all{sw_, host_};
        all.insert(all.end(), students_.begin(), students_.end());
        for (const std::string& ns : all) {
            int rc = 0;
            std::string out = Shell("ip netns add " + ns, &rc);
            if (rc != 0) return "ip netns add: " + out;
            made_.push_back(ns);
        }
        const std::string w = "ip -n " + sw_ + " ";
        std::vector<std::string> steps;
        for (const std::string& ns : all) steps.push_back("ip -n " + ns + " link set lo up");
        steps.push_back(w + "link add br0 type bridge");
        steps.push_back(w + "link set br0 up");
        steps.push_back(w + "link add ph type veth peer name eth0 netns " + host_);
        steps.push_back(w + "link set ph master br0 up");
        steps.push_back("ip -n " + host_ + " addr add " + HostAddress() + "/24 dev eth0");
        steps.push_back("ip -n " + host_ + " link set eth0 up");
        for (size_t i = 0; i < students_.size(); ++i) {
            // student eth0 = pN, on bridge bN with tap aN; the hub joins aN to the wire filter,
            // which joins the tap tN on br0.
            const std::string n = std::to_string(i + 1), ns = students_[i];
            steps.push_back(w + "link add p" + n + " type veth peer name eth0 netns " + ns);
            steps.push_back(w + "link add b" + n + " type bridge");
            steps.push_back(w + "link set b" + n + " up");
            steps.push_back(w + "link set p" + n + " master b" + n + " up");
            steps.push_back("ip -n " + ns + " addr add " + StudentAddress(i) + "/24 dev eth0");
            steps.push_back("ip -n " + ns + " link set eth0 up");
            steps.push_back(w + "tuntap add a" + n + " mode tap");
            steps.push_back(w + "tuntap add t" + n + " mode tap");
            steps.push_back(w + "link set a" + n + " master b" + n + " up");
            steps.push_back(w + "link set t" + n + " master br0 up");
            const std::string sock = dir_.string() + "/hub" + n, log = sock + ".log";
            steps.push_back("ip netns exec " + sw_ + " vde_switch --daemon --hub --tap a" + n +
                            " --sock " + sock + " </dev/null >" + log + " 2>&1");
            // wirefilter reads commands on its standard input and ends at its end.
            steps.push_back("ip netns exec " + sw_ +
                            " setsid -f sh -c 'sleep infinity | wirefilter -v " + sock +
                            ":tap://t" + n + " -d " + std::to_string(delayMs) + " -l " +
                            std::to_string(lossPercent) + "' </dev/null >" + dir_.string() +
                            "/filter" + n + ".log 2>&1");
        }
        // A table for the silent cuts, empty until a cut.
        steps.push_back("ip netns exec " + sw_ + " nft add table bridge cut");
        steps.push_back(
            "ip netns exec " + sw_ +
            " nft add chain bridge cut links '{ type filter hook forward priority 0; }'");
        for (const std::string& s : steps) {
            int rc = 0;
            std::string out = Shell(s, &rc);
            if (rc != 0) return s + ": " + out;
        }
        return "";
    }

    static std::string HostAddress() { return "10.79.0.1"; }
    static std::string StudentAddress(size_t i) { return "10.79.0." + std::to_string(i + 11); }
    const std::string& sw() const { return sw_; }
    const std::string& host() const { return host_; }
    const std::string& student(size_t i) const { return students_[i]; }
    const fs::path& dir() const { return dir_; }

    // Silent: every frame on the student's port is dropped, as when its Wi-Fi goes.
    std::string Drop(size_t i, bool on) {
        const std::string nft = "ip netns exec " + sw_ + " nft ";
        const std::string port = "p" + std::to_string(i + 1);
        if (on)
            return Run(nft + "add rule bridge cut links iifname " + port + " drop") +
                   Run(nft + "add rule bridge cut links oifname " + port + " drop");
        return Run(nft + "flush chain bridge cut links");
    }
    // Loud: the student's own stack resets every connection either way, as a laptop that comes
    // back on another network does.
    std::string Reset(size_t i, bool on) {
        const std::string nft = "ip netns exec " + students_[i] + " nft ";
        if (!on) return Run(nft + "delete table inet cut");
        std::string why;
        for (const char* rule :
             {"add table inet cut",
              "add chain inet cut in '{ type filter hook input priority 0; }'",
              "add chain inet cut out '{ type filter hook output priority 0; }'",
              // the resets themselves come back over loopback
              "add rule inet cut in iifname lo accept", "add rule inet cut out oifname lo accept",
              "add rule inet cut in meta l4proto tcp reject with tcp reset",
              "add rule inet cut out meta l4proto tcp reject with tcp reset",
              "add rule inet cut in drop", "add rule inet cut out drop"})
            why += Run(nft + rule);
        return why;
    }

  private:
    static std::string Run(const std::string& cmd) {
        int rc = 0;
        std::string out = Shell(cmd, &rc);
        return rc == 0 ? "" : cmd + ": " + out;
    }
    std::string sw_, host_;
    std::vector<std::string> students_;
    std::vector<std::string> made_;
    fs::path dir_;
};

// This thread's network namespace becomes the named one.
bool EnterNamespace(const std::string& ns) {
    int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// Round trips of one byte over TCP from one namespace to a listener in another, in
// milliseconds, sorted; fewer than asked when the link fails within 10 s.
std::vector<double> RoundTrips(const std::string& from, const std::string& to,
                               const std::string& toAddress, int count) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(7391);
    ::inet_pton(AF_INET, toAddress.c_str(), &a.sin_addr);
    std::promise<bool> listening;
    std::thread echo([&] {
        int l = -1;
        if (EnterNamespace(to) && (l = ::socket(AF_INET, SOCK_STREAM, 0)) >= 0) {
            int one = 1;
            ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 1) != 0) {
                ::close(l);
                l = -1;
            }
        }
        listening.set_value(l >= 0);
        if (l < 0) return;
        pollfd p{l, POLLIN, 0};
        if (::poll(&p, 1, 10000) == 1)
            if (int c = ::accept(l, nullptr, nullptr); c >= 0) {
                int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                char b;
                while (::recv(c, &b, 1, 0) == 1 && ::send(c, &b, 1, MSG_NOSIGNAL) == 1) {
                }
                ::close(c);
            }
        ::close(l);
    });
    std::vector<double> ms;
    std::thread client([&] {
        if (!listening.get_future().get() || !EnterNamespace(from)) return;
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit{10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            for (int i = 0; i < count; ++i) {
                const auto start = Clock::now();
                char b = 'x';
                if (::send(c, &b, 1, MSG_NOSIGNAL) != 1 || ::recv(c, &b, 1, 0) != 1) break;
                ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        }
        ::close(c);
    });
    client.join();
    echo.join();
    std::sort(ms.begin(), ms.end());
    return ms;
}

std::string LastLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) found = l;
    return found;
}

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Three students on links with 100 ms each way and 5% loss: one has its link silently cut for
// 3 s mid-game, one has its connections reset for 3 s; both come back by themselves, and every
// student ends with the host's table.
TEST(Netns, AClassGameOverBadLinksEndsWithTheHostsTableAfterCuts) {
    Classroom room(3);
    if (std::string why = room.Make(100, 5); !why.empty())
        GTEST_SKIP() << "a classroom of namespaces cannot be made here (" << why << ")";
    const std::string ip = Shell("command -v ip").substr(0, Shell("command -v ip").find('\n'));
    auto InNamespace = [&](const std::string& ns, std::vector<std::string> args) {
        args.insert(args.begin(), {ip, "netns", "exec", ns});
        return args;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(75);
    // Quick enough for a bounded suite, slow enough that the students' tries to come back (2 s
    // of the game's clock apart, 30 of them) outlast the cut.
    const std::string speed = "10";
    const auto started = Clock::now();
    qm::testing::Child host(InNamespace(room.host(), {QM_QUILLMARK_EXE,
                                                      "host",
                                                      "--headless",
                                                      "--game",
                                                      "Bad links",
                                                      "--player",
                                                      "Teacher",
                                                      "--max-players",
                                                      "4",
                                                      "--start-when",
                                                      "4",
                                                      "--start-delay",
                                                      "0.5",
                                                      "--port",
                                                      "0",
                                                      "--broadcast",
                                                      "10.79.0.255",
                                                      "--play",
                                                      "--speed",
                                                      speed,
                                                      "--linger",
                                                      "10",
                                                      "--timeout",
                                                      "70",
                                                      "--data-dir",
                                                      (room.dir() / "host").string(),
                                                      "--seed",
                                                      "1"}),
                            room.dir() / "host.out");
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const std::string port = qm::testing::LineField(*hosting, "port");
    std::vector<std::unique_ptr<qm::testing::Child>> students;
    for (size_t i = 0; i < 3; ++i)
        students.push_back(std::make_unique<qm::testing::Child>(
            InNamespace(room.student(i),
                        {QM_QUILLMARK_EXE, "bot", "--name", "S" + std::to_string(i + 1), "--join",
                         Classroom::HostAddress() + ":" + port, "--answer", "random", "--speed",
                         speed, "--timeout", "70", "--seed", std::to_string(i + 2)}),
            room.dir() / ("s" + std::to_string(i + 1) + ".out")));
    auto everyone = [&] {
        std::string all = "host " + host.Output();
        for (auto& s : students) all += "student " + s->Output();
        return all;
    };
    ASSERT_TRUE(host.WaitLine("question n=2 ", deadline)) << everyone();
    const double loadedAfter = Since(started);

    // The round trip under the game's load, before any timing is judged.
    std::vector<double> rtt =
        RoundTrips(room.student(2), room.host(), Classroom::HostAddress(), 20);
    ASSERT_FALSE(rtt.empty()) << "no round trip between the namespaces";
    std::printf("round trip S3-host under load: min %.1f ms, median %.1f ms, max %.1f ms (%zu)\n",
                rtt.front(), rtt[rtt.size() / 2], rtt.back(), rtt.size());
    EXPECT_GE(rtt.front(), 190.0) << "the links are not delayed";

    ASSERT_TRUE(host.WaitLine("question n=6 ", deadline)) << everyone();
    auto joinedS2 = students[1]->WaitLine("joined id=", deadline);
    ASSERT_TRUE(joinedS2) << everyone();
    const std::string s2 = "id=" + qm::testing::LineField(*joinedS2, "id");
    ASSERT_EQ(room.Drop(0, true), "");
    ASSERT_EQ(room.Reset(1, true), "");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(room.Drop(0, false), "");
    ASSERT_EQ(room.Reset(1, false), "");
    const auto mended = Clock::now();
    // S2's connection broke: the host saw it leave, and it comes back with its token.
    auto rejoined = host.WaitLine("rejoined " + s2 + " ", deadline);
    ASSERT_TRUE(rejoined) << everyone();
    const double rejoinSeconds = Since(mended);
    std::printf("S2 back %.2f s after its link returned\n", rejoinSeconds);
    EXPECT_FALSE(LastLineStarting(host.Lines(), "left " + s2 + " ").empty()) << host.Output();
    // The next try comes within 2 s of the game's clock, and it takes a few round trips.
    EXPECT_LT(rejoinSeconds, 2.0 / std::stod(speed) + 5 + 10 * rtt.back() / 1000) << host.Output();

    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();
    const double gameSeconds = Since(started);
    std::printf("game: first question %.1f s after the host started, over %.1f s after\n",
                loadedAfter, gameSeconds);
    auto table =
        nlohmann::json::parse(LastLineStarting(host.Lines(), "{\"results\":"), nullptr, false);
    ASSERT_FALSE(table.is_discarded()) << host.Output();
    ASSERT_EQ(table["results"].size(), 4u) << host.Output();
    for (size_t i = 0; i < students.size(); ++i) {
        qm::testing::Child& s = *students[i];
        EXPECT_EQ(s.Wait(deadline), 0) << s.Output();
        auto own =
            nlohmann::json::parse(LastLineStarting(s.Lines(), "{\"results\":"), nullptr, false);
        ASSERT_FALSE(own.is_discarded()) << s.Output();
        EXPECT_EQ(own["results"], table["results"]) << s.Output();
        EXPECT_FALSE(LastLineStarting(s.Lines(), "question n=25 ").empty()) << s.Output();
    }
    EXPECT_FALSE(LastLineStarting(students[1]->Lines(), "rejoined " + s2).empty())
        << students[1]->Output();
    std::printf("S1 (silent cut): %s\n",
                LastLineStarting(students[0]->Lines(), "connection lost").empty()
                    ? "kept its connection"
                    : "lost its connection and came back");
}

}  // namespace
