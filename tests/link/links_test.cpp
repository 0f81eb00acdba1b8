// The frame links and the analyser server: sessions, faults on the wire,
// the identity check, serial framing, captures and the state file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <asio.hpp>

#include "analyser/analyser.h"
#include "analyser/state_file.h"
#include "connection.h"
#include "hartcomps/link/hart_ip.h"
#include "hartcomps/link/hart_ip_link.h"
#include "link_support.h"
#include "hartcomps/link/serial_line.h"
#include "hartcomps/link/serial_link.h"
#include "test_support.h"
#include "hartcomps/model/trace_text.h"

namespace {

using hartcomps::Bytes;
using hartcomps::LinkOutcome;
namespace hart_ip = hartcomps::hart_ip;
using testing_support::AnalyserServer;
using testing_support::Identify;
using testing_support::IsIdentityReply;
using testing_support::LinkKind;
using testing_support::RunCli;
using Clock = std::chrono::steady_clock;

// The values the host took from the device, as text (the element the host
// selects for 144 and 145 is its own).
std::map<std::string, std::string> DeviceValues(const cli::Connection& connection) {
    // The map is sorted by name and compares by content, so a snapshot taken before an upload and
    // one taken after it can be compared as a whole.
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : connection.host.values->All()) {
        if (name != "variable_array_index") values[name] = hartcomps::VariantText(value);
    }
    return values;
}

// An empty `part` is found in any text, so a check with an empty reason would pass whatever the
// message says.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// A link that parses to another kind than HART-IP makes std::get throw std::bad_variant_access
// here, before a link is built from it.
hartcomps::HartIpOptions Options(const std::string& link) {
    return std::get<hartcomps::HartIpOptions>(hartcomps::ParseLinkAddress(link));
}

// For tests that expect an answer: the long wait costs time only when the answer fails to come.
// Tests that expect silence set their own time-outs of 100 to 300 ms, since they sit them out in
// full.
const hartcomps::LinkPolicy kPatient = testing_support::Waiting(std::chrono::seconds(3));

std::string WithTcp(const std::string& udp_link) { return "hart-ip+tcp" + udp_link.substr(7); }

// ---- sessions ----------------------------------------------------------------------------

TEST(HartIpServer, ServesSessionsOverUdpAndTcpAtOnceUpToItsLimit) {
    // Two UDP and two TCP clients fill the limit of 4 between them, which shows that both
    // transports count against the same number of sessions.
    AnalyserServer server(LinkKind::HartIpUdp, {}, {"--sessions", "4"});
    std::vector<std::unique_ptr<hartcomps::HartIpLink>> clients;
    for (const auto& link : {server.link, WithTcp(server.link), server.link, WithTcp(server.link)}) {
        // The vector keeps the links alive, and with them their sessions; a temporary link would
        // give its place back before the limit was reached.
        clients.push_back(std::make_unique<hartcomps::HartIpLink>(Options(link), kPatient));
    }
    // Asked once all four are open, so that a session disturbed by a later one would show.
    for (auto& client : clients) EXPECT_TRUE(IsIdentityReply(client->Transact(Identify())));
    for (const auto& link : {server.link, WithTcp(server.link)}) {
        try {
            // The constructor opens the session, so the refusal comes out of it as an exception
            // and the line after it is reached only when a fifth session was granted.
            hartcomps::HartIpLink refused(Options(link), kPatient);
            ADD_FAILURE() << link << ": a fifth session was opened";
        } catch (const hartcomps::LinkError& e) {
            EXPECT_TRUE(Contains(e.what(), "primary session unavailable")) << e.what();
        }
    }
    clients.pop_back();  // its session closed: room for another
    // The session that closed was the last in the list, a TCP one, and the new one is opened over
    // UDP: a freed place is not tied to its transport.
    EXPECT_TRUE(IsIdentityReply(hartcomps::HartIpLink(Options(server.link), kPatient).Transact(Identify())));
}

// Idle past the keep-alive interval (a third of the inactivity time) the
// request goes after a keep-alive; past the inactivity time, the server has
// ended the session and the request opens a new one. The link's clock is
// the test's.
TEST(HartIpLink, ARequestAfterTheLinkWasIdleIsAnswered) {
    AnalyserServer server(LinkKind::HartIpUdp, {});
    for (const auto& address : {server.link, WithTcp(server.link)}) {
        auto policy = kPatient;
        // With 300 ms of inactivity the keep-alive interval is 100 ms. The idle times below fall
        // on either side of the limit: 150 lies between 100 and 300, 800 beyond both.
        policy.inactivity = std::chrono::milliseconds(300);
        // Declared before the link, so that it is destroyed after the link that reads it.
        testing_support::TestClock clock;
        hartcomps::HartIpLink link(Options(address), policy, clock);
        for (const int idle_ms : {150, 800}) {
            clock.Advance(std::chrono::milliseconds(idle_ms));
            EXPECT_TRUE(IsIdentityReply(link.Transact(Identify()))) << address << " idle " << idle_ms << " ms";
        }
    }
}

