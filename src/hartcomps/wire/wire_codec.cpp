/*
 * Translates between the host's values and the bytes of a command, driven by a layout that gives
 * each field its offset, width and optional mask. EncodeMessage starts from zeroed bytes and lets
 * PutField write each variable's value from the store; DecodeMessage runs the same fields through
 * GetField and hands back the values without storing them. ValueFromText applies matching rules to
 * typed text, so that entered and received values are held in the same form. Values that do not
 * fit are reported as WireError, while a reply that is too short yields an empty optional.
 */
#include "hartcomps/wire/wire_codec.h"

#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

using host::TypeCode;

constexpr int kDateYearBase = 1900;
constexpr char kBlank = ' ';

// How one field is coded, once its type and width in bytes are both known.
struct FieldType {
    TypeCode code;
    int32_t width;
};

// Settles type and width before any byte is touched. The width comes from the layout in either
// case; the type code comes from the layout if it has one, else from the variable's type. The
// callers have checked that the field names a variable.
FieldType TypeOfField(const WireFieldLayout& field, const VariableTypes& types) {
    if (!field.offset || !field.width) {
        throw WireError("the wire layout of " + field.variable.value_or("a field") + " is not known");
    }
    if (field.type_code) return {static_cast<TypeCode>(*field.type_code), *field.width};
    const TypeDefImpl* type = types ? types(*field.variable) : nullptr;
    if (!type || !type->type) throw WireError(*field.variable + " has no type");
    return {static_cast<TypeCode>(*type->type), *field.width};
}

// Removes trailing blanks and zero bytes only; leading and inner blanks belong to the text.
std::string WithoutPadding(std::string text) {
    while (!text.empty() && (text.back() == kBlank || text.back() == '\0')) text.pop_back();
    return text;
}

// ---- numbers ----------------------------------------------------------------------

void PutUnsigned(std::span<uint8_t> out, uint64_t value) {
    // Fills from the last byte backwards, so 0x1234 in three bytes becomes 00 12 34. Higher bytes
    // that find no room are dropped, which is why callers check the range first.
    for (size_t i = out.size(); i-- > 0; value >>= 8) out[i] = static_cast<uint8_t>(value);
}

// The first byte ends up highest: 12 34 gives 0x1234. Up to eight bytes fit the result.
uint64_t GetUnsigned(std::span<const uint8_t> in) {
    uint64_t value = 0;
    for (uint8_t b : in) value = value << 8 | b;
    return value;
}

// Turns the host's conversion error into a WireError that names the variable, so callers have one
// kind of failure to catch.
double NumberOf(const host::Variant& value, const std::string& variable) {
    try {
        return value.ToNumber();
    } catch (const host::Error&) {
        throw WireError(variable + " holds no number");
    }
}

// The largest unsigned value of `width` bytes.
uint64_t LargestOf(int32_t width) { return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1; }

// Keeps messages readable: 300 prints as "300" and 2.5 as "2.5", without trailing zeros.
std::string ShortNumber(double number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", number);
    return buffer;
}

std::string WholeRangeText(uint64_t limit) { return "not a whole number from 0 to " + std::to_string(limit); }

// A whole number in [0, limit], or WireError.
uint64_t WholeNumber(const host::Variant& value, const std::string& variable, uint64_t limit) {
    const double number = NumberOf(value, variable);
    // With a limit of 255, the values -1, 2.5 and 256 are all refused, never rounded or cut to
    // fit. The cast below relies on this.
    if (!std::isfinite(number) || number < 0 || number > static_cast<double>(limit) || number != std::floor(number)) {
        throw WireError(variable + " = " + ShortNumber(number) + ": " + WholeRangeText(limit));
    }
    return static_cast<uint64_t>(number);
}

// A Long is signed with 32 bits, so 0x80000000 would turn negative in it; such values become a
// Double, here 2147483648. A width of 1 gives a Byte whatever the value.
host::Variant WholeValue(uint64_t value, int32_t width) {
    if (width == 1) return host::Variant::Byte(static_cast<uint8_t>(value));
    if (value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return host::Variant::Long(static_cast<int32_t>(value));
    }
    return host::Variant::Double(static_cast<double>(value));
}

// ---- texts --------------------------------------------------------------------------

// Packed ASCII knows the characters 0x20 to 0x5F; lower-case letters are
// sent as capitals.
bool IsPackedAscii(char c) { return c >= 0x20 && c <= 0x5F; }

