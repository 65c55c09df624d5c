/*
 * Checks the conversion of Arabic from reading order into joined letter forms in display order,
 * along with the helpers that split a line into direction runs, detect Arabic and find a text's
 * direction. Most shaping tests are tables handed to one checker, which decodes the result
 * strictly and compares it as printed code points. Expected strings are written left to right as
 * they appear on screen, so the first letter of an Arabic word stands last.
 */
#include "text/arabic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

// Strict decoding, so a test also fails on malformed output.
std::optional<std::u32string> Decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // Length from the lead byte. 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could
        // only begin overlong forms, so they all give 0 and fail.
        int len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
        // Leads above 0xF4 would pass U+10FFFF. The size check also keeps the loop below from
        // reading past the end.
        if (len == 0 || b0 > 0xF4 || i + len > s.size()) return std::nullopt;
        // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t c = len == 1 ? b0 : b0 & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong. Entry 0 is never read.
        const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < min[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out += c;
        i += len;
    }
    return out;
}

// Prints anything but plain ASCII as its number, for example <FE91>, so that a failure shows the
// exact forms and their order, which a terminal might join or reorder. A line break shows as
// <000A>.
std::string Show(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        char buf[16];
        if (c >= 0x20 && c < 0x7F) {
            std::snprintf(buf, sizeof buf, "%c", static_cast<char>(c));
        } else {
            std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
        }
        out += buf;
    }
    return out;
}

struct ShapeCase {
    const char* what;
    const char* in;
    std::u32string out;  // visual order, left to right
};

// A mismatch is reported and the next case still runs, but malformed output leaves the function at
// once, since there is no decoded value to compare.
void ExpectShapes(const std::vector<ShapeCase>& cases) {
    for (const auto& c : cases) {
        const auto got = Decode(ShapeArabic(c.in));
        ASSERT_TRUE(got) << c.what << ": malformed UTF-8 out";
        EXPECT_EQ(Show(*got), Show(c.out)) << c.what;
    }
}

// Beh has four forms: FE8F alone, FE91 first, FE92 in the middle, FE90 last. Three behs therefore
// read FE90 FE92 FE91 from the left. In salam, lam and alef merge into one ligature, so four
// letters give three forms, and the final meem stands alone because alef does not join onward.
TEST(ShapeArabic, JoinsWordsAndDropsMarks) {
    ExpectShapes({
        {"lone beh", "ب", U"\uFE8F"},
        {"beh beh", "بب", U"\uFE90\uFE91"},
        {"beh beh beh", "ببب", U"\uFE90\uFE92\uFE91"},
        {"salam", "سلام", U"\uFEE1\uFEFC\uFEB3"},
        {"allah", "الله", U"\uFEEA\uFEE0\uFEDF\uFE8D"},
        {"allah with shadda and dagger alef", "اللّٰه", U"\uFEEA\uFEE0\uFEDF\uFE8D"},
        {"kataba with fathas", "كَتَبَ", U"\uFE90\uFE98\uFEDB"},
        {"muhammad with damma, fatha, shadda", "مُحَمَّد", U"\uFEAA\uFEE4\uFEA4\uFEE3"},
        {"tanween", "كتابًا", U"\uFE8E\uFE91\uFE8E\uFE98\uFEDB"},
        {"mark alone", "َ", U""},
    });
}

// Each ligature has a form for standing alone and, one code point higher, a form joined to the
// letter before: FEFB and FEFC for the plain alef. Marks are removed before the pair is looked
// for, while a tatweel is a letter of its own and keeps the two apart.
TEST(ShapeArabic, LamAlefLigatures) {
    ExpectShapes({
        {"alone", "لا", U"\uFEFB"},
        {"alone, madda", "لآ", U"\uFEF5"},
        {"alone, hamza above", "لأ", U"\uFEF7"},
        {"alone, hamza below", "لإ", U"\uFEF9"},
        {"after joining letter", "بلا", U"\uFEFC\uFE91"},
        {"after joining letter, madda", "بلآ", U"\uFEF6\uFE91"},
        {"after joining letter, hamza above", "بلأ", U"\uFEF8\uFE91"},
        {"after joining letter, hamza below", "بلإ", U"\uFEFA\uFE91"},
        {"word start, letter after", "لام", U"\uFEE1\uFEFB"},
        {"after non-joining letter", "دلا", U"\uFEFB\uFEA9"},
        {"two in a row", "لالا", U"\uFEFB\uFEFB"},
        {"vowel mark between is dropped first", "لَا", U"\uFEFB"},
        {"tatweel between prevents it", "لـا", U"\uFE8E\u0640\uFEDF"},
    });
}

