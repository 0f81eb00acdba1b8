// The variables as the host ends up holding them: type, size, classes,
// handling, limits, formats, entries and validity of every one of the 121,
// the value-dependent rules, the texts copied from the code tables, and what a
// failing host call leaves on the definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frame/dispatch.h"
#include "hartcomps/model/groups.h"
#include "test_support.h"
#include "hartcomps/model/trace_text.h"
#include "hartcomps/model/variables.h"
#include "variables/variable_table.h"

namespace {

using namespace testing_support;
using hartcomps::TypeDefImpl;
using hartcomps::VariableDefImpl;
using host::Variant;
using Lines = std::vector<std::string>;

// Base of the suites on variables here. A test puts values into the host, runs a computation on a
// definition object and then inspects that object's fields directly.
class VariablesTest : public ::testing::Test {
protected:
    // The variables are declared before a test starts, so values can be held and definitions
    // looked up by name. The framework builds a new fixture for each test, so held values and
    // edited texts do not carry over.
    void SetUp() override { host->DeclareAll(); }

    // Stores the value with the type it is given, and computes nothing. A rule sees it at the next
    // Attrs or Validity call, so Hold has to come first.
    void Hold(const std::string& variable, const Variant& value) { host->values->Set(variable, value); }

    // The cast is unchecked, so it is right only for definitions made by this host implementation.
    // The result shares ownership with the pointer passed in.
    static std::shared_ptr<VariableDefImpl> Own(const host::VariableDefPtr& obj) {
        return std::static_pointer_cast<VariableDefImpl>(obj);
    }
    // A new definition carrying the host's presets: valid, and both handling flags set. Tests that
    // must show a field being written change these presets first.
    host::VariableDefPtr Fresh() { return host->factory->MakeVariableDef(); }

    // ComputeVarAttrs on `obj` (a fresh definition where none is given).
    std::shared_ptr<VariableDefImpl> Attrs(const std::string& name, host::VariableDefPtr obj = nullptr) {
        // An object passed in is computed in place and handed back, so a test can preset its
        // fields, or compute twice on it, and still compare through its own pointer.
        if (!obj) obj = Fresh();
        host->component->ComputeVarAttrs(host->kernel, host->model, name, obj);
        return Own(obj);
    }

    // The flag is preset because a variable without a rule gives back the flag it finds. Asking
    // with both presets tells such a variable from one whose rule decides.
    bool Validity(const std::string& name, bool preset) {
        auto obj = Fresh();
        Own(obj)->validity = preset;
        return host->component->ComputeVarValidity(host->kernel, host->model, name, obj);
    }

    // The host's own definition of a declared variable, computed once.
    std::shared_ptr<VariableDefImpl> Declared(const std::string& name) {
        // This object belongs to the host, unlike the ones from Fresh. Changing a text on it is
        // seen by later computations that copy from that variable, which several tests below use.
        return Own(host->kernel->GetVariable(Id(name, host::KIND_VARIABLE)));
    }

    // An id needs both parts, name and kind. It serves for looking up a variable in the kernel and
    // as the item of an array element.
    host::ItemIdPtr Id(const std::string& name, int32_t kind) {
        auto id = std::make_shared<hartcomps::ItemIdImpl>(host->session);
        id->name = id->Keep(name);
        id->kind = kind;
        return id;
    }

