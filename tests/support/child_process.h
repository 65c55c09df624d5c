// A program started in the background with its output in files, read as it grows: the
// end-to-end tests run a headless host and its bots side by side.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

// The value of `key=` in a line the programs print ("hosting port=5127 code=…"), up to the next
// blank; empty when the line has no such field.
inline std::string LineField(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 1;
    return line.substr(from, line.find(' ', from) - from);
}

class Child {
  public:
    using Clock = std::chrono::steady_clock;

    // ownSession: the child leads a session of its own, so that where the kernel shares the CPU
    // out per session (autogroup) it gets a share of its own, as a separate machine would.
    Child(std::vector<std::string> argv, std::filesystem::path out, bool ownSession = false)
        : out_(std::move(out)) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            int in = open("/dev/null", O_RDONLY);
            int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open((out_.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0) _exit(126);
            if (ownSession) setsid();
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
    // The first line starting with prefix, waiting for it until the deadline or the exit.
    std::optional<std::string> WaitLine(const std::string& prefix, Clock::time_point deadline) {
        for (;;) {
            bool exited = Exited();
            for (auto& l : Lines())
                if (l.rfind(prefix, 0) == 0) return l;
            if (exited || Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The exit status, or nullopt when it still runs at the deadline.
    std::optional<int> Wait(Clock::time_point deadline) {
        while (!Exited() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return status_;
    }
    pid_t pid() const { return pid_; }
    // Once it has exited: the CPU time it used (user and system) and its peak resident memory.
    double cpuMs() const {
        auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return ms(usage_.ru_utime) + ms(usage_.ru_stime);
    }
    long maxRssKib() const { return usage_.ru_maxrss; }
    std::string Output() const {
        std::ifstream o(out_), e(out_.string() + ".err");
        std::stringstream s;
        // An empty file's rdbuf() would set failbit and hide what follows.
        s << "stdout:\n";
        if (o.peek() != EOF) s << o.rdbuf();
        s << "stderr:\n";
        if (e.peek() != EOF) s << e.rdbuf();
        return s.str();
    }

  private:
    bool Exited() {
        if (status_) return true;
        int w = 0;
        if (pid_ <= 0 || wait4(pid_, &w, WNOHANG, &usage_) != pid_) return pid_ <= 0;
        status_ = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        return true;
    }
    std::filesystem::path out_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    rusage usage_{};
};

}  // namespace qm::testing
