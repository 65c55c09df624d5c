// The lobby through its model alone: devices with the connection manager and the lobby endpoint
// and no interface objects, over real loopback sockets, read only through LobbyModel and the
// events it tells a view.
#include "lan/lobby_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lan/network_manager.h"
#include "support/lan_fixture.h"

namespace qm {
namespace {

using Entries = std::vector<std::pair<int32_t, std::string>>;

Entries EntriesOf(const std::vector<Player_data>& players) {
    Entries out;
    for (const Player_data& p : players) out.emplace_back(p.id, TextOrEmpty(p.name));
    return out;
}

// Every event a view is told, one line each.
struct RecordingView : LobbyView {
    std::vector<std::string> seen;
    void PlayerAdded(const Player_data& p) override {
        seen.push_back("added " + TextOrEmpty(p.name));
    }
    void PlayersChanged() override { seen.push_back("changed"); }
    void PlayersCleared() override { seen.push_back("cleared"); }
    void InfoChanged() override { seen.push_back("info"); }
    void Welcomed(bool hosting) override { seen.push_back(hosting ? "hosting" : "welcomed"); }
    void Ended() override { seen.push_back("ended"); }
    void Told(const std::string& text) override { seen.push_back("told " + text); }
    void AttemptFailed(const std::string& address) override { seen.push_back("failed " + address); }
    void Started() override { seen.push_back("started"); }
    void AddressChanged() override { seen.push_back("address"); }
    void StartAllowed() override { seen.push_back("start allowed"); }
    void GamesChanged() override { seen.push_back("games"); }
    bool Saw(const std::string& line) const {
        return std::find(seen.begin(), seen.end(), line) != seen.end();
    }
};

// A device whose menu and game scenes hold the connection side only.
struct ModelDevice {
    explicit ModelDevice(uint32_t seed)
        : device([seed] {
              DeviceOptions o;
              o.seed = seed;
              return o;
          }()) {
        device.RegisterScene("MainMenu", [](Device& d) {
            NetworkManager& m = d.CreateObject("NetworkManager").AddComponent<NetworkManager>();
            m.serverBindAddress = "127.0.0.1";
            m.HasLobbyClient = false;
            d.CreateObject(Network_Send_Receive::kIdentity).AddComponent<Network_Send_Receive>();
        });
        device.RegisterScene("QuizScene", [](Device&) {});
        device.LoadSceneNow("MainMenu");
        LobbyOf(device).Bind(&view);
    }
    ~ModelDevice() { LobbyOf(device).Bind(nullptr); }
    NetworkManager& manager() { return *NetworkManager::instance(device); }
    const LobbyModel& lobby() { return LobbyOf(device); }

