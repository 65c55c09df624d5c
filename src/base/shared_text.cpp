/*
 * Stores texts as entries, each a size and an offset followed by the characters, inside blocks
 * headed by a user count. A SharedText made alone gets its own block, while TextBlocks fills one
 * block after another. Whoever drops the last use frees the block.
 */
#include "base/shared_text.h"

#include <algorithm>
#include <new>

namespace qm {

namespace {

constexpr size_t kAlign = alignof(uint32_t);
constexpr size_t kLargestBlock = 1024 * 1024;  // bounds what a block's last text leaves unused

// Rounding up keeps the next entry aligned: 5 characters need 8 + 5 = 13 bytes and take 16.
size_t EntryBytes(size_t text) {
    return (8 + text + kAlign - 1) / kAlign * kAlign;
}

char* NewBlock(size_t bytes) {
    return static_cast<char*>(::operator new(bytes));
}

}  // namespace

SharedText::SharedText(std::string_view s) {
    char* b = NewBlock(kAlign + EntryBytes(s.size()));
    new (b) Block{1};
    auto* e = reinterpret_cast<Entry*>(b + kAlign);
    e->size = static_cast<uint32_t>(s.size());
    e->offset = static_cast<uint32_t>(kAlign);
    if (!s.empty()) std::memcpy(e + 1, s.data(), s.size());
    entry_ = e;
}

void SharedText::Drop(Block* b) noexcept {
    // acq_rel makes other threads' earlier uses of the block complete before the last user frees
    // it.
    if (b->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        ::operator delete(static_cast<void*>(b));
    }
}

TextBlocks::~TextBlocks() {
    if (block_ != nullptr) SharedText::Drop(reinterpret_cast<SharedText::Block*>(block_));
}

TextBlocks::Ref TextBlocks::Add(std::string_view s) {
    const size_t need = EntryBytes(s.size());
    if (block_ == nullptr || size_ - used_ < need) {
        // The old block lives on while its texts do.
        if (block_ != nullptr) SharedText::Drop(reinterpret_cast<SharedText::Block*>(block_));
        // A text too big for the planned size gets a block that just fits it.
        size_ = std::max(next_size_, kAlign + need);
        next_size_ = std::min(next_size_ * 2, kLargestBlock);
        block_ = NewBlock(size_);
        new (block_) SharedText::Block{1};  // the builder's own use
        used_ = kAlign;
    }
    auto* e = reinterpret_cast<SharedText::Entry*>(block_ + used_);
    e->size = static_cast<uint32_t>(s.size());
    e->offset = static_cast<uint32_t>(used_);
    if (!s.empty()) std::memcpy(e + 1, s.data(), s.size());
    used_ += need;
    // The Ref adds no use of its own, so Share must count a copy before the builder leaves this
    // block.
    return Ref(e);
}

}  // namespace qm
