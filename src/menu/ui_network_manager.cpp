#include "menu/ui_network_manager.h"

#include <algorithm>
#include <cctype>

#include "common/lan_statics.h"
#include "common/menu_statics.h"
#include "services/window_animation.h"

namespace qm {

void UI_NetworkManager::BindMethods(MethodTable& t) {
    t.Bind("Slider_PlayersCount", &UI_NetworkManager::Slider_PlayersCount);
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
}

void UI_NetworkManager::Awake() {
    SetInstance(device(), this);
    ContentSpace = 1;
    Players_ContentSpace = 1;
    Menu(device()).PlayerName_input = PlayerName_input;
}

void UI_NetworkManager::Start() {
    Lan(device()).PlayersData.clear();
    currentPlayersCount = 0;

    std::string stored = device().settings().GetString("player_name");
    std::string name =
        stored.empty() ? "Player_" + std::to_string(device().RandomRange(100, 1000)) : stored;
    if (PlayerName_input) PlayerName_input->SetTextWithoutNotify(name);
    if (ServerName_input) ServerName_input->SetTextWithoutNotify("تحدي " + name);

    MenuStatics& menu = Menu(device());
    if (menu.openLevelsWindow) {
        menu.openLevelsWindow = false;
        if (Window_Levels) Window_Levels->SetActive(true);
    }
}

void UI_NetworkManager::Update() {
    if (!device().input().GetKeyDown(Key::Escape)) return;
    // Closes the first open window of this order, and only that one.
    for (GameObject* w : {Window_Message.get(), Public_Server_WaitToStart.get(),
                          Public_Server_Create.get(), Public_Client_Join.get(), Window_About.get(),
                          Window_Help.get(), Window_Levels.get()})
        if (w && w->activeSelf()) {
            w->SetActive(false);
            return;
        }
    if (Window_QuitConfirm) Window_QuitConfirm->SetActive(!Window_QuitConfirm->activeSelf());
}

void UI_NetworkManager::Slider_PlayersCount(Ref<Slider> slider) {
    if (slider && numberOfPlayers)
        numberOfPlayers->text = std::to_string(static_cast<int>(slider->value()));
}

void UI_NetworkManager::Save_ClientName() {
    if (PlayerName_input) device().settings().SetString("player_name", PlayerName_input->text());
}

void UI_NetworkManager::RandomPlayerName() {
    if (PlayerName_input && PlayerName_input->text().empty())
        PlayerName_input->SetText("Player_" + std::to_string(device().RandomRange(100, 1000)));
}

void UI_NetworkManager::OpenWithAnimation(GameObject* ui, const char* clip) {
    if (!ui) return;
    if (!ui->activeSelf()) ui->SetActive(true);
    if (auto* ra = ui->GetComponent<ReverseAnimation>()) ra->PlayAnimation_PingPong(clip);
}

void UI_NetworkManager::Active_Disactive_about(Ref<GameObject> ui) {
    OpenWithAnimation(ui.get(), "about_window");
}

void UI_NetworkManager::Active_Disactive_language(Ref<GameObject> ui) {
    OpenWithAnimation(ui.get(), "language_panel");
}

void UI_NetworkManager::AnimationHasBeenFinished(std::string value) {
    size_t bar = value.find('|');
    std::string name = value.substr(0, bar);
    std::string flag = bar == std::string::npos ? "" : value.substr(bar + 1);
    std::transform(flag.begin(), flag.end(), flag.begin(), [](unsigned char c) { return std::tolower(c); });
    if (flag != "false") return;  // a forward play leaves the window open
    if (name == "about_window" && Window_About) Window_About->SetActive(false);
    if (name == "language_panel" && Panel_language) Panel_language->SetActive(false);
}

void UI_NetworkManager::OpenUrl(std::string url) { device().platform().OpenURL(url); }

void UI_NetworkManager::SendEmail() {
    std::string address = device().settings().GetString(kSupportEmailKey, kDefaultSupportEmail);
    device().platform().OpenURL("mailto:" + address + "?subject=" + "" + "&body=" + "");
}

void UI_NetworkManager::btn_Quit() { device().platform().Quit(); }

void UI_NetworkManager::ShowMessage(std::string text) {
    if (!Window_Message) return;
    Window_Message->SetActive(true);
    if (GameObject* c = Window_Message->Child(1))
        if (auto* t = c->GetComponent<Text>()) t->text = std::move(text);
}

void UI_NetworkManager::DisconnectedFromServer() {
    if (Public_Server_Create) Public_Server_Create->SetActive(false);
    if (Public_Server_WaitToStart) Public_Server_WaitToStart->SetActive(false);
}

void UI_NetworkManager::Hide_BlackScreen() {
    if (Window_BlackScreen) Window_BlackScreen->SetActive(false);
}

}  // namespace qm
