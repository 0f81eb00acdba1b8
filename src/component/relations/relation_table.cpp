#include "relations/relation_table.h"

namespace zorqlt {

namespace {

constexpr RelationRow kRelations[] = {
    {"rel_measured_parameter", host::KIND_REFRESH_RELATION},
    {"rel_pv_unit", host::KIND_REFRESH_RELATION},
    {"rel_zellkonstante", host::KIND_REFRESH_RELATION},
    {"rel_factor", host::KIND_REFRESH_RELATION},
    {"rel_edit_tab", host::KIND_REFRESH_RELATION},
    {"rel_tab_elemente_lv5", host::KIND_REFRESH_RELATION},
    {"rel_tab_ausw_stuetzpunkt_lv5", host::KIND_REFRESH_RELATION},
    {"rel_edit_VH54", host::KIND_REFRESH_RELATION},
    {"rel_edit_VH55", host::KIND_REFRESH_RELATION},
    {"rel_edit_VH56", host::KIND_REFRESH_RELATION},
    {"rel_tk_tab_anz_stuetzpunkte", host::KIND_REFRESH_RELATION},
    {"rel_tk_tab_ausw_stuetzpunkt", host::KIND_REFRESH_RELATION},
    {"rel_edit_VH61", host::KIND_REFRESH_RELATION},
    {"edit_diag_VH80", host::KIND_REFRESH_RELATION},
    {"rel_measured_parameter_relation", host::KIND_UNIT_RELATION},
    {"rel_range_value_unit", host::KIND_UNIT_RELATION},
    {"rel_perc_per_kelvin_unit", host::KIND_UNIT_RELATION},
    {"rel_airset_unit", host::KIND_UNIT_RELATION},
    {"rel_zk_unit", host::KIND_UNIT_RELATION},
    {"rel_temp_mess_unit", host::KIND_UNIT_RELATION},
    {"rel_temp_bezug_unit", host::KIND_UNIT_RELATION},
    {"rel_temperature_unit", host::KIND_UNIT_RELATION},
    {"rel_temp_offset_unit", host::KIND_UNIT_RELATION},
    {"rel_concentr_unit", host::KIND_UNIT_RELATION},
    {"rel_conduct_unit", host::KIND_UNIT_RELATION},
    {"rel_cal_loesung_unit", host::KIND_UNIT_RELATION},
    {"rel_strom_verz_unit", host::KIND_UNIT_RELATION},
    {"rel_ao_sim_val_unit", host::KIND_UNIT_RELATION},
    {"refresh_main", host::KIND_REFRESH_RELATION},
};

}  // namespace

std::span<const RelationRow> RelationTable() { return kRelations; }

// Not described yet: Obj comes back unchanged.
void FillRefreshRelation(const Host&, const RelationRow&, const host::RelationDefPtr&) {}
void FillUnitRelation(const Host&, const RelationRow&, const host::UnitRelationDefPtr&) {}

}  // namespace zorqlt
