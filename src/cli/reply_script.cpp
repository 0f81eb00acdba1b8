/*
 * Turns the texts given to --reply into ScriptedDevice steps in two stages. Spelling takes a text
 * apart on its own and needs no host, which lets CheckReplySpelling refuse bad syntax without a
 * loaded description. ReplySteps runs Spelling again, then looks up the command and types the
 * values against the host. Errors found in both stages go through Bad, which throws a UsageError
 * that quotes the step.
 */
#include "reply_script.h"

#include <charconv>
#include <optional>

#include "hartcomps/model/commands.h"
#include "device_commands.h"
#include "options.h"
#include "suggest.h"

namespace cli {

namespace {

// One step as written: the command and its parts, numbers already read.
struct ReplySpelling {
    int32_t command = 0;
    hartcomps::DeviceReply reply{};
    // Kept as text because a value's type is known only once ReplySteps has the host.
    std::vector<std::pair<std::string, std::string>> values;  // NAME, VALUE as written
};

// Does not return, so callers may dereference an optional right after the check that calls it.
[[noreturn]] void Bad(const std::string& step, const std::string& why) {
    throw UsageError("--reply " + step + ": " + why);
}

// A whole number, decimal or 0x hex, from `lowest` to `highest`.
std::optional<int64_t> Number(std::string_view text, int64_t lowest, int64_t highest) {
    int base = 10;
    // A bare 0x is too short for the prefix test: it is read as decimal, stops at the x and is
    // refused. For 0x10 the prefix goes, and 10 in base 16 gives 16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    int64_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n, base);
    // The whole text has to be used up, so 8x is refused although from_chars reads the 8. Overflow
    // arrives in r.ec, and a minus sign is read but then falls below a lowest of 0.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n < lowest || n > highest) {
        return std::nullopt;
    }
    return n;
}

// The cast loses nothing while highest is at most 255, which the calls in Spelling keep to.
uint8_t Byte(const std::string& step, const std::string& key, const std::string& text, int64_t highest,
             const char* meaning) {
    const auto n = Number(text, 0, highest);
    if (!n) Bad(step, key + " wants " + meaning + ", 0 to " + std::to_string(highest) + ", got '" + text + "'");
    return static_cast<uint8_t>(*n);
}

ReplySpelling Spelling(const std::string& step) {
    // The first colon splits, so a VALUE may hold further colons.
    const auto colon = step.find(':');
    if (colon == std::string::npos) Bad(step, "wants COMMAND:WHAT, e.g. 144:rc=8 or 145:comm=0x10");
    ReplySpelling s;
    const auto command = Number(std::string_view(step).substr(0, colon), 0, 255);
    if (!command) Bad(step, "the command is a number from 0 to 255, got '" + step.substr(0, colon) + "'");
    s.command = static_cast<int32_t>(*command);
    const std::string what = step.substr(colon + 1);
    bool silent = false;
    size_t parts = 0;
    // An empty WHAT still gives one empty part, and so does a trailing comma; both end in Bad. For
    // rc=8 the comma falls back to the size, 4, start becomes 5 and the loop ends with parts at 1.
    for (size_t start = 0; start <= what.size(); ++parts) {
        const size_t comma = std::min(what.find(',', start), what.size());
        const std::string part = what.substr(start, comma - start);
        start = comma + 1;
        const auto eq = part.find('=');
        if (part == "silent") {
            silent = true;
        } else if (part == "ok") {
        } else if (eq == std::string::npos || eq == 0) {
            Bad(step, "'" + part + "' is none of rc=N, comm=N, status=N, NAME=VALUE, silent, ok");
        } else if (const std::string key = part.substr(0, eq), value = part.substr(eq + 1); key == "rc") {
            s.reply.response_code = Byte(step, key, value, 127, "a response code");
        } else if (key == "comm") {
            s.reply.comm_status = Byte(step, key, value, 127, "the communication error bits");
        } else if (key == "status") {
            s.reply.device_status = Byte(step, key, value, 255, "the device status byte");
        } else {
            s.values.emplace_back(key, value);
        }
    }
    // The count includes ok and repeats, so silent,ok is refused as well.
    if (silent && parts > 1) Bad(step, "silent is a reply of its own: no answer carries nothing else");
    s.reply.answered = !silent;
    return s;
}

}  // namespace

void CheckReplySpelling(const std::string& step) { Spelling(step); }

std::vector<hartcomps::ScriptedDevice::Step> ReplySteps(hartcomps::HostModel& host,
                                                        const std::vector<std::string>& steps,
                                                        hartcomps::Language language) {
    std::vector<hartcomps::ScriptedDevice::Step> out;
    for (const std::string& step : steps) {
        ReplySpelling s = Spelling(step);
        const auto item = host.FindCommand(s.command);
        if (item) host.EnsureComputed(item);
        const auto* command = item ? hartcomps::ExactlyAs<const hartcomps::CommandDefImpl>(item->DefinitionObject().get())
                                   : nullptr;
        if (!command) Bad(step, "the description has no command " + std::to_string(s.command));
        hartcomps::DeviceReply& reply = s.reply;
        // ReplyDataValid is asked only about an answered reply without a communication error. The
        // result is settled before the values are typed, so values on a reply that takes none are
        // refused rather than dropped.
        reply.values_taken =
            reply.answered && reply.comm_status == 0 && hartcomps::ReplyDataValid(*command, reply.response_code);
        if (!reply.values_taken && !s.values.empty()) {
            Bad(step, !reply.answered          ? "no answer brings no values"
                      : reply.comm_status != 0 ? "a reply with a communication error brings no values"
                                               : "response code " + std::to_string(reply.response_code) +
                                                     " is an error of command " + std::to_string(s.command) +
                                                     ": its reply brings no values");
        }
        hartcomps::ScriptedDevice::Step scripted{s.command, reply, {}};
        for (const auto& [name, text] : s.values) {
            // A UsageError from these calls is caught and thrown again through Bad, which puts the
            // step's text in front of it.
            try {
                RequireVariables(host, {name});
                scripted.values.emplace_back(name, TypedValue(host, name, text, language));
            } catch (const UsageError& e) {
                Bad(step, e.what());
            }
        }
        // Steps stay in the order given, repeats of a command included.
        out.push_back(std::move(scripted));
    }
    return out;
}

}  // namespace cli
