// zorqlt watch: samples on an injected clock against the analyser in this
// process (the commands each sample sends, status events, a silent device,
// the period), and the command line with its CSV log and SVG chart.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "hartcomps/access/device_profile.h"
#include "connection.h"
#include "link_support.h"
#include "svg_plot.h"
#include "test_support.h"
#include "watch.h"

namespace {

using hartcomps::WatchSample;
using hartcomps::WatchTime;
using std::chrono::milliseconds;
using testing_support::RunCli;
using testing_support::SplitLines;
using testing_support::TempDir;

// A whole number of days, so the watch starts at midnight and a sample 47 s later is labelled
// 00:00:47.
const WatchTime kStart = WatchTime{} + std::chrono::hours(24 * 20000);

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every sample, as the outputs get them.
struct Collected final : hartcomps::WatchOutput {
    // Keeps a copy, so the tests can look at the samples after the run.
    void Add(const WatchSample& sample) override { samples.push_back(sample); }
    std::vector<WatchSample> samples;
};

// A watch of the analyser in this process on a clock that moves only when
// the watch waits, or when the device is asked (`cost` per frame); `between`
// runs before each sample after the first, with its number.
class WatchOnAnalyser {
public:
    // Connects over the ordinary link first and puts its own link in place afterwards, so the
    // frames of connecting neither move the clock nor can be silenced.
    explicit WatchOnAnalyser(std::vector<std::string> variables = hartcomps::kDefaultWatchVariables) {
        options_.command = "watch";
        connection_ = std::make_unique<cli::Connection>(options_, out_);
        EXPECT_TRUE(connection_->Connect(err_)) << err_.str();
        // Passes requests to the station in this process. The function holds `this`, so the object
        // has to stay where it was built.
        connection_->device.SetLink(std::make_unique<hartcomps::InProcessLink>([this](const hartcomps::Bytes& request) {
            // Time passes before the answer and also when none comes, so a silent device costs the
            // clock as much as one that answers.
            now_ += cost;
            return silent ? hartcomps::Bytes{} : connection_->station.Answer(request);
        }));
        // Tests change the rest of the plan after construction; Run() builds its Watch from the
        // plan as it stands then.
        plan.variables = std::move(variables);
    }

    // Runs the whole watch in one call. No real time is waited: the clock below jumps to each time
    // the watch asks for.
    std::vector<WatchSample> Run() {
        hartcomps::Watch watch(connection_->host, connection_->device, connection_->access, plan,
                         hartcomps::Language::English);
        Collected collected;
        int64_t waits = 0;
        const hartcomps::WatchClock clock{[this] { return now_; },
                                    [&](WatchTime until) {
                                        // A slow sample may end after the time that is asked for,
                                        // and the clock must not go back then.
                                        now_ = std::max(now_, until);
                                        // The first wait comes after sample 0, so the number
                                        // passed is the index of the sample that follows. The
                                        // clock has already moved when this runs.
                                        if (between) between(++waits);
                                        return true;
                                    }};
        hartcomps::RunWatch(watch, plan, clock, {&collected});
        return collected.samples;
    }

    // Reaches the analyser past the link, so a change made here adds no transaction to a sample
    // and no time to the clock.
    analyser::Analyser& Device() { return connection_->analyser; }
    WatchTime Now() const { return now_; }

    hartcomps::WatchPlan plan;
    std::function<void(int64_t sample)> between;
    // Added for each request, so a sample of three commands at 200 ms takes 600 ms.
    WatchTime::duration cost{};
    bool silent = false;

private:
    cli::Options options_;
    std::ostringstream out_, err_;
    std::unique_ptr<cli::Connection> connection_;
    WatchTime now_ = kStart;
};

// Puts the events of all samples into one list, in sample order, for counts over the whole run.
std::vector<std::string> EventsOf(const std::vector<WatchSample>& samples) {
    std::vector<std::string> events;
    for (const auto& sample : samples) events.insert(events.end(), sample.events.begin(), sample.events.end());
    return events;
}

// Counts lines and not occurrences: a line that holds the part twice counts once.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return Contains(l, part); }));
}

