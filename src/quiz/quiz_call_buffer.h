// Keeps the quiz's remote calls that reach a student before its game scene has started. The host
// sends its first question as its own game scene starts, while a student loads the same scene a
// network trip later; without this the student would miss that question. The buffer sits on the
// connection manager's object, which survives the load, answers to the quiz controller's identity
// until the controller starts, and then hands the calls over in the order they came.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"

namespace qm {

class QuizCallBuffer : public Component {
    QM_COMPONENT(QuizCallBuffer, Component)
public:
    static QuizCallBuffer* instance(Device& d) { return InstanceOf<QuizCallBuffer>(d); }
    static void BindMethods(MethodTable& t);

    // Bounds: a scene load takes a second, so older calls belong to no game that is starting.
    static constexpr size_t kMaxCalls = 256;
    static constexpr double kMaxAgeSeconds = 5;

    // The controller's receiving operations, with its flags: each call is kept.
    void Client_Receive_Question(std::string question, std::string answer1, std::string answer2,
                                 std::string answer3, std::string answer4, int32_t time,
                                 int32_t currentAnswers_count);
    void Client_Receive_Counter(int32_t value);
    void Client_Receive_TimeFinished();
    void Receive_Scores(int32_t playerID, int32_t result, std::string word, std::string playerName);
    void Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt);
    void RestartNetworkGame();

    // Runs the kept calls on the controller, oldest first; afterwards none are kept.
    void HandOver(Component& controller);
    size_t kept() const { return calls_.size(); }

protected:
    void Awake() override;
    void Update() override;

private:
    struct Call {
        std::string op;
        Args args;
        double at;
    };
    void Keep(std::string op, Args args);
    void Register();
    std::vector<Call> calls_;
};

}  // namespace qm
