/*
 * Drives the menu's windows from two sides: presses of its controls go out to the NetworkManager,
 * the settings and the platform, and the lobby model's events come back through LobbyWindows as
 * rows, texts and opened or closed windows. Slow steps are put off with Invoke behind a black
 * screen. A join attempt lives as long as the connecting window is open: the timeout, the retries
 * and the failure handler test that window before they act. ServerEnt, joinText_ and
 * joinsListedGame_ remember what is being joined, so ShowConnecting and these fields have to be
 * set before the manager is asked to connect.
 */
#include "menu/ui_network_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "common/menu_statics.h"
#include "common/quiz_statics.h"
#include "lan/join_code.h"
#include "lan/lobby_model.h"
#include "lan/network_manager.h"
#include "services/languages.h"
#include "services/window_animation.h"

namespace qm {

namespace {

// Keeps an address's digits and dots in their order inside a right-to-left line.
std::string LeftToRight(const std::string& text) {
    // U+200E is the invisible left-to-right mark. One stands on each side, so that the Arabic text
    // before and after cannot pull the first or last part of the address to the other end.
    return "\u200E" + text + "\u200E";
}

// The texts peers send travel in English; the receiving device shows them in its language.
std::string ArabicFor(const std::string& english) {
    // A text is matched whole, character for character, so a sender's wording changed without
    // changing its key here falls through to the end and is shown in English to Arabic readers
    // too.
    static const std::pair<const char*, const char*> kTexts[] = {
        {"Players reached to the max count", "اكتمل عدد اللاعبين في هذه اللعبة"},
        {"Sorry, The game has been started", "عذراً، بدأت اللعبة بالفعل"},
        {net::kRemovedByHostReason, "أزالك المعلم من اللعبة"},
        {net::kWrongJoinCodeReason, "رمز الانضمام غير صحيح"},
        {net::kNeedsJoinCodeReason, "هذه اللعبة تحتاج إلى رمز الانضمام"},
        {net::kTooManyWrongCodesReason, "رموز خاطئة كثيرة: انتظر دقيقة"},
    };
    for (const auto& [en, ar] : kTexts)
        if (english == en) return ar;
    const std::string_view notStarted = kGameNotStartedText;
    // Here the beginning alone is matched. What the sender put after it is kept untranslated and
    // marked left-to-right, so that it reads in order within the Arabic sentence.
    if (english.starts_with(notStarted))
        return "تعذّر بدء اللعبة: " + LeftToRight(english.substr(notStarted.size()));
    return english;
}

// A name field's text cleaned as the network cleans names; "" when nothing is left of it.
std::string CleanedName(const std::string& text) {
    // The cleaner gives "Player" for nothing; a letter after the text tells the two apart.
    if (net::CleanPlayerName(text + "x") == "x") return "";
    // A player who types x is tested as xx above, so that one-letter name is not mistaken for an
    // empty one and comes out here as it should.
    return net::CleanPlayerName(text);
}

// A choice button drawn filled while it is the one in force.
void DrawChoice(const UI_NetworkManager::RuleChoice& c, bool chosen) {
    if (!c.button) return;
    if (auto* img = c.button->GetComponent<Image>())
        img->color = chosen ? Color::Rgb(58, 99, 214) : Color::Rgb(226, 231, 242);
    // The label is found by the child name "Text". A button without such a child still changes its
    // fill, and its label colour is left alone.
    if (GameObject* label = c.button->Find("Text"))
        if (auto* text = label->GetComponent<Text>())
            text->color = chosen ? Color{1, 1, 1, 1} : Color::Rgb(30, 36, 52);
}

}  // namespace

// Invoke, CancelInvoke and the row buttons' AddCall name their methods by string. Renaming a
// method such as RetryConnect or btn_RemovePlayer therefore means changing its string here and at
// each place that schedules, cancels or attaches it.
void UI_NetworkManager::BindMethods(MethodTable& t) {
    t.Bind("Slider_PlayersCount", &UI_NetworkManager::Slider_PlayersCount);
    t.Bind("Slider_SoundVolume", &UI_NetworkManager::Slider_SoundVolume);
    t.Bind("btn_FullScreen", &UI_NetworkManager::btn_FullScreen);
    t.Bind("btn_Settings", &UI_NetworkManager::btn_Settings);
    t.Bind("ChooseSetting", &UI_NetworkManager::ChooseSetting);
    t.Bind("Save_SettingsName", &UI_NetworkManager::Save_SettingsName);
    t.Bind("ChooseGameRule", &UI_NetworkManager::ChooseGameRule);
    t.Bind("Save_ClientName", &UI_NetworkManager::Save_ClientName);
    t.Bind("RandomPlayerName", &UI_NetworkManager::RandomPlayerName);
    t.Bind("Active_Disactive_about", &UI_NetworkManager::Active_Disactive_about);
    t.Bind("Active_Disactive_language", &UI_NetworkManager::Active_Disactive_language);
    t.Bind("AnimationHasBeenFinished", &UI_NetworkManager::AnimationHasBeenFinished);
    t.Bind("OpenUrl", &UI_NetworkManager::OpenUrl);
    t.Bind("SendEmail", &UI_NetworkManager::SendEmail);
    t.Bind("btn_Quit", &UI_NetworkManager::btn_Quit);
    t.Bind("ShowMessage", &UI_NetworkManager::ShowMessage);
    t.Bind("DisconnectedFromServer", &UI_NetworkManager::DisconnectedFromServer);
    t.Bind("Hide_BlackScreen", &UI_NetworkManager::Hide_BlackScreen);
    t.Bind("btn_Create_Server", &UI_NetworkManager::btn_Create_Server);
    t.Bind("Create_The_Server", &UI_NetworkManager::Create_The_Server);
    t.Bind("btn_RefreshServerList", &UI_NetworkManager::btn_RefreshServerList);
    t.Bind("Add_Buttons", &UI_NetworkManager::Add_Buttons);
    t.Bind("ClearButtons", &UI_NetworkManager::ClearButtons);
    t.Bind("OnButtonConnectoToServerClick", &UI_NetworkManager::OnButtonConnectoToServerClick);
    t.Bind("ConnectingToServer", &UI_NetworkManager::ConnectingToServer);
    t.Bind("RetryConnect", &UI_NetworkManager::RetryConnect);
    t.Bind("Connect_To_Server", &UI_NetworkManager::Connect_To_Server);
    t.Bind("JoinWithCode", &UI_NetworkManager::JoinWithCode);
    t.Bind("btn_StartGame", &UI_NetworkManager::btn_StartGame);
    t.Bind("StartTheGame", &UI_NetworkManager::StartTheGame);
    t.Bind("btn_Disconnect", &UI_NetworkManager::btn_Disconnect);
    t.Bind("btn_ShutDownServer", &UI_NetworkManager::btn_ShutDownServer);
    t.Bind("Add_ToPlayers_List", &UI_NetworkManager::Add_ToPlayers_List);
    t.Bind("Remove_FromPlayers_List", &UI_NetworkManager::Remove_FromPlayers_List);
    t.Bind("Players_List_Clear", &UI_NetworkManager::Players_List_Clear);
    t.Bind("btn_RemovePlayer", &UI_NetworkManager::btn_RemovePlayer);
    t.Bind("btn_Host", &UI_NetworkManager::btn_Host);
    t.Bind("btn_Join", &UI_NetworkManager::btn_Join);
    t.Bind("btn_LeaveYes", &UI_NetworkManager::btn_LeaveYes);
    t.Bind("btn_CancelConnect", &UI_NetworkManager::btn_CancelConnect);
    t.Bind("ConnectTimedOut", &UI_NetworkManager::ConnectTimedOut);
    t.Bind("FinishSearch", &UI_NetworkManager::FinishSearch);
}

void UI_NetworkManager::Awake() {
    SetInstance(device(), this);
    // Own comes before Bind, so that the view knows its menu before the model can call it: its
    // callbacks go through ui_.
    lobbyWindows_.Own(*this);
    LobbyOf(device()).Bind(&lobbyWindows_);
    GamesList.ContentSpace = 1;
    PlayersList.Players_ContentSpace = 1;
    // Set before any player is listed, because the panel calls it as it makes a row. Rows added
    // singly and rows made for a whole changed list both get their remove button this way.
    PlayersList.onPlayerRowAdded = [this](GameObject& row, const Player_data& player) {
        AddRemoveButton(row, player);
    };
    Menu(device()).PlayerName_input = PlayerName_input;
}

void UI_NetworkManager::Start() {
    // Muting pauses the output and leaves the volume alone, so that turning the sound on again
    // brings back the stored volume. With no volume stored yet, the output starts at 1, which is
    // full.
    device().audio().SetPaused(device().settings().GetInt(kSoundMutedSetting) != 0);
    device().audio().SetMasterVolume(device().settings().GetFloat(kSoundVolumeSetting, 1));
    Players_List_Clear();
    LobbyOf(device()).ClearPlayers();
    if (GamesList.DataPanel) GamesList.MeasureStarter(false);
    if (GamesList.CloneButton) MeasureRow(GamesList, *GamesList.CloneButton);
    NetworkManager* manager = NetworkManager::instance(device());
    // With WaitAllPlayers set, the start button stays visible but cannot be pressed until the
    // model's StartAllowed event reaches EnableStartGame.
    if (manager && manager->WaitAllPlayers && StartGameBtn) StartGameBtn->interactable = false;

    std::string stored = device().settings().GetString("player_name");
    std::string name =
        stored.empty() ? "Player_" + std::to_string(device().RandomRange(100, 1000)) : stored;
    // A made-up name is put in the field without running the field's change handlers, and Start
    // does not store it. It reaches the settings later, for instance when a game is created.
    if (PlayerName_input) PlayerName_input->SetTextWithoutNotify(name);
    defaultGameNamePlayer_ = name;
    // -1 means that no default game name has been given yet, so the call below writes one whatever
    // the name field holds.
    defaultGameNameLanguage_ = -1;
    FollowDefaultGameName();

    FollowScreenColumns();

    MenuStatics& menu = Menu(device());
    // The request is used up before the window opens, so the next start of the menu does not open
    // the levels again.
    if (menu.openLevelsWindow) {
        menu.openLevelsWindow = false;
        if (Window_Levels) Window_Levels->SetActive(true);
    }
}

void UI_NetworkManager::OnDestroy() {
    LobbyModel& lobby = LobbyOf(device());
    // The model is reached through the device, not owned here, so it must not keep a pointer to a
    // view that goes away with this menu. The test leaves another view alone if one has been bound
    // since.
    if (lobby.view() == &lobbyWindows_) lobby.Bind(nullptr);
}

void UI_NetworkManager::FollowDefaultGameName() {
    if (!ServerName_input) return;
    const int32_t lang = device().settings().GetInt("language");
    // Update calls this every frame, so an unchanged language ends it here. The name is rebuilt
    // just when the language differs from the one it was last written in.
    if (lang == defaultGameNameLanguage_) return;
    // A name the player typed stays whatever the language.
    if (defaultGameNameLanguage_ >= 0 && ServerName_input->text() != defaultGameName_) return;
    // Built from the player name read at Start. With Player_250 the field holds "Challenge
    // Player_250" in English, and it changes to the Arabic form as long as its text still equals
    // the default last written.
    defaultGameName_ = (lang == kArabic ? "تحدي " : "Challenge ") + defaultGameNamePlayer_;
    defaultGameNameLanguage_ = lang;
    ServerName_input->SetTextWithoutNotify(defaultGameName_);
}

void UI_NetworkManager::Update() {
    // Both are asked every frame instead of being told of a change, and both return early when the
    // screen or the language is what it was.
    FollowScreenColumns();
    FollowDefaultGameName();
    // F11 changes full screen behind the settings window's back.
    if (Window_Settings && Window_Settings->activeSelf()) ShowSettings();
    // Problems with the device's files, each once, when no other message is up.
    Notices& notices = device().notices();
    // Notices are taken out only when the message window exists and is closed. Until then they
    // stay pending, so one that comes while a message is being read is not lost.
    if (notices.pending() && Window_Message && !Window_Message->activeSelf()) {
        std::string text;
        // Several waiting notices go into one message with a blank line between them, since a
        // second message would replace the first.
        for (const std::string& t : notices.Take()) text += (text.empty() ? "" : "\n\n") + t;
        ShowMessage(std::move(text));
    }

    // Games are listened for from the moment the join window is first open.
    if (Public_Client_Join && Public_Client_Join->activeInHierarchy())
        if (NetworkManager* manager = NetworkManager::instance(device())) manager->ListenForGames();

    // From here on one press of the back key is handled. Every branch that acts also returns, so a
    // press closes or opens one thing, and the order of the tests decides which.
    if (!device().input().GetKeyDown(Key::Escape)) return;
    // The language panel lies over whatever it was opened from, so it closes first.
    if (Panel_language && Panel_language->activeSelf()) return CloseLanguagePanel();
    // An open screen of this list answers the key itself. Going on would make the same press close
    // something in the menu as well.
    for (const Ref<GameObject>& screen : ScreensWithOwnBackKey)
        if (screen && screen->activeSelf()) return;
    if (Window_Message && Window_Message->activeSelf()) return Window_Message->SetActive(false);
    if (Window_Code && Window_Code->activeSelf()) return Window_Code->SetActive(false);
    if (Window_LeaveConfirm && Window_LeaveConfirm->activeSelf())
        return Window_LeaveConfirm->SetActive(false);
    // Hiding the window would not be enough: the attempt behind it has to be ended too, with its
    // timers.
    if (Window_Connecting && Window_Connecting->activeSelf()) return btn_CancelConnect();
    // The waiting window of a running game closes only with the game, so it is asked first:
    // hidden, it would leave the game and its students out of reach.
    if (Public_Server_WaitToStart && Public_Server_WaitToStart->activeSelf()) {
        // Outside a game the waiting window has nothing to protect and just closes. It also just
        // closes when there is no question window to ask with.
        if (!InGame() || !Window_LeaveConfirm) return Public_Server_WaitToStart->SetActive(false);
        // One question window serves both roles, so its texts are set anew each time it opens.
        // btn_LeaveYes makes the same serverRunning test when the answer comes, and so does what
        // the question said.
        const bool hosting = net::Net(device()).serverRunning();
        SetTexts(LeaveConfirm_Text.get(), hosting ? "Close the game?" : "Leave the game?",
                 hosting ? "هل تريد إنهاء اللعبة؟" : "هل تريد مغادرة اللعبة؟");
        if (GameObject* yes = Window_LeaveConfirm->Find("Yes"))
            if (GameObject* label = yes->Find("Text"))
                SetTexts(label->GetComponent<Text>(), hosting ? "Close it" : "Leave",
                         hosting ? "إنهاء" : "مغادرة");
        return Window_LeaveConfirm->SetActive(true);
    }
    // Closes the first open window of this order, and only that one.
    for (GameObject* w : {Window_QuestionsFile.get(), Public_Server_Create.get(),
                          Public_Client_Join.get(), Window_About.get(), Window_Help.get(),
                          Window_Settings.get(), Window_Levels.get(), Window_Teacher.get()})
        if (w && w->activeSelf()) {
            w->SetActive(false);
            return;
        }
    // Reached when none of the windows above was open. As the question is toggled, a second press
    // takes it away again.
    if (Window_QuitConfirm) Window_QuitConfirm->SetActive(!Window_QuitConfirm->activeSelf());
}

void UI_NetworkManager::Slider_PlayersCount(Ref<Slider> slider) {
    // The label is more than a display: Create_The_Server passes its text on as the number of
    // players. The cast drops any fraction, so a slider at 12.7 gives "12".
    if (slider && numberOfPlayers)
        numberOfPlayers->text = std::to_string(static_cast<int>(slider->value()));
}

void UI_NetworkManager::Slider_SoundVolume(Ref<Slider> slider) {
    if (!slider) return;
    AudioOutput& audio = device().audio();
    audio.SetMasterVolume(slider->normalizedValue());
    // The volume is read back from the output, so that the setting holds what the output took and
    // not what the slider asked for.
    device().settings().SetFloat(kSoundVolumeSetting, audio.masterVolume());
    if (Window_Settings && Window_Settings->activeSelf()) ShowSettings();
}

void UI_NetworkManager::btn_FullScreen() {
    Platform& platform = device().platform();
    // The opposite of the state now in force is asked for, not of a request still waiting. Two
    // presses within one frame therefore ask for the same thing and do not cancel out.
    platform.RequestFullScreen(!platform.fullScreen);
}

void UI_NetworkManager::ChooseGameRule(std::string choice) {
    QuizStatics& quiz = Quiz(device());
    // Each pair of choices is one rule, and a choice sets its own rule alone. Pressing the one
    // already in force changes nothing, and an unknown choice just redraws the buttons.
    if (choice == "first" || choice == "everyone") quiz.everyoneAnswers = choice == "everyone";
    if (choice == "teacher_plays" || choice == "teacher_hosts")
        quiz.teacherPlays = choice == "teacher_plays";
    if (choice == "plain_scores" || choice == "faster_scores")
        quiz.fasterScoresMore = choice == "faster_scores";
    // Unlike the pairs above, this is a single button that switches between on and off, and it is
    // kept on the manager instead of in the quiz's settings.
    if (choice == "need_code")
        if (NetworkManager* manager = NetworkManager::instance(device()))
            manager->NeedJoinCode = !manager->NeedJoinCode;
    ShowGameRules();
}

void UI_NetworkManager::ShowGameRules() {
    const QuizStatics& quiz = Quiz(device());
    const NetworkManager* manager = NetworkManager::instance(device());
    const bool needCode = manager && manager->NeedJoinCode;
    // A choice is filled when it names the side in force of its rule. With everyoneAnswers set,
    // "everyone" is filled and "first" is not; "need_code" has no opposite button and is filled
    // while the code is required.
    for (const RuleChoice& c : RuleChoices)
        DrawChoice(c, c.choice == (quiz.everyoneAnswers ? "everyone" : "first") ||
                          c.choice == (quiz.teacherPlays ? "teacher_plays" : "teacher_hosts") ||
                          c.choice == (quiz.fasterScoresMore ? "faster_scores" : "plain_scores") ||
                          (c.choice == "need_code" && needCode));
}

// ---- the settings window

void UI_NetworkManager::btn_Settings() {
    // The field is filled from the menu's own name at every opening, so an edit that was not saved
    // last time is gone.
    if (Settings_PlayerName && PlayerName_input)
        Settings_PlayerName->SetTextWithoutNotify(PlayerName_input->text());
    if (Window_Settings) Window_Settings->SetActive(true);
    ShowSettings();
}

void UI_NetworkManager::ChooseSetting(std::string choice) {
    if (choice == "sound_on" || choice == "sound_muted") {
        const bool muted = choice == "sound_muted";
        // Takes effect at once and is stored as well, so that Start can apply it the next time the
        // menu opens.
        device().audio().SetPaused(muted);
        device().settings().SetInt(kSoundMutedSetting, muted ? 1 : 0);
    }
    if (choice == "english" || choice == "arabic")
        if (auto* languages = InstanceOf<LanguagesManager>(device()))
            languages->ChangeAppLanguage(choice == "arabic" ? kArabic : kEnglish);
    // The window keeps its place and full screen itself (the "window" setting).
    if (choice == "windowed" || choice == "full_screen")
        device().platform().RequestFullScreen(choice == "full_screen");
    ShowSettings();
}

void UI_NetworkManager::ShowSettings() {
    Device& d = device();
    const Platform& platform = d.platform();
    // A request is what the window is about to be: it takes it up after this frame.
    const bool full = platform.fullScreenRequest.value_or(platform.fullScreen);
    // One entry per setting: sound, language and screen. A button is filled if its choice is among
    // them, so a new setting needs an entry here besides its button.
    const std::string inForce[] = {
        d.audio().paused() ? "sound_muted" : "sound_on",
        d.settings().GetInt("language") == kArabic ? "arabic" : "english",
        full ? "full_screen" : "windowed"};
    for (const RuleChoice& c : SettingChoices)
        DrawChoice(
            c, std::find(std::begin(inForce), std::end(inForce), c.choice) != std::end(inForce));
    // Rounded to the nearest whole percent: a volume of 0.456 is 45.6 and shows as 46. The stored
    // volume keeps its fraction.
    const long percent = std::lround(d.audio().masterVolume() * 100);
    // Update runs this every frame while the window is open, so the slider must move without
    // notifying, or each redraw would set and save the volume again. It is given a percentage, so
    // its range has to be 0 to 100 for Slider_SoundVolume's normalizedValue to agree.
    if (Settings_Volume) Settings_Volume->SetValueWithoutNotify(static_cast<float>(percent));
    // The second text ends in U+066A, the Arabic percent sign.
    SetTexts(Text_SoundVolume.get(), std::to_string(percent) + "%",
             std::to_string(percent) + "\u066A");
}

void UI_NetworkManager::Save_SettingsName() {
    if (!Settings_PlayerName) return;
    std::string name = CleanedName(Settings_PlayerName->text());
    // Nothing usable was typed: the field goes back to the menu's name and the stored name is left
    // as it was.
    if (name.empty()) {
        Settings_PlayerName->SetTextWithoutNotify(PlayerName_input ? PlayerName_input->text() : "");
        return;
    }
    // The cleaned name is written back into both fields, so that the player sees the name that is
    // stored and the next join or new game uses it.
    Settings_PlayerName->SetTextWithoutNotify(name);
    if (PlayerName_input) PlayerName_input->SetTextWithoutNotify(name);
    device().settings().SetString("player_name", name);
}

void UI_NetworkManager::Save_ClientName() {
    // A field left empty is stored as an empty name, which Start treats like none at all and
    // replaces by a random one.
    if (PlayerName_input) device().settings().SetString("player_name", PlayerName_input->text());
}

void UI_NetworkManager::RandomPlayerName() {
    // A name already typed is kept. SetText is used here, not the silent form of Start, so the
    // field's change handlers hear of the new name.
    if (PlayerName_input && PlayerName_input->text().empty())
        PlayerName_input->SetText("Player_" + std::to_string(device().RandomRange(100, 1000)));
}

void UI_NetworkManager::OpenWithAnimation(GameObject* ui, const char* clip) {
    if (!ui) return;
    // The window is made active before its animation plays. A play that closes it ends in
    // AnimationHasBeenFinished, which does the hiding.
    if (!ui->activeSelf()) ui->SetActive(true);
    if (auto* ra = ui->GetComponent<ReverseAnimation>()) ra->PlayAnimation_PingPong(clip);
}

void UI_NetworkManager::Active_Disactive_about(Ref<GameObject> ui) {
    OpenWithAnimation(ui.get(), "about_window");
}

void UI_NetworkManager::Active_Disactive_language(Ref<GameObject> ui) {
    OpenWithAnimation(ui.get(), "language_panel");
}

void UI_NetworkManager::CloseLanguagePanel() {
    auto* anim = Panel_language->GetComponent<Animation>();
    auto* reverse = Panel_language->GetComponent<ReverseAnimation>();
    // A press during the movement is ignored. The panel itself is not tested for null here, so a
    // caller has to check Panel_language first, as Update does.
    if (anim && anim->isPlaying()) return;  // opening or closing already
    // Played backwards when its last play opened it, so that the next open plays forwards.
    if (anim && reverse && !reverse->gotoForward())
        return Active_Disactive_language(Panel_language);
    // Without the animation, or when playing it now would run forwards, the panel is simply
    // hidden.
    Panel_language->SetActive(false);
}

void UI_NetworkManager::AnimationHasBeenFinished(std::string value) {
    // The value is a clip's name, a bar and whether it played forwards: "about_window|False" gives
    // the name about_window and the flag false. Without a bar the whole value is the name and the
    // flag is empty, which leaves the window as it is.
    size_t bar = value.find('|');
    std::string name = value.substr(0, bar);
    std::string flag = bar == std::string::npos ? "" : value.substr(bar + 1);
    // Lower case lets "False" and "false" count alike. The lambda takes an unsigned char because
    // tolower is undefined for negative values, which a plain char may hold.
    std::transform(flag.begin(), flag.end(), flag.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (flag != "false") return;  // a forward play leaves the window open
    if (name == "about_window" && Window_About) Window_About->SetActive(false);
    if (name == "language_panel" && Panel_language) Panel_language->SetActive(false);
}

void UI_NetworkManager::OpenUrl(std::string url) {
    device().platform().OpenURL(url);
}

void UI_NetworkManager::SendEmail() {
    // An address stored in the settings takes the place of the built-in one.
    std::string address = device().settings().GetString(kSupportEmailKey, kDefaultSupportEmail);
    device().platform().OpenURL("mailto:" + address + "?subject=" + "" + "&body=" + "");
}

void UI_NetworkManager::btn_Quit() {
    if (device().platform().MayQuit()) device().platform().Quit();
}

void UI_NetworkManager::ShowMessage(std::string text) {
    // Translated before the next line moves the text away. A text the table does not know comes
    // back unchanged and is shown the same in both languages.
    std::string arabic = ArabicFor(text);
    ShowTexts(std::move(text), std::move(arabic));
}

void UI_NetworkManager::DisconnectedFromServer() {
    HideConnecting();
    // The question about leaving has lost its game by now, so it closes together with the windows
    // of that game.
    if (Window_LeaveConfirm) Window_LeaveConfirm->SetActive(false);
    if (Public_Server_Create) Public_Server_Create->SetActive(false);
    if (Public_Server_WaitToStart) Public_Server_WaitToStart->SetActive(false);
}

void UI_NetworkManager::Hide_BlackScreen() {
    if (Window_BlackScreen) Window_BlackScreen->SetActive(false);
}

bool UI_NetworkManager::InGame() const {
    // The cast is there because device() cannot be called on a const object; the network is only
    // read. A host counts as in a game from the moment its server runs, a player once connected.
    const net::Network& n = net::Net(const_cast<UI_NetworkManager*>(this)->device());
    return n.serverRunning() || n.connected();
}

void UI_NetworkManager::btn_Host() {
    // While a game runs, this button leads back to its waiting window, which is the way to return
    // after that window was hidden.
    if (InGame()) return ShowWaitingWindow(net::Net(device()).serverRunning());
    ShowGameRules();
    if (Public_Server_Create) Public_Server_Create->SetActive(true);
}

void UI_NetworkManager::btn_Join() {
    if (InGame()) return ShowWaitingWindow(net::Net(device()).serverRunning());
    if (Public_Client_Join) Public_Client_Join->SetActive(true);
}

void UI_NetworkManager::btn_LeaveYes() {
    if (Window_LeaveConfirm) Window_LeaveConfirm->SetActive(false);
    if (net::Net(device()).serverRunning())
        btn_ShutDownServer();
    else
        btn_Disconnect();
    // The windows close right away, without waiting for the model's Ended event to do it.
    DisconnectedFromServer();
}

// ---- creating a game

void UI_NetworkManager::btn_Create_Server() {
    // A second game cannot run beside the first: its waiting window comes back instead.
    if (InGame()) {
        if (Public_Server_Create) Public_Server_Create->SetActive(false);
        return ShowWaitingWindow(net::Net(device()).serverRunning());
    }
    // The black screen goes up first and the server is created a second later, so that the screen
    // is there while the work runs. Create_The_Server takes it down again.
    ShowBlackScreen();
    Invoke("Create_The_Server", 1);
    Settings& settings = device().settings();
    // Both names are stored at the press, whether or not the server then starts. Create_The_Server
    // reads the fields again for itself.
    if (ServerName_input) settings.SetString("server_name", ServerName_input->text());
    if (PlayerName_input) settings.SetString("player_name", PlayerName_input->text());
}

void UI_NetworkManager::Create_The_Server() {
    if (NetworkManager* manager = NetworkManager::instance(device()))
        manager->Create_Server(ServerName_input ? ServerName_input->text() : "",
                               PlayerName_input ? PlayerName_input->text() : "",
                               numberOfPlayers ? numberOfPlayers->text : "",
                               manager->GamePlayScene);
    // Done even when there is no manager, as the menu would otherwise stay behind the black
    // screen.
    Hide_BlackScreen();
}

// ---- finding and joining a game

// Every row shows where the game is: two games may carry one name, and a name proves nothing.
static std::string ListCaption(const net::GameEntry& e) {
    return e.name + " (" + e.address + ")";
}

// The games heard so far are listed at once; with none, the list says it is searching and
// looks again after 2 seconds, when the hosts' answers to the query have come in.
void UI_NetworkManager::btn_RefreshServerList() {
    // The games heard come back through the lobby model (ShowGames).
    if (NetworkManager* manager = NetworkManager::instance(device()))
        manager->RefreshGames();
    else
        ShowGames();
    if (Text_NoGames) {
        Text_NoGames->SetActive(Buttons_Data.empty());
        SetTexts(Text_NoGames->GetComponent<Text>(), "Searching…", "جارٍ البحث…");
    }
    // Drops the check left by an earlier press, so that after several presses a single one is
    // pending, 2 seconds after the last.
    CancelInvoke("FinishSearch");
    if (Buttons_Data.empty()) Invoke("FinishSearch", 2);
}

void UI_NetworkManager::FinishSearch() {
    // Games that came in during the wait are already in Buttons_Data through ShowGames, and then
    // there is nothing to announce.
    if (!Buttons_Data.empty()) return;
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->RecordGamesHeard();
    if (!Text_NoGames) return;
    Text_NoGames->SetActive(Buttons_Data.empty());
    SetTexts(Text_NoGames->GetComponent<Text>(),
             "No games found on this network: ask the teacher for the address or the code.",
             "لم يُعثر على ألعاب في هذه الشبكة: اطلب من المعلم العنوان أو الرمز.");
}

void UI_NetworkManager::ShowGames() {
    // Filled even when the list has no panel to draw on, because the refresh and FinishSearch look
    // at Buttons_Data to tell whether a game was found.
    Buttons_Data.clear();
    for (const net::GameEntry& e : LobbyOf(device()).games())
        Buttons_Data.push_back({ListCaption(e), e});
    if (!GamesList.DataPanel) return;
    if (Buttons_Data.empty())
        ClearButtons();
    else
        Add_Buttons();
}

void UI_NetworkManager::Add_Buttons() {
    if (!GamesList.DataPanel || !GamesList.CloneButton) return;
    GamesList.Rebuild(ListStyle{RowShape::Stretched, false, 1}, Buttons_Data.size(),
                      [this](GameObject& row, size_t k) {
                          SetRowText(row, 0, Buttons_Data[k].Caption);
                          // The click carries the game's entry, not its row number, so what it
                          // joins does not depend on how Buttons_Data is ordered when it is
                          // pressed.
                          if (auto* b = row.GetComponent<Button>())
                              b->onClick.AddCall(*this, "OnButtonConnectoToServerClick",
                                                 {Buttons_Data[k].entry});
                      });
}

void UI_NetworkManager::OnButtonConnectoToServerClick(net::GameEntry entry) {
    // Kept in a field because the delayed call takes no argument. A retry and the waiting window's
    // texts need the entry later as well.
    ServerEnt = std::move(entry);
    ShowBlackScreen();
    Invoke("ConnectingToServer", 1);
}

void UI_NetworkManager::ConnectingToServer() {
    if (NetworkManager* manager = NetworkManager::instance(device())) {
        // The connecting window opens before the manager is called: ConnectFailed ignores a
        // failure that comes while that window is closed, so in the other order an immediate
        // failure could go unreported.
        ShowConnecting(ServerEnt.address);
        // Sends a later retry back to ServerEnt, and lets the waiting window use that entry's name
        // and capacity until the host has sent its own.
        joinsListedGame_ = true;
        manager->Connect_To_Server(ServerEnt, PlayerName_input ? PlayerName_input->text() : "");
    }
    Hide_BlackScreen();
}

void UI_NetworkManager::Connect_To_Server(Ref<InputField> field) {
    NetworkManager* manager = NetworkManager::instance(device());
    if (!manager || !field) return;
    // Parsed here for the address to display; the manager is given the typed text itself. The
    // manager's own port goes in as the default.
    auto target = ParseJoinTarget(field->text(), static_cast<uint16_t>(manager->serverTcpPort));
    if (!target) {
        ShowTexts("Type the address or the code that the teacher's screen shows.",
                  "اكتب العنوان أو الرمز الظاهر على شاشة المعلم.");
    } else {
        ShowConnecting(target->address);
        joinsListedGame_ = false;
        // A copy is kept for RetryConnect, since the field may have been edited by the time it
        // runs.
        joinText_ = field->text();
    }
    manager->Private_Connect_To_Server(field->text(),
                                       PlayerName_input ? PlayerName_input->text() : "");
}

void UI_NetworkManager::JoinWithCode(Ref<InputField> field) {
    NetworkManager* manager = NetworkManager::instance(device());
    if (!manager || !field) return;
    auto target = ParseJoinTarget(field->text(), static_cast<uint16_t>(manager->serverTcpPort));
    // An address alone is good enough for Connect_To_Server but not here: this window opens after
    // a host has asked for a code, so a target without a key would be refused again. The window
    // stays open with the hint.
    if (!target || target->key.empty()) {
        SetTexts(Text_CodeAsk.get(),
                 "Type the whole code, four groups of four, as the teacher's screen shows it.",
                 "اكتب الرمز كاملاً، أربع مجموعات من أربعة، كما يظهر على شاشة المعلم.");
        return;
    }
    if (Window_Code) Window_Code->SetActive(false);
    ShowConnecting(target->address);
    joinsListedGame_ = false;
    joinText_ = field->text();
    manager->Private_Connect_To_Server(field->text(),
                                       PlayerName_input ? PlayerName_input->text() : "");
}

void UI_NetworkManager::AskForCode(const std::string& reason) {
    // Stops the timeout and any waiting retry, which would otherwise go on while the player types
    // the code.
    HideConnecting();
    // Without a code window the reason is still told, as an ordinary message.
    if (!Window_Code) return ShowMessage(reason);
    if (reason == net::kTooManyWrongCodesReason)
        SetTexts(Text_CodeAsk.get(),
                 "Too many wrong codes from this device: wait a minute, then type the code that "
                 "the teacher's screen shows.",
                 "رموز خاطئة كثيرة من هذا الجهاز: انتظر دقيقة، ثم اكتب الرمز الظاهر على شاشة "
                 "المعلم.");
    else if (reason == net::kWrongJoinCodeReason)
        SetTexts(Text_CodeAsk.get(),
                 "Wrong join code. Type the code that the teacher's screen shows.",
                 "رمز الانضمام غير صحيح. اكتب الرمز الظاهر على شاشة المعلم.");
    else
        SetTexts(Text_CodeAsk.get(),
                 "This game needs its join code. Type the code that the teacher's screen shows.",
                 "هذه اللعبة تحتاج إلى رمز الانضمام. اكتب الرمز الظاهر على شاشة المعلم.");
    Window_Code->SetActive(true);
}

void UI_NetworkManager::ShowConnecting(const std::string& address) {
    // With no connecting window there is also no timeout and no retry, as both depend on it being
    // open.
    if (!Window_Connecting) return;
    Window_Connecting->SetActive(true);
    connectingTo_ = address;
    SetTexts(Text_Connecting.get(), "Connecting to " + address + "…",
             "جارٍ الاتصال بـ " + LeftToRight(address) + "…");
    // Calls left from an earlier attempt would end or repeat this one too early.
    CancelInvoke("ConnectTimedOut");
    CancelInvoke("RetryConnect");
    Invoke("ConnectTimedOut", kConnectSeconds);
    // The same moment as the timeout set above, kept as a time so that ConnectFailed can tell
    // whether another try would still start before it.
    connectDeadline_ = device().Time() + kConnectSeconds;
    // A new attempt begins again with the shortest wait, 0.5 seconds, however long the last one
    // had grown.
    retry_.Reset();
}

void UI_NetworkManager::HideConnecting() {
    // Closing the window is what ends an attempt on this side. Its two timers are cancelled here,
    // and a failure reported later finds the window closed and is dropped.
    CancelInvoke("ConnectTimedOut");
    CancelInvoke("RetryConnect");
    if (Window_Connecting) Window_Connecting->SetActive(false);
}

void UI_NetworkManager::btn_CancelConnect() {
    HideConnecting();
    // A device that runs the server keeps its connection, so cancelling an attempt cannot take a
    // host out of its own game.
    if (!net::Net(device()).serverRunning()) btn_Disconnect();
}

// A host that never answers (nothing behind the address on a silent network) is told as a
// refusal is: the attempt ends after the wait with the same reason.
void UI_NetworkManager::ConnectTimedOut() {
    if (!Window_Connecting || !Window_Connecting->activeSelf()) return;
    // Welcomed already: the connected event comes with this frame's network events (a frame
    // that catches up runs its timed calls first).
    if (net::Net(device()).connected()) return;
    HideConnecting();
    btn_Disconnect();  // its failure comes back here with the window closed, and is not told twice
    // connectingTo_ is the address set by ShowConnecting, as a timeout brings none of its own.
    ShowNoGame(connectingTo_);
}

void UI_NetworkManager::ConnectFailed(std::string address) {
    // A cancelled or timed-out attempt has already closed the window.
    if (!Window_Connecting || !Window_Connecting->activeSelf()) return;
    // Turned away for its code: trying again without another would be turned away again.
    const std::string& why = net::Net(device()).disconnectReason();
    if (why == net::kNeedsJoinCodeReason || why == net::kWrongJoinCodeReason ||
        why == net::kTooManyWrongCodesReason)
        return AskForCode(why);
    // A host still starting or busy admitting a crowd may turn the attempt away: try again, less
    // and less often, while the window's wait allows it.
    if (device().Time() + retry_.Peek() < connectDeadline_) {
        // Peek looked at the wait without using it up; Take uses it and doubles the next, giving
        // 0.5, 1, 2, 4 and then 8 seconds. With 3 seconds left and a next wait of 4, no retry is
        // set and the failure is told now instead of at the deadline.
        Invoke("RetryConnect", retry_.Take());
        return;
    }
    HideConnecting();
    // A failure that names no address is told with the one the connecting window shows.
    ShowNoGame(address.empty() ? connectingTo_ : address);
}

void UI_NetworkManager::RetryConnect() {
    NetworkManager* manager = NetworkManager::instance(device());
    if (!manager || !Window_Connecting || !Window_Connecting->activeSelf()) return;
    std::string name = PlayerName_input ? PlayerName_input->text() : "";
    // Repeats the attempt by the way it was begun. ShowConnecting is left out on purpose: it would
    // move the deadline and reset the waits, and a host that keeps refusing would be tried without
    // end.
    if (joinsListedGame_)
        manager->Connect_To_Server(ServerEnt, std::move(name));
    else
        manager->Private_Connect_To_Server(joinText_, std::move(name));
}

void UI_NetworkManager::ShowNoGame(const std::string& address) {
    ShowTexts(
        "No game was found at " + address + ". Check the address or the code with the teacher.",
        "لم يُعثر على لعبة في العنوان " + LeftToRight(address) +
            ". تحقق من العنوان أو الرمز مع المعلم.");
}

void UI_NetworkManager::ShowTexts(std::string english, std::string arabic) {
    // A message takes the place of the connecting window and ends its timers, even when there is
    // no message window to show it in.
    HideConnecting();
    if (!Window_Message) return;
    Window_Message->SetActive(true);
    // The text is expected in the window's second child, so reordering the children of that window
    // would put messages elsewhere or lose them.
    if (GameObject* c = Window_Message->Child(1))
        SetTexts(c->GetComponent<Text>(), std::move(english), std::move(arabic));
}

// ---- the waiting window

void UI_NetworkManager::btn_StartGame() {
    ShowBlackScreen();
    // Delayed like the creation of a game, so that the black screen is up before the level starts.
    Invoke("StartTheGame", 1);
}

void UI_NetworkManager::StartTheGame() {
    NetworkManager* manager = NetworkManager::instance(device());
    Network_Send_Receive* endpoint = Network_Send_Receive::instance(device());
    if (manager && endpoint) endpoint->StartLevel(manager->GamePlayScene);
}

void UI_NetworkManager::btn_Disconnect() {
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->Client_Disconnect();
}

void UI_NetworkManager::btn_ShutDownServer() {
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->ShutDown_Server();
}

void UI_NetworkManager::Add_ToPlayers_List(const Player_data& player) {
    if (!PlayersList.Players_DataPanel || !PlayersList.Players_CloneButton) return;
    PlayersList.AddPlayerRow(player);
    // Comes after the row is added, because the count it shows is taken from the players list.
    UpdateLobbyTexts();
}

// On the host every row but its own has a remove button; elsewhere no row has one.
void UI_NetworkManager::AddRemoveButton(GameObject& row, const Player_data& player) {
    net::Network& n = net::Net(device());
    // The host's own row is known by comparing ids. Leaving it without a button keeps the teacher
    // from removing the device that runs the game.
    if (!Players_RemoveButton || !n.serverRunning() || player.id == n.me().id) return;
    // Made as a child of the row, so it moves and goes with that row and needs no clearing of its
    // own.
    GameObject& remove = device().Instantiate(*Players_RemoveButton, &row);
    remove.name = "Remove";
    remove.SetActive(true);
    if (Button* b = remove.GetComponent<Button>())
        b->onClick.AddCall(*this, "btn_RemovePlayer", {player.id});
}

void UI_NetworkManager::btn_RemovePlayer(int32_t id) {
    // No row is taken away here: the row goes when the model reports its changed list through
    // PlayersChanged.
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->RemovePlayer(id);
}

void UI_NetworkManager::Remove_FromPlayers_List(int32_t id) {
    // The model tells the list, which shows the players who stay (PlayersChanged).
    LobbyOf(device()).RemovePlayer(id);
}

void UI_NetworkManager::Players_List_Clear() {
    // Set here as well because ClearPlayerRows is skipped when there is no panel, and the texts
    // below would then show the old count.
    PlayersList.currentPlayersCount = 0;
    if (PlayersList.Players_DataPanel) PlayersList.ClearPlayerRows();
    UpdateLobbyTexts();
}

void UI_NetworkManager::ShowPlayers(const std::vector<Player_data>& players) {
    if (PlayersList.Players_DataPanel && PlayersList.Players_CloneButton)
        PlayersList.ShowPlayers(players);
    else
        PlayersList.currentPlayersCount = 0;  // as emptying the list leaves it; no rows to add
    UpdateLobbyTexts();
}

void UI_NetworkManager::ShowGameInfo(std::string gameName, std::string hostName,
                                     int32_t maxPlayers) {
    LobbyOf(device()).SetInfo({std::move(gameName), std::move(hostName), maxPlayers});
    UpdateLobbyTexts();
}

void UI_NetworkManager::FollowScreenColumns() {
    const Vec2 screen = device().screenSize;
    PlayersListPanel& list = PlayersList;
    // Most frames end here. Without a panel the size is not remembered, so the layout is still
    // done on a later frame once there is one.
    if (screen == gridScreen_ || !list.Players_DataPanel) return;
    gridScreen_ = screen;
    // The grid starts as tall as its view on this screen: a class that fits is not scrolled.
    if (GameObject* view = list.Players_DataPanel->gameObject().parent())
        if (auto* rect = view->GetComponent<RectTransform>())
            list.Players_DataPanel->sizeDelta.y = rect->WorldRect().h;
    // Comes after the height is set, since laying out the rows measures the panel. A 1080 by 1920
    // screen gets the tall number of columns; 1920 by 1080, or a square, gets the wide one.
    list.SetColumns(screen.y > screen.x ? Players_TallColumns : Players_WideColumns);
}

void UI_NetworkManager::UpdateLobbyTexts() {
    Device& d = device();
    const bool hosting = net::Net(d).serverRunning();
    // What this device made of its game, or what the host said of it.
    const LobbyModel& lobby = LobbyOf(d);
    // Copies, because the fallbacks below fill in what is missing for display and must not change
    // the model's own info.
    std::string game = lobby.info().game, host = lobby.info().host;
    int32_t most = lobby.info().capacity;
    if (!hosting) {
        // A game picked from the list is known by its announcement until its host has spoken.
        if (game.empty() && joinsListedGame_) game = ServerEnt.name;
        // A capacity of zero or less counts as unknown. It is taken from the announcement just for
        // a listed game, as ServerEnt says nothing about a game joined by a typed address.
        if (most <= 0 && joinsListedGame_) most = ServerEnt.capacity;
        // The host is also one of the players, so its name can be found by its fixed id when the
        // info does not carry it.
        if (host.empty())
            for (const Player_data& p : lobby.players())
                if (p.id == net::kHostPlayerId) host = TextOrEmpty(p.name);
    }
    if (game.empty())
        SetTexts(Text_GameName.get(), "Class game", "لعبة الصف");
    else
        SetTexts(Text_GameName.get(), game, game);
    if (hosting)
        SetTexts(Text_WaitStatus.get(),
                 "Waiting for players: join with the address or the code below",
                 "في انتظار اللاعبين: انضموا بالعنوان أو الرمز أدناه");
    else
        SetTexts(Text_WaitStatus.get(), "Waiting for the teacher to start…",
                 "في انتظار أن يبدأ المعلم اللعبة…");
    // The line is hidden on the host itself, and on a player's device for as long as the host's
    // name is unknown.
    if (Text_HostName) {
        Text_HostName->gameObject().SetActive(!hosting && !host.empty());
        SetTexts(Text_HostName.get(), "Host: " + host, "المضيف: " + host);
    }
    // The address and the code are there for others to join by, so they are shown on the hosting
    // device alone.
    for (Text* t : {Text_ServerIP.get(), Text_JoinCode.get()})
        if (t) t->gameObject().SetActive(hosting);
    const int32_t count = PlayersList.currentPlayersCount;
    const std::string n = std::to_string(count);
    // Three players with room for 20 read "3 of 20 players". With the capacity unknown it is "3
    // players", or "1 player" for a single one.
    if (most > 0)
        SetTexts(Text_PlayersCount.get(), n + " of " + std::to_string(most) + " players",
                 "اللاعبون: " + n + " من " + std::to_string(most));
    else
        SetTexts(Text_PlayersCount.get(), n + (count == 1 ? " player" : " players"),
                 "اللاعبون: " + n);
}

void UI_NetworkManager::ShowBlackScreen() {
    if (Window_BlackScreen) Window_BlackScreen->SetActive(true);
}

void UI_NetworkManager::ShowWaitingWindow(bool hosting) {
    // Reaching this window means that the attempt has succeeded, so its timeout and retries have
    // to stop before they act on the running game.
    HideConnecting();
    // Starting and shutting down belong to the host and disconnecting to a player, so one set of
    // buttons is shown and the other hidden. All are set at each opening, as the role may have
    // changed since the last game.
    if (StartGameBtn) StartGameBtn->gameObject().SetActive(hosting);
    if (btn_ShutDownServerObject) btn_ShutDownServerObject->SetActive(hosting);
    if (btn_DisconnectObject) btn_DisconnectObject->SetActive(!hosting);
    UpdateLobbyTexts();
    if (Public_Server_WaitToStart) Public_Server_WaitToStart->SetActive(true);
}

void UI_NetworkManager::EnableStartGame() {
    if (StartGameBtn) StartGameBtn->interactable = true;
}

void UI_NetworkManager::SetJoinCode(std::string code) {
    if (!Text_JoinCode) return;
    // An empty code gives two empty texts, which wipes the code of an earlier game instead of
    // showing the word "Code" alone.
    std::vector<std::string> texts = {"", ""};
    if (!code.empty()) texts = {"Code " + code, "الرمز " + code};
    // In both languages, so that a change of language while the window is open follows.
    if (auto* language = Text_JoinCode->gameObject().GetComponent<ChangeLanguage>()) {
        language->Languages = texts;
        language->ChangeTheLanguage();
    } else {
        // Without the language component there is a single text to set, and it is the English one.
        Text_JoinCode->text = texts[0];
    }
}

void UI_NetworkManager::SetServerIP(std::string text) {
    if (Text_ServerIP) Text_ServerIP->text = std::move(text);
}

// ---- the lobby model's events

void UI_NetworkManager::LobbyWindows::PlayerAdded(const Player_data& player) {
    // One more player costs one row here. Other changes of the list come through PlayersChanged,
    // which compares the whole list.
    ui_->Add_ToPlayers_List(player);
}

void UI_NetworkManager::LobbyWindows::PlayersChanged() {
    // The rows follow the list: the players who came or went, not a rebuild; the rows of the
    // players who stay are kept, remove buttons and all.
    ui_->ShowPlayers(LobbyOf(ui_->device()).players());
}

void UI_NetworkManager::LobbyWindows::PlayersCleared() {
    ui_->Players_List_Clear();
}

void UI_NetworkManager::LobbyWindows::InfoChanged() {
    ui_->UpdateLobbyTexts();
}

void UI_NetworkManager::LobbyWindows::Welcomed(bool hosting) {
    // The first sign of success for a joining player: the connecting window gives way to the
    // waiting window, with the buttons of the given role.
    ui_->ShowWaitingWindow(hosting);
}

void UI_NetworkManager::LobbyWindows::Ended() {
    ui_->DisconnectedFromServer();
}

void UI_NetworkManager::LobbyWindows::Told(const std::string& text) {
    // Goes through ShowMessage, so a peer's English text gets its Arabic form here, on the
    // receiving device.
    ui_->ShowMessage(text);
}

void UI_NetworkManager::LobbyWindows::AttemptFailed(const std::string& address) {
    ui_->ConnectFailed(address);
}

void UI_NetworkManager::LobbyWindows::Started() {
    ui_->ShowBlackScreen();
}

void UI_NetworkManager::LobbyWindows::AddressChanged() {
    const LobbyModel& lobby = LobbyOf(ui_->device());
    // The address and the code are set together from the model, so the two lines always belong to
    // the same game.
    ui_->SetServerIP(lobby.address());
    ui_->SetJoinCode(lobby.joinCode());
}

void UI_NetworkManager::LobbyWindows::GamesChanged() {
    ui_->ShowGames();
}

void UI_NetworkManager::LobbyWindows::StartAllowed() {
    ui_->EnableStartGame();
}

}  // namespace qm
