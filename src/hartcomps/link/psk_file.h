// The pre-shared keys of secure HART-IP sessions in a file: one
// IDENTITY:HEXKEY a line (as stunnel keeps them), blank lines and lines
// starting with # ignored. Like ssh with a private key, a file that its
// group or others may read or write is refused.
#pragma once

#include <string>
#include <vector>

#include "hartcomps/link/secure_channel.h"

namespace hartcomps {

// At least one key; throws std::runtime_error naming the file and the line,
// never a key.
std::vector<PreSharedKey> ReadPskFile(const std::string& path);

}  // namespace hartcomps
