#include "relations/relation_table.h"

namespace zorqlt {

namespace {

constexpr RelationRow kRelations[] = {
    {"rel_measured_parameter", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_pv_unit", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_zellkonstante", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_factor", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_edit_tab", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_tab_elemente_lv5", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_tab_ausw_stuetzpunkt_lv5", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_edit_VH54", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_edit_VH55", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_edit_VH56", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_tk_tab_anz_stuetzpunkte", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_tk_tab_ausw_stuetzpunkt", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_edit_VH61", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"edit_diag_VH80", host::KIND_REFRESH_RELATION, nullptr, nullptr},
    {"rel_measured_parameter_relation", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_range_value_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_perc_per_kelvin_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_airset_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_zk_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_temp_mess_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_temp_bezug_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_temperature_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_temp_offset_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_concentr_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_conduct_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_cal_loesung_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_strom_verz_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"rel_ao_sim_val_unit", host::KIND_UNIT_RELATION, nullptr, nullptr},
    {"refresh_main", host::KIND_REFRESH_RELATION, nullptr, nullptr},
};

}  // namespace

std::span<const RelationRow> RelationTable() { return kRelations; }

}  // namespace zorqlt
