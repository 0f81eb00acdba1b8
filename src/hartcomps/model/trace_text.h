// Text forms of values in the call trace and on the command line:
// strings as JSON literals, variants as I2:67, R8:0.0025, Str:"x", Empty.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "host/contract.h"
#include "hartcomps/model/session.h"

namespace hartcomps {

std::string JsonString(std::string_view text);
// Shortest text that reads back to exactly the same value.
std::string ShortestDouble(double value);
std::string ShortestSingle(float value);

// Variant text; an object inside is named through the session when one is given.
std::string VariantText(const host::Variant& value, Session* session = nullptr);
// Parses I2:67, I4:.., UI1:.., R4:.., R8:.., Bool:true, Str:"text", Empty; a bare
// integer (decimal or 0x hex) is I2 when it fits 16 bits, else I4; a bare
// decimal number is R8. Throws std::invalid_argument with a message.
host::Variant ParseVariant(std::string_view text);

// ---- Formatting of call arguments and results.
inline std::string TraceValue(Session&, const std::string& v) { return JsonString(v); }
inline std::string TraceValue(Session&, const char* v) { return JsonString(v); }
inline std::string TraceValue(Session&, bool v) { return v ? "true" : "false"; }
inline std::string TraceValue(Session&, double v) { return ShortestDouble(v); }
inline std::string TraceValue(Session&, float v) { return ShortestSingle(v); }
inline std::string TraceValue(Session& s, const host::Variant& v) { return VariantText(v, &s); }
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
std::string TraceValue(Session&, T v) {
    return std::to_string(static_cast<long long>(v));
}
template <class T>
std::string TraceValue(Session& s, const std::shared_ptr<T>& v) {
    return s.NameOf(std::static_pointer_cast<host::Object>(v));
}

}  // namespace hartcomps
