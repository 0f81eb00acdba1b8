// The computed definition of one item as the host holds it, as a tree.
#pragma once

#include "hartcomps/model/host_model.h"
#include "hartcomps/model/item_lookup.h"
#include "node.h"

namespace cli {

using hartcomps::KindName;

// `host` gives the widths of the variables in command layouts.
Node DescribeItem(hartcomps::HostModel& host, const hartcomps::ItemImpl& item);
// An item whose definition could not be computed: its name, kind and error.
Node FailedItem(const std::string& name, int32_t kind, const std::string& error);

}  // namespace cli
