// The LAN multiplayer layer as the game sees it: one Network per device, reached with Net(d).
// It hosts a game server (on its own thread), connects this device to a server, tracks the
// players of channel 0, carries remote calls by object identity and operation name, and
// announces and discovers games on the local network. Connection events and received remote
// calls are raised on the main thread during the device's per-frame network step, never from
// another thread. The layer knows the engine (components, method tables, settings) and nothing
// of the game: it has no record types of its own and no idea what a quiz is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/engine.h"
#include "net/args.h"

namespace qm::net {

inline constexpr uint16_t kDefaultTcpPort = 5127;
inline constexpr uint16_t kDefaultLobbyPort = 5128;
inline constexpr size_t kMaxPlayerNameChars = 64;  // longer names are cut
// The reason a player removed by the host is given; its connection ends and it cannot rejoin.
inline constexpr char kRemovedByHostReason[] = "You were removed from the game by the host";
// The version of the game connection this build speaks; a server also admits clients of the
// versions before it from the oldest, unless its game needs a newer one
// (ServerOptions::minClientVersion). Version 3 brought the name given in the welcome, 4 the
// join code's key in the hello.
inline constexpr int32_t kProtocolVersion = 4;
inline constexpr int32_t kOldestProtocolVersion = 2;
inline constexpr int32_t kJoinKeyProtocolVersion = 4;
// What a client too old for the game is told.
inline constexpr char kNeedsNewerClientReason[] = "This game needs a newer Quillmark";
// What a student is told whose join code does not carry this game's key, and one that joined
// from the list or by address a game whose students need the code.
inline constexpr char kWrongJoinCodeReason[] = "Wrong join code";
inline constexpr char kNeedsJoinCodeReason[] = "This game needs its join code";
// What a device is told that tried too many wrong codes in the last minute.
inline constexpr char kTooManyWrongCodesReason[] = "Too many wrong join codes: wait a minute";
// The reason a student is turned away when its address has all the seats one device may have.
inline constexpr char kTooManyFromOneDevice[] = "Too many players from this device";
// Settings read by the layer (tests and unusual networks set them):
//   "lan_broadcast_address": where announcements go instead of every interface's broadcast
//   address (dotted decimal); "" or absent for the interfaces'.
inline constexpr char kBroadcastAddressSetting[] = "lan_broadcast_address";
//   "lan_players_per_address": how many students one address may seat (default 4; 0 for any),
//   so that one device cannot fill the class. The host and its browser students are apart.
inline constexpr char kPlayersPerAddressSetting[] = "lan_players_per_address";
// A received call for an identity that nothing here has registered yet (a scene still loading)
// is held until it registers: at most this many calls and bytes, the oldest giving way, each
// for at most this long on the device's clock.
inline constexpr size_t kMaxHeldCalls = 256;
inline constexpr size_t kMaxHeldBytes = 1u << 20;
inline constexpr double kHeldCallSeconds = 5;

// The host's player id: the server gives it only to the connection that proves itself the host's
// own; host-only operations, saved calls and removing a player are refused from any other.
inline constexpr int32_t kHostPlayerId = 1;

// A player as the layer knows it: the id the server gave it (from kHostPlayerId) and its name.
struct Player {
    int32_t id = 0;
    std::string name;
    bool operator==(const Player&) const = default;
};

// A game heard on the local network.
struct GameEntry {
    std::string name;
    std::string address;  // the announcement's source address, dotted decimal
    uint16_t port = 0;    // the game server's TCP port
    int32_t players = 0;  // connected to its server, the host's own connection included
    int32_t capacity = 0;
    uint64_t instance = 0;        // random per server, so one host heard twice is listed once
    double lastHeardSeconds = 0;  // on the listener's wall clock
    bool answered = false;        // it answered this listener's query, not only announced
};

// Whom a remote call goes to. All runs on the sending device at once as well.
enum class Target { All, Others, OthersSaved, Player };

// The receiver of the connection events (the game's connection manager implements it).
class ConnectionListener {
  public:
    virtual ~ConnectionListener() = default;
    virtual void OnConnect(bool success, const std::string& message) = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnJoinChannel(int32_t channel, bool success, const std::string& message) = 0;
    virtual void OnLeaveChannel(int32_t channel) = 0;
    virtual void OnPlayerJoin(int32_t channel, const Player& p) = 0;
    virtual void OnPlayerLeave(int32_t channel, const Player& p) = 0;
};

// The layer's clocks, in real seconds (not the device's virtual time). Tests shorten them.
struct Timeouts {
    double handshake = 5;   // a connection must say hello (and be welcomed) within this
    double heartbeat = 1;   // each side pings the other this often
    double silence = 10;    // a connection heard from for this long is closed
    double announce = 1;    // a host announces its game this often
    double gameExpiry = 5;  // a listed game not heard for this long is dropped
};

struct ServerOptions {
    uint16_t tcpPort = kDefaultTcpPort;   // 0: an ephemeral port (tests); serverPort() tells it
    std::string bindAddress = "0.0.0.0";  // tests bind 127.0.0.1
    uint16_t udpPort = 0;                 // recorded; game traffic is TCP only
    std::string saveFile = "server.dat";  // recorded: the saved calls live in memory
    bool openPort = true;                 // recorded: no port mapping on a LAN
    bool lobby = false;                   // announce the game on the local network
    int32_t lobbyKind = 1;                // 1 broadcast; anything else is refused
    uint16_t lobbyPort = kDefaultLobbyPort;
    std::string name;      // the announced name
    int32_t capacity = 0;  // announced only; admission is the game's decision
    // Clients of an older version are refused with kNeedsNewerClientReason (0: any spoken).
    int32_t minClientVersion = 0;
    // The game's key, which its join code carries: a student that presents another is refused
    // (kWrongJoinCodeReason), and with needJoinKey one that presents none, unless it comes back
    // with a rejoin token of this game (kNeedsJoinCodeReason). Never logged.
    std::string joinKey;
    bool needJoinKey = false;
    Timeouts timeouts;
};

class SharedLoop;

class Network {
  public:
    explicit Network(Device& d);
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // --- the game server on this device. Starting it also makes the top-level object "_Server"
    // (surviving scene loads); destroying that object stops the server. A server that cannot
    // start (its port taken, most often) says why, in the log and in the error.
    Result<void> StartServer(const ServerOptions& options);
    void SetServerName(std::string name);
    void SetServerCapacity(int32_t capacity);
    bool serverRunning() const;
    int32_t serverPlayerCount() const;  // 0 when no server runs here
    // Connected players whose id is at most playerId (0 when no server runs here): the count
    // when that player arrived, less those who have left since. Two students who connect at
    // once are told apart by it, where serverPlayerCount() already counts both.
    int32_t serverPlayersUpTo(int32_t playerId) const;
    uint16_t serverPort() const;  // the bound TCP port, 0 when none
    void StopServer();
    void ResetPlayerIdCounter();  // the next server on this device numbers players from 1
    // The server drops the player from its channel (after a rejection), so that a client which
    // ignores the rejection cannot stay; the player is told (OnLeaveChannel) and the others see
    // it leave. Goes through this device's connection, after what it sent before; the server
    // refuses it from anybody but player 1.
    void RemoveFromChannel(int32_t playerId);
    // The host removes a player for good: out of the channel, its connection closed with
    // kRemovedByHostReason, and its rejoin token no longer taken.
    void RemovePlayer(int32_t playerId);

