// Arabic text made ready for a renderer that draws code points one after another, left to right:
// letters joined into presentation forms, vowel marks dropped, Western digits, display order.
// This layer knows Unicode and FriBidi only; nothing of the game, its objects or the renderer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// True if the text holds any code point of the Arabic blocks, presentation forms included.
// Malformed UTF-8 bytes never count.
bool ContainsArabic(std::string_view utf8);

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

// One code point of the display text: the index of the logical code point it shows, and whether
// it sits in a right-to-left run. Lets a caret at a logical index find its place on screen.
struct DisplayChar {
    std::size_t source = 0;
    bool rightToLeft = false;
};
std::string ShapeArabic(std::string_view utf8, std::vector<DisplayChar>* chars);

// True if logical-order text reads right to left, i.e. its first strong character (outside
// isolates, before the first paragraph separator) is Arabic or Hebrew. Pass the text before
// shaping: display order no longer tells an Arabic line with a trailing Latin word from a
// Latin line with a trailing Arabic word.
bool IsRightToLeft(std::string_view utf8);

}  // namespace qm