constexpr const char* kDiagnosis37 = "Calibration range sensor below lower limit Error No. 037";

// Command 3 brings both variables and the loop current, 2 percent of range,
// 144 the diagnosis code; 48 comes in only while the device has more status,
// and once after, to see it go.
TEST(Watch, EachSampleSendsTheFewestCommandsAndADiagnosisIsOneEventEachWay) {
    WatchOnAnalyser w;
    w.plan.count = 6;
    w.between = [&](int64_t sample) {
        // Runs before sample 2, so samples[2] is the first to see the diagnosis; samples[4] is the
        // first without it.
        if (sample == 2) w.Device().Set("v_diagnosecode", "37");
        if (sample == 4) w.Device().Set("v_diagnosecode", "0");
    };
    const auto samples = w.Run();
    ASSERT_EQ(samples.size(), 6u);
    std::vector<int64_t> transactions;
    for (const auto& sample : samples) transactions.push_back(sample.transactions);
    // Samples 2 and 3 add command 48 to the usual three. Sample 4 still sends it although the
    // diagnosis is gone, as that is how the clearing is noticed, and sample 5 is back at three.
    EXPECT_EQ(transactions, (std::vector<int64_t>{3, 3, 4, 4, 4, 3}));

    const auto events = EventsOf(samples);
    // One set and one cleared over six samples: sample 3 sees the same diagnosis again and adds
    // nothing.
    EXPECT_EQ(CountContaining(events, kDiagnosis37), 2u) << testing::PrintToString(events);
    EXPECT_EQ(CountContaining(samples[2].events, std::string("set: ") + kDiagnosis37), 1u);
    EXPECT_EQ(CountContaining(samples[4].events, std::string("cleared: ") + kDiagnosis37), 1u);
    EXPECT_EQ(CountContaining(samples[2].events, "Diagnostic code (v_diagnosecode): 37 (was 0)"), 1u);
    EXPECT_EQ(CountContaining(samples[4].events, "Diagnostic code (v_diagnosecode): 0 (was 37)"), 1u);
    EXPECT_EQ(CountContaining(samples[2].events, "Device status: set: Field device has more status available"), 1u);
    // The samples before, within and after the diagnosis in which nothing changed.
    for (size_t i : {1u, 3u, 5u}) EXPECT_TRUE(samples[i].events.empty()) << i;
    // Sample 3 has no events, yet its status text still tells the state: events are changes, the
    // text is what holds now.
    EXPECT_EQ(samples[3].status_text, "Field device has more status available");
}

// A sensor fault makes command 3 answer 8 "Update fail", a warning: the
// values are shown, and the warning is one event while it lasts.
TEST(Watch, AWarningIsAnEventAndTheValuesAreShown) {
    WatchOnAnalyser w;
    w.plan.count = 4;
    // Samples 1 and 2 meet the fault, and sample 3 is read after it has gone.
    w.between = [&](int64_t sample) {
        if (sample == 1) w.Device().Set("v_diagnosecode", "8");
        if (sample == 3) w.Device().Set("v_diagnosecode", "0");
    };
    const auto samples = w.Run();
    ASSERT_EQ(samples.size(), 4u);
    const std::string warning = "warning: v_measured_parameter: command 3: response code 8 Update fail (miscellaneous "
                                "warning)";
    // Counted over all samples, so a second report from sample 2 would fail here; the next line
    // pins the one report to sample 1.
    EXPECT_EQ(CountContaining(EventsOf(samples), warning), 1u) << testing::PrintToString(EventsOf(samples));
    EXPECT_EQ(CountContaining(samples[1].events, warning), 1u);
    // Includes the two samples with the warning: response code 8 must not cost the reading its
    // number.
    for (const auto& sample : samples) EXPECT_TRUE(sample.readings.front().number.has_value());
}

