// How zorqlt run ends: its last line and its exit status, for each way a
// method can end and for answer scripts that do not fit.
#include <gtest/gtest.h>

#include "hartcomps/runtime/answer_script.h"
#include "hartcomps/runtime/cancel_request.h"
#include "method_support.h"

namespace {

using testing_support::RunCli;

// Checks how methods end at two levels. The table `kCases` drives RunEnds, which runs the command
// line and compares its exit status, last output line and error text. The MethodOutcome and
// CancelRequest tests instead build a MethodRun from an answer string, prepare its device, held
// values or cancel request, call the runtime's Run and compare the MethodEnd, some also the
// reason. That preparation has to come before Run, since the run plays through to its end inside
// that call.
struct Case {
    const char* name;
    std::vector<std::string> args;  // after "run"
    // In the table, 0 goes with a completed run, 1 with an abort by the method or a device that
    // does not answer, 2 with an answer that does not fit, and 3 with a cancel or with answers
    // that run out.
    int status;
    std::string end;  // the last line of the output; empty: nothing ran
    // Left empty where no message is expected; the search for it then succeeds at position 0, so
    // such a case puts no demand on standard error.
    std::string error{};  // part of the message on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Status 2 comes in two forms. An answer that is valid in itself but wrong for its prompt still
// yields an end line: with "1,2" the 2 meets a message, and the run ends as cancelled. A word that
// is no answer at all, as in "1,yes", yields no end line. Answers are numbered from 1, and an
// empty one counts: in "1,,ok" the faulty answer is number 2.
const Case kCases[] = {
    {"Completed", {"m_hardware_version_anzeige", "--answers", "ok"}, 0, "[end] m_hardware_version_anzeige: completed"},
    {"CalibrationHandedToItsFollowUps",
     {"m_remote_calibration", "--device", "process_conductivity=13.5", "--answers", "1,1,2.0,12.88,1,ok,1,ok,0,ok"},
     0,
     "[end] m_remote_calibration: completed"},
    {"OkInAnyCase", {"m_set_default", "--answers", "1,OK,Ok"}, 0, "[end] m_set_default: completed"},
    {"RefusedByTheDevice", {"m_zellkonstante", "--no-limits", "--answers", "150"}, 1,
     "[end] m_zellkonstante: aborted by the method: Value was too high"},
    {"HardwareLock", {"m_verriegelung_method", "--device", "v_verriegelung=9999", "--answers", "ok"}, 1,
     "[end] m_verriegelung_method: aborted by the method: Note - device is hardware write protected"},
    {"NoResetChosen", {"m_set_default", "--answers", "0"}, 1, "[end] m_set_default: aborted by the method"},
    {"Cancelled", {"m_set_default", "--answers", "cancel"}, 3, "[end] m_set_default: cancelled by the user"},
    {"AnswersRunOut", {"m_set_default", "--answers", "1"}, 3, "[end] m_set_default: cancelled by the user"},
    // The reset is written: the wait after it runs without an answer, the parameters are read again.
    {"AnswersRunOutAtTheWaitAfterTheReset", {"m_set_default", "--answers", "1,ok"}, 0, "[end] m_set_default: completed"},
    // The follow-up methods need no answers: the host acknowledges, and ends the results list.
    {"CalibrationFollowUpsWithoutAnswers",
     {"m_remote_calibration", "--device", "process_conductivity=13.5", "--answers", "1,1,2.0,12.88,1"},
     0,
     "[end] m_remote_calibration: completed"},
    {"CancelledCalibrationWithoutAnswersForItsAbortPath",
     {"m_remote_calibration", "--device", "process_conductivity=13.5", "--answers", "1,cancel"},
     3,
     "[end] m_remote_calibration: cancelled by the user"},
    {"WriteProtect", {"m_remote_calibration", "--device", "write_protect=1"}, 1,
     "[end] m_remote_calibration: aborted by the method: In write protect mode Calibration not possible"},
    {"NoDeviceAnswers", {"m_set_default", "--device", "polling_address=5", "--answers", "1,ok,ok"}, 1, ""},
    {"IndexNotOffered", {"m_set_default", "--answers", "4"}, 2, "[end] m_set_default: cancelled by the user",
     "answer 1 '4' does not fit the choice, which takes 0 to 3 or cancel"},
    {"FractionAtAChoice", {"m_set_default", "--answers", "1.5"}, 2, "[end] m_set_default: cancelled by the user",
     "answer 1 '1.5' does not fit the choice"},
    {"NegativeAtAChoice", {"m_set_default", "--answers", "-1"}, 2, "[end] m_set_default: cancelled by the user",
     "answer 1 '-1' does not fit the choice"},
    {"OkAtAChoice", {"m_set_default", "--answers", "ok"}, 2, "[end] m_set_default: cancelled by the user",
     "answer 1 'ok' does not fit the choice"},
    {"NumberAtAMessage", {"m_set_default", "--answers", "1,2"}, 2, "[end] m_set_default: cancelled by the user",
     "answer 2 '2' does not fit the message, which takes ok or cancel"},
    {"OkAtAValueEntry", {"m_zellkonstante", "--answers", "ok"}, 2, "[end] m_zellkonstante: cancelled by the user",
     "answer 1 'ok' does not fit the value entry, which takes a number or cancel"},
    {"UnknownWord", {"m_set_default", "--answers", "1,yes"}, 2, "", "answer 2 'yes' is none of ok, cancel or a number"},
    {"EmptyAnswer", {"m_set_default", "--answers", "1,,ok"}, 2, "", "answer 2 '' is none of ok, cancel or a number"},
    {"UnknownWordOffline", {"m_set_default", "--offline", "--answers", "nein"}, 2, "", "answer 1 'nein'"},
};

class RunEnds : public ::testing::TestWithParam<Case> {};

TEST_P(RunEnds, WithItsLineAndStatus) {
    const Case& c = GetParam();
    // The parameter is const, so the command word goes into a copy: {"m_set_default", "--answers",
    // "0"} becomes run m_set_default --answers 0.
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "run");
    const auto result = RunCli(args);
    // EXPECT rather than ASSERT, so a wrong status still lets the checks of the end line and the
    // error text report.
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    const auto lines = testing_support::SplitLines(result.out);
    if (c.end.empty()) {
        // An empty `end` does not ask for empty output, only that no "[device]" appears in it.
        EXPECT_TRUE(result.out.find("[device]") == std::string::npos) << result.out;
    } else {
        // Has to stop the test here, because back() on an empty vector is undefined. The error
        // text check below is then skipped, which is why standard error is printed with this
        // failure.
        ASSERT_FALSE(lines.empty()) << result.err;
        EXPECT_EQ(lines.back(), c.end) << result.out;
    }
    // A substring search, so a case may give just the telling part of a message, such as "answer 1
    // 'nein'".
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
}

// The case name becomes the end of the test name, as in
// Cases/RunEnds.WithItsLineAndStatus/Completed. Names must therefore be unique and made of
// characters GoogleTest accepts, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, RunEnds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the device does to a run, as the runtime tells it.
struct DeviceCase {
    const char* method;
    const char* answers;
    hartcomps::DeviceReply reply;  // to every command
    hartcomps::MethodEnd end;
    // Empty means that the reason is not compared, unlike in CalibrationCase.
    const char* reason;
};

TEST(MethodOutcome, FollowsTheDevicesReplies) {
    // Each reply names just the fields that differ from a default DeviceReply, and {} is the
    // default itself. The two rows with a response code show that it aborts m_set_default with or
    // without `values_taken`; the last row, with `values_taken` alone, completes.
    const DeviceCase cases[] = {
        {"m_zellkonstante", "2.5", {}, hartcomps::MethodEnd::kCompleted, ""},
        {"m_zellkonstante", "2.5", {.answered = false}, hartcomps::MethodEnd::kCommunicationFailed,
         "No device answered command 145"},
        {"m_zellkonstante", "2.5", {.comm_status = 0x40}, hartcomps::MethodEnd::kCommunicationFailed, ""},
        {"m_set_default", "1,ok,ok", {.response_code = 16}, hartcomps::MethodEnd::kAborted, ""},
        {"m_set_default", "1,ok,ok", {.response_code = 8, .values_taken = true}, hartcomps::MethodEnd::kAborted, ""},
        {"m_set_default", "1,ok,ok", {.values_taken = true}, hartcomps::MethodEnd::kCompleted, ""},
    };
    for (const DeviceCase& c : cases) {
        // A new run for each case, so no answers or device state carry over from the one before.
        testing_support::MethodRun run(c.answers);
        // Capturing `c` by reference holds because `run` is destroyed at the end of each pass,
        // before the array goes.
        run.device.respond = [&c](int32_t) { return c.reply; };
        const auto outcome = run.runtime.Run(c.method);
        EXPECT_EQ(outcome.end, c.end) << c.method << " " << run.prompts.str();
        if (*c.reason) {
            EXPECT_EQ(outcome.reason, c.reason) << c.method;
        }
    }
}

// A calibration that aborts itself is not completed, whichever branch led
// there; one that hands over to its follow-up methods is.
struct CalibrationCase {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> held;  // values the host holds at the start
    std::vector<hartcomps::ScriptedDevice::Step> steps;
    const char* answers;
    hartcomps::MethodEnd end;
    const char* reason;
};

// The state is narrowed to 16 bits, so it has to fit int16_t; the cases use 6 and 0.
hartcomps::ScriptedDevice::Step OperatingState(int32_t state) {
    return {144, {.values_taken = true}, {{"v_state_operation_mode", host::Variant::Integer(int16_t(state))}}};
}

TEST(MethodOutcome, SelfAbortIsNotACompletion) {
    // The three aborts differ in their reason, which tells the branches apart where the MethodEnd
    // alone could not. In the last case the order of the steps matters: state 6 is queued before
    // state 0.
    const CalibrationCase cases[] = {
        {"WriteProtect", {{"write_protect", 1}}, {}, "ok", hartcomps::MethodEnd::kAborted,
         "In write protect mode Calibration not possible"},
        {"DeviceStaysMeasuring", {{"v_state_operation_mode", 0}}, {}, "ok,ok,ok,ok,ok,ok",
         hartcomps::MethodEnd::kAborted, "Calibration aborted"},
        {"DeviceInParameterSetting", {{"v_state_operation_mode", 7}}, {}, "ok", hartcomps::MethodEnd::kAborted,
         "Calibration not possible"},
        {"HandedOverAtTheEnd", {}, {OperatingState(6), OperatingState(0)}, "ok,0,ok,ok",
         hartcomps::MethodEnd::kCompleted, ""},
    };
    for (const CalibrationCase& c : cases) {
        testing_support::MethodRun run(c.answers);
        // Held values are narrowed to int16_t as well, so a new case has to stay within -32768 to
        // 32767.
        for (const auto& [variable, value] : c.held) run.Set(variable, host::Variant::Integer(int16_t(value)));
        for (const auto& step : c.steps) run.device.Queue(step);
        const auto outcome = run.runtime.Run("m_remote_calibration");
        EXPECT_EQ(outcome.end, c.end) << c.name << "\n" << run.prompts.str();
        // Compared in every case, so the completed one also requires that the reason is empty.
        EXPECT_EQ(outcome.reason, c.reason) << c.name;
    }
}

// A cancel that came while no prompt waited cancels the next prompt at once.
TEST(CancelRequest, PendingCancelsTheNextPrompt) {
    testing_support::MethodRun run("1,ok,ok");
    hartcomps::CancelRequest cancel;
    run.runtime.cancel = &cancel;
    // Raised before Run, so the request is already pending when the first prompt comes.
    cancel.Raise();
    const auto outcome = run.runtime.Run("m_set_default");
    EXPECT_EQ(outcome.end, hartcomps::MethodEnd::kCancelled);
    EXPECT_TRUE(run.device.Sent().empty());
    // All three answers are left, which shows that the cancel came from the request and not from
    // the script.
    EXPECT_EQ(run.user.Remaining(), 3u);
    // The cancelled prompt has used up the request, so it cannot cancel a later one too.
    EXPECT_FALSE(cancel.Take());
}

}  // namespace
