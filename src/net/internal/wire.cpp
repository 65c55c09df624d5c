#include "net/internal/wire.h"

#include "net/internal/frame.h"
#include "net/internal/unpack.h"

namespace qm::net::wire {
namespace {

struct StringSink {
    std::string* s;
    void write(const char* p, size_t n) { s->append(p, n); }
};

// Builds one frame in one buffer: the length is patched in when the payload is complete.
class FrameBuilder {
  public:
    FrameBuilder(Type type, uint32_t fields) : pk_(sink_) {
        out_.assign(kFrameHeaderBytes, '\0');
        pk_.pack_array(fields + 1);
        pk_.pack_int32(static_cast<int32_t>(type));
    }
    FrameBuilder& Int(int32_t v) {
        pk_.pack_int32(v);
        return *this;
    }
    FrameBuilder& Bool(bool v) {
        if (v)
            pk_.pack_true();
        else
            pk_.pack_false();
        return *this;
    }
    FrameBuilder& Text(std::string_view s) {
        pk_.pack_str(static_cast<uint32_t>(s.size()));
        pk_.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
        return *this;
    }
    FrameBuilder& Array(uint32_t n) {
        pk_.pack_array(n);
        return *this;
    }
    FrameBuilder& Raw(std::string_view bytes) {
        out_.append(bytes);
        return *this;
    }
    FrameBuilder& Object(const msgpack::object& o) {
        pk_.pack(o);
        return *this;
    }
    std::string Done() {
        auto n = static_cast<uint32_t>(out_.size() - kFrameHeaderBytes);
        for (size_t i = 0; i < kFrameHeaderBytes; ++i) out_[i] = static_cast<char>(n >> (8 * i));
        return std::move(out_);
    }

