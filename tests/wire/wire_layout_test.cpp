// The wire layout the host derives from a computed command: offsets and widths
// from the referenced variables' types, masked fields sharing a byte, and
// unknown widths where a type or a reference is missing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hartcomps/model/commands.h"
#include "test_support.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_layout.h"

namespace {

using namespace testing_support;
using hartcomps::WireMessageLayout;

// One field as the test expects it: "offset variable width", with "?" for unknown.
std::string FieldText(const hartcomps::WireFieldLayout& f) {
    // An unset number prints as "?", which keeps an unknown width or offset distinct from a real
    // 0.
    const auto number = [](const std::optional<int32_t>& n) { return n ? std::to_string(*n) : std::string("?"); };
    // A constant wins over a variable name, and "Nothing" stands for a field that has neither,
    // such as a reference that did not resolve.
    std::string name = f.constant ? hartcomps::VariantText(*f.constant) : f.variable.value_or("Nothing");
    std::string text = number(f.offset) + " " + name + " " + number(f.width);
    // A mask of 0 means no mask is set, so it is left out of the text; the flags below likewise
    // show only when set.
    if (f.mask != 0) text += " mask=" + std::to_string(f.mask);
    if (f.info) text += " INFO";
    if (f.index) text += " INDEX";
    return text;
}

// Keeps message order, so comparing against an expected list checks the sequence of fields as well
// as their contents.
std::vector<std::string> FieldTexts(const WireMessageLayout& message) {
    std::vector<std::string> texts;
    for (const auto& f : message.fields) texts.push_back(FieldText(f));
    return texts;
}

// Each test gets its own host with everything declared. Types are then given per test, because a
// variable's width depends on the type the host holds for it.
class WireLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { host->DeclareAll(); }

    // Gives a declared variable its type as the host holds it.
    void GiveType(const std::string& variable, host::TypeCode code, int16_t size) {
        auto item = host->Find(variable, host::KIND_VARIABLE);
        // A fatal assertion in a helper returns only from this helper; the calling test carries on
        // with the variable left untyped.
        ASSERT_NE(item, nullptr) << variable;
        // The definition is computed before its type is touched, so the override below lands on a
        // computed definition.
        host->EnsureComputed(item);
        auto& definition = dynamic_cast<hartcomps::VariableDefImpl&>(*item->DefinitionObject());
        // The cast gives null both when there is no type yet and when it is some other class;
        // either way a new TypeDefImpl is installed. An existing one is changed in place.
        auto type = std::dynamic_pointer_cast<hartcomps::TypeDefImpl>(definition.type_def);
        if (!type) {
            type = std::make_shared<hartcomps::TypeDefImpl>(host->session);
            definition.type_def = type;
        }
        type->type = static_cast<int32_t>(code);
        // The size is not always the byte count: for packed ASCII it counts characters, so 8 ends
        // up as 6 bytes on the wire.
        type->size = size;
    }

    // These two bytes lead the replies checked here. Without their widths, the offsets of the
    // fields after them would be unknown.
    void GiveStatusBytes() {
        GiveType("response_code", host::TypeCode::Enumerated, 1);
        GiveType("device_status", host::TypeCode::BitEnumerated, 1);
    }

    // The parameter selection: the index byte and the selected unit.
    void GiveParameterTypes() {
        // Covers every unit and value that the indexes used in the parameter test can select, so
        // each selection has a known width.
        GiveStatusBytes();
        GiveType("variable_array_index", host::TypeCode::Index, 1);
        GiveType("v_zk_unit", host::TypeCode::Enumerated, 1);
        GiveType("v_zellkonstante", host::TypeCode::Float, 4);
        GiveType("v_no_unit", host::TypeCode::Enumerated, 1);
        GiveType("v_state_operation_mode", host::TypeCode::Enumerated, 2);
        GiveType("v_verriegelung", host::TypeCode::UnsignedInteger, 2);
        GiveType("v_input_damping", host::TypeCode::UnsignedInteger, 1);
    }

