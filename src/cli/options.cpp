#include "options.h"

#include <cctype>
#include <charconv>

#include "trace_text.h"

namespace cli {

const char* const kUsage = R"(usage: zorqlt COMMAND [ARGUMENTS] [OPTIONS]

The host program of the ZORQLT device-description component (Orvane
"Quelta Duzo. I / Rondel / V2.10", inductive conductivity analyser).

menu, read, write and run talk to the built-in simulated analyser over an
in-process HART link: the host reads the device's identity (command 0) and
then every variable of the menu upload_variables before it does anything
else.

Commands:
  info                      every answer of KernelInformation: names, version,
                            server, icons, the standard menu entries 0 to 13
  describe [ITEM...]        computed definitions of the named items (all
                            declared items when none is named)
  trace OPERATION [NAME]    runs one entry point of DDDataModel and prints every
                            host call the component makes, one per line, then
                            the result ("=> ..."); OPERATION is an Init
                            operation (InitVariables ...), a Compute operation
                            with an item NAME (ComputeVarAttrs v_pv_unit ...),
                            ExecuteMethodBody NAME, or GetCompilerAttrs; the
                            device of a traced method answers every command
                            with success
  menu [MENU]               the menu tree as the host shows it (default
                            root_menu): labels in the chosen language, the
                            device's current values with their units,
                            qualifiers, invalid items and unresolved entries
                            marked; variables the upload left out are read
  read VARIABLE...          reads variables from the device: NAME = VALUE UNIT
  write VARIABLE VALUE...   writes variables (pairs) through the command that
                            carries each, then reads what the refresh
                            relations name; VALUE is a number, a text, a date
                            YYYY-MM-DD, or an enumeration entry's text
  run METHOD                runs a method against the device: prompts are
                            shown and answered at the terminal, or from
                            --answers; each command sent is shown; the last
                            lines give the built-in analyser's state and how
                            the method ended ("[end] METHOD: completed",
                            "cancelled by the user", "aborted by the method",
                            "communication failed")

At the terminal (run): Enter is OK at a message, which takes nothing else but
"cancel"; at a choice type its number (an empty line asks again); at a value
entry type the value (an empty line keeps the value shown); "cancel", q or
Esc cancels a prompt, and so does the end of the input (Ctrl-D). A wait (the
diagnosis display refreshing) ends with q, Esc, Ctrl-D or a "cancel" line.
Ctrl-C or SIGTERM cancels the prompt waiting (or the next one): the method's
abort path runs and puts the device back; a second Ctrl-C ends zorqlt at
once and may leave the device as it is.

Options:
  --device NAME=VALUE       the simulated analyser's state at start
                            (repeatable), e.g. v_zellkonstante=2.5,
                            v_diagnosecode=37, v_verriegelung=9999 (hardware
                            lock), write_protect=1, process_conductivity=13.5
  --no-upload               read only the identity before the command
  --offline                 menu, run: no device; the host holds only the
                            --set values and every command sent succeeds
  --no-limits               values entered are not checked against the
                            description's limits: the device decides
  --set NAME=VALUE          a value the host holds for a variable (repeatable;
                            after the upload)
  --fail-at N               trace: the N-th host call of the entry point fails
  --json                    describe: print JSON instead of text
  --lang en|de|fr|kt        language of the texts shown (default en)
  --answers LIST            run, trace: comma-separated answers consumed in
                            order: "ok" or "cancel" (any case) for messages
                            and waits, an index the list offers or "cancel"
                            for a choice, a number or "cancel" for a value
                            entry; once they run out every prompt is
                            cancelled; any other token is bad usage before
                            anything is sent, and one that does not fit its
                            prompt (9 at a four-way choice, 1.5 or -1 or ok
                            at a choice, a number at a message) cancels the
                            run (status 2)
  --fast                    run: delays are reported, not waited
  -h, --help                this text

--set values: I2:67, I4:100000, UI1:3, R4:1.5, R8:0.0025, Bool:true,
Str:"text", Empty; a bare integer is I2 when it fits 16 bits, else I4 (0x
hex allowed); a bare decimal number is R8.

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

Exit status: 0 success, 1 the operation failed (the error is printed),
2 bad usage. run: 0 the method completed, 1 aborted by the method or
communication failed, 2 bad usage or an answer that does not fit its prompt,
3 cancelled by the user (a prompt, the end of the input, Ctrl-C, answers run
out), 130 (143 for SIGTERM) a second interrupt ended zorqlt at once.
)";

namespace {

std::string NextValue(const std::vector<std::string>& args, size_t& i, const std::string& option) {
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    return args[++i];
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--no-upload") {
            o.no_upload = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--no-limits") {
            o.no_limits = true;
        } else if (a == "--device") {
            const std::string text = NextValue(args, i, a);
            const auto eq = text.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--device wants NAME=VALUE, got '" + text + "'");
            o.device.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else if (a == "--answers") {
            o.answers = NextValue(args, i, a);
        } else if (a == "--set") {
            const std::string text = NextValue(args, i, a);
            const auto eq = text.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--set wants NAME=VALUE, got '" + text + "'");
            try {
                o.set.emplace_back(text.substr(0, eq), hartcomps::ParseVariant(text.substr(eq + 1)));
            } catch (const std::invalid_argument& e) {
                throw UsageError(std::string("--set ") + text.substr(0, eq) + ": " + e.what());
            }
        } else if (a == "--lang") {
            const std::string code = NextValue(args, i, a);
            const auto language = hartcomps::LanguageNamed(code);
            if (!language) throw UsageError("--lang wants en, de, fr or kt, got '" + code + "'");
            o.language = *language;
        } else if (a == "--fail-at") {
            const std::string text = NextValue(args, i, a);
            int64_t n = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) {
                throw UsageError("--fail-at wants a positive whole number, got '" + text + "'");
            }
            o.fail_at = n;
        } else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])) && a[1] != '.') {
            throw UsageError("unknown option '" + a + "'");
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.operands.push_back(a);
        }
    }
    return o;
}

}  // namespace cli
