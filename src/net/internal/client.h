// Private to the layer: this device's connection to a game server. It runs on the device's own
// io_context, which the per-frame step polls on the main thread, so nothing here needs a lock.
// It turns the server's frames into events and leaves their meaning to Network.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/internal/frame.h"
#include "net/internal/wire.h"
#include "net/network.h"

namespace qm::net {

struct ClientEvent {
    enum class Kind { Connected, ConnectFailed, Disconnected, Message };
    Kind kind = Kind::Message;
    std::string reason;       // ConnectFailed, Disconnected
    wire::ServerMessage msg;  // Connected: the Welcome; Message: the message
    bool refused = false;     // ConnectFailed, Disconnected: the server said why (reason)
};

class ClientConnection {
  public:
    struct Config {
        std::vector<std::string> addresses;  // tried in turn until one connects
        uint16_t port = 0;
        std::string name;
        // The host key on this device's own connection; an in-process seat's key on a
        // connection to a server of this process; else "".
        std::string hostKey;
        std::string token;  // a rejoin token this server gave before, or ""
        std::string code;   // the game's key from a join code, or ""
        Timeouts timeouts;
        size_t maxQueueBytes = kMaxQueueBytes;
    };
    // Delivered calls keep their arguments undecoded (wire::DecodeServerMessageLater).
    ClientConnection(asio::io_context& ctx, Config config);
    ~ClientConnection();  // closes without an event
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    void Start();
    bool welcomed() const;
    // Queues one frame; it goes out at once when the socket can take it.
    void Send(std::string frame);
    // Heartbeat and deadlines; called every frame.
    void Tick();
    // Events in arrival order; Network takes them one at a time.
    std::deque<ClientEvent>& events();

  private:
    struct Link;
    std::shared_ptr<Link> link_;
};

}  // namespace qm::net
