// The class game's lobby over real loopback sockets: a host and students, each a device with the
// real main menu, joining, being turned away, leaving and starting the game.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/lan_statics.h"
#include "common/quiz_statics.h"
#include "lan/join_code.h"
#include "lan/network_manager.h"
#include "menu/ui_network_manager.h"
#include "net/raw_peer.h"
#include "quiz/network_game_manager.h"
#include "services/languages.h"
#include "support/game_fixture.h"
#include "support/lan_fixture.h"

namespace qm {
namespace {

using testing::GameDevice;
using testing::LanRun;
using Entries = std::vector<std::pair<int32_t, std::string>>;

// The two questions have different texts, which lets a test tell where a shown question came from:
// EveryDeviceSaysGetReadyUntilTheFirstQuestionComes waits for "Bank?" when the host draws the
// first question itself, so changing that text here breaks that test.
const testing::Content kContent{{"Q1?|a|b|c|d|10\n"}, "Bank?|a|b|c|d|10\n", 3};

// Keeps the id and name of each player and drops the recorded answers, so two lists compare equal
// even when their Questions differ. The order is kept, so comparing two devices also checks that
// they list the players in the same order.
Entries EntriesOf(const std::vector<Player_data>& players) {
    Entries out;
    for (const Player_data& p : players) out.emplace_back(p.id, TextOrEmpty(p.name));
    return out;
}

// Fixture for one or more devices that are stepped together. A test adds its devices, calls Host,
// which leaves the server's port in port_, and then calls Join or Admit, which read that port. Ids
// follow the order of connection: the host's connection is 1, the first student 2, the next 3.
class Lobby : public ::testing::Test {
  protected:
    // A device in the main menu; `setup` sets the connection manager's scene settings before
    // the menu starts.
    GameDevice& Add(const std::function<void(NetworkManager&)>& setup = {}) {
        // Devices are held by pointer so that the references returned here, and the address given
        // to run_, stay valid while the vector grows. The size is read before the push, so the
        // first device gets 11 and the second 12.
        devices_.push_back(std::make_unique<GameDevice>(kContent, 11 + devices_.size()));
        Device& d = devices_.back()->device();
        d.LoadSceneNow("MainMenu");
        NetworkManager& nm = Manager(d);
        // With port 0 the system picks a free port when the server starts to listen, so tests
        // running side by side do not compete for one. Host reads back the number that was picked.
        nm.serverTcpPort = 0;
        nm.serverBindAddress = "127.0.0.1";
        nm.HasLobbyClient = false;  // announcements stay off the network unless a test wants them
        // Runs after the defaults above, so a test can replace any of them, as the one with a
        // taken port does with serverTcpPort.
        if (setup) setup(nm);
        d.Frame();
        run_.Add(&d);
        return *devices_.back();
    }

    static NetworkManager& Manager(Device& d) {
        NetworkManager* nm = NetworkManager::instance(d);
        EXPECT_NE(nm, nullptr);
        return *nm;
    }
    // Returns the device's live list, not a copy: a test can write to it, as the one that records
    // an answer for Ann does, and a reference kept across steps sees the later changes.
    static std::vector<Player_data>& Players(GameDevice& g) { return Lan(g.device()).PlayersData; }
    static Entries Listed(GameDevice& g) { return EntriesOf(Players(g)); }

    // Returns nothing because ASSERT_TRUE needs a void function. The path in the message tells
    // which button refused when a test clicks several in a row.
    static void Click(GameDevice& g, const std::string& path) {
        ASSERT_TRUE(g.at(path).GetComponent<Button>()->Click())
            << path << " did not take the click";
    }
    // Asks for the state in the hierarchy, so an object that is itself active but sits under a
    // hidden window counts as not shown.
    static bool Shown(GameDevice& g, const std::string& path) {
        return g.at(path).activeInHierarchy();
    }

    // The names on the waiting window's player rows, top to bottom.
    static std::vector<std::string> Rows(GameDevice& g) {
        std::vector<std::string> names;
        // A row that has been taken out can still be among the children until its destruction is
        // carried out. Without this test a player who has left would still be counted as listed.
        for (auto& row : g.at("Canvas/WaitWindow/Card/Players/Viewport/Content").children())
            if (row->activeSelf() && !row->destroyPending())
                names.push_back(RowText(*row, 0)->text);
        return names;
    }

    // Creates a game from the create window, as a teacher does, and waits until it is in.
    void Host(GameDevice& g, const std::string& name, int players) {
        // Goes through the same fields and buttons as a user. The value given to the slider is the
        // capacity with the host included: 3 means the teacher and two students.
        g.at("Canvas/PlayerName").GetComponent<InputField>()->SetText(name);
        Click(g, "Canvas/HostButton");
        g.at("Canvas/CreateWindow/Card/PlayersSlider").GetComponent<Slider>()->SetValue(players);
        Click(g, "Canvas/CreateWindow/Card/Create");
        ASSERT_TRUE(run_.Until([&] { return net::Net(g.device()).inChannel(); }));
        // Read after the wait, because with serverTcpPort at 0 the number is not known until the
        // server listens. A second call in the same test overwrites it, so later joins go to the
        // newest game.
        port_ = net::Net(g.device()).serverPort();
        ASSERT_NE(port_, 0);
    }

    // Types the host's address into the join window and presses join.
    void Join(GameDevice& g, const std::string& name) {
        g.at("Canvas/PlayerName").GetComponent<InputField>()->SetText(name);
        // The text typed below has no port in it, so the connection takes the port from the
        // manager's own setting. Add left that at 0, which is why the host's port has to be put in
        // before the click.
        Manager(g.device()).serverTcpPort = port_;
        Click(g, "Canvas/JoinButton");
        g.at("Canvas/JoinWindow/Card/Address").GetComponent<InputField>()->SetText("127.0.0.1");
        Click(g, "Canvas/JoinWindow/Card/Join");
    }

    // Joins and waits until the host has the student in its list.
    void Admit(GameDevice& host, GameDevice& g, const std::string& name) {
        // Counted before the join, so the wait works from any starting size: 1 to 2 with a teacher
        // who plays, or 0 to 1 when the host is not a player.
        size_t before = Players(host).size();
        Join(g, name);
        // Waiting for the student's list to equal the host's, and not just for the host's to grow,
        // means that both sides are settled on return. Calling this for one student after another
        // also fixes their ids and the order of their rows.
        ASSERT_TRUE(run_.Until([&] {
            return Players(host).size() == before + 1 && Listed(g) == Listed(host);
        })) << name
            << " was not admitted";
    }

    // Presses start on the host and waits until every device is in the game scene.
    void StartGame(GameDevice& host) {
        Click(host, "Canvas/WaitWindow/Card/Start");
        // Devices outside the channel are passed over, so one that was turned away or has left
        // does not hold up the wait. Devices of an earlier game in the same test are in the game
        // scene already and pass at once.
        ASSERT_TRUE(run_.Until([&] {
            for (auto& g : devices_)
                if (net::Net(g->device()).inChannel() && g->device().activeScene() != "QuizScene")
                    return false;
            return true;
        }));
    }

