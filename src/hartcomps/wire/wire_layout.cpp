/*
 * Turns a computed command definition into field lists with byte positions, the form in which
 * requests are encoded and replies decoded. ComputeWireLayout walks the transactions, MessageOf
 * lays out each request or reply from left to right, and FieldOf fills one field, asking the
 * VariableTypes callback for the type whose width WireWidth gives. Nothing is cached here: a
 * layout is a snapshot of the types at the time of the call.
 */
#include "hartcomps/wire/wire_layout.h"

#include "hartcomps/model/value_text.h"

namespace hartcomps {

namespace {

// The constant 254 of the identity replies takes one byte.
constexpr int32_t kConstantWidth = 1;

const TypeDefImpl* VariableType(const VariableTypes& types, const host::ItemIdPtr& reference) {
    const auto [name, kind] = KeyOf(reference);
    // A reference can also name an item of another kind, which has no type to look up; `types`
    // itself may be an empty function.
    return kind == host::KIND_VARIABLE && types ? types(name) : nullptr;
}

WireFieldLayout FieldOf(const VariableTypes& types, const DataItemImpl& item) {
    WireFieldLayout field;
    field.mask = item.mask;
    field.info = item.info_flag;
    field.index = item.index_flag;
    if (item.kind == 0) {
        field.constant = item.constant;
        field.width = kConstantWidth;
    } else if (item.reference) {
        field.variable = std::string(KeyOf(item.reference).first);
        if (const TypeDefImpl* type = VariableType(types, item.reference)) {
            field.width = WireWidth(*type);
            field.type_code = type->type;
        }
    }
    return field;
}

// Offsets follow from the widths; consecutive masked fields share the bytes
// of the first of them.
WireMessageLayout MessageOf(const VariableTypes& types, const host::DataItemListPtr& list) {
    WireMessageLayout message;
    const auto* own = ExactlyAs<const DataItemListImpl>(list.get());
    // An own list without entries ends with length 0, but a list of another class keeps its length
    // unset, which means unknown.
    if (!own) return message;
    std::optional<int32_t> position = 0;
    std::optional<int32_t> shared_offset;  // offset of the masked run in progress
    for (const auto& entry : own->entries) {
        const auto* item = ExactlyAs<const DataItemImpl>(entry.item.get());
        if (!item) continue;
        WireFieldLayout field = FieldOf(types, *item);
        const bool shares_byte = field.mask != 0 && !message.fields.empty() && message.fields.back().mask != 0;
        if (shares_byte) {
            field.offset = shared_offset;
        } else {
            field.offset = position;
            shared_offset = position;
            // Only the first field of a masked run moves the position. Widths 1, 1 (masked), 1
            // (masked) and 4 give offsets 0, 1, 1 and 2 and length 6.
            position = position && field.width ? std::optional<int32_t>(*position + *field.width) : std::nullopt;
        }
        message.fields.push_back(std::move(field));
    }
    message.length = position;
    return message;
}

}  // namespace

std::optional<int32_t> WireWidth(const TypeDefImpl& type) {
    if (!type.type) return std::nullopt;
    switch (static_cast<host::TypeCode>(*type.type)) {
        case host::TypeCode::Float: return 4;
        case host::TypeCode::Date: return 3;
        case host::TypeCode::UnsignedInteger:
        case host::TypeCode::Enumerated:
        case host::TypeCode::BitEnumerated:
        case host::TypeCode::Index:
        case host::TypeCode::Ascii:
            if (type.size) return *type.size;
            return std::nullopt;
        case host::TypeCode::PackedAscii:
            // Four characters pack into three bytes, so size 8 takes 6 bytes. Multiplying first
            // matters: 6 * 3 / 4 is 4, while 6 / 4 * 3 would be 3.
            if (type.size) return *type.size * 3 / 4;
            return std::nullopt;
        default: return std::nullopt;
    }
}

VariableTypes HostVariableTypes(HostModel& host) {
    return [&host](std::string_view variable) -> const TypeDefImpl* { return TypeOfVariable(host, variable); };
}

std::vector<WireTransactionLayout> ComputeWireLayout(const CommandDefImpl& command, const VariableTypes& types) {
    std::vector<WireTransactionLayout> layouts;
    for (const auto& entry : command.transactions->entries) {
        const auto* transaction = ExactlyAs<const TransactionImpl>(entry.get());
        if (!transaction) continue;
        layouts.push_back(
            {transaction->number, MessageOf(types, transaction->request), MessageOf(types, transaction->reply)});
    }
    return layouts;
}

}  // namespace hartcomps