TEST(Watch, ASilentDeviceIsOneEventAndTheValuesResume) {
    WatchOnAnalyser w;
    w.plan.count = 6;
    // The device is silent for samples 2, 3 and 4 and answers again at sample 5.
    w.between = [&](int64_t sample) { w.silent = sample >= 2 && sample <= 4; };
    const auto samples = w.Run();
    ASSERT_EQ(samples.size(), 6u);
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool silent = i >= 2 && i <= 4;
        EXPECT_EQ(samples[i].answered, !silent) << i;
        EXPECT_EQ(samples[i].readings[0].number.has_value(), !silent) << i;
    }
    // The whole failure is a single event, not one for each variable or command that got no
    // answer.
    ASSERT_EQ(samples[2].events.size(), 1u);
    EXPECT_TRUE(Contains(samples[2].events[0], "communication: no device answered command 3")) << samples[2].events[0];
    EXPECT_TRUE(samples[3].events.empty());
    EXPECT_TRUE(samples[4].events.empty());
    // Both numbers are known to be present from the loop above. That they differ shows that the
    // reading after the silence is a new one and not the old one shown again.
    EXPECT_EQ(samples[5].events, std::vector<std::string>{"communication restored"});
    // The measured value moves.
    EXPECT_NE(samples[0].readings[0].number, samples[5].readings[0].number);
}

TEST(Watch, AnItemThatCannotBeReadIsMarkedAndTheOthersAreShown) {
    WatchOnAnalyser w({"v_measured_parameter", "v_pv_unit_mS_cm", "v_output_current"});
    w.plan.count = 2;
    const auto samples = w.Run();
    ASSERT_EQ(samples.size(), 2u);
    // Readings keep the order of the plan's variables, so the one that cannot be read stays at
    // index 1 and does not shift its neighbours.
    for (const auto& sample : samples) {
        EXPECT_TRUE(sample.readings[0].number);
        EXPECT_EQ(sample.readings[1].problem, "no command reads it");
        EXPECT_TRUE(sample.readings[2].number);
        EXPECT_EQ(sample.readings[2].unit, "mA");
    }
    // The problem is marked in the reading of both samples, but it is an event in the first alone.
    EXPECT_EQ(samples[0].events, std::vector<std::string>{"Unit meas. value (v_pv_unit_mS_cm): no command reads it"});
    EXPECT_TRUE(samples[1].events.empty());
    EXPECT_EQ(samples[0].transactions, 1);  // command 3 brings both
}

TEST(Watch, AUnitThatChangesIsAnEvent) {
    WatchOnAnalyser w({"v_measured_parameter"});
    w.plan.count = 2;
    // With two samples there is one wait between them, so the unit changes once, before sample 1.
    w.between = [&](int64_t) { w.Device().Set("v_pv_unit", "67"); };
    const auto samples = w.Run();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].events,
              std::vector<std::string>{"Measured value (v_measured_parameter): unit now uS/cm (was mS/cm)"});
    EXPECT_EQ(samples[1].readings[0].unit, "uS/cm");
}

// Samples come at the period from the first; a sample that takes longer
// skips the times it missed; a duration ends the watch at its end.
TEST(Watch, SamplesFollowThePeriod) {
    struct Case {
        milliseconds period;
        std::optional<int64_t> count;
        std::optional<milliseconds> duration;
        milliseconds per_frame;
        std::vector<int64_t> expected_ms;  // sample times from the start
        milliseconds ends_at;
    };
    // In the third row a sample takes 3 x 200 = 600 ms, so the times 250 and 500 have passed and
    // the next is 750. The third sample starts at 1500 and ends at 2100, with no wait after it. In
    // the second row the time 3000 gets no sample, but the clock still runs to it.
    const Case cases[] = {
        {milliseconds(250), 5, std::nullopt, milliseconds(0), {0, 250, 500, 750, 1000}, milliseconds(1000)},
        {milliseconds(1000), std::nullopt, milliseconds(3000), milliseconds(0), {0, 1000, 2000}, milliseconds(3000)},
        // three frames of 200 ms a sample: every third time is missed
        {milliseconds(250), 3, std::nullopt, milliseconds(200), {0, 750, 1500}, milliseconds(2100)},
    };
    for (const auto& c : cases) {
        // A new watch for each row, so that the clock starts at kStart again.
        WatchOnAnalyser w;
        w.plan.period = c.period;
        w.plan.count = c.count;
        w.plan.duration = c.duration;
        w.cost = c.per_frame;
        std::vector<int64_t> times;
        for (const auto& sample : w.Run()) {
            // The first sample counts as 0 even where its frames take 600 ms, so a sample bears
            // the time at which it began.
            times.push_back(std::chrono::duration_cast<milliseconds>(sample.time - kStart).count());
        }
        EXPECT_EQ(times, c.expected_ms) << c.period.count();
        EXPECT_EQ(w.Now() - kStart, c.ends_at) << c.period.count();
    }
}

