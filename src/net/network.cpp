/*
 * Gives one device its networking: an optional game server, one client connection, remote calls
 * between components and a list of LAN games. Requests go out through Network's methods, while
 * connection results come back when Poll runs, once a frame. Poll moves network input into events,
 * and Handle turns those into state changes and listener callbacks. A received call runs on the
 * component registered under its identity, or waits in a bounded queue until one registers. The
 * io_context belongs either to the device itself or to a SharedLoop that several devices use, and
 * in the second case Poll leaves running it to the loop.
 */
#include "net/network.h"

#include <algorithm>
#include <asio.hpp>
#include <charconv>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "net/internal/client.h"
#include "net/internal/discovery.h"
#include "net/internal/frame.h"
#include "net/internal/server.h"
#include "net/internal/unpack.h"
#include "net/internal/wire.h"

namespace qm::net {
namespace {

// The stored number, or this run's text (a command line's); anything else keeps the default.
std::optional<size_t> PlayersPerAddress(const Settings& s) {
    // -1 marks "not a usable number", so the text form is tried next. Zero counts as a real
    // setting and is returned as 0, unlike nullopt.
    int32_t n = s.GetInt(kPlayersPerAddressSetting, -1);
    if (n < 0) {
        const std::string text = s.GetString(kPlayersPerAddressSetting);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text must be a number: "12" gives 12, while "12x" stops at the x and becomes
        // -1. "-5" parses, but the check below still turns it into nullopt.
        if (ec != std::errc() || end != text.data() + text.size()) n = -1;
    }
    if (n < 0) return std::nullopt;
    return static_cast<size_t>(n);
}

}  // namespace
namespace {

// The object "_Server": destroying it stops this device's game server.
class ServerObject : public Component {
    QM_COMPONENT(ServerObject, Component)
  public:
    static void BindMethods(MethodTable&) {}
    // Set by StartServer right after the component is added. It may be empty, so OnDestroy tests
    // it before the call.
    std::function<void()> onDestroy;

  protected:
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }
};

// Room left in a frame for what the server adds when it passes a call on.
constexpr size_t kDeliverMargin = 64;

wire::TargetKind KindOf(Target t) {
    switch (t) {
        case Target::All:
            return wire::TargetKind::All;
        case Target::Others:
            return wire::TargetKind::Others;
        case Target::OthersSaved:
            return wire::TargetKind::OthersSaved;
        case Target::Player:
            return wire::TargetKind::Player;
    }
    // Reached only by a value outside the four enumerators.
    return wire::TargetKind::Others;
}

}  // namespace

// Held by shared_ptr from the SharedLoop and from each Network::Impl on it, so the context lives
// until the last of them is gone.
struct SharedLoop::Impl {
    asio::io_context ctx;
    // Without work of its own a context returns from a wait at once.
    asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};
};

// All state behind Network. The initialisers depend on the declaration order: own looks at shared,
// and ctx binds to whichever of the two exists. As members are destroyed in reverse, conn and lan
// go before the context they run on.
struct Network::Impl {
    explicit Impl(Device& device, std::shared_ptr<SharedLoop::Impl> loop = nullptr)
        : d(device),
          shared(std::move(loop)),
          own(shared ? nullptr : std::make_unique<asio::io_context>()),
          ctx(shared ? shared->ctx : *own) {}

    Device& d;
    std::shared_ptr<SharedLoop::Impl> shared;  // outlives every handler on its context
    std::unique_ptr<asio::io_context> own;
    // The connection and the game list: polled by Poll on the main thread, or by the shared
    // loop that runs this device.
    asio::io_context& ctx;
    ArgTypes types;
    Timeouts timeouts;
    std::function<double()> gameListClock;
    // Handed to each server this device starts. Poll moves its lines into the device's log.
    std::shared_ptr<LogQueue> serverLog = std::make_shared<LogQueue>();
    // The same counter goes to every server started here, so it carries over from one server to
    // the next until ResetPlayerIdCounter.
    std::shared_ptr<PlayerIdCounter> ids = std::make_shared<PlayerIdCounter>();

    std::unique_ptr<GameServer> server;
    Ref<GameObject> serverObject;
    // Raised on every start and every stop. A "_Server" object remembers the value of its own
    // start, and its destruction stops the server only while the two still match.
    uint64_t serverGeneration = 0;
    // The name and capacity used when StartServer's options leave them empty or 0.
    std::string serverName;
    int32_t serverCapacity = 0;

