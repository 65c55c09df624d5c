// Clients of the web port for tests and the load rig: a raw HTTP exchange (the request sent
// byte for byte as written) and a WebSocket student on Boost.Beast, each with deadlines so that
// nothing waits for ever.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace qm::testing {

// Sends `request` to 127.0.0.1:port and reads until the server closes or `seconds` pass.
inline std::string RawHttp(uint16_t port, const std::string& request, double seconds = 3) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    timeval tv{static_cast<time_t>(seconds),
               static_cast<suseconds_t>((seconds - static_cast<int>(seconds)) * 1e6)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        size_t sent = 0;
        while (sent < request.size()) {
            ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        char buf[16384];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
            out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

// "HTTP/1.1 404 Not Found..." -> 404; 0 for no answer.
inline int StatusOf(const std::string& response) {
    int status = 0;
    return std::sscanf(response.c_str(), "HTTP/1.1 %d", &status) == 1 ? status : 0;
}

inline std::string BodyOf(const std::string& response) {
    const size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
}

class WsClient {
  public:
    using Clock = std::chrono::steady_clock;

    // The upgrade to /ws (or path); false when refused or not answered in time.
    bool Connect(uint16_t port, const std::string& path = "/ws", const std::string& origin = "") {
        namespace beast = boost::beast;
        boost::asio::ip::tcp::endpoint to(boost::asio::ip::make_address("127.0.0.1"), port);
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
        bool ok = false, done = false;
        beast::get_lowest_layer(ws_).async_connect(to, [&](beast::error_code ec) {
            if (ec) {
                done = true;
                return;
            }
            beast::get_lowest_layer(ws_).socket().set_option(boost::asio::ip::tcp::no_delay(true));
            ws_.set_option(beast::websocket::stream_base::decorator(
                [origin](beast::websocket::request_type& req) {
                    if (!origin.empty()) req.set(beast::http::field::origin, origin);
                }));
            ws_.async_handshake("127.0.0.1:" + std::to_string(port), path,
                                [&](beast::error_code e) {
                                    ok = !e;
                                    done = true;
                                });
        });
        RunUntil(done, 5);
        beast::get_lowest_layer(ws_).expires_never();
        open_ = ok;
        return ok;
    }

    bool Send(const std::string& text, bool binary = false) {
        if (!open_) return false;
        boost::beast::error_code ec;
        ws_.binary(binary);
        ws_.write(boost::asio::buffer(text), ec);
        return !ec;
    }

    // The next message, or none once `seconds` pass or the socket closed (closed() then says so).
    // A read that did not finish in time stays under way for the next call.
    std::optional<std::string> Read(double seconds = 3) {
        if (!open_) return std::nullopt;
        if (!reading_) {
            reading_ = true;
            done_ = false;
            buffer_.clear();
            ws_.async_read(buffer_, [this](boost::beast::error_code ec, size_t) {
                result_ = ec;
                done_ = true;
            });
        }
        if (!RunUntil(done_, seconds)) return std::nullopt;
        reading_ = false;
        if (result_) {
            open_ = false;
            closed_ = true;
            closeCode_ = ws_.reason().code;
            return std::nullopt;
        }
        return boost::beast::buffers_to_string(buffer_.data());
    }

    // Messages until one contains `needle`; none when the socket closed or time ran out.
    std::optional<std::string> ReadUntil(const std::string& needle, double seconds = 5) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            auto m = Read(left);
            if (!m) return std::nullopt;
            if (m->find(needle) != std::string::npos) return m;
        }
        return std::nullopt;
    }

    bool open() const { return open_; }
    bool closed() const { return closed_; }
    uint16_t closeCode() const { return closeCode_; }

  private:
    bool RunUntil(const bool& done, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        ioc_.restart();
        while (!done && Clock::now() < deadline) ioc_.run_for(std::chrono::milliseconds(20));
        return done;
    }

    boost::asio::io_context ioc_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{ioc_};
    boost::beast::flat_buffer buffer_;
    bool open_ = false, closed_ = false;
    bool reading_ = false, done_ = false;
    boost::beast::error_code result_;
    uint16_t closeCode_ = 0;
};

}  // namespace qm::testing

