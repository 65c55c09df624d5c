/*
 * Runs a whole game client, a Device without a window of its own to look after, for a student who
 * joins from a browser, and turns what that client shows into web::SeatState messages. The web
 * side calls a bridge, which only queues a Command; one seat thread takes the queue, works the
 * client's own lobby fields and answer buttons, and steps the devices frame by frame. After a
 * frame the client's windows and labels are read back into a state, sent through the Link when it
 * differs from the last. Devices, seats and the two lookup maps belong to that thread alone, so
 * they need no lock.
 */
#include "app/web_seats.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/score.h"
#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "quiz/network_game_manager.h"
#include "scenes/game.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so a change of the wall clock can neither stall the frames nor expire a detached
// seat.
int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// The bridge's end of a seat: the page's callback, cleared when the browser goes.
struct Link {
    // Held while the callback runs, so once the bridge has cleared onState no call is still under
    // way. A callback must therefore not destroy its own bridge: that would take this lock twice
    // on one thread.
    std::mutex mu;
    web::StateCallback onState;
    void Send(const web::SeatState& s) {
        std::lock_guard lock(mu);
        if (onState) onState(s);
    }
};

// The bridge fills this by position, so the order of the fields matters. The shared link keeps its
// address from being reused while a command waits, which lets byLink use the raw pointer as its
// key.
struct Command {
    enum class Kind { Join, Answer, Leave, Detach } kind;
    std::shared_ptr<Link> link;
    std::string name, code, token;
    int32_t n = 0;
};

// Turns the host's sentence into a short code for the page. The whole text is compared with this
// seat's own messages, so a host that words them differently gives "other".
std::string RefusalReason(Device& d, const std::string& text) {
    if (const NetworkManager* m = NetworkManager::instance(d)) {
        if (text == m->msg_rejected) return "full";
        if (text == m->msg_gameHasBeenStarted) return "started";
    }
    if (text == net::kRemovedByHostReason) return "removed";
    return "other";
}

web::SeatState Refused(std::string reason, std::string text) {
    web::SeatState s;
    s.phase = "refused";
    s.reason = std::move(reason);
    s.text = std::move(text);
    return s;
}

// Reads the leading number of a label: "12" gives 12, while an empty or wordy label gives -1.
int32_t ParseCount(const std::string& text) {
    int32_t v = -1;
    return std::sscanf(text.c_str(), "%d", &v) == 1 ? v : -1;
}

// The label's parent is the button; a missing label or parent gives null, which the callers test.
Button* AnswerButton(const Network_GameManager& gm, int32_t position) {
    Text* label = gm.AnswerLabel(position);
    GameObject* button = label ? label->gameObject().parent() : nullptr;
    return button ? button->GetComponent<Button>() : nullptr;
}

GameObject* ChildOfButton(const Network_GameManager& gm, int32_t position, const char* name) {
    Text* label = gm.AnswerLabel(position);
    GameObject* button = label ? label->gameObject().parent() : nullptr;
    return button ? button->Find(name) : nullptr;
}

// Lives on the heap at a fixed address, because the maps and the device's log sink refer to it. It
// can outlive its device: after a removal it stays to answer for its token.
struct Seat {
    std::unique_ptr<Device> device;
    std::shared_ptr<Link> link;
    std::string token;
    int64_t lastFrame = 0;
    int64_t detachedAt = -1;  // steady micros, -1 while a browser holds it
    std::optional<std::string> rejection, failure;
    bool removed = false;  // by the host: the token says so from now on
    bool ended = false;    // nothing more to run
    // The turn of the last accepted tap, with its position in `chosen`. A tap is refused when this
    // equals the current turn.
    uint64_t chosenTurn = 0;
    int32_t chosen = 0;
    std::vector<web::SeatResult> results;  // read once, at the end
    std::vector<web::SeatAnswer> mine;
    // The last state made for the page, kept so that a page that joins again can be shown it
    // without running the device.
    web::SeatState shown;
    bool shownOnce = false;
};

}  // namespace

