/*
 * Holds constant rows for item arrays and collections and turns one row into host objects on
 * request. ArrayTable and CollectionTable give views of those constants; a caller picks a row,
 * supplies an existing definition object and passes both to FillArray or FillCollection. These
 * create a list through the host's factory, attach it to the object and then add one child per row
 * in table order. Rows refer to items by name, and NewItemId combines each name with an item kind.
 * The index order is checked at compile time, so the fill functions don't check it again.
 */
#include "relations/group_table.h"

#include "frame/host_calls.h"

namespace zorqlt {

namespace {

// ---- dynamic_variables: the primary and the secondary variable ---------------

constexpr ArrayElementRow kDynamicVariables[] = {
    {1, "hauptmesswert", "PV|fr|VP|de|PV|kt|.b.PV.e.",
     "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal "
     "operating modes.|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement normaux, "
     "suit la sortie analogique numéro 1 (si elle existe).|de|Hauptvariable- digitaler Meßwert der den analogen "
     "Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu "
     "mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu."},
    {2, "temperature", "SV|fr|SV|de|SV|kt|.b.SV.e.",
     "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under normal "
     "operating modes.|fr|Variable secondaire- Représentation numérique qui, dans les modes de fonctionnement "
     "normaux, suit la sortie analogique numéro 2 (si elle existe).|de|Zweite Variable- digitaler Meßwert der den "
     "analogen Ausgang Nr.2 steuert (falls vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu - no-maru "
     "opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu."},
};

// ---- The device parameters behind the one-byte index of commands 144 and 145:
// the unit variable and the value variable of every index.

constexpr ArrayElementRow kParameterUnits[] = {
    {0, "v_pv_unit", "", ""},
    {1, "v_temp_mess_unit", "", ""},
    {2, "v_no_unit", "", ""},
    {3, "v_no_unit", "", ""},
    {4, "v_no_unit", "", ""},
    {5, "v_range_value_unit", "", ""},
    {6, "v_range_value_unit", "", ""},
    {16, "v_unit_remote_calibration", "", ""},
    {17, "v_perc_per_kelvin_unit", "", ""},
    {18, "v_no_unit", "", ""},
    {19, "v_temp_bezug_unit", "", ""},
    {20, "v_airset_unit", "", ""},
    {21, "v_zk_unit", "", ""},
    {22, "v_no_unit", "", ""},
    {23, "v_no_unit", "", ""},
    {24, "v_temperature_unit", "", ""},
    {25, "v_temp_offset_unit", "", ""},
    {32, "v_cal_loesung_unit", "", ""},
    {33, "v_perc_per_kelvin_unit", "", ""},
    {35, "v_temperature_unit", "", ""},
    {41, "v_no_unit", "", ""},
    {80, "v_no_unit", "", ""},
    {81, "v_no_unit", "", ""},
    {82, "v_no_unit", "", ""},
    {83, "v_no_unit", "", ""},
    {84, "v_concentration_unit", "", ""},
    {85, "v_temperature_unit", "", ""},
    {86, "v_conductivity_unit", "", ""},
    {87, "v_no_unit", "", ""},
    {96, "v_no_unit", "", ""},
    {97, "v_no_unit", "", ""},
    {98, "v_temperature_unit", "", ""},
    {99, "v_perc_per_kelvin_unit", "", ""},
    {100, "v_no_unit", "", ""},
    {128, "v_no_unit", "", ""},
    {129, "v_no_unit", "", ""},
    {130, "v_no_unit", "", ""},
    {131, "v_strom_verz_unit", "", ""},
    {137, "v_no_unit", "", ""},
    {144, "v_no_unit", "", ""},
    {147, "v_no_unit", "", ""},
    {148, "v_no_unit", "", ""},
    {149, "v_no_unit", "", ""},
    {152, "v_no_unit", "", ""},
    {153, "v_ao_sim_val_unit", "", ""},
};

// Each row pairs with the row at the same position in kParameterUnits: index 5 gives
// v_lower_range_value here and v_range_value_unit there, and index 2 pairs v_state_operation_mode
// with v_no_unit. The indexes have gaps, with 6 followed by 16, so an index must not be used as a
// position in the table.
constexpr ArrayElementRow kParameterValues[] = {
    {0, "v_dummy", "", ""},
    {1, "v_temperature_parameter", "", ""},
    {2, "v_state_operation_mode", "", ""},
    {3, "v_pv_unit", "", ""},
    {4, "v_input_damping", "", ""},
    {5, "v_lower_range_value", "", ""},
    {6, "v_upper_range_value", "", ""},
    {16, "v_remote_calibration", "", ""},
    {17, "v_alpha_komp_lin", "", ""},
    {18, "v_temp_komp_medium", "", ""},
    {19, "v_bezugstemperatur", "", ""},
    {20, "v_airset_value", "", ""},
    {21, "v_zellkonstante", "", ""},
    {22, "v_factor", "", ""},
    {23, "v_temp_komp_art", "", ""},
    {24, "v_mtc_temperatur", "", ""},
    {25, "v_temp_offset", "", ""},
    {32, "v_leitfaehloesung", "", ""},
    {33, "v_cal_alpha_komp_lin", "", ""},
    {35, "v_cal_temperature", "", ""},
    {41, "v_auto_hold_bei_cal", "", ""},
    {80, "v_select_substance", "", ""},
    {81, "v_process_table", "", ""},
    {82, "v_anz_stuetzpunkte_lv5", "", ""},
    {83, "v_ausw_stuetzpunkt_lv5", "", ""},
    {84, "v_table_concentration", "", ""},
    {85, "v_table_temp_lv5", "", ""},
    {86, "v_table_conductivity", "", ""},
    {87, "v_table_status_lv5", "", ""},
    {96, "v_anz_stuetzpunkte", "", ""},
    {97, "v_ausw_stuetzpunkt", "", ""},
    {98, "v_tk_tab_temperature", "", ""},
    {99, "v_alpha_tk_tab", "", ""},
    {100, "v_table_status_lv6", "", ""},
    {128, "v_auswahl_diag", "", ""},
    {129, "v_fehlerstatus", "", ""},
    {130, "v_fehlerstromzuordnung", "", ""},
    {131, "v_fehlerstromverzoegerung", "", ""},
    {137, "v_verriegelung", "", ""},
    {144, "v_diagnosecode", "", ""},
    {147, "v_software_version", "", ""},
    {148, "v_hardware_version", "", ""},
    {149, "v_set_default", "", ""},
    {152, "v_ao_simulation", "", ""},
    {153, "v_ao_simulation_value", "", ""},
};

// Elements are filled in ascending order of index; a unit and a value share
// every index.
constexpr bool Ascending(std::span<const ArrayElementRow> elements) {
    // Starts at 1 so that every element has a predecessor to compare with. A table of no rows or
    // one row skips the loop and counts as ascending.
    for (size_t i = 1; i < elements.size(); ++i) {
        // The test is >= and not >, so a duplicate fails as well as a wrong order: 6 after 6 is
        // refused, while the step from 6 to 16 passes.
        if (elements[i - 1].index >= elements[i].index) return false;
    }
    return true;
}

// Compares position by position and not as sets: two tables with the same indexes in a different
// order count as different.
constexpr bool SameIndexes(std::span<const ArrayElementRow> a, std::span<const ArrayElementRow> b) {
    // Has to come before the loop, which runs to a.size() and uses the same i on b; a shorter b
    // would be read past its end.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].index != b[i].index) return false;
    }
    return true;
}

// Covers the indexes only. A misspelt item name in a row still compiles.
static_assert(Ascending(kDynamicVariables) && Ascending(kParameterUnits) && Ascending(kParameterValues));
// Ties the two parameter tables together: a row added, removed or renumbered in just one of them
// stops the build. kDynamicVariables has no partner table and stays outside this check.
static_assert(SameIndexes(kParameterUnits, kParameterValues));

// The element kind belongs to the whole array, so one array can't mix collections and variables.
// The items of dynamic_variables are names of rows in kCollections below; the other two arrays
// name variables directly. The spans point at the constexpr tables above, which have static
// storage and outlive every user of a row.
constexpr ArrayRow kArrays[] = {
    {"dynamic_variables", host::KIND_COLLECTION, kDynamicVariables},
    {"variable_array_unit", host::KIND_VARIABLE, kParameterUnits},
    {"variable_array_val", host::KIND_VARIABLE, kParameterValues},
};

// ---- Collections: the standard member names the host and the HART commands use.

constexpr std::string_view kUnitDescription = "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni";

// Names the same two variables that index 1 has in kParameterUnits and kParameterValues, so the
// collection and the arrays lead to the same data.
constexpr CollectionMemberRow kTemperatureMembers[] = {
    {"DIGITAL_UNITS", "v_temp_mess_unit", kUnitDescription},
    {"DIGITAL_VALUE", "v_temperature_parameter", "Temperature|de|Temperatur"},
};

// DIGITAL_UNITS and RANGE_UNITS name different variables: v_pv_unit goes with the measured value,
// v_range_value_unit with the two range limits. DAMPING_VALUE names v_pv_damping, which is not the
// v_input_damping found at index 4 of kParameterValues.
constexpr CollectionMemberRow kPrimaryVariableMembers[] = {
    {"DIGITAL_UNITS", "v_pv_unit", kUnitDescription},
    {"DIGITAL_VALUE", "v_measured_parameter", "Measured value|de|Messwert"},
    {"ANALOG_VALUE", "v_output_current", "AO|fr|AO|de|Analogausgang|kt|.b.AO.e."},
    {"PERCENT_RANGE", "v_percent_range", "% rnge|fr|% étendue|de|% Meßspanne|kt|% rennzi"},
    {"SENSOR_UNITS", "v_sensor_unit", "Snsr unit|fr|Unité capt|de|Sensoreinheit|kt|sennsa-rimiltuto"},
    {"UPPER_SENSOR_LIMIT", "v_sensor_upper_limit", "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e."},
    {"LOWER_SENSOR_LIMIT", "v_sensor_lower_limit", "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e."},
    {"MINIMUM_SPAN", "v_sensor_minimum_span", "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann"},
    {"SENSOR_SERIAL_NUMBER", "v_sensor_serial_number",
     "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e."},
    {"ALARM_CODE", "alarm_selection_code", "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu"},
    {"TRANSFER_FUNCTION", "transfer_function_code", "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu"},
    {"RANGE_UNITS", "v_range_value_unit", "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni"},
    {"UPPER_RANGE_VALUE", "v_upper_range_value", "URV|fr|VHE|de|Meßende|kt|.b.URV.e."},
    {"LOWER_RANGE_VALUE", "v_lower_range_value", "LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e."},
    {"DAMPING_VALUE", "v_pv_damping", "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu"},
};

// Tag and polling address for the host's connection menu.
constexpr CollectionMemberRow kDtmDataMembers[] = {
    {"TAG", "tag", ""},
    {"ADDRESSNr", "polling_address", ""},
};

// The names temperature and hauptmesswert must match the items in kDynamicVariables. Renaming one
// here alone would leave that array pointing at a collection this table no longer has, and the
// compiler would not notice.
constexpr CollectionRow kCollections[] = {
    {"temperature", "Temperature|de|Temperatur", kTemperatureMembers},
    {"hauptmesswert", "", kPrimaryVariableMembers},
    {"DTMData", "", kDtmDataMembers},
};

}  // namespace

