#include "quiz/student_seat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/score.h"
#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "engine/device.h"
#include "lan/join_code.h"
#include "lan/lobby_model.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/game_rules.h"
#include "quiz/seat_game.h"
#include "quiz/seat_loop_impl.h"

namespace qm {

namespace {

constexpr const char* kMenuScene = "MainMenu";
constexpr const char* kGameScene = "QuizScene";
// A seat that lost its host tries to come back this often, this many times (its clock).
constexpr double kRejoinSeconds = 2;
constexpr int kRejoinTries = 30;
// The connection's heartbeat and deadlines are looked at in a seat's step: at least this often.
constexpr int64_t kMostMicrosBetweenSteps = 500000;

// Owns the seat's timed calls; it survives the scenes.
class SeatClock : public Component {
    QM_COMPONENT(SeatClock, Component)
  public:
    static void BindMethods(MethodTable&) {}
};

// The two scenes a seat's device knows, with the models and no interface objects: the lobby's
// connection manager and endpoint, and the seat's side of the game.
void BuildSeatMenu(Device& d) {
    NetworkManager& m = d.CreateObject("NetworkManager").AddComponent<NetworkManager>();
    m.HasLobbyClient = false;  // a seat joins by address
    d.CreateObject(Network_Send_Receive::kIdentity).AddComponent<Network_Send_Receive>();
}

void BuildSeatGame(Device& d) {
    d.CreateObject("SeatGame").AddComponent<SeatGame>();
    // A seat whose host is lost in the game keeps its connection manager to come back with; the
    // lobby model already says it is lost.
    if (NetworkManager* m = NetworkManager::instance(d)) m->onConnectionLost = [](bool) {};
}

// The host's texts are its own manager's; a seat's manager has the same ones.
std::string ReasonKey(const std::string& text, const NetworkManager* m) {
    if (text == net::kRemovedByHostReason) return "removed";
    if (text == net::kWrongJoinCodeReason) return "code";
    if (text == net::kTooManyWrongCodesReason) return "codeGuesses";
    if (text == net::kNeedsJoinCodeReason) return "needCode";
    if (m && text == m->msg_rejected) return "full";
    if (m && text == m->msg_gameHasBeenStarted) return "started";
    return "other";
}

int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

const char* SeatPhaseName(SeatPhase phase) {
    switch (phase) {
        case SeatPhase::Join:
            return "join";
        case SeatPhase::Connecting:
            return "connecting";
        case SeatPhase::Lobby:
            return "lobby";
        case SeatPhase::Ready:
            return "ready";
        case SeatPhase::Question:
            return "question";
        case SeatPhase::Locked:
            return "locked";
        case SeatPhase::Reveal:
            return "reveal";
        case SeatPhase::Results:
            return "results";
        case SeatPhase::Lost:
            return "lost";
        case SeatPhase::Refused:
            return "refused";
    }
    return "join";
}

struct StudentSeat::Impl {
    Impl(net::SharedLoop& loop, double clockSpeed, uint32_t seed)
        : device([seed] {
              DeviceOptions o;  // settings in memory: nothing shared
              o.seed = seed;
              return o;
          }()),
          speed(clockSpeed) {
        net::Net(device, loop);
        device.log().least = Log::Level::Warning;  // a seat passes on only its warnings
        device.log().sink = [this](const Log::Line& l) {
            if (warn && *warn) (*warn)(l.text);
        };
        device.RegisterScene(kMenuScene, BuildSeatMenu);
        device.RegisterScene(kGameScene, BuildSeatGame);
        GameObject& o = device.CreateObject("Seat");
        o.DontDestroyOnLoad();
        clock = &o.AddComponent<SeatClock>();
        Quiz(device).MaxQuestionsCount = QuestionsList::networkingMaxQuestions;
        device.LoadSceneNow(kMenuScene);
        lastMicros = WallMicros();
    }

