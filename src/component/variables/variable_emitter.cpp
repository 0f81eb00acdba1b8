// The one emitter of the variable catalogue: a row becomes the host calls of
// the variable's attribute procedure, always in this order:
//
//   validity rule (where there is one)
//   label, help, constant unit
//   type: a fresh TypeDef for FLOAT; type code; size (not for FLOAT);
//         arithmetic defaults, own formats, format rule, minimum, maximum;
//         highest value and entries; or the index values
//   classes: all 13 flags cleared, ascending, then the variable's own
//   write timeout
//   handling: write and read cleared, then read before write
//   action list
//
// Like a generated procedure ("Obj.TypeDef.SetType 4"), every statement that
// works on the type object takes it anew with VariableDef.TypeDef, and every
// statement of the class block takes VariableDef.ClassSet anew (once for the
// clearing, once per flag set). The same holds for the status classes of a
// bit entry: they are reached through BitEnumValue.StatusClasses each time.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "frame/host_calls.h"
#include "variables/variable_rules.h"
#include "variables/variable_table.h"

namespace zorqlt {

namespace {

constexpr int32_t kClassFlagCount = 13;
constexpr int32_t kWrite = 0;
constexpr int32_t kRead = 1;

// A limit as the description passes it: whole numbers as 16-bit integers
// (32-bit where they do not fit), fractional numbers as doubles.
host::Variant Literal(double value) {
    if (value == std::floor(value)) return host::Variant::Whole(static_cast<int32_t>(value));
    return host::Variant::Double(value);
}

void SetTexts(const VariableRow& row, host::VariableDef& obj) {
    if (row.label) obj.SetLabel(std::string(*row.label));
    if (row.help) obj.SetHelp(std::string(*row.help));
    if (row.unit) obj.SetConstantUnit(std::string(*row.unit));
}

// The description of the entry `value` of `table` as the host holds it now:
// a new ItemId, Kernel.GetVariable, VariableDef.AsItem, Item.AsVariable,
// VariableDef.TypeDef, TypeDef.GetEnumValue, EnumValue.Description.
std::string DescriptionFrom(const Host& host, std::string_view table, int32_t value) {
    return host.kernel->GetVariable(NewItemId(host.factory, table, host::KIND_VARIABLE))
        ->AsItem()
        ->AsVariable()
        ->TypeDef()
        ->GetEnumValue(value)
        ->Description();
}

// An entry's own text, or the one it copies (looked up once per entry).
std::string Description(const Host& host, std::string_view own, std::string_view copied_from, int32_t value) {
    return copied_from.empty() ? std::string(own) : DescriptionFrom(host, copied_from, value);
}

void AddEntry(const Host& host, const host::VariableDefPtr& obj, const EnumEntry& entry) {
    host::EnumValuePtr value = host.factory.NewEnumValue();
    value->SetValue(entry.value);
    value->SetDescription(Description(host, entry.description, entry.copied_from, entry.value));
    value->SetHelp(std::string(entry.help));
    obj->TypeDef()->AddEnumValue(entry.value, std::move(value));
}

// A new StatusClassSet with a new OutputClassList, the status classes set
// True in the listed order, and the output class where the bit has one.
void SetStatusClasses(const Host& host, const host::BitEnumValuePtr& value, const BitEntry& entry) {
    value->SetStatusClasses(host.factory.NewStatusClassSet());
    const host::OutputClassListPtr outputs = host.factory.NewOutputClassList();
    value->StatusClasses()->SetOutputClasses(outputs);
    for (const int8_t index : entry.status_classes) value->StatusClasses()->SetFlag(index, true);
    if (!entry.output) return;
    const host::OutputClassPtr output = host.factory.NewOutputClass();
    output->SetKind(entry.output->kind);
    output->SetFlag(0, entry.output->flag0);
    output->SetFlag(1, entry.output->flag1);
    value->StatusClasses()->OutputClasses()->Add(output);
}

// A status bit; a bit whose text is copied from a code table gets Nothing as
// its status classes.
void AddBit(const Host& host, const host::VariableDefPtr& obj, const BitEntry& entry) {
    host::BitEnumValuePtr value = host.factory.NewBitEnumValue();
    value->SetValue(entry.bit);
    value->SetDescription(Description(host, entry.description, entry.copied_from, entry.bit));
    value->SetHelp("");
    value->SetActionMethod(nullptr);
    value->SetClassSet(nullptr);
    if (entry.copied_from.empty()) {
        SetStatusClasses(host, value, entry);
    } else {
        value->SetStatusClasses(nullptr);
    }
    obj->TypeDef()->AddBitEnumValue(entry.bit, std::move(value));
}

// Defaults of FLOAT and UNSIGNED_INTEGER, then what the variable sets itself.
void SetArithmetic(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj) {
    obj->TypeDef()->SetScalingFactor(host::Variant::Integer(1));
    obj->TypeDef()->SetDisplayFormat("%G");
    obj->TypeDef()->SetEditFormat("%G");
    obj->TypeDef()->SetRangeIndex(0);
    if (!row.display_format.empty()) obj->TypeDef()->SetDisplayFormat(std::string(row.display_format));
    if (!row.edit_format.empty()) obj->TypeDef()->SetEditFormat(std::string(row.edit_format));
    if (row.format_rule) row.format_rule(host, obj);
    if (row.min) obj->TypeDef()->SetMinValue(0, Literal(*row.min));
    if (row.max) obj->TypeDef()->SetMaxValue(0, Literal(*row.max));
    if (!row.max_from.empty()) MaximumFromValue(host, obj, row.max_from);
}

template <class Entries, class Value>
int32_t Highest(const Entries& entries, Value value_of) {
    int32_t highest = 0;
    for (const auto& entry : entries) highest = std::max(highest, value_of(entry));
    return highest;
}

void SetType(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj) {
    if (row.type == VariableType::Float) obj->SetTypeDef(host.factory.NewTypeDef());
    obj->TypeDef()->SetType(static_cast<int32_t>(row.type));
    if (row.type != VariableType::Float) obj->TypeDef()->SetSize(row.size);
    switch (row.type) {
        case VariableType::Float:
        case VariableType::UnsignedInteger: SetArithmetic(host, row, obj); break;
        case VariableType::Enumerated:
            obj->TypeDef()->SetHighestEnumValue(Highest(row.entries, [](const EnumEntry& e) { return e.value; }));
            for (const EnumEntry& entry : row.entries) AddEntry(host, obj, entry);
            break;
        case VariableType::BitEnumerated:
            obj->TypeDef()->SetHighestBitValue(Highest(row.bits, [](const BitEntry& b) { return b.bit; }));
            for (const BitEntry& entry : row.bits) AddBit(host, obj, entry);
            break;
        case VariableType::Index: SelectIndexesOf(host, obj, row.indexed_array); break;
        case VariableType::Ascii:
        case VariableType::PackedAscii:
        case VariableType::Date: break;
    }
}

// Clears the 13 class flags, ascending.
void ResetClassFlags(const host::ClassSetPtr& classes) {
    for (int32_t index = 0; index < kClassFlagCount; ++index) classes->SetFlag(index, false);
}

// Clears the write flag, then the read flag.
void ResetHandling(host::VariableDef& obj) {
    obj.SetHandling(kWrite, false);
    obj.SetHandling(kRead, false);
}

void SetClasses(const VariableRow& row, host::VariableDef& obj) {
    ResetClassFlags(obj.ClassSet());
    for (const int8_t index : row.classes) obj.ClassSet()->SetFlag(index, true);
}

// Read before write; the rule-bound write flag is decided after the clearing.
void SetHandling(const Host& host, const VariableRow& row, host::VariableDef& obj) {
    if (row.handling == Handling::HostDefault) return;
    ResetHandling(obj);
    const bool read = row.handling != Handling::Write;
    const bool write = row.handling == Handling::Write || row.handling == Handling::ReadWrite ||
                       (row.handling == Handling::ReadWriteOutsideMeasuring && WritableOutsideMeasuring(host));
    if (read) obj.SetHandling(kRead, true);
    if (write) obj.SetHandling(kWrite, true);
}

// A new ItemIdList holding the one method (kind 4), added with 1 and 0.
host::ItemIdListPtr MethodList(const Host& host, std::string_view method) {
    const host::ItemIdListPtr list = host.factory.NewItemIdList();
    list->Add(NewItemId(host.factory, method, host::KIND_METHOD), 1, 0);
    return list;
}

void SetActions(const Host& host, const VariableRow& row, host::VariableDef& obj) {
    if (!row.pre_edit_method.empty()) obj.SetPreEditActions(MethodList(host, row.pre_edit_method));
    if (!row.post_read_method.empty()) obj.SetPostReadActions(MethodList(host, row.post_read_method));
}

}  // namespace

void FillVariable(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj) {
    ApplyVariableValidity(host, row, obj);
    SetTexts(row, *obj);
    SetType(host, row, obj);
    SetClasses(row, *obj);
    if (row.write_timeout) obj->SetWriteTimeout(*row.write_timeout);
    SetHandling(host, row, *obj);
    SetActions(host, row, *obj);
}

void ApplyVariableValidity(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj) {
    if (row.validity) row.validity(host, obj);
}

}  // namespace zorqlt
