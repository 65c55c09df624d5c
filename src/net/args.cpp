/*
 * Turns typed argument lists into MessagePack bytes and back. ArgTypes maps each C++ type to a
 * short tag and a pair of functions; Encode writes every argument as a tag and a body through an
 * ArgWriter, and Decode unpacks the bytes, looks the tag up and rebuilds the value through an
 * ArgReader. Writer and reader both keep the first error and turn later calls into no-ops, so a
 * caller can make a run of calls and check once at the end. Text, list and nesting limits are
 * checked on both sides.
 */
#include "net/args.h"

#include <msgpack.hpp>

#include "net/internal/unpack.h"

namespace qm::net {
namespace {

// Appends to a std::string for msgpack's packer.
struct StringSink {
    std::string* s;
    void write(const char* p, size_t n) { s->append(p, n); }
};

// The readers hold their items as an untyped pointer; this gives it its msgpack type back for
// indexing.
const msgpack::object* Items(const void* p) {
    return static_cast<const msgpack::object*>(p);
}

}  // namespace

// ---- ArgWriter

void ArgWriter::Counted() {
    // Adds one to the innermost open list. With no list open the value stands alone and nothing
    // needs a count.
    if (!open_.empty()) ++open_.back().count;
}

void ArgWriter::Fail(std::string reason) {
    // Later failures are mostly consequences of the first, so only the first reason is kept.
    if (error_.empty()) error_ = std::move(reason);
}

void ArgWriter::Text(std::string_view s) {
    if (!ok()) return;
    // Both checks come before Counted and the packing, so a refused text adds neither bytes nor an
    // item.
    if (s.size() > kMaxTextBytes) return Fail("a text over 64 KiB");
    if (!Utf8Valid(s)) return Fail("a text that is not valid UTF-8");
    Counted();
    StringSink sink{out_};
    msgpack::packer<StringSink> pk(sink);
    pk.pack_str(static_cast<uint32_t>(s.size()));
    pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

void ArgWriter::OptText(const std::optional<std::string>& s) {
    // An absent text travels as nil, which keeps it distinct from an empty one.
    if (s)
        Text(*s);
    else
        Nil();
}

void ArgWriter::Int(int32_t v) {
    if (!ok()) return;
    Counted();
    StringSink sink{out_};
    msgpack::packer<StringSink>(sink).pack_int32(v);
}

void ArgWriter::Bool(bool v) {
    if (!ok()) return;
    Counted();
    out_->push_back(v ? '\xc3' : '\xc2');
}

void ArgWriter::Float(float v) {
    if (!ok()) return;
    Counted();
    StringSink sink{out_};
    msgpack::packer<StringSink>(sink).pack_float(v);
}

void ArgWriter::Nil() {
    if (!ok()) return;
    Counted();
    out_->push_back('\xc0');
}

void ArgWriter::BeginList() {
    if (!ok()) return;
    if (open_.size() >= static_cast<size_t>(kMaxNesting)) return Fail("lists nested deeper than 4");
    // Must precede the push below: the new list is one item of the list around it, not of itself.
    Counted();
    // A 32-bit count for now; EndList shrinks it to the shortest form once the count is known.
    open_.push_back({out_->size(), 0});
    // The length is given because the literal holds zero bytes, at which a plain append would
    // stop.
    out_->append("\xdd\0\0\0\0", 5);
}

void ArgWriter::EndList() {
    // After a failure BeginList pushes nothing, so the unmatched EndList has to leave before the
    // assertion.
    if (!ok()) return;
    QM_ASSERT(!open_.empty(), "EndList without BeginList");
    Open o = open_.back();
    open_.pop_back();
    if (o.count > kMaxListItems) return Fail("a list of more than 4096 items");
    std::string& s = *out_;
    // Up to 15 items the count fits in the header byte: 3 items give 0x93 and the four spare bytes
    // go. Erasing moves only this list's own body; the headers of the lists still open lie before
    // it, so their stored offsets stay right.
    if (o.count <= 15) {
        s[o.header] = static_cast<char>(0x90 | o.count);
        s.erase(o.header + 1, 4);
    } else if (o.count <= 0xffff) {
        // The 16-bit form, high byte first: 300 items give dc 01 2c, and the two bytes left over
        // are erased.
        s[o.header] = '\xdc';
        s[o.header + 1] = static_cast<char>(o.count >> 8);
        s[o.header + 2] = static_cast<char>(o.count);
        s.erase(o.header + 3, 2);
    } else {
        for (int i = 0; i < 4; ++i)
            s[o.header + 1 + i] = static_cast<char>(o.count >> (24 - 8 * i));
    }
}

// ---- ArgReader

void ArgReader::Fail(std::string reason) {
    // The error string is shared with the readers EnterList makes, so a failure inside a nested
    // list stops the outer reader too.
    if (error_->empty()) *error_ = std::move(reason);
}

const void* ArgReader::Take(const char* what) {
    if (!ok()) return nullptr;
    if (AtEnd()) {
        Fail(std::string("missing ") + what);
        return nullptr;
    }
    // Moves on before the caller has checked the type; a wrong type then sets the error, which
    // ends the reading anyway.
    return &Items(items_)[index_++];
}

std::string ArgReader::Text() {
    const auto* o = static_cast<const msgpack::object*>(Take("a text"));
    if (!o) return {};
    std::string_view s;
    if (!AsText(*o, kMaxTextBytes, s)) {
        Fail("expected a text of valid UTF-8");
        return {};
    }
    return std::string(s);
}

std::optional<std::string> ArgReader::OptText() {
    // Nil consumes the item only when it is nil. At the end of the list it returns false, so Text
    // reports a missing value instead of passing it off as an absent text.
    if (Nil()) return std::nullopt;
    return Text();
}

int32_t ArgReader::Int() {
    const auto* o = static_cast<const msgpack::object*>(Take("an int32"));
    if (!o) return 0;
    int32_t v = 0;
    if (!AsInt32(*o, v)) Fail("expected an int32");
    return v;
}

bool ArgReader::Bool() {
    const auto* o = static_cast<const msgpack::object*>(Take("a bool"));
    if (!o) return false;
    if (o->type != msgpack::type::BOOLEAN) {
        Fail("expected a bool");
        return false;
    }
    return o->via.boolean;
}

float ArgReader::Float() {
    const auto* o = static_cast<const msgpack::object*>(Take("a float"));
    if (!o) return 0;
    if (o->type != msgpack::type::FLOAT32 && o->type != msgpack::type::FLOAT64) {
        Fail("expected a float");
        return 0;
    }
    // msgpack stores both widths in f64, so one read serves either. Integers are refused above,
    // not converted.
    return static_cast<float>(o->via.f64);
}

bool ArgReader::Nil() {
    if (!ok() || AtEnd() || Items(items_)[index_].type != msgpack::type::NIL) return false;
    ++index_;
    return true;
}

ArgReader ArgReader::EnterList() {
    // Takes the whole list from this reader, which then stands after it however much of it the
    // nested reader consumes.
    const auto* o = static_cast<const msgpack::object*>(Take("a list"));
    if (o && o->type != msgpack::type::ARRAY) Fail("expected a list");
    if (o && depth_ + 1 > kMaxNesting) Fail("lists nested deeper than 4");
    if (o && o->via.array.size > kMaxListItems) Fail("a list of more than 4096 items");
    // A failed entry still gives a usable reader: it has no items and shares the error, so its
    // calls return empty values.
    if (!ok()) return ArgReader(*types_, nullptr, 0, depth_ + 1, error_);
    return ArgReader(*types_, o->via.array.ptr, o->via.array.size, depth_ + 1, error_);
}

void ArgReader::ExpectEnd() {
    if (ok() && !AtEnd()) Fail("more values than expected");
}

// ---- ArgTypes

ArgTypes::ArgTypes() {
    // Entries made here have no record functions, so WriteRecord and ReadRecord refuse these
    // types.
    auto simple = [this](std::type_index type, std::string tag, auto write, auto read) {
        Entry e;
        e.tag = std::move(tag);
        e.writeAny = write;
        e.readAny = read;
        Add(type, std::move(e));
    };
    // The pointer casts are dereferenced unchecked: Encode picks the entry by the argument's own
    // type, so they match.
    simple(
        typeid(std::string), "s",
        [](ArgWriter& w, const std::any& a) { w.Text(*std::any_cast<std::string>(&a)); },
        [](ArgReader& r) -> std::any { return r.Text(); });
    simple(
        typeid(int32_t), "i",
        [](ArgWriter& w, const std::any& a) { w.Int(*std::any_cast<int32_t>(&a)); },
        [](ArgReader& r) -> std::any { return r.Int(); });
    simple(
        typeid(bool), "b",
        [](ArgWriter& w, const std::any& a) { w.Bool(*std::any_cast<bool>(&a)); },
        [](ArgReader& r) -> std::any { return r.Bool(); });
    simple(
        typeid(float), "f",
        [](ArgWriter& w, const std::any& a) { w.Float(*std::any_cast<float>(&a)); },
        [](ArgReader& r) -> std::any { return r.Float(); });
    simple(
        typeid(std::vector<std::string>), "s[]",
        [](ArgWriter& w, const std::any& a) {
            w.List(*std::any_cast<std::vector<std::string>>(&a));
        },
        [](ArgReader& r) -> std::any { return r.List<std::string>(); });
    simple(
        typeid(std::vector<int32_t>), "i[]",
        [](ArgWriter& w, const std::any& a) { w.List(*std::any_cast<std::vector<int32_t>>(&a)); },
        [](ArgReader& r) -> std::any { return r.List<int32_t>(); });
}

void ArgTypes::Add(std::type_index type, Entry e) {
    QM_ASSERT(!byTag_.count(e.tag), "argument type tag registered twice: " + e.tag);
    QM_ASSERT(!byType_.count(type), "argument type registered twice: " + e.tag);
    // The tag is copied here before the next line moves the entry away. Decoding goes from tag to
    // type to entry, so both maps must be filled together.
    byTag_.emplace(e.tag, type);
    byType_.emplace(type, std::move(e));
}

void ArgTypes::WriteRecord(std::type_index type, ArgWriter& w, const void* value) const {
    auto it = byType_.find(type);
    if (it == byType_.end() || !it->second.writeRecord)
        return w.Fail(std::string("a record type that is not registered: ") + type.name());
    it->second.writeRecord(w, value);
}

void ArgTypes::ReadRecord(std::type_index type, ArgReader& r, void* value) const {
    auto it = byType_.find(type);
    if (it == byType_.end() || !it->second.readRecord)
        return r.Fail(std::string("a record type that is not registered: ") + type.name());
    it->second.readRecord(r, value);
}

Result<std::string> ArgTypes::Encode(const Args& args) const {
    if (args.size() > kMaxListItems) return Error{"more than 4096 arguments"};
    std::string out;
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    // For example, the int32 7 and then true become 92, 92 a1 69 07, 92 a1 62 c3: a list of two
    // pairs, tagged "i" and "b".
    pk.pack_array(static_cast<uint32_t>(args.size()));
    for (size_t i = 0; i < args.size(); ++i) {
        auto it = byType_.find(std::type_index(args[i].type()));
        if (it == byType_.end())
            return Error{"argument " + std::to_string(i + 1) +
                         " is of a type the network cannot carry (" + args[i].type().name() + ")"};
        // Each argument travels as [tag, body], so the receiver rebuilds the same type.
        pk.pack_array(2);
        pk.pack_str(static_cast<uint32_t>(it->second.tag.size()));
        pk.pack_str_body(it->second.tag.data(), static_cast<uint32_t>(it->second.tag.size()));
        // A fresh writer for each argument starts with no open lists, so nesting is measured from
        // the argument itself, as Decode does with depth 0.
        ArgWriter w(*this, out);
        it->second.writeAny(w, args[i]);
        // Returning the error drops the partly written bytes with it.
        if (!w.ok()) return Error{"argument " + std::to_string(i + 1) + ": " + w.error()};
    }
    return out;
}

Result<Args> ArgTypes::Decode(std::string_view bytes) const {
    auto handle = Unpack(bytes, kArgsDepth);
    if (!handle) return Error{handle.error()};
    // The handle must outlive this call, which reads the unpacked objects through it.
    return DecodeUnpacked(&handle->get());
}

Result<Args> ArgTypes::DecodeUnpacked(const void* listPtr) const {
    const auto& list = *static_cast<const msgpack::object*>(listPtr);
    if (list.type != msgpack::type::ARRAY) return Error{"the arguments are not a list"};
    if (list.via.array.size > kMaxListItems) return Error{"more than 4096 arguments"};
    Args out;
    out.reserve(list.via.array.size);
    for (uint32_t i = 0; i < list.via.array.size; ++i) {
        const msgpack::object& item = list.via.array.ptr[i];
        std::string where = "argument " + std::to_string(i + 1) + ": ";
        std::string_view tag;
        if (item.type != msgpack::type::ARRAY || item.via.array.size != 2 ||
            !AsText(item.via.array.ptr[0], kMaxNameBytes, tag))
            return Error{where + "not a [type, value] pair"};
        auto t = byTag_.find(tag);
        if (t == byTag_.end()) return Error{where + "unknown type " + std::string(tag)};
        std::string error;
        // The body is presented as a list of one item, so the ordinary reader methods work on it
        // and ExpectEnd can tell whether it was consumed.
        ArgReader r(*this, &item.via.array.ptr[1], 1, 0, &error);
        std::any value = byType_.at(t->second).readAny(r);
        r.ExpectEnd();
        // Checked before the value is kept, since a failed read still returns a placeholder such
        // as 0 or an empty text.
        if (!error.empty()) return Error{where + error};
        out.push_back(std::move(value));
    }
    return out;
}

}  // namespace qm::net
