#include "fleet_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <iomanip>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "configuration_commands.h"
#include "device_commands.h"
#include "file_output.h"
#include "fleet_work.h"
#include "hartcomps/access/device_profile.h"
#include "hartcomps/link/io_system_client.h"
#include "hartcomps/link/shared_link.h"

namespace cli {

namespace {

// Devices worked on at once on one I/O system at most (each a thread waiting
// out its delayed responses, all sharing the one session).
constexpr size_t kMostAtOnce = 128;

// One sub-device of one of the links.
struct FleetDevice {
    size_t link = 0;  // into Options::links
    hartcomps::SubDeviceSummary summary;
    std::string name;  // for the summary: "LF-101 (index 1, card 0, channel 0) at LINK"
    std::string refused{};  // why its job is not run
};

struct Gateway {
    std::unique_ptr<hartcomps::SharedLink> session;
    std::vector<FleetDevice> devices;
    size_t workers = 1;  // as many as the I/O system keeps delayed responses
};

// What one device's job gave: its exit status and what it said.
struct JobResult {
    int status = 0;
    std::string out;
    std::string err;
};

// The file of a device in DIR: its tag and device ID, e.g. LF-101-04D2E2.json; a tag's
// characters that are no letters, digits, '-' or '_' become '_'.
std::string FileOf(const std::string& dir, const hartcomps::SubDeviceSummary& s) {
    std::string tag = s.tag.empty() ? "device" : s.tag;
    for (char& c : tag) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    }
    std::ostringstream id;
    id << std::uppercase << std::hex << std::setw(6) << std::setfill('0') << s.device_id;
    return (std::filesystem::path(dir) / (tag + "-" + id.str() + ".json")).string();
}

// Where a save that could not read every value leaves what it read: LF-101-04D2E2.incomplete.json.
std::string IncompleteFileOf(const std::string& file) {
    return std::filesystem::path(file).replace_extension(".incomplete.json").string();
}

// The sub-devices of every link, or false when a link could not be listed (said on `err`).
bool ListDevices(const Options& options, std::vector<Gateway>& gateways, std::ostream& err) {
    for (size_t i = 0; i < options.links.size(); ++i) {
        const auto& [address, text] = options.links[i];
        std::unique_ptr<hartcomps::Link> link;
        try {
            link = hartcomps::OpenLink(address, {}, std::nullopt, options.policy);
        } catch (const hartcomps::LinkError& e) {
            err << "zorqlt: " << text << ": " << e.what() << "\n";
            return false;
        }
        hartcomps::IoSystemClient client(*link);
        std::string problem;
        std::optional<hartcomps::IoSystemCapabilities> capabilities;
        if (client.Identify(problem)) capabilities = client.ReadCapabilities(problem);
        if (!capabilities) {
            err << "zorqlt: " << text << ": " << problem << "\n";
            return false;
        }
        Gateway gateway;
        gateway.workers = std::clamp<size_t>(capabilities->max_delayed, 1, kMostAtOnce);
        for (uint16_t index = 1; index <= capabilities->sub_devices; ++index) {
            const auto summary = client.ReadSummary(index, problem);
            if (!summary) {
                err << "zorqlt: " << text << ": " << problem << "\n";
                return false;
            }
            gateway.devices.push_back({i, *summary, hartcomps::SubDeviceName(*summary) + " at " + text});
        }
        gateway.session = std::make_unique<hartcomps::SharedLink>(std::move(link));
        gateways.push_back(std::move(gateway));
    }
    return true;
}

// The options of one device's job: its share of the I/O system's session, the sub-device by index, quiet.
Options DeviceOptions(const Options& options, const Gateway& gateway, const FleetDevice& device,
                      std::vector<std::string> operands) {
    Options own = options;
    own.device_link = [&gateway] { return gateway.session->Handle(); };
    own.link = options.links[device.link].first;
    own.link_text = options.links[device.link].second;
    own.sub_device = std::to_string(device.summary.index);
    own.operands = std::move(operands);
    own.quiet = true;
    return own;
}

JobResult RunJob(const std::string& action, const Options& options, const Gateway& gateway, const FleetDevice& device) {
    std::ostringstream out, err;
    JobResult result;
    if (!device.refused.empty()) return {2, "", device.refused};
    try {
        if (action == "save") {
            // Only a complete save takes the device's file name; what an incomplete one read stays
            // beside it, named so, and an older complete file is kept.
            const std::string file = FileOf(options.operands[1], device.summary);
            const std::string incomplete = IncompleteFileOf(file);
            result.status = SaveCommand(DeviceOptions(options, gateway, device, {incomplete}), out, err);
            if (result.status == 0) std::filesystem::rename(incomplete, file);
        } else if (action == "diff") {
            const std::string file = FileOf(options.operands[1], device.summary);
            if (!std::filesystem::exists(file)) {
                err << "zorqlt: " << file << ": no saved configuration of this device\n";
                result.status = 2;
            } else {
                result.status = DiffCommand(DeviceOptions(options, gateway, device, {file}), out, err);
            }
        } else {  // status, and each round of watch
            result.status = ReadCommand(
                DeviceOptions(options, gateway, device, {"v_measured_parameter", hartcomps::kDeviceStatus, "v_diagnosecode"}),
                out, err);
        }
    } catch (const std::exception& e) {
        err << "zorqlt: " << e.what() << "\n";
        result.status = 2;
    }
    result.out = out.str();
    result.err = err.str();
    return result;
}

// The last line a job wrote on its standard error, without "zorqlt: ".
std::string LastError(const std::string& err) {
    std::string line;
    std::istringstream lines(err);
    for (std::string l; std::getline(lines, l);) {
        if (!l.empty()) line = l;
    }
    if (line.rfind("zorqlt: ", 0) == 0) line.erase(0, 8);
    return line.empty() ? "failed" : line;
}

// Runs the action on every device: the devices of each gateway by its
// workers, all gateways at once. The results in the order of `devices`.
std::vector<JobResult> RunAll(const std::string& action, const Options& options, const std::vector<Gateway>& gateways,
                              std::ostream& err) {
    size_t total = 0;
    for (const auto& g : gateways) total += g.devices.size();
    std::vector<JobResult> results(total);
    std::atomic<size_t> done = 0, failed = 0;
    std::mutex progress;
    const bool show = !options.quiet && isatty(STDERR_FILENO);
    std::vector<std::thread> workers;
    size_t first = 0;
    for (const Gateway& gateway : gateways) {
        auto next = std::make_shared<std::atomic<size_t>>(0);
        for (size_t w = 0; w < gateway.workers; ++w) {
            workers.emplace_back([&, next, first] {
                for (size_t i = (*next)++; i < gateway.devices.size(); i = (*next)++) {
                    JobResult result = RunJob(action, options, gateway, gateway.devices[i]);
                    if (result.status != 0) ++failed;
                    results[first + i] = std::move(result);
                    const size_t finished = ++done;
                    if (!show) continue;
                    const std::lock_guard lock(progress);
                    err << "\r\033[Kzorqlt: fleet " << action << ": " << finished << " of " << total << " devices ("
                        << failed << " not ok)" << std::flush;
                }
            });
        }
        first += gateway.devices.size();
    }
    for (auto& worker : workers) worker.join();
    if (show) err << "\r\033[K" << std::flush;
    return results;
}

// One line per device, the failures named; true when any failed or differs from its file.
bool Summarise(const std::string& action, const Options& options, const std::vector<Gateway>& gateways,
               const std::vector<JobResult>& results, std::ostream& out, std::ostream& err) {
    size_t at = 0, failures = 0, different = 0;
    for (const Gateway& gateway : gateways) {
        for (const FleetDevice& device : gateway.devices) {
            const JobResult& r = results[at++];
            if (action == "save" && r.status == 0) {
                out << device.name << ": saved to " << FileOf(options.operands[1], device.summary) << "\n";
            } else if (action == "diff" && r.status <= 1) {
                out << device.name << ": " << (r.status == 0 ? "the same" : "differs") << "\n";
                if (r.status == 1) {
                    ++different;
                    out << r.out;
                }
            } else if (action == "status" && r.status == 0) {
                std::string values = r.out;
                std::replace(values.begin(), values.end(), '\n', ';');
                out << device.name << ": " << values << "\n";
            } else {
                ++failures;
                out << device.name << ": FAILED: " << LastError(r.err) << "\n";
            }
        }
    }
    if (failures > 0) err << "zorqlt: fleet " << action << ": " << failures << " of " << at << " devices failed\n";
    return failures > 0 || different > 0;
}

}  // namespace

