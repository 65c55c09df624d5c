#include "nrbf/reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/utf8.h"
#include "nrbf/cursor.h"

namespace qm::nrbf {

using namespace detail;

namespace {

// What a reference must resolve to, kept in an unresolved reference's head.
enum Want : uint32_t { kAny = 0, kWantString = 1, kWantObject = 2, kWantArray = 3 };

// The three array types share one want, so this check does not tell them apart. Object accepts
// whatever a value can be.
Want WantFor(BinaryType t) {
    switch (t) {
        case BinaryType::String:
            return kWantString;
        case BinaryType::SystemClass:
        case BinaryType::Class:
            return kWantObject;
        case BinaryType::ObjectArray:
        case BinaryType::StringArray:
        case BinaryType::PrimitiveArray:
            return kWantArray;
        default:
            return kAny;
    }
}

const char* WantName(uint32_t want) {
    switch (want) {
        case kWantString:
            return "a string";
        case kWantObject:
            return "an object";
        case kWantArray:
            return "an array";
        default:
            return "a value";
    }
}

bool Fits(uint32_t want, uint32_t tag) {
    switch (want) {
        case kWantString:
            return tag == kString;
        case kWantObject:
            // An array also fits a class type, because a member can be declared as a class named
            // "X[]", as the _items of a generic list is.
            return tag == kClass || tag == kArray;
        case kWantArray:
            return tag == kArray;
        default:
            return true;
    }
}

// Object ids by absolute value, as the platform's reader keys them. Writers hand out ids
// nearly in sequence, so a dense table serves them; far-off ids go to a map, which keeps the
// dense table within a small multiple of the ids seen so far.
class IdTable {
  public:
    bool Insert(uint32_t key, Value v) {
        // With nothing stored, ids up to 1024 go to the dense table; with 1000 stored, ids up to
        // 3024 do. A single far-off id therefore cannot force a huge allocation.
        if (key >= dense_.size() && key <= 2 * count_ + 1024) {
            // Doubling keeps resizes rare for ids that come in sequence. The cap of 2 * count_ +
            // 1025 is above key by the test before it, so the slot for key always exists
            // afterwards.
            const size_t grown = std::max<size_t>(key + 1, dense_.size() * 2);
            dense_.resize(std::min<size_t>(grown, 2 * count_ + 1025));
        }
        if (key < dense_.size()) {
            if (!dense_[key].is_null()) return false;
            // The dense table may since have grown over an id that went to the map earlier. Id
            // 5000 read first is sparse and stays there, so a second 5000 has to be looked up in
            // both places.
            if (!sparse_.empty() && sparse_.count(key)) return false;
            dense_[key] = v;
        } else if (!sparse_.emplace(key, v).second) {
            return false;
        }
        ++count_;
        return true;
    }
    const Value* Find(uint32_t key) const {
        // An empty dense slot does not settle the matter: the id may have gone to the map before
        // the table reached it.
        if (key < dense_.size() && !dense_[key].is_null()) return &dense_[key];
        if (sparse_.empty()) return nullptr;
        auto it = sparse_.find(key);
        return it == sparse_.end() ? nullptr : &it->second;
    }

  private:
    std::vector<Value> dense_;  // a null Value marks a free slot: ids never name nulls
    std::unordered_map<uint32_t, Value> sparse_;
    size_t count_ = 0;
};

}  // namespace

// Ends the program instead of returning, so the accessors that call it need no fallback value.
void Graph::Misuse(const char* what) {
    std::fprintf(stderr, "nrbf: programmer error: %s\n", what);
    std::abort();
}

std::optional<std::string_view> Graph::library_name(int32_t id) const {
    return LibraryName(libraries_, id);
}

PrimitiveType Graph::primitive_type(Value v) const {
    const uint32_t tag = v.head_ & 7;
    if (tag != kPrim && tag != kWide) Misuse("primitive_type() of a value that is no primitive");
    return static_cast<PrimitiveType>(v.head_ >> 3);
}

uint64_t Graph::primitive_bits(Value v) const {
    const uint32_t tag = v.head_ & 7;
    if (tag == kPrim) return v.data_;
    // Eight-byte values do not fit data_, which holds their index in wide_ instead.
    if (tag == kWide) return wide_[v.data_];
    Misuse("primitive_bits() of a value that is no primitive");
}

// Every reference to one object carries the same index, so equal indexes mean the same object and
// not just equal content.
uint32_t Graph::object_index(Value v) const {
    const uint32_t tag = v.head_ & 7;
    if (tag != kClass && tag != kArray) Misuse("object_index() of a value that is no object");
    return v.data_;
}

class Parser : public Cursor {
  public:
    Parser(std::span<const uint8_t> in, const ReadOptions& options, Graph& g)
        : Cursor(in), opt_(options), g_(g) {}

