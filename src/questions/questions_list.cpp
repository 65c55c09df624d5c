#include "questions/questions_list.h"

#include "questions/stored_files.h"

namespace qm {

size_t CountLines(std::string_view text) {
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\n' || text[i] == '\r') ++lines;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
    return lines;
}

void QuestionsLevel::BindMethods(MethodTable& t) {
    t.Bind("ImportQuestions", &QuestionsLevel::ImportQuestions);
}

void QuestionsLevel::ImportQuestions() {
    std::string path = device().dataDir() + "/" + kImportedLevelFile;
    auto text = ReadFileText(path);
    if (!text) {
        device().log().Error("File not found! " + path);
        return;
    }
    device().log().Info(std::to_string(CountLines(*text)));
    QuestionDataData->clear();
    *QuestionDataData = ParseQuestionList(*text);
}

void QuestionsList::BindMethods(MethodTable& t) {
    t.Bind("LoadQuestionNow", &QuestionsList::LoadQuestionNow);
    t.Bind("NextQuestion", &QuestionsList::NextQuestion);
    t.Bind("CheckIfQuestionsEndReloadThemAgain", &QuestionsList::CheckIfQuestionsEndReloadThemAgain);
    t.Bind("SaveFile", &QuestionsList::SaveFile);
    t.Bind("ExportQuestions", &QuestionsList::ExportQuestions);
    t.Bind("ImportQuestions", &QuestionsList::ImportQuestions);
}

void QuestionsList::Start() {
    FilePath = device().dataDir() + "/";
    QuizStatics& quiz = Quiz(device());
    int32_t count;
    if (quiz.isNetworking) {
        count = networkingMaxQuestions;  // the host loads the working bank next
    } else {
        GameObject* levels = LevelQuestionObject.get();
        GameObject* level = levels ? levels->Child(static_cast<size_t>(quiz.currentLevel)) : nullptr;
        QuestionsLevel* ql = level ? level->GetComponent<QuestionsLevel>() : nullptr;
        QM_ASSERT(ql != nullptr, "no question list for level " + std::to_string(quiz.currentLevel + 1));
        QuestionDataData = ql->QuestionDataData;  // the same list: draws empty the level's list too
        count = static_cast<int32_t>(QuestionDataData->size());
    }
    levelmaxQuestions = count;
    if (Component* c = quiz.controller.get()) device().Call(*c, "UpdateQuestionsNumber", {count});
}

void QuestionsList::LoadQuestionNow() { Draw(true); }
void QuestionsList::NextQuestion() { Draw(false); }

void QuestionsList::Draw(bool firstOfGame) {
    if (QuestionDataData->empty()) {
        device().log().Warning("The question bank is empty; no question to draw");
        return;
    }
    int32_t index = device().RandomRange(0, static_cast<int32_t>(QuestionDataData->size()));
    if (firstOfGame && !LoadQuestionOnStart) return;
    LoadQuestion(index);
    QuestionDataData->erase(QuestionDataData->begin() + index);
}

void QuestionsList::LoadQuestion(int32_t num) {
    const Question_Data q = QuestionDataData->at(static_cast<size_t>(num));
    if (AllQuestionsCountUI) AllQuestionsCountUI->text = std::to_string(QuestionDataData->size());
    if (Component* c = Quiz(device()).controller.get())
        device().Call(*c, "Send_Question_To_Cients",
                      {TextOrEmpty(q.question), TextOrEmpty(q.answer1), TextOrEmpty(q.answer2),
                       TextOrEmpty(q.answer3), TextOrEmpty(q.answer4), q.time});
}

void QuestionsList::SaveFile(std::string filename) {
    std::string path = FilePath + filename;
    auto r = WriteFileAtomic(path, WriteQuestionBank(*QuestionDataData));
    if (!r) device().log().Error("Cannot save " + path + ": " + r.error());
}

void QuestionsList::LoadFile(std::string filename) {
    std::string path = FilePath + filename;
    if (!FileExists(path)) {
        SaveFile("file.db");
        SaveFile("file_temp.db");
    }
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        device().log().Error("Cannot read " + path + ": " + bytes.error());
        return;
    }
    auto list = ReadQuestionBank(*bytes);
    if (!list) {
        // The bank keeps what it had: a damaged file must not empty a game.
        device().log().Error("Cannot load " + path + ": " + list.error());
        return;
    }
    QuestionDataData = std::make_shared<std::vector<Question_Data>>(std::move(list.value()));
}

void QuestionsList::CheckIfQuestionsEndReloadThemAgain() {
    LoadFile("file.db");
    if (QuestionDataData->size() < static_cast<size_t>(networkingMaxQuestions)) {
        LoadFile("file_temp.db");
        SaveFile("file.db");
    }
}

void QuestionsList::ExportQuestions() {
    std::string path = device().dataDir() + "/" + kExportedQuestionsFile;
    auto r = WriteFileAtomic(path, FormatQuestionList(*QuestionDataData));
    if (!r) device().log().Error("Cannot export " + path + ": " + r.error());
}

void QuestionsList::ImportQuestions() {
    std::string path = device().dataDir() + "/" + kExportedQuestionsFile;
    auto text = ReadFileText(path);
    if (!text) {
        device().log().Error("File not found! " + path);
        return;
    }
    QuestionDataData->clear();
    *QuestionDataData = ParseQuestionList(*text);
}

}  // namespace qm
