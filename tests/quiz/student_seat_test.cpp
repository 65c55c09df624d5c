// Student seats against a real host: seats on one loop join a host device with the real scenes,
// play its class game and are turned away as any device is.
#include "quiz/student_seat.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/net_devices.h"
#include "net/network.h"
#include "quiz/network_game_manager.h"
#include "support/game_fixture.h"
#include "support/lan_fixture.h"

namespace qm {
namespace {

using testing::GameDevice;

// Three questions of three seconds; "R<i>" is the right answer. The game ends with the bank.
testing::Content ThreeQuestions() {
    std::string bank;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        bank += "Question " + n + "?|R" + n + "|W" + n + "a|W" + n + "b|W" + n + "c|3\n";
    }
    return {{"L?|a|b|c|d|10\n"}, bank, 3};
}

// "Question <k>?" has the answers R<k>, W<k>a, W<k>b and W<k>c.
std::string KeyOf(const SeatQuestion& q) {
    return q.text.substr(9, q.text.size() - 10);
}

// Questions of a minute, long enough for a seat to lose its host and come back in one.
testing::Content SlowQuestions() {
    std::string bank;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        bank += "Question " + n + "?|R" + n + "|W" + n + "a|W" + n + "b|W" + n + "c|60\n";
    }
    return {{"L?|a|b|c|d|10\n"}, bank, 3};
}

// A loopback link to the host that holds what the host sends for `delay` before passing it
// on, as a slow network does; Cut ends every connection through it at once.
class SlowLink {
  public:
    SlowLink(uint16_t hostPort, std::chrono::milliseconds delay)
        : hostPort_(hostPort), delay_(delay) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        socklen_t size = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { Accept(); });
    }
    ~SlowLink() {
        stop_ = true;
        if (accepter_.joinable()) accepter_.join();
        for (std::thread& t : pumps_) t.join();  // none is added once the accepter is done
        for (int fd : fds_) ::close(fd);
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    void Cut() {
        std::lock_guard lock(mu_);
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }

  private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const int seat = ::accept(listener_, nullptr, nullptr);
            if (seat < 0) continue;
            const int host = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(hostPort_);
            if (::connect(host, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(seat);
                ::close(host);
                continue;
            }
            std::lock_guard lock(mu_);
            fds_.push_back(seat);
            fds_.push_back(host);
            pumps_.emplace_back([this, seat, host] { Pump(seat, host, {}); });
            pumps_.emplace_back([this, seat, host] { Pump(host, seat, delay_); });
        }
    }
    // Until either side ends or the link goes.
    void Pump(int from, int to, std::chrono::milliseconds delay) {
        char buf[16384];
        while (!stop_) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const auto arrived = std::chrono::steady_clock::now();
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::this_thread::sleep_until(arrived + delay);
            if (::send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        ::shutdown(to, SHUT_RDWR);
    }

    uint16_t hostPort_, port_ = 0;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<int> fds_;
    std::thread accepter_;
    std::vector<std::thread> pumps_;  // added by the accepter only
};

class Seats : public ::testing::Test {
  protected:
    // The seats' clocks keep up with the host's, which runs frames faster than the wall.
    explicit Seats(const testing::Content& content = ThreeQuestions())
        : host_(content, 5), loop_(SeatLoop::Options{.speed = 30}) {}

    void Host(int32_t capacity) {
        Device& d = host_.device();
        d.LoadSceneNow("MainMenu");
        NetworkManager& nm = *NetworkManager::instance(d);
        nm.serverTcpPort = 0;
        nm.serverBindAddress = "127.0.0.1";
        nm.HasLobbyClient = false;
        d.Frame();
        nm.Create_Server("Class 7C", "Teacher", std::to_string(capacity), "QuizScene");
        ASSERT_TRUE(Until([&] { return net::Net(d).inChannel(); }));
        address_ = "127.0.0.1:" + std::to_string(net::Net(d).serverPort());
    }

    StudentSeat& Seat(const std::string& name, std::string token = {}) {
        StudentSeat& s = loop_.Add(static_cast<uint32_t>(loop_.size() + 1));
        changes_.emplace_back();
        std::vector<SeatState>* seen = &changes_.back();
        s.onChanged = [seen](const SeatState& st) { seen->push_back(st); };
        s.Join({.name = name, .address = address_, .token = std::move(token)});
        return s;
    }

    void Start() {
        Device& d = host_.device();
        d.Call(*UI_NetworkManager::instance(d), "btn_StartGame");
    }

