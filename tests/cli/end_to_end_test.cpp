// The command line as a host on the simulated analyser, over every link
// (in this process; HART-IP over UDP and TCP, secure over TLS and DTLS, and
// a serial pseudo-terminal pair, with the analyser server in another
// process): whole methods run
// with answer scripts, the device's state looked at afterwards.
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "hartcomps/runtime/answer_script.h"
#include "connection.h"
#include "link_support.h"
#include "hartcomps/link/secure_channel.h"
#include "test_support.h"
#include "hartcomps/model/value_text.h"

namespace {

using testing_support::RunCli;

using testing_support::AnalyserServer;
using testing_support::LinkKind;

// How long the host waits for a reply in these tests: generous, for a busy machine.
const std::vector<std::string> kLinkTiming = {"--timeout", "3000"};

// --device NAME=VALUE pairs of `args`, taken out of it.
std::vector<std::string> TakeDevice(std::vector<std::string>& args) {
    // Splits the list in one pass and keeps the order on both sides. With {"--no-limits",
    // "--device", "a=1"} it returns {"a=1"} and leaves {"--no-limits"} in args. A --device at the
    // very end has no value to take and stays in args like any other argument.
    std::vector<std::string> device, rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--device" && i + 1 < args.size()) {
            // The increment steps over the value, so the loop does not see it again as an argument
            // of its own.
            device.push_back(args[++i]);
        } else {
            rest.push_back(args[i]);
        }
    }
    args = rest;
    return device;
}

// A connected host for one test that read the device as a handheld does
// (--upload): options as on the command line (--device goes to the analyser,
// wherever it runs), the output of the run kept.
class Session {
public:
    // The settings are taken out first because their place depends on the link: in this process
    // they go back in as options, while over a server they must go to the server, since --device
    // together with --link is bad usage. The server has to be running before its link arguments
    // are asked for.
    Session(LinkKind link, std::vector<std::string> args) {
        const auto device = TakeDevice(args);
        if (link == LinkKind::InProcess) {
            for (const auto& d : device) args.insert(args.end(), {"--device", d});
        } else {
            server_.emplace(link, device);
            const auto link_args = server_->LinkArgs();
            args.insert(args.end(), link_args.begin(), link_args.end());
            args.insert(args.end(), kLinkTiming.begin(), kLinkTiming.end());
        }
        // ParseOptions gets a whole command line, so a command has to come first. No method is
        // named; Run() gets it later.
        args.insert(args.begin(), "run");
        args.push_back("--upload");
        options_ = cli::ParseOptions(args);
        connection_ = std::make_unique<cli::Connection>(options_, out_);
        // The result is only stored, because GoogleTest's fatal assertions cannot be used in a
        // constructor. Each test has to check Connected() before it uses the session.
        connected_ = connection_->Connect(err_);
        // Captures this, so a Session must stay at the address where it was built. The prefix is
        // what the tests look for when they check whether a command was sent.
        connection_->runtime.transcript = [this](const std::string& line) { out_ << "[device] " << line << "\n"; };
    }

    bool Connected() const { return connected_; }
    cli::Connection& Host() { return *connection_; }
    // The device's value: a setting as the analyser holds it; over a server
    // the operating state, which no state file keeps, is asked of the device.
    std::string Device(const std::string& name) const {
        // In this process the analyser is asked directly and no command is sent. A name it does
        // not know gives "?".
        if (!server_) return connection_->analyser.Get(name).value_or("?");
        if (name != "v_state_operation_mode") return server_->Setting(name);
        // Reading through the connection also refreshes the host's own copy of the value, which
        // the next line then takes. A failed read gives "?" and not an old value.
        if (!connection_->access.Read(name).Ok()) return "?";
        // Cut to a whole number so that the text can be compared with kMeasuring.
        return std::to_string(static_cast<int>(connection_->host.values->Get(name).ToNumber()));
    }
    // For a "?" stod throws, so a value that could not be had fails the test and never passes for
    // a number.
    double DeviceNumber(const std::string& name) const { return std::stod(Device(name)); }
    // The device's value changed behind this host's back.
    bool ChangeDevice(const std::string& name, const std::string& value) {
        // In this process the analyser is set directly. Over a server a second host runs a write
        // command, so either way this session's value store learns nothing of the change until it
        // reads again.
        if (!server_) return connection_->analyser.Set(name, value);
        std::vector<std::string> args = {"write", name, value};
        const auto link_args = server_->LinkArgs();
        args.insert(args.end(), link_args.begin(), link_args.end());
        return RunCli(args).status == 0;
    }

