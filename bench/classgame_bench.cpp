// quillmark-bench classgame: a whole class game on loopback, as a teacher would run it with a
// class of N: a `quillmark host --play` process and the students, 25 questions at a high
// --speed. The students are one `quillmark bot --count N` process (--rig one), or one bot process
// each (--rig processes, for a quillmark that has no --count). Prints, per N:
//   classgame students=N admitted_ms= host_cpu_ms_per_question= p50_us= p99_us=
//     tables_equal=K/N host_rss_kib= bots_rss_kib= [turn_end_ms=] [failed=WHAT]
// admitted_ms: from starting the students to the host's "starting" line (every one admitted),
// read by polling every 20 ms; host_cpu_ms_per_question: the host process's CPU time from its
// first question to its results, over the 25 questions; p50/p99: from the host showing a question
// to each student showing it (both on the steady clock); tables_equal: students whose results
// table is the host's; host_rss_kib: the host's peak resident memory; bots_rss_kib: the students'
// processes' peak resident memory (the largest one's with --rig processes). With --answers
// everyone (the teacher not playing), turn_end_ms: from the host's reveal, which follows the
// last answer's arrival at once, to each student showing the reveal, p99 (--rig one only).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/modes.h"
#include "bench/proc_stats.h"
#include "tests/support/child_process.h"

namespace qm::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::Child;
using Json = nlohmann::ordered_json;

constexpr int kQuestions = 25;
// The host and the students each in a session of their own: on a machine shared with other
// work the kernel gives each session its share (autogroup), and a whole class squeezed into the
// bench's one share would measure the other work rather than the game.
constexpr bool kOwnSession = true;

struct Options {
    std::vector<int> students{30, 100, 300, 500};
    double speed = 10;
    double timeout = 180;  // seconds for one class, wall clock
    std::string exe = QM_QUILLMARK_EXE;
    bool oneProcess = true;
    std::string answers = "first";
};

// "question n=N at_us=T" lines, by question number (the first sighting).
void NoteQuestions(const std::vector<std::string>& lines, std::map<long long, long long>& at,
                   const char* format = "question n=%lld at_us=%lld") {
    for (const std::string& l : lines) {
        long long n = 0, t = 0;
        if (std::sscanf(l.c_str(), format, &n, &t) == 2) at.emplace(n, t);
    }
}

std::string ResultsOf(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.rfind("{\"results\":", 0) == 0)
            return Json::parse(l, nullptr, false)["results"].dump();
    return "";
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(k, v.size() - 1)];
}

