/*
 * Opens the link, asks what is at its far end and collects the answers as Entry rows before
 * printing. A directly connected device gives one row; an I/O system gives a row for itself and
 * one for each sub-device that could be read. PrintText and PrintJson render the same rows.
 * Failing to open the link, identify the device or read the capabilities of an I/O system ends
 * with status 1 and no listing, while a sub-device that fails loses its own row and turns the
 * final status to 1.
 */
#include "scan_command.h"

#include <cstdio>
#include <iomanip>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyser/station.h"
#include "connection.h"
#include "hartcomps/link/io_system_client.h"
#include "hartcomps/link/open_link.h"
#include "hartcomps/wire/wire_codec.h"

namespace cli {

namespace {

constexpr uint8_t kReadTag = 13;
// Packed ASCII stores a character in 6 bits, so 6 bytes hold the 8 characters of a tag. This is
// both the least reply length accepted and the part of the reply that is decoded.
constexpr size_t kPackedTagBytes = 6;

// One line of the listing.
struct Entry {
    std::optional<uint16_t> index;  // nothing: a device connected directly
    // Card first, then channel; empty for a direct device and for the I/O system's own row.
    std::optional<std::pair<uint8_t, uint8_t>> card_channel;
    uint16_t manufacturer = 0;
    uint16_t device_type = 0;
    uint32_t device_id = 0;
    std::string tag;
    std::vector<std::string> status;
};

// The device status byte in words.
std::vector<std::string> StatusWords(uint8_t status) {
    // The position in the table is the bit number, so the order of the texts must not change.
    static const char* const kBits[] = {"primary variable out of limits", "non-primary variable out of limits",
                                        "loop current saturated",          "loop current fixed",
                                        "more status available",           "cold start",
                                        "configuration changed",           "device malfunction"};
    std::vector<std::string> words;
    // Goes from the highest bit down, which puts a device malfunction first. A status of 0x48 has
    // bits 6 and 3 set and gives "configuration changed", then "loop current fixed".
    for (int bit = 7; bit >= 0; --bit) {
        if (status & (1 << bit)) words.emplace_back(kBits[bit]);
    }
    // Keeps the list from being empty, so the STATUS column has a word even for status 0.
    if (words.empty()) words.emplace_back("ok");
    return words;
}

std::string Hex(uint32_t value, int digits) {
    std::ostringstream text;
    // The width holds only for the next item written, so it has to come after the 0x. It is a
    // minimum: with 4 digits 0x1A becomes 0x001A, while a 16-bit manufacturer given 2 digits still
    // shows in full.
    text << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << value;
    return text.str();
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

void PrintText(const std::vector<Entry>& entries, std::ostream& out) {
    // The widths here and in the rows below must match. std::left stays set on the stream, while
    // setw has to be repeated for each column; a text longer than its column is not cut and pushes
    // the rest of its row along.
    out << std::left << std::setw(6) << "INDEX" << std::setw(5) << "CARD" << std::setw(8) << "CHANNEL"
        << std::setw(13) << "MANUFACTURER" << std::setw(12) << "DEVICE TYPE" << std::setw(11) << "DEVICE ID"
        << std::setw(18) << "TAG" << "STATUS\n";
    for (const Entry& e : entries) {
        // Card and channel are uint8_t, which a stream would write as characters; std::to_string
        // makes them numbers.
        out << std::setw(6) << (e.index ? std::to_string(*e.index) : "-") << std::setw(5)
            << (e.card_channel ? std::to_string(e.card_channel->first) : "-") << std::setw(8)
            << (e.card_channel ? std::to_string(e.card_channel->second) : "-") << std::setw(13)
            << Hex(e.manufacturer, 2) << std::setw(12) << Hex(e.device_type, 4) << std::setw(11) << Hex(e.device_id, 6)
            << std::setw(18) << (e.tag.empty() ? "-" : e.tag) << Joined(e.status) << "\n";
    }
}

void PrintJson(const Options& options, bool io_system, const std::vector<Entry>& entries, std::ostream& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry& e : entries) {
        nlohmann::ordered_json j;
        // Both branches are wrapped because the conditional needs one type. A missing index
        // becomes null, so the key is present in each device object.
        j["index"] = e.index ? nlohmann::ordered_json(*e.index) : nlohmann::ordered_json(nullptr);
        j["card"] = e.card_channel ? nlohmann::ordered_json(e.card_channel->first) : nlohmann::ordered_json(nullptr);
        j["channel"] = e.card_channel ? nlohmann::ordered_json(e.card_channel->second) : nlohmann::ordered_json(nullptr);
        j["manufacturer"] = e.manufacturer;
        j["device_type"] = e.device_type;
        j["device_id"] = e.device_id;
        j["tag"] = e.tag;
        j["status"] = e.status;
        list.push_back(std::move(j));
    }
    nlohmann::ordered_json doc;
    doc["link"] = options.link_text;
    doc["io_system"] = io_system;
    doc["devices"] = std::move(list);
    out << doc.dump(2) << "\n";
}

// Fills in the identity only; tag and status are left to the caller.
Entry Itself(const hartcomps::DeviceAddress& address, std::optional<uint16_t> index) {
    Entry e;
    e.index = index;
    e.manufacturer = address.manufacturer_id;
    e.device_type = address.device_type;
    e.device_id = address.device_id;
    return e;
}

}  // namespace

int ScanCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.operands.empty()) throw UsageError("scan takes no arguments");
    // Declared before the link, whose callback holds a reference to the station, so both outlive
    // it.
    analyser::Analyser analyser;
    analyser::Station station(analyser);
    station.ReportStateErrorsTo(err);
    std::unique_ptr<hartcomps::Link> link;
    try {
        link = hartcomps::OpenLink(
            options.link, [&station](const hartcomps::Bytes& request) { return station.Answer(request); },
            options.capture, options.policy);
    } catch (const hartcomps::LinkError& e) {
        err << "zorqlt: " << e.what() << "\n";
        return 1;
    }
    hartcomps::IoSystemClient client(*link);
    std::string problem;
    // Has to succeed first: both paths below dereference client.Address().
    if (!client.Identify(problem)) {
        err << "zorqlt: " << options.link_text << ": " << problem << "\n";
        return 1;
    }
    bool direct = false;
    const auto capabilities = client.ReadCapabilities(problem, &direct);
    std::vector<Entry> entries;
    bool failed = false;
    // Tested before capabilities, so a direct device is listed whatever that optional holds.
    if (direct) {
        Entry itself = Itself(*client.Address(), std::nullopt);
        const hartcomps::IoSystemReply tag = client.Command(kReadTag, {});
        if (tag.outcome == hartcomps::LinkOutcome::Reply && tag.response_code == 0 && tag.data.size() >= kPackedTagBytes) {
            itself.tag = hartcomps::GetPackedAscii(std::span(tag.data).first(kPackedTagBytes));
            // Cuts the padding blanks. For a tag of blanks only, find_last_not_of gives npos, npos
            // + 1 wraps to 0 and the whole text is erased.
            itself.tag.erase(itself.tag.find_last_not_of(' ') + 1);
        }
        itself.status = StatusWords(tag.device_status);
        entries.push_back(std::move(itself));
    } else if (!capabilities) {
        err << "zorqlt: " << options.link_text << ": " << problem << "\n";
        return 1;
    } else {
        Entry gateway = Itself(*client.Address(), 0);
        gateway.status = {"I/O system"};
        entries.push_back(std::move(gateway));
        // Starts at 1 because index 0 is the row of the I/O system itself.
        for (uint16_t index = 1; index <= capabilities->sub_devices; ++index) {
            const auto summary = client.ReadSummary(index, problem);
            if (!summary) {
                err << "zorqlt: sub-device " << index << ": " << problem << "\n";
                // Remembered rather than returned, so the remaining sub-devices are still read and
                // listed.
                failed = true;
                continue;
            }
            Entry e;
            e.index = index;
            e.card_channel = {summary->card, summary->channel};
            e.manufacturer = summary->manufacturer;
            e.device_type = summary->device_type;
            e.device_id = summary->device_id;
            e.tag = summary->tag;
            e.status = StatusWords(summary->device_status);
            entries.push_back(std::move(e));
        }
    }
    if (options.json) {
        PrintJson(options, !direct, entries, out);
    } else {
        PrintText(entries, out);
    }
    return failed ? 1 : 0;
}

}  // namespace cli
