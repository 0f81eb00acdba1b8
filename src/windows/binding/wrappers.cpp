/*
 * Decides, for each object that crosses the COM boundary, whether to unwrap it or to put a new
 * wrapper round it. On the way out ToComPtr and ObjectToCom first look for a COM object behind the
 * contract object, then create a ToCom wrapper. On the way in FromComPtr and ObjectFromCom first
 * ask for a contract object of this module, then create a FromCom wrapper or, failing every known
 * interface, an opaque holder. The type library lookup and the module's use counters also live
 * here.
 */
#include "binding/wrappers.h"

#include <type_traits>

#include "binding/picture.h"

namespace combind {
namespace {

// Raised and lowered by the ToCom wrappers' constructor and destructor, possibly from different
// threads, hence atomic.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// The contract object behind `com`, when it is a ToCom wrapper of this module.
host::ObjectPtr OwnContractObject(IUnknown* com) {
    IContractObject* own = nullptr;
    if (FAILED(com->QueryInterface(__uuidof(IContractObject), reinterpret_cast<void**>(&own)))) return nullptr;
    host::ObjectPtr object;
    // The result needs no check: a wrapper from another module also answers the interface, but
    // refuses the foreign tag and leaves the object null.
    own->ContractObject(ModuleTag(), &object);
    own->Release();
    return object;
}

// A method context that answers the companion interface as well.
class MethodContextWithAux final : public FromCom<host::MethodContext>, public host::MethodContextAux {
public:
    using FromCom<host::MethodContext>::FromCom;
};

// Any other COM object: passed through, never called.
class OpaqueObject final : public host::Object, public ComBacked {
public:
    // Holds a reference so that the same COM object can be handed back later through ComObject.
    explicit OpaqueObject(IUnknown* com) : com_(com) { com_->AddRef(); }
    ~OpaqueObject() override { com_->Release(); }
    OpaqueObject(const OpaqueObject&) = delete;
    OpaqueObject& operator=(const OpaqueObject&) = delete;
    IUnknown* ComObject() const override { return com_; }

private:
    IUnknown* com_;
};

template <class Contract>
std::shared_ptr<Contract> MakeFromCom(typename Com<Contract>::Interface* com) {
    if constexpr (std::is_same_v<Contract, host::MethodContext>) {
        // This is only a probe, so its reference is dropped at once. The class is chosen by the
        // answer, so a cast to MethodContextAux succeeds just for contexts whose COM object has
        // the companion interface.
        IMethodContextAux* aux = nullptr;
        if (SUCCEEDED(com->QueryInterface(IID_IMethodContextAux, reinterpret_cast<void**>(&aux)))) {
            aux->Release();
            return std::make_shared<MethodContextWithAux>(com);
        }
    }
    return std::make_shared<FromCom<Contract>>(com);
}

}  // namespace

template <class Contract>
typename Com<Contract>::Interface* ToComPtr(const std::shared_ptr<Contract>& object) {
    using Interface = typename Com<Contract>::Interface;
    if (!object) return nullptr;
    if (auto* backed = dynamic_cast<ComBacked*>(object.get())) {
        Interface* com = nullptr;
        // A successful QueryInterface has already added the reference that the caller receives.
        if (SUCCEEDED(backed->ComObject()->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&com)))) {
            return com;
        }
    }
    // A new wrapper starts with one reference, which becomes the caller's. An object backed by COM
    // that does not answer this interface is wrapped here as well.
    return new ToCom<Contract>(object);
}

template <class Contract>
std::shared_ptr<Contract> FromComPtr(typename Com<Contract>::Interface* com) {
    using Interface = typename Com<Contract>::Interface;
    if (!com) return nullptr;
    // An object of this module that does not implement this contract gives a null cast and goes on
    // to the checks below.
    if (auto typed = std::dynamic_pointer_cast<Contract>(OwnContractObject(com))) return typed;
    // A pointer passed as this interface that does not answer it is some other object.
    Interface* checked = nullptr;
    if (FAILED(com->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&checked)))) {
        throw host::Error(E_NOINTERFACE, "", std::string("the object passed as ") + Com<Contract>::kName +
                                                 " does not implement it");
    }
    // Only the answer mattered; the wrapper is built on the original pointer and adds its own
    // reference.
    checked->Release();
    return MakeFromCom<Contract>(com);
}

