// The device services as a front end other than the command line drives
// them: a method's prompts taken as data and answered from another thread,
// a write's refusals and reports as data, a load's plan before its report.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "hartcomps/access/configuration_service.h"
#include "connection.h"
#include "hartcomps/access/method_service.h"
#include "hartcomps/access/write_service.h"

namespace {

using hartcomps::MethodEnd;
using hartcomps::MethodPrompt;
using hartcomps::PromptAnswer;
using std::chrono::milliseconds;

// The analyser in this process, connected.
struct Connected {
    // The members are built in the order they are declared, so `options` and `out` must stay above
    // `connection`, which takes both. `ok` gets its default false before this body runs, so the
    // result of Connect is what remains.
    explicit Connected(std::vector<std::string> args) : options(cli::ParseOptions(args)), connection(options, out) {
        ok = connection.Connect(err);
    }
    cli::Options options;
    std::ostringstream out, err;
    cli::Connection connection;
    bool ok = false;
};

// Runs `method` on its own thread with a prompt channel; `answer` answers
// each prompt that wants one (nothing: the front end goes away). Returns the
// end and the prompts seen, "kind: text" each.
struct Driven {
    hartcomps::MethodRunResult result;
    std::vector<std::string> seen;
};
// The method blocks at its prompts, so it runs on a second thread while this one takes each prompt
// from the channel and answers it. An empty result from `answer` closes the channel, and the
// method then has to end by itself.
Driven Drive(Connected& c, const std::string& method,
             const std::function<std::optional<PromptAnswer>(const MethodPrompt&)>& answer) {
    hartcomps::PromptChannel channel(false);
    hartcomps::MethodRunSettings settings;
    // The lambda holds references to `channel` and `settings`. Both are declared before `run`, so
    // if this function is left early the future from std::async waits for the thread before they
    // are destroyed.
    auto run = std::async(std::launch::async, [&] {
        return hartcomps::RunMethod(c.connection.host, channel, c.connection.device, {}, method, settings);
    });
    Driven driven;
    constexpr int kMostPrompts = 200;
    // A pass without a prompt counts too. With 200 passes that each wait up to 100 ms, a silent
    // method holds this loop for about 20 seconds before the final wait below takes over.
    for (int i = 0; i < kMostPrompts && run.wait_for(milliseconds(0)) != std::future_status::ready; ++i) {
        const auto prompt = channel.Next(milliseconds(100));
        if (!prompt) continue;
        // Recorded before the check for an answer, so `seen` also holds prompts that merely show
        // something.
        driven.seen.push_back(std::string(hartcomps::PromptKindText(prompt->kind)) + ": " + prompt->text);
        if (!prompt->Answerable()) continue;
        const auto given = answer(*prompt);
        if (!given) {
            channel.Close();
            break;
        }
        EXPECT_TRUE(channel.Answer(prompt->id, *given)) << prompt->text;
    }
    // The method may still be finishing after its last answer or winding down after a close, so it
    // gets 30 seconds more. The get() below blocks until the thread has ended, which is why the
    // channel is closed first on a timeout.
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        channel.Close();  // never left waiting on a prompt
        ADD_FAILURE() << "the method did not end";
    }
    driven.result = run.get();
    return driven;
}

// Answers in the answer script's words, one per prompt that wants one.
std::function<std::optional<PromptAnswer>(const MethodPrompt&)> Answers(std::vector<std::string> tokens) {
    // std::function may copy the lambda, and its call operator is const. The shared counter lets
    // all copies advance one common position. Once the tokens are used up the answer is nothing,
    // which Drive treats as the front end going away.
    auto next = std::make_shared<size_t>(0);
    return [tokens = std::move(tokens), next](const MethodPrompt& prompt) -> std::optional<PromptAnswer> {
        if (*next >= tokens.size()) return std::nullopt;
        const std::string& token = tokens[(*next)++];
        PromptAnswer answer;
        // Tested before the prompt's kind, so "cancel" works at any prompt. At a prompt that is
        // neither a selection nor an entry, a token such as "ok" is used up and a default answer
        // is sent.
        if (token == "cancel") {
            answer.cancel = true;
        } else if (prompt.kind == MethodPrompt::Kind::kSelect) {
            // Choices count from 0, so "1" picks the second entry. A token that is no number makes
            // std::stoi throw.
            answer.choice = std::stoi(token);
        } else if (prompt.kind == MethodPrompt::Kind::kEnter) {
            answer.value = token;
        }
        return answer;
    };
}

