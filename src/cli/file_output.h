// Files zorqlt writes, and the UTC time stamps it writes into them.
#pragma once

#include <chrono>
#include <string>

namespace cli {

// Written next to its place and renamed over it: a reader never sees half a
// file. Throws std::runtime_error naming the file.
void WriteFileWhole(const std::string& path, const std::string& text);

// ISO 8601 in UTC, "2026-12-13T18:45:01Z", or with milliseconds
// "2026-12-13T18:45:01.250Z".
std::string UtcText(std::chrono::system_clock::time_point time, bool milliseconds = false);

}  // namespace cli
