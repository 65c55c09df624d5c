/*
 * Fills the panel with a row per question and turns row clicks into events: Add_Buttons attaches
 * the question and its index to the row's button, and OnButtonClick passes them on according to
 * the mode.
 */
#include "editor/buttons_list.h"

namespace qm {

namespace {
constexpr ListStyle kStyle{RowShape::Stretched, true, 1};
}  // namespace

void ButtonsList::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList::Prepare);
    t.Bind("Add_Buttons", &ButtonsList::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList::ClearButtons);
    t.Bind("OnButtonClick", &ButtonsList::OnButtonClick);
}

void ButtonsList::Add_Buttons() {
    Rebuild(kStyle, Buttons_Data.size(), [this](GameObject& row, size_t k) {
        SetRowText(row, 0, TextOrEmpty(Buttons_Data[k].question));
        // The call is made by name, so the string must match the one in BindMethods. A row without
        // a Button shows its text but takes no clicks.
        if (auto* b = row.GetComponent<Button>())
            b->onClick.AddCall(*this, "OnButtonClick", {Buttons_Data[k], static_cast<int32_t>(k)});
    });
}

void ButtonsList::OnButtonClick(Btn_Data data, int32_t index) {
    // With neither mode set, a click does nothing.
    if (ModeSendQuestion) {
        onSendQuestion.Invoke({TextOrEmpty(data.question), TextOrEmpty(data.answer1),
                               TextOrEmpty(data.answer2), TextOrEmpty(data.answer3),
                               TextOrEmpty(data.answer4), data.time});
    } else if (ModeEditQuestion) {
        // The form is activated before the event, so listeners fill a form that is already active.
        if (QusetionForm) QusetionForm->SetActive(true);
        onEditQuestion.Invoke({std::move(data), index});
    }
}

}  // namespace qm
