/*
 * Fills the result lists from data their users set beforehand. The players' table sizes its panel
 * for every row in Add_Buttons but makes only the rows near the view; Update then calls
 * BuildInView again to make more as the view moves. The places, the row counts and the early last
 * row carry over between those calls, so Data should stay unchanged until the next Add_Buttons.
 * The answers list is rebuilt in one go.
 */
#include "editor/result_lists.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

namespace {
constexpr ListStyle kTableStyle{RowShape::Stretched, true, 1};
constexpr size_t kRowsAhead = 16;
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
    place_.assign(Data.size(), 0);
    // Only neighbours are compared, so Data must already be sorted by FinalScore. Scores 90, 80,
    // 80, 70 get places 1, 2, 2, 4.
    for (size_t k = 0; k < Data.size(); ++k)
        place_[k] = k > 0 && Data[k].FinalScore == Data[k - 1].FinalScore ? place_[k - 1] : k + 1;
    MeasureRow(*this, *CloneButton);
    RemoveRows();
    // Reset together with the rows: BuildInView counts from built_ and would otherwise skip the
    // top of the new table.
    built_ = 0;
    lastRow_ = nullptr;
    total_ = Data.size();
    FitPanel(*this, kTableStyle, Parts(), total_);
    BuildInView();
    FillPodium();
}

void ButtonsList_players_scores::FillPodium() {
    // ClearButtons zeroes total_ but leaves Data alone, so the smaller of the two hides every step
    // after a clear.
    const size_t held = std::min(total_, Data.size());
    for (size_t k = 0; k < Podium.size(); ++k) {
        const PodiumStep& s = Podium[k];
        if (GameObject* step = s.step.get()) step->SetActive(k < held);
        if (k >= held) continue;
        const size_t place = place_[k];  // at most k + 1: within the marked three
        if (Text* t = s.name.get()) t->text = Data[k].name;
        if (Text* t = s.score.get()) t->text = std::to_string(Data[k].FinalScore);
        if (Text* t = s.place.get()) t->text = std::to_string(place);
        if (Image* block = s.block.get()) block->color = TopThree[place - 1];
    }
}

void ButtonsList_players_scores::ClearButtons() {
    RemoveRows();
    built_ = total_ = 0;
    lastRow_ = nullptr;
    place_.clear();
    FillPodium();
}

void ButtonsList_players_scores::BuildInView() {
    // Data may have been shortened since Add_Buttons; rows past its end are not made. Past the
    // check below, total is at least 1, so total - 1 cannot wrap.
    const size_t total = std::min(total_, Data.size());
    if (built_ >= total || !DataPanel) return;
    // Down to a screenful below the view's bottom edge, and a few more, so a scroll meets made
    // rows.
    size_t wanted = total;
    const GameObject* view = DataPanel->gameObject().parent();
    const RectTransform* viewRect = view ? view->GetComponent<RectTransform>() : nullptr;
    const float pitch = ContentHeight + static_cast<float>(ContentSpace);
    if (viewRect && pitch > 0) {
        // Measured in rows: scrolled by 100 in a view 500 high with a pitch of 50, reach is (100 +
        // 1000) / 50 = 22, so 38 rows are wanted. Without a view or a positive pitch all rows are
        // made.
        const float reach =
            (std::max(0.f, DataPanel->anchoredPosition.y) + 2 * viewRect->WorldRect().h) / pitch;
        if (reach + kRowsAhead < static_cast<float>(total))
            wanted = static_cast<size_t>(reach) + kRowsAhead;
    }
    const size_t above = total - 1;
    while (built_ < std::min(wanted, above)) BuildRow(built_++);
    // The early last row is not counted in built_, which stays the length of the unbroken run from
    // the top.
    if (built_ < above) {
        if (!lastRow_.get()) lastRow_ = &BuildRow(above);
        return;
    }
    // Every row above the last is made: the last one comes after them.
    if (GameObject* last = lastRow_.get())
        DataPanel->gameObject().MoveChildrenToEnd({last});
    else
        BuildRow(above);
    lastRow_ = nullptr;
    built_ = total;
}

GameObject& ButtonsList_players_scores::BuildRow(size_t k) {
    GameObject& row = AddRow(*this, kTableStyle, Parts(), k, std::to_string(k));
    const Players_Tabel& r = Data[k];
    SetRowText(row, kRankText, std::to_string(place_[k]));
    // Goes by place, not by row: places 1, 2, 3, 3 colour four rows.
    if (place_[k] <= TopThree.size())
        if (auto* image = row.GetComponent<Image>()) image->color = TopThree[place_[k] - 1];
    SetRowText(row, 0, r.name);
    SetRowText(row, 1, std::to_string(r.questionsCount) + "/" + std::to_string(r.answersCount));
    SetRowText(row, 2, std::to_string(r.rightAnswers));
    SetRowText(row, 3, std::to_string(r.wrongAnswers));
    SetRowText(row, 4, std::to_string(r.FinalScore));
    return row;
}

void ButtonsList_student_score::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_student_score::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_student_score::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_student_score::ClearButtons);
}

void ButtonsList_student_score::Add_Buttons() {
    // Stands in when the player has no Questions, giving a list of zero rows; it must live until
    // Rebuild has returned.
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
