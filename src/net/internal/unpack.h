// Private to the layer: checked reading of MessagePack from peers, and the text rules.
// A peer's bytes are walked once before msgpack sees them, so that no count or length it claims
// can make us allocate more than its frame holds.
#pragma once

#include <cstddef>
#include <msgpack.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/utf8.h"

namespace qm::net {

// Values in one payload: bounds the decoded tree whatever the frame holds (msgpack spends about
// 24 bytes on each value, so a frame of empty values would otherwise grow twenty-fold).
inline constexpr size_t kMaxValues = 65536;

// Every length and count is checked against the bytes left and the limits (texts 64 KiB, lists
// 4096 items, maxDepth nested lists, kMaxValues values) before anything is allocated; maps,
// binaries and extensions are refused; exactly one value, no trailing bytes.
Result<void> CheckStructure(std::string_view bytes, size_t maxDepth);

// CheckStructure, then msgpack's own unpack with its limits set to the same values.
Result<msgpack::object_handle> Unpack(std::string_view bytes, size_t maxDepth);

// The first maxChars characters of s, with bytes that are not valid UTF-8, controls and
// bidirectional overrides left out.
std::string CleanText(std::string_view s, size_t maxChars);

// An int32 held by a msgpack object, or false.
bool AsInt32(const msgpack::object& o, int32_t& out);
// A text held by a msgpack object of at most maxBytes bytes that is valid UTF-8, or false.
bool AsText(const msgpack::object& o, size_t maxBytes, std::string_view& out);

}  // namespace qm::net
