// A plant's analysers behind one I/O system on loopback (the HART-IP server
// in this process, on its own thread): scan, a save of one sub-device, and
// fleet save of all, without line timing (the host's and the server's cost)
// and on timed loops (TimedLine: what the wall time comes to when loops run
// in parallel; minutes long, run by hand). Each row gives its HART-IP
// transactions; fleet rows the memory growth per device.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <asio.hpp>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analyser/io_system.h"
#include "cli.h"
#include "hart_ip_server.h"

namespace {

class LoopbackIoSystem {
public:
    explicit LoopbackIoSystem(const analyser::IoSystemLayout& layout)
        : io_system_(layout),
          server_(
              io_,
              [this](const hartcomps::Bytes& request) {
                  ++transactions;
                  return io_system_.Answer(request, analyser::IoSystem::Clock::now());
              },
              {.address = "127.0.0.1", .port = 0, .max_sessions = 64}, log_),
          thread_([this] { io_.run(); }) {}
    ~LoopbackIoSystem() {
        io_.stop();
        thread_.join();
    }
    std::string Link() const { return "hart-ip://127.0.0.1:" + std::to_string(server_.Port()); }

    std::atomic<int64_t> transactions = 0;

private:
    analyser::IoSystem io_system_;
    std::ostringstream log_;
    asio::io_context io_;
    server::HartIpServer server_;
    std::thread thread_;
};

analyser::IoSystemLayout Layout(size_t devices, uint8_t channels, bool line_timing) {
    analyser::IoSystemLayout layout;
    layout.devices = devices;
    layout.channels = channels;
    layout.max_delayed = static_cast<uint8_t>(std::min<size_t>(devices, 255));
    layout.line_timing = line_timing;
    return layout;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the command line's `args` (DIR: a fresh folder) against the I/O system.
void Task(benchmark::State& state, const analyser::IoSystemLayout& layout, std::vector<std::string> args, int times,
          size_t devices_worked) {
    const auto dir = std::filesystem::temp_directory_path() / ("zorqlt-io-bench-" + std::to_string(::getpid()));
    LoopbackIoSystem served(layout);
    for (auto& arg : args) {
        if (arg == "DIR") arg = (dir / "fleet").string();
        if (arg == "FILE") arg = (dir / "one.json").string();
    }
    args.insert(args.end(), {"--link", served.Link()});
    if (args[0] != "scan") args.push_back("--quiet");  // scan shows no progress
    const long memory_before = PeakKilobytes();
    for (auto _ : state) {
        std::filesystem::create_directories(dir);
        for (int i = 0; i < times; ++i) {
            std::ostringstream out, err;
            std::vector<std::string> run = args;
            if (times > 1) run.insert(run.end(), {"--sub-device", std::to_string(i + 1)});
            if (cli::Run(run, out, err) != 0) state.SkipWithError(err.str().c_str());
        }
        std::filesystem::remove_all(dir);
    }
    state.counters["transactions"] = static_cast<double>(served.transactions) / static_cast<double>(state.iterations());
    state.counters["peak_kb_growth_per_device"] =
        static_cast<double>(PeakKilobytes() - memory_before) / static_cast<double>(devices_worked);
}

[[maybe_unused]] const bool kRegistered = [] {
    auto add = [](const std::string& name, const analyser::IoSystemLayout& layout, std::vector<std::string> args,
                  int times, size_t devices) {
        benchmark::RegisterBenchmark(name.c_str(), Task, layout, args, times, devices)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("IoSystem/scan 100 devices", Layout(100, 100, false), {"scan"}, 1, 100);
    add("IoSystem/save of one sub-device", Layout(100, 100, false), {"save", "FILE", "--sub-device", "1"}, 1, 1);
    add("IoSystem/fleet save of 100 devices", Layout(100, 100, false), {"fleet", "save", "DIR"}, 1, 100);
    add("TimedLine/save of one sub-device", Layout(100, 100, true), {"save", "FILE", "--sub-device", "1"}, 1, 1);
    add("TimedLine/fleet save of 100 devices on 100 channels", Layout(100, 100, true), {"fleet", "save", "DIR"}, 1,
        100);
    add("TimedLine/25 saves in a row on one loop", Layout(100, 4, true), {"save", "FILE"}, 25, 25);
    add("TimedLine/fleet save of 100 devices on 4 channels", Layout(100, 4, true), {"fleet", "save", "DIR"}, 1, 100);
    return true;
}();

}  // namespace
