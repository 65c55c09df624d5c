/*
 * Keeps the device's questionsFile, where an empty path stands for the working bank, in step with
 * two texts: the choice in force and the reason a file was refused. A file has to pass
 * ReadQuestionsOf before it replaces the choice. Both choosing methods then redraw through
 * ShowChoice and hide the chooser.
 */
#include "menu/questions_choice.h"

#include <filesystem>

#include "common/quiz_statics.h"
#include "questions/questions_list.h"
#include "services/languages.h"

namespace qm {

namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

void QuestionsChoice::BindMethods(MethodTable& t) {
    t.Bind("ChooseQuestionsFile", &QuestionsChoice::ChooseQuestionsFile);
    t.Bind("ChooseWorkingBank", &QuestionsChoice::ChooseWorkingBank);
    t.Bind("ShowChoice", &QuestionsChoice::ShowChoice);
}

void QuestionsChoice::ChooseQuestionsFile(std::string path) {
    auto read = ReadQuestionsOf(path);
    if (!read) {
        // The choice stays what it was.
        SetTexts(Status.get(), FileName(path) + " cannot be played: " + read.error(),
                 "لا يمكن اللعب بأسئلة " + FileName(path));
        return;
    }
    Quiz(device()).questionsFile = std::move(path);
    ShowChoice();
    if (Window) Window->SetActive(false);
}

void QuestionsChoice::ChooseWorkingBank() {
    Quiz(device()).questionsFile.clear();
    ShowChoice();
    if (Window) Window->SetActive(false);
}

void QuestionsChoice::ShowChoice() {
    const std::string& file = Quiz(device()).questionsFile;
    if (file.empty())
        SetTexts(Chosen.get(), "The question bank", "بنك الأسئلة");
    else
        SetTexts(Chosen.get(), FileName(file), FileName(file));
    // Clears the reason left by an earlier refusal, which does not belong to the choice now shown.
    SetTexts(Status.get(), "", "");
}

}  // namespace qm
