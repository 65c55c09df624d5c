#include "net/internal/server.h"

#include <sys/resource.h>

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

#include "net/internal/discovery.h"
#include "net/internal/frame.h"
#include "net/internal/unpack.h"
#include "net/internal/wire.h"

namespace qm::net {

void LogQueue::Push(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
}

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

constexpr size_t kMaxGather = 64;  // frames in one write (the iovec count asio passes)
// How long a join's notice or a student's call may wait for others to share its write, and the
// channel size from which they may.
constexpr std::chrono::milliseconds kLaterDelay{10};
constexpr size_t kCrowd = 32;
constexpr size_t kReadBytes = 64 * 1024;  // one buffer for every connection: reads run in turn
constexpr int kReadsPerTurn = 4;          // then other connections get their turn

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

size_t SessionLimit();
constexpr const char* kRemovedText = kRemovedByHostReason;

SharedFrame Share(std::string frame) {
    return std::make_shared<const std::string>(std::move(frame));
}

struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    FrameDecoder decoder;
    std::string peer;
    int32_t id = 0;  // 0 until the handshake is done
    std::string name;
    std::string address;  // the peer's address without the port
    bool isHost = false;  // proved by the host key in its hello
    bool parked = false;  // said hello before the host did: welcomed once the host is in
    bool everJoined = false;
    std::string token;               // the rejoin token it said in its hello
    std::vector<std::string> early;  // what it said while parked, handled after its welcome
    std::optional<int32_t> channel;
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
    asio::executor_work_guard<asio::io_context::executor_type> work{ctx.get_executor()};
    tcp::acceptor acceptor{ctx};
    asio::steady_timer sweep{ctx};
    asio::steady_timer acceptRetry{ctx};
    asio::steady_timer laterTimer{ctx};
    Config config;
    std::unique_ptr<LanAnnouncer> announcer;
    std::thread thread;

    // Server thread only.
    std::set<SessionPtr> sessions;
    std::vector<SessionPtr> toWrite;  // connections with frames queued in this turn
    bool writePosted = false;
    std::vector<SessionPtr> laterToWrite;  // connections holding only frames that may wait
    bool laterTimerSet = false;
    std::unordered_map<int32_t, Session*> players;
    Session* host = nullptr;         // this device's own connection, once it said the key
    std::vector<SessionPtr> parked;  // hellos that came before the host's
    std::string hostKey;
    size_t maxSessions = 0;            // kept below the open-files limit
    Clock::time_point lastRefusedLog;  // "too many connections" at most once a second
    // Rejoin tokens of the players who joined, with their ids; a kicked player's is gone.
    std::map<std::string, int32_t> tokens;
    std::set<int32_t> kicked;
    std::map<int32_t, std::vector<Session*>> channels;  // members in join order
    std::map<int32_t, SavedCalls> saved;
    uint64_t savedSeq = 0;
    size_t savedSlots = 0, savedBytes = 0;
    std::string name;
    int32_t capacity = 0;
    uint64_t instance = 0;
    std::unique_ptr<char[]> readBuf = std::make_unique<char[]>(kReadBytes);
    SharedFrame ping = Share(wire::FramePing());

    // Any thread.
    std::atomic<uint16_t> boundPort{0};
    std::atomic<int32_t> count{0};
    mutable std::mutex idsMu;
    std::set<int32_t> joinedIds;  // players in the channel: the count that capacity is about

    void Log(std::string line) { config.log->Push(std::move(line)); }

    // ---- connections

    void Accept() {
        acceptor.async_accept([this](asio::error_code ec, tcp::socket s) {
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
            if (sessions.size() >= maxSessions) {
                // Descriptors are kept for the host's own files and its players.
                if (Clock::now() - lastRefusedLog >= std::chrono::seconds(1)) {
                    lastRefusedLog = Clock::now();
                    Log("Game server: too many connections; new ones are closed");
                }
                asio::error_code ignored;
                s.close(ignored);
            } else {
                Opened(std::move(s));
            }
            Accept();
        });
    }

