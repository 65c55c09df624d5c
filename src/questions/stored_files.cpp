#include "questions/stored_files.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <type_traits>
#include <unordered_map>

#include "base/score.h"
#include "base/utf8.h"
#include "nrbf/list.h"
#include "nrbf/reader.h"
#include "nrbf/writer.h"

namespace qm {

namespace {

using nrbf::Kind;
using nrbf::Value;

constexpr std::string_view kLibrary =
    "Quillmark, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view kLibraryName = "Quillmark";  // what older writers keep of it
constexpr std::string_view kQuestionClass = "QuestionsList+Question_Data";
constexpr std::string_view kButtonClass = "ButtonsList+Btn_Data";
constexpr std::string_view kPlayerClass = "NetworkManager+Player_data";
constexpr std::string_view kFormClass = "NetworkManager+Question_form";

enum class Field : uint8_t { Text, Int32, FormList };

struct Member {
    std::string_view name;
    Field field;
};

template <typename T>
constexpr Field FieldOf() {
    if constexpr (std::is_same_v<T, NullableText>)
        return Field::Text;
    else if constexpr (std::is_same_v<T, int32_t>)
        return Field::Int32;
    else {
        static_assert(std::is_same_v<T, QuestionFormList>, "a member type the files cannot hold");
        return Field::FormList;
    }
}

// A record's members as the streams name and type them, from the record's own declaration.
template <typename Rec>
constexpr auto kMembers = std::apply(
    [](const auto&... m) {
        return std::array<Member, sizeof...(m)>{
            Member{m.name, FieldOf<typename std::remove_cvref_t<decltype(m)>::type>()}...};
    },
    RecordMembers<Rec>::list);

constexpr size_t kMaxMembers = std::max({kMemberCount<Question_Data>, kMemberCount<Btn_Data>,
                                         kMemberCount<Player_data>, kMemberCount<Question_form>});

struct Shape {
    std::string_view class_name;
    std::span<const Member> members;
};

constexpr Shape kQuestionShape{kQuestionClass, kMembers<Question_Data>};
constexpr Shape kButtonShape{kButtonClass, kMembers<Btn_Data>};
constexpr Shape kPlayerShape{kPlayerClass, kMembers<Player_data>};
constexpr Shape kFormShape{kFormClass, kMembers<Question_form>};
constexpr const Shape* kShapes[] = {&kQuestionShape, &kButtonShape, &kPlayerShape, &kFormShape};

// Names built once; string_views in class descriptions point at them.
struct Names {
    std::string list, array;
    explicit Names(std::string_view cls)
        : list(nrbf::ListClassName(cls, kLibrary)), array(std::string(cls) + "[]") {}
};
const Names& NamesOf(std::string_view cls) {
    static const Names question(kQuestionClass), button(kButtonClass), player(kPlayerClass),
        form(kFormClass);
    return cls == kQuestionClass ? question
           : cls == kButtonClass ? button
           : cls == kPlayerClass ? player
                                 : form;
}

nrbf::MemberType TypeOf(Field f) {
    switch (f) {
        case Field::Text:
            return nrbf::StringMember();
        case Field::Int32:
            return nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32);
        case Field::FormList:
            return nrbf::SystemClassMember(NamesOf(kFormClass).list);
    }
    return {};
}

nrbf::ClassDesc DescOf(const Shape& s, int32_t library_id) {
    nrbf::ClassDesc d;
    d.name = s.class_name;
    d.library_id = library_id;
    for (const Member& m : s.members) {
        d.member_names.push_back(m.name);
        d.member_types.push_back(TypeOf(m.field));
    }
    return d;
}

// Member types of our classes when a stream leaves them out (records 2 and 3).
bool KnownMemberTypes(std::string_view cls, std::span<const std::string_view> names,
                      std::vector<nrbf::MemberType>& types) {
    if (const auto list = nrbf::ParseListClassName(cls)) {
        for (const Shape* s : kShapes) {
            if (s->class_name == list->element_class) return nrbf::ListMemberTypes(names, types);
        }
        return false;
    }
    for (const Shape* s : kShapes) {
        if (s->class_name != cls) continue;
        types.clear();
        for (std::string_view n : names) {
            auto m = std::find_if(s->members.begin(), s->members.end(),
                                  [&](const Member& x) { return x.name == n; });
            if (m == s->members.end()) return false;
            types.push_back(TypeOf(m->field));
        }
        return true;
    }
    return false;
}

const nrbf::ReadOptions& Options() {
    static const nrbf::ReadOptions options{KnownMemberTypes, 64};
    return options;
}

bool FromLibrary(std::span<const nrbf::Library> libraries, int32_t id, std::string_view simple) {
    const auto name = nrbf::LibraryName(libraries, id);
    return name && nrbf::SimpleLibraryName(*name) == simple;
}

bool TypeMatches(std::span<const nrbf::Library> libraries, const nrbf::ClassDesc& d,
                 const nrbf::MemberType& t, Field f) {
    using nrbf::BinaryType;
    switch (f) {
        case Field::Text:
            return t.type == BinaryType::String;
        case Field::Int32:
            return t.type == BinaryType::Primitive && t.primitive == nrbf::PrimitiveType::Int32;
        case Field::FormList: {
            if (!d.types_written) return t.type == BinaryType::SystemClass;
            // The list class is the system library's, named with or without a library record.
            const bool system =
                t.type == BinaryType::SystemClass ||
                (t.type == BinaryType::Class && FromLibrary(libraries, t.library_id, "mscorlib"));
            const auto list = nrbf::ParseListClassName(t.class_name);
            return system && list && list->element_class == kFormClass &&
                   nrbf::SimpleLibraryName(list->library) == kLibraryName;
        }
    }
    return false;
}

// Where each of the record's members sits among the stream's members.
using Placement = std::array<uint8_t, kMaxMembers>;

// Maps a stream's class description onto a record shape: the platform matches members by name.
Result<Placement> Place(const nrbf::ClassDesc& d, std::span<const nrbf::Library> libraries,
                        const Shape& s) {
    const std::string what = "\"" + std::string(d.name) + "\"";
    if (d.name != s.class_name || !FromLibrary(libraries, d.library_id, kLibraryName)) {
        return Error{what + " where " + std::string(s.class_name) + " belongs"};
    }
    if (d.member_names.size() != s.members.size()) {
        return Error{what + " has " + std::to_string(d.member_names.size()) + " members, not " +
                     std::to_string(s.members.size())};
    }
    Placement perm{};
    for (size_t k = 0; k < s.members.size(); ++k) {
        const Member& m = s.members[k];
        size_t at = 0, found = 0;
        for (size_t i = 0; i < d.member_names.size(); ++i) {
            if (d.member_names[i] == m.name) at = i, ++found;
        }
        if (found != 1) {
            return Error{what + " does not have one member \"" + std::string(m.name) + "\""};
        }
        if (!TypeMatches(libraries, d, d.member_types[at], m.field)) {
            return Error{what + " member \"" + std::string(m.name) + "\" has the wrong type"};
        }
        perm[k] = static_cast<uint8_t>(at);
    }
    return perm;
}

// Places each class description of a graph once.
class Binder {
  public:
    Binder(const nrbf::Graph& g, const Shape& s) : g_(g), s_(s) {}

