// The headless class game: `quillmark host` creates a game as the lobby screen does and starts it
// when enough players are in; `quillmark bot` joins one as a student. Both run the real scenes and
// components at 60 frames a second on the wall clock and print one plain line per event on the
// output, for scripted tests and for trying a network without a window:
//   host: "hosting game=NAME port=P address=A", "joined id=N name=X", "rejected id=N name=X
//         reason=TEXT", "left id=N name=X", "starting players=K", "loaded scene=S"
//   bot:  "joined id=N name=X", "players 1:A,2:B", "rejected reason=TEXT", "disconnected",
//         "loaded scene=S", "retrying after=SECONDS reason=TEXT" (a failed connection attempt
//         is tried again, less and less often, while the timeout allows)
// With --play (host) or --answer (bot) they play the game to its end (app/quiz_play.h): every
// question seen as "question n=N at_us=T", then the results table as one JSON line
// {"results":[...]}; the bot adds its own answers as {"answers":[...]}, the host
// "report file=PATH" when it saved one. --speed runs the device's clock that many times faster
// than the wall clock.
// Either may end with "timeout" or "error: REASON". Exit status: 0 once the game scene is loaded
// (after lingering in it, --linger), 2 error, 3 rejected, 4 disconnected, 5 timeout.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "engine/engine.h"

namespace qm {

// What the host and the bot both take.
struct ClassGameRunOptions {
    int32_t lobbyPort = 5128;
    std::string broadcast;  // where announcements (host) or queries for games (bot) go
    double linger = 0;      // seconds in the game scene before exiting
    double timeout = 60;    // seconds in all
    // Playing the game to its end: right, wrong, random or none (the host always plays to the
    // end with --play; a bot with an answer mode, "" for none).
    std::string answer;
    double think = 0.5;      // seconds (of the device's clock) before answering
    double thinkSpread = 0;  // up to this many seconds more, drawn for each question
    double speed = 1;        // the device's clock runs this many times faster than the wall
    // A question file or bank: the host draws the game from it (else the working bank); a bot
    // takes each question's right answer from it where the game does not tell it.
    std::string questions;
};

struct HostOptions : ClassGameRunOptions {
    HostOptions() {
        linger = 2;
        timeout = 120;
        answer = "none";
    }
    std::string game;
    std::string player;
    int32_t maxPlayers = 30;
    int32_t startWhen = 0;         // players in, the host included, to start; 0: never
    int32_t port = 5127;           // 0: an ephemeral port, printed in the "hosting" line
    std::string bind = "0.0.0.0";  // the address the game server listens on
    int32_t perAddress = -1;       // students one address may seat; 0 any; -1 the setting's
    double startDelay = 1;         // seconds from the last needed join to pressing start
    bool play = false;             // play the game to its end
    std::string report;            // where the report of every player's answers goes
    bool everyoneAnswers = false;  // each student answers each question; else the first takes it
    bool teacherPlays = true;      // the host is a player with a row in the results
    bool fasterScoresMore = false;
    bool needCode = false;  // students joining from the list or by address are asked the code
};

struct BotOptions : ClassGameRunOptions {
    std::string name;
    std::string join;    // ADDRESS[:PORT]
    std::string find;    // the announced game's name
    bool quiet = false;  // no "players" or "retrying" lines (many bots in one process)
};

enum LanExit {
    kLanOk = 0,
    kLanError = 2,
    kLanRejected = 3,
    kLanDisconnected = 4,
    kLanTimeout = 5,
};

// The device has the game installed and the main menu loaded.
int RunHost(Device& d, const HostOptions& options, std::ostream& out);
int RunBot(Device& d, const BotOptions& options, std::ostream& out);

// `quillmark bot --count N`: N students in one process, each on a student seat (a few hundred to
// a loop and a thread), named options.name + "1" ... + "N", with seeds seed + 1 ... With --find
// the game is looked for once and every student joins its address. Their warnings and errors
// go to `log` (prefixed with the name). At the end, one JSON line per student, in order:
// {"name":..,"exit":..,"end":LAST LINE,"questions":[[N,T],...],"results":[...],"answers":[...]}
// (questions as "question n=N at_us=T" would print them; results and answers as a bot prints
// them, absent when it did not get that far). The status is 0 when every student's was, else
// the first other one.
int RunBots(const BotOptions& options, int32_t count, uint32_t seed, std::ostream& out,
            std::ostream& log);

// `quillmark bot` without --count: one student on a student seat, with RunBot's lines and exit
// statuses as they happen. The seat's warnings and errors go to `warn`; what the person running
// it must act on goes to `err`.
int RunSeatBot(const BotOptions& options, uint32_t seed, std::ostream& out, std::ostream& err,
               std::function<void(const std::string&)> warn);

}  // namespace qm
