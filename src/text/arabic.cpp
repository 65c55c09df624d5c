/*
 * Brings text of mixed direction into display order in two ways. ShapeArabic decodes UTF-8, drops
 * marks, converts digits and hands each paragraph to ShapeLine, where FriBidi joins, shapes and
 * reorders it. VisualRuns leaves the characters alone and returns index ranges in screen order,
 * worked out from FriBidi's embedding levels. The other functions classify code points or scan a
 * text, and no state is kept between calls.
 */
#include "text/arabic.h"

#include <fribidi.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <vector>

#include "base/utf8.h"

namespace qm {
namespace {

void Encode(char32_t c, std::string& out) {
    AppendUtf8(out, c);
}

bool IsArabic(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x0870 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFE);  // U+FEFF is the byte order mark, not Arabic
}

// Harakat and Quranic annotation marks: presentation forms carry no mark positioning, so a
// left-to-right glyph renderer could only draw them beside the letters.
bool IsDroppedMark(char32_t c) {
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 ||
           c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED) || (c >= 0x08CA && c <= 0x08E1) ||
           (c >= 0x08E3 && c <= 0x08FF);
}

// Maps one code point to one, by its distance from the block's zero: U+0663 lies 3 after U+0660
// and becomes '3'.
char32_t WesternDigit(char32_t c) {
    if (c >= 0x0660 && c <= 0x0669) return U'0' + (c - 0x0660);
    if (c >= 0x06F0 && c <= 0x06F9) return U'0' + (c - 0x06F0);  // Persian forms
    if (c == 0x066B) return U'.';                                // decimal separator
    if (c == 0x066C) return U',';                                // thousands separator
    return c;
}

// Invisible once joining and reordering are done; a glyph renderer would draw them as boxes.
bool IsSpentControl(char32_t c) {
    return c == 0x200C || c == 0x200D || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Shapes and reorders one paragraph, appending it to out.
void ShapeLine(const std::vector<FriBidiChar>& line, std::string& out) {
    if (line.empty()) return;
    if (line.size() > static_cast<std::size_t>(INT_MAX)) {
        for (FriBidiChar c : line) Encode(c, out);  // beyond FriBidi's index type
        return;
    }
    const auto n = static_cast<FriBidiStrIndex>(line.size());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    std::vector<FriBidiArabicProp> props(line.size());
    std::vector<FriBidiStrIndex> map(line.size());
    // FriBidi shapes and reorders this copy in place, while line keeps the logical order for the
    // filler test below.
    std::vector<FriBidiChar> shaped = line;

    // Each step feeds the next: types give brackets, both give the levels, and joining and shaping
    // need the levels. The order of the calls cannot change.
    fribidi_get_bidi_types(line.data(), n, types.data());
    fribidi_get_bracket_types(line.data(), n, types.data(), brackets.data());
    // ON leaves the choice to the first strong character. The call below writes the direction it
    // settled on back into dir, which the reordering then needs.
    FriBidiParType dir = FRIBIDI_PAR_ON;
    bool ordered = fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &dir,
                                                       levels.data()) != 0;
    if (ordered) {
        fribidi_get_joining_types(line.data(), n, props.data());
        fribidi_join_arabic(types.data(), n, levels.data(), props.data());
        fribidi_shape(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, levels.data(), n, props.data(),
                      shaped.data());
    }
    // Starts as the identity. Reordering moves its entries along with the characters, so map[i] is
    // then the logical index of what stands at place i; if the levels failed, the identity still
    // fits the unordered text.
    std::iota(map.begin(), map.end(), 0);
    if (ordered) {
        ordered = fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, dir,
                                       levels.data(), shaped.data(), map.data()) != 0;
    }
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const FriBidiChar c = shaped[i];
        const FriBidiChar original = line[static_cast<std::size_t>(map[i])];
        // A ligature leaves a filler where its first letter was; a filler from the input stays.
        if (c == FRIBIDI_CHAR_FILL && original != FRIBIDI_CHAR_FILL) continue;
        // These can go only now, because joiners steer the shaping and direction marks steer the
        // order.
        if (IsSpentControl(c)) continue;
        Encode(c, out);
    }
}

}  // namespace

bool ContainsArabic(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        if (IsArabic(NextCodePoint(utf8, i))) return true;
    }
    return false;
}

