// The web port's server: HTTP and the WebSocket upgrade on one port, on Boost.Beast with its
// own io_context and thread. The game server keeps standalone Asio on a thread of its own; the
// two never share a context, so a flood here never delays the game's fan-out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "web/page_files.h"
#include "web/seat.h"

namespace qm::web {

inline constexpr uint16_t kDefaultWebPort = 5129;

struct WebLimits {
    size_t maxConnections = 1024;  // open sockets in all, HTTP and WebSocket
    size_t maxPerAddress = 16;     // open sockets from one address
    size_t maxHeaderBytes = 4096;
    size_t maxMessageBytes = 4096;  // one WebSocket message from a browser
    double messagesPerSecond = 10;  // a socket's steady rate; above its burst it is closed
    double messageBurst = 30;
    std::chrono::milliseconds handshakeTimeout{10000};  // a request, or the upgrade, in this
    std::chrono::milliseconds idleTimeout{60000};       // silence on an open socket
};

struct WebOptions {
    std::string bind = "0.0.0.0";
    uint16_t port = kDefaultWebPort;  // 0: any free one (tests)
    WebLimits limits;
};

// Counts since the start, for tests and the log.
struct WebStats {
    std::atomic<uint64_t> refusedConnections{0};  // over a bound at accept
    std::atomic<uint64_t> closedForRate{0};
    std::atomic<uint64_t> closedForSize{0};
    std::atomic<uint64_t> badMessages{0};
    std::atomic<uint64_t> openSockets{0};
};

class WebServer {
  public:
    WebServer();
    ~WebServer();  // stops
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens and serves; the hub must outlive Stop(). Fails with why (a port that is taken).
    Result<void> Start(const WebOptions& options, PageFiles page, SeatHub& hub);
    // Closes every socket; the seats' bridges are gone when it returns.
    void Stop();
    uint16_t port() const;
    const WebStats& stats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::web
