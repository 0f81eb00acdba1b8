// The groups of checks of the Wine test program, one per CTest test.
#pragma once

#include <string>

namespace wintest {

void CheckRegistered(const std::wstring& dll_path);
void CheckUnregistered();
void CheckKernelInformation(const std::wstring& dll_path);
void CheckResources(const std::wstring& dll_path);
void RegisterHostTypes(const std::wstring& type_library);
void CheckLateBinding();
void CheckDataModel();
void CheckErrors();
void CheckLocalsByReference();
void CheckUnload();
void CheckNullArguments();

}  // namespace wintest