// The server restarts on its port (its sessions gone): the first request
// finds the session gone, the next one opens a new session.
TEST(HartIpLink, ARestartedServerIsReachedAgainThroughANewSession) {
    for (const LinkKind kind : {LinkKind::HartIpUdp, LinkKind::HartIpTcp}) {
        AnalyserServer server(kind, {});
        hartcomps::HartIpLink link(Options(server.link), testing_support::Waiting(std::chrono::milliseconds(300)));
        ASSERT_TRUE(IsIdentityReply(link.Transact(Identify())));
        // SIGKILL cannot be caught, so the server has no chance to close its sessions or tell the
        // client; the link still believes in its session when the next request goes out.
        server.Process().Stop(SIGKILL);
        server.Start();
        // The link reports the loss as Closed and does not send the request again by itself.
        // Opening the new session is left to the next Transact, so a caller must be ready to ask
        // twice.
        const auto lost = link.Transact(Identify());
        EXPECT_EQ(lost.outcome, LinkOutcome::Closed) << lost.reason;
        EXPECT_TRUE(IsIdentityReply(link.Transact(Identify()))) << server.link;
    }
}

// ---- faults ------------------------------------------------------------------------------

TEST(HartIpLink, NoServerIsAClearErrorWithinTheTimeOut) {
    // A port nobody serves: a fresh server's, after it stopped.
    std::string link;
    {
        // The block's end destroys the server and frees the port; only the copied address is kept.
        AnalyserServer server(LinkKind::HartIpUdp, {});
        link = server.link;
    }
    for (const auto& address : {link, WithTcp(link)}) {
        const auto result = RunCli({"read", "tag", "--link", address, "--timeout", "200"});
        EXPECT_EQ(result.status, 1) << address;
        EXPECT_TRUE(Contains(result.err, "HART-IP server 127.0.0.1:")) << result.err;
        // Three tries at a session, the back-off between them growing from its first.
        testing_support::TestClock clock;
        // This policy and the test clock repeat the failing connect in this process, where the
        // pauses can be added up. Three tries have two pauses between them, b and then 2b,
        // together 3b; a further pause after the last try would make the sum larger.
        const auto policy = testing_support::Waiting(std::chrono::milliseconds(200));
        EXPECT_THROW(hartcomps::HartIpLink(Options(address), policy, clock), hartcomps::LinkError) << address;
        EXPECT_EQ(clock.Slept(), policy.first_back_off + 2 * policy.first_back_off) << address;
    }
}

TEST(HartIpLink, AServerKilledDuringAnUploadEndsItWithNothingMoreStored) {
    for (const LinkKind kind : {LinkKind::HartIpUdp, LinkKind::HartIpTcp}) {
        AnalyserServer server(kind, {});
        // Without the upload, Connect stops after the identity, and the test starts the upload
        // itself once the server is gone.
        const auto options = cli::ParseOptions({"read", "tag", "--link", server.link, "--no-upload", "--timeout", "300"});
        std::ostringstream out, err;
        cli::Connection connection(options, out);
        ASSERT_TRUE(connection.Connect(err)) << err.str();
        const auto before = DeviceValues(connection);
        // Killed after the connect and before the upload's first request, so none of the upload's
        // commands gets a reply and the values must stay as in the snapshot.
        server.Process().Stop(SIGKILL);
        // Taken here so that the difference below leaves out what the connect sent. Each command
        // goes out 1 + send_retries times, and unanswered_sends commands in a row end the upload:
        // two commands of three sends each make 6.
        const int64_t sent = connection.device.transactions;
        // The failure comes back in the result and not as an exception, together with the reason
        // the user is shown.
        const auto result = connection.access.UploadVariables();
        EXPECT_FALSE(result.Ok());
        EXPECT_TRUE(Contains(result.error, "no device answered")) << result.error;
        EXPECT_EQ(DeviceValues(connection), before);
        // The sends of the policy's unanswered commands in a row, and no other command after them.
        EXPECT_EQ(connection.device.transactions - sent,
                  options.policy.unanswered_sends * (1 + options.policy.send_retries));
    }
}

// A HART-IP server in this test over UDP, answering with the analyser and
// misbehaving as each test asks: `answer` turns the reply to a pass-through
// into what is sent (a datagram held back goes out when the next request
// has come, before its answer: a reply late past the host's time-out).
class FakeServer {
public:
    struct Datagram {
        Bytes bytes;
        // The default lets an answer write {reply} for a datagram sent at once and {reply, true}
        // for one held back.
        bool held = false;
    };
    using Answer = std::function<std::vector<Datagram>(const hart_ip::Message& request, const Bytes& reply, int count)>;

