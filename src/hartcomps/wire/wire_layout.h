// The wire layout of a computed command definition as the host puts it on the
// wire: for each transaction, the request and reply fields in order with their
// byte offsets and widths. Host side, not traced.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

struct WireFieldLayout {
    std::optional<std::string> variable;  // the referenced variable; none for a constant or Nothing
    std::optional<host::Variant> constant;
    std::optional<int32_t> offset;  // bytes from the start of the message; none: unknown
    std::optional<int32_t> width;   // bytes; none: unknown
    std::optional<int32_t> type_code;  // the variable's type when laid out; none: look it up
    int32_t mask = 0;               // nonzero: bits of a byte shared with the neighbouring masked fields
    bool info = false;
    bool index = false;
};

struct WireMessageLayout {
    std::vector<WireFieldLayout> fields;
    std::optional<int32_t> length;  // total bytes; none: unknown
};

// Reply offsets count from the response-code byte.
struct WireTransactionLayout {
    std::optional<int32_t> number;
    WireMessageLayout request;
    WireMessageLayout reply;
};

// The type of a variable as the host holds it, or nullptr when the host has
// no such variable or the variable has no type object.
using VariableTypes = std::function<const TypeDefImpl*(std::string_view variable)>;

// The types of the host's declared variables (HostModel::Find), each
// computed through the component when it has not been yet.
VariableTypes HostVariableTypes(HostModel& host);

// Widths come from the referenced variables' types; without `types` no width
// of a variable is known. A field whose variable has no type yet, or whose
// reference is Nothing, has an unknown width, and every offset after it is
// unknown too.
std::vector<WireTransactionLayout> ComputeWireLayout(const CommandDefImpl& command, const VariableTypes& types);

// Bytes a variable of this type takes on the wire, if its type says so.
std::optional<int32_t> WireWidth(const TypeDefImpl& type);

}  // namespace hartcomps
