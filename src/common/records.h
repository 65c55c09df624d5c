// The shared records of the game: questions, recorded answers, players and result rows.
// Plain values; they know nothing of the engine, the network or the file formats.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Stored texts may be null; the game treats a null text as "".
using NullableText = std::optional<std::string>;

inline const std::string& TextOrEmpty(const NullableText& t) {
    static const std::string empty;
    return t ? *t : empty;
}

// One question of the bank (QuestionsList+Question_Data). answer1 is the right answer.
struct Question_Data {
    NullableText question, answer1, answer2, answer3, answer4;
    int32_t time = 0;
    bool operator==(const Question_Data&) const = default;
};

// One question of a question file (ButtonsList+Btn_Data): the same members as Question_Data.
struct Btn_Data {
    NullableText question, answer1, answer2, answer3, answer4;
    int32_t time = 0;
    bool operator==(const Btn_Data&) const = default;
};

// One recorded answer (NetworkManager+Question_form).
struct Question_form {
    NullableText question, rightAnswer, myAnswer;
    int32_t score = 0;
    bool operator==(const Question_form&) const = default;
};

// A list of recorded answers. Copies of a Player_data share it, as the stored graphs may.
using QuestionFormList = std::shared_ptr<std::vector<Question_form>>;

// One player of a networked game (NetworkManager+Player_data). Questions may be null.
struct Player_data {
    int32_t id = 0;
    NullableText name;
    QuestionFormList Questions;
};

// Value equality: same id, name and the same answers (not the same list object).
inline bool SameValues(const Player_data& a, const Player_data& b) {
    if (a.id != b.id || a.name != b.name) return false;
    if (!a.Questions || !b.Questions) return !a.Questions && !b.Questions;
    return *a.Questions == *b.Questions;
}

// One row of the results table.
struct Players_Tabel {
    std::string name;
    int32_t questionsCount = 0, answersCount = 0, rightAnswers = 0, wrongAnswers = 0,
            FinalScore = 0;
    bool operator==(const Players_Tabel&) const = default;
};

// Where a remote call goes.
enum class DeliveryTarget { All, Others, OthersSaved };

}  // namespace qm
