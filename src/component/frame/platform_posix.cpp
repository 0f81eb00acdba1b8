#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "frame/icon_picture.h"
#include "frame/platform.h"
#include "host/error.h"
#include "resources/icons.h"

namespace zorqlt::platform {
namespace {

// Any object of this library; its address tells the loader which file it came from.
const char kLibraryAnchor = 0;

// The operation whose answer the folder is: the source of its errors.
constexpr const char* kServerPath = "KernelInformation.ServerPath";

}  // namespace

// The folder the component library was loaded from, absolute and canonical.
std::string LoadedLibraryFolder() {
    Dl_info info{};
    if (dladdr(&kLibraryAnchor, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        throw host::Error(host::E_FAIL_CODE, kServerPath, "Cannot find the file the component was loaded from");
    }
    std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) {
        throw host::Error(host::E_FAIL_CODE, kServerPath,
                          "Cannot resolve the component's folder " + folder.string() + ": " + error.message());
    }
    return canonical.string();
}

host::PicturePtr DeviceIconPicture() {
    return std::make_shared<IconPicture>(resources::DecodeIcon(resources::DeviceIconBytes(), "KernelInformation.DeviceIcon"));
}

host::PicturePtr ManufacturerIconPicture() {
    return std::make_shared<IconPicture>(resources::DecodeIcon(resources::ManufacturerIconBytes(), "KernelInformation.ManufacturerIcon"));
}

}  // namespace zorqlt::platform
