// A stored text that may be null: an immutable UTF-8 text whose copies share one buffer. Texts
// read from one file are packed into a few large blocks (see TextBlocks), so a file whose records
// repeat a text holds it once, and a large file costs a handful of allocations, not one per text.
// Copies are cheap and safe across threads (the blocks count their users atomically).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SharedText {
  public:
    SharedText() noexcept = default;
    SharedText(std::nullopt_t) noexcept {}
    SharedText(std::string_view s);  // a block of its own
    SharedText(const std::string& s) : SharedText(std::string_view(s)) {}
    SharedText(const char* s) : SharedText(std::string_view(s)) {}
    SharedText(const SharedText& o) noexcept : entry_(o.entry_) { Retain(); }
    SharedText(SharedText&& o) noexcept : entry_(o.entry_) { o.entry_ = nullptr; }
    SharedText& operator=(const SharedText& o) noexcept {
        if (entry_ != o.entry_) {
            SharedText copy(o);
            std::swap(entry_, copy.entry_);
        }
        return *this;
    }
    SharedText& operator=(SharedText&& o) noexcept {
        std::swap(entry_, o.entry_);
        return *this;
    }
    ~SharedText() { Release(); }

    bool has_value() const noexcept { return entry_ != nullptr; }
    explicit operator bool() const noexcept { return entry_ != nullptr; }
    // The text; only for a text that is not null.
    std::string_view operator*() const noexcept { return {entry_->chars(), entry_->size}; }
    struct Arrow {
        std::string_view view;
        const std::string_view* operator->() const noexcept { return &view; }
    };
    Arrow operator->() const noexcept { return {**this}; }
    std::string_view value_or(std::string_view none) const noexcept {
        return entry_ ? **this : none;
    }
    void reset() noexcept { SharedText().swap(*this); }
    void swap(SharedText& o) noexcept { std::swap(entry_, o.entry_); }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        if (a.entry_ == b.entry_) return true;
        if (!a || !b) return false;
        return *a == *b;
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept {
        return a && *a == b;
    }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept {
        return a && *a == b;
    }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a && *a == b; }
    friend bool operator==(const SharedText& a, std::nullopt_t) noexcept { return !a; }

  private:
    friend class TextBlocks;
    // A block's users are counted in its header; each text in it has an entry.
    struct Block {
        std::atomic<uint32_t> users;
    };
    static_assert(sizeof(Block) == sizeof(uint32_t), "entries follow a four-byte header");
    struct Entry {
        uint32_t size;
        uint32_t offset;  // of the entry from its block's start
        const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        Block* block() const noexcept {
            return reinterpret_cast<Block*>(reinterpret_cast<char*>(const_cast<Entry*>(this)) -
                                            offset);
        }
    };
    explicit SharedText(Entry* e) noexcept : entry_(e) {}
    void Retain() const noexcept {
        if (entry_) entry_->block()->users.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept {
        if (entry_ != nullptr) Drop(entry_->block());
        entry_ = nullptr;
    }
    static void Drop(Block* b) noexcept;

    Entry* entry_ = nullptr;
};

// Packs the texts of one read into blocks: each text made here shares its block's count.
class TextBlocks {
  public:
    // A text in one of the blocks, valid while they are; Share() makes a counted copy. Null for
    // a null text.
    class Ref {
      public:
        Ref() = default;

      private:
        friend class TextBlocks;
        explicit Ref(SharedText::Entry* e) : entry_(e) {}
        SharedText::Entry* entry_ = nullptr;
    };

    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks();

    Ref Add(std::string_view s);
    static SharedText Share(Ref r) {
        SharedText t(r.entry_);
        t.Retain();
        return t;
    }
    SharedText Make(std::string_view s) { return Share(Add(s)); }

  private:
    char* block_ = nullptr;
    size_t used_ = 0, size_ = 0, next_size_ = 64 * 1024;
};

}  // namespace qm
