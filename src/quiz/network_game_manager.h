// The quiz controller of the game scene: shows a question with its answers shuffled on this
// device, runs the countdown, takes the answer, marks, scores and reveals it, and moves on to the
// next question or the end of the quiz after fixed delays. In a class game the host's controller
// drives the game and the students' controllers follow the host's remote calls; every device
// records every player's answers and shows the results table at the end. What differs between
// the two is in the rules (game_rules.h): the level rules and the class-game rules.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/score.h"
#include "common/quiz_statics.h"
#include "common/records.h"
#include "editor/result_lists.h"
#include "engine/engine.h"
#include "quiz/class_players.h"
#include "quiz/scene_rules.h"

namespace qm {

class Network_GameManager : public Component {
    QM_COMPONENT(Network_GameManager, Component)
  public:
    static Network_GameManager* instance(Device& d) {
        return static_cast<Network_GameManager*>(Quiz(d).controller.get());
    }
    static void BindMethods(MethodTable& t);
    // The object identity of the controller, the same on every device.
    static constexpr const char* kIdentity = "Network_GameManager";
    // A "Receive_Scores" that came from the network is taken only from the player it names.
    static bool AnswerIsFromItsPlayer(Device& d, int32_t playerID);

    // --- fields, in declared order
    int32_t currentCount = 0;
    int32_t currentLoseTimes = 0;
    Ref<GameObject> backToMainMenuWindow;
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
    Ref<GameObject> EndQuizWindow, networkBtnRestartGame;
    // A student's window when the host is gone: its "Title" text, a "Rejoin" and a main menu
    // button.
    Ref<GameObject> LostHostWindow;
    // The host's players table in a class game and the top bar's button that opens it.
    Ref<ClassPlayersTable> ClassPlayers;
    Ref<GameObject> btn_Players;
    std::string msg_lostHost = "The connection to the host was lost";
    std::vector<std::string> words;
    std::string correctAnswer, ServerSentQuestion;
    int32_t currentRightAnswersCount = 0;
    int32_t currentScore = 0;
    double Timer_answerCounter = 0;
    bool Active_timer = false;
    int32_t counter = 0;
    Ref<GameObject> SubmitAnswer;
    // Over the question and the answers in a class game until its first question arrives.
    Ref<GameObject> GetReady_Card;
    Ref<ButtonsList_student_score> MyAnswersList;
    Ref<ButtonsList_players_scores> PlayersScoresList;
    Ref<Text> Question, Answer1, Answer2, Answer3, Answer4;
    Color CorrectAnswerColor, WrongAnswerColor, SelectedAnswerColor;
    Player_data ClientQuestionsSaved{0, "", std::make_shared<std::vector<Question_form>>()};
    int32_t correctAnswerNumber = 0, myAnswerNumber = 0;
    std::string myAnswer, currentQuestion;
    Color currentNormalColor;
    // Each answer's own background, restored at every question turn (the first is
    // currentNormalColor).
    std::array<Color, 4> currentNormalColors{};
    std::vector<Players_Tabel> PlayersTabel;
    ClipRef sound_btn_selected, sound_new_question, sound_rigth_answer, sound_wrong_answer,
        sound_tick, sound_theRightAnswer;
    bool answerNotsent = false;

    // --- operations
    void UpdateQuestionsNumber(int32_t max);
    void UpdateScoreUI(int32_t value);
    void Send_Question_To_Cients(std::string question, std::string answer1, std::string answer2,
                                 std::string answer3, std::string answer4, int32_t time);
    void ShowQuestionAnd4Answers(const std::string& question, const std::string& answer1,
                                 const std::string& answer2, const std::string& answer3,
                                 const std::string& answer4, int32_t time);
    void Shuffle(std::vector<std::string>& obj);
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
    // Counts the questions shown on this device (and restarts), so that a watcher can tell one
    // question turn from the next even when two questions read the same.
    uint64_t questionTurn() const { return turn_.serial; }
    // The number in the game of the question shown last in this turn: the host's count, as a
    // student got it (0 after a restart until the next question).
    int32_t questionNumber() const { return turn_.number; }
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
    friend class LevelScene;
    friend class ClassScene;

    // One question turn as this device saw it. A new question, or a restart, replaces it whole.
    struct QuestionTurn {
        uint64_t serial = 0;  // counts the turns shown here, restarts included
        int32_t number = 0;   // the question's number in the game
        // The next question or the end: a turn gets one, however many answers it had.
        bool nextStepScheduled = false;
        // The players whose answer this turn was taken: one each, later ones are ignored.
        std::vector<int32_t> answered;
        bool locked = false;    // an answer came or the time ran out
        bool timedOut = false;  // the host's countdown ended it: a student counts no time itself
        bool lateAnswerLogged = false;  // a student logs one answer to an earlier question
    };

    // The rules of the game being played: a class game or a level.
    const SceneRules& Rules() const;
    // The counter label and slider at the start of a turn of that many seconds (0: untimed).
    void ShowCounterStart(int32_t time);
    void PlaySound(const ClipRef& clip);
    static void PlayAnimationOf(Text* t);
    // The single player's device, or the host's in networked play (a device without any
    // connection counts as the host).
    bool DrivesTheGame() const;
    // The result step 2 seconds from now, remembered with the question turn it belongs to.
    void ScheduleResult();
    void HideSenderLabels();
    // A student without its host: the window, and tries to come back while it shows.
    void ConnectionLost(bool removed);
    void Rejoined();
    // The host: what a player who came back needs to take up the current turn.
    void SendTurnTo(int32_t playerId);
    double nextRejoinAt_ = 0;
    static constexpr int kRejoinTries = 30;  // two seconds apart
    int rejoinTries_ = 0;
    // A level's countdown stands still while its menu is open; the time it was opened.
    double menuOpenedAt_ = -1;
    uint64_t answeredTurn_ = 0;  // the turn this device's player last answered in
    void ShowFeedback();
    void ShowCounter(int32_t value);
    Color normalCounterColor_{0, 0, 0, 0};
    void HideFeedback();

    QuestionTurn turn_;
    // The turns of the result steps due, oldest first: answers that cross on the network each
    // bring one, and a step may come due after its turn has ended.
    std::deque<uint64_t> resultTurns_;
};

}  // namespace qm
