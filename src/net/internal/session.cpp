/*
 * Moves the bytes of the connections: what arrives is cut into frames for the frame handler, and
 * what is sent waits in a queue per connection until a gathered write. Enqueue asks for a write
 * soon, EnqueueLater lets frames gather first, and both lead to WriteGathered, which tries the
 * socket directly and leaves any rest to Flush. Close marks a connection at once but posts its
 * removal, so callers may go on using it and looping over the set. Nothing here is locked, so it
 * must all run on the context's one thread, and Beat has to be called regularly for deadlines and
 * pings to work.
 */
#include "net/internal/session.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "net/internal/wire.h"

namespace qm::net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxGather = 64;  // frames in one write (the iovec count asio passes)
// How long a frame of EnqueueLater may wait for others to share its write.
constexpr std::chrono::milliseconds kLaterDelay{10};
constexpr size_t kReadBytes = 64 * 1024;  // one buffer for every connection: reads run in turn
constexpr int kReadsPerTurn = 4;          // then other connections get their turn

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// %g drops trailing zeros: 2.0 becomes "2 s" and 0.5 becomes "0.5 s".
std::string FormatSeconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

}  // namespace

Sessions::Sessions(asio::io_context& ctx, const ServerLimits& limits, Handlers handlers)
    : ctx_(ctx),
      limits_(limits),
      handlers_(std::move(handlers)),
      laterTimer_(ctx),
      readBuf_(std::make_unique<char[]>(kReadBytes)),
      ping_(Share(wire::FramePing())) {}

void Sessions::Open(tcp::socket s) {
    auto session = std::make_shared<Session>(std::move(s));
    asio::error_code ec;
    session->socket.set_option(tcp::no_delay(true), ec);
    // Read and WriteGathered call the socket directly, so a blocking socket would stall all the
    // other connections.
    session->socket.non_blocking(true, ec);
    auto remote = session->socket.remote_endpoint(ec);
    // The peer may be gone already; its address is then "?", and such connections are counted
    // together below.
    session->address = ec ? "?" : remote.address().to_string();
    session->peer = ec ? "?" : session->address + ":" + std::to_string(remote.port());
    session->opened = session->lastHeard = session->floodRefilled = Clock::now();
    session->floodTokens = double(limits_.floodBurstBytes);
    size_t unjoined = 0;
    // The new session is not in all_ yet, so with a limit of 1024 the 1025th unfinished connection
    // from an address is the one refused.
    for (const SessionPtr& o : all_) unjoined += o->Unjoined() && o->address == session->address;
    if (unjoined >= limits_.maxUnjoinedPerAddress) {
        handlers_.log(session->address, "Connection from " + session->peer +
                                            ": too many unfinished connections from " +
                                            session->address + "; closed");
        // Closed directly rather than through Close: it was never listed, so there is nothing to
        // remove and nobody to tell.
        session->socket.close(ec);
        return;
    }
    all_.insert(session);
    WaitRead(session);
}

void Sessions::WaitRead(const SessionPtr& s) {
    // Waits for readiness without giving a buffer, which is what lets one read buffer serve all
    // connections. The captured pointer keeps the session alive during the wait.
    s->socket.async_wait(tcp::socket::wait_read, [this, s](asio::error_code ec) {
        // Closing the socket also ends this wait with an error, so closed is tested first.
        if (s->closed) return;
        if (ec) return Close(*s, "");
        Read(*s);
        if (!s->closed) WaitRead(s);
    });
}

