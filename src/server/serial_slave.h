// The simulated analyser as a slave on a HART serial line (a tty, such as
// one end of a pseudo-terminal pair): requests found in what arrives,
// whatever comes before them skipped, replies sent with the device's
// preambles, written without holding up the event loop the line shares.
#pragma once

#include <chrono>
#include <deque>
#include <ostream>
#include <string>

#include <asio.hpp>

#include "analyser/station.h"
#include "hartcomps/link/hart_frame.h"

namespace server {

class SerialSlave {
public:
    // Opens the tty; throws std::system_error. With `line_timing` each reply
    // goes out after the time the transaction takes on a 1200-baud loop.
    SerialSlave(asio::io_context& io, analyser::Station& station, const std::string& path, std::ostream& log,
                bool line_timing = false);
    void Stop();

private:
    void Read();
    void TakeFrames();
    void WriteNext();

    asio::serial_port port_;
    analyser::Station& station_;
    std::string path_;
    std::ostream& log_;
    hartcomps::Bytes chunk_ = hartcomps::Bytes(256);
    hartcomps::Bytes received_;
    struct Reply {
        hartcomps::Bytes frame;
        std::chrono::steady_clock::time_point due;  // not before
    };
    std::deque<Reply> replies_;  // the front one is being written
    bool line_timing_;
    asio::steady_timer timer_;
};

}  // namespace server
