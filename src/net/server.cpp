/*
 * Runs the TCP game server on a thread of its own: it accepts connections, numbers players, groups
 * them into channels and passes their calls on. Bytes read from a socket become frames, each frame
 * one client message, and each message a state change or frames queued for other sessions.
 * Connection and channel state belongs to the server thread, so other threads post handlers to its
 * context or read the few atomic or locked fields. Closing a session happens in two steps, first
 * the socket and later the bookkeeping, which lets loops over sessions and members close any of
 * them midway.
 */
#include "net/server.h"

#include <array>
#include <asio.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "net/discovery.h"
#include "net/frame.h"
#include "net/unpack.h"
#include "net/wire.h"

namespace qm::net {

void LogQueue::Push(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
}

// Swapping with an empty vector keeps the lock short, and each line is handed out once. A call
// with nothing waiting returns an empty vector.
std::vector<std::string> LogQueue::Take() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using SharedFrame = std::shared_ptr<const std::string>;

constexpr size_t kMaxGather = 64;         // frames in one write (the iovec count asio passes)
constexpr size_t kReadBytes = 64 * 1024;  // one buffer for every connection: reads run in turn
constexpr int kReadsPerTurn = 4;          // then other connections get their turn

// The cast drops any fraction smaller than one tick of the steady clock.
Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Frames are immutable once shared, so one copy can sit in many sessions' queues and is freed when
// the last write that uses it ends.
SharedFrame Share(std::string frame) {
    return std::make_shared<const std::string>(std::move(frame));
}

// The sessions set and the pending handlers hold this through shared pointers. A handler that
// completes after the session was closed therefore still finds valid memory, and must test closed
// before doing anything else.
struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    FrameDecoder decoder;
    std::string peer;
    int32_t id = 0;  // 0 until the handshake is done
    std::string name;
    // Empty while the player is in no channel. When set, the session is in that channel's member
    // list, except within the handler that is changing the two.
    std::optional<int32_t> channel;
    Clock::time_point opened, lastHeard;
    std::deque<SharedFrame> queue;  // waiting to be written
    // Owns the bytes of the write under way. The entries of buffers only point into these frames,
    // so this must not be cleared until that write has completed.
    std::vector<SharedFrame> inflight;
    std::vector<asio::const_buffer> buffers;
    size_t queuedBytes = 0;  // queued and in flight
    bool writing = false;
    bool closed = false;
    // Set before a last frame is queued: the connection closes as soon as nothing is left to send.
    bool closeWhenFlushed = false;

    std::string Who() const {
        return id ? "Player " + std::to_string(id) : "Connection from " + peer;
    }
};
using SessionPtr = std::shared_ptr<Session>;

// Two views of the same calls, which must change together: bySeq gives the replay order, slots
// finds the entry that a newer call replaces. Each slot's number is a key in bySeq.
struct SavedCalls {
    struct Entry {
        std::string identity, op;
        SharedFrame frame;
    };
    std::map<uint64_t, Entry> bySeq;  // arrival order
    std::map<std::pair<std::string, std::string>, uint64_t> slots;
};

}  // namespace

struct GameServer::Impl {
    asio::io_context ctx;  // first member: outlives every socket and timer below
    // Keeps run() from returning when no handler is pending.
    asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
    tcp::acceptor acceptor{ctx};
    asio::steady_timer sweep{ctx};
    asio::steady_timer acceptRetry{ctx};
    Config config;
    std::unique_ptr<LanAnnouncer> announcer;
    std::thread thread;

    // Server thread only.
    std::set<SessionPtr> sessions;
    // The raw pointers here and in channels stay valid because Forget takes a session out of both
    // before it drops the owning pointer in sessions.
    std::unordered_map<int32_t, Session*> players;
    std::map<int32_t, std::vector<Session*>> channels;  // members in join order
    std::map<int32_t, SavedCalls> saved;
    uint64_t savedSeq = 0;
    // Totals over all channels, so the limits apply to the server as a whole and not to each
    // channel.
    size_t savedSlots = 0, savedBytes = 0;
    std::string name;
    int32_t capacity = 0;
    uint64_t instance = 0;
    std::unique_ptr<char[]> readBuf = std::make_unique<char[]>(kReadBytes);
    SharedFrame ping = Share(wire::FramePing());