// The whole UTF-8 character at byte `at` of `text`, as typed.
std::string CharacterAt(const std::string& text, size_t at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. For an "é" (C3 A9) both bytes are
    // returned, so that a message does not show half a character.
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(at, end - at);
}

std::string PackedAsciiProblem(const std::string& text, size_t at) {
    return "'" + CharacterAt(text, at) +
           "' cannot be sent in packed ASCII (capitals, digits, blank and !\"#$%&'()*+,-./:;<=>?@[\\]^_ only)";
}

// Every character gives six bits, and a short text is filled up with blanks. "AB" in three bytes
// becomes the codes 01 02 20 20, which pack to 04 28 20.
void PutPackedAscii(std::span<uint8_t> out, const std::string& text, const std::string& variable) {
    // Four characters go into three bytes, so a field of 6 bytes takes 8 characters.
    const size_t characters = out.size() * 4 / 3;
    if (text.size() > characters) {
        throw WireError(variable + " takes at most " + std::to_string(characters) + " characters");
    }
    uint32_t bits = 0;
    int pending = 0;
    size_t o = 0;
    for (size_t i = 0; i < characters; ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 0x7F can be in a plain char.
        const char c = i < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))) : kBlank;
        if (!IsPackedAscii(c)) throw WireError(variable + ": " + PackedAsciiProblem(text, i));
        // Masking with 0x3F drops bit 6: 'A' (0x41) becomes 0x01 while a blank (0x20) stays as it
        // is. Bits already written drift upwards and out of the word; only the lowest `pending`
        // bits still count.
        bits = bits << 6 | (static_cast<uint8_t>(c) & 0x3F);
        pending += 6;
        while (pending >= 8 && o < out.size()) {
            pending -= 8;
            out[o++] = static_cast<uint8_t>(bits >> pending);
        }
    }
}


void PutAscii(std::span<uint8_t> out, const std::string& text, const std::string& variable) {
    // The length counts bytes, so a UTF-8 character outside ASCII takes more than one place.
    if (text.size() > out.size()) {
        throw WireError(variable + " takes at most " + std::to_string(out.size()) + " characters");
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : kBlank;
}

std::string TextOf(const host::Variant& value, const std::string& variable) {
    // A variable not yet set counts as empty text and goes out as blanks, or as the default date
    // in PutDate; a number in its place is an error.
    if (value.IsEmpty()) return "";
    if (value.GetType() != host::Variant::Type::String) throw WireError(variable + " holds no text");
    return value.AsString();
}

// ---- dates --------------------------------------------------------------------------

struct Date {
    int year, month, day;
};

// Exactly YYYY-MM-DD, years 1900 to 2155. A date a person enters must be a
// day of the calendar; one the device reported (a device may report day 0
// while its date is unset) only has to fit the three bytes, so that it can
// go back unchanged with the tag and descriptor of command 18.
enum class DateCheck { Calendar, Wire };

// Checks the form first, then the year, then, for DateCheck::Calendar only, whether the day
// exists. Returns nothing on failure and leaves the error message to the caller.
std::optional<Date> ParseDate(const std::string& text, DateCheck check) {
    constexpr std::string_view kForm = "dddd-dd-dd";
    if (text.size() != kForm.size()) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // A 'd' in the form demands a digit, any other character must match exactly. After this
        // loop stoi sees digits only and cannot throw.
        if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
    }
    const Date d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
    // The year travels as one byte counted from 1900, so 2155 is the last that fits.
    if (d.year < kDateYearBase || d.year > kDateYearBase + 255) return std::nullopt;
    // Day and month stay unjudged here, so "1900-00-00" passes.
    if (check == DateCheck::Wire) return d;
    const std::chrono::year_month_day day{std::chrono::year(d.year), std::chrono::month(static_cast<unsigned>(d.month)),
                                          std::chrono::day(static_cast<unsigned>(d.day))};
    // Knows the length of months and leap years: 2024-02-29 is accepted, 2023-02-29 is not.
    if (!day.ok()) return std::nullopt;
    return d;
}

