// How the host's method runtime treats the outcome of a send: the action
// codes, selectors and masks a method sets, the retry count, and a device
// that does not answer.
#include <gtest/gtest.h>

#include <functional>

#include "hartcomps/runtime/method_runtime.h"
#include "hartcomps/model/methods.h"
#include "method_support.h"

namespace {

using hartcomps::DeviceReply;
using hartcomps::SendHandling;

// These four helpers name one field and leave the others at their defaults, so a test's reply
// differs from a plain success in a single respect.
DeviceReply Code(uint8_t code) { return DeviceReply{.response_code = code}; }
DeviceReply Status(uint8_t bits) { return DeviceReply{.device_status = bits}; }
DeviceReply Comm(uint8_t bits) { return DeviceReply{.comm_status = bits}; }
DeviceReply Silent() { return DeviceReply{.answered = false}; }

TEST(SendHandling, ActionsSelectorsAndMasksDecideTheRetry) {
    using Settings = std::vector<std::pair<int32_t, int32_t>>;
    // One row holds the settings of a method, the reply it meets and whether the send is repeated.
    // Action 1 asks for a retry, while 0 and 2 do not.
    struct Case {
        const char* what;
        // Pairs of selector and action, in the order the method set them. The last pair that
        // covers the code wins: with {255, 1} and then {127, 2}, code 3 ends at action 2 and is
        // not retried.
        Settings codes;
        // Pairs of mask and action. A mask applies when it shares a bit with the status: 0x50 &
        // 0x10 is 0x10 and retries, 0x40 & 0x10 is 0 and does not.
        Settings status;
        int32_t comm_error;
        int32_t no_device;
        DeviceReply reply;
        bool retries;
    };
    const std::vector<Case> cases = {
        {"success never", {{255, 1}}, {{255, 1}}, 1, 1, {}, false},
        {"255 covers every code", {{255, 1}}, {}, 0, 0, Code(3), true},
        {"127 covers every code", {{127, 1}}, {}, 0, 0, Code(64), true},
        {"one code only", {{8, 1}}, {}, 0, 0, Code(3), false},
        {"that code", {{8, 1}}, {}, 0, 0, Code(8), true},
        {"later setting wins", {{255, 1}, {127, 2}}, {}, 0, 0, Code(3), false},
        {"later one-code setting wins for its code", {{255, 0}, {16, 1}}, {}, 0, 0, Code(16), true},
        {"2 returns", {{255, 2}}, {}, 0, 0, Code(3), false},
        {"status bit in the mask", {}, {{0x10, 1}}, 0, 0, Status(0x50), true},
        {"status bit outside the mask", {}, {{0x10, 1}}, 0, 0, Status(0x40), false},
        {"status mask overridden", {}, {{0xFF, 1}, {0x40, 0}}, 0, 0, Status(0x40), false},
        {"communication error retried", {}, {}, 1, 0, Comm(0x08), true},
        {"communication error returned", {{255, 1}}, {}, 0, 1, Comm(0x08), false},
        {"silent device retried", {}, {}, 0, 1, Silent(), true},
        {"silent device not retried", {}, {}, 1, 0, Silent(), false},
        {"a request not sent never", {}, {}, 1, 1, DeviceReply{.answered = false, .refused = "x"}, false},
    };
    for (const Case& c : cases) {
        // A new object for each row, with all four settings overwritten, so neither the row before
        // nor the defaults tested below play a part.
        SendHandling handling;
        handling.response_codes = c.codes;
        handling.device_status = c.status;
        handling.comm_error = c.comm_error;
        handling.no_device = c.no_device;
        EXPECT_EQ(handling.Retries(c.reply), c.retries) << c.what;
    }
    // Without settings the host retries what the wire spoiled and nothing else.
    const SendHandling defaults;
    EXPECT_TRUE(defaults.Retries(Comm(0x10)));
    EXPECT_TRUE(defaults.Retries(Silent()));
    EXPECT_FALSE(defaults.Retries(Code(3)));
    EXPECT_FALSE(defaults.Retries(Status(0xFF)));
}

// A send on a context of its own: the outcome persists, the retry count bounds the repeats.
TEST(SendHandling, RetriesStopAtTheRetryCount) {
    struct Case {
        const char* what;
        std::function<void(hartcomps::MethodContextImpl&)> settings;
        // The first send counts too, so the default of two retries makes 3 sends and a retry count
        // of 0 makes 1.
        size_t sends;
    };
    const std::vector<Case> cases = {
        {"defaults: two retries", [](auto&) {}, 3},
        {"retry count 5", [](auto& c) { c.SetRetryCount(5); }, 6},
        {"retry count 0", [](auto& c) { c.SetRetryCount(0); }, 1},
        {"returned at once", [](auto& c) { c.SetCommErrorAction(0); }, 1},
    };
    for (const Case& c : cases) {
        testing_support::MethodRun run;
        // The same communication error comes back each time, so nothing but the retry count or the
        // action can end the repeats.
        run.device.respond = [](int32_t) { return Comm(0x08); };
        hartcomps::MethodContextImpl context(run.host->session, run.runtime, "m_test");
        // The settings must be in place before Send, which decides on the retries.
        c.settings(context);
        auto status = std::make_shared<hartcomps::ByteBufferImpl>(run.host->session);
        // Three zero bytes beforehand, so the 0x08 expected at index 1 must have been put there by
        // Send.
        status->bytes.resize(3);
        EXPECT_EQ(context.Send(38, status), 0) << c.what;  // the device answered
        EXPECT_EQ(run.device.Sent().size(), c.sends) << c.what;
        EXPECT_EQ(status->bytes[1], 0x08) << c.what;
        EXPECT_FALSE(context.aborted) << c.what;
    }
}

// Runs a whole method against a device that stays silent, and again with a request that was
// refused before it was sent. Both must leave a message in the transcript and stop the method at
// command 145.
TEST(SendHandling, ASendNoDeviceAnswersEndsTheMethod) {
    for (const DeviceReply& reply : {Silent(), DeviceReply{.answered = false, .refused = "value does not fit"}}) {
        testing_support::MethodRun run("2.5,ok,ok");
        run.device.respond = [reply](int32_t) { return reply; };
        run.Run("m_zellkonstante");
        const auto transcript = run.Transcript();
        // The line may stand anywhere in the transcript, since the method writes other lines too.
        const bool told = std::any_of(transcript.begin(), transcript.end(), [](const std::string& line) {
            return line.find("No device answered command 145") != std::string::npos ||
                   line.find("Command 145 not sent: value does not fit") != std::string::npos;
        });
        EXPECT_TRUE(told) << testing::PrintToString(transcript);
        // Nothing after the write: the dependent parameters are not read.
        EXPECT_EQ(run.device.Sent().back(), 145) << testing::PrintToString(run.device.Sent());
    }
}

}  // namespace
