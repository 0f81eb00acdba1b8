// zorqlt run at a terminal: the built program on a pseudo-terminal, typed
// keys, end of input and signals. Every wait is bounded and the program is
// killed at the end, whatever happened.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(10);  // for any one step; a hang fails the test

// Owns the child process and the descriptor of its pseudo-terminal. Output collects in output_ and
// seen_ marks the end of the last match, so a chain of waits has to match in order.
class Terminal {
public:
    // Takes the arguments by value so that the program path can go in front. forkpty makes the new
    // terminal the child's standard input, output and error.
    explicit Terminal(std::vector<std::string> args) {
        args.insert(args.begin(), ZORQLT_BINARY);
        pid_ = ::forkpty(&fd_, nullptr, nullptr, nullptr);
        // The child's branch. The pointers in argv point into args, which lives until execv
        // replaces the process. If execv fails, _exit ends the child with 127 without running the
        // test program's exit handlers a second time.
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Once Exit() has reaped the child its pid may belong to another process, so a set status_
    // rules out the kill. The blocking waitpid ends soon because SIGKILL cannot be caught.
    ~Terminal() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would kill the same child and close the same descriptor twice.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // A constructor cannot report a failed fork with ASSERT, so the test asks here before its
    // first step.
    bool Started() const { return pid_ > 0 && fd_ >= 0; }

    // Reads until `text` appears after what earlier waits matched.
    bool WaitFor(const std::string& text) {
        // Searches before it reads, because the text may have come in the same chunk as the
        // previous match.
        for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
            if (const size_t at = output_.find(text, seen_); at != std::string::npos) {
                // Moves past the match: if "choice" is found at 100, seen_ becomes 106, and the
                // next wait for "choice" needs a second prompt.
                seen_ = at + text.size();
                return true;
            }
            // A quiet 100 ms returns true and the loop goes on until kLimit. A closed terminal
            // returns false, so a text that can no longer come fails without using up the limit.
            // The last chunk is still searched, since reading it returned true.
            if (!Read(100)) return false;
        }
        return false;
    }

    // A short write counts as a failure. ASSERT leaves this function and not the test that called
    // it, which is why it has to return void.
    void Type(const std::string& keys) { ASSERT_EQ(::write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Sent to the process directly, so it does not depend on how the terminal is set to treat
    // typed control keys.
    void Signal(int number) { ::kill(pid_, number); }

    // The exit status, once the program ended (its output read to the end).
    std::optional<int> Exit() {
        // Reads between the checks, because a program that fills the terminal's buffer would block
        // in its write and not reach its exit.
        for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Death by a signal is given as 128 plus its number, as shells do: SIGTERM, 15,
                // becomes 143.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // With a wait of 0, Read gives false as soon as nothing is pending, so this takes
                // the remaining chunks and stops.
                while (Read(0)) {
                }
                return status_;
            }
            Read(50);
        }
        // An empty optional equals no expected status, so the comparison in the test fails; the
        // destructor then kills the program.
        return std::nullopt;
    }

    const std::string& Output() const { return output_; }

private:
    // False when nothing more can come (the terminal closed).
    bool Read(int milliseconds) {
        pollfd p{fd_, POLLIN, 0};
        // No data within the wait means "ask again" for a wait above 0, but "done" for 0, which is
        // what ends the draining loop in Exit().
        if (::poll(&p, 1, milliseconds) <= 0) return milliseconds != 0;
        char chunk[4096];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        // On Linux, reading the master side fails with EIO, rather than returning 0, once the
        // program's side is closed. Both mean the end here.
        if (got <= 0) return false;
        output_.append(chunk, static_cast<size_t>(got));
        return true;
    }

    int fd_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    // Set to the end of a match and to nothing else, and output_ only grows, so it stays within
    // output_.
    size_t seen_ = 0;
    // Filled once the child is reaped; the destructor relies on it.
    std::optional<int> status_;
};

// One step of a session: wait for a text, type keys, or send a signal.
struct Step {
    // kWait and kType use text, kSignal uses signal; the other member keeps its default.
    enum Kind { kWait, kType, kSignal } kind;
    std::string text{};
    int signal = 0;
};
Step Wait(std::string text) { return {Step::kWait, std::move(text)}; }
Step Type(std::string keys) { return {Step::kType, std::move(keys)}; }
Step Send(int signal) { return {Step::kSignal, {}, signal}; }

// For a terminal in line mode this key on an empty line makes the reader get zero bytes, an end of
// input, while the terminal itself stays open.
constexpr const char* kCtrlD = "\x04";
constexpr const char* kEsc = "\x1b";

const std::vector<std::string> kCalibration = {"run", "m_remote_calibration", "--device", "process_conductivity=13.5"};
// The display pads the code to three digits: the cases that use these arguments wait for "Error
// No.    037".
const std::vector<std::string> kDiagnosis = {"run", "m_diagnosecode_anzeige", "--device", "v_diagnosecode=37"};
const std::vector<std::string> kSoftwareVersion = {"run", "m_software_version_anzeige", "--offline", "--set",
                                                   "v_software_version=210"};
