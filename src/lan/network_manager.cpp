#include "lan/network_manager.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "common/quiz_statics.h"
#include "lan/join_code.h"
#include "lan/lan_records.h"
#include "lan/lobby_model.h"

namespace qm {

namespace {

constexpr int32_t kChannel = 0;
constexpr const char* kServerObject = "_Server";

}  // namespace

void NetworkManager::BindMethods(MethodTable& t) {
    t.Bind("Create_Server", &NetworkManager::Create_Server);
    t.Bind("Connect_To_Server", &NetworkManager::Connect_To_Server);
    t.Bind("Private_Connect_To_Server", &NetworkManager::Private_Connect_To_Server);
    t.Bind("Client_Disconnect", &NetworkManager::Client_Disconnect);
    t.Bind("Rejoin", &NetworkManager::Rejoin);
    t.Bind("RemovePlayer", &NetworkManager::RemovePlayer);
    t.Bind("ShutDown_Server", &NetworkManager::ShutDown_Server);
    t.Bind("AddPlayerToList", &NetworkManager::AddPlayerToList);
    t.Bind("UpdatePlayerInfo", &NetworkManager::UpdatePlayerInfo);
    t.Bind("ClearAllPreviousPlayersData", &NetworkManager::ClearAllPreviousPlayersData);
    t.Bind("GetInternalIP", &NetworkManager::GetInternalIP);
}

// ---- lifecycle

void NetworkManager::Awake() {
    Device& d = device();
    // One at a time: a manager left over from an earlier menu gives way to the new one.
    if (NetworkManager* older = instance(d); older && older != this) older->gameObject().Destroy();
    Lan(d).manager = this;
    if (!gameObject().parent()) gameObject().DontDestroyOnLoad();
    PlayersData().clear();
    net::Network& n = net::Net(d);
    RegisterLanRecords(n.argTypes());
    n.SetListener(*this);
}

void NetworkManager::Update() {
    SendPlayersList();
    // Outside the main menu the lobby endpoint travels with this object, so that players who
    // join a started game can still be told so.
    if (!MainMenuActive() && net::Net(device()).connected()) LobbyEndpoint();
}

void NetworkManager::OnDestroy() {
    // A new manager never inherits a connection it did not make.
    net::Network& n = net::Net(device());
    if (n.connected()) {
        n.Disconnect();
        n.LeaveAllChannels();
    }
}

bool NetworkManager::MainMenuActive() const {
    return device().activeScene() == MainMenuScene;
}

// ---- hosting and joining

void NetworkManager::Create_Server(std::string serverName, std::string playerName,
                                   std::string maxPlayers, std::string stageName) {
    int32_t max = 0;
    const char* end = maxPlayers.data() + maxPlayers.size();
    auto [ptr, ec] = std::from_chars(maxPlayers.data(), end, max);
    if (ec != std::errc() || ptr != end) {
        device().log().Error("Create_Server: the player count is not a whole number: " +
                             maxPlayers);
        return;
    }
    QM_ASSERT(serverTcpPort >= 0 && serverTcpPort <= 65535, "serverTcpPort out of range");
    PlayerName = std::move(playerName);
    ServerName = std::move(serverName);
    MaxPlayers = max;
    maxPlayersText_ = std::move(maxPlayers);
    StageName = std::move(stageName);

    net::ServerOptions options;
    options.tcpPort = static_cast<uint16_t>(serverTcpPort);
    options.bindAddress = serverBindAddress;
    options.udpPort = static_cast<uint16_t>(device().RandomRange(10000, 40000));
    options.saveFile = "server.dat";
    options.openPort = true;
    // Version 3 is the first to play "everyone answers".
    if (Quiz(device()).everyoneAnswers) options.minClientVersion = 3;
    joinKey_ = NewJoinKey();
    options.joinKey = joinKey_;
    options.needJoinKey = joinKeyNeeded_ = NeedJoinCode;
    net::Network& n = net::Net(device());
    if (HasLobbyClient) {
        options.lobby = true;
        options.lobbyKind = 1;  // local-network broadcast
        options.lobbyPort = LobbyPort;
        options.name = ServerName;
        options.capacity = MaxPlayers;
        n.SetServerName(ServerName);
    }
    startError_.clear();
    if (auto started = n.StartServer(options); !started) {
        joinKey_.clear();
        startError_ = started.error();
        LobbyOf(device()).Tell(kGameNotStartedText + startError_);
        return;
    }
    LobbyModel& lobby = LobbyOf(device());
    lobby.Connecting();
    lobby.SetInfo({ServerName, ServerNotAPlayer ? "" : PlayerName, MaxPlayers});
    n.SetPlayerName(PlayerName);  // in the hello, so the host can tell it apart at once
    n.ConnectToOwnServer();
    GetInternalIP();
}

void NetworkManager::Connect_To_Server(net::GameEntry ent, std::string playerName) {
    PlayerName = std::move(playerName);
    connectingTo_ = ent.address;
    LobbyOf(device()).Connecting();
    net::Net(device()).SetPlayerName(PlayerName);
    net::Net(device()).ConnectEndpoints(ent.address, ent.address, ent.port);
}

void NetworkManager::Private_Connect_To_Server(std::string ip, std::string playerName) {
    PlayerName = std::move(playerName);
    QM_ASSERT(serverTcpPort > 0 && serverTcpPort <= 65535, "serverTcpPort out of range");
    // An address, ADDRESS:PORT or the code the host's waiting window shows.
    auto target = ParseJoinTarget(ip, static_cast<uint16_t>(serverTcpPort));
    if (!target) {
        // A mistyped code is most of the game's key: it is not written where others read.
        const bool codeLike = ip.find_first_of(".:") == std::string::npos;
        device().log().Warning(codeLike ? "Connection failed: a join code with a mistyped character"
                                        : "Connection failed: not an address, ADDRESS:PORT or "
                                          "join code: " +
                                              net::EscapeControls(ip));
        return;
    }
    connectingTo_ = target->address;
    LobbyOf(device()).Connecting();
    net::Net(device()).SetPlayerName(PlayerName);
    net::Net(device()).Connect(target->address, target->port, target->key);
}

void NetworkManager::Client_Disconnect() {
    leaving_ = true;  // chosen, not lost
    net::Network& n = net::Net(device());
    n.Disconnect();
    n.LeaveAllChannels();
    n.otherPlayers().clear();
}

void NetworkManager::Rejoin() {
    net::Network& n = net::Net(device());
    if (n.connected() || !n.CanRejoin()) return;
    device().log().Info("Rejoining the game");
    n.Rejoin();
}

void NetworkManager::RemovePlayer(int32_t id) {
    net::Network& n = net::Net(device());
    if (!n.serverRunning() || id == n.me().id) return;
    auto& players = PlayersData();
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == id; });
    net::Player p{id, it != players.end() ? std::string(it->name.value_or("")) : std::string()};
    device().log().Info("Client Player Removed: " + p.name + "  id: " + std::to_string(id));
    rejectedIds_.push_back(id);  // its leaving is no news
    n.RemovePlayer(id);
    if (MainMenuActive()) {
        LobbyOf(device()).RemovePlayer(id);
        if (auto* endpoint = Network_Send_Receive::instance(device()))
            endpoint->UpdatePlayersList(PlayersData());
    }
    Report(LobbyEvent::Kind::Removed, p);
}

