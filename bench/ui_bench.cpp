// quillmark-bench ui: the interface's costs. In process: a list panel build of 500 rows with the
// real result list component, and the per-frame work of the window (a device frame and its draw
// list) on the main menu and on a question. With a display (run it under xvfb-run): the game's
// start to its first frame, and the window's CPU use while nothing on it moves.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/modes.h"
#include "common/quiz_statics.h"
#include "editor/result_lists.h"
#include "engine/engine.h"
#include "platform/draw_list.h"
#include "platform/renderer.h"
#include "scenes/game.h"

// Times the interface at three levels and prints the figures on stdout. RunUi parses the options,
// then runs BenchList, BenchFrames and BenchProcess in that order and ORs their statuses into one
// exit code. The first two drive a Device inside this process and read the steady clock around
// single calls. The last starts the real executable, takes its CPU ticks from /proc and picks its
// own figures out of its stderr through a pipe. A stage that lacks a renderer, font, display or
// executable says it was skipped and counts as success. BenchFrames and BenchProcess use the same
// temporary directory name, so they must not overlap.
extern char** environ;

namespace qm::bench {
namespace {

constexpr double kListGoalMs = 5;          // 500 rows, at most
constexpr double kFirstFrameGoalMs = 500;  // from the process's start, at most
constexpr double kIdleGoalPercent = 2;     // of one core, at most

struct Options {
    int rows = 500, reps = 30, launches = 5, idleSeconds = 10;
    std::string exe = QM_QUILLMARK_EXE;
};

// Expects argv without the program or mode name, since parsing starts at index 0. The map holds
// pointers into `o`, so values are stored as they are read and a false return can leave `o` partly
// changed.
bool ParseOptions(int argc, char** argv, Options& o) {
    const std::map<std::string, int*> flags = {{"--rows", &o.rows},
                                               {"--reps", &o.reps},
                                               {"--launches", &o.launches},
                                               {"--idle-seconds", &o.idleSeconds}};
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--exe") == 0 && i + 1 < argc) {
            o.exe = argv[++i];
            continue;
        }
        auto it = flags.find(argv[i]);
        // A flag in last place has no value and is refused; an --exe without a path also ends up
        // here, as it is not in the map.
        if (it == flags.end() || i + 1 == argc) return false;
        char* end = nullptr;
        long v = std::strtol(argv[++i], &end, 10);
        // The whole argument must be a number: "12x" stops at the x, and an empty string parses as
        // 0 and fails the lower bound. The upper bound keeps the cast to int from overflowing.
        if (*end != '\0' || v < 1 || v > 1'000'000) return false;
        *it->second = static_cast<int>(v);
    }
    return true;
}

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: of 30 samples, index 15, the 16th smallest. No samples give 0,
// so callers that must tell "none" from "fast" check for empty first.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// ---- list panel

// The results table as the game end shows it: a scroll view whose panel takes copies of a row
// of five texts on an image.
struct ResultsTable {
    Device d;
    // Points into `d`, as do the row and panel set on it below, so it is valid only as long as the
    // device.
    ButtonsList_players_scores* list = nullptr;

    ResultsTable() {
        GameObject& canvas = d.CreateObject("Canvas");
        canvas.AddComponent<RectTransform>().Stretch();
        GameObject& view = canvas.CreateChild("View");
        view.AddComponent<RectTransform>().Stretch();
        GameObject& panel = view.CreateChild("Panel");
        auto& prt = panel.AddComponent<RectTransform>();
        prt.anchorMin = {0, 1};
        prt.anchorMax = {1, 1};
        prt.pivot = {0.5f, 1};
        prt.sizeDelta = {0, 300};
        GameObject& row = panel.CreateChild("Row");
        auto& rrt = row.AddComponent<RectTransform>();
        rrt.anchorMin = {0, 1};
        rrt.anchorMax = {1, 1};
        rrt.sizeDelta = {0, 60};
        row.AddComponent<Image>();
        row.AddComponent<Button>();
        for (int i = 0; i < 5; ++i) {
            GameObject& cell = row.CreateChild("Cell" + std::to_string(i));
            auto& crt = cell.AddComponent<RectTransform>();
            // The cells split the row into fifths: cell 1 runs from 0.2 to 0.4 of its width.
            crt.anchorMin = {i / 5.f, 0};
            crt.anchorMax = {(i + 1) / 5.f, 1};
            crt.sizeDelta = {0, 0};
            cell.AddComponent<Text>();
        }
        // The row is only the pattern for the copies, so it is switched off itself.
        row.SetActive(false);
        list = &d.CreateObject("Results").AddComponent<ButtonsList_players_scores>();
        list->CloneButton = &rrt;
        list->DataPanel = &prt;
        d.Frame();  // measures the panel
    }
};