    // Any thread.
    std::atomic<uint16_t> boundPort{0};
    // Mirrors the size of connectedIds, so that the count can be read without the lock. Both
    // change under idsMu.
    std::atomic<int32_t> count{0};
    mutable std::mutex idsMu;
    std::set<int32_t> connectedIds;

    void Log(std::string line) { config.log->Push(std::move(line)); }

    // ---- connections

    void Accept() {
        acceptor.async_accept([this](asio::error_code ec, tcp::socket s) {
            // Closing the acceptor at shutdown completes the pending accept with an error, and the
            // accept loop must end there instead of retrying.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors, most likely: try again shortly rather than spin.
                Log("Game server: accept failed: " + ec.message());
                acceptRetry.expires_after(std::chrono::milliseconds(100));
                acceptRetry.async_wait([this](asio::error_code e) {
                    if (!e) Accept();
                });
                return;
            }
            Opened(std::move(s));
            Accept();
        });
    }

    void Opened(tcp::socket s) {
        auto session = std::make_shared<Session>(std::move(s));
        asio::error_code ec;
        // Calls and pings are small frames; without this option the system may hold them back to
        // merge them with later data.
        session->socket.set_option(tcp::no_delay(true), ec);
        // Read and Enqueue call the socket directly and rely on would_block. On a blocking socket
        // one idle or slow peer would stall the only server thread.
        session->socket.non_blocking(true, ec);
        auto remote = session->socket.remote_endpoint(ec);
        session->peer =
            ec ? "?" : remote.address().to_string() + ":" + std::to_string(remote.port());
        session->opened = session->lastHeard = Clock::now();
        sessions.insert(session);
        WaitRead(session);
    }

    // Waits for readiness only and brings no buffer, which is what lets all connections share
    // readBuf. The captured pointer keeps the session alive while the wait is pending.
    void WaitRead(const SessionPtr& s) {
        s->socket.async_wait(tcp::socket::wait_read, [this, s](asio::error_code ec) {
            if (s->closed) return;
            if (ec) return Close(*s, "");
            Read(*s);
            if (!s->closed) WaitRead(s);
        });
    }

    void Read(Session& s) {
        // One turn reads at most 4 times 64 KiB, 256 KiB in all. What is left stays in the socket,
        // and the next wait reports it after other handlers have had a chance to run.
        for (int turn = 0; turn < kReadsPerTurn && !s.closed; ++turn) {
            asio::error_code ec;
            size_t n = s.socket.read_some(asio::buffer(readBuf.get(), kReadBytes), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return;
            if (ec) {
                // A connection that ends inside a frame sent a truncated frame.
                bool clean = ec == asio::error::eof && s.decoder.EndedCleanly();
                return Close(s, clean ? "" : s.Who() + ": connection ended inside a frame");
            }
            s.decoder.Feed(readBuf.get(), n);
            std::string payload;
            // One read may bring several frames, or only part of one. Handle can close the
            // session, and the frames behind that one are then not acted on.
            while (!s.closed) {
                auto status = s.decoder.Next(payload);
                if (status == FrameDecoder::Status::NeedMore) break;
                if (status == FrameDecoder::Status::Error)
                    return Close(s, s.Who() + ": " + s.decoder.error() + "; connection closed");
                Handle(s, payload);
            }
            // A read that did not fill the buffer has most likely emptied the socket, so another
            // would only return would_block.
            if (n < kReadBytes) return;
        }
    }

    // The socket closes now; the player leaves its channel in a handler of its own, so that
    // nobody's list changes while a fan-out walks it.
    void Close(Session& s, const std::string& why) {
        // Makes a second call harmless, so that Forget is posted once for each session.
        if (s.closed) return;
        s.closed = true;
        if (!why.empty()) Log(why);
        asio::error_code ignored;
        s.socket.close(ignored);
        // The shared pointer in the handler keeps the session alive until its bookkeeping is
        // undone, even if nothing else holds it by then.
        asio::post(ctx, [this, self = s.shared_from_this()] { Forget(self); });
    }

    void Forget(const SessionPtr& s) {
        // Must come before the session leaves the sessions set, since the member list holds a bare
        // pointer to it. The others are told; the closed session is not.
        if (s->channel) LeaveChannel(*s, false);
        if (s->id) {
            players.erase(s->id);
            std::lock_guard lock(idsMu);
            connectedIds.erase(s->id);
            count = static_cast<int32_t>(connectedIds.size());
        }
        // Only frames not yet handed to the socket are dropped. Those in flight stay until the
        // aborted write's handler lets go of the session.
        s->queue.clear();
        sessions.erase(s);
    }

    // ---- writing

    void Enqueue(Session& s, const SharedFrame& frame) {
        if (s.closed) return;
        // The limit counts queued and in-flight bytes together and bounds the memory that a peer
        // which does not read can hold. It is tested before the direct write, so it applies to a
        // single frame too.
        if (s.queuedBytes + frame->size() > config.limits.maxQueueBytes)
            return Close(s, s.Who() +
                                ": stopped reading, over 1 MiB waiting to be sent; "
                                "disconnected");
        // Writing directly is allowed only when nothing is waiting or under way; otherwise this
        // frame would overtake older ones or land in the middle of one.
        if (!s.writing && s.queue.empty()) {
            // The common case: the socket takes the frame at once, with no handler to run.
            asio::error_code ec;
            size_t n = s.socket.write_some(asio::buffer(*frame), ec);
            if (!ec && n == frame->size()) {
                if (s.closeWhenFlushed) Close(s, "");
                return;
            }
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again)
                return Close(s, "");
            if (n > 0) {
                // Only the unsent tail is queued. If the socket took 400 bytes of a 1000-byte
                // frame, the other 600 become a frame of their own and go out first, so the peer
                // sees one unbroken frame.
                s.queue.push_back(Share(frame->substr(n)));
                s.queuedBytes += frame->size() - n;
                return Flush(s);
            }
        }
        s.queue.push_back(frame);
        s.queuedBytes += frame->size();
        if (!s.writing) Flush(s);
    }

    // Everything queued goes out in one gathered write.
    void Flush(Session& s) {
        if (s.closed || s.queue.empty()) {
            if (s.closeWhenFlushed) Close(s, "");
            return;
        }
        s.inflight.clear();
        s.buffers.clear();
        // At most 64 frames go into one write. With 100 waiting, 64 go now and the completion
        // handler calls Flush again for the other 36 and whatever was queued meanwhile.
        while (!s.queue.empty() && s.inflight.size() < kMaxGather) {
            s.inflight.push_back(std::move(s.queue.front()));
            s.queue.pop_front();
            s.buffers.emplace_back(asio::buffer(*s.inflight.back()));
        }
        s.writing = true;
        auto done = [this, self = s.shared_from_this()](asio::error_code ec, size_t n) {
            Session& s = *self;
            s.writing = false;
            // Bytes count against the limit until their write completes, not just until they leave
            // the queue.
            s.queuedBytes -= n;
            if (s.closed) return;
            if (ec) return Close(s, "");
            s.inflight.clear();
            Flush(s);
        };
        // async_write completes when every byte is sent or an error occurs, so a success means
        // that all in-flight frames can be released.
        if (s.buffers.size() == 1)
            asio::async_write(s.socket, s.buffers.front(), done);
        else
            asio::async_write(s.socket, s.buffers, done);
    }

    // ---- messages

    void Handle(Session& s, std::string_view payload) {
        auto msg = wire::DecodeClientMessage(payload);
        if (!msg) return Close(s, s.Who() + ": " + msg.error() + "; connection closed");
        // Any message that decodes counts as a sign of life, which is why Ping below needs no work
        // of its own.
        s.lastHeard = Clock::now();
        using wire::Type;
        if (s.id == 0) {
            if (msg->type != Type::Hello)
                return Close(s, s.Who() + ": spoke before its hello; connection closed");
            return Hello(s, *msg);
        }
        switch (msg->type) {
            case Type::Hello:
                return Close(s, s.Who() + ": a second hello; connection closed");
            case Type::Name:
                // The new name appears in join and leave frames built from now on. Players already
                // in the channel are sent nothing at this point.
                s.name = CleanText(msg->text, kMaxPlayerNameChars);
                return;
            case Type::Join:
                return Join(s, msg->number, msg->flag);
            case Type::Leave:
                if (s.channel) LeaveChannel(s, true);
                return;
            case Type::Call:
                return Route(s, *msg);
            case Type::Kick:
                return Kick(s, msg->number);
            case Type::Ping:
                return;
            default:
                return Close(s, s.Who() + ": an unexpected message; connection closed");
        }
    }

    void Hello(Session& s, const wire::ClientMessage& m) {
        if (m.number != wire::kVersion) {
            Log(s.Who() + ": speaks version " + std::to_string(m.number) + "; refused");
            // Must be set before Enqueue, which may write the refusal at once and closes the
            // connection only if it finds the flag.
            s.closeWhenFlushed = true;
            return Enqueue(s, Share(wire::FrameRefused("This game speaks another version")));
        }
        int32_t id = 0;
        // Draws numbers until one is free, because a number from the shared counter may still
        // belong to a connected player.
        do {
            id = config.ids->next.fetch_add(1);
            if (id <= 0) {  // wrapped: start again
                config.ids->next = 2;
                id = 1;
            }
        } while (players.count(id));
        s.id = id;
        s.name = CleanText(m.text, kMaxPlayerNameChars);
        players[id] = &s;
        {
            std::lock_guard lock(idsMu);
            connectedIds.insert(id);
            count = static_cast<int32_t>(connectedIds.size());
        }
        // Sent after the id has been recorded, so a player count read once the welcome has arrived
        // already includes this player.
        Enqueue(s, Share(wire::FrameWelcome(id)));
    }

    // Joining the channel one is already in counts as leaving and joining again, whatever
    // leaveCurrent says: the player moves to the end of the list and receives the saved calls
    // again.
    void Join(Session& s, int32_t channel, bool leaveCurrent) {
        if (s.channel) {
            if (*s.channel != channel && !leaveCurrent)
                return Enqueue(s,
                               Share(wire::FrameJoinRefused(
                                   channel, "Already in channel " + std::to_string(*s.channel))));
            LeaveChannel(s, true);
        }
        auto& members = channels[channel];
        // The list is taken and the others are told before the newcomer is added, so it neither
        // finds itself in the list nor hears of its own arrival.
        std::vector<wire::PlayerEntry> present;
        present.reserve(members.size());
        for (Session* m : members) present.push_back({m->id, m->name});
        SharedFrame joined = Share(wire::FramePlayerJoined(channel, {s.id, s.name}));
        for (Session* m : members) Enqueue(*m, joined);
        members.push_back(&s);
        s.channel = channel;
        Enqueue(s, Share(wire::FrameJoined(channel, present)));
        // The saved calls come before anything live, in the order they arrived.
        if (auto it = saved.find(channel); it != saved.end())
            for (auto& [seq, e] : it->second.bySeq) Enqueue(s, e.frame);
    }

    // The caller must have checked that the session is in a channel. Membership ends before any
    // frame goes out, so the leaver is not among those told that it left; tellIt decides whether
    // it gets its own answer.
    void LeaveChannel(Session& s, bool tellIt) {
        int32_t channel = *s.channel;
        s.channel.reset();
        auto it = channels.find(channel);
        if (it != channels.end()) {
            std::erase(it->second, &s);
            SharedFrame left = Share(wire::FramePlayerLeft(channel, {s.id, s.name}));
            for (Session* m : it->second) Enqueue(*m, left);
        }
        if (tellIt) Enqueue(s, Share(wire::FrameLeft(channel)));
    }

    // Ends only the channel membership: the connection and the id stay. An unknown target, or one
    // outside every channel, is ignored.
    void Kick(Session& s, int32_t target) {
        if (s.id != 1) {
            Log(s.Who() + ": only the host may remove a player from its channel; refused");
            return;
        }
        auto it = players.find(target);
        if (it != players.end() && it->second->channel) LeaveChannel(*it->second, true);
    }

    void Route(Session& s, const wire::ClientMessage& m) {
        if (!s.channel) return;  // not delivered: the sender is outside every channel
        using wire::TargetKind;
        if (m.target == TargetKind::OthersSaved && s.id != 1) {
            Log(s.Who() + ": only the host may send saved calls; " + m.identity + "." + m.op +
                " refused");
            return;
        }
        // Encoded once; every recipient's queue shares the same bytes.
        SharedFrame frame = Share(wire::FrameDeliver(s.id, m.identity, m.op, *m.args));
        // The frame is encoded anew with the sender's id in it, so its size is checked here rather
        // than inferred from the message that came in.
        if (frame->size() > kFrameHeaderBytes + kMaxFrameBytes) {
            Log(s.Who() + ": " + m.identity + "." + m.op + " is too large to pass on; dropped");
            return;
        }
        auto& members = channels[*s.channel];
        switch (m.target) {
            case TargetKind::Player: {
                auto it = players.find(m.number);
                // A player outside the sender's channel is not reached, and the sender gets no
                // answer about it.
                if (it != players.end() && it->second->channel == s.channel)
                    Enqueue(*it->second, frame);
                return;
            }
            case TargetKind::OthersSaved:
                // A call that Save cannot keep still goes to the players who are in the channel
                // now.
                Save(*s.channel, m.identity, m.op, frame);
                [[fallthrough]];
            case TargetKind::All:  // the sender ran it already
            case TargetKind::Others:
                for (Session* r : members)
                    if (r != &s) Enqueue(*r, frame);
                return;
        }
    }

    // One slot per (identity, operation): a newer call replaces the older and moves to the end.
    void Save(int32_t channel, const std::string& identity, const std::string& op,
              const SharedFrame& frame) {
        SavedCalls& c = saved[channel];
        auto key = std::make_pair(identity, op);
        auto slot = c.slots.find(key);
        size_t oldBytes = slot == c.slots.end() ? 0 : c.bySeq.at(slot->second).frame->size();
        size_t slots = savedSlots + (slot == c.slots.end() ? 1 : 0);
        // Example: with 1000 bytes saved, replacing a 300-byte call by one of 500 gives 1200 and
        // leaves the slot count as it was. The subtraction cannot go below zero because the old
        // frame is part of savedBytes.
        size_t bytes = savedBytes - oldBytes + frame->size();
        // Both totals are tested before anything is changed, so a refusal leaves the saved calls
        // as they were.
        if (slots > config.limits.maxSavedCalls || bytes > config.limits.maxSavedBytes) {
            Log("Game server: the saved calls are full; " + identity + "." + op + " not kept");
            return;
        }
        if (slot != c.slots.end()) c.bySeq.erase(slot->second);
        uint64_t seq = ++savedSeq;
        c.bySeq[seq] = {identity, op, frame};
        c.slots[key] = seq;
        savedSlots = slots;
        savedBytes = bytes;
    }

    // ---- heartbeat and deadlines

    void Sweep() {
        const Timeouts& t = config.options.timeouts;
        // The shorter period lets a short handshake limit be noticed in time. With the defaults of
        // 1 s and 5 s it runs about every second, so a connection silent for 10 s is closed at the
        // first sweep after that, up to about a second later.
        sweep.expires_after(Seconds(std::min(t.heartbeat, t.handshake)));
        sweep.async_wait([this](asio::error_code ec) {
            if (ec) return;
            const Timeouts& t = config.options.timeouts;
            auto now = Clock::now();
            // Close and Enqueue only post the removal, so the set does not change during this
            // loop.
            for (const SessionPtr& s : sessions) {
                if (s->closed) continue;
                if (s->id == 0) {
                    if (now - s->opened >= Seconds(t.handshake))
                        Close(*s, s->Who() + ": no handshake within " + FormatSeconds(t.handshake) +
                                      "; connection closed");
                } else if (now - s->lastHeard >= Seconds(t.silence)) {
                    Close(*s, s->Who() + ": silent for " + FormatSeconds(t.silence) +
                                  "; connection closed");
                } else {
                    Enqueue(*s, ping);
                }
            }
            Sweep();
        });
    }

    static std::string FormatSeconds(double s) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g s", s);
        return buf;
    }

    Announcement Current() const {
        return {name, boundPort.load(), count.load(), capacity, instance};
    }

    // Runs on the server thread. Sessions are marked closed without Forget and no leave frames are
    // sent, since the whole server state is about to go.
    void Shutdown() {
        asio::error_code ignored;
        acceptor.close(ignored);
        sweep.cancel();
        acceptRetry.cancel();
        if (announcer) announcer->Close();
        for (const SessionPtr& s : sessions) {
            s->closed = true;
            s->socket.close(ignored);
        }
        work.reset();
        // Makes run() return without waiting for handlers still queued, which lets the
        // destructor's join finish.
        ctx.stop();
    }
};

