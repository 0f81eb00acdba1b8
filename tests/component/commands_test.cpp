// HART commands: the request and reply items in wire order, references
// resolved through the arrays and collections, diagnostics for references
// that cannot be resolved, response codes, and the exact host calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using Names = std::vector<std::string>;

// A data item as the host reads it: the variable (or "254", or "Nothing"),
// then its mask and qualifiers.
std::string ItemText(const hartcomps::DataItemImpl& item) {
    // The text is compared whole by the tests, so its parts come in a fixed order. A constant 254
    // gives "I2:254", a masked reference "hardware_revision mask=248", and an index reference
    // "variable_array_index INFO INDEX".
    std::string text;
    // The kind is an optional, and an empty optional does not equal 0. An item whose kind was not
    // set therefore reads like a reference here, which is why
    // ConstantsAndReferencesAreSetAsTheHostExpects checks the kind for itself.
    if (item.kind == 0) {
        text = hartcomps::VariantText(item.constant.value_or(host::Variant()));
    } else {
        // A null reference must be caught before KeyOf, whose result is a pair with the item's
        // name first.
        text = item.reference ? hartcomps::KeyOf(item.reference).first : "Nothing";
    }
    // A zero mask leaves no mark in the text, so these strings cannot show whether SetMask(0) was
    // called. The trace tests check that call.
    if (item.mask != 0) text += " mask=" + std::to_string(item.mask);
    if (item.info_flag) text += " INFO";
    if (item.index_flag) text += " INDEX";
    return text;
}

// Turns a list into strings that can be compared with a plain vector, front to back. The strings
// are copies, so the result stays valid after the command that owned the list is gone.
Names ItemTexts(const host::DataItemListPtr& list) {
    Names texts;
    // The cast gives null both for a missing list and for one of another class. Either way the
    // result is "(no list)", which matches no expected layout and so makes the test fail with a
    // readable message instead of crashing.
    auto* own = dynamic_cast<hartcomps::DataItemListImpl*>(list.get());
    if (!own) return {"(no list)"};
    for (const auto& entry : own->entries) {
        EXPECT_FALSE(entry.flag);
        // Relies on the entries holding DataItemImpl objects, because the result of the cast is
        // dereferenced without a check.
        texts.push_back(ItemText(*dynamic_cast<hartcomps::DataItemImpl*>(entry.item.get())));
    }
    return texts;
}

// "code:type" of every response code in list order.
std::string CodeTypes(const hartcomps::CommandDefImpl& command) {
    std::string text;
    // As in ItemTexts, a command without a list gives a marker text instead of a null dereference.
    auto* list = dynamic_cast<hartcomps::ResponseCodeListImpl*>(command.response_codes.get());
    if (!list) return "(no list)";
    for (const auto& entry : list->entries) {
        auto* code = dynamic_cast<hartcomps::ResponseCodeImpl*>(entry.get());
        // The blank goes before each code but the first, so there is none at the end: codes 0, 6
        // and 16 give "0:0 6:6 16:4".
        text += (text.empty() ? "" : " ") + std::to_string(code->code) + ":" + std::to_string(code->type);
    }
    return text;
}

// Fixture holding one host model. GoogleTest builds a new fixture object for each test, so index
// values, log messages and altered definitions do not carry over. The members are public because
// the arrange functions of BrokenPrimary work on the fixture from outside the class.
class CommandsTest : public ::testing::Test {
public:
    // The declarations must be in place before a test body runs, since computing a command looks
    // up arrays, collections and variables by name in the host.
    void SetUp() override { host->DeclareAll(); }

    // Runs the computation on a fresh, empty definition and returns it filled. References are
    // resolved during this call, so the index value and any changes to the model must be made
    // beforehand. Diagnostics of successive calls collect in the same log.
    std::shared_ptr<hartcomps::CommandDefImpl> Compute(const std::string& name) {
        auto obj = host->factory->MakeCommandDef();
        // A second pointer to the same object, kept so that the check below still compares with
        // the object passed in even if obj were to be reassigned by the call.
        const auto original = obj;
        EXPECT_EQ(host->component->ComputeCmdAttrs(host->kernel, host->model, name, obj), original);
        // An unchecked downcast: it relies on the factory making CommandDefImpl objects.
        return std::static_pointer_cast<hartcomps::CommandDefImpl>(obj);
    }

    // Returns a reference into the command, so the caller has to keep the command alive while
    // using it.
    static hartcomps::TransactionImpl& OnlyTransaction(const hartcomps::CommandDefImpl& command) {
        EXPECT_EQ(command.transactions->entries.size(), 1u);
        // The size check above does not stop the function. With an empty list, at(0) throws
        // std::out_of_range and GoogleTest reports that as a failure of the test.
        return *dynamic_cast<hartcomps::TransactionImpl*>(command.transactions->entries.at(0).get());
    }

    // The temporary command lives until the end of the full expression, which is long enough
    // because ItemTexts returns copied strings. Each call computes the command anew, so it also
    // logs its diagnostics anew.
    Names Request(const std::string& name) { return ItemTexts(OnlyTransaction(*Compute(name)).request); }
    Names Reply(const std::string& name) { return ItemTexts(OnlyTransaction(*Compute(name)).reply); }

    // Takes effect for commands computed afterwards; a definition already computed keeps the
    // references it resolved.
    void SetIndex(const host::Variant& value) { host->values->Set("variable_array_index", value); }

    // Returns a copy of everything logged since the host was made or the log was last cleared.
    Names Diagnostics() const { return host->model->log->messages; }