    void Opened(tcp::socket s) {
        auto session = std::make_shared<Session>(std::move(s));
        asio::error_code ec;
        session->socket.set_option(tcp::no_delay(true), ec);
        session->socket.non_blocking(true, ec);
        auto remote = session->socket.remote_endpoint(ec);
        session->address = ec ? "?" : remote.address().to_string();
        session->peer = ec ? "?" : session->address + ":" + std::to_string(remote.port());
        session->opened = session->lastHeard = session->floodRefilled = Clock::now();
        session->floodTokens = double(config.limits.floodBurstBytes);
        size_t unjoined = 0;
        for (const SessionPtr& o : sessions)
            unjoined += o->Unjoined() && o->address == session->address;
        if (unjoined >= config.limits.maxUnjoinedPerAddress) {
            Log("Connection from " + session->peer + ": too many unfinished connections from " +
                session->address + "; closed");
            session->socket.close(ec);
            return;
        }
        sessions.insert(session);
        WaitRead(session);
    }

    void WaitRead(const SessionPtr& s) {
        s->socket.async_wait(tcp::socket::wait_read, [this, s](asio::error_code ec) {
            if (s->closed) return;
            if (ec) return Close(*s, "");
            Read(*s);
            if (!s->closed) WaitRead(s);
        });
    }

    void Read(Session& s) {
        for (int turn = 0; turn < kReadsPerTurn && !s.closed; ++turn) {
            asio::error_code ec;
            size_t n = s.socket.read_some(asio::buffer(readBuf.get(), kReadBytes), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return;
            if (ec) {
                // A connection that ends inside a frame sent a truncated frame.
                bool clean = ec == asio::error::eof && s.decoder.EndedCleanly();
                return Close(s, clean ? "" : s.Who() + ": connection ended inside a frame");
            }
            if (!s.isHost && Flooding(s, n))
                return Close(s, s.Who() + ": sent more than the others can take; disconnected");
            s.decoder.Feed(readBuf.get(), n);
            std::string payload;
            while (!s.closed) {
                auto status = s.decoder.Next(payload);
                if (status == FrameDecoder::Status::NeedMore) break;
                if (status == FrameDecoder::Status::Error)
                    return Close(s, s.Who() + ": " + s.decoder.error() + "; connection closed");
                Handle(s, payload);
            }
            if (n < kReadBytes) return;
        }
    }

    // A token bucket on the bytes a student sends: what it sends is passed on to everyone, so a
    // flood would otherwise fill the queues of readers who do nothing wrong.
    bool Flooding(Session& s, size_t n) {
        auto now = Clock::now();
        double elapsed = std::chrono::duration<double>(now - s.floodRefilled).count();
        s.floodRefilled = now;
        s.floodTokens =
            std::min(double(config.limits.floodBurstBytes),
                     s.floodTokens + elapsed * double(config.limits.floodBytesPerSecond));
        s.floodTokens -= double(n);
        return s.floodTokens < 0;
    }

    // The socket closes now; the player leaves its channel in a handler of its own, so that
    // nobody's list changes while a fan-out walks it.
    void Close(Session& s, const std::string& why) {
        if (s.closed) return;
        s.closed = true;
        if (!why.empty()) Log(why);
        asio::error_code ignored;
        s.socket.close(ignored);
        asio::post(ctx, [this, self = s.shared_from_this()] { Forget(self); });
    }

    void Forget(const SessionPtr& s) {
        if (s->channel) LeaveChannel(*s, false);
        if (s->id) players.erase(s->id);
        if (host == s.get()) host = nullptr;
        std::erase(parked, s);
        s->queue.clear();
        sessions.erase(s);
    }

    // ---- writing

    // Frames wait for the end of this turn of the loop: whatever the turn's messages send to one
    // connection then leaves in one gathered write instead of one write each.
    void Enqueue(Session& s, const SharedFrame& frame) {
        if (!Push(s, frame) || s.writing || s.pendingWrite) return;  // a write under way takes it
        s.pendingWrite = true;
        toWrite.push_back(s.shared_from_this());
        if (writePosted) return;
        writePosted = true;
        asio::post(ctx, [this] { WriteGathered(); });
    }

    // A frame that may wait a few milliseconds for others to share its write: in a crowd, every
    // join and every student's call would otherwise be one write to every member. Anything
    // queued behind it with Enqueue takes it along at once, so the order on each connection is
    // kept.
    void EnqueueLater(Session& s, const SharedFrame& frame) {
        if (s.writing || s.pendingWrite) return Enqueue(s, frame);
        if (!Push(s, frame)) return;
        if (!s.laterPending) {
            s.laterPending = true;
            laterToWrite.push_back(s.shared_from_this());
        }
        if (laterTimerSet) return;
        laterTimerSet = true;
        laterTimer.expires_after(kLaterDelay);
        laterTimer.async_wait([this](asio::error_code ec) {
            laterTimerSet = false;
            if (ec) return;
            std::vector<SessionPtr> list;
            list.swap(laterToWrite);
            for (const SessionPtr& p : list) {
                p->laterPending = false;
                if (p->closed || p->writing || p->pendingWrite || p->queue.empty()) continue;
                p->pendingWrite = true;
                toWrite.push_back(p);
            }
            WriteGathered();
        });
    }

    // Into the connection's queue, or false when it is closed or closes now as a slow reader.
    bool Push(Session& s, const SharedFrame& frame) {
        if (s.closed) return false;
        // One frame always fits an empty queue; the host's own connection is never cut.
        if (!s.isHost && s.queuedBytes > 0 &&
            s.queuedBytes + frame->size() > config.limits.maxQueueBytes) {
            Close(s, s.Who() + ": stopped reading, over " +
                         std::to_string(config.limits.maxQueueBytes >> 20) +
                         " MiB waiting to be sent; disconnected");
            return false;
        }
        s.queue.push_back(frame);
        s.queuedBytes += frame->size();
        s.sentSinceSweep = true;
        return true;
    }

    void WriteGathered() {
        writePosted = false;
        std::vector<SessionPtr> list;
        list.swap(toWrite);
        for (const SessionPtr& p : list) {
            Session& s = *p;
            s.pendingWrite = false;
            if (s.closed || s.writing) continue;
            // The common case: the socket takes it all at once, with no handler to run.
            s.buffers.clear();
            for (size_t i = 0; i < s.queue.size() && i < kMaxGather; ++i)
                s.buffers.emplace_back(asio::buffer(*s.queue[i]));
            asio::error_code ec;
            size_t n = s.socket.write_some(s.buffers, ec);
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
                Close(s, "");
                continue;
            }
            s.queuedBytes -= n;
            while (n > 0 && !s.queue.empty()) {
                const size_t size = s.queue.front()->size();
                if (n < size) {
                    s.queue.front() = Share(s.queue.front()->substr(n));
                    break;
                }
                n -= size;
                s.queue.pop_front();
            }
            Flush(s);  // the rest, if any, as the socket takes it
        }
    }

