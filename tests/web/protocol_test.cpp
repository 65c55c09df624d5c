/*
 * Checks both directions of the page's JSON protocol without a socket: ParseBrowserMessage turns a
 * browser's text into one of four message types or refuses it, and StateJson writes a seat's state
 * for the page.
 */
#include "web/protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qm::web {
namespace {

TEST(BrowserMessages, TheFourMessagesAndWhatIsRefused) {
    auto join = ParseBrowserMessage(R"({"t":"join","name":"علي","code":"K7Q2","token":"t1"})");
    ASSERT_TRUE(join);
    const auto& j = std::get<JoinMessage>(*join);
    EXPECT_EQ(j.name, "علي");
    EXPECT_EQ(j.code, "K7Q2");
    EXPECT_EQ(j.token, "t1");
    // Absent texts are empty.
    auto bare = ParseBrowserMessage(R"({"t":"join"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(std::get<JoinMessage>(*bare).name, "");
    auto answer = ParseBrowserMessage(R"({"t":"answer","n":4})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<AnswerMessage>(*answer).n, 4);
    EXPECT_TRUE(std::holds_alternative<LeaveMessage>(*ParseBrowserMessage(R"({"t":"leave"})")));
    EXPECT_TRUE(std::holds_alternative<PingMessage>(*ParseBrowserMessage(R"({"t":"ping"})")));

    // 0 and 5 lie just outside the accepted answers. 4294967298 is 2^32 + 2, which would pass as 2
    // if it were cut to 32 bits before the range check. The bytes c0 af are an overlong slash, not
    // valid UTF-8.
    for (const char* bad :
         {"", "null", "\"join\"", "{}", R"({"t":1})", R"({"t":"host"})", R"({"t":"answer"})",
          R"({"t":"answer","n":0})", R"({"t":"answer","n":5})", R"({"t":"answer","n":2.5})",
          R"({"t":"answer","n":-1})", R"({"t":"answer","n":4294967298})",
          R"({"t":"join","token":[]})", "{\"t\":\"join\",\"name\":\"\xc0\xaf\"}"})
        EXPECT_FALSE(ParseBrowserMessage(bad)) << bad;
}

TEST(StateMessages, CarryWhatAppliesAndLeaveOutTheRest) {
    SeatState lobby;
    lobby.phase = "lobby";
    lobby.game = "Science";
    lobby.players = 0;
    lobby.capacity = 30;
    // Compared as text, so key order counts too; zero players and zero chosen are written, not
    // dropped.
    EXPECT_EQ(
        StateJson(lobby),
        R"({"t":"state","phase":"lobby","game":"Science","players":0,"capacity":30,"chosen":0})");

    SeatState reveal;
    reveal.phase = "reveal";
    reveal.question = SeatQuestion{3, 25, "2+2?", {"4", "5"}, 0};
    reveal.chosen = 2;
    reveal.right = 1;
    reveal.banner = "wrong";
    reveal.points = -10;
    reveal.score = 0;
    auto j = nlohmann::json::parse(StateJson(reveal));
    EXPECT_EQ(j["question"]["answers"], (nlohmann::json{"4", "5"}));
    // A missing key would read as null, which does not equal 0, so the zeros must really be sent.
    EXPECT_EQ(j["question"]["time"], 0);
    EXPECT_EQ(j["points"], -10);
    EXPECT_EQ(j["score"], 0);
    EXPECT_FALSE(j.contains("left"));  // untimed
    EXPECT_FALSE(j.contains("takenBy"));

    // A peer's text that is not UTF-8 still makes a message the page can read.
    SeatState odd;
    // The byte ff never occurs in UTF-8, and nlohmann's dump throws on it by default.
    odd.name = "A\xff";
    EXPECT_TRUE(nlohmann::json::accept(StateJson(odd)));
}

}  // namespace
}  // namespace qm::web
