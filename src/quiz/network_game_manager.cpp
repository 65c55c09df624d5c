/*
 * Puts one quiz scene on the device around the shared quiz model, which it extends: buttons, timed
 * calls and remote calls come in here by method name and are mostly handed straight to the model.
 * The model answers through the overrides below, either to show something or to reach the clock,
 * the network, the question bank and the shared statics. Awake picks the rules and remembers the
 * tiles' colours, Start then opens a level or a class game, and Update runs the countdown, the
 * keys and a student's attempts to come back. Tile colours are also state: the reveal recognises
 * the chosen answer by its background colour, so colours must be restored between turns.
 */
#include "quiz/network_game_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/lan_statics.h"
#include "common/menu_statics.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/game_rules.h"
#include "quiz/quiz_operations.h"
#include "quiz/quiz_records.h"
#include "services/admob.h"
#include "services/languages.h"
#include "services/sounds.h"

namespace qm {

namespace {

constexpr const char* kServerObject = "_Server";

// The "Mark" object sits beside the label, under the same button. An empty mark hides it and
// clears its text, and a button without such a child is left alone. The first character is read
// directly, so mark must not be null.
void SetMark(Text& label, const char* mark) {
    GameObject* button = label.gameObject().parent();
    GameObject* o = button ? button->Find("Mark") : nullptr;
    if (!o) return;
    o->SetActive(*mark != 0);
    if (auto* t = o->GetComponent<Text>()) t->text = mark;
}

}  // namespace

// The model needs some rules from its construction on, before the statics are asked which game
// this is. The level's rules hold the place until Awake and Start set the right ones.
Network_GameManager::Network_GameManager() : QuizGame(LevelRules()) {
    Bind(*this, this);
}

// Timed steps and messages find their methods by these names, so an operation that the rules send
// or schedule needs an entry here under the same quiz_op name.
void Network_GameManager::BindMethods(MethodTable& t) {
    // Only these run from the network; all but the answer only when the host sent them.
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind(quiz_op::Client_Receive_Question, &Network_GameManager::Client_Receive_Question,
           kFromHost);
    t.Bind(quiz_op::Client_Receive_Counter, &Network_GameManager::Client_Receive_Counter,
           kFromHost);
    t.Bind(quiz_op::Client_Receive_TimeFinished, &Network_GameManager::Client_Receive_TimeFinished,
           kFromHost);
    // Not limited to the host, because in a class game the answering device itself sends this to
    // everyone. The sender's id is passed on with the claimed player's, so that the model can
    // compare them.
    t.Bind(quiz_op::Receive_Scores, &Network_GameManager::Receive_Scores, kMethodRemote);
    t.Bind(quiz_op::Server_Client_Receive_EndQuiz,
           &Network_GameManager::Server_Client_Receive_EndQuiz, kFromHost);
    t.Bind(quiz_op::Client_Receive_OpenQuestion, &Network_GameManager::Client_Receive_OpenQuestion,
           kFromHost);
    // Any player's; the model takes it as the sender's own, on the host only.
    t.Bind(quiz_op::Server_Receive_Answer, &Network_GameManager::Server_Receive_Answer,
           kMethodRemote);
    t.Bind(quiz_op::Client_Receive_AnswerCount, &Network_GameManager::Client_Receive_AnswerCount,
           kFromHost);
    t.Bind(quiz_op::Client_Receive_Reveal, &Network_GameManager::Client_Receive_Reveal, kFromHost);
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

// The name is written on the first child of "Sender", while showing and hiding act on "Sender"
// itself. Null comes back when a link of the chain is missing.
Text* Network_GameManager::SenderLabel(const Text& label) {
    GameObject* button = label.gameObject().parent();
    GameObject* sender = button ? button->Find("Sender") : nullptr;
    GameObject* first = sender ? sender->Child(0) : nullptr;
    return first ? first->GetComponent<Text>() : nullptr;
}

// Answer numbers run from 1 to 4, so answer num stands at words[num - 1]. Any other number gives
// null, and so does a label that the scene has not set; callers test the result before using it.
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
    // Alpha 0 means that the normal colour has not been taken yet. It has to be read before the
    // colour is set below, or the urgent colour could be taken for the normal one.
    if (normalCounterColor_.a == 0) normalCounterColor_ = AnswerCounter->color;
    AnswerCounter->text = std::to_string(value);
    // Zero is left out, so an untimed question and a finished countdown show the normal colour.
    // From 5 the label goes 5 and 4 normal, 3, 2 and 1 urgent, then 0 normal.
    const bool urgent = value >= 1 && value <= 3;
    AnswerCounter->color = urgent ? UrgentCounterColor : normalCounterColor_;
    if (urgent) PlayAnimationOf(AnswerCounter.get());
}

void Network_GameManager::PlayAnimationOf(Text* t) {
    if (!t) return;
    if (auto* a = t->gameObject().GetComponent<Animation>()) a->Play();
}

// ---- what the model needs of the device

void Network_GameManager::Schedule(QuizStep step, double seconds) {
    Invoke(StepName(step), seconds);
}

void Network_GameManager::Cancel(QuizStep step) {
    // Cancelling works by name, so it must go through the same StepName as Schedule does.
    CancelInvoke(StepName(step));
}

int32_t Network_GameManager::RandomRange(int32_t min, int32_t max) {
    return device().RandomRange(min, max);
}

void Network_GameManager::Send(const char* op, net::Target target, Args args) {
    // kIdentity is the address under which StartClassGame registers this object, so the call
    // reaches the same component on the receiving devices.
    net::Net(device()).Send(kIdentity, op, target, std::move(args));
}

void Network_GameManager::SendToPlayer(int32_t playerId, const char* op, Args args) {
    net::Net(device()).SendToPlayer(playerId, kIdentity, op, std::move(args));
}

std::vector<Player_data>& Network_GameManager::Players() {
    // This is the shared list itself and not a copy, so what the model changes through it is seen
    // by everything else that reads the LAN statics.
    return Lan(device()).PlayersData;
}

int32_t Network_GameManager::MyId() const {
    return net::Net(device()).me().id;
}

std::string Network_GameManager::MyName() const {
    if (!Quiz(device()).isNetworking) return Quiz(device()).singlePlayerName;
    NetworkManager* manager = NetworkManager::instance(device());
    return manager ? manager->PlayerName : std::string();
}

bool Network_GameManager::DrivesTheGame() const {
    // A student that lost its host has no connection either, and must never draw questions.
    return !Quiz(device()).isNetworking || net::Net(device()).serverRunning();
}

bool Network_GameManager::TeacherPlays() const {
    return Quiz(device()).teacherPlays;
}

bool Network_GameManager::FasterScoresMore() const {
    return Quiz(device()).fasterScoresMore;
}

const GameRules& Network_GameManager::NetworkedRules() const {
    // Rules already set to the everyone-answers game stay. Comparing addresses is enough, since
    // each rules function returns one static object. Otherwise the setting counts only on the
    // host: with everyoneAnswers on, the host gets EveryoneAnswersRules, while a student that has
    // not switched yet gets ClassGameRules.
    if (&rules() == &EveryoneAnswersRules()) return rules();
    return Quiz(device()).everyoneAnswers && Hosts() ? EveryoneAnswersRules() : ClassGameRules();
}

bool Network_GameManager::Hosts() const {
    // Unlike DrivesTheGame, this does not look at isNetworking. A level drives its own game with
    // no server running, so the two cannot stand in for each other.
    return net::Net(device()).serverRunning();
}

Log& Network_GameManager::log() {
    return device().log();
}

int32_t Network_GameManager::MaxQuestions() const {
    return Quiz(device()).MaxQuestionsCount;
}

void Network_GameManager::SetMaxQuestions(int32_t count) {
    // The class rules shorten a game through this when the bank runs dry. The new count then also
    // serves as the question total when they build the results table.
    Quiz(device()).MaxQuestionsCount = count;
}

int32_t Network_GameManager::MaxLives() const {
    return Quiz(device()).maxLives;
}

void Network_GameManager::Draw(bool first) {
    auto* bank = QuestionsList::instance(device());
    if (!bank) return;
    if (first)
        bank->LoadQuestionNow();
    else
        bank->NextQuestion();
}

bool Network_GameManager::CanDraw() const {
    auto* bank = QuestionsList::instance(device());
    // A scene without a bank counts as able to draw. If it answered false, the class rules would
    // cut the game to the questions asked so far.
    return !bank || bank->CanDraw();
}

void Network_GameManager::LastQuestionAsked() {
    if (auto* bank = QuestionsList::instance(device())) bank->SaveFile("file.db");
}

// ---- lifecycle

void Network_GameManager::Awake() {
    Quiz(device()).controller = this;
    // Before any Start of the scene: the question bank reads isNetworking in its own.
    if (std::exchange(Lan(device()).classGameStarting, false)) Quiz(device()).isNetworking = true;
    Bind(*this, this);
    SetRules(Quiz(device()).isNetworking ? NetworkedRules() : LevelRules());
    // This comes before StartClassGame registers for remote calls, because a held call can run
    // right at that registration and may carry these record types as arguments.
    RegisterQuizRecords(net::Net(device()).argTypes());
    // The colours are taken before any turn has painted the tiles. ChangeButtonsColor(true) puts
    // exactly these back, so reading them later could keep a selected or wrong colour as the
    // normal one.
    for (int32_t num = 1; num <= 4; ++num)
        if (Text* label = AnswerLabel(num))
            if (RawImage* bg = Background(*label)) currentNormalColors[num - 1] = bg->color;
    currentNormalColor = currentNormalColors[0];
}

void Network_GameManager::Start() {
    const bool networked = Quiz(device()).isNetworking;
    // isNetworking is read anew here, so a change made since Awake still leads to matching rules
    // and to the matching start below.
    SetRules(networked ? NetworkedRules() : LevelRules());
    if (GameObject* note =
            backToMainMenuWindow ? backToMainMenuWindow->Find("Card/NoPause") : nullptr)
        note->SetActive(networked);
    if (GetReady_Card) GetReady_Card->SetActive(networked);
    // Mute is the player's choice and outlives the run.
    const bool muted = device().settings().GetInt(kSoundMutedSetting) != 0;
    // Muting pauses the output and leaves the volume alone, so the player's volume is still there
    // when the sound comes back.
    device().audio().SetPaused(muted);
    device().audio().SetMasterVolume(device().settings().GetFloat(kSoundVolumeSetting, 1));
    if (btnMuteSound) btnMuteSound->texture = muted ? IconMuteOff : IconMuteOn;
    // The score is zeroed directly, because UpdateScoreUI hands its value to AddToScore: it adds
    // to the total and does not replace it, so the 0 below could not clear an old score.
    currentScore = 0;
    UpdateScoreUI(0);
    if (networked)
        StartClassGame();
    else
        StartLevel();
}

void Network_GameManager::StartLevel() {
    Device& d = device();
    // A connection manager that survived from the menu has no part in a game alone.
    if (Component* manager = Lan(d).manager.get()) manager->gameObject().Destroy();
    if (PlayerNameUI) PlayerNameUI->text = Quiz(d).singlePlayerName;
    // A level has no class to wait for, so its first question is drawn at once, where the host of
    // a class game waits 2 s.
    if (auto* bank = QuestionsList::instance(d)) bank->LoadQuestionNow();
}

void Network_GameManager::StartClassGame() {
    Device& d = device();
    // The host's first question may have come while this scene loaded: the layer held it, and
    // it runs now.
    net::Net(d).Register(kIdentity, *this);

    NetworkManager* manager = NetworkManager::instance(d);
    if (PlayerNameUI) PlayerNameUI->text = manager ? manager->PlayerName : "";
    if (LivesUI) LivesUI->gameObject().SetActive(false);
    const bool host = DrivesTheGame();
    // A teacher who only hosts has no score to show the class.
    for (Text* t : {Scores_UI.get(), RightAnswersCount_UI.get()})
        if (t && host && !TeacherPlays()) t->gameObject().SetActive(false);
    if (networkBtnRestartGame) networkBtnRestartGame->SetActive(host);
    if (btn_Players) btn_Players->SetActive(host);
    if (manager) {
        // Only a student has a host to lose; only the host takes players back.
        Ref<Network_GameManager> self = this;
        if (host) {
            // The manager is an object of its own and may call back after this scene's objects are
            // gone. The callbacks therefore hold Ref handles and test them first, where a plain
            // this could dangle.
            manager->onPlayerRejoined = [self](int32_t id) {
                if (self) self->CatchUp(id);
            };
            // A local handle lets the callback below capture the table alone, without reaching
            // through this.
            Ref<ClassPlayersTable> table = ClassPlayers;
            manager->onGamePlayerEvent = [table](const NetworkManager::LobbyEvent& e) {
                using Kind = NetworkManager::LobbyEvent::Kind;
                if (!table) return;
                if (e.kind == Kind::Left) table->SetAway(e.player.id, true);
                if (e.kind == Kind::Rejoined) table->SetAway(e.player.id, false);
                if (e.kind == Kind::Removed) table->Removed(e.player.id);
            };
        } else
            manager->onConnectionLost = [self](bool removed) {
                if (self) self->ConnectionLost(removed);
            };
    }
    if (!host) return;  // students wait for the host's questions
    if (auto* bank = QuestionsList::instance(d)) {
        // Earlier class games leave the bank without the questions they asked, so it is checked
        // before the first draw and not when a draw fails.
        bank->CheckIfQuestionsEndReloadThemAgain();
        // Every screen shows "Get ready" for a moment first, as after a restart, so that the
        // class looks up before the first countdown runs.
        Invoke(quiz_op::DrawFirstQuestion, 2);
    }
}

// Gives the time at which Update is next needed, in microseconds on the device's clock; INT64_MAX
// means that nothing here waits for a time. A tick due at 12.5 s gives 12500000, and a rejoin try
// due at 11 s brings that forward to 11000000.
int64_t Network_GameManager::NextUpdateMicros() const {
    int64_t next = Active_timer ? std::llround(Timer_answerCounter * 1e6) : INT64_MAX;
    // An attempt under way wakes the device by its own events.
    if (TriesToRejoin() && !net::Net(device()).connecting())
        next = std::min<int64_t>(next, std::llround(nextRejoinAt_ * 1e6));
    return next;
}

void Network_GameManager::Update() {
    if (device().input().GetKeyDown(Key::Escape)) BackKey();
    AnswerByKey();

    // A level waits for its player behind the menu; a class game goes on for the others.
    const bool menuOpen = backToMainMenuWindow && backToMainMenuWindow->activeSelf();
    // The time spent behind the menu is added to the next tick's deadline. With a tick due at
    // 20.0, a menu opened at 19.4 and closed at 25.4 moves it to 26.0, so 0.6 s are left as
    // before. A negative menuOpenedAt_ means that no pause is running; a class game does not set
    // it here, so its ticks go on.
    if (!Quiz(device()).isNetworking) {
        if (menuOpen && menuOpenedAt_ < 0) menuOpenedAt_ = device().Time();
        if (!menuOpen && menuOpenedAt_ >= 0) {
            Timer_answerCounter += device().Time() - menuOpenedAt_;
            menuOpenedAt_ = -1;
        }
    }
    if (Active_timer && menuOpenedAt_ < 0 && device().Time() >= Timer_answerCounter) {
        // The next deadline counts from now and not from the missed one, so a late frame gives one
        // tick and no burst: due at 10.0 but reached at 12.3, the next is due at 13.3. It is set
        // before Tick so that a deadline set during the tick is not overwritten.
        Timer_answerCounter = device().Time() + 1;
        Tick();
    }

    // Without its host a student tries to come back by itself every few seconds, as after a
    // short cut of its link; the buttons stay for the student to choose.
    if (LostHostWindow && LostHostWindow->activeSelf()) {
        net::Network& n = net::Net(device());
        // Being back in the channel ends the wait. Rejoined hides the window, so this whole block
        // is skipped from the next frame on.
        if (n.inChannel()) return Rejoined();
        // A new try would cancel one still under way, which a slow link needs to finish.
        if (!n.connected() && !n.connecting() && n.CanRejoin() && rejoinTries_ < kRejoinTries &&
            device().Time() >= nextRejoinAt_)
            btn_Rejoin();
    }
}

void Network_GameManager::BackKey() {
    // One press does one thing. An open menu closes; otherwise the first open window in the order
    // of BackKeyWindows closes; only when none is open does the menu appear. Without a menu object
    // the key closes nothing at all.
    if (!backToMainMenuWindow) return;
    if (!backToMainMenuWindow->activeSelf())
        for (const Ref<GameObject>& w : BackKeyWindows)
            if (w && w->activeSelf()) return w->SetActive(false);
    backToMainMenuWindow->SetActive(!backToMainMenuWindow->activeSelf());
}

// A key answers as a press on its tile would, so the lock, an open window or a tile without an
// answer keeps it from answering. The keys follow the tiles' letters, wherever a language puts
// them.
void Network_GameManager::AnswerByKey() {
    static constexpr Key kKeys[4] = {Key::Answer1, Key::Answer2, Key::Answer3, Key::Answer4};
    for (int32_t i = 1; i <= 4; ++i) {
        if (!device().input().GetKeyDown(kKeys[i - 1])) continue;
        Text* label = AnswerLabel(i);
        GameObject* tile = label ? label->gameObject().parent() : nullptr;
        auto* button = tile ? tile->GetComponent<Button>() : nullptr;
        auto* rt = tile ? tile->GetComponent<RectTransform>() : nullptr;
        if (!button || !rt) continue;
        // The middle of the tile is tested as if it were touched: a tile at x 100, y 40, 80 wide
        // and 20 high is probed at (140, 50). The click goes ahead only if this very button is
        // found there.
        Rect r = rt->WorldRect();
        if (ButtonAt(device(), {r.x + r.w / 2, r.y + r.h / 2}) == button) button->Click();
        return;  // one answer a frame, as one finger gives
    }
}

// ---- progress and score

void Network_GameManager::UpdateQuestionsNumber(int32_t max) {
    Quiz(device()).MaxQuestionsCount = max;
    // The total stands before the slash and the question's number after it, so ten questions begin
    // as "10/1". QuestionShown keeps that order and writes "10/3" for the third.
    if (QuestionsAnswersCount_UI) QuestionsAnswersCount_UI->text = std::to_string(max) + "/1";
    if (LivesUI) {
        LivesUI->text = std::to_string(Quiz(device()).maxLives);
        PlayAnimationOf(LivesUI.get());
    }
}

void Network_GameManager::UpdateScoreUI(int32_t value) {
    AddToScore(value);
}

void Network_GameManager::ScoreShown(int32_t score) {
    if (!Scores_UI) return;
    Scores_UI->text = std::to_string(score);
    PlayAnimationOf(Scores_UI.get());
}

void Network_GameManager::IncreaseOneToScore() {
    ScoreUp();
}

void Network_GameManager::RightAnswerCounted(int32_t count) {
    if (RightAnswersCount_UI) {
        PlayAnimationOf(RightAnswersCount_UI.get());
        RightAnswersCount_UI->text = std::to_string(count);
    }
    PlaySound(sound_rigth_answer);
}

void Network_GameManager::DecreaseOneToScore() {
    ScoreDown();
}

void Network_GameManager::PointsLost() {
    PlaySound(sound_wrong_answer);
}

void Network_GameManager::LivesShown(int32_t left) {
    if (!LivesUI) return;
    // The level's rules have already held the number at 0 or above: with 3 lives and 4 losses they
    // pass max(0, -1), which is 0.
    LivesUI->text = std::to_string(left);
    PlayAnimationOf(LivesUI.get());
}

// ---- a question turn

void Network_GameManager::Send_Question_To_Cients(std::string question, std::string answer1,
                                                  std::string answer2, std::string answer3,
                                                  std::string answer4, int32_t time) {
    StartQuestion(question, answer1, answer2, answer3, answer4, time);
    // The first tick comes a full second after the question has been shown, so the deadline is set
    // after StartQuestion. A question without a time leaves the deadline as it was.
    if (time >= 1) Timer_answerCounter = device().Time() + 1;
}

void Network_GameManager::Client_Receive_Question(std::string question, std::string answer1,
                                                  std::string answer2, std::string answer3,
                                                  std::string answer4, int32_t time,
                                                  int32_t currentAnswers_count) {
    // The parameters are the layout of the message: what ShareQuestion sends must have these types
    // in this order, so a change here needs the same change where the arguments are put together.
    QuestionArrived(question, answer1, answer2, answer3, answer4, time, currentAnswers_count);
}

void Network_GameManager::Client_Receive_OpenQuestion(std::string question, std::string answer1,
                                                      std::string answer2, std::string answer3,
                                                      std::string answer4, int32_t time,
                                                      int32_t number) {
    OpenQuestionArrived(question, answer1, answer2, answer3, answer4, time, number);
}

void Network_GameManager::Server_Receive_Answer(int32_t position) {
    // The player is taken from the network layer and not from the message, so a student can answer
    // only as itself. The position counts in that student's own order of the answers. The host's
    // own answer does not pass through here; its rules call OpenAnswerArrived directly.
    OpenAnswerArrived(net::Net(device()).sender(), position);
}

void Network_GameManager::Client_Receive_AnswerCount(int32_t answered, int32_t of) {
    AnswersCountArrived(answered, of);
}

void Network_GameManager::Client_Receive_Reveal(int32_t right, int32_t points) {
    RevealArrived(right, points);
}

void Network_GameManager::QuestionShown(int32_t time) {
    // The last turn's colours must go before the new one can be answered: the reveal takes a tile
    // in the selected colour for the chosen one, so a leftover would be marked wrong.
    ChangeButtonsColor(true);
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text = std::to_string(Quiz(device()).MaxQuestionsCount) + "/" +
                                         std::to_string(questionNumber());
    ShowQuestionAnd4Answers(time);
    // The count is hidden for every question first. AnswersCounted shows it again, and only on the
    // host of an everyone-answers game.
    if (AnsweredCount_UI) AnsweredCount_UI->gameObject().SetActive(false);
    if (Quiz(device()).everyoneAnswers && Hosts())
        AnswersCounted(answeredCount(), answerersCount());
}

void Network_GameManager::AnswersCounted(int32_t answered, int32_t of) {
    if (!AnsweredCount_UI || !Hosts()) return;
    GameObject& o = AnsweredCount_UI->gameObject();
    // The text is set through ChangeLanguage, English first and Arabic second, so that it follows
    // the chosen language. A label that comes without the component gets one the first time and
    // keeps it.
    auto* change = o.GetComponent<ChangeLanguage>();
    if (!change) change = &o.AddComponent<ChangeLanguage>();
    const std::string a = std::to_string(answered), n = std::to_string(of);
    change->Languages = {a + " of " + n + " answered", "أجاب " + a + " من " + n};
    change->ChangeTheLanguage();
    o.SetActive(true);
}

void Network_GameManager::ShowQuestionAnd4Answers(int32_t time) {
    if (GetReady_Card) GetReady_Card->SetActive(false);
    if (ShowQuestionForm) ShowQuestionForm->Play();
    PlaySound(sound_new_question);
    HideFeedback();
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (Question) Question->text = currentQuestion;
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        if (!label) continue;
        bool shown = static_cast<size_t>(num) <= words.size();
        // As typed, marks and digits included: the renderer shapes it, and answers that differ
        // only in their vowel marks must not look alike.
        if (shown) label->text = words[num - 1];
        // A question may have fewer than four answers. With two in words, 3 and 4 are above the
        // size, so the last two tiles cannot be pressed; the next question with four answers makes
        // them usable again.
        if (num >= 3)
            if (Button* b = ButtonOf(label)) b->interactable = shown;
    }
    ShowCounterStart(time);
    // The listener is called last, when texts, tiles and counter already show the new question.
    if (onQuestionShown) onQuestionShown(questionNumber());
}

