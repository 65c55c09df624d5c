// The students list of the report screens: one row per player of the connection manager's
// players' data with the player's name and result; a click opens that student's answers.
// Reads the players' data; knows nothing of where it came from (a quiz or an opened report).
#pragma once

#include <string>

#include "common/records.h"
#include "editor/file_manager.h"
#include "editor/result_lists.h"
#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: two text children, 0 for the name and 1 for the result.
class ButtonsList_students : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_students, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_students() : ListPanel(5) {}

    Ref<ButtonsList_student_score> studentScore;  // the answers list a click opens
    Ref<FileManager> fManager;                    // where a report is saved
    Ref<InputField> SaveFileName;                 // the report's name, without ".rpt"
    Ref<Text> StatusText;                         // what became of a save
    Ref<Text> StudentName;                        // whose answers are shown

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }
    // "right/total": total answers, right = those scored with the right-answer score.
    static std::string GetClientResult(const Player_data& data);
    // Shows the student's answers, as they were when the row was built.
    void OnButtonClick(Player_data data);
    // Writes the players' data as a report into the browser's folder, then hides the browser.
    // An existing report of that name is kept: the teacher is asked for another name.
    void SaveFile();

  protected:
    void Start() override {
        Prepare();
        Add_Buttons();
    }
};

}  // namespace qm
