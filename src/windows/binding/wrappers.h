// The two wrappers of the binding, one specialisation per contract class,
// generated from the method tables:
//   ToCom<X>   a COM object of interface IX that serves each call with the
//              contract object it holds (host::Error becomes HRESULT + error info);
//   FromCom<X> a contract object that makes each call on the COM object it
//              holds (a failed HRESULT becomes host::Error).
#pragma once

#include <atomic>
#include <memory>

#include "binding/marshal.h"
#include "binding/method_tables.h"
#include "binding/objects.h"

namespace combind {

// ---- Private interface: the contract object behind a ToCom wrapper ------------

// Answers only the module that made the wrapper: a contract object never
// crosses into another module's heap.
struct IContractObject : public IUnknown {
    // The caller passes its own ModuleTag. The result is a C++ shared_ptr, which is why the call
    // must stay within one module.
    virtual HRESULT STDMETHODCALLTYPE ContractObject(const void* module, host::ObjectPtr* out) = 0;
};

// Distinct in every module that links the binding.
inline const void* ModuleTag() {
    // Only the address matters, the value is never read. Each module has its own copy of this
    // static, so comparing addresses tells modules apart.
    static const char tag = 0;
    return &tag;
}

// The type information of a host interface, from the registered host type
// library; nullptr when that is not registered.
ITypeInfo* HostTypeInfo(REFIID iid) noexcept;

// A further ToCom wrapper of `object` for `iid`, when the object implements
// that contract interface too (MethodContext and MethodContextAux).
HRESULT TearOff(const host::ObjectPtr& object, REFIID iid, void** out) noexcept;

}  // namespace combind

// Gives __uuidof a value for this interface. It has to stand at global scope and before the
// templates that use it, so the namespace is closed and reopened around it.
__CRT_UUID_DECL(combind::IContractObject, 0x5c0d2b8e, 0x2f4a, 0x4d1e, 0x9a, 0x63, 0x17, 0x8e, 0x40, 0xb2, 0xc5, 0x91)

namespace combind {

// Several bases derive from IUnknown, and the one set of QueryInterface, AddRef and Release below
// overrides the methods of them all. Extra lists further COM interfaces served by the same object.
template <class Contract, class... Extra>
class ToComBase : public Com<Contract>::Interface, public Extra..., public ISupportErrorInfo, public IContractObject {
public:
    using Interface = typename Com<Contract>::Interface;

