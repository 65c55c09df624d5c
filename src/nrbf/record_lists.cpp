#include "nrbf/record_lists.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "nrbf/list.h"
#include "nrbf/one_pass.h"
#include "nrbf/reader.h"

namespace qm::nrbf {

namespace {

MemberType TypeOf(const Schema& schema, const Shape& s, Field f) {
    switch (f) {
        case Field::Text:
            return StringMember();
        case Field::Int32:
            return PrimitiveMember(PrimitiveType::Int32);
        case Field::List:
            return SystemClassMember(schema.shapes[s.list_of]->list_class);
    }
    return {};
}

bool FromLibrary(std::span<const Library> libraries, int32_t id, std::string_view simple) {
    const auto name = LibraryName(libraries, id);
    return name && SimpleLibraryName(*name) == simple;
}

bool TypeMatches(std::span<const Library> libraries, const Schema& schema, const Shape& s,
                 const ClassDesc& d, const MemberType& t, Field f) {
    switch (f) {
        case Field::Text:
            return t.type == BinaryType::String;
        case Field::Int32:
            return t.type == BinaryType::Primitive && t.primitive == PrimitiveType::Int32;
        case Field::List: {
            if (!d.types_written) return t.type == BinaryType::SystemClass;
            // The list class is the system library's, named with or without a library record.
            const bool system =
                t.type == BinaryType::SystemClass ||
                (t.type == BinaryType::Class && FromLibrary(libraries, t.library_id, "mscorlib"));
            const auto list = ParseListClassName(t.class_name);
            return system && list && list->element_class == schema.shapes[s.list_of]->class_name &&
                   SimpleLibraryName(list->library) == schema.library;
        }
    }
    return false;
}

// Member types of the schema's classes when a stream leaves them out (records 2 and 3).
bool KnownMemberTypes(const Schema& schema, std::string_view cls,
                      std::span<const std::string_view> names, std::vector<MemberType>& types) {
    if (const auto list = ParseListClassName(cls)) {
        for (const Shape* s : schema.shapes) {
            if (s->class_name == list->element_class) return ListMemberTypes(names, types);
        }
        return false;
    }
    for (const Shape* s : schema.shapes) {
        if (s->class_name != cls) continue;
        types.clear();
        for (std::string_view n : names) {
            auto m = std::find_if(s->members.begin(), s->members.end(),
                                  [&](const FieldSpec& x) { return x.name == n; });
            if (m == s->members.end()) return false;
            types.push_back(TypeOf(schema, *s, m->field));
        }
        return true;
    }
    return false;
}

Result<Graph> ReadGraph(std::span<const uint8_t> bytes, const Schema& schema) {
    ReadOptions options{detail::LookupFor(schema), 64};
    auto g = Read(bytes, options);
    if (!g) return Error{g.error()};
    return std::move(g).value();
}

std::string Nth(std::string_view noun, size_t i) {
    return std::string(noun) + " " + std::to_string(i);
}

// Places each class description of a graph once.
class Binder {
  public:
    Binder(const Graph& g, const Schema& schema, const Shape& s) : g_(g), schema_(schema), s_(s) {}

    const uint8_t* For(Value v, std::string& error) {
        const uint32_t cls = g_.class_index(v);
        if (last_ != nullptr && last_->cls == cls) return last_->perm.data();
        for (Entry& e : cache_) {
            if (e.cls == cls) return (last_ = &e)->perm.data();
        }
        auto perm = Place(g_.class_of(v), g_.libraries(), schema_, s_);
        if (!perm) {
            error = perm.error();
            return nullptr;
        }
        cache_.push_back({cls, *perm});
        last_ = nullptr;  // the push may have moved the entries
        return cache_.back().perm.data();
    }

  private:
    struct Entry {
        uint32_t cls;
        Placement perm;
    };
    const Graph& g_;
    const Schema& schema_;
    const Shape& s_;
    std::vector<Entry> cache_;
    Entry* last_ = nullptr;
};

// Records from a graph: each class placed once, each list object read once and shared.
class GraphRecords {
  public:
    GraphRecords(const Graph& g, const Schema& schema, const StoreMaker& make)
        : g_(g), schema_(schema), make_(make) {
        for (const Shape* s : schema.shapes) binders_.emplace_back(g, schema, *s);
    }

    // The records of `items` (entries of a list of `shape`) appended to out; false with the
    // reason in fault.
    bool Read(std::span<const Value> items, size_t shape, RecordStore& out, std::string& fault) {
        const Shape& s = *schema_.shapes[shape];
        std::string error;
        out.Reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const Value v = items[i];
            if (v.kind() != Kind::Class) return Fault(fault, Nth(s.noun, i) + " is not a record");
            const uint8_t* at = binders_[shape].For(v, error);
            if (at == nullptr) return Fault(fault, Nth(s.noun, i) + ": " + error);
            out.AppendDefault();
            const auto members = g_.members(v);
            for (size_t k = 0; k < s.members.size(); ++k) {
                const Value m = members[at[k]];
                if (!Member(s, k, m, i, out, error))
                    return Fault(fault, Nth(s.noun, i) + ": " + error);
            }
        }
        return true;
    }

  private:
    static bool Fault(std::string& fault, std::string why) {
        fault = std::move(why);
        return false;
    }

