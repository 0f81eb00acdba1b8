// Small helpers for the Wine tests: an owning interface pointer, strings,
// registry reads and the creation of the component's classes.
#pragma once

#include <optional>
#include <string>

#include "ZORQLT_h.h"
#include "binding/com_includes.h"
#include "binding/values.h"

namespace wintest {

template <class I>
class Ptr {
public:
    Ptr() = default;
    ~Ptr() { Reset(); }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    I** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    I* operator->() const { return p_; }
    I* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    I* p_ = nullptr;
};

// Takes a BSTR result and frees it.
inline std::string Take(BSTR text) {
    std::string out = combind::FromBstr(text);
    SysFreeString(text);
    return out;
}

inline std::string Utf8(const std::wstring& text) { return combind::Narrow(text.data(), text.size()); }

inline std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// A string value under HKEY_CLASSES_ROOT (`name` nullptr: the default value),
// or nothing when the key or value is missing.
inline std::optional<std::wstring> ClassesValue(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

inline bool ClassesKeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// The error info of the failed call just made on `object` through `iid`.
struct ErrorReport {
    std::string source;
    std::string description;
};
inline ErrorReport TakeErrorInfo(IUnknown* object, REFIID iid) {
    ErrorReport report{"<no error info>", ""};
    Ptr<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, support.OutVoid())) ||
        support->InterfaceSupportsErrorInfo(iid) != S_OK) {
        return report;
    }
    Ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Out()) != S_OK || !info) return report;
    BSTR text = nullptr;
    info->GetSource(&text);
    report.source = Take(text);
    text = nullptr;
    info->GetDescription(&text);
    report.description = Take(text);
    return report;
}

// CoCreateInstance by programmatic identifier.
template <class I>
HRESULT CreateByProgId(const wchar_t* prog_id, Ptr<I>& out) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), out.OutVoid());
}

}  // namespace wintest
