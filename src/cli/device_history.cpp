/*
 * Keeps and shows the history of device operations. OpenRecorder gives the commands that record
 * something a recorder that owns its history, or null when there is nothing to record.
 * HistoryCommand checks its arguments, opens the history and passes it to one of four views: list,
 * show, diff or calibrations. Faulty arguments end as UsageError and failures of the history
 * itself as runtime errors starting with "history: ". The views share the helpers that turn a
 * record into JSON, CSV or a line of text.
 */
#include "device_history.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "configuration_commands.h"
#include "connection.h"
#include "file_output.h"
#include "hartcomps/access/configuration_service.h"
#include "hartcomps/access/device_profile.h"
#include "hartcomps/history/history.h"
#include "hartcomps/history/history_recorder.h"
#include "svg_plot.h"

namespace cli {

namespace {

using hartcomps::HistoryEntry;
using Json = nlohmann::ordered_json;

// The history, and the recorder writing into it.
class OwnRecorder final : public hartcomps::OperationRecorder {
public:
    // The history must not be null, since the recorder is given a reference to the object it
    // points to. Moving the pointer into the member first does not move the History itself, so
    // that reference holds.
    OwnRecorder(std::unique_ptr<hartcomps::History> history, hartcomps::HostModel& host, std::string path)
        : history_(std::move(history)), recorder_(*history_, host, std::move(path)) {}
    void Record(const hartcomps::OperationRecord& record) override { recorder_.Record(record); }
    void ReachedThrough(std::string path) override { recorder_.ReachedThrough(std::move(path)); }

private:
    // The order of these two members matters: the history is built first because the recorder's
    // constructor needs it, and it is destroyed last, after the recorder that refers to it.
    std::unique_ptr<hartcomps::History> history_;
    hartcomps::HistoryRecorder recorder_;
};

// Finding the location depends on what the user set, so an error here is a UsageError, whereas
// Open reports a runtime error. No value means that the history is off.
std::optional<std::string> Location(const Options& options) {
    try {
        return hartcomps::HistoryLocation(options.history);
    } catch (const hartcomps::HistoryError& e) {
        throw UsageError(e.what());
    }
}

std::unique_ptr<hartcomps::History> Open(const std::string& location) {
    try {
        return hartcomps::OpenHistory(location);
    } catch (const hartcomps::HistoryError& e) {
        throw std::runtime_error(std::string("history: ") + e.what());
    }
}

// --since: a time (UTC, ISO 8601, a prefix from the date on) or a span back from now.
std::string SinceTime(const std::string& text) {
    constexpr std::pair<const char*, int64_t> kUnits[] = {{"min", 60}, {"h", 3600}, {"d", 86400}};
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    for (const auto& [unit, seconds] : kUnits) {
        // For "12h" the number is 12 and the rest is "h", so the time is 12 * 3600 = 43200 seconds
        // ago. The first test turns away a unit without digits. A date such as 2026-12-01 is read
        // as 2026 with "-12-01" left over, which matches no unit, and goes on to the date check.
        if (end != text.c_str() && number >= 0 && std::string(end) == unit) {
            return UtcText(std::chrono::system_clock::now() - std::chrono::seconds(number * seconds), true);
        }
    }
    // The length is tested first, so the characters at 4 and 7 exist. The check covers the four
    // year digits and the two dashes; the text is then passed on unchanged, so a time may follow
    // the date.
    const bool date = text.size() >= 10 && text[4] == '-' && text[7] == '-' &&
                      std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
    if (!date) throw UsageError("--since wants a UTC time (2026-12-01, 2026-12-01T08:00) or a span (30min, 12h, 7d), got '" + text + "'");
    return text;
}

std::string DeviceText(const hartcomps::RecordedDevice& d) {
    return (d.tag.empty() ? "(no tag)" : d.tag) + " (device ID " + std::to_string(d.device_id) + ")";
}

std::string ChangeText(const hartcomps::ValueChange& c) { return c.variable + ": " + c.before + " -> " + c.after; }

// The keys keep this order because ordered_json preserves insertion order. The document is added
// only when whole is true, as Show asks; the list views leave it out. A record without a response
// code has null there, so the key is always present.
Json EntryJson(const HistoryEntry& e, bool whole) {
    Json changes = Json::array();
    for (const auto& c : e.record.changes) changes.push_back({{"variable", c.variable}, {"before", c.before}, {"after", c.after}});
    Json entry = {{"id", e.id},
                  {"at", e.at},
                  {"user", e.user},
                  {"host", e.host},
                  {"kind", hartcomps::OperationKindName(e.record.kind)},
                  {"device",
                   {{"manufacturer_id", e.device.manufacturer_id},
                    {"device_type", e.device.device_type},
                    {"device_id", e.device.device_id},
                    {"tag", e.device.tag},
                    {"path", e.device.path}}},
                  {"subject", e.record.subject},
                  {"outcome", e.record.outcome},
                  {"response_code", e.record.response_code ? Json(*e.record.response_code) : Json(nullptr)},
                  {"changes", changes}};
    if (whole) entry["document"] = e.record.document;
    return entry;
}

// Text without a comma, quote or line break is returned as it is. Otherwise it is put in quotes
// and each quote inside is doubled: a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void PrintCsv(const std::vector<HistoryEntry>& entries, std::ostream& out) {
    out << "id,at,user,host,kind,manufacturer_id,device_type,device_id,tag,path,subject,outcome,response_code,changes\n";
    for (const auto& e : entries) {
        std::string changes;
        // All changes of a record share one column, joined as "x: 1 -> 2; y: 3 -> 4", so each
        // record remains one CSV row. An absent response code leaves its column empty.
        for (const auto& c : e.record.changes) changes += (changes.empty() ? "" : "; ") + ChangeText(c);
        out << e.id << "," << e.at << "," << CsvField(e.user) << "," << CsvField(e.host) << ","
            << hartcomps::OperationKindName(e.record.kind) << "," << e.device.manufacturer_id << ","
            << e.device.device_type << "," << e.device.device_id << "," << CsvField(e.device.tag) << ","
            << CsvField(e.device.path) << "," << CsvField(e.record.subject) << "," << CsvField(e.record.outcome) << ","
            << (e.record.response_code ? std::to_string(*e.record.response_code) : "") << "," << CsvField(changes)
            << "\n";
    }
}

void PrintEntry(const HistoryEntry& e, std::ostream& out) {
    out << e.id << "  " << e.at << "  " << hartcomps::OperationKindName(e.record.kind) << "  "
        << DeviceText(e.device) << "  " << e.record.subject << ": " << e.record.outcome;
    if (e.record.response_code) out << " (response " << *e.record.response_code << ")";
    out << "  [" << e.user << "@" << e.host << "]\n";
    for (const auto& c : e.record.changes) out << "    " << ChangeText(c) << "\n";
}

int64_t RecordId(const std::string& text) {
    char* end = nullptr;
    const long long id = std::strtoll(text.c_str(), &end, 10);
    // The whole text has to be a number of at least 1: "12x" fails because a character is left
    // over, and "0" and "-3" fail the range test.
    if (text.empty() || *end != '\0' || id < 1) throw UsageError("history: '" + text + "' is no record ID");
    return id;
}

// Returns a copy of the record, so callers need not handle a missing one: a bad or unknown ID ends
// in a UsageError.
HistoryEntry Entry(hartcomps::History& history, const std::string& text) {
    const auto entry = history.Find(RecordId(text));
    if (!entry) throw UsageError("history: no record " + text);
    return *entry;
}

// The query carries the filters, and only those the user gave are set besides the device. With no
// matching records, JSON output is an empty array, CSV is the header line alone and plain text is
// nothing.
int List(hartcomps::History& history, const Options& options, std::ostream& out) {
    hartcomps::HistoryQuery query;
    query.device = options.history_device;
    if (options.since) query.since = SinceTime(*options.since);
    if (options.kind) query.kind = hartcomps::OperationKindNamed(*options.kind);
    const auto entries = history.List(query);
    if (options.json) {
        Json list = Json::array();
        for (const auto& e : entries) list.push_back(EntryJson(e, false));
        out << list.dump(2) << "\n";
    } else if (options.csv_out) {
        PrintCsv(entries, out);
    } else {
        for (const auto& e : entries) PrintEntry(e, out);
    }
    return 0;
}

int Show(hartcomps::History& history, const Options& options, std::ostream& out) {
    // The word "show" is itself the first operand, so one record ID makes two.
    if (options.operands.size() != 2) throw UsageError("history show needs one record ID");
    const HistoryEntry e = Entry(history, options.operands[1]);
    if (options.json) {
        out << EntryJson(e, true).dump(2) << "\n";
        return 0;
    }
    PrintEntry(e, out);
    out << "  path: " << e.device.path << "\n  manufacturer " << e.device.manufacturer_id << ", device type "
        << e.device.device_type << "\n";
    // A line end is added only if the document lacks one. The test for an empty document has to
    // come first, because back() needs at least one character.
    if (!e.record.document.empty()) out << e.record.document << (e.record.document.back() == '\n' ? "" : "\n");
    return 0;
}

int Diff(hartcomps::History& history, const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 3) throw UsageError("history diff needs two record IDs");
    // The connection is built for its host model and access, which the comparison needs; Connect
    // is not called here, as both sides come from the history.
    Connection connection(options, out);
    const auto variables = hartcomps::ConfigurationVariables(connection.host, connection.access);
    std::vector<hartcomps::Configuration> snapshots;
    std::vector<std::string> names;
    for (size_t i = 1; i < 3; ++i) {
        const HistoryEntry e = Entry(history, options.operands[i]);
        names.push_back("record " + options.operands[i]);
        // Only a save is accepted, because its document is parsed as a configuration on the next
        // line. The name made from the ID also labels the side in messages and in the printed
        // comparison.
        if (e.record.kind != hartcomps::OperationKind::kSave) throw UsageError("history: " + names.back() + " is no save");
        snapshots.push_back(hartcomps::ParseConfiguration(connection.host, variables, e.record.document, names.back()));
    }
    const hartcomps::ConfigurationDiff diff = hartcomps::CompareConfigurations(
        connection.host, connection.access, variables, snapshots[0], snapshots[1], options.language);
    return PrintConfigurationDiff(diff, names[0], names[1], options.json, out, err);
}

