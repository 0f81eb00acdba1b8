// The eight Init operations: every item declared in table order, with the
// exact host calls of its kind, and the two lists the host passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace testing_support;
using hartcomps::InitOperation;

// Order matters here: ExpectedTrace walks the table from front to back, so swapping two names
// fails the trace comparison even though the set of items is unchanged. The 121 entries are also
// counted by a literal in the host model test, so adding or removing one means changing that sum
// too.
const std::vector<std::string> kVariables = {
    "unique_device_type_code", "rosemount_model_code", "rosemount_analytical_model_code", "kayray_model_code",
    "micro_motion_model_code", "units_code", "transfer_function_code", "material_code", "alarm_selection_code",
    "write_protect_code", "company_identification_code", "burst_mode_control_code", "physical_signaling_codes",
    "flag_assignment", "operating_mode_code", "analog_output_numbers_code", "response_code", "comm_status",
    "device_status", "manufacturer_id", "device_type", "request_preambles", "universal_revision",
    "transmitter_revision", "software_revision", "hardware_revision", "physical_signaling_code", "device_flags",
    "device_id", "polling_address", "tag", "message", "descriptor", "date", "write_protect",
    "private_label_distributor", "final_assembly_number", "xmtr_specific_status_0", "xmtr_specific_status_1",
    "xmtr_specific_status_2", "xmtr_specific_status_3", "response_preambles", "burst_command_number",
    "burst_mode_select", "v_no_unit", "v_perc_per_kelvin_unit", "v_temperature_unit", "v_output_current",
    "v_percent_range", "v_sensor_unit", "v_sensor_upper_limit", "v_sensor_lower_limit", "v_sensor_minimum_span",
    "v_sensor_serial_number", "v_pv_damping", "v_dummy", "v_measured_parameter", "v_temperature_parameter",
    "v_temp_mess_unit", "v_state_operation_mode", "v_pv_unit", "v_pv_unit_mS_cm", "v_input_damping",
    "v_lower_range_value", "v_upper_range_value", "v_range_value_unit", "v_remote_calibration",
    "v_unit_remote_calibration", "v_alpha_komp_lin", "v_temp_komp_medium", "v_bezugstemperatur",
    "v_temp_bezug_unit", "v_airset_value", "v_airset_unit", "v_zellkonstante", "v_zk_unit", "v_factor",
    "v_temp_komp_art", "v_mtc_temperatur", "v_temp_offset", "v_temp_offset_unit", "v_leitfaehloesung",
    "v_cal_loesung_unit", "v_cal_alpha_komp_lin", "v_cal_temperature", "v_auto_hold_bei_cal",
    "v_select_substance", "v_process_table", "v_anz_stuetzpunkte_lv5", "v_ausw_stuetzpunkt_lv5",
    "v_table_concentration", "v_concentration_unit", "v_table_temp_lv5", "v_table_conductivity",
    "v_conductivity_unit", "v_table_status_lv5", "v_anz_stuetzpunkte", "v_ausw_stuetzpunkt",
    "v_tk_tab_temperature", "v_alpha_tk_tab", "v_table_status_lv6", "v_auswahl_diag", "v_fehlerstatus",
    "v_fehlerstromzuordnung", "v_fehlerstromverzoegerung", "v_strom_verz_unit", "v_verriegelung",
    "v_diagnosecode", "v_software_version", "v_hardware_version", "v_set_default", "v_ao_simulation",
    "v_ao_simulation_value", "v_ao_sim_val_unit", "variable_array_index", "__ZOR__PatchRev",
    "__ZOR__FDTLogingLocation", "__ZOR__DynAvailTime", "__ZOR__StaticAvailTime", "__ZOR__RefreshOnConnect",
    "__ZOR__InterfaceVersion"};