    const uint8_t* For(Value v, std::string& error) {
        const uint32_t cls = g_.class_index(v);
        if (last_ != nullptr && last_->cls == cls) return last_->perm.data();
        for (Entry& e : cache_) {
            if (e.cls == cls) return (last_ = &e)->perm.data();
        }
        auto perm = Place(g_.class_of(v), g_.libraries(), s_);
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
    const nrbf::Graph& g_;
    const Shape& s_;
    std::vector<Entry> cache_;
    Entry* last_ = nullptr;
};

NullableText TextOf(const nrbf::Graph& g, Value v) {
    if (v.is_null()) return std::nullopt;
    return std::string(g.text(v));
}

std::string Nth(const char* what, size_t i) {
    return std::string(what) + " " + std::to_string(i);
}

// The record's members from the stream's values, placed as the binder found them; a list
// member goes to readList(list, value).
template <typename Rec, typename ReadList>
void ReadMembers(const nrbf::Graph& g, std::span<const Value> m, const uint8_t* at, Rec& r,
                 ReadList&& readList) {
    size_t k = 0;
    ForEachMember<Rec>([&](const auto& member) {
        auto& field = r.*(member.ptr);
        const Value v = m[at[k++]];
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, NullableText>)
            field = TextOf(g, v);
        else if constexpr (std::is_same_v<T, int32_t>)
            field = g.int32(v);
        else
            readList(field, v);
    });
}

template <typename Rec>
void ReadMembers(const nrbf::Graph& g, std::span<const Value> m, const uint8_t* at, Rec& r) {
    ReadMembers(g, m, at, r, [](auto&, Value) {});
}

// ---- one pass: the usual streams decoded straight into records, without a graph

enum class ReadPath { OnePass, Graph };

// Calls fn(store, shape index) for each kind of record of a set of stores.
template <typename Tuple, typename Fn>
void ForEachStore(Tuple& stores, Fn&& fn) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (fn(std::get<I>(stores), I), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// The decoder takes the streams that writers produce for these lists: every object one of our
// records, a list of them or a list's array, each reference to an object of the kind its place
// wants. Anything else (or anything wrong) makes it give up, and the graph reader then reads the
// stream or says why it refuses it; so what is accepted, and every refusal's reason, stay the
// graph reader's. Because each object's kind is checked where it is used, such a stream cannot
// hold a cycle, and its nesting stays a few levels deep.
class OnePass : public nrbf::Cursor {
  public:
    OnePass(std::span<const uint8_t> bytes, bool keep_texts)
        : Cursor(bytes), keep_texts_(keep_texts), null_budget_(bytes.size() + 65536) {}

    bool Run();
    // The shape of the root list's records (an index into kShapes), after Run.
    size_t root_shape() const { return root_.shape; }
    // Whether the root list's _size and _items agree, as a list's checks want them.
    bool RootSpan() {
        Array* a = nullptr;
        size_t count = 0;
        return Span(root_.index, a, count);
    }
    // The root list's records; nullopt where the graph reader must have its say.
    template <typename Rec>
    std::optional<std::vector<Rec>> Take();

  private:
    enum Kind : uint8_t { kFree, kString, kList, kArray, kTop, kInline };
    struct Slot {
        Kind kind = kFree;
        uint8_t shape = 0;  // of a record, or of a list's or array's records
        uint16_t cls = 0;   // class objects: their description
        uint32_t index = 0;
    };
    // A class description as a record shape or a list of one, in the stream's member order.
    struct Plan {
        bool list = false;
        uint8_t shape = 0;
        uint8_t count = 0;
        std::array<uint8_t, kMaxMembers> op{};  // the record's member, or 0/1/2 of a list
    };
    struct List {
        uint8_t shape;
        uint32_t items;  // a key until Finish, then array index + 1; 0 for null
        int32_t size;
    };
    // Records, and for players the key (then list index + 1) of their answers.
    template <typename Rec>
    struct Store {
        std::vector<Rec> recs;
        std::vector<uint32_t> lists;
    };
    using Stores =
        std::tuple<Store<Question_Data>, Store<Btn_Data>, Store<Player_data>, Store<Question_form>>;
    static constexpr uint32_t kRef = 0x80000000u;  // an entry's key, or top-level record index
    static constexpr uint32_t kDropped = kRef;     // a record past what any list wants
    struct Array {
        uint8_t shape;
        uint32_t uses = 0;
        uint32_t kept = 0;              // entries that may hold records
        std::vector<uint32_t> entries;  // inline record index + 1, kRef | ..., or 0 for null
        Stores inline_records;
    };
    struct TextFix {
        uint32_t array;  // UINT32_MAX for a top-level record
        uint32_t record;
        uint8_t shape, member;
        uint32_t key;
    };

    Slot* Find(uint32_t key) {
        return key < slots_.size() && slots_[key].kind != kFree ? &slots_[key] : nullptr;
    }
    bool Register(int32_t id, Slot s);
    bool ValueByte(uint8_t& rt);
    bool Library();
    bool ClassObject(uint8_t rt, uint32_t array, Slot& self);
    bool Classify(const nrbf::ClassDesc& d, uint16_t& cls);
    template <typename Rec>
    bool Record(const Plan& plan, uint32_t array, int32_t id, Slot& self);
    bool TextValue(NullableText& out, const TextFix& fix);
    bool ObjectKey(uint32_t& key, bool inline_list);
    bool StringRecord(uint32_t& index);
    bool ArrayRecord();
    bool Finish();
    template <typename Rec>
    Store<Rec>& StoreOf(uint32_t array) {
        return std::get<Store<Rec>>(array == UINT32_MAX ? top_ : arrays_[array].inline_records);
    }
    NullableText MakeText(uint32_t index) const { return TextBlocks::Share(strings_[index]); }
    // The array and count of a list's elements, as the list's checks allow them.
    bool Span(uint32_t list, Array*& array, size_t& count);
    template <typename Rec>
    std::optional<std::vector<Rec>> Elements(uint32_t list);
    bool LinkAnswers();

    bool keep_texts_;
    size_t null_budget_;
    int32_t root_id_ = 0;
    Slot root_;
    size_t count_ = 0;
    std::vector<Slot> slots_;  // by key
    std::vector<nrbf::Library> libraries_;
    std::vector<Plan> plans_;
    TextBlocks texts_;
    std::vector<TextBlocks::Ref> strings_;  // one per string object, which every use shares
    // The largest _size of the lists that name an array not read yet: entries past it are
    // checked but not kept.
    std::unordered_map<uint32_t, int32_t> wanted_;
    std::vector<List> lists_;
    std::vector<Array> arrays_;
    std::vector<TextFix> fixes_;
    Stores top_;
    std::array<std::vector<uint32_t>, std::size(kShapes)> top_uses_;  // by shape, top record
    uint32_t last_key_ = 0;
};

template <typename Rec, typename T>
T* MemberAt(Rec& r, size_t k) {
    T* out = nullptr;
    size_t i = 0;
    ForEachMember<Rec>([&](const auto& m) {
        if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(m)>::type, T>) {
            if (i == k) out = &(r.*(m.ptr));
        }
        ++i;
    });
    return out;
}

bool OnePass::Register(int32_t id, Slot s) {
    uint32_t key = 0;
    if (!Key(id, p_, "object id", key)) return false;
    // The same bound on a dense table as the graph reader's; ids far apart go to it.
    if (key >= slots_.size()) {
        if (key > 2 * count_ + 1024) return false;
        slots_.resize(key + 1);  // the vector's own growth: what is not used yet stays untouched
    }
    if (slots_[key].kind != kFree) return false;
    slots_[key] = s;
    last_key_ = key;
    ++count_;
    return true;
}

bool OnePass::ValueByte(uint8_t& rt) {
    for (;;) {
        if (!Byte(rt, "value")) return false;
        if (rt != uint8_t(nrbf::RecordType::BinaryLibrary)) return true;
        if (!Library()) return false;
    }
}

bool OnePass::Library() {
    int32_t id = 0;
    std::string_view name;
    if (!Int(id, "library record") || id == 0 || !Text(name, "library name")) return false;
    for (const nrbf::Library& l : libraries_) {
        if (l.id == id) return false;
    }
    libraries_.push_back({id, name});
    return true;
}

bool OnePass::Classify(const nrbf::ClassDesc& d, uint16_t& cls) {
    if (plans_.size() >= 0xFFFF || d.member_names.size() > kMaxMembers) return false;
    Plan plan;
    plan.count = static_cast<uint8_t>(d.member_names.size());
    if (const auto list = nrbf::ParseListClassName(d.name)) {
        for (size_t s = 0; s < std::size(kShapes); ++s) {
            if (list->element_class != kShapes[s]->class_name) continue;
            const auto layout =
                nrbf::CheckListClass(d, libraries_, kShapes[s]->class_name, kLibraryName);
            if (!layout) return false;
            plan.list = true;
            plan.shape = static_cast<uint8_t>(s);
            plan.op[layout->items] = 0;
            plan.op[layout->size] = 1;
            plan.op[layout->version] = 2;
        }
        if (!plan.list) return false;
    } else {
        size_t s = 0;
        while (s < std::size(kShapes) && kShapes[s]->class_name != d.name) ++s;
        if (s == std::size(kShapes)) return false;
        const auto perm = Place(d, libraries_, *kShapes[s]);
        if (!perm) return false;
        plan.shape = static_cast<uint8_t>(s);
        for (size_t k = 0; k < plan.count; ++k) plan.op[(*perm)[k]] = static_cast<uint8_t>(k);
    }
    cls = static_cast<uint16_t>(plans_.size());
    plans_.push_back(plan);
    return true;
}

bool OnePass::ClassObject(uint8_t rt, uint32_t array, Slot& self) {
    int32_t id = 0;
    if (!Int(id, "class record")) return false;
    uint16_t cls = 0;
    if (rt == uint8_t(nrbf::RecordType::ClassWithId)) {
        int32_t meta = 0;
        uint32_t key = 0;
        if (!Int(meta, "class record") || !Key(meta, p_, "class id", key)) return false;
        const Slot* m = Find(key);
        if (m == nullptr || (m->kind != kList && m->kind != kTop && m->kind != kInline)) {
            return false;
        }
        cls = m->cls;
    } else {
        nrbf::ClassDesc d;
        if (!ClassInfo(rt, d, KnownMemberTypes) || !Classify(d, cls)) return false;
    }
    const Plan plan = plans_[cls];
    self = {kList, plan.shape, cls, 0};
    if (plan.list) {
        self.index = static_cast<uint32_t>(lists_.size());
        if (!Register(id, self)) return false;
        List l{plan.shape, 0, 0};
        for (size_t i = 0; i < plan.count; ++i) {
            int32_t v = 0;
            if (plan.op[i] == 0) {
                if (!ObjectKey(l.items, false)) return false;
            } else if (!Int(v, "member")) {
                return false;
            } else if (plan.op[i] == 1) {
                l.size = v;
            }
        }
        if (l.items != 0 && Find(l.items) == nullptr) {
            auto [it, fresh] = wanted_.try_emplace(l.items, l.size);
            if (!fresh) it->second = std::max(it->second, l.size);
        }
        lists_.push_back(l);
        return true;
    }
    self.kind = array == UINT32_MAX ? kTop : kInline;
    switch (plan.shape) {
        case 0:
            return Record<Question_Data>(plan, array, id, self);
        case 1:
            return Record<Btn_Data>(plan, array, id, self);
        case 2:
            return Record<Player_data>(plan, array, id, self);
        default:
            return Record<Question_form>(plan, array, id, self);
    }
}

template <typename Rec>
bool OnePass::Record(const Plan& plan, uint32_t array, int32_t id, Slot& self) {
    Store<Rec>& store = StoreOf<Rec>(array);
    self.index = static_cast<uint32_t>(store.recs.size());
    if (!Register(id, self)) return false;
    store.recs.emplace_back();
    if constexpr (std::is_same_v<Rec, Player_data>) store.lists.push_back(0);
    const Shape& shape = *kShapes[plan.shape];
    for (size_t i = 0; i < plan.count; ++i) {
        const uint8_t k = plan.op[i];
        Rec& r = store.recs[self.index];
        switch (shape.members[k].field) {
            case Field::Text:
                if (!TextValue(*MemberAt<Rec, NullableText>(r, k),
                               {array, self.index, plan.shape, k, 0})) {
                    return false;
                }
                break;
            case Field::Int32:
                if (Left() < 4) return false;
                *MemberAt<Rec, int32_t>(r, k) = nrbf::LoadI32(p_);
                p_ += 4;
                break;
            case Field::FormList:
                if (!ObjectKey(store.lists[self.index], true)) return false;
                break;
        }
    }
    return true;
}

bool OnePass::TextValue(NullableText& out, const TextFix& fix) {
    uint8_t rt = 0;
    if (!ValueByte(rt)) return false;
    switch (static_cast<nrbf::RecordType>(rt)) {
        case nrbf::RecordType::BinaryObjectString: {
            uint32_t index = 0;
            if (!StringRecord(index)) return false;
            out = MakeText(index);
            return true;
        }
        case nrbf::RecordType::MemberReference: {
            int32_t ref = 0;
            uint32_t key = 0;
            if (!Int(ref, "reference") || !Key(ref, p_, "referenced id", key)) return false;
            if (const Slot* s = Find(key)) {
                if (s->kind != kString) return false;
                out = MakeText(s->index);
                return true;
            }
            fixes_.push_back(fix);
            fixes_.back().key = key;
            return true;
        }
        case nrbf::RecordType::ObjectNull:
            out = std::nullopt;
            return true;
        default:
            return false;
    }
}

bool OnePass::ObjectKey(uint32_t& key, bool inline_list) {
    uint8_t rt = 0;
    if (!ValueByte(rt)) return false;
    switch (static_cast<nrbf::RecordType>(rt)) {
        case nrbf::RecordType::ClassWithId:
        case nrbf::RecordType::SystemClassWithMembers:
        case nrbf::RecordType::ClassWithMembers:
        case nrbf::RecordType::ClassWithMembersAndTypes:
        case nrbf::RecordType::SystemClassWithMembersAndTypes: {
            Slot s;
            if (!inline_list || !ClassObject(rt, UINT32_MAX, s) || s.kind != kList ||
                kShapes[s.shape] != &kFormShape) {
                return false;
            }
            key = last_key_;
            return true;
        }
        case nrbf::RecordType::MemberReference: {
            int32_t ref = 0;
            return Int(ref, "reference") && Key(ref, p_, "referenced id", key);
        }
        case nrbf::RecordType::ObjectNull:
            key = 0;
            return true;
        default:
            return false;
    }
}

bool OnePass::StringRecord(uint32_t& index) {
    int32_t id = 0;
    std::string_view s;
    if (!Int(id, "string record") || !Text(s, "string") || s.size() > nrbf::kMaxText) return false;
    index = static_cast<uint32_t>(strings_.size());
    if (!Register(id, {kString, 0, 0, index})) return false;
    strings_.push_back(keep_texts_ ? texts_.Add(s) : TextBlocks::Ref());
    return true;
}

bool OnePass::ArrayRecord() {
    int32_t id = 0, rank = 0, length = 0;
    uint8_t form = 0, element = 0;
    if (!Int(id, "array record") || !Byte(form, "array record") || form != 0 ||
        !Int(rank, "array record") || rank != 1 || !Int(length, "array record") || length < 0 ||
        !Byte(element, "array record") || element > 7) {
        return false;
    }
    nrbf::ArrayDesc desc;
    desc.length = static_cast<uint32_t>(length);
    if (!TypeInfo(static_cast<nrbf::BinaryType>(element), desc.element)) return false;
    size_t shape = 0;
    while (shape < std::size(kShapes) && kShapes[shape]->class_name != desc.element.class_name) {
        ++shape;
    }
    if (shape == std::size(kShapes) ||
        !nrbf::IsListArray(desc, libraries_, kShapes[shape]->class_name, kLibraryName)) {
        return false;
    }
    const auto index = static_cast<uint32_t>(arrays_.size());
    if (!Register(id, {kArray, static_cast<uint8_t>(shape), 0, index})) return false;
    Array& a = arrays_.emplace_back();
    a.shape = static_cast<uint8_t>(shape);
    a.kept = desc.length;
    if (const auto it = wanted_.find(last_key_); it != wanted_.end()) {
        a.kept = std::min<uint32_t>(desc.length, static_cast<uint32_t>(std::max(it->second, 0)));
    }
    a.entries.reserve(std::min<size_t>(desc.length, Left()));
    ForEachStore(a.inline_records, [&](auto& store, size_t s) {
        // An inline record takes at least nine bytes; one more place holds each spare record
        // while it is read.
        if (s == shape) store.recs.reserve(std::min<size_t>(a.kept + size_t{1}, Left() / 9));
    });
    for (uint32_t i = 0; i < desc.length;) {
        uint8_t rt = 0;
        if (!ValueByte(rt)) return false;
        switch (static_cast<nrbf::RecordType>(rt)) {
            case nrbf::RecordType::ObjectNullMultiple256:
            case nrbf::RecordType::ObjectNullMultiple: {
                uint32_t count = 0;
                if (rt == uint8_t(nrbf::RecordType::ObjectNullMultiple256)) {
                    uint8_t c = 0;
                    if (!Byte(c, "null run")) return false;
                    count = c;
                } else {
                    int32_t c = 0;
                    if (!Int(c, "null run") || c < 0) return false;
                    count = static_cast<uint32_t>(c);
                }
                if (count == 0 || count > desc.length - i || count > null_budget_) return false;
                null_budget_ -= count;
                a.entries.insert(a.entries.end(), count, 0);
                i += count;
                continue;
            }
            case nrbf::RecordType::ClassWithId:
            case nrbf::RecordType::SystemClassWithMembers:
            case nrbf::RecordType::ClassWithMembers:
            case nrbf::RecordType::ClassWithMembersAndTypes:
            case nrbf::RecordType::SystemClassWithMembersAndTypes: {
                Slot self;
                const size_t fixes = fixes_.size();
                if (!ClassObject(rt, index, self) || self.kind != kInline || self.shape != shape) {
                    return false;
                }
                // A spare record is dropped once its texts' references are noted for the
                // check; a player stays, as its answers' reference is checked at the end.
                if (i < a.kept || kShapes[shape] == &kPlayerShape) {
                    a.entries.push_back(self.index + 1);
                    break;
                }
                ForEachStore(a.inline_records, [&](auto& store, size_t s) {
                    if (s == shape) store.recs.pop_back();
                });
                for (size_t f = fixes; f < fixes_.size(); ++f) fixes_[f].record = UINT32_MAX;
                a.entries.push_back(kDropped);
                break;
            }
            case nrbf::RecordType::MemberReference: {
                int32_t ref = 0;
                uint32_t key = 0;
                if (!Int(ref, "reference") || !Key(ref, p_, "referenced id", key)) return false;
                a.entries.push_back(kRef | key);
                break;
            }
            case nrbf::RecordType::ObjectNull:
                a.entries.push_back(0);
                break;
            default:
                return false;
        }
        ++i;
    }
    return true;
}

bool OnePass::Run() {
    if (!Header(root_id_)) return false;
    for (;;) {
        if (p_ == end_) return false;
        const uint8_t rt = *p_++;
        Slot s;
        uint32_t index = 0;
        switch (static_cast<nrbf::RecordType>(rt)) {
            case nrbf::RecordType::BinaryLibrary:
                if (!Library()) return false;
                break;
            case nrbf::RecordType::ClassWithId:
            case nrbf::RecordType::SystemClassWithMembers:
            case nrbf::RecordType::ClassWithMembers:
            case nrbf::RecordType::ClassWithMembersAndTypes:
            case nrbf::RecordType::SystemClassWithMembersAndTypes:
                if (!ClassObject(rt, UINT32_MAX, s)) return false;
                break;
            case nrbf::RecordType::BinaryObjectString:
                if (!StringRecord(index)) return false;
                break;
            case nrbf::RecordType::BinaryArray:
                if (!ArrayRecord()) return false;
                break;
            case nrbf::RecordType::MessageEnd:
                return Finish();
            default:
                return false;
        }
    }
}

bool OnePass::Finish() {
    for (const TextFix& f : fixes_) {
        const Slot* s = Find(f.key);
        if (s == nullptr || s->kind != kString) return false;
        if (f.record == UINT32_MAX) continue;
        ForEachStore(f.array == UINT32_MAX ? top_ : arrays_[f.array].inline_records,
                     [&](auto& store, size_t shape) {
                         if (shape != f.shape) return;
                         using Rec = typename std::remove_cvref_t<decltype(store.recs)>::value_type;
                         *MemberAt<Rec, NullableText>(store.recs[f.record], f.member) =
                             MakeText(s->index);
                     });
    }
    ForEachStore(top_,
                 [&](auto& store, size_t shape) { top_uses_[shape].assign(store.recs.size(), 0); });
    for (Array& a : arrays_) {
        for (uint32_t& e : a.entries) {
            if ((e & kRef) == 0 || e == kDropped) continue;
            const Slot* s = Find(e & ~kRef);
            if (s == nullptr || s->kind != kTop || s->shape != a.shape) return false;
            e = kRef | s->index;
            ++top_uses_[a.shape][s->index];
        }
    }
    for (List& l : lists_) {
        if (l.items == 0) continue;
        const Slot* s = Find(l.items);
        if (s == nullptr || s->kind != kArray || s->shape != l.shape) return false;
        l.items = s->index + 1;
        ++arrays_[s->index].uses;
    }
    bool links = true;
    auto link = [&](Store<Player_data>& store) {
        for (uint32_t& key : store.lists) {
            if (key == 0) continue;
            const Slot* s = Find(key);
            if (s == nullptr || s->kind != kList || kShapes[s->shape] != &kFormShape) {
                links = false;
                return;
            }
            key = s->index + 1;
        }
    };
    link(std::get<Store<Player_data>>(top_));
    for (Array& a : arrays_) link(std::get<Store<Player_data>>(a.inline_records));
    if (!links || root_id_ == INT32_MIN) return false;
    const Slot* root = Find(static_cast<uint32_t>(root_id_ < 0 ? -root_id_ : root_id_));
    if (root == nullptr || root->kind != kList) return false;
    root_ = *root;
    return true;
}

bool OnePass::Span(uint32_t list, Array*& array, size_t& count) {
    const List& l = lists_[list];
    if (l.size < 0) return false;
    count = static_cast<size_t>(l.size);
    array = l.items == 0 ? nullptr : &arrays_[l.items - 1];
    return array != nullptr ? count <= array->entries.size() : count == 0;
}

template <typename Rec>
std::optional<std::vector<Rec>> OnePass::Elements(uint32_t list) {
    Array* a = nullptr;
    size_t count = 0;
    if (!Span(list, a, count)) return std::nullopt;
    if (a == nullptr) return std::vector<Rec>{};
    if (count > a->kept) return std::nullopt;
    std::vector<Rec>& own = std::get<Store<Rec>>(a->inline_records).recs;
    std::vector<Rec>& top = std::get<Store<Rec>>(top_).recs;
    const size_t shape = lists_[list].shape;
    // The usual form: the list's records are its array's own, in order, and no other list
    // shares the array.
    bool own_in_order = a->uses == 1;
    for (size_t i = 0; i < count && own_in_order; ++i) own_in_order = a->entries[i] == i + 1;
    if (own_in_order) {
        own.resize(count);
        return std::move(own);
    }
    std::vector<Rec> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t e = a->entries[i];
        if (e == 0) return std::nullopt;
        if (e & kRef) {
            const uint32_t t = e & ~kRef;
            out.push_back(top_uses_[shape][t] == 1 ? std::move(top[t]) : top[t]);
        } else {
            out.push_back(a->uses == 1 ? std::move(own[e - 1]) : own[e - 1]);
        }
    }
    return out;
}

