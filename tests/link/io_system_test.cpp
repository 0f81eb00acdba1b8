// The simulated I/O system and the host's side of it, in this process: the
// list of sub-devices (0, 74, 84), a sub-device reached through command 77 as
// a link, delayed responses on timed loops (on a clock the test moves), and
// the errors that name the device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analyser/io_system.h"
#include "hartcomps/link/hart_frame.h"
#include "hartcomps/link/io_system_client.h"
#include "hartcomps/link/sub_device_link.h"
#include "link_support.h"

namespace {

using hartcomps::Bytes;
using hartcomps::LinkOutcome;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An I/O system in this process, its loops timed on `clock` when `line_timing`.
struct InProcessIoSystem {
    explicit InProcessIoSystem(analyser::IoSystemLayout layout) : io(layout) {}

    std::unique_ptr<hartcomps::Link> Link() {
        return std::make_unique<hartcomps::InProcessLink>([this](const Bytes& request) {
            ++requests;
            return io.Answer(request, clock.Now());
        });
    }
    std::unique_ptr<hartcomps::SubDeviceLink> SubDevice(const std::string& which) {
        return std::make_unique<hartcomps::SubDeviceLink>(Link(), which, hartcomps::DelayedResponsePolicy{}, clock);
    }

    analyser::IoSystem io;
    testing_support::TestClock clock;
    int requests = 0;
};

analyser::IoSystemLayout Layout(size_t devices, uint8_t cards, uint8_t channels, bool line_timing = false) {
    analyser::IoSystemLayout layout;
    layout.devices = devices;
    layout.cards = cards;
    layout.channels = channels;
    layout.line_timing = line_timing;
    return layout;
}

// Command 13 (tag, descriptor, date) to the device the identity reply names; the reply's data.
std::optional<Bytes> ReadTag(hartcomps::Link& link) {
    const auto identity = link.Transact(testing_support::Identify());
    const auto parsed = hartcomps::ParseReplyFrame(identity.frame, std::nullopt, 0, 0);
    if (!parsed.frame) return std::nullopt;
    const Bytes& id = parsed.frame->data;
    const hartcomps::DeviceAddress address{id[3], id[4], static_cast<uint32_t>(id[11] << 16 | id[12] << 8 | id[13])};
    const auto reply = link.Transact(hartcomps::BuildRequestFrame(address, 0, 13, {}, 5));
    const auto tag = hartcomps::ParseReplyFrame(reply.frame, address, 0, 13);
    if (!tag.frame) return std::nullopt;
    return tag.frame->data;
}

// Packed ASCII of the first six characters of a tag (as command 13 carries it).
std::string UnpackTag(const Bytes& data) {
    std::string text;
    for (size_t group = 0; group < 2; ++group) {
        const uint32_t bits = data[2 + group * 3] << 16 | data[3 + group * 3] << 8 | data[4 + group * 3];
        for (int i = 3; i >= 0; --i) {
            const uint8_t c = (bits >> (6 * i)) & 0x3F;
            text += static_cast<char>(c < 0x20 ? c + 0x40 : c);
        }
    }
    return text;
}

TEST(IoSystem, ListsItselfAndEachSubDeviceWithCardChannelAndTag) {
    InProcessIoSystem system(Layout(6, 2, 2));
    auto link = system.Link();
    hartcomps::IoSystemClient client(*link);
    std::string problem;
    ASSERT_TRUE(client.Identify(problem)) << problem;
    const auto capabilities = client.ReadCapabilities(problem);
    ASSERT_TRUE(capabilities) << problem;
    EXPECT_EQ(capabilities->sub_devices, 6);
    EXPECT_EQ(capabilities->cards, 2);
    EXPECT_EQ(capabilities->channels, 2);
    EXPECT_GE(capabilities->max_delayed, 2);
    const auto itself = client.ReadSummary(0, problem);
    ASSERT_TRUE(itself) << problem;
    EXPECT_EQ(itself->device_type, analyser::kIoSystemDeviceType);
    // 6 devices on 4 loops: two a loop, the last loop empty.
    const std::vector<std::pair<uint8_t, uint8_t>> places = {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}};
    for (uint16_t index = 1; index <= 6; ++index) {
        const auto summary = client.ReadSummary(index, problem);
        ASSERT_TRUE(summary) << problem;
        EXPECT_EQ(summary->tag, "LF-" + std::to_string(100 + index));
        EXPECT_EQ(std::make_pair(summary->card, summary->channel), places[index - 1]) << index;
        EXPECT_EQ(summary->index, index);
    }
    EXPECT_FALSE(client.ReadSummary(7, problem));
    EXPECT_TRUE(Contains(problem, "response code 2")) << problem;
}