std::string DateText(int year, int month, int day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

void PutDate(std::span<uint8_t> out, const host::Variant& value, const std::string& variable) {
    const std::string text = TextOf(value, variable);
    // An unset or empty date is sent as 1900-01-01, that is the bytes 01 01 00.
    const auto date = text.empty() ? Date{kDateYearBase, 1, 1} : ParseDate(text, DateCheck::Wire);
    if (!date) throw WireError(variable + " = '" + text + "' is no date YYYY-MM-DD from 1900 to 2155");
    out[0] = static_cast<uint8_t>(date->day);
    out[1] = static_cast<uint8_t>(date->month);
    out[2] = static_cast<uint8_t>(date->year - kDateYearBase);
}

// ---- one field ----------------------------------------------------------------------

void PutField(std::span<uint8_t> out, const WireFieldLayout& field, FieldType type, const host::Variant& value) {
    const std::string& variable = *field.variable;
    switch (type.code) {
        case TypeCode::Float: {
            const float single = static_cast<float>(NumberOf(value, variable));
            // The bit pattern goes out highest byte first: 1.0 is 3F 80 00 00.
            PutUnsigned(out, std::bit_cast<uint32_t>(single));
            return;
        }
        case TypeCode::UnsignedInteger:
        case TypeCode::Enumerated:
        case TypeCode::BitEnumerated:
        case TypeCode::Index: {
            if (field.mask != 0) {
                // The shift is the position of the mask's lowest bit. Mask 0x30 gives shift 4 and
                // a limit of 3, so the value 2 is written as 0x20.
                const int shift = std::countr_zero(static_cast<uint32_t>(field.mask));
                const uint64_t bits = WholeNumber(value, variable, static_cast<uint32_t>(field.mask) >> shift);
                // Or-ing keeps the bits that other fields have put into the same byte; it counts
                // on the buffer having started as zeros.
                out[0] |= static_cast<uint8_t>((bits << shift) & static_cast<uint32_t>(field.mask));
                return;
            }
            PutUnsigned(out, WholeNumber(value, variable, LargestOf(type.width)));
            return;
        }
        case TypeCode::Ascii: PutAscii(out, TextOf(value, variable), variable); return;
        case TypeCode::PackedAscii: PutPackedAscii(out, TextOf(value, variable), variable); return;
        case TypeCode::Date: PutDate(out, value, variable); return;
    }
    // Reached for a type code with no case above; the cases either return or throw.
    throw WireError(variable + " has a type without a wire form");
}

// The inverse of PutField, with the same cases: what one writes, the other must read back, so
// change them together.
host::Variant GetField(std::span<const uint8_t> in, const WireFieldLayout& field, FieldType type) {
    switch (type.code) {
        case TypeCode::Float: return host::Variant::Single(std::bit_cast<float>(static_cast<uint32_t>(GetUnsigned(in))));
        case TypeCode::UnsignedInteger:
        case TypeCode::Enumerated:
        case TypeCode::BitEnumerated:
        case TypeCode::Index:
            if (field.mask != 0) {
                const int shift = std::countr_zero(static_cast<uint32_t>(field.mask));
                // The inverse of the masked write: 0x25 under mask 0x30 gives 0x20, shifted by 4
                // to 2. The bits come from a single byte, hence the width of 1.
                return WholeValue((in[0] & field.mask) >> shift, 1);
            }
            return WholeValue(GetUnsigned(in), type.width);
        case TypeCode::Ascii: return host::Variant::String(WithoutPadding(std::string(in.begin(), in.end())));
        case TypeCode::PackedAscii: return host::Variant::String(GetPackedAscii(in));
        case TypeCode::Date: return host::Variant::String(DateText(in[2] + kDateYearBase, in[1], in[0]));
    }
    throw WireError(*field.variable + " has a type without a wire form");
}

// A layout whose length could not be determined cannot be coded, so it ends here rather than
// giving a buffer of a guessed size.
size_t LengthOf(const WireMessageLayout& message) {
    if (!message.length) throw WireError("the command's wire layout is not complete");
    return static_cast<size_t>(*message.length);
}

}  // namespace

// Collects the bits of the bytes and takes them off in sixes: 04 28 20 gives the codes 01 02 20 20
// and thus "AB" once the blanks are trimmed. Fewer than six bits left at the end are ignored.
std::string GetPackedAscii(std::span<const uint8_t> in) {
    std::string text;
    uint32_t bits = 0;
    int pending = 0;
    for (uint8_t b : in) {
        bits = bits << 8 | b;
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            const uint8_t code = (bits >> pending) & 0x3F;
            // Restores the bit that packing dropped: codes below 0x20 stand for 0x40 to 0x5F, so
            // 0x01 is 'A', and codes from 0x20 up are the characters themselves.
            text += static_cast<char>(code < 0x20 ? code + 0x40 : code);
        }
    }
    return WithoutPadding(text);
}