    // Everything queued goes out in one gathered write.
    void Flush(Session& s) {
        if (s.closed || s.queue.empty()) {
            if (s.closeWhenFlushed) Close(s, "");
            return;
        }
        s.inflight.clear();
        s.buffers.clear();
        while (!s.queue.empty() && s.inflight.size() < kMaxGather) {
            s.inflight.push_back(std::move(s.queue.front()));
            s.queue.pop_front();
            s.buffers.emplace_back(asio::buffer(*s.inflight.back()));
        }
        s.writing = true;
        auto done = [this, self = s.shared_from_this()](asio::error_code ec, size_t n) {
            Session& written = *self;
            written.writing = false;
            written.queuedBytes -= n;
            if (written.closed) return;
            if (ec) return Close(written, "");
            written.inflight.clear();
            Flush(written);
        };
        if (s.buffers.size() == 1)
            asio::async_write(s.socket, s.buffers.front(), done);
        else
            asio::async_write(s.socket, s.buffers, done);
    }

    // ---- messages

    void Handle(Session& s, std::string_view payload) {
        if (s.closeWhenFlushed) return;  // told why it goes; nothing it says counts any more
        auto msg = wire::DecodeClientMessage(payload);
        if (!msg) return Close(s, s.Who() + ": " + msg.error() + "; connection closed");
        s.lastHeard = Clock::now();
        using wire::Type;
        if (s.id == 0) {
            if (s.parked) {
                if (s.early.size() >= 16)
                    return Close(s,
                                 s.Who() + ": said too much before its welcome; connection closed");
                s.early.emplace_back(payload);
                return;
            }
            if (msg->type != Type::Hello)
                return Close(s, s.Who() + ": spoke before its hello; connection closed");
            return Hello(s, *msg);
        }
        switch (msg->type) {
            case Type::Hello:
                return Close(s, s.Who() + ": a second hello; connection closed");
            case Type::Name:
                s.name = CleanPlayerName(msg->text);
                return;
            case Type::Join:
                return Join(s, msg->number, msg->flag);
            case Type::Leave:
                if (s.channel) LeaveChannel(s, true);
                return;
            case Type::Call:
                return Route(s, *msg);
            case Type::Kick:
                return Kick(s, msg->number, msg->flag);
            case Type::Ping:
                return;
            default:
                return Close(s, s.Who() + ": an unexpected message; connection closed");
        }
    }

