// The main menu screen: its windows and their closing with the back key, the player's and the
// game's names, the about window and the language panel, the links and the quit confirmation.
// The lobby side (creating, finding and joining games) talks to the connection manager.
#pragma once

#include <string>

#include "engine/engine.h"

namespace qm {

// Where the links go; both are stored settings so that a school can point them elsewhere.
inline constexpr const char* kSupportEmailKey = "support_email";
inline constexpr const char* kWebUrlKey = "web_url";
inline constexpr const char* kDefaultSupportEmail = "support@quillmark.example";
inline constexpr const char* kDefaultWebUrl = "https://quillmark.example/";

class UI_NetworkManager : public Component {
    QM_COMPONENT(UI_NetworkManager, Component)
public:
    static UI_NetworkManager* instance(Device& d) { return InstanceOf<UI_NetworkManager>(d); }
    static void BindMethods(MethodTable& t);

    Ref<Button> StartGameBtn;
    Ref<GameObject> Public_Server_Create, Public_Client_Join, Public_Server_WaitToStart,
        Window_Message, Window_About, Window_Help, Panel_language, Window_BlackScreen,
        Window_QuitConfirm, Window_Levels;
    Ref<InputField> ServerName_input;
    Ref<Text> numberOfPlayers;
    Ref<InputField> PlayerName_input;
    Ref<Text> Text_ServerIP;
    Ref<InputField> InputField_ServerIP;
    int32_t ContentSpace = 1;
    int32_t Players_ContentSpace = 1;
    int32_t currentPlayersCount = 0;

    void Slider_PlayersCount(Ref<Slider> slider);
    void Save_ClientName();
    void RandomPlayerName();
    void Active_Disactive_about(Ref<GameObject> ui);
    void Active_Disactive_language(Ref<GameObject> ui);
    void AnimationHasBeenFinished(std::string value);
    void OpenUrl(std::string url);
    void SendEmail();
    void btn_Quit();
    void ShowMessage(std::string text);
    void DisconnectedFromServer();
    void Hide_BlackScreen();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void OpenWithAnimation(GameObject* ui, const char* clip);
};

}  // namespace qm
