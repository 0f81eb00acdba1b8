/*
 * Answers a web page's requests about one connected device and hands the results back as JSON.
 * Connect has to succeed first, since it builds the watch and the chart that samples pass through.
 * Three mutexes split the state: mutex_ for the device, data_mutex_ for what was last shown,
 * method_mutex_ for a method's dialog; where two are held, mutex_ is taken first. A method runs on
 * its own thread, which keeps mutex_, while a second thread carries its prompts into method_,
 * where MethodState finds them. A configuration load is planned twice, once to be shown and again
 * under the lock it writes under.
 */
#include "device_page.h"

#include <cctype>
#include <stdexcept>
#include <variant>

#include "hartcomps/access/device_profile.h"
#include "configuration_commands.h"
#include "file_output.h"
#include "hartcomps/access/configuration_service.h"
#include "hartcomps/access/write_service.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/value_limits.h"
#include "menu_command.h"
#include "run_command.h"
#include "suggest.h"
#include "hartcomps/model/value_text.h"
#include "watch_output.h"
#include "zorqlt.h"

namespace ui {

namespace {

// What the page's head shows of the device, where the description declares it.
const char* const kIdentityVariables[] = {"tag", "descriptor", "message", "date", "final_assembly_number",
                                          "device_id", "v_software_version"};

// The standard menu entries of the kernel information.
constexpr int32_t kStandardMenus = 14;

nlohmann::json NumberOrNull(const std::optional<double>& number) {
    return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
}

// The messages a method showed, kept for the dialog.
constexpr size_t kMethodLines = 200;

// Used for both the shown prompts and the log, each with its own limit: the 201st item pushes out
// the first, so a long method cannot grow the state without end.
void Keep(nlohmann::json& list, nlohmann::json item) {
    list.push_back(std::move(item));
    if (list.size() > kMethodLines) list.erase(list.begin());
}

// A name the description must declare as `kind`; Refused 404 with a "did you mean".
void Require(hartcomps::HostModel& host, const std::string& name, int32_t kind) {
    try {
        cli::RequireItem(host, name, kind);
    } catch (const cli::UsageError& e) {
        throw Refused(404, e.what());
    }
}

// Lets a row of checks stand one to a line: an empty optional passes, the first refusal throws and
// ends the request before the checks after it run.
void Refuse(const std::optional<hartcomps::WriteRefusal>& refusal) {
    if (refusal) throw Refused(422, refusal->reason);
}

nlohmann::json ReportJson(const hartcomps::WriteReport& report, const std::string& unit) {
    // Starts as an explicit array so that a report without refreshed values gives [] and not null,
    // which a default json would be.
    nlohmann::json refreshed = nlohmann::json::array();
    for (const auto& shown : report.refreshed) refreshed.push_back({{"variable", shown.variable}, {"text", shown.text}});
    return {{"variable", report.variable},
            {"label", report.label},
            {"as_given", report.as_given},
            {"taken", report.Taken()},
            {"error", report.error},
            {"value", report.value ? nlohmann::json(hartcomps::Trimmed(*report.value)) : nlohmann::json(nullptr)},
            {"unit", unit},
            {"changed", report.changed},
            {"warning", report.warning},
            {"note", report.note},
            {"refreshed", refreshed},
            {"refresh_error", report.refresh_error},
            {"record_error", report.record_error}};
}

nlohmann::json DifferencesJson(const std::vector<hartcomps::Difference>& differences) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& d : differences) {
        list.push_back({{"variable", d.variable}, {"label", d.label}, {"a", d.a}, {"b", d.b}});
    }
    return list;
}

nlohmann::json PromptJson(const hartcomps::MethodPrompt& prompt) {
    nlohmann::json shown = {{"id", prompt.id},
                            {"kind", hartcomps::PromptKindText(prompt.kind)},
                            {"text", prompt.text},
                            {"options", prompt.options},
                            {"current", prompt.current},
                            {"seconds", prompt.seconds},
                            {"answerable", prompt.Answerable()}};
    // Left out altogether when there are none, so the page has to test for the key.
    if (!prompt.limits.empty()) shown["limits"] = prompt.limits;
    return shown;
}

}  // namespace

