// The host's current value of every variable, by name (Empty until set or read).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "host/variant.h"

namespace hartcomps {

class ValueStore {
public:
    host::Variant Get(std::string_view name) const {
        if (looked_up) looked_up->emplace(name);
        auto found = values_.find(name);
        return found == values_.end() ? host::Variant() : found->second;
    }
    void Set(const std::string& name, host::Variant value) { values_[name] = std::move(value); }
    const std::map<std::string, host::Variant, std::less<>>& All() const { return values_; }

    // While set, every name asked for is added to it: the host learns which
    // values a computation uses (it only records; nothing else changes).
    std::set<std::string, std::less<>>* looked_up = nullptr;

private:
    std::map<std::string, host::Variant, std::less<>> values_;
};

using ValueStorePtr = std::shared_ptr<ValueStore>;

}  // namespace hartcomps
