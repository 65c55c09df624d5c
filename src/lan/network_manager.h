// The LAN game connection: the connection manager through which a device hosts or joins a class
// game, admits or rejects joining players and keeps the players' data, and the lobby's
// remote-call endpoint. It talks to the LAN layer (net/) and writes what the lobby shows into
// the lobby model (lan/lobby_model.h); it knows nothing of the screens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/lan_statics.h"
#include "common/records.h"
#include "engine/engine.h"
#include "net/network.h"

namespace qm {

class Network_Send_Receive;

// The start of the message a host is shown when its game server does not start; the reason
// follows.
inline constexpr char kGameNotStartedText[] = "The game could not start: ";

class NetworkManager : public Component, public net::ConnectionListener {
    QM_COMPONENT(NetworkManager, Component)
  public:
    static NetworkManager* instance(Device& d) {
        return static_cast<NetworkManager*>(Lan(d).manager.get());
    }
    static void BindMethods(MethodTable& t);

    // What the lobby decided about a player; for a headless host's report and for tests.
    struct LobbyEvent {
        enum class Kind { Admitted, Rejected, Left, Rejoined, Removed };
        Kind kind;
        net::Player player;
        std::string text;  // the rejection text
    };

    std::string msg_rejected = "Players reached to the max count";
    std::string msg_gameHasBeenStarted = "Sorry, The game has been started";
    bool WaitAllPlayers = false;
    bool ServerNotAPlayer = false;
    std::string MainMenuScene = "MainMenu";
    std::string GamePlayScene = "QuizScene";
    std::string ServerName;
    // Before a game is created this takes part in the join test on students' devices, where the
    // count is always 0: any value from 0 up admits.
    int32_t MaxPlayers = 30;
    std::string StageName;
    std::string PlayerName;
    // Students joining from the list or by address are refused and asked for the join code, so
    // that a class next door cannot wander in.
    bool NeedJoinCode = false;
    int32_t serverTcpPort = net::kDefaultTcpPort;  // 0: an ephemeral port (tests)
    std::string serverBindAddress = "0.0.0.0";     // tests keep to 127.0.0.1
    // The local-network lobby client: announces the game when hosting, lists games to join.
    bool HasLobbyClient = true;
    uint16_t LobbyPort = net::kDefaultLobbyPort;
    std::function<void(const LobbyEvent&)> onLobbyEvent;
    // Outside the main menu: a student's connection to its host ended (removed: the host took
    // it out of the game), and, on the host, a player came back with its rejoin token. The game
    // scene binds them.
    std::function<void(bool removed)> onConnectionLost;
    std::function<void(int32_t id)> onPlayerRejoined;
    // Outside the main menu, what the lobby decided about a player (a student's link dropped, it
    // came back, the host removed it); the game's players table binds it.
    std::function<void(const LobbyEvent&)> onGamePlayerEvent;

    // The players' data; the same list on every device once the host has sent it.
    std::vector<Player_data>& PlayersData() { return Lan(device()).PlayersData; }

    void Create_Server(std::string serverName, std::string playerName, std::string maxPlayers,
                       std::string stageName);
    void Connect_To_Server(net::GameEntry ent, std::string playerName);
    void Private_Connect_To_Server(std::string ip, std::string playerName);
    void Client_Disconnect();
    // Connects again to the game this device was in, with the token its host gave it.
    void Rejoin();
    // The host takes a player out of the game for good: its connection ends and it cannot come
    // back; in the main menu its row and entry go.
    void RemovePlayer(int32_t id);
    void ShutDown_Server();
    void AddPlayerToList(int32_t id, std::string name);
    void UpdatePlayerInfo(Player_data playerData);
    void ClearAllPreviousPlayersData();
    void GetInternalIP();
    // Starts listening for announced games, once; the join window asks for it when it opens.
    void ListenForGames();
    bool listeningForGames() const { return listening_; }
    // Listens, asks the hosts at once and puts the games heard so far into the lobby model;
    // RecordGamesHeard does the last alone, for a look later on.
    void RefreshGames();
    void RecordGamesHeard();
    // Why the last Create_Server started no game server; "" when it did.
    const std::string& startError() const { return startError_; }
    // The key of the game this device hosts, made for each game and carried by its join code;
    // "" when it hosts none. A secret: never logged.
    const std::string& joinKey() const { return joinKey_; }
    // Whether the game hosted here was made with NeedJoinCode.
    bool joinKeyNeeded() const { return !joinKey_.empty() && joinKeyNeeded_; }
    // The code students type for the game hosted here, reached at address; "" when none.
    std::string JoinCode(const std::string& address) const;

