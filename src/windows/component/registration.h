// What DllRegisterServer writes and DllUnregisterServer removes: per class
// HKCR\CLSID\{clsid} (name, InprocServer32 with ThreadingModel Apartment,
// ProgID, TypeLib) and HKCR\<ProgID>\CLSID, plus the type library.
#pragma once

#include "binding/com_includes.h"

namespace zorqlt::windows {

HRESULT RegisterServer() noexcept;
HRESULT UnregisterServer() noexcept;

}  // namespace zorqlt::windows
