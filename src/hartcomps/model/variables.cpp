/*
 * Implements the objects through which a description defines a variable: setters store what they
 * are given, getters hand it back. Each interface method first opens a Call with its arguments,
 * and getters pass their result through call.Returns, which is how the trace learns of both. Work
 * beyond storing is found in two places: GetEnumValue uses an index that is built on demand, and
 * Value goes through CurrentValue to the shared value store, as a definition holds no value of its
 * own.
 */
#include "hartcomps/model/variables.h"

#include <algorithm>

namespace hartcomps {

void ClassSetImpl::SetFlag(int32_t index, bool value) {
    Call call(*this, "SetFlag", index, value);
    // Checked before the flags are touched, so a refused index leaves them as they were.
    if (!ClassFlags::InRange(index)) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.ClassSet.SetFlag", "class flag index out of range");
    }
    flags.Set(index, value);
}

void EnumValueImpl::SetValue(int32_t v) {
    Call call(*this, "SetValue", v);
    // Changes only this object's number. TypeDefImpl files an entry under the number given to
    // AddEnumValue, and lookups and texts go by that one.
    value = v;
}

std::string EnumValueImpl::Description() {
    Call call(*this, "Description");
    return call.Returns(description.str());
}

void EnumValueImpl::SetDescription(const std::string& text) {
    Call call(*this, "SetDescription", text);
    description = Keep(text);
}

void EnumValueImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void OutputClassImpl::SetFlag(int32_t index, bool value) {
    Call call(*this, "SetFlag", index, value);
    // The limit follows the array's size but the message names 0 and 1, so a wider array needs
    // both changed.
    if (index < 0 || static_cast<size_t>(index) >= flags.size()) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.OutputClass.SetFlag",
                          "output class flag index is 0 or 1");
    }
    flags[static_cast<size_t>(index)] = value;
}

void OutputClassImpl::SetKind(int32_t k) {
    Call call(*this, "SetKind", k);
    kind = k;
}

void OutputClassListImpl::Add(host::OutputClassPtr entry) {
    Call call(*this, "Add", entry);
    // The move has to come after the Call line, which still needs the pointer to name the object.
    // The same order holds in the other setters that take a pointer.
    entries.push_back(std::move(entry));
}

host::OutputClassListPtr StatusClassSetImpl::OutputClasses() {
    Call call(*this, "OutputClasses");
    // Hands out the stored list itself, not a copy: entries a caller adds to it become part of
    // this set.
    return call.Returns(output_classes);
}

void StatusClassSetImpl::SetOutputClasses(host::OutputClassListPtr list) {
    Call call(*this, "SetOutputClasses", list);
    output_classes = std::move(list);
}

void StatusClassSetImpl::SetFlag(int32_t index, bool value) {
    Call call(*this, "SetFlag", index, value);
    if (!ClassFlags::InRange(index)) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.StatusClassSet.SetFlag",
                          "status class index out of range");
    }
    flags.Set(index, value);
}

void BitEnumValueImpl::SetValue(int32_t bit) {
    Call call(*this, "SetValue", bit);
    // As with EnumValueImpl, this does not move the entry in a type's list; BitsText tests the
    // number given to AddBitEnumValue.
    value = bit;
}

void BitEnumValueImpl::SetDescription(const std::string& text) {
    Call call(*this, "SetDescription", text);
    description = Keep(text);
}

void BitEnumValueImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void BitEnumValueImpl::SetClassSet(host::ClassSetPtr classes) {
    Call call(*this, "SetClassSet", classes);
    class_set = std::move(classes);
}

host::StatusClassSetPtr BitEnumValueImpl::StatusClasses() {
    Call call(*this, "StatusClasses");
    return call.Returns(status_classes);
}

void BitEnumValueImpl::SetStatusClasses(host::StatusClassSetPtr classes) {
    Call call(*this, "SetStatusClasses", classes);
    status_classes = std::move(classes);
}

void BitEnumValueImpl::SetActionMethod(host::ItemIdPtr method) {
    Call call(*this, "SetActionMethod", method);
    action_method = std::move(method);
}

void IndexValueListImpl::Add(const host::Variant& index) {
    Call call(*this, "Add", index);
    // Kept in the order added, with duplicates.
    values.push_back(index);
}

void TypeDefImpl::SetType(int32_t code) {
    Call call(*this, "SetType", code);
    // Stored without a check. A code that the readers do not single out is treated as a plain
    // number: shown in the display format and held to its ranges.
    type = code;
}

void TypeDefImpl::SetSize(int16_t s) {
    Call call(*this, "SetSize", s);
    size = s;
}

