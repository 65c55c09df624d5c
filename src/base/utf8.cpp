#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace qm {

Utf8Sequence DecodeUtf8(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    size_t len = 0;
    char32_t cp = 0;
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
        return {};
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {kReplacementCharacter, k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) return {kReplacementCharacter, k, false};
        lo = 0x80;
        hi = 0xBF;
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

}  // namespace qm
