// The host's browser seats: each browser student is a headless student device with the game
// installed, joined to the host's own game server over loopback as any device joins, so every
// rule (admission, capacity, names, one answer a turn, kick, rejoin, the report) is the same
// code. All seats step on one thread of their own; the web thread only posts to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "web/seat.h"

namespace qm {

class DeviceSeats : public web::SeatHub {
  public:
    struct Options {
        std::string address = "127.0.0.1";  // the host's game server
        uint16_t port = 0;
        uint32_t seed = 0;
        size_t maxSeats = 1024;
        // A seat left by its browser keeps its place this long for a rejoin.
        double keepSeconds = 1800;
    };
    explicit DeviceSeats(Options options);
    ~DeviceSeats() override;  // every seat leaves
    DeviceSeats(const DeviceSeats&) = delete;
    DeviceSeats& operator=(const DeviceSeats&) = delete;

    std::unique_ptr<web::SeatBridge> Open(web::StateCallback onState) override;
    size_t seats() const;  // devices running now

    struct Impl;  // the seat thread's, in the source

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
