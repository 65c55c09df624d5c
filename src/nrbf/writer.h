// Writes MS-NRBF streams record by record, in the forms the platform's BinaryFormatter writes:
// header version 1.0 with header id -1, classes always with member types (records 5, or 4 for
// the system library), never records 2 or 3. The caller lays out the graph; the writer only
// encodes. Like the rest of this layer it knows nothing of the game's records.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nrbf/format.h"

namespace qm::nrbf {

// Object ids as the platform hands them out: one counter, so every id is unique by absolute
// value (its reader takes -n and n for one object). Inline struct values take Next() negated.
class IdSource {
  public:
    explicit IdSource(int32_t next = 1) : next_(next) {}
    int32_t Next() { return next_++; }

  private:
    int32_t next_;
};

class Writer {
  public:
    // Starts a stream whose root object is root_id; reserve is a size hint in bytes.
    explicit Writer(int32_t root_id = 1, size_t reserve = 0);

    void Library(int32_t id, std::string_view name);
    // A class with its members and types: record 5, or 4 when d.library_id is 0. The member
    // values follow, in d's member order.
    void Class(int32_t id, const ClassDesc& d);
    // Another object of a class written earlier as class_id.
    void ClassWithId(int32_t id, int32_t class_id);
    void String(int32_t id, std::string_view text);
    void Reference(int32_t id);
    void Null();
    // count nulls in an array: one ObjectNull, or a run record.
    void Nulls(int32_t count);
    // A member or array entry of primitive type Int32 (written without a record).
    void Int32(int32_t v);
    // A single-dimensional array of length entries, which follow.
    void Array(int32_t id, int32_t length, const MemberType& element);
    void End();

    size_t size() const { return size_; }
    // The stream so far; the writer is empty afterwards.
    std::vector<uint8_t> Take();

  private:
    uint8_t* Room(size_t n) {
        if (buf_.size() - size_ < n) Grow(n);
        uint8_t* p = buf_.data() + size_;
        size_ += n;
        return p;
    }
    void Grow(size_t n);
    void Byte(uint8_t b) { *Room(1) = b; }
    void Int(int32_t v) {
        uint8_t* p = Room(4);
        const auto u = static_cast<uint32_t>(v);
        p[0] = u & 0xFF, p[1] = (u >> 8) & 0xFF, p[2] = (u >> 16) & 0xFF, p[3] = u >> 24;
    }
    void Text(std::string_view s);
    void TypeInfo(const MemberType& t);

    std::vector<uint8_t> buf_;  // grown ahead in steps; size_ bytes are written
    size_t size_ = 0;
};

}  // namespace qm::nrbf
