// PNG files of window images (the script's screenshots), written through libpng.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qm {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, 4 bytes per pixel: r, g, b, a
};

Result<std::vector<uint8_t>> EncodePng(const RgbaImage& image);
Result<RgbaImage> DecodePng(std::span<const uint8_t> png);
// Encodes and replaces the file atomically.
Result<void> WritePng(const std::string& path, const RgbaImage& image);

}  // namespace qm