    // The computed definition the kernel hands out, ready to be altered.
    template <class Impl>
    Impl& Declared(const std::string& name, int32_t kind) {
        auto item = host->Find(name, kind);
        // The definition has to be computed before it is changed, otherwise there would be no
        // elements or members to alter. The reference returned is to the model's own object, so a
        // later Compute meets the change.
        host->EnsureComputed(item);
        // Impl must fit the kind asked for, such as ArrayDefImpl with KIND_ARRAY; a mismatch gives
        // a null pointer, which is dereferenced here.
        return *std::dynamic_pointer_cast<Impl>(item->DefinitionObject());
    }

    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

// ---- The catalogue ------------------------------------------------------------------

struct CommandCase {
    // Serves as the name passed to ComputeCmdAttrs, as the key into kParticularTexts and as the
    // suffix of the generated test, so it may hold just letters, digits and underscores and must
    // be unique.
    std::string name;
    int32_t number;
    // In the table 0 stands with the plain reads, 1 with the write commands and
    // burst_mode_control, and 2 with the rest, among them read_unique_identifier_with_tag, which
    // reads but sends a tag.
    int32_t operation;
    // Written in the notation of ItemText and compared exactly, qualifiers included. Empty for a
    // command that sends no data.
    Names request;
    Names reply;  // after response_code and device_status
    // Written in the notation of CodeTypes; the order counts, because the whole string is
    // compared.
    std::string codes;
};

// GoogleTest finds this overload through the parameter's type and prints the command name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// The reply data shared by commands 0 and 11. The masks 248 (binary 11111000) and 7 (binary
// 00000111) do not overlap and together make 255, so hardware_revision and physical_signaling_code
// split the bits of one byte between them.
const Names kIdentity = {"I2:254",
                         "manufacturer_id",
                         "device_type",
                         "request_preambles",
                         "universal_revision",
                         "transmitter_revision",
                         "software_revision",
                         "hardware_revision mask=248",
                         "physical_signaling_code mask=7",
                         "device_flags",
                         "device_id"};

// The rows must stand in the order in which the host lists its commands, because
// TheCatalogueHasEveryDeclaredCommand compares the two sequences. The table is defined after
// kIdentity, which it copies while static objects are being initialised, and before the
// instantiation that copies the rows in turn.
const std::vector<CommandCase> kCatalogue = {
    {"read_unique_identifier", 0, 0, {}, kIdentity, "0:0 6:6 16:4"},
    {"read_pv", 1, 0, {}, {"v_pv_unit", "v_measured_parameter"}, "0:0 6:6 8:2 16:4"},
    {"read_pv_current_and_percent_range", 2, 0, {}, {"v_output_current", "v_percent_range"}, "0:0 6:6 8:2 16:4"},
    {"read_dynamic_variables_and_pv_current",
     3,
     0,
     {},
     {"v_output_current", "v_pv_unit", "v_measured_parameter", "v_temp_mess_unit", "v_temperature_parameter"},
     "0:0 6:6 8:2 16:4"},
    {"write_polling_address", 6, 1, {"polling_address"}, {"polling_address"}, "0:0 2:3 5:6 6:6 7:4 16:4"},
    {"read_unique_identifier_with_tag", 11, 2, {"tag"}, kIdentity, "0:0 5:6 6:6 16:4"},
    {"read_message", 12, 0, {}, {"message"}, "0:0 6:6 16:4"},
    {"read_tag_descriptor_date", 13, 0, {}, {"tag", "descriptor", "date"}, "0:0 6:6 16:4"},
    {"read_pv_sensor_info",
     14,
     0,
     {},
     {"v_sensor_serial_number", "v_sensor_unit", "v_sensor_upper_limit", "v_sensor_lower_limit",
      "v_sensor_minimum_span"},
     "0:0 6:6 16:4"},
    {"read_pv_output_info",
     15,
     0,
     {},
     {"alarm_selection_code", "transfer_function_code", "v_range_value_unit", "v_upper_range_value",
      "v_lower_range_value", "v_pv_damping", "write_protect", "private_label_distributor"},
     "0:0 6:6 16:4"},
    {"read_final_assembly_number", 16, 0, {}, {"final_assembly_number"}, "0:0 6:6 16:4"},
    {"write_message", 17, 1, {"message"}, {"message"}, "0:0 5:6 6:6 7:4 16:4"},
    {"write_tag_descriptor_date",
     18,
     1,
     {"tag", "descriptor", "date"},
     {"tag", "descriptor", "date"},
     "0:0 5:6 6:6 7:4 16:4"},
    {"write_final_assembly_number",
     19,
     1,
     {"final_assembly_number"},
     {"final_assembly_number"},
     "0:0 5:6 6:6 7:4 16:4"},
    {"write_pv_damping_value", 34, 1, {"v_pv_damping"}, {"v_pv_damping"}, "0:0 3:3 4:3 5:6 6:6 7:4 8:1 16:4"},
    {"write_pv_range_values",
     35,
     1,
     {"v_range_value_unit INFO", "v_upper_range_value", "v_lower_range_value"},
     {"v_range_value_unit INFO", "v_upper_range_value", "v_lower_range_value"},
     "0:0 2:3 5:6 6:6 7:4 9:3 10:3 11:3 12:3 13:3 14:1 16:4"},
    {"reset_configuration_change_flag", 38, 2, {}, {}, "0:0 6:6 7:4 16:4"},
    {"enter_exit_fixed_pv_current_mode",
     40,
     2,
     {"v_output_current"},
     {"v_output_current"},
     "0:0 3:3 4:3 5:6 6:6 7:4 11:4 16:4"},
    {"perform_master_reset", 42, 2, {}, {}, "0:0 6:6 16:4"},
    {"write_pv_units", 44, 1, {"v_pv_unit"}, {"v_pv_unit"}, "0:0 2:3 5:6 6:6 7:4 16:4"},
    {"read_additional_transmitter_status",
     48,
     0,
     {},
     {"xmtr_specific_status_0", "xmtr_specific_status_1", "xmtr_specific_status_2", "xmtr_specific_status_3"},
     "0:0 6:6 8:2 16:4"},
    {"write_number_of_response_preambles",
     59,
     1,
     {"response_preambles"},
     {"response_preambles"},
     "0:0 3:3 4:3 5:6 6:6 7:4 16:4"},
    {"write_burst_command_number",
     108,
     1,
     {"burst_command_number"},
     {"burst_command_number"},
     "0:0 2:3 5:6 6:6 7:4 16:4"},
    {"burst_mode_control", 109, 1, {"burst_mode_select"}, {"burst_mode_select"}, "0:0 2:3 5:6 6:6 7:4 16:4"},
    // variable_array_index holds nothing yet: Empty selects element 0
    {"read_unit_parameter",
     144,
     0,
     {"variable_array_index INFO INDEX"},
     {"variable_array_index", "v_pv_unit", "v_dummy"},
     "0:0 2:3 5:6 7:0"},
    {"write_unit_parameter",
     145,
     1,
     {"variable_array_index INFO INDEX", "v_pv_unit INFO", "v_dummy"},
     {"variable_array_index", "v_pv_unit", "v_dummy"},
     "0:0 2:3 3:3 4:3 5:6 7:0 8:2 16:4"},
};

// Joins the fixture with a row of the table as parameter, so each command is its own test with its
// own host.
class CommandCatalogue : public CommandsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandCatalogue, LayoutsAndResponseCodesInWireOrder) {
    const auto& c = GetParam();
    // The command is kept in a named variable because transaction below refers into it.
    const auto command = Compute(c.name);
    EXPECT_EQ(command->number, c.number);
    EXPECT_EQ(command->operation, c.operation);
    const auto& transaction = OnlyTransaction(*command);
    EXPECT_EQ(transaction.number, 0);
    EXPECT_EQ(ItemTexts(transaction.request), c.request);
    // Puts the two status items, which the table leaves out, in front of the row's reply. For
    // read_pv this gives response_code, device_status, v_pv_unit, v_measured_parameter.
    Names reply = {"response_code", "device_status"};
    reply.insert(reply.end(), c.reply.begin(), c.reply.end());
    EXPECT_EQ(ItemTexts(transaction.reply), reply);
    EXPECT_EQ(CodeTypes(*command), c.codes);
    // Holds for commands 144 and 145 too, since the unset index still selects an element and
    // nothing is left unresolved.
    EXPECT_TRUE(Diagnostics().empty());
}