// A well-formedness check: every tag closed in order, attributes quoted,
// only the five entities; the names of the elements opened, in order.
std::vector<std::string> XmlElements(const std::string& text, std::string& problem) {
    // `opened` lists the elements met; `stack` holds those still waiting for their closing tag.
    std::vector<std::string> opened, stack;
    // Looks for the end of an XML declaration within about the first 100 characters; without one
    // the check starts at 0.
    size_t at = text.rfind("?>", 100);
    at = at == std::string::npos ? 0 : at + 2;
    // Group 1 is the slash of a closing tag, 2 the name, 3 the attributes and 4 the slash of an
    // element that closes itself. Comments, CDATA and a DOCTYPE do not match and are reported as
    // bad tags.
    const std::regex tag(R"(<(/?)([A-Za-z][\w:.-]*)((?:\s+[\w:.-]+="[^"<]*")*)\s*(/?)>)");
    const std::regex entity(R"(&(?:amp|lt|gt|quot|apos);)");
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        const std::string data = text.substr(at, open == std::string::npos ? std::string::npos : open - at);
        // Takes out the known entities, so a '&' that remains is a bare one or starts an entity
        // that is not allowed: "a &lt; b" passes, "a & b" does not.
        const std::string stripped = std::regex_replace(data, entity, "");
        if (stripped.find('&') != std::string::npos || stripped.find('>') != std::string::npos) {
            problem = "bad character data: " + data;
            return opened;
        }
        // Leaves after the check above, so text behind the last tag is examined too.
        if (open == std::string::npos) break;
        std::smatch m;
        // Bounds the text given to the regular expression. A tag must end within 2000 characters
        // or it counts as bad.
        const std::string rest = text.substr(open, 2000);
        // match_continuous ties the match to this '<'; without it the search would skip a broken
        // tag and find the next good one.
        if (!std::regex_search(rest, m, tag, std::regex_constants::match_continuous)) {
            problem = "bad tag at " + rest.substr(0, 60);
            return opened;
        }
        if (m[1].length()) {
            // A closing tag must name the element opened last, so <a><b></a> fails at </a>.
            if (stack.empty() || stack.back() != m[2]) {
                problem = "unmatched </" + m[2].str() + ">";
                return opened;
            }
            stack.pop_back();
        } else {
            opened.push_back(m[2]);
            // An element that closes itself is listed but not pushed, as no closing tag will
            // follow.
            if (!m[4].length()) stack.push_back(m[2]);
        }
        at = open + static_cast<size_t>(m[0].length());
    }
    // `problem` is left untouched when all is well, so callers pass an empty string and compare it
    // afterwards.
    if (!stack.empty()) problem = "unclosed <" + stack.back() + ">";
    if (opened.empty() || opened.front() != "svg") problem = "no svg root";
    return opened;
}

