// The device behind the web page: the host connected over the command's
// link, the live view's samples with their chart and CSV log, and what the
// page shows and does, as JSON: the library's device services (writes,
// methods, configurations) with their results as data. One device, many
// requests: every call takes the device's lock; a method holds it while it
// runs, and the others are then refused as busy.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "connection.h"
#include "options.h"
#include "svg_plot.h"
#include "hartcomps/access/watch_sampling.h"
#include "hartcomps/access/configuration_service.h"
#include "hartcomps/access/method_service.h"

namespace ui {

// What the page may not do, with the HTTP status to answer and why.
class Refused : public std::runtime_error {
public:
    Refused(int status, const std::string& why) : std::runtime_error(why), status_(status) {}
    int Status() const { return status_; }

private:
    int status_;
};

class DevicePage {
public:
    // Sets the device up as the command line does; sends nothing yet.
    explicit DevicePage(const cli::Options& options);

    // Connects, reads what the page's menus need and prepares the live view;
    // false with the reason on `err` when the device cannot be read.
    bool Connect(std::ostream& err);

    // The period between samples.
    std::chrono::milliseconds Period() const { return plan_.period; }

    // The device's identity: its names from the description, the link and
    // the identity variables with their values.
    nlohmann::json Identity();
    // root_menu and the standard menus the description names.
    nlohmann::json MenuNames();
    // The tree below `menu` in a language (en, de, fr, kt), one entry a line
    // with its depth; std::invalid_argument for a menu that is not declared
    // or another language.
    nlohmann::json Menu(const std::string& menu, const std::string& language_code);

    // Takes a sample of the live view; the sample as JSON.
    nlohmann::json Sample(hartcomps::WatchTime now);
    // The last sample (null before the first).
    nlohmann::json Latest();
    std::string TrendSvg();
    std::string TrendCsv();

    // The latest rows kept for the CSV download.
    static constexpr size_t kCsvRows = 3600;

    // ---- Editing a variable: the checks of zorqlt write before anything is
    // sent (Refused 422 with the host's reason), then the device's report.
    nlohmann::json Write(const std::string& variable, const std::string& text);

    // ---- A method as a dialog. Its prompts come as data in MethodState();
    // `changed` hears of each change (a prompt, the end) from the method's
    // threads. Refused 409 while one runs, 404 for no such method.
    nlohmann::json StartMethod(const std::string& method, std::function<void()> changed);
    // The method's name, what it showed, the prompt that waits, its end.
    nlohmann::json MethodState();
    bool MethodRunning() const { return method_running_; }
    // Answers prompt `id`; Refused 409 when it no longer waits or the answer
    // does not fit it.
    void AnswerPrompt(uint64_t id, const hartcomps::PromptAnswer& answer);
    // Cancels the prompt that waits, or else the next one.
    void CancelMethod();
    // Nobody will answer (the page is gone, the program ends): every prompt
    // is cancelled and the host answers the abort path. `why` is kept.
    void AbandonMethod(const std::string& why);
    // Abandons a method that runs and waits for its end; its state, or null
    // when none ran.
    nlohmann::json EndMethod(const std::string& why);

    // ---- Configurations: the device's as a file's text; a file compared
    // with the device; a load planned (nothing sent) and done with `expect`
    // the plan's variables as shown (Refused 409 when the plan changed).
    // A file that cannot be taken is Refused 422 with its field.
    nlohmann::json SaveConfiguration();
    nlohmann::json CompareConfiguration(const std::string& text, const std::string& name);
    nlohmann::json PlanConfigurationLoad(const std::string& text, const std::string& name, bool force);
    nlohmann::json LoadConfiguration(const std::string& text, const std::string& name, bool force,
                                     const std::vector<std::string>& expect);

    ~DevicePage();

private:
    // The device's lock for a request; Refused 409 while a method runs.
    std::unique_lock<std::timed_mutex> DeviceLock();
    void RunMethodThread(const std::string& method);
    void PumpPrompts();
    void MethodChanged();
    // Under method_mutex_, after each change: the state's version counts up,
    // so that a page can tell a late answer from a newer one.
    void Touched();

    // The device's configuration, read where this connection has not read
    // it yet, with the variables that could not be read.
    struct DeviceConfiguration {
        std::vector<std::string> variables;
        hartcomps::Configuration configuration;
        std::vector<std::string> unread;
        std::string error;
    };
    DeviceConfiguration ReadDeviceConfiguration();
    hartcomps::Configuration FileConfiguration(const std::string& text, const std::string& name);
    // A load checked as zorqlt load checks it; Refused 422 for a file it
    // does not take (incomplete or another device's unless forced).
    struct PlannedLoad {
        hartcomps::Configuration file;
        DeviceConfiguration device;
        hartcomps::LoadPlan plan;
        std::vector<std::string> warnings;
    };
    PlannedLoad PlanLoad(const std::string& text, const std::string& name, bool force);
    // The identity made now and kept; with the device's lock held.
    nlohmann::json MadeIdentity();

    cli::Options options_;
    std::ostringstream method_output_;  // what link work says while the page runs
    std::timed_mutex mutex_;  // the device: the connection and the host
    std::mutex data_mutex_;   // what the page was last shown: samples, chart, CSV, identity
    cli::Connection connection_;
    hartcomps::WatchPlan plan_;
    std::unique_ptr<hartcomps::Watch> watch_;
    std::unique_ptr<cli::TrendChart> chart_;
    std::string csv_header_;
    std::deque<std::string> csv_rows_;
    nlohmann::json latest_;
    nlohmann::json identity_;  // the last identity (the first made on connecting), shown while the device is busy

    // The method that runs or ran last; its state under method_mutex_.
    std::mutex method_mutex_;
    std::atomic<bool> method_running_{false};
    std::unique_ptr<hartcomps::CancelRequest> cancel_;
    std::unique_ptr<hartcomps::PromptChannel> channel_;
    std::thread method_thread_;
    std::thread pump_thread_;
    std::function<void()> method_changed_;
    nlohmann::json method_;  // its run, name, label, shown, prompt, end
    uint64_t method_runs_ = 0;
    uint64_t method_version_ = 0;
};

}  // namespace ui
