// The students' web port: the page, its assets and one WebSocket per browser at /ws, on a port
// of its own beside the game server. A browser is a student seat, a player of the class game
// that the host runs like any device; this layer only carries the seat's snapshots to the page
// and the page's choices to the seat. It knows no game rules and reaches no teacher's control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::web {

struct SeatQuestion {
    int32_t n = 0, of = 0;
    std::string text;
    std::vector<std::string> answers;  // in this seat's order
    int32_t time = 0;                  // seconds; 0 untimed
    bool operator==(const SeatQuestion&) const = default;
};

struct SeatResult {
    int32_t rank = 0;
    std::string name;
    int32_t questions = 0, answers = 0, right = 0, wrong = 0, score = 0;
    bool operator==(const SeatResult&) const = default;
};

struct SeatAnswer {
    std::string question, right, mine;
    int32_t score = 0;
    bool operator==(const SeatAnswer&) const = default;
};

// What the page shows, whole: the seat's state after every change. Counts of -1 and empty texts
// do not apply and are left out of the message.
struct SeatState {
    std::string phase = "join";
    std::string mode, game, host, name, token;
    int32_t players = -1, capacity = -1;
    std::optional<SeatQuestion> question;
    int32_t left = -1;
    int32_t chosen = 0;
    std::string takenBy;
    int32_t takenAt = 0;
    int32_t answered = -1, of = -1;
    int32_t right = 0;
    std::string banner;
    std::optional<int32_t> points;
    int32_t score = -1;
    std::vector<SeatResult> results;
    int32_t rank = 0;
    std::vector<SeatAnswer> mine;
    std::string reason, text;
    bool operator==(const SeatState&) const = default;
};

// One browser's seat. Calls come from the web thread and must not block on the game.
class SeatBridge {
  public:
    // The browser went away without leaving: the seat keeps its place for a rejoin with its
    // token. No state callback runs once this returns.
    virtual ~SeatBridge() = default;
    // Join the game, or with a token from an earlier state take that seat back.
    virtual void Join(std::string name, std::string code, std::string token) = 0;
    virtual void Answer(int32_t position) = 0;  // 1-4 as the seat shows them
    virtual void Leave() = 0;
};

// Called on any thread, after every change of the seat's state.
using StateCallback = std::function<void(const SeatState&)>;

class SeatHub {
  public:
    virtual ~SeatHub() = default;
    // peer: the browser's address, what the hub bounds per device.
    virtual std::unique_ptr<SeatBridge> Open(StateCallback onState, std::string peer) = 0;
};

}  // namespace qm::web
