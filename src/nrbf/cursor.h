// The byte level of an MS-NRBF stream: integers, lengths, texts and class descriptions, each
// checked against the bytes left. The graph reader and the record decoders share it, so a
// stream's bytes are judged by one set of rules. A refusal sets `error` ("byte N: reason") once.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nrbf/format.h"

namespace qm::nrbf {

// The longest text a stream may hold; the graph keeps a text's length in 29 bits.
constexpr uint32_t kMaxText = (uint32_t{1} << 29) - 1;

inline int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

inline bool ValidPrimitive(uint8_t p) {
    return p >= 1 && p <= 16 && p != 4;
}

class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> in)
        : begin_(in.data()), p_(in.data()), end_(in.data() + in.size()) {}

    std::string error;

  protected:
    size_t Left() const { return static_cast<size_t>(end_ - p_); }
    bool FailAt(const uint8_t* at, const std::string& what) {
        if (error.empty()) error = "byte " + std::to_string(at - begin_) + ": " + what;
        return false;
    }
    bool Fail(const std::string& what) { return FailAt(p_, what); }
    bool Refuse(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }
    bool Truncated(const char* what) {
        return Fail(std::string(what) + " runs past the end of the stream");
    }
    bool Misplaced(uint8_t rt, const char* where);

    bool Byte(uint8_t& v, const char* what) {
        if (p_ == end_) return Truncated(what);
        v = *p_++;
        return true;
    }
    bool Int(int32_t& v, const char* what) {
        if (Left() < 4) return Truncated(what);
        v = LoadI32(p_);
        p_ += 4;
        return true;
    }
    bool Length(uint32_t& len, const char* what);
    bool Text(std::string_view& out, const char* what);
    // An object id or reference as its key: ids are unique by absolute value.
    bool Key(int32_t id, const uint8_t* at, const char* what, uint32_t& key) {
        if (id == 0 || id == INT32_MIN) return BadKey(id, at, what);
        key = static_cast<uint32_t>(id < 0 ? -id : id);
        return true;
    }
    bool BadKey(int32_t id, const uint8_t* at, const char* what);
    bool TypeInfo(BinaryType kind, MemberType& t);
    // The class description of record rt (2 to 5) after its object id.
    bool ClassInfo(uint8_t rt, ClassDesc& d, const TypeLookup& lookup);
    // The header record: version 1.0 and a root id that is not 0.
    bool Header(int32_t& root);

    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace qm::nrbf
