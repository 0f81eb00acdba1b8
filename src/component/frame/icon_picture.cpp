/*
 * Serves one decoded icon to the host as a picture; the image is moved in at construction and each
 * call reads that copy.
 */
#include "frame/icon_picture.h"

#include <cstddef>
#include <string>
#include <utility>

#include "host/error.h"

namespace zorqlt {

IconPicture::IconPicture(resources::IconImage image) : image_(std::move(image)) {}

int32_t IconPicture::Width() { return image_.width; }
int32_t IconPicture::Height() { return image_.height; }
int32_t IconPicture::BitsPerPixel() { return image_.bits_per_pixel; }

uint32_t IconPicture::PixelAt(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) {
        throw host::Error(host::E_INVALIDARG_CODE, "Picture.PixelAt",
                          "Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the picture");
    }
    // Pixels lie row by row: in a 48-wide image, point (5, 2) is element 2 * 48 + 5 = 101.
    return image_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width) +
                         static_cast<std::size_t>(x)];
}

}  // namespace zorqlt
