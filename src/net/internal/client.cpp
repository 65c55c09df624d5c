/*
 * Keeps one TCP connection to a game server and turns what arrives into a queue of events. Start
 * walks the configured addresses until one connects; Connected then sends the hello and starts the
 * read loop, which feeds the frame decoder and hands whole payloads to Handle. Outgoing frames
 * pass through Send, straight to the socket or by way of a queue that Flush writes in batches. Two
 * flags steer this: closed stops pending handlers, and welcomed decides which messages and time
 * limits apply. Tick has to be called regularly for the deadlines to work.
 */
#include "net/internal/client.h"

#include <array>

#include "net/internal/frame.h"

namespace qm::net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t kReadBytes = 16 * 1024;

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// Handlers hold the link, so a connection that is dropped while they are pending is never
// reached through a dangling pointer; once closed, it raises nothing more.
struct ClientConnection::Link : std::enable_shared_from_this<Link> {
    Link(asio::io_context& ctx, Config c) : socket(ctx), resolver(ctx), config(std::move(c)) {}

    tcp::socket socket;
    tcp::resolver resolver;
    Config config;
    size_t next = 0;  // the address to try next
    // Why the latest address failed; reported once the list is used up, so earlier reasons are
    // lost.
    std::string lastError;
    FrameDecoder decoder;
    std::array<char, kReadBytes> buf{};
    std::deque<std::string> queue;
    // The frames of the write in progress. The buffers point into these strings, so they stay
    // untouched until its handler has run.
    std::vector<std::string> inflight;
    std::vector<asio::const_buffer> buffers;
    // Bytes in queue and inflight together; a batch is subtracted when its write ends, not when it
    // leaves the queue.
    size_t queuedBytes = 0;
    bool writing = false;
    bool welcomed = false;
    bool closed = false;
    Clock::time_point deadline, lastHeard, lastPing;
    std::deque<ClientEvent> events;

    void Raise(ClientEvent::Kind kind, std::string reason = {}) {
        ClientEvent e;
        e.kind = kind;
        e.reason = std::move(reason);
        events.push_back(std::move(e));
    }

    // Ends the link with one event: a failed attempt before the welcome, a disconnect after.
    void Fail(const std::string& reason, bool refused = false) {
        // The first reason wins: a later failure of the same link adds no second event.
        if (closed) return;
        closed = true;
        asio::error_code ignored;
        resolver.cancel();
        socket.close(ignored);
        Raise(welcomed ? ClientEvent::Kind::Disconnected : ClientEvent::Kind::ConnectFailed,
              reason);
        events.back().refused = refused;
    }

    void Silence() {
        closed = true;
        asio::error_code ignored;
        resolver.cancel();
        socket.close(ignored);
    }

    // Each failed address comes back here through its handler. With two addresses, next goes 0, 1,
    // 2, and the third call fails the link with the second one's error.
    void TryNext() {
        if (closed) return;
        if (next >= config.addresses.size())
            return Fail(lastError.empty() ? "no address to connect to" : lastError);
        const std::string& address = config.addresses[next++];
        asio::error_code ec;
        // Parses a literal address without any lookup; an error here means the text is treated as
        // a host name.
        auto ip = asio::ip::make_address(address, ec);
        if (!ec) return ConnectTo({tcp::endpoint(ip, config.port)});
        // A host name: resolved in the background, so the frame never waits on a lookup.
        resolver.async_resolve(
            address, std::to_string(config.port),
            [self = shared_from_this()](asio::error_code error, tcp::resolver::results_type r) {
                if (self->closed) return;
                if (error) {
                    self->lastError = "cannot resolve: " + error.message();
                    return self->TryNext();
                }
                // One name can stand for several endpoints; async_connect tries them in order
                // before the attempt counts as failed.
                std::vector<tcp::endpoint> eps;
                for (auto& e : r) eps.push_back(e.endpoint());
                self->ConnectTo(eps);
            });
    }

    void ConnectTo(const std::vector<tcp::endpoint>& eps) {
        asio::async_connect(socket, eps,
                            [self = shared_from_this()](asio::error_code ec, const tcp::endpoint&) {
                                if (self->closed) return;
                                if (ec) {
                                    self->lastError = ec.message();
                                    asio::error_code ignored;
                                    self->socket.close(ignored);
                                    return self->TryNext();
                                }
                                self->Connected();
                            });
    }

    void Connected() {
        asio::error_code ec;
        // Small frames leave at once instead of being held back to be merged. An error is ignored,
        // since the link works without the option.
        socket.set_option(tcp::no_delay(true), ec);
        socket.non_blocking(true, ec);  // for the direct writes in Send
        lastHeard = lastPing = Clock::now();
        Send(wire::FrameHello(config.name, wire::kVersion, config.hostKey, config.token,
                              config.code));
        // If Send has just failed the link, this read ends with an error and its handler stops at
        // closed.
        Read();
    }

    void Read() {
        socket.async_read_some(
            asio::buffer(buf), [self = shared_from_this()](asio::error_code ec, size_t n) {
                if (self->closed) return;
                if (ec)
                    return self->Fail(ec == asio::error::eof ? "the server closed the connection"
                                                             : ec.message());
                // Any bytes count as a sign of life, even part of a frame.
                self->lastHeard = Clock::now();
                self->decoder.Feed(self->buf.data(), n);
                std::string payload;
                // One read can hold several frames or a piece of one. Handle may close the link,
                // so the flag is tested before each frame and the rest are dropped.
                while (!self->closed) {
                    auto status = self->decoder.Next(payload);
                    if (status == FrameDecoder::Status::NeedMore) break;
                    if (status == FrameDecoder::Status::Error)
                        return self->Fail("bad frame from the server: " + self->decoder.error());
                    self->Handle(payload);
                }
                if (!self->closed) self->Read();
            });
    }

