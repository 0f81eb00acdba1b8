// The 21 menus: labels and entries in the order the host shows them, the
// qualifiers, the entries reached through dynamic_variables and DTMData with
// their diagnostics, the exact host calls, and failures that end the call.
// The arrays and collections are filled here as the test host needs them, so
// the menus are checked against exactly the groups each test sets up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hartcomps/model/groups.h"
#include "menu_command.h"
#include "hartcomps/model/menus.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// Computes menus on a test host and compares the result with a catalogue of expected labels,
// entries and qualifiers. MenuHost prepares the groups behind dynamic_variables and DTMData, runs
// ComputeMenuAttrs and gives access to the diagnostics; Entries turns the computed menu into plain
// values that can be compared. Other tests compare the exact sequence of host calls, make single
// calls fail, or read the printed menu tree. Groups have to be arranged before a menu is computed,
// and the diagnostics mark has to be taken between the two, so that messages from the arrangement
// are not counted.
constexpr int kVar = host::KIND_VARIABLE;
constexpr int kMenu = host::KIND_MENU;
constexpr int kMethod = host::KIND_METHOD;

// Source positions as the diagnostics quote them: two backslashes per separator.
const std::string kRoot1 = R"(QX\\8E\\0201\\Rondel_H1.ddl:1964, 30)";
const std::string kRoot2 = R"(QX\\8E\\0201\\Rondel_H1.ddl:1965, 30)";
const std::string kOffline1 = R"(QX\\8E\\0201\\Rondel_H1.ddl:1979, 30)";
const std::string kOffline2 = R"(QX\\8E\\0201\\Rondel_H1.ddl:1980, 30)";
const std::string kNothing = ": reference evaluates to Nothing";
// The blank at the end belongs to the message; comparisons are exact, so trimming it breaks them.
const std::string kWrongKind = ": reference must evaluate to variables, menus, edit displays, or methods ";

// One item of a group: an array index or a member name, and the item it names.
struct GroupItem {
    // For an array this must be a decimal number, because SetElements parses it with std::stoi,
    // which throws on other text; SetMembers uses it as the member name unchanged.
    std::string key;
    std::string name;
    // The kind of the item named, not of the group: elements of dynamic_variables carry 9, the
    // kind the traces also show for the collection DTMData.
    int32_t kind;
};

class MenuHost {
public:
    // The items are declared first because SetElements and SetMembers look them up by name. The
    // defaults make element 1 lead to v_measured_parameter and element 2 to
    // v_temperature_parameter by way of DIGITAL_VALUE, and DTMData lead to tag and
    // polling_address. A test that wants a gap or a wrong kind replaces one of these groups
    // afterwards.
    MenuHost() {
        host->DeclareAll();
        SetElements({{"1", "hauptmesswert", 9}, {"2", "temperature", 9}});
        SetMembers("hauptmesswert", {{"DIGITAL_UNITS", "v_pv_unit", kVar}, {"DIGITAL_VALUE", "v_measured_parameter", kVar}});
        SetMembers("temperature",
                   {{"DIGITAL_UNITS", "v_temp_mess_unit", kVar}, {"DIGITAL_VALUE", "v_temperature_parameter", kVar}});
        SetMembers("DTMData", {{"TAG", "tag", kVar}, {"ADDRESSNr", "polling_address", kVar}});
    }

    // The elements of dynamic_variables, replacing whatever the host computed.
    void SetElements(const std::vector<GroupItem>& elements) {
        auto& array = Definition<hartcomps::ArrayDefImpl>("dynamic_variables", host::KIND_ARRAY);
        // A new list is built and swapped in whole, so elements not named in the argument are
        // gone; passing only key 2 is how tests remove element 1.
        auto list = std::make_shared<hartcomps::ArrayElementListImpl>(host->session);
        for (const auto& e : elements) {
            auto element = std::make_shared<hartcomps::ArrayElementImpl>(host->session);
            // Indexes are 16-bit here, matching the I2 argument of ElementAt in the traces; a
            // larger key would be narrowed by the cast.
            element->index = static_cast<int16_t>(std::stoi(e.key));
            element->item = Id(e.name, e.kind);
            list->entries.push_back({element, false});
        }
        array.elements = list;
    }

    // Replaces the members of one collection as a whole, as SetElements does for the array.
    // Leaving a member out is therefore how a test makes it missing.
    void SetMembers(const std::string& collection, const std::vector<GroupItem>& members) {
        auto& def = Definition<hartcomps::CollectionDefImpl>(collection, host::KIND_COLLECTION);
        auto list = std::make_shared<hartcomps::CollectionMemberListImpl>(host->session);
        for (const auto& m : members) {
            auto member = std::make_shared<hartcomps::CollectionMemberImpl>(host->session);
            member->name = member->Keep(m.key);
            member->item = Id(m.name, m.kind);
            list->entries.push_back(member);
        }
        def.members = list;
    }

    // Computes a declared item now, so what the host writes to the log while
    // computing it comes before the test's own diagnostics.
    void Prepare(const std::string& name, int32_t kind) { host->EnsureComputed(host->Find(name, kind)); }

    // The diagnostics written since `mark` (a count of messages).
    Lines DiagnosticsSince(size_t mark) const {
        // Copies the messages from the mark onward; the mark must not exceed the current count, or
        // the iterator range is invalid.
        const auto& all = host->model->log->messages;
        return Lines(all.begin() + static_cast<long>(mark), all.end());
    }

