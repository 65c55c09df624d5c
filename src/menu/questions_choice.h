// The create window's choice of the questions a class game draws from: the working bank, as
// always and by default, or a question file of the data folder. A file is read when it is
// chosen, so one that is damaged, empty or a report is refused there with its reason; the game's
// bank reads it again as the game starts (QuizStatics::questionsFile).
#pragma once

#include <string>

#include "engine/engine.h"

namespace qm {

class QuestionsChoice : public Component {
    QM_COMPONENT(QuestionsChoice, Component)
  public:
    static void BindMethods(MethodTable& t);
    Ref<Text> Chosen;        // on the create window: what the game draws from
    Ref<GameObject> Window;  // the chooser: a file browser, the working bank and Close
    Ref<Text> Status;        // the chooser's line: why a file was refused

    // A file handed over by the chooser's browser.
    void ChooseQuestionsFile(std::string path);
    void ChooseWorkingBank();
    // Names the current choice, as the create window opens.
    void ShowChoice();
};

}  // namespace qm