// Binary mode keeps the CR LF that CheckFiles looks for. A file that does not exist yet gives an
// empty text, which the Ctrl-C test relies on while it polls the log.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> CsvFields(const std::string& line) {
    // Starts with one empty field, since a line has one field more than it has separating commas.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one quote: a,"b ""c"", d" gives the two fields
        // a and b "c", d. This has to be tested before the single quote, which would end the
        // quoted part.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The CSV: a header with units, then rows of the same width, each with its
// ISO 8601 time stamp and numbers; the chart: well-formed, a panel per
// quantity (the two variables, loop current, percent, the diagnosis code).
void CheckFiles(const std::string& csv, const std::string& svg, size_t least_rows) {
    std::vector<std::string> lines = SplitLines(FileText(csv));
    // One more than the rows, for the header.
    ASSERT_GE(lines.size(), least_rows + 1);
    for (auto& line : lines) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << "rows end in CR LF";
        // Without this the CR would become part of the last field and the header would not compare
        // equal.
        line.pop_back();
    }
    const auto header = CsvFields(lines[0]);
    EXPECT_EQ(header,
              (std::vector<std::string>{"time", "v_measured_parameter [mS/cm]", "v_temperature_parameter [degC]",
                                        "v_output_current [mA]", "v_percent_range [Percent]", "device_status",
                                        "v_diagnosecode", "events"}));
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto row = CsvFields(lines[i]);
        ASSERT_EQ(row.size(), header.size()) << lines[i];
        EXPECT_TRUE(std::regex_match(row[0], iso)) << row[0];
        // Checks the fields between the time stamp and the events. stod throws for an empty field,
        // so a missing value fails as well.
        for (size_t f = 1; f + 1 < row.size(); ++f) EXPECT_NO_THROW((void)std::stod(row[f])) << lines[i];
    }
    std::string problem;
    const auto elements = XmlElements(FileText(svg), problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(std::count(elements.begin(), elements.end(), "g"), 7);  // 5 panels, time, events
    // Counts lines, so it expects each panel's opening tag on a line of its own.
    EXPECT_EQ(CountContaining(SplitLines(FileText(svg)), "<g class=\"panel\""), 5u);
    // No file named after the chart with ".part" may be left once the command has ended.
    EXPECT_FALSE(std::filesystem::exists(svg + ".part"));
}

TEST(WatchCommand, LogsToACsvFileAndDrawsTheChart) {
    TempDir dir;
    const auto result = RunCli({"watch", "--count", "4", "--period", "50ms", "--csv", dir / "log.csv", "--plot",
                                dir / "trend.svg", "--device", "v_diagnosecode=37"});
    ASSERT_EQ(result.status, 0) << result.err;
    CheckFiles(dir / "log.csv", dir / "trend.svg", 4);
    const auto lines = SplitLines(result.out);
    EXPECT_EQ(CountContaining(lines, "  v_measured_parameter "), 4u) << result.out;
    // The diagnosis is there from the start, so the first sample reports it and the other three
    // add nothing.
    EXPECT_EQ(CountContaining(lines, std::string("event: Status group 1: set: ") + kDiagnosis37), 1u) << result.out;
    EXPECT_TRUE(Contains(FileText(dir / "log.csv"), kDiagnosis37));
    EXPECT_TRUE(Contains(FileText(dir / "trend.svg"), kDiagnosis37));
    EXPECT_TRUE(Contains(result.err, "watch ended after 4 samples"));
}

