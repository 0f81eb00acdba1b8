// What the component needs from the system it runs on: the folder its
// library was loaded from, and its two icons as host pictures. platform_posix.cpp
// serves POSIX systems; the Windows DLL brings its own (src/windows/component).
#pragma once

#include <string>

#include "host/contract.h"

namespace zorqlt::platform {

// Absolute, without a trailing separator. Throws host::Error when the system cannot tell.
std::string LoadedLibraryFolder();

// A new picture on every call.
host::PicturePtr DeviceIconPicture();        // 48 x 48
host::PicturePtr ManufacturerIconPicture();  // 32 x 32

}  // namespace zorqlt::platform