    // Computes the command afresh on every call, so types and variable values must be set before
    // calling it.
    hartcomps::WireTransactionLayout Layout(const std::string& command) {
        auto obj = host->factory->MakeCommandDef();
        host->component->ComputeCmdAttrs(host->kernel, host->model, command, obj);
        const auto layouts = hartcomps::ComputeWireLayout(dynamic_cast<hartcomps::CommandDefImpl&>(*obj),
                                                          hartcomps::HostVariableTypes(*host));
        // ASSERT cannot be used in a function that returns a value, so a wrong count is only
        // recorded here; at() then throws if the list is empty.
        EXPECT_EQ(layouts.size(), 1u);
        return layouts.at(0);
    }

    // The member may share its name with the host namespace, because lookup of a name before "::"
    // ignores variables.
    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

TEST_F(WireLayoutTest, IdentityReplySharesOneByteBetweenTheMaskedFields) {
    GiveStatusBytes();
    for (const char* name : {"manufacturer_id", "device_type", "physical_signaling_code"}) GiveType(name, host::TypeCode::Enumerated, 1);
    for (const char* name : {"request_preambles", "universal_revision", "transmitter_revision", "software_revision",
                             "hardware_revision"}) {
        GiveType(name, host::TypeCode::UnsignedInteger, 1);
    }
    GiveType("device_flags", host::TypeCode::BitEnumerated, 1);
    GiveType("device_id", host::TypeCode::UnsignedInteger, 3);
    for (const char* command : {"read_unique_identifier", "read_unique_identifier_with_tag"}) {
        const auto layout = Layout(command);
        // Masks 248 (upper five bits) and 7 (lower three) add up to 255, so the two fields fill
        // byte 9 between them. Both report offset 9 and width 1, and the offset moves on to 10
        // only after the second.
        EXPECT_EQ(FieldTexts(layout.reply),
                  (std::vector<std::string>{"0 response_code 1", "1 device_status 1", "2 I2:254 1",
                                            "3 manufacturer_id 1", "4 device_type 1", "5 request_preambles 1",
                                            "6 universal_revision 1", "7 transmitter_revision 1",
                                            "8 software_revision 1", "9 hardware_revision 1 mask=248",
                                            "9 physical_signaling_code 1 mask=7", "10 device_flags 1",
                                            "11 device_id 3"}))
            << command;
        // The last field starts at 11 and takes 3 bytes, giving 14; the shared byte is counted
        // once.
        EXPECT_EQ(layout.reply.length, 14) << command;
    }
}

TEST_F(WireLayoutTest, PackedAsciiAndDateTakeTheirPackedWidths) {
    GiveStatusBytes();
    GiveType("tag", host::TypeCode::PackedAscii, 8);
    GiveType("descriptor", host::TypeCode::PackedAscii, 16);
    GiveType("date", host::TypeCode::Date, 3);
    GiveType("message", host::TypeCode::PackedAscii, 32);
    const auto tags = Layout("write_tag_descriptor_date");
    // Packed ASCII stores four characters in three bytes: 8 characters take 6 bytes and 16 take
    // 12, so the date starts at 18 and the request ends at 21.
    EXPECT_EQ(FieldTexts(tags.request), (std::vector<std::string>{"0 tag 6", "6 descriptor 12", "18 date 3"}));
    EXPECT_EQ(tags.request.length, 21);
    // Two status bytes plus the 21 bytes of tag, descriptor and date.
    EXPECT_EQ(tags.reply.length, 23);
    // 32 characters pack into 24 bytes, after the two status bytes.
    EXPECT_EQ(Layout("read_message").reply.length, 26);
    EXPECT_EQ(Layout("read_unique_identifier_with_tag").request.length, 6);
}

TEST_F(WireLayoutTest, CommandThreeCarriesTwoDynamicVariablesOnly) {
    GiveStatusBytes();
    GiveType("v_output_current", host::TypeCode::Float, 4);
    GiveType("v_pv_unit", host::TypeCode::Enumerated, 1);
    GiveType("v_measured_parameter", host::TypeCode::Float, 4);
    GiveType("v_temp_mess_unit", host::TypeCode::Enumerated, 1);
    GiveType("v_temperature_parameter", host::TypeCode::Float, 4);
    const auto layout = Layout("read_dynamic_variables_and_pv_current");
    EXPECT_EQ(FieldTexts(layout.reply),
              (std::vector<std::string>{"0 response_code 1", "1 device_status 1", "2 v_output_current 4",
                                        "6 v_pv_unit 1", "7 v_measured_parameter 4", "11 v_temp_mess_unit 1",
                                        "12 v_temperature_parameter 4"}));
    // 2 status bytes, the 4-byte current, then two pairs of a 1-byte unit and a 4-byte value: 2 +
    // 4 + 5 + 5 = 16.
    EXPECT_EQ(layout.reply.length, 16);
    // A request without fields has the known length 0, not an unknown one.
    EXPECT_EQ(layout.request.length, 0);
    EXPECT_TRUE(layout.request.fields.empty());
}

TEST_F(WireLayoutTest, ParameterReplyWidthFollowsTheSelectedValue) {
    GiveParameterTypes();
    struct Case {
        int16_t index;
        std::string unit;
        std::string value;
        int32_t width;
    };
    // The cases cover value widths of 4, 2 and 1 bytes; index 137 also lies above the signed
    // one-byte range.
    for (const Case& c : {Case{21, "v_zk_unit", "v_zellkonstante", 4}, Case{2, "v_no_unit", "v_state_operation_mode", 2},
                          Case{137, "v_no_unit", "v_verriegelung", 2}, Case{4, "v_no_unit", "v_input_damping", 1}}) {
        // The index value decides which unit and value the command refers to, so it has to be set
        // before the layout is computed.
        host->values->Set("variable_array_index", host::Variant::Integer(c.index));
        const auto read = Layout("read_unit_parameter");
        // The index carries its INFO and INDEX marks in the request only; in the reply below, the
        // same variable appears without them.
        EXPECT_EQ(FieldTexts(read.request), (std::vector<std::string>{"0 variable_array_index 1 INFO INDEX"}));
        EXPECT_EQ(FieldTexts(read.reply),
                  (std::vector<std::string>{"0 response_code 1", "1 device_status 1", "2 variable_array_index 1",
                                            "3 " + c.unit + " 1", "4 " + c.value + " " + std::to_string(c.width)}))
            << c.index;
        // Ahead of the value stand two status bytes, the index and the unit, 4 bytes in all; a
        // float therefore gives 8.
        EXPECT_EQ(read.reply.length, 4 + c.width) << c.index;
        const auto write = Layout("write_unit_parameter");
        EXPECT_EQ(FieldTexts(write.request),
                  (std::vector<std::string>{"0 variable_array_index 1 INFO INDEX", "1 " + c.unit + " 1 INFO",
                                            "2 " + c.value + " " + std::to_string(c.width)}))
            << c.index;
        // The request has no status bytes, so only the index and the unit precede the value.
        EXPECT_EQ(write.request.length, 2 + c.width) << c.index;
        EXPECT_EQ(write.reply.length, 4 + c.width) << c.index;
    }
}

TEST_F(WireLayoutTest, AnUnresolvedElementMakesTheRestUnknown) {
    GiveParameterTypes();
    // Index 7 selects neither a unit nor a value here, so both references stay empty.
    host->values->Set("variable_array_index", host::Variant::Integer(7));
    const auto layout = Layout("write_unit_parameter");
    // The unresolved unit still has offset 1, since the index before it is one byte wide. Its own
    // width is unknown, and that makes the next offset unknown too.
    EXPECT_EQ(FieldTexts(layout.request),
              (std::vector<std::string>{"0 variable_array_index 1 INFO INDEX", "1 Nothing ? INFO", "? Nothing ?"}));
    // One unknown width leaves the whole length unset; no partial sum is reported.
    EXPECT_EQ(layout.request.length, std::nullopt);
    EXPECT_EQ(FieldTexts(layout.reply),
              (std::vector<std::string>{"0 response_code 1", "1 device_status 1", "2 variable_array_index 1",
                                        "3 Nothing ?", "? Nothing ?"}));
    EXPECT_EQ(layout.reply.length, std::nullopt);
}

TEST_F(WireLayoutTest, AVariableWithoutTypeHasNoKnownWidth) {
    GiveType("response_code", host::TypeCode::Enumerated, 1);
    GiveType("device_status", host::TypeCode::BitEnumerated, 1);
    const auto& device_status = dynamic_cast<hartcomps::VariableDefImpl&>(
        *host->Find("device_status", host::KIND_VARIABLE)->DefinitionObject());
    // Only the type code is cleared and the size of 1 stays, which shows that a size alone does
    // not give a width.
    dynamic_cast<hartcomps::TypeDefImpl&>(*device_status.type_def).type.reset();
    const auto layout = Layout("reset_configuration_change_flag");
    // The offset of device_status is still known, because it depends only on the byte before it.
    EXPECT_EQ(FieldTexts(layout.reply), (std::vector<std::string>{"0 response_code 1", "1 device_status ?"}));
    EXPECT_EQ(layout.reply.length, std::nullopt);
}

TEST_F(WireLayoutTest, WithoutTypesOnlyConstantsHaveAWidth) {
    auto obj = host->factory->MakeCommandDef();
    host->component->ComputeCmdAttrs(host->kernel, host->model, "read_unique_identifier", obj);
    // The empty second argument supplies no variable types at all, so no variable can get a width.
    const auto layouts = hartcomps::ComputeWireLayout(dynamic_cast<hartcomps::CommandDefImpl&>(*obj), {});
    ASSERT_EQ(layouts.size(), 1u);
    const auto texts = FieldTexts(layouts[0].reply);
    // Stops the test before the list is indexed; 13 is the same field count as in the fully typed
    // identity reply.
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0], "0 response_code ?");
    // The constant keeps its width of 1 without any type, but its offset is lost because the
    // fields before it have no width.
    EXPECT_EQ(texts[2], "? I2:254 1");
}