    bool Run();

  private:
    // A Value packs a 3-bit tag with 29 bits of extra in head_, next to 32 bits of data.
    // Primitives keep their type in extra and strings their length; classes and arrays have their
    // objects_ index in data.
    static Value Make(uint32_t tag, uint32_t extra, uint32_t data) {
        Value v;
        v.head_ = tag | extra << 3;
        v.data_ = data;
        return v;
    }
    static uint32_t Tag(Value v) { return v.head_ & 7; }

    // Ids count by absolute value, so 5 and -5 in one stream are the same id used twice.
    bool Register(int32_t id, Value v, const uint8_t* at) {
        uint32_t key = 0;
        if (!Key(id, at, "object id", key)) return false;
        if (!ids_.Insert(key, v)) {
            return FailAt(at, "object id " + std::to_string(id) + " is used twice");
        }
        return true;
    }
    // Reads a record type byte, taking any library records before it.
    bool RecordByte(uint8_t& rt, const char* what) {
        // Library records can stand before a nested value too. They are stored on the way and the
        // loop goes on to the record the caller needs.
        for (;;) {
            if (p_ == end_) return Truncated(what);
            rt = *p_++;
            if (rt != uint8_t(RecordType::BinaryLibrary)) return true;
            if (!LibraryRecord()) return false;
        }
    }

    bool LibraryRecord();
    bool ClassRecord(uint8_t rt, int depth, Value& out);
    bool StringRecord(Value& out);
    bool ArrayRecord();
    bool Primitive(uint8_t type, Value& out);
    bool RecordValue(uint8_t rt, const MemberType& t, int depth, Value& out);
    uint32_t Flush(const std::vector<Value>& vals);
    bool Finish(int32_t root_id);
    bool CheckAcyclic();

    const ReadOptions& opt_;
    Graph& g_;
    int max_depth_ = 64;
    IdTable ids_;
    std::unordered_map<int32_t, uint32_t> library_index_;
    std::vector<std::vector<Value>> scratch_;  // members of the objects being read, by depth
    std::vector<uint32_t> fixups_;             // values_ slots holding forward references
    // How many placeholders sit in scratch_ and are not yet in values_, which lets Flush skip its
    // scan when there are none.
    size_t unflushed_refs_ = 0;
    // Entries that null runs may still add, shared by all arrays of the stream.
    size_t null_budget_ = 0;
    // Set once a reference resolves to a class or an array; while it is false the graph cannot
    // hold a cycle.
    bool object_refs_ = false;
};

bool Parser::LibraryRecord() {
    const uint8_t* at = p_;
    int32_t id = 0;
    std::string_view name;
    if (!Int(id, "library record")) return false;
    if (id == 0) return FailAt(at, "library id is 0");
    if (!Text(name, "library name")) return false;
    // The size before the push is the index the new library will have.
    if (!library_index_.emplace(id, static_cast<uint32_t>(g_.libraries_.size())).second) {
        return FailAt(at, "library id " + std::to_string(id) + " is declared twice");
    }
    g_.libraries_.push_back({id, name});
    return true;
}

// Reads the bare value, without a record byte; the caller already has its type from a declaration
// or a typed record.
bool Parser::Primitive(uint8_t type, Value& out) {
    const auto p = static_cast<PrimitiveType>(type);
    const uint8_t* at = p_;
    size_t size = 0;
    switch (p) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
            size = 1;
            break;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            size = 2;
            break;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            size = 4;
            break;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            size = 8;
            break;
        case PrimitiveType::Char: {
            if (p_ == end_) return Truncated("char value");
            const Utf8Sequence c =
                DecodeUtf8(std::string_view(reinterpret_cast<const char*>(p_), Left()), 0);
            if (!c.valid) return Fail("char value is not valid UTF-8");
            p_ += c.size;
            // A char takes as many bytes as its UTF-8 sequence and is stored as its code point.
            out = Make(kPrim, type, static_cast<uint32_t>(c.codePoint));
            return true;
        }
        case PrimitiveType::Decimal:
            return Fail("decimal values are not supported");
        default:
            return Fail("bad primitive type " + std::to_string(type));
    }
    if (Left() < size) return Truncated("primitive value");
    uint64_t bits = 0;
    // Lowest byte first, without sign extension: FF FF as an Int16 is kept as 65535, and whoever
    // reads the bits has to apply the type to get -1.
    for (size_t k = 0; k < size; ++k) bits |= uint64_t{p_[k]} << (8 * k);
    p_ += size;
    if (p == PrimitiveType::Boolean && bits > 1) {
        return FailAt(at, "boolean value " + std::to_string(bits) + " is neither 0 nor 1");
    }
    if (size <= 4) {
        out = Make(kPrim, type, static_cast<uint32_t>(bits));
    } else {
        out = Make(kWide, type, static_cast<uint32_t>(g_.wide_.size()));
        g_.wide_.push_back(bits);
    }
    return true;
}

