// A host picture that is a system picture object (IPicture) holding an icon.
#pragma once

#include "binding/com_includes.h"
#include "host/contract.h"

namespace combind {

class SystemPicture final : public host::Picture {
public:
    explicit SystemPicture(IPicture* picture);  // takes a reference of its own
    ~SystemPicture() override;
    SystemPicture(const SystemPicture&) = delete;
    SystemPicture& operator=(const SystemPicture&) = delete;

    // The icon's colour image, as the system holds it.
    int32_t Width() override;
    int32_t Height() override;
    int32_t BitsPerPixel() override;
    uint32_t PixelAt(int32_t x, int32_t y) override;  // throws host::Error outside the image

    IPicture* Com() const { return picture_; }

private:
    HICON Icon();
    BITMAP ColourBitmap();

    IPicture* picture_;
};

}  // namespace combind
