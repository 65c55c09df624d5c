#include "quiz/network_game_manager.h"

#include <algorithm>

#include "common/lan_statics.h"
#include "common/menu_statics.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/quiz_call_buffer.h"
#include "quiz/quiz_records.h"
#include "services/sounds.h"
#include "text/arabic.h"

namespace qm {

namespace {
constexpr const char* kServerObject = "_Server";
}  // namespace

void Network_GameManager::BindMethods(MethodTable& t) {
    // Only these run from the network; all but the answer only when the host sent them.
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind("Client_Receive_Question", &Network_GameManager::Client_Receive_Question, kFromHost);
    t.Bind("Client_Receive_Counter", &Network_GameManager::Client_Receive_Counter, kFromHost);
    t.Bind("Client_Receive_TimeFinished", &Network_GameManager::Client_Receive_TimeFinished,
           kFromHost);
    t.Bind("Receive_Scores", &Network_GameManager::Receive_Scores, kMethodRemote);
    t.Bind("Server_Client_Receive_EndQuiz", &Network_GameManager::Server_Client_Receive_EndQuiz,
           kFromHost);
    t.Bind("RestartNetworkGame", &Network_GameManager::RestartNetworkGame, kFromHost);
    t.Bind("Send_Networking_RestartGame", &Network_GameManager::Send_Networking_RestartGame);
    t.Bind("ClearServerQeustionsList", &Network_GameManager::ClearServerQeustionsList);
    t.Bind("ClearClientQeustionsList", &Network_GameManager::ClearClientQeustionsList);
    t.Bind("UpdateQuestionsNumber", &Network_GameManager::UpdateQuestionsNumber);
    t.Bind("Send_Question_To_Cients", &Network_GameManager::Send_Question_To_Cients);
    t.Bind("Send_Answer_To_Others", &Network_GameManager::Send_Answer_To_Others);
    t.Bind("Send_QuestionTimeFinished_To_Clients",
           &Network_GameManager::Send_QuestionTimeFinished_To_Clients);
    t.Bind("IncreaseOneToScore", &Network_GameManager::IncreaseOneToScore);
    t.Bind("DecreaseOneToScore", &Network_GameManager::DecreaseOneToScore);
    t.Bind("Show_Result_In_Server_And_Clients",
           &Network_GameManager::Show_Result_In_Server_And_Clients);
    t.Bind("GoToNextQuestion", &Network_GameManager::GoToNextQuestion);
    t.Bind("SendEndQuiz", &Network_GameManager::SendEndQuiz);
    t.Bind("btn_SoundMute", &Network_GameManager::btn_SoundMute);
    t.Bind("RestartGame", &Network_GameManager::RestartGame);
    t.Bind("Back_MainMenu", &Network_GameManager::Back_MainMenu);
    t.Bind("AppQuit", &Network_GameManager::AppQuit);
    t.Bind("ShowWindowFailed", &Network_GameManager::ShowWindowFailed);
    t.Bind("Finish_single_game_level", &Network_GameManager::Finish_single_game_level);
    t.Bind("btn_NextLevel", &Network_GameManager::btn_NextLevel);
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
        case 1: return Answer1.get();
        case 2: return Answer2.get();
        case 3: return Answer3.get();
        case 4: return Answer4.get();
        default: return nullptr;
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

void Network_GameManager::PlayAnimationOf(Text* t) {
    if (!t) return;
    if (auto* a = t->gameObject().GetComponent<Animation>()) a->Play();
}

bool Network_GameManager::DrivesTheGame() const {
    const net::Network& n = net::Net(device());
    return !n.connected() || n.serverRunning();
}

bool Network_GameManager::AnswerIsFromItsPlayer(Device& d, int32_t playerID) {
    // 0: not a received call. A local run of the device's own answer carries its own id.
    const int32_t sender = net::Net(d).sender();
    if (sender == 0 || sender == playerID) return true;
    d.log().Warning("Receive_Scores: player " + std::to_string(sender) +
                    " may not answer for player " + std::to_string(playerID));
    return false;
}

// ---- lifecycle

void Network_GameManager::Awake() {
    Quiz(device()).controller = this;
    RegisterQuizRecords(net::Net(device()).argTypes());
    if (Answer1)
        if (RawImage* bg = Background(*Answer1)) currentNormalColor = bg->color;
}

void Network_GameManager::Start() {
    currentScore = 0;
    UpdateScoreUI(0);
    Device& d = device();
    QuizStatics& quiz = Quiz(d);
    if (!quiz.isNetworking) {
        // A connection manager that survived from the menu has no part in a game alone.
        if (Component* manager = Lan(d).manager.get()) manager->gameObject().Destroy();
        if (PlayerNameUI) PlayerNameUI->text = quiz.singlePlayerName;
        if (auto* bank = QuestionsList::instance(d)) bank->LoadQuestionNow();
        return;
    }

    // What reached this device before its scene was up comes first, then the calls are ours.
    if (QuizCallBuffer* buffer = QuizCallBuffer::instance(d)) buffer->HandOver(*this);
    net::Net(d).Register(kIdentity, *this);

    NetworkManager* manager = NetworkManager::instance(d);
    if (PlayerNameUI) PlayerNameUI->text = manager ? manager->PlayerName : "";
    if (LivesUI) LivesUI->gameObject().SetActive(false);
    const bool host = DrivesTheGame();
    if (networkBtnRestartGame) networkBtnRestartGame->SetActive(host);
    if (!host) return;  // students wait for the host's questions
    if (auto* bank = QuestionsList::instance(d)) {
        bank->CheckIfQuestionsEndReloadThemAgain();
        bank->LoadQuestionNow();
    }
}

void Network_GameManager::Update() {
    if (device().input().GetKeyDown(Key::Escape) && backToMainMenuWindow)
        backToMainMenuWindow->SetActive(!backToMainMenuWindow->activeSelf());

    if (Active_timer && device().Time() >= Timer_answerCounter) {
        counter -= 1;
        Timer_answerCounter = device().Time() + 1;
        PlaySound(sound_tick);
        if (counter <= 0) {
            Active_timer = false;
            Send_QuestionTimeFinished_To_Clients();
        } else {
            Send_Counter_To_Clients();
        }
        if (AnswerCounter) AnswerCounter->text = std::to_string(counter);
        if (AnswerCounter_slider) AnswerCounter_slider->SetValue(static_cast<float>(counter));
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
    ChangeButtonsColor(true);
    currentCount += 1;
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text =
            std::to_string(Quiz(device()).MaxQuestionsCount) + "/" + std::to_string(currentCount);
    if (Quiz(device()).isNetworking) {
        net::Net(device()).Send(kIdentity, "Client_Receive_Question", net::Target::Others,
                                {question, answer1, answer2, answer3, answer4, time, currentCount});
    } else {
        ChangeButtonsColor(true);
        if (SubmitAnswer) SubmitAnswer->SetActive(false);
    }
    questionNumber_ = currentCount;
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
    turn_ += 1;
    if (ShowQuestionForm) ShowQuestionForm->Play();
    PlaySound(sound_new_question);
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
    if (onQuestionShown) onQuestionShown(questionNumber_);
}

void Network_GameManager::ShowCounterStart(int32_t time) {
    bool timed = time >= 1;
    if (AnswerCounter) AnswerCounter->text = std::to_string(timed ? time : 0);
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
    if (!Quiz(device()).isNetworking) return;
    net::Net(device()).Send(kIdentity, "Client_Receive_Counter", net::Target::Others, {counter});
}

void Network_GameManager::Send_QuestionTimeFinished_To_Clients() {
    // A networked time-out changes nobody's score and records nothing.
    if (Quiz(device()).isNetworking)
        net::Net(device()).Send(kIdentity, "Client_Receive_TimeFinished", net::Target::Others, {});
    else
        DecreaseOneToScore();
    Client_Receive_TimeFinished();
}

void Network_GameManager::Client_Receive_TimeFinished() {
    if (SubmitAnswer) SubmitAnswer->SetActive(true);
    ScheduleResult();
}

void Network_GameManager::ScheduleResult() {
    resultTurns_.push_back(turn_);
    Invoke("Show_Result_In_Server_And_Clients", 2);
}

void Network_GameManager::Client_Receive_Question(std::string question, std::string answer1,
                                                  std::string answer2, std::string answer3,
                                                  std::string answer4, int32_t time,
                                                  int32_t currentAnswers_count) {
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text = std::to_string(Quiz(device()).MaxQuestionsCount) + "/" +
                                         std::to_string(currentAnswers_count);
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    questionNumber_ = currentAnswers_count;
    // No countdown runs here: the counter follows the host's ticks.
    ShowQuestionAnd4Answers(question, answer1, answer2, answer3, answer4, time);
}

void Network_GameManager::Client_Receive_Counter(int32_t value) {
    if (AnswerCounter) AnswerCounter->text = std::to_string(value);
    if (AnswerCounter_slider) AnswerCounter_slider->SetValue(static_cast<float>(value));
    PlaySound(sound_tick);
}

void Network_GameManager::Send_Answer_To_Others(int32_t number) {
    if (number < 1 || static_cast<size_t>(number) > words.size()) return;
    myAnswerNumber = number;
    myAnswer = words[number - 1];
    int32_t s;
    if (number == correctAnswerNumber) {
        Invoke("IncreaseOneToScore", 2);
        s = RightAnswerScore;
    } else {
        Invoke("DecreaseOneToScore", 2);
        s = WrongAnswerScore;
    }
    if (!Quiz(device()).isNetworking) {
        Active_timer = false;
        if (SubmitAnswer) SubmitAnswer->SetActive(true);
        ChangeColorOfSelectedAnswer(myAnswer, Quiz(device()).singlePlayerName);
        ScheduleResult();
    } else {
        // The lock, the mark and the result step come back from Receive_Scores, which runs here
        // at once as well.
        net::Network& n = net::Net(device());
        NetworkManager* manager = NetworkManager::instance(device());
        n.Send(kIdentity, "Receive_Scores", net::Target::All,
               {n.me().id, s, myAnswer, manager ? manager->PlayerName : std::string()});
    }
    if (!ClientQuestionsSaved.Questions)
        ClientQuestionsSaved.Questions = std::make_shared<std::vector<Question_form>>();
    ClientQuestionsSaved.Questions->push_back({currentQuestion, correctAnswer, myAnswer, s});
}

void Network_GameManager::Receive_Scores(int32_t playerID, int32_t result, std::string word,
                                         std::string playerName) {
    Device& d = device();
    if (!AnswerIsFromItsPlayer(d, playerID)) return;
    // A player cannot award itself points: a claimed right answer must be this question's.
    if (result != RightAnswerScore || word != correctAnswer) {
        if (result == RightAnswerScore || result != WrongAnswerScore)
            d.log().Warning("Receive_Scores: player " + std::to_string(playerID) +
                            " claimed " + std::to_string(result) + " points; recorded as wrong");
        result = WrongAnswerScore;
    }
    if (SubmitAnswer) SubmitAnswer->SetActive(true);
    PlaySound(sound_btn_selected);
    auto& players = Lan(d).PlayersData;
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == playerID; });
    if (it != players.end()) {
        if (!it->Questions) it->Questions = std::make_shared<std::vector<Question_form>>();
        it->Questions->push_back({ServerSentQuestion, correctAnswer, word, result});
    }
    Active_timer = false;
    ChangeColorOfSelectedAnswer(word, playerName);
    ScheduleResult();
}

void Network_GameManager::ChangeColorOfSelectedAnswer(const std::string& w,
                                                      const std::string& playerName) {
    const std::string shaped = ShapeArabic(w);
    PlaySound(sound_btn_selected);
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        if (!label || label->text != shaped) continue;
        if (RawImage* bg = Background(*label)) bg->color = SelectedAnswerColor;
        if (Quiz(device()).isNetworking) {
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
    QuizStatics& quiz = Quiz(device());
    if (quiz.isNetworking) return;
    currentLoseTimes += 1;
    if (currentLoseTimes > quiz.maxLives) {
        Active_timer = false;
        Invoke("ShowWindowFailed", 4);
    }
    if (LivesUI) {
        LivesUI->text = std::to_string(std::max(0, quiz.maxLives - currentLoseTimes));
        PlayAnimationOf(LivesUI.get());
    }
}

// ---- result and reveal

void Network_GameManager::Show_Result_In_Server_And_Clients() {
    QuizStatics& quiz = Quiz(device());
    uint64_t turn = turn_;
    if (!resultTurns_.empty()) {
        turn = resultTurns_.front();
        resultTurns_.pop_front();
    }
    // Two answers that cross on the network each bring a result step; only the turn's first
    // one, while that turn is still the current one, schedules what follows.
    const bool first = turn == turn_ && !(scheduled_ && scheduledTurn_ == turn_);
    if (first && DrivesTheGame()) {
        scheduled_ = true;
        scheduledTurn_ = turn_;
        if (currentCount >= quiz.MaxQuestionsCount) {
            // Only a networked game's bank is the working bank; a level's bank is the level's
            // list, emptied by its draws, and saving it would wipe the working bank.
            if (quiz.isNetworking)
                if (auto* bank = QuestionsList::instance(device())) bank->SaveFile("file.db");
            Invoke("SendEndQuiz", 2);
        } else if (quiz.isNetworking || quiz.maxLives >= currentLoseTimes) {
            Invoke("GoToNextQuestion", 2);
        }
    }
    ChangeButtonsColor(false);
}

void Network_GameManager::ChangeButtonsColor(bool normalColor) {
    if (normalColor) {
        for (int32_t num = 1; num <= 4; ++num)
            if (Text* label = AnswerLabel(num))
                if (RawImage* bg = Background(*label)) bg->color = currentNormalColor;
        HideSenderLabels();
        return;
    }
    answerNotsent = true;
    for (int32_t num = 1; num <= 4; ++num)
        if (Text* label = AnswerLabel(num)) ChangeColorOfCorrectAndWrongAnswer(*label, num);
    if (answerNotsent) PlaySound(sound_theRightAnswer);
}

void Network_GameManager::HideSenderLabels() {
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        GameObject* button = label ? label->gameObject().parent() : nullptr;
        if (GameObject* sender = button ? button->Find("Sender") : nullptr) sender->SetActive(false);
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

void Network_GameManager::SendEndQuiz() {
    Device& d = device();
    QuizStatics& quiz = Quiz(d);
    if (!quiz.isNetworking) return Finish_single_game_level();

    if (PlayersScoresList) {
        PlayersScoresList->ClearButtons();
        PlayersScoresList->Data.clear();
    }
    PlayersTabel.clear();
    for (const Player_data& p : Lan(d).PlayersData) {
        int32_t right = 0, sum = 0, count = 0;
        if (p.Questions)
            for (const Question_form& q : *p.Questions) {
                right += q.score == RightAnswerScore;
                sum += q.score;
                count += 1;
            }
        PlayersTabel.push_back({TextOrEmpty(p.name), quiz.MaxQuestionsCount, count, right,
                                count - right, sum <= 0 ? 0 : sum});
    }
    // Ascending and stable, then reversed: among equal scores the later player comes first.
    std::vector<Players_Tabel> sorted = PlayersTabel;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Players_Tabel& a, const Players_Tabel& b) {
        return a.FinalScore < b.FinalScore;
    });
    std::reverse(sorted.begin(), sorted.end());
    PlayersTabel = std::move(sorted);
    net::Net(d).Send(kIdentity, "Server_Client_Receive_EndQuiz", net::Target::All, {PlayersTabel});
}

void Network_GameManager::Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt) {
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (EndQuizWindow) EndQuizWindow->SetActive(true);
    if (btn_backToScores) btn_backToScores->SetActive(true);
    if (btn_nextLevel) btn_nextLevel->SetActive(false);
    if (MyAnswersList) {
        MyAnswersList->StudentData = ClientQuestionsSaved;
        MyAnswersList->Prepare();
        MyAnswersList->Add_Buttons();
    }
    if (PlayersScoresList) {
        PlayersScoresList->Data = std::move(pt);
        PlayersScoresList->Prepare();
        PlayersScoresList->Add_Buttons();
    }
}