    // Declared before run_, so it is destroyed after it: the devices outlive the object that holds
    // their addresses.
    std::vector<std::unique_ptr<GameDevice>> devices_;
    LanRun run_{};
    // Set by Host. A test in which the student asks before any game exists has to set it by hand
    // before Join.
    uint16_t port_ = 0;
};

// Capacity 3 with the teacher in it leaves two places for three students, so exactly one has to be
// turned away. The test finds that one by its message window and then checks that it is the last
// to have connected, with id 4.
TEST_F(Lobby, CapacityCountsTheHostAndTurnsAwayTheStudentBeyondItEvenWhenAllJoinAtOnce) {
    GameDevice& host = Add();
    std::vector<GameDevice*> students{&Add(), &Add(), &Add()};
    Host(host, "Teacher", 3);
    // All three connect in the same frame: the two who connected first fit.
    for (size_t i = 0; i < students.size(); ++i) Join(*students[i], "S" + std::to_string(i + 1));
    GameDevice* rejected = nullptr;
    ASSERT_TRUE(run_.Until([&] {
        for (GameDevice* s : students)
            if (Shown(*s, "Canvas/MessageWindow")) rejected = s;
        // Both halves are needed: the refusal can be on screen before the host has taken in the
        // two who fit, and the host can be full before the refusal is shown.
        return rejected && Players(host).size() == 3;
    }));
    run_.For(0.3);  // nothing more arrives

    EXPECT_EQ(rejected->text("Canvas/MessageWindow/Message"), "Players reached to the max count");
    EXPECT_FALSE(net::Net(rejected->device()).inChannel());
    EXPECT_FALSE(Shown(*rejected, "Canvas/WaitWindow"));
    // The device still knows its id after the connection has ended, which is what makes it
    // possible to compare it with the lists of the others.
    const int32_t rejectedId = net::Net(rejected->device()).me().id;
    EXPECT_EQ(rejectedId, 4) << "the last to connect is the one beyond capacity";
    // The host writes this line for a student it turns away too. The line therefore shows that a
    // student connected, not that it was admitted.
    EXPECT_TRUE(host.device().log().Contains(
        "Client Player Join: " + net::Net(rejected->device()).me().name + "  id: 4"));

    // Every device in the game lists the same players in the same order, in data and on screen.
    Entries expected = Listed(host);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], (std::pair<int32_t, std::string>{1, "Teacher"}));
    std::vector<std::string> names;
    for (auto& [id, name] : expected) names.push_back(name);
    // The screen is compared with the host's data as well as the data with each other, so a device
    // that received the right list but drew it wrongly fails here.
    for (GameDevice* g : {&host, students[0], students[1], students[2]}) {
        if (g == rejected) continue;
        EXPECT_EQ(Listed(*g), expected);
        EXPECT_EQ(Rows(*g), names);
        for (auto& [id, name] : Listed(*g)) EXPECT_NE(id, rejectedId);
    }
}

TEST_F(Lobby, StartLoadsTheGameSceneEverywhereOnTimeAndLateJoinersAreTurnedAway) {
    GameDevice& host = Add();
    GameDevice& student = Add();
    GameDevice& late = Add();
    Host(host, "Teacher", 5);
    Admit(host, student, "Ann");

    // Taken from the host's own clock before the click, because the two-second delay checked below
    // is measured from the press.
    const double pressed = host.device().Time();
    Click(host, "Canvas/WaitWindow/Card/Start");
    EXPECT_TRUE(Shown(host, "Canvas/BlackScreen")) << "the host's screen goes black at once";
    // -1 stands for "not seen yet". The wait below looks at the devices after each step and stores
    // a time once, so each value is the first moment at which the change was visible.
    double hostLoaded = -1, studentBlack = -1, studentLoaded = -1;
    ASSERT_TRUE(run_.Until([&] {
        if (hostLoaded < 0 && host.device().activeScene() == "QuizScene")
            hostLoaded = host.device().Time();
        Device& s = student.device();
        // The black screen is looked for while the student is still in the menu. After the load
        // the same path would be searched under the game scene's Canvas.
        if (studentBlack < 0 && s.activeScene() == "MainMenu" &&
            Shown(student, "Canvas/BlackScreen"))
            studentBlack = s.Time();
        if (studentLoaded < 0 && s.activeScene() == "QuizScene") studentLoaded = s.Time();
        return hostLoaded >= 0 && studentLoaded >= 0;
    }));
    const double frame = 1.0 / 60;
    // One second to "Load_Scene", one more to the load; a load lands at the end of a frame.
    EXPECT_NEAR(hostLoaded - pressed, 2.0, 2 * frame);
    // The student goes black when the host's call to load reaches it, so one second of the two
    // remains. The tolerance of two frames, about 0.033 s, covers the step in which the change was
    // noticed and the frame in which the load lands.
    EXPECT_NEAR(studentLoaded - studentBlack, 1.0, 2 * frame);
    for (GameDevice* g : {&host, &student}) {
        EXPECT_TRUE(Quiz(g->device()).isNetworking);
        ASSERT_NE(NetworkManager::instance(g->device()), nullptr)
            << "the manager survives the load";
        EXPECT_EQ(Listed(*g), (Entries{{1, "Teacher"}, {2, "Ann"}}));
    }

    // The server still accepts connections after the start, so the late student connects and gets
    // id 3 before it is told no. That is why the host's log has a join line for it while both
    // player lists stay at two.
    Join(late, "Late");
    ASSERT_TRUE(run_.Until([&] { return Shown(late, "Canvas/MessageWindow"); }));
    EXPECT_EQ(late.text("Canvas/MessageWindow/Message"), "Sorry, The game has been started");
    EXPECT_TRUE(late.device().log().Contains(
        "Send_RejectedMSG_To_Client: Sorry, The game has been started"));
    EXPECT_FALSE(net::Net(late.device()).inChannel());
    EXPECT_TRUE(host.device().log().Contains("Client Player Join: Late  id: 3"));
    run_.For(0.2);
    EXPECT_EQ(Listed(host), (Entries{{1, "Teacher"}, {2, "Ann"}}));
    EXPECT_EQ(Listed(student), (Entries{{1, "Teacher"}, {2, "Ann"}}));
}

TEST_F(Lobby, WaitAllPlayersEnablesStartWhenTheGameIsFullAndKeepsItSo) {
    // The flag is set before the menu's first frame, which is how the start button can already be
    // disabled at the first check, before a game exists.
    GameDevice& host = Add([](NetworkManager& nm) { nm.WaitAllPlayers = true; });
    GameDevice& a = Add();
    GameDevice& b = Add();
    auto startable = [&] {
        return host.at("Canvas/WaitWindow/Card/Start").GetComponent<Button>()->interactable;
    };
    EXPECT_FALSE(startable());
    Host(host, "Teacher", 3);
    // This makes two of three, the teacher included, so start has to stay disabled. Ben is the
    // third and fills the game.
    Admit(host, a, "Ann");
    EXPECT_FALSE(startable());
    Admit(host, b, "Ben");
    EXPECT_TRUE(startable());
    Click(a, "Canvas/WaitWindow/Card/Disconnect");
    ASSERT_TRUE(run_.Until([&] { return Players(host).size() == 2; }));
    // The button is enabled when the game becomes full and is not worked out again when someone
    // leaves, so a teacher can start with two of three once all three have been there.
    EXPECT_TRUE(startable());
}

TEST_F(Lobby, AHostThatIsNotAPlayerListsOnlyTheStudents) {
    // The host runs the game here without an entry of its own. Its connection still uses id 1, so
    // the first student is 2, and the expected lists below begin there.
    GameDevice& host = Add([](NetworkManager& nm) { nm.ServerNotAPlayer = true; });
    GameDevice& a = Add();
    GameDevice& b = Add();
    Host(host, "Teacher", 5);
    EXPECT_TRUE(Players(host).empty());
    Admit(host, a, "Ann");
    Admit(host, b, "Ben");
    EXPECT_EQ(Listed(host), (Entries{{2, "Ann"}, {3, "Ben"}}));
    EXPECT_EQ(Rows(host), (std::vector<std::string>{"Ann", "Ben"}));
    EXPECT_EQ(Listed(a), Listed(host));
    EXPECT_EQ(Rows(a), Rows(host));
}