int BenchList(const Options& o) {
    ResultsTable t;
    // The data is filled once, outside the timed parts. Row 27 gets 25, 25, 2, 23 and 20, as 27 %
    // 25 is 2.
    for (int i = 0; i < o.rows; ++i)
        t.list->Data.push_back(
            {"Student " + std::to_string(i), 25, 25, i % 25, 25 - i % 25, (i % 25) * 10});
    std::vector<double> builds, rebuilds, scrolls;
    size_t made = 0;
    for (int r = 0; r < o.reps; ++r) {
        auto start = Clock::now();
        t.list->Add_Buttons();
        builds.push_back(MsSince(start));
        // Read before the next frame, so it counts only what Add_Buttons itself made.
        made = t.list->BuiltRows();
        t.d.Frame();  // the rows of the last build stay
        // Scrolled to the end: the frame makes every row not made yet.
        t.list->DataPanel->anchoredPosition.y = t.list->DataPanel->sizeDelta.y;
        start = Clock::now();
        t.d.Frame();
        scrolls.push_back(MsSince(start));
        // Back to the top, so the rebuild is not measured from the scrolled position.
        t.list->DataPanel->anchoredPosition.y = 0;
        start = Clock::now();
        t.list->Add_Buttons();  // over a full list: the old rows go at the end of the frame
        t.d.Frame();
        rebuilds.push_back(MsSince(start));
        // Empties the panel, and the untimed frame after it lets the removal finish; without both,
        // the next repetition's build would start over a full list.
        t.list->ClearButtons();
        t.d.Frame();
    }
    double b = Median(builds), rb = Median(rebuilds);
    std::printf("list panel, %d rows (ButtonsList_players_scores.Add_Buttons), median of %d\n",
                o.rows, o.reps);
    std::printf("  build into an empty panel      %8.3f ms   goal < %.0f ms: %s\n", b, kListGoalMs,
                Verdict(b < kListGoalMs));
    std::printf("  rows made by the build         %8zu (the rest as they scroll into view)\n",
                made);
    std::printf("  scroll to the last row + frame %8.3f ms\n", Median(scrolls));
    std::printf("  rebuild over %d rows + frame  %8.3f ms\n", o.rows, rb);
    return b < kListGoalMs ? 0 : 1;
}

// ---- per-frame work of the window

struct Fonts {
    // The software renderer draws into this surface in memory, so the frame stage needs no
    // display.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ttf = false;
    Fonts() {
        ttf = TTF_Init() == 0;
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_RGBA32);
        if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
    }
    // Releases in reverse: the renderer goes before the surface it draws into, and TTF_Quit is
    // called only if TTF_Init succeeded.
    ~Fonts() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        if (ttf) TTF_Quit();
    }
};

struct FrameCost {
    double frameUs, buildUs;
};

// Advances the device as it measures, so the frames are consecutive ones of the current scene.
// Both results are in microseconds.
FrameCost MeasureFrames(Device& d, DrawListBuilder& builder, int frames) {
    std::vector<double> frame, build;
    for (int i = 0; i < frames; ++i) {
        auto t = Clock::now();
        d.Frame();
        frame.push_back(MsSince(t) * 1000);
        t = Clock::now();
        // The list is kept in a variable so that its destruction comes at the end of the pass,
        // after the clock has been read.
        DrawList list = builder.Build(d, {}, 1);
        build.push_back(MsSince(t) * 1000);
    }
    return {Median(frame), Median(build)};
}

