// Variable definitions and their type, enumeration and status objects.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/class_flags.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/value_store.h"

namespace hartcomps {

// Class flags by index (the host's class set is 32 flags wide).
class ClassSetImpl final : public Implements<host::ClassSet> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ClassSet"; }
    void SetFlag(int32_t index, bool value) override;

    ClassFlags flags;
    // For the host: no Call is opened, so asking leaves nothing in the trace.
    bool IsSet(int32_t index) const { return flags.IsSet(index); }
};

// One entry of an enumeration. The description is kept as the host was given it; the user's
// language is picked out, and padding cut, only when it is shown.
class EnumValueImpl final : public Implements<host::EnumValue> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "EnumValue"; }
    void SetValue(int32_t v) override;
    std::string Description() override;
    void SetDescription(const std::string& text) override;
    void SetHelp(const std::string& text) override;

    // 0 until set, and 0 is also a usable entry number, so it does not tell whether SetValue was
    // called.
    int32_t value = 0;
    HostText description;
    HostText help;
};

class OutputClassImpl final : public Implements<host::OutputClass> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "OutputClass"; }
    void SetFlag(int32_t index, bool value) override;
    void SetKind(int32_t k) override;

    // Flags 0 and 1, each once it is set.
    std::array<std::optional<bool>, 2> flags;
    // Reads 0 when it was never set, unlike the flags, which tell unset from false.
    int32_t kind = 0;
};

class OutputClassListImpl final : public Implements<host::OutputClassList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "OutputClassList"; }
    void Add(host::OutputClassPtr entry) override;

    // The base class is constructed before the fields, so Allocator() can be called in this
    // initializer. The HostList and HostMap fields below depend on the same order.
    HostList<host::OutputClassPtr> entries{Allocator()};
};

// Status classes as flags, with a list of output classes beside them. The two are stored apart:
// setting one does not alter the other.
class StatusClassSetImpl final : public Implements<host::StatusClassSet> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "StatusClassSet"; }
    host::OutputClassListPtr OutputClasses() override;
    void SetOutputClasses(host::OutputClassListPtr list) override;
    void SetFlag(int32_t index, bool value) override;

    host::OutputClassListPtr output_classes;
    ClassFlags flags;
};

// One entry of a bit enumeration. Only the description goes into the text that BitsText makes;
// class set, status classes and action method are stored for other users and stay null until set.
class BitEnumValueImpl final : public Implements<host::BitEnumValue> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "BitEnumValue"; }
    void SetValue(int32_t bit) override;
    void SetDescription(const std::string& text) override;
    void SetHelp(const std::string& text) override;
    void SetClassSet(host::ClassSetPtr classes) override;
    host::StatusClassSetPtr StatusClasses() override;
    void SetStatusClasses(host::StatusClassSetPtr classes) override;
    void SetActionMethod(host::ItemIdPtr method) override;

    int32_t value = 0;
    HostText description;
    HostText help;
    host::ClassSetPtr class_set;
    host::StatusClassSetPtr status_classes;
    host::ItemIdPtr action_method;
};

class IndexValueListImpl final : public Implements<host::IndexValueList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "IndexValueList"; }
    void Add(const host::Variant& index) override;

    // Variants, so indexes of different types can stand in one list.
    std::vector<host::Variant> values;
};

// What is known of a variable's type: code, size, limits, formats and entries. Optional fields
// tell a setting never made from one made with zero, and each reader picks its own default for a
// missing one: without a size, ValueProblem assumes 4 bytes and NaturalValue makes a Long; without
// a display format, ValueText uses "%G".
class TypeDefImpl final : public Implements<host::TypeDef> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "TypeDef"; }
    void SetType(int32_t code) override;
    void SetSize(int16_t size) override;
    void SetRangeIndex(int16_t options) override;
    void SetMinValue(int16_t range, const host::Variant& value) override;
    void SetMaxValue(int16_t range, const host::Variant& value) override;
    void SetScalingFactor(const host::Variant& factor) override;
    void SetDisplayFormat(const std::string& format) override;
    void SetEditFormat(const std::string& format) override;
    void SetHighestEnumValue(int32_t value) override;
    void SetHighestBitValue(int32_t value) override;
    host::EnumValuePtr GetEnumValue(int32_t value) override;
    void AddEnumValue(int32_t value, host::EnumValuePtr entry) override;
    void AddBitEnumValue(int32_t bit, host::BitEnumValuePtr entry) override;
    host::ArrayDefPtr IndexedArray() override;
    void SetIndexedArray(host::ArrayDefPtr array) override;
    host::IndexValueListPtr IndexValues() override;
    void SetIndexValues(host::IndexValueListPtr list) override;

    // Unset is not the same as 0, which is the code for FLOAT: NaturalValue makes a Single for 0
    // but a Double when no code is set.
    std::optional<int32_t> type;
    std::optional<int16_t> size;
    std::optional<int16_t> range_index;
    // Bounds by range number. A number found in only one of the two maps is a range open on the
    // other side: for a FLOAT with minimum 50 under 1 and maximum 9 under 2, the value 20 is
    // answered with "at least 50 or at most 9".
    HostMap<int16_t, host::Variant> min_values{Allocator()};
    HostMap<int16_t, host::Variant> max_values{Allocator()};
    std::optional<host::Variant> scaling_factor;
    std::optional<HostText> display_format;
    std::optional<HostText> edit_format;
    std::optional<int32_t> highest_enum_value;
    std::optional<int32_t> highest_bit_value;
    HostList<std::pair<int32_t, host::EnumValuePtr>> enum_values{Allocator()};  // in the order added
    HostList<std::pair<int32_t, host::BitEnumValuePtr>> bit_enum_values{Allocator()};  // in the order added
    host::ArrayDefPtr indexed_array;
    host::IndexValueListPtr index_values;