    // Binds to port 0, for which the system picks a free port that Link() reads back. The thread
    // starts last, when the socket is bound and non-blocking, because Serve uses it from its first
    // step.
    explicit FakeServer(Answer answer) : answer_(std::move(answer)) {
        socket_.open(asio::ip::udp::v4());
        socket_.bind({asio::ip::make_address("127.0.0.1"), 0});
        // A receive with nothing waiting returns at once with an error, which lets the serving
        // loop look at stop_ again; a blocking receive could keep the destructor waiting for good.
        socket_.non_blocking(true);
        thread_ = std::thread([this] { Serve(); });
    }
    // The flag must be set before the join, or the join would wait until the loop's own time
    // limit. Without the join, destroying a running std::thread would end the whole process.
    ~FakeServer() {
        stop_ = true;
        thread_.join();
    }
    std::string Link() const { return "hart-ip://127.0.0.1:" + std::to_string(socket_.local_endpoint().port()); }
    // The serving thread uses it without a lock, so a test may touch it only while no request can
    // be under way.
    analyser::Analyser analyser;

private:
    // Runs on the server's own thread. Session messages are answered here without asking
    // `answer_`; a pass-through goes to the analyser, and `answer_` then decides what is sent of
    // the reply, so a fault can hit device traffic but not the opening of a session.
    void Serve() {
        Bytes buffer(2048);
        // Counts pass-through requests alone, so 0 is the first HART command, whatever session
        // messages came before it. A request whose reply is dropped counts too, so the host's
        // re-send of it is 1.
        int count = 0;
        std::vector<Bytes> held;
        // A limit of its own, so that the thread ends even if the test never gets to set stop_.
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!stop_ && Clock::now() < end) {
            asio::ip::udp::endpoint client;
            asio::error_code ec;
            // The error_code form matters: the throwing one would raise an exception each time no
            // datagram is waiting, and an exception leaving the thread ends the process.
            const size_t n = socket_.receive_from(asio::buffer(buffer), client, 0, ec);
            if (ec) {
                // Reached mostly because nothing has come yet; the short sleep keeps the loop from
                // using a whole processor core.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Limited to the n bytes just received, since the buffer still holds the rest of
            // longer datagrams that came earlier.
            const auto request = hart_ip::Decode(std::span(buffer).first(n));
            if (!request) continue;
            // The id and sequence number are the request's own, by which the host matches the
            // response to what it sent.
            hart_ip::Message response{hart_ip::MessageType::Response, request->id, 0, request->sequence, request->body};
            if (request->id != hart_ip::MessageId::PassThrough) {
                // A session request gets its own body back, which grants the client what it asked
                // for; the other session messages are answered with an empty body.
                if (request->id != hart_ip::MessageId::SessionInitiate) response.body.clear();
                socket_.send_to(asio::buffer(hart_ip::Encode(response)), client, 0, ec);
                continue;
            }
            // HART-IP carries the frame from its delimiter on, so the analyser's preambles are
            // taken off before the reply is wrapped.
            response.body = hartcomps::WithoutPreambles(analyser.Transact(request->body));
            // Late replies go out ahead of the current one, so the host meets the outdated reply
            // first and has to pass over it. A reply held back with no request after it is never
            // sent.
            for (const auto& late : held) socket_.send_to(asio::buffer(late), client, 0, ec);
            held.clear();
            for (const auto& datagram : answer_(*request, hart_ip::Encode(response), count++)) {
                if (datagram.held) {
                    held.push_back(datagram.bytes);
                } else {
                    socket_.send_to(asio::buffer(datagram.bytes), client, 0, ec);
                }
            }
        }
    }

    Answer answer_;
    // Must stand before socket_, which is built on it: members are made in this order and
    // destroyed in the reverse one.
    asio::io_context io_;
    asio::ip::udp::socket socket_{io_};
    // Written by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct WireFaultCase {
    // Becomes the last part of the test's name, for which GoogleTest accepts letters, digits and
    // underscores, with no name used twice.
    const char* name;
    FakeServer::Answer answer;
};

// Puts the number into bytes 4 and 5 of the HART-IP header, high byte first: 300 becomes 0x01,
// 0x2C. It works on a copy, so the caller's message keeps its own number; the message must have at
// least six bytes.
Bytes WithSequence(Bytes message, uint16_t sequence) {
    message[4] = static_cast<uint8_t>(sequence >> 8);
    message[5] = static_cast<uint8_t>(sequence);
    return message;
}

class HartIpWireFaults : public ::testing::TestWithParam<WireFaultCase> {};

// The host connected over `server`, without the upload.
cli::Options ConnectOptions(const FakeServer& server, const std::string& timeout_ms = "300") {
    // The short time-out bounds what a dropped reply costs a test, since the host waits it out
    // before sending again.
    return cli::ParseOptions({"read", "tag", "--link", server.Link(), "--no-upload", "--timeout", timeout_ms});
}

// Each fault is ridden out by the host's retries: it reads the identity all the same.
TEST_P(HartIpWireFaults, TheHostStillGetsTheRightReply) {
    FakeServer server(GetParam().answer);
    const auto options = ConnectOptions(server);
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    EXPECT_TRUE(connection.Connect(err)) << err.str();
    // This value comes out of the reply's data, so it shows that the right reply was taken and not
    // just that some reply came.
    EXPECT_EQ(connection.host.values->Get("device_type").ToNumber(), 142);
}

