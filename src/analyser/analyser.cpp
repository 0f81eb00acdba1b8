/*
 * Runs the HART slave's side of a transaction on one DeviceState. Transact parses a request frame,
 * stays silent unless it is meant for this device, runs it through Execute and frames the answer
 * from the state as the command left it. Tick moves the simulated time that the readings and the
 * alarm delay depend on, while the remaining methods pass the same state to the settings and
 * measurement functions.
 */
#include "analyser.h"

#include <cmath>

#include "commands.h"
#include "data_link.h"
#include "diagnosis.h"
#include "measurement.h"
#include "settings.h"

namespace analyser {

namespace {

constexpr uint8_t kAddressMask = 0x3F;  // the first address byte without master and burst bits
constexpr uint8_t kReadUniqueIdentifier = 0;

bool IsBroadcast(const RequestFrame& request) {
    return (request.address[0] & kAddressMask) == 0 && request.address[1] == 0 && request.address[2] == 0 &&
           request.address[3] == 0 && request.address[4] == 0;
}

// Short frames carry the polling address; long frames the unique address
// (manufacturer code in six bits, device type, device id), or for command 11
// the broadcast address.
bool AddressedToDevice(const DeviceState& state, const RequestFrame& request) {
    if (!request.long_address) return (request.address[0] & kAddressMask) == state.communication.polling_address;
    // Only command 11 may use the broadcast address; Transact compares the tag afterwards.
    if (request.command == kReadUniqueIdentifierWithTag && IsBroadcast(request)) return true;
    const uint32_t id = state.identity.device_id;
    // Only six bits of the manufacturer code fit beside the master and burst bits, so both sides
    // are masked. A device id of 0x04D2E2 must arrive as 0x04, 0xD2, 0xE2.
    return (request.address[0] & kAddressMask) == (kManufacturerId & kAddressMask) &&
           request.address[1] == kDeviceType && request.address[2] == static_cast<uint8_t>(id >> 16) &&
           request.address[3] == static_cast<uint8_t>(id >> 8) && request.address[4] == static_cast<uint8_t>(id);
}

// The device status of a reply to one master; reporting the cold start
// clears it for that master.
uint8_t DeviceStatus(DeviceState& state, bool primary_master) {
    uint8_t status = DeviceStatusSummary(state, ReadDevice(state).status);
    if (state.configuration_changed) status |= kConfigurationChanged;
    if (state.cold_start[primary_master]) status |= kColdStart;
    state.cold_start[primary_master] = false;
    return status;
}

}  // namespace

std::vector<uint8_t> Analyser::Transact(const std::vector<uint8_t>& request_frame) {
    const auto request = ParseRequest(request_frame);
    if (!request || !AddressedToDevice(state_, *request)) return {};
    if (!request->long_address && request->command != kReadUniqueIdentifier) return {};
    ReplyContent reply;
    if (!request->parity_ok) {
        reply.first_status = kCommunicationErrorBit | kLongitudinalParityError;
    } else {
        if (request->command == kReadUniqueIdentifierWithTag && !TagMatches(state_, request->data)) return {};
        CommandReply answer = Execute(state_, request->command, request->data);
        reply.first_status = answer.response_code;
        reply.data = std::move(answer.data);
    }
    // Taken after Execute, so an accepted write already shows as configuration changed in its own
    // reply.
    reply.device_status = DeviceStatus(state_, request->primary_master());
    return BuildReply(*request, state_.communication.response_preambles, state_.communication.burst_mode == 1, reply);
}

void Analyser::Tick(double seconds) {
    // Written as a negation so that NaN is refused along with zero and negative steps; an infinite
    // step would spoil the time for good.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    state_.process.time += seconds;
    const TransmitterStatus status = ReadDevice(state_).status;
    // The delay counts unbroken time: one tick without a pending alarm sets it back to 0.
    state_.alarm_seconds = AlarmPending(state_, status) ? state_.alarm_seconds + seconds : 0;
}

bool Analyser::Set(const std::string& name, const std::string& value) { return ApplySetting(state_, name, value); }

std::optional<std::string> Analyser::Get(const std::string& name) const { return SettingText(state_, name); }

double Analyser::LoopCurrent() const { return ReadDevice(state_).loop_current; }

// The qualifier is needed because the member's name hides the free function.
bool Analyser::OutputFixed() const { return analyser::OutputFixed(state_); }

std::vector<std::string> Analyser::SettingNames() { return analyser::SettingNames(); }

}  // namespace analyser