    bool Member(const Shape& s, size_t k, Value m, size_t record, RecordStore& out,
                std::string& error) {
        switch (s.members[k].field) {
            case Field::Text:
                if (!m.is_null()) out.SetText(record, k, texts_.Make(g_.text(m)));
                return true;
            case Field::Int32:
                out.SetInt32(record, k, g_.int32(m));
                return true;
            case Field::List:
                break;
        }
        if (m.is_null()) return true;
        const std::string name(s.members[k].name);
        if (m.kind() != Kind::Class) return Fault(error, name + " is not a list");
        std::shared_ptr<RecordStore>& list = lists_[g_.object_index(m)];
        if (!list) {
            const Shape& element = *schema_.shapes[s.list_of];
            const auto entries = ListElements(g_, m, element.class_name, schema_.library);
            if (!entries) return Fault(error, name + ": " + entries.error());
            std::shared_ptr<RecordStore> read = make_.Make(s.list_of);
            if (!Read(*entries, s.list_of, *read, error)) return false;
            list = std::move(read);
        }
        out.SetList(record, k, list);
        return true;
    }

    const Graph& g_;
    const Schema& schema_;
    const StoreMaker& make_;
    std::vector<Binder> binders_;                                       // by shape
    std::unordered_map<uint32_t, std::shared_ptr<RecordStore>> lists_;  // by object
    TextBlocks texts_;
};

}  // namespace

Result<Placement> Place(const ClassDesc& d, std::span<const Library> libraries,
                        const Schema& schema, const Shape& s) {
    const std::string what = "\"" + std::string(d.name) + "\"";
    if (d.name != s.class_name || !FromLibrary(libraries, d.library_id, schema.library)) {
        return Error{what + " where " + std::string(s.class_name) + " belongs"};
    }
    if (d.member_names.size() != s.members.size()) {
        return Error{what + " has " + std::to_string(d.member_names.size()) + " members, not " +
                     std::to_string(s.members.size())};
    }
    Placement perm{};
    for (size_t k = 0; k < s.members.size(); ++k) {
        const FieldSpec& m = s.members[k];
        size_t at = 0, found = 0;
        for (size_t i = 0; i < d.member_names.size(); ++i) {
            if (d.member_names[i] == m.name) at = i, ++found;
        }
        if (found != 1) {
            return Error{what + " does not have one member \"" + std::string(m.name) + "\""};
        }
        if (!TypeMatches(libraries, schema, s, d, d.member_types[at], m.field)) {
            return Error{what + " member \"" + std::string(m.name) + "\" has the wrong type"};
        }
        perm[k] = static_cast<uint8_t>(at);
    }
    return perm;
}

ClassDesc DescribeRecord(const Schema& schema, const Shape& s, int32_t library_id) {
    ClassDesc d;
    d.name = s.class_name;
    d.library_id = library_id;
    for (const FieldSpec& m : s.members) {
        d.member_names.push_back(m.name);
        d.member_types.push_back(TypeOf(schema, s, m.field));
    }
    return d;
}

namespace detail {
TypeLookup LookupFor(const Schema& schema) {
    return [&schema](std::string_view cls, std::span<const std::string_view> names,
                     std::vector<MemberType>& types) {
        return KnownMemberTypes(schema, cls, names, types);
    };
}
}  // namespace detail

Result<size_t> DetectRootList(std::span<const uint8_t> bytes, const Schema& schema,
                              const StoreMaker& make, ReadPath path) {
    if (path == ReadPath::OnePass) {
        if (const auto shape = detail::OnePassRoot(bytes, schema, make)) {
            if (*shape < schema.root_shapes) return *shape;
        }
    }
    auto g = ReadGraph(bytes, schema);
    if (!g) return Error{g.error()};
    const Value root = g->root();
    if (root.kind() == Kind::Class) {
        if (const auto list = ParseListClassName(g->class_of(root).name)) {
            for (size_t s = 0; s < schema.root_shapes; ++s) {
                const std::string_view cls = schema.shapes[s]->class_name;
                if (list->element_class != cls) continue;
                const auto items = ListElements(*g, root, cls, schema.library);
                if (!items) return Error{"root: " + items.error()};
                return s;
            }
        }
    }
    return Error{std::string(schema.not_a_root)};
}

Result<std::unique_ptr<RecordStore>> ReadRecordList(std::span<const uint8_t> bytes,
                                                    const Schema& schema, size_t root,
                                                    const StoreMaker& make, ReadPath path) {
    if (path == ReadPath::OnePass) {
        if (auto records = detail::OnePassList(bytes, schema, root, make)) return records;
    }
    auto g = ReadGraph(bytes, schema);
    if (!g) return Error{g.error()};
    const auto items = ListElements(*g, g->root(), schema.shapes[root]->class_name, schema.library);
    if (!items) return Error{"root: " + items.error()};
    std::unique_ptr<RecordStore> out = make.Make(root);
    std::string fault;
    if (!GraphRecords(*g, schema, make).Read(*items, root, *out, fault)) return Error{fault};
    return out;
}

Result<AnyList> ReadAnyRootList(std::span<const uint8_t> bytes, const Schema& schema,
                                std::span<const bool> wanted, const StoreMaker& make) {
    if (auto any = detail::OnePassAny(bytes, schema, wanted, make)) return std::move(*any);
    const auto shape = DetectRootList(bytes, schema, make, ReadPath::Graph);
    if (!shape) return Error{shape.error()};
    if (!wanted[*shape]) return AnyList{*shape, nullptr};
    auto records = ReadRecordList(bytes, schema, *shape, make, ReadPath::Graph);
    if (!records) return Error{records.error()};
    return AnyList{*shape, std::move(*records)};
}

}  // namespace qm::nrbf