// The leading number of a value as shown ("2.5 1/cm").
std::optional<double> NumberIn(const std::string& text) {
    // strtod stops at the first character that is not part of a number, so "2.5 1/cm" gives 2.5.
    // If it has not moved at all there is no number, and the result is empty rather than 0.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return std::nullopt;
    return value;
}

hartcomps::WatchTime TimeOf(const std::string& at) {
    // For "2026-12-01T08:00:00.250Z" the year becomes 126 and the month 11, as std::tm counts
    // years from 1900 and months from 0. timegm takes the fields as UTC, where mktime would apply
    // the local time zone. The 250 is added as milliseconds, so the fraction needs three digits;
    // without one it stays 0.
    std::tm utc{};
    int millis = 0;
    std::sscanf(at.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour, &utc.tm_min,
                &utc.tm_sec, &millis);
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + std::chrono::milliseconds(millis);
}

int Calibrations(hartcomps::History& history, const Options& options, std::ostream& out) {
    hartcomps::HistoryQuery query;
    query.device = options.history_device;
    if (options.since) query.since = SinceTime(*options.since);
    query.kind = hartcomps::OperationKind::kMethod;
    // Per device (by its ID), in time order.
    std::map<int64_t, std::vector<std::pair<HistoryEntry, hartcomps::ValueChange>>> by_device;
    for (auto& e : history.List(query)) {
        for (const auto& c : e.record.changes) {
            // Only method records that changed the cell constant count as calibrations. A device
            // gets its map entry with its first such change, so no list in the map is empty and
            // back() below can be relied on.
            if (c.variable == hartcomps::kCellConstant) by_device[e.device.device_id].push_back({e, c});
        }
    }
    Json list = Json::array();
    std::vector<std::string> labels;
    for (const auto& [device_id, calibrations] : by_device) {
        if (!options.json) out << DeviceText(calibrations.back().first.device) << "\n";
        // The device is named from its last record, so a tag changed along the way shows as it was
        // at the latest calibration. Labels are added in map order, which the plot below depends
        // on.
        labels.push_back("cell constant as left, " + DeviceText(calibrations.back().first.device));
        for (const auto& [e, c] : calibrations) {
            if (options.json) {
                Json one = EntryJson(e, false);
                one["as_found"] = c.before;
                one["as_left"] = c.after;
                list.push_back(one);
            } else {
                out << "  " << e.id << "  " << e.at << "  " << e.record.subject << ": as found " << c.before
                    << ", as left " << c.after << "  [" << e.user << "@" << e.host << "]\n";
            }
        }
    }
    // JSON output is one flat array over all devices, each entry naming its own device. An
    // asked-for plot is written in addition to the text or JSON.
    if (options.json) out << list.dump(2) << "\n";
    if (!options.plot) return 0;
    TrendChart chart("zorqlt history: the cell constant at each calibration", labels,
                                std::vector<std::string>(labels.size(), "1/cm"));
    size_t panel = 0;
    for (const auto& [device_id, calibrations] : by_device) {
        for (const auto& [e, c] : calibrations) {
            // Each point has one slot per device and fills only its own. With two devices, a
            // calibration of the second at 2.5 gives an empty slot and 2.5. The panel counter
            // matches the labels because both loops walk the same map.
            std::vector<std::optional<double>> values(labels.size());
            values[panel] = NumberIn(c.after);
            chart.Add(TimeOf(e.at), std::move(values));
        }
        ++panel;
    }
    WriteFileWhole(*options.plot, chart.Svg());
    return 0;
}

