// A view of many items that goes on when one of them fails: a host error
// while an item is computed or shown (a host call that fails, a value of the
// wrong type) is kept with that item, the view marks the item with it and
// shows the rest, and the command ends naming every item that failed.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/error.h"

namespace hartcomps {

class ItemFailures {
public:
    // Runs `work` for `item`; a host error is kept for the item (its first
    // one) and false returned.
    template <class Work>
    bool Attempt(std::string_view item, Work&& work) {
        try {
            work();
            return true;
        } catch (const host::Error& e) {
            Keep(item, e);
            return false;
        }
    }
    // "SOURCE: DESCRIPTION" of the item's error, or nullptr when it has none.
    const std::string* Of(std::string_view item) const;
    bool Any() const { return !failures_.empty(); }
    // One line per failed item with its error, then the list of their names.
    void Report(std::ostream& err) const;

private:
    void Keep(std::string_view item, const host::Error& error);

    std::vector<std::pair<std::string, std::string>> failures_;  // item, error; in order of failure
};

}  // namespace hartcomps
