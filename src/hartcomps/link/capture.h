// A capture of the frames on any link as HART-IP pass-through messages in a
// pcap file (IPv4 and UDP headers around each, the device on port 5094), so
// that Wireshark's HART-IP dissector shows every request and reply with the
// time it was sent.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "hartcomps/link/hart_link.h"

namespace hartcomps {

class CaptureWriter {
public:
    // Creates the file; throws LinkError when it cannot.
    explicit CaptureWriter(const std::string& path);
    void Write(std::chrono::system_clock::time_point when, bool from_host, const Bytes& hart_ip_message);

private:
    std::ofstream out_;
    std::string path_;
};

// The requests a capture file of CaptureWriter holds (the transactions the
// host started); 0 for a file that cannot be read.
int64_t CapturedRequests(const std::string& path);

// Listens on another link: each request and reply goes into the capture.
class CaptureLink final : public Link {
public:
    CaptureLink(std::unique_ptr<CaptureWriter> writer, std::unique_ptr<Link> link)
        : writer_(std::move(writer)), link_(std::move(link)) {}
    LinkReply Transact(const Bytes& request) override;

private:
    std::unique_ptr<CaptureWriter> writer_;
    std::unique_ptr<Link> link_;
    uint16_t sequence_ = 0;
};

}  // namespace hartcomps