    // Computes one menu into a fresh object and returns that object for inspection. An error
    // thrown by the component passes through, and the half-filled object is then lost to the
    // caller.
    std::shared_ptr<hartcomps::MenuDefImpl> Compute(const std::string& menu) {
        auto obj = std::make_shared<hartcomps::MenuDefImpl>(host->session);
        host::MenuDefPtr ptr = obj;
        // The component must hand back the object it was given, and this holds for unknown names
        // too, since their test also goes through here. EXPECT is used because an ASSERT cannot
        // return from a function that yields a value.
        EXPECT_EQ(host->component->ComputeMenuAttrs(host->kernel, host->model, menu, ptr), obj);
        return obj;
    }

    // Returns the host calls as text lines. If the computation throws, no lines are returned, and
    // a caller has to read them from the session instead.
    Lines Trace(const std::string& menu) {
        return Traced(*host, [&] { Compute(menu); });
    }

    // Refers to the live log, so a size to compare against later must be stored in a variable
    // before computing.
    const std::vector<std::string>& Diagnostics() const { return host->model->log->messages; }

    // Initialised before the constructor body runs, although it is declared below it. It is public
    // because tests also need its session, kernel and component.
    std::unique_ptr<hartcomps::HostModel> host = NewHost();

private:
    // Fills name and kind directly, so the id is ready without a Define call on it.
    host::ItemIdPtr Id(const std::string& name, int32_t kind) {
        auto id = std::make_shared<hartcomps::ItemIdImpl>(host->session);
        id->name = id->Keep(name);
        id->kind = kind;
        return id;
    }

    // The declared definition, computed first so the host keeps what the test sets.
    template <class Impl>
    Impl& Definition(const std::string& name, int32_t kind) {
        // The order matters: the item is computed first, and only then is its definition handed
        // out for changes. A computation after the change could overwrite what the test set.
        const auto item = host->Find(name, kind);
        host->EnsureComputed(item);
        // Casting to a reference throws std::bad_cast if the definition is of another class, so a
        // wrong kind in a test ends it at once.
        return dynamic_cast<Impl&>(*item->DefinitionObject());
    }
};

// One entry as the host holds it: item name ("" for Nothing), kind, qualifiers in the order set.
struct Entry {
    std::string name;
    int32_t kind;
    std::vector<int32_t> qualifiers;
    // Member-wise comparison includes the order of the qualifiers, so {0, 1} and {1, 0} are
    // different entries.
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which then
// read like tag/0 followed by the qualifiers.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << (e.name.empty() ? "Nothing" : e.name) << "/" << e.kind << ::testing::PrintToString(e.qualifiers);
}

// Reads the menu's list in order into comparable values, checking on the way that no entry is
// flagged and that every stored qualifier is true.
std::vector<Entry> Entries(const hartcomps::MenuDefImpl& menu) {
    std::vector<Entry> entries;
    auto* list = dynamic_cast<hartcomps::MenuItemListImpl*>(menu.items.get());
    // A menu whose items were never set gives an empty result, because the dynamic_cast of a null
    // pointer is null as well.
    if (!list) return entries;
    for (const auto& e : list->entries) {
        auto* item = dynamic_cast<hartcomps::MenuItemImpl*>(e.item.get());
        EXPECT_FALSE(e.flag);
        // An entry without an item keeps the empty name and kind -1, which is what the tests for
        // unresolved references expect to find.
        Entry entry{"", -1, {}};
        if (item->item) std::tie(entry.name, entry.kind) = hartcomps::KeyOf(item->item);
        for (const auto& [index, value] : item->qualifiers) {
            EXPECT_TRUE(value);
            entry.qualifiers.push_back(index);
        }
        entries.push_back(entry);
    }
    return entries;
}

// Shorthand for runs of variables without qualifiers; entries of another kind or with qualifiers
// are written out in the tables.
std::vector<Entry> Variables(const std::vector<std::string>& names) {
    std::vector<Entry> entries;
    for (const auto& name : names) entries.push_back({name, kVar, {}});
    return entries;
}

// One catalogue row. The name is passed to ComputeMenuAttrs and also becomes part of the test
// name, so it must be unique and consist of letters, digits and underscores.
struct MenuCase {
    std::string name;
    std::string label;
    std::vector<Entry> entries;
};

// Shows only the menu name in test output, in place of the whole list of entries.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

// Shared by mn_matrix_parameters_lf and mn_matrix_parameters_mo, which are expected to hold the
// same eight groups.
const std::vector<Entry> kMatrixGroups = {
    {"mn_hauptparameter", kMenu, {}},    {"mn_grundfunktionen", kMenu, {}}, {"mn_kalibration", kMenu, {}},
    {"mn_concentrate_table", kMenu, {}}, {"mn_stoff_parameter", kMenu, {}}, {"mn_diagnose", kMenu, {}},
    {"mn_service_und_simulation", kMenu, {}}, {"mn_service", kMenu, {}}};

// Shared by the online and offline root menus. The fourth and fifth entries are not named directly
// by the menu: they come from elements 1 and 2 of dynamic_variables, so they match only while
// MenuHost's default groups are in place.
const std::vector<Entry> kRootEntries = {{"mn_matrix_parameters_lf", kMenu, {}},
                                         {"device_data", kMenu, {}},
                                         {"hart_specific", kMenu, {}},
                                         {"v_measured_parameter", kVar, {0}},
                                         {"v_temperature_parameter", kVar, {0}},
                                         {"v_output_current", kVar, {0}}};

