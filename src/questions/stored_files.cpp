/*
 * Reads the stored lists by describing each record class to the nrbf layer as data and letting
 * that layer fill plain vectors. The field tables are generated from the records' member
 * declarations, and the names, shapes and schema are built once, on first use. A reader hands over
 * the schema, a shape number and the maker; the layer asks the maker for stores, fills them by
 * record and member number, and the finished vector is moved out. Shape numbers tie the tables,
 * the maker and the casts together, so they must agree everywhere.
 */
#include "questions/stored_files.h"

#include <array>
#include <type_traits>

#include "nrbf/list.h"
#include "nrbf/record_lists.h"
#include "questions/stored_schema.h"

namespace qm {

namespace stored {

namespace {

// Maps a member's C++ type to the field kind the nrbf layer reads, so a record's declaration alone
// decides its layout.
template <typename T>
constexpr nrbf::Field FieldOf() {
    if constexpr (std::is_same_v<T, NullableText>)
        return nrbf::Field::Text;
    else if constexpr (std::is_same_v<T, int32_t>)
        return nrbf::Field::Int32;
    else {
        // The condition depends on T, so it is checked only for a type that reaches this branch; a
        // record given a member of a new type then fails to build.
        static_assert(std::is_same_v<T, QuestionFormList>, "a member type the files cannot hold");
        return nrbf::Field::List;
    }
}

// A record's members as the streams name and type them, from the record's own declaration.
template <typename Rec>
constexpr auto kFields = std::apply(
    [](const auto&... m) {
        // The specs stand in declaration order, so a spec's place here is the member number that
        // MemberAt later counts to.
        return std::array<nrbf::FieldSpec, sizeof...(m)>{
            nrbf::FieldSpec{m.name, FieldOf<typename std::remove_cvref_t<decltype(m)>::type>()}...};
    },
    RecordMembers<Rec>::list);

static_assert(kMemberCount<Question_Data> <= nrbf::kMaxRecordMembers &&
              kMemberCount<Player_data> <= nrbf::kMaxRecordMembers);

// Owns the built names of one record class; for ButtonsList+Btn_Data the array name is
// "ButtonsList+Btn_Data[]".
struct Names {
    std::string list, array;
    explicit Names(std::string_view cls)
        : list(nrbf::ListClassName(cls, kLibrary)), array(std::string(cls) + "[]") {}
};

// The table is indexed directly by shape number, so its entries must follow the order of
// ShapeIndex. Being static, it keeps the returned references valid after the call.
const Names& NamesOf(ShapeIndex s) {
    static const Names names[] = {Names(kQuestionClass), Names(kButtonClass), Names(kPlayerClass),
                                  Names(kFormClass)};
    return names[s];
}

// The order array points into this same object's shapes, so a copy would still point at the one it
// was copied from. Members are initialised as declared: shapes before order, and order before the
// schema that takes it. Of the four shapes the player's alone carries a further shape number,
// kForm, for the records in its list.
struct Shapes {
    nrbf::Shape shapes[4];
    const nrbf::Shape* order[4];
    nrbf::Schema schema;
    Shapes()
        : shapes{{kQuestionClass, NamesOf(kQuestion).list, "question", kFields<Question_Data>},
                 {kButtonClass, NamesOf(kButton).list, "question", kFields<Btn_Data>},
                 {kPlayerClass, NamesOf(kPlayer).list, "player", kFields<Player_data>, kForm},
                 {kFormClass, NamesOf(kForm).list, "answer", kFields<Question_form>}},
          order{&shapes[0], &shapes[1], &shapes[2], &shapes[3]},
          schema{kLibraryName, order, 3,
                 "root: not a list of questions, question-file entries or players"} {}
};

// Built at the first call, so code that runs before this file's own globals are set up can still
// use the schema.
const Shapes& All() {
    static const Shapes all;
    return all;
}

}  // namespace

const nrbf::Schema& Schema() {
    return All().schema;
}
const nrbf::Shape& ShapeOf(ShapeIndex s) {
    return All().shapes[s];
}
const std::string& ListClassOf(ShapeIndex s) {
    return NamesOf(s).list;
}
const std::string& ArrayClassOf(ShapeIndex s) {
    return NamesOf(s).array;
}

}  // namespace stored

namespace {

using stored::ShapeIndex;

// Finds member k of a record if its type is T. Members of other types count too: with a text at 0
// and a number at 1, asking for int32_t at 1 gives the number, while asking at 0 gives null. The
// setters of Store dereference the result at once, so the kind of a set value must match the
// member's field spec.
template <typename Rec, typename T>
T* MemberAt(Rec& r, size_t k) {
    T* out = nullptr;
    size_t i = 0;
    ForEachMember<Rec>([&](const auto& m) {
        if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(m)>::type, T>) {
            // This stands inside the constexpr branch because the address of a member of another
            // type could not be assigned to a T pointer.
            if (i == k) out = &(r.*(m.ptr));
        }
        ++i;
    });
    return out;
}

template <typename Rec>
class Store;

// True when at least one member is an answer list; SetList uses it to leave out code that makes no
// sense for the other records.
template <typename Rec>
constexpr bool kHasList = std::apply(
    [](const auto&... m) {
        return (std::is_same_v<typename std::remove_cvref_t<decltype(m)>::type, QuestionFormList> ||
                ...);
    },
    RecordMembers<Rec>::list);

// A vector of one record type, filled by the nrbf layer's readers.
template <typename Rec>
class Store final : public nrbf::RecordStore {
  public:
    std::vector<Rec> recs;

