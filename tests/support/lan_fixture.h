// Several devices over real loopback sockets, stepped side by side.
//
//   qm::Device host, student;
//   qm::testing::LanRun run({&host, &student});
//   ASSERT_TRUE(run.Until([&] { return Net(student).inChannel(); }));
//   run.For(0.2);  // let things settle (or show that nothing more arrives)
//
// Each step runs one frame (Device::Frame, 1/60 s of virtual time) on every device in the
// order given, then sleeps a moment of real time so that the sockets and the server threads
// deliver. Until() stops as soon as the condition holds, or after a real-time limit (5 s by
// default) and then returns false; For() steps for a fixed real time. Virtual time moves
// faster than real time, so timed calls of a second take well under one.
//
// ServerOn() and LoopbackServer() give the options for a server on an ephemeral loopback port,
// so that tests never meet each other or the network; LoopbackLobbyPort() a lobby port of this
// test process, with announcements kept on 127.255.255.255 by UseLoopbackLobby().
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "net/network.h"

namespace qm::testing {

class LanRun {
  public:
    LanRun(std::initializer_list<Device*> devices) : devices_(devices) {}
    explicit LanRun(std::vector<Device*> devices) : devices_(std::move(devices)) {}

    // Steps until cond holds (checked before each step) or maxSeconds of real time pass.
    bool Until(const std::function<bool()>& cond, double maxSeconds = 5) {
        auto end = Clock::now() + Seconds(maxSeconds);
        while (!cond()) {
            if (Clock::now() >= end) return false;
            Step();
        }
        return true;
    }

    // Steps for a fixed real time.
    void For(double seconds) {
        auto end = Clock::now() + Seconds(seconds);
        while (Clock::now() < end) Step();
    }

    void Step() {
        for (Device* d : devices_) d->Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    void Add(Device* d) { devices_.push_back(d); }

  private:
    using Clock = std::chrono::steady_clock;
    static Clock::duration Seconds(double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }
    std::vector<Device*> devices_;
};

// A game server on 127.0.0.1 with a port the system picks.
inline net::ServerOptions LoopbackServer() {
    net::ServerOptions o;
    o.tcpPort = 0;
    o.bindAddress = "127.0.0.1";
    return o;
}

// A lobby port of this process, so that concurrent test processes do not hear each other.
inline uint16_t LoopbackLobbyPort(int offset = 0) {
    return static_cast<uint16_t>(20000 + (::getpid() * 7 + offset) % 20000);
}

// Announcements and queries of this device go to loopback's broadcast address only.
inline void UseLoopbackLobby(Device& d) {
    d.settings().SetString(net::kBroadcastAddressSetting, "127.255.255.255");
}

}  // namespace qm::testing
