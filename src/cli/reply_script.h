// --reply: scripted replies for the sends of a traced or run method. Each
// step is COMMAND:WHAT, WHAT a comma-separated list of
//   rc=N       the response code (0 to 127)
//   comm=N     a communication error: the status bits 0x01 to 0x7F
//   status=N   the device status byte (0 to 255)
//   NAME=VALUE a value the reply brings into the host (a number, an
//              enumeration entry's text, a text or a date)
//   silent     no answer at all
//   ok         success, nothing changed
// Numbers are decimal or 0x hex. A send takes the first step left for its
// command; a send without one is answered as without --reply.
#pragma once

#include <string>
#include <vector>

#include "hartcomps/model/display_text.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/runtime/method_runtime.h"

namespace cli {

// Checks the spelling of one step (UsageError when it is wrong); what it
// names is checked against the description by ReplySteps.
void CheckReplySpelling(const std::string& step);

// The steps, checked against the description: a declared command, declared
// variables, values of their types, and no values in a reply that cannot
// bring any (no answer, a communication error, an error response code).
// UsageError for the first one that is wrong.
std::vector<hartcomps::ScriptedDevice::Step> ReplySteps(hartcomps::HostModel& host,
                                                        const std::vector<std::string>& steps,
                                                        hartcomps::Language language);

}  // namespace cli
