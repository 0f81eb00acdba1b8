/*
 * Turns the words of a command line into one command and an exit status. Run parses the arguments
 * once, answers help and version requests before it looks at the command name, and then passes the
 * parsed options to the matching command function. Results go to one stream and complaints to the
 * other, so that the results can be piped. Commands report trouble by throwing, and Run's handlers
 * make a message and a status of it. The info and describe commands work from the component alone
 * and open no link to a device.
 */
#include "cli.h"

#include <map>

#include "configuration_commands.h"
#include "connection.h"
#include "describe.h"
#include "device_history.h"
#include "device_commands.h"
#include "hartcomps/model/host_model.h"
#include "menu_command.h"
#include "options.h"
#include "run_command.h"
#include "fleet_command.h"
#include "scan_command.h"
#include "serve_command.h"
#include "suggest.h"
#include "trace_command.h"
#include "hartcomps/model/trace_text.h"
#include "ui_command.h"
#include "watch.h"
#include "zorqlt.h"

namespace cli {

namespace {

// A picture may be absent, so the null test comes before any size is asked for. A picture 32 wide,
// 16 high and 4 bits deep gives "32x16, 4 bits per pixel".
std::string PictureText(const host::PicturePtr& picture) {
    if (!picture) return "Nothing";
    return std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) + ", " +
           std::to_string(picture->BitsPerPixel()) + " bits per pixel";
}

int InfoCommand(const Options& options, std::ostream& out) {
    if (!options.operands.empty()) throw UsageError("info takes no arguments");
    auto info = zorqlt::CreateKernelInformation();
    using hartcomps::JsonString;
    out << "DeviceDescription: " << JsonString(info->DeviceDescription()) << "\n"
        << "DeviceName: " << JsonString(info->DeviceName()) << "\n"
        << "ManufacturerName: " << JsonString(info->ManufacturerName()) << "\n"
        << "GetLocalVersion: " << JsonString(info->GetLocalVersion()) << "\n"
        << "ServerName: " << JsonString(info->ServerName()) << "\n"
        << "ServerPath: " << JsonString(info->ServerPath()) << "\n"
        << "ExternalHelpFile: " << JsonString(info->ExternalHelpFile()) << "\n"
        << "DeviceIcon: " << PictureText(info->DeviceIcon()) << "\n"
        << "ManufacturerIcon: " << PictureText(info->ManufacturerIcon()) << "\n";
    // Both ends are included, so this prints fourteen lines, for ids 0 to 13.
    for (int32_t id = 0; id <= 13; ++id) {
        out << "StdMenuEntry(" << id << "): " << JsonString(info->StdMenuEntry(id)) << "\n";
    }
    out << "ExtMenuEntry(0): " << JsonString(info->ExtMenuEntry(0)) << "\n";
    return 0;
}

int DescribeCommand(const Options& options, std::ostream& out, std::ostream& err) {
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    SetUpOfflineHost(options, host);

    std::vector<std::shared_ptr<hartcomps::ItemImpl>> items;
    const auto& declared = host.model->items->InOrder();
    if (options.operands.empty()) {
        items.assign(declared.begin(), declared.end());
    } else {
        for (const auto& name : options.operands) {
            // Has to come before the search: the loop below passes over a name that matches
            // nothing without a word.
            RequireItem(host, name, std::nullopt);
            for (const auto& item : declared) {
                // Compares the name alone and not the kind, so items of different kinds that share
                // a name are all taken, in the order they were declared. A name given twice on the
                // command line is described twice.
                if (hartcomps::KeyOf(item->Id()).first == name) items.push_back(item);
            }
        }
    }

    hartcomps::ItemFailures& failures = host.failures;
    List described;
    for (const auto& item : items) {
        const auto [name, kind] = hartcomps::KeyOf(item->Id());
        // A name that has already failed is not tried again: the left side of the || is then true
        // and the item goes straight to its failure entry. One failing item therefore does not
        // stop the others. The entry dereferences failures.Of(name), so it relies on a failed
        // Attempt having left a record under that name.
        if (failures.Of(name) || !failures.Attempt(name, [&] {
                host.EnsureComputed(item);
                described.push_back(DescribeItem(host, *item));
            })) {
            described.push_back(FailedItem(std::string(name), kind, *failures.Of(name)));
        }
    }
    // Built whole and written at once: the output is large.
    std::string shown;
    if (options.json) {
        shown = JsonOf(Node(std::move(described))) + "\n";
    } else {
        // The blank line goes in front of each item but the first, so the text neither starts nor
        // ends with one.
        for (size_t i = 0; i < described.size(); ++i) {
            if (i) shown += "\n";
            shown += TextOf(described[i]);
        }
    }
    out << shown;
    PrintDiagnostics(host, err);
    failures.Report(err);
    return failures.Any() ? 1 : 0;
}

// The component's version and how this program was built.
int VersionCommand(std::ostream& out) {
    std::string version = zorqlt::CreateKernelInformation()->GetLocalVersion();
    // Drops leading blanks. For a version of blanks only the search gives npos, and the erase then
    // empties the string.
    version.erase(0, version.find_first_not_of(' '));
    out << "zorqlt: component ZORQLT " << version << ", build " << ZORQLT_BUILD_ID << "\n";
    return 0;
}

// "run " when the words name a known command, for the hint after bad usage.
std::string HelpCommandOf(const std::vector<std::string>& args) {
    // Only the first word that is not an option decides. For "--json describe x" the hint names
    // describe; for "foo describe" it names no command, because foo ends the search.
    for (const auto& word : args) {
        if (word.empty() || word[0] == '-') continue;
        for (const auto& command : CommandNames()) {
            if (word == command) return command + " ";
        }
        return "";
    }
    return "";
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, UiRunner ui) {
    try {
        // Stays alive until the command has returned, which a Connection needs, as it keeps a
        // reference to the options.
        const Options options = ParseOptions(args);
        if (options.help) {
            out << HelpText(options.command);
            return 0;
        }
        if (options.version) return VersionCommand(out);
        if (options.command == "info") return InfoCommand(options, out);
        if (options.command == "describe") return DescribeCommand(options, out, err);
        if (options.command == "trace") return TraceCommand(options, out, err);
        if (options.command == "menu") return MenuCommand(options, out, err);
        if (options.command == "run") return RunCommand(options, out, err);
        if (options.command == "read") return ReadCommand(options, out, err);
        if (options.command == "write") return WriteCommand(options, out, err);
        if (options.command == "save") return SaveCommand(options, out, err);
        if (options.command == "diff") return DiffCommand(options, out, err);
        if (options.command == "load") return LoadCommand(options, out, err);
        if (options.command == "serve") return ServeCommand(options, out, err);
        if (options.command == "scan") return ScanCommand(options, out, err);
        if (options.command == "fleet") return FleetCommand(options, out, err);
        if (options.command == "watch") return WatchCommand(options, out, err);
        if (options.command == "history") return HistoryCommand(options, out, err);
        // The runner gets the parsed options, but the other program gets the words as they were
        // typed.
        if (options.command == "ui") return ui ? ui(options, out, err) : HandOverToUiProgram(args, out, err);
        throw UsageError("unknown command '" + options.command + "'");
    } catch (const UsageError& e) {
        // Bad usage is the one kind of error that ends with status 2 and a hint; the handlers
        // below give 1.
        err << "zorqlt: " << e.what() << "\n" << "Try 'zorqlt " << HelpCommandOf(args) << "--help'.\n";
        return 2;
    } catch (const host::Error& e) {
        err << "zorqlt: " << e.Source() << ": " << e.Description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "zorqlt: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cli