const WireFaultCase kWireFaults[] = {
    {"FirstDatagramDropped",
     [](const hart_ip::Message&, const Bytes& reply, int count) {
         // Empty for the first request, so the host times out; its re-send arrives with count 1
         // and is answered. Both branches name the vector type because the conditional needs one
         // type for the two.
         return count == 0 ? std::vector<FakeServer::Datagram>{} : std::vector<FakeServer::Datagram>{{reply}};
     }},
    {"ReplyDelayedPastOneTimeOut",
     [](const hart_ip::Message&, const Bytes& reply, int count) {
         // Only the first reply is held. It goes out when the re-send has come, just before the
         // re-send's own reply, and carries the sequence number of the first request.
         return std::vector<FakeServer::Datagram>{{reply, count == 0}};
     }},
    {"AnotherSequenceNumberFirst",
     [](const hart_ip::Message& request, const Bytes& reply, int) {
         Bytes other = reply;
         // The last byte is the frame's parity.
         other[other.size() - 1] ^= 0x01;  // a wrong frame under a wrong number: must not be taken
         // The sum is cut to 16 bits, so it may wrap near 65535, but it still differs from the
         // request's number.
         return std::vector<FakeServer::Datagram>{{WithSequence(other, request.sequence + 7)}, {reply}};
     }},
    {"GarbageFirst",
     [](const hart_ip::Message&, const Bytes& reply, int) {
         Bytes short_count = reply;
         // Byte 7 is the low byte of the header's byte count: a reply of 40 bytes claims 60. The
         // size plus 20 must stay below 256, or the cast would turn it into a small count.
         short_count[7] = static_cast<uint8_t>(short_count.size() + 20);  // counts more than it has
         // Two unusable datagrams come before the good one: three bytes, too few for a header, and
         // a message shorter than it claims. The link must skip both and go on waiting within the
         // same request.
         return std::vector<FakeServer::Datagram>{{{0x00, 0x01, 0x02}}, {short_count}, {reply}};
     }},
};

