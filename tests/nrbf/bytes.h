// Builds streams byte by byte for tests, independently of the writer under test, and marks
// named fields so a case can replace exactly one of them.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::nrbf::test {

class Bytes {
  public:
    Bytes& Mark(const std::string& name) {
        marks_[name] = data.size();
        return *this;
    }
    Bytes& U8(uint8_t b) {
        data.push_back(b);
        return *this;
    }
    Bytes& I32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) data.push_back(static_cast<uint8_t>(u >> (8 * k)));
        return *this;
    }
    Bytes& Raw(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // A length-prefixed string; the prefix is marked "<name>.len" when a name is given.
    Bytes& Str(std::string_view s, const std::string& name = "") {
        if (!name.empty()) Mark(name + ".len");
        auto n = static_cast<uint32_t>(s.size());
        do {
            U8(static_cast<uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
            n >>= 7;
        } while (n != 0);
        if (!name.empty()) Mark(name);
        return Raw(s);
    }
    Bytes& Header(int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }

    size_t At(const std::string& name) const {
        auto it = marks_.find(name);
        if (it == marks_.end()) throw std::runtime_error("no mark " + name);
        return it->second;
    }
    // The stream with `length` bytes at the mark replaced by `with`.
    std::vector<uint8_t> Replace(const std::string& name, size_t length,
                                 const std::vector<uint8_t>& with) const {
        const size_t at = At(name);
        std::vector<uint8_t> out(data.begin(), data.begin() + at);
        out.insert(out.end(), with.begin(), with.end());
        out.insert(out.end(), data.begin() + at + length, data.end());
        return out;
    }

    std::vector<uint8_t> data;

  private:
    std::map<std::string, size_t> marks_;
};

inline std::vector<uint8_t> Le32(int32_t v) {
    Bytes b;
    b.I32(v);
    return b.data;
}

}  // namespace qm::nrbf::test
