#include "app/web_port.h"

#include <qrencode.h>

#include <memory>
#include <optional>

#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "scenes/game.h"
#include "scenes/ui_kit.h"
#include "web/seat_loop_hub.h"
#include "web/web_server.h"

namespace qm {

namespace {

// The grid's right edge on a wide screen and its bottom on a tall one, beside the browser
// panel and without it.
constexpr float kGridRightBesideWeb = 0.70f, kGridRight = 0.97f;
constexpr float kGridBottomBelowWeb = 0.44f, kGridBottom = 0.095f;

// The waiting window's browser panel: the address and its QR code while the port serves; the
// QR code's address also carries the join code, so a phone that scans it types nothing.
void ShowWebJoin(Device& d, const std::string& address, const std::string& scanned) {
    GameObject* card = d.Find("Canvas/WaitWindow/Card");
    GameObject* panel = card ? card->Find("WebJoin") : nullptr;
    if (!panel) return;
    const bool on = !address.empty();
    panel->SetActive(on);
    if (GameObject* text = panel->Find("Address"))
        if (auto* t = text->GetComponent<Text>()) t->text = address;
    if (GameObject* code = panel->Find("Code"))
        if (auto* image = code->GetComponent<RawImage>())
            image->texture = on ? QrTexture(scanned.empty() ? address : scanned) : nullptr;
    const bool tall = kit::IsTall(d);
    for (const char* name : {"Players", "PlayersTable"}) {
        GameObject* grid = card->Find(name);
        auto* r = grid ? grid->GetComponent<kit::Responsive>() : nullptr;
        auto* rt = grid ? grid->GetComponent<RectTransform>() : nullptr;
        if (!r || !rt) continue;
        r->wide.max.x = on ? kGridRightBesideWeb : kGridRight;
        r->tall.min.y = on ? kGridBottomBelowWeb : kGridBottom;
        const kit::Anchors& now = tall ? r->tall : r->wide;
        rt->anchorMin = now.min;
        rt->anchorMax = now.max;
    }
    // Fewer, wider cells beside the panel, so names keep their room.
    if (UI_NetworkManager* ui = UI_NetworkManager::instance(d))
        ui->Players_WideColumns = on ? 4 : 6;
}

struct WebPortState {
    WebPortOptions options;
    std::function<void(const std::string&)> report;
    std::unique_ptr<web::SeatLoopHub> seats;
    std::unique_ptr<web::WebServer> server;
    std::string address;
    std::string scanned;                  // the address with the join code, for the QR code
    std::string shownAddress;             // what the waiting window shows
    const GameObject* shownIn = nullptr;  // the window it was shown in (a new menu makes anew)
    bool failed = false;                  // for this run of the game server: reported once

    ~WebPortState() { Close(); }

    void Close() {
        if (server) server->Stop();  // the bridges go before their seats
        server.reset();
        seats.reset();
        address.clear();
        scanned.clear();
    }

    void Step(Device& d) {
        Open(d);
        const GameObject* window = d.Find("Canvas/WaitWindow/Card/WebJoin");
        if (window && (window != shownIn || address != shownAddress ||
                       window->activeSelf() == address.empty())) {
            shownIn = window;
            shownAddress = address;
            ShowWebJoin(d, address, scanned);
        }
    }

    void Open(Device& d) {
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
        web::SeatLoopHub::Options seatOptions;
        seatOptions.address = gameBind == "0.0.0.0" ? "127.0.0.1" : gameBind;
        seatOptions.port = n.serverPort();
        seatOptions.maxSeats = static_cast<size_t>(options.maxSeats);
        if (manager) {
            seatOptions.joinKey = manager->joinKey();
            seatOptions.needJoinKey = manager->joinKeyNeeded();
        }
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
        auto hub = std::make_unique<web::SeatLoopHub>(seatOptions);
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
        // Without its hyphens, so the QR code stays small; the page reads it either way.
        std::string code =
            manager ? manager->JoinCode(gameBind == "0.0.0.0" ? net::InternalIPv4() : gameBind)
                    : "";
        std::erase(code, '-');
        scanned = code.empty() ? "" : address + "/?code=" + code;
        d.log().Info("Students join from a browser at " + address);
        if (report) report("web address=" + address + " port=" + std::to_string(server->port()));
    }
};

}  // namespace

TextureRef QrTexture(const std::string& text) {
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return nullptr;
    constexpr int kQuiet = 4;  // modules of white around it, as readers need
    auto picture = std::make_shared<TextureData>();
    picture->name = "QR " + text;
    const int n = code->width + 2 * kQuiet;
    picture->width = picture->height = n;
    picture->cells.assign(static_cast<size_t>(n) * n, false);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            picture->cells[static_cast<size_t>(y + kQuiet) * n + x + kQuiet] =
                code->data[y * code->width + x] & 1;
    QRcode_free(code);
    return picture;
}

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