    void Handle(std::string_view payload) {
        auto msg = wire::DecodeServerMessageLater(payload);
        if (!msg) return Fail("bad message from the server: " + msg.error());
        using wire::Type;
        if (!welcomed) {
            if (msg->type == Type::Refused) return Fail(msg->text, true);
            if (msg->type != Type::Welcome && msg->type != Type::WelcomeAs)
                return Fail("the server did not welcome us");
            // From here on Fail raises Disconnected instead of ConnectFailed, and Tick watches for
            // silence instead of the handshake deadline.
            welcomed = true;
            ClientEvent e;
            e.kind = ClientEvent::Kind::Connected;
            e.msg = std::move(*msg);
            events.push_back(std::move(e));
            return;
        }
        // Nothing to do: the read handler has already renewed lastHeard.
        if (msg->type == Type::Ping) return;
        if (msg->type == Type::Refused) return Fail(msg->text, true);
        if (msg->type == Type::Welcome || msg->type == Type::WelcomeAs)
            return Fail("an unexpected message from the server");
        ClientEvent e;
        e.kind = ClientEvent::Kind::Message;
        e.msg = std::move(*msg);
        events.push_back(std::move(e));
    }

    void Send(std::string frame) {
        if (closed) return;
        lastPing = Clock::now();  // whatever goes out tells the server that we are here
        // A frame larger than the limit still passes when nothing is waiting. With a limit of 100
        // bytes, 150 are accepted on an empty queue, but 50 more on top of 60 waiting fail the
        // link.
        if (queuedBytes > 0 && queuedBytes + frame.size() > config.maxQueueBytes)
            return Fail("the server stopped reading; over " +
                        std::to_string(config.maxQueueBytes >> 20) + " MiB waiting to be sent");
        if (!writing && queue.empty() && socket.is_open()) {
            // Straight out when the socket takes it, so that a second call in the same frame
            // does not wait for the next poll to run the first one's handler.
            asio::error_code ec;
            size_t n = socket.write_some(asio::buffer(frame), ec);
            if (!ec && n == frame.size()) return;
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again)
                return Fail(ec.message());
            // Keeps the unsent tail: if the socket takes 600 of 1000 bytes, 400 are queued. When
            // it would block, n is 0 and the whole frame stays.
            frame.erase(0, n);
        }
        queuedBytes += frame.size();
        queue.push_back(std::move(frame));
        // A write in progress needs no push, because its handler calls Flush again.
        if (!writing) Flush();
    }

    void Flush() {
        if (closed || queue.empty()) return;
        inflight.clear();
        buffers.clear();
        // Up to 64 frames go out in one write; of 100 waiting, 64 leave now and 36 after the
        // handler runs.
        while (!queue.empty() && inflight.size() < 64) {
            inflight.push_back(std::move(queue.front()));
            queue.pop_front();
        }
        // Built after inflight is complete, since a growing vector moves its strings and would
        // leave earlier buffers dangling.
        for (const std::string& f : inflight) buffers.emplace_back(asio::buffer(f));
        writing = true;
        asio::async_write(socket, buffers,
                          [self = shared_from_this()](asio::error_code ec, size_t n) {
                              self->writing = false;
                              self->queuedBytes -= n;
                              if (self->closed) return;
                              if (ec) return self->Fail(ec.message());
                              self->Flush();
                          });
    }

    void Tick() {
        if (closed) return;
        auto now = Clock::now();
        const Timeouts& t = config.timeouts;
        if (!welcomed) {
            // Start sets the deadline once, so all addresses and the wait for the welcome share
            // the same time.
            if (now >= deadline)
                Fail("no answer from the server within " + std::to_string(int(t.handshake)) + " s");
            return;
        }
        if (now - lastHeard >= Seconds(t.silence))
            return Fail("the server was silent for " + std::to_string(int(t.silence)) + " s");
        // Send renews lastPing, so a ping goes out only after a quiet spell.
        if (now - lastPing >= Seconds(t.heartbeat)) Send(wire::FramePing());
    }
};

ClientConnection::ClientConnection(asio::io_context& ctx, Config config)
    : link_(std::make_shared<Link>(ctx, std::move(config))) {}

ClientConnection::~ClientConnection() {
    link_->Silence();
}

void ClientConnection::Start() {
    // Must be set before the first Tick; a default deadline lies in the past and would fail the
    // link at once.
    link_->deadline = Clock::now() + Seconds(link_->config.timeouts.handshake);
    link_->TryNext();
}

bool ClientConnection::welcomed() const {
    // The link's own flag stays set after a disconnect, so closed has to be tested too.
    return link_->welcomed && !link_->closed;
}
void ClientConnection::Send(std::string frame) {
    link_->Send(std::move(frame));
}
void ClientConnection::Tick() {
    link_->Tick();
}
std::deque<ClientEvent>& ClientConnection::events() {
    // The queue outlives the socket, so the event that ended the link can still be read.
    return link_->events;
}

}  // namespace qm::net
