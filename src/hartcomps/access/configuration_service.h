// Saving, comparing and loading configurations as every front end does it:
// what is read for a configuration, the differences of two, and a load as a
// plan (checked whole before anything is sent) and then a report. The
// results are plain data for a front end to show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/access/configuration.h"
#include "hartcomps/model/display_text.h"
#include "hartcomps/access/write_service.h"

namespace hartcomps {

class DeviceAccess;
class HostModel;

// What reading a configuration's variables left: the first error, and the
// variables that could not be read.
struct ConfigurationRead {
    std::string error;
    std::vector<std::string> unread;
};
// Reads every variable of `variables` that no reply has brought yet (what
// an upload missed is tried again).
ConfigurationRead ReadConfigurationValues(DeviceAccess& access, const std::vector<std::string>& variables);

// A value of a configuration as the host shows it, with units and texts from
// the same configuration's values; "(not in it)" when it holds none.
std::string ShownIn(HostModel& host, const Configuration& configuration, const std::string& variable,
                    Language language);

// Both absent, or both present and the same.
bool SameValue(const host::Variant* a, const host::Variant* b);

// A variable that differs: its label and its value on each side as shown.
struct Difference {
    std::string variable;
    std::string label;
    std::string a;
    std::string b;
};

// Settings are compared and counted; values the device computes are shown
// apart; values that follow the process are left out; settings one side
// holds no value of cannot be compared.
struct ConfigurationDiff {
    std::vector<Difference> settings;
    std::vector<Difference> computed;
    std::vector<std::string> not_compared;
    std::string record_error;  // compared, but not recorded in the history
};
// The comparison is recorded, named by the times the two were read: "A | B".
ConfigurationDiff CompareConfigurations(HostModel& host, DeviceAccess& access, const std::vector<std::string>& variables,
                                        const Configuration& a, const Configuration& b, Language language);

// "made for manufacturer 1, device type 2, revision 3; the device is ...",
// when the file was made for another device than the one read.
std::optional<std::string> OtherDevice(const Configuration& file, const Configuration& device);

// A load, checked before anything is sent: the settings that differ, in
// the order they are written, each with the device's value and the file's.
struct LoadPlan {
    // A value of the file outside the limits its own values give: nothing
    // may be written ("variables.X.value: outside the limits of ...").
    std::optional<std::string> refusal;
    std::vector<Difference> writes;  // a: the device's value, b: the file's
    // Why the device takes no writes now (locked, write-protected).
    std::optional<std::string> blocked;
};
LoadPlan PlanLoad(HostModel& host, DeviceAccess& access, const Configuration& file, const Configuration& device,
                  Language language, bool check_limits);

// What a load did: each write as the device took it (in the order done, each
// command once), then what the device holds of what was written, read back.
struct LoadReport {
    std::vector<WriteReport> written;
    std::string read_back_error;    // the device could not be read back
    std::vector<Difference> differ;  // a: what the device holds, b: the file's value
    size_t same = 0;                 // of the plan's writes, the values the device holds as the file
    bool link_lost = false;          // the writes ended there: nothing was read back
    std::string record_error;        // loaded, but not recorded in the history
    bool Ok() const;
};
// The variables of a load's writes by what became of them: taken as sent;
// sent with no answer (the device may hold either value); not written
// (refused, changed by the device, or not sent).
struct LoadTally {
    std::vector<std::string> written, unknown, not_written;
};
LoadTally Tally(const LoadReport& report);

// `written`, when given, hears of each write as soon as it is done. The
// load is recorded with its plan and report (its writes are each recorded).
LoadReport Load(HostModel& host, DeviceAccess& access, WriteService& writes, const LoadPlan& plan,
                const Configuration& file, const std::vector<std::string>& variables, Language language,
                const std::function<void(const WriteReport&)>& written = {});

// Records the configuration saved to `where` as a snapshot; empty when
// recorded (or nothing records), else why not.
std::string RecordSnapshot(HostModel& host, DeviceAccess& access, const Configuration& configuration,
                           const std::string& where);

}  // namespace hartcomps
