/*
 * Tests how a networked host's question bank moves between memory, its main file file.db and the
 * reserve file_temp.db. Starting a host refills a bank that is too short and draws the first
 * question; later draws change the list in memory, and the main file follows when SaveFile runs.
 * The fixture starts such a host for each test, and the tests then replace files or the list and
 * check both sides. The last tests cover the text form used for export and import.
 */
#include <gtest/gtest.h>

#include "questions/questions_list.h"
#include "questions/stored_files.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

using testing::Content;
using testing::GameDevice;

// Builds import text, one question per line: the question, four answers and the time, split by
// bars.
std::string Bank(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Bank " + std::to_string(i) + "?|a|b|c|d|20\n";
    return s;
}

std::vector<Question_Data> Questions(int n, const std::string& prefix) {
    std::vector<Question_Data> v;
    for (int i = 0; i < n; ++i) v.push_back({prefix + std::to_string(i), "a", "b", "c", "d", 20});
    return v;
}

// A missing or unreadable file gives SIZE_MAX, so it can't pass for an empty bank, which gives 0.
size_t StoredCount(const std::filesystem::path& p) {
    auto bytes = ReadFileBytes(p.string());
    if (!bytes) return SIZE_MAX;
    auto list = ReadQuestionBank(*bytes);
    return list ? list->size() : SIZE_MAX;
}

class NetworkedBank : public ::testing::Test {
  protected:
    explicit NetworkedBank(int builtIn = 40) : g({{"L?|a|b|||10\n"}, Bank(builtIn)}) {
        // Set before the host bank starts, so that the start already runs as a networked game.
        Quiz(g.device()).isNetworking = true;
        bank = &testing::StartHostBank(g.device());
    }
    void Store(const char* name, int n) {
        ASSERT_TRUE(
            WriteFileAtomic((g.dataDir() / name).string(), WriteQuestionBank(Questions(n, name))));
    }
    GameDevice g;
    QuestionsList* bank;
};

TEST_F(NetworkedBank, TheFirstGameSeedsBothFilesThenTheNextStartRefillsFromTheReserve) {
    // The host's start refilled the bank and drew the first question.
    EXPECT_EQ(bank->levelmaxQuestions, 25);
    // Both files hold all 40 while memory holds 39: the first draw has not been saved yet.
    EXPECT_EQ(StoredCount(g.dataDir() / "file.db"), 40u) << "the built-in questions";
    EXPECT_EQ(StoredCount(g.dataDir() / "file_temp.db"), 40u);
    EXPECT_EQ(bank->QuestionDataData->size(), 39u) << "less the first question";
    // With the draw made at the start this makes 25 in all, so 40 - 25 = 15 questions are left to
    // save.
    for (int i = 1; i < 25; ++i) bank->NextQuestion();
    bank->SaveFile("file.db");
    EXPECT_EQ(StoredCount(g.dataDir() / "file.db"), 15u);

    // The 15 saved questions are too few for a game of 25, so this start goes back to the
    // reserve's 40.
    bank = &testing::StartHostBank(g.device());
    EXPECT_EQ(bank->QuestionDataData->size(), 39u) << "refilled from the reserve, less the first";
    EXPECT_EQ(StoredCount(g.dataDir() / "file.db"), 40u);
}

TEST_F(NetworkedBank, ABankOfTwentyFiveIsKeptAndOneOfTwentyFourIsRefilled) {
    // The limit sits exactly at one game's worth: 25 stored questions stay as they are, while 24
    // are replaced by the reserve's 40, in memory and in the file.
    for (auto [stored, expected] : {std::pair{25, 25u}, std::pair{24, 40u}}) {
        Store("file.db", stored);
        Store("file_temp.db", 40);
        bank->CheckIfQuestionsEndReloadThemAgain();
        EXPECT_EQ(bank->QuestionDataData->size(), expected) << stored;
        EXPECT_EQ(StoredCount(g.dataDir() / "file.db"), expected) << stored;
    }
}

TEST_F(NetworkedBank, AnUnreadableBankFileIsReportedOnceAndTheBankKeepsItsQuestions) {
    testing::WriteText(g.dataDir() / "file.db", "this is not a question bank");
    std::vector<Question_Data> before = *bank->QuestionDataData;
    // Drops the lines logged by the fixture's start, so the count below belongs to LoadFile alone.
    g.device().log().Clear();
    bank->LoadFile("file.db");
    EXPECT_EQ(*bank->QuestionDataData, before);
    ASSERT_EQ(g.device().log().lines().size(), 1u);
    EXPECT_NE(g.device().log().lines()[0].text.find("file.db"), std::string::npos);
}

TEST_F(NetworkedBank, SavingOverALongerFileReadsBackExactly) {
    Store("file.db", 10);
    *bank->QuestionDataData = Questions(2, "short");
    bank->SaveFile("file.db");
    // Emptied first, so the questions compared below can only have come from the file.
    bank->QuestionDataData->clear();
    bank->LoadFile("file.db");
    EXPECT_EQ(*bank->QuestionDataData, Questions(2, "short"));
}

TEST_F(NetworkedBank, ExportThenImportGivesTheSameQuestionsAndImportStopsAtABadLine) {
    *bank->QuestionDataData = {{"One?", "1", "2", "3", "4", 10},
                               {"Two?", "yes", "no", "", "", 5},
                               {"مرحبا؟", "نعم", "لا", "", "", 15}};
    auto exported = *bank->QuestionDataData;
    bank->ExportQuestions();
    auto text = ReadFileText((g.dataDir() / kExportedQuestionsFile).string());
    ASSERT_TRUE(text);
    // Empty answers keep their bars, so every line has the same number of fields, and a blank line
    // ends the text.
    EXPECT_EQ(*text, "One?|1|2|3|4|10\nTwo?|yes|no|||5\nمرحبا؟|نعم|لا|||15\n\n");
    bank->QuestionDataData->clear();
    bank->ImportQuestions();
    EXPECT_EQ(*bank->QuestionDataData, exported);

    // The time "ten" is not a number, so import stops at the second line. The good third line is
    // not taken either, and the one question read replaces the three from before.
    testing::WriteText(g.dataDir() / kExportedQuestionsFile,
                       "A?|a|b|c|d|10\nB?|a|b|c|d|ten\nC?|a|b|c|d|10\n");
    bank->ImportQuestions();
    ASSERT_EQ(bank->QuestionDataData->size(), 1u);
    EXPECT_EQ(bank->QuestionDataData->at(0).question, "A?");
}

TEST_F(NetworkedBank, ALevelImportLogsItsLineCountAndReplacesTheLevelsList) {
    // The blank last line counts towards the logged 3 but adds no question, hence the list of two.
    testing::WriteText(g.dataDir() / kImportedLevelFile, "A?|a|b|c|d|10\nB?|a|b|||12\n\n");
    auto* level = g.at("Levels").Child(0)->GetComponent<QuestionsLevel>();
    g.device().log().Clear();
    level->ImportQuestions();
    EXPECT_TRUE(g.device().log().Contains("3"));
    ASSERT_EQ(level->QuestionDataData->size(), 2u);
    EXPECT_EQ(level->QuestionDataData->at(1).time, 12);
}

}  // namespace
}  // namespace qm