    // The host frames; the seats step on their loop in between.
    bool Until(const std::function<bool()>& cond, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            host_.device().Frame();
            for (Device* d : others_) d->Frame();
            loop_.RunOnce(0.0005);
        }
        return true;
    }

    static bool Saw(const std::vector<SeatState>& states, SeatPhase phase) {
        return std::any_of(states.begin(), states.end(),
                           [&](const SeatState& s) { return s.phase == phase; });
    }

    GameDevice host_;
    SeatLoop loop_;
    std::string address_;
    std::deque<std::vector<SeatState>> changes_;  // each seat's snapshots, as they came
    std::vector<Device*> others_;                 // devices beside the seats, framed with the host
};

TEST_F(Seats, AClassOfSeatsPlaysTheHostsGameToItsTable) {
    Host(10);
    StudentSeat& ann = Seat("Ann");
    StudentSeat& bob = Seat("Bob");
    StudentSeat& cid = Seat("Cid");
    const std::vector<StudentSeat*> all{&ann, &bob, &cid};
    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(), [](StudentSeat* s) {
            return s->state().phase == SeatPhase::Lobby && s->state().players == 4;
        });
    }));
    for (size_t i = 0; i < all.size(); ++i) {
        const SeatState& s = all[i]->state();
        EXPECT_EQ(s.game, "Class 7C");
        EXPECT_EQ(s.host, "Teacher");
        EXPECT_EQ(s.capacity, 10);
        EXPECT_FALSE(s.token.empty());
        EXPECT_TRUE(Saw(changes_[i], SeatPhase::Connecting));
    }
    EXPECT_EQ(ann.state().name, "Ann");
    EXPECT_NE(ann.state().id, bob.state().id);

    Start();
    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(), [](StudentSeat* s) {
            return s->state().phase == SeatPhase::Question && s->state().question.number == 1;
        });
    }));
    EXPECT_TRUE(Saw(changes_[0], SeatPhase::Ready));
    const std::string first = ann.state().question.text;
    const std::string k = KeyOf(ann.state().question), rightText = "R" + k;
    for (StudentSeat* s : all) {
        const SeatQuestion& q = s->state().question;
        EXPECT_EQ(q.text, first);
        EXPECT_EQ(q.of, 25);
        EXPECT_EQ(q.time, 3);
        std::vector<std::string> sorted = q.answers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{rightText, "W" + k + "a", "W" + k + "b",
                                                    "W" + k + "c"}));
        EXPECT_EQ(s->state().right, 0);  // not before the reveal
    }

    // Ann takes the first question with the right answer: every seat locks on her name.
    const int32_t right = ann.RightPositionForRigs();
    ASSERT_EQ(ann.state().question.answers[right - 1], rightText);
    EXPECT_TRUE(ann.Answer(right));
    EXPECT_FALSE(ann.Answer(right));  // one answer a turn
    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(),
                           [](StudentSeat* s) { return s->state().takenBy == "Ann"; });
    }));
    for (StudentSeat* s : all)
        EXPECT_EQ(s->state().question.answers[s->state().takenAt - 1], rightText);
    EXPECT_FALSE(bob.Answer(1));  // the question is taken
    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(),
                           [](StudentSeat* s) { return s->state().phase == SeatPhase::Reveal; });
    }));
    EXPECT_EQ(ann.state().banner, "right");
    EXPECT_EQ(ann.state().points, 10);
    EXPECT_EQ(bob.state().banner, "");
    EXPECT_EQ(bob.state().question.answers[bob.state().right - 1], rightText);
    ASSERT_TRUE(Until([&] { return ann.state().score == 10; }));

    // Question 2: Bob is wrong. Question 3: nobody answers and the time runs out.
    ASSERT_TRUE(Until([&] { return bob.state().phase == SeatPhase::Question; }));
    const int32_t wrong = bob.RightPositionForRigs() == 1 ? 2 : 1;
    EXPECT_TRUE(bob.Answer(wrong));
    ASSERT_TRUE(Until([&] { return bob.state().phase == SeatPhase::Reveal; }));
    EXPECT_EQ(bob.state().banner, "wrong");
    EXPECT_EQ(bob.state().points, -10);
    ASSERT_TRUE(Until([&] {
        return cid.state().question.number == 3 && cid.state().phase == SeatPhase::Reveal;
    }));
    EXPECT_EQ(cid.state().banner, "timeout");
    EXPECT_EQ(cid.state().left, 0);

    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(),
                           [](StudentSeat* s) { return s->state().phase == SeatPhase::Results; });
    }));
    const Network_GameManager& gm = *Network_GameManager::instance(host_.device());
    for (StudentSeat* s : all) {
        ASSERT_EQ(s->state().results.size(), gm.PlayersTabel.size());
        for (size_t r = 0; r < gm.PlayersTabel.size(); ++r) {
            EXPECT_EQ(s->state().results[r].name, TextOrEmpty(gm.PlayersTabel[r].name));
            EXPECT_EQ(s->state().results[r].score, gm.PlayersTabel[r].FinalScore);
            EXPECT_EQ(s->state().results[r].answers, gm.PlayersTabel[r].answersCount);
        }
    }
    EXPECT_EQ(ann.state().results.front().name, "Ann");
    EXPECT_EQ(ann.state().rank, 1);
    // Bob and Cid end on 0 with the teacher: they share the second place.
    EXPECT_EQ(bob.state().rank, 2);
    EXPECT_EQ(cid.state().rank, 2);
    EXPECT_EQ(ann.state().mine, (std::vector<SeatAnswer>{{first, rightText, rightText, 10}}));
    ASSERT_EQ(bob.state().mine.size(), 1u);
    EXPECT_EQ(bob.state().mine[0].score, -10);
    EXPECT_TRUE(cid.state().mine.empty());
}