TEST_F(Lobby, AStudentLeavingTheLobbyIsTakenOutOfEveryListInOrder) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    GameDevice& b = Add();
    GameDevice& c = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    Admit(host, b, "Ben");
    Admit(host, c, "Cid");

    Click(b, "Canvas/WaitWindow/Card/Disconnect");
    // Ids are not handed on when a player leaves: Ben had 3, and Cid keeps 4 with a gap before it.
    // Anything that finds a player by id goes on working after a leave.
    const Entries rest{{1, "Teacher"}, {2, "Ann"}, {4, "Cid"}};
    ASSERT_TRUE(
        run_.Until([&] { return Listed(host) == rest && Listed(a) == rest && Listed(c) == rest; }));
    for (GameDevice* g : {&host, &a, &c})
        EXPECT_EQ(Rows(*g), (std::vector<std::string>{"Teacher", "Ann", "Cid"}));
    EXPECT_TRUE(host.device().log().Contains("Client Player Leave: Ben  id: 3"));
    // The one who left is in no game any more.
    ASSERT_TRUE(run_.Until([&] { return b.device().log().Contains("Server Disconnected"); }));
    // The student who left empties its own list too, otherwise the rows of the old game would be
    // there when it opens the waiting window of the next one.
    EXPECT_TRUE(Players(b).empty());
    EXPECT_TRUE(Rows(b).empty());
    EXPECT_FALSE(Shown(b, "Canvas/WaitWindow"));
    EXPECT_FALSE(Shown(b, "Canvas/CreateWindow"));
}

TEST_F(Lobby, AStudentLeavingDuringTheGameKeepsItsEntryAndTheHostShuttingDownEndsTheRest) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    GameDevice& b = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    Admit(host, b, "Ben");
    StartGame(host);
    Players(host)[1].Questions->push_back({"q", "r", "m", 10});  // an answer recorded for Ann

    Manager(a.device()).Client_Disconnect();
    // The leave does not change the player list once the game has started, so the list cannot show
    // that it arrived. The host's log line is what tells that the leave has been handled and the
    // checks below mean something.
    ASSERT_TRUE(run_.Until(
        [&] { return host.device().log().Contains("Client Player Leave: Ann  id: 2"); }));
    EXPECT_EQ(Listed(host), (Entries{{1, "Teacher"}, {2, "Ann"}, {3, "Ben"}}));
    // The answer put in above is still there, so the results of a student who dropped out remain
    // available to the host.
    EXPECT_EQ(Players(host)[1].Questions->size(), 1u);
    // Outside the menu a lost connection takes the connection manager with it.
    ASSERT_TRUE(run_.Until([&] { return NetworkManager::instance(a.device()) == nullptr; }));

    // A student that loses its host keeps the game on screen and offers the way back.
    Manager(host.device()).ShutDown_Server();
    // The two sides end differently: the student gets a window in the game scene, while the host,
    // also outside the menu by now, loses its connection manager. Both are waited for because they
    // need not happen in the same step.
    ASSERT_TRUE(run_.Until([&] {
        return Shown(b, "Canvas/LostHostWindow") &&
               NetworkManager::instance(host.device()) == nullptr;
    }));
    EXPECT_EQ(b.text("Canvas/LostHostWindow/Card/Title"), "The connection to the host was lost");
    EXPECT_TRUE(Shown(b, "Canvas/LostHostWindow/Card/Rejoin"));
    // The window with its Rejoin button is an offer: no connection is made again until it is used.
    EXPECT_FALSE(net::Net(b.device()).connected());
    EXPECT_EQ(host.device().Find("_Server"), nullptr);
}

TEST_F(Lobby, TheHostRemovesAPlayerFromItsRowAndThePlayerIsToldWhy) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    GameDevice& b = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    Admit(host, b, "Ben");
    // A row's object is named after the player's id, not its place in the list: "2/Remove" belongs
    // to Ann, and Ben's row is still "3" after she has gone and he is second.
    const std::string rows = "Canvas/WaitWindow/Card/Players/Viewport/Content/";
    EXPECT_EQ(host.device().Find(rows + "1/Remove"), nullptr) << "not the host's own row";
    for (const char* row : {"1", "2", "3"})
        EXPECT_EQ(a.device().Find(rows + row + "/Remove"), nullptr) << "a student removes nobody";
    Click(host, rows + "2/Remove");
    ASSERT_TRUE(run_.Until([&] {
        return Listed(host) == Entries{{1, "Teacher"}, {3, "Ben"}} && Listed(b) == Listed(host) &&
               Shown(a, "Canvas/MessageWindow");
    }));
    EXPECT_FALSE(net::Net(a.device()).connected());
    // A removed player cannot come back by rejoining, unlike a student whose host was lost, who is
    // offered exactly that. The flag is checked apart from the connection, since both cases end
    // with no connection.
    EXPECT_FALSE(net::Net(a.device()).CanRejoin());
    EXPECT_FALSE(Shown(a, "Canvas/WaitWindow"));
    EXPECT_TRUE(a.device().log().Contains("Server Disconnected"));
    // The rebuilt rows keep the host's controls.
    EXPECT_EQ(Rows(host), (std::vector<std::string>{"Teacher", "Ben"}));
    EXPECT_TRUE(Shown(host, rows + "3/Remove"));
}

