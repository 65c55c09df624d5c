// The report's Questions view: one row per question asked (its text, right answer, share right
// and the count of each answer given), hardest first; a click opens who answered what. Reads
// the connection manager's players' data, as the students list does.
#pragma once

#include <string>

#include "common/records.h"
#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: three text children (name, answer, points) and an image.
class ButtonsList_question_answers : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_question_answers, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_question_answers() : ListPanel(5) {}

    Color WrongAnswered{0.87f, 0.28f, 0.28f, 1};  // row colour of an answer that earned nothing
    std::string question, rightAnswer;            // the question shown

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }
};

// Template: four text children (question, right answer, share right, the wrong answers given
// with their counts).
class ButtonsList_questions : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_questions, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_questions() : ListPanel(5) {}

    Ref<ButtonsList_question_answers> answers;  // the list a click opens
    Ref<Text> QuestionShown;                    // which question's answers are shown

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }
    // Shows who answered the question (by its text and right answer) what.
    void OnButtonClick(std::string question, std::string rightAnswer);

  protected:
    // Built when first shown, and again whenever shown: a report opened meanwhile shows.
    void OnEnable() override;
};

}  // namespace qm
