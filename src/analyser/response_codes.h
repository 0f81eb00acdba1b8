// Response codes the analyser answers with in more than one command.
#pragma once

#include <cstdint>

namespace analyser {

constexpr uint8_t kInvalidSelection = 2;
constexpr uint8_t kValueTooHigh = 3;
constexpr uint8_t kValueTooLow = 4;
constexpr uint8_t kTooFewDataBytes = 5;
constexpr uint8_t kWriteProtected = 7;
constexpr uint8_t kSetToNearest = 8;  // a warning: the value was stored adjusted
constexpr uint8_t kAccessRestricted = 16;
constexpr uint8_t kCommandNotImplemented = 64;

}  // namespace analyser