// `mu` guards `commands` and `stop`, which other threads touch; `running` is atomic because
// seats() reads it from outside. The options must be in place before the thread starts.
struct DeviceSeats::Impl {
    Options options;
    std::mutex mu;
    std::condition_variable wake;
    std::deque<Command> commands;
    bool stop = false;
    // Seats that hold a device, including those still connecting or waiting for their browser.
    // Join adds one only when the seat is complete, and Drop takes it off.
    std::atomic<size_t> running{0};
    std::thread thread;

    // The seat thread's own.
    std::vector<std::unique_ptr<Seat>> seats;
    // Raw pointers into `seats`: an entry must go before its seat is freed. A token leads a
    // returning browser to its seat, a link leads a command to it.
    std::map<std::string, Seat*> byToken;
    std::map<Link*, Seat*> byLink;
    std::mt19937_64 random{std::random_device{}()};
    uint32_t nextSeed = 0;

    void Post(Command c) {
        {
            std::lock_guard lock(mu);
            if (stop) return;
            // A flood from the web side cannot grow this without end: every socket's rate is
            // bounded there, and the joins here beyond the seats' bound are refused.
            commands.push_back(std::move(c));
        }
        wake.notify_one();
    }

    // Two 64-bit numbers as 16 hex digits each: 32 characters and the closing zero fill the 33
    // bytes.
    std::string NewToken() {
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx",
                      static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        return text;
    }

    void Run() {
        for (;;) {
            std::deque<Command> work;
            {
                std::unique_lock lock(mu);
                // The earliest time at which a live seat needs its next frame. It stays at
                // INT64_MAX when no seat is live, and the thread then sleeps until a command or
                // the stop.
                int64_t due = INT64_MAX;
                for (const auto& s : seats)
                    if (!s->ended) due = std::min(due, s->lastFrame + Device::kFrameMicros);
                auto ready = [this] { return stop || !commands.empty(); };
                if (due == INT64_MAX)
                    wake.wait(lock, ready);
                else if (const int64_t wait = due - NowMicros(); wait > 0)
                    wake.wait_for(lock, std::chrono::microseconds(wait), ready);
                if (stop) break;
                // Taken out in one go, so the handlers and frames run without the lock and Post
                // never waits for a game frame.
                work.swap(commands);
            }
            for (Command& c : work) Handle(c);
            // Read after the commands, since Join and Answer may have moved a seat's lastFrame
            // forward. A seat that Answer has just stepped is then not stepped again before its
            // time.
            const int64_t now = NowMicros();
            for (const auto& s : seats) {
                if (s->ended || now - s->lastFrame < Device::kFrameMicros) continue;
                Step(*s, now);
            }
            Sweep(now);
        }
        // Disconnected here, on the thread that ran the devices, before the destructor's join
        // returns.
        for (auto& s : seats) Drop(*s);
        seats.clear();
        running = 0;
    }

    void Step(Seat& s, int64_t now) {
        // A loop that fell behind runs one longer frame rather than many.
        const int64_t dt = std::clamp<int64_t>(now - s.lastFrame, 1, 250000);
        s.lastFrame = now;
        s.device->Frame(dt);
        Observe(s);
    }

    Seat* SeatOf(const Command& c) {
        auto it = byLink.find(c.link.get());
        return it == byLink.end() ? nullptr : it->second;
    }

