// A host picture holding one decoded icon.
#pragma once

#include <cstdint>

#include "host/contract.h"
#include "resources/icons.h"

namespace zorqlt {

class IconPicture : public host::Picture {
public:
    explicit IconPicture(resources::IconImage image);

    int32_t Width() override;
    int32_t Height() override;
    int32_t BitsPerPixel() override;
    // Throws host::Error for a point outside the image.
    uint32_t PixelAt(int32_t x, int32_t y) override;

private:
    resources::IconImage image_;
};

}  // namespace zorqlt
