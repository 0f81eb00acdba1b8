/*
 * Talks to a HART I/O system through a Link and reads its capabilities and the summary of one
 * sub-device at a time. Identify comes first, as it fetches the address that later frames carry.
 * The Read methods build on Command, which repeats a request while the answer is delayed; Command
 * and Identify build on SendOnce, which carries one frame and splits the reply into response code,
 * device status and data. The Parse functions return nothing for data that is too short.
 */
#include "hartcomps/link/io_system_client.h"

#include <algorithm>

namespace hartcomps {

namespace {

constexpr uint8_t kPreambles = 5;
constexpr uint8_t kIdentityCommand = 0;
constexpr size_t kCapabilitiesBytes = 8;
constexpr size_t kSummaryBytes = 44;
constexpr size_t kLongTagBytes = 32;
constexpr size_t kLongTagAt = 12;
constexpr size_t kIdentityBytes = 12;
constexpr uint8_t kCommunicationError = 0x80;

// Big-endian; the caller must have checked that `data` holds at least at + 2 bytes.
uint16_t Two(std::span<const uint8_t> data, size_t at) { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); }

// These codes mean that the answer is not ready yet, so the same request is worth repeating.
bool Delayed(uint8_t code) {
    return code == io_system::kBusy || code == io_system::kDelayedResponseInitiated ||
           code == io_system::kDelayedResponseRunning || code == io_system::kDelayedResponseConflict;
}

}  // namespace

std::optional<IoSystemCapabilities> ParseCapabilities(std::span<const uint8_t> data) {
    if (data.size() < kCapabilitiesBytes) return std::nullopt;
    IoSystemCapabilities c;
    c.cards = data[0];
    c.channels = data[1];
    c.per_channel = data[2];
    const uint16_t detected = Two(data, 3);
    // The count includes the I/O system itself: 5 detected gives 4 sub-devices. A count of 0 stays
    // 0 and does not go below zero.
    c.sub_devices = detected > 0 ? detected - 1 : 0;
    c.max_delayed = data[5];
    c.master_mode = data[6];
    c.retries = data[7];
    return c;
}

