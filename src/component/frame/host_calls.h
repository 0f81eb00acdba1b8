// Small host-call sequences every subsystem uses: naming an item, reading a
// variable's current value, writing a diagnostic.
#pragma once

#include <string>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

// A new ItemId with ItemId.Define(name, kind).
inline host::ItemIdPtr NewItemId(host::Factory& factory, std::string_view name, int32_t kind) {
    host::ItemIdPtr id = factory.NewItemId();
    id->Define(std::string(name), kind);
    return id;
}

// The value the host holds now: a new ItemId (name, 0), Kernel.GetVariable,
// VariableDef.Value. Read afresh at every call; a variable the host does not
// know is the host's error.
inline host::Variant ReadValue(const Host& host, std::string_view variable) {
    const host::ItemIdPtr id = NewItemId(host.factory, variable, host::KIND_VARIABLE);
    return host.kernel->GetVariable(id)->Value();
}

// One DiagnosticLog.Write of a source position followed by a fixed ending.
inline void Diagnose(const Host& host, std::string_view position, std::string_view ending) {
    host.model->DiagnosticLog()->Write(std::string(position) + std::string(ending));
}

// Fixed endings of the diagnostics.
inline constexpr std::string_view kEvaluatesToNothing = ": reference evaluates to Nothing";

}  // namespace zorqlt
