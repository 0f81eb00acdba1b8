#include "commands/command_table.h"

namespace zorqlt {

namespace {

constexpr CommandRow kCommands[] = {
    {"read_unique_identifier", 0, kRead},
    {"read_pv", 1, kRead},
    {"read_pv_current_and_percent_range", 2, kRead},
    {"read_dynamic_variables_and_pv_current", 3, kRead},
    {"write_polling_address", 6, kWrite},
    {"read_unique_identifier_with_tag", 11, kCommand},
    {"read_message", 12, kRead},
    {"read_tag_descriptor_date", 13, kRead},
    {"read_pv_sensor_info", 14, kRead},
    {"read_pv_output_info", 15, kRead},
    {"read_final_assembly_number", 16, kRead},
    {"write_message", 17, kWrite},
    {"write_tag_descriptor_date", 18, kWrite},
    {"write_final_assembly_number", 19, kWrite},
    {"write_pv_damping_value", 34, kWrite},
    {"write_pv_range_values", 35, kWrite},
    {"reset_configuration_change_flag", 38, kCommand},
    {"enter_exit_fixed_pv_current_mode", 40, kCommand},
    {"perform_master_reset", 42, kCommand},
    {"write_pv_units", 44, kWrite},
    {"read_additional_transmitter_status", 48, kRead},
    {"write_number_of_response_preambles", 59, kWrite},
    {"write_burst_command_number", 108, kWrite},
    {"burst_mode_control", 109, kWrite},
    {"read_unit_parameter", 144, kRead},
    {"write_unit_parameter", 145, kWrite},
};

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

// Not described yet: Obj comes back unchanged.
void FillCommand(const Host&, const CommandRow&, const host::CommandDefPtr&) {}

}  // namespace zorqlt
