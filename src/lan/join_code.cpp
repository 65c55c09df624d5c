/*
 * Packs an IPv4 address, a port and an optional key into a typed code and reads it back. Both
 * directions go through Bits, a row of five-bit digits in which each field has a fixed bit
 * position. MakeJoinCode writes the fields and then the check over them; FromCode reads the same
 * positions and compares. ParseJoinTarget tries text without a dot or colon as a code before
 * taking it for a host name.
 */
#include "lan/join_code.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <random>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

namespace qm {
namespace {

// A character's value is its place here, 0 to 31, so it carries five bits. I, L, O and U are left
// out; ValueOf reads the first three as the digits they resemble and refuses U.
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kOldChars = 10;    // 50 bits: 32 of address, 16 of port, 2 of check
constexpr size_t kKeyedChars = 16;  // 80 bits: 32 of address, 16 of port, 30 of key, 2 of check
constexpr size_t kKeyBits = 5 * kJoinKeyChars;
constexpr size_t kGroup = 4;  // the keyed form's characters between hyphens

int ValueOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    for (int i = 0; i < 32; ++i)
        if (kAlphabet[i] == c) return i;
    return -1;
}

// A code's characters as a string of bits, the first character's highest bit first.
struct Bits {
    std::array<uint8_t, kKeyedChars> digits{};
    size_t chars = 0;

    // Bit i lies in digit i / 5 at shift 4 - i % 5: the port's first bit, 32, is in digit 6 at
    // shift 2, so a field may start inside a character.
    uint64_t Read(size_t from, size_t count) const {
        uint64_t v = 0;
        for (size_t i = from; i < from + count; ++i)
            v = v << 1 | ((digits[i / 5] >> (4 - i % 5)) & 1u);
        return v;
    }
    void Write(size_t from, size_t count, uint64_t v) {
        // Runs from the field's last bit to its first, because v gives up its lowest bit first.
        for (size_t i = from + count; i-- > from; v >>= 1) {
            const auto bit = static_cast<uint8_t>(1u << (4 - i % 5));
            digits[i / 5] =
                static_cast<uint8_t>((v & 1) ? digits[i / 5] | bit : digits[i / 5] & ~bit);
        }
    }
    // The data bits' 2-bit groups summed: one slipped character rarely keeps the sum.
    uint64_t Check() const {
        const size_t data = chars * 5 - 2;
        uint64_t sum = 0;
        for (size_t i = 0; i < data; i += 2) sum += Read(i, 2);
        return sum & 3;
    }
};

std::optional<uint32_t> ParseIPv4(std::string_view s) {
    uint32_t out = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p == s.data() || v > 255) return std::nullopt;
        out = out << 8 | v;
        s.remove_prefix(static_cast<size_t>(p - s.data()));
        if (part < 3) {
            if (s.empty() || s.front() != '.') return std::nullopt;
            s.remove_prefix(1);
        }
    }
    // Text after the fourth number, as in 1.2.3.4.5, makes it no address.
    if (!s.empty()) return std::nullopt;
    return out;
}

// The key's bits, when key is kJoinKeyChars characters of the alphabet (read loosely).
std::optional<uint64_t> KeyBits(std::string_view key) {
    if (key.size() != kJoinKeyChars) return std::nullopt;
    uint64_t v = 0;
    for (char c : key) {
        const int d = ValueOf(c);
        if (d < 0) return std::nullopt;
        v = v << 5 | static_cast<uint64_t>(d);
    }
    return v;
}

// The inverse of KeyBits: the lowest five bits become the last character, and leading zero bits
// stay as the character 0, so the length is fixed.
std::string KeyText(uint64_t bits) {
    std::string key(kJoinKeyChars, '0');
    for (size_t i = kJoinKeyChars; i-- > 0; bits >>= 5) key[i] = kAlphabet[bits & 31];
    return key;
}

// Nothing when text is not code characters; else the code, or an empty target when a keyed code
// fails its check (a ten-character name that fails it may be a host's).
std::optional<JoinTarget> FromCode(std::string_view text) {
    Bits b;
    for (char c : text) {
        if (c == '-' || c == ' ') continue;
        const int v = ValueOf(c);
        // A seventeenth character is refused here, before it could be stored past the end of
        // digits.
        if (v < 0 || b.chars >= kKeyedChars) return std::nullopt;
        b.digits[b.chars++] = static_cast<uint8_t>(v);
    }
    if (b.chars != kOldChars && b.chars != kKeyedChars) return std::nullopt;
    const bool keyed = b.chars == kKeyedChars;
    const auto ip = static_cast<uint32_t>(b.Read(0, 32));
    const auto port = static_cast<uint16_t>(b.Read(32, 16));
    // Port 0 counts as a failed check, since MakeJoinCode refuses to write it.
    if (b.Read(b.chars * 5 - 2, 2) != b.Check() || port == 0)
        return keyed ? std::optional(JoinTarget{}) : std::nullopt;
    char address[16];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255,
                  (ip >> 8) & 255, ip & 255);
    return JoinTarget{address, port, keyed ? KeyText(b.Read(48, kKeyBits)) : ""};
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

uint32_t RandomWord() {
    uint32_t v = 0;
#if __has_include(<sys/random.h>)
    // A failed or short read falls through to std::random_device.
    if (getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
#endif
    return std::random_device{}();
}

}  // namespace

std::string NewJoinKey() {
    return KeyText(RandomWord() & ((uint64_t{1} << kKeyBits) - 1));
}

std::string MakeJoinCode(std::string_view address, uint16_t port, std::string_view key) {
    auto ip = ParseIPv4(address);
    if (!ip || port == 0) return "";
    auto keyBits = KeyBits(key);
    // KeyBits gives nothing for an empty key as well as for a malformed one; only the empty one
    // may go on to the short form.
    if (!key.empty() && !keyBits) return "";
    Bits b;
    b.chars = keyBits ? kKeyedChars : kOldChars;
    b.Write(0, 32, *ip);
    b.Write(32, 16, port);
    if (keyBits) b.Write(48, kKeyBits, *keyBits);
    // Written last, because Check sums the fields above.
    b.Write(b.chars * 5 - 2, 2, b.Check());
    const size_t group = keyBits ? kGroup : kOldChars / 2;
    std::string code;
    for (size_t i = 0; i < b.chars; ++i) {
        if (i > 0 && i % group == 0) code += '-';
        code += kAlphabet[b.digits[i]];
    }
    return code;
}

bool SameJoinKey(std::string_view a, std::string_view b) {
    // Differences are gathered with OR and no early exit. Unequal lengths set diff at the start,
    // so a key that merely begins like the other does not match.
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<JoinTarget> ParseJoinTarget(std::string_view text, uint16_t defaultPort) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    // A code has no dot and no colon; an address or a host name with a port has them.
    if (text.find_first_of(".:") == std::string_view::npos)
        if (auto code = FromCode(text)) {
            if (code->address.empty()) return std::nullopt;
            return code;
        }
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return JoinTarget{std::string(text), defaultPort};
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [p, ec] = std::from_chars(first, last, port);
    // The digits must reach the end of the text, so "host:80x" is refused, and the range is
    // checked before the cast to 16 bits could wrap 65537 to 1.
    if (ec != std::errc() || p != last || port == 0 || port > 65535 || colon == 0)
        return std::nullopt;
    return JoinTarget{std::string(Trim(text.substr(0, colon))), static_cast<uint16_t>(port)};
}

}  // namespace qm