// With dal, the first beh is FE91 (first), dal is FEAA (last), and the second beh starts afresh as
// FE8F (alone).
TEST(ShapeArabic, RightJoiningLettersBreakTheChain) {
    // beh X beh: the first beh joins X, X never joins the second beh.
    ExpectShapes({
        {"alef", "باب", U"\uFE8F\uFE8E\uFE91"},
        {"dal", "بدب", U"\uFE8F\uFEAA\uFE91"},
        {"thal", "بذب", U"\uFE8F\uFEAC\uFE91"},
        {"reh", "برب", U"\uFE8F\uFEAE\uFE91"},
        {"zain", "بزب", U"\uFE8F\uFEB0\uFE91"},
        {"waw", "بوب", U"\uFE8F\uFEEE\uFE91"},
        {"word start", "ورد", U"\uFEA9\uFEAD\uFEED"},
    });
}

// These characters act on the joining even where they are not shown: a zwj after a single beh
// gives it the first-letter form FE91, as if another letter followed. Only the tatweel, which has
// a visible stroke, is kept in the output.
TEST(ShapeArabic, JoinControls) {
    ExpectShapes({
        {"zwnj breaks the join and goes", "ب\u200Cب", U"\uFE8F\uFE8F"},
        {"zwj forces a join and goes", "ب\u200D", U"\uFE91"},
        {"tatweel joins and stays", "بـ", U"\u0640\uFE91"},
        {"tatweel on both sides", "ـبـ", U"\u0640\uFE92\u0640"},
        {"rlm goes", "\u200Fب", U"\uFE8F"},
    });
}

// Words run from the right, but the digits inside a number keep their order. With two numbers, the
// later 30 stands at the far left and 12 between the words.
TEST(ShapeArabic, DigitsStayWesternAndInOrder) {
    ExpectShapes({
        {"western digits after a word", "عام 2024", U"2024 \uFEE1\uFE8E\uFECB"},
        {"arabic-indic digits become western", "عام ٢٠٢٤", U"2024 \uFEE1\uFE8E\uFECB"},
        {"persian digits become western", "۱۲", U"12"},
        {"arabic decimal separator", "٣٫٥", U"3.5"},
        {"two numbers", "صفحة 12 من 30", U"30 \uFEE6\uFEE3 12 \uFE94\uFEA4\uFED4\uFEBB"},
    });
}