INSTANTIATE_TEST_SUITE_P(Faults, HartIpWireFaults, ::testing::ValuesIn(kWireFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The link sends a request once; the host sends command 0, like any other, three times.
TEST(HartIpLink, ASilentDeviceIsNoAnswerAfterOneSendOfTheLinkAndThreeOfTheHost) {
    // Atomic because the answer runs on the server's thread, and declared before the server so
    // that it outlives that thread. Session messages do not reach the answer, so the sums below
    // count HART requests alone.
    std::atomic<int> sent = 0;
    FakeServer server([&sent](const hart_ip::Message&, const Bytes&, int) {
        ++sent;
        return std::vector<FakeServer::Datagram>{};
    });
    hartcomps::HartIpLink link(Options(server.Link()), testing_support::Waiting(std::chrono::milliseconds(100)));
    const auto reply = link.Transact(Identify());
    EXPECT_EQ(reply.outcome, LinkOutcome::NoAnswer);
    EXPECT_EQ(sent, 1);

    const auto options = ConnectOptions(server, "100");
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    EXPECT_FALSE(connection.Connect(err));
    EXPECT_TRUE(Contains(err.str(), "no device answered command 0")) << err.str();
    // The counter runs on through the test: 1 from the bare link, then 3 from the host.
    EXPECT_EQ(sent, 1 + 3);

    // The host's retries are its policy's.
    auto once = ConnectOptions(server, "100");
    once.policy.send_retries = 0;
    // A new connection, because the changed policy has to be in its options from the start.
    cli::Connection connection_once(once, out);
    EXPECT_FALSE(connection_once.Connect(err));
    EXPECT_EQ(sent, 1 + 3 + 1);
}

// A device that answers its identity and then nothing: the upload (or the
// reads the command needs) stops once two commands in a row went unanswered
// (three sends each) instead of trying every other one, and the command
// sends nothing more.
TEST(HartIpLink, ADeviceSilentAfterItsIdentityEndsTheUploadAndTheCommand) {
    const struct {
        std::vector<std::string> more;
        const char* said;
        // The identity once, then two commands of three sends: 1 + 6 = 7. The count is the same
        // whether the upload or the command's own reads meet the silence; only the message
        // differs.
        int sends;
    } cases[] = {{{"--upload"}, "zorqlt: upload: ", 1 + 6}, {{}, "zorqlt: tag: ", 1 + 6}};
    for (const auto& c : cases) {
        std::atomic<int> sent = 0;
        FakeServer server([&sent](const hart_ip::Message&, const Bytes& reply, int count) {
            ++sent;
            // Count 0 is the identity request; all later commands are swallowed.
            return count == 0 ? std::vector<FakeServer::Datagram>{{reply}} : std::vector<FakeServer::Datagram>{};
        });
        std::vector<std::string> args = {"read", "tag", "--link", server.Link(), "--timeout", "100"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto result = RunCli(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(Contains(result.err, c.said)) << result.err;
        EXPECT_TRUE(Contains(result.err, "no device answered command")) << result.err;
        EXPECT_EQ(sent, c.sends);
    }
}

// ---- the server keeps serving ---------------------------------------------------------------

TEST(HartIpServer, MalformedMessagesAndACutStreamLeaveOtherSessionsServed) {
    AnalyserServer server(LinkKind::HartIpUdp, {});
    // Opened before the bad messages and used again after them, so damage to an existing session
    // would show.
    hartcomps::HartIpLink session(Options(server.link), kPatient);
    const auto where = Options(server.link);
    const asio::ip::udp::endpoint endpoint(asio::ip::make_address(where.host), where.port);
    asio::io_context io;
    asio::ip::udp::socket udp(io, asio::ip::udp::v4());
    // Too short to hold a header, so it has no sequence number an error could refer to.
    udp.send_to(asio::buffer(Bytes{1, 2, 3}), endpoint);
    Bytes too_long = hart_ip::Encode({hart_ip::MessageType::Request, hart_ip::MessageId::SessionInitiate, 0, 9,
                                      hart_ip::SessionInitiateBody(1, 1000)});
    // Byte 7 is the low byte of the byte count. The header is otherwise whole, so the server can
    // still read the sequence number 9 and name it in its error.
    too_long[7] = 40;  // a byte count larger than the message
    udp.send_to(asio::buffer(too_long), endpoint);
    Bytes answer(64);
    const size_t n = udp.receive(asio::buffer(answer));
    const auto error = hart_ip::Decode(std::span(answer).first(n));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->IsError());
    // The first datagram to come back belongs to the message numbered 9, so the three stray bytes
    // before it drew no answer.
    EXPECT_EQ(error->sequence, 9);

    asio::ip::tcp::socket tcp(io);
    tcp.connect({endpoint.address(), endpoint.port()});
    const Bytes whole = hart_ip::Encode({hart_ip::MessageType::Request, hart_ip::MessageId::SessionInitiate, 0, 1,
                                         hart_ip::SessionInitiateBody(1, 1000)});
    // Six bytes end before the header's byte count, so the server cannot know how long the message
    // is and is left waiting for more when the stream closes.
    asio::write(tcp, asio::buffer(whole.data(), 6));  // cut in the middle of the header
    tcp.close();

    // The old UDP session must still be served, and after the cut stream the server must still
    // accept a new TCP connection.
    EXPECT_TRUE(IsIdentityReply(session.Transact(Identify())));
    EXPECT_TRUE(IsIdentityReply(hartcomps::HartIpLink(Options(WithTcp(server.link)), kPatient).Transact(Identify())));
}

TEST(HartIpServer, FramesForAnotherDeviceGoUnansweredAndUnknownCommandsGet64) {
    AnalyserServer server(LinkKind::HartIpUdp, {});
    // A short time-out, because the first request below is expected to run into it.
    hartcomps::HartIpLink link(Options(server.link), testing_support::Waiting(std::chrono::milliseconds(200)));
    const hartcomps::DeviceAddress other{0x11, 0x22, 0x334455};
    EXPECT_EQ(link.Transact(hartcomps::BuildRequestFrame(other, 0, 1, {}, 5)).outcome, LinkOutcome::NoAnswer);
    // The device's own address is read from its identity reply, which keeps the test free of a
    // fixed device id.
    const auto identity = hartcomps::ParseReplyFrame(link.Transact(Identify()).frame, std::nullopt, 0, 0).frame;
    ASSERT_TRUE(identity);
    const Bytes& d = identity->data;  // response code, status, 254, manufacturer, type, ..., id at 11..13
    // The id is three bytes, high byte first: 0x01, 0x02, 0x03 give 0x010203.
    const hartcomps::DeviceAddress self{d[3], d[4], static_cast<uint32_t>(d[11] << 16 | d[12] << 8 | d[13])};
    // It has to carry the device's own address: sent to another one, it would go unanswered like
    // the request above and never get a response code.
    const auto reply = link.Transact(hartcomps::BuildRequestFrame(self, 0, 200, {}, 5));
    const auto parsed = hartcomps::ParseReplyFrame(reply.frame, self, 0, 200).frame;
    ASSERT_TRUE(parsed);
    // The first data byte of a reply is the response code.
    EXPECT_EQ(parsed->data[0], 64);
}

TEST(HartIpServer, StopsCleanlyOnSigintAndSigterm) {
    for (const int signal : {SIGINT, SIGTERM}) {
        AnalyserServer server(LinkKind::HartIpUdp, {});
        // Status 0 means the process handled the signal and exited by itself; one ended by the
        // signal's default action has no such status.
        EXPECT_EQ(server.Process().Stop(signal), std::optional<int>(0)) << signal;
    }
}

TEST(Polling, CommandZeroGoesToThePollingAddressGiven) {
    EXPECT_EQ(RunCli({"read", "tag", "--device", "polling_address=3", "--poll", "3"}).status, 0);
    // The device still listens on address 3, but without --poll the request goes elsewhere, so the
    // silence is the expected outcome.
    const auto elsewhere = RunCli({"read", "tag", "--device", "polling_address=3"});
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_TRUE(Contains(elsewhere.err, "no device answered command 0")) << elsewhere.err;
}

// ---- the identity ------------------------------------------------------------------------------

// The identity reply of another device, or of a newer revision: the bytes of command 0's reply changed.
FakeServer::Answer Identity(uint8_t manufacturer, uint8_t type, uint8_t revision) {
    // Captures by value, since the server calls the answer long after this function's parameters
    // are gone.
    return [=](const hart_ip::Message&, const Bytes& reply, int) {
        Bytes m = reply;
        const size_t frame = hart_ip::kHeaderSize;
        // In a short frame offset 2 is the command. A long frame has the second byte of its
        // address there, the device type, so its replies pass unchanged as long as that is not 0.
        if (m[frame + 2] == 0) {  // command 0: delimiter, address, command, count, code, status, 254, ...
            m[frame + 7] = manufacturer;
            m[frame + 8] = type;
            m[frame + 11] = revision;
            uint8_t parity = 0;
            // The parity is the XOR of all bytes from the delimiter up to the last but one. It
            // must be worked out again after the change, or the host would drop the reply as
            // damaged and never get to the identity check.
            for (size_t i = frame; i + 1 < m.size(); ++i) parity ^= m[i];
            m.back() = parity;
        }
        return std::vector<FakeServer::Datagram>{{m}};
    };
}

TEST(Identification, AnotherDeviceIsRefusedWithWhatWasFoundUnlessAnyDevice) {
    FakeServer server(Identity(42, 17, 3));
    const auto refused = RunCli({"read", "tag", "--link", server.Link()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.err, "manufacturer code 42, device type 17, device revision 3")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "manufacturer code 79, device type 142")) << refused.err;
    // The same server with the same foreign identity: the option alone makes the difference
    // between refusal and connection.
    const auto options = cli::ParseOptions({"read", "tag", "--link", server.Link(), "--any-device", "--no-upload"});
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    EXPECT_TRUE(connection.Connect(err)) << err.str();
}

TEST(Identification, ANewerRevisionIsTakenWithAWarning) {
    // Manufacturer and type are the expected ones and only the revision differs, so the check must
    // warn and go on instead of refusing.
    FakeServer server(Identity(79, 142, 3));
    const auto result = RunCli({"read", "software_revision", "--link", server.Link(), "--no-upload"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "warning: the device has device revision 3")) << result.err;
}

// ---- serial ----------------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    Bytes bytes;
    // Where the frame starts, counted from its first preamble, or where bytes that may yet become
    // one start; what lies before can be dropped. If nothing is worth keeping it equals the size,
    // as 9 in OnePreambleIsNoStart.
    size_t begin;
    size_t end;  // 0: not complete
};

class SerialFraming : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SerialFraming, FindsTheFrameAfterWhatCannotStartOne) {
    // In NoiseBefore the single 0xFF at index 2 starts nothing, and the pair at 4 and 5 does, so
    // begin is 4. The frame's count byte is 2, which puts its end, one past the parity byte, at
    // 13.
    const auto span = hartcomps::serial::FindFrame(GetParam().bytes);
    EXPECT_EQ(span.begin, GetParam().begin);
    EXPECT_EQ(span.complete, GetParam().end != 0);
    // The end has a meaning only for a complete frame, so it is not compared otherwise.
    if (span.complete) {
        EXPECT_EQ(span.end, GetParam().end);
    }
}

