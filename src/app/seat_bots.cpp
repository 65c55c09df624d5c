// `quillmark bot --count N`: N students on student seats, a few hundred to a loop and a thread,
// instead of a device with the game's scenes and a thread each.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/host_bot_commands.h"
#include "app/quiz_play.h"
#include "engine/pacer.h"
#include "lan/join_code.h"
#include "lan/retry_backoff.h"
#include "net/network.h"
#include "questions/questions_list.h"
#include "quiz/student_seat.h"

namespace qm {

namespace {

// Seats on one loop: enough that a class needs few threads, few enough that one thread reads
// the players lists a crowd's joins bring to each of them while the joins go on.
constexpr int32_t kSeatsPerLoop = 250;

using Json = nlohmann::ordered_json;

int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One student of the rig: its seat and what it will print.
struct SeatBot {
    std::string name;
    StudentSeat* seat = nullptr;
    std::mt19937 random;
    int rc = -1;  // still playing
    std::string end;
    bool admitted = false, loaded = false;
    int32_t planned = 0;  // the question whose answer is on its way
    RetryBackoff backoff;
    // The results and own answers as JSON arrays; a class shares one text of its table.
    std::shared_ptr<const std::string> results;
    std::string answers;
    std::string questions = "[]";  // [[number, wall-clock microseconds], ...] as shown
    Json reveals = Json::array();  // the same, as each question's reveal was shown
};

std::vector<Players_Tabel> TableOf(const SeatState& s) {
    std::vector<Players_Tabel> table;
    table.reserve(s.results.size());
    for (const SeatResultRow& r : s.results)
        table.push_back({r.name, r.questions, r.answers, r.right, r.wrong, r.score});
    return table;
}

// The array of {"key":[...]}, as text.
std::string ArrayOf(const std::string& object) {
    const size_t colon = object.find(':');
    if (colon == std::string::npos || object.size() < colon + 2) return "[]";
    return object.substr(colon + 1, object.size() - colon - 2);
}

// Every student of a class gets the same table: it is kept once, whatever the class's size.
class SharedTables {
  public:
    std::shared_ptr<const std::string> Share(std::string table) {
        std::lock_guard lock(mu_);
        for (const auto& t : tables_)
            if (*t == table) return t;
        tables_.push_back(std::make_shared<const std::string>(std::move(table)));
        return tables_.back();
    }

  private:
    std::mutex mu_;
    std::vector<std::shared_ptr<const std::string>> tables_;
};

std::string AnswersOf(const SeatState& s) {
    std::vector<Question_form> mine;
    for (const SeatAnswer& a : s.mine) mine.push_back({a.question, a.right, a.mine, a.score});
    return AnswersJson(mine);
}

// The position a student answering so picks for the open question, 0 for none.
int32_t Choose(const StudentSeat& seat, AnswerMode mode, const SeatState& s,
               const std::map<std::string, std::string>& key, std::mt19937& random) {
    const int32_t shown = static_cast<int32_t>(s.question.answers.size());
    if (shown < 1) return 0;
    int32_t right = seat.RightPositionForRigs();
    // A game that tells no device before the reveal: the host's question file does.
    if (const auto known = key.find(s.question.text); right == 0 && known != key.end())
        for (int32_t i = 0; i < shown; ++i)
            if (s.question.answers[static_cast<size_t>(i)] == known->second) right = i + 1;
    auto draw = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    switch (mode) {
        case AnswerMode::None:
            return 0;
        case AnswerMode::Right:
            return right;
        case AnswerMode::Random:
            return draw(1, shown);
        case AnswerMode::First:
            return 1;
        case AnswerMode::Wrong: {
            if (shown < 2 || right == 0) return 0;
            const int32_t pick = draw(1, shown - 1);  // one of the others
            return pick >= right ? pick + 1 : pick;
        }
    }
    return 0;
}

// A right or wrong student in a game that tells no device the right answer before the reveal
// can only know it from the host's question file.
bool CannotKnowTheAnswer(AnswerMode mode, const SeatState& s,
                         const std::map<std::string, std::string>& key) {
    return (mode == AnswerMode::Right || mode == AnswerMode::Wrong) && s.mode == "everyone" &&
           key.empty();
}

constexpr char kAnswerUnknown[] =
    "warning: this game tells no student the right answer before the reveal: --answer right or "
    "wrong answers nothing without --questions FILE (the host's question file)";

// The right answers of --questions FILE (none without it); nothing, with the reason said, when
// the run cannot start: an address that is none, or a file that cannot be read. Both end it
// before any game is looked for.
std::optional<std::map<std::string, std::string>> AnswerKeyToStart(const BotOptions& o,
                                                                   std::ostream& out) {
    if (!o.join.empty() && !ParseJoinTarget(o.join, net::kDefaultTcpPort)) {
        out << "error: not an address, ADDRESS:PORT or join code: " << net::EscapeControls(o.join)
            << std::endl;
        return std::nullopt;
    }
    if (o.questions.empty()) return std::map<std::string, std::string>{};
    auto read = ReadQuestionsOf(o.questions);
    if (!read) {
        out << "error: " << read.error() << std::endl;
        return std::nullopt;
    }
    return AnswerKey(read.value());
}

class Rig {
  public:
    Rig(const BotOptions& o, std::string address, std::map<std::string, std::string> key,
        SeatLoop& loop, SharedTables& tables, std::mutex& logMu, std::ostream& log,
        bool& toldAnswerUnknown, double started)
        : o_(o),
          address_(std::move(address)),
          tables_(tables),
          loop_(loop),
          logMu_(logMu),
          log_(log),
          started_(started),
          key_(std::move(key)),
          toldAnswerUnknown_(toldAnswerUnknown) {}