// Each player's answers from its list; a list several players name stays one list.
bool OnePass::LinkAnswers() {
    std::vector<QuestionFormList> done(lists_.size());
    bool ok = true;
    auto link = [&](Store<Player_data>& store) {
        for (size_t i = 0; i < store.recs.size() && ok; ++i) {
            const uint32_t l = store.lists[i];
            if (l == 0) continue;
            if (!done[l - 1]) {
                auto forms = Elements<Question_form>(l - 1);
                if (!forms) return void(ok = false);
                done[l - 1] = std::make_shared<std::vector<Question_form>>(std::move(*forms));
            }
            store.recs[i].Questions = done[l - 1];
        }
    };
    link(std::get<Store<Player_data>>(top_));
    for (Array& a : arrays_) link(std::get<Store<Player_data>>(a.inline_records));
    return ok;
}

template <typename Rec>
std::optional<std::vector<Rec>> OnePass::Take() {
    if constexpr (std::is_same_v<Rec, Player_data>) {
        if (!LinkAnswers()) return std::nullopt;
    }
    return Elements<Rec>(root_.index);
}

Result<nrbf::Graph> ReadGraph(std::span<const uint8_t> bytes) {
    auto g = nrbf::Read(bytes, Options());
    if (!g) return Error{g.error()};
    return std::move(g).value();
}