// A short reply to command 0 with two status bytes: 06 80 00 02 00 00 parity.
const FrameCase kFrames[] = {
    {"Clean", {0xFF, 0xFF, 0xFF, 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84}, 0, 10},
    {"NoiseBefore", {0x13, 0x06, 0xFF, 0x42, 0xFF, 0xFF, 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84}, 4, 13},
    {"OnePreambleIsNoStart", {0x02, 0xFF, 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84}, 9, 0},
    {"HalfAFrame", {0x55, 0xFF, 0xFF, 0x06, 0x80, 0x00}, 1, 0},
    {"TrailingPreamblesKept", {0x55, 0x66, 0xFF, 0xFF}, 2, 0},
    {"LongFrame", {0xFF, 0xFF, 0x86, 1, 2, 3, 4, 5, 0x00, 0x00, 0x84}, 0, 11},
};

INSTANTIATE_TEST_SUITE_P(Lines, SerialFraming, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialSlave, AnswersARequestAfterNoiseOnTheLine) {
    if (!testing_support::HaveProgram("socat")) GTEST_SKIP() << "no socat";
    AnalyserServer server(LinkKind::Serial, {});
    // Cuts the scheme off the link and leaves the path of the line.
    const std::string path = server.link.substr(7);
    asio::io_context io;
    asio::serial_port port(io);
    hartcomps::serial::Open(port, path);
    // Its 0xFF stands alone before the 0x02, and one preamble is too few to start a frame, so the
    // slave must look further for the request.
    Bytes line = {0x00, 0x13, 0xFF, 0x02, 0x99};  // noise, and a broken start
    const Bytes request = Identify();
    line.insert(line.end(), request.begin(), request.end());
    asio::write(port, asio::buffer(line));
    // Closed before the link opens the same path, so that two open ports do not compete for the
    // bytes of a reply.
    port.close();
    // The host's link on the same line reads the reply to its own request.
    hartcomps::SerialLink link({.path = path, .preambles = std::nullopt}, kPatient);
    EXPECT_TRUE(IsIdentityReply(link.Transact(Identify())));
}