// The order of the rows is checked too: it has to follow the order in which the model declares its
// menus. Within a row, the order of entries and of qualifiers counts as well. A new menu therefore
// needs its row at the matching position, and a change to the default groups of MenuHost also
// changes what root_menu, offline_root_menu, hot_key and __ZOR__connection_menu are expected to
// hold.
const std::vector<MenuCase> kMenus = {
    {"mn_hauptparameter", "Main parameter|de|Hauptparameter",
     Variables({"v_measured_parameter", "v_temperature_parameter", "v_state_operation_mode", "v_pv_unit",
                "v_input_damping", "v_lower_range_value", "v_upper_range_value"})},
    {"mn_grundfunktionen", "Main function|de|Grundfunktionen",
     {{"m_remote_calibration", kMethod, {}}, {"v_alpha_komp_lin", kVar, {}}, {"v_temp_komp_medium", kVar, {}},
      {"v_bezugstemperatur", kVar, {}}, {"v_airset_value", kVar, {}}, {"v_zellkonstante", kVar, {}},
      {"v_factor", kVar, {}}, {"v_temp_komp_art", kVar, {}}, {"v_mtc_temperatur", kVar, {}},
      {"v_temp_offset", kVar, {}}}},
    {"mn_kalibration", "Calibr.Parameters|de|Kalibr.Parameter",
     Variables({"v_leitfaehloesung", "v_cal_alpha_komp_lin", "v_cal_temperature", "v_auto_hold_bei_cal"})},
    {"mn_concentrate_table", "Concentr. Table|de|Konz. Tabelle",
     {{"v_select_substance", kVar, {}}, {"m_process_table", kMethod, {}}, {"m_anz_stp", kMethod, {}},
      {"v_ausw_stuetzpunkt_lv5", kVar, {}}, {"v_table_concentration", kVar, {}}, {"v_table_temp_lv5", kVar, {}},
      {"v_table_conductivity", kVar, {}}, {"v_table_status_lv5", kVar, {}}}},
    {"mn_stoff_parameter", "Alpha table|de|Alpha Tabelle",
     {{"m_anz_stuetzpunkte", kMethod, {}}, {"v_ausw_stuetzpunkt", kVar, {}}, {"m_tk_tab_temperature", kMethod, {}},
      {"v_alpha_tk_tab", kVar, {}}, {"v_table_status_lv6", kVar, {}}}},
    {"mn_diagnose", "Diagnosis|de|Diagnose",
     {{"v_auswahl_diag", kVar, {}}, {"v_fehlerstatus", kVar, {}}, {"v_fehlerstromzuordnung", kVar, {}},
      {"v_fehlerstromverzoegerung", kVar, {}}, {"m_verriegelung_method", kMethod, {}}}},
    {"mn_service_und_simulation", "Service/simulation|de|Service/Simulation",
     {{"v_diagnosecode", kVar, {}}, {"v_software_version", kVar, {}}, {"v_hardware_version", kVar, {}},
      {"m_set_default", kMethod, {}}, {"v_ao_simulation", kVar, {}}, {"v_ao_simulation_value", kVar, {}}}},
    {"mn_service", "User information|de|Benutzer Info", Variables({"tag"})},
    {"device_data", "Device data|de|Geraetedaten",
     Variables({"tag", "descriptor", "message", "date", "device_id", "final_assembly_number", "write_protect",
                "universal_revision", "transmitter_revision"})},
    {"hart_specific", "HART output|de|HART-Ausgang",
     Variables({"polling_address", "response_preambles", "burst_mode_select", "burst_command_number"})},
    {"root_menu", "Online|fr|Exploitation|de|Online|kt|onnrainn", kRootEntries},
    {"offline_root_menu", "Offline|de|Offline", kRootEntries},
    {"mn_matrix_parameters_lf", "Matrix group sel.|de|Matrixgruppenwahl", kMatrixGroups},
    {"mn_matrix_parameters_mo", "Matrix group sel.|de|Matrixgruppenwahl", kMatrixGroups},
    {"hot_key", "Hot key|de|Hot key",
     {{"v_percent_range", kVar, {1}}, {"write_protect", kVar, {1}}, {"v_measured_parameter", kVar, {0, 1}},
      {"v_temperature_parameter", kVar, {0, 1}}, {"v_output_current", kVar, {0, 1}}}},
    {"UPLOAD_MENU_DTM", "Offline", Variables({"tag", "descriptor", "message", "date"})},
    {"upload_variables", "upload_variables",
     Variables({"v_pv_unit", "tag", "message", "final_assembly_number", "v_pv_damping", "v_input_damping",
                "v_lower_range_value", "v_remote_calibration", "v_temp_komp_medium", "v_zellkonstante", "v_factor",
                "v_temp_komp_art", "v_mtc_temperatur", "v_auto_hold_bei_cal", "v_select_substance",
                "v_process_table", "v_anz_stuetzpunkte", "v_ausw_stuetzpunkt", "v_tk_tab_temperature",
                "v_alpha_tk_tab", "v_auswahl_diag", "v_fehlerstromzuordnung", "v_fehlerstromverzoegerung",
                "v_verriegelung", "v_set_default", "v_ao_simulation", "manufacturer_id", "device_type",
                "request_preambles", "universal_revision", "transmitter_revision", "software_revision",
                "hardware_revision", "physical_signaling_code", "device_flags", "device_id", "descriptor", "date",
                "write_protect", "private_label_distributor", "v_sensor_unit", "v_sensor_upper_limit",
                "v_sensor_lower_limit", "v_sensor_minimum_span", "v_sensor_serial_number", "v_dummy",
                "v_temp_mess_unit", "v_upper_range_value", "v_range_value_unit", "v_airset_value",
                "v_leitfaehloesung", "v_cal_alpha_komp_lin", "v_cal_temperature", "v_fehlerstatus",
                "v_software_version", "v_hardware_version"})},
    {"__ZOR__connection_menu", "Communication|de|Kommunikation",
     {{"tag", kVar, {}}, {"polling_address", kVar, {1}}, {"__ZOR__DynAvailTime", kVar, {}},
      {"__ZOR__StaticAvailTime", kVar, {}}, {"__ZOR__RefreshOnConnect", kVar, {}}}},
    {"menu_Observe", "Observe", Variables({"v_output_current", "v_measured_parameter"})},
    {"menu_Diagnosis", "Diagnosis",
     {{"__ZOR__ResetCCFMethod", kMethod, {}}, {"device_status", kVar, {}}, {"xmtr_specific_status_0", kVar, {}},
      {"xmtr_specific_status_1", kVar, {}}, {"xmtr_specific_status_2", kVar, {}}}},
    {"menu_Header", "Header",
     Variables({"device_type", "software_revision", "tag", "v_measured_parameter", "v_output_current",
                "v_diagnosecode", "write_protect"})},
};

