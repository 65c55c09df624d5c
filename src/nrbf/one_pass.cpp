#include "nrbf/one_pass.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "nrbf/cursor.h"
#include "nrbf/list.h"

namespace qm::nrbf::detail {

namespace {

// The member of a shape that holds a list, or -1.
int ListMember(const Shape& s) {
    for (size_t k = 0; k < s.members.size(); ++k) {
        if (s.members[k].field == Field::List) return static_cast<int>(k);
    }
    return -1;
}

// The decoder takes the streams that writers produce for these lists: every object one of the
// schema's records, a list of them or a list's array, each reference to an object of the kind
// its place wants. Anything else (or anything wrong) makes it give up, and the graph reader then
// reads the stream or says why it refuses it; so what is accepted, and every refusal's reason,
// stay the graph reader's. Because each object's kind is checked where it is used, such a stream
// cannot hold a cycle, and its nesting stays a few levels deep.
class OnePass : public Cursor {
  public:
    OnePass(std::span<const uint8_t> bytes, const Schema& schema, const StoreMaker& make,
            bool keep_texts)
        : Cursor(bytes),
          schema_(schema),
          make_(make),
          lookup_(LookupFor(schema)),
          keep_texts_(keep_texts),
          null_budget_(bytes.size() + 65536),
          top_(schema.shapes.size()),
          top_uses_(schema.shapes.size()) {
        for (const Shape* s : schema.shapes) list_member_.push_back(ListMember(*s));
    }

    bool Run();
    // The shape of the root list's records, after Run.
    size_t root_shape() const { return root_.shape; }
    // Whether the root list's _size and _items agree, as a list's checks want them.
    bool RootSpan() {
        Array* a = nullptr;
        size_t count = 0;
        return Span(root_.index, a, count);
    }
    // The root list's records; null where the graph reader must have its say.
    std::unique_ptr<RecordStore> Take();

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
        std::array<uint8_t, kMaxRecordMembers> op{};  // the record's member, or 0/1/2 of a list
    };
    struct List {
        uint8_t shape;
        uint32_t items;  // a key until Finish, then array index + 1; 0 for null
        int32_t size;
    };
    // Records of one shape, and for a shape with a list member the key (then list index + 1) of
    // each record's list.
    struct Records {
        std::unique_ptr<RecordStore> recs;
        std::vector<uint32_t> lists;
    };
    static constexpr uint32_t kRef = 0x80000000u;  // an entry's key, or top-level record index
    static constexpr uint32_t kDropped = kRef;     // a record past what any list wants
    struct Array {
        uint8_t shape;
        uint32_t uses = 0;
        uint32_t kept = 0;              // entries that may hold records
        std::vector<uint32_t> entries;  // inline record index + 1, kRef | ..., or 0 for null
        Records records;                // its inline records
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
    bool Classify(const ClassDesc& d, uint16_t& cls);
    bool ListObject(const Plan& plan, int32_t id, Slot& self);
    bool Record(const Plan& plan, uint32_t array, int32_t id, Slot& self);
    bool TextValue(SharedText& out, const TextFix& fix);
    // An object member's key: a reference, a null, or (list_shape >= 0) a list of that shape
    // written in place.
    bool ObjectKey(uint32_t& key, int list_shape);
    bool StringRecord(uint32_t& index);
    bool ArrayHeader(ArrayDesc& desc, size_t& shape);
    bool ArrayRecord();
    bool ArrayEntry(uint8_t rt, uint32_t index, size_t shape, uint32_t length, uint32_t& i);
    bool Finish();
    bool ResolveLists(Records& r, size_t shape);
    Records& RecordsOf(uint32_t array, size_t shape) {
        return array == UINT32_MAX ? top_[shape] : arrays_[array].records;
    }
    RecordStore& Ensure(Records& r, size_t shape) {
        if (!r.recs) r.recs = make_.Make(shape);
        return *r.recs;
    }
    SharedText MakeText(uint32_t index) const { return TextBlocks::Share(strings_[index]); }
    // The array and count of a list's elements, as the list's checks allow them.
    bool Span(uint32_t list, Array*& array, size_t& count);
    std::unique_ptr<RecordStore> Elements(uint32_t list);
    bool LinkLists();