// A class on a projector: sixty players in the host's waiting window, every name in view at once
// with the count, the address and the code, on a wide screen and a tall one.
TEST_F(Lobby, SixtyJoinedPlayersAreAllInViewWithTheCountTheAddressAndTheCode) {
    GameDevice& host = Add();
    // Seventy places for sixty players: nobody is turned away, and the count on screen has two
    // different numbers to show.
    Host(host, "Teacher", 70);
    // Fifty-nine students, each only a connection: what the host shows is the point here.
    const std::string longName = "Abdulrahman Mohammed Al-Qahtani", arabic = "فاطِمة الزَّهراء";
    std::vector<std::unique_ptr<Device>> students;
    for (int i = 0; i < 59; ++i) {
        students.push_back(std::make_unique<Device>(DeviceOptions{.seed = 100u + i}));
        net::Network& n = net::Net(*students.back());
        // The number in a name is the player's place in the list: the host is first, so the
        // student with i = 2 is fourth and is called "Student 4". The first two names test a long
        // name and a right-to-left one with vowel marks.
        n.SetPlayerName(i == 0 ? longName : i == 1 ? arabic : "Student " + std::to_string(i + 2));
        n.Connect("127.0.0.1", port_);
        run_.Add(students.back().get());
    }
    ASSERT_TRUE(run_.Until(
        [&] {
            return std::all_of(students.begin(), students.end(),
                               [](auto& d) { return net::Net(*d).connected(); });
        },
        20));
    // These devices have no menu that would enter the channel for them, so the test does it, after
    // all are connected. It goes through them in order, and the checks on single rows further down
    // expect that order.
    for (auto& d : students) net::Net(*d).JoinChannel(0);
    ASSERT_TRUE(run_.Until([&] { return Players(host).size() == 60; }, 20));
    // The list changes first and the window draws it in a frame, so one more step runs before the
    // texts and rows are read.
    run_.Step();

    Device& hd = host.device();
    const std::string card = "Canvas/WaitWindow/Card/";
    EXPECT_EQ(host.text(card + "PlayersCount"), "60 of 70 players");
    EXPECT_EQ(host.text(card + "Title"), Manager(hd).ServerName);
    EXPECT_FALSE(host.text(card + "ServerIP").empty());
    EXPECT_EQ(host.text(card + "JoinCode").rfind("Code ", 0), 0u);
    struct Shape {
        const char* name;
        float w, h;
        size_t columns;
    };
    // The last value is the number of columns expected at that shape: sixty cells make ten lines
    // of six on the wide screens and twenty lines of three on the tall one.
    const Shape shapes[] = {
        {"1920x1080", 1920, 1080, 6}, {"1280x800", 1280, 800, 6}, {"720x1280", 720, 1280, 3}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // The canvas as the window scales it: 1280x800 reference units, width and height matched
        // half and half.
        const float scale = std::sqrt(shape.w / 1280 * (shape.h / 800));
        // For 1920x1080 the scale is sqrt(1.5 * 1.35), about 1.42, which gives a canvas of about
        // 1349 by 759 units. For 720x1280 it is sqrt(0.5625 * 1.6), about 0.95, and the canvas is
        // about 759 by 1349. 1280x800 has scale 1 and stays as it is.
        hd.screenSize = {shape.w / scale, shape.h / scale};
        run_.Step();
        auto rect = [&](const std::string& path) {
            return host.at(path).GetComponent<RectTransform>()->WorldRect();
        };
        // Half a unit of slack on each side keeps rounding in the layout from failing a cell that
        // lies exactly on the border.
        auto inside = [](const Rect& in, const Rect& out) {
            return in.x >= out.x - 0.5f && in.y >= out.y - 0.5f &&
                   in.x + in.w <= out.x + out.w + 0.5f && in.y + in.h <= out.y + out.h + 0.5f;
        };
        // Two rectangles overlap when they share more than half a unit both across and down. Cells
        // that merely touch along an edge share nothing in one direction and pass.
        auto overlap = [](const Rect& a, const Rect& b) {
            return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0.5f &&
                   std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0.5f;
        };
        const Rect view = rect(card + "Players/Viewport"),
                   cardRect = rect("Canvas/WaitWindow/Card");
        std::vector<Rect> cells;
        for (auto& row : host.at(card + "Players/Viewport/Content").children()) {
            if (!row->activeSelf() || row->destroyPending()) continue;
            Rect r = row->GetComponent<RectTransform>()->WorldRect();
            EXPECT_TRUE(inside(r, view)) << row->name << " is out of view";
            // The button is looked up in the condition's first part for each row, and checked for
            // those not named "1": the host's own row has none to find.
            if (GameObject* remove = row->Find("Remove"); row->name != "1") {
                ASSERT_TRUE(remove && remove->activeSelf()) << row->name << " cannot be removed";
                EXPECT_TRUE(inside(remove->GetComponent<RectTransform>()->WorldRect(), r));
            }
            cells.push_back(r);
        }
        // This has to stop the test on failure, because the comparisons below index into the
        // cells. It also shows that no player was left out of the window to make the others fit.
        ASSERT_EQ(cells.size(), 60u);
        for (size_t i = 0; i < cells.size(); ++i)
            for (size_t j = i + 1; j < cells.size(); ++j)
                EXPECT_FALSE(overlap(cells[i], cells[j])) << "cells " << i << " and " << j;
        // With six columns, cells 1 and 5 must be at one height and cell 6 must be lower than cell
        // 0. World y grows upwards, so the next line has the smaller y.
        EXPECT_FLOAT_EQ(cells[1].y, cells[shape.columns - 1].y) << "a line of columns";
        EXPECT_LT(cells[shape.columns].y, cells[0].y) << "the next line below";
        for (const char* what : {"ServerIP", "JoinCode", "PlayersCount", "Title"}) {
            EXPECT_TRUE(inside(rect(card + what), cardRect)) << what;
            EXPECT_FALSE(overlap(rect(card + what), rect(card + "Players"))) << what;
        }
    }

    const std::vector<std::string> rows = Rows(host);
    EXPECT_EQ(rows[1], longName);
    EXPECT_EQ(rows[2], arabic);
    EXPECT_EQ(rows[3], "Student 4");

    // A leaver's cell goes and the others stay where they were or move up, kept.
    GameObject* lastCell = host.device().Find(card + "Players/Viewport/Content/60");
    ASSERT_NE(lastCell, nullptr);
    // This student is in the middle of the list, so the cells after it are the ones that have to
    // move up. The last cell, found above by its name "60", is among them.
    net::Net(*students[10]).Disconnect();
    ASSERT_TRUE(run_.Until([&] { return Players(host).size() == 59; }, 20));
    run_.Step();
    // Compares addresses: the cell must be the same object as before the leave. A window that
    // destroyed its rows and built new ones would show the same names and still fail here.
    EXPECT_EQ(host.device().Find(card + "Players/Viewport/Content/60"), lastCell);
    EXPECT_EQ(host.text(card + "PlayersCount"), "59 of 70 players");
}

TEST_F(Lobby, AStudentsWaitingWindowNamesTheGameAndItsHostAndWaitsForTheTeacher) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    const std::string card = "Canvas/WaitWindow/Card/";
    // Admit waits for the player list, but the name of the game and its host reach the student
    // separately, so that has to be waited for before the texts are read.
    ASSERT_TRUE(run_.Until([&] { return Shown(a, card + "HostName"); }));
    // Joined by the address: only the host's word names the game.
    EXPECT_EQ(a.text(card + "Title"), Manager(host.device()).ServerName);
    EXPECT_EQ(a.text(card + "Status"), "Waiting for the teacher to start…");
    EXPECT_EQ(a.text(card + "HostName"), "Host: Teacher");
    EXPECT_EQ(a.text(card + "PlayersCount"), "2 of 10 players");
    // The address and the code are for the teacher's screen, and the line with the host's name is
    // for the students', so each side is checked for what it must not show.
    EXPECT_FALSE(Shown(a, card + "ServerIP"));
    EXPECT_FALSE(Shown(a, card + "JoinCode"));
    EXPECT_FALSE(Shown(host, card + "HostName"));
    auto* languages = InstanceOf<LanguagesManager>(a.device());
    ASSERT_NE(languages, nullptr);
    // No frame runs between this and the checks, so the texts, including the one with numbers in
    // it, have to be rewritten within the call itself.
    languages->ChangeAppLanguage(kArabic);
    EXPECT_EQ(a.text(card + "Status"), "في انتظار أن يبدأ المعلم اللعبة…");
    EXPECT_EQ(a.text(card + "PlayersCount"), "اللاعبون: 2 من 10");
}

// "Get ready" stands where the first question will be until it comes, on every device. The host
// draws it after a moment, unless the teacher has sent one from a question file meanwhile: that
// one is the first question, and no draw replaces it.
TEST_F(Lobby, EveryDeviceSaysGetReadyUntilTheFirstQuestionComes) {
    // Both rounds share one fixture. The second adds two new devices and its Host call replaces
    // port_, so the new student joins the new game; the first pair stays in its game scene and
    // does not delay StartGame.
    for (bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "a question sent at once" : "the host's first draw");
        GameDevice& host = Add();
        GameDevice& a = Add();
        Host(host, "Teacher", 5);
        Admit(host, a, "Ann");
        StartGame(host);
        run_.Step();  // the student's scene starts
        for (GameDevice* g : {&host, &a}) {
            EXPECT_TRUE(Shown(*g, "Canvas/GetReady"));
            EXPECT_EQ(g->text("Canvas/QuestionForm/Question"), "");
        }
        Network_GameManager& gm = *Network_GameManager::instance(host.device());
        // Sent before any further step, so it is there before the host's own draw falls due. The
        // distinct text "Sent?" then shows which of the two questions the student got.
        if (sent) gm.Send_Question_To_Cients("Sent?", "a", "b", "", "", 10);
        const std::string first = sent ? "Sent?" : "Bank?";
        ASSERT_TRUE(run_.Until([&] { return a.text("Canvas/QuestionForm/Question") == first; }));
        EXPECT_FALSE(Shown(a, "Canvas/GetReady"));
        EXPECT_FALSE(Shown(host, "Canvas/GetReady"));
        // Three more seconds on the host's clock give a delayed draw the time to happen. The
        // question and the count of 1 must then be unchanged, whether the question was sent or
        // drawn.
        const double at = host.device().Time();
        ASSERT_TRUE(run_.Until([&] { return host.device().Time() > at + 3; }));
        EXPECT_EQ(a.text("Canvas/QuestionForm/Question"), first);
        EXPECT_EQ(gm.currentCount, 1);
    }
}