    std::unique_ptr<ClientConnection> conn;
    // Rejoin tokens by "address port" of the server that gave them, and the last server tried.
    std::map<std::string, std::string> tokens;
    std::vector<std::string> lastAddresses;
    uint16_t lastPort = 0;
    std::string lastJoinKey;  // presented again when rejoining
    // Empty on the host's own connection, which therefore neither looks up nor stores a token.
    // EndSession leaves it alone because NoteReason still needs it afterwards.
    std::string connKey;      // the tokens' key of the connection under way
    std::string disconnectReason;
    bool removedByHost = false;
    Player me;
    std::vector<Player> others;
    bool inChannel = false;
    int32_t channel = 0;
    uint16_t udpPort = 0;

    Ref<Component> listenerRef;
    // The same object as listenerRef, already cast. Use it only while listenerRef tests true, as
    // Raise does.
    ConnectionListener* listener = nullptr;
    std::deque<std::function<void(ConnectionListener&)>> pending;  // raised by the layer itself

    // std::less<> lets Endpoint look up a string_view without building a string.
    std::map<std::string, Ref<Component>, std::less<>> endpoints;
    // The player whose call is running now, or 0 outside any call.
    int32_t sender = 0;
    // Received calls waiting for their identity to register, oldest first.
    struct HeldCall {
        wire::ServerMessage msg;
        double at = 0;  // device time
    };
    std::deque<HeldCall> held;
    // The sum of msg.bytes over held. Whatever adds to held or removes from it must change this
    // too.
    size_t heldBytes = 0;

    std::unique_ptr<LanListener> lan;
    uint16_t lanPort = 0;
    // Gives games() something to return a reference to while there is no listener.
    const std::vector<GameEntry> noGames;

    void Warn(std::string line) { d.log().Warning(std::move(line)); }

    // Queues a callback for the next pass of Poll's loop, so that a method such as Disconnect
    // never calls the listener before it has returned to its caller.
    void Later(std::function<void(ConnectionListener&)> fn) { pending.push_back(std::move(fn)); }

    // Calls the listener at once. Without one the event is lost, not kept.
    void Raise(const std::function<void(ConnectionListener&)>& fn) {
        if (listenerRef) fn(*listener);
    }

    bool connected() const { return conn && conn->welcomed(); }

    // Resets what belongs to one connection. The name, the tokens and the last server tried stay,
    // since Rejoin needs them. Held calls go too, because their sender numbers come from the
    // session that ended.
    void EndSession() {
        conn.reset();
        me.id = 0;
        inChannel = false;
        others.clear();
        held.clear();
        heldBytes = 0;
    }

    // Only the first address counts, so a server reached through a list of addresses is filed
    // under the first one, whichever of them answered.
    static std::string KeyOf(const std::vector<std::string>& addresses, uint16_t port) {
        return (addresses.empty() ? std::string() : addresses.front()) + " " + std::to_string(port);
    }

    void Connect(std::vector<std::string> addresses, uint16_t port, std::string hostKey = {},
                 std::string joinKey = {}) {
        // The old connection's closing callback lands in pending, which Poll empties before it
        // looks at the new connection's events. The listener so hears of the end before the new
        // beginning.
        if (conn) DropConnection();
        disconnectReason.clear();
        removedByHost = false;
        ClientConnection::Config c;
        // No host key means a server chosen by address: it is remembered for Rejoin, and a token
        // stored for it is presented. With a host key, lastAddresses is left as it was, so Rejoin
        // still leads to the last server reached by address.
        if (hostKey.empty()) {
            lastAddresses = addresses;
            lastPort = port;
            lastJoinKey = joinKey;
            c.code = std::move(joinKey);
            // Must come before addresses is moved into the config below.
            connKey = KeyOf(addresses, port);
            if (auto it = tokens.find(connKey); it != tokens.end()) c.token = it->second;
            hostKey = InProcessSeatKey(port);
        } else {
            connKey.clear();
        }
        c.hostKey = std::move(hostKey);
        c.addresses = std::move(addresses);
        c.port = port;
        c.name = me.name;
        c.timeouts = timeouts;
        conn = std::make_unique<ClientConnection>(ctx, std::move(c));
        conn->Start();
    }

    void DropConnection() {
        if (!conn) return;
        // Read before EndSession, which destroys conn. It decides between the end of a session
        // (OnDisconnect) and an attempt that never completed (OnConnect with false).
        bool was = conn->welcomed();
        EndSession();
        if (was)
            Later([](ConnectionListener& l) { l.OnDisconnect(); });
        else
            Later([](ConnectionListener& l) { l.OnConnect(false, "Connection cancelled"); });
    }

