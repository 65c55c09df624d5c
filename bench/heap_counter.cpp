/*
 * The new operators below pass their memory through Counted, which adds its usable size to the
 * live total and raises the peak; the delete operators hand it to Release, which takes the same
 * size off. Both ask the allocator for that size, so nothing extra is stored with a block. The
 * totals are atomic because any thread may allocate.
 */
#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace qm::bench {
namespace {

std::atomic<size_t> live{0}, peak{0};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    size_t n = malloc_usable_size(p);
    size_t now = live.fetch_add(n, std::memory_order_relaxed) + n;
    size_t old = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the loop ends once this value is stored or another thread
    // has stored one as high.
    while (now > old && !peak.compare_exchange_weak(old, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Release(void* p) {
    if (!p) return;
    live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void* Aligned(size_t n, std::align_val_t a) {
    size_t align = static_cast<size_t>(a);
    // The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 32.
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}

}  // namespace

size_t HeapLiveBytes() {
    return live.load();
}
size_t HeapPeakBytes() {
    return peak.load();
}
void ResetHeapPeak() {
    peak.store(live.load());
}

}  // namespace qm::bench

using qm::bench::Aligned;
using qm::bench::Counted;
using qm::bench::Release;

void* operator new(size_t n) {
    // malloc(0) may return null, which Counted would take for a failure.
    return Counted(std::malloc(n ? n : 1));
}
void* operator new[](size_t n) {
    return Counted(std::malloc(n ? n : 1));
}
void* operator new(size_t n, std::align_val_t a) {
    return Counted(Aligned(n ? n : 1, a));
}
void* operator new[](size_t n, std::align_val_t a) {
    return Counted(Aligned(n ? n : 1, a));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Counted(std::malloc(n ? n : 1));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