// The command name becomes the test's suffix, so a single command can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(AllCommands, CommandCatalogue, ::testing::ValuesIn(kCatalogue),
                         [](const auto& info) { return info.param.name; });

// Comparing whole sequences makes the test fail for a command without a row, for a row without a
// command and for a difference in order. A new command therefore needs a row at its place in the
// table.
TEST_F(CommandsTest, TheCatalogueHasEveryDeclaredCommand) {
    Names declared, catalogued;
    for (const auto& id : host->command_list->entries) declared.emplace_back(hartcomps::KeyOf(id.id).first);
    for (const auto& c : kCatalogue) catalogued.push_back(c.name);
    EXPECT_EQ(declared, catalogued);
}

// The constant is a 16-bit 254 with no reference and no mask; every reference
// item gets its reference and its mask set, even Nothing and 0.
TEST_F(CommandsTest, ConstantsAndReferencesAreSetAsTheHostExpects) {
    // The table has no element 7, so the two parameter commands give items that refer to Nothing,
    // and the loop covers those as well as resolved references.
    SetIndex(host::Variant::Integer(7));
    for (const auto& row : kCatalogue) {
        const auto command = Compute(row.name);
        const auto& transaction = OnlyTransaction(*command);
        for (const auto& list : {transaction.request, transaction.reply}) {
            // A cast to a reference throws std::bad_cast on a wrong class, so an unexpected object
            // ends the test with an error.
            for (const auto& entry : dynamic_cast<hartcomps::DataItemListImpl&>(*list).entries) {
                const auto& item = dynamic_cast<hartcomps::DataItemImpl&>(*entry.item);
                // Stops the test here because the next line dereferences the optional.
                ASSERT_TRUE(item.kind.has_value()) << row.name;
                if (*item.kind == 0) {
                    EXPECT_TRUE(item.constant && item.constant->Identical(host::Variant::Integer(254))) << row.name;
                    EXPECT_FALSE(item.reference_set) << row.name;
                } else {
                    EXPECT_EQ(*item.kind, 1) << row.name;
                    // Checks that a reference was assigned at all, which a null reference alone
                    // would not show; Nothing has to be set explicitly.
                    EXPECT_TRUE(item.reference_set) << row.name;
                }
            }
        }
    }
    // The trace shows the setter calls themselves, including those that set a mask of 0.
    const auto lines = SplitLines(RunCli({"trace", "ComputeCmdAttrs", "read_unique_identifier"}).out);
    const auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    // The reply holds the two status items and the eleven entries of kIdentity, one of which is
    // the constant: 2 + 11 - 1 = 12 references. The request is empty and adds none.
    EXPECT_EQ(count(".SetKind(1)"), 12);
    // Twelve and not thirteen, so the constant gets no SetMask call. The open parenthesis lets the
    // count take in the masks 0, 248 and 7 alike.
    EXPECT_EQ(count(".SetMask("), 12);
    EXPECT_EQ(count(".SetReference("), 12);
    EXPECT_EQ(count(".SetKind(0)"), 1);
    EXPECT_EQ(count(".SetConstant(I2:254)"), 1);
}

// ---- Response-code texts -----------------------------------------------------------

