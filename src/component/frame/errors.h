// Errors the component raises itself. Their source names the module and the
// procedure that raised them ("BinaryShift.RShift"); the per-item procedures
// live in the module ZOR_GEN_2 under their item's name ("ZOR_GEN_2.m_set_default").
#pragma once

#include <string>
#include <string_view>

#include "frame/procedures.h"
#include "host/error.h"

namespace zorqlt {

inline constexpr std::string_view kItemModule = "ZOR_GEN_2";

inline std::string ErrorSource(std::string_view module, std::string_view procedure) {
    return std::string(module) + "." + std::string(procedure);
}

// An error of the per-item procedure that runs for `host`.
[[noreturn]] inline void RaiseItemError(const Host& host, int32_t code, std::string description) {
    throw host::Error(code, ErrorSource(kItemModule, host.item), std::move(description));
}

}  // namespace zorqlt