// Inline objects flush before the object around them, since they are finished first. Each object's
// members so end up side by side in values_, and the returned index of the first is enough to find
// them all.
uint32_t Parser::Flush(const std::vector<Value>& vals) {
    const auto first = static_cast<uint32_t>(g_.values_.size());
    g_.values_.insert(g_.values_.end(), vals.begin(), vals.end());
    if (unflushed_refs_ > 0) {
        for (uint32_t k = first; k < g_.values_.size(); ++k) {
            if (Tag(g_.values_[k]) == kRef) {
                // Slots are noted by index, which stays right when values_ grows and moves.
                fixups_.push_back(k);
                --unflushed_refs_;
            }
        }
    }
    return first;
}

bool Parser::StringRecord(Value& out) {
    const uint8_t* at = p_;
    int32_t id = 0;
    std::string_view s;
    if (!Int(id, "string record") || !Text(s, "string")) return false;
    // The length has to fit the 29 bits above the tag, or Make would cut it off.
    if (s.size() > kMaxText) return FailAt(at, "string longer than 512 MiB");
    // Stores the text as length and offset from the start of the stream, with no copy made.
    out = Make(kString, static_cast<uint32_t>(s.size()),
               static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(s.data()) - begin_));
    return Register(id, out, at);
}

bool Parser::ClassRecord(uint8_t rt, int depth, Value& out) {
    const uint8_t* at = p_;
    // This also guards scratch_, which has max_depth_ + 1 rows: a depth equal to max_depth_ is the
    // last one with a row.
    if (depth > max_depth_) {
        return FailAt(at, "objects nested deeper than " + std::to_string(max_depth_) + " levels");
    }
    int32_t id = 0;
    uint32_t cls = 0;
    if (rt == uint8_t(RecordType::ClassWithId)) {
        int32_t meta = 0;
        uint32_t key = 0;
        if (!Int(id, "class record") || !Int(meta, "class record")) return false;
        if (!Key(meta, at + 4, "class id", key)) return false;
        // The record names an earlier object and not a class entry, so the class is found through
        // that object's desc. Both then share one ClassDesc.
        const Value* m = ids_.Find(key);
        if (m == nullptr || Tag(*m) != kClass) {
            return FailAt(at + 4, "class id " + std::to_string(meta) + " names no earlier class");
        }
        cls = g_.objects_[m->data_].desc;
    } else {
        if (!Int(id, "class record")) return false;
        ClassDesc d;
        if (!ClassInfo(rt, d, opt_.member_types)) return false;
        cls = static_cast<uint32_t>(g_.classes_.size());
        g_.classes_.push_back(std::move(d));
    }
    const auto index = static_cast<uint32_t>(g_.objects_.size());
    const Value self = Make(kClass, 0, index);
    // Registering before the members are read lets them refer to this object or reuse its class. A
    // cycle made that way is found in CheckAcyclic.
    if (!Register(id, self, at)) return false;
    // The first member's place is unknown until Flush, so 0 holds it for now. Adding the entry
    // before the members keeps index right, as nested objects append their own.
    g_.objects_.push_back({cls, 0});

    // Each depth has its own row, so a nested object does not overwrite the values gathered here.
    // The reference holds because Run sizes scratch_ once, before any record is read.
    std::vector<Value>& vals = scratch_[depth];
    vals.clear();
    const ClassDesc& d = g_.classes_[cls];  // a deque keeps it in place while members are read
    for (const MemberType& t : d.member_types) {
        Value v;
        if (t.type == BinaryType::Primitive) {
            // A short way for the common Int32. With fewer than four bytes left it falls through
            // to Primitive, which reports the truncation.
            if (t.primitive == PrimitiveType::Int32 && Left() >= 4) {
                v = Make(kPrim, uint32_t(PrimitiveType::Int32), static_cast<uint32_t>(LoadI32(p_)));
                p_ += 4;
            } else if (!Primitive(static_cast<uint8_t>(t.primitive), v)) {
                return false;
            }
        } else {
            uint8_t vrt = 0;
            if (!RecordByte(vrt, "member value")) return false;
            // A run stands for several entries, while each member takes exactly one value, so runs
            // belong in arrays only.
            if (vrt == uint8_t(RecordType::ObjectNullMultiple256) ||
                vrt == uint8_t(RecordType::ObjectNullMultiple)) {
                return FailAt(p_ - 1, "null run among the members of a class");
            }
            if (!RecordValue(vrt, t, depth + 1, v)) return false;
        }
        vals.push_back(v);
    }
    // Looked up again by index, because nested objects may have grown objects_ in the meantime.
    g_.objects_[index].first = Flush(vals);
    out = self;
    return true;
}

