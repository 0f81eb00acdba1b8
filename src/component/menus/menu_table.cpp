/*
 * Holds the menu catalogue as constant data. Small builder functions make the entries, one array
 * lists the content of a menu, and kMenus joins each array to an item name and a label. MenuTable
 * hands out a view of those rows, and FillMenu later walks a row's entries in array order to build
 * the host's menu. Names, labels and entry lists are views of static storage, so nothing is copied
 * until FillMenu makes strings for the host.
 */
#include "menus/menu_table.h"

#include <iterator>

namespace zorqlt {

namespace {

// The values follow the field order of MenuEntry: form, name, kind, index, position, qualifiers.
// Index and position are not read for a Named entry, hence 0 and empty. With the default mask of
// 0, FillMenu makes no SetQualifier call.
constexpr MenuEntry Var(std::string_view name, uint32_t qualifiers = 0) {
    return {EntryForm::Named, name, host::KIND_VARIABLE, 0, {}, qualifiers};
}

// The kind goes into the ItemId together with the name, so a menu listed through Var would get an
// id defined as a variable.
constexpr MenuEntry Menu(std::string_view name) { return {EntryForm::Named, name, host::KIND_MENU, 0, {}, 0}; }

constexpr MenuEntry Method(std::string_view name) { return {EntryForm::Named, name, host::KIND_METHOD, 0, {}, 0}; }

// dynamic_variables[index].DIGITAL_VALUE, with its place in the device description.
constexpr MenuEntry DynamicValue(int16_t index, std::string_view position, uint32_t qualifiers) {
    // The name stays empty because DynamicVariableValue supplies the member name itself. The kind
    // given here is not read either: the kind of the resolved item is what gets checked.
    return {EntryForm::DynamicVariable, {}, host::KIND_VARIABLE, index, position, qualifiers};
}

// A missing member makes FillMenu throw, whereas an unresolved DynamicValue is only logged and its
// entry is still added, with a null item id. The kind is not read for this form.
constexpr MenuEntry DtmData(std::string_view member, uint32_t qualifiers = 0) {
    return {EntryForm::DtmDataMember, member, host::KIND_VARIABLE, 0, {}, qualifiers};
}

// ---- Top-level menus: root, offline, hot key, device data, HART output,
// upload, connection and the host's standard views.

// The online and offline root menus differ only in where their dynamic
// variable references stand in the device description.
constexpr MenuEntry kRootMenu[] = {
    Menu("mn_matrix_parameters_lf"),
    Menu("device_data"),
    Menu("hart_specific"),
    DynamicValue(1, R"(QX\\8E\\0201\\Rondel_H1.ddl:1964, 30)", Qualifiers({0})),
    DynamicValue(2, R"(QX\\8E\\0201\\Rondel_H1.ddl:1965, 30)", Qualifiers({0})),
    Var("v_output_current", Qualifiers({0})),
};

// The position shows which menu a diagnostic came from: a missing element 1 is logged with 1979
// here and with 1964 for kRootMenu. The raw strings pass their doubled backslashes on as written.
constexpr MenuEntry kOfflineRootMenu[] = {
    Menu("mn_matrix_parameters_lf"),
    Menu("device_data"),
    Menu("hart_specific"),
    DynamicValue(1, R"(QX\\8E\\0201\\Rondel_H1.ddl:1979, 30)", Qualifiers({0})),
    DynamicValue(2, R"(QX\\8E\\0201\\Rondel_H1.ddl:1980, 30)", Qualifiers({0})),
    Var("v_output_current", Qualifiers({0})),
};

// Qualifiers({1}) is the mask 2, so the first two entries get qualifier 1 only. Qualifiers({0, 1})
// is 1 | 2 = 3, so the other three get qualifier 0 and then qualifier 1.
constexpr MenuEntry kHotKey[] = {
    Var("v_percent_range", Qualifiers({1})),
    Var("write_protect", Qualifiers({1})),
    DynamicValue(1, R"(QX\\8E\\0201\\Rondel_H1.ddl:2031, 30)", Qualifiers({0, 1})),
    DynamicValue(2, R"(QX\\8E\\0201\\Rondel_H1.ddl:2032, 30)", Qualifiers({0, 1})),
    Var("v_output_current", Qualifiers({0, 1})),
};

// The columns are only layout: the order runs across each line, so date follows message.
constexpr MenuEntry kDeviceData[] = {
    Var("tag"),           Var("descriptor"),         Var("message"),
    Var("date"),          Var("device_id"),          Var("final_assembly_number"),
    Var("write_protect"), Var("universal_revision"), Var("transmitter_revision"),
};

constexpr MenuEntry kHartSpecific[] = {
    Var("polling_address"),
    Var("response_preambles"),
    Var("burst_mode_select"),
    Var("burst_command_number"),
};

// StdMenuEntry names this menu for the host's standard slots 1 and 2. Its four variables also
// stand in kUploadVariables.
constexpr MenuEntry kUploadMenuDtm[] = {Var("tag"), Var("descriptor"), Var("message"), Var("date")};

// What the host reads from the device when it uploads the whole configuration.
constexpr MenuEntry kUploadVariables[] = {
    Var("v_pv_unit"),
    Var("tag"),
    Var("message"),
    Var("final_assembly_number"),
    Var("v_pv_damping"),
    Var("v_input_damping"),
    Var("v_lower_range_value"),
    Var("v_remote_calibration"),
    Var("v_temp_komp_medium"),
    Var("v_zellkonstante"),
    Var("v_factor"),
    Var("v_temp_komp_art"),
    Var("v_mtc_temperatur"),
    Var("v_auto_hold_bei_cal"),
    Var("v_select_substance"),
    Var("v_process_table"),
    Var("v_anz_stuetzpunkte"),
    Var("v_ausw_stuetzpunkt"),
    Var("v_tk_tab_temperature"),
    Var("v_alpha_tk_tab"),
    Var("v_auswahl_diag"),
    Var("v_fehlerstromzuordnung"),
    Var("v_fehlerstromverzoegerung"),
    Var("v_verriegelung"),
    Var("v_set_default"),
    Var("v_ao_simulation"),
    Var("manufacturer_id"),
    Var("device_type"),
    Var("request_preambles"),
    Var("universal_revision"),
    Var("transmitter_revision"),
    Var("software_revision"),
    Var("hardware_revision"),
    Var("physical_signaling_code"),
    Var("device_flags"),
    Var("device_id"),
    Var("descriptor"),
    Var("date"),
    Var("write_protect"),
    Var("private_label_distributor"),
    Var("v_sensor_unit"),
    Var("v_sensor_upper_limit"),
    Var("v_sensor_lower_limit"),
    Var("v_sensor_minimum_span"),
    Var("v_sensor_serial_number"),
    Var("v_dummy"),
    Var("v_temp_mess_unit"),
    Var("v_upper_range_value"),
    Var("v_range_value_unit"),
    Var("v_airset_value"),
    Var("v_leitfaehloesung"),
    Var("v_cal_alpha_komp_lin"),
    Var("v_cal_temperature"),
    Var("v_fehlerstatus"),
    Var("v_software_version"),
    Var("v_hardware_version"),
};
// Adding or dropping an entry stops the build until this number is changed too. Only the count is
// checked, so a misspelled or repeated name gets through.
static_assert(std::size(kUploadVariables) == 56);

// The host's connection settings: tag and polling address through DTMData.
constexpr MenuEntry kConnectionMenu[] = {
    DtmData("TAG"),
    DtmData("ADDRESSNr", Qualifiers({1})),
    Var("__ZOR__DynAvailTime"),
    Var("__ZOR__StaticAvailTime"),
    Var("__ZOR__RefreshOnConnect"),
};

// Qualifiers belong to the entry, not to the variable: v_output_current has none here, qualifier 0
// in the root menus, and 0 and 1 in the hot key menu.
constexpr MenuEntry kObserve[] = {Var("v_output_current"), Var("v_measured_parameter")};

// The content of menu_Diagnosis. kDiagnose further down belongs to mn_diagnose, which has the same
// English label but shares no entry with this one.
constexpr MenuEntry kDiagnosis[] = {
    Method("__ZOR__ResetCCFMethod"), Var("device_status"),          Var("xmtr_specific_status_0"),
    Var("xmtr_specific_status_1"),   Var("xmtr_specific_status_2"),
};

constexpr MenuEntry kHeader[] = {
    Var("device_type"),    Var("software_revision"), Var("tag"),           Var("v_measured_parameter"),
    Var("v_output_current"), Var("v_diagnosecode"),  Var("write_protect"),
};

// ---- Device parameter menus: the device's operating matrix, one menu per group.

constexpr MenuEntry kMatrixGroups[] = {
    Menu("mn_hauptparameter"),    Menu("mn_grundfunktionen"), Menu("mn_kalibration"),
    Menu("mn_concentrate_table"), Menu("mn_stoff_parameter"), Menu("mn_diagnose"),
    Menu("mn_service_und_simulation"), Menu("mn_service"),
};

constexpr MenuEntry kHauptparameter[] = {
    Var("v_measured_parameter"), Var("v_temperature_parameter"), Var("v_state_operation_mode"),
    Var("v_pv_unit"),            Var("v_input_damping"),         Var("v_lower_range_value"),
    Var("v_upper_range_value"),
};

// The value of v_temp_komp_art also steers RemoteCalibration: at 2 it offers the measured
// temperature for acceptance, otherwise it goes straight to manual entry.
constexpr MenuEntry kGrundfunktionen[] = {
    Method("m_remote_calibration"), Var("v_alpha_komp_lin"), Var("v_temp_komp_medium"), Var("v_bezugstemperatur"),
    Var("v_airset_value"),          Var("v_zellkonstante"),  Var("v_factor"),           Var("v_temp_komp_art"),
    Var("v_mtc_temperatur"),        Var("v_temp_offset"),
};

// RemoteCalibration asks for the first three under these same names and writes parameters 32, 33
// and 35, so a renamed item has to be changed there as well.
constexpr MenuEntry kKalibration[] = {
    Var("v_leitfaehloesung"),
    Var("v_cal_alpha_komp_lin"),
    Var("v_cal_temperature"),
    Var("v_auto_hold_bei_cal"),
};

// The endings are part of the item names: v_ausw_stuetzpunkt_lv5 is a different item from the
// v_ausw_stuetzpunkt in kStoffParameter, and the table status is likewise _lv5 here and _lv6
// there.
constexpr MenuEntry kConcentrateTable[] = {
    Var("v_select_substance"),     Method("m_process_table"),    Method("m_anz_stp"),
    Var("v_ausw_stuetzpunkt_lv5"), Var("v_table_concentration"), Var("v_table_temp_lv5"),
    Var("v_table_conductivity"),   Var("v_table_status_lv5"),
};

constexpr MenuEntry kStoffParameter[] = {
    Method("m_anz_stuetzpunkte"), Var("v_ausw_stuetzpunkt"), Method("m_tk_tab_temperature"),
    Var("v_alpha_tk_tab"),        Var("v_table_status_lv6"),
};

constexpr MenuEntry kDiagnose[] = {
    Var("v_auswahl_diag"),
    Var("v_fehlerstatus"),
    Var("v_fehlerstromzuordnung"),
    Var("v_fehlerstromverzoegerung"),
    Method("m_verriegelung_method"),
};

constexpr MenuEntry kServiceUndSimulation[] = {
    Var("v_diagnosecode"),  Var("v_software_version"), Var("v_hardware_version"),
    Method("m_set_default"), Var("v_ao_simulation"),   Var("v_ao_simulation_value"),
};

constexpr MenuEntry kService[] = {Var("tag")};

// A label starts with a text that has no language code, followed by pairs of code and text;
// FillMenu passes the whole string on without choosing a language. Names must be unique, since
// FindByName stops at the first match. Each menu entered above through Menu has its row here. The
// two mn_matrix_parameters rows share kMatrixGroups, so an edit to that array changes both menus.
constexpr MenuRow kMenus[] = {
    {"mn_hauptparameter", "Main parameter|de|Hauptparameter", kHauptparameter},
    {"mn_grundfunktionen", "Main function|de|Grundfunktionen", kGrundfunktionen},
    {"mn_kalibration", "Calibr.Parameters|de|Kalibr.Parameter", kKalibration},
    {"mn_concentrate_table", "Concentr. Table|de|Konz. Tabelle", kConcentrateTable},
    {"mn_stoff_parameter", "Alpha table|de|Alpha Tabelle", kStoffParameter},
    {"mn_diagnose", "Diagnosis|de|Diagnose", kDiagnose},
    {"mn_service_und_simulation", "Service/simulation|de|Service/Simulation", kServiceUndSimulation},
    {"mn_service", "User information|de|Benutzer Info", kService},
    {"device_data", "Device data|de|Geraetedaten", kDeviceData},
    {"hart_specific", "HART output|de|HART-Ausgang", kHartSpecific},
    {"root_menu", "Online|fr|Exploitation|de|Online|kt|onnrainn", kRootMenu},
    {"offline_root_menu", "Offline|de|Offline", kOfflineRootMenu},
    {"mn_matrix_parameters_lf", "Matrix group sel.|de|Matrixgruppenwahl", kMatrixGroups},
    {"mn_matrix_parameters_mo", "Matrix group sel.|de|Matrixgruppenwahl", kMatrixGroups},
    {"hot_key", "Hot key|de|Hot key", kHotKey},
    {"UPLOAD_MENU_DTM", "Offline", kUploadMenuDtm},
    {"upload_variables", "upload_variables", kUploadVariables},
    {"__ZOR__connection_menu", "Communication|de|Kommunikation", kConnectionMenu},
    {"menu_Observe", "Observe", kObserve},
    {"menu_Diagnosis", "Diagnosis", kDiagnosis},
    {"menu_Header", "Header", kHeader},
};

}  // namespace

std::span<const MenuRow> MenuTable() { return kMenus; }

}  // namespace zorqlt
