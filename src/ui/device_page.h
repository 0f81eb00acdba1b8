// The device behind the web page: the host connected over the command's
// link, the live view's samples with their chart and CSV log, and what the
// page shows, as JSON. One device, many requests: every call takes the lock.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connection.h"
#include "options.h"
#include "svg_plot.h"
#include "watch.h"

namespace ui {

class DevicePage {
public:
    // Sets the device up as the command line does; sends nothing yet.
    explicit DevicePage(const cli::Options& options);

    // Connects, reads what the page's menus need and prepares the live view;
    // false with the reason on `err` when the device cannot be read.
    bool Connect(std::ostream& err);

    // The period between samples.
    cli::milliseconds Period() const { return plan_.period; }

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
    nlohmann::json Sample(cli::WatchTime now);
    // The last sample (null before the first).
    nlohmann::json Latest();
    std::string TrendSvg();
    std::string TrendCsv();

    // The latest rows kept for the CSV download.
    static constexpr size_t kCsvRows = 3600;

private:
    cli::Options options_;
    std::ostringstream method_output_;  // what a method shows (no method runs from the page yet)
    std::mutex mutex_;
    cli::Connection connection_;
    cli::WatchPlan plan_;
    std::unique_ptr<cli::Watch> watch_;
    std::unique_ptr<cli::TrendChart> chart_;
    std::string csv_header_;
    std::deque<std::string> csv_rows_;
    nlohmann::json latest_;
};

}  // namespace ui
