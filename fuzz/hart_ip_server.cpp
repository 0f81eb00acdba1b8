// The HART-IP server's handling of what clients send, on loopback: the
// server runs in this thread and each input is either datagrams from one UDP
// client (one session kept from input to input) or the stream of a fresh TCP
// connection (the first byte says which). Datagrams are cut from the input by
// a length byte before each;
// a stream is the rest of the input. What the server answers is decoded as
// the client decodes it, and the client follows the port it answers from.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>

#include <asio.hpp>

#include "analyser/analyser.h"
#include "analyser/station.h"
#include "hartcomps/link/hart_ip.h"
#include "hart_ip_server.h"
#include "prepared_host.h"

namespace {

constexpr size_t kMostDatagrams = 16;

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

struct LoopbackServer {
    LoopbackServer() {
        server::HartIpServerOptions options;
        options.port = 0;
        server_ = std::make_unique<server::HartIpServer>(io, station, options, log);
        address = asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), server_->Port());
        session = address;
        udp.open(asio::ip::udp::v4());
        udp.non_blocking(true);
    }

    // Runs the server until it has nothing left to do now.
    void Settle() {
        io.restart();
        while (io.poll() > 0) {
        }
    }

    // The answers waiting at the client, decoded as the client decodes them.
    void TakeAnswers() {
        hartcomps::Bytes answer(65536);
        asio::ip::udp::endpoint sender;
        asio::error_code ec;
        for (size_t n = udp.receive_from(asio::buffer(answer), sender, 0, ec); !ec;
             n = udp.receive_from(asio::buffer(answer), sender, 0, ec)) {
            if (hartcomps::hart_ip::Decode(std::span(answer).first(n))) session = sender;
        }
    }

    analyser::Analyser analyser;
    analyser::Station station{analyser};
    NullBuffer quiet;
    std::ostream log{&quiet};
    asio::io_context io;
    asio::ip::udp::endpoint address;  // where sessions start
    asio::ip::udp::endpoint session;  // where the server answered last
    asio::ip::udp::socket udp{io};

private:
    std::unique_ptr<server::HartIpServer> server_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LoopbackServer loopback;
    fuzzing::InputReader in(data, size);
    asio::error_code ec;
    const uint8_t mode = in.Byte();  // bit 0: TCP; bit 1: UDP to where sessions start
    if (mode & 1) {
        asio::ip::tcp::socket tcp(loopback.io);
        tcp.connect(asio::ip::tcp::endpoint(loopback.address.address(), loopback.address.port()), ec);
        if (ec) return 0;
        loopback.Settle();
        asio::write(tcp, asio::buffer(in.Rest()), ec);
        loopback.Settle();
        tcp.close(ec);
        loopback.Settle();
        return 0;
    }
    if (mode & 2) loopback.session = loopback.address;
    for (size_t n = 0; n < kMostDatagrams && !in.Empty(); ++n) {
        const hartcomps::Bytes datagram = in.Bytes(in.Byte());
        loopback.udp.send_to(asio::buffer(datagram), loopback.session, 0, ec);
        loopback.Settle();
        loopback.TakeAnswers();
    }
    return 0;
}
