// Bad usage, every command: status 2, one message that says what is wrong
// (and suggests what was meant), nothing on the standard output, nothing sent.
#include <gtest/gtest.h>

#include "link_support.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Runs the command line once for each row of a table and checks what a rejected call leaves
// behind. Cases() pairs an argument list with the expected exit status and a fragment of the
// message; the single test walks the table, passes each list to RunCli and looks at the status,
// the error text and the standard output. The temporary directory belongs to the test and is
// handed to Cases(), because one row needs a path inside it. The rows hand nothing to each other,
// so a new case is just one more row.
struct UsageCase {
    // Holds what follows the program name, so the command, if there is one, comes first. An empty
    // list stands for a call with no arguments at all.
    std::vector<std::string> args;
    // Compared for equality with the exit status. Every row of the table carries 2.
    int status;
    // Found anywhere in the error text, so a fragment may stop early: the row for 'ComputeVarAtrs'
    // ends right after the suggested name and passes whatever follows it. An empty string would
    // match every message and check nothing.
    std::string says;  // a part of the message
};

// Names are looked up by the kind the command needs, and the rows hold that fast: 'tag' can be
// read but is an unknown menu, and trace ComputeVarAttrs calls 'read_pv' an unknown variable
// although it exists as a command. The row that reads 'v_nowhere' with a --link fixes an order as
// well: the complaint must be about the name, not about the connection.
std::vector<UsageCase> Cases(const TempDir& dir) {
    // Neighbouring rows often mark an edge. Port 0 is refused for --link, whose range starts at 1,
    // while the message for --hart-ip gives a range from 0. '--duration -1' must be taken as an
    // option with a bad value, not as an option without one, whereas '--fail-at' at the end of the
    // line has no value. 'EN' is refused where 'en' is a language, so case counts. A period of
    // 10ms is a well-formed time but lies below the minimum of 50 ms.
    return {
        // Commands and their arguments.
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"menuu"}, 2, "unknown command 'menuu' (did you mean 'menu'?)"},
        {{"info", "--bogus"}, 2, "unknown option '--bogus'"},
        {{"describe", "--jsn"}, 2, "unknown option '--jsn' (did you mean '--json'?)"},
        {{"read", "-x"}, 2, "unknown option '-x'"},
        {{"info", "extra"}, 2, "info takes no arguments"},
        {{"read"}, 2, "read needs at least one VARIABLE"},
        {{"write", "tag"}, 2, "tag needs a VALUE"},
        {{"run"}, 2, "run needs exactly one METHOD"},
        {{"menu", "root_menu", "hot_key"}, 2, "menu takes at most one MENU"},
        {{"trace"}, 2, "trace needs an OPERATION"},
        {{"trace", "ComputeVarAttrs"}, 2, "ComputeVarAttrs needs exactly one item NAME"},
        {{"trace", "InitVariables", "extra"}, 2, "InitVariables takes no item name"},
        // Names, checked by every command, trace included.
        {{"trace", "ComputeNothing", "x"}, 2, "unknown operation 'ComputeNothing'"},
        {{"trace", "ComputeVarAtrs", "tag"}, 2, "unknown operation 'ComputeVarAtrs' (did you mean 'ComputeVarAttrs'"},
        {{"describe", "no_such_item"}, 2, "unknown item 'no_such_item'"},
        {{"describe", "--", "--json"}, 2, "unknown item '--json'"},
        {{"read", "v_nowhere"}, 2, "unknown variable 'v_nowhere'"},
        {{"read", "v_nowhere", "--link", "hart-ip://127.0.0.1:9"}, 2, "unknown variable 'v_nowhere'"},
        {{"read", "v_zelkonstante"}, 2, "unknown variable 'v_zelkonstante' (did you mean 'v_zellkonstante'?)"},
        {{"watch", "v_measured_parametr"}, 2,
         "unknown variable 'v_measured_parametr' (did you mean 'v_measured_parameter'?)"},
        {{"trace", "ComputeVarAttrs", "v_pv_unt"}, 2, "unknown variable 'v_pv_unt' (did you mean 'v_pv_unit'"},
        {{"trace", "ComputeVarAttrs", "read_pv"}, 2, "unknown variable 'read_pv'"},
        {{"trace", "ComputeCmdAttrs", "Read_pv"}, 2, "unknown command 'Read_pv' (did you mean 'read_pv'?)"},
        {{"run", "m_nothing", "--answers", "ok"}, 2, "unknown method 'm_nothing'"},
        {{"trace", "ExecuteMethodBody", "m_remote_calibraton"}, 2,
         "unknown method 'm_remote_calibraton' (did you mean 'm_remote_calibration'?)"},
        {{"menu", "no_such_menu"}, 2, "unknown menu 'no_such_menu'"},
        {{"menu", "tag"}, 2, "unknown menu 'tag'"},
        // Options that do not apply.
        {{"info", "--set", "x=1"}, 2, "--set does not apply to info"},
        {{"read", "tag", "--json"}, 2, "--json does not apply to read"},
        {{"describe", "--fail-at", "3"}, 2, "--fail-at does not apply to describe"},
        {{"menu", "--fail-at", "1"}, 2, "--fail-at does not apply to menu"},
        {{"menu", "--fail-at", "2"}, 2, "--fail-at does not apply to menu"},
        {{"trace", "InitVariables", "--device", "v_diagnosecode=3"}, 2, "--device does not apply to trace"},
        {{"watch", "--answers", "ok"}, 2, "--answers does not apply to watch"},
        {{"serve", "--link", "hart-ip://127.0.0.1"}, 2, "--link does not apply to serve"},
        {{"trace", "InitVariables", "--link", "hart-ip://127.0.0.1"}, 2, "--link does not apply to trace"},
        // Option values.
        {{"trace", "InitVariables", "--fail-at", "0"}, 2, "--fail-at wants a positive whole number, got '0'"},
        {{"trace", "InitVariables", "--fail-at", "x"}, 2, "--fail-at wants a positive whole number, got 'x'"},
        {{"trace", "InitVariables", "--fail-at"}, 2, "--fail-at needs a value (N)"},
        {{"trace", "ExecuteMethodBody", "m_set_default", "--answers", "yes"}, 2,
         "--answers: answer 1 'yes' is none of ok, cancel or a number"},
        {{"describe", "--set", "v_pv_unit"}, 2, "--set wants NAME=VALUE, got 'v_pv_unit'"},
        {{"describe", "--set", "v_pv_unit=I2:99999"}, 2, "--set v_pv_unit: bad value 'I2:99999': out of range for its type"},
        {{"menu", "--lang", "xx"}, 2, "--lang wants en, de, fr or kt, got 'xx'"},
        {{"menu", "--lang", "EN"}, 2, "--lang wants en, de, fr or kt, got 'EN'"},
        {{"menu", "--lang"}, 2, "--lang needs a value (en|de|fr|kt)"},
        {{"write", "v_pv_unit", "furlongs"}, 2, "Unit meas. value (v_pv_unit): 'furlongs' is none of its entries"},
        {{"watch", "--period", "0"}, 2, "--period wants a time of at least 50 ms (seconds, or with ms, s, min or h), got '0'"},
        {{"watch", "--period", "10ms"}, 2, "--period wants a time of at least 50 ms"},
        {{"watch", "--period", "fast"}, 2, "--period wants a time of at least 50 ms"},
        {{"watch", "--count", "0"}, 2, "--count wants a whole number from 1 to 1000000000, got '0'"},
        {{"watch", "--duration", "-1"}, 2, "--duration wants a time of at least 1 ms"},
        {{"watch", "--duration", "2 days"}, 2, "--duration wants a time of at least 1 ms"},
        {{"watch", "--plot", "trend.png"}, 2, "--plot: 'trend.png' is no .svg file name"},
        {{"watch", "--plot", dir / "trend.png"}, 2, "--plot: '" + dir / "trend.png" + "' is no .svg file name"},
        {{"read", "tag", "--upload", "--no-upload"}, 2, "--upload and --no-upload exclude each other"},
        // The analyser in this process and its settings.
        {{"read", "tag", "--device", "v_zellkonstante=abc"}, 2, "'abc' is no value of this setting"},
        {{"read", "tag", "--device", "v_zelkonstante=2"}, 2, "no such setting (did you mean 'v_zellkonstante'?)"},
        {{"run", "m_set_default", "--device", "nothing=1"}, 2, "--device nothing: the analyser has no such setting"},
        {{"menu", "--device", "v_zellkonstante"}, 2, "--device wants NAME=VALUE, got 'v_zellkonstante'"},
        {{"read", "tag", "--link", "hart-ip://127.0.0.1", "--device", "v_zellkonstante=2.5"}, 2,
         "--device and --state set up the analyser in this process; with --link give them to the server"},
        {{"read", "tag", "--line-timing", "--link", "hart-ip://127.0.0.1:1"}, 2,
         "--line-timing times the analyser in this process; with --link give it to the server"},
        // Links.
        {{"read", "tag", "--link", "nowhere"}, 2, "--link: 'nowhere' is no link: use hart-ip://HOST[:PORT]"},
        {{"read", "tag", "--link", "hart-ip://:5094"}, 2, "--link: ':5094' names no host"},
        {{"read", "tag", "--link", "hart-ip://127.0.0.1:0"}, 2, "--link: port '0' is not a number from 1 to 65535"},
        {{"read", "tag", "--link", "hart-ip+tcp://127.0.0.1:65536"}, 2,
         "--link: port '65536' is not a number from 1 to 65535"},
        {{"read", "tag", "--link", "serial:"}, 2, "--link: serial: needs the path of the port"},
        {{"read", "tag", "--rts"}, 2, "--rts and --preambles apply to --link serial:PATH only"},
        {{"read", "tag", "--link", "hart-ip://127.0.0.1", "--preambles", "5"}, 2,
         "--rts and --preambles apply to --link serial:PATH only"},
        {{"read", "tag", "--link", "serial:/dev/null", "--preambles", "1"}, 2,
         "--preambles wants a whole number from 2 to 20, got '1'"},
        {{"read", "tag", "--poll", "64"}, 2, "--poll wants a whole number from 0 to 63, got '64'"},
        {{"read", "tag", "--timeout", "0"}, 2, "--timeout wants a whole number from 1 to 60000, got '0'"},
        // Serving.
        {{"serve", "--line-timing"}, 2, "--line-timing applies to serving a serial line (--serial)"},
        {{"serve", "--hart-ip", "127.0.0.1:port"}, 2, "--hart-ip: port 'port' is not a number from 0 to 65535"},
        {{"serve", "--hart-ip", "nohost:5094"}, 2, "--hart-ip: 'nohost' is no IP address"},
        {{"serve", "--sessions", "0"}, 2, "--sessions wants a whole number from 1 to 64, got '0'"},
        {{"serve", "--device", "nothing=1"}, 2, "--device nothing: the analyser has no such setting"},
    };
}

// All rows share one test, so every check is an EXPECT: a failing row is reported and the loop
// goes on to the next. Each message therefore carries the arguments, without which nobody could
// tell which row failed.
TEST(BadUsage, EachCaseEndsWithItsStatusAndMessageBeforeAnythingIsSent) {
    // Must be declared outside the loop, so that the directory lasts for all the runs and not just
    // while the table is built.
    TempDir dir;
    // The table is a temporary, which the range-based for keeps alive until the loop ends, so the
    // reference to each row stays valid.
    for (const auto& c : Cases(dir)) {
        const auto result = RunCli(c.args);
        // PrintToString is GoogleTest's own rendering of a container. It keeps the arguments
        // apart, so an empty list or an argument with a blank in it, such as '2 days', can be
        // recognised.
        const std::string args = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, c.status) << args << ": " << result.err;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 means the message opens with the program's name, and anything else gives
        // npos.
        EXPECT_EQ(result.err.rfind("zorqlt: ", 0), 0u) << args << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << args << ": " << result.err;
        // Output and message are captured separately. A command that printed part of its result
        // before noticing the mistake would pass the checks above and fail here.
        EXPECT_TRUE(result.out.empty()) << args << ": " << result.out;
    }
}

}  // namespace