// Where the host holds a dynamic refresh time (--set, or kept in a saved
// configuration) it is the period, unless --period says otherwise.
TEST(WatchCommand, TheHostsRefreshSettingIsThePeriod) {
    TempDir dir;
    const std::string saved = dir / "plant.json";
    ASSERT_EQ(RunCli({"save", saved, "--set", "__ZOR__DynAvailTime=UI1:5"}).status, 0);
    // Compares the saved text with its indentation and line breaks; the replacement further down
    // relies on the same spelling.
    EXPECT_TRUE(Contains(FileText(saved), "\"connection\": {\n    \"__ZOR__DynAvailTime\": 5\n  }"));
    // With the setting of 5 as period, only the first sample falls within the duration of 1. With
    // 50 ms the second comes in time too, and the count of 2 ends the watch.
    const std::pair<std::vector<std::string>, size_t> cases[] = {
        {{"--set", "__ZOR__DynAvailTime=UI1:5"}, 1},
        {{"--set", "__ZOR__DynAvailTime=UI1:5", "--period", "50ms"}, 2},
        {{"--from", saved}, 1},
        {{"--from", saved, "--period", "50ms"}, 2},
    };
    for (const auto& [extra, samples] : cases) {
        std::vector<std::string> args = {"watch", "v_measured_parameter", "--count", "2", "--duration", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = RunCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // One variable is watched, so each sample prints one line and the lines count the samples.
        EXPECT_EQ(SplitLines(result.out).size(), samples) << testing::PrintToString(extra) << result.out;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command opens it.
    std::ofstream(dir / "bad.json") << std::regex_replace(FileText(saved), std::regex(R"("__ZOR__DynAvailTime": 5)"),
                                                          R"("__ZOR__DynAvailTime": "soon")");
    const auto bad = RunCli({"watch", "--from", dir / "bad.json"});
    // The setting is refused before the watch starts, which is why this run needs no count or
    // duration to end.
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Contains(bad.err, "connection.__ZOR__DynAvailTime")) << bad.err;
}

// The static refresh: the cell constant (not dynamic) read at the first
// sample only when the host's setting is 0, at every sample without it.
TEST(Watch, VariablesThatAreNotDynamicFollowTheStaticRefresh) {
    // The expected numbers are the commands per sample: one for the measured value and one more
    // when the cell constant is read. A refresh of 2000 ms reads it at the first sample and again
    // at the third.
    const std::pair<std::optional<milliseconds>, std::vector<int64_t>> cases[] = {
        {std::nullopt, {2, 2, 2}}, {milliseconds(0), {2, 1, 1}}, {milliseconds(2000), {2, 1, 2}}};
    for (const auto& [refresh, expected] : cases) {
        WatchOnAnalyser w({"v_measured_parameter", "v_zellkonstante"});
        w.plan.count = 3;
        w.plan.static_refresh = refresh;
        std::vector<int64_t> transactions;
        for (const auto& sample : w.Run()) {
            transactions.push_back(sample.transactions);
            // Holds for the samples with one command as well, so a variable that is not read again
            // keeps the value it had.
            EXPECT_TRUE(sample.readings[1].number);
        }
        EXPECT_EQ(transactions, expected);
    }
}

TEST(WatchCommand, CtrlCEndsItWithCompleteFiles) {
    TempDir dir;
    testing_support::Child watch(
        {ZORQLT_BINARY, "watch", "--period", "50ms", "--csv", dir / "log.csv", "--plot", dir / "trend.svg"}, true);
    // Waits up to 500 x 20 ms = 10 s for the header and three rows, so that the signal meets a
    // watch at work.
    for (int i = 0; i < 500 && SplitLines(FileText(dir / "log.csv")).size() < 4; ++i) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_EQ(watch.Stop(SIGINT), std::optional<int>(0));
    // Three rows at least, as seen before the signal; the watch may have added more by the time it
    // stopped.
    CheckFiles(dir / "log.csv", dir / "trend.svg", 3);
}

// The server restarts under the watch: the sample while it is away has no
// values, the next one goes through a new session, and the watch goes on.
TEST(Watch, GoesOnThroughANewSessionWhenTheServerRestarts) {
    for (const auto kind : {testing_support::LinkKind::HartIpUdp, testing_support::LinkKind::HartIpTcp}) {
        testing_support::AnalyserServer server(kind, {});
        // The command parsed here serves to fill in the link options; the watch below is built and
        // run by the test itself.
        const auto options =
            cli::ParseOptions({"read", "tag", "--link", server.link, "--no-upload", "--timeout", "200"});
        std::ostringstream out, err;
        cli::Connection connection(options, out);
        ASSERT_TRUE(connection.Connect(err)) << err.str();
        hartcomps::WatchPlan plan;
        plan.variables = {"v_measured_parameter"};
        plan.count = 4;
        hartcomps::Watch watch(connection.host, connection.device, connection.access, plan, hartcomps::Language::English);
        // The time between samples is simulated, while the server is a real process and its
        // silence is waited out for real.
        WatchTime now = kStart;
        int64_t waits = 0;
        const hartcomps::WatchClock clock{[&] { return now; },
                                    [&](WatchTime until) {
                                        now = std::max(now, until);
                                        // The server is gone before sample 1 and back before
                                        // sample 2. SIGKILL gives it no chance to end the session
                                        // in an orderly way.
                                        if (++waits == 1) server.Process().Stop(SIGKILL);
                                        if (waits == 2) server.Start();
                                        return true;
                                    }};
        Collected collected;
        hartcomps::RunWatch(watch, plan, clock, {&collected});
        const auto& samples = collected.samples;
        ASSERT_EQ(samples.size(), 4u);
        // Sample 1 alone is without values, so sample 2 already has to get through on the new
        // session.
        for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].HasValues(), i != 1) << i;
        ASSERT_EQ(samples[1].events.size(), 1u);
        EXPECT_TRUE(Contains(samples[1].events[0], "communication: no device answered")) << samples[1].events[0];
        // The restarted analyser also reports its cold start (set, then cleared).
        ASSERT_FALSE(samples[2].events.empty());
        // The restoration must come first in the list, ahead of the status events of the cold
        // start.
        EXPECT_EQ(samples[2].events[0], "communication restored");
        EXPECT_EQ(CountContaining(samples[3].events, "communication"), 0u);
    }
}

