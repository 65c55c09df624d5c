// The host's waiting window on a 1920x1080 projector while its web port serves: the QR code as
// the window draws it, read back by a real QR reader, is the address that serves the page with
// the game's join code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/web_port.h"
#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "platform/draw_list.h"
#include "platform/layout.h"
#include "platform/png.h"
#include "scenes/game.h"
#include "web_client.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct FixedWidth : TextMeasurer {
    int Width(std::string_view s, int px, bool) override {
        return static_cast<int>(s.size()) * px / 2;
    }
    LineMetrics Lines(std::string_view, int px, bool) override { return {px, px, px * 6 / 5}; }
    int CaretX(std::string_view, size_t caret, int px, bool) override {
        return static_cast<int>(caret) * px / 2;
    }
};

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(LobbyQrCode, TheProjectorsCodeReadsBackAsTheAddressThatServesThePage) {
    if (std::system("command -v zbarimg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    Device d;
    d.Statics<GameAssets>().dir = QM_SOURCE_DIR "/assets";
    d.settings().SetForThisRun(net::kBroadcastAddressSetting, "127.255.255.255");
    InstallGame(d);
    WebPortOptions web;
    web.port = 0;
    web.bind = "127.0.0.1";
    InstallWebPort(d, web, nullptr);
    const CanvasScale scale = ComputeCanvasScale(1920, 1080);
    d.screenSize = scale.size;
    d.LoadSceneNow("MainMenu");
    d.Frame();

    // What the teacher does on the create window, on this machine's loopback only.
    UI_NetworkManager* ui = UI_NetworkManager::instance(d);
    NetworkManager* manager = NetworkManager::instance(d);
    ASSERT_TRUE(ui && manager && ui->PlayerName_input);
    manager->serverTcpPort = 0;
    manager->serverBindAddress = "127.0.0.1";
    manager->LobbyPort = static_cast<uint16_t>(20000 + (getpid() * 7 + 13) % 20000);
    ui->PlayerName_input->SetText("Teacher");
    if (ui->ServerName_input) ui->ServerName_input->SetText("Projector");
    d.Call(*ui, "btn_Create_Server");
    GameObject* code = nullptr;
    for (int i = 0; i < 500; ++i) {
        d.Frame();
        code = d.Find("Canvas/WaitWindow/Card/WebJoin/Code");
        if (!WebAddress(d).empty() && code && code->activeInHierarchy()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string address = WebAddress(d);
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    ASSERT_TRUE(code && code->activeInHierarchy());

    FixedWidth measurer;
    DrawListBuilder builder(measurer);
    const DrawList list = builder.Build(d, FrameState{}, scale.factor);
    RgbaImage image{1920, 1080, std::vector<uint8_t>(1920u * 1080u * 4, 128)};
    float side = 0, cell = 1e9f;
    int fills = 0;
    for (const DrawCmd& c : list) {
        if (c.source != code || c.kind != DrawCmd::Kind::Fill) continue;
        if (fills++ == 0)
            side = c.rect.w;  // the white square first
        else
            cell = std::min(cell, c.rect.h);
        for (int y = static_cast<int>(c.rect.y); y < static_cast<int>(c.rect.y + c.rect.h); ++y)
            for (int x = static_cast<int>(c.rect.x); x < static_cast<int>(c.rect.x + c.rect.w);
                 ++x) {
                if (x < 0 || y < 0 || x >= 1920 || y >= 1080) continue;
                uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 1920 + x) * 4];
                p[0] = c.color.r;
                p[1] = c.color.g;
                p[2] = c.color.b;
                p[3] = 255;
            }
    }
    ASSERT_GT(fills, 50) << "no code drawn";
    // Read from the back of a room: a third of the screen's height, modules of 8 pixels or more.
    EXPECT_GE(side, 360.f);
    EXPECT_GE(cell, 8.f);
    const fs::path png =
        fs::temp_directory_path() / ("qm-lobby-qr-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(WritePng(png.string(), image));
    std::string read = Output("zbarimg --raw -q " + png.string());
    fs::remove(png);
    while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.pop_back();
    // The address, with the game's join code so that a phone that scans it types nothing.
    std::string joinCode = manager->JoinCode("127.0.0.1");
    ASSERT_EQ(joinCode.size(), 19u);
    std::erase(joinCode, '-');
    EXPECT_EQ(read, address + "/?code=" + joinCode);

    // That address answers: with the page once it is installed, never with another file.
    const auto port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    const int status = testing::StatusOf(
        testing::RawHttp(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(status, fs::exists(QM_SOURCE_DIR "/assets/web/index.html") ? 200 : 404);
}

TEST(LobbyQrCode, TheCodeHasItsQuietZoneAndRefusesWhatDoesNotFit) {
    TextureRef qr = QrTexture("http://192.168.100.200:5129");
    ASSERT_TRUE(qr);
    ASSERT_EQ(qr->width, qr->height);
    const int n = qr->width;
    for (int i = 0; i < n; ++i)
        for (int q = 0; q < 4; ++q) {
            EXPECT_FALSE(qr->cells[static_cast<size_t>(q) * n + i]);          // top
            EXPECT_FALSE(qr->cells[static_cast<size_t>(n - 1 - q) * n + i]);  // bottom
            EXPECT_FALSE(qr->cells[static_cast<size_t>(i) * n + q]);          // left
            EXPECT_FALSE(qr->cells[static_cast<size_t>(i) * n + n - 1 - q]);  // right
        }
    // The finder pattern's corner module is dark.
    EXPECT_TRUE(qr->cells[static_cast<size_t>(4) * n + 4]);
    EXPECT_FALSE(QrTexture(std::string(5000, 'a')));
}

}  // namespace
}  // namespace qm
