#include "menus/menu_table.h"

namespace zorqlt {

namespace {

constexpr MenuRow kMenus[] = {
    {"mn_hauptparameter"},
    {"mn_grundfunktionen"},
    {"mn_kalibration"},
    {"mn_concentrate_table"},
    {"mn_stoff_parameter"},
    {"mn_diagnose"},
    {"mn_service_und_simulation"},
    {"mn_service"},
    {"device_data"},
    {"hart_specific"},
    {"root_menu"},
    {"offline_root_menu"},
    {"mn_matrix_parameters_lf"},
    {"mn_matrix_parameters_mo"},
    {"hot_key"},
    {"UPLOAD_MENU_DTM"},
    {"upload_variables"},
    {"__ZOR__connection_menu"},
    {"menu_Observe"},
    {"menu_Diagnosis"},
    {"menu_Header"},
};

}  // namespace

std::span<const MenuRow> MenuTable() { return kMenus; }

// Not described yet: Obj comes back unchanged.
void FillMenu(const Host&, const MenuRow&, const host::MenuDefPtr&) {}

}  // namespace zorqlt