// The first two cases look the same for different reasons: a line that starts in Arabic puts the
// later Hello at the left, and a line that starts in Latin begins there. An opening bracket moves
// to the right end of a right-to-left line and is turned round, so the result still reads as a
// proper pair.
TEST(ShapeArabic, MixedDirections) {
    ExpectShapes({
        {"arabic then latin", "مرحبا Hello", U"Hello \uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        {"latin then arabic", "Hello مرحبا", U"Hello \uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        {"latin words inside arabic", "من one two في", U"\uFEF2\uFED3 one two \uFEE6\uFEE3"},
        {"arabic inside latin", "I said من ok", U"I said \uFEE6\uFEE3 ok"},
        {"brackets are mirrored", "(من)", U"(\uFEE6\uFEE3)"},
        {"each line is its own paragraph", "من\nفي", U"\uFEE6\uFEE3\n\uFEF2\uFED3"},
        {"lines with their own direction", "ok من\nفي ok", U"ok \uFEE6\uFEE3\nok \uFEF2\uFED3"},
    });
}

// A run gives the index of its first code point, its length and its direction. Indices refer to
// the line in reading order, while the list goes from left to right on screen.
TEST(VisualRuns, RunsStandInReadingOrderFromTheLeft) {
    struct Case {
        const char* name;
        std::u32string line;
        std::vector<BidiRun> runs;
    };
    // In the case led by U+200F, that mark is index 0, "Score 12" covers 1 to 8, and the space
    // with four letters covers 9 to 13. The mark makes the line right-to-left, so the last run
    // comes first.
    const std::vector<Case> cases = {
        {"latin alone", U"ab", {{0, 2, false}}},
        // The fatha stays in its letter's run; "ok" stands at the left of the line.
        {"arabic with a mark, then latin", U"\u0645\u064E\u0646 ok", {{4, 2, false}, {0, 4, true}}},
        {"arabic inside latin", U"a \u0645\u0646", {{0, 2, false}, {2, 2, true}}},
        {"a mark sets the direction",
         U"\u200FScore 12 \u0646\u0642\u0627\u0637",
         {{9, 5, true}, {1, 8, false}, {0, 1, true}}},
        {"white space at the end takes the line's direction",
         U"ok \u0645\u0646 ",
         {{0, 3, false}, {3, 2, true}, {5, 1, false}}},
        {"nothing", U"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<BidiRun> got = VisualRuns(c.line);
        // Stops on a different count, since the loop indexes both lists by the same position.
        ASSERT_EQ(got.size(), c.runs.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.runs[i].first) << c.name << " run " << i;
            EXPECT_EQ(got[i].count, c.runs[i].count) << c.name << " run " << i;
            EXPECT_EQ(got[i].rightToLeft, c.runs[i].rightToLeft) << c.name << " run " << i;
        }
    }
}

// One replacement stands for the longest part that could still begin a valid sequence. E2 82 is
// such a beginning and gives one; E0 cannot be followed by 80, so each byte gives its own; the
// surrogate's three bytes give three.
TEST(ShapeArabic, MalformedBytesBecomeReplacementChars) {
    ExpectShapes({
        {"stray byte at the end", "من\xFF", U"\uFFFD\uFEE6\uFEE3"},
        {"overlong lead and its tail", "\xE0\x80من", U"\uFEE6\uFEE3\uFFFD\uFFFD"},
        {"truncated sequence is one", "\xE2\x82من", U"\uFEE6\uFEE3\uFFFD"},
        {"surrogate", "\xED\xA0\x80ب", U"\uFE8F\uFFFD\uFFFD\uFFFD"},
        {"cut off at the end", "ب\xD9", U"\uFFFD\uFE8F"},
    });
}

// Without Arabic the bytes come back as they went in, even malformed ones, so replacement
// characters appear only in text that is really shaped. The byte order mark is a separate literal
// because the b of "byte" would otherwise be read as another hex digit of \xBF.
TEST(ShapeArabic, TextWithoutArabicPassesThroughUnchanged) {
    const std::string cases[] = {
        "",
        "Hello, world 123",
        "(a) [b] {c}",
        "line one\nline two",
        "\xFF\xFE not UTF-8 \xC0\x80",
        "\xEF\xBB\xBF"
        "byte order mark",
        "שלום",  // Hebrew is not reordered here
    };
    for (const auto& s : cases) EXPECT_EQ(ShapeArabic(s), s) << s;
}

TEST(ShapeArabic, ShapedTextIsNotShapedAgain) {
    // Forms are kept as they are, but the run is reversed back: display text must not go in.
    const std::string once = ShapeArabic("سلام");
    // The first pass gives FEE1 FEFC FEB3 and this one turns it to FEB3 FEFC FEE1. A third pass
    // restores the first, so only the order has changed.
    const std::string twice = ShapeArabic(once);
    const auto got = Decode(twice);
    ASSERT_TRUE(got);
    EXPECT_EQ(Show(*got), Show(U"\uFEB3\uFEFC\uFEE1"));
    EXPECT_EQ(ShapeArabic(twice), once);
}

// Runs over whole blocks, unassigned code points included, to catch a character that a table
// leaves out.
TEST(ShapeArabic, EveryArabicCodePointGivesCleanOutput) {
    std::vector<char32_t> points;
    for (char32_t c = 0x0600; c <= 0x06FF; ++c) points.push_back(c);
    for (char32_t c = 0x0750; c <= 0x077F; ++c) points.push_back(c);
    for (char32_t c = 0x0870; c <= 0x08FF; ++c) points.push_back(c);
    // Ends at FEFE because FEFF is the byte order mark.
    for (char32_t c = 0xFB50; c <= 0xFEFE; ++c) points.push_back(c);
    for (char32_t c : points) {
        // Between two behs, so the letter is joined on both sides where it can be.
        std::u32string in32 = U"\u0628";
        in32 += c;
        in32 += U"\u0628";
        std::string in;
        for (char32_t p : in32) {
            // Every point here lies between U+0600 and U+FEFE, outside the surrogates, so two or
            // three bytes are enough. Beh, U+0628, becomes D8 A8.
            if (p < 0x800) {
                in += static_cast<char>(0xC0 | (p >> 6));
            } else {
                in += static_cast<char>(0xE0 | (p >> 12));
                in += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            }
            in += static_cast<char>(0x80 | (p & 0x3F));
        }
        const auto got = Decode(ShapeArabic(in));
        ASSERT_TRUE(got) << std::hex << static_cast<unsigned>(c);
        for (char32_t g : *got) {
            // None of these may be left: vowel marks are dropped, both rows of eastern digits
            // become western, and each beh must have been replaced by one of its forms.
            const bool vowel = (g >= 0x064B && g <= 0x065F) || g == 0x0670;
            const bool eastern_digit = (g >= 0x0660 && g <= 0x0669) || (g >= 0x06F0 && g <= 0x06F9);
            const bool base_beh = g == 0x0628;
            EXPECT_FALSE(vowel || eastern_digit || base_beh)
                << std::hex << static_cast<unsigned>(c) << " left " << static_cast<unsigned>(g);
        }
    }
}

// The answer rests on decoded characters and not on lead bytes alone: D9 begins many Arabic
// letters, but D9 FF is no character. Already shaped forms count as Arabic too.
TEST(ContainsArabic, Detects) {
    const struct {
        const char* in;
        bool arabic;
    } cases[] = {
        {"", false},
        {"Hello 123", false},
        {"שלום", false},
        {"\xEF\xBB\xBF", false},  // U+FEFF sits in the forms block but is not Arabic
        {"\xD9\xFF", false},      // malformed, looks like the start of U+0640..U+067F
        {"abc م", true},
        {"َ", true},              // a mark alone
        {"٣", true},             // an Arabic-Indic digit
        {"\xEF\xBB\xBB", true},  // U+FEFB, a shaped ligature
        {"\xEF\xAD\x90", true},  // U+FB50, first of Forms-A
        {"\xDD\x90", true},      // U+0750, Arabic Supplement
    };
    for (const auto& c : cases) EXPECT_EQ(ContainsArabic(c.in), c.arabic) << c.in;
}

// Digits, spaces and whole isolates are passed over until a letter decides. With "abc" isolated,
// the Arabic after it makes the text right-to-left; with the Arabic isolated, "ok" makes it
// left-to-right. Text with no deciding letter gives false, and Hebrew counts here although
// ContainsArabic refuses it.
TEST(IsRightToLeft, FollowsTheFirstStrongCharacter) {
    const struct {
        const char* in;
        bool rtl;
    } cases[] = {
        {"", false},
        {"123 ...", false},
        {"Hello", false},
        {"مرحبا", true},
        {"مرحبا Hello", true},
        {"Hello مرحبا", false},
        {"2024 عام", true},  // digits are weak
        {"(؟) من", true},
        {"שלום", true},
        {"\u2066abc\u2069 من", true},  // an isolate does not count
        {"\u2067من\u2069 ok", false},
        {"\u2069من", true},  // a stray closer opens nothing
        {"\nمن", false},     // only the first paragraph
    };
    for (const auto& c : cases) EXPECT_EQ(IsRightToLeft(c.in), c.rtl) << c.in;
}

}  // namespace
}  // namespace qm
