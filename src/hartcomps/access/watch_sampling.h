// The live view of the process values and the device status. A sample
// reads the watched variables through the fewest read commands that bring
// them (the status bytes of command 48 only while the device status says
// more status is available), and turns what changed in the status into
// events; the loop takes a sample every period, on a clock that front ends
// and tests give, and hands each sample to its outputs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/model/display_text.h"

namespace hartcomps {

class DeviceAccess;
class HostModel;
class WireDevice;

using WatchTime = std::chrono::system_clock::time_point;

// Time for the watch: the clock and a wait that ends early when the watch is
// to end (false then).
struct WatchClock {
    std::function<WatchTime()> now;
    std::function<bool(WatchTime until)> wait_until;
};

struct WatchPlan {
    std::vector<std::string> variables;
    std::chrono::milliseconds period{1000};
    std::optional<int64_t> count;          // samples, then the watch ends
    std::optional<std::chrono::milliseconds> duration;  // samples taken within it of the first
    // How often the variables that are not dynamic are read again: nothing
    // every sample, zero only at the first.
    std::optional<std::chrono::milliseconds> static_refresh;
    // A device that did not answer its identity at the start is asked for it
    // at each sample until it does (at this polling address; another device
    // than the described one ends the watch unless `any_device`).
    uint8_t polling_address = 0;
    bool any_device = false;
};

// One watched variable as the view shows it.
struct WatchItem {
    std::string variable;
    std::string label;     // "Label (name)"
    bool dynamic = true;   // read every sample (else at the static refresh)
    bool plotted = false;  // a number to draw (not an enumeration or status)
};

struct ItemReading {
    std::optional<double> number;  // plotted items
    std::string text;              // the value as the host shows it, with its unit
    std::string unit;
    std::string problem;  // why this item has no value
};

struct WatchSample {
    WatchTime time{};
    int64_t index = 0;
    bool answered = true;               // false: communication failed, no values
    std::vector<ItemReading> readings;  // one per item
    std::string status_text;            // the device status in words
    std::vector<std::string> events;    // what changed since the sample before
    int64_t transactions = 0;           // frames this sample sent
    std::string record_error;           // its events could not be recorded in the history

    bool HasValues() const {
        return std::any_of(readings.begin(), readings.end(), [](const ItemReading& r) { return !r.text.empty(); });
    }
};

// Takes samples from a connected device.
class Watch {
public:
    Watch(HostModel& host, WireDevice& device, DeviceAccess& access,
          const WatchPlan& plan, Language language);

    const std::vector<WatchItem>& Items() const { return items_; }
    // The unit each item is shown with now.
    std::string UnitOf(const WatchItem& item) const;

    // A sample; its events are recorded in the history. Throws
    // std::runtime_error when a device found late is another one.
    WatchSample Take(WatchTime now);

private:
    WatchSample Sample(WatchTime now);
    // The identity of a device not connected yet, and what the items need;
    // false when it does not answer (the reason in `trouble`).
    bool Reach(std::string& trouble);
    // False when communication failed (the reason in `trouble`).
    bool ReadGroup(const std::vector<std::string>& variables, std::map<std::string, std::string>& problems,
                   std::string& trouble);
    void StatusEvents(WatchSample& sample);
    void ItemEvents(WatchSample& sample, const std::map<std::string, std::string>& problems);

    HostModel& host_;
    WireDevice& device_;
    DeviceAccess& access_;
    WatchPlan plan_;
    Language language_;
    std::vector<WatchItem> items_;
    std::optional<WatchTime> static_read_at_;
    std::map<std::string, uint32_t> status_bits_;  // status variable -> bits last seen
    bool more_status_before_ = false;              // the sample before had more status available
    std::map<std::string, std::string> problems_;  // item -> problem last reported
    std::map<std::string, std::string> values_;    // item -> value text last seen (change events)
    std::map<std::string, std::string> units_;     // item -> unit last seen
    std::string trouble_;                          // communication trouble last reported
    std::string warning_;                          // the device's warning last reported
    std::string warning_now_;                      // the first warning of the sample being taken
    int64_t taken_ = 0;
};

// The host's connection settings in the plan: the period is the refresh of
// the dynamic values unless `period` is given (a setting of 0: none of its
// own, the plan's period stays), the static refresh that of the others.
void TakeRefreshSettings(HostModel& host, WatchPlan& plan, std::optional<std::chrono::milliseconds> period);

// Where samples go: a view, a log, a plot, a page.
class WatchOutput {
public:
    virtual ~WatchOutput() = default;
    virtual void Add(const WatchSample& sample) = 0;
};

// Samples every period from the first (a sample that takes longer than the
// period skips the times it missed) until the count or the duration is
// reached or the clock's wait says to end; each sample to every output.
// Returns the number of samples taken.
int64_t RunWatch(Watch& watch, const WatchPlan& plan, const WatchClock& clock,
                 const std::vector<WatchOutput*>& outputs);

}  // namespace hartcomps
