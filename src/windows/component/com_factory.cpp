/*
 * Each New method goes through one template that asks COM for an in-process object by CLSID,
 * passes the HRESULT to combind::Check before the pointer is used, and wraps the interface in a
 * shared_ptr of the host contract.
 */
#include "com_factory.h"

#include "binding/errors.h"
#include "binding/objects.h"

namespace zorqlt::windows {
namespace {

template <class Contract>
std::shared_ptr<Contract> Instantiate(REFCLSID clsid) {
    using Interface = typename combind::Com<Contract>::Interface;
    Interface* com = nullptr;
    SetErrorInfo(0, nullptr);  // what a failure leaves is then the host's own report
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                                        reinterpret_cast<void**>(&com));
    combind::Check(hr, nullptr, __uuidof(Interface));
    std::shared_ptr<Contract> object = combind::FromComPtr<Contract>(com);
    // Gives back the reference that CoCreateInstance handed out; the wrapper has to live on one of
    // its own.
    com->Release();
    return object;
}

}  // namespace

#define ZOR_DEFINE_NEW(Class) \
    host::Class##Ptr ComInstantiationFactory::New##Class() { return Instantiate<host::Class>(CLSID_##Class); }
ZOR_CREATABLE_CLASSES(ZOR_DEFINE_NEW)
#undef ZOR_DEFINE_NEW

}  // namespace zorqlt::windows
