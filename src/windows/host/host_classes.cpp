/*
 * Registers a class object with COM for each creatable class, all making their objects through the
 * same host factory, and keeps the cookies for revoking them. The apartment has to be entered
 * before the first registration.
 */
#include "host_classes.h"

#include "binding/class_factory.h"
#include "binding/errors.h"
#include "binding/objects.h"
#include "host/error.h"

namespace hostcom {
namespace {

void Register(REFCLSID clsid, IClassFactory* class_object, std::vector<DWORD>& cookies) {
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(clsid, class_object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // COM holds its own reference after a successful registration. Releasing ours before the check
    // also frees the class object when registration failed.
    class_object->Release();
    combind::Check(hr, nullptr, IID_IClassFactory);
    cookies.push_back(cookie);
}

// Entered on first use, left when the process ends.
class Apartment {
public:
    Apartment() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE, from a thread already in such an apartment, passes and is balanced by
        // CoUninitialize as well; a thread in the multithreaded apartment ends here.
        if (FAILED(hr)) throw host::Error(hr, "ZORHartComps", "Cannot enter a COM apartment");
    }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

}  // namespace

HostClasses::HostClasses(host::FactoryPtr factory) {
    EnterApartment();
    try {
#define ZOR_REGISTER(Class)                                                                        \
    Register(CLSID_##Class, new combind::ClassFactory([factory]() -> IUnknown* {                   \
                 return combind::ToComPtr(factory->New##Class());                                  \
             }),                                                                                   \
             cookies_);
        ZOR_CREATABLE_CLASSES(ZOR_REGISTER)
#undef ZOR_REGISTER
    } catch (...) {
        // A constructor that throws gets no destructor call, so the classes registered so far are
        // revoked here.
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        throw;
    }
}

HostClasses::~HostClasses() {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

void EnterApartment() { static Apartment apartment; }

}  // namespace hostcom