    Device device;
    double speed;
    Ref<SeatClock> clock;
    std::function<void(const std::string&)>* warn = nullptr;  // the seat's onWarning
    std::function<void(int32_t, int64_t, const std::string&)>* shown = nullptr;
    JoinTarget target;
    bool joining = false;    // asked to join; the lobby model takes over once it connects
    std::string badAddress;  // what Join could not read, shown as a refusal
    int rejoinTries = 0;
    double nextRejoinAt = -1;  // the seat's clock
    bool dirty = true;         // the snapshot is to be made again
    uint64_t lobbySeen = ~0ull, gameSeen = ~0ull;
    int64_t lastMicros = 0;  // the wall time the seat's clock has reached
    SeatState state;
    std::vector<std::pair<int32_t, int64_t>> seen;
    Ref<SeatGame> watched;

    NetworkManager* Manager() { return NetworkManager::instance(device); }
    SeatGame* Game() {
        SeatGame* g = nullptr;
        for (auto& r : device.roots())
            if (r->name == "SeatGame") g = r->GetComponent<SeatGame>();
        if (g && watched.get() != g) {
            watched = g;
            g->onQuestionShown = [this, g](int32_t number) {
                seen.emplace_back(number, WallMicros());
                if (shown && *shown)
                    (*shown)(number, seen.back().second, g->game().currentQuestion);
            };
        }
        return g;
    }

    void Rejoin() {
        net::Network& n = net::Net(device);
        const LobbyModel& lobby = LobbyOf(device);
        if (lobby.join() != LobbyModel::Join::Lost) {
            nextRejoinAt = -1;
            // Back in: a later loss has every try again, as on a device.
            if (lobby.join() == LobbyModel::Join::Admitted && n.inChannel()) rejoinTries = 0;
            return;
        }
        // A try on a connection still being welcomed would be spent for nothing.
        if (n.connected() || n.connecting()) return;
        if (!n.CanRejoin() || rejoinTries >= kRejoinTries) {
            nextRejoinAt = -1;  // given up: nothing to wake for
            return;
        }
        if (nextRejoinAt < 0) nextRejoinAt = device.Time() + kRejoinSeconds;
        if (device.Time() < nextRejoinAt) return;
        rejoinTries += 1;
        nextRejoinAt = device.Time() + kRejoinSeconds;
        if (NetworkManager* m = Manager()) m->Rejoin();
    }

    SeatState Snapshot() {
        SeatState s;
        const LobbyModel& lobby = LobbyOf(device);
        net::Network& n = net::Net(device);
        s.game = lobby.info().game;
        s.host = lobby.info().host;
        s.capacity = lobby.info().capacity;
        s.players = static_cast<int32_t>(lobby.players().size());
        s.id = n.me().id;
        s.name = n.me().name;
        for (const Player_data& p : lobby.players())
            if (p.id == s.id && s.id != 0) s.name = TextOrEmpty(p.name);
        if (!target.address.empty()) s.token = n.RejoinToken(target.address, target.port);
        s.score = 0;
        switch (lobby.join()) {
            case LobbyModel::Join::None:
                s.phase = joining ? SeatPhase::Connecting : SeatPhase::Join;
                break;
            case LobbyModel::Join::Connecting:
                s.phase = SeatPhase::Connecting;
                break;
            case LobbyModel::Join::Refused:
                s.phase = SeatPhase::Refused;
                s.text = lobby.refusal();
                s.reason = ReasonKey(s.text, Manager());
                break;
            case LobbyModel::Join::Lost:
                s.phase = SeatPhase::Lost;
                s.reason = "lost";
                s.text = lobby.refusal();
                break;
            case LobbyModel::Join::Admitted: {
                // A seat that came back with its token is in a running game once the host
                // gives it the turn.
                const SeatGame* g = Game();
                const bool playing = g && (g->game().questionNumber() > 0 || g->game().ended());
                s.phase = lobby.started() || playing ? SeatPhase::Ready : SeatPhase::Lobby;
                break;
            }
        }
        if (!badAddress.empty()) {
            s.phase = SeatPhase::Refused;
            s.reason = "code";
            s.text = badAddress;
        }
        if (SeatGame* g = Game()) GameState(*g, s);
        return s;
    }

