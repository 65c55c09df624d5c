#include "app/host_bot_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "app/quiz_play.h"
#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "engine/pacer.h"
#include "lan/join_code.h"
#include "lan/network_manager.h"
#include "lan/retry_backoff.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/network_game_manager.h"
#include "scenes/game.h"

namespace qm {

namespace {

// A device with nothing to do sleeps this long at most, so that its connection's heartbeat and
// the command's own deadlines are still looked at.
constexpr double kMaxSleepSeconds = 0.5;

// Runs device frames on the wall clock, `speed` times over, calling `step` after each, until it
// returns an exit code or the (wall-clock) timeout passes. The first frame runs at once. Between
// frames with work the device sleeps: until a timed call, an update that said when, the step's
// own next deadline, a network event or posted work. The frames it owes then run at once, the
// outside input waiting for the last of them, so everything happens on the same frames as at
// the full rate.
int RunRealTime(Device& d, double timeoutSeconds, double speed, std::ostream& out,
                const std::function<std::optional<int>(Wakes&)>& step) {
    const double start = FramePacer::WallSeconds();
    FramePacer pacer(start - FramePacer::kFrame / speed, speed, FramePacer::Framing::Fixed);
    d.posted().SetWakeHook([&d] { d.Wake(); });
    struct Unhook {
        Device& d;
        ~Unhook() { d.posted().SetWakeHook(nullptr); }
    } unhook{d};
    bool woken = true;  // something may wait for the next frame
    Wakes wakes;
    for (;;) {
        FramePacer::Steps due = pacer.Due(FramePacer::WallSeconds());
        for (int i = 0; i < due.count; ++i) {
            d.Frame(due.micros, i + 1 == due.count);
            woken = false;
            wakes = Wakes{};
            if (std::optional<int> rc = step(wakes)) return *rc;
        }
        const double now = FramePacer::WallSeconds();
        const double left = timeoutSeconds - (now - start);
        if (left <= 0) {
            out << "timeout" << std::endl;
            return kLanTimeout;
        }
        double wait = pacer.WaitSeconds(now, true);  // the next frame
        if (!woken) {
            int64_t next = d.NextWorkMicros();
            if (wakes.at < 1e15) next = std::min<int64_t>(next, std::llround(wakes.at * 1e6));
            const double ahead = static_cast<double>(next - d.TimeMicros()) / 1e6;
            wait = std::max(wait, pacer.WaitForDeviceSeconds(now, ahead));
        }
        wait = std::min({wait, kMaxSleepSeconds, left});
        pacer.Expect(wait);
        if (d.Sleep(wait)) woken = true;
    }
}

std::string PlayersLine(const std::vector<Player_data>& players) {
    std::string line = "players ";
    for (size_t i = 0; i < players.size(); ++i) {
        if (i) line += ',';
        line += std::to_string(players[i].id) + ":" + TextOrEmpty(players[i].name);
    }
    return line;
}

struct Parts {
    UI_NetworkManager* ui;
    NetworkManager* manager;
};

std::optional<Parts> FindParts(Device& d, std::ostream& out) {
    Parts p{UI_NetworkManager::instance(d), NetworkManager::instance(d)};
    if (p.ui && p.manager && p.ui->PlayerName_input) return p;
    out << "error: the main menu has no lobby" << std::endl;
    return std::nullopt;
}

// Calls chained onto the device's log sink, so the lines still reach stderr.
void WatchLog(Device& d, std::function<void(const std::string&)> watch) {
    auto previous = d.log().sink;
    d.log().sink = [previous, watch = std::move(watch)](const Log::Line& l) {
        if (previous) previous(l);
        watch(l.text);
    };
}

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int RunHost(Device& d, const HostOptions& o, std::ostream& out) {
    auto parts = FindParts(d, out);
    if (!parts) return kLanError;
    UI_NetworkManager& ui = *parts->ui;
    NetworkManager& manager = *parts->manager;
    // Read now to refuse a bad file at once; the game's bank reads it again as the game starts.
    if (!o.questions.empty())
        if (auto read = ReadQuestionsOf(o.questions); !read) {
            out << "error: " << read.error() << std::endl;
            return kLanError;
        }
    QuizStatics& quiz = Quiz(d);
    quiz.questionsFile = o.questions;
    quiz.everyoneAnswers = o.everyoneAnswers;
    quiz.teacherPlays = o.teacherPlays;
    quiz.fasterScoresMore = o.fasterScoresMore;
    manager.NeedJoinCode = o.needCode;
    manager.serverTcpPort = o.port;
    manager.serverBindAddress = o.bind;
    if (o.perAddress >= 0)
        d.settings().SetForThisRun(net::kPlayersPerAddressSetting, std::to_string(o.perAddress));
    if (!o.broadcast.empty())
        d.settings().SetForThisRun(net::kBroadcastAddressSetting, o.broadcast);
    manager.LobbyPort = static_cast<uint16_t>(o.lobbyPort);
    manager.onLobbyEvent = [&out](const NetworkManager::LobbyEvent& e) {
        const std::string who =
            "id=" + std::to_string(e.player.id) + " name=" + net::EscapeControls(e.player.name);
        switch (e.kind) {
            case NetworkManager::LobbyEvent::Kind::Admitted:
                out << "joined " << who;
                break;
            case NetworkManager::LobbyEvent::Kind::Rejected:
                out << "rejected " << who << " reason=" << e.text;
                break;
            case NetworkManager::LobbyEvent::Kind::Left:
                out << "left " << who;
                break;
            case NetworkManager::LobbyEvent::Kind::Rejoined:
                out << "rejoined " << who;
                break;
            case NetworkManager::LobbyEvent::Kind::Removed:
                out << "removed " << who;
                break;
        }
        out << std::endl;
    };

    // What a teacher does on the create window: names, the player count, the create button.
    ui.PlayerName_input->SetText(o.player);
    if (ui.ServerName_input) ui.ServerName_input->SetText(o.game);
    if (ui.Public_Server_Create) {
        ui.Public_Server_Create->SetActive(true);
        if (auto* slider = ui.Public_Server_Create->GetComponentInChildren<Slider>())
            slider->SetValue(static_cast<float>(o.maxPlayers));
    }
    // The slider's range is the screen's; the command takes any count.
    if (ui.numberOfPlayers) ui.numberOfPlayers->text = std::to_string(o.maxPlayers);
    d.Call(ui, "btn_Create_Server");

    net::Network& n = net::Net(d);
    const double createdBy = d.Time() + 3;  // the create button's delay and the connection
    bool announced = false, starting = false;
    double startAt = 0, loadedAt = -1;
    HeadlessGame game(true, {ParseAnswerMode(o.answer).value_or(AnswerMode::None), o.think,
                             o.thinkSpread, o.report, o.linger});
    return RunRealTime(d, o.timeout, o.speed, out, [&](Wakes& wakes) -> std::optional<int> {
        NetworkManager* m = NetworkManager::instance(d);
        if (!announced) wakes.At(createdBy);
        if (!announced && n.serverRunning() && n.inChannel() && n.me().id != 0) {
            announced = true;
            std::string address = ui.Text_ServerIP ? ui.Text_ServerIP->text : "";
            out << "hosting game=" << net::EscapeControls(o.game) << " port=" << n.serverPort()
                << " address=" << address
                << " code=" << manager.JoinCode(o.bind == "0.0.0.0" ? address : o.bind)
                << std::endl;
        }
        if (!announced && m && !m->startError().empty()) {
            out << "error: the game server did not start: " << m->startError() << std::endl;
            return kLanError;
        }
        if (!announced && d.Time() > createdBy) {
            out << "error: the game server did not start" << std::endl;
            return kLanError;
        }
        if (d.activeScene() == (m ? m->GamePlayScene : "QuizScene")) {
            if (loadedAt < 0) {
                loadedAt = d.Time();
                out << "loaded scene=" << d.activeScene() << std::endl;
            }
            if (o.play) return game.Step(d, out, wakes);
            if (d.Time() - loadedAt >= o.linger) return kLanOk;
            wakes.At(loadedAt + o.linger);
            return std::nullopt;
        }
        if (announced && !n.serverRunning()) {
            out << "error: the game server stopped" << std::endl;
            return kLanError;
        }
        if (!starting && o.startWhen > 0 &&
            static_cast<int32_t>(Lan(d).PlayersData.size()) >= o.startWhen) {
            starting = true;
            startAt = d.Time() + o.startDelay;
            out << "starting players=" << Lan(d).PlayersData.size() << std::endl;
        }
        if (starting && startAt > 0 && d.Time() >= startAt) {
            startAt = 0;
            if (UI_NetworkManager* screen = UI_NetworkManager::instance(d))
                d.Call(*screen, "btn_StartGame");
        }
        if (startAt > 0) wakes.At(startAt);
        return std::nullopt;
    });
}

namespace {

// What a student does first: the address into the join window's field and the join button, or
// the join window opened, which starts listening for announced games. False (with the line
// printed) when the address cannot be joined.
bool StartJoining(UI_NetworkManager& ui, const NetworkManager& manager, const BotOptions& o,
                  std::ostream& out) {
    if (o.join.empty()) {
        if (ui.Public_Client_Join) ui.Public_Client_Join->SetActive(true);
        return true;
    }
    // An address, ADDRESS:PORT or a join code, as the join field takes them.
    if (!ParseJoinTarget(o.join, static_cast<uint16_t>(manager.serverTcpPort))) {
        out << "error: not an address, ADDRESS:PORT or join code: " << net::EscapeControls(o.join)
            << std::endl;
        return false;
    }
    if (!ui.InputField_ServerIP) {
        out << "error: the join window has no address field" << std::endl;
        return false;
    }
    ui.InputField_ServerIP->SetText(o.join);
    ui.Connect_To_Server(ui.InputField_ServerIP);
    return true;
}

}  // namespace

namespace {

// The refresh button, then a click on the named game's row: whether the row was there.
bool PickListedGame(Device& d, const std::string& name) {
    UI_NetworkManager* screen = UI_NetworkManager::instance(d);
    if (!screen) return false;
    screen->btn_RefreshServerList();
    for (const auto& b : screen->Buttons_Data)
        if (b.entry.name == name) {
            screen->OnButtonConnectoToServerClick(b.entry);
            return true;
        }
    return false;
}

}  // namespace

int RunBot(Device& d, const BotOptions& o, std::ostream& out) {
    auto parts = FindParts(d, out);
    if (!parts) return kLanError;
    UI_NetworkManager& ui = *parts->ui;
    NetworkManager& manager = *parts->manager;
    manager.LobbyPort = static_cast<uint16_t>(o.lobbyPort);
    if (!o.broadcast.empty())
        d.settings().SetForThisRun(net::kBroadcastAddressSetting, o.broadcast);
    ui.PlayerName_input->SetText(o.name);

    std::optional<std::string> rejection, failure;
    bool disconnected = false;
    WatchLog(d, [&](const std::string& line) {
        static constexpr std::string_view kRejected = "Send_RejectedMSG_To_Client: ";
        static constexpr std::string_view kFailed = "Connection failed: ";
        if (StartsWith(line, kRejected)) rejection = line.substr(kRejected.size());
        if (StartsWith(line, kFailed)) failure = line.substr(kFailed.size());
        if (line == "Server Disconnected") disconnected = true;
    });

    if (!StartJoining(ui, manager, o, out)) return kLanError;

    net::Network& n = net::Net(d);
    bool joined = false, picked = o.join.empty() ? false : true, lostShown = false;
    double nextRefresh = d.Time() + 0.5, loadedAt = -1, retryAt = -1;
    RetryBackoff backoff;
    bool windowSeen = false;  // the join window has shown "Connecting…" for this attempt
    std::string lastFailure;
    const double started = FramePacer::WallSeconds();
    const Player_data* shownList = nullptr;
    size_t shownCount = 0;
    std::string shownPlayers;
    std::optional<HeadlessGame> game;
    std::map<std::string, std::string> key;
    if (!o.questions.empty()) {
        auto read = ReadQuestionsOf(o.questions);
        if (!read) {
            out << "error: " << read.error() << std::endl;
            return kLanError;
        }
        key = AnswerKey(*read);
    }
    if (auto mode = ParseAnswerMode(o.answer)) {
        HeadlessGame::Options play{*mode, o.think, o.thinkSpread};
        play.answerKey = std::move(key);
        game.emplace(false, std::move(play));
    }
    return RunRealTime(d, o.timeout, o.speed, out, [&](Wakes& wakes) -> std::optional<int> {
        if (rejection) {
            out << "rejected reason=" << net::EscapeControls(*rejection) << std::endl;
            return kLanRejected;
        }
        NetworkManager* m = NetworkManager::instance(d);
        if (loadedAt < 0 && d.activeScene() == (m ? m->GamePlayScene : "QuizScene")) {
            loadedAt = d.Time();
            out << "loaded scene=" << d.activeScene() << std::endl;
        }
        if (loadedAt >= 0 && game) {
            // A student that lost its host comes back by itself while its game says it tries.
            if (disconnected && n.inChannel() && n.me().id != 0) {
                disconnected = false;
                if (!o.quiet) out << "rejoined id=" << n.me().id << std::endl;
            }
            if (disconnected) {
                const Network_GameManager* gm = Network_GameManager::instance(d);
                if (!gm || !gm->TriesToRejoin()) {
                    out << "disconnected" << std::endl;
                    return kLanDisconnected;
                }
                if (!lostShown && !o.quiet) out << "connection lost" << std::endl;
                lostShown = true;
                return std::nullopt;
            }
            lostShown = false;
            return game->Step(d, out, wakes);
        }
        if (loadedAt >= 0) {
            if (d.Time() - loadedAt >= o.linger) return kLanOk;
            wakes.At(loadedAt + o.linger);
            return std::nullopt;
        }
        if (disconnected) {
            out << "disconnected" << std::endl;
            return kLanDisconnected;
        }
        // The host wants the code, or another: a bot has none to type.
        if (ui.Window_Code && ui.Window_Code->activeSelf()) {
            out << "rejected reason=" << net::EscapeControls(n.disconnectReason()) << std::endl;
            return kLanRejected;
        }
        // While the join window shows "Connecting…" it tries a turned-away attempt again by
        // itself; once its wait is over it closes, and a student presses Join again.
        const bool windowUp = ui.Window_Connecting && ui.Window_Connecting->activeSelf();
        if (windowUp) {
            windowSeen = true;
            if (failure) lastFailure = *std::exchange(failure, std::nullopt);
        } else if (windowSeen && !joined && !n.connected() && !failure && retryAt < 0) {
            windowSeen = false;
            failure = lastFailure.empty() ? "no answer while the join window waited" : lastFailure;
        }
        if (failure) {
            // A host busy admitting a crowd may not answer in time: try again, less and less
            // often, while the timeout allows one more attempt.
            const double spent = FramePacer::WallSeconds() - started;
            if (spent + backoff.Peek() / o.speed >= o.timeout) {
                out << "error: connection failed: " << *failure << std::endl;
                return kLanError;
            }
            const double wait = backoff.Take();
            if (!o.quiet) out << "retrying after=" << wait << " reason=" << *failure << std::endl;
            failure.reset();
            retryAt = d.Time() + wait;
        }
        if (retryAt >= 0) {
            if (d.Time() < retryAt) {
                wakes.At(retryAt);
                return std::nullopt;
            }
            retryAt = -1;
            if (o.join.empty()) {
                picked = false;  // the game is looked for again
            } else {
                ui.Connect_To_Server(ui.InputField_ServerIP);
            }
        }
        if (!picked) wakes.At(nextRefresh);
        if (!picked && d.Time() >= nextRefresh) {
            nextRefresh = d.Time() + 1;
            picked = PickListedGame(d, o.find);
        }
        if (!joined && n.inChannel() && n.me().id != 0) {
            joined = true;
            out << "joined id=" << n.me().id << " name=" << net::EscapeControls(n.me().name)
                << std::endl;
        }
        // Only when the list may have changed: it is replaced whole, or grows and shrinks.
        const std::vector<Player_data>& list = Lan(d).PlayersData;
        if (joined && !o.quiet && (list.data() != shownList || list.size() != shownCount)) {
            shownList = list.data();
            shownCount = list.size();
            std::string players = PlayersLine(list);
            if (players != shownPlayers) {
                shownPlayers = players;
                out << players << std::endl;
            }
        }
        return std::nullopt;
    });
}

}  // namespace qm