// The create window's tick is off until pressed and each press turns it over; a game made with it
// on turns away a student of another device that comes without the code, and takes one with the
// code its waiting window shows.
TEST_F(Lobby, TheCreateWindowsCodeTickMakesTheGameAskForItsCode) {
    GameDevice& host = Add();
    host.at("Canvas/PlayerName").GetComponent<InputField>()->SetText("Teacher");
    Click(host, "Canvas/HostButton");
    const std::string tick = "Canvas/CreateWindow/Card/NeedCode";
    // Each reading checks that the colour drawn agrees with the setting before it returns the
    // setting, so a tick that looks on but is off fails at the press that caused it.
    auto ticked = [&] {
        const bool filled = host.at(tick).GetComponent<Image>()->color == Color::Rgb(58, 99, 214);
        EXPECT_EQ(filled, Manager(host.device()).NeedJoinCode) << "drawn as it stands";
        return Manager(host.device()).NeedJoinCode;
    };
    EXPECT_FALSE(ticked());
    // From off, the three presses give on, off and on, so both directions are tested and the game
    // created below is one that asks for its code.
    for (bool expected : {true, false, true}) {
        Click(host, tick);
        EXPECT_EQ(ticked(), expected);
    }
    Click(host, "Canvas/CreateWindow/Card/Create");
    ASSERT_TRUE(run_.Until([&] { return net::Net(host.device()).inChannel(); }));
    const uint16_t port = net::Net(host.device()).serverPort();
    const std::string path = "Canvas/WaitWindow/Card/JoinCode";
    ASSERT_TRUE(run_.Until([&] { return !host.text(path).empty(); }));
    // "Code " is five characters long, so substr(5) leaves the code itself. Taking it from the
    // screen and not from the manager proves that what a student reads there is enough to get in.
    auto target = ParseJoinTarget(host.text(path).substr(5), 5127);
    ASSERT_TRUE(target && !target->key.empty()) << host.text(path);

    // This peer writes its greeting to the socket itself, without a menu or a manager, so it can
    // leave the key out and read the server's bare answer. The second peer does the same with the
    // key taken from the code.
    testing::RawPeer nextDoor(port);
    ASSERT_TRUE(nextDoor.Send(net::wire::FrameHello("Next door")));
    auto refused = nextDoor.Read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->type, net::wire::Type::Refused);
    EXPECT_EQ(refused->text, net::kNeedsJoinCodeReason);
    testing::RawPeer student(port);
    ASSERT_TRUE(
        student.Send(net::wire::FrameHello("Student", net::wire::kVersion, "", "", target->key)));
    auto welcome = student.Read();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->type, net::wire::Type::WelcomeAs);
}

// A join code with a slipped character is told at once and kept out of the log, where anyone at
// the device could read most of the game's key.
TEST_F(Lobby, AMistypedJoinCodeIsToldAndNotLogged) {
    GameDevice& student = Add();
    std::string slip = MakeJoinCode("192.168.1.20", 5127, "K7Q2MX");
    // Not every replacement is certain to be noticed, and one of them is the character already
    // there, so the loop tries them in turn until the code no longer parses. Index 17 is in the
    // last group of four.
    for (char c : std::string("0123456789ABCDEFGHJKMNPQRSTVWXYZ")) {
        slip[17] = c;
        if (!ParseJoinTarget(slip, 5127)) break;
    }
    ASSERT_FALSE(ParseJoinTarget(slip, 5127)) << slip;
    Manager(student.device()).serverTcpPort = 5127;  // nothing is tried
    Click(student, "Canvas/JoinButton");
    student.at("Canvas/JoinWindow/Card/Address").GetComponent<InputField>()->SetText(slip);
    Click(student, "Canvas/JoinWindow/Card/Join");
    student.device().Frame();
    EXPECT_TRUE(Shown(student, "Canvas/MessageWindow"));
    EXPECT_FALSE(Shown(student, "Canvas/ConnectingWindow"));
    EXPECT_TRUE(student.device().log().Contains(
        "Connection failed: a join code with a mistyped character"));
    // The first 14 characters are three groups and the two separators between them, all before the
    // changed character. Finding them in any log line would mean that the correct part of the code
    // had been written out.
    for (const auto& line : student.device().log().lines())
        EXPECT_EQ(line.text.find(slip.substr(0, 14)), std::string::npos) << line.text;
}

TEST_F(Lobby, TheWaitingWindowsJoinCodeFollowsTheInterfaceLanguage) {
    GameDevice& host = Add();
    Host(host, "Teacher", 10);
    const std::string path = "Canvas/WaitWindow/Card/JoinCode";
    ASSERT_TRUE(run_.Until([&] { return !host.text(path).empty(); }));
    const std::string shown = host.text(path);
    ASSERT_EQ(shown.rfind("Code ", 0), 0u) << shown;
    const std::string code = shown.substr(5);
    // Sixteen characters in four groups need three separators, which makes 19. The index and the
    // length used in the test of a mistyped code depend on this layout.
    EXPECT_EQ(code.size(), 19u) << "sixteen characters in four groups";
    // It carries this game's key, which only the host's own game knows.
    auto target = ParseJoinTarget(code, 5127);
    ASSERT_TRUE(target);
    // The key is compared with the one the manager holds, so a code that parses but belongs to
    // another game does not pass.
    EXPECT_EQ(target->key, NetworkManager::instance(host.device())->joinKey());
    EXPECT_EQ(target->key.size(), kJoinKeyChars);
    auto* languages = InstanceOf<LanguagesManager>(host.device());
    ASSERT_NE(languages, nullptr);
    languages->ChangeAppLanguage(kArabic);
    // The code must be the same string under both words: a change of language translates the label
    // and must not make a new key, or codes already given out would stop working.
    EXPECT_EQ(host.text(path), "الرمز " + code);
    languages->ChangeAppLanguage(kEnglish);
    EXPECT_EQ(host.text(path), "Code " + code);
}

// A loopback port that another program listens on; closed with the object.
struct TakenPort {
    // The initialisers of fd and port run before this body, so the socket is already open here
    // although it is declared further down. The address is zeroed, so its port is 0 and the system
    // picks one, which getsockname then reads back.
    TakenPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the size of the buffer before it writes the real length, so it
        // has to be set beforehand.
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
    }
    ~TakenPort() { ::close(fd); }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
};

TEST_F(Lobby, AHostWhosePortIsTakenIsToldWhyOnScreenInItsLanguage) {
    TakenPort taken;
    GameDevice& host = Add([&](NetworkManager& nm) { nm.serverTcpPort = taken.port; });
    // The last part is the system's own text for the error. The whole reason is built here once,
    // since it has to appear unchanged in the manager's error and in the messages of both
    // languages.
    const std::string why =
        "cannot listen on TCP port " + std::to_string(taken.port) + ": Address already in use";
    // The steps of Host are written out because that helper waits for the game to come up, which
    // must not happen here.
    host.at("Canvas/PlayerName").GetComponent<InputField>()->SetText("Teacher");
    Click(host, "Canvas/HostButton");
    Click(host, "Canvas/CreateWindow/Card/Create");
    ASSERT_TRUE(run_.Until([&] { return Shown(host, "Canvas/MessageWindow"); }, 3));
    EXPECT_FALSE(net::Net(host.device()).serverRunning());
    EXPECT_FALSE(net::Net(host.device()).connecting());
    EXPECT_EQ(Manager(host.device()).startError(), why);
    const std::string path = "Canvas/MessageWindow/Message";
    EXPECT_EQ(host.text(path), "The game could not start: " + why);
    auto* languages = InstanceOf<LanguagesManager>(host.device());
    ASSERT_NE(languages, nullptr);
    languages->ChangeAppLanguage(kArabic);
    // The left-to-right marks around the English reason keep its words, port number and colon in
    // their own order inside a right-to-left sentence.
    EXPECT_EQ(host.text(path), "تعذّر بدء اللعبة: \u200E" + why + "\u200E");

    // Once the port is free again, the same button makes the game.
    Click(host, "Canvas/MessageWindow/OK");
    // The second attempt goes to a port the system picks, while the object above keeps its own
    // port until the test ends.
    Manager(host.device()).serverTcpPort = 0;
    Click(host, "Canvas/HostButton");
    Click(host, "Canvas/CreateWindow/Card/Create");
    ASSERT_TRUE(run_.Until([&] { return net::Net(host.device()).inChannel(); }));
    // A start that succeeds clears the error of the one before, so the manager does not go on
    // reporting a failure while its game runs.
    EXPECT_EQ(Manager(host.device()).startError(), "");
}

