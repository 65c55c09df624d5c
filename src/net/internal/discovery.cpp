/*
 * Finds games on the local network over UDP. LanAnnouncer broadcasts a small datagram at intervals
 * and answers queries; LanListener hears announcements on the shared lobby port, sends queries
 * from a second socket, and passes what ParseDatagram accepts to GameList. The list keys games by
 * instance, ranks those that answered a query above the rest, and limits how many it takes in.
 * Both sides need Open before they exchange anything, and the listener needs Tick to send due
 * queries and drop games no longer heard.
 */
#include "net/internal/discovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "net/internal/interfaces.h"
#include "net/internal/unpack.h"

namespace qm::net {
namespace {

using asio::ip::udp;

constexpr uint8_t kKindAnnouncement = 1;
constexpr uint8_t kKindQuery = 2;
constexpr size_t kHeaderBytes = 6;                        // magic, version, kind
// Instance 8, port 2, players 4, capacity 4 and name length 2 make 20, so the name starts at byte
// 26.
constexpr size_t kAnnouncementFixed = kHeaderBytes + 20;  // up to the name's bytes

// Lowest byte first whatever the machine's own order: 0x1234 in two bytes is written as 0x34,
// 0x12.
void PutLE(std::string& s, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// The caller must have checked that at + n lies within s. The cast to unsigned keeps a byte of
// 0x80 or more from spreading its sign bit over the higher bytes.
uint64_t GetLE(std::string_view s, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

std::string Header(uint8_t kind) {
    std::string s(kLobbyMagic, 4);
    s.push_back(static_cast<char>(kLobbyVersion));
    s.push_back(static_cast<char>(kind));
    return s;
}

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Counts the bytes that are not of the form 10xxxxxx, so a letter stored as C3 A9 counts once. The
// result holds for valid UTF-8, so callers validate first.
size_t CountChars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xc0) != 0x80;
    return n;
}

}  // namespace

// The fields must stay in the order and widths that ParseDatagram reads at fixed offsets.
std::string EncodeAnnouncement(const Announcement& a) {
    std::string name = CleanText(a.name, kMaxPlayerNameChars);
    std::string s = Header(kKindAnnouncement);
    PutLE(s, a.instance, 8);
    PutLE(s, a.port, 2);
    PutLE(s, static_cast<uint32_t>(a.players), 4);
    PutLE(s, static_cast<uint32_t>(a.capacity), 4);
    // The length is in bytes, while the limit on the name is in characters.
    PutLE(s, name.size(), 2);
    s += name;
    return s;
}

std::string EncodeQuery() {
    return Header(kKindQuery);
}

Result<Datagram> ParseDatagram(std::string_view b) {
    if (b.size() > kMaxDatagramBytes) return Error{"a datagram over 512 bytes"};
    // The size is tested first, so that the magic, version and kind bytes below exist.
    if (b.size() < kHeaderBytes || std::memcmp(b.data(), kLobbyMagic, 4) != 0)
        return Error{"not a lobby datagram"};
    if (static_cast<uint8_t>(b[4]) != kLobbyVersion) return Error{"another lobby version"};
    Datagram d;
    switch (static_cast<uint8_t>(b[5])) {
        case kKindQuery:
            if (b.size() != kHeaderBytes) return Error{"a query with extra bytes"};
            d.kind = Datagram::Kind::Query;
            return d;
        case kKindAnnouncement:
            break;
        default:
            return Error{"an unknown lobby datagram kind"};
    }
    if (b.size() < kAnnouncementFixed) return Error{"a short announcement"};
    Announcement& a = d.announcement;
    d.kind = Datagram::Kind::Announcement;
    a.instance = GetLE(b, 6, 8);
    a.port = static_cast<uint16_t>(GetLE(b, 14, 2));
    // A value over the int32 range turns negative here, 0xFFFFFFFF into -1, and is refused below.
    a.players = static_cast<int32_t>(GetLE(b, 16, 4));
    a.capacity = static_cast<int32_t>(GetLE(b, 20, 4));
    size_t nameBytes = GetLE(b, 24, 2);
    // An exact match refuses both a cut name and trailing bytes: a name of 5 bytes needs a
    // datagram of 31.
    if (b.size() != kAnnouncementFixed + nameBytes)
        return Error{"an announcement of the wrong size"};
    a.name.assign(b.substr(kAnnouncementFixed));
    if (a.port == 0) return Error{"an announcement without a port"};
    if (a.players < 0 || a.capacity < 0) return Error{"an announcement with a negative count"};
    if (!Utf8Valid(a.name) || CountChars(a.name) > kMaxPlayerNameChars)
        return Error{"an announcement whose name is not valid UTF-8 of at most 64 characters"};
    return d;
}

// ---- GameList

void GameList::Heard(const Announcement& a, const std::string& address, double now, bool answered) {
    // A known instance is updated where it stands, so its row does not jump in the list on each
    // announcement.
    if (auto it = index_.find(a.instance); it != index_.end()) {
        size_t i = it->second;
        GameEntry& e = entries_[i];
        e.name = a.name;
        e.port = a.port;
        e.players = a.players;
        e.capacity = a.capacity;
        e.lastHeardSeconds = now;
        // The same host on a second interface: keep the address students already see.
        if (address == e.address || now - addressHeard_[i] >= maxAge_) {
            if (address != e.address) {
                if (--perAddress_[e.address] == 0) perAddress_.erase(e.address);
                ++perAddress_[address];
                e.address = address;
            }
            // Renewed only by the address shown, unlike lastHeardSeconds. With maxAge_ 5, A last
            // heard at 10 and B at 12, the entry keeps A; B heard at 15 takes over, since 15 - 10
            // reaches the limit.
            addressHeard_[i] = now;
        }
        // The mark is never taken back: a later plain announcement leaves the game among the
        // answered ones.
        if (answered && !e.answered) {
            // It moves up among the games that answered.
            GameEntry moved = std::move(e);
            // Read before Erase, which shifts both arrays and leaves e and i meaning another
            // entry.
            const double heard = addressHeard_[i];
            Erase(i);
            moved.answered = true;
            Insert(std::move(moved), heard);
        }
        return;
    }
    GameEntry e{a.name, address, a.port, a.players, a.capacity, a.instance, now, answered};
    // Three outcomes share v: size + 1 means there is room, size means no entry may be displaced,
    // and anything smaller is the index of the one to replace.
    size_t v = entries_.size() + 1;  // none needs to give way
    // Tested before the overall limit, so an address at its own limit gives up one of its own
    // games rather than someone else's.
    if (auto n = perAddress_.find(address);
        n != perAddress_.end() && n->second >= kMaxGamesPerAddress)
        v = Victim(answered, [&](const GameEntry& other) { return other.address == address; });
    else if (entries_.size() >= kMaxGames)
        v = Victim(answered, [](const GameEntry&) { return true; });
    if (v == entries_.size()) return;  // every candidate answered a query and this one did not
    if (v < entries_.size() && entries_[v].answered == answered) {
        // In its place: a flood costs no reordering.
        if (--perAddress_[entries_[v].address] == 0) perAddress_.erase(entries_[v].address);
        ++perAddress_[address];
        index_.erase(entries_[v].instance);
        index_[a.instance] = v;
        // Overwritten last, because the lines above still need the old entry's address and
        // instance.
        entries_[v] = std::move(e);
        addressHeard_[v] = now;
        return;
    }
    // Reached with a victim only when an answered game displaces an unanswered one; the newcomer
    // belongs in the upper part, so it cannot take the same place.
    if (v < entries_.size()) Erase(v);
    Insert(std::move(e), now);
}

// Picks the entry heard longest ago, unanswered ones first, or returns entries_.size() when none
// qualifies. For an answered newcomer, with an answered game heard at 3 and unanswered ones at 7
// and 9, the one heard at 7 goes.
template <typename F>
size_t GameList::Victim(bool answered, F among) const {
    size_t best = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const GameEntry& e = entries_[i];
        // A game that did not answer can never push out one that did.
        if (!among(e) || (e.answered && !answered)) continue;
        // One that did not answer goes before any that did.
        if (best == entries_.size() || (!e.answered && entries_[best].answered) ||
            (e.answered == entries_[best].answered &&
             e.lastHeardSeconds < entries_[best].lastHeardSeconds))
            best = i;
    }
    return best;
}

