/*
 * Lets a system picture that holds an icon serve as a host picture, and carries it across COM in
 * both directions. Each size or pixel query starts from the picture's icon handle, asks the system
 * for the icon's bitmaps, reads the colour one and frees both, so nothing is cached between calls.
 * PictureFromCom wraps the IPicture it is given, and PictureToCom hands out that same COM object
 * again. Failures leave as host::Error.
 */
#include "binding/picture.h"

#include <string>
#include <vector>

#include "binding/objects.h"
#include "host/error.h"

namespace combind {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw host::Error(E_FAIL, "Picture", what); }

// The icon's bitmaps, deleted when done.
class IconBitmaps {
public:
    // GetIconInfo creates new bitmaps that the caller must delete, which is why this class cannot
    // be copied: two holders would delete the same handles.
    explicit IconBitmaps(HICON icon) {
        if (!GetIconInfo(icon, &info_)) Fail("the picture's icon cannot be read");
    }
    ~IconBitmaps() {
        if (info_.hbmColor) DeleteObject(info_.hbmColor);
        if (info_.hbmMask) DeleteObject(info_.hbmMask);
    }
    IconBitmaps(const IconBitmaps&) = delete;
    IconBitmaps& operator=(const IconBitmaps&) = delete;
    HBITMAP Colour() const {
        // A black-and-white icon comes back with a mask bitmap only, and hbmColor is then null.
        if (!info_.hbmColor) Fail("the picture's icon has no colour image");
        return info_.hbmColor;
    }

private:
    ICONINFO info_{};
};

}  // namespace

SystemPicture::SystemPicture(IPicture* picture) : picture_(picture) { picture_->AddRef(); }

SystemPicture::~SystemPicture() { picture_->Release(); }

// The handle is borrowed from the picture object, so callers must not destroy it.
HICON SystemPicture::Icon() {
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(picture_->get_Type(&type)) || type != PICTYPE_ICON || FAILED(picture_->get_Handle(&handle))) {
        Fail("the picture holds no icon");
    }
    return reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle));
}

BITMAP SystemPicture::ColourBitmap() {
    IconBitmaps bitmaps(Icon());
    BITMAP bitmap{};
    if (!GetObjectW(bitmaps.Colour(), sizeof bitmap, &bitmap)) Fail("the icon's colour image cannot be read");
    return bitmap;
}

int32_t SystemPicture::Width() { return ColourBitmap().bmWidth; }
int32_t SystemPicture::Height() { return ColourBitmap().bmHeight; }
int32_t SystemPicture::BitsPerPixel() { return ColourBitmap().bmBitsPixel; }

uint32_t SystemPicture::PixelAt(int32_t x, int32_t y) {
    IconBitmaps bitmaps(Icon());
    BITMAP bitmap{};
    GetObjectW(bitmaps.Colour(), sizeof bitmap, &bitmap);
    // The index at the end is computed without a check of its own, so coordinates must be rejected
    // here.
    if (x < 0 || y < 0 || x >= bitmap.bmWidth || y >= bitmap.bmHeight) {
        throw host::Error(E_INVALIDARG, "Picture",
                          "Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the picture");
    }
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;  // rows from the top
    format.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel fills one whole uint32_t and rows need no padding, so the buffer is
    // exactly width times height.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap.bmWidth) * static_cast<size_t>(bitmap.bmHeight));
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmaps.Colour(), 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(), &format,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != bitmap.bmHeight) Fail("the icon's pixels cannot be read");
    // In an image 32 wide, pixel (3, 2) is element 2 * 32 + 3 = 67. The mask drops the unused top
    // byte and leaves 0xRRGGBB.
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.bmWidth) + static_cast<size_t>(x)] & 0xFFFFFF;
}

IPictureDisp* PictureToCom(const host::PicturePtr& picture) {
    if (!picture) return nullptr;
    auto* system = dynamic_cast<SystemPicture*>(picture.get());
    if (!system) throw host::Error(E_NOTIMPL, "Picture", "only system pictures cross COM");
    IPictureDisp* out = nullptr;
    if (FAILED(system->Com()->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(&out)))) {
        throw host::Error(E_NOINTERFACE, "Picture", "the picture does not answer IPictureDisp");
    }
    return out;
}

host::PicturePtr PictureFromCom(IPictureDisp* com) {
    if (!com) return nullptr;
    IPicture* picture = nullptr;
    if (FAILED(com->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture)))) {
        throw host::Error(E_NOINTERFACE, "Picture", "the picture does not answer IPicture");
    }
    auto out = std::make_shared<SystemPicture>(picture);
    // The SystemPicture took its own reference, so the one from QueryInterface is given back.
    picture->Release();
    return out;
}

}  // namespace combind