#include <nlohmann/json.hpp>
#include <random>

namespace qm::testing {

// One browser student as the page would be: joins, answers every question it sees at a random
// place after `thinkMs`, and keeps what it saw until the results or the deadline.
struct BrowserPlay {
    bool admitted = false;
    int64_t admittedUs = 0;  // steady clock, when the lobby state came
    std::string name;        // as admitted
    nlohmann::json results;  // the results table, as the host's rows
    nlohmann::json lastState;
    std::map<int, int64_t> tappedUs;  // question -> when this student tapped
    std::map<int, int64_t> lockedUs;  // question -> when it first saw the question taken
    std::map<int, std::string> takenBy;
    std::string error;
};

inline int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The host's rows ({"name","questionsCount",...}) as the page's results name them; equal
// scores share a rank.
inline nlohmann::json PageResults(const nlohmann::json& hostRows) {
    nlohmann::json rows = nlohmann::json::array();
    int rank = 0, place = 0;
    for (const auto& r : hostRows) {
        ++place;
        if (rows.empty() || rows.back()["score"] != r["FinalScore"]) rank = place;
        rows.push_back({{"rank", rank},
                        {"name", r["name"]},
                        {"questions", r["questionsCount"]},
                        {"answers", r["answersCount"]},
                        {"right", r["rightAnswers"]},
                        {"wrong", r["wrongAnswers"]},
                        {"score", r["FinalScore"]}});
    }
    return rows;
}

inline BrowserPlay PlayAsBrowser(uint16_t port, const std::string& name, uint32_t seed,
                                 double seconds, int thinkMs, bool answer = true) {
    BrowserPlay play;
    WsClient ws;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (int tries = 0; !ws.Connect(port); ++tries) {
        if (tries >= 20 || std::chrono::steady_clock::now() >= deadline) {
            play.error = "no WebSocket";
            return play;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * tries));
    }
    ws.Send(nlohmann::json{{"t", "join"}, {"name", name}, {"code", ""}, {"token", ""}}.dump());
    std::mt19937 random(seed);
    int answered = 0;      // the question answered last
    int64_t answerAt = 0;  // when to tap the question shown, 0 none due
    int shown = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        double wait = 0.5;
        if (answerAt > 0)
            wait = std::max(0.0, static_cast<double>(answerAt - SteadyMicros()) / 1e6);
        auto m = ws.Read(std::min(wait, 0.5) + 0.001);
        const int64_t now = SteadyMicros();
        if (!m && !ws.open()) {
            play.error = "socket closed";
            return play;
        }
        if (m) {
            auto j = nlohmann::json::parse(*m, nullptr, false);
            if (j.is_discarded() || j.value("t", "") != "state") continue;
            play.lastState = j;
            const std::string phase = j.value("phase", "");
            if (phase == "refused") {
                play.error = "refused: " + j.value("reason", "") + " " + j.value("text", "");
                return play;
            }
            if (!play.admitted && phase != "join" && phase != "connecting") {
                play.admitted = true;
                play.admittedUs = now;
                play.name = j.value("name", "");
            }
            if (j.contains("question")) {
                const int n = j["question"].value("n", 0);
                if (n != shown) {
                    shown = n;
                    answerAt = 0;
                    if (answer && phase == "question" && n != answered)
                        answerAt =
                            now + thinkMs * 1000 + static_cast<int64_t>(random() % 1000) * thinkMs;
                }
                if (j.contains("takenBy") && !play.lockedUs.count(n)) {
                    play.lockedUs[n] = now;
                    play.takenBy[n] = j["takenBy"];
                }
                if (phase != "question") answerAt = 0;
            }
            if (phase == "results") {
                play.results = j["results"];
                return play;
            }
        }
        if (answerAt > 0 && SteadyMicros() >= answerAt) {
            answerAt = 0;
            answered = shown;
            const int count = static_cast<int>(play.lastState["question"]["answers"].size());
            play.tappedUs[shown] = SteadyMicros();
            ws.Send(nlohmann::json{{"t", "answer"}, {"n", 1 + static_cast<int>(random() % count)}}
                        .dump());
        }
    }
    play.error = "no results in time";
    return play;
}

}  // namespace qm::testing
