// quillmark: the game. With --headless it runs the same device without a window, driven by a
// script; otherwise it opens the window. `quillmark host` and `quillmark bot` run a class game
// headless from the command line.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "app/host_bot_commands.h"
#include "app/web_port.h"
#include "engine/files.h"
#include "lan/network_manager.h"
#include "platform/app_log.h"
#include "platform/desktop_platform.h"
#include "platform/desktop_services.h"
#include "platform/house_ads.h"
#include "platform/script.h"
#include "quillmark_version.h"
#include "scenes/game.h"
#ifdef QM_HAVE_WINDOW
#include "platform/sdl_audio.h"
#include "platform/window.h"
#endif

namespace {

// A headless run whose files could not all be saved has failed, whatever else went well.
int WithSaveFailures(qm::Device& d, int rc) {
    // Both callers have a finished rc by the time this body runs, so the count is read after the
    // run and not during it.
    const qm::Notices& n = d.notices();
    if (n.failedSaves() == 0) return rc;
    std::cerr << "error: " << n.failedSaves() << (n.failedSaves() == 1 ? " save" : " saves")
              << " failed; the first: " << n.firstFailedSave() << "\n";
    // A code the run already failed with is kept, since it tells more; only a run that returned 0
    // is turned into kLanError.
    return rc != 0 ? rc : qm::kLanError;
}

// The options that `host` and `bot` share; the defaults are the options' own.
void AddClassGameRunOptions(CLI::App& cmd, qm::ClassGameRunOptions& o,
                            const std::string& broadcastHelp, const std::string& answerHelp,
                            const std::string& questionsHelp) {
    cmd.add_option("--lobby-port", o.lobbyPort, "UDP port of the game announcements")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    cmd.add_option("--broadcast", o.broadcast, broadcastHelp);
    cmd.add_option("--linger", o.linger, "Seconds in the game scene before exiting")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    cmd.add_option("--timeout", o.timeout, "Give up after this many seconds")
        ->check(CLI::Range(1.0, 86400.0))
        ->capture_default_str();
    cmd.add_option("--answer", o.answer, answerHelp)
        ->check(CLI::IsMember({"right", "wrong", "random", "none", "a"}))
        ->capture_default_str();
    cmd.add_option("--questions", o.questions, questionsHelp)->check(CLI::ExistingFile);
    cmd.add_option("--think", o.think, "Seconds before answering a question")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    cmd.add_option("--think-spread", o.thinkSpread,
                   "Up to this many seconds more before answering, drawn for each question")
        ->check(CLI::Range(0.0, 3600.0));
    cmd.add_option("--speed", o.speed,
                   "Run the game's clock this many times faster (the host's and the bots' alike)")
        ->check(CLI::Range(0.1, 1000.0))
        ->capture_default_str();
}

// The web port's options, for the host command and the window alike.
void AddWebOptions(CLI::App& cmd, qm::WebPortOptions& o) {
    cmd.add_option("--web-port", o.port,
                   "Port of the students' page and its WebSocket; 0 for any free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cmd.add_flag(
        "--no-web", [&o](int64_t) { o.enabled = false; },
        "Serve no students' page (browsers cannot join)");
    cmd.add_option("--web-per-address", o.perAddress,
                   "Open connections to the web port from one address")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
}

// The log file lives in the data folder; without one (a bot in memory) the terminal is all.
void OpenLogFile(const std::string& dataDir, const std::string& mode) {
    if (dataDir.empty()) return;
    (void)qm::MakePrivateFolder(dataDir);  // the device says why, if it cannot
    qm::LogFile& file = qm::TheAppLog().file();
    if (auto opened = file.Open(dataDir); !opened) {
        std::cerr << opened.error() << "\n";
        return;
    }
    file.Write(std::string("quillmark ") + qm::kVersion + " started (" + mode + ")");
}

// The device's lines reach the terminal and the log file, those it wrote while it started (a
// settings file moved aside) too; the about window shows where the log file is.
// Lines a person at this machine can do nothing about: what a phone's services would say (the
// storage name, the push messaging check). They go to the log file, and to the terminal with
// --verbose.
bool ForTheLogOnly(std::string_view text) {
    static constexpr std::string_view kPrefixes[] = {
        "Sotage Name Unknown", "Could not resolve all the messaging client's dependencies",
        "Push messages are off"};
    for (std::string_view p : kPrefixes)
        if (text.starts_with(p)) return true;
    return false;
}

void ToTheLog(const qm::Log::Line& l) {
    if (ForTheLogOnly(l.text))
        qm::TheAppLog().Library(l.text);
    else
        qm::TheAppLog().Line(l.text);
}

void ConnectLog(qm::Device& device) {
    for (const qm::Log::Line& l : device.log().lines()) ToTheLog(l);
    device.log().sink = ToTheLog;
    qm::LogFile& file = qm::TheAppLog().file();
    if (!file.open()) return;
    device.Statics<qm::AboutDetails>().logFile = file.path();
    file.Write("content from " + qm::AssetsDir(device));
}

// What a run on the desktop (the window, or a script played headless) was asked for.
struct DesktopRun {
    bool headless;
    std::string script, dataDir, size;
    bool sizeGiven;
    uint32_t seed;
    double scriptSpeed;
    int32_t windowPort;  // 0: the game server's own
    qm::WebPortOptions web;
};

int RunDesktop(const DesktopRun& run) {
    qm::DeviceOptions options;
    options.dataDir = qm::ResolveDataDir(run.dataDir);
    options.seed = run.seed;
    // A desktop grants every permission, serves its own house ads (none unless a unit id is
    // set) and takes push messages from this machine only.
    options.permissions = std::make_unique<qm::DesktopPermissions>("/");
    options.ads = std::make_unique<qm::HouseAdService>();
    options.messaging = std::make_unique<qm::DesktopMessaging>(options.dataDir);
    if (run.headless && run.script.empty()) {
        std::cerr << "--headless needs --script FILE\n";
        return 2;
    }
#ifdef QM_HAVE_WINDOW
    std::optional<qm::WindowSize> windowSize;
    if (!run.headless && run.sizeGiven) {
        auto parsed = qm::ParseWindowSize(run.size);
        if (!parsed) {
            std::cerr << parsed.error() << "\n";
            return 2;
        }
        windowSize = *parsed;
    }
#endif
    OpenLogFile(options.dataDir, run.headless ? "headless" : "window");
    // Headless runs open exported files too: the scripts check what was asked of the viewer.
    auto platform = std::make_unique<qm::DesktopPlatform>();
    platform->openerOutput = qm::TheAppLog().file().path();
    options.platform = std::move(platform);
#ifdef QM_HAVE_WINDOW
    if (!run.headless) {
        if (std::string why = qm::OpenDisplay(); !why.empty()) {
            qm::TheAppLog().Line(why);
            return 2;
        }
        // The window's sound exists before the device, which takes it over.
        options.audio = std::make_unique<qm::SdlAudioOutput>();
    }
#endif
    qm::Device device(std::move(options));
    ConnectLog(device);
    qm::InstallGame(device);
    if (const int32_t windowPort = run.windowPort; windowPort > 0) {
        // Every main menu makes its connection manager anew: each takes the port.
        device.frameSteps.push_back([&device, windowPort] {
            qm::NetworkManager* m = qm::NetworkManager::instance(device);
            if (m && m->serverTcpPort != windowPort && !qm::net::Net(device).serverRunning())
                m->serverTcpPort = windowPort;
        });
    }
    qm::InstallWebPort(device, run.web,
                       [](const std::string& line) { qm::TheAppLog().Line(line); });
    device.LoadSceneNow("MainMenu");

    if (run.headless) {
        std::ifstream in(run.script);
        return WithSaveFailures(
            device, qm::RunScript(device, in, std::cout, std::cerr, nullptr, run.scriptSpeed));
    }
#ifdef QM_HAVE_WINDOW
    if (device.othersOnDataFolder())
        device.ReportFileProblem(
            "Another copy of Quillmark is running on the data folder " + device.dataDir() + ".",
            false);
    return qm::RunWindow(device, run.script, windowSize, run.scriptSpeed);
#else
    std::cerr << "this build has no window; run with --headless --script FILE\n";
    return 2;
#endif
}

}  // namespace

