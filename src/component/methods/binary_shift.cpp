/*
 * Shifts typed integers as bit patterns. Both operators go through Shift, which resolves
 * references and turns a negative count into the opposite direction, so ShiftPositive sees only
 * plain values and counts above zero.
 */
#include "methods/binary_shift.h"

namespace zorqlt::BinaryShift {

namespace {

enum class Direction { Right, Left };

// Being noreturn, it can end the default case of ShiftPositive without a result. The source names
// the direction after any reversal, so RShift by -1 reports LShift.
[[noreturn]] void WrongType(Direction d) {
    throw host::Error(host::E_INVALIDARG_CODE, d == Direction::Right ? "BinaryShift.RShift" : "BinaryShift.LShift",
                      "wrong data type");
}

// count > 0; the pattern of the value's width shifted and read back as that width.
host::Variant ShiftPositive(const host::Variant& v, int64_t count, Direction d) {
    using T = host::Variant::Type;
    const bool right = d == Direction::Right;
    switch (v.GetType()) {
        case T::Byte: {
            if (count >= 8) return host::Variant::Byte(0);
            const unsigned bits = v.AsByte();
            return host::Variant::Byte(static_cast<uint8_t>(right ? bits >> count : bits << count));
        }
        case T::Integer: {
            if (count >= 16) return host::Variant::Integer(0);
            // Going through uint16_t fills a right shift with zeros: -8 is 0xFFF8, and shifted by
            // 1 it gives 0x7FFC, 32764, not -4.
            const uint32_t bits = static_cast<uint16_t>(v.AsInteger());
            return host::Variant::Integer(static_cast<int16_t>(static_cast<uint16_t>(right ? bits >> count : bits << count)));
        }
        case T::Long: {
            // A Long shifted left out of its width comes back as the 16-bit zero.
            if (count >= 32) return right ? host::Variant::Long(0) : host::Variant::Integer(0);
            const uint32_t bits = static_cast<uint32_t>(v.AsLong());
            return host::Variant::Long(static_cast<int32_t>(right ? bits >> count : bits << count));
        }
        default: WrongType(d);
    }
}

host::Variant Shift(const host::Variant& value, int64_t count, Direction d) {
    if (value.IsReference()) return Shift(value.Dereferenced(), count, d);  // shifted as the type it refers to
    // The 64-bit count lets even the lowest int32_t be negated without overflow.
    if (count < 0) return Shift(value, -count, d == Direction::Right ? Direction::Left : Direction::Right);
    // A zero count returns before the type check, so here a value of another type raises no error.
    if (count == 0) return value;
    return ShiftPositive(value, count, d);
}

}  // namespace

host::Variant RShift(const host::Variant& value, int32_t count) { return Shift(value, count, Direction::Right); }
host::Variant LShift(const host::Variant& value, int32_t count) { return Shift(value, count, Direction::Left); }

}  // namespace zorqlt::BinaryShift