private:
    // The position of the first entry of `value` in enum_values, or nullopt.
    std::optional<size_t> FirstEnumEntry(int32_t value);
    // Fills one of the two structures below and leaves the other empty, or both when there are no
    // entries. FirstEnumEntry decides by whether enum_positions_ is empty, so the two must not be
    // filled together.
    void IndexEnumEntries();
    // Made again when entries were added since. A description's values lie
    // close together (codes of one or two bytes): the position of the first
    // entry of each value from the lowest on, -1 for none. Values far apart:
    // (value, position) of every entry, by value then position.
    std::vector<int32_t> enum_positions_;
    // The value that index 0 of enum_positions_ stands for: with 10 here, value 12 is at index 2.
    // Not used while that table is empty.
    int32_t lowest_enum_value_ = 0;
    std::vector<std::pair<int32_t, size_t>> enum_index_;
    // Length of enum_values when it was last indexed. The initial 0 matches an empty list, so a
    // type without entries builds no index.
    size_t indexed_entries_ = 0;
};

// A variable's definition without its value. The value lives in the store shared through values_,
// under the name in the inherited item_id, so SetItemId also decides which value is read.
class VariableDefImpl final : public Implements<host::VariableDef>, public Definition {
public:
    // Type and class set are passed in ready made, so that TypeDef and ClassSet have something to
    // return before a description sets anything.
    VariableDefImpl(SessionPtr s, std::shared_ptr<TypeDefImpl> initial_type, std::shared_ptr<ClassSetImpl> classes,
                    ValueStorePtr values)
        : Implements(std::move(s)),
          class_set(std::move(classes)),
          type_def(std::move(initial_type)),
          values_(std::move(values)) {}
    const char* InterfaceName() const override { return "VariableDef"; }
    host::ClassSetPtr ClassSet() override;
    void SetConstantUnit(const std::string& text) override;
    void SetHelp(const std::string& text) override;
    void SetLabel(const std::string& text) override;
    void SetPreEditActions(host::ItemIdListPtr methods) override;
    void SetPostReadActions(host::ItemIdListPtr methods) override;
    void SetWriteTimeout(int16_t value) override;
    host::TypeDefPtr TypeDef() override;
    void SetTypeDef(host::TypeDefPtr type) override;
    bool Validity() override;
    void SetValidity(bool valid) override;
    void SetHandling(int32_t index, bool value) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;
    host::Variant Value() override;

    std::shared_ptr<ClassSetImpl> class_set;
    std::optional<HostText> label;
    std::optional<HostText> help;
    std::optional<HostText> constant_unit;
    host::ItemIdListPtr pre_edit_actions;
    host::ItemIdListPtr post_read_actions;
    std::optional<int16_t> write_timeout;
    // Kept as the interface pointer because SetTypeDef may bring any implementation; class_set has
    // no setter and can keep its concrete type.
    host::TypeDefPtr type_def;
    bool validity = true;
    // The host's default handling is read and write.
    std::array<bool, 2> handling{true, true};  // [0] write, [1] read

    // Host side, not traced: the current value from the value store.
    host::Variant CurrentValue() const;

private:
    // Shared ownership keeps the store alive as long as the definition. It may be null, in which
    // case CurrentValue gives Empty.
    ValueStorePtr values_;
};

}  // namespace hartcomps