const std::map<int32_t, std::string> kStandardTexts = {
    {0, "No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha arimasenn"},
    {2, "Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu"},
    {3, "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"},
    {4, "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"},
    {5, "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang|kt|tadasiku "
        "tuusinnsaremasenndesita"},
    {6, "Field device specific error|fr|Erreur spécifique instrument|de|Feldgeräte-spez.Fehler|kt|fwi-rudodebaisu "
        "era-"},
    {7, "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|kakikomikinnsi mo-do"},
    {16, "Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu"},
};

// All these texts share one layout: a text without a language code, then pairs of code and text,
// all divided by bars. The string is compared as a whole, so the order of the languages matters.
// Must be defined before kParticularTexts, which copies it during static initialisation.
const std::string kUpdateFail =
    "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita";
// Code 8 has no entry among the standard texts, so each command that uses it needs a particular
// one; this text serves write_pv_damping_value and write_unit_parameter.
const std::string kSetToNearest =
    "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert gesetzt|kt|tikai "
    "ataini seltutosimasu";

// The texts of the codes particular to a command.
const std::map<std::pair<std::string, int32_t>, std::string> kParticularTexts = {
    {{"read_pv", 8}, kUpdateFail},
    {{"read_pv_current_and_percent_range", 8}, kUpdateFail},
    {{"read_dynamic_variables_and_pv_current", 8}, kUpdateFail},
    {{"write_pv_damping_value", 8}, kSetToNearest},
    {{"write_pv_range_values", 9},
     "Lower range value too high|fr|Val basse éch trop haute|de|Meßanfang zu hoch|kt|.b.Lower .e.rennzino ataiga "
     "takasugimasu"},
    {{"write_pv_range_values", 10},
     "Lower range value too low|fr|Val basse éch trop basse|de|Meßanfang zu niedrig|kt|.b.Lower .e.rennzino ataiga "
     "hikusugimasu"},
    {{"write_pv_range_values", 11},
     "Upper range value too high|fr|Valeur haute éch trop haute|de|Meßende zu hoch|kt|.b.Upper .e.rennzino ataiga "
     "takasugimasu"},
    {{"write_pv_range_values", 12},
     "Upper range value too low|fr|Valeur haute éch trop basse|de|Meßende zu niedrig|kt|.b.Upper .e.rennzino ataiga "
     "hikusugimasu"},
    {{"write_pv_range_values", 13},
     "Lower range value and upper range value out of limits|fr|Valeurs haute et basse éch hors limites|de|Meßanfang "
     "und -ende außerhalb Meßgrenzen|kt|.b.Lower .e.rennzino ataito .b.Upper .e.rennzino ataiga rimiltutowo "
     "koeteimasu"},
    {{"write_pv_range_values", 14},
     "Span too small|fr|Etendue de mesure réglée trop petite|de|Meßsp.zu klein|kt|supannwo hirogetekudasai"},
    {{"enter_exit_fixed_pv_current_mode", 11},
     "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni naltuteimasu"},
    {{"read_additional_transmitter_status", 8},
     "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"},
    // write protection answers with the text of success
    {{"write_unit_parameter", 7}, kStandardTexts.at(0)},
    {{"write_unit_parameter", 8}, kSetToNearest},
};

// Covers the texts for all rows of the catalogue; which codes a command has, and in what order, is
// left to the catalogue test.
TEST_F(CommandsTest, ResponseCodesCarryTheirTextsAndNoHelp) {
    for (const auto& row : kCatalogue) {
        // Held in a variable because the loop below runs over entries inside the command; with a
        // temporary the list could be destroyed before the first pass.
        const auto command = Compute(row.name);
        for (const auto& entry : dynamic_cast<hartcomps::ResponseCodeListImpl&>(*command->response_codes).entries) {
            const auto& code = dynamic_cast<hartcomps::ResponseCodeImpl&>(*entry);
            // The particular text goes before the standard one. Code 7 of read_unit_parameter is
            // not in the particular table and gets the write protection text, while code 7 of
            // write_unit_parameter is found there and gets the text of code 0.
            const auto particular = kParticularTexts.find({row.name, code.code});
            // A code found in neither table makes at() throw, so a new code cannot pass without a
            // text being listed for it.
            const std::string expected =
                particular != kParticularTexts.end() ? particular->second : kStandardTexts.at(code.code);
            EXPECT_EQ(code.description, expected) << row.name << " code " << code.code;
            EXPECT_EQ(code.help, "") << row.name << " code " << code.code;
        }
    }
}

// ---- Exact host calls ---------------------------------------------------------------

Names ResponseCodeCalls(int serial, int32_t code, int32_t type, const std::string& text) {
    // Builds the seven trace lines for one response code. The serial is the number the trace gives
    // the new object; the command #3 and the list #24 are fixed, so the helper fits the read_pv
    // trace and would need other numbers for another command.
    const std::string rc = "ResponseCode#" + std::to_string(serial);
    return {"new " + rc,
            rc + ".SetCode(" + std::to_string(code) + ")",
            rc + ".SetType(" + std::to_string(type) + ")",
            rc + ".SetDescription(" + hartcomps::JsonString(text) + ")",
            rc + ".SetHelp(\"\")",
            "CommandDef#3.ResponseCodes() -> ResponseCodeList#24",
            "ResponseCodeList#24.Add(" + rc + ")"};
}

