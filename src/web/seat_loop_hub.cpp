/*
 * Keeps a StudentSeat for each browser that has joined, and carries calls between the web thread
 * and the one loop thread that runs the seats. A bridge posts joins, answers and leaves to that
 * thread, where the maps of seats, links, removed tokens and guesses are used without a lock.
 * States go back through the Link that bridge and seat share, whose mutex lets a closing bridge
 * cut off the callback. A seat can outlive its browser: it waits without a link until a token
 * brings a new one or its time runs out.
 */
#include "web/seat_loop_hub.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "lan/join_code.h"
#include "net/network.h"

namespace qm::web {

namespace {

// The bridge's end of a seat: the page's callback, cleared when the browser goes.
struct Link {
    // Held through the callback in Send, so clearing onState under it waits for a running call,
    // and none starts after. The callback must not destroy its own bridge, which would lock this
    // again.
    std::mutex mu;
    StateCallback onState;
    std::string peer;  // the browser's address; set before the link is shared
    void Send(const SeatState& s) {
        std::lock_guard lock(mu);
        if (onState) onState(s);
    }
};

SeatState Refused(std::string reason, std::string text) {
    SeatState s;
    s.phase = "refused";
    s.reason = std::move(reason);
    s.text = std::move(text);
    return s;
}

}  // namespace

// Copies fields by phase and returns early, so a field that is not reached keeps its default and
// StateJson leaves it out, apart from chosen, which goes out as 0. A turn whose answers are still
// empty sends no question.
SeatState PageState(const qm::SeatState& seat) {
    SeatState s;
    s.phase = SeatPhaseName(seat.phase);
    s.reason = seat.reason;
    s.text = seat.text;
    if (seat.phase == SeatPhase::Join || seat.phase == SeatPhase::Refused) return s;
    s.mode = seat.mode;
    s.game = seat.game;
    s.host = seat.host;
    s.name = seat.name;
    s.token = seat.token;
    if (seat.phase == SeatPhase::Connecting) return s;
    if (seat.phase == SeatPhase::Lobby) {
        s.players = seat.players;
        s.capacity = seat.capacity > 0 ? seat.capacity : -1;
        return s;
    }
    s.score = seat.score;
    const bool turn = seat.phase == SeatPhase::Question || seat.phase == SeatPhase::Locked ||
                      seat.phase == SeatPhase::Reveal;
    if (turn && !seat.question.answers.empty()) {
        const qm::SeatQuestion& q = seat.question;
        s.question = web::SeatQuestion{q.number, q.of, q.text, q.answers, q.time};
        s.left = seat.left;
        s.chosen = seat.chosen;
        s.takenBy = seat.takenBy;
        s.takenAt = seat.takenAt;
        if (seat.mode == "everyone") {
            s.answered = seat.answered;
            s.of = seat.of;
        }
        if (seat.phase == SeatPhase::Reveal) {
            s.right = seat.right;
            s.banner = seat.banner;
            if (seat.banner == "right" || seat.banner == "wrong") s.points = seat.points;
        }
    }
    if (seat.phase == SeatPhase::Results) {
        for (const SeatResultRow& r : seat.results)
            s.results.push_back(
                {r.rank, r.name, r.questions, r.answers, r.right, r.wrong, r.score});
        s.rank = seat.rank;
        for (const qm::SeatAnswer& a : seat.mine)
            s.mine.push_back({a.question, a.right, a.mine, a.score});
    }
    return s;
}

struct SeatLoopHub::Impl {
    Options options;
    std::thread thread;
    std::mutex mu;
    std::condition_variable ready;
    SeatLoop* loop = nullptr;  // while its thread runs it
    bool gone = false;

    // The loop thread's own.
    struct Seat {
        StudentSeat* seat = nullptr;
        std::shared_ptr<Link> link;
        uint64_t detached = 0;  // counts the times its browser left, for the sweeps
        std::string token;      // the last the host gave it
    };
    // Tokens of seats the host removed: a page that comes back with one is told so again.
    static constexpr size_t kMostRemoved = 4096;
    std::set<std::string> removed;
    std::deque<std::string> removedOrder;
    std::map<StudentSeat*, Seat> seats;
    std::map<Link*, StudentSeat*> byLink;
    uint32_t nextSeed = 1;

    // Hands work to the loop thread. Before the loop is set or after it ends, the work is dropped
    // and false comes back; holding mu keeps the SeatLoop from going away during the call.
    bool Post(std::function<void()> work) {
        std::lock_guard lock(mu);
        return loop && loop->Post(std::move(work));
    }