    // Created before SetUp runs. Inside the fixture the name also stands for a namespace: "host::"
    // still finds the namespace, since lookup before "::" skips data members, while "host->" means
    // this member.
    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

// The reference is kept alive by v.type_def alone, so v must outlive it. Looping over
// TypeOf(*Attrs(name)) would walk a destroyed object, which is why the tests keep the result of
// Attrs in a variable first. Don't hold it across another computation that may replace the type.
TypeDefImpl& TypeOf(const VariableDefImpl& v) { return *std::static_pointer_cast<TypeDefImpl>(v.type_def); }

// Gives write access, so a test can overwrite an entry's text. The reference lives as long as a
// definition or a pointer still holds the entry.
hartcomps::EnumValueImpl& EntryOf(const host::EnumValuePtr& e) { return *std::static_pointer_cast<hartcomps::EnumValueImpl>(e); }

// Keeps the stored order and any duplicates, since the order of the entries is itself checked:
// burst_mode_select must give 1, 0 and not 0, 1.
std::vector<int32_t> Values(const VariableDefImpl& v) {
    std::vector<int32_t> values;
    for (const auto& [value, entry] : TypeOf(v).enum_values) values.push_back(value);
    return values;
}

// The first entry with the value counts. A missing one gives a marker text instead of an empty
// string, so it can't be mistaken for an entry with an empty description; CodeTables looks for
// that marker.
std::string Description(const VariableDefImpl& v, int32_t value) {
    for (const auto& [v_, entry] : TypeOf(v).enum_values) {
        if (v_ == value) return EntryOf(entry).description.str();
    }
    return "<no entry " + std::to_string(value) + ">";
}

// Flags 7, 9 and 10 give "7,9,10", and no flags give an empty string. The catalogue compares this
// text as a whole, so its lists must be written the same way, without blanks.
std::string Classes(const VariableDefImpl& v) {
    std::string set;
    for (int32_t index : v.class_set->flags.SetIndexes()) set += (set.empty() ? "" : ",") + std::to_string(index);
    return set;
}

// '-' both flags as the host preset them (read and write), else R, W or B.
char HandlingOf(const VariableDefImpl& v) {
    // Index 0 is the write flag and index 1 the read flag, so {true, false} gives W. With neither
    // flag set the result is '0'.
    const bool write = v.handling[0], read = v.handling[1];
    return read && write ? 'B' : read ? 'R' : write ? 'W' : '0';
}

// The text carries the value's type in front, as in "I2:1" or "R8:99.99". Comparing it therefore
// checks the type as well as the number.
std::string Text(const Variant& v) { return hartcomps::VariantText(v); }

// Both ends are included: Range(1, 3) gives 1, 2, 3. If from is greater than to, the list is
// empty.
std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> values;
    for (int32_t v = from; v <= to; ++v) values.push_back(v);
    return values;
}

// Puts the parts one after another without sorting or dropping duplicates, so an expected order
// can mix single codes and ranges: {{0, 1}, Range(250, 253)} gives six values.
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- Every variable: type, size, classes, handling and highest value --------------------------

struct Catalogued {
    // Also the suffix of the generated test's name, so no two rows may share it.
    const char* name;
    int type;          // type code
    int size;          // -1: no size (FLOAT)
    const char* classes;
    char handling;     // B both, R read, W write; host-default variables keep B
    int highest;       // highest enumeration or bit value, -1 none
};

// Found by the test framework through the type's namespace. It makes a failing case show the
// variable's name instead of the bytes of the row.
void PrintTo(const Catalogued& c, std::ostream* os) { *os << c.name; }

// Transcribed from the device's variable list; the rule-dependent handling
// appears as it is with no value held (measuring: read only).
const Catalogued kCatalogue[] = {
    {"unique_device_type_code", 4, 1, "12", 'B', 254}, {"rosemount_model_code", 4, 1, "12", 'B', 26},
    {"rosemount_analytical_model_code", 4, 1, "12", 'B', 81}, {"kayray_model_code", 4, 1, "12", 'B', 15},
    {"micro_motion_model_code", 4, 1, "12", 'B', 21}, {"units_code", 4, 1, "12", 'B', 253},
    {"transfer_function_code", 4, 1, "12", 'B', 253}, {"material_code", 4, 1, "12", 'B', 253},
    {"alarm_selection_code", 4, 1, "12", 'B', 253}, {"write_protect_code", 4, 1, "12", 'B', 253},
    {"company_identification_code", 4, 1, "12", 'B', 253}, {"burst_mode_control_code", 4, 1, "12", 'B', 253},
    {"physical_signaling_codes", 4, 1, "12", 'B', 4}, {"flag_assignment", 4, 1, "12", 'B', 4},
    {"operating_mode_code", 4, 1, "12", 'B', 253}, {"analog_output_numbers_code", 4, 1, "12", 'B', 4},
    {"response_code", 4, 1, "10,12", 'B', 0}, {"comm_status", 5, 1, "7,9,10", 'B', 64},
    {"device_status", 5, 1, "7,9,10", 'R', 128}, {"manufacturer_id", 4, 1, "7", 'R', 79},
    {"device_type", 4, 1, "7", 'R', 142}, {"request_preambles", 3, 1, "7", 'R', -1},
    {"universal_revision", 3, 1, "7", 'R', -1}, {"transmitter_revision", 3, 1, "7", 'R', -1},
    {"software_revision", 3, 1, "8", 'R', -1}, {"hardware_revision", 3, 1, "8", 'R', -1},
    {"physical_signaling_code", 4, 1, "8", 'R', 2}, {"device_flags", 5, 1, "7", 'R', 4},
    {"device_id", 3, 3, "7", 'R', -1}, {"polling_address", 3, 1, "7", 'W', -1},
    {"tag", 8, 8, "8", 'B', -1}, {"message", 8, 32, "8", 'B', -1},
    {"descriptor", 8, 16, "8", 'B', -1}, {"date", 11, 3, "8", 'B', -1},
    {"write_protect", 4, 1, "8", 'R', 253}, {"private_label_distributor", 4, 1, "8", 'R', 253},
    {"final_assembly_number", 3, 3, "8", 'B', -1}, {"xmtr_specific_status_0", 5, 1, "8,9,10", 'R', 128},
    {"xmtr_specific_status_1", 5, 1, "8,9,10", 'R', 128}, {"xmtr_specific_status_2", 5, 1, "8,9,10", 'R', 128},
    {"xmtr_specific_status_3", 5, 1, "8,9,10", 'R', 8}, {"response_preambles", 3, 1, "7", 'W', -1},
    {"burst_command_number", 4, 1, "7", 'W', 3}, {"burst_mode_select", 4, 1, "7", 'W', 1},
    {"v_no_unit", 4, 1, "12", 'R', 251}, {"v_perc_per_kelvin_unit", 4, 1, "12", 'R', 244},
    {"v_temperature_unit", 4, 1, "12", 'R', 32}, {"v_output_current", 0, -1, "9", 'R', -1},
    {"v_percent_range", 0, -1, "9", 'R', -1}, {"v_sensor_unit", 4, 1, "8", 'R', 250},
    {"v_sensor_upper_limit", 0, -1, "8", 'R', -1}, {"v_sensor_lower_limit", 0, -1, "8", 'R', -1},
    {"v_sensor_minimum_span", 0, -1, "8", 'R', -1}, {"v_sensor_serial_number", 3, 3, "8", 'R', -1},
    {"v_pv_damping", 0, -1, "2", 'B', -1}, {"v_dummy", 0, -1, "8", 'R', -1},
    {"v_measured_parameter", 0, -1, "9", 'R', -1}, {"v_temperature_parameter", 0, -1, "9", 'R', -1},
    {"v_temp_mess_unit", 4, 1, "2", 'R', 32}, {"v_state_operation_mode", 4, 2, "9,10", 'R', 7},
    {"v_pv_unit", 4, 1, "2", 'B', 240}, {"v_pv_unit_mS_cm", 4, 1, "12", 'B', 66},
    {"v_input_damping", 3, 1, "2", 'B', -1}, {"v_lower_range_value", 0, -1, "4", 'B', -1},
    {"v_upper_range_value", 0, -1, "4", 'B', -1}, {"v_range_value_unit", 4, 1, "8", 'R', 240},
    {"v_remote_calibration", 3, 1, "11", 'B', -1}, {"v_unit_remote_calibration", 4, 1, "8", 'R', 251},
    {"v_alpha_komp_lin", 0, -1, "0", 'B', -1}, {"v_temp_komp_medium", 4, 1, "0", 'B', 3},
    {"v_bezugstemperatur", 0, -1, "0", 'B', -1}, {"v_temp_bezug_unit", 4, 1, "12", 'R', 32},
    {"v_airset_value", 0, -1, "0", 'R', -1}, {"v_airset_unit", 4, 1, "12", 'R', 67},
    {"v_zellkonstante", 0, -1, "0", 'B', -1}, {"v_zk_unit", 4, 1, "12", 'R', 243},
    {"v_factor", 0, -1, "0,8", 'B', -1}, {"v_temp_komp_art", 4, 1, "8", 'B', 2},
    {"v_mtc_temperatur", 0, -1, "0", 'B', -1}, {"v_temp_offset", 0, -1, "0", 'B', -1},
    {"v_temp_offset_unit", 4, 1, "12", 'R', 32}, {"v_leitfaehloesung", 0, -1, "0", 'R', -1},
    {"v_cal_loesung_unit", 4, 1, "12", 'R', 66}, {"v_cal_alpha_komp_lin", 0, -1, "0", 'R', -1},
    {"v_cal_temperature", 0, -1, "0", 'R', -1}, {"v_auto_hold_bei_cal", 4, 1, "4", 'B', 1},
    {"v_select_substance", 4, 1, "8", 'B', 4}, {"v_process_table", 4, 1, "8", 'B', 3},
    {"v_anz_stuetzpunkte_lv5", 3, 1, "8", 'B', -1}, {"v_ausw_stuetzpunkt_lv5", 3, 1, "8", 'B', -1},
    {"v_table_concentration", 0, -1, "0", 'B', -1}, {"v_concentration_unit", 4, 1, "12", 'R', 57},
    {"v_table_temp_lv5", 0, -1, "0", 'B', -1}, {"v_table_conductivity", 0, -1, "0", 'B', -1},
    {"v_conductivity_unit", 4, 1, "12", 'R', 66}, {"v_table_status_lv5", 4, 1, "8", 'R', 3},
    {"v_anz_stuetzpunkte", 3, 1, "8", 'B', -1}, {"v_ausw_stuetzpunkt", 3, 1, "8", 'B', -1},
    {"v_tk_tab_temperature", 0, -1, "0", 'B', -1}, {"v_alpha_tk_tab", 0, -1, "0", 'B', -1},
    {"v_table_status_lv6", 4, 1, "8", 'R', 1}, {"v_auswahl_diag", 4, 1, "10", 'B', 27},
    {"v_fehlerstatus", 4, 1, "4,10", 'R', 1}, {"v_fehlerstromzuordnung", 4, 1, "4,10", 'B', 1},
    {"v_fehlerstromverzoegerung", 3, 1, "4", 'B', -1}, {"v_strom_verz_unit", 4, 1, "12", 'R', 51},
    {"v_verriegelung", 3, 2, "8", 'B', -1}, {"v_diagnosecode", 3, 2, "9,10", 'R', -1},
    {"v_software_version", 3, 2, "8,10", 'R', -1}, {"v_hardware_version", 3, 2, "8,10", 'R', -1},
    {"v_set_default", 4, 1, "11", 'B', 3}, {"v_ao_simulation", 4, 1, "4,11", 'B', 1},
    {"v_ao_simulation_value", 0, -1, "4,11", 'B', -1}, {"v_ao_sim_val_unit", 4, 1, "12", 'R', 39},
    {"variable_array_index", 6, 1, "12", 'B', -1}, {"__ZOR__PatchRev", 4, 1, "12", 'R', 0},
    {"__ZOR__FDTLogingLocation", 7, 32, "12", 'B', -1}, {"__ZOR__DynAvailTime", 4, 1, "12", 'B', 60},
    {"__ZOR__StaticAvailTime", 4, 2, "12", 'B', 3600}, {"__ZOR__RefreshOnConnect", 4, 1, "12", 'B', 1},
    {"__ZOR__InterfaceVersion", 4, 1, "12", 'B', 252},
};

// The fixture is already a test class, so the parameter comes in through the interface class and
// not through TestWithParam, which would bring a second test base.
class EveryVariable : public VariablesTest, public ::testing::WithParamInterface<Catalogued> {};

// Runs on a fresh definition with no values held, so handling that depends on another variable
// shows its result for an empty value.
TEST_P(EveryVariable, HasItsTypeSizeClassesHandlingAndHighestValue) {
    const Catalogued& c = GetParam();
    const auto v = Attrs(c.name);
    const TypeDefImpl& type = TypeOf(*v);
    // Must be fatal, because the next line dereferences the optional.
    ASSERT_TRUE(type.type.has_value());
    EXPECT_EQ(*type.type, c.type);
    // A missing size is mapped to -1 to match the table, where the FLOAT rows carry -1.
    EXPECT_EQ(type.size ? *type.size : -1, c.size);
    EXPECT_EQ(Classes(*v), c.classes);
    EXPECT_EQ(HandlingOf(*v), c.handling);
    // Type 5 holds bits and keeps its highest value in a separate field. device_status is such a
    // row and must give 128 from there; for the other types the enumeration's highest value is
    // read, or -1 if none was set.
    const auto highest = c.type == 5 ? type.highest_bit_value : type.highest_enum_value;
    EXPECT_EQ(highest ? *highest : -1, c.highest);
    // Types 0 and 3 are the arithmetic ones, 27 and 21 rows of the table. They must carry a
    // scaling factor, a range index and both formats even where the variable names none itself.
    if (c.type == 0 || c.type == 3) {  // arithmetic defaults
        ASSERT_TRUE(type.scaling_factor.has_value());
        EXPECT_EQ(Text(*type.scaling_factor), "I2:1");
        EXPECT_EQ(type.range_index, std::optional<int16_t>(0));
        EXPECT_TRUE(type.display_format && type.edit_format);
    } else {
        // For the remaining 73 rows one present field out of the four is enough to fail.
        EXPECT_FALSE(type.scaling_factor || type.display_format || type.edit_format || type.range_index);
    }
}

// The function turns the variable's name into the test's name. The framework wants such names
// unique and made of letters, digits and underscores, which the names in the table are.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryVariable, ::testing::ValuesIn(kCatalogue),
                         [](const auto& info) { return std::string(info.param.name); });

// Ties the hand-written rows to the table under test by position, then counts them by type and
// class. A row that is added, dropped or moved on one side shows up here.
TEST(VariableCatalogue, IsTheDeclarationOrderWithTheCountsOfTheDevice) {
    const auto table = zorqlt::VariableTable();
    // Fatal, because the loop below indexes both tables with the same i.
    ASSERT_EQ(table.size(), std::size(kCatalogue));
    std::map<int, int> types;
    std::map<std::string, int> classes;
    int host_default = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, kCatalogue[i].name);
        ++types[kCatalogue[i].type];
        std::stringstream list(kCatalogue[i].classes);
        // A variable in several classes is counted in each: "9,10" adds one to 9 and one to 10.
        // The class counts below therefore add up to 143 for 121 variables.
        for (std::string index; std::getline(list, index, ',');) ++classes[index];
        // The comparison adds 1 or 0.
        host_default += table[i].handling == zorqlt::Handling::HostDefault;
    }
    // The type counts add up to 121, one type for each row.
    EXPECT_EQ(types, (std::map<int, int>{{0, 27}, {3, 21}, {4, 60}, {5, 7}, {6, 1}, {7, 1}, {8, 3}, {11, 1}}));
    EXPECT_EQ(classes, (std::map<std::string, int>{{"0", 16}, {"2", 4}, {"4", 8}, {"7", 13}, {"8", 35}, {"9", 12},
                                                    {"10", 14}, {"11", 4}, {"12", 37}}));
    // These rows can't be told from explicitly read-and-write ones in the catalogue, since a fresh
    // definition already has both flags set. That is why they are counted from the table itself.
    EXPECT_EQ(host_default, 27);
}

// ---- Texts, formats and limits -------------------------------------------------------------------