// The template bodies are visible only in this source, so each contract in the list is
// instantiated here for the code that sees just the declarations.
#define ZOR_INSTANTIATE(Contract, Interface)                                                              \
    template Interface* ToComPtr<host::Contract>(const std::shared_ptr<host::Contract>&);               \
    template std::shared_ptr<host::Contract> FromComPtr<host::Contract>(Interface*);
ZOR_CONTRACT_INTERFACES(ZOR_INSTANTIATE)
#undef ZOR_INSTANTIATE

IDispatch* ObjectToCom(const host::ObjectPtr& object) {
    if (!object) return nullptr;
    if (auto* backed = dynamic_cast<ComBacked*>(object.get())) {
        IDispatch* com = nullptr;
        // A COM-backed object whose COM side has no IDispatch goes on to the contract casts. An
        // OpaqueObject fails those too and ends in the error below.
        if (SUCCEEDED(backed->ComObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&com)))) return com;
    }
#define ZOR_TRY_INTERFACE(Contract, Interface) \
    if (auto typed = std::dynamic_pointer_cast<host::Contract>(object)) return ToComPtr(typed);
    ZOR_CONTRACT_INTERFACES(ZOR_TRY_INTERFACE)
#undef ZOR_TRY_INTERFACE
    if (auto picture = std::dynamic_pointer_cast<host::Picture>(object)) return PictureToCom(picture);
    throw host::Error(E_NOINTERFACE, "", "the object implements no host interface");
}

host::ObjectPtr ObjectFromCom(IUnknown* com) {
    if (!com) return nullptr;
    // Must come before the interface probes: a wrapper of this module answers them as well and
    // should be unwrapped, not wrapped again.
    if (host::ObjectPtr own = OwnContractObject(com)) return own;
#define ZOR_TRY_INTERFACE(Contract, Interface)                                                        \
    {                                                                                                 \
        Interface* typed = nullptr;                                                                   \
        if (SUCCEEDED(com->QueryInterface(IID_##Interface, reinterpret_cast<void**>(&typed)))) {      \
            host::ObjectPtr object = FromComPtr<host::Contract>(typed);                               \
            typed->Release();                                                                         \
            return object;                                                                            \
        }                                                                                             \
    }
    ZOR_CONTRACT_INTERFACES(ZOR_TRY_INTERFACE)
#undef ZOR_TRY_INTERFACE
    IPictureDisp* picture = nullptr;
    if (SUCCEEDED(com->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(&picture)))) {
        host::ObjectPtr object = PictureFromCom(picture);
        picture->Release();
        return object;
    }
    // Not an error: an unknown object can still be stored and passed back to COM.
    return std::make_shared<OpaqueObject>(com);
}

// The new wrapper's first reference is the caller's, so QueryInterface returns it without another
// AddRef. Exceptions are caught because none may cross a COM call.
HRESULT TearOff(const host::ObjectPtr& object, REFIID iid, void** out) noexcept {
    try {
#define ZOR_TRY_INTERFACE(Contract, Interface)                                 \
    if (iid == IID_##Interface) {                                              \
        auto typed = std::dynamic_pointer_cast<host::Contract>(object);        \
        if (!typed) return E_NOINTERFACE;                                      \
        *out = static_cast<Interface*>(new ToCom<host::Contract>(typed));      \
        return S_OK;                                                           \
    }
        ZOR_CONTRACT_INTERFACES(ZOR_TRY_INTERFACE)
#undef ZOR_TRY_INTERFACE
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return E_NOINTERFACE;
}

// The caller owns the returned type information and must release it. The library is looked up
// again on each call.
ITypeInfo* HostTypeInfo(REFIID iid) noexcept {
    ITypeLib* library = nullptr;
    if (FAILED(LoadRegTypeLib(LIBID_ZORHartTypes, 1, 0, LOCALE_NEUTRAL, &library))) return nullptr;
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfoOfGuid(iid, &info))) info = nullptr;
    library->Release();
    return info;
}

void ObjectCreated() noexcept { ++g_objects; }
void ObjectDestroyed() noexcept { --g_objects; }
void LockModule(bool lock) noexcept { lock ? ++g_locks : --g_locks; }
// Either count alone keeps the module loaded: a locked class factory with no objects alive still
// answers true.
bool ModuleInUse() noexcept { return g_objects > 0 || g_locks > 0; }

}  // namespace combind
