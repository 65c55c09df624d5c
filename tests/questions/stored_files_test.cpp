/*
 * Checks the stored forms of questions and reports: the binary streams of .NET object graphs, the
 * plain question list with | between its fields, and the text export of a report. Binary streams
 * come from the program's own writers, or are put together record by record with nrbf::Writer and
 * Bytes to get layouts those writers do not produce. They go back through the typed readers, and
 * where layout or sharing matters also through the parsed graph. The last binary test runs each
 * reader against its by_graph counterpart on whole, cut and altered streams.
 */
#include "questions/stored_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../nrbf/bytes.h"
#include "nrbf/list.h"
#include "nrbf/reader.h"
#include "nrbf/writer.h"

namespace qm {
namespace {

using nrbf::test::Bytes;

// These names go into the handmade streams and the expected bytes as they stand. In .NET type
// names a plus sign joins a nested type to the type that encloses it.
constexpr const char* kLibrary = "Quillmark, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr const char* kQuestion = "QuestionsList+Question_Data";
constexpr const char* kButton = "ButtonsList+Btn_Data";
constexpr const char* kPlayer = "NetworkManager+Player_data";
constexpr const char* kForm = "NetworkManager+Question_form";

Question_Data Q(const char* question, int32_t time) {
    return {question, "right", "wrong 1", "wrong 2", "wrong 3", time};
}

// Each call makes a new list object. To give two players one shared list, a test passes the same
// pointer twice, because some tests compare pointers and not just contents.
QuestionFormList Forms(std::vector<Question_form> forms) {
    return std::make_shared<std::vector<Question_form>>(std::move(forms));
}

// The graph of a written stream, for checks of its layout.
struct Parsed {
    explicit Parsed(std::vector<uint8_t> b) : bytes(std::move(b)), graph(nrbf::Read(bytes)) {}
    // Takes the first member, which is _items in the lists written here. The graph is dereferenced
    // without a check, so callers assert that it parsed first.
    nrbf::Value Items(nrbf::Value list) const { return graph->members(list)[0]; }
    // Must stay declared before graph: members are initialised in declaration order, and graph is
    // parsed from this member after the parameter has been moved into it.
    std::vector<uint8_t> bytes;
    nrbf::Result<nrbf::Graph> graph;
};

TEST(StoredFiles, BankBytesAreThePlatformsLayout) {
    // One text is null and one is empty, because the two are stored differently: the null becomes
    // a record of its own, the empty text a string record of length zero.
    const std::vector<Question_Data> bank = {{"Q?", "A", std::nullopt, "", "D", 30}};
    const std::string list =
        std::string("System.Collections.Generic.List`1[[") + kQuestion + ", " + kLibrary + "]]";
    // The expected stream is spelled out number by number instead of being built with
    // nrbf::Writer, so a mistake in that writer cannot hide by appearing on both sides.
    Bytes want;
    want.U8(0).I32(1).I32(-1).I32(1).I32(0);
    want.U8(12).I32(2).Str(kLibrary);
    want.U8(4).I32(1).Str(list).I32(3).Str("_items").Str("_size").Str("_version");
    want.U8(4).U8(0).U8(0).Str(std::string(kQuestion) + "[]").I32(2).U8(8).U8(8);
    // The list's three values: a reference to the array with id 3, then _size 1 and _version 1.
    want.U8(9).I32(3).I32(1).I32(1);
    // The array has four entries although the bank holds one question; the other three are spare
    // capacity.
    want.U8(7).I32(3).U8(0).I32(1).I32(4).U8(4).Str(kQuestion).I32(2);
    // The question is written in place inside the array and carries a negative id. Its member
    // names and types appear just this once.
    want.U8(5).I32(-4).Str(kQuestion).I32(6);
    for (const char* m : {"question", "answer1", "answer2", "answer3", "answer4", "time"})
        want.Str(m);
    want.U8(1).U8(1).U8(1).U8(1).U8(1).U8(0).U8(8).I32(2);
    // The four texts that are not null take ids 5 to 8. The null answer2 takes none, so "" gets 7
    // right after "A" with 6.
    want.U8(6).I32(5).Str("Q?").U8(6).I32(6).Str("A").U8(10);
    want.U8(6).I32(7).Str("").U8(6).I32(8).Str("D").I32(30);
    // The spare entries continue the numbering at 9, again negative, and point back to -4 for
    // their member names and types. Each holds five null texts and time 0.
    for (int32_t id : {-9, -10, -11}) {
        want.U8(1).I32(id).I32(-4);
        for (int k = 0; k < 5; ++k) want.U8(10);
        want.I32(0);
    }
    want.U8(11);
    EXPECT_EQ(WriteQuestionBank(bank), want.data);
}

// Each bank goes through both file kinds, and its parsed graph is checked for the spare entries,
// which the readers do not return.
TEST(StoredFiles, RoundTripsAndCapacity) {
    // String lengths are stored seven bits to a byte, so a length up to 127 takes one byte and up
    // to 16383 two. The 200 and 20000 character texts therefore need two and three.
    const std::string long_text(20000, 'x');
    // The sizes lie around the first capacity of four: three questions leave one spare entry, four
    // leave none, and five need a larger array.
    const std::vector<std::vector<Question_Data>> banks = {
        {},
        {Q("one", 5)},
        {Q("a", 1), Q("b", 2), Q("c", 3)},
        {Q("a", 1), Q("b", 2), Q("c", 3), Q("d", 4)},
        {Q("a", 1), Q("b", 2), Q("c", 3), Q("d", 4), Q("e", -5)},
        {{"\xD9\x85\xD8\xA7 \xD8\xB9\xD8\xA7\xD8\xB5\xD9\x85\xD8\xA9 "
          "\xD9\x85\xD8\xB5\xD8\xB1\xD8\x9F",
          std::string(200, 'y'), long_text, std::nullopt, "", INT32_MIN}},
    };
    for (const auto& bank : banks) {
        SCOPED_TRACE(bank.size());
        const Parsed p(WriteQuestionBank(bank));
        ASSERT_TRUE(p.graph) << p.graph.error();
        const nrbf::Value items = p.Items(p.graph->root());
        if (bank.empty()) {
            EXPECT_EQ(p.graph->items(items).size(), 0u);  // a new file: _size 0, no entries
        } else {
            const auto entries = p.graph->items(items);
            ASSERT_EQ(entries.size(), static_cast<size_t>(nrbf::ListCapacity(bank.size())));
            // Starts behind the last real question, so a bank of one checks entries 1 to 3 and a
            // bank of four has nothing to check.
            for (size_t k = bank.size(); k < entries.size(); ++k) {
                const auto m = p.graph->members(entries[k]);  // spare entries: defaults
                for (int t = 0; t < 5; ++t) EXPECT_TRUE(m[t].is_null()) << k;
                EXPECT_EQ(p.graph->int32(m[5]), 0) << k;
            }
        }
        const auto back = ReadQuestionBank(p.bytes);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, bank);

        // The same questions as button records, through the question file's writer and reader.
        // Converting the result back must give the bank again, which also checks ToBtnData and
        // ToQuestionData against each other.
        std::vector<Btn_Data> buttons;
        for (const auto& q : bank) buttons.push_back(ToBtnData(q));
        const auto file = ReadQuestionFile(WriteQuestionFile(buttons));
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(*file, buttons);
        for (size_t k = 0; k < bank.size(); ++k) EXPECT_EQ(ToQuestionData((*file)[k]), bank[k]);
    }
}

// The two new questions cover only the front of the old bytes, so the rest of the old stream still
// follows the new end record. The reader has to stop at that record and not reject what comes
// after it.
TEST(StoredFiles, ShorterStreamOverALongerFileStillReads) {
    std::vector<Question_Data> ten, two = {Q("new 1", 1), Q("new 2", 2)};
    for (int i = 0; i < 10; ++i) ten.push_back(Q("old", i));
    auto file = WriteQuestionBank(ten);
    const auto shorter = WriteQuestionBank(two);
    // Keeps the copy below inside file, and makes sure that old bytes really remain behind the new
    // stream.
    ASSERT_LT(shorter.size(), file.size());
    std::copy(shorter.begin(), shorter.end(), file.begin());  // written from the first byte
    const auto back = ReadQuestionBank(file);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, two);
}