    // Construction and destruction keep the module's object count, so the module stays in use
    // while a wrapper lives. Copying is barred because a copy would be destroyed without having
    // been counted.
    explicit ToComBase(std::shared_ptr<Contract> object) : object_(std::move(object)) { ObjectCreated(); }
    virtual ~ToComBase() { ObjectDestroyed(); }
    ToComBase(const ToComBase&) = delete;
    ToComBase& operator=(const ToComBase&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered through Interface because a direct cast would be ambiguous. Using
        // the same base each time also gives one wrapper a constant IUnknown pointer, which COM
        // compares for identity.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
        } else if (iid == IID_ISupportErrorInfo) {
            *out = static_cast<ISupportErrorInfo*>(this);
        } else if (iid == __uuidof(IContractObject)) {
            *out = static_cast<IContractObject*>(this);
        } else if (!((iid == __uuidof(Extra) && (*out = static_cast<Extra*>(this))) || ...)) {
            // The tear-off is a separate object that already carries the caller's reference, so
            // this returns before the AddRef below, which would count on the wrong object.
            return TearOff(object_, iid, out);
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the members are gone after the delete. Only the
        // call that brings it to zero deletes.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch through the host type library.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        // The count is 1 only when the type library is registered; otherwise the caller learns
        // that there is no type information, and this is not an error.
        ITypeInfo* info = HostTypeInfo(__uuidof(Interface));
        *count = info ? 1 : 0;
        if (info) info->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // There is one type description per wrapper, so only index 0 exists.
        if (index != 0) return DISP_E_BADINDEX;
        *out = HostTypeInfo(__uuidof(Interface));
        return *out ? S_OK : TYPE_E_LIBNOTREGISTERED;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        ITypeInfo* info = HostTypeInfo(__uuidof(Interface));
        if (!info) return TYPE_E_LIBNOTREGISTERED;
        // Names are resolved by the type library alone, so late-bound callers see just the methods
        // described there.
        const HRESULT hr = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* bad_argument) override {
        ITypeInfo* info = HostTypeInfo(__uuidof(Interface));
        if (!info) return TYPE_E_LIBNOTREGISTERED;
        // DispInvoke calls through the vtable that the type information describes, so the pointer
        // must be cast to exactly that interface. It ends in the same generated methods that
        // early-bound callers use.
        const HRESULT hr = DispInvoke(static_cast<Interface*>(this), info, member, flags, params, result, exception,
                                      bad_argument);
        info->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        // With no Extra interfaces the fold is false, so only the main interface reports S_OK.
        return iid == __uuidof(Interface) || ((iid == __uuidof(Extra)) || ...) ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE ContractObject(const void* module, host::ObjectPtr* out) override {
        // The tag is checked before the output is touched, so a foreign module's shared_ptr is
        // never written.
        if (!out || module != ModuleTag()) return E_NOINTERFACE;
        *out = object_;
        return S_OK;
    }

protected:
    // Keeps the contract object alive as long as COM holds references to the wrapper.
    std::shared_ptr<Contract> object_;

private:
    // Starts at 1 for the creator, who passes that reference on instead of calling AddRef.
    std::atomic<ULONG> references_{1};
};

// A contract object that stands for a COM object.
class ComBacked {
public:
    virtual ~ComBacked() = default;
    // The pointer is borrowed: callers query it for the interface they need and do not release it.
    // This class is no template, so one dynamic_cast finds the COM object whatever the contract
    // is.
    virtual IUnknown* ComObject() const = 0;
};

template <class Contract>
class FromComBase : public Contract, public ComBacked {
public:
    using Interface = typename Com<Contract>::Interface;

