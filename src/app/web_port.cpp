#include "app/web_port.h"

#include <memory>
#include <optional>
#include <random>

#include "app/web_seats.h"
#include "lan/network_manager.h"
#include "net/network.h"
#include "scenes/game.h"
#include "web/web_server.h"

namespace qm {

namespace {

struct WebPortState {
    WebPortOptions options;
    std::function<void(const std::string&)> report;
    std::unique_ptr<DeviceSeats> seats;
    std::unique_ptr<web::WebServer> server;
    std::string address;
    bool failed = false;  // for this run of the game server: reported once

    ~WebPortState() { Close(); }

    void Close() {
        if (server) server->Stop();  // the bridges go before their seats
        server.reset();
        seats.reset();
        address.clear();
    }

    void Step(Device& d) {
        net::Network& n = net::Net(d);
        const bool hosting = n.serverRunning() && n.serverPort() != 0;
        if (!hosting) {
            if (server && report) report("web closed");
            Close();
            failed = false;
            return;
        }
        if (server || failed) return;
        const NetworkManager* manager = NetworkManager::instance(d);
        const std::string gameBind = manager ? manager->serverBindAddress : "0.0.0.0";
        DeviceSeats::Options seatOptions;
        seatOptions.address = gameBind == "0.0.0.0" ? "127.0.0.1" : gameBind;
        seatOptions.port = n.serverPort();
        seatOptions.seed = std::random_device{}();  // the host's own draws stay its own
        seatOptions.maxSeats = static_cast<size_t>(options.maxSeats);
        web::WebOptions webOptions;
        webOptions.bind = options.bind == "0.0.0.0" ? gameBind : options.bind;
        webOptions.port = static_cast<uint16_t>(options.port);
        webOptions.limits.maxPerAddress = static_cast<size_t>(options.perAddress);
        const std::string folder = AssetsDir(d) + "/web";
        auto page = web::PageFiles::Read(folder);
        if (!page) {
            // The seats still play over /ws; a browser gets no page to start from.
            const std::string line = "web error: the students' page is missing: " + page.error();
            d.log().Warning(line);
            if (report) report(line);
        }
        auto hub = std::make_unique<DeviceSeats>(seatOptions);
        auto webServer = std::make_unique<web::WebServer>();
        auto started =
            webServer->Start(webOptions, page ? std::move(*page) : web::PageFiles{}, *hub);
        if (!started) {
            failed = true;
            const std::string line = "web error: " + started.error();
            d.log().Warning(line);
            if (report) report(line);
            return;
        }
        seats = std::move(hub);
        server = std::move(webServer);
        const std::string shown =
            webOptions.bind == "0.0.0.0" ? net::InternalIPv4() : webOptions.bind;
        address = "http://" + shown + ":" + std::to_string(server->port());
        d.log().Info("Students join from a browser at " + address);
        if (report) report("web address=" + address + " port=" + std::to_string(server->port()));
    }
};

}  // namespace

void InstallWebPort(Device& d, WebPortOptions options,
                    std::function<void(const std::string&)> report) {
    if (!options.enabled) return;
    auto& state = d.Statics<WebPortState>();
    state.options = std::move(options);
    state.report = std::move(report);
    d.frameSteps.push_back([&d, &state] { state.Step(d); });
}

std::string WebAddress(Device& d) {
    return d.Statics<WebPortState>().address;
}

}  // namespace qm
