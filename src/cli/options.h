// Command-line words and options of zorqlt: one table of commands and one of
// options with the commands that take each; the help texts come from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/display_text.h"
#include "host/variant.h"
#include "hartcomps/link/open_link.h"

namespace cli {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a connection reads before a command's own reads: what the command
// needs (the default), every upload variable (--upload, as a handheld does),
// or nothing but the identity (--no-upload).
enum class ReadAhead { kNeeded, kUpload, kNothing };

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, host::Variant>> set;  // --set NAME=VALUE, in order
    int64_t fail_at = 0;                                     // --fail-at N
    bool json = false;                                       // --json
    hartcomps::Language language = hartcomps::Language::English;  // --lang en|de|fr|kt
    std::optional<std::string> answers;                      // --answers LIST (run)
    bool fast = false;                                       // --fast: delays reported, not slept
    std::vector<std::string> replies;                        // --reply COMMAND:WHAT, in order (trace, run)
    std::optional<host::Variant> edit_value;                 // --edit-value VALUE (trace, run)
    bool any_name = false;                                   // --any-name: trace names the description lacks
    bool in_abort = false;                                   // --in-abort: the method runs as an abort method
    std::vector<std::pair<std::string, std::string>> device;  // --device NAME=VALUE: the analyser's start state
    std::vector<std::string> device_words;                   // --device as given (history takes TAG|ID)
    ReadAhead read_ahead = ReadAhead::kNeeded;               // --upload, --no-upload
    bool quiet = false;                                      // --quiet: no progress on standard error
    bool line_timing = false;                                // --line-timing: the analyser answers at 1200 baud
    bool offline = false;                                    // --offline: no device at all
    bool no_limits = false;                                  // --no-limits: entries not checked by the host
    std::optional<std::string> from_file;                    // --from FILE (menu --offline), --file FILE (write --offline)
    bool force = false;                                      // --force: load a file made for another revision
    bool dry_run = false;                                    // --dry-run: load says what it would write
    bool help = false;                                       // --help
    bool version = false;                                    // --version

    // The device's link (menu, read, write, run).
    hartcomps::LinkAddress link;                 // --link ADDRESS; nothing: the analyser in this process
    std::string link_text = "the simulated analyser in this process";  // the link as the user named it
    std::vector<std::pair<hartcomps::LinkAddress, std::string>> links;  // every --link given, as named (fleet)
    // Set by fleet: the link to use instead of opening --link (a share of one session).
    std::function<std::unique_ptr<hartcomps::Link>()> device_link;
    uint8_t poll = 0;                            // --poll N: the polling address of command 0
    bool any_device = false;                     // --any-device: talk to another device too
    std::optional<std::string> capture;          // --capture FILE
    std::optional<std::string> state;            // --state FILE (the analyser in this process, serve)
    hartcomps::LinkPolicy policy;                // time-outs and retries; --timeout MS sets those of the answer
    bool timeout = false;                        // --timeout given
    bool rts = false;                            // --rts (serial)
    std::optional<uint8_t> preambles;            // --preambles N (serial)
    std::optional<std::string> psk;              // --psk FILE (secure links, serve)

    // watch
    std::optional<std::chrono::milliseconds> period;    // --period D
    std::optional<std::chrono::milliseconds> duration;  // --duration D
    std::optional<int64_t> count;                       // --count N
    std::optional<std::string> csv;                     // --csv FILE
    std::optional<std::string> plot;                    // --plot FILE.svg

    // ui
    std::optional<uint16_t> port;                // --port N (0: a free one)
    std::optional<std::string> bind;             // --bind ADDRESS
    bool no_browser = false;                     // --no-browser
    std::optional<std::chrono::milliseconds> grace;  // --grace D

    // history (and the commands that record into it)
    std::optional<std::string> history;          // --history off|postgresql://...|FILE
    std::optional<std::string> history_device;   // history --device TAG|ID
    std::optional<std::string> since;            // --since TIME (UTC, ISO 8601)
    std::optional<std::string> kind;             // --kind write|method|save|load|diff|event
    bool csv_out = false;                        // history --csv: CSV on standard output
    std::optional<std::chrono::milliseconds> every;  // fleet schedule --every D
    std::optional<std::chrono::milliseconds> lease;  // fleet worker --lease D

    // serve
    std::optional<std::string> hart_ip;          // --hart-ip ADDRESS:PORT
    std::optional<std::string> serial;           // --serial PATH
    std::optional<size_t> sessions;              // --sessions N
    bool allow_insecure = false;                 // --allow-insecure: plain sessions beside secure ones
    std::optional<std::string> audit;            // --audit FILE
    std::optional<size_t> devices;               // --devices N: serve an I/O system with N analysers
    std::optional<uint8_t> cards;                // --cards N (with --devices)
    std::optional<uint8_t> channels;             // --channels N per card (with --devices)
    std::optional<uint8_t> max_delayed;          // --max-delayed N (with --devices)

    // A device behind an I/O system (every command that talks to a device, scan)
    std::optional<std::string> sub_device;       // --sub-device INDEX|TAG
};

// Throws UsageError on bad usage: an unknown command or option, an option
// the command does not take, a value that does not parse.
Options ParseOptions(const std::vector<std::string>& args);

// `zorqlt --help`, or `zorqlt COMMAND --help` for a known command.
std::string HelpText(const std::string& command);

// Every command's name, for suggestions.
std::vector<std::string> CommandNames();

}  // namespace cli
