// The fixture of the hostile suites: a host and one honest student on loopback with short
// clocks, peers that speak raw bytes, and the check that the honest pair still talks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_devices.h"
#include "net/raw_peer.h"

namespace qm::testing {

using net::Net;
using net::Target;
namespace wire = net::wire;

inline std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

inline std::string Frame(const std::string& payload) {
    return net::MakeFrame(payload);
}

inline std::vector<std::string> Starting(const Probe& p, const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& r : p.received)
        if (r.what.rfind(prefix, 0) == 0) out.push_back(r.what);
    return out;
}

inline int CountOf(const Probe& p, const std::string& prefix) {
    return static_cast<int>(Starting(p, prefix).size());
}

// A host and one honest student with short clocks, so deadlines pass within the test.
class Hostile : public ::testing::Test {
  public:
    void SetUp() override {
        net::ServerOptions o = LoopbackServer();
        o.timeouts = clocks;
        for (NetDevice* d : {&host, &student}) d->net().SetTimeouts(clocks);
        ASSERT_TRUE(host.net().StartServer(o));
        port = host.net().serverPort();
        host.Join();
        ASSERT_TRUE(run.Until([&] { return host.net().inChannel(); }));
        student.Join(port);
        ASSERT_TRUE(run.Until([&] { return student.net().inChannel(); }));
    }

    // The honest pair still talks, both ways, in order.
    void ExpectHonestTraffic(int calls = 20) {
        int before = CountOf(*student.probe, "count");
        for (int32_t i = 0; i < calls; ++i) {
            host.net().Send("Probe", "Count", Target::Others, {i});
            student.net().Send("Probe", "Count", Target::Others, {i});
        }
        ASSERT_TRUE(run.Until([&] {
            return CountOf(*student.probe, "count") == before + calls &&
                   CountOf(*host.probe, "count") == before + calls;
        }));
        for (const Probe* p : {student.probe, host.probe}) {
            auto got = Starting(*p, "count");
            for (int32_t i = 0; i < calls; ++i)
                EXPECT_EQ(got[before + i], "count " + std::to_string(i));
        }
    }

    bool HostLogged(const std::string& part) {
        return run.Until([&] { return LogHas(host.device.log(), part); });
    }

    net::Timeouts clocks{.handshake = 0.4, .heartbeat = 0.1, .silence = 0.6};
    NetDevice host{"Host"};
    NetDevice student{"Honest"};
    LanRun run{&host.device, &student.device};
    uint16_t port = 0;
};

inline std::string CallPayload(int kind, const std::string& op, const std::string& args) {
    return Bytes({0x96, 0x05, kind, 0x00, 0xa5}) + "Probe" + Bytes({0xa0 | int(op.size())}) + op +
           args;
}

// Peers that never ping, kept by a long silence limit so that only their own fault ends them.
class QuietPeers : public Hostile {
  public:
    QuietPeers() { clocks.silence = 60; }
};

}  // namespace qm::testing
