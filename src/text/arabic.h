// Arabic text for comparing and for drawing: the game's own shaping into presentation forms (no
// vowel marks, Western digits, display order), and for a renderer that shapes with the font the
// order of a line's runs and where a text may be cut. This layer knows Unicode and FriBidi only;
// nothing of the game, its objects or the renderer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// True if the text holds any code point of the Arabic blocks, presentation forms included.
// Malformed UTF-8 bytes never count.
bool ContainsArabic(std::string_view utf8);
bool IsArabicCodePoint(char32_t c);

// Logical-order text to display text. Text without Arabic is returned byte for byte. Otherwise:
// - letters take their isolated, initial, medial or final form (U+FE70..U+FEFC) from their
//   neighbours, lam followed by alef becomes one ligature;
// - vowel and Quranic marks are dropped, Arabic-Indic digits become ASCII digits, joiner
//   and bidi control characters are dropped once they have done their work;
// - each line (split at paragraph separators, which stay in place) is put in visual order;
//   its direction comes from its first strong character, and runs of Latin or numbers inside
//   right-to-left text keep their own left-to-right order;
// - malformed UTF-8 becomes U+FFFD.
// Not idempotent: presentation forms are Arabic letters too, so shaping display text keeps the
// forms but reverses its right-to-left runs again. Apply it once, to the logical text.
std::string ShapeArabic(std::string_view utf8);

// True if logical-order text reads right to left, i.e. its first strong character (outside
// isolates, before the first paragraph separator) is Arabic or Hebrew. Pass the text before
// shaping: display order no longer tells an Arabic line with a trailing Latin word from a
// Latin line with a trailing Arabic word.
bool IsRightToLeft(std::string_view utf8);

// A stretch of a logical line read in one direction: its code points [first, first + count).
struct BidiRun {
    std::size_t first = 0, count = 0;
    bool rightToLeft = false;
};
// The runs of one logical line (no paragraph separator in it), in the order they stand on the
// screen from the left. The line's direction comes from its first strong character, so a
// leading U+200E or U+200F sets it; numbers keep their left-to-right order in Arabic text.
std::vector<BidiRun> VisualRuns(std::u32string_view line);

// Direction marks, embeddings and isolates: they order a line but draw nothing.
bool IsBidiControl(char32_t c);

// Marks drawn on the character before them (vowel marks, combining accents, joiners).
bool IsCombiningMark(char32_t c);
// Where each whole character starts, in bytes: a base with the marks after it is one character,
// so a cut at one of these offsets never leaves a mark without its letter.
std::vector<std::size_t> CharacterStarts(std::string_view utf8);

// True if the text holds Arabic vowel or Quranic marks, which stand above and below the letters.
bool ContainsArabicMarks(std::string_view utf8);

}  // namespace qm