// Reads one value whose record byte was just taken and checks it against the declared type.
// Primitive members never come here, as their values have no record byte.
bool Parser::RecordValue(uint8_t rt, const MemberType& t, int depth, Value& out) {
    const Want want = WantFor(t.type);
    switch (static_cast<RecordType>(rt)) {
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes:
            if (want != kAny && want != kWantObject) {
                return FailAt(p_ - 1,
                              std::string("a class record where ") + WantName(want) + " belongs");
            }
            return ClassRecord(rt, depth, out);
        case RecordType::BinaryObjectString:
            if (want != kAny && want != kWantString) {
                return FailAt(p_ - 1, std::string("a string where ") + WantName(want) + " belongs");
            }
            return StringRecord(out);
        case RecordType::MemberPrimitiveTyped: {
            // Only a member or element declared as Object needs its primitive type written beside
            // the value; for other declared types it is a mismatch.
            if (t.type != BinaryType::Object) {
                return FailAt(
                    p_ - 1, std::string("a typed primitive where ") + WantName(want) + " belongs");
            }
            uint8_t p = 0;
            if (!Byte(p, "primitive type")) return false;
            if (!ValidPrimitive(p))
                return FailAt(p_ - 1, "bad primitive type " + std::to_string(p));
            return Primitive(p, out);
        }
        case RecordType::MemberReference: {
            const uint8_t* at = p_;
            int32_t ref = 0;
            uint32_t key = 0;
            if (!Int(ref, "reference") || !Key(ref, at, "referenced id", key)) return false;
            if (const Value* target = ids_.Find(key)) {
                if (!Fits(want, Tag(*target))) {
                    return FailAt(at, "reference to id " + std::to_string(ref) + " where " +
                                          WantName(want) + " belongs");
                }
                // Copies the handle and not the object, so both places share one objects_ entry or
                // one text.
                out = *target;
                object_refs_ |= Tag(out) == kClass || Tag(out) == kArray;
            } else {
                // The id keeps its sign for error messages, and the want goes along in the head
                // because the declared type is no longer at hand when Finish checks it.
                out = Make(kRef, want, static_cast<uint32_t>(ref));
                ++unflushed_refs_;
            }
            return true;
        }
        case RecordType::ObjectNull:
            out = Value{};
            return true;
        default:
            // Array records end up here as well: a member gets its array through a reference to a
            // top-level record.
            return Misplaced(rt, "as a value");
    }
}

