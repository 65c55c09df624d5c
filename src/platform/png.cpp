/*
 * Converts between RGBA pixel buffers and PNG bytes through libpng's simplified png_image
 * interface. Encoding checks the buffer against the image size, measures, then writes; decoding
 * reads the header first to learn how large a buffer to make. Writing a file encodes fully in
 * memory before the path is touched, so a failed encoding leaves an existing file as it was.
 */
#include "platform/png.h"

#include <png.h>

#include <cstring>

#include "engine/files.h"

namespace qm {

static png_image Header(int width, int height) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    return img;
}

Result<std::vector<uint8_t>> EncodePng(const RgbaImage& image) {
    // libpng gets a bare pointer with no length, so a short buffer would be read past its end. A 2
    // by 3 image needs exactly 24 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return Error{"image size does not match its pixels"};
    png_image img = Header(image.width, image.height);
    png_alloc_size_t size = 0;
    // The first call only measures.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return Error{std::string("PNG encoding failed: ") + img.message};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return Error{std::string("PNG encoding failed: ") + img.message};
    out.resize(size);
    return out;
}

Result<RgbaImage> DecodePng(std::span<const uint8_t> png) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size()))
        return Error{std::string("not a PNG: ") + img.message};
    // Asking for RGBA makes libpng convert grey, palette and opaque images too. It has to be set
    // before PNG_IMAGE_SIZE, which depends on the format.
    img.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.pixels.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&img);
        return Error{std::string("PNG decoding failed: ") + img.message};
    }
    return out;
}

Result<void> WritePng(const std::string& path, const RgbaImage& image) {
    auto bytes = EncodePng(image);
    if (!bytes) return Error{bytes.error()};
    return WriteFileAtomic(path, *bytes);
}

}  // namespace qm