template <typename Rec>
Result<std::vector<Rec>> ReadQuestions(std::span<const uint8_t> bytes, const Shape& shape,
                                       ReadPath path) {
    if (path == ReadPath::OnePass) {
        OnePass one(bytes, true);
        if (one.Run() && kShapes[one.root_shape()] == &shape) {
            if (auto records = one.Take<Rec>()) return std::move(*records);
        }
    }
    auto g = ReadGraph(bytes);
    if (!g) return Error{g.error()};
    const auto items = nrbf::ListElements(*g, g->root(), shape.class_name, kLibraryName);
    if (!items) return Error{"root: " + items.error()};
    Binder binder(*g, shape);
    std::string error;
    std::vector<Rec> out;
    out.reserve(items->size());
    for (size_t i = 0; i < items->size(); ++i) {
        const Value v = (*items)[i];
        if (v.kind() != Kind::Class) return Error{Nth("question", i) + " is not a record"};
        const uint8_t* at = binder.For(v, error);
        if (at == nullptr) return Error{Nth("question", i) + ": " + error};
        ReadMembers(*g, g->members(v), at, out.emplace_back());
    }
    return out;
}

// Texts are written once and referred to afterwards when `share` is set, as the platform does
// for one string object used twice.
class TextWriter {
  public:
    TextWriter(nrbf::Writer& w, nrbf::IdSource& ids, bool share)
        : w_(w), ids_(ids), share_(share) {}
    void operator()(const NullableText& t) {
        if (!t) return w_.Null();
        if (share_) {
            auto [it, fresh] = seen_.try_emplace(*t, 0);
            if (!fresh) return w_.Reference(it->second);
            it->second = ids_.Next();
            return w_.String(it->second, *t);
        }
        w_.String(ids_.Next(), *t);
    }

