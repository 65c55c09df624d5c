// A peer that speaks to a game server byte by byte, the way a broken or modified client would:
// a blocking loopback socket with short time limits on every read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "net/internal/frame.h"
#include "net/internal/wire.h"

namespace qm::testing {

class RawPeer {
  public:
    // recvBuffer > 0 shrinks the receive buffer, so that a peer that stops reading fills up soon.
    // source, when given, is the loopback address it connects from (127.0.0.2 is another device).
    explicit RawPeer(uint16_t port, int recvBuffer = 0, const char* source = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &from.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return;
        }
        if (recvBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &recvBuffer, sizeof recvBuffer);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool Send(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    // The next frame's payload, or none within the time (or when the server closed).
    std::optional<std::string> ReadFrame(double seconds = 2) {
        std::string payload;
        while (true) {
            if (decoder_.Next(payload) == net::FrameDecoder::Status::Frame) return payload;
            if (!Wait(seconds)) return std::nullopt;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByServer_ = true;
                return std::nullopt;
            }
            decoder_.Feed(buf, static_cast<size_t>(n));
        }
    }

    // Reads and drops frames until the server closes the connection; false if it stays open.
    bool ClosedByServer(double seconds = 2) {
        while (!closedByServer_)
            if (!ReadFrame(seconds) && !closedByServer_) return false;
        return true;
    }

    // Says hello and returns the id the server gave, or 0.
    int32_t Hello(const std::string& name = "raw") {
        if (!Send(net::wire::FrameHello(name))) return 0;
        auto p = ReadFrame();
        if (!p) return 0;
        net::ArgTypes none;
        auto m = net::wire::DecodeServerMessage(*p, none);
        return m && m->type == net::wire::Type::WelcomeAs ? m->number : 0;
    }

    // A decoded message from the server; records are left undecoded.
    std::optional<net::wire::ServerMessage> Read(double seconds = 2) {
        auto p = ReadFrame(seconds);
        if (!p) return std::nullopt;
        net::ArgTypes none;
        auto m = net::wire::DecodeServerMessage(*p, none);
        if (!m) return std::nullopt;
        return std::move(*m);
    }

  private:
    bool Wait(double seconds) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
    }
    int fd_ = -1;
    bool connected_ = false;
    bool closedByServer_ = false;
    net::FrameDecoder decoder_;
};

}  // namespace qm::testing
