// The main menu screen: its windows and their closing with the back key, the player's and the
// game's names, the about window and the language panel, the links and the quit confirmation,
// and the lobby: creating a game, finding and joining one, the players list while waiting and
// the start of the game. The lobby side hands everything to the connection manager and shows
// what the lobby model tells it.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "lan/lobby_model.h"
#include "lan/players_list_panel.h"
#include "lan/retry_backoff.h"
#include "net/network.h"

namespace qm {

// Where the links go; both are stored settings so that a school can point them elsewhere.
inline constexpr const char* kSupportEmailKey = "support_email";
inline constexpr const char* kWebUrlKey = "web_url";
inline constexpr const char* kDefaultSupportEmail = "support@quillmark.example";
inline constexpr const char* kDefaultWebUrl = "https://quillmark.example/";

// The join window's list of the games heard: rows rebuilt whole at every refresh (CloneButton,
// DataPanel, ScrollBarData, row gap 1).
class GamesListPanel : public ListPanel {
  public:
    GamesListPanel() : ListPanel(1) {}
    using ListPanel::MeasureStarter;
    using ListPanel::Rebuild;
    using ListPanel::RemoveRows;
};

// The screen owns its two lists (GamesList, PlayersList) rather than being them, so what a scene
// binds to is this component and its method table alone.
class UI_NetworkManager : public Component {
    QM_COMPONENT(UI_NetworkManager, Component)
  public:
    static UI_NetworkManager* instance(Device& d) { return InstanceOf<UI_NetworkManager>(d); }
    static void BindMethods(MethodTable& t);

    // One game of the games list.
    struct ListedGame {
        std::string Caption;
        net::GameEntry entry;
    };

    Ref<Button> StartGameBtn;
    Ref<GameObject> Public_Server_Create, Public_Client_Join, Public_Server_WaitToStart,
        Window_Message, Window_About, Window_Help, Panel_language, Window_BlackScreen,
        Window_QuitConfirm, Window_Levels;
    Ref<GameObject> Window_Teacher;
    // Screens over the menu that take the back key themselves while they are shown.
    std::vector<Ref<GameObject>> ScreensWithOwnBackKey;
    Ref<InputField> ServerName_input;
    Ref<Text> numberOfPlayers;
    // The create window's rule buttons: each names one choice ("first", "everyone",
    // "teacher_plays", "teacher_hosts", "plain_scores", "faster_scores"); the chosen one of
    // each pair is drawn filled. "need_code", alone, is a tick: each press turns it over
    // (NetworkManager::NeedJoinCode).
    struct RuleChoice {
        Ref<GameObject> button;
        std::string choice;
    };
    std::vector<RuleChoice> RuleChoices;
    // Over the create window: the choice of the game's questions (QuestionsChoice).
    Ref<GameObject> Window_QuestionsFile;
    // The settings window: its name field, its volume slider (0..100) with the value shown, and
    // its choice buttons, each naming what it sets ("sound_on", "sound_muted", "english",
    // "arabic", "windowed", "full_screen"); the one in force of each pair is drawn filled.
    Ref<GameObject> Window_Settings;
    Ref<InputField> Settings_PlayerName;
    Ref<Slider> Settings_Volume;
    Ref<Text> Text_SoundVolume;
    std::vector<RuleChoice> SettingChoices;
    Ref<InputField> PlayerName_input;
    Ref<Text> Text_ServerIP;
    Ref<Text> Text_JoinCode;  // the join code beside the address, for students who type it
    // The waiting window's lobby: the game's name (its title), what it waits for, the host's
    // name on a student's device, and how many have joined of how many may.
    Ref<Text> Text_GameName, Text_WaitStatus, Text_HostName, Text_PlayersCount;
    // The players grid's columns on a wide and on a tall screen.
    int32_t Players_WideColumns = 1, Players_TallColumns = 1;
    Ref<GameObject> Players_RemoveButton;  // copied into the host's rows of other players
    Ref<InputField> InputField_ServerIP;
    GamesListPanel GamesList;
    PlayersListPanel PlayersList;
    std::vector<ListedGame> Buttons_Data;
    net::GameEntry ServerEnt;
    // The waiting window's controls for the host (start, shut down) and for a student.
    Ref<GameObject> btn_ShutDownServerObject, btn_DisconnectObject;
    Ref<GameObject> Text_NoGames;  // shown while the games list is empty
    // Asks before the waiting window closes a running game ("Close the game?" on the host,
    // "Leave the game?" on a student); its title is LeaveConfirm_Text.
    Ref<GameObject> Window_LeaveConfirm;
    Ref<Text> LeaveConfirm_Text;
    // "Connecting to ADDRESS…" with Cancel, until the waiting window or a reason replaces it.
    Ref<GameObject> Window_Connecting;
    Ref<Text> Text_Connecting;
    // Asks for the join code when the host turned a join away for want of it or for a wrong
    // one: why (Text_CodeAsk), the code's field and Join (JoinWithCode).
    Ref<GameObject> Window_Code;
    Ref<Text> Text_CodeAsk;
    Ref<InputField> InputField_Code;
    static constexpr double kConnectSeconds = 5;

