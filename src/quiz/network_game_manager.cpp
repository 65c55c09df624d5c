#include "quiz/network_game_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/lan_statics.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/quiz_operations.h"
#include "quiz/quiz_records.h"
#include "services/languages.h"
#include "services/sounds.h"
#include "text/arabic.h"

namespace qm {

void Network_GameManager::BindMethods(MethodTable& t) {
    // Only these run from the network; all but the answer only when the host sent them.
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind(quiz_op::Client_Receive_Question, &Network_GameManager::Client_Receive_Question,
           kFromHost);
    t.Bind(quiz_op::Client_Receive_Counter, &Network_GameManager::Client_Receive_Counter,
           kFromHost);
    t.Bind(quiz_op::Client_Receive_TimeFinished, &Network_GameManager::Client_Receive_TimeFinished,
           kFromHost);
    t.Bind(quiz_op::Receive_Scores, &Network_GameManager::Receive_Scores, kMethodRemote);
    t.Bind(quiz_op::Server_Client_Receive_EndQuiz,
           &Network_GameManager::Server_Client_Receive_EndQuiz, kFromHost);
    t.Bind(quiz_op::RestartNetworkGame, &Network_GameManager::RestartNetworkGame, kFromHost);
    t.Bind("Send_Networking_RestartGame", &Network_GameManager::Send_Networking_RestartGame);
    t.Bind("ClearServerQeustionsList", &Network_GameManager::ClearServerQeustionsList);
    t.Bind("ClearClientQeustionsList", &Network_GameManager::ClearClientQeustionsList);
    t.Bind("UpdateQuestionsNumber", &Network_GameManager::UpdateQuestionsNumber);
    t.Bind("Send_Question_To_Cients", &Network_GameManager::Send_Question_To_Cients);
    t.Bind("Send_Answer_To_Others", &Network_GameManager::Send_Answer_To_Others);
    t.Bind("Send_QuestionTimeFinished_To_Clients",
           &Network_GameManager::Send_QuestionTimeFinished_To_Clients);
    t.Bind(quiz_op::IncreaseOneToScore, &Network_GameManager::IncreaseOneToScore);
    t.Bind(quiz_op::DecreaseOneToScore, &Network_GameManager::DecreaseOneToScore);
    t.Bind(quiz_op::Show_Result_In_Server_And_Clients,
           &Network_GameManager::Show_Result_In_Server_And_Clients);
    t.Bind(quiz_op::GoToNextQuestion, &Network_GameManager::GoToNextQuestion);
    t.Bind(quiz_op::DrawFirstQuestion, &Network_GameManager::DrawFirstQuestion);
    t.Bind(quiz_op::SendEndQuiz, &Network_GameManager::SendEndQuiz);
    t.Bind("btn_SoundMute", &Network_GameManager::btn_SoundMute);
    t.Bind("RestartGame", &Network_GameManager::RestartGame);
    t.Bind("Back_MainMenu", &Network_GameManager::Back_MainMenu);
    t.Bind("btn_Rejoin", &Network_GameManager::btn_Rejoin);
    t.Bind("AppQuit", &Network_GameManager::AppQuit);
    t.Bind(quiz_op::ShowWindowFailed, &Network_GameManager::ShowWindowFailed);
    t.Bind("Finish_single_game_level", &Network_GameManager::Finish_single_game_level);
    t.Bind("btn_NextLevel", &Network_GameManager::btn_NextLevel);
    t.Bind("btn_BackToScores", &Network_GameManager::btn_BackToScores);
}

// ---- the answer buttons: label inside a button object whose first child is the background

RawImage* Network_GameManager::Background(const Text& label) {
    GameObject* button = label.gameObject().parent();
    GameObject* bg = button ? button->Child(0) : nullptr;
    return bg ? bg->GetComponent<RawImage>() : nullptr;
}

Text* Network_GameManager::SenderLabel(const Text& label) {
    GameObject* button = label.gameObject().parent();
    GameObject* sender = button ? button->Find("Sender") : nullptr;
    GameObject* first = sender ? sender->Child(0) : nullptr;
    return first ? first->GetComponent<Text>() : nullptr;
}

Text* Network_GameManager::AnswerLabel(int32_t num) const {
    switch (num) {
        case 1:
            return Answer1.get();
        case 2:
            return Answer2.get();
        case 3:
            return Answer3.get();
        case 4:
            return Answer4.get();
        default:
            return nullptr;
    }
}

static Button* ButtonOf(Text* label) {
    GameObject* b = label ? label->gameObject().parent() : nullptr;
    return b ? b->GetComponent<Button>() : nullptr;
}

void Network_GameManager::PlaySound(const ClipRef& clip) {
    if (auto* m = CreateSoundManager::instance(device()))
        m->CreateSound(gameObject().position, "", clip, 1, false, 0, true);
}

// The last three seconds look and move urgent, for those who do not read the colour.
void Network_GameManager::ShowCounter(int32_t value) {
    if (!AnswerCounter) return;
    if (normalCounterColor_.a == 0) normalCounterColor_ = AnswerCounter->color;
    AnswerCounter->text = std::to_string(value);
    const bool urgent = value >= 1 && value <= 3;
    AnswerCounter->color = urgent ? UrgentCounterColor : normalCounterColor_;
    if (urgent) PlayAnimationOf(AnswerCounter.get());
}

void Network_GameManager::PlayAnimationOf(Text* t) {
    if (!t) return;
    if (auto* a = t->gameObject().GetComponent<Animation>()) a->Play();
}

const SceneRules& Network_GameManager::Rules() const {
    return Quiz(device()).isNetworking ? ClassSceneRules() : LevelSceneRules();
}

bool Network_GameManager::DrivesTheGame() const {
    // A student that lost its host has no connection either, and must never draw questions.
    return !Quiz(device()).isNetworking || net::Net(device()).serverRunning();
}

// ---- lifecycle

void Network_GameManager::Awake() {
    Quiz(device()).controller = this;
    // Before any Start of the scene: the question bank reads isNetworking in its own.
    if (std::exchange(Lan(device()).classGameStarting, false)) Quiz(device()).isNetworking = true;
    RegisterQuizRecords(net::Net(device()).argTypes());
    for (int32_t num = 1; num <= 4; ++num)
        if (Text* label = AnswerLabel(num))
            if (RawImage* bg = Background(*label)) currentNormalColors[num - 1] = bg->color;
    currentNormalColor = currentNormalColors[0];
}

void Network_GameManager::Start() {
    if (GameObject* note =
            backToMainMenuWindow ? backToMainMenuWindow->Find("Card/NoPause") : nullptr)
        note->SetActive(Quiz(device()).isNetworking);
    if (GetReady_Card) GetReady_Card->SetActive(Quiz(device()).isNetworking);
    currentScore = 0;
    UpdateScoreUI(0);
    Rules().Start(*this);
}

int64_t Network_GameManager::NextUpdateMicros() const {
    int64_t next = Active_timer ? std::llround(Timer_answerCounter * 1e6) : INT64_MAX;
    // An attempt under way wakes the device by its own events.
    if (TriesToRejoin() && !net::Net(device()).connecting())
        next = std::min<int64_t>(next, std::llround(nextRejoinAt_ * 1e6));
    return next;
}

void Network_GameManager::Update() {
    if (device().input().GetKeyDown(Key::Escape) && backToMainMenuWindow)
        backToMainMenuWindow->SetActive(!backToMainMenuWindow->activeSelf());

    // A level waits for its player behind the menu; a class game goes on for the others.
    const bool menuOpen = backToMainMenuWindow && backToMainMenuWindow->activeSelf();
    if (!Quiz(device()).isNetworking) {
        if (menuOpen && menuOpenedAt_ < 0) menuOpenedAt_ = device().Time();
        if (!menuOpen && menuOpenedAt_ >= 0) {
            Timer_answerCounter += device().Time() - menuOpenedAt_;
            menuOpenedAt_ = -1;
        }
    }
    if (Active_timer && menuOpenedAt_ < 0 && device().Time() >= Timer_answerCounter) {
        counter -= 1;
        Timer_answerCounter = device().Time() + 1;
        PlaySound(sound_tick);
        if (counter <= 0) {
            Active_timer = false;
            Send_QuestionTimeFinished_To_Clients();
        } else {
            Send_Counter_To_Clients();
        }
        ShowCounter(counter);
        if (AnswerCounter_slider) AnswerCounter_slider->SetValue(static_cast<float>(counter));
    }

    // Without its host a student tries to come back by itself every few seconds, as after a
    // short cut of its link; the buttons stay for the student to choose.
    if (LostHostWindow && LostHostWindow->activeSelf()) {
        net::Network& n = net::Net(device());
        if (n.inChannel()) return Rejoined();
        // A new try would cancel one still under way, which a slow link needs to finish.
        if (!n.connected() && !n.connecting() && n.CanRejoin() && rejoinTries_ < kRejoinTries &&
            device().Time() >= nextRejoinAt_)
            btn_Rejoin();
    }
}

// ---- progress and score

void Network_GameManager::UpdateQuestionsNumber(int32_t max) {
    Quiz(device()).MaxQuestionsCount = max;
    if (QuestionsAnswersCount_UI) QuestionsAnswersCount_UI->text = std::to_string(max) + "/1";
    if (LivesUI) {
        LivesUI->text = std::to_string(Quiz(device()).maxLives);
        PlayAnimationOf(LivesUI.get());
    }
}

void Network_GameManager::UpdateScoreUI(int32_t value) {
    currentScore = currentScore + value <= 0 ? 0 : currentScore + value;
    if (Scores_UI) {
        Scores_UI->text = std::to_string(currentScore);
        PlayAnimationOf(Scores_UI.get());
    }
}

// ---- a question turn

void Network_GameManager::Send_Question_To_Cients(std::string question, std::string answer1,
                                                  std::string answer2, std::string answer3,
                                                  std::string answer4, int32_t time) {
    // A question sent before the first draw (from a question file) is the first one.
    CancelInvoke(quiz_op::DrawFirstQuestion);
    ChangeButtonsColor(true);
    currentCount += 1;
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text =
            std::to_string(Quiz(device()).MaxQuestionsCount) + "/" + std::to_string(currentCount);
    Rules().ShareQuestion(*this,
                          {question, answer1, answer2, answer3, answer4, time, currentCount});
    turn_ = QuestionTurn{.serial = turn_.serial + 1, .number = currentCount};
    ShowQuestionAnd4Answers(question, answer1, answer2, answer3, answer4, time);
    // Without a time a countdown still running from an earlier question keeps running.
    if (time >= 1) {
        counter = time;
        Active_timer = true;
        Timer_answerCounter = device().Time() + 1;
    }
}

void Network_GameManager::ShowQuestionAnd4Answers(const std::string& question,
                                                  const std::string& answer1,
                                                  const std::string& answer2,
                                                  const std::string& answer3,
                                                  const std::string& answer4, int32_t time) {
    if (GetReady_Card) GetReady_Card->SetActive(false);
    if (ShowQuestionForm) ShowQuestionForm->Play();
    PlaySound(sound_new_question);
    HideFeedback();
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    correctAnswer = answer1;
    ServerSentQuestion = question;

    // The shown answers, in order; an empty third answer with a fourth present shows the fourth
    // in the third place rather than an empty button.
    words = {answer1, answer2};
    if (!answer3.empty()) words.push_back(answer3);
    if (!answer4.empty()) words.push_back(answer4);
    Shuffle(words);
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == answer1) correctAnswerNumber = static_cast<int32_t>(i + 1);