// Whether the command records into the history.
bool RecordsHistory(const Options& options) {
    constexpr const char* kRecording[] = {"write", "run", "save", "diff", "load", "watch", "ui"};
    // Two files compared are no device operation.
    if (options.command == "diff" && options.operands.size() != 1) return false;
    return !options.offline &&
           std::find_if(std::begin(kRecording), std::end(kRecording),
                        [&](const char* command) { return options.command == command; }) != std::end(kRecording);
}

}  // namespace

// A null result means that nothing is to be recorded, either because the command does not record
// or because the history is off; neither is an error here. OpenNamedHistory treats a history that
// is off as a usage error, since the user asked to see it.
std::unique_ptr<hartcomps::OperationRecorder> OpenRecorder(const Options& options, hartcomps::HostModel& host) {
    if (!RecordsHistory(options)) return nullptr;
    const auto location = Location(options);
    if (!location) return nullptr;
    return std::make_unique<OwnRecorder>(Open(*location), host, options.link_text);
}

std::unique_ptr<hartcomps::History> OpenNamedHistory(const Options& options) {
    const auto location = Location(options);
    if (!location) throw UsageError("history: the history is off (--history or ZORQLT_HISTORY)");
    return Open(*location);
}

int HistoryCommand(const Options& options, std::ostream& out, std::ostream& err) {
    // Without an operand the command lists the records.
    const std::string what = options.operands.empty() ? "list" : options.operands[0];
    if (what != "list" && what != "show" && what != "diff" && what != "calibrations") {
        throw UsageError("history: '" + what + "' is none of list, show, diff, calibrations");
    }
    if ((what == "list" || what == "calibrations") && options.operands.size() > 1) {
        throw UsageError("history " + what + " takes no arguments");
    }
    // The option checks stand before the history is opened, so a mistaken command line is refused
    // without touching it. They also let List test for JSON before CSV without caring about both
    // being set.
    if (options.plot && what != "calibrations") throw UsageError("--plot applies to history calibrations");
    if (options.json && options.csv_out) throw UsageError("--json and --csv exclude each other");
    const auto history = OpenNamedHistory(options);
    // The views read from the history while they run, so its errors can arise here as well as on
    // opening. They get the same "history: " prefix that Open uses.
    try {
        if (what == "show") return Show(*history, options, out);
        if (what == "diff") return Diff(*history, options, out, err);
        if (what == "calibrations") return Calibrations(*history, options, out);
        return List(*history, options, out);
    } catch (const hartcomps::HistoryError& e) {
        throw std::runtime_error(std::string("history: ") + e.what());
    }
}

}  // namespace cli
