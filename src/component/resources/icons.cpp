/*
 * Turns the bytes of a one-image .ico into top-down 0xRRGGBB pixels and refuses data that doesn't
 * fit. DecodeIcon checks from the outside in: directory, entry, bitmap header, then the room for
 * the rows. The read helpers test no bounds, so this order of checks is what keeps their reads
 * inside the data. Failures go through Reject, which throws, so a caller never receives a partly
 * filled image.
 */
#include "resources/icons.h"

#include <string>

#include "host/error.h"

namespace zorqlt::resources {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr int32_t kMaxSide = 256;

[[noreturn]] void Reject(const std::string& source, const std::string& why) {
    throw host::Error(host::E_INVALIDARG_CODE, source, "Invalid icon data: " + why);
}

// Little-endian reads; the caller has checked that the bytes exist.
uint16_t U16(std::span<const unsigned char> d, std::size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
uint32_t U32(std::span<const unsigned char> d, std::size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
int32_t I32(std::span<const unsigned char> d, std::size_t at) { return static_cast<int32_t>(U32(d, at)); }

}  // namespace

IconImage DecodeIcon(std::span<const unsigned char> data, const std::string& source) {
    if (data.size() < kDirectorySize + kEntrySize) Reject(source, "shorter than its directory");
    if (U16(data, 0) != 0 || U16(data, 2) != 1) Reject(source, "not an icon");
    if (U16(data, 4) != 1) Reject(source, "not exactly one image");

    // The directory entry; a side of 0 stands for 256.
    const std::size_t entry = kDirectorySize;
    const int32_t entry_width = data[entry] == 0 ? 256 : data[entry];
    const int32_t entry_height = data[entry + 1] == 0 ? 256 : data[entry + 1];
    const uint32_t image_size = U32(data, entry + 8);
    const uint32_t image_offset = U32(data, entry + 12);
    // The second test subtracts instead of adding offset and size, which could wrap in 32 bits.
    // With 100 bytes and offset 60, a size up to 40 passes. The first test keeps the subtraction
    // from going below zero.
    if (image_offset > data.size() || image_size > data.size() - image_offset) Reject(source, "image outside the data");
    const auto image = data.subspan(image_offset, image_size);

    if (image.size() < kInfoHeaderSize) Reject(source, "image shorter than its header");
    const uint32_t header_size = U32(image, 0);
    const int32_t width = I32(image, 4);
    // The header counts colour rows and mask rows together, so an icon 32 pixels high states 64
    // here.
    const int32_t double_height = I32(image, 8);
    if (header_size < kInfoHeaderSize || header_size > image.size()) Reject(source, "bad bitmap header size");
    if (U16(image, 12) != 1) Reject(source, "bad plane count");
    if (U16(image, 14) != 24) Reject(source, "not 24 bits per pixel");
    if (U32(image, 16) != 0) Reject(source, "compressed bitmap");
    if (width < 1 || width > kMaxSide || double_height < 2 || double_height > 2 * kMaxSide ||
        double_height % 2 != 0)
        Reject(source, "bad bitmap size");
    const int32_t height = double_height / 2;
    if (width != entry_width || height != entry_height) Reject(source, "directory and bitmap disagree on the size");

    // Sides are at most 256, so these products cannot overflow.
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Each row is padded to a multiple of 4 bytes: a width of 17 needs 51 bytes and takes 52.
    const std::size_t stride = (w * 3 + 3) / 4 * 4;
    // The mask has one bit per pixel, padded to 32 bits: a width of 17 takes 4 bytes, a width of
    // 33 takes 8.
    const std::size_t mask_stride = (w + 31) / 32 * 4;
    // The mask rows must be present, but their bits are not decoded into the result.
    if (image.size() - header_size < (stride + mask_stride) * h) Reject(source, "pixel or mask rows missing");

    IconImage out;
    out.width = width;
    out.height = height;
    out.bits_per_pixel = 24;
    out.pixels.resize(w * h);
    const auto rows = image.subspan(header_size, stride * h);
    for (std::size_t y = 0; y < h; ++y) {
        // With h = 32, y = 0 takes stored row 31 and y = 31 takes row 0. The length w * 3 leaves
        // out the padding.
        const auto row = rows.subspan((h - 1 - y) * stride, w * 3);  // stored bottom-up, BGR
        for (std::size_t x = 0; x < w; ++x) {
            out.pixels[y * w + x] = (static_cast<uint32_t>(row[3 * x + 2]) << 16) |
                                    (static_cast<uint32_t>(row[3 * x + 1]) << 8) | row[3 * x];
        }
    }
    return out;
}

}  // namespace zorqlt::resources
