// Item arrays and collections: the elements and members in the order the host
// reads them, the exact host calls that fill them, and lookups through the
// kernel once they are computed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hartcomps/model/groups.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using Names = std::vector<std::string>;

// The text begins with an untagged part, followed by language codes and their texts, separated by
// "|". It is compared character for character, accents included. The literals join without a
// separator, so each piece carries its own space at the break. Both the trace test and the element
// test use it, the trace in its JSON-quoted form.
const std::string kPvHelp =
    "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal "
    "operating modes.|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement normaux, "
    "suit la sortie analogique numéro 1 (si elle existe).|de|Hauptvariable- digitaler Meßwert der den analogen "
    "Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu "
    "mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu.";
// Same layout as the help text above, for the second variable; it belongs to the element with
// index 2.
const std::string kSvHelp =
    "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under normal "
    "operating modes.|fr|Variable secondaire- Représentation numérique qui, dans les modes de fonctionnement "
    "normaux, suit la sortie analogique numéro 2 (si elle existe).|de|Zweite Variable- digitaler Meßwert der den "
    "analogen Ausgang Nr.2 steuert (falls vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu - no-maru "
    "opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu.";

// index, unit variable, value variable of every device parameter.
struct Parameter {
    // Each row yields one expected element in variable_array_unit and one in variable_array_val,
    // both with this index. Keeping the two in one row ensures that the expectations for both
    // arrays have the same indexes.
    int16_t index;
    std::string unit;
    std::string value;
};
// The order of rows is part of the expectation, because the element lists are compared in order.
// The gaps count as well: 7 to 15, for example, must have no element. The same variable can appear
// in both roles, as v_pv_unit does: it is the unit at index 0 and the value at index 3.
const std::vector<Parameter> kParameters = {
    {0, "v_pv_unit", "v_dummy"},
    {1, "v_temp_mess_unit", "v_temperature_parameter"},
    {2, "v_no_unit", "v_state_operation_mode"},
    {3, "v_no_unit", "v_pv_unit"},
    {4, "v_no_unit", "v_input_damping"},
    {5, "v_range_value_unit", "v_lower_range_value"},
    {6, "v_range_value_unit", "v_upper_range_value"},
    {16, "v_unit_remote_calibration", "v_remote_calibration"},
    {17, "v_perc_per_kelvin_unit", "v_alpha_komp_lin"},
    {18, "v_no_unit", "v_temp_komp_medium"},
    {19, "v_temp_bezug_unit", "v_bezugstemperatur"},
    {20, "v_airset_unit", "v_airset_value"},
    {21, "v_zk_unit", "v_zellkonstante"},
    {22, "v_no_unit", "v_factor"},
    {23, "v_no_unit", "v_temp_komp_art"},
    {24, "v_temperature_unit", "v_mtc_temperatur"},
    {25, "v_temp_offset_unit", "v_temp_offset"},
    {32, "v_cal_loesung_unit", "v_leitfaehloesung"},
    {33, "v_perc_per_kelvin_unit", "v_cal_alpha_komp_lin"},
    {35, "v_temperature_unit", "v_cal_temperature"},
    {41, "v_no_unit", "v_auto_hold_bei_cal"},
    {80, "v_no_unit", "v_select_substance"},
    {81, "v_no_unit", "v_process_table"},
    {82, "v_no_unit", "v_anz_stuetzpunkte_lv5"},
    {83, "v_no_unit", "v_ausw_stuetzpunkt_lv5"},
    {84, "v_concentration_unit", "v_table_concentration"},
    {85, "v_temperature_unit", "v_table_temp_lv5"},
    {86, "v_conductivity_unit", "v_table_conductivity"},
    {87, "v_no_unit", "v_table_status_lv5"},
    {96, "v_no_unit", "v_anz_stuetzpunkte"},
    {97, "v_no_unit", "v_ausw_stuetzpunkt"},
    {98, "v_temperature_unit", "v_tk_tab_temperature"},
    {99, "v_perc_per_kelvin_unit", "v_alpha_tk_tab"},
    {100, "v_no_unit", "v_table_status_lv6"},
    {128, "v_no_unit", "v_auswahl_diag"},
    {129, "v_no_unit", "v_fehlerstatus"},
    {130, "v_no_unit", "v_fehlerstromzuordnung"},
    {131, "v_strom_verz_unit", "v_fehlerstromverzoegerung"},
    {137, "v_no_unit", "v_verriegelung"},
    {144, "v_no_unit", "v_diagnosecode"},
    {147, "v_no_unit", "v_software_version"},
    {148, "v_no_unit", "v_hardware_version"},
    {149, "v_no_unit", "v_set_default"},
    {152, "v_no_unit", "v_ao_simulation"},
    {153, "v_ao_sim_val_unit", "v_ao_simulation_value"},
};

