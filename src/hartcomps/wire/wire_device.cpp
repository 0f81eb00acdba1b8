/*
 * Carries out commands over a link: finds the command's layout, encodes the request from the
 * host's values, sends the frame and, if the reply passes every check, stores its values. Connect
 * must succeed first, since it learns the device address from the reply to command 0, and Exchange
 * refuses to send without one. Layouts are cached per command and per set of index values, because
 * the elements a command carries can depend on those. Failures come back as a DeviceReply that
 * tells a request not sent, a silent device and an unreadable reply apart.
 */
#include "hartcomps/wire/wire_device.h"

#include <algorithm>

#include "hartcomps/model/commands.h"
#include "hartcomps/wire/wire_codec.h"

namespace hartcomps {

namespace {

constexpr uint8_t kCommErrorBit = 0x80;
constexpr int32_t kReadUniqueIdentifier = 0;
constexpr uint8_t kDefaultPreambles = 5;
constexpr int32_t kStatusBytes = 2;
// The status fields of a reply layout: the response code and device status.
WireMessageLayout StatusFields(const WireMessageLayout& reply) {
    WireMessageLayout status;
    for (const auto& field : reply.fields) {
        // A field counts when it ends within the first two bytes: offset 1 with width 1 does,
        // offset 1 with width 2 does not.
        if (field.offset && field.width && *field.offset + *field.width <= kStatusBytes) status.fields.push_back(field);
    }
    // Set to the two status bytes so that DecodeMessage accepts a reply that carries nothing more.
    status.length = kStatusBytes;
    return status;
}

// Uses the fallback when the variable is unset or holds no number. Larger numbers keep their low
// byte only, so 256 gives 0.
uint8_t ByteValue(const ValueStore& values, const std::string& variable, uint8_t fallback) {
    const host::Variant v = values.Get(variable);
    return v.IsNumeric() && !v.IsEmpty() ? static_cast<uint8_t>(static_cast<long long>(v.ToNumber())) : fallback;
}

// The reply stays marked as answered, and its nonzero communication status makes SendHandling
// treat it as a communication error, not as a silent device.
DeviceReply Unreadable(uint8_t comm_status, std::string problem) {
    DeviceReply reply;
    reply.comm_status = comm_status;
    reply.problem = std::move(problem);
    return reply;
}

}  // namespace

// Returns the layouts for the index variables' present values, computing them if they are not
// cached, and sets `definition` on success. The definition is left in the state that belongs to
// the returned layouts. Use the result before the next call for the same command, which may clear
// the cache it points into.
const WireDevice::ComputedAt* WireDevice::Prepare(int32_t number, CommandDefImpl** definition) {
    KnownCommand& known = known_[number];
    if (!known.definition) {
        known.item = host_.FindCommand(number);
        known.definition = known.item ? ExactlyAs<CommandDefImpl>(known.item->DefinitionObject().get()) : nullptr;
        if (!known.definition) {
            // A failed lookup leaves no entry behind, so the next call searches again. The
            // reference `known` is dead after this.
            known_.erase(number);
            return nullptr;
        }
        known.index_variables = IndexVariables(*known.definition);
    }
    *definition = known.definition;
    // A changed count means variables were recomputed since the layouts were made, so their types
    // or sizes may differ and nothing cached can be kept.
    if (known.variable_recomputations != host_.VariableRecomputations()) known.computed.clear();

    std::vector<host::Variant> index_values;
    for (const auto& variable : known.index_variables) index_values.push_back(host_.values->Get(variable));
    const auto same = [&](const ComputedAt& at) {
        // The four-iterator form also compares the lengths. Without index variables both lists are
        // empty and the single cached entry matches.
        return std::equal(at.index_values.begin(), at.index_values.end(), index_values.begin(), index_values.end(),
                          [](const host::Variant& a, const host::Variant& b) { return a.Identical(b); });
    };
    if (auto at = std::find_if(known.computed.begin(), known.computed.end(), same); at != known.computed.end()) {
        // The elements follow the index variables: the definition as computed for these values.
        if (!known.index_variables.empty()) {
            // The shared definition may still hold the transactions of another element, computed
            // since; they are put back so that definition and layouts agree.
            known.definition->transactions->entries.assign(at->transactions.begin(), at->transactions.end());
        }
        return &*at;
    }
    constexpr size_t kIndexValuesKept = 64;  // an index variable lists a few values; a bound all the same
    if (known.computed.size() >= kIndexValuesKept) known.computed.clear();
    // Without index variables the definition does not depend on the moment of sending, so it is
    // used as it stands.
    if (!known.index_variables.empty()) host_.Recompute(known.item);
    ComputedAt& at = known.computed.emplace_back();
    at.index_values = std::move(index_values);
    const auto& transactions = known.definition->transactions->entries;
    at.transactions.assign(transactions.begin(), transactions.end());
    at.layouts = ComputeWireLayout(*known.definition, HostVariableTypes(host_));
    // Read after the recomputation and the layout, so that a count they may have raised themselves
    // does not discard this entry on the next call.
    known.variable_recomputations = host_.VariableRecomputations();
    return &at;
}

const std::vector<WireTransactionLayout>* WireDevice::Layouts(int32_t number) {
    CommandDefImpl* definition = nullptr;
    const ComputedAt* computed = Prepare(number, &definition);
    return computed ? &computed->layouts : nullptr;
}

const WireTransactionLayout* WireDevice::SendLayout(int32_t command, CommandDefImpl** definition,
                                                    std::string& refused) {
    // The command number travels as a single byte, so anything outside 0 to 255 is turned away
    // before the casts further on.
    const ComputedAt* computed = command >= 0 && command <= 255 ? Prepare(command, definition) : nullptr;
    if (!computed) {
        refused = command == kReadUniqueIdentifier ? "the description has no command 0"
                                                   : "command " + std::to_string(command) + " is not in the description";
        return nullptr;
    }
    if (computed->layouts.empty()) {
        refused = "the command has no transaction";
        return nullptr;
    }
    // Only the first transaction of a command is sent.
    return &computed->layouts.front();
}

DeviceReply WireDevice::Connect(uint8_t polling_address) {
    // Cleared before sending, so command 0 goes out by polling address, and a failed attempt
    // leaves the object unconnected instead of tied to the previous device.
    address_.reset();
    from_device_.clear();
    polling_address_ = polling_address;
    CommandDefImpl* identify = nullptr;
    std::string refused;
    const WireTransactionLayout* layout = SendLayout(kReadUniqueIdentifier, &identify, refused);
    if (!layout) return DeviceReply{.answered = false, .refused = refused};
    DeviceReply reply = Transact(kReadUniqueIdentifier, *identify, *layout);
    // The identity is taken from the store only if this reply put it there; otherwise values left
    // from earlier could pass for the new device's address.
    if (reply.values_taken) {
        const ValueStore& v = *host_.values;
        const auto id = v.Get("device_id");
        // The device identifier in a HART address has three bytes, hence the mask: 0x01020304
        // becomes 0x020304.
        address_ = DeviceAddress{ByteValue(v, "manufacturer_id", 0), ByteValue(v, "device_type", 0),
                                 id.IsNumeric() ? static_cast<uint32_t>(id.ToNumber()) & 0xFFFFFF : 0};
    }
    return reply;
}

DeviceReply WireDevice::Exchange(int32_t command) {
    if (!address_) return DeviceReply{.answered = false, .refused = "not connected to a device"};
    CommandDefImpl* definition = nullptr;
    std::string refused;
    const WireTransactionLayout* layout = SendLayout(command, &definition, refused);
    if (!layout) return DeviceReply{.answered = false, .refused = refused};
    return Transact(command, *definition, *layout);
}

DeviceReply WireDevice::Transact(int32_t command, CommandDefImpl& definition, const WireTransactionLayout& layout) {
    const VariableTypes types = HostVariableTypes(host_);

    Bytes data;
    try {
        data = EncodeMessage(layout.request, types, *host_.values);
    } catch (const WireError& e) {
        // Nothing has been sent at this point, so the outcome is a refusal, which is never
        // retried, and the transaction count stays as it was.
        return DeviceReply{.answered = false, .refused = e.what()};
    }
    // Read anew for every request, so a changed value applies from the next send on.
    const uint8_t preambles = ByteValue(*host_.values, "request_preambles", kDefaultPreambles);
    const Bytes request =
        BuildRequestFrame(address_, polling_address_, static_cast<uint8_t>(command), data, preambles);
    ++transactions;
    const LinkReply carried = link_->Transact(request);
    switch (carried.outcome) {
        case LinkOutcome::Reply: break;
        // Something came back but could not be read, which counts as a communication error; the
        // two outcomes below count as no device answering.
        case LinkOutcome::Fault: return Unreadable(kHostFramingError, carried.reason);
        case LinkOutcome::NoAnswer:
        case LinkOutcome::Closed: return DeviceReply{.answered = false, .problem = carried.reason};
    }
    return Take(command, definition, layout, types, carried.frame);
}

// Takes a frame obtained elsewhere through the same checks and into the same store as a reply to a
// sent request, without using the link.
DeviceReply WireDevice::TakeReply(int32_t command, std::span<const uint8_t> frame) {
    CommandDefImpl* definition = nullptr;
    std::string refused;
    const WireTransactionLayout* layout = SendLayout(command, &definition, refused);
    if (!layout) return DeviceReply{.answered = false, .refused = refused};
    return Take(command, *definition, *layout, HostVariableTypes(host_), frame);
}

// Checks first and stores last: each failure returns before the store is touched, so a rejected
// reply leaves the host's values unchanged.
DeviceReply WireDevice::Take(int32_t command, const CommandDefImpl& definition, const WireTransactionLayout& layout,
                             const VariableTypes& types, std::span<const uint8_t> frame) {
    const ParsedReply parsed = ParseReplyFrame(frame, address_, polling_address_, static_cast<uint8_t>(command));
    if (!parsed.frame) {
        if (parsed.fault.no_device) return DeviceReply{.answered = false, .problem = parsed.fault.reason};
        return Unreadable(parsed.fault.comm_status, parsed.fault.reason);
    }
    const Bytes& body = parsed.frame->data;
    // With bit 7 set the first byte holds communication error bits instead of a response code:
    // 0x88 leaves 0x08 as the error.
    if (body[0] & kCommErrorBit) {
        // An error without any bit of its cause still is no success: the host calls it a framing error.
        const uint8_t bits = body[0] & static_cast<uint8_t>(~kCommErrorBit);
        return Unreadable(bits != 0 ? bits : kHostFramingError, "the device did not take the request");
    }

    DeviceReply reply;
    reply.response_code = body[0];
    reply.device_status = body[1];
    // Decides whether the response code lets the data be used. If not, only the status fields are
    // decoded, so an error reply without data is not reported as too short.
    const bool valid = ReplyDataValid(definition, reply.response_code);
    std::optional<std::vector<DecodedValue>> values;
    try {
        values = DecodeMessage(valid ? layout.reply : StatusFields(layout.reply), types, body);
    } catch (const WireError& e) {
        return Unreadable(kHostFramingError, e.what());
    }
    if (!values) return Unreadable(kHostFramingError, "reply shorter than its layout");
    // The element the reply speaks of must be the one asked for.
    for (const auto& field : layout.request.fields) {
        if (!field.index || !field.variable) continue;
        for (const auto& decoded : *values) {
            // This comparison must come before the values are stored, since storing would
            // overwrite the index that was asked for and any element would seem right.
            if (decoded.variable == *field.variable &&
                !host::VariantEquals(decoded.value, host_.values->Get(*field.variable))) {
                return Unreadable(kHostFramingError, "reply for another element than " + *field.variable + " asked");
            }
        }
    }
    for (auto& decoded : *values) {
        // Remembers which variables this device has supplied; Connect empties the set.
        from_device_.insert(decoded.variable);
        host_.values->Set(decoded.variable, std::move(decoded.value));
    }
    // Stays false for a reply whose data was not valid, even though its status fields have been
    // stored; Connect relies on this.
    reply.values_taken = valid;
    return reply;
}

}  // namespace hartcomps
