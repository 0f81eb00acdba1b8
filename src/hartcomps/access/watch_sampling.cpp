/*
 * Turns repeated reads of a device into samples and change events. RunWatch keeps the time and
 * calls Take, which has Sample do the reading and then records the events. Sample reaches the
 * device, reads command by command through ReadGroup, and takes the values from the host model,
 * where the reads leave them. What was last seen or reported stays in the Watch between samples,
 * so an event appears when something differs, not at each sample. That state has no lock, so
 * samples must be taken one after another, in order of time.
 */
#include "hartcomps/access/watch_sampling.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "hartcomps/access/configuration.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/access/device_profile.h"
#include "hartcomps/access/identification.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_device.h"

namespace hartcomps {

namespace {

bool IsStatus(HostModel& host, const std::string& variable) {
    const auto* type = TypeOfVariable(host, variable);
    return type && type->type == static_cast<int32_t>(host::TypeCode::BitEnumerated);
}

bool HasClass(HostModel& host, const std::string& variable, int32_t index) {
    const auto* definition = ComputedVariable(host, variable);
    return definition && definition->class_set && definition->class_set->IsSet(index);
}

// A communication failure, as opposed to a device that answered but could
// not give this one value.
bool CommunicationFailed(const AccessResult& result) {
    return !result.reply.refused.empty() || !result.reply.answered || result.reply.comm_status != 0;
}

// Nothing when the host holds no number yet, so callers can tell an unread status from one with no
// bit set.
std::optional<uint32_t> HeldBits(HostModel& host, const std::string& variable) {
    const host::Variant value = host.values->Get(variable);
    if (!value.IsNumeric() || value.IsEmpty()) return std::nullopt;
    return static_cast<uint32_t>(value.ToNumber());
}

}  // namespace

Watch::Watch(HostModel& host, WireDevice& device, DeviceAccess& access,
             const WatchPlan& plan, Language language)
    : host_(host), device_(device), access_(access), plan_(plan), language_(language) {
    // Items keep the plan's order, and the readings of a sample follow the same order, so an index
    // into one is valid for the other.
    for (const auto& variable : plan.variables) {
        const auto* type = TypeOfVariable(host, variable);
        const bool number = type && (type->type == static_cast<int32_t>(host::TypeCode::Float) ||
                                     type->type == static_cast<int32_t>(host::TypeCode::UnsignedInteger));
        items_.push_back({variable, NamedVariable(host, variable, language),
                          HasClass(host, variable, ClassFlags::kDynamic), number});
    }
}

std::string Watch::UnitOf(const WatchItem& item) const { return UnitText(host_, item.variable, language_); }

bool Watch::ReadGroup(const std::vector<std::string>& variables, std::map<std::string, std::string>& problems,
                      std::string& trouble) {
    const AccessResult result = access_.ReadEach(variables);
    if (result.Ok()) {
        // A variable first marked as having no command of its own may still arrive with a group,
        // which clears its problem.
        for (const auto& variable : variables) problems.erase(variable);
        if (result.warning && warning_now_.empty()) warning_now_ = result.note;  // values taken, with a warning
        return true;
    }
    // ReadEach names the variable it was reading.
    std::string reason = result.error;
    // The name is cut off, so "PV: no answer" becomes "no answer". The item's label already says
    // which one it is, and the same trouble met while reading another variable would otherwise
    // look new to Sample and give a second event.
    for (const auto& variable : variables) {
        if (reason.rfind(variable + ": ", 0) == 0) reason.erase(0, variable.size() + 2);
    }
    if (CommunicationFailed(result)) {
        trouble = reason;
        return false;
    }
    // The whole group shares the reason; emplace leaves a problem noted earlier for the same
    // variable in place.
    for (const auto& variable : variables) problems.emplace(variable, reason);
    return true;
}

// Once the device is connected this costs nothing, so Sample can call it every time. A device that
// stays silent only fails the sample, but a wrong one throws and so ends the watch.
bool Watch::Reach(std::string& trouble) {
    if (device_.Connected()) return true;
    const AccessResult identity = access_.Identify(plan_.polling_address);
    if (!identity.Ok()) {
        trouble = identity.error;
        return false;
    }
    if (!plan_.any_device) {
        if (const Identification found = CheckIdentification(host_); !found.refusal.empty()) {
            throw std::runtime_error(found.refusal);
        }
    }
    std::vector<std::shared_ptr<ItemImpl>> items;
    for (const auto& item : items_) {
        if (auto found = host_.Find(item.variable, host::KIND_VARIABLE)) items.push_back(std::move(found));
    }
    access_.ReadNeeded(items);  // what stays unread is reported with its item below
    return true;
}

WatchSample Watch::Take(WatchTime now) {
    WatchSample sample = Sample(now);
    // Recording stops at the first event that cannot be kept, and the sample still goes back with
    // all its events and that reason.
    for (const auto& event : sample.events) {
        sample.record_error = RecordOperation(access_.recorder, {OperationKind::kEvent, event, sample.status_text,
                                                                 std::nullopt, {}, ""});
        if (!sample.record_error.empty()) break;
    }
    return sample;
}

WatchSample Watch::Sample(WatchTime now) {
    WatchSample sample;
    sample.time = now;
    sample.index = taken_++;
    // Taken before the link and identity attempts, so their frames count for this sample too.
    const int64_t transactions_before = device_.transactions;
    std::string trouble;
    access_.TryLinkAgain();
    bool answered = Reach(trouble);

    // The other variables are due until a first read succeeds, then at each sample without a
    // refresh, never again with a refresh of zero, or else once the refresh has passed. With
    // samples every 4 s and a refresh of 10 s they are read at 0, 12 and 24 s.
    const bool static_due = !static_read_at_ || !plan_.static_refresh ||
                            (plan_.static_refresh->count() > 0 && now - *static_read_at_ >= *plan_.static_refresh);
    std::vector<std::string> due;
    for (const auto& item : items_) {
        if (item.dynamic || static_due) due.push_back(item.variable);
    }
    std::map<std::string, std::string> problems;
    for (const auto& variable : due) {
        if (!access_.ReadRoute(variable)) problems.emplace(variable, "no command reads it");
    }
    for (const auto& [route, brought] : access_.ReadCommands(due)) {
        // After a communication failure the remaining commands are not sent; when Reach failed,
        // none is.
        if (!answered) break;
        answered = ReadGroup(brought, problems, trouble);
    }
    // More status: read while the device says so, and once after, to see it go.
    const uint32_t device_status = HeldBits(host_, kDeviceStatus).value_or(0);
    if (answered && (device_status & kMoreStatusAvailable || more_status_before_)) {
        std::vector<std::string> additional;
        for (const auto& variable : kAdditionalStatus) {
            // Status variables that are watched and due were covered by the reads above and are
            // not asked for twice.
            if (std::find(due.begin(), due.end(), variable) == due.end()) additional.push_back(variable);
        }
        std::map<std::string, std::string> ignored;  // an unreadable status byte brings no events
        if (!additional.empty()) answered = ReadGroup(additional, ignored, trouble);
    }
    more_status_before_ = (device_status & kMoreStatusAvailable) != 0;
    // Set only when the sample was answered, so a failed static read is tried again at the next
    // sample instead of a whole refresh later.
    if (answered && static_due) static_read_at_ = now;

    sample.answered = answered;
    sample.transactions = device_.transactions - transactions_before;
    // A lasting warning is reported once. A sample without one resets what is remembered, so the
    // same warning coming back is reported again.
    if (warning_now_ != warning_) {
        if (!warning_now_.empty()) sample.events.push_back("warning: " + warning_now_);
        warning_ = warning_now_;
    }
    warning_now_.clear();
    // Both texts are empty at a good first sample, so "communication restored" appears only after
    // a trouble was reported.
    if (trouble != trouble_) {
        sample.events.push_back(trouble.empty() ? "communication restored" : "communication: " + trouble);
        trouble_ = trouble;
    }
    // Returning here leaves the last seen bits, units and values as they were, so the first good
    // sample after an outage is compared with the state before it.
    if (!answered) {
        sample.readings.assign(items_.size(), ItemReading{std::nullopt, "", "", "no answer"});
        return sample;
    }
    sample.status_text = BitsText(host_, kDeviceStatus, device_status, language_);
    StatusEvents(sample);
    for (const auto& item : items_) {
        ItemReading reading;
        reading.unit = UnitOf(item);
        // Items not due in this sample show the value the host still holds from an earlier read.
        const host::Variant value = host_.values->Get(item.variable);
        if (const auto problem = problems.find(item.variable); problem != problems.end()) {
            reading.problem = problem->second;
        } else if (value.IsEmpty()) {
            reading.problem = "not read yet";
        } else {
            const std::string shown = ShownValue(host_, item.variable, language_);
            // The shown text is expected to end in a space and the unit: "12.5 mA" has 7
            // characters and "mA" 2, so the first 4 remain, "12.5". The unit travels in its own
            // field.
            reading.text = Trimmed(
                reading.unit.empty() ? shown : shown.substr(0, shown.size() - reading.unit.size() - 1));
            if (item.plotted && value.IsNumeric()) reading.number = value.ToNumber();
        }
        sample.readings.push_back(std::move(reading));
    }
    // Must follow the loop, since it looks up each item's reading by index.
    ItemEvents(sample, problems);
    return sample;
}

// Each bit of a status byte set or cleared since it was last seen; the
// first sample reports the bits already set.
void Watch::StatusEvents(WatchSample& sample) {
    std::vector<std::string> statuses = {kDeviceStatus};
    statuses.insert(statuses.end(), kAdditionalStatus.begin(), kAdditionalStatus.end());
    for (const auto& variable : statuses) {
        const auto bits = HeldBits(host_, variable);
        // A status without a value is passed over, and the bits seen earlier stay for the next
        // comparison.
        if (!bits) continue;
        const uint32_t before = status_bits_.count(variable) ? status_bits_[variable] : 0;
        const std::string label = Trimmed(LabelText(host_, variable, language_));
        for (uint32_t bit = 1; bit <= 0x80; bit <<= 1) {
            // Going from 0x05 to 0x06, bit 0x01 is reported cleared and 0x02 set, while 0x04 gives
            // nothing.
            if ((*bits & bit) == (before & bit)) continue;
            sample.events.push_back(label + ": " + (*bits & bit ? "set: " : "cleared: ") +
                                    BitsText(host_, variable, bit, language_));
        }
        status_bits_[variable] = *bits;
    }
}

// An item that cannot be read, and reads again; a unit that changes; a
// diagnostic value that changes.
void Watch::ItemEvents(WatchSample& sample, const std::map<std::string, std::string>& problems) {
    for (size_t i = 0; i < items_.size(); ++i) {
        const WatchItem& item = items_[i];
        const ItemReading& reading = sample.readings[i];
        const auto problem = problems.find(item.variable);
        const std::string now = problem == problems.end() ? "" : problem->second;
        // An item seen for the first time has an empty last problem, so a good first reading gives
        // no event.
        if (now != problems_[item.variable]) {
            sample.events.push_back(item.label + ": " + (now.empty() ? "read again" : now));
            problems_[item.variable] = now;
        }
        // A reading without text leaves the remembered unit alone, so a unit changed during a gap
        // is still noticed. The first unit seen is only stored.
        if (!reading.text.empty()) {
            const auto unit = units_.find(item.variable);
            if (unit != units_.end() && unit->second != reading.unit) {
                sample.events.push_back(item.label + ": unit now " + reading.unit + " (was " + unit->second + ")");
            }
            units_[item.variable] = reading.unit;
        }
        // Ordinary process values would give an event at almost every sample, so only diagnostic
        // ones go on, and bit enumerations are left out.
        if (reading.text.empty() || IsStatus(host_, item.variable) ||
            !HasClass(host_, item.variable, ClassFlags::kDiagnostic)) {
            continue;
        }
        const auto seen = values_.find(item.variable);
        // The texts are compared, not the numbers, so a change too small to show gives no event.
        if (seen != values_.end() && seen->second != reading.text) {
            sample.events.push_back(item.label + ": " + reading.text + " (was " + seen->second + ")");
        }
        values_[item.variable] = reading.text;
    }
}

namespace {

// Seconds of a connection setting the host holds.
std::optional<std::chrono::milliseconds> HeldSeconds(HostModel& host, const char* variable) {
    const host::Variant value = host.values->Get(variable);
    // Zero is passed on as a value, because the period and the static refresh each give it a
    // meaning of its own; a negative setting counts as none.
    if (value.IsEmpty() || !value.IsNumeric() || value.ToNumber() < 0) return std::nullopt;
    // Fractions of a second survive down to the millisecond: 0.5 becomes 500 ms.
    return std::chrono::milliseconds(static_cast<int64_t>(value.ToNumber() * 1000));
}

}  // namespace

void TakeRefreshSettings(HostModel& host, WatchPlan& plan, std::optional<std::chrono::milliseconds> period) {
    const auto dynamic_refresh = HeldSeconds(host, kDynamicRefreshSetting);
    // The given period wins, then a held setting above zero, then what the plan had. A setting of
    // 2 gives 2000 ms; a setting of 0 leaves the plan's period.
    plan.period = period                                            ? *period
                  : dynamic_refresh && dynamic_refresh->count() > 0 ? *dynamic_refresh
                                                                    : plan.period;
    // Replaces the plan's value even when the host holds none, which then means a read at every
    // sample.
    plan.static_refresh = HeldSeconds(host, kStaticRefreshSetting);
}

int64_t RunWatch(Watch& watch, const WatchPlan& plan, const WatchClock& clock,
                 const std::vector<WatchOutput*>& outputs) {
    const WatchTime start = clock.now();
    int64_t taken = 0;
    for (int64_t slot = 0;;) {
        // Due times count from the start, not from the previous sample, so delays do not add up.
        const WatchTime due = start + slot * plan.period;
        // The end itself is excluded: 3 s at a period of 1 s gives samples at 0, 1 and 2 s, then
        // waits until 3 s so the watch lasts its full time.
        if (plan.duration && due >= start + *plan.duration) {
            clock.wait_until(start + *plan.duration);
            break;
        }
        // The first sample is taken without a wait.
        if (slot > 0 && !clock.wait_until(due)) break;
        const WatchSample sample = watch.Take(clock.now());
        for (WatchOutput* output : outputs) output->Add(sample);
        ++taken;
        if (plan.count && taken >= *plan.count) break;
        // The next time that has not passed yet.
        const auto elapsed = clock.now() - start;
        // Rounds up to the next slot: with a period of 1 s and 2.3 s gone, slot 3 is next, while
        // exactly 2 s gives slot 2, due right now. The period is the divisor and must be above
        // zero.
        const int64_t passed = (elapsed + plan.period - std::chrono::nanoseconds(1)) / plan.period;
        // At least one slot further, or a sample that took no measurable time would be taken again
        // for the same slot.
        slot = std::max(slot + 1, passed);
    }
    return taken;
}

}  // namespace hartcomps