  private:
    nrbf::Writer& w_;
    nrbf::IdSource& ids_;
    bool share_;
    std::unordered_map<std::string_view, int32_t> seen_;
};

size_t TextSize(const NullableText& t) {
    return t ? t->size() + 10 : 1;
}

// The record's members in order; a list member goes to writeList(list).
template <typename Rec, typename WriteList>
void WriteMembers(nrbf::Writer& w, TextWriter& text, const Rec& r, WriteList&& writeList) {
    ForEachMember<Rec>([&](const auto& member) {
        const auto& field = r.*(member.ptr);
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, NullableText>)
            text(field);
        else if constexpr (std::is_same_v<T, int32_t>)
            w.Int32(field);
        else
            writeList(field);
    });
}

template <typename Rec>
void WriteMembers(nrbf::Writer& w, TextWriter& text, const Rec& r) {
    WriteMembers(w, text, r, [](const auto&) {});
}

template <typename Rec>
size_t TextsSize(const Rec& r) {
    size_t n = 0;
    ForEachMember<Rec>([&](const auto& member) {
        if constexpr (kIsNullableText<typename std::remove_cvref_t<decltype(member)>::type>)
            n += TextSize(r.*(member.ptr));
    });
    return n;
}

template <typename Rec>
std::vector<uint8_t> WriteQuestions(const std::vector<Rec>& list, const Shape& shape) {
    const auto size = static_cast<int32_t>(list.size());
    const int32_t capacity = nrbf::ListCapacity(list.size());
    size_t hint = 512 + 40 * static_cast<size_t>(capacity);
    for (const Rec& q : list) hint += TextsSize(q);
    const Names& names = NamesOf(shape.class_name);
    nrbf::IdSource ids;
    const int32_t root = ids.Next(), library = ids.Next(), array = ids.Next();
    nrbf::Writer w(root, hint);
    TextWriter text(w, ids, false);
    w.Library(library, kLibrary);
    w.Class(root, nrbf::ListClass(names.list, names.array, library));
    w.Reference(array);
    w.Int32(size);
    w.Int32(size);  // _version: one change per element added
    w.Array(array, capacity, nrbf::ClassMember(shape.class_name, library));
    const nrbf::ClassDesc desc = DescOf(shape, library);
    const Rec spare{};
    int32_t first = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        const Rec& q = i < size ? list[i] : spare;
        const int32_t id = -ids.Next();
        if (first == 0) {
            w.Class(first = id, desc);
        } else {
            w.ClassWithId(id, first);
        }
        WriteMembers(w, text, q);
    }
    w.End();
    return w.Take();
}

