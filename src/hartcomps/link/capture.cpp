/*
 * Wraps HART-IP messages in made-up IPv4 and UDP headers, appends them to a pcap file, and counts
 * the requests in such a file. CaptureLink writes each request before passing it to the inner
 * link, and writes a reply only if one came. UdpPacket expresses the direction through addresses
 * and ports, and CapturedRequests reads it back from the destination port alone, so the layouts
 * written and read here must change together.
 */
#include "hartcomps/link/capture.h"

#include "hartcomps/link/hart_ip.h"

#include <iterator>

namespace hartcomps {

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;  // microsecond time stamps
constexpr uint32_t kLinkTypeRaw = 101;       // each record an IP packet
constexpr uint32_t kSnapLength = 65535;
constexpr size_t kIpHeader = 20, kUdpHeader = 8;
constexpr uint8_t kUdp = 17;
// The port and the two addresses are fixed labels for the ends of the link; they do not come from
// the real connection.
constexpr uint16_t kHostPort = 49152;
constexpr uint8_t kHostAddress[4] = {127, 0, 0, 1};
constexpr uint8_t kDeviceAddress[4] = {127, 0, 0, 2};

// The IP and UDP headers are big-endian, unlike pcap's own fields: 0x1234 becomes 12 34.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// pcap's own header fields are in the writer's byte order (the magic says which): little-endian here.
void PutLe32(std::ofstream& out, uint32_t v) {
    // Lowest byte first, so the magic is stored as D4 C3 B2 A1.
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.write(bytes, 4);
}

// The ones' complement sum of the header's 16-bit words, inverted. Carries are folded in until
// none is left, as one round may not do: 0x2FFFE gives 0x10000, then 1.
uint16_t IpChecksum(std::span<const uint8_t> header) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < header.size(); i += 2) sum += static_cast<uint32_t>(header[i] << 8 | header[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

Bytes UdpPacket(bool from_host, const Bytes& payload) {
    const uint8_t* source = from_host ? kHostAddress : kDeviceAddress;
    const uint8_t* destination = from_host ? kDeviceAddress : kHostAddress;
    Bytes p = {0x45, 0};  // IPv4, 20-byte header
    // The total length counts both headers: a 13-byte payload gives 20 + 8 + 13 = 41.
    Put16(p, static_cast<uint16_t>(kIpHeader + kUdpHeader + payload.size()));
    Put16(p, 0);       // identification
    Put16(p, 0x4000);  // don't fragment
    p.push_back(64);   // time to live
    p.push_back(kUdp);
    Put16(p, 0);  // checksum, below
    p.insert(p.end(), source, source + 4);
    p.insert(p.end(), destination, destination + 4);
    // Computed while `p` holds just the 20 bytes of the IP header with a zero checksum field; the
    // UDP header must not be added before this.
    const uint16_t checksum = IpChecksum(p);
    p[10] = static_cast<uint8_t>(checksum >> 8);
    p[11] = static_cast<uint8_t>(checksum);
    Put16(p, from_host ? kHostPort : hart_ip::kDefaultPort);
    Put16(p, from_host ? hart_ip::kDefaultPort : kHostPort);
    Put16(p, static_cast<uint16_t>(kUdpHeader + payload.size()));
    Put16(p, 0);  // no UDP checksum
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

}  // namespace

CaptureWriter::CaptureWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc), path_(path) {
    if (!out_) throw LinkError("cannot create the capture file " + path);
    PutLe32(out_, kPcapMagic);
    out_.put(2).put(0).put(4).put(0);  // version 2.4
    PutLe32(out_, 0);                  // time zone
    PutLe32(out_, 0);                  // accuracy
    PutLe32(out_, kSnapLength);
    PutLe32(out_, kLinkTypeRaw);
    // Flushed here and after each record, so the file can be read while the capture is still
    // running.
    out_.flush();
}

void CaptureWriter::Write(std::chrono::system_clock::time_point when, bool from_host, const Bytes& hart_ip_message) {
    const Bytes packet = UdpPacket(from_host, hart_ip_message);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    // The time is split into whole seconds and the rest: 1700000000250000 µs is stored as
    // 1700000000 and 250000.
    PutLe32(out_, static_cast<uint32_t>(us / 1000000));
    PutLe32(out_, static_cast<uint32_t>(us % 1000000));
    // Captured and original length are equal, since packets are written whole.
    PutLe32(out_, static_cast<uint32_t>(packet.size()));
    PutLe32(out_, static_cast<uint32_t>(packet.size()));
    out_.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
    out_.flush();
}

int64_t CapturedRequests(const std::string& path) {
    // The reader's offsets mirror the writer: the captured length follows two 4-byte time fields,
    // and the destination port follows the IP header and the 2-byte source port, at 22.
    constexpr size_t kFileHeader = 24, kRecordHeader = 16, kLengthAt = 8, kDestinationPortAt = kIpHeader + 2;
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    int64_t requests = 0;
    for (size_t at = kFileHeader; at + kRecordHeader <= bytes.size();) {
        const size_t packet = at + kRecordHeader;
        const size_t length = le32(at + kLengthAt);
        // A last record that was cut short is not counted and ends the scan.
        if (packet + length > bytes.size()) break;
        // Requests go to the device's port, replies come from it. The length check keeps the port
        // bytes inside this record.
        if (length >= kIpHeader + kUdpHeader &&
            (bytes[packet + kDestinationPortAt] << 8 | bytes[packet + kDestinationPortAt + 1]) == hart_ip::kDefaultPort) {
            ++requests;
        }
        at = packet + length;
    }
    return requests;
}

LinkReply CaptureLink::Transact(const Bytes& request) {
    using hart_ip::MessageId;
    using hart_ip::MessageType;
    // A reply carries the sequence number of its request, which pairs them in the capture. The
    // counter wraps from 65535 to 0.
    const uint16_t sequence = sequence_++;
    writer_->Write(std::chrono::system_clock::now(), true,
                  hart_ip::Encode({MessageType::Request, MessageId::PassThrough, 0, sequence,
                                   hartcomps::WithoutPreambles(request)}));
    LinkReply reply = link_->Transact(request);
    if (reply.outcome == LinkOutcome::Reply) {
        writer_->Write(std::chrono::system_clock::now(), false,
                      hart_ip::Encode({MessageType::Response, MessageId::PassThrough, 0, sequence,
                                       hartcomps::WithoutPreambles(reply.frame)}));
    }
    return reply;
}

}  // namespace hartcomps
