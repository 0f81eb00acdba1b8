#include "methods/method_table.h"

namespace zorqlt {

namespace {

constexpr MethodRow kMethods[] = {
    {"m_remote_calibration"},
    {"m_kal_parameter_anzeigen"},
    {"m_kal_mit_fehler_beendet"},
    {"m_kal_ohne_fehler_beendet"},
    {"m_kal_update_kal_parameter"},
    {"m_kal_abbrechen_temp"},
    {"m_kal_abbrechen_2"},
    {"m_kal_menu_abbr"},
    {"m_mask_state_operation_mode"},
    {"m_edit_pv_unit"},
    {"m_zellkonstante"},
    {"m_factor"},
    {"m_process_table"},
    {"m_anz_stp"},
    {"m_anz_stuetzpunkte"},
    {"m_tk_tab_temperature"},
    {"m_write_protect"},
    {"m_verriegelung_method"},
    {"m_diagnosecode_anzeige"},
    {"m_software_version_anzeige"},
    {"m_hardware_version_anzeige"},
    {"m_set_default"},
    {"m_update_matrix"},
    {"__ZOR__ResetCCFMethod"},
};

}  // namespace

std::span<const MethodRow> MethodTable() { return kMethods; }

// Not described yet: Obj comes back unchanged and bodies do nothing.
void FillMethod(const Host&, const MethodRow&, const host::MethodDefPtr&) {}
void ApplyMethodValidity(const Host&, const MethodRow&, const host::MethodDefPtr&) {}
void RunMethodBody(const Host&, const MethodRow&, const std::string&, const host::ObjectPtr&, bool&) {}

}  // namespace zorqlt