void Network_GameManager::ShowCounterStart(int32_t time) {
    // A time of 0 or less means no countdown: the label shows 0 and the slider is hidden, with its
    // old range left as it was.
    bool timed = time >= 1;
    ShowCounter(timed ? time : 0);
    if (!AnswerCounter_slider) return;
    if (timed) {
        AnswerCounter_slider->SetMaxValue(static_cast<float>(time));
        AnswerCounter_slider->SetValue(static_cast<float>(time));
    }
    AnswerCounter_slider->gameObject().SetActive(timed);
}

void Network_GameManager::Ticked() {
    PlaySound(sound_tick);
}

void Network_GameManager::CounterShown(int32_t seconds) {
    ShowCounter(seconds);
    // The slider's maximum was set to the question's full time in ShowCounterStart, so with 7 s
    // left of 10 it stands at 7 of 10.
    if (AnswerCounter_slider) AnswerCounter_slider->SetValue(static_cast<float>(seconds));
}

void Network_GameManager::Send_Counter_To_Clients() {
    rules().CounterTicked(*this);
}

void Network_GameManager::Client_Receive_Counter(int32_t value) {
    CounterArrived(value);
}

void Network_GameManager::Send_QuestionTimeFinished_To_Clients() {
    TimeRanOut();
}

void Network_GameManager::Client_Receive_TimeFinished() {
    TimeFinished();
}

