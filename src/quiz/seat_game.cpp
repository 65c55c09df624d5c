#include "quiz/seat_game.h"

#include <algorithm>
#include <utility>

#include "base/score.h"
#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "quiz/network_game_manager.h"
#include "quiz/quiz_operations.h"
#include "quiz/quiz_records.h"

namespace qm {

namespace {
// As a student's controller: the reveal two seconds after the lock, the own score two seconds
// after the answer.
constexpr double kRevealSeconds = 2;
}  // namespace

void SeatGame::BindMethods(MethodTable& t) {
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind(quiz_op::Client_Receive_Question, &SeatGame::Client_Receive_Question, kFromHost);
    t.Bind(quiz_op::Client_Receive_Counter, &SeatGame::Client_Receive_Counter, kFromHost);
    t.Bind(quiz_op::Client_Receive_TimeFinished, &SeatGame::Client_Receive_TimeFinished, kFromHost);
    t.Bind(quiz_op::Receive_Scores, &SeatGame::Receive_Scores, kMethodRemote);
    t.Bind(quiz_op::Server_Client_Receive_EndQuiz, &SeatGame::Server_Client_Receive_EndQuiz,
           kFromHost);
    t.Bind(quiz_op::RestartNetworkGame, &SeatGame::RestartNetworkGame, kFromHost);
}

void SeatGame::Awake() {
    Device& d = device();
    Lan(d).classGameStarting = false;
    Quiz(d).isNetworking = true;
    net::Network& n = net::Net(d);
    RegisterQuizRecords(n.argTypes());
    // The host's first question may have come while this scene loaded: the layer held it.
    n.Register(Network_GameManager::kIdentity, *this);
}

void SeatGame::Client_Receive_Question(std::string question, std::string answer1,
                                       std::string answer2, std::string answer3,
                                       std::string answer4, int32_t time,
                                       int32_t currentAnswers_count) {
    Turn t;
    t.number = currentAnswers_count;
    t.time = time >= 1 ? time : 0;
    t.left = t.time > 0 ? t.time : -1;
    t.question = std::move(question);
    t.right = answer1;
    // An empty third answer with a fourth present shows the fourth third, as on a screen.
    t.answers = {answer1, std::move(answer2)};
    if (!answer3.empty()) t.answers.push_back(std::move(answer3));
    if (!answer4.empty()) t.answers.push_back(std::move(answer4));
    // Every position swaps with one drawn from the whole list, as the controller shuffles.
    const int32_t n = static_cast<int32_t>(t.answers.size());
    for (int32_t i = 0; i < n; ++i) std::swap(t.answers[i], t.answers[device().RandomRange(0, n)]);
    for (int32_t i = 0; i < n; ++i)
        if (t.answers[i] == answer1) t.rightPosition = i + 1;
    turn_ = std::move(t);
    Changed();
    if (onQuestionShown) onQuestionShown(turn_.number);
}

void SeatGame::Client_Receive_Counter(int32_t value) {
    turn_.left = value;
    Changed();
}

void SeatGame::Client_Receive_TimeFinished() {
    if (turn_.number == 0) return;
    turn_.left = 0;
    turn_.timedOut = true;
    if (!turn_.locked) {
        turn_.locked = true;
        const int32_t number = turn_.number;
        device().After(*this, kRevealSeconds, [this, number] { Reveal(number); });
    }
    Changed();
}

void SeatGame::Receive_Scores(int32_t playerID, int32_t result, std::string word,
                              std::string playerName) {
    Device& d = device();
    if (!Network_GameManager::AnswerIsFromItsPlayer(d, playerID)) return;
    auto at = std::find(turn_.answers.begin(), turn_.answers.end(), word);
    if (at == turn_.answers.end()) return;  // an answer to an earlier question
    if (std::find(turn_.answered.begin(), turn_.answered.end(), playerID) != turn_.answered.end())
        return;  // one answer per player and turn
    turn_.answered.push_back(playerID);
    // Recorded for its player as on every device, right only when it is this question's.
    if (result != RightAnswerScore || word != turn_.right) result = WrongAnswerScore;
    auto& players = Lan(d).PlayersData;
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == playerID; });
    if (it != players.end()) {
        if (!it->Questions) it->Questions = std::make_shared<std::vector<Question_form>>();
        it->Questions->push_back({turn_.question, turn_.right, word, result});
    }
    // The first answer takes the question: its player and position are what every screen marks.
    if (turn_.takenBy.empty()) {
        turn_.takenBy = std::move(playerName);
        turn_.takenAt = static_cast<int32_t>(at - turn_.answers.begin()) + 1;
    }
    if (!turn_.locked) {
        turn_.locked = true;
        const int32_t number = turn_.number;
        d.After(*this, kRevealSeconds, [this, number] { Reveal(number); });
    }
    Changed();
}

bool SeatGame::Answer(int32_t position) {
    if (turn_.number == 0 || turn_.locked || turn_.chosen != 0 || ended_) return false;
    if (position < 1 || position > static_cast<int32_t>(turn_.answers.size())) return false;
    Device& d = device();
    net::Network& n = net::Net(d);
    const std::string& word = turn_.answers[position - 1];
    const int32_t points = position == turn_.rightPosition ? RightAnswerScore : WrongAnswerScore;
    turn_.chosen = position;
    turn_.points = points;
    mine_.push_back({turn_.question, turn_.right, word, points});
    const int32_t number = turn_.number;
    d.After(*this, kRevealSeconds, [this, number, points] {
        score_ = std::max(0, score_ + points);
        if (turn_.number == number) Changed();
    });
    NetworkManager* manager = NetworkManager::instance(d);
    // To All: it runs here at once too, and locks this seat before a second tap can count.
    n.Send(Network_GameManager::kIdentity, quiz_op::Receive_Scores, net::Target::All,
           {n.me().id, points, word, manager ? manager->PlayerName : std::string()});
    Changed();
    return true;
}

void SeatGame::Reveal(int32_t number) {
    if (turn_.number != number || turn_.revealed) return;
    turn_.revealed = true;
    Changed();
}

void SeatGame::Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt) {
    results_ = std::move(pt);
    ended_ = true;
    Changed();
}

void SeatGame::RestartNetworkGame() {
    turn_ = Turn{};
    score_ = 0;
    ended_ = false;
    results_.clear();
    mine_.clear();
    for (Player_data& p : Lan(device()).PlayersData)
        if (p.Questions) p.Questions->clear();
    Changed();
}

}  // namespace qm
