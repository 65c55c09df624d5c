#include "net/internal/room.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "net/internal/frame.h"
#include "net/internal/unpack.h"

namespace qm::net {
namespace {

constexpr const char* kRemovedText = kRemovedByHostReason;
// The channel size from which a join's notices, and a student's calls close behind another,
// may wait to share a write.
constexpr size_t kCrowd = 32;
// A student's call this soon after one that went to a crowd at once waits to share a write.
constexpr std::chrono::milliseconds kCloseBehind{10};

// Compared in full whatever the first difference, so timing tells nothing.
bool SameKey(const std::string& a, const std::string& b) {
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

Room::Room(asio::io_context& ctx, Sessions& sessions, const GameServer::Config& config,
           std::string hostKey, std::string seatKey)
    : ctx_(ctx),
      io_(sessions),
      config_(config),
      hostKey_(std::move(hostKey)),
      seatKey_(std::move(seatKey)) {}

int32_t Room::playerCount() const {
    std::lock_guard lock(joinedMu_);
    return static_cast<int32_t>(joined_.size());
}

int32_t Room::playersUpTo(int32_t id) const {
    std::lock_guard lock(joinedMu_);
    return static_cast<int32_t>(std::distance(joined_.begin(), joined_.upper_bound(id)));
}

void Room::Left(Session& s) {
    if (s.channel) LeaveChannel(s, false);
    if (s.id) players_.erase(s.id);
    if (host_ == &s) host_ = nullptr;
    std::erase_if(parked_, [&](const SessionPtr& p) { return p.get() == &s; });
}

void Room::Handle(Session& s, std::string_view payload) {
    if (s.closeWhenFlushed) return;  // told why it goes; nothing it says counts any more
    auto msg = wire::DecodeClientMessage(payload);
    if (!msg) return io_.Close(s, s.Who() + ": " + msg.error() + "; connection closed");
    s.lastHeard = Session::Clock::now();
    using wire::Type;
    if (s.id == 0) {
        if (s.parked) {
            if (s.early.size() >= 16)
                return io_.Close(s,
                                 s.Who() + ": said too much before its welcome; connection closed");
            s.early.emplace_back(payload);
            return;
        }
        if (msg->type != Type::Hello && msg->type != Type::HelloWithCode)
            return io_.Close(s, s.Who() + ": spoke before its hello; connection closed");
        return Hello(s, *msg);
    }
    switch (msg->type) {
        case Type::Hello:
        case Type::HelloWithCode:
            return io_.Close(s, s.Who() + ": a second hello; connection closed");
        case Type::Name:
            s.name = Distinct(s, CleanPlayerName(msg->text));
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
            return io_.Close(s, s.Who() + ": an unexpected message; connection closed");
    }
}

void Room::Refuse(Session& s, const std::string& why, const std::string& told) {
    LogFrom(s, "refusals", s.Who() + ": " + why + "; refused");
    s.closeWhenFlushed = true;
    io_.Enqueue(s, Share(wire::FrameRefused(told)));
}

bool Room::GuessesLeft(const std::string& address) {
    const auto now = std::chrono::steady_clock::now();
    if (guesses_.size() >= 4096 && !guesses_.count(address)) guesses_.clear();
    Guesses& g = guesses_[address];
    if (now - g.since >= std::chrono::minutes(1)) g = {now, 0};
    return g.wrong < config_.limits.wrongJoinCodesPerMinute;
}

static_assert(wire::kVersion == kProtocolVersion);

void Room::Hello(Session& s, const wire::ClientMessage& m) {
    if (m.number < kOldestProtocolVersion || m.number > wire::kVersion)
        return Refuse(s, "speaks version " + std::to_string(m.number),
                      "This game speaks another version");
    if (m.number < config_.options.minClientVersion)
        return Refuse(s, "speaks version " + std::to_string(m.number) + ", older than the game's",
                      kNeedsNewerClientReason);
    s.version = m.number;
    s.name = CleanPlayerName(m.text);
    if (!m.key.empty() && SameKey(m.key, seatKey_)) {
        s.ownSeat = true;
    } else if (!m.key.empty()) {
        if (!SameKey(m.key, hostKey_) || host_)
            return Refuse(s, "claims to be the host", "This game has its host");
        s.isHost = true;
        host_ = &s;
        Admit(s, kHostPlayerId, "");
        return;
    }
    if (!s.ownSeat) {
        const auto& o = config_.options;
        if (!m.code.empty()) {
            // The key is short enough to type: past a few wrong ones an address's guesses are
            // not even compared until its minute is over.
            if (!GuessesLeft(s.address))
                return Refuse(s, "too many wrong join codes", kTooManyWrongCodesReason);
            if (o.joinKey.empty() || !SameKey(m.code, o.joinKey)) {
                ++guesses_[s.address].wrong;
                return Refuse(s, "a wrong join code", kWrongJoinCodeReason);
            }
        }
        // A rejoin token of this game proves the code was given before.
        if (m.code.empty() && o.needJoinKey && (m.token.empty() || !tokens_.count(m.token))) {
            if (m.number < kJoinKeyProtocolVersion)
                return Refuse(s, "no join code, at version " + std::to_string(m.number),
                              kNeedsNewerClientReason);
            return Refuse(s, "no join code", kNeedsJoinCodeReason);
        }
    }
    s.token = m.token;
    if (!HostIn()) {
        s.parked = true;
        parked_.push_back(s.shared_from_this());
        return;
    }
    Welcome(s, s.token);
}

void Room::LetInWaiting() {
    if (!HostIn()) return;
    auto waiting = std::move(parked_);
    parked_.clear();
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
void Room::Welcome(Session& s, const std::string& token) {
    if (auto it = tokens_.find(token); !token.empty() && it != tokens_.end()) {
        const int32_t id = it->second.id;
        if (kicked_.count(id)) return Refuse(s, "a removed player's token", kRemovedText);
        // The old link may not have noticed that it is dead yet: the newer one wins.
        if (auto old = players_.find(id); old != players_.end()) {
            Session& o = *old->second;
            if (o.channel) LeaveChannel(o, false);
            players_.erase(old);
            o.id = 0;
            io_.Close(o, "Player " + std::to_string(id) + ": came back on a new connection");
        }
        LogFrom(s, "rejoins", "Player " + std::to_string(id) + ": rejoined from " + s.peer);
        // Moved to the newest, under the address it came back from.
        DropToken(it->second.age);
        s.token = token;
        KeepToken(s, id);
        return Admit(s, id, token);
    }
    int32_t id = 0;
    do {
        id = config_.ids->next.fetch_add(1);
        if (id <= 0) {  // wrapped: start again
            config_.ids->next = kHostPlayerId + 2;
            id = kHostPlayerId + 1;
        }
    } while (id == kHostPlayerId || players_.count(id));
    s.token = NewToken();
    s.tokenKept = false;
    Admit(s, id, s.token);
}

std::string Room::NewToken() {
    std::random_device rd;
    char buf[33];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
    return buf;
}

void Room::KeepToken(Session& s, int32_t id) {
    auto& mine = tokensOf_[s.address];
    if (!mine.empty() && mine.size() >= config_.limits.maxTokensPerAddress)
        DropToken(*mine.begin());
    if (!tokenAges_.empty() && tokens_.size() >= config_.limits.maxTokens)
        DropToken(tokenAges_.begin()->first);
    const uint64_t age = ++tokenSeq_;
    tokens_[s.token] = {id, s.address, age};
    tokenAges_[age] = s.token;
    tokensOf_[s.address].insert(age);
    s.tokenKept = true;
}

void Room::DropToken(uint64_t age) {
    auto a = tokenAges_.find(age);
    if (a == tokenAges_.end()) return;
    auto t = tokens_.find(a->second);
    if (t != tokens_.end()) {
        auto of = tokensOf_.find(t->second.address);
        if (of != tokensOf_.end()) {
            of->second.erase(age);
            if (of->second.empty()) tokensOf_.erase(of);
        }
        tokens_.erase(t);
    }
    tokenAges_.erase(a);
}

void Room::Admit(Session& s, int32_t id, const std::string& token) {
    if (id == kHostPlayerId && config_.ids->next <= kHostPlayerId)
        config_.ids->next = kHostPlayerId + 1;
    s.id = id;
    s.name = Distinct(s, s.name);
    players_[id] = &s;
    io_.Enqueue(s, Share(s.version >= 3 ? wire::FrameWelcomeAs(id, token, s.name)
                                        : wire::FrameWelcome(id, token)));
}

std::string Room::Distinct(const Session& s, const std::string& name) const {
    auto taken = [&](const std::string& n) {
        for (const auto& [id, p] : players_)
            if (p != &s && p->name == n) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (size_t k = 2;; ++k) {
        const std::string suffix = " " + std::to_string(k);
        // Cut so that the number still fits in a name's length.
        std::string n = CleanText(name, kMaxPlayerNameChars - suffix.size());
        while (!n.empty() && n.back() == ' ') n.pop_back();
        n += suffix;
        if (!taken(n)) return n;
    }
}

void Room::Counted(Session& s, bool in) {
    std::lock_guard lock(joinedMu_);
    if (in)
        joined_.insert(s.id);
    else
        joined_.erase(s.id);
}

void Room::Join(Session& s, int32_t channel, bool leaveCurrent) {
    // One channel is all a game needs; every other would be memory a peer could grow.
    if (channel != 0)
        return io_.Enqueue(s, Share(wire::FrameJoinRefused(channel, "Only channel 0 exists")));
    if (s.channel) {
        if (*s.channel != channel && !leaveCurrent)
            return io_.Enqueue(s,
                               Share(wire::FrameJoinRefused(
                                   channel, "Already in channel " + std::to_string(*s.channel))));
        LeaveChannel(s, true);
    }
    auto& members = channels_[channel];
    if (const size_t bound = config_.limits.maxPlayersPerAddress;
        bound > 0 && !s.isHost && !s.ownSeat) {
        size_t same = 0;
        for (Session* m : members) same += !m->isHost && !m->ownSeat && m->address == s.address;
        if (same >= bound)
            return Refuse(s, std::to_string(same) + " players from " + s.address + " already",
                          kTooManyFromOneDevice);
    }
    std::vector<wire::PlayerEntry> present;
    present.reserve(members.size());
    for (Session* m : members) present.push_back({m->id, m->name});
    SharedFrame joined = Share(wire::FramePlayerJoined(channel, {s.id, s.name}));
    const bool crowd = members.size() >= kCrowd;
    for (Session* m : members) crowd ? io_.EnqueueLater(*m, joined) : io_.Enqueue(*m, joined);
    members.push_back(&s);
    s.channel = channel;
    s.everJoined = true;
    if (!s.isHost && !s.tokenKept && !s.token.empty()) KeepToken(s, s.id);
    Counted(s, true);
    if (s.isHost && !parked_.empty()) asio::post(ctx_, [this] { LetInWaiting(); });
    io_.Enqueue(s, Share(wire::FrameJoined(channel, present)));
    // The saved calls come before anything live, in the order they arrived.
    if (auto it = saved_.find(channel); it != saved_.end())
        for (auto& [seq, e] : it->second.bySeq) io_.Enqueue(s, e.frame);
}

void Room::LeaveChannel(Session& s, bool tellIt) {
    int32_t channel = *s.channel;
    s.channel.reset();
    Counted(s, false);
    auto it = channels_.find(channel);
    if (it != channels_.end()) {
        std::erase(it->second, &s);
        SharedFrame left = Share(wire::FramePlayerLeft(channel, {s.id, s.name}));
        for (Session* m : it->second) io_.Enqueue(*m, left);
    }
    if (tellIt) io_.Enqueue(s, Share(wire::FrameLeft(channel)));
}

void Room::Kick(Session& s, int32_t target, bool forGood) {
    if (!s.isHost) {
        LogFrom(s, "calls",
                s.Who() + ": only the host may remove a player from its channel; refused");
        return;
    }
    if (forGood && target != kHostPlayerId) kicked_.insert(target);
    auto it = players_.find(target);
    if (it == players_.end()) return;
    // Removed for good, it is told why and cut; leaving the channel first would send it
    // back to its menu without the reason.
    if (it->second->channel) LeaveChannel(*it->second, !forGood);
    if (forGood) {
        it->second->closeWhenFlushed = true;
        io_.Enqueue(*it->second, Share(wire::FrameRefused(kRemovedText)));
    }
}

void Room::Route(Session& s, const wire::ClientMessage& m) {
    if (!s.channel) return;  // not delivered: the sender is outside every channel
    using wire::TargetKind;
    if (m.target == TargetKind::OthersSaved && !s.isHost) {
        LogFrom(s, "calls",
                s.Who() + ": only the host may send saved calls; " + EscapeControls(m.identity) +
                    "." + EscapeControls(m.op) + " refused");
        return;
    }
    // Encoded once; every recipient's queue shares the same bytes.
    SharedFrame frame = Share(wire::FrameDeliver(s.id, m.identity, m.op, *m.args));
    if (frame->size() > kFrameHeaderBytes + kMaxFrameBytes) {
        LogFrom(s, "calls",
                s.Who() + ": " + EscapeControls(m.identity) + "." + EscapeControls(m.op) +
                    " is too large to pass on; dropped");
        return;
    }
    auto& members = channels_[*s.channel];
    switch (m.target) {
        case TargetKind::Player: {
            auto it = players_.find(m.number);
            if (it != players_.end() && it->second->channel == s.channel)
                io_.Enqueue(*it->second, frame);
            return;
        }
        case TargetKind::OthersSaved:
            Save(*s.channel, m.identity, m.op, frame);
            [[fallthrough]];
        case TargetKind::All:  // the sender ran it already
        case TargetKind::Others: {
            // The first answer must lock the others' screens promptly: a student's call after a
            // quiet spell goes at once (held for 10 ms in a class of 500 it let more students
            // answer a question already taken). The answers close behind it, sent before their
            // students saw the lock, lock nobody: they wait to share one write each instead of
            // a write to every member each. The host hears everything at once, as it decides.
            const auto now = std::chrono::steady_clock::now();
            const bool later =
                !s.isHost && members.size() >= kCrowd && now - calledAtOnce_ < kCloseBehind;
            if (!s.isHost && !later) calledAtOnce_ = now;
            for (Session* r : members) {
                if (r == &s) continue;
                later && !r->isHost ? io_.EnqueueLater(*r, frame) : io_.Enqueue(*r, frame);
            }
            return;
        }
    }
}

// One slot per (identity, operation): a newer call replaces the older and moves to the end.
void Room::Save(int32_t channel, const std::string& identity, const std::string& op,
                const SharedFrame& frame) {
    SavedCalls& c = saved_[channel];
    auto key = std::make_pair(identity, op);
    auto slot = c.slots.find(key);
    size_t oldBytes = slot == c.slots.end() ? 0 : c.bySeq.at(slot->second).frame->size();
    size_t slots = savedSlots_ + (slot == c.slots.end() ? 1 : 0);
    size_t bytes = savedBytes_ - oldBytes + frame->size();
    if (slots > config_.limits.maxSavedCalls || bytes > config_.limits.maxSavedBytes) {
        Log("Game server: the saved calls are full; " + EscapeControls(identity) + "." +
            EscapeControls(op) + " not kept");
        return;
    }
    if (slot != c.slots.end()) c.bySeq.erase(slot->second);
    uint64_t seq = ++savedSeq_;
    c.bySeq[seq] = {identity, op, frame};
    c.slots[key] = seq;
    savedSlots_ = slots;
    savedBytes_ = bytes;
}

}  // namespace qm::net