TEST(SerialLink, SkipsNoiseAndABurstFrameBeforeTheReply) {
    if (!testing_support::HaveProgram("socat")) GTEST_SKIP() << "no socat";
    testing_support::PtyPair line;
    hartcomps::SerialLink link({.path = line.HostEnd(), .preambles = std::nullopt}, kPatient);
    // The device end answers the first request with noise, another station's burst, then its reply.
    std::thread device([device_end = line.DeviceEnd()] {
        asio::io_context io;
        asio::serial_port port(io);
        hartcomps::serial::Open(port, device_end);
        Bytes request;
        // A serial read may return any part of the request, so chunks are gathered until they hold
        // a complete frame; the limit of 20 reads ends the loop if one never does.
        for (int reads = 0; reads < 20 && !hartcomps::serial::FindFrame(request).complete; ++reads) {
            uint8_t chunk[64];
            const size_t n = port.read_some(asio::buffer(chunk));
            request.insert(request.end(), chunk, chunk + n);
        }
        analyser::Analyser analyser;
        Bytes line = {0x00, 0x55, 0xFF, 0x13, 0xFF, 0xFF, 0x01, 0x80, 0x03, 0x02, 0x00, 0x00, 0x82};  // burst, command 3
        const Bytes reply = analyser.Transact(request);
        line.insert(line.end(), reply.begin(), reply.end());
        // Noise, burst and reply go out in one write, so the link has to pick its reply out of a
        // single run of bytes.
        asio::write(port, asio::buffer(line));
    });
    EXPECT_TRUE(IsIdentityReply(link.Transact(Identify())));
    // Joined before `line` is destroyed, as the thread works on the device end of that pair; a
    // thread left running would end the process when its object is destroyed.
    device.join();
}

// ---- state file and capture -------------------------------------------------------------------

std::string FileText(const std::string& path) {
    // A file that cannot be opened reads as empty text, without an error.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file's identity on the disk: a rewrite (a rename over it) changes it.
ino_t Inode(const std::string& path) {
    struct stat status {};
    // A file that is not there gives 0, which differs from the number of a saved one.
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(StateFile, AWriteIsKeptExactlyAcrossReadsAndRestartsAndOnlyAChangeRewritesIt) {
    testing_support::TempDir dir;
    const std::string state = dir / "analyser.json";
    ASSERT_EQ(RunCli({"write", "v_input_damping", "7", "--state", state}).status, 0);
    // Text and inode are taken after the first write, as the state that the reads below must leave
    // alone.
    const std::string saved = FileText(state);
    const ino_t inode = Inode(state);
    const std::vector<std::string> read = {"read", "v_input_damping", "v_process_table", "v_table_status_lv5"};
    // The expected output is that of an analyser without a state file, with the one changed value
    // put in, so a restart that altered the tables would show as well.
    auto untouched = RunCli(read).out;
    // The searched text is 20 characters long, and so is its replacement. If the default were no
    // longer 3, find would return npos and replace would throw.
    untouched.replace(untouched.find("v_input_damping =  3"), 20, "v_input_damping =  7");
    for (int run = 0; run < 3; ++run) {  // each run a restart of the analyser from the file
        auto with_state = read;
        with_state.insert(with_state.end(), {"--state", state});
        EXPECT_EQ(RunCli(with_state).out, untouched) << run;
    }
    EXPECT_EQ(FileText(state), saved);
    EXPECT_EQ(Inode(state), inode);
    ASSERT_EQ(RunCli({"write", "v_input_damping", "8", "--state", state}).status, 0);
    // The new file is written beside the old one and renamed over it. Both exist for a moment, so
    // they cannot share an inode number.
    EXPECT_NE(Inode(state), inode);
    EXPECT_FALSE(std::filesystem::exists(state + ".new"));
}

TEST(StateFile, RestoresEverySettingExactlyEvenATableBeingEdited) {
    testing_support::TempDir dir;
    analyser::Analyser edited;
    // A vector keeps the settings in the order written here, where a map would sort them by name;
    // that order is how the table comes to be left in the middle of an edit.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"tag", "EDITED"}, {"v_zellkonstante", "2.345678"}, {"v_ausw_stuetzpunkt_lv5", "3"},
             {"v_table_conductivity", "123.456"}, {"v_ausw_stuetzpunkt", "2"}, {"v_alpha_tk_tab", "2.25"},
             {"v_auswahl_diag", "4"}, {"v_fehlerstromzuordnung", "1"}, {"v_diagnosecode", "37"}}) {
        ASSERT_TRUE(edited.Set(name, value)) << name;
    }
    ASSERT_EQ(edited.Get("v_process_table"), "2");  // editing, not accepted
    // SaveIfChanged returns the reason for a failure, so an empty text means saved.
    ASSERT_EQ(analyser::StateFile(dir / "state.json").SaveIfChanged(edited), "");
    analyser::Analyser restored;
    // A second StateFile on the same path, so that nothing but the file's content can carry the
    // settings over.
    analyser::StateFile(dir / "state.json").Load(restored);
    EXPECT_TRUE(restored.Settings() == edited.Settings());
}

