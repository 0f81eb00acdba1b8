/*
 * Stores items in the order they were added and hands them back by 1-based position or by key. The
 * vector is scanned from the front, so Add with a key and ItemByKey take time proportional to the
 * number of items.
 */
#include "frame/automation_collection.h"

#include <algorithm>
#include <cctype>

namespace zorqlt {

namespace {

// Keys compare without regard to letter case, as in the standard collection.
bool SameKey(const std::string& a, const std::string& b) {
    // The four-iterator form also compares lengths, so "ab" and "abc" differ; unsigned char keeps
    // negative char values out of tolower.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

void AutomationCollection::Add(const host::Variant& item, const std::string& key) {
    if (!key.empty()) {
        for (const auto& [k, v] : items_) {
            if (SameKey(k, key)) {
                throw host::Error(host::E_INVALIDARG_CODE, "Collection.Add", "key \"" + key + "\" is already in use");
            }
        }
    }
    items_.emplace_back(key, item);
}

int32_t AutomationCollection::Count() { return static_cast<int32_t>(items_.size()); }

host::Variant AutomationCollection::Item(int32_t index) {
    if (index < 1 || static_cast<size_t>(index) > items_.size()) {
        throw host::Error(host::DISP_E_BADINDEX_CODE, "Collection.Item", "index out of range");
    }
    return items_[static_cast<size_t>(index) - 1].second;
}

host::Variant AutomationCollection::ItemByKey(const std::string& key) {
    for (const auto& [k, v] : items_) {
        // Items without a key are skipped, so looking up an empty key always ends in the error
        // below.
        if (!k.empty() && SameKey(k, key)) return v;
    }
    throw host::Error(host::DISP_E_BADINDEX_CODE, "Collection.Item", "no item with key \"" + key + "\"");
}

}  // namespace zorqlt
