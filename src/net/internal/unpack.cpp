/*
 * Reads untrusted MessagePack and cleans text that came from outside. Unpack first sends the bytes
 * through CheckStructure, which allocates no tree, and only then lets msgpack build the objects,
 * so the rules in the two steps have to agree. AsInt32 and AsText then take single values out of
 * that tree with range, size and UTF-8 checks. The text functions share one loop shape: decode a
 * sequence at i, judge its code point, move on by its size. CleanText and CleanPlayerName drop
 * what Hidden matches, while EscapeControls spells it out.
 */
#include "net/internal/unpack.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "net/args.h"
#include "net/network.h"

namespace qm::net {
namespace {

// The number of slots in CheckStructure's fixed stack of open lists. A caller's maxDepth may not
// exceed it, or the stack would be written past its end.
constexpr size_t kMaxCheckDepth = 16;

// The caller has checked that n bytes are there, and n is at most 4 so that the result fits. The
// bytes 01 00 give 1 << 8 | 0 = 256.
uint32_t ReadBigEndian(const unsigned char* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Characters that would act on a terminal or turn a line around rather than show: C0 and C1
// controls, DEL, the line and paragraph separators (a line break to some log readers), and the
// bidirectional embeddings, overrides and isolates.
bool Hidden(uint32_t c) {
    // Tab and newline are below 0x20, so they count as hidden too and text filtered by this stays
    // on one line.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Walks the bytes with a counter for each open list instead of recursion, so nested input cannot
// use up the call stack.
Result<void> CheckStructure(std::string_view bytes, size_t maxDepth) {
    QM_ASSERT(maxDepth <= kMaxCheckDepth, "nesting limit too large for the checker");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t pos = 0, values = 0, depth = 0;
    std::array<uint32_t, kMaxCheckDepth> open{};  // items still to come in each open list
    // pos never passes size, so the subtraction cannot wrap. Writing it as pos + n <= size could
    // overflow for a large n.
    auto need = [&](size_t n) { return size - pos >= n; };

    while (true) {
        if (!need(1)) return Error{"the payload ends inside a value"};
        if (++values > kMaxValues) return Error{"more than 65536 values in one payload"};
        unsigned char t = p[pos++];
        size_t skip = 0;     // bytes of a scalar's body
        // Signed 64-bit with -1 for "not a text": a claimed length of zero stays distinct from
        // none, and the largest 4-byte length, 4294967295, still fits without turning negative.
        int64_t text = -1;   // a text's length
        int64_t items = -1;  // a list's count
        if (t <= 0x7f || t >= 0xe0 || t == 0xc0 || t == 0xc2 || t == 0xc3) {
            // fixint, nil, bool
        } else if (t >= 0xa0 && t <= 0xbf) {
            text = t & 0x1f;
        } else if (t >= 0x90 && t <= 0x9f) {
            items = t & 0x0f;
        } else {
            switch (t) {
                case 0xcc:
                case 0xd0:
                    skip = 1;
                    break;
                case 0xcd:
                case 0xd1:
                    skip = 2;
                    break;
                case 0xce:
                case 0xd2:
                case 0xca:
                    skip = 4;
                    break;
                case 0xcf:
                case 0xd3:
                case 0xcb:
                    skip = 8;
                    break;
                case 0xd9:
                case 0xda:
                case 0xdb: {
                    size_t n = t == 0xd9 ? 1 : t == 0xda ? 2 : 4;
                    if (!need(n)) return Error{"the payload ends inside a text's length"};
                    text = ReadBigEndian(p + pos, n);
                    pos += n;
                    break;
                }
                case 0xdc:
                case 0xdd: {
                    size_t n = t == 0xdc ? 2 : 4;
                    if (!need(n)) return Error{"the payload ends inside a list's count"};
                    items = ReadBigEndian(p + pos, n);
                    pos += n;
                    break;
                }
                // Maps, binaries and extensions end here, including the short maps 0x80 to 0x8f,
                // which none of the ranges above take.
                default:
                    return Error{"a value of a kind that is not allowed here"};
            }
        }
        if (skip > 0) {
            if (!need(skip)) return Error{"the payload ends inside a number"};
            pos += skip;
        }
        if (text >= 0) {
            // The limit is tested before the bytes left, so an oversized claim gets its own error
            // even when the payload is short.
            if (static_cast<size_t>(text) > kMaxTextBytes) return Error{"a text over 64 KiB"};
            if (!need(static_cast<size_t>(text))) return Error{"a text longer than the bytes left"};
            pos += static_cast<size_t>(text);
        }
        if (items >= 0) {
            if (static_cast<size_t>(items) > kMaxListItems)
                return Error{"a list of more than 4096 items"};
            if (!need(static_cast<size_t>(items)))  // every item takes at least one byte
                return Error{"a list longer than the bytes left"};
            // An empty list is a level too: msgpack refuses one below the limit like any other.
            if (depth + 1 > maxDepth) return Error{"lists nested too deep"};
            // Only a list with items is opened. An empty one is already a complete value and goes
            // on to the closing step, since a counter of 0 would wrap when decremented.
            if (items > 0) {
                // For 92 01 91 02 the outer list opens with 2, and 01 brings it to 1. The inner
                // list opens with 1, 02 brings that to 0 and closes it, which in turn brings the
                // outer one to 0, and the walk ends at depth 0.
                open[depth++] = static_cast<uint32_t>(items);
                continue;
            }
        }
        // One value is complete: close every list it completes.
        while (depth > 0 && --open[depth - 1] == 0) --depth;
        if (depth == 0) break;
    }
    // The loop stops at the first complete outermost value, so bytes still unread here belong to
    // no value.
    if (pos != size) return Error{"bytes after the value"};
    return {};
}

Result<msgpack::object_handle> Unpack(std::string_view bytes, size_t maxDepth) {
    if (auto ok = CheckStructure(bytes, maxDepth); !ok) return Error{ok.error()};
    try {
        size_t offset = 0;
        // The limits are in the order array, map, string, binary, extension, depth. The zeros
        // match the kinds CheckStructure refuses; a change to either place needs the same change
        // in the other.
        msgpack::unpack_limit limit(kMaxListItems, 0, kMaxTextBytes, 0, 0, maxDepth);
        // Without a reference function msgpack copies texts into the handle's zone, so the objects
        // stay valid after bytes is gone, but not after the handle is.
        auto handle = msgpack::unpack(bytes.data(), bytes.size(), offset, nullptr, nullptr, limit);
        if (offset != bytes.size()) return Error{"bytes after the value"};
        return handle;
    } catch (const std::exception& e) {
        return Error{std::string("unreadable MessagePack: ") + e.what()};
    }
}

// maxChars counts code points kept, not bytes, and what is dropped uses none of it. With maxChars
// 2, "a", a newline, "bc" gives "ab".
std::string CleanText(std::string_view s, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < s.size() && chars < maxChars;) {
        const Utf8Sequence q = DecodeUtf8(s, i);
        if (q.valid && !Hidden(q.codePoint)) {
            out.append(s, i, q.size);
            ++chars;
        }
        i += q.size;
    }
    return out;
}

// msgpack keeps non-negative numbers in u64 and negative ones in i64, so each half needs only one
// bound: 2147483647 passes and 2147483648 is refused. On false, out is left as it was.
bool AsInt32(const msgpack::object& o, int32_t& out) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(o.via.u64);
        return true;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        if (o.via.i64 < std::numeric_limits<int32_t>::min()) return false;
        out = static_cast<int32_t>(o.via.i64);
        return true;
    }
    return false;
}

// On success out points into the object's own memory, so it must not outlive the handle that holds
// the object. On false it is unchanged.
bool AsText(const msgpack::object& o, size_t maxBytes, std::string_view& out) {
    if (o.type != msgpack::type::STR || o.via.str.size > maxBytes) return false;
    std::string_view s(o.via.str.ptr, o.via.str.size);
    if (!Utf8Valid(s)) return false;
    out = s;
    return true;
}

}  // namespace qm::net

