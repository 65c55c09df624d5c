// What an answer is worth. A given answer is right when it is the question's right answer; a
// recorded answer stores one of these two scores, and every count of right answers (the quiz,
// the lists, the reports, the command-line tool) uses the rules below.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

inline constexpr int32_t RightAnswerScore = 10;
inline constexpr int32_t WrongAnswerScore = -10;

// A recorded answer is right when it carries the right-answer score, or up to twice it (a fast
// right answer where faster answers score more); any other value is not.
constexpr bool IsRightAnswer(int32_t score) {
    return score >= RightAnswerScore && score <= 2 * RightAnswerScore;
}

// A given answer is right when its text is the question's right answer, whatever position it
// was shown at on the device that gave it.
constexpr bool IsRightAnswer(std::string_view answer, std::string_view rightAnswer) {
    return answer == rightAnswer;
}

constexpr int32_t AnswerScore(bool right) {
    return right ? RightAnswerScore : WrongAnswerScore;
}

}  // namespace qm