void Network_GameManager::Locked() {
    // SubmitAnswer is shown for as long as the turn is locked; ShowQuestionAnd4Answers hides it
    // again for the next question.
    if (SubmitAnswer) SubmitAnswer->SetActive(true);
}

void Network_GameManager::Send_Answer_To_Others(int32_t number) {
    Answer(number);
}

bool Network_GameManager::AnswerIsFromItsPlayer(Device& d, int32_t playerID) {
    // 0: not a received call. A local run of the device's own answer carries its own id.
    return QuizGame::AnswerIsFromItsPlayer(d.log(), net::Net(d).sender(), playerID);
}

void Network_GameManager::Receive_Scores(int32_t playerID, int32_t result, std::string word,
                                         std::string playerName) {
    // The sender is whom the network layer names, and playerID is whom the message claims to be;
    // both go to the model. The call also runs on the device that gave the answer, and there it
    // marks that device's own tile.
    AnswerArrived(net::Net(device()).sender(), playerID, result, word, playerName);
}

void Network_GameManager::AnswerTaken() {
    PlaySound(sound_btn_selected);
}

void Network_GameManager::AnswerMarked(const std::string& word, const std::string& playerName) {
    ChangeColorOfSelectedAnswer(word, playerName);
}

void Network_GameManager::ChangeColorOfSelectedAnswer(const std::string& w,
                                                      const std::string& playerName) {
    PlaySound(sound_btn_selected);
    // The chosen answer by its place among this device's answers, never by its shaped text,
    // which loses the vowel marks that may be all that tells two answers apart.
    const auto at = std::find(words.begin(), words.end(), w);
    // A text that is not among this device's answers has played the sound but colours nothing. If
    // two answers had equal text, the first would be taken.
    if (at == words.end()) return;
    Text* label = AnswerLabel(static_cast<int32_t>(at - words.begin()) + 1);
    if (!label) return;
    // This colour is the record of the choice: ChangeColorOfCorrectAndWrongAnswer looks for it at
    // the reveal to find the tile to mark wrong.
    if (RawImage* bg = Background(*label)) bg->color = SelectedAnswerColor;
    if (rules().ShowsSender()) {
        GameObject* button = label->gameObject().parent();
        if (GameObject* sender = button ? button->Find("Sender") : nullptr) sender->SetActive(true);
        if (Text* senderLabel = SenderLabel(*label)) senderLabel->text = playerName;
    }
}

