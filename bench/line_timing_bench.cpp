// What a technician waits for on a real 1200-baud loop: each task of the
// command line against the simulated analyser answering with a timed line
// (--line-timing), reading what the task needs, and, for comparison, after
// the full upload a handheld does (--upload). Each
// row gives the task's transactions; its time is the wall time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hartcomps/link/capture.h"
#include "cli.h"

namespace {

void Task(benchmark::State& state, std::vector<std::string> args, bool upload) {
    const auto dir = std::filesystem::temp_directory_path() / ("zorqlt-line-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto& arg : args) {
        if (arg == "FILE") arg = (dir / "saved.json").string();
    }
    const std::string capture = (dir / "capture.pcap").string();
    args.insert(args.end(), {"--line-timing", "--quiet", "--capture", capture});
    if (upload) args.push_back("--upload");
    // The line's cost alone: nothing recorded (a recorded command also reads the tag).
    setenv("ZORQLT_HISTORY", "off", 1);
    for (auto _ : state) {
        std::ostringstream out, err;
        if (cli::Run(args, out, err) != 0) state.SkipWithError(err.str().c_str());
    }
    state.counters["transactions"] = static_cast<double>(hartcomps::CapturedRequests(capture));
    std::filesystem::remove_all(dir);
}

const struct {
    const char* name;
    std::vector<std::string> args;
} kTasks[] = {
    {"read tag", {"read", "tag"}},
    {"read v_zellkonstante", {"read", "v_zellkonstante"}},
    {"write tag X", {"write", "tag", "X"}},
    {"menu", {"menu"}},
    {"menu mn_grundfunktionen", {"menu", "mn_grundfunktionen"}},
    {"save", {"save", "FILE"}},
    {"run m_zellkonstante", {"run", "m_zellkonstante", "--answers", "2.5", "--fast"}},
};

[[maybe_unused]] const bool kRegistered = [] {
    for (const auto& task : kTasks) {
        for (const bool upload : {false, true}) {
            const std::string name = std::string("TimedLine/") + task.name + (upload ? " --upload" : "");
            benchmark::RegisterBenchmark(name.c_str(), Task, task.args, upload)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
