// The DLL's own module: its handle and file.
#pragma once

#include <string>

#include <windows.h>

namespace zorqlt::windows {

// Both throw host::Error with `source`: the operation that needs the module.
HMODULE ThisModule(const std::string& source);
std::wstring ModuleFileName(const std::string& source);  // full path of ZORQLT.dll as loaded

}  // namespace zorqlt::windows
