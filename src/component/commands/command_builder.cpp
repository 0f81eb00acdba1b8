// Builds one command definition from its catalogue row: number, operation,
// the one transaction with its request and reply data items, and the response
// codes. Data items are inserted at the head of their list, so each list is
// built from its last wire field to its first.
#include "commands/command_table.h"
#include "frame/host_calls.h"
#include "frame/references.h"

namespace zorqlt {

namespace {

// DataItem.SetKind codes.
constexpr int32_t kConstantItem = 0;
constexpr int32_t kReferenceItem = 1;

constexpr std::string_view kMustEvaluateToVariable = ": reference must evaluate to variable";

// Every reply begins with the response-code byte and the device-status byte.
constexpr WireField kStatusBytes[] = {
    {.source = FieldSource::kVariable, .name = "response_code"},
    {.source = FieldSource::kVariable, .name = "device_status"},
};

// The element of an array of variables at the index variable's current value:
// Kernel.GetArray, ArrayDef.AsItem, the index's value, Item.AsArray,
// Kernel.ElementAt. No element writes "<position>: reference evaluates to
// Nothing" and gives Nothing.
host::ItemIdPtr ResolveIndexedElement(const Host& host, const WireField& field) {
    const host::ItemIdPtr array_id = NewItemId(host.factory, field.name, host::KIND_ARRAY);
    const host::ItemPtr array = host.kernel->GetArray(array_id)->AsItem();
    const host::Variant index = ReadValue(host, field.selector);
    const host::ItemPtr element = host.kernel->ElementAt(array->AsArray(), index);
    if (!element) {
        Diagnose(host, field.position, kEvaluatesToNothing);
        return nullptr;
    }
    return element->ItemId();
}

host::ItemIdPtr ResolveReference(const Host& host, const WireField& field) {
    if (field.source == FieldSource::kArrayMember) {
        return ResolveArrayMember(host, {field.name, field.value, field.selector, field.position},
                                  {host::KIND_VARIABLE}, kMustEvaluateToVariable);
    }
    if (field.source == FieldSource::kIndexedElement) return ResolveIndexedElement(host, field);
    return NewItemId(host.factory, field.name, host::KIND_VARIABLE);
}

host::DataItemPtr BuildDataItem(const Host& host, const WireField& field) {
    const host::DataItemPtr item = host.factory.NewDataItem();
    if (field.source == FieldSource::kConstant) {
        item->SetKind(kConstantItem);
        item->SetConstant(host::Variant::Integer(field.value));
    } else {
        item->SetKind(kReferenceItem);
        const host::ItemIdPtr reference = ResolveReference(host, field);
        item->SetReference(reference);  // Nothing when unresolved: the item keeps its place
        item->SetMask(field.mask);
    }
    if (field.info) item->SetInfoFlag(true);
    if (field.index) item->SetIndexFlag(true);
    return item;
}

// Adds the fields so that the list reads them in wire order.
void AddInWireOrder(const Host& host, const host::DataItemListPtr& list, std::span<const WireField> fields) {
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        list->Add(BuildDataItem(host, *field), 1, false);
    }
}

}  // namespace

void FillCommand(const Host& host, const CommandRow& row, const host::CommandDefPtr& obj) {
    obj->SetNumber(row.number);
    obj->SetOperation(row.operation);

    const host::TransactionPtr transaction = host.factory.NewTransaction();
    transaction->SetNumber(0);
    const host::DataItemListPtr request = host.factory.NewDataItemList();
    transaction->SetRequest(request);
    AddInWireOrder(host, request, row.request);
    const host::DataItemListPtr reply = host.factory.NewDataItemList();
    transaction->SetReply(reply);
    AddInWireOrder(host, reply, row.reply);
    AddInWireOrder(host, reply, kStatusBytes);
    obj->Transactions()->Add(transaction);

    obj->SetResponseCodes(host.factory.NewResponseCodeList());
    for (const ResponseCodeRow& code_row : row.response_codes) {
        const host::ResponseCodePtr code = host.factory.NewResponseCode();
        code->SetCode(code_row.code);
        code->SetType(code_row.type);
        code->SetDescription(std::string(code_row.description));
        code->SetHelp("");
        obj->ResponseCodes()->Add(code);
    }
}

}  // namespace zorqlt
