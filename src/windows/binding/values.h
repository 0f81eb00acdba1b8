// Automation forms of the contract's values: strings are BSTR (UTF-16, the
// contract's strings are UTF-8), flags VARIANT_BOOL, values VARIANT, objects
// interface pointers. Value<T> gives the COM type of contract type T and the
// conversions both ways; every COM value it makes is owned and freed with Free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "binding/objects.h"
#include "host/contract.h"

namespace combind {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* utf16, size_t length);
std::string FromBstr(BSTR text);         // NULL is the empty string
BSTR ToBstr(const std::string& text);    // throws std::bad_alloc

// Throws host::Error (type mismatch) for a VARIANT type the contract does not know.
host::Variant FromVariant(const VARIANT& value);
VARIANT ToVariant(const host::Variant& value);

template <class T>
struct Value;

// Plain numbers pass as they are.
template <class T, class C>
struct PlainValue {
    using ComType = C;
    static ComType Empty() { return ComType{}; }
    static ComType ToCom(const T& v) { return static_cast<ComType>(v); }
    static T FromCom(const ComType& c) { return static_cast<T>(c); }
    static void Free(ComType&) {}
};
template <> struct Value<int32_t> : PlainValue<int32_t, LONG> {};
template <> struct Value<int16_t> : PlainValue<int16_t, SHORT> {};
template <> struct Value<uint8_t> : PlainValue<uint8_t, BYTE> {};
template <> struct Value<float> : PlainValue<float, FLOAT> {};
template <> struct Value<double> : PlainValue<double, DOUBLE> {};

template <>
struct Value<bool> {
    using ComType = VARIANT_BOOL;
    static ComType Empty() { return VARIANT_FALSE; }
    static ComType ToCom(bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }
    static bool FromCom(ComType c) { return c != VARIANT_FALSE; }
    static void Free(ComType&) {}
};

template <>
struct Value<std::string> {
    using ComType = BSTR;
    static ComType Empty() { return nullptr; }
    static ComType ToCom(const std::string& v) { return ToBstr(v); }
    static std::string FromCom(ComType c) { return FromBstr(c); }
    static void Free(ComType& c) {
        SysFreeString(c);
        c = nullptr;
    }
};

template <>
struct Value<host::Variant> {
    using ComType = VARIANT;
    static ComType Empty() {
        VARIANT v;
        VariantInit(&v);
        return v;
    }
    static ComType ToCom(const host::Variant& v) { return ToVariant(v); }
    static host::Variant FromCom(const ComType& c) { return FromVariant(c); }
    static void Free(ComType& c) { VariantClear(&c); }
};

template <class I>
struct InterfaceValue {
    using ComType = I*;
    static ComType Empty() { return nullptr; }
    static void Free(ComType& c) {
        if (c) c->Release();
        c = nullptr;
    }
};

template <class Contract>
struct Value<std::shared_ptr<Contract>> : InterfaceValue<typename Com<Contract>::Interface> {
    using ComType = typename Com<Contract>::Interface*;
    static ComType ToCom(const std::shared_ptr<Contract>& v) { return ToComPtr(v); }
    static std::shared_ptr<Contract> FromCom(ComType c) { return FromComPtr<Contract>(c); }
};

template <>
struct Value<host::ObjectPtr> : InterfaceValue<IDispatch> {
    static ComType ToCom(const host::ObjectPtr& v) { return ObjectToCom(v); }
    static host::ObjectPtr FromCom(ComType c) { return ObjectFromCom(c); }
};

template <>
struct Value<host::PicturePtr> : InterfaceValue<IPictureDisp> {
    static ComType ToCom(const host::PicturePtr& v) { return PictureToCom(v); }
    static host::PicturePtr FromCom(ComType c) { return PictureFromCom(c); }
};

}  // namespace combind