    // ---- events

    void Handle(ClientEvent& e) {
        switch (e.kind) {
            case ClientEvent::Kind::Connected:
                me.id = e.msg.number;
                // The server's name for us: cleaned, numbered when another had it.
                // (A hello without a name takes the one its Name message brings.)
                if (!me.name.empty() && !e.msg.player.name.empty()) me.name = e.msg.player.name;
                // The welcome's text is the rejoin token. Storing it under connKey is what makes
                // CanRejoin true later.
                if (!connKey.empty() && !e.msg.text.empty()) {
                    // Keeps the map at 64 entries or fewer. The one dropped is the first key in
                    // string order, which says nothing about its age.
                    if (tokens.size() >= 64) tokens.erase(tokens.begin());
                    tokens[connKey] = e.msg.text;
                }
                return Raise([](ConnectionListener& l) { l.OnConnect(true, ""); });
            case ClientEvent::Kind::ConnectFailed: {
                // State is reset before the listener hears of it, so a handler that calls Connect
                // starts from a clean slate and its new connection is not wiped afterwards. The
                // event itself is Poll's own copy and outlives conn.
                EndSession();
                NoteReason(e);
                Warn("Connection failed: " + e.reason);
                std::string why = e.reason;
                return Raise([&](ConnectionListener& l) { l.OnConnect(false, why); });
            }
            case ClientEvent::Kind::Disconnected:
                EndSession();
                NoteReason(e);
                Warn("Connection lost: " + e.reason);
                return Raise([](ConnectionListener& l) { l.OnDisconnect(); });
            case ClientEvent::Kind::Message:
                return HandleMessage(e.msg);
        }
    }

    void NoteReason(const ClientEvent& e) {
        // Only a refusal by the server leaves a reason here. After a lost connection
        // disconnectReason is empty, and the cause is found only in the log.
        disconnectReason = e.refused ? e.reason : std::string();
        removedByHost = e.refused && e.reason == kRemovedByHostReason;
        // A removed player's token is worth nothing any more.
        if (removedByHost) tokens.erase(connKey);
    }

    void HandleMessage(wire::ServerMessage& m) {
        using wire::Type;
        int32_t ch = m.number;
        switch (m.type) {
            case Type::Joined:
                inChannel = true;
                channel = ch;
                // The list in Joined is complete, so it replaces whatever was there. Names are
                // moved out of the message, which nobody reads afterwards.
                others.clear();
                for (auto& p : m.present) others.push_back({p.id, std::move(p.name)});
                return Raise([ch](ConnectionListener& l) { l.OnJoinChannel(ch, true, ""); });
            case Type::JoinRefused: {
                std::string why = m.text;
                return Raise([&](ConnectionListener& l) { l.OnJoinChannel(ch, false, why); });
            }
            case Type::Left:
                if (inChannel && channel == ch) inChannel = false;
                others.clear();
                return Raise([ch](ConnectionListener& l) { l.OnLeaveChannel(ch); });
            case Type::PlayerJoined: {
                // News of a channel we are not in is ignored: while in channel 3, a player joining
                // channel 2 changes nothing.
                if (!inChannel || channel != ch) return;
                Player p{m.player.id, m.player.name};
                // The list is updated before the callback, so the listener already finds the
                // newcomer in otherPlayers().
                others.push_back(p);
                return Raise([&](ConnectionListener& l) { l.OnPlayerJoin(ch, p); });
            }
            case Type::PlayerLeft: {
                if (!inChannel || channel != ch) return;
                Player p{m.player.id, m.player.name};
                // Matched by id, since a name may have changed since the player was added.
                std::erase_if(others, [&](const Player& o) { return o.id == p.id; });
                return Raise([&](ConnectionListener& l) { l.OnPlayerLeave(ch, p); });
            }
            case Type::Deliver:
                // JoinChannel with leaveCurrent and LeaveAllChannels clear inChannel at once, so
                // calls already on their way from the old channel are dropped here without a
                // warning.
                if (inChannel) RunReceived(m);
                return;
            default:
                return;
        }
    }

    // ---- remote calls

    Component* Endpoint(std::string_view identity) {
        // Null both for an identity that was never registered and for one whose Ref no longer
        // holds a component. RunReceived treats the two alike and holds the call.
        auto it = endpoints.find(identity);
        return it == endpoints.end() ? nullptr : it->second.get();
    }