    void Refuse(Session& s, const std::string& why, const std::string& told) {
        Log(s.Who() + ": " + why + "; refused");
        s.closeWhenFlushed = true;
        Enqueue(s, Share(wire::FrameRefused(told)));
    }

    void Hello(Session& s, const wire::ClientMessage& m) {
        if (m.number != wire::kVersion)
            return Refuse(s, "speaks version " + std::to_string(m.number),
                          "This game speaks another version");
        s.name = CleanPlayerName(m.text);
        if (!m.key.empty()) {
            // Compared in full whatever the first difference, so timing tells nothing.
            unsigned diff = m.key.size() != hostKey.size();
            for (size_t i = 0; i < m.key.size() && i < hostKey.size(); ++i)
                diff |= static_cast<unsigned char>(m.key[i] ^ hostKey[i]);
            if (diff || host) return Refuse(s, "claims to be the host", "This game has its host");
            s.isHost = true;
            host = &s;
            Admit(s, kHostPlayerId, "");
            return;
        }
        s.token = m.token;
        if (!HostIn()) {
            s.parked = true;
            parked.push_back(s.shared_from_this());
            return;
        }
        Welcome(s, s.token);
    }

    // Students are let in once the host's own connection is in the channel, so that the host
    // sees each of them join.
    bool HostIn() const { return host && host->channel; }

    void LetInWaiting() {
        if (!HostIn()) return;
        auto waiting = std::move(parked);
        parked.clear();
        for (const SessionPtr& w : waiting) {
            if (w->closed) continue;
            w->parked = false;
            Welcome(*w, w->token);
            auto said = std::move(w->early);
            for (const std::string& p : said)
                if (!w->closed) Handle(*w, p);
        }
    }

    // A student: a new id, or its old one back with a token this server gave it. A token it
    // does not know (another game's) just makes a newcomer.
    void Welcome(Session& s, const std::string& token) {
        if (auto it = tokens.find(token); !token.empty() && it != tokens.end()) {
            const int32_t id = it->second;
            if (kicked.count(id)) return Refuse(s, "a removed player's token", kRemovedText);
            // The old link may not have noticed that it is dead yet: the newer one wins.
            if (auto old = players.find(id); old != players.end()) {
                Session& o = *old->second;
                if (o.channel) LeaveChannel(o, false);
                players.erase(old);
                o.id = 0;
                Close(o, "Player " + std::to_string(id) + ": came back on a new connection");
            }
            Log("Player " + std::to_string(id) + ": rejoined from " + s.peer);
            return Admit(s, id, token);
        }
        int32_t id = 0;
        do {
            id = config.ids->next.fetch_add(1);
            if (id <= 0) {  // wrapped: start again
                config.ids->next = kHostPlayerId + 2;
                id = kHostPlayerId + 1;
            }
        } while (id == kHostPlayerId || players.count(id));
        Admit(s, id, NewToken(id));
    }

    std::string NewToken(int32_t id) {
        // Bounded: the oldest tokens of a very long game give way.
        if (tokens.size() >= 4096) tokens.erase(tokens.begin());
        std::random_device rd;
        char buf[33];
        std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
        tokens[buf] = id;
        return buf;
    }

    void Admit(Session& s, int32_t id, const std::string& token) {
        if (id == kHostPlayerId && config.ids->next <= kHostPlayerId)
            config.ids->next = kHostPlayerId + 1;
        s.id = id;
        players[id] = &s;
        Enqueue(s, Share(wire::FrameWelcome(id, token)));
    }

    void Counted(Session& s, bool in) {
        std::lock_guard lock(idsMu);
        if (in)
            joinedIds.insert(s.id);
        else
            joinedIds.erase(s.id);
        count = static_cast<int32_t>(joinedIds.size());
    }

