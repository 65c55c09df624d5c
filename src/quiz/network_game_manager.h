// The quiz controller of the game scene: the front of the quiz model (quiz_game.h) that a scene
// sets and binds. It forwards its operations, its timed calls and the remote calls it receives
// to the model, gives the model the device's clock, random, network and bank, and shows what
// the model tells it: the question and its answers, the countdown, the marks, the score, the
// level's lives and windows and the end window. In a class game the host's controller drives
// the game and the students' controllers follow the host's remote calls. What differs between
// a level and a class game is in the model's rules (game_rules.h); what differs on the screen
// between playing alone and in a class is the start, below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/score.h"
#include "common/quiz_statics.h"
#include "common/records.h"
#include "editor/result_lists.h"
#include "engine/engine.h"
#include "quiz/answers_chart.h"
#include "quiz/class_players.h"
#include "quiz/quiz_game.h"

namespace qm {

class Network_GameManager : public Component, private QuizGame, private QuizEnv, private QuizView {
    QM_COMPONENT(Network_GameManager, Component)
  public:
    Network_GameManager();
    static Network_GameManager* instance(Device& d) {
        return static_cast<Network_GameManager*>(Quiz(d).controller.get());
    }
    static void BindMethods(MethodTable& t);
    // The object identity of the controller, the same on every device.
    static constexpr const char* kIdentity = "Network_GameManager";
    // A "Receive_Scores" that came from the network is taken only from the player it names.
    static bool AnswerIsFromItsPlayer(Device& d, int32_t playerID);

    // The game being played.
    QuizGame& game() { return *this; }
    const QuizGame& game() const { return *this; }

    // --- the game's state, under the controller's names
    using QuizGame::Active_timer;
    using QuizGame::ClientQuestionsSaved;
    using QuizGame::correctAnswer;
    using QuizGame::correctAnswerNumber;
    using QuizGame::counter;
    using QuizGame::currentCount;
    using QuizGame::currentLoseTimes;
    using QuizGame::currentQuestion;
    using QuizGame::currentRightAnswersCount;
    using QuizGame::currentScore;
    using QuizGame::myAnswer;
    using QuizGame::myAnswerNumber;
    using QuizGame::PlayersTabel;
    using QuizGame::ServerSentQuestion;
    using QuizGame::Shuffle;
    using QuizGame::words;
    // Counts the questions shown on this device (and restarts), so that a watcher can tell one
    // question turn from the next even when two questions read the same.
    using QuizGame::questionTurn;
    // The number in the game of the question shown last in this turn: the host's count, as a
    // student got it (0 after a restart until the next question).
    using QuizGame::questionNumber;

    // --- fields the scene sets
    Ref<GameObject> backToMainMenuWindow;
    // Windows the back key closes, the topmost first, before it asks about the main menu.
    std::vector<Ref<GameObject>> BackKeyWindows;
    // The outcome of the turn for this device's player, shown with the reveal.
    Ref<GameObject> Feedback_Banner;
    Ref<Text> Feedback_Text;
    Color UrgentCounterColor = Color::Rgb(184, 28, 28);  // 6:1 on the white form
    Ref<RawImage> btnMuteSound;
    TextureRef IconMuteOn, IconMuteOff;
    Ref<Animation> ShowQuestionForm;
    Ref<GameObject> RestartGameWindow, btn_backToScores, btn_nextLevel, Window_Failed,
        NextLevel_Window;
    Ref<Text> PlayerNameUI, LivesUI, AnswerCounter;
    Ref<Slider> AnswerCounter_slider;
    Ref<Text> QuestionsAnswersCount_UI, RightAnswersCount_UI, Scores_UI;
    // "12 of 30 answered" on the host during an everyone-answers question; hidden otherwise.
    Ref<Text> AnsweredCount_UI;
    // After its reveal: how many chose each answer, on the host of an everyone-answers game.
    Ref<AnswersChart> AnswersChart_UI;
    Ref<GameObject> EndQuizWindow, networkBtnRestartGame;
    // A student's window when the host is gone: its "Title" text, a "Rejoin" and a main menu
    // button.
    Ref<GameObject> LostHostWindow;
    // The host's players table in a class game and the top bar's button that opens it.
    Ref<ClassPlayersTable> ClassPlayers;
    Ref<GameObject> btn_Players;
    std::string msg_lostHost = "The connection to the host was lost";
    // When the driver's next countdown tick is due, on the engine clock.
    double Timer_answerCounter = 0;
    Ref<GameObject> SubmitAnswer;
    // Over the question and the answers in a class game until its first question arrives.
    Ref<GameObject> GetReady_Card;
    Ref<ButtonsList_student_score> MyAnswersList;
    Ref<ButtonsList_players_scores> PlayersScoresList;
    Ref<Text> Question, Answer1, Answer2, Answer3, Answer4;
    Color CorrectAnswerColor, WrongAnswerColor, SelectedAnswerColor;
    Color currentNormalColor;
    // Each answer's own background, restored at every question turn (the first is
    // currentNormalColor).
    std::array<Color, 4> currentNormalColors{};
    ClipRef sound_btn_selected, sound_new_question, sound_rigth_answer, sound_wrong_answer,
        sound_tick, sound_theRightAnswer;
    bool answerNotsent = false;

