/*
 * Checks how players' answers are regrouped by question: ReportByQuestion builds the tallies,
 * WhoAnswered lists the single answers behind one question, and FormatQuestionsCsv turns the
 * tallies into a table. The tests build their players through one helper, so null texts and null
 * lists are as easy to write as ordinary ones. A question is identified by its text together with
 * its right answer, and the order of questions and answers is part of what is checked.
 */
#include "questions/report_questions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "questions/report_export.h"

namespace qm {
namespace {

struct Answer {
    const char *question, *right, *given;  // given nullptr: a null text
    int32_t score;
};

// With nullList the function returns before Questions is set, so the player has no list at all,
// which differs from the empty list that an empty answers argument gives.
Player_data Player(const char* name, std::vector<Answer> answers, bool nullList = false) {
    Player_data p;
    p.name = NullableText(std::string(name));
    if (nullList) return p;
    p.Questions = std::make_shared<std::vector<Question_form>>();
    for (const Answer& a : answers) {
        Question_form f;
        f.question = NullableText(std::string(a.question));
        f.rightAnswer = NullableText(std::string(a.right));
        // A null given leaves myAnswer unset, while "" stores an empty text. The tallies treat
        // both as no answer, but the two inputs take different paths to get there.
        if (a.given) f.myAnswer = NullableText(std::string(a.given));
        f.score = a.score;
        p.Questions->push_back(f);
    }
    return p;
}

struct Expected {
    std::string question, rightAnswer;
    // asked counts null and empty answers too, and percent is right over asked, rounded to the
    // nearest whole: 2 of 3 gives 67 and 2 of 7 gives 29.
    size_t asked, answered, right, percent;
    // The right answer comes first even when nobody gave it, then the others by falling count.
    std::vector<AnswerTally> answers;
};

struct Case {
    const char* what;
    std::vector<Player_data> players;
    std::vector<Expected> questions;
};

// Questions are expected in rising order of their share of right answers. Among equal shares the
// place within a player's own list decides: Q2, first in Bob's list, comes before Q3, second in
// Ann's, although Ann is the earlier player.
std::vector<Case> Cases() {
    return {
        {"nothing asked", {Player("Ann", {}), Player("Bob", {}, true)}, {}},
        {"hardest first; a tie keeps the order asked; nobody right still shows the right answer",
         {Player("Ann", {{"2+2", "4", "4", 10},
                         {"Capital", "Paris", "Lyon", -10},
                         {"Sky", "blue", "blue", 10}}),
          Player("Bob", {{"2+2", "4", "5", -10},
                         {"Capital", "Paris", "Rome", -10},
                         {"Sky", "blue", "green", -10}}),
          Player("Cy", {{"2+2", "4", "5", -10},
                        {"Capital", "Paris", "Lyon", -10},
                        {"Sky", "blue", "blue", 10}})},
         {{"Capital",
           "Paris",
           3,
           3,
           0,
           0,
           {{"Paris", 0, true}, {"Lyon", 2, false}, {"Rome", 1, false}}},
          {"2+2", "4", 3, 3, 1, 33, {{"4", 1, true}, {"5", 2, false}}},
          {"Sky", "blue", 3, 3, 2, 67, {{"blue", 2, true}, {"green", 1, false}}}}},
        {"equal shares keep the order asked, whichever player asked first",
         {Player("Ann", {{"Q1", "a", "a", 10}, {"Q3", "c", "x", -10}}),
          Player("Bob", {{"Q2", "b", "y", -10}})},
         {{"Q2", "b", 1, 1, 0, 0, {{"b", 0, true}, {"y", 1, false}}},
          {"Q3", "c", 1, 1, 0, 0, {{"c", 0, true}, {"x", 1, false}}},
          {"Q1", "a", 1, 1, 1, 100, {{"a", 1, true}}}}},
        {"a player without answers or with a null list changes nothing",
         {Player("Ann", {{"Q", "a", "a", 10}}), Player("Bob", {}), Player("Cy", {}, true)},
         {{"Q", "a", 1, 1, 1, 100, {{"a", 1, true}}}}},
        {"one text with two right answers is two questions",
         {Player("Ann", {{"Next?", "3", "3", 10}, {"Next?", "5", "3", -10}}),
          Player("Bob", {{"Next?", "3", "4", -10}, {"Next?", "5", "5", 10}})},
         {{"Next?", "3", 2, 2, 1, 50, {{"3", 1, true}, {"4", 1, false}}},
          {"Next?", "5", 2, 2, 1, 50, {{"5", 1, true}, {"3", 1, false}}}}},
        {"no answer given counts as asked, not answered, not right",
         {Player("Ann", {{"Q", "a", nullptr, 0}}), Player("Bob", {{"Q", "a", "", 0}}),
          Player("Cy", {{"Q", "a", "a", 10}})},
         {{"Q", "a", 3, 1, 1, 33, {{"a", 1, true}}}}},
        {"answers tied on count keep the order first given",
         {Player("A", {{"Q", "r", "z", -10}}), Player("B", {{"Q", "r", "y", -10}}),
          Player("C", {{"Q", "r", "y", -10}}), Player("D", {{"Q", "r", "z", -10}}),
          Player("E", {{"Q", "r", "w", -10}})},
         {{"Q",
           "r",
           5,
           5,
           0,
           0,
           {{"r", 0, true}, {"z", 2, false}, {"y", 2, false}, {"w", 1, false}}}}},
        {"Arabic texts, with marks, are kept byte for byte",
         {Player("سارة", {{"مَا عَاصِمَةُ مِصْرَ؟", "القَاهِرَة", "القَاهِرَة", 10}}),
          Player("عمر", {{"مَا عَاصِمَةُ مِصْرَ؟", "القَاهِرَة", "الإسكندرية", -10}})},
         {{"مَا عَاصِمَةُ مِصْرَ؟",
           "القَاهِرَة",
           2,
           2,
           1,
           50,
           {{"القَاهِرَة", 1, true}, {"الإسكندرية", 1, false}}}}},
        // Shares 1/3 and 2/7 differ below a whole percent; the exact one decides.
        {"shares compared exactly, not as rounded percentages",
         {Player("A", {{"P", "p", "p", 10}, {"Q", "q", "q", 10}}),
          Player("B", {{"P", "p", "x", -10}, {"Q", "q", "q", 10}}),
          Player("C", {{"P", "p", "x", -10}, {"Q", "q", "x", -10}}),
          Player("D", {{"Q", "q", "x", -10}}), Player("E", {{"Q", "q", "x", -10}}),
          Player("F", {{"Q", "q", "x", -10}}), Player("G", {{"Q", "q", "x", -10}})},
         {{"Q", "q", 7, 7, 2, 29, {{"q", 2, true}, {"x", 5, false}}},
          {"P", "p", 3, 3, 1, 33, {{"p", 1, true}, {"x", 2, false}}}}},
    };
}

TEST(ReportByQuestion, TableOfReports) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const auto got = ReportByQuestion(c.players);
        // Stops the case here when the counts differ, because the loop below indexes the expected
        // questions with positions taken from the result.
        ASSERT_EQ(got.size(), c.questions.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& e = c.questions[i];
            EXPECT_EQ(got[i].question, e.question);
            EXPECT_EQ(got[i].rightAnswer, e.rightAnswer);
            EXPECT_EQ(got[i].asked, e.asked);
            EXPECT_EQ(got[i].answered, e.answered);
            EXPECT_EQ(got[i].right, e.right);
            EXPECT_EQ(got[i].PercentRight(), e.percent);
            EXPECT_EQ(got[i].answers, e.answers);
        }
    }
}