int BenchFrames() {
    // Declared first and so destroyed last, after the SdlRenderer that was given its renderer.
    Fonts fonts;
    if (!fonts.renderer) {
        std::printf("frame work: skipped, no software renderer (%s)\n", SDL_GetError());
        return 0;
    }
    SdlRenderer renderer(fonts.renderer);
    if (!renderer.fontError().empty()) {
        std::printf("frame work: skipped, %s\n", renderer.fontError().c_str());
        return 0;
    }
    auto data =
        std::filesystem::temp_directory_path() / ("quillmark-bench-ui-" + std::to_string(getpid()));
    Device d({.dataDir = data.string(), .seed = 1, .audio = {}, .platform = {}});
    d.Statics<GameAssets>().dir = QM_SOURCE_ASSETS;
    InstallGame(d);
    d.LoadSceneNow("MainMenu");
    DrawListBuilder builder(renderer);
    builder.Build(d, {}, 1);  // the layouts are cached from here on
    FrameCost menu = MeasureFrames(d, builder, 600);

    QuizStatics& q = Quiz(d);
    q.isNetworking = false;
    q.currentLevel = 0;
    q.maxLives = 5;
    q.singlePlayerName = "Sam";
    d.LoadSceneNow("QuizScene");
    d.Run(0.5);  // past the question form's opening
    // An untimed build, as for the menu, so the first sight of the new scene's layouts stays out
    // of the samples.
    builder.Build(d, {}, 1);
    FrameCost question = MeasureFrames(d, builder, 60);  // within one second of the countdown
    std::filesystem::remove_all(data);

    std::printf("frame work at 1280x800, median (one device frame; its draw list)\n");
    std::printf("  main menu, nothing moving     %8.1f us  %8.1f us\n", menu.frameUs, menu.buildUs);
    std::printf("  question with its countdown   %8.1f us  %8.1f us\n", question.frameUs,
                question.buildUs);
    return 0;
}

// ---- the game's process

struct Child {
    pid_t pid = -1;
    int err = -1;  // read end of its stderr
};

// Starts args[0], which must be a path as posix_spawn does not search PATH. Stderr goes to a pipe
// and stdout to /dev/null. A pid of -1 means nothing was started; otherwise the caller must read
// and close `err` and wait for the pid.
Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The extra variables come before the inherited ones, so a lookup that takes the first match
    // finds them even when this process has the same name set.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only once `env` is complete, because growing the vector could move
    // its strings.
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or ReadAll would never see the end of the pipe.
    close(fds[1]);
    c.err = fds[0];
    return c;
}

// Everything the child writes on stderr until it closes it.
std::string ReadAll(int fd) {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
    close(fd);
    return all;
}

// The number after `prefix` in the text, or -1.
double NumberAfter(const std::string& text, const std::string& prefix) {
    size_t at = text.find(prefix);
    if (at == std::string::npos) return -1;
    return std::strtod(text.c_str() + at + prefix.size(), nullptr);
}

// utime + stime of a process in clock ticks, or -1.
long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ')', so splitting
    // starts after the last one.
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    // Runs one step past the end so that the last field is stored too.
    for (size_t i = close + 2; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += all[i];
        }
    }
    // Fields from the state (field 3): utime is field 14, stime field 15.
    if (fields.size() < 13) return -1;
    // The list starts at field 3, so field n is at index n - 3: 14 becomes 11 and 15 becomes 12.
    return std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
}

