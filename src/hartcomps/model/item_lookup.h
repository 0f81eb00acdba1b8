// Items looked up by name and kind, with "did you mean" for a misspelt one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hartcomps {

class HostModel;

// Kind names as the host says them ("variable", "command", ...).
const char* KindName(int32_t kind);

// The names of the host's declared items of one kind (host::KIND_...), or of all.
std::vector<std::string> ItemNames(const HostModel& host, std::optional<int32_t> kind = std::nullopt);

// The candidates closest to `name` (case-insensitive edit distance, at most a
// third of the name's length, at least 1), best first, at most three.
std::vector<std::string> Closest(const std::string& name, const std::vector<std::string>& candidates);

// " (did you mean 'a' or 'b'?)", or "" when nothing is close.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);

// Nothing when the description declares an item `name` of `kind` (of any
// kind without one); else "unknown variable 'x' (did you mean ...)".
std::optional<std::string> UnknownItem(const HostModel& host, const std::string& name,
                                       std::optional<int32_t> kind = std::nullopt);

}  // namespace hartcomps
