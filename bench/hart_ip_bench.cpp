// HART-IP over loopback, beside the in-process figures of upload_bench:
// transactions per second (also in secure sessions, DTLS and TLS with a
// pre-shared key), and connect plus upload, over UDP and TCP. The
// analyser server runs on a thread of this process on a free port; for its
// memory under a client that reads late, in a process of its own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <asio.hpp>

#include "analyser/station.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/link/hart_ip_link.h"
#include "hart_ip_server.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/link/psk_file.h"
#include "hartcomps/wire/wire_device.h"
#include "zorqlt.h"

namespace {

// A key for the secure sessions, in a private file while the benchmark runs.
class BenchKey {
public:
    BenchKey() {
        std::ofstream(path_) << "bench:000102030405060708090a0b0c0d0e0f\n";
        std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ~BenchKey() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_ = (std::filesystem::temp_directory_path() / ("zorqlt-bench-" + std::to_string(getpid()) + ".psk")).string();
};

class LoopbackServer {
public:
    LoopbackServer() : server_(io_, station_, {.address = "127.0.0.1", .port = 0}, log_) {
        thread_ = std::thread([this] { io_.run(); });
    }
    // Secure sessions with the key.
    explicit LoopbackServer(const BenchKey& key)
        : server_(io_, station_, {.address = "127.0.0.1", .port = 0, .keys = hartcomps::ReadPskFile(key.Path())}, log_) {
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
void MeasureTransactions(benchmark::State& state, hartcomps::HartIpLink& link) {
    const auto request = hartcomps::BuildRequestFrame(std::nullopt, 0, 0, {}, 5);
    for (auto _ : state) {
        if (link.Transact(request).outcome != hartcomps::LinkOutcome::Reply) state.SkipWithError("no reply");
    }
    state.counters["transactions_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void HartIpTransactions(benchmark::State& state) {
    LoopbackServer server;
    hartcomps::HartIpLink link(server.Options(state.range(0) != 0));
    MeasureTransactions(state, link);
}
BENCHMARK(HartIpTransactions)->ArgName("tcp")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same in a secure session: DTLS over UDP, TLS over TCP.
void HartIpSecureTransactions(benchmark::State& state) {
    const BenchKey key;
    LoopbackServer server(key);
    hartcomps::HartIpOptions options = server.Options(state.range(0) != 0);
    options.secure = true;
    options.psk_file = key.Path();
    hartcomps::HartIpLink link(options);
    MeasureTransactions(state, link);
}
BENCHMARK(HartIpSecureTransactions)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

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

// The analyser server in a child process, so that its memory is its own.
class ServerProcess {
public:
    ServerProcess() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            asio::io_context io;
            analyser::Analyser analyser;
            analyser::Station station(analyser);
            std::ostringstream log;
            server::HartIpServer server(io, station, {.address = "127.0.0.1", .port = 0}, log);
            const uint16_t port = server.Port();
            if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
            io.run();
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        close(fds[0]);
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    uint16_t Port() const { return port_; }

    // Resident memory in KiB.
    double ResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// A client that sends many requests over TCP without reading, then reads
// every reply: the server's resident memory before, while the replies back
// up, and after.
void HartIpSlowReaderMemory(benchmark::State& state) {
    namespace hart_ip = hartcomps::hart_ip;
    constexpr uint16_t kRequests = 50000;
    const hartcomps::Bytes frame = hartcomps::WithoutPreambles(hartcomps::BuildRequestFrame(std::nullopt, 0, 0, {}, 5));
    for (auto _ : state) {
        ServerProcess server;
        if (server.Port() == 0) state.SkipWithError("no server");
        asio::io_context io;
        asio::ip::tcp::socket socket(io, asio::ip::tcp::v4());
        socket.set_option(asio::socket_base::receive_buffer_size(4096));
        socket.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        hartcomps::Bytes stream = hart_ip::Encode({hart_ip::MessageType::Request, hart_ip::MessageId::SessionInitiate,
                                                   0, 0, hart_ip::SessionInitiateBody(hart_ip::kPrimaryHost, 60000)});
        for (uint16_t sequence = 1; sequence <= kRequests; ++sequence) {
            const auto request =
                hart_ip::Encode({hart_ip::MessageType::Request, hart_ip::MessageId::PassThrough, 0, sequence, frame});
            stream.insert(stream.end(), request.begin(), request.end());
        }
        const double before = server.ResidentKiB();
        std::thread writer([&] { asio::write(socket, asio::buffer(stream)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double backed_up = server.ResidentKiB();
        size_t replies = 0;
        hartcomps::Bytes header(hart_ip::kHeaderSize), body;
        for (; replies <= kRequests; ++replies) {
            asio::read(socket, asio::buffer(header));
            body.resize(*hart_ip::AnnouncedSize(header) - hart_ip::kHeaderSize);
            asio::read(socket, asio::buffer(body));
        }
        writer.join();
        if (replies != kRequests + 1u) state.SkipWithError("replies missing");
        state.counters["server_rss_kib_before"] = before;
        state.counters["server_rss_kib_backed_up"] = backed_up;
        state.counters["server_rss_kib_after"] = server.ResidentKiB();
    }
}
BENCHMARK(HartIpSlowReaderMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
