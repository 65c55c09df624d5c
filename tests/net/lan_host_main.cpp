// qm_lan_host NAME LOBBY_PORT SECONDS [BROADCAST]: hosts a game that announces itself for a
// while, for the tests that run it in a network namespace of their own. Prints "ready PORT".
// qm_lan_host --address: prints the address a host shows its students (InternalIPv4).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "net/network.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--address") {
        std::printf("%s\n", qm::net::InternalIPv4().c_str());
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: qm_lan_host NAME LOBBY_PORT SECONDS [BROADCAST]\n");
        return 2;
    }
    qm::Device d;
    if (argc > 4) d.settings().SetString(qm::net::kBroadcastAddressSetting, argv[4]);
    qm::net::ServerOptions o;
    o.tcpPort = 0;
    o.lobby = true;
    o.lobbyPort = static_cast<uint16_t>(std::atoi(argv[2]));
    o.name = argv[1];
    o.capacity = 30;
    o.timeouts.announce = 0.2;
    qm::net::Network& n = qm::net::Net(d);
    if (!n.StartServer(o)) {
        for (auto& l : d.log().lines()) std::fprintf(stderr, "%s\n", l.text.c_str());
        return 1;
    }
    n.ConnectToOwnServer();
    std::printf("ready %u\n", static_cast<unsigned>(n.serverPort()));
    std::fflush(stdout);
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(int(std::atof(argv[3]) * 1000));
    bool joined = false;
    while (std::chrono::steady_clock::now() < end) {
        d.Frame();
        // Only players in the channel count, as the host's own connection is once it joined.
        if (!joined && n.connected()) {
            n.JoinChannel(0);
            joined = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
