// The component's two creatable classes, as the host creates them.
#pragma once

#include <memory>

#include "host/contract.h"

namespace zorqlt {

// Identity of the component and its device; answers from constants and resources.
std::shared_ptr<host::IKernelInformation> CreateKernelInformation();

// The device description; host objects are created through `factory`.
std::shared_ptr<host::IDDDataModel> CreateDDDataModel(host::FactoryPtr factory);

}  // namespace zorqlt