int BenchProcess(const Options& o) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("start and idle: skipped, no display (run under xvfb-run -a)\n");
        return 0;
    }
    if (access(o.exe.c_str(), X_OK) != 0) {
        std::printf("start and idle: skipped, cannot run %s\n", o.exe.c_str());
        return 0;
    }
    auto root =
        std::filesystem::temp_directory_path() / ("quillmark-bench-ui-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    std::string script = (root / "nothing.txt").string();
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // the first launch.
    std::ofstream(script) << "# opens the window, draws the first frame and ends\n";
    const std::vector<std::string> env = {"QUILLMARK_FRAME_STATS=1"};
    int status = 0;

    std::vector<double> firsts;
    for (int i = 0; i < o.launches; ++i) {
        // Each launch gets a data directory of its own, so none starts from what an earlier one
        // saved.
        std::string data = (root / ("start" + std::to_string(i))).string();
        Child c = Spawn({o.exe, "--script", script, "--data-dir", data}, env);
        if (c.pid < 0) break;
        // Read before waiting: a child blocked on a full pipe would never exit, and waitpid would
        // never return.
        std::string err = ReadAll(c.err);
        waitpid(c.pid, nullptr, 0);
        double ms = NumberAfter(err, "First frame: ");
        // A launch that printed no figure is left out, and the count printed below is of those
        // that did.
        if (ms >= 0) firsts.push_back(ms);
    }
    if (firsts.empty()) {
        std::printf("start to first frame: no figure (the window printed none)\n");
        status = 1;
    } else {
        double m = Median(firsts);
        std::printf("start to first frame, median of %zu launches  %6.0f ms   goal < %.0f ms: %s\n",
                    firsts.size(), m, kFirstFrameGoalMs, Verdict(m < kFirstFrameGoalMs));
        if (m >= kFirstFrameGoalMs) status = 1;
    }

    // The main menu with nothing moving; the pointer is outside the window.
    Child c = Spawn({o.exe, "--data-dir", (root / "idle").string()}, env);
    if (c.pid < 0) {
        std::printf("idle: cannot start %s\n", o.exe.c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the start and the first frames
    long long t0 = CpuTicks(c.pid);
    auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.idleSeconds));
    long long t1 = CpuTicks(c.pid);
    // The time actually elapsed, not the requested seconds, since a sleep may run over.
    double wall = MsSince(w0) / 1000;
    // The child has to end before ReadAll can return. Its pid cannot be reused until the waitpid
    // below.
    kill(c.pid, SIGTERM);
    std::string err = ReadAll(c.err);
    waitpid(c.pid, nullptr, 0);
    std::filesystem::remove_all(root);
    // Checked only now, so the child is reaped and the directory removed on this path too.
    if (t0 < 0 || t1 < 0) {
        std::printf("idle: no CPU figure from /proc\n");
        return 1;
    }
    // Ticks to seconds, then a share of the wall time: 30 ticks at 100 per second over 10 s are
    // 0.3 s, or 3 %. Work on several threads adds up, so the figure can pass 100.
    double percent =
        100.0 * static_cast<double>(t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    std::printf("idle window on the main menu, %.0f s  %6.2f %% of one core   goal < %.0f %%: %s\n",
                wall, percent, kIdleGoalPercent, Verdict(percent < kIdleGoalPercent));
    // Each prefix is the text just before its number: "Frames: 120 run, 30 presented, 45" gives
    // 120, 30 and 45.
    double run = NumberAfter(err, "Frames: "), shown = NumberAfter(err, " run, "),
           wakeups = NumberAfter(err, " presented, ");
    if (run >= 0)
        std::printf(
            "  over its whole life: %.0f device frames run, %.0f presented, %.0f wake-ups\n", run,
            shown, wakeups);
    if (percent >= kIdleGoalPercent) status = 1;
    return status;
}

}  // namespace

// Returns 2 for bad options, before anything is measured, 1 if a goal was missed or a process
// figure could not be had, and 0 otherwise.
int RunUi(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: quillmark-bench ui [--rows N] [--reps N] [--launches N] [--idle-seconds N] "
            "[--exe PATH]\n");
        return 2;
    }
    int status = BenchList(o);
    status |= BenchFrames();
    status |= BenchProcess(o);
    return status;
}

}  // namespace qm::bench