    Result<void> Run(Component& c, const Method& m, const Args& args, int32_t from) {
        // Calls can nest, so the outer value is put back afterwards. If player 5's call makes a
        // local one as player 2, sender goes 5, 2, 5 and finally 0.
        int32_t outer = sender;
        sender = from;
        auto r = CallMethod(c, m, args);
        sender = outer;
        return r;
    }

    void Refuse(const wire::ServerMessage& m, const std::string& why) {
        // Identity and operation are text from another player, so control characters are escaped
        // before they reach the log.
        d.log().WarningFrom(PeerSender(m.number), "remote calls",
                            "Remote call " + EscapeControls(m.identity) + "." +
                                EscapeControls(m.op) + " from player " + std::to_string(m.number) +
                                ": " + why);
    }

    // Runs one received call, or holds it when its identity has no component yet. The operation,
    // its remote flag and the host-only rule are checked before the arguments are decoded, so a
    // refused call costs no decoding. Each refusal ends in a warning and leaves the connection up.
    void RunReceived(wire::ServerMessage& m) {
        Component* c = Endpoint(m.identity);
        if (!c) return Hold(m);
        const Method* method = c->Methods().Find(m.op);
        auto refuse = [&](const std::string& why) { Refuse(m, why); };
        if (!method) return refuse("no such operation; dropped");
        if (!(method->flags & kMethodRemote)) return refuse("not a remote operation; refused");
        if ((method->flags & kMethodHostOnly) && m.number != kHostPlayerId)
            return refuse("only the host may call it; refused");
        // raw is set when decoding was put off, and decoding empties it. A held call comes through
        // here only on its second visit, so it waits as bytes.
        if (!m.raw.empty()) wire::DecodeDeliveredArgs(m, types);
        if (!m.argsError.empty()) return refuse(m.argsError + "; dropped");
        if (auto r = Run(*c, *method, m.args, m.number); !r) refuse(r.error() + "; dropped");
    }

    // ---- calls held for an identity that has not registered yet

    void Hold(wire::ServerMessage& m) {
        // A call over the byte limit could never fit. It is refused first, so that it does not
        // push out everything else.
        if (m.bytes > kMaxHeldBytes) return Refuse(m, "no object with this identity here; dropped");
        // Oldest calls go until both limits hold. With a byte limit of 100 and calls of 60 and 30
        // held, a new one of 40 would make 130: the 60 is dropped, and 30 + 40 = 70 fits. An empty
        // queue always ends the loop.
        while (!held.empty() &&
               (held.size() >= kMaxHeldCalls || heldBytes + m.bytes > kMaxHeldBytes))
            DropOldestHeld("no object with this identity here; dropped to hold newer calls");
        heldBytes += m.bytes;
        held.push_back({std::move(m), d.Time()});
    }

    // held must not be empty. The warning and the byte count both read the front entry, so it is
    // popped last.
    void DropOldestHeld(const std::string& why) {
        Refuse(held.front().msg, why);
        heldBytes -= held.front().msg.bytes;
        held.pop_front();
    }

    void ExpireHeld() {
        // Hold appends with the current time, so the front is the oldest and the loop can stop at
        // the first call still young enough.
        const double oldest = d.Time() - kHeldCallSeconds;
        while (!held.empty() && held.front().at < oldest)
            DropOldestHeld("no object with this identity here; dropped");
    }

    // The identity's held calls, in the order they came. A call may register or destroy
    // endpoints as it runs, so each is taken out before it runs.
    void DeliverHeld(std::string_view identity) {
        std::vector<wire::ServerMessage> due;
        for (auto it = held.begin(); it != held.end();) {
            if (it->msg.identity != identity) {
                ++it;
                continue;
            }
            heldBytes -= it->msg.bytes;
            due.push_back(std::move(it->msg));
            it = held.erase(it);
        }
        // Goes through RunReceived again, with all its checks. If an earlier call in the batch
        // leaves the identity without a component, the rest return to held with a new time.
        for (wire::ServerMessage& m : due) RunReceived(m);
    }

    // The sender's own share of a call to Target::All. An unknown or non-remote operation is a
    // mistake in this program and asserts, where the same fault in a received call is only logged.
    // A missing component is warned about, and the call is not held.
    void RunLocally(std::string_view identity, std::string_view op, const Args& args) {
        Component* c = Endpoint(identity);
        if (!c) {
            Warn("Remote call " + std::string(identity) + "." + std::string(op) +
                 ": no object with this identity here");
            return;
        }
        const Method* m = c->Methods().Find(op);
        QM_ASSERT(m != nullptr, "no operation " + std::string(op) + " on " + c->Kind());
        QM_ASSERT(m->flags & kMethodRemote, std::string(op) + " is not a remote operation");
        auto r = Run(*c, *m, args, me.id);
        QM_ASSERT(r.ok(), r.error());
    }