// Used twice: as the items of the Commands trace and, names only, as the exact content and order
// of the host's command list after DeclareAll.
const std::vector<std::string> kCommands = {
    "read_unique_identifier", "read_pv", "read_pv_current_and_percent_range",
    "read_dynamic_variables_and_pv_current", "write_polling_address", "read_unique_identifier_with_tag",
    "read_message", "read_tag_descriptor_date", "read_pv_sensor_info", "read_pv_output_info",
    "read_final_assembly_number", "write_message", "write_tag_descriptor_date", "write_final_assembly_number",
    "write_pv_damping_value", "write_pv_range_values", "reset_configuration_change_flag",
    "enter_exit_fixed_pv_current_mode", "perform_master_reset", "write_pv_units",
    "read_additional_transmitter_status", "write_number_of_response_preambles", "write_burst_command_number",
    "burst_mode_control", "read_unit_parameter", "write_unit_parameter"};

const std::vector<std::string> kMenus = {
    "mn_hauptparameter", "mn_grundfunktionen", "mn_kalibration", "mn_concentrate_table", "mn_stoff_parameter",
    "mn_diagnose", "mn_service_und_simulation", "mn_service", "device_data", "hart_specific", "root_menu",
    "offline_root_menu", "mn_matrix_parameters_lf", "mn_matrix_parameters_mo", "hot_key", "UPLOAD_MENU_DTM",
    "upload_variables", "__ZOR__connection_menu", "menu_Observe", "menu_Diagnosis", "menu_Header"};

const std::vector<std::string> kMethods = {
    "m_remote_calibration", "m_kal_parameter_anzeigen", "m_kal_mit_fehler_beendet", "m_kal_ohne_fehler_beendet",
    "m_kal_update_kal_parameter", "m_kal_abbrechen_temp", "m_kal_abbrechen_2", "m_kal_menu_abbr",
    "m_mask_state_operation_mode", "m_edit_pv_unit", "m_zellkonstante", "m_factor", "m_process_table", "m_anz_stp",
    "m_anz_stuetzpunkte", "m_tk_tab_temperature", "m_write_protect", "m_verriegelung_method",
    "m_diagnosecode_anzeige", "m_software_version_anzeige", "m_hardware_version_anzeige", "m_set_default",
    "m_update_matrix", "__ZOR__ResetCCFMethod"};

// Carries a kind per row because one Init operation declares two kinds of relation, so WithKind,
// which gives one kind to a whole table, does not fit.
struct Relation {
    std::string name;
    int kind;
};
// Rows are not grouped strictly by kind: refresh_main has kind 5 but comes after the kind 6 rows.
// Sorting the table by kind would therefore break both the trace and the relation list check.
const std::vector<Relation> kRelations = {
    {"rel_measured_parameter", 5}, {"rel_pv_unit", 5}, {"rel_zellkonstante", 5}, {"rel_factor", 5},
    {"rel_edit_tab", 5}, {"rel_tab_elemente_lv5", 5}, {"rel_tab_ausw_stuetzpunkt_lv5", 5}, {"rel_edit_VH54", 5},
    {"rel_edit_VH55", 5}, {"rel_edit_VH56", 5}, {"rel_tk_tab_anz_stuetzpunkte", 5},
    {"rel_tk_tab_ausw_stuetzpunkt", 5}, {"rel_edit_VH61", 5}, {"edit_diag_VH80", 5},
    {"rel_measured_parameter_relation", 6}, {"rel_range_value_unit", 6}, {"rel_perc_per_kelvin_unit", 6},
    {"rel_airset_unit", 6}, {"rel_zk_unit", 6}, {"rel_temp_mess_unit", 6}, {"rel_temp_bezug_unit", 6},
    {"rel_temperature_unit", 6}, {"rel_temp_offset_unit", 6}, {"rel_concentr_unit", 6}, {"rel_conduct_unit", 6},
    {"rel_cal_loesung_unit", 6}, {"rel_strom_verz_unit", 6}, {"rel_ao_sim_val_unit", 6}, {"refresh_main", 5}};

const std::vector<std::string> kArrays = {"dynamic_variables", "variable_array_unit", "variable_array_val"};
const std::vector<std::string> kCollections = {"temperature", "hauptmesswert", "DTMData"};

