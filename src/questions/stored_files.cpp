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

bool FromLibrary(const nrbf::Graph& g, int32_t id, std::string_view simple) {
    const auto name = g.library_name(id);
    return name && nrbf::SimpleLibraryName(*name) == simple;
}

bool TypeMatches(const nrbf::Graph& g, const nrbf::ClassDesc& d, const nrbf::MemberType& t,
                 Field f) {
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
                (t.type == BinaryType::Class && FromLibrary(g, t.library_id, "mscorlib"));
            const auto list = nrbf::ParseListClassName(t.class_name);
            return system && list && list->element_class == kFormClass &&
                   nrbf::SimpleLibraryName(list->library) == kLibraryName;
        }
    }
    return false;
}

// Maps a stream's class description onto a record shape once per description: where each of
// the record's members sits among the stream's members (the platform matches them by name).
class Binder {
  public:
    Binder(const nrbf::Graph& g, const Shape& s) : g_(g), s_(s) {}

    const uint8_t* For(Value v, std::string& error) {
        const uint32_t cls = g_.class_index(v);
        if (last_ != nullptr && last_->cls == cls) return last_->perm.data();
        for (Entry& e : cache_) {
            if (e.cls == cls) return (last_ = &e)->perm.data();
        }
        const nrbf::ClassDesc& d = g_.class_of(v);
        const std::string what = "\"" + std::string(d.name) + "\"";
        if (d.name != s_.class_name || !FromLibrary(g_, d.library_id, kLibraryName)) {
            error = what + " where " + std::string(s_.class_name) + " belongs";
            return nullptr;
        }
        Entry e{cls, {}};
        if (d.member_names.size() != s_.members.size()) {
            error = what + " has " + std::to_string(d.member_names.size()) + " members, not " +
                    std::to_string(s_.members.size());
            return nullptr;
        }
        for (size_t k = 0; k < s_.members.size(); ++k) {
            const Member& m = s_.members[k];
            size_t at = 0, found = 0;
            for (size_t i = 0; i < d.member_names.size(); ++i) {
                if (d.member_names[i] == m.name) at = i, ++found;
            }
            if (found != 1) {
                error = what + " does not have one member \"" + std::string(m.name) + "\"";
                return nullptr;
            }
            if (!TypeMatches(g_, d, d.member_types[at], m.field)) {
                error = what + " member \"" + std::string(m.name) + "\" has the wrong type";
                return nullptr;
            }
            e.perm[k] = static_cast<uint8_t>(at);
        }
        cache_.push_back(e);
        last_ = nullptr;  // the push may have moved the entries
        return cache_.back().perm.data();
    }

  private:
    struct Entry {
        uint32_t cls;
        std::array<uint8_t, kMaxMembers> perm;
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

Result<nrbf::Graph> ReadGraph(std::span<const uint8_t> bytes) {
    auto g = nrbf::Read(bytes, Options());
    if (!g) return Error{g.error()};
    return std::move(g).value();
}

template <typename Rec>
Result<std::vector<Rec>> ReadQuestions(std::span<const uint8_t> bytes, const Shape& shape) {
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

Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes) {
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

Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes) {
    return ReadQuestions<Question_Data>(bytes, kQuestionShape);
}

Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes) {
    return ReadQuestions<Btn_Data>(bytes, kButtonShape);
}

Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes) {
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

std::vector<uint8_t> WriteQuestionBank(const std::vector<Question_Data>& list) {
    return WriteQuestions(list, kQuestionShape);
}

std::vector<uint8_t> WriteQuestionFile(const std::vector<Btn_Data>& list) {
    return WriteQuestions(list, kButtonShape);
}

// Laid out as the platform's writer does it: Player_data is a class, so the root array refers
// to players written after it; their answer lists follow, then each list's array with its
// Question_form structs inline. A list shared by several players is written once.
std::vector<uint8_t> WriteReport(const std::vector<Player_data>& list) {
    const auto size = static_cast<int32_t>(list.size());
    const int32_t capacity = nrbf::ListCapacity(list.size());
    size_t hint = 1024;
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
    std::vector<int32_t> player_ids(list.size());
    for (int32_t& id : player_ids) w.Reference(id = ids.Next());
    if (capacity > size) w.Nulls(capacity - size);

    std::unordered_map<const std::vector<Question_form>*, int32_t> list_ids;
    std::vector<std::pair<int32_t, const std::vector<Question_form>*>> pending;
    const nrbf::ClassDesc player_desc = DescOf(kPlayerShape, library);
    for (size_t i = 0; i < list.size(); ++i) {
        const Player_data& p = list[i];
        if (i == 0) {
            w.Class(player_ids[0], player_desc);
        } else {
            w.ClassWithId(player_ids[i], player_ids[0]);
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
            out += TextOrEmpty(field);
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
        out += TextOrEmpty(p.name);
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
std::string WithoutBidiControls(const std::string& s) {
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
    std::string cell = WithoutBidiControls(TextOrEmpty(t));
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
