// Writing variables to the device as every front end does it: each value
// checked before anything is sent (a variable the device takes, a value of
// its type, inside its limits), the values in the order the device must take
// them, and a report of each as the device took it. Refusals and reports are
// plain data for a front end to show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/access/device_access.h"
#include "hartcomps/model/display_text.h"
#include "host/variant.h"

namespace hartcomps {

class HostModel;

// A value for a variable as the user gave it, and once checked the value it is.
struct WriteRequest {
    std::string variable;
    std::string text;
    host::Variant value{};
};

// Why the host sends nothing: "Cell constant (v_zellkonstante) is read-only".
struct WriteRefusal {
    std::string variable;
    std::string reason;
};

// A variable's value as the host shows it: "VALUE UNIT".
struct ShownVariable {
    std::string variable;
    std::string text;
};

// One write as the device took it.
struct WriteReport {
    std::string variable;
    std::string label;     // "Cell constant (v_zellkonstante)"
    std::string as_given;  // the value as the user gave it
    std::string error;     // refused by the device, or not sent (empty: taken)
    // The device's value after the write; nothing when it is unknown (a
    // refused write that could not be read back).
    std::optional<std::string> value;
    bool changed = false;  // the device took another value than the one sent (why in `note`)
    // Sent, and no answer came: the device may hold the value sent or the one before.
    bool outcome_unknown = false;
    bool warning = false;  // taken, with the warning in `note`
    std::string note;
    std::vector<ShownVariable> refreshed;  // the values the write changes, read again
    std::string refresh_error;             // why they could not be read again
    std::optional<int> response_code;      // the device's answer to the write command
    std::string record_error;              // sent, but not recorded in the history
    // The value was taken as sent, and what it changes read again.
    bool Taken() const { return error.empty() && !changed && refresh_error.empty(); }
};

// The typed value of the request's text for its variable: a number, a text
// or date for those types, or for an enumeration also the text of one of
// its entries, without its padding, in any language the description offers.
std::optional<WriteRefusal> ParseValue(HostModel& host, WriteRequest& request, Language language);

class WriteService {
public:
    WriteService(HostModel& host, DeviceAccess& access, Language language, bool check_limits)
        : host_(host), access_(access), language_(language), check_limits_(check_limits) {}

    // Everything the host can tell before a write goes out: the variable is
    // one the device takes and the text a value of its type; once the device
    // was read (limits and units may follow its other values), also that the
    // value is inside the variable's limits.
    std::optional<WriteRefusal> Check(WriteRequest& request, bool device_read) const;

    // The requests in the order the device must take them (a unit before the
    // values given in it); a variable named twice is refused.
    std::optional<WriteRefusal> Order(std::vector<WriteRequest>& requests) const;

    // The checks with the device read, each against the limits the values
    // before it will have set (a unit written first gives the range its unit).
    std::optional<WriteRefusal> CheckAll(std::vector<WriteRequest>& requests) const;

    // Sends one value and reports what the device holds afterwards; the
    // write is recorded with the value before and after it.
    WriteReport Write(const std::string& variable, const host::Variant& value, const std::string& as_given);

    // Sends checked, ordered requests: each command once, with every value of
    // the requests it carries (a later send would carry an older one back);
    // a report for each, in the order done, each to `written` as well. A
    // request `skip` says no to when its turn comes is left out (an earlier
    // write's refresh brought its value). Once the link is lost nothing more
    // is sent: the requests left are reported not sent.
    std::vector<WriteReport> WriteAll(const std::vector<WriteRequest>& requests,
                                      const std::function<void(const WriteReport&)>& written = {},
                                      const std::function<bool(const WriteRequest&)>& skip = {});

private:
    // Records a sent write with the value before it; empty, or why it is not recorded.
    std::string Record(const WriteReport& report, const std::string& before) const;
    // The report of `request` after `result`: the one the write named, with
    // its warning and refreshes, or one carried along with it.
    WriteReport Report(const WriteRequest& request, const AccessResult& result, bool named) const;

    HostModel& host_;
    DeviceAccess& access_;
    Language language_;
    bool check_limits_;
};

}  // namespace hartcomps