    void Join(Session& s, int32_t channel, bool leaveCurrent) {
        // One channel is all a game needs; every other would be memory a peer could grow.
        if (channel != 0)
            return Enqueue(s, Share(wire::FrameJoinRefused(channel, "Only channel 0 exists")));
        if (s.channel) {
            if (*s.channel != channel && !leaveCurrent)
                return Enqueue(s,
                               Share(wire::FrameJoinRefused(
                                   channel, "Already in channel " + std::to_string(*s.channel))));
            LeaveChannel(s, true);
        }
        auto& members = channels[channel];
        std::vector<wire::PlayerEntry> present;
        present.reserve(members.size());
        for (Session* m : members) present.push_back({m->id, m->name});
        SharedFrame joined = Share(wire::FramePlayerJoined(channel, {s.id, s.name}));
        const bool crowd = members.size() >= kCrowd;
        for (Session* m : members) crowd ? EnqueueLater(*m, joined) : Enqueue(*m, joined);
        members.push_back(&s);
        s.channel = channel;
        s.everJoined = true;
        Counted(s, true);
        if (s.isHost && !parked.empty()) asio::post(ctx, [this] { LetInWaiting(); });
        Enqueue(s, Share(wire::FrameJoined(channel, present)));
        // The saved calls come before anything live, in the order they arrived.
        if (auto it = saved.find(channel); it != saved.end())
            for (auto& [seq, e] : it->second.bySeq) Enqueue(s, e.frame);
    }

    void LeaveChannel(Session& s, bool tellIt) {
        int32_t channel = *s.channel;
        s.channel.reset();
        Counted(s, false);
        auto it = channels.find(channel);
        if (it != channels.end()) {
            std::erase(it->second, &s);
            SharedFrame left = Share(wire::FramePlayerLeft(channel, {s.id, s.name}));
            for (Session* m : it->second) Enqueue(*m, left);
        }
        if (tellIt) Enqueue(s, Share(wire::FrameLeft(channel)));
    }

    void Kick(Session& s, int32_t target, bool forGood) {
        if (!s.isHost) {
            Log(s.Who() + ": only the host may remove a player from its channel; refused");
            return;
        }
        if (forGood && target != kHostPlayerId) kicked.insert(target);
        auto it = players.find(target);
        if (it == players.end()) return;
        // Removed for good, it is told why and cut; leaving the channel first would send it
        // back to its menu without the reason.
        if (it->second->channel) LeaveChannel(*it->second, !forGood);
        if (forGood) {
            it->second->closeWhenFlushed = true;
            Enqueue(*it->second, Share(wire::FrameRefused(kRemovedText)));
        }
    }

