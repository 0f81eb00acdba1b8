// BinaryShift on Byte, Integer and Long: the width's bit pattern shifted and
// read back as that width, counts below zero shifting the other way.
#include <gtest/gtest.h>

#include "methods/binary_shift.h"
#include "hartcomps/model/trace_text.h"

namespace {

using host::Variant;
using zorqlt::BinaryShift::LShift;
using zorqlt::BinaryShift::RShift;

// One row of the table. The test calls RShift or LShift by `operation`, and `count` may be
// negative, zero or beyond the width of `value`.
struct ShiftCase {
    const char* operation;  // "R" or "L"
    Variant value;
    int32_t count;
    Variant expected;  // same type and value
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ShiftCase.
// A failing row is then named by its call instead of by the raw bytes of the struct.
void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.operation << "Shift(" << hartcomps::VariantText(c.value) << ", " << c.count << ")";
}

class Shifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, GiveTheWidthsPattern) {
    const auto& c = GetParam();
    // Any text other than "R" runs LShift, so a mistyped operation tests the other direction.
    const Variant result = std::string(c.operation) == "R" ? RShift(c.value, c.count) : LShift(c.value, c.count);
    EXPECT_TRUE(result.Identical(c.expected)) << hartcomps::VariantText(result);
}

// Bits leaving the width are dropped and zeros come in, even at the sign: Byte 0x81 left by 1 is
// 0x102, cut to 0x02, and Integer -32768 (0x8000) right by 15 is 1. INT32_MIN has no positive
// counterpart in int32_t; as a right shift it turns into a left shift far beyond the width and
// gives the same 16-bit zero as Long(1) left by 32.
INSTANTIATE_TEST_SUITE_P(
    Table, Shifts,
    ::testing::Values(ShiftCase{"L", Variant::Integer(16384), 1, Variant::Integer(-32768)},
                      ShiftCase{"R", Variant::Integer(-1), 1, Variant::Integer(32767)},
                      ShiftCase{"R", Variant::Byte(200), 3, Variant::Byte(25)},
                      ShiftCase{"L", Variant::Long(8), 1, Variant::Long(16)},
                      ShiftCase{"R", Variant::Long(0x0203), 8, Variant::Long(2)},
                      ShiftCase{"R", Variant::Long(0x02FF), 8, Variant::Long(2)},
                      ShiftCase{"R", Variant::Integer(-32768), 15, Variant::Integer(1)},
                      ShiftCase{"R", Variant::Integer(-32768), 16, Variant::Integer(0)},
                      ShiftCase{"L", Variant::Byte(0x81), 1, Variant::Byte(0x02)},
                      ShiftCase{"L", Variant::Long(1), 32, Variant::Integer(0)},  // a 16-bit zero
                      ShiftCase{"R", Variant::Long(1), 32, Variant::Long(0)},
                      ShiftCase{"R", Variant::Long(-1), 1, Variant::Long(2147483647)},
                      ShiftCase{"L", Variant::Long(0x40000000), 1, Variant::Long(INT32_MIN)},
                      ShiftCase{"R", Variant::Byte(1), 8, Variant::Byte(0)},
                      ShiftCase{"R", Variant::Integer(4), -2, Variant::Integer(16)},  // negative count: other way
                      ShiftCase{"L", Variant::Integer(16), -2, Variant::Integer(4)},
                      ShiftCase{"R", Variant::Double(2.5), 0, Variant::Double(2.5)},  // count 0: unchanged
                      ShiftCase{"L", Variant::String("x"), 0, Variant::String("x")},
                      ShiftCase{"R", Variant::Long(5), INT32_MIN, Variant::Integer(0)}));

TEST(Shifts, MaskSteppedFromTwoWhileAtMostSixtyFour) {
    std::vector<int32_t> masks;
    // The step after 64 gives 128, which ends the loop. Were the result not widened to Long or the
    // bits lost, the list of masks would differ or the loop would not stop there.
    for (Variant mask = Variant::Long(2); mask.AsLong() <= 64; mask = LShift(mask, 1)) masks.push_back(mask.AsLong());
    EXPECT_EQ(masks, (std::vector<int32_t>{2, 4, 8, 16, 32, 64}));
}

TEST(Shifts, OtherTypesAreTheWrongDataType) {
    struct Case {
        Variant value;
        int32_t count;
        bool right;
        const char* source;
    };
    // The source names the shift that ran after the sign of the count was applied: RShift by -1
    // reports BinaryShift.LShift. The counts here are nonzero because a zero count returns a
    // Double or String unchanged.
    const Case cases[] = {{Variant::Double(1.5), 1, true, "BinaryShift.RShift"},
                          {Variant::Double(1.5), -1, true, "BinaryShift.LShift"},
                          {Variant(), 2, false, "BinaryShift.LShift"},
                          {Variant::Single(1), -3, false, "BinaryShift.RShift"},
                          {Variant::String("8"), 1, true, "BinaryShift.RShift"},
                          {Variant::Boolean(true), 1, false, "BinaryShift.LShift"}};
    for (const auto& c : cases) {
        try {
            c.right ? RShift(c.value, c.count) : LShift(c.value, c.count);
            ADD_FAILURE() << "no error for " << hartcomps::VariantText(c.value);
        } catch (const host::Error& e) {
            // The literal is above INT32_MAX and therefore unsigned; the cast gives the negative
            // value that the signed error code holds.
            EXPECT_EQ(e.Code(), static_cast<int32_t>(0x80070057));
            EXPECT_EQ(e.Source(), c.source);
            EXPECT_EQ(e.Description(), "wrong data type");
        }
    }
}

}  // namespace
