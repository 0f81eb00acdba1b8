// The command set of the analyser: universal commands 0 to 19, the
// common-practice commands 34 to 109 and the device-specific commands 144 and
// 145. Every reply carries the command's full reply data with the values the
// device holds after the command, also when the response code refuses it;
// only a reply of 144 or 145 whose parameter index is missing or unknown
// carries no data.
#pragma once

#include <cstdint>
#include <span>

#include "device_state.h"
#include "parameters.h"

namespace analyser {

constexpr uint8_t kReadUniqueIdentifierWithTag = 11;

// Runs `command`; an accepted write (response code 0 or a warning) sets the
// configuration-changed flag.
CommandReply Execute(DeviceState& state, uint8_t command, std::span<const uint8_t> data);

// Command 11 is answered only when its request names the device's tag.
bool TagMatches(const DeviceState& state, std::span<const uint8_t> data);

}  // namespace analyser
