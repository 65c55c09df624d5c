// quillmark-bench nrbf: reads and writes a large question bank and report with Quillmark's
// stored-file code and, in the same run, with Mono's BinaryFormatter (the peer's bench mode, timed
// inside the Mono process), and prints the medians, their ratio and Quillmark's read memory. Then
// it times whole processes on one bank file: `quillmark-cli questions show` against the peer's
// dump.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/modes.h"
#include "engine/files.h"
#include "questions/stored_files.h"

namespace qm::bench {
namespace {

constexpr double kSpeedGoal = 20.0;  // Mono's time over ours, at least
constexpr double kMemoryGoal = 3.0;  // peak heap of a read over the file size, at most

struct Options {
    int questions = 100000, students = 500, answers = 25, reps = 5;
    std::string write_report;  // only write the report there, for whole-process measurements
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 0; i + 1 < argc; i++) {
        if (std::string(argv[i]) != "--write-report") continue;
        o.write_report = argv[i + 1];
        std::copy(argv + i + 2, argv + argc, argv + i);
        argc -= 2;
        break;
    }
    const std::map<std::string, int*> flags = {{"--questions", &o.questions},
                                               {"--students", &o.students},
                                               {"--answers", &o.answers},
                                               {"--reps", &o.reps}};
    for (int i = 0; i < argc; i++) {
        auto it = flags.find(argv[i]);
        if (it == flags.end() || i + 1 == argc) return false;
        char* end = nullptr;
        long v = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || v < 1 || v > 10'000'000) return false;
        *it->second = static_cast<int>(v);
    }
    return true;
}

// The same data as the peer's bench mode (Peer.cs, BenchBank and BenchReport).
std::vector<Question_Data> BenchBank(int count) {
    std::vector<Question_Data> bank;
    bank.reserve(count);
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        if (i % 3 == 0) {
            bank.push_back({"سؤال رقم " + n + " عن الجغرافيا؟", "الجواب الصحيح " + n,
                            "خطأ أول " + n, "خطأ ثان " + n, "خطأ ثالث " + n, 10 + i % 50});
        } else {
            bank.push_back({"Question " + n + ": which of these is the right answer?",
                            "Right answer " + n, "Wrong answer A " + n, "Wrong answer B " + n,
                            "Wrong answer C " + n, 10 + i % 50});
        }
    }
    return bank;
}

std::vector<Player_data> BenchReport(int students, int answers) {
    std::vector<Player_data> report;
    for (int s = 0; s < students; s++) {
        auto qs = std::make_shared<std::vector<Question_form>>();
        for (int j = 0; j < answers; j++) {
            std::string n = std::to_string(j);
            bool right = (s + j) % 3 != 0;
            qs->push_back({"Question " + n + ": which of these is the right answer?",
                           "Right answer " + n, right ? "Right answer " + n : "Wrong answer A " + n,
                           right ? 10 : -10});
        }
        report.push_back({s + 2, "Student " + std::to_string(s), qs});
    }
    return report;
}

bool SameReport(const std::vector<Player_data>& a, const std::vector<Player_data>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameValues);
}

