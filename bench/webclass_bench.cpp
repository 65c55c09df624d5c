// quillmark-bench webclass: a class of browser students on loopback, without browsers: a
// `quillmark host --headless --play` process and N WebSocket clients speaking the page's
// messages (each joins, and taps an answer of every question it sees after a think time).
// Prints, per N:
//   webclass students=N admitted_ms= tap_to_lock_p99_ms= tables_equal=K/N host_rss_kib=
//     host_cpu_ms_per_question= [failed=WHAT]
// admitted_ms: from starting the students to the last one's lobby state; tap_to_lock: from the
// tap that took a question to each student's first state showing who took it (all on the
// steady clock, one process); tables_equal: students whose results are the host's table;
// host_rss_kib: the host's peak resident memory; host_cpu_ms_per_question: the host process's
// CPU time from its first question to its results, over the questions.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/modes.h"
#include "bench/proc_stats.h"
#include "tests/support/child_process.h"
#include "tests/web/web_client.h"

namespace qm::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::BrowserPlay;
using testing::Child;

struct Options {
    std::vector<int> students{60, 300};
    double speed = 10;
    double timeout = 240;  // seconds for one class, wall clock
    int thinkMs = 300;     // before a tap, and up to as much again
    std::string exe = QM_QUILLMARK_EXE;
};

std::string Figure(double v, const char* format = "%.0f") {
    if (v < 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(k, v.size() - 1)];
}

void RunClass(const Options& o, int n) {
    const fs::path dir = fs::temp_directory_path() /
                         ("qm-webclass-" + std::to_string(getpid()) + "-" + std::to_string(n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(o.timeout + 30));
    std::string failed;
    // In a session of its own, as the class-game bench runs its host.
    Child host({o.exe,
                "host",
                "--headless",
                "--game",
                "Web class",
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
                "--web-port",
                "0",
                "--web-per-address",
                std::to_string(n + 32),  // every student comes from 127.0.0.1
                "--bind",
                "127.0.0.1",
                "--lobby-port",
                std::to_string(20000 + (getpid() * 7 + n) % 20000),
                "--broadcast",
                "127.255.255.255",
                "--play",
                "--answer",
                "none",
                "--speed",
                std::to_string(o.speed),
                "--linger",
                "10",
                "--timeout",
                std::to_string(o.timeout),
                "--data-dir",
                (dir / "host").string(),
                "--seed",
                "1"},
               dir / "host.out", true);
    auto web = host.WaitLine("web address=", Clock::now() + std::chrono::seconds(20));
    if (!web) {
        std::printf("webclass students=%d failed=the host's web port did not open\n", n);
        return;
    }
    const auto port = static_cast<uint16_t>(std::stoi(testing::LineField(*web, "port")));

    const int64_t launched = testing::SteadyMicros();
    std::vector<std::future<BrowserPlay>> students;
    for (int i = 1; i <= n; ++i)
        students.push_back(std::async(std::launch::async, [&o, port, i] {
            return testing::PlayAsBrowser(port, "W" + std::to_string(i), static_cast<uint32_t>(i),
                                          o.timeout, o.thinkMs);
        }));

    double cpuFirst = -1, cpuLast = -1;
    long rss = -1;
    if (!host.WaitLine("starting players=", deadline)) failed = "not every student was admitted";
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
            failed = "no results on the host";
        }
    }
    std::vector<BrowserPlay> plays;
    for (auto& s : students) plays.push_back(s.get());
    host.Wait(deadline);

    nlohmann::json table;
    int questions = 0;
    for (const std::string& l : host.Lines()) {
        if (l.rfind("{\"results\":", 0) == 0) table = nlohmann::json::parse(l, nullptr, false);
        if (l.rfind("question n=", 0) == 0) ++questions;
    }
    const nlohmann::json expected =
        table.is_object() ? testing::PageResults(table["results"]) : nlohmann::json();
    int equal = 0;
    int64_t lastAdmitted = 0;
    std::map<std::string, const BrowserPlay*> byName;
    for (const BrowserPlay& p : plays) {
        if (p.admitted) lastAdmitted = std::max(lastAdmitted, p.admittedUs);
        equal += !expected.is_null() && p.results == expected;
        byName[p.name] = &p;
        if (!p.error.empty() && failed.empty()) failed = p.name + ": " + p.error;
    }
    // Each question's taking tap, to every student's sight of it.
    std::vector<double> lags;
    for (const BrowserPlay& p : plays)
        for (const auto& [question, seen] : p.lockedUs) {
            auto taker = byName.find(p.takenBy.at(question));
            if (taker == byName.end()) continue;  // the teacher or no browser
            auto tap = taker->second->tappedUs.find(question);
            if (tap == taker->second->tappedUs.end()) continue;
            lags.push_back(static_cast<double>(seen - tap->second) / 1000.0);
        }
    const bool allIn =
        std::all_of(plays.begin(), plays.end(), [](const BrowserPlay& p) { return p.admitted; });
    std::printf(
        "webclass students=%d admitted_ms=%s tap_to_lock_p99_ms=%s tables_equal=%d/%d "
        "host_rss_kib=%s host_cpu_ms_per_question=%s%s%s\n",
        n, allIn ? Figure(static_cast<double>(lastAdmitted - launched) / 1000.0).c_str() : "-",
        Figure(Percentile(lags, 0.99), "%.1f").c_str(), equal, n,
        rss < 0 ? "-" : std::to_string(rss).c_str(),
        cpuLast >= 0 && cpuFirst >= 0 && questions > 0
            ? Figure((cpuLast - cpuFirst) / questions, "%.1f").c_str()
            : "-",
        failed.empty() ? "" : " failed=", failed.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "webclass students=%d: %zu tap-to-lock samples, median %.1f ms\n", n,
                 lags.size(), Percentile(lags, 0.5));
    if (failed.empty()) fs::remove_all(dir);
}

}  // namespace

int RunWebClass(int argc, char** argv) {
    Options o;
    for (int i = 0; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--students") {
            o.students.clear();
            std::stringstream list(value);
            for (std::string n; std::getline(list, n, ',');)
                o.students.push_back(std::atoi(n.c_str()));
        } else if (key == "--speed") {
            o.speed = std::atof(value.c_str());
        } else if (key == "--timeout") {
            o.timeout = std::atof(value.c_str());
        } else if (key == "--think-ms") {
            o.thinkMs = std::atoi(value.c_str());
        } else if (key == "--exe") {
            o.exe = value;
        } else {
            std::fprintf(stderr, "webclass: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    for (int n : o.students) {
        if (n < 1 || n > 2000) {
            std::fprintf(stderr, "webclass: --students takes 1 to 2000\n");
            return 2;
        }
        RunClass(o, n);
    }
    return 0;
}

}  // namespace qm::bench