class MenuContents : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuContents, LabelAndEntriesInOrderWithoutDiagnostics) {
    const auto& c = GetParam();
    MenuHost host;
    // Taken after the host is set up, so messages written while its groups were computed do not
    // count against the menu.
    const size_t mark = host.Diagnostics().size();
    const auto menu = host.Compute(c.name);
    EXPECT_EQ(menu->label, c.label);
    EXPECT_EQ(Entries(*menu), c.entries);
    EXPECT_EQ(host.DiagnosticsSince(mark), Lines{});
}

INSTANTIATE_TEST_SUITE_P(All, MenuContents, ::testing::ValuesIn(kMenus),
                         [](const auto& info) { return info.param.name; });

// Guards the parameterised test above: a menu declared without a row in the catalogue would
// otherwise go untested unnoticed. Comparing whole vectors catches missing, extra and reordered
// names alike.
TEST(Menus, TheCatalogueCoversEveryDeclaredMenuInOrder) {
    MenuHost host;
    std::vector<std::string> declared;
    for (const auto& item : host.host->model->items->InOrder()) {
        const auto [name, kind] = hartcomps::KeyOf(item->Id());
        // The model lists items of several kinds together, so the other kinds are skipped before
        // the names are compared.
        if (kind == kMenu) declared.emplace_back(name);
    }
    std::vector<std::string> catalogued;
    for (const auto& c : kMenus) catalogued.push_back(c.name);
    EXPECT_EQ(declared, catalogued);
}

TEST(Menus, UploadVariablesHoldEachNameOnce) {
    MenuHost host;
    const auto entries = Entries(*host.Compute("upload_variables"));
    EXPECT_EQ(entries.size(), 56u);
    for (const auto& entry : entries) {
        // Counts whole entries, which amounts to counting names here, since the catalogue expects
        // each one to be a variable without qualifiers.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 1) << entry.name;
    }
    // The measured value itself is not uploaded, although its unit v_pv_unit is.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), Entry{"v_measured_parameter", kVar, {}}), 0);
}

// Replaces what distinguishes the offline root menu from the online one.
std::string AsOffline(std::string line) {
    // Applies three replacements in turn to one line: the label, and the two source positions. For
    // example, a message quoting 1964, 30 comes out quoting 1979, 30, while a line with none of
    // the three texts is returned unchanged.
    for (const auto& [online, offline] :
         {std::pair<std::string, std::string>{"Online|fr|Exploitation|de|Online|kt|onnrainn", "Offline|de|Offline"},
          {"1964, 30", "1979, 30"},
          {"1965, 30", "1980, 30"}}) {
        // The search resumes behind the inserted text, so a replacement is not scanned again and
        // the loop ends even if it contained the text being sought.
        for (size_t at = line.find(online); at != std::string::npos; at = line.find(online, at + offline.size())) {
            line.replace(at, online.size(), offline);
        }
    }
    return line;
}

// Turns the online trace and messages into their offline form and requires equality, so any
// further difference between the two menus shows up as a differing line.
TEST(Menus, RootMenusDifferOnlyInLabelAndPositions) {
    // Resolved, and with nothing behind dynamic_variables (the positions then show).
    for (const bool resolved : {true, false}) {
        // Two fresh hosts number their objects alike from 1, which lets the traces be compared as
        // plain text.
        MenuHost online, offline;
        if (!resolved) {
            // With no elements at all, both entries that go through dynamic_variables fail to
            // resolve, and their messages carry the source positions to compare.
            online.SetElements({});
            offline.SetElements({});
        }
        const size_t online_mark = online.Diagnostics().size();
        const size_t offline_mark = offline.Diagnostics().size();
        Lines expected;
        for (const auto& line : online.Trace("root_menu")) expected.push_back(AsOffline(line));
        EXPECT_EQ(offline.Trace("offline_root_menu"), expected);
        Lines diagnostics;
        for (const auto& message : online.DiagnosticsSince(online_mark)) diagnostics.push_back(AsOffline(message));
        EXPECT_EQ(offline.DiagnosticsSince(offline_mark), diagnostics);
        // Four messages come from two unresolved entries, each reported twice; with the groups in
        // place there are none. This also keeps the comparison above from passing on two empty
        // lists in the unresolved case.
        EXPECT_EQ(diagnostics.size(), resolved ? 0u : 4u);
    }
}

