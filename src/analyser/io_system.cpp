/*
 * Simulates a HART I/O system that owns many analysers, spread over cards and channels, and
 * answers master requests on their behalf. Answer parses and checks the address, and Execute
 * selects the command. Commands 75 and 77 reach the sub-devices through Forward, which completes
 * the frame and offers it to the stations on one loop. loops_ keeps the traffic counters and the
 * time at which each line is free again. With line timing on, command 77 leaves its result in
 * pending_ until the master repeats the same request.
 */
#include "io_system.h"

#include <algorithm>
#include <span>

#include "data_link.h"
#include "response_codes.h"

namespace analyser {

namespace {

constexpr size_t kMostDevices = 1000;
constexpr size_t kMostPerChannel = 15;
constexpr uint8_t kExpansionCode = 254;
constexpr uint8_t kIoSystemUniversalRevision = 7;
constexpr uint8_t kIoSystemRevision = 1;
constexpr uint8_t kPrimaryMasterMode = 1;
constexpr uint8_t kRetryCount = 3;
constexpr uint8_t kReplyPreambles = 5;
constexpr uint8_t kFewestPreambles = 5;
constexpr uint8_t kMostPreambles = 20;
constexpr uint8_t kProcessAutomationProfile = 1;
constexpr uint8_t kAddressMask = 0x3F;
constexpr size_t kLongTagBytes = 32;
constexpr size_t kMostReplyData = 253;  // the byte count less the two status bytes
// An answer nobody came back for is dropped after this.
constexpr auto kUncollectedFor = std::chrono::seconds(60);
const char kIoSystemTag[] = "ZORQLT I/O SYSTEM";

enum Command : uint8_t {
    kIdentity = 0,
    kReadCapabilities = 74,
    kPollSubDevice = 75,
    kSendToSubDevice = 77,
    kReadSummary = 84,
    kReadStatistics = 85,
    kFlushDelayed = 106,
};

// Writes the high byte first: 0x012C becomes 01 2C. PutThree does the same for the low 24 bits and
// drops anything above them.
void PutTwo(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutThree(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 16));
    PutTwo(out, static_cast<uint16_t>(value));
}

// Writes exactly 32 bytes: shorter tags are padded with spaces, longer ones are cut.
void PutLongTag(Bytes& out, const std::string& tag) {
    for (size_t i = 0; i < kLongTagBytes; ++i) out.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : ' ');
}

bool AddressedToIoSystem(const RequestFrame& request) {
    // In the short form only command 0 at polling address 0 is accepted; other commands need the
    // long address.
    if (!request.long_address) return (request.address[0] & kAddressMask) == 0 && request.command == kIdentity;
    // The mask removes the master and burst bits and with them the top two bits of the
    // manufacturer code, so both sides are masked. 0x4F becomes 0x0F, which a first byte of 0x8F
    // matches.
    return (request.address[0] & kAddressMask) == (kManufacturerId & kAddressMask) &&
           request.address[1] == kIoSystemDeviceType && request.address[2] == static_cast<uint8_t>(kIoSystemDeviceId >> 16) &&
           request.address[3] == static_cast<uint8_t>(kIoSystemDeviceId >> 8) &&
           request.address[4] == static_cast<uint8_t>(kIoSystemDeviceId);
}

// A reply frame without its preambles and its checksum.
Bytes FrameBody(const Bytes& reply) {
    // Skips however many preambles there are; the delimiter is the first byte that is not 0xFF.
    // The checksum is the last byte of the reply.
    auto start = std::find_if(reply.begin(), reply.end(), [](uint8_t b) { return b != 0xFF; });
    if (start == reply.end()) return {};
    return Bytes(start, reply.end() - 1);
}

// The response code and device status of a sub-device's frame (as FrameBody gives it).
size_t StatusOffset(const Bytes& frame) { return 1 + ((frame[0] & 0x80) ? 5 : 1) + 2; }

// The frame a 77 request carries (after card, channel and preambles), parsed.
std::optional<RequestFrame> Embedded(const Bytes& data) {
    // data must hold at least the three leading bytes. The request carries its frame without a
    // parity byte, which ParseRequest insists on, so one is computed and appended first.
    Bytes frame(data.begin() + 3, data.end());
    frame.push_back(LongitudinalParity(frame));
    return ParseRequest(frame);
}

}  // namespace

