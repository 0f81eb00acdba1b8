/*
 * Describes which variables depend on one another and writes these dependencies into host relation
 * objects. Lists of variable names are combined by Refresh and Unit into the rows of one table,
 * which RelationTable exposes as a view. Given a row and an object from the caller,
 * FillRefreshRelation writes two lists, and FillUnitRelation writes one unit item and one list;
 * both add their entries through AddVariables. The caller must pick the function that fits the
 * row's kind, as neither looks at it. The names are views of string literals, so the table owns no
 * memory and needs no setup at run time.
 */
#include "relations/relation_table.h"

#include <iterator>

#include "frame/host_calls.h"

namespace zorqlt {

namespace {

// ---- Refresh relations: what the host reads again after a watched variable changed.

constexpr std::string_view kMeasuredParameter[] = {"v_measured_parameter"};
// The whole refreshed list of rel_measured_parameter: a change of the measured value brings in
// this one variable through that relation and no other.
constexpr std::string_view kDummy[] = {"v_dummy"};

// This variable has two roles in the table: rel_pv_unit watches it, and
// rel_measured_parameter_relation uses it as the unit of v_measured_parameter.
constexpr std::string_view kPvUnit[] = {"v_pv_unit"};
// The limits and their unit are read again together, so that a new unit is not shown beside limits
// read under the old one.
constexpr std::string_view kRangeValuesAndUnit[] = {"v_lower_range_value", "v_upper_range_value",
                                                    "v_range_value_unit"};

constexpr std::string_view kZellkonstante[] = {"v_zellkonstante"};
// The three names of kRangeValuesAndUnit plus v_airset_value, for a change of v_zellkonstante.
constexpr std::string_view kRangeValuesUnitAndAirset[] = {"v_lower_range_value", "v_upper_range_value",
                                                          "v_range_value_unit", "v_airset_value"};

constexpr std::string_view kFactor[] = {"v_factor"};
// Differs from the list for v_zellkonstante by leaving out v_range_value_unit: a change of
// v_factor reads the limits again, but not their unit.
constexpr std::string_view kRangeValuesAndAirset[] = {"v_lower_range_value", "v_upper_range_value",
                                                      "v_airset_value"};

// Concentration table (lv5): selecting the table, the number of elements or
// one element brings in the values of the selected element.
constexpr std::string_view kProcessTable[] = {"v_process_table"};
// The lv5 lists narrow step by step: six variables after v_process_table, five after the element
// count, three after the selected element. Each list leaves out the variable that triggers it.
constexpr std::string_view kProcessTableContents[] = {"v_anz_stuetzpunkte_lv5", "v_ausw_stuetzpunkt_lv5",
                                                      "v_table_concentration",  "v_table_temp_lv5",
                                                      "v_table_conductivity",   "v_table_status_lv5"};
constexpr std::string_view kElementCountLv5[] = {"v_anz_stuetzpunkte_lv5"};
constexpr std::string_view kElementsLv5[] = {"v_ausw_stuetzpunkt_lv5", "v_table_concentration", "v_table_temp_lv5",
                                             "v_table_conductivity", "v_table_status_lv5"};
constexpr std::string_view kSelectedElementLv5[] = {"v_ausw_stuetzpunkt_lv5"};
// v_table_status_lv5 is not in this list. The relations rel_edit_VH54 to rel_edit_VH56, each
// watching one of these three values, name it instead.
constexpr std::string_view kElementValuesLv5[] = {"v_table_concentration", "v_table_temp_lv5",
                                                  "v_table_conductivity"};
// Used in two places: watched by rel_edit_VH54 and dependent in rel_concentr_unit. A name added
// here would change both relations; the same holds for kTableConductivity.
constexpr std::string_view kTableConcentration[] = {"v_table_concentration"};
constexpr std::string_view kTableTempLv5[] = {"v_table_temp_lv5"};
constexpr std::string_view kTableConductivity[] = {"v_table_conductivity"};
// Shared by three refresh relations, so a change of the concentration, the temperature or the
// conductivity of an element leads to the same status variable.
constexpr std::string_view kTableStatusLv5[] = {"v_table_status_lv5"};

// Temperature-coefficient table (lv6).
constexpr std::string_view kElementCountLv6[] = {"v_anz_stuetzpunkte"};
// Follows the lv5 pattern with other variables: v_anz_stuetzpunkte and v_ausw_stuetzpunkt without
// a suffix belong to this table, those ending in _lv5 to the concentration table.
constexpr std::string_view kElementsLv6[] = {"v_ausw_stuetzpunkt", "v_alpha_tk_tab", "v_tk_tab_temperature"};
constexpr std::string_view kSelectedElementLv6[] = {"v_ausw_stuetzpunkt"};
constexpr std::string_view kElementValuesLv6[] = {"v_alpha_tk_tab", "v_tk_tab_temperature"};
// Of the two lv6 element values, this is the one whose change reads v_table_status_lv6 again.
constexpr std::string_view kTkTabTemperature[] = {"v_tk_tab_temperature"};
constexpr std::string_view kTableStatusLv6[] = {"v_table_status_lv6"};

constexpr std::string_view kAuswahlDiag[] = {"v_auswahl_diag"};
// Both belong to the code chosen in v_auswahl_diag, so they have to be read again once another
// code is selected.
constexpr std::string_view kDiagnosisOfSelectedCode[] = {"v_fehlerstatus", "v_fehlerstromzuordnung"};

// A new operating state or locking code: almost every parameter of the device.
// The three version and diagnosis variables stand twice, as the device lists them.
constexpr std::string_view kOperationModeAndLock[] = {"v_state_operation_mode", "v_verriegelung"};
// Neither of the two watched variables is in this list, so refresh_main does not read its own
// triggers again.
constexpr std::string_view kAlmostEverything[] = {
    "physical_signaling_codes", "device_type", "tag", "xmtr_specific_status_0", "xmtr_specific_status_1",
    "xmtr_specific_status_2", "xmtr_specific_status_3", "response_preambles", "burst_command_number",
    "burst_mode_select", "v_no_unit", "v_perc_per_kelvin_unit", "v_temperature_unit", "v_output_current",
    "v_percent_range", "v_sensor_unit", "v_sensor_upper_limit", "v_sensor_lower_limit", "v_sensor_minimum_span",
    "v_sensor_serial_number", "v_pv_damping", "v_dummy", "v_measured_parameter", "v_temperature_parameter",
    "v_temp_mess_unit", "v_pv_unit", "v_pv_unit_mS_cm", "v_input_damping", "v_lower_range_value",
    "v_upper_range_value", "v_range_value_unit", "v_remote_calibration", "v_unit_remote_calibration",
    "v_alpha_komp_lin", "v_temp_komp_medium", "v_bezugstemperatur", "v_temp_bezug_unit", "v_airset_value",
    "v_airset_unit", "v_zellkonstante", "v_zk_unit", "v_factor", "v_temp_komp_art", "v_mtc_temperatur",
    "v_temp_offset", "v_temp_offset_unit", "v_leitfaehloesung", "v_cal_loesung_unit", "v_cal_alpha_komp_lin",
    "v_cal_temperature", "v_auto_hold_bei_cal", "v_select_substance", "v_process_table", "v_anz_stuetzpunkte_lv5",
    "v_ausw_stuetzpunkt_lv5", "v_table_concentration", "v_concentration_unit", "v_table_temp_lv5",
    "v_table_conductivity", "v_conductivity_unit", "v_table_status_lv5", "v_anz_stuetzpunkte",
    "v_ausw_stuetzpunkt", "v_tk_tab_temperature", "v_alpha_tk_tab", "v_table_status_lv6", "v_auswahl_diag",
    "v_fehlerstatus", "v_fehlerstromzuordnung", "v_fehlerstromverzoegerung", "v_strom_verz_unit",
    "v_diagnosecode", "v_software_version", "v_hardware_version", "v_diagnosecode", "v_software_version",
    "v_hardware_version", "v_set_default", "v_ao_simulation", "v_ao_simulation_value", "v_ao_sim_val_unit",
    "variable_array_index", "descriptor", "message", "date", "device_id", "final_assembly_number",
    "universal_revision", "transmitter_revision", "polling_address", "write_protect"};
// The count includes the repeats: 88 distinct names plus three that stand twice. An entry added or
// dropped stops the build until the number is changed as well, but replacing one name by another
// goes unnoticed.
static_assert(std::size(kAlmostEverything) == 91);

// ---- Unit relations: the variables that take their unit from a unit variable.

constexpr std::string_view kRangeValues[] = {"v_lower_range_value", "v_upper_range_value"};
// These three share one unit variable, so a change of v_perc_per_kelvin_unit applies to all of
// them at once.
constexpr std::string_view kTemperatureCoefficients[] = {"v_alpha_komp_lin", "v_cal_alpha_komp_lin",
                                                         "v_alpha_tk_tab"};
constexpr std::string_view kAirsetValue[] = {"v_airset_value"};
constexpr std::string_view kTemperatureParameter[] = {"v_temperature_parameter"};
constexpr std::string_view kBezugstemperatur[] = {"v_bezugstemperatur"};
// These four share v_temperature_unit. v_temperature_parameter, v_bezugstemperatur and
// v_temp_offset each have a unit variable of their own and therefore stand in separate lists.
constexpr std::string_view kEnteredTemperatures[] = {"v_mtc_temperatur", "v_cal_temperature", "v_table_temp_lv5",
                                                     "v_tk_tab_temperature"};
constexpr std::string_view kTempOffset[] = {"v_temp_offset"};
constexpr std::string_view kLeitfaehloesung[] = {"v_leitfaehloesung"};
constexpr std::string_view kAlarmDelay[] = {"v_fehlerstromverzoegerung"};
constexpr std::string_view kSimulationValue[] = {"v_ao_simulation_value"};

constexpr int kRefresh = host::KIND_REFRESH_RELATION;
constexpr int kUnit = host::KIND_UNIT_RELATION;

// Takes the watched list first, although RelationRow declares refreshed first. Both parameters
// have the same type, so swapped arguments would compile and turn the relation round. The unit
// fields keep their empty defaults.
constexpr RelationRow Refresh(std::string_view name, VariableNames watched, VariableNames refreshed) {
    return {.name = name, .kind = kRefresh, .refreshed = refreshed, .watched = watched};
}

// Sets one unit variable and its dependents; refreshed and watched stay empty.
constexpr RelationRow Unit(std::string_view name, std::string_view unit, VariableNames dependents) {
    return {.name = name, .kind = kUnit, .unit = unit, .dependents = dependents};
}

// The order of the rows is part of the data, because a scan of one kind meets them in this order.
// refresh_main stands after the unit rows and is thus the last refresh relation to be reached. A
// variable may occur in several rows, as v_zellkonstante does: watched in rel_zellkonstante and
// dependent in rel_zk_unit.
constexpr RelationRow kRelations[] = {
    Refresh("rel_measured_parameter", kMeasuredParameter, kDummy),
    Refresh("rel_pv_unit", kPvUnit, kRangeValuesAndUnit),
    Refresh("rel_zellkonstante", kZellkonstante, kRangeValuesUnitAndAirset),
    Refresh("rel_factor", kFactor, kRangeValuesAndAirset),
    Refresh("rel_edit_tab", kProcessTable, kProcessTableContents),
    Refresh("rel_tab_elemente_lv5", kElementCountLv5, kElementsLv5),
    Refresh("rel_tab_ausw_stuetzpunkt_lv5", kSelectedElementLv5, kElementValuesLv5),
    Refresh("rel_edit_VH54", kTableConcentration, kTableStatusLv5),
    Refresh("rel_edit_VH55", kTableTempLv5, kTableStatusLv5),
    Refresh("rel_edit_VH56", kTableConductivity, kTableStatusLv5),
    Refresh("rel_tk_tab_anz_stuetzpunkte", kElementCountLv6, kElementsLv6),
    Refresh("rel_tk_tab_ausw_stuetzpunkt", kSelectedElementLv6, kElementValuesLv6),
    Refresh("rel_edit_VH61", kTkTabTemperature, kTableStatusLv6),
    Refresh("edit_diag_VH80", kAuswahlDiag, kDiagnosisOfSelectedCode),
    Unit("rel_measured_parameter_relation", "v_pv_unit", kMeasuredParameter),
    Unit("rel_range_value_unit", "v_range_value_unit", kRangeValues),
    Unit("rel_perc_per_kelvin_unit", "v_perc_per_kelvin_unit", kTemperatureCoefficients),
    Unit("rel_airset_unit", "v_airset_unit", kAirsetValue),
    Unit("rel_zk_unit", "v_zk_unit", kZellkonstante),
    Unit("rel_temp_mess_unit", "v_temp_mess_unit", kTemperatureParameter),
    Unit("rel_temp_bezug_unit", "v_temp_bezug_unit", kBezugstemperatur),
    Unit("rel_temperature_unit", "v_temperature_unit", kEnteredTemperatures),
    Unit("rel_temp_offset_unit", "v_temp_offset_unit", kTempOffset),
    Unit("rel_concentr_unit", "v_concentration_unit", kTableConcentration),
    Unit("rel_conduct_unit", "v_conductivity_unit", kTableConductivity),
    Unit("rel_cal_loesung_unit", "v_cal_loesung_unit", kLeitfaehloesung),
    Unit("rel_strom_verz_unit", "v_strom_verz_unit", kAlarmDelay),
    Unit("rel_ao_sim_val_unit", "v_ao_sim_val_unit", kSimulationValue),
    Refresh("refresh_main", kOperationModeAndLock, kAlmostEverything),
};

// Appends a new ItemId (name, 0) per variable, in order, to the list that
// `list()` gives: the relation's getter is asked again for every entry.
template <class ListGetter>
void AddVariables(host::Factory& factory, VariableNames variables, ListGetter list) {
    // An empty span adds nothing and leaves the attached list as it was. Repeated names are not
    // filtered: each occurrence gets an id of its own.
    for (const std::string_view variable : variables) {
        const host::ItemIdPtr id = NewItemId(factory, variable, host::KIND_VARIABLE);
        // list() must already give the list attached to the relation, which is why the fill
        // functions set a new list before they call this template.
        list()->Add(id);
    }
}

}  // namespace

std::span<const RelationRow> RelationTable() { return kRelations; }

// A new list is attached before its entries are added: first the variables
// read again, then the watched ones.
void FillRefreshRelation(const Host& host, const RelationRow& row, const host::RelationDefPtr& obj) {
    obj->SetRefreshItems(host.factory.NewRelationItemList());
    AddVariables(host.factory, row.refreshed, [&obj] { return obj->RefreshItems(); });
    // The watched variables get a list object of their own; the two lists differ only in the
    // getter passed to AddVariables.
    obj->SetWatchItems(host.factory.NewRelationItemList());
    AddVariables(host.factory, row.watched, [&obj] { return obj->WatchItems(); });
}

// Expects a unit row. A refresh row would pass an empty unit name to NewItemId and add no
// dependents, without any error raised here.
void FillUnitRelation(const Host& host, const RelationRow& row, const host::UnitRelationDefPtr& obj) {
    obj->SetUnitItem(NewItemId(host.factory, row.unit, host::KIND_VARIABLE));
    obj->SetDependentItems(host.factory.NewRelationItemList());
    AddVariables(host.factory, row.dependents, [&obj] { return obj->DependentItems(); });
}

}  // namespace zorqlt