// ---- result and reveal

void Network_GameManager::Show_Result_In_Server_And_Clients() {
    Reveal();
}

void Network_GameManager::Revealed() {
    ChangeButtonsColor(false);
    if (AnswersChart_UI) AnswersChart_UI->Revealed(game());
}

void Network_GameManager::ChangeButtonsColor(bool normalColor) {
    // True brings every tile back to its state before an answer and also hides names, marks,
    // banner and chart. False paints the reveal from the colours that the turn has left, so it
    // must run before anything restores them.
    if (normalColor) {
        for (int32_t num = 1; num <= 4; ++num)
            if (Text* label = AnswerLabel(num))
                if (RawImage* bg = Background(*label)) bg->color = currentNormalColors[num - 1];
        HideSenderLabels();
        HideFeedback();
        if (AnswersChart_UI) AnswersChart_UI->Hide();
        return;
    }
    // The flag is raised before the loop, and a tile found chosen and wrong lowers it. With answer
    // 2 right and 4 chosen, tile 4 turns wrong and the right-answer sound stays silent; with 2
    // chosen, or nothing chosen, the sound plays.
    answerNotsent = true;
    for (int32_t num = 1; num <= 4; ++num)
        if (Text* label = AnswerLabel(num)) ChangeColorOfCorrectAndWrongAnswer(*label, num);
    if (answerNotsent) PlaySound(sound_theRightAnswer);
    ShowFeedback();
}