GameServer::GameServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Nothing runs until the thread starts at the end, so everything before it may touch the server's
// state freely. An error return destroys the half-built state, which also closes the listening
// socket.
Result<std::unique_ptr<GameServer>> GameServer::Start(Config config) {
    QM_ASSERT(config.ids && config.log, "a game server needs the id counter and a log");
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    const ServerOptions& o = impl->config.options;
    impl->name = CleanText(o.name, kMaxPlayerNameChars);
    impl->capacity = o.capacity;
    // Two 32-bit draws fill the upper and lower halves. The cast comes before the shift because
    // shifting a 32-bit value by 32 is undefined.
    impl->instance = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();

    asio::error_code ec;
    auto address = asio::ip::make_address(o.bindAddress, ec);
    if (ec) return Error{"bad bind address " + o.bindAddress};
    tcp::endpoint at(address, o.tcpPort);
    tcp::acceptor& a = impl->acceptor;
    a.open(at.protocol(), ec);
    // Each step runs only if those before it succeeded, so the error reported below is that of the
    // first failure.
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);  // restart over TIME_WAIT
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return Error{"cannot listen on TCP port " + std::to_string(o.tcpPort) + ": " +
                     ec.message()};
    // Asked of the socket because port 0 lets the system choose one.
    impl->boundPort = a.local_endpoint().port();

    if (o.lobby) {
        if (o.lobbyKind != 1)
            return Error{"lobby kind " + std::to_string(o.lobbyKind) + " is not offered"};
        Impl* p = impl.get();
        // The callbacks hold a bare pointer to the state that owns the announcer, so they cannot
        // outlive what they point to.
        impl->announcer = std::make_unique<LanAnnouncer>(
            impl->ctx,
            LanAnnouncer::Config{o.lobbyPort, impl->config.broadcastOverride, o.timeouts.announce},
            [p] { return p->Current(); }, [p](std::string line) { p->Log(std::move(line)); });
        if (auto r = impl->announcer->Open(); !r) return Error{r.error()};
    }
    impl->Accept();
    impl->Sweep();
    Impl* p = impl.get();
    impl->thread = std::thread([p] { p->ctx.run(); });
    return std::unique_ptr<GameServer>(new GameServer(std::move(impl)));
}