void NetworkManager::ShutDown_Server() {
    net::Network& n = net::Net(device());
    n.StopServer();
    n.ResetPlayerIdCounter();
    joinKey_.clear();
}

void NetworkManager::ListenForGames() {
    if (listening_ || !HasLobbyClient) return;
    // A lobby port that is taken is in the log; the typed address still joins.
    (void)net::Net(device()).StartListening(LobbyPort);
    listening_ = true;
}

void NetworkManager::RefreshGames() {
    ListenForGames();
    // Hosts answer a query at once, so the next refresh lists them even between announcements.
    net::Net(device()).RefreshGames();
    RecordGamesHeard();
}

void NetworkManager::RecordGamesHeard() {
    LobbyOf(device()).SetGames(net::Net(device()).games());
}

// ---- the players' data

void NetworkManager::AddPlayerToList(int32_t id, std::string name) {
    LobbyOf(device()).AddPlayer(
        {id, std::move(name), std::make_shared<std::vector<Question_form>>()});
    // Only the host's list counts on the other devices (they refuse anyone else's), so only the
    // host sends it, however many joined meanwhile (SendPlayersList).
    if (net::Net(device()).serverRunning()) playersListPending_ = true;
}

void NetworkManager::SendPlayersList() {
    if (!playersListPending_) return;
    const int64_t now = device().TimeMicros();
    if (now < listSentAt_ + PlayersListSpacingMicros()) return;
    playersListPending_ = false;
    listSentAt_ = now;
    if (!net::Net(device()).serverRunning()) return;
    if (auto* endpoint = Network_Send_Receive::instance(device()))
        endpoint->UpdatePlayersList(PlayersData());
}

