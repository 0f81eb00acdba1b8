// The device at the end of a HART wire: each command the host sends is laid
// out from its definition as the component computes it (144 and 145 once for
// each value of variable_array_index: they change with it), put in a frame,
// carried by the link, and its reply checked and decoded into the host's values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hartcomps/link/hart_frame.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/link/hart_link.h"
#include "hartcomps/wire/command_channel.h"
#include "hartcomps/wire/wire_layout.h"

namespace hartcomps {

class CommandDefImpl;

class WireDevice final : public CommandChannel {
public:
    WireDevice(HostModel& host, std::unique_ptr<Link> link) : host_(host), link_(std::move(link)) {}
    // A slave in this process.
    WireDevice(HostModel& host, InProcessLink::Exchange exchange)
        : WireDevice(host, std::make_unique<InProcessLink>(std::move(exchange))) {}

    // Puts the device on another link.
    void SetLink(std::unique_ptr<Link> link) { link_ = std::move(link); }

    // Command 0 in a short frame to the polling address: stores the identity
    // and learns the long address every later command goes to.
    DeviceReply Connect(uint8_t polling_address = 0);
    bool Connected() const { return address_.has_value(); }
    // Whether the host's value of `variable` came from a reply of the device
    // connected to (a write sends such values for what it does not name).
    bool HoldsFromDevice(std::string_view variable) const { return from_device_.contains(variable); }
    // The host's value of `variable` no longer counts as the device's (a
    // write went out and no answer came: the device may hold either value).
    void Forget(std::string_view variable) {
        if (const auto held = from_device_.find(variable); held != from_device_.end()) from_device_.erase(held);
    }
    const std::optional<DeviceAddress>& Address() const { return address_; }

    // One transaction. A reply is taken whole or not at all: a frame the host
    // cannot read, a reply shorter than its layout, or a reply for another
    // element than the one asked for changes no value. With a response code
    // of an error type only the two status bytes are taken.
    DeviceReply Exchange(int32_t command) override;

    // The reply frame of `command` as if the link had brought it: checked and
    // taken into the host's values as after a send, without sending (replies
    // decoded against a host prepared once).
    DeviceReply TakeReply(int32_t command, std::span<const uint8_t> frame);

    // The wire layouts of the command with this number, or nullptr when the
    // description has no such command. With an INDEX field the definition is
    // as computed for the values its index variables hold now: computed anew
    // the first time for these values, else what was computed then (the
    // layout of any other command cannot change).
    const std::vector<WireTransactionLayout>* Layouts(int32_t number);

    int64_t transactions = 0;  // frames sent

private:
    // A command's transactions and wire layouts as computed for some values of
    // its index variables (none for a command without an INDEX field).
    struct ComputedAt {
        std::vector<host::Variant> index_values;
        std::vector<host::TransactionPtr> transactions;
        std::vector<WireTransactionLayout> layouts;
    };
    // What was computed for one command, kept until a variable is computed
    // again (the variables' types give the widths of the layouts).
    struct KnownCommand {
        std::shared_ptr<ItemImpl> item;
        CommandDefImpl* definition = nullptr;
        std::vector<std::string> index_variables;
        int64_t variable_recomputations = -1;
        std::vector<ComputedAt> computed;  // one per index values met
    };
    // The command as computed for the values held now, or nullptr when the
    // description has no such command.
    const ComputedAt* Prepare(int32_t number, CommandDefImpl** definition);
    // The layout the command is sent with (its first transaction's), or
    // nullptr with the reason in `refused`.
    const WireTransactionLayout* SendLayout(int32_t command, CommandDefImpl** definition, std::string& refused);
    DeviceReply Transact(int32_t command, CommandDefImpl& definition, const WireTransactionLayout& layout);
    DeviceReply Take(int32_t command, const CommandDefImpl& definition, const WireTransactionLayout& layout,
                     const VariableTypes& types, std::span<const uint8_t> frame);

    HostModel& host_;
    std::unique_ptr<Link> link_;
    std::optional<DeviceAddress> address_;
    uint8_t polling_address_ = 0;
    std::map<int32_t, KnownCommand> known_;
    std::set<std::string, std::less<>> from_device_;
};

}  // namespace hartcomps