// The device's server goes away after the first sample: the last sample has
// no values, and the watch says so with its status.
TEST(WatchCommand, EndsWithStatusOneWhenItsLastSampleHasNoValues) {
    testing_support::AnalyserServer server(testing_support::LinkKind::HartIpTcp, {});
    testing_support::Child watch({ZORQLT_BINARY, "watch", "v_measured_parameter", "--link", server.link, "--count", "2",
                                  "--period", "1s", "--timeout", "100"},
                                 true);
    std::string line;
    // Reads at most five lines until the first sample's value appears, so that the server is
    // killed after a sample it has answered and within the second before the next one.
    for (int i = 0; i < 5 && !Contains(line, "v_measured_parameter"); ++i) line = watch.NextLine();
    ASSERT_TRUE(Contains(line, "v_measured_parameter")) << line;
    server.Process().Stop(SIGKILL);
    EXPECT_EQ(watch.Wait(std::chrono::seconds(10)), 1);
}

}  // namespace

// The chart of `watch --plot` and of the web page: round value axes (also
// for a value that does not change), grid lines, round time labels that do
// not repeat, and the events labelled on the chart itself.
TEST(TrendChart, RoundAxesGridLinesAndLabelledEvents) {
    cli::Options options;
    options.command = "watch";
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    ASSERT_TRUE(connection.Connect(err)) << err.str();
    hartcomps::WatchPlan plan;
    plan.variables = {"v_measured_parameter", "v_output_current"};
    // Gives the chart its variables. Nothing is read through it: the samples below are made by
    // hand.
    hartcomps::Watch watch(connection.host, connection.device, connection.access, plan, hartcomps::Language::English);
    cli::TrendChart chart(watch);
    // The angle brackets are there for the escaping, which is checked at the end.
    const std::string event = "Status group 1: set: Calibration <running>";
    for (int i = 0; i < 95; ++i) {
        WatchSample sample;
        // The samples run from 7 s to 101 s after midnight, so neither end falls on a round label.
        sample.time = kStart + std::chrono::seconds(7 + i);
        sample.index = i;
        sample.readings.resize(2);
        sample.readings[0].number = 12.5;  // constant
        sample.readings[0].text = "12.5";
        sample.readings[1].number = 4 + i * 0.01;
        sample.readings[1].text = std::to_string(4 + i * 0.01);
        // Sample 40 lies at 7 + 40 = 47 s, hence the 00:00:47 in the expected label.
        if (i == 40) sample.events.push_back(event);
        chart.Add(sample);
    }
    const std::string svg = chart.Svg();
    std::string problem;
    (void)XmlElements(svg, problem);
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(Contains(svg, "data-points=\"95\""));

    const auto texts_in = [&](const std::string& from, const std::string& to) {
        std::vector<std::string> texts;
        // Cuts out the part from the first `from` to the next `to` behind it. If `from` is
        // missing, substr throws and the test fails. The texts are returned as they stand in the
        // SVG, still escaped.
        const std::string part = svg.substr(svg.find(from), svg.find(to, svg.find(from)) - svg.find(from));
        const std::regex text(R"(<text[^>]*>([^<]*)</text>)");
        for (auto it = std::sregex_iterator(part.begin(), part.end(), text); it != std::sregex_iterator(); ++it) {
            texts.push_back((*it)[1]);
        }
        return texts;
    };
    // 00:00:07 to 00:01:41: a label every 30 s, each once.
    const auto times = texts_in("<g class=\"time\"", "</g>");
    // The title of the axis is a text element of the same group, so it comes after the labels.
    EXPECT_EQ(times, (std::vector<std::string>{"00:00:30", "00:01:00", "00:01:30", "time (UTC)"}));
    // The constant 12.5 on an axis of round numbers around it, not +-1E-06.
    const auto constant = texts_in("id=\"panel-1\"", "</g>");
    EXPECT_NE(std::find(constant.begin(), constant.end(), "12.4"), constant.end()) << ::testing::PrintToString(constant);
    EXPECT_NE(std::find(constant.begin(), constant.end(), "12.6"), constant.end()) << ::testing::PrintToString(constant);
    // No number in the chart may be written with a small negative exponent.
    EXPECT_FALSE(Contains(svg, "E-0"));
    const auto current = texts_in("id=\"panel-2\"", "</g>");
    // The values run from 4 to 4.94; the label has two decimals, as the same axis must also show
    // steps finer than a tenth or keep the width equal.
    EXPECT_NE(std::find(current.begin(), current.end(), "4.50"), current.end()) << ::testing::PrintToString(current);
    EXPECT_GE(CountContaining(SplitLines(svg), "class=\"grid\""), 10u);
    // The event: a line with its tooltip, and its text printed beside it.
    const auto events = texts_in("<g class=\"events\"", "</svg>");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "00:00:47 Status group 1: set: Calibration &lt;running&gt;");
}