int64_t NetworkManager::PlayersListSpacingMicros() const {
    constexpr int64_t kPerPlayer = 2000, kMost = 1000000;
    return std::min<int64_t>(kMost,
                             kPerPlayer * static_cast<int64_t>(Lan(device()).PlayersData.size()));
}

void NetworkManager::UpdatePlayerInfo(Player_data playerData) {
    auto& players = PlayersData();
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == playerData.id; });
    if (it != players.end()) *it = std::move(playerData);
}

void NetworkManager::ClearAllPreviousPlayersData() {
    for (Player_data& p : PlayersData()) {
        if (p.Questions)
            p.Questions->clear();
        else
            p.Questions = std::make_shared<std::vector<Question_form>>();
    }
}

void NetworkManager::GetInternalIP() {
    const std::string address = net::InternalIPv4();
    // A server bound to one address is reached there only.
    const std::string reached = serverBindAddress == "0.0.0.0" ? address : serverBindAddress;
    LobbyOf(device()).SetAddress(address, JoinCode(reached));
}

std::string NetworkManager::JoinCode(const std::string& address) const {
    net::Network& n = net::Net(const_cast<NetworkManager*>(this)->device());
    if (!n.serverRunning() || joinKey_.empty()) return "";
    return MakeJoinCode(address, n.serverPort(), joinKey_);
}

// ---- the LAN layer's events

void NetworkManager::OnConnect(bool success, const std::string& message) {
    if (!success) {
        leaving_ = false;  // a cancelled attempt leaves no chosen disconnection behind
        // An attempt given up for a newer one changes nothing.
        net::Network& n = net::Net(device());
        if (!n.connecting() && !n.connected()) {
            if (n.disconnectReason().empty())
                LobbyOf(device()).Lost(message);
            else
                LobbyOf(device()).Refused(n.disconnectReason());
        }
        if (MainMenuActive()) LobbyOf(device()).AttemptFailed(connectingTo_);
        return;
    }
    net::Network& n = net::Net(device());
    // The name the host gave: cleaned, and numbered when another player had ours.
    if (!n.me().name.empty()) PlayerName = n.me().name;
    n.SetPlayerName(PlayerName);
    bool hosting = n.serverRunning();
    if (!hosting) n.OpenUdpPort(static_cast<uint16_t>(device().RandomRange(10000, 50000)));
    n.JoinChannel(kChannel, true);
    if (MainMenuActive()) LobbyOf(device()).Welcomed(hosting);
    // Back in a game that goes on: the host's list arrives and replaces ours.
    if (ServerNotAPlayer || !MainMenuActive()) return;
    AddPlayerToList(n.me().id, PlayerName);
}

void NetworkManager::OnDisconnect() {
    Device& d = device();
    d.log().Info("Server Disconnected");
    net::Network& n = net::Net(d);
    n.LeaveAllChannels();
    n.otherPlayers().clear();
    rejectedIds_.clear();
    // A student in a game keeps what it has and may come back: the game scene shows why it
    // lost its host and offers the way back or to the main menu.
    const bool chosen = std::exchange(leaving_, false);
    if (chosen)
        LobbyOf(d).Left();
    else if (n.removedByHost())
        LobbyOf(d).Refused(net::kRemovedByHostReason);
    else
        LobbyOf(d).Lost(n.disconnectReason().empty() ? "The connection to the host was lost"
                                                     : n.disconnectReason());
    if (!chosen && !MainMenuActive() && !n.serverRunning() && onConnectionLost) {
        d.log().Info(n.removedByHost() ? "Removed from the game by the host"
                                       : "The connection to the host was lost");
        onConnectionLost(n.removedByHost());
        return;
    }
    LobbyModel& lobby = LobbyOf(d);
    lobby.ClearPlayers();
    if (MainMenuActive()) {
        lobby.Ended();
        if (n.removedByHost()) lobby.Tell(net::kRemovedByHostReason);
    }
    if (n.serverRunning()) DestroyServerObject();
    if (!MainMenuActive()) gameObject().Destroy();
}

void NetworkManager::OnJoinChannel(int32_t, bool success, const std::string&) {
    if (success) LobbyOf(device()).Admitted();
    // Students joining by address know the game only by what its host tells them.
    if (!success || !net::Net(device()).serverRunning() || !MainMenuActive()) return;
    if (auto* endpoint = Network_Send_Receive::instance(device()))
        endpoint->SendGameInfo(ServerName, ServerNotAPlayer ? "" : PlayerName, MaxPlayers);
}