// Median of `reps` timed runs after one untimed warm-up run, in milliseconds. What a run returns
// is freed after its clock stops, as the peer's garbage is collected outside its timings.
template <typename F>
double MedianMs(int reps, F&& run) {
    if (!run()) std::abort();
    std::vector<double> ms;
    for (int r = 0; r < reps; r++) {
        auto t0 = std::chrono::steady_clock::now();
        auto result = run();
        auto t1 = std::chrono::steady_clock::now();
        if (!result) std::abort();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

struct Memory {
    size_t peak = 0, kept = 0;
};

// Heap bytes above the starting point: the highest while reading, and what the records keep.
template <typename F>
Memory MeasureRead(F&& read) {
    size_t before = HeapLiveBytes();
    ResetHeapPeak();
    auto result = read();
    Memory m{HeapPeakBytes() - before, HeapLiveBytes() - before};
    if (!result) std::fprintf(stderr, "read failed: %s\n", result.error().c_str());
    return m;
}

// The peer's "<name> <value>" lines, or an empty map when Mono is not here or failed.
std::map<std::string, double> RunPeer(const Options& o, const std::string& dir) {
    std::map<std::string, double> figures;
    if (std::string(QM_PEER_EXE).empty() || !FileExists(QM_PEER_EXE)) {
        std::printf("Mono peer not built (mcs/mono missing): Mono's figures are left out\n");
        return figures;
    }
    std::string cmd = std::string("'") + QM_MONO_EXE + "' '" + QM_PEER_EXE + "' bench " +
                      std::to_string(o.questions) + " " + std::to_string(o.students) + " " +
                      std::to_string(o.answers) + " " + std::to_string(o.reps) + " '" + dir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return figures;
    char name[64];
    double value;
    while (std::fscanf(p, "%63s %lf", name, &value) == 2) figures[name] = value;
    if (pclose(p) != 0) {
        std::printf("the Mono peer failed: %s\n", cmd.c_str());
        figures.clear();
    }
    return figures;
}

void PrintRow(const char* op, double ours, const std::map<std::string, double>& mono,
              const std::string& key) {
    auto it = mono.find(key);
    if (it == mono.end()) {
        std::printf("%-14s %10.2f %10s %10s\n", op, ours, "-", "-");
        return;
    }
    double ratio = it->second / ours;
    std::printf("%-14s %10.2f %10.2f %9.1fx  %s\n", op, ours, it->second, ratio,
                ratio >= kSpeedGoal ? "goal met" : "GOAL MISSED");
}

// Wall time of one whole process, start to reap, its output thrown away; negative if it failed.
double ProcessMs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Our CLI and the peer's dump read and print the same bank file, in turn (A B A B ...) so that a
// drift of the machine's speed touches both; one untimed run of each first.
void CompareProcesses(const Options& o, const std::string& bank) {
    if (std::string(QM_PEER_EXE).empty() || !FileExists(QM_PEER_EXE)) return;
    const std::vector<std::string> ours = {QM_CLI_EXE, "questions", "show", bank};
    const std::vector<std::string> mono = {QM_MONO_EXE, QM_PEER_EXE, "dump", bank};
    if (ProcessMs(ours) < 0 || ProcessMs(mono) < 0) {
        std::printf("\nwhole process: a run failed, no figures\n");
        return;
    }
    std::vector<double> a, b, ratio;
    for (int r = 0; r < o.reps; r++) {
        double x = ProcessMs(ours), y = ProcessMs(mono);
        if (x < 0 || y < 0) std::abort();
        a.push_back(x);
        b.push_back(y);
        ratio.push_back(y / x);
    }
    double median_ratio = Median(ratio);
    std::printf(
        "\nwhole process, read and print the bank (median of %d runs):\n"
        "  quillmark-cli questions show %8.1f ms\n  mono peer dump              %8.1f ms\n"
        "  mono/ours %.1fx  %s\n",
        o.reps, Median(a), Median(b), median_ratio,
        median_ratio >= kSpeedGoal ? "goal met" : "GOAL MISSED");
}

void PrintMemory(const char* what, const Memory& m, size_t file) {
    double ratio = static_cast<double>(m.peak) / static_cast<double>(file);
    std::printf("%-13s peak %7.2f MB = %4.2fx the file (%.2f MB)  %s\n", what, m.peak / 1e6, ratio,
                file / 1e6, ratio <= kMemoryGoal ? "goal met" : "GOAL MISSED");
    // What the records themselves need, so a miss can be told apart from reader overhead.
    std::printf("%-13s   of which the records keep %.2f MB (%4.2fx), reading needs %.2f MB more\n",
                "", m.kept / 1e6, static_cast<double>(m.kept) / static_cast<double>(file),
                (m.peak - m.kept) / 1e6);
}

}  // namespace

int RunNrbf(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: quillmark-bench nrbf [--questions N] [--students N] [--answers N] "
                     "[--reps N] [--write-report FILE]\n");
        return 2;
    }
    if (!o.write_report.empty()) {
        const std::vector<uint8_t> bytes = WriteReport(BenchReport(o.students, o.answers));
        if (!WriteFileAtomic(o.write_report, bytes)) return 1;
        std::printf("%s: report of %d students x %d answers, %zu bytes\n", o.write_report.c_str(),
                    o.students, o.answers, bytes.size());
        return 0;
    }
    const auto bank = BenchBank(o.questions);
    const auto report = BenchReport(o.students, o.answers);

    // Quillmark, in memory like the peer.
    const std::vector<uint8_t> bank_bytes = WriteQuestionBank(bank);
    const std::vector<uint8_t> report_bytes = WriteReport(report);
    auto written = [](std::vector<uint8_t> bytes) { return std::optional(std::move(bytes)); };
    double bank_write = MedianMs(o.reps, [&] { return written(WriteQuestionBank(bank)); });
    double bank_read = MedianMs(o.reps, [&] { return ReadQuestionBank(bank_bytes); });
    double report_write = MedianMs(o.reps, [&] { return written(WriteReport(report)); });
    double report_read = MedianMs(o.reps, [&] { return ReadReport(report_bytes); });
    auto bank_back = ReadQuestionBank(bank_bytes);
    auto report_back = ReadReport(report_bytes);
    bool ours_ok =
        bank_back && *bank_back == bank && report_back && SameReport(*report_back, report);

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qm-bench-nrbf-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto mono = RunPeer(o, dir.string());

    std::printf(
        "nrbf: bank of %d questions, %zu bytes; report of %d students x %d answers, %zu "
        "bytes; median of %d runs\n",
        o.questions, bank_bytes.size(), o.students, o.answers, report_bytes.size(), o.reps);
    std::printf("our streams read back equal: %s\n", ours_ok ? "yes" : "NO");
    std::vector<uint8_t> peer_bank, peer_report;
    if (!mono.empty()) {
        // The peer's streams must hold the same data, or the comparison means nothing.
        auto b = ReadFileBytes((dir / "bank.db").string());
        auto r = ReadFileBytes((dir / "report.rpt").string());
        if (b) peer_bank = std::move(*b);
        if (r) peer_report = std::move(*r);
        auto pb = ReadQuestionBank(peer_bank);
        auto pr = ReadReport(peer_report);
        std::printf("Mono's streams (%zu and %zu bytes) read by us equal ours: %s\n",
                    peer_bank.size(), peer_report.size(),
                    pb && *pb == bank && pr && SameReport(*pr, report) ? "yes" : "NO");
    }
    std::printf("\n%-14s %10s %10s %10s\n", "operation", "ours ms", "mono ms", "mono/ours");
    PrintRow("bank write", bank_write, mono, "bank_write");
    PrintRow("bank read", bank_read, mono, "bank_read");
    PrintRow("report write", report_write, mono, "report_write");
    PrintRow("report read", report_read, mono, "report_read");

    std::printf(
        "\nheap during a read (counting operator new/delete, usable sizes; the input "
        "bytes not included):\n");
    PrintMemory("bank read", MeasureRead([&] { return ReadQuestionBank(bank_bytes); }),
                bank_bytes.size());
    PrintMemory("report read", MeasureRead([&] { return ReadReport(report_bytes); }),
                report_bytes.size());
    // Mono writes every string object anew, so its files are larger for the same records.
    if (!peer_bank.empty()) {
        PrintMemory("Mono's bank", MeasureRead([&] { return ReadQuestionBank(peer_bank); }),
                    peer_bank.size());
    }
    if (!peer_report.empty()) {
        PrintMemory("Mono's report", MeasureRead([&] { return ReadReport(peer_report); }),
                    peer_report.size());
    }

    const std::string bank_file = (dir / "ours.db").string();
    if (WriteFileAtomic(bank_file, bank_bytes)) CompareProcesses(o, bank_file);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return ours_ok ? 0 : 1;
}

}  // namespace qm::bench