TEST(StoredFiles, TextsWrittenOnceAndReferredToAgain) {
    // One question's texts refer to strings of the one before, as the platform writes one
    // string object used twice.
    const std::string list = nrbf::ListClassName(kQuestion, kLibrary);
    const std::string array = std::string(kQuestion) + "[]";
    nrbf::ClassDesc q{
        kQuestion, 2, {"question", "answer1", "answer2", "answer3", "answer4", "time"}, {}};
    // Types are matched to names by position: five strings for the texts, then one Int32 for time.
    for (int k = 0; k < 5; ++k) q.member_types.push_back(nrbf::StringMember());
    q.member_types.push_back(nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32));
    nrbf::Writer w(1);
    w.Library(2, kLibrary);
    w.Class(1, nrbf::ListClass(list, array, 2));
    // The values of list 1 in member order: _items as a reference to array 3, then _size and
    // _version.
    w.Reference(3);
    w.Int32(2);
    w.Int32(2);
    w.Array(3, 2, nrbf::ClassMember(kQuestion, 2));
    w.Class(-4, q);
    w.String(5, "same");
    w.String(6, "yes");
    // answer2 points back at string 5, so it reads as "same", like the question.
    w.Reference(5);
    w.Reference(12);  // forward, to a string written after the array
    w.Reference(6);
    w.Int32(1);
    // Reuses the names and types described with -4, so only the six values follow.
    w.ClassWithId(-7, -4);
    // In member order these give "same", "yes", "same", "yes" and "late", the last again from a
    // string that has not been written yet.
    for (int32_t id : {5, 6, 5, 6, 12}) w.Reference(id);
    w.Int32(2);
    w.String(12, "late");
    w.End();
    const auto back = ReadQuestionBank(w.Take());
    ASSERT_TRUE(back) << back.error();
    const std::vector<Question_Data> want = {{"same", "yes", "same", "late", "yes", 1},
                                             {"same", "yes", "same", "yes", "late", 2}};
    EXPECT_EQ(*back, want);
}