// Relies on the order of the members: options_ and method_output_ are declared before connection_,
// so both exist when its constructor is given them.
DevicePage::DevicePage(const cli::Options& options) : options_(options), connection_(options_, method_output_) {}

// Both threads use this object, and destroying a std::thread that is still joinable ends the
// program, so they are joined here before the members go.
DevicePage::~DevicePage() { EndMethod("the page's program ended"); }

std::unique_lock<std::timed_mutex> DevicePage::DeviceLock() {
    // A request that came as a method started waits for it no longer than this.
    constexpr std::chrono::seconds kLongest{5};
    const auto busy = [this] {
        std::lock_guard state(method_mutex_);
        return Refused(409, "the method " + method_.value("method", std::string()) +
                                " is running: the device answers the page again once it has ended");
    };
    // The flag covers the moments when a method counts as running but mutex_ is free: after
    // StartMethod let it go and before the method's thread took it, and again between that
    // thread's end and the pump's showing of the end.
    if (method_running_) throw busy();
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(kLongest)) throw busy();
    return lock;
}

bool DevicePage::Connect(std::ostream& err) {
    std::lock_guard lock(mutex_);
    plan_.variables = hartcomps::kDefaultWatchVariables;
    // Checked before connecting: a description that lacks one of the default variables ends in
    // RequireItem's exception, not in a false return.
    for (const auto& name : plan_.variables) cli::RequireItem(connection_.host, name, host::KIND_VARIABLE);
    if (options_.period) plan_.period = *options_.period;
    if (!connection_.Connect(err)) return false;
    for (const auto& menu : MenuNames()) cli::ReadForMenu(connection_, menu.get<std::string>(), err);
    watch_ = std::make_unique<hartcomps::Watch>(connection_.host, connection_.device, connection_.access, plan_,
                                          options_.language);
    // Chart and CSV header are both made from the watch, so they come after it, and the watch
    // after the plan has its final period.
    chart_ = std::make_unique<cli::TrendChart>(*watch_);
    csv_header_ = cli::CsvHeaderLine(*watch_);
    // MadeIdentity and not Identity, because this thread already holds mutex_ and a try_lock by
    // its owner is undefined.
    MadeIdentity();  // so that a request while the device is busy has one
    return true;
}

// Does not wait for the device: when a method runs or another request holds the lock, the copy
// kept by the last MadeIdentity is returned.
nlohmann::json DevicePage::Identity() {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (method_running_ || !lock.try_lock()) {
        std::lock_guard data(data_mutex_);
        return identity_;
    }
    return MadeIdentity();
}

nlohmann::json DevicePage::MadeIdentity() {
    auto info = zorqlt::CreateKernelInformation();
    nlohmann::json values = nlohmann::json::array();
    hartcomps::HostModel& host = connection_.host;
    for (const char* name : kIdentityVariables) {
        // Find comes first so that a value is asked for only where the variable is declared;
        // undeclared and empty ones are left out of the list.
        if (!host.Find(name, host::KIND_VARIABLE) || host.values->Get(name).IsEmpty()) continue;
        host.failures.Attempt(name, [&] {
            values.push_back({{"variable", name},
                              {"label", hartcomps::LabelText(host, name, options_.language)},
                              {"value", hartcomps::Trimmed(hartcomps::ValueText(host, name, options_.language))},
                              {"unit", hartcomps::UnitText(host, name, options_.language)}});
        });
    }
    nlohmann::json identity = {{"device", info->DeviceName()},
                               {"manufacturer", info->ManufacturerName()},
                               {"description", info->DeviceDescription()},
                               {"link", options_.link_text},
                               {"values", values}};
    // Identity reads the copy without the device's lock, so holding mutex_ alone would not protect
    // it here.
    std::lock_guard data(data_mutex_);
    identity_ = identity;
    return identity;
}

