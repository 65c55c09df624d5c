// Headless play of a class game once its game scene is up: a player that answers each question
// after a think time, pressing an answer button as a student at a device would, and the results
// and answers as JSON lines. Used by `quillmark host --play` and `quillmark bot --answer`.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "common/records.h"
#include "engine/engine.h"

namespace qm {

// First: always the answer at the first position.
enum class AnswerMode { None, Right, Wrong, Random, First };

// When a headless command next has something of its own to do, in the device's time (seconds),
// so that a device on the wall clock can sleep until then. Each step lowers it.
struct Wakes {
    double at = 1e18;
    void At(double seconds) {
        if (seconds < at) at = seconds;
    }
};

std::optional<AnswerMode> ParseAnswerMode(std::string_view text);

// Each question's right answer (its first) by the question's text.
std::map<std::string, std::string> AnswerKey(const std::vector<Question_Data>& questions);

class QuizPlayer {
  public:
    // A player thinks `thinkSeconds` and up to `spreadSeconds` more, drawn anew for each question.
    QuizPlayer(AnswerMode mode, double thinkSeconds, double spreadSeconds = 0)
        : mode_(mode), think_(thinkSeconds), spread_(spreadSeconds) {}

    // After every frame in the game scene: notices a new question and answers it once the think
    // time (of the device's clock) has passed, unless the turn is locked by then.
    void Step(Device& d, Wakes& wakes);
    // The end window shows the results.
    static bool Ended(Device& d);

    // A question as first seen here: its number in the game and the wall-clock time (steady
    // clock, microseconds) of the frame that showed it.
    struct Seen {
        int32_t number;
        int64_t wallMicros;
        std::string question;
    };
    // The questions seen since the last call, and the reveals (a question's number, the time).
    std::vector<Seen> TakeSeen();
    std::vector<Seen> TakeReveals();
    // Each question's right answer by its text: where the game tells no device before the
    // reveal, a player that answers right or wrong on purpose needs the host's question file.
    void SetAnswerKey(std::map<std::string, std::string> key) { key_ = std::move(key); }

  private:
    void Watch(Device& d);
    // The answer button to press for the shown question, 0 for none.
    int32_t Choose(Device& d) const;
    AnswerMode mode_;
    double think_, spread_;
    Ref<Component> watched_;  // the controller whose questions are being noted
    uint64_t turn_ = 0;
    double answerAt_ = -1;
    std::vector<Seen> seen_, reveals_;
    uint64_t revealedTurn_ = 0;
    std::map<std::string, std::string> key_;
};

// The class game in its scene on a headless device, from the first question to the end: the
// player answers, every question seen is printed as "question n=N at_us=T" (T on the steady
// clock, which all processes of a machine share), and at the end the results are printed as JSON
// lines. On the host a report of every player's answers is saved too, when a path is given.
class HeadlessGame {
  public:
    struct Options {
        AnswerMode mode = AnswerMode::None;
        double thinkSeconds = 0.5;
        double thinkSpreadSeconds = 0;
        std::string report;         // the host's report file; "" for none
        double endWaitSeconds = 2;  // the host: the longest wait for the students to leave
        std::map<std::string, std::string> answerKey;  // see QuizPlayer::SetAnswerKey
    };
    HeadlessGame(bool host, Options options)
        : host_(host),
          options_(std::move(options)),
          player_(options_.mode, options_.thinkSeconds, options_.thinkSpreadSeconds) {
        player_.SetAnswerKey(options_.answerKey);
    }

    // After every frame in the game scene; an exit status once the game is over.
    std::optional<int> Step(Device& d, std::ostream& out, Wakes& wakes);

  private:
    bool host_;
    Options options_;
    QuizPlayer player_;
    bool ended_ = false;
    int64_t endedAt_ = 0;  // steady clock, microseconds
};

// {"results":[{"name":..,"questionsCount":..,"answersCount":..,"rightAnswers":..,
// "wrongAnswers":..,"FinalScore":..},...]} on one line.
std::string ResultsJson(const std::vector<Players_Tabel>& table);
// {"answers":[{"question":..,"rightAnswer":..,"myAnswer":..,"score":..},...]} on one line.
std::string AnswersJson(const std::vector<Question_form>& answers);
// The table that the end window shows on this device; empty before the end.
std::vector<Players_Tabel> ShownResults(Device& d);
// This device's own answers of the game.
std::vector<Question_form> OwnAnswers(Device& d);

}  // namespace qm