std::string Figure(double v, const char* format = "%.0f") {
    if (v < 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

void RunClass(const Options& o, int n) {
    const fs::path dir = fs::temp_directory_path() /
                         ("qm-classgame-" + std::to_string(getpid()) + "-" + std::to_string(n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Every bot shares 127.0.0.1: no bound per address (as a setting, which any build reads).
    fs::create_directories(dir / "host");
    std::ofstream(dir / "host" / "settings.json") << R"({"lan_players_per_address": 0})";
    const std::string speed = std::to_string(o.speed), timeout = std::to_string(o.timeout);
    const std::string lobbyPort = std::to_string(20000 + (getpid() * 7 + n) % 20000);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(o.timeout + 30));
    std::string failed;

    std::vector<std::string> hostArgs{o.exe,
                                      "host",
                                      "--headless",
                                      "--game",
                                      "Bench class",
                                      "--player",
                                      "Teacher",
                                      "--max-players",
                                      std::to_string(n + 1),
                                      "--start-when",
                                      std::to_string(n + 1),
                                      "--start-delay",
                                      "1",
                                      "--port",
                                      "0",
                                      "--bind",
                                      "127.0.0.1",
                                      "--lobby-port",
                                      lobbyPort,
                                      "--broadcast",
                                      "127.255.255.255",
                                      "--play",
                                      "--answer",
                                      "none",
                                      "--speed",
                                      speed,
                                      "--linger",
                                      "10",
                                      "--timeout",
                                      timeout,
                                      "--data-dir",
                                      (dir / "host").string(),
                                      "--seed",
                                      "1"};
    // Everyone answers without the teacher: the host's row would wait for every countdown.
    if (o.answers == "everyone")
        hostArgs.insert(hostArgs.end(), {"--answers", "everyone", "--teacher-plays", "no"});
    Child host(hostArgs, dir / "host.out", kOwnSession);
    auto hosting = host.WaitLine("hosting ", Clock::now() + std::chrono::seconds(20));
    if (!hosting) {
        std::printf("classgame students=%d failed=the host did not start\n", n);
        return;
    }
    const std::string join = "127.0.0.1:" + qm::testing::LineField(*hosting, "port");

    const auto launched = Clock::now();
    std::vector<std::unique_ptr<Child>> bots;
    std::vector<std::string> common{"--join",  join,  "--answer",       "random",
                                    "--think", "0.5", "--think-spread", "3",
                                    "--speed", speed, "--timeout",      timeout};
    if (o.oneProcess) {
        std::vector<std::string> argv{o.exe,    "bot", "--count", std::to_string(n),
                                      "--name", "S",   "--seed",  "1"};
        argv.insert(argv.end(), common.begin(), common.end());
        bots.push_back(std::make_unique<Child>(argv, dir / "bots.out", kOwnSession));
    } else {
        for (int i = 1; i <= n; ++i) {
            std::vector<std::string> argv{
                o.exe, "bot", "--name", "S" + std::to_string(i), "--seed", std::to_string(i)};
            argv.insert(argv.end(), common.begin(), common.end());
            bots.push_back(std::make_unique<Child>(argv, dir / ("bot" + std::to_string(i) + ".out"),
                                                   kOwnSession));
        }
    }

    double admittedMs = -1, cpuFirst = -1, cpuLast = -1;
    long rss = -1;
    if (host.WaitLine("joined id=2 ", deadline))
        std::fprintf(stderr, "classgame students=%d: the first student in after %.0f ms\n", n,
                     std::chrono::duration<double, std::milli>(Clock::now() - launched).count());
    if (host.WaitLine("starting players=", deadline))
        admittedMs = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
    else
        failed = "not every student was admitted";
    if (failed.empty()) {
        if (host.WaitLine("question n=1 ", deadline))
            cpuFirst = CpuMs(host.pid());
        else
            failed = "no first question";
    }
    if (failed.empty()) {
        if (host.WaitLine("{\"results\":", deadline)) {
            cpuLast = CpuMs(host.pid());
            rss = PeakRssKib(host.pid());
        } else {
            failed = "no results";
        }
    }
    // A host that left before it was looked at is measured at its exit.
    if (host.Wait(deadline) && failed.empty()) {
        if (cpuLast < 0) cpuLast = host.cpuMs();
        if (rss < 0) rss = host.maxRssKib();
    }
    long botsRss = -1;
    for (auto& b : bots)
        if (b->Wait(deadline)) botsRss = std::max(botsRss, b->maxRssKib());

    const std::vector<std::string> hostLines = host.Lines();
    const std::string table = ResultsOf(hostLines);
    std::map<long long, long long> shown, revealed;
    NoteQuestions(hostLines, shown);
    NoteQuestions(hostLines, revealed, "reveal n=%lld at_us=%lld");
    std::vector<double> delays, turnEnds;
    int equal = 0;
    auto student = [&](const std::string& results, const std::map<long long, long long>& seen) {
        if (!table.empty() && results == table) ++equal;
        for (auto [q, t] : seen)
            if (auto it = shown.find(q); it != shown.end())
                delays.push_back(static_cast<double>(t - it->second));
    };
    if (o.oneProcess) {
        for (const std::string& l : bots.front()->Lines()) {
            Json j = Json::parse(l, nullptr, false);
            if (j.is_discarded() || !j.contains("name")) continue;
            std::map<long long, long long> seen;
            for (auto& q : j["questions"])
                seen.emplace(q[0].get<long long>(), q[1].get<long long>());
            if (j.contains("reveals"))
                for (auto& r : j["reveals"])
                    if (auto it = revealed.find(r[0].get<long long>()); it != revealed.end())
                        turnEnds.push_back(static_cast<double>(r[1].get<long long>() - it->second) /
                                           1000.0);
            student(j.contains("results") ? j["results"].dump() : "", seen);
        }
    } else {
        for (auto& b : bots) {
            auto lines = b->Lines();
            std::map<long long, long long> seen;
            NoteQuestions(lines, seen);
            student(ResultsOf(lines), seen);
        }
    }

    std::string line = "classgame students=" + std::to_string(n) +
                       " admitted_ms=" + Figure(admittedMs) + " host_cpu_ms_per_question=" +
                       Figure(cpuLast >= 0 ? (cpuLast - cpuFirst) / kQuestions : -1, "%.1f") +
                       " p50_us=" + Figure(Percentile(delays, 0.5)) +
                       " p99_us=" + Figure(Percentile(delays, 0.99)) +
                       " tables_equal=" + std::to_string(equal) + "/" + std::to_string(n) +
                       " host_rss_kib=" + Figure(static_cast<double>(rss)) +
                       " bots_rss_kib=" + Figure(static_cast<double>(botsRss));
    if (o.answers == "everyone")
        line += " turn_end_ms=" + Figure(Percentile(turnEnds, 0.99), "%.1f");
    if (!failed.empty()) line += " failed=" + failed;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (failed.empty() && equal == n)
        fs::remove_all(dir);
    else
        std::fprintf(stderr, "classgame: the outputs are kept in %s\n", dir.c_str());
}

}  // namespace

int RunClassGame(int argc, char** argv) {
    Options o;
    for (int i = 0; i < argc; ++i) {
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (std::strcmp(argv[i], "--students") == 0) {
            o.students.clear();
            std::string list = value();
            for (size_t p = 0; p < list.size();) {
                size_t comma = list.find(',', p);
                if (comma == std::string::npos) comma = list.size();
                if (int v = std::atoi(list.substr(p, comma - p).c_str()); v > 0)
                    o.students.push_back(v);
                p = comma + 1;
            }
        } else if (std::strcmp(argv[i], "--speed") == 0) {
            o.speed = std::max(0.1, std::atof(value()));
        } else if (std::strcmp(argv[i], "--timeout") == 0) {
            o.timeout = std::max(10.0, std::atof(value()));
        } else if (std::strcmp(argv[i], "--answers") == 0) {
            o.answers = value();
            if (o.answers != "first" && o.answers != "everyone") {
                std::fprintf(stderr, "classgame: --answers is first or everyone\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--exe") == 0) {
            o.exe = value();
        } else if (std::strcmp(argv[i], "--rig") == 0) {
            std::string rig = value();
            if (rig != "one" && rig != "processes") {
                std::fprintf(stderr, "classgame: --rig is one or processes\n");
                return 2;
            }
            o.oneProcess = rig == "one";
        } else {
            std::fprintf(stderr, "classgame: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    for (int n : o.students) RunClass(o, n);
    return 0;
}

}  // namespace qm::bench
