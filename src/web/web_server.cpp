/*
 * Serves the page's files over HTTP and turns upgrades at /ws into WebSocket sessions, on one
 * io_context run by one thread. An accepted socket is checked against the bounds, gets a Slot and
 * goes to an HttpSession; an upgrade moves both stream and Slot on to a WsSession, which opens a
 * bridge at the hub. Messages go from the socket straight to the bridge, while states may come
 * from other threads and are posted to the server's thread. Sessions live as long as a pending
 * handler holds them. Stop drops the bridges before it destroys the context, since their callbacks
 * post into it.
 */
#include "web/web_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <variant>

#include "web/protocol.h"

namespace qm::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Scripts, styles, pictures and the socket from this host only; nothing framed elsewhere.
constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";
constexpr char kServerName[] = "Quillmark";

class WsSession;

// What every session of one server shares; touched on the server's thread only (the stats are
// read from others).
struct Shared {
    WebLimits limits;
    PageFiles page;
    SeatHub* hub = nullptr;
    WebStats stats;
    size_t open = 0;
    std::map<asio::ip::address, size_t> perAddress;
    // Bare pointers: a session enters itself when made and leaves when destroyed, so each entry is
    // alive; Stop walks them to drop the bridges.
    std::set<WsSession*> sockets;
};

// An accepted socket's place in the bounds, given back when the session holding it ends.
class Slot {
  public:
    Slot(std::shared_ptr<Shared> shared, asio::ip::address address)
        : shared_(std::move(shared)), address_(std::move(address)) {
        shared_->open += 1;
        shared_->perAddress[address_] += 1;
        shared_->stats.openSockets += 1;
    }
    ~Slot() {
        shared_->open -= 1;
        shared_->stats.openSockets -= 1;
        auto it = shared_->perAddress.find(address_);
        if (it != shared_->perAddress.end() && --it->second == 0) shared_->perAddress.erase(it);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Shared& shared() { return *shared_; }

  private:
    // Keeps Shared alive for the session, whose own shared_ is a plain reference.
    std::shared_ptr<Shared> shared_;
    asio::ip::address address_;
};

// host[:port] of an Origin header ("http://10.0.0.5:5129"), "" when it has no such form.
std::string_view View(beast::string_view v) {
    return {v.data(), v.size()};
}

// An Origin of "null" or with another scheme gives an empty view, which equals no Host that has
// text.
std::string_view OriginHost(std::string_view origin) {
    for (std::string_view scheme : {"http://", "https://"})
        if (origin.substr(0, scheme.size()) == scheme) return origin.substr(scheme.size());
    return {};
}

class WsSession : public std::enable_shared_from_this<WsSession> {
  public:
    WsSession(beast::tcp_stream&& stream, std::unique_ptr<Slot> slot)
        : ws_(std::move(stream)), slot_(std::move(slot)), shared_(slot_->shared()) {
        shared_.sockets.insert(this);
        tokens_ = shared_.limits.messageBurst;
    }
    ~WsSession() {
        // The bridge goes while the other members still exist; once it is gone no state callback
        // runs.
        bridge_.reset();
        shared_.sockets.erase(this);
    }

