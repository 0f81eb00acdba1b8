// Variants: the description's comparisons and the text forms of the trace
// and the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/contract.h"
#include "hartcomps/model/trace_text.h"

namespace {

using host::Variant;

// Checks how variants compare and how they turn into text and back. Each Comparison holds two
// operands with the expected results of equality and less-than, and the parameterized test runs
// both functions on every row. Pairs that have no meaningful comparison are tested separately,
// since they throw. The remaining tests cover the choice of integer width, parsing and printing of
// typed and bare values, and the escaping of strings.
struct Comparison {
    Variant a;
    Variant b;
    bool equal;
    bool less;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Comparison. Without it a failing case would be printed as raw bytes.
void PrintTo(const Comparison& c, std::ostream* os) {
    *os << hartcomps::VariantText(c.a) << " vs " << hartcomps::VariantText(c.b);
}

class VariantComparison : public ::testing::TestWithParam<Comparison> {};

TEST_P(VariantComparison, ByValue) {
    const auto& c = GetParam();
    EXPECT_EQ(host::VariantEquals(c.a, c.b), c.equal);
    EXPECT_EQ(host::VariantLess(c.a, c.b), c.less);
}

// Operands are compared by value across types. Boolean true counts as -1, so it equals Integer -1.
// Empty counts as 0 beside a number and as an empty string beside a string, so Integer -1 is less
// than Empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantComparison,
    ::testing::Values(Comparison{Variant::Integer(1), Variant::Long(1), true, false},
                      Comparison{Variant::Byte(3), Variant::Integer(3), true, false},
                      Comparison{Variant::Double(0.5), Variant::Integer(1), false, true},
                      Comparison{Variant::Single(1.5f), Variant::Double(1.5), true, false},
                      Comparison{Variant(), Variant::Integer(0), true, false},  // Empty equals 0
                      Comparison{Variant(), Variant::Integer(1), false, true},
                      Comparison{Variant::Integer(-1), Variant(), false, true},
                      Comparison{Variant::Boolean(true), Variant::Integer(-1), true, false},
                      Comparison{Variant::String("7"), Variant::Integer(7), true, false},  // a string that is a number
                      Comparison{Variant::String("abc"), Variant::String("abd"), false, true},
                      Comparison{Variant(), Variant::String(""), true, false}));

TEST(VariantComparisonErrors, ImpossibleComparisonsAreErrors) {
    auto object = std::make_shared<host::Object>();
    // Unlike the string 7 above, abc cannot be read as a number. An object is refused on either
    // side, even against Empty.
    const Variant cases[][2] = {{Variant::String("abc"), Variant::Integer(1)},
                                {Variant::FromObject(object), Variant::Integer(0)},
                                {Variant(), Variant::FromObject(object)}};
    for (const auto& c : cases) {
        try {
            // The result is dropped because only the throw matters.
            host::VariantEquals(c[0], c[1]);
            ADD_FAILURE() << "no error";
        } catch (const host::Error& e) {
            EXPECT_EQ(e.Code(), host::DISP_E_TYPEMISMATCH_CODE);
        }
    }
}

TEST(VariantWhole, SixteenBitsWhereItFits) {
    // 32767 and -32768 are the limits of 16 bits; 16777215 lies beyond them and becomes a Long.
    EXPECT_EQ(Variant::Whole(32767).GetType(), Variant::Type::Integer);
    EXPECT_EQ(Variant::Whole(-32768).GetType(), Variant::Type::Integer);
    EXPECT_EQ(Variant::Whole(16777215).GetType(), Variant::Type::Long);
}

TEST(VariantText, RoundTripsThroughTheTextForm) {
    // Each text is already in the form the printer produces, so it must come back unchanged.
    // R4:0.1 shows that a single prints its short form and not the longer digits of its nearest
    // binary value.
    const char* texts[] = {"I2:67",  "I4:100000", "UI1:3",       "R4:1.5",    "R8:0.0025",
                           "Bool:true", "Bool:false", "Str:\"text\"", "Empty", "R8:99.99", "R4:0.1", "I2:-32768"};
    for (const char* t : texts) EXPECT_EQ(hartcomps::VariantText(hartcomps::ParseVariant(t)), t);
}

TEST(VariantText, BareNumbers) {
    // Without a prefix, a whole number becomes I2 if it fits 16 bits and I4 otherwise, while a
    // fraction becomes R8. Hexadecimal is accepted too: 0x0107 is 256 + 7 = 263.
    EXPECT_EQ(hartcomps::VariantText(hartcomps::ParseVariant("67")), "I2:67");
    EXPECT_EQ(hartcomps::VariantText(hartcomps::ParseVariant("100000")), "I4:100000");
    EXPECT_EQ(hartcomps::VariantText(hartcomps::ParseVariant("0x0107")), "I2:263");
    EXPECT_EQ(hartcomps::VariantText(hartcomps::ParseVariant("-5")), "I2:-5");
    EXPECT_EQ(hartcomps::VariantText(hartcomps::ParseVariant("0.0025")), "R8:0.0025");
}

TEST(VariantText, BadValuesAreRejected) {
    // The cases cover values out of range for their type (I2 ends at 32767, UI1 runs from 0 to
    // 255), an unknown prefix, trailing letters, and a missing number.
    for (const char* t : {"I2:70000", "UI1:-1", "UI1:256", "R8:abc", "Bool:yes", "X9:1", "12abc", "", "I4:"}) {
        EXPECT_THROW(hartcomps::ParseVariant(t), std::invalid_argument) << t;
    }
}

TEST(TraceText, StringsAreJsonLiterals) {
    EXPECT_EQ(hartcomps::JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The input holds two backslashes, and each is doubled, so the literal holds four.
    EXPECT_EQ(hartcomps::JsonString("QX\\\\8E"), "\"QX\\\\\\\\8E\"");
    EXPECT_EQ(hartcomps::JsonString("x\r\n"), "\"x\\r\\n\"");
    // Characters outside ASCII pass through unescaped, and the trailing space is kept.
    EXPECT_EQ(hartcomps::JsonString("Gerätestatus "), "\"Gerätestatus \"");
}

}  // namespace
