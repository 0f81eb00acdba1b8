/*
 * Stores command definitions as the host interfaces deliver them and answers questions about the
 * result. A command holds transactions, each with a request and a reply list of data items, and
 * separately its response codes. The setters open a Call and then store the value, without
 * checking it. The functions further down walk that structure through ExactlyAs and pass over
 * entries that don't match the expected class. Whether reply data count as valid is settled by
 * FindResponseCode and then ClassOf.
 */
#include "hartcomps/model/commands.h"

#include <algorithm>

namespace hartcomps {

void DataItemImpl::SetMask(int32_t value) {
    Call call(*this, "SetMask", value);
    mask = value;
}

void DataItemImpl::SetIndexFlag(bool value) {
    Call call(*this, "SetIndexFlag", value);
    index_flag = value;
}

void DataItemImpl::SetInfoFlag(bool value) {
    Call call(*this, "SetInfoFlag", value);
    info_flag = value;
}

void DataItemImpl::SetKind(int32_t value) {
    Call call(*this, "SetKind", value);
    kind = value;
}

void DataItemImpl::SetConstant(const host::Variant& value) {
    Call call(*this, "SetConstant", value);
    constant = value;
}

void DataItemImpl::SetReference(host::ItemIdPtr id) {
    Call call(*this, "SetReference", id);
    reference = std::move(id);
    // Records that the call was made, even with a null id; code that follows the reference still
    // has to test the pointer itself, as IndexVariables does.
    reference_set = true;
}

void DataItemListImpl::Add(host::DataItemPtr item, int32_t position, bool flag) {
    Call call(*this, "Add", item, position, flag);
    InsertAt(entries, position, Entry{std::move(item), flag});
}

void TransactionImpl::SetNumber(int32_t value) {
    Call call(*this, "SetNumber", value);
    number = value;
}

host::DataItemListPtr TransactionImpl::Request() {
    Call call(*this, "Request");
    return call.Returns(request);
}

void TransactionImpl::SetRequest(host::DataItemListPtr list) {
    Call call(*this, "SetRequest", list);
    request = std::move(list);
}

host::DataItemListPtr TransactionImpl::Reply() {
    Call call(*this, "Reply");
    return call.Returns(reply);
}

void TransactionImpl::SetReply(host::DataItemListPtr list) {
    Call call(*this, "SetReply", list);
    reply = std::move(list);
}

void TransactionListImpl::Add(host::TransactionPtr transaction) {
    Call call(*this, "Add", transaction);
    // Takes no position, unlike the data item list: transactions stay in call order, and adding
    // one twice keeps both.
    entries.push_back(std::move(transaction));
}

void ResponseCodeImpl::SetCode(int32_t value) {
    Call call(*this, "SetCode", value);
    code = value;
}

void ResponseCodeImpl::SetDescription(const std::string& text) {
    Call call(*this, "SetDescription", text);
    description = Keep(text);
}

void ResponseCodeImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void ResponseCodeImpl::SetType(int32_t value) {
    Call call(*this, "SetType", value);
    type = value;
}

void ResponseCodeListImpl::Add(host::ResponseCodePtr entry) {
    Call call(*this, "Add", entry);
    entries.push_back(std::move(entry));
}

void CommandDefImpl::SetNumber(int32_t value) {
    Call call(*this, "SetNumber", value);
    number = value;
}

host::TransactionListPtr CommandDefImpl::Transactions() {
    Call call(*this, "Transactions");
    // Callers fill the very list the constructor was given, as there is no setter to replace it.
    return call.Returns(host::TransactionListPtr(transactions));
}

host::ResponseCodeListPtr CommandDefImpl::ResponseCodes() {
    Call call(*this, "ResponseCodes");
    return call.Returns(response_codes);
}

void CommandDefImpl::SetResponseCodes(host::ResponseCodeListPtr list) {
    Call call(*this, "SetResponseCodes", list);
    response_codes = std::move(list);
}

void CommandDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

void CommandDefImpl::SetOperation(int32_t value) {
    Call call(*this, "SetOperation", value);
    operation = value;
}

host::ItemPtr CommandDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

namespace {

// Calls `visit` with each data item of the command's requests and replies
// until it returns true; whether it did.
template <class Visit>
bool AnyDataItem(const CommandDefImpl& command, const Visit& visit) {
    // The list is dereferenced without a test, so a command must be constructed with a non-null
    // one.
    for (const auto& entry : command.transactions->entries) {
        const auto* transaction = ExactlyAs<const TransactionImpl>(entry.get());
        if (!transaction) continue;
        // Within each transaction the request's items come before the reply's, which fixes the
        // order IndexVariables returns names in.
        for (const auto& list : {transaction->request, transaction->reply}) {
            const auto* items = ExactlyAs<const DataItemListImpl>(list.get());
            if (!items) continue;
            for (const auto& item : items->entries) {
                const auto* data = ExactlyAs<const DataItemImpl>(item.item.get());
                if (data && visit(*data)) return true;
            }
        }
    }
    return false;
}

}  // namespace

// Looks at the flag alone, so it can be true while IndexVariables is empty: a flagged item without
// a reference counts here but names no variable.
bool HasIndexField(const CommandDefImpl& command) {
    return AnyDataItem(command, [](const DataItemImpl& data) { return data.index_flag; });
}

std::vector<std::string> IndexVariables(const CommandDefImpl& command) {
    std::vector<std::string> names;
    AnyDataItem(command, [&](const DataItemImpl& data) {
        if (data.index_flag && data.reference) {
            const std::string_view name = KeyOf(data.reference).first;
            // Names keep the order of first appearance: items indexed by A, B, A give A, B. The
            // string is built from the view here, so the result doesn't depend on the data item's
            // lifetime.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
        }
        // Returning true would end the walk at the first item; false makes it reach them all, and
        // AnyDataItem's own result isn't needed.
        return false;
    });
    return names;
}

// The pointer leads into the command's own list, so it must not be kept beyond that list. If a
// code is declared twice, the first entry wins.
const ResponseCodeImpl* FindResponseCode(const CommandDefImpl& command, int32_t code) {
    const auto* codes = ExactlyAs<const ResponseCodeListImpl>(command.response_codes.get());
    if (!codes) return nullptr;
    for (const auto& entry : codes->entries) {
        const auto* rc = ExactlyAs<const ResponseCodeImpl>(entry.get());
        if (rc && rc->code == code) return rc;
    }
    return nullptr;
}

namespace {

// Response-code types: 0 success, 1 data-entry warning, 2 miscellaneous
// warning, 3 data-entry error, 4 mode error, 5 process error, 6
// miscellaneous error.
constexpr const char* kResponseTypes[] = {"success",    "data-entry warning", "miscellaneous warning",
                                          "data-entry error", "mode error", "process error",
                                          "miscellaneous error"};
// Types up to this one leave the reply data valid; ClassOf relies on the warnings being numbered
// directly after success.
constexpr int32_t kLastWarningType = 2;

}  // namespace

// Types 1 and 2 are warnings and 0 is success; a null pointer, a negative type and anything from 3
// up are errors.
ResponseClass ClassOf(const ResponseCodeImpl* code) {
    if (!code || code->type < 0 || code->type > kLastWarningType) return ResponseClass::kError;
    return code->type == 0 ? ResponseClass::kSuccess : ResponseClass::kWarning;
}

const char* ResponseTypeText(int32_t type) {
    // Taken from the table, so the range check follows when an entry is added. With seven entries,
    // 6 is the last type with its own text, and 7 or -1 gives "error".
    constexpr int32_t kTypes = sizeof kResponseTypes / sizeof kResponseTypes[0];
    return type >= 0 && type < kTypes ? kResponseTypes[type] : "error";
}

// Code 0 is accepted without a lookup, even if the command leaves it undeclared or gives it an
// error type. Any other code depends on its declaration: 8 declared with type 1 is valid, 8
// undeclared is not.
bool ReplyDataValid(const CommandDefImpl& command, uint8_t code) {
    // The reply's data are valid after success and the warnings.
    return code == 0 || ClassOf(FindResponseCode(command, code)) != ResponseClass::kError;
}

}  // namespace hartcomps
