/*
 * Runs a student's seat in a class game without the game scene's controller: it owns one quiz
 * model and serves as both its environment and its view. Remote calls arrive under the
 * controller's identity and go straight to the model, which calls back here for timers, random
 * numbers, sending and names, and to report what changed. From those reports the seat keeps the
 * question's time and the seconds left. Awake must run before any remote call can reach the seat.
 */
#include "quiz/seat_game.h"

#include <algorithm>
#include <utility>

#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "lan/lobby_model.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "quiz/game_rules.h"
#include "quiz/network_game_manager.h"
#include "quiz/quiz_operations.h"
#include "quiz/quiz_records.h"

namespace qm {

// Receive_Scores alone lacks the host-only flag, because answers come from other players too; the
// model checks the sender against the player named in the answer.
void SeatGame::BindMethods(MethodTable& t) {
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind(quiz_op::Client_Receive_Question, &SeatGame::Client_Receive_Question, kFromHost);
    t.Bind(quiz_op::Client_Receive_Counter, &SeatGame::Client_Receive_Counter, kFromHost);
    t.Bind(quiz_op::Client_Receive_TimeFinished, &SeatGame::Client_Receive_TimeFinished, kFromHost);
    t.Bind(quiz_op::Receive_Scores, &SeatGame::Receive_Scores, kMethodRemote);
    t.Bind(quiz_op::Server_Client_Receive_EndQuiz, &SeatGame::Server_Client_Receive_EndQuiz,
           kFromHost);
    t.Bind(quiz_op::RestartNetworkGame, &SeatGame::RestartNetworkGame, kFromHost);
    t.Bind(quiz_op::Client_Receive_OpenQuestion, &SeatGame::Client_Receive_OpenQuestion, kFromHost);
    t.Bind(quiz_op::Client_Receive_AnswerCount, &SeatGame::Client_Receive_AnswerCount, kFromHost);
    t.Bind(quiz_op::Client_Receive_Reveal, &SeatGame::Client_Receive_Reveal, kFromHost);
}

SeatGame::SeatGame() : game_(ClassGameRules()) {
    game_.Bind(*this, this);
}

void SeatGame::Awake() {
    Device& d = device();
    Lan(d).classGameStarting = false;
    Quiz(d).isNetworking = true;
    net::Network& n = net::Net(d);
    // The row type of the results table has to be known before Register, since calls can reach the
    // seat from then on.
    RegisterQuizRecords(n.argTypes());
    // The host's first question may have come while this scene loaded: the layer held it.
    n.Register(Network_GameManager::kIdentity, *this);
}

// ---- the host's calls

void SeatGame::Client_Receive_Question(std::string question, std::string answer1,
                                       std::string answer2, std::string answer3,
                                       std::string answer4, int32_t time,
                                       int32_t currentAnswers_count) {
    game_.QuestionArrived(question, answer1, answer2, answer3, answer4, time, currentAnswers_count);
}

void SeatGame::Client_Receive_Counter(int32_t value) {
    game_.CounterArrived(value);
}

void SeatGame::Client_Receive_TimeFinished() {
    game_.TimeFinished();
}

void SeatGame::Receive_Scores(int32_t playerID, int32_t result, std::string word,
                              std::string playerName) {
    // The network's current sender goes along with the answer so that the model can refuse one
    // sent in another player's name.
    game_.AnswerArrived(net::Net(device()).sender(), playerID, result, word, playerName);
}

void SeatGame::Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt) {
    game_.EndArrived(std::move(pt));
}

void SeatGame::Client_Receive_OpenQuestion(std::string question, std::string answer1,
                                           std::string answer2, std::string answer3,
                                           std::string answer4, int32_t time, int32_t number) {
    game_.OpenQuestionArrived(question, answer1, answer2, answer3, answer4, time, number);
}

void SeatGame::Client_Receive_AnswerCount(int32_t answered, int32_t of) {
    game_.AnswersCountArrived(answered, of);
}

void SeatGame::Client_Receive_Reveal(int32_t right, int32_t points) {
    game_.RevealArrived(right, points);
}

void SeatGame::RestartNetworkGame() {
    game_.Restart();
}

