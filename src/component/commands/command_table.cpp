/*
 * Holds the catalogue of commands as compile-time data: each row joins a name, a number and an
 * operation to the request fields, the reply fields and the response codes. FillCommand reads a
 * row and makes the host's objects from it, adding the two status bytes in front of every reply,
 * which is why no layout here lists them. Small constexpr functions make the fields, and the
 * layouts and code lists are shared between rows where they agree. The rows hold spans, so these
 * arrays must outlive them, which their static storage ensures. A compile-time check guards the
 * order of the response codes.
 */
#include "commands/command_table.h"

namespace zorqlt {

namespace {

// ---- Fields ---------------------------------------------------------------------

constexpr WireField Variable(std::string_view name, int32_t mask = 0) {
    // A mask marks the bits of a byte that belong to the variable. In kIdentity, 0xF8 and 0x07
    // have no bit in common and together make 0xFF: five bits for hardware_revision, three for
    // physical_signaling_code. The default 0 is handed to the data item as it is.
    return {.source = FieldSource::kVariable, .name = name, .mask = mask};
}

// BuildDataItem stores the number itself in the data item, without a reference to a variable or a
// mask.
constexpr WireField Constant(int16_t value) { return {.source = FieldSource::kConstant, .value = value}; }

// A member of the primary (1) or the secondary (2) dynamic variable.
constexpr WireField DynamicVariable(int16_t element, std::string_view member, std::string_view position) {
    // The value field carries the element number and the selector the member's name;
    // ResolveArrayMember takes both and demands that the result be a variable. The position goes
    // along for its messages, so it must belong to this one use of the member.
    return {.source = FieldSource::kArrayMember,
            .name = "dynamic_variables",
            .value = element,
            .selector = member,
            .position = position};
}

// The unit or value variable of the device parameter that variable_array_index selects.
constexpr WireField ParameterElement(std::string_view array, std::string_view position) {
    // Here the selector names the index variable, not a member as in DynamicVariable. Its value is
    // read while the command is being built, so the same row can lead to another variable after
    // the index has changed. An index without an element is reported with the position, and the
    // data item keeps its place with an empty reference.
    return {.source = FieldSource::kIndexedElement,
            .name = array,
            .selector = "variable_array_index",
            .position = position};
}

// ---- Response codes ----------------------------------------------------------------

constexpr std::string_view kNoSpecificError =
    "No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha arimasenn";
// This text and the next two stand apart from the code rows because they appear under differing
// types or codes.
constexpr std::string_view kWriteProtectMode =
    "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|kakikomikinnsi mo-do";
constexpr std::string_view kSetToNearestValue =
    "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert gesetzt|kt|tikai "
    "ataini seltutosimasu";
constexpr std::string_view kUpdateFailure =
    "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita";

// A row is code, type, description, in that order. The constants from here to kAccessRestricted
// are the common meanings; a list that needs another meaning for a code writes its own row in
// place.
constexpr ResponseCodeRow kSuccess{0, 0, kNoSpecificError};
constexpr ResponseCodeRow kInvalidSelection{
    2, 3, "Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu"};
constexpr ResponseCodeRow kValueTooHigh{
    3, 3, "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"};
constexpr ResponseCodeRow kValueTooLow{
    4, 3, "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"};
constexpr ResponseCodeRow kTooFewDataBytes{
    5, 6,
    "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang|kt|tadasiku "
    "tuusinnsaremasenndesita"};
constexpr ResponseCodeRow kDeviceSpecificError{
    6, 6, "Field device specific error|fr|Erreur spécifique instrument|de|Feldgeräte-spez.Fehler|kt|fwi-rudodebaisu era-"};
constexpr ResponseCodeRow kInWriteProtectMode{7, 4, kWriteProtectMode};
// Code 8 has no fixed meaning across commands: here it is a failed update, in kDampingCodes a
// value set to the nearest possible one, in kTransmitterStatusCodes an update in progress.
constexpr ResponseCodeRow kUpdateFail{8, 2, kUpdateFailure};
constexpr ResponseCodeRow kAccessRestricted{
    16, 4, "Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu"};

// Also used by perform_master_reset, which sends no data and so needs no code for bad or missing
// bytes. A change here reaches that command as well as the plain reads.
constexpr ResponseCodeRow kReadCodes[] = {kSuccess, kDeviceSpecificError, kAccessRestricted};
// kReadCodes with code 8 put between 6 and 16, for the three commands that read the dynamic
// variables (1, 2 and 3).
constexpr ResponseCodeRow kReadWithUpdateCodes[] = {kSuccess, kDeviceSpecificError, kUpdateFail, kAccessRestricted};
// For writes that pick one of a set of choices or addresses: a bad value is answered with code 2,
// and the too-high and too-low codes 3 and 4 are left out.
constexpr ResponseCodeRow kSelectionWriteCodes[] = {kSuccess,        kInvalidSelection,   kTooFewDataBytes,
                                                    kDeviceSpecificError, kInWriteProtectMode, kAccessRestricted};
// For the message, the tag with its companions and the assembly number, where no value can be
// refused as out of range or as a bad selection.
constexpr ResponseCodeRow kWriteCodes[] = {kSuccess, kTooFewDataBytes, kDeviceSpecificError, kInWriteProtectMode,
                                           kAccessRestricted};
// kWriteCodes plus codes 3 and 4 for a number with limits; the row for the response preambles uses
// it.
constexpr ResponseCodeRow kLimitedWriteCodes[] = {kSuccess,        kValueTooHigh,        kValueTooLow,
                                                  kTooFewDataBytes, kDeviceSpecificError, kInWriteProtectMode,
                                                  kAccessRestricted};

// Unlike the other identity command, this one sends a tag, so code 5 for too few bytes joins the
// codes of kReadCodes.
constexpr ResponseCodeRow kIdentityWithTagCodes[] = {kSuccess, kTooFewDataBytes, kDeviceSpecificError,
                                                     kAccessRestricted};

// Code 8 has type 1 here, while kUpdateFail gives the same number type 2, so the shared constant
// cannot stand in for this row.
constexpr ResponseCodeRow kDampingCodes[] = {
    kSuccess, kValueTooHigh, kValueTooLow, kTooFewDataBytes, kDeviceSpecificError, kInWriteProtectMode,
    {8, 1, kSetToNearestValue}, kAccessRestricted};

// Two values are written at once, so the general codes 3 and 4 would not tell which one was
// refused. Codes 9 to 12 name the end and the direction instead: a lower range value below its
// limit is 10, an upper one above its limit is 11. Code 13 covers both ends and 14 a span that is
// too small.
constexpr ResponseCodeRow kRangeCodes[] = {
    kSuccess,
    kInvalidSelection,
    kTooFewDataBytes,
    kDeviceSpecificError,
    kInWriteProtectMode,
    {9, 3,
     "Lower range value too high|fr|Val basse éch trop haute|de|Meßanfang zu hoch|kt|.b.Lower .e.rennzino ataiga "
     "takasugimasu"},
    {10, 3,
     "Lower range value too low|fr|Val basse éch trop basse|de|Meßanfang zu niedrig|kt|.b.Lower .e.rennzino ataiga "
     "hikusugimasu"},
    {11, 3,
     "Upper range value too high|fr|Valeur haute éch trop haute|de|Meßende zu hoch|kt|.b.Upper .e.rennzino ataiga "
     "takasugimasu"},
    {12, 3,
     "Upper range value too low|fr|Valeur haute éch trop basse|de|Meßende zu niedrig|kt|.b.Upper .e.rennzino ataiga "
     "hikusugimasu"},
    {13, 3,
     "Lower range value and upper range value out of limits|fr|Valeurs haute et basse éch hors limites|de|Meßanfang "
     "und -ende außerhalb Meßgrenzen|kt|.b.Lower .e.rennzino ataito .b.Upper .e.rennzino ataiga rimiltutowo "
     "koeteimasu"},
    {14, 1, "Span too small|fr|Etendue de mesure réglée trop petite|de|Meßsp.zu klein|kt|supannwo hirogetekudasai"},
    kAccessRestricted};

// The request is empty, so code 5 for too few bytes has no place here.
constexpr ResponseCodeRow kConfigurationFlagCodes[] = {kSuccess, kDeviceSpecificError, kInWriteProtectMode,
                                                       kAccessRestricted};

// Code 11 means multidrop mode in this list but a too-high upper range value in kRangeCodes; a
// code can be read only together with its command.
constexpr ResponseCodeRow kFixedCurrentCodes[] = {
    kSuccess, kValueTooHigh, kValueTooLow, kTooFewDataBytes, kDeviceSpecificError, kInWriteProtectMode,
    {11, 4, "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni naltuteimasu"},
    kAccessRestricted};

constexpr ResponseCodeRow kTransmitterStatusCodes[] = {
    kSuccess, kDeviceSpecificError,
    {8, 2, "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"},
    kAccessRestricted};

// Write protection is no error for the parameter commands.
constexpr ResponseCodeRow kReadParameterCodes[] = {kSuccess, kInvalidSelection, kTooFewDataBytes,
                                                   {7, 0, kWriteProtectMode}};
// Codes 7 and 8 differ from the shared rows. Code 7 has type 0 and the text of code 0, where
// kReadParameterCodes keeps the write-protect text; code 8 has the text used for damping, but with
// type 2 instead of 1.
constexpr ResponseCodeRow kWriteParameterCodes[] = {
    kSuccess,         kInvalidSelection,        kValueTooHigh,           kValueTooLow,
    kTooFewDataBytes, {7, 0, kNoSpecificError}, {8, 2, kSetToNearestValue}, kAccessRestricted};

// ---- Layouts (wire order; replies without the two status bytes) ------------------------

constexpr WireField kIdentity[] = {
    Constant(254),
    Variable("manufacturer_id"),
    Variable("device_type"),
    Variable("request_preambles"),
    Variable("universal_revision"),
    Variable("transmitter_revision"),
    Variable("software_revision"),
    Variable("hardware_revision", 0xF8),
    Variable("physical_signaling_code", 0x07),
    Variable("device_flags"),
    Variable("device_id"),
};

constexpr WireField kPrimaryValue[] = {
    DynamicVariable(1, "DIGITAL_UNITS", R"(00\\02\\0501\\UNIV5.DDL: 668, 94)"),
    DynamicVariable(1, "DIGITAL_VALUE", R"(00\\02\\0501\\UNIV5.DDL: 668,132)"),
};

constexpr WireField kCurrentAndPercent[] = {
    DynamicVariable(1, "ANALOG_VALUE", R"(00\\02\\0501\\UNIV5.DDL: 694, 94)"),
    DynamicVariable(1, "PERCENT_RANGE", R"(00\\02\\0501\\UNIV5.DDL: 694,131)"),
};

// The device has a primary and a secondary variable only.
constexpr WireField kDynamicVariablesAndCurrent[] = {
    DynamicVariable(1, "ANALOG_VALUE", R"(QX\\8E\\0201\\Rondel_H1.ddl: 442, 39)"),
    DynamicVariable(1, "DIGITAL_UNITS", R"(QX\\8E\\0201\\Rondel_H1.ddl: 443, 39)"),
    DynamicVariable(1, "DIGITAL_VALUE", R"(QX\\8E\\0201\\Rondel_H1.ddl: 444, 39)"),
    DynamicVariable(2, "DIGITAL_UNITS", R"(QX\\8E\\0201\\Rondel_H1.ddl: 445, 39)"),
    DynamicVariable(2, "DIGITAL_VALUE", R"(QX\\8E\\0201\\Rondel_H1.ddl: 446, 39)"),
};

// Layouts made of plain variables carry no position, so one array can serve as both request and
// reply. This one does so for write_polling_address.
constexpr WireField kPollingAddress[] = {Variable("polling_address")};
// Request only: the reply to this command is kIdentity, the same layout that command 0 returns.
constexpr WireField kTag[] = {Variable("tag")};
constexpr WireField kMessage[] = {Variable("message")};
// Reply of command 13, and both request and reply of command 18; a change of order alters all
// three.
constexpr WireField kTagDescriptorDate[] = {Variable("tag"), Variable("descriptor"), Variable("date")};

constexpr WireField kSensorInfo[] = {
    DynamicVariable(1, "SENSOR_SERIAL_NUMBER", R"(00\\02\\0501\\UNIV5.DDL: 928, 64)"),
    DynamicVariable(1, "SENSOR_UNITS", R"(00\\02\\0501\\UNIV5.DDL: 928,109)"),
    DynamicVariable(1, "UPPER_SENSOR_LIMIT", R"(00\\02\\0501\\UNIV5.DDL: 929, 64)"),
    DynamicVariable(1, "LOWER_SENSOR_LIMIT", R"(00\\02\\0501\\UNIV5.DDL: 929,107)"),
    DynamicVariable(1, "MINIMUM_SPAN", R"(00\\02\\0501\\UNIV5.DDL: 930, 64)"),
};

// Six members of the primary variable come first, then two variables of the device itself, which
// need no element or position.
constexpr WireField kOutputInfo[] = {
    DynamicVariable(1, "ALARM_CODE", R"(00\\02\\0501\\UNIV5.DDL: 997, 64)"),
    DynamicVariable(1, "TRANSFER_FUNCTION", R"(00\\02\\0501\\UNIV5.DDL: 997, 99)"),
    DynamicVariable(1, "RANGE_UNITS", R"(00\\02\\0501\\UNIV5.DDL: 998, 64)"),
    DynamicVariable(1, "UPPER_RANGE_VALUE", R"(00\\02\\0501\\UNIV5.DDL: 998,100)"),
    DynamicVariable(1, "LOWER_RANGE_VALUE", R"(00\\02\\0501\\UNIV5.DDL: 998,142)"),
    DynamicVariable(1, "DAMPING_VALUE", R"(00\\02\\0501\\UNIV5.DDL: 999, 64)"),
    Variable("write_protect"),
    Variable("private_label_distributor"),
};

constexpr WireField kFinalAssemblyNumber[] = {Variable("final_assembly_number")};

// Request and reply name the same member but stay separate arrays, because their positions differ
// (130, 48 and 135, 78) and a message must point at the right one. The range, current and unit
// pairs below are split for the same reason.
constexpr WireField kDampingRequest[] = {
    DynamicVariable(1, "DAMPING_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 130, 48)"),
};
constexpr WireField kDampingReply[] = {
    DynamicVariable(1, "DAMPING_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 135, 78)"),
};

// The range unit goes along for information: the command does not write it.
constexpr WireField kRangeRequest[] = {
    DynamicVariable(1, "RANGE_UNITS", R"(00\\03\\0701\\COMMON7.DDL: 162, 48)").Info(),
    DynamicVariable(1, "UPPER_RANGE_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 162, 90)"),
    DynamicVariable(1, "LOWER_RANGE_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 162,132)"),
};
// The unit keeps its information flag in the reply too, so both directions treat it alike.
constexpr WireField kRangeReply[] = {
    DynamicVariable(1, "RANGE_UNITS", R"(00\\03\\0701\\COMMON7.DDL: 168, 48)").Info(),
    DynamicVariable(1, "UPPER_RANGE_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 168, 90)"),
    DynamicVariable(1, "LOWER_RANGE_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 168,132)"),
};

constexpr WireField kFixedCurrentRequest[] = {
    DynamicVariable(1, "ANALOG_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 331, 48)"),
};
constexpr WireField kFixedCurrentReply[] = {
    DynamicVariable(1, "ANALOG_VALUE", R"(00\\03\\0701\\COMMON7.DDL: 335, 78)"),
};

constexpr WireField kPvUnitsRequest[] = {
    DynamicVariable(1, "DIGITAL_UNITS", R"(00\\03\\0701\\COMMON7.DDL: 440, 48)"),
};
constexpr WireField kPvUnitsReply[] = {
    DynamicVariable(1, "DIGITAL_UNITS", R"(00\\03\\0701\\COMMON7.DDL: 445, 78)"),
};

constexpr WireField kTransmitterStatus[] = {
    Variable("xmtr_specific_status_0"),
    Variable("xmtr_specific_status_1"),
    Variable("xmtr_specific_status_2"),
    Variable("xmtr_specific_status_3"),
};

constexpr WireField kResponsePreambles[] = {Variable("response_preambles")};
constexpr WireField kBurstCommandNumber[] = {Variable("burst_command_number")};
constexpr WireField kBurstModeSelect[] = {Variable("burst_mode_select")};

// Device parameters through the index byte: the index, then the parameter's
// unit and value at the index's current value.
constexpr WireField kParameterIndexRequest[] = {Variable("variable_array_index").Info().Index()};

// The index comes back without the information and index flags that it carries in the request.
constexpr WireField kReadParameterReply[] = {
    Variable("variable_array_index"),
    ParameterElement("variable_array_unit", R"(QX\\8E\\0201\\Rondel_H1.ddl:3687, 27)"),
    ParameterElement("variable_array_val", R"(QX\\8E\\0201\\Rondel_H1.ddl:3688, 26)"),
};

// The unit is sent for information only: writing a parameter never changes its unit.
constexpr WireField kWriteParameterRequest[] = {
    Variable("variable_array_index").Info().Index(),
    ParameterElement("variable_array_unit", R"(QX\\8E\\0201\\Rondel_H1.ddl:3712, 27)").Info(),
    ParameterElement("variable_array_val", R"(QX\\8E\\0201\\Rondel_H1.ddl:3713, 26)"),
};
// Here the unit has no information flag, although the request sets it. The positions differ from
// the request's as well, so the two arrays cannot be merged.
constexpr WireField kWriteParameterReply[] = {
    Variable("variable_array_index"),
    ParameterElement("variable_array_unit", R"(QX\\8E\\0201\\Rondel_H1.ddl:3720, 27)"),
    ParameterElement("variable_array_val", R"(QX\\8E\\0201\\Rondel_H1.ddl:3721, 26)"),
};

// An empty span: AddInWireOrder then adds nothing. Used as a request it gives an empty list, used
// as a reply it leaves just the two status bytes, as for perform_master_reset.
constexpr std::span<const WireField> kNoData;

// ---- The catalogue -------------------------------------------------------------------------

constexpr CommandRow kCommands[] = {
    {"read_unique_identifier", 0, kRead, kNoData, kIdentity, kReadCodes},
    {"read_pv", 1, kRead, kNoData, kPrimaryValue, kReadWithUpdateCodes},
    {"read_pv_current_and_percent_range", 2, kRead, kNoData, kCurrentAndPercent, kReadWithUpdateCodes},
    {"read_dynamic_variables_and_pv_current", 3, kRead, kNoData, kDynamicVariablesAndCurrent, kReadWithUpdateCodes},
    {"write_polling_address", 6, kWrite, kPollingAddress, kPollingAddress, kSelectionWriteCodes},
    {"read_unique_identifier_with_tag", 11, kCommand, kTag, kIdentity, kIdentityWithTagCodes},
    {"read_message", 12, kRead, kNoData, kMessage, kReadCodes},
    {"read_tag_descriptor_date", 13, kRead, kNoData, kTagDescriptorDate, kReadCodes},
    {"read_pv_sensor_info", 14, kRead, kNoData, kSensorInfo, kReadCodes},
    {"read_pv_output_info", 15, kRead, kNoData, kOutputInfo, kReadCodes},
    {"read_final_assembly_number", 16, kRead, kNoData, kFinalAssemblyNumber, kReadCodes},
    {"write_message", 17, kWrite, kMessage, kMessage, kWriteCodes},
    {"write_tag_descriptor_date", 18, kWrite, kTagDescriptorDate, kTagDescriptorDate, kWriteCodes},
    {"write_final_assembly_number", 19, kWrite, kFinalAssemblyNumber, kFinalAssemblyNumber, kWriteCodes},
    {"write_pv_damping_value", 34, kWrite, kDampingRequest, kDampingReply, kDampingCodes},
    {"write_pv_range_values", 35, kWrite, kRangeRequest, kRangeReply, kRangeCodes},
    {"reset_configuration_change_flag", 38, kCommand, kNoData, kNoData, kConfigurationFlagCodes},
    {"enter_exit_fixed_pv_current_mode", 40, kCommand, kFixedCurrentRequest, kFixedCurrentReply, kFixedCurrentCodes},
    {"perform_master_reset", 42, kCommand, kNoData, kNoData, kReadCodes},
    {"write_pv_units", 44, kWrite, kPvUnitsRequest, kPvUnitsReply, kSelectionWriteCodes},
    {"read_additional_transmitter_status", 48, kRead, kNoData, kTransmitterStatus, kTransmitterStatusCodes},
    {"write_number_of_response_preambles", 59, kWrite, kResponsePreambles, kResponsePreambles, kLimitedWriteCodes},
    {"write_burst_command_number", 108, kWrite, kBurstCommandNumber, kBurstCommandNumber, kSelectionWriteCodes},
    {"burst_mode_control", 109, kWrite, kBurstModeSelect, kBurstModeSelect, kSelectionWriteCodes},
    {"read_unit_parameter", 144, kRead, kParameterIndexRequest, kReadParameterReply, kReadParameterCodes},
    {"write_unit_parameter", 145, kWrite, kWriteParameterRequest, kWriteParameterReply, kWriteParameterCodes},
};

// Response codes are added in ascending order of code.
constexpr bool CodesAscend() {
    for (const CommandRow& row : kCommands) {
        // Starts at the second code and looks back, so a list with fewer than two codes passes.
        for (size_t i = 1; i < row.response_codes.size(); ++i) {
            // Equal codes fail as well, so no list can give one code two meanings. Putting
            // kAccessRestricted (16) ahead of kUpdateFail (8) would return false here.
            if (row.response_codes[i - 1].code >= row.response_codes[i].code) return false;
        }
    }
    return true;
}
// A list out of order stops the build. Only the codes inside each row are checked; the order of
// the rows, their numbers and their names are not.
static_assert(CodesAscend());

}  // namespace

// The span points at static data, so callers may keep it, and the rows in it, for the life of the
// program.
std::span<const CommandRow> CommandTable() { return kCommands; }

}  // namespace zorqlt