    void Send(wire::TargetKind kind, int32_t player, std::string_view identity, std::string_view op,
              const Args& args) {
        QM_ASSERT(!identity.empty() && identity.size() <= kMaxNameBytes,
                  "an object identity of 1 to 64 bytes");
        QM_ASSERT(!op.empty() && op.size() <= kMaxNameBytes, "an operation name of 1 to 64 bytes");
        // Only once the join has completed does a call reach anybody.
        if (!connected() || !inChannel) return;
        // Arguments that cannot be encoded lose the call with a warning. Send returns nothing, so
        // the caller is not told.
        auto encoded = types.Encode(args);
        if (!encoded) {
            Warn("Remote call " + std::string(identity) + "." + std::string(op) +
                 " not sent: " + encoded.error());
            return;
        }
        std::string frame = wire::FrameCall(kind, player, identity, op, *encoded);
        // The size includes the frame header, so the payload may reach kMaxFrameBytes less 64
        // bytes. A call that only just fitted here could otherwise be too large once the server
        // has added its part.
        if (frame.size() > kFrameHeaderBytes + kMaxFrameBytes - kDeliverMargin) {
            Warn("Remote call " + std::string(identity) + "." + std::string(op) +
                 " not sent: over 1 MiB");
            return;
        }
        conn->Send(std::move(frame));
    }

    // One frame's work: log lines and expiry first, then network input, then timers, and last the
    // callbacks for what all of that produced.
    void Poll() {
        for (std::string& line : serverLog->Take()) Warn(std::move(line));
        ExpireHeld();
        if (!shared) {
            // A context that ran out of work is stopped, and poll would then return without
            // running anything until restart.
            if (ctx.stopped()) ctx.restart();
            ctx.poll();
        }
        if (conn) conn->Tick();
        if (lan) lan->Tick();
        // One event at a time: a handler may disconnect, and what the old connection had
        // still queued is then dropped with it.
        while (true) {
            // Taken out before the call because the handler may add to pending. What it adds is
            // raised within this same Poll.
            if (!pending.empty()) {
                auto fn = std::move(pending.front());
                pending.pop_front();
                Raise(fn);
                continue;
            }
            if (conn && !conn->events().empty()) {
                // Moved into a local first: Handle or a listener may destroy conn, and its queue
                // with it, while the event is still in use.
                ClientEvent e = std::move(conn->events().front());
                conn->events().pop_front();
                Handle(e);
                continue;
            }
            break;
        }
    }
};

Network::Network(Device& d) : impl_(std::make_unique<Impl>(d)) {}

Network::~Network() {
    // The device's log and settings are gone by now: nothing here may write to them.
    impl_->conn.reset();
    impl_->lan.reset();
    impl_->server.reset();
}

// ---- server

Result<void> Network::StartServer(const ServerOptions& options) {
    Impl& m = *impl_;
    // Checked before anything else, so a second start leaves the running server as it is.
    if (m.server) {
        m.Warn("Game server: already running on this device");
        return Error{"a game server already runs on this device"};
    }
    GameServer::Config c;
    c.options = options;
    if (c.options.name.empty()) c.options.name = m.serverName;
    if (c.options.capacity == 0) c.options.capacity = m.serverCapacity;
    c.broadcastOverride = m.d.settings().GetString(kBroadcastAddressSetting);
    // Without a usable setting, the limit stays at the default of the server's config.
    if (auto bound = PlayersPerAddress(m.d.settings())) c.limits.maxPlayersPerAddress = *bound;
    c.ids = m.ids;
    c.log = m.serverLog;
    auto server = GameServer::Start(std::move(c));
    if (!server) {
        m.Warn("Game server could not start: " + server.error());
        return Error{server.error()};
    }
    m.server = std::move(*server);
    uint64_t generation = ++m.serverGeneration;
    GameObject& o = m.d.CreateObject("_Server");
    // The server has to survive a scene load, and destroying this object would stop it.
    o.DontDestroyOnLoad();
    Impl* p = impl_.get();
    o.AddComponent<ServerObject>().onDestroy = [p, generation] {
        // Start gives generation 1. If the object is destroyed, 1 matches and the server stops.
        // After StopServer the count is 2 and a later start makes it 3, so the old object's
        // destruction finds no match and leaves the new server running.
        if (p->serverGeneration != generation) return;
        ++p->serverGeneration;
        p->server.reset();
    };
    m.serverObject = &o;
    return {};
}