// A modified student program answers under Ann's name: every seat shows the question taken by
// the sender and the results count the answer as the sender's, not Ann's.
TEST_F(Seats, AnAnswerSentUnderAnothersNameIsTheSendersOnEverySeat) {
    Host(10);
    StudentSeat& ann = Seat("Ann");
    StudentSeat& bob = Seat("Bob");
    testing::NetDevice mal("Mal");
    others_.push_back(&mal.device);
    mal.Join(net::Net(host_.device()).serverPort());
    const std::vector<StudentSeat*> seats{&ann, &bob};
    const auto all = [&](const std::function<bool(const SeatState&)>& is) {
        return std::all_of(seats.begin(), seats.end(),
                           [&](StudentSeat* s) { return is(s->state()); });
    };
    ASSERT_TRUE(Until([&] { return all([](const SeatState& s) { return s.players == 4; }); }));
    Start();
    ASSERT_TRUE(Until(
        [&] { return all([](const SeatState& s) { return s.phase == SeatPhase::Question; }); }));
    const Network_GameManager& gm = *Network_GameManager::instance(host_.device());
    mal.net().Send(Network_GameManager::kIdentity, "Receive_Scores", net::Target::Others,
                   {mal.net().me().id, int32_t{10}, gm.correctAnswer, std::string("Ann")});
    ASSERT_TRUE(Until([&] { return all([](const SeatState& s) { return !s.takenBy.empty(); }); }));
    for (StudentSeat* s : seats) EXPECT_EQ(s->state().takenBy, "Mal");

    ASSERT_TRUE(Until(
        [&] { return all([](const SeatState& s) { return s.phase == SeatPhase::Results; }); }));
    for (StudentSeat* s : seats) {
        std::map<std::string, SeatResultRow> rows;
        for (const SeatResultRow& r : s->state().results) rows[r.name] = r;
        EXPECT_EQ(rows["Mal"].answers, 1);
        EXPECT_EQ(rows["Mal"].score, 10);
        EXPECT_EQ(rows["Ann"].answers, 0);
        EXPECT_EQ(rows["Ann"].score, 0);
    }
    EXPECT_TRUE(ann.state().mine.empty());
    EXPECT_EQ(ann.state().score, 0);
}

TEST_F(Seats, ARefusedSeatSaysWhyWithTheHostsText) {
    Host(2);  // the teacher and one student
    StudentSeat& ann = Seat("Ann");
    ASSERT_TRUE(Until([&] { return ann.state().phase == SeatPhase::Lobby; }));
    StudentSeat& bob = Seat("Bob");
    ASSERT_TRUE(Until([&] { return bob.state().phase == SeatPhase::Refused; }));
    EXPECT_EQ(bob.state().reason, "full");
    EXPECT_EQ(bob.state().text, "Players reached to the max count");

    Start();
    ASSERT_TRUE(Until([&] { return ann.state().phase == SeatPhase::Question; }));
    // Bob tries again once a place is free, but the game has left the lobby.
    loop_.Remove(ann);
    bob.Join({.name = "Bob", .address = address_});
    ASSERT_TRUE(Until([&] {
        return bob.state().phase == SeatPhase::Refused && bob.state().reason == "started";
    }));
    EXPECT_EQ(bob.state().text, "Sorry, The game has been started");

    StudentSeat& typo = Seat("Eve");
    typo.Join({.name = "Eve", .address = "127.0.0.1:99999"});
    ASSERT_TRUE(Until([&] { return typo.state().phase == SeatPhase::Refused; }));
    EXPECT_EQ(typo.state().reason, "code");
}

