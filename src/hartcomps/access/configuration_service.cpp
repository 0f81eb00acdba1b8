/*
 * Reads, compares, loads and records configurations on top of the device access and the host's
 * value store. A load takes two steps: PlanLoad finds what differs and may be written, then Load
 * writes it in the planned order, reads the device back and compares it with the file. Both must
 * be given the same file, since Load looks up each planned variable in it again. Texts and limit
 * checks borrow the host's store: the configuration is applied to it and the saved copy put back.
 * Comparisons, loads and snapshots are also passed to RecordOperation.
 */
#include "hartcomps/access/configuration_service.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "hartcomps/access/device_access.h"
#include "hartcomps/access/device_profile.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/value_limits.h"
#include "hartcomps/model/value_text.h"

namespace hartcomps {

namespace {

using Json = nlohmann::ordered_json;

// What a and b mean depends on the caller: the two configurations in a comparison, the device's
// and the file's value in a plan or after a load.
Json DifferencesJson(const std::vector<Difference>& differences) {
    Json list = Json::array();
    for (const auto& d : differences) list.push_back({{"variable", d.variable}, {"label", d.label}, {"a", d.a}, {"b", d.b}});
    return list;
}

}  // namespace

ConfigurationRead ReadConfigurationValues(DeviceAccess& access, const std::vector<std::string>& variables) {
    // Only variables not read yet are asked for. The read must come before the call of Unread
    // below, which then names what is still missing.
    const AccessResult result = access.ReadEach(access.NotRead(variables));
    return {result.error, access.Unread(variables)};
}

std::string ShownIn(HostModel& host, const Configuration& configuration, const std::string& variable,
                    Language language) {
    // The whole store is copied because ApplyTo sets every value, unit and connection setting, not
    // just the variable shown.
    const ValueStore kept = *host.values;
    configuration.ApplyTo(host);
    // Without the test, a variable the configuration lacks would be shown with the value the host
    // happens to hold.
    const std::string text = configuration.Find(variable) ? ShownValue(host, variable, language) : "(not in it)";
    *host.values = kept;
    return text;
}

bool SameValue(const host::Variant* a, const host::Variant* b) {
    // At least one side is null here, so this is true only when both are: two missing values are
    // equal, a missing and a present one are not.
    if (!a || !b) return a == b;
    return SameValue(*a, *b);
}

ConfigurationDiff CompareConfigurations(HostModel& host, DeviceAccess& access, const std::vector<std::string>& variables,
                                        const Configuration& a, const Configuration& b, Language language) {
    ConfigurationDiff diff;
    std::vector<std::string> settings, computed;
    for (const auto& variable : variables) {
        const auto role = RoleOf(host, access, variable);
        if (role == ConfigurationRole::kMeasured) continue;
        const auto missing = [&variable](const Configuration& c) {
            return std::find(c.incomplete.begin(), c.incomplete.end(), variable) != c.incomplete.end();
        };
        // A value that was not read is unknown rather than different, so it is neither compared
        // nor counted. Only settings are reported this way.
        if (missing(a) || missing(b)) {
            if (role == ConfigurationRole::kSetting) diff.not_compared.push_back(variable);
            continue;
        }
        if (SameValue(a.Find(variable), b.Find(variable))) continue;
        (role == ConfigurationRole::kSetting ? settings : computed).push_back(variable);
    }
    const auto difference = [&](const std::string& variable) {
        Difference d{variable, NamedVariable(host, variable, language), "", ""};
        d.a = ShownIn(host, a, variable, language);
        d.b = ShownIn(host, b, variable, language);
        return d;
    };
    for (const auto& variable : settings) diff.settings.push_back(difference(variable));
    for (const auto& variable : computed) diff.computed.push_back(difference(variable));
    const Json document = {{"settings", DifferencesJson(diff.settings)},
                           {"computed", DifferencesJson(diff.computed)},
                           {"not_compared", diff.not_compared}};
    // Only settings count: with no differing setting and two differing computed values the outcome
    // is "the same", while the document still lists both.
    const std::string outcome = diff.settings.empty() ? "the same" : std::to_string(diff.settings.size()) + " differ";
    diff.record_error = RecordOperation(access.recorder, {OperationKind::kDiff, a.read_at + " | " + b.read_at, outcome,
                                                          std::nullopt, {}, document.dump()});
    return diff;
}

// Compares only what makes two devices the same kind. Software revision, device id and tag may
// differ, so a file from one device can go into another of its kind. No value means the kinds
// match.
std::optional<std::string> OtherDevice(const Configuration& file, const Configuration& device) {
    const DeviceIdentity& f = file.device;
    const DeviceIdentity& d = device.device;
    if (f.manufacturer_id == d.manufacturer_id && f.device_type == d.device_type &&
        f.device_revision == d.device_revision) {
        return std::nullopt;
    }
    return "made for manufacturer " + std::to_string(f.manufacturer_id) + ", device type " +
           std::to_string(f.device_type) + ", revision " + std::to_string(f.device_revision) + "; the device is " +
           std::to_string(d.manufacturer_id) + ", " + std::to_string(d.device_type) + ", revision " +
           std::to_string(d.device_revision);
}

LoadPlan PlanLoad(HostModel& host, DeviceAccess& access, const Configuration& file, const Configuration& device,
                  Language language, bool check_limits) {
    LoadPlan plan;
    // What differs and can be written, checked against the limits that the
    // file's own values give. The locking code is never written.
    std::vector<std::string> writable;
    for (const auto& [variable, value] : file.values) {
        if (variable == kLockingCode) continue;
        if (RoleOf(host, access, variable) != ConfigurationRole::kSetting) continue;
        // A variable the device's configuration does not hold gives a null here, which counts as
        // different, so it is planned for writing.
        if (!SameValue(&value, device.Find(variable))) writable.push_back(variable);
    }
    if (check_limits) {
        const ValueStore kept = *host.values;
        // A limit may follow another setting. Applying the file whole checks each value against
        // the limits that will hold after the load, not those of the device's present values.
        file.ApplyTo(host);
        for (const auto& variable : writable) {
            if (auto allowed = ValueProblem(host, variable, *file.Find(variable), language)) {
                plan.refusal = "variables." + variable + ".value: outside the limits of " +
                               NamedVariable(host, variable, language) + "; allowed: " + *allowed;
                // Leaves the loop rather than the function, so that the store is put back before
                // the refusal is returned. The first value outside its limits is the one reported,
                // and the plan then holds no writes.
                break;
            }
        }
        *host.values = kept;
        if (plan.refusal) return plan;
    }
    // WriteOrder decides the sequence, and Load keeps it.
    for (const auto& variable : access.WriteOrder(writable)) {
        Difference d{variable, NamedVariable(host, variable, language), "", ""};
        d.a = ShownIn(host, device, variable, language);
        d.b = ShownIn(host, file, variable, language);
        plan.writes.push_back(std::move(d));
    }
    // Asked only when there is something to write, and after the store has been put back, so the
    // answer rests on the host's own values. Load does not look at it; the caller has to.
    if (!plan.writes.empty()) plan.blocked = WritesBlocked(host, language);
    return plan;
}

// A lost link also makes this false, because Load then sets read_back_error. A failure to record
// does not count, and a load with nothing to write is in order.
bool LoadReport::Ok() const {
    return read_back_error.empty() && differ.empty() &&
           std::all_of(written.begin(), written.end(), [](const WriteReport& r) { return r.Taken(); });
}

LoadTally Tally(const LoadReport& report) {
    LoadTally tally;
    // Each write lands in exactly one list; an unknown outcome is looked at only for a write that
    // was not taken.
    for (const auto& write : report.written) {
        (write.Taken() ? tally.written : write.outcome_unknown ? tally.unknown : tally.not_written)
            .push_back(write.variable);
    }
    return tally;
}

namespace {

// The load's record: the plan, and each write as the device took it.
void RecordLoad(DeviceAccess& access, const LoadPlan& plan, const Configuration& file, LoadReport& report) {
    Json written = Json::array();
    std::vector<ValueChange> changes;
    for (const auto& w : report.written) {
        written.push_back({{"variable", w.variable}, {"value", w.value.value_or("")}, {"error", w.error}});
        // The first recording error is kept: one from a single write takes precedence over that of
        // the load's own record below.
        if (report.record_error.empty()) report.record_error = w.record_error;
        const auto planned = std::find_if(plan.writes.begin(), plan.writes.end(),
                                          [&w](const Difference& d) { return d.variable == w.variable; });
        // A change needs a write without error and a planned entry, which supplies the value
        // before; the value after comes from the write's report.
        if (w.error.empty() && planned != plan.writes.end()) changes.push_back({w.variable, planned->a, w.value.value_or("")});
    }
    const Json document = {{"file", {{"read_at", file.read_at}, {"read_from", file.read_from}}},
                           {"plan", DifferencesJson(plan.writes)},
                           {"written", written},
                           {"read_back_error", report.read_back_error},
                           {"differ", DifferencesJson(report.differ)},
                           {"same", report.same}};
    const std::string outcome = report.Ok() ? "done" : !report.read_back_error.empty() ? report.read_back_error
                                                                                       : "not every value was taken";
    const std::string error = RecordOperation(access.recorder, {OperationKind::kLoad, file.read_at, outcome,
                                                                std::nullopt, std::move(changes), document.dump()});
    if (report.record_error.empty()) report.record_error = error;
}

}  // namespace

LoadReport Load(HostModel& host, DeviceAccess& access, WriteService& writes, const LoadPlan& plan,
                const Configuration& file, const std::vector<std::string>& variables, Language language,
                const std::function<void(const WriteReport&)>& written) {
    LoadReport report;
    std::vector<WriteRequest> requests;
    for (const auto& write : plan.writes) {
        // The dereference relies on PlanLoad having taken its variables from this same file; with
        // another file Find could return null.
        requests.push_back({write.variable, ShownIn(host, file, write.variable, language), *file.Find(write.variable)});
    }
    // A value an earlier write's refresh brought is not written again.
    const auto held = [&](const WriteRequest& request) {
        const host::Variant now = host.values->Get(request.variable);
        return SameValue(&request.value, &now);
    };
    report.written = writes.WriteAll(requests, written, held);
    // Nothing can be read back without a link, so same stays 0 and differ empty, but the writes
    // made so far are still recorded.
    if (access.LinkLost()) {
        report.link_lost = true;
        report.read_back_error = "the link was lost";
        RecordLoad(access, plan, file, report);
        return report;
    }
    // Read back everything and compare with the file.
    const AccessResult again = access.ReadEach(variables);
    // After a read error the host may hold old values, so nothing is compared and the error stands
    // for the result.
    if (!again.Ok()) {
        report.read_back_error = again.error;
    } else {
        // This snapshot serves only the comparison below, so it needs no time or source. Only
        // planned variables are compared, although all were read.
        const Configuration now = TakeConfiguration(host, variables, "", "");
        for (const auto& write : plan.writes) {
            if (SameValue(file.Find(write.variable), now.Find(write.variable))) {
                ++report.same;
                continue;
            }
            report.differ.push_back({write.variable, NamedVariable(host, write.variable, language),
                                     ShownIn(host, now, write.variable, language),
                                     ShownIn(host, file, write.variable, language)});
        }
    }
    RecordLoad(access, plan, file, report);
    return report;
}

std::string RecordSnapshot(HostModel& host, DeviceAccess& access, const Configuration& configuration,
                           const std::string& where) {
    // An incomplete configuration is recorded too, marked as such, with the full file text as its
    // document.
    const std::string outcome = configuration.incomplete.empty() ? "done" : "incomplete";
    return RecordOperation(access.recorder, {OperationKind::kSave, where, outcome, std::nullopt, {},
                                             ConfigurationText(host, configuration)});
}

}  // namespace hartcomps