    Seat* SeatOf(const Link& link) {
        auto it = byLink.find(const_cast<Link*>(&link));
        return it == byLink.end() ? nullptr : &seats[it->second];
    }

    // Join calls this only with a token that is not empty, since an empty one would match a seat
    // that has no token yet.
    Seat* ByToken(const std::string& token) {
        for (auto& [_, s] : seats)
            if (s.seat->state().token == token) return &s;
        return nullptr;
    }

    void Attach(Seat& s, const std::shared_ptr<Link>& link) {
        if (s.link) byLink.erase(s.link.get());  // another tab had it: this one now
        s.link = link;
        // Voids a sweep still waiting from an earlier Detach: left at 1, back at 2, left again at
        // 3, so the first timer finds 3 instead of 1 and does nothing.
        s.detached += 1;
        byLink[link.get()] = s.seat;
        link->Send(PageState(s.seat->state()));
    }

    // Wrong codes by browser address in the minute since `since`.
    struct Guesses {
        std::chrono::steady_clock::time_point since{};
        size_t wrong = 0;
    };
    std::map<std::string, Guesses> guesses;

    // Starts a new minute at the first check after the old one ran out. With a limit of 10, ten
    // wrong codes are compared; from then on even a right one is refused until the minute ends. A
    // new address that finds 4096 others empties the table, which bounds its size.
    bool GuessesLeft(const std::string& peer) {
        const auto now = std::chrono::steady_clock::now();
        if (guesses.size() >= 4096 && !guesses.count(peer)) guesses.clear();
        Guesses& g = guesses[peer];
        if (now - g.since >= std::chrono::minutes(1)) g = {now, 0};
        return g.wrong < options.wrongJoinCodesPerMinute;
    }

    // The key that the page's code carries; a code without one (the older form, an address)
    // carries none.
    std::string KeyOf(const std::string& code) const {
        const auto target = ParseJoinTarget(code, options.port);
        return target ? target->key : "";
    }

    // Checks the code, then the token, then the limit on seats, and a refusal returns before a
    // seat is added. A code that carries a key must match even when a token comes with it; a code
    // without one passes if the token finds a seat here.
    void Join(const std::shared_ptr<Link>& link, std::string name, const std::string& code,
              std::string token) {
        const std::string key = KeyOf(code);
        if (!key.empty()) {
            if (!GuessesLeft(link->peer))
                return link->Send(Refused("codeGuesses", net::kTooManyWrongCodesReason));
            if (options.joinKey.empty() || !SameJoinKey(key, options.joinKey)) {
                ++guesses[link->peer].wrong;
                return link->Send(Refused("code", net::kWrongJoinCodeReason));
            }
        }
        // A seat of this game, come back with its token, was let in with the code before.
        const bool needsCode = key.empty() && options.needJoinKey;
        const SeatState needed = Refused("needCode", net::kNeedsJoinCodeReason);
        if (Seat* s = SeatOf(*link)) {
            const SeatPhase phase = s->seat->state().phase;
            if (phase != SeatPhase::Join && phase != SeatPhase::Refused)
                return link->Send(PageState(s->seat->state()));  // in already
            if (needsCode) return link->Send(needed);
            // A refusal or a leave earlier: the same seat tries again.
            s->seat->Join({name, options.address, options.port, token});
            return;
        }
        if (!token.empty()) {
            if (removed.count(token))
                return link->Send(Refused("removed", net::kRemovedByHostReason));
            if (Seat* s = ByToken(token)) return Attach(*s, link);
        }
        if (needsCode) return link->Send(needed);
        if (seats.size() >= options.maxSeats)
            return link->Send(Refused("busy", "This host runs as many browser students as it can"));
        StudentSeat& seat = loop->Add(nextSeed++);
        Seat& s = seats[&seat];
        s.seat = &seat;
        s.link = link;
        byLink[link.get()] = &seat;
        // Set once the maps are filled and before seat.Join, so changes during the join find their
        // record. A state without a token leaves the last one known in place, which Removed needs.
        seat.onChanged = [this, &seat](const qm::SeatState& state) {
            auto it = seats.find(&seat);
            if (it == seats.end()) return;
            if (!state.token.empty()) it->second.token = state.token;
            if (state.phase == SeatPhase::Refused && state.reason == "removed") Removed(it->second);
            if (it->second.link) it->second.link->Send(PageState(state));
        };
        // A token the host gave an earlier seat of this game takes that player back.
        seat.Join({std::move(name), options.address, options.port, std::move(token)});
    }