  private:
    std::string out_;
    StringSink sink_{&out_};
    msgpack::packer<StringSink> pk_;
};

const msgpack::object& Field(const msgpack::object& root, uint32_t i) {
    return root.via.array.ptr[i];
}

bool Int(const msgpack::object& root, uint32_t i, int32_t& out) {
    return AsInt32(Field(root, i), out);
}

bool Name(const msgpack::object& root, uint32_t i, size_t maxBytes, std::string& out) {
    std::string_view s;
    if (!AsText(Field(root, i), maxBytes, s)) return false;
    out.assign(s);
    return true;
}

// Fields after the type, for each message type; -1 for a type the side does not receive.
int ClientFields(Type t) {
    switch (t) {
        case Type::Hello:
            return 5;
        case Type::Name:
            return 1;
        case Type::Join:
            return 2;
        case Type::Leave:
            return 0;
        case Type::Call:
            return 5;
        case Type::Kick:
            return 2;
        case Type::Ping:
            return 0;
        default:
            return -1;
    }
}

int ServerFields(Type t) {
    switch (t) {
        case Type::Welcome:
            return 2;
        case Type::Refused:
            return 1;
        case Type::Joined:
            return 2;
        case Type::JoinRefused:
            return 2;
        case Type::Left:
            return 1;
        case Type::PlayerJoined:
            return 3;
        case Type::PlayerLeft:
            return 3;
        case Type::Deliver:
            return 4;
        case Type::Ping:
            return 0;
        default:
            return -1;
    }
}

// The type and the field count of a message list.
Result<Type> Envelope(const msgpack::object& root, int (*fields)(Type)) {
    int32_t t = 0;
    if (root.type != msgpack::type::ARRAY || root.via.array.size == 0 || !Int(root, 0, t))
        return Error{"a message that is not a [type, ...] list"};
    int n = fields(static_cast<Type>(t));
    if (n < 0) return Error{"unknown message type " + std::to_string(t)};
    if (root.via.array.size != static_cast<uint32_t>(n) + 1)
        return Error{"message type " + std::to_string(t) + " with a wrong number of fields"};
    return static_cast<Type>(t);
}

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
bool IsText(const msgpack::object& o) {
    return o.type == msgpack::type::STR;
}

}  // namespace

std::string FrameHello(std::string_view name, int32_t version, std::string_view hostKey,
                       std::string_view token) {
    return FrameBuilder(Type::Hello, 5)
        .Text(kMagic)
        .Int(version)
        .Text(name)
        .Text(hostKey)
        .Text(token)
        .Done();
}
std::string FrameName(std::string_view name) {
    return FrameBuilder(Type::Name, 1).Text(name).Done();
}
std::string FrameJoin(int32_t channel, bool leaveCurrent) {
    return FrameBuilder(Type::Join, 2).Int(channel).Bool(leaveCurrent).Done();
}
std::string FrameLeave() {
    return FrameBuilder(Type::Leave, 0).Done();
}
std::string FrameCall(TargetKind kind, int32_t player, std::string_view identity,
                      std::string_view op, std::string_view encodedArgs) {
    return FrameBuilder(Type::Call, 5)
        .Int(static_cast<int32_t>(kind))
        .Int(player)
        .Text(identity)
        .Text(op)
        .Raw(encodedArgs)
        .Done();
}
std::string FrameKick(int32_t player, bool forGood) {
    return FrameBuilder(Type::Kick, 2).Int(player).Bool(forGood).Done();
}
std::string FramePing() {
    return FrameBuilder(Type::Ping, 0).Done();
}
std::string FrameWelcome(int32_t id, std::string_view token) {
    return FrameBuilder(Type::Welcome, 2).Int(id).Text(token).Done();
}
std::string FrameRefused(std::string_view reason) {
    return FrameBuilder(Type::Refused, 1).Text(reason).Done();
}
std::string FrameJoined(int32_t channel, const std::vector<PlayerEntry>& present) {
    FrameBuilder b(Type::Joined, 2);
    b.Int(channel).Array(static_cast<uint32_t>(present.size()));
    for (const PlayerEntry& p : present) b.Array(2).Int(p.id).Text(p.name);
    return b.Done();
}
std::string FrameJoinRefused(int32_t channel, std::string_view reason) {
    return FrameBuilder(Type::JoinRefused, 2).Int(channel).Text(reason).Done();
}
std::string FrameLeft(int32_t channel) {
    return FrameBuilder(Type::Left, 1).Int(channel).Done();
}
std::string FramePlayerJoined(int32_t channel, const PlayerEntry& p) {
    return FrameBuilder(Type::PlayerJoined, 3).Int(channel).Int(p.id).Text(p.name).Done();
}
std::string FramePlayerLeft(int32_t channel, const PlayerEntry& p) {
    return FrameBuilder(Type::PlayerLeft, 3).Int(channel).Int(p.id).Text(p.name).Done();
}
std::string FrameDeliver(int32_t sender, std::string_view identity, std::string_view op,
                         const msgpack::object& args) {
    return FrameBuilder(Type::Deliver, 4).Int(sender).Text(identity).Text(op).Object(args).Done();
}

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
        if (auto r = CheckStrings(v); !r) return Error{where + r.error()};
    }
    return {};
}

Result<ClientMessage> DecodeClientMessage(std::string_view payload) {
    auto handle = Unpack(payload, kMessageDepth);
    if (!handle) return Error{handle.error()};
    const msgpack::object& root = handle->get();
    auto type = Envelope(root, ClientFields);
    if (!type) return Error{type.error()};
    ClientMessage m;
    m.type = *type;
    bool ok = true;
    switch (m.type) {
        case Type::Hello: {
            std::string magic;
            ok = Name(root, 1, 16, magic) && magic == kMagic && Int(root, 2, m.number) &&
                 Name(root, 3, kMaxTextBytes, m.text) && Name(root, 4, 64, m.key) &&
                 Name(root, 5, 64, m.token);
            break;
        }
        case Type::Name:
            ok = Name(root, 1, kMaxTextBytes, m.text);
            break;
        case Type::Join:
            ok = Int(root, 1, m.number) && Field(root, 2).type == msgpack::type::BOOLEAN;
            if (ok) m.flag = Field(root, 2).via.boolean;
            break;
        case Type::Kick:
            ok = Int(root, 1, m.number) && Field(root, 2).type == msgpack::type::BOOLEAN;
            if (ok) m.flag = Field(root, 2).via.boolean;
            break;
        case Type::Call: {
            int32_t kind = -1;
            ok = Int(root, 1, kind) && kind >= 0 && kind <= 3 && Int(root, 2, m.number) &&
                 Name(root, 3, kMaxNameBytes, m.identity) && !m.identity.empty() &&
                 Name(root, 4, kMaxNameBytes, m.op) && !m.op.empty();
            if (!ok) break;
            m.target = static_cast<TargetKind>(kind);
            if (auto shape = CheckArgsShape(Field(root, 5)); !shape) return Error{shape.error()};
            break;
        }
        default:
            break;
    }
    if (!ok) return Error{"message type " + std::to_string(int(m.type)) + " with bad fields"};
    m.handle = std::move(*handle);
    if (m.type == Type::Call) m.args = &Field(m.handle.get(), 5);
    return m;
}

