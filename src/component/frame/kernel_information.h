// The component's identity as the host asks for it: device and maker names,
// version, where the library lives, the icons and the standard menu names.
#pragma once

#include <cstdint>
#include <string>

#include "host/contract.h"

namespace zorqlt {

// Every answer is made anew on each call; the object holds no state.
class KernelInformation : public host::IKernelInformation {
public:
    std::string DeviceDescription() override;
    std::string DeviceName() override;
    std::string ManufacturerName() override;
    std::string GetLocalVersion() override;  // the file version after one blank
    std::string ServerName() override;
    std::string ServerPath() override;  // folder of the loaded library, no trailing separator
    std::string ExternalHelpFile() override;
    host::PicturePtr DeviceIcon() override;
    host::PicturePtr ManufacturerIcon() override;
    std::string StdMenuEntry(int32_t menu_id) override;
    std::string ExtMenuEntry(int32_t index) override;
    void GetExtMenuDescription(int32_t index, int32_t& application_id, std::string& name,
                               std::string& description) override;
};

}  // namespace zorqlt
