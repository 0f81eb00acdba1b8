/*
 * Converts host variants and strings to their Automation forms and back. FromVariant and ToVariant
 * switch on the type tag and pass strings, arrays and objects to helpers; plain values are copied,
 * while by-reference values keep pointing at the storage of whoever passed them. That storage must
 * therefore outlive the converted value. Arrays handed out by reference also need a descriptor
 * that survives the call, kept in a static list that is tidied on each use.
 */
#include "binding/values.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "host/error.h"

namespace combind {
namespace {

// A pointer that owns nothing: the storage belongs to the other side.
template <class T>
std::shared_ptr<T> Unowned(T* target) {
    if (!target) throw host::Error(E_POINTER, "Variant", "a by-reference value points nowhere");
    // The aliasing constructor with an empty owner gives a shared_ptr that points at the target
    // but has no count and never deletes it.
    return std::shared_ptr<T>(std::shared_ptr<T>(), target);
}

[[noreturn]] void Unsupported(VARTYPE type) {
    throw host::Error(host::DISP_E_TYPEMISMATCH_CODE, "Variant",
                      "type mismatch: VARIANT type " + std::to_string(type) + " is not a host value");
}

host::Variant FromLongArray(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1) Unsupported(VT_ARRAY | VT_I4);
    LONG lower = 0;
    // With these defaults the range is empty, so the loop does not run if the bounds stay unset.
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    std::vector<int32_t> values;
    // Elements are read by their own index but stored from zero: an array with bounds 5 to 7
    // becomes elements 0, 1 and 2, and the lower bound is not kept.
    for (LONG i = lower; i <= upper; ++i) {
        LONG element = 0;
        if (FAILED(SafeArrayGetElement(array, &i, &element))) Unsupported(VT_ARRAY | VT_I4);
        values.push_back(element);
    }
    return host::Variant::LongArray(std::move(values));
}

// The storage behind an array passed by reference, unowned: it lives on the
// side that passed it (the method's locals), in this process.
host::Variant FromLongArrayReference(SAFEARRAY* array) {
    // The data is used in place as int32_t, so the element size has to match as well as the
    // dimension count.
    if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != sizeof(LONG) || !array->pvData) {
        Unsupported(VT_BYREF | VT_ARRAY | VT_I4);
    }
    auto* first = static_cast<int32_t*>(array->pvData);
    return host::Variant::LongArrayRef(std::shared_ptr<int32_t>(std::shared_ptr<int32_t>(), first),
                                       array->rgsabound[0].cElements);
}

// An array handed out by reference: a descriptor of the method's own storage
// (fixed size, FADF_AUTO: nothing frees the data through it), kept for as
// long as that storage lives. Calls come on the apartment's one thread.
struct ArrayDescriptor {
    SAFEARRAY array{};
    // By-reference arrays are passed as SAFEARRAY**, so the pointer itself needs an address that
    // lasts as long as the descriptor.
    SAFEARRAY* pointer = &array;
    // Weak, so that the descriptor notices the end of the storage without prolonging it.
    std::weak_ptr<int32_t> storage;
};

SAFEARRAY** DescriptorOf(const host::Variant::LongArrayReference& reference) {
    // Each descriptor is allocated separately because callers hold addresses inside it; a vector
    // of plain descriptors would move them when it grows.
    static std::vector<std::unique_ptr<ArrayDescriptor>> descriptors;
    std::erase_if(descriptors, [](const auto& d) { return d->storage.expired(); });
    auto found = std::find_if(descriptors.begin(), descriptors.end(),
                              [&](const auto& d) { return d->array.pvData == reference.first.get(); });
    if (found == descriptors.end()) found = descriptors.insert(descriptors.end(), std::make_unique<ArrayDescriptor>());
    // The fields are written for a found descriptor too, so a reference to the same address with
    // another size updates it.
    ArrayDescriptor& d = **found;
    d.array.cDims = 1;
    d.array.fFeatures = FADF_AUTO | FADF_FIXEDSIZE;
    d.array.cbElements = sizeof(LONG);
    d.array.pvData = reference.first.get();
    d.array.rgsabound[0].cElements = static_cast<ULONG>(reference.size);
    d.array.rgsabound[0].lLbound = 0;
    d.storage = reference.first;
    return &d.pointer;
}

SAFEARRAY* ToLongArray(const std::vector<int32_t>& values) {
    // The vector starts at index 0, and the caller owns it. An empty list gives an array with no
    // elements, not NULL.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    if (!array) throw std::bad_alloc();
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
        LONG element = values[static_cast<size_t>(i)];
        SafeArrayPutElement(array, &i, &element);
    }
    return array;
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    // The conversion call treats a zero length as an error, so empty text is answered here.
    if (utf8.empty()) return std::wstring();
    // The first call only measures and the second fills. The explicit input length means no
    // terminator is counted: the two UTF-8 bytes of "é" give a length of 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

std::string Narrow(const wchar_t* utf16, size_t length) {
    if (length == 0) return std::string();
    // Measured and then filled, as in Widen. The size is in bytes, so one euro sign, a single
    // UTF-16 unit, needs 3.
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

// The length comes from the BSTR itself, not from a search for a terminator, so text with embedded
// zero characters survives.
std::string FromBstr(BSTR text) { return text ? Narrow(text, SysStringLen(text)) : std::string(); }

BSTR ToBstr(const std::string& text) {
    const std::wstring wide = Widen(text);
    // The result belongs to the caller, who frees it with SysFreeString. Empty text gives an
    // allocated BSTR of length 0 and not NULL.
    BSTR out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!out) throw std::bad_alloc();
    return out;
}