TEST(WireWidth, EachTypeTakesItsBytes) {
    struct Case {
        std::optional<int32_t> code;
        std::optional<int16_t> size;
        std::optional<int32_t> width;
    };
    // A float is 4 bytes even with a size of 8, and a date is 3 without any size. Integer,
    // enumerated, index and ASCII types take their size as the width, so an unsigned integer
    // without a size has none. Packed ASCII takes three quarters of it: 32 gives 24. A missing
    // code gives no width even when a size is set.
    const std::vector<Case> cases = {
        {static_cast<int32_t>(host::TypeCode::Float), std::nullopt, 4},        {static_cast<int32_t>(host::TypeCode::Float), 8, 4},          {static_cast<int32_t>(host::TypeCode::UnsignedInteger), 3, 3},     {static_cast<int32_t>(host::TypeCode::UnsignedInteger), std::nullopt, std::nullopt},
        {static_cast<int32_t>(host::TypeCode::Enumerated), 2, 2},              {static_cast<int32_t>(host::TypeCode::BitEnumerated), 1, 1},  {static_cast<int32_t>(host::TypeCode::Index), 1, 1},        {static_cast<int32_t>(host::TypeCode::Ascii), 12, 12},
        {static_cast<int32_t>(host::TypeCode::PackedAscii), 8, 6},             {static_cast<int32_t>(host::TypeCode::PackedAscii), 32, 24},  {static_cast<int32_t>(host::TypeCode::Date), std::nullopt, 3}, {std::nullopt, 4, std::nullopt},
        {1, 8, std::nullopt},  // a code this host does not put on the wire
    };
    auto session = std::make_shared<hartcomps::Session>();
    for (const auto& c : cases) {
        // A new type object per case keeps the code and size of one case from carrying over into
        // the next.
        hartcomps::TypeDefImpl type(session);
        type.type = c.code;
        type.size = c.size;
        // In the failure message, -1 marks a code or size that was not set.
        EXPECT_EQ(hartcomps::WireWidth(type), c.width) << c.code.value_or(-1) << " " << c.size.value_or(-1);
    }
}

}  // namespace