TEST(IoSystem, ASubDeviceAnswersThroughCommand77ByIndexOrTagAlsoSharingItsLoop) {
    InProcessIoSystem system(Layout(4, 1, 2));
    for (const std::string which : {"1", "LF-102", "4"}) {
        auto link = system.SubDevice(which);
        const auto data = ReadTag(*link);
        ASSERT_TRUE(data) << which;
        EXPECT_EQ(UnpackTag(*data).substr(0, 6), link->Target().tag) << which;
    }
    EXPECT_EQ(system.SubDevice("LF-103")->Target().index, 3);
}

TEST(IoSystem, OnTimedLoopsDelayedResponsesComeOnceLoopsRunInParallelAndInTurnOnOne) {
    auto layout = Layout(3, 1, 2, true);
    layout.max_delayed = 2;
    InProcessIoSystem system(layout);
    // Devices 1 and 2 share channel 0; device 3 is alone on channel 1.
    auto forward = [&](uint8_t channel, uint8_t poll, uint8_t preambles = 5) {
        Bytes data = {0, channel, preambles};
        const Bytes embedded = hartcomps::WithoutPreambles(hartcomps::BuildRequestFrame(std::nullopt, poll, 0, {}, 5));
        data.insert(data.end(), embedded.begin(), embedded.end() - 1);
        const hartcomps::DeviceAddress address{analyser::kManufacturerId, analyser::kIoSystemDeviceType,
                                               analyser::kIoSystemDeviceId};
        return hartcomps::BuildRequestFrame(address, 0, 77, data, 5);
    };
    auto code = [&](const Bytes& request) {
        const Bytes reply = hartcomps::WithoutPreambles(system.io.Answer(request, system.clock.Now()));
        return reply.size() > 8 ? reply[8] : -1;
    };
    // A command 0 transaction takes about 0.4 s on the loop.
    using std::chrono::milliseconds;
    const Bytes first = forward(0, 0), second = forward(0, 1), alone = forward(1, 0);
    // In turn on one loop: the second waits for the first.
    EXPECT_EQ(code(first), analyser::kDelayedResponseInitiated);
    EXPECT_EQ(code(first), analyser::kDelayedResponseRunning);
    EXPECT_EQ(code(forward(0, 0, 7)), analyser::kDelayedResponseConflict);  // the same device and command
    EXPECT_EQ(code(second), analyser::kDelayedResponseInitiated);
    EXPECT_EQ(code(alone), analyser::kBusy);  // two pending at most
    system.clock.Advance(milliseconds(600));
    EXPECT_EQ(code(first), 0);
    EXPECT_EQ(code(second), analyser::kDelayedResponseRunning);
    system.clock.Advance(milliseconds(400));
    EXPECT_EQ(code(second), 0);
    // Each answer is handed out once: asked again, it is a new transaction.
    EXPECT_EQ(code(second), analyser::kDelayedResponseInitiated);
    EXPECT_EQ(code(forward(0, 1)), analyser::kDelayedResponseRunning);
    system.clock.Advance(milliseconds(600));
    EXPECT_EQ(code(second), 0);
    // In parallel on two loops.
    EXPECT_EQ(code(first), analyser::kDelayedResponseInitiated);
    EXPECT_EQ(code(alone), analyser::kDelayedResponseInitiated);
    system.clock.Advance(milliseconds(600));
    EXPECT_EQ(code(first), 0);
    EXPECT_EQ(code(alone), 0);
}

TEST(IoSystem, TheSubDeviceLinkWaitsOutDelayedResponsesBackingOff) {
    InProcessIoSystem system(Layout(2, 1, 2, true));
    auto link = system.SubDevice("LF-102");
    const int before = system.requests;
    const auto data = ReadTag(*link);
    ASSERT_TRUE(data);
    EXPECT_EQ(UnpackTag(*data).substr(0, 6), "LF-102");
    // Two transactions of about half a second each, polled from 20 ms doubling: a few re-sends each.
    EXPECT_GE(system.clock.Slept(), std::chrono::milliseconds(800));
    EXPECT_LE(system.clock.Slept(), std::chrono::milliseconds(2500));
    EXPECT_LE(system.requests - before, 20);
}

