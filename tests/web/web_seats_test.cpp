// Browser seats on a host in this process: a page that comes back with its token takes its seat
// back rather than a new one, and a student the host removed is told so, then and when it comes
// back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/web_port.h"
#include "common/lan_statics.h"
#include "lan/join_code.h"
#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/network.h"
#include "scenes/game.h"
#include "support/child_process.h"
#include "web_client.h"

namespace qm {
namespace {

using testing::WsClient;
using Json = nlohmann::json;

// A host device with its web port on 127.0.0.1, its frames on a thread of their own; the test
// reaches it only by posting to it.
class HostedClass {
  public:
    explicit HostedClass(bool needCode = false) {
        d_.Statics<GameAssets>().dir = QM_SOURCE_DIR "/assets";
        d_.settings().SetForThisRun(net::kBroadcastAddressSetting, "127.255.255.255");
        InstallGame(d_);
        WebPortOptions web;
        web.port = 0;
        web.bind = "127.0.0.1";
        InstallWebPort(d_, web, [this](const std::string& line) {
            std::lock_guard lock(mu_);
            if (line.rfind("web address=", 0) == 0)
                port_ = static_cast<uint16_t>(std::stoi(testing::LineField(line, "port")));
        });
        d_.LoadSceneNow("MainMenu");
        d_.Frame();
        UI_NetworkManager* ui = UI_NetworkManager::instance(d_);
        NetworkManager* manager = NetworkManager::instance(d_);
        manager->serverTcpPort = 0;
        manager->serverBindAddress = "127.0.0.1";
        manager->LobbyPort = static_cast<uint16_t>(20000 + (getpid() * 7 + 17) % 20000);
        manager->NeedJoinCode = needCode;
        ui->PlayerName_input->SetText("Teacher");
        d_.Call(*ui, "btn_Create_Server");
        frames_ = std::thread([this] {
            while (!stop_) {
                d_.Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~HostedClass() {
        stop_ = true;
        frames_.join();
    }
    uint16_t WebPort() {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mu_);
                if (port_) return port_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    // The join code the waiting window shows, once the game is made ("" until then).
    std::string JoinCode() {
        auto code = std::make_shared<std::promise<std::string>>();
        d_.posted().Post([this, code] {
            const NetworkManager* m = NetworkManager::instance(d_);
            code->set_value(m ? m->JoinCode("127.0.0.1") : "");
        });
        return code->get_future().get();
    }
    // The host's remove button on a player's row.
    void Remove(const std::string& name) {
        d_.posted().Post([this, name] {
            int32_t id = 0;  // found first: the removal changes the list
            for (const Player_data& p : Lan(d_).PlayersData)
                if (TextOrEmpty(p.name) == name) id = p.id;
            if (id != 0) NetworkManager::instance(d_)->RemovePlayer(id);
        });
    }

  private:
    Device d_;
    std::mutex mu_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread frames_;
};

Json JoinAs(WsClient& ws, uint16_t port, const std::string& name, const std::string& token,
            const std::string& phase, const std::string& code = "") {
    EXPECT_TRUE(ws.Connect(port));
    ws.Send(Json{{"t", "join"}, {"name", name}, {"code", code}, {"token", token}}.dump());
    auto state = ws.ReadUntil("\"phase\":\"" + phase + "\"", 10);
    return state ? Json::parse(*state) : Json();
}

TEST(BrowserSeats, AReturningPageTakesItsSeatBackAndARemovedOneIsToldSo) {
    HostedClass host;
    const uint16_t port = host.WebPort();
    ASSERT_NE(port, 0);

    auto ali = std::make_unique<WsClient>();
    Json first = JoinAs(*ali, port, "Ali", "", "lobby");
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["name"], "Ali");
    const std::string token = first.value("token", "");
    ASSERT_FALSE(token.empty());
    WsClient ben;
    Json benIn = JoinAs(ben, port, "Ben", "", "lobby");
    ASSERT_TRUE(benIn.is_object());

    // The phone sleeps: its socket goes, its seat stays, and the page comes back with the token.
    ali.reset();
    WsClient back;
    Json again = JoinAs(back, port, "", token, "lobby");
    ASSERT_TRUE(again.is_object());
    EXPECT_EQ(again["name"], "Ali");
    EXPECT_EQ(again["token"], token);
    // The host, Ali and Ben: nobody new (the count may follow Ben's join a moment later).
    auto three = again["players"] == 3 ? std::optional<std::string>(again.dump())
                                       : back.ReadUntil("\"players\":3", 10);
    ASSERT_TRUE(three);
    EXPECT_EQ(Json::parse(*three)["name"], "Ali");
    if (benIn["players"] != 3) {
        ASSERT_TRUE(ben.ReadUntil("\"players\":3", 10));
    }

    host.Remove("Ali");
    auto removed = back.ReadUntil("\"refused\"", 10);
    ASSERT_TRUE(removed);
    EXPECT_EQ(Json::parse(*removed)["reason"], "removed");
    WsClient knock;
    Json refused = JoinAs(knock, port, "", token, "refused");
    ASSERT_TRUE(refused.is_object());
    EXPECT_EQ(refused["reason"], "removed");

    // Ben plays on in a lobby without Ali.
    auto without = ben.ReadUntil("\"players\":2", 10);
    EXPECT_TRUE(without);
}

// The page's code, as its QR code's address brings it or as typed, against a game whose
// students need the code and one whose students do not.
class BrowserCode : public ::testing::TestWithParam<bool> {};

TEST_P(BrowserCode, APagesCodeLetsItInOrSaysWhy) {
    const bool need = GetParam();
    HostedClass host(need);
    const uint16_t port = host.WebPort();
    ASSERT_NE(port, 0);
    const std::string code = host.JoinCode();
    auto target = ParseJoinTarget(code, 5127);
    ASSERT_TRUE(target && !target->key.empty()) << code;
    std::string scanned = code;
    std::erase(scanned, '-');
    const std::string other =
        MakeJoinCode("127.0.0.1", target->port, target->key == "K7Q2MX" ? "K7Q2MY" : "K7Q2MX");
    const struct {
        const char* name;
        std::string code;
        std::string whenNeeded, whenNot;  // the phase, or the reason it was refused
    } rows[] = {
        {"Scanned", scanned, "lobby", "lobby"},
        {"Typed", "  " + code + " ", "lobby", "lobby"},
        {"Other", other, "code", "code"},
        {"None", "", "needCode", "lobby"},
        {"Older", MakeJoinCode("127.0.0.1", target->port), "needCode", "lobby"},
    };
    std::vector<std::unique_ptr<WsClient>> pages;
    for (const auto& r : rows) {
        const std::string expected = need ? r.whenNeeded : r.whenNot;
        const bool in = expected == "lobby";
        pages.push_back(std::make_unique<WsClient>());
        Json state = JoinAs(*pages.back(), port, r.name, "", in ? "lobby" : "refused", r.code);
        ASSERT_TRUE(state.is_object()) << r.name;
        EXPECT_EQ(in ? state.value("phase", "") : state.value("reason", ""), expected) << r.name;
    }
}

// Guessing the key from a browser: past ten wrong codes in a minute that address's codes are
// refused unread, the right one too.
TEST(BrowserSeats, ABrowserThatGuessesTheCodeIsStopped) {
    HostedClass host;
    const uint16_t port = host.WebPort();
    ASSERT_NE(port, 0);
    const std::string code = host.JoinCode();
    auto target = ParseJoinTarget(code, 5127);
    ASSERT_TRUE(target && !target->key.empty()) << code;
    std::vector<std::unique_ptr<WsClient>> pages;
    int wrong = 0;
    for (char c : std::string("0123456789AB")) {
        const std::string key = "K7Q2M" + std::string(1, c);
        if (key == target->key || wrong == 10) continue;
        ++wrong;
        pages.push_back(std::make_unique<WsClient>());
        Json state = JoinAs(*pages.back(), port, "G", "", "refused",
                            MakeJoinCode("127.0.0.1", target->port, key));
        ASSERT_TRUE(state.is_object());
        EXPECT_EQ(state.value("text", ""), net::kWrongJoinCodeReason);
    }
    WsClient last;
    Json state = JoinAs(last, port, "Ali", "", "refused", code);
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state.value("reason", ""), "codeGuesses");
    EXPECT_EQ(state.value("text", ""), net::kTooManyWrongCodesReason);
}

INSTANTIATE_TEST_SUITE_P(StudentsNeedTheCode, BrowserCode, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Ticked" : "NotTicked";
                         });

}  // namespace
}  // namespace qm
