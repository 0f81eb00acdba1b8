// The simulated analyser as a slave on a HART serial line (a tty, such as
// one end of a pseudo-terminal pair): requests found in what arrives,
// whatever comes before them skipped, replies sent with the device's
// preambles, written without holding up the event loop the line shares.
#pragma once

#include <deque>
#include <ostream>
#include <string>

#include <asio.hpp>

#include "analyser/station.h"
#include "hartcomps/link/hart_frame.h"

namespace server {

class SerialSlave {
public:
    // Opens the tty; throws std::system_error.
    SerialSlave(asio::io_context& io, analyser::Station& station, const std::string& path, std::ostream& log);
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
    std::deque<hartcomps::Bytes> replies_;  // the front one is being written
};

}  // namespace server
