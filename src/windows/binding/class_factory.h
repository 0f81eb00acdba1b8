// A class object (IClassFactory) that makes its objects with a function.
#pragma once

#include <atomic>
#include <functional>

#include "binding/com_includes.h"

namespace combind {

class ClassFactory final : public IClassFactory {
public:
    // `make` returns a new object with one reference, or throws.
    explicit ClassFactory(std::function<IUnknown*()> make);
    ~ClassFactory();
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    std::function<IUnknown*()> make_;
    std::atomic<ULONG> references_{1};
};

}  // namespace combind
