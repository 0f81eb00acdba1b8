#include "variables/variable_rules.h"

#include <string>

#include "frame/errors.h"
#include "frame/host_calls.h"

namespace zorqlt {

namespace {

// Comparisons of the value the host holds with a whole-number constant,
// passed as a 16-bit integer (32-bit where it does not fit); Empty is 0. A
// value that cannot be compared (a text that is no number, an object) is a
// type mismatch of the variable's procedure.
host::Variant Comparable(const Host& host, const host::Variant& value, int32_t constant) {
    host::Variant number = host::Variant::Whole(constant);
    if (!host::CanCompare(value, number)) {
        RaiseItemError(host, host::DISP_E_TYPEMISMATCH_CODE, "type mismatch: the value cannot be compared with " +
                                                                 std::to_string(constant));
    }
    return number;
}

bool Equals(const Host& host, const host::Variant& value, int32_t constant) {
    return host::VariantEquals(value, Comparable(host, value, constant));
}

bool Below(const Host& host, const host::Variant& value, int32_t constant) {
    return host::VariantLess(value, Comparable(host, value, constant));
}

// Sets the validity True, then to the outcome of `holds`, which reads the
// values it compares.
template <class Condition>
void SetValidityFrom(const host::VariableDefPtr& obj, Condition holds) {
    obj->SetValidity(true);
    const bool valid = holds();
    obj->SetValidity(valid);
}

// The format of a range value for the unit the host holds now (one reading).
std::string RangeValueFormat(const Host& host) {
    const host::Variant unit = ReadValue(host, "v_range_value_unit");
    if (Equals(host, unit, 67) || Equals(host, unit, 66)) return "8.3f";
    if (Equals(host, unit, 240)) return "8.4f";
    if (Equals(host, unit, 54)) return "6.2f";
    return "%G";
}

}  // namespace

void ValidUnlessCompensationOff(const Host& host, const host::VariableDefPtr& obj) {
    SetValidityFrom(obj, [&] { return !Equals(host, ReadValue(host, "v_temp_komp_art"), 0); });
}

void ValidForLinearMedium(const Host& host, const host::VariableDefPtr& obj) {
    SetValidityFrom(obj, [&] { return Equals(host, ReadValue(host, "v_temp_komp_medium"), 1); });
}

// Three readings, one per medium, all made before they are joined.
void ValidForAnyMedium(const Host& host, const host::VariableDefPtr& obj) {
    SetValidityFrom(obj, [&] {
        const bool linear = Equals(host, ReadValue(host, "v_temp_komp_medium"), 1);
        const bool nacl = Equals(host, ReadValue(host, "v_temp_komp_medium"), 2);
        const bool table = Equals(host, ReadValue(host, "v_temp_komp_medium"), 3);
        return linear || nacl || table;
    });
}

void ValidWhileSimulating(const Host& host, const host::VariableDefPtr& obj) {
    SetValidityFrom(obj, [&] { return Equals(host, ReadValue(host, "v_ao_simulation"), 1); });
}

void AlwaysValid(const Host&, const host::VariableDefPtr& obj) { obj->SetValidity(true); }

// v_pv_unit is read once; v_dummy only for uS/cm, once per bound it is
// compared with. 54 (cSt) is what the device's description names, although
// it is no entry of v_pv_unit; 57 (%) keeps "%G".
void MeasuredValueDisplayFormat(const Host& host, const host::VariableDefPtr& obj) {
    std::string format = "%G";
    const host::Variant unit = ReadValue(host, "v_pv_unit");
    if (Equals(host, unit, 67)) {
        if (Below(host, ReadValue(host, "v_dummy"), 10000)) {
            format = "8.3f";
        } else if (Below(host, ReadValue(host, "v_dummy"), 100000)) {
            format = "8.2f";
        } else {
            format = "8.1f";
        }
    } else if (Equals(host, unit, 66)) {
        format = "8.3f";
    } else if (Equals(host, unit, 240)) {
        format = "8.4f";
    } else if (Equals(host, unit, 54)) {
        format = "6.2f";
    }
    obj->TypeDef()->SetDisplayFormat(format);
}

// Each format is decided on its own reading of the unit.
void RangeValueFormats(const Host& host, const host::VariableDefPtr& obj) {
    const std::string edit = RangeValueFormat(host);
    obj->TypeDef()->SetEditFormat(edit);
    const std::string display = RangeValueFormat(host);
    obj->TypeDef()->SetDisplayFormat(display);
}

// The variant is passed on as the host holds it.
void MaximumFromValue(const Host& host, const host::VariableDefPtr& obj, std::string_view variable) {
    const host::Variant maximum = ReadValue(host, variable);
    obj->TypeDef()->SetMaxValue(0, maximum);
}

bool WritableOutsideMeasuring(const Host& host) { return !Equals(host, ReadValue(host, "v_state_operation_mode"), 0); }

// The array is taken through its item view; the list is walked once, like a
// For Each over the elements the type holds: Count, then Item(1..Count).
// An array the host has not filled yet (no element list) gives no values.
void SelectIndexesOf(const Host& host, const host::VariableDefPtr& obj, std::string_view array) {
    const host::ItemIdPtr id = NewItemId(host.factory, array, host::KIND_ARRAY);
    const host::ArrayDefPtr indexed = host.kernel->GetArray(id)->AsItem()->AsArray();
    obj->TypeDef()->SetIndexedArray(indexed);
    const host::IndexValueListPtr values = host.factory.NewIndexValueList();
    obj->TypeDef()->SetIndexValues(values);
    const host::ArrayElementListPtr elements = obj->TypeDef()->IndexedArray()->Elements();
    if (!elements) return;
    const int32_t count = elements->Count();
    for (int32_t position = 1; position <= count; ++position) {
        const int16_t index = elements->Item(position)->Index();
        obj->TypeDef()->IndexValues()->Add(host::Variant::Integer(index));
    }
}

}  // namespace zorqlt