    void Add(SeatBot& bot) {
        bot.seat = &loop_.Add(static_cast<uint32_t>(bot.random()));
        bot.seat->onWarning = [this, &bot](const std::string& line) {
            std::lock_guard lock(logMu_);
            log_ << bot.name << ": " << line << "\n";
        };
        bot.seat->onChanged = [this, &bot](const SeatState& s) { Changed(bot, s); };
        bots_.push_back(&bot);
        Join(bot);
    }

    // Runs until every student of this loop has ended, or the timeout.
    void Run() {
        loop_.Run([this] {
            if (FramePacer::WallSeconds() - started_ >= o_.timeout)
                for (SeatBot* b : bots_)
                    if (b->rc < 0) Finish(*b, kLanTimeout, "timeout");
            return std::all_of(bots_.begin(), bots_.end(), [](SeatBot* b) { return b->rc >= 0; });
        });
    }

  private:
    void Join(SeatBot& bot) {
        bot.seat->Join({.name = bot.name, .address = address_, .port = net::kDefaultTcpPort});
    }

    void Finish(SeatBot& bot, int rc, std::string end) {
        if (bot.rc >= 0) return;
        bot.rc = rc;
        bot.end = std::move(end);
        Json questions = Json::array();
        for (auto [n, at] : bot.seat->questionsSeen()) questions.push_back({n, at});
        bot.questions = questions.dump();
        loop_.Remove(*bot.seat);
        bot.seat = nullptr;
    }

    void Changed(SeatBot& bot, const SeatState& s) {
        if (bot.rc >= 0) return;
        switch (s.phase) {
            case SeatPhase::Refused:
                return Finish(bot, kLanRejected, "rejected reason=" + net::EscapeControls(s.text));
            case SeatPhase::Lost:
                if (bot.admitted && !bot.loaded)
                    return Finish(bot, kLanDisconnected, "disconnected");
                if (!bot.admitted) return Retry(bot, s.text);
                return;  // in the game the seat comes back by itself
            case SeatPhase::Lobby:
                bot.admitted = true;
                return;
            case SeatPhase::Results:
                bot.results = tables_.Share(ArrayOf(ResultsJson(TableOf(s))));
                bot.answers = ArrayOf(AnswersOf(s));
                return Finish(bot, kLanOk, bot.end);
            case SeatPhase::Ready:
            case SeatPhase::Question:
            case SeatPhase::Locked:
            case SeatPhase::Reveal:
                if (s.phase == SeatPhase::Reveal &&
                    (bot.reveals.empty() || bot.reveals.back()[0] != s.question.number))
                    bot.reveals.push_back({s.question.number, WallMicros()});
                bot.admitted = true;
                if (!bot.loaded) {
                    bot.loaded = true;
                    bot.end = "loaded scene=QuizScene";
                }
                if (s.phase == SeatPhase::Question) Plan(bot, s);
                return;
            case SeatPhase::Join:
            case SeatPhase::Connecting:
                return;
        }
    }

