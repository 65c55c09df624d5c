// The result lists of a networked quiz: the results table (one row per player with the player's
// counts and final score) and the answers list (one row per answer of one player, wrong answers
// highlighted). Their users set the data field, call Prepare() and then Add_Buttons(). Rows have
// no click action. Nothing here knows the network or where the data came from.
#pragma once

#include <vector>

#include "common/records.h"
#include "engine/list_panel.h"
#include "engine/engine.h"

namespace qm {

// Template: five text children (name, questions/answers, right, wrong, final score).
class ButtonsList_players_scores : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_players_scores, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_players_scores() : ListPanel(5) {}

    std::vector<Players_Tabel> Data;  // highest FinalScore first, as the quiz's end orders it

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }

  protected:
    void Start() override { Prepare(); }  // no rows until the quiz hands in its table
};

// Template: three text children (question, right answer, this player's answer) and an image.
class ButtonsList_student_score : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_student_score, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_student_score() : ListPanel(25) {}

    Color WrongAnswered{0.87f, 0.28f, 0.28f, 1};  // row colour of an answer that earned nothing
    Player_data StudentData;                      // whose Questions are shown

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }

  protected:
    void Start() override {
        Prepare();
        Add_Buttons();
    }
};

}  // namespace qm
