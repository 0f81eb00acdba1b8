// The DLL's own module: its handle and file.
#pragma once

#include <string>

#include <windows.h>

namespace zorqlt::windows {

HMODULE ThisModule();
std::wstring ModuleFileName();  // full path of ZORQLT.dll as loaded

}  // namespace zorqlt::windows