TEST(MethodThroughPrompts, ACalibrationAnsweredFromAnotherThreadCompletes) {
    Connected c({"run", "m_remote_calibration", "--device", "process_conductivity=13.5"});
    ASSERT_TRUE(c.ok) << c.err.str();
    // There must be a token for each prompt that wants an answer. With one too few, Drive closes
    // the channel and the run ends as cancelled instead of completed.
    const Driven d =
        Drive(c, "m_remote_calibration", Answers({"1", "1", "2.0", "12.88", "1", "ok", "1", "ok", "0", "ok"}));
    ASSERT_FALSE(d.result.Failed()) << d.result.failure;
    EXPECT_EQ(d.result.outcome.end, MethodEnd::kCompleted);
    EXPECT_EQ(c.connection.analyser.Get("v_state_operation_mode"), "0");
    // Compared as a number, so the way the analyser writes 2.0 as text does not matter.
    EXPECT_EQ(std::stod(c.connection.analyser.Get("v_cal_alpha_komp_lin").value_or("0")), 2.0);
}

TEST(MethodThroughPrompts, AFrontEndGoneInTheMiddleLeavesTheAnalyserMeasuring) {
    // Cancelled at a prompt, or the page lost: the abort path runs unattended.
    for (const std::vector<std::string>& answers :
         std::vector<std::vector<std::string>>{{"1", "1", "cancel"}, {"1", "1", "2.0"}}) {
        // Each case connects anew, so the second does not start from what the first left in the
        // analyser. The first answers its third prompt with a cancel, the second finds no token
        // left for its fourth.
        Connected c({"run", "m_remote_calibration", "--device", "process_conductivity=13.5"});
        ASSERT_TRUE(c.ok) << c.err.str();
        const Driven d = Drive(c, "m_remote_calibration", Answers(answers));
        // Being cancelled is not a failure: `failure` stays unset and the outcome carries the
        // cancelled end.
        ASSERT_FALSE(d.result.Failed()) << d.result.failure;
        EXPECT_EQ(d.result.outcome.end, MethodEnd::kCancelled) << answers.size();
        EXPECT_EQ(c.connection.analyser.Get("v_state_operation_mode"), "0");
        EXPECT_FALSE(c.connection.analyser.OutputFixed());
    }
}

TEST(MethodThroughPrompts, AnAnswerThatFitsNoPromptIsRefused) {
    hartcomps::PromptChannel channel(false);
    std::optional<int32_t> chosen;
    // Select waits for its answer, so it needs a thread of its own while this one plays the front
    // end.
    std::thread method([&] { chosen = channel.Select("Which?", {"a", "b"}); });
    const auto prompt = channel.Next(std::chrono::seconds(10));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->kind, MethodPrompt::Kind::kSelect);
    EXPECT_FALSE(channel.Answer(prompt->id + 1, PromptAnswer{}));          // no such prompt
    // Two entries allow the choices 0 and 1, so 2 is one past the end. Neither refused answer may
    // use up the prompt, because the next line still answers the same id.
    EXPECT_FALSE(channel.Answer(prompt->id, PromptAnswer{false, 2, ""}));  // no such choice
    EXPECT_TRUE(channel.Answer(prompt->id, PromptAnswer{false, 1, ""}));
    // `chosen` is written by the other thread and may be read only after the join.
    method.join();
    EXPECT_EQ(chosen, 1);
}

struct ServiceWrite {
    const char* variable;
    const char* text;
    const char* refusal;  // before anything is sent ("" none)
    const char* error;    // the device's ("" taken)
    const char* value;    // what the device holds afterwards, as shown
};