void Sessions::Read(Session& s) {
    for (int turn = 0; turn < kReadsPerTurn && !s.closed; ++turn) {
        asio::error_code ec;
        size_t n = s.socket.read_some(asio::buffer(readBuf_.get(), kReadBytes), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return;
        if (ec) {
            // A connection that ends inside a frame sent a truncated frame.
            bool clean = ec == asio::error::eof && s.decoder.EndedCleanly();
            return Close(s, clean ? "" : s.Who() + ": connection ended inside a frame");
        }
        // Tested before decoding, so the bytes that break the limit are not passed on to anyone.
        if (!s.isHost && Flooding(s, n))
            return Close(s, s.Who() + ": sent more than the others can take; disconnected");
        s.decoder.Feed(readBuf_.get(), n);
        std::string payload;
        // A handler may close this session; the frames left in the decoder are then dropped.
        while (!s.closed) {
            auto status = s.decoder.Next(payload);
            if (status == FrameDecoder::Status::NeedMore) break;
            if (status == FrameDecoder::Status::Error)
                return Close(s, s.Who() + ": " + s.decoder.error() + "; connection closed");
            handlers_.frame(s, payload);
        }
        // A short read means the socket was most likely drained, so another read would only report
        // that it would block.
        if (n < kReadBytes) return;
    }
}

// A token bucket on the bytes a student sends: what it sends is passed on to everyone, so a
// flood would otherwise fill the queues of readers who do nothing wrong.
bool Sessions::Flooding(Session& s, size_t n) {
    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - s.floodRefilled).count();
    s.floodRefilled = now;
    // Time refills the bucket up to the burst and no further. At 512 KiB a second, half a second
    // gives back 256 KiB.
    s.floodTokens = std::min(double(limits_.floodBurstBytes),
                             s.floodTokens + elapsed * double(limits_.floodBytesPerSecond));
    // The bytes are already read, so they are charged first and the balance may go below zero:
    // with 100 KiB left, one 64 KiB read leaves 36, and a second straight after leaves -28 and
    // cuts the sender.
    s.floodTokens -= double(n);
    return s.floodTokens < 0;
}

void Sessions::Close(Session& s, const std::string& why) {
    // Several paths can close the same session; the first reason wins and gone is called once.
    if (s.closed) return;
    s.closed = true;
    if (!why.empty()) handlers_.log(s.address, why);
    asio::error_code ignored;
    s.socket.close(ignored);
    // Posted because the caller may be looping over all_ or still using s. The captured pointer
    // keeps the session alive until gone has run. inflight is not cleared, since a write that is
    // ending may still refer to it.
    asio::post(ctx_, [this, self = s.shared_from_this()] {
        handlers_.gone(*self);
        self->queue.clear();
        all_.erase(self);
    });
}

void Sessions::Enqueue(Session& s, const SharedFrame& frame) {
    // With a write under way, Flush picks the frame up when it completes; with one pending,
    // WriteGathered will.
    if (!Push(s, frame) || s.writing || s.pendingWrite) return;  // a write under way takes it
    s.pendingWrite = true;
    toWrite_.push_back(s.shared_from_this());
    // One posted call serves all sessions queued before it runs, so a frame sent to 30 players
    // posts once.
    if (writePosted_) return;
    writePosted_ = true;
    asio::post(ctx_, [this] { WriteGathered(); });
}

void Sessions::EnqueueLater(Session& s, const SharedFrame& frame) {
    // A write is coming anyway, so waiting would gain nothing. Both functions use the same queue,
    // so frames keep their order, and a later Enqueue takes the waiting frames along.
    if (s.writing || s.pendingWrite) return Enqueue(s, frame);
    if (!Push(s, frame)) return;
    if (!s.laterPending) {
        s.laterPending = true;
        laterToWrite_.push_back(s.shared_from_this());
    }
    // The timer is not restarted by later frames, which bounds the wait of the first: frames at 0,
    // 4 and 8 ms all go out at about 10 ms.
    if (laterTimerSet_) return;
    laterTimerSet_ = true;
    laterTimer_.expires_after(kLaterDelay);
    laterTimer_.async_wait([this](asio::error_code ec) {
        laterTimerSet_ = false;
        if (ec) return;
        std::vector<SessionPtr> list;
        list.swap(laterToWrite_);
        for (const SessionPtr& p : list) {
            p->laterPending = false;
            // An Enqueue in the meantime may have sent these frames or scheduled their write
            // already.
            if (p->closed || p->writing || p->pendingWrite || p->queue.empty()) continue;
            p->pendingWrite = true;
            toWrite_.push_back(p);
        }
        WriteGathered();
    });
}

// Into the connection's queue, or false when it is closed or closes now as a slow reader.
bool Sessions::Push(Session& s, const SharedFrame& frame) {
    if (s.closed) return false;
    // One frame always fits an empty queue; the host's own connection is never cut.
    if (!s.isHost && s.queuedBytes > 0 && s.queuedBytes + frame->size() > limits_.maxQueueBytes) {
        Close(s, s.Who() + ": stopped reading, over " +
                     std::to_string(limits_.maxQueueBytes >> 20) +
                     " MiB waiting to be sent; disconnected");
        return false;
    }
    s.queue.push_back(frame);
    s.queuedBytes += frame->size();
    // Any frame shows the peer that the server is alive, so Beat can skip a ping.
    s.sentSinceSweep = true;
    return true;
}

