// The desktop's device services for real: storage roots on folders below a test root, house ads
// loaded on their worker thread, shown and closed, and push messages over the local socket, from
// this process and from quillmark-cli to a running headless game.
#include "platform/desktop_services.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/run_process.h"
#include "engine/local_push.h"
#include "platform/house_ads.h"
#include "scenes/game.h"
#include "services/admob.h"
#include "services/firebase_cloud_message.h"
#include "services/runtime_permission.h"
#include "support/child_process.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Runs frames until pred holds or `seconds` of real time pass: the services' threads work in
// real time.
bool FramesUntil(Device& d, const std::function<bool()>& pred, double seconds = 10) {
    // The condition is tested before the clock, so one that already holds runs no frame. It is
    // called again on each round, which lets tests put a repeated call inside it.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        d.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- storage roots below a test root

// Real folders, but write access not granted until the test says.
class UngrantedDesktop : public DesktopPermissions {
  public:
    using DesktopPermissions::DesktopPermissions;
    // Decides only what IsGranted says. Request still goes to the base class, so its answers are
    // delivered the way the real service delivers them.
    bool granted = false;
    std::vector<std::string> asked;
    bool IsGranted(const std::string&) override { return granted; }
    void Request(const std::string& p, std::function<void()> yes,
                 std::function<void()> no) override {
        asked.push_back(p);
        DesktopPermissions::Request(p, std::move(yes), std::move(no));
    }
};

TEST(DesktopPermissionsTest, TheStorageRootIsTheFirstExistingCandidateBelowTheRoot) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // below the test root
        std::string root;
    };
    const Case cases[] = {
        {"sdcard before emulated", {"sdcard", "storage/emulated/0"}, "/sdcard/"},
        {"none of the five", {"storage/other", "mnt"}, ""},
        {"a file is not a root", {"storage/emulated/legacy"}, "/storage/emulated/legacy/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir root("qm-roots");
        for (auto& f : c.folders) fs::create_directories(root.path() / f);
        // Each case creates something below "storage", so this file can be written. It bears a
        // candidate's name, and only the check for a folder keeps it from being chosen.
        std::ofstream(root.path() / "storage" / "sdcard0") << "a file, not a folder";
        DeviceOptions o;
        // The test root is only a prefix for looking at the disk; the name the component reports
        // stays without it, as in "/sdcard/".
        o.permissions = std::make_unique<DesktopPermissions>(root.str());
        Device d(std::move(o));
        auto& rp = d.CreateObject("P").AddComponent<RuntimePermission>();
        EXPECT_EQ(rp.currentStorageName, c.root);
        EXPECT_EQ(d.log().Count("Sotage Name Unknown"), c.root.empty() ? 1u : 0u);
    }
}

TEST(DesktopPermissionsTest, BeforeTheGrantNothingIsDetectedAndTheGrantComesOnTheMainThread) {
    ScratchDir root("qm-roots");
    fs::create_directories(root.path() / "sdcard");
    DeviceOptions o;
    auto p = std::make_unique<UngrantedDesktop>(root.str());
    // The device takes ownership of the service below; this plain pointer stays valid for as long
    // as d lives.
    UngrantedDesktop* perms = p.get();
    o.permissions = std::move(p);
    Device d(std::move(o));
    auto& first = d.CreateObject("P").AddComponent<RuntimePermission>();
    EXPECT_EQ(first.currentStorageName, "");
    // Not even the line about an unknown storage name is logged: missing access is told apart from
    // finding no folder.
    EXPECT_TRUE(d.log().lines().empty());
    EXPECT_EQ(perms->asked.size(), 5u);
    EXPECT_EQ(d.posted().pending(), 5u) << "the answers come at the next frame";
    // Switched on before the frame that delivers the five answers, so an answer that did start
    // detection would find access granted and fill in the name.
    perms->granted = true;
    d.Frame();
    EXPECT_EQ(first.currentStorageName, "") << "the grant starts no detection";
    auto& second = d.CreateObject("P").AddComponent<RuntimePermission>();
    EXPECT_EQ(second.currentStorageName, "/sdcard/");
}

// ---- house ads

class HouseAdsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DeviceOptions o;
        o.ads = std::make_unique<HouseAdService>();
        device = std::make_unique<Device>(std::move(o));
        d().Statics<GameAssets>().dir = std::string(QM_SOURCE_DIR) + "/assets";
    }
    Device& d() { return *device; }
    Admob& Make(bool failLoads = false) {
        // Has to be set before the component is added, since its first request for a video is made
        // at the start.
        if (failLoads) d().settings().SetInt(kAdHouseFailLoadsKey, 1);
        GameObject& o = d().CreateObject("Admob");
        o.KeepOnTop();
        failed = &d().CreateObject("VideoFailed");
        // Starts hidden, so the window being active later can only come from the code under test.
        failed->SetActive(false);
        Admob& a = o.AddComponent<Admob>();
        a.TestAds = true;
        a.VideoFaildWindow = failed;
        d().Frame();
        return a;
    }
    GameObject* at(const std::string& path) { return d().Find(path); }
    bool shown(const std::string& path) { return at(path) && at(path)->activeInHierarchy(); }
    void Click(const std::string& path) {
        GameObject* o = at(path);
        ASSERT_NE(o, nullptr) << path;
        // The click goes through the hit test at the middle of the rectangle instead of straight
        // to the button, so an object lying over it fails the test. A button at x 100, 40 wide, is
        // tried at x 120.
        Rect r = o->GetComponent<RectTransform>()->WorldRect();
        Button* b = ButtonAt(d(), {r.x + r.w / 2, r.y + r.h / 2});
        ASSERT_EQ(b, o->GetComponent<Button>()) << path << " is covered";
        b->Click();
    }
    std::unique_ptr<Device> device;
    GameObject* failed = nullptr;
};

TEST_F(HouseAdsTest, ABannerAndAnInterstitialAreLoadedShownAndClosed) {
    // Stands in for a scene: a canvas stretched over the whole screen, whose lower edge shows how
    // much room the banner has taken.
    GameObject& game = d().CreateObject("Canvas");
    game.AddComponent<RectTransform>().Stretch();
    game.AddComponent<RawImage>();
    Admob& a = Make();
    ASSERT_TRUE(FramesUntil(d(), [&] { return at("HouseAds/Banner1") != nullptr; }));
    EXPECT_EQ(d().reservedBottom, HouseAdService::kBannerHeight);
    Rect canvas = game.GetComponent<RectTransform>()->WorldRect();
    EXPECT_EQ(canvas.y, HouseAdService::kBannerHeight) << "the scene leaves room for the banner";
    Click("HouseAds/Banner1");
    EXPECT_TRUE(FramesUntil(d(), [&] { return d().log().Contains("UserClickedOnBannar"); }));

    // The interstitial's load raised its event on the worker; ShowInterstitial finds it loaded.
    ASSERT_TRUE(FramesUntil(d(), [&] {
        // Asked again on each round because the load finishes on another thread at an unknown
        // time; calls made before then show nothing.
        a.ShowInterstitial();
        return shown("HouseAds/Interstitial");
    }));
    EXPECT_FALSE(at("HouseAds/Interstitial/Card/Title")->GetComponent<Text>()->text.empty());
    EXPECT_FALSE(shown("HouseAds/Interstitial/Card/Close")) << "no close button for 3 s";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // path prefix: the hit may be the interstitial or anything inside it.
    EXPECT_EQ(Raycast(d(), {640, 400})->Path().rfind("HouseAds/Interstitial", 0), 0u)
        << "the interstitial covers the game";
    d().Run(HouseAdService::kCloseAfter);
    ASSERT_TRUE(shown("HouseAds/Interstitial/Card/Close"));
    Click("HouseAds/Interstitial/Card/Close");
    EXPECT_FALSE(shown("HouseAds/Interstitial"));

    // The next one was asked for when this one showed, and shows at the next call.
    ASSERT_TRUE(FramesUntil(d(), [&] {
        a.ShowInterstitial();
        return shown("HouseAds/Interstitial");
    }));
}