void Network::SetServerName(std::string name) {
    impl_->serverName = CleanText(name, kMaxPlayerNameChars);
    // The name is kept for the next start and also given to a server already running.
    // SetServerCapacity works the same way.
    if (impl_->server) impl_->server->SetName(impl_->serverName);
}

void Network::SetServerCapacity(int32_t capacity) {
    impl_->serverCapacity = capacity;
    if (impl_->server) impl_->server->SetCapacity(capacity);
}

bool Network::serverRunning() const {
    return impl_->server != nullptr;
}
int32_t Network::serverPlayerCount() const {
    return impl_->server ? impl_->server->playerCount() : 0;
}
int32_t Network::serverPlayersUpTo(int32_t playerId) const {
    return impl_->server ? impl_->server->playersUpTo(playerId) : 0;
}
uint16_t Network::serverPort() const {
    return impl_->server ? impl_->server->port() : 0;
}

void Network::StopServer() {
    Impl& m = *impl_;
    if (!m.server) return;
    // Raised before Destroy, so the object's onDestroy finds another generation and returns.
    ++m.serverGeneration;  // the object's own destruction no longer stops anything
    m.server.reset();
    if (GameObject* o = m.serverObject.get()) o->Destroy();
    m.serverObject = nullptr;
}

void Network::RemovePlayer(int32_t playerId) {
    // The request travels over the client connection, not straight to m.server, so nothing happens
    // until this device's own connection has been welcomed.
    if (impl_->connected()) impl_->conn->Send(wire::FrameKick(playerId, true));
}

bool Network::CanRejoin() const {
    const Impl& m = *impl_;
    // Needs a token for the last server reached by address. After Disconnect it stays true, as the
    // token is kept, but a removal by the host clears it.
    return !m.removedByHost && !m.lastAddresses.empty() &&
           m.tokens.count(Impl::KeyOf(m.lastAddresses, m.lastPort));
}

void Network::Rejoin() {
    Impl& m = *impl_;
    if (m.lastAddresses.empty()) return;
    // Connect takes its arguments by value, so it can assign to lastAddresses and lastJoinKey
    // although they are passed in here.
    m.Connect(m.lastAddresses, m.lastPort, {}, m.lastJoinKey);
}

const std::string& Network::disconnectReason() const {
    return impl_->disconnectReason;
}

bool Network::removedByHost() const {
    return impl_->removedByHost;
}

void Network::ResetPlayerIdCounter() {
    impl_->ids->next = kHostPlayerId;
}

void Network::RemoveFromChannel(int32_t playerId) {
    // Without the second argument the kick is not for good: the player leaves the channel but
    // keeps its connection and token.
    if (impl_->connected()) impl_->conn->Send(wire::FrameKick(playerId));
}

// ---- connection

void Network::ConnectToOwnServer() {
    Impl& m = *impl_;
    if (!m.server) {
        // Reported through the queue like any other failed attempt, so callers handle a single
        // path.
        m.Later([](ConnectionListener& l) { l.OnConnect(false, "No game server runs here"); });
        return;
    }
    m.Connect({"127.0.0.1"}, m.server->port(), m.server->hostKey());
}

void Network::Connect(const std::string& address, uint16_t port, const std::string& joinKey) {
    impl_->Connect({address}, port, {}, joinKey);
}

void Network::ConnectEndpoints(const std::string& external, const std::string& internal,
                               uint16_t port, const std::string& joinKey) {
    // The internal address comes first, so the rejoin token is filed under it: ask RejoinToken
    // with that one. Equal addresses give a single entry.
    std::vector<std::string> addresses{internal};
    if (!external.empty() && external != internal) addresses.push_back(external);
    impl_->Connect(std::move(addresses), port, {}, joinKey);
}

void Network::Disconnect() {
    impl_->DropConnection();
}
bool Network::connected() const {
    return impl_->connected();
}

bool Network::connecting() const {
    return impl_->conn && !impl_->conn->welcomed();
}

void Network::SetListener(Component& listener) {
    auto* l = dynamic_cast<ConnectionListener*>(&listener);
    QM_ASSERT(l != nullptr, std::string(listener.Kind()) + " is not a ConnectionListener");
    // Both members are set together. Raise tests the Ref and then calls through the pointer.
    impl_->listenerRef = &listener;
    impl_->listener = l;
}

