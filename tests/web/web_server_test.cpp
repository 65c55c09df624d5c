// The web port on 127.0.0.1 with a page of test files and seats that only record what reached
// them: what is served and what is not, and the bounds of the WebSocket.
#include "web/web_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "web_client.h"

namespace qm::web {
namespace {

namespace fs = std::filesystem;
using testing::BodyOf;
using testing::RawHttp;
using testing::StatusOf;
using testing::WsClient;

// Seats that record the calls they get and answer a join with a lobby state.
struct RecordingHub : SeatHub {
    // Guards calls, which the server's side writes while the test's thread reads; open is atomic
    // and needs no lock.
    std::mutex mu;
    std::vector<std::string> calls;
    std::atomic<int> open{0};

    struct Bridge : SeatBridge {
        // A plain reference, so the hub has to outlive every bridge it opens.
        RecordingHub& hub;
        StateCallback onState;
        Bridge(RecordingHub& h, StateCallback cb) : hub(h), onState(std::move(cb)) {
            // The constructor adds one and the destructor takes one away, so open is the number of
            // seats the server holds at that moment.
            hub.open += 1;
        }
        ~Bridge() override { hub.open -= 1; }
        void Join(std::string name, std::string code, std::string token) override {
            // One string holds the whole call, so a test compares all three fields at once: "join
            // Ali|K7Q2|abc". An empty token leaves the last bar at the end.
            hub.Note("join " + name + "|" + code + "|" + token);
            SeatState s;
            s.phase = "lobby";
            s.name = name;
            // The state is handed over before Join returns. Only phase and name are set; the rest
            // keep their defaults, which is where "chosen":0 in the expected JSON comes from.
            onState(s);
        }
        void Answer(int32_t n) override { hub.Note("answer " + std::to_string(n)); }
        void Leave() override { hub.Note("leave"); }
    };

