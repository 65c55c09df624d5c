/*
 * Stands in for the quiz controller on the network by storing remote calls as a name, an argument
 * list and a time. The receiving methods pass through Keep, Update throws out what is too old or
 * belongs to a lost connection, and HandOver replays the rest on the controller by looking each
 * name up in its method table. The names given to Bind and Keep must therefore match the
 * controller's.
 */
#include "quiz/quiz_call_buffer.h"

#include <algorithm>

#include "common/quiz_statics.h"
#include "net/network.h"
#include "quiz/network_game_manager.h"
#include "quiz/quiz_records.h"

namespace qm {

void QuizCallBuffer::BindMethods(MethodTable& t) {
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind("Client_Receive_Question", &QuizCallBuffer::Client_Receive_Question, kFromHost);
    t.Bind("Client_Receive_Counter", &QuizCallBuffer::Client_Receive_Counter, kFromHost);
    t.Bind("Client_Receive_TimeFinished", &QuizCallBuffer::Client_Receive_TimeFinished, kFromHost);
    // Bound without the host-only flag, so the sender is checked in the method itself.
    t.Bind("Receive_Scores", &QuizCallBuffer::Receive_Scores, kMethodRemote);
    t.Bind("Server_Client_Receive_EndQuiz", &QuizCallBuffer::Server_Client_Receive_EndQuiz,
           kFromHost);
    t.Bind("RestartNetworkGame", &QuizCallBuffer::RestartNetworkGame, kFromHost);
}

void QuizCallBuffer::Awake() {
    SetInstance(device(), this);
    // Kept end-of-quiz calls carry Players_Tabel rows, which must be decodable before one arrives.
    RegisterQuizRecords(net::Net(device()).argTypes());
    if (!Quiz(device()).controller) Register();
}

void QuizCallBuffer::Register() {
    net::Net(device()).Register(Network_GameManager::kIdentity, *this);
}

void QuizCallBuffer::Update() {
    Device& d = device();
    // Without a controller the calls are ours again (the game scene was left).
    if (!Quiz(d).controller) Register();
    if (!net::Net(d).connected()) {
        // Calls from a lost connection must not reach the controller of a later game.
        calls_.clear();
        return;
    }
    // At time 12 the limit is 7: a call kept at 6.9 goes, one kept at exactly 7 stays.
    const double oldest = d.Time() - kMaxAgeSeconds;
    std::erase_if(calls_, [&](const Call& c) { return c.at < oldest; });
}

void QuizCallBuffer::Keep(std::string op, Args args) {
    // The host's scene starts before anybody has a question, so nothing it gets early is news.
    if (net::Net(device()).serverRunning()) return;
    // At 256 the oldest call makes room, so the list cannot outgrow the limit.
    if (calls_.size() >= kMaxCalls) calls_.erase(calls_.begin());
    calls_.push_back({std::move(op), std::move(args), device().Time()});
}

void QuizCallBuffer::HandOver(Component& controller) {
    // Taken out first, so that a call kept while the replay runs lands in calls_ and cannot
    // disturb the loop.
    std::vector<Call> calls = std::move(calls_);
    calls_.clear();
    for (const Call& c : calls) {
        const Method* m = controller.Methods().Find(c.op);
        // A missing name is a programming error; a call that fails is logged and the next one
        // still runs.
        QM_ASSERT(m != nullptr, "the quiz controller has no operation " + c.op);
        if (auto r = CallMethod(controller, *m, c.args); !r)
            device().log().Warning("Kept call " + c.op + " dropped: " + r.error());
    }
}

void QuizCallBuffer::Client_Receive_Question(std::string question, std::string answer1,
                                             std::string answer2, std::string answer3,
                                             std::string answer4, int32_t time,
                                             int32_t currentAnswers_count) {
    Keep("Client_Receive_Question",
         {std::move(question), std::move(answer1), std::move(answer2), std::move(answer3),
          std::move(answer4), time, currentAnswers_count});
}

void QuizCallBuffer::Client_Receive_Counter(int32_t value) {
    Keep("Client_Receive_Counter", {value});
}

void QuizCallBuffer::Client_Receive_TimeFinished() { Keep("Client_Receive_TimeFinished", {}); }

void QuizCallBuffer::Receive_Scores(int32_t playerID, int32_t result, std::string word,
                                    std::string playerName) {
    // Checked now, while the sender is known; the controller runs it later as a local call.
    if (!Network_GameManager::AnswerIsFromItsPlayer(device(), playerID)) return;
    Keep("Receive_Scores", {playerID, result, std::move(word), std::move(playerName)});
}

void QuizCallBuffer::Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt) {
    Keep("Server_Client_Receive_EndQuiz", {std::move(pt)});
}

void QuizCallBuffer::RestartNetworkGame() { Keep("RestartNetworkGame", {}); }

}  // namespace qm
