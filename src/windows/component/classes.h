// The DLL's two creatable classes and their class objects.
#pragma once

#include "binding/com_includes.h"

namespace zorqlt::windows {

struct ComponentClass {
    const CLSID& clsid;
    const wchar_t* name;     // the class name of the type library
    const wchar_t* prog_id;  // ZORQLT.<name>
};

inline constexpr int kClassCount = 2;
const ComponentClass* ComponentClasses();  // kClassCount entries

// A new class object for `clsid`, or nullptr when the DLL has no such class.
IClassFactory* NewClassObject(REFCLSID clsid);

}  // namespace zorqlt::windows