    void Handle(Command& c) {
        switch (c.kind) {
            case Command::Kind::Join:
                return Join(c);
            case Command::Kind::Answer:
                if (Seat* s = SeatOf(c)) Answer(*s, c.n);
                return;
            case Command::Kind::Leave:
                if (Seat* s = SeatOf(c)) {
                    // Out of both maps and without a device, the seat can be freed by the next
                    // Sweep, and its token no longer finds it.
                    Drop(*s);
                    s->ended = true;
                    byToken.erase(s->token);
                    Unlink(*s);
                }
                // Sent even when the link has no seat: the same empty state that Open sends, which
                // puts the page back at the name.
                c.link->Send(web::SeatState{});
                return;
            case Command::Kind::Detach:
                // The game plays on without a browser while Sweep counts from detachedAt. If
                // another tab has taken the seat over, the old link finds nothing here and the new
                // holder is left alone.
                if (Seat* s = SeatOf(c)) {
                    Unlink(*s);
                    s->detachedAt = NowMicros();
                }
                return;
        }
    }

    void Join(Command& c) {
        if (Seat* s = SeatOf(c); s && !s->ended) return Show(*s, true);  // joined already
        // Tried before the name and the seat limit, because a returning browser's seat is already
        // counted. An unknown token falls through to a new seat. A removed seat is found too, and
        // shows its refusal again.
        if (!c.token.empty())
            if (auto it = byToken.find(c.token); it != byToken.end()) {
                Seat& s = *it->second;
                Unlink(s);  // another tab had it: this one now
                s.link = c.link;
                s.detachedAt = -1;
                byLink[c.link.get()] = &s;
                return Show(s, true);
            }
        std::string name = c.name;
        // Trims both ends: "  Ann " becomes "Ann". For a name of blanks only, the first erase
        // clears it; the second then starts at npos + 1, which is 0, and has nothing to do.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name.empty()) return c.link->Send(Refused("name", "Type your name to join"));
        if (static_cast<size_t>(running) >= options.maxSeats)
            return c.link->Send(
                Refused("busy", "This host runs as many browser students as it can"));

        auto seat = std::make_unique<Seat>();
        Seat& s = *seat;
        s.link = c.link;
        s.token = NewToken();
        DeviceOptions deviceOptions;  // settings in memory: nothing shared with the host's
        // Counted up for each new seat, so two seats never start from the same seed: the first
        // gets options.seed + 1, the next + 2.
        deviceOptions.seed = options.seed + ++nextSeed;
        s.device = std::make_unique<Device>(std::move(deviceOptions));
        Device& d = *s.device;
        // The client reports a refusal or a failed connection in its log, so these prefixes must
        // match its lines exactly. The sink only notes the text; ending the seat here would
        // destroy the device in the middle of its own frame. Observe acts on it afterwards.
        d.log().sink = [&s](const Log::Line& l) {
            static constexpr std::string_view kRejected = "Send_RejectedMSG_To_Client: ";
            static constexpr std::string_view kFailed = "Connection failed: ";
            if (l.text.compare(0, kRejected.size(), kRejected) == 0)
                s.rejection = l.text.substr(kRejected.size());
            if (l.text.compare(0, kFailed.size(), kFailed) == 0)
                s.failure = l.text.substr(kFailed.size());
        };
        InstallGame(d);
        d.LoadSceneNow("MainMenu");
        d.Frame();
        UI_NetworkManager* ui = UI_NetworkManager::instance(d);
        if (!ui || !ui->PlayerName_input || !ui->InputField_ServerIP)
            return c.link->Send(Refused("other", "The game has no lobby here"));
        if (NetworkManager* manager = NetworkManager::instance(d)) manager->HasLobbyClient = false;
        // What a student does: the name, the host's address, the join button.
        ui->PlayerName_input->SetText(name);
        // The address goes through the same field a student would type in, as "ADDRESS:PORT".
        ui->InputField_ServerIP->SetText(options.address + ":" + std::to_string(options.port));
        ui->Connect_To_Server(ui->InputField_ServerIP);
        // Without this the first step would count from 0 and be cut to the longest frame.
        s.lastFrame = NowMicros();
        // Registered only now, so the early return above leaves no count or map entry behind. It
        // must come before Observe, which may already end the seat and undo all of this.
        running += 1;
        byToken[s.token] = &s;
        byLink[c.link.get()] = &s;
        seats.push_back(std::move(seat));
        Observe(s);
    }