bool Parser::ArrayRecord() {
    const uint8_t* at = p_;
    int32_t id = 0, rank = 0, length = 0;
    uint8_t shape = 0, element = 0;
    if (!Int(id, "array record") || !Byte(shape, "array record")) return false;
    if (shape != 0) {
        return FailAt(p_ - 1, "array shape " + std::to_string(shape) +
                                  " is not supported (only single-dimensional arrays)");
    }
    if (!Int(rank, "array record")) return false;
    if (rank != 1) return FailAt(p_ - 4, "array rank " + std::to_string(rank) + " is not 1");
    if (!Int(length, "array record")) return false;
    if (length < 0)
        return FailAt(p_ - 4, "array length " + std::to_string(length) + " is negative");
    if (!Byte(element, "array record")) return false;
    if (element > 7) return FailAt(p_ - 1, "bad array element type " + std::to_string(element));
    ArrayDesc a;
    a.length = static_cast<uint32_t>(length);
    if (!TypeInfo(static_cast<BinaryType>(element), a.element)) return false;

    const auto index = static_cast<uint32_t>(g_.objects_.size());
    // As with classes, the id is registered before the entries, so an entry may refer to the array
    // that holds it.
    if (!Register(id, Make(kArray, 0, index), at)) return false;
    const auto desc = static_cast<uint32_t>(g_.arrays_.size());
    g_.arrays_.push_back(a);
    g_.objects_.push_back({desc, 0});

    // Row 0 is free because arrays are read at the top level only. Entries are read at depth 1 and
    // use the rows from 1 on.
    std::vector<Value>& vals = scratch_[0];
    vals.clear();
    // A declared length of 2 billion in a stream with 100 bytes left reserves 100 entries, and the
    // missing ones then fail as truncated.
    vals.reserve(std::min<size_t>(a.length, Left()));  // each entry takes a byte, runs aside
    const MemberType& t = g_.arrays_[desc].element;
    for (uint32_t i = 0; i < a.length;) {
        Value v;
        // Primitive entries are packed one after another without record bytes, so neither null
        // runs nor references can occur among them.
        if (t.type == BinaryType::Primitive) {
            if (!Primitive(static_cast<uint8_t>(t.primitive), v)) return false;
            vals.push_back(v);
            ++i;
            continue;
        }
        uint8_t rt = 0;
        if (!RecordByte(rt, "array entry")) return false;
        const auto type = static_cast<RecordType>(rt);
        if (type == RecordType::ObjectNullMultiple256 || type == RecordType::ObjectNullMultiple) {
            const uint8_t* run = p_ - 1;
            uint32_t count = 0;
            if (type == RecordType::ObjectNullMultiple256) {
                uint8_t c = 0;
                if (!Byte(c, "null run")) return false;
                count = c;
            } else {
                int32_t c = 0;
                if (!Int(c, "null run")) return false;
                if (c < 0) return FailAt(run, "null run of " + std::to_string(c) + " is negative");
                count = static_cast<uint32_t>(c);
            }
            if (count == 0) return FailAt(run, "null run of 0");
            // Since i is below the length, the subtraction cannot wrap. With length 10 and i at 7,
            // a run of 3 fits and a run of 4 is refused.
            if (count > a.length - i) {
                return FailAt(run, "null run of " + std::to_string(count) +
                                       " runs past the end of the array");
            }
            if (count > null_budget_) {
                return FailAt(run, "null runs add up to more entries than the stream can hold");
            }
            // The budget is spent across the whole stream, so many arrays with long runs are held
            // to the same total as one.
            null_budget_ -= count;
            vals.insert(vals.end(), count, Value{});
            i += count;
            continue;
        }
        if (!RecordValue(rt, t, 1, v)) return false;
        vals.push_back(v);
        ++i;
    }
    g_.objects_[index].first = Flush(vals);
    return true;
}

bool Parser::Run() {
    // The caller's limit is held to 1 to 1000, which bounds both the recursion and the number of
    // scratch_ rows.
    max_depth_ = std::clamp(opt_.max_depth, 1, 1000);
    scratch_.resize(max_depth_ + 1);
    g_.base_ = reinterpret_cast<const char*>(begin_);
    // Null runs cost a few bytes for any count; entries they add stay within the stream's size
    // plus room for sparse lists of up to 64 Ki entries.
    null_budget_ = Left() + 65536;
    int32_t root = 0;
    if (!Header(root)) return false;
    for (;;) {
        if (p_ == end_) return Fail("stream ends without a message end record");
        const uint8_t rt = *p_++;
        // The value is dropped after the switch. A top-level object stays reachable through its
        // registered id, by reference or as the root.
        Value v;
        switch (static_cast<RecordType>(rt)) {
            case RecordType::BinaryLibrary:
                if (!LibraryRecord()) return false;
                break;
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
                if (!ClassRecord(rt, 0, v)) return false;
                break;
            case RecordType::BinaryObjectString:
                if (!StringRecord(v)) return false;
                break;
            case RecordType::BinaryArray:
                if (!ArrayRecord()) return false;
                break;
            case RecordType::MessageEnd:
                // Reading stops at this record, and bytes after it are not looked at.
                return Finish(root);
            default:
                return Misplaced(rt, "at the top level");
        }
    }
}

