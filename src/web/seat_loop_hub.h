// The host's browser seats: each browser is a StudentSeat of the class game, joined to the
// host's own game server over loopback as any device joins, so every rule (admission, capacity,
// names, one answer a turn, kick, rejoin, the report) is the same code. All seats step on one
// SeatLoop on a thread of its own; the web thread only posts to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "quiz/student_seat.h"
#include "web/seat.h"

namespace qm::web {

class SeatLoopHub : public SeatHub {
  public:
    struct Options {
        std::string address = "127.0.0.1";  // the host's game server
        uint16_t port = 0;
        size_t maxSeats = 1024;
        // A seat left by its browser keeps its place this long for a rejoin, and a minute once
        // its game is over.
        double keepSeconds = 1800;
        // The game's key (NetworkManager::joinKey): a page whose code carries another is
        // refused ("code"), and with needJoinKey one whose code carries none ("needCode"),
        // unless it comes back with a token of a seat of this game. Past wrongJoinCodesPerMinute
        // wrong ones a browser's address has its codes refused unread ("codeGuesses") for the rest
        // of the minute.
        std::string joinKey;
        size_t wrongJoinCodesPerMinute = 10;
        bool needJoinKey = false;
    };
    explicit SeatLoopHub(Options options);
    ~SeatLoopHub() override;  // every seat leaves
    SeatLoopHub(const SeatLoopHub&) = delete;
    SeatLoopHub& operator=(const SeatLoopHub&) = delete;

    std::unique_ptr<SeatBridge> Open(StateCallback onState, std::string peer) override;

    struct Impl;  // the loop thread's, in the source

  private:
    std::unique_ptr<Impl> impl_;
};

// The page's view of a seat's snapshot: the fields that apply to its phase.
SeatState PageState(const qm::SeatState& seat);

}  // namespace qm::web
