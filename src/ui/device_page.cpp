#include "device_page.h"

#include <stdexcept>

#include "file_output.h"
#include "menu_command.h"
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

}  // namespace

DevicePage::DevicePage(const cli::Options& options) : options_(options), connection_(options_, method_output_) {}

bool DevicePage::Connect(std::ostream& err) {
    std::lock_guard lock(mutex_);
    plan_.variables = cli::kDefaultWatchVariables;
    for (const auto& name : plan_.variables) cli::RequireItem(connection_.host, name, host::KIND_VARIABLE);
    if (options_.period) plan_.period = *options_.period;
    if (!connection_.Connect(err)) return false;
    for (const auto& menu : MenuNames()) cli::ReadForMenu(connection_, menu.get<std::string>(), err);
    watch_ = std::make_unique<cli::Watch>(connection_.host, connection_.device, connection_.access, plan_,
                                          options_.language);
    chart_ = std::make_unique<cli::TrendChart>(*watch_);
    csv_header_ = cli::CsvHeaderLine(*watch_);
    return true;
}

nlohmann::json DevicePage::Identity() {
    std::lock_guard lock(mutex_);
    auto info = zorqlt::CreateKernelInformation();
    nlohmann::json values = nlohmann::json::array();
    hartcomps::HostModel& host = connection_.host;
    for (const char* name : kIdentityVariables) {
        if (!host.Find(name, host::KIND_VARIABLE) || host.values->Get(name).IsEmpty()) continue;
        host.failures.Attempt(name, [&] {
            values.push_back({{"variable", name},
                              {"label", hartcomps::LabelText(host, name, options_.language)},
                              {"value", hartcomps::Trimmed(hartcomps::ValueText(host, name, options_.language))},
                              {"unit", hartcomps::UnitText(host, name, options_.language)}});
        });
    }
    return {{"device", info->DeviceName()},
            {"manufacturer", info->ManufacturerName()},
            {"description", info->DeviceDescription()},
            {"link", options_.link_text},
            {"values", values}};
}

nlohmann::json DevicePage::MenuNames() {
    auto info = zorqlt::CreateKernelInformation();
    nlohmann::json names = nlohmann::json::array({"root_menu"});
    for (int32_t id = 0; id < kStandardMenus; ++id) {
        const std::string name = info->StdMenuEntry(id);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

nlohmann::json DevicePage::Menu(const std::string& menu, const std::string& language_code) {
    const auto language = hartcomps::LanguageNamed(language_code);
    if (!language) throw std::invalid_argument("no language '" + language_code + "' (en, de, fr or kt)");
    std::lock_guard lock(mutex_);
    if (!connection_.host.Find(menu, host::KIND_MENU)) {
        throw std::invalid_argument("no menu '" + menu + "'" +
                                    cli::DidYouMean(menu, cli::ItemNames(connection_.host, host::KIND_MENU)));
    }
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& line : cli::MenuLines(connection_.host, menu, *language)) {
        const auto blank = line.what.find(' ');
        const std::string kind = line.what.substr(0, blank);
        const std::string name = blank == std::string::npos ? "" : line.what.substr(blank + 1);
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

nlohmann::json DevicePage::Sample(cli::WatchTime now) {
    std::lock_guard lock(mutex_);
    const cli::WatchSample sample = watch_->Take(now);
    chart_->Add(sample);
    csv_rows_.push_back(cli::CsvSampleLine(sample));
    if (csv_rows_.size() > kCsvRows) csv_rows_.pop_front();
    nlohmann::json readings = nlohmann::json::array();
    for (size_t i = 0; i < watch_->Items().size(); ++i) {
        const cli::WatchItem& item = watch_->Items()[i];
        const cli::ItemReading& reading = sample.readings[i];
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
    std::lock_guard lock(mutex_);
    return latest_;
}

std::string DevicePage::TrendSvg() {
    std::lock_guard lock(mutex_);
    return chart_->Svg();
}

std::string DevicePage::TrendCsv() {
    std::lock_guard lock(mutex_);
    std::string csv = csv_header_;
    for (const auto& row : csv_rows_) csv += row;
    return csv;
}

}  // namespace ui