    if (Question) Question->text = question;
    currentQuestion = question;
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        if (!label) continue;
        bool shown = static_cast<size_t>(num) <= words.size();
        // Labels hold the shaped text, which is what a chosen answer is compared with.
        if (shown) label->text = ShapeArabic(words[num - 1]);
        if (num >= 3)
            if (Button* b = ButtonOf(label)) b->interactable = shown;
    }

    ShowCounterStart(time);
    if (onQuestionShown) onQuestionShown(turn_.number);
}

void Network_GameManager::ShowCounterStart(int32_t time) {
    bool timed = time >= 1;
    ShowCounter(timed ? time : 0);
    if (!AnswerCounter_slider) return;
    if (timed) {
        AnswerCounter_slider->SetMaxValue(static_cast<float>(time));
        AnswerCounter_slider->SetValue(static_cast<float>(time));
    }
    AnswerCounter_slider->gameObject().SetActive(timed);
}

void Network_GameManager::Shuffle(std::vector<std::string>& obj) {
    // Every position swaps with one drawn from the whole array (not Fisher-Yates).
    const int32_t n = static_cast<int32_t>(obj.size());
    for (int32_t i = 0; i < n; ++i) {
        int32_t r = device().RandomRange(0, n);
        std::swap(obj[i], obj[r]);
    }
}