TEST(WriteService, RefusalsAndReportsAsData) {
    // Only the first row gets as far as a write. The others stop at the host's check, so their
    // `error` and `value` are not looked at.
    const ServiceWrite cases[] = {
        {"tag", "TT-202", "", "", "TT-202"},
        {"v_state_operation_mode", "1", "Operating status (v_state_operation_mode) is read-only", "", ""},
        {"v_zellkonstante", "150", "Cell constant (v_zellkonstante): 150 is refused by the host; allowed:", "", ""},
        {"v_pv_unit", "degC", "'degC' is none of its entries", "", ""},
    };
    for (const auto& w : cases) {
        Connected c({"write"});
        ASSERT_TRUE(c.ok) << c.err.str();
        hartcomps::WriteService writes(c.connection.host, c.connection.access, hartcomps::Language::English, true);
        std::vector<hartcomps::WriteRequest> requests = {{w.variable, w.text}};
        ASSERT_FALSE(writes.Order(requests));
        const auto refusal = writes.CheckAll(requests);
        if (*w.refusal) {
            ASSERT_TRUE(refusal) << w.variable;
            EXPECT_EQ(refusal->variable, w.variable);
            // Searched for as a part, since the full reason may go on, for example with the
            // allowed range after "allowed:".
            EXPECT_NE(refusal->reason.find(w.refusal), std::string::npos) << refusal->reason;
            continue;
        }
        ASSERT_FALSE(refusal) << refusal->reason;
        const auto report = writes.Write(requests[0].variable, requests[0].value, requests[0].text);
        EXPECT_EQ(report.error, w.error);
        EXPECT_TRUE(report.Taken());
        ASSERT_TRUE(report.value);
        EXPECT_NE(report.value->find(w.value), std::string::npos) << *report.value;
    }
}

TEST(WriteService, ARefusedWriteReportsTheValueReadBack) {
    Connected c({"write", "--no-limits"});  // past the host's own check
    ASSERT_TRUE(c.ok) << c.err.str();
    hartcomps::WriteService writes(c.connection.host, c.connection.access, hartcomps::Language::English, false);
    // Write is called without CheckAll, so 100 goes out to the device and its own refusal is what
    // comes back. The report then shows the 1.98 the device kept.
    const auto report = writes.Write("v_zellkonstante", host::Variant::Single(100), "100");
    EXPECT_NE(report.error.find("command 145: response code 3 Value was too high"), std::string::npos) << report.error;
    EXPECT_FALSE(report.Taken());
    EXPECT_EQ(report.value.value_or("?"), " 1.9800 1/cm");
}

TEST(ConfigurationService, ALoadIsPlannedThenReported) {
    Connected saved({"load"});
    ASSERT_TRUE(saved.ok) << saved.err.str();
    auto& host = saved.connection.host;
    auto& access = saved.connection.access;
    const auto variables = hartcomps::ConfigurationVariables(host, access);
    // The values are read before TakeConfiguration, which is given the host and no access to the
    // device.
    ASSERT_TRUE(hartcomps::ReadConfigurationValues(access, variables).unread.empty());
    hartcomps::Configuration file = hartcomps::TakeConfiguration(host, variables, "", "");
    file.Set("descriptor", host::Variant::String("FROM FILE"), variables);

    // Both configurations come from the same host values, and only the descriptor was changed in
    // `file`. That is why the plan must hold exactly one write.
    const auto device = hartcomps::TakeConfiguration(host, variables, "", "");
    EXPECT_FALSE(hartcomps::OtherDevice(file, device));
    const auto plan = hartcomps::PlanLoad(host, access, file, device, hartcomps::Language::English, true);
    ASSERT_FALSE(plan.refusal);
    EXPECT_FALSE(plan.blocked);
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_EQ(plan.writes[0].variable, "descriptor");
    EXPECT_EQ(plan.writes[0].b, "FROM FILE");
    EXPECT_NE(saved.connection.analyser.Get("descriptor"), "FROM FILE");  // a plan sends nothing

    hartcomps::WriteService writes(host, access, hartcomps::Language::English, true);
    const auto report = hartcomps::Load(host, access, writes, plan, file, variables, hartcomps::Language::English);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.same, 1u);
    EXPECT_EQ(saved.connection.analyser.Get("descriptor"), "FROM FILE");
}

TEST(ConfigurationService, ALockedDeviceIsPlannedButBlocked) {
    Connected c({"load", "--device", "v_verriegelung=9999"});
    ASSERT_TRUE(c.ok) << c.err.str();
    auto& host = c.connection.host;
    auto& access = c.connection.access;
    const auto variables = hartcomps::ConfigurationVariables(host, access);
    hartcomps::ReadConfigurationValues(access, variables);
    hartcomps::Configuration file = hartcomps::TakeConfiguration(host, variables, "", "");
    file.Set("descriptor", host::Variant::String("FROM FILE"), variables);
    const auto plan = hartcomps::PlanLoad(host, access, file, hartcomps::TakeConfiguration(host, variables, "", ""),
                                          hartcomps::Language::English, true);
    // `blocked` is separate from `refusal`: it carries the reason as text while the plan itself is
    // still returned.
    ASSERT_TRUE(plan.blocked);
    EXPECT_NE(plan.blocked->find("the device is locked"), std::string::npos) << *plan.blocked;
}

}  // namespace