    // --- this device's connection. OnConnect follows every attempt, with its success flag.
    void ConnectToOwnServer();
    // joinKey: the game's key from a join code, presented in the hello (and again by Rejoin).
    void Connect(const std::string& address, uint16_t port, const std::string& joinKey = {});
    void ConnectEndpoints(const std::string& external, const std::string& internal, uint16_t port,
                          const std::string& joinKey = {});
    // OnDisconnect follows when a connection existed; an attempt still under way ends with
    // OnConnect(false). A connection that is silent for Timeouts::silence ends by itself.
    void Disconnect();
    bool connected() const;
    bool connecting() const;  // an attempt under way, not welcomed yet
    // A server gives each student a rejoin token with its id; connecting to the same address
    // and port again says it, and the student takes back its id (its old link, if the server
    // still holds it, is closed). Rejoin connects to the server of the last Connect again.
    bool CanRejoin() const;
    void Rejoin();
    // Why the server ended the last connection or attempt, when it said so; else "".
    const std::string& disconnectReason() const;
    bool removedByHost() const;
    void SetListener(Component& listener);  // must also derive from ConnectionListener
    // Cut to kMaxPlayerNameChars characters, bytes that are not UTF-8 left out (the server
    // does the same, whatever a client sends).
    void SetPlayerName(std::string name);
    const Player& me() const;             // id 0 until the server gave one
    std::vector<Player>& otherPlayers();  // the others in channel 0, in join order
    void OpenUdpPort(uint16_t port);      // recorded only
    // One channel at a time: with leaveCurrent false a join while in another channel is
    // refused (OnJoinChannel with false). Calls sent before the join has completed reach nobody.
    void JoinChannel(int32_t channel, bool leaveCurrent = true);
    // Nothing is delivered here from now on; OnLeaveChannel follows the server's answer.
    void LeaveAllChannels();
    bool inChannel() const;
    // The clocks of this device's connection and game list (a server takes its own from
    // ServerOptions).
    void SetTimeouts(const Timeouts& t);
    // The game list's clock in seconds, for the listening started after it; the steady clock
    // when empty. Tests pass one of their own so that no pause of the machine ages an entry.
    void SetGameListClock(std::function<double()> clock);