void Network_GameManager::Send_Counter_To_Clients() {
    Rules().CounterTicked(*this);
}

void Network_GameManager::Send_QuestionTimeFinished_To_Clients() {
    Rules().TimeRanOut(*this);
    Client_Receive_TimeFinished();
}

void Network_GameManager::Client_Receive_TimeFinished() {
    turn_.locked = true;
    turn_.timedOut = true;
    if (SubmitAnswer) SubmitAnswer->SetActive(true);
    ScheduleResult();
}

void Network_GameManager::ScheduleResult() {
    resultTurns_.push_back(turn_.serial);
    Invoke(quiz_op::Show_Result_In_Server_And_Clients, 2);
}

void Network_GameManager::Send_Answer_To_Others(int32_t number) {
    if (number < 1 || static_cast<size_t>(number) > words.size()) return;
    myAnswerNumber = number;
    answeredTurn_ = turn_.serial;
    myAnswer = words[number - 1];
    int32_t s;
    if (number == correctAnswerNumber) {
        Invoke(quiz_op::IncreaseOneToScore, 2);
        s = RightAnswerScore;
    } else {
        Invoke(quiz_op::DecreaseOneToScore, 2);
        s = WrongAnswerScore;
    }
    Rules().Answered(*this, s);
    if (!ClientQuestionsSaved.Questions)
        ClientQuestionsSaved.Questions = std::make_shared<std::vector<Question_form>>();
    ClientQuestionsSaved.Questions->push_back({currentQuestion, correctAnswer, myAnswer, s});
}