void TypeDefImpl::SetRangeIndex(int16_t options) {
    Call call(*this, "SetRangeIndex", options);
    range_index = options;
}

void TypeDefImpl::SetMinValue(int16_t range, const host::Variant& value) {
    Call call(*this, "SetMinValue", range, value);
    // A second call for the same range number replaces the bound. ValueProblem pairs it with the
    // maximum of the same number.
    min_values[range] = value;
}

void TypeDefImpl::SetMaxValue(int16_t range, const host::Variant& value) {
    Call call(*this, "SetMaxValue", range, value);
    max_values[range] = value;
}

void TypeDefImpl::SetScalingFactor(const host::Variant& factor) {
    Call call(*this, "SetScalingFactor", factor);
    scaling_factor = factor;
}

void TypeDefImpl::SetDisplayFormat(const std::string& format) {
    Call call(*this, "SetDisplayFormat", format);
    // Not checked here; a format that is not one plain conversion shows as "%G" when FormatNumber
    // meets it.
    display_format = Keep(format);
}

void TypeDefImpl::SetEditFormat(const std::string& format) {
    Call call(*this, "SetEditFormat", format);
    edit_format = Keep(format);
}

void TypeDefImpl::SetHighestEnumValue(int32_t value) {
    Call call(*this, "SetHighestEnumValue", value);
    // Kept as given, neither worked out from the entries nor compared with them.
    highest_enum_value = value;
}

void TypeDefImpl::SetHighestBitValue(int32_t value) {
    Call call(*this, "SetHighestBitValue", value);
    highest_bit_value = value;
}

host::EnumValuePtr TypeDefImpl::GetEnumValue(int32_t value) {
    Call call(*this, "GetEnumValue", value);
    // When a value was added more than once, the entry added first is returned. A value without an
    // entry throws, so callers do not get a null pointer for it.
    if (const auto position = FirstEnumEntry(value)) return call.Returns(enum_values[*position].second);
    throw host::Error(host::DISP_E_BADINDEX_CODE, "ZORHartComps.TypeDef.GetEnumValue",
                      "no enumeration entry of value " + std::to_string(value));
}

std::optional<size_t> TypeDefImpl::FirstEnumEntry(int32_t value) {
    // The count alone tells whether the index is current. Appending changes it, but giving an
    // entry another number in place would not, so entries should only be appended.
    if (indexed_entries_ != enum_values.size()) IndexEnumEntries();
    // No position table means that the sorted pairs are in use, or that there are no entries; the
    // search then runs over an empty list and finds nothing.
    if (enum_positions_.empty()) {
        // Position 0 makes this the smallest pair possible for the value, so the search lands on
        // the entry added first: with (7, 2) and (7, 5) stored, looking for (7, 0) finds (7, 2).
        const auto found = std::lower_bound(enum_index_.begin(), enum_index_.end(), std::make_pair(value, size_t{0}));
        if (found == enum_index_.end() || found->first != value) return std::nullopt;
        return found->second;
    }
    // Taken in 64 bits because the distance between two int32 values can exceed int32.
    const int64_t offset = int64_t{value} - lowest_enum_value_;
    if (offset < 0 || offset >= static_cast<int64_t>(enum_positions_.size())) return std::nullopt;
    const int32_t position = enum_positions_[static_cast<size_t>(offset)];
    // A gap between the listed values.
    if (position < 0) return std::nullopt;
    return static_cast<size_t>(position);
}

