// A full description pass through the host library: every Init operation,
// then every Compute operation for every declared item once.
#include <benchmark/benchmark.h>

#include "host_model.h"
#include "zorqlt.h"

namespace {

void FullDescriptionPass(benchmark::State& state) {
    int64_t calls = 0;
    for (auto _ : state) {
        hartcomps::HostModel host(zorqlt::CreateDDDataModel);
        host.session->BeginEntry(false);
        host.DeclareAll();
        for (const auto& item : host.model->items->InOrder()) host.Compute(*item);
        calls = host.session->Calls();
        host.session->EndEntry();
        benchmark::DoNotOptimize(calls);
    }
    state.counters["host_calls_per_pass"] = static_cast<double>(calls);
}
BENCHMARK(FullDescriptionPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