bool ParseInt32(std::string_view s, int32_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() < '0' || s.front() > '9') return false;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

namespace {

Result<StreamKind> DetectKind(std::span<const uint8_t> bytes, ReadPath path) {
    if (path == ReadPath::OnePass) {
        OnePass one(bytes, false);
        if (one.Run() && one.RootSpan()) {
            constexpr StreamKind kinds[] = {StreamKind::QuestionBank, StreamKind::QuestionFile,
                                            StreamKind::Report};
            if (one.root_shape() < std::size(kinds)) return kinds[one.root_shape()];
        }
    }
    auto g = ReadGraph(bytes);
    if (!g) return Error{g.error()};
    const Value root = g->root();
    if (root.kind() == Kind::Class) {
        if (const auto list = nrbf::ParseListClassName(g->class_of(root).name)) {
            const std::pair<std::string_view, StreamKind> kinds[] = {
                {kQuestionClass, StreamKind::QuestionBank},
                {kButtonClass, StreamKind::QuestionFile},
                {kPlayerClass, StreamKind::Report}};
            for (const auto& [cls, kind] : kinds) {
                if (list->element_class != cls) continue;
                const auto items = nrbf::ListElements(*g, root, cls, kLibraryName);
                if (!items) return Error{"root: " + items.error()};
                return kind;
            }
        }
    }
    return Error{"root: not a list of questions, question-file entries or players"};
}

Result<std::vector<Player_data>> ReadPlayers(std::span<const uint8_t> bytes, ReadPath path) {
    if (path == ReadPath::OnePass) {
        OnePass one(bytes, true);
        if (one.Run() && kShapes[one.root_shape()] == &kPlayerShape) {
            if (auto players = one.Take<Player_data>()) return std::move(*players);
        }
    }
    auto g = ReadGraph(bytes);
    if (!g) return Error{g.error()};
    const auto items = nrbf::ListElements(*g, g->root(), kPlayerClass, kLibraryName);
    if (!items) return Error{"root: " + items.error()};
    Binder players(*g, kPlayerShape), forms(*g, kFormShape);
    std::unordered_map<uint32_t, QuestionFormList> lists;  // by object: shared lists stay shared
    std::string error;
    std::vector<Player_data> out;
    out.reserve(items->size());
    for (size_t i = 0; i < items->size(); ++i) {
        const Value v = (*items)[i];
        if (v.kind() != Kind::Class) return Error{Nth("player", i) + " is not a record"};
        const uint8_t* at = players.For(v, error);
        if (at == nullptr) return Error{Nth("player", i) + ": " + error};
        Player_data& p = out.emplace_back();
        std::string fault;
        ReadMembers(*g, g->members(v), at, p, [&](QuestionFormList& answers, Value q) {
            if (q.is_null()) return;
            if (q.kind() != Kind::Class) {
                fault = "Questions is not a list";
                return;
            }
            QuestionFormList& list = lists[g->object_index(q)];
            if (list) {
                answers = list;
                return;
            }
            const auto entries = nrbf::ListElements(*g, q, kFormClass, kLibraryName);
            if (!entries) {
                fault = "Questions: " + entries.error();
                return;
            }
            auto read = std::make_shared<std::vector<Question_form>>();
            read->reserve(entries->size());
            for (size_t k = 0; k < entries->size(); ++k) {
                const Value f = (*entries)[k];
                if (f.kind() != Kind::Class) {
                    fault = Nth("answer", k) + " is not a record";
                    return;
                }
                const uint8_t* fat = forms.For(f, error);
                if (fat == nullptr) {
                    fault = Nth("answer", k) + ": " + error;
                    return;
                }
                ReadMembers(*g, g->members(f), fat, read->emplace_back());
            }
            answers = list = std::move(read);
        });
        if (!fault.empty()) return Error{Nth("player", i) + ": " + fault};
    }
    return out;
}

}  // namespace

Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes) {
    return DetectKind(bytes, ReadPath::OnePass);
}
Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes) {
    return ReadQuestions<Question_Data>(bytes, kQuestionShape, ReadPath::OnePass);
}
Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes) {
    return ReadQuestions<Btn_Data>(bytes, kButtonShape, ReadPath::OnePass);
}
Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes) {
    return ReadPlayers(bytes, ReadPath::OnePass);
}

