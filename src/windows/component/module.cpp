/*
 * Finds the module that contains this code from the address of a constant inside it, and reads
 * that module's path into a buffer that grows until the path fits. A failure of either system call
 * becomes a host::Error.
 */
#include "module.h"

#include "host/error.h"

namespace zorqlt::windows {
namespace {

// Any object of the DLL; its address names the module it lives in.
const char kModuleAnchor = 0;

}  // namespace

HMODULE ThisModule(const std::string& source) {
    HMODULE module = nullptr;
    // The reference count stays unchanged, so callers must not free the handle.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kModuleAnchor), &module)) {
        throw host::Error(HRESULT_FROM_WIN32(GetLastError()), source, "Cannot find the component's own module");
    }
    return module;
}

std::wstring ModuleFileName(const std::string& source) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(ThisModule(source), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw host::Error(HRESULT_FROM_WIN32(GetLastError()), source, "Cannot read the component's file name");
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // A length equal to the buffer size means the path was cut off: 260 characters become 520,
        // then 1040.
        path.resize(path.size() * 2);
    }
}

}  // namespace zorqlt::windows