// A flat copy of an array element, with the item reference split into name and kind so that it can
// be compared and printed without host objects.
struct Element {
    int16_t index;
    std::string item;
    int32_t kind;
    std::string description;
    std::string help;
    // The defaulted comparison covers every field, so a field added later takes part without
    // further changes. PrintTo has to be extended by hand.
    bool operator==(const Element&) const = default;
};

// Lets GoogleTest print the elements of a mismatching vector in readable form; it is found through
// the namespace of Element.
void PrintTo(const Element& e, std::ostream* os) {
    *os << e.index << " " << e.item << " (" << e.kind << ") \"" << e.description << "\" \"" << e.help << "\"";
}

// A flat copy of a collection member. It has no field for the kind because Members() checks that
// each item is a variable while copying.
struct Member {
    std::string name;
    std::string variable;
    std::string description;
    std::string help;
    bool operator==(const Member&) const = default;
};

void PrintTo(const Member& m, std::ostream* os) {
    *os << m.name << " " << m.variable << " \"" << m.description << "\" \"" << m.help << "\"";
}

class GroupsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with its own host and
    // all items declared.
    void SetUp() override { host->DeclareAll(); }

    // The elements of the array as ComputeArrayAttrs fills a fresh ArrayDef, in list order.
    std::vector<Element> Elements(const std::string& array) {
        // Two pointers to one object: obj keeps the implementation type, whose fields are read
        // below, and ptr has the interface type that the component takes. The comparison after the
        // call also confirms that the same object came back.
        auto obj = std::make_shared<hartcomps::ArrayDefImpl>(host->session);
        host::ArrayDefPtr ptr = obj;
        EXPECT_EQ(host->component->ComputeArrayAttrs(host->kernel, host->model, array, ptr), obj);
        std::vector<Element> elements;
        auto* list = dynamic_cast<hartcomps::ArrayElementListImpl*>(obj->elements.get());
        // Without an element list the result is empty, so a computation that set no list shows up
        // as a difference from the expected elements and not as a crash.
        if (!list) return elements;
        for (const auto& entry : list->entries) {
            // Corresponds to the last argument of ArrayElementList.Add, which is false in the
            // traced calls as well.
            EXPECT_FALSE(entry.flag);
            auto* e = dynamic_cast<hartcomps::ArrayElementImpl*>(entry.element.get());
            const auto [name, kind] = hartcomps::KeyOf(e->item);
            elements.push_back({e->index, std::string(name), kind, e->description.str(), e->help.str()});
        }
        return elements;
    }

    // Returns the implementation object itself and not only its members, so that a test can also
    // look at the label.
    std::shared_ptr<hartcomps::CollectionDefImpl> Collection(const std::string& name) {
        auto obj = std::make_shared<hartcomps::CollectionDefImpl>(host->session);
        host::CollectionDefPtr ptr = obj;
        EXPECT_EQ(host->component->ComputeCollectionAttrs(host->kernel, host->model, name, ptr), obj);
        return obj;
    }

    // Copies the members in list order. A collection without a member list gives an empty vector.
    std::vector<Member> Members(const hartcomps::CollectionDefImpl& collection) {
        std::vector<Member> members;
        auto* list = dynamic_cast<hartcomps::CollectionMemberListImpl*>(collection.members.get());
        if (!list) return members;
        for (const auto& entry : list->entries) {
            auto* m = dynamic_cast<hartcomps::CollectionMemberImpl*>(entry.get());
            const auto [variable, kind] = hartcomps::KeyOf(m->item);
            // An expectation, not an assertion: a member of another kind is reported by name and
            // the copying goes on.
            EXPECT_EQ(kind, host::KIND_VARIABLE) << m->name;
            members.push_back({m->name.str(), std::string(variable), m->description.str(), m->help.str()});
        }
        return members;
    }

    host::ItemIdPtr Id(const std::string& name, int32_t kind) {
        auto id = std::make_shared<hartcomps::ItemIdImpl>(host->session);
        // The name is set to what Keep returns and not directly to the parameter, which lives only
        // as long as the caller's string.
        id->name = id->Keep(name);
        id->kind = kind;
        return id;
    }

    // The name of the item at `index` of the host's array, or "" for Nothing.
    std::string ElementName(const std::string& array, int16_t index) {
        // Goes through the kernel, as a lookup by the host does, where Elements() reads a list it
        // has just had filled. This path therefore depends on the items being declared in SetUp.
        auto item = host->kernel->ElementAt(host->kernel->GetArray(Id(array, host::KIND_ARRAY)),
                                            host::Variant::Integer(index));
        // A missing element becomes an empty name, so the tests can treat presence and absence as
        // a plain string comparison.
        return item ? std::string(hartcomps::KeyOf(item->ItemId()).first) : "";
    }

    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