    void GameState(const SeatGame& seat, SeatState& s) {
        const bool inGame = s.phase == SeatPhase::Ready;
        if (!inGame && s.phase != SeatPhase::Lost) return;
        const QuizGame& g = seat.game();
        s.score = g.currentScore;
        if (g.ClientQuestionsSaved.Questions)
            for (const Question_form& q : *g.ClientQuestionsSaved.Questions)
                s.mine.push_back({TextOrEmpty(q.question), TextOrEmpty(q.rightAnswer),
                                  TextOrEmpty(q.myAnswer), q.score});
        if (g.ended()) {
            // Equal scores share a place; the next comes after all of them.
            const auto& rows = g.shownTable();
            for (size_t k = 0; k < rows.size(); ++k) {
                const Players_Tabel& r = rows[k];
                const int32_t rank = k > 0 && r.FinalScore == rows[k - 1].FinalScore
                                         ? s.results.back().rank
                                         : static_cast<int32_t>(k) + 1;
                s.results.push_back({rank, TextOrEmpty(r.name), r.questionsCount, r.answersCount,
                                     r.rightAnswers, r.wrongAnswers, r.FinalScore});
                if (s.rank == 0 && s.results.back().name == s.name) s.rank = rank;
            }
        }
        const TurnOutcome outcome = g.outcome();
        const bool answered = g.answeredThisTurn();
        const bool everyone = !g.rules().ScoresOwnAnswer();
        if (everyone) {
            s.mode = "everyone";
            s.answered = g.answeredCount();
            s.of = g.answerersCount();
        }
        if (g.questionNumber() > 0) {
            s.question = {g.questionNumber(), g.env().MaxQuestions(), g.currentQuestion, g.words,
                          seat.time()};
            s.left = seat.left();
            s.chosen = answered ? g.myAnswerNumber : 0;
            if (g.lockedBy() != 0) {
                s.takenBy = g.lockedByName();
                s.takenAt = g.lockedPosition();
            }
            if (g.revealed()) {
                s.right = g.correctAnswerNumber;
                s.banner = outcome == TurnOutcome::Right      ? "right"
                           : outcome == TurnOutcome::Wrong    ? "wrong"
                           : outcome == TurnOutcome::TimedOut ? "timeout"
                                                              : "";
                if (answered && !everyone)
                    s.points = outcome == TurnOutcome::Right ? RightAnswerScore : WrongAnswerScore;
                else if (answered && g.ClientQuestionsSaved.Questions &&
                         !g.ClientQuestionsSaved.Questions->empty())
                    s.points = g.ClientQuestionsSaved.Questions->back().score;
            }
        }
        if (!inGame) return;
        if (g.ended())
            s.phase = SeatPhase::Results;
        else if (g.questionNumber() == 0)
            s.phase = SeatPhase::Ready;
        else if (g.revealed())
            s.phase = SeatPhase::Reveal;
        else if (g.locked() || answered)
            s.phase = SeatPhase::Locked;
        else
            s.phase = SeatPhase::Question;
    }
};

StudentSeat::StudentSeat(SeatLoop& loop, uint32_t seed)
    : impl_(std::make_unique<Impl>(loop.impl_->net, loop.impl_->options.speed, seed)) {
    impl_->warn = &onWarning;
    impl_->shown = &onQuestionShown;
}

StudentSeat::~StudentSeat() = default;

void StudentSeat::Join(SeatJoin join) {
    Impl& m = *impl_;
    Device& d = m.device;
    m.badAddress.clear();
    m.rejoinTries = 0;
    m.dirty = true;
    auto target = ParseJoinTarget(join.address, join.port);
    if (!target) {
        m.badAddress = "not an address, ADDRESS:PORT or join code: " + join.address;
        return;
    }
    // Back to the lobby's scene: a new attempt starts from the menu, as on a device.
    if (d.activeScene() != kMenuScene || !m.Manager()) d.LoadSceneNow(kMenuScene);
    NetworkManager* manager = m.Manager();
    if (!manager) return;
    m.target = *target;
    net::Network& n = net::Net(d);
    if (!join.token.empty()) {
        n.SetRejoinToken(target->address, target->port, join.token);
        // Its game may be under way: the host then sends the turn, with no start to wait for.
        BuildSeatGame(d);
    }
    manager->serverTcpPort = target->port;
    m.joining = true;
    // As typed, read again at the target's port: a join code's key goes with it.
    manager->Private_Connect_To_Server(join.address, std::move(join.name));
}

bool StudentSeat::Answer(int32_t position) {
    SeatGame* g = impl_->Game();
    if (!g || !g->Answer(position)) return false;
    impl_->dirty = true;
    return true;
}

void StudentSeat::Leave() {
    Impl& m = *impl_;
    m.joining = false;
    m.badAddress.clear();
    // The manager tells the lobby model once the connection has ended.
    if (NetworkManager* manager = m.Manager()) manager->Client_Disconnect();
    m.dirty = true;
}

const SeatState& StudentSeat::state() const {
    return impl_->state;
}

void StudentSeat::After(double seconds, std::function<void()> fn) {
    Impl& m = *impl_;
    m.device.After(*m.clock, seconds, [this, fn = std::move(fn)] {
        fn();
        impl_->dirty = true;
    });
}

int32_t StudentSeat::RightPositionForRigs() const {
    SeatGame* g = impl_->Game();
    if (!g || g->game().questionNumber() == 0 || g->game().revealed()) return 0;
    return g->game().correctAnswerNumber;
}

const std::vector<std::pair<int32_t, int64_t>>& StudentSeat::questionsSeen() const {
    return impl_->seen;
}

std::vector<std::pair<int32_t, std::string>> StudentSeat::PlayersForRigs() const {
    std::vector<std::pair<int32_t, std::string>> players;
    for (const Player_data& p : LobbyOf(impl_->device).players())
        players.emplace_back(p.id, TextOrEmpty(p.name));
    return players;
}

bool StudentSeat::TriesToRejoin() const {
    Impl& m = *impl_;
    net::Network& n = net::Net(m.device);
    return LobbyOf(m.device).join() == LobbyModel::Join::Lost && n.CanRejoin() &&
           (m.rejoinTries < kRejoinTries || n.connecting());
}

int64_t StudentSeat::DueAtMicros() const {
    Impl& m = *impl_;
    if (m.dirty || net::Net(m.device).HasEvents()) return m.lastMicros;
    int64_t due = m.lastMicros + kMostMicrosBetweenSteps;
    const int64_t next = m.device.NextWorkMicros();
    if (next != INT64_MAX) {
        const double ahead = static_cast<double>(next - m.device.TimeMicros()) / m.speed;
        due = std::min(due, m.lastMicros + static_cast<int64_t>(std::ceil(ahead)));
    }
    // A try under way wakes the seat by its own events: the time for the next one has passed,
    // and waking for it would leave the loop no time to wait on the connection.
    const net::Network& n = net::Net(m.device);
    if (m.nextRejoinAt >= 0 && !n.connected() && !n.connecting()) {
        const double ahead = (m.nextRejoinAt - m.device.Time()) * 1e6 / m.speed;
        due = std::min(due, m.lastMicros + static_cast<int64_t>(std::ceil(ahead)));
    }
    return due;
}

void StudentSeat::Step(int64_t nowMicros) {
    Impl& m = *impl_;
    const int64_t dt =
        std::llround(static_cast<double>(std::max<int64_t>(0, nowMicros - m.lastMicros)) * m.speed);
    m.lastMicros = nowMicros;
    m.device.Frame(dt);
    m.Rejoin();
    m.device.log().Clear();  // the lines went to the sink; a seat keeps none
    const LobbyModel& lobby = LobbyOf(m.device);
    if (lobby.join() != LobbyModel::Join::None) m.joining = false;
    SeatGame* g = m.Game();
    const uint64_t gameVersion = g ? g->version() : 0;
    if (!m.dirty && lobby.version() == m.lobbySeen && gameVersion == m.gameSeen) return;
    m.dirty = false;
    m.lobbySeen = lobby.version();
    m.gameSeen = gameVersion;
    SeatState next = m.Snapshot();
    if (next == m.state) return;
    m.state = std::move(next);
    if (onChanged) onChanged(m.state);
}

}  // namespace qm
