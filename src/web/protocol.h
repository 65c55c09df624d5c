// The page's messages: JSON text frames, one object each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "web/seat.h"

namespace qm::web {

struct JoinMessage {
    std::string name, code, token;
};
struct AnswerMessage {
    int32_t n = 0;
};
struct LeaveMessage {};
struct PingMessage {};
using BrowserMessage = std::variant<JoinMessage, AnswerMessage, LeaveMessage, PingMessage>;

// A browser's frame; anything but one of its four messages, well formed, is refused with why.
Result<BrowserMessage> ParseBrowserMessage(std::string_view text);

// {"t":"state",...} with the fields that apply.
std::string StateJson(const SeatState& state);
inline constexpr std::string_view kPongJson = R"({"t":"pong"})";

}  // namespace qm::web
