// The question bank of the game scene: holds the current game's questions, draws them at random
// without repeats and hands each one to the quiz controller; keeps the working bank of
// networked games in "file.db" and its reserve "file_temp.db".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/quiz_statics.h"
#include "common/records.h"
#include "engine/engine.h"

namespace qm {

using QuestionDataList = std::shared_ptr<std::vector<Question_Data>>;

// Where the authoring lists live. The fixed drive paths of a desktop are read in the data
// folder, so the authoring operations never write outside it.
inline constexpr const char* kExportedQuestionsFile = "questions.txt";
inline constexpr const char* kImportedLevelFile = "level.txt";

class QuestionsLevel : public Component {
    QM_COMPONENT(QuestionsLevel, Component)
public:
    static void BindMethods(MethodTable& t);
    QuestionDataList QuestionDataData = std::make_shared<std::vector<Question_Data>>();
    void ImportQuestions();
};

class QuestionsList : public Component {
    QM_COMPONENT(QuestionsList, Component)
public:
    static QuestionsList* instance(Device& d) {
        return static_cast<QuestionsList*>(Quiz(d).bank.get());
    }
    static void BindMethods(MethodTable& t);
    static constexpr int32_t networkingMaxQuestions = 25;

    Ref<Text> AllQuestionsCountUI;
    bool LoadQuestionOnStart = true;
    int32_t levelmaxQuestions = 0;
    Ref<GameObject> LevelQuestionObject;
    QuestionDataList QuestionDataData = std::make_shared<std::vector<Question_Data>>();
    std::string FilePath;

    void LoadQuestionNow();
    void NextQuestion();
    void LoadQuestion(int32_t num);

    void CheckIfQuestionsEndReloadThemAgain();
    void SaveFile(std::string filename);
    void LoadFile(std::string filename);
    void ExportQuestions();
    void ImportQuestions();

protected:
    void Awake() override { Quiz(device()).bank = this; }
    void Start() override;

private:
    void Draw(bool firstOfGame);
};

// Lines of a text file as a line reader counts them: a final line end adds no empty line.
size_t CountLines(std::string_view text);

}  // namespace qm
