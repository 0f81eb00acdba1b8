// Attributes that depend on the values the host holds for other variables.
// Every comparison reads the value afresh (a new ItemId, Kernel.GetVariable,
// VariableDef.Value) exactly as often as the rule names the variable.
#pragma once

#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

// ---- Validity: the flag is set True first, then to the rule's result.

// Measured temperature, its unit and the temperature correction apply unless
// the compensation type v_temp_komp_art is 0.
void ValidUnlessCompensationOff(const Host& host, const host::VariableDefPtr& obj);
// The linear coefficient applies to the compensation medium 1 only.
void ValidForLinearMedium(const Host& host, const host::VariableDefPtr& obj);
// The reference temperature applies to the media 1, 2 and 3.
void ValidForAnyMedium(const Host& host, const host::VariableDefPtr& obj);
// The simulation current applies while v_ao_simulation is 1.
void ValidWhileSimulating(const Host& host, const host::VariableDefPtr& obj);
// Always valid: the flag is set True.
void AlwaysValid(const Host& host, const host::VariableDefPtr& obj);

// ---- Formats, set after the arithmetic defaults.

// Display format of the measured value, from v_pv_unit (and v_dummy for uS/cm).
void MeasuredValueDisplayFormat(const Host& host, const host::VariableDefPtr& obj);
// Edit and then display format of the range values, from v_range_value_unit.
void RangeValueFormats(const Host& host, const host::VariableDefPtr& obj);

// ---- Limits, handling and indexes.

// The value the host holds for `variable` becomes the maximum of range 0.
void MaximumFromValue(const Host& host, const host::VariableDefPtr& obj, std::string_view variable);
// False while v_state_operation_mode is 0 (measuring).
bool WritableOutsideMeasuring(const Host& host);
// The valid values of an index variable: the indexes of the elements that the
// host's definition of `array` holds now.
void SelectIndexesOf(const Host& host, const host::VariableDefPtr& obj, std::string_view array);

}  // namespace zorqlt
