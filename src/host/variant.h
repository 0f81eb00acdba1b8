// Automation value as the host and the component exchange it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace host {

class Object;

class Variant {
public:
    enum class Type {
        Empty, Boolean, Byte, Integer, Long, Single, Double, String, Object, LongArray,
        LongRef, ByteRef, SingleRef, LongArrayRef
    };

    // A fixed array of 32-bit integers held elsewhere: its first element and its size.
    struct LongArrayReference {
        std::shared_ptr<int32_t> first;
        size_t size = 0;
        bool operator==(const LongArrayReference&) const = default;
    };

    Variant() = default;
    static Variant Boolean(bool v) { return Variant(Store{std::in_place_index<1>, v}); }
    static Variant Byte(uint8_t v) { return Variant(Store{std::in_place_index<2>, v}); }
    static Variant Integer(int16_t v) { return Variant(Store{std::in_place_index<3>, v}); }
    static Variant Long(int32_t v) { return Variant(Store{std::in_place_index<4>, v}); }
    static Variant Single(float v) { return Variant(Store{std::in_place_index<5>, v}); }
    static Variant Double(double v) { return Variant(Store{std::in_place_index<6>, v}); }
    static Variant String(std::string v) { return Variant(Store{std::in_place_index<7>, std::move(v)}); }
    static Variant FromObject(std::shared_ptr<host::Object> v) {
        return Variant(Store{std::in_place_index<8>, std::move(v)});
    }
    // An array of 32-bit integers (the variable ids passed to prompts).
    static Variant LongArray(std::vector<int32_t> v) { return Variant(Store{std::in_place_index<9>, std::move(v)}); }
    // References to storage held elsewhere (a method's locals, passed by
    // reference): reading one gives the value stored now, Assign stores into
    // it. The pointer shares the storage's ownership, or owns nothing where
    // the storage lives on the other side of COM.
    static Variant LongRef(std::shared_ptr<int32_t> v) { return Variant(Store{std::in_place_index<10>, std::move(v)}); }
    static Variant ByteRef(std::shared_ptr<uint8_t> v) { return Variant(Store{std::in_place_index<11>, std::move(v)}); }
    static Variant SingleRef(std::shared_ptr<float> v) { return Variant(Store{std::in_place_index<12>, std::move(v)}); }
    static Variant LongArrayRef(std::shared_ptr<int32_t> first, size_t size) {
        return Variant(Store{std::in_place_index<13>, LongArrayReference{std::move(first), size}});
    }
    // A whole-number literal as the description passes it: 16-bit where it
    // fits, else 32-bit.
    static Variant Whole(int32_t v);

    Type GetType() const { return static_cast<Type>(store_.index()); }
    bool IsEmpty() const { return GetType() == Type::Empty; }
    bool IsNumeric() const;  // Empty, Boolean and the five number types

    bool AsBool() const { return std::get<1>(store_); }
    uint8_t AsByte() const { return std::get<2>(store_); }
    int16_t AsInteger() const { return std::get<3>(store_); }
    int32_t AsLong() const { return std::get<4>(store_); }
    float AsSingle() const { return std::get<5>(store_); }
    double AsDouble() const { return std::get<6>(store_); }
    const std::string& AsString() const { return std::get<7>(store_); }
    const std::shared_ptr<host::Object>& AsObject() const { return std::get<8>(store_); }
    const std::vector<int32_t>& AsLongArray() const { return std::get<9>(store_); }
    int32_t* AsLongRef() const { return std::get<10>(store_).get(); }
    uint8_t* AsByteRef() const { return std::get<11>(store_).get(); }
    float* AsSingleRef() const { return std::get<12>(store_).get(); }
    const LongArrayReference& AsLongArrayRef() const { return std::get<13>(store_); }

    bool IsReference() const { return GetType() >= Type::LongRef; }
    // The value referred to as it is now (a Long, Byte, Single or LongArray);
    // a variant that is no reference is its own value.
    Variant Dereferenced() const;
    // Stores `value` where the reference refers, converted to the type
    // stored there (an array takes an array of its size). Throws host::Error
    // when this is no reference or the value does not fit.
    void Assign(const Variant& value) const;

    // Numeric value of a numeric variant (Empty is 0, True is -1; a reference
    // the value it refers to); a string that reads as a number gives that
    // number; anything else is an error.
    double ToNumber() const;

    // Exact same type and same value (not the description's comparison).
    bool Identical(const Variant& other) const { return store_ == other.store_; }

private:
    using Store = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, float, double,
                               std::string, std::shared_ptr<host::Object>, std::vector<int32_t>,
                               std::shared_ptr<int32_t>, std::shared_ptr<uint8_t>, std::shared_ptr<float>,
                               LongArrayReference>;
    explicit Variant(Store s) : store_(std::move(s)) {}
    Store store_;
};

// The description's comparisons: numbers by value, Empty equals 0 (and the
// empty string against a string); a comparison that cannot be made throws
// host::Error (type mismatch).
bool VariantEquals(const Variant& a, const Variant& b);
// Whether the two can be compared (else the comparisons throw).
bool CanCompare(const Variant& a, const Variant& b);
bool VariantLess(const Variant& a, const Variant& b);

}  // namespace host

#include "variant_impl.h"
