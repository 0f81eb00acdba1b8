// The device at the end of a HART wire: each command the host sends is laid
// out from its definition as the component computes it (144 and 145 anew at
// every send: they change with variable_array_index), put in a frame, carried by the
// transport, and its reply checked and decoded into the host's values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "hart_frame.h"
#include "host_model.h"
#include "method_runtime.h"

namespace hartcomps {

class CommandDefImpl;

// Carries one request frame to the device and brings back what came on the
// wire before the reply timeout (empty: nothing).
using Transport = std::function<Bytes(const Bytes& request)>;

class WireDevice final : public DeviceLink {
public:
    WireDevice(HostModel& host, Transport transport) : host_(host), transport_(std::move(transport)) {}

    // Command 0 in a short frame to the polling address: stores the identity
    // and learns the long address every later command goes to.
    DeviceReply Connect(uint8_t polling_address = 0);
    bool Connected() const { return address_.has_value(); }
    const std::optional<DeviceAddress>& Address() const { return address_; }

    // One transaction. A reply is taken whole or not at all: a frame the host
    // cannot read, a reply shorter than its layout, or a reply for another
    // element than the one asked for changes no value. With a response code
    // of an error type only the two status bytes are taken.
    DeviceReply Exchange(int32_t command) override;

    // The computed definition of the command with this number, or nullptr;
    // computed anew for the values held now when it has an INDEX field (the
    // layout of any other command cannot change).
    CommandDefImpl* Command(int32_t number);

    int64_t transactions = 0;  // frames sent

private:
    DeviceReply Transact(int32_t command, CommandDefImpl& definition);

    HostModel& host_;
    Transport transport_;
    std::optional<DeviceAddress> address_;
    uint8_t polling_address_ = 0;
};

}  // namespace hartcomps
