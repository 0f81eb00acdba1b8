// The host's current value of every variable, by name (Empty until set or read).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "host/variant.h"

namespace hartcomps {

class ValueStore {
public:
    host::Variant Get(const std::string& name) const {
        auto found = values_.find(name);
        return found == values_.end() ? host::Variant() : found->second;
    }
    void Set(const std::string& name, host::Variant value) { values_[name] = std::move(value); }
    const std::map<std::string, host::Variant>& All() const { return values_; }

private:
    std::map<std::string, host::Variant> values_;
};

using ValueStorePtr = std::shared_ptr<ValueStore>;

}  // namespace hartcomps
