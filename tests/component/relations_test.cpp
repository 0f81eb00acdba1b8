// Refresh and unit relations: which variables the host reads again after a
// change and which variable gives which others their unit; the exact host
// calls of each kind, and failures that end the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "hartcomps/model/relations.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using Names = std::vector<std::string>;

// Names and kinds of the ids in a relation list; kinds are checked to be 0.
Names VariableNames(const host::RelationItemListPtr& list) {
    Names names;
    auto* own = dynamic_cast<hartcomps::RelationItemListImpl*>(list.get());
    // A null list, like a list of another class, gives no names instead of a crash. The relations
    // compared below expect at least one name, so a list that was never attached still fails its
    // comparison.
    if (!own) return names;
    for (const auto& id : own->entries) {
        const auto [name, kind] = hartcomps::KeyOf(id);
        // The kind is checked here for the callers, so the tables below carry names only. EXPECT
        // lets the loop go on, so after a wrong kind the remaining names are still collected and
        // compared.
        EXPECT_EQ(kind, host::KIND_VARIABLE) << name;
        names.emplace_back(name);
    }
    return names;
}

// Asks the component for one relation by name and hands the filled definition back to the test.
// googletest builds a new fixture object for each test, so a test has its own host and nothing
// carries over from one relation to the next.
class RelationsTest : public ::testing::Test {
protected:
    void SetUp() override { host->DeclareAll(); }

    // The object is kept under its concrete type so that a test can read refresh_items and
    // watch_items, while the component gets it through the interface pointer. The call must return
    // the very object passed in, as comparing shared pointers compares addresses. That is expected
    // for a name without a refresh relation too; such an object comes back with refresh_items
    // still null.
    std::shared_ptr<hartcomps::RelationDefImpl> Refresh(const std::string& name) {
        auto obj = std::make_shared<hartcomps::RelationDefImpl>(host->session);
        host::RelationDefPtr ptr = obj;
        EXPECT_EQ(host->component->ComputeRefreshSpecifier(host->kernel, host->model, name, ptr), obj);
        return obj;
    }

    // Counterpart of Refresh for unit relations, with the same demand that the passed object is
    // returned. unit_item and dependent_items stay null when the name is not a unit relation.
    std::shared_ptr<hartcomps::UnitRelationDefImpl> Unit(const std::string& name) {
        auto obj = std::make_shared<hartcomps::UnitRelationDefImpl>(host->session);
        host::UnitRelationDefPtr ptr = obj;
        EXPECT_EQ(host->component->ComputeUnitSpecifier(host->kernel, host->model, name, ptr), obj);
        return obj;
    }

