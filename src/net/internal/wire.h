// Private to the layer: the messages of the game connection. Every message is one frame whose
// payload is a MessagePack list [type, fields...]; each side decodes what it receives against
// the exact shape of its type, and anything else is a fault of the peer.
#pragma once

#include <cstdint>
#include <msgpack.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/args.h"

namespace qm::net::wire {

inline constexpr char kMagic[] = "QMNT";
inline constexpr int32_t kVersion = 2;
// The message list sits above the arguments.
inline constexpr size_t kMessageDepth = 1 + kArgsDepth;

enum class Type : int32_t {
    // client to server
    Hello = 1,  // magic, version, name, host key ("" but on the host), rejoin token ("" at first)
    Name = 2,   // name
    Join = 3,   // channel, leave the current channel first
    Leave = 4,  // (every channel)
    Call = 5,   // target kind, target player, identity, operation, arguments
    Kick = 6,   // player id, for good: drop it from its channel (the host only); for good also
                // ends its connection and its rejoin token
    Ping = 7,   // both ways, once a second
    // server to client
    Welcome = 20,       // player id, rejoin token
    Refused = 21,       // reason; the server closes the connection after it
    Joined = 22,        // channel, [[id, name]...] of the players already there
    Left = 23,          // channel
    PlayerJoined = 24,  // channel, id, name
    PlayerLeft = 25,    // channel, id, name
    Deliver = 26,       // sender, identity, operation, arguments
    JoinRefused = 27,   // channel, reason
};

enum class TargetKind : int32_t { All = 0, Others = 1, OthersSaved = 2, Player = 3 };

struct PlayerEntry {
    int32_t id = 0;
    std::string name;
    bool operator==(const PlayerEntry&) const = default;
};

// Whole frames, header included, ready to queue.
std::string FrameHello(std::string_view name, int32_t version = kVersion,
                       std::string_view hostKey = {}, std::string_view token = {});
std::string FrameName(std::string_view name);
std::string FrameJoin(int32_t channel, bool leaveCurrent);
std::string FrameLeave();
// encodedArgs: the MessagePack list made by ArgTypes::Encode.
std::string FrameCall(TargetKind kind, int32_t player, std::string_view identity,
                      std::string_view op, std::string_view encodedArgs);
std::string FrameKick(int32_t player, bool forGood = false);
std::string FramePing();
std::string FrameWelcome(int32_t id, std::string_view token = {});
std::string FrameRefused(std::string_view reason);
std::string FrameJoined(int32_t channel, const std::vector<PlayerEntry>& present);
std::string FrameJoinRefused(int32_t channel, std::string_view reason);
std::string FrameLeft(int32_t channel);
std::string FramePlayerJoined(int32_t channel, const PlayerEntry& p);
std::string FramePlayerLeft(int32_t channel, const PlayerEntry& p);
std::string FrameDeliver(int32_t sender, std::string_view identity, std::string_view op,
                         const msgpack::object& args);

// A message from a client, as the server reads it. The server knows no records: it checks the
// arguments' shape (CheckArgsShape) and passes them on as they came.
struct ClientMessage {
    Type type = Type::Ping;
    std::string text;        // Hello, Name: the name as sent (the server cleans it)
    std::string key, token;  // Hello
    int32_t number = 0;      // Hello: version; Join: channel; Kick: player; Call: target player
    bool flag = false;       // Join: leave the current channel first; Kick: for good
    TargetKind target = TargetKind::All;
    std::string identity, op;
    msgpack::object_handle handle;  // keeps the arguments alive
    const msgpack::object* args = nullptr;
};
Result<ClientMessage> DecodeClientMessage(std::string_view payload);

// Arguments as the server checks them: a list of [tag, value] pairs whose built-in types hold
// what their tag says, records are lists, and every text is valid UTF-8.
Result<void> CheckArgsShape(const msgpack::object& list);

// A message from the server, as a client reads it. Arguments the client cannot decode (a record
// it does not know, a value of the wrong type) leave the message whole with argsError set.
struct ServerMessage {
    Type type = Type::Ping;
    int32_t number = 0;  // Welcome: id; Joined, JoinRefused, Left, PlayerJoined, PlayerLeft:
                         // channel; Deliver: sender
    std::string text;    // Refused, JoinRefused: reason; Welcome: the rejoin token
    PlayerEntry player;  // PlayerJoined, PlayerLeft
    std::vector<PlayerEntry> present;  // Joined
    std::string identity, op;          // Deliver
    Args args;
    std::string argsError;
    size_t bytes = 0;  // Deliver: the payload's size, what holding the call costs
    std::string raw;   // Deliver, decoded later: the payload, arguments not yet decoded
};
Result<ServerMessage> DecodeServerMessage(std::string_view payload, const ArgTypes& types);
// As DecodeServerMessage, every field checked, but a Deliver keeps its payload in `raw` for
// DecodeDeliveredArgs: a call waiting its turn then holds its bytes, not the records they make
// (a players list of a large class is several times its bytes once decoded).
Result<ServerMessage> DecodeServerMessageLater(std::string_view payload);
// The arguments of a message kept so, into args or argsError; raw is emptied.
void DecodeDeliveredArgs(ServerMessage& m, const ArgTypes& types);

}  // namespace qm::net::wire
