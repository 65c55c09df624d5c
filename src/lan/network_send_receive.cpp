/*
 * Carries the lobby's traffic between the host and the students: a sending method names a remote
 * method, and the method bound under that name runs on the receiving devices, where it changes the
 * lobby model, the connection manager or the device's LAN state. Awake registers the endpoint
 * under its shared identity. A game's start runs from StartLevel into Load_Scene, called directly
 * on the sender and by message on the others, and from there to a delayed StartTheGame.
 * Scene_Loaded, at the end, watches the scene's root objects to notice a load and notes whether it
 * was the main menu.
 */
#include "common/lan_statics.h"
#include "common/menu_statics.h"
#include "lan/lan_records.h"
#include "lan/lobby_model.h"
#include "lan/network_manager.h"

namespace qm {

void Network_Send_Receive::BindMethods(MethodTable& t) {
    constexpr uint32_t kFromHost = kMethodRemote | kMethodHostOnly;
    t.Bind("Update_Players_List", &Network_Send_Receive::Update_Players_List, kFromHost);
    // No flow needs a student to send it: a student's own record would be its to rewrite.
    t.Bind("Update_One_Player_Data", &Network_Send_Receive::Update_One_Player_Data, kFromHost);
    t.Bind("Load_Scene", &Network_Send_Receive::Load_Scene, kFromHost);
    // The receiving form; the sending form of the same name takes the player id as well.
    t.Bind("Send_RejectedMSG_To_Client",
           static_cast<void (Network_Send_Receive::*)(std::string)>(
               &Network_Send_Receive::Send_RejectedMSG_To_Client),
           kFromHost);
    t.Bind("Client_Show_MSG", &Network_Send_Receive::Client_Show_MSG, kFromHost);
    t.Bind("Client_Receive_GameInfo", &Network_Send_Receive::Client_Receive_GameInfo, kFromHost);
    t.Bind("UpdatePlayersList", &Network_Send_Receive::UpdatePlayersList);
    t.Bind("UpdateOnePlayerData", &Network_Send_Receive::UpdateOnePlayerData);
    t.Bind("StartLevel", &Network_Send_Receive::StartLevel);
    t.Bind("Send_MSG_To_Client", &Network_Send_Receive::Send_MSG_To_Client);
    t.Bind("SendGameInfo", &Network_Send_Receive::SendGameInfo);
    // Load_Scene invokes this one by name, so the name here and there must match.
    t.Bind("StartTheGame", &Network_Send_Receive::StartTheGame);
}

void Network_Send_Receive::Awake() {
    SetInstance(device(), this);
    net::Network& n = net::Net(device());
    // The record types come before the endpoint, since its messages carry Player_data as
    // arguments.
    RegisterLanRecords(n.argTypes());
    n.Register(kIdentity, *this);
}

// ---- sending

void Network_Send_Receive::UpdatePlayersList(const std::vector<Player_data>& playersData) {
    net::Net(device()).Send(kIdentity, "Update_Players_List", net::Target::Others, {playersData});
}

void Network_Send_Receive::UpdateOnePlayerData(const Player_data& playerData) {
    // Saved, as the game info is, so that a student who joins later gets the record too.
    net::Net(device()).Send(kIdentity, "Update_One_Player_Data", net::Target::OthersSaved,
                            {playerData});
}

void Network_Send_Receive::StartLevel(std::string level) {
    Lan(device()).classGameStarting = true;
    // Target::Others leaves this device out, so it runs the receiving method itself. That call
    // copies level; moving it into the message has to come last.
    Load_Scene(level);
    net::Net(device()).Send(kIdentity, "Load_Scene", net::Target::Others, {std::move(level)});
}

void Network_Send_Receive::Send_RejectedMSG_To_Client(int32_t playerID, std::string msg) {
    net::Network& n = net::Net(device());
    n.SendToPlayer(playerID, kIdentity, "Send_RejectedMSG_To_Client", {std::move(msg)});
    // The server takes the player out of the channel itself, so a client that ignores the
    // message cannot stay in the game.
    if (n.serverRunning()) n.RemoveFromChannel(playerID);
}

void Network_Send_Receive::Send_MSG_To_Client(int32_t playerID, std::string msg) {
    net::Net(device()).SendToPlayer(playerID, kIdentity, "Client_Show_MSG", {std::move(msg)});
}

void Network_Send_Receive::SendGameInfo(std::string gameName, std::string hostName,
                                        int32_t maxPlayers) {
    net::Net(device()).Send(kIdentity, "Client_Receive_GameInfo", net::Target::OthersSaved,
                            {std::move(gameName), std::move(hostName), maxPlayers});
}

// ---- receiving

void Network_Send_Receive::Update_Players_List(std::vector<Player_data> playersData) {
    LobbyOf(device()).SetPlayers(std::move(playersData));
}

void Network_Send_Receive::Update_One_Player_Data(Player_data playerData) {
    // The manager keeps the players' data; on a device without one the record is dropped.
    if (NetworkManager* manager = NetworkManager::instance(device()))
        manager->UpdatePlayerInfo(std::move(playerData));
}

void Network_Send_Receive::Load_Scene(std::string) {
    Lan(device()).classGameStarting = true;
    LobbyOf(device()).Started();
    // The level name goes unread, as StartTheGame picks the scene. The delay also lets StartLevel,
    // which calls this directly, send its message before the scene changes.
    Invoke("StartTheGame", 1);
}

void Network_Send_Receive::Send_RejectedMSG_To_Client(std::string msg) {
    Device& d = device();
    d.log().Info("Send_RejectedMSG_To_Client: " + msg);
    // The student leaves from its own side as well, without waiting for the host's server to take
    // it out.
    net::Net(d).LeaveAllChannels();
    LobbyModel& lobby = LobbyOf(d);
    lobby.Refused(msg);
    lobby.Tell(msg);
    lobby.Ended();
}

void Network_Send_Receive::Client_Show_MSG(std::string msg) {
    device().log().Info("Client_Show_MSG: " + msg);
}

void Network_Send_Receive::Client_Receive_GameInfo(std::string gameName, std::string hostName,
                                                   int32_t maxPlayers) {
    LobbyOf(device()).SetInfo({std::move(gameName), std::move(hostName), maxPlayers});
}

void Network_Send_Receive::StartTheGame() {
    NetworkManager* manager = NetworkManager::instance(device());
    // Without a manager the scene name comes from the menu's settings.
    device().LoadScene(manager ? manager->GamePlayScene : Menu(device()).GamePlayScene);
}

// ---- Scene_Loaded

void Scene_Loaded::Awake() {
    SetInstance(device(), this);
}

void Scene_Loaded::Update() {
    if (!subscribed_) return;
    // The first object of the scene that does not survive loads stands for the scene: when it
    // has gone, another scene (or the same one again) has been loaded.
    GameObject* root = nullptr;
    for (auto& r : device().roots())
        if (!r->persistent()) {
            root = r.get();
            break;
        }
    // With no such object now and none remembered, both sides are null and nothing is noted. If
    // only the first object was destroyed, the next one takes its place and the active scene's
    // name is noted again.
    if (root == sceneRoot_.get()) return;
    sceneRoot_ = root;
    SceneLoaded(device().activeScene());
}

void Scene_Loaded::SceneLoaded(const std::string& name) {
    loadedScene = name;
    NetworkManager* manager = NetworkManager::instance(device());
    // Without a manager the name falls back to the manager's own default.
    mainMenuLoaded = name == (manager ? manager->MainMenuScene : std::string("MainMenu"));
}

}  // namespace qm