TEST_F(HouseAdsTest, ARewardedVideoCountsDownRewardsAndCloses) {
    Admob& a = Make();
    ASSERT_TRUE(FramesUntil(d(), [&] {
        a.ShowRewardBasedVideo();
        return shown("HouseAds/RewardedVideo");
    }));
    // The extra 0.1 s carries the countdown past its end even if the frame steps do not add up
    // exactly to the video's length.
    d().Run(HouseAdService::kVideoLength + 0.1);
    EXPECT_TRUE(FramesUntil(d(), [&] { return d().log().Contains("UserCompletedTheVideo"); }));
    Click("HouseAds/RewardedVideo/Card/Close");
    // Closing logs the cancel line even after the video was watched to the end, so both lines are
    // expected, the completed one first.
    EXPECT_TRUE(FramesUntil(d(), [&] { return d().log().Contains("UserCancelTheVideo"); }));
    EXPECT_FALSE(shown("HouseAds/RewardedVideo"));
}

TEST_F(HouseAdsTest, TheFailSettingMakesLoadsFailAndTheSecondVideoFailureShowsTheWindow) {
    Admob& a = Make(true);
    // The start's request fails silently; the retry fails and shows the window.
    ASSERT_TRUE(FramesUntil(d(), [&] {
        a.ShowRewardBasedVideo();
        return failed->activeSelf();
    }));
    // The root object of the ads comes into being only with something to show, so its absence
    // covers banner, interstitial and video at once.
    EXPECT_EQ(at("HouseAds"), nullptr) << "nothing was shown";
    EXPECT_EQ(d().reservedBottom, 0);
}

// ---- push messages

class PushSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service turns itself off when the folder is open to other users, as the 0755 case
        // further down shows, so the mode is set explicitly.
        chmod(runtime.str().c_str(), 0700);
        fs::create_directories(data.path());
    }
    // Both folders are handed in, so the tests do not touch the user's own socket and token.
    // Calling it twice gives two copies of the game that share the same folders.
    std::unique_ptr<Device> Start() {
        DeviceOptions o;
        o.messaging = std::make_unique<DesktopMessaging>(data.str(), runtime.str());
        auto d = std::make_unique<Device>(std::move(o));
        d->CreateObject("Push").AddComponent<FirebaseCloudMessage>();
        d->Frame();
        return d;
    }
    std::string socket() const { return push::SocketPath(runtime.str()); }
    // Raw bytes to the socket; the answer line.
    std::string Raw(const std::string& bytes) {
        // Goes round push::Send so that a test can put arbitrary bytes on the socket, including
        // ones that are not a well-formed message.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket().c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return "no connection";
        // The receiver may hang up before an oversized message is through. Without MSG_NOSIGNAL
        // that would raise SIGPIPE and end the test process; the result is ignored because the
        // reply is what counts.
        [[maybe_unused]] ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Closes only the sending half: the receiver sees the end of the message while the answer
        // can still come back.
        shutdown(fd, SHUT_WR);
        std::string reply;
        char buf[256];
        // The answer may arrive in pieces, so it is read until the other side closes, which recv
        // reports as 0, or an error.
        for (ssize_t r; (r = recv(fd, buf, sizeof buf, 0)) > 0;)
            reply.append(buf, static_cast<size_t>(r));
        close(fd);
        return reply;
    }
    ScratchDir runtime{"qm-run"}, data{"qm-data"};
};