void Network::SetPlayerName(std::string name) {
    Impl& m = *impl_;
    m.me.name = CleanText(name, kMaxPlayerNameChars);
    // Once welcomed, the change goes out as a Name message. A name set before Connect travels in
    // that connection's config.
    if (m.connected()) m.conn->Send(wire::FrameName(m.me.name));
}

const Player& Network::me() const {
    return impl_->me;
}
std::vector<Player>& Network::otherPlayers() {
    return impl_->others;
}
void Network::OpenUdpPort(uint16_t port) {
    impl_->udpPort = port;
}

void Network::JoinChannel(int32_t channel, bool leaveCurrent) {
    Impl& m = *impl_;
    if (!m.connected()) {
        m.Later(
            [channel](ConnectionListener& l) { l.OnJoinChannel(channel, false, "Not connected"); });
        return;
    }
    // Leaving first means nothing more is delivered from the old channel meanwhile.
    if (leaveCurrent) m.inChannel = false;
    m.conn->Send(wire::FrameJoin(channel, leaveCurrent));
}

void Network::LeaveAllChannels() {
    Impl& m = *impl_;
    // From now on nothing is delivered here; OnLeaveChannel follows the server's answer.
    if (m.connected() && m.inChannel) m.conn->Send(wire::FrameLeave());
    m.inChannel = false;
}

bool Network::inChannel() const {
    return impl_->inChannel;
}
void Network::SetTimeouts(const Timeouts& t) {
    // Read when Connect or StartListening builds its config, so set the timeouts before either.
    impl_->timeouts = t;
}

void Network::SetGameListClock(std::function<double()> clock) {
    impl_->gameListClock = std::move(clock);
}

// ---- remote calls

void Network::Register(std::string identity, Component& endpoint) {
    QM_ASSERT(!identity.empty() && identity.size() <= kMaxNameBytes,
              "an object identity of 1 to 64 bytes");
    Impl& m = *impl_;
    // Must be in place before DeliverHeld, or RunReceived would find no component and hold the
    // same calls again. Registering an identity a second time replaces its component.
    m.endpoints[identity] = &endpoint;
    m.DeliverHeld(identity);
}

void Network::Send(std::string_view identity, std::string_view op, Target target, Args args) {
    // This overload has no player id to give and passes 0.
    QM_ASSERT(target != Target::Player, "a call to one player goes through SendToPlayer");
    // Out first, then here: a call that the local run makes goes out after this one.
    impl_->Send(KindOf(target), 0, identity, op, args);
    if (target == Target::All) impl_->RunLocally(identity, op, args);
}

void Network::SendToPlayer(int32_t playerId, std::string_view identity, std::string_view op,
                           Args args) {
    impl_->Send(wire::TargetKind::Player, playerId, identity, op, args);
}

int32_t Network::sender() const {
    return impl_->sender;
}
ArgTypes& Network::argTypes() {
    return impl_->types;
}

// ---- discovery

Result<void> Network::StartListening(uint16_t lobbyPort) {
    Impl& m = *impl_;
    // The same port keeps the listener and the games it has found. lanPort may be left from an
    // earlier listener, so it counts only together with lan.
    if (m.lan && m.lanPort == lobbyPort) return {};
    // The old listener closes before the new one opens. If Open fails, the device has none.
    m.lan.reset();
    LanListener::Config c;
    c.lobbyPort = lobbyPort;
    c.broadcastOverride = m.d.settings().GetString(kBroadcastAddressSetting);
    c.expirySeconds = m.timeouts.gameExpiry;
    c.clock = m.gameListClock;
    auto lan = std::make_unique<LanListener>(m.ctx, std::move(c));
    if (auto r = lan->Open(); !r) {
        m.Warn("Lobby: " + r.error());
        return r;
    }
    m.lan = std::move(lan);
    m.lanPort = lobbyPort;
    return {};
}

void Network::StopListening() {
    impl_->lan.reset();
}

void Network::RefreshGames() {
    if (impl_->lan) impl_->lan->Refresh();
}

// The reference is into the current listener, so do not keep it across StopListening or a change
// of port.
const std::vector<GameEntry>& Network::games() const {
    return impl_->lan ? impl_->lan->games().entries() : impl_->noGames;
}

void Network::Poll() {
    impl_->Poll();
}

// ---- per device

