#include "commands/command_table.h"

namespace zorqlt {

namespace {

constexpr CommandRow kCommands[] = {
    {"read_unique_identifier", 0, kRead, nullptr},
    {"read_pv", 1, kRead, nullptr},
    {"read_pv_current_and_percent_range", 2, kRead, nullptr},
    {"read_dynamic_variables_and_pv_current", 3, kRead, nullptr},
    {"write_polling_address", 6, kWrite, nullptr},
    {"read_unique_identifier_with_tag", 11, kCommand, nullptr},
    {"read_message", 12, kRead, nullptr},
    {"read_tag_descriptor_date", 13, kRead, nullptr},
    {"read_pv_sensor_info", 14, kRead, nullptr},
    {"read_pv_output_info", 15, kRead, nullptr},
    {"read_final_assembly_number", 16, kRead, nullptr},
    {"write_message", 17, kWrite, nullptr},
    {"write_tag_descriptor_date", 18, kWrite, nullptr},
    {"write_final_assembly_number", 19, kWrite, nullptr},
    {"write_pv_damping_value", 34, kWrite, nullptr},
    {"write_pv_range_values", 35, kWrite, nullptr},
    {"reset_configuration_change_flag", 38, kCommand, nullptr},
    {"enter_exit_fixed_pv_current_mode", 40, kCommand, nullptr},
    {"perform_master_reset", 42, kCommand, nullptr},
    {"write_pv_units", 44, kWrite, nullptr},
    {"read_additional_transmitter_status", 48, kRead, nullptr},
    {"write_number_of_response_preambles", 59, kWrite, nullptr},
    {"write_burst_command_number", 108, kWrite, nullptr},
    {"burst_mode_control", 109, kWrite, nullptr},
    {"read_unit_parameter", 144, kRead, nullptr},
    {"write_unit_parameter", 145, kWrite, nullptr},
};

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

}  // namespace zorqlt