TEST(Menus, AnUnknownNameLeavesObjUntouched) {
    MenuHost host;
    // Covers a difference in case, a trailing blank, the empty name, the name of a variable, and a
    // name that StdMenuEntry hands out but the menu catalogue does not hold. Names are thus
    // matched exactly, and a miss is not an error.
    for (const std::string name : {"Root_menu", "root_menu ", "", "v_pv_unit", "__ZOR__process_variables"}) {
        const auto menu = host.Compute(name);
        EXPECT_FALSE(menu->label.has_value()) << name;
        EXPECT_EQ(menu->items, nullptr) << name;
    }
}

// The shortest complete trace: label, empty list, then one entry. The list is attached to the menu
// before it is filled, and the entry gets its item before it is added, which is why a failure
// midway leaves a menu holding only finished entries.
TEST(MenuTrace, ServiceMenuWithItsOneEntry) {
    MenuHost host;
    EXPECT_EQ(host.Trace("mn_service"), (Lines{"MenuDef#1.SetLabel(\"User information|de|Benutzer Info\")",
                                               "new MenuItemList#2",
                                               "MenuDef#1.SetItems(MenuItemList#2)",
                                               "new MenuItem#3",
                                               "new ItemId#4",
                                               "ItemId#4.Define(\"tag\", 0)",
                                               "MenuItem#3.SetItem(ItemId#4)",
                                               "MenuDef#1.Items() -> MenuItemList#2",
                                               "MenuItemList#2.Add(MenuItem#3, 0, false)"}));
}

// Shows both ways an entry gets its item. A direct one defines a new ItemId, while one through
// dynamic_variables goes from the array to the element, to its collection, to DIGITAL_VALUE, and
// then asks for the kind of the id found. The array is fetched anew for the second such entry but
// shows the same number, ArrayDef#10, because numbers belong to objects and not to calls.
TEST(MenuTrace, HotKeyResolvesTheDynamicVariablesAndSetsQualifiersInAscendingOrder) {
    MenuHost host;
    EXPECT_EQ(host.Trace("hot_key"),
              (Lines{"MenuDef#1.SetLabel(\"Hot key|de|Hot key\")",
                     "new MenuItemList#2",
                     "MenuDef#1.SetItems(MenuItemList#2)",
                     "new MenuItem#3",
                     "new ItemId#4",
                     "ItemId#4.Define(\"v_percent_range\", 0)",
                     "MenuItem#3.SetItem(ItemId#4)",
                     "MenuItem#3.SetQualifier(1, true)",
                     "MenuDef#1.Items() -> MenuItemList#2",
                     "MenuItemList#2.Add(MenuItem#3, 0, false)",
                     "new MenuItem#5",
                     "new ItemId#6",
                     "ItemId#6.Define(\"write_protect\", 0)",
                     "MenuItem#5.SetItem(ItemId#6)",
                     "MenuItem#5.SetQualifier(1, true)",
                     "MenuDef#1.Items() -> MenuItemList#2",
                     "MenuItemList#2.Add(MenuItem#5, 0, false)",
                     "new MenuItem#7",
                     "new ItemId#8",
                     "ItemId#8.Define(\"dynamic_variables\", 8)",
                     "Kernel#9.GetArray(ItemId#8) -> ArrayDef#10",
                     "ArrayDef#10.AsItem() -> Item#11",
                     "Item#11.AsArray() -> ArrayDef#10",
                     "Kernel#9.ElementAt(ArrayDef#10, I2:1) -> Item#12",
                     "Item#12.AsCollection() -> CollectionDef#13",
                     "Kernel#9.MemberNamed(CollectionDef#13, \"DIGITAL_VALUE\") -> Item#14",
                     "Item#14.ItemId() -> ItemId#15",
                     "ItemId#15.Kind() -> 0",
                     "MenuItem#7.SetItem(ItemId#15)",
                     "MenuItem#7.SetQualifier(0, true)",
                     "MenuItem#7.SetQualifier(1, true)",
                     "MenuDef#1.Items() -> MenuItemList#2",
                     "MenuItemList#2.Add(MenuItem#7, 0, false)",
                     "new MenuItem#16",
                     "new ItemId#17",
                     "ItemId#17.Define(\"dynamic_variables\", 8)",
                     "Kernel#9.GetArray(ItemId#17) -> ArrayDef#10",
                     "ArrayDef#10.AsItem() -> Item#11",
                     "Item#11.AsArray() -> ArrayDef#10",
                     "Kernel#9.ElementAt(ArrayDef#10, I2:2) -> Item#18",
                     "Item#18.AsCollection() -> CollectionDef#19",
                     "Kernel#9.MemberNamed(CollectionDef#19, \"DIGITAL_VALUE\") -> Item#20",
                     "Item#20.ItemId() -> ItemId#21",
                     "ItemId#21.Kind() -> 0",
                     "MenuItem#16.SetItem(ItemId#21)",
                     "MenuItem#16.SetQualifier(0, true)",
                     "MenuItem#16.SetQualifier(1, true)",
                     "MenuDef#1.Items() -> MenuItemList#2",
                     "MenuItemList#2.Add(MenuItem#16, 0, false)",
                     "new MenuItem#22",
                     "new ItemId#23",
                     "ItemId#23.Define(\"v_output_current\", 0)",
                     "MenuItem#22.SetItem(ItemId#23)",
                     "MenuItem#22.SetQualifier(0, true)",
                     "MenuItem#22.SetQualifier(1, true)",
                     "MenuDef#1.Items() -> MenuItemList#2",
                     "MenuItemList#2.Add(MenuItem#22, 0, false)"}));
}

