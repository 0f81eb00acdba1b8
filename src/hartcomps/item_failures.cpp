/*
 * Collects the host errors of a run over many items and prints them at the end. Attempt stores
 * them, Of looks them up by item name, and Report lists them in order of failure.
 */
#include "item_failures.h"

#include "host/error.h"

namespace hartcomps {

bool ItemFailures::Attempt(const std::string& item, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const host::Error& e) {
        // A later error of the same item still returns false but does not replace the first.
        // Exceptions other than host::Error pass through to the caller.
        if (!Of(item)) failures_.emplace_back(item, e.Source() + ": " + e.Description());
        return false;
    }
}

const std::string* ItemFailures::Of(const std::string& item) const {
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
        names += (names.empty() ? "" : ", ") + name;
    }
    err << "zorqlt: " << failures_.size() << (failures_.size() == 1 ? " item" : " items") << " failed: " << names
        << "\n";
}

}  // namespace hartcomps