TEST_F(Seats, ASeatTakesBackItsPlayerWithItsTokenAndARemovedOneCannot) {
    Host(10);
    StudentSeat& ann = Seat("Ann");
    StudentSeat& bob = Seat("Bob");
    ASSERT_TRUE(Until([&] {
        return ann.state().phase == SeatPhase::Lobby && bob.state().phase == SeatPhase::Lobby;
    }));
    Start();
    ASSERT_TRUE(Until([&] { return ann.state().phase == SeatPhase::Question; }));
    const int32_t annId = ann.state().id;
    const std::string annToken = ann.state().token;
    const int32_t bobId = bob.state().id;
    const std::string bobToken = bob.state().token;
    const int32_t number = ann.state().question.number;

    // Ann's page reloads: her seat goes and a new one comes with her token, in the same game.
    loop_.Remove(ann);
    StudentSeat& again = Seat("Ann", annToken);
    ASSERT_TRUE(Until([&] { return again.state().phase == SeatPhase::Question; }));
    EXPECT_EQ(again.state().id, annId);
    EXPECT_EQ(again.state().question.number, number);

    // The teacher removes Bob: he is told, and his token no longer takes him back.
    NetworkManager::instance(host_.device())->RemovePlayer(bobId);
    ASSERT_TRUE(Until([&] { return bob.state().phase == SeatPhase::Refused; }));
    EXPECT_EQ(bob.state().reason, "removed");
    loop_.Remove(bob);
    StudentSeat& back = Seat("Bob", bobToken);
    ASSERT_TRUE(Until([&] { return back.state().phase == SeatPhase::Refused; }));
    EXPECT_EQ(back.state().reason, "removed");
}

class SeatsOnASlowLink : public Seats {
  protected:
    SeatsOnASlowLink() : Seats(SlowQuestions()) {}
};

// A welcome that takes longer than the seat waits between tries to come back: the try under
// way is still read, and the seat is back in its game with its own id.
TEST_F(SeatsOnASlowLink, ASeatThatLostItsHostComesBackOverALinkSlowerThanItsTries) {
    Host(10);
    SlowLink link(net::Net(host_.device()).serverPort(), std::chrono::milliseconds(150));
    ASSERT_NE(link.port(), 0);
    address_ = "127.0.0.1:" + std::to_string(link.port());
    StudentSeat& ann = Seat("Ann");
    ASSERT_TRUE(Until([&] { return ann.state().phase == SeatPhase::Lobby; }));
    Start();
    ASSERT_TRUE(Until([&] { return ann.state().phase == SeatPhase::Question; }));
    const int32_t id = ann.state().id;

    link.Cut();
    ASSERT_TRUE(Until([&] { return ann.state().phase == SeatPhase::Lost; }));
    EXPECT_TRUE(ann.TriesToRejoin());
    ASSERT_TRUE(Until([&] {
        const SeatPhase p = ann.state().phase;
        return p == SeatPhase::Question || p == SeatPhase::Locked || p == SeatPhase::Reveal ||
               p == SeatPhase::Ready;
    })) << SeatPhaseName(ann.state().phase);
    EXPECT_EQ(ann.state().id, id);
}

TEST(SeatLoop, WorkPostedFromAnotherThreadRunsOnTheLoopAndStopEndsTheRun) {
    SeatLoop loop;
    StudentSeat& seat = loop.Add(1);
    std::thread::id ranOn;
    bool joined = false;
    std::thread other([&] {
        EXPECT_TRUE(loop.Post([&] {
            ranOn = std::this_thread::get_id();
            // A join to a port where nobody listens: the seat says so by itself.
            seat.Join({.name = "Ann", .address = "127.0.0.1:1"});
            joined = true;
        }));
    });
    other.join();
    std::vector<SeatPhase> phases;
    seat.onChanged = [&](const SeatState& s) {
        phases.push_back(s.phase);
        if (s.phase == SeatPhase::Lost) loop.Stop();
    };
    std::atomic<bool> ran{false};
    std::thread stopper([&] {  // the test's own limit, should the seat never say so
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ran && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        loop.Stop();
    });
    loop.Run();
    ran = true;
    stopper.join();
    EXPECT_TRUE(joined);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), SeatPhase::Connecting);
    EXPECT_EQ(phases.back(), SeatPhase::Lost);
    EXPECT_EQ(seat.state().reason, "lost");
    EXPECT_FALSE(loop.Post([] {}));  // a stopped loop takes no more work
}