    // --- remote calls. A component registers itself under an identity (the same on every
    // device, such as "Network_Send_Receive"); the last registration of an identity wins and a
    // destroyed component counts as none. A received call runs only when its operation is in the
    // component's method table flagged kMethodRemote, kMethodHostOnly ones only when player 1
    // sent it, and its arguments match the operation's types; anything else is logged and
    // dropped. A call for an identity without a component is held (see kMaxHeldCalls) and runs,
    // checked the same way and with its sender, when the identity registers, before Register
    // returns; the held calls end with the connection. Calls from one sender arrive everywhere
    // in the order sent. A call reaches others
    // only once this device's channel join has completed; without that, All still runs here.
    // Only the host's OthersSaved calls are kept (one per identity and operation, the newest).
    void Register(std::string identity, Component& endpoint);
    void Send(std::string_view identity, std::string_view op, Target target, Args args);
    void SendToPlayer(int32_t playerId, std::string_view identity, std::string_view op, Args args);
    int32_t sender() const;  // the sending player's id while a received call runs, else 0
    ArgTypes& argTypes();    // the game registers its records here before the first call

    // --- discovery on the lobby port.
    // Why not (also in the log) when the port cannot be listened on.
    Result<void> StartListening(uint16_t lobbyPort = kDefaultLobbyPort);
    void StopListening();
    void RefreshGames();  // also asks hosts directly: three queries 100 ms apart
    const std::vector<GameEntry>& games() const;  // heard within Timeouts::gameExpiry (5 s)

    // --- the per-frame step (registered in the device's frame steps by Net()).
    void Poll();
    // Makes the device's sleep end when something arrives here (done by Net()).
    void InstallSleeper();
    // Something arrived that the device's next frame raises (a loop that runs many devices
    // frames only those).
    bool HasEvents() const;

    // The rejoin token the server at address:port gave this device ("" for none), and one to
    // present there at the next Connect (a student that comes back in another process).
    std::string RejoinToken(const std::string& address, uint16_t port) const;
    void SetRejoinToken(const std::string& address, uint16_t port, std::string token);

  private:
    friend Network& Net(Device& d, SharedLoop& loop);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// This device's Network, made and hooked into the frame on first use.
Network& Net(Device& d);

// One wait for the networks of many devices on one thread (headless students by the hundred):
// their connections run on this loop's context, which its thread waits on, instead of a
// context and a sleeper each. Only that thread touches the loop and those devices.
class SharedLoop {
  public:
    SharedLoop();
    ~SharedLoop();
    SharedLoop(const SharedLoop&) = delete;
    SharedLoop& operator=(const SharedLoop&) = delete;
    // Waits up to `seconds` for network work or Wake(), then runs what is ready, at most `most`
    // handlers in all (each a read of one connection at most), so that what many connections
    // bring at once waits in the sockets rather than as decoded events; true when anything ran.
    bool RunFor(double seconds, size_t most = SIZE_MAX);
    // Ends a RunFor early; safe from any thread.
    void Wake();

    struct Impl;  // private to the layer

  private:
    friend Network& Net(Device& d, SharedLoop& loop);
    std::shared_ptr<Impl> impl_;
};

// The device's Network on `loop`, made on first use like Net(d); the device's frame step then
// leaves the waiting to the loop. Call it before anything calls Net(d).
Network& Net(Device& d, SharedLoop& loop);

// The address students type to reach this device: the first IPv4 address of the host name
// that is not loopback and that an interface of this machine has, else the first interface's
// IPv4 address, else "".
std::string InternalIPv4();

// The sender a player's lines are counted under in a device's log (Log::WarningFrom).
std::string PeerSender(int32_t playerId);

// A name as the layer keeps it: cut to kMaxPlayerNameChars characters, without bytes that are
// not UTF-8, controls or bidirectional overrides, spaces trimmed; "Player" when nothing is left.
std::string CleanPlayerName(std::string_view name);
// Text from a peer made safe for a terminal or a log line: controls, bidirectional overrides
// and bytes that are not UTF-8 are written as escapes.
std::string EscapeControls(std::string_view s);

}  // namespace qm::net
