/*
 * Builds a simulated I/O system from the command's options. The layout is worked out and checked
 * first, since the system is constructed from it; then each sub-device is set up in turn with the
 * --device settings that name it or name no index, and with a state file of its own. Bad input
 * ends in a UsageError.
 */
#include "io_system_serve.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

#include "connection.h"

namespace cli {

namespace {

// --device INDEX:gone_after=N: the sub-device answers N requests, then none.
constexpr const char* kGoneAfter = "gone_after";

// The whole text must be a number: "12x", "-1", an empty text and a value too large for size_t all
// give nothing.
std::optional<size_t> Count(std::string_view text) {
    size_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return n;
}

// The sub-device an INDEX:NAME of --device is for (nothing: all of them), and the NAME.
std::pair<std::optional<size_t>, std::string> ForDevice(const std::string& name, size_t devices) {
    // The first colon splits: "3:NAME" gives 3 and "NAME", and later colons stay in the name.
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return {std::nullopt, name};
    const auto index = Count(std::string_view(name).substr(0, colon));
    if (!index || *index < 1 || *index > devices) {
        throw UsageError("--device " + name + ": INDEX:NAME=VALUE wants a device index from 1 to " +
                         std::to_string(devices));
    }
    return {index, name.substr(colon + 1)};
}

}  // namespace

std::unique_ptr<analyser::IoSystem> SetUpIoSystem(const Options& options, std::ostream& err) {
    constexpr size_t kMostChannels = 255;
    analyser::IoSystemLayout layout;
    layout.devices = *options.devices;
    layout.cards = options.cards.value_or(1);
    // Division rounded up, so that the cards hold every device: 10 devices on 3 cards need (10 + 3
    // - 1) / 3 = 4 channels. The limit of 255 keeps the result within uint8_t.
    layout.channels = options.channels.value_or(static_cast<uint8_t>(
        std::min(kMostChannels, (layout.devices + layout.cards - 1) / layout.cards)));
    // With neither option given, cards are added once one is full: 300 devices get 255 channels
    // and (300 + 254) / 255 = 2 cards.
    if (!options.cards && !options.channels) {
        layout.cards = static_cast<uint8_t>((layout.devices + kMostChannels - 1) / kMostChannels);
    }
    layout.max_delayed = options.max_delayed.value_or(layout.max_delayed);
    layout.line_timing = options.line_timing;
    // Checked before the state directory is created, so a refused layout leaves nothing on disk.
    if (const std::string problem = analyser::LayoutProblem(layout); !problem.empty()) {
        throw UsageError("--devices: " + problem);
    }
    if (options.state) std::filesystem::create_directories(*options.state);
    auto io_system = std::make_unique<analyser::IoSystem>(layout);
    for (size_t index = 1; index <= io_system->Devices(); ++index) {
        // Starts empty for each sub-device, so settings meant for one do not reach the next.
        Options own;
        for (const auto& [name, value] : options.device) {
            const auto [device, setting] = ForDevice(name, io_system->Devices());
            if (device && *device != index) continue;
            // This setting belongs to the I/O system, not to the analyser behind it, so it is
            // taken out here and not passed on.
            if (setting == kGoneAfter) {
                const auto answers = Count(value);
                if (!answers) throw UsageError("--device " + name + "=" + value + ": wants a number of requests");
                io_system->GoneAfter(index, *answers);
            } else {
                own.device.emplace_back(setting, value);
            }
        }
        // The index in the name keeps the sub-devices' states apart, such as device-3.json for the
        // third.
        if (options.state) own.state = (std::filesystem::path(*options.state) / ("device-" + std::to_string(index) + ".json")).string();
        SetUpAnalyser(own, io_system->SubAnalyser(index), io_system->SubStation(index));
        io_system->SubStation(index).ReportStateErrorsTo(err);
    }
    return io_system;
}

}  // namespace cli