// ---- restart and clearing

void Network_GameManager::Send_Networking_RestartGame() {
    Device& d = device();
    if (!DrivesTheGame()) return;  // the host's button only
    if (auto* bank = QuestionsList::instance(d)) bank->CheckIfQuestionsEndReloadThemAgain();
    net::Net(d).Send(kIdentity, "RestartNetworkGame", net::Target::All, {});
}

void Network_GameManager::RestartNetworkGame() {
    Device& d = device();
    QuizStatics& quiz = Quiz(d);
    // Nothing of the old game may act in the new one: its countdown would time the new game's
    // first turn out, and its pending steps would draw a second question or end the new game.
    Active_timer = false;
    for (const char* step : {"Show_Result_In_Server_And_Clients", "GoToNextQuestion", "SendEndQuiz",
                             "IncreaseOneToScore", "DecreaseOneToScore"})
        CancelInvoke(step);
    resultTurns_.clear();
    turn_ += 1;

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
    if (quiz.isNetworking && DrivesTheGame()) Invoke("GoToNextQuestion", 2);
}

void Network_GameManager::ClearServerQeustionsList() {
    if (NetworkManager* manager = NetworkManager::instance(device()))
        manager->ClearAllPreviousPlayersData();
}

void Network_GameManager::ClearClientQeustionsList() {
    if (ClientQuestionsSaved.Questions) ClientQuestionsSaved.Questions->clear();
}

