#include "editor/students_list.h"

#include <algorithm>

#include "base/score.h"
#include "common/lan_statics.h"

namespace qm {

namespace {
constexpr ListStyle kStyle{RowShape::Stretched, true, 1};
}  // namespace

void ButtonsList_students::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_students::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_students::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_students::ClearButtons);
    t.Bind("OnButtonClick", &ButtonsList_students::OnButtonClick);
}

std::string ButtonsList_students::GetClientResult(const Player_data& data) {
    size_t total = data.Questions ? data.Questions->size() : 0;
    size_t right = data.Questions
                       ? std::count_if(data.Questions->begin(), data.Questions->end(),
                                       [](const Question_form& q) {
                                           return IsRightAnswer(q.score);
                                       })
                       : 0;
    return std::to_string(right) + "/" + std::to_string(total);
}

void ButtonsList_students::Add_Buttons() {
    const std::vector<Player_data>& players = Lan(device()).PlayersData;
    Rebuild(kStyle, players.size(), [&](GameObject& row, size_t k) {
        SetRowText(row, 0, TextOrEmpty(players[k].name));
        SetRowText(row, 1, GetClientResult(players[k]));
        // The click gets the record as it is now, its answers included.
        Player_data copy = players[k];
        if (copy.Questions)
            copy.Questions = std::make_shared<std::vector<Question_form>>(*copy.Questions);
        if (auto* b = row.GetComponent<Button>())
            b->onClick.AddCall(*this, "OnButtonClick", {std::move(copy)});
    });
}

void ButtonsList_students::OnButtonClick(Player_data data) {
    QM_ASSERT(studentScore, "the students list needs its answers list");
    studentScore->StudentData = std::move(data);
    studentScore->Prepare();
    studentScore->Add_Buttons();
    studentScore->gameObject().SetActive(true);
}

}  // namespace qm
