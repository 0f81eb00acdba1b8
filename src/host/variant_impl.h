// Inline definitions of Variant (the contract is header-only).
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdlib>

#include "error.h"
#include "variant.h"


namespace host {

namespace variant_detail {

// Marked noreturn so ToNumber can end with this call and need no return value after it.
[[noreturn]] inline void Mismatch() {
    throw Error(DISP_E_TYPEMISMATCH_CODE, "Variant", "type mismatch: the values cannot be compared");
}

// A string that reads wholly as a number (surrounding blanks allowed).
inline bool ParseNumber(const std::string& text, double& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE from
    // earlier code would make a good number look bad.
    errno = 0;
    out = std::strtod(begin, &end);
    // The end pointer stays at the beginning when no number was found, as with empty or blank
    // text. Leading blanks are skipped by strtod itself, so only trailing ones need the loop
    // below.
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

}  // namespace

// 32767 becomes an Integer and 32768 a Long. The chosen type matters to Identical, which tells
// Integer 5 from Long 5, while VariantEquals treats them as equal.
inline Variant Variant::Whole(int32_t v) {
    if (v >= INT16_MIN && v <= INT16_MAX) return Integer(static_cast<int16_t>(v));
    return Long(v);
}

// References to a single number also count as numeric through the default branch; a reference to
// an array does not.
inline bool Variant::IsNumeric() const {
    switch (GetType()) {
        case Type::String:
        case Type::Object:
        case Type::LongArray:
        case Type::LongArrayRef: return false;
        default: return true;
    }
}

// The result is a copy, so later writes to the storage do not change it, and it is never itself a
// reference. The pointer held must be non-null and its storage still alive.
inline Variant Variant::Dereferenced() const {
    switch (GetType()) {
        case Type::LongRef: return Long(*AsLongRef());
        case Type::ByteRef: return Byte(*AsByteRef());
        case Type::SingleRef: return Single(*AsSingleRef());
        case Type::LongArrayRef: {
            const LongArrayReference& array = AsLongArrayRef();
            return LongArray(std::vector<int32_t>(array.first.get(), array.first.get() + array.size));
        }
        default: return *this;
    }
}

inline void Variant::Assign(const Variant& value) const {
    const auto does_not_fit = [] {
        throw Error(DISP_E_TYPEMISMATCH_CODE, "Variant", "type mismatch: the value does not fit where it is stored");
    };
    // Goes through ToNumber, so text and Booleans convert too: for a Byte target "12" stores 12,
    // while 2.5, 256 and True (-1) are refused.
    const auto whole = [&](double lowest, double highest) {
        const double number = value.ToNumber();
        // The range test is written negated so that NaN, which fails every comparison, is refused
        // as well. It must come first, because converting NaN or a huge double to int64_t is
        // undefined.
        if (!(number >= lowest && number <= highest) || number != static_cast<double>(static_cast<int64_t>(number))) {
            does_not_fit();
        }
        return static_cast<int64_t>(number);
    };
    switch (GetType()) {
        case Type::LongRef: *AsLongRef() = static_cast<int32_t>(whole(INT32_MIN, INT32_MAX)); return;
        case Type::ByteRef: *AsByteRef() = static_cast<uint8_t>(whole(0, UINT8_MAX)); return;
        case Type::SingleRef: {
            const double number = value.ToNumber();
            // Only finite values beyond float's range are refused; infinities pass through, and
            // lost precision is accepted.
            if (std::abs(number) > std::numeric_limits<float>::max() && std::isfinite(number)) does_not_fit();
            *AsSingleRef() = static_cast<float>(number);
            return;
        }
        case Type::LongArrayRef: {
            // Works on a copy, so assigning an array reference to itself or to overlapping storage
            // is harmless.
            const Variant values = value.Dereferenced();
            const LongArrayReference& array = AsLongArrayRef();
            // The type test guards AsLongArray, which throws std::bad_variant_access on any other
            // type. Nothing is written unless the sizes match.
            if (values.GetType() != Type::LongArray || values.AsLongArray().size() != array.size) does_not_fit();
            std::copy(values.AsLongArray().begin(), values.AsLongArray().end(), array.first.get());
            return;
        }
        default: throw Error(E_INVALIDARG_CODE, "Variant", "the value is no reference: nothing to store into");
    }
}

inline double Variant::ToNumber() const {
    // Recurses once at most, since a dereferenced value is no reference. An array reference
    // becomes a LongArray and ends in the mismatch below.
    if (IsReference()) return Dereferenced().ToNumber();
    switch (GetType()) {
        case Type::Empty: return 0;
        case Type::Boolean: return AsBool() ? -1 : 0;
        case Type::Byte: return AsByte();
        case Type::Integer: return AsInteger();
        case Type::Long: return AsLong();
        case Type::Single: return AsSingle();
        case Type::Double: return AsDouble();
        case Type::String: {
            double d = 0;
            if (!variant_detail::ParseNumber(AsString(), d)) variant_detail::Mismatch();
            return d;
        }
        default: break;
    }
    variant_detail::Mismatch();
}

namespace variant_detail {

// Two texts, or a text and Empty: compared as texts.
inline bool ComparedAsText(const Variant& a, const Variant& b) {
    using T = Variant::Type;
    const bool a_text = a.GetType() == T::String || a.IsEmpty();
    const bool b_text = b.GetType() == T::String || b.IsEmpty();
    // At least one side must be a String: two Empty values are compared as numbers instead, 0
    // against 0.
    return a_text && b_text && (a.GetType() == T::String || b.GetType() == T::String);
}

}  // namespace

inline bool CanCompare(const Variant& a_given, const Variant& b_given) {
    using T = Variant::Type;
    const Variant a = a_given.Dereferenced();
    const Variant b = b_given.Dereferenced();
    const auto comparable = [](const Variant& v) { return v.IsNumeric() || v.GetType() == T::String; };
    if (!comparable(a) || !comparable(b)) return false;
    // Must precede the number check, because two texts such as "abc" and "abd" are comparable
    // without reading as numbers.
    if (variant_detail::ComparedAsText(a, b)) return true;
    double number = 0;
    const auto reads_as_number = [&number](const Variant& v) {
        return v.GetType() != T::String || variant_detail::ParseNumber(v.AsString(), number);
    };
    return reads_as_number(a) && reads_as_number(b);
}

namespace variant_detail {

// -1, 0, 1 by the description's rules.
inline int Compare(const Variant& a_given, const Variant& b_given) {
    const Variant a = a_given.Dereferenced();
    const Variant b = b_given.Dereferenced();
    // Checked before any conversion, on the same copies that are compared below, so a change in
    // referenced storage cannot come between check and use.
    if (!CanCompare(a, b)) variant_detail::Mismatch();
    if (ComparedAsText(a, b)) {
        const std::string& sa = a.IsEmpty() ? std::string() : a.AsString();
        const std::string& sb = b.IsEmpty() ? std::string() : b.AsString();
        // Texts compare character by character, so "10" is less than "9", whereas Integer 10
        // against "9" takes the numeric path and is greater.
        return sa < sb ? -1 : (sb < sa ? 1 : 0);
    }
    const double x = a.ToNumber();
    const double y = b.ToNumber();
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace

// Values that cannot be compared, such as 5 and "abc", throw here rather than give false; call
// CanCompare first where that is possible.
inline bool VariantEquals(const Variant& a, const Variant& b) { return variant_detail::Compare(a, b) == 0; }
inline bool VariantLess(const Variant& a, const Variant& b) { return variant_detail::Compare(a, b) < 0; }

}  // namespace host
