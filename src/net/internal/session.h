// Private to the layer: the game server's connections and what moves their bytes: reading in
// turns, the flood bucket, the queues and their gathered writes, the heartbeat and the
// deadlines. Knows frames and who a connection is, not what the messages mean (the room does).
// Runs on the server's thread only.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/internal/frame.h"
#include "net/internal/server.h"
#include "net/network.h"

namespace qm::net {

using SharedFrame = std::shared_ptr<const std::string>;
inline SharedFrame Share(std::string frame) {
    return std::make_shared<const std::string>(std::move(frame));
}

struct Session : std::enable_shared_from_this<Session> {
    using Clock = std::chrono::steady_clock;
    explicit Session(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    asio::ip::tcp::socket socket;
    FrameDecoder decoder;
    std::string peer;
    // The player it is, as the room decided.
    int32_t id = 0;  // 0 until the handshake is done
    std::string name;
    std::string address;   // the peer's address without the port
    bool isHost = false;   // proved by the host key in its hello
    bool ownSeat = false;  // a seat of the host's process, proved by the seat key
    int32_t version = 0;   // the connection's, from its hello
    bool parked = false;   // said hello before the host did: welcomed once the host is in
    bool everJoined = false;
    std::string token;       // the rejoin token it said in its hello, then the one it was given
    bool tokenKept = false;  // in the room's table: made good by its first join
    std::vector<std::string> early;  // what it said while parked, handled after its welcome
    std::optional<int32_t> channel;
    // Its bytes.
    double floodTokens = 0;
    Clock::time_point floodRefilled;
    Clock::time_point opened, lastHeard;
    std::deque<SharedFrame> queue;  // waiting to be written
    std::vector<SharedFrame> inflight;
    std::vector<asio::const_buffer> buffers;
    size_t queuedBytes = 0;  // queued and in flight
    bool writing = false;
    bool pendingWrite = false;  // on the list written at the end of this turn
    bool laterPending = false;  // on the list written when the timer of EnqueueLater fires
    bool closed = false;
    bool closeWhenFlushed = false;
    bool sentSinceSweep = false;  // a link that carried something needs no ping

    bool Unjoined() const { return !everJoined && !closed; }
    std::string Who() const {
        return id ? "Player " + std::to_string(id) : "Connection from " + peer;
    }
};
using SessionPtr = std::shared_ptr<Session>;

class Sessions {
  public:
    struct Handlers {
        std::function<void(Session&, std::string_view payload)> frame;  // each whole frame
        // A closed connection, in a handler of its own after the close, so that nobody's list
        // changes while a fan-out walks it.
        std::function<void(Session&)> gone;
        // A line the connection from that address caused.
        std::function<void(const std::string& from, std::string)> log;
    };
    Sessions(asio::io_context& ctx, const ServerLimits& limits, Handlers handlers);

    // A new connection; a crowd of unfinished ones from one address is closed at once.
    void Open(asio::ip::tcp::socket socket);
    size_t size() const { return all_.size(); }

    // Frames wait for the end of this turn of the loop: whatever the turn's messages send to
    // one connection then leaves in one gathered write instead of one write each.
    void Enqueue(Session& s, const SharedFrame& frame);
    // A frame that may wait a few milliseconds for others to share its write: in a crowd,
    // every join, and every answer close behind another, would otherwise be one write to every
    // member.
    // Anything queued behind it with Enqueue takes it along at once, so the order on each
    // connection is kept.
    void EnqueueLater(Session& s, const SharedFrame& frame);
    // The socket closes now (why, when not empty, is logged); Handlers::gone follows.
    void Close(Session& s, const std::string& why);
    // Pings the links that carried nothing since the last beat and closes those past a
    // deadline: no hello, no join, or silence.
    void Beat(const Timeouts& t);
    void CloseAll();

  private:
    void WaitRead(const SessionPtr& s);
    void Read(Session& s);
    bool Flooding(Session& s, size_t n);
    bool Push(Session& s, const SharedFrame& frame);
    void WriteGathered();
    void Flush(Session& s);

    asio::io_context& ctx_;
    const ServerLimits& limits_;
    Handlers handlers_;
    asio::steady_timer laterTimer_;
    std::set<SessionPtr> all_;
    std::vector<SessionPtr> toWrite_;  // connections with frames queued in this turn
    bool writePosted_ = false;
    std::vector<SessionPtr> laterToWrite_;  // connections holding only frames that may wait
    bool laterTimerSet_ = false;
    std::unique_ptr<char[]> readBuf_;
    SharedFrame ping_;
};

}  // namespace qm::net