bool IsFleetWork(const Options& options) {
    return !options.operands.empty() && (options.operands[0] == "schedule" || options.operands[0] == "worker");
}

int FleetCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (IsFleetWork(options)) return FleetWorkCommand(options, out, err);
    const std::string action = options.operands.empty() ? "" : options.operands[0];
    const bool with_dir = action == "save" || action == "diff";
    if (!with_dir && action != "status" && action != "watch") {
        throw UsageError("fleet needs save DIR, diff DIR, status, watch, schedule OPERATION or worker");
    }
    if (action != "watch" && (options.period || options.count || options.duration)) {
        throw UsageError("--period, --count and --duration apply to fleet watch");
    }
    if (options.operands.size() != (with_dir ? 2u : 1u)) {
        throw UsageError("fleet " + action + (with_dir ? " needs exactly one DIR" : " takes no more arguments"));
    }
    if (options.links.empty()) throw UsageError("fleet needs --link to one or more I/O systems");
    if (action == "save") std::filesystem::create_directories(options.operands[1]);
    std::vector<Gateway> gateways;
    if (!ListDevices(options, gateways, err)) return 1;
    if (with_dir) {
        // Two devices of the same tag and device ID would share a file.
        std::map<std::string, std::string> files;
        for (Gateway& gateway : gateways) {
            for (FleetDevice& device : gateway.devices) {
                const auto [first, added] = files.emplace(FileOf(options.operands[1], device.summary), device.name);
                if (!added) device.refused = "the same tag and device ID as " + first->second + " (one file for both)";
            }
        }
    }
    if (action != "watch") {
        const auto results = RunAll(action, options, gateways, err);
        return Summarise(action, options, gateways, results, out, err) ? 1 : 0;
    }
    // Rounds of status, one every period (at once after a longer round), until the count or the duration.
    const auto period = options.period.value_or(std::chrono::seconds(1));
    const auto started = std::chrono::steady_clock::now();
    bool failed = false;
    for (int64_t round = 1; !options.count || round <= *options.count; ++round) {
        const auto round_start = std::chrono::steady_clock::now();
        if (options.duration && round_start - started > *options.duration) break;
        out << "== " << UtcText(std::chrono::system_clock::now(), false) << "\n";
        failed = Summarise("status", options, gateways, RunAll("status", options, gateways, err), out, err);
        out << std::flush;
        std::this_thread::sleep_until(round_start + period);
    }
    return failed ? 1 : 0;
}

}  // namespace cli