    // The LAN layer's events.
    void OnConnect(bool success, const std::string& message) override;
    void OnDisconnect() override;
    void OnJoinChannel(int32_t channelID, bool success, const std::string& msg) override;
    void OnLeaveChannel(int32_t channelID) override;
    void OnPlayerJoin(int32_t channelID, const net::Player& p) override;
    void OnPlayerLeave(int32_t channelID, const net::Player& p) override;

    bool MainMenuActive() const;

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    // Follows changes that input, the network or timed calls make; due by itself only with a
    // players list to send.
    int64_t NextUpdateMicros() const override {
        return playersListPending_ ? listSentAt_ + PlayersListSpacingMicros() : INT64_MAX;
    }

  private:
    // Players connected when p joined, this device's own connection and p included (0 on a
    // student, where no server runs).
    int32_t PlayersCountAt(const net::Player& p);
    void Reject(const net::Player& p, const std::string& text);
    bool Known(int32_t id);  // in the players' data
    // Whom a player's comings and goings are counted under in the log. One refused again and
    // again comes back under a new id each time: in the lobby its name tells it apart (the
    // server numbers a taken one), and in a game every unknown player is one come too late.
    std::string ComingAndGoing(const net::Player& p);
    // The lobby endpoint of the loaded scene, else one made under this object.
    Network_Send_Receive* LobbyEndpoint();
    void DestroyServerObject();
    void Report(LobbyEvent::Kind kind, const net::Player& p, std::string text = {});
    // The players list goes out after the frame's events, and a list of n players at most once
    // in n * 2 ms (1 s at most): the receivers keep only the last list, so a class that joins
    // at once costs each student a few hundred entries a second to read, whatever its size,
    // rather than a whole list per join.
    void SendPlayersList();
    int64_t PlayersListSpacingMicros() const;
    bool playersListPending_ = false;
    int64_t listSentAt_ = INT64_MIN / 2;
    bool listening_ = false;
    bool leaving_ = false;      // Client_Disconnect was asked for
    std::string connectingTo_;  // the address of the last attempt to join
    std::string startError_;
    std::string joinKey_;
    bool joinKeyNeeded_ = false;
    std::string maxPlayersText_;        // the player count Create_Server was given, as typed
    std::vector<int32_t> rejectedIds_;  // turned away, so their leaving is no news
};

// The lobby's remote-call endpoint, under the same identity on every device. The main menu has
// one; outside it the connection manager carries one, so late joiners can still be turned away.
class Network_Send_Receive : public Component {
    QM_COMPONENT(Network_Send_Receive, Component)
  public:
    static constexpr const char* kIdentity = "Network_Send_Receive";
    static Network_Send_Receive* instance(Device& d) { return InstanceOf<Network_Send_Receive>(d); }
    static void BindMethods(MethodTable& t);

    // Sending.
    void UpdatePlayersList(const std::vector<Player_data>& playersData);
    void UpdateOnePlayerData(const Player_data& playerData);
    void StartLevel(std::string level);
    void Send_RejectedMSG_To_Client(int32_t playerID, std::string msg);
    void Send_MSG_To_Client(int32_t playerID, std::string msg);
    // The game's name, the host's and the most players, kept for students who join later.
    void SendGameInfo(std::string gameName, std::string hostName, int32_t maxPlayers);

    // Receiving.
    void Update_Players_List(std::vector<Player_data> playersData);
    void Update_One_Player_Data(Player_data playerData);
    void Load_Scene(std::string level);
    void Send_RejectedMSG_To_Client(std::string msg);
    void Client_Show_MSG(std::string msg);
    void Client_Receive_GameInfo(std::string gameName, std::string hostName, int32_t maxPlayers);

    void StartTheGame();

  protected:
    void Awake() override;
};

// Notes which scene was loaded last and whether it is the main menu; nothing else.
class Scene_Loaded : public Component {
    QM_COMPONENT(Scene_Loaded, Component)
  public:
    static Scene_Loaded* instance(Device& d) { return InstanceOf<Scene_Loaded>(d); }
    static void BindMethods(MethodTable&) {}

    std::string identity = Network_Send_Receive::kIdentity;
    std::string loadedScene;
    bool mainMenuLoaded = false;

  protected:
    void Awake() override;
    void OnEnable() override { subscribed_ = true; }
    void OnDisable() override { subscribed_ = false; }
    void Update() override;
    // Follows changes that input, the network or timed calls make; never due by itself.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    void SceneLoaded(const std::string& name);
    bool subscribed_ = false;
    Ref<GameObject> sceneRoot_;  // an object of the scene seen last; it dies with that scene
};

}  // namespace qm
