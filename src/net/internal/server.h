// Private to the layer: the game server. It runs on a thread of its own with its own Asio
// context, so fan-out and heartbeats never wait for the host's frames. It knows players,
// channels and the routing of remote calls; it never decodes a call's arguments beyond checking
// their shape, and never trusts an id or a name that a client sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/peer_lines.h"
#include "net/internal/frame.h"
#include "net/network.h"

namespace qm::net {

// Lines written on another thread, handed to the device's log in its per-frame step.
class LogQueue {
  public:
    void Push(std::string line);
    // A line a peer caused, under its address and the kind of line: a few a window of each
    // (PeerLines).
    void PushFrom(std::string_view address, std::string_view kind, std::string line);
    // The counts of the peers' windows that ended (the server's heartbeat).
    void PushHeld();
    std::vector<std::string> Take();

  private:
    static double Now();
    std::mutex mu_;
    std::vector<std::string> lines_;
    PeerLines peers_;
};

// The device's player id counter: it outlives each server, so that only a reset makes the next
// server number players from 1 again.
struct PlayerIdCounter {
    std::atomic<int32_t> next{kHostPlayerId};
};

struct ServerLimits {
    // A client that stops reading is disconnected past this; it holds several maximum frames,
    // so that one large call never cuts a reader. The host's own connection is never cut.
    size_t maxQueueBytes = kMaxQueueBytes;
    size_t maxSavedCalls = 1024;  // distinct (identity, operation) slots
    size_t maxSavedBytes = 8u << 20;
    // What one student may send: a burst of two maximum frames, then this much a second. A
    // sender past it floods the others and is the one that is cut.
    size_t floodBurstBytes = 2 * (kFrameHeaderBytes + kMaxFrameBytes) + (64u << 10);
    size_t floodBytesPerSecond = 512u << 10;
    // Connections that have not joined yet, from one address; more are closed at once.
    size_t maxUnjoinedPerAddress = 1024;
    // Rejoin tokens of players who joined; past either bound the oldest gives way, so that
    // one address joining over and over only ever pushes out its own.
    size_t maxTokens = 4096;
    size_t maxTokensPerAddress = 256;
    // Players joined from one address (the setting "lan_players_per_address"); 0 for no bound.
    // The host's own connection and the seats of this process are not counted.
    size_t maxPlayersPerAddress = 4;
    // Wrong join codes one address may try in a minute; past them its codes are refused
    // unread (kTooManyWrongCodesReason), so the game's key cannot be guessed by trying.
    size_t wrongJoinCodesPerMinute = 10;
};

// The key that a connection made in this process says to this process's server on that port:
// proof that it is one of the host's own seats (a browser student's), which share the loopback
// address and so are not counted per address. "" when no server here serves that port.
std::string InProcessSeatKey(uint16_t port);

class GameServer {
  public:
    struct Config {
        ServerOptions options;
        std::string broadcastOverride;  // the setting "lan_broadcast_address"
        ServerLimits limits;
        std::shared_ptr<PlayerIdCounter> ids;
        std::shared_ptr<LogQueue> log;
    };
    // Binds the port (and the lobby sockets when asked) before it returns, then serves on its
    // own thread.
    static Result<std::unique_ptr<GameServer>> Start(Config config);
    // Stops the thread; every connection closes.
    ~GameServer();

    uint16_t port() const;
    // The secret that this device's own connection says in its hello: it makes that connection
    // the host (player 1), whatever the timing. Never logged or shown.
    const std::string& hostKey() const;
    // Players in the channel, the host's own connection included.
    int32_t playerCount() const;
    // Players in the channel whose id is at most id: the count at that player's arrival, less
    // those who have left since.
    int32_t playersUpTo(int32_t id) const;
    void SetName(std::string name);
    void SetCapacity(int32_t capacity);

  private:
    struct Impl;
    explicit GameServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::net