TEST(StoredFiles, ReportsKeepSharedListsAndNulls) {
    // Huda and the nameless player 10 hold this same pointer. Zaid's own list below repeats
    // "2+2?", so the text also occurs outside the shared list.
    const auto shared = Forms({{"2+2?", "4", "4", 10}, {"3+3?", "6", "5", -10}});
    const std::vector<Player_data> players = {
        {7, "Huda", shared},     {8, "Sam", nullptr},
        {9, "Omar", Forms({})},  {10, std::nullopt, shared},
        {11, "Lina", Forms({})}, {12, "Zaid", Forms({{"2+2?", std::nullopt, "", 10}})},
    };
    const Parsed p(WriteReport(players));
    ASSERT_TRUE(p.graph) << p.graph.error();

    // Questions texts repeat across students and are written once.
    const std::string bytes(p.bytes.begin(), p.bytes.end());
    // The first and the last occurrence are at the same place only when the text is in the stream
    // once, although two separate lists contain it.
    EXPECT_EQ(bytes.find("2+2?"), bytes.rfind("2+2?"));
    // Two empty lists share one empty array, as the platform's lists do.
    const auto entries = nrbf::ListElements(*p.graph, p.graph->root(), kPlayer, "Quillmark");
    ASSERT_TRUE(entries) << entries.error();
    // Index 2 is Questions, since the report writer puts the members in the order id, name,
    // Questions.
    const auto list_of = [&](size_t i) { return p.graph->members((*entries)[i])[2]; };
    // Players 0 and 3 were given one pointer, so the stream must hold one list object that both
    // refer to.
    EXPECT_EQ(p.graph->object_index(list_of(0)), p.graph->object_index(list_of(3)));
    EXPECT_EQ(p.graph->object_index(p.Items(list_of(2))),
              p.graph->object_index(p.Items(list_of(4))));

    const auto back = ReadReport(p.bytes);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), players.size());
    for (size_t i = 0; i < players.size(); ++i)
        EXPECT_TRUE(SameValues((*back)[i], players[i])) << i;
    EXPECT_EQ((*back)[0].Questions.get(), (*back)[3].Questions.get());
    // Omar's and Lina's empty lists share an array in the stream but are two lists in memory, as
    // they were before writing. If the reader joined them, an answer added to one would show up in
    // the other.
    EXPECT_NE((*back)[2].Questions.get(), (*back)[4].Questions.get());
    // A null list has to come back as null and not as an empty list.
    EXPECT_EQ((*back)[1].Questions, nullptr);
}

// A report as other writers lay it out: Player_data as a struct written inline, its members in
// another order, the list of answers referred to before it is written.
std::vector<uint8_t> InlinePlayersReport() {
    const std::string players_list = nrbf::ListClassName(kPlayer, kLibrary);
    const std::string players_array = std::string(kPlayer) + "[]";
    // The answers' list names the library without its version, while the players' list above uses
    // the full name; the reader has to accept both in one stream.
    const std::string forms_list = nrbf::ListClassName(kForm, "Quillmark");
    const std::string forms_array = std::string(kForm) + "[]";
    nrbf::ClassDesc player{kPlayer,
                           2,
                           {"Questions", "name", "id"},
                           {nrbf::SystemClassMember(forms_list), nrbf::StringMember(),
                            nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32)}};
    nrbf::ClassDesc form{kForm,
                         2,
                         {"question", "rightAnswer", "myAnswer", "score"},
                         {nrbf::StringMember(), nrbf::StringMember(), nrbf::StringMember(),
                          nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32)}};
    nrbf::Writer w(1);
    w.Library(2, "Quillmark");
    w.Class(1, nrbf::ListClass(players_list, players_array, 2));
    w.Reference(3);
    w.Int32(2);
    // This is _version. It does not match the number of players, and the reader must not depend on
    // it.
    w.Int32(5);
    w.Array(3, 2, nrbf::ClassMember(kPlayer, 2));
    w.Class(-4, player);
    // The values follow this stream's own member order, so the list comes first. List 6 is written
    // only after the whole array, and the reader must fill the player in later.
    w.Reference(6);
    w.String(5, "Huda");
    w.Int32(1);
    w.ClassWithId(-7, -4);
    // The second player refers to the same list 6, and both must end up with one list in memory.
    w.Reference(6);
    w.Null();
    w.Int32(2);
    // The list that both players referred to, written once after the array that contains them.
    w.Class(6, nrbf::ListClass(forms_list, forms_array, 2));
    w.Reference(8);
    w.Int32(1);
    w.Int32(1);
    w.Array(8, 1, nrbf::ClassMember(kForm, 2));
    w.Class(-9, form);
    w.String(10, "q");
    w.String(11, "r");
    // myAnswer points back at the string of rightAnswer, so both read as "r".
    w.Reference(11);
    w.Int32(10);
    w.End();
    return w.Take();
}

TEST(StoredFiles, ReportWithInlinePlayers) {
    const auto back = ReadReport(InlinePlayersReport());
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 2u);
    const Player_data want0{1, "Huda", Forms({{"q", "r", "r", 10}})};
    // Reuses want0's list for the expected contents. The shared pointer in the result is checked
    // on its own line below.
    const Player_data want1{2, std::nullopt, want0.Questions};
    EXPECT_TRUE(SameValues((*back)[0], want0));
    EXPECT_TRUE(SameValues((*back)[1], want1));
    EXPECT_EQ((*back)[0].Questions.get(), (*back)[1].Questions.get());
}

// A report as this game wrote them before: the root array refers to players written after it,
// as the platform's writer lays out a class; the spare entries are nulls.
std::vector<uint8_t> ReferencedPlayersReport() {
    const std::string players_list = nrbf::ListClassName(kPlayer, kLibrary);
    const std::string players_array = std::string(kPlayer) + "[]";
    const std::string forms_list = nrbf::ListClassName(kForm, kLibrary);
    const std::string forms_array = std::string(kForm) + "[]";
    nrbf::ClassDesc player{kPlayer,
                           2,
                           {"id", "name", "Questions"},
                           {nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32), nrbf::StringMember(),
                            nrbf::SystemClassMember(forms_list)}};
    nrbf::ClassDesc form{kForm,
                         2,
                         {"question", "rightAnswer", "myAnswer", "score"},
                         {nrbf::StringMember(), nrbf::StringMember(), nrbf::StringMember(),
                          nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32)}};
    nrbf::Writer w(1);
    w.Library(2, kLibrary);
    w.Class(1, nrbf::ListClass(players_list, players_array, 2));
    w.Reference(3);
    w.Int32(3);
    w.Int32(3);
    // Four entries for three players: three references and a null. Since _size is 3, the null is
    // spare capacity and not a missing player.
    w.Array(3, 4, nrbf::ClassMember(kPlayer, 2));
    for (int32_t id : {4, 5, 6}) w.Reference(id);
    w.Null();
    // The players have positive ids here, because the array refers to them by id and does not
    // contain them.
    w.Class(4, player);
    w.Int32(1);
    w.String(7, "Huda");
    w.Reference(8);
    w.ClassWithId(5, 4);
    // Player 2 has id 2, a null name and a null list; the test expects both nulls to be kept.
    w.Int32(2);
    w.Null();
    w.Null();
    w.ClassWithId(6, 4);
    w.Int32(3);
    w.String(9, "Sam");
    // Sam points at the same list 8 as Huda, so the two must share one list after reading.
    w.Reference(8);
    w.Class(8, nrbf::ListClass(forms_list, forms_array, 2));
    w.Reference(10);
    w.Int32(2);
    w.Int32(2);
    w.Array(10, 2, nrbf::ClassMember(kForm, 2));
    w.Class(-11, form);
    w.String(12, "2+2?");
    w.String(13, "4");
    w.Reference(13);
    w.Int32(10);
    w.ClassWithId(-14, -11);
    w.String(15, "3+3?");
    w.String(16, "6");
    w.String(17, "5");
    w.Int32(-10);
    w.End();
    return w.Take();
}

