// Values on the HART wire, field by field as a command's wire layout lays
// them out: FLOAT as IEEE 754 single precision big-endian; unsigned,
// enumerated, bit-enumerated and index values big-endian in their size;
// ASCII blank-padded; PACKED_ASCII as 6-bit characters, four in three bytes;
// DATE as day, month, year - 1900. Masked fields put their bits into the
// byte they share. Constants are sent as they stand and skipped in replies.
//
// The host keeps a DATE as the text "YYYY-MM-DD", texts without their
// trailing blanks, FLOAT as a Single, one-byte values as a Byte and wider
// ones as a Long (a Double above the Long's range).
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "hartcomps/link/hart_frame.h"
#include "hartcomps/model/value_store.h"
#include "hartcomps/wire/wire_layout.h"

namespace hartcomps {

// A field that cannot go on the wire or come off it: unknown width, a type
// without a wire form, a value that does not fit.
struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The request bytes, from the host's values. INFO and INDEX fields are sent
// like any other.
Bytes EncodeMessage(const WireMessageLayout& message, const VariableTypes& types, const ValueStore& values);

struct DecodedValue {
    std::string variable;
    host::Variant value;
};

// The values a reply brings, in field order, or nothing when the bytes are
// fewer than the layout needs. INFO fields and constants bring no value.
// Bytes beyond the layout are ignored.
std::optional<std::vector<DecodedValue>> DecodeMessage(const WireMessageLayout& message, const VariableTypes& types,
                                                       std::span<const uint8_t> bytes);

// One value as the host keeps it, from the text a person typed (numbers for
// the numeric types, the text itself for ASCII, PACKED_ASCII and DATE);
// throws WireError when the text is no value of the type.
// Text in packed ASCII (four 6-bit characters in three bytes), as the device sent it.
std::string GetPackedAscii(std::span<const uint8_t> in);

host::Variant ValueFromText(const TypeDefImpl& type, const std::string& text);

}  // namespace hartcomps
