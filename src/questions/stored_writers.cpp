/*
 * Writes each list as a list object, then its array, then the records in place in that array. The
 * first record of a class carries the full class description and later ones name that record's id,
 * so ids must be taken and records written in matching order. Question lists go through one
 * template and repeat their texts; a report shares texts and answer lists, and is written in three
 * passes: players, the lists they refer to, then those lists' arrays.
 */
#include <string_view>
#include <unordered_map>
#include <utility>

#include "nrbf/list.h"
#include "nrbf/writer.h"
#include "questions/stored_files.h"
#include "questions/stored_schema.h"

namespace qm {

using namespace stored;

namespace {

// Texts are written once and referred to afterwards when `share` is set, as the platform does
// for one string object used twice.
class TextWriter {
  public:
    TextWriter(nrbf::Writer& w, nrbf::IdSource& ids, bool share)
        : w_(w), ids_(ids), share_(share) {}
    // A null text is written as null and takes no id; an empty text that is set is still a string.
    // With sharing on, "A", "B", "A" gives two strings and then a reference to the first one's id.
    void operator()(const NullableText& t) {
        if (!t) return w_.Null();
        if (share_) {
            auto [it, fresh] = seen_.try_emplace(*t, 0);
            if (!fresh) return w_.Reference(it->second);
            // The id is taken only for a new text, so repeats use none up; the 0 put in above is
            // just a placeholder until here.
            it->second = ids_.Next();
            return w_.String(it->second, *t);
        }
        w_.String(ids_.Next(), *t);
    }

  private:
    nrbf::Writer& w_;
    nrbf::IdSource& ids_;
    bool share_;
    // The keys are views of the records' own texts, so the records written must stay alive and
    // unchanged while this writer is in use.
    std::unordered_map<std::string_view, int32_t> seen_;
};

// An estimate for the size hint only: a text of 5 bytes counts as 15, a null as 1.
size_t TextSize(const NullableText& t) {
    return t ? t->size() + 10 : 1;
}

// The record's members in order; a list member goes to writeList(list).
template <typename Rec, typename WriteList>
void WriteMembers(nrbf::Writer& w, TextWriter& text, const Rec& r, WriteList&& writeList) {
    // Values go out without names, so their order must be that of the class description; both
    // follow the record's member declaration.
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

// For records without a list member: one that had it would get no value written for it here, and
// the values after it would be read as the wrong members.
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

// The array is written to its full capacity, not just its size: were the capacity 4 for 3
// questions, a default record would fill the fourth slot, while the size fields would still say 3.
template <typename Rec>
std::vector<uint8_t> WriteQuestions(const std::vector<Rec>& list, ShapeIndex shape) {
    const auto size = static_cast<int32_t>(list.size());
    const int32_t capacity = nrbf::ListCapacity(list.size());
    // With a capacity of 4 this starts at 512 + 160 = 672 bytes, before the texts are added.
    size_t hint = 512 + 40 * static_cast<size_t>(capacity);
    for (const Rec& q : list) hint += TextsSize(q);
    const std::string_view cls = ShapeOf(shape).class_name;
    nrbf::IdSource ids;
    // Initialised from left to right, so the root takes the first id. The array's id is needed
    // before the array is written, as the root refers to it.
    const int32_t root = ids.Next(), library = ids.Next(), array = ids.Next();
    nrbf::Writer w(root, hint);
    TextWriter text(w, ids, false);
    w.Library(library, kLibrary);
    w.Class(root, nrbf::ListClass(ListClassOf(shape), ArrayClassOf(shape), library));
    // The values of the list class just described: its array, its size and its version, in that
    // order.
    w.Reference(array);
    w.Int32(size);
    w.Int32(size);  // _version: one change per element added
    w.Array(array, capacity, nrbf::ClassMember(cls, library));
    const nrbf::ClassDesc desc = nrbf::DescribeRecord(Schema(), ShapeOf(shape), library);
    const Rec spare{};
    // Zero means that no record has been written yet, which works because no record is given the
    // id 0.
    int32_t first = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        const Rec& q = i < size ? list[i] : spare;
        // Records held in place as values carry negative ids. They draw on the same counter as the
        // other objects, so no number is used twice, whatever its sign.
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

}  // namespace

std::vector<uint8_t> WriteQuestionBank(const std::vector<Question_Data>& list) {
    return WriteQuestions(list, kQuestion);
}

std::vector<uint8_t> WriteQuestionFile(const std::vector<Btn_Data>& list) {
    return WriteQuestions(list, kButton);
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
        // A list shared by several players is counted for each of them, so the hint may come out
        // too high.
        if (p.Questions) hint += 64 + 48 * p.Questions->size();
    }
    nrbf::IdSource ids;
    const int32_t root = ids.Next(), library = ids.Next(), array = ids.Next();
    nrbf::Writer w(root, hint);
    // One text writer serves the players and, further down, their answers, so a question asked to
    // the whole class is stored once and then referred to.
    TextWriter text(w, ids, true);

    w.Library(library, kLibrary);
    w.Class(root, nrbf::ListClass(ListClassOf(kPlayer), ArrayClassOf(kPlayer), library));
    w.Reference(array);
    w.Int32(size);
    w.Int32(size);
    w.Array(array, capacity, nrbf::ClassMember(kPlayerClass, library));

    // Keyed by the address of the vector, not by its contents: two players with equal but separate
    // lists keep separate lists in the stream.
    std::unordered_map<const std::vector<Question_form>*, int32_t> list_ids;
    // The lists still to be written, in the order players first named them, each with the id
    // already promised to it.
    std::vector<std::pair<int32_t, const std::vector<Question_form>*>> pending;
    const nrbf::ClassDesc player_desc = nrbf::DescribeRecord(Schema(), ShapeOf(kPlayer), library);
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
            // The reference goes out ahead of the object it names. If two players share a list,
            // both write the same id, but only the first adds it to pending.
            if (fresh) pending.emplace_back(it->second = ids.Next(), answers.get());
            w.Reference(it->second);
        });
    }

    // Empty lists share one empty array, as the platform's lists do.
    int32_t empty_array = 0;
    std::vector<std::pair<int32_t, const std::vector<Question_form>*>> arrays;
    const nrbf::ClassDesc list_desc =
        nrbf::ListClass(ListClassOf(kForm), ArrayClassOf(kForm), library);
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
            // The first empty list queues an array under its own id; each later empty list only
            // refers to that id and queues nothing.
            arrays.emplace_back(items = empty_array = ids.Next(), answers);
        } else {
            items = empty_array;
        }
        w.Reference(items);
        w.Int32(static_cast<int32_t>(answers->size()));
        w.Int32(static_cast<int32_t>(answers->size()));
    }

    const nrbf::ClassDesc form_desc = nrbf::DescribeRecord(Schema(), ShapeOf(kForm), library);
    const Question_form spare{};
    // Kept across all the arrays, so the answer class is described once in the stream. The test is
    // on this id and not on the first array, since that one may belong to an empty list.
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

}  // namespace qm
