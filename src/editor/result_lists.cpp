#include "editor/result_lists.h"

#include <string>
#include <vector>

namespace qm {

namespace {
constexpr ListStyle kTableStyle{RowShape::Stretched, true, 1};
// The answers list takes its x and width from the template instead of stretching.
constexpr ListStyle kAnswersStyle{RowShape::TemplateInset, true, 1};
}  // namespace

void ButtonsList_players_scores::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_players_scores::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_players_scores::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_players_scores::ClearButtons);
}

void ButtonsList_players_scores::Add_Buttons() {
    // Places as a class reads them: equal scores share one, the next comes after all of them.
    std::vector<size_t> place(Data.size());
    for (size_t k = 0; k < Data.size(); ++k)
        place[k] = k > 0 && Data[k].FinalScore == Data[k - 1].FinalScore ? place[k - 1] : k + 1;
    Rebuild(kTableStyle, Data.size(), [this, &place](GameObject& row, size_t k) {
        const Players_Tabel& r = Data[k];
        SetRowText(row, kRankText, std::to_string(place[k]));
        if (place[k] <= TopThree.size())
            if (auto* image = row.GetComponent<Image>()) image->color = TopThree[place[k] - 1];
        SetRowText(row, 0, r.name);
        SetRowText(row, 1, std::to_string(r.questionsCount) + "/" + std::to_string(r.answersCount));
        SetRowText(row, 2, std::to_string(r.rightAnswers));
        SetRowText(row, 3, std::to_string(r.wrongAnswers));
        SetRowText(row, 4, std::to_string(r.FinalScore));
    });
}

void ButtonsList_student_score::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_student_score::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_student_score::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_student_score::ClearButtons);
}

void ButtonsList_student_score::Add_Buttons() {
    const std::vector<Question_form> none;
    const auto& answers = StudentData.Questions ? *StudentData.Questions : none;
    Rebuild(kAnswersStyle, answers.size(), [&](GameObject& row, size_t k) {
        const Question_form& q = answers[k];
        SetRowText(row, 0, TextOrEmpty(q.question));
        SetRowText(row, 1, TextOrEmpty(q.rightAnswer));
        SetRowText(row, 2, TextOrEmpty(q.myAnswer));
        if (q.score <= 0)
            if (auto* image = row.GetComponent<Image>()) image->color = WrongAnswered;
    });
}

}  // namespace qm