TEST(IoSystem, ErrorsNameTheSubDevice) {
    InProcessIoSystem system(Layout(3, 1, 3));
    // A device gone from its loop: its unique address answers no more.
    auto gone = system.SubDevice("2");
    ASSERT_TRUE(ReadTag(*gone));
    system.io.SubAnalyser(2).Set("device_id", "77");
    const auto reply = gone->Transact(hartcomps::BuildRequestFrame(
        hartcomps::DeviceAddress{analyser::kManufacturerId, 142, gone->Target().device_id}, 0, 13, {}, 5));
    EXPECT_EQ(reply.outcome, LinkOutcome::Closed);
    EXPECT_TRUE(Contains(reply.reason, "LF-102 (index 2, card 0, channel 1)")) << reply.reason;
    EXPECT_TRUE(Contains(reply.reason, "gone")) << reply.reason;
    EXPECT_TRUE(Contains(reply.reason, "35")) << reply.reason;

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"0", "no such device (the I/O system holds 3 devices, 1 to 3)"},
        {"4", "no such device"},
        {"LF-999", "no device with this tag"},
    };
    for (const auto& [which, reason] : refused) {
        try {
            system.SubDevice(which);
            ADD_FAILURE() << which;
        } catch (const hartcomps::LinkError& e) {
            EXPECT_TRUE(Contains(e.what(), "--sub-device " + which + ": " + reason)) << e.what();
        }
    }
}

// A gateway that refuses as told: every 77 gets `code`; `sent` keeps the commands.
struct RefusingGateway {
    uint8_t code = 0;
    std::vector<uint8_t> sent;
    analyser::IoSystem io{Layout(1, 1, 1)};

    std::unique_ptr<hartcomps::Link> Link() {
        return std::make_unique<hartcomps::InProcessLink>([this](const Bytes& request) {
            const auto frame = hartcomps::WithoutPreambles(request);
            const uint8_t command = frame[(frame[0] & 0x80) ? 6 : 2];
            sent.push_back(command);
            Bytes reply = io.Answer(request, {});
            if (command != 77) return reply;
            // The I/O system's own reply, its response code changed and its data left out.
            Bytes changed(reply.begin(), reply.begin() + 5 + 1 + 5 + 1);
            changed.insert(changed.end(), {2, code, 0});
            changed.push_back(hartcomps::Parity(hartcomps::WithoutPreambles(changed)));
            return changed;
        });
    }
};

TEST(IoSystem, ARefusingGatewayIsAnErrorAndAGatewayThatStaysDelayedIsFlushed) {
    const std::vector<std::pair<uint8_t, std::string>> cases = {
        {21, "no such card (response code 21)"},
        {22, "no such channel (response code 22)"},
        {16, "refuses to forward the request (response code 16)"},
        {34, "still pending at the I/O system"},
        {32, "flushed (command 106)"},
    };
    for (const auto& [code, reason] : cases) {
        RefusingGateway gateway;
        gateway.code = code;
        testing_support::TestClock clock;
        hartcomps::SubDeviceLink link(gateway.Link(), "1", {}, clock);
        const auto reply = link.Transact(testing_support::Identify());
        EXPECT_NE(reply.outcome, LinkOutcome::Reply) << int{code};
        EXPECT_TRUE(Contains(reply.reason, "LF-101 (index 1")) << reply.reason;
        EXPECT_TRUE(Contains(reply.reason, reason)) << reply.reason;
        const bool flushed = gateway.sent.back() == 106;
        EXPECT_EQ(flushed, code == 34 || code == 32) << int{code};
        if (flushed) {
            EXPECT_LE(clock.Slept(), std::chrono::seconds(31));
        }
    }
}

TEST(IoSystem, ASummaryIsTakenLenientlyItsTagAsTextWithoutControlCharacters) {
    Bytes summary = {0, 7, 1, 2, 0, 0x4F, 0, 142, 0x01, 0x02, 0x03, 5};
    summary.insert(summary.end(), {'L', 'F', 0x1B, '[', '2', 'J', 0xFC});
    summary.resize(12 + 31, 0);  // padded with NULs, one byte short
    EXPECT_FALSE(hartcomps::ParseSubDeviceSummary(summary));
    summary.push_back(0);
    EXPECT_TRUE(hartcomps::ParseSubDeviceSummary(summary));  // the older revisions' 44 bytes
    summary.insert(summary.end(), {2, 1, 0, 0x4F, 0xAA});  // newer revisions' bytes, and one unknown
    const auto parsed = hartcomps::ParseSubDeviceSummary(summary);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->tag, "LF?[2J\xC3\xBC");  // the escape character replaced, Latin-1 as UTF-8
    EXPECT_EQ(parsed->index, 7);
    EXPECT_EQ(parsed->card, 1);
    EXPECT_EQ(parsed->channel, 2);
    EXPECT_EQ(parsed->device_id, 0x010203u);
}

TEST(IoSystem, ADirectDeviceIsNoIoSystem) {
    analyser::Analyser analyser;
    auto direct = std::make_unique<hartcomps::InProcessLink>([&](const Bytes& request) { return analyser.Transact(request); });
    try {
        hartcomps::SubDeviceLink link(std::move(direct), "1");
        ADD_FAILURE();
    } catch (const hartcomps::LinkError& e) {
        EXPECT_TRUE(Contains(e.what(), "no I/O system")) << e.what();
    }
}

}  // namespace