    void Run(http::request<http::empty_body> req) {
        const WebLimits& limits = shared_.limits;
        beast::get_lowest_layer(ws_).expires_never();  // the socket's own timeouts from here
        // The last value turns on keep-alive pings: a browser that has nothing to say but still
        // answers them stays connected, and one that falls silent for idleTimeout ends with a read
        // error.
        ws_.set_option(
            websocket::stream_base::timeout{limits.handshakeTimeout, limits.idleTimeout, true});
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
        ws_.read_message_max(limits.maxMessageBytes);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Started();
        });
    }

    // The server stops: the seat is let go before the context ends.
    void DropBridge() { bridge_.reset(); }

  private:
    void Started() {
        std::weak_ptr<WsSession> weak = weak_from_this();
        auto executor = ws_.get_executor();
        beast::error_code ec;
        const auto peer = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
        // The callback holds a weak pointer because the session owns the bridge, and a shared one
        // could keep the session alive through its own seat. The JSON is made on the calling
        // thread, while the state is still there. The post moves the rest to the server's thread,
        // so a state sent from within Open is queued only after Started returns.
        bridge_ = shared_.hub->Open(
            [weak, executor](const SeatState& state) {
                asio::post(executor, [weak, json = StateJson(state)]() mutable {
                    if (auto self = weak.lock()) self->QueueState(std::move(json));
                });
            },
            ec ? std::string() : peer.address().to_string());
        last_ = Clock::now();
        Read();
    }

    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            // Beast itself answers a message over the bound with a close frame.
            if (ec == websocket::error::message_too_big) shared_.stats.closedForSize += 1;
            return;
        }
        const WebLimits& limits = shared_.limits;
        const Clock::time_point now = Clock::now();
        // A bucket of tokens, refilled by the time since the last message and capped at the burst.
        // Were the rate 4 a second and the burst 10, a bucket at 0.5 would hold 2.5 after half a
        // second, and one left idle would stop at 10.
        tokens_ = std::min(limits.messageBurst,
                           tokens_ + std::chrono::duration<double>(now - last_).count() *
                                         limits.messagesPerSecond);
        last_ = now;
        if (tokens_ < 1) {
            shared_.stats.closedForRate += 1;
            return Close(websocket::close_code::policy_error, "too many messages");
        }
        tokens_ -= 1;
        if (!ws_.got_text()) {
            shared_.stats.badMessages += 1;
            return Close(websocket::close_code::unknown_data, "text frames only");
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        // async_read appends to the buffer; without this the next message would come with this one
        // in front.
        buffer_.consume(buffer_.size());
        Result<BrowserMessage> message = ParseBrowserMessage(text);
        if (!message) {
            shared_.stats.badMessages += 1;
            return Close(websocket::close_code::policy_error, message.error());
        }
        std::visit(
            [this](auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, JoinMessage>) {
                    // DropBridge may have run already while the server stops, so the bridge can be
                    // null here.
                    if (bridge_)
                        bridge_->Join(std::move(m.name), std::move(m.code), std::move(m.token));
                } else if constexpr (std::is_same_v<M, AnswerMessage>) {
                    if (bridge_) bridge_->Answer(m.n);
                } else if constexpr (std::is_same_v<M, LeaveMessage>) {
                    if (bridge_) bridge_->Leave();
                } else {
                    QueueText(std::string(kPongJson));
                }
            },
            *message);
        Read();
    }

    // Only the newest state waits: a slow reader holds one, however many changes it missed.
    void QueueState(std::string json) {
        if (closing_) return;
        state_ = std::move(json);
        Pump();
    }

    // Pongs wait here, four at most; more are dropped, so a browser that pings without reading
    // cannot make the queue grow.
    void QueueText(std::string text) {
        if (closing_ || small_.size() >= 4) return;
        small_.push_back(std::move(text));
        Pump();
    }

    // Starts the next write if none is under way, since the stream takes one at a time: a close
    // first, then pongs, then the newest state. The write's handler calls it again until nothing
    // waits. Once a close has started, writing_ stays true, so nothing follows it.
    void Pump() {
        if (writing_) return;
        if (closeCode_) {
            closing_ = true;
            writing_ = true;
            const websocket::close_reason reason(*closeCode_, closeText_);
            closeCode_.reset();
            ws_.async_close(reason, [self = shared_from_this()](beast::error_code) {});
            return;
        }
        if (!small_.empty()) {
            // async_write does not copy the text, so it stays in now_, untouched, until the
            // handler runs.
            now_ = std::move(small_.front());
            small_.pop_front();
        } else if (state_) {
            now_ = std::move(*state_);
            state_.reset();
        } else {
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(now_),
                        [self = shared_from_this()](beast::error_code ec, size_t) {
                            self->writing_ = false;
                            if (!ec) self->Pump();
                        });
    }

    // The first call decides the code, and what was waiting is dropped. With a write under way the
    // close waits in closeCode_, and Pump sends it before anything queued meanwhile.
    void Close(websocket::close_code code, std::string text) {
        if (closing_ || closeCode_) return;
        closeCode_ = code;
        closeText_ = text.substr(0, 100);  // a close frame's reason is short
        small_.clear();
        state_.reset();
        Pump();
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::unique_ptr<Slot> slot_;
    Shared& shared_;
    std::unique_ptr<SeatBridge> bridge_;
    double tokens_ = 0;
    Clock::time_point last_;
    std::deque<std::string> small_;
    std::optional<std::string> state_;
    std::string now_;
    bool writing_ = false, closing_ = false;
    std::optional<websocket::close_code> closeCode_;
    std::string closeText_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(tcp::socket socket, std::unique_ptr<Slot> slot)
        : stream_(std::move(socket)), slot_(std::move(slot)), shared_(slot_->shared()) {}

    void Run() { Read(); }

  private:
    void Read() {
        // A parser takes one message, so each request gets a new one; buffer_ stays, as it may
        // already hold the start of the next.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(shared_.limits.maxHeaderBytes));
        // A request with a body fails to parse and gets 400.
        parser_->body_limit(0);
        // The deadline covers the wait for a request too, so a kept connection that stays idle
        // this long is closed.
        stream_.expires_after(shared_.limits.handshakeTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream) return Shutdown();
        // buffer_ ends at 8192 bytes, so a long header can fill it before maxHeaderBytes is
        // reached; both cases get 431.
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return Send(Reply(http::status::request_header_fields_too_large, false), false);
        // A request that does not parse is told so; a timeout or a reset just ends.
        if (ec && ec.category() == beast::error_code(http::error::bad_target).category())
            return Send(Reply(http::status::bad_request, false), false);
        if (ec) return;

        const auto& req = parser_->get();
        if (websocket::is_upgrade(req)) {
            if (req.target() != "/ws") return Send(Reply(http::status::not_found, false), false);
            // A page from elsewhere may not open a seat from a student's browser.
            if (auto origin = req.find(http::field::origin); origin != req.end()) {
                const auto host = req.find(http::field::host);
                // The port counts too: a page from the same host on another port is refused. A
                // request without Origin goes on.
                if (host == req.end() || OriginHost(View(origin->value())) != View(host->value()))
                    return Send(Reply(http::status::forbidden, false), false);
            }
            // Stream and Slot move together, so the upgrade needs no second place in the bounds.
            // This session must not use either afterwards; it starts no further read and ends with
            // this handler.
            auto socket = std::make_shared<WsSession>(std::move(stream_), std::move(slot_));
            socket->Run(parser_->release());
            return;
        }
        const bool head = req.method() == http::verb::head;
        if (req.method() != http::verb::get && !head) {
            auto res = Reply(http::status::method_not_allowed, req.keep_alive());
            res.set(http::field::allow, "GET, HEAD");
            return Send(std::move(res), req.keep_alive());
        }
        const PageFile* file = shared_.page.Find(View(req.target()));
        if (!file) return Send(Reply(http::status::not_found, req.keep_alive()), req.keep_alive());
        http::response<http::string_body> res{http::status::ok, 11};
        Headers(res, req.keep_alive());
        res.set(http::field::content_type, file->contentType);
        // Always asked again: a host updated between two lessons serves its own page.
        res.set(http::field::cache_control, "no-cache");
        // HEAD gets the length that GET would have, and no body.
        if (head) {
            res.content_length(file->body.size());
        } else {
            res.body() = file->body;
            res.prepare_payload();
        }
        Send(std::move(res), req.keep_alive());
    }

    static void Headers(http::response<http::string_body>& res, bool keepAlive) {
        res.set(http::field::server, kServerName);
        res.set("Content-Security-Policy", kContentSecurityPolicy);
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(keepAlive);
    }

    static http::response<http::string_body> Reply(http::status status, bool keepAlive) {
        http::response<http::string_body> res{status, 11};
        Headers(res, keepAlive);
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        res.body() = std::string(http::obsolete_reason(status)) + "\n";
        res.prepare_payload();
        return res;
    }

    void Send(http::response<http::string_body> res, bool keepAlive) {
        // The write refers to the response without copying it, so the handler holds it until the
        // write ends. The next request is read only then, which keeps replies in order.
        auto held = std::make_shared<http::response<http::string_body>>(std::move(res));
        stream_.expires_after(shared_.limits.handshakeTimeout);
        http::async_write(
            stream_, *held,
            [self = shared_from_this(), held, keepAlive](beast::error_code ec, size_t) {
                if (ec) return;
                if (!keepAlive) return self->Shutdown();
                self->Read();
            });
    }

    void Shutdown() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{8192};
    std::unique_ptr<Slot> slot_;
    Shared& shared_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace

struct WebServer::Impl {
    // Declared first so that it is destroyed last: the acceptor and the timer refer to it.
    std::unique_ptr<asio::io_context> ioc;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> retry;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread thread;
    uint16_t port = 0;

    // Keeps one accept waiting, renewed from its own handler; the abort that Stop causes by
    // closing the acceptor ends the chain.
    void Accept() {
        acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors, say: try again soon rather than spin.
                retry->expires_after(std::chrono::milliseconds(50));
                retry->async_wait([this](beast::error_code e) {
                    if (!e) Accept();
                });
                return;
            }
            Admit(std::move(socket));
            Accept();
        });
    }

    void Admit(tcp::socket socket) {
        beast::error_code ec;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (ec) return;
        const WebLimits& limits = shared->limits;
        // Looked up with find, so a refused address leaves no entry. At a bound of 8 per address,
        // the eighth socket is let in (7 open) and the ninth is refused.
        auto it = shared->perAddress.find(peer.address());
        const size_t fromThere = it == shared->perAddress.end() ? 0 : it->second;
        if (shared->open >= limits.maxConnections || fromThere >= limits.maxPerAddress) {
            shared->stats.refusedConnections += 1;
            socket.close(ec);
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto slot = std::make_unique<Slot>(shared, peer.address());
        std::make_shared<HttpSession>(std::move(socket), std::move(slot))->Run();
    }
};

