/*
 * Answers the host's questions about the component from constants, the file version resource and
 * the platform layer. Texts and standard menu names are fixed here, while the library folder and
 * the icons come through platform, whose errors pass on to the host unchanged. The object has no
 * state, so the calls can come in any order.
 */
#include "frame/kernel_information.h"

#include <array>
#include <memory>
#include <string_view>

#include "frame/platform.h"
#include "resources/version_info.h"
#include "zorqlt.h"

namespace zorqlt {
namespace {

// The unnamed namespace keeps this type apart from the MenuEntry in menus/menu_table.h; including
// that header here would make the name ambiguous in StdMenuEntry.
struct MenuEntry {
    int32_t id;
    std::string_view name;
};

// The host's standard menu slots and the menus of this device that fill them.
constexpr std::array<MenuEntry, 12> kStdMenus{{
    {1, "UPLOAD_MENU_DTM"},
    {2, "UPLOAD_MENU_DTM"},
    {3, "mn_matrix_parameters_lf"},
    {4, "__ZOR__process_variables"},
    {5, "__ZOR__process_variables"},
    {6, "__ZOR__status_display"},
    {7, ""},
    {8, ""},
    {9, ""},
    {10, ""},
    {11, ""},
    {12, "__ZOR__connection_menu"},
}};

}  // namespace

std::string KernelInformation::DeviceDescription() { return "Electrochemical Analyser (Conductivity - inductive)"; }

std::string KernelInformation::DeviceName() { return "Quelta Duzo. I / Rondel / V2.10"; }

std::string KernelInformation::ManufacturerName() { return "Orvane"; }

std::string KernelInformation::GetLocalVersion() {
    const auto& v = resources::kFileVersion;
    return " " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
           std::to_string(v.revision);
}

std::string KernelInformation::ServerName() { return "ZORQLT.dll"; }

std::string KernelInformation::ServerPath() { return platform::LoadedLibraryFolder(); }

std::string KernelInformation::ExternalHelpFile() { return ""; }

host::PicturePtr KernelInformation::DeviceIcon() { return platform::DeviceIconPicture(); }

host::PicturePtr KernelInformation::ManufacturerIcon() { return platform::ManufacturerIconPicture(); }

std::string KernelInformation::StdMenuEntry(int32_t menu_id) {
    for (const MenuEntry& entry : kStdMenus) {
        if (entry.id == menu_id) return std::string(entry.name);
    }
    // An unknown id gets the same empty answer as slots 7 to 11, so the caller cannot tell the two
    // cases apart.
    return "";
}

std::string KernelInformation::ExtMenuEntry(int32_t /*index*/) { return ""; }

// The device has no extended menus: nothing to describe, the arguments stay as they are.
void KernelInformation::GetExtMenuDescription(int32_t /*index*/, int32_t& /*application_id*/,
                                              std::string& /*name*/, std::string& /*description*/) {}

std::shared_ptr<host::IKernelInformation> CreateKernelInformation() {
    return std::make_shared<KernelInformation>();
}

}  // namespace zorqlt