// A row appears for each time the question was asked, so Dee, asked twice, gives two. Cy's null
// answer comes back as an empty text with score 0, and Bob's null list adds nothing. "Other" has
// the same right answer but another text, so it stays out.
TEST(ReportByQuestion, WhoAnsweredWhatInPlayersOrder) {
    const std::vector<Player_data> players = {
        Player("Ann", {{"Next?", "3", "3", 10}, {"Next?", "5", "3", -10}}), Player("Bob", {}, true),
        Player("Cy", {{"Next?", "3", nullptr, 0}, {"Other", "3", "3", 10}}),
        Player("Dee", {{"Next?", "3", "4", -10}, {"Next?", "3", "3", 10}})};
    EXPECT_EQ(WhoAnswered(players, "Next?", "3"),
              (std::vector<PlayerAnswer>{
                  {"Ann", "3", 10}, {"Cy", "", 0}, {"Dee", "4", -10}, {"Dee", "3", 10}}));
    EXPECT_EQ(WhoAnswered(players, "Next?", "5"), (std::vector<PlayerAnswer>{{"Ann", "3", -10}}));
    EXPECT_TRUE(WhoAnswered(players, "Missing", "3").empty());
}

// The question with the most answers sets the width: three answers give 6 + 3 * 2 = 12 columns,
// and the row for =1+1 fills its missing pairs with four empty cells. Texts starting with =, @ or
// - get a leading apostrophe, so a spreadsheet does not take them for formulas, and a text with
// quotes or commas is quoted with its quotes doubled.
TEST(QuestionsCsv, RowsAsWideAsTheHeaderAndCellsDisarmed) {
    const std::vector<Player_data> players = {
        Player("A", {{"=1+1", "2", "2", 10}, {"Say \"hi\", please", "hi", "@cmd", -10}}),
        Player("B", {{"=1+1", "2", "2", 10}, {"Say \"hi\", please", "hi", "-3", -10}})};
    EXPECT_EQ(FormatQuestionsCsv(ReportByQuestion(players)),
              "\xEF\xBB\xBF"
              "question,right answer,asked,answered,right,% right,answer 1,count 1,answer 2,"
              "count 2,answer 3,count 3\r\n"
              "\"Say \"\"hi\"\", please\",hi,2,2,0,0,hi,0,'@cmd,1,'-3,1\r\n"
              "'=1+1,2,2,2,2,100,2,2,,,,\r\n");
    // Without questions there are no answer columns, but the byte-order mark and the fixed header
    // are still written.
    EXPECT_EQ(FormatQuestionsCsv({}),
              "\xEF\xBB\xBF"
              "question,right answer,asked,answered,right,% right\r\n");
}

}  // namespace
}  // namespace qm
