// The question bank of the game scene: holds the current game's questions, draws them at random
// without repeats and hands each one to the quiz controller; keeps the working bank of
// networked games in "file.db" and its reserve "file_temp.db".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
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

    // Under the data folder's lock: "file.db", else (or when it holds fewer than a game needs)
    // its reserve "file_temp.db", topped up from the built-in questions as the last resort. A
    // file that cannot be read is moved aside, never overwritten; the reserve is written only
    // when it is missing. Then the host's chosen file, if any (FeedChosenFile).
    void CheckIfQuestionsEndReloadThemAgain();
    // "file.db" after a game drawn from it takes that game's draws off what is on disk now, so
    // a copy that played from the same file meanwhile keeps its draws too; any other bank, or
    // any other file, is written as the bank holds it.
    void SaveFile(std::string filename);
    void LoadFile(std::string filename);
    // The questions of a file the teacher chose for this game: the next draws come from them,
    // and "file.db" keeps its own questions less what was drawn from it before.
    void Feed(std::vector<Question_Data> list);
    // A question the teacher sent by hand was asked: this game's draws skip it, and "file.db"
    // loses it as it loses the draws.
    void TakeAsked(const Question_Data& q);
    // The host's chosen question file (QuizStatics::questionsFile), read afresh for each start
    // and restart, feeds the draws; the working bank stays as loaded.
    void FeedChosenFile();
    // Whether a next draw has a question to take.
    bool CanDraw() const { return !QuestionDataData->empty(); }
    void ExportQuestions();
    void ImportQuestions();

  protected:
    void Awake() override { Quiz(device()).bank = this; }
    void Start() override;

  private:
    enum class Stored { Missing, Good, MovedAside, Unmovable };
    struct StoredBank {
        Stored state = Stored::Missing;
        std::vector<Question_Data> list;
    };
    void Draw(bool firstOfGame);
    StoredBank ReadStored(const std::string& filename);
    // The bank file written, or why not; Saved tells the person why and says whether it was.
    Result<void> Write(const std::string& filename, const std::vector<Question_Data>& list);
    bool Saved(Result<void> r);
    Result<void> Save(const std::string& filename);
    void TopUp(std::vector<Question_Data>& bank);
    void Loaded(std::vector<Question_Data> list);
    bool DrawnFromLoaded() const;

    std::vector<Question_Data> builtIn_;         // the scene's own questions, the last resort
    std::vector<Question_Data> loaded_, asked_;  // the last load, and the draws since
    bool fed_ = false;  // the bank holds a chosen file's questions, not the last load's
};

// The questions of a question file or a bank, or why not (a report, none, unreadable).
Result<std::vector<Question_Data>> ReadQuestionsOf(const std::string& path);

// Lines of a text file as a line reader counts them: a final line end adds no empty line.
size_t CountLines(std::string_view text);

}  // namespace qm
