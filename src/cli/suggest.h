// "Did you mean" for a misspelt command, option or item name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/model/host_model.h"

namespace cli {

// The names of the host's declared items of one kind (host::KIND_...), or of all.
std::vector<std::string> ItemNames(const hartcomps::HostModel& host, std::optional<int32_t> kind = std::nullopt);

// The candidates closest to `name` (case-insensitive edit distance, at most a
// third of the name's length, at least 1), best first, at most three.
std::vector<std::string> Closest(const std::string& name, const std::vector<std::string>& candidates);

// " (did you mean 'a' or 'b'?)", or "" when nothing is close.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);

// Bad usage unless the description declares an item `name` of `kind`:
// "unknown variable 'x' (did you mean ...)".
void RequireItem(const hartcomps::HostModel& host, const std::string& name, int32_t kind);

}  // namespace cli
