// The question list of the question editor and of the host's game screen: one row per question
// of the open file. In edit mode a row click opens the question form; in send mode it sends the
// question to every player through onSendQuestion, which the game scene connects to the quiz
// controller. Knows neither the quiz nor the editor's form.
#pragma once

#include <cstdint>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: a button whose first text child shows the question.
class ButtonsList : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList() : ListPanel(5) {}

    bool ModeSendQuestion = false;  // wins over edit mode
    bool ModeEditQuestion = false;
    Ref<GameObject> QusetionForm;
    // The question editor connects here to fill its form: receives (Btn_Data, int32 index).
    UIEvent onEditQuestion;
    // Raised in send mode with the question's texts and time, as the quiz controller's
    // Send_Question_To_Cients takes them: (question, answer1..answer4, int32 time).
    UIEvent onSendQuestion;
    std::vector<Btn_Data> Buttons_Data;  // the open file's questions, in file order

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }
    // A row's click: data as it was when the row was built, index its position.
    void OnButtonClick(Btn_Data data, int32_t index);

  protected:
    void Start() override {
        Prepare();
        Add_Buttons();
    }
};

}  // namespace qm
