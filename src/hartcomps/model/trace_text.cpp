/*
 * Turns variants into tagged trace text and reads tagged or plain text back into variants.
 * VariantText picks a tag by type and leaves strings, numbers and objects to helpers. ParseVariant
 * splits off the tag, parses the rest strictly and checks its range before narrowing. Text it
 * cannot accept ends in Bad, which throws std::invalid_argument. Objects, arrays and references
 * can be written but not parsed.
 */
#include "hartcomps/model/trace_text.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace hartcomps {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The cast matters where char is signed: bytes from 0x80 up would be negative and
                // get escaped, whereas now they pass through unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string ShortestDouble(double value) {
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// Needs its own float overload: 0.1f gives 0.1 here, but widened to double it would give
// 0.10000000149011612.
std::string ShortestSingle(float value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string VariantText(const host::Variant& v, Session* session) {
    using T = host::Variant::Type;
    switch (v.GetType()) {
        case T::Empty: return "Empty";
        case T::Boolean: return v.AsBool() ? "Bool:true" : "Bool:false";
        case T::Byte: return "UI1:" + std::to_string(v.AsByte());
        case T::Integer: return "I2:" + std::to_string(v.AsInteger());
        case T::Long: return "I4:" + std::to_string(v.AsLong());
        case T::Single: return "R4:" + ShortestSingle(v.AsSingle());
        case T::Double: return "R8:" + ShortestDouble(v.AsDouble());
        case T::String: return "Str:" + JsonString(v.AsString());
        case T::Object:
            // With a session the object gets its serial, a new one if it was not named before;
            // without one, only its presence is told.
            return "Obj:" + (session ? session->NameOf(v.AsObject()) : std::string(v.AsObject() ? "Object" : "Nothing"));
        case T::LongArray: {
            std::string text = "I4[]:{";
            for (size_t i = 0; i < v.AsLongArray().size(); ++i) {
                // The comma goes before each element but the first, so 1 and 2 give I4[]:{1,2} and
                // an empty array gives I4[]:{}.
                text += (i ? "," : "") + std::to_string(v.AsLongArray()[i]);
            }
            return text + "}";
        }
        case T::LongRef:
        case T::ByteRef:
        case T::SingleRef:
        // Writes the value referred to behind a prefix, so a reference to the Long 5 reads "ByRef
        // I4:5".
        case T::LongArrayRef: return "ByRef " + VariantText(v.Dereferenced(), session);
    }
    return "Empty";
}

namespace {

[[noreturn]] void Bad(std::string_view text, const char* why) {
    throw std::invalid_argument("bad value '" + std::string(text) + "': " + why);
}

// Whole number in decimal or 0x hex, with an optional minus sign.
long long ParseWhole(std::string_view body, std::string_view whole_text) {
    bool negative = false;
    // The sign is taken off first because from_chars accepts neither a plus nor a 0x prefix;
    // "-0x10" becomes 10 in base 16, then -16.
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" has no digits after it, stays decimal and is refused at the x.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        body.remove_prefix(2);
    }
    long long value = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), value, base);
    // The end pointer must reach the end of the text, so "12abc" fails, as does a number too large
    // for long long.
    if (body.empty() || r.ec != std::errc() || r.ptr != body.data() + body.size()) Bad(whole_text, "not a whole number");
    return negative ? -value : value;
}

double ParseReal(std::string_view body, std::string_view whole_text) {
    double value = 0;
    // No sign is stripped here, so a leading plus is refused, unlike for whole numbers.
    const auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    if (body.empty() || r.ec != std::errc() || r.ptr != body.data() + body.size()) Bad(whole_text, "not a number");
    return value;
}

long long InRange(long long v, long long lo, long long hi, std::string_view text) {
    // Both bounds are allowed; the message quotes the full text, tag included.
    if (v < lo || v > hi) Bad(text, "out of range for its type");
    return v;
}

}  // namespace

host::Variant ParseVariant(std::string_view text) {
    using host::Variant;
    if (text == "Empty") return Variant();
    // Splits at the first colon only, so "Str:a:b" is the string a:b.
    const auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view tag = text.substr(0, colon);
        const std::string_view body = text.substr(colon + 1);
        // The range is checked on the wide value: "I2:40000" is refused, where the cast alone
        // would wrap it to -25536.
        if (tag == "I2") return Variant::Integer(static_cast<int16_t>(InRange(ParseWhole(body, text), INT16_MIN, INT16_MAX, text)));
        if (tag == "I4") return Variant::Long(static_cast<int32_t>(InRange(ParseWhole(body, text), INT32_MIN, INT32_MAX, text)));
        if (tag == "UI1") return Variant::Byte(static_cast<uint8_t>(InRange(ParseWhole(body, text), 0, 255, text)));
        if (tag == "R4") return Variant::Single(static_cast<float>(ParseReal(body, text)));
        if (tag == "R8") return Variant::Double(ParseReal(body, text));
        if (tag == "Bool") {
            if (body == "true") return Variant::Boolean(true);
            if (body == "false") return Variant::Boolean(false);
            Bad(text, "a Bool is true or false");
        }
        if (tag == "Str") {
            // One pair of outer quotes is optional. The length test keeps a lone quote, which is
            // both front and back, from making the substring length wrap.
            if (body.size() >= 2 && body.front() == '"' && body.back() == '"') {
                return Variant::String(std::string(body.substr(1, body.size() - 2)));
            }
            return Variant::String(std::string(body));
        }
        Bad(text, "unknown type tag (use I2, I4, UI1, R4, R8, Bool, Str or Empty)");
    }
    // The 0x test keeps hex digits from passing as an exponent: "1e3" is a Double, "0x1E" the
    // whole number 30.
    const bool looks_real = text.find_first_of(".eE") != std::string_view::npos &&
                            text.find("0x") == std::string_view::npos && text.find("0X") == std::string_view::npos;
    if (looks_real) return Variant::Double(ParseReal(text, text));
    const long long v = ParseWhole(text, text);
    // Untagged whole numbers take the smallest fitting type: 5 becomes an Integer, 40000 a Long,
    // and 3000000000 is refused.
    if (v >= INT16_MIN && v <= INT16_MAX) return Variant::Integer(static_cast<int16_t>(v));
    return Variant::Long(static_cast<int32_t>(InRange(v, INT32_MIN, INT32_MAX, text)));
}

}  // namespace hartcomps