namespace {

void DecodeArgs(ServerMessage& m, const msgpack::object& root, const ArgTypes& types) {
    auto args = types.DecodeUnpacked(&Field(root, 4));
    if (args)
        m.args = std::move(*args);
    else
        m.argsError = args.error();
}

Result<ServerMessage> DecodeServer(std::string_view payload, const ArgTypes* types) {
    auto handle = Unpack(payload, kMessageDepth);
    if (!handle) return Error{handle.error()};
    const msgpack::object& root = handle->get();
    auto type = Envelope(root, ServerFields);
    if (!type) return Error{type.error()};
    ServerMessage m;
    m.type = *type;
    bool ok = true;
    switch (m.type) {
        case Type::Welcome:
            ok = Int(root, 1, m.number) && m.number > 0 && Name(root, 2, 64, m.text);
            break;
        case Type::Refused:
            ok = Name(root, 1, kMaxTextBytes, m.text);
            break;
        case Type::Left:
            ok = Int(root, 1, m.number);
            break;
        case Type::JoinRefused:
            ok = Int(root, 1, m.number) && Name(root, 2, kMaxTextBytes, m.text);
            break;
        case Type::PlayerJoined:
        case Type::PlayerLeft:
            ok = Int(root, 1, m.number) && Int(root, 2, m.player.id) &&
                 Name(root, 3, kMaxTextBytes, m.player.name);
            break;
        case Type::Joined: {
            const msgpack::object& list = Field(root, 2);
            ok = Int(root, 1, m.number) && list.type == msgpack::type::ARRAY;
            for (uint32_t i = 0; ok && i < list.via.array.size; ++i) {
                const msgpack::object& e = list.via.array.ptr[i];
                PlayerEntry p;
                ok = e.type == msgpack::type::ARRAY && e.via.array.size == 2 && Int(e, 0, p.id) &&
                     Name(e, 1, kMaxTextBytes, p.name);
                if (ok) m.present.push_back(std::move(p));
            }
            break;
        }
        case Type::Deliver: {
            ok = Int(root, 1, m.number) && Name(root, 2, kMaxNameBytes, m.identity) &&
                 Name(root, 3, kMaxNameBytes, m.op);
            if (!ok) break;
            m.bytes = payload.size();
            if (types)
                DecodeArgs(m, root, *types);
            else
                m.raw = payload;
            break;
        }
        default:
            break;
    }
    if (!ok) return Error{"message type " + std::to_string(int(m.type)) + " with bad fields"};
    return m;
}

}  // namespace

Result<ServerMessage> DecodeServerMessage(std::string_view payload, const ArgTypes& types) {
    return DecodeServer(payload, &types);
}

Result<ServerMessage> DecodeServerMessageLater(std::string_view payload) {
    return DecodeServer(payload, nullptr);
}

void DecodeDeliveredArgs(ServerMessage& m, const ArgTypes& types) {
    std::string raw = std::move(m.raw);
    m.raw.clear();
    // Checked whole when it arrived; only a fault here could make it fail now.
    auto handle = Unpack(raw, kMessageDepth);
    if (!handle) {
        m.argsError = handle.error();
        return;
    }
    DecodeArgs(m, handle->get(), types);
}

}  // namespace qm::net::wire