namespace {
struct NetworkSlot {
    std::unique_ptr<Network> network;
};

// A device that sleeps wakes for what arrives on its connection or its game list.
class NetworkSleeper : public Sleeper {
  public:
    explicit NetworkSleeper(asio::io_context& ctx) : ctx_(ctx), guard_(ctx.get_executor()) {}
    // Waits for at most one handler and runs it; 0.25 seconds becomes 250000 microseconds. True
    // means something ran, false that the time passed. Anything else that is ready waits for the
    // next Poll.
    bool Sleep(double seconds) override {
        if (ctx_.stopped()) ctx_.restart();
        return ctx_.run_one_for(std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::duration<double>(seconds))) > 0;
    }
    void Wake() override {
        // The empty handler is itself the one Sleep is waiting for, so Sleep returns true.
        asio::post(ctx_, [] {});
    }

  private:
    asio::io_context& ctx_;
    // Without work of its own a context returns from a wait at once.
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
};
}  // namespace

void Network::InstallSleeper() {
    if (impl_->shared) return;  // the loop waits for all its devices
    // The sleeper keeps a reference to this context, so impl_ must not be replaced afterwards.
    impl_->d.SetSleeper(std::make_unique<NetworkSleeper>(impl_->ctx));
}

bool Network::HasEvents() const {
    const Impl& m = *impl_;
    // Held calls, the game list and a server count even when nothing has arrived, since they
    // depend on Poll: held calls expire there, the list is ticked there and the server's log lines
    // are collected there.
    return !m.pending.empty() || (m.conn && !m.conn->events().empty()) || !m.held.empty() ||
           m.lan || m.server;
}

std::string Network::RejoinToken(const std::string& address, uint16_t port) const {
    auto it = impl_->tokens.find(Impl::KeyOf({address}, port));
    return it == impl_->tokens.end() ? std::string() : it->second;
}

void Network::SetRejoinToken(const std::string& address, uint16_t port, std::string token) {
    const std::string key = Impl::KeyOf({address}, port);
    if (token.empty()) {
        impl_->tokens.erase(key);
        return;
    }
    // Room is made only for a new key. Replacing a stored token does not make the map grow.
    if (impl_->tokens.size() >= 64 && !impl_->tokens.count(key))
        impl_->tokens.erase(impl_->tokens.begin());
    impl_->tokens[key] = std::move(token);
}

SharedLoop::SharedLoop() : impl_(std::make_shared<Impl>()) {}

SharedLoop::~SharedLoop() {
    // Without the guard the context may run out of work. The context itself lives on while a
    // Network still shares it.
    impl_->guard.reset();
}

// Waits for one handler, then runs others that are ready without waiting, up to most in all: with
// most at 3, one from the wait and two from poll_one. The first is run before most is looked at.
// Returns whether anything ran.
bool SharedLoop::RunFor(double seconds, size_t most) {
    asio::io_context& ctx = impl_->ctx;
    if (ctx.stopped()) ctx.restart();
    // A wait of nothing still runs what is ready: run_one_for(0) returns before it looks, and a
    // caller that is always due would never see its connections again.
    size_t ran = seconds > 0
                     ? ctx.run_one_for(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::duration<double>(seconds)))
                     : ctx.poll_one();
    while (ran > 0 && ran < most) {
        if (ctx.stopped()) ctx.restart();
        if (ctx.poll_one() == 0) break;
        ++ran;
    }
    return ran > 0;
}

void SharedLoop::Wake() {
    asio::post(impl_->ctx, [] {});
}

Network& Net(Device& d) {
    auto& slot = d.Statics<NetworkSlot>();
    if (!slot.network) {
        slot.network = std::make_unique<Network>(d);
        Network* n = slot.network.get();
        // Added only when the Network is created, so however often Net is called, Poll runs once a
        // frame. The Network sits on the heap, so the captured pointer stays good if the slot
        // moves.
        d.frameSteps.push_back([n] { n->Poll(); });
        n->InstallSleeper();
    }
    return *slot.network;
}

Network& Net(Device& d, SharedLoop& loop) {
    auto& slot = d.Statics<NetworkSlot>();
    if (!slot.network) {
        slot.network = std::make_unique<Network>(d);
        // Replaces the Impl the constructor made with one on the loop's context. This has to
        // happen before anything else uses the Network, since StartServer and the sleeper hold on
        // to the Impl or its context. A Network that already exists is returned as it is, and loop
        // is then ignored.
        slot.network->impl_ = std::make_unique<Network::Impl>(d, loop.impl_);
        Network* n = slot.network.get();
        d.frameSteps.push_back([n] { n->Poll(); });
    }
    return *slot.network;
}

std::string PeerSender(int32_t playerId) {
    // Refuse passes this as the source of its warnings, so each player's are filed under that
    // player.
    return "player " + std::to_string(playerId);
}

}  // namespace qm::net
