// The HART-IP server under what plant networks and clients bring: a
// pipelining client that reads late, connections that never open a session,
// the open-file limit, plain UDP clients that never follow ports. The server
// runs on a thread of this process with short time-outs; every wait of the
// test clients is bounded.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <asio.hpp>

#include "analyser/station.h"
#include "hartcomps/link/hart_ip.h"
#include "hartcomps/link/hart_ip_link.h"
#include "hart_ip_server.h"
#include "link_support.h"

namespace {

using hartcomps::Bytes;
namespace hart_ip = hartcomps::hart_ip;
using hart_ip::ErrorCode;
using hart_ip::Message;
using hart_ip::MessageId;
using hart_ip::MessageType;
using testing_support::Identify;
using testing_support::IsIdentityReply;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = std::chrono::seconds(5);  // the longest one step of a test client may take
const hartcomps::LinkPolicy kPatient = testing_support::Waiting(std::chrono::seconds(3));  // the host's links

// The analyser server on a thread of this process, on a free loopback port.
class Server {
public:
    explicit Server(server::HartIpServerOptions options = {}) : server_(io_, station_, OnFreePort(options), log_) {
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Server() {
        asio::post(io_, [this] {
            server_.Stop();
            io_.stop();
        });
        thread_.join();
    }
    uint16_t Port() const { return server_.Port(); }
    // After the server's clock moved.
    void TimeMoved() {
        asio::post(io_, [this] { server_.TimeMoved(); });
    }
    hartcomps::HartIpOptions Client(bool tcp) const {
        return {.host = "127.0.0.1", .port = Port(), .tcp = tcp};
    }

private:
    static server::HartIpServerOptions OnFreePort(server::HartIpServerOptions options) {
        options.port = 0;
        return options;
    }

    analyser::Analyser analyser_;
    analyser::Station station_{analyser_};
    std::ostringstream log_;
    asio::io_context io_;
    server::HartIpServer server_;
    std::thread thread_;
};

Bytes Request(MessageId id, uint16_t sequence, Bytes body = {}) {
    return hart_ip::Encode({MessageType::Request, id, 0, sequence, std::move(body)});
}
Bytes Initiate(uint16_t sequence) {
    return Request(MessageId::SessionInitiate, sequence, hart_ip::SessionInitiateBody(hart_ip::kPrimaryHost, 60000));
}
Bytes PassThroughIdentify(uint16_t sequence) {
    return Request(MessageId::PassThrough, sequence, hartcomps::WithoutPreambles(Identify()));
}

bool IsIdentityAnswer(const std::optional<Message>& answer, uint16_t sequence) {
    return answer && answer->type == MessageType::Response && answer->id == MessageId::PassThrough &&
           answer->sequence == sequence && hartcomps::ParseReplyFrame(answer->body, std::nullopt, 0, 0).frame;
}

bool IsError(const std::optional<Message>& answer, ErrorCode code) {
    return answer && answer->IsError() && answer->body == Bytes{static_cast<uint8_t>(code)};
}

// Runs `io` until `done` or the deadline; at the deadline what is pending on
// `socket` is cancelled. Whether it was done.
template <typename Socket>
bool Await(asio::io_context& io, Socket& socket, const bool& done, Clock::time_point deadline) {
    io.restart();
    while (!done && io.run_one_until(deadline) > 0) {
    }
    if (done) return true;
    asio::error_code ignored;
    socket.cancel(ignored);
    io.restart();
    io.run();
    return false;
}

// A client speaking HART-IP over TCP byte by byte.
class RawTcp {
public:
    // `receive_buffer`: the socket's receive buffer in bytes (0: the system's).
    explicit RawTcp(uint16_t port, int receive_buffer = 0) {
        socket_.open(asio::ip::tcp::v4());
        if (receive_buffer != 0) socket_.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }

    // Starts sending; the bytes go out while the client waits for something.
    void Send(Bytes bytes) {
        outgoing_ = std::move(bytes);
        asio::async_write(socket_, asio::buffer(outgoing_), [](const asio::error_code&, size_t) {});
    }

    // Lets the sending go on for a while without reading.
    void Idle(Clock::duration duration) {
        io_.restart();
        io_.run_for(duration);
    }

    std::optional<Message> Receive() {
        Bytes message(hart_ip::kHeaderSize);
        if (!Read(message, 0)) return std::nullopt;
        const auto size = hart_ip::AnnouncedSize(message);
        if (!size) return std::nullopt;
        message.resize(*size);
        if (!Read(message, hart_ip::kHeaderSize)) return std::nullopt;
        return hart_ip::Decode(message);
    }

