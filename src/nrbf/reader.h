// Reads an MS-NRBF stream into a small graph: classes with their library and members, arrays,
// strings, primitives and nulls, with every reference resolved. The reader is strict because
// its input is untrusted: every length and count is checked against the bytes left, ids are
// unique and non-zero, references must resolve to an object of the right kind, nesting is
// bounded, cycles are refused and nothing is allocated beyond what the input can hold. A
// refusal is an Error with a one-line reason. This layer knows no class names; callers give
// the graph its meaning.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nrbf/format.h"

namespace qm::nrbf {

enum class Kind : uint8_t { Null, Primitive, String, Class, Array };

// One member value or array entry. Small and copyable; its contents are read through the Graph.
class Value {
  public:
    Kind kind() const;
    bool is_null() const { return (head_ & 7) == 0; }
    bool operator==(const Value&) const = default;

  private:
    friend class Graph;
    friend class Parser;
    uint32_t head_ = 0;  // tag in the low 3 bits, then a primitive type, string length or kind
    uint32_t data_ = 0;  // primitive bits, string offset, object index or (while reading) an id
};

struct ArrayDesc {
    MemberType element;
    uint32_t length = 0;
};

// The graph borrows the stream's bytes: its texts and names point into them, so the bytes must
// outlive it.
class Graph {
  public:
    Value root() const { return root_; }
    std::span<const Library> libraries() const { return libraries_; }
    // The name of a library id that a class or member type refers to; nullopt for 0 (system).
    std::optional<std::string_view> library_name(int32_t id) const;

    std::string_view text(Value v) const;           // Kind::String
    const ClassDesc& class_of(Value v) const;       // Kind::Class
    uint32_t class_index(Value v) const;            // Kind::Class: same description, same index
    std::span<const Value> members(Value v) const;  // Kind::Class, in class_of(v) order
    const ArrayDesc& array_of(Value v) const;       // Kind::Array
    std::span<const Value> items(Value v) const;    // Kind::Array
    PrimitiveType primitive_type(Value v) const;    // Kind::Primitive
    uint64_t primitive_bits(Value v) const;         // Kind::Primitive, zero-extended
    int32_t int32(Value v) const;                   // Kind::Primitive of type Int32
    uint32_t object_index(Value v) const;           // Class or Array: one index per object
    size_t object_count() const { return objects_.size(); }

  private:
    friend class Parser;
    [[noreturn]] static void Misuse(const char* what);
    void Expect(Value v, uint32_t tag, const char* what) const {
        if ((v.head_ & 7) != tag) Misuse(what);
    }
    struct Object {
        uint32_t desc = 0;   // index into classes_ or arrays_, by the value's tag
        uint32_t first = 0;  // first member or item in values_
    };
    const char* base_ = nullptr;
    Value root_;
    std::vector<Library> libraries_;
    std::deque<ClassDesc> classes_;
    std::deque<ArrayDesc> arrays_;
    std::vector<Object> objects_;
    std::vector<Value> values_;
    std::vector<uint64_t> wide_;  // 64-bit primitives
};

namespace detail {
enum : uint32_t { kNull = 0, kPrim = 1, kWide = 2, kString = 3, kClass = 4, kArray = 5, kRef = 6 };
}

inline Kind Value::kind() const {
    static constexpr Kind kinds[8] = {Kind::Null,  Kind::Primitive, Kind::Primitive, Kind::String,
                                      Kind::Class, Kind::Array,     Kind::Null,      Kind::Null};
    return kinds[head_ & 7];
}

inline std::string_view Graph::text(Value v) const {
    Expect(v, detail::kString, "text() of a value that is no string");
    return {base_ + v.data_, v.head_ >> 3};
}
inline const ClassDesc& Graph::class_of(Value v) const {
    return classes_[class_index(v)];
}
inline uint32_t Graph::class_index(Value v) const {
    Expect(v, detail::kClass, "class_of() of a value that is no class object");
    return objects_[v.data_].desc;
}
inline std::span<const Value> Graph::members(Value v) const {
    Expect(v, detail::kClass, "members() of a value that is no class object");
    const Object& o = objects_[v.data_];
    return {values_.data() + o.first, classes_[o.desc].member_types.size()};
}
inline const ArrayDesc& Graph::array_of(Value v) const {
    Expect(v, detail::kArray, "array_of() of a value that is no array");
    return arrays_[objects_[v.data_].desc];
}
inline std::span<const Value> Graph::items(Value v) const {
    const ArrayDesc& a = array_of(v);
    return {values_.data() + objects_[v.data_].first, a.length};
}
inline int32_t Graph::int32(Value v) const {
    if (v.head_ != (detail::kPrim | uint32_t(PrimitiveType::Int32) << 3)) {
        Misuse("int32() of a value that is no Int32");
    }
    return static_cast<int32_t>(v.data_);
}

struct ReadOptions {
    TypeLookup member_types;
    int max_depth = 64;
};

// Reads one stream; bytes after its message end are ignored.
Result<Graph> Read(std::span<const uint8_t> bytes, const ReadOptions& options = {});

}  // namespace qm::nrbf