Result<StoredQuestions> ReadStoredQuestions(std::span<const uint8_t> bytes) {
    auto convert = [](std::vector<Btn_Data> file) {
        std::vector<Question_Data> list;
        list.reserve(file.size());
        for (const Btn_Data& b : file) list.push_back(ToQuestionData(b));
        return list;
    };
    OnePass one(bytes, true);
    if (one.Run() && one.RootSpan()) {
        if (kShapes[one.root_shape()] == &kQuestionShape) {
            if (auto bank = one.Take<Question_Data>()) {
                return StoredQuestions{StreamKind::QuestionBank, std::move(*bank)};
            }
        } else if (kShapes[one.root_shape()] == &kButtonShape) {
            if (auto file = one.Take<Btn_Data>()) {
                return StoredQuestions{StreamKind::QuestionFile, convert(std::move(*file))};
            }
        } else if (kShapes[one.root_shape()] == &kPlayerShape) {
            return StoredQuestions{StreamKind::Report, {}};
        }
    }
    const auto kind = DetectKind(bytes, ReadPath::Graph);
    if (!kind) return Error{kind.error()};
    switch (*kind) {
        case StreamKind::QuestionBank: {
            auto bank = ReadQuestions<Question_Data>(bytes, kQuestionShape, ReadPath::Graph);
            if (!bank) return Error{bank.error()};
            return StoredQuestions{*kind, std::move(*bank)};
        }
        case StreamKind::QuestionFile: {
            auto file = ReadQuestions<Btn_Data>(bytes, kButtonShape, ReadPath::Graph);
            if (!file) return Error{file.error()};
            return StoredQuestions{*kind, convert(std::move(*file))};
        }
        case StreamKind::Report:
            break;
    }
    return StoredQuestions{StreamKind::Report, {}};
}

namespace by_graph {
Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes) {
    return DetectKind(bytes, ReadPath::Graph);
}
Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes) {
    return ReadQuestions<Question_Data>(bytes, kQuestionShape, ReadPath::Graph);
}
Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes) {
    return ReadQuestions<Btn_Data>(bytes, kButtonShape, ReadPath::Graph);
}
Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes) {
    return ReadPlayers(bytes, ReadPath::Graph);
}
}  // namespace by_graph

std::vector<uint8_t> WriteQuestionBank(const std::vector<Question_Data>& list) {
    return WriteQuestions(list, kQuestionShape);
}

std::vector<uint8_t> WriteQuestionFile(const std::vector<Btn_Data>& list) {
    return WriteQuestions(list, kButtonShape);
}

// Players are value records, so each is written in place in the root array, as a bank's
// questions are (a reader that declares them as structs loses the answers of players referred
// to and written later). Their answer lists follow, then each list's array with its
// Question_form records in place. A list shared by several players is written once.
std::vector<uint8_t> WriteReport(const std::vector<Player_data>& list) {
    const auto size = static_cast<int32_t>(list.size());
    const int32_t capacity = nrbf::ListCapacity(list.size());
    size_t hint = 1024 + 24 * static_cast<size_t>(capacity);
    for (const Player_data& p : list) {
        hint += 64 + TextSize(p.name);
        if (p.Questions) hint += 64 + 48 * p.Questions->size();
    }
    nrbf::IdSource ids;
    const int32_t root = ids.Next(), library = ids.Next(), array = ids.Next();
    nrbf::Writer w(root, hint);
    TextWriter text(w, ids, true);
    const Names& players = NamesOf(kPlayerClass);
    const Names& forms = NamesOf(kFormClass);

    w.Library(library, kLibrary);
    w.Class(root, nrbf::ListClass(players.list, players.array, library));
    w.Reference(array);
    w.Int32(size);
    w.Int32(size);
    w.Array(array, capacity, nrbf::ClassMember(kPlayerClass, library));

    std::unordered_map<const std::vector<Question_form>*, int32_t> list_ids;
    std::vector<std::pair<int32_t, const std::vector<Question_form>*>> pending;
    const nrbf::ClassDesc player_desc = DescOf(kPlayerShape, library);
    const Player_data spare_player{};
    int32_t first_player = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        const Player_data& p = i < size ? list[i] : spare_player;
        const int32_t id = -ids.Next();
        if (first_player == 0) {
            w.Class(first_player = id, player_desc);
        } else {
            w.ClassWithId(id, first_player);
        }
        WriteMembers(w, text, p, [&](const QuestionFormList& answers) {
            if (!answers) return w.Null();
            auto [it, fresh] = list_ids.try_emplace(answers.get(), 0);
            if (fresh) pending.emplace_back(it->second = ids.Next(), answers.get());
            w.Reference(it->second);
        });
    }

    // Empty lists share one empty array, as the platform's lists do.
    int32_t empty_array = 0;
    std::vector<std::pair<int32_t, const std::vector<Question_form>*>> arrays;
    const nrbf::ClassDesc list_desc = nrbf::ListClass(forms.list, forms.array, library);
    for (size_t i = 0; i < pending.size(); ++i) {
        const auto [id, answers] = pending[i];
        if (i == 0) {
            w.Class(id, list_desc);
        } else {
            w.ClassWithId(id, pending[0].first);
        }
        int32_t items;
        if (!answers->empty()) {
            arrays.emplace_back(items = ids.Next(), answers);
        } else if (empty_array == 0) {
            arrays.emplace_back(items = empty_array = ids.Next(), answers);
        } else {
            items = empty_array;
        }
        w.Reference(items);
        w.Int32(static_cast<int32_t>(answers->size()));
        w.Int32(static_cast<int32_t>(answers->size()));
    }

    const nrbf::ClassDesc form_desc = DescOf(kFormShape, library);
    const Question_form spare{};
    int32_t first_form = 0;
    for (const auto& [id, answers] : arrays) {
        const int32_t n = static_cast<int32_t>(answers->size());
        const int32_t cap = nrbf::ListCapacity(answers->size());
        w.Array(id, cap, nrbf::ClassMember(kFormClass, library));
        for (int32_t k = 0; k < cap; ++k) {
            const Question_form& f = k < n ? (*answers)[k] : spare;
            const int32_t fid = -ids.Next();
            if (first_form == 0) {
                w.Class(first_form = fid, form_desc);
            } else {
                w.ClassWithId(fid, first_form);
            }
            WriteMembers(w, text, f);
        }
    }
    w.End();
    return w.Take();
}

