// A HART-IP over TCP relay on loopback between the host and `zorqlt serve`
// that loses the pass-through requests of chosen commands: the device never
// sees them and no reply comes, as on a link that drops a frame.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class DroppingRelay {
public:
    // Relays to the HART-IP server at 127.0.0.1:`server_port`; from the
    // `after`-th pass-through request on (counting from 1), the requests
    // for `commands` are lost.
    DroppingRelay(uint16_t server_port, std::set<int> commands, int after = 1)
        : server_port_(server_port), commands_(std::move(commands)), after_(after) {
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        acceptor_.non_blocking(true);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DroppingRelay() {
        stop_ = true;
        thread_.join();
    }
    DroppingRelay(const DroppingRelay&) = delete;
    DroppingRelay& operator=(const DroppingRelay&) = delete;

    std::string Link() const { return "hart-ip+tcp://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
    int Dropped() const { return dropped_; }

private:
    static constexpr size_t kHeader = 8;
    static constexpr uint8_t kPassThrough = 3;

    // One client at a time; every wait bounded by a poll of 10 ms and `stop_`.
    void Serve() {
        while (!stop_) {
            asio::error_code ec;
            asio::ip::tcp::socket client(io_);
            acceptor_.accept(client, ec);
            if (ec) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
        std::vector<uint8_t> upstream;  // from the client, not yet cut into messages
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
                WriteAll(client, chunk, got);
            }
            if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Each whole message goes on, except a lost pass-through request.
    void ForwardWhole(std::vector<uint8_t>& upstream, asio::ip::tcp::socket& server) {
        while (upstream.size() >= kHeader) {
            const size_t length = size_t{upstream[6]} << 8 | upstream[7];
            if (length < kHeader) {  // not HART-IP: passed on as it is
                WriteAll(server, upstream.data(), upstream.size());
                upstream.clear();
                return;
            }
            if (upstream.size() < length) return;
            if (!Lost(upstream.data(), length)) WriteAll(server, upstream.data(), length);
            upstream.erase(upstream.begin(), upstream.begin() + static_cast<std::ptrdiff_t>(length));
        }
    }

    // The command byte follows the delimiter and the address (5 bytes in a
    // long frame, 1 in a short one).
    bool Lost(const uint8_t* message, size_t length) {
        if (message[2] != kPassThrough || message[1] != 0 || length < kHeader + 3) return false;
        ++pass_throughs_;
        const uint8_t delimiter = message[kHeader];
        const size_t command_at = kHeader + 1 + ((delimiter & 0x80) ? 5 : 1);
        if (command_at >= length || pass_throughs_ < after_ || !commands_.count(message[command_at])) return false;
        ++dropped_;
        return true;
    }

    static void WriteAll(asio::ip::tcp::socket& socket, const uint8_t* data, size_t size) {
        size_t sent = 0;
        for (int tries = 0; sent < size && tries < 1000; ++tries) {
            asio::error_code ec;
            sent += socket.write_some(asio::buffer(data + sent, size - sent), ec);
            if (ec && ec != asio::error::would_block) return;
            if (sent < size) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    uint16_t server_port_;
    std::set<int> commands_;
    int after_;
    int pass_throughs_ = 0;
    std::atomic<int> dropped_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testing_support
