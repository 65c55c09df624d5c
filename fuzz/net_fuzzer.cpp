// libFuzzer target for what a peer's bytes meet first: the frame decoder, the MessagePack
// structure check and the message decoders of both sides. Beyond not crashing: a stream split
// anywhere gives the same frames as the stream whole, a payload the structure check accepts
// unpacks, and a call the server accepts, passed on as the server does, decodes on a client.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/args.h"
#include "net/internal/frame.h"
#include "net/internal/unpack.h"
#include "net/internal/wire.h"

namespace {

namespace net = qm::net;
namespace wire = qm::net::wire;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Frames of the stream fed in steps of `step` bytes, up to the first error.
std::vector<std::string> Frames(std::string_view bytes, size_t step, bool& broken) {
    net::FrameDecoder decoder;
    std::vector<std::string> out;
    std::string payload;
    broken = false;
    for (size_t off = 0; off < bytes.size() && !broken; off += step) {
        decoder.Feed(bytes.data() + off, std::min(step, bytes.size() - off));
        while (true) {
            auto status = decoder.Next(payload);
            if (status == net::FrameDecoder::Status::NeedMore) break;
            if (status == net::FrameDecoder::Status::Error) {
                broken = true;
                break;
            }
            Check(!payload.empty() && payload.size() <= net::kMaxFrameBytes);
            out.push_back(payload);
        }
    }
    return out;
}

void Payload(std::string_view payload) {
    const bool shaped = net::CheckStructure(payload, wire::kMessageDepth).ok();
    auto handle = net::Unpack(payload, wire::kMessageDepth);
    Check(shaped == handle.ok());

    net::ArgTypes types;  // no records: a client that knows none of a call's records
    (void)wire::DecodeServerMessage(payload, types);
    auto m = wire::DecodeClientMessage(payload);
    if (!m || m->type != wire::Type::Call) return;
    // What the server passes on must be what a client can read.
    std::string frame = wire::FrameDeliver(7, m->identity, m->op, *m->args);
    Check(frame.size() >= net::kFrameHeaderBytes);
    auto delivered =
        wire::DecodeServerMessage(std::string_view(frame).substr(net::kFrameHeaderBytes), types);
    Check(delivered.ok());
    Check(delivered->type == wire::Type::Deliver && delivered->number == 7 &&
          delivered->identity == m->identity && delivered->op == m->op);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The input as a stream: whole, and split at a step the input picks.
    bool brokenWhole = false, brokenSplit = false;
    auto whole = Frames(bytes, bytes.size() ? bytes.size() : 1, brokenWhole);
    const size_t step = size ? data[0] % 7 + 1 : 1;
    auto split = Frames(bytes, step, brokenSplit);
    Check(whole == split && brokenWhole == brokenSplit);
    for (const std::string& p : whole) Payload(p);
    // And as one payload.
    if (size > 0 && size <= net::kMaxFrameBytes) Payload(bytes);
    return 0;
}
