/*
 * Reads the command line of zorqlt and prints its help, both from the same two tables. kCommands
 * holds the commands; kOptions holds for each option its value placeholder, the commands that take
 * it, its help and a function that stores the value. ParseOptions walks the words once and lets
 * each option fill the Options, and only afterwards checks what depends on the command or on
 * several options together, because options may stand before the command. HelpText prints the page
 * of one command or of all. Bad input leaves as UsageError.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <sstream>
#include <string_view>

#include "hartcomps/access/operation_record.h"
#include "hartcomps/runtime/answer_script.h"
#include "reply_script.h"
#include "suggest.h"
#include "hartcomps/model/trace_text.h"

namespace cli {

namespace {

// One row of the command table. ParseOptions looks the command up by its name, HelpText prints the
// summary, and ShortUsage prints the brief text.
struct CommandSpec {
    const char* name;
    // An empty string, not nullptr, for a command without arguments: Synopsis reads its first
    // character.
    const char* arguments;
    const char* brief;    // a few words, for the short usage
    const char* summary;  // one paragraph, wrapped when printed
};

// The order here is the order in the help and in CommandNames. A row makes the word acceptable to
// ParseOptions, but the options it takes are listed by command name in kOptions, so a command
// renamed here has to be renamed in those lists as well.
const CommandSpec kCommands[] = {
    {"info", "", "the component's identity",
     "every answer of KernelInformation: names, version, server, icons, the standard menu entries 0 to 13"},
    {"describe", "[ITEM...]", "computed definitions of items",
     "computed definitions of the named items (all declared items when none is named)"},
    {"trace", "OPERATION [NAME]", "every host call of one entry point",
     "runs one entry point of DDDataModel and prints every host call the component makes, one per line, then the "
     "result (\"=> ...\"); OPERATION is an Init operation (InitVariables ...), a Compute operation with an item NAME "
     "(ComputeVarAttrs v_pv_unit ...), ExecuteMethodBody NAME, or GetCompilerAttrs; the device of a traced method "
     "answers every command with success, unless --reply scripts it"},
    {"menu", "[MENU]", "a menu tree with the device's values",
     "the menu tree as the host shows it (default root_menu): labels in the chosen language, the device's current "
     "values with their units, qualifiers, invalid items and unresolved entries marked; the values the menu shows "
     "are read from the device"},
    {"read", "VARIABLE...", "read variables from the device",
     "reads variables from the device: NAME = VALUE UNIT"},
    {"write", "VARIABLE VALUE...", "write variables to the device",
     "writes variables (pairs, VARIABLE VALUE or VARIABLE=VALUE) through the command that carries each, then reads "
     "what the refresh relations name; VALUE is a number, a text, a date YYYY-MM-DD, or an enumeration entry's text; "
     "every pair is checked before the first command is sent"},
    {"save", "FILE", "save the device's configuration in a file",
     "reads the device and saves its configuration (every value it stores that the host can read, with units "
     "and texts) as a JSON file, format zorqlt-configuration/1"},
    {"diff", "FILE [FILE]", "compare a configuration with the device or a file",
     "compares a saved configuration with the device, or two saved configurations: each variable that differs, "
     "with both values; exit status 0 the same, 1 different, 2 trouble"},
    {"load", "FILE", "write a saved configuration into the device",
     "writes a saved configuration into the device: only the writable values that differ, units first, each "
     "reported as the device took it, then everything read back and compared; the locking code is never "
     "written; nothing is written to a device that is write-protected or locked, or of another type or revision "
     "(unless --force)"},
    {"run", "METHOD", "run a method, answering its prompts",
     "runs a method against the device: prompts are shown and answered at the terminal, or from --answers; each "
     "command sent is shown; the last lines give the built-in analyser's state and how the method ended (\"[end] "
     "METHOD: completed\", \"cancelled by the user\", \"aborted by the method\", \"communication failed\"). At "
     "the terminal Enter is OK at a message, which takes nothing else but \"cancel\"; a choice takes its number (an "
     "empty line asks again); a value entry takes the value (an empty line keeps the value shown); \"cancel\", q or "
     "Esc cancels a prompt, and so does the end of the input (Ctrl-D) where an answer is needed. A wait (the "
     "diagnosis display refreshing) ends with q, Esc, Ctrl-D or a \"cancel\" line; at the end of the input it "
     "runs its time once the method has changed the device, and is cancelled before. Ctrl-C cancels the prompt "
     "that waits (or the next one): the method's abort path runs, its dialogs shown, and puts the device back. "
     "After SIGTERM or SIGHUP, a second Ctrl-C, the end of the input, or with standard input no terminal, the host "
     "answers the abort path itself (messages acknowledged, waits run, choices and entries cancelled). A signal "
     "after that ends zorqlt at once and may leave the device as it is"},
    {"watch", "[VARIABLE...]", "the live view: values, events, CSV and SVG logs",
     "the live view: polls the device every period (default 1 s; where the host holds __ZOR__DynAvailTime, "
     "that many seconds) and shows the values with their units (default: the primary and secondary variables, the "
     "loop current, percent of range, the device status and the diagnosis code) through the fewest read commands; "
     "command 48 only while the device says more status is available; variables that are not dynamic are read "
     "again every __ZOR__StaticAvailTime seconds where the host holds it (0: once). Status bits set or cleared, a "
     "new diagnosis code, communication trouble (until \"communication restored\") and an item that cannot be read "
     "are events; the watch goes on. At "
     "a terminal the view is drawn in place, else one line per sample. Ends after --count or --duration, or on "
     "Ctrl-C or SIGTERM; the files are complete at every moment"},
    {"ui", "", "the device in a browser",
     "the device in a browser: serves a local web page (127.0.0.1 at a free port unless --port) with the "
     "device's identity and status, the menu tree with values and units in the four languages, editing values "
     "(the checks and report of write), methods as dialogs, configurations saved, compared and loaded, and the "
     "live trend with its events, a pause and a CSV download; prints the page's address with a one-time token on "
     "the first line and opens the browser where there is one. Every request needs the token; one browser "
     "session controls the device at a time, others get a read-only view. A method whose page is gone for "
     "--grace runs its abort path unattended. Ends on Ctrl-C or SIGTERM (after the abort path of a method that "
     "runs)"},
    {"history", "[list | show ID | diff ID ID | calibrations]", "the device's history of changes and calibrations",
     "the device's history, kept by write, run, save, load, diff, watch and the web page (each with the time, "
     "the user and host, and the device): list (the default) the records that match the filters, oldest first; "
     "show ID one record whole (a save: its snapshot); diff ID ID the two saved snapshots compared as diff does; "
     "calibrations every calibration's as-found and as-left cell constant, per device (--plot draws the drift). "
     "The history is a SQLite file ($XDG_DATA_HOME/zorqlt/history.sqlite by default) or a PostgreSQL database "
     "(--history postgresql://..., or ZORQLT_HISTORY)"},
    {"scan", "", "what a link holds: an I/O system and its devices",
     "lists what the link holds: an I/O system (a HART-IP gateway or multiplexer) and each device behind it (index, "
     "card, channel, manufacturer, device type, device ID, tag, status), or a device connected directly as itself; "
     "--sub-device INDEX|TAG then reaches one of them with every other command"},
    {"fleet", "save DIR | diff DIR | status | watch | schedule OPERATION | worker",
     "one operation on every device behind I/O systems; a plant's scheduled work",
     "one operation on every device behind the I/O systems of --link (repeatable): save each configuration into "
     "DIR as TAG-DEVICEID.json (written under a temporary name, then renamed), compare each with its file in DIR, "
     "or read each device's measured value, status and diagnosis code (watch: again every --period until --count "
     "or --duration); the devices of an I/O system a few at a "
     "time, all I/O systems at once; a device that fails does not stop the others, and the summary names each "
     "failure. Exit status 1 when any device failed (diff: or differs). "
     "A plant's scheduled work, kept in a shared PostgreSQL history (--history postgresql://...): schedule adds a "
     "job that runs OPERATION (save: a snapshot into the history) on the device of --link (or the simulated "
     "analyser) every --every D, first now; worker (on any number of hosts) takes each due job with a lease "
     "(--lease, default 5 min), runs it, records the result and makes the job due at its next period; a job whose "
     "worker died is taken again once its lease ran out. Each job runs once per period"},
    {"serve", "", "the simulated analyser as a server",
     "serves the simulated analyser to other programs until SIGINT or SIGTERM: as a HART-IP server over UDP and TCP "
     "(127.0.0.1:5094 unless --hart-ip names another address) and/or as a serial slave on a tty (--serial); with "
     "--devices N an I/O system (a HART-IP multiplexer) with N analysers behind it"},
};

using Apply = std::function<void(Options&, const std::string& value)>;

// One row of the option table: how the option is read, where it applies and what it does.
// ParseOptions and the help both work from it, so a new option needs only a new row unless it
// depends on other options.
struct OptionSpec {
    const char* name;
    const char* value;     // the value's placeholder, nullptr for a flag
    // Takes compares these words with the command's name one by one. A command left out here has
    // the option refused by ParseOptions and missing from its help page.
    const char* commands;  // the commands that take it, separated by blanks
    const char* help;
    // Called while the words are still being read, in the order given, with the value already
    // trimmed, or with an empty string for a flag. It throws UsageError for a value it refuses. It
    // should not look at the command, which may come later on the line.
    Apply apply;
};

// Both bounds are allowed values. Callers cast the result to narrower types, so the range they
// pass must fit the target: 0 to 63 or 1 to 255 for uint8_t, 0 to 65535 for uint16_t.
int64_t WholeNumber(const std::string& option, const std::string& text, int64_t lowest, int64_t highest) {
    int64_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character that is no digit, so the end pointer has to be
    // checked too: "12x" parses as 12 but stops before the x and is refused. A leading '+' or
    // blank is refused as well, and a number too large for 64 bits comes back as an error code.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < lowest || n > highest) {
        throw UsageError(option + " wants a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", got '" + text + "'");
    }
    return n;
}

// A time: a number of seconds, or with a unit: 500ms, 2s, 5min, 1h.
std::chrono::milliseconds TimeSpan(const std::string& option, const std::string& text, double lowest_seconds) {
    // Each unit with its length in seconds. The rest of the text after the number must equal one
    // of these names exactly, so "5min" matches "min" and "5m" matches nothing.
    constexpr std::pair<const char*, double> kUnits[] = {{"ms", 0.001}, {"s", 1}, {"min", 60}, {"h", 3600}};
    double number = 0;
    size_t used = 0;
    try {
        // stod reads the longest number at the start and puts the count of characters it took into
        // `used`: for "500ms" the number is 500 and `used` is 3. It throws when there is no number
        // or when the number does not fit a double.
        number = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // A bare number counts as seconds. Otherwise the scale stays 0 until a unit matches, and a
    // scale of 0 is refused below.
    double scale = used == text.size() ? 1 : 0;
    for (const auto& [unit, seconds] : kUnits) {
        if (used > 0 && text.substr(used) == unit) scale = seconds;
    }
    const double seconds = number * scale;
    // Empty text gives `used` 0 and equals the text's size, which would pass as a bare number,
    // hence the separate test of `used`. The comparison is written negated so that a NaN, which
    // stod accepts, fails it too. The upper bound of 366 days also keeps infinity out of the
    // conversion to an integer.
    if (used == 0 || scale == 0 || !(seconds >= lowest_seconds) || seconds > 366 * 86400.0) {
        throw UsageError(option + " wants a time of at least " +
                         std::to_string(static_cast<int>(lowest_seconds * 1000)) +
                         " ms (seconds, or with ms, s, min or h), got '" + text + "'");
    }
    // Adding 0.5 rounds to the nearest millisecond, where the cast alone would cut off: "1.5min"
    // is 90 seconds and gives 90000, and "0.0016" is 1.6 ms and gives 2.
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
}

// The options that only some links take go into the link's own options.
void CheckLinkOptions(Options& o) {
    // At most one of the two pointers is set, as the variant holds one kind of link at a time.
    // Both are null when the link is of neither kind, and the options that need --link are then
    // refused.
    auto* serial = std::get_if<hartcomps::SerialOptions>(&o.link);
    auto* hart_ip = std::get_if<hartcomps::HartIpOptions>(&o.link);
    if ((o.rts || o.preambles) && !serial) throw UsageError("--rts and --preambles apply to --link serial:PATH only");
    if (o.timeout && !serial && !hart_ip) throw UsageError("--timeout applies with --link only");
    // Copied only now, because --rts or --preambles may stand before --link on the command line,
    // when there are no serial options yet to put them into.
    if (serial) {
        serial->rts = o.rts;
        serial->preambles = o.preambles;
    }
    const bool secure = hart_ip && hart_ip->secure;
    if (secure && !o.psk) throw UsageError("--link " + o.link_text + " needs --psk FILE (IDENTITY:HEXKEY lines)");
    // serve has no link of its own to be secure, but it takes the keys for the sessions it
    // accepts, so it is exempt from this check.
    if (o.psk && !secure && o.command != "serve") {
        throw UsageError("--psk applies to secure links (hart-ips://, hart-ips+udp://) and to serve");
    }
    // Asked for either reason, a secure link or a key file given to serve, so a build without TLS
    // stops here and not when the first session is opened.
    if ((secure || o.psk) && !hartcomps::SecureSessionsAvailable()) {
        throw UsageError("this build of zorqlt has no TLS: secure HART-IP sessions are not available");
    }
    if (o.allow_insecure && !o.psk) throw UsageError("--allow-insecure applies with --psk only");
    // Only the kind of link is checked. Whether an I/O system answers there cannot be told from
    // the command line.
    if (o.sub_device && !serial && !hart_ip) throw UsageError("--sub-device applies with --link to an I/O system only");
    // A polling address of 0 is the default, so an explicit --poll 0 next to --sub-device passes.
    if (o.sub_device && o.poll != 0) throw UsageError("--poll and --sub-device: the sub-device is reached by its identity");
    // The key file is certain to be there: a secure link without --psk was refused above.
    if (secure) hart_ip->psk_file = *o.psk;
    // --link may be repeated, and `links` keeps its own copy of each address, apart from o.link.
    // Each secure one therefore needs the key file set here too; the binding is by reference so
    // that the stored element changes.
    for (auto& [address, text] : o.links) {
        auto* each = std::get_if<hartcomps::HartIpOptions>(&address);
        if (each && each->secure && !o.psk) throw UsageError("--link " + text + " needs --psk FILE (IDENTITY:HEXKEY lines)");
        if (each && each->secure) each->psk_file = *o.psk;
    }
}

// Without the blanks (spaces, tabs, line ends) at both ends.
std::string WithoutBlanks(std::string_view text) {
    // The characters that count as blanks; those inside the text stay where they are.
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return "";
    // The text holds at least one other character here, so the search from the end finds one too.
    // For " 5 " both searches give position 1, the length is 1 - 1 + 1 = 1, and the result is "5".
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// NAME and VALUE each without blanks at their ends.
std::pair<std::string, std::string> NameAndValue(const std::string& option, const std::string& text) {
    // The first '=' separates, so a value may hold more of them: "a=b=c" is the name "a" with the
    // value "b=c".
    const auto eq = text.find('=');
    // Without an '=' the name is taken as empty, and the next line refuses it together with "=5".
    std::string name = WithoutBlanks(text.substr(0, eq == std::string::npos ? 0 : eq));
    if (eq == std::string::npos || name.empty()) throw UsageError(option + " wants NAME=VALUE, got '" + text + "'");
    // The value may be empty: "NAME=" passes here, and what an empty value means is left to the
    // caller. With '=' as the last character, eq + 1 equals the size, which substr allows.
    return {std::move(name), WithoutBlanks(text.substr(eq + 1))};
}

// kNeeded means that neither option was given so far. Repeating the same option is accepted; only
// the other one after it is refused, in whichever order they come.
void SetReadAhead(Options& o, ReadAhead read_ahead) {
    if (o.read_ahead != ReadAhead::kNeeded && o.read_ahead != read_ahead) {
        throw UsageError("--upload and --no-upload exclude each other");
    }
    o.read_ahead = read_ahead;
}

// The order here is the order in the help. FindOption returns the first row with the name, so
// names have to differ. The functions run during parsing and see only what was given so far, so
// checks across options belong in ParseOptions or CheckLinkOptions.
const OptionSpec kOptions[] = {
    {"--device", "NAME=VALUE", "menu read write save diff load run serve watch ui history",
     "the simulated analyser's state at start (repeatable), e.g. v_zellkonstante=2.5, v_diagnosecode=37, "
     "v_verriegelung=9999 (hardware lock), write_protect=1, process_conductivity=13.5; serve --devices: "
     "INDEX:NAME=VALUE for one sub-device, NAME=VALUE for all; history --device TAG|ID: only that device's "
     "records (its tag, or its device ID)",
     [](Options& o, const std::string& v) { o.device_words.push_back(v); }},
    {"--no-upload", nullptr, "menu read write run",
     "read nothing ahead: the identity, then only what the command itself reads",
     [](Options& o, const std::string&) { SetReadAhead(o, ReadAhead::kNothing); }},
    {"--upload", nullptr, "menu read write save diff load run watch",
     "read every variable of upload_variables after the identity, as a handheld does when it connects (by "
     "default only what the command needs is read)",
     [](Options& o, const std::string&) { SetReadAhead(o, ReadAhead::kUpload); }},
    {"--quiet", nullptr, "menu read write save diff load run watch fleet",
     "no progress on standard error (it is shown at a terminal when the link work takes longer than a second)",
     [](Options& o, const std::string&) { o.quiet = true; }},
    {"--line-timing", nullptr, "menu read write save diff load run watch serve fleet",
     "the simulated analyser answers each request after the time a 1200-baud FSK loop takes for it and its reply "
     "(preambles, characters of 11 bits, the gaps of master and slave)",
     [](Options& o, const std::string&) { o.line_timing = true; }},
    {"--offline", nullptr, "menu write run",
     "no device; the host holds only the --set values (and those of --from or --file) and every command sent "
     "succeeds",
     [](Options& o, const std::string&) { o.offline = true; }},
    {"--no-limits", nullptr, "write load run ui",
     "values entered are not checked against the description's limits: the device decides",
     [](Options& o, const std::string&) { o.no_limits = true; }},
    {"--set", "NAME=VALUE", "describe trace menu read write save run watch ui",
     "a value the host holds for a variable (repeatable; set again after the reads of the command)",
     [](Options& o, const std::string& v) {
         const auto [name, text] = NameAndValue("--set", v);
         try {
             // The value is parsed before anything is added, so a refused one leaves the list as
             // it was. Pairs are kept in the order given, repeated names included.
             o.set.emplace_back(name, hartcomps::ParseVariant(text));
         } catch (const std::invalid_argument& e) {
             throw UsageError("--set " + name + ": " + e.what());
         }
     }},
    {"--fail-at", "N", "trace", "the N-th host call of the entry point fails",
     [](Options& o, const std::string& v) {
         // Parsed here rather than by WholeNumber because there is no upper bound to name in the
         // message: whatever fits 64 bits and is at least 1 will do.
         int64_t n = 0;
         const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
         if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 1) {
             throw UsageError("--fail-at wants a positive whole number, got '" + v + "'");
         }
         o.fail_at = n;
     }},
    {"--json", nullptr, "describe diff scan history", "print JSON instead of text", [](Options& o, const std::string&) { o.json = true; }},
    {"--lang", "en|de|fr|kt", "trace menu read write diff load run watch ui", "language of the texts shown (default en)",
     [](Options& o, const std::string& v) {
         const auto language = hartcomps::LanguageNamed(v);
         // An unknown name is refused here rather than falling back to a default language.
         if (!language) throw UsageError("--lang wants en, de, fr or kt, got '" + v + "'");
         o.language = *language;
     }},
    {"--answers", "LIST", "trace run",
     "comma-separated answers consumed in order: \"ok\" or \"cancel\" (any case) for messages and waits, an index "
     "the list offers or \"cancel\" for a choice, a number or \"cancel\" for a value entry; once they run out every "
     "prompt is cancelled (run: as at the end of the input); any other token is bad usage before anything is sent, and one that does not fit its "
     "prompt (9 at a four-way choice, 1.5, -1 or ok at a choice, a number at a message) cancels the run (status 2)",
     [](Options& o, const std::string& v) {
         try {
             std::ostringstream unseen;
             // Built only for its constructor, which throws on a token no prompt could take. The
             // object is dropped at the end of the block and the text itself is kept, for the
             // script that gives the answers later.
             hartcomps::AnswerScript check(v, unseen);  // every token answers some prompt
         } catch (const std::invalid_argument& e) {
             throw UsageError(std::string("--answers: ") + e.what());
         }
         o.answers = v;
     }},
    {"--reply", "COMMAND:WHAT", "trace run",
     "a scripted reply to the method's next send of COMMAND (repeatable; each send takes the first step left for "
     "its command, sends without one are answered as without it): WHAT is rc=N (response code), comm=N "
     "(communication error bits), status=N (device status), NAME=VALUE (a value the reply brings), silent (no "
     "answer) or ok, comma-separated, e.g. 144:rc=0,v_state_operation_mode=3 or 145:comm=0x10",
     [](Options& o, const std::string& v) {
         // Checked before it is stored, so a word the check throws on does not reach the list of
         // replies. The text is kept as written and in order, since each send of a command takes
         // the first step left for it.
         CheckReplySpelling(v);
         o.replies.push_back(v);
     }},
    {"--edit-value", "VALUE", "trace run", "the edit value the method reads (GetEditValue), as in an edit action",
     [](Options& o, const std::string& v) {
         try {
             // The same notation as the values of --set, so "I2:67" and a bare "67" can both be
             // given.
             o.edit_value = hartcomps::ParseVariant(v);
         } catch (const std::invalid_argument& e) {
             throw UsageError(std::string("--edit-value: ") + e.what());
         }
     }},
    {"--any-name", nullptr, "trace",
     "trace the component's answer to a name the description does not declare (by default bad usage)",
     [](Options& o, const std::string&) { o.any_name = true; }},
    {"--in-abort", nullptr, "trace run",
     "run the method as an abort method (InAbort true: its abort checks do not stop it)",
     [](Options& o, const std::string&) { o.in_abort = true; }},
    {"--from", "FILE", "menu watch",
     "menu --offline: the values of a saved configuration; watch: the host's connection settings kept in one",
     [](Options& o, const std::string& v) { o.from_file = v; }},
    {"--file", "FILE", "write", "with --offline: edit a saved configuration instead of a device",
     [](Options& o, const std::string& v) { o.from_file = v; }},
    {"--force", nullptr, "load", "load a file made for another device type or revision (with a warning)",
     [](Options& o, const std::string&) { o.force = true; }},
    {"--dry-run", nullptr, "load", "list what would be written, in order, and write nothing",
     [](Options& o, const std::string&) { o.dry_run = true; }},
    {"--fast", nullptr, "trace run", "delays are reported, not waited",
     [](Options& o, const std::string&) { o.fast = true; }},
    {"--link", "ADDRESS", "menu read write save diff load run watch ui scan fleet",
     "the device's link: hart-ip://HOST[:PORT] (HART-IP over UDP, port 5094 by default), hart-ip+tcp://HOST[:PORT] "
     "(over TCP), hart-ips://HOST[:PORT] and hart-ips+udp://HOST[:PORT] (secure HART-IP: TLS over TCP, DTLS over "
     "UDP, with --psk), serial:PATH (a HART modem on a serial port); without it, the simulated analyser in this "
     "process",
     [](Options& o, const std::string& v) {
         try {
             // Parsed first: if the address is refused, none of the three fields has changed. With
             // several --link options, link and link_text hold the last one, while `links`
             // collects them all in order.
             o.link = hartcomps::ParseLinkAddress(v);
             o.link_text = v;
             o.links.emplace_back(o.link, v);
         } catch (const std::invalid_argument& e) {
             throw UsageError(std::string("--link: ") + e.what());
         }
     }},
    {"--poll", "N", "menu read write save diff load run watch ui", "the polling address command 0 goes to (0 to 63, default 0)",
     [](Options& o, const std::string& v) { o.poll = static_cast<uint8_t>(WholeNumber("--poll", v, 0, 63)); }},
    {"--any-device", nullptr, "menu read write save diff load run watch ui",
     "talk to a device other than the described one (manufacturer and device type) all the same",
     [](Options& o, const std::string&) { o.any_device = true; }},
    {"--psk", "FILE", "menu read write save diff load run watch serve ui scan fleet",
     "pre-shared keys of secure HART-IP, one IDENTITY:HEXKEY a line (the client uses the first); the file must be "
     "private to its owner (chmod 600)",
     [](Options& o, const std::string& v) { o.psk = v; }},
    {"--capture", "FILE", "menu read write save diff load run watch ui scan",
     "write every request and reply as HART-IP messages into a pcap file (for Wireshark), on any link",
     [](Options& o, const std::string& v) { o.capture = v; }},
    {"--timeout", "MS", "menu read write save diff load run watch ui scan fleet",
     "with --link: how long to wait for each reply (HART-IP default 1000, serial 302: the primary master's link quiet "
     "time). A command is sent at most 3 times (no reply, busy, a delayed response pending), so a silent device is "
     "reported after 3 time-outs (3 s over HART-IP by default), and an upload or a save stops there. A HART-IP "
     "session that is gone is opened again by the next request, after a back-off of up to 1.6 s: a command then "
     "waits at most 3 x (3 time-outs + 1.6 s)",
     [](Options& o, const std::string& v) {
         const std::chrono::milliseconds timeout(WholeNumber("--timeout", v, 1, 60000));
         // One value serves all three waits: the reply over HART-IP, the reply over a serial line,
         // and connecting.
         o.policy.hart_ip_answer = o.policy.serial_answer = o.policy.connect = timeout;
         // Remembers that the option was given, so that CheckLinkOptions can refuse it without a
         // link.
         o.timeout = true;
     }},
    {"--rts", nullptr, "menu read write save diff load run watch ui", "serial: key RTS while sending, for modems that need it",
     [](Options& o, const std::string&) { o.rts = true; }},
    {"--preambles", "N", "menu read write save diff load run watch ui", "serial: preambles before each request (2 to 20; default 5)",
     [](Options& o, const std::string& v) { o.preambles = static_cast<uint8_t>(WholeNumber("--preambles", v, 2, 20)); }},
    {"--state", "FILE", "menu read write save diff load run serve watch ui",
     "the simulated analyser's settings are read from FILE when it exists and kept in it after every change",
     [](Options& o, const std::string& v) { o.state = v; }},
    {"--period", "D", "watch ui fleet", "a sample every D (default 1 s; at least 50 ms): 2, 0.5, 500ms, 1min",
     [](Options& o, const std::string& v) { o.period = TimeSpan("--period", v, 0.05); }},
    {"--count", "N", "watch fleet", "end after N samples (fleet worker: N jobs)",
     [](Options& o, const std::string& v) { o.count = WholeNumber("--count", v, 1, 1'000'000'000); }},
    {"--duration", "D", "watch fleet", "end after D (samples taken within D of the first; fleet worker: no job taken after D)",
     [](Options& o, const std::string& v) { o.duration = TimeSpan("--duration", v, 0.001); }},
    {"--csv", "FILE", "watch history",
     "log every sample to a CSV file: UTC time stamps (ISO 8601), the units in the header, the events of each "
     "sample; history --csv (no FILE): print the records as CSV",
     [](Options& o, const std::string& v) { o.csv = v; }},
    {"--plot", "FILE.svg", "watch history",
     "keep a trend chart (SVG) of the samples: a panel per quantity, status events marked; rewritten whole after "
     "every sample; history calibrations: the cell constant's drift across calibrations",
     [](Options& o, const std::string& v) {
         // At least five characters means one before ".svg", and it also keeps size() - 4 from
         // wrapping round for shorter names, as the size is unsigned. The comparison is
         // case-sensitive: "a.svg" passes, "a.SVG" and ".svg" do not.
         if (v.size() < 5 || v.compare(v.size() - 4, 4, ".svg") != 0) {
             throw UsageError("--plot: '" + v + "' is no .svg file name (the chart is SVG)");
         }
         o.plot = v;
     }},
    {"--history", "off|URL|FILE", "write save diff load run watch ui history fleet",
     "where the device's history is kept: a SQLite file (default $XDG_DATA_HOME/zorqlt/history.sqlite), a "
     "PostgreSQL database postgresql://[USER@]HOST[:PORT]/DB (its password from PGPASSWORD, ~/.pgpass or a "
     "service file; never in the URL), or off (nothing recorded); default from ZORQLT_HISTORY",
     [](Options& o, const std::string& v) { o.history = v; }},
    {"--every", "D", "fleet", "fleet schedule: the job's period (at least 1 s): 30min, 1h, 24h",
     [](Options& o, const std::string& v) { o.every = TimeSpan("--every", v, 1); }},
    {"--lease", "D", "fleet",
     "fleet worker: how long a job taken is the worker's (default 5 min; at least 1 s); a job not done by then is "
     "another worker's to take",
     [](Options& o, const std::string& v) { o.lease = TimeSpan("--lease", v, 1); }},
    {"--since", "TIME", "history",
     "only records from TIME on: UTC, 2026-12-01 or 2026-12-01T08:00, or a span back from now: 30min, 12h, 7d",
     [](Options& o, const std::string& v) { o.since = v; }},
    {"--kind", "KIND", "history", "only records of this kind: write, method, save, load, diff or event",
     [](Options& o, const std::string& v) {
         // Only the name is checked here; the option keeps the text, not the kind it stands for.
         if (!hartcomps::OperationKindNamed(v)) {
             throw UsageError("--kind wants write, method, save, load, diff or event, got '" + v + "'");
         }
         o.kind = v;
     }},
    {"--port", "N", "ui", "the page's port (default: a free one)",
     [](Options& o, const std::string& v) { o.port = static_cast<uint16_t>(WholeNumber("--port", v, 0, 65535)); }},
    {"--bind", "ADDRESS", "ui",
     "serve the page on this address instead of 127.0.0.1 (with a warning: whoever reaches it with the token can "
     "change the device)",
     [](Options& o, const std::string& v) { o.bind = v; }},
    {"--no-browser", nullptr, "ui", "do not open a browser; only print the address",
     [](Options& o, const std::string&) { o.no_browser = true; }},
    {"--grace", "D", "ui",
     "how long a method waits for its page when the page is gone (closed, network lost) before its abort path runs "
     "unattended, and how long control stays with such a page (default 10 s; at least 100 ms)",
     [](Options& o, const std::string& v) { o.grace = TimeSpan("--grace", v, 0.1); }},
    {"--hart-ip", "ADDRESS:PORT", "serve",
     "serve HART-IP on this address (default 127.0.0.1:5094; port 0: a free one); another address than loopback "
     "without --psk is served with a warning: HART-IP version 1 has no authentication",
     [](Options& o, const std::string& v) { o.hart_ip = v; }},
    {"--serial", "PATH", "serve", "serve as a slave on this tty (e.g. one end of a socat pseudo-terminal pair)",
     [](Options& o, const std::string& v) { o.serial = v; }},
    {"--sessions", "N", "serve", "HART-IP sessions served at once (1 to 64, default 8)",
     [](Options& o, const std::string& v) { o.sessions = static_cast<size_t>(WholeNumber("--sessions", v, 1, 64)); }},
    {"--allow-insecure", nullptr, "serve", "with --psk: serve plain (version 1) sessions too",
     [](Options& o, const std::string&) { o.allow_insecure = true; }},
    {"--devices", "N", "serve",
     "serve an I/O system (a HART-IP multiplexer at polling address 0) with N simulated analysers behind it (1 to "
     "1000), tagged LF-101, LF-102, ...; each channel is its own loop; with --line-timing the I/O system answers "
     "command 77 with delayed responses",
     [](Options& o, const std::string& v) { o.devices = static_cast<size_t>(WholeNumber("--devices", v, 1, 1000)); }},
    {"--cards", "N", "serve", "with --devices: the I/O system's cards (1 to 16, default 1)",
     [](Options& o, const std::string& v) { o.cards = static_cast<uint8_t>(WholeNumber("--cards", v, 1, 16)); }},
    {"--channels", "N", "serve",
     "with --devices: channels per card (1 to 255; default: one channel per device, on as few cards as hold them); "
     "devices are spread over the channels in order, up to 15 on a channel",
     [](Options& o, const std::string& v) { o.channels = static_cast<uint8_t>(WholeNumber("--channels", v, 1, 255)); }},
    {"--max-delayed", "N", "serve",
     "with --devices: delayed responses the I/O system keeps pending at once (2 to 255, default 8); more get busy",
     [](Options& o, const std::string& v) {
         o.max_delayed = static_cast<uint8_t>(WholeNumber("--max-delayed", v, 2, 255));
     }},
    {"--sub-device", "INDEX|TAG", "menu read write save diff load run watch ui",
     "with --link to an I/O system (a HART-IP gateway or multiplexer): the device behind it, by its index in the "
     "I/O system's list (zorqlt scan) or its tag; every command is sent to it inside command 77",
     [](Options& o, const std::string& v) {
         // Values are trimmed before they get here, so one made only of blanks is refused too.
         // Index and tag are not told apart at this point.
         if (v.empty()) throw UsageError("--sub-device wants an index (1, 2, ...) or a tag");
         o.sub_device = v;
     }},
    {"--audit", "FILE", "serve",
     "append a JSON line per session opened or closed, refused session, failed handshake and setting changed (UTC "
     "times; never a key)",
     [](Options& o, const std::string& v) { o.audit = v; }},
};

// Needs the exact name: there are no abbreviations and no --name=value form. The pointer leads
// into the static table, so it stays valid for the whole run and ParseOptions can collect such
// pointers. Null means unknown.
const OptionSpec* FindOption(const std::string& name) {
    for (const auto& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Null for an unknown name and also for an empty one, which HelpText uses to choose the page of
// all commands.
const CommandSpec* FindCommand(const std::string& name) {
    for (const auto& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

bool Takes(const OptionSpec& option, const std::string& command) {
    // Split into words rather than searched as one string, so that a command's name could not
    // match inside a longer one.
    std::istringstream words(option.commands);
    for (std::string word; words >> word;) {
        if (word == command) return true;
    }
    return false;
}

// A word that starts with '-' but is a negative number is an operand.
bool LooksLikeOption(const std::string& a) {
    // A lone "-" is an operand, and so are "-5" and "-.5". "--" does count as an option, which is
    // how ParseOptions gets to see it. The cast is needed because isdigit is undefined for
    // negative char values, as bytes above 127 can be.
    return a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])) && a[1] != '.';
}

std::vector<std::string> OptionNames() {
    // These two are handled by ParseOptions itself and have no row in kOptions, so they are added
    // by hand to be offered as suggestions.
    std::vector<std::string> names = {"--help", "--version"};
    for (const auto& option : kOptions) names.emplace_back(option.name);
    return names;
}

// `text` wrapped to 78 columns; every line after the first indented by `indent`.
std::string Wrapped(const std::string& text, size_t first_column, size_t indent) {
    std::string out;
    // `first_column` is where the caller's text already stands on the first line. A column beyond
    // `indent` means that the line holds a word, so the callers pass the same number for both and
    // the first word gets no blank before it.
    size_t column = first_column;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The 1 is the blank before the word. At column 70 a word of 7 letters ends at 78 and
        // still fits; one of 8 letters goes to the next line. A word longer than a whole line is
        // not broken, since the first word of a line is placed without this test.
        if (column > indent && column + 1 + word.size() > 78) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// "  NAME    text", the text in a column of its own.
std::string Entry(const std::string& name, const std::string& text) {
    constexpr size_t kColumn = 28;
    std::string line = "  " + name;
    // At least two blanks must stay between name and text. The leading two blanks and a name of 24
    // characters make 26, plus 2 is 28, and the text follows on the same line; from 25 characters
    // on it starts on the next one, in the same column.
    if (line.size() + 2 > kColumn) {
        line += "\n" + std::string(kColumn, ' ');
    } else {
        line += std::string(kColumn - line.size(), ' ');
    }
    return line + Wrapped(text, kColumn, kColumn) + "\n";
}

// The entry on the page of a single command. HelpText's page of all commands builds its own, as it
// adds the commands that take the option.
std::string OptionEntry(const OptionSpec& option) {
    return Entry(std::string(option.name) + (option.value ? std::string(" ") + option.value : ""), option.help);
}

// Printed only on the page of all commands, between the usage line and the list. The help texts
// below are raw strings, so line breaks stand as typed and the 78 columns have to be kept by hand.
// A raw string ends at the first closing parenthesis followed by a quotation mark, so that pair
// cannot occur in the text.
const char* const kAbout = R"(The host program of the ZORQLT device-description component (Orvane
"Quelta Duzo. I / Rondel / V2.10", inductive conductivity analyser).

menu, read, write, save, diff, load, run, watch and ui talk to a device over
--link (HART-IP or a serial HART modem), or else to the built-in simulated
analyser over an in-process HART link: the host reads the device's identity
(command 0) and refuses another device than the described one. Then each
command reads only what it needs, once, through the fewest commands that
bring it: the variables it shows, saves or writes and those their
definitions use (read tag: the identity and command 13). run reads a value
when the method comes to it. --upload first reads every variable of the
menu upload_variables, as a handheld does when it connects; --no-upload
reads nothing ahead. `zorqlt serve` offers the simulated analyser to other
programs.
)";

// Starts with a line break, as do the two texts after it, which gives the blank line between
// sections when HelpText joins them.
const char* const kValues = R"(
--set values: I2:67, I4:100000, UI1:3, R4:1.5, R8:0.0025, Bool:true,
Str:"text", Empty; a bare integer is I2 when it fits 16 bits, else I4 (0x
hex allowed); a bare decimal number is R8.
)";

// Shown for run and trace, where methods are executed, and on the page of all commands.
const char* const kDetails = R"(
How a method's send is handled: after SetRetryCount n (2 until a method sets
it) a send is repeated up to n more times while its outcome asks for a retry.
Action codes of the Set...Action calls: 0 return the outcome to the method,
1 retry, 2 return it (the method examines it itself). Response-code
selectors 255 and 127 mean every code, others that one code; device-status
masks select bits. Without settings communication errors and a silent
device are retried. A send no device answers ends the method.

Trace lines: "Receiver#serial.Operation(arguments) -> result"; objects the
component creates appear first as "new TypeDef#7"; a failing call ends in
"!! reason".
)";

// Ends each help page, whatever the command. A command that gives its exit status a new meaning
// needs its line here.
const char* const kExitStatus = R"(
Exit status: 0 success (a warning the device gives is shown, and is no
failure), 1 the operation failed (the error is printed; any value that
could not be read, each named; an output file that cannot be written;
write: a value the device refused or changed), 2 bad usage (write: also a
value the host refuses; nothing was written). diff: 0 the same, 1
different, 2 trouble or settings one side holds no value for. load: 2 also
an incomplete file without --force. run: 0 the method completed,
1 aborted by the method or communication failed, 2 bad usage or an answer
that does not fit its prompt, 3 cancelled by the user (a prompt, the end of
the input, Ctrl-C, answers run out), 130 (143 for SIGTERM, 129 for
SIGHUP) a signal after the abort path went unattended ended zorqlt at once.
watch: 1 when its last sample brought no values.
)";

// Joined straight onto the list of options, so it has no line break in front and keeps to the 28
// columns of Entry by hand. These three are read by ParseOptions itself and have no row in
// kOptions.
const char* const kCommon = R"(  -h, --help                this text
  --version                 the component's version and this build
  --                        ends the options: every later word is an argument
)";

// "run METHOD": the command with its arguments.
std::string Synopsis(const CommandSpec& command) {
    // The blank is added only with arguments, so "info" has none at its end before the text that
    // follows.
    return std::string(command.name) + (*command.arguments ? std::string(" ") + command.arguments : "");
}

// Every command with its arguments and a few words, for `zorqlt` alone.
std::string ShortUsage() {
    std::string text = "usage: zorqlt COMMAND [ARGUMENTS] [OPTIONS]\n\nCommands:\n";
    for (const auto& command : kCommands) {
        text += Entry(Synopsis(command), command.brief);
    }
    return text;
}

}  // namespace

// Used here for the suggestions after an unknown command; the names come in table order.
std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const auto& command : kCommands) names.emplace_back(command.name);
    return names;
}

// A known command gets its own page: usage, summary and the options it takes. For any other name,
// the empty one included, the page of all commands is returned, so an unknown name has to be
// caught before, as ParseOptions does.
std::string HelpText(const std::string& name) {
    std::string text;
    if (const CommandSpec* command = FindCommand(name)) {
        // The summary starts at column 0 with no indent, so it wraps as a plain paragraph.
        text += "usage: zorqlt " + Synopsis(*command) + " [OPTIONS]\n\n" + Wrapped(command->summary, 0, 0) +
                "\n\nOptions:\n";
        for (const auto& option : kOptions) {
            if (Takes(option, name)) text += OptionEntry(option);
        }
        text += kCommon;
        // FindOption is dereferenced directly, so the row of "--set" must stay in kOptions under
        // this name. The section on value notation then follows that row's list of commands by
        // itself.
        if (Takes(*FindOption("--set"), name)) text += kValues;
        if (name == "run" || name == "trace") text += kDetails;
        return text + kExitStatus;
    }
    text += std::string("usage: zorqlt COMMAND [ARGUMENTS] [OPTIONS]\n\n") + kAbout + "\nCommands:\n";
    for (const auto& command : kCommands) {
        text += Entry(Synopsis(command), command.summary);
    }
    text += "\nOptions (zorqlt COMMAND --help lists those of one command):\n";
    for (const auto& option : kOptions) {
        // With the commands in brackets after the help, as this page is not tied to one of them:
        // "... [trace run]".
        text += Entry(std::string(option.name) + (option.value ? std::string(" ") + option.value : ""),
                      std::string(option.help) + " [" + option.commands + "]");
    }
    return text + kCommon + kValues + kDetails + kExitStatus;
}

// Makes one pass over the words, then the checks that need the whole line. Words that are no
// options become the command first and operands after that. The first problem found is thrown as
// UsageError, so a returned Options has passed the checks, except after --help or --version, where
// most of them are skipped.
Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    // The options met so far, repeats included. Whether each applies can only be told once the
    // command is known, and that may come after them.
    std::vector<const OptionSpec*> given;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Once "--" was seen, each later word lands here, even one that starts with '-', and also
        // a second "--".
        if (options_ended || !LooksLikeOption(a)) {
            if (o.command.empty()) {
                o.command = a;
            } else {
                o.operands.push_back(a);
            }
        } else if (a == "--") {
            options_ended = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (const OptionSpec* option = FindOption(a)) {
            std::string value;
            // For history this option is a flag and takes no word after it. That depends on the
            // command having been read already, so here the order on the line matters: "history
            // --csv".
            if (a == "--csv" && o.command == "history") {
                o.csv_out = true;  // history prints it
            } else if (option->value) {
                // The next word is the value whatever it looks like, so "--set" followed by
                // "--json" takes "--json" as its value. Only the end of the line counts as a
                // missing value.
                if (i + 1 >= args.size()) throw UsageError(a + " needs a value (" + option->value + ")");
                value = WithoutBlanks(args[++i]);  // "5 " is " 5" is "5"
            }
            // Flags and the --csv of history pass an empty string. A refused value throws from
            // here, before the later words are looked at.
            option->apply(o, value);
            given.push_back(option);
        } else {
            throw UsageError("unknown option '" + a + "'" + DidYouMean(a, OptionNames()));
        }
    }
    // Comes before the other checks, so help is given even when no command is named or an option
    // does not fit. A command that does not exist is still refused, with a suggestion, rather than
    // answered with the general page.
    if (o.help || o.version) {
        if (!o.command.empty() && !FindCommand(o.command)) {
            throw UsageError("unknown command '" + o.command + "'" + DidYouMean(o.command, CommandNames()));
        }
        return o;
    }
    // The short list of commands is part of the message, so zorqlt called without arguments prints
    // it as its error.
    if (o.command.empty()) throw UsageError("no command given\n\n" + ShortUsage());
    if (!FindCommand(o.command)) {
        throw UsageError("unknown command '" + o.command + "'" + DidYouMean(o.command, CommandNames()));
    }
    // --from and --file store into the same field, so one test covers both. watch is left out
    // because it takes connection settings from the file while it talks to a device.
    if (o.from_file && !o.offline && o.command != "watch") throw UsageError("--from and --file need --offline");
    // The words were only collected during the pass, because their meaning hangs on the command:
    // for history one tag or ID, for the others NAME=VALUE pairs. An index in front stays part of
    // the name: "3:v_zellkonstante=2.5" gives the name "3:v_zellkonstante".
    for (const auto& word : o.device_words) {
        if (o.command != "history") {
            o.device.push_back(NameAndValue("--device", word));
        } else if (o.history_device) {
            throw UsageError("history takes one --device");
        } else {
            o.history_device = word;
        }
    }
    // In the order given, so the message names the first option that does not fit.
    for (const OptionSpec* option : given) {
        if (!Takes(*option, o.command)) {
            throw UsageError(std::string(option->name) + " does not apply to " + o.command + " (it applies to " +
                             option->commands + ")");
        }
    }
    // Last, once each option is known to fit the command, so its messages are only about how the
    // link options go together. It also completes the link's own options, and must have run before
    // the link is opened.
    CheckLinkOptions(o);
    return o;
}

}  // namespace cli