// Unlike the entries through dynamic_variables, this path makes no Kind() call between ItemId()
// and SetItem(), so the member's id is used without a check of its kind.
TEST(MenuTrace, ConnectionMenuTakesTheMembersOfDtmDataAsFound) {
    MenuHost host;
    const Lines trace = host.Trace("__ZOR__connection_menu");
    // The slice below would run past the end of a shorter trace.
    ASSERT_GE(trace.size(), 14u);
    // Fourteen lines are the three that set label and list plus the eleven that build and add the
    // first entry.
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 14),
              (Lines{"MenuDef#1.SetLabel(\"Communication|de|Kommunikation\")",
                     "new MenuItemList#2",
                     "MenuDef#1.SetItems(MenuItemList#2)",
                     "new MenuItem#3",
                     "new ItemId#4",
                     "ItemId#4.Define(\"DTMData\", 9)",
                     "Kernel#5.GetCollection(ItemId#4) -> CollectionDef#6",
                     "CollectionDef#6.AsItem() -> Item#7",
                     "Item#7.AsCollection() -> CollectionDef#6",
                     "Kernel#5.MemberNamed(CollectionDef#6, \"TAG\") -> Item#8",
                     "Item#8.ItemId() -> ItemId#9",
                     "MenuItem#3.SetItem(ItemId#9)",
                     "MenuDef#1.Items() -> MenuItemList#2",
                     "MenuItemList#2.Add(MenuItem#3, 0, false)"}));
}

// A host whose dynamic_variables element 1 is not what the device says.
struct ElementCase {
    // Also serves as the name suffix of the test, so it may hold only letters, digits and
    // underscores and must be unique.
    std::string description;
    // Runs before the menu is computed and replaces a default group of MenuHost, so that element 1
    // is missing, incomplete or leads to an item of another kind.
    std::function<void(MenuHost&)> arrange;
    Entry entry4;             // what root_menu's fourth entry becomes
    Lines diagnostics;        // written while filling root_menu
};

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.description; }

class RootMenuElementOne : public ::testing::TestWithParam<ElementCase> {};

