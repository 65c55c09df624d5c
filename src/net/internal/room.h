// Private to the layer: the game server's room: who the players are (the host proved by its
// key, the students let in after it, rejoin tokens, removals), the channel and its members in
// join order, the host's saved calls, and the routing of remote calls. It decides what each
// message means and whom a frame goes to; the sessions move the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/internal/server.h"
#include "net/internal/session.h"
#include "net/internal/wire.h"

namespace qm::net {

class Room {
  public:
    Room(asio::io_context& ctx, Sessions& sessions, const GameServer::Config& config,
         std::string hostKey, std::string seatKey);

    // A whole frame from a connection.
    void Handle(Session& s, std::string_view payload);
    // A connection that closed: it leaves its channel and the room.
    void Left(Session& s);

    const std::string& hostKey() const { return hostKey_; }
    const std::string& seatKey() const { return seatKey_; }
    // Any thread.
    int32_t playerCount() const;
    int32_t playersUpTo(int32_t id) const;

  private:
    struct SavedCalls {
        struct Entry {
            std::string identity, op;
            SharedFrame frame;
        };
        std::map<uint64_t, Entry> bySeq;  // arrival order
        std::map<std::pair<std::string, std::string>, uint64_t> slots;
    };

    void Log(std::string line) { config_.log->Push(std::move(line)); }
    // A line that connection caused: a few a window of each kind from its address, then how
    // many more.
    void LogFrom(const Session& s, std::string_view kind, std::string line) {
        config_.log->PushFrom(s.address, kind, std::move(line));
    }
    void Refuse(Session& s, const std::string& why, const std::string& told);
    void Hello(Session& s, const wire::ClientMessage& m);
    // Students are let in once the host's own connection is in the channel, so that the host
    // sees each of them join.
    bool HostIn() const { return host_ && host_->channel; }
    // Whether a join code from this address is still compared (ServerLimits).
    bool GuessesLeft(const std::string& address);
    void LetInWaiting();
    void Welcome(Session& s, const std::string& token);
    std::string NewToken();
    void KeepToken(Session& s, int32_t id);
    void DropToken(uint64_t age);
    void Admit(Session& s, int32_t id, const std::string& token);
    // Its name, or with a number after it when another player here has that name already.
    std::string Distinct(const Session& s, const std::string& name) const;
    void Counted(Session& s, bool in);
    void Join(Session& s, int32_t channel, bool leaveCurrent);
    void LeaveChannel(Session& s, bool tellIt);
    void Kick(Session& s, int32_t target, bool forGood);
    void Route(Session& s, const wire::ClientMessage& m);
    void Save(int32_t channel, const std::string& identity, const std::string& op,
              const SharedFrame& frame);

    asio::io_context& ctx_;
    Sessions& io_;
    const GameServer::Config& config_;
    const std::string hostKey_;
    const std::string seatKey_;
    std::unordered_map<int32_t, Session*> players_;
    Session* host_ = nullptr;         // this device's own connection, once it said the key
    std::vector<SessionPtr> parked_;  // hellos that came before the host's
    // Rejoin tokens of the players who joined, with their ids; a kicked player's is refused.
    // A hello alone makes none, so a flood of hellos pushes out nobody's.
    struct TokenEntry {
        int32_t id;
        std::string address;
        uint64_t age;
    };
    std::unordered_map<std::string, TokenEntry> tokens_;
    std::map<uint64_t, std::string> tokenAges_;                     // oldest first
    std::unordered_map<std::string, std::set<uint64_t>> tokensOf_;  // by address
    uint64_t tokenSeq_ = 0;
    std::set<int32_t> kicked_;
    // Wrong join codes by address, in the minute since `since`.
    struct Guesses {
        std::chrono::steady_clock::time_point since{};
        size_t wrong = 0;
    };
    std::unordered_map<std::string, Guesses> guesses_;
    std::map<int32_t, std::vector<Session*>> channels_;  // members in join order
    std::map<int32_t, SavedCalls> saved_;
    // When a student's call last went to a crowd at once; calls close behind it may wait.
    std::chrono::steady_clock::time_point calledAtOnce_{};
    uint64_t savedSeq_ = 0;
    size_t savedSlots_ = 0, savedBytes_ = 0;
    // Players in the channel: the count that capacity is about. Read from any thread.
    mutable std::mutex joinedMu_;
    std::set<int32_t> joined_;
};

}  // namespace qm::net