bool Parser::Finish(int32_t root_id) {
    // Every id is known by now, so a reference without a target is an error. These refusals carry
    // no byte position, as the graph does not keep where a reference stood.
    for (uint32_t k : fixups_) {
        Value& v = g_.values_[k];
        const auto ref = static_cast<int32_t>(v.data_);
        // Negating cannot overflow: Key refused INT32_MIN before the placeholder was made.
        const Value* target = ids_.Find(static_cast<uint32_t>(ref < 0 ? -ref : ref));
        if (target == nullptr) {
            return Refuse("reference to id " + std::to_string(ref) + " names no object");
        }
        const uint32_t want = v.head_ >> 3;
        if (!Fits(want, Tag(*target))) {
            return Refuse("reference to id " + std::to_string(ref) + " where " + WantName(want) +
                          " belongs");
        }
        v = *target;
        object_refs_ |= Tag(v) == kClass || Tag(v) == kArray;
    }
    // Checked at the end because a library record may come after the class that names it. Id 0
    // passes, as it stands for the system library and for types without a library.
    auto known = [&](int32_t id) { return id == 0 || library_index_.count(id) > 0; };
    auto unknown = [&](std::string_view cls, int32_t id) {
        return Refuse("class \"" + std::string(cls) + "\" refers to library id " +
                      std::to_string(id) + ", which is not declared");
    };
    for (const ClassDesc& d : g_.classes_) {
        if (!known(d.library_id)) return unknown(d.name, d.library_id);
        for (const MemberType& t : d.member_types) {
            if (!known(t.library_id)) return unknown(t.class_name, t.library_id);
        }
    }
    for (const ArrayDesc& a : g_.arrays_) {
        if (!known(a.element.library_id))
            return unknown(a.element.class_name, a.element.library_id);
    }
    // Header refuses a root id of 0 only, so INT32_MIN is sorted out here before it would be
    // negated.
    const Value* root = root_id == INT32_MIN
                            ? nullptr
                            : ids_.Find(static_cast<uint32_t>(root_id < 0 ? -root_id : root_id));
    if (root == nullptr) return Refuse("root id " + std::to_string(root_id) + " names no object");
    g_.root_ = *root;
    // This comes last because the walk needs every placeholder replaced by its target.
    return !object_refs_ || CheckAcyclic();
}

// Inline objects form a tree bounded by the parse depth; only references can make cycles or
// deeper paths, so this walk runs only when there are references to objects.
bool Parser::CheckAcyclic() {
    // A root that is a string has no members to follow.
    const uint32_t root_tag = Tag(g_.root_);
    if (root_tag != kClass && root_tag != kArray) return true;
    const size_t n = g_.objects_.size();
    std::vector<uint8_t> state(n, 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<uint16_t> height(n, 0);
    struct Frame {
        uint32_t obj, next, end, h;
    };
    std::vector<Frame> path;
    // Puts an object on the path together with its slice of values_: a first slot of 10 and three
    // members give next 10 and end 13.
    auto open = [&](Value v) {
        const Graph::Object& o = g_.objects_[v.data_];
        const size_t count =
            Tag(v) == kClass ? g_.classes_[o.desc].member_types.size() : g_.arrays_[o.desc].length;
        state[v.data_] = 1;
        path.push_back({v.data_, o.first, static_cast<uint32_t>(o.first + count), 0});
    };
    open(g_.root_);
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next < f.end) {
            // next moves on before the member is looked at, so the walk continues with the
            // following one when it returns to this frame.
            const Value v = g_.values_[f.next++];
            const uint32_t tag = Tag(v);
            if (tag != kClass && tag != kArray) continue;
            // State 1 means the object is still open further up the path and so contains itself.
            // Meeting a finished object again is just sharing and is allowed.
            if (state[v.data_] == 1) return Refuse("the object graph has a cycle");
            if (state[v.data_] == 2) {
                f.h = std::max<uint32_t>(f.h, height[v.data_] + 1u);
                continue;
            }
            if (path.size() > static_cast<size_t>(max_depth_)) {
                return Refuse("objects nested deeper than " + std::to_string(max_depth_) +
                              " levels");
            }
            // open appends to path and may move its frames, so f must not be used after this call.
            open(v);
            continue;
        }
        const uint32_t obj = f.obj, h = f.h;
        state[obj] = 2;
        height[obj] = static_cast<uint16_t>(h);
        path.pop_back();
        if (!path.empty()) path.back().h = std::max(path.back().h, h + 1);
    }
    return true;
}

// On failure the partly filled graph is discarded and only the parser's first error is returned.
Result<Graph> Read(std::span<const uint8_t> bytes, const ReadOptions& options) {
    Graph g;
    Parser parser(bytes, options, g);
    if (!parser.Run()) return Error{parser.error};
    return g;
}

}  // namespace qm::nrbf
