// What a per-item procedure receives. A procedure fills the definition object
// it is given and keeps nothing; the dispatcher hands the same object back to
// the host.
#pragma once

#include <string>
#include <string_view>

#include "host/contract.h"

namespace zorqlt {

// The objects lent for one call, and the host library's factory.
struct Host {
    host::Factory& factory;
    host::KernelPtr kernel;
    host::ComponentModelPtr model;
    std::string_view item;  // whose procedure runs: names the source of the errors it raises
};

}  // namespace zorqlt