    size_t size() const override { return recs.size(); }
    void Reserve(size_t n) override { recs.reserve(n); }
    void Resize(size_t n) override { recs.resize(n); }
    void AppendDefault() override { recs.emplace_back(); }
    // The setters index recs without growing it, so the record must have been added first by
    // Resize, AppendDefault or AppendFrom.
    void SetText(size_t record, size_t member, SharedText text) override {
        *MemberAt<Rec, NullableText>(recs[record], member) = std::move(text);
    }
    void SetInt32(size_t record, size_t member, int32_t value) override {
        *MemberAt<Rec, int32_t>(recs[record], member) = value;
    }
    // The list must be a store of Question_form, as the cast is unchecked. The pointer kept in the
    // record addresses the vector inside that store but owns the whole store, so the answers live
    // as long as a record names them. For a record class without a list member the call does
    // nothing.
    void SetList(size_t record, size_t member,
                 const std::shared_ptr<nrbf::RecordStore>& list) override {
        if constexpr (kHasList<Rec>) {
            // The answers share the store that holds them, so a list several players name
            // stays one list.
            auto& forms = static_cast<Store<Question_form>&>(*list).recs;
            *MemberAt<Rec, QuestionFormList>(recs[record], member) = QuestionFormList(list, &forms);
        }
    }
    // The other store must hold the same record type. With take set the record is moved from but
    // keeps its slot there, so the numbers of its neighbours do not shift; otherwise it is copied,
    // and a copied player shares its answer list with the original.
    void AppendFrom(nrbf::RecordStore& from, size_t record, bool take) override {
        Rec& r = static_cast<Store&>(from).recs[record];
        if (take) {
            recs.push_back(std::move(r));
        } else {
            recs.push_back(r);
        }
    }
};

class Maker final : public nrbf::StoreMaker {
  public:
    // The unchecked casts in Take and SetList rely on this pairing of shape number and record
    // type. Whatever is not a root shape gets a store of answers.
    std::unique_ptr<nrbf::RecordStore> Make(size_t shape) const override {
        switch (shape) {
            case stored::kQuestion:
                return std::make_unique<Store<Question_Data>>();
            case stored::kButton:
                return std::make_unique<Store<Btn_Data>>();
            case stored::kPlayer:
                return std::make_unique<Store<Player_data>>();
            default:
                return std::make_unique<Store<Question_form>>();
        }
    }
};

const Maker kMaker;

// Rec must be the type the maker chose for the store's shape; the store is left without its
// records.
template <typename Rec>
std::vector<Rec> Take(nrbf::RecordStore& store) {
    return std::move(static_cast<Store<Rec>&>(store).recs);
}

template <typename Rec>
Result<std::vector<Rec>> ReadList(std::span<const uint8_t> bytes, ShapeIndex shape,
                                  nrbf::ReadPath path) {
    auto records = nrbf::ReadRecordList(bytes, stored::Schema(), shape, kMaker, path);
    if (!records) return Error{records.error()};
    return Take<Rec>(**records);
}

Result<StreamKind> DetectKind(std::span<const uint8_t> bytes, nrbf::ReadPath path) {
    const auto shape = nrbf::DetectRootList(bytes, stored::Schema(), kMaker, path);
    if (!shape) return Error{shape.error()};
    // Indexed by the shape number found, so the kinds stand in the order of the three root shapes.
    constexpr StreamKind kinds[] = {StreamKind::QuestionBank, StreamKind::QuestionFile,
                                    StreamKind::Report};
    return kinds[*shape];
}

}  // namespace

Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes) {
    return DetectKind(bytes, nrbf::ReadPath::OnePass);
}
Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes) {
    return ReadList<Question_Data>(bytes, stored::kQuestion, nrbf::ReadPath::OnePass);
}
Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes) {
    return ReadList<Btn_Data>(bytes, stored::kButton, nrbf::ReadPath::OnePass);
}
Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes) {
    return ReadList<Player_data>(bytes, stored::kPlayer, nrbf::ReadPath::OnePass);
}

