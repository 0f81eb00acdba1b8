// The host library as the DLL reaches it: every object the component creates
// is a COM instantiation of the host library's class (CLSID_ItemId, ...).
#pragma once

#include "binding/interfaces.h"

namespace zorqlt::windows {

class ComInstantiationFactory final : public host::Factory {
public:
#define ZOR_DECLARE_NEW(Class) host::Class##Ptr New##Class() override;
    ZOR_CREATABLE_CLASSES(ZOR_DECLARE_NEW)
#undef ZOR_DECLARE_NEW
};

}  // namespace zorqlt::windows
