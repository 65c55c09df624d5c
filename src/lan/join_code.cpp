/*
 * Packs an IPv4 address and port into a 50-bit number written as base-32 characters, and reads it
 * back. From the top the bits are address, port and check, and both directions must agree on that
 * layout. ParseJoinTarget tries text as a code first and otherwise takes it as an address or host
 * name.
 */
#include "lan/join_code.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace qm {
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kChars = 10;  // 50 bits: 32 of address, 16 of port, 2 of check

// Folds case and look-alikes before the lookup; the index in kAlphabet is the 5-bit value, and -1
// marks a character outside it.
int ValueOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    for (int i = 0; i < 32; ++i)
        if (kAlphabet[i] == c) return i;
    return -1;
}

// Adds the 48 data bits in pairs, modulo 4: binary 1011 gives 3 + 2 = 5, so 1.
uint64_t Check(uint64_t data) {
    uint64_t sum = 0;
    for (int shift = 0; shift < 48; shift += 2) sum += (data >> shift) & 3;
    return sum & 3;
}

std::optional<uint32_t> ParseIPv4(std::string_view s) {
    uint32_t out = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // Overflow arrives through ec, and an empty or signed part also fails there.
        if (ec != std::errc() || p == s.data() || v > 255) return std::nullopt;
        out = out << 8 | v;
        s.remove_prefix(static_cast<size_t>(p - s.data()));
        if (part < 3) {
            if (s.empty() || s.front() != '.') return std::nullopt;
            s.remove_prefix(1);
        }
    }
    if (!s.empty()) return std::nullopt;
    return out;
}

std::optional<JoinTarget> FromCode(std::string_view text) {
    uint64_t bits = 0;
    size_t n = 0;
    for (char c : text) {
        if (c == '-' || c == ' ') continue;
        int v = ValueOf(c);
        // Stopping at the eleventh character also keeps bits within 50, so the shift loses
        // nothing.
        if (v < 0 || ++n > kChars) return std::nullopt;
        bits = bits << 5 | static_cast<uint64_t>(v);
    }
    if (n != kChars) return std::nullopt;
    const uint64_t data = bits >> 2;
    if ((bits & 3) != Check(data)) return std::nullopt;
    const auto ip = static_cast<uint32_t>(data >> 16);
    const auto port = static_cast<uint16_t>(data & 0xffff);
    if (port == 0) return std::nullopt;
    char address[16];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255,
                  (ip >> 8) & 255, ip & 255);
    return JoinTarget{address, port};
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string MakeJoinCode(std::string_view address, uint16_t port) {
    auto ip = ParseIPv4(address);
    if (!ip || port == 0) return "";
    const uint64_t data = uint64_t{*ip} << 16 | port;
    uint64_t bits = data << 2 | Check(data);
    std::string code(kChars + 1, '-');
    for (size_t i = kChars; i-- > 0;) {
        code[i < 5 ? i : i + 1] = kAlphabet[bits & 31];
        bits >>= 5;
    }
    return code;
}

std::optional<JoinTarget> ParseJoinTarget(std::string_view text, uint16_t defaultPort) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    // A code has no dot and no colon; an address or a host name with a port has them.
    if (text.find_first_of(".:") == std::string_view::npos)
        if (auto code = FromCode(text)) return code;
    // Text that failed as a code lands here too, so a mistyped code becomes a host name at
    // defaultPort.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return JoinTarget{std::string(text), defaultPort};
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [p, ec] = std::from_chars(first, last, port);
    // The range is checked before narrowing to 16 bits, where 65537 would turn into 1. Requiring p
    // == last rejects "80x".
    if (ec != std::errc() || p != last || port == 0 || port > 65535 || colon == 0)
        return std::nullopt;
    return JoinTarget{std::string(Trim(text.substr(0, colon))), static_cast<uint16_t>(port)};
}

}  // namespace qm
