// The command catalogue: the 26 HART commands in declaration order, which is
// also the order of the dispatcher.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

// Operation codes the host knows.
enum CommandOperation : int32_t { kRead = 0, kWrite = 1, kCommand = 2 };

struct CommandRow {
    std::string_view name;
    int32_t number;
    CommandOperation operation;
};

std::span<const CommandRow> CommandTable();

// Fills the command definition: number, operation, transaction, response codes.
void FillCommand(const Host& host, const CommandRow& row, const host::CommandDefPtr& obj);

}  // namespace zorqlt
