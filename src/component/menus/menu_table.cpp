#include "menus/menu_table.h"

namespace zorqlt {

namespace {

constexpr MenuRow kMenus[] = {
    {"mn_hauptparameter", nullptr},
    {"mn_grundfunktionen", nullptr},
    {"mn_kalibration", nullptr},
    {"mn_concentrate_table", nullptr},
    {"mn_stoff_parameter", nullptr},
    {"mn_diagnose", nullptr},
    {"mn_service_und_simulation", nullptr},
    {"mn_service", nullptr},
    {"device_data", nullptr},
    {"hart_specific", nullptr},
    {"root_menu", nullptr},
    {"offline_root_menu", nullptr},
    {"mn_matrix_parameters_lf", nullptr},
    {"mn_matrix_parameters_mo", nullptr},
    {"hot_key", nullptr},
    {"UPLOAD_MENU_DTM", nullptr},
    {"upload_variables", nullptr},
    {"__ZOR__connection_menu", nullptr},
    {"menu_Observe", nullptr},
    {"menu_Diagnosis", nullptr},
    {"menu_Header", nullptr},
};

}  // namespace

std::span<const MenuRow> MenuTable() { return kMenus; }

}  // namespace zorqlt
