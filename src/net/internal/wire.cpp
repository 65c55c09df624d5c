/*
 * Turns messages into frames and payloads back into messages, both directed by the field
 * descriptions in kMessages. Each Frame function hands its values to Encode, which checks them
 * against the description and writes header and payload into one string. Decoding runs Unpack,
 * Envelope for type and field count, then DecodeFields to put each value in its slot. A client's
 * message keeps its arguments as msgpack objects together with the handle that owns them. A
 * server's message has them decoded through ArgTypes, either at once or later from a saved
 * payload, in which case DecodeServerMessageLater must come before DecodeDeliveredArgs.
 */
#include "net/internal/wire.h"

#include <variant>

#include "net/internal/frame.h"
#include "net/internal/unpack.h"

namespace qm::net::wire {

// The sender is part of the lookup, so a type that only the server may send is unknown when a
// client sends it. Returns null for no match; otherwise the pointer is into kMessages and is not
// the caller's to free.
const MessageSpec* FindMessage(Type t, From from) {
    for (const MessageSpec& m : kMessages)
        if (m.type == t && (m.from == from || m.from == From::Both)) return &m;
    return nullptr;
}

namespace {

// Gives msgpack's packer the write function it needs and appends to the string that already holds
// the header, so the payload is never copied behind it.
struct StringSink {
    std::string* s;
    void write(const char* p, size_t n) { s->append(p, n); }
};

// A field's value to send: the call's arguments travel as already encoded bytes (from a client)
// or as the object that came in (to the others).
struct EncodedArgs {
    // A type of its own, so that the variant can tell encoded arguments from a plain text. As a
    // string_view they would be packed again as a string.
    std::string_view bytes;
};
using Value = std::variant<int32_t, bool, std::string_view, const std::vector<PlayerEntry>*,
                           EncodedArgs, const msgpack::object*>;

// Players and object pointers are borrowed, not owned. That is enough because Encode has finished
// with them before the calling Frame function returns.
bool Fits(Kind kind, const Value& v) {
    switch (kind) {
        case Kind::Int:
            return std::holds_alternative<int32_t>(v);
        case Kind::Bool:
            return std::holds_alternative<bool>(v);
        case Kind::Text:
            return std::holds_alternative<std::string_view>(v);
        case Kind::Players:
            return std::holds_alternative<const std::vector<PlayerEntry>*>(v);
        case Kind::Args:
            return std::holds_alternative<EncodedArgs>(v) ||
                   std::holds_alternative<const msgpack::object*>(v);
    }
    return false;
}

// One whole frame in one buffer, the fields checked against the message's description; the
// length is patched in when the payload is complete.
std::string Encode(Type type, std::initializer_list<Value> values) {
    // The callers do not say who sends, so the client's description is tried first and the
    // server's after it.
    const MessageSpec* desc = FindMessage(type, From::Client);
    if (!desc) desc = FindMessage(type, From::Server);
    QM_ASSERT(desc && desc->fields.size() == values.size(), "a message with the wrong fields");
    // Reserves the header with zero bytes, so that the payload lands at its final place.
    std::string out(kFrameHeaderBytes, '\0');
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    // One more than the values, for the type number that leads the list.
    pk.pack_array(static_cast<uint32_t>(values.size() + 1));
    pk.pack_int32(static_cast<int32_t>(type));
    auto field = desc->fields.begin();
    for (const Value& v : values) {
        QM_ASSERT(Fits((field++)->kind, v), "a message field of the wrong kind");
        if (auto* i = std::get_if<int32_t>(&v)) {
            pk.pack_int32(*i);
        } else if (auto* b = std::get_if<bool>(&v)) {
            *b ? pk.pack_true() : pk.pack_false();
        } else if (auto* t = std::get_if<std::string_view>(&v)) {
            pk.pack_str(static_cast<uint32_t>(t->size()));
            pk.pack_str_body(t->data(), static_cast<uint32_t>(t->size()));
        } else if (auto* players = std::get_if<const std::vector<PlayerEntry>*>(&v)) {
            // A list of [id, name] pairs, the shape that Players reads back.
            pk.pack_array(static_cast<uint32_t>((*players)->size()));
            for (const PlayerEntry& p : **players) {
                pk.pack_array(2);
                pk.pack_int32(p.id);
                pk.pack_str(static_cast<uint32_t>(p.name.size()));
                pk.pack_str_body(p.name.data(), static_cast<uint32_t>(p.name.size()));
            }
        } else if (auto* raw = std::get_if<EncodedArgs>(&v)) {
            // Goes in as it is, past the packer. The list header above has already counted it as
            // one item, so the bytes must hold exactly one MessagePack value or the whole payload
            // becomes unreadable.
            out.append(raw->bytes);
        } else {
            pk.pack(*std::get<const msgpack::object*>(v));
        }
    }
    auto n = static_cast<uint32_t>(out.size() - kFrameHeaderBytes);
    // The length goes in low byte first and leaves out the header itself: a payload of 300 bytes,
    // 0x12c, starts the frame with 2c 01.
    for (size_t i = 0; i < kFrameHeaderBytes; ++i) out[i] = static_cast<char>(n >> (8 * i));
    return out;
}

using Text = std::string_view;

// Checks neither type nor bounds. Envelope has to accept the root first, which makes every index
// from 0 to the number of described fields valid.
const msgpack::object& Field(const msgpack::object& root, uint32_t i) {
    return root.via.array.ptr[i];
}

bool Int(const msgpack::object& root, uint32_t i, int32_t& out) {
    return AsInt32(Field(root, i), out);
}

// Copies the text, because the view from AsText points into memory that goes away with the handle.
bool Name(const msgpack::object& root, uint32_t i, size_t maxBytes, std::string& out) {
    std::string_view s;
    if (!AsText(Field(root, i), maxBytes, s)) return false;
    out.assign(s);
    return true;
}

// The type of a message list and its description, with the field count that it gives.
Result<const MessageSpec*> Envelope(const msgpack::object& root, From from) {
    int32_t t = 0;
    if (root.type != msgpack::type::ARRAY || root.via.array.size == 0 || !Int(root, 0, t))
        return Error{"a message that is not a [type, ...] list"};
    // A number that names no type can be cast too: it matches no entry in the table and comes back
    // as null.
    const MessageSpec* desc = FindMessage(static_cast<Type>(t), from);
    if (!desc) return Error{"unknown message type " + std::to_string(t)};
    // The exact count is what lets DecodeFields and ArgsIndex index the list without checking
    // bounds again.
    if (root.via.array.size != desc->fields.size() + 1)
        return Error{"message type " + std::to_string(t) + " with a wrong number of fields"};
    return desc;
}

// CheckStructure looks at the lengths of texts but not at their encoding, so this walks a value
// for bad UTF-8 at any level. The recursion is bounded by the depth limit that Unpack has applied.
Result<void> CheckStrings(const msgpack::object& o) {
    if (o.type == msgpack::type::STR) {
        std::string_view s;
        if (!AsText(o, kMaxTextBytes, s)) return Error{"a text that is not valid UTF-8"};
    } else if (o.type == msgpack::type::ARRAY) {
        for (uint32_t i = 0; i < o.via.array.size; ++i)
            if (auto r = CheckStrings(o.via.array.ptr[i]); !r) return r;
    }
    return {};
}

// An empty list passes, whatever the test for its items is.
bool AllOf(const msgpack::object& list, bool (*each)(const msgpack::object&)) {
    if (list.type != msgpack::type::ARRAY) return false;
    for (uint32_t i = 0; i < list.via.array.size; ++i)
        if (!each(list.via.array.ptr[i])) return false;
    return true;
}

bool IsInt32(const msgpack::object& o) {
    int32_t v;
    return AsInt32(o, v);
}
// Looks at the type only; CheckArgsShape runs CheckStrings on the same value afterwards for the
// encoding.
bool IsText(const msgpack::object& o) {
    return o.type == msgpack::type::STR;
}

bool Players(const msgpack::object& list, size_t maxBytes, std::vector<PlayerEntry>& out) {
    if (list.type != msgpack::type::ARRAY) return false;
    for (uint32_t i = 0; i < list.via.array.size; ++i) {
        const msgpack::object& e = list.via.array.ptr[i];
        PlayerEntry p;
        // The tests rely on their order: the entry must be known to be a list of two before Int
        // and Name index into it.
        if (e.type != msgpack::type::ARRAY || e.via.array.size != 2 || !Int(e, 0, p.id) ||
            !Name(e, 1, maxBytes, p.name))
            return false;
        // Entries read before a bad one stay in out, so the result is of use only when the
        // function returns true.
        out.push_back(std::move(p));
    }
    return true;
}

// A decoded field on its way to its slot.
struct Decoded {
    // Only the member for the field's kind is filled in; the others keep these defaults.
    int32_t number = 0;
    bool flag = false;
    std::string text;
    std::vector<PlayerEntry> players;
};

// Field i of root by its description; an Args field is left to the caller.
bool DecodeField(const msgpack::object& root, uint32_t i, const FieldSpec& f, Decoded& out) {
    switch (f.kind) {
        case Kind::Int:
            // Both bounds are part of the allowed range.
            return Int(root, i, out.number) && out.number >= f.min && out.number <= f.max;
        case Kind::Bool:
            if (Field(root, i).type != msgpack::type::BOOLEAN) return false;
            out.flag = Field(root, i).via.boolean;
            return true;
        case Kind::Text:
            // A field with a fixed text in only must match it exactly; an empty only allows any
            // text within maxBytes.
            return Name(root, i, f.maxBytes, out.text) && !(f.nonEmpty && out.text.empty()) &&
                   (f.only.empty() || out.text == f.only);
        case Kind::Players:
            return Players(Field(root, i), f.maxBytes, out.players);
        // Accepted unread here: DecodeClientMessage passes the arguments to CheckArgsShape, and
        // the server side passes them to DecodeArgs.
        case Kind::Args:
            return true;
    }
    return false;
}

// Every field of a message into its slot of M (ClientMessage or ServerMessage).
template <typename M>
bool DecodeFields(const msgpack::object& root, const MessageSpec& desc, M& m) {
    // Item 0 is the type, so the fields start at 1.
    uint32_t i = 1;
    for (const FieldSpec& f : desc.fields) {
        // Fresh for each field, so nothing from the previous one can carry over, not even after
        // its text was moved out.
        Decoded d;
        if (!DecodeField(root, i++, f, d)) return false;
        switch (f.slot) {
            case Slot::Number:
                m.number = d.number;
                break;
            case Slot::Text:
                m.text = std::move(d.text);
                break;
            case Slot::Identity:
                m.identity = std::move(d.text);
                break;
            case Slot::Op:
                m.op = std::move(d.text);
                break;
            default:
                // Decided at compile time, because the two message structs do not have the same
                // members and the other branch would not compile.
                if constexpr (std::is_same_v<M, ClientMessage>) {
                    if (f.slot == Slot::Flag) m.flag = d.flag;
                    if (f.slot == Slot::Key) m.key = std::move(d.text);
                    if (f.slot == Slot::Token) m.token = std::move(d.text);
                    if (f.slot == Slot::Code) m.code = std::move(d.text);
                    // The number has already passed the field's min and max in DecodeField; those
                    // bounds in the table are what keep the cast within the known kinds.
                    if (f.slot == Slot::Target) m.target = static_cast<TargetKind>(d.number);
                } else {
                    if (f.slot == Slot::PlayerId) m.player.id = d.number;
                    if (f.slot == Slot::PlayerName) m.player.name = std::move(d.text);
                    if (f.slot == Slot::Present) m.present = std::move(d.players);
                }
                break;
        }
    }
    return true;
}

// The position of a message's arguments in its list.
uint32_t ArgsIndex(const MessageSpec& desc) {
    // Counts in step with DecodeFields. Call has four fields before its arguments, which gives 5,
    // and Deliver has three, which gives 4. The result 0 can stand for "no arguments" because that
    // position is the type's.
    uint32_t i = 1;
    for (const FieldSpec& f : desc.fields) {
        if (f.kind == Kind::Args) return i;
        ++i;
    }
    return 0;
}

}  // namespace

std::string FrameHello(std::string_view name, int32_t version, std::string_view hostKey,
                       std::string_view token, std::string_view code) {
    // A hello with a code is a message type of its own with one more field, since Envelope accepts
    // only the exact count for a type. Without a code the plain Hello is sent.
    if (!code.empty())
        return Encode(Type::HelloWithCode, {Text(kMagic), version, name, hostKey, token, code});
    return Encode(Type::Hello, {Text(kMagic), version, name, hostKey, token});
}
std::string FrameName(std::string_view name) {
    return Encode(Type::Name, {name});
}
std::string FrameJoin(int32_t channel, bool leaveCurrent) {
    return Encode(Type::Join, {channel, leaveCurrent});
}
std::string FrameLeave() {
    return Encode(Type::Leave, {});
}
// encodedArgs must be one complete encoded list of [type, value] pairs, as CheckArgsShape expects
// on the other side; it is not checked here.
std::string FrameCall(TargetKind kind, int32_t player, std::string_view identity,
                      std::string_view op, std::string_view encodedArgs) {
    return Encode(Type::Call,
                  {static_cast<int32_t>(kind), player, identity, op, EncodedArgs{encodedArgs}});
}
std::string FrameKick(int32_t player, bool forGood) {
    return Encode(Type::Kick, {player, forGood});
}
std::string FramePing() {
    return Encode(Type::Ping, {});
}
std::string FrameWelcome(int32_t id, std::string_view token) {
    return Encode(Type::Welcome, {id, token});
}

std::string FrameWelcomeAs(int32_t id, std::string_view token, std::string_view name) {
    return Encode(Type::WelcomeAs, {id, token, name});
}
std::string FrameRefused(std::string_view reason) {
    return Encode(Type::Refused, {reason});
}
// The values must follow the order of the fields in the table, here as in every Frame function.
// Encode asserts their number and kinds, but it would not notice two fields of the same kind
// swapped.
std::string FrameJoined(int32_t channel, const std::vector<PlayerEntry>& present) {
    return Encode(Type::Joined, {channel, &present});
}
std::string FrameJoinRefused(int32_t channel, std::string_view reason) {
    return Encode(Type::JoinRefused, {channel, reason});
}
std::string FrameLeft(int32_t channel) {
    return Encode(Type::Left, {channel});
}
std::string FramePlayerJoined(int32_t channel, const PlayerEntry& p) {
    return Encode(Type::PlayerJoined, {channel, p.id, Text(p.name)});
}
std::string FramePlayerLeft(int32_t channel, const PlayerEntry& p) {
    return Encode(Type::PlayerLeft, {channel, p.id, Text(p.name)});
}
// The arguments are packed again from the object that came in, so whatever owns args must live
// until this returns.
std::string FrameDeliver(int32_t sender, std::string_view identity, std::string_view op,
                         const msgpack::object& args) {
    return Encode(Type::Deliver, {sender, identity, op, &args});
}

// Checks that each value has the form its tag claims, without needing the types themselves: [["i",
// 5], ["b", true]] passes, while [["i", "5"]] fails with "argument 1: a value that is not of type
// i". An empty list passes.
Result<void> CheckArgsShape(const msgpack::object& list) {
    if (list.type != msgpack::type::ARRAY) return Error{"the arguments are not a list"};
    for (uint32_t i = 0; i < list.via.array.size; ++i) {
        const msgpack::object& item = list.via.array.ptr[i];
        std::string where = "argument " + std::to_string(i + 1) + ": ";
        std::string_view tag;
        if (item.type != msgpack::type::ARRAY || item.via.array.size != 2 ||
            !AsText(item.via.array.ptr[0], kMaxNameBytes, tag) || tag.empty())
            return Error{where + "not a [type, value] pair"};
        const msgpack::object& v = item.via.array.ptr[1];
        // A tag outside the fixed ones needs only a list as its value; what the list holds is not
        // compared with the tag here.
        bool fits = true;
        if (tag == "s")
            fits = IsText(v);
        else if (tag == "i")
            fits = IsInt32(v);
        else if (tag == "b")
            fits = v.type == msgpack::type::BOOLEAN;
        else if (tag == "f")
            fits = v.type == msgpack::type::FLOAT32 || v.type == msgpack::type::FLOAT64;
        else if (tag == "s[]")
            fits = AllOf(v, IsText);
        else if (tag == "i[]")
            fits = AllOf(v, IsInt32);
        else
            fits = v.type == msgpack::type::ARRAY;  // a record or a list of records
        if (!fits) return Error{where + "a value that is not of type " + std::string(tag)};
        // Also reaches the texts inside records, which the tests above did not look at.
        if (auto r = CheckStrings(v); !r) return Error{where + r.error()};
    }
    return {};
}

// Any failure drops the whole message, arguments included, so a caller that gets a ClientMessage
// holds one whose fields and argument shapes have all been checked.
Result<ClientMessage> DecodeClientMessage(std::string_view payload) {
    auto handle = Unpack(payload, kMessageDepth);
    if (!handle) return Error{handle.error()};
    const msgpack::object& root = handle->get();
    auto desc = Envelope(root, From::Client);
    if (!desc) return Error{desc.error()};
    ClientMessage m;
    m.type = (*desc)->type;
    if (!DecodeFields(root, **desc, m))
        return Error{"message type " + std::to_string(int(m.type)) + " with bad fields"};
    const uint32_t args = ArgsIndex(**desc);
    if (args)
        if (auto shape = CheckArgsShape(Field(root, args)); !shape) return Error{shape.error()};
    // Moved only after the last use of root, which refers to the object inside the old handle.
    m.handle = std::move(*handle);
    // Points into the zone that m.handle owns. The zone keeps its place when the handle moves, so
    // the pointer survives returning m, but it must not be used once the handle is gone.
    if (args) m.args = &Field(m.handle.get(), args);
    return m;
}

namespace {

// A failure goes into argsError instead of failing the message, so its other fields stay usable
// and the caller has to look at argsError before args. FindMessage cannot return null here as long
// as m.type came from Envelope.
void DecodeArgs(ServerMessage& m, const msgpack::object& root, const ArgTypes& types) {
    auto args = types.DecodeUnpacked(&Field(root, ArgsIndex(*FindMessage(m.type, From::Server))));
    if (args)
        m.args = std::move(*args);
    else
        m.argsError = args.error();
}

// A null types means that the arguments are to be decoded later.
Result<ServerMessage> DecodeServer(std::string_view payload, const ArgTypes* types) {
    auto handle = Unpack(payload, kMessageDepth);
    if (!handle) return Error{handle.error()};
    const msgpack::object& root = handle->get();
    auto desc = Envelope(root, From::Server);
    if (!desc) return Error{desc.error()};
    ServerMessage m;
    m.type = (*desc)->type;
    if (!DecodeFields(root, **desc, m))
        return Error{"message type " + std::to_string(int(m.type)) + " with bad fields"};
    if (ArgsIndex(**desc)) {
        // Set only for messages that carry arguments, and counts the whole payload, not just the
        // arguments.
        m.bytes = payload.size();
        if (types)
            DecodeArgs(m, root, *types);
        else
            m.raw = payload;
    }
    return m;
}

}  // namespace

Result<ServerMessage> DecodeServerMessage(std::string_view payload, const ArgTypes& types) {
    return DecodeServer(payload, &types);
}

// Needs no ArgTypes: the fields are ready at once, and the arguments wait in raw until
// DecodeDeliveredArgs is called.
Result<ServerMessage> DecodeServerMessageLater(std::string_view payload) {
    return DecodeServer(payload, nullptr);
}

// Call it once, on a message from DecodeServerMessageLater that has arguments. A second call finds
// raw empty, and Unpack then reports that the payload ends inside a value, which lands in
// argsError.
void DecodeDeliveredArgs(ServerMessage& m, const ArgTypes& types) {
    std::string raw = std::move(m.raw);
    // A string that was moved from may hold anything, so it is emptied explicitly.
    m.raw.clear();
    // Checked whole when it arrived; only a fault here could make it fail now.
    auto handle = Unpack(raw, kMessageDepth);
    if (!handle) {
        m.argsError = handle.error();
        return;
    }
    // raw held the whole payload and not only the arguments, so this root has the same layout as
    // on arrival and ArgsIndex applies to it unchanged.
    DecodeArgs(m, handle->get(), types);
}

}  // namespace qm::net::wire