namespace {

// `quillmark host` and `quillmark bot`, once their options are read.
int RunClassGameCommand(bool hosting, bool hostHeadless, const qm::HostOptions& host,
                        qm::WebPortOptions hostWeb, const qm::BotOptions& bot, int32_t botCount,
                        const std::string& dataDir, uint32_t seed) {
    if (hosting && !hostHeadless) {
        std::cerr << "quillmark host runs headless only: pass --headless\n";
        return 2;
    }
    if (!hosting && bot.join.empty() && bot.find.empty()) {
        std::cerr << "quillmark bot needs --join ADDRESS[:PORT] or --find GAME\n";
        return 2;
    }
    if (!hosting && botCount > 0) {
        if (!dataDir.empty()) {
            std::cerr << "quillmark bot --count keeps every student's settings in memory: "
                         "leave out --data-dir\n";
            return 2;
        }
        return qm::RunBots(bot, botCount, seed, std::cout, std::cerr);
    }
    // A seat keeps its settings in memory; a student given a folder keeps them there, on a
    // device of its own.
    if (!hosting && dataDir.empty()) {
        OpenLogFile("", "bot");
        return qm::RunSeatBot(bot, seed, std::cout, std::cerr, [](const std::string& text) {
            ToTheLog({qm::Log::Level::Warning, text});
        });
    }
    qm::DeviceOptions options;
    // Bots keep their settings in memory unless given a folder, so that several of them
    // never share one settings file.
    options.dataDir = hosting || !dataDir.empty() ? qm::ResolveDataDir(dataDir) : "";
    options.seed = seed;
    OpenLogFile(options.dataDir, hosting ? "host" : "bot");
    qm::Device device(std::move(options));
    ConnectLog(device);
    qm::InstallGame(device);
    if (hosting) {
        hostWeb.bind = host.bind;
        qm::InstallWebPort(device, hostWeb,
                           [](const std::string& line) { std::cout << line << std::endl; });
    }
    device.LoadSceneNow("MainMenu");
    device.Frame();  // the menu starts: names, lists
    int rc = hosting ? qm::RunHost(device, host, std::cout) : qm::RunBot(device, bot, std::cout);
    return WithSaveFailures(device, rc);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Quillmark, the classroom quiz", "quillmark"};
    app.set_version_flag("--version", std::string("quillmark ") + qm::kVersion);
    bool headless = false, verbose = false;
    std::string script, dataDir, size;
    uint32_t seed = std::random_device{}();
    app.add_flag("--headless", headless, "Run without a window (needs --script)");
    app.add_option("--script", script, "Play a script of commands")->check(CLI::ExistingFile);
    app.add_option("--data-dir", dataDir, "The data folder (settings, banks, reports)");
    app.add_option("--seed", seed, "Seed of the random source, for repeatable runs");
    app.add_option("--size", size,
                   "Window size WxH in points; without it the window opens as it was last closed "
                   "(first 1280x800)");
    app.add_flag("--verbose", verbose,
                 "Show the messages of the sound and display libraries on the terminal too (they "
                 "always go to the log file)");
    double scriptSpeed = 1;
    app.add_option("--speed", scriptSpeed,
                   "Run the clock of a script's wait-until this many times faster (as fast as "
                   "the class game's)")
        ->check(CLI::Range(0.1, 1000.0))
        ->capture_default_str();
    // The window's class game: its game server's port and its web port.
    int32_t windowPort = 0;
    app.add_option("--port", windowPort, "TCP port of the game server when hosting")
        ->check(CLI::Range(1, 65535));
    qm::WebPortOptions windowWeb;
    AddWebOptions(app, windowWeb);
    // The subcommands also take the options above, after their own.
    app.fallthrough();

    qm::HostOptions host;
    bool hostHeadless = false;
    CLI::App* hostCmd = app.add_subcommand("host", "Host a class game without a window");
    hostCmd->add_flag("--headless", hostHeadless, "Run without a window (required for now)");
    hostCmd->add_option("--game", host.game, "The game's name, as students see it")->required();
    hostCmd->add_option("--player", host.player, "The host's player name")->required();
    hostCmd->add_option("--max-players", host.maxPlayers, "Capacity, the host included")
        ->check(CLI::Range(1, 4096))
        ->capture_default_str();
    hostCmd
        ->add_option("--start-when", host.startWhen,
                     "Start the game when this many players are in, the host included")
        ->check(CLI::Range(1, 4096));
    hostCmd->add_option("--port", host.port, "TCP port of the game server; 0 for any free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    hostCmd->add_option("--bind", host.bind, "Address the game server listens on")
        ->capture_default_str();
    hostCmd
        ->add_option("--players-per-address", host.perAddress,
                     "Students one address may seat (0 for any); the host's browser students "
                     "are apart (default: the setting, else 4)")
        ->check(CLI::Range(0, 4096));
    AddClassGameRunOptions(*hostCmd, host,
                           "Send the announcements here instead of every network's broadcast "
                           "address",
                           "How the host answers while playing",
                           "Draw the game from this question file (else the working bank)");
    std::string answers = "first", teacherPlays = "yes";
    hostCmd
        ->add_option("--answers", answers,
                     "first: the first answer takes the question; everyone: each student "
                     "answers every question")
        ->check(CLI::IsMember({"first", "everyone"}))
        ->capture_default_str();
    hostCmd
        ->add_option("--teacher-plays", teacherPlays,
                     "Whether the host is a player, with a row in the results")
        ->check(CLI::IsMember({"yes", "no"}))
        ->capture_default_str();
    hostCmd->add_flag("--faster-scores-more", host.fasterScoresMore,
                      "Everyone answers: a right answer scores more the sooner it came, up to "
                      "twice");
    hostCmd->add_flag("--need-code", host.needCode,
                      "Students need the join code: joining from the list or by address asks "
                      "for it");
    hostCmd->add_option("--start-delay", host.startDelay, "Seconds from the last join to the start")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    hostCmd->add_flag("--play", host.play,
                      "Play the game to its end, print the results as JSON and exit; --linger is "
                      "then the longest wait for the students to leave");
    hostCmd->add_option("--report", host.report, "Save the players' answers here as a report");
    qm::WebPortOptions hostWeb;
    AddWebOptions(*hostCmd, hostWeb);

    qm::BotOptions bot;
    CLI::App* botCmd =
        app.add_subcommand("bot", "Join a class game as a student, without a window");
    botCmd->add_option("--name", bot.name, "The student's player name")->required();
    auto* joinOpt = botCmd->add_option("--join", bot.join, "The host's ADDRESS[:PORT]");
    auto* findOpt = botCmd->add_option("--find", bot.find, "The announced game's name");
    joinOpt->excludes(findOpt);
    AddClassGameRunOptions(*botCmd, bot,
                           "Send the queries for games here instead of every network's broadcast "
                           "address",
                           "Play the game to its end answering so (a: always the first answer), "
                           "print the results and the own answers as JSON and exit",
                           "The host's question file: where the game tells nobody the right "
                           "answer before the reveal, right and wrong take it from here");
    int32_t botCount = 0;
    botCmd
        ->add_option("--count", botCount,
                     "Run this many students in this process, named --name with 1, 2, ... "
                     "appended; at the end one JSON line for each")
        ->check(CLI::Range(1, 4096));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);  // says what was wrong
        return 2;     // a usage error, as the man page says, whatever CLI11's own number
    }
    host.everyoneAnswers = answers == "everyone";
    host.teacherPlays = teacherPlays == "yes";
    qm::TheAppLog().verbose = verbose;

    // Without a window nothing else ends a run on Ctrl+C: a save under way leaves nothing behind.
    if (*hostCmd || *botCmd || headless) qm::RemoveTemporariesOnSignals();
    if (*hostCmd || *botCmd)
        return RunClassGameCommand(hostCmd->parsed(), hostHeadless, host, hostWeb, bot, botCount,
                                   dataDir, seed);
    return RunDesktop({headless, script, dataDir, size, app.count("--size") > 0, seed, scriptSpeed,
                       windowPort, windowWeb});
}