Question_Data ToQuestionData(const Btn_Data& b) {
    return CopyMembers<Question_Data>(b);
}

Btn_Data ToBtnData(const Question_Data& q) {
    return CopyMembers<Btn_Data>(q);
}

void AppendQuestionLine(std::string& out, const Question_Data& q) {
    bool first = true;
    ForEachMember<Question_Data>([&](const auto& member) {
        if (!first) out += '|';
        first = false;
        const auto& field = q.*(member.ptr);
        if constexpr (kIsNullableText<decltype(field)>)
            out += field.value_or({});
        else
            out += std::to_string(field);
    });
}

std::string FormatQuestionList(const std::vector<Question_Data>& list) {
    std::string out;
    for (const Question_Data& q : list) {
        AppendQuestionLine(out, q);
        out += '\n';
    }
    out += '\n';
    return out;
}

std::vector<Question_Data> ParseQuestionList(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from editors
    std::vector<Question_Data> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find_first_of("\r\n", pos);
        const std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (eol == std::string_view::npos) {
            pos = text.size();
        } else {
            pos = eol + (text.compare(eol, 2, "\r\n") == 0 ? 2 : 1);
        }
        std::array<std::string_view, kMemberCount<Question_Data>> f;
        size_t fields = 0, start = 0;
        for (;;) {
            const size_t bar = line.find('|', start);
            if (fields < f.size()) f[fields] = line.substr(start, bar - start);
            ++fields;
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        if (fields < f.size()) break;
        Question_Data q;
        bool numbers = true;
        size_t k = 0;
        ForEachMember<Question_Data>([&](const auto& member) {
            auto& field = q.*(member.ptr);
            if constexpr (kIsNullableText<decltype(field)>)
                field = std::string(f[k]);
            else
                numbers = numbers && ParseInt32(f[k], field);
            ++k;
        });
        if (!numbers) break;
        out.push_back(std::move(q));
    }
    return out;
}

std::optional<TextFault> FindTextFault(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return TextFault{1, "UTF-16 text; save it as UTF-8"};
    size_t line = 1;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
        if (c == 0) return TextFault{line, "a NUL byte: binary data, not text"};
        const Utf8Sequence seq = DecodeUtf8(text, i);
        if (!seq.valid) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return TextFault{line, std::string("not UTF-8 text (byte ") + hex + ")"};
        }
        i += seq.size;
    }
    return std::nullopt;
}

std::vector<size_t> QuestionsTheListSplits(const std::vector<Question_Data>& list) {
    std::vector<size_t> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const Question_Data& q = list[i];
        for (const NullableText* t : {&q.question, &q.answer1, &q.answer2, &q.answer3, &q.answer4})
            if (*t && (*t)->find_first_of("\r\n|") != std::string::npos) {
                out.push_back(i + 1);
                break;
            }
    }
    return out;
}

std::string StudentResult(const Player_data& p) {
    size_t right = 0, total = 0;
    if (p.Questions) {
        total = p.Questions->size();
        for (const Question_form& f : *p.Questions) right += IsRightAnswer(f.score);
    }
    return std::to_string(right) + "/" + std::to_string(total);
}

std::string FormatReportExport(const std::vector<Player_data>& players) {
    std::string out;
    for (const Player_data& p : players) {
        out += p.name.value_or({});
        out += " : ";
        out += StudentResult(p);
        out += "\r\n";
    }
    out += '\n';
    return out;
}

namespace {

// Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069): in a cell they can make
// a student's name or answer show as something else.
std::string WithoutBidiControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Sequence seq = DecodeUtf8(s, i);
        const char32_t c = seq.codePoint;
        const bool control =
            seq.valid && ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069));
        if (!control) out.append(s, i, seq.size);
        i += seq.size;
    }
    return out;
}

// One text cell of RFC 4180. A cell that a spreadsheet would take for a formula gets a leading
// apostrophe: answers come from students' devices and must not run as formulas.
std::string CsvText(const NullableText& t) {
    std::string cell = WithoutBidiControls(t.value_or({}));
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) {
        cell.insert(cell.begin(), '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Points are written by us as plain integers, so -10 stays a number and is not escaped.
std::string FormatReportCsv(const std::vector<Player_data>& players) {
    std::string s =
        "\xEF\xBB\xBF"
        "student,question,right answer,answer,points\r\n";
    for (const Player_data& p : players) {
        // A student who answered nothing still has a row, so every student is on the sheet.
        if (!p.Questions || p.Questions->empty()) {
            s += CsvText(p.name) + std::string(kMemberCount<Question_form>, ',') + "\r\n";
            continue;
        }
        for (const Question_form& q : *p.Questions) {
            s += CsvText(p.name);
            ForEachMember<Question_form>([&](const auto& member) {
                const auto& field = q.*(member.ptr);
                if constexpr (kIsNullableText<decltype(field)>)
                    s += "," + CsvText(field);
                else
                    s += "," + std::to_string(field);
            });
            s += "\r\n";
        }
    }
    return s;
}

}  // namespace qm