namespace qm::net {

namespace {

// Invisible characters that change nothing a reader sees but make two names differ, or turn a
// line: format characters, line and paragraph separators.
bool Invisible(uint32_t c) {
    // The ranges stop short of the wide spaces: 0x200a, 0x202f and 0x205f are left out so that
    // CleanPlayerName can turn them into a plain space instead of joining two words.
    return c == 0xad || (c >= 0x600 && c <= 0x605) || c == 0x61c || c == 0x6dd || c == 0x70f ||
           c == 0x180e || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
           (c >= 0x1d173 && c <= 0x1d17a) || (c >= 0xe0000 && c <= 0xe007f);
}

bool WideSpace(uint32_t c) {
    return c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// Marks drawn on the letter before them; a few make a letter, dozens make a smear over the rows
// above and below.
bool CombiningMark(uint32_t c) {
    return (c >= 0x300 && c <= 0x36f) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5bd) ||
           c == 0x5bf || c == 0x5c1 || c == 0x5c2 || c == 0x5c4 || c == 0x5c5 || c == 0x5c7 ||
           (c >= 0x610 && c <= 0x61a) || (c >= 0x64b && c <= 0x65f) || c == 0x670 ||
           (c >= 0x6d6 && c <= 0x6dc) || (c >= 0x6df && c <= 0x6e4) || c == 0x6e7 || c == 0x6e8 ||
           (c >= 0x6ea && c <= 0x6ed) || (c >= 0x1ab0 && c <= 0x1aff) ||
           (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) ||
           (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xfe20 && c <= 0xfe2f);
}

constexpr int kMarksPerLetter = 3;

}  // namespace

// Filters and folds in one pass, then cuts to length, then trims. Marks are counted since the last
// letter, and a dropped invisible character does not restart the count, so it cannot be used to
// stack more of them.
std::string CleanPlayerName(std::string_view name) {
    std::string s;
    int marks = kMarksPerLetter;  // none before the first letter
    for (size_t i = 0; i < name.size();) {
        const Utf8Sequence q = DecodeUtf8(name, i);
        const uint32_t c = q.codePoint;
        if (q.valid && !Hidden(c) && !Invisible(c)) {
            if (WideSpace(c) || c == ' ') {
                // A space is added only after something other than a space, so the name never
                // starts with one and a run of mixed spaces becomes a single one.
                if (!s.empty() && s.back() != ' ') s += ' ';
                // Uses up the allowance, so that no mark is drawn on a space.
                marks = kMarksPerLetter;
            } else if (CombiningMark(c)) {
                // After a letter marks is 0, so the tests see 0, 1, 2 and then 3: three marks are
                // kept and the fourth is dropped.
                if (marks++ < kMarksPerLetter) s.append(name, i, q.size);
            } else {
                s.append(name, i, q.size);
                marks = 0;
            }
        }
        i += q.size;
    }
    // Cutting comes after the folding, so that removed characters do not count towards the limit.
    // The cut can fall just behind a space, which is why the end is trimmed below.
    s = CleanText(s, kMaxPlayerNameChars);
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "Player";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string EscapeControls(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const Utf8Sequence q = DecodeUtf8(s, i);
        char buf[16];
        if (!q.valid) {  // byte by byte, so every byte of a bad sequence shows
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
            out += buf;
            ++i;
            continue;
        }
        if (Hidden(q.codePoint)) {
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(q.codePoint));
            out += buf;
        } else {
            out.append(s, i, q.size);
        }
        i += q.size;
    }
    return out;
}

}  // namespace qm::net
