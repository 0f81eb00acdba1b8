// HART-IP over loopback, beside the in-process figures of upload_bench:
// transactions per second, and connect plus upload, over UDP and TCP. The
// analyser server runs on a thread of this process on a free port.
#include <benchmark/benchmark.h>

#include <thread>

#include <asio.hpp>

#include "analyser/station.h"
#include "device_access.h"
#include "hart_ip_link.h"
#include "hart_ip_server.h"
#include "host_model.h"
#include "wire_device.h"
#include "zorqlt.h"

namespace {

class LoopbackServer {
public:
    LoopbackServer() : server_(io_, station_, {.address = "127.0.0.1", .port = 0}, log_) {
        thread_ = std::thread([this] { io_.run(); });
    }
    ~LoopbackServer() {
        asio::post(io_, [this] {
            server_.Stop();
            io_.stop();
        });
        thread_.join();
    }
    hartcomps::HartIpOptions Options(bool tcp) const {
        return {.host = "127.0.0.1", .port = server_.Port(), .tcp = tcp};
    }

private:
    analyser::Analyser analyser_;
    analyser::Station station_{analyser_};
    std::ostringstream log_;
    asio::io_context io_;
    server::HartIpServer server_;
    std::thread thread_;
};

// Command 0 again and again over one session.
void HartIpTransactions(benchmark::State& state) {
    LoopbackServer server;
    hartcomps::HartIpLink link(server.Options(state.range(0) != 0));
    const auto request = hartcomps::BuildRequestFrame(std::nullopt, 0, 0, {}, 5);
    for (auto _ : state) {
        if (link.Transact(request).outcome != hartcomps::LinkOutcome::Reply) state.SkipWithError("no reply");
    }
    state.counters["transactions_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HartIpTransactions)->ArgName("tcp")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A host that starts from nothing: session, identity, upload; the session closed.
void HartIpConnectAndUpload(benchmark::State& state) {
    LoopbackServer server;
    for (auto _ : state) {
        hartcomps::HostModel host(zorqlt::CreateDDDataModel);
        host.DeclareAll();
        hartcomps::WireDevice device(host, std::make_unique<hartcomps::HartIpLink>(server.Options(state.range(0) != 0)));
        hartcomps::DeviceAccess access(host, device, nullptr);
        if (!access.Upload().Ok()) state.SkipWithError("upload failed");
        state.counters["transactions_per_upload"] = static_cast<double>(device.transactions);
    }
}
BENCHMARK(HartIpConnectAndUpload)->ArgName("tcp")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
