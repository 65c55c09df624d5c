#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace qm {
namespace {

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

}  // namespace
}  // namespace qm