void Sessions::WriteGathered() {
    // Cleared, and the list swapped out, before any work, so that an Enqueue from here on posts a
    // fresh call.
    writePosted_ = false;
    std::vector<SessionPtr> list;
    list.swap(toWrite_);
    for (const SessionPtr& p : list) {
        Session& s = *p;
        s.pendingWrite = false;
        if (s.closed || s.writing) continue;
        // The common case: the socket takes it all at once, with no handler to run.
        s.buffers.clear();
        for (size_t i = 0; i < s.queue.size() && i < kMaxGather; ++i)
            s.buffers.emplace_back(asio::buffer(*s.queue[i]));
        asio::error_code ec;
        size_t n = s.socket.write_some(s.buffers, ec);
        // A full socket is no failure: n is 0 and Flush waits until there is room.
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
            Close(s, "");
            continue;
        }
        s.queuedBytes -= n;
        // With frames of 100 and 50 bytes queued and n at 120, the first is popped, n falls to 20,
        // and the second is replaced by its last 30 bytes.
        while (n > 0 && !s.queue.empty()) {
            const size_t size = s.queue.front()->size();
            if (n < size) {
                // The rest is a new frame because the original may be shared with other sessions'
                // queues and must not change.
                s.queue.front() = Share(s.queue.front()->substr(n));
                break;
            }
            n -= size;
            s.queue.pop_front();
        }
        Flush(s);  // the rest, if any, as the socket takes it
    }
}

// Everything queued goes out in one gathered write.
void Sessions::Flush(Session& s) {
    if (s.closed || s.queue.empty()) {
        // The close was put off until the queue was empty, so the last frames are handed to the
        // socket first.
        if (s.closeWhenFlushed) Close(s, "");
        return;
    }
    s.inflight.clear();
    s.buffers.clear();
    while (!s.queue.empty() && s.inflight.size() < kMaxGather) {
        // The frames move to inflight to keep their bytes alive until the write completes, while
        // the queue goes on taking new ones.
        s.inflight.push_back(std::move(s.queue.front()));
        s.queue.pop_front();
        s.buffers.emplace_back(asio::buffer(*s.inflight.back()));
    }
    s.writing = true;
    auto done = [this, self = s.shared_from_this()](asio::error_code ec, size_t n) {
        Session& written = *self;
        written.writing = false;
        // Subtracted even after an error, since n counts the bytes that did go out.
        written.queuedBytes -= n;
        if (written.closed) return;
        if (ec) return Close(written, "");
        written.inflight.clear();
        // Takes what was queued during the write, and whatever was beyond the gather limit.
        Flush(written);
    };
    // asio copies the buffer sequence into the operation; a single buffer spares copying the
    // vector.
    if (s.buffers.size() == 1)
        asio::async_write(s.socket, s.buffers.front(), done);
    else
        asio::async_write(s.socket, s.buffers, done);
}

void Sessions::Beat(const Timeouts& t) {
    auto now = Clock::now();
    // Close and Enqueue post their follow-up work, so all_ does not change during this loop.
    for (const SessionPtr& s : all_) {
        if (s->closed) continue;
        if (s->id == 0) {
            if (now - s->opened >= Seconds(t.handshake))
                Close(*s, s->Who() + ": no handshake within " + FormatSeconds(t.handshake) +
                              "; connection closed");
        } else if (!s->everJoined && !s->isHost && now - s->opened >= Seconds(t.handshake)) {
            // A hello alone holds no place in the game.
            Close(*s, s->Who() + ": did not join within " + FormatSeconds(t.handshake) +
                          "; connection closed");
        } else if (now - s->lastHeard >= Seconds(t.silence)) {
            Close(*s,
                  s->Who() + ": silent for " + FormatSeconds(t.silence) + "; connection closed");
        } else if (!std::exchange(s->sentSinceSweep, false)) {
            // The ping sets sentSinceSweep too, so an otherwise quiet connection is pinged at
            // every second sweep.
            Enqueue(*s, ping_);
        }
    }
}

// For shutdown: the gone handler is not called and the sessions stay in all_. The closed mark
// makes any handler that still runs return early.
void Sessions::CloseAll() {
    laterTimer_.cancel();
    asio::error_code ignored;
    for (const SessionPtr& s : all_) {
        s->closed = true;
        s->socket.close(ignored);
    }
}

}  // namespace qm::net