TEST_F(Lobby, ShuttingDownInTheLobbyEndsEveryConnectionAndTheNextGameNumbersFromOne) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    GameDevice& b = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    Admit(host, b, "Ben");

    Click(host, "Canvas/WaitWindow/Card/ShutDown");
    // The connection and the list are waited for together, on the host as well as on the students,
    // so the new game below begins with nothing left from the old one.
    ASSERT_TRUE(run_.Until([&] {
        for (GameDevice* g : {&host, &a, &b})
            if (net::Net(g->device()).connected() || !Players(*g).empty()) return false;
        return true;
    }));
    for (GameDevice* g : {&host, &a, &b}) {
        EXPECT_TRUE(Rows(*g).empty());
        EXPECT_FALSE(Shown(*g, "Canvas/WaitWindow"));
        EXPECT_FALSE(Shown(*g, "Canvas/CreateWindow"));
        EXPECT_NE(NetworkManager::instance(g->device()), nullptr)
            << "in the menu the manager stays";
    }

    Host(host, "Teacher", 10);
    EXPECT_EQ(net::Net(host.device()).me().id, 1);
    // Ben was 3 in the first game and becomes 2 here, because the numbering starts again with each
    // server and he is now the first student.
    Admit(host, b, "Ben");
    EXPECT_EQ(Listed(host), (Entries{{1, "Teacher"}, {2, "Ben"}}));
}

TEST_F(Lobby, RemoteCallsRunOnlyWhenFlaggedAndHostOnlyOnesOnlyFromTheHost) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    GameDevice& b = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    Admit(host, b, "Ben");
    const Entries listed = Listed(host);

    // The calls go out through the network object directly, as no button in the menu would send
    // them. Others reaches the host and Ben; the calls to player 3 reach Ben.
    net::Network& fromA = net::Net(a.device());
    const char* id = Network_Send_Receive::kIdentity;
    fromA.Send(id, "Load_Scene", net::Target::Others, {std::string("QuizScene")});
    fromA.Send(id, "Update_Players_List", net::Target::Others, {std::vector<Player_data>{}});
    fromA.SendToPlayer(3, id, "Client_Show_MSG", {std::string("from Ann")});
    fromA.SendToPlayer(3, id, "Send_RejectedMSG_To_Client", {std::string("go away")});
    fromA.Send(id, "StartTheGame", net::Target::Others, {});
    // A student changes no player's data, not even its own (its score would be its to set).
    fromA.Send(id, "Update_One_Player_Data", net::Target::Others,
               {Player_data{1, "Hacked", nullptr}});
    fromA.Send(id, "Update_One_Player_Data", net::Target::Others,
               {Player_data{2, "Anna", nullptr}});
    // This one comes from the host and has to get through, which shows that the missing messages
    // from Ann were refused and not just lost on the way.
    Network_Send_Receive::instance(host.device())->Send_MSG_To_Client(3, "from the host");

    // Calls from one sender arrive in order: Ann's last one tells that the earlier ones are in.
    const char* lastRefused =
        "Remote call Network_Send_Receive.Update_One_Player_Data from player 2: only the host may "
        "call it; refused";
    auto refusals = [&](GameDevice& g) {
        const auto lines = g.device().log().lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const auto& l) { return l.text == lastRefused; });
    };
    // Two calls to Update_One_Player_Data were sent, so two refusals are due on each receiver. The
    // host's message has another sender, whose order against Ann's calls is not fixed, so it is
    // waited for separately.
    ASSERT_TRUE(run_.Until([&] {
        return refusals(host) == 2 && refusals(b) == 2 &&
               b.device().log().Contains("Client_Show_MSG: from the host");
    }));
    for (GameDevice* g : {&host, &b}) EXPECT_EQ(Listed(*g), listed);
    // A scene load comes one second after the call that orders it, so checking the scene at once
    // would prove nothing. One and a half seconds is past that point.
    run_.For(1.5);  // a load would be due within this time
    for (GameDevice* g : {&host, &b}) {
        EXPECT_EQ(g->device().activeScene(), "MainMenu");
        EXPECT_FALSE(Shown(*g, "Canvas/BlackScreen"));
        EXPECT_EQ(Players(*g).size(), 3u);
        EXPECT_EQ(TextOrEmpty(Players(*g)[0].name), "Teacher");
    }
    EXPECT_FALSE(b.device().log().Contains("Client_Show_MSG: from Ann"));
    EXPECT_FALSE(b.device().log().Contains("Send_RejectedMSG_To_Client: go away"));
    EXPECT_TRUE(net::Net(b.device()).inChannel());
    EXPECT_FALSE(Shown(b, "Canvas/MessageWindow"))
        << "a message from the host only goes to the log";
}

TEST_F(Lobby, TheRefreshListsAnnouncedGamesAndARowClickJoinsThatGameASecondLater) {
    const uint16_t lobbyPort = testing::LoopbackLobbyPort(3);
    // The hosts and the student share one announcement port on the loopback, which is how the
    // student hears the three games. It is set before the menu starts.
    auto announced = [&](NetworkManager& nm) {
        nm.HasLobbyClient = true;
        nm.LobbyPort = lobbyPort;
        testing::UseLoopbackLobby(nm.device());
    };
    std::vector<GameDevice*> hosts{&Add(announced), &Add(announced), &Add(announced)};
    GameDevice& student = Add(announced);
    // Written out because Host does not fill in a game name. Players count from 0 and rooms from
    // 1: hosts[1] is "T1" and its game is "Room 2", the one chosen below.
    for (size_t i = 0; i < hosts.size(); ++i) {
        hosts[i]
            ->at("Canvas/PlayerName")
            .GetComponent<InputField>()
            ->SetText("T" + std::to_string(i));
        Click(*hosts[i], "Canvas/HostButton");
        hosts[i]
            ->at("Canvas/CreateWindow/Card/GameName")
            .GetComponent<InputField>()
            ->SetText("Room " + std::to_string(i + 1));
        Click(*hosts[i], "Canvas/CreateWindow/Card/Create");
    }
    Click(student, "Canvas/JoinButton");  // the open join window listens
    ASSERT_TRUE(run_.Until([&] { return net::Net(student.device()).games().size() == 3; }, 8));

    Click(student, "Canvas/JoinWindow/Card/Refresh");
    EXPECT_FALSE(Shown(student, "Canvas/BlackScreen")) << "the games heard are listed at once";
    EXPECT_FALSE(Shown(student, "Canvas/JoinWindow/Card/Games/Empty"));
    GameObject& content = student.at("Canvas/JoinWindow/Card/Games/Viewport/Content");
    std::vector<std::string> captions;
    GameObject* second = nullptr;
    for (auto& row : content.children())
        if (row->activeSelf()) {
            captions.push_back(RowText(*row, 0)->text);
            if (captions.back() == "Room 2 (127.0.0.1)") second = row.get();
        }
    // The order in which the announcements are heard is not fixed, so the captions are sorted
    // before they are compared. For the same reason the row to click was picked by its caption and
    // not by its place.
    std::sort(captions.begin(), captions.end());
    // Each row says where its game is: a name alone proves nothing.
    EXPECT_EQ(captions, (std::vector<std::string>{"Room 1 (127.0.0.1)", "Room 2 (127.0.0.1)",
                                                  "Room 3 (127.0.0.1)"}));
    ASSERT_NE(second, nullptr);

    ASSERT_TRUE(second->GetComponent<Button>()->Click());
    EXPECT_FALSE(net::Net(student.device()).connected());
    // Just the student's clock moves here. At 0.9 s the connection must not have begun; 0.2 s more
    // takes it past the one-second mark, when the connecting window is up.
    student.device().Run(0.9);
    EXPECT_FALSE(net::Net(student.device()).connected()) << "the connection waits a second";
    student.device().Run(0.2);
    EXPECT_TRUE(Shown(student, "Canvas/ConnectingWindow"));
    ASSERT_TRUE(run_.Until(
        [&] { return Players(*hosts[1]).size() == 2 && Listed(student) == Listed(*hosts[1]); }));
    // The student typed no name in this test, so the expected one is read from its name field.
    EXPECT_EQ(Listed(student),
              (Entries{{1, "T1"},
                       {2, student.at("Canvas/PlayerName").GetComponent<InputField>()->text()}}));
    // The other two hosts still have themselves alone, so the click led to the chosen game and to
    // no other.
    EXPECT_EQ(Players(*hosts[0]).size(), 1u);
    EXPECT_EQ(Players(*hosts[2]).size(), 1u);
}

