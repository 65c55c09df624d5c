// A student seat: one student of a class game played with no screen. It joins a host like any
// device (the host admits, names, bounds and records it with the same code), keeps a snapshot of
// what its student would see, tells when that snapshot changes, and takes the student's choices.
// The host runs one per browser student; `quillmark bot` runs many.
//
// Seats live on a SeatLoop, and many share one thread: the loop sleeps until a seat's network
// has something, a seat's timed step is due or work is posted, then steps only those seats.
// Everything on a seat and on the loop runs on the loop's thread; other threads reach them only
// through SeatLoop::Post.
//
//   qm::SeatLoop loop;                       // on the thread that will run it
//   qm::StudentSeat& seat = loop.Add();
//   seat.onChanged = [](const qm::SeatState& s) { /* send s to the page */ };
//   seat.Join({.name = "Ali", .address = "192.168.1.20:5127"});
//   loop.Run();                              // until Stop(), from any thread
//   // elsewhere: loop.Post([&] { seat.Answer(2); });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

// Where and as whom a seat joins.
struct SeatJoin {
    std::string name;      // as typed; the host may admit it under another
    std::string address;   // ADDRESS, ADDRESS:PORT or the host's join code
    uint16_t port = 5127;  // when the address names none
    // A token from an earlier snapshot of a seat of this game: the host gives back that seat's
    // player (its id and answers so far) instead of a newcomer.
    std::string token;
};

enum class SeatPhase {
    Join,        // not joined yet
    Connecting,  // on its way in
    Lobby,       // admitted, waiting for the teacher
    Ready,       // the game has started, the first question is on its way
    Question,    // answers open
    Locked,      // the question was taken, or this seat answered and waits
    Reveal,      // the right answer is shown
    Results,     // the game is over: the table
    Lost,        // the host is gone; the seat tries to come back by itself
    Refused,     // turned away: see reason
};
// "join", "connecting", "lobby", "ready", "question", "locked", "reveal", "results", "lost",
// "refused".
const char* SeatPhaseName(SeatPhase phase);

struct SeatQuestion {
    int32_t number = 0, of = 0;  // its number in the game, of how many
    std::string text;
    std::vector<std::string> answers;  // in this seat's order, 2 to 4
    int32_t time = 0;                  // seconds to answer; 0 untimed
    bool operator==(const SeatQuestion&) const = default;
};

struct SeatResultRow {
    int32_t rank = 0;  // equal scores share a rank
    std::string name;
    int32_t questions = 0, answers = 0, right = 0, wrong = 0, score = 0;
    bool operator==(const SeatResultRow&) const = default;
};

struct SeatAnswer {
    std::string question, right, mine;
    int32_t score = 0;
    bool operator==(const SeatAnswer&) const = default;
};

// What the seat's student would see, whole. Fields that do not apply are empty or 0.
struct SeatState {
    SeatPhase phase = SeatPhase::Join;
    std::string mode = "first";  // "first": the first answer takes the question; "everyone"
    std::string game, host;      // the game's name and its host's
    int32_t players = 0, capacity = 0;
    std::string name;   // this seat's name as admitted
    int32_t id = 0;     // its player id
    std::string token;  // keep it to take the seat back (SeatJoin::token)
    SeatQuestion question;
    int32_t left = -1;             // seconds left on the host's countdown; -1 untimed or not known
    int32_t chosen = 0;            // the position this seat chose
    std::string takenBy;           // who took the question
    int32_t takenAt = 0;           // at which position of this seat's order
    int32_t right = 0;             // the right answer's position, from the reveal on
    int32_t answered = 0, of = 0;  // everyone answers: how many have, of how many
    std::string banner;            // "right", "wrong", "timeout" or "", with points
    int32_t points = 0;
    int32_t score = 0;
    std::vector<SeatResultRow> results;  // in the host's order
    int32_t rank = 0;                    // this seat's
    std::vector<SeatAnswer> mine;        // this seat's own answers
    // With Refused or Lost: "full", "started", "removed", "code", "needCode", "codeGuesses"
    // (too many wrong codes from this address), "name", "busy", "lost" or "other", and the
    // host's own text of it (English).
    std::string reason, text;
    bool operator==(const SeatState&) const = default;
};

class SeatLoop;

class StudentSeat {
  public:
    ~StudentSeat();
    StudentSeat(const StudentSeat&) = delete;
    StudentSeat& operator=(const StudentSeat&) = delete;

    // Joins (again, after a refusal or Leave). A bad address ends at once in Refused.
    void Join(SeatJoin join);
    // The answer at this position (1 to 4, as this seat shows them); false when no question is
    // open to this seat.
    bool Answer(int32_t position);
    // Leaves the game; the snapshot goes back to Join.
    void Leave();

    const SeatState& state() const;
    // After every change of the snapshot, on the loop's thread, at the end of the seat's step.
    std::function<void(const SeatState&)> onChanged;

    // Runs `fn` after this many seconds of the seat's clock (a rig's think time).
    void After(double seconds, std::function<void()> fn);
    // The right answer's position while a question is open, where this game tells every device
    // before the reveal (0 otherwise). For rigs that answer right or wrong on purpose; a page
    // must never be given it.
    int32_t RightPositionForRigs() const;
    // The wall-clock time (steady clock, microseconds) at which each question was first shown
    // here, by number; for rigs that measure delivery.
    const std::vector<std::pair<int32_t, int64_t>>& questionsSeen() const;
    // The same, as each question is shown, with its text; for a rig that prints them as it goes.
    std::function<void(int32_t number, int64_t wallMicros, const std::string& text)>
        onQuestionShown;
    // The lobby's players as (id, name), in the host's order; for a rig that prints them.
    std::vector<std::pair<int32_t, std::string>> PlayersForRigs() const;
    // Lost, and still trying to come back; false once the seat has given up.
    bool TriesToRejoin() const;
    // Lines this seat's device logged at warning level or above, as "TEXT"; a rig may print them.
    std::function<void(const std::string&)> onWarning;

  private:
    friend class SeatLoop;
    struct Impl;
    StudentSeat(SeatLoop& loop, uint32_t seed);
    // The loop's side: when the seat next has work (steady clock, microseconds), and its step.
    int64_t DueAtMicros() const;
    void Step(int64_t nowMicros);
    std::unique_ptr<Impl> impl_;
};

class SeatLoop {
  public:
    struct Options {
        // The seats' clocks run this many times faster than the wall (rigs).
        double speed = 1;
    };
    SeatLoop();
    explicit SeatLoop(Options options);
    ~SeatLoop();
    SeatLoop(const SeatLoop&) = delete;
    SeatLoop& operator=(const SeatLoop&) = delete;

    // A new seat, with its own random seed (answer orders); it lives until Remove or the loop's
    // end.
    StudentSeat& Add(uint32_t seed = 0);
    // The seat leaves its game and goes at the end of this step; no call on it after this.
    void Remove(StudentSeat& seat);
    size_t size() const;

    // Steps the loop until Stop() or until `done` (asked after every step) says so.
    void Run(const std::function<bool()>& done = {});
    // One step: waits at most `maxWaitSeconds` for the first thing due, then runs what is due.
    void RunOnce(double maxWaitSeconds);
    // Any thread: runs `work` on the loop's thread at its next step; false when the loop has
    // stopped or too much is waiting.
    bool Post(std::function<void()> work);
    // Any thread: Run returns after its current step.
    void Stop();

  private:
    friend class StudentSeat;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
