/*
 * Appends records to one growing byte buffer, integers little-endian and texts behind a
 * variable-length size. Byte(), Int(), Text() and TypeInfo() claim space through Room(), which
 * advances size_; the public methods string them together into records. The constructor writes the
 * header, so records can follow at once, and End() has to come before Take() for a complete
 * stream. Ids, record order and the number of entries after a class or array are left to the
 * caller.
 */
#include "nrbf/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm::nrbf {

namespace {

[[noreturn]] void Misuse(const char* what) {
    std::fprintf(stderr, "nrbf: programmer error: %s\n", what);
    std::abort();
}

}  // namespace

Writer::Writer(int32_t root_id, size_t reserve) {
    buf_.resize(std::max<size_t>(reserve, 256));
    Byte(uint8_t(RecordType::SerializedStreamHeader));
    Int(root_id);
    Int(-1);  // header id
    Int(1);   // major version
    Int(0);   // minor version
}

// Doubling keeps repeated small appends cheap; the second bound covers one request larger than the
// doubled buffer, and a buffer of size zero.
void Writer::Grow(size_t n) {
    buf_.resize(std::max(buf_.size() * 2, size_ + n + 256));
}

void Writer::Text(std::string_view s) {
    if (s.size() > 0x7FFFFFFF) Misuse("string longer than 2^31 - 1 bytes");
    // A length below 2^31 needs at most five groups of seven bits, so five bytes are claimed and
    // the unused ones handed back at the end. A length of 300 gives 0xAC, 0x02: prefix is 2 and
    // size_ drops by 3.
    uint8_t* p = Room(5 + s.size());
    auto len = static_cast<uint32_t>(s.size());
    size_t prefix = 0;
    do {
        uint8_t b = len & 0x7F;
        len >>= 7;
        if (len != 0) b |= 0x80;
        p[prefix++] = b;
    } while (len != 0);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(p + prefix, s.data(), s.size());
    size_ -= 5 - prefix;  // Room() took the longest prefix
}

void Writer::TypeInfo(const MemberType& t) {
    switch (t.type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            Byte(static_cast<uint8_t>(t.primitive));
            break;
        case BinaryType::SystemClass:
            Text(t.class_name);
            break;
        case BinaryType::Class:
            Text(t.class_name);
            Int(t.library_id);
            break;
        default:
            break;
    }
}

void Writer::Library(int32_t id, std::string_view name) {
    Byte(uint8_t(RecordType::BinaryLibrary));
    Int(id);
    Text(name);
}

void Writer::Class(int32_t id, const ClassDesc& d) {
    if (d.member_names.size() != d.member_types.size()) Misuse("class without one type per member");
    Byte(uint8_t(d.library_id == 0 ? RecordType::SystemClassWithMembersAndTypes
                                   : RecordType::ClassWithMembersAndTypes));
    Int(id);
    Text(d.name);
    Int(static_cast<int32_t>(d.member_names.size()));
    // The format wants all names, then all type bytes, then all extra type details, so these loops
    // cannot be merged into one pass per member.
    for (std::string_view name : d.member_names) Text(name);
    for (const MemberType& t : d.member_types) Byte(static_cast<uint8_t>(t.type));
    for (const MemberType& t : d.member_types) TypeInfo(t);
    if (d.library_id != 0) Int(d.library_id);
}

void Writer::ClassWithId(int32_t id, int32_t class_id) {
    Byte(uint8_t(RecordType::ClassWithId));
    Int(id);
    Int(class_id);
}

void Writer::String(int32_t id, std::string_view text) {
    Byte(uint8_t(RecordType::BinaryObjectString));
    Int(id);
    Text(text);
}

void Writer::Reference(int32_t id) {
    Byte(uint8_t(RecordType::MemberReference));
    Int(id);
}

void Writer::Null() {
    Byte(uint8_t(RecordType::ObjectNull));
}

void Writer::Nulls(int32_t count) {
    if (count <= 0) Misuse("null run of no nulls");
    // The shortest form is picked: a run of 255 takes two bytes, a run of 256 takes five.
    if (count == 1) {
        Null();
    } else if (count < 256) {
        Byte(uint8_t(RecordType::ObjectNullMultiple256));
        Byte(static_cast<uint8_t>(count));
    } else {
        Byte(uint8_t(RecordType::ObjectNullMultiple));
        Int(count);
    }
}

void Writer::Int32(int32_t v) {
    Int(v);
}

void Writer::Array(int32_t id, int32_t length, const MemberType& element) {
    if (length < 0) Misuse("array of negative length");
    Byte(uint8_t(RecordType::BinaryArray));
    Int(id);
    Byte(0);  // single-dimensional
    Int(1);   // rank
    Int(length);
    Byte(static_cast<uint8_t>(element.type));
    TypeInfo(element);
}

void Writer::End() {
    Byte(uint8_t(RecordType::MessageEnd));
}

std::vector<uint8_t> Writer::Take() {
    // Cuts off the space grown ahead but never written. The header comes only from the
    // constructor, so another stream needs a new Writer.
    buf_.resize(size_);
    size_ = 0;
    return std::move(buf_);
}

}  // namespace qm::nrbf