// What the host expects of one Init operation.
struct Pattern {
    // Supplies the trace argument, the operation name in the first expected line and the name of
    // the generated test case.
    InitOperation op;
    std::vector<std::pair<std::string, int>> items;  // name, kind, in declaration order
    // When true, the definition for item i + 1 is created at the end of item i's calls instead of
    // at the start of its own. The number of definitions is the same either way; only their place
    // in the trace moves.
    bool definition_ahead;                            // one definition made before the first item
    // Adds one Add call on the commands list per item, placed between Define and SetItemId. The
    // relations flag below does the same for the other list.
    bool into_command_list;
    bool into_relation_list;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Pattern. It makes a failing parameter print as its operation name.
void PrintTo(const Pattern& p, std::ostream* os) { *os << hartcomps::InitName(p.op); }

// Keeps the order of the names, for example {"temperature", "DTMData"} with 9 becomes
// {{"temperature", 9}, {"DTMData", 9}}. An empty table gives an empty result.
std::vector<std::pair<std::string, int>> WithKind(const std::vector<std::string>& names, int kind) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& n : names) out.emplace_back(n, kind);
    return out;
}

// Maps an item kind to the interface name shown in the "new" line of its definition. Of the kinds
// used in these tables only 9 reaches the default, so a new kind without its own case would
// silently be expected as CollectionDef.
const char* DefinitionInterface(int kind) {
    switch (kind) {
        case 0: return "VariableDef";
        case 1: return "CommandDef";
        case 2: return "MenuDef";
        case 4: return "MethodDef";
        case 5: return "RelationDef";
        case 6: return "UnitRelationDef";
        case 8: return "ArrayDef";
        default: return "CollectionDef";
    }
}

// The exact trace of an Init operation, serials as the recorder gives them.
std::vector<std::string> ExpectedTrace(const Pattern& p) {
    // A fresh instance for each trace, so numbering does not carry over from one operation to the
    // next.
    Serials s;
    std::vector<std::string> lines;
    // The three names are fetched in separate statements because C++ leaves the evaluation order
    // of the operands of + unspecified; fetching them inside the concatenation could hand out the
    // serials in another order.
    const std::string model = s("ComponentModel", "model");  // serials in the order of the arguments
    const std::string commands = s("ItemIdList", "commands");
    const std::string relations = s("ItemIdList", "relations");
    lines.push_back("DDDataModel." + std::string(hartcomps::InitName(p.op)) + "(" + model + ", " + commands + ", " +
                    relations + ")");
    // The key is built from the index, so asking again for the same i refers to the same
    // definition. The index must be below the item count, since the kind is read from p.items[i].
    const auto def_name = [&](size_t i) {
        return s(DefinitionInterface(p.items[i].second), "def" + std::to_string(i));
    };
    // The empty check keeps def_name(0) from reading past an empty item list.
    if (p.definition_ahead && !p.items.empty()) lines.push_back("new " + def_name(0));
    // Each item yields seven lines, or eight when it also goes into a list. With the call line and
    // the closing line, three Collections give 3 * 7 + 2 = 23 lines and 26 Commands give 26 * 8 +
    // 2 = 210.
    for (size_t i = 0; i < p.items.size(); ++i) {
        const auto& [name, kind] = p.items[i];
        if (!p.definition_ahead) lines.push_back("new " + def_name(i));
        // Must come before the ItemId is named, so that names are requested in the order in which
        // the objects appear in the trace.
        const std::string def = def_name(i);
        const std::string id = s("ItemId", "id" + std::to_string(i));
        lines.push_back("new " + id);
        lines.push_back(id + ".Define(\"" + name + "\", " + std::to_string(kind) + ")");
        if (p.into_command_list) lines.push_back(s("ItemIdList", "commands") + ".Add(" + id + ", 0, 0)");
        if (p.into_relation_list) lines.push_back(s("ItemIdList", "relations") + ".Add(" + id + ", 0, 0)");
        lines.push_back(def + ".SetItemId(" + id + ")");
        const std::string item = s("Item", "item" + std::to_string(i));
        lines.push_back(def + ".AsItem() -> " + item);
        // The key is the same for every item, so each Items() call is expected to return the one
        // collection of the model.
        const std::string items = s("ItemCollection", "items");
        lines.push_back(model + ".Items() -> " + items);
        lines.push_back(s("ItemCollection", "items") + ".Add(" + item + ")");
        // The bound stops after the last item: with 26 commands, the definition for index 25 is
        // created at the end of item 24, and item 25 creates none.
        if (p.definition_ahead && i + 1 < p.items.size()) lines.push_back("new " + def_name(i + 1));
    }
    lines.push_back("=> done");
    return lines;
}

