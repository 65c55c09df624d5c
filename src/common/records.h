// The shared records of the game: questions, recorded answers, players and result rows.
// Plain values; they know nothing of the engine, the network or the file formats.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/shared_text.h"

namespace qm {

// Stored texts may be null; the game treats a null text as "". Copies share the text.
using NullableText = SharedText;

inline std::string TextOrEmpty(const NullableText& t) {
    return std::string(t.value_or({}));
}

// One question of the bank (QuestionsList+Question_Data). answer1 is the right answer.
struct Question_Data {
    NullableText question, answer1, answer2, answer3, answer4;
    int32_t time = 0;
    bool operator==(const Question_Data&) const = default;
};

// One question of a question file (ButtonsList+Btn_Data): the same members as Question_Data.
struct Btn_Data {
    NullableText question, answer1, answer2, answer3, answer4;
    int32_t time = 0;
    bool operator==(const Btn_Data&) const = default;
};

// One recorded answer (NetworkManager+Question_form).
struct Question_form {
    NullableText question, rightAnswer, myAnswer;
    int32_t score = 0;
    bool operator==(const Question_form&) const = default;
};

// A list of recorded answers. Copies of a Player_data share it, as the stored graphs may.
using QuestionFormList = std::shared_ptr<std::vector<Question_form>>;

// One player of a networked game (NetworkManager+Player_data). Questions may be null.
struct Player_data {
    int32_t id = 0;
    NullableText name;
    QuestionFormList Questions;
};

// Value equality: same id, name and the same answers (not the same list object).
inline bool SameValues(const Player_data& a, const Player_data& b) {
    if (a.id != b.id || a.name != b.name) return false;
    if (!a.Questions || !b.Questions) return !a.Questions && !b.Questions;
    return *a.Questions == *b.Questions;
}

// One row of the results table.
struct Players_Tabel {
    std::string name;
    int32_t questionsCount = 0, answersCount = 0, rightAnswers = 0, wrongAnswers = 0,
            FinalScore = 0;
    bool operator==(const Players_Tabel&) const = default;
};

// ---- each record's members, declared once

// A member as the codecs and the writers see it: its name in the stored files and where it
// lives in the record.
template <typename Rec, typename T>
struct RecordMember {
    using type = T;
    std::string_view name;
    T Rec::*ptr;
};

// A record's members in their declared order, which is their order on the wire (remote-call
// arguments) and in the stored files; the text, CSV and JSON writers list them in it too. A new
// member is one more line here.
template <typename Rec>
struct RecordMembers;

template <typename Q>
constexpr auto QuestionMembers() {
    return std::tuple{RecordMember<Q, NullableText>{"question", &Q::question},
                      RecordMember<Q, NullableText>{"answer1", &Q::answer1},
                      RecordMember<Q, NullableText>{"answer2", &Q::answer2},
                      RecordMember<Q, NullableText>{"answer3", &Q::answer3},
                      RecordMember<Q, NullableText>{"answer4", &Q::answer4},
                      RecordMember<Q, int32_t>{"time", &Q::time}};
}

template <>
struct RecordMembers<Question_Data> {
    static constexpr auto list = QuestionMembers<Question_Data>();
};

template <>
struct RecordMembers<Btn_Data> {
    static constexpr auto list = QuestionMembers<Btn_Data>();
};

template <>
struct RecordMembers<Question_form> {
    using R = Question_form;
    static constexpr auto list =
        std::tuple{RecordMember<R, NullableText>{"question", &R::question},
                   RecordMember<R, NullableText>{"rightAnswer", &R::rightAnswer},
                   RecordMember<R, NullableText>{"myAnswer", &R::myAnswer},
                   RecordMember<R, int32_t>{"score", &R::score}};
};

template <>
struct RecordMembers<Player_data> {
    using R = Player_data;
    static constexpr auto list = std::tuple{
        RecordMember<R, int32_t>{"id", &R::id}, RecordMember<R, NullableText>{"name", &R::name},
        RecordMember<R, QuestionFormList>{"Questions", &R::Questions}};
};

template <>
struct RecordMembers<Players_Tabel> {
    using R = Players_Tabel;
    static constexpr auto list =
        std::tuple{RecordMember<R, std::string>{"name", &R::name},
                   RecordMember<R, int32_t>{"questionsCount", &R::questionsCount},
                   RecordMember<R, int32_t>{"answersCount", &R::answersCount},
                   RecordMember<R, int32_t>{"rightAnswers", &R::rightAnswers},
                   RecordMember<R, int32_t>{"wrongAnswers", &R::wrongAnswers},
                   RecordMember<R, int32_t>{"FinalScore", &R::FinalScore}};
};

// Whether a member's value (of any reference or const form) is a nullable text.
template <typename T>
inline constexpr bool kIsNullableText = std::is_same_v<std::remove_cvref_t<T>, NullableText>;

template <typename Rec>
inline constexpr size_t kMemberCount = std::tuple_size_v<decltype(RecordMembers<Rec>::list)>;

// The number of members of an aggregate, counted by how many values initialise it, so that a
// member added to a record without its line above fails to compile.
namespace detail {
struct AnyValue {
    template <typename T>
    operator T() const;
};
template <typename T, typename... A>
constexpr size_t AggregateSize() {
    if constexpr (requires { T{A{}..., AnyValue{}}; })
        return AggregateSize<T, A..., AnyValue>();
    else
        return sizeof...(A);
}
}  // namespace detail

static_assert(kMemberCount<Question_Data> == detail::AggregateSize<Question_Data>());
static_assert(kMemberCount<Btn_Data> == detail::AggregateSize<Btn_Data>());
static_assert(kMemberCount<Question_form> == detail::AggregateSize<Question_form>());
static_assert(kMemberCount<Player_data> == detail::AggregateSize<Player_data>());
static_assert(kMemberCount<Players_Tabel> == detail::AggregateSize<Players_Tabel>());

// Calls fn(member) for each member of Rec, in order.
template <typename Rec, typename Fn>
constexpr void ForEachMember(Fn&& fn) {
    std::apply([&](const auto&... m) { (fn(m), ...); }, RecordMembers<Rec>::list);
}

// The record of another kind with the same members in the same order, member by member.
template <typename To, typename From>
To CopyMembers(const From& from) {
    static_assert(kMemberCount<To> == kMemberCount<From>);
    To to{};
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((to.*(std::get<I>(RecordMembers<To>::list).ptr) =
              from.*(std::get<I>(RecordMembers<From>::list).ptr)),
         ...);
    }
    (std::make_index_sequence<kMemberCount<To>>{});
    return to;
}

// Where a remote call goes.
enum class DeliveryTarget { All, Others, OthersSaved };

}  // namespace qm
