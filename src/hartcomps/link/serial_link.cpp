/*
 * Sends one request over a serial port and gathers the answer against a deadline. Transact clears
 * the input, writes the frame, then alternates between looking for a complete frame in the bytes
 * gathered so far and reading more. It runs Asio's event loop itself, so the caller blocks until a
 * reply, a time-out or an error. Failing to open the port or key RTS throws LinkError; failed
 * writes and reads come back as a LinkReply.
 */
#include "hartcomps/link/serial_link.h"

#include <cerrno>
#include <cstring>

#include <asio.hpp>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <termios.h>
#endif

#include "hartcomps/link/serial_line.h"

namespace hartcomps {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct SerialLink::Port {
    asio::io_context io;
    // Declared after io because it is built on it and has to be destroyed before it.
    asio::serial_port port{io};
};

SerialLink::SerialLink(SerialOptions options, const LinkPolicy& policy)
    : options_(std::move(options)), timeout_(policy.serial_answer), port_(std::make_unique<Port>()) {
    try {
        serial::Open(port_->port, options_.path);
    } catch (const std::system_error& e) {
        throw LinkError("cannot open the serial port " + options_.path + ": " + e.code().message());
    }
    if (options_.rts) KeyRts(false);
}

// Defined here, where Port is complete, because unique_ptr needs that to delete it.
SerialLink::~SerialLink() = default;

// The port's own calls for what Asio does not offer: RTS, dropping unread
// input, waiting until the output is on the line.
#ifdef _WIN32
void SerialLink::KeyRts(bool on) {
    if (!EscapeCommFunction(port_->port.native_handle(), on ? SETRTS : CLRRTS)) {
        throw LinkError("cannot key RTS on " + options_.path);
    }
}
namespace {
void DropInput(asio::serial_port& port) { PurgeComm(port.native_handle(), PURGE_RXCLEAR); }
void Drain(asio::serial_port& port) { FlushFileBuffers(port.native_handle()); }
}  // namespace
#else
void SerialLink::KeyRts(bool on) {
    int bits = TIOCM_RTS;
    if (ioctl(port_->port.native_handle(), on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        throw LinkError("cannot key RTS on " + options_.path + ": " + std::strerror(errno));
    }
}
namespace {
void DropInput(asio::serial_port& port) { tcflush(port.native_handle(), TCIFLUSH); }
void Drain(asio::serial_port& port) { tcdrain(port.native_handle()); }
}  // namespace
#endif

LinkReply SerialLink::Transact(const Bytes& request) {
    asio::serial_port& port = port_->port;
    asio::error_code ec;
    // What is still in the input belongs to no request of ours.
    DropInput(port);
    Bytes frame = request;
    // With the option at 5, a request that arrives with 20 preambles goes out with 5; without the
    // option it goes out as given.
    if (options_.preambles) {
        frame = WithoutPreambles(request);
        frame.insert(frame.begin(), *options_.preambles, kPreamble);
    }
    if (options_.rts) KeyRts(true);
    asio::write(port, asio::buffer(frame), ec);
    // The write can return before the bytes are on the line, so RTS waits for Drain or the end of
    // the frame would be cut off. ec is checked only afterwards, so RTS is dropped after a failed
    // write too.
    if (options_.rts) {
        Drain(port);
        KeyRts(false);
    }
    if (ec) return {LinkOutcome::Closed, {}, "link closed: " + options_.path + ": " + ec.message()};

    Bytes received;
    auto deadline = Clock::now() + timeout_;
    for (;;) {
        // Frames before ours (another master's request, a burst) are skipped.
        for (auto span = serial::FindFrame(received); span.complete; span = serial::FindFrame(received)) {
            const auto begin = received.begin();
            if (FrameType(received[span.delimiter]) == kSlaveFrame) {
                return {LinkOutcome::Reply, Bytes(begin + static_cast<std::ptrdiff_t>(span.delimiter),
                                                  begin + static_cast<std::ptrdiff_t>(span.end)), {}};
            }
            received.erase(begin, begin + static_cast<std::ptrdiff_t>(span.end));
        }
        uint8_t chunk[256];
        bool done = false;
        size_t n = 0;
        port.async_read_some(asio::buffer(chunk), [&](const asio::error_code& e, size_t count) {
            ec = e;
            n = count;
            done = true;
        });
        // The event loop counts as stopped once it runs out of work, so each read needs a restart
        // first.
        port_->io.restart();
        while (!done && port_->io.run_one_until(deadline) > 0) {
        }
        if (!done) {
            // The pending handler refers to chunk, ec, n and done on this stack, so it is
            // cancelled and run to its end before they go away.
            port.cancel(ec);
            port_->io.restart();
            port_->io.run();
            // Skipped frames are already erased, so they alone still count as no answer; leftover
            // bytes make it a fault.
            if (received.empty()) {
                return {LinkOutcome::NoAnswer, {},
                        "no reply on " + options_.path + " within " + std::to_string(timeout_.count()) + " ms"};
            }
            return {LinkOutcome::Fault, {}, "no whole reply frame on " + options_.path + " (gap or framing error)"};
        }
        if (ec) return {LinkOutcome::Closed, {}, "link closed: " + options_.path + ": " + ec.message()};
        received.insert(received.end(), chunk, chunk + n);
        // Moves the deadline to at least kGrantTime from now and never earlier, so a reply that
        // starts late can still finish.
        deadline = std::max(deadline, Clock::now() + serial::kGrantTime);
    }
}

}  // namespace hartcomps
