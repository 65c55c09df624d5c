/*
 * Decodes, checks and writes UTF-8, and shortens text for display. DecodeUtf8 holds the rules for
 * well-formed bytes and both readers rely on it: Utf8Valid stops at the first malformed sequence,
 * while NextCodePoint steps over it. CutWithEllipsis reads with NextCodePoint and writes with
 * AppendUtf8, so its output is re-encoded rather than copied.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace qm {

// Needs i < s.size(), since the first byte is read unchecked.
Utf8Sequence DecodeUtf8(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    size_t len = 0;
    char32_t cp = 0;
    // This range is for the second byte only; the loop widens it to 80..BF for the rest.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        // A lone continuation byte, C0, C1 or F5 and up cannot start a sequence, so that one byte
        // is reported malformed.
        return {};
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {kReplacementCharacter, k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        // E2 82 41 stops here with k = 2, so the next read begins at 41.
        if (b < lo || b > hi) return {kReplacementCharacter, k, false};
        lo = 0x80;
        hi = 0xBF;
        // In hex, E2 82 AC gives 2, then 82, then 20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len, true};
}

bool Utf8Valid(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Stored and received texts are mostly ASCII: skip it a word at a time.
        if (s.size() - i >= 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            // Bit 7 is clear in every ASCII byte, so one mask tests eight bytes whatever the byte
            // order.
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Sequence q = DecodeUtf8(s, i);
        if (!q.valid) return false;
        i += q.size;
    }
    return true;
}

char32_t NextCodePoint(std::string_view s, size_t& i) {
    const Utf8Sequence q = DecodeUtf8(s, i);
    i += q.size;
    return q.codePoint;
}

namespace {

// Code points drawn with the one before them rather than on their own.
bool Attaches(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) ||  // combining diacritics
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) ||  // Arabic marks
           (c >= 0x200C && c <= 0x200D) ||  // joiners
           (c >= 0xFE00 && c <= 0xFE0F) ||  // variation selectors
           (c >= 0x1F3FB && c <= 0x1F3FF);  // skin tones
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string CutWithEllipsis(std::string_view s, size_t maxChars) {
    std::string out;
    size_t chars = 0, cut = 0;  // cut: where the last character that may stay begins
    for (size_t i = 0; i < s.size();) {
        char32_t c = NextCodePoint(s, i);
        // A mark with nothing before it counts as a character itself.
        if (chars == 0 || !Attaches(c)) {
            if (chars == maxChars) {
                // One too many: the ellipsis takes the place of the last one kept.
                if (maxChars == 0) return {};
                out.resize(cut);
                while (!out.empty() && out.back() == ' ') out.pop_back();
                return out + "\u2026";
            }
            // cut is noted before the append: "hello" cut to 3 has it at 2, so the fourth
            // character leaves "he" and the ellipsis.
            if (++chars == maxChars) cut = out.size();
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace qm
