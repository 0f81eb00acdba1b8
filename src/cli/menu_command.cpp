/*
 * Turns the definitions and values of a host model into an indented listing of a menu, and runs
 * the command that prints it. MenuCommand fills the model from a device, a saved file or --set,
 * has formats and validity computed again where values came in, then prints. MenuTree walks the
 * menu depth first, Menu and Entry calling each other, and appends to one vector of MenuLine that
 * PrintMenuTree formats. An item that fails is kept in the host's failures and marked, so the walk
 * goes on and the exit status can still tell.
 */
#include "menu_command.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

#include "configuration_commands.h"
#include "connection.h"
#include "describe.h"
#include "hartcomps/model/menus.h"
#include "suggest.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"

namespace cli {

namespace {

using hartcomps::KeyOf;

// One line per entry: the label in the user's language, for a variable its
// current value as the host shows it, then in parentheses what the entry is
// and its marks:
//   Measured value = 12.50  (variable v_measured_parameter; qualifiers 0)
// An entry whose item cannot be computed or shown is marked with its error:
//   v_ao_simulation_value  (variable v_ao_simulation_value; error Variant: ...)
// A variable the device was asked for and did not give shows no value:
//   Cell constant = unknown  (variable v_zellkonstante; not read from the device)
class MenuTree {
public:
    // `unread` and `lines` are held by reference, so both must outlive the tree. failures_ is the
    // host's own collection, not a copy: MenuCommand later reports from it and takes its exit
    // status from it.
    MenuTree(hartcomps::HostModel& host, hartcomps::Language language, const std::vector<std::string>& unread,
             std::vector<MenuLine>& lines)
        : host_(host), language_(language), unread_(unread), failures_(host.failures), lines_(lines) {}

    // Adds the line of one menu, then its entries one level deeper. A menu whose definition cannot
    // be computed gets an error line under its bare name and nothing below it. MenuLines starts
    // the walk here at depth 0; Entry comes back here for each sub-menu.
    void Menu(const std::shared_ptr<hartcomps::ItemImpl>& menu, int depth, const std::vector<int32_t>& qualifiers) {
        const std::string name(KeyOf(menu->Id()).first);
        std::vector<std::string> marks = QualifierMarks(qualifiers);
        hartcomps::MenuDefImpl* definition = nullptr;
        if (!Shown(name, [&] { definition = &Computed<hartcomps::MenuDefImpl>(menu); })) {
            Line(depth, name, "menu " + name, WithError(marks, name));
            return;
        }
        // Only the menus open above this one count, since path_ is popped after the entries: a
        // menu that stands in two separate branches is expanded in both. If A holds B and B holds
        // A, the lines are A, B, A, and the second A is marked and left.
        const bool cycle = std::find(path_.begin(), path_.end(), name) != path_.end();
        if (cycle) marks.push_back("contains itself, not expanded again");
        Line(depth, Label(definition->label, name), "menu " + name, marks);
        if (cycle) return;
        path_.push_back(name);
        if (auto* list = hartcomps::ExactlyAs<hartcomps::MenuItemListImpl>(definition->items.get())) {
            for (const auto& entry : list->entries) {
                if (auto* item = hartcomps::ExactlyAs<hartcomps::MenuItemImpl>(entry.item.get())) Entry(*item, depth + 1);
            }
        }
        path_.pop_back();
    }

private:
    // Resolves one entry to a declared item and adds its line. Three cases leave early: an entry
    // without an item, a name the host does not declare under that kind, and a sub-menu, whose
    // lines Menu adds itself. A kind without a case of its own shows the plain name.
    void Entry(const hartcomps::MenuItemImpl& entry, int depth) {
        std::vector<int32_t> qualifiers;
        for (const auto& [index, value] : entry.qualifiers) {
            if (value) qualifiers.push_back(index);
        }
        if (!entry.item) {
            Line(depth, "(unresolved entry)", "item Nothing", QualifierMarks(qualifiers));
            return;
        }
        const auto key = KeyOf(entry.item);  // named, not bound: the lambdas below take the name
        const std::string name(key.first);
        const int32_t kind = key.second;
        const std::string what = std::string(KindName(kind)) + " " + name;
        const auto item = host_.Find(name, kind);
        if (!item) {
            auto marks = QualifierMarks(qualifiers);
            marks.push_back("not declared");
            Line(depth, name, what, marks);
            return;
        }
        std::string shown = name;
        std::string label, value, unit;
        std::vector<std::string> marks = QualifierMarks(qualifiers);
        switch (kind) {
            case host::KIND_MENU: Menu(item, depth, qualifiers); return;
            case host::KIND_VARIABLE:
                if (!Shown(name, [&] {
                        auto& variable = Computed<hartcomps::VariableDefImpl>(item);
                        label = Label(variable.label, name);
                        // The unread list is asked before the value, so a variable the device did
                        // not give shows as unknown whatever the host holds for it, and no unit is
                        // looked up.
                        if (std::find(unread_.begin(), unread_.end(), name) != unread_.end()) {
                            value = hartcomps::kUnknownValueText;
                            marks.push_back("not read from the device");
                        } else if (variable.CurrentValue().IsEmpty()) {
                            value = "Empty";
                        } else {
                            value = hartcomps::ValueText(host_, name, language_);
                            unit = hartcomps::UnitText(host_, name, language_);
                        }
                        // Assigned only once value and unit are there: if a step above throws,
                        // `shown` is still the item's name, and the error line carries that.
                        shown = label + " = " + value + (unit.empty() ? "" : " " + unit);
                        marks = WithValidity(marks, variable.validity);
                    })) {
                    marks = WithError(marks, name);
                }
                break;
            case host::KIND_METHOD:
                if (!Shown(name, [&] {
                        auto& method = Computed<hartcomps::MethodDefImpl>(item);
                        shown = Label(method.label, name);
                        marks = WithValidity(marks, method.valid);
                    })) {
                    marks = WithError(marks, name);
                }
                break;
            default: break;
        }
        lines_.push_back({depth, shown, what, marks, label, value, unit});
    }