    // A host busy admitting a crowd may not answer in time: try again, less and less often,
    // while the timeout allows one more attempt.
    void Retry(SeatBot& bot, const std::string& why) {
        const double spent = FramePacer::WallSeconds() - started_;
        if (spent + bot.backoff.Peek() / o_.speed >= o_.timeout)
            return Finish(bot, kLanError, "error: connection failed: " + why);
        bot.seat->After(bot.backoff.Take(), [this, &bot] {
            if (bot.rc < 0) Join(bot);
        });
    }

    // Answers each question once, after the think time of the seat's clock.
    void Plan(SeatBot& bot, const SeatState& s) {
        const AnswerMode mode = ParseAnswerMode(o_.answer).value_or(AnswerMode::None);
        if (mode == AnswerMode::None || s.question.number == bot.planned) return;
        bot.planned = s.question.number;
        const double spread = o_.thinkSpread > 0 ? std::uniform_real_distribution<double>(
                                                       0, o_.thinkSpread)(bot.random)
                                                 : 0;
        const int32_t number = s.question.number;
        if (CannotKnowTheAnswer(mode, s, key_)) {
            std::lock_guard lock(logMu_);
            if (!std::exchange(toldAnswerUnknown_, true)) log_ << kAnswerUnknown << "\n";
        }
        bot.seat->After(o_.think + spread, [this, &bot, mode, number] {
            const SeatState& now = bot.seat->state();
            if (now.phase != SeatPhase::Question || now.question.number != number) return;
            if (int32_t position = Choose(*bot.seat, mode, now, key_, bot.random))
                bot.seat->Answer(position);
        });
    }

    const BotOptions& o_;
    std::string address_;
    SharedTables& tables_;
    SeatLoop& loop_;
    std::mutex& logMu_;
    std::ostream& log_;
    double started_;
    std::vector<SeatBot*> bots_;
    std::map<std::string, std::string> key_;
    bool& toldAnswerUnknown_;  // under logMu_: once for every loop
};

// The address of the game announced under `o.find`, as the join window's list finds it; "" when
// none is heard before the timeout.
std::string FindGame(const BotOptions& o, double started) {
    Device d;
    if (!o.broadcast.empty())
        d.settings().SetForThisRun(net::kBroadcastAddressSetting, o.broadcast);
    net::Network& n = net::Net(d);
    if (!n.StartListening(static_cast<uint16_t>(o.lobbyPort))) return "";
    double refreshAt = 0;
    while (FramePacer::WallSeconds() - started < o.timeout) {
        if (FramePacer::WallSeconds() >= refreshAt) {
            n.RefreshGames();
            refreshAt = FramePacer::WallSeconds() + 1;
        }
        d.Frame();
        for (const net::GameEntry& g : n.games())
            if (g.name == o.find) return g.address + ":" + std::to_string(g.port);
        d.Sleep(0.05);
    }
    return "";
}

// One student's output as one JSON line, as a bot of its own would have printed it.
std::string StudentJson(const SeatBot& b) {
    Json j{{"name", b.name}, {"exit", b.rc < 0 ? kLanTimeout : b.rc}, {"end", b.end}};
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.pop_back();  // the closing brace: the arrays follow as text
    if (b.results) line += ",\"results\":" + *b.results + ",\"answers\":" + b.answers;
    return line + ",\"questions\":" + b.questions + ",\"reveals\":" + b.reveals.dump() + "}";
}

// Each student holds a socket: a class bigger than the open-files limit raises it as far as the
// system allows, and says so when that is not far enough.
void RaiseOpenFilesFor(int32_t count, std::ostream& log) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    const rlim_t needed = static_cast<rlim_t>(count) + 256;  // the loops' own and the process's
    if (r.rlim_cur >= needed) return;
    r.rlim_cur = std::min(r.rlim_max, needed);
    if (::setrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur < needed)
        log << "quillmark bot: the open-files limit (" << r.rlim_cur << ") is below " << needed
            << " for " << count << " students; some may fail to connect\n";
}

// `quillmark bot` alone: one student on a seat, printing each line as it happens, as a device
// with the game's scenes did.
class OneBot {
  public:
    OneBot(const BotOptions& o, std::string address, std::map<std::string, std::string> key,
           SeatLoop& loop, uint32_t seed, std::ostream& out, std::ostream& err,
           std::function<void(const std::string&)> warn, double started)
        : o_(o),
          address_(std::move(address)),
          out_(out),
          err_(err),
          started_(started),
          random_(seed),
          mode_(ParseAnswerMode(o.answer)),
          key_(std::move(key)) {
        seat_ = &loop.Add(seed);
        seat_->onWarning = std::move(warn);
        seat_->onQuestionShown = [this](int32_t number, int64_t at, const std::string& text) {
            if (!mode_) return;
            out_ << "question n=" << number << " at_us=" << at << " text="
                 << nlohmann::json(text).dump(-1, ' ', false,
                                              nlohmann::json::error_handler_t::replace)
                 << std::endl;
        };
        Join();
    }