void GameList::Insert(GameEntry e, double addressHeard) {
    ++perAddress_[e.address];
    // Answered games are listed before the rest, each part in the order first heard.
    size_t at = entries_.size();
    // The place after the last answered game: with two answered and three others, at is 2.
    // Unanswered games go to the end.
    if (e.answered)
        at = static_cast<size_t>(std::find_if(entries_.begin(), entries_.end(),
                                              [](const GameEntry& x) { return !x.answered; }) -
                                 entries_.begin());
    // Appending moves nothing, so the other positions in index_ stay right without a rebuild.
    if (at == entries_.size()) {
        index_[e.instance] = at;
        entries_.push_back(std::move(e));
        addressHeard_.push_back(addressHeard);
        return;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
    addressHeard_.insert(addressHeard_.begin() + static_cast<std::ptrdiff_t>(at), addressHeard);
    Reindex();
}

// entries_ and addressHeard_ run in parallel, so both must lose the same position; later entries
// move down by one, which is why the index is rebuilt.
void GameList::Erase(size_t i) {
    if (auto n = perAddress_.find(entries_[i].address); n != perAddress_.end() && --n->second == 0)
        perAddress_.erase(n);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    addressHeard_.erase(addressHeard_.begin() + static_cast<std::ptrdiff_t>(i));
    Reindex();
}

void GameList::Reindex() {
    index_.clear();
    for (size_t k = 0; k < entries_.size(); ++k) index_[entries_[k].instance] = k;
}

void GameList::Expire(double now) {
    // Runs from the back, since Erase shifts only entries that were already checked.
    for (size_t i = entries_.size(); i-- > 0;)
        if (now - entries_[i].lastHeardSeconds >= maxAge_) Erase(i);
}

// ---- sockets

std::vector<udp::endpoint> LobbyTargets(const std::string& broadcastOverride, uint16_t lobbyPort) {
    std::vector<std::string> addresses;
    if (!broadcastOverride.empty())
        addresses.push_back(broadcastOverride);
    else
        addresses = BroadcastAddresses();
    if (addresses.empty()) addresses.push_back("255.255.255.255");
    std::vector<udp::endpoint> out;
    for (const std::string& a : addresses) {
        asio::error_code ec;
        auto addr = asio::ip::make_address_v4(a, ec);
        // Text that is not an IPv4 address is skipped, so a malformed override leaves no target
        // and nothing is sent.
        if (!ec) out.emplace_back(addr, lobbyPort);
    }
    return out;
}

Result<void> OpenSharedUdp(udp::socket& s, uint16_t port) {
    asio::error_code ec;
    s.open(udp::v4(), ec);
    // Sharing has to be set before bind, which claims the port. Each step runs only if those
    // before it succeeded, so ec keeps the first failure.
    if (!ec) s.set_option(asio::socket_base::reuse_address(true), ec);
#ifdef SO_REUSEPORT
    if (!ec) s.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
#endif
    if (!ec) s.bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
    if (ec) {
        asio::error_code ignored;
        s.close(ignored);
        return Error{"cannot listen on UDP port " + std::to_string(port) + ": " + ec.message()};
    }
    return {};
}

namespace {

// A UDP socket with a receive loop; the loop ends when the socket is closed, and the callback is
// cleared first so that no handler reaches an owner that is gone.
struct Receiver : std::enable_shared_from_this<Receiver> {
    explicit Receiver(asio::io_context& ctx) : socket(ctx) {}
    udp::socket socket;
    std::array<char, kMaxDatagramBytes + 1> buf{};  // one byte more, to see oversized ones
    udp::endpoint from;
    std::function<void(std::string_view, const udp::endpoint&)> onDatagram;

    // One receive is pending at a time, because buf and from are reused. An error other than an
    // abort costs that one datagram and the loop goes on.
    void Receive() {
        socket.async_receive_from(asio::buffer(buf), from,
                                  [self = shared_from_this()](asio::error_code ec, size_t n) {
                                      if (ec == asio::error::operation_aborted || !self->onDatagram)
                                          return;
                                      if (!ec) self->onDatagram({self->buf.data(), n}, self->from);
                                      // The callback may have closed the socket, so this is
                                      // checked again before the next receive.
                                      if (self->socket.is_open()) self->Receive();
                                  });
    }
    void Close() {
        onDatagram = nullptr;
        asio::error_code ignored;
        socket.close(ignored);
    }
};

}  // namespace

// ---- LanListener

struct LanListener::Socket : Receiver {
    using Receiver::Receiver;
};

LanListener::LanListener(asio::io_context& ctx, Config config)
    : ctx_(ctx), config_(std::move(config)), list_(config_.expirySeconds) {}

// The callbacks hold a plain pointer to this object, so they must be cleared before it goes. Both
// sockets are null if Open failed or was not called.
LanListener::~LanListener() {
    if (lobby_) lobby_->Close();
    if (queries_) queries_->Close();
}

// Due times and ages are compared with each other, so all of them must come from this one clock.
double LanListener::Now() const {
    return config_.clock ? config_.clock() : SteadySeconds();
}

Result<void> LanListener::Open() {
    // Both sockets stay local until everything has succeeded, so a failed Open leaves the members
    // as they were.
    auto lobby = std::make_shared<Socket>(ctx_);
    if (auto r = OpenSharedUdp(lobby->socket, config_.lobbyPort); !r) return r;
    auto queries = std::make_shared<Socket>(ctx_);
    asio::error_code ec;
    queries->socket.open(udp::v4(), ec);
    if (!ec) queries->socket.set_option(asio::socket_base::broadcast(true), ec);
    // An ephemeral port of its own: answers sent to the shared lobby port could reach another
    // copy of the game on this machine instead.
    if (!ec) queries->socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
    if (ec) {
        lobby->Close();
        return Error{"cannot open the query socket: " + ec.message()};
    }
    auto heard = [this](bool answered) {
        return [this, answered](std::string_view bytes, const udp::endpoint& from) {
            auto d = ParseDatagram(bytes);
            // Queries from other devices arrive on the lobby port too and are passed over here.
            if (!d || d->kind != Datagram::Kind::Announcement) return;
            list_.Heard(d->announcement, from.address().to_string(), Now(), answered);
        };
    };
    // Must be set before Receive: a handler that finds no callback ends the loop.
    lobby->onDatagram = heard(false);
    // Only a game that heard our query sends to this socket's port.
    queries->onDatagram = heard(true);
    lobby->Receive();
    queries->Receive();
    lobby_ = std::move(lobby);
    queries_ = std::move(queries);
    return {};
}

void LanListener::Refresh() {
    double now = Now();
    // UDP may lose a datagram, so each refresh asks three times. At time 10 the queries fall due
    // at 10.0, 10.1 and 10.2, and the Tick below sends the first at once.
    for (int i = 0; i < 3; ++i) queryDue_.push_back(now + 0.1 * i);
    Tick();
}

void LanListener::SendQuery() {
    if (!queries_) return;
    std::string q = EncodeQuery();
    for (const udp::endpoint& to : LobbyTargets(config_.broadcastOverride, config_.lobbyPort)) {
        asio::error_code ignored;  // an interface without a route is not a fault
        queries_->socket.send_to(asio::buffer(q), to, 0, ignored);
    }
}

void LanListener::Tick() {
    double now = Now();
    size_t due = 0;
    // Adds 1 for each due time. After a long frame several may be due together, and each still
    // gets its own query.
    for (double t : queryDue_) due += t <= now;
    std::erase_if(queryDue_, [now](double t) { return t <= now; });
    for (size_t i = 0; i < due; ++i) SendQuery();
    list_.Expire(now);
}

// ---- LanAnnouncer

struct LanAnnouncer::State : std::enable_shared_from_this<State> {
    State(asio::io_context& ctx, Config c, std::function<Announcement()> cur, LogFn l)
        : config(std::move(c)),
          current(std::move(cur)),
          log(std::move(l)),
          sender(ctx),
          timer(ctx),
          queries(std::make_shared<Receiver>(ctx)) {}
    Config config;
    std::function<Announcement()> current;
    LogFn log;
    udp::socket sender;
    asio::steady_timer timer;
    std::shared_ptr<Receiver> queries;
    bool open = false;
    // Answers per source address: each is several times its query, so nobody can make this
    // host send more than a few a second to an address.
    struct Bucket {
        // Answers left, fractions included, and the time in seconds when that was worked out.
        double tokens, at;
    };
    std::unordered_map<uint32_t, Bucket> buckets;

    // Tokens grow with time up to kAnswerBurst and an answer costs one. With a rate of 2 a second,
    // an empty bucket allows the next answer after 0.5 s.
    bool MayAnswer(const udp::endpoint& to) {
        const double now = SteadySeconds();
        if (buckets.size() >= kMaxAnswerSources) {
            // Full buckets say nothing: forget them (a flood of sources keeps the rest).
            std::erase_if(buckets, [&](const auto& b) {
                return b.second.tokens + (now - b.second.at) * kAnswersPerSecond >= kAnswerBurst;
            });
            // With no room gained, every source is refused for now, which keeps the map within its
            // limit.
            if (buckets.size() >= kMaxAnswerSources) return false;
        }
        // The port is left out, so queries from several ports of one address draw on the same
        // bucket.
        const uint32_t key = to.address().is_v4() ? to.address().to_v4().to_uint() : 0;
        auto [it, fresh] = buckets.try_emplace(key, Bucket{kAnswerBurst, now});
        Bucket& b = it->second;
        if (!fresh) b.tokens = std::min(kAnswerBurst, b.tokens + (now - b.at) * kAnswersPerSecond);
        // Stored on a refusal too: the time up to now is already credited, and counting it again
        // would refill the bucket too fast.
        b.at = now;
        if (b.tokens < 1) return false;
        b.tokens -= 1;
        return true;
    }

    void Announce() {
        // Asked anew for each datagram, so the player count is the current one.
        std::string bytes = EncodeAnnouncement(current());
        for (const udp::endpoint& to : LobbyTargets(config.broadcastOverride, config.lobbyPort)) {
            asio::error_code ignored;
            sender.send_to(asio::buffer(bytes), to, 0, ignored);
        }
    }
    void Schedule() {
        timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(config.intervalSeconds)));
        timer.async_wait([self = shared_from_this()](asio::error_code ec) {
            // A handler already queued when Close cancels the timer arrives without an error, so
            // open is tested as well.
            if (ec || !self->open) return;
            self->Announce();
            self->Schedule();
        });
    }
};

