#include "methods/method_table.h"

namespace zorqlt {

namespace {

constexpr MethodRow kMethods[] = {
    {"m_remote_calibration", nullptr, nullptr, nullptr},
    {"m_kal_parameter_anzeigen", nullptr, nullptr, nullptr},
    {"m_kal_mit_fehler_beendet", nullptr, nullptr, nullptr},
    {"m_kal_ohne_fehler_beendet", nullptr, nullptr, nullptr},
    {"m_kal_update_kal_parameter", nullptr, nullptr, nullptr},
    {"m_kal_abbrechen_temp", nullptr, nullptr, nullptr},
    {"m_kal_abbrechen_2", nullptr, nullptr, nullptr},
    {"m_kal_menu_abbr", nullptr, nullptr, nullptr},
    {"m_mask_state_operation_mode", nullptr, nullptr, nullptr},
    {"m_edit_pv_unit", nullptr, nullptr, nullptr},
    {"m_zellkonstante", nullptr, nullptr, nullptr},
    {"m_factor", nullptr, nullptr, nullptr},
    {"m_process_table", nullptr, nullptr, nullptr},
    {"m_anz_stp", nullptr, nullptr, nullptr},
    {"m_anz_stuetzpunkte", nullptr, nullptr, nullptr},
    {"m_tk_tab_temperature", nullptr, nullptr, nullptr},
    {"m_write_protect", nullptr, nullptr, nullptr},
    {"m_verriegelung_method", nullptr, nullptr, nullptr},
    {"m_diagnosecode_anzeige", nullptr, nullptr, nullptr},
    {"m_software_version_anzeige", nullptr, nullptr, nullptr},
    {"m_hardware_version_anzeige", nullptr, nullptr, nullptr},
    {"m_set_default", nullptr, nullptr, nullptr},
    {"m_update_matrix", nullptr, nullptr, nullptr},
    {"__ZOR__ResetCCFMethod", nullptr, nullptr, nullptr},
};

}  // namespace

std::span<const MethodRow> MethodTable() { return kMethods; }

}  // namespace zorqlt
