// Push messages on one machine: the desktop messaging client listens on a local socket in the
// user's runtime folder, and `quillmark-cli push send` writes to it. One small JSON message per
// connection, {"from": SENDER, "text": TEXT}, answered by one line: "ok" or "refused: REASON".
// Stands alone (std and JSON only), so the command-line tool uses it without the engine.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::push {

inline constexpr size_t kMaxMessageBytes = 4096;  // the whole JSON text
inline constexpr size_t kMaxSenderBytes = 64;
inline constexpr double kReadTimeoutSeconds = 2;
// The listener: each connection's whole message within this limit, and this many open at once.
inline constexpr double kServeSeconds = 1;
inline constexpr size_t kMaxOpenConnections = 16;

struct Message {
    std::string from, text;
};

// The per-user runtime folder: $XDG_RUNTIME_DIR, which must be an absolute path.
Result<std::string> RuntimeDir();
std::string SocketPath(const std::string& runtimeDir);

std::string Encode(const Message& m);
// Refuses anything but a JSON object with a non-empty "from" and a "text", both strings of
// UTF-8 without control characters (a sender must not be able to write lines of its own into
// the log), within the limits above.
Result<Message> Decode(std::string_view bytes);

// Sends one message and returns the listener's answer line.
Result<std::string> Send(const std::string& socketPath, const Message& m);

}  // namespace qm::push