    // Presses the client's own button, so the game's rules for an answer apply. A tap that does
    // not fit the moment is dropped without a reply; the page goes by the states it gets.
    void Answer(Seat& s, int32_t position) {
        if (s.ended) return;
        Network_GameManager* gm = Network_GameManager::instance(*s.device);
        if (!gm || gm->questionTurn() == s.chosenTurn) return;  // one tap a turn
        if (position < 1 || static_cast<size_t>(position) > gm->words.size()) return;
        if (gm->SubmitAnswer && gm->SubmitAnswer->activeSelf()) return;  // taken or timed out
        if ((gm->GetReady_Card && gm->GetReady_Card->activeSelf()) ||
            (gm->EndQuizWindow && gm->EndQuizWindow->activeSelf()))
            return;
        Button* b = AnswerButton(*gm, position);
        if (!b || !b->interactable) return;
        // Noted before the step below, so the state that step sends already carries the choice.
        s.chosenTurn = gm->questionTurn();
        s.chosen = position;
        b->Click();
        Step(s, NowMicros());  // out at once, not on the next tick
    }

    // Safe to repeat: the null device stops a second call from lowering `running` twice. The
    // connection is closed while the device still exists.
    void Drop(Seat& s) {
        if (!s.device) return;
        net::Net(*s.device).Disconnect();
        s.device.reset();
        running -= 1;
    }

    // Seats that ended, or whose browser has not come back, leave.
    void Sweep(int64_t now) {
        const auto keep = static_cast<int64_t>(options.keepSeconds * 1e6);
        for (auto& s : seats) {
            if (s->ended || s->detachedAt < 0) continue;
            // Once the results are up, a minute without a browser is enough. With keepSeconds at
            // 300, a seat in a question waits 300 seconds and one at the results 60; one still
            // connecting goes at the first sweep.
            const bool over = s->shown.phase == "results" && now - s->detachedAt > 60'000'000;
            if (over || now - s->detachedAt > keep || s->shown.phase == "connecting") {
                Drop(*s);
                s->ended = true;
                if (!s->removed) byToken.erase(s->token);
            }
        }
        // Removed seats stay (without a device) so their token keeps saying so.
        std::erase_if(seats, [this](const std::unique_ptr<Seat>& s) {
            // An empty link means byLink has no entry for the seat, and the token is looked up
            // here, so neither map is left pointing at a freed seat.
            if (!s->ended || s->link || byToken.count(s->token)) return false;
            return true;
        });
    }

    // Sends the stored state and never touches the device, so it also works for a seat that has
    // ended.
    void Show(Seat& s, bool always) {
        if (!s.link) return;
        if (!always && s.shownOnce) return;
        s.shownOnce = true;
        s.link->Send(s.shown);
    }

    // The seat is over: the page is told why, and a new join from it makes a new seat.
    void End(Seat& s, web::SeatState state) {
        Drop(s);
        s.ended = true;
        // A removed seat keeps its token, so that joining with it finds this seat and its refusal
        // instead of starting a new one.
        if (!s.removed) byToken.erase(s.token);
        s.shown = std::move(state);
        Show(s, true);
        // Last, because Show needs the link to reach the page.
        Unlink(s);
    }

    void Unlink(Seat& s) {
        if (!s.link) return;
        byLink.erase(s.link.get());
        s.link.reset();
    }

    // Looks first for what ends a seat, and then sends the state only if it changed, so frames
    // that alter nothing cost no message. Being removed outranks a rejection noted in the same
    // frame.
    void Observe(Seat& s) {
        if (!s.device) return;
        Device& d = *s.device;
        net::Network& n = net::Net(d);
        if (n.removedByHost()) {
            s.removed = true;
            return End(s, Refused("removed", net::kRemovedByHostReason));
        }
        if (s.rejection) {
            const std::string text = *s.rejection;
            // The reason is worked out from the device before End destroys it.
            return End(s, Refused(RefusalReason(d, text), text));
        }
        web::SeatState st = Read(s);
        // A logged failure ends the seat only while it is still connecting; after that the game's
        // own windows decide.
        if (st.phase == "connecting" && s.failure) return End(s, Refused("other", *s.failure));
        if (st == s.shown && s.shownOnce) return;
        s.shown = std::move(st);
        s.shownOnce = true;
        if (s.link) s.link->Send(s.shown);
    }

