// A view of many items that goes on when one of them fails: a host error
// while an item is computed or shown (a host call that fails, a value of the
// wrong type) is kept with that item, the view marks the item with it and
// shows the rest, and the command ends naming every item that failed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace hartcomps {

class ItemFailures {
public:
    // Runs `work` for `item`; a host error is kept for the item (its first
    // one) and false returned.
    bool Attempt(const std::string& item, const std::function<void()>& work);
    // "SOURCE: DESCRIPTION" of the item's error, or nullptr when it has none.
    const std::string* Of(const std::string& item) const;
    bool Any() const { return !failures_.empty(); }
    // One line per failed item with its error, then the list of their names.
    void Report(std::ostream& err) const;

private:
    std::vector<std::pair<std::string, std::string>> failures_;  // item, error; in order of failure
};

}  // namespace hartcomps
