// Connecting to the simulated analyser and reading the device as the
// command line does before every command: command 0, then every variable of
// upload_variables, over the in-process HART link.
#include <benchmark/benchmark.h>

#include "analyser/analyser.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/wire/wire_device.h"
#include "zorqlt.h"

namespace {

struct Link {
    analyser::Analyser analyser;
    hartcomps::HostModel host{zorqlt::CreateDDDataModel};
    hartcomps::WireDevice device{host, [this](const hartcomps::Bytes& request) { return analyser.Transact(request); }};
    hartcomps::DeviceAccess access{host, device, nullptr};
};

void Report(benchmark::State& state, const Link& link, int64_t uploads) {
    state.counters["transactions_per_upload"] =
        uploads ? static_cast<double>(link.device.transactions) / static_cast<double>(uploads) : 0;
}

// A host that starts from nothing: declaration, first computations, finding
// the command of every variable, then the upload.
// The per-iteration work of each benchmark is a function of its own, so that
// bench/callgrind.sh can count its instructions alone.
[[gnu::noinline]] bool ConnectAndUpload(Link& link) {
    link.host.DeclareAll();
    return link.access.Upload().Ok();
}

[[gnu::noinline]] bool UploadOnce(Link& link) { return link.access.Upload().Ok(); }

void ConnectAndUploadFromStart(benchmark::State& state) {
    for (auto _ : state) {
        Link link;
        if (!ConnectAndUpload(link)) state.SkipWithError("upload failed");
        Report(state, link, 1);
    }
}
BENCHMARK(ConnectAndUploadFromStart)->Unit(benchmark::kMillisecond);

// The same host uploading again: the wire work alone.
void UploadAgain(benchmark::State& state) {
    Link link;
    link.host.DeclareAll();
    link.access.Upload();
    link.device.transactions = 0;
    int64_t uploads = 0;
    for (auto _ : state) {
        if (!UploadOnce(link)) state.SkipWithError("upload failed");
        ++uploads;
    }
    Report(state, link, uploads);
}
BENCHMARK(UploadAgain)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] bool TakeReply(Link& link, int32_t command, const hartcomps::Bytes& reply) {
    return link.device.TakeReply(command, reply).values_taken;
}

// One reply (command 3: the dynamic variables) decoded into a host prepared
// once, as the reply-decoding fuzz target does for every input: the host's
// share of a transaction, without sending.
void DecodeReplyIntoPreparedHost(benchmark::State& state) {
    constexpr int32_t kReadDynamicVariables = 3;
    constexpr uint8_t kPreambles = 5;
    Link link;
    link.host.DeclareAll();
    link.access.Upload();
    const hartcomps::Bytes reply = link.analyser.Transact(
        hartcomps::BuildRequestFrame(*link.device.Address(), 0, kReadDynamicVariables, {}, kPreambles));
    for (auto _ : state) {
        if (!TakeReply(link, kReadDynamicVariables, reply)) state.SkipWithError("reply not taken");
    }
}
BENCHMARK(DecodeReplyIntoPreparedHost)->Unit(benchmark::kMicrosecond);

}  // namespace