TEST_F(Lobby, ARefreshWithNoGamesSaysItIsSearchingThenThatNoneWereFound) {
    GameDevice& student = Add();
    Click(student, "Canvas/JoinButton");
    Click(student, "Canvas/JoinWindow/Card/Refresh");
    const std::string empty = "Canvas/JoinWindow/Card/Games/Empty";
    EXPECT_FALSE(Shown(student, "Canvas/BlackScreen"));
    ASSERT_TRUE(Shown(student, empty));
    EXPECT_EQ(student.at(empty).GetComponent<Text>()->text, "Searching…");
    // A little over two seconds, by which time the search must have given up and the text must
    // tell the student what to do instead of searching on.
    student.device().Run(2.1);
    EXPECT_EQ(student.at(empty).GetComponent<Text>()->text,
              "No games found on this network: ask the teacher for the address or the code.");
}

// A join that finds nobody says so on screen, well within the five seconds; a typed text that
// is no address says so at once; Cancel gives up on an attempt and nothing is told afterwards.
TEST_F(Lobby, AJoinWithNoGameThereIsToldOnScreenAndCancelEndsTheAttempt) {
    GameDevice& student = Add();
    Manager(student.device()).serverTcpPort = 1;  // nothing listens on port 1
    auto message = [&] {
        return student.at("Canvas/MessageWindow/Message").GetComponent<Text>()->text;
    };
    Click(student, "Canvas/JoinButton");
    auto& address = *student.at("Canvas/JoinWindow/Card/Address").GetComponent<InputField>();
    address.SetText("127.0.0.1");
    Click(student, "Canvas/JoinWindow/Card/Join");
    EXPECT_TRUE(Shown(student, "Canvas/ConnectingWindow"));
    EXPECT_EQ(student.at("Canvas/ConnectingWindow/Card/Address").GetComponent<Text>()->text,
              "Connecting to 127.0.0.1…");
    // The limit of five seconds is part of the check: the failure has to be on screen within it.
    // The port comes from the manager's setting, since the typed address has none.
    ASSERT_TRUE(run_.Until([&] { return Shown(student, "Canvas/MessageWindow"); }, 5));
    EXPECT_FALSE(Shown(student, "Canvas/ConnectingWindow"));
    EXPECT_EQ(message(),
              "No game was found at 127.0.0.1. Check the address or the code with the teacher.");
    Click(student, "Canvas/MessageWindow/OK");

    // "http" is not a port number, so the text is rejected when it is read. No step runs between
    // the click and the checks, which shows that no connection was tried first.
    address.SetText("192.168.1.20:http");
    Click(student, "Canvas/JoinWindow/Card/Join");
    EXPECT_TRUE(Shown(student, "Canvas/MessageWindow"));
    EXPECT_FALSE(Shown(student, "Canvas/ConnectingWindow"));
    EXPECT_EQ(message(), "Type the address or the code that the teacher's screen shows.");
    Click(student, "Canvas/MessageWindow/OK");

    address.SetText("127.0.0.1:1");
    Click(student, "Canvas/JoinWindow/Card/Join");
    Click(student, "Canvas/ConnectingWindow/Card/Cancel");
    // Six seconds is longer than an attempt may last, so a timeout that Cancel had failed to stop
    // would have shown its message by now.
    student.device().Run(6);
    EXPECT_FALSE(Shown(student, "Canvas/ConnectingWindow"));
    EXPECT_FALSE(Shown(student, "Canvas/MessageWindow")) << "a cancelled join is not reported";
}

// A loopback port that nothing listens on just now.
uint16_t UnusedPort() {
    // The address is bound but never listened on, and closing the socket gives the number back. A
    // connection to it is then refused at first, and a host can listen on it later.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST_F(Lobby, AJoinTurnedAwayTriesAgainWhileItShowsConnectingAndGetsInOnceTheGameIsOpen) {
    const uint16_t port = UnusedPort();
    // A fixed port is needed in place of 0, because the student has to know the number before the
    // server exists.
    GameDevice& host = Add([&](NetworkManager& nm) { nm.serverTcpPort = port; });
    GameDevice& student = Add();
    // Join reads this, and Host, which normally sets it, has not run yet. Host sets it again
    // later, and the check after that call confirms that it is the same port.
    port_ = port;
    Join(student, "Sami");
    const double asked = student.device().Time();
    ASSERT_TRUE(run_.Until([&] { return student.device().Time() >= asked + 1; }));
    EXPECT_TRUE(Shown(student, "Canvas/ConnectingWindow")) << "a refused attempt is tried again";
    EXPECT_FALSE(Shown(student, "Canvas/MessageWindow"));
    EXPECT_FALSE(net::Net(student.device()).inChannel());

    Host(host, "T", 5);
    ASSERT_EQ(port_, port);
    const size_t before = Players(host).size();
    ASSERT_TRUE(run_.Until(
        [&] { return Players(host).size() == before + 1 && Listed(student) == Listed(host); }));
    // The student got in within the time of its first press of join. Entry after that limit would
    // need a second press, which the test does not make.
    EXPECT_LT(student.device().Time(), asked + UI_NetworkManager::kConnectSeconds);
    EXPECT_FALSE(Shown(student, "Canvas/ConnectingWindow"));
    EXPECT_FALSE(Shown(student, "Canvas/MessageWindow"));
}

// A device that falls behind runs the frames it owes with the network events in the last one
// only; a welcome read while it slept must not be thrown away by the join window's wait ending
// in one of the earlier frames.
TEST_F(Lobby, AWelcomeReadBeforeTheJoinWindowsWaitEndsIsKeptWhenTheFramesCatchUp) {
    GameDevice& host = Add();
    GameDevice& student = Add();
    Host(host, "T", 5);
    Join(student, "Sami");
    Device& d = student.device();
    // Sleep lets the device read from its sockets without running a frame, so the welcome arrives
    // while the menu has not yet seen it. At most 200 sleeps of 0.01 s, two seconds, are spent
    // waiting.
    for (int i = 0; i < 200 && !net::Net(d).connected(); ++i) d.Sleep(0.01);
    ASSERT_TRUE(net::Net(d).connected());
    // Ten frames more than the window's wait lasts: for a wait of 5 seconds this would be 310. The
    // wait therefore ends inside the loop, before the last frame.
    const int frames = static_cast<int>(UI_NetworkManager::kConnectSeconds * 60) + 10;
    // The second argument is true in the last frame alone, the one that handles network events.
    // The window's time runs out in an earlier frame, when the welcome has been read but not yet
    // handled.
    for (int i = 0; i < frames; ++i) d.Frame(Device::kFrameMicros, i + 1 == frames);
    EXPECT_TRUE(net::Net(d).connected());
    EXPECT_FALSE(Shown(student, "Canvas/MessageWindow"));
    EXPECT_TRUE(Shown(student, "Canvas/WaitWindow"));
    ASSERT_TRUE(run_.Until([&] { return Listed(student) == Listed(host); }));
    EXPECT_EQ(Listed(host), (Entries{{1, "T"}, {2, "Sami"}}));
}