void NetworkManager::OnLeaveChannel(int32_t) {
    if (MainMenuActive()) return;
    net::Net(device()).otherPlayers().clear();
    DestroyServerObject();
    gameObject().Destroy();
    device().LoadScene(MainMenuScene);
}

void NetworkManager::OnPlayerJoin(int32_t, const net::Player& p) {
    Device& d = device();
    const std::string from = ComingAndGoing(p);
    d.log().InfoFrom(from, "joins",
                     "Client Player Join: " + p.name + "  id: " + std::to_string(p.id));
    const int32_t count = PlayersCountAt(p);
    if (count > MaxPlayers) return Reject(p, msg_rejected);
    if (!MainMenuActive()) {
        // A player of this game with its rejoin token (the server gave it its old id): it takes
        // up its record and the current turn. Anybody else is too late.
        if (!Known(p.id) || !net::Net(d).serverRunning()) return Reject(p, msg_gameHasBeenStarted);
        d.log().InfoFrom(from, "joins",
                         "Client Player Rejoin: " + p.name + "  id: " + std::to_string(p.id));
        if (Network_Send_Receive* endpoint = LobbyEndpoint())
            endpoint->UpdatePlayersList(PlayersData());
        if (onPlayerRejoined) onPlayerRejoined(p.id);
        Report(LobbyEvent::Kind::Rejoined, p);
        return;
    }
    AddPlayerToList(p.id, p.name);
    Report(LobbyEvent::Kind::Admitted, p);
    if (WaitAllPlayers && (maxPlayersText_ == "1" || count == MaxPlayers)) LobbyOf(d).AllowStart();
}

void NetworkManager::OnPlayerLeave(int32_t, const net::Player& p) {
    Device& d = device();
    d.log().InfoFrom(ComingAndGoing(p), "joins",
                     "Client Player Leave: " + p.name + "  id: " + std::to_string(p.id));
    auto rejected = std::find(rejectedIds_.begin(), rejectedIds_.end(), p.id);
    const bool wasRejected = rejected != rejectedIds_.end();
    if (wasRejected) rejectedIds_.erase(rejected);
    if (p.id == net::kHostPlayerId) {
        net::Network& n = net::Net(d);
        n.Disconnect();
        n.LeaveAllChannels();
        n.ResetPlayerIdCounter();
        n.otherPlayers().clear();
    }
    if (MainMenuActive()) LobbyOf(d).RemovePlayer(p.id);
    if (!wasRejected) Report(LobbyEvent::Kind::Left, p);
}

// ---- helpers

int32_t NetworkManager::PlayersCountAt(const net::Player& p) {
    // Counted up to the joining player's id rather than all connected now: students who connect
    // in the same moment would otherwise all see the later count, and some who fit would be
    // turned away.
    return net::Net(device()).serverPlayersUpTo(p.id);
}

bool NetworkManager::Known(int32_t id) {
    return std::any_of(PlayersData().begin(), PlayersData().end(),
                       [&](const Player_data& e) { return e.id == id; });
}

std::string NetworkManager::ComingAndGoing(const net::Player& p) {
    if (MainMenuActive()) return "joiners named " + p.name;
    return Known(p.id) ? net::PeerSender(p.id) : std::string("late joiners");
}

void NetworkManager::Reject(const net::Player& p, const std::string& text) {
    // Only the host decides who plays; a student's rejection would be refused by its receiver.
    if (!net::Net(device()).serverRunning()) return;
    rejectedIds_.push_back(p.id);
    if (Network_Send_Receive* endpoint = LobbyEndpoint())
        endpoint->Send_RejectedMSG_To_Client(p.id, text);
    Report(LobbyEvent::Kind::Rejected, p, text);
}

Network_Send_Receive* NetworkManager::LobbyEndpoint() {
    if (auto* e = Network_Send_Receive::instance(device())) return e;
    return &gameObject()
                .CreateChild(Network_Send_Receive::kIdentity)
                .AddComponent<Network_Send_Receive>();
}

void NetworkManager::DestroyServerObject() {
    if (GameObject* server = device().Find(kServerObject)) server->Destroy();
}

void NetworkManager::Report(LobbyEvent::Kind kind, const net::Player& p, std::string text) {
    LobbyEvent event{kind, p, std::move(text)};
    if (onGamePlayerEvent && !MainMenuActive()) onGamePlayerEvent(event);
    if (onLobbyEvent) onLobbyEvent(event);
}

}  // namespace qm