void TypeDefImpl::IndexEnumEntries() {
    // Recorded before the early return, so an emptied list counts as indexed too.
    indexed_entries_ = enum_values.size();
    enum_positions_.clear();
    enum_index_.clear();
    if (enum_values.empty()) return;
    const auto [lowest, highest] = std::minmax_element(
        enum_values.begin(), enum_values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int64_t span = int64_t{highest->first} - lowest->first + 1;
    // Chooses the table while it stays small for the number of entries. Three entries allow a span
    // of 4 * 3 + 256 = 268: values 0, 1 and 255 span 256 and get a table, while 0, 1 and 1000 span
    // 1001 and are kept as sorted pairs.
    if (span <= 4 * static_cast<int64_t>(enum_values.size()) + 256) {
        lowest_enum_value_ = lowest->first;
        enum_positions_.assign(static_cast<size_t>(span), -1);
        for (size_t i = 0; i < enum_values.size(); ++i) {
            int32_t& position = enum_positions_[static_cast<size_t>(enum_values[i].first - lowest_enum_value_)];
            // Only a free place is filled, so the earliest of several equal values keeps it.
            if (position < 0) position = static_cast<int32_t>(i);
        }
        return;
    }
    for (size_t i = 0; i < enum_values.size(); ++i) enum_index_.emplace_back(enum_values[i].first, i);
    // Sorts by value, then by position; the binary search in FirstEnumEntry relies on both.
    std::sort(enum_index_.begin(), enum_index_.end());
}

void TypeDefImpl::AddEnumValue(int32_t value, host::EnumValuePtr entry) {
    Call call(*this, "AddEnumValue", value, entry);
    // Duplicates are accepted. The longer list makes the next lookup rebuild the index, so adding
    // many entries in a row costs one rebuild, not one each.
    enum_values.emplace_back(value, std::move(entry));
}

void TypeDefImpl::AddBitEnumValue(int32_t bit, host::BitEnumValuePtr entry) {
    Call call(*this, "AddBitEnumValue", bit, entry);
    // `bit` is used as a mask by BitsText, so the third bit is given as 4.
    bit_enum_values.emplace_back(bit, std::move(entry));
}

host::ArrayDefPtr TypeDefImpl::IndexedArray() {
    Call call(*this, "IndexedArray");
    return call.Returns(indexed_array);
}

void TypeDefImpl::SetIndexedArray(host::ArrayDefPtr array) {
    Call call(*this, "SetIndexedArray", array);
    indexed_array = std::move(array);
}

host::IndexValueListPtr TypeDefImpl::IndexValues() {
    Call call(*this, "IndexValues");
    return call.Returns(index_values);
}

void TypeDefImpl::SetIndexValues(host::IndexValueListPtr list) {
    Call call(*this, "SetIndexValues", list);
    index_values = std::move(list);
}

host::ClassSetPtr VariableDefImpl::ClassSet() {
    Call call(*this, "ClassSet");
    // The field has the concrete type; the conversion gives the interface pointer to the same
    // object, so flags set through it are seen here.
    return call.Returns(host::ClassSetPtr(class_set));
}

void VariableDefImpl::SetConstantUnit(const std::string& text) {
    Call call(*this, "SetConstantUnit", text);
    // UnitText treats an empty text like no constant unit and goes on to look for a unit relation.
    constant_unit = Keep(text);
}

void VariableDefImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void VariableDefImpl::SetLabel(const std::string& text) {
    Call call(*this, "SetLabel", text);
    label = Keep(text);
}

void VariableDefImpl::SetPreEditActions(host::ItemIdListPtr methods) {
    Call call(*this, "SetPreEditActions", methods);
    pre_edit_actions = std::move(methods);
}

void VariableDefImpl::SetPostReadActions(host::ItemIdListPtr methods) {
    Call call(*this, "SetPostReadActions", methods);
    post_read_actions = std::move(methods);
}

void VariableDefImpl::SetWriteTimeout(int16_t value) {
    Call call(*this, "SetWriteTimeout", value);
    write_timeout = value;
}

host::TypeDefPtr VariableDefImpl::TypeDef() {
    Call call(*this, "TypeDef");
    return call.Returns(type_def);
}

void VariableDefImpl::SetTypeDef(host::TypeDefPtr type) {
    Call call(*this, "SetTypeDef", type);
    // Another implementation of the interface can be stored, but the host's texts and limits use
    // only a TypeDefImpl; with anything else the variable counts as having no type.
    type_def = std::move(type);
}

bool VariableDefImpl::Validity() {
    Call call(*this, "Validity");
    return call.Returns(validity);
}

void VariableDefImpl::SetValidity(bool valid) {
    Call call(*this, "SetValidity", valid);
    validity = valid;
}

void VariableDefImpl::SetHandling(int32_t index, bool value) {
    Call call(*this, "SetHandling", index, value);
    if (index < 0 || index > 1) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.VariableDef.SetHandling",
                          "handling index out of range");
    }
    handling[static_cast<size_t>(index)] = value;
}

void VariableDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr VariableDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

host::Variant VariableDefImpl::Value() {
    Call call(*this, "Value");
    // The traced way to the value; host code that should leave no trace calls CurrentValue.
    return call.Returns(CurrentValue());
}

host::Variant VariableDefImpl::CurrentValue() const {
    // Without an id or a store there is nothing to look up, and the result is Empty, as for a
    // variable not yet set.
    if (!item_id || !values_) return host::Variant();
    // While the store's looked_up is set, this read also records the name, so the value counts as
    // used by the running computation.
    return values_->Get(KeyOf(item_id).first);
}

}  // namespace hartcomps
