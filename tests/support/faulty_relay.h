// A HART-IP over TCP relay on loopback between the host and `zorqlt serve`
// that spoils the pass-through messages of chosen commands: it loses the
// request (the device never sees it, no reply comes) or garbles the reply's
// check byte (the reply comes, unreadable), as a noisy link does; or it loses
// chosen replies by their number (the device acted, the host never hears).
#pragma once

#include <poll.h>

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hartcomps/link/hart_frame.h"
#include "hartcomps/link/hart_ip.h"

namespace testing_support {

class FaultyRelay {
public:
    enum class Fault { kLoseRequest, kGarbleReply, kLoseReply };

    // Relays to the HART-IP server at 127.0.0.1:`server_port`, spoiling the
    // messages of `commands` with `fault`.
    FaultyRelay(uint16_t server_port, std::set<int> commands, Fault fault)
        : server_port_(server_port), commands_(std::move(commands)), fault_(fault) {
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        acceptor_.non_blocking(true);
        thread_ = std::thread([this] { Serve(); });
    }
    // Loses the replies to the pass-through requests numbered `lost` (from 1,
    // counted over every connection), whatever their command.
    FaultyRelay(uint16_t server_port, std::set<int> lost)
        : FaultyRelay(server_port, {}, Fault::kLoseReply) {
        lost_ = std::move(lost);
    }
    ~FaultyRelay() {
        stop_ = true;
        thread_.join();
    }
    FaultyRelay(const FaultyRelay&) = delete;
    FaultyRelay& operator=(const FaultyRelay&) = delete;

    std::string Link() const { return "hart-ip+tcp://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
    int Spoiled() const { return spoiled_; }

private:
    static constexpr size_t kHeader = hartcomps::hart_ip::kHeaderSize;
    static constexpr int kPollMs = 10;

    // Waits at most kPollMs for one of `fds` to be ready for `events`.
    static void AwaitReady(std::initializer_list<int> fds, short events) {
        pollfd polled[2] = {};
        nfds_t count = 0;
        for (const int fd : fds) polled[count++] = {fd, events, 0};
        ::poll(polled, count, kPollMs);
    }

    // One client at a time; every wait bounded by kPollMs and `stop_`.
    void Serve() {
        while (!stop_) {
            asio::error_code ec;
            asio::ip::tcp::socket client(io_);
            acceptor_.accept(client, ec);
            if (ec) {
                AwaitReady({acceptor_.native_handle()}, POLLIN);
                continue;
            }
            asio::ip::tcp::socket server(io_);
            server.connect({asio::ip::make_address("127.0.0.1"), server_port_}, ec);
            if (ec) continue;
            client.non_blocking(true);
            server.non_blocking(true);
            Pump(client, server);
        }
    }

    void Pump(asio::ip::tcp::socket& client, asio::ip::tcp::socket& server) {
        std::vector<uint8_t> upstream, downstream;  // not yet cut into messages
        uint8_t chunk[4096];
        while (!stop_) {
            bool idle = true;
            asio::error_code ec;
            size_t got = client.read_some(asio::buffer(chunk), ec);
            if (ec && ec != asio::error::would_block) return;
            if (got > 0) {
                idle = false;
                upstream.insert(upstream.end(), chunk, chunk + got);
                ForwardWhole(upstream, server);
            }
            got = server.read_some(asio::buffer(chunk), ec);
            if (ec && ec != asio::error::would_block) return;
            if (got > 0) {
                idle = false;
                downstream.insert(downstream.end(), chunk, chunk + got);
                ForwardWhole(downstream, client);
            }
            if (idle) AwaitReady({client.native_handle(), server.native_handle()}, POLLIN);
        }
    }

    // Each whole message goes on, spoilt where it is one of the commands'.
    void ForwardWhole(std::vector<uint8_t>& pending, asio::ip::tcp::socket& to) {
        while (pending.size() >= kHeader) {
            const auto size = hartcomps::hart_ip::AnnouncedSize(pending);
            if (!size) {  // not HART-IP: passed on as it is
                WriteAll(to, pending.data(), pending.size());
                pending.clear();
                return;
            }
            const size_t length = *size;
            if (pending.size() < length) return;
            if (!Spoil(pending.data(), length)) WriteAll(to, pending.data(), length);
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        }
    }

    // True when the message is to be lost. The command byte follows the
    // delimiter and the address (5 bytes in a long frame, 1 in a short one);
    // the check byte ends the frame.
    bool Spoil(uint8_t* message, size_t length) {
        const auto header = hartcomps::hart_ip::ReadHeader(std::span<const uint8_t>(message, length));
        if (!header || header->message.id != hartcomps::hart_ip::MessageId::PassThrough || length < kHeader + 3) {
            return false;
        }
        const bool request = header->message.type == hartcomps::hart_ip::MessageType::Request;
        if (fault_ == Fault::kLoseReply) {
            if (request) return false;
            const bool lose = lost_.count(++replies_);
            spoiled_ += lose ? 1 : 0;
            return lose;
        }
        const uint8_t delimiter = message[kHeader];
        const size_t command_at = kHeader + 1 + ((delimiter & hartcomps::kLongAddress) ? 5 : 1);
        if (command_at >= length || !commands_.count(message[command_at])) return false;
        if (request && fault_ == Fault::kLoseRequest) {
            ++spoiled_;
            return true;
        }
        if (!request && fault_ == Fault::kGarbleReply) {
            ++spoiled_;
            message[length - 1] ^= 0xFF;
        }
        return false;
    }

    static void WriteAll(asio::ip::tcp::socket& socket, const uint8_t* data, size_t size) {
        size_t sent = 0;
        for (int tries = 0; sent < size && tries < 1000; ++tries) {
            asio::error_code ec;
            sent += socket.write_some(asio::buffer(data + sent, size - sent), ec);
            if (ec && ec != asio::error::would_block) return;
            if (sent < size) AwaitReady({socket.native_handle()}, POLLOUT);
        }
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    uint16_t server_port_;
    std::set<int> commands_;
    Fault fault_;
    std::set<int> lost_;  // kLoseReply: the numbers of the replies lost
    int replies_ = 0;     // pass-through replies seen (the relay's thread only)
    std::atomic<int> spoiled_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testing_support
