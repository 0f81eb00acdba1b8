/*
 * Hands COM clients new objects from the stored function, each under the interface the client asks
 * for, and deletes itself when its last reference is released.
 */
#include "binding/class_factory.h"

#include "binding/errors.h"
#include "binding/objects.h"

namespace combind {

ClassFactory::ClassFactory(std::function<IUnknown*()> make) : make_(std::move(make)) { ObjectCreated(); }

ClassFactory::~ClassFactory() { ObjectDestroyed(); }

HRESULT ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG ClassFactory::AddRef() { return ++references_; }

ULONG ClassFactory::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
        IUnknown* object = make_();
        const HRESULT hr = object->QueryInterface(iid, out);
        // The function returned the object with one reference, and a successful QueryInterface
        // added the caller's own. Dropping the first leaves the caller in charge, or destroys the
        // object when the interface was refused.
        object->Release();
        return hr;
    } catch (...) {
        return ReportFailure(IID_IClassFactory, "IClassFactory");
    }
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    LockModule(lock != FALSE);
    return S_OK;
}

}  // namespace combind
