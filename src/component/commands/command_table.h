// The command catalogue: the 26 HART commands in declaration order, which is
// also the order of the dispatcher. Each row carries the request and reply
// fields in wire order and the response codes in ascending order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

// Operation codes the host knows.
enum CommandOperation : int32_t { kRead = 0, kWrite = 1, kCommand = 2 };

// Where a field's value comes from.
enum class FieldSource {
    kConstant,        // a fixed byte
    kVariable,        // a variable named directly
    kArrayMember,     // member `selector` of element `element` of the item array `name`
    kIndexedElement,  // element of the array `name` chosen by the current value of the variable `selector`
};

// One request or reply field, as its data item is built.
struct WireField {
    FieldSource source = FieldSource::kVariable;
    std::string_view name = {};      // the variable, or the array
    int16_t value = 0;          // the constant, or the array element
    std::string_view selector = {};  // the member, or the index variable
    std::string_view position = {};  // source position, prefix of the diagnostics
    int32_t mask = 0;
    bool info = false;   // sent or received for information only
    bool index = false;  // carries the index that selects the array elements

    constexpr WireField Info() const {
        WireField f = *this;
        f.info = true;
        return f;
    }
    constexpr WireField Index() const {
        WireField f = *this;
        f.index = true;
        return f;
    }
};

// The meaning of one value of the response-code byte.
struct ResponseCodeRow {
    int32_t code;
    int32_t type;
    std::string_view description;
};

struct CommandRow {
    std::string_view name;
    int32_t number;
    CommandOperation operation;
    std::span<const WireField> request;  // wire order
    std::span<const WireField> reply;    // wire order, after the response code and the device status
    std::span<const ResponseCodeRow> response_codes;  // ascending code
};

std::span<const CommandRow> CommandTable();

// Fills the command definition: number, operation, transaction, response codes.
void FillCommand(const Host& host, const CommandRow& row, const host::CommandDefPtr& obj);

}  // namespace zorqlt