TEST_F(VariablesTest, MessageIsPackedAsciiOfClassEightKeepingTheHostsHandling) {
    // The handling is preset to read only, which differs from a fresh definition. Finding it
    // unchanged shows that the computation leaves the flags alone, not that it happened to set the
    // same ones.
    auto obj = Fresh();
    Own(obj)->handling = {false, true};
    const auto v = Attrs("message", obj);
    EXPECT_EQ(*TypeOf(*v).type, 8);
    EXPECT_EQ(*TypeOf(*v).size, 32);
    EXPECT_EQ(Classes(*v), "8");
    EXPECT_EQ(v->handling, (std::array<bool, 2>{false, true}));
    EXPECT_EQ(v->label, "Message|fr|Message|de|Nachricht|kt|meltuse-zi");
}

struct Limits {
    // Formats and limits expected on range index 0. An empty limit means that no entry may exist
    // there, which differs from a limit of zero, written "I2:0".
    const char* name;
    const char* display;
    const char* edit;
    const char* min;  // "" none
    const char* max;
};

// Names the case by its variable in failure messages.
void PrintTo(const Limits& c, std::ostream* os) { *os << c.name; }

class FormatsAndLimits : public VariablesTest, public ::testing::WithParamInterface<Limits> {};

// Without an override the formats are "%G" and there are no limits. A row may override one side
// alone: final_assembly_number keeps "%G" for display and edits with "8u".
TEST_P(FormatsAndLimits, OverrideTheArithmeticDefaults) {
    const Limits& c = GetParam();
    const auto v = Attrs(c.name);
    const TypeDefImpl& type = TypeOf(*v);
    EXPECT_EQ(type.display_format, std::optional<std::string>(c.display));
    EXPECT_EQ(type.edit_format, std::optional<std::string>(c.edit));
    // The presence is asked first, because at() throws for a missing key.
    const auto limit = [](const hartcomps::HostMap<int16_t, Variant>& m) { return m.count(0) ? Text(m.at(0)) : ""; };
    EXPECT_EQ(limit(type.min_values), c.min);
    EXPECT_EQ(limit(type.max_values), c.max);
    // Where both limits exist at index 0, a total of 2 leaves no room for one at another index.
    EXPECT_LE(type.min_values.size() + type.max_values.size(), 2u);  // range index 0 only
}

