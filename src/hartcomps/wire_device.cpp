/*
 * Runs HART transactions for the host: a command number becomes a definition, a layout, request
 * bytes and a frame, and the reply goes back through the same layout into the host's ValueStore.
 * Connect has to succeed before Exchange, because it sets the address Exchange asks for. TakeReply
 * skips the sending and joins the same path at Take. Failures are returned as a DeviceReply and
 * not thrown: `refused` when the request was not sent, `answered` false when no device replied, a
 * communication status when the reply was unusable.
 */
#include "wire_device.h"

#include "commands.h"
#include "wire_codec.h"

namespace hartcomps {

namespace {

// With this bit set, the other seven bits of the first reply byte name communication errors; with
// it clear, the byte is a response code.
constexpr uint8_t kCommErrorBit = 0x80;
constexpr int32_t kReadUniqueIdentifier = 0;
constexpr uint8_t kDefaultPreambles = 5;
constexpr int32_t kStatusBytes = 2;
// The status fields of a reply layout: the response code and device status.
WireMessageLayout StatusFields(const WireMessageLayout& reply) {
    WireMessageLayout status;
    for (const auto& field : reply.fields) {
        // A one-byte field at offset 1 ends at 2 and is kept, one at offset 2 ends at 3 and is
        // dropped. Fields of unknown place or width are dropped too.
        if (field.offset && field.width && *field.offset + *field.width <= kStatusBytes) status.fields.push_back(field);
    }
    status.length = kStatusBytes;
    return status;
}

uint8_t ByteValue(const ValueStore& values, const std::string& variable, uint8_t fallback) {
    const host::Variant v = values.Get(variable);
    // The detour through long long keeps the low byte of a larger number (260 gives 4); converting
    // an out-of-range double straight to uint8_t is undefined.
    return v.IsNumeric() && !v.IsEmpty() ? static_cast<uint8_t>(static_cast<long long>(v.ToNumber())) : fallback;
}

DeviceReply Unreadable(uint8_t comm_status, std::string problem) {
    DeviceReply reply;
    reply.comm_status = comm_status;
    reply.problem = std::move(problem);
    return reply;
}

}  // namespace

CommandDefImpl* WireDevice::Command(int32_t number) {
    const auto item = host_.FindCommand(number);
    if (!item) return nullptr;
    // A definition of another class gives nullptr here, so callers treat it like a missing
    // command. The returned pointer is borrowed, not owned.
    auto* command = dynamic_cast<CommandDefImpl*>(item->DefinitionObject().get());
    if (command && HasIndexField(*command)) {
        host_.Recompute(item);  // the elements follow the index variable
    }
    return command;
}

DeviceReply WireDevice::Connect(uint8_t polling_address) {
    // Cleared before sending, so that the request goes out in the short form and a failed attempt
    // leaves the device unconnected.
    address_.reset();
    polling_address_ = polling_address;
    CommandDefImpl* identify = Command(kReadUniqueIdentifier);
    if (!identify) return DeviceReply{.answered = false, .refused = "the description has no command 0"};
    DeviceReply reply = Transact(kReadUniqueIdentifier, *identify);
    // An answer with an error response code does not set values_taken, so the address stays empty
    // although the device replied.
    if (reply.values_taken) {
        const ValueStore& v = *host_.values;
        const auto id = v.Get("device_id");
        // The mask keeps the low 24 bits of the device id: 0x1234567 becomes 0x234567.
        address_ = DeviceAddress{ByteValue(v, "manufacturer_id", 0), ByteValue(v, "device_type", 0),
                                 id.IsNumeric() ? static_cast<uint32_t>(id.ToNumber()) & 0xFFFFFF : 0};
    }
    return reply;
}

DeviceReply WireDevice::Exchange(int32_t command) {
    if (!address_) return DeviceReply{.answered = false, .refused = "not connected to a device"};
    // The number is later cast to one byte for the frame; without the range check 256 would go out
    // as command 0.
    CommandDefImpl* definition = command >= 0 && command <= 255 ? Command(command) : nullptr;
    if (!definition) {
        return DeviceReply{.answered = false,
                           .refused = "command " + std::to_string(command) + " is not in the description"};
    }
    return Transact(command, *definition);
}

DeviceReply WireDevice::Transact(int32_t command, CommandDefImpl& definition) {
    const VariableTypes types = HostVariableTypes(host_);
    const auto layouts = ComputeWireLayout(definition, types);
    if (layouts.empty()) return DeviceReply{.answered = false, .refused = "the command has no transaction"};
    const WireTransactionLayout& layout = layouts.front();

    Bytes data;
    try {
        // Encoding comes before the counter and the link, so a value that cannot be encoded costs
        // no transaction.
        data = EncodeMessage(layout.request, types, *host_.values);
    } catch (const WireError& e) {
        return DeviceReply{.answered = false, .refused = e.what()};
    }
    const uint8_t preambles = ByteValue(*host_.values, "request_preambles", kDefaultPreambles);
    const Bytes request =
        BuildRequestFrame(address_, polling_address_, static_cast<uint8_t>(command), data, preambles);
    ++transactions;
    const LinkReply carried = link_->Transact(request);
    switch (carried.outcome) {
        case LinkOutcome::Reply: break;
        // A fault counts as a reply that could not be read, while silence or a closed link sets
        // `answered` to false; the host can tell the two apart.
        case LinkOutcome::Fault: return Unreadable(kHostFramingError, carried.reason);
        case LinkOutcome::NoAnswer:
        case LinkOutcome::Closed: return DeviceReply{.answered = false, .problem = carried.reason};
    }
    return Take(command, definition, layout, types, carried.frame);
}

DeviceReply WireDevice::TakeReply(int32_t command, std::span<const uint8_t> frame) {
    CommandDefImpl* definition = command >= 0 && command <= 255 ? Command(command) : nullptr;
    if (!definition) {
        return DeviceReply{.answered = false,
                           .refused = "command " + std::to_string(command) + " is not in the description"};
    }
    const VariableTypes types = HostVariableTypes(host_);
    const auto layouts = ComputeWireLayout(*definition, types);
    if (layouts.empty()) return DeviceReply{.answered = false, .refused = "the command has no transaction"};
    return Take(command, *definition, layouts.front(), types, frame);
}

DeviceReply WireDevice::Take(int32_t command, const CommandDefImpl& definition, const WireTransactionLayout& layout,
                             const VariableTypes& types, std::span<const uint8_t> frame) {
    const ParsedReply parsed = ParseReplyFrame(frame, address_, polling_address_, static_cast<uint8_t>(command));
    if (!parsed.frame) {
        if (parsed.fault.no_device) return DeviceReply{.answered = false, .problem = parsed.fault.reason};
        return Unreadable(parsed.fault.comm_status, parsed.fault.reason);
    }
    const Bytes& body = parsed.frame->data;
    // 0x88 is reported as communication status 0x08. Reading bytes 0 and 1 of the body relies on
    // ParseReplyFrame returning a frame only when both are there.
    if (body[0] & kCommErrorBit) {
        // An error without any bit of its cause still is no success: the host calls it a framing error.
        const uint8_t bits = body[0] & static_cast<uint8_t>(~kCommErrorBit);
        return Unreadable(bits != 0 ? bits : kHostFramingError, "the device did not take the request");
    }

    DeviceReply reply;
    reply.response_code = body[0];
    reply.device_status = body[1];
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
        // The host's value is still the one the request was encoded from, since nothing has been
        // stored yet. An index variable that the decoded fields do not contain is not compared.
        if (!field.index || !field.variable) continue;
        for (const auto& decoded : *values) {
            if (decoded.variable == *field.variable &&
                !host::VariantEquals(decoded.value, host_.values->Get(*field.variable))) {
                return Unreadable(kHostFramingError, "reply for another element than " + *field.variable + " asked");
            }
        }
    }
    // Storing comes after the last return on failure; moving it up would leave a rejected reply
    // half taken. After an error response code this stores the status fields alone, and
    // values_taken stays false.
    for (auto& decoded : *values) host_.values->Set(decoded.variable, std::move(decoded.value));
    reply.values_taken = valid;
    return reply;
}

}  // namespace hartcomps
