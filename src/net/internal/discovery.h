// Private to the layer: games announced on the local network. A host sends a small UDP datagram
// every second to each interface's broadcast address on the lobby port and answers queries
// directly; a listener keeps the games it heard in the last few seconds, one entry per host
// however many interfaces it was heard on.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "net/network.h"

namespace qm::net {

inline constexpr size_t kMaxDatagramBytes = 512;
inline constexpr char kLobbyMagic[] = "QMLB";
inline constexpr uint8_t kLobbyVersion = 1;

struct Announcement {
    std::string name;
    uint16_t port = 0;
    int32_t players = 0;
    int32_t capacity = 0;
    uint64_t instance = 0;
    bool operator==(const Announcement&) const = default;
};

// magic, version, kind 1, instance (8), port (2), players (4), capacity (4), name length (2),
// name; little-endian. The name is cut to kMaxPlayerNameChars characters.
std::string EncodeAnnouncement(const Announcement& a);
// magic, version, kind 2: "who is there?", answered by every host directly to the sender.
std::string EncodeQuery();

struct Datagram {
    enum class Kind { Announcement, Query } kind = Kind::Query;
    Announcement announcement;
};
// Anything but a well-formed datagram of this version is refused, with the reason.
Result<Datagram> ParseDatagram(std::string_view bytes);

// The games heard: those that answered a query first, each part in the order first heard. Time
// is passed in, so tests use a fake clock.
class GameList {
  public:
    // Games kept at most, and per source address, so that a flood of fake announcements costs
    // neither memory nor time beyond this and one sender cannot take every place. A new game
    // past either bound takes the place of the one heard least recently, never of a game that
    // answered a query unless it answered one too.
    static constexpr size_t kMaxGames = 256;
    static constexpr size_t kMaxGamesPerAddress = 4;
    explicit GameList(double maxAgeSeconds = 5) : maxAge_(maxAgeSeconds) {}
    // An announcement from address, `answered` when it came as the answer to a query. A host
    // heard again keeps its entry (its instance id is the key) and its address, unless that
    // address has gone quiet for the whole expiry time.
    void Heard(const Announcement& a, const std::string& address, double now,
               bool answered = false);
    // Drops the games not heard for the expiry time.
    void Expire(double now);
    const std::vector<GameEntry>& entries() const { return entries_; }

  private:
    double maxAge_;
    std::vector<GameEntry> entries_;
    std::vector<double> addressHeard_;            // per entry: when its kept address was last heard
    std::unordered_map<uint64_t, size_t> index_;  // instance id to entry
    std::unordered_map<std::string, size_t> perAddress_;  // entries shown at each address
    // The entry to give way to a new one (entries_.size() when none may): among those `among`
    // accepts, the least recently heard that did not answer, or one that did when `answered`.
    template <typename F>
    size_t Victim(bool answered, F among) const;
    void Insert(GameEntry e, double now);
    void Erase(size_t i);
    void Reindex();
};

// Where announcements and queries go: the setting when given, else every interface's broadcast
// address, else 255.255.255.255.
std::vector<asio::ip::udp::endpoint> LobbyTargets(const std::string& broadcastOverride,
                                                  uint16_t lobbyPort);

// Binds a UDP socket to the lobby port so that other copies of the game on this machine can
// bind it too (broadcasts reach every one of them).
Result<void> OpenSharedUdp(asio::ip::udp::socket& s, uint16_t port);

using LogFn = std::function<void(std::string)>;

// The listening side, on the device's own io_context (polled on the main thread).
class LanListener {
  public:
    struct Config {
        uint16_t lobbyPort = kDefaultLobbyPort;
        std::string broadcastOverride;
        double expirySeconds = 5;
        std::function<double()> clock;  // seconds; steady by default
    };
    LanListener(asio::io_context& ctx, Config config);
    ~LanListener();
    Result<void> Open();
    // Three queries, 100 ms apart (broadcast frames get no retry on Wi-Fi).
    void Refresh();
    // Sends the queries that are due and drops expired games; called every frame.
    void Tick();
    const GameList& games() const { return list_; }

  private:
    struct Socket;
    void SendQuery();
    double Now() const;
    asio::io_context& ctx_;
    Config config_;
    GameList list_;
    std::shared_ptr<Socket> lobby_;    // announcements on the lobby port
    std::shared_ptr<Socket> queries_;  // our queries go out here, and the direct answers come in
    std::vector<double> queryDue_;
};

// The announcing side, on the game server's thread. Queries are answered per source address
// at most kAnswerBurst at once and kAnswersPerSecond after, for up to kMaxAnswerSources
// addresses at a time (a listener's refresh sends three to each broadcast address).
inline constexpr double kAnswerBurst = 8;
inline constexpr double kAnswersPerSecond = 4;
inline constexpr size_t kMaxAnswerSources = 1024;
class LanAnnouncer {
  public:
    struct Config {
        uint16_t lobbyPort = kDefaultLobbyPort;
        std::string broadcastOverride;
        double intervalSeconds = 1;
    };
    // current() gives what to announce at each tick and each answer.
    LanAnnouncer(asio::io_context& ctx, Config config, std::function<Announcement()> current,
                 LogFn log);
    ~LanAnnouncer();
    Result<void> Open();
    void Close();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qm::net