LanAnnouncer::LanAnnouncer(asio::io_context& ctx, Config config,
                           std::function<Announcement()> current, LogFn log)
    : state_(std::make_shared<State>(ctx, std::move(config), std::move(current), std::move(log))) {}

LanAnnouncer::~LanAnnouncer() {
    Close();
}

Result<void> LanAnnouncer::Open() {
    State& s = *state_;
    asio::error_code ec;
    s.sender.open(udp::v4(), ec);
    if (!ec) s.sender.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec) s.sender.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
    if (ec) return Error{"cannot open the announcement socket: " + ec.message()};
    s.open = true;
    // Queries come to the lobby port; without it the game is still announced every second.
    if (auto r = OpenSharedUdp(s.queries->socket, s.config.lobbyPort); !r) {
        s.log("Lobby: " + r.error() + "; queries will not be answered");
    } else {
        // State owns the receiver that holds this callback; a shared pointer here would form a
        // cycle and keep both alive.
        std::weak_ptr<State> weak = state_;
        s.queries->onDatagram = [weak](std::string_view bytes, const udp::endpoint& from) {
            auto st = weak.lock();
            if (!st || !st->open) return;
            auto d = ParseDatagram(bytes);
            // MayAnswer comes last because it spends a token; malformed datagrams and
            // announcements cost none.
            if (!d || d->kind != Datagram::Kind::Query || !st->MayAnswer(from)) return;
            std::string answer = EncodeAnnouncement(st->current());
            asio::error_code ignored;
            // Goes to the port the query came from, which for LanListener is its query socket, so
            // the game is marked as answered.
            st->sender.send_to(asio::buffer(answer), from, 0, ignored);
        };
        s.queries->Receive();
    }
    s.Announce();
    s.Schedule();
    return {};
}

void LanAnnouncer::Close() {
    State& s = *state_;
    // Makes a second call harmless, such as the destructor's after an explicit Close.
    if (!s.open) return;
    s.open = false;
    s.queries->Close();
    asio::error_code ignored;
    s.timer.cancel();
    s.sender.close(ignored);
}

}  // namespace qm::net
