// Lists of plain records: the root of a stream as a list of one of the caller's record classes,
// read straight into the caller's own record type. The caller describes its classes (names,
// members, which member holds a list of which class) and keeps the records; this layer matches
// the stream's classes to them by name, as the platform does, and reads the usual forms of such
// streams in one pass. Any other form, and a refused stream (to say why), goes through the graph
// reader, so what is accepted and every refusal's reason stay the graph reader's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/shared_text.h"
#include "nrbf/format.h"

namespace qm::nrbf {

enum class Field : uint8_t { Text, Int32, List };

struct FieldSpec {
    std::string_view name;
    Field field;
};

// One record class. A List member holds a list of records of shape `list_of` of the schema; a
// shape has at most one. `list_class` is the name of the list class of this shape's records.
struct Shape {
    std::string_view class_name;
    std::string_view list_class;
    std::string_view noun;  // a record in refusals: "question 3 is not a record"
    std::span<const FieldSpec> members;
    uint8_t list_of = 0;
};

// The most members a record may have.
constexpr size_t kMaxRecordMembers = 8;

struct Schema {
    std::string_view library;  // the simple name of the record library ("Quillmark")
    std::span<const Shape* const> shapes;
    size_t root_shapes;           // the first of them may be a stream's root
    std::string_view not_a_root;  // the refusal of any other root
};

// The records of one shape in the caller's own type. Member numbers are the shape's.
class RecordStore {
  public:
    virtual ~RecordStore() = default;
    virtual size_t size() const = 0;
    virtual void Reserve(size_t n) = 0;
    virtual void Resize(size_t n) = 0;  // new records are defaults
    virtual void AppendDefault() = 0;
    virtual void SetText(size_t record, size_t member, SharedText text) = 0;
    virtual void SetInt32(size_t record, size_t member, int32_t value) = 0;
    // A list member: a store of the member's shape that every record naming the list shares.
    virtual void SetList(size_t record, size_t member,
                         const std::shared_ptr<RecordStore>& list) = 0;
    // Appends record `record` of `from`, a store of the same type; moved out of it when `take`.
    virtual void AppendFrom(RecordStore& from, size_t record, bool take) = 0;
};

// Makes an empty store for the schema's shape number `shape`.
class StoreMaker {
  public:
    virtual ~StoreMaker() = default;
    virtual std::unique_ptr<RecordStore> Make(size_t shape) const = 0;
};

enum class ReadPath { OnePass, Graph };

// The root's shape (below schema.root_shapes) when the root is a well-formed list of it. The one
// pass makes the records as it goes, without their texts.
Result<size_t> DetectRootList(std::span<const uint8_t> bytes, const Schema& schema,
                              const StoreMaker& make, ReadPath path = ReadPath::OnePass);

// The elements of the root list, which must be a list of shape `root`.
Result<std::unique_ptr<RecordStore>> ReadRecordList(std::span<const uint8_t> bytes,
                                                    const Schema& schema, size_t root,
                                                    const StoreMaker& make,
                                                    ReadPath path = ReadPath::OnePass);

// The root's shape and, when its records are `wanted[shape]`, the elements, read once; refused
// as DetectRootList and then ReadRecordList refuse.
struct AnyList {
    size_t shape = 0;
    std::unique_ptr<RecordStore> records;  // null for a shape not wanted
};
Result<AnyList> ReadAnyRootList(std::span<const uint8_t> bytes, const Schema& schema,
                                std::span<const bool> wanted, const StoreMaker& make);

// Where each of the shape's members sits among a stream's class members (matched by name, types
// checked); an Error saying why the class is not that shape.
using Placement = std::array<uint8_t, kMaxRecordMembers>;
Result<Placement> Place(const ClassDesc& d, std::span<const Library> libraries,
                        const Schema& schema, const Shape& s);

// The description a writer gives the shape's class: its members in order, with their types.
ClassDesc DescribeRecord(const Schema& schema, const Shape& s, int32_t library_id);

}  // namespace qm::nrbf