std::string ShapeArabic(std::string_view utf8) {
    if (!ContainsArabic(utf8)) return std::string(utf8);

    std::string out;
    // Only a first guess: a letter of two bytes can become a presentation form of three, so out
    // may still grow.
    out.reserve(utf8.size());
    std::vector<FriBidiChar> line;
    line.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        // Dropped before shaping, so lam, a vowel mark and alef reach FriBidi as lam and alef side
        // by side and can form their ligature.
        if (IsDroppedMark(c)) continue;
        if (fribidi_get_bidi_type(c) == FRIBIDI_TYPE_BS) {
            // The finished line goes out before its separator, which keeps the separator in place.
            // Two separators in a row pass an empty line, which ShapeLine ignores.
            ShapeLine(line, out);
            line.clear();
            Encode(c, out);
            continue;
        }
        // Converted before the bidi types are looked up, so the order is worked out for the digits
        // that will be shown.
        line.push_back(WesternDigit(c));
    }
    ShapeLine(line, out);
    return out;
}

bool IsRightToLeft(std::string_view utf8) {
    int isolates = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const FriBidiCharType t = fribidi_get_bidi_type(NextCodePoint(utf8, i));
        if (t == FRIBIDI_TYPE_BS) break;
        if (t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI || t == FRIBIDI_TYPE_FSI) {
            ++isolates;
        } else if (t == FRIBIDI_TYPE_PDI) {
            // A closing mark without an opening one is ignored. The depth cannot fall below zero,
            // and later letters still count.
            if (isolates > 0) --isolates;
        } else if (isolates == 0 && FRIBIDI_IS_LETTER(t)) {
            // Digits are not letters here, so in "12" followed by an Arabic word the word decides.
            return FRIBIDI_IS_RTL(t);
        }
    }
    return false;
}

std::vector<BidiRun> VisualRuns(std::u32string_view line) {
    std::vector<BidiRun> runs;
    if (line.empty()) return runs;
    if (line.size() > static_cast<std::size_t>(INT_MAX)) return {{0, line.size(), false}};
    const auto n = static_cast<FriBidiStrIndex>(line.size());
    const std::vector<FriBidiChar> chars(line.begin(), line.end());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType dir = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &dir,
                                            levels.data()) == 0)
        return {{0, line.size(), false}};
    // White space at the end of the line takes the line's own direction.
    const FriBidiLevel base = FRIBIDI_DIR_TO_LEVEL(dir);
    // Embedding controls and boundary neutrals at the end count too, not just spaces.
    for (std::size_t i = line.size(); i > 0 && FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[i - 1]); --i)
        levels[i - 1] = base;

    // Holds one level for each run, in the same order as runs. Both are reversed together below,
    // or the next pass would read the wrong levels.
    std::vector<FriBidiLevel> runLevels;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Levels 0 0 1 1 1 0 give three runs: first 0 count 2, first 2 count 3, first 5 count 1.
        if (runs.empty() || levels[i] != runLevels.back()) {
            runs.push_back({i, 0, FRIBIDI_LEVEL_IS_RTL(levels[i])});
            runLevels.push_back(levels[i]);
        }
        ++runs.back().count;
    }
    // From the highest level down to the lowest odd one, each sequence of runs at that level or
    // above reverses.
    FriBidiLevel highest = 0, lowestOdd = 255;
    for (FriBidiLevel l : runLevels) {
        highest = std::max(highest, l);
        if (l % 2) lowestOdd = std::min(lowestOdd, l);
    }
    // For runs A, B, C at levels 1, 2, 1, such as a number between Arabic words, the pass at 2
    // turns B alone and the pass at 1 gives C, B, A. Only whole runs move; the reader of a
    // right-to-left run must go through its characters backward.
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (runLevels[i] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < runs.size() && runLevels[j] >= level) ++j;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                         runs.begin() + static_cast<std::ptrdiff_t>(j));
            std::reverse(runLevels.begin() + static_cast<std::ptrdiff_t>(i),
                         runLevels.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return runs;
}

bool IsArabicCodePoint(char32_t c) {
    return IsArabic(c);
}

// The list of IsSpentControl without U+200C and U+200D, which act on how letters join and not on
// their order.
bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool IsCombiningMark(char32_t c) {
    // U+200D stays with the character before it, but U+200C is not in the list and starts a
    // character of its own.
    return IsDroppedMark(c) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D;
}

std::vector<std::size_t> CharacterStarts(std::string_view utf8) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size();) {
        // Kept because decoding moves i. The decoding must also stay left of the || below: behind
        // starts.empty() it would be skipped once and offset 0 could be stored twice.
        const std::size_t at = i;
        // A mark at the very start has no letter to stay with and stands alone.
        if (!IsCombiningMark(NextCodePoint(utf8, i)) || starts.empty()) starts.push_back(at);
    }
    // The closing offset gives the last character an end: "e", U+0301, "x" yields 0, 3, 4, and an
    // empty text yields just 0.
    starts.push_back(utf8.size());
    return starts;
}

bool ContainsArabicMarks(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        if (IsDroppedMark(NextCodePoint(utf8, i))) return true;
    }
    return false;
}

}  // namespace qm