host::Variant FromVariant(const VARIANT& value) {
    // The method locals' kinds stay references; anything else by reference is read as its value.
    switch (V_VT(&value)) {
        case VT_BYREF | VT_I4: return host::Variant::LongRef(Unowned(reinterpret_cast<int32_t*>(V_I4REF(&value))));
        case VT_BYREF | VT_UI1: return host::Variant::ByteRef(Unowned(V_UI1REF(&value)));
        case VT_BYREF | VT_R4: return host::Variant::SingleRef(Unowned(V_R4REF(&value)));
        // A null outer pointer is turned into a null array, which the helper rejects with a type
        // mismatch.
        case VT_BYREF | VT_ARRAY | VT_I4: return FromLongArrayReference(V_ARRAYREF(&value) ? *V_ARRAYREF(&value) : nullptr);
        default: break;
    }
    if (V_VT(&value) & VT_BYREF) {
        VARIANT plain;
        VariantInit(&plain);
        // VariantCopyInd follows the reference and makes an independent copy: a by-reference VT_I2
        // holding 7 becomes a plain VT_I2 of 7, which the recursive call reads as an Integer. The
        // copy is cleared once its value has been taken over.
        if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(&value)))) Unsupported(V_VT(&value));
        host::Variant out = FromVariant(plain);
        VariantClear(&plain);
        return out;
    }
    switch (V_VT(&value)) {
        case VT_EMPTY: return host::Variant();
        // Anything but zero counts as true, so a caller that stores 1 instead of VARIANT_TRUE (-1)
        // is still understood.
        case VT_BOOL: return host::Variant::Boolean(V_BOOL(&value) != VARIANT_FALSE);
        case VT_UI1: return host::Variant::Byte(V_UI1(&value));
        case VT_I2: return host::Variant::Integer(V_I2(&value));
        case VT_I4: return host::Variant::Long(V_I4(&value));
        case VT_R4: return host::Variant::Single(V_R4(&value));
        case VT_R8: return host::Variant::Double(V_R8(&value));
        case VT_BSTR: return host::Variant::String(FromBstr(V_BSTR(&value)));
        case VT_DISPATCH: return host::Variant::FromObject(ObjectFromCom(V_DISPATCH(&value)));
        case VT_UNKNOWN: return host::Variant::FromObject(ObjectFromCom(V_UNKNOWN(&value)));
        case VT_ARRAY | VT_I4: return FromLongArray(V_ARRAY(&value));
        default: Unsupported(V_VT(&value));
    }
}

// Strings, objects and arrays in the result are owned by the caller and released by VariantClear.
// By-reference results only point at storage, which VariantClear leaves alone.
VARIANT ToVariant(const host::Variant& value) {
    using T = host::Variant::Type;
    VARIANT out;
    VariantInit(&out);
    switch (value.GetType()) {
        case T::Empty: break;
        case T::Boolean: V_VT(&out) = VT_BOOL; V_BOOL(&out) = value.AsBool() ? VARIANT_TRUE : VARIANT_FALSE; break;
        case T::Byte: V_VT(&out) = VT_UI1; V_UI1(&out) = value.AsByte(); break;
        case T::Integer: V_VT(&out) = VT_I2; V_I2(&out) = value.AsInteger(); break;
        case T::Long: V_VT(&out) = VT_I4; V_I4(&out) = value.AsLong(); break;
        case T::Single: V_VT(&out) = VT_R4; V_R4(&out) = value.AsSingle(); break;
        case T::Double: V_VT(&out) = VT_R8; V_R8(&out) = value.AsDouble(); break;
        // The tag is set after the payload here and in the cases below, so a conversion that
        // throws never leaves a tag without its value.
        case T::String: V_BSTR(&out) = ToBstr(value.AsString()); V_VT(&out) = VT_BSTR; break;
        case T::Object: V_DISPATCH(&out) = ObjectToCom(value.AsObject()); V_VT(&out) = VT_DISPATCH; break;
        case T::LongArray: V_ARRAY(&out) = ToLongArray(value.AsLongArray()); V_VT(&out) = VT_ARRAY | VT_I4; break;
        case T::LongRef: V_I4REF(&out) = reinterpret_cast<LONG*>(value.AsLongRef()); V_VT(&out) = VT_BYREF | VT_I4; break;
        case T::ByteRef: V_UI1REF(&out) = value.AsByteRef(); V_VT(&out) = VT_BYREF | VT_UI1; break;
        case T::SingleRef: V_R4REF(&out) = value.AsSingleRef(); V_VT(&out) = VT_BYREF | VT_R4; break;
        case T::LongArrayRef:
            // The VARIANT carries the address of a SAFEARRAY pointer, which a local variable could
            // not provide beyond this function.
            V_ARRAYREF(&out) = DescriptorOf(value.AsLongArrayRef());
            V_VT(&out) = VT_BYREF | VT_ARRAY | VT_I4;
            break;
    }
    return out;
}

}  // namespace combind