// Pins the full sequence of host calls, so a change in order, an extra lookup or a cached one
// fails here even if the finished command stays the same.
TEST(CommandTrace, ReadPvResolvesThroughTheDynamicVariables) {
    // The trace numbers objects as they first appear, and an object met again keeps its number:
    // the second lookup of dynamic_variables makes a new ItemId#16 but gets ArrayDef#9 back. One
    // call added or removed early on can thus shift the numbers in many later lines.
    const auto result = RunCli({"trace", "ComputeCmdAttrs", "read_pv"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The items are added last field first, yet the catalogue test reads the finished list front
    // to back in wire order, so each Add places its item ahead of those before it. A reference
    // through a collection also asks for the Kind of the item found, and 0 is the kind of a
    // variable.
    Names expected = {
        R"(DDDataModel.ComputeCmdAttrs(Kernel#1, ComponentModel#2, "read_pv", CommandDef#3))",
        "CommandDef#3.SetNumber(1)",
        "CommandDef#3.SetOperation(0)",
        "new Transaction#4",
        "Transaction#4.SetNumber(0)",
        "new DataItemList#5",
        "Transaction#4.SetRequest(DataItemList#5)",
        "new DataItemList#6",
        "Transaction#4.SetReply(DataItemList#6)",
        // the last field first: the primary value
        "new DataItem#7",
        "DataItem#7.SetKind(1)",
        "new ItemId#8",
        R"(ItemId#8.Define("dynamic_variables", 8))",
        "Kernel#1.GetArray(ItemId#8) -> ArrayDef#9",
        "ArrayDef#9.AsItem() -> Item#10",
        "Item#10.AsArray() -> ArrayDef#9",
        "Kernel#1.ElementAt(ArrayDef#9, I2:1) -> Item#11",
        "Item#11.AsCollection() -> CollectionDef#12",
        R"(Kernel#1.MemberNamed(CollectionDef#12, "DIGITAL_VALUE") -> Item#13)",
        "Item#13.ItemId() -> ItemId#14",
        "ItemId#14.Kind() -> 0",
        "DataItem#7.SetReference(ItemId#14)",
        "DataItem#7.SetMask(0)",
        "DataItemList#6.Add(DataItem#7, 1, false)",
        // its unit
        "new DataItem#15",
        "DataItem#15.SetKind(1)",
        "new ItemId#16",
        R"(ItemId#16.Define("dynamic_variables", 8))",
        "Kernel#1.GetArray(ItemId#16) -> ArrayDef#9",
        "ArrayDef#9.AsItem() -> Item#10",
        "Item#10.AsArray() -> ArrayDef#9",
        "Kernel#1.ElementAt(ArrayDef#9, I2:1) -> Item#11",
        "Item#11.AsCollection() -> CollectionDef#12",
        R"(Kernel#1.MemberNamed(CollectionDef#12, "DIGITAL_UNITS") -> Item#17)",
        "Item#17.ItemId() -> ItemId#18",
        "ItemId#18.Kind() -> 0",
        "DataItem#15.SetReference(ItemId#18)",
        "DataItem#15.SetMask(0)",
        "DataItemList#6.Add(DataItem#15, 1, false)",
        // the two status bytes
        "new DataItem#19",
        "DataItem#19.SetKind(1)",
        "new ItemId#20",
        R"(ItemId#20.Define("device_status", 0))",
        "DataItem#19.SetReference(ItemId#20)",
        "DataItem#19.SetMask(0)",
        "DataItemList#6.Add(DataItem#19, 1, false)",
        "new DataItem#21",
        "DataItem#21.SetKind(1)",
        "new ItemId#22",
        R"(ItemId#22.Define("response_code", 0))",
        "DataItem#21.SetReference(ItemId#22)",
        "DataItem#21.SetMask(0)",
        "DataItemList#6.Add(DataItem#21, 1, false)",
        "CommandDef#3.Transactions() -> TransactionList#23",
        "TransactionList#23.Add(Transaction#4)",
        "new ResponseCodeList#24",
        "CommandDef#3.SetResponseCodes(ResponseCodeList#24)",
    };
    // Unlike the data items, the response codes are added front to back. Their serials follow on
    // from ResponseCodeList#24, and the codes come in the catalogue's order for read_pv, "0:0 6:6
    // 8:2 16:4".
    for (const Names& calls : {ResponseCodeCalls(25, 0, 0, kStandardTexts.at(0)),
                               ResponseCodeCalls(26, 6, 6, kStandardTexts.at(6)),
                               ResponseCodeCalls(27, 8, 2, kUpdateFail),
                               ResponseCodeCalls(28, 16, 4, kStandardTexts.at(16))}) {
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    // The trace closes with the result, the same CommandDef#3 that was passed in.
    expected.push_back("=> CommandDef#3");
    EXPECT_EQ(SplitLines(result.out), expected);
}

// The element is looked up with the index's current value, read afresh for
// each element reference.
TEST(CommandTrace, ParameterValueResolvesThroughTheIndexVariable) {
    // The option sets the index before the call, and the trace shows it back as the 16-bit value
    // I2:21.
    const auto result = RunCli({"trace", "ComputeCmdAttrs", "read_unit_parameter", "--set", "variable_array_index=21"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = SplitLines(result.out);
    // Skips the calls for the request and starts at the reply list, where both elements are
    // resolved.
    const auto first = std::find(lines.begin(), lines.end(), "new DataItemList#8");
    ASSERT_NE(first, lines.end());
    // The value is resolved before the unit, being the later field. Each reference makes its own
    // ItemId for the index (#13 and #21), reaches the same VariableDef#14 and reads Value() again.
    // The array is fetched before the index is read, and no Kind() is asked for here, unlike in a
    // reference through a collection.
    const Names expected = {
        "new DataItemList#8",
        "Transaction#4.SetReply(DataItemList#8)",
        "new DataItem#9",
        "DataItem#9.SetKind(1)",
        "new ItemId#10",
        R"(ItemId#10.Define("variable_array_val", 8))",
        "Kernel#1.GetArray(ItemId#10) -> ArrayDef#11",
        "ArrayDef#11.AsItem() -> Item#12",
        "new ItemId#13",
        R"(ItemId#13.Define("variable_array_index", 0))",
        "Kernel#1.GetVariable(ItemId#13) -> VariableDef#14",
        "VariableDef#14.Value() -> I2:21",
        "Item#12.AsArray() -> ArrayDef#11",
        "Kernel#1.ElementAt(ArrayDef#11, I2:21) -> Item#15",
        "Item#15.ItemId() -> ItemId#16",
        "DataItem#9.SetReference(ItemId#16)",
        "DataItem#9.SetMask(0)",
        "DataItemList#8.Add(DataItem#9, 1, false)",
        "new DataItem#17",
        "DataItem#17.SetKind(1)",
        "new ItemId#18",
        R"(ItemId#18.Define("variable_array_unit", 8))",
        "Kernel#1.GetArray(ItemId#18) -> ArrayDef#19",
        "ArrayDef#19.AsItem() -> Item#20",
        "new ItemId#21",
        R"(ItemId#21.Define("variable_array_index", 0))",
        "Kernel#1.GetVariable(ItemId#21) -> VariableDef#14",
        "VariableDef#14.Value() -> I2:21",
        "Item#20.AsArray() -> ArrayDef#19",
        "Kernel#1.ElementAt(ArrayDef#19, I2:21) -> Item#22",
        "Item#22.ItemId() -> ItemId#23",
        "DataItem#17.SetReference(ItemId#23)",
        "DataItem#17.SetMask(0)",
        "DataItemList#8.Add(DataItem#17, 1, false)",
    };
    // Without this check, a short trace would make first + expected.size() point past the end of
    // the lines.
    ASSERT_GE(static_cast<size_t>(lines.end() - first), expected.size());
    EXPECT_EQ(Names(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(CommandTrace, NamesDifferingInCaseAreNotRecognised) {
    // The last name differs by a trailing blank, so neither case folding nor trimming is accepted.
    for (const std::string name : {"READ_PV", "Read_unique_identifier", "write_unit_Parameter", "read_pv "}) {
        const auto lines = SplitLines(RunCli({"trace", "ComputeCmdAttrs", name, "--any-name"}).out);
        // Two lines mean that no host call was made between entry and result: an unknown name is
        // no error, and the definition comes back untouched.
        EXPECT_EQ(lines, (Names{"DDDataModel.ComputeCmdAttrs(Kernel#1, ComponentModel#2, " +
                                    hartcomps::JsonString(name) + ", CommandDef#3)",
                                "=> CommandDef#3"}));
    }
}

// ---- The index variable ------------------------------------------------------------------

TEST_F(CommandsTest, ParameterCommandsFollowTheIndexValue) {
    // One index value with the unit and value variables it must select. The unit is given without
    // qualifier, because INFO belongs to the write request and is added there.
    struct Case {
        host::Variant index;
        std::string unit;
        std::string value;
    };
    // The index comes as 16-bit, byte, long and double, so the element is found by numeric value
    // and not by the variant's type. Elements 2 and 3 share v_no_unit, which shows that unit and
    // value are looked up in separate arrays.
    const std::vector<Case> cases = {
        {host::Variant::Integer(21), "v_zk_unit", "v_zellkonstante"},
        {host::Variant::Byte(2), "v_no_unit", "v_state_operation_mode"},
        {host::Variant::Long(3), "v_no_unit", "v_pv_unit"},  // the unit variable itself as the value
        {host::Variant::Integer(0), "v_pv_unit", "v_dummy"},
        {host::Variant::Double(153), "v_ao_sim_val_unit", "v_ao_simulation_value"},
    };
    for (const auto& c : cases) {
        // Set before the three computations below, each of which resolves the elements anew on the
        // same host.
        SetIndex(c.index);
        // The index variable itself carries INFO INDEX in the request but no qualifier in the
        // reply.
        EXPECT_EQ(Reply("read_unit_parameter"),
                  (Names{"response_code", "device_status", "variable_array_index", c.unit, c.value}));
        EXPECT_EQ(Request("write_unit_parameter"),
                  (Names{"variable_array_index INFO INDEX", c.unit + " INFO", c.value}));
        EXPECT_EQ(Reply("write_unit_parameter"),
                  (Names{"response_code", "device_status", "variable_array_index", c.unit, c.value}));
    }
    // Checked once after the loop, since the log gathers the messages of all the cases.
    EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(CommandsTest, AnIndexOutsideTheTableLeavesTheElementsWithoutReference) {
    // Neither array has an element 7, so the unit and the value both fail to resolve.
    SetIndex(host::Variant::Integer(7));
    const auto read = Compute("read_unit_parameter");
    EXPECT_EQ(ItemTexts(OnlyTransaction(*read).request), (Names{"variable_array_index INFO INDEX"}));
    // The unresolved items keep their places in the list, so the number and order of fields do not
    // depend on the index.
    EXPECT_EQ(ItemTexts(OnlyTransaction(*read).reply),
              (Names{"response_code", "device_status", "variable_array_index", "Nothing", "Nothing"}));
    // The message for the value (3688) comes before the one for the unit (3687), because the last
    // field is resolved first.
    EXPECT_EQ(Diagnostics(), (Names{R"(QX\\8E\\0201\\Rondel_H1.ddl:3688, 26: reference evaluates to Nothing)",
                                    R"(QX\\8E\\0201\\Rondel_H1.ddl:3687, 27: reference evaluates to Nothing)"}));
    // The response codes are still added after the failed references, so the definition is
    // completed in spite of the diagnostics.
    EXPECT_EQ(CodeTypes(*read), "0:0 2:3 5:6 7:0");

    // Without clearing the log, the two messages of the read command would stand before those of
    // the write command.
    host->model->log->messages.clear();
    const auto write = Compute("write_unit_parameter");
    EXPECT_EQ(ItemTexts(OnlyTransaction(*write).request),
              (Names{"variable_array_index INFO INDEX", "Nothing INFO", "Nothing"}));
    EXPECT_EQ(ItemTexts(OnlyTransaction(*write).reply),
              (Names{"response_code", "device_status", "variable_array_index", "Nothing", "Nothing"}));
    // Four messages: the request resolves both elements and so does the reply. The request's come
    // first, and within each list the value's comes before the unit's.
    EXPECT_EQ(Diagnostics(), (Names{R"(QX\\8E\\0201\\Rondel_H1.ddl:3713, 26: reference evaluates to Nothing)",
                                    R"(QX\\8E\\0201\\Rondel_H1.ddl:3712, 27: reference evaluates to Nothing)",
                                    R"(QX\\8E\\0201\\Rondel_H1.ddl:3721, 26: reference evaluates to Nothing)",
                                    R"(QX\\8E\\0201\\Rondel_H1.ddl:3720, 27: reference evaluates to Nothing)"}));
    EXPECT_EQ(CodeTypes(*write), "0:0 2:3 3:3 4:3 5:6 7:0 8:2 16:4");
}

// A value the kernel cannot compare with an index is the host's error.
TEST_F(CommandsTest, AnIndexThatIsNoNumberIsTheHostsError) {
    // Stands outside the throw check, so the expected exception has to come from computing the
    // command and not from storing the value.
    SetIndex(host::Variant::String("twenty-one"));
    EXPECT_THROW(Compute("read_unit_parameter"), host::Error);
}

// ---- References through dynamic_variables that do not resolve ------------------------------

struct BrokenPrimary {
    std::string description;
    // Damages the model before the command is computed. It takes the base fixture, so it can reach
    // host and Declared.
    std::function<void(CommandsTest&)> arrange;
    // The complete reply, with the two status items included, unlike the reply in CommandCase.
    Names reply;
    // In the order in which they are written: those for the value first, then those for the unit.
    Names diagnostics;
};

// Prints the short description, which also names the test; the function member has no useful text
// of its own.
void PrintTo(const BrokenPrimary& c, std::ostream* os) { *os << c.description; }

class ReadPvWithBrokenPrimary : public CommandsTest, public ::testing::WithParamInterface<BrokenPrimary> {
public:
    // Finds a member of hauptmesswert, the collection through which read_pv gets its primary value
    // and unit. The reference returned is to the model's own member, so assigning to it changes
    // what later lookups find.
    static hartcomps::CollectionMemberImpl& Member(CommandsTest& t, const std::string& name) {
        auto& members = dynamic_cast<hartcomps::CollectionMemberListImpl&>(
            *t.Declared<hartcomps::CollectionDefImpl>("hauptmesswert", host::KIND_COLLECTION).members);
        for (auto& m : members.entries) {
            auto& member = dynamic_cast<hartcomps::CollectionMemberImpl&>(*m);
            if (member.name == name) return member;
        }
        // A name that is not there ends the test with an error, so a case cannot run by mistake on
        // an undamaged model.
        throw std::runtime_error("no member " + name);
    }
};

// A raw string, so the doubled backslashes are part of the expected message. The two positions
// differ just in the column, which tells whether the value or the unit failed.
const std::string kValuePosition = R"(00\\02\\0501\\UNIV5.DDL: 668,132)";
const std::string kUnitPosition = R"(00\\02\\0501\\UNIV5.DDL: 668, 94)";

TEST_P(ReadPvWithBrokenPrimary, WritesTheDiagnosticsAndKeepsTheItems) {
    const auto& c = GetParam();
    // Has to come first, because Reply resolves the references against the model as it stands at
    // that moment.
    c.arrange(*this);
    EXPECT_EQ(Reply("read_pv"), c.reply);
    EXPECT_EQ(Diagnostics(), c.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPvWithBrokenPrimary,
    ::testing::Values(
        BrokenPrimary{"NoElementOne",
                      [](CommandsTest& t) {
                          // Removes the first entry, the element with index 1 that both references
                          // pass through. Each then reports twice at its own position, where a
                          // missing member alone reports once, which makes four messages.
                          auto& elements = dynamic_cast<hartcomps::ArrayElementListImpl&>(
                              *t.Declared<hartcomps::ArrayDefImpl>("dynamic_variables", host::KIND_ARRAY).elements);
                          elements.entries.erase(elements.entries.begin());
                      },
                      {"response_code", "device_status", "Nothing", "Nothing"},
                      {kValuePosition + ": reference evaluates to Nothing",
                       kValuePosition + ": reference evaluates to Nothing",
                       kUnitPosition + ": reference evaluates to Nothing",
                       kUnitPosition + ": reference evaluates to Nothing"}},
        BrokenPrimary{"NoDigitalValue",
                      [](CommandsTest& t) {
                          // Renames the member, so the lookup of DIGITAL_VALUE finds nothing while
                          // DIGITAL_UNITS, found on its own, still gives v_pv_unit.
                          auto& member = ReadPvWithBrokenPrimary::Member(t, "DIGITAL_VALUE");
                          member.name = member.Keep("VALUE");
                      },
                      {"response_code", "device_status", "v_pv_unit", "Nothing"},
                      {kValuePosition + ": reference evaluates to Nothing"}},
        BrokenPrimary{"ValueIsACollection",
                      [](CommandsTest& t) {
                          // Here the member is found but leads to a collection. The check on the
                          // item's kind then gives a message of its own, and the item's reference
                          // is set to Nothing and not to the collection.
                          auto id = std::make_shared<hartcomps::ItemIdImpl>(t.host->session);
                          id->name = id->Keep("temperature");
                          id->kind = host::KIND_COLLECTION;
                          ReadPvWithBrokenPrimary::Member(t, "DIGITAL_VALUE").item = id;
                      },
                      {"response_code", "device_status", "v_pv_unit", "Nothing"},
                      {kValuePosition + ": reference must evaluate to variable"}}),
    [](const auto& info) { return info.param.description; });

// ---- Failures ------------------------------------------------------------------------------

struct FailCase {
    // A command line that must succeed when undisturbed, because the test first runs it that way
    // to count its host calls.
    Names arguments;  // after "trace"
};

void PrintTo(const FailCase& c, std::ostream* os) {
    for (const auto& a : c.arguments) *os << a << " ";
}

// Needs no fixture of its own, as each run goes through RunCli with its output and status.
class FailAtEveryCall : public ::testing::TestWithParam<FailCase> {};

// Whichever host call fails, the call ends with exit status 1 and the host's
// error as its result; nothing is caught on the way.
TEST_P(FailAtEveryCall, EndsWithTheHostsError) {
    Names arguments = {"trace"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto undisturbed = RunCli(arguments);
    ASSERT_EQ(undisturbed.status, 0) << undisturbed.err;
    // The first line is the entry and the last the result; the lines between are one host call
    // each, creations such as "new Transaction#4" included.
    const size_t calls = SplitLines(undisturbed.out).size() - 2;
    for (size_t n = 1; n <= calls; ++n) {
        // Copied afresh in each pass, so that the --fail-at options do not pile up.
        Names failing = arguments;
        failing.insert(failing.end(), {"--fail-at", std::to_string(n)});
        const auto result = RunCli(failing);
        const auto lines = SplitLines(result.out);
        const std::string reason = "host call " + std::to_string(n) + " failed (fault injection)";
        ASSERT_EQ(result.status, 1) << n;
        // The entry, n calls of which the last one fails, and the error result: failing at call 1
        // gives 3 lines. A longer trace would mean that work went on after the failure. The check
        // stops the test before lines[n] is read.
        ASSERT_EQ(lines.size(), n + 2) << n;
        EXPECT_TRUE(lines[n].ends_with(" !! " + reason)) << lines[n];
        // The failing call's reason must reach the end of the result line unchanged.
        EXPECT_TRUE(lines.back().starts_with("=> error 0x80004005 ") && lines.back().ends_with(": " + reason))
            << lines.back();
        EXPECT_NE(result.err.find("failed"), std::string::npos);
    }
}

// The cases cover plain and indexed references, an array and a collection. Index 7 adds the path
// that writes diagnostics, so a failure there must come through as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailAtEveryCall,
    ::testing::Values(FailCase{{"ComputeCmdAttrs", "read_unique_identifier"}}, FailCase{{"ComputeCmdAttrs", "read_pv"}},
                      FailCase{{"ComputeCmdAttrs", "write_unit_parameter", "--set", "variable_array_index=21"}},
                      FailCase{{"ComputeCmdAttrs", "write_unit_parameter", "--set", "variable_array_index=7"}},
                      FailCase{{"ComputeArrayAttrs", "dynamic_variables"}},
                      FailCase{{"ComputeCollectionAttrs", "temperature"}}));

// ---- The command line ------------------------------------------------------------------------

TEST(DescribeCommandLine, ShowsTheFieldsInWireOrderWithTheirPlaces) {
    // With index 21 both elements resolve, so the listing names real variables throughout.
    const auto result =
        RunCli({"describe", "read_unit_parameter", "--set", "variable_array_index=21", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    Names variables;
    for (const auto& line : SplitLines(result.out)) {
        // Reads the output as text, line by line. The search string is 13 characters long and the
        // name is followed by a quote and a comma, which makes the 15 taken from the length: in a
        // line of 24 characters starting with the key, 24 - 15 = 9 remain for v_zk_unit. It
        // depends on the name not being the last entry of its object.
        const auto at = line.find("\"variable\": \"");
        if (at != std::string::npos) variables.push_back(line.substr(at + 13, line.size() - at - 15));
    }
    // The first name is the request's single field and the other five are the reply's, so
    // variable_array_index appears twice.
    EXPECT_EQ(variables, (Names{"variable_array_index", "response_code", "device_status", "variable_array_index",
                                "v_zk_unit", "v_zellkonstante"}));
    // These are searched for anywhere in the output. Keys without a value are checked for
    // presence, so the widths and lengths themselves are not pinned here.
    for (const char* key : {"\"offset\": 0", "\"width\":", "\"request_length\":", "\"reply_length\":", "\"info\": true",
                            "\"index\": true", "\"code\": 7"}) {
        EXPECT_NE(result.out.find(key), std::string::npos) << key;
    }
    // Diagnostics go to the error stream, so it must stay empty when everything resolves.
    EXPECT_EQ(result.err, "");
}

TEST(DescribeCommandLine, UnresolvedElementsAreReportedAsDiagnostics) {
    const auto result = RunCli({"describe", "write_unit_parameter", "--set", "variable_array_index=7"});
    // Unresolved references do not make the command fail; the exit status stays 0.
    ASSERT_EQ(result.status, 0) << result.err;
    // The same four messages, in the same order, as in the model's log for this command, each with
    // "diagnostic: " in front.
    EXPECT_EQ(SplitLines(result.err),
              (Names{R"(diagnostic: QX\\8E\\0201\\Rondel_H1.ddl:3713, 26: reference evaluates to Nothing)",
                     R"(diagnostic: QX\\8E\\0201\\Rondel_H1.ddl:3712, 27: reference evaluates to Nothing)",
                     R"(diagnostic: QX\\8E\\0201\\Rondel_H1.ddl:3721, 26: reference evaluates to Nothing)",
                     R"(diagnostic: QX\\8E\\0201\\Rondel_H1.ddl:3720, 27: reference evaluates to Nothing)"}));
}

}  // namespace
