/*
 * Keeps at most one error text per item name, in order of failure, and prints them one per line
 * with a closing summary.
 */
#include "hartcomps/model/item_failures.h"

namespace hartcomps {

void ItemFailures::Keep(std::string_view item, const host::Error& error) {
    if (!Of(item)) failures_.emplace_back(item, error.Source() + ": " + error.Description());
}

// The pointer leads into failures_, so a later Keep that grows the vector can invalidate it.
const std::string* ItemFailures::Of(std::string_view item) const {
    for (const auto& [name, error] : failures_) {
        if (name == item) return &error;
    }
    return nullptr;
}

void ItemFailures::Report(std::ostream& err) const {
    if (failures_.empty()) return;
    std::string names;
    for (const auto& [name, error] : failures_) {
        err << "zorqlt: " << name << ": " << error << "\n";
        // Failures of a and b end in "2 items failed: a, b".
        names += (names.empty() ? "" : ", ") + name;
    }
    err << "zorqlt: " << failures_.size() << (failures_.size() == 1 ? " item" : " items") << " failed: " << names
        << "\n";
}

}  // namespace hartcomps