    // The server closes the connection (within the test's wait).
    bool Closed() {
        Bytes byte(1);
        return !Read(byte, 0) && error_ == asio::error::eof;
    }

private:
    bool Read(Bytes& into, size_t from) {
        bool done = false;
        asio::async_read(socket_, asio::buffer(into.data() + from, into.size() - from),
                         [&](const asio::error_code& ec, size_t) {
                             error_ = ec;
                             done = true;
                         });
        return Await(io_, socket_, done, Clock::now() + kWait) && !error_;
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_{io_};
    Bytes outgoing_;
    asio::error_code error_;
};

// A client speaking HART-IP over UDP that sends every request to the server's port.
class PlainUdp {
public:
    explicit PlainUdp(uint16_t port) : server_(asio::ip::make_address("127.0.0.1"), port) {
        socket_.open(asio::ip::udp::v4());
    }

    // The answer to a request, and the port it came from.
    std::optional<Message> Exchange(const Bytes& request) {
        socket_.send_to(asio::buffer(request), server_);
        Bytes datagram(2048);
        bool done = false;
        size_t received = 0;
        socket_.async_receive_from(asio::buffer(datagram), sender_, [&](const asio::error_code& ec, size_t n) {
            received = ec ? 0 : n;
            done = true;
        });
        if (!Await(io_, socket_, done, Clock::now() + kWait)) return std::nullopt;
        return hart_ip::Decode(std::span(datagram).first(received));
    }
    uint16_t AnsweredFrom() const { return sender_.port(); }

private:
    asio::io_context io_;
    asio::ip::udp::socket socket_{io_};
    asio::ip::udp::endpoint server_, sender_;
};

// ---- TCP streams ------------------------------------------------------------------------------

TEST(HartIpServerTcp, APipeliningClientThatReadsLateGetsEveryReplyWholeAndInOrder) {
    Server server({.max_queued_replies = 4});
    RawTcp client(server.Port(), 4096);  // a small window: the replies back up into the server
    client.Send(Initiate(0));
    ASSERT_TRUE(client.Receive());
    constexpr uint16_t kRequests = 20000;
    Bytes requests;
    for (uint16_t sequence = 1; sequence <= kRequests; ++sequence) {
        const Bytes request = PassThroughIdentify(sequence);
        requests.insert(requests.end(), request.begin(), request.end());
    }
    client.Send(std::move(requests));
    client.Idle(std::chrono::milliseconds(200));
    // The server is held up by nobody: another session is served meanwhile.
    EXPECT_TRUE(IsIdentityReply(hartcomps::HartIpLink(server.Client(true), kPatient).Transact(Identify())));
    for (uint16_t sequence = 1; sequence <= kRequests; ++sequence) {
        ASSERT_TRUE(IsIdentityAnswer(client.Receive(), sequence)) << "reply " << sequence;
    }
}

TEST(HartIpServerTcp, ConnectionsWithoutASessionLockNobodyOutAndAreClosedInTime) {
    testing_support::TestClock clock;
    Server server({.max_sessions = 2, .initiate_time = std::chrono::milliseconds(300), .clock = &clock});
    std::vector<std::unique_ptr<RawTcp>> idle;
    for (int i = 0; i < 9; ++i) {
        auto connection = std::make_unique<RawTcp>(server.Port());
        if (i % 3 == 1) {  // half a header
            Bytes half = Initiate(0);
            half.resize(5);
            connection->Send(half);
        }
        if (i % 3 == 2) {  // keep-alive, without a session
            connection->Send(Request(MessageId::KeepAlive, 1));
            EXPECT_TRUE(IsError(connection->Receive(), ErrorCode::SessionClosed));
        }
        idle.push_back(std::move(connection));
    }
    hartcomps::HartIpLink tcp(server.Client(true), kPatient), udp(server.Client(false), kPatient);
    EXPECT_TRUE(IsIdentityReply(tcp.Transact(Identify())));
    EXPECT_TRUE(IsIdentityReply(udp.Transact(Identify())));
    clock.Advance(std::chrono::milliseconds(300));
    server.TimeMoved();
    for (auto& connection : idle) EXPECT_TRUE(connection->Closed());
}

TEST(HartIpServerTcp, AConnectionPastTheBoundIsClosedWithoutAnAnswer) {
    testing_support::TestClock clock;
    Server server({.max_sessions = 1,
                   .max_connections = 3,
                   .initiate_time = std::chrono::milliseconds(300),
                   .clock = &clock});
    std::vector<std::unique_ptr<RawTcp>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawTcp>(server.Port()));
    RawTcp over(server.Port());
    over.Send(Initiate(0));
    EXPECT_FALSE(over.Receive());
    clock.Advance(std::chrono::milliseconds(300));
    server.TimeMoved();
    for (auto& connection : idle) EXPECT_TRUE(connection->Closed());
    EXPECT_TRUE(IsIdentityReply(hartcomps::HartIpLink(server.Client(true), kPatient).Transact(Identify())));
}

// The inactivity time runs on the server's clock, and each message starts it again.
TEST(HartIpServerTcp, EndsASessionAfterItsInactivityTime) {
    testing_support::TestClock clock;
    Server server({.clock = &clock});
    RawTcp client(server.Port());
    client.Send(Request(MessageId::SessionInitiate, 0, hart_ip::SessionInitiateBody(hart_ip::kPrimaryHost, 100)));
    const auto initiated = client.Receive();
    ASSERT_TRUE(initiated && initiated->type == MessageType::Response);
    clock.Advance(std::chrono::milliseconds(99));
    server.TimeMoved();
    client.Send(Request(MessageId::KeepAlive, 1));
    const auto kept = client.Receive();
    ASSERT_TRUE(kept && kept->type == MessageType::Response && kept->sequence == 1);
    clock.Advance(std::chrono::milliseconds(100));
    server.TimeMoved();
    EXPECT_TRUE(client.Closed());
}

// CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

TEST(HartIpServerTcp, AtTheOpenFileLimitTheServerPausesAcceptingAndRecovers) {
    if (!testing_support::HaveProgram("prlimit")) GTEST_SKIP() << "no prlimit";
#ifdef ZORQLT_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime fails without file descriptors of its own";
#endif
    testing_support::Child server({"prlimit", "--nofile=20", ZORQLT_BINARY, "serve", "--hart-ip", "127.0.0.1:0"}, true);
    const std::string serving = server.NextLine();  // "serving HART-IP on 127.0.0.1:PORT (UDP and TCP)"
    const auto colon = serving.rfind(':');
    ASSERT_NE(colon, std::string::npos) << serving;
    const auto port = static_cast<uint16_t>(std::stoi(serving.substr(colon + 1)));
    {
        std::vector<std::unique_ptr<RawTcp>> connections;
        for (int i = 0; i < 20; ++i) connections.push_back(std::make_unique<RawTcp>(port));
        EXPECT_EQ(server.NextLine(), "not accepting connections for a moment: Too many open files");
        const long before = CpuTicks(server.Pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_LT(CpuTicks(server.Pid()) - before, 20);  // no spinning on accept: far below 50 ticks of a busy core
    }
    hartcomps::HartIpOptions options{.host = "127.0.0.1", .port = port, .tcp = true};
    EXPECT_TRUE(IsIdentityReply(hartcomps::HartIpLink(options, testing_support::Waiting(kWait)).Transact(Identify())));
}

// ---- UDP ----------------------------------------------------------------------------------------

TEST(HartIpServerUdp, PlainClientsAreAnsweredFromTheServersPortEachInItsOwnSession) {
    Server server({.max_sessions = 2});
    PlainUdp first(server.Port()), second(server.Port());
    for (PlainUdp* client : {&first, &second}) {
        const auto answer = client->Exchange(Initiate(1));
        ASSERT_TRUE(answer && answer->type == MessageType::Response);
        EXPECT_EQ(client->AnsweredFrom(), server.Port());
    }
    for (uint16_t sequence = 2; sequence < 5; ++sequence) {
        for (PlainUdp* client : {&first, &second}) {
            EXPECT_TRUE(IsIdentityAnswer(client->Exchange(PassThroughIdentify(sequence)), sequence));
            EXPECT_EQ(client->AnsweredFrom(), server.Port());
        }
    }
    EXPECT_TRUE(IsError(PlainUdp(server.Port()).Exchange(Initiate(1)), ErrorCode::PrimarySessionUnavailable));
    const auto closed = first.Exchange(Request(MessageId::SessionClose, 5));
    EXPECT_TRUE(closed && closed->type == MessageType::Response);
    EXPECT_TRUE(IsError(first.Exchange(PassThroughIdentify(6)), ErrorCode::SessionClosed));
    EXPECT_TRUE(IsIdentityAnswer(second.Exchange(PassThroughIdentify(7)), 7));
}

TEST(HartIpServerUdp, APlainSessionAskedAgainForASecureOneStaysPlain) {
    Server server;
    PlainUdp client(server.Port());
    ASSERT_TRUE(client.Exchange(Initiate(1)));
    Message secure{MessageType::Request, MessageId::SessionInitiate, 0, 2,
                   hart_ip::SessionInitiateBody(hart_ip::kPrimaryHost, 60000), hart_ip::kSecureVersion};
    EXPECT_TRUE(IsError(client.Exchange(hart_ip::Encode(secure)), ErrorCode::ServiceUnavailable));
    EXPECT_TRUE(IsIdentityAnswer(client.Exchange(PassThroughIdentify(3)), 3));
}

}  // namespace