Bytes EncodeMessage(const WireMessageLayout& message, const VariableTypes& types, const ValueStore& values) {
    // The zeros matter: masked fields are or-ed into their byte, and bytes no field covers go out
    // as 0.
    Bytes bytes(LengthOf(message), 0);
    for (const WireFieldLayout& field : message.fields) {
        if (field.constant) {
            const double constant = NumberOf(*field.constant, "a constant");
            // Goes through int64_t because converting a negative or too large double straight to a
            // byte is undefined; this way the low byte is kept, so -1 is sent as 255.
            bytes.at(static_cast<size_t>(*field.offset)) = static_cast<uint8_t>(static_cast<int64_t>(constant));
            continue;
        }
        if (!field.variable) throw WireError("the command has a field without its variable");
        const FieldType type = TypeOfField(field, types);
        // The span covers just this field, so the Put functions know the field's width from its
        // size. Offset and width must lie within the message length, as subspan does not check
        // them.
        auto out = std::span(bytes).subspan(static_cast<size_t>(*field.offset), static_cast<size_t>(type.width));
        PutField(out, field, type, values.Get(*field.variable));
    }
    return bytes;
}

std::optional<std::vector<DecodedValue>> DecodeMessage(const WireMessageLayout& message, const VariableTypes& types,
                                                       std::span<const uint8_t> bytes) {
    // Tested before any field is read, so that the spans taken below stay inside the reply.
    if (bytes.size() < LengthOf(message)) return std::nullopt;
    std::vector<DecodedValue> decoded;
    for (const WireFieldLayout& field : message.fields) {
        // Skipped before the type is looked up, so an INFO field of unknown type or width does not
        // spoil a reply.
        if (field.constant || field.info) continue;
        if (!field.variable) throw WireError("the command has a field without its variable");
        const FieldType type = TypeOfField(field, types);
        const auto in = bytes.subspan(static_cast<size_t>(*field.offset), static_cast<size_t>(type.width));
        decoded.push_back({*field.variable, GetField(in, field, type)});
    }
    return decoded;
}

// Applies at entry the limits that encoding applies later, so that a person hears of a bad value
// at once and not when a command is sent.
host::Variant ValueFromText(const TypeDefImpl& type, const std::string& text) {
    const auto code = static_cast<TypeCode>(type.type.value_or(-1));
    if (code == TypeCode::Ascii || code == TypeCode::PackedAscii) {
        // The size is compared with the number of characters, for packed ASCII as well, whereas
        // PutPackedAscii works out its limit from the bytes of the field.
        if (type.size && text.size() > static_cast<size_t>(*type.size)) {
            throw WireError("'" + text + "' is longer than " + std::to_string(*type.size) + " characters");
        }
        if (code == TypeCode::PackedAscii) {
            for (size_t i = 0; i < text.size(); ++i) {
                // Only tests the capital form; the text is kept as typed, and PutPackedAscii makes
                // the capitals.
                if (!IsPackedAscii(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))))) {
                    throw WireError(PackedAsciiProblem(text, i));
                }
            }
        }
        return host::Variant::String(text);
    }
    if (code == TypeCode::Date) {
        if (!ParseDate(text, DateCheck::Calendar)) throw WireError("'" + text + "' is no date YYYY-MM-DD from 1900 to 2155");
        return host::Variant::String(text);
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" fails on the rest. Empty text
    // needs its own test, since there the end pointer also stands on the terminator; "inf" and
    // "nan" are parsed but refused as not finite.
    if (text.empty() || *end != '\0' || !std::isfinite(number)) throw WireError("'" + text + "' is no number");
    if (code == TypeCode::Float) return host::Variant::Single(static_cast<float>(number));
    const int32_t width = type.size.value_or(4);
    if (number < 0 || number > static_cast<double>(LargestOf(width)) || number != std::floor(number)) {
        throw WireError("'" + text + "' is " + WholeRangeText(LargestOf(width)));
    }
    // GetField builds its values through the same function, so a typed value and a received one of
    // the same width have the same Variant type.
    return WholeValue(static_cast<uint64_t>(number), width);
}

}  // namespace hartcomps
