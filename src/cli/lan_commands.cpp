// `lan list`: the games announced on the local network, as the join window would list them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "engine/engine.h"
#include "engine/pacer.h"
#include "net/network.h"

namespace qm::cli {
namespace {

// Keeps a device running for a set time so that the network layer can collect announced games,
// then prints the list it has built. AddLanCommands binds the command line to one ListOptions, and
// its callback passes that to List and stores the exit code in the shared CommandStatus. List
// applies the broadcast override before it touches the network, starts listening before it asks
// for games, and reads the list only after the frame loop has ended.
struct ListOptions {
    double seconds = 2;  // announcements come every second; two catch at least one
    int lobbyPort = net::kDefaultLobbyPort;
    std::string broadcast;
};

int List(const ListOptions& o) {
    Device d;  // no data folder: nothing is stored
    if (!o.broadcast.empty())
        d.settings().SetForThisRun(net::kBroadcastAddressSetting, o.broadcast);
    net::Network& n = net::Net(d);
    if (auto listening = n.StartListening(static_cast<uint16_t>(o.lobbyPort)); !listening) {
        std::fprintf(stderr, "Lobby: %s\n", listening.error().c_str());
        return kExitFileError;
    }
    n.RefreshGames();
    const double end = FramePacer::WallSeconds() + o.seconds;
    FramePacer pacer(FramePacer::WallSeconds(), 1, FramePacer::Framing::Fixed);
    // The time is read afresh on each pass, and the pacer says how many frames are due, so a late
    // wake-up is followed by as many steps as the pacer reports.
    for (double now = FramePacer::WallSeconds(); now < end; now = FramePacer::WallSeconds()) {
        FramePacer::Steps due = pacer.Due(now);
        for (int i = 0; i < due.count; ++i) d.Frame(due.micros);
        // The sleep is capped by the time left: with 0.1 s to go and a pacer wait of 0.5 s, it
        // sleeps 0.1 s.
        std::this_thread::sleep_for(std::chrono::duration<double>(
            std::min(pacer.WaitSeconds(FramePacer::WallSeconds(), true), end - now)));
    }
    // One line per game: name, address:port, players/capacity, tab-separated for scripts.
    for (const net::GameEntry& g : n.games())
        std::printf("%s\t%s:%u\t%d/%d players\n", net::EscapeControls(g.name).c_str(),
                    g.address.c_str(), static_cast<unsigned>(g.port), g.players, g.capacity);
    // Goes to the error stream, so a script reading the list gets empty output; hearing no game
    // still exits with kExitOk.
    if (n.games().empty()) std::fprintf(stderr, "No games heard in %g s\n", o.seconds);
    return kExitOk;
}

}  // namespace

void AddLanCommands(CLI::App& app, CommandStatus& status) {
    CLI::App* group = app.add_subcommand("lan", "Games on the local network");
    group->require_subcommand(1);
    auto opt = std::make_shared<ListOptions>();
    CLI::App* list = group->add_subcommand(
        "list", "Listen for announced games, ask for them, print them (name, address, players)");
    list->add_option("--seconds", opt->seconds, "How long to listen")
        ->check(CLI::Range(0.1, 3600.0));
    list->add_option("--lobby-port", opt->lobbyPort, "The lobby's UDP port")
        ->check(CLI::Range(1, 65535));
    list->add_option("--broadcast", opt->broadcast,
                     "Where queries go instead of every interface's broadcast address");
    list->callback([&status, opt] { status.exit = List(*opt); });
}

}  // namespace qm::cli