// Returns the reason a layout cannot be built, or an empty string when it can. The test for zero
// cards or channels has to come before the division by loops.
std::string LayoutProblem(const IoSystemLayout& layout) {
    if (layout.devices == 0 || layout.devices > kMostDevices) {
        return "an I/O system holds 1 to " + std::to_string(kMostDevices) + " devices";
    }
    if (layout.cards == 0 || layout.channels == 0) return "an I/O system has at least one card and one channel";
    const size_t loops = size_t{layout.cards} * layout.channels;
    // Rounds up to the fullest channel: 30 devices on 2 channels give 15 and pass, 31 give 16 and
    // are refused.
    if ((layout.devices + loops - 1) / loops > kMostPerChannel) {
        return std::to_string(layout.devices) + " devices on " + std::to_string(loops) + " channels: at most " +
               std::to_string(kMostPerChannel) + " devices share a channel";
    }
    if (layout.max_delayed < 2) return "an I/O system keeps at least 2 delayed responses";
    return "";
}

std::string DefaultSubDeviceTag(size_t index) { return "LF-" + std::to_string(100 + index); }

// Expects a layout that LayoutProblem accepts, since zero loops would divide by zero. Loops are
// filled one after another: 20 devices on 8 loops make 3 per loop, so index 7 goes to loop 2 with
// polling address 1, and the last loop stays empty.
IoSystem::IoSystem(const IoSystemLayout& layout) : layout_(layout) {
    const size_t loops = size_t{layout.cards} * layout.channels;
    const size_t per_loop = (layout.devices + loops - 1) / loops;
    for (size_t i = 0; i < layout.devices; ++i) {
        const size_t loop = i / per_loop;
        SubDevice sub;
        sub.card = static_cast<uint8_t>(loop / layout.channels);
        sub.channel = static_cast<uint8_t>(loop % layout.channels);
        sub.analyser = std::make_unique<Analyser>();
        const std::string default_id = *sub.analyser->Get("device_id");
        // Adding i + 1 gives each sub-device its own id, so long addresses stay distinct.
        sub.analyser->Set("device_id", std::to_string(std::stoul(default_id) + i + 1));
        sub.analyser->Set("tag", DefaultSubDeviceTag(i + 1));
        // Devices sharing a loop are told apart by their polling addresses.
        sub.analyser->Set("polling_address", std::to_string(i % per_loop));
        // The analyser lives on the heap, so its address stays the same when sub is moved into the
        // vector and when the vector grows.
        sub.station = std::make_unique<Station>(*sub.analyser);
        sub_devices_.push_back(std::move(sub));
    }
}

// An empty result means silence: the bytes were no request, or were meant for another device. A
// request with bad parity is answered with status 0x88 and is not executed.
Bytes IoSystem::Answer(const Bytes& request, Clock::time_point now) {
    const auto frame = ParseRequest(request);
    if (!frame || !AddressedToIoSystem(*frame)) return {};
    ReplyContent content;
    if (!frame->parity_ok) {
        content.first_status = kCommunicationErrorBit | kLongitudinalParityError;
    } else {
        Outcome outcome = Execute(frame->command, frame->data, now);
        content.first_status = outcome.code;
        content.data = std::move(outcome.data);
    }
    return BuildReply(*frame, kReplyPreambles, false, content);
}

IoSystem::Outcome IoSystem::Execute(uint8_t command, const Bytes& data, Clock::time_point now) {
    switch (command) {
        case kIdentity: {
            Bytes out = {kExpansionCode, kManufacturerId, kIoSystemDeviceType, kReplyPreambles,
                         kIoSystemUniversalRevision, kIoSystemRevision, 1, 0, 0};
            PutThree(out, kIoSystemDeviceId);
            out.insert(out.end(), {0, 0, 0, 0, 0, kManufacturerId, 0, kManufacturerId, kProcessAutomationProfile});
            return {0, out};
        }
        case kReadCapabilities: return Capabilities();
        case kPollSubDevice: return PollSubDevice(data);
        case kSendToSubDevice: return SendToSubDevice(data, now);
        case kReadSummary: return Summary(data);
        case kReadStatistics: return Statistics(data);
        // Discards running and finished responses alike. What the sub-devices have already done,
        // the counters and the line times stay as they are.
        case kFlushDelayed: pending_.clear(); return {};
        default: return {kCommandNotImplemented, {}};
    }
}

IoSystem::Outcome IoSystem::Capabilities() const {
    const size_t loops = size_t{layout_.cards} * layout_.channels;
    Bytes out = {layout_.cards, layout_.channels, static_cast<uint8_t>((Devices() + loops - 1) / loops)};
    // The extra one is the I/O system itself, which Summary lists as index 0.
    PutTwo(out, static_cast<uint16_t>(Devices() + 1));
    out.insert(out.end(), {layout_.max_delayed, kPrimaryMasterMode, kRetryCount});
    return {0, out};
}

