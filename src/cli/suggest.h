// "Did you mean" for a misspelt command, option or item name; the one
// lookup of an item of a kind that every command uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hartcomps/model/host_model.h"
#include "hartcomps/model/item_lookup.h"

namespace cli {

using hartcomps::Closest;
using hartcomps::DidYouMean;
using hartcomps::ItemNames;

// Bad usage unless the description declares an item `name` of `kind` (of
// any kind without one): "unknown variable 'x' (did you mean ...)".
void RequireItem(const hartcomps::HostModel& host, const std::string& name, std::optional<int32_t> kind);

}  // namespace cli