// Keeps the order of the entries, root_menu first. Ids 0 to 13 are asked for; an empty name is
// skipped, and one already listed, such as root_menu itself, is not added twice. Takes no lock, so
// Connect can call it while holding mutex_.
nlohmann::json DevicePage::MenuNames() {
    auto info = zorqlt::CreateKernelInformation();
    nlohmann::json names = nlohmann::json::array({"root_menu"});
    for (int32_t id = 0; id < kStandardMenus; ++id) {
        const std::string name = info->StdMenuEntry(id);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// The language is checked before the lock is taken, so a wrong code is reported even while a
// method runs. Wrong arguments give std::invalid_argument here, not Refused.
nlohmann::json DevicePage::Menu(const std::string& menu, const std::string& language_code) {
    const auto language = hartcomps::LanguageNamed(language_code);
    if (!language) throw std::invalid_argument("no language '" + language_code + "' (en, de, fr or kt)");
    const auto lock = DeviceLock();
    if (!connection_.host.Find(menu, host::KIND_MENU)) {
        throw std::invalid_argument("no menu '" + menu + "'" +
                                    cli::DidYouMean(menu, cli::ItemNames(connection_.host, host::KIND_MENU)));
    }
    nlohmann::json entries = nlohmann::json::array();
    // A value the device did not give is shown as unknown, never as the one held.
    const auto unread = connection_.access.Unread(hartcomps::VariablesInMenu(connection_.host, menu));
    for (const auto& line : cli::MenuLines(connection_.host, menu, *language, unread)) {
        // Splits at the first blank: "variable tag" gives the kind "variable" and the name "tag".
        // Without a blank the whole text is the kind and the name stays empty.
        const auto blank = line.what.find(' ');
        const std::string kind = line.what.substr(0, blank);
        const std::string name = blank == std::string::npos ? "" : line.what.substr(blank + 1);
        // WriteRoute is asked only for variables; entries of other kinds are not writable.
        const bool writable = kind == "variable" && connection_.access.WriteRoute(name).has_value();
        entries.push_back({{"depth", line.depth},
                           {"kind", kind},
                           {"name", name},
                           {"writable", writable},
                           {"shown", line.shown},
                           {"label", line.label.empty() ? line.shown : line.label},
                           {"value", hartcomps::Trimmed(line.value)},
                           {"unit", line.unit},
                           {"marks", line.marks}});
    }
    return {{"menu", menu}, {"language", language_code}, {"entries", entries}};
}

nlohmann::json DevicePage::Sample(hartcomps::WatchTime now) {
    // No sample while a method has the device.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (method_running_ || !lock.try_lock()) return nullptr;
    const hartcomps::WatchSample sample = watch_->Take(now);
    // The device is given back before the sample is turned into JSON, so other requests need not
    // wait for that, and the two locks are not held together here.
    lock.unlock();
    std::lock_guard data(data_mutex_);
    chart_->Add(sample);
    csv_rows_.push_back(cli::CsvSampleLine(sample));
    // With a sample a second, 3600 rows are the last hour. The header is kept apart in
    // csv_header_, so it is not lost when old rows drop out.
    if (csv_rows_.size() > kCsvRows) csv_rows_.pop_front();
    nlohmann::json readings = nlohmann::json::array();
    // Items and readings run in parallel: reading i belongs to item i.
    for (size_t i = 0; i < watch_->Items().size(); ++i) {
        const hartcomps::WatchItem& item = watch_->Items()[i];
        const hartcomps::ItemReading& reading = sample.readings[i];
        readings.push_back({{"variable", item.variable},
                            {"label", item.label},
                            {"text", reading.text},
                            {"unit", reading.unit},
                            {"number", NumberOrNull(reading.number)},
                            {"problem", reading.problem}});
    }
    latest_ = {{"index", sample.index},
               {"time", cli::UtcText(sample.time, true)},
               {"answered", sample.answered},
               {"status", sample.status_text},
               {"events", sample.events},
               {"readings", readings},
               {"points", chart_->Points()}};
    return latest_;
}

nlohmann::json DevicePage::Latest() {
    std::lock_guard data(data_mutex_);
    return latest_;
}

std::string DevicePage::TrendSvg() {
    std::lock_guard data(data_mutex_);
    return chart_->Svg();
}

// Nothing is put between the header and the rows, so the line ends have to come from CsvHeaderLine
// and CsvSampleLine.
std::string DevicePage::TrendCsv() {
    std::lock_guard data(data_mutex_);
    std::string csv = csv_header_;
    for (const auto& row : csv_rows_) csv += row;
    return csv;
}

nlohmann::json DevicePage::Write(const std::string& variable, const std::string& text) {
    const auto lock = DeviceLock();
    hartcomps::HostModel& host = connection_.host;
    Require(host, variable, host::KIND_VARIABLE);
    // The checks and their order are those of zorqlt write.
    hartcomps::WriteService writes(host, connection_.access, options_.language, !options_.no_limits);
    std::vector<hartcomps::WriteRequest> requests = {{variable, text}};
    Refuse(writes.Order(requests));
    Refuse(writes.Check(requests.front(), false));
    std::ostringstream err;
    // 502 since the page's server works but the device behind it does not. Throwing here keeps the
    // last check and the write from running without the values they need read.
    if (!connection_.ReadFor({variable}, err)) throw Refused(502, "the device does not answer: " + err.str());
    Refuse(writes.CheckAll(requests));
    // Passes on the request's value as it stands after the checks, with the text as the page gave
    // it beside it.
    const hartcomps::WriteReport report = writes.Write(variable, requests.front().value, text);
    return ReportJson(report, hartcomps::UnitText(host, variable, options_.language));
}

// ---- Methods ---------------------------------------------------------------

nlohmann::json DevicePage::StartMethod(const std::string& method, std::function<void()> changed) {
    {
        // Throws 409 if a method is running, so what follows may replace the state of the one
        // before. The lock ends with this block because the method's thread takes mutex_ itself: a
        // mutex has to be unlocked by the thread that locked it and cannot be handed over.
        const auto lock = DeviceLock();
        hartcomps::HostModel& host = connection_.host;
        Require(host, method, host::KIND_METHOD);
        const std::string label = hartcomps::LabelText(host, method, options_.language);
        // The threads of the method before have ended with it.
        if (method_thread_.joinable()) method_thread_.join();
        // Assigning a new thread to a joinable one would end the program. The join also makes sure
        // that the old threads are done with cancel_ and channel_ before these are replaced.
        if (pump_thread_.joinable()) pump_thread_.join();
        // Taken only after the joins: the pump's last MethodChanged still needs this mutex, and
        // joining it with the mutex held would deadlock.
        std::lock_guard state(method_mutex_);
        cancel_ = std::make_unique<hartcomps::CancelRequest>();
        channel_ = std::make_unique<hartcomps::PromptChannel>(true, cancel_.get());
        if (!options_.no_limits) {
            // Asked on the method's thread, which holds the device.
            channel_->limits_of = [this](const std::string& variable) {
                return hartcomps::ValueLimits(connection_.host, variable, options_.language);
            };
        }
        method_changed_ = std::move(changed);
        // A fresh state for each run. The two arrays are what Keep appends to, and a null
        // "abandoned" is what lets AbandonMethod act once.
        method_ = {{"run", ++method_runs_},  {"method", method},       {"label", label},       {"running", true},
                   {"shown", nlohmann::json::array()},      {"log", nlohmann::json::array()},
                   {"prompt", nullptr},      {"end", nullptr},       {"abandoned", nullptr}};
        // Set while mutex_ is still held, so requests arriving before the new thread has the
        // device are refused instead of slipping in ahead of it.
        method_running_ = true;
        Touched();
    }
    // The name is captured by copy, as the reference given to StartMethod may be gone while the
    // thread still runs.
    method_thread_ = std::thread([this, method] { RunMethodThread(method); });
    pump_thread_ = std::thread([this] { PumpPrompts(); });
    return MethodState();
}

// Holds the device from reading what the method needs until its result is made, then leaves the
// result for PumpPrompts to publish.
void DevicePage::RunMethodThread(const std::string& method) {
    nlohmann::json end;
    {
        std::lock_guard lock(mutex_);
        std::ostringstream err;
        hartcomps::MethodRunResult result;
        if (!connection_.ReadFor({method}, err)) {
            result.failure = "the device does not answer: " + err.str();
        } else {
            hartcomps::MethodRunSettings settings;
            settings.language = options_.language;
            settings.check_limits = !options_.no_limits;
            settings.cancel = cancel_.get();
            // Takes method_mutex_ while this thread holds mutex_. Code that locked mutex_ under
            // method_mutex_ could deadlock with it.
            settings.transcript = [this](const std::string& line) {
                {
                    std::lock_guard state(method_mutex_);
                    Keep(method_["log"], line);
                    Touched();
                }
                // Outside the block above, since MethodChanged locks method_mutex_ itself and the
                // mutex is not recursive.
                MethodChanged();
            };
            connection_.ReadAsTheMethodGoes(settings, err);
            settings.access = &connection_.access;
            result = hartcomps::RunMethod(connection_.host, *channel_, connection_.device, {}, method, settings);
        }
        end = {{"failed", result.Failed()}, {"failure", result.failure}, {"diagnostics", result.diagnostics},
               {"record_error", result.record_error}};
        // Both branches fill "end", "completed" and "reason", so the page reads the same fields
        // either way; a failure's text stands in "failure" and "reason" alike.
        if (!result.Failed()) {
            end["end"] = hartcomps::MethodEndText(result.outcome.end);
            end["completed"] = result.outcome.end == hartcomps::MethodEnd::kCompleted;
            end["reason"] = result.outcome.reason;
        } else {
            end["end"] = "failed";
            end["completed"] = false;
            end["reason"] = result.failure;
        }
        // The analyser's state is known only when it runs in this process.
        if (std::holds_alternative<std::monostate>(options_.link)) {
            end["analyser"] = cli::AnalyserState(connection_.analyser);
        }
    }
    // By now mutex_ has been released, so the device is free when the pump announces the end.
    // Nothing is counted as a change yet, because MethodState hides pending_end.
    std::lock_guard state(method_mutex_);
    method_["pending_end"] = end;  // taken by the pump once every prompt is out
}

// Each pass handles one prompt, or the end, or nothing. The end is looked at only when Next gave
// no prompt: with two prompts queued and an end already pending, two passes show the prompts and
// the third takes the end.
void DevicePage::PumpPrompts() {
    constexpr std::chrono::milliseconds kLook{50};
    for (;;) {
        const auto prompt = channel_->Next(kLook);
        {
            std::lock_guard state(method_mutex_);
            if (prompt) {
                const nlohmann::json shown = PromptJson(*prompt);
                Keep(method_["shown"], shown);
                // The dialog shows the newest prompt until it is answered.
                method_["prompt"] = prompt->kind == hartcomps::MethodPrompt::Kind::kShow ? nlohmann::json(nullptr)
                                                                                         : shown;
            } else if (method_.contains("pending_end")) {
                method_["end"] = method_["pending_end"];
                method_.erase("pending_end");
                method_["prompt"] = nullptr;
                method_["running"] = false;
                // Changed together with "running" under the mutex; from here on DeviceLock lets
                // requests through again.
                method_running_ = false;
            } else {
                // Nothing changed, so the version stays and nobody is told.
                continue;
            }
            Touched();
        }
        MethodChanged();
        // Checked after MethodChanged, so the end is reported before the thread stops. A new
        // method cannot have set the flag again in between, because StartMethod joins this thread
        // first.
        if (!method_running_) return;
    }
}

// The counter is a member outside method_, so it goes on counting when StartMethod replaces the
// state: if one method ended at version 12, the next begins at 13.
void DevicePage::Touched() { method_["version"] = ++method_version_; }

// Copies the callback under the mutex and calls it without, so that it may call MethodState, which
// takes the same mutex. Callers must not hold method_mutex_ either.
void DevicePage::MethodChanged() {
    std::function<void()> changed;
    {
        std::lock_guard state(method_mutex_);
        changed = method_changed_;
    }
    if (changed) changed();
}

nlohmann::json DevicePage::MethodState() {
    std::lock_guard state(method_mutex_);
    nlohmann::json copy = method_;
    // Before the first method the state is null, and erasing a key from that would throw. Only the
    // copy loses pending_end; the pump still finds it in method_.
    if (copy.is_object()) copy.erase("pending_end");
    return copy;
}

void DevicePage::AnswerPrompt(uint64_t id, const hartcomps::PromptAnswer& answer) {
    {
        std::lock_guard state(method_mutex_);
        if (!method_running_ || !channel_ || !channel_->Answer(id, answer)) {
            throw Refused(409, "prompt " + std::to_string(id) +
                                   " waits for no answer (any more), or the answer does not fit it");
        }
        // Clears the prompt only if it is the one answered: an answer to prompt 4 leaves prompt 5
        // on show. The is_object test is needed because value() throws on null.
        if (method_["prompt"].is_object() && method_["prompt"].value("id", uint64_t{0}) == id) {
            method_["prompt"] = nullptr;
        }
        Touched();
    }
    MethodChanged();
}

// Only raises the request and leaves method_ alone, hence no new version; what comes of it reaches
// the page through the pump.
void DevicePage::CancelMethod() {
    std::lock_guard state(method_mutex_);
    if (!method_running_ || !cancel_) throw Refused(409, "no method is running");
    cancel_->Raise();
}

void DevicePage::AbandonMethod(const std::string& why) {
    {
        std::lock_guard state(method_mutex_);
        // The first reason stands: if the page went away and the program then ends, the second
        // call returns here and the channel is not closed again.
        if (!method_running_ || !channel_ || !method_["abandoned"].is_null()) return;
        method_["abandoned"] = why;
        Touched();
        channel_->Close();
    }
    MethodChanged();
}

// The threads are joined even when no method runs, as finished ones stay joinable until then. No
// lock may be held here, since both threads need method_mutex_ to finish. The `changed` callback
// must not call this: it can run on either thread, which would then join itself.
nlohmann::json DevicePage::EndMethod(const std::string& why) {
    // Read before the joins, after which it would be false in any case.
    const bool running = method_running_;
    if (running) AbandonMethod(why);
    if (method_thread_.joinable()) method_thread_.join();
    if (pump_thread_.joinable()) pump_thread_.join();
    return running ? MethodState() : nlohmann::json(nullptr);
}

// ---- Configurations ---------------------------------------------------------

namespace {

// Keeps letters, digits, '-' and '_' of the tag, so that blanks and path separators do not get
// into the name: "TC 10/A" gives zorqlt-TC10A.json, and a tag with nothing left gives
// zorqlt-device.json.
std::string FileName(const hartcomps::Configuration& configuration) {
    std::string tag;
    for (const char c : configuration.device.tag) {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char may have.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') tag += c;
    }
    return "zorqlt-" + (tag.empty() ? std::string("device") : tag) + ".json";
}

}  // namespace

// The caller holds the device's lock. A failed ReadFor ends the request with 502, while variables
// left unread after it are listed in the result.
DevicePage::DeviceConfiguration DevicePage::ReadDeviceConfiguration() {
    DeviceConfiguration read;
    read.variables = hartcomps::ConfigurationVariables(connection_.host, connection_.access);
    std::ostringstream err;
    if (!connection_.ReadFor(read.variables, err)) throw Refused(502, "the device does not answer: " + err.str());
    hartcomps::ConfigurationRead values = hartcomps::ReadConfigurationValues(connection_.access, read.variables);
    // Has to precede the making of the configuration below, which is given this list.
    read.unread = std::move(values.unread);
    read.error = std::move(values.error);
    read.configuration = cli::DeviceConfiguration(connection_, read.variables, options_, read.unread);
    return read;
}

// Reads the file against the variables of the connected device, so the caller needs the device's
// lock here too.
hartcomps::Configuration DevicePage::FileConfiguration(const std::string& text, const std::string& name) {
    try {
        return hartcomps::ParseConfiguration(
            connection_.host, hartcomps::ConfigurationVariables(connection_.host, connection_.access), text, name);
    } catch (const hartcomps::ConfigurationError& e) {
        throw Refused(422, e.what());
    }
}

nlohmann::json DevicePage::SaveConfiguration() {
    const auto lock = DeviceLock();
    const DeviceConfiguration read = ReadDeviceConfiguration();
    const std::string file = FileName(read.configuration);
    // The file goes to the page as text; what RecordSnapshot returns travels beside it and does
    // not hold it back.
    return {{"file", file},
            {"text", hartcomps::ConfigurationText(connection_.host, read.configuration)},
            {"values", read.configuration.values.size()},
            {"unread", read.unread},
            {"error", read.error},
            {"record_error", hartcomps::RecordSnapshot(connection_.host, connection_.access, read.configuration, file)}};
}

nlohmann::json DevicePage::CompareConfiguration(const std::string& text, const std::string& name) {
    const auto lock = DeviceLock();
    // Parsed before the device is read, so a file that cannot be taken costs no traffic.
    const hartcomps::Configuration file = FileConfiguration(text, name);
    const DeviceConfiguration read = ReadDeviceConfiguration();
    const hartcomps::ConfigurationDiff diff = hartcomps::CompareConfigurations(
        connection_.host, connection_.access, read.variables, file, read.configuration, options_.language);
    return {{"a", name},
            {"b", "the device"},
            {"settings", DifferencesJson(diff.settings)},
            {"computed", DifferencesJson(diff.computed)},
            {"not_compared", diff.not_compared},
            {"record_error", diff.record_error}};
}

// The checks go from cheap to costly: the file alone, then the device's values, then the two
// together. The caller holds the lock.
DevicePage::PlannedLoad DevicePage::PlanLoad(const std::string& text, const std::string& name, bool force) {
    PlannedLoad planned;
    planned.file = FileConfiguration(text, name);
    // Without force the reason is thrown, along with what force would do; with force it becomes a
    // warning and planning goes on.
    const auto refuse_unless_forced = [&](const std::string& why, const char* force_does) {
        if (!force) throw Refused(422, name + ": " + why + " (" + force_does + ")");
        planned.warnings.push_back(name + ": " + why);
    };
    if (!planned.file.incomplete.empty()) {
        refuse_unless_forced(cli::Incompleteness(planned.file), "loading with force loads the others");
    }
    planned.device = ReadDeviceConfiguration();
    if (const auto other = hartcomps::OtherDevice(planned.file, planned.device.configuration)) {
        refuse_unless_forced(*other, "loading with force loads it all the same");
    }
    planned.plan = hartcomps::PlanLoad(connection_.host, connection_.access, planned.file,
                                       planned.device.configuration, options_.language, !options_.no_limits);
    // Not subject to force, unlike the two checks above.
    if (planned.plan.refusal) throw Refused(422, name + ": " + *planned.plan.refusal);
    return planned;
}

// A blocked plan is still returned, with its reason as data, so the page can show it;
// LoadConfiguration is what refuses it.
nlohmann::json DevicePage::PlanConfigurationLoad(const std::string& text, const std::string& name, bool force) {
    const auto lock = DeviceLock();
    const PlannedLoad planned = PlanLoad(text, name, force);
    return {{"file", name},
            {"writes", DifferencesJson(planned.plan.writes)},
            {"blocked", planned.plan.blocked ? nlohmann::json(*planned.plan.blocked) : nlohmann::json(nullptr)},
            {"warnings", planned.warnings}};
}

nlohmann::json DevicePage::LoadConfiguration(const std::string& text, const std::string& name, bool force,
                                             const std::vector<std::string>& expect) {
    const auto lock = DeviceLock();
    // Planned anew under the same lock as the writes, so no other request of the page can change
    // the device between the check and the load.
    const PlannedLoad planned = PlanLoad(text, name, force);
    std::vector<std::string> planned_variables;
    for (const auto& write : planned.plan.writes) planned_variables.push_back(write.variable);
    // Names and their order must both match: if the page was shown tag and date but only date is
    // left to write, the load is refused.
    if (planned_variables != expect) {
        throw Refused(409, "the device changed since the plan was shown: nothing was written; look at the plan again");
    }
    if (planned.plan.blocked) throw Refused(409, *planned.plan.blocked + ": nothing was written");
    hartcomps::WriteService writes(connection_.host, connection_.access, options_.language, !options_.no_limits);
    const hartcomps::LoadReport report =
        hartcomps::Load(connection_.host, connection_.access, writes, planned.plan, planned.file,
                        planned.device.variables, options_.language);
    nlohmann::json written = nlohmann::json::array();
    for (const auto& write : report.written) {
        written.push_back(ReportJson(write, hartcomps::UnitText(connection_.host, write.variable, options_.language)));
    }
    return {{"file", name},
            {"ok", report.Ok()},
            {"written", written},
            {"read_back_error", report.read_back_error},
            {"differ", DifferencesJson(report.differ)},
            {"same", report.same},
            {"record_error", report.record_error}};
}

}  // namespace ui
