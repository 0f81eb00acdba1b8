// One contract call across COM, from either side. The caller side turns
// contract arguments into COM arguments (CallerArg) and the COM result back;
// the server side turns COM arguments into contract arguments (ServerArg),
// calls the contract object and reports a failure as HRESULT + error info.
// A parameter of type T& (not const) travels as [in, out].
#pragma once

#include <tuple>
#include <type_traits>

#include "binding/errors.h"
#include "binding/values.h"
#include "host/error.h"

namespace combind {

template <class T>
inline constexpr bool kInOut = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;

template <class T>
using ValueOf = Value<std::remove_cvref_t<T>>;

// The result slot of an operation without a result.
template <>
struct Value<void> {
    using ComType = void;
};

// The COM type of a contract parameter.
template <class T>
using ComParam = std::conditional_t<kInOut<T>, typename ValueOf<T>::ComType*, typename ValueOf<T>::ComType>;
// The COM type of a contract result ([out, retval]).
template <class T>
using ComResult = typename Value<T>::ComType*;

// ---- Caller side -----------------------------------------------------------

template <class T, bool InOut = kInOut<T>>
class CallerArg;

template <class T>
class CallerArg<T, false> {
public:
    explicit CallerArg(const std::remove_cvref_t<T>& value) : com_(ValueOf<T>::ToCom(value)) {}
    ~CallerArg() { ValueOf<T>::Free(com_); }
    CallerArg(const CallerArg&) = delete;
    CallerArg& operator=(const CallerArg&) = delete;
    typename ValueOf<T>::ComType Pass() { return com_; }
    void Commit() {}

private:
    typename ValueOf<T>::ComType com_;
};

template <class T>
class CallerArg<T, true> {
public:
    explicit CallerArg(std::remove_cvref_t<T>& value) : value_(value), com_(ValueOf<T>::ToCom(value)) {}
    ~CallerArg() { ValueOf<T>::Free(com_); }
    CallerArg(const CallerArg&) = delete;
    CallerArg& operator=(const CallerArg&) = delete;
    typename ValueOf<T>::ComType* Pass() { return &com_; }
    void Commit() { value_ = ValueOf<T>::FromCom(com_); }

private:
    std::remove_cvref_t<T>& value_;
    typename ValueOf<T>::ComType com_;
};

template <class T>
class CallerResult {
public:
    CallerResult() : com_(Value<T>::Empty()) {}
    ~CallerResult() { Value<T>::Free(com_); }
    CallerResult(const CallerResult&) = delete;
    CallerResult& operator=(const CallerResult&) = delete;
    typename Value<T>::ComType* Pass() { return &com_; }
    T Take() { return Value<T>::FromCom(com_); }

private:
    typename Value<T>::ComType com_;
};

// Calls `method` of `com` with contract arguments; Params are the contract's
// parameter types. Throws host::Error when the call fails.
template <class Ret, class... Params, class Interface, class... ComParams>
Ret CallCom(Interface* com, HRESULT (Interface::*method)(ComParams...), Params... args) {
    std::tuple<CallerArg<Params>...> in{args...};
    auto commit = [&in] { std::apply([](auto&... a) { (a.Commit(), ...); }, in); };
    if constexpr (std::is_void_v<Ret>) {
        const HRESULT hr = std::apply([&](auto&... a) { return (com->*method)(a.Pass()...); }, in);
        Check(hr, com, __uuidof(Interface));
        commit();
    } else {
        CallerResult<Ret> result;
        const HRESULT hr = std::apply([&](auto&... a) { return (com->*method)(a.Pass()..., result.Pass()); }, in);
        Check(hr, com, __uuidof(Interface));
        commit();
        return result.Take();
    }
}

// ---- Server side -------------------------------------------------------------

template <class T, bool InOut = kInOut<T>>
class ServerArg;

template <class T>
class ServerArg<T, false> {
public:
    explicit ServerArg(typename ValueOf<T>::ComType com) : value_(ValueOf<T>::FromCom(com)) {}
    std::remove_cvref_t<T>& Get() { return value_; }
    void Commit() {}

private:
    std::remove_cvref_t<T> value_;
};

template <class T>
class ServerArg<T, true> {
public:
    explicit ServerArg(typename ValueOf<T>::ComType* com) : com_(NotNull(com)), value_(ValueOf<T>::FromCom(*com)) {}
    std::remove_cvref_t<T>& Get() { return value_; }
    // The callee frees the value that came in and hands out the new one.
    void Commit() {
        auto fresh = ValueOf<T>::ToCom(value_);
        ValueOf<T>::Free(*com_);
        *com_ = fresh;
    }

private:
    template <class P>
    static P* NotNull(P* p) {
        if (!p) throw host::Error(E_POINTER, "", "a by-reference argument is NULL");
        return p;
    }
    typename ValueOf<T>::ComType* com_;
    std::remove_cvref_t<T> value_;
};

// The component's own classes rely on every host object they are given: at
// their edge an interface pointer that is NULL fails the call (E_POINTER)
// before the component sees it. Any object (IDispatch) may be Nothing.
template <class Contract>
inline constexpr bool kObjectsRequired =
    std::is_same_v<Contract, host::IKernelInformation> || std::is_same_v<Contract, host::IDDDataModel>;

template <class T>
void RequireObject(const T&) {}
inline void RequireObject(const host::ObjectPtr&) {}
template <class C>
void RequireObject(const std::shared_ptr<C>& object) {
    if (!object) throw host::Error(E_POINTER, "", std::string("an argument of interface ") + Com<C>::kName + " is NULL");
}

// Serves one COM call with `method` of the contract `object`. `result` is the
// [out, retval] pointer, nullptr for an operation without a result.
template <class Interface, class Contract, class Ret, class... Params, class... ComArgs>
HRESULT Serve(Contract& object, Ret (Contract::*method)(Params...), ComResult<std::remove_cvref_t<Ret>> result,
              ComArgs... com_args) noexcept {
    try {
        if constexpr (!std::is_void_v<Ret>) {
            if (!result) throw host::Error(E_POINTER, "", "the result pointer is NULL");
            *result = Value<Ret>::Empty();
        }
        std::tuple<ServerArg<Params>...> in{com_args...};
        if constexpr (kObjectsRequired<Contract>) {
            std::apply([](auto&... a) { (RequireObject(a.Get()), ...); }, in);
        }
        auto commit = [&in] { std::apply([](auto&... a) { (a.Commit(), ...); }, in); };
        if constexpr (std::is_void_v<Ret>) {
            std::apply([&](auto&... a) { (object.*method)(a.Get()...); }, in);
            commit();
        } else {
            Ret value = std::apply([&](auto&... a) { return (object.*method)(a.Get()...); }, in);
            commit();
            *result = Value<Ret>::ToCom(value);
        }
        return S_OK;
    } catch (...) {
        return ReportFailure(__uuidof(Interface), Com<Contract>::kName);
    }
}

}  // namespace combind