    // Asked after every step of the loop: the exit status once the run is over.
    std::optional<int> Check() {
        if (FramePacer::WallSeconds() - started_ >= o_.timeout) {
            out_ << "timeout" << std::endl;
            return kLanTimeout;
        }
        const SeatState& s = seat_->state();
        if (s.phase == SeatPhase::Refused) {
            out_ << "rejected reason=" << net::EscapeControls(s.text) << std::endl;
            return kLanRejected;
        }
        const bool inGame = s.phase == SeatPhase::Ready || s.phase == SeatPhase::Question ||
                            s.phase == SeatPhase::Locked || s.phase == SeatPhase::Reveal ||
                            s.phase == SeatPhase::Results;
        if (!joined_ && s.id != 0 && (inGame || s.phase == SeatPhase::Lobby)) {
            joined_ = true;
            out_ << "joined id=" << s.id << " name=" << net::EscapeControls(s.name) << std::endl;
        }
        if (!loaded_ && inGame) {
            loaded_ = true;
            out_ << "loaded scene=QuizScene" << std::endl;
            if (!mode_) seat_->After(o_.linger, [this] { lingered_ = true; });
        }
        if (loaded_) return InGame(s);
        if (s.phase == SeatPhase::Lost) {
            if (joined_) {
                out_ << "disconnected" << std::endl;
                return kLanDisconnected;
            }
            return Retry(s.text.empty() ? "the connection ended" : s.text);
        }
        if (joined_ && !o_.quiet) {
            std::string players = "players ";
            bool first = true;
            for (const auto& [id, name] : seat_->PlayersForRigs()) {
                if (!first) players += ',';
                first = false;
                players += std::to_string(id) + ":" + name;
            }
            if (players != shownPlayers_) {
                shownPlayers_ = players;
                out_ << players << std::endl;
            }
        }
        return std::nullopt;
    }

  private:
    void Join() {
        retrying_ = false;
        seat_->Join({.name = o_.name, .address = address_, .port = net::kDefaultTcpPort});
    }

    std::optional<int> InGame(const SeatState& s) {
        if (!mode_) {
            if (lingered_) return kLanOk;
            return std::nullopt;
        }
        // A student that lost its host comes back by itself while its seat says it tries.
        if (s.phase == SeatPhase::Lost) {
            if (!seat_->TriesToRejoin()) {
                out_ << "disconnected" << std::endl;
                return kLanDisconnected;
            }
            if (!lost_ && !o_.quiet) out_ << "connection lost" << std::endl;
            lost_ = true;
            return std::nullopt;
        }
        if (lost_ && s.id != 0) {
            lost_ = false;
            if (!o_.quiet) out_ << "rejoined id=" << s.id << std::endl;
        }
        if (s.phase == SeatPhase::Question) Plan(s);
        if (s.phase != SeatPhase::Results) return std::nullopt;
        out_ << ResultsJson(TableOf(s)) << std::endl;
        out_ << AnswersOf(s) << std::endl;
        return kLanOk;
    }

    // A host busy admitting a crowd may not answer in time: try again, less and less often,
    // while the timeout allows one more attempt.
    std::optional<int> Retry(const std::string& why) {
        if (retrying_) return std::nullopt;
        const double spent = FramePacer::WallSeconds() - started_;
        if (spent + backoff_.Peek() / o_.speed >= o_.timeout) {
            out_ << "error: connection failed: " << why << std::endl;
            return kLanError;
        }
        const double wait = backoff_.Take();
        if (!o_.quiet) out_ << "retrying after=" << wait << " reason=" << why << std::endl;
        retrying_ = true;
        seat_->After(wait, [this] { Join(); });
        return std::nullopt;
    }

