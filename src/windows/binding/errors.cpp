/*
 * Carries failures over the COM boundary in both directions by way of the thread's error info
 * object. ReportFailure sorts the exception in flight and has SetError store its text, while
 * ThrowFailure collects such text after a failed call and throws it as host::Error. Error info
 * that can't be created costs only the text, since the HRESULT still gets through.
 */
#include "binding/errors.h"

#include <cstdio>
#include <exception>
#include <new>

#include "binding/values.h"
#include "host/error.h"

namespace combind {
namespace {

HRESULT SetError(REFIID iid, HRESULT code, const std::string& source, const std::string& description) {
    // A success code here, such as S_OK, would make the failed call look successful, so E_FAIL
    // takes its place.
    const HRESULT hr = FAILED(code) ? code : E_FAIL;
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return hr;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(Widen(source).c_str()));
    create->SetDescription(const_cast<LPOLESTR>(Widen(description).c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return hr;
}

std::string TakeText(BSTR text) {
    std::string out = FromBstr(text);
    SysFreeString(text);
    return out;
}

bool OffersErrorInfo(IUnknown* object, REFIID iid) {
    if (!object) return true;
    ISupportErrorInfo* support = nullptr;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) return false;
    const bool offers = support->InterfaceSupportsErrorInfo(iid) == S_OK;
    support->Release();
    return offers;
}

}  // namespace

HRESULT ReportFailure(REFIID iid, const char* interface_name) noexcept {
    try {
        // Rethrowing lets the clauses below pick by type; with no exception in flight this would
        // end in std::terminate.
        throw;
    } catch (const host::Error& e) {
        return SetError(iid, e.Code(), e.Source(), e.Description());
    } catch (const std::bad_alloc&) {
        return SetError(iid, E_OUTOFMEMORY, interface_name, "out of memory");
    } catch (const std::exception& e) {
        return SetError(iid, E_FAIL, interface_name, e.what());
    } catch (...) {
        return SetError(iid, E_UNEXPECTED, interface_name, "unexpected failure");
    }
}

void ThrowFailure(HRESULT hr, IUnknown* object, REFIID iid) {
    std::string source;
    std::string description;
    IErrorInfo* info = nullptr;
    // GetErrorInfo returns S_FALSE, also a success code, when the thread has none, so the test is
    // for S_OK.
    if (OffersErrorInfo(object, iid) && GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetSource(&text))) source = TakeText(text);
        text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = TakeText(text);
        info->Release();
    }
    if (description.empty()) {
        char code[48];
        std::snprintf(code, sizeof code, "call failed with HRESULT 0x%08lX", static_cast<unsigned long>(hr));
        description = code;
    }
    throw host::Error(hr, source, description);
}

}  // namespace combind