IoSystem::Outcome IoSystem::Summary(const Bytes& data) const {
    if (data.size() < 2) return {kTooFewDataBytes, {}};
    const size_t index = size_t{data[0]} << 8 | data[1];
    // An index equal to Devices() is valid, because sub-devices count from 1 here and sit at index
    // - 1 in the vector.
    if (index > Devices()) return {kInvalidSelection, {}};
    Bytes out;
    PutTwo(out, static_cast<uint16_t>(index));
    if (index == 0) {
        out.insert(out.end(), {0, 0, 0, kManufacturerId, 0, kIoSystemDeviceType});
        PutThree(out, kIoSystemDeviceId);
        out.push_back(kIoSystemUniversalRevision);
        PutLongTag(out, kIoSystemTag);
        out.push_back(kIoSystemRevision);
    } else {
        const SubDevice& sub = sub_devices_[index - 1];
        out.insert(out.end(), {sub.card, sub.channel, 0, kManufacturerId, 0, kDeviceType});
        PutThree(out, static_cast<uint32_t>(std::stoul(*sub.analyser->Get("device_id"))));
        out.push_back(kUniversalRevision);
        PutLongTag(out, *sub.analyser->Get("tag"));
        out.push_back(kTransmitterRevision);
    }
    out.push_back(kProcessAutomationProfile);
    out.insert(out.end(), {0, kManufacturerId});
    return {0, out};
}

// Cards and channels count from 0. The result 0 means accepted, which lets callers test the
// refusal directly in an if.
uint8_t IoSystem::CheckChannel(uint8_t card, uint8_t channel) const {
    if (card >= layout_.cards) return kInvalidCard;
    if (channel >= layout_.channels) return kInvalidChannel;
    return 0;
}

IoSystem::Outcome IoSystem::Statistics(const Bytes& data) const {
    if (data.size() < 2) return {kTooFewDataBytes, {}};
    if (const uint8_t refusal = CheckChannel(data[0], data[1])) return {refusal, {}};
    Bytes out = {data[0], data[1]};
    // A loop that has carried no request has no entry yet; find reports zeros for it without
    // creating one.
    const auto loop = loops_.find({data[0], data[1]});
    PutTwo(out, loop == loops_.end() ? 0 : loop->second.requests);
    PutTwo(out, loop == loops_.end() ? 0 : loop->second.replies);
    out.insert(out.end(), 6, 0);  // no other masters, no burst frames on a simulated loop
    return {0, out};
}

// Sends one frame, given without preambles and parity, over a loop. On success the data are card,
// channel and the reply frame without preambles and parity; otherwise just card and channel. ready
// may be null; if given, it receives the time at which the exchange is over.
IoSystem::Outcome IoSystem::Forward(uint8_t card, uint8_t channel, uint8_t preambles, const Bytes& frame,
                                    Clock::time_point now, Clock::time_point* ready) {
    // Brings the preamble count into 5 to 20: 0 becomes 5 and 30 becomes 20.
    Bytes request(std::clamp(preambles, kFewestPreambles, kMostPreambles), 0xFF);
    request.insert(request.end(), frame.begin(), frame.end());
    request.push_back(LongitudinalParity(frame));
    Loop& loop = loops_[{card, channel}];
    ++loop.requests;
    Bytes reply;
    for (SubDevice& sub : sub_devices_) {
        // An empty answers_left does not compare equal to 0, so such a sub-device answers without
        // limit, while a count of 0 keeps it silent.
        if (sub.card != card || sub.channel != channel || sub.answers_left == 0u) continue;
        Bytes answer = sub.station->Answer(request);
        if (answer.empty()) continue;
        if (sub.answers_left) --*sub.answers_left;
        reply = std::move(answer);
        // The first station to answer ends the search, so later sub-devices on the loop do not see
        // the request.
        break;
    }
    // An exchange starts when the line is free: with now at 10, the line busy until 12 and a line
    // time of 1, it ends at 13. This comes before the test for an empty reply, so a request
    // without an answer occupies the line too.
    loop.free_at = std::max(now, loop.free_at) + LineTime(request, reply);
    if (ready) *ready = loop.free_at;
    if (reply.empty()) return {kDelayedResponseDead, {card, channel}};
    ++loop.replies;
    Bytes body = FrameBody(reply);
    // The response code sits at index 4 in a short frame and 8 in a long one, with the device
    // status right after it.
    const size_t status_at = StatusOffset(body);
    if (body.size() > status_at + 1) {
        for (SubDevice& sub : sub_devices_) {
            if (sub.card == card && sub.channel == channel) sub.last_status = body[status_at + 1];
        }
    }
    // Card and channel take two bytes of the reply, so a body may have at most 251.
    if (body.size() + 2 > kMostReplyData) return {kSubDeviceResponseTooLong, {card, channel}};
    Bytes out = {card, channel};
    out.insert(out.end(), body.begin(), body.end());
    return {0, out};
}