// A reference that cannot be used costs the menu only the item: the entry is still added with its
// qualifier, and its neighbours stay as they were. The number of messages depends on where
// resolution stops. A missing element gives two, a missing DIGITAL_VALUE one, and an item of the
// wrong kind one with a different ending; a menu or a method is accepted silently.
TEST_P(RootMenuElementOne, WritesTheDiagnosticsAndStillAddsTheEntry) {
    const auto& c = GetParam();
    MenuHost host;
    c.arrange(host);
    // Must follow the arrangement, which can itself make the host compute items and write to the
    // log.
    const size_t mark = host.Diagnostics().size();
    const auto entries = Entries(*host.Compute("root_menu"));
    // Stops here on a wrong count, because the lines below index the entries directly.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[3], c.entry4);
    // Element 2 is left alone by the cases, so its entry must still resolve after the one before
    // it has failed.
    EXPECT_EQ(entries[4], (Entry{"v_temperature_parameter", kVar, {0}}));
    EXPECT_EQ(entries[5], (Entry{"v_output_current", kVar, {0}}));
    EXPECT_EQ(host.DiagnosticsSince(mark), c.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootMenuElementOne,
    ::testing::Values(
        ElementCase{"NoElementOne",
                    [](MenuHost& h) { h.SetElements({{"2", "temperature", 9}}); },
                    {"", -1, {0}},
                    {kRoot1 + kNothing, kRoot1 + kNothing}},
        ElementCase{"NoDigitalValue",
                    [](MenuHost& h) { h.SetMembers("hauptmesswert", {{"DIGITAL_UNITS", "v_pv_unit", kVar}}); },
                    {"", -1, {0}},
                    {kRoot1 + kNothing}},
        ElementCase{"ValueIsACommand",
                    [](MenuHost& h) {
                        // Kind 1 is that of a command, which is not among the kinds a menu entry
                        // may refer to.
                        h.SetMembers("hauptmesswert", {{"DIGITAL_VALUE", "read_pv", 1}});
                        // Computed ahead of the mark, so that messages from computing read_pv are
                        // not taken for those of the menu.
                        h.Prepare("read_pv", 1);
                    },
                    {"", -1, {0}},
                    {kRoot1 + kWrongKind}},
        ElementCase{"ValueIsAMenu",
                    [](MenuHost& h) { h.SetMembers("hauptmesswert", {{"DIGITAL_VALUE", "device_data", kMenu}}); },
                    {"device_data", kMenu, {0}},
                    {}},
        ElementCase{"ValueIsAMethod",
                    [](MenuHost& h) { h.SetMembers("hauptmesswert", {{"DIGITAL_VALUE", "m_set_default", kMethod}}); },
                    {"m_set_default", kMethod, {0}},
                    {}}),
    [](const auto& info) { return info.param.description; });

TEST(Menus, TheWrongKindEndingKeepsItsTrailingBlank) {
    EXPECT_EQ(kWrongKind.back(), ' ');
    MenuHost host;
    // Gives element 2 a value of the wrong kind and leaves element 1 intact, so exactly one
    // message is expected from hot_key, quoting the position of its fourth entry.
    host.SetMembers("temperature", {{"DIGITAL_VALUE", "read_pv", 1}});
    host.Prepare("read_pv", 1);
    const size_t mark = host.Diagnostics().size();
    const Lines trace = host.Trace("hot_key");
    // The trace shows the text as a JSON string: each backslash doubled again.
    const std::string write =
        R"(DiagnosticLog#23.Write("QX\\\\8E\\\\0201\\\\Rondel_H1.ddl:2032, 30: reference must evaluate to variables, menus, edit displays, or methods "))";
    EXPECT_NE(std::find(trace.begin(), trace.end(), write), trace.end()) << ::testing::PrintToString(trace);
    // The log holds the text itself, with two backslashes per separator, where the trace line
    // above shows four.
    EXPECT_EQ(host.DiagnosticsSince(mark), (Lines{R"(QX\\8E\\0201\\Rondel_H1.ddl:2032, 30)" + kWrongKind}));
}

TEST(Menus, AMissingElementIsReportedTwiceThenTheEntryIsAddedWithoutItem) {
    MenuHost host;
    host.SetElements({{"2", "temperature", 9}});
    const Lines trace = host.Trace("root_menu");
    // The number 10 follows from the entries before it: the menu and its list take 1 and 2, the
    // three direct entries take 3 to 8 in pairs, and the fourth entry is MenuItem#9 with
    // ItemId#10. Adding or removing an entry ahead of it, or another new object, shifts this
    // number.
    const auto start = std::find(trace.begin(), trace.end(), "ItemId#10.Define(\"dynamic_variables\", 8)");
    ASSERT_NE(start, trace.end()) << ::testing::PrintToString(trace);
    const std::string write =
        R"(DiagnosticLog#15.Write("QX\\\\8E\\\\0201\\\\Rondel_H1.ddl:1964, 30: reference evaluates to Nothing"))";
    // Makes sure that 13 lines follow before the slice is taken.
    ASSERT_GE(trace.end() - start, 13);
    // The trace goes from the failed ElementAt straight to the log: there is no AsCollection or
    // MemberNamed call on Nothing. The same text is written twice, with the log fetched anew each
    // time, and the entry is then completed with SetItem(Nothing).
    EXPECT_EQ(Lines(start, start + 13), (Lines{"ItemId#10.Define(\"dynamic_variables\", 8)",
                                               "Kernel#11.GetArray(ItemId#10) -> ArrayDef#12",
                                               "ArrayDef#12.AsItem() -> Item#13",
                                               "Item#13.AsArray() -> ArrayDef#12",
                                               "Kernel#11.ElementAt(ArrayDef#12, I2:1) -> Nothing",
                                               "ComponentModel#14.DiagnosticLog() -> DiagnosticLog#15",
                                               write,
                                               "ComponentModel#14.DiagnosticLog() -> DiagnosticLog#15",
                                               write,
                                               "MenuItem#9.SetItem(Nothing)",
                                               "MenuItem#9.SetQualifier(0, true)",
                                               "MenuDef#1.Items() -> MenuItemList#2",
                                               "MenuItemList#2.Add(MenuItem#9, 0, false)"}));
}

// The contrast to dynamic_variables: a gap in DTMData is not logged and passed over but ends the
// computation with an invalid-argument error that names the member.
TEST(Menus, AMissingDtmDataMemberEndsTheCallWithAnError) {
    MenuHost host;
    // Replaces both default members by TAG alone, so ADDRESSNr is the one that cannot be found.
    host.SetMembers("DTMData", {{"TAG", "tag", kVar}});
    // Built here and not through Compute, so that the partly filled menu can still be examined
    // after the throw.
    auto obj = std::make_shared<hartcomps::MenuDefImpl>(host.host->session);
    host::MenuDefPtr ptr = obj;
    try {
        host.host->component->ComputeMenuAttrs(host.host->kernel, host.host->model, "__ZOR__connection_menu", ptr);
        // Reached only if nothing was thrown; without it, a call that succeeds would skip the
        // checks in the handler.
        ADD_FAILURE() << "no error";
    } catch (const host::Error& e) {
        EXPECT_EQ(e.Code(), host::E_INVALIDARG_CODE);
        EXPECT_EQ(e.Description(), "member \"ADDRESSNr\" of DTMData evaluates to Nothing");
    }
    // Filled up to the failing entry.
    EXPECT_EQ(Entries(*obj), (std::vector<Entry>{{"tag", kVar, {}}}));
}

// Every host call of a menu's procedure, made to fail in turn, ends the call
// with that error; the calls before it have been made.
class MenuFailsAtEveryCall : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

// First runs the menu undisturbed to learn how many calls it makes, then repeats it once per call
// with that call failing. The number of runs therefore grows with the trace and needs no upkeep
// when a menu gains entries.
TEST_P(MenuFailsAtEveryCall, ErrorReachesTheHost) {
    const auto& [menu, element_one] = GetParam();
    // The init-capture copies the flag under the same name, since capturing a structured binding
    // directly is not allowed before C++20.
    const auto arrange = [element_one = element_one](MenuHost& h) {
        if (!element_one) h.SetElements({{"2", "temperature", 9}});
    };
    MenuHost undisturbed;
    arrange(undisturbed);
    const Lines calls = undisturbed.Trace(menu);
    // Calls are counted from 1, in step with the number quoted in the error text, which is why
    // calls[n - 1] names the one made to fail.
    for (size_t n = 1; n <= calls.size(); ++n) {
        // A new host for each round gives the same starting state and the same call sequence as
        // the undisturbed run.
        MenuHost host;
        arrange(host);
        // Set only after the host has been arranged, so the failure is meant for the menu's own
        // calls.
        host.host->session->SetFailAt(static_cast<int64_t>(n));
        Lines trace;
        try {
            trace = host.Trace(menu);
            ADD_FAILURE() << "call " << n << " did not fail";
        } catch (const host::Error& e) {
            EXPECT_EQ(e.Description(), "host call " + std::to_string(n) + " failed (fault injection)");
        }
        // The throw prevented the assignment above, so the lines are read from the session itself.
        trace = host.host->session->Lines();
        // Exactly n lines means that the failing call is recorded as well and that no host call
        // follows it, not even a diagnostic.
        ASSERT_EQ(trace.size(), n) << calls[n - 1];
        EXPECT_NE(trace.back().find(" !! host call"), std::string::npos) << trace.back();
    }
}

// root_menu runs without element 1 so that the calls which fetch and write the diagnostic log are
// made to fail too; the other two cover the undisturbed paths through dynamic_variables and
// DTMData.
INSTANTIATE_TEST_SUITE_P(Cases, MenuFailsAtEveryCall,
                         ::testing::Values(std::make_tuple("hot_key", true), std::make_tuple("root_menu", false),
                                           std::make_tuple("__ZOR__connection_menu", true)),
                         [](const auto& info) {
                             // The suffix keeps the names distinct should a menu be listed both
                             // with and without element 1.
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "" : "_without_element_one");
                         });