WebServer::WebServer() : impl_(std::make_unique<Impl>()) {}

WebServer::~WebServer() {
    Stop();
}

// Each run gets its own Shared, so its stats start anew. The hub is kept as a bare pointer and
// must live until Stop returns.
Result<void> WebServer::Start(const WebOptions& options, PageFiles page, SeatHub& hub) {
    Stop();
    Impl& m = *impl_;
    m.shared = std::make_shared<Shared>();
    m.shared->limits = options.limits;
    m.shared->page = std::move(page);
    m.shared->hub = &hub;
    m.ioc = std::make_unique<asio::io_context>(1);
    beast::error_code ec;
    const asio::ip::address address = asio::ip::make_address(options.bind, ec);
    if (ec) return Error{"the web port's address is not an IP address: " + options.bind};
    const tcp::endpoint endpoint(address, options.port);
    m.acceptor.emplace(*m.ioc);
    auto failed = [&](const char* what) {
        m.acceptor.reset();
        m.ioc.reset();
        return Error{"the web port " + std::to_string(options.port) + " cannot be " + what + ": " +
                     ec.message()};
    };
    if (m.acceptor->open(endpoint.protocol(), ec)) return failed("opened");
    if (m.acceptor->set_option(asio::socket_base::reuse_address(true), ec)) return failed("opened");
    if (m.acceptor->bind(endpoint, ec)) return failed("listened on");
    if (m.acceptor->listen(asio::socket_base::max_listen_connections, ec))
        return failed("listened on");
    // With port 0 asked for, the system picks one; this reads back which.
    m.port = m.acceptor->local_endpoint(ec).port();
    m.retry.emplace(*m.ioc);
    // The first accept is pending before the thread starts, as run() returns at once when there is
    // no work.
    m.Accept();
    m.thread = std::thread([ioc = m.ioc.get()] { ioc->run(); });
    return {};
}

// Must be called from another thread than the server's, because it waits for work that only that
// thread runs. Without a context there is nothing to stop, so a second call in a row returns at
// once.
void WebServer::Stop() {
    Impl& m = *impl_;
    if (!m.ioc) return;
    std::promise<void> dropped;
    asio::post(*m.ioc, [&m, &dropped] {
        beast::error_code ec;
        m.acceptor->close(ec);
        m.retry->cancel();
        // No seat calls back into a context that is about to end.
        for (WsSession* s : m.shared->sockets) s->DropBridge();
        dropped.set_value();
    });
    dropped.get_future().wait();
    // Handlers still queued are not run; they are destroyed with the context, after the join, when
    // the server's thread no longer uses the sessions.
    m.ioc->stop();
    m.thread.join();
    m.retry.reset();
    m.acceptor.reset();
    m.ioc.reset();  // the sessions end with their handlers
    m.port = 0;
}

uint16_t WebServer::port() const {
    return impl_->port;
}

// The counts of the last run can still be read after Stop. The next Start makes new ones, so a
// reference from before must not be kept across it.
const WebStats& WebServer::stats() const {
    return impl_->shared->stats;
}

}  // namespace qm::web
