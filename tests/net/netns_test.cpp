// Discovery between two machines, made of network namespaces: a host in one, the command-line
// listing in the other, joined by two bridges (two subnets), so the host is heard on both of its
// interfaces and must be listed once. Needs root; skipped with a message where namespaces cannot
// be made. Everything it makes lives in namespaces of its own and goes with them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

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

}  // namespace