// ---- levels

void Network_GameManager::ShowWindowFailed() {
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (Window_Failed) Window_Failed->SetActive(true);
    ChangeButtonsColor(true);
}

void Network_GameManager::Finish_single_game_level() {
    if (Quiz(device()).maxLives < currentLoseTimes) return;  // the failed window follows
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (NextLevel_Window) NextLevel_Window->SetActive(true);
}

void Network_GameManager::btn_NextLevel() {
    QuizStatics& quiz = Quiz(device());
    if (quiz.currentLevel < quiz.MaxLevels) quiz.currentLevel += 1;
    Settings& s = device().settings();
    if (s.GetInt("last_level") < quiz.currentLevel) {
        s.SetInt("current_level", quiz.currentLevel);
        s.SetInt("last_level", quiz.currentLevel);
    }
    Menu(device()).openLevelsWindow = true;
    device().LoadScene("MainMenu");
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

void Network_GameManager::RestartGame() { device().LoadScene(device().activeScene()); }

void Network_GameManager::Back_MainMenu() {
    Device& d = device();
    if (Quiz(d).isNetworking) {
        if (NetworkManager* manager = NetworkManager::instance(d)) manager->Client_Disconnect();
        // Destroying the game server's object stops it, which ends the students' connections.
        if (GameObject* server = d.Find(kServerObject)) server->Destroy();
        // The main menu brings a new connection manager.
        if (NetworkManager* manager = NetworkManager::instance(d)) manager->gameObject().Destroy();
    }
    d.LoadScene("MainMenu");
}

void Network_GameManager::AppQuit() { device().platform().Quit(); }

}  // namespace qm
