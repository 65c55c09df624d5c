// The one UTF-8 decoder. Strict: overlong forms, surrogates, values past U+10FFFF and cut
// sequences are malformed. Readers of outside input check with Utf8Valid; display code, which
// must show something for any bytes, reads with NextCodePoint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The sequence at s[i]: its length and code point when well formed. When malformed, size is the
// length of the maximal invalid subpart (at least 1), so a bad byte never swallows a good one.
struct Utf8Sequence {
    char32_t codePoint = kReplacementCharacter;
    size_t size = 1;
    bool valid = false;
};
Utf8Sequence DecodeUtf8(std::string_view s, size_t i);

bool Utf8Valid(std::string_view s);
// The code point at i, advancing i; a malformed subpart reads as U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);

// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);

// The text cut to at most maxChars characters, the last of them an ellipsis, when it is longer.
// A character is a code point with the marks, joiners and selectors that follow it, so a cut
// never parts a letter from its vowel marks; malformed bytes come out as U+FFFD.
std::string CutWithEllipsis(std::string_view s, size_t maxChars);

}  // namespace qm
