// What the host knows of each kind of item, one row per kind: its name, the
// definition object it makes for one computation, and the component's
// operations on it. The host's own computation, the trace's entry points and
// the kind names in messages all read these rows: a new operation is a new
// entry in one row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/contract.h"

namespace hartcomps {

class HostModel;

// The component's result: the definition object, or a validity.
using ComputeResult = std::variant<host::ObjectPtr, bool>;

struct ComputeOperation {
    std::string_view name;  // the component's entry point, "ComputeVarAttrs"
    // Called with the host's kernel and model; `definition` is passed on by
    // reference, and what the component stores in it is stored back.
    ComputeResult (*call)(HostModel& host, const std::string& item, host::ObjectPtr& definition);
    bool when_computing;  // the host calls it whenever it computes an item of this kind
};

struct ItemKind {
    int32_t kind;  // host::KIND_..., or kNotAnItemKind
    const char* name;  // as messages say it: "variable", "refresh relation"
    // Whether the description declares items of this kind; when not, an
    // operation answers any name alike.
    bool declared;
    // A fresh definition object as the host makes it for one computation of
    // the item `name`, bound to the item's id; none where the component
    // takes no object of its own.
    host::ObjectPtr (*fresh_definition)(HostModel& host, const std::string& name);
    std::span<const ComputeOperation> operations;  // in the order the host calls them
};

// Write-as-one relations are asked about but have no kind code of their own.
inline constexpr int32_t kNotAnItemKind = -1;

// Every kind, in the order of their kind codes.
std::span<const ItemKind> ItemKinds();
// The row of a kind code, or nullptr.
const ItemKind* FindItemKind(int32_t kind);

}  // namespace hartcomps