TEST(StoredFiles, ReportWithReferencedPlayers) {
    const auto back = ReadReport(ReferencedPlayersReport());
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 3u);
    const auto answers = Forms({{"2+2?", "4", "4", 10}, {"3+3?", "6", "5", -10}});
    // Only three players are expected: the null entry behind them must not turn into a fourth.
    const Player_data want[] = {
        {1, "Huda", answers}, {2, std::nullopt, nullptr}, {3, "Sam", answers}};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameValues((*back)[i], want[i])) << i;
    EXPECT_EQ((*back)[0].Questions.get(), (*back)[2].Questions.get());
}

// Each player is a record in place in the root array, not a reference to one written later: a
// reader that declares players as structs loses the answers of referred players.
TEST(StoredFiles, ReportPlayersWrittenInPlace) {
    const auto bytes =
        WriteReport({{1, "Huda", Forms({{"2+2?", "4", "4", 10}})}, {2, "Sam", nullptr}});
    // The name is written with its length in front, so longer names that contain it, such as that
    // of the array class, do not match. In the player's own class record the same name is followed
    // by its member count, 3, and not by 2.
    Bytes element;
    element.Str(kPlayer).I32(2);  // the array record's element class and its library
    const auto at =
        std::search(bytes.begin(), bytes.end(), element.data.begin(), element.data.end());
    ASSERT_NE(at, bytes.end());
    // The byte right behind the match starts the first entry. A player written elsewhere would
    // show the record type of a reference here.
    const auto first_entry = at + static_cast<std::ptrdiff_t>(element.data.size());
    ASSERT_NE(first_entry, bytes.end());
    EXPECT_EQ(*first_entry, uint8_t(nrbf::RecordType::ClassWithMembersAndTypes));

    const Parsed p(bytes);
    ASSERT_TRUE(p.graph) << p.graph.error();
    const auto entries = p.graph->items(p.Items(p.graph->root()));
    // Two players get an array of four entries, so entries 2 and 3 are spare.
    ASSERT_EQ(entries.size(), 4u);
    for (size_t k = 2; k < entries.size(); ++k) {  // spare entries: defaults, as a bank's
        ASSERT_EQ(entries[k].kind(), nrbf::Kind::Class) << k;
        const auto m = p.graph->members(entries[k]);
        EXPECT_EQ(p.graph->int32(m[0]), 0) << k;
        EXPECT_TRUE(m[1].is_null()) << k;
        EXPECT_TRUE(m[2].is_null()) << k;
    }
}

std::vector<uint8_t> BankWithoutMemberTypes() {
    // Records 2 and 3: the list and the questions without member types.
    Bytes b;
    b.Header(1).U8(12).I32(2).Str(kLibrary);
    b.U8(2).I32(1).Str(nrbf::ListClassName(kQuestion, kLibrary)).I32(3);
    // _items refers to array 3, and _size and _version are both 1.
    b.Str("_items").Str("_size").Str("_version").U8(9).I32(3).I32(1).I32(1);
    b.U8(7).I32(3).U8(0).I32(1).I32(1).U8(4).Str(kQuestion).I32(2);
    b.U8(3).I32(-4).Str(kQuestion).I32(6);
    // time comes first in this class. The record carries no member types, so the reader has to
    // know by itself that this value is an integer and the others are texts.
    for (const char* m : {"time", "question", "answer1", "answer2", "answer3", "answer4"}) b.Str(m);
    // After library id 2 come the values: time 45, question "Q", a null answer1, "b" as string 6
    // for answer2, a reference to 6 for answer3, and a null answer4.
    b.I32(2).I32(45).U8(6).I32(5).Str("Q").U8(10).U8(6).I32(6).Str("b").U8(9).I32(6).U8(10);
    b.U8(11);
    return b.data;
}

TEST(StoredFiles, BankWrittenWithoutMemberTypes) {
    const auto back = ReadQuestionBank(BankWithoutMemberTypes());
    ASSERT_TRUE(back) << back.error();
    const std::vector<Question_Data> want = {{"Q", std::nullopt, "b", "b", std::nullopt, 45}};
    EXPECT_EQ(*back, want);
}

// A two-question bank in four entries, with one aspect changed per case.
struct BankForm {
    std::string library = kLibrary;
    // Holds its own copy of the library name, so changing library alone leaves the old name in
    // here.
    std::string list_class = nrbf::ListClassName(kQuestion, kLibrary);
    // The element class the array declares, separate from record_class, which the entries
    // themselves carry, so that a case can make the two disagree.
    std::string array_element = kQuestion;
    std::string record_class = kQuestion;
    std::vector<std::string> members = {"question", "answer1", "answer2",
                                        "answer3",  "answer4", "time"};
    // Runs parallel to members: a case that removes or reorders names has to do the same here.
    std::vector<bool> text = {true, true, true, true, true, false};  // else Int32
    int32_t size = 2;
    bool items_null = false;
    // Index of an entry written as null; -1 matches none of the four.
    int null_entry = -1;
};