    // A link whose seat another tab took is no longer in byLink, so its end leaves that seat
    // alone. Seats not yet in the game go at once; others wait keepSeconds, or 60 seconds once
    // results are shown.
    void Detach(const std::shared_ptr<Link>& link) {
        Seat* s = SeatOf(*link);
        byLink.erase(link.get());
        if (!s) return;
        s->link.reset();
        const SeatPhase phase = s->seat->state().phase;
        if (phase == SeatPhase::Join || phase == SeatPhase::Refused ||
            phase == SeatPhase::Connecting)
            return Remove(*s->seat);
        // The seat waits for its browser, a phone asleep or a page reloaded, and then goes.
        const uint64_t serial = ++s->detached;
        StudentSeat* seat = s->seat;
        const double wait = phase == SeatPhase::Results ? 60 : options.keepSeconds;
        seat->After(wait, [this, seat, serial] {
            auto it = seats.find(seat);
            if (it != seats.end() && !it->second.link && it->second.detached == serial)
                Remove(*seat);
        });
    }

    // The insert fails for a token already listed, which keeps the set and the queue in step; the
    // 4097th token pushes out the oldest.
    void Removed(const Seat& s) {
        if (s.token.empty() || !removed.insert(s.token).second) return;
        removedOrder.push_back(s.token);
        if (removedOrder.size() > kMostRemoved) {
            removed.erase(removedOrder.front());
            removedOrder.pop_front();
        }
    }

    void Remove(StudentSeat& seat) {
        seats.erase(&seat);
        loop->Remove(seat);
    }

    void Run() {
        SeatLoop seatLoop;  // made on the thread that runs it
        {
            std::lock_guard lock(mu);
            loop = &seatLoop;
        }
        ready.notify_all();
        seatLoop.Run();
        {
            // Posts fail from here on, so none reaches seatLoop when it is destroyed at the end of
            // this function. The maps hold bare pointers to its seats and are emptied before that.
            std::lock_guard lock(mu);
            loop = nullptr;
            gone = true;
        }
        seats.clear();
        byLink.clear();
    }
};

namespace {

class LoopSeatBridge : public SeatBridge {
  public:
    LoopSeatBridge(SeatLoopHub::Impl& hub, std::shared_ptr<Link> link)
        : hub_(hub), link_(std::move(link)) {}
    // Cuts the callback first, on the caller's thread, then leaves Detach to the loop. The posted
    // work shares the Link, which can so outlive the bridge.
    ~LoopSeatBridge() override {
        {
            std::lock_guard lock(link_->mu);
            link_->onState = nullptr;
        }
        hub_.Post([hub = &hub_, link = link_] { hub->Detach(link); });
    }
    void Join(std::string name, std::string code, std::string token) override {
        hub_.Post([hub = &hub_, link = link_, name = std::move(name), code = std::move(code),
                   token = std::move(token)] { hub->Join(link, name, code, token); });
    }
    void Answer(int32_t position) override {
        hub_.Post([hub = &hub_, link = link_, position] {
            if (auto* s = hub->SeatOf(*link)) s->seat->Answer(position);
        });
    }
    void Leave() override {
        hub_.Post([hub = &hub_, link = link_] {
            if (auto* s = hub->SeatOf(*link)) s->seat->Leave();
        });
    }

  private:
    // A plain reference: the hub must outlive its bridges.
    SeatLoopHub::Impl& hub_;
    std::shared_ptr<Link> link_;
};

}  // namespace

SeatLoopHub::SeatLoopHub(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->thread = std::thread([this] { impl_->Run(); });
    std::unique_lock lock(impl_->mu);
    impl_->ready.wait(lock, [this] { return impl_->loop || impl_->gone; });
}

SeatLoopHub::~SeatLoopHub() {
    {
        std::lock_guard lock(impl_->mu);
        // Stop is called under mu so that seatLoop still exists; the join comes after the lock is
        // released, because Run takes mu on its way out.
        if (impl_->loop) impl_->loop->Stop();
    }
    impl_->thread.join();
}

std::unique_ptr<SeatBridge> SeatLoopHub::Open(StateCallback onState, std::string peer) {
    auto link = std::make_shared<Link>();
    link->onState = std::move(onState);
    link->peer = std::move(peer);
    // Runs the callback on the caller's thread before Open returns, so the callback must not count
    // on having the bridge yet.
    link->Send(SeatState{});  // the page asks for a name first
    return std::make_unique<LoopSeatBridge>(*impl_, std::move(link));
}

}  // namespace qm::web