// Looks for a sub-device by polling address with a short command 0 frame and returns its identity
// data directly, without going through pending_. The exchange still counts in the loop's
// statistics.
IoSystem::Outcome IoSystem::PollSubDevice(const Bytes& data) {
    if (data.size() < 3) return {kTooFewDataBytes, {}};
    if (const uint8_t refusal = CheckChannel(data[0], data[1])) return {refusal, {}};
    const Bytes frame = {kShortRequestDelimiter, static_cast<uint8_t>(kPrimaryMasterBit | (data[2] & kAddressMask)),
                         kIdentity, 0};
    const Outcome forwarded = Forward(data[0], data[1], kFewestPreambles, frame, Clock::time_point{}, nullptr);
    // Whatever made Forward fail, the master is told that no sub-device was found.
    if (forwarded.code != 0) return {kNoSubDeviceFound, {}};
    // The sub-device's command 0 data follow its response code and status.
    const Bytes& body = forwarded.data;
    // Skips card and channel, then the header, then the two status bytes: 2 + 4 + 2 puts the data
    // of a short reply at index 8. The min below keeps the start inside a shorter body.
    const size_t data_at = 2 + StatusOffset(Bytes(body.begin() + 2, body.end())) + 2;
    return {0, Bytes(body.begin() + static_cast<std::ptrdiff_t>(std::min(data_at, body.size())), body.end())};
}

// Without line timing the sub-device's answer is returned directly. With it, the first request
// starts a delayed response, and repeating the identical request reports it as running until the
// line time is over, then collects the answer once.
IoSystem::Outcome IoSystem::SendToSubDevice(const Bytes& data, Clock::time_point now) {
    // card, channel, preambles, delimiter, address (at least 1), command, byte count
    if (data.size() < 7) return {kTooFewDataBytes, {}};
    const uint8_t card = data[0], channel = data[1];
    if (const uint8_t refusal = CheckChannel(card, channel)) return {refusal, {card, channel}};
    const Bytes frame(data.begin() + 3, data.end());
    const auto embedded = Embedded(data);
    if (!embedded) return {kTooFewDataBytes, {card, channel}};
    if (!layout_.line_timing) return Forward(card, channel, data[2], frame, now, nullptr);

    // Runs before the search, so an expired answer is not handed out and its slot is free again;
    // the same request then starts a new exchange.
    std::erase_if(pending_, [&](const Pending& p) { return p.ready + kUncollectedFor < now; });
    for (auto p = pending_.begin(); p != pending_.end(); ++p) {
        // Compares the whole request, preamble count included. A repeat with another preamble
        // count is not a match and ends in the conflict check below.
        if (p->request != data) continue;
        if (now < p->ready) return {kDelayedResponseRunning, {card, channel}};
        // The answer is moved out first, because erase invalidates p.
        Outcome done{p->code, std::move(p->answer)};
        pending_.erase(p);
        return done;
    }
    for (const Pending& p : pending_) {
        const auto other = Embedded(p.request);
        // The same command to the same address on the same loop, but not the identical request:
        // two such exchanges may not be pending together.
        if (p.request[0] == card && p.request[1] == channel && other && other->command == embedded->command &&
            other->long_address == embedded->long_address && other->address == embedded->address) {
            return {kDelayedResponseConflict, {card, channel}};
        }
    }
    // Checked only for new requests, so finished answers can still be collected when the list is
    // full.
    if (pending_.size() >= layout_.max_delayed) return {kBusy, {card, channel}};
    Pending started;
    started.request = data;
    // The sub-device executes the command now, before the master hears that the response was
    // initiated; ready only holds back its answer.
    Outcome outcome = Forward(card, channel, data[2], frame, now, &started.ready);
    started.code = outcome.code;
    started.answer = std::move(outcome.data);
    pending_.push_back(std::move(started));
    return {kDelayedResponseInitiated, {card, channel}};
}

}  // namespace analyser