TEST(TrendChart, RoundTicks) {
    struct Case {
        double low, high;
        double tick_low, tick_high, step;
        int decimals;
    };
    // The ends are multiples of the step that enclose the values: 3.91 to 20.2 with step 5 becomes
    // 0 to 25. Equal values get room on both sides: 12.5 gives 12.2 to 12.8, which is 61 and 64
    // times 0.2.
    const Case cases[] = {
        {0, 0, -1, 1, 0.5, 1},          {12.5, 12.5, 12.2, 12.8, 0.2, 1}, {3.91, 20.2, 0, 25, 5, 0},
        {-0.001, 0.0031, -0.002, 0.004, 0.002, 3}, {0.1, 1.1, 0, 1.25, 0.25, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
        // The 4 is a guide and not an exact number of steps: 0 to 25 by 5 makes five, -0.002 to
        // 0.004 by 0.002 makes three.
        const auto ticks = cli::RoundTicks(c.low, c.high, 4);
        EXPECT_NEAR(ticks.low, c.tick_low, 1e-9);
        EXPECT_NEAR(ticks.high, c.tick_high, 1e-9);
        EXPECT_NEAR(ticks.step, c.step, 1e-12);
        // As many decimals as the step needs: none for 5, one for 0.2, two for 0.25, three for
        // 0.002.
        EXPECT_EQ(ticks.decimals, c.decimals);
    }
}
