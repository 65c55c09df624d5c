// A report by question: each question a class was asked (its text and right answer) with how
// the class answered it, hardest first; and for one question, who answered what. Plain values
// from the players' recorded answers; nothing here knows screens, files or printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace qm {

struct AnswerTally {
    std::string answer;
    size_t count = 0;
    bool right = false;
    bool operator==(const AnswerTally&) const = default;
};

struct QuestionStats {
    std::string question, rightAnswer;
    size_t asked = 0;     // recorded answers to it, one per player each time it was asked
    size_t answered = 0;  // of those, the ones with an answer given
    size_t right = 0;
    // The right answer first (also when nobody gave it), then the others, most given first
    // (ties in the order first given). No answer is not among them: asked - answered.
    std::vector<AnswerTally> answers;

    // right / asked as a whole percentage, rounded half up.
    size_t PercentRight() const;
};

// Questions are the same when their text and right answer are: one text asked with two right
// answers is two questions. Hardest first (the lowest share right); ties keep the order the
// questions were asked in, as far as the lists tell it: the earliest place a question holds in
// any player's list, then the player's order.
std::vector<QuestionStats> ReportByQuestion(const std::vector<Player_data>& players);

struct PlayerAnswer {
    std::string name, answer;  // answer "" when none was given
    int32_t score = 0;
    bool operator==(const PlayerAnswer&) const = default;
};

// Who answered the question (by text and right answer) what, in the players' order; a player
// asked it twice is listed twice.
std::vector<PlayerAnswer> WhoAnswered(const std::vector<Player_data>& players,
                                      std::string_view question, std::string_view rightAnswer);

}  // namespace qm