    // --- operations
    void UpdateQuestionsNumber(int32_t max);
    void UpdateScoreUI(int32_t value);
    void Send_Question_To_Cients(std::string question, std::string answer1, std::string answer2,
                                 std::string answer3, std::string answer4, int32_t time);
    void Send_Answer_To_Others(int32_t number);
    void Send_QuestionTimeFinished_To_Clients();
    void Send_Counter_To_Clients();
    void Client_Receive_TimeFinished();
    void IncreaseOneToScore();
    void DecreaseOneToScore();
    void ChangeColorOfSelectedAnswer(const std::string& w, const std::string& playerName);
    void Show_Result_In_Server_And_Clients();
    void ChangeButtonsColor(bool normalColor);
    void ChangeColorOfCorrectAndWrongAnswer(Text& _text, int32_t num);
    void GoToNextQuestion();
    void DrawFirstQuestion();
    void SendEndQuiz();
    // Networked play.
    void Client_Receive_Question(std::string question, std::string answer1, std::string answer2,
                                 std::string answer3, std::string answer4, int32_t time,
                                 int32_t currentAnswers_count);
    void Client_Receive_Counter(int32_t value);
    void Receive_Scores(int32_t playerID, int32_t result, std::string word, std::string playerName);
    // Everyone answers.
    void Client_Receive_OpenQuestion(std::string question, std::string answer1, std::string answer2,
                                     std::string answer3, std::string answer4, int32_t time,
                                     int32_t number);
    void Server_Receive_Answer(int32_t position);
    void Client_Receive_AnswerCount(int32_t answered, int32_t of);
    void Client_Receive_Reveal(int32_t right, int32_t points);
    void Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt);
    void Send_Networking_RestartGame();
    void RestartNetworkGame();
    void ClearServerQeustionsList();
    void ClearClientQeustionsList();
    void btn_SoundMute();
    void RestartGame();
    void Back_MainMenu();
    // The lost-connection window's button: connect to the same game again.
    void btn_Rejoin();
    void AppQuit();
    // Levels and lives of single-player play.
    void ShowWindowFailed();
    void Finish_single_game_level();
    void btn_NextLevel();
    // The end window's Scores button: the results table, in front of whatever covers it.
    void btn_BackToScores();

    // The answer label at position 1 to 4, its background and its sender label.
    Text* AnswerLabel(int32_t num) const;
    static RawImage* Background(const Text& label);
    static Text* SenderLabel(const Text& label);
    // Called with that number as each question is shown, for watchers that must see every one
    // even when two arrive within one frame.
    std::function<void(int32_t number)> onQuestionShown;
    // A student that lost its host and still tries to come back by itself.
    bool TriesToRejoin() const;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    // The countdown's next tick; the back key comes with input, which wakes a device anyway.
    int64_t NextUpdateMicros() const override;

  private:
    void BackKey();
    void AnswerByKey();
    // Shows a question with its answers as the model shuffled them here.
    void ShowQuestionAnd4Answers(int32_t time);
    // The scene's start, alone and in a class.
    void StartLevel();
    void StartClassGame();
    // Before the main menu is loaded in a class game.
    void LeaveClassGame();
    // The counter label and slider at the start of a turn of that many seconds (0: untimed).
    void ShowCounterStart(int32_t time);
    void ShowCounter(int32_t value);
    void PlaySound(const ClipRef& clip);
    static void PlayAnimationOf(Text* t);
    void HideSenderLabels();
    void ShowFeedback();
    void HideFeedback();
    // A student without its host: the window, and tries to come back while it shows.
    void ConnectionLost(bool removed);
    void Rejoined();

    // What the model needs of the device.
    void Schedule(QuizStep step, double seconds) override;
    void Cancel(QuizStep step) override;
    int32_t RandomRange(int32_t min, int32_t max) override;
    void Send(const char* op, net::Target target, Args args) override;
    void SendToPlayer(int32_t playerId, const char* op, Args args) override;
    std::vector<Player_data>& Players() override;
    int32_t MyId() const override;
    std::string MyName() const override;
    // The single player's device, or the host's in networked play (a device without any
    // connection counts as the host).
    bool DrivesTheGame() const override;
    bool Hosts() const override;
    Log& log() override;
    int32_t MaxQuestions() const override;
    void SetMaxQuestions(int32_t count) override;
    int32_t MaxLives() const override;
    void Draw(bool first) override;
    bool CanDraw() const override;
    void LastQuestionAsked() override;
    bool TeacherPlays() const override;
    bool FasterScoresMore() const override;
    // A class game's rules: the host's choice, or what the host's question calls said.
    const GameRules& NetworkedRules() const;

    // What the model tells the screen.
    void QuestionShown(int32_t time) override;
    void Ticked() override;
    void CounterShown(int32_t seconds) override;
    void Locked() override;
    void AnswerTaken() override;
    void AnswerMarked(const std::string& word, const std::string& playerName) override;
    void Revealed() override;
    void AnswersCounted(int32_t answered, int32_t of) override;
    void ScoreShown(int32_t score) override;
    void RightAnswerCounted(int32_t count) override;
    void PointsLost() override;
    void LivesShown(int32_t left) override;
    void Ended(const std::vector<Players_Tabel>& table) override;
    void LevelEnded() override;
    void LevelFailed() override;
    void Restarted() override;

    double nextRejoinAt_ = 0;
    static constexpr int kRejoinTries = 30;  // two seconds apart
    int rejoinTries_ = 0;
    // A level's countdown stands still while its menu is open; the time it was opened.
    double menuOpenedAt_ = -1;
    Color normalCounterColor_{0, 0, 0, 0};
};

}  // namespace qm
