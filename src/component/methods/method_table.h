// The method catalogue: the 24 methods in declaration order; one table for
// the attribute, validity and body dispatchers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

class MethodFrame;
using MethodBodyProc = void (*)(MethodFrame&);

struct MethodRow {
    std::string_view name;
    uint16_t classes;        // bit i set: class flag i of the MethodClassSet
    std::string_view label;  // also set where it is empty
    std::string_view help;   // empty: no help call
    bool label_first;        // label, help, then the class flags (the generator's own method)
    MethodBodyProc body;
};

std::span<const MethodRow> MethodTable();

// The method's attribute, validity and body procedures.
void FillMethod(const Host& host, const MethodRow& row, const host::MethodDefPtr& obj);
void ApplyMethodValidity(const Host& host, const MethodRow& row, const host::MethodDefPtr& obj);
void RunMethodBody(const Host& host, const MethodRow& row, const std::string& name, const host::ObjectPtr& obj,
                   bool& in_abort);

// The body dispatcher: runs the body of the method `name`; a name outside
// the table does nothing.
void ExecuteMethod(const Host& host, const std::string& name, const host::ObjectPtr& obj, bool& in_abort);

}  // namespace zorqlt