    // Runs `show` unless the item failed before; false when it failed, now or before.
    bool Shown(const std::string& name, const std::function<void()>& show) {
        // An item that failed before is not tried again, so the error already kept for it is the
        // one shown.
        return !failures_.Of(name) && failures_.Attempt(name, show);
    }

    // Call this only after Shown returned false for the same name: the kept error is dereferenced.
    std::vector<std::string> WithError(std::vector<std::string> marks, const std::string& name) const {
        marks.push_back("error " + *failures_.Of(name));
        return marks;
    }

    // The item's definition, computed through the component on first use.
    template <class Impl>
    Impl& Computed(const std::shared_ptr<hartcomps::ItemImpl>& item) {
        // The definition must be computed before it is fetched. The cast to a reference throws
        // std::bad_cast for another type, where a pointer cast would give null, so callers do this
        // inside Shown.
        host_.EnsureComputed(item);
        return dynamic_cast<Impl&>(*item->DefinitionObject());
    }

    // The label in the user's language; the item's name where there is none.
    std::string Label(const std::optional<hartcomps::HostText>& label, const std::string& name) const {
        const std::string text = label ? hartcomps::InLanguage(*label, language_) : std::string();
        return text.empty() ? name : text;
    }

    static std::vector<std::string> QualifierMarks(const std::vector<int32_t>& qualifiers) {
        if (qualifiers.empty()) return {};
        std::string text = "qualifiers";
        // All indexes go into a single mark: 0 and 3 give "qualifiers 0, 3".
        for (size_t i = 0; i < qualifiers.size(); ++i) text += (i ? ", " : " ") + std::to_string(qualifiers[i]);
        return {text};
    }

    static std::vector<std::string> WithValidity(std::vector<std::string> marks, bool valid) {
        if (!valid) marks.push_back("invalid");
        return marks;
    }

    void Line(int depth, const std::string& shown, const std::string& what, const std::vector<std::string>& marks) {
        lines_.push_back({depth, shown, what, marks, {}, {}, {}});
    }