    Device device;
    RecordingView view;
};

class LobbyThroughItsModel : public ::testing::Test {
  protected:
    ModelDevice& Add() {
        devices_.push_back(std::make_unique<ModelDevice>(31 + devices_.size()));
        run_.Add(&devices_.back()->device);
        return *devices_.back();
    }
    void Join(ModelDevice& g, const std::string& name) {
        g.manager().Private_Connect_To_Server(address_, name);
    }
    std::vector<std::unique_ptr<ModelDevice>> devices_;
    testing::LanRun run_{};
    std::string address_;
};

TEST_F(LobbyThroughItsModel, PlayersJoinAreRenamedLeaveAreTurnedAwayAndTheGameStarts) {
    ModelDevice& host = Add();
    host.manager().serverTcpPort = 0;  // a port the system picks
    host.manager().Create_Server("Class 7C", "Teacher", "4", "QuizScene");
    ASSERT_TRUE(run_.Until([&] { return host.lobby().join() == LobbyModel::Join::Admitted; }));
    address_ = "127.0.0.1:" + std::to_string(net::Net(host.device).serverPort());
    const LobbyModel::GameInfo info{"Class 7C", "Teacher", 4};
    EXPECT_EQ(host.lobby().info(), info);
    EXPECT_EQ(EntriesOf(host.lobby().players()), (Entries{{1, "Teacher"}}));
    EXPECT_FALSE(host.lobby().joinCode().empty());
    for (const char* line : {"address", "hosting", "added Teacher"})
        EXPECT_TRUE(host.view.Saw(line)) << line;

    // Two students of one name: the second is numbered, on every device.
    ModelDevice &ann = Add(), &ann2 = Add(), &bob = Add();
    size_t joined = 1;
    for (auto& [g, name] : {std::pair{&ann, "Ann"}, {&ann2, "Ann"}, {&bob, "Bob"}}) {
        Join(*g, name);
        ++joined;
        ASSERT_TRUE(run_.Until([&] { return host.lobby().players().size() == joined; })) << name;
    }
    auto everyoneHas = [&](const Entries& entries, std::vector<ModelDevice*> devices) {
        return std::all_of(devices.begin(), devices.end(), [&](ModelDevice* g) {
            return EntriesOf(g->lobby().players()) == entries;
        });
    };
    ASSERT_TRUE(run_.Until([&] {
        return everyoneHas({{1, "Teacher"}, {2, "Ann"}, {3, "Ann 2"}, {4, "Bob"}},
                           {&host, &ann, &ann2, &bob});
    }));
    for (ModelDevice* g : {&ann, &ann2, &bob}) {
        EXPECT_EQ(g->lobby().join(), LobbyModel::Join::Admitted);
        EXPECT_EQ(g->lobby().info(), info);
        for (const char* line : {"welcomed", "info", "changed"})
            EXPECT_TRUE(g->view.Saw(line)) << line;
    }
    EXPECT_EQ(net::Net(ann2.device).me().name, "Ann 2");

    // A fifth is one too many: turned away with the host's words, and told so.
    ModelDevice& cid = Add();
    Join(cid, "Cid");
    ASSERT_TRUE(run_.Until([&] { return cid.lobby().join() == LobbyModel::Join::Refused; }));
    run_.For(0.2);  // the end of its connection follows, and keeps the refusal
    EXPECT_EQ(cid.lobby().join(), LobbyModel::Join::Refused);
    EXPECT_EQ(cid.lobby().refusal(), "Players reached to the max count");
    EXPECT_TRUE(cid.view.Saw("told Players reached to the max count"));
    EXPECT_TRUE(cid.view.Saw("ended"));
    EXPECT_EQ(host.lobby().players().size(), 4u);

    // Bob leaves: out of every list, his own emptied.
    bob.view.seen.clear();
    bob.manager().Client_Disconnect();
    ASSERT_TRUE(run_.Until([&] {
        return everyoneHas({{1, "Teacher"}, {2, "Ann"}, {3, "Ann 2"}}, {&host, &ann, &ann2});
    }));
    ASSERT_TRUE(run_.Until([&] { return bob.lobby().join() == LobbyModel::Join::None; }));
    EXPECT_TRUE(bob.lobby().players().empty());
    EXPECT_TRUE(bob.view.Saw("cleared"));
    ASSERT_FALSE(bob.view.seen.empty());
    EXPECT_EQ(bob.view.seen.back(), "ended");

    // The host starts: every device in the game hears it before its game scene loads.
    Network_Send_Receive::instance(host.device)->StartLevel("QuizScene");
    ASSERT_TRUE(run_.Until(
        [&] { return host.lobby().started() && ann.lobby().started() && ann2.lobby().started(); }));
    for (ModelDevice* g : {&host, &ann, &ann2}) EXPECT_TRUE(g->view.Saw("started"));
    EXPECT_FALSE(bob.lobby().started());
    EXPECT_FALSE(cid.lobby().started());
    ASSERT_TRUE(run_.Until([&] { return ann.device.activeScene() == "QuizScene"; }));
}

// What the model keeps through the steps that the network can bring in any order.
TEST(LobbyModelAlone, ARefusalOutlastsTheEndOfItsConnectionAndANewAttemptStartsClean) {
    Device d;
    LobbyModel& lobby = LobbyOf(d);
    RecordingView view;
    lobby.Bind(&view);
    using Join = LobbyModel::Join;
    struct Case {
        const char* steps;
        Join join;
        const char* refusal;
    };
    // R: refused "full", L: lost "gone", N: left by choice, C: connecting, A: admitted.
    const Case cases[] = {
        {"CR", Join::Refused, "full"},  {"CRL", Join::Refused, "full"},
        {"CRN", Join::Refused, "full"}, {"CAL", Join::Lost, "gone"},
        {"CAN", Join::None, ""},        {"CRC", Join::Connecting, ""},
        {"CLA", Join::Admitted, ""},
    };
    for (const Case& c : cases) {
        lobby.Connecting();
        for (const char* s = c.steps; *s; ++s) switch (*s) {
                case 'C':
                    lobby.Connecting();
                    break;
                case 'A':
                    lobby.Admitted();
                    break;
                case 'R':
                    lobby.Refused("full");
                    break;
                case 'L':
                    lobby.Lost("gone");
                    break;
                case 'N':
                    lobby.Left();
                    break;
            }
        EXPECT_EQ(lobby.join(), c.join) << c.steps;
        EXPECT_EQ(lobby.refusal(), c.refusal) << c.steps;
    }

    // A new attempt forgets what the last game said of itself.
    lobby.SetInfo({"Class 7C", "Teacher", 30});
    lobby.SetAddress("10.0.0.5", "K7Q2");
    lobby.AllowStart();
    lobby.Started();
    lobby.Connecting();
    EXPECT_EQ(lobby.info(), LobbyModel::GameInfo{});
    EXPECT_EQ(lobby.joinCode(), "");
    EXPECT_FALSE(lobby.startAllowed());
    EXPECT_FALSE(lobby.started());

    // The same info again is no news; a leave of nobody still shows the list as it is.
    lobby.SetInfo({"Class 7C", "Teacher", 30});
    view.seen.clear();
    const uint64_t version = lobby.version();
    lobby.SetInfo({"Class 7C", "Teacher", 30});
    EXPECT_EQ(lobby.version(), version);
    lobby.SetPlayers({{1, "Teacher", nullptr}, {2, "Ann", nullptr}});
    lobby.RemovePlayer(9);
    lobby.RemovePlayer(1);
    lobby.AddPlayer({3, "Bob", nullptr});
    EXPECT_EQ(EntriesOf(lobby.players()), (Entries{{2, "Ann"}, {3, "Bob"}}));
    EXPECT_EQ(view.seen, (std::vector<std::string>{"changed", "changed", "changed", "added Bob"}));
    lobby.Bind(nullptr);
}

}  // namespace
}  // namespace qm
