// Writes of one value that are not taken as sent, with what the user is told:
// refused by the host before anything is sent, or sent and refused or changed
// by the device. Every front end that edits a value runs this table.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct WriteRefusalCase {
    const char* name;
    const char* variable;
    const char* value;
    std::vector<std::string> start;  // options the program starts with (the device's state, --no-limits)
    bool by_host;                    // refused before anything is sent
    const char* says;                // a part of what the user is told
    // The device's value after a write it refused or changed, as shown;
    // nullptr: unknown (it could not be read back). Not used for the host's refusals.
    const char* holds;
};

inline const std::vector<WriteRefusalCase>& WriteRefusals() {
    static const std::vector<WriteRefusalCase> cases = {
        {"ReadOnly", "v_state_operation_mode", "1", {}, true, "Operating status (v_state_operation_mode) is read-only",
         ""},
        {"OutsideTheLimitsInTheVariablesUnit", "v_zellkonstante", "150", {}, true,
         "Cell constant (v_zellkonstante): 150 is refused by the host; allowed: from 0.0025 to 99.99 1/cm", ""},
        {"WholeNumberRange", "v_verriegelung", "10000", {}, true, "allowed: a whole number from 0 to 9998", ""},
        {"NotAWholeNumber", "polling_address", "2.5", {}, true, "'2.5' is not a whole number from 0 to 255", ""},
        {"EnumerationTextsListed", "v_pv_unit", "degC", {}, true, "it takes one of:\n  67  uS/cm\n  66  mS/cm", ""},
        {"NonAsciiShownAsTyped", "tag", "M\xC3\x84SS", {}, true, "'\xC3\x84' cannot be sent in packed ASCII", ""},
        {"TooLong", "tag", "NINECHARS", {}, true, "'NINECHARS' is longer than 8 characters", ""},
        {"NoDate", "date", "2026-02-30", {}, true, "Date (date): '2026-02-30' is no date", ""},
        {"UnknownNameSuggested", "v_zelkonstante", "2", {}, true, "did you mean 'v_zellkonstante'", ""},
        {"RefusedByTheDeviceShowsTheValueReadBack", "v_zellkonstante", "100", {"--no-limits"}, false,
         "command 145: response code 3 Value was too high", "1.9800"},
        {"ChangedByTheDevice", "v_pv_damping", "2.55", {}, false,
         "command 34: response code 8 Set to nearest possible value", "2.5"},
        {"RefusedAndNotReadableIsUnknown", "polling_address", "3", {"--device", "write_protect=1"}, false,
         "response code 7 In write protect mode", nullptr},
    };
    return cases;
}

}  // namespace testing_support