    // Derives the phase from which windows are active. The order is the rule: a lost host hides
    // the results, the results hide the ready card, and that hides the question. Each return
    // leaves the later fields at their defaults.
    web::SeatState Read(Seat& s) {
        Device& d = *s.device;
        net::Network& n = net::Net(d);
        web::SeatState st;
        st.token = s.token;
        st.mode = "first";
        const bool joined = n.inChannel() && n.me().id != 0;
        if (joined) st.name = n.me().name;
        Network_GameManager* gm =
            d.activeScene() == "QuizScene" ? Network_GameManager::instance(d) : nullptr;
        if (!gm) {
            UI_NetworkManager* ui = UI_NetworkManager::instance(d);
            if (!joined || !ui) {
                st.phase = "connecting";
                return st;
            }
            st.phase = "lobby";
            st.game = ui->shownGameName();
            st.host = ui->shownHostName();
            st.players = static_cast<int32_t>(Lan(d).PlayersData.size());
            st.capacity = ui->shownCapacity() > 0 ? ui->shownCapacity() : -1;
            return st;
        }
        st.score = gm->currentScore;
        if (gm->LostHostWindow && gm->LostHostWindow->activeSelf()) {
            st.phase = "lost";
            st.reason = "lost";
            st.text = gm->msg_lostHost;
            return st;
        }
        if (gm->EndQuizWindow && gm->EndQuizWindow->activeSelf()) {
            st.phase = "results";
            // Copied once and then reused for each later state. While the list is still empty, the
            // next frame tries again. The rank is the row's place in the list, from 1.
            if (s.results.empty() && gm->PlayersScoresList) {
                int32_t rank = 0;
                for (const Players_Tabel& r : gm->PlayersScoresList->Data)
                    s.results.push_back({++rank, r.name, r.questionsCount, r.answersCount,
                                         r.rightAnswers, r.wrongAnswers, r.FinalScore});
                if (gm->ClientQuestionsSaved.Questions)
                    for (const Question_form& q : *gm->ClientQuestionsSaved.Questions)
                        s.mine.push_back({TextOrEmpty(q.question), TextOrEmpty(q.rightAnswer),
                                          TextOrEmpty(q.myAnswer), q.score});
            }
            st.results = s.results;
            st.mine = s.mine;
            for (const web::SeatResult& r : s.results)
                if (r.name == st.name) {
                    // Matched by name: the first row that bears it gives the rank, and without
                    // such a row the rank keeps its default.
                    st.rank = r.rank;
                    break;
                }
            return st;
        }
        if (gm->words.empty() || (gm->GetReady_Card && gm->GetReady_Card->activeSelf())) {
            st.phase = "ready";
            return st;
        }
        web::SeatQuestion q;
        q.n = gm->questionNumber();
        q.of = Quiz(d).MaxQuestionsCount;
        q.text = gm->ServerSentQuestion;
        q.answers = gm->words;
        // The slider is visible only for a timed question; otherwise the time is 0 and the seconds
        // left are not read.
        const bool timed =
            gm->AnswerCounter_slider && gm->AnswerCounter_slider->gameObject().activeSelf();
        q.time = timed ? static_cast<int32_t>(gm->AnswerCounter_slider->maxValue()) : 0;
        st.question = std::move(q);
        if (timed && gm->AnswerCounter) st.left = ParseCount(gm->AnswerCounter->text);
        // A choice counts for its own turn only: position 3 tapped in turn 5 reads as 0 in turn 6.
        st.chosen = s.chosenTurn == gm->questionTurn() ? s.chosen : 0;
        for (int32_t p = 1; p <= 4; ++p) {
            GameObject* sender = ChildOfButton(*gm, p, "Sender");
            // An active "Sender" marks the button someone has taken; the first one found, from
            // position 1, is reported.
            if (!sender || !sender->activeSelf()) continue;
            if (Text* label = gm->AnswerLabel(p))
                if (Text* who = Network_GameManager::SenderLabel(*label)) st.takenBy = who->text;
            st.takenAt = p;
            break;
        }
        // The mark on the correct button is what tells a reveal from an open question.
        GameObject* mark = ChildOfButton(*gm, gm->correctAnswerNumber, "Mark");
        if (mark && mark->activeSelf()) {
            st.phase = "reveal";
            st.right = gm->correctAnswerNumber;
            if (gm->Feedback_Banner && gm->Feedback_Banner->activeSelf()) {
                // Judged once the banner is up: a choice of 2 with 2 correct gives "right" and
                // RightAnswerScore, a choice of 3 gives "wrong" and WrongAnswerScore, and no
                // choice gives "timeout" without points.
                if (st.chosen > 0) {
                    const bool right = st.chosen == st.right;
                    st.banner = right ? "right" : "wrong";
                    st.points = right ? RightAnswerScore : WrongAnswerScore;
                } else {
                    st.banner = "timeout";
                }
            }
            return st;
        }
        st.phase = gm->SubmitAnswer && gm->SubmitAnswer->activeSelf() ? "locked" : "question";
        return st;
    }
};

