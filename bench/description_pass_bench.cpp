// A full description pass through the host library (every Init operation,
// then every Compute operation for every declared item once), and one
// ComputeVarAttrs: the variable of median cost and the costliest, by the
// host calls each makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/host_model.h"
#include "zorqlt.h"

namespace {

// The per-iteration work of each benchmark is a function of its own, so that
// bench/callgrind.sh can count its instructions alone.
[[gnu::noinline]] int64_t FullPass() {
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.session->BeginEntry(false);
    host.DeclareAll();
    // Each item once, as `describe` does: one computed through a lookup is not computed again.
    for (const auto& item : host.model->items->InOrder()) {
        if (!host.IsComputed(*item)) host.Compute(*item);
    }
    const int64_t calls = host.session->Calls();
    host.session->EndEntry();
    return calls;
}

void FullDescriptionPass(benchmark::State& state) {
    int64_t calls = 0;
    for (auto _ : state) {
        calls = FullPass();
        benchmark::DoNotOptimize(calls);
    }
    state.counters["host_calls_per_pass"] = static_cast<double>(calls);
}
BENCHMARK(FullDescriptionPass)->Unit(benchmark::kMicrosecond);

// ComputeVarAttrs of one variable into a fresh definition; the host calls it made.
[[gnu::noinline]] int64_t ComputeVarAttrsOnce(hartcomps::HostModel& host, const std::string& name) {
    host.session->BeginEntry(false);
    host::VariableDefPtr definition = host.factory->MakeVariableDef();
    host.component->ComputeVarAttrs(host.kernel, host.model, name, definition);
    const int64_t calls = host.session->Calls();
    host.session->EndEntry();
    return calls;
}

// Every variable with the host calls of its ComputeVarAttrs, fewest first.
std::vector<std::pair<int64_t, std::string>> VariablesByCalls(hartcomps::HostModel& host) {
    std::vector<std::pair<int64_t, std::string>> variables;
    for (const auto& item : host.model->items->InOrder()) {
        const auto [name, kind] = hartcomps::KeyOf(item->Id());
        if (kind == host::KIND_VARIABLE) variables.emplace_back(ComputeVarAttrsOnce(host, std::string(name)), name);
    }
    std::sort(variables.begin(), variables.end());
    return variables;
}

// The measured call alone (the ordering above makes the same call for every variable).
[[gnu::noinline]] int64_t ComputeVarAttrsMeasured(hartcomps::HostModel& host, const std::string& name) {
    return ComputeVarAttrsOnce(host, name);
}

void ComputeVarAttrs(benchmark::State& state, bool costliest) {
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.DeclareAll();
    const auto variables = VariablesByCalls(host);
    const auto& [calls, name] = costliest ? variables.back() : variables[variables.size() / 2];
    for (auto _ : state) benchmark::DoNotOptimize(ComputeVarAttrsMeasured(host, name));
    state.SetLabel(name);
    state.counters["host_calls"] = static_cast<double>(calls);
}
BENCHMARK_CAPTURE(ComputeVarAttrs, median, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComputeVarAttrs, costliest, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