// Returns false, with no change reported, before the first question (number 0), after the end, or
// when the model has no answer at that position.
bool SeatGame::Answer(int32_t position) {
    // One answer a turn, and none once the question is taken.
    if (game_.questionNumber() == 0 || game_.locked() || game_.ended()) return false;
    // Tested apart from the lock, because where everyone answers a turn can stay open after this
    // player has answered.
    if (game_.answeredThisTurn()) return false;
    if (!game_.Answer(position)) return false;
    Changed();
    return true;
}

// ---- what the game needs of this device

void SeatGame::Schedule(QuizStep step, double seconds) {
    // The id tells apart two schedules of the same step. If Result is pending as id 4, is
    // cancelled and then scheduled again as id 5, the timer of id 4 finds no matching pair and
    // does nothing, while that of id 5 still runs.
    const uint64_t id = ++nextStep_;
    steps_.emplace_back(step, id);
    device().After(*this, seconds, [this, step, id] {
        auto it = std::find(steps_.begin(), steps_.end(), std::make_pair(step, id));
        if (it == steps_.end()) return;  // cancelled
        // Removed before the step runs, because the step may schedule or cancel others and so
        // invalidate the iterator.
        steps_.erase(it);
        game_.RunStep(step);
        Changed();
    });
}

// Drops every pending entry of this step, whatever its id. The device's timers are left to fire
// and find nothing.
void SeatGame::Cancel(QuizStep step) {
    std::erase_if(steps_, [step](const auto& s) { return s.first == step; });
}

int32_t SeatGame::RandomRange(int32_t min, int32_t max) {
    return device().RandomRange(min, max);
}

void SeatGame::Send(const char* op, net::Target target, Args args) {
    net::Net(device()).Send(Network_GameManager::kIdentity, op, target, std::move(args));
}

void SeatGame::SendToPlayer(int32_t playerId, const char* op, Args args) {
    net::Net(device()).SendToPlayer(playerId, Network_GameManager::kIdentity, op, std::move(args));
}

// The reference is to a member emptied on each call, so anything a caller adds to the list is gone
// at the next one.
std::vector<Player_data>& SeatGame::Players() {
    // Nobody's answers are recorded here but the seat's own (the model keeps those): a seat
    // shows no other player's, and the host's records are the game's.
    noRecords_.clear();
    return noRecords_;
}

// The lobby's list comes first; the seat's own name is the fallback while the lobby does not hold
// it, and any other unknown id gives an empty string.
std::string SeatGame::PlayerName(int32_t id) {
    for (const Player_data& p : LobbyOf(device()).players())
        if (p.id == id) return TextOrEmpty(p.name);
    return id == MyId() ? MyName() : std::string();
}

int32_t SeatGame::MyId() const {
    return net::Net(device()).me().id;
}

std::string SeatGame::MyName() const {
    const NetworkManager* manager = NetworkManager::instance(device());
    return manager ? manager->PlayerName : std::string();
}

Log& SeatGame::log() {
    return device().log();
}

int32_t SeatGame::MaxQuestions() const {
    return Quiz(device()).MaxQuestionsCount;
}

void SeatGame::SetMaxQuestions(int32_t count) {
    Quiz(device()).MaxQuestionsCount = count;
}

// ---- what changed

void SeatGame::QuestionShown(int32_t time) {
    // A time of 20 gives 20 for both fields; 0 or less gives a time of 0 and -1 seconds left,
    // which marks an untimed question apart from a countdown that has reached 0.
    time_ = time >= 1 ? time : 0;
    left_ = time_ > 0 ? time_ : -1;
    Changed();
    if (onQuestionShown) onQuestionShown(game_.questionNumber());
}

void SeatGame::CounterShown(int32_t seconds) {
    left_ = seconds;
    Changed();
}

void SeatGame::Locked() {
    // A time-out sets the count to 0 even if the host's last tick did not arrive; a lock by an
    // answer keeps the last value received.
    if (game_.timedOut()) left_ = 0;
    Changed();
}

void SeatGame::Restarted() {
    // Back to the values of an untimed question, so no seconds from the old game remain.
    left_ = -1;
    time_ = 0;
    Changed();
}

}  // namespace qm
