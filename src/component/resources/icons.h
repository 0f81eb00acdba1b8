// The two icons compiled into the component, and a decoder of the single-image,
// 24-bit .ico format they are stored in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorqlt::resources {

// Bytes of resources/device.ico and resources/manufacturer.ico (generated source).
extern const unsigned char device_icon[];
extern const std::size_t device_icon_size;
extern const unsigned char manufacturer_icon[];
extern const std::size_t manufacturer_icon_size;

inline std::span<const unsigned char> DeviceIconBytes() { return {device_icon, device_icon_size}; }
inline std::span<const unsigned char> ManufacturerIconBytes() {
    return {manufacturer_icon, manufacturer_icon_size};
}

// One decoded icon image; pixels are 0xRRGGBB, row by row from the top left.
struct IconImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    std::vector<uint32_t> pixels;
};

// Decodes a .ico holding exactly one uncompressed 24-bit image with its AND mask.
// Throws host::Error with `source` (the operation that wants the icon) on
// anything else, on inconsistent headers and on short data.
IconImage DecodeIcon(std::span<const unsigned char> data, const std::string& source);

}  // namespace zorqlt::resources
