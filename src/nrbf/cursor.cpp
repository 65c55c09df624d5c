/*
 * Decodes and checks the pieces that stream readers share: the header, length-prefixed texts,
 * member types and class descriptions. Each step moves p_ past what it took and returns false at
 * the first fault, and callers stop there, since `error` keeps the first reason alone. Texts come
 * out as views into the input, so names last only as long as those bytes do. ClassInfo builds on
 * the other methods: it starts right after a record's object id and gets member types from the
 * stream through TypeInfo or, when the record carries none, from the caller's lookup.
 */
#include "nrbf/cursor.h"

#include <climits>

#include "base/utf8.h"

namespace qm::nrbf {

namespace {

// Texts are addressed by a 32-bit offset inside a graph's Value.
constexpr size_t kMaxInput = size_t{1} << 31;

}  // namespace

// The record type byte must just have been read, since the error points at p_ - 1. Numbers the
// format defines but no reader here takes, such as 15, are reported as not allowed instead of
// unknown.
bool Cursor::Misplaced(uint8_t rt, const char* where) {
    const bool known = rt <= 17 || rt == 21 || rt == 22;
    return FailAt(p_ - 1, (known ? "record type " : "unknown record type ") + std::to_string(rt) +
                              (known ? std::string(" is not allowed ") + where : std::string()));
}

// Key calls this for two ids only, so one that is not 0 here is INT32_MIN, whose absolute value
// does not fit an int32_t.
bool Cursor::BadKey(int32_t id, const uint8_t* at, const char* what) {
    return FailAt(at, std::string(what) + (id == 0 ? " is 0" : " is out of range"));
}

bool Cursor::Header(int32_t& root) {
    if (Left() >= kMaxInput) return Refuse("stream of 2 GiB or more");
    if (p_ == end_) return Refuse("empty stream");
    if (*p_ != uint8_t(RecordType::SerializedStreamHeader)) {
        return Fail("stream does not start with a header record");
    }
    ++p_;
    int32_t header = 0, major = 0, minor = 0;
    if (!Int(root, "header") || !Int(header, "header") || !Int(major, "header") ||
        !Int(minor, "header")) {
        return false;
    }
    if (major != 1 || minor != 0) {
        // Major and minor are the last eight bytes read, so p_ - 8 is where the major version
        // starts.
        return FailAt(p_ - 8, "format version " + std::to_string(major) + "." +
                                  std::to_string(minor) + " is not 1.0");
    }
    if (root == 0) return FailAt(begin_ + 1, "root id is 0");
    return true;
}

// Seven bits a byte, lowest group first, with the top bit set while more follow: AC 02 gives 0x2C
// | 2 << 7 = 300. The fifth byte lands at bit 28, so only its low three bits fit below 2^31 and a
// value above 7 is refused.
bool Cursor::Length(uint32_t& len, const char* what) {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (p_ == end_) return Truncated(what);
        const uint8_t b = *p_++;
        if (i == 4 && b > 0x07) {
            return FailAt(p_ - 1,
                          std::string("length of ") + what +
                              (b & 0x80 ? " continues past its fifth byte" : " is above 2^31 - 1"));
        }
        v |= uint32_t{b & 0x7Fu} << (7 * i);
        if ((b & 0x80) == 0) break;
    }
    len = v;
    return true;
}

bool Cursor::Text(std::string_view& out, const char* what) {
    const uint8_t* at = p_;
    uint32_t len = 0;
    if (!Length(len, what)) return false;
    if (len > Left()) {
        return FailAt(at, std::string(what) + " of " + std::to_string(len) +
                              " bytes runs past the end of the stream");
    }
    const std::string_view s(reinterpret_cast<const char*>(p_), len);
    if (!Utf8Valid(s)) return FailAt(at, std::string(what) + " is not valid UTF-8");
    p_ += len;
    out = s;
    return true;
}

bool Cursor::TypeInfo(BinaryType kind, MemberType& t) {
    t.type = kind;
    switch (kind) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray: {
            uint8_t p = 0;
            if (!Byte(p, "primitive type")) return false;
            if (!ValidPrimitive(p))
                return FailAt(p_ - 1, "bad primitive type " + std::to_string(p));
            t.primitive = static_cast<PrimitiveType>(p);
            return true;
        }
        case BinaryType::SystemClass:
            return Text(t.class_name, "class name");
        case BinaryType::Class: {
            if (!Text(t.class_name, "class name")) return false;
            const uint8_t* at = p_;
            if (!Int(t.library_id, "library id")) return false;
            // Id 0 means the system library, which has its own kind, SystemClass, written without
            // an id.
            if (t.library_id == 0) return FailAt(at, "library id is 0");
            return true;
        }
        default:
            return true;
    }
}

bool Cursor::ClassInfo(uint8_t rt, ClassDesc& d, const TypeLookup& lookup) {
    if (!Text(d.name, "class name")) return false;
    const uint8_t* at = p_;
    int32_t count = 0;
    if (!Int(count, "member count")) return false;
    if (count < 0) return FailAt(at, "member count " + std::to_string(count) + " is negative");
    // Each member takes at least one byte of name.
    if (static_cast<size_t>(count) > Left()) {
        return FailAt(at, "member count " + std::to_string(count) + " exceeds the stream");
    }
    d.member_names.resize(count);
    for (auto& name : d.member_names) {
        if (!Text(name, "member name")) return false;
    }
    const auto type = static_cast<RecordType>(rt);
    if (type == RecordType::SystemClassWithMembersAndTypes ||
        type == RecordType::ClassWithMembersAndTypes) {
        // This one check covers the whole run of type bytes, which lets the loop below read p_
        // without testing for the end.
        if (static_cast<size_t>(count) > Left()) return Truncated("member types");
        d.member_types.resize(count);
        for (auto& t : d.member_types) {
            const uint8_t b = *p_++;
            if (b > 7) return FailAt(p_ - 1, "bad member type " + std::to_string(b));
            t.type = static_cast<BinaryType>(b);
        }
        // The details come as a second run after all the type bytes, in member order. For a
        // Primitive, a String and a Class member the stream holds 0 1 4, then a primitive type,
        // nothing for the String, then a class name and library id.
        for (auto& t : d.member_types) {
            if (!TypeInfo(t.type, t)) return false;
        }
    }
    if (type == RecordType::ClassWithMembers || type == RecordType::ClassWithMembersAndTypes) {
        const uint8_t* lat = p_;
        if (!Int(d.library_id, "library id")) return false;
        if (d.library_id == 0) return FailAt(lat, "library id is 0");
    }
    if (type == RecordType::SystemClassWithMembers || type == RecordType::ClassWithMembers) {
        d.types_written = false;
        d.member_types.clear();
        // The count must match because the graph reader walks member_types to read the values: a
        // missing type would leave a member unread and shift everything after it. An empty lookup
        // counts as not knowing the class.
        const bool known = lookup && lookup(d.name, d.member_names, d.member_types) &&
                           d.member_types.size() == d.member_names.size();
        if (!known) {
            return FailAt(at, "class \"" + std::string(d.name) +
                                  "\" is written without member types and is not known");
        }
        // Types from the lookup did not pass through TypeInfo, so their primitive types get the
        // same check here.
        for (const auto& t : d.member_types) {
            if ((t.type == BinaryType::Primitive || t.type == BinaryType::PrimitiveArray) &&
                !ValidPrimitive(static_cast<uint8_t>(t.primitive))) {
                return FailAt(at, "class \"" + std::string(d.name) + "\" has a bad primitive type");
            }
        }
    }
    return true;
}

}  // namespace qm::nrbf