// Always writes four entries, whatever size says, so a size of 5 or -1 contradicts the array
// without changing it. Each value is made from its member name and entry index, which shows
// whether the reader put it into the right field.
std::vector<uint8_t> WriteBank(const BankForm& f) {
    nrbf::ClassDesc rec{f.record_class, 2, {}, {}};
    for (size_t k = 0; k < f.members.size(); ++k) {
        rec.member_names.push_back(f.members[k]);
        rec.member_types.push_back(f.text[k] ? nrbf::StringMember()
                                             : nrbf::PrimitiveMember(nrbf::PrimitiveType::Int32));
    }
    const std::string array_class = std::string(kQuestion) + "[]";
    nrbf::IdSource ids(3);
    nrbf::Writer w(1);
    w.Library(2, f.library);
    w.Class(1, nrbf::ListClass(f.list_class, array_class, 2));
    // Only the list's reference is replaced by null. The array is still written further down, so
    // the stream stays complete and just the link is missing.
    if (f.items_null) {
        w.Null();
    } else {
        w.Reference(100);
    }
    w.Int32(f.size);
    w.Int32(0);
    // The id 100 stays clear of the ids drawn for entries and texts, at most 4 * (1 + 6) = 28 of
    // them.
    w.Array(100, 4, nrbf::ClassMember(f.array_element, 2));
    int32_t first = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == f.null_entry) {
            w.Null();
            continue;
        }
        // Entries written in place have negative ids, which also leaves 0 free to mean that no
        // class description has been written yet.
        const int32_t id = -ids.Next();
        if (first == 0) {
            // The first entry that is not null carries the full description, and its id is
            // remembered so the later ones can refer to it. When entry 0 is null, entry 1 takes
            // this role.
            w.Class(first = id, rec);
        } else {
            w.ClassWithId(id, first);
        }
        for (size_t k = 0; k < f.members.size(); ++k) {
            if (f.text[k]) {
                // Entry 1 gets "question1", "answer11" and so on, and its time is 1 * 10 = 10.
                w.String(ids.Next(), f.members[k] + std::to_string(i));
            } else {
                w.Int32(i * 10);
            }
        }
    }
    w.End();
    return w.Take();
}

TEST(StoredFiles, RecordChecks) {
    struct Case {
        const char* what;
        // Edits a fresh BankForm, so a case holds one deviation and does not carry over into the
        // next.
        std::function<void(BankForm&)> change;
        std::string reason;  // empty: accepted
    };
    const Case cases[] = {
        {"as written", [](BankForm&) {}, ""},
        {"members in another order",
         [](BankForm& f) {
             // The types move along with the names: time is now first and stays the one Int32.
             f.members = {"time", "answer4", "answer3", "answer2", "answer1", "question"};
             f.text = {false, true, true, true, true, true};
         },
         ""},
        {"library named by its simple name only",
         [](BankForm& f) {
             f.library = "Quillmark";
             f.list_class = nrbf::ListClassName(kQuestion, "Quillmark");
         },
         ""},
        {"another version of the library",
         [](BankForm& f) {
             // Only the library record changes, and the list's class name keeps version 0.0.0.0.
             // The reader must accept this difference in version between the two.
             f.library = "Quillmark, Version=1.2.0.0, Culture=neutral, PublicKeyToken=null";
         },
         ""},
        {"a null spare entry", [](BankForm& f) { f.null_entry = 3; }, ""},
        {"a member renamed", [](BankForm& f) { f.members[4] = "answer5"; },
         "does not have one member \"answer4\""},
        {"a member missing",
         [](BankForm& f) {
             // Both lists lose their last entry, which removes time and keeps names and types in
             // step.
             f.members.pop_back();
             f.text.pop_back();
         },
         "has 5 members, not 6"},
        {"a member twice", [](BankForm& f) { f.members[1] = "question"; },
         "does not have one member \"question\""},
        {"time as a string", [](BankForm& f) { f.text[5] = true; },
         "member \"time\" has the wrong type"},
        {"a text as an int", [](BankForm& f) { f.text[2] = false; },
         "member \"answer2\" has the wrong type"},
        {"record class of another library",
         [](BankForm& f) { f.library = "Other, Version=0.0.0.0"; },
         "the member types of a list of QuestionsList+Question_Data do not match"},
        {"a question-file entry in a bank", [](BankForm& f) { f.record_class = kButton; },
         "\"ButtonsList+Btn_Data\" where QuestionsList+Question_Data belongs"},
        {"an array of another record", [](BankForm& f) { f.array_element = kButton; },
         "is not an array of QuestionsList+Question_Data"},
        {"a list of another record",
         [](BankForm& f) { f.list_class = nrbf::ListClassName(kButton, kLibrary); },
         "is not a list of QuestionsList+Question_Data"},
        {"a null question", [](BankForm& f) { f.null_entry = 1; }, "question 1 is not a record"},
        {"_size above capacity", [](BankForm& f) { f.size = 5; }, "_size 5 above its capacity 4"},
        {"negative _size", [](BankForm& f) { f.size = -1; }, "negative _size -1"},
        {"no _items with elements", [](BankForm& f) { f.items_null = true; },
         "has no _items but _size 2"},
    };
    for (const auto& c : cases) {
        BankForm form;
        c.change(form);
        const auto back = ReadQuestionBank(WriteBank(form));
        if (c.reason.empty()) {
            ASSERT_TRUE(back) << c.what << ": " << back.error();
            // The array has four entries but _size is 2, so the spare ones must not come back as
            // questions. This is also why a null in entry 3 is accepted while one in entry 1 is
            // refused.
            ASSERT_EQ(back->size(), 2u) << c.what;
            // Entry 1 is checked and not entry 0, because its values are read through the class
            // description that the first entry carried.
            EXPECT_EQ((*back)[1].question, "question1") << c.what;
            EXPECT_EQ((*back)[1].answer4, "answer41") << c.what;
            EXPECT_EQ((*back)[1].time, 10) << c.what;
        } else {
            ASSERT_FALSE(back) << c.what;
            // Looks for the reason anywhere in the message, so text around it may change without
            // breaking the case.
            EXPECT_NE(back.error().find(c.reason), std::string::npos)
                << c.what << ": got \"" << back.error() << "\"";
        }
    }
}