void Network_GameManager::ShowFeedback() {
    for (int32_t num = 1; num <= 4; ++num) {
        Text* label = AnswerLabel(num);
        RawImage* bg = label ? Background(*label) : nullptr;
        if (!bg) continue;
        // The cross is found by the background colour, so this works only after
        // ChangeColorOfCorrectAndWrongAnswer has painted the tiles. The other tiles get an empty
        // mark, which hides theirs.
        SetMark(*label, num == correctAnswerNumber      ? "\u2713"
                        : bg->color == WrongAnswerColor ? "\u2717"
                                                        : "");
    }
    if (!Feedback_Banner || !Feedback_Text) return;
    std::string english, arabic;
    auto points = [](int32_t p) {
        // The sign is written out by hand: -5 becomes a minus sign and "5", and 0 becomes "+0".
        // Widening to 64 bits first keeps the negation from overflowing for the lowest 32-bit
        // value.
        return p < 0 ? "\u2212" + std::to_string(-static_cast<int64_t>(p))
                     : "+" + std::to_string(p);
    };
    switch (outcome()) {
        case TurnOutcome::Right:
            english = "Right! " + points(RightAnswerScore);
            arabic = "صحيح! " + points(RightAnswerScore);
            break;
        case TurnOutcome::Wrong:
            english = "Wrong " + points(WrongAnswerScore);
            arabic = "خطأ " + points(WrongAnswerScore);
            break;
        case TurnOutcome::TimedOut:
            english = "Time's up!";
            arabic = "انتهى الوقت!";
            break;
        // The tiles keep their marks, but the banner is not opened, since this player has no
        // result of its own in the turn.
        case TurnOutcome::None:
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
    // The right answer is tested first, so a chosen tile that is right turns to the correct colour
    // and does not reach the wrong branch below.
    if (num == correctAnswerNumber) {
        bg->color = CorrectAnswerColor;
    } else if (bg->color == SelectedAnswerColor) {
        answerNotsent = false;
        bg->color = WrongAnswerColor;
    }
}

void Network_GameManager::GoToNextQuestion() {
    Draw(false);
}

void Network_GameManager::DrawFirstQuestion() {
    Draw(true);
}

// ---- the end

void Network_GameManager::SendEndQuiz() {
    // The table starts empty (a level has none).
    if (PlayersScoresList) {
        PlayersScoresList->ClearButtons();
        PlayersScoresList->Data.clear();
    }
    // The table has to be cleared before this call. In a class game the rules send the results to
    // all devices, this one included, and Ended then fills the list; clearing afterwards would
    // wipe the new rows.
    EndQuiz();
}

void Network_GameManager::Server_Client_Receive_EndQuiz(std::vector<Players_Tabel> pt) {
    EndArrived(std::move(pt));
}

void Network_GameManager::Ended(const std::vector<Players_Tabel>& table) {
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    // Before the window opens, so that it opens with the table where the answers would be.
    if (MyAnswersList) MyAnswersList->gameObject().SetActive(!(DrivesTheGame() && !TeacherPlays()));
    if (EndQuizWindow) EndQuizWindow->SetActive(true);
    if (btn_backToScores) btn_backToScores->SetActive(true);
    if (btn_nextLevel) btn_nextLevel->SetActive(false);
    if (MyAnswersList) {
        // The data goes in before Prepare and Add_Buttons, as it does for the scores below, so
        // that the rows are made from this game's answers.
        MyAnswersList->StudentData = ClientQuestionsSaved;
        MyAnswersList->Prepare();
        MyAnswersList->Add_Buttons();
    }
    if (PlayersScoresList) {
        PlayersScoresList->Data = table;
        PlayersScoresList->Prepare();
        PlayersScoresList->Add_Buttons();
    }
}

void Network_GameManager::btn_BackToScores() {
    // Both windows are closed first, so that neither covers the results. The rows that Ended built
    // are still in place, so the results window only needs to be shown again.
    for (GameObject* cover : {backToMainMenuWindow.get(), RestartGameWindow.get()})
        if (cover) cover->SetActive(false);
    if (EndQuizWindow) EndQuizWindow->SetActive(true);
    if (!EndQuizWindow) return;
    if (GameObject* table = EndQuizWindow->Find("Card/PlayersScores")) table->SetActive(true);
    if (auto* scroll = PlayersScoresList ? PlayersScoresList->ScrollBarData.get() : nullptr)
        scroll->SetValue(1);  // its top rows: the leaders
}

// ---- restart

void Network_GameManager::Send_Networking_RestartGame() {
    Device& d = device();
    if (!DrivesTheGame()) return;  // the host's button only
    // The bank is checked before the message goes out: the restart runs on this device too, and
    // its rules then schedule the next question 2 s later.
    if (auto* bank = QuestionsList::instance(d)) bank->CheckIfQuestionsEndReloadThemAgain();
    net::Net(d).Send(kIdentity, quiz_op::RestartNetworkGame, net::Target::All, {});
}

void Network_GameManager::RestartNetworkGame() {
    Restart();
}

void Network_GameManager::Restarted() {
    // This is the screen's part of a restart and runs after the model has cleared its own state.
    // The scene stays loaded, so whatever the last game left on show has to be reset here by hand.
    ChangeButtonsColor(true);
    UpdateScoreUI(0);
    if (MyAnswersList) {
        if (MyAnswersList->StudentData.Questions) MyAnswersList->StudentData.Questions->clear();
        MyAnswersList->ClearButtons();
    }
    if (PlayersScoresList) {
        PlayersScoresList->Data.clear();
        PlayersScoresList->ClearButtons();
    }
    if (QuestionsAnswersCount_UI)
        QuestionsAnswersCount_UI->text = std::to_string(Quiz(device()).MaxQuestionsCount) + "/1";
    for (Text* t : {Question.get(), Answer1.get(), Answer2.get(), Answer3.get(), Answer4.get()})
        if (t) t->text = "";
    if (AnswerCounter_slider) AnswerCounter_slider->SetValue(0);
    if (AnswerCounter) AnswerCounter->text = "0";
    // This reads the model's count and does not write a 0, so it is right only because the model
    // was cleared first.
    if (RightAnswersCount_UI) RightAnswersCount_UI->text = std::to_string(currentRightAnswersCount);
    for (GameObject* o : {SubmitAnswer.get(), EndQuizWindow.get(), RestartGameWindow.get()})
        if (o) o->SetActive(false);
    // The card stays up until ShowQuestionAnd4Answers hides it, which covers the 2 s before the
    // host's next question.
    if (GetReady_Card) GetReady_Card->SetActive(true);
}

void Network_GameManager::ClearServerQeustionsList() {
    if (NetworkManager* manager = NetworkManager::instance(device()))
        manager->ClearAllPreviousPlayersData();
}

void Network_GameManager::ClearClientQeustionsList() {
    ClearOwnAnswers();
}

// ---- levels

void Network_GameManager::LevelFailed() {
    ShowWindowFailed();
}

void Network_GameManager::ShowWindowFailed() {
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    if (Window_Failed) Window_Failed->SetActive(true);
    ChangeButtonsColor(true);
}

void Network_GameManager::LevelEnded() {
    Finish_single_game_level();
}

void Network_GameManager::Finish_single_game_level() {
    // The last question can also cost the last life. The rules then schedule both the end after 2
    // s and the failed window after 4 s, and this test drops the end. With 3 lives, 3 losses still
    // pass the level, while a fourth gives 3 < 4 and returns.
    if (Quiz(device()).maxLives < currentLoseTimes) return;  // the failed window follows
    ChangeButtonsColor(true);
    if (SubmitAnswer) SubmitAnswer->SetActive(false);
    // After the last level there is no next one to offer.
    const QuizStatics& quiz = Quiz(device());
    const GameObject* levels = device().Find("Levels");  // one child per level of the content
    const size_t count = levels ? levels->ChildCount() : static_cast<size_t>(quiz.MaxLevels);
    // The level list of the content decides when it is present, otherwise MaxLevels. With a count
    // of 10, currentLevel 9 gives 10 >= 10 and is the last, while 8 still offers a next level.
    const bool last = static_cast<size_t>(quiz.currentLevel) + 1 >= count;
    if (btn_nextLevel) btn_nextLevel->SetActive(!last);
    GameObject* body = NextLevel_Window ? NextLevel_Window->Find("Card/Body") : nullptr;
    // The text is replaced only after the last level; in the other cases the window keeps the
    // words that the scene gave it.
    if (auto* change = body && last ? body->GetComponent<ChangeLanguage>() : nullptr) {
        change->Languages = {"You have done every level. Well done!", "أنهيت كل المراحل. أحسنت!"};
        change->ChangeTheLanguage();
    }
    if (NextLevel_Window) NextLevel_Window->SetActive(true);
    if (Admob* ads = Admob::instance(device())) ads->ShowInterstitial();
}

void Network_GameManager::btn_NextLevel() {
    QuizStatics& quiz = Quiz(device());
    if (quiz.currentLevel < quiz.MaxLevels) quiz.currentLevel += 1;
    Settings& s = device().settings();
    // Saved progress only moves forward. With last_level at 5, going on from level 2 to 3 stores
    // nothing, so playing an old level again does not lock later ones.
    if (s.GetInt("last_level") < quiz.currentLevel) {
        s.SetInt("current_level", quiz.currentLevel);
        s.SetInt("last_level", quiz.currentLevel);
    }
    // The flag lives in the menu's statics and is set before the load, so that it outlasts this
    // scene and the menu can read it.
    Menu(device()).openLevelsWindow = true;
    device().LoadScene("MainMenu");
}

// ---- a student without its host

void Network_GameManager::ConnectionLost(bool removed) {
    // The countdown stops because no further turn can be followed without the host.
    StopCountdown();
    if (!LostHostWindow) return;
    // Showing the window is also what starts the automatic attempts: Update and TriesToRejoin both
    // go by whether it is active.
    LostHostWindow->SetActive(true);
    if (GameObject* title = LostHostWindow->Find("Card/Title")) {
        const std::string text = removed ? std::string(net::kRemovedByHostReason) : msg_lostHost;
        if (auto* lang = title->GetComponent<ChangeLanguage>()) {
            lang->Languages = {text, removed ? "أزالك المضيف من اللعبة" : "انقطع الاتصال بالمضيف"};
            lang->ChangeTheLanguage();
        } else if (Text* t = title->GetComponent<Text>()) {
            t->text = text;
        }
    }
    if (GameObject* rejoin = LostHostWindow->Find("Card/Rejoin")) rejoin->SetActive(!removed);
    // Every loss gets its full number of tries again, the first one 2 s from now, which leaves a
    // short cut of the link time to heal.
    rejoinTries_ = 0;
    nextRejoinAt_ = device().Time() + 2;
}

void Network_GameManager::btn_Rejoin() {
    net::Network& n = net::Net(device());
    if (n.connected() || !n.CanRejoin()) return;
    // The button and Update share this method, so a press counts as a try and puts the next
    // automatic one off by 2 s. The limit kRejoinTries holds back only Update: when it is used up,
    // the student can still press.
    rejoinTries_ += 1;
    nextRejoinAt_ = device().Time() + 2;
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->Rejoin();
}

bool Network_GameManager::TriesToRejoin() const {
    if (!LostHostWindow || !LostHostWindow->activeSelf()) return false;
    const net::Network& n = net::Net(device());
    // With the last try counted but still connecting, this stays true, since that attempt can
    // still succeed.
    return n.CanRejoin() && (rejoinTries_ < kRejoinTries || n.connecting());
}

void Network_GameManager::Rejoined() {
    // Only the window and the tries are reset here. The running game is the host's part: its
    // onPlayerRejoined callback calls CatchUp for the returned student.
    if (LostHostWindow) LostHostWindow->SetActive(false);
    rejoinTries_ = 0;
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
    // The setting is written from the output's state after the switch, so what Start reads on the
    // next run agrees with what is heard now.
    device().settings().SetInt(kSoundMutedSetting, audio.paused() ? 1 : 0);
}

void Network_GameManager::RestartGame() {
    // The whole scene is loaded again, so Awake and Start set everything up from the beginning,
    // while RestartNetworkGame clears a running class game in place.
    device().LoadScene(device().activeScene());
}

void Network_GameManager::Back_MainMenu() {
    // The class game is left before the menu loads, so that neither the server nor the old
    // connection manager is carried into it.
    if (Quiz(device()).isNetworking) LeaveClassGame();
    device().LoadScene("MainMenu");
}

void Network_GameManager::LeaveClassGame() {
    Device& d = device();
    // The student's side is closed first, then the server if this device has one, and the manager
    // goes last because the first step needs it. It is looked up again for that last step, so no
    // pointer is held across the calls between.
    if (NetworkManager* manager = NetworkManager::instance(d)) manager->Client_Disconnect();
    // Destroying the game server's object stops it, which ends the students' connections.
    if (GameObject* server = d.Find(kServerObject)) server->Destroy();
    // The main menu brings a new connection manager.
    if (NetworkManager* manager = NetworkManager::instance(d)) manager->gameObject().Destroy();
}

void Network_GameManager::AppQuit() {
    device().platform().Quit();
}

}  // namespace qm
