/*
 * Checks write requests against the host's model, puts them in order, sends them through
 * DeviceAccess and turns each result into a report. A batch goes through Order, then CheckAll,
 * then WriteAll: CheckAll tests each value against those set before it, so the order must be
 * settled first, and it fills in the typed values WriteAll sends. ParseValue and Check do the work
 * for one request. All of them share the host's value store, which CheckAll changes for a trial
 * and puts back. Refusals stop a batch before it is sent; failures during sending end up in the
 * reports.
 */
#include "hartcomps/access/write_service.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "hartcomps/access/operation_record.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/value_limits.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_codec.h"

namespace hartcomps {

namespace {

// Compares byte by byte, ignoring case: "Off" equals "OFF", but "Off " does not, so callers trim
// first. The casts keep bytes above 127 from reaching tolower as negative numbers, which is
// undefined.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

// Tries entry texts before the typed conversion, so for an enumeration with entry 5 described as
// "2", the text "2" gives 5. The request's value is set only on success.
std::optional<WriteRefusal> ParseValue(HostModel& host, WriteRequest& request, Language language) {
    const std::string& variable = request.variable;
    const std::string& text = request.text;
    const TypeDefImpl* type = TypeOfVariable(host, variable);
    if (!type) return WriteRefusal{variable, NamedVariable(host, variable, language) + " has no type"};
    if (!type->enum_values.empty()) {
        // The text may match in any of these languages; the parameter `language` only shapes the
        // messages.
        constexpr Language kLanguages[] = {Language::English, Language::German, Language::French, Language::Japanese};
        const std::string typed = Trimmed(text);
        for (const auto& [value, entry] : type->enum_values) {
            const auto* e = ExactlyAs<const EnumValueImpl>(entry.get());
            for (const auto each : kLanguages) {
                if (e && SameText(Trimmed(InLanguage(e->description, each)), typed)) {
                    // The entry's number becomes the value, and the first entry that matches wins.
                    request.value = NaturalValue(host, variable, value);
                    return std::nullopt;
                }
            }
        }
    }
    try {
        // Also reached by an enumeration whose text matched no entry, so its number can be typed
        // instead.
        request.value = ValueFromText(*type, text);
        return std::nullopt;
    } catch (const WireError& e) {
        std::string message = NamedVariable(host, variable, language) + ": " + e.what();
        if (!type->enum_values.empty()) {
            message = NamedVariable(host, variable, language) + ": '" + text + "' is none of its entries; it takes one of:";
            for (const auto& [value, entry] : type->enum_values) {
                const auto* en = ExactlyAs<const EnumValueImpl>(entry.get());
                // One line for each entry, such as "  3  Off"; an entry that is no EnumValueImpl
                // shows its number alone.
                message += "\n  " + std::to_string(value) + "  " +
                           (en ? Trimmed(InLanguage(en->description, language)) : "");
            }
        }
        return WriteRefusal{variable, message};
    }
}

// The first test that fails gives the reason. The request's value is filled in even when the
// limits are not tested or refuse it.
std::optional<WriteRefusal> WriteService::Check(WriteRequest& request, bool device_read) const {
    const std::string named = NamedVariable(host_, request.variable, language_);
    const auto* definition = ComputedVariable(host_, request.variable);
    if (definition && !definition->handling[0]) return WriteRefusal{request.variable, named + " is read-only"};
    // A variable without a write command still passes when an action writes it.
    if (!access_.WriteRoute(request.variable) && !access_.WritesThroughAction(request.variable)) {
        return WriteRefusal{request.variable, named + ": no command writes it"};
    }
    if (auto refusal = ParseValue(host_, request, language_)) return refusal;
    if (!device_read || !check_limits_) return std::nullopt;
    // The result is the text of what is allowed, and nothing when the value fits.
    if (auto allowed = ValueProblem(host_, request.variable, request.value, language_)) {
        return WriteRefusal{request.variable, named + ": " + request.text + " is refused by the host; allowed: " + *allowed};
    }
    return std::nullopt;
}

std::optional<WriteRefusal> WriteService::Order(std::vector<WriteRequest>& requests) const {
    std::vector<std::string> names;
    for (const auto& request : requests) {
        // The lookup by name further down finds the first match, so with a duplicate the second
        // request's value would be lost.
        if (std::find(names.begin(), names.end(), request.variable) != names.end()) {
            return WriteRefusal{request.variable, request.variable + " is given twice"};
        }
        names.push_back(request.variable);
    }
    std::vector<WriteRequest> ordered;
    for (const auto& name : access_.WriteOrder(names)) {
        // WriteOrder must return only names it was given, since the match is used without a test
        // for the end.
        ordered.push_back(*std::find_if(requests.begin(), requests.end(),
                                        [&name](const WriteRequest& r) { return r.variable == name; }));
    }
    requests = std::move(ordered);
    return std::nullopt;
}

// A trial run on the host's own values. It stops at the first refusal, so requests after that one
// keep their values unparsed.
std::optional<WriteRefusal> WriteService::CheckAll(std::vector<WriteRequest>& requests) const {
    // The whole store is kept, and it is put back after a refusal as well as after success.
    const ValueStore kept = *host_.values;
    std::optional<WriteRefusal> refusal;
    for (auto& request : requests) {
        if ((refusal = Check(request, true))) break;
        // Limits of later requests are computed from this value, as if it had already been
        // written.
        host_.values->Set(request.variable, request.value);
    }
    *host_.values = kept;
    return refusal;
}

// Neither parses nor checks the value here; `as_given` serves only the report.
WriteReport WriteService::Write(const std::string& variable, const host::Variant& value, const std::string& as_given) {
    return WriteAll({{variable, as_given, value}}).front();  // nothing skipped: one report
}

// Works through a list of open requests. With A, B and C where A's command also carries C, the
// first round sends A with C and the second sends B, so the reports come as A, C, B.
std::vector<WriteReport> WriteService::WriteAll(const std::vector<WriteRequest>& requests,
                                                const std::function<void(const WriteReport&)>& written,
                                                const std::function<bool(const WriteRequest&)>& skip) {
    std::vector<WriteReport> reports;
    std::map<std::string, std::string> before;  // the values before, for the history
    if (access_.recorder) {
        // Taken for the whole batch before the first send, because an earlier write may refresh a
        // later request's variable.
        for (const auto& request : requests) before[request.variable] = ShownValue(host_, request.variable, language_);
    }
    const auto done = [&](WriteReport report) {
        // Recording comes first so that the report passed to `written` already holds its record
        // error. Requests not sent after a lost link are recorded here too, with that error.
        report.record_error = Record(report, before[report.variable]);
        if (written) written(report);
        reports.push_back(std::move(report));
    };
    std::vector<const WriteRequest*> left;
    for (const auto& request : requests) left.push_back(&request);
    bool lost = access_.LinkLost();
    while (!left.empty()) {
        // Refers to the caller's request, not to the list entry, so it outlives the erase below.
        const WriteRequest& request = *left.front();
        left.erase(left.begin());
        if (skip && skip(request)) continue;
        if (lost) {
            WriteReport report = Report(request, {{}, "not sent: the link was lost"}, false);
            // Report leaves the value empty for a failure that was not read back, so it is filled
            // in here.
            report.value = ShownValue(host_, request.variable, language_);  // the device's, as read before
            done(std::move(report));
            continue;
        }
        std::vector<std::string> names;
        for (const auto* other : left) names.push_back(other->variable);
        std::vector<const WriteRequest*> carried;
        std::vector<std::pair<std::string, host::Variant>> along;
        for (const auto& name : access_.WrittenAlong(request.variable, names)) {
            const auto at = std::find_if(left.begin(), left.end(), [&](const auto* r) { return r->variable == name; });
            // A request skipped here stays in the list and is asked about again at its own turn.
            if (skip && skip(**at)) continue;
            carried.push_back(*at);
            along.emplace_back(name, (*at)->value);
            // Taken off the list so that it is not sent a second time; its pointer and value had
            // to be copied first.
            left.erase(at);
        }
        const AccessResult result = access_.Write(request.variable, request.value, along);
        // The requests of this send are still reported from its result; only those left over count
        // as not sent.
        lost = access_.LinkLost();
        done(Report(request, result, true));
        for (const auto* other : carried) done(Report(*other, result, false));
    }
    return reports;
}

// Empty both when the write was recorded and when there is no recorder.
std::string WriteService::Record(const WriteReport& report, const std::string& before) const {
    if (!access_.recorder) return "";
    OperationRecord record{OperationKind::kWrite, report.variable, report.error.empty() ? "done" : report.error,
                           report.response_code, {{report.variable, before, report.value.value_or("")}}, ""};
    // Report sets these flags only after a successful result, so the note replaces "done" and not
    // an error.
    if (report.changed || report.warning) record.outcome = report.note;
    return RecordOperation(access_.recorder, record);
}

WriteReport WriteService::Report(const WriteRequest& request, const AccessResult& result, bool named) const {
    const std::string& variable = request.variable;
    WriteReport report;
    // A send that was refused or got no answer has no response code to show.
    if (result.reply.answered && result.reply.refused.empty()) report.response_code = result.reply.response_code;
    report.variable = variable;
    report.label = NamedVariable(host_, variable, language_);
    report.as_given = request.text;
    report.error = result.error;
    report.outcome_unknown = result.outcome_unknown;
    if (!result.Ok()) {
        // Without a read back the host cannot tell what the device holds, so the value stays
        // empty.
        if (result.read_back) report.value = ShownValue(host_, variable, language_);
        return report;
    }
    report.value = ShownValue(host_, variable, language_);
    if (!named) return report;  // carried along: the named request reports the rest
    report.changed = result.changed;
    // A changed value takes precedence over a warning, so a report has at most one of the two
    // flags, with the reason in the note.
    report.warning = result.warning && !result.changed;
    if (result.changed || result.warning) report.note = result.note;
    for (const auto& refreshed : result.refreshed) {
        report.refreshed.push_back({refreshed, ShownValue(host_, refreshed, language_)});
    }
    report.refresh_error = result.refresh_error;
    return report;
}

}  // namespace hartcomps
