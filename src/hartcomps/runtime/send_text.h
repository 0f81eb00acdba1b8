// How a send shows in a transcript: the command, the parameter behind an
// indexed command (144, 145), and the reply's status in the description's words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hartcomps/model/display_text.h"
#include "hartcomps/runtime/method_runtime.h"

namespace hartcomps {

class HostModel;

// "145 (v_zellkonstante) -> response 0, communication 0, device status 80 (A
// modification ...; Field device has more status available)".
std::string SendText(const HostModel& host, Language language, int32_t command, const DeviceReply& reply);

// The variable that the index value of the command as last computed selects,
// or nothing for a command without an INDEX field. Computes nothing.
std::optional<std::string> IndexedParameter(const HostModel& host, int32_t command);

}  // namespace hartcomps