// The waiting window of a running game does not close by itself: the back key asks, No keeps
// it, Create and Host bring it back, and Yes ends the game for the host and leaves it for a
// student.
TEST_F(Lobby, TheBackKeyInTheWaitingWindowAsksBeforeTheGameIsClosedOrLeft) {
    GameDevice& host = Add();
    GameDevice& a = Add();
    Host(host, "Teacher", 10);
    Admit(host, a, "Ann");
    // The key press is handled in the frame that follows it, so the two belong together and the
    // result can be checked as soon as this returns.
    auto back = [&](GameDevice& g) {
        g.device().input().Press(Key::Escape);
        g.device().Frame();
    };
    auto title = [&](GameDevice& g) {
        return g.at("Canvas/LeaveConfirm/Card/Title").GetComponent<Text>()->text;
    };
    back(host);
    EXPECT_TRUE(Shown(host, "Canvas/WaitWindow"));
    ASSERT_TRUE(Shown(host, "Canvas/LeaveConfirm"));
    EXPECT_EQ(title(host), "Close the game?");
    Click(host, "Canvas/LeaveConfirm/Card/No");
    EXPECT_TRUE(Shown(host, "Canvas/WaitWindow"));
    EXPECT_TRUE(net::Net(host.device()).serverRunning());

    host.at("Canvas/WaitWindow").SetActive(false);  // as an older build's back key left it
    Click(host, "Canvas/HostButton");
    EXPECT_TRUE(Shown(host, "Canvas/WaitWindow")) << "the running game's waiting window";
    // Hidden again so that the Create button is tested on its own: with a game already running it
    // must bring the window back, as the Host button did.
    host.at("Canvas/WaitWindow").SetActive(false);
    Click(host, "Canvas/CreateWindow/Card/Create");
    EXPECT_TRUE(Shown(host, "Canvas/WaitWindow"));
    EXPECT_FALSE(Shown(host, "Canvas/BlackScreen")) << "no second game is created";

    back(a);
    ASSERT_TRUE(Shown(a, "Canvas/LeaveConfirm"));
    EXPECT_EQ(title(a), "Leave the game?");
    back(a);  // the back key answers No
    EXPECT_FALSE(Shown(a, "Canvas/LeaveConfirm"));
    EXPECT_TRUE(Shown(a, "Canvas/WaitWindow"));

    back(host);
    Click(host, "Canvas/LeaveConfirm/Card/Yes");
    // One answer on the host ends both sides: its server stops, and the student's connection goes
    // with it without the student being asked.
    ASSERT_TRUE(run_.Until([&] {
        return !net::Net(host.device()).serverRunning() && !net::Net(a.device()).connected();
    }));
    for (GameDevice* g : {&host, &a}) {
        EXPECT_FALSE(Shown(*g, "Canvas/WaitWindow"));
        EXPECT_FALSE(Shown(*g, "Canvas/LeaveConfirm"));
    }
}

TEST(LobbyAlone, AGameAloneEndsTheConnectionManagerAndUpdatesAndClearsTouchOnlyTheirEntries) {
    GameDevice g(kContent);
    Device& d = g.device();
    d.LoadSceneNow("MainMenu");
    d.Frame();
    NetworkManager* nm = NetworkManager::instance(d);
    ASSERT_NE(nm, nullptr);

    // Builds a list of n equal answers. The tests look at its length alone, so different lengths
    // are enough to tell whose list a player holds.
    auto answers = [](int n) {
        auto list = std::make_shared<std::vector<Question_form>>();
        for (int i = 0; i < n; ++i) list->push_back({"q", "r", "m", 10});
        return list;
    };
    Lan(d).PlayersData = {{1, "Host", answers(2)}, {2, "Ann", answers(1)}, {3, "Ben", nullptr}};
    // Updates look for the player by id. Nobody has 7, so no entry is added and the others keep
    // their names and their answers.
    nm->UpdatePlayerInfo({7, "Nobody", answers(5)});
    EXPECT_EQ(EntriesOf(Lan(d).PlayersData), (Entries{{1, "Host"}, {2, "Ann"}, {3, "Ben"}}));
    EXPECT_EQ(Lan(d).PlayersData[0].Questions->size(), 2u);
    // For an id that is in the list, both the name and the answers are replaced: Ann becomes Anna,
    // and her one answer becomes three, not four.
    nm->UpdatePlayerInfo({2, "Anna", answers(3)});
    EXPECT_EQ(EntriesOf(Lan(d).PlayersData), (Entries{{1, "Host"}, {2, "Anna"}, {3, "Ben"}}));
    EXPECT_EQ(Lan(d).PlayersData[1].Questions->size(), 3u);
    // Clearing keeps the three players and gives each an empty list. Ben began with none at all,
    // so his has to be created, and code that follows can add to it without testing for null.
    nm->ClearAllPreviousPlayersData();
    ASSERT_EQ(Lan(d).PlayersData.size(), 3u);
    for (const Player_data& p : Lan(d).PlayersData) {
        ASSERT_NE(p.Questions, nullptr);
        EXPECT_TRUE(p.Questions->empty());
    }

    // A level from the level window: the game scene starts without the connection manager.
    g.at("Canvas/PlayButton").GetComponent<Button>()->Click();
    g.at("Canvas/LevelsWindow/Card/Grid/Level1").GetComponent<Button>()->Click();
    ASSERT_TRUE(d.RunUntil([&] { return d.activeScene() == "QuizScene"; }, 2));
    // The manager is not expected to be gone at the moment the scene is loaded; two frames are run
    // for the new scene to start and end it.
    d.Frame();
    d.Frame();
    EXPECT_EQ(NetworkManager::instance(d), nullptr);
    EXPECT_FALSE(Quiz(d).isNetworking);
}

TEST(LobbyAlone, AReceivedPlayersListReplacesTheDataAndTheRowsAndTheTableShowsItOnRefresh) {
    GameDevice g(kContent);
    Device& d = g.device();
    d.LoadSceneNow("MainMenu");
    d.Frame();
    // The second argument picks the text within a row: the list has the name at 0, while the table
    // has the number at 0 and the name at 1.
    auto rows = [&](const std::string& content, size_t text) {
        std::vector<std::string> out;
        for (auto& row : g.at(content).children())
            if (row->activeSelf() && !row->destroyPending())
                out.push_back(RowText(*row, text)->text);
        return out;
    };
    const std::string list = "Canvas/WaitWindow/Card/Players/Viewport/Content";
    const std::string table = "Canvas/WaitWindow/Card/PlayersTable/View/Viewport/Content";
    // An entry that is not in the list to come: if the update added to the data instead of
    // replacing it, "Old" would still be there.
    Lan(d).PlayersData = {{9, "Old", nullptr}};
    auto& endpoint = *Network_Send_Receive::instance(d);
    // Runs the method by its name on this one device with the arguments it would get from a host.
    // The data changes within the call, and the rows follow in the next frame.
    d.Call(
        endpoint, "Update_Players_List",
        {std::vector<Player_data>{{1, "Host", nullptr}, {2, "Ann", nullptr}, {3, "Ben", nullptr}}});
    EXPECT_EQ(EntriesOf(Lan(d).PlayersData), (Entries{{1, "Host"}, {2, "Ann"}, {3, "Ben"}}));
    d.Frame();
    EXPECT_EQ(rows(list, 0), (std::vector<std::string>{"Host", "Ann", "Ben"}));

    // The table fills itself when first shown, and shows later changes after a refresh.
    g.at("Canvas/WaitWindow").SetActive(true);
    ASSERT_TRUE(g.at("Canvas/WaitWindow/Card/TableButton").GetComponent<Button>()->Click());
    d.Frame();
    EXPECT_EQ(rows(table, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(rows(table, 1), (std::vector<std::string>{"Host", "Ann", "Ben"}));

    d.Call(endpoint, "Update_Players_List", {std::vector<Player_data>{}});
    d.Frame();
    EXPECT_TRUE(Lan(d).PlayersData.empty());
    EXPECT_TRUE(rows(list, 0).empty());
    // The data and the list of rows are empty by now, but the table still holds the three players
    // it was filled with. It is read again when Refresh is pressed, not when the data changes.
    EXPECT_EQ(rows(table, 0).size(), 3u) << "the table waits for its refresh";
    ASSERT_TRUE(
        g.at("Canvas/WaitWindow/Card/PlayersTable/Refresh").GetComponent<Button>()->Click());
    d.Frame();
    EXPECT_TRUE(rows(table, 0).empty());
}

}  // namespace
}  // namespace qm
