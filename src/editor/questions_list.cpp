/*
 * Shows the players' results by question in two linked lists. The questions list groups the
 * players' data into one row per question with its right answer, score and wrong answers. A click
 * on a row hands that question's texts to the answers list, which looks up the same players' data
 * again and shows one row per student. Neither list keeps results of its own, so rows change only
 * when they are built again.
 */
#include "editor/questions_list.h"

#include "base/score.h"
#include "common/lan_statics.h"
#include "questions/report_questions.h"

namespace qm {

namespace {
constexpr ListStyle kStyle{RowShape::Stretched, true, 1};

bool Arabic(Device& d) {
    return d.settings().GetInt("language") == 1;
}

// "Lyon (2) · Rome (1)": the wrong answers given, most given first (the right one has its own
// column), then the students who gave none.
std::string Counts(const QuestionStats& q, bool arabic) {
    std::string s;
    auto add = [&](const std::string& what, size_t n) {
        if (!s.empty()) s += " · ";
        s += what + " (" + std::to_string(n) + ")";
    };
    for (const AnswerTally& a : q.answers)
        if (!a.right) add(a.answer, a.count);
    // With 5 asked and 3 answered this adds "no answer (2)"; when all answered, nothing is added.
    if (q.asked > q.answered) add(arabic ? "بلا إجابة" : "no answer", q.asked - q.answered);
    return s;
}
}  // namespace

void ButtonsList_question_answers::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_question_answers::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_question_answers::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_question_answers::ClearButtons);
}

void ButtonsList_question_answers::Add_Buttons() {
    const auto who = WhoAnswered(Lan(device()).PlayersData, question, rightAnswer);
    const bool arabic = Arabic(device());
    Rebuild(kStyle, who.size(), [&](GameObject& row, size_t k) {
        SetRowText(row, 0, who[k].name);
        SetRowText(
            row, 1,
            who[k].answer.empty() ? (arabic ? "(بلا إجابة)" : "(no answer)") : who[k].answer);
        SetRowText(row, 2, std::to_string(who[k].score));
        // Right answers keep the template's colour; rows are fresh copies, so no earlier tint has
        // to be undone.
        if (!IsRightAnswer(who[k].score))
            if (auto* image = row.GetComponent<Image>()) image->color = WrongAnswered;
    });
}

void ButtonsList_questions::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_questions::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_questions::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_questions::ClearButtons);
    t.Bind("OnButtonClick", &ButtonsList_questions::OnButtonClick);
}

// Rebuilds on every showing and hides the answers until a question is clicked.
void ButtonsList_questions::OnEnable() {
    Prepare();
    Add_Buttons();
    if (answers) answers->gameObject().SetActive(false);
}

void ButtonsList_questions::Add_Buttons() {
    const auto questions = ReportByQuestion(Lan(device()).PlayersData);
    const bool arabic = Arabic(device());
    Rebuild(kStyle, questions.size(), [&](GameObject& row, size_t k) {
        const QuestionStats& q = questions[k];
        SetRowText(row, 0, q.question);
        SetRowText(row, 1, q.rightAnswer);
        // Students without an answer count in the total too: 3 right of 4 asked ends in "(3/4)".
        SetRowText(row, 2,
                   std::to_string(q.PercentRight()) + "% (" + std::to_string(q.right) + "/" +
                       std::to_string(q.asked) + ")");
        SetRowText(row, 3, Counts(q, arabic));
        if (auto* b = row.GetComponent<Button>())
            b->onClick.AddCall(*this, "OnButtonClick", {q.question, q.rightAnswer});
    });
}

void ButtonsList_questions::OnButtonClick(std::string question, std::string rightAnswer) {
    QM_ASSERT(answers, "the questions list needs its answers list");
    // Must come before the move below, which leaves question's contents unspecified.
    if (QuestionShown) QuestionShown->text = question;
    answers->question = std::move(question);
    answers->rightAnswer = std::move(rightAnswer);
    // Add_Buttons reads both texts set above, so they have to be in place first.
    answers->Prepare();
    answers->Add_Buttons();
    answers->gameObject().SetActive(true);
}

}  // namespace qm