void Network_GameManager::ChangeColorOfSelectedAnswer(const std::string& w,
                                                      const std::string& playerName) {
    const std::string shaped = ShapeArabic(w);
    PlaySound(sound_btn_selected);
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        if (!label || label->text != shaped) continue;
        if (RawImage* bg = Background(*label)) bg->color = SelectedAnswerColor;
        if (Rules().ShowsSender()) {
            GameObject* button = label->gameObject().parent();
            if (GameObject* sender = button ? button->Find("Sender") : nullptr)
                sender->SetActive(true);
            if (Text* senderLabel = SenderLabel(*label)) senderLabel->text = playerName;
        }
        return;
    }
}

void Network_GameManager::IncreaseOneToScore() {
    UpdateScoreUI(RightAnswerScore);
    currentRightAnswersCount += 1;
    if (RightAnswersCount_UI) {
        PlayAnimationOf(RightAnswersCount_UI.get());
        RightAnswersCount_UI->text = std::to_string(currentRightAnswersCount);
    }
    PlaySound(sound_rigth_answer);
}

void Network_GameManager::DecreaseOneToScore() {
    UpdateScoreUI(WrongAnswerScore);
    PlaySound(sound_wrong_answer);
    Rules().LostPoints(*this);
}

// ---- result and reveal

void Network_GameManager::Show_Result_In_Server_And_Clients() {
    uint64_t turn = turn_.serial;
    if (!resultTurns_.empty()) {
        turn = resultTurns_.front();
        resultTurns_.pop_front();
    }
    // Two answers that cross on the network each bring a result step; only the turn's first
    // one, while that turn is still the current one, schedules what follows.
    if (turn == turn_.serial && !turn_.nextStepScheduled && DrivesTheGame()) {
        turn_.nextStepScheduled = true;
        Rules().ScheduleNextStep(*this);
    }
    ChangeButtonsColor(false);
}

void Network_GameManager::ChangeButtonsColor(bool normalColor) {
    if (normalColor) {
        for (int32_t num = 1; num <= 4; ++num)
            if (Text* label = AnswerLabel(num))
                if (RawImage* bg = Background(*label)) bg->color = currentNormalColors[num - 1];
        HideSenderLabels();
        HideFeedback();
        return;
    }
    answerNotsent = true;
    for (int32_t num = 1; num <= 4; ++num)
        if (Text* label = AnswerLabel(num)) ChangeColorOfCorrectAndWrongAnswer(*label, num);
    if (answerNotsent) PlaySound(sound_theRightAnswer);
    ShowFeedback();
}

namespace {

void SetMark(Text& label, const char* mark) {
    GameObject* button = label.gameObject().parent();
    GameObject* o = button ? button->Find("Mark") : nullptr;
    if (!o) return;
    o->SetActive(*mark != 0);
    if (auto* t = o->GetComponent<Text>()) t->text = mark;
}

}  // namespace

void Network_GameManager::ShowFeedback() {
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        RawImage* bg = label ? Background(*label) : nullptr;
        if (!bg) continue;
        SetMark(*label, num == correctAnswerNumber      ? "\u2713"
                        : bg->color == WrongAnswerColor ? "\u2717"
                                                        : "");
    }
    if (!Feedback_Banner || !Feedback_Text) return;
    std::string english, arabic;
    auto points = [](int32_t p) {
        return p < 0 ? "\u2212" + std::to_string(-static_cast<int64_t>(p))
                     : "+" + std::to_string(p);
    };
    if (answeredTurn_ == turn_.serial && myAnswerNumber == correctAnswerNumber) {
        english = "Right! " + points(RightAnswerScore);
        arabic = "صحيح! " + points(RightAnswerScore);
    } else if (answeredTurn_ == turn_.serial) {
        english = "Wrong " + points(WrongAnswerScore);
        arabic = "خطأ " + points(WrongAnswerScore);
    } else if (turn_.timedOut) {
        english = "Time's up!";
        arabic = "انتهى الوقت!";
    } else {
        return;  // another player took the question
    }
    auto* change = Feedback_Text->gameObject().GetComponent<ChangeLanguage>();
    if (!change) change = &Feedback_Text->gameObject().AddComponent<ChangeLanguage>();
    change->Languages = {english, arabic};
    change->ChangeTheLanguage();
    Feedback_Banner->SetActive(true);
}

