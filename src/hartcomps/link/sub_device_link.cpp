/*
 * Forwards request frames through an I/O system to one device behind it. The constructor
 * identifies the I/O system, reads how many devices it holds and settles target_ once; every
 * Transact then takes the card, channel and unique address from there. Transact strips preambles
 * and checksum, wraps the frame, and undoes each of these changes on the way back, so the caller
 * gets a frame in the address form it sent.
 */
#include "hartcomps/link/sub_device_link.h"

#include <algorithm>
#include <charconv>

namespace hartcomps {

namespace {

constexpr size_t kLongAddressBytes = 5;
constexpr uint8_t kHostBits = 0xC0;  // primary master and burst mode, in the first address byte
constexpr uint8_t kAddressBits = 0x3F;
constexpr uint8_t kFewestPreambles = 5;
constexpr uint8_t kMostPreambles = 20;

// Takes the text as an index only if all of it is a decimal number that fits 16 bits: "12" gives
// 12, while "", "12a" and "70000" give nullopt and are looked up as tags.
std::optional<uint16_t> IndexOf(const std::string& text) {
    uint16_t index = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), index);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return index;
}

}  // namespace

// client_ is built from *gateway_, so gateway_ has to stay declared before it in the class.
SubDeviceLink::SubDeviceLink(std::unique_ptr<Link> gateway, const std::string& index_or_tag,
                             DelayedResponsePolicy policy, LinkClock& clock)
    : gateway_(std::move(gateway)), client_(*gateway_, policy, clock) {
    std::string problem;
    if (!client_.Identify(problem)) throw LinkError(problem);
    const auto capabilities = client_.ReadCapabilities(problem);
    if (!capabilities) throw LinkError("--sub-device " + index_or_tag + ": " + problem);
    target_ = Find(index_or_tag, capabilities->sub_devices);
}

SubDeviceSummary SubDeviceLink::Find(const std::string& index_or_tag, uint16_t sub_devices) {
    std::string problem;
    const std::string count = "the I/O system holds " + std::to_string(sub_devices) + " devices";
    // A number always means an index, so a device whose tag is all digits within 16 bits can't be
    // found by that tag.
    if (const auto index = IndexOf(index_or_tag)) {
        if (*index == 0 || *index > sub_devices) {
            throw LinkError("--sub-device " + index_or_tag + ": no such device (" + count + ", 1 to " +
                            std::to_string(sub_devices) + ")");
        }
        auto summary = client_.ReadSummary(*index, problem);
        if (!summary) throw LinkError("--sub-device " + index_or_tag + ": " + problem);
        return *summary;
    }
    for (uint16_t index = 1; index <= sub_devices; ++index) {
        auto summary = client_.ReadSummary(index, problem);
        // A failed read ends the search instead of moving on, since the unread device could be the
        // one with the tag.
        if (!summary) throw LinkError("--sub-device " + index_or_tag + ": " + problem);
        // The match is exact, and the lowest index wins when two devices share a tag.
        if (summary->tag == index_or_tag) return *summary;
    }
    throw LinkError("--sub-device " + index_or_tag + ": no device with this tag (" + count + "; zorqlt scan lists them)");
}

LinkReply SubDeviceLink::Transact(const Bytes& request) {
    size_t preambles = 0;
    while (preambles < request.size() && request[preambles] == kPreamble) ++preambles;
    Bytes frame(request.begin() + static_cast<std::ptrdiff_t>(preambles), request.end());
    // The shortest frame is delimiter, one address byte, command, byte count and checksum; the
    // check also makes frame[0] and frame[1] below valid.
    if (frame.size() < 5) return {LinkOutcome::Fault, {}, "no request frame to send to " + SubDeviceName(target_)};
    frame.pop_back();  // the checksum: the I/O system makes its own
    const bool short_frame = !(frame[0] & kLongAddress);
    const uint8_t short_address = frame[1];
    if (short_frame) {
        // To the unique address the I/O system's list gives.
        frame[0] |= kLongAddress;
        // Master and burst bits stay, the polling address gives way to the manufacturer's low six
        // bits: 0x80 with manufacturer 0x26 becomes 0xA6. The device type's low byte and three id
        // bytes follow, so id 0x123456 adds 0x12, 0x34, 0x56.
        frame[1] = static_cast<uint8_t>((short_address & kHostBits) | (target_.manufacturer & kAddressBits));
        const Bytes rest = {static_cast<uint8_t>(target_.device_type), static_cast<uint8_t>(target_.device_id >> 16),
                            static_cast<uint8_t>(target_.device_id >> 8), static_cast<uint8_t>(target_.device_id)};
        frame.insert(frame.begin() + 2, rest.begin(), rest.end());
    }
    // The I/O system is told how many preambles to use, kept within 5 to 20: a request with 3 asks
    // for 5, one with 25 for 20.
    Bytes data = {target_.card, target_.channel,
                  static_cast<uint8_t>(std::clamp<size_t>(preambles, kFewestPreambles, kMostPreambles))};
    data.insert(data.end(), frame.begin(), frame.end());
    const IoSystemReply reply = client_.Command(io_system::kSendToSubDevice, data);
    const std::string name = SubDeviceName(target_);
    // Checked before the outcome, so giving up is reported as no answer whatever outcome came with
    // it.
    if (reply.gave_up) return {LinkOutcome::NoAnswer, {}, name + ": " + reply.problem};
    if (reply.outcome != LinkOutcome::Reply) return {reply.outcome, {}, name + " through the I/O system: " + reply.problem};
    const std::string code = " (response code " + std::to_string(reply.response_code) + ")";
    switch (reply.response_code) {
        case 0: break;
        case io_system::kDelayedResponseDead:
            return {LinkOutcome::Closed, {}, name + ": the device is gone, the I/O system gets no answer from it" + code};
        case io_system::kInvalidCard:
            return {LinkOutcome::Closed, {}, name + ": the I/O system has no such card" + code};
        case io_system::kInvalidChannel:
            return {LinkOutcome::Closed, {}, name + ": the I/O system has no such channel" + code};
        default: return {LinkOutcome::Closed, {}, name + ": the I/O system refuses to forward the request" + code};
    }
    // card, channel, then the sub-device's frame without its checksum
    const size_t header = 2 + 1 + kLongAddressBytes + 2;
    if (reply.data.size() < header || !(reply.data[2] & kLongAddress)) {
        return {LinkOutcome::Fault, {}, name + ": the I/O system's reply holds no reply frame"};
    }
    Bytes answer(reply.data.begin() + 2, reply.data.end());
    if (short_frame) {
        answer[0] &= static_cast<uint8_t>(~kLongAddress);
        // The reply's own master and burst bits are kept and the polling address asked for is put
        // back; the four other address bytes are then erased.
        answer[1] = static_cast<uint8_t>((answer[1] & kHostBits) | (short_address & kAddressBits));
        answer.erase(answer.begin() + 2, answer.begin() + 1 + kLongAddressBytes);
    }
    // Computed last, because it has to cover the frame with its final address.
    answer.push_back(Parity(answer));
    return {LinkOutcome::Reply, answer, {}};
}

}  // namespace hartcomps
