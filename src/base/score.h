// What an answer is worth. A recorded answer stores one of these two scores; every count of
// right answers (the quiz, the lists, the reports, the command-line tool) uses the rule below.
#pragma once

#include <cstdint>

namespace qm {

inline constexpr int32_t RightAnswerScore = 10;
inline constexpr int32_t WrongAnswerScore = -10;

// A recorded answer is right when it carries the right-answer score; any other value is not.
constexpr bool IsRightAnswer(int32_t score) {
    return score == RightAnswerScore;
}

}  // namespace qm
