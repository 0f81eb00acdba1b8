// Is the device found after command 0 the one the component describes?
// Manufacturer and device type must be those of the description's
// manufacturer_id and device_type; another device revision is taken with a
// warning.
#pragma once

#include <cstdint>
#include <string>

#include "hartcomps/model/host_model.h"

namespace hartcomps {

// The device revision this description was written for ("... / V2.10").
inline constexpr int kDescribedDeviceRevision = 2;

struct Identification {
    std::string refusal;  // another device: what was found and what is described
    std::string warning;  // the described device, another revision
};

// From the identity in the host's value store (after command 0).
Identification CheckIdentification(HostModel& host);

}  // namespace hartcomps
