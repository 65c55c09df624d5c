#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/score.h"
#include "base/shared_text.h"
#include "base/utf8.h"

namespace qm {
namespace {

Result<int> ParseDigit(char c) {
    if (c < '0' || c > '9') return Error{std::string("not a digit: ") + c};
    return c - '0';
}

Result<void> CheckEven(int n) {
    if (n % 2) return Error{"odd"};
    return {};
}

// Each step's reason reaches the caller unchanged; the value of a good step is used.
Result<int> DoubleOfEvenDigit(char c) {
    const int n = QM_TRY(ParseDigit(c));
    QM_TRY(CheckEven(n));
    return n * 2;
}

TEST(Result, TryHandsTheFirstReasonUpAndOtherwiseTheValue) {
    struct Case {
        char in;
        bool ok;
        int value;
        std::string reason;
    };
    const Case cases[] = {
        {'4', true, 8, ""}, {'x', false, 0, "not a digit: x"}, {'3', false, 0, "odd"}};
    for (const Case& c : cases) {
        Result<int> r = DoubleOfEvenDigit(c.in);
        ASSERT_EQ(r.ok(), c.ok) << c.in;
        if (c.ok)
            EXPECT_EQ(*r, c.value);
        else
            EXPECT_EQ(r.error(), c.reason);
    }
}

TEST(Utf8, ValidIsStrict) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii, longer than eight bytes", true},
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", true},  // Arabic
        {"\xE2\x82\xAC", true},                      // three bytes
        {"\xF0\x9F\x98\x80", true},                  // four bytes
        {"\xF4\x8F\xBF\xBF", true},                  // U+10FFFF
        {"\x80", false},                             // stray continuation
        {"\xC1\xBF", false},                         // overlong two bytes
        {"\xE0\x9F\xBF", false},                     // overlong three bytes
        {"\xF0\x8F\xBF\xBF", false},                 // overlong four bytes
        {"\xED\xBF\xBF", false},                     // surrogate
        {"\xF4\x90\x80\x80", false},                 // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"abcdefgh\xE2\x82", false},  // cut after the fast path
        {"\xD8", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8Valid(c.text), c.valid) << c.text;
}

TEST(Utf8, AMalformedSequenceReadsAsOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string text;
        std::u32string read;
    };
    const Case cases[] = {
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xE2\x82"
         "a",
         U"\uFFFDa"},  // cut: the tail is one subpart
        {"\xE0\x80"
         "a",
         U"\uFFFD\uFFFDa"},                 // overlong lead: 0x80 is not its tail
        {"\xF0\x9F\x98", U"\uFFFD"},        // cut at the end
        {"\xFF\xC3\xA9", U"\uFFFD\u00E9"},  // a bad byte never swallows a good one
    };
    for (const Case& c : cases) {
        std::u32string read;
        for (size_t i = 0; i < c.text.size();) read += NextCodePoint(c.text, i);
        EXPECT_EQ(read, c.read) << c.text;
    }
}

TEST(Utf8, ALongTextIsCutOnWholeCharactersWithAnEllipsisThatCountsAsOne) {
    struct Case {
        std::string text;
        size_t most;
        std::string cut;
    };
    const Case cases[] = {
        {"Player_475", 10, "Player_475"},           // fits exactly
        {"Player_4751", 10, "Player_47\u2026"},     // one too many
        {"Sara Alharbi", 6, "Sara\u2026"},          // no space before the ellipsis
        {"\u00E9\u00E9\u00E9", 2, "\u00E9\u2026"},  // two bytes each, never split
        // A letter keeps its vowel marks: the marks are not characters of their own.
        {"\u0645\u064E\u062D\u0645\u0651\u064E\u062F", 4,
         "\u0645\u064E\u062D\u0645\u0651\u064E\u062F"},
        {"\u0645\u064E\u062D\u0645\u0651\u064E\u062F", 3, "\u0645\u064E\u062D\u2026"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301\u2026"},
        {"\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D", 2, "\U0001F44D\U0001F3FD\u2026"},
        {"abc\xFF"
         "def",
         4, "abc\u2026"},
        {"\xFF\xFE", 5, "\uFFFD\uFFFD"},  // what cannot be read shows as U+FFFD
        {"abc", 0, ""},
        {"", 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutWithEllipsis(c.text, c.most), c.cut) << c.text;
}

TEST(SharedText, CopiesShareOneTextAndNullIsNotEmpty) {
    const SharedText null, empty(""), a("abc");
    EXPECT_FALSE(null);
    EXPECT_TRUE(empty);
    EXPECT_NE(null, empty);
    EXPECT_EQ(null, std::nullopt);
    EXPECT_NE(empty, std::nullopt);
    EXPECT_EQ(null.value_or("none"), "none");
    EXPECT_EQ(a, "abc");
    EXPECT_NE(a, "abd");
    EXPECT_EQ(a, SharedText(std::string("abc")));  // equal texts, not one buffer
    SharedText b = a;
    EXPECT_EQ(b->data(), a->data());
    b = "other";
    EXPECT_EQ(*a, "abc");
    SharedText moved = std::move(b);
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move): a moved-from text is null
    EXPECT_EQ(moved, "other");
}

TEST(SharedText, TextsOfABlockOutliveItsBuilderAndEachOther) {
    std::vector<SharedText> kept;
    {
        TextBlocks blocks;
        // Enough texts to fill several blocks, one larger than any block.
        for (int i = 0; i < 20000; ++i) {
            const SharedText t = blocks.Make("text number " + std::to_string(i));
            if (i % 997 == 0) kept.push_back(t);
        }
        kept.push_back(blocks.Make(std::string(3 << 20, 'x')));
        kept.push_back(blocks.Make(""));
    }
    for (size_t k = 0; k + 2 < kept.size(); ++k) {
        EXPECT_EQ(*kept[k], "text number " + std::to_string(k * 997));
    }
    EXPECT_EQ(kept[kept.size() - 2]->size(), size_t{3} << 20);
    EXPECT_EQ(kept.back(), "");
    kept.erase(kept.begin(), kept.begin() + 3);
    EXPECT_EQ(*kept[0], "text number " + std::to_string(3 * 997));
}

TEST(Score, ARecordedAnswerIsRightFromThePlainPointsUpToTwiceThem) {
    const struct {
        int32_t score;
        bool right;
    } cases[] = {
        {-10, false}, {0, false}, {9, false},  {10, true},
        {15, true},   {20, true}, {21, false}, {std::numeric_limits<int32_t>::max(), false}};
    for (const auto& c : cases) EXPECT_EQ(IsRightAnswer(c.score), c.right) << c.score;
}

}  // namespace
}  // namespace qm
