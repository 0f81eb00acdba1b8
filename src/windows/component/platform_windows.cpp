// The component's platform needs on Windows: the DLL's folder from its module
// file name, and the icons as system pictures loaded from its icon groups.
#include "frame/platform.h"

#include <memory>

#include "binding/picture.h"
#include "binding/values.h"
#include "host/error.h"
#include "module.h"
#include "resource_ids.h"

namespace zorqlt::platform {
namespace {

// `source`: the operation that wants the icon.
host::PicturePtr IconGroupPicture(int group, const std::string& source) {
    // Width and height 0: the image as stored in the group.
    HICON icon = static_cast<HICON>(
        LoadImageW(windows::ThisModule(source), MAKEINTRESOURCEW(group), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    if (!icon) {
        throw host::Error(HRESULT_FROM_WIN32(GetLastError()), source,
                          "Cannot load icon group " + std::to_string(group));
    }
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    description.icon.hicon = icon;
    IPicture* picture = nullptr;
    const HRESULT hr = OleCreatePictureIndirect(&description, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture));
    if (FAILED(hr)) {
        DestroyIcon(icon);
        throw host::Error(hr, source, "Cannot make a picture of icon group " + std::to_string(group));
    }
    auto out = std::make_shared<combind::SystemPicture>(picture);  // the picture owns the icon
    picture->Release();
    return out;
}

}  // namespace

std::string LoadedLibraryFolder() {
    const std::wstring path = windows::ModuleFileName("KernelInformation.ServerPath");
    const size_t separator = path.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? L"." : path.substr(0, separator);
    return combind::Narrow(folder.data(), folder.size());
}

host::PicturePtr DeviceIconPicture() { return IconGroupPicture(ZORQLT_DEVICE_ICON, "KernelInformation.DeviceIcon"); }

host::PicturePtr ManufacturerIconPicture() { return IconGroupPicture(ZORQLT_MANUFACTURER_ICON, "KernelInformation.ManufacturerIcon"); }

}  // namespace zorqlt::platform
