// The standard automation collection the component hands out (compiler
// attributes, method locals): items with optional unique keys, 1-based.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/contract.h"

namespace zorqlt {

class AutomationCollection final : public host::AutomationCollection {
public:
    void Add(const host::Variant& item, const std::string& key) override;
    int32_t Count() override;
    host::Variant Item(int32_t index) override;
    host::Variant ItemByKey(const std::string& key) override;

private:
    std::vector<std::pair<std::string, host::Variant>> items_;  // key ("" for none), item
};

}  // namespace zorqlt