// Cell constant chosen, the calibration waits for its temperature choice.
const std::vector<Step> kInCalibration = {Wait("choice"), Type("1\n"), Wait("Temp. calibration"), Wait("choice")};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<Step> steps;
    int status;
    std::vector<std::string> shown;  // in this order, after the steps
};

// Works on its own copy of the first steps, so the shared kInCalibration stays as it is for the
// next case.
std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The statuses go with the last line shown: 0 completed, 1 aborted by the method, 3 cancelled by
// the user, and 130, which is 128 + SIGINT, when ended at once. The shared lists above must be
// defined before this table, since it copies them while it is initialised.
const Case kCases[] = {
    {"EndOfInputCancelsTheChoice", {"run", "m_set_default"}, {Wait("choice"), Type(kCtrlD)}, 3,
     {"(end of input) cancel", "[end] m_set_default: cancelled by the user"}},
    {"EmptyLineAtAChoiceAsksAgain", {"run", "m_set_default"}, {Wait("choice"), Type("\n"), Wait("choice"), Type("0\n")},
     1, {"[end] m_set_default: aborted by the method"}},
    {"EmptyLineAtAValueKeepsTheValueShown", {"run", "m_zellkonstante"},
     {Wait("new value [ 1.9800] (Enter keeps it"), Type("\n")}, 0,
     {"send 145 (v_zellkonstante) -> response 0", "[end] m_zellkonstante: completed"}},
    {"MessageTakesOnlyOkOrCancel",
     kSoftwareVersion,
     {Wait("[Enter: OK"), Type("yes\n"), Wait("Enter for OK"), Type("\n")},
     0,
     {"[end] m_software_version_anzeige: completed"}},
    {"MessageCancelledByCancel", kSoftwareVersion, {Wait("[Enter: OK"), Type("CANCEL\n")}, 3,
     {"[end] m_software_version_anzeige: cancelled by the user"}},
    {"QEndsTheDiagnosisDisplay", kDiagnosis, {Wait("Error No.    037"), Type("q")}, 3,
     {"cancel", "[end] m_diagnosecode_anzeige: cancelled by the user"}},
    {"EscEndsTheDiagnosisDisplay", kDiagnosis, {Wait("Error No.    037"), Type(kEsc)}, 3,
     {"[end] m_diagnosecode_anzeige: cancelled by the user"}},
    {"CancelLineEndsTheDiagnosisDisplay", kDiagnosis, {Wait("Error No.    037"), Type("cancel\n")}, 3,
     {"[end] m_diagnosecode_anzeige: cancelled by the user"}},
    {"CtrlDEndsTheDiagnosisDisplay", kDiagnosis, {Wait("Error No.    037"), Type(kCtrlD)}, 3,
     {"[end] m_diagnosecode_anzeige: cancelled by the user"}},
    {"InterruptEndsTheDiagnosisDisplay", kDiagnosis, {Wait("Error No.    037"), Send(SIGTERM)}, 3,
     {"[end] m_diagnosecode_anzeige: cancelled by the user"}},
    // The abort methods take the device out of the calibration and release its current.
    {"InterruptInACalibrationPutsTheAnalyserBack", kCalibration,
     Then(kInCalibration, {Send(SIGINT), Wait("the method is cancelled"), Wait("Calibration aborted"), Type("\n"),
                           Wait("Calibr. parameters"), Wait("choice"), Type("0\n")}),
     3,
     {"[analyser] operating state 0, loop current", "following the measurement",
      "[end] m_remote_calibration: cancelled by the user"}},
    // Nobody at the keyboard: the host answers the abort path's dialogs itself.
    {"TerminateFinishesTheAbortPathUnattended", kCalibration, Then(kInCalibration, {Send(SIGTERM)}), 3,
     {"finished unattended", "Calibration aborted [OK: nobody to answer]", "Calibr. parameters [cancel: nobody to answer]",
      "[analyser] operating state 0, loop current", "following the measurement",
      "[end] m_remote_calibration: cancelled by the user"}},
    {"HangUpFinishesTheAbortPathUnattended", kCalibration, Then(kInCalibration, {Send(SIGHUP)}), 3,
     {"Calibration aborted [OK: nobody to answer]", "following the measurement",
      "[end] m_remote_calibration: cancelled by the user"}},
    {"SecondInterruptFinishesTheAbortPathUnattended", kCalibration,
     Then(kInCalibration, {Send(SIGINT), Wait("Calibration aborted"), Wait("[Enter: OK"), Send(SIGINT)}), 3,
     {"finished unattended", "Calibr. parameters [cancel: nobody to answer]", "following the measurement",
      "[end] m_remote_calibration: cancelled by the user"}},
    {"EndOfInputInTheAbortPath", kCalibration,
     Then(kInCalibration, {Send(SIGINT), Wait("Calibration aborted"), Wait("[Enter: OK"), Type(kCtrlD)}), 3,
     {"(end of input) cancel", "Calibration aborted [OK: nobody to answer]", "following the measurement",
      "[end] m_remote_calibration: cancelled by the user"}},
    // While the unattended abort path waits its second for the device.
    {"ThirdInterruptEndsAtOnce", kCalibration,
     Then(kInCalibration,
          {Send(SIGINT), Wait("Calibration aborted"), Wait("[Enter: OK"), Send(SIGINT), Wait("finished unattended"),
           Send(SIGINT)}),
     130, {"ended at once: the device may be left as it was"}},
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RunAtATerminal : public ::testing::TestWithParam<Case> {};

TEST_P(RunAtATerminal, EndsAsTheUserAsked) {
    const Case& c = GetParam();
    Terminal terminal(c.args);
    ASSERT_TRUE(terminal.Started());
    for (const Step& step : c.steps) {
        if (step.kind == Step::kWait) {
            // Stops at the first prompt that does not come, as later keys would answer the wrong
            // question.
            ASSERT_TRUE(terminal.WaitFor(step.text)) << step.text << "\n" << terminal.Output();
        }
        if (step.kind == Step::kType) terminal.Type(step.text);
        if (step.kind == Step::kSignal) terminal.Signal(step.signal);
    }
    EXPECT_EQ(terminal.Exit(), c.status) << terminal.Output();
    // Continues from the last matched step, so a text printed before that point does not count.
    for (const auto& text : c.shown) EXPECT_TRUE(terminal.WaitFor(text)) << text << "\n" << terminal.Output();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunAtATerminal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// zorqlt run with standard input a pipe: `input` written, then the pipe
// closed (the input ends) or left open with nobody writing.
struct PipedCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool close_input;
    int status;
    std::vector<std::string> shown;  // in this order
};

void PrintTo(const PipedCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kFastCalibration = {"run", "m_remote_calibration", "--fast", "--device",
                                                   "process_conductivity=13.5"};

// Here the texts are searched from the start of the output, as no step has matched a part of it
// before.
const PipedCase kPipedCases[] = {
    {"DiagnosisDisplayEndsWithTheInput", {"run", "m_diagnosecode_anzeige", "--fast", "--device", "v_diagnosecode=37"},
     "", true, 3, {"[end] m_diagnosecode_anzeige: cancelled by the user"}},
    // The answers end while the follow-up methods wait: the calibration was written.
    {"AnswersEndDuringTheLastWait", kFastCalibration, "1\n1\n2.0\n12.88\n1\n\n1\n\n0\n", true, 0,
     {"Successful end of calibration [OK: nobody to answer]", "[end] m_remote_calibration: completed"}},
    // The reset is written; its wait runs, then the parameters are read again.
    {"EndOfInputAtTheWaitAfterTheReset", {"run", "m_set_default", "--fast"}, "1\nok\n", true, 0,
     {"send 145 (v_set_default)", "Please wait... (5 s", "send 0 ", "[end] m_set_default: completed"}},
    {"InputLeftOpenInTheAbortPath", kFastCalibration, "1\ncancel\n", false, 3,
     {"Calibration aborted [OK: nobody to answer]", "[analyser] operating state 0", "following the measurement",
      "[end] m_remote_calibration: cancelled by the user"}},
    {"WriteProtectIsARefusal",
     {"run", "m_remote_calibration", "--fast", "--device", "write_protect=1"},
     "",
     true,
     1,
     {"[end] m_remote_calibration: aborted by the method: In write protect mode Calibration not possible"}},
};

class RunWithPipedInput : public ::testing::TestWithParam<PipedCase> {};

TEST_P(RunWithPipedInput, NeverWaitsForNobody) {
    const PipedCase& c = GetParam();
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        // The child must not keep in[1]: as a writer to its own input it would never see that
        // input end. Standard error is not redirected, so the expected texts have to come from
        // standard output.
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), ZORQLT_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The inputs are a few bytes, which the pipe holds whole, so this does not wait for the
    // program to read.
    ASSERT_EQ(::write(in[1], c.input.data(), c.input.size()), ssize_t(c.input.size()));
    // With the last write end closed, the program reads the written bytes and then the end of
    // input. Left open, a further read finds neither data nor an end.
    if (c.close_input) ::close(in[1]);
    std::string output;
    char chunk[4096];
    bool ended = false;
    for (const auto end = Clock::now() + kLimit; !ended && Clock::now() < end;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        // A read of 0 bytes means that the last write end of the output is closed, which happens
        // at the latest when the program exits.
        ended = got <= 0;
        if (got > 0) output.append(chunk, static_cast<size_t>(got));
    }
    // Comes before the blocking waitpid, which would otherwise have no bound for a program that
    // hangs.
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    if (!c.close_input) ::close(in[1]);
    // Checked after the child is reaped and the pipes are closed, so a failure leaves neither
    // behind.
    ASSERT_TRUE(ended) << "still running\n" << output;
    // WEXITSTATUS has a meaning only for a normal exit; a program ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
    size_t from = 0;
    for (const auto& text : c.shown) {
        const size_t at = output.find(text, from);
        ASSERT_NE(at, std::string::npos) << text << "\n" << output;
        // The next text must start behind this one, which checks the order and not just the
        // presence.
        from = at + text.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunWithPipedInput, ::testing::ValuesIn(kPipedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