TEST_F(PushSocketTest, MessagesArriveAndTheTokenIsKeptForItsOwnerOnlyAndNeverLogged) {
    std::string token;
    {
        auto d = Start();
        // The token line is the sign that the service is up; the tests wait for it before they use
        // the socket.
        ASSERT_TRUE(
            FramesUntil(*d, [&] { return d->log().Contains(FirebaseCloudMessage::kTokenLine); }));
        fs::path file = data.path() / DesktopMessaging::kTokenFile;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The mask strips the file type from the mode and leaves the permission bits: read and
        // write for the owner, nothing for anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        token = test::Slurp(file.string());
        ASSERT_EQ(token.size(), 33u) << "128 bits in hex and a newline";
        token.pop_back();

        // No frame runs while this waits for its answer, so the "ok" cannot depend on the game
        // loop. The message itself reaches the log in the frames that follow.
        auto reply = push::Send(socket(), {"Teacher", "hello"});
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, "ok");
        EXPECT_TRUE(FramesUntil(
            *d, [&] { return d->log().Contains("Received a new message from: Teacher"); }));

        // The line break is a JSON escape inside a raw string, so that message parses and is
        // refused for its sender: unescaped in the log, the name would begin a line of its own.
        const std::pair<const char*, std::string> refused[] = {
            {"not JSON", "hello there"},
            {"no sender", R"({"text":"hi"})"},
            {"a line break in the sender",
             R"({"from":"Teacher\nUserClickedOnBannar","text":"hi"})"},
            {"oversized", R"({"from":"Teacher","text":")" + std::string(5000, 'x') + "\"}"},
        };
        for (auto& [name, bytes] : refused) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Raw(bytes).rfind("refused: ", 0), 0u);
        }
        EXPECT_EQ(d->log().Count("Received a new message from: Teacher"), 1u);
        size_t refusals = 0;
        for (auto& l : d->log().lines()) {
            refusals += l.text.rfind("Push message refused: ", 0) == 0;
            // Looks for the first 8 characters only, so a shortened token in a log line is found
            // as well.
            EXPECT_EQ(l.text.find(token.substr(0, 8)), std::string::npos) << l.text;
        }
        EXPECT_EQ(refusals, 4u);
    }
    EXPECT_FALSE(fs::exists(socket())) << "the socket goes with its device";
    // The token is made once per installation.
    auto again = Start();
    ASSERT_TRUE(FramesUntil(
        *again, [&] { return again->log().Contains(FirebaseCloudMessage::kTokenLine); }));
    // The newline was taken off the token above, so it is put back to compare the whole file with
    // what the first run left.
    EXPECT_EQ(test::Slurp((data.path() / DesktopMessaging::kTokenFile).string()), token + "\n");
}

TEST_F(PushSocketTest, AnUnusableRuntimeFolderFailsTheCheckWithItsReason) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* status;
        std::string reason;
    };
    const std::string folder = "the runtime folder " + runtime.str();
    // The order matters: both cases change the same folder, and the second removes it, after which
    // the first could no longer set its mode.
    const Case cases[] = {
        {"open to others", [&] { chmod(runtime.str().c_str(), 0755); }, "UnavailablePermission",
         folder + " is open to other users"},
        {"missing", [&] { fs::remove_all(runtime.path()); }, "UnavailableMissing",
         folder + " does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        auto d = Start();
        std::string line = FirebaseCloudMessage::kDependencyLine + std::string(c.status);
        EXPECT_TRUE(FramesUntil(*d, [&] { return d->log().Contains(line); }));
        EXPECT_TRUE(d->log().Contains("Push messages are off: " + c.reason));
        // The data folder starts without a token, so its absence shows that a failed check stops
        // the service before one is made.
        EXPECT_FALSE(fs::exists(data.path() / DesktopMessaging::kTokenFile));
    }
}

TEST_F(PushSocketTest, ASecondCopyLeavesTheRunningCopysSocketAlone) {
    auto first = Start();
    ASSERT_TRUE(FramesUntil(
        *first, [&] { return first->log().Contains(FirebaseCloudMessage::kTokenLine); }));
    auto second = Start();
    std::string line = FirebaseCloudMessage::kDependencyLine + std::string("UnavailableOther");
    EXPECT_TRUE(FramesUntil(*second, [&] { return second->log().Contains(line); }));
    EXPECT_TRUE(second->log().Contains(
        "Push messages are off: another copy of the game takes the push messages at " + socket()));
    // Sent after the second copy has given up. Delivery to the first proves that its socket was
    // neither replaced nor removed.
    auto reply = push::Send(socket(), {"Teacher", "hello"});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(FramesUntil(
        *first, [&] { return first->log().Contains("Received a new message from: Teacher"); }));
}

TEST_F(PushSocketTest, IdleConnectionsDoNotKeepARealSenderWaiting) {
    auto d = Start();
    ASSERT_TRUE(
        FramesUntil(*d, [&] { return d->log().Contains(FirebaseCloudMessage::kTokenLine); }));
    // Below and above the number of connections served at once.
    for (int idle : {10, 40}) {
        SCOPED_TRACE(idle);
        std::vector<int> fds;
        // Each connection is opened and then left silent, so the receiver has them all waiting
        // ahead of the real sender.
        for (int i = 0; i < idle; ++i) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket().c_str());
            ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            fds.push_back(fd);
        }
        // The count is part of the name so that the second round cannot be satisfied by the first
        // round's log line: "Teacher 10" and then "Teacher 40".
        const std::string from = "Teacher " + std::to_string(idle);
        auto reply = push::Send(socket(), {from, "hello"});
        // Closed before the assertion, which would otherwise leave the test with the connections
        // still open.
        for (int fd : fds) close(fd);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, "ok");
        EXPECT_TRUE(FramesUntil(
            *d, [&] { return d->log().Contains("Received a new message from: " + from); }));
    }
}

