// MS-NRBF, the binary stream format of the platform's object serialiser (BinaryFormatter):
// record type numbers, member types and class descriptions.
// The nrbf layer reads and writes record graphs of that format. It uses only the standard
// library and knows nothing of the game's records, its files or the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace qm::nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

// The declared type of a member or of an array's elements.
struct MemberType {
    BinaryType type = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::Int32;  // Primitive and PrimitiveArray
    std::string_view class_name;                     // SystemClass and Class
    int32_t library_id = 0;                          // Class
    bool operator==(const MemberType&) const = default;
};

inline MemberType PrimitiveMember(PrimitiveType p) {
    return {BinaryType::Primitive, p, {}, 0};
}
inline MemberType StringMember() {
    return {BinaryType::String, PrimitiveType::Int32, {}, 0};
}
inline MemberType SystemClassMember(std::string_view name) {
    return {BinaryType::SystemClass, PrimitiveType::Int32, name, 0};
}
inline MemberType ClassMember(std::string_view name, int32_t library_id) {
    return {BinaryType::Class, PrimitiveType::Int32, name, library_id};
}

// A class as a stream describes it. library_id 0 is the system library, which has no
// library record.
struct ClassDesc {
    std::string_view name;
    int32_t library_id = 0;
    std::vector<std::string_view> member_names;
    std::vector<MemberType> member_types;
    // False for records 2 and 3, whose member types came from the reader's caller.
    bool types_written = true;
};

struct Library {
    int32_t id = 0;
    std::string_view name;
};

// The name of a library id that a class or member type refers to; nullopt for 0 (system) and
// for an id the libraries do not declare.
inline std::optional<std::string_view> LibraryName(std::span<const Library> libraries, int32_t id) {
    for (const Library& l : libraries) {
        if (l.id == id) return l.name;
    }
    return std::nullopt;
}

// Member types for classes written without them (records 2 and 3): the stream leaves them to
// the reader's knowledge of the class. Fill `types` (one per member) and return true, or return
// false for a class the caller does not know.
using TypeLookup =
    std::function<bool(std::string_view class_name, std::span<const std::string_view> member_names,
                       std::vector<MemberType>& types)>;

// The std-only result type shared with the rest of the program.
using qm::Error;
using qm::Result;

}  // namespace qm::nrbf