namespace {

// Holds the hub by reference, so every bridge must be destroyed before its DeviceSeats. Its calls
// return once the command is queued; the outcome comes later through the callback.
class DeviceSeatBridge : public web::SeatBridge {
  public:
    DeviceSeatBridge(DeviceSeats::Impl& hub, std::shared_ptr<Link> link)
        : hub_(hub), link_(std::move(link)) {}
    ~DeviceSeatBridge() override {
        {
            // Cleared before the Detach is queued, so a state the seat thread sends in between
            // goes nowhere rather than to a page that is gone.
            std::lock_guard lock(link_->mu);
            link_->onState = nullptr;
        }
        hub_.Post({Command::Kind::Detach, link_});
    }
    void Join(std::string name, std::string code, std::string token) override {
        hub_.Post({Command::Kind::Join, link_, std::move(name), std::move(code), std::move(token)});
    }
    void Answer(int32_t position) override {
        hub_.Post({Command::Kind::Answer, link_, {}, {}, {}, position});
    }
    void Leave() override { hub_.Post({Command::Kind::Leave, link_}); }

  private:
    DeviceSeats::Impl& hub_;
    std::shared_ptr<Link> link_;
};

}  // namespace

DeviceSeats::DeviceSeats(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    // Started after the options are set, because Run and its handlers read them without a lock.
    impl_->thread = std::thread([this] { impl_->Run(); });
}

DeviceSeats::~DeviceSeats() {
    {
        // Set under the lock, so the thread cannot miss it between testing `stop` and falling
        // asleep. Commands still queued are dropped.
        std::lock_guard lock(impl_->mu);
        impl_->stop = true;
    }
    impl_->wake.notify_one();
    impl_->thread.join();
}

// Makes no seat yet; that waits for Join. The callback is called once on the caller's thread
// before this returns, and later from the seat thread.
std::unique_ptr<web::SeatBridge> DeviceSeats::Open(web::StateCallback onState) {
    auto link = std::make_shared<Link>();
    link->onState = std::move(onState);
    link->Send(web::SeatState{});  // the page asks for a name first
    return std::make_unique<DeviceSeatBridge>(*impl_, std::move(link));
}

size_t DeviceSeats::seats() const {
    return impl_->running;
}

}  // namespace qm