void Network_GameManager::HideFeedback() {
    for (int32_t num = 1; num <= 4; ++num)
        if (Text* label = AnswerLabel(num)) SetMark(*label, "");
    if (Feedback_Banner) Feedback_Banner->SetActive(false);
}

void Network_GameManager::HideSenderLabels() {
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        GameObject* button = label ? label->gameObject().parent() : nullptr;
        if (GameObject* sender = button ? button->Find("Sender") : nullptr)
            sender->SetActive(false);
    }
}

void Network_GameManager::ChangeColorOfCorrectAndWrongAnswer(Text& _text, int32_t num) {
    RawImage* bg = Background(_text);
    if (!bg) return;
    if (num == correctAnswerNumber) {
        bg->color = CorrectAnswerColor;
    } else if (bg->color == SelectedAnswerColor) {
        answerNotsent = false;
        bg->color = WrongAnswerColor;
    }
}

void Network_GameManager::GoToNextQuestion() {
    if (auto* bank = QuestionsList::instance(device())) bank->NextQuestion();
}

void Network_GameManager::DrawFirstQuestion() {
    if (auto* bank = QuestionsList::instance(device())) bank->LoadQuestionNow();
}

void Network_GameManager::SendEndQuiz() {
    Rules().EndQuiz(*this);
}

// ---- restart

void Network_GameManager::RestartNetworkGame() {
    Device& d = device();
    QuizStatics& quiz = Quiz(d);
    // Nothing of the old game may act in the new one: its countdown would time the new game's
    // first turn out, and its pending steps would draw a second question or end the new game.
    Active_timer = false;
    for (const char* step : {quiz_op::Show_Result_In_Server_And_Clients, quiz_op::GoToNextQuestion,
                             quiz_op::DrawFirstQuestion, quiz_op::SendEndQuiz,
                             quiz_op::IncreaseOneToScore, quiz_op::DecreaseOneToScore})
        CancelInvoke(step);
    resultTurns_.clear();
    turn_ = QuestionTurn{.serial = turn_.serial + 1};

    currentCount = 0;
    ChangeButtonsColor(true);
    currentScore = 0;
    UpdateScoreUI(0);
    if (MyAnswersList) {
        if (MyAnswersList->StudentData.Questions) MyAnswersList->StudentData.Questions->clear();
        MyAnswersList->ClearButtons();
    }
    if (PlayersScoresList) {
        PlayersScoresList->Data.clear();
        PlayersScoresList->ClearButtons();
    }
    ClearClientQeustionsList();
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text = std::to_string(quiz.MaxQuestionsCount) + "/1";
    PlayersTabel.clear();
    for (Player_data& p : Lan(d).PlayersData)
        if (p.Questions) p.Questions->clear();
    correctAnswerNumber = 0;
    for (Text* t : {Question.get(), Answer1.get(), Answer2.get(), Answer3.get(), Answer4.get()})
        if (t) t->text = "";
    if (AnswerCounter_slider) AnswerCounter_slider->SetValue(0);
    if (AnswerCounter) AnswerCounter->text = "0";
    currentRightAnswersCount = 0;
    if (RightAnswersCount_UI) RightAnswersCount_UI->text = std::to_string(currentRightAnswersCount);
    for (GameObject* o : {SubmitAnswer.get(), EndQuizWindow.get(), RestartGameWindow.get()})
        if (o) o->SetActive(false);
    if (GetReady_Card) GetReady_Card->SetActive(true);
    Rules().Restarted(*this);
}

// ---- buttons of the game scene

void Network_GameManager::btn_SoundMute() {
    AudioOutput& audio = device().audio();
    if (audio.paused()) {
        audio.SetPaused(false);
        if (btnMuteSound) btnMuteSound->texture = IconMuteOn;
    } else {
        audio.SetPaused(true);
        if (btnMuteSound) btnMuteSound->texture = IconMuteOff;
    }
}

void Network_GameManager::RestartGame() {
    device().LoadScene(device().activeScene());
}

void Network_GameManager::Back_MainMenu() {
    Rules().LeaveGame(*this);
    device().LoadScene("MainMenu");
}

void Network_GameManager::AppQuit() {
    device().platform().Quit();
}

}  // namespace qm
