/*
 * Puts a length header before each outgoing payload and cuts a received byte stream back into
 * payloads. Feed appends bytes as they arrive; Next takes one frame per call from pos_ onward, so
 * a caller repeats it until it stops returning Frame. A bad length sets broken_, after which Feed
 * ignores its input.
 */
#include "net/internal/frame.h"

namespace qm::net {
namespace {
constexpr size_t kKeptBufferBytes = 64 * 1024;
}  // namespace

std::string MakeFrame(std::string_view payload) {
    std::string out;
    out.reserve(kFrameHeaderBytes + payload.size());
    auto n = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out.append(payload);
    return out;
}

void FrameDecoder::Feed(const void* data, size_t size) {
    if (broken_ || size == 0) return;
    // Compact before growing, so the buffer never holds more than one frame plus a read.
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
        // Erasing moves the unread tail, so it waits until about half the buffer is consumed.
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(static_cast<const char*>(data), size);
}

FrameDecoder::Status FrameDecoder::Next(std::string& payload) {
    if (broken_) return Status::Error;
    if (buffered() < kFrameHeaderBytes) return Status::NeedMore;
    // Unsigned, since a negative char would sign-extend into the higher bytes of the length.
    const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
    // Bytes 2C 01 00 00 give 44 + 256 = 300.
    uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (n == 0 || n > max_) {
        broken_ = true;
        error_ =
            n == 0 ? "empty frame" : "frame of " + std::to_string(n) + " bytes is over the limit";
        buf_.clear();
        pos_ = 0;
        return Status::Error;
    }
    // pos_ stays on the header, so the next call reads the length again.
    if (buffered() < kFrameHeaderBytes + n) return Status::NeedMore;
    payload.assign(buf_, pos_ + kFrameHeaderBytes, n);
    pos_ += kFrameHeaderBytes + n;
    if (pos_ == buf_.size()) {
        // After a large frame, give its buffer back rather than keep it per connection.
        if (buf_.capacity() > kKeptBufferBytes)
            std::string().swap(buf_);
        else
            buf_.clear();
        pos_ = 0;
    }
    return Status::Frame;
}

}  // namespace qm::net
