/*
 * Passes one short message to a listening game over a Unix stream socket and returns the game's
 * one-line answer. A sender goes from RuntimeDir to SocketPath to Send, which encodes the message,
 * writes it, closes its sending side and waits for the reply. Decode is the receiving counterpart
 * and applies the sender and text rules; Send checks only the total size.
 */
#include "engine/local_push.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace qm::push {

Result<std::string> RuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir) return Error{"XDG_RUNTIME_DIR is not set"};
    if (dir[0] != '/') return Error{"XDG_RUNTIME_DIR is not an absolute path"};
    return std::string(dir);
}

std::string SocketPath(const std::string& runtimeDir) {
    return runtimeDir + "/quillmark-push.sock";
}

// dump throws on strings that are not UTF-8, so callers must pass valid text.
std::string Encode(const Message& m) {
    return nlohmann::json{{"from", m.from}, {"text", m.text}}.dump();
}

static bool HasControl(const std::string& s) {
    // Unsigned, because the bytes of a multi-byte UTF-8 character can be negative as plain char
    // and would pass for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

Result<Message> Decode(std::string_view bytes) {
    if (bytes.size() > kMaxMessageBytes)
        return Error{"over " + std::to_string(kMaxMessageBytes) + " bytes"};
    // The parser rejects texts that are not UTF-8.
    auto j = nlohmann::json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Error{"not a JSON object"};
    auto from = j.find("from"), text = j.find("text");
    if (from == j.end() || !from->is_string()) return Error{"no \"from\" text"};
    if (text == j.end() || !text->is_string()) return Error{"no \"text\" text"};
    Message m{from->get<std::string>(), text->get<std::string>()};
    if (m.from.empty()) return Error{"an empty sender"};
    if (m.from.size() > kMaxSenderBytes)
        return Error{"a sender over " + std::to_string(kMaxSenderBytes) + " bytes"};
    if (HasControl(m.from)) return Error{"control characters in the sender"};
    for (unsigned char c : m.text)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return Error{"control characters in the text"};
    return m;
}

Result<std::string> Send(const std::string& socketPath, const Message& m) {
    std::string payload = Encode(m);
    if (payload.size() > kMaxMessageBytes)
        return Error{"the message is over " + std::to_string(kMaxMessageBytes) + " bytes"};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= keeps a byte for the terminating zero that memcpy copies along.
    if (socketPath.size() >= sizeof addr.sun_path)
        return Error{"socket path too long: " + socketPath};
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{std::string("cannot make a socket: ") + std::strerror(errno)};
    auto fail = [fd](std::string why) -> Result<std::string> {
        close(fd);
        return Error{std::move(why)};
    };
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("no game is listening at " + socketPath + ": " + std::strerror(errno));
    for (size_t sent = 0; sent < payload.size();) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        ssize_t n = ::send(fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(std::string("cannot send: ") + std::strerror(errno));
        sent += static_cast<size_t>(n);
    }
    // Marks the end of the message while the receiving direction stays open for the answer.
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // 2 s * 1000 * 2 gives 4000 ms for each wait, not for the whole reply.
        int ready = poll(&p, 1, static_cast<int>(kReadTimeoutSeconds * 1000) * 2);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return fail("no answer from the game");
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
        if (reply.size() > 1024) break;
    }
    close(fd);
    if (size_t nl = reply.find('\n'); nl != std::string::npos) reply.resize(nl);
    if (reply.empty()) return Error{"the game closed the connection without an answer"};
    // A "refused: REASON" line comes back as a success too, so callers must read the text.
    return reply;
}

}  // namespace qm::push