TEST(StoredFiles, EachReaderWantsItsOwnRoot) {
    const auto bank = WriteQuestionBank({Q("q", 1)});
    const auto file = WriteQuestionFile({ToBtnData(Q("q", 1))});
    const auto report = WriteReport({{1, "a", Forms({})}});
    nrbf::Writer w(1);
    // A stream that is well formed but whose root is a string and not a list, so neither the kind
    // detection nor a reader may accept it.
    w.String(1, "just a string");
    w.End();
    const auto text = w.Take();

    struct Case {
        const char* what;
        // Refers to the vectors above without copying them, so they have to outlive the table.
        const std::vector<uint8_t>& bytes;
        std::optional<StreamKind> kind;
    };
    const Case cases[] = {{"bank", bank, StreamKind::QuestionBank},
                          {"question file", file, StreamKind::QuestionFile},
                          {"report", report, StreamKind::Report},
                          {"string root", text, std::nullopt}};
    for (const auto& c : cases) {
        const auto kind = DetectStreamKind(c.bytes);
        ASSERT_EQ(kind.ok(), c.kind.has_value()) << c.what;
        if (c.kind) {
            EXPECT_EQ(*kind, *c.kind) << c.what;
        }
        // An empty kind equals none of the three values, so for the string root these comparisons
        // demand that all three readers refuse.
        EXPECT_EQ(ReadQuestionBank(c.bytes).ok(), c.kind == StreamKind::QuestionBank) << c.what;
        EXPECT_EQ(ReadQuestionFile(c.bytes).ok(), c.kind == StreamKind::QuestionFile) << c.what;
        EXPECT_EQ(ReadReport(c.bytes).ok(), c.kind == StreamKind::Report) << c.what;
    }
    const auto wrong = ReadQuestionFile(bank);
    ASSERT_FALSE(wrong);
    // The message has to stay on one line.
    EXPECT_EQ(wrong.error().find('\n'), std::string::npos);
    EXPECT_NE(wrong.error().find("is not a list of ButtonsList+Btn_Data"), std::string::npos)
        << wrong.error();
}