// The span views static data, so a caller may keep it without owning anything.
std::span<const ArrayRow> ArrayTable() { return kArrays; }
std::span<const CollectionRow> CollectionTable() { return kCollections; }

void FillArray(const Host& host, const ArrayRow& row, const host::ArrayDefPtr& obj) {
    // The list is attached before the loop because the elements are added through obj->Elements(),
    // not through a local pointer to the list.
    obj->SetElements(host.factory.NewArrayElementList());
    for (const ArrayElementRow& element_row : row.elements) {
        const host::ArrayElementPtr element = host.factory.NewArrayElement();
        element->SetIndex(element_row.index);
        // The kind comes from the array row, so the same loop produces collection ids for
        // dynamic_variables and variable ids for the two parameter arrays.
        element->SetItem(NewItemId(host.factory, element_row.item, row.element_kind));
        // The setters run for empty texts too: each element of the parameter arrays gets an empty
        // description and an empty help text.
        element->SetDescription(std::string(element_row.description));
        element->SetHelp(std::string(element_row.help));
        // The element joins the list only after its index, item and texts are set. Rows are added
        // in table order, which the static assertion has fixed as ascending.
        obj->Elements()->Add(element, 0, false);
    }
}

// Works like FillArray, but members carry a name in place of an index, and the item kind is fixed
// to variable, so a row can't place one collection inside another.
void FillCollection(const Host& host, const CollectionRow& row, const host::CollectionDefPtr& obj) {
    // An empty label leaves the object's label untouched instead of overwriting it with an empty
    // string; hauptmesswert and DTMData take this path.
    if (!row.label.empty()) obj->SetLabel(std::string(row.label));
    obj->SetMembers(host.factory.NewCollectionMemberList());
    for (const CollectionMemberRow& member_row : row.members) {
        const host::CollectionMemberPtr member = host.factory.NewCollectionMember();
        member->SetName(std::string(member_row.name));
        member->SetItem(NewItemId(host.factory, member_row.variable, host::KIND_VARIABLE));
        member->SetDescription(std::string(member_row.description));
        // The rows have no help column, so the empty text is set explicitly for every member.
        member->SetHelp("");
        obj->Members()->Add(member);
    }
}

}  // namespace zorqlt