// Relations are converted by hand because their rows carry their own kinds. EditDisplays has no
// items, so its expected trace is just the call line and "=> done".
std::vector<Pattern> Patterns() {
    std::vector<std::pair<std::string, int>> relations;
    for (const auto& r : kRelations) relations.emplace_back(r.name, r.kind);
    return {
        {InitOperation::Variables, WithKind(kVariables, 0), false, false, false},
        {InitOperation::Commands, WithKind(kCommands, 1), true, true, false},
        {InitOperation::Menus, WithKind(kMenus, 2), true, false, false},
        {InitOperation::EditDisplays, {}, false, false, false},
        {InitOperation::Methods, WithKind(kMethods, 4), true, false, false},
        {InitOperation::Relations, relations, false, false, true},
        {InitOperation::Arrays, WithKind(kArrays, 8), false, false, false},
        {InitOperation::Collections, WithKind(kCollections, 9), false, false, false},
    };
}

class InitTrace : public ::testing::TestWithParam<Pattern> {};

TEST_P(InitTrace, DeclaresEveryItemWithTheCallsOfItsKind) {
    const Pattern& p = GetParam();
    // Runs the trace command of the program and compares its output, so the check covers the text
    // it prints as well as the calls.
    const auto result = RunCli({"trace", std::string(hartcomps::InitName(p.op))});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto actual = SplitLines(result.out);
    const auto expected = ExpectedTrace(p);
    // Checked first and fatally, because the loop below indexes actual by the length of expected.
    ASSERT_EQ(actual.size(), expected.size());
    // Stops at the first difference, since one missing or extra call shifts all later lines and
    // would bury the cause. The reported line number counts from 1.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "line " << i + 1;
}

// The suffix of each case comes from InitName, which must therefore give distinct names made of
// characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(AllInits, InitTrace, ::testing::ValuesIn(Patterns()),
                         [](const auto& info) { return std::string(hartcomps::InitName(info.param.op)); });

// Complements the traces by running all operations against one host and looking at the resulting
// state instead of the calls.
TEST(Declarations, HostModelHoldsEveryItemAndTheTwoLists) {
    auto host = NewHost();
    host->DeclareAll();
    // The terms follow the operations in order, without one for EditDisplays, and add up to 227.
    // Together with the lookups below, the total also exposes items that are in the model but in
    // none of the tables.
    EXPECT_EQ(host->model->items->InOrder().size(), 121u + 26u + 21u + 24u + 29u + 3u + 3u);
    for (const auto& p : Patterns()) {
        for (const auto& [name, kind] : p.items) EXPECT_TRUE(host->Find(name, kind)) << name;
    }
    std::vector<std::string> commands;
    // Only the name half of the key is kept, as every entry of kCommands has the same kind.
    for (const auto& e : host->command_list->entries) commands.emplace_back(hartcomps::KeyOf(e.id).first);
    EXPECT_EQ(commands, kCommands);
    // Fatal because the loop below indexes the host's entries by the length of kRelations.
    ASSERT_EQ(host->relation_list->entries.size(), kRelations.size());
    for (size_t i = 0; i < kRelations.size(); ++i) {
        // Compares name and kind together, because this list mixes kinds 5 and 6.
        EXPECT_EQ(KeyCopy(host->relation_list->entries[i].id),
                  std::make_pair(kRelations[i].name, kRelations[i].kind));
    }
}

}  // namespace