    // Answers each question once, after the think time of the seat's clock.
    void Plan(const SeatState& s) {
        if (*mode_ == AnswerMode::None || s.question.number == planned_) return;
        planned_ = s.question.number;
        if (CannotKnowTheAnswer(*mode_, s, key_) && !std::exchange(toldAnswerUnknown_, true))
            err_ << kAnswerUnknown << std::endl;
        const double spread =
            o_.thinkSpread > 0 ? std::uniform_real_distribution<double>(0, o_.thinkSpread)(random_)
                               : 0;
        const int32_t number = s.question.number;
        seat_->After(o_.think + spread, [this, number] {
            const SeatState& now = seat_->state();
            if (now.phase != SeatPhase::Question || now.question.number != number) return;
            if (int32_t position = Choose(*seat_, *mode_, now, key_, random_))
                seat_->Answer(position);
        });
    }

    const BotOptions& o_;
    std::string address_;
    std::ostream& out_;
    std::ostream& err_;
    double started_;
    std::mt19937 random_;
    std::optional<AnswerMode> mode_;  // none: the student only waits, --linger after the start
    std::map<std::string, std::string> key_;
    StudentSeat* seat_ = nullptr;
    bool joined_ = false, loaded_ = false, lingered_ = false, lost_ = false, retrying_ = false;
    bool toldAnswerUnknown_ = false;
    int32_t planned_ = 0;
    RetryBackoff backoff_;
    std::string shownPlayers_;
};
}  // namespace

int RunBots(const BotOptions& options, int32_t count, uint32_t seed, std::ostream& out,
            std::ostream& log) {
    RaiseOpenFilesFor(count, log);
    const auto key = AnswerKeyToStart(options, out);
    if (!key) return kLanError;
    const double started = FramePacer::WallSeconds();
    const std::string address = options.join.empty() ? FindGame(options, started) : options.join;
    if (address.empty()) {
        out << "timeout" << std::endl;
        return kLanTimeout;
    }
    std::mutex logMu;
    bool toldAnswerUnknown = false;
    SharedTables tables;
    std::vector<SeatBot> bots(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SeatBot& b = bots[static_cast<size_t>(i)];
        b.name = options.name + std::to_string(i + 1);
        b.random.seed(seed + static_cast<uint32_t>(i) + 1);
    }
    const int32_t loops = (count + kSeatsPerLoop - 1) / kSeatsPerLoop;
    std::vector<std::thread> threads;
    for (int32_t l = 0; l < loops; ++l)
        threads.emplace_back([&, l] {
            SeatLoop loop(SeatLoop::Options{.speed = options.speed});
            Rig rig(options, address, *key, loop, tables, logMu, log, toldAnswerUnknown, started);
            for (int32_t i = l; i < count; i += loops) rig.Add(bots[static_cast<size_t>(i)]);
            rig.Run();
        });
    for (std::thread& t : threads) t.join();
    int rc = kLanOk;
    for (const SeatBot& b : bots) {
        out << StudentJson(b) << "\n";
        if (rc == kLanOk) rc = b.rc < 0 ? kLanTimeout : b.rc;
    }
    out.flush();
    return rc;
}

int RunSeatBot(const BotOptions& options, uint32_t seed, std::ostream& out, std::ostream& err,
               std::function<void(const std::string&)> warn) {
    auto key = AnswerKeyToStart(options, out);
    if (!key) return kLanError;
    const double started = FramePacer::WallSeconds();
    const std::string address = options.join.empty() ? FindGame(options, started) : options.join;
    if (address.empty()) {
        out << "timeout" << std::endl;
        return kLanTimeout;
    }
    SeatLoop loop(SeatLoop::Options{.speed = options.speed});
    OneBot bot(options, address, std::move(*key), loop, seed, out, err, std::move(warn), started);
    std::optional<int> rc;
    loop.Run([&] {
        if (!rc) rc = bot.Check();
        return rc.has_value();
    });
    return rc.value_or(kLanTimeout);
}

}  // namespace qm