    // The member has the name of the namespace host. Inside the class `host::` still finds the
    // namespace, because the lookup of a name before `::` skips variables.
    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

// Compared element by element, so a moved entry fails as much as a missing one, and the repeated
// run of three version and diagnosis names must stay. The list has to be defined before
// kRefreshRelations, which copies it: within one source file such objects are initialised in the
// order of their definitions.
const Names kRefreshMain = {
    "physical_signaling_codes", "device_type", "tag", "xmtr_specific_status_0", "xmtr_specific_status_1",
    "xmtr_specific_status_2", "xmtr_specific_status_3", "response_preambles", "burst_command_number",
    "burst_mode_select", "v_no_unit", "v_perc_per_kelvin_unit", "v_temperature_unit", "v_output_current",
    "v_percent_range", "v_sensor_unit", "v_sensor_upper_limit", "v_sensor_lower_limit", "v_sensor_minimum_span",
    "v_sensor_serial_number", "v_pv_damping", "v_dummy", "v_measured_parameter", "v_temperature_parameter",
    "v_temp_mess_unit", "v_pv_unit", "v_pv_unit_mS_cm", "v_input_damping", "v_lower_range_value",
    "v_upper_range_value", "v_range_value_unit", "v_remote_calibration", "v_unit_remote_calibration",
    "v_alpha_komp_lin", "v_temp_komp_medium", "v_bezugstemperatur", "v_temp_bezug_unit", "v_airset_value",
    "v_airset_unit", "v_zellkonstante", "v_zk_unit", "v_factor", "v_temp_komp_art", "v_mtc_temperatur",
    "v_temp_offset", "v_temp_offset_unit", "v_leitfaehloesung", "v_cal_loesung_unit", "v_cal_alpha_komp_lin",
    "v_cal_temperature", "v_auto_hold_bei_cal", "v_select_substance", "v_process_table", "v_anz_stuetzpunkte_lv5",
    "v_ausw_stuetzpunkt_lv5", "v_table_concentration", "v_concentration_unit", "v_table_temp_lv5",
    "v_table_conductivity", "v_conductivity_unit", "v_table_status_lv5", "v_anz_stuetzpunkte",
    "v_ausw_stuetzpunkt", "v_tk_tab_temperature", "v_alpha_tk_tab", "v_table_status_lv6", "v_auswahl_diag",
    "v_fehlerstatus", "v_fehlerstromzuordnung", "v_fehlerstromverzoegerung", "v_strom_verz_unit",
    "v_diagnosecode", "v_software_version", "v_hardware_version", "v_diagnosecode", "v_software_version",
    "v_hardware_version", "v_set_default", "v_ao_simulation", "v_ao_simulation_value", "v_ao_sim_val_unit",
    "variable_array_index", "descriptor", "message", "date", "device_id", "final_assembly_number",
    "universal_revision", "transmitter_revision", "polling_address", "write_protect"};

// When one of the watched variables changes, the refreshed ones are read again. Both lists are in
// the order in which the component adds them.
struct RefreshCase {
    std::string name;
    Names watched;
    Names refreshed;
};

// googletest finds this by the type of its argument and uses it to print a parameter, so it must
// stay in the namespace of RefreshCase. A failure then shows the relation's name.
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

// Relations can overlap: v_table_status_lv5 is refreshed by v_process_table, by
// v_anz_stuetzpunkte_lv5 and by single table columns. A relation added here is also checked to be
// unknown to ComputeUnitSpecifier, so its name must not appear in kUnitRelations.
const std::vector<RefreshCase> kRefreshRelations = {
    {"rel_measured_parameter", {"v_measured_parameter"}, {"v_dummy"}},
    {"rel_pv_unit", {"v_pv_unit"}, {"v_lower_range_value", "v_upper_range_value", "v_range_value_unit"}},
    {"rel_zellkonstante",
     {"v_zellkonstante"},
     {"v_lower_range_value", "v_upper_range_value", "v_range_value_unit", "v_airset_value"}},
    {"rel_factor", {"v_factor"}, {"v_lower_range_value", "v_upper_range_value", "v_airset_value"}},
    {"rel_edit_tab",
     {"v_process_table"},
     {"v_anz_stuetzpunkte_lv5", "v_ausw_stuetzpunkt_lv5", "v_table_concentration", "v_table_temp_lv5",
      "v_table_conductivity", "v_table_status_lv5"}},
    {"rel_tab_elemente_lv5",
     {"v_anz_stuetzpunkte_lv5"},
     {"v_ausw_stuetzpunkt_lv5", "v_table_concentration", "v_table_temp_lv5", "v_table_conductivity",
      "v_table_status_lv5"}},
    {"rel_tab_ausw_stuetzpunkt_lv5",
     {"v_ausw_stuetzpunkt_lv5"},
     {"v_table_concentration", "v_table_temp_lv5", "v_table_conductivity"}},
    {"rel_edit_VH54", {"v_table_concentration"}, {"v_table_status_lv5"}},
    {"rel_edit_VH55", {"v_table_temp_lv5"}, {"v_table_status_lv5"}},
    {"rel_edit_VH56", {"v_table_conductivity"}, {"v_table_status_lv5"}},
    {"rel_tk_tab_anz_stuetzpunkte",
     {"v_anz_stuetzpunkte"},
     {"v_ausw_stuetzpunkt", "v_alpha_tk_tab", "v_tk_tab_temperature"}},
    {"rel_tk_tab_ausw_stuetzpunkt", {"v_ausw_stuetzpunkt"}, {"v_alpha_tk_tab", "v_tk_tab_temperature"}},
    {"rel_edit_VH61", {"v_tk_tab_temperature"}, {"v_table_status_lv6"}},
    {"edit_diag_VH80", {"v_auswahl_diag"}, {"v_fehlerstatus", "v_fehlerstromzuordnung"}},
    {"refresh_main", {"v_state_operation_mode", "v_verriegelung"}, kRefreshMain},
};

// One unit variable and the variables that show their values in it. A unit relation has a single
// unit but may have several dependents.
struct UnitCase {
    std::string name;
    std::string unit;
    Names dependents;
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

// Names here must differ from those in kRefreshRelations, even where both tables treat the same
// variable: rel_measured_parameter is the refresh relation, rel_measured_parameter_relation the
// unit relation.
const std::vector<UnitCase> kUnitRelations = {
    {"rel_measured_parameter_relation", "v_pv_unit", {"v_measured_parameter"}},
    {"rel_range_value_unit", "v_range_value_unit", {"v_lower_range_value", "v_upper_range_value"}},
    {"rel_perc_per_kelvin_unit",
     "v_perc_per_kelvin_unit",
     {"v_alpha_komp_lin", "v_cal_alpha_komp_lin", "v_alpha_tk_tab"}},
    {"rel_airset_unit", "v_airset_unit", {"v_airset_value"}},
    {"rel_zk_unit", "v_zk_unit", {"v_zellkonstante"}},
    {"rel_temp_mess_unit", "v_temp_mess_unit", {"v_temperature_parameter"}},
    {"rel_temp_bezug_unit", "v_temp_bezug_unit", {"v_bezugstemperatur"}},
    {"rel_temperature_unit",
     "v_temperature_unit",
     {"v_mtc_temperatur", "v_cal_temperature", "v_table_temp_lv5", "v_tk_tab_temperature"}},
    {"rel_temp_offset_unit", "v_temp_offset_unit", {"v_temp_offset"}},
    {"rel_concentr_unit", "v_concentration_unit", {"v_table_concentration"}},
    {"rel_conduct_unit", "v_conductivity_unit", {"v_table_conductivity"}},
    {"rel_cal_loesung_unit", "v_cal_loesung_unit", {"v_leitfaehloesung"}},
    {"rel_strom_verz_unit", "v_strom_verz_unit", {"v_fehlerstromverzoegerung"}},
    {"rel_ao_sim_val_unit", "v_ao_sim_val_unit", {"v_ao_simulation_value"}},
};

// RelationsTest is already a googletest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefreshRelation : public RelationsTest, public ::testing::WithParamInterface<RefreshCase> {};

// Vector equality checks names, order and repeats at once.
TEST_P(RefreshRelation, ListsTheWatchedAndTheRereadVariablesInOrder) {
    const auto& c = GetParam();
    const auto relation = Refresh(c.name);
    EXPECT_EQ(VariableNames(relation->watch_items), c.watched);
    EXPECT_EQ(VariableNames(relation->refresh_items), c.refreshed);
    // A unit relation is answered only by ComputeUnitSpecifier.
    const auto untouched = Unit(c.name);
    EXPECT_EQ(untouched->unit_item, nullptr);
    EXPECT_EQ(untouched->dependent_items, nullptr);
}

// The suffix of a test name may hold only letters, digits and underscores and must be unique
// within the suite. The relation names meet both, so a single relation can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(All, RefreshRelation, ::testing::ValuesIn(kRefreshRelations),
                         [](const auto& info) { return info.param.name; });

class UnitRelation : public RelationsTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(UnitRelation, NamesTheUnitVariableAndItsDependentsInOrder) {
    const auto& c = GetParam();
    const auto relation = Unit(c.name);
    // ASSERT ends the test here, so an unset unit item is never passed on to KeyCopy.
    ASSERT_NE(relation->unit_item, nullptr);
    // The kind is given as an int32_t so that the expected pair holds plain numbers rather than
    // the enumerator's type.
    EXPECT_EQ(KeyCopy(relation->unit_item), std::make_pair(c.unit, int32_t{host::KIND_VARIABLE}));
    EXPECT_EQ(VariableNames(relation->dependent_items), c.dependents);
    // A refresh relation is answered only by ComputeRefreshSpecifier.
    const auto untouched = Refresh(c.name);
    EXPECT_EQ(untouched->refresh_items, nullptr);
    EXPECT_EQ(untouched->watch_items, nullptr);
}

INSTANTIATE_TEST_SUITE_P(All, UnitRelation, ::testing::ValuesIn(kUnitRelations),
                         [](const auto& info) { return info.param.name; });

TEST_F(RelationsTest, RefreshMainRereadsNinetyOneEntriesWithThreeNamesTwice) {
    const auto relation = Refresh("refresh_main");
    const Names refreshed = VariableNames(relation->refresh_items);
    // ASSERT, because the slices further down reach up to position 77 and need the full length.
    ASSERT_EQ(refreshed.size(), 91u);
    std::map<std::string, int> count;
    for (const auto& name : refreshed) ++count[name];
    // 91 entries less three repeats leave 88 names. This stands before the loop on purpose of
    // order: count[twice] would insert a missing name and so change the size.
    EXPECT_EQ(count.size(), 88u);
    for (const char* twice : {"v_diagnosecode", "v_software_version", "v_hardware_version"}) {
        EXPECT_EQ(count[twice], 2) << twice;
    }
    // The repeats are adjacent blocks: positions 71 to 73 hold the three names and positions 74 to
    // 76 hold them again in the same order.
    EXPECT_EQ(Names(refreshed.begin() + 71, refreshed.begin() + 74), Names(refreshed.begin() + 74, refreshed.begin() + 77));
    EXPECT_EQ(VariableNames(relation->watch_items).size(), 2u);
    // Neither watched variable is read again.
    EXPECT_EQ(count.count("v_state_operation_mode") + count.count("v_verriegelung"), 0u);
}

// Both relations are alive during the comparison, so different pointers prove different lists; an
// address cannot have been reused. The content must still be equal, which rules out a second call
// that adds to or takes from the first result.
TEST_F(RelationsTest, EveryCallBuildsNewLists) {
    const auto first = Refresh("rel_factor");
    const auto second = Refresh("rel_factor");
    EXPECT_NE(first->refresh_items, second->refresh_items);
    EXPECT_NE(first->watch_items, second->watch_items);
    EXPECT_EQ(VariableNames(first->refresh_items), VariableNames(second->refresh_items));
}

TEST_F(RelationsTest, AnUnknownNameLeavesObjUntouchedForBothQuestions) {
    // The match is exact: other case, a trailing blank, the empty string and the name of a
    // variable instead of a relation are all unknown names. The helpers also check that the passed
    // object comes back.
    for (const std::string name : {"REL_PV_UNIT", "rel_pv_unit ", "", "v_pv_unit"}) {
        EXPECT_EQ(Refresh(name)->refresh_items, nullptr) << name;
        EXPECT_EQ(Unit(name)->unit_item, nullptr) << name;
    }
}

// Pins the order of host calls. The list is set on the relation while still empty, and for each
// item the id is created and defined first, then the list is fetched again through the getter and
// the id added. The refresh list is complete before the watch list is created. Object numbers
// count on from the three arguments, so an extra object would shift the later ones.
TEST(RelationTrace, RefreshRelationAttachesEachListBeforeAddingToIt) {
    const auto result = RunCli({"trace", "ComputeRefreshSpecifier", "rel_pv_unit"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SplitLines(result.out),
              (Names{"DDDataModel.ComputeRefreshSpecifier(Kernel#1, ComponentModel#2, \"rel_pv_unit\", RelationDef#3)",
                     "new RelationItemList#4",
                     "RelationDef#3.SetRefreshItems(RelationItemList#4)",
                     "new ItemId#5",
                     "ItemId#5.Define(\"v_lower_range_value\", 0)",
                     "RelationDef#3.RefreshItems() -> RelationItemList#4",
                     "RelationItemList#4.Add(ItemId#5)",
                     "new ItemId#6",
                     "ItemId#6.Define(\"v_upper_range_value\", 0)",
                     "RelationDef#3.RefreshItems() -> RelationItemList#4",
                     "RelationItemList#4.Add(ItemId#6)",
                     "new ItemId#7",
                     "ItemId#7.Define(\"v_range_value_unit\", 0)",
                     "RelationDef#3.RefreshItems() -> RelationItemList#4",
                     "RelationItemList#4.Add(ItemId#7)",
                     "new RelationItemList#8",
                     "RelationDef#3.SetWatchItems(RelationItemList#8)",
                     "new ItemId#9",
                     "ItemId#9.Define(\"v_pv_unit\", 0)",
                     "RelationDef#3.WatchItems() -> RelationItemList#8",
                     "RelationItemList#8.Add(ItemId#9)",
                     "=> RelationDef#3"}));
}

// The unit item is defined before it is set, and only then is the dependents list created,
// attached empty and filled as in a refresh relation. Whole traces are compared, so an additional
// host call fails as well as a missing one.
TEST(RelationTrace, UnitRelationSetsTheUnitThenItsDependents) {
    const auto result = RunCli({"trace", "ComputeUnitSpecifier", "rel_range_value_unit"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SplitLines(result.out),
              (Names{"DDDataModel.ComputeUnitSpecifier(Kernel#1, ComponentModel#2, \"rel_range_value_unit\", "
                     "UnitRelationDef#3)",
                     "new ItemId#4",
                     "ItemId#4.Define(\"v_range_value_unit\", 0)",
                     "UnitRelationDef#3.SetUnitItem(ItemId#4)",
                     "new RelationItemList#5",
                     "UnitRelationDef#3.SetDependentItems(RelationItemList#5)",
                     "new ItemId#6",
                     "ItemId#6.Define(\"v_lower_range_value\", 0)",
                     "UnitRelationDef#3.DependentItems() -> RelationItemList#5",
                     "RelationItemList#5.Add(ItemId#6)",
                     "new ItemId#7",
                     "ItemId#7.Define(\"v_upper_range_value\", 0)",
                     "UnitRelationDef#3.DependentItems() -> RelationItemList#5",
                     "RelationItemList#5.Add(ItemId#7)",
                     "=> UnitRelationDef#3"}));
}

// Every host call of a relation's procedure, made to fail in turn: the trace
// ends with that call and the error, the status is 1.
struct FailingRelation {
    // Used twice: as an argument of the trace command and as the text expected in the error
    // output.
    const char* operation;
    const char* name;
};

void PrintTo(const FailingRelation& c, std::ostream* os) { *os << c.name; }

class RelationFailsAtEveryCall : public ::testing::TestWithParam<FailingRelation> {};

// The undisturbed run gives the number of host calls, then the procedure is run once per call with
// exactly that call failing. The rel_pv_unit trace above has 22 lines, for instance, which would
// make 20 runs.
TEST_P(RelationFailsAtEveryCall, EndsWithTheErrorAndStatusOne) {
    const auto& c = GetParam();
    const auto undisturbed = RunCli({"trace", c.operation, c.name});
    ASSERT_EQ(undisturbed.status, 0) << undisturbed.err;
    const size_t calls = SplitLines(undisturbed.out).size() - 2;  // without the entry and result lines
    // With no calls the loop would not run and the test would pass without having checked
    // anything.
    ASSERT_GT(calls, 0u);
    for (size_t n = 1; n <= calls; ++n) {
        const auto result = RunCli({"trace", c.operation, c.name, "--fail-at", std::to_string(n)});
        EXPECT_EQ(result.status, 1) << "call " << n;
        const auto lines = SplitLines(result.out);
        // One entry line, n host calls including the failing one, and one error line make n + 2. A
        // further call after the failure would make the trace longer. ASSERT also protects the
        // access to lines[n].
        ASSERT_EQ(lines.size(), n + 2) << "call " << n;
        EXPECT_NE(lines[n].find(" !! host call " + std::to_string(n) + " failed (fault injection)"), std::string::npos)
            << lines[n];
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(lines.back().rfind("=> error 0x80004005 ", 0), 0u) << lines.back();
        EXPECT_NE(result.err.find(std::string(c.operation) + " failed"), std::string::npos);
    }
}

// One relation for each of the two operations, both with several items, so that failures also fall
// in the middle of a partly filled list.
INSTANTIATE_TEST_SUITE_P(Cases, RelationFailsAtEveryCall,
                         ::testing::Values(FailingRelation{"ComputeRefreshSpecifier", "rel_zellkonstante"},
                                           FailingRelation{"ComputeUnitSpecifier", "rel_temperature_unit"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
