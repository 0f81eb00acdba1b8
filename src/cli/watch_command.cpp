// zorqlt watch: the plan from the options and the host's connection
// settings, the outputs, and the watch on the real clock until it ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "hartcomps/runtime/cancel_request.h"
#include "hartcomps/access/device_profile.h"
#include "configuration_commands.h"
#include "connection.h"
#include "signal_cancel.h"
#include "suggest.h"
#include "svg_plot.h"
#include "watch.h"
#include "watch_output.h"

namespace cli {

using hartcomps::RunWatch;
using hartcomps::Watch;
using hartcomps::WatchClock;
using hartcomps::WatchOutput;
using hartcomps::WatchPlan;
using hartcomps::WatchSample;
using hartcomps::WatchTime;
using hartcomps::kDefaultWatchVariables;
using std::chrono::milliseconds;

namespace {

constexpr InterruptTexts kWatchInterruptTexts = {"\nzorqlt: interrupted: the watch ends\n", nullptr,
                                                 "\nzorqlt: ended at once\n"};

// The output a terminal shows, with its width; nothing when it is no
// terminal (or, on Windows, a console that cannot move the cursor).
std::optional<size_t> TerminalColumns(const std::ostream& out) {
    if (&out != &std::cout) return std::nullopt;
#ifdef _WIN32
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleMode(console, &mode) || !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        !GetConsoleScreenBufferInfo(console, &info)) {
        return std::nullopt;
    }
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    constexpr size_t kDefaultColumns = 80;
    if (!::isatty(STDOUT_FILENO)) return std::nullopt;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
#endif
}

// A file the watch will write: one that cannot be written fails the command
// (status 1, with the system's reason) before anything is sent; a file made
// for the check goes again.
void CheckWritable(const std::string& path) {
    const bool existed = std::filesystem::exists(path);
    if (!std::ofstream(path, std::ios::app)) {
        throw std::runtime_error(path + ": cannot be written: " + std::strerror(errno));
    }
    std::error_code ec;
    if (!existed) std::filesystem::remove(path, ec);
}

std::string PeriodText(milliseconds period) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(period.count()) / 1000);
    return text;
}

// The wall clock; the wait ends early at a Ctrl-C.
WatchClock RealClock(hartcomps::CancelRequest& cancel) {
    return {[] { return std::chrono::system_clock::now(); },
            [&cancel](WatchTime until) {
                constexpr milliseconds kLongestNap{50};
                for (;;) {
                    if (cancel.Take()) return false;
                    const auto left = until - std::chrono::system_clock::now();
                    if (left <= WatchTime::duration::zero()) return true;
                    std::this_thread::sleep_for(std::min<WatchTime::duration>(left, kLongestNap));
                }
            }};
}

// Whether the last sample brought any value.
struct LastSample final : WatchOutput {
    void Add(const WatchSample& sample) override {
        had_values = sample.HasValues();
        if (record_error.empty()) record_error = sample.record_error;
    }
    bool had_values = true;
    std::string record_error;  // the first
};

}  // namespace

int WatchCommand(const Options& options, std::ostream& out, std::ostream& err) {
    hartcomps::CancelRequest cancel;
    SignalCancel signals(cancel, kWatchInterruptTexts);
    Connection connection(options, out);
    hartcomps::HostModel& host = connection.host;
    WatchPlan plan;
    plan.variables = options.operands.empty() ? kDefaultWatchVariables : options.operands;
    for (const auto& name : plan.variables) RequireItem(host, name, host::KIND_VARIABLE);
    plan.count = options.count;
    plan.duration = options.duration;
    for (const auto& path : {options.csv, options.plot}) {
        if (path) CheckWritable(*path);
    }
    if (options.from_file) {
        const auto saved = ReadConfigurationFile(host, connection.access, *options.from_file).connection;
        for (const auto& [setting, value] : saved) host.values->Set(setting, value);  // --set comes after
    }
    plan.polling_address = options.poll;
    plan.any_device = options.any_device;
    // A device silent at the start is waited for as one that falls silent later.
    if (connection.Connect(err)) {
        connection.ReadFor(plan.variables, err);
    } else if (!connection.silent_at_start) {
        return 1;
    }

    hartcomps::TakeRefreshSettings(host, plan, options.period);

    Watch watch(host, connection.device, connection.access, plan, options.language);
    try {
        std::vector<std::unique_ptr<WatchOutput>> outputs;
        if (const auto columns = TerminalColumns(out)) {
            outputs.push_back(std::make_unique<WatchScreen>(watch, out, PeriodText(plan.period), *columns));
        } else {
            outputs.push_back(std::make_unique<WatchLines>(watch, out));
        }
        if (options.csv) outputs.push_back(std::make_unique<CsvLog>(watch, *options.csv));
        if (options.plot) outputs.push_back(std::make_unique<SvgPlot>(watch, *options.plot));
        LastSample last;
        std::vector<WatchOutput*> each = {&last};
        for (const auto& output : outputs) each.push_back(output.get());
        const int64_t taken = RunWatch(watch, plan, RealClock(cancel), each);
        err << "zorqlt: watch ended after " << taken << " sample" << (taken == 1 ? "" : "s") << "\n";
        if (!last.record_error.empty()) {
            err << "zorqlt: events seen, but " << last.record_error << "\n";
            return 1;
        }
        if (!last.had_values) {
            err << "zorqlt: the last sample brought no values\n";
            return 1;
        }
    } catch (const std::runtime_error& e) {
        err << "zorqlt: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace cli