    const Schema& schema_;
    const StoreMaker& make_;
    TypeLookup lookup_;
    bool keep_texts_;
    size_t null_budget_;
    int32_t root_id_ = 0;
    Slot root_;
    size_t count_ = 0;
    std::vector<int> list_member_;  // by shape
    std::vector<Slot> slots_;       // by key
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
    std::vector<Records> top_;                     // by shape
    std::vector<std::vector<uint32_t>> top_uses_;  // by shape, top record
    uint32_t last_key_ = 0;
};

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
        if (rt != uint8_t(RecordType::BinaryLibrary)) return true;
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

bool OnePass::Classify(const ClassDesc& d, uint16_t& cls) {
    if (plans_.size() >= 0xFFFF || d.member_names.size() > kMaxRecordMembers) return false;
    Plan plan;
    plan.count = static_cast<uint8_t>(d.member_names.size());
    if (const auto list = ParseListClassName(d.name)) {
        for (size_t s = 0; s < schema_.shapes.size(); ++s) {
            const std::string_view element = schema_.shapes[s]->class_name;
            if (list->element_class != element) continue;
            const auto layout = CheckListClass(d, libraries_, element, schema_.library);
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
        while (s < schema_.shapes.size() && schema_.shapes[s]->class_name != d.name) ++s;
        if (s == schema_.shapes.size()) return false;
        const auto perm = Place(d, libraries_, schema_, *schema_.shapes[s]);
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
    if (rt == uint8_t(RecordType::ClassWithId)) {
        int32_t meta = 0;
        uint32_t key = 0;
        if (!Int(meta, "class record") || !Key(meta, p_, "class id", key)) return false;
        const Slot* m = Find(key);
        if (m == nullptr || (m->kind != kList && m->kind != kTop && m->kind != kInline)) {
            return false;
        }
        cls = m->cls;
    } else {
        ClassDesc d;
        if (!ClassInfo(rt, d, lookup_) || !Classify(d, cls)) return false;
    }
    const Plan plan = plans_[cls];
    self = {kList, plan.shape, cls, 0};
    if (plan.list) return ListObject(plan, id, self);
    self.kind = array == UINT32_MAX ? kTop : kInline;
    return Record(plan, array, id, self);
}

bool OnePass::ListObject(const Plan& plan, int32_t id, Slot& self) {
    self.index = static_cast<uint32_t>(lists_.size());
    if (!Register(id, self)) return false;
    List l{plan.shape, 0, 0};
    for (size_t i = 0; i < plan.count; ++i) {
        int32_t v = 0;
        if (plan.op[i] == 0) {
            if (!ObjectKey(l.items, -1)) return false;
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

bool OnePass::Record(const Plan& plan, uint32_t array, int32_t id, Slot& self) {
    // An array's records share one store of its element class: a record of another class in it
    // is not this reader's form (the graph reader says what is wrong with it).
    if (array != UINT32_MAX && arrays_[array].shape != plan.shape) return false;
    Records& store = RecordsOf(array, plan.shape);
    RecordStore& recs = Ensure(store, plan.shape);
    self.index = static_cast<uint32_t>(recs.size());
    if (!Register(id, self)) return false;
    recs.AppendDefault();
    const Shape& shape = *schema_.shapes[plan.shape];
    if (list_member_[plan.shape] >= 0) store.lists.push_back(0);
    for (size_t i = 0; i < plan.count; ++i) {
        const uint8_t k = plan.op[i];
        switch (shape.members[k].field) {
            case Field::Text: {
                SharedText t;
                if (!TextValue(t, {array, self.index, plan.shape, k, 0})) return false;
                if (t) recs.SetText(self.index, k, std::move(t));
                break;
            }
            case Field::Int32:
                if (Left() < 4) return false;
                recs.SetInt32(self.index, k, LoadI32(p_));
                p_ += 4;
                break;
            case Field::List: {
                // A list written in place registers no record, so the entry stays where it is.
                uint32_t key = 0;
                if (!ObjectKey(key, shape.list_of)) return false;
                store.lists[self.index] = key;
                break;
            }
        }
    }
    return true;
}

bool OnePass::TextValue(SharedText& out, const TextFix& fix) {
    uint8_t rt = 0;
    if (!ValueByte(rt)) return false;
    switch (static_cast<RecordType>(rt)) {
        case RecordType::BinaryObjectString: {
            uint32_t index = 0;
            if (!StringRecord(index)) return false;
            out = MakeText(index);
            return true;
        }
        case RecordType::MemberReference: {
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
        case RecordType::ObjectNull:
            return true;
        default:
            return false;
    }
}

bool OnePass::ObjectKey(uint32_t& key, int list_shape) {
    uint8_t rt = 0;
    if (!ValueByte(rt)) return false;
    switch (static_cast<RecordType>(rt)) {
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::SystemClassWithMembersAndTypes: {
            Slot s;
            if (list_shape < 0 || !ClassObject(rt, UINT32_MAX, s) || s.kind != kList ||
                s.shape != list_shape) {
                return false;
            }
            key = last_key_;
            return true;
        }
        case RecordType::MemberReference: {
            int32_t ref = 0;
            return Int(ref, "reference") && Key(ref, p_, "referenced id", key);
        }
        case RecordType::ObjectNull:
            key = 0;
            return true;
        default:
            return false;
    }
}

bool OnePass::StringRecord(uint32_t& index) {
    int32_t id = 0;
    std::string_view s;
    if (!Int(id, "string record") || !Text(s, "string") || s.size() > kMaxText) return false;
    index = static_cast<uint32_t>(strings_.size());
    if (!Register(id, {kString, 0, 0, index})) return false;
    strings_.push_back(keep_texts_ ? texts_.Add(s) : TextBlocks::Ref());
    return true;
}

bool OnePass::ArrayHeader(ArrayDesc& desc, size_t& shape) {
    int32_t rank = 0, length = 0;
    uint8_t form = 0, element = 0;
    if (!Byte(form, "array record") || form != 0 || !Int(rank, "array record") || rank != 1 ||
        !Int(length, "array record") || length < 0 || !Byte(element, "array record") ||
        element > 7) {
        return false;
    }
    desc.length = static_cast<uint32_t>(length);
    if (!TypeInfo(static_cast<BinaryType>(element), desc.element)) return false;
    shape = 0;
    while (shape < schema_.shapes.size() &&
           schema_.shapes[shape]->class_name != desc.element.class_name) {
        ++shape;
    }
    return shape < schema_.shapes.size() &&
           IsListArray(desc, libraries_, schema_.shapes[shape]->class_name, schema_.library);
}

bool OnePass::ArrayRecord() {
    int32_t id = 0;
    ArrayDesc desc;
    size_t shape = 0;
    if (!Int(id, "array record") || !ArrayHeader(desc, shape)) return false;
    const auto index = static_cast<uint32_t>(arrays_.size());
    if (!Register(id, {kArray, static_cast<uint8_t>(shape), 0, index})) return false;
    Array& a = arrays_.emplace_back();
    a.shape = static_cast<uint8_t>(shape);
    a.kept = desc.length;
    if (const auto it = wanted_.find(last_key_); it != wanted_.end()) {
        a.kept = std::min<uint32_t>(desc.length, static_cast<uint32_t>(std::max(it->second, 0)));
    }
    a.entries.reserve(std::min<size_t>(desc.length, Left()));
    // An inline record takes at least nine bytes; one more place holds each spare record while
    // it is read.
    Ensure(a.records, shape).Reserve(std::min<size_t>(a.kept + size_t{1}, Left() / 9));
    for (uint32_t i = 0; i < desc.length;) {
        uint8_t rt = 0;
        if (!ValueByte(rt) || !ArrayEntry(rt, index, shape, desc.length, i)) return false;
    }
    return true;
}

// One entry (or run of nulls) of array `index` of `length` entries at entry i, which it advances.
bool OnePass::ArrayEntry(uint8_t rt, uint32_t index, size_t shape, uint32_t length, uint32_t& i) {
    Array& a = arrays_[index];
    switch (static_cast<RecordType>(rt)) {
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
            uint32_t count = 0;
            if (rt == uint8_t(RecordType::ObjectNullMultiple256)) {
                uint8_t c = 0;
                if (!Byte(c, "null run")) return false;
                count = c;
            } else {
                int32_t c = 0;
                if (!Int(c, "null run") || c < 0) return false;
                count = static_cast<uint32_t>(c);
            }
            if (count == 0 || count > length - i || count > null_budget_) return false;
            null_budget_ -= count;
            a.entries.insert(a.entries.end(), count, 0);
            i += count;
            return true;
        }
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::SystemClassWithMembersAndTypes: {
            Slot self;
            const size_t fixes = fixes_.size();
            if (!ClassObject(rt, index, self) || self.kind != kInline || self.shape != shape) {
                return false;
            }
            // A spare record is dropped once its texts' references are noted for the check; a
            // record with a list stays, as its list's reference is checked at the end.
            if (i < a.kept || list_member_[shape] >= 0) {
                a.entries.push_back(self.index + 1);
            } else {
                a.records.recs->Resize(a.records.recs->size() - 1);
                for (size_t f = fixes; f < fixes_.size(); ++f) fixes_[f].record = UINT32_MAX;
                a.entries.push_back(kDropped);
            }
            break;
        }
        case RecordType::MemberReference: {
            int32_t ref = 0;
            uint32_t key = 0;
            if (!Int(ref, "reference") || !Key(ref, p_, "referenced id", key)) return false;
            a.entries.push_back(kRef | key);
            break;
        }
        case RecordType::ObjectNull:
            a.entries.push_back(0);
            break;
        default:
            return false;
    }
    ++i;
    return true;
}

bool OnePass::Run() {
    if (!Header(root_id_)) return false;
    for (;;) {
        if (p_ == end_) return false;
        const uint8_t rt = *p_++;
        Slot s;
        uint32_t index = 0;
        switch (static_cast<RecordType>(rt)) {
            case RecordType::BinaryLibrary:
                if (!Library()) return false;
                break;
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::SystemClassWithMembersAndTypes:
                if (!ClassObject(rt, UINT32_MAX, s)) return false;
                break;
            case RecordType::BinaryObjectString:
                if (!StringRecord(index)) return false;
                break;
            case RecordType::BinaryArray:
                if (!ArrayRecord()) return false;
                break;
            case RecordType::MessageEnd:
                return Finish();
            default:
                return false;
        }
    }
}

// Each record's list key becomes its list's index + 1.
bool OnePass::ResolveLists(Records& r, size_t shape) {
    if (list_member_[shape] < 0) return true;
    const uint8_t want = schema_.shapes[shape]->list_of;
    for (uint32_t& key : r.lists) {
        if (key == 0) continue;
        const Slot* s = Find(key);
        if (s == nullptr || s->kind != kList || s->shape != want) return false;
        key = s->index + 1;
    }
    return true;
}

bool OnePass::Finish() {
    for (const TextFix& f : fixes_) {
        const Slot* s = Find(f.key);
        if (s == nullptr || s->kind != kString) return false;
        if (f.record == UINT32_MAX) continue;
        RecordsOf(f.array, f.shape).recs->SetText(f.record, f.member, MakeText(s->index));
    }
    fixes_ = {};
    for (size_t shape = 0; shape < top_.size(); ++shape) {
        top_uses_[shape].assign(top_[shape].recs ? top_[shape].recs->size() : 0, 0);
    }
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
    for (size_t shape = 0; shape < top_.size(); ++shape) {
        if (!ResolveLists(top_[shape], shape)) return false;
    }
    for (Array& a : arrays_) {
        if (!ResolveLists(a.records, a.shape)) return false;
    }
    if (root_id_ == INT32_MIN) return false;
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

std::unique_ptr<RecordStore> OnePass::Elements(uint32_t list) {
    Array* a = nullptr;
    size_t count = 0;
    if (!Span(list, a, count)) return nullptr;
    const size_t shape = lists_[list].shape;
    if (a == nullptr) return make_.Make(shape);
    if (count > a->kept || !a->records.recs) return nullptr;
    RecordStore& own = *a->records.recs;
    // The usual form: the list's records are its array's own, in order, and no other list
    // shares the array.
    bool own_in_order = a->uses == 1;
    for (size_t i = 0; i < count && own_in_order; ++i) own_in_order = a->entries[i] == i + 1;
    if (own_in_order) {
        own.Resize(count);
        return std::move(a->records.recs);
    }
    auto out = make_.Make(shape);
    out->Reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t e = a->entries[i];
        if (e == 0) return nullptr;
        if (e & kRef) {
            const uint32_t t = e & ~kRef;
            out->AppendFrom(*top_[shape].recs, t, top_uses_[shape][t] == 1);
        } else {
            out->AppendFrom(own, e - 1, a->uses == 1);
        }
    }
    return out;
}

// Each record's list from its list object; a list several records name stays one list.
bool OnePass::LinkLists() {
    std::vector<std::shared_ptr<RecordStore>> done(lists_.size());
    auto link = [&](Records& store, size_t shape) {
        const int member = list_member_[shape];
        if (member < 0 || !store.recs) return true;
        for (size_t i = 0; i < store.lists.size(); ++i) {
            const uint32_t l = store.lists[i];
            if (l == 0) continue;
            if (!done[l - 1]) {
                done[l - 1] = Elements(l - 1);
                if (!done[l - 1]) return false;
            }
            store.recs->SetList(i, static_cast<size_t>(member), done[l - 1]);
        }
        return true;
    };
    for (size_t shape = 0; shape < top_.size(); ++shape) {
        if (!link(top_[shape], shape)) return false;
    }
    for (Array& a : arrays_) {
        if (!link(a.records, a.shape)) return false;
    }
    return true;
}

std::unique_ptr<RecordStore> OnePass::Take() {
    if (list_member_[root_.shape] >= 0 && !LinkLists()) return nullptr;
    return Elements(root_.index);
}

}  // namespace

std::optional<size_t> OnePassRoot(std::span<const uint8_t> bytes, const Schema& schema,
                                  const StoreMaker& make) {
    OnePass one(bytes, schema, make, false);
    if (one.Run() && one.RootSpan()) return one.root_shape();
    return std::nullopt;
}

std::unique_ptr<RecordStore> OnePassList(std::span<const uint8_t> bytes, const Schema& schema,
                                         size_t root, const StoreMaker& make) {
    OnePass one(bytes, schema, make, true);
    if (one.Run() && one.root_shape() == root) return one.Take();
    return nullptr;
}

std::optional<AnyList> OnePassAny(std::span<const uint8_t> bytes, const Schema& schema,
                                  std::span<const bool> wanted, const StoreMaker& make) {
    OnePass one(bytes, schema, make, true);
    if (!one.Run() || !one.RootSpan() || one.root_shape() >= schema.root_shapes) {
        return std::nullopt;
    }
    const size_t shape = one.root_shape();
    if (!wanted[shape]) return AnyList{shape, nullptr};
    if (auto records = one.Take()) return AnyList{shape, std::move(records)};
    return std::nullopt;
}

}  // namespace qm::nrbf::detail
