// The shift operators of the description language on typed integers: Byte
// (8-bit unsigned), Integer (16-bit) and Long (32-bit). The result has the
// value's type; bits are shifted as the width's pattern.
#pragma once

#include <cstdint>

#include "host/contract.h"

namespace zorqlt::BinaryShift {

host::Variant RShift(const host::Variant& value, int32_t count);
host::Variant LShift(const host::Variant& value, int32_t count);

}  // namespace zorqlt::BinaryShift