    hartcomps::HostModel& host_;
    hartcomps::Language language_;
    const std::vector<std::string>& unread_;
    hartcomps::ItemFailures& failures_;
    std::vector<MenuLine>& lines_;
    std::vector<std::string> path_;  // the menus being expanded, outermost first
};

}  // namespace

std::vector<MenuLine> MenuLines(hartcomps::HostModel& host, const std::string& menu, hartcomps::Language language,
                                const std::vector<std::string>& unread) {
    // Looked up by name and kind together, so a variable of that name does not count as the menu.
    const auto item = host.Find(menu, host::KIND_MENU);
    if (!item) throw host::Error(host::DISP_E_BADINDEX_CODE, "zorqlt.menu", "no menu \"" + menu + "\" is declared");
    std::vector<MenuLine> lines;
    MenuTree(host, language, unread, lines).Menu(item, 0, {});
    return lines;
}

void PrintMenuTree(hartcomps::HostModel& host, const std::string& menu, hartcomps::Language language,
                   const std::vector<std::string>& unread, std::ostream& out) {
    for (const auto& line : MenuLines(host, menu, language, unread)) {
        out << std::string(static_cast<size_t>(line.depth) * 2, ' ') << line.shown << "  (" << line.what;
        for (const auto& mark : line.marks) out << "; " << mark;
        out << ")\n";
    }
}

namespace {

// Formats, limits and validity follow the values now held.
void RecomputeForValues(hartcomps::HostModel& host) {
    // Each item is attempted by itself, so one that fails is kept under its name and the others
    // are still computed.
    for (const auto& item : host.model->items->InOrder()) {
        const auto [name, kind] = hartcomps::KeyOf(item->Id());
        if (kind == host::KIND_VARIABLE || kind == host::KIND_METHOD) {
            host.failures.Attempt(name, [&] { host.Recompute(item); });
        }
    }
}

}  // namespace

void ReadForMenu(Connection& connection, const std::string& menu, std::ostream& err) {
    hartcomps::HostModel& host = connection.host;
    std::vector<std::string> unread;
    // Values already held are not fetched again, and a variable without a read route is not asked
    // for.
    for (const auto& name : hartcomps::VariablesInMenu(host, menu)) {
        if (host.values->Get(name).IsEmpty() && connection.access.ReadRoute(name)) unread.push_back(name);
    }
    const auto result = connection.access.ReadEach(unread);
    // A failed read does not end the work: the values that did arrive still need their formats and
    // limits.
    if (!result.Ok()) err << "zorqlt: " << result.error << "\n";
    RecomputeForValues(host);
}

int MenuCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.size() > 1) throw UsageError("menu takes at most one MENU");
    const std::string menu = options.operands.empty() ? "root_menu" : options.operands[0];

    Connection connection(options, err);  // the edit actions of an upload ask nothing
    hartcomps::HostModel& host = connection.host;
    RequireItem(host, menu, host::KIND_MENU);
    bool incomplete = false;
    if (options.offline) {
        if (options.from_file) {
            const auto saved = ReadConfigurationFile(host, connection.access, *options.from_file);
            saved.ApplyTo(host);
            incomplete = !saved.incomplete.empty();
            if (incomplete) err << "zorqlt: " << *options.from_file << ": " << Incompleteness(saved) << "\n";
        }
        // Comes after the file's values, so for a variable in both, the --set value is applied
        // last.
        ApplySetValues(options, host);
        if (options.from_file) RecomputeForValues(host);
    } else if (!connection.Connect(err)) {
        return 1;
    } else if (options.read_ahead != ReadAhead::kNothing) {
        connection.ReadFor({menu}, err);  // what the link lost is marked, and named below
        RecomputeForValues(host);
    } else {
        ReadForMenu(connection, menu, err);
    }

    const auto shown = hartcomps::VariablesInMenu(host, menu);
    // Offline no device was asked, so nothing can count as unread and the list is empty.
    PrintMenuTree(host, menu, options.language, options.offline ? std::vector<std::string>{} : connection.access.Unread(shown),
                  out);
    PrintDiagnostics(host, err);
    host.failures.Report(err);
    // Worked out before the return, so the unread variables are reported even when an item has
    // failed; as a term of the || below, the call would be skipped then.
    const bool unread = !options.offline && connection.ReportUnread(shown, err);
    return host.failures.Any() || unread || incomplete ? 1 : 0;
}

}  // namespace cli
