#include "serial_slave.h"

#include "hartcomps/link/hart_frame.h"
#include "hartcomps/link/serial_line.h"

namespace server {

namespace {

// A master waits for each reply before its next request; replies beyond
// these (requests flooding in) are dropped.
constexpr size_t kRepliesQueued = 8;

}  // namespace

SerialSlave::SerialSlave(asio::io_context& io, analyser::Station& station, const std::string& path, std::ostream& log,
                         bool line_timing)
    : port_(io), station_(station), path_(path), log_(log), line_timing_(line_timing), timer_(io) {
    hartcomps::serial::Open(port_, path);
    Read();
}

void SerialSlave::Stop() {
    asio::error_code ignored;
    timer_.cancel();
    port_.close(ignored);
}

void SerialSlave::Read() {
    port_.async_read_some(asio::buffer(chunk_), [this](const asio::error_code& ec, size_t n) {
        if (ec == asio::error::operation_aborted || !port_.is_open()) return;
        if (ec) {
            log_ << "serial " << path_ << ": " << ec.message() << "; no longer served\n" << std::flush;
            return;
        }
        received_.insert(received_.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(n));
        TakeFrames();
        Read();
    });
}

// Master requests are answered; other frames (replies, bursts) and noise are dropped.
void SerialSlave::TakeFrames() {
    for (;;) {
        const auto span = hartcomps::serial::FindFrame(received_);
        const auto begin = received_.begin();
        if (!span.complete) {
            received_.erase(begin, begin + static_cast<std::ptrdiff_t>(span.begin));
            return;
        }
        const hartcomps::Bytes frame(begin + static_cast<std::ptrdiff_t>(span.delimiter),
                                     begin + static_cast<std::ptrdiff_t>(span.end));
        received_.erase(begin, begin + static_cast<std::ptrdiff_t>(span.end));
        if (hartcomps::FrameType(frame[0]) != hartcomps::kMasterFrame) continue;
        hartcomps::Bytes reply = station_.Answer(frame);
        if (reply.empty() || replies_.size() >= kRepliesQueued) continue;
        // A timed line: the whole transaction's time passes before the reply
        // comes (a master on it needs a reply time-out that allows for that).
        auto due = std::chrono::steady_clock::now();
        if (line_timing_) due += analyser::LineTime(frame, reply);
        replies_.push_back({std::move(reply), due});
        if (replies_.size() == 1) WriteNext();
    }
}

void SerialSlave::WriteNext() {
    timer_.expires_at(replies_.front().due);
    timer_.async_wait([this](const asio::error_code& waited) {
        if (waited == asio::error::operation_aborted || !port_.is_open()) return;
        asio::async_write(port_, asio::buffer(replies_.front().frame), [this](const asio::error_code& ec, size_t) {
            if (ec == asio::error::operation_aborted || !port_.is_open()) return;
            replies_.pop_front();
            if (!replies_.empty()) WriteNext();
        });
    });
}

}  // namespace server