    void btn_Host();  // the create window, or the waiting window of the game that runs
    void btn_Join();  // the join window, or the waiting window of the game joined
    void btn_LeaveYes();
    void btn_CancelConnect();
    void ConnectTimedOut();
    void RetryConnect();
    void FinishSearch();
    void btn_Create_Server();
    void Create_The_Server();
    void btn_RefreshServerList();
    void Add_Buttons();
    void ClearButtons() { GamesList.RemoveRows(); }
    void OnButtonConnectoToServerClick(net::GameEntry entry);
    void ConnectingToServer();
    void Connect_To_Server(Ref<InputField> field);
    // The code window's Join: the same game again, joined by the code typed.
    void JoinWithCode(Ref<InputField> field);
    void btn_StartGame();
    void StartTheGame();
    void btn_Disconnect();
    void btn_ShutDownServer();

    // The players list: a row for one more player; a player taken out of the players' data and
    // the rest shown; no rows.
    void Add_ToPlayers_List(const Player_data& player);
    void Remove_FromPlayers_List(int32_t id);
    void Players_List_Clear();
    // The list shows exactly these players, as emptying it and adding each would leave it.
    void ShowPlayers(const std::vector<Player_data>& players);
    void ShowBlackScreen();
    // Opens the waiting window once this device is in a game; the host gets the start controls.
    void ShowWaitingWindow(bool hosting);
    // What the host says of its game: into the lobby model, and onto the waiting window.
    void ShowGameInfo(std::string gameName, std::string hostName, int32_t maxPlayers);
    void EnableStartGame();              // StartGameBtn becomes interactive
    void SetServerIP(std::string text);  // the text of Text_ServerIP
    void SetJoinCode(std::string code);  // beside it; "" when there is none
    // An attempt to join the game at `address` ended without a connection.
    void ConnectFailed(std::string address);
    // A row's remove button on the host: the player leaves the game for good.
    void btn_RemovePlayer(int32_t id);

    void Slider_PlayersCount(Ref<Slider> slider);
    // The settings' volume slider: stored and heard at once.
    void Slider_SoundVolume(Ref<Slider> slider);
    void btn_FullScreen();  // full screen or back to the window
    // Opens the settings window showing what is in force now.
    void btn_Settings();
    // Sets what `choice` names (see SettingChoices) at once, stores it and redraws the pairs.
    void ChooseSetting(std::string choice);
    void ShowSettings();
    // The settings' name field: cleaned as the network cleans names, stored as the name field's
    // is, and shown in both fields; a field left with nothing in it gets the name back.
    void Save_SettingsName();
    // Sets the class game's rule that `choice` names (see RuleChoices) and redraws the pairs.
    void ChooseGameRule(std::string choice);
    void ShowGameRules();
    void Save_ClientName();
    void RandomPlayerName();
    void Active_Disactive_about(Ref<GameObject> ui);
    void Active_Disactive_language(Ref<GameObject> ui);
    void AnimationHasBeenFinished(std::string value);
    void OpenUrl(std::string url);
    void SendEmail();
    void btn_Quit();
    void ShowMessage(std::string text);
    void DisconnectedFromServer();  // closes the create and waiting windows
    void Hide_BlackScreen();

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // Follows changes that input, the network or timed calls make; never due by itself.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    // The lobby model's events, each onto the windows.
    class LobbyWindows final : public LobbyView {
      public:
        LobbyWindows() = default;
        // A copy of the screen has windows of its own, owned once it wakes.
        LobbyWindows(const LobbyWindows&) : LobbyView() {}
        LobbyWindows& operator=(const LobbyWindows&) { return *this; }
        void Own(UI_NetworkManager& ui) { ui_ = &ui; }
        void PlayerAdded(const Player_data& player) override;
        void PlayersChanged() override;
        void PlayersCleared() override;
        void InfoChanged() override;
        void Welcomed(bool hosting) override;
        void Ended() override;
        void Told(const std::string& text) override;
        void AttemptFailed(const std::string& address) override;
        void Started() override;
        void AddressChanged() override;
        void StartAllowed() override;
        void GamesChanged() override;

      private:
        UI_NetworkManager* ui_ = nullptr;
    };
    LobbyWindows lobbyWindows_;

    void OpenWithAnimation(GameObject* ui, const char* clip);
    void CloseLanguagePanel();  // as its own Close button does
    void ShowConnecting(const std::string& address);
    void HideConnecting();
    // On the host every row but its own gets a remove button.
    void AddRemoveButton(GameObject& row, const Player_data& player);
    bool InGame() const;  // hosting, or connected to a host
    void ShowNoGame(const std::string& address);
    void AskForCode(const std::string& reason);
    void ShowTexts(std::string english, std::string arabic);  // the message window
    void UpdateLobbyTexts();
    // Buttons_Data and the games list's rows from the games the lobby model heard.
    void ShowGames();
    void FollowScreenColumns();
    // The game name offered before the player types one follows the interface's language.
    void FollowDefaultGameName();
    std::string defaultGameName_, defaultGameNamePlayer_;
    int32_t defaultGameNameLanguage_ = -1;
    Vec2 gridScreen_{-1, -1};  // the screen the players grid was laid out for
    std::string connectingTo_;
    // What the attempt shown in the connecting window joins, so that a failed one is made again.
    bool joinsListedGame_ = false;
    std::string joinText_;
    double connectDeadline_ = 0;
    RetryBackoff retry_;
};

}  // namespace qm
