/*
 * Turns the browser's JSON text frames into typed messages, and the seat's state into the JSON the
 * page shows. Parsing stops at the first thing wrong and returns an error, whose text the web
 * server sends as the reason for closing the socket. Writing leaves out most fields that do not
 * apply, so the page has to take an absent field as "does not apply". Neither direction keeps
 * state between calls.
 */
#include "web/protocol.h"

#include <nlohmann/json.hpp>

namespace qm::web {

namespace {

using Json = nlohmann::json;

// A missing key gives an empty text, so a join may leave out its fields; a key that is there with
// another type, null included, is an error.
Result<std::string> TextField(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return std::string();
    if (!it->is_string()) return Error{std::string("\"") + key + "\" is not a text"};
    return it->get<std::string>();
}

}  // namespace

Result<BrowserMessage> ParseBrowserMessage(std::string_view text) {
    // Invalid UTF-8 in a text fails the parse too.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return Error{"not JSON"};
    if (!j.is_object()) return Error{"not a JSON object"};
    auto t = j.find("t");
    if (t == j.end() || !t->is_string()) return Error{"no message type"};
    const std::string& type = t->get_ref<const std::string&>();
    if (type == "join") {
        JoinMessage m;
        // Pairs of key and member pointer let one loop fill the three texts; the first bad one
        // refuses the whole join.
        for (auto [key, field] : {std::pair{"name", &m.name}, std::pair{"code", &m.code},
                                  std::pair{"token", &m.token}}) {
            auto v = TextField(j, key);
            if (!v) return Error{v.error()};
            *field = std::move(*v);
        }
        return BrowserMessage{std::move(m)};
    }
    if (type == "answer") {
        auto n = j.find("n");
        if (n == j.end() || !n->is_number_integer()) return Error{"an answer without its number"};
        // An unsigned number too large for int64_t, such as 18446744073709551615, turns negative
        // here (-1) and falls to the range check below.
        const int64_t v = n->get<int64_t>();
        if (v < 1 || v > 4) return Error{"an answer's number is 1 to 4"};
        return BrowserMessage{AnswerMessage{static_cast<int32_t>(v)}};
    }
    if (type == "leave") return BrowserMessage{LeaveMessage{}};
    if (type == "ping") return BrowserMessage{PingMessage{}};
    return Error{"unknown message type"};
}

std::string StateJson(const SeatState& s) {
    nlohmann::ordered_json j;
    j["t"] = "state";
    j["phase"] = s.phase;
    auto text = [&j](const char* key, const std::string& v) {
        if (!v.empty()) j[key] = v;
    };
    // 0 is a real count and is sent; -1 is left out.
    auto count = [&j](const char* key, int32_t v) {
        if (v >= 0) j[key] = v;
    };
    // Positions and ranks start at 1, so 0 stands for none and is left out.
    auto position = [&j](const char* key, int32_t v) {
        if (v > 0) j[key] = v;
    };
    text("mode", s.mode);
    text("game", s.game);
    text("host", s.host);
    count("players", s.players);
    count("capacity", s.capacity);
    text("name", s.name);
    text("token", s.token);
    if (s.question) {
        const SeatQuestion& q = *s.question;
        j["question"] = {
            {"n", q.n}, {"of", q.of}, {"text", q.text}, {"answers", q.answers}, {"time", q.time}};
    }
    count("left", s.left);
    // Sent in each state, 0 included, unlike takenAt and right.
    j["chosen"] = s.chosen;
    text("takenBy", s.takenBy);
    position("takenAt", s.takenAt);
    count("answered", s.answered);
    count("of", s.of);
    position("right", s.right);
    text("banner", s.banner);
    // An optional and not a count, so that 0 and negative points reach the page too.
    if (s.points) j["points"] = *s.points;
    count("score", s.score);
    if (!s.results.empty()) {
        auto rows = nlohmann::ordered_json::array();
        for (const SeatResult& r : s.results)
            rows.push_back({{"rank", r.rank},
                            {"name", r.name},
                            {"questions", r.questions},
                            {"answers", r.answers},
                            {"right", r.right},
                            {"wrong", r.wrong},
                            {"score", r.score}});
        j["results"] = std::move(rows);
    }
    position("rank", s.rank);
    if (!s.mine.empty()) {
        auto rows = nlohmann::ordered_json::array();
        for (const SeatAnswer& a : s.mine)
            rows.push_back({{"question", a.question},
                            {"right", a.right},
                            {"mine", a.mine},
                            {"score", a.score}});
        j["mine"] = std::move(rows);
    }
    text("reason", s.reason);
    text("text", s.text);
    // Texts from peers may hold anything; the page gets valid UTF-8 whatever they held.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qm::web