    // The caller owns the bridge, and destroying it is what brings open down again. The second
    // argument is left unnamed because nothing here depends on it.
    std::unique_ptr<SeatBridge> Open(StateCallback cb, std::string) override {
        return std::make_unique<Bridge>(*this, std::move(cb));
    }
    void Note(std::string c) {
        std::lock_guard lock(mu);
        calls.push_back(std::move(c));
    }
    // Returns a copy made under the lock, so a test can walk the list while further calls are
    // still being noted.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mu);
        return calls;
    }
};

class WebPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side out of each other's
        // folders.
        root_ = fs::temp_directory_path() /
                ("qm-web-test-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that died may have left under the same name; create_symlink below
        // throws if its link already exists.
        fs::remove_all(root_);
        const fs::path page = root_ / "web";
        fs::create_directories(page / "sub");
        fs::create_directories(root_ / "outside");
        Write(page / "index.html", "<!doctype html><title>Quillmark</title>");
        Write(page / "app.js", "console.log(1)");
        Write(page / "sub" / "style.css", "body{}");
        Write(page / ".hidden", "hidden");
        // Outside the page's folder but under root_. Its text is the marker that
        // NoOtherPathReachesAFile looks for in each response.
        Write(root_ / "outside" / "secret.txt", "SECRET");
        Write(root_ / "settings.json", "SECRET");
        // Both links have names inside the page's folder and targets outside it, so a check of the
        // path's text alone would let them through.
        fs::create_symlink(root_ / "outside" / "secret.txt", page / "secret.txt");
        fs::create_directory_symlink(root_ / "outside", page / "linked");
    }
    void TearDown() override {
        // The server stops first, so nothing is being served and no seat is open while the folder
        // goes.
        server_.Stop();
        fs::remove_all(root_);
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line runs.
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    // Port 0 lets the system pick a free port, and the return value is the one it picked. A test
    // may call this again after server_.Stop(), with other limits.
    uint16_t Start(WebLimits limits = {}) {
        auto page = PageFiles::Read((root_ / "web").string());
        EXPECT_TRUE(page) << page.error();
        WebOptions o;
        o.bind = "127.0.0.1";
        o.port = 0;
        o.limits = limits;
        auto started = server_.Start(o, std::move(*page), hub_);
        EXPECT_TRUE(started) << started.error();
        return server_.port();
    }

    static std::string Get(uint16_t port, const std::string& target,
                           const std::string& method = "GET") {
        // The target goes into the request line exactly as given, so dot segments and percent
        // codes are not tidied up on the way.
        return RawHttp(port, method + " " + target +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }

    fs::path root_;
    // Declared before server_ and so destroyed after it: bridges the server still holds count
    // themselves out through this hub.
    RecordingHub hub_;
    WebServer server_;
};

TEST_F(WebPortTest, ServesThePageAndItsFilesByName) {
    const uint16_t port = Start();
    struct Case {
        std::string target, type, body;
    } cases[] = {
        {"/", "text/html; charset=utf-8", "<!doctype html><title>Quillmark</title>"},
        {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>Quillmark</title>"},
        {"/?code=K7Q2", "text/html; charset=utf-8", "<!doctype html><title>Quillmark</title>"},
        {"/app.js", "text/javascript; charset=utf-8", "console.log(1)"},
        {"/sub/style.css", "text/css; charset=utf-8", "body{}"},
    };
    for (const Case& c : cases) {
        const std::string r = Get(port, c.target);
        EXPECT_EQ(StatusOf(r), 200) << c.target;
        // The trailing line break makes the type match to its end, charset included.
        EXPECT_NE(r.find("Content-Type: " + c.type + "\r\n"), std::string::npos) << c.target;
        EXPECT_NE(r.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
        EXPECT_NE(r.find("X-Content-Type-Options: nosniff"), std::string::npos);
        EXPECT_NE(r.find("Cache-Control: no-cache"), std::string::npos);
        EXPECT_EQ(BodyOf(r), c.body) << c.target;
    }
    // HEAD says how long the page is and sends none of it.
    const std::string head = Get(port, "/", "HEAD");
    EXPECT_EQ(StatusOf(head), 200);
    // 39 is the length of index.html as SetUp writes it: 15 for the doctype, 7 and 8 for the title
    // tags, 9 for the word between. Changing that text changes this number.
    EXPECT_NE(head.find("Content-Length: 39"), std::string::npos) << head;
    EXPECT_EQ(BodyOf(head), "");
}

TEST_F(WebPortTest, NoOtherPathReachesAFile) {
    const uint16_t port = Start();
    const char* targets[] = {
        "/../../etc/passwd",
        "/..%2f..%2fetc%2fpasswd",
        "/%2e%2e/%2e%2e/etc/passwd",
        "/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd",
        "/%252e%252e/%252e%252e/etc/passwd",  // encoded twice
        "/sub/../app.js",
        "/./app.js",
        "//etc/passwd",
        "/%2fetc%2fpasswd",
        "http://127.0.0.1/etc/passwd",  // absolute forms
        "http://127.0.0.1/app.js",
        "*",
        "/secret.txt",         // a link to a file outside
        "/linked/secret.txt",  // a link to a folder outside
        "/.hidden",
        "/settings.json",  // the data folder's kind of file
        "/../settings.json",
        "/app.js/",
        "/APP.JS",
        "/app.js%00.html",
        "/sub",
        "/web/index.html",
    };
    for (const char* target : targets) {
        const std::string r = Get(port, target);
        // Every target gets the same 404, with no redirect and no tidied path: "/sub/../app.js"
        // fails although app.js exists, and a hidden file looks just like a missing one.
        EXPECT_EQ(StatusOf(r), 404) << target << "\n" << r;
        EXPECT_EQ(r.find("SECRET"), std::string::npos) << target;
        // "root:" would show that /etc/passwd had been read.
        EXPECT_EQ(r.find("root:"), std::string::npos) << target;
    }
}

TEST_F(WebPortTest, RefusesOtherMethodsOversizeHeadersAndGarbage) {
    const uint16_t port = Start();
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        const std::string r = Get(port, "/", method);
        EXPECT_EQ(StatusOf(r), 405) << method;
        EXPECT_NE(r.find("Allow: GET, HEAD"), std::string::npos) << method;
    }
    const std::string big = RawHttp(
        port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(5000, 'a') + "\r\n\r\n");
    EXPECT_EQ(StatusOf(big), 431) << big.substr(0, 200);
    EXPECT_EQ(BodyOf(big).find("<!doctype"), std::string::npos);
    // Many small headers add up the same way.
    std::string many = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // Each line is only 17 to 19 bytes, but the 400 of them come to 7490, so a bound on single
    // headers would miss this.
    for (int i = 0; i < 400; ++i) many += "X-" + std::to_string(i) + ": 0123456789\r\n";
    EXPECT_EQ(StatusOf(RawHttp(port, many + "\r\n")), 431);
    EXPECT_EQ(StatusOf(RawHttp(port, "HELLO\r\n\r\n")), 400);
    // A GET with a body is not a request of the page.
    EXPECT_EQ(
        StatusOf(RawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello")),
        400);
    // The port still serves after all of it.
    EXPECT_EQ(StatusOf(Get(port, "/")), 200);
}

TEST_F(WebPortTest, AWebSocketCarriesTheChoicesAndTheStates) {
    const uint16_t port = Start();
    WsClient ws;
    ASSERT_TRUE(ws.Connect(port));
    ASSERT_TRUE(ws.Send(R"({"t":"join","name":"Ali","code":"K7Q2","token":"abc"})"));
    auto state = ws.ReadUntil("\"state\"");
    ASSERT_TRUE(state);
    // Compared as a whole string, so the order of the keys counts, and so does the absence of any
    // field the hub left unset.
    EXPECT_EQ(*state, R"({"t":"state","phase":"lobby","name":"Ali","chosen":0})");
    ASSERT_TRUE(ws.Send(R"({"t":"ping"})"));
    EXPECT_EQ(ws.ReadUntil("pong").value_or(""), R"({"t":"pong"})");
    ASSERT_TRUE(ws.Send(R"({"t":"answer","n":2})"));
    ASSERT_TRUE(ws.Send(R"({"t":"leave"})"));
    // Messages on one socket are handled in order, so this pong proves that the answer and the
    // leave have reached the hub. Without it Calls() could be read too early.
    ASSERT_TRUE(ws.Send(R"({"t":"ping"})"));
    ASSERT_TRUE(ws.ReadUntil("pong"));  // after the two before it
    // Neither ping is in the list: the server answers those without the seat.
    EXPECT_EQ(hub_.Calls(), (std::vector<std::string>{"join Ali|K7Q2|abc", "answer 2", "leave"}));
}

TEST_F(WebPortTest, UpgradesOnlyAtTheSocketsPathFromThisHost) {
    const uint16_t port = Start();
    WsClient elsewhere, foreign, same;
    // "/" serves the page to a GET but does not upgrade.
    EXPECT_FALSE(elsewhere.Connect(port, "/"));
    // Browsers let a page open a WebSocket to another site, so it is up to the server to turn a
    // foreign origin away.
    EXPECT_FALSE(foreign.Connect(port, "/ws", "http://evil.example"));
    EXPECT_TRUE(same.Connect(port, "/ws", "http://127.0.0.1:" + std::to_string(port)));
}

TEST_F(WebPortTest, AMessageThatIsNotTheProtocolClosesItsSocket) {
    const uint16_t port = Start();
    // Each frame is wrong in one way. The last is well-formed JSON with a known type, so only its
    // size can close it; the ping before it would be answered if it came as text.
    struct Case {
        std::string frame;
        bool binary = false;
    } cases[] = {
        {"not json"},
        {"[1,2]"},
        {R"({"name":"x"})"},
        {R"({"t":"shutdown"})"},
        {R"({"t":"answer","n":"2"})"},
        {R"({"t":"answer","n":9})"},
        {R"({"t":"join","name":5})"},
        {"{\"t\":\"join\",\"name\":\"\xff\xfe\"}"},  // not UTF-8
        {R"({"t":"ping"})", true},                   // binary frames are not the page's
        {R"({"t":"ping","x":")" + std::string(5000, 'a') + "\"}"},  // over 4 KiB
    };
    for (const Case& c : cases) {
        WsClient ws;
        ASSERT_TRUE(ws.Connect(port));
        ASSERT_TRUE(ws.Send(c.frame, c.binary));
        // Drains whatever comes until Read gives nothing; closed() then tells a real close from
        // mere silence.
        while (ws.Read(3)) {
        }
        EXPECT_TRUE(ws.closed()) << c.frame.substr(0, 60);
    }
    // Each socket had a seat, yet no part of a bad message was passed on to it, not even from the
    // joins.
    EXPECT_TRUE(hub_.Calls().empty());
    // Each seat of a closed socket was let go, once the server saw its close answered.
    for (int i = 0; i < 100 && hub_.open > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Only one of the ten frames is oversize, so the other nine closes must not be counted here.
    EXPECT_EQ(server_.stats().closedForSize.load(), 1u);
    EXPECT_EQ(hub_.open.load(), 0);
}

TEST_F(WebPortTest, AFloodOfMessagesIsCutWhileAnotherSocketPlaysOn) {
    WebLimits limits;
    limits.messagesPerSecond = 10;
    limits.messageBurst = 20;
    const uint16_t port = Start(limits);
    WsClient player, flood;
    ASSERT_TRUE(player.Connect(port));
    ASSERT_TRUE(flood.Connect(port));
    ASSERT_TRUE(player.Send(R"({"t":"join","name":"Ali","code":"","token":""})"));
    ASSERT_TRUE(player.ReadUntil("lobby"));
    // Send may fail once the server has closed, and that ends the loop early. With a burst of 20
    // and then 10 a second, 500 messages would need 48 seconds, so the limit is sure to be met.
    for (int i = 0; i < 500 && flood.Send(R"({"t":"answer","n":1})"); ++i) {
    }
    while (flood.Read(3)) {
    }
    EXPECT_TRUE(flood.closed());
    // 1008 is the WebSocket close code for a policy violation.
    EXPECT_EQ(flood.closeCode(), 1008);
    EXPECT_EQ(server_.stats().closedForRate.load(), 1u);
    ASSERT_TRUE(player.Send(R"({"t":"ping"})"));
    EXPECT_TRUE(player.ReadUntil("pong"));
    // The flood's answers past its burst reached nothing.
    int answers = 0;
    for (const std::string& c : hub_.Calls()) answers += c == "answer 1";
    EXPECT_LE(answers, 20);
}

TEST_F(WebPortTest, OpenSocketsAreBoundedPerAddressAndInAll) {
    WebLimits limits;
    limits.maxPerAddress = 3;
    const uint16_t port = Start(limits);
    std::vector<std::unique_ptr<WsClient>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<WsClient>());
        ASSERT_TRUE(sockets.back()->Connect(port)) << i;
    }
    WsClient fourth;
    EXPECT_FALSE(fourth.Connect(port));
    // 0 is no HTTP status: past the bound a request gets no response at all, not an error page.
    EXPECT_EQ(StatusOf(Get(port, "/")), 0);  // a page request from there too
    EXPECT_GE(server_.stats().refusedConnections.load(), 2u);
    sockets.pop_back();  // one closes: its place is free again
    bool again = false;
    // The server learns of the close a little later, so the test tries for about a second. A
    // refused client is destroyed at the end of its pass.
    for (int i = 0; i < 50 && !again; ++i) {
        WsClient next;
        again = next.Connect(port);
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(again);

    server_.Stop();
    WebLimits all;
    // The bound per address keeps its default here, so it is the total of 2 that a and b fill.
    all.maxConnections = 2;
    const uint16_t second = Start(all);
    WsClient a, b, c;
    EXPECT_TRUE(a.Connect(second));
    EXPECT_TRUE(b.Connect(second));
    EXPECT_FALSE(c.Connect(second));
}

TEST_F(WebPortTest, APortThatIsTakenSaysSo) {
    const uint16_t port = Start();
    RecordingHub other;
    WebServer second;
    WebOptions o;
    o.bind = "127.0.0.1";
    o.port = port;
    // An empty page will do, since the start is meant to fail on the port.
    auto started = second.Start(o, PageFiles{}, other);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("web port " + std::to_string(port)), std::string::npos)
        << started.error();
    EXPECT_EQ(StatusOf(Get(port, "/")), 200);  // the first serves on
}

TEST_F(WebPortTest, StoppingLetsEverySeatGo) {
    const uint16_t port = Start();
    WsClient a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    // A client can be connected before its seat is counted. Without this wait Stop might run with
    // no seats open, and the final check would prove nothing.
    for (int i = 0; i < 100 && hub_.open < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(hub_.open.load(), 2);
    server_.Stop();
    // Read with no wait: Stop must have destroyed every bridge by the time it returns.
    EXPECT_EQ(hub_.open.load(), 0);
}

TEST(PageFilesRead, RefusesAFolderWithoutThePage) {
    // A missing folder comes back as an error value, not an exception, and the message names the
    // file that was wanted.
    auto none = PageFiles::Read("/nonexistent-quillmark-page");
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().find("index.html"), std::string::npos);
}

}  // namespace
}  // namespace qm::web