// Sockets and timers are closed on their own thread, and the state is freed only after the join.
// It must not run on the server thread, which cannot join itself.
GameServer::~GameServer() {
    Impl* p = impl_.get();
    asio::post(p->ctx, [p] { p->Shutdown(); });
    p->thread.join();
}

uint16_t GameServer::port() const {
    return impl_->boundPort;
}
int32_t GameServer::playerCount() const {
    return impl_->count;
}

int32_t GameServer::playersUpTo(int32_t id) const {
    std::lock_guard lock(impl_->idsMu);
    // upper_bound finds the first id above the given one, and what lies before it is counted. With
    // ids 1, 2 and 5 connected, asking for 4 gives 2.
    auto end = impl_->connectedIds.upper_bound(id);
    return static_cast<int32_t>(std::distance(impl_->connectedIds.begin(), end));
}

void GameServer::SetName(std::string name) {
    Impl* p = impl_.get();
    // The name is read on the server thread, so it is also changed there. It is cleaned on the
    // calling thread, before the handler is posted.
    asio::post(p->ctx,
               [p, n = CleanText(name, kMaxPlayerNameChars)]() mutable { p->name = std::move(n); });
}

void GameServer::SetCapacity(int32_t capacity) {
    Impl* p = impl_.get();
    asio::post(p->ctx, [p, capacity] { p->capacity = capacity; });
}

}  // namespace qm::net