TEST(StateFile, AChangeThatCannotBeSavedIsReportedOnceAndServingGoesOn) {
    testing_support::TempDir dir;
    // The folder does not exist, so creating the file fails for any user, including one to whom
    // file permissions do not apply.
    const std::string unwritable = dir / "no-such-folder/state.json";
    const auto write = RunCli({"write", "v_input_damping", "7", "--state", unwritable});
    EXPECT_EQ(write.status, 0) << write.err;
    const std::string report = "warning: the changed settings are not saved: cannot create " + unwritable + ".new";
    EXPECT_TRUE(Contains(write.err, report)) << write.err;
    // The first and the last place found are the same, so the text occurs once; the check before
    // it rules out that both are npos.
    EXPECT_EQ(write.err.find("not saved"), write.err.rfind("not saved")) << write.err;

    AnalyserServer server(LinkKind::HartIpUdp, {}, {"--state", unwritable});  // the last --state counts
    EXPECT_EQ(RunCli({"write", "v_input_damping", "7", "--link", server.link}).status, 0);
    // Write and read are separate runs against one server, so the value can only come from the
    // memory of the server, which kept the change it could not save.
    EXPECT_TRUE(Contains(RunCli({"read", "v_input_damping", "--link", server.link}).out, "v_input_damping =  7"));
}

TEST(StateFile, AFileThatIsNoAnalyserStateIsAnErrorWithItsReason) {
    testing_support::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{ not json", "no JSON"},
        {R"({"format": "something else", "version": 2, "settings": {}})", "not an analyser state"},
        {R"({"format": "zorqlt analyser state", "version": 2, "settings": {"identity": 1}})", "cannot take"},
    };
    for (const auto& [text, reason] : cases) {
        // The temporary stream is closed at the end of this statement, so the text is on the disk
        // before the command reads it. Opening truncates the file, so nothing of the previous case
        // remains.
        std::ofstream(dir / "broken.json") << text;
        const auto result = RunCli({"read", "tag", "--state", dir / "broken.json"});
        EXPECT_EQ(result.status, 1) << text;
        EXPECT_TRUE(Contains(result.err, "state file " + dir / "broken.json" + ": " )) << result.err;
        EXPECT_TRUE(Contains(result.err, reason)) << result.err;
    }
}

TEST(Capture, TsharkDecodesEveryPacketAsHartIp) {
    if (!testing_support::HaveProgram("tshark")) GTEST_SKIP() << "no tshark";
    testing_support::TempDir dir;
    const std::string capture = dir / "session.pcap";
    const auto run = RunCli({"run", "m_remote_calibration", "--device", "process_conductivity=0.5", "--answers",
                             "0,ok,ok,2,ok,0,ok", "--fast", "--capture", capture});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = dir / "decoded.txt";
    ASSERT_EQ(std::system(("tshark -r " + capture + " -V > " + text + " 2>/dev/null").c_str()), 0);
    std::ifstream in(text);
    // The added newline lets the first packet be found too: its "Frame " stands at the very start
    // of the text, with no line break before it.
    const std::string decoded = "\n" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t frames = 0, hart_ip_layers = 0;
    for (size_t at = decoded.find("\nFrame "); at != std::string::npos; at = decoded.find("\nFrame ", at + 1)) ++frames;
    for (size_t at = decoded.find("HART_IP Protocol"); at != std::string::npos; at = decoded.find("HART_IP Protocol", at + 1)) {
        ++hart_ip_layers;
    }
    EXPECT_GT(frames, 40u);  // the upload and the calibration, requests and replies
    // One HART-IP layer for each packet: a packet the decoder did not recognise would leave this
    // count below the number of frames.
    EXPECT_EQ(hart_ip_layers, frames);
    EXPECT_FALSE(Contains(decoded, "Malformed")) << decoded.substr(0, 2000);
    EXPECT_TRUE(Contains(decoded, "Pass Through")) << decoded.substr(0, 2000);
}

}  // namespace