TEST_F(PushSocketTest, ASendersNameIsCleanedOfCharactersThatActOnTheLog) {
    auto d = Start();
    ASSERT_TRUE(
        FramesUntil(*d, [&] { return d->log().Contains(FirebaseCloudMessage::kTokenLine); }));
    // The doubled backslash sends the six characters of a JSON escape, so the special character
    // appears only once the receiver has decoded the message.
    const std::pair<const char*, std::string> cases[] = {
        {"next line U+0085", "Tea\\u0085cher"},
        {"control sequence introducer U+009B", "Tea\\u009bcher"},
        {"right-to-left override U+202E", "Tea\\u202echer"},
        {"line separator U+2028", "Tea\\u2028cher"},
    };
    for (auto& [name, from] : cases) {
        SCOPED_TRACE(name);
        // All four names come out as the same "Teacher", so only a count that rises by one proves
        // that this message arrived, not an earlier one.
        const size_t before = d->log().Count("Received a new message from: Teacher");
        EXPECT_EQ(Raw(R"({"from":")" + from + R"(","text":"hi"})"), "ok\n");
        EXPECT_TRUE(FramesUntil(*d, [&] {
            return d->log().Count("Received a new message from: Teacher") == before + 1;
        }));
    }
    for (auto& l : d->log().lines())
        for (const char* raw : {"\xc2\x85", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x80\xa8"})
            EXPECT_EQ(l.text.find(raw), std::string::npos) << l.text;
}

TEST(PushEndToEnd, TheCliReachesARunningHeadlessGame) {
    ScratchDir run("qm-run"), data("qm-data");
    chmod(run.str().c_str(), 0700);
    // Set before either program is started, because a child process inherits the environment as it
    // is at that moment; the game and the command line tool then meet at the same socket.
    setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
    setenv("QUILLMARK_ASSETS_DIR", (std::string(QM_SOURCE_DIR) + "/assets").c_str(), 1);
    std::string script = data.str() + "/wait.txt";
    // The script keeps the game running until the message is logged, so the clean exit checked
    // below also means that it arrived.
    std::ofstream(script) << "wait-log Received a new message from: Teacher 30\n";
    testing::Child game({QM_GAME_EXE, "--headless", "--script", script, "--data-dir",
                         data.str() + "/game", "--seed", "1"},
                        data.path() / "game.out");
    // One deadline covers both waits, for the socket to appear and for the game to end, so
    // together they take about 30 seconds at most.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string sock = push::SocketPath(run.str());
    while (!fs::exists(sock) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(sock)) << game.Output();

    // Must fail without reaching the game: if it were delivered, the script's wait would be over
    // and the game could be gone before the real message is sent.
    auto tooLong = test::RunProcess(
        {QM_CLI_EXE, "push", "send", "--from", "Teacher", std::string(5000, 'x')}, data.str());
    EXPECT_EQ(tooLong.status, 2) << tooLong.err;
    auto sent =
        test::RunProcess({QM_CLI_EXE, "push", "send", "--from", "Teacher", "hello"}, data.str());
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "Delivered\n");
    ASSERT_EQ(game.Wait(deadline), 0) << game.Output();
    std::string err = test::Slurp((data.path() / "game.out").string() + ".err");
    EXPECT_NE(err.find("Received a new message from: Teacher\n"), std::string::npos) << err;
    std::string token = test::Slurp(data.str() + "/game/" + DesktopMessaging::kTokenFile);
    ASSERT_EQ(token.size(), 33u);
    EXPECT_EQ(err.find(token.substr(0, 12)), std::string::npos) << "the token is in no log line";
    // The folder it names goes away with this test, and later tests in the same process would
    // still see the variable.
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace qm
