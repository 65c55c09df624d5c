// Framing of the game connection: a 32-bit little-endian length, then a MessagePack payload.
// Knows bytes only; nothing of sockets, messages or the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::net {

inline constexpr size_t kFrameHeaderBytes = 4;
inline constexpr size_t kMaxFrameBytes = 1u << 20;  // payload limit; larger frames close the link
// What may wait to be sent on one connection: every cap on a path admits the largest frame the
// cap before it admits, with room to spare.
inline constexpr size_t kMaxQueueBytes = 4 * (kFrameHeaderBytes + kMaxFrameBytes) + (64u << 10);

// The header and payload of one frame in one buffer, so that it goes out in one write.
std::string MakeFrame(std::string_view payload);

// Splits a byte stream into frame payloads. A length of 0 or over the limit breaks the stream
// as soon as its header is complete, before any of the body is buffered.
class FrameDecoder {
  public:
    enum class Status { Frame, NeedMore, Error };

    explicit FrameDecoder(size_t maxFrame = kMaxFrameBytes) : max_(maxFrame) {}
    void Feed(const void* data, size_t size);
    // Frame: payload holds the next frame's payload. After Error the decoder stays broken.
    Status Next(std::string& payload);
    // The stream ended: an error when it ended inside a frame.
    bool EndedCleanly() const { return !broken_ && buffered() == 0; }
    size_t buffered() const { return buf_.size() - pos_; }
    const std::string& error() const { return error_; }

  private:
    size_t max_;
    std::string buf_;
    size_t pos_ = 0;
    bool broken_ = false;
    std::string error_;
};

}  // namespace qm::net
