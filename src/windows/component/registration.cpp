/*
 * Writes and removes the registry entries through which COM finds this DLL, using the module's own
 * path and the class table. Registration is a chain of HRESULTs that stops at the first failure
 * and then calls UnregisterServer to clear what was already written. Removal goes on past a
 * failure and reports it at the end. Both entry points are noexcept, so they turn exceptions into
 * SELFREG_E_CLASS.
 */
#include "registration.h"

#include <string>

#include "ZORQLT_h.h"
#include "classes.h"
#include "module.h"

namespace zorqlt::windows {
namespace {

std::wstring GuidText(REFGUID guid) {
    // A GUID in braces takes 38 characters and a terminator, so 39 of the 40 are used.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Creates HKCR\<key> and sets one string value ("" is the default value).
HRESULT SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status == ERROR_SUCCESS) {
        // The size is in bytes and includes the terminator: "Apartment" has 9 characters, which
        // gives (9 + 1) * 2 = 20.
        status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    return HRESULT_FROM_WIN32(status);
}

HRESULT DeleteTree(const std::wstring& key) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as removed, so clearing up after a partial registration
    // does not fail here.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT RegisterComponentClass(const ComponentClass& c, const std::wstring& module_path) {
    const std::wstring clsid = GuidText(c.clsid);
    const std::wstring key = L"CLSID\\" + clsid;
    HRESULT hr = SetValue(key, nullptr, c.name);
    if (SUCCEEDED(hr)) hr = SetValue(key + L"\\InprocServer32", nullptr, module_path);
    if (SUCCEEDED(hr)) hr = SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    if (SUCCEEDED(hr)) hr = SetValue(key + L"\\ProgID", nullptr, c.prog_id);
    if (SUCCEEDED(hr)) hr = SetValue(key + L"\\TypeLib", nullptr, GuidText(LIBID_ZORQLT));
    if (SUCCEEDED(hr)) hr = SetValue(c.prog_id, nullptr, c.name);
    if (SUCCEEDED(hr)) hr = SetValue(std::wstring(c.prog_id) + L"\\CLSID", nullptr, clsid);
    return hr;
}

HRESULT RegisterTypeLibrary(const std::wstring& module_path) {
    ITypeLib* library = nullptr;
    // REGKIND_NONE only loads the library; registering it is left to the explicit call below.
    HRESULT hr = LoadTypeLibEx(module_path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLib(library, const_cast<LPOLESTR>(module_path.c_str()), nullptr);
    library->Release();
    return hr;
}

}  // namespace

HRESULT RegisterServer() noexcept {
    try {
        const std::wstring module_path = ModuleFileName("ZORQLT.DllRegisterServer");
        HRESULT hr = S_OK;
        for (int i = 0; i < kClassCount && SUCCEEDED(hr); ++i) hr = RegisterComponentClass(ComponentClasses()[i], module_path);
        if (SUCCEEDED(hr)) hr = RegisterTypeLibrary(module_path);
        // hr keeps the original failure; the result of the cleanup is dropped.
        if (FAILED(hr)) UnregisterServer();
        return hr;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT UnregisterServer() noexcept {
    try {
        HRESULT result = S_OK;
        for (int i = 0; i < kClassCount; ++i) {
            const ComponentClass& c = ComponentClasses()[i];
            const HRESULT a = DeleteTree(L"CLSID\\" + GuidText(c.clsid));
            const HRESULT b = DeleteTree(c.prog_id);
            // A later failure replaces an earlier one, and the loop still goes on to the next
            // class.
            if (FAILED(a)) result = a;
            if (FAILED(b)) result = b;
        }
        const HRESULT library = UnRegisterTypeLib(LIBID_ZORQLT, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
        // These two codes are tolerated, so a type library that was not registered does not make
        // the removal fail.
        if (FAILED(library) && library != TYPE_E_REGISTRYACCESS && library != TYPE_E_LIBNOTREGISTERED) result = library;
        return result;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

}  // namespace zorqlt::windows