// Pins the order of the host calls. The empty list is attached to the collection first; each
// member is then completely filled before it is added, and the list is read back through Members()
// every time. Numbers run on across types, so the first member is #5, its id #6 and the second
// member #7. The second argument of Define is the item kind, 0 for these variables.
TEST(GroupsTrace, DtmDataCollectionCallsInOrder) {
    const auto result = RunCli({"trace", "ComputeCollectionAttrs", "DTMData"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Raw string literals keep the quotation marks of the traced arguments readable without
    // escapes.
    const std::vector<std::string> expected = {
        R"(DDDataModel.ComputeCollectionAttrs(Kernel#1, ComponentModel#2, "DTMData", CollectionDef#3))",
        "new CollectionMemberList#4",
        "CollectionDef#3.SetMembers(CollectionMemberList#4)",
        "new CollectionMember#5",
        R"(CollectionMember#5.SetName("TAG"))",
        "new ItemId#6",
        R"(ItemId#6.Define("tag", 0))",
        "CollectionMember#5.SetItem(ItemId#6)",
        R"(CollectionMember#5.SetDescription(""))",
        R"(CollectionMember#5.SetHelp(""))",
        "CollectionDef#3.Members() -> CollectionMemberList#4",
        "CollectionMemberList#4.Add(CollectionMember#5)",
        "new CollectionMember#7",
        R"(CollectionMember#7.SetName("ADDRESSNr"))",
        "new ItemId#8",
        R"(ItemId#8.Define("polling_address", 0))",
        "CollectionMember#7.SetItem(ItemId#8)",
        R"(CollectionMember#7.SetDescription(""))",
        R"(CollectionMember#7.SetHelp(""))",
        "CollectionDef#3.Members() -> CollectionMemberList#4",
        "CollectionMemberList#4.Add(CollectionMember#7)",
        "=> CollectionDef#3",
    };
    EXPECT_EQ(SplitLines(result.out), expected);
}

// Same pattern as for a collection, with an index in place of the member name. The items are
// collections here, so Define gets kind 9 and not 0. The help texts pass through JsonString
// because the trace prints them quoted and escaped.
TEST(GroupsTrace, DynamicVariablesArrayCallsInOrder) {
    const auto result = RunCli({"trace", "ComputeArrayAttrs", "dynamic_variables"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> expected = {
        R"(DDDataModel.ComputeArrayAttrs(Kernel#1, ComponentModel#2, "dynamic_variables", ArrayDef#3))",
        "new ArrayElementList#4",
        "ArrayDef#3.SetElements(ArrayElementList#4)",
        "new ArrayElement#5",
        "ArrayElement#5.SetIndex(1)",
        "new ItemId#6",
        R"(ItemId#6.Define("hauptmesswert", 9))",
        "ArrayElement#5.SetItem(ItemId#6)",
        R"(ArrayElement#5.SetDescription("PV|fr|VP|de|PV|kt|.b.PV.e."))",
        "ArrayElement#5.SetHelp(" + hartcomps::JsonString(kPvHelp) + ")",
        "ArrayDef#3.Elements() -> ArrayElementList#4",
        "ArrayElementList#4.Add(ArrayElement#5, 0, false)",
        "new ArrayElement#7",
        "ArrayElement#7.SetIndex(2)",
        "new ItemId#8",
        R"(ItemId#8.Define("temperature", 9))",
        "ArrayElement#7.SetItem(ItemId#8)",
        R"(ArrayElement#7.SetDescription("SV|fr|SV|de|SV|kt|.b.SV.e."))",
        "ArrayElement#7.SetHelp(" + hartcomps::JsonString(kSvHelp) + ")",
        "ArrayDef#3.Elements() -> ArrayElementList#4",
        "ArrayElementList#4.Add(ArrayElement#7, 0, false)",
        "=> ArrayDef#3",
    };
    EXPECT_EQ(SplitLines(result.out), expected);
}

// Setting the label creates no object, so the member list is still #4 although it now comes one
// line later.
TEST(GroupsTrace, TemperatureGetsItsLabelBeforeItsMembers) {
    const auto lines = SplitLines(RunCli({"trace", "ComputeCollectionAttrs", "temperature"}).out);
    // Guards the two index accesses that follow: an output that is too short ends the test here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], R"(CollectionDef#3.SetLabel("Temperature|de|Temperatur"))");
    EXPECT_EQ(lines[2], "new CollectionMemberList#4");
}

TEST_F(GroupsTest, DynamicVariablesHoldThePrimaryAndTheSecondaryVariable) {
    const std::vector<Element> expected = {
        {1, "hauptmesswert", host::KIND_COLLECTION, "PV|fr|VP|de|PV|kt|.b.PV.e.", kPvHelp},
        {2, "temperature", host::KIND_COLLECTION, "SV|fr|SV|de|SV|kt|.b.SV.e.", kSvHelp},
    };
    EXPECT_EQ(Elements("dynamic_variables"), expected);
    // Tries the neighbours of the valid range as well as a negative index. The first element has
    // index 1, so 0 must be missing, and -1 must not wrap round to the last element.
    for (const int16_t missing : {0, 3, 4, -1}) EXPECT_EQ(ElementName("dynamic_variables", missing), "") << missing;
    EXPECT_EQ(ElementName("dynamic_variables", 1), "hauptmesswert");
    EXPECT_EQ(ElementName("dynamic_variables", 2), "temperature");
}

// Builds both expected lists from the one table. These elements carry no description and no help,
// unlike those of dynamic_variables.
TEST_F(GroupsTest, ParameterArraysMapEveryIndexToItsUnitAndValue) {
    std::vector<Element> units, values;
    for (const auto& p : kParameters) {
        units.push_back({p.index, p.unit, host::KIND_VARIABLE, "", ""});
        values.push_back({p.index, p.value, host::KIND_VARIABLE, "", ""});
    }
    // Guards the table itself: without this, a row lost from it would only show up as a difference
    // in the arrays.
    ASSERT_EQ(units.size(), 45u);
    EXPECT_EQ(Elements("variable_array_unit"), units);
    EXPECT_EQ(Elements("variable_array_val"), values);
}

TEST_F(GroupsTest, ParameterArraysHaveTheSameIndexesAndNothingBetween) {
    // One flag for each index from 0 to 255. The indexes in the table must stay in this range,
    // because they are used below as subscripts without a check.
    std::vector<bool> present(256, false);
    for (const auto& p : kParameters) present[static_cast<size_t>(p.index)] = true;
    // Starts at -1 and ends at 255 to cover every possible gap and both ends. At 7, for instance,
    // both arrays must answer nothing, and at 16 both must have an element.
    for (int16_t index = -1; index <= 255; ++index) {
        // The test for a negative index comes first, so that -1 is never turned into a huge
        // subscript.
        const bool expected = index >= 0 && present[static_cast<size_t>(index)];
        EXPECT_EQ(!ElementName("variable_array_unit", index).empty(), expected) << index;
        EXPECT_EQ(!ElementName("variable_array_val", index).empty(), expected) << index;
    }
    // v_no_unit is the unit of every parameter without a physical unit.
    EXPECT_EQ(ElementName("variable_array_unit", 2), "v_no_unit");
    EXPECT_EQ(ElementName("variable_array_unit", 153), "v_ao_sim_val_unit");
}

TEST_F(GroupsTest, CollectionsCarryTheirMembersInOrder) {
    // Shared by the DIGITAL_UNITS members of two collections, which carry exactly the same
    // description.
    const std::string unit = "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni";
    struct Case {
        std::string name;
        // No value means that the collection has no label at all, which is different from an empty
        // label text.
        std::optional<std::string> label;
        std::vector<Member> members;
    };
    const std::vector<Case> cases = {
        {"temperature",
         "Temperature|de|Temperatur",
         {{"DIGITAL_UNITS", "v_temp_mess_unit", unit, ""},
          {"DIGITAL_VALUE", "v_temperature_parameter", "Temperature|de|Temperatur", ""}}},
        {"hauptmesswert",
         std::nullopt,
         {{"DIGITAL_UNITS", "v_pv_unit", unit, ""},
          {"DIGITAL_VALUE", "v_measured_parameter", "Measured value|de|Messwert", ""},
          {"ANALOG_VALUE", "v_output_current", "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.", ""},
          {"PERCENT_RANGE", "v_percent_range", "% rnge|fr|% étendue|de|% Meßspanne|kt|% rennzi", ""},
          {"SENSOR_UNITS", "v_sensor_unit", "Snsr unit|fr|Unité capt|de|Sensoreinheit|kt|sennsa-rimiltuto", ""},
          {"UPPER_SENSOR_LIMIT", "v_sensor_upper_limit", "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e.", ""},
          {"LOWER_SENSOR_LIMIT", "v_sensor_lower_limit", "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e.", ""},
          {"MINIMUM_SPAN", "v_sensor_minimum_span", "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann", ""},
          {"SENSOR_SERIAL_NUMBER", "v_sensor_serial_number",
           "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.", ""},
          {"ALARM_CODE", "alarm_selection_code",
           "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu", ""},
          {"TRANSFER_FUNCTION", "transfer_function_code",
           "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu", ""},
          {"RANGE_UNITS", "v_range_value_unit", "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni", ""},
          {"UPPER_RANGE_VALUE", "v_upper_range_value", "URV|fr|VHE|de|Meßende|kt|.b.URV.e.", ""},
          {"LOWER_RANGE_VALUE", "v_lower_range_value", "LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e.", ""},
          {"DAMPING_VALUE", "v_pv_damping", "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu", ""}}},
        {"DTMData", std::nullopt, {{"TAG", "tag", "", ""}, {"ADDRESSNr", "polling_address", "", ""}}},
    };
    // Each collection is computed into a new definition, so label and members come from this one
    // computation only.
    for (const auto& c : cases) {
        const auto collection = Collection(c.name);
        EXPECT_EQ(collection->label, c.label) << c.name;
        EXPECT_EQ(Members(*collection), c.members) << c.name;
    }
}

// Tries two near misses: "ADDRESSNR" differs from the real name in one letter's case, and "tag" is
// the name of the variable behind the member TAG and not a member name.
TEST_F(GroupsTest, MemberNamesAreComparedExactly) {
    auto dtm = host->kernel->GetCollection(Id("DTMData", host::KIND_COLLECTION));
    auto address = host->kernel->MemberNamed(dtm, "ADDRESSNr");
    // The address is dereferenced on the next line, so a missing member has to end the test here.
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(hartcomps::KeyOf(address->ItemId()).first, "polling_address");
    EXPECT_EQ(host->kernel->MemberNamed(dtm, "ADDRESSNR"), nullptr);
    EXPECT_EQ(host->kernel->MemberNamed(dtm, "tag"), nullptr);
}

// Each side fills a definition of its own. Anything carried over from one computation to the next,
// such as members added twice, would make the two sides differ.
TEST_F(GroupsTest, EveryComputationBuildsTheSameDefinitionAgain) {
    EXPECT_EQ(Elements("variable_array_val"), Elements("variable_array_val"));
    EXPECT_EQ(Members(*Collection("hauptmesswert")), Members(*Collection("hauptmesswert")));
}

// Besides wrong letter case, this covers names from the other table: "temperature" is a collection
// asked for as an array, and "dynamic_variables" an array asked for as a collection.
TEST(GroupsDispatch, NamesDifferingInCaseLeaveObjUnchanged) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ComputeArrayAttrs", "Dynamic_variables"}, {"ComputeArrayAttrs", "VARIABLE_ARRAY_VAL"},
        {"ComputeArrayAttrs", "temperature"},       {"ComputeCollectionAttrs", "dtmdata"},
        {"ComputeCollectionAttrs", "Temperature"},  {"ComputeCollectionAttrs", "dynamic_variables"}};
    for (const auto& [operation, name] : cases) {
        const auto lines = SplitLines(RunCli({"trace", operation, name, "--any-name"}).out);
        // Two lines are the entry and its result; any host call made for the name would add a
        // third.
        EXPECT_EQ(lines.size(), 2u) << operation << " " << name;
    }
}

}  // namespace
