// The host library's classes as COM classes of this process: while a
// HostClasses lives, CoCreateInstance(CLSID_VariableDef, ...) and the others
// reach the host factory it was given (so creations are counted, traced and
// can be made to fail exactly as in-process).
#pragma once

#include <vector>

#include "binding/com_includes.h"
#include "host/contract.h"

namespace hostcom {

class HostClasses {
public:
    explicit HostClasses(host::FactoryPtr factory);  // registers every creatable class
    ~HostClasses();                                  // revokes them
    HostClasses(const HostClasses&) = delete;
    HostClasses& operator=(const HostClasses&) = delete;

private:
    std::vector<DWORD> cookies_;
};

// COM for the calling thread, as a single-threaded apartment, once per process.
void EnterApartment();

}  // namespace hostcom