// The one pass must take exactly what the graph takes, giving the same records, and leave every
// refusal to it. Streams in the usual forms, each also with every byte changed and every length
// cut short.
// A report whose players' array also holds an answer record, as a fuzzer made it: the one pass
// once wrote the answer's fields into player records.
std::vector<uint8_t> AnswerInThePlayersArray() {
    static constexpr std::string_view kHex =
        "0001000000ffffffff01000000000000000c02000000405175696c6c6d61726b2c2056657273696f6e3d302e30"
        "2e"
        "302e302c2043756c747572653d6e65757472616c2c205075626c69634b6579546f6b656e3d6e756c6c04010000"
        "00"
        "810153797374656d2e436f6c6c656374696f6e732e47656e657269632e4c69737460315b5b4e6574776f726b4d"
        "61"
        "6e616765722b506c617965725f646174612c205175696c6c6d61726b2c2056657273696f6e3d302e302e302e30"
        "2c"
        "2043756c747572653d6e65757472616c2c205075626c69634b6579546f6b656e3d6e756c6c5d5d03000000065f"
        "69"
        "74656d73055f73697a65085f76657273696f6e0400001c4e6574776f726b4d616e616765722b506c617965725f"
        "64"
        "6174615b5d020000000808090300000005000000050000000703000000000100000008000000041a4e6574776f"
        "72"
        "6b4d616e616765722b506c617965725f646174610200000005fcffffff1a4e6574776f726b4d616e616765722b"
        "50"
        "6c617965725f6461746103000000026964046e616d65095175657374696f6e7300010308830153797374656d2e"
        "43"
        "6f6c6c656374696f6e732e47656e657269632e4c69737460315b5b4e6574776f726b4d616e616765722b517565"
        "73"
        "74696f6e5f666f726d2c205175696c6c6d61726b2c2056657273696f6e3d302e302e302e302c2043756c747572"
        "65"
        "3d6e65757472616c2c205075626c69634b6579546f6b656e3d6e756c6c5d5d0200000001000000060500000004"
        "48"
        "756461090600000001f9fffffffcffffff020000000a0a01f8fffffffcffffff0300000006090000000353616d"
        "09"
        "0a00000001f5fffffffcffffff04000000060c000000044f6d6172090600000001f3fffffffcffffff05000000"
        "06"
        "0e000000044c696e61090f00000001f0fffffffcffffff000000000a0a01effffffffcffffff000000000a0a01"
        "ee"
        "fffffffcffffff000000000a0a0406000000830153797374656d2e436f6c6c656374696f6e732e47656e657269"
        "63"
        "2e4c69737460315b5b4e6574776f726b4d616e616765722b5175657374696f6e5f666f726d2c205175696c6c6d"
        "61"
        "726b2c2056657273696f6e3d302e302e302e302c2043756c747572653d6e65757472616c2c205075626c69634b"
        "65"
        "79546f6b656e3d6e756c6c5d5d03000000065f6974656d73055f73697a65085f76657273696f6e0400001e4e65"
        "74"
        "776f726b4d616e616765722b5175657374696f6e5f666f726d5b5d020000000808091300000002000000020000"
        "00"
        "010a0000000600000009140000000000000000000000010f000000060000000914000000000000000000000007"
        "13"
        "000000000100000004000000041c4e6574776f726b4d616e616765722b5175657374696f6e5f666f726d020000"
        "00"
        "05ebffffff1c4e6574776f726b4d616e616765722b5175657374696f6e5f666f726d0400000008717565737469"
        "6f"
        "6e0b7269676874416e73776572086d79416e737765720573636f7265010101000802000000061600000004302b"
        "32"
        "3f0617000000013409170000000a00000001e8ffffffebffffff061900000004332b3f33061a00000001360af6"
        "ff"
        "ffff01e5fffffffcffffff0400ffffffebffffff0a0a0a0000000001e4ffffffebffffff0a0a0a000000000714"
        "00"
        "0000000100000000000000041c4e6574776f726b4d616e616765722b5175657374696f6e5f666f726d02000000"
        "0b";
    std::vector<uint8_t> bytes;
    // Two digits make one byte, so "0c" becomes 12. The bound i + 1 keeps the second digit of each
    // pair inside the text.
    for (size_t i = 0; i + 1 < kHex.size(); i += 2)
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(kHex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

TEST(StoredFiles, OnePassAgreesWithTheGraph) {
    const auto shared = Forms({{"2+2?", "4", "4", 10}, {"3+3?", "6", std::nullopt, -10}});
    // Together these cover null and empty texts, shared, empty and null lists, entries in place
    // and by reference, and records without member types.
    const std::vector<std::vector<uint8_t>> streams = {
        WriteQuestionBank({Q("q", 1), {"", std::nullopt, "a", "a", "b", -3}, Q("q", 1)}),
        WriteQuestionFile({ToBtnData(Q("only", 7))}),
        WriteReport({{7, "Huda", shared},
                     {8, "Sam", nullptr},
                     {9, "Omar", Forms({})},
                     {10, std::nullopt, shared},
                     {11, "Lina", Forms({})}}),
        InlinePlayersReport(),
        ReferencedPlayersReport(),
        BankWithoutMemberTypes(),
    };
    // Both sides must agree on success, and on a refusal also on the exact message. The ASSERT
    // leaves only this lambda, so check goes on after a mismatch; that is why it tests both
    // results before it dereferences them.
    auto same = [](const auto& one, const auto& graph, const char* what) {
        ASSERT_EQ(one.ok(), graph.ok()) << what << ": " << (one.ok() ? graph.error() : one.error());
        if (!one.ok()) {
            EXPECT_EQ(one.error(), graph.error()) << what;
        }
    };
    // Gives one stream to every reader, including those of other kinds, so the refusals of a wrong
    // root are compared as well.
    auto check = [&](const std::vector<uint8_t>& b) {
        const auto kind = DetectStreamKind(b), kind_graph = by_graph::DetectStreamKind(b);
        same(kind, kind_graph, "kind");
        if (kind.ok() && kind_graph.ok()) {
            EXPECT_EQ(*kind, *kind_graph);
        }
        const auto bank = ReadQuestionBank(b), bank_graph = by_graph::ReadQuestionBank(b);
        same(bank, bank_graph, "bank");
        if (bank.ok() && bank_graph.ok()) {
            EXPECT_EQ(*bank, *bank_graph);
        }
        const auto file = ReadQuestionFile(b), file_graph = by_graph::ReadQuestionFile(b);
        same(file, file_graph, "question file");
        if (file.ok() && file_graph.ok()) {
            EXPECT_EQ(*file, *file_graph);
        }
        // Read once, as the kind and then that kind's reader would.
        const auto stored = ReadStoredQuestions(b);
        // The expected result of ReadStoredQuestions follows from the graph's answers: an unknown
        // kind gives the detection's error, and a bank or question file gives the result of its
        // own reader, with button records converted to questions.
        if (!kind_graph.ok()) {
            ASSERT_FALSE(stored);
            EXPECT_EQ(stored.error(), kind_graph.error());
        } else if (*kind_graph == StreamKind::QuestionBank) {
            same(stored, bank_graph, "stored bank");
            if (stored.ok() && bank_graph.ok()) {
                EXPECT_EQ(stored->questions, *bank_graph);
            }
        } else if (*kind_graph == StreamKind::QuestionFile) {
            same(stored, file_graph, "stored question file");
            if (stored.ok() && file_graph.ok()) {
                ASSERT_EQ(stored->questions.size(), file_graph->size());
                for (size_t i = 0; i < file_graph->size(); ++i) {
                    EXPECT_EQ(stored->questions[i], ToQuestionData((*file_graph)[i]));
                }
            }
        } else {
            // For a report the call succeeds and only the kind is checked; the players are
            // compared through ReadReport below.
            ASSERT_TRUE(stored) << stored.error();
            EXPECT_EQ(stored->kind, StreamKind::Report);
        }
        const auto report = ReadReport(b), report_graph = by_graph::ReadReport(b);
        same(report, report_graph, "report");
        if (report.ok() && report_graph.ok()) {
            ASSERT_EQ(report->size(), report_graph->size());
            for (size_t i = 0; i < report->size(); ++i) {
                EXPECT_TRUE(SameValues((*report)[i], (*report_graph)[i])) << i;
                for (size_t j = 0; j < i; ++j) {
                    // Addresses differ between two separate reads, so the pattern is compared
                    // instead: two players share a list in one result exactly when they do in the
                    // other. Two null lists count as equal on both sides.
                    EXPECT_EQ((*report)[i].Questions == (*report)[j].Questions,
                              (*report_graph)[i].Questions == (*report_graph)[j].Questions);
                }
            }
        }
    };
    // Checked only as it stands, without the cuts and changes that the streams below go through.
    check(AnswerInThePlayersArray());
    for (const auto& stream : streams) {
        check(stream);
        for (size_t at = 0; at < stream.size(); ++at) {
            // Keeps the first at bytes, from the empty stream up to one byte short of the whole.
            check(std::vector<uint8_t>(stream.begin(), stream.begin() + at));
            // Sets the byte to zero, then to its value plus one, where the cast wraps 255 to 0.
            // With the cut above, a stream of n bytes gets 3n checks besides the whole one.
            for (const uint8_t v : {uint8_t{0}, uint8_t(stream[at] + 1)}) {
                std::vector<uint8_t> changed = stream;
                changed[at] = v;
                check(changed);
                // Ends at the first failing position and names it, since one fault would otherwise
                // repeat over many of the following bytes.
                if (HasFailure()) return ADD_FAILURE() << "stream changed at byte " << at;
            }
        }
    }
}

TEST(QuestionList, FormatsLinesWithATrailingEmptyLine) {
    EXPECT_EQ(FormatQuestionList({}), "\n");
    // Null and empty texts both become an empty field, and a | inside a text is written as it is.
    // The first line therefore has seven fields, and reading it back would find "b" where the time
    // belongs.
    EXPECT_EQ(FormatQuestionList({{"Q", "A", std::nullopt, "", "a|b", 30}, Q("2", -5)}),
              "Q|A|||a|b|30\n2|right|wrong 1|wrong 2|wrong 3|-5\n\n");
}

// Reading stops at the first line that does not fit, and the questions before it are kept. Lines
// behind it are lost even when they are well formed, as time 3 is after a short or an empty line.
TEST(QuestionList, ParsesUntilTheFirstBadLine) {
    struct Case {
        const char* what;
        std::string text;
        // Enough to tell which lines were read, because the lines of a case have different times.
        // The texts are checked once, after the loop.
        std::vector<int32_t> times;  // of the questions read
    };
    const Case cases[] = {
        {"written form", "q|a|b|c|d|1\nq|a|b|c|d|2\n\n", {1, 2}},
        {"CRLF and CR line ends", "q|a|b|c|d|1\r\nq|a|b|c|d|2\rq|a|b|c|d|3", {1, 2, 3}},
        {"fields after the sixth ignored", "q|a|b|c|d|4|extra|more\n", {4}},
        {"signs", "q|a|b|c|d|-5\nq|a|b|c|d|+6\n", {-5, 6}},
        {"int32 limits", "q|a|b|c|d|2147483647\nq|a|b|c|d|-2147483648\n", {INT32_MAX, INT32_MIN}},
        {"stops at a short line", "q|a|b|c|d|1\nq|a|b|c|2\nq|a|b|c|d|3\n", {1}},
        {"stops at an empty line", "q|a|b|c|d|1\n\nq|a|b|c|d|3\n", {1}},
        {"stops at a time that is no number", "q|a|b|c|d|1\nq|a|b|c|d|1s\n", {1}},
        {"stops at a time beyond int32", "q|a|b|c|d|1\nq|a|b|c|d|2147483648\n", {1}},
        {"stops at an empty time", "q|a|b|c|d|\n", {}},
        {"stops at a lone sign", "q|a|b|c|d|+\n", {}},
        {"stops at a double sign", "q|a|b|c|d|+-1\n", {}},
        {"a text holding | shifts the fields", "q|a|b|c|d|e|7\n", {}},
        {"byte-order mark", "\xEF\xBB\xBFq|a|b|c|d|8\n", {8}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        const auto got = ParseQuestionList(c.text);
        std::vector<int32_t> times;
        for (const auto& q : got) times.push_back(q.time);
        EXPECT_EQ(times, c.times) << c.what;
    }
    // Spaces around a text are kept and empty fields become empty texts, not nulls, since the list
    // has no way to write a null.
    const auto fields = ParseQuestionList("Q\xD8\x9F| A |||d|9\n");
    ASSERT_EQ(fields.size(), 1u);
    const Question_Data want{"Q\xD8\x9F", " A ", "", "", "d", 9};
    EXPECT_EQ(fields[0], want);
}

TEST(QuestionList, ExportThenImportRoundTrips) {
    // The round trip is exact here because no text is null or contains a | or a line break.
    const std::vector<Question_Data> three = {
        Q("What is 2+2?", 10), {"\xD9\x85\xD8\xA7\xD8\x9F", "a", "b", "c", "d", 15}, Q("x", 0)};
    EXPECT_EQ(ParseQuestionList(FormatQuestionList(three)), three);
    // Null texts come back as empty texts.
    const auto back =
        ParseQuestionList(FormatQuestionList({{std::nullopt, "a", "b", "c", "d", 1}}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].question, "");
}

// Each student's line ends with CRLF and a single newline closes the text, so no students at all
// still gives "\n". A null name is written as nothing, and a null list counts as 0/0, like an
// empty one.
TEST(ReportExport, OneLinePerStudent) {
    struct Case {
        const char* what;
        std::vector<Player_data> players;
        std::string text;
    };
    const Case cases[] = {
        {"no students", {}, "\n"},
        {"a student with no answers", {{1, "Sam", Forms({})}}, "Sam : 0/0\r\n\n"},
        {"a student whose list is null", {{1, "Sam", nullptr}}, "Sam : 0/0\r\n\n"},
        {"right answers score exactly 10",
         {{1, "Huda",
           Forms({{"q", "r", "r", 10},
                  {"q", "r", "x", -10},
                  {"q", "r", "r", 10},
                  {"q", "r", "r", 5}})},
          {2, std::nullopt, Forms({{"q", "r", "x", -10}})}},
         "Huda : 2/4\r\n : 0/1\r\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatReportExport(c.players), c.text) << c.what;
}

}  // namespace
}  // namespace qm