std::optional<SubDeviceSummary> ParseSubDeviceSummary(std::span<const uint8_t> data) {
    // The tag fills bytes 12 to 43, so this one check of 44 bytes covers the reads below.
    if (data.size() < kSummaryBytes) return std::nullopt;
    SubDeviceSummary s;
    s.index = Two(data, 0);
    s.card = data[2];
    s.channel = data[3];
    s.manufacturer = Two(data, 4);
    s.device_type = Two(data, 6);
    s.device_id = static_cast<uint32_t>(data[8] << 16 | data[9] << 8 | data[10]);
    s.universal_revision = data[11];
    // Latin-1, padded with blanks or NULs; control characters (which a terminal would act on) as '?'.
    for (size_t i = 0; i < kLongTagBytes; ++i) {
        const uint8_t c = data[kLongTagAt + i];
        if (c != 0 && (c < 0x20 || (c >= 0x7F && c < 0xA0))) {
            s.tag += '?';
        } else if (c < 0x80) {
            s.tag += static_cast<char>(c);
        } else {
            // Here c is 0xA0 or above and becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
            s.tag += static_cast<char>(0xC0 | c >> 6);
            s.tag += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The length 2 is needed, as the set would otherwise end before its NUL. A tag of padding
    // alone gives npos and becomes empty.
    const size_t end = s.tag.find_last_not_of(std::string(" \0", 2));
    s.tag.erase(end == std::string::npos ? 0 : end + 1);
    // NULs between characters survive the trimming and become blanks here.
    std::replace(s.tag.begin(), s.tag.end(), '\0', ' ');
    return s;
}

std::string SubDeviceName(const SubDeviceSummary& summary) {
    return (summary.tag.empty() ? "sub-device" : summary.tag) + " (index " + std::to_string(summary.index) +
           ", card " + std::to_string(summary.card) + ", channel " + std::to_string(summary.channel) + ")";
}

IoSystemReply IoSystemClient::SendOnce(const Bytes& frame, uint8_t command) {
    const LinkReply carried = link_.Transact(frame);
    if (carried.outcome != LinkOutcome::Reply) return {.outcome = carried.outcome, .problem = carried.reason};
    const ParsedReply parsed = ParseReplyFrame(carried.frame, address_, 0, command);
    if (!parsed.frame) return {.outcome = LinkOutcome::Fault, .problem = parsed.fault.reason};
    const Bytes& data = parsed.frame->data;
    // With its top bit set, this byte holds communication error flags and not a response code.
    if (data[0] & kCommunicationError) {
        return {.outcome = LinkOutcome::Fault, .problem = "the I/O system reports a communication error"};
    }
    return {.response_code = data[0], .device_status = data[1], .data = Bytes(data.begin() + 2, data.end())};
}

bool IoSystemClient::Identify(std::string& problem) {
    // Goes to polling address 0 because the long address is not known yet. It uses SendOnce, so a
    // busy answer fails here and is not repeated.
    IoSystemReply reply = SendOnce(BuildRequestFrame(std::nullopt, 0, kIdentityCommand, {}, kPreambles), kIdentityCommand);
    if (reply.outcome == LinkOutcome::Reply && (reply.response_code != 0 || reply.data.size() < kIdentityBytes)) {
        reply.outcome = LinkOutcome::Fault;
        reply.problem = "its identity (command 0) is refused or too short";
    }
    if (reply.outcome != LinkOutcome::Reply) {
        problem = "the I/O system at polling address 0: " + reply.problem;
        return false;
    }
    // The indices start after the two status bytes that SendOnce took off. Bytes 1 and 2 and the
    // 24-bit number in bytes 9 to 11 form the address that Command uses from now on.
    address_ = DeviceAddress{reply.data[1], reply.data[2],
                             static_cast<uint32_t>(reply.data[9] << 16 | reply.data[10] << 8 | reply.data[11])};
    return true;
}

IoSystemReply IoSystemClient::Command(uint8_t command, std::span<const uint8_t> data) {
    // Built once and repeated unchanged, since a repeat of the same request is how a delayed
    // response is collected.
    const Bytes frame = BuildRequestFrame(address_, 0, command, data, kPreambles);
    const auto started = clock_.Now();
    auto back_off = policy_.first_back_off;
    for (;;) {
        IoSystemReply reply = SendOnce(frame, command);
        // A failure of the link returns at once; repeating is for delayed answers.
        if (reply.outcome != LinkOutcome::Reply || !Delayed(reply.response_code)) return reply;
        // The coming wait is counted in, so no sleep runs past the limit. With a limit of 5000 ms,
        // 4500 ms gone and a back-off of 800 ms, it gives up now.
        if (clock_.Now() + back_off - started > policy_.give_up) {
            // The pending response would otherwise stay at the I/O system. The result of the flush
            // is ignored; the caller gets the last delayed reply, marked by gave_up.
            SendOnce(BuildRequestFrame(address_, 0, io_system::kFlushDelayedResponses, {}, kPreambles),
                     io_system::kFlushDelayedResponses);
            reply.gave_up = true;
            reply.problem = "still pending at the I/O system after " +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - started).count()) +
                            " ms (response code " + std::to_string(reply.response_code) +
                            "); its delayed responses were flushed (command 106)";
            return reply;
        }
        clock_.SleepUntil(clock_.Now() + back_off);
        // With a first back-off of 100 ms and a longest of 1000 ms, the waits are 100, 200, 400,
        // 800, 1000 and 1000 ms.
        back_off = std::min(back_off * 2, policy_.longest_back_off);
    }
}

// `direct_device` may be null. It is set to true when command 74 is unknown and is otherwise left
// alone, so the caller must start it at false.
std::optional<IoSystemCapabilities> IoSystemClient::ReadCapabilities(std::string& problem, bool* direct_device) {
    const IoSystemReply reply = Command(io_system::kReadCapabilities, {});
    if (reply.outcome != LinkOutcome::Reply) {
        problem = reply.problem;
        return std::nullopt;
    }
    if (reply.response_code == io_system::kCommandNotImplemented) {
        problem = "the device is no I/O system (it does not know command 74)";
        if (direct_device) *direct_device = true;
        return std::nullopt;
    }
    auto capabilities = reply.response_code == 0 ? ParseCapabilities(reply.data) : std::nullopt;
    if (!capabilities) problem = "command 74 refused (response code " + std::to_string(reply.response_code) + ") or too short";
    return capabilities;
}

std::optional<SubDeviceSummary> IoSystemClient::ReadSummary(uint16_t index, std::string& problem) {
    // The index goes out high byte first: 300 becomes 0x01 0x2C.
    const uint8_t request[] = {static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    const IoSystemReply reply = Command(io_system::kReadSubDeviceSummary, request);
    if (reply.outcome != LinkOutcome::Reply) {
        problem = reply.problem;
        return std::nullopt;
    }
    auto summary = reply.response_code == 0 ? ParseSubDeviceSummary(reply.data) : std::nullopt;
    if (!summary) {
        problem = "command 84 for index " + std::to_string(index) + " refused (response code " +
                  std::to_string(reply.response_code) + ") or too short";
        return std::nullopt;
    }
    // The status comes ahead of the data in the reply, so the parser does not see it and it is
    // filled in here.
    summary->device_status = reply.device_status;
    return summary;
}

}  // namespace hartcomps
