// Command definitions: transactions, their request and reply data items, and
// the response codes of a command.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/items.h"

namespace hartcomps {

class DataItemImpl final : public Implements<host::DataItem> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "DataItem"; }
    void SetMask(int32_t value) override;
    void SetIndexFlag(bool value) override;
    void SetInfoFlag(bool value) override;
    void SetKind(int32_t value) override;
    void SetConstant(const host::Variant& value) override;
    void SetReference(host::ItemIdPtr id) override;

    int32_t mask = 0;
    bool index_flag = false;
    bool info_flag = false;
    std::optional<int32_t> kind;  // 0 constant, 1 reference
    std::optional<host::Variant> constant;
    host::ItemIdPtr reference;  // may be Nothing even when set
    bool reference_set = false;
};

// Request or reply items in device order.
class DataItemListImpl final : public Implements<host::DataItemList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "DataItemList"; }
    void Add(host::DataItemPtr item, int32_t position, bool flag) override;

    struct Entry {
        host::DataItemPtr item;
        bool flag;
    };
    HostList<Entry> entries{Allocator()};
};

class TransactionImpl final : public Implements<host::Transaction> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "Transaction"; }
    void SetNumber(int32_t value) override;
    host::DataItemListPtr Request() override;
    void SetRequest(host::DataItemListPtr list) override;
    host::DataItemListPtr Reply() override;
    void SetReply(host::DataItemListPtr list) override;

    std::optional<int32_t> number;
    host::DataItemListPtr request;
    host::DataItemListPtr reply;
};

class TransactionListImpl final : public Implements<host::TransactionList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "TransactionList"; }
    void Add(host::TransactionPtr transaction) override;

    HostList<host::TransactionPtr> entries{Allocator()};
};

class ResponseCodeImpl final : public Implements<host::ResponseCode> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ResponseCode"; }
    void SetCode(int32_t value) override;
    void SetDescription(const std::string& text) override;
    void SetHelp(const std::string& text) override;
    void SetType(int32_t value) override;

    int32_t code = 0;
    HostText description;
    HostText help;
    int32_t type = 0;
};

class ResponseCodeListImpl final : public Implements<host::ResponseCodeList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ResponseCodeList"; }
    void Add(host::ResponseCodePtr code) override;

    HostList<host::ResponseCodePtr> entries{Allocator()};
};

// The host gives every command its (empty) transaction list up front.
class CommandDefImpl final : public Implements<host::CommandDef>, public Definition {
public:
    CommandDefImpl(SessionPtr s, std::shared_ptr<TransactionListImpl> list)
        : Implements(std::move(s)), transactions(std::move(list)) {}
    const char* InterfaceName() const override { return "CommandDef"; }
    void SetNumber(int32_t value) override;
    host::TransactionListPtr Transactions() override;
    host::ResponseCodeListPtr ResponseCodes() override;
    void SetResponseCodes(host::ResponseCodeListPtr list) override;
    void SetItemId(host::ItemIdPtr id) override;
    void SetOperation(int32_t value) override;
    host::ItemPtr AsItem() override;

    std::optional<int32_t> number;
    std::shared_ptr<TransactionListImpl> transactions;
    host::ResponseCodeListPtr response_codes;
    std::optional<int32_t> operation;  // 0 read, 1 write, 2 command
};

// Whether a data item of the command carries the INDEX qualifier: its layout
// follows the value of that index variable.
bool HasIndexField(const CommandDefImpl& command);
// The variables its INDEX data items name, each once.
std::vector<std::string> IndexVariables(const CommandDefImpl& command);

// The response code as the command declares it, or nullptr.
const ResponseCodeImpl* FindResponseCode(const CommandDefImpl& command, int32_t code);

// The classes of response codes, by the type a command declares for a code.
enum class ResponseClass { kSuccess, kWarning, kError };
// A code the command does not declare counts as an error.
ResponseClass ClassOf(const ResponseCodeImpl* code);
// "success", "data-entry warning", "miscellaneous warning", "data-entry
// error", "mode error", "process error", "miscellaneous error".
const char* ResponseTypeText(int32_t type);

// Whether a reply with this response code brings valid data: success or a
// warning type (a code the command does not declare counts as an error).
bool ReplyDataValid(const CommandDefImpl& command, uint8_t code);

}  // namespace hartcomps