    // Runs a method with these answers; returns what the user saw.
    std::string Run(const std::string& method, const std::string& answers) {
        // Empties the stream first, so the returned text covers this run alone, without the
        // connection's output or an earlier method's.
        out_.str("");
        hartcomps::AnswerScript user(answers, out_);
        // A runtime of its own for each run, with a fresh answer script. It does not take over the
        // settings of the connection's runtime, so the limits and the transcript are set below;
        // without the transcript the "[device]" lines would be missing from the text.
        hartcomps::MethodRuntime runtime(connection_->host, user, connection_->device, options_.language);
        runtime.check_limits = !options_.no_limits;
        runtime.transcript = connection_->runtime.transcript;
        // The outcome is not returned; tests judge a run by the text and by the state of the
        // device.
        runtime.Run(method);
        return out_.str();
    }

private:
    // Members are destroyed in reverse order, so being declared first keeps the server running
    // until the connection is gone.
    std::optional<AnalyserServer> server_;
    cli::Options options_;
    std::ostringstream out_, err_;
    // Declared after the two streams because it is given references to them and must be destroyed
    // before they are.
    std::unique_ptr<cli::Connection> connection_;
    bool connected_ = false;
};

// Every test runs over each link.
class OverLink : public ::testing::TestWithParam<LinkKind> {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without socat or a build
    // without TLS reports those links as skipped, not as failed.
    void SetUp() override {
        if (GetParam() == LinkKind::Serial && !testing_support::HaveProgram("socat")) GTEST_SKIP() << "no socat";
        if (testing_support::Secure(GetParam()) && !hartcomps::SecureSessionsAvailable()) {
            GTEST_SKIP() << "built without TLS";
        }
    }
    // Returns the new object directly, so it is built in the caller's variable and never moved,
    // which the transcript's captured this relies on.
    Session Open(std::vector<std::string> args) { return Session(GetParam(), std::move(args)); }

    // A command line against an analyser set up with `device`.
    testing_support::CliResult Cli(std::vector<std::string> args, const std::vector<std::string>& device = {}) {
        if (GetParam() == LinkKind::InProcess) {
            for (const auto& d : device) args.insert(args.end(), {"--device", d});
            return RunCli(args);
        }
        // Over a link every call starts its own server, which ends with the call. A value written
        // by one Cli() is therefore not there for the next; tests that need the state afterwards
        // use a Session.
        AnalyserServer server(GetParam(), device);
        const auto link_args = server.LinkArgs();
        args.insert(args.end(), link_args.begin(), link_args.end());
        args.insert(args.end(), kLinkTiming.begin(), kLinkTiming.end());
        return RunCli(args);
    }
};

