// Private to the layer: the messages of the game connection. Every message is one frame whose
// payload is a MessagePack list [type, fields...]; each side decodes what it receives against
// the exact shape of its type, and anything else is a fault of the peer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <msgpack.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/args.h"

namespace qm::net::wire {

inline constexpr char kMagic[] = "QMNT";
inline constexpr int32_t kVersion = 4;  // net::kProtocolVersion
// The message list sits above the arguments.
inline constexpr size_t kMessageDepth = 1 + kArgsDepth;

enum class Type : int32_t {
    // client to server
    Hello = 1,
    Name = 2,
    Join = 3,
    Leave = 4,
    Call = 5,
    Kick = 6,
    Ping = 7,           // both ways, once a second
    HelloWithCode = 8,  // a Hello with the game's key from a join code, from version 4 on
    // server to client
    Welcome = 20,
    Refused = 21,  // the server closes the connection after it
    Joined = 22,
    Left = 23,
    PlayerJoined = 24,
    PlayerLeft = 25,
    Deliver = 26,
    JoinRefused = 27,
    WelcomeAs = 28,  // a Welcome with the name given, to clients of version 3 and later
};

enum class TargetKind : int32_t { All = 0, Others = 1, OthersSaved = 2, Player = 3 };

struct PlayerEntry {
    int32_t id = 0;
    std::string name;
    bool operator==(const PlayerEntry&) const = default;
};

// ---- the messages, each described once: who sends it and its fields in order. The encoders,
// the field counts and the decoders all follow this table.

enum class Kind : uint8_t {
    Int,  // int32, within [min, max]
    Bool,
    Text,     // valid UTF-8 of at most maxBytes bytes
    Players,  // [[id, name]...], names as Text of maxBytes
    Args,     // a call's arguments: [[tag, value]...] (CheckArgsShape on the server)
};
// Where a decoded field lands in ClientMessage or ServerMessage.
enum class Slot : uint8_t {
    None,
    Number,
    Flag,
    Text,
    Key,
    Token,
    Code,
    Target,
    Identity,
    Op,
    Args,
    PlayerId,
    PlayerName,
    Present
};
enum class From : uint8_t { Client, Server, Both };

struct FieldSpec {
    Kind kind;
    Slot slot;
    size_t maxBytes = 0;
    int32_t min = INT32_MIN, max = INT32_MAX;
    std::string_view only = {};  // a Text that must be exactly this
    bool nonEmpty = false;
};

struct MessageSpec {
    Type type;
    From from;
    std::initializer_list<FieldSpec> fields;
};

// Every message of the game connection.
inline const MessageSpec kMessages[] = {
    {Type::Hello,
     From::Client,
     {{.kind = Kind::Text, .slot = Slot::None, .maxBytes = 16, .only = kMagic},
      {Kind::Int, Slot::Number},  // the version
      {Kind::Text, Slot::Text, kMaxTextBytes},
      {Kind::Text, Slot::Key, 64},      // "" but on the host's own connection
      {Kind::Text, Slot::Token, 64}}},  // a rejoin token, "" at first
    {Type::HelloWithCode,
     From::Client,
     {{.kind = Kind::Text, .slot = Slot::None, .maxBytes = 16, .only = kMagic},
      {Kind::Int, Slot::Number},
      {Kind::Text, Slot::Text, kMaxTextBytes},
      {Kind::Text, Slot::Key, 64},
      {Kind::Text, Slot::Token, 64},
      {.kind = Kind::Text, .slot = Slot::Code, .maxBytes = 16, .nonEmpty = true}}},  // the key
    {Type::Name, From::Client, {{Kind::Text, Slot::Text, kMaxTextBytes}}},
    {Type::Join,
     From::Client,
     {{Kind::Int, Slot::Number},      // the channel
      {Kind::Bool, Slot::Flag}}},     // leave the current channel first
    {Type::Leave, From::Client, {}},  // every channel
    {Type::Call,
     From::Client,
     {{.kind = Kind::Int, .slot = Slot::Target, .min = 0, .max = 3},  // a TargetKind
      {Kind::Int, Slot::Number},                                      // the target player
      {.kind = Kind::Text, .slot = Slot::Identity, .maxBytes = kMaxNameBytes, .nonEmpty = true},
      {.kind = Kind::Text, .slot = Slot::Op, .maxBytes = kMaxNameBytes, .nonEmpty = true},
      {Kind::Args, Slot::Args}}},
    // The host drops a player from its channel; for good also ends its connection and its
    // rejoin token.
    {Type::Kick, From::Client, {{Kind::Int, Slot::Number}, {Kind::Bool, Slot::Flag}}},
    {Type::Ping, From::Both, {}},
    {Type::Welcome,
     From::Server,
     {{.kind = Kind::Int, .slot = Slot::Number, .min = 1},  // the player id
      {Kind::Text, Slot::Text, 64}}},                       // the rejoin token
    {Type::WelcomeAs,
     From::Server,
     {{.kind = Kind::Int, .slot = Slot::Number, .min = 1},
      {Kind::Text, Slot::Text, 64},
      // the name the player is known by: its own, cleaned, with a number when it was taken
      {Kind::Text, Slot::PlayerName, kMaxTextBytes}}},
    {Type::Refused, From::Server, {{Kind::Text, Slot::Text, kMaxTextBytes}}},  // the reason
    {Type::Joined,
     From::Server,
     {{Kind::Int, Slot::Number},                        // the channel
      {Kind::Players, Slot::Present, kMaxTextBytes}}},  // the players already there
    {Type::Left, From::Server, {{Kind::Int, Slot::Number}}},
    {Type::PlayerJoined,
     From::Server,
     {{Kind::Int, Slot::Number},
      {Kind::Int, Slot::PlayerId},
      {Kind::Text, Slot::PlayerName, kMaxTextBytes}}},
    {Type::PlayerLeft,
     From::Server,
     {{Kind::Int, Slot::Number},
      {Kind::Int, Slot::PlayerId},
      {Kind::Text, Slot::PlayerName, kMaxTextBytes}}},
    {Type::Deliver,
     From::Server,
     {{Kind::Int, Slot::Number},  // the sender
      {Kind::Text, Slot::Identity, kMaxNameBytes},
      {Kind::Text, Slot::Op, kMaxNameBytes},
      {Kind::Args, Slot::Args}}},
    {Type::JoinRefused,
     From::Server,
     {{Kind::Int, Slot::Number},
      {Kind::Text, Slot::Text, kMaxTextBytes}}},  // the channel, the reason
};

// The description of type t as sent by `from` (a Both message matches either), or null.
const MessageSpec* FindMessage(Type t, From from);

// Whole frames, header included, ready to queue. A hello with a join code's key is a
// HelloWithCode; without one it stays a Hello, which every version reads.
std::string FrameHello(std::string_view name, int32_t version = kVersion,
                       std::string_view hostKey = {}, std::string_view token = {},
                       std::string_view code = {});
std::string FrameName(std::string_view name);
std::string FrameJoin(int32_t channel, bool leaveCurrent);
std::string FrameLeave();
// encodedArgs: the MessagePack list made by ArgTypes::Encode.
std::string FrameCall(TargetKind kind, int32_t player, std::string_view identity,
                      std::string_view op, std::string_view encodedArgs);
std::string FrameKick(int32_t player, bool forGood = false);
std::string FramePing();
std::string FrameWelcome(int32_t id, std::string_view token = {});
std::string FrameWelcomeAs(int32_t id, std::string_view token, std::string_view name);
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
    std::string code;        // HelloWithCode: the game's key from the join code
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
    PlayerEntry player;  // PlayerJoined, PlayerLeft; Welcome: the name given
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