// Everyone answers, without the teacher: each seat answers once and stays marked while the
// others answer; the snapshot counts the answers, and the reveal gives each its own result.
TEST_F(Seats, SeatsPlayTheEveryoneAnswersGameWithTheirCountsAndOwnResults) {
    QuizStatics& quiz = Quiz(host_.device());
    quiz.everyoneAnswers = true;
    quiz.teacherPlays = false;
    Host(10);
    StudentSeat& ann = Seat("Ann");
    StudentSeat& bob = Seat("Bob");
    StudentSeat& cid = Seat("Cid");
    const std::vector<StudentSeat*> all{&ann, &bob, &cid};
    ASSERT_TRUE(Until([&] { return ann.state().players == 4 && cid.state().players == 4; }));
    Start();
    // The count of who answers follows each student's question in a call of its own.
    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(), [](StudentSeat* s) {
            return s->state().phase == SeatPhase::Question && s->state().question.number == 1 &&
                   s->state().of != 0;
        });
    }));
    const std::string rightText = "R" + KeyOf(ann.state().question);
    auto positionOf = [](const StudentSeat& s, const std::string& text) {
        const auto& a = s.state().question.answers;
        return static_cast<int32_t>(std::find(a.begin(), a.end(), text) - a.begin()) + 1;
    };
    for (StudentSeat* s : all) {
        EXPECT_EQ(s->state().mode, "everyone");
        EXPECT_EQ(s->state().answered, 0);
        EXPECT_EQ(s->state().of, 3) << "the teacher does not play";
        EXPECT_EQ(s->RightPositionForRigs(), 0) << "no seat is told before the reveal";
    }
    const int32_t annAt = positionOf(ann, rightText);
    const int32_t bobAt = annAt == 1 ? 2 : 1;
    EXPECT_TRUE(ann.Answer(annAt));
    EXPECT_FALSE(ann.Answer(bobAt)) << "one answer a question";
    EXPECT_TRUE(bob.Answer(positionOf(bob, ann.state().question.answers[bobAt - 1])));
    ASSERT_TRUE(Until([&] { return cid.state().answered == 2; }));
    EXPECT_EQ(ann.state().phase, SeatPhase::Locked);
    EXPECT_EQ(ann.state().chosen, annAt) << "the answer stays marked";
    EXPECT_EQ(cid.state().phase, SeatPhase::Question) << "nothing locks for the others";
    EXPECT_TRUE(ann.state().takenBy.empty());
    // Cid's answer is the last: the reveal follows at once, well before the countdown's end.
    EXPECT_TRUE(cid.Answer(positionOf(cid, rightText)));
    ASSERT_TRUE(Until([&] {
        return std::all_of(all.begin(), all.end(),
                           [](StudentSeat* s) { return s->state().phase == SeatPhase::Reveal; });
    }));
    EXPECT_GT(cid.state().left, 0);
    for (StudentSeat* s : all)
        EXPECT_EQ(s->state().question.answers[s->state().right - 1], rightText);
    EXPECT_EQ(ann.state().banner, "right");
    EXPECT_EQ(ann.state().points, 10);
    EXPECT_EQ(bob.state().banner, "wrong");
    EXPECT_EQ(bob.state().points, -10);
    EXPECT_EQ(cid.state().banner, "right");
    ASSERT_TRUE(Until(
        [&] {
            return std::all_of(all.begin(), all.end(), [](StudentSeat* s) {
                return s->state().phase == SeatPhase::Results;
            });
        },
        30));
    // Three rows, no teacher's; Ann and Cid share the first place.
    ASSERT_EQ(ann.state().results.size(), 3u);
    EXPECT_EQ(ann.state().rank, 1);
    EXPECT_EQ(cid.state().rank, 1);
    EXPECT_EQ(bob.state().rank, 3);
    EXPECT_EQ(ann.state().mine.size(), 1u);
}

}  // namespace
}  // namespace qm