    void Route(Session& s, const wire::ClientMessage& m) {
        if (!s.channel) return;  // not delivered: the sender is outside every channel
        using wire::TargetKind;
        if (m.target == TargetKind::OthersSaved && !s.isHost) {
            Log(s.Who() + ": only the host may send saved calls; " + m.identity + "." + m.op +
                " refused");
            return;
        }
        // Encoded once; every recipient's queue shares the same bytes.
        SharedFrame frame = Share(wire::FrameDeliver(s.id, m.identity, m.op, *m.args));
        if (frame->size() > kFrameHeaderBytes + kMaxFrameBytes) {
            Log(s.Who() + ": " + m.identity + "." + m.op + " is too large to pass on; dropped");
            return;
        }
        auto& members = channels[*s.channel];
        switch (m.target) {
            case TargetKind::Player: {
                auto it = players.find(m.number);
                if (it != players.end() && it->second->channel == s.channel)
                    Enqueue(*it->second, frame);
                return;
            }
            case TargetKind::OthersSaved:
                Save(*s.channel, m.identity, m.op, frame);
                [[fallthrough]];
            case TargetKind::All:  // the sender ran it already
            case TargetKind::Others: {
                // A student's call (an answer, most often) may wait to share a write; the host
                // hears it at once, since it decides what happens next.
                const bool later = !s.isHost && members.size() >= kCrowd;
                for (Session* r : members) {
                    if (r == &s) continue;
                    later && !r->isHost ? EnqueueLater(*r, frame) : Enqueue(*r, frame);
                }
                return;
            }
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
        size_t bytes = savedBytes - oldBytes + frame->size();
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
        const Timeouts& every = config.options.timeouts;
        sweep.expires_after(Seconds(std::min(every.heartbeat, every.handshake)));
        sweep.async_wait([this](asio::error_code ec) {
            if (ec) return;
            const Timeouts& t = config.options.timeouts;
            auto now = Clock::now();
            for (const SessionPtr& s : sessions) {
                if (s->closed) continue;
                if (s->id == 0) {
                    if (now - s->opened >= Seconds(t.handshake))
                        Close(*s, s->Who() + ": no handshake within " + FormatSeconds(t.handshake) +
                                      "; connection closed");
                } else if (!s->everJoined && !s->isHost &&
                           now - s->opened >= Seconds(t.handshake)) {
                    // A hello alone holds no place in the game.
                    Close(*s, s->Who() + ": did not join within " + FormatSeconds(t.handshake) +
                                  "; connection closed");
                } else if (now - s->lastHeard >= Seconds(t.silence)) {
                    Close(*s, s->Who() + ": silent for " + FormatSeconds(t.silence) +
                                  "; connection closed");
                } else if (!std::exchange(s->sentSinceSweep, false)) {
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

    void Shutdown() {
        asio::error_code ignored;
        acceptor.close(ignored);
        laterTimer.cancel();
        sweep.cancel();
        acceptRetry.cancel();
        if (announcer) announcer->Close();
        for (const SessionPtr& s : sessions) {
            s->closed = true;
            s->socket.close(ignored);
        }
        work.reset();
        ctx.stop();
    }
};

GameServer::GameServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {
size_t SessionLimit() {
    // The soft limit goes up to the hard one first; then a reserve is kept for the device's
    // own files (banks, reports, settings) whatever a crowd of sockets does.
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 256;
    if (r.rlim_cur < r.rlim_max) {
        rlimit raised = r;
        raised.rlim_cur = r.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    constexpr rlim_t kReserve = 128;
    if (r.rlim_cur == RLIM_INFINITY) return 1 << 16;
    return r.rlim_cur > 2 * kReserve ? size_t(r.rlim_cur - kReserve) : size_t(r.rlim_cur / 2);
}
}  // namespace

Result<std::unique_ptr<GameServer>> GameServer::Start(Config config) {
    QM_ASSERT(config.ids && config.log, "a game server needs the id counter and a log");
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    const ServerOptions& o = impl->config.options;
    impl->name = CleanText(o.name, kMaxPlayerNameChars);
    impl->capacity = o.capacity;
    impl->instance = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    {
        std::random_device rd;
        char key[33];
        std::snprintf(key, sizeof key, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
        impl->hostKey = key;
    }
    impl->maxSessions = SessionLimit();

    asio::error_code ec;
    auto address = asio::ip::make_address(o.bindAddress, ec);
    if (ec) return Error{"bad bind address " + o.bindAddress};
    tcp::endpoint at(address, o.tcpPort);
    tcp::acceptor& a = impl->acceptor;
    a.open(at.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);  // restart over TIME_WAIT
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return Error{"cannot listen on TCP port " + std::to_string(o.tcpPort) + ": " +
                     ec.message()};
    impl->boundPort = a.local_endpoint().port();

    if (o.lobby) {
        if (o.lobbyKind != 1)
            return Error{"lobby kind " + std::to_string(o.lobbyKind) + " is not offered"};
        Impl* p = impl.get();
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

GameServer::~GameServer() {
    Impl* p = impl_.get();
    asio::post(p->ctx, [p] { p->Shutdown(); });
    p->thread.join();
}

uint16_t GameServer::port() const {
    return impl_->boundPort;
}
const std::string& GameServer::hostKey() const {
    return impl_->hostKey;
}
int32_t GameServer::playerCount() const {
    return impl_->count;
}

int32_t GameServer::playersUpTo(int32_t id) const {
    std::lock_guard lock(impl_->idsMu);
    auto end = impl_->joinedIds.upper_bound(id);
    return static_cast<int32_t>(std::distance(impl_->joinedIds.begin(), end));
}

void GameServer::SetName(std::string name) {
    Impl* p = impl_.get();
    asio::post(p->ctx,
               [p, n = CleanText(name, kMaxPlayerNameChars)]() mutable { p->name = std::move(n); });
}

void GameServer::SetCapacity(int32_t capacity) {
    Impl* p = impl_.get();
    asio::post(p->ctx, [p, capacity] { p->capacity = capacity; });
}

}  // namespace qm::net