    // The wrapper takes its own reference, so the caller still has to release the one it holds.
    explicit FromComBase(Interface* com) : com_(com) { com_->AddRef(); }
    ~FromComBase() override { com_->Release(); }
    FromComBase(const FromComBase&) = delete;
    FromComBase& operator=(const FromComBase&) = delete;
    IUnknown* ComObject() const override { return com_; }

protected:
    Interface* com_;
};

// The primary templates have no body, so using a contract outside the interface list fails at
// compile time.
template <class Contract, class... Extra>
class ToCom;
template <class Contract>
class FromCom;

// ---- Generating the specialisations from the method tables ---------------------

#define ZOR_COUNT(...) ZOR_COUNT_(__VA_ARGS__, 6, 5, 4, 3, 2, 1, 0)
// The arguments push the numbers to the right, and the seventh position names the count. For (int,
// bool) the slots are int, bool, 6, 5, 4, 3, and n is 2.
#define ZOR_COUNT_(a1, a2, a3, a4, a5, a6, n, ...) n
// Expands to nothing for an empty list. The two steps that follow let the count expand to a digit
// before ## pastes it onto the name.
#define ZOR_EACH(F, ...) __VA_OPT__(ZOR_EACH_N(ZOR_COUNT(__VA_ARGS__), F, __VA_ARGS__))
#define ZOR_EACH_N(n, F, ...) ZOR_EACH_N_(n, F, __VA_ARGS__)
#define ZOR_EACH_N_(n, F, ...) ZOR_EACH_##n(F, __VA_ARGS__)
#define ZOR_EACH_1(F, a) F(1, a)
#define ZOR_EACH_2(F, a, b) F(1, a), F(2, b)
#define ZOR_EACH_3(F, a, b, c) F(1, a), F(2, b), F(3, c)
#define ZOR_EACH_4(F, a, b, c, d) F(1, a), F(2, b), F(3, c), F(4, d)
// Five parameters is the limit. A method with six needs a ZOR_EACH_6 here, and beyond that
// ZOR_COUNT must be widened too.
#define ZOR_EACH_5(F, a, b, c, d, e) F(1, a), F(2, b), F(3, c), F(4, d), F(5, e)

// Parameters are named by position, so the declaration and the call match: the second one, of type
// bool, is declared as "bool a2" and passed as "a2".
#define ZOR_PARAM(i, T) T a##i
#define ZOR_COM_PARAM(i, T) ::combind::ComParam<T> a##i
#define ZOR_ARG(i, T) a##i

// The method tables give only types. Each __VA_OPT__ drops its comma when a method has no
// parameters, which would otherwise leave a stray one.
#define ZOR_FROM_COM_V(Method, ...)                                                                   \
    void Method(ZOR_EACH(ZOR_PARAM, __VA_ARGS__)) override {                                          \
        ::combind::CallCom<void __VA_OPT__(, __VA_ARGS__)>(com_, &Interface::Method __VA_OPT__(, )    \
                                                               ZOR_EACH(ZOR_ARG, __VA_ARGS__));       \
    }
#define ZOR_FROM_COM_R(Method, Ret, ...)                                                              \
    Ret Method(ZOR_EACH(ZOR_PARAM, __VA_ARGS__)) override {                                           \
        return ::combind::CallCom<Ret __VA_OPT__(, __VA_ARGS__)>(com_, &Interface::Method __VA_OPT__(, ) \
                                                                     ZOR_EACH(ZOR_ARG, __VA_ARGS__)); \
    }
// Serve gets nullptr where a method with a return value would pass its result pointer. The
// "this->" is required because object_ belongs to a base that depends on the template arguments.
#define ZOR_TO_COM_V(Method, ...)                                                                     \
    HRESULT STDMETHODCALLTYPE Method(ZOR_EACH(ZOR_COM_PARAM, __VA_ARGS__)) override {                 \
        return ::combind::Serve<Interface>(*this->object_, &Contract::Method, nullptr __VA_OPT__(, )  \
                                               ZOR_EACH(ZOR_ARG, __VA_ARGS__));                       \
    }
// The return value becomes a last output parameter, since the COM method itself returns the
// HRESULT.
#define ZOR_TO_COM_R(Method, Ret, ...)                                                                \
    HRESULT STDMETHODCALLTYPE Method(ZOR_EACH(ZOR_COM_PARAM, __VA_ARGS__) __VA_OPT__(, )              \
                                         ::combind::ComResult<Ret> result) override {                 \
        return ::combind::Serve<Interface>(*this->object_, &Contract::Method, result __VA_OPT__(, )   \
                                               ZOR_EACH(ZOR_ARG, __VA_ARGS__));                       \
    }

// The method table is expanded twice, once for each direction, so both wrappers follow any change
// to it. The aliases Contract and Interface are the names that the generated bodies refer to.
#define ZOR_DEFINE_WRAPPERS(Contract_, Interface_)                                  \
    template <class... Extra>                                                       \
    class ToCom<host::Contract_, Extra...> : public ToComBase<host::Contract_, Extra...> { \
    public:                                                                         \
        using Contract = host::Contract_;                                           \
        using Interface = ::Interface_;                                             \
        using ToComBase<host::Contract_, Extra...>::ToComBase;                      \
        ZOR_METHODS_##Contract_(ZOR_TO_COM_V, ZOR_TO_COM_R)                         \
    };                                                                              \
    template <>                                                                     \
    class FromCom<host::Contract_> : public FromComBase<host::Contract_> {          \
    public:                                                                         \
        using FromComBase<host::Contract_>::FromComBase;                            \
        ZOR_METHODS_##Contract_(ZOR_FROM_COM_V, ZOR_FROM_COM_R)                     \
    };

// Defines both wrappers for each pair in the list. It must follow the base classes and macros
// above.
ZOR_CONTRACT_INTERFACES(ZOR_DEFINE_WRAPPERS)

}  // namespace combind