// The limit's type is part of the expectation and may differ between the two ends: v_factor runs
// from R8:0.1 to I2:5. The leading blank in " 2u" counts too.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, FormatsAndLimits,
    ::testing::Values(Limits{"v_output_current", "5.2f", "%G", "", ""},  // a FLOAT with a display format only
                      Limits{"v_percent_range", "6.1f", "%G", "", ""},
                      Limits{"v_sensor_upper_limit", "%G", "%G", "", ""},
                      Limits{"v_dummy", "8.3f", "%G", "", ""},
                      Limits{"v_temperature_parameter", "5.1f", "%G", "", ""},
                      Limits{"v_input_damping", "2u", "2u", "I2:1", "I2:10"},
                      Limits{"v_alpha_komp_lin", "5.2f", "5.2f", "I2:0", "I2:10"},
                      Limits{"v_bezugstemperatur", "5.1f", "5.1f", "I2:-35", "I2:250"},
                      Limits{"v_airset_value", "8.3f", "8.3f", "", ""},
                      Limits{"v_zellkonstante", "7.4f", "7.4f", "R8:0.0025", "R8:99.99"},
                      Limits{"v_factor", "5.3f", "5.3f", "R8:0.1", "I2:5"},
                      Limits{"v_temp_offset", "5.1f", "5.1f", "I2:-20", "I2:20"},
                      Limits{"v_leitfaehloesung", "8.4f", "8.4f", "", ""},
                      Limits{"v_table_concentration", "5.2f", "5.2f", "I2:0", "R8:99.99"},
                      Limits{"v_table_conductivity", "8.4f", "8.4f", "I2:0", "I2:2000"},
                      Limits{"v_anz_stuetzpunkte_lv5", "2u", "2u", "I2:5", "I2:16"},
                      Limits{"v_anz_stuetzpunkte", "2u", "2u", "I2:2", "I2:10"},
                      Limits{"v_fehlerstromverzoegerung", " 2u", " 2u", "I2:0", "I2:30"},
                      Limits{"v_verriegelung", "4u", "4u", "I2:0", "I2:9998"},
                      Limits{"v_ao_simulation_value", "5.2f", "5.2f", "I2:4", "I2:22"},
                      Limits{"request_preambles", "%G", "%G", "I2:2", "I2:20"},
                      Limits{"universal_revision", "%G", "%G", "", "I2:253"},
                      Limits{"polling_address", "%G", "%G", "", "I2:15"},
                      Limits{"final_assembly_number", "%G", "8u", "", "I4:16777215"},
                      Limits{"device_id", "%G", "%G", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Old limits and old highest values sit on the type object, so replacing that object is what
// clears them. Computing in place would let them survive.
TEST_F(VariablesTest, AFloatGetsAFreshTypeOnEveryComputation) {
    auto obj = Fresh();
    // Holding this pointer keeps the old type alive. Otherwise the new one could be given the same
    // address and the comparison below would mean nothing.
    const host::TypeDefPtr before = Own(obj)->type_def;
    // Leftovers that v_output_current has no values of its own for. They must be gone afterwards,
    // since nothing in its computation would overwrite them.
    before->SetMinValue(0, Variant::Integer(-999));
    before->SetHighestEnumValue(7);
    const auto v = Attrs("v_output_current", obj);
    EXPECT_NE(v->type_def, before);
    EXPECT_TRUE(TypeOf(*v).min_values.empty());
    EXPECT_FALSE(TypeOf(*v).highest_enum_value.has_value());
    // A second computation on the same object must replace the type again, even though the first
    // one is already right. The pointer again keeps the address from being reused.
    const host::TypeDefPtr first = v->type_def;
    Attrs("v_output_current", obj);
    EXPECT_NE(v->type_def, first);
    EXPECT_EQ(TypeOf(*v).display_format, "5.2f");
    EXPECT_EQ(TypeOf(*v).edit_format, "%G");
}

// Tells three states apart: a text, an empty text that was set, and no text. The language parts of
// a text are compared as one string, with the codes between the bars.
TEST_F(VariablesTest, LabelsHelpsAndConstantUnitsOnlyWhereTheVariableHasThem) {
    const auto current = Attrs("v_output_current");
    EXPECT_EQ(current->label, "AO|de|AO");
    EXPECT_EQ(current->help, "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.");
    EXPECT_EQ(current->constant_unit, "mA|kt|.b.mA.e.");
    const auto table = Attrs("units_code");
    // The three optionals are tested for presence, so even an empty text on one of them would fail
    // this line.
    EXPECT_FALSE(table->label || table->help || table->constant_unit);
    const auto index = Attrs("variable_array_index");
    // Here the optional holds an empty string, while v_no_unit below holds nothing. A host can
    // tell the two apart, so the computation must not skip an empty label.
    EXPECT_EQ(index->label, "");  // the empty text is set
    EXPECT_FALSE(Attrs("v_no_unit")->label.has_value());
    EXPECT_EQ(Attrs("device_flags")->help,
              "Field Device Flags- Describes special features of the Field Device that affect the Data Link Layer.|fr|"
              "Fanions d'instrument- Décrivent des particularités de l'instrument touchant à la couche liaison de "
              "données.|de|Gerätekennzeichen- beschreibt spezielle Bauart des Feldgerätes, die die Datenübertrag."
              "schicht betrifft.");
    // Compares the first 42 characters, up to and including the blank after "Data"; the rest of
    // the text is left open.
    EXPECT_EQ(Attrs("xmtr_specific_status_2")->help->str().substr(0, 42), "Field Device Specific Status Byte 3- Data ");
}

// The line breaks belong to the text and don't follow the languages: the change to German falls in
// the middle of the third line.
TEST_F(VariablesTest, RefreshOnConnectHelpIsFiveLinesJoinedByCrLf) {
    const std::vector<std::string> lines = {
        "Sets the behavior for the connect.",
        "If refresh is switched off, data that was loaded from the device in a previous session is not loaded from "
        "the device again. Update of the data is then dependend only from the refresh intervalls.",
        "If refresh is switched on, all data will be loaded from the device.|de|Legt das Verhalten während eines "
        "Verbindungsaufbaus fest.",
        "Wird die Aktualisierung ausgeschaltet, werden die zuletzt gelesenen Daten weiter verwendet. Die "
        "Aktualiserung der Daten ist dann abhängig von der Einstellung der Aktualisierungsintervalle.",
        "Wird die Aktualisierung eingeschaltet, werden alle benötigten Daten direkt vom Gerät neu geladen."};
    std::string joined;
    // The separator goes in front of each line but the first, so the text has four of them and
    // none at its end.
    for (const auto& line : lines) joined += (joined.empty() ? "" : "\r\n") + line;
    const auto v = Attrs("__ZOR__RefreshOnConnect");
    EXPECT_EQ(v->help, joined);
    EXPECT_EQ(Values(*v), (std::vector<int32_t>{1, 0}));
    // The blank at the end is part of the text.
    EXPECT_EQ(Description(*v, 0), "No Refresh|de|keine Aktualisierung ");
}

// Absence is checked on the second variable, so a timeout of 0 there would fail as well.
TEST_F(VariablesTest, SetDefaultCarriesItsWriteTimeout) {
    EXPECT_EQ(Attrs("v_set_default")->write_timeout, std::optional<int16_t>(1000));
    EXPECT_FALSE(Attrs("v_ao_simulation")->write_timeout.has_value());
}

// ---- Enumerations ------------------------------------------------------------------------------

TEST_F(VariablesTest, UnitsCodeHolds155UnitsInTheHostsOrder) {
    // The host's order is not ascending: it starts with 32 to 35, goes back to 1 to 14, and puts
    // 20 and 21 after 235. Write new codes where the host lists them, not where they would sort.
    const std::vector<int32_t> order =
        Join({{32, 33, 34, 35}, Range(1, 14), {237, 238, 239}, Range(15, 19), Range(22, 31), {121, 122, 123},
              Range(130, 138), {235, 20, 21, 120}, Range(40, 43), {46}, Range(110, 113), {124, 166, 167, 168, 236, 44, 45},
              Range(47, 53), Range(60, 65), {125}, Range(70, 88), Range(90, 100),
              {102, 103, 104, 54, 55, 36, 58, 39, 37, 163, 89, 126, 128, 164, 165, 162, 127, 129, 140, 141, 142, 38, 56,
               57, 59, 66, 67, 101},
              Range(105, 109), {139}, Range(150, 153), {160}, Range(250, 253)});
    const auto v = Attrs("units_code");
    // Counts the list written above, not the computed one, so a slip in the ranges is reported as
    // such before the two are compared.
    ASSERT_EQ(order.size(), 155u);
    EXPECT_EQ(Values(*v), order);
    for (const auto& [value, entry] : TypeOf(*v).enum_values) {
        // Five entries carry no help: 151 and 250 to 253. The comparison works both ways, so a
        // help text on one of them fails just as a missing one elsewhere does.
        const bool without_help = value == 151 || value >= 250;
        EXPECT_EQ(EntryOf(entry).help.empty(), without_help) << value;
        EXPECT_FALSE(EntryOf(entry).description.empty()) << value;
    }
    // An absent value gives the same empty string as an entry without help, so this is of use only
    // for values whose help is expected to hold text.
    const auto help = [&](int32_t value) {
        for (const auto& [v_, entry] : TypeOf(*v).enum_values) {
            if (v_ == value) return EntryOf(entry).help.str();
        }
        return std::string();
    };
    EXPECT_EQ(Description(*v, 32), "degC|fr|°C|de|°C|kt|.b.degC.e.");
    EXPECT_EQ(help(32), "Degrees Celsius|fr|Degrés Celsius|de|Grad Celsius|kt|.b.Deg .e.serusiusu");
    EXPECT_EQ(Description(*v, 39), "mA|kt|.b.mA.e.");
    EXPECT_EQ(help(39), "Milliamperes|fr|Milliampères|de|Milliampere|kt|miriannpea");
    EXPECT_EQ(Description(*v, 51), "s|kt|.b.s.e.");
    EXPECT_EQ(help(51), "Seconds|fr|Secondes|de|Sekunden|kt|sekonndo");
    EXPECT_EQ(Description(*v, 57), "%|kt|%");
    EXPECT_EQ(Description(*v, 66), "mS/cm|kt|.b.mS/cm.e.");
    EXPECT_EQ(Description(*v, 67), "uS/cm|kt|.b.uS/cm.e.");
    EXPECT_EQ(Description(*v, 54), "cSt");
    EXPECT_EQ(Description(*v, 250), "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai");
    EXPECT_EQ(Description(*v, 251), "None|fr|Néant|de|Kein|kt|nasi");
    EXPECT_EQ(Description(*v, 252), "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn");
    EXPECT_EQ(Description(*v, 253), "Spcl|fr|Spécial|de|Sonder|kt|supesyaru");
}

struct CodeTableCase {
    // A table's variable and its codes in the order expected; the order is compared, not just the
    // set.
    const char* name;
    std::vector<int32_t> values;
};

void PrintTo(const CodeTableCase& c, std::ostream* os) { *os << c.name; }

// One run for each code table, named after its variable like the other catalogues.
class CodeTables : public VariablesTest, public ::testing::WithParamInterface<CodeTableCase> {};

// Every table ends in the four common entries where it has them, with the common texts.
TEST_P(CodeTables, HoldTheirCodesInAscendingOrder) {
    // Kept in a variable because the description checks below read the same definition again.
    const auto v = Attrs(GetParam().name);
    EXPECT_EQ(Values(*v), GetParam().values);
    // The two codes are checked separately, since a table may have one without the other:
    // unique_device_type_code has 253 but no 250. A table without the code skips the check.
    if (Description(*v, 253).find("<no entry") == std::string::npos) {
        EXPECT_EQ(Description(*v, 253), "Spcl|fr|Spécial|de|Sonder|kt|supesyaru");
    }
    if (Description(*v, 250).find("<no entry") == std::string::npos) {
        EXPECT_EQ(Description(*v, 250), "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai");
    }
}

// The ranges leave out the codes a table lacks. material_code goes from 28 to 30, and
// company_identification_code from 78 to 80, a gap that the manufacturer test below relies on.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CodeTables,
    ::testing::Values(
        CodeTableCase{"unique_device_type_code", {0, 253, 254}},
        CodeTableCase{"rosemount_model_code", Join({Range(1, 6), Range(11, 26)})},
        CodeTableCase{"rosemount_analytical_model_code", {6, 7, 10, 11, 20, 21, 80, 81}},
        CodeTableCase{"kayray_model_code", {8, 9, 15}}, CodeTableCase{"micro_motion_model_code", {7, 21}},
        CodeTableCase{"transfer_function_code", Join({Range(0, 4), Range(231, 233), Range(250, 253)})},
        CodeTableCase{"material_code", Join({Range(0, 28), Range(30, 37), {239}, Range(250, 253)})},
        CodeTableCase{"alarm_selection_code", Join({{0, 1, 239}, Range(250, 253)})},
        CodeTableCase{"write_protect_code", Join({{0, 1}, Range(250, 253)})},
        CodeTableCase{"company_identification_code", Join({Range(1, 78), Range(80, 89), {100}, Range(250, 253)})},
        CodeTableCase{"burst_mode_control_code", Join({{0, 1}, Range(250, 253)})},
        CodeTableCase{"physical_signaling_codes", {0, 1, 2, 4}}, CodeTableCase{"flag_assignment", {1, 2, 4}},
        CodeTableCase{"operating_mode_code", Join({{0}, Range(250, 253)})},
        CodeTableCase{"analog_output_numbers_code", {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry may have a description and no help. The common codes 250 to 253 show this:
// transfer_function_code holds them, but its helped codes end at 233.
TEST_F(VariablesTest, CodeTablesGiveHelpWhereTheTableHasIt) {
    // Collects the values whose help is not empty, in the order of the table. A table without help
    // gives an empty list.
    const auto helped = [&](const std::string& name) {
        std::vector<int32_t> values;
        const auto v = Attrs(name);
        for (const auto& [value, entry] : TypeOf(*v).enum_values) {
            if (!EntryOf(entry).help.empty()) values.push_back(value);
        }
        return values;
    };
    EXPECT_EQ(helped("transfer_function_code"), Join({Range(0, 4), Range(231, 233)}));
    EXPECT_EQ(helped("material_code"), Join({Range(0, 28), Range(30, 37), {239}}));
    EXPECT_EQ(helped("alarm_selection_code"), (std::vector<int32_t>{0, 1, 239}));
    EXPECT_EQ(helped("write_protect_code"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(helped("company_identification_code"), std::vector<int32_t>{});
    EXPECT_EQ(helped("burst_mode_control_code"), std::vector<int32_t>{});
    EXPECT_EQ(helped("physical_signaling_codes"), std::vector<int32_t>{});
    EXPECT_EQ(helped("flag_assignment"), std::vector<int32_t>{1});
    EXPECT_EQ(helped("analog_output_numbers_code"), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(helped("burst_command_number"), (std::vector<int32_t>{1, 2, 3}));
}

// The two entries are compared with each other as well as with the text, so changing the text of
// one without the other is noticed.
TEST_F(VariablesTest, PhysicalSignalingEntryFourRepeatsEntryZero) {
    const auto v = Attrs("physical_signaling_codes");
    EXPECT_EQ(Description(*v, 4), Description(*v, 0));
    EXPECT_EQ(Description(*v, 0), "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu");
}

// The maker's code is a gap in the company table: the catalogue gives 79 as its highest value, and
// the companies run from 1 to 78 and on from 80.
TEST_F(VariablesTest, TheMakerIsNoCompanyOfTheManufacturerTable) {
    const auto maker = Attrs("manufacturer_id");
    // Fatal, because the code is read from the first entry on the next line.
    ASSERT_EQ(Values(*maker).size(), 1u);
    const int32_t code = Values(*maker)[0];
    EXPECT_EQ(*TypeOf(*maker).highest_enum_value, code);
    EXPECT_EQ(Description(*maker, code), "Orvane|kt|.b.Orvane.e.");
    // Below 250 it can't be one of the common entries such as "Unknown" or "Spcl".
    EXPECT_LT(code, 250);
    const auto companies = Values(*Attrs("company_identification_code"));
    // Reaching the end means the code was not found, which is the expected outcome.
    EXPECT_EQ(std::find(companies.begin(), companies.end(), code), companies.end());
    EXPECT_EQ(Description(*Attrs("device_type"), 142), "QUELTA LFI");
}

TEST_F(VariablesTest, PrivateLabelDistributorNamesCompaniesAsTheHostHoldsThem) {
    // Changes the text on the host's own definition before the computation. If the texts came from
    // a built-in table instead of the host, the old name would appear below.
    auto& oval = EntryOf(TypeOf(*Declared("company_identification_code")).GetEnumValue(100));
    oval.description = oval.Keep("Oval (host text)");
    const auto v = Attrs("private_label_distributor");
    // Not a full copy of the company table: 75 to 78 and 80 to 89 are left out, while 100 is
    // taken.
    EXPECT_EQ(Values(*v), Join({Range(1, 74), {100}, Range(250, 253)}));
    // 74 + 1 + 4 entries.
    EXPECT_EQ(Values(*v).size(), 79u);
    EXPECT_EQ(Description(*v, 1), "Acromag");
    EXPECT_EQ(Description(*v, 100), "Oval (host text)");
    EXPECT_EQ(Description(*v, 252), "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn");
    // The descriptions are taken over without help texts.
    for (const auto& [value, entry] : TypeOf(*v).enum_values) EXPECT_EQ(EntryOf(entry).help, "");
}

// The first variable takes over its whole table. The second leaves out entry 4, whose text in the
// table repeats that of entry 0.
TEST_F(VariablesTest, WriteProtectAndPhysicalSignalingCodeCopyTheirTables) {
    const auto protect = Attrs("write_protect");
    EXPECT_EQ(Values(*protect), (std::vector<int32_t>{0, 1, 250, 251, 252, 253}));
    EXPECT_EQ(Description(*protect, 1), "Yes|fr|Oui|de|Ja");
    const auto signaling = Attrs("physical_signaling_code");
    EXPECT_EQ(Values(*signaling), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Description(*signaling, 2), "RS-485");
}

TEST_F(VariablesTest, DeviceFlagsCopyTheFlagTextsTheHostHolds) {
    // One of the three source texts is changed beforehand, so the result shows which texts come
    // from the host's definition at the time of the computation.
    auto& eeprom = EntryOf(TypeOf(*Declared("flag_assignment")).GetEnumValue(2));
    eeprom.description = eeprom.Keep("EEPROM (host text)");
    const auto v = Attrs("device_flags");
    const auto& bits = TypeOf(*v).bit_enum_values;
    // Fatal, because the expected list is indexed by the same loop and has three elements.
    ASSERT_EQ(bits.size(), 3u);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {1, "Multi-Sensor Field Device|fr|Instrument multicapteur|de|Multisensor-Feldgerät"},
        {2, "EEPROM (host text)"},
        {4, "Protocol Bridge Device|fr|Passerelle de protocole|de|Protokoll-Brückengerät"}};
    for (size_t i = 0; i < bits.size(); ++i) {
        const auto& bit = *std::static_pointer_cast<hartcomps::BitEnumValueImpl>(bits[i].second);
        EXPECT_EQ(bits[i].first, expected[i].first);
        // The value is held twice, as the key of the list and inside the entry, and the two must
        // agree.
        EXPECT_EQ(bit.value, expected[i].first);
        EXPECT_EQ(bit.description, expected[i].second);
        EXPECT_EQ(bit.help, "");
        // These bits carry no classes and no action. Null is expected, not an empty set, in
        // contrast to the status bytes checked in the next test.
        EXPECT_EQ(bit.status_classes, nullptr);
        EXPECT_EQ(bit.class_set, nullptr);
        EXPECT_EQ(bit.action_method, nullptr);
    }
}

// Status classes and the output class of each bit (kind, flag 0, flag 1; kind -1: none).
struct StatusBit {
    // For kind -1 the two flags are fillers and are not read.
    const char* variable;
    int32_t bit;
    std::vector<int32_t> status_classes;  // set true
    int32_t kind;
    bool flag0, flag1;
};

// The variable alone would not name the case, as device_status appears three times; the bit is
// added.
void PrintTo(const StatusBit& c, std::ostream* os) { *os << c.variable << " bit " << c.bit; }

class StatusBits : public VariablesTest, public ::testing::WithParamInterface<StatusBit> {};

// Follows the chain from the bit to its status classes and from there to the list of output
// classes, which hangs on the status class set and not on the bit itself.
TEST_P(StatusBits, CarryTheirStatusAndOutputClasses) {
    const StatusBit& c = GetParam();
    const auto v = Attrs(c.variable);
    // Stays null if the variable has no such bit, which the check after the loop reports before
    // anything is dereferenced.
    std::shared_ptr<hartcomps::BitEnumValueImpl> bit;
    for (const auto& [value, entry] : TypeOf(*v).bit_enum_values) {
        if (value == c.bit) bit = std::static_pointer_cast<hartcomps::BitEnumValueImpl>(entry);
    }
    ASSERT_TRUE(bit);
    const auto& status = *std::static_pointer_cast<hartcomps::StatusClassSetImpl>(bit->status_classes);
    // Compares the complete list of set flags, so an extra class fails as well as a missing one.
    EXPECT_EQ(status.flags.SetIndexes(), c.status_classes);
    const auto& outputs = *std::static_pointer_cast<hartcomps::OutputClassListImpl>(status.output_classes);
    // Without an output class the list must exist and be empty. The test stops here, because the
    // checks below need one entry.
    if (c.kind < 0) {
        EXPECT_TRUE(outputs.entries.empty());
        return;
    }
    ASSERT_EQ(outputs.entries.size(), 1u);
    const auto& output = *std::static_pointer_cast<hartcomps::OutputClassImpl>(outputs.entries[0]);
    EXPECT_EQ(output.kind, c.kind);
    // The flags are optionals, so a flag that was not set at all differs from one set to false.
    EXPECT_EQ(output.flags, (std::array<std::optional<bool>, 2>{c.flag0, c.flag1}));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, StatusBits,
    ::testing::Values(StatusBit{"comm_status", 2, {0, 9}, -1, false, false},
                      StatusBit{"device_status", 1, {}, 0, false, true},
                      StatusBit{"device_status", 8, {}, 2, true, false},
                      StatusBit{"device_status", 64, {5, 15}, -1, false, false},
                      StatusBit{"xmtr_specific_status_0", 8, {0, 7, 9}, 3, false, true},
                      StatusBit{"xmtr_specific_status_1", 16, {5, 7, 9}, 2, false, true},
                      StatusBit{"xmtr_specific_status_2", 1, {3, 7, 9}, 2, false, false},
                      StatusBit{"xmtr_specific_status_2", 32, {2, 7, 9}, 0, false, false},
                      StatusBit{"xmtr_specific_status_3", 8, {4, 7, 9}, 3, false, true}));

// The order is compared and gaps are kept: comm_status has no bit 1 or 4.
TEST_F(VariablesTest, StatusBytesListTheirBitsLowestFirst) {
    const auto bits = [&](const std::string& name) {
        std::vector<int32_t> values;
        const auto v = Attrs(name);
        for (const auto& [value, entry] : TypeOf(*v).bit_enum_values) values.push_back(value);
        return values;
    };
    EXPECT_EQ(bits("comm_status"), (std::vector<int32_t>{2, 8, 16, 32, 64}));
    EXPECT_EQ(bits("device_status"), (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 64, 128}));
    EXPECT_EQ(bits("xmtr_specific_status_0"), (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 64, 128}));
    EXPECT_EQ(bits("xmtr_specific_status_3"), (std::vector<int32_t>{1, 2, 4, 8}));
}

// The highest value is worked out apart from the order: __ZOR__InterfaceVersion lists 252 first,
// and 252 is still its highest. Blanks inside and at the end of the texts count.
TEST_F(VariablesTest, EnumerationsKeepTheirListedOrderAndTexts) {
    const auto mode = Attrs("burst_mode_select");
    EXPECT_EQ(Values(*mode), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(Description(*mode, 1), "On|fr|Marche|de|Ein|kt|.b.On.e.");
    const auto version = Attrs("__ZOR__InterfaceVersion");
    EXPECT_EQ(Values(*version), (std::vector<int32_t>{252, 0, 1}));
    EXPECT_EQ(*TypeOf(*version).highest_enum_value, 252);
    EXPECT_EQ(Values(*Attrs("v_table_status_lv6")), (std::vector<int32_t>{1, 0}));
    // The same four units as the next line, but with 67 ahead of 66, so the two variables can't
    // share one list.
    EXPECT_EQ(Values(*Attrs("v_pv_unit")), (std::vector<int32_t>{67, 66, 240, 57}));
    EXPECT_EQ(Values(*Attrs("v_range_value_unit")), (std::vector<int32_t>{66, 67, 240, 57}));
    EXPECT_EQ(Values(*Attrs("__ZOR__StaticAvailTime")), (std::vector<int32_t>{0, 120, 300, 600, 1200, 1800, 3600}));
    const auto diagnosis = Attrs("v_auswahl_diag");
    EXPECT_EQ(Values(*diagnosis), Range(0, 27));
    EXPECT_EQ(Description(*diagnosis, 22), "Warning No. 80|de|Hinweis Nr. 80");
    // Numbers of three digits follow "No." directly, while 80 has a blank in front.
    EXPECT_EQ(Description(*diagnosis, 23), "Warning No.100|de|Hinweis Nr.100");
    EXPECT_EQ(Description(*diagnosis, 27), "Warning No.150|de|Hinweis Nr.150");
    EXPECT_EQ(Description(*Attrs("v_set_default"), 0), "No Reset    |de|Kein Reset   ");
}

// States 1 to 6 must stay separate entries although their texts are equal, because the value
// itself is what the methods and rules compare.
TEST_F(VariablesTest, OperationModeHasSixEntriesWithTheSameText) {
    const auto v = Attrs("v_state_operation_mode");
    EXPECT_EQ(Values(*v), Range(0, 7));
    for (int32_t value = 1; value <= 6; ++value) EXPECT_EQ(Description(*v, value), "Cal. active   |de|Kal. aktiv   ");
    EXPECT_EQ(Description(*v, 0), "Measuring     |de|Messen       ");
    // The read and edit actions are lists of ids, compared here by name and kind. A variable
    // without actions of one sort has a null list, as checked two steps below.
    const auto& actions = *std::static_pointer_cast<hartcomps::ItemIdListImpl>(v->post_read_actions);
    ASSERT_EQ(actions.entries.size(), 1u);
    EXPECT_EQ(KeyCopy(actions.entries[0].id), (std::pair<std::string, int32_t>{"m_mask_state_operation_mode", 4}));
    EXPECT_EQ(v->pre_edit_actions, nullptr);
    const auto unit = Attrs("v_pv_unit");
    const auto& edit = *std::static_pointer_cast<hartcomps::ItemIdListImpl>(unit->pre_edit_actions);
    ASSERT_EQ(edit.entries.size(), 1u);
    EXPECT_EQ(KeyCopy(edit.entries[0].id), (std::pair<std::string, int32_t>{"m_edit_pv_unit", 4}));
}

// The unit texts are copied when a variable is computed, so the same variable is computed before
// and after the change and must give both texts.
TEST_F(VariablesTest, UnitTextsFollowTheUnitsCodeTheHostHolds) {
    EXPECT_EQ(Description(*Attrs("v_temperature_unit"), 32), "degC|fr|°C|de|°C|kt|.b.degC.e.");
    // The change is made on the host's own units_code, where later computations look up their
    // text.
    auto& celsius = EntryOf(TypeOf(*Declared("units_code")).GetEnumValue(32));
    celsius.description = celsius.Keep("Grad C");
    EXPECT_EQ(Description(*Attrs("v_temperature_unit"), 32), "Grad C");
    EXPECT_EQ(Description(*Attrs("v_temp_mess_unit"), 32), "Grad C");
    EXPECT_EQ(Description(*Attrs("v_no_unit"), 251), "None|fr|Néant|de|Kein|kt|nasi");
    EXPECT_EQ(Description(*Attrs("v_sensor_unit"), 250), "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai");
    EXPECT_EQ(Description(*Attrs("v_ao_sim_val_unit"), 39), "mA|kt|.b.mA.e.");
    EXPECT_EQ(Description(*Attrs("v_strom_verz_unit"), 51), "s|kt|.b.s.e.");
    EXPECT_EQ(Description(*Attrs("v_concentration_unit"), 57), "%|kt|%");
    // Shorter than the text of code 67 in units_code, which ends in a "kt" part, so this one is
    // not the copied text.
    EXPECT_EQ(Description(*Attrs("v_airset_unit"), 67), "uS/cm");
}

// The result must not depend on what the object held before, with one exception: variables left to
// the host's handling keep the flags they came with.
TEST_F(VariablesTest, AComputationEndsWithTheSameFlagsWhateverTheObjectHeld) {
    for (const char* name : {"v_pv_unit", "polling_address", "v_fehlerstatus", "variable_array_index", "message"}) {
        const auto fresh = Attrs(name);
        for (const bool preset : {false, true}) {
            auto obj = Fresh();
            // Presets flags 0 to 12, the range the catalogue's classes fall in. With true, a
            // computation that merely adds its own classes would leave the others set and fail.
            for (int32_t index = 0; index <= 12; ++index) Own(obj)->class_set->flags.Set(index, preset);
            Own(obj)->handling = {preset, preset};
            // The inner call computes on the preset object, the outer one again on the same
            // object, so a step that can't be repeated would show as well.
            const auto twice = Attrs(name, Attrs(name, obj));
            EXPECT_EQ(Classes(*twice), Classes(*fresh)) << name;
            // Of the five names, message is one whose handling stays as preset. For the others the
            // result is compared with that of a fresh object.
            if (zorqlt::FindByName(zorqlt::VariableTable(), name)->handling == zorqlt::Handling::HostDefault) {
                EXPECT_EQ(twice->handling, (std::array<bool, 2>{preset, preset})) << name;
            } else {
                EXPECT_EQ(twice->handling, fresh->handling) << name;
            }
        }
    }
}

// ---- Rules on other variables' values ------------------------------------------------------------

struct DisplayCase {
    // The unit held, the value of v_dummy held, and the display format that must follow from the
    // two.
    Variant pv_unit;
    Variant dummy;
    const char* format;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << Text(c.pv_unit) << " " << Text(c.dummy); }

class MeasuredValueFormat : public VariablesTest, public ::testing::WithParamInterface<DisplayCase> {};

// For unit 67 the decimals shrink as the value grows: 9999.5 gives "8.3f", 10000 and 99999.9 give
// "8.2f", and 100000 gives "8.1f". The other units ignore the value, as 66 with 100000 still gives
// "8.3f".
TEST_P(MeasuredValueFormat, FollowsTheUnitAndTheSizeOfTheValue) {
    Hold("v_pv_unit", GetParam().pv_unit);
    Hold("v_dummy", GetParam().dummy);
    const auto v = Attrs("v_measured_parameter");
    EXPECT_EQ(TypeOf(*v).display_format, GetParam().format);
    // The edit format does not follow the unit here, unlike that of the range values in the next
    // test.
    EXPECT_EQ(TypeOf(*v).edit_format, "%G");
}

// The values sit on both sides of the limits 10000 and 100000 and come in several number types, so
// a comparison bound to one type would fail. An empty unit gives the default format.
INSTANTIATE_TEST_SUITE_P(
    Rules, MeasuredValueFormat,
    ::testing::Values(DisplayCase{Variant::Integer(67), Variant::Single(9999.5f), "8.3f"},
                      DisplayCase{Variant::Integer(67), Variant::Integer(10000), "8.2f"},
                      DisplayCase{Variant::Integer(67), Variant::Double(99999.9), "8.2f"},
                      DisplayCase{Variant::Integer(67), Variant::Long(100000), "8.1f"},
                      DisplayCase{Variant::Byte(67), Variant(), "8.3f"},  // any number type; Empty is 0
                      DisplayCase{Variant::Single(67.0f), Variant::Double(-5), "8.3f"},
                      DisplayCase{Variant::Integer(66), Variant::Long(100000), "8.3f"},
                      DisplayCase{Variant::Integer(240), Variant(), "8.4f"},
                      DisplayCase{Variant::Integer(54), Variant(), "6.2f"},
                      DisplayCase{Variant::Integer(57), Variant(), "%G"},
                      DisplayCase{Variant::Integer(32), Variant(), "%G"},
                      DisplayCase{Variant(), Variant(), "%G"}));

// Display and edit format change together, and the size of the value plays no part: unit 67 gives
// "8.3f". The lower limit of 0 stays for all six units tested, and there is no upper limit.
TEST_F(VariablesTest, RangeValueFormatsFollowTheRangeUnit) {
    const std::vector<std::pair<Variant, std::string>> cases = {
        {Variant::Integer(66), "8.3f"}, {Variant::Integer(67), "8.3f"}, {Variant::Integer(240), "8.4f"},
        {Variant::Integer(54), "6.2f"}, {Variant::Integer(57), "%G"},   {Variant(), "%G"}};
    for (const auto& [unit, format] : cases) {
        Hold("v_range_value_unit", unit);
        for (const char* name : {"v_lower_range_value", "v_upper_range_value"}) {
            const auto v = Attrs(name);
            EXPECT_EQ(TypeOf(*v).display_format, format) << name << " " << Text(unit);
            EXPECT_EQ(TypeOf(*v).edit_format, format) << name << " " << Text(unit);
            EXPECT_EQ(Text(TypeOf(*v).min_values.at(0)), "I2:0");
            EXPECT_TRUE(TypeOf(*v).max_values.empty());
        }
    }
}

// State 0 and an empty value both count as measuring. The tested states other than 0 open the
// values for writing, whatever number type they are held in.
TEST_F(VariablesTest, CalibrationSolutionValuesAreWritableOnlyOutsideMeasuring) {
    const std::vector<std::pair<Variant, char>> cases = {
        {Variant::Integer(0), 'R'}, {Variant(), 'R'}, {Variant::Integer(7), 'B'}, {Variant::Byte(3), 'B'}};
    for (const auto& [state, handling] : cases) {
        Hold("v_state_operation_mode", state);
        for (const char* name : {"v_leitfaehloesung", "v_cal_alpha_komp_lin", "v_cal_temperature"}) {
            auto obj = Fresh();
            // Preset to write only, which is neither of the two expected results. The read flag
            // must therefore be set in both cases and the write flag cleared while measuring.
            Own(obj)->handling = {true, false};
            EXPECT_EQ(HandlingOf(*Attrs(name, obj)), handling) << name << " " << Text(state);
        }
    }
}

// The upper limit is read from the variable that holds the number of elements, at the time of the
// computation.
TEST_F(VariablesTest, ElementSelectorsRangeFromOneToTheNumberOfElements) {
    // 5 and 16 are the ends of the range that the count variable itself allows.
    for (const int16_t count : {5, 16}) {
        Hold("v_anz_stuetzpunkte_lv5", Variant::Integer(count));
        const auto v = Attrs("v_ausw_stuetzpunkt_lv5");
        EXPECT_EQ(Text(TypeOf(*v).min_values.at(0)), "I2:1");
        EXPECT_EQ(Text(TypeOf(*v).max_values.at(0)), "I2:" + std::to_string(count));
    }
    Hold("v_anz_stuetzpunkte", Variant::Byte(7));  // passed on as the host holds it
    const auto v = Attrs("v_ausw_stuetzpunkt");
    // A Byte stays a Byte: the limit is not turned into an Integer like the lower one.
    EXPECT_EQ(Text(TypeOf(*v).max_values.at(0)), "UI1:7");
    EXPECT_EQ(TypeOf(*v).display_format, "2u");
}

// The 45 parameter indexes of the device, each with the value variable.
const std::vector<std::pair<int16_t, std::string>> kParameterValues = {
    {0, "v_dummy"}, {1, "v_temperature_parameter"}, {2, "v_state_operation_mode"}, {3, "v_pv_unit"},
    {4, "v_input_damping"}, {5, "v_lower_range_value"}, {6, "v_upper_range_value"}, {16, "v_remote_calibration"},
    {17, "v_alpha_komp_lin"}, {18, "v_temp_komp_medium"}, {19, "v_bezugstemperatur"}, {20, "v_airset_value"},
    {21, "v_zellkonstante"}, {22, "v_factor"}, {23, "v_temp_komp_art"}, {24, "v_mtc_temperatur"},
    {25, "v_temp_offset"}, {32, "v_leitfaehloesung"}, {33, "v_cal_alpha_komp_lin"}, {35, "v_cal_temperature"},
    {41, "v_auto_hold_bei_cal"}, {80, "v_select_substance"}, {81, "v_process_table"},
    {82, "v_anz_stuetzpunkte_lv5"}, {83, "v_ausw_stuetzpunkt_lv5"}, {84, "v_table_concentration"},
    {85, "v_table_temp_lv5"}, {86, "v_table_conductivity"}, {87, "v_table_status_lv5"}, {96, "v_anz_stuetzpunkte"},
    {97, "v_ausw_stuetzpunkt"}, {98, "v_tk_tab_temperature"}, {99, "v_alpha_tk_tab"}, {100, "v_table_status_lv6"},
    {128, "v_auswahl_diag"}, {129, "v_fehlerstatus"}, {130, "v_fehlerstromzuordnung"},
    {131, "v_fehlerstromverzoegerung"}, {137, "v_verriegelung"}, {144, "v_diagnosecode"},
    {147, "v_software_version"}, {148, "v_hardware_version"}, {149, "v_set_default"}, {152, "v_ao_simulation"},
    {153, "v_ao_simulation_value"}};

// Adds access to the array whose element indexes become the valid values of variable_array_index.
class IndexVariableTest : public VariablesTest {
protected:
    // The host's definition of the array, computed, then filled here directly.
    std::shared_ptr<hartcomps::ArrayDefImpl> ValueArray() {
        // The definition is computed before its elements are replaced, so a test fills a finished
        // object. Repeated calls give the same object, which the first test below relies on when
        // it compares pointers.
        auto item = host->Find("variable_array_val", host::KIND_ARRAY);
        host->EnsureComputed(item);
        return std::static_pointer_cast<hartcomps::ArrayDefImpl>(item->DefinitionObject());
    }

    // Replaces the whole list, so a later call doesn't add to an earlier one. The elements stay in
    // the order given, with no sorting and no check for duplicates.
    void FillValueArray(const std::vector<std::pair<int16_t, std::string>>& elements) {
        auto list = std::make_shared<hartcomps::ArrayElementListImpl>(host->session);
        for (const auto& [index, variable] : elements) {
            auto element = std::make_shared<hartcomps::ArrayElementImpl>(host->session);
            element->index = index;
            element->item = Id(variable, host::KIND_VARIABLE);
            list->entries.push_back({element, false});
        }
        ValueArray()->elements = list;
    }

    // For use on an index variable, since the list is dereferenced without a check. The texts keep
    // the type, so index 9 reads "I2:9".
    std::vector<std::string> IndexValues(const VariableDefImpl& v) {
        std::vector<std::string> values;
        for (const auto& value : std::static_pointer_cast<hartcomps::IndexValueListImpl>(TypeOf(v).index_values)->values) {
            values.push_back(Text(value));
        }
        return values;
    }
};

// The expected values are derived from the table that fills the array, so a new parameter needs
// one more row and a new count.
TEST_F(IndexVariableTest, ValidValuesAreTheIndexesOfTheValueArray) {
    FillValueArray(kParameterValues);
    const auto v = Attrs("variable_array_index");
    // The type must point to the host's own array object, not to a copy.
    EXPECT_EQ(TypeOf(*v).indexed_array, ValueArray());
    std::vector<std::string> expected;
    for (const auto& [index, variable] : kParameterValues) expected.push_back("I2:" + std::to_string(index));
    EXPECT_EQ(IndexValues(*v), expected);
    // Guards the table above against a lost row, which the derived expectation alone would not
    // notice.
    EXPECT_EQ(IndexValues(*v).size(), 45u);
}

// Pins the exact sequence of host calls. The indexes 9 and 3 are given out of order, so a
// computation that sorted them would be caught.
TEST_F(IndexVariableTest, EachElementIndexIsReadAndAddedInTheArraysOrder) {
    FillValueArray({{9, "v_dummy"}, {3, "v_pv_unit"}});
    // Made outside the traced call. The serials follow the order of first appearance within the
    // trace, hence VariableDef#1 and TypeDef#2.
    auto obj = Fresh();
    const Lines lines = Traced(*host, [&] { Attrs("variable_array_index", obj); });
    const Lines expected = {
        "VariableDef#1.SetLabel(\"\")",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.SetType(6)",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.SetSize(1)",
        "new ItemId#3",
        "ItemId#3.Define(\"variable_array_val\", 8)",
        "Kernel#4.GetArray(ItemId#3) -> ArrayDef#5",
        "ArrayDef#5.AsItem() -> Item#6",
        "Item#6.AsArray() -> ArrayDef#5",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.SetIndexedArray(ArrayDef#5)",
        "new IndexValueList#7",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.SetIndexValues(IndexValueList#7)",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.IndexedArray() -> ArrayDef#5",
        "ArrayDef#5.Elements() -> ArrayElementList#8",
        "ArrayElementList#8.Count() -> 2",
        "ArrayElementList#8.Item(1) -> ArrayElement#9",
        "ArrayElement#9.Index() -> 9",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.IndexValues() -> IndexValueList#7",
        "IndexValueList#7.Add(I2:9)",
        "ArrayElementList#8.Item(2) -> ArrayElement#10",
        "ArrayElement#10.Index() -> 3",
        "VariableDef#1.TypeDef() -> TypeDef#2",
        "TypeDef#2.IndexValues() -> IndexValueList#7",
        "IndexValueList#7.Add(I2:3)",
        "VariableDef#1.ClassSet() -> ClassSet#11"};
    // Fatal, because the next line takes as many lines as are expected.
    ASSERT_GT(lines.size(), expected.size());
    // The beginning is compared line by line, up to fetching the class set. The flag calls that
    // follow are not listed; the last line must set flag 12, the variable's one class.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(lines.back(), "ClassSet#11.SetFlag(12, true)");
}

// An array with no list at all and one with an empty list must both give an empty list of values
// and not a failure.
TEST_F(IndexVariableTest, AnArrayWithoutElementsGivesNoValues) {
    ValueArray()->elements = nullptr;
    EXPECT_TRUE(IndexValues(*Attrs("variable_array_index")).empty());
    FillValueArray({});
    EXPECT_TRUE(IndexValues(*Attrs("variable_array_index")).empty());
    FillValueArray({{9, "v_dummy"}, {3, "v_pv_unit"}});  // the array's order, whatever it is
    EXPECT_EQ(IndexValues(*Attrs("variable_array_index")), (std::vector<std::string>{"I2:9", "I2:3"}));
}

// ---- Validity --------------------------------------------------------------------------------------

struct ValidityCase {
    // One value held for a controlling variable, and the dependent variables that must be valid
    // with it. Those not named must be invalid.
    const char* held_variable;
    Variant value;
    std::vector<std::string> valid;  // of the variables that depend on it
};

void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.held_variable << "=" << Text(c.value); }

// Lists the dependents to be asked for each controlling variable. A case on a variable without a
// row here fails, because at() throws.
const std::map<std::string, std::vector<std::string>> kDependents = {
    {"v_temp_komp_art", {"v_temperature_parameter", "v_temp_mess_unit", "v_temp_offset", "v_temp_offset_unit"}},
    {"v_temp_komp_medium", {"v_alpha_komp_lin", "v_bezugstemperatur"}},
    {"v_ao_simulation", {"v_ao_simulation_value"}}};

class ValidityTable : public VariablesTest, public ::testing::WithParamInterface<ValidityCase> {};

// Both the validity question and the attribute computation give the answer,
// whatever the object carried before.
TEST_P(ValidityTable, FollowsTheValueTheHostHolds) {
    const ValidityCase& c = GetParam();
    Hold(c.held_variable, c.value);
    for (const std::string& name : kDependents.at(c.held_variable)) {
        // Turns the list into a yes or no for this dependent: with v_temp_komp_medium at 2,
        // v_bezugstemperatur must be valid and v_alpha_komp_lin invalid.
        const bool valid = std::find(c.valid.begin(), c.valid.end(), name) != c.valid.end();
        // Starting from both flags shows that the rule writes its answer in either direction
        // instead of leaving a flag that happens to fit.
        for (const bool preset : {false, true}) {
            EXPECT_EQ(Validity(name, preset), valid) << name;
            auto obj = Fresh();
            Own(obj)->validity = preset;
            EXPECT_EQ(Attrs(name, obj)->validity, valid) << name;
        }
    }
}

// The same names as the dependents of v_temp_komp_art, so a case using this list expects them all
// to be valid.
const std::vector<std::string> kCompensated = {"v_temperature_parameter", "v_temp_mess_unit", "v_temp_offset",
                                               "v_temp_offset_unit"};

// The three rules differ in form. v_temp_komp_art makes its dependents valid for 1 to 4,
// v_ao_simulation for 1 alone, and v_temp_komp_medium treats its two dependents differently: 1
// allows both, 2 and 3 allow one, 4 allows neither. An empty value behaves like 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidityTable,
    ::testing::Values(ValidityCase{"v_temp_komp_art", Variant::Integer(0), {}},
                      ValidityCase{"v_temp_komp_art", Variant(), {}},
                      ValidityCase{"v_temp_komp_art", Variant::Integer(1), kCompensated},
                      ValidityCase{"v_temp_komp_art", Variant::Byte(2), kCompensated},
                      ValidityCase{"v_temp_komp_art", Variant::Integer(3), kCompensated},
                      ValidityCase{"v_temp_komp_art", Variant::Integer(4), kCompensated},
                      ValidityCase{"v_temp_komp_medium", Variant::Integer(0), {}},
                      ValidityCase{"v_temp_komp_medium", Variant(), {}},
                      ValidityCase{"v_temp_komp_medium", Variant::Integer(1), {"v_alpha_komp_lin", "v_bezugstemperatur"}},
                      ValidityCase{"v_temp_komp_medium", Variant::Long(2), {"v_bezugstemperatur"}},
                      ValidityCase{"v_temp_komp_medium", Variant::Double(3), {"v_bezugstemperatur"}},
                      ValidityCase{"v_temp_komp_medium", Variant::Integer(4), {}},
                      ValidityCase{"v_ao_simulation", Variant::Integer(0), {}},
                      ValidityCase{"v_ao_simulation", Variant(), {}},
                      ValidityCase{"v_ao_simulation", Variant::Integer(1), {"v_ao_simulation_value"}},
                      ValidityCase{"v_ao_simulation", Variant::Integer(2), {}},
                      ValidityCase{"v_ao_simulation", Variant::Integer(3), {}},
                      ValidityCase{"v_ao_simulation", Variant::Integer(4), {}}));

// Goes through the whole table, so a rule added to a further variable fails here until its name is
// put on the list.
TEST_F(VariablesTest, OnlyTheEightRuledVariablesTouchTheirValidity) {
    // The seven dependents from the validity table above, and __ZOR__FDTLogingLocation, which
    // depends on no held value.
    const std::vector<std::string> ruled = {"v_temperature_parameter", "v_temp_mess_unit", "v_alpha_komp_lin",
                                            "v_bezugstemperatur",      "v_temp_offset",    "v_temp_offset_unit",
                                            "__ZOR__FDTLogingLocation", "v_ao_simulation_value"};
    size_t unchanged = 0;
    for (const auto& row : zorqlt::VariableTable()) {
        const std::string name(row.name);
        if (std::find(ruled.begin(), ruled.end(), name) != ruled.end()) continue;
        ++unchanged;
        // Asked with both presets: a variable without a rule must give back the flag as it was,
        // and the attribute computation must not touch it either.
        EXPECT_FALSE(Validity(name, false)) << name;
        EXPECT_TRUE(Validity(name, true)) << name;
        auto obj = Fresh();
        Own(obj)->validity = false;
        EXPECT_FALSE(Attrs(name, obj)->validity) << name;
    }
    // 121 variables less the eight with a rule. The count also catches a misspelt name in the
    // list, which would otherwise be skipped silently.
    EXPECT_EQ(unchanged, 113u);
    // Its rule sets the flag to true, so a preset of false must not survive.
    EXPECT_TRUE(Validity("__ZOR__FDTLogingLocation", false));
    auto obj = Fresh();
    Own(obj)->validity = false;
    EXPECT_TRUE(Attrs("__ZOR__FDTLogingLocation", obj)->validity);
}

// ---- A failing host call ------------------------------------------------------------------------------

// What the calls on Obj that a trace prefix shows leave on a definition that
// started as `preset`: label, validity, handling, class flags, entries added.
struct ObjState {
    // The starting values are those of a fresh definition. They must match what Fresh gives,
    // because fields that no call has touched are compared as well.
    bool labelled = false;
    bool valid = true;
    std::array<bool, 2> handling{true, true};
    hartcomps::ClassFlags classes;
    size_t entries = 0;
    bool fresh_type = false;
};

// Compares the six fields by hand. A field added to the struct must be added here too, or
// differences in it go unnoticed.
bool operator==(const ObjState& a, const ObjState& b) {
    return a.labelled == b.labelled && a.valid == b.valid && a.handling == b.handling && a.classes == b.classes &&
           a.entries == b.entries && a.fresh_type == b.fresh_type;
}

// Shows how many class flags are set, not which, so two states may print alike and still differ.
void PrintTo(const ObjState& s, std::ostream* os) {
    *os << "label " << s.labelled << " valid " << s.valid << " handling " << s.handling[0] << s.handling[1]
        << " classes " << s.classes.SetIndexes().size() << " entries " << s.entries << " fresh type " << s.fresh_type;
}

// Rebuilds the state from the text of the calls alone. The three names are those the objects carry
// in this trace, so calls on other objects can be told apart.
ObjState Replay(const std::vector<std::string>& calls, const std::string& obj, const std::string& classes,
                const std::string& type) {
    ObjState s;
    // Captures the object's name, the flag's index and the value. The name is needed because other
    // flag sets are filled through a call of the same name.
    const std::regex flag(R"(^(\w+#\d+)\.SetFlag\((\d+), (true|false)\))");
    const std::regex handling(R"(\.SetHandling\((\d), (true|false)\))");
    std::smatch m;
    for (const std::string& line : calls) {
        // rfind with position 0 tests for a prefix. The dot or bracket after the name keeps
        // "VariableDef#1" from matching "VariableDef#10".
        if (line.rfind(obj + ".SetLabel(", 0) == 0) s.labelled = true;
        if (line.rfind(obj + ".SetValidity(", 0) == 0) s.valid = line.find("(true)") != std::string::npos;
        if (line.rfind(obj + ".SetTypeDef(", 0) == 0) s.fresh_type = true;
        if (line.rfind(obj + ".", 0) == 0 && std::regex_search(line, m, handling)) {
            // The digit is used as the array index directly, so it must be 0 or 1. A later call
            // for the same flag replaces an earlier one, as it does on the object.
            s.handling[std::stoul(m[1])] = m[2] == "true";
        }
        // Flags of status class sets go through the same call; comparing the name leaves them out.
        if (std::regex_search(line, m, flag) && m[1] == classes) s.classes.Set(std::stoi(m[2]), m[3] == "true");
        // Counts entries added to the definition's own type. Entries added to other objects in the
        // same trace don't count.
        if (line.rfind(type + ".AddEnumValue(", 0) == 0 || line.rfind(type + ".AddBitEnumValue(", 0) == 0) {
            ++s.entries;
        }
    }
    return s;
}

// Built on the index fixture because variable_array_index is among the names and needs a filled
// array.
class FailingCall : public IndexVariableTest, public ::testing::WithParamInterface<const char*> {};

// Each host call of the procedure in turn fails: the host's error comes back,
// and Obj keeps exactly what the calls before the failing one set.
TEST_P(FailingCall, EndsTheComputationLeavingWhatWasSetBefore) {
    const std::string name = GetParam();
    // The array and the two values are set so that the longer branches run: the medium 2 makes
    // v_bezugstemperatur valid, and state 7 opens v_leitfaehloesung for writing. They stay the
    // same for the undisturbed run and the failing ones, so the traces can be compared.
    FillValueArray(kParameterValues);
    Hold("v_temp_komp_medium", Variant::Integer(2));
    Hold("v_state_operation_mode", Variant::Integer(7));
    std::vector<std::string> calls;
    {
        auto obj = Fresh();
        // The undisturbed run gives the number of calls and the lines expected before each
        // failure.
        calls = Traced(*host, [&] { Attrs(name, obj); });
    }
    // Keeps the loop from passing on an empty or very short trace without testing anything.
    ASSERT_GT(calls.size(), 10u);
    // Calls are numbered from 1; 0 is used below to turn the failure off. Each round starts from a
    // fresh definition, so nothing of the previous failure remains.
    for (size_t n = 1; n <= calls.size(); ++n) {
        auto obj = Fresh();
        // Kept so that a replaced type can be recognised afterwards, and so that its address can't
        // be reused while the two are compared.
        const host::TypeDefPtr original_type = Own(obj)->type_def;
        // Set after Fresh and just before the entry begins, so that the counted calls are those of
        // the computation.
        host->session->SetFailAt(static_cast<int64_t>(n));
        host->session->BeginEntry(true);
        try {
            Attrs(name, obj);
            // Reached only if the error was swallowed or the call never came, and both break the
            // promise that the host's error is passed on.
            ADD_FAILURE() << name << ": call " << n << " did not fail";
        } catch (const host::Error& e) {
            EXPECT_EQ(e.Code(), host::E_FAIL_CODE);
            EXPECT_EQ(e.Description(), "host call " + std::to_string(n) + " failed (fault injection)");
        }
        // Lines and names are read while the entry is still open. The type's name is asked after
        // the failure, so it belongs to whichever type object the definition holds by then.
        const auto lines = host->session->Lines();
        const std::string obj_name = host->session->NameOf(obj);
        const std::string classes_name = host->session->NameOf(Own(obj)->class_set);
        const std::string type_name = host->session->NameOf(Own(obj)->type_def);
        host->session->EndEntry();
        // Turned off before the checks below. They may end the test early, and the next round
        // makes a new definition first.
        host->session->SetFailAt(0);
        // The failing call is recorded too, so failing at call n leaves n lines. More lines would
        // mean that the computation went on after the error.
        ASSERT_EQ(lines.size(), n) << name;
        // Up to the failure the run must match the undisturbed one, serials included, so the last
        // line is left out on one side and n - 1 lines are taken on the other.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
                  std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(n - 1)));
        EXPECT_NE(lines.back().find("!! host call " + std::to_string(n) + " failed"), std::string::npos);

        const auto v = Own(obj);
        // The same six fields as in Replay, this time read from the object itself.
        ObjState actual;
        actual.labelled = v->label.has_value();
        actual.valid = v->validity;
        actual.handling = v->handling;
        actual.classes = v->class_set->flags;
        // A variable has either plain entries or bits, so the sum is the number of whichever it
        // uses.
        actual.entries = TypeOf(*v).enum_values.size() + TypeOf(*v).bit_enum_values.size();
        actual.fresh_type = v->type_def != original_type;
        const std::vector<std::string> before(lines.begin(), lines.end() - 1);
        // The failing line is not replayed, because a failed call must leave no effect. A label
        // call that fails, for example, must leave the label unset.
        EXPECT_EQ(actual, Replay(before, obj_name, classes_name, type_name)) << name << " failing at " << lines.back();
    }
}

// Chosen to cover different paths: a validity rule, handling that depends on a state, a format
// rule, edit actions, copied texts, status bits, a write timeout and the index list.
INSTANTIATE_TEST_SUITE_P(Representatives, FailingCall,
                         ::testing::Values("v_bezugstemperatur", "v_leitfaehloesung", "v_measured_parameter",
                                           "v_pv_unit", "private_label_distributor", "device_status", "device_flags",
                                           "v_set_default", "variable_array_index"));

}  // namespace