Result<StoredQuestions> ReadStoredQuestions(std::span<const uint8_t> bytes) {
    // One flag per root shape, in shape order: questions of either kind are wanted, a report's
    // players are not, so a report comes back as its kind with no questions.
    constexpr bool wanted[] = {true, true, false};
    auto any = nrbf::ReadAnyRootList(bytes, stored::Schema(), wanted, kMaker);
    if (!any) return Error{any.error()};
    switch (any->shape) {
        case stored::kQuestion:
            return StoredQuestions{StreamKind::QuestionBank, Take<Question_Data>(*any->records)};
        case stored::kButton: {
            const std::vector<Btn_Data> file = Take<Btn_Data>(*any->records);
            std::vector<Question_Data> list;
            list.reserve(file.size());
            for (const Btn_Data& b : file) list.push_back(ToQuestionData(b));
            return StoredQuestions{StreamKind::QuestionFile, std::move(list)};
        }
        default:
            return StoredQuestions{StreamKind::Report, {}};
    }
}

namespace by_graph {
Result<StreamKind> DetectStreamKind(std::span<const uint8_t> bytes) {
    return DetectKind(bytes, nrbf::ReadPath::Graph);
}
Result<std::vector<Question_Data>> ReadQuestionBank(std::span<const uint8_t> bytes) {
    return ReadList<Question_Data>(bytes, stored::kQuestion, nrbf::ReadPath::Graph);
}
Result<std::vector<Btn_Data>> ReadQuestionFile(std::span<const uint8_t> bytes) {
    return ReadList<Btn_Data>(bytes, stored::kButton, nrbf::ReadPath::Graph);
}
Result<std::vector<Player_data>> ReadReport(std::span<const uint8_t> bytes) {
    return ReadList<Player_data>(bytes, stored::kPlayer, nrbf::ReadPath::Graph);
}
}  // namespace by_graph

Question_Data ToQuestionData(const Btn_Data& b) {
    return CopyMembers<Question_Data>(b);
}

Btn_Data ToBtnData(const Question_Data& q) {
    return CopyMembers<Btn_Data>(q);
}

}  // namespace qm
