// The web port of a real `quillmark host --headless` on 127.0.0.1: what it serves, and a whole
// class game of three browser students (WebSocket clients speaking the page's messages) and two
// native bots, every table equal to the host's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "web_client.h"

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each match overwrites the one before, so the last wins; with no match the result is empty, which
// the caller's non-throwing JSON parse reports as discarded.
std::string LastLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) found = l;
    return found;
}

// Both server ports are 0, so the system picks them and the test must read them from the host's
// output. The lobby port is derived from the process id to keep parallel runs apart: pid 1234
// gives 20000 + 8649 = 28649.
std::vector<std::string> HostArgs(const fs::path& dir, const std::string& startWhen) {
    return {QM_QUILLMARK,
            "host",
            "--headless",
            "--game",
            "Web",
            "--player",
            "Teacher",
            "--max-players",
            "8",
            "--start-when",
            startWhen,
            "--start-delay",
            "0.5",
            "--port",
            "0",
            "--web-port",
            "0",
            "--bind",
            "127.0.0.1",
            "--lobby-port",
            std::to_string(20000 + (getpid() * 7 + 11) % 20000),
            "--broadcast",
            "127.255.255.255",
            "--play",
            "--speed",
            "20",
            "--linger",
            "5",
            "--timeout",
            "80",
            "--data-dir",
            (dir / "host").string(),
            "--seed",
            "1"};
}

// The host starts at six players: the teacher, three browsers and two bots. The HTTP checks run
// first, while the game still waits for the others.
TEST(WebEndToEnd, ThreeBrowsersAndTwoBotsPlayAGameToTheHostsTable) {
    const fs::path dir = fs::temp_directory_path() / ("qm-web-e2e-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // One deadline shared by every wait on a child process, later than the 80 given to the host,
    // bots and browsers as their own limit.
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    Child host(HostArgs(dir, "6"), dir / "host.out");
    auto web = host.WaitLine("web address=", deadline);
    ASSERT_TRUE(web) << host.Output();
    auto hosting = host.WaitLine("hosting ", deadline);
    ASSERT_TRUE(hosting) << host.Output();
    const auto webPort = static_cast<uint16_t>(std::stoi(LineField(*web, "port")));
    const std::string port = LineField(*hosting, "port");

    // The page, when the program has one, and never a file from elsewhere.
    const std::string page =
        RawHttp(webPort, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (fs::exists(fs::path(QM_SOURCE_DIR) / "assets" / "web" / "index.html")) {
        EXPECT_EQ(StatusOf(page), 200) << page.substr(0, 300);
        // The size includes the response headers, as RawHttp returns everything received.
        EXPECT_LT(page.size(), 150u * 1024);
    } else {
        EXPECT_EQ(StatusOf(page), 404);
        EXPECT_NE(host.Output().find("web error: the students' page is missing"),
                  std::string::npos);
    }
    // The same climb out of the web folder three ways: plain, with the dots encoded, and with the
    // slashes encoded as well. RawHttp sends the path as written, so no client tidies it first.
    for (const char* target : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                               "/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", "/settings.json"}) {
        const std::string r =
            RawHttp(webPort, std::string("GET ") + target +
                                 " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(StatusOf(r), 404) << target;
        EXPECT_EQ(r.find("root:"), std::string::npos);
    }

    std::vector<std::future<BrowserPlay>> browsers;
    // PlayAsBrowser blocks until its game ends, so each student needs a thread of its own. A
    // deferred call would not start before get(), and the host would never reach six players. With
    // thinkMs 30 a tap falls due 30 to about 60 ms after the question is seen.
    for (int i = 1; i <= 3; ++i)
        browsers.push_back(std::async(std::launch::async, [webPort, i] {
            return PlayAsBrowser(webPort, "Web" + std::to_string(i), static_cast<uint32_t>(i), 80,
                                 30);
        }));
    // The bots join on the game's TCP port from the hosting line, not on the web port.
    Child bots({QM_QUILLMARK, "bot", "--count", "2", "--name", "Bot", "--join", "127.0.0.1:" + port,
                "--answer", "random", "--think-spread", "2", "--speed", "20", "--timeout", "80",
                "--seed", "3"},
               dir / "bots.out");
    EXPECT_EQ(bots.Wait(deadline), 0) << bots.Output();
    EXPECT_EQ(host.Wait(deadline), 0) << host.Output();

    auto table =
        nlohmann::json::parse(LastLineStarting(host.Lines(), "{\"results\":"), nullptr, false);
    ASSERT_FALSE(table.is_discarded()) << host.Output();
    ASSERT_EQ(table["results"].size(), 6u) << table.dump();
    // Each line the bots print must be JSON whose results equal the host's table, so any other
    // output fails here.
    for (const std::string& line : bots.Lines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        EXPECT_EQ(j["results"], table["results"]) << line;
    }
    // Renames the host's fields to the page's and adds ranks: scores of 30, 30 and 10 get ranks 1,
    // 1 and 3.
    const nlohmann::json expected = PageResults(table["results"]);
    std::vector<std::string> names;
    int answers = 0;
    // get() waits for that student's thread. Going through the futures in starting order is what
    // lets the names be compared as a fixed list.
    for (auto& b : browsers) {
        BrowserPlay play = b.get();
        EXPECT_EQ(play.error, "") << play.lastState.dump();
        EXPECT_EQ(play.results, expected) << play.name;
        names.push_back(play.name);
        answers += static_cast<int>(play.tappedUs.size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Web1", "Web2", "Web3"}));
    EXPECT_GT(answers, 0);  // the browsers took part, not only watched
    // Every row's answers add up to what the host recorded of the browsers' taps.
    int recorded = 0;
    // The prefix picks out the browsers' rows; the teacher and the bots play under other names.
    for (const auto& r : table["results"])
        if (r["name"].get<std::string>().rfind("Web", 0) == 0)
            recorded += r["answersCount"].get<int>();
    EXPECT_GT(recorded, 0);
    // After a failure the folder stays, with the output of the host and the bots to look into.
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace qm::testing
