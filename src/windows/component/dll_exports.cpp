// The four exports of a self-registering in-process COM server.
#include "binding/objects.h"
#include "classes.h"
#include "registration.h"

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    try {
        factory = zorqlt::windows::NewClassObject(clsid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

// S_OK only while no object of the DLL is alive and no client holds a lock.
STDAPI DllCanUnloadNow() { return combind::ModuleInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() { return zorqlt::windows::RegisterServer(); }

STDAPI DllUnregisterServer() { return zorqlt::windows::UnregisterServer(); }

}  // extern "C"
