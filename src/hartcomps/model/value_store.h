// The host's current value of every variable, by name (Empty until set or read).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/variant.h"

namespace hartcomps {

class ValueStore {
public:
    host::Variant Get(std::string_view name) const {
        auto found = values_.find(name);
        return found == values_.end() ? host::Variant() : found->second;
    }
    void Set(const std::string& name, host::Variant value) { values_[name] = std::move(value); }
    const std::map<std::string, host::Variant, std::less<>>& All() const { return values_; }

private:
    std::map<std::string, host::Variant, std::less<>> values_;
};

using ValueStorePtr = std::shared_ptr<ValueStore>;

}  // namespace hartcomps