// Repeats the fault injection through the command line, where the error has to appear as exit
// status 1, as a result line after the calls made so far, and as a message on the error stream.
TEST(MenuFailsAt, CommandLineShowsTheErrorWithStatusOne) {
    const auto undisturbed = RunCli({"trace", "ComputeMenuAttrs", "hot_key"});
    ASSERT_EQ(undisturbed.status, 0) << undisturbed.err;
    // Two lines of the output are not host calls, so they are taken off here and added again in
    // the n + 2 below.
    const size_t calls = SplitLines(undisturbed.out).size() - 2;
    for (size_t n = 1; n <= calls; ++n) {
        const auto result = RunCli({"trace", "ComputeMenuAttrs", "hot_key", "--fail-at", std::to_string(n)});
        EXPECT_EQ(result.status, 1) << "call " << n;
        const auto lines = SplitLines(result.out);
        ASSERT_EQ(lines.size(), n + 2);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test; the part of the line after the prefix is left open.
        EXPECT_EQ(lines.back().rfind("=> error 0x80004005 ZORHartComps.", 0), 0u) << lines.back();
        EXPECT_NE(result.err.find("ComputeMenuAttrs failed"), std::string::npos);
    }
}

// ---- The tree the host shows, on a host whose groups this test sets up.

Lines Tree(MenuHost& host, const std::string& menu) {
    std::ostringstream out;
    // English is chosen explicitly, since the labels carry several languages and the expected
    // lines quote the English part, as in Communication.
    cli::PrintMenuTree(*host.host, menu, hartcomps::Language::English, {}, out);
    return SplitLines(out.str());
}

// The part of a tree line after the label, without the validity mark (which
// follows the values): "  (variable v_measured_parameter; qualifiers 0)".
std::string Detail(const std::string& line) {
    // Takes the last opening of a bracket, so one that occurs earlier, in a label or a value, does
    // not cut the line too soon. A line with no such bracket makes substr throw.
    std::string detail = line.substr(line.rfind("  ("));
    // Removes the nine characters of "; invalid" and leaves the closing bracket, so that "
    // (variable tag; invalid)" becomes "  (variable tag)".
    if (const size_t invalid = detail.find("; invalid)"); invalid != std::string::npos) detail.erase(invalid, 9);
    return detail;
}

TEST(MenuTree, RootMenuShowsTheDynamicVariablesItResolves) {
    MenuHost host;
    const Lines tree = Tree(host, "root_menu");
    Lines top;
    for (const auto& line : tree) {
        // Exactly two leading blanks mark an entry of the menu itself; the heading has none and
        // deeper levels have more.
        if (line.rfind("  ", 0) == 0 && line[2] != ' ') top.push_back(Detail(line));
    }
    EXPECT_EQ(top, (Lines{"  (menu mn_matrix_parameters_lf)", "  (menu device_data)", "  (menu hart_specific)",
                          "  (variable v_measured_parameter; qualifiers 0)",
                          "  (variable v_temperature_parameter; qualifiers 0)",
                          "  (variable v_output_current; qualifiers 0)"}));
}

TEST(MenuTree, AnUnresolvedEntryIsShownAsSuch) {
    MenuHost host;
    host.SetElements({{"2", "temperature", 9}});
    const Lines tree = Tree(host, "hot_key");
    // One heading and the five entries of hot_key, which places the entry through element 1 at
    // index 3.
    ASSERT_EQ(tree.size(), 6u);
    // The qualifiers are still shown, because they were set on the entry although it has no item.
    EXPECT_EQ(tree[3], "  (unresolved entry)  (item Nothing; qualifiers 0, 1)");
}

TEST(MenuTree, ConnectionMenuShowsTagAndPollingAddress) {
    MenuHost host;
    const Lines tree = Tree(host, "__ZOR__connection_menu");
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[0], "Communication  (menu __ZOR__connection_menu)");
    // Compared through Detail because the label and the validity mark are not what this test is
    // about; that TAG of DTMData leads to the variable tag is.
    EXPECT_EQ(Detail(tree[1]), "  (variable tag)");
    EXPECT_EQ(Detail(tree[2]), "  (variable polling_address; qualifiers 1)");
}

}  // namespace