using EndToEndCalibration = OverLink;
using EndToEndService = OverLink;
using EndToEndParameters = OverLink;
using EndToEndCli = OverLink;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lines after the first line that contains `marker`.
std::string After(const std::string& text, const std::string& marker) {
    // The result starts right behind the marker, in the middle of its line. A missing marker gives
    // an empty string, which makes every EXPECT_FALSE on it pass, so a test has to check
    // separately that the marker is there.
    const size_t at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

// Held as text because Device() returns text; it is the operating state the device must be back in
// after a calibration.
constexpr const char* kMeasuring = "0";

TEST_P(EndToEndCalibration, AirsetEndsWithTheNewAirsetValueShownAndTheDeviceMeasuring) {
    Session s = Open({"--device", "process_conductivity=0.5"});
    ASSERT_TRUE(s.Connected());
    // Makes sure of the starting point: only because the value is 0 beforehand does a value above
    // 0 prove that the calibration stored something.
    ASSERT_EQ(s.DeviceNumber("v_airset_value"), 0.0);
    // Airset; cell in air: OK; success: OK; show the airset value, OK; end.
    const std::string seen = s.Run("m_remote_calibration", "0,ok,ok,2,ok,0,ok");
    const double airset = s.DeviceNumber("v_airset_value");
    EXPECT_GT(airset, 0.0) << seen;
    EXPECT_TRUE(Contains(seen, "[acknowledge] Successful end of calibration")) << seen;
    EXPECT_TRUE(Contains(seen, "[acknowledge] Airset value")) << seen;
    EXPECT_EQ(s.Device("v_state_operation_mode"), kMeasuring);
    // The follow-up showed what the device holds now.
    EXPECT_TRUE(Contains(seen, hartcomps::ValueText(s.Host().host, "v_airset_value", hartcomps::Language::English)))
        << seen;
}

TEST_P(EndToEndCalibration, CellConstantEndsWithTheNewCellConstantShown) {
    // The conductivity differs from the 12.88 entered as the solution, and the test expects the
    // calibration to move the cell constant.
    Session s = Open({"--device", "process_conductivity=13.5"});
    ASSERT_TRUE(s.Connected());
    const double before = s.DeviceNumber("v_zellkonstante");
    // Cell constant; accept the temperature; TC 2.0; solution 12.88 mS/cm;
    // accept the reading; success: OK; show the cell constant, OK; end.
    const std::string seen = s.Run("m_remote_calibration", "1,1,2.0,12.88,1,ok,1,ok,0,ok");
    const double after = s.DeviceNumber("v_zellkonstante");
    EXPECT_NE(after, before) << seen;
    EXPECT_TRUE(Contains(seen, "[acknowledge] Successful end of calibration")) << seen;
    // The marker includes the answer 1 from the line before, so it finds the value shown after
    // that choice and not an earlier mention of the cell constant.
    EXPECT_TRUE(Contains(After(seen, "> 1\n[acknowledge] Cell constant"), "1/cm")) << seen;
    EXPECT_EQ(s.Device("v_state_operation_mode"), kMeasuring);
    // The temperature coefficient typed in as an answer must have reached the device as well.
    EXPECT_EQ(s.DeviceNumber("v_cal_alpha_komp_lin"), 2.0);
}

TEST_P(EndToEndCalibration, CancelInTheMiddleWindsTheDeviceBackToMeasuring) {
    // The scripts cancel at later and later questions, and the last one takes another entry of the
    // first menu. The closing ok is there for the message that reports the abort.
    for (const char* answers : {"1,cancel,ok", "1,1,cancel,ok", "1,1,2.0,cancel,ok", "2,1,2.0,12.88,cancel,ok"}) {
        // A new session for each script, so a state left behind by one cancelled run cannot affect
        // the next.
        Session s = Open({"--device", "process_conductivity=13.5"});
        ASSERT_TRUE(s.Connected());
        const double before = s.DeviceNumber("v_zellkonstante");
        const std::string seen = s.Run("m_remote_calibration", answers);
        EXPECT_TRUE(Contains(seen, "Calibration aborted")) << answers << "\n" << seen;
        EXPECT_EQ(s.Device("v_state_operation_mode"), kMeasuring) << answers << "\n" << seen;
        // Exact equality is right here, as an untouched setting must read back the same.
        EXPECT_EQ(s.DeviceNumber("v_zellkonstante"), before) << answers;
    }
}

TEST_P(EndToEndService, GeneralResetThenMatrixUpdateBringsTheDefaultsIntoTheHost) {
    Session s = Open({});
    ASSERT_TRUE(s.Connected());
    cli::Connection& c = s.Host();
    ASSERT_TRUE(c.access.Write("v_input_damping", host::Variant::Long(10)).Ok());
    // Confirms that the write arrived, or else the comparison after the reset would prove nothing.
    ASSERT_EQ(s.DeviceNumber("v_input_damping"), 10.0);
    // General reset, confirmed; the matrix update runs as its follow-up.
    const std::string seen = s.Run("m_set_default", "3,ok,ok");
    EXPECT_NE(s.DeviceNumber("v_input_damping"), 10.0) << seen;
    // The device has its default back; this checks that the host's copy followed, which is the
    // work of the matrix update.
    EXPECT_EQ(c.host.values->Get("v_input_damping").ToNumber(), s.DeviceNumber("v_input_damping")) << seen;
    // Run on its own, the matrix update reads the device again.
    ASSERT_TRUE(s.ChangeDevice("v_input_damping", "7"));
    s.Run("m_update_matrix", "ok,ok,ok");
    EXPECT_EQ(c.host.values->Get("v_input_damping").ToNumber(), 7.0);
}

TEST_P(EndToEndService, NoResetWritesNothing) {
    Session s = Open({});
    ASSERT_TRUE(s.Connected());
    ASSERT_TRUE(s.Host().access.Write("v_input_damping", host::Variant::Long(10)).Ok());
    const std::string seen = s.Run("m_set_default", "0,ok,ok");
    // Command 145 carries the writes, so its absence from the transcript shows that nothing was
    // written, and the damping of 10 below confirms it at the device.
    EXPECT_FALSE(Contains(seen, "send 145")) << seen;
    EXPECT_EQ(s.DeviceNumber("v_input_damping"), 10.0);
}

TEST_P(EndToEndService, LockingCodeLocksAndUnlocksTheDevice) {
    Session s = Open({});
    ASSERT_TRUE(s.Connected());
    cli::Connection& c = s.Host();
    // The same code works both ways: this run locks the device, and the identical run further down
    // unlocks it.
    s.Run("m_verriegelung_method", "1234,ok");
    EXPECT_EQ(s.Device("write_protect"), "1");
    // Code 7 of command 145 is declared as success; the host still tells that the value was kept.
    const auto refused = c.access.Write("v_input_damping", host::Variant::Long(9));
    // Checked at the device itself, because the response code counts as a success and would not
    // reveal that the value was kept.
    EXPECT_NE(s.DeviceNumber("v_input_damping"), 9.0);
    EXPECT_EQ(refused.reply.response_code, 7);
    EXPECT_NE(refused.error.find("the device kept its value"), std::string::npos) << refused.error;
    s.Run("m_verriegelung_method", "1234,ok");
    EXPECT_EQ(s.Device("write_protect"), "0");
    EXPECT_TRUE(c.access.Write("v_input_damping", host::Variant::Long(9)).Ok());
    EXPECT_EQ(s.DeviceNumber("v_input_damping"), 9.0);
}

TEST_P(EndToEndService, AUnitWrittenByItsEditActionWhileLockedIsReportedAsKept) {
    Session s = Open({"--device", "write_protect=1"});
    ASSERT_TRUE(s.Connected());
    const std::string unit = s.Device("v_pv_unit");
    // Picks a unit that differs from the current one, 66 if that is 67 and 67 otherwise. Writing
    // the same unit again could not show whether the device kept its own.
    const int32_t other = unit == "67" ? 66 : 67;
    const auto written = s.Host().access.Write("v_pv_unit", host::Variant::Byte(static_cast<uint8_t>(other)));
    EXPECT_NE(written.error.find("the device kept its value"), std::string::npos) << written.error;
    EXPECT_EQ(s.Device("v_pv_unit"), unit);
    // The host's store must show the kept unit too, not the one it tried to write.
    EXPECT_EQ(std::to_string(static_cast<int>(s.Host().host.values->Get("v_pv_unit").ToNumber())), unit);
}

TEST_P(EndToEndService, HardwareLockIsOnlyShown) {
    Session s = Open({"--device", "v_verriegelung=9999"});
    ASSERT_TRUE(s.Connected());
    const std::string seen = s.Run("m_verriegelung_method", "ok,ok");
    EXPECT_TRUE(Contains(seen, "Note - device is hardware write protected")) << seen;
    EXPECT_FALSE(Contains(seen, "send 145")) << seen;
}

TEST_P(EndToEndService, DiagnosisCodeOfTheDeviceIsShownUntilCancelled) {
    Session s = Open({"--device", "v_diagnosecode=37"});
    ASSERT_TRUE(s.Connected());
    // The message comes back after each ok, so the script confirms it twice and then needs a
    // cancel to end the method.
    const std::string seen = s.Run("m_diagnosecode_anzeige", "ok,ok,cancel");
    EXPECT_TRUE(Contains(seen, "Calibration range sensor below lower limit")) << seen;
    // The code 37 is shown with three digits.
    EXPECT_TRUE(Contains(seen, "037")) << seen;
}

TEST_P(EndToEndParameters, CellConstantOutsideTheLimitsIsRefusedByTheHost) {
    Session s = Open({});
    ASSERT_TRUE(s.Connected());
    // 150 lies above the upper limit of 99.99, so the host refuses it before anything is sent, and
    // the cancel answers the question that follows.
    const std::string seen = s.Run("m_zellkonstante", "150,cancel");
    EXPECT_TRUE(Contains(seen, "from 0.0025 to 99.99 1/cm")) << seen;
    EXPECT_FALSE(Contains(seen, "send 145")) << seen;
    EXPECT_EQ(s.DeviceNumber("v_zellkonstante"), 1.98);
}

TEST_P(EndToEndParameters, CellConstantRefusedByTheDeviceShowsItsResponseCodeAndReadsNothingMore) {
    // Run() hands this option on to the runtime, which switches off the host's own limits. That
    // lets 150 reach the device, whose refusal is what this test is about.
    Session s = Open({"--no-limits"});
    ASSERT_TRUE(s.Connected());
    const std::string seen = s.Run("m_zellkonstante", "150");
    EXPECT_TRUE(Contains(seen, "send 145 (v_zellkonstante) -> response 3 Value was too high")) << seen;
    EXPECT_TRUE(Contains(seen, "[message] Value was too high")) << seen;
    // Looks only at what follows the refused write. An accepted one is followed by reads of its
    // dependents, as the test with 2.5 shows. The check counts only because the send line was
    // found above.
    EXPECT_FALSE(Contains(After(seen, "send 145"), "[device] send")) << seen;
    EXPECT_EQ(s.DeviceNumber("v_zellkonstante"), 1.98);
}

TEST_P(EndToEndParameters, ValuesAtTheLimitsAreTakenByHostAndDevice) {
    // Limits are compared in single precision on both sides, as FLOAT values travel.
    const std::vector<std::tuple<std::string, std::string, double>> cases = {
        {"v_zellkonstante", "0.0025", 0.0025f}, {"v_zellkonstante", "99.99", 99.99f},
        {"v_mtc_temperatur", "-35", -35.0},    {"v_mtc_temperatur", "250", 250.0},
        {"v_input_damping", "1", 1.0},         {"v_input_damping", "10", 10.0}};
    // Every limit is tried as typed text and as a number. The f suffix matters: 0.0025f widened to
    // double is about 0.00249999994, just below 0.0025, so a comparison in double precision would
    // refuse the limit itself.
    for (const auto& [variable, text, expected] : cases) {
        const auto result = Cli({"write", variable, text});
        EXPECT_EQ(result.status, 0) << variable << " " << text << ": " << result.err;
        // The device already starts at the limit, so it must take the value as a setting and then
        // accept it again as a write.
        Session s = Open({"--device", variable + "=" + text});
        ASSERT_TRUE(s.Connected());
        const auto written = s.Host().access.Write(variable, host::Variant::Double(expected));
        EXPECT_TRUE(written.Ok()) << variable << " " << text << ": " << written.error;
        EXPECT_EQ(written.reply.response_code, 0) << variable << " " << text;
    }
}

TEST_P(EndToEndParameters, CellConstantWithinTheLimitsIsWrittenAndItsDependentsRead) {
    Session s = Open({});
    ASSERT_TRUE(s.Connected());
    const std::string seen = s.Run("m_zellkonstante", "2.5");
    EXPECT_EQ(s.DeviceNumber("v_zellkonstante"), 2.5) << seen;
    // Searches behind the write, so a 144 sent earlier would not count as reading the dependents.
    EXPECT_TRUE(Contains(After(seen, "send 145"), "send 144")) << seen;
}

TEST_P(EndToEndCli, ReadWriteAndMenuAgainstTheAnalyser) {
    const auto read = Cli({"read", "v_zellkonstante", "tag"}, {"v_zellkonstante=2.5"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(testing_support::SplitLines(read.out),
              (std::vector<std::string>{"v_zellkonstante =  2.5000 1/cm", "tag = LF-101"}));

    // The answer must also list the upper range value, indented by two blanks, since it is read
    // again after the unit changes.
    const auto write = Cli({"write", "v_pv_unit", "uS/cm"});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_TRUE(Contains(write.out, "v_pv_unit = uS/cm")) << write.out;
    EXPECT_TRUE(Contains(write.out, "  v_upper_range_value = ")) << write.out;

    // 200 is over the limit of 99.99. The host refuses it as bad usage with status 2 and names the
    // allowed range.
    const auto refused = Cli({"write", "v_zellkonstante", "200"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Contains(refused.err, "Cell constant (v_zellkonstante): 200 is refused by the host; allowed: from 0.0025 to 99.99 1/cm")) << refused.err;

    const auto menu = Cli({"menu", "mn_hauptparameter", "--lang", "de"});
    ASSERT_EQ(menu.status, 0) << menu.err;
    EXPECT_TRUE(Contains(menu.out, "mS/cm  (variable v_measured_parameter)")) << menu.out;

}

TEST_P(EndToEndCli, WatchShowsTheValuesAndTheDiagnosis) {
    // 50ms is the shortest period that watch accepts, which keeps the test quick, and the count
    // makes the command end by itself.
    const auto watch = Cli({"watch", "--count", "2", "--period", "50ms"}, {"v_diagnosecode=37"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    const auto lines = testing_support::SplitLines(watch.out);
    // Each sample takes one line with the diagnosis in it, so a count of 2 must give exactly two
    // matches.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return Contains(l, "| v_diagnosecode 37"); }),
              2) << watch.out;
    EXPECT_TRUE(Contains(watch.out, "event: Status group 1: set: Calibration range sensor below lower limit"))
        << watch.out;
}

// The four suites are aliases of one fixture, but GoogleTest instantiates by suite name. Each
// therefore needs its own line here, and the tests of a new alias would not run over any link
// without one.
INSTANTIATE_TEST_SUITE_P(Links, EndToEndCalibration, ::testing::ValuesIn(testing_support::kAllLinks),
                         testing_support::LinkTestName);
INSTANTIATE_TEST_SUITE_P(Links, EndToEndService, ::testing::ValuesIn(testing_support::kAllLinks),
                         testing_support::LinkTestName);
INSTANTIATE_TEST_SUITE_P(Links, EndToEndParameters, ::testing::ValuesIn(testing_support::kAllLinks),
                         testing_support::LinkTestName);
INSTANTIATE_TEST_SUITE_P(Links, EndToEndCli, ::testing::ValuesIn(testing_support::kAllLinks),
                         testing_support::LinkTestName);

}  // namespace
